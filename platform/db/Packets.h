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
//   data packet  := "KPDP" u8 version(=1 or 2)
//                   u32 fieldCount
//                   fieldCount * ( text name, u8 dataType, u32 size
//                                  [version 2: u8 flags] )
//                   u32 recordCount
//                   recordCount * fieldCount * value
//   param packet := "KPPP" u8 version(=1)
//                   u32 paramCount
//                   paramCount * ( text name, u8 dataType, u8 paramType, value )
//
// dataType is the TFieldType ordinal, paramType the TParamType ordinal.
// size is a string field's length in bytes (0 for other types). flags
// bit 0: the size was measured from the texts, not declared (the field
// still grows with what it holds); other bits are refused. A packet is
// written as version 2 only when a field has a flag.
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
  // Size is what the texts measured, not a declared limit.
  bool Measured = false;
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

// ---- rows value by value ---------------------------------------------------

// Where a result set goes, value by value and row by row: a data packet
// being written (TDataPacketWriter), a client dataset being filled
// (TClientDataSet::Fill), a packet being collected (TDataPacketBuilder).
// Begin names the columns first; a column of type ftUnknown takes the
// type of its first non-null value, and a text column's size is what its
// texts need, so a producer that learns types and sizes only from the
// rows (SQLite) never holds its rows back. Texts are GBK. Value takes any
// value the packet format carries; the typed calls are its quick forms
// (Int: an integer variant, 32-bit when it fits; Float: a double; Text:
// a string).
class TRowFill {
 public:
  virtual ~TRowFill() = default;
  virtual void Begin(const std::vector<TPacketField>& fields) = 0;
  // How many rows follow, when the producer knows it (room is made once).
  virtual void Expect(size_t /*rows*/) {}
  virtual void Null() = 0;
  virtual void Int(Int64 v) = 0;
  virtual void Float(double v) = 0;
  virtual void Text(std::string_view gbk) = 0;
  virtual void Value(const Variant& v) = 0;
  virtual void EndRow() = 0;
};

// A data packet written in one pass. The header's field types, text sizes
// and record count are written in place by Finish; a field that is still
// ftUnknown then becomes ftString. The rows are collected in chunks and
// joined once by Finish, each chunk freed as it is copied: one growing
// buffer would, on its last doubling, hold the rows twice over (a month's
// lines are hundreds of megabytes), the chunks hold them about once. A
// chunk is large enough that the heap maps it on its own and gives its
// pages back when it is freed; a freed run inside the heap would stay
// resident beside the joined packet.
class TDataPacketWriter : public TRowFill {
 public:
  // AChunk: the bytes of rows a chunk holds before the next one starts.
  explicit TDataPacketWriter(size_t AChunk = kChunk);
  void Begin(const std::vector<TPacketField>& fields) override;
  void Null() override;
  void Int(Int64 v) override;
  void Float(double v) override;
  void Text(std::string_view gbk) override;
  void Value(const Variant& v) override;
  void EndRow() override;
  // Fields whose sizes Finish leaves as Begin gave them (a declared
  // size); the others get their longest text (at least 1).
  void KeepDeclaredSizes() { FKeepSizes = true; }
  Variant Finish();

 private:
  void Put(const void* p, size_t n);
  void Seen(TFieldType t);
  void Next(const char* what);
  static constexpr size_t kChunk = size_t(64) << 20;
  size_t FChunk;
  std::vector<uint8_t> FHead;                   // magic, version, fields, count
  std::vector<std::vector<uint8_t>> FChunks;    // full chunks of rows
  std::vector<uint8_t> FBytes;                  // what is being written
  std::vector<TPacketField> FFields;
  std::vector<size_t> FFieldAt;  // offset of each field's type byte
  size_t FCountAt = 0;
  size_t FCol = 0;
  uint64_t FRecords = 0;
  bool FKeepSizes = false;
  bool FBegun = false;
};

// The rows collected into a TDataPacket (for the callers that want the
// records as values).
class TDataPacketBuilder : public TRowFill {
 public:
  explicit TDataPacketBuilder(TDataPacket& p) : FP(p) {}
  void Begin(const std::vector<TPacketField>& fields) override;
  void Null() override;
  void Int(Int64 v) override;
  void Float(double v) override;
  void Text(std::string_view gbk) override;
  void Value(const Variant& v) override;
  void EndRow() override;
  // Unknown types become ftString; text sizes their longest text.
  void Finish();

 private:
  void Add(Variant&& v);
  TDataPacket& FP;
  std::vector<Variant> FRow;
};

// Reads a data packet in one pass into a fill: Begin with the packet's
// fields as declared, then every value (EPacketError for a damaged packet,
// which may come after some rows were handed over). Answers the record
// count.
uint32_t ReadDataPacket(const Variant& data, TRowFill& fill);

Variant EncodeParamPacket(const std::vector<TPacketParam>& params);
std::vector<TPacketParam> DecodeParamPacket(const Variant& data);
