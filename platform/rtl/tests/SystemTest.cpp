#include <gtest/gtest.h>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

TEST(System, CopyAndPosCountBytesFromOne) {
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
  EXPECT_EQ(Copy("abcdef", 7, 2), "");
  EXPECT_EQ(Copy("abcdef", 5, 100), "ef");
  EXPECT_EQ(Pos("cd", "abcdef"), 3);
  EXPECT_EQ(Pos("x", "abcdef"), 0);
  EXPECT_EQ(Length("提示"), 4);  // GBK: two bytes a character
}

TEST(System, GuidParsesAndPrints) {
  constexpr TGUID g = MakeGUID("{3D3F5DAD-09B9-4CB1-972A-66611AC949EE}");
  EXPECT_EQ(g.D1, 0x3D3F5DADu);
  EXPECT_EQ(g.ToString(), "{3D3F5DAD-09B9-4CB1-972A-66611AC949EE}");
  EXPECT_EQ(TGUID::FromString("{3d3f5dad-09b9-4cb1-972a-66611ac949ee}"), g);
  EXPECT_THROW(TGUID::FromString("{3D3F5DAD-09B9}"), EConvertError);
}

TEST(SysUtils, TrimRemovesBlanksAndControls) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
}

TEST(SysUtils, NamesFoldLatinLettersOnly) {
  // "癆" is B0 41 and "癮" B0 61: their trail bytes look like "A" and "a".
  const String lao = "癆", yin = "癮";
  ASSERT_EQ(lao, String("\xB0\x41"));
  ASSERT_EQ(yin, String("\xB0\x61"));
  struct Case {
    String a, b;
    int order;  // sign of CompareText(a, b)
  } cases[] = {
      {"BillCode", "billcode", 0}, {"a癆", "A癆", 0},   {lao, yin, -1},        {yin, lao, 1},
      {"x" + lao, "X" + yin, -1},  {"ab", "AC", -1},     {"a", "ab", -1},       {"", "", 0},
      {"\xB0", lao, -1},           {"Z", "a", 1},        {"名称", "名称", 0},
  };
  for (const Case& c : cases) {
    int order = CompareText(c.a, c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " / " << c.b;
    EXPECT_EQ(SameText(c.a, c.b), c.order == 0) << c.a << " / " << c.b;
    // The upper-cased form is a key that agrees with the comparison.
    EXPECT_EQ(UpperCase(c.a) == UpperCase(c.b), c.order == 0) << c.a << " / " << c.b;
  }
  EXPECT_EQ(UpperCase("ab" + yin + "cd"), "AB" + yin + "CD");
  EXPECT_EQ(LowerCase("AB" + lao + "CD"), "ab" + lao + "cd");
  EXPECT_EQ(UpperCase("\xB0"), "\xB0");  // a lead byte cut off at the end
}

TEST(SysUtils, PathHelpers) {
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/b"), "/a/b/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/b/"), "/a/b/");
  EXPECT_EQ(ExtractFilePath("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(ExtractFileName("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(ExtractFileExt("/a/b.d/c"), "");
  EXPECT_EQ(ChangeFileExt("/a/c.txt", ".bak"), "/a/c.bak");
  EXPECT_TRUE(SameText("PosCode", "poscode"));
}

TEST(Encoding, GbkRoundTripsThroughUtf8AndUtf16) {
  String gbk = "澄星开票导出接口";
  EXPECT_EQ(gbk.size(), 16u);
  String utf8 = GBKToUTF8(gbk);
  EXPECT_EQ(utf8, String(reinterpret_cast<const char*>(u8"澄星开票导出接口")));
  EXPECT_EQ(UTF8ToGBK(utf8), gbk);
  WideString w = GBKToWide(gbk);
  EXPECT_EQ(w, u"澄星开票导出接口");
  EXPECT_EQ(WideToGBK(w), gbk);
  EXPECT_EQ(WideToUTF8(u"abc"), "abc");
}

TEST(Encoding, BrokenInputBecomesQuestionMarks) {
  EXPECT_EQ(GBKToUTF8("a\x81"), "a?");  // a lead byte cut short
  EXPECT_EQ(UTF8ToGBK("\xff" "b"), "?b");
}

// The host's texts for the plug-in: a character GBK cannot hold is one '?',
// however many bytes it takes; stray and cut-off bytes stay one each.
TEST(Encoding, PerCharacterConversionMarksEachCharacterOutsideGbkOnce) {
  // Four Hangul syllables (three bytes each) and an emoji (four): no GBK form.
  const std::string fiveOutside = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\xEA\xB8\x80\xF0\x9F\x98\x80";
  ASSERT_EQ(fiveOutside.size(), 16u);
  struct Case {
    const char* What;
    std::string Utf8;
    String Want;
  } cases[] = {
      {"five outside", "a" + fiveOutside + "b", "a?????b"},
      {"beside GBK text", "\xE5\xBC\x80" + fiveOutside.substr(12) + "\xE7\xA5\xA8", "开?票"},
      {"cut short", "a" + fiveOutside.substr(12, 3), "a???"},
      {"stray continuation", "a\x80\x80" "b", "a??b"},
      {"no lead byte", "\xff" "b", "?b"},
      {"ASCII", "abc", "abc"},
      {"GBK text", "\xE5\xBC\x80\xE7\xA5\xA8", "开票"},
  };
  for (const Case& c : cases) EXPECT_EQ(UTF8ToGBKPerCharacter(c.Utf8), c.Want) << c.What;
  // The plain conversion keeps one '?' a byte.
  EXPECT_EQ(UTF8ToGBK("a" + fiveOutside.substr(12) + "b"), "a????b");
}

// Random version-4 GUIDs whose text form reads back as the same GUID.
TEST(CreateGUID, FreshRandomGuidsInRegistryForm) {
  TGUID a{}, b{};
  ASSERT_EQ(CreateGUID(a), 0);
  ASSERT_EQ(CreateGUID(b), 0);
  EXPECT_FALSE(a == b);
  String text = a.ToString();
  ASSERT_EQ(text.size(), 38u);
  EXPECT_EQ(text[15], '4');
  EXPECT_NE(String("89AB").find(text[20]), String::npos);
  EXPECT_TRUE(TGUID::FromString(text) == a);
}
