// Integer and float texts with the original platform's rules, under the one
// fixed locale profile (Locale.h).
//
// Relies on Locale.h for separators and the currency layout, and on the C++
// library's correctly rounded conversions (snprintf, from_chars) for the
// raw digits. Guarantees: every float is formatted from its decimal
// expansion to 18 significant digits (what the original's FPU produced for
// an Extended), then rounded on those digits with halves away from zero;
// so 2.675 (as a long double) formats as 2.68 with two decimals, and
// 10 / 1.13 computed in long double prints as 8.84955752212389.
// Parsing never depends on the C locale.
//
// Reproduced: FloatToStr, FloatToStrF (general, exponent, fixed, number,
// currency), FormatFloat with its sections, placeholders, literals and
// exponents, the strict StrToFloat/StrToInt family. Left out: formats with
// an explicit settings record (the profile is fixed; pass formats instead).
#pragma once

#include "platform/rtl/System.h"

String IntToStr(Int64 value);
// Hexadecimal, upper case, at least `digits` digits. The Integer overload
// shows a negative value as its 32-bit pattern (8 digits), the Int64 one as
// its 64-bit pattern.
String IntToHex(Integer value, Integer digits);
String IntToHex(Int64 value, Integer digits);
// Strict: leading spaces, an optional sign, then decimal digits or a
// hexadecimal number marked by a leading "$", nothing after. Decimal values
// must fit the type; hexadecimal ones may use all its bits ("$FFFFFFFF" is
// -1). StrToInt raises EConvertError "'%s' is not a valid integer value".
Integer StrToInt(std::string_view s);
Integer StrToIntDef(std::string_view s, Integer def);
bool TryStrToInt(std::string_view s, Integer& value);
Int64 StrToInt64(std::string_view s);
Int64 StrToInt64Def(std::string_view s, Int64 def);
bool TryStrToInt64(std::string_view s, Int64& value);

// The decimal form of a float, as the original's FloatToDecimal left it:
// Value = 0.Digits * 10^Exponent. Digits holds '0'..'9' without trailing
// zeros and is empty for zero (then Exponent is 0). Infinity has Exponent
// kFloatRecInf, NaN kFloatRecNaN, both with empty Digits.
struct TFloatRec {
  Integer Exponent = 0;
  bool Negative = false;
  String Digits;
};
inline constexpr Integer kFloatRecInf = 0x7FFF;
inline constexpr Integer kFloatRecNaN = -0x8000;

// Rounds the value to at most `precision` significant digits (1..18) and at
// most `decimals` digits after the point, halves away from zero, on its
// 18-digit decimal expansion. Negative keeps the value's sign even when the
// rounded value is zero (callers decide whether "-0" shows).
void FloatToDecimal(TFloatRec& result, Extended value, Integer precision, Integer decimals);

enum class TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
using enum TFloatFormat;

// ffGeneral: shortest form with `precision` significant digits; exponent
//   form ("1E15", "1.5E-5") when the value has more integer digits than
//   `precision` or is below 0.0001; the exponent has at least `digits`
//   digits and a sign only when negative.
// ffExponent: "d.dddE+dd" with `precision` digits, sign always, at least
//   `digits` exponent digits (0..4).
// ffFixed / ffNumber: `digits` decimals (ffNumber groups thousands); a value
//   with more integer digits than `precision` falls back to ffGeneral.
// ffCurrency: ffNumber placed with the locale's currency symbol.
// Infinity and NaN print as "INF", "-INF", "NAN".
String FloatToStrF(Extended value, TFloatFormat format, Integer precision, Integer digits);
// FloatToStrF(value, ffGeneral, 15, 0).
String FloatToStr(Extended value);

// The original's picture format: up to three sections separated by ";"
// (positive; negative; zero - an empty or missing section falls back to the
// first, which then shows a leading "-" for negatives), placeholders "0"
// (digit always shown) and "#" (digit when significant), "." (the first one
// is the decimal point), "," anywhere (group thousands), "E+", "E-", "e+",
// "e-" followed by "0"s (scientific, with at least that many exponent
// digits; "+" also shows the plus sign), text in '...' or "..." and every
// other character copied as it stands. The zero section applies when the
// value rounds to zero under the first section. An empty format is
// FloatToStr; a value with more than 18 integer digits is formatted as
// FloatToStr would.
String FormatFloat(std::string_view format, Extended value);

// The number that FormatFloat(format, value) shows, as a value: the same
// section choice and the same digits, without what the picture adds
// (thousands separators, literal text, a section's own sign). Rounding
// starts from the value's decimal expansion to expansionDigits significant
// digits (1..18; 18 is exactly what FormatFloat prints, 15 the digits a
// Double holds reliably) and goes to the section's decimals, or its
// significant digits in scientific form, halves away from zero. An empty
// format, a picture without digit places, or a value FormatFloat would
// print with FloatToStr comes back unchanged. "%" is a literal here as in
// FormatFloat: 0.125 under "0.00%" shows, and reads, 0.13.
Extended FormatFloatValue(std::string_view format, Extended value, Integer expansionDigits = 18);

// Strict: the whole text, leading and trailing spaces allowed, an optional
// sign, digits with at most one "." (at least one digit), an optional
// exponent "e"/"E", optional sign, digits. A value too small for Extended
// reads as 0, one too large fails. StrToFloat raises EConvertError
// "'%s' is not a valid floating point value".
Extended StrToFloat(std::string_view s);
Extended StrToFloatDef(std::string_view s, Extended def);
bool TryStrToFloat(std::string_view s, Extended& value);
bool TryStrToFloat(std::string_view s, double& value);
