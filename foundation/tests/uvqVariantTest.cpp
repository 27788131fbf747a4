/*
 * Pins the behaviour of variant comparison, LIKE matching, the week and filter-array helpers, and
 * the binary stream formats against fixed expectations. The tagged-stream tests share three
 * helpers: Hex makes bytes from text, Written serialises one value into a fresh stream, and
 * ReadBack parses bytes from one. Exact byte strings fix the format itself, while the round trips
 * fix the type a value comes back as, which is not always the type written.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/uvqVariant.h"
#include "platform/rtl/Collation.h"

namespace {

std::vector<uint8_t> Written(const Variant& v) {
  TMemoryStream ms;
  WriteVariantProc(ms, v);
  return ms.Data();
}

// Replacing the buffer directly leaves the new stream at position 0, so reading starts at the tag
// without a seek.
Variant ReadBack(const std::vector<uint8_t>& bytes) {
  TMemoryStream ms;
  ms.Data() = bytes;
  return ReadVariantFunc(ms);
}

// Takes two digits at a time, so "027F" gives 02 and 7F. Spaces may separate pairs, but the digits
// must come in complete pairs.
std::vector<uint8_t> Hex(const char* h) {
  std::vector<uint8_t> r;
  for (const char* p = h; *p; p += 2) {
    while (*p == ' ') ++p;
    if (!*p) break;
    r.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
  }
  return r;
}

}  // namespace

TEST(VarCompareTest, NullAndNumbersFollowTheFilterRules) {
  // VarCompareEx treats Null as 0 against a number: below 5, equal to 0, above -5. VarCompare puts
  // Null below all three. VarCompareEx also has a tolerance, so 1.00000000001 equals 1 there but
  // is greater in VarCompare.
  struct { Variant a, b; int ex, plain; } cases[] = {
      {Variant::Null(), Variant(5), -1, -1},
      {Variant::Null(), Variant(-5), 1, -1},
      {Variant::Null(), Variant(0), 0, -1},
      {Variant::Null(), Variant("a"), -1, -1},
      {Variant(1.00000000001), Variant(1), 0, 1},
      {Variant(2), Variant::Null(), 1, 1},
      {Variant::Null(), Variant::Null(), 0, 0},
      {Variant("abc"), Variant("abd"), -1, -1},
  };
  for (auto& c : cases) {
    EXPECT_EQ(VarCompareEx(c.a, c.b), c.ex) << c.a.AsType(varString).AsString();
    EXPECT_EQ(VarCompare(c.a, c.b), c.plain);
  }
}

TEST(VarCompareTest, UncomparableValuesAnswerMinusOneBothWays) {
  // Here -1 means "not comparable", so swapping the operands does not flip the sign.
  EXPECT_EQ(VarCompare(Variant("abc"), Variant(1)), -1);
  EXPECT_EQ(VarCompare(Variant(1), Variant("abc")), -1);
  EXPECT_EQ(VarCompareEx(Variant("abc"), Variant(1)), -1);
}

TEST(VarCompareTest, ArraysCompareByBoundThenElements) {
  Variant a123 = VarArrayOf({1, 2, 3}), a12 = VarArrayOf({1, 2}), a13 = VarArrayOf({1, 3});
  // The upper bound decides first (2 against 1); with equal bounds the first differing element
  // does (2 against 3). An array ranks above a plain value from either side.
  EXPECT_EQ(VarArrayCompare(a123, a12), 1);
  EXPECT_EQ(VarArrayCompare(a12, a13), -1);
  EXPECT_EQ(VarArrayCompare(a12, Variant(1)), 1);
  EXPECT_EQ(VarArrayCompare(Variant(1), a12), -1);
  EXPECT_EQ(VarCompare(a12, VarArrayOf({1, 2})), 0);
}

TEST(LikeTest, WildcardsEscapeAndDoubleByteCharacters) {
  // One "_" takes a whole double-byte character, so "_文" fits "中文" and "__文" does not. A backslash
  // makes the next wildcard literal.
  struct { const char* text; const char* pattern; bool match; } cases[] = {
      {"abc", "a%", true}, {"abc", "%c", true}, {"abc", "%b%", true}, {"abc", "a_c", true},
      {"abc", "abc", true}, {"a%c", "a\\%c", true}, {"abc", "a\\%c", false}, {"ABC", "a%", false},
      {"50%", "50\\%", true}, {"", "%", true}, {"", "_", false}, {"xxABc", "%AB_", true},
      {"xxAB", "%AB_", false}, {"中文", "_文", true}, {"中文", "__文", false}, {"中文", "中_", true},
  };
  for (auto& c : cases) EXPECT_EQ(LikeStr(c.text, c.pattern, '%', '_'), c.match) << c.text << " " << c.pattern;
}

// Many "%" against a long text that fails at its end: answered at once, not
// after retrying every split (the test would not finish otherwise).
TEST(LikeTest, ManyPercentsStayFast) {
  String text(2000, 'a');
  String pattern;
  for (int i = 0; i < 30; ++i) pattern += "%a";
  EXPECT_FALSE(LikeStr(text, pattern + "%b", '%', '_'));
  EXPECT_TRUE(LikeStr(text + "b", pattern + "%b", '%', '_'));
  EXPECT_TRUE(LikeStr(text, pattern + "%", '%', '_'));
}

// A prepared pattern answers what the matcher answers on both texts
// upper-cased, whichever way it takes: the literal search (plain ASCII
// between wildcards at the ends) or the matcher on a folded copy.
TEST(LikeTest, PreparedPatternsAnswerAsTheMatcherOnUpperCasedTexts) {
  // One literal is split before "b" because b is a hex digit and would be read as part of the
  // escape. The pair 81 61 is one double-byte character whose second byte equals 'a'; the last
  // text is a lead byte alone.
  const char* texts[] = {"", "a", "A", "aspirin", "ASPIRIN", "vitamin c", "x_y", "50%", "a%c",
                         "中文", "中a", "a中", "\x81\x61", "\x81\x61" "b", "b\x81\x61", "\x81"};
  const char* patterns[] = {"", "%", "%%", "%%%", "_", "%_", "_%", "%rin%", "%RIN", "asp%", "ASPIRIN", "aspirin",
                            "%a%", "%A", "a%", "a_c", "a\\%c", "50\\%", "%中%", "中_", "_文", "%\x81\x61",
                            "%b", "%a%a%", "x\\_y", "\x81", "%\x81"};
  for (char percent : {'%', '*'}) {
    for (const char* p : patterns) {
      String pattern = p;
      // Swapping byte by byte cannot cut into a double-byte character, since '%' is 0x25 and GBK
      // second bytes start at 0x40. An escaped '%' is swapped as well.
      if (percent != '%')
        for (char& c : pattern) c = c == '%' ? percent : c;
      TvqLikePattern prepared;
      prepared.Prepare(pattern, percent, '_');
      for (const char* t : texts) {
        // The upper-cased temporaries live until the end of the full expression, so their data
        // pointers stay valid during the call. The lengths come from the original strings, which
        // relies on AnsiUpperCase keeping the byte count.
        const bool expected = Like(AnsiUpperCase(t).data(), Integer(strlen(t)), AnsiUpperCase(pattern).data(),
                                   Integer(pattern.size()), percent, '_', '\\');
        EXPECT_EQ(prepared.Matches(t), expected) << "text '" << t << "' pattern '" << pattern << "'";
      }
    }
  }
  // What the table rests on, spelled out.
  struct { const char* text; const char* pattern; bool match; } cases[] = {
      {"aspirin", "%RIN%", true}, {"", "%%", false}, {"x", "%%", true}, {"", "%", true},
      {"\x81\x61", "%A%", false}, {"\x81\x61", "%A", false}, {"b\x81\x61", "B%", true},
      {"中a", "%a", true}, {"50%", "50\\%", true}, {"500", "50\\%", false},
  };
  // An empty text fits "%" but not "%%". The second byte of 81 61 must not be found as the letter
  // A, neither inside the text nor at its end.
  for (auto& c : cases) {
    TvqLikePattern prepared;
    prepared.Prepare(c.pattern, '%', '_');
    EXPECT_EQ(prepared.Matches(c.text), c.match) << c.text << " " << c.pattern;
  }
}

TEST(LikeTest, PatternKinds) {
  using uvqDbDefines::TvqFilterLikeOperator;
  struct { const char* in; TvqFilterLikeOperator kind; const char* out; } cases[] = {
      {"%%abc%", TvqFilterLikeOperator::floContains, "abc"},
      {"%", TvqFilterLikeOperator::floLike, "%"},
      {"abc%", TvqFilterLikeOperator::floBeginsWith, "abc"},
      {"%a%b", TvqFilterLikeOperator::floEndsWith, "a%b"},
      {"a%b", TvqFilterLikeOperator::floLike, "a%b"},
  };
  for (auto& c : cases) {
    // The function strips outer wildcards from its argument, hence the copy. The inner "%" of
    // "%a%b" stays, and a lone "%" is left whole.
    String s = c.in;
    EXPECT_EQ(LikeOperatorByPattern(s, '%'), c.kind) << c.in;
    EXPECT_EQ(s, c.out);
  }
}

TEST(VarIsSoftNullTest, ZerosBlanksAndNull) {
  // Tiny numbers count as zero: 0.0001 still does, 0.001 no longer.
  for (const Variant& v : {Variant(false), Variant(0), Variant(0.0001), Variant(""), Variant::Null(), Variant(0.00005)})
    EXPECT_TRUE(VarIsSoftNull(v));
  for (const Variant& v : {Variant(0.001), Variant(" "), Variant(true)}) EXPECT_FALSE(VarIsSoftNull(v));
}

TEST(WeekTest, MondayStartsTheWeek) {
  // 2017-07-02 is day 42918 (a Sunday).
  EXPECT_EQ(GetStartOfWeek(), 1);
  // The time of day is dropped, and Sunday closes the week: 42918 - 6 = 42912.
  EXPECT_EQ(GetStartDateOfWeek(42918.75), 42912);  // Monday 2017-06-26
  EXPECT_EQ(GetStartDateOfWeek(42919), 42919);     // Monday 2017-07-03
}

TEST(FilterArraysTest, BetweenAndListArrays) {
  Variant r;
  VarBetweenArrayCreate(1, 5, r);
  EXPECT_EQ(r.ArrayLowBound(), 0);
  EXPECT_EQ(r.ArrayHighBound(), 1);
  VarListArrayCreate("a", r);
  VarListArrayAddValue(r, "b");
  EXPECT_EQ(r.ArrayHighBound(), 1);
  EXPECT_EQ(r.ArrayGet(1).AsString(), "b");
}

TEST(TaggedVariantStreamTest, ExactBytes) {
  // A tag byte is followed by the smallest width that holds the integer, low byte first: 127 takes
  // one byte, 128 two, -32769 four. True, Null and Empty are a tag alone.
  EXPECT_EQ(Written(Variant(127)), Hex("027F"));
  EXPECT_EQ(Written(Variant(128)), Hex("038000"));
  EXPECT_EQ(Written(Variant(-32769)), Hex("04FF7FFFFF"));
  EXPECT_EQ(Written(Variant(true)), Hex("09"));
  EXPECT_EQ(Written(Variant::Null()), Hex("00"));
  EXPECT_EQ(Written(Variant()), Hex("0D"));
  Variant arr = VarArrayCreate(0, 2, varInteger);
  for (int i = 0; i < 3; ++i) arr.ArrayPut(i, i + 1);
  // Tag 01, the count 3 as a tagged integer (02 03), then each element with its own tag, narrowed
  // to one byte despite varInteger.
  EXPECT_EQ(Written(arr), Hex("010203020102020203"));
  // 255 is the last length that fits the single length byte of tag 06; 256 moves to tag 0C with a
  // four-byte length.
  EXPECT_EQ(Written(Variant(String(255, 'x')))[0], 6);
  EXPECT_EQ(Written(Variant(String(255, 'x')))[1], 255);
  auto long256 = Written(Variant(String(256, 'x')));
  EXPECT_EQ(std::vector<uint8_t>(long256.begin(), long256.begin() + 5), Hex("0C00010000"));
  // 1.5 as an x87 extended: mantissa C000000000000000, exponent 3FFF.
  EXPECT_EQ(Written(Variant(1.5)), Hex("0500000000000000C0FF3F"));
}

TEST(TaggedVariantStreamTest, RoundTripOfEveryKind) {
  // The second column is the type after reading: uint8_t 200 returns as varSmallint, and uint16_t
  // 65000 returns as text.
  struct { Variant in; TVarType back; } cases[] = {
      {Variant::Null(), varNull}, {Variant(), varEmpty}, {Variant(int16_t(-300)), varSmallint},
      {Variant(70000), varInteger}, {Variant(int8_t(-5)), varShortInt}, {Variant(uint8_t(200)), varSmallint},
      {Variant(2.5f), varSingle}, {Variant(3.14159), varDouble}, {Variant::FromCurrencyRaw(123456), varCurrency},
      {Variant::FromDate(42000.25), varDate}, {Variant(u"中文"), varOleStr}, {Variant(true), varBoolean},
      {Variant(false), varBoolean}, {Variant("文本"), varString}, {Variant(uint16_t(65000)), varString},
      {Variant(uint32_t(4000000000u)), varString}, {Variant(int64_t(1) << 40), varString},
      {Variant::FromSQLTimeStamp(42000.5), varDate},
  };
  for (auto& c : cases) {
    Variant back = ReadBack(Written(c.in));
    EXPECT_EQ(back.VType(), c.back) << VarTypeAsText(c.in.VType());
    // Null and Empty are judged by type alone. Elsewhere VarCompare has to bridge a changed type,
    // such as the text "65000" against the number.
    if (!c.in.IsNull() && !c.in.IsEmpty()) {
      EXPECT_EQ(VarCompare(back, c.in), 0) << VarTypeAsText(c.in.VType());
    }
  }
  Variant arr = ReadBack(Written(VarArrayOf({1, "a", Variant::Null()})));
  EXPECT_EQ(arr.ArrayHighBound(), 2);
  EXPECT_EQ(arr.ArrayGet(0).VType(), varShortInt);
}

TEST(TaggedVariantStreamTest, RefusesWhatCannotBe) {
  // In the fifth row the length says 16 and three bytes follow; in the sixth the count is
  // 2147483647 with nothing behind it.
  const char* bad[] = {
      "07",                  // vaIdent: unknown tag here
      "14",                  // vaUTF8String
      "FF",                  // beyond the table
      "0CFFFFFFFF",          // negative length
      "0C10000000414243",    // length beyond the bytes left
      "0104FFFFFF7F",        // count beyond the bytes left
      "0102FF",              // negative count
      "12FFFFFF7F",          // OleStr count beyond the bytes left
  };
  for (const char* h : bad) {
    // The 42 is a marker: a refused read must leave the target as it was.
    Variant v = Variant(42);
    TMemoryStream ms;
    ms.Data() = Hex(h);
    try {
      ReadVariantProc(ms, v);
      ADD_FAILURE() << h;
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), "输入流错误") << h;
    }
    EXPECT_EQ(v.AsInteger(), 42) << "target unchanged for " << h;
  }
  // Truncated payloads fail in the stream's own read.
  TMemoryStream ms;
  // Tag 04 needs four bytes and one follows.
  ms.Data() = Hex("0400");
  EXPECT_THROW(ReadVariantFunc(ms), EReadError);
}

TEST(TaggedVariantStreamTest, UnwritableValuesRaiseOutputError) {
  TMemoryStream ms;
  try {
    WriteVariantProc(ms, Variant::FromError(5));
    ADD_FAILURE();
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "输出流错误");
  }
}

TEST(FixedWidthTest, ScalarsAndExtended) {
  TMemoryStream ms;
  WriteFloatProc(ms, 1.0L / 3.0L);
  WriteWordProc(ms, 0xFFFE);
  WriteStringProc(ms, "ab");
  WriteWideStringProc(ms, u"z");
  WriteCurrencyProc(ms, Currency::FromScaled(-7));
  // Two characters and one UTF-16 unit both take 6 bytes, which leaves four for each length. The
  // fields carry no tags, so they must be read in the order written.
  EXPECT_EQ(ms.Data().size(), 10u + 2 + 6 + 6 + 8);
  ms.SetPosition(0);
  Extended e;
  ReadFloatProc(ms, e);
  // Exact equality needs the full extended mantissa; a pass through double would lose bits of 1/3.
  EXPECT_EQ(e, 1.0L / 3.0L);
  EXPECT_EQ(ReadSmallIntFunc(ms), -2);
  EXPECT_EQ(ReadStringFunc(ms), "ab");
  EXPECT_EQ(ReadWideStringFunc(ms), u"z");
  Currency c;
  ReadCurrencyProc(ms, c);
  EXPECT_EQ(c.Scaled(), -7);
}
