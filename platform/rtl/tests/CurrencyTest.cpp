// Currency: rounding from floats, exact arithmetic, overflow, texts.
#include <gtest/gtest.h>

#include "platform/rtl/Currency.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A Currency is an Int64 counting ten-thousandths. A float is multiplied by 10000 and rounded to a
// whole count with halves going to the even neighbour: 0.00025 gives 2.5 and so 2, 1.23456 gives
// 12345.6 and so 12346.
TEST(Currency, FloatsRoundHalfToEvenAtFourDecimals) {
  struct Case {
    long double value;
    Int64 scaled;
  } cases[] = {
      {1.5L, 15000},           {0.00005L, 0},    {0.00015L, 2},         {0.00025L, 2},
      {-0.00015L, -2},         {1.23456L, 12346}, {922337203685477.5807L, INT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(Currency(c.value).Scaled(), c.scaled) << double(c.value);
  // A Double's 0.00005 lies a little above the half.
  EXPECT_EQ(Currency(0.00005).Scaled(), 1);
  // 1e15 would need a count of 1e19, above the Int64 limit of about 9.22e18, so the conversion
  // raises.
  EXPECT_THROW(Currency(1e15L), EOverflow);
  EXPECT_EQ(Currency(7).Scaled(), 70000);
}

TEST(Currency, ArithmeticIsExactThenRounded) {
  Currency a(1.1), b(2.2);
  EXPECT_EQ(a + b, Currency(3.3));  // unlike the doubles
  // On the counts this is 1 * 5000 / 10000 = 0.5, which goes to 0; the next line has 1.5, which
  // goes to 2.
  EXPECT_EQ(Currency(0.0001) * Currency(0.5), Currency(0));       // 0.00005 to even
  EXPECT_EQ(Currency(0.0003) * Currency(0.5), Currency(0.0002));  // 0.00015 to even
  EXPECT_EQ(Currency(10) / Currency(3), Currency(3.3333));
  EXPECT_EQ(Currency(-2) / Currency(3), Currency(-0.6667));
  EXPECT_EQ(-Currency(5), Currency(-5));
  EXPECT_LT(Currency(-1), Currency(0.0001));
  Currency c = 5;
  c += 1.25;
  EXPECT_EQ(CurrToStr(c), "6.25");
}

TEST(Currency, FailuresRaise) {
  Currency max = Currency::FromScaled(INT64_MAX);
  EXPECT_THROW(max + Currency::FromScaled(1), EOverflow);
  // The lowest Int64 has no positive counterpart.
  EXPECT_THROW(-Currency::FromScaled(INT64_MIN), EOverflow);
  EXPECT_THROW(max * Currency(2), EOverflow);
  EXPECT_THROW(Currency(1) / Currency(0), EZeroDivide);
  EXPECT_THROW(Currency(0) / Currency(0), EInvalidOp);
}

TEST(Currency, Texts) {
  EXPECT_EQ(CurrToStr(Currency(1.5)), "1.5");
  EXPECT_EQ(CurrToStr(Currency(100)), "100");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(-1)), "-0.0001");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(INT64_MAX)), "922337203685477.5807");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(INT64_MIN)), "-922337203685477.5808");
  EXPECT_EQ(CurrToStrF(Currency(1234.5), ffCurrency, 2), "￥1,234.50");
  // Texts round halves away from zero, unlike the conversion from floats: to even, 0.125 would
  // show 0.12.
  EXPECT_EQ(CurrToStrF(Currency(0.125), ffFixed, 2), "0.13");
  // The count 123456.5 goes to the even 123456.
  EXPECT_EQ(StrToCurr(" 12.34565 ").Scaled(), 123456);
  Currency c;
  EXPECT_FALSE(TryStrToCurr("1e20", c));
  EXPECT_THROW(StrToCurr("abc"), EConvertError);
}

}  // namespace
