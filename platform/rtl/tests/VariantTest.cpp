/*
 * Fixes the behaviour of a single Variant: its type code, its conversions, the errors of casts
 * that fail, and arrays held by value. Null and unassigned are kept apart, since both turn into
 * empty text but only one of them converts to an integer.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Variant.h"

TEST(Variant, NullIsNotUnassigned) {
  Variant u, n = Variant::Null();
  EXPECT_EQ(VarType(u), varEmpty);
  EXPECT_EQ(VarType(n), varNull);
  EXPECT_TRUE(VarIsEmpty(u));
  EXPECT_FALSE(VarIsEmpty(n));
  EXPECT_EQ(VarToStr(n), "");
  EXPECT_EQ(VarToStr(u), "");
  EXPECT_THROW(n.AsInteger(), EVariantError);
  EXPECT_EQ(u.AsInteger(), 0);
}

TEST(Variant, TypeCodesOfConstructors) {
  struct Case { Variant v; TVarType t; } cases[] = {
      {Variant(true), varBoolean}, {Variant(int16_t(1)), varSmallint}, {Variant(1), varInteger},
      {Variant(1.5f), varSingle},  {Variant(1.5), varDouble},          {Variant("a"), varString},
      {Variant(u"a"), varOleStr},  {Variant(int64_t(1)), varInt64},   {Variant(uint8_t(1)), varByte},
      {Variant::FromDate(1), varDate}, {Variant::FromCurrencyRaw(10000), varCurrency},
  };
  for (auto& c : cases) EXPECT_EQ(VarType(c.v), c.t) << VarTypeAsText(c.t);
}

TEST(Variant, ConversionTable) {
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // banker's
  // A half goes to the even neighbour: 2.5 falls to 2, while 3.5 rises to 4.
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  EXPECT_EQ(Variant("42").AsInteger(), 42);
  EXPECT_EQ(Variant("3.7").AsInteger(), 4);
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_DOUBLE_EQ(Variant("1.25").AsDouble(), 1.25);
  EXPECT_EQ(Variant(12).AsString(), "12");
  EXPECT_EQ(Variant(true).AsString(), "True");
  EXPECT_EQ(Variant::FromCurrencyRaw(123400).AsString(), "12.34");
  // Raw -5 is -5/10000; the sign has to survive although the whole part is 0.
  EXPECT_EQ(Variant::FromCurrencyRaw(-5).AsString(), "-0.0005");
  EXPECT_EQ(Variant::FromDate(0).AsString(), "1899-12-30");
  // The fraction is the part of the day gone by, so .25 is six hours; whole days count from
  // 1899-12-30.
  EXPECT_EQ(Variant::FromDate(42914.25).AsString(), "2017-06-28 6:00:00");  // long time format h:mm:ss
  EXPECT_EQ(Variant(u"开票").AsString(), "开票");
  EXPECT_EQ(Variant("开票").ToOleVariant().AsWideString(), u"开票");
  EXPECT_EQ(VarType(Variant("x").ToOleVariant()), varOleStr);
  EXPECT_TRUE(Variant("true").AsBoolean());
}

TEST(Variant, CastErrorsNameBothTypes) {
  try {
    Variant("abc").AsDouble();
    FAIL();
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.Message(), "Could not convert variant of type (String) into type (Double)");
  }
  // 2^40 lies beyond 32 bits, and 300 beyond the 255 of a byte; both casts must throw instead of
  // dropping high bits.
  EXPECT_THROW(Variant(int64_t(1) << 40).AsInteger(), EVariantError);
  EXPECT_THROW(Variant(300).AsType(varByte), EVariantError);
}

TEST(Variant, ArraysAreValuesWithBounds) {
  Variant a = VarArrayCreate(1, 3, varVariant);
  EXPECT_EQ(VarArrayLowBound(a), 1);
  EXPECT_EQ(VarArrayHighBound(a), 3);
  a.ArrayPut(2, "x");
  Variant b = a;  // a copy, not an alias
  b.ArrayPut(2, "y");
  EXPECT_EQ(a.ArrayGet(2).AsString(), "x");
  EXPECT_EQ(b.ArrayGet(2).AsString(), "y");
  EXPECT_THROW(a.ArrayGet(4), EVariantError);
  // The bounds given at creation are 1 to 3, so index 0 is as far outside as 4.
  EXPECT_THROW(a.ArrayGet(0), EVariantError);

  Variant bytes = Variant::FromBytes({1, 2, 3});
  EXPECT_EQ(VarType(bytes), varArray | varByte);
  // Arrays made from bytes count from 0, so index 2 is the third byte.
  EXPECT_EQ(bytes.ArrayGet(2).AsInteger(), 3);
  EXPECT_EQ(bytes.Bytes().size(), 3u);
  // a holds variants, and Bytes() must refuse it instead of converting its elements.
  EXPECT_THROW(a.Bytes(), EVariantError);
}
