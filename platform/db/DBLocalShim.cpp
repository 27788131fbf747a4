// Interim date and number texts; see DBLocalShim.h.
#include "platform/db/DBLocalShim.h"

#include <cmath>
#include <cstdio>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"

namespace DbLocal {

namespace {

// Converts between serial day values and civil dates, times and text, and renders numbers through
// masks. A serial's whole part counts days and the magnitude of its fraction is the time of day,
// so dates go through one shared day-number calculation while times are scaled from milliseconds.
// The formatters split a value with DecodeDate and DecodeTime before walking the mask; the Try
// parsers run the other way and write their output only on success. Fixed-point text comes from
// FloatToStrFixed, which FormatFloat and CurrencyToStr call with the absolute value and then add
// sign and separators themselves.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : d[m - 1];
}

// Days since 0001-01-01 (that day = 1) for a civil date.
long DayNumber(int y, int m, int d) {
  long yy = y - 1;
  long n = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int i = 1; i < m; ++i) n += DaysIn(y, i);
  return n + d;
}

void CivilFromDayNumber(long n, int& y, int& m, int& d) {
  // n >= 1
  long z = n - 1;  // days since 0001-01-01 (0-based)
  long y400 = z / 146097;
  z %= 146097;
  long y100 = z / 36524;
  // The last day of a 400-year cycle divides out to a fifth century: z = 146096 gives 4. Capping
  // at 3 keeps 0400-12-31 in year 400 instead of rolling into 401. The cap on y1 does the same for
  // the last day of a leap year.
  if (y100 == 4) y100 = 3;
  z -= y100 * 36524;
  long y4 = z / 1461;
  z %= 1461;
  long y1 = z / 365;
  if (y1 == 4) y1 = 3;
  z -= y1 * 365;
  y = int(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  m = 1;
  while (z >= DaysIn(y, m)) {
    z -= DaysIn(y, m);
    ++m;
  }
  d = int(z + 1);
}

void DecodeTime(TDateTime t, int& h, int& n, int& s, int& z) {
  // The fraction's magnitude is used, so -1.25 reads as 06:00 on day -1, matching the truncation
  // toward zero in DecodeDate.
  long ms = std::lround(std::fabs(t - std::trunc(t)) * 86400000.0);
  // Rounding can reach a full day just before midnight. The date is decoded separately and would
  // not advance, so the time stays at 23:59:59.999.
  if (ms >= 86400000) ms = 86399999;
  h = int(ms / 3600000);
  n = int(ms / 60000 % 60);
  s = int(ms / 1000 % 60);
  z = int(ms % 1000);
}

String Pad(int v, int w) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", w, v);
  return buf;
}

// Reads at most nine digits, which keeps v within int, and leaves i on the first unread character.
// A tenth digit therefore stays behind and fails the caller's separator or end check.
bool ReadInt(std::string_view s, size_t& i, int& v) {
  size_t start = i;
  v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 9) v = v * 10 + (s[i++] - '0');
  return i > start;
}

String Thousands(const String& intPart) {
  String r;
  int n = int(intPart.size());
  for (int i = 0; i < n; ++i) {
    // A comma goes in wherever a multiple of three digits remains: "1234567" gets one before the 2
    // and one before the 5. The input must be bare digits, since a sign would be counted too.
    if (i > 0 && (n - i) % 3 == 0) r += ',';
    r += intPart[size_t(i)];
  }
  return r;
}

}  // namespace

void DecodeDate(TDateTime dt, int& y, int& m, int& d) {
  // 693594 is the day number of 1899-12-30, so serial 0 is that date and 1900-01-01 is 2.
  long n = long(std::trunc(dt)) + 693594;
  if (n < 1) n = 1;
  CivilFromDayNumber(n, y, m, d);
}

TDateTime EncodeDate(int y, int m, int d) {
  // The month range is tested before DaysIn, which indexes its table with m - 1 and does no check
  // itself.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysIn(y, m)) throw EConvertError("Invalid argument to date encode");
  return double(DayNumber(y, m, d) - 693594);
}

String FormatDateTime(std::string_view f, TDateTime v) {
  // Only a mask that is exactly "c" takes this path; the nested calls use longer masks, so the
  // recursion ends. A midnight value yields the date alone.
  if (f == "c") {
    String r = FormatDateTime("yyyy-mm-dd", v);
    int h, n, s, z;
    DecodeTime(v, h, n, s, z);
    if (h || n || s || z) r += " " + FormatDateTime("hh:nn:ss", v);
    return r;
  }
  int y, m, d, h, n, s, z;
  DecodeDate(v, y, m, d);
  DecodeTime(v, h, n, s, z);
  String r;
  size_t i = 0;
  // Consumes a run of one letter in either case, moves i past it and returns its length, which
  // selects padding. Minutes are n, because m is always the month.
  auto run = [&](char c) {
    size_t k = i;
    while (k < f.size() && (f[k] | 0x20) == c) ++k;
    size_t len = k - i;
    i = k;
    return len;
  };
  while (i < f.size()) {
    char c = char(f[i] | 0x20);
    if (f[i] == '"' || f[i] == '\'') {
      // Quoted text is copied without its quotes; an unclosed quote runs to the end of the mask.
      char q = f[i++];
      while (i < f.size() && f[i] != q) r += f[i++];
      if (i < f.size()) ++i;
      continue;
    }
    switch (c) {
      case 'y': { size_t l = run('y'); r += l <= 2 ? Pad(y % 100, 2) : Pad(y, 4); break; }
      case 'm': { size_t l = run('m'); r += l >= 2 ? Pad(m, 2) : std::to_string(m); break; }
      case 'd': { size_t l = run('d'); r += l >= 2 ? Pad(d, 2) : std::to_string(d); break; }
      case 'h': { size_t l = run('h'); r += l >= 2 ? Pad(h, 2) : std::to_string(h); break; }
      case 'n': { size_t l = run('n'); r += l >= 2 ? Pad(n, 2) : std::to_string(n); break; }
      case 's': { size_t l = run('s'); r += l >= 2 ? Pad(s, 2) : std::to_string(s); break; }
      case 'z': { size_t l = run('z'); r += l >= 3 ? Pad(z, 3) : std::to_string(z); break; }
      default: r += f[i++];
    }
  }
  return r;
}

String DateToStr(TDateTime d) { return FormatDateTime("yyyy-mm-dd", d); }
String TimeToStr(TDateTime t) { return FormatDateTime("hh:nn:ss", t); }
String DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }

bool TryStrToDate(std::string_view s0, TDateTime& v) {
  String s = Trim(s0);
  size_t i = 0;
  int y, m, d;
  if (!ReadInt(s, i, y) || i >= s.size() || (s[i] != '-' && s[i] != '/')) return false;
  ++i;
  if (!ReadInt(s, i, m) || i >= s.size() || (s[i] != '-' && s[i] != '/')) return false;
  ++i;
  if (!ReadInt(s, i, d) || i != s.size()) return false;
  // Years 0 to 99 land in 2000 to 2099, so "24-3-1" is 2024-03-01.
  if (y < 100) y += 2000;
  try {
    v = EncodeDate(y, m, d);
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

bool TryStrToTime(std::string_view s0, TDateTime& v) {
  String s = Trim(s0);
  size_t i = 0;
  // Minutes, seconds and milliseconds default to zero, so "7" alone parses as 07:00.
  int h, n = 0, sec = 0, z = 0;
  if (!ReadInt(s, i, h)) return false;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!ReadInt(s, i, n)) return false;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!ReadInt(s, i, sec)) return false;
      if (i < s.size() && s[i] == '.') {
        ++i;
        if (!ReadInt(s, i, z)) return false;
      }
    }
  }
  if (i != s.size() || h > 23 || n > 59 || sec > 59 || z > 999) return false;
  v = (h * 3600000.0 + n * 60000.0 + sec * 1000.0 + z) / 86400000.0;
  return true;
}

bool TryStrToDateTime(std::string_view s0, TDateTime& v) {
  String s = Trim(s0);
  size_t sp = s.find(' ');
  TDateTime d, t = 0;
  if (sp == String::npos) {
    if (TryStrToDate(s, d)) {
      v = d;
      return true;
    }
    if (TryStrToTime(s, t)) {
      v = t;
      return true;
    }
    return false;
  }
  if (!TryStrToDate(s.substr(0, sp), d) || !TryStrToTime(s.substr(sp + 1), t)) return false;
  // Before day 0 the time must be subtracted, because DecodeTime reads the fraction's magnitude:
  // day -1 at 06:00 is -1.25, whereas adding would give -0.75 and decode as day 0 at 18:00.
  v = d < 0 ? d - t : d + t;
  return true;
}

String FloatToStrFixed(Extended value, int decimals) {
  // Halves away from zero on the decimal expansion.
  char buf[512];
  // Three spare digits absorb binary error: a double 1.005 at two decimals prints as "1.00500", so
  // the deciding digit is 5 and the result is 1.01.
  std::snprintf(buf, sizeof buf, "%.*Lf", decimals + 3, value);
  String s(buf);
  bool neg = !s.empty() && s[0] == '-';
  if (neg) s.erase(0, 1);
  size_t dot = s.find('.');
  String ip = s.substr(0, dot), fp = s.substr(dot + 1);
  String keep = ip + fp.substr(0, size_t(decimals));
  bool up = fp[size_t(decimals)] >= '5';
  if (up) {
    int k = int(keep.size()) - 1;
    while (k >= 0) {
      if (keep[size_t(k)] == '9') {
        keep[size_t(k)] = '0';
        --k;
      } else {
        ++keep[size_t(k)];
        break;
      }
    }
    // A carry out of every digit needs a new leading one: 9.995 at two decimals goes from "999" to
    // "000" to "1000", then splits from the right into "10.00".
    if (k < 0) keep.insert(0, "1");
  }
  String ipart = keep.substr(0, keep.size() - size_t(decimals));
  String fpart = keep.substr(keep.size() - size_t(decimals));
  String r = ipart.empty() ? "0" : ipart;
  if (decimals > 0) r += "." + fpart;
  // A value that rounds to nothing loses its sign, so -0.001 at two decimals gives "0.00".
  bool zero = r.find_first_not_of("0.") == String::npos;
  return (neg && !zero ? "-" : "") + r;
}

String FloatToStrGeneral(Extended value, int precision) {
  if (value == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*Lg", precision, value);
  String s(buf);
  size_t e = s.find('e');
  if (e == String::npos) return s;
  // Exponent form as the platform writes it: "1E15", "1.5E-7".
  String mant = s.substr(0, e);
  int ex = std::atoi(s.c_str() + e + 1);
  // The exponent always has a sign and at least two digits, as in "1.5E-07".
  return mant + "E" + (ex < 0 ? "-" : "+") + (std::abs(ex) < 10 ? "0" : "") + std::to_string(std::abs(ex));
}

String FormatFloat(std::string_view f, Extended value) {
  if (f.empty()) return FloatToStrGeneral(value, 15);
  size_t sep = f.find(';');
  if (sep != std::string_view::npos) f = f.substr(0, sep);
  int minInt = 0, minDec = 0, maxDec = 0;
  bool thousands = false, seenDot = false;
  size_t first = f.npos, last = 0;
  // Zeros set the minimum digits on each side of the dot, while # after the dot only raises the
  // maximum decimals. "#,##0.00" gives minInt 1, minDec 2, maxDec 2, and 1234.5 becomes
  // "1,234.50".
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (c == '0' || c == '#' || c == '.' || c == ',') {
      if (first == f.npos) first = i;
      last = i;
    }
    if (c == '.') seenDot = true;
    else if (c == ',') thousands = true;
    else if (c == '0') (seenDot ? (++minDec, ++maxDec) : ++minInt);
    else if (c == '#') { if (seenDot) ++maxDec; }
  }
  if (first == f.npos) return String(f);
  String num = FloatToStrFixed(std::fabs(value), maxDec);
  bool neg = value < 0 && num.find_first_not_of("0.") != String::npos;
  size_t dot = num.find('.');
  String ip = num.substr(0, dot), fp = dot == String::npos ? "" : num.substr(dot + 1);
  while (int(fp.size()) > minDec && !fp.empty() && fp.back() == '0') fp.pop_back();
  // Without a required integer digit, "#.##" renders 0.5 as ".5"; zero would leave nothing at all,
  // so body falls back to "0".
  if (ip == "0" && minInt == 0) ip.clear();
  while (int(ip.size()) < minInt) ip.insert(0, "0");
  // Grouping follows zero padding so that padded digits are grouped too: "0,000" turns 5 into
  // "0,005".
  if (thousands) ip = Thousands(ip);
  String body = ip + (fp.empty() ? "" : "." + fp);
  if (body.empty()) body = "0";
  // The minus sits between the literal prefix and the digits.
  return String(f.substr(0, first)) + (neg ? "-" : "") + body + String(f.substr(last + 1));
}

String CurrencyToStr(Extended value) {
  String fixed = FloatToStrFixed(std::fabs(value), 2);
  // Compared after rounding, so a tiny negative amount shows no minus.
  bool neg = value < 0 && fixed != "0.00";
  size_t dot = fixed.find('.');
  return String("\xA3\xA4") + (neg ? "-" : "") + Thousands(fixed.substr(0, dot)) + fixed.substr(dot);
}

}  // namespace DbLocal
