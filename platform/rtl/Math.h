// The numeric rules of the original platform in one place: how floats
// become integers, how division and overflow fail.
//
// Relies on the exception classes of SysUtils.h. Guarantees: nothing here
// depends on the FPU's rounding mode, on NaN or infinity flowing on, or on a
// signal: every operation the original's FPU or CPU would have trapped
// raises the platform exception instead (EInvalidOp, EZeroDivide,
// EOverflow, EDivByZero, EIntOverflow).
//
// Integer arithmetic that the original let wrap (32-bit Integer, overflow
// checks off) wraps here too: use WrapAdd/WrapSub/WrapMul where a C++
// signed overflow would otherwise be undefined.
#pragma once

#include "platform/rtl/System.h"

// Round to the nearest integer, halves to the even neighbour (the FPU's
// default, and therefore the original's Round). Out of Int64 range, NaN or
// infinity: EInvalidOp.
Int64 Round(Extended value);
// Toward zero; same failures as Round.
Int64 Trunc(Extended value);
// The fractional part, with the value's sign: Frac(-1.25) = -0.25.
Extended Frac(Extended value);
// The integral part as a float, toward zero: Int(-1.75) = -1.
Extended Int(Extended value);

// Round to a power of ten (ADigit -2 means hundredths), halves to even:
// Round(AValue / 10^ADigit) * 10^ADigit.
Extended RoundTo(Extended AValue, Integer ADigit);
// The same, halves away from zero. (The original's early version rounded
// negative halves toward positive infinity; here -2.5 gives -3.)
Extended SimpleRoundTo(Extended AValue, Integer ADigit = -2);

// Floating division: x/0 raises EZeroDivide, 0/0 EInvalidOp, a result
// beyond the range of Extended EOverflow.
Extended FloatDivide(Extended dividend, Extended divisor);
// Raises EInvalidOp for NaN and EOverflow for an infinity; returns the
// value otherwise. For results of arithmetic that may leave the range.
Extended CheckFloat(Extended value);

// Integer div and mod: a zero divisor raises EDivByZero; the one quotient
// that does not fit (minimum div -1) raises EIntOverflow.
Integer IntDiv(Integer dividend, Integer divisor);
Integer IntMod(Integer dividend, Integer divisor);
Int64 IntDiv(Int64 dividend, Int64 divisor);
Int64 IntMod(Int64 dividend, Int64 divisor);

// 32-bit arithmetic that wraps like the original's (overflow checks off).
inline Integer WrapAdd(Integer a, Integer b) { return Integer(uint32_t(a) + uint32_t(b)); }
inline Integer WrapSub(Integer a, Integer b) { return Integer(uint32_t(a) - uint32_t(b)); }
inline Integer WrapMul(Integer a, Integer b) { return Integer(uint32_t(a) * uint32_t(b)); }

// Checked 64-bit arithmetic: EIntOverflow when the result does not fit.
Int64 CheckedAdd(Int64 a, Int64 b);
Int64 CheckedSub(Int64 a, Int64 b);
Int64 CheckedMul(Int64 a, Int64 b);
