// Format's specifiers. Cases checked against Free Pascal in Delphi mode,
// except %e and %g, which keep the original's 15 significant digits.
#include <gtest/gtest.h>

#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"

namespace {

TEST(Format, Integers) {
  // A precision pads the digits with zeros and leaves the sign out of the count, so -42 with .5
  // gives -00042. For %x and %u the argument's own width decides the pattern: a 32-bit -1 gives
  // 4294967295, the Int64 in the next case 18446744073709551615.
  EXPECT_EQ(Format("%d|%5d|%-5d|%.5d|%x|%.4x|%u", {42, 42, 42, -42, 255, 255, -1}), "42|   42|42   |-00042|FF|00FF|4294967295");
  Int64 minusOne = -1;
  EXPECT_EQ(Format("%d %x %u", {minusOne, minusOne, minusOne}), "-1 FFFFFFFFFFFFFFFF 18446744073709551615");
  EXPECT_EQ(Format("%d", {Int64(12345678901)}), "12345678901");
  // The 0 in "%08d" is no fill flag; it only belongs to the width, and the padding is blanks.
  EXPECT_EQ(Format("%8.3d|%-8.3d|%08d", {5, 5, 5}), "     005|005     |       5");
  EXPECT_EQ(Format("%X", {255}), "FF");
}

TEST(Format, TextsIndexesAndStars) {
  // An index also moves the position for what follows: after "%1:s" a plain "%s" takes argument 2,
  // "fg".
  EXPECT_EQ(Format("%s|%5s|%-5s|%.2s|%0:s|%1:s %s", {"abc", "de", "fg", "hijk"}), "abc|   de|fg   |hi|abc|de fg");
  EXPECT_EQ(Format("%2:s %0:s %s", {"a", "b", "c"}), "c a b");
  // Each star takes an integer from the list ahead of the value, so the last specifier uses 8, 2
  // and 3.14159.
  EXPECT_EQ(Format("%*d|%-*d|%.*f|%*.*f", {6, 42, 6, 42, 3, 3.14159, 8, 2, 3.14159}), "    42|42    |3.142|    3.14");
  // The precision cuts the text to "a" before the width pads it.
  EXPECT_EQ(Format("%%|%5.1s|", {"abc"}), "%|    a|");
  EXPECT_EQ(Format("%s%s", {'x', String("提示")}), "x提示");
  EXPECT_EQ(Format("%p", {reinterpret_cast<const void*>(255)}), "000000FF");
  EXPECT_EQ(Format("no specifiers", {}), "no specifiers");
}

TEST(Format, Floats) {
  Extended e = 1234.5678L;
  EXPECT_EQ(Format("%f|%.3f|%10.1f|%-10.1f|%n|%.0n|%m|%.3m", {e, e, e, e, e, e, e, e}),
            "1234.57|1234.568|    1234.6|1234.6    |1,234.57|1,235|￥1,234.57|￥1,234.568");
  // For %e and %g the precision counts significant digits, not decimals. With 3 digits %g cannot
  // show the four whole digits of 1234.5678, so it changes to the exponent form.
  EXPECT_EQ(Format("%e|%.3e|%g|%.3g", {e, e, e, e}), "1.23456780000000E+003|1.23E+003|1234.5678|1.23E003");
  EXPECT_EQ(Format("%f|%n|%m|%e", {-0.5, -1234.5, -1234.5, 0.0}), "-0.50|-1,234.50|￥-1,234.50|0.00000000000000E+000");
  EXPECT_EQ(Format("%.2f", {2.675L}), "2.68");
  EXPECT_EQ(Format("%m|%.4f", {Currency(12.5), Currency(12.5)}), "￥12.50|12.5000");
}

TEST(Format, MismatchesRaiseTheFormatError) {
  // Against the single argument 3.5 each entry fails in its own way: wrong kind, missing or
  // unknown type letter, an index past the list, or a star that finds no integer.
  const char* bad[] = {"%d", "%s", "%x", "%p", "%", "%5", "%q", "%3:f", "%*f"};
  for (const char* fmt : bad) {
    try {
      Format(fmt, {3.5});
      // ADD_FAILURE lets the loop go on to the other formats, where FAIL would end the test.
      ADD_FAILURE() << fmt;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Format '" + String(fmt) + "' invalid or incompatible with argument");
    }
  }
  EXPECT_THROW(Format("%d %d", {1}), EConvertError);
  EXPECT_THROW(Format("%s", {1}), EConvertError);
  EXPECT_THROW(Format("%x", {"a"}), EConvertError);
  EXPECT_THROW(Format("%f", {1}), EConvertError);  // integers are no floats here either
}

}  // namespace
