// Data packets and parameter packets: how datasets and parameter lists
// cross the boundary between the host and the plug-in.
//
// The original handed provider data packets (a client dataset's Data) and
// provider parameter packets (PackageParams) across in an OleVariant. Here
// both are our own binary formats, carried in a byte-array Variant
// (varArray | varByte). This one codec is used by both sides: the plug-in
// reads data packets into TClientDataSet and packs TParams; the host
// stand-in writes data packets from its database and reads parameters.
//
// Byte layout (all integers little-endian):
//
//   value      := vtype:u16 payload
//                 vtype is the Variant type code; payload by kind:
//                   varEmpty, varNull                  nothing
//                   varBoolean                         u8 (0 or 1)
//                   varShortInt..varInt64, varSmallint,
//                   varInteger, varByte, varWord,
//                   varLongWord                        i64
//                   varSingle, varDouble, varDate,
//                   varSQLTimeStamp                    f64 (IEEE bits)
//                   varCurrency                        i64 (amount * 10000)
//                   varString, varFMTBcd               u32 n, n bytes (GBK)
//                   varOleStr                          u32 n, n UTF-16LE units
//                   varArray|varByte                   u32 n, n bytes
//                 any other type code is refused on both sides.
//   text       := u32 n, n bytes (GBK)
//
//   data packet  := "KPDP" u8 version(=1)
//                   u32 fieldCount
//                   fieldCount * ( text name, u8 dataType, u32 size )
//                   u32 recordCount
//                   recordCount * fieldCount * value
//   param packet := "KPPP" u8 version(=1)
//                   u32 paramCount
//                   paramCount * ( text name, u8 dataType, u8 paramType, value )
//
// dataType is the TFieldType ordinal, paramType the TParamType ordinal.
// size is a string field's length in bytes (0 for other types).
//
// The reader trusts nothing: every count and length is checked against the
// bytes that are left before it is used, enumeration bytes are range
// checked, and trailing bytes are an error. Bad input raises EPacketError
// with a text that says what was wrong and where; nothing is half-read into
// the caller's objects.
#pragma once

#include <vector>

#include "platform/db/FieldBytes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

KELO_EXCEPTION(EPacketError, Exception);

// TFieldType (with the original's ordinals) and FieldTypeCount are the
// native field header's.


// The kind of a stored-procedure parameter, with the original's ordinals.
enum class TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
constexpr uint8_t ParamTypeCount = uint8_t(TParamType::ptResult) + 1;

struct TPacketField {
  String Name;
  TFieldType DataType = TFieldType::ftUnknown;
  uint32_t Size = 0;
};

// A dataset's fields and records as one packet carries them. Every record
// holds exactly one value per field.
struct TDataPacket {
  std::vector<TPacketField> Fields;
  std::vector<std::vector<Variant>> Records;
};

struct TPacketParam {
  String Name;
  TFieldType DataType = TFieldType::ftUnknown;
  TParamType ParamType = TParamType::ptUnknown;
  Variant Value;
};

// True when v is a packet-sized byte array that starts with the data or
// parameter packet's magic; says nothing about the rest.
bool IsDataPacket(const Variant& v);
bool IsParamPacket(const Variant& v);

// Raise EPacketError for a record whose width differs from the fields or a
// value of a type the format does not carry.
Variant EncodeDataPacket(const TDataPacket& packet);
TDataPacket DecodeDataPacket(const Variant& data);

Variant EncodeParamPacket(const std::vector<TPacketParam>& params);
std::vector<TPacketParam> DecodeParamPacket(const Variant& data);
