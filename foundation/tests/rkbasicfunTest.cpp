// The business toolbox: lenient parsers, number texts, capital numerals,
// dates and ids, as tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/rkbasicfun.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Swapped value and decimals must not compile.
template <class V, class D>
concept CallsFloatToStringBit = requires(V v, D d) { FloatToStringBit(v, d); };
// The type of the flag is a template parameter, so the concept can ask whether a number is
// accepted in its place.
template <class F, class V>
concept CallsFloatToBigMoney = requires(F f, V v) { FloatToBigMoney(f, v); };
// Checked at compile time. An integer is fine as the value, but the count of decimals has to be an
// integer type: a call such as FloatToStringBit(2.5, 2) would otherwise quietly cut 2.5 to 2 and
// format the wrong number.
static_assert(CallsFloatToStringBit<int, double> && CallsFloatToStringBit<int, int>);
static_assert(!CallsFloatToStringBit<double, int> && !CallsFloatToStringBit<long double, int>);
static_assert(CallsFloatToBigMoney<bool, double> && !CallsFloatToBigMoney<double, bool>);

TEST(rkbasicfun, BlankAndZeroTexts) {
  EXPECT_TRUE(StringEmpty(""));
  EXPECT_TRUE(StringEmpty("   "));
  EXPECT_FALSE(StringEmpty(" \t "));  // a tab is content
  EXPECT_TRUE(IsStrZero(""));
  EXPECT_TRUE(IsStrZero("-0.00"));
  EXPECT_FALSE(IsStrZero("0.01"));
  // The tolerance is 1e-10 and excludes the bound itself: 9e-11 counts as zero, -1e-10 does not.
  EXPECT_TRUE(IsZero(9e-11L));
  EXPECT_FALSE(IsZero(-1e-10L));
}

TEST(rkbasicfun, StringToIntIsLenient) {
  // Leading spaces and minus signs are skipped, even mixed, and make the result negative; digits
  // are then read up to the first other character. So "  --12a" gives -12 and "3.7" gives 3, while
  // a plus sign or a tab stops the reading at once and gives 0. Out of range also gives 0, which
  // includes -2147483648 although an Integer could hold it.
  struct Case {
    const char* text;
    Integer value;
  } cases[] = {
      {"  --12a", -12}, {"2147483648", 0}, {"-2147483648", 0}, {"2147483647", MaxInt}, {"", 0},
      {"    ", 0},      {"12abc", 12},     {"3.7", 3},         {"+5", 0},             {"- 7", -7},
      {"abc", 0},       {"-", 0},          {"\t5", 0},         {"0000000000012", 12}, {"-0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StringToInt(c.text), c.value) << c.text;
  // This one reads the whole text as a number, with $ for hexadecimal: 1F is 31. The trailing
  // letter in "12a" therefore yields the default, where StringToInt would give 12.
  EXPECT_EQ(StringToIntDef(" $1F", 9), 31);
  EXPECT_EQ(StringToIntDef("12a", 9), 9);
}

TEST(rkbasicfun, StringToFloatNeverRaises) {
  EXPECT_EQ(StringToFloat(" 1.5 "), 1.5L);
  // Unlike StringToFloatBit below, trailing characters void the whole text instead of ending the
  // number. Overflow gives 0 too.
  EXPECT_EQ(StringToFloat("1.5x"), 0);
  EXPECT_EQ(StringToFloat(""), 0);
  EXPECT_EQ(StringToFloat("1e99999"), 0);
}

TEST(rkbasicfun, StringToFloatBitTakesTheLeadingNumber) {
  // Digits is the number of decimals to round to, -1 for none. Reading stops at a character that
  // cannot continue the number: "1.2.3" gives 1.2 and "1e2x" gives 100. A dangling "e" is dropped
  // in "1.5e", but "1e-x" and "1e5e5" give 0. Halves round away from zero, so 0.125 becomes 0.13
  // and -0.125 becomes -0.13.
  struct Case {
    const char* text;
    Integer digits;
    const char* value;  // as the platform reads it
  } cases[] = {
      {"1.2.3", -1, "1.2"},   {"1e-x", -1, "0"},  {"  -3.14159", 2, "-3.14"}, {"E5", -1, "0"},
      {"e5", 2, "0"},         {".", -1, "0"},      {"-.5", -1, "-0.5"},       {"12abc", 0, "12"},
      {"2.675", 2, "2.68"},   {"1e2x", -1, "100"}, {"", 2, "0"},              {"+5", -1, "0"},
      {"1.5e", -1, "1.5"},    {"0.125", 2, "0.13"}, {"-0.125", 2, "-0.13"},   {"1e5e5", -1, "0"},
      {"-", -1, "0"},         {"99.995", 2, "100"}, {"1.23456789", -1, "1.23456789"},
  };
  // The expected value is parsed from text because a double literal such as 2.68 would differ from
  // the Extended result in its last bits, and the comparison is exact.
  for (const auto& c : cases) EXPECT_EQ(StringToFloatBit(c.text, c.digits), StrToFloat(c.value)) << c.text;
  // Stored as a Double, 2.675 lies just below the half; the cut to 15
  // significant digits brings it back.
  EXPECT_EQ(FloatToFloatBit(2, 2.675), StrToFloat("2.68"));
  EXPECT_EQ(FloatToFloatBit(0, -2.5L), -3);
}

// Whatever a user typed or a file held: the lenient readers and the number
// texts answer something and never raise.
TEST(rkbasicfun, LenientReadersAndNumberTextsTakeAnyInput) {
  // Covers broken and lone double-byte lead bytes, full-width digits, numbers far longer than a
  // numeric type holds and exponents out of range. The text with an embedded zero byte is given
  // its length, since the constructor would otherwise stop at that byte.
  const String texts[] = {"", "   ", "\xFF\xFE", "\x81", "提示", "\x80\x80", String(5000, '9'), "1." + String(5000, '1'),
                          "1e4000", "-1e-4000", "1e", "-e5", "..", "$FF", "NaN", "INF", "1,234", "１２３",
                          String("1\0 2", 4), "\t\n", "-----", "  -  -  5"};
  // The last entry is the lowest Integer, written as a subtraction because its positive
  // counterpart does not fit the type.
  const Integer digits[] = {-5, -1, 0, 2, 10, 19, 1000, MaxInt, -MaxInt - 1};
  for (const String& t : texts) {
    EXPECT_NO_THROW(StringToInt(t));
    EXPECT_NO_THROW(StringToIntDef(t, 1));
    EXPECT_NO_THROW(StringToFloat(t));
    // The text is cut to 20 bytes so that a failure does not print 5000 digits.
    for (Integer d : digits) EXPECT_NO_THROW(StringToFloatBit(t, d)) << t.substr(0, 20) << " " << d;
    EXPECT_NO_THROW(DateCheckString(t));
    EXPECT_NO_THROW(WidePos(t, t));
    EXPECT_NO_THROW(VariantToInt(Variant(t)));
  }
  const Extended values[] = {0, 1e300L, -1e300L, std::numeric_limits<Extended>::infinity(),
                             std::numeric_limits<Extended>::quiet_NaN(), std::numeric_limits<Extended>::max(), -1e-300L};
  for (Extended v : values) {
    for (Integer d : digits) {
      EXPECT_NO_THROW(FloatToStringBit(d, v)) << double(v) << " " << d;
      // With three arguments the first is the number of significant digits, here 15, and the
      // second the decimals.
      EXPECT_NO_THROW(FloatToStringBit(15, d, v));
      EXPECT_NO_THROW(FloatToFloatBit(d, v));
      EXPECT_NO_THROW(FloatToStrPlus0ZeroEmpty(d, v));
      EXPECT_NO_THROW(FloatToStringSemicolon(d, v));
      EXPECT_NO_THROW(FloatToStringAccount(d, v));
    }
    EXPECT_NO_THROW(FloatToString(v));
    // The condition is negated on purpose: a comparison with NaN is false, so NaN, like infinity,
    // is expected to give the "too large" text. Writing >= instead would expect a numeral for it.
    EXPECT_EQ(FloatToBigMoney(true, v) == "数值太大，不能转换！", !(std::fabs(v) < 1e16L)) << double(v);
  }
}

TEST(rkbasicfun, DateCheckStringWantsFixedPlaces) {
  // Year, month and day are read from fixed places, four, two and two digits with one character
  // between. The separators are not examined and text after the day is ignored, so "2016x02y29zz"
  // passes. "2016-2-09" fails because its month place holds "2-". Of the century years, 2000 has a
  // 29 February and 1900 has none.
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"2016-02-29", true},  {"2016/02/29", true},  {"2016x02y29zz", true}, {"2000-02-29", true},
      {"2016-10-31", true},  {"2015-02-29", false}, {"1900-02-29", false},  {"2016-2-09", false},
      {"2016-02-9", false},  {"0216-02-09", false}, {"2016-13-01", false},  {"2016-00-01", false},
      {"2016-11-31", false}, {"", false},           {"-216-01-01", false},  {"2016-01-00", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DateCheckString(c.text), c.valid) << c.text;
}

TEST(rkbasicfun, SpecialCharactersInTheirOrder) {
  // The result depends on the order in which the characters are searched for, not on their place
  // in the text: "a(b%" reports the percent sign although the bracket comes first. The cases fix
  // the order as %, (, ), ' and ;.
  struct Case {
    const char* text;
    const char* found;  // nullptr: none
  } cases[] = {
      {"a(b%", "%"}, {"a(b)", "("}, {"x)y'", ")"}, {"it's;", "'"}, {"a;b", ";"}, {"提示", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) {
    // The start value shows that the output parameter is left alone when nothing is found.
    String found = "untouched";
    EXPECT_EQ(haveSpecialChar(c.text, found), c.found != nullptr) << c.text;
    EXPECT_EQ(found, c.found ? c.found : "untouched") << c.text;
    EXPECT_EQ(haveSpecialChar(c.text), c.found != nullptr) << c.text;
  }
}

TEST(rkbasicfun, SmallTextHelpers) {
  // Positions count whole characters from 1, so 示 is at 2; counted in bytes, as PosChar does, it
  // would be at 3.
  EXPECT_EQ(WidePos("示", "提示"), 2);
  EXPECT_EQ(WidePos("b", "提示ab"), 4);
  // An empty search text counts as not found.
  EXPECT_EQ(WidePos("", "abc"), 0);
  EXPECT_EQ(WidePos("x", "abc"), 0);
  // The nine characters are replaced one for one, so the length stays the same.
  EXPECT_EQ(ReplaceSpecialWithSpace("a\\b/c:d*e?f\"g>h<i|j"), "a b c d e f g h i j");
  // "乗" is GBK 81 5C and "億" 83 7C: their trail bytes look like "\" and "|".
  EXPECT_EQ(ReplaceSpecialWithSpace("乗\\億|"), "乗 億 ");
  EXPECT_EQ(RepeatChar("ab", 3), "ababab");
  EXPECT_EQ(RepeatChar("x", 0), "");
  EXPECT_EQ(RepeatChar("x", -1), "");
  EXPECT_EQ(Iif(true, 1, 2), 1);
  EXPECT_EQ(Iif(false, 1, 2), 2);
}

TEST(rkbasicfun, FormatStrings) {
  EXPECT_EQ(GetDigitalFormatStr(4), "0.0000");
  // The decimal point stays even without decimals. The count is kept within 0 to 10, so -1 gives
  // the same as 0, and 12 gives ten places.
  EXPECT_EQ(GetDigitalFormatStr(0), "0.");
  EXPECT_EQ(GetDigitalFormatStr(-1), "0.");
  EXPECT_EQ(GetDigitalFormatStr(12), "0.0000000000");
  EXPECT_EQ(GetSharpDigFormatStr(3), "0.###");
  EXPECT_EQ(GetSharpDigFormatStr(11), "0.##########");
}

TEST(rkbasicfun, NumberTexts) {
  // The name of a function tells little about its handling of zeros, so the cases set them side by
  // side. FloatToStringBit drops trailing zeros and FloatToStringBitPlus0 keeps them: 2.5 against
  // 1.500. The ZeroEmpty, Semicolon and Account forms return an empty text for what rounds to
  // zero, so 0.001 vanishes while 0.005 shows as 0.01. FloatToStringAccount0 writes "0.00" instead
  // and keeps the minus of -0.001.
  struct Case {
    // The texts are computed while the table is built. A leading extra argument rounds to
    // significant digits first: 1234.5678 with 3 gives 1230, and 2.675 with 2 gives 2.7, shown as
    // 2.70. As a double, 1.005 lies just below the half, yet the expected text is 1.01.
    String text, expected;
  } cases[] = {
      {DoubletoStringFMT("0.0000", 2.5), "2.5"},
      {DoubletoStringFMT("0.0000", 3), "3"},
      {DoubletoStringFMT("0.0000", 0), "0"},
      {DoubletoStringFMT("0.00", 1.005), "1.01"},
      {DoubletoStringFMT("#,##0.00", 1234.5), "1,234.5"},
      {DoubletoStringFMT("0.00", 3, 1234.5678L), "1230"},
      {FormatFloatNew("0.00", 2.675), "2.68"},
      {FormatFloatNew("0.00", 2, 2.675), "2.70"},
      {FloatToString(1.0L / 3), "0.3333333333"},
      {FloatToString(2.5L), "2.5000000000"},
      {FloatToStringBit(2, 2.675), "2.68"},
      {FloatToStringBit(2, 2.5), "2.5"},
      {FloatToStringBit(2, 3), "3"},
      {FloatToStringBit(0, 2.5), "3"},
      {FloatToStringBit(4, 0), "0"},
      {FloatToStringBit(3, 2, 1234.5678L), "1230"},
      {FloatToStringBitPlus0(2, 2.675), "2.68"},
      {FloatToStringBitPlus0(2, -2.675), "-2.68"},
      {FloatToStringBitPlus0(2, 0), "0.00"},
      {FloatToStringBitPlus0(0, 0.5), "1"},
      {FloatToStringBitPlus0(3, 1.5), "1.500"},
      {FloatToStrPlus0ZeroEmpty(2, 0.001), ""},
      {FloatToStrPlus0ZeroEmpty(2, -0.004), ""},
      {FloatToStrPlus0ZeroEmpty(2, 0.005), "0.01"},
      {FloatToStrPlus0ZeroEmpty(2, 1), "1.00"},
      {FloatToStringSemicolon(2, -1234567.891L), "-1,234,567.89"},
      {FloatToStringSemicolon(2, 0), ""},
      {FloatToStringSemicolon(2, -0.001), ""},
      {FloatToStringSemicolon(0, 1234.5), "1,235"},
      {FloatToStringSemicolon(2, 999.999), "1,000.00"},
      {FloatToStringSemicolon(2, 12), "12.00"},
      {FloatToStringSemicolon(2, 1234567890123456.0L), "1,234,567,890,123,460.00"},  // 16 digits stay
      {FloatToStringSemicolon(2, 1e20L), "1E20"},  // beyond the fixed range: not grouped
      {FloatToStringSemicolon(2, -1e300L), "-1E300"},
      {FloatToStringAccount0(0, 1e20L), "1E20"},
      {FloatToStringAccount0(0, -0.001), "-0.00"},
      {FloatToStringAccount0(0, 0), "0.00"},
      {FloatToStringAccount0(5, 1234567.891L), "1,234,567.89"},
      {FloatToStringAccount0(0, -1234.5), "-1,234.50"},
      {FloatToStringAccount0(0, 0.005L), "0.01"},
      {FloatToStringAccount(0, 0.001), ""},
      {FloatToStringAccount(0, -0.001), ""},
      {FloatToStringAccount(0, 12.3), "12.30"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(rkbasicfun, CapitalNumerals) {
  struct Case {
    // Selects amounts in 元, 角 and 分. Without it the decimals are read digit by digit after 点, so
    // 0.05 is 零点零伍, while as money it is just 伍分, with neither the empty 元 nor a 零.
    bool money;
    // Digits are read in groups of four, and a run of zeros between digits becomes a single 零:
    // 100000001 gives 壹亿零壹元. The limit applies after rounding to 15 significant digits, so
    // 9999999999999999 turns into 1e16 and is refused, as is -1e16.
    Extended value;
    const char* text;
  } cases[] = {
      {true, 1234.56L, "壹仟贰佰叁拾肆元伍角陆分"},
      {true, 100000001, "壹亿零壹元"},
      {false, 0.05L, "零点零伍"},
      {false, -12.3L, "负壹拾贰点叁"},
      {true, 1e16L, "数值太大，不能转换！"},
      {true, -1e16L, "数值太大，不能转换！"},
      {true, 9999999999999999.0L, "数值太大，不能转换！"},  // rounds to 17 digits
      {true, 0, "零元"},
      {false, 0, "零"},
      {true, 0.05L, "伍分"},
      {true, 1.05L, "壹元伍分"},
      {true, 10, "壹拾元"},
      {true, 1001, "壹仟零壹元"},
      {true, 1000, "壹仟元"},
      {true, 10000, "壹万元"},
      {true, 10100, "壹万零壹佰元"},
      {true, 100010, "壹拾万零壹拾元"},
      {true, 10000001, "壹仟万零壹元"},
      {true, 1234567890123.45L, "壹万亿贰仟叁佰肆拾伍亿陆仟柒佰捌拾玖万零壹佰贰拾叁元肆角伍分"},
      {false, 3.5L, "叁点伍"},
      {false, 3.05L, "叁点零伍"},
      {false, 0.5L, "零点伍"},
      {true, 2.675, "贰元陆角捌分"},
      {true, -0.001L, "零元"},  // no 负 for what rounds to nothing
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToBigMoney(c.money, c.value), c.text) << double(c.value);
}

TEST(rkbasicfun, DateHelpers) {
  EXPECT_EQ(DateToString(EncodeDate(2016, 2, 29)), "2016-02-29");
  EXPECT_EQ(FormatDate("2016/02/09"), "2016-02-09");
  EXPECT_EQ(StringToDate("2016/02/09"), EncodeDate(2016, 2, 9));
  // The form is right but the day does not exist, so the conversion raises rather than moving on
  // to March.
  EXPECT_THROW(StringToDate("2016-02-30"), EConvertError);
  EXPECT_THROW(StringToDate("2016-2-9"), EConvertError);  // fixed places: month "2-"

  // A month outside 1 to 12 is answered like February: month 0 of 2015 gives 28 and month 13 of
  // 2016 gives 29.
  struct Case {
    Integer year;
    Word month;
    Integer days;
  } cases[] = {{2016, 2, 29}, {2015, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2015, 0, 28},
               {2016, 13, 29}, {2015, 4, 30}, {2015, 12, 31}, {2015, 7, 31}, {2015, 11, 30}};
  for (const auto& c : cases) EXPECT_EQ(DaysOfMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  EXPECT_EQ(DaysOfMonth(EncodeDate(2016, 2, 3)), 29);
  // The week starts with Monday as 0, which makes Sunday 6.
  EXPECT_EQ(rkbasicfun::DayOfWeek(EncodeDate(2016, 2, 7)), 6);  // a Sunday
  EXPECT_EQ(rkbasicfun::DayOfWeek(EncodeDate(2016, 2, 8)), 0);
}

class rkbasicfunBoxes : public testing::Test {
 protected:
  // The record is shared by the whole process; the counts below need it empty at the start.
  void SetUp() override { ClearRecordedMessageBoxes(); }
};

TEST_F(rkbasicfunBoxes, BlankDateShowsTheErrorBoxThenFails) {
  // Blank text gets the box and then the exception as well, so a caller still has to handle
  // EConvertError.
  EXPECT_THROW(StringToDate("   "), EConvertError);
  auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "日期输入错误，正确格式应该是：2000-01-01");
  EXPECT_EQ(boxes[0].Caption, "错误");
  EXPECT_EQ(boxes[0].Icon(), MB_ICONERROR);
  EXPECT_THROW(StringToDate("abc"), EConvertError);  // no box for a bad, non-blank text
  // The record accumulates, so an unchanged count of 1 shows that the second failure added no box.
  EXPECT_EQ(RecordedMessageBoxes().size(), 1u);
}

TEST_F(rkbasicfunBoxes, SelfMessageIsTheApplicationsBoxWithTheKindsIcon) {
  SelfMessage("库存不足", "提示", sWarning);
  SelfMessage("a", "b", sInfo);
  SelfMessage("c", "d", sError);
  // The cast makes a kind that has no enumerator, to reach the fallback.
  SelfMessage("e", "f", TMsgStype(7));  // any other kind: the error icon
  auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].Text, "库存不足");
  EXPECT_EQ(boxes[0].Caption, "提示");
  EXPECT_EQ(boxes[0].Icon(), MB_ICONWARNING);
  EXPECT_EQ(boxes[1].Icon(), MB_ICONINFORMATION);
  EXPECT_EQ(boxes[2].Icon(), MB_ICONERROR);
  EXPECT_EQ(boxes[3].Icon(), MB_ICONERROR);
  // The cast gives both sides the same unsigned type.
  for (const auto& b : boxes) EXPECT_EQ(b.Buttons(), uint32_t(MB_OK));
}

TEST(rkbasicfunUI, FrameworkFontAndFontClone) {
  TFont source, target;
  SetFont(&source);
  EXPECT_EQ(source.Name(), "新宋体");
  EXPECT_EQ(source.Size(), 9);
  EXPECT_EQ(source.Charset(), GB2312_CHARSET);
  // Colour and style are changed after SetFont, so that the clone is seen to copy them from the
  // source along with name, size and character set.
  source.SetColor(clRed);
  source.SetStyle(TFontStyles{TFontStyle::fsBold});
  FontClone(&target, &source);
  EXPECT_EQ(target.Name(), "新宋体");
  EXPECT_EQ(target.Size(), 9);
  EXPECT_EQ(target.Charset(), GB2312_CHARSET);
  EXPECT_EQ(target.Color(), clRed);
  EXPECT_EQ(target.Style(), TFontStyles{TFontStyle::fsBold});
}

TEST(rkbasicfunUI, GetParentFormIsTheNearestFormAboveTheControl) {
  TOwned<TForm> outer(CreateNewForm<TForm>(nullptr));
  auto* inner = CreateNewForm<TForm>(outer.get());
  // Owner and parent are separate links. Setting both here gives a chain of edit, panel, inner,
  // outer, in which the nearest form above the edit is inner.
  inner->SetParent(outer.get());
  auto* panel = Create<TPanel>(inner);
  panel->SetParent(inner);
  auto* edit = Create<TEdit>(inner);
  edit->SetParent(panel);
  EXPECT_EQ(rkbasicfun::GetParentForm(edit), inner);
  EXPECT_EQ(rkbasicfun::GetParentForm(inner), outer.get());  // the control itself does not count
  EXPECT_EQ(rkbasicfun::GetParentForm(outer.get()), nullptr);
  EXPECT_EQ(rkbasicfun::GetParentForm(nullptr), nullptr);
  // Owned by outer but given no parent: the search follows parents, so the owner does not count
  // and the result is null.
  auto* loose = Create<TEdit>(outer.get());
  EXPECT_EQ(rkbasicfun::GetParentForm(loose), nullptr);
}

TEST(rkbasicfun, ParentIds) {
  // An id has five digits per level, and its parent is the id without the last five: "0000100002"
  // belongs to "00001". A first-level id has the root "00000" as parent, and the root has none. A
  // length that is no multiple of five, such as the 7 digits of "0000100", gives an empty parent.
  struct Case {
    const char* id;
    const char* parent;
  } cases[] = {{"0000100002", "00001"}, {"000010000200003", "0000100002"}, {"00001", "00000"},
               {"00000", ""},           {"0000100", ""},                 {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(GetParIdFromId(c.id), c.parent) << c.id;
}

}  // namespace

TEST(rkbasicfunVariants, LenientAndStrictConversions) {
  EXPECT_EQ(VariantToStr(Variant::Null()), "");
  EXPECT_EQ(VariantToStr(Variant()), "");
  EXPECT_EQ(VariantToStr(Variant(12)), "12");
  // The fraction is cut off, not rounded: 3.7 gives 3.
  EXPECT_EQ(VariantToInt(Variant(3.7)), 3);
  EXPECT_EQ(VariantToInt(Variant::FromDate(42914.5)), 2017);  // the leading number of "2017-06-28 12:00:00"
  EXPECT_EQ(VariantToInt(Variant::Null()), 0);
  EXPECT_EQ(VariantToFloat(Variant("2.5")), 2.5L);
  // Text that is no number raises here, whereas VarToIntDef below answers the same situation with
  // its default.
  EXPECT_THROW(VariantToFloat(Variant("abc")), EVariantError);
  EXPECT_EQ(VarToIntDef(Variant::Null(), 7), 7);
  EXPECT_EQ(VarToIntDef(Variant(2.5), 7), 2);
  EXPECT_EQ(VarToIntDef(Variant("x"), 7), 7);
  EXPECT_EQ(VarToIntDef(Variant("12"), 7), 12);
  try {
    // Null yields the default, but an unassigned Variant raises; the message quotes the value,
    // which is empty here.
    VarToIntDef(Variant(), 7);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "值“”不能转为Int类型");
  }
}

TEST(rkbasicfunVariants, CloneListCopiesPointersInOrder) {
  TList a, b;
  int x = 1, y = 2;
  a.Add(&x);
  a.Add(&y);
  b.Add(&y);
  // Without a target list the call reports false instead of failing.
  EXPECT_FALSE(CloneList(nullptr, &a));
  EXPECT_TRUE(CloneList(&b, &a));
  // The entry b held before is replaced: appending would have given 3. The pointers are copied, so
  // both lists refer to the same integers.
  EXPECT_EQ(b.Count(), 2);
  EXPECT_EQ(b[0], &x);
}
