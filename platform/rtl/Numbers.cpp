// Integer and float conversions: see Numbers.h.
//
// Every float text starts from one place, FloatToDecimal, which takes the
// correctly rounded 18-digit expansion of the long double from snprintf (a
// whole number below 10^18 from its integer digits) and rounds it further
// by hand. Parsing checks the syntax here and leaves the
// digits-to-binary step to std::from_chars, which ignores the C locale.
#include "platform/rtl/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------- integers

String IntToStr(Int64 value) { return std::to_string(value); }

String IntToHex(Integer value, Integer digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*X", std::clamp(digits, 0, 16), static_cast<uint32_t>(value));
  return buf;
}

String IntToHex(Int64 value, Integer digits) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%0*llX", std::clamp(digits, 0, 32), static_cast<unsigned long long>(value));
  return buf;
}

namespace {

// Reads spaces, sign, "$"-hex or decimal digits, nothing after. `maxDecimal`
// is the largest magnitude of a positive decimal (a negative one may be one
// more); `hexBits` the width a hexadecimal number may fill.
bool ParseInteger(std::string_view s, uint64_t maxDecimal, int hexBits, Int64& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  if (i >= s.size()) return false;
  unsigned base = hex ? 16 : 10;
  uint64_t limit = hex ? (hexBits == 64 ? ~0ULL : (1ULL << hexBits) - 1) : maxDecimal + (negative ? 1 : 0);
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return false;
    if (v > (limit - d) / base) return false;
    v = v * base + d;
  }
  if (hex && hexBits == 32) v = uint64_t(Int64(int32_t(uint32_t(v))));  // the 32-bit pattern's value
  value = negative ? Int64(0 - v) : Int64(v);
  return true;
}

[[noreturn]] void RaiseInvalidInteger(std::string_view s) {
  throw EConvertError("'" + String(s) + "' is not a valid integer value");
}

}  // namespace

bool TryStrToInt64(std::string_view s, Int64& value) { return ParseInteger(s, INT64_MAX, 64, value); }

bool TryStrToInt(std::string_view s, Integer& value) {
  Int64 v;
  if (!ParseInteger(s, INT32_MAX, 32, v)) return false;
  value = Integer(v);  // "-$FFFFFFFF" is 1, as the 32-bit negation gives
  return true;
}

Integer StrToInt(std::string_view s) {
  Integer v;
  if (!TryStrToInt(s, v)) RaiseInvalidInteger(s);
  return v;
}

Integer StrToIntDef(std::string_view s, Integer def) {
  Integer v;
  return TryStrToInt(s, v) ? v : def;
}

Int64 StrToInt64(std::string_view s) {
  Int64 v;
  if (!TryStrToInt64(s, v)) RaiseInvalidInteger(s);
  return v;
}

Int64 StrToInt64Def(std::string_view s, Int64 def) {
  Int64 v;
  return TryStrToInt64(s, v) ? v : def;
}

// ------------------------------------------------------- decimal expansion

namespace {

constexpr int kMaxDigits = 18;

// Rounds `digits` (most significant first) to `keep` digits, halves up on
// the first dropped digit. Returns true when the carry ran out of the top
// (the digits became "1" followed by zeros, one place higher).
bool RoundDigits(String& digits, int keep) {
  bool up = keep < int(digits.size()) && digits[size_t(keep)] >= '5';
  digits.resize(size_t(std::max(keep, 0)));
  if (!up) return false;
  for (int i = keep - 1; i >= 0; --i) {
    if (digits[size_t(i)] != '9') {
      ++digits[size_t(i)];
      return false;
    }
    digits[size_t(i)] = '0';
  }
  digits.insert(digits.begin(), '1');
  digits.resize(size_t(std::max(keep, 1)));
  return true;
}

void SetZero(TFloatRec& r) {
  r.Digits.clear();
  r.Exponent = 0;
}

}  // namespace

void FloatToDecimal(TFloatRec& result, Extended value, Integer precision, Integer decimals) {
  result.Negative = std::signbit(value) && value != 0;
  result.Digits.clear();
  if (std::isnan(value)) {
    result.Negative = false;
    result.Exponent = kFloatRecNaN;
    return;
  }
  if (std::isinf(value)) {
    result.Exponent = kFloatRecInf;
    return;
  }
  if (value == 0) {
    SetZero(result);
    return;
  }
  String digits;
  int exponent = 0;
  const Extended magnitude = std::fabs(value);
  if (magnitude < 1e18L && magnitude == std::trunc(magnitude)) {
    // A whole number below 10^18 is its own exact expansion: quantities,
    // ids and counts skip the formatter, with the same digits it gives.
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(magnitude)).ptr;
    digits.assign(buf, end);
    exponent = int(digits.size());
    digits.resize(size_t(kMaxDigits), '0');
  } else {
    // "d.ddddddddddddddddde+XXXX": 18 significant digits, correctly rounded.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*Le", kMaxDigits - 1, magnitude);
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
      if (*p >= '0' && *p <= '9') digits += *p;
    exponent = std::atoi(p + 1) + 1;
  }

  precision = std::clamp(precision, 1, kMaxDigits);
  int64_t byDecimals = int64_t(exponent) + std::max(decimals, -100000);
  int keep = int(std::min<int64_t>(precision, byDecimals));
  if (keep < 0) {
    SetZero(result);
    return;
  }
  if (RoundDigits(digits, keep)) ++exponent;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) {
    SetZero(result);
    return;
  }
  result.Digits = std::move(digits);
  result.Exponent = exponent;
}

// ------------------------------------------------------------- FloatToStrF

namespace {

String SpecialText(const TFloatRec& r) {
  if (r.Exponent == kFloatRecNaN) return "NAN";
  return r.Negative ? "-INF" : "INF";
}

bool IsSpecial(const TFloatRec& r) { return r.Exponent == kFloatRecInf || r.Exponent == kFloatRecNaN; }

String PaddedNumber(int value, int minDigits) {
  String s = std::to_string(value);
  if (int(s.size()) < minDigits) s.insert(0, size_t(minDigits - int(s.size())), '0');
  return s;
}

// "E" and the exponent; `alwaysSign` adds "+" to positive exponents.
String ExponentText(int exponent, int minDigits, bool alwaysSign) {
  String s = "E";
  if (exponent < 0) s += '-';
  else if (alwaysSign) s += '+';
  return s + PaddedNumber(std::abs(exponent), std::clamp(minDigits, 0, 4));
}

// The digit at place `i` (0 is the most significant), '0' beyond the end.
char DigitAt(const String& digits, int i) { return i >= 0 && i < int(digits.size()) ? digits[size_t(i)] : '0'; }

// The integer digits of r ("0" when below one), grouped when asked.
String IntegerPart(const TFloatRec& r, bool group) {
  String s;
  for (int i = 0; i < r.Exponent; ++i) s += DigitAt(r.Digits, i);
  if (s.empty()) s = "0";
  if (!group) return s;
  String g;
  int n = int(s.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) g += ThousandSeparator;
    g += s[size_t(i)];
  }
  return g;
}

// `count` digits after the point, padded with zeros.
String FractionPart(const TFloatRec& r, int count) {
  String s;
  for (int i = 0; i < count; ++i) s += DigitAt(r.Digits, r.Exponent + i);
  return s;
}

String FormatGeneral(const TFloatRec& r, int precision, int digits) {
  if (r.Digits.empty()) return "0";
  String sign = r.Negative ? "-" : "";
  if (r.Exponent > precision || r.Exponent < -3) {
    String mantissa(1, r.Digits[0]);
    if (r.Digits.size() > 1) mantissa += DecimalSeparator + r.Digits.substr(1);
    return sign + mantissa + ExponentText(r.Exponent - 1, digits, false);
  }
  String s = IntegerPart(r, false);
  int fraction = int(r.Digits.size()) - r.Exponent;
  if (fraction > 0) s += DecimalSeparator + FractionPart(r, fraction);
  return sign + s;
}

String FormatExponent(const TFloatRec& r, int precision, int digits) {
  String s = r.Negative && !r.Digits.empty() ? "-" : "";
  s += DigitAt(r.Digits, 0);
  if (precision > 1) {
    s += DecimalSeparator;
    for (int i = 1; i < precision; ++i) s += DigitAt(r.Digits, i);
  }
  int exponent = r.Digits.empty() ? 0 : r.Exponent - 1;
  return s + ExponentText(exponent, digits, true);
}

// Places a formatted number and the currency symbol by a Windows layout
// pattern: '$' the symbol, 'n' the number.
String ApplyCurrencyPattern(const char* pattern, const String& number) {
  String s;
  for (const char* p = pattern; *p; ++p) {
    if (*p == '$') s += CurrencyString;
    else if (*p == 'n') s += number;
    else s += *p;
  }
  return s;
}

constexpr const char* kPositiveCurrency[] = {"$n", "n$", "$ n", "n $"};
constexpr const char* kNegativeCurrency[] = {"($n)", "-$n",  "$-n",  "$n-",  "(n$)",  "-n$",   "n-$",   "n$-",
                                             "-n $", "-$ n", "n $-", "$ n-", "$ -n", "n- $", "($ n)", "(n $)"};
static_assert(CurrencyFormat < std::size(kPositiveCurrency) && NegCurrFormat < std::size(kNegativeCurrency));

}  // namespace

String FloatToStrF(Extended value, TFloatFormat format, Integer precision, Integer digits) {
  precision = std::clamp(precision, 1, kMaxDigits);
  TFloatRec r;
  switch (format) {
    case ffGeneral:
      FloatToDecimal(r, value, precision, 9999);
      return IsSpecial(r) ? SpecialText(r) : FormatGeneral(r, precision, digits);
    case ffExponent:
      FloatToDecimal(r, value, precision, 9999);
      return IsSpecial(r) ? SpecialText(r) : FormatExponent(r, precision, digits);
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      digits = std::clamp(digits, 0, kMaxDigits);
      FloatToDecimal(r, value, precision, digits);
      if (IsSpecial(r)) return SpecialText(r);
      if (r.Exponent > precision) {
        FloatToDecimal(r, value, precision, 9999);
        return FormatGeneral(r, precision, digits);
      }
      String number = IntegerPart(r, format != ffFixed);
      if (digits > 0) number += DecimalSeparator + FractionPart(r, digits);
      bool negative = r.Negative && !r.Digits.empty();
      if (format == ffCurrency)
        return ApplyCurrencyPattern(negative ? kNegativeCurrency[NegCurrFormat] : kPositiveCurrency[CurrencyFormat],
                                    number);
      return negative ? "-" + number : number;
    }
  }
  return String();
}

String FloatToStr(Extended value) { return FloatToStrF(value, ffGeneral, 15, 0); }

// ------------------------------------------------------------- FormatFloat

namespace {

// One section of a picture format, read once before formatting.
struct TPictureSection {
  std::string_view Text;
  int IntPlaces = 0;      // "0"/"#" before the point (or before E in scientific)
  int MinIntDigits = 0;   // from the first "0" before the point onward
  int FracPlaces = 0;     // "0"/"#" after the point
  int MinFracDigits = 0;  // up to the last "0" after the point
  bool Thousands = false;
  bool Scientific = false;
};

// Length of a quoted literal starting at s[i] (quote included), or 0.
size_t QuotedLength(std::string_view s, size_t i) {
  char q = s[i];
  if (q != '\'' && q != '"') return 0;
  size_t j = s.find(q, i + 1);
  return (j == std::string_view::npos ? s.size() : j + 1) - i;
}

// "E+"/"E-"/"e+"/"e-" at s[i]: a scientific marker.
bool IsExponentMarker(std::string_view s, size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

std::vector<std::string_view> SplitSections(std::string_view format) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  for (size_t i = 0; i < format.size();) {
    if (size_t q = QuotedLength(format, i)) {
      i += q;
      continue;
    }
    if (format[i] == ';' && sections.size() < 2) {
      sections.push_back(format.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  sections.push_back(format.substr(start));
  return sections;
}

TPictureSection ReadSection(std::string_view text) {
  TPictureSection sec;
  sec.Text = text;
  bool afterPoint = false;
  int firstZero = -1, placesBefore = 0, lastFracZero = 0;
  for (size_t i = 0; i < text.size();) {
    if (size_t q = QuotedLength(text, i)) {
      i += q;
      continue;
    }
    if (size_t n = GBKCharLength(text, i); n > 1) {
      i += n;  // its trail byte may be "E" or "e"
      continue;
    }
    char c = text[i];
    if (IsExponentMarker(text, i)) {
      sec.Scientific = true;
      break;  // the exponent's own zeros are not digit places
    }
    if (c == '0' || c == '#') {
      if (afterPoint) {
        ++sec.FracPlaces;
        if (c == '0') lastFracZero = sec.FracPlaces;
      } else {
        if (c == '0' && firstZero < 0) firstZero = placesBefore;
        ++placesBefore;
      }
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
    } else if (c == ',') {
      sec.Thousands = true;
    }
    ++i;
  }
  sec.IntPlaces = placesBefore;
  sec.MinIntDigits = firstZero < 0 ? 0 : placesBefore - firstZero;
  sec.MinFracDigits = lastFracZero;
  return sec;
}

// Writes a section with the rounded number r (sign handled by the caller).
// In scientific form r's digits are split by the section's integer places
// and the rest goes to the exponent.
String RenderSection(const TPictureSection& sec, const TFloatRec& r) {
  String intDigits, fracDigits;
  int exponent = 0;
  if (sec.Scientific) {
    int lead = sec.IntPlaces;
    for (int i = 0; i < lead; ++i) intDigits += DigitAt(r.Digits, i);
    // Only a zero value has leading zeros here; keep as many as "0" places.
    while (int(intDigits.size()) > std::max(sec.MinIntDigits, 1) && intDigits[0] == '0') intDigits.erase(0, 1);
    for (int i = 0; i < sec.FracPlaces; ++i) fracDigits += DigitAt(r.Digits, lead + i);
    exponent = r.Digits.empty() ? 0 : r.Exponent - lead;
  } else {
    for (int i = 0; i < r.Exponent; ++i) intDigits += DigitAt(r.Digits, i);
    if (int(intDigits.size()) < sec.MinIntDigits)
      intDigits.insert(0, size_t(sec.MinIntDigits - int(intDigits.size())), '0');
    for (int i = 0; i < sec.FracPlaces; ++i) fracDigits += DigitAt(r.Digits, r.Exponent + i);
  }
  while (int(fracDigits.size()) > sec.MinFracDigits && fracDigits.back() == '0') fracDigits.pop_back();

  const std::string_view text = sec.Text;
  const int intCount = int(intDigits.size());
  int intPlace = 0;    // integer placeholders met so far
  size_t fracNext = 0;  // next fraction digit to write
  bool afterPoint = false;
  String out;
  auto emitIntDigit = [&](int index) {
    out += intDigits[size_t(index)];
    int left = intCount - index - 1;
    if (sec.Thousands && !sec.Scientific && left > 0 && left % 3 == 0) out += ThousandSeparator;
  };
  for (size_t i = 0; i < text.size();) {
    if (size_t q = QuotedLength(text, i)) {
      out.append(text.substr(i + 1, q >= 2 && text[i + q - 1] == text[i] ? q - 2 : q - 1));
      i += q;
      continue;
    }
    if (size_t n = GBKCharLength(text, i); n > 1) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    char c = text[i];
    if (IsExponentMarker(text, i)) {
      size_t j = i + 2;
      int zeros = 0;
      while (j < text.size() && text[j] == '0') ++zeros, ++j;
      out += c;
      if (exponent < 0) out += '-';
      else if (text[i + 1] == '+') out += '+';
      out += PaddedNumber(std::abs(exponent), zeros);
      i = j;
      continue;
    }
    if ((c == '0' || c == '#') && !afterPoint) {
      // Digits beyond the placeholders all go out at the first one; the
      // rest are right-aligned under their places.
      int from = intPlace == 0 ? 0 : intCount - (sec.IntPlaces - intPlace);
      int to = intCount - (sec.IntPlaces - intPlace - 1);
      for (int k = std::max(from, 0); k < to; ++k) emitIntDigit(k);
      ++intPlace;
    } else if (c == '0' || c == '#') {
      if (fracNext < fracDigits.size()) out += fracDigits[fracNext++];
    } else if (c == '.' && !afterPoint) {
      // A picture without integer places still shows the integer digits.
      if (sec.IntPlaces == 0)
        for (int k = 0; k < intCount; ++k) emitIntDigit(k);
      afterPoint = true;
      if (!fracDigits.empty()) out += DecimalSeparator;
    } else if (c != ',') {
      out += c;
    }
    ++i;
  }
  return out;
}

}  // namespace

String FormatFloat(std::string_view format, Extended value) {
  if (format.empty() || !std::isfinite(value)) return FloatToStr(value);
  std::vector<std::string_view> sections = SplitSections(format);
  auto sectionOr0 = [&](size_t i) { return i < sections.size() && !sections[i].empty() ? i : 0; };

  size_t index = value < 0 ? sectionOr0(1) : 0;
  TPictureSection sec = ReadSection(sections[index]);
  TFloatRec r;
  auto roundFor = [&](const TPictureSection& s) {
    if (s.Scientific) FloatToDecimal(r, value, std::clamp(s.IntPlaces + s.FracPlaces, 1, kMaxDigits), 9999);
    else FloatToDecimal(r, value, kMaxDigits, s.FracPlaces);
  };
  roundFor(sec);
  if (!sec.Scientific && r.Exponent > kMaxDigits) return FloatToStr(value);
  if (r.Digits.empty() && sectionOr0(2) == 2) {
    index = 2;
    sec = ReadSection(sections[2]);
    roundFor(sec);
  }
  String out = RenderSection(sec, r);
  // Only the first section gets the sign; the others spell it themselves.
  if (index == 0 && value < 0) out.insert(0, 1, '-');
  return out;
}

namespace {

// Rounds a decimal form to at most `decimals` places (or `precision`
// significant digits when decimals is negative), halves away from zero.
void RoundDecimalForm(TFloatRec& r, Integer precision, Integer decimals) {
  Integer keep = decimals >= 0 ? r.Exponent + decimals : precision;
  if (keep >= Integer(r.Digits.size())) return;
  if (keep < 0) {
    r.Digits.clear();
    r.Exponent = 0;
    return;
  }
  bool up = r.Digits[size_t(keep)] >= '5';
  r.Digits.resize(size_t(keep));
  if (up) {
    Integer i = keep - 1;
    while (i >= 0 && r.Digits[size_t(i)] == '9') r.Digits[size_t(i--)] = '0';
    if (i < 0) {
      r.Digits.insert(0, 1, '1');
      ++r.Exponent;
    } else {
      ++r.Digits[size_t(i)];
    }
  }
  while (!r.Digits.empty() && r.Digits.back() == '0') r.Digits.pop_back();
  if (r.Digits.empty()) r.Exponent = 0;
}

Extended DecimalFormValue(const TFloatRec& r) {
  if (r.Digits.empty()) return 0;
  String text = "0." + r.Digits + "e" + std::to_string(r.Exponent);
  long double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  return r.Negative ? -v : v;
}

}  // namespace

Extended FormatFloatValue(std::string_view format, Extended value, Integer expansionDigits) {
  if (format.empty() || !std::isfinite(value)) return value;
  expansionDigits = std::clamp(expansionDigits, 1, kMaxDigits);
  std::vector<std::string_view> sections = SplitSections(format);
  auto sectionOr0 = [&](size_t i) { return i < sections.size() && !sections[i].empty() ? i : 0; };
  TPictureSection sec = ReadSection(sections[value < 0 ? sectionOr0(1) : 0]);
  // A picture without digit places shows no number: nothing to round to.
  if (sec.IntPlaces + sec.FracPlaces == 0) return value;
  TFloatRec r;
  auto roundFor = [&](const TPictureSection& s) {
    FloatToDecimal(r, value, expansionDigits, 9999);
    if (s.Scientific) RoundDecimalForm(r, std::clamp(s.IntPlaces + s.FracPlaces, 1, kMaxDigits), -1);
    else RoundDecimalForm(r, 0, s.FracPlaces);
  };
  roundFor(sec);
  if (!sec.Scientific && r.Exponent > kMaxDigits) return value;
  if (r.Digits.empty() && sectionOr0(2) == 2) roundFor(ReadSection(sections[2]));
  return DecimalFormValue(r);
}

// ------------------------------------------------------------- StrToFloat

namespace {

// Checks the syntax and hands the number (without spaces or "+") to
// from_chars.
bool ParseFloat(std::string_view s, Extended& value) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  std::string_view t = s.substr(b, e - b);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  size_t numberStart = i;
  int mantissaDigits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++mantissaDigits;
  if (i < t.size() && t[i] == DecimalSeparator) {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  bool negativeExponent = false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativeExponent = t[i++] == '-';
    size_t expDigits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == expDigits) return false;
  }
  if (i != t.size()) return false;

  String number(t.substr(numberStart));
  if (DecimalSeparator != '.') std::replace(number.begin(), number.end(), DecimalSeparator, '.');
  long double v = 0;
  auto res = std::from_chars(number.data(), number.data() + number.size(), v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    if (!negativeExponent) return false;
    v = 0;  // underflow reads as zero
  } else if (res.ec != std::errc() || res.ptr != number.data() + number.size()) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

bool TryStrToFloat(std::string_view s, Extended& value) { return ParseFloat(s, value); }

bool TryStrToFloat(std::string_view s, double& value) {
  Extended v;
  if (!ParseFloat(s, v)) return false;
  if (std::isinf(double(v))) return false;
  value = double(v);
  return true;
}

Extended StrToFloat(std::string_view s) {
  Extended v;
  if (!ParseFloat(s, v)) throw EConvertError("'" + String(s) + "' is not a valid floating point value");
  return v;
}

Extended StrToFloatDef(std::string_view s, Extended def) {
  Extended v;
  return ParseFloat(s, v) ? v : def;
}
