// Interim date and number texts for the field classes, under the fixed
// locale profile (short date "yyyy-mm-dd", long time "hh:nn:ss", decimal
// ".", thousands ",", currency "￥" in front with 2 decimals).
//
// The platform's Numbers/DateUtils units (FormatFloat, FloatToStrF,
// FormatDateTime, StrToDate...) replace this file: every caller goes
// through namespace DbLocal, so switching is a matter of making these
// names aliases of the platform's functions.
#pragma once

#include "platform/rtl/System.h"

namespace DbLocal {

void DecodeDate(TDateTime d, int& y, int& m, int& day);
TDateTime EncodeDate(int y, int m, int d);  // EConvertError when invalid
// Supports y yy yyyy m mm d dd h hh n nn s ss z zzz am/pm-free formats,
// "c" (short date, then long time unless midnight) and quoted literals.
String FormatDateTime(std::string_view format, TDateTime value);
String DateToStr(TDateTime d);
String TimeToStr(TDateTime t);
String DateTimeToStr(TDateTime dt);
bool TryStrToDate(std::string_view s, TDateTime& v);
bool TryStrToTime(std::string_view s, TDateTime& v);
bool TryStrToDateTime(std::string_view s, TDateTime& v);

// '0', '#', '.', ',' and literal text; one section; halves away from zero.
String FormatFloat(std::string_view format, Extended value);
// General form with the given significant digits (15 for doubles).
String FloatToStrGeneral(Extended value, int precision);
// Fixed with the given decimals, no thousands separators.
String FloatToStrFixed(Extended value, int decimals);
// "￥1,234.50", negative "￥-1,234.50".
String CurrencyToStr(Extended value);

}  // namespace DbLocal
