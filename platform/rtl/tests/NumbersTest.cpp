// Integer and float texts. The tables were checked against a Free Pascal
// build in Delphi mode with this program's locale settings, except where
// the original's rules differ (noted at the case).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"

namespace {

struct FloatCase {
  Extended value;
  const char* text;
};

TEST(Numbers, ExtendedPrecisionDecidesTheLastDigit) {
  volatile Extended ten = 10, divisor = 1.13L;
  EXPECT_EQ(FloatToStr(ten / divisor), "8.84955752212389");
  volatile double dten = 10, ddivisor = 1.13;
  EXPECT_EQ(FloatToStr(dten / ddivisor), "8.8495575221239");  // a Double holds fewer digits
}

TEST(Numbers, FloatToStrIsShortestGeneralForm) {
  const FloatCase cases[] = {
      {0, "0"},
      {-2.5L, "-2.5"},
      {100, "100"},
      {0.1L, "0.1"},
      {1.0L / 3, "0.333333333333333"},
      {2.0L / 3, "0.666666666666667"},
      {1e14L, "100000000000000"},
      {123456789012345.0L, "123456789012345"},
      {1e15L, "1E15"},
      {1234567890123456.0L, "1.23456789012346E15"},
      {999999999999999.9L, "1E15"},  // rounding carries into a new digit
      {0.0001L, "0.0001"},
      {0.00012345L, "0.00012345"},
      {1.5e-5L, "1.5E-5"},  // the original switches below 0.0001 (Free Pascal does not)
      {1e100L, "1E100"},
      {-1.23456789e-100L, "-1.23456789E-100"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << double(c.value);
  EXPECT_EQ(FloatToStr(std::numeric_limits<Extended>::infinity()), "INF");
  EXPECT_EQ(FloatToStr(-std::numeric_limits<Extended>::infinity()), "-INF");
  EXPECT_EQ(FloatToStr(std::numeric_limits<Extended>::quiet_NaN()), "NAN");
}

TEST(Numbers, FloatToStrFFormats) {
  struct Case {
    Extended value;
    TFloatFormat format;
    int precision, digits;
    const char* text;
  } cases[] = {
      {1234.5L, ffExponent, 4, 2, "1.235E+03"},
      {1234.5L, ffExponent, 4, 0, "1.235E+3"},
      {-0.00012L, ffExponent, 3, 4, "-1.20E-0004"},
      {0, ffExponent, 15, 2, "0.00000000000000E+00"},
      {1234.5678L, ffFixed, 15, 2, "1234.57"},
      {0.5L, ffFixed, 15, 0, "1"},
      {1.5L, ffFixed, 15, 0, "2"},
      {2.5L, ffFixed, 15, 0, "3"},  // halves away from zero, not to even
      {0, ffFixed, 15, 2, "0.00"},
      {-0.001L, ffFixed, 15, 2, "0.00"},
      {1e20L, ffFixed, 15, 2, "1E20"},         // more integer digits than precision
      {1234.5678L, ffFixed, 3, 2, "1.23E03"},  // the original's rule (Free Pascal keeps fixed)
      {1234567.891L, ffNumber, 15, 2, "1,234,567.89"},
      {-1234567.891L, ffNumber, 15, 0, "-1,234,568"},
      {999.5L, ffNumber, 15, 0, "1,000"},
      {1234.5L, ffCurrency, 15, 2, "￥1,234.50"},
      {-1234.5L, ffCurrency, 15, 2, "￥-1,234.50"},
      {1234.5L, ffGeneral, 3, 0, "1.23E3"},
      {1234.5L, ffGeneral, 4, 0, "1235"},
      {1234.5L, ffGeneral, 5, 2, "1234.5"},
      {1e-5L, ffGeneral, 15, 3, "1E-005"},
      {0, ffGeneral, 15, 2, "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.text)
        << double(c.value) << " " << int(c.format) << " " << c.precision << " " << c.digits;
}

TEST(Numbers, FormatFloatPictures) {
  struct Case {
    const char* format;
    Extended value;
    const char* text;
  } cases[] = {
      // Halves away from zero on the 18-digit expansion of the long double.
      {"0.00", 2.675L, "2.68"},
      {"0.00", 1.005L, "1.01"},
      {"0.00", 8.845L, "8.85"},
      {"0.00", 1.125L, "1.13"},
      {"0.00", 2.675, "2.67"},  // a Double's 2.675 lies below the half
      {"0", 0.5L, "1"},
      {"0", 2.5L, "3"},
      {"0", -2.5L, "-3"},
      {"#", -0.5L, "-1"},
      {"0.000", 0.0005L, "0.001"},
      {"0.000", 0.00049L, "0.000"},
      {"0.0000000000", 1.0L / 3, "0.3333333333"},
      // A negative that rounds to zero keeps its sign in the first section.
      {"0.00", -0.001L, "-0.00"},
      {"0", -0.4L, "-0"},
      {"0.0;0.0", -0.04L, "0.0"},
      // Optional digits.
      {"#.##", 0.5L, ".5"},
      {"#", 0, ""},
      {"#.##", 0, ""},
      {".##########", 12.5L, "12.5"}, {".##", 10, "10"}, {".##", 0.25L, ".25"}, {".##", -7, "-7"},
      {"0.##", 0, "0"},
      {"0.0#", 1.234L, "1.23"},
      {"0.0#", 1.2L, "1.2"},
      {"#0.0#", 0.05L, "0.05"},
      {"0.####", 1.00005L, "1.0001"},
      {"#", 123.5L, "124"},
      // Thousands: a comma anywhere groups, and is not itself written.
      {"#,##0.00", 1234567.891L, "1,234,567.89"},
      {"#,##0.00", -1234567.891L, "-1,234,567.89"},
      {"#,##0.00", 0, "0.00"},
      {",0", 1234567, "1,234,567"},
      {"0,", 1234567, "1,234,567"},
      {"#,###", 12, "12"},
      {"#,##0.##", 1000, "1,000"},
      {"0,000", 12, "0,012"},
      {"0.00,0", 1234.567L, "1,234.567"},
      // Literals between placeholders; surplus digits go to the first one.
      {"000-000", 1234, "001-234"},
      {"###-####", 1234567, "123-4567"},
      {"###-####", 12, "-12"},
      {"\"abc\"0.0'x'", 3.14L, "abc3.1x"},
      {"0.0 kg", 3.14L, "3.1 kg"},
      {"0.0\\x", 3.14L, "3.1\\x"},
      {"0.00 %", 0.123L, "0.12 %"},
      {"'a;b'0", 5, "a;b5"},
      // Sections.
      {"0.00;(0.00)", -5, "(5.00)"},
      {"0.00;(0.00)", 0, "0.00"},
      {"0.00;(0.00);zero", 0, "zero"},
      {"0.00;;zero", -5, "-5.00"},    // an empty section falls back to the first (Free Pascal: "-5")
      {"0.00;-;zero", 0.001L, "zero"},  // the zero section takes what rounds to zero
      // Scientific.
      {"0.00E+00", 1234.5L, "1.23E+03"},
      {"0.00E-00", 1234.5L, "1.23E03"},
      {"0.00e+00", 0.00012345L, "1.23e-04"},
      {"00.00E+00", 1234.5L, "12.35E+02"},
      {"#.##E+0", 1234.5L, "1.23E+3"},
      {"0E+0", 0, "0E+0"},
      {"0.00E+0000", -1.5e-10L, "-1.50E-0010"},
      // Empty format and huge values fall back to FloatToStr.
      {"", 3.14L, "3.14"},
      {"", 1e20L, "1E20"},
      {"0.00", 1e20L, "1E20"},
      {"0.00", 123456789012345678.0L, "123456789012345678.00"},
      {"0.00", 1.23456789012345678e19L, "1.23456789012346E19"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format << " " << double(c.value);
}

// A double-byte character in a picture is literal text, whole: its trail
// byte may be "E" or "e" (丒 81 45, 罞 C1 45, 乪 81 65) before a sign, which
// is no exponent marker.
TEST(Numbers, FormatFloatKeepsDoubleByteCharactersAsText) {
  struct Case {
    const char* format;
    Extended value;
    const char* text;
  } cases[] = {
      {"0.0丒+0", 3.14L, "3.1丒+4"},
      {"#,##0.00罞-", 1234.5L, "1,234.50罞-"},
      {"乪-0.0", 1.25L, "乪-1.3"},
      {"0.00E+00罞-", 1234.5L, "1.23E+03罞-"},
      {"0.0元;(0.0)丒-", -2, "(2.0)丒-"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format;
  // The value shown by such a picture is the number alone.
  EXPECT_EQ(double(FormatFloatValue("#,##0.00罞-", 1234.567L, 15)), 1234.57);
}

// The number a picture shows, without its decoration: the same digits as
// FormatFloat for plain pictures, and from the 15-digit form when asked.
TEST(Numbers, FormatFloatValueIsTheNumberShown) {
  // Pictures whose negative numbers carry the minus sign the value keeps.
  const char* plain[] = {"0.00", "0", "#.###", "0.00;;0", "00.0000", "0.0E+00", "#.##E-0"};
  uint64_t seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    double v = double(int64_t(seed >> 20) % 2000000 - 1000000) / 1000.0;
    for (const char* f : plain) {
      Extended shown = StrToFloat(FormatFloat(f, v));
      EXPECT_EQ(double(FormatFloatValue(f, v)), double(shown)) << f << " " << v;
    }
  }
  struct Case {
    const char* Format;
    double Value;
    Integer Digits;
    double Shown;
  };
  const Case cases[] = {
      {"0.00", 2.675, 18, 2.67},       {"0.00", 2.675, 15, 2.68},      {"0.00", -2.675, 15, -2.68},
      {"0.00", 1024.135, 18, 1024.13}, {"0.00", 1024.135, 15, 1024.14}, {",0.00", 1234567.125, 15, 1234567.13},
      {"0.00%", 0.125, 15, 0.13},      {"'$'#,##0.0", -12.25, 15, -12.3}, {"0.00;(0.00)", -3.005, 15, -3.01},
      {"0.0;;'zero'", 0.04, 15, 0},    {"0.0;0.000", -1.23456, 15, -1.235},    {"", 1.0 / 3, 15, 1.0 / 3},     {"'text only'", 7.5, 15, 7.5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(double(FormatFloatValue(c.Format, c.Value, c.Digits)), c.Shown) << c.Format << " " << c.Value;
}

TEST(Numbers, FloatToDecimalRoundsOnTheDecimalDigits) {
  TFloatRec r;
  FloatToDecimal(r, 0.995L, 18, 2);
  EXPECT_EQ(r.Digits, "1");
  EXPECT_EQ(r.Exponent, 1);
  FloatToDecimal(r, -0.004L, 18, 2);
  EXPECT_EQ(r.Digits, "");
  EXPECT_TRUE(r.Negative);
  FloatToDecimal(r, 0.005L, 18, 2);
  EXPECT_EQ(r.Digits, "1");
  EXPECT_EQ(r.Exponent, -1);
  FloatToDecimal(r, 0.0005L, 18, 2);
  EXPECT_EQ(r.Digits, "");
}

// Whole numbers below 10^18 take their digits without the formatter: they
// round, pad and carry as every other value does, up to the boundary.
TEST(Numbers, FloatToDecimalOfWholeNumbersRoundsLikeAnyValue) {
  struct Case {
    Extended value;
    int precision, decimals;
    const char* digits;
    int exponent;
    bool negative;
  } cases[] = {
      {12345, 18, 9999, "12345", 5, false},
      {-7, 15, 2, "7", 1, true},
      {1250, 18, -2, "13", 4, false},  // a half away from zero by decimals
      {1249, 18, -2, "12", 4, false},
      {25, 1, 9999, "3", 2, false},
      {123456789012345678.0L, 15, 9999, "123456789012346", 18, false},
      {999999999999999999.0L, 18, 9999, "999999999999999999", 18, false},
      {999999999999999999.0L, 15, 9999, "1", 19, false},  // the carry makes a new digit
      {1e18L, 18, 9999, "1", 19, false},
      {1234567890123456789.0L, 18, 9999, "123456789012345679", 19, false},
      {40, 18, -3, "", 0, false},  // rounds to nothing
  };
  for (const Case& c : cases) {
    TFloatRec r;
    FloatToDecimal(r, c.value, c.precision, c.decimals);
    EXPECT_EQ(r.Digits, c.digits) << double(c.value) << " " << c.precision << " " << c.decimals;
    if (*c.digits) {
      EXPECT_EQ(r.Exponent, c.exponent) << double(c.value);
    }
    EXPECT_EQ(r.Negative, c.negative) << double(c.value);
  }
  EXPECT_EQ(FloatToStr(-30), "-30");
  EXPECT_EQ(FloatToStrF(120, ffFixed, 15, 2), "120.00");
  EXPECT_EQ(FloatToStrF(1e17L, ffGeneral, 15, 0), "1E17");
}

TEST(Numbers, StrToFloatAcceptsOnlyWholeNumbers) {
  struct Case {
    const char* text;
    bool ok;
    Extended value;
  } cases[] = {
      {"1.5", true, 1.5L},        {" 1.5 ", true, 1.5L},  {".5", true, 0.5L},    {"5.", true, 5},
      {"-.5", true, -0.5L},       {"+5", true, 5},        {"1e5", true, 1e5L},   {"1E+5", true, 1e5L},
      {"1e-5", true, 1e-5L},      {"1e-5000", true, 0},   {"0.1", true, 0.1L},   {"1e", false, 0},
      {"1e+", false, 0},          {".", false, 0},        {"", false, 0},        {" ", false, 0},
      {"1,000", false, 0},        {"1.2.3", false, 0},    {"--1", false, 0},     {"1 2", false, 0},
      {"inf", false, 0},          {"nan", false, 0},      {"1e5000", false, 0},  {"0x10", false, 0},
      {"$10", false, 0},          {"- 1", false, 0},      {"1d5", false, 0},     {"e5", false, 0},
      {"\t1.5", false, 0},
  };
  for (const auto& c : cases) {
    Extended v = -99;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToFloat("0.1"), 0.1L);  // read as a long double, not via double
  EXPECT_EQ(StrToFloatDef("x", 7), 7);
  try {
    StrToFloat("1,5");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1,5' is not a valid floating point value");
  }
  double d = 0;
  EXPECT_FALSE(TryStrToFloat("1e400", d));  // fits Extended, not Double
}

TEST(Numbers, StrToIntTakesSignAndDollarHex) {
  struct Case {
    const char* text;
    bool ok;
    Integer value;
  } cases[] = {
      {"12", true, 12},           {" 12", true, 12},          {"+12", true, 12},
      {"-12", true, -12},         {"$FF", true, 255},         {"$ff", true, 255},
      {"-$10", true, -16},        {"2147483647", true, MaxInt}, {"-2147483648", true, -MaxInt - 1},
      {"$FFFFFFFF", true, -1},    {"$80000000", true, -MaxInt - 1},
      {"12 ", false, 0},          {"0x10", false, 0},         {"2147483648", false, 0},
      {"4294967295", false, 0},   {"$100000000", false, 0},   {"", false, 0},
      {"- 1", false, 0},          {"1.0", false, 0},          {"$", false, 0},
      {"-", false, 0},            {"&17", false, 0},
  };
  for (const auto& c : cases) {
    Integer v = -99;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToIntDef("x", 5), 5);
  try {
    StrToInt("1a");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1a' is not a valid integer value");
  }
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 3), 3);
}

// The pictures and float formats the business toolbox builds its texts
// with (GetDigitalFormatStr, GetSharpDigFormatStr, grouping, FloatToString,
// FloatToStr), over one set of values, as a Free Pascal build in Delphi
// mode printed them. Two cells differ on purpose, marked below.
TEST(Numbers, FormatsOfTheToolboxMatchTheCheckedTable) {
  const Extended values[] = {0,      2.5L,   -2.5L,  2.675L, -2.675L, 0.005L, -0.005L, 1234567.891L, -1234567.891L,
                             0.001L, -0.001L, 99.995L, 1e15L, 123456789012.345L, 0.5L, Extended(1.0f / 3)};
  struct Row {
    const char* format;  // a picture, or F<precision>.<digits> (ffFixed), or G15 (ffGeneral)
    std::vector<const char*> texts;
  } rows[] = {
      {"0.", {"0", "3", "-3", "3", "-3", "0", "-0", "1234568", "-1234568", "0", "-0", "100", "1000000000000000", "123456789012", "1", "0"}},
      {"0.00", {"0.00", "2.50", "-2.50", "2.68", "-2.68", "0.01", "-0.01", "1234567.89", "-1234567.89", "0.00", "-0.00", "100.00", "1000000000000000.00", "123456789012.35", "0.50", "0.33"}},
      {"0.0000", {"0.0000", "2.5000", "-2.5000", "2.6750", "-2.6750", "0.0050", "-0.0050", "1234567.8910", "-1234567.8910", "0.0010", "-0.0010", "99.9950", "1000000000000000.0000", "123456789012.3450", "0.5000", "0.3333"}},
      {"0.0000000000", {"0.0000000000", "2.5000000000", "-2.5000000000", "2.6750000000", "-2.6750000000", "0.0050000000", "-0.0050000000", "1234567.8910000000", "-1234567.8910000000", "0.0010000000", "-0.0010000000", "99.9950000000", "1000000000000000.0000000000", "123456789012.3450000000", "0.5000000000", "0.3333333433"}},
      {"#,##0.00", {"0.00", "2.50", "-2.50", "2.68", "-2.68", "0.01", "-0.01", "1,234,567.89", "-1,234,567.89", "0.00", "-0.00", "100.00", "1,000,000,000,000,000.00", "123,456,789,012.35", "0.50", "0.33"}},
      // Free Pascal prints "0.00" and "-0.00" for +-0.001 here, showing
      // optional digits that are not significant; "#" shows none.
      {"0.##", {"0", "2.5", "-2.5", "2.68", "-2.68", "0.01", "-0.01", "1234567.89", "-1234567.89", "0", "-0", "100", "1000000000000000", "123456789012.35", "0.5", "0.33"}},
      {"0", {"0", "3", "-3", "3", "-3", "0", "-0", "1234568", "-1234568", "0", "-0", "100", "1000000000000000", "123456789012", "1", "0"}},
      // A negative value that rounds to zero loses its sign in FloatToStrF
      // and keeps it in FormatFloat, as in Free Pascal.
      {"F18.2", {"0.00", "2.50", "-2.50", "2.68", "-2.68", "0.01", "-0.01", "1234567.89", "-1234567.89", "0.00", "0.00", "100.00", "1000000000000000.00", "123456789012.35", "0.50", "0.33"}},
      // Free Pascal prints 123456789012.3449999990 (21 digits); the
      // original's FloatToDecimal stops at 18.
      {"F18.10", {"0.0000000000", "2.5000000000", "-2.5000000000", "2.6750000000", "-2.6750000000", "0.0050000000", "-0.0050000000", "1234567.8910000000", "-1234567.8910000000", "0.0010000000", "-0.0010000000", "99.9950000000", "1000000000000000.0000000000", "123456789012.3450000000", "0.5000000000", "0.3333333433"}},
      {"G15", {"0", "2.5", "-2.5", "2.675", "-2.675", "0.005", "-0.005", "1234567.891", "-1234567.891", "0.001", "-0.001", "99.995", "1E15", "123456789012.345", "0.5", "0.333333343267441"}},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(row.texts.size(), std::size(values));
    for (size_t i = 0; i < std::size(values); ++i) {
      String f = row.format, text;
      if (f == "F18.2") text = FloatToStrF(values[i], ffFixed, 18, 2);
      else if (f == "F18.10") text = FloatToStrF(values[i], ffFixed, 18, 10);
      else if (f == "G15") text = FloatToStrF(values[i], ffGeneral, 15, 0);
      else text = FormatFloat(f, values[i]);
      EXPECT_EQ(text, row.texts[i]) << row.format << " " << double(values[i]);
    }
  }
}

TEST(Numbers, IntToHexShowsTheTypesBitPattern) {
  EXPECT_EQ(IntToHex(Integer(255), 4), "00FF");
  EXPECT_EQ(IntToHex(Integer(-1), 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(Int64(-1), 2), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
}

}  // namespace
