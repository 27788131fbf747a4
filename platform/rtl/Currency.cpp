// Currency arithmetic and texts: see Currency.h. Products and quotients go
// through 128-bit integers so that only the final rounding happens.
#include "platform/rtl/Currency.h"

#include <cmath>

#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

namespace {

using Int128 = __int128;

[[noreturn]] void RaiseOverflow() { throw EOverflow("Floating point overflow"); }

// Sums, differences, products and quotients are formed in 128 bits and pass through here, so an
// out-of-range result raises instead of wrapping.
Int64 Narrow(Int128 v) {
  if (v > Int128(INT64_MAX) || v < Int128(INT64_MIN)) RaiseOverflow();
  return Int64(v);
}

// n / d rounded half to even; d > 0.
Int128 DivideHalfEven(Int128 n, Int128 d) {
  Int128 q = n / d, r = n % d;  // truncated toward zero
  if (r == 0) return q;
  Int128 twice = (r < 0 ? -r : r) * 2;
  // With d = 10000, 25000 is a tie and stays at the even 2, while 35000 goes to 4. The step takes
  // its sign from n because q may be 0: -7000 gives -1.
  if (twice > d || (twice == d && (q % 2) != 0)) q += n < 0 ? -1 : 1;
  return q;
}

Int64 ScaleFloat(long double value) {
  if (std::isnan(value)) throw EInvalidOp("Invalid floating point operation");
  long double scaled = value * Currency::Scale;
  // Written as a negated range test so that infinities fail it too.
  if (!(scaled > -9223372036854775808.5L && scaled < 9223372036854775807.5L)) RaiseOverflow();
  long double whole = std::trunc(scaled);
  long double rest = std::fabs(scaled - whole);
  if (rest > 0.5L || (rest == 0.5L && std::fmod(whole, 2.0L) != 0)) whole += scaled < 0 ? -1 : 1;
  // Rounding may have moved the value up, and casting one outside Int64 is undefined.
  if (whole >= 9223372036854775808.0L) RaiseOverflow();
  return static_cast<Int64>(whole);
}

}  // namespace

Currency::Currency(Integer units) : FValue(Int64(units) * Scale) {}

Currency::Currency(Int64 units) : FValue(Narrow(Int128(units) * Scale)) {}

Currency::Currency(double value) : FValue(ScaleFloat(value)) {}

Currency::Currency(long double value) : FValue(ScaleFloat(value)) {}

Currency operator+(Currency a, Currency b) { return Currency::FromScaled(Narrow(Int128(a.FValue) + b.FValue)); }

Currency operator-(Currency a, Currency b) { return Currency::FromScaled(Narrow(Int128(a.FValue) - b.FValue)); }

// The raw product carries Scale twice, and the division removes one: 1.5 * 2.5 is 15000 * 25000 /
// 10000 = 37500, or 3.75.
Currency operator*(Currency a, Currency b) {
  return Currency::FromScaled(Narrow(DivideHalfEven(Int128(a.FValue) * b.FValue, Currency::Scale)));
}

Currency operator/(Currency a, Currency b) {
  if (b.FValue == 0) {
    if (a.FValue == 0) throw EInvalidOp("Invalid floating point operation");
    throw EZeroDivide("Floating point division by zero");
  }
  // Scaling the dividend first keeps four decimals: 1 / 3 gives 3333, or 0.3333.
  Int128 n = Int128(a.FValue) * Currency::Scale, d = b.FValue;
  // DivideHalfEven needs a positive divisor, so both signs flip together.
  if (d < 0) n = -n, d = -d;
  return Currency::FromScaled(Narrow(DivideHalfEven(n, d)));
}

// Negating the lowest Int64 does not fit and raises overflow.
Currency Currency::operator-() const { return FromScaled(Narrow(-Int128(FValue))); }

String CurrToStr(Currency value) {
  Int64 v = value.Scaled();
  // Unsigned negation yields the magnitude even for the lowest Int64.
  uint64_t magnitude = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
  String s = (v < 0 ? "-" : "") + std::to_string(magnitude / Currency::Scale);
  uint64_t fraction = magnitude % Currency::Scale;
  if (fraction == 0) return s;
  // A fraction of 500 becomes "10500", then "0500", and is trimmed to "05".
  String digits = std::to_string(fraction + Currency::Scale).substr(1);  // four digits with leading zeros
  while (digits.back() == '0') digits.pop_back();
  return s + DecimalSeparator + digits;
}

String CurrToStrF(Currency value, TFloatFormat format, Integer digits) {
  return FloatToStrF(value.ToExtended(), format, 18, digits);
}

bool TryStrToCurr(std::string_view s, Currency& value) {
  Extended v;
  if (!TryStrToFloat(s, v)) return false;
  try {
    // Assigned only once the conversion succeeds, so a failure leaves the caller's value
    // unchanged.
    value = Currency(v);
  } catch (const EMathError&) {
    return false;
  }
  return true;
}

Currency StrToCurr(std::string_view s) {
  Currency c;
  if (!TryStrToCurr(s, c)) throw EConvertError("'" + String(s) + "' is not a valid floating point value");
  return c;
}
