// Interim implementation; the exact platform rules replace it.
#include "platform/rtl/Numbers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/SysUtils.h"

String IntToStr(Int64 value) { return std::to_string(value); }

String IntToHex(Int64 value, Integer digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
  return buf;
}

bool TryStrToInt64(std::string_view s, Int64& value) {
  String t = Trim(s);
  if (t.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (t[i] == '+' || t[i] == '-') neg = t[i++] == '-';
  int base = 10;
  if (i < t.size() && t[i] == '$') base = 16, ++i;
  if (i >= t.size()) return false;
  unsigned long long v = 0;
  for (; i < t.size(); ++i) {
    int d;
    char c = t[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    if (v > (~0ULL - unsigned(d)) / unsigned(base)) return false;
    v = v * unsigned(base) + unsigned(d);
  }
  if (base == 10 && v > (neg ? 9223372036854775808ULL : 9223372036854775807ULL)) return false;
  value = neg ? Int64(0 - v) : Int64(v);
  return true;
}

bool TryStrToInt(std::string_view s, Integer& value) {
  Int64 v;
  if (!TryStrToInt64(s, v) || v < INT32_MIN || v > UINT32_MAX) return false;
  value = Integer(v);
  return true;
}

Integer StrToInt(std::string_view s) {
  Integer v;
  if (!TryStrToInt(s, v)) throw EConvertError("'" + String(s) + "' is not a valid integer value");
  return v;
}

Integer StrToIntDef(std::string_view s, Integer def) {
  Integer v;
  return TryStrToInt(s, v) ? v : def;
}

Int64 StrToInt64(std::string_view s) {
  Int64 v;
  if (!TryStrToInt64(s, v)) throw EConvertError("'" + String(s) + "' is not a valid integer value");
  return v;
}

Int64 StrToInt64Def(std::string_view s, Int64 def) {
  Int64 v;
  return TryStrToInt64(s, v) ? v : def;
}

String FloatToStr(Extended value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15Lg", value);
  return buf;
}

bool TryStrToFloat(std::string_view s, Extended& value) {
  String t = Trim(s);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long double v = std::strtold(t.c_str(), &end);
  if (end != t.c_str() + t.size() || errno == ERANGE) return false;
  value = v;
  return true;
}

bool TryStrToFloat(std::string_view s, double& value) {
  Extended v;
  if (!TryStrToFloat(s, v)) return false;
  value = double(v);
  return true;
}

Extended StrToFloat(std::string_view s) {
  Extended v;
  if (!TryStrToFloat(s, v)) throw EConvertError("'" + String(s) + "' is not a valid floating point value");
  return v;
}

Extended StrToFloatDef(std::string_view s, Extended def) {
  Extended v;
  return TryStrToFloat(s, v) ? v : def;
}
