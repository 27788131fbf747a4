// Variant and OleVariant: the platform's tagged value.
//
// Type codes are the platform's (VarType); Null is distinct from Unassigned
// (Empty). Arrays are one-dimensional with a low bound; byte arrays keep
// their bytes contiguous (data and parameter packets travel in them). Copies
// share array storage until one side writes (copy on write), so a Variant
// behaves as a value like the original's.
//
// Conversions follow one table (see Variant.cpp) and raise EVariantError
// "Could not convert variant of type (%s) into type (%s)". Comparison and
// arithmetic live in VariantOps. OleVariant is the same class; ToOleVariant()
// turns 8-bit strings into OleStr where the original's type was OleVariant.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"

using TVarType = uint16_t;

enum : TVarType {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varDispatch = 0x0009,
  varError = 0x000A,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varUnknown = 0x000D,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varFMTBcd = 0x0105,         // custom kind: a decimal held as its text
  varSQLTimeStamp = 0x0106,   // custom kind: a date-time
  varString = 0x0100,
  varAny = 0x0101,
  varTypeMask = 0x0FFF,
  varArray = 0x2000,
  varByRef = 0x4000,
  varInvalid = 0xFFFF,        // the explicit invalid state (no value at all)
};

class Variant;
using OleVariant = Variant;

struct TVarArrayStore;

class Variant {
 public:
  Variant() = default;  // Unassigned
  Variant(bool v) : FVType(varBoolean) { FNum.b = v; }
  Variant(int8_t v) : FVType(varShortInt) { FNum.i = v; }
  Variant(uint8_t v) : FVType(varByte) { FNum.i = v; }
  Variant(int16_t v) : FVType(varSmallint) { FNum.i = v; }
  Variant(uint16_t v) : FVType(varWord) { FNum.i = v; }
  Variant(int32_t v) : FVType(varInteger) { FNum.i = v; }
  Variant(uint32_t v) : FVType(varLongWord) { FNum.i = v; }
  Variant(int64_t v) : FVType(varInt64) { FNum.i = v; }
  Variant(long long v) : FVType(varInt64) { FNum.i = v; }
  Variant(float v) : FVType(varSingle) { FNum.d = v; }
  Variant(double v) : FVType(varDouble) { FNum.d = v; }
  Variant(long double v) : FVType(varDouble) { FNum.d = double(v); }
  Variant(const char* v) : FVType(varString), FStr(v ? v : "") {}
  Variant(const String& v) : FVType(varString), FStr(v) {}
  Variant(String&& v) : FVType(varString), FStr(std::move(v)) {}
  Variant(std::string_view v) : FVType(varString), FStr(v) {}
  Variant(const char16_t* v) : FVType(varOleStr), FWStr(v ? v : u"") {}
  Variant(const WideString& v) : FVType(varOleStr), FWStr(v) {}

  static Variant Null();
  static Variant Unassigned() { return Variant(); }
  static Variant Invalid();
  static Variant FromDate(TDateTime v);
  static Variant FromCurrencyRaw(Int64 scaled);   // amount * 10000
  static Variant FromFMTBcd(const String& decimalText);
  static Variant FromSQLTimeStamp(TDateTime v);
  static Variant FromError(int32_t code);

  TVarType VType() const { return FVType; }
  bool IsEmpty() const { return FVType == varEmpty; }
  bool IsNull() const { return FVType == varNull; }
  bool IsInvalid() const { return FVType == varInvalid; }
  bool IsArray() const { return (FVType & varArray) != 0; }
  // Integer kinds (ShortInt .. Int64, Byte, Word, LongWord, SmallInt).
  bool IsOrdinal() const;
  // Integer kinds, Single, Double, Currency, FMTBcd.
  bool IsNumeric() const;
  bool IsFloat() const { return FVType == varSingle || FVType == varDouble; }
  bool IsStr() const { return FVType == varString || FVType == varOleStr; }

  // Conversions by the one table; raise EVariantError where it says so.
  String AsString() const;
  WideString AsWideString() const;
  Integer AsInteger() const;
  Int64 AsInt64() const;
  double AsDouble() const;
  Extended AsExtended() const { return AsDouble(); }
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  Int64 AsCurrencyRaw() const;  // amount * 10000

  // The value converted to another type code (VarAsType).
  Variant AsType(TVarType type) const;
  // 8-bit strings become OleStr, as an OleVariant parameter does.
  Variant ToOleVariant() const;

  // Arrays: one dimension, [Low .. High].
  static Variant CreateArray(Integer low, Integer high, TVarType elemType);
  static Variant ArrayOf(std::initializer_list<Variant> items);
  static Variant FromBytes(const std::vector<uint8_t>& bytes);
  static Variant FromBytes(std::vector<uint8_t>&& bytes);
  Integer ArrayLowBound() const;
  Integer ArrayHighBound() const;
  Integer ArrayCount() const { return ArrayHighBound() - ArrayLowBound() + 1; }
  TVarType ArrayElemType() const;
  Variant ArrayGet(Integer index) const;
  void ArrayPut(Integer index, const Variant& value);
  // The bytes of a byte array (varArray | varByte); raises for anything else.
  const std::vector<uint8_t>& Bytes() const;
  bool IsByteArray() const { return FVType == (varArray | varByte); }

  // Raw payloads, for streams that store the native bytes.
  Int64 RawInt() const { return FNum.i; }
  double RawDouble() const { return FNum.d; }
  const String& RawStr() const { return FStr; }
  const WideString& RawWStr() const { return FWStr; }

  // Same type and same payload (no conversion); for tests and caches.
  bool Identical(const Variant& other) const;

  [[noreturn]] void RaiseCastError(TVarType to) const;

 private:
  TVarType FVType = varEmpty;
  union {
    Int64 i;
    double d;
    bool b;
  } FNum{0};
  String FStr;     // varString, varFMTBcd (decimal text)
  WideString FWStr;
  std::shared_ptr<TVarArrayStore> FArr;

  TVarArrayStore& MutableArray();
};

// The platform's free functions over variants.
inline TVarType VarType(const Variant& v) { return v.VType(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
inline bool VarIsStr(const Variant& v) { return v.IsStr(); }
inline bool VarIsNumeric(const Variant& v) { return v.IsNumeric(); }
bool VarIsClear(const Variant& v);
// Null and Unassigned give ""; everything else its text.
String VarToStr(const Variant& v);
String VarToStrDef(const Variant& v, const String& def);
WideString VarToWideStr(const Variant& v);
Variant VarAsType(const Variant& v, TVarType type);
// The platform's name of a type code, as in its conversion error texts.
String VarTypeAsText(TVarType type);
Variant VarArrayOf(std::initializer_list<Variant> items);
Variant VarArrayCreate(Integer low, Integer high, TVarType elemType);
inline Integer VarArrayLowBound(const Variant& v) { return v.ArrayLowBound(); }
inline Integer VarArrayHighBound(const Variant& v) { return v.ArrayHighBound(); }
inline Integer VarArrayDimCount(const Variant& v) { return v.IsArray() ? 1 : 0; }

