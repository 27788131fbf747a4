// Rounding and checked arithmetic of the one numeric-rules header.
#include <gtest/gtest.h>

#include <limits>

#include "platform/rtl/Math.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Round sends halves to the even neighbour, so 2.5 gives 2 and -1.5 gives -2. The last row needs
// the 64-bit mantissa of an x87 long double: a Double would turn the value into 2^63, which is out
// of range.
TEST(Math, RoundIsBankersAndTruncGoesTowardZero) {
  struct Case {
    Extended value;
    Int64 round, trunc;
  } cases[] = {
      {0.5L, 0, 0},    {1.5L, 2, 1},    {2.5L, 2, 2},     {-0.5L, 0, 0},  {-1.5L, -2, -1},
      {-2.5L, -2, -2}, {2.4999L, 2, 2}, {-2.5001L, -3, -2}, {1e18L, 1000000000000000000, 1000000000000000000},
      {9223372036854775805.5L, INT64_MAX - 1, INT64_MAX - 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Round(c.value), c.round) << double(c.value);
    EXPECT_EQ(Trunc(c.value), c.trunc) << double(c.value);
  }
  // Frac keeps the sign, so Int and Frac add up to the value again.
  EXPECT_EQ(Frac(-1.25L), -0.25L);
  EXPECT_EQ(Int(-1.75L), -1.0L);
}

TEST(Math, OutOfRangeConversionsRaiseInvalidOp) {
  // The first two values lie one step outside Int64 on either side. The range is not symmetric:
  // -2^63 itself is valid, as the check after the loop shows.
  const Extended bad[] = {9223372036854775808.0L, -9223372036854775809.0L, std::numeric_limits<Extended>::infinity(),
                          std::numeric_limits<Extended>::quiet_NaN()};
  for (Extended v : bad) {
    EXPECT_THROW(Round(v), EInvalidOp);
    EXPECT_THROW(Trunc(v), EInvalidOp);
  }
  EXPECT_EQ(Round(-9223372036854775808.0L), INT64_MIN);
}

// The second argument is a power of ten. With 2, 1250 is 12.5 hundreds: RoundTo goes to the even
// 12, SimpleRoundTo away from zero to 13.
TEST(Math, RoundToAndSimpleRoundTo) {
  EXPECT_EQ(RoundTo(1234.5L, 0), 1234.0L);
  EXPECT_EQ(RoundTo(1250, 2), 1200.0L);
  EXPECT_EQ(RoundTo(1350, 2), 1400.0L);
  EXPECT_EQ(SimpleRoundTo(2.5L, 0), 3.0L);
  EXPECT_EQ(SimpleRoundTo(-2.5L, 0), -3.0L);
  // Truncating value + 0.5 would give -2 here, so negatives need the half subtracted.
  EXPECT_EQ(SimpleRoundTo(-2.6L, 0), -3.0L);
  EXPECT_EQ(SimpleRoundTo(1250, 2), 1300.0L);
}

TEST(Math, DivisionAndOverflowRaise) {
  EXPECT_EQ(FloatDivide(1, 4), 0.25L);
  EXPECT_THROW(FloatDivide(1, 0), EZeroDivide);
  EXPECT_THROW(FloatDivide(0, 0), EInvalidOp);
  EXPECT_THROW(FloatDivide(std::numeric_limits<Extended>::max(), 0.5L), EOverflow);
  EXPECT_THROW(CheckFloat(std::numeric_limits<Extended>::infinity()), EOverflow);
  // The quotient is cut toward zero and the remainder takes the dividend's sign.
  EXPECT_EQ(IntDiv(7, -2), -3);
  EXPECT_EQ(IntMod(-7, 2), -1);
  EXPECT_THROW(IntDiv(1, 0), EDivByZero);
  EXPECT_THROW(IntMod(Int64(1), Int64(0)), EDivByZero);
  // The quotient 2147483648 does not fit, and C++ leaves this division undefined, so it must be
  // caught before dividing.
  EXPECT_THROW(IntDiv(Integer(-MaxInt - 1), -1), EIntOverflow);
  EXPECT_THROW(CheckedAdd(INT64_MAX, 1), EIntOverflow);
  EXPECT_THROW(CheckedMul(INT64_MIN, -1), EIntOverflow);
  EXPECT_EQ(WrapAdd(MaxInt, 1), -MaxInt - 1);
  // The product is 2^32, whose low 32 bits are all zero.
  EXPECT_EQ(WrapMul(65536, 65536), 0);
}

}  // namespace
