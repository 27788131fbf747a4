// Float-to-integer conversion, checked division and overflow: see Math.h.
// The rounding is done on the exact long double value with integer logic,
// so the current FPU rounding mode plays no part.
#include "platform/rtl/Math.h"

#include <cmath>
#include <limits>

#include "platform/rtl/SysUtils.h"

namespace {

constexpr Extended kTwo63 = 9223372036854775808.0L;

[[noreturn]] void RaiseInvalidOp() { throw EInvalidOp("Invalid floating point operation"); }

// v is integral already; converts it, refusing what Int64 cannot hold.
Int64 IntegralToInt64(Extended v) {
  if (!(v >= -kTwo63 && v < kTwo63)) RaiseInvalidOp();  // NaN fails both tests
  return static_cast<Int64>(v);
}

Extended PowerOfTen(Integer exponent) {
  // powl is exact for the powers of ten that long double holds exactly
  // (up to 10^27) and correctly rounded beyond; both directions are fine
  // for the small exponents rounding asks for.
  return std::pow(10.0L, static_cast<Extended>(exponent));
}

}  // namespace

Int64 Round(Extended value) {
  if (!std::isfinite(value)) RaiseInvalidOp();
  Extended whole = std::trunc(value);
  Extended rest = value - whole;  // exact: both parts share the exponent range
  Extended magnitude = std::fabs(rest);
  if (magnitude > 0.5L || (magnitude == 0.5L && std::fmod(whole, 2.0L) != 0)) whole += value < 0 ? -1 : 1;
  return IntegralToInt64(whole);
}

Int64 Trunc(Extended value) {
  if (!std::isfinite(value)) RaiseInvalidOp();
  return IntegralToInt64(std::trunc(value));
}

Extended Frac(Extended value) { return value - std::trunc(value); }

Extended Int(Extended value) { return std::trunc(value); }

Extended RoundTo(Extended AValue, Integer ADigit) {
  Extended factor = PowerOfTen(ADigit);
  return static_cast<Extended>(Round(AValue / factor)) * factor;
}

Extended SimpleRoundTo(Extended AValue, Integer ADigit) {
  Extended factor = PowerOfTen(ADigit);
  Extended scaled = AValue / factor;
  Extended shifted = AValue < 0 ? scaled - 0.5L : scaled + 0.5L;
  return static_cast<Extended>(Trunc(shifted)) * factor;
}

Extended FloatDivide(Extended dividend, Extended divisor) {
  if (std::isnan(dividend) || std::isnan(divisor)) RaiseInvalidOp();
  if (divisor == 0) {
    if (dividend == 0) RaiseInvalidOp();
    throw EZeroDivide("Floating point division by zero");
  }
  return CheckFloat(dividend / divisor);
}

Extended CheckFloat(Extended value) {
  if (std::isnan(value)) RaiseInvalidOp();
  if (std::isinf(value)) throw EOverflow("Floating point overflow");
  return value;
}

namespace {

template <typename T>
void CheckDivision(T dividend, T divisor) {
  if (divisor == 0) throw EDivByZero("Division by zero");
  if (divisor == -1 && dividend == std::numeric_limits<T>::min()) throw EIntOverflow("Integer overflow");
}

}  // namespace

Integer IntDiv(Integer dividend, Integer divisor) {
  CheckDivision(dividend, divisor);
  return dividend / divisor;
}

Integer IntMod(Integer dividend, Integer divisor) {
  CheckDivision(dividend, divisor);
  return dividend % divisor;
}

Int64 IntDiv(Int64 dividend, Int64 divisor) {
  CheckDivision(dividend, divisor);
  return dividend / divisor;
}

Int64 IntMod(Int64 dividend, Int64 divisor) {
  CheckDivision(dividend, divisor);
  return dividend % divisor;
}

Int64 CheckedAdd(Int64 a, Int64 b) {
  Int64 r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow("Integer overflow");
  return r;
}

Int64 CheckedSub(Int64 a, Int64 b) {
  Int64 r;
  if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow("Integer overflow");
  return r;
}

Int64 CheckedMul(Int64 a, Int64 b) {
  Int64 r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow("Integer overflow");
  return r;
}
