// The native bytes of every field type: what a record buffer holds for a
// field, and what the in-memory dataset's binary stream carries. One place
// fixes them so that buffers, streams and field classes agree.
//
// Layout per type (little-endian):
//   string        Size + 1 bytes, zero-terminated GBK text
//   smallint      2 bytes signed           word       2 bytes unsigned
//   integer       4 bytes signed           autoinc    4 bytes signed
//   boolean       2 bytes, 0 = False, any other = True (first byte decides)
//   float         8-byte IEEE double       currency   8-byte IEEE double
//   BCD, FMTBcd   34 bytes TBcd: precision, sign(0x80)|scale, 32 bytes of
//                 packed decimal digits (two per byte, high nibble first)
//   date          4 bytes signed: days since 0001-01-01, counting that day as 1
//   time          4 bytes signed: milliseconds since midnight
//   date-time     8-byte double: date number * 86400000 + milliseconds
//   large integer 8 bytes signed
//   wide string   8 bytes: a handle into the dataset's side table (0 = none)
//   blob kinds    no bytes in the value part; a pointer-sized slot per blob
//                 field after the record information holds a handle
// Handles are 64-bit numbers, never pointers: a buffer copied byte-wise
// would otherwise share what it points at. TFieldHandleTable owns the
// strings behind them; whoever copies a buffer clones its handles.
#pragma once

#include <cstring>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"

enum class TFieldType : uint8_t {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
  ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
  ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT,
  ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid,
  ftTimeStamp, ftFMTBcd
};
constexpr int FieldTypeCount = int(TFieldType::ftFMTBcd) + 1;

// The platform's type names ("String", "Integer", ... "FMTBcd").
String FieldTypeName(TFieldType t);
// Blob kinds: blob, memo, graphic, formatted memo, both OLE kinds, typed binary.
bool IsBlobFieldType(TFieldType t);

// Bytes of a field's native value in a record buffer (0 for blob kinds).
Integer NativeFieldSize(TFieldType t, Integer size);


// Conversions between TDateTime and the native date, time and date-time
// forms. They refuse values outside the platform's range with EConvertError.
Integer DateTimeToNativeDate(TDateTime v);
Integer DateTimeToNativeTime(TDateTime v);
double DateTimeToNativeDateTime(TDateTime v);
TDateTime NativeDateToDateTime(Integer days);
TDateTime NativeTimeToDateTime(Integer msecs);
TDateTime NativeDateTimeToDateTime(double msecs);

// ---- packed decimal ----------------------------------------------------

struct TBcd {
  uint8_t Precision = 0;          // digits held, 1..64
  uint8_t SignSpecialPlaces = 0;  // bit 7: negative; bits 0..5: digits after the point
  uint8_t Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34);

// Decimal text ("-12.340", "5", ".5") to BCD; EConvertError "'%s' is not a
// valid BCD value" for anything else or more than 64 digits.
TBcd StrToBcd(std::string_view text);
bool TryStrToBcd(std::string_view text, TBcd& out);
// General form: no exponent, no trailing zeros after the point, "0" for zero.
String BcdToStr(const TBcd& bcd);
// -1, 0, 1 by numeric value (zero is zero whatever its sign or scale).
int BcdCompare(const TBcd& a, const TBcd& b);
double BcdToDouble(const TBcd& bcd);
TBcd DoubleToBcd(double v);
// Currency as the amount times 10000; BCD to currency rounds half to even
// at the fourth decimal and raises EConvertError past the currency range.
Int64 BcdToCurrencyRaw(const TBcd& bcd);
// False, and nothing raised, beyond the currency range.
bool TryBcdToCurrencyRaw(const TBcd& bcd, Int64& out);
TBcd CurrencyRawToBcd(Int64 scaled);

// ---- side table of handles ----------------------------------------------

// Owned wide strings and byte strings (blobs) addressed by 64-bit handles;
// 0 is no value. Each dataset owns one.
class TFieldHandleTable {
 public:
  uint64_t NewWide(WideString value);
  const WideString& Wide(uint64_t h) const;
  WideString& MutableWide(uint64_t h);
  uint64_t NewBlob(String value);
  const String& Blob(uint64_t h) const;
  String& MutableBlob(uint64_t h);
  // Frees the handle's value; 0 is ignored.
  void Free(uint64_t h);
  // A fresh handle holding a copy; 0 for 0.
  uint64_t Clone(uint64_t h);
  // Live handles (for leak checks).
  size_t LiveCount() const { return FLive; }

 private:
  struct Entry {
    bool Used = false;
    bool IsWide = false;
    WideString W;
    String B;
  };
  Entry& At(uint64_t h);
  const Entry& At(uint64_t h) const;
  uint64_t Alloc();
  std::vector<Entry> FEntries;
  std::vector<uint64_t> FFree;
  size_t FLive = 0;
};

// Unaligned reads and writes of native values.
template <class T>
inline T LoadNative(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void StoreNative(void* p, const T& v) {
  std::memcpy(p, &v, sizeof v);
}
