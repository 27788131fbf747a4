// Format: the original's printf-like formatter over a list of tagged
// arguments.
//
// Relies on Numbers.h for every number text, so Format's floats follow the
// same 18-digit, halves-away-from-zero rounding as FloatToStrF.
//
// A specifier is "%" [index ":"] ["-"] [width] ["." precision] type, where
// index, width and precision are decimal numbers or "*" (taken from the
// next argument, which must be an integer). The index makes the specifier
// use that argument (from 0) and the following ones continue after it.
// Types, upper or lower case:
//   d  integer; precision = minimum digits (zeros after the sign)
//   u  integer as unsigned (32 bits for Integer arguments, 64 for Int64)
//   x  integer in upper-case hexadecimal; precision = minimum digits
//   e  float, "-d.ddd...E+ddd"; precision = significant digits (15)
//   f  float, fixed; precision = decimals (2)
//   g  float, shortest general form; precision = significant digits (15)
//   n  float, fixed with thousands separators; precision = decimals (2)
//   m  float, the locale's currency form; precision = decimals (2)
//   p  pointer, upper-case hexadecimal of at least 8 digits
//   s  text or character; precision = maximum characters (bytes)
// Width pads with spaces on the left ("-": on the right); "%%" is "%".
// Left out: no "0" padding flag (a leading 0 in the width is just a digit),
// as in the original.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/rtl/Currency.h"
#include "platform/rtl/System.h"

// One argument of Format: an integer, a float, a text or a pointer.
struct TVarRec {
  enum Kind { vkInteger, vkExtended, vkString, vkPointer, vkChar, vkInt64 } VType;
  Int64 VInteger = 0;
  Extended VExtended = 0;
  std::string_view VString;
  const void* VPointer = nullptr;

  TVarRec(int v) : VType(vkInteger), VInteger(v) {}
  TVarRec(unsigned v) : VType(vkInteger), VInteger(v) {}
  TVarRec(long v) : VType(vkInt64), VInteger(v) {}
  TVarRec(long long v) : VType(vkInt64), VInteger(v) {}
  TVarRec(unsigned long v) : VType(vkInt64), VInteger(Int64(v)) {}
  TVarRec(double v) : VType(vkExtended), VExtended(v) {}
  TVarRec(long double v) : VType(vkExtended), VExtended(v) {}
  TVarRec(Currency v) : VType(vkExtended), VExtended(v.ToExtended()) {}
  TVarRec(char v) : VType(vkChar), VInteger(static_cast<unsigned char>(v)) {}
  TVarRec(const char* v) : VType(vkString), VString(v ? v : "") {}
  TVarRec(const String& v) : VType(vkString), VString(v) {}
  TVarRec(std::string_view v) : VType(vkString), VString(v) {}
  TVarRec(const void* v) : VType(vkPointer), VPointer(v) {}
  // A Boolean was no valid Format argument in the original; refuse it here
  // at compile time instead of printing 0 or 1.
  TVarRec(bool) = delete;
};

// Raises EConvertError "Format '%s' invalid or incompatible with argument"
// (with the whole format) for a specifier that does not match its
// argument, a missing argument or an unknown or unfinished specifier.
String Format(std::string_view fmt, std::initializer_list<TVarRec> args);
