// Integer and float texts with the original platform's rules, under the one
// fixed locale profile (Locale.h).
#pragma once

#include "platform/rtl/System.h"

String IntToStr(Int64 value);
String IntToHex(Int64 value, Integer digits);
// Strict: leading blanks, optional sign, decimal digits or "$" hex; nothing after.
Integer StrToInt(std::string_view s);
Integer StrToIntDef(std::string_view s, Integer def);
bool TryStrToInt(std::string_view s, Integer& value);
Int64 StrToInt64(std::string_view s);
Int64 StrToInt64Def(std::string_view s, Int64 def);
bool TryStrToInt64(std::string_view s, Int64& value);

// Shortest general form with 15 significant digits.
String FloatToStr(Extended value);
Extended StrToFloat(std::string_view s);
Extended StrToFloatDef(std::string_view s, Extended def);
bool TryStrToFloat(std::string_view s, Extended& value);
bool TryStrToFloat(std::string_view s, double& value);
