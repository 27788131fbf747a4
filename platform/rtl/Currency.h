// Currency: the original's fixed-point money type, a 64-bit integer
// counting ten-thousandths.
//
// Relies on Numbers.h for texts and on the exceptions of SysUtils.h.
// Guarantees: a float becomes Currency by rounding half to even at the
// fourth decimal, after scaling in long double (as the original's FPU did);
// sums, differences, products and quotients are exact before that same
// rounding; any result outside the range (about +-922337203685477.5807)
// raises EOverflow, division by zero EZeroDivide (0/0 EInvalidOp).
// Nothing wraps and nothing becomes NaN.
#pragma once

#include <compare>

#include "platform/rtl/Numbers.h"

class Currency {
 public:
  static constexpr Int64 Scale = 10000;

  constexpr Currency() = default;
  // Whole units.
  Currency(Integer units);
  Currency(Int64 units);
  // Rounded half to even at four decimals.
  Currency(double value);
  Currency(long double value);

  // The raw count of ten-thousandths.
  static constexpr Currency FromScaled(Int64 scaled) {
    Currency c;
    c.FValue = scaled;
    return c;
  }
  constexpr Int64 Scaled() const { return FValue; }

  Extended ToExtended() const { return static_cast<Extended>(FValue) / Scale; }
  double ToDouble() const { return static_cast<double>(ToExtended()); }

  friend Currency operator+(Currency a, Currency b);
  friend Currency operator-(Currency a, Currency b);
  friend Currency operator*(Currency a, Currency b);
  friend Currency operator/(Currency a, Currency b);
  Currency operator-() const;
  Currency& operator+=(Currency b) { return *this = *this + b; }
  Currency& operator-=(Currency b) { return *this = *this - b; }
  Currency& operator*=(Currency b) { return *this = *this * b; }
  Currency& operator/=(Currency b) { return *this = *this / b; }

  friend constexpr bool operator==(Currency a, Currency b) { return a.FValue == b.FValue; }
  friend constexpr std::strong_ordering operator<=>(Currency a, Currency b) { return a.FValue <=> b.FValue; }

 private:
  Int64 FValue = 0;
};

// Up to four decimals, trailing zeros dropped, exact ("1.5", "-0.0001",
// "922337203685477.5807").
String CurrToStr(Currency value);
// As FloatToStrF with `digits` decimals; precision is the full 18 digits.
String CurrToStrF(Currency value, TFloatFormat format, Integer digits);
// StrToFloat's syntax; the value rounded as a float becomes Currency.
// StrToCurr raises EConvertError.
Currency StrToCurr(std::string_view s);
bool TryStrToCurr(std::string_view s, Currency& value);
