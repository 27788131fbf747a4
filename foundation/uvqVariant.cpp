// uvqVariant: comparisons, LIKE, week dates, filter arrays and the tagged
// variant stream. Relies on VariantOps for the platform's equality,
// ordering and subtraction across kinds.
#include "foundation/uvqVariant.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/VariantOps.h"

// ---- comparison -----------------------------------------------------------

Integer VarCompare(const Variant& A, const Variant& B) {
  if (A.IsArray() || B.IsArray()) return VarArrayCompare(A, B);
  try {
    if (VarSameValue(A, B)) return 0;
    if (A.IsNull()) return -1;
    if (B.IsNull()) return 1;
    return VarLessThan(A, B) ? -1 : 1;
  } catch (const EVariantError&) {
    return -1;
  }
}

namespace {

// The numeric kinds for the difference of VarCompareEx: Byte, Boolean and
// Date are deliberately not among them.
bool VarIsNumerice(const Variant& V) {
  switch (V.VType()) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency:
    case varShortInt: case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

double CompareValues(const Variant& A, const Variant& B) {
  try {
    if (VarSameValue(A, B)) return 0;
    if (A.IsNull()) {
      if (B.IsNull()) return 0;
      return VarIsNumerice(B) ? -B.AsDouble() : -1;
    }
    if (B.IsNull()) return VarIsNumerice(A) ? A.AsDouble() : 1;
    if (VarIsNumerice(A) && VarIsNumerice(B)) return VarSub(A, B).AsDouble();
    return VarLessThan(A, B) ? -1 : 1;
  } catch (const EVariantError&) {
    return -1;
  }
}

}  // namespace

Integer VarCompareEx(const Variant& A, const Variant& B) {
  if (A.IsArray() || B.IsArray()) return VarArrayCompare(A, B);
  double d = CompareValues(A, B);
  if (std::fabs(d) <= 1e-10) return 0;
  return d >= 0 ? 1 : -1;
}

Integer VarArrayCompare(const Variant& A, const Variant& B) {
  bool a = A.IsArray(), b = B.IsArray();
  if (a && b) {
    Int64 diff = Int64(A.ArrayHighBound()) - B.ArrayHighBound();
    if (diff != 0) return Integer(diff);
    // Elements are addressed from 0 whatever the low bound, as the original
    // did; arrays of the framework always start at 0.
    for (Integer i = 0; i <= A.ArrayHighBound(); ++i) {
      Integer r = VarCompare(A.ArrayGet(i), B.ArrayGet(i));
      if (r != 0) return r;
    }
    return 0;
  }
  if (a) return 1;
  if (b) return -1;
  return VarCompare(A, B);
}

bool VarEquals(const Variant& A, const Variant& B) { return VarCompare(A, B) == 0; }

// ---- pattern matching -----------------------------------------------------

namespace {

// Length of the character at i: a GBK lead byte and its trail byte form one.
inline Integer CharLen(const char* s, Integer i, Integer len) {
  return Integer(GBKCharLength(std::string_view(s, size_t(len)), size_t(i)));
}

// The matcher of the original, with one addition: a "%" retries the rest of
// the pattern at every later text position, and without memory patterns
// such as "%a%a%a%a%b" take exponential time. Failed (text, pattern)
// positions are remembered, which keeps every answer and bounds the work.
struct TLikeMatcher {
  const char* T;
  Integer TL;
  const char* P;
  Integer PL;
  char Pc, Uc, Esc;
  // Only a "%" whose rest of the pattern holds another "%" that retries
  // can meet a (text, pattern) position twice: with fewer such "%"s
  // nothing is remembered and nothing is allocated.
  bool Remember;
  std::vector<bool> Failed;  // index ti * (PL + 1) + pi; sized on first use

  bool KnownToFail(Integer ti, Integer pi) const {
    return !Failed.empty() && Failed[size_t(ti) * size_t(PL + 1) + size_t(pi)];
  }
  void MarkFailed(Integer ti, Integer pi) {
    if (!Remember) return;
    if (Failed.empty()) Failed.assign(size_t(TL + 1) * size_t(PL + 1), false);
    Failed[size_t(ti) * size_t(PL + 1) + size_t(pi)] = true;
  }

  // Matches the text from ti against the pattern from pi.
  bool Match(Integer ti, Integer pi) {
    bool escaped = false;
    for (;;) {
      if (pi >= PL) return ti >= TL;
      Integer clen = CharLen(P, pi, PL);
      const char* c = P + pi;
      pi += clen;
      bool single = clen == 1;
      if (Esc != 0 && !escaped && single && *c == Esc) {
        escaped = true;
        continue;
      }
      if (!escaped && single && *c == Pc) {
        if (pi >= PL) return true;
        while (ti < TL) {
          if (!KnownToFail(ti, pi)) {
            if (Match(ti, pi)) return true;
            MarkFailed(ti, pi);
          }
          ti += CharLen(T, ti, TL);
        }
        return false;
      }
      if (ti >= TL) return false;
      Integer tlen = CharLen(T, ti, TL);
      const char* tc = T + ti;
      ti += tlen;
      bool any = !escaped && single && *c == Uc;
      if (!any && (clen != tlen || std::memcmp(c, tc, size_t(clen)) != 0)) return false;
      if (ti >= TL && pi >= PL) return true;
      escaped = false;
    }
  }
};

}  // namespace

bool Like(const char* Text, Integer TextLength, const char* Pattern, Integer PatternLength, char Percent,
          char Underscore, char Escape) {
  if (TextLength < 0 || PatternLength < 0) return false;
  // A "%" retries only when it is not the pattern's last character; a
  // count that takes escaped ones too only remembers more than needed.
  int retrying = 0;
  for (Integer i = 0; i + 1 < PatternLength; i += CharLen(Pattern, i, PatternLength))
    if (Pattern[i] == Percent) ++retrying;
  TLikeMatcher m{Text, TextLength, Pattern, PatternLength, Percent, Underscore, Escape, retrying > 1, {}};
  return m.Match(0, 0);
}

void UpperCaseInto(std::string_view S, String& Out) {
  Out.assign(S.data(), S.size());
  for (size_t i = 0; i < Out.size(); i += GBKCharLength(Out, i))
    if (Out[i] >= 'a' && Out[i] <= 'z') Out[i] = char(Out[i] - 'a' + 'A');
}

namespace {

// A text well formed for byte matching: no lead byte left without its trail.
bool WellFormedGBKText(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (IsGBKLeadByte(static_cast<unsigned char>(s[i]))) {
      if (i + 1 >= s.size()) return false;
      i += 2;
    } else {
      ++i;
    }
  }
  return true;
}

// Whether the upper-cased literal occurs at text[i..], i the start of a
// character: the literal is plain ASCII, so a match lies on single-byte
// characters only, where upper-casing is the ASCII one.
bool MatchFoldedAt(std::string_view text, size_t i, std::string_view lit) {
  for (size_t k = 0; k < lit.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(text[i + k]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c != static_cast<unsigned char>(lit[k])) return false;
  }
  return true;
}

}  // namespace

void TvqLikePattern::Prepare(std::string_view APattern, char APercent, char AUnderscore) {
  FPercent = APercent;
  FUnderscore = AUnderscore;
  UpperCaseInto(APattern, FPattern);
  FLiteral.clear();
  FForm = TForm::lfGeneral;
  const String& p = FPattern;
  // Wildcards that are bytes of double-byte characters, escapes and cut
  // characters leave the matcher to decide.
  if (static_cast<unsigned char>(APercent) >= 0x80 || static_cast<unsigned char>(AUnderscore) >= 0x80) return;
  if (p.find('\\') != String::npos || !WellFormedGBKText(p)) return;
  bool starts = !p.empty() && p.front() == APercent;
  bool ends = p.size() > 1 && p.back() == APercent;
  // "%%" matches every text but the empty one: the first "%" retries the
  // rest only while text is left.
  if (starts && ends && p.size() == 2) return;
  String lit = p.substr(starts ? 1 : 0, p.size() - (starts ? 1 : 0) - (ends ? 1 : 0));
  for (char c : lit)
    if (c == APercent || c == AUnderscore || static_cast<unsigned char>(c) >= 0x80) return;
  FLiteral = std::move(lit);
  FForm = starts && ends ? TForm::lfContains : starts ? TForm::lfSuffix : ends ? TForm::lfPrefix : TForm::lfExact;
}

bool TvqLikePattern::Matches(std::string_view AText) {
  std::string_view lit = FLiteral;
  switch (FForm) {
    case TForm::lfExact: return AText.size() == lit.size() && MatchFoldedAt(AText, 0, lit);
    case TForm::lfPrefix: return AText.size() >= lit.size() && MatchFoldedAt(AText, 0, lit);
    case TForm::lfSuffix: {
      if (lit.size() > AText.size()) return false;
      size_t start = AText.size() - lit.size(), i = 0;
      while (i < start) i += GBKCharLength(AText, i);
      return i == start && MatchFoldedAt(AText, start, lit);
    }
    case TForm::lfContains: {
      if (lit.size() > AText.size()) return false;
      size_t last = AText.size() - lit.size();
      for (size_t i = 0; i <= last; i += GBKCharLength(AText, i))
        if (MatchFoldedAt(AText, i, lit)) return true;
      return false;
    }
    case TForm::lfGeneral: break;
  }
  UpperCaseInto(AText, FBuffer);
  return Like(FBuffer.data(), Integer(FBuffer.size()), FPattern.data(), Integer(FPattern.size()), FPercent, FUnderscore,
              '\\');
}

bool LikeStr(const String& Text, const String& Pattern, char Percent, char Underscore) {
  return Like(Text.data(), Length(Text), Pattern.data(), Length(Pattern), Percent, Underscore, '\\');
}

void PreparePatternStr(String& S, char C) {
  String twice(2, C);
  for (size_t at = S.find(twice); at != String::npos; at = S.find(twice)) S.erase(at, 1);
}

uvqDbDefines::TvqFilterLikeOperator LikeOperatorByPattern(String& S, char C) {
  using uvqDbDefines::TvqFilterLikeOperator;
  PreparePatternStr(S, C);
  if (S.size() <= 1) return TvqFilterLikeOperator::floLike;
  bool starts = S.front() == C, ends = S.back() == C;
  if (starts && ends) {
    S = S.substr(1, S.size() - 2);
    return TvqFilterLikeOperator::floContains;
  }
  if (starts) {
    S.erase(0, 1);
    return TvqFilterLikeOperator::floEndsWith;
  }
  if (ends) {
    S.pop_back();
    return TvqFilterLikeOperator::floBeginsWith;
  }
  return TvqFilterLikeOperator::floLike;
}

// ---- dates ----------------------------------------------------------------

namespace {
// The fixed locale profile's first day of the week, as the locale setting
// gives it (0 = Monday .. 6 = Sunday): the week starts on Monday.
constexpr Integer kLocaleFirstDayOfWeek = 0;
}  // namespace

TDateTime DateOf(TDateTime D) { return std::trunc(D); }

Integer GetStartOfWeek() {
  Integer f = kLocaleFirstDayOfWeek + 1;
  return f > 6 ? 0 : f;
}

TDateTime GetStartDateOfWeek(TDateTime D) {
  Integer f = GetStartOfWeek();
  // Day 0 (1899-12-30) was a Saturday; W counts 0 = Sunday.
  Int64 day = Int64(std::floor(D));
  Integer w = Integer(((day + 6) % 7 + 7) % 7);
  TDateTime d = DateOf(D);
  return f > w ? d - 7 + (f - w) : d - (w - f);
}

// ---- array values -----------------------------------------------------------

void VarBetweenArrayCreate(const Variant& V1, const Variant& V2, Variant& R) {
  Variant a = VarArrayCreate(0, 1, varVariant);
  a.ArrayPut(0, V1);
  a.ArrayPut(1, V2);
  R = a;
}

void VarListArrayCreate(const Variant& V, Variant& R) {
  Variant a = VarArrayCreate(0, 0, varVariant);
  a.ArrayPut(0, V);
  R = a;
}

void VarListArrayAddValue(Variant& A, const Variant& V) {
  Integer n = A.ArrayCount();
  Variant r = VarArrayCreate(0, n, varVariant);
  for (Integer i = 0; i < n; ++i) r.ArrayPut(i, A.ArrayGet(A.ArrayLowBound() + i));
  r.ArrayPut(n, V);
  A = r;
}

// ---- tests ----------------------------------------------------------------

bool VarIsSoftNull(const Variant& V) {
  if (V.IsNull()) return true;
  TVarType t = V.VType();
  if (V.IsOrdinal() || t == varBoolean || t == varSingle || t == varDouble || t == varCurrency) {
    // The value as a single-precision float, as the original held it.
    float f = float(V.AsDouble());
    return std::fabs((long double)f) <= 0.0001L;
  }
  if (V.IsStr()) return V.AsString().empty();
  return false;
}

bool VarTypeIsCurrency(TVarType T) { return T == varCurrency || T == varFMTBcd; }
bool VarTypeIsDate(TVarType T) { return T == varDate || T == varSQLTimeStamp; }
bool VarIsDate(const Variant& V) { return VarTypeIsDate(V.VType()); }

// ---- fixed-width helpers ----------------------------------------------------

namespace {
[[noreturn]] void StreamInputError() { throw EReadError("输入流错误"); }
[[noreturn]] void StreamOutputError() { throw EWriteError("输出流错误"); }

// A length or count from the stream, checked against the bytes left
// (unitSize bytes per counted element) before anything is allocated.
size_t CheckedCount(TStream& s, Int64 n, Int64 unitSize) {
  if (n < 0 || n > s.Remaining() / unitSize) StreamInputError();
  return size_t(n);
}
}  // namespace

void WriteBooleanProc(TStream& Stream, bool Value) { Stream.WriteValue<uint8_t>(Value ? 1 : 0); }
void ReadBooleanProc(TStream& Stream, bool& Value) { Value = Stream.ReadValue<uint8_t>() != 0; }
bool ReadBooleanFunc(TStream& Stream) { return Stream.ReadValue<uint8_t>() != 0; }
void WriteByteProc(TStream& Stream, Byte Value) { Stream.WriteValue(Value); }
void ReadByteProc(TStream& Stream, Byte& Value) { Value = Stream.ReadValue<Byte>(); }
Byte ReadByteFunc(TStream& Stream) { return Stream.ReadValue<Byte>(); }
void WriteSmallIntProc(TStream& Stream, SmallInt Value) { Stream.WriteValue(Value); }
void ReadSmallIntProc(TStream& Stream, SmallInt& Value) { Value = Stream.ReadValue<SmallInt>(); }
SmallInt ReadSmallIntFunc(TStream& Stream) { return Stream.ReadValue<SmallInt>(); }
void WriteWordProc(TStream& Stream, Word Value) { Stream.WriteValue(Value); }
void ReadWordProc(TStream& Stream, Word& Value) { Value = Stream.ReadValue<Word>(); }
Word ReadWordFunc(TStream& Stream) { return Stream.ReadValue<Word>(); }
void WriteIntegerProc(TStream& Stream, Integer Value) { Stream.WriteValue(Value); }
void ReadIntegerProc(TStream& Stream, Integer& Value) { Value = Stream.ReadValue<Integer>(); }
Integer ReadIntegerFunc(TStream& Stream) { return Stream.ReadValue<Integer>(); }
void WriteLargeIntProc(TStream& Stream, Int64 Value) { Stream.WriteValue(Value); }
void ReadLargeIntProc(TStream& Stream, Int64& Value) { Value = Stream.ReadValue<Int64>(); }
Int64 ReadLargeIntFunc(TStream& Stream) { return Stream.ReadValue<Int64>(); }

void WriteFloatProc(TStream& Stream, Extended Value) { WriteExtendedBytes(Stream, Value); }
void ReadFloatProc(TStream& Stream, Extended& Value) { Value = ReadExtendedBytes(Stream); }

void WriteDateTimeProc(TStream& Stream, TDateTime Value) { Stream.WriteValue(Value); }
void ReadDateTimeProc(TStream& Stream, TDateTime& Value) { Value = Stream.ReadValue<double>(); }
TDateTime ReadDateTimeFunc(TStream& Stream) { return Stream.ReadValue<double>(); }
void WriteCurrencyProc(TStream& Stream, Currency Value) { Stream.WriteValue<Int64>(Value.Scaled()); }
void ReadCurrencyProc(TStream& Stream, Currency& Value) { Value = Currency::FromScaled(Stream.ReadValue<Int64>()); }

void WriteStringProc(TStream& Stream, const String& Value) {
  if (Value.size() > size_t(INT32_MAX)) StreamOutputError();
  Stream.WriteValue<Integer>(Integer(Value.size()));
  Stream.WriteBuffer(Value.data(), Int64(Value.size()));
}

void ReadStringProc(TStream& Stream, String& Value) { Value = ReadStringFunc(Stream); }

String ReadStringFunc(TStream& Stream) {
  size_t n = CheckedCount(Stream, Stream.ReadValue<Integer>(), 1);
  String r(n, '\0');
  Stream.ReadBuffer(r.data(), Int64(n));
  return r;
}

void WriteWideStringProc(TStream& Stream, const WideString& Value) {
  if (Value.size() > size_t(INT32_MAX / 2)) StreamOutputError();
  Stream.WriteValue<Integer>(Integer(Value.size()));
  Stream.WriteBuffer(Value.data(), Int64(Value.size()) * 2);
}

void ReadWideStringProc(TStream& Stream, WideString& Value) { Value = ReadWideStringFunc(Stream); }

WideString ReadWideStringFunc(TStream& Stream) {
  size_t n = CheckedCount(Stream, Stream.ReadValue<Integer>(), 2);
  WideString r(n, u'\0');
  Stream.ReadBuffer(r.data(), Int64(n) * 2);
  return r;
}

// ---- the tagged variant stream ------------------------------------------------
//
// One value: a tag byte (TStreamValueType numbering), then by the tag:
//   00 Null, 0D Empty, 08 False, 09 True       no payload
//   02 / 03 / 04   1 / 2 / 4 signed bytes        ShortInt / SmallInt / Integer
//   05             10 bytes x87 extended          Double
//   0F             4 bytes IEEE single            Single
//   10             8 bytes, amount*10000          Currency
//   11             8 bytes IEEE double            Date
//   06             1 length byte, bytes           String (at most 255 bytes)
//   0C             Int32 length, bytes            String
//   12             Int32 count, 2*count bytes     OleStr (UTF-16)
//   01             a tagged integer N (02/03/04), then N tagged values:
//                  an array of variants with bounds 0..N-1
// Written: SmallInt, Integer, ShortInt and Byte as the smallest tagged
// integer; Word, LongWord, Int64 and every other kind as their 8-bit text;
// the SQL time stamp as a Date. Any other tag is refused with EReadError
// "输入流错误", and so is a length or count below 0 or beyond the bytes
// left, or arrays nested deeper than kMaxArrayNesting.

namespace {

constexpr int kMaxArrayNesting = 64;

void WriteTaggedInteger(TStream& s, Integer v) {
  if (v >= -128 && v <= 127) {
    s.WriteValue<uint8_t>(vaInt8);
    s.WriteValue<int8_t>(int8_t(v));
  } else if (v >= -32768 && v <= 32767) {
    s.WriteValue<uint8_t>(vaInt16);
    s.WriteValue<int16_t>(int16_t(v));
  } else {
    s.WriteValue<uint8_t>(vaInt32);
    s.WriteValue<int32_t>(v);
  }
}

void WriteTaggedString(TStream& s, const String& v) {
  if (v.size() <= 255) {
    s.WriteValue<uint8_t>(vaString);
    s.WriteValue<uint8_t>(uint8_t(v.size()));
  } else {
    if (v.size() > size_t(INT32_MAX)) StreamOutputError();
    s.WriteValue<uint8_t>(vaLString);
    s.WriteValue<int32_t>(int32_t(v.size()));
  }
  s.WriteBuffer(v.data(), Int64(v.size()));
}

void WriteTagged(TStream& s, const Variant& v) {
  if (v.IsArray()) {
    Integer lo = v.ArrayLowBound(), hi = v.ArrayHighBound();
    s.WriteValue<uint8_t>(vaList);
    WriteTaggedInteger(s, hi - lo + 1);
    for (Integer i = lo; i <= hi; ++i) WriteTagged(s, v.ArrayGet(i));
    return;
  }
  switch (v.VType() & ~varByRef) {
    case varEmpty: s.WriteValue<uint8_t>(vaNil); return;
    case varNull: s.WriteValue<uint8_t>(vaNull); return;
    case varSmallint: case varInteger: case varShortInt: case varByte:
      WriteTaggedInteger(s, Integer(v.RawInt()));
      return;
    case varSingle:
      s.WriteValue<uint8_t>(vaSingle);
      s.WriteValue<float>(float(v.RawDouble()));
      return;
    case varDouble: {
      s.WriteValue<uint8_t>(vaExtended);
      WriteFloatProc(s, Extended(v.RawDouble()));
      return;
    }
    case varCurrency:
      s.WriteValue<uint8_t>(vaCurrency);
      s.WriteValue<int64_t>(v.RawInt());
      return;
    case varDate: case varSQLTimeStamp:
      s.WriteValue<uint8_t>(vaDate);
      s.WriteValue<double>(v.RawDouble());
      return;
    case varOleStr:
      s.WriteValue<uint8_t>(vaWString);
      WriteWideStringProc(s, v.RawWStr());
      return;
    case varBoolean: s.WriteValue<uint8_t>(v.AsBoolean() ? vaTrue : vaFalse); return;
    case varString: WriteTaggedString(s, v.RawStr()); return;
    default: {
      String text;
      try {
        text = VarToAnsiString(v);
      } catch (...) {
        StreamOutputError();
      }
      WriteTaggedString(s, text);
    }
  }
}

Variant ReadTagged(TStream& s, int depth) {
  uint8_t tag = s.ReadValue<uint8_t>();
  switch (tag) {
    case vaNull: return Variant::Null();
    case vaList: {
      if (depth >= kMaxArrayNesting) StreamInputError();
      uint8_t ct = s.ReadValue<uint8_t>();
      Int64 count = ct == vaInt8 ? s.ReadValue<int8_t>() : ct == vaInt16 ? s.ReadValue<int16_t>()
                                                                          : s.ReadValue<int32_t>();
      // Every element takes at least its tag byte.
      size_t n = CheckedCount(s, count, 1);
      Variant a = VarArrayCreate(0, Integer(n) - 1, varVariant);
      for (size_t i = 0; i < n; ++i) a.ArrayPut(Integer(i), ReadTagged(s, depth + 1));
      return a;
    }
    case vaInt8: return Variant(s.ReadValue<int8_t>());
    case vaInt16: return Variant(s.ReadValue<int16_t>());
    case vaInt32: return Variant(s.ReadValue<int32_t>());
    case vaExtended: {
      Extended e;
      ReadFloatProc(s, e);
      return Variant(double(e));
    }
    case vaString: {
      size_t n = CheckedCount(s, s.ReadValue<uint8_t>(), 1);
      String r(n, '\0');
      s.ReadBuffer(r.data(), Int64(n));
      return Variant(std::move(r));
    }
    case vaLString: return Variant(ReadStringFunc(s));
    case vaFalse: return Variant(false);
    case vaTrue: return Variant(true);
    case vaNil: return Variant();
    case vaSingle: return Variant(s.ReadValue<float>());
    case vaCurrency: return Variant::FromCurrencyRaw(s.ReadValue<int64_t>());
    case vaDate: return Variant::FromDate(s.ReadValue<double>());
    case vaWString: return Variant(ReadWideStringFunc(s));
    default: StreamInputError();
  }
}

}  // namespace

void WriteVariantProc(TStream& Stream, const Variant& V) { WriteTagged(Stream, V); }

void ReadVariantProc(TStream& Stream, Variant& V) { V = ReadTagged(Stream, 0); }

Variant ReadVariantFunc(TStream& Stream) { return ReadTagged(Stream, 0); }
