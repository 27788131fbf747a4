// The conversion table of Variant.
//
// From \ to    String            Integer/Int64        Double            Boolean         Date
// Empty        ""                0                    0                 False           0
// Null         error*            error                error             error           error
// integers     decimal text      value (range err)    value             <> 0            value
// floats       FloatToStr        banker's Round       value             <> 0            value
// Currency     CurrToStr         banker's Round       amount            <> 0            amount
// Date         DateTimeToStr     banker's Round       days              <> 0            value
// Boolean      "True"/"False"    -1 / 0               -1 / 0            value           -1 / 0
// String       value             StrToInt, else       StrToFloat        "True"/"False"  StrToDateTime,
//                                Round(StrToFloat)                      or a number     else a number
// (*) VarToStr gives "" for Null; AsString raises like the platform's cast.
#include "platform/rtl/Variant.h"

#include <cmath>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"

// Storage behind array variants, shared by copies through FArr. ElemType decides which vector is
// in use, and the other stays empty. Changes to an existing array must go through MutableArray, or
// they would show in each copy that shares the store.
struct TVarArrayStore {
  TVarType ElemType = varVariant;
  Integer Low = 0;
  std::vector<Variant> Items;  // for every element type but byte
  std::vector<uint8_t> Bytes;  // byte arrays
  Integer Count() const { return Integer(ElemType == varByte ? Bytes.size() : Items.size()); }
};

namespace {

// Banker's rounding of a double to Int64, raising on overflow.
Int64 RoundHalfEven(double v, TVarType from, TVarType to, const Variant& src) {
  // The bound is 2 to the 63rd, which a double holds exactly but Int64 does not, while its
  // negative still fits; hence >= above and < below. Casting an out-of-range or NaN value would be
  // undefined, so the test has to precede the cast.
  if (!std::isfinite(v) || v >= 9.2233720368547758e18 || v < -9.2233720368547758e18) src.RaiseCastError(to);
  (void)from;
  return Int64(std::nearbyint(v));  // default rounding mode is to nearest, ties to even
}

}  // namespace

Variant Variant::Null() {
  Variant v;
  v.FVType = varNull;
  return v;
}

Variant Variant::Invalid() {
  Variant v;
  v.FVType = varInvalid;
  return v;
}

Variant Variant::FromDate(TDateTime d) {
  Variant v(d);
  v.FVType = varDate;
  return v;
}

Variant Variant::FromSQLTimeStamp(TDateTime d) {
  Variant v(d);
  v.FVType = varSQLTimeStamp;
  return v;
}

Variant Variant::FromCurrencyRaw(Int64 scaled) {
  Variant v;
  v.FVType = varCurrency;
  v.FNum.i = scaled;
  return v;
}

// The text is stored as given; AsType makes sure that string input parses as a number before it
// calls this.
Variant Variant::FromFMTBcd(const String& text) {
  Variant v;
  v.FVType = varFMTBcd;
  v.FStr = text;
  return v;
}

Variant Variant::FromError(int32_t code) {
  Variant v;
  v.FVType = varError;
  v.FNum.i = code;
  return v;
}

bool Variant::IsOrdinal() const {
  switch (FVType) {
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

bool Variant::IsNumeric() const {
  return IsOrdinal() || FVType == varSingle || FVType == varDouble || FVType == varCurrency || FVType == varFMTBcd;
}

void Variant::RaiseCastError(TVarType to) const {
  throw EVariantError("Could not convert variant of type (" + VarTypeAsText(FVType) + ") into type (" +
                      VarTypeAsText(to) + ")");
}

// Null, arrays and other codes without a text form match no case and end in the cast error;
// VarToStr and VarToStrDef test for Null first to avoid that.
String Variant::AsString() const {
  switch (FVType) {
    case varEmpty: return String();
    case varString: return FStr;
    case varOleStr: return WideToGBK(FWStr);
    case varBoolean: return FNum.b ? "True" : "False";
    case varSingle: return FloatToStr(Extended(float(FNum.d)));
    case varDouble: return FloatToStr(Extended(FNum.d));
    case varCurrency: return CurrToStr(Currency::FromScaled(FNum.i));
    case varDate: case varSQLTimeStamp: return DateTimeToStr(FNum.d);
    case varFMTBcd: return FStr;
    default:
      if (IsOrdinal()) return FVType == varLongWord ? std::to_string(uint32_t(FNum.i)) : std::to_string(FNum.i);
      RaiseCastError(varString);
  }
}

WideString Variant::AsWideString() const {
  if (FVType == varOleStr) return FWStr;
  return GBKToWide(AsString());
}

Int64 Variant::AsInt64() const {
  switch (FVType) {
    case varEmpty: return 0;
    case varBoolean: return FNum.b ? -1 : 0;
    case varSingle: case varDouble: case varDate: case varSQLTimeStamp:
      return RoundHalfEven(FNum.d, FVType, varInt64, *this);
    // The payload is scaled, so 25000 becomes 2.5 and rounds to 2.
    case varCurrency: return RoundHalfEven(double(FNum.i) / 10000.0, FVType, varInt64, *this);
    case varString: case varOleStr: case varFMTBcd: {
      String s = FVType == varOleStr ? WideToGBK(FWStr) : FStr;
      Int64 v;
      // The integer parse goes first because a double has only 53 bits of precision:
      // "9007199254740993" would come back ending in 992. Text such as "2.5" is left to the float
      // parse and rounds to 2.
      if (TryStrToInt64(s, v)) return v;
      Extended e;
      if (TryStrToFloat(s, e)) return RoundHalfEven(double(e), FVType, varInt64, *this);
      RaiseCastError(varInt64);
    }
    default:
      if (IsOrdinal()) return FNum.i;
      RaiseCastError(varInt64);
  }
}

// Narrows the AsInt64 result. A LongWord above the Integer range keeps its 32 bits and turns
// negative, so 4294967295 gives -1; a value of another type outside the range raises the cast
// error.
Integer Variant::AsInteger() const {
  Int64 v = AsInt64();
  if (FVType == varLongWord || FVType == varInt64) {
    if (v < INT32_MIN || v > INT32_MAX) {
      if (FVType == varLongWord) return Integer(uint32_t(v));  // the original reinterprets LongWord
      RaiseCastError(varInteger);
    }
  } else if (v < INT32_MIN || v > INT32_MAX) {
    RaiseCastError(varInteger);
  }
  return Integer(v);
}

double Variant::AsDouble() const {
  switch (FVType) {
    case varEmpty: return 0;
    case varBoolean: return FNum.b ? -1 : 0;
    case varSingle: case varDouble: case varDate: case varSQLTimeStamp: return FNum.d;
    case varCurrency: return double(FNum.i) / 10000.0;
    case varString: case varOleStr: case varFMTBcd: {
      Extended e;
      if (TryStrToFloat(FVType == varOleStr ? WideToGBK(FWStr) : FStr, e)) return double(e);
      RaiseCastError(varDouble);
    }
    default:
      if (IsOrdinal()) return FVType == varLongWord ? double(uint32_t(FNum.i)) : double(FNum.i);
      RaiseCastError(varDouble);
  }
}

// Words are tried before numbers and ignore case and surrounding spaces, so " true " is True.
// Other text must parse as a number, where "0" is False and "2" is True; text that is neither
// raises.
bool Variant::AsBoolean() const {
  switch (FVType) {
    case varEmpty: return false;
    case varBoolean: return FNum.b;
    case varString: case varOleStr: {
      String s = FVType == varOleStr ? WideToGBK(FWStr) : FStr;
      if (SameText(Trim(s), "True")) return true;
      if (SameText(Trim(s), "False")) return false;
      Extended e;
      if (TryStrToFloat(s, e)) return e != 0;
      RaiseCastError(varBoolean);
    }
    default:
      if (IsNumeric() || FVType == varDate) return AsDouble() != 0;
      RaiseCastError(varBoolean);
  }
}

TDateTime Variant::AsDateTime() const {
  switch (FVType) {
    case varDate: case varSQLTimeStamp: case varDouble: case varSingle: return FNum.d;
    case varString: case varOleStr: {
      Extended e;
      if (TryStrToFloat(FVType == varOleStr ? WideToGBK(FWStr) : FStr, e)) return double(e);
      RaiseCastError(varDate);
    }
    default:
      if (FVType == varEmpty || FVType == varBoolean || IsNumeric()) return AsDouble();
      RaiseCastError(varDate);
  }
}

Int64 Variant::AsCurrencyRaw() const {
  // A Currency payload is returned untouched; through a double, large amounts could lose their
  // last digits.
  if (FVType == varCurrency) return FNum.i;
  double d = AsDouble();
  double scaled = d * 10000.0;
  // The limit applies to the scaled value, so an Int64 of 1000000000000000 scales to 1e19 and
  // raises although it is a valid Int64.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547758e18) RaiseCastError(varCurrency);
  return Int64(std::nearbyint(scaled));
}

// Converts in two steps: an As method turns the value into a native type, then a range check
// guards any narrowing to a smaller integer. A value already of the requested type, arrays
// included, comes back unchanged. Null converts to no other type; a request for varVariant returns
// it as it is.
Variant Variant::AsType(TVarType type) const {
  if (type == FVType) return *this;
  if (FVType == varNull) {
    if (type == varNull || type == varVariant) return *this;
    RaiseCastError(type);
  }
  switch (type) {
    case varEmpty: return Variant();
    case varNull: return Null();
    case varVariant: return *this;
    case varSmallint: {
      Int64 v = AsInt64();
      // Without this check the cast would wrap silently: 40000 would become -25536.
      if (v < INT16_MIN || v > INT16_MAX) RaiseCastError(type);
      return Variant(int16_t(v));
    }
    case varInteger: return Variant(AsInteger());
    case varShortInt: {
      Int64 v = AsInt64();
      if (v < INT8_MIN || v > INT8_MAX) RaiseCastError(type);
      return Variant(int8_t(v));
    }
    case varByte: {
      Int64 v = AsInt64();
      if (v < 0 || v > UINT8_MAX) RaiseCastError(type);
      return Variant(uint8_t(v));
    }
    case varWord: {
      Int64 v = AsInt64();
      if (v < 0 || v > UINT16_MAX) RaiseCastError(type);
      return Variant(uint16_t(v));
    }
    case varLongWord: {
      Int64 v = AsInt64();
      // Negative input raises here, although AsInteger lets a LongWord turn negative: -1 does not
      // become 4294967295.
      if (v < 0 || v > Int64(UINT32_MAX)) RaiseCastError(type);
      return Variant(uint32_t(v));
    }
    case varInt64: return Variant(AsInt64());
    case varSingle: return Variant(float(AsDouble()));
    case varDouble: return Variant(AsDouble());
    case varCurrency: return FromCurrencyRaw(AsCurrencyRaw());
    case varDate: return FromDate(AsDateTime());
    case varSQLTimeStamp: return FromSQLTimeStamp(AsDateTime());
    case varBoolean: return Variant(AsBoolean());
    case varString: return Variant(AsString());
    case varOleStr: return Variant(AsWideString());
    case varFMTBcd: {
      if (IsStr()) {
        Extended e;
        if (!TryStrToFloat(AsString(), e)) RaiseCastError(type);
        // The parse only proves that the text is a number; the trimmed text itself is stored, so
        // digits beyond Extended's precision are kept.
        return FromFMTBcd(Trim(AsString()));
      }
      if (IsNumeric() || FVType == varEmpty) return FromFMTBcd(AsString().empty() ? "0" : AsString());
      RaiseCastError(type);
    }
    default:
      RaiseCastError(type);
  }
}

// Only the top-level value is converted. An array comes back with its storage shared and any 8-bit
// strings inside it as they were.
Variant Variant::ToOleVariant() const {
  if (FVType == varString) return Variant(GBKToWide(FStr));
  return *this;
}

// Both bounds are inclusive. high may be one less than low, which gives an array without elements;
// anything lower raises. Non-byte elements start as Empty whatever elemType says, and take the
// element type when ArrayPut stores into them.
Variant Variant::CreateArray(Integer low, Integer high, TVarType elemType) {
  if (high < low - 1) throw EVariantError("Invalid argument");
  Variant v;
  v.FVType = TVarType(varArray | elemType);
  v.FArr = std::make_shared<TVarArrayStore>();
  v.FArr->ElemType = elemType;
  v.FArr->Low = low;
  size_t n = size_t(Int64(high) - low + 1);
  if (elemType == varByte) v.FArr->Bytes.assign(n, 0);
  else v.FArr->Items.assign(n, Variant());
  return v;
}

Variant Variant::ArrayOf(std::initializer_list<Variant> items) {
  // No items gives high -1, the accepted form of an empty array. Each item keeps its own type, as
  // the element type is varVariant.
  Variant v = CreateArray(0, Integer(items.size()) - 1, varVariant);
  size_t i = 0;
  for (const Variant& it : items) v.FArr->Items[i++] = it;
  return v;
}

Variant Variant::FromBytes(const std::vector<uint8_t>& bytes) { return FromBytes(std::vector<uint8_t>(bytes)); }

// Takes over the buffer without copying the bytes; the low bound stays at its default of 0.
Variant Variant::FromBytes(std::vector<uint8_t>&& bytes) {
  Variant v;
  v.FVType = varArray | varByte;
  v.FArr = std::make_shared<TVarArrayStore>();
  v.FArr->ElemType = varByte;
  v.FArr->Bytes = std::move(bytes);
  return v;
}

Integer Variant::ArrayLowBound() const {
  if (!FArr) throw EVariantError("Variant is not an array");
  return FArr->Low;
}

// An empty array reports one less than its low bound, so a loop from low to high runs no times.
// Low 1 with 3 elements gives 3.
Integer Variant::ArrayHighBound() const {
  if (!FArr) throw EVariantError("Variant is not an array");
  return FArr->Low + FArr->Count() - 1;
}

TVarType Variant::ArrayElemType() const {
  if (!FArr) throw EVariantError("Variant is not an array");
  return FArr->ElemType;
}

Variant Variant::ArrayGet(Integer index) const {
  if (!FArr) throw EVariantError("Variant is not an array");
  // The index counts from the array's low bound: index 5 with Low 3 is offset 2. Int64 keeps the
  // subtraction from overflowing.
  Int64 i = Int64(index) - FArr->Low;
  if (i < 0 || i >= FArr->Count()) throw EVariantError("Variant or safe array index out of bounds");
  if (FArr->ElemType == varByte) return Variant(FArr->Bytes[size_t(i)]);
  return FArr->Items[size_t(i)];
}

// Gives writable storage for an existing array. While other variants share the store it is cloned
// first, so their view does not change. The clone copies Items shallowly: a nested array stays
// shared until it is itself written.
TVarArrayStore& Variant::MutableArray() {
  if (!FArr) throw EVariantError("Variant is not an array");
  if (FArr.use_count() > 1) FArr = std::make_shared<TVarArrayStore>(*FArr);
  return *FArr;
}

// Converts to the element type, so putting "7" into an Integer array stores Integer 7, and 300
// into a byte array raises. The conversion runs before the assignment, so a failure leaves the
// element as it was. varVariant arrays take the value unconverted.
void Variant::ArrayPut(Integer index, const Variant& value) {
  TVarArrayStore& a = MutableArray();
  Int64 i = Int64(index) - a.Low;
  if (i < 0 || i >= a.Count()) throw EVariantError("Variant or safe array index out of bounds");
  if (a.ElemType == varByte) a.Bytes[size_t(i)] = uint8_t(value.AsType(varByte).RawInt());
  else if (a.ElemType == varVariant) a.Items[size_t(i)] = value;
  else a.Items[size_t(i)] = value.AsType(a.ElemType);
}

// Returns a reference into the shared storage, valid only while some variant holds it. A later
// ArrayPut may write into the same buffer or move this variant to a clone, so copy the bytes if
// they must stay fixed.
const std::vector<uint8_t>& Variant::Bytes() const {
  if (!IsByteArray()) throw EVariantError("Variant is not a byte array");
  return FArr->Bytes;
}

// Compares without conversion, so Integer 1 and Int64 1 differ. An array's type code carries its
// element type, so equal codes leave only the low bound and contents to compare.
bool Variant::Identical(const Variant& o) const {
  if (FVType != o.FVType) return false;
  if (IsArray()) {
    if (FArr->Low != o.FArr->Low || FArr->Bytes != o.FArr->Bytes || FArr->Items.size() != o.FArr->Items.size())
      return false;
    for (size_t i = 0; i < FArr->Items.size(); ++i)
      if (!FArr->Items[i].Identical(o.FArr->Items[i])) return false;
    return true;
  }
  switch (FVType) {
    case varEmpty: case varNull: case varInvalid: return true;
    case varString: case varFMTBcd: return FStr == o.FStr;
    case varOleStr: return FWStr == o.FWStr;
    case varBoolean: return FNum.b == o.FNum.b;
    case varSingle: case varDouble: case varDate: case varSQLTimeStamp: return FNum.d == o.FNum.d;
    // Integer kinds, Currency and error codes keep their payload in FNum.i.
    default: return FNum.i == o.FNum.i;
  }
}

bool VarIsClear(const Variant& v) { return v.IsEmpty(); }

String VarToStr(const Variant& v) { return VarToStrDef(v, String()); }

// An empty String variant is not replaced by def; only Null and Unassigned are.
String VarToStrDef(const Variant& v, const String& def) {
  if (v.IsNull() || v.IsEmpty()) return def;
  return v.AsString();
}

WideString VarToWideStr(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return WideString();
  return v.AsWideString();
}

Variant VarAsType(const Variant& v, TVarType type) { return v.AsType(type); }

Variant VarArrayOf(std::initializer_list<Variant> items) { return Variant::ArrayOf(items); }

Variant VarArrayCreate(Integer low, Integer high, TVarType elemType) {
  return Variant::CreateArray(low, high, elemType);
}

// The flag bits are masked off for the lookup and come back as prefixes: varArray | varByte gives
// "Array Byte".
String VarTypeAsText(TVarType type) {
  String base;
  switch (type & varTypeMask) {
    case varEmpty: base = "Empty"; break;
    case varNull: base = "Null"; break;
    case varSmallint: base = "SmallInt"; break;
    case varInteger: base = "Integer"; break;
    case varSingle: base = "Single"; break;
    case varDouble: base = "Double"; break;
    case varCurrency: base = "Currency"; break;
    case varDate: base = "Date"; break;
    case varOleStr: base = "OleStr"; break;
    case varDispatch: base = "Dispatch"; break;
    case varError: base = "Error"; break;
    case varBoolean: base = "Boolean"; break;
    case varVariant: base = "Variant"; break;
    case varUnknown: base = "Unknown"; break;
    case varShortInt: base = "ShortInt"; break;
    case varByte: base = "Byte"; break;
    case varWord: base = "Word"; break;
    case varLongWord: base = "LongWord"; break;
    case varInt64: base = "Int64"; break;
    case varString: base = "String"; break;
    case varAny: base = "Any"; break;
    case varFMTBcd: base = "FMTBcdVariantType"; break;
    case varSQLTimeStamp: base = "SQLTimeStampVariantType"; break;
    default: base = "Unknown"; break;
  }
  // Tested before the flags, because varInvalid has all bits set and would otherwise be named
  // "ByRef Array Unknown".
  if (type == varInvalid) return "Invalid";
  if (type & varArray) base = "Array " + base;
  if (type & varByRef) base = "ByRef " + base;
  return base;
}
