/*
 * Pins down how variants of different kinds compare and calculate. The kinds of the two operands
 * decide the type of the result, Null passes through a sum, and operands that cannot be brought
 * together raise EVariantError.
 */
#include <gtest/gtest.h>

#include "platform/rtl/VariantOps.h"

TEST(VariantOpsTest, EqualityAndOrderingAcrossKinds) {
  EXPECT_TRUE(VarSameValue(Variant(1), Variant(1.0)));
  EXPECT_TRUE(VarSameValue(Variant("2"), Variant(2)));
  EXPECT_TRUE(VarSameValue(Variant::Null(), Variant::Null()));
  EXPECT_FALSE(VarSameValue(Variant::Null(), Variant(0)));
  EXPECT_EQ(VarOrder(Variant("abc"), Variant(u"abd")), -1);
  EXPECT_EQ(VarOrder(Variant::FromDate(2), Variant(1)), 1);
  // Currency is held in ten-thousandths, so raw 15000 is 1.5.
  EXPECT_EQ(VarOrder(Variant::FromCurrencyRaw(15000), Variant(1.5)), 0);
  // The two differ by one, which a double cannot hold at this size; comparing them as doubles
  // would give 0.
  EXPECT_EQ(VarOrder(Variant(int64_t(1) << 62), Variant((int64_t(1) << 62) + 1)), -1);
  EXPECT_EQ(VarOrder(Variant::Null(), Variant(-100)), -1);
  EXPECT_THROW(VarOrder(Variant("abc"), Variant(1)), EVariantError);
  EXPECT_THROW(VarSameValue(VarArrayOf({1}), Variant(1)), EVariantError);
}

TEST(VariantOpsTest, Arithmetic) {
  EXPECT_EQ(VarAdd(Variant("a"), Variant("b")).AsString(), "ab");
  EXPECT_EQ(VarAdd(Variant(2), Variant(3)).VType(), varInteger);
  // The sum 2147483648 does not fit 32 bits, so the result has to widen instead of wrapping.
  EXPECT_EQ(VarAdd(Variant(INT32_MAX), Variant(1)).AsInt64(), int64_t(INT32_MAX) + 1);
  EXPECT_EQ(VarSub(Variant::FromCurrencyRaw(30000), Variant(1)).AsCurrencyRaw(), 20000);
  EXPECT_DOUBLE_EQ(VarSub(Variant(1.5), Variant(2)).AsDouble(), -0.5);
  // Two dates differ by a number of days, a plain double, while a date plus a number stays a date.
  EXPECT_EQ(VarSub(Variant::FromDate(5), Variant::FromDate(2)).VType(), varDouble);
  EXPECT_EQ(VarAdd(Variant::FromDate(5), Variant(1)).VType(), varDate);
  EXPECT_DOUBLE_EQ(VarMul(Variant(1.5), Variant(2)).AsDouble(), 3);
  EXPECT_DOUBLE_EQ(VarDiv(Variant(1), Variant(4)).AsDouble(), 0.25);
  EXPECT_THROW(VarDiv(Variant(1), Variant(0)), EZeroDivide);
  EXPECT_TRUE(VarAdd(Variant::Null(), Variant(1)).IsNull());
  EXPECT_THROW(VarSub(Variant("x"), Variant(1)), EVariantError);
  EXPECT_EQ(VarToAnsiString(Variant(uint16_t(65000))), "65000");
  EXPECT_THROW(VarToAnsiString(Variant::Null()), EVariantError);
}
