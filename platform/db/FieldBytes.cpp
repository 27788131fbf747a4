// Native field bytes: type names, sizes, date conversions, packed decimals
// and the handle side table. See FieldBytes.h for the byte layouts.
#include "platform/db/FieldBytes.h"

#include <cmath>

namespace {

// Indexed by the ordinal of TFieldType, so a type added to the enum needs its name at the same
// position here.
const char* const kTypeNames[FieldTypeCount] = {
    "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD", "Date",
    "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo",
    "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString", "LargeInt", "ADT",
    "Array", "Reference", "DataSet", "OraBlob", "OraClob", "Variant", "Interface", "IDispatch", "Guid",
    "TimeStamp", "FMTBcd"};

// A decimal as sign, digits without leading zeros and the count of them
// after the point (trailing fraction zeros removed).
struct Decimal {
  bool Neg = false;
  std::string Digits;  // "" is zero
  int Scale = 0;
};

// Gives each value one form that can be compared and printed directly: 0012.340 comes in as
// 0012340 with Scale 3 and leaves as 1234 with Scale 2.
Decimal Normalise(Decimal d) {
  while (d.Scale > 0 && !d.Digits.empty() && d.Digits.back() == '0') {
    d.Digits.pop_back();
    --d.Scale;
  }
  // Zeros before the point go but zeros right after it stay, which keeps Digits at least as long
  // as Scale: 0.05 arrives as 005 with Scale 2 and becomes 05.
  size_t lead = 0;
  while (lead < d.Digits.size() && lead + d.Scale < d.Digits.size() && d.Digits[lead] == '0') ++lead;
  d.Digits.erase(0, lead);
  bool zero = d.Digits.find_first_not_of('0') == std::string::npos;
  if (zero) {
    d.Digits.clear();
    d.Scale = 0;
    d.Neg = false;
  }
  return d;
}

Decimal FromBcd(const TBcd& b) {
  Decimal d;
  int prec = b.Precision > 64 ? 64 : b.Precision;
  for (int i = 0; i < prec; ++i) {
    uint8_t byte = b.Fraction[i / 2];
    int nib = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
    d.Digits.push_back(char('0' + (nib > 9 ? 9 : nib)));
  }
  d.Scale = b.SignSpecialPlaces & 0x3F;
  // The scale may exceed the digits held: a single 5 with scale 3 is padded to 005, meaning 0.005.
  if (d.Scale > prec) {
    d.Digits.insert(0, size_t(d.Scale - prec), '0');
  }
  d.Neg = (b.SignSpecialPlaces & 0x80) != 0;
  return Normalise(d);
}

// The caller must keep to 64 digits and 63 decimals, the limits ParseDecimal checks, because
// Fraction and the six scale bits hold no more.
TBcd ToBcd(const Decimal& in) {
  Decimal d = Normalise(in);
  TBcd b;
  if (d.Digits.empty()) {
    b.Precision = 1;
    return b;
  }
  b.Precision = uint8_t(d.Digits.size());
  b.SignSpecialPlaces = uint8_t((d.Neg ? 0x80 : 0) | (d.Scale & 0x3F));
  for (size_t i = 0; i < d.Digits.size(); ++i) {
    // The high nibble is assigned and the low one merged in, so 123 becomes the bytes 0x12 0x30.
    int nib = d.Digits[i] - '0';
    if (i % 2 == 0)
      b.Fraction[i / 2] = uint8_t(nib << 4);
    else
      b.Fraction[i / 2] |= uint8_t(nib);
  }
  return b;
}

// Digits are appended to d, so it must come in fresh. Exponents, a second point and inner blanks
// are refused; ".5" and "5." both pass.
bool ParseDecimal(std::string_view s, Decimal& d) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  size_t end = s.size();
  while (end > i && s[end - 1] == ' ') --end;
  if (i < end && (s[i] == '-' || s[i] == '+')) {
    d.Neg = s[i] == '-';
    ++i;
  }
  bool any = false, point = false;
  for (; i < end; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      d.Digits.push_back(c);
      if (point) ++d.Scale;
      any = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!any) return false;
  d = Normalise(d);
  return d.Digits.size() <= 64 && d.Scale <= 63;
}

}  // namespace

String FieldTypeName(TFieldType t) {
  int i = int(t);
  return i >= 0 && i < FieldTypeCount ? kTypeNames[i] : "Unknown";
}

// Relies on the enum order: ftOraBlob and ftOraClob lie outside this range and answer false.
bool IsBlobFieldType(TFieldType t) {
  return t >= TFieldType::ftBlob && t <= TFieldType::ftTypedBinary;
}

Integer NativeFieldSize(TFieldType t, Integer size) {
  using enum TFieldType;
  switch (t) {
    case ftString: case ftFixedChar: return size + 1;
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftFloat: case ftCurrency: case ftDateTime: case ftLargeint: return 8;
    case ftBCD: case ftFMTBcd: return 34;
    case ftWideString: return 8;
    case ftBytes: return size;
    case ftVarBytes: return size + 2;
    case ftGuid: return 39;
    case ftTimeStamp: return 16;
    default: return 0;
  }
}

// ---- dates ---------------------------------------------------------------

Integer DateTimeToNativeDate(TDateTime v) {
  double days = std::trunc(v) + DateDelta;
  // NaN compares false with both bounds, so the isfinite test is what refuses it.
  if (!std::isfinite(v) || days < 1 || days > 3652059) throw EConvertError("Invalid argument to date encode");
  return Integer(days);
}

Integer DateTimeToNativeTime(TDateTime v) {
  if (!std::isfinite(v)) throw EConvertError("Invalid argument to time encode");
  // The fraction counts forward whatever the sign: -1.25 is 06:00 on day -1 and gives 21600000.
  double frac = std::fabs(v - std::trunc(v));
  Integer ms = Integer(std::llround(frac * MSecsPerDay));
  // Rounding can reach a full day just before midnight; the date is computed separately and would
  // not carry, so the last millisecond is used.
  if (ms >= Integer(MSecsPerDay)) ms = Integer(MSecsPerDay) - 1;
  return ms;
}

double DateTimeToNativeDateTime(TDateTime v) {
  return double(DateTimeToNativeDate(v)) * MSecsPerDay + DateTimeToNativeTime(v);
}

TDateTime NativeDateToDateTime(Integer days) { return double(days) - DateDelta; }

TDateTime NativeTimeToDateTime(Integer msecs) { return double(msecs) / MSecsPerDay; }

TDateTime NativeDateTimeToDateTime(double msecs) {
  if (!std::isfinite(msecs) || msecs < 0) throw EConvertError("Invalid argument to date encode");
  double date = std::trunc(msecs / MSecsPerDay);
  double time = msecs - date * MSecsPerDay;
  double r = date - DateDelta;
  // Before day zero the time moves the value away from zero: day -1 at 06:00 is -1.25, where
  // adding would give -0.75.
  return r < 0 ? r - time / MSecsPerDay : r + time / MSecsPerDay;
}

// ---- BCD -----------------------------------------------------------------

bool TryStrToBcd(std::string_view text, TBcd& out) {
  Decimal d;
  if (!ParseDecimal(text, d)) return false;
  out = ToBcd(d);
  return true;
}

TBcd StrToBcd(std::string_view text) {
  TBcd b;
  if (!TryStrToBcd(text, b)) throw EConvertError("'" + String(text) + "' is not a valid BCD value");
  return b;
}

String BcdToStr(const TBcd& bcd) {
  Decimal d = FromBcd(bcd);
  if (d.Digits.empty()) return "0";
  String r = d.Neg ? "-" : "";
  // For 0.05 the digits are 05 with Scale 2, so intDigits is 0 and the text is "0." followed by
  // 05.
  int intDigits = int(d.Digits.size()) - d.Scale;
  if (intDigits <= 0) {
    r += "0.";
    r.append(size_t(-intDigits), '0');
    r += d.Digits;
  } else {
    r += d.Digits.substr(0, size_t(intDigits));
    if (d.Scale > 0) r += "." + d.Digits.substr(size_t(intDigits));
  }
  return r;
}

int BcdCompare(const TBcd& a, const TBcd& b) {
  Decimal x = FromBcd(a), y = FromBcd(b);
  bool xz = x.Digits.empty(), yz = y.Digits.empty();
  int sx = xz ? 0 : (x.Neg ? -1 : 1), sy = yz ? 0 : (y.Neg ? -1 : 1);
  if (sx != sy) return sx < sy ? -1 : 1;
  if (sx == 0) return 0;
  // Same sign: compare magnitudes by integer length, then digit by digit.
  int ix = int(x.Digits.size()) - x.Scale, iy = int(y.Digits.size()) - y.Scale;
  int mag = 0;
  // Integer parts carry no leading zeros after Normalise, so the longer one is the larger number.
  if (ix != iy) {
    mag = ix < iy ? -1 : 1;
  } else {
    // Padding aligns the points for a plain text compare: 1.5 and 1.25 become 150 and 125.
    int scale = std::max(x.Scale, y.Scale);
    std::string px = x.Digits + std::string(size_t(scale - x.Scale), '0');
    std::string py = y.Digits + std::string(size_t(scale - y.Scale), '0');
    // Equal integer lengths and equal scales now mean equal lengths.
    int c = px.compare(py);
    mag = c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return sx < 0 ? -mag : mag;
}

double BcdToDouble(const TBcd& bcd) { return std::strtod(BcdToStr(bcd).c_str(), nullptr); }

TBcd DoubleToBcd(double v) {
  if (!std::isfinite(v)) throw EConvertError("Invalid BCD value");
  char buf[64];
  // Fifteen significant digits hide the binary tail of a double, so 0.1 becomes the decimal 0.1.
  std::snprintf(buf, sizeof buf, "%.15g", v);
  String s(buf);
  // ParseDecimal takes no exponent, so a value printed as 1e-05 is printed again in fixed
  // notation.
  if (s.find('e') != String::npos) {
    std::snprintf(buf, sizeof buf, "%.18f", v);
    s = buf;
  }
  TBcd b;
  if (!TryStrToBcd(s, b)) throw EConvertError("Invalid BCD value");
  return b;
}

bool TryBcdToCurrencyRaw(const TBcd& bcd, Int64& out) {
  Decimal d = FromBcd(bcd);
  out = 0;
  if (d.Digits.empty()) return true;
  // Shift to 4 decimals, rounding the rest half to even.
  std::string digits = d.Digits;
  int scale = d.Scale;
  std::string rest;
  // Digits past the fourth decimal move to rest: 1.23455 leaves 12345 and rest 5, an exact half on
  // an odd number, so it rounds to 12346. 1.23445 stays at 12344.
  if (scale > 4) {
    rest = digits.substr(digits.size() - size_t(scale - 4));
    digits.erase(digits.size() - size_t(scale - 4));
  } else {
    digits.append(size_t(4 - scale), '0');
  }
  // Nineteen digits fit an unsigned 64-bit number, so stoull below cannot overflow.
  if (digits.size() > 19) return false;
  unsigned long long m = digits.empty() ? 0 : std::stoull(digits);
  if (!rest.empty()) {
    bool half = rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
    bool more = rest[0] > '5' || (rest[0] == '5' && !half);
    if (more || (half && (m % 2 == 1))) ++m;
  }
  // The negative end of the range is one further than the positive one.
  const unsigned long long limit = d.Neg ? 9223372036854775808ull : 9223372036854775807ull;
  if (m > limit) return false;
  out = d.Neg ? Int64(0ull - m) : Int64(m);
  return true;
}

Int64 BcdToCurrencyRaw(const TBcd& bcd) {
  Int64 r;
  if (!TryBcdToCurrencyRaw(bcd, r)) throw EConvertError("BCD overflow");
  return r;
}

TBcd CurrencyRawToBcd(Int64 scaled) {
  Decimal d;
  // Negating as unsigned keeps the smallest Int64 valid, which has no positive counterpart.
  unsigned long long m = scaled < 0 ? 0ull - (unsigned long long)scaled : (unsigned long long)scaled;
  d.Neg = scaled < 0;
  d.Digits = std::to_string(m);
  // Five digits guarantee one before the point: 5 becomes 00005 with Scale 4, meaning 0.0005.
  if (d.Digits.size() < 5) d.Digits.insert(0, 5 - d.Digits.size(), '0');
  d.Scale = 4;
  return ToBcd(d);
}

// ---- handles -------------------------------------------------------------

uint64_t TFieldHandleTable::Alloc() {
  uint64_t h;
  if (!FFree.empty()) {
    h = FFree.back();
    FFree.pop_back();
  } else {
    // Growth may move the entries, so references from Wide, Blob and their mutable forms must not
    // be kept across a call that allocates. A handle is the index plus one, leaving 0 for no
    // value.
    FEntries.emplace_back();
    h = FEntries.size();
  }
  FEntries[h - 1].Used = true;
  ++FLive;
  return h;
}

TFieldHandleTable::Entry& TFieldHandleTable::At(uint64_t h) {
  if (h == 0 || h > FEntries.size() || !FEntries[h - 1].Used) throw EInvalidPointer("Invalid field handle");
  return FEntries[h - 1];
}

const TFieldHandleTable::Entry& TFieldHandleTable::At(uint64_t h) const {
  return const_cast<TFieldHandleTable*>(this)->At(h);
}

uint64_t TFieldHandleTable::NewWide(WideString value) {
  uint64_t h = Alloc();
  Entry& e = FEntries[h - 1];
  e.IsWide = true;
  e.W = std::move(value);
  return h;
}

const WideString& TFieldHandleTable::Wide(uint64_t h) const { return At(h).W; }
WideString& TFieldHandleTable::MutableWide(uint64_t h) { return At(h).W; }

uint64_t TFieldHandleTable::NewBlob(String value) {
  uint64_t h = Alloc();
  Entry& e = FEntries[h - 1];
  // Set explicitly because a reused slot still carries the kind of its previous value.
  e.IsWide = false;
  e.B = std::move(value);
  return h;
}

const String& TFieldHandleTable::Blob(uint64_t h) const { return At(h).B; }
String& TFieldHandleTable::MutableBlob(uint64_t h) { return At(h).B; }

void TFieldHandleTable::Free(uint64_t h) {
  if (h == 0) return;
  Entry& e = At(h);
  e.Used = false;
  // Swapping with a temporary releases the memory, which clear() need not do while the slot waits
  // for reuse.
  WideString().swap(e.W);
  String().swap(e.B);
  FFree.push_back(h);
  --FLive;
}

uint64_t TFieldHandleTable::Clone(uint64_t h) {
  if (h == 0) return 0;
  // Copied to a local first, since allocating the new handle may move the entry that At refers to.
  Entry copy = At(h);
  return copy.IsWide ? NewWide(std::move(copy.W)) : NewBlob(std::move(copy.B));
}
