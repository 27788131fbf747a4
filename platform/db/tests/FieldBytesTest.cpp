// Native field bytes: sizes, date forms, packed decimals, the handle table.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/db/FieldBytes.h"

using enum TFieldType;

TEST(FieldBytes, NativeSizes) {
  // A string takes its declared size plus one byte, 20 giving 21. Both decimal types take 34
  // whether the declared size is 4 or 8. A wide string of 10 takes 8 bytes, too few for its
  // characters, so they are not held inline.
  struct {
    TFieldType Type;
    Integer Size, Bytes;
  } cases[] = {{ftString, 20, 21}, {ftSmallint, 0, 2}, {ftInteger, 0, 4}, {ftWord, 0, 2},    {ftBoolean, 0, 2},
               {ftFloat, 0, 8},    {ftCurrency, 0, 8}, {ftBCD, 4, 34},     {ftDate, 0, 4},    {ftTime, 0, 4},
               {ftDateTime, 0, 8}, {ftAutoInc, 0, 4},  {ftMemo, 0, 0},     {ftWideString, 10, 8},
               {ftLargeint, 0, 8}, {ftFMTBcd, 8, 34}};
  for (auto& c : cases) EXPECT_EQ(NativeFieldSize(c.Type, c.Size), c.Bytes) << FieldTypeName(c.Type);
  EXPECT_TRUE(IsBlobFieldType(ftTypedBinary));
  EXPECT_FALSE(IsBlobFieldType(ftWideString));
  EXPECT_EQ(FieldTypeName(ftFMTBcd), "FMTBcd");
}

TEST(FieldBytes, DateForms) {
  // Native dates count days with 0001-01-01 as day 1, which makes day 0 of TDateTime number
  // 693594.
  EXPECT_EQ(DateTimeToNativeDate(0), 693594);  // 1899-12-30
  // The fraction .75 is the time of day and is dropped.
  EXPECT_EQ(DateTimeToNativeDate(42409.75), 693594 + 42409);
  // Native times are milliseconds since midnight: 0.5 * 86400000 = 43200000.
  EXPECT_EQ(DateTimeToNativeTime(0.5), 43200000);
  EXPECT_DOUBLE_EQ(NativeDateTimeToDateTime(DateTimeToNativeDateTime(42409.25)), 42409.25);
  // Before 1899-12-30 the fraction still counts forward from midnight.
  EXPECT_DOUBLE_EQ(NativeDateTimeToDateTime(DateTimeToNativeDateTime(-1.25)), -1.25);
  EXPECT_DOUBLE_EQ(NativeDateToDateTime(693595), 1.0);
  EXPECT_DOUBLE_EQ(NativeTimeToDateTime(21600000), 0.25);
  // 693594 - 700000 is negative, before the first native day, so it raises instead of wrapping.
  EXPECT_THROW(DateTimeToNativeDate(-700000), EConvertError);
  EXPECT_THROW(NativeDateTimeToDateTime(-1), EConvertError);
  EXPECT_THROW(NativeDateTimeToDateTime(std::nan("")), EConvertError);
}

TEST(FieldBytes, PackedDecimals) {
  // Leading zeros and trailing zeros of the fraction are not kept.
  EXPECT_EQ(BcdToStr(StrToBcd("-0012.3400")), "-12.34");
  EXPECT_EQ(BcdToStr(StrToBcd(".5")), "0.5");
  EXPECT_EQ(BcdToStr(StrToBcd("-0")), "0");
  EXPECT_EQ(BcdToStr(StrToBcd("100")), "100");
  TBcd b;
  EXPECT_FALSE(TryStrToBcd("1e5", b));
  EXPECT_FALSE(TryStrToBcd("", b));
  // 64 digits is the most a TBcd holds, two to a byte in 32 bytes, so 65 must fail and not be cut.
  EXPECT_FALSE(TryStrToBcd(String(65, '1'), b));
  EXPECT_THROW(StrToBcd("abc"), EConvertError);
  struct {
    const char *A, *B;
    int R;
  } cmp[] = {{"1", "2", -1},   {"10", "9.99", 1}, {"-1", "1", -1},  {"-10", "-9", -1},
             {"0", "-0.0", 0}, {"2.50", "2.5", 0}, {"0.001", "0.01", -1}};
  for (auto& c : cmp) EXPECT_EQ(BcdCompare(StrToBcd(c.A), StrToBcd(c.B)), c.R) << c.A << " " << c.B;
  // Scaled by 10000 this is 12345.5, a tie that goes up to the even 12346; the next one, 12344.5,
  // goes down to 12344.
  EXPECT_EQ(BcdToCurrencyRaw(StrToBcd("1.23455")), 12346);  // half to even at 4 decimals
  EXPECT_EQ(BcdToCurrencyRaw(StrToBcd("1.23445")), 12344);
  EXPECT_EQ(BcdToCurrencyRaw(StrToBcd("-2.5")), -25000);
  EXPECT_EQ(BcdToStr(CurrencyRawToBcd(-12345)), "-1.2345");
  // 10^20 scaled by 10000 is 10^24, far beyond a 64-bit raw amount.
  EXPECT_THROW(BcdToCurrencyRaw(StrToBcd("1" + String(20, '0'))), EConvertError);
  EXPECT_DOUBLE_EQ(BcdToDouble(DoubleToBcd(0.1)), 0.1);
  // Garbage bytes read as some decimal, never out of bounds.
  TBcd junk;
  junk.Precision = 0xFF;
  junk.SignSpecialPlaces = 0xFF;
  for (auto& f : junk.Fraction) f = 0xFF;
  EXPECT_FALSE(BcdToStr(junk).empty());
}

TEST(FieldBytes, HandlesAreOwnedAndCloned) {
  TFieldHandleTable t;
  uint64_t w = t.NewWide(u"abc");
  uint64_t b = t.NewBlob("xyz");
  uint64_t c = t.Clone(w);
  EXPECT_NE(c, w);
  // Changing the clone must leave the original's text alone, since each handle owns its own value.
  t.MutableWide(c) += u"d";
  EXPECT_EQ(t.Wide(w), u"abc");
  EXPECT_EQ(t.Wide(c), u"abcd");
  EXPECT_EQ(t.Blob(b), "xyz");
  EXPECT_EQ(t.LiveCount(), 3u);
  t.Free(w);
  // Zero is the null handle: freeing it does nothing and cloning it gives zero again.
  t.Free(0);
  EXPECT_THROW(t.Wide(w), EInvalidPointer);
  EXPECT_EQ(t.Clone(0), 0u);
  // The new blob gets the very number w had, so a handle must be dropped once freed: a kept copy
  // could name another value later, even one of another kind.
  uint64_t again = t.NewBlob("q");
  EXPECT_EQ(again, w);  // slots are reused
  t.Free(again);
  t.Free(b);
  t.Free(c);
  EXPECT_EQ(t.LiveCount(), 0u);
}
