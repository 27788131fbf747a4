// The field classes: value access in every type, texts with display and
// edit formats, validation, and the default class of each field type.
// Values travel through the dataset in the native bytes of FieldBytes.h.
#include <cmath>

#include "platform/db/DB.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"

using enum TFieldType;

namespace {

// Rounds with the current rounding mode, by default halves to the even neighbour, so 2.5 gives 2
// and 3.5 gives 4. The bound is 2^63: the cast is undefined for a double outside the Int64 range,
// so NaN, infinities and anything that large in either direction throw first. The lowest Int64 is
// refused too, because its magnitude equals the bound.
Int64 RoundToInt64(double v) {
  if (!std::isfinite(v) || std::fabs(v) >= 9.2233720368547758e18) throw EIntOverflow("Integer overflow");
  return Int64(std::nearbyint(v));
}

// Narrows with an exception instead of a wrap: 2147483648 throws, where a plain cast would give a
// negative number.
Integer CheckedInt32(Int64 v) {
  if (v < INT32_MIN || v > INT32_MAX) throw EIntOverflow("Integer overflow");
  return Integer(v);
}

}  // namespace

// ---- TField ---------------------------------------------------------------

TField::TField(TComponent* owner, TFieldType dataType) : TComponent(owner), FDataType(dataType) {}

TField::~TField() = default;

// Leaves the dataset while this object is still complete. The list in FFields holds a plain
// pointer, so the field has to be removed from it before its memory goes.
void TField::BeforeDestruction() {
  if (FDataSet) {
    // A dataset never keeps a field it is reading through: it closes first.
    if (!FDataSet->IsDestroying()) {
      // An error while closing is swallowed on purpose: if it escaped, the removal below would be
      // skipped and the dataset would keep a pointer to a dead field.
      try {
        FDataSet->Close();
      } catch (...) {
      }
    }
    FDataSet->FFields->Remove(this);
    FDataSet = nullptr;
  }
  TComponent::BeforeDestruction();
}

// Moves the field between datasets, both of which must be inactive. FDataSet is cleared as soon as
// the old list lets go and set only after the new list has the field, so it does not name a
// dataset whose list lacks this field.
void TField::SetDataSet(TDataSet* ds) {
  if (ds == FDataSet) return;
  if (FDataSet) {
    FDataSet->CheckInactive();
    FDataSet->FFields->Remove(this);
    FDataSet = nullptr;
  }
  if (ds) {
    ds->CheckInactive();
    ds->FFields->Add(this);
    FDataSet = ds;
  }
}

// Names are unique within a dataset, except that empty names skip the check, so several fields may
// be unnamed at once. Finding this same field under the new name is no conflict.
void TField::SetFieldName(const String& v) {
  if (FDataSet && !v.empty()) {
    TField* other = FDataSet->FindField(v);
    if (other && other != this) DatabaseErrorFmt(DBConsts::SDuplicateFieldName, v, FDataSet);
  }
  FFieldName = v;
}

// A label equal to the field name is stored as empty, so a later rename leaves no copy of the old
// name behind as a label.
void TField::SetDisplayLabel(const String& v) {
  FDisplayLabel = v == FFieldName ? String() : v;
  PropertyChanged(true);
}

void TField::SetVisible(bool v) {
  if (FVisible == v) return;
  FVisible = v;
  PropertyChanged(true);
}

// Tells the dataset's listeners that something visible changed: a layout change for labels and
// visibility, a plain data change for formats. Without an active dataset nothing is sent.
void TField::PropertyChanged(bool layout) {
  if (FDataSet && FDataSet->Active())
    FDataSet->DataEvent(layout ? TDataEvent::deLayoutChange : TDataEvent::deDataSetChange, 0);
}

// A width set explicitly wins. Otherwise texts take their size, or the length of the field name
// when the size is 0, and other types take a fixed width.
Integer TField::DisplayWidth() const {
  if (FDisplayWidth > 0) return FDisplayWidth;
  switch (FDataType) {
    case ftString: case ftFixedChar: case ftWideString: return FSize > 0 ? FSize : Integer(FFieldName.size());
    // For these types the width fits the longest value with its sign: -32768 takes 6 characters,
    // 65535 takes 5 and -2147483648 takes 11.
    case ftSmallint: return 6;
    case ftWord: return 5;
    case ftInteger: case ftAutoInc: return 11;
    case ftLargeint: return 15;
    case ftBoolean: return 5;
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: return 10;
    case ftDate: case ftTime: return 10;
    case ftDateTime: return 18;
    default: return 10;
  }
}

void TField::SetSize(Integer v) {
  if (FDataSet) FDataSet->CheckInactive();
  if (v < 0) DatabaseError("Invalid field size");
  FSize = v;
}

// Setting the kind it already has returns before the check, so that is allowed even while the
// dataset is active; a real change is not.
void TField::SetFieldKind(TFieldKind v) {
  if (FFieldKind == v) return;
  if (FDataSet) FDataSet->CheckInactive();
  FFieldKind = v;
}

// The position is looked up in the dataset's list and not stored here, so it shifts when other
// fields are added, moved or removed. A field without a dataset answers -1.
Integer TField::Index() const { return FDataSet ? FDataSet->FFields->IndexOf(this) : -1; }

void TField::SetIndex(Integer v) {
  if (FDataSet) FDataSet->FFields->SetFieldIndex(this, v);
}

void TField::SetLookupDataSet(TDataSet* ds) {
  if (FDataSet) FDataSet->CheckInactive();
  FLookupDataSet = ds;
  // The dataset that owns this field, not the field itself, is registered to hear when the lookup
  // dataset is destroyed.
  if (ds && FDataSet) ds->FreeNotification(FDataSet);
}

// Only data and lookup fields can be edited. The field's own conditions come first, and the
// dataset has the last word.
bool TField::CanModify() const {
  if (FReadOnly || !FDataSet) return false;
  if (FFieldKind != TFieldKind::fkData && FFieldKind != TFieldKind::fkLookup) return false;
  return FDataSet->CanModify();
}

// A null buffer asks only whether there is a value, without copying it. During validation the
// answer is about the pending value, as GetData explains.
bool TField::IsNull() const { return !GetData(nullptr); }

// The single way to the raw value: returns false for null and fills the buffer otherwise. The
// buffer must hold at least DataSize() bytes, or be a WideString object for ftWideString.
bool TField::GetData(void* buffer) const {
  if (!FDataSet) DatabaseErrorFmt(DBConsts::SDataSetMissing, DisplayName());
  // While OnValidate runs, reads are answered from the proposed value, so a handler that asks the
  // field for its value sees what is about to be stored and not what is stored now. A null
  // FValidating means the proposed value is null.
  if (FIsValidating) {
    if (!FValidating) return false;
    if (buffer) {
      // A wide text travels as a WideString object, so it must be assigned. Copying its bytes
      // would leave two objects owning the same characters.
      if (FDataType == ftWideString)
        *static_cast<WideString*>(buffer) = *static_cast<const WideString*>(FValidating);
      else
        std::memcpy(buffer, FValidating, size_t(DataSize()));
    }
    return true;
  }
  return FDataSet->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
  if (!FDataSet) DatabaseErrorFmt(DBConsts::SDataSetMissing, DisplayName());
  FDataSet->SetFieldData(this, buffer);
}

// Lets the handler inspect the buffer through the normal accessors by switching GetData over to
// it, and the handler rejects the value by throwing. Both ways out must reset the two members, or
// later reads would still come from a buffer that belongs to the caller and may be gone.
void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  FIsValidating = true;
  FValidating = buffer;
  try {
    OnValidate(this);
  } catch (...) {
    FIsValidating = false;
    FValidating = nullptr;
    throw;
  }
  FIsValidating = false;
  FValidating = nullptr;
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

void TField::FocusControl() {
  if (!FDataSet || !FDataSet->Active()) return;
  // The event carries the address of this local pointer, so listeners may use it only until
  // DataEvent returns.
  TField* self = this;
  FDataSet->DataEvent(TDataEvent::deFocusControl, reinterpret_cast<intptr_t>(&self));
}

Variant TField::OldValue() const {
  return FDataSet ? FDataSet->GetStateFieldValue(TDataSetState::dsOldValue, const_cast<TField*>(this)) : Variant::Null();
}

Variant TField::NewValue() const {
  return FDataSet ? FDataSet->GetStateFieldValue(TDataSetState::dsNewValue, const_cast<TField*>(this)) : Variant::Null();
}

// Null and empty variants both clear the field here, so the SetVarValue overrides are reached from
// this path only with a real value.
void TField::SetAsVariant(const Variant& v) {
  if (v.IsNull() || v.IsEmpty())
    Clear();
  else
    SetVarValue(v);
}

// The text for editing. A handler replaces the built-in text completely: r starts empty, and a
// handler that assigns nothing yields an empty text. DisplayText follows the same path with the
// flag set to true.
String TField::Text() const {
  String r;
  if (OnGetText)
    OnGetText(const_cast<TField*>(this), r, false);
  else
    GetText(r, false);
  return r;
}

String TField::DisplayText() const {
  String r;
  if (OnGetText)
    OnGetText(const_cast<TField*>(this), r, true);
  else
    GetText(r, true);
  return r;
}

void TField::SetText(const String& v) {
  if (OnSetText)
    OnSetText(this, v);
  else
    SetTextValue(v);
}

void TField::GetText(String& text, bool) const { text = GetAsString(); }

// Must not return: the accessors below that have a result rely on the throw and contain no return
// statement.
void TField::AccessError(const char* typeName) const {
  DatabaseError(Format(DBConsts::SFieldAccessError, {DisplayName(), typeName}));
}

// The base class refuses every typed access, and each field class overrides the conversions it
// supports. A conversion left out therefore fails with the field's name and the requested type
// instead of giving a made-up value.
String TField::GetAsString() const { AccessError("String"); }
void TField::SetAsStringValue(const String&) { AccessError("String"); }
Integer TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsIntegerValue(Integer) { AccessError("Integer"); }
Int64 TField::GetAsLargeInt() const { AccessError("LargeInt"); }
void TField::SetAsLargeIntValue(Int64) { AccessError("LargeInt"); }
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloatValue(double) { AccessError("Float"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBooleanValue(bool) { AccessError("Boolean"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTimeValue(TDateTime) { AccessError("DateTime"); }
Variant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetVarValue(const Variant&) { AccessError("Variant"); }
// Wide access works for any class with string access by going through GBK, so characters GBK
// cannot express do not survive a write this way. TWideStringField reverses the direction and
// keeps the wide form as its native one.
WideString TField::GetAsWideString() const { return GBKToWide(GetAsString()); }
void TField::SetAsWideStringValue(const WideString& v) { SetAsStringValue(WideToGBK(v)); }

// Returns nullptr for a type without a default class, ftDataSet among them, so the result must be
// checked. Keep the cases in step with HasDefaultFieldClass, which answers the same question
// without creating anything.
TField* TField::CreateForType(TComponent* owner, TFieldType type) {
  switch (type) {
    case ftString: return Create<TStringField>(owner);
    case ftFixedChar: return Create<TStringField>(owner, ftFixedChar);
    case ftSmallint: return Create<TSmallintField>(owner);
    case ftInteger: return Create<TIntegerField>(owner);
    case ftWord: return Create<TWordField>(owner);
    case ftBoolean: return Create<TBooleanField>(owner);
    case ftFloat: return Create<TFloatField>(owner);
    case ftCurrency: return Create<TCurrencyField>(owner);
    case ftBCD: return Create<TBCDField>(owner);
    case ftDate: return Create<TDateField>(owner);
    case ftTime: return Create<TTimeField>(owner);
    case ftDateTime: return Create<TDateTimeField>(owner);
    case ftBytes: return Create<TBytesField>(owner);
    case ftVarBytes: return Create<TVarBytesField>(owner);
    case ftAutoInc: return Create<TAutoIncField>(owner);
    case ftBlob: return Create<TBlobField>(owner);
    case ftMemo: return Create<TMemoField>(owner);
    case ftGraphic: return Create<TGraphicField>(owner);
    // These types share the plain blob class but keep their own type code, which later shows in
    // the display text.
    case ftFmtMemo: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: return Create<TBlobField>(owner, type);
    case ftWideString: return Create<TWideStringField>(owner);
    case ftLargeint: return Create<TLargeintField>(owner);
    case ftVariant: return Create<TVariantField>(owner);
    case ftFMTBcd: return Create<TFMTBCDField>(owner);
    default: return nullptr;
  }
}

bool TField::HasDefaultFieldClass(TFieldType type) {
  switch (type) {
    case ftString: case ftFixedChar: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat:
    case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftBytes: case ftVarBytes:
    case ftAutoInc: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftWideString: case ftLargeint: case ftVariant: case ftFMTBcd:
      return true;
    default:
      return false;
  }
}

namespace {
TField::TFieldChars NumericChars(const char* extra) {
  TField::TFieldChars chars;
  // The cast to uint8_t keeps the index from going negative for characters above 127 where char is
  // signed.
  for (const char* c = "+-0123456789"; *c; ++c) chars.set(uint8_t(*c));
  for (; *extra; ++extra) chars.set(uint8_t(*extra));
  return chars;
}
}  // namespace

// ---- strings ----------------------------------------------------------------

TStringField::TStringField(TComponent* owner, TFieldType t) : TField(owner, t) { SetSize(20); }

// The buffer is zeroed and one byte longer than the data, and the length search stops at
// DataSize(), so a value that fills its whole width without a terminator is still read correctly.
// Null also reads as an empty text; use IsNull or the variant to tell them apart.
String TStringField::GetAsString() const {
  std::vector<char> buf(size_t(DataSize()) + 1, '\0');
  if (!GetData(buf.data())) return String();
  return String(buf.data(), strnlen(buf.data(), size_t(DataSize())));
}

void TStringField::SetAsStringValue(const String& v) {
  // A value stops at its first zero byte, as the native form does.
  size_t n = strnlen(v.data(), v.size());
  // Size() is read again below because the dataset may have widened the field here. What still
  // does not fit is cut: 25 bytes into a field that stays at size 20 lose the last 5.
  if (n > size_t(Size()) && DataSet()) DataSet()->MakeRoomForText(this, n);
  n = std::min(n, size_t(Size()));
  std::vector<char> buf(size_t(DataSize()), '\0');
  std::memcpy(buf.data(), v.data(), n);
  // An empty text is stored as a buffer of zero bytes, not as null, unlike the number, boolean and
  // date fields, which clear themselves.
  SetData(buf.data());
}

Integer TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
void TStringField::SetAsIntegerValue(Integer v) { SetAsStringValue(IntToStr(v)); }
Int64 TStringField::GetAsLargeInt() const { return StrToInt64(GetAsString()); }
void TStringField::SetAsLargeIntValue(Int64 v) { SetAsStringValue(IntToStr(v)); }
double TStringField::GetAsFloat() const { return double(StrToFloat(GetAsString())); }
void TStringField::SetAsFloatValue(double v) { SetAsStringValue(FloatToStr(v)); }

// Only the first letter counts: Yes and true are true, while 1, No and an empty or null value are
// false.
bool TStringField::GetAsBoolean() const {
  String s = GetAsString();
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}
void TStringField::SetAsBooleanValue(bool v) { SetAsStringValue(v ? "T" : "F"); }

TDateTime TStringField::GetAsDateTime() const {
  String s = GetAsString();
  TDateTime v;
  if (!TryStrToDateTime(s, v)) throw EConvertError("'" + s + "' is not a valid date and time");
  return v;
}
void TStringField::SetAsDateTimeValue(TDateTime v) { SetAsStringValue(DateTimeToStr(v)); }

Variant TStringField::GetAsVariant() const {
  // Null has to be asked for first, since GetAsString returns an empty text for it as well.
  if (IsNull()) return Variant::Null();
  return Variant(GetAsString());
}
void TStringField::SetVarValue(const Variant& v) { SetAsStringValue(VarToStr(v)); }

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner, ftWideString) {}

// GetData receives the address of a WideString object here, not a character buffer. Null leaves it
// empty.
WideString TWideStringField::GetAsWideString() const {
  WideString w;
  GetData(&w);
  return w;
}
void TWideStringField::SetAsWideStringValue(const WideString& v) { SetData(&v); }
// The narrow accessors convert on top of the wide ones. The number and date conversions inherited
// from TStringField go through these two and so work on wide fields unchanged.
String TWideStringField::GetAsString() const { return WideToGBK(GetAsWideString()); }
void TWideStringField::SetAsStringValue(const String& v) { SetAsWideStringValue(GBKToWide(v)); }
Variant TWideStringField::GetAsVariant() const {
  WideString w;
  if (!GetData(&w)) return Variant::Null();
  return Variant(w);
}
void TWideStringField::SetVarValue(const Variant& v) { SetAsWideStringValue(VarToWideStr(v)); }

// ---- numbers -------------------------------------------------------------------

TNumericField::TNumericField(TComponent* owner, TFieldType t) : TField(owner, t) {
  // Digits and signs only. The constructors of the float and decimal classes run after this one
  // and replace the set with one that has the decimal separator as well.
  SetValidChars(NumericChars(""));
  SetAlignment(TAlignment::taRightJustify);
}

void TNumericField::SetDisplayFormat(const String& v) {
  FDisplayFormat = v;
  PropertyChanged(false);
}

void TNumericField::SetEditFormat(const String& v) {
  FEditFormat = v;
  PropertyChanged(false);
}

TIntegerField::TIntegerField(TComponent* owner, TFieldType t) : TNumericField(owner, t) {}
TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint) {}
TWordField::TWordField(TComponent* owner) : TIntegerField(owner, ftWord) {}
TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner, ftAutoInc) {}

// Returns false for null and leaves v untouched, which is why GetAsInteger starts from 0. The load
// must match the stored width and sign: a word of 65535 read as a signed 16-bit number would come
// out as -1.
bool TIntegerField::ReadValue(Integer& v) const {
  uint8_t b[8] = {};
  if (!GetData(b)) return false;
  switch (DataType()) {
    case ftSmallint: v = LoadNative<int16_t>(b); break;
    case ftWord: v = LoadNative<uint16_t>(b); break;
    default: v = LoadNative<int32_t>(b); break;
  }
  return true;
}

void TIntegerField::RangeCheck(Int64 v) const {
  Int64 lo, hi;
  switch (DataType()) {
    case ftSmallint: lo = -32768; hi = 32767; break;
    case ftWord: lo = 0; hi = 65535; break;
    default: lo = INT32_MIN; hi = INT32_MAX; break;
  }
  // Both limits at 0 mean that none are set. Otherwise they narrow the range of the type, and a
  // limit left at 0 counts: minimum -5 with maximum 0 allows -5 to 0. For a word field with 0 and
  // 100, 101 is refused.
  if (FMinValue != 0 || FMaxValue != 0) {
    lo = std::max<Int64>(lo, FMinValue);
    hi = std::min<Int64>(hi, FMaxValue);
  }
  if (v < lo || v > hi)
    DatabaseError(Format(DBConsts::SFieldRangeError, {IntToStr(v), DisplayName(), IntToStr(lo), IntToStr(hi)}));
}

Integer TIntegerField::GetAsInteger() const {
  Integer v = 0;
  ReadValue(v);
  return v;
}

// Every integer write ends in the 64-bit setter, so the range check sees the full value before it
// is narrowed.
void TIntegerField::SetAsIntegerValue(Integer v) { SetAsLargeIntValue(v); }

void TIntegerField::SetAsLargeIntValue(Int64 v) {
  // Must come before the casts below: without it 40000 in a smallint field would be stored as
  // -25536.
  RangeCheck(v);
  uint8_t b[4] = {};
  switch (DataType()) {
    case ftSmallint: StoreNative<int16_t>(b, int16_t(v)); break;
    case ftWord: StoreNative<uint16_t>(b, uint16_t(v)); break;
    default: StoreNative<int32_t>(b, int32_t(v)); break;
  }
  SetData(b);
}

// Rounds to a whole number first, halves to even by default, then checks the range, so 2.5 is
// stored as 2.
void TIntegerField::SetAsFloatValue(double v) { SetAsLargeIntValue(RoundToInt64(v)); }

String TIntegerField::GetAsString() const {
  Integer v;
  return ReadValue(v) ? IntToStr(v) : String();
}

void TIntegerField::SetAsStringValue(const String& v) {
  // Empty text means null for a number, not zero, so emptying an edit control clears the field.
  if (v.empty()) {
    Clear();
    return;
  }
  Int64 n;
  if (!TryStrToInt64(v, n)) DatabaseError(Format(DBConsts::SInvalidIntegerValue, {v, DisplayName()}));
  SetAsLargeIntValue(n);
}

Variant TIntegerField::GetAsVariant() const {
  Integer v;
  return ReadValue(v) ? Variant(v) : Variant::Null();
}

void TIntegerField::SetVarValue(const Variant& v) { SetAsLargeIntValue(v.AsInt64()); }

void TIntegerField::GetText(String& text, bool displayText) const {
  Integer v;
  if (!ReadValue(v)) {
    text.clear();
    return;
  }
  // Editing falls back to the display format when no edit format is set. With only a display
  // format of #,##0, the text offered for editing is formatted with it too. With neither format
  // the plain digits are used.
  const String& fmt = displayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
  text = fmt.empty() ? IntToStr(v) : FormatFloat(fmt, v);
}

TLargeintField::TLargeintField(TComponent* owner) : TNumericField(owner, ftLargeint) {}

Int64 TLargeintField::GetAsLargeInt() const {
  uint8_t b[8];
  return GetData(b) ? LoadNative<int64_t>(b) : 0;
}
void TLargeintField::SetAsLargeIntValue(Int64 v) { SetData(&v); }
// Throws when the stored value does not fit 32 bits; a null field reads as 0.
Integer TLargeintField::GetAsInteger() const { return CheckedInt32(GetAsLargeInt()); }
void TLargeintField::SetAsFloatValue(double v) { SetAsLargeIntValue(RoundToInt64(v)); }
String TLargeintField::GetAsString() const { return IsNull() ? String() : IntToStr(GetAsLargeInt()); }
void TLargeintField::SetAsStringValue(const String& v) {
  if (v.empty()) {
    Clear();
    return;
  }
  Int64 n;
  if (!TryStrToInt64(v, n)) DatabaseError(Format(DBConsts::SInvalidIntegerValue, {v, DisplayName()}));
  SetAsLargeIntValue(n);
}
Variant TLargeintField::GetAsVariant() const {
  uint8_t b[8];
  return GetData(b) ? Variant(LoadNative<int64_t>(b)) : Variant::Null();
}
void TLargeintField::SetVarValue(const Variant& v) { SetAsLargeIntValue(v.AsInt64()); }
void TLargeintField::GetText(String& text, bool displayText) const {
  uint8_t b[8];
  if (!GetData(b)) {
    text.clear();
    return;
  }
  Int64 v = LoadNative<int64_t>(b);
  const String& fmt = displayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
  text = fmt.empty() ? IntToStr(v) : FormatFloat(fmt, Extended(v));
}

TFloatField::TFloatField(TComponent* owner, TFieldType t) : TNumericField(owner, t) {
  // The separator is taken when the field is created, so a later change of DecimalSeparator does
  // not reach the valid characters of existing fields.
  const char extra[] = {DecimalSeparator, 'E', 'e', '\0'};
  SetValidChars(NumericChars(extra));
}
TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) { SetCurrency(true); }

double TFloatField::GetAsFloat() const {
  double v = 0;
  return GetData(&v) ? v : 0.0;
}
void TFloatField::SetAsFloatValue(double v) {
  // NaN and infinities are refused here, which covers every write that passes through this setter,
  // from text and variants too.
  if (!std::isfinite(v)) DatabaseError(Format(DBConsts::SInvalidFloatValue, {FloatToStr(v), DisplayName()}));
  SetData(&v);
}
Integer TFloatField::GetAsInteger() const { return CheckedInt32(RoundToInt64(GetAsFloat())); }
Int64 TFloatField::GetAsLargeInt() const { return RoundToInt64(GetAsFloat()); }
String TFloatField::GetAsString() const { return IsNull() ? String() : FloatToStr(GetAsFloat()); }
void TFloatField::SetAsStringValue(const String& v) {
  if (v.empty()) {
    Clear();
    return;
  }
  double d;
  if (!TryStrToFloat(v, d)) DatabaseError(Format(DBConsts::SInvalidFloatValue, {v, DisplayName()}));
  SetAsFloatValue(d);
}
Variant TFloatField::GetAsVariant() const {
  double v;
  return GetData(&v) ? Variant(v) : Variant::Null();
}
void TFloatField::SetVarValue(const Variant& v) { SetAsFloatValue(v.AsDouble()); }
void TFloatField::GetText(String& text, bool displayText) const {
  double v;
  if (!GetData(&v)) {
    text.clear();
    return;
  }
  // An explicit format wins over the currency flag, and the flag wins over general notation with
  // FPrecision digits. The currency text for editing uses the fixed form, without currency symbol
  // or thousands separators.
  const String& fmt = displayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
  if (!fmt.empty())
    text = FormatFloat(fmt, v);
  else if (FCurrency)
    text = displayText ? FloatToStrF(v, ffCurrency, 15, CurrencyDecimals) : FloatToStrF(v, ffFixed, 15, CurrencyDecimals);
  else
    text = FloatToStrF(v, ffGeneral, FPrecision, 0);
}

// ---- packed decimals ---------------------------------------------------------------

TBCDField::TBCDField(TComponent* owner, TFieldType t) : TNumericField(owner, t) {
  const char extra[] = {DecimalSeparator, '\0'};
  SetValidChars(NumericChars(extra));
}
TFMTBCDField::TFMTBCDField(TComponent* owner) : TBCDField(owner, ftFMTBcd) {}

bool TBCDField::ReadBcd(TBcd& v) const { return GetData(&v); }

String TBCDField::GetAsString() const {
  TBcd b;
  return ReadBcd(b) ? BcdToStr(b) : String();
}
void TBCDField::SetAsStringValue(const String& v) {
  if (v.empty()) {
    Clear();
    return;
  }
  TBcd b;
  if (!TryStrToBcd(v, b)) DatabaseError(Format(DBConsts::SInvalidFloatValue, {v, DisplayName()}));
  SetData(&b);
}
double TBCDField::GetAsFloat() const {
  TBcd b;
  return ReadBcd(b) ? BcdToDouble(b) : 0.0;
}
void TBCDField::SetAsFloatValue(double v) {
  TBcd b = DoubleToBcd(v);
  SetData(&b);
}
// The raw currency is a count of ten-thousandths: 123400 stands for 12.34.
double TBCDField::GetAsCurrency() const {
  TBcd b;
  return ReadBcd(b) ? double(BcdToCurrencyRaw(b)) / 10000.0 : 0.0;
}
Integer TBCDField::GetAsInteger() const { return CheckedInt32(RoundToInt64(GetAsFloat())); }
void TBCDField::SetAsIntegerValue(Integer v) { SetAsLargeIntValue(v); }
Int64 TBCDField::GetAsLargeInt() const { return RoundToInt64(GetAsFloat()); }
// Goes by way of decimal text to keep all digits. A double in between would turn 9007199254740993
// into 9007199254740992.
void TBCDField::SetAsLargeIntValue(Int64 v) {
  TBcd b = StrToBcd(IntToStr(v));
  SetData(&b);
}
Variant TBCDField::GetAsVariant() const {
  TBcd b;
  if (!ReadBcd(b)) return Variant::Null();
  // A currency, as the platform answers; a decimal beyond the currency
  // range (a host may send one) is the nearest float instead of an
  // overflow in the middle of reading a whole dataset.
  Int64 raw;
  return TryBcdToCurrencyRaw(b, raw) ? Variant::FromCurrencyRaw(raw) : Variant(BcdToDouble(b));
}
// Hands the value on as decimal text, so neither the four decimals of a currency nor the precision
// of a double limits it.
Variant TFMTBCDField::GetAsVariant() const {
  TBcd b;
  return ReadBcd(b) ? Variant::FromFMTBcd(BcdToStr(b)) : Variant::Null();
}
void TBCDField::SetVarValue(const Variant& v) {
  // Each kind takes the most exact route it has: decimals and texts as digits, currencies by their
  // scaled integer, whole numbers through Int64. Only what remains passes through a double.
  switch (v.VType()) {
    case varFMTBcd: case varString: case varOleStr:
      SetAsStringValue(v.AsString());
      return;
    case varCurrency: {
      TBcd b = CurrencyRawToBcd(v.AsCurrencyRaw());
      SetData(&b);
      return;
    }
    default:
      if (v.IsOrdinal())
        SetAsLargeIntValue(v.AsInt64());
      else
        SetAsFloatValue(v.AsDouble());
  }
}
void TBCDField::GetText(String& text, bool displayText) const {
  TBcd b;
  if (!ReadBcd(b)) {
    text.clear();
    return;
  }
  const String& fmt = displayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
  // This number serves the formatted and currency texts only. Without either, the text is made
  // from the decimal itself and keeps digits that a floating-point number might lose.
  Extended v = std::strtold(BcdToStr(b).c_str(), nullptr);
  if (!fmt.empty())
    text = FormatFloat(fmt, v);
  else if (FCurrency)
    text = displayText ? FloatToStrF(v, ffCurrency, 15, CurrencyDecimals) : FloatToStrF(v, ffFixed, 15, CurrencyDecimals);
  else
    text = BcdToStr(b);
}

// ---- booleans --------------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* owner) : TField(owner, ftBoolean) {}

// Splits at the first semicolon: Yes;No gives Yes for true and No for false. A value without a
// semicolon names only the true text and leaves the false text empty, and an empty value restores
// True and False.
void TBooleanField::SetDisplayValues(const String& v) {
  FDisplayValues = v;
  size_t semi = v.find(';');
  if (v.empty()) {
    FTrueText = "True";
    FFalseText = "False";
  } else if (semi == String::npos) {
    FTrueText = v;
    FFalseText.clear();
  } else {
    FTrueText = v.substr(0, semi);
    FFalseText = v.substr(semi + 1);
  }
  PropertyChanged(false);
}

bool TBooleanField::GetAsBoolean() const {
  uint8_t b[2] = {};
  return GetData(b) && b[0] != 0;
}
void TBooleanField::SetAsBooleanValue(bool v) {
  // True sets all 16 bits, so either byte is non-zero; the readers above and below test only the
  // first.
  uint16_t w = v ? 0xFFFF : 0;
  SetData(&w);
}
String TBooleanField::GetAsString() const {
  uint8_t b[2] = {};
  if (!GetData(b)) return String();
  return b[0] ? FTrueText : FFalseText;
}
void TBooleanField::SetAsStringValue(const String& v) {
  if (v.empty()) {
    Clear();
    return;
  }
  // Accepts any abbreviation without regard to case: the full text is cut to the length of the
  // input before comparing. Longer input does not match, so Yess fails against Yes.
  auto prefixOf = [&](const String& full) { return AnsiSameText(v, full.substr(0, std::min(full.size(), v.size()))); };
  // The false text is tried first and so wins when both fit: with On;Off an input of O stores
  // false. An empty false text never matches here, because the input is not empty.
  if (prefixOf(FFalseText))
    SetAsBooleanValue(false);
  else if (prefixOf(FTrueText))
    SetAsBooleanValue(true);
  else
    DatabaseError(Format(DBConsts::SInvalidBoolValue, {v, DisplayName()}));
}
Variant TBooleanField::GetAsVariant() const {
  uint8_t b[2] = {};
  return GetData(b) ? Variant(b[0] != 0) : Variant::Null();
}
void TBooleanField::SetVarValue(const Variant& v) { SetAsBooleanValue(v.AsBoolean()); }

// ---- dates ---------------------------------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* owner, TFieldType t) : TField(owner, t) {}
TDateField::TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}
TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}

void TDateTimeField::SetDisplayFormat(const String& v) {
  FDisplayFormat = v;
  PropertyChanged(false);
}

// Dates and times are stored as 32-bit integers and the combined type as a double, so the load
// must follow the field type. SetAsDateTimeValue mirrors these cases, and the two must change
// together. On null v is left untouched.
bool TDateTimeField::ReadDateTime(TDateTime& v) const {
  uint8_t b[8] = {};
  if (!GetData(b)) return false;
  switch (DataType()) {
    case ftDate: v = NativeDateToDateTime(LoadNative<int32_t>(b)); break;
    case ftTime: v = NativeTimeToDateTime(LoadNative<int32_t>(b)); break;
    default: v = NativeDateTimeToDateTime(LoadNative<double>(b)); break;
  }
  return true;
}

TDateTime TDateTimeField::GetAsDateTime() const {
  TDateTime v = 0;
  ReadDateTime(v);
  return v;
}

void TDateTimeField::SetAsDateTimeValue(TDateTime v) {
  uint8_t b[8] = {};
  switch (DataType()) {
    case ftDate: StoreNative<int32_t>(b, DateTimeToNativeDate(v)); break;
    case ftTime: StoreNative<int32_t>(b, DateTimeToNativeTime(v)); break;
    default: StoreNative<double>(b, DateTimeToNativeDateTime(v)); break;
  }
  SetData(b);
}

// Uses the edit format when one is set, unlike the number fields, whose string value ignores
// formats. SetAsStringValue does not consult that format, so a text in an unusual edit format may
// not be accepted back.
String TDateTimeField::GetAsString() const {
  String r;
  GetText(r, false);
  return r;
}

void TDateTimeField::SetAsStringValue(const String& v) {
  if (v.empty()) {
    Clear();
    return;
  }
  TDateTime d;
  switch (DataType()) {
    case ftDate:
      if (!TryStrToDate(v, d)) throw EConvertError("'" + v + "' is not a valid date");
      break;
    case ftTime:
      if (!TryStrToTime(v, d)) throw EConvertError("'" + v + "' is not a valid time");
      break;
    default:
      if (!TryStrToDateTime(v, d)) throw EConvertError("'" + v + "' is not a valid date and time");
      break;
  }
  SetAsDateTimeValue(d);
}

Variant TDateTimeField::GetAsVariant() const {
  TDateTime v;
  return ReadDateTime(v) ? Variant::FromDate(v) : Variant::Null();
}

void TDateTimeField::SetVarValue(const Variant& v) { SetAsDateTimeValue(v.AsDateTime()); }

void TDateTimeField::GetText(String& text, bool displayText) const {
  TDateTime v;
  if (!ReadDateTime(v)) {
    text.clear();
    return;
  }
  // An empty edit format does not fall back to the display format, as it does for numbers, but
  // goes straight to the default for the type. The format c stands for the short date followed by
  // the long time.
  String fmt = displayText ? FDisplayFormat : FEditFormat;
  if (fmt.empty()) {
    switch (DataType()) {
      case ftDate: fmt = ShortDateFormat; break;
      case ftTime: fmt = LongTimeFormat; break;
      default: fmt = "c"; break;
    }
  }
  text = FormatDateTime(fmt, v);
}

// ---- bytes, blobs, variants -----------------------------------------------------------

TBytesField::TBytesField(TComponent* owner, TFieldType t) : TField(owner, t) { SetSize(16); }
TVarBytesField::TVarBytesField(TComponent* owner) : TBytesField(owner, ftVarBytes) {}
TVariantField::TVariantField(TComponent* owner) : TField(owner, ftVariant) {}

TDataSetField::TDataSetField(TComponent* owner) : TField(owner, ftDataSet) {}

// Moves the free notification along with the pointer, so that Notification hears when the current
// nested dataset is destroyed and can drop the pointer before it dangles.
void TDataSetField::SetNestedDataSet(TDataSet* v) {
  if (v == FNestedDataSet) return;
  if (FNestedDataSet) FNestedDataSet->RemoveFreeNotification(this);
  FNestedDataSet = v;
  if (v) v->FreeNotification(this);
}

void TDataSetField::Notification(TComponent* component, TOperation operation) {
  TField::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FNestedDataSet) FNestedDataSet = nullptr;
}

Variant TDataSetField::GetAsVariant() const { return Variant::Null(); }

void TDataSetField::GetText(String& text, bool) const { text = "(" + FieldTypeName(DataType()) + ")"; }

TBlobField::TBlobField(TComponent* owner, TFieldType t) : TField(owner, t) {}
TMemoField::TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {}
TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}

// Reads the whole blob through a stream that is released on return. The result is cut to the bytes
// actually delivered, so a short read leaves no trailing zeros. No dataset or no stream gives an
// empty value.
String TBlobField::GetAsString() const {
  TOwned<TStream> s(DataSet() ? DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), TBlobStreamMode::bmRead)
                              : nullptr);
  if (!s) return String();
  Int64 n = s->Size();
  String r(size_t(n), '\0');
  Int64 got = n > 0 ? s->Read(r.data(), n) : 0;
  r.resize(size_t(got));
  return r;
}

// Reading without a dataset answers empty, but writing without one throws, so the value is not
// lost silently.
void TBlobField::SetAsStringValue(const String& v) {
  if (!DataSet()) DatabaseErrorFmt(DBConsts::SDataSetMissing, DisplayName());
  TOwned<TStream> s(DataSet()->CreateBlobStream(this, TBlobStreamMode::bmWrite));
  if (s && !v.empty()) s->WriteBuffer(v.data(), Int64(v.size()));
}

Int64 TBlobField::BlobSize() const {
  TOwned<TStream> s(DataSet() ? DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), TBlobStreamMode::bmRead)
                              : nullptr);
  return s ? s->Size() : 0;
}

// Copies from the current position of the source to its end, not from its start. All bytes are
// read before the field is touched, so a failing source leaves the old value in place.
void TBlobField::LoadFromStream(TStream& src) {
  String bytes(size_t(src.Remaining()), '\0');
  if (!bytes.empty()) src.ReadBuffer(bytes.data(), Int64(bytes.size()));
  SetAsStringValue(bytes);
}

void TBlobField::SaveToStream(TStream& dst) const {
  String bytes = GetAsString();
  if (!bytes.empty()) dst.WriteBuffer(bytes.data(), Int64(bytes.size()));
}

Variant TBlobField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(GetAsString());
}

void TBlobField::SetVarValue(const Variant& v) {
  // Byte arrays are copied byte for byte, zero bytes included; only other variants are converted
  // to text.
  if (v.IsByteArray()) {
    const auto& b = v.Bytes();
    SetAsStringValue(String(b.begin(), b.end()));
  } else {
    SetAsStringValue(VarToStr(v));
  }
}

// For display only the type name appears in parentheses, in capitals when there is data: a type
// named Memo shows (Memo) for null and (MEMO) otherwise. For editing the full content is returned.
void TBlobField::GetText(String& text, bool displayText) const {
  if (!displayText) {
    text = GetAsString();
    return;
  }
  String name = FieldTypeName(DataType());
  text = "(" + (IsNull() ? name : UpperCase(name)) + ")";
}

void TMemoField::GetText(String& text, bool displayText) const { TBlobField::GetText(text, displayText); }
