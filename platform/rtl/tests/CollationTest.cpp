// The collation's order and its DBCS-aware case mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/rtl/Collation.h"

namespace {

TEST(Collation, SortOrderOfTheClasses) {
  // Each text sorts strictly before the next one, case-sensitively. GBK
  // codes: full-width "ｚ" A3FA, "啊" B0A1, "阿" B0A2, "中" D6D0.
  const char* ordered[] = {"",   " ",  "!",  "-",    "0",   "9",  "a",   "A",  "ab", "Ab",
                           "b",  "B",  "z",  "Z",    "ｚ",  "啊", "阿",  "中", "中国"};
  const size_t n = std::size(ordered);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      EXPECT_EQ(AnsiCompareStr(ordered[i], ordered[j]), i < j ? -1 : i > j ? 1 : 0) << ordered[i] << " / " << ordered[j];
}

TEST(Collation, CaseDecidesOnlyWhenEverythingElseIsEqual) {
  EXPECT_EQ(AnsiCompareStr("Aa", "ab"), -1);  // the second letter decides before case
  EXPECT_EQ(AnsiCompareStr("aB", "Ab"), -1);  // first case difference: lower first
  EXPECT_EQ(AnsiCompareStr("abc", "abC"), -1);
  EXPECT_EQ(AnsiCompareText("ABC", "abc"), 0);
  EXPECT_EQ(AnsiCompareText("abc", "ABD"), -1);
  EXPECT_EQ(AnsiCompareText("Zeta", "alpha"), 1);  // not byte order, where "Z" < "a"
  EXPECT_TRUE(AnsiSameText("Kelo提示", "KELO提示"));
  EXPECT_FALSE(AnsiSameStr("Kelo", "KELO"));
  EXPECT_TRUE(AnsiSameStr("提示", "提示"));
}

TEST(Collation, SortingAListUsesTheOrder) {
  std::vector<String> v = {"b", "中", "B", "10", "a", "1", "A"};
  std::sort(v.begin(), v.end(), [](const String& x, const String& y) { return AnsiCompareStr(x, y) < 0; });
  EXPECT_EQ(v, (std::vector<String>{"1", "10", "a", "A", "b", "B", "中"}));
}

TEST(Collation, CaseMappingLeavesDoubleByteCharactersAlone) {
  // "僵" is GBK 0xBD 0x69: its trail byte is the ASCII "i".
  const String mixed = "ab僵cD";
  EXPECT_EQ(AnsiUpperCase(mixed), "AB僵CD");
  EXPECT_EQ(AnsiLowerCase("AB僵CD"), "ab僵cd");
  EXPECT_EQ(AnsiUpperCase("ａｂ"), "ａｂ");  // full-width letters are double-byte
  EXPECT_EQ(AnsiCompareText("僵", "僵"), 0);
  EXPECT_NE(AnsiCompareText("僵", String("\xBD\x49")), 0);  // a folded trail byte is another character
}

// Sort keys order as the compares do, both ways round, over texts that
// meet every rule: classes, case levels, prefixes, stray high bytes and
// double-byte characters whose trail byte looks like a letter.
TEST(Collation, SortKeysOrderAsTheCompares) {
  const std::vector<String> texts = {"", " ", "!", "0", "9", "a", "A", "ab", "Ab", "aB", "AB", "abc", "b", "z", "Z",
                                     "中", "中文", "僵", "僵i", "ab僵", "Ab僵", String("\xBD\x49"), String("\x80"),
                                     String("a\x80"), "a b", "a0", "zz", "ZZ", "中a", "中A"};
  for (bool caseSensitive : {true, false})
    for (bool descending : {false, true})
      for (const String& a : texts)
        for (const String& b : texts) {
          String ka, kb;
          AppendAnsiSortKey(ka, a, caseSensitive, descending);
          AppendAnsiSortKey(kb, b, caseSensitive, descending);
          int byKey = ka.compare(kb) < 0 ? -1 : ka.compare(kb) > 0 ? 1 : 0;
          int byCompare = caseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
          EXPECT_EQ(byKey, descending ? -byCompare : byCompare)
              << "'" << a << "' / '" << b << "' case " << caseSensitive << " desc " << descending;
        }
}

TEST(Collation, WideTextsFollowTheSameOrder) {
  EXPECT_EQ(WideCompareStr(u"a", u"A"), -1);
  EXPECT_EQ(WideCompareStr(u"中", u"z"), 1);
  EXPECT_EQ(WideCompareText(u"Abc", u"aBC"), 0);
  EXPECT_TRUE(WideSameText(u"提示x", u"提示X"));
  // Characters outside GBK still compare unequal.
  EXPECT_NE(WideCompareText(u"\u0100", u"\u0101"), 0);
  EXPECT_NE(WideCompareStr(u"\u0100", u"\u0101"), 0);
}

}  // namespace
