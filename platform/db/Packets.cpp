// Reader and writer of the data and parameter packets; the byte layout is
// documented in Packets.h.
#include "platform/db/Packets.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/rtl/Format.h"

namespace {

constexpr uint8_t PacketVersion = 1;
// A data packet whose fields carry flags (a text size measured from the
// data); written only when a field has one, so other packets stay as they
// were.
constexpr uint8_t FlaggedPacketVersion = 2;
// The one flag bit defined so far; the reader refuses a field with another bit set.
constexpr uint8_t MeasuredSizeFlag = 1;
constexpr char DataMagic[4] = {'K', 'P', 'D', 'P'};
constexpr char ParamMagic[4] = {'K', 'P', 'P', 'P'};

// Smallest encodings, used to bound counts before anything is allocated.
constexpr size_t MinValueBytes = 2;                     // a type code with no payload
constexpr size_t MinFieldBytes = 4 + 1 + 4;             // empty name, type, size
constexpr size_t MinParamBytes = 4 + 1 + 1 + MinValueBytes;

// The wire forms a value can take after its type code. Several variant types share a form, and the
// type code tells them apart again on reading.
enum class TPayload { None, Bool, Int, Float, Text, Wide, Bytes, Refused };

// Writer and reader both choose the form here, so the two sides cannot disagree. A type added to
// an existing form may also need a case in ValueOf or IntValue, or it comes back as that form's
// default kind.
TPayload PayloadOf(TVarType t) {
  switch (t) {
    case varEmpty: case varNull: return TPayload::None;
    case varBoolean: return TPayload::Bool;
    case varShortInt: case varByte: case varSmallint: case varWord: case varInteger: case varLongWord:
    case varInt64: case varCurrency:
      return TPayload::Int;
    case varSingle: case varDouble: case varDate: case varSQLTimeStamp: return TPayload::Float;
    case varString: case varFMTBcd: return TPayload::Text;
    case varOleStr: return TPayload::Wide;
    case varArray | varByte: return TPayload::Bytes;
    default: return TPayload::Refused;
  }
}

// Collects a packet by appending, with numbers cut into bytes by shifting, so the output is
// little-endian on every host.
class TPacketWriter {
 public:
  void Raw(const void* p, size_t n) {
    auto b = static_cast<const uint8_t*>(p);
    FBytes.insert(FBytes.end(), b, b + n);
  }
  void U8(uint8_t v) { FBytes.push_back(v); }
  void U16(uint16_t v) {
    for (int i = 0; i < 2; ++i) FBytes.push_back(uint8_t(v >> (8 * i)));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) FBytes.push_back(uint8_t(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) FBytes.push_back(uint8_t(v >> (8 * i)));
  }
  // Counts and lengths are 32 bits wide in the packet; a larger one is refused here instead of
  // being cut.
  void Count(size_t n, const char* what) {
    if (n > 0xFFFFFFFFu) throw EPacketError(Format("Packet too large: %s count %d", {what, Int64(n)}));
    U32(uint32_t(n));
  }
  void Text(const String& s) {
    Count(s.size(), "text length");
    Raw(s.data(), s.size());
  }
  // The type code is written inside each case, so a refused type throws before it has added a
  // byte.
  void Value(const Variant& v) {
    TVarType t = v.VType();
    switch (PayloadOf(t)) {
      case TPayload::None: U16(t); return;
      case TPayload::Bool: U16(t); U8(v.AsBoolean() ? 1 : 0); return;
      // Integers take eight bytes whatever their declared width, and currency travels as its raw
      // scaled integer, so no decimals are lost.
      case TPayload::Int: U16(t); U64(uint64_t(v.RawInt())); return;
      case TPayload::Float: {
        U16(t);
        double d = v.RawDouble();
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        U64(bits);
        return;
      }
      case TPayload::Text: U16(t); Text(v.RawStr()); return;
      case TPayload::Wide: {
        U16(t);
        const WideString& w = v.RawWStr();
        // The count is in 16-bit units, not bytes; the reader checks it with two bytes per unit.
        Count(w.size(), "text length");
        for (char16_t c : w) U16(uint16_t(c));
        return;
      }
      case TPayload::Bytes: {
        U16(t);
        const auto& b = v.Bytes();
        Count(b.size(), "byte length");
        Raw(b.data(), b.size());
        return;
      }
      case TPayload::Refused: break;
    }
    throw EPacketError(Format("A packet cannot carry a value of type %s", {VarTypeAsText(t)}));
  }
  // Moves the bytes out, so this is the last call on a writer.
  std::vector<uint8_t> Take() { return std::move(FBytes); }

 private:
  std::vector<uint8_t> FBytes;
};

// Reads a packet front to back through FPos, checking the bytes left before each read. It refers
// to the caller's bytes without copying them, so they must outlive the reader and stay unchanged.
class TPacketReader {
 public:
  TPacketReader(const std::vector<uint8_t>& bytes, const char* kind) : FBytes(bytes), FKind(kind) {}

  size_t Left() const { return FBytes.size() - FPos; }

  // Marked noreturn so that ValueOf may end with a call to it. The reported position is where
  // reading stopped, after whatever was already consumed.
  [[noreturn]] void Fail(const String& what) const {
    throw EPacketError(Format("Bad %s: %s at byte %d", {FKind, what, Int64(FPos)}));
  }
  void Need(size_t n, const char* what) const {
    // Compares against what is left rather than adding n to FPos, a sum that could wrap for a huge
    // n.
    if (n > Left()) Fail(Format("%s needs %d bytes, %d left", {what, Int64(n), Int64(Left())}));
  }
  uint8_t U8(const char* what) {
    Need(1, what);
    return FBytes[FPos++];
  }
  uint16_t U16(const char* what) {
    Need(2, what);
    uint16_t v = uint16_t(FBytes[FPos] | (FBytes[FPos + 1] << 8));
    FPos += 2;
    return v;
  }
  uint32_t U32(const char* what) {
    Need(4, what);
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | FBytes[FPos + i];
    FPos += 4;
    return v;
  }
  uint64_t U64(const char* what) {
    Need(8, what);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | FBytes[FPos + i];
    FPos += 8;
    return v;
  }
  // A count of items of at least minBytes each, checked against what is left.
  uint32_t Count(size_t minBytes, const char* what) {
    uint32_t n = U32(what);
    // Bounds what callers allocate from a count by the packet's own size. With 9 bytes left and
    // items of at least 2 bytes, a count above 4 fails. Dividing avoids overflow, and a minBytes
    // of 0 skips the check, leaving it to the caller.
    if (minBytes > 0 && n > Left() / minBytes)
      Fail(Format("%s %u exceeds what the remaining %d bytes can hold", {what, n, Int64(Left())}));
    return n;
  }
  String Text(const char* what) {
    // Count with one byte per item has already proved that n bytes are there, so the copy needs no
    // further check.
    uint32_t n = Count(1, what);
    String s(reinterpret_cast<const char*>(FBytes.data() + FPos), n);
    FPos += n;
    return s;
  }
  // Answers the version: PacketVersion, or up to newest where the kind
  // has later ones.
  uint8_t Magic(const char (&magic)[4], uint8_t newest = PacketVersion) {
    // Must be the first read: the magic is compared at the start of the bytes and FPos is then set
    // behind it. The five bytes are the magic plus the version.
    Need(5, "header");
    if (std::memcmp(FBytes.data(), magic, 4) != 0) Fail("wrong magic");
    FPos = 4;
    uint8_t version = U8("version");
    if (version < PacketVersion || version > newest) Fail(Format("unknown version %d", {Int64(version)}));
    return version;
  }
  // A field's name, type, size and (from version 2) flags.
  void Field(TPacketField& f, uint8_t version) {
    f.Name = Text("field name");
    f.DataType = FieldType();
    f.Size = U32("field size");
    // Version 1 has no flags byte; reading one would swallow the first byte of the next field.
    if (version < FlaggedPacketVersion) return;
    const uint8_t flags = U8("field flags");
    // An unknown bit is refused, as its meaning could not be honoured.
    if (flags & ~MeasuredSizeFlag) Fail(Format("field flags %d unknown", {Int64(flags)}));
    f.Measured = (flags & MeasuredSizeFlag) != 0;
  }
  TFieldType FieldType() {
    uint8_t t = U8("field type");
    // Checked before the cast, so later code can rely on a declared enum value.
    if (t >= FieldTypeCount) Fail(Format("field type %d out of range", {Int64(t)}));
    return TFieldType(t);
  }
  TParamType ParamType() {
    uint8_t t = U8("parameter type");
    if (t >= ParamTypeCount) Fail(Format("parameter type %d out of range", {Int64(t)}));
    return TParamType(t);
  }
  Variant Value() { return ValueOf(U16("value type")); }
  // The rest of a value whose type code was read.
  Variant ValueOf(TVarType t) {
    switch (PayloadOf(t)) {
      // Null and empty are different variants and come back as they were written.
      case TPayload::None: return t == varNull ? Variant::Null() : Variant();
      case TPayload::Bool: {
        uint8_t b = U8("boolean");
        if (b > 1) Fail("boolean is neither 0 nor 1");
        return Variant(b == 1);
      }
      case TPayload::Int: return IntValue(t, Int64(U64("integer")));
      // All four types travel as the eight bytes of a double; the type code decides which kind of
      // variant is rebuilt.
      case TPayload::Float: {
        uint64_t bits = U64("float");
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (t == varSingle) return Variant(float(d));
        if (t == varDate) return Variant::FromDate(d);
        if (t == varSQLTimeStamp) return Variant::FromSQLTimeStamp(d);
        return Variant(d);
      }
      case TPayload::Text: {
        String s = Text("text");
        return t == varFMTBcd ? Variant::FromFMTBcd(s) : Variant(std::move(s));
      }
      case TPayload::Wide: {
        uint32_t n = Count(2, "wide text length");
        WideString w(n, u'\0');
        for (uint32_t i = 0; i < n; ++i) w[i] = char16_t(U16("wide char"));
        return Variant(w);
      }
      case TPayload::Bytes: {
        uint32_t n = Count(1, "byte length");
        std::vector<uint8_t> b(FBytes.begin() + FPos, FBytes.begin() + FPos + n);
        FPos += n;
        return Variant::FromBytes(std::move(b));
      }
      case TPayload::Refused: break;
    }
    Fail(Format("value type $%x not allowed", {Int64(t)}));
  }
  // A text's bytes, valid while the packet is.
  std::string_view TextView(const char* what) {
    // Unlike Text this copies nothing, so the view dies with the packet's bytes.
    uint32_t n = Count(1, what);
    std::string_view s(reinterpret_cast<const char*>(FBytes.data() + FPos), n);
    FPos += n;
    return s;
  }
  double Float(const char* what) {
    uint64_t bits = U64(what);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  Int64 Int(TVarType t) {
    Int64 v = Int64(U64("integer"));
    // ReadDataPacket calls this for varInteger and varInt64 without building a variant. The range
    // check matches the one in IntValue, so both ways of decoding refuse the same values.
    if (t == varInteger && (v < INT32_MIN || v > INT32_MAX)) Fail(Format("integer %d out of range for its type", {v}));
    return v;
  }
  void End() {
    // Leftover bytes mean that the counts and the contents disagree, so the packet is refused even
    // though all its values were read.
    if (Left() != 0) Fail(Format("%d trailing bytes", {Int64(Left())}));
  }

 private:
  // Integers keep their declared kind; a value outside the kind's range is
  // refused rather than silently truncated.
  Variant IntValue(TVarType t, Int64 v) {
    // Integers arrive as 64 bits, so each narrower kind is checked before its cast: 300 marked
    // varByte fails instead of turning into 44.
    auto in = [&](Int64 lo, Int64 hi) {
      if (v < lo || v > hi) Fail(Format("integer %d out of range for its type", {v}));
    };
    switch (t) {
      case varShortInt: in(-128, 127); return Variant(int8_t(v));
      case varByte: in(0, 255); return Variant(uint8_t(v));
      case varSmallint: in(-32768, 32767); return Variant(int16_t(v));
      case varWord: in(0, 65535); return Variant(uint16_t(v));
      case varInteger: in(INT32_MIN, INT32_MAX); return Variant(int32_t(v));
      case varLongWord: in(0, UINT32_MAX); return Variant(uint32_t(v));
      case varCurrency: return Variant::FromCurrencyRaw(v);
      default: return Variant(int64_t(v));
    }
  }

  const std::vector<uint8_t>& FBytes;
  const char* FKind;
  size_t FPos = 0;
};

// Looks at the magic and the minimum length alone, so decoding may still fail on the version or
// the contents.
bool HasMagic(const Variant& v, const char (&magic)[4]) {
  if (!v.IsByteArray()) return false;
  const auto& b = v.Bytes();
  return b.size() >= 5 && std::memcmp(b.data(), magic, 4) == 0;
}

// The reference points into the variant, which must therefore outlive a reader built on it.
const std::vector<uint8_t>& PacketBytes(const Variant& v, const char* kind) {
  if (!v.IsByteArray())
    throw EPacketError(Format("Bad %s: expected a byte array, got %s", {kind, VarTypeAsText(v.VType())}));
  return v.Bytes();
}

}  // namespace

bool IsDataPacket(const Variant& v) { return HasMagic(v, DataMagic); }
bool IsParamPacket(const Variant& v) { return HasMagic(v, ParamMagic); }

Variant EncodeDataPacket(const TDataPacket& packet) {
  TPacketWriter w;
  w.Raw(DataMagic, 4);
  // One measured field switches the whole packet to version 2, and then each field carries a flags
  // byte, 0 for those not measured.
  const bool flagged = std::any_of(packet.Fields.begin(), packet.Fields.end(), [](const TPacketField& f) { return f.Measured; });
  w.U8(flagged ? FlaggedPacketVersion : PacketVersion);
  w.Count(packet.Fields.size(), "field");
  for (const TPacketField& f : packet.Fields) {
    w.Text(f.Name);
    w.U8(uint8_t(f.DataType));
    w.U32(f.Size);
    if (flagged) w.U8(f.Measured ? MeasuredSizeFlag : 0);
  }
  w.Count(packet.Records.size(), "record");
  for (size_t r = 0; r < packet.Records.size(); ++r) {
    const auto& rec = packet.Records[r];
    // The packet stores no value count per record; the reader takes one value per field, so an
    // uneven record would shift all that follow.
    if (rec.size() != packet.Fields.size())
      throw EPacketError(Format("Record %d has %d values for %d fields",
                                {Int64(r), Int64(rec.size()), Int64(packet.Fields.size())}));
    for (const Variant& v : rec) w.Value(v);
  }
  return Variant::FromBytes(w.Take());
}

TDataPacket DecodeDataPacket(const Variant& data) {
  const char* kind = "data packet";
  TPacketReader r(PacketBytes(data, kind), kind);
  const uint8_t version = r.Magic(DataMagic, FlaggedPacketVersion);
  TDataPacket p;
  uint32_t fieldCount = r.Count(MinFieldBytes, "field count");
  p.Fields.resize(fieldCount);
  for (TPacketField& f : p.Fields) r.Field(f, version);
  // Records of no fields would take no bytes, so nothing bounds their count.
  uint32_t recordCount = r.Count(fieldCount * MinValueBytes, "record count");
  // Without fields the minimum record size is 0 and Count checks nothing, so this test has to come
  // before the resize below.
  if (fieldCount == 0 && recordCount != 0) r.Fail("records without fields");
  p.Records.resize(recordCount);
  for (auto& rec : p.Records) {
    rec.reserve(fieldCount);
    for (uint32_t i = 0; i < fieldCount; ++i) rec.push_back(r.Value());
  }
  r.End();
  return p;
}

// ---- rows value by value ---------------------------------------------------------

TDataPacketWriter::TDataPacketWriter(size_t AChunk) : FChunk(std::max<size_t>(AChunk, 1)) {
  FBytes.reserve(4096);
  Put(DataMagic, 4);
  // The version sits at byte 4, where Begin overwrites it if a field is flagged.
  FBytes.push_back(PacketVersion);
}

void TDataPacketWriter::Put(const void* p, size_t n) {
  auto b = static_cast<const uint8_t*>(p);
  FBytes.insert(FBytes.end(), b, b + n);
}

namespace {

template <class T>
void PutLE(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof v];
  for (size_t i = 0; i < sizeof v; ++i) b[i] = uint8_t(uint64_t(v) >> (8 * i));
  out.insert(out.end(), b, b + sizeof v);
}

// Overwrites bytes already present and does not grow the vector, so the place must have been
// written before.
template <class T>
void PatchLE(std::vector<uint8_t>& out, size_t at, T v) {
  for (size_t i = 0; i < sizeof v; ++i) out[at + i] = uint8_t(uint64_t(v) >> (8 * i));
}

}  // namespace

// Writes the header with provisional types and sizes and a zero record count. Finish patches all
// three once the rows have shown the real values.
void TDataPacketWriter::Begin(const std::vector<TPacketField>& fields) {
  if (FBegun) throw EPacketError("Packet fields given twice");
  FBegun = true;
  FFields = fields;
  if (FFields.size() > 0xFFFFFFFFu) throw EPacketError("Packet too large: field count");
  const bool flagged = std::any_of(FFields.begin(), FFields.end(), [](const TPacketField& f) { return f.Measured; });
  if (flagged) FBytes[4] = FlaggedPacketVersion;
  PutLE(FBytes, uint32_t(FFields.size()));
  for (const TPacketField& f : FFields) {
    if (f.Name.size() > 0xFFFFFFFFu) throw EPacketError("Packet too large: text length");
    PutLE(FBytes, uint32_t(f.Name.size()));
    Put(f.Name.data(), f.Name.size());
    // Remembers where the type byte stands, since names vary in length. The size follows it
    // directly.
    FFieldAt.push_back(FBytes.size());
    FBytes.push_back(uint8_t(f.DataType));
    PutLE(FBytes, f.Size);
    if (flagged) FBytes.push_back(f.Measured ? MeasuredSizeFlag : 0);
  }
  // Measured sizes start at 1, so a text column with nothing but nulls or empty texts still ends
  // with a size of 1.
  if (!FKeepSizes)
    for (TPacketField& f : FFields)
      if (f.DataType == TFieldType::ftString || f.DataType == TFieldType::ftUnknown) f.Size = 1;
  FCountAt = FBytes.size();
  PutLE(FBytes, uint32_t(0));
  // The header is kept apart from the rows, so the remembered offsets stay valid however the rows
  // are split into chunks.
  FHead = std::move(FBytes);
  // The first chunk grows as the rows come (most packets are small).
  FBytes = std::vector<uint8_t>();
}

void TDataPacketWriter::Next(const char* what) {
  // Each value method calls this before it writes or touches FFields[FCol], so a surplus value
  // throws with the row's bytes unchanged.
  if (FCol >= FFields.size())
    throw EPacketError(Format("Record %d has more values than its %d fields (%s)",
                              {Int64(FRecords), Int64(FFields.size()), String(what)}));
}

void TDataPacketWriter::Seen(TFieldType t) {
  TPacketField& f = FFields[FCol];
  // The first value of a known kind fixes the type of an undeclared column; later values leave it
  // as it is.
  if (f.DataType == TFieldType::ftUnknown) f.DataType = t;
  ++FCol;
}

void TDataPacketWriter::Null() {
  Next("null");
  PutLE(FBytes, uint16_t(varNull));
  // Steps on without Seen, because a null says nothing about the column's type.
  ++FCol;
}

void TDataPacketWriter::Int(Int64 v) {
  Next("integer");
  // The smaller type code is used where the value fits: 2147483647 goes out as varInteger,
  // 2147483648 as varInt64. Both take eight bytes.
  PutLE(FBytes, uint16_t(v >= INT32_MIN && v <= INT32_MAX ? varInteger : varInt64));
  PutLE(FBytes, uint64_t(v));
  Seen(TFieldType::ftInteger);
}

void TDataPacketWriter::Float(double v) {
  Next("float");
  PutLE(FBytes, uint16_t(varDouble));
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PutLE(FBytes, bits);
  Seen(TFieldType::ftFloat);
}

void TDataPacketWriter::Text(std::string_view gbk) {
  Next("text");
  if (gbk.size() > 0xFFFFFFFFu) throw EPacketError("Packet too large: text length");
  PutLE(FBytes, uint16_t(varString));
  PutLE(FBytes, uint32_t(gbk.size()));
  Put(gbk.data(), gbk.size());
  // The size must be updated before Seen, which moves FCol to the next column. Texts of 3, 7 and 5
  // bytes leave a size of 7.
  TPacketField& f = FFields[FCol];
  if (!FKeepSizes && (f.DataType == TFieldType::ftString || f.DataType == TFieldType::ftUnknown))
    f.Size = std::max<uint32_t>(f.Size, uint32_t(gbk.size()));
  Seen(TFieldType::ftString);
}

void TDataPacketWriter::Value(const Variant& v) {
  // These three kinds are written straight into FBytes; the others go through a temporary
  // TPacketWriter, so a refused type throws before the row is touched.
  switch (v.VType()) {
    case varNull: Null(); return;
    case varString: Text(v.RawStr()); return;
    case varDouble: Float(v.RawDouble()); return;
    default: break;
  }
  Next("value");
  TPacketWriter w;
  w.Value(v);
  std::vector<uint8_t> b = w.Take();
  FBytes.insert(FBytes.end(), b.begin(), b.end());
  const TVarType t = v.VType();
  // This matters just for a column of unknown type. An empty value passes ftUnknown and so leaves
  // the question to a later row.
  Seen(t == varEmpty                                   ? TFieldType::ftUnknown
       : v.IsOrdinal()                                 ? TFieldType::ftInteger
       : t == varBoolean                               ? TFieldType::ftBoolean
       : t == varCurrency                              ? TFieldType::ftCurrency
       : t == varDate                                  ? TFieldType::ftDateTime
       : t == varOleStr                                ? TFieldType::ftWideString
       : t == (varArray | varByte)                     ? TFieldType::ftBlob
       : t == varFMTBcd                                ? TFieldType::ftFMTBcd
                                                       : TFieldType::ftFloat);
}

void TDataPacketWriter::EndRow() {
  if (FCol != FFields.size())
    throw EPacketError(Format("Record %d has %d values for %d fields",
                              {Int64(FRecords), Int64(FCol), Int64(FFields.size())}));
  FCol = 0;
  if (++FRecords > 0xFFFFFFFFu) throw EPacketError("Packet too large: record count");
  // A chunk closes at the end of a row, so it can overshoot FChunk by part of a row. The extra
  // sixteenth reserved for the next one leaves room for that: 1600 reserves 1700.
  if (FBytes.size() >= FChunk) {
    FChunks.push_back(std::move(FBytes));
    FBytes = std::vector<uint8_t>();
    FBytes.reserve(FChunk + FChunk / 16);
  }
}

// Call it once, after the last row: it patches the header, joins header, chunks and the open
// remainder, and moves the result out, which leaves the writer empty.
Variant TDataPacketWriter::Finish() {
  if (!FBegun) Begin({});
  // Closes a last row that was filled but not ended; a row with too few values throws here.
  if (FCol != 0) EndRow();
  for (size_t i = 0; i < FFields.size(); ++i) {
    TPacketField& f = FFields[i];
    // No value ever told the type of this column, so it goes out as a string.
    if (f.DataType == TFieldType::ftUnknown) f.DataType = TFieldType::ftString;
    if (!FKeepSizes && f.DataType != TFieldType::ftString) f.Size = 0;
    FHead[FFieldAt[i]] = uint8_t(f.DataType);
    // The size starts one byte after the type, at the offset noted in Begin.
    PatchLE(FHead, FFieldAt[i] + 1, f.Size);
  }
  PatchLE(FHead, FCountAt, uint32_t(FRecords));
  size_t total = FHead.size() + FBytes.size();
  for (const auto& c : FChunks) total += c.size();
  std::vector<uint8_t> out = std::move(FHead);
  out.reserve(total);
  for (auto& c : FChunks) {
    out.insert(out.end(), c.begin(), c.end());
    // Each chunk is freed as soon as it is copied, which limits how long the rows are held twice.
    std::vector<uint8_t>().swap(c);
  }
  FChunks.clear();
  out.insert(out.end(), FBytes.begin(), FBytes.end());
  std::vector<uint8_t>().swap(FBytes);
  return Variant::FromBytes(std::move(out));
}

void TDataPacketBuilder::Begin(const std::vector<TPacketField>& fields) {
  FP.Fields = fields;
  // Starting at 1 keeps a usable size for text columns that turn out to hold only nulls or empty
  // texts.
  for (TPacketField& f : FP.Fields)
    if (f.DataType == TFieldType::ftString || f.DataType == TFieldType::ftUnknown) f.Size = 1;
  FRow.reserve(fields.size());
}

// The one way in for all value methods. The length of FRow is the current column, so values must
// come in field order.
void TDataPacketBuilder::Add(Variant&& v) {
  if (FRow.size() >= FP.Fields.size())
    throw EPacketError(Format("Record %d has more values than its %d fields",
                              {Int64(FP.Records.size()), Int64(FP.Fields.size())}));
  TPacketField& f = FP.Fields[FRow.size()];
  if (f.DataType == TFieldType::ftUnknown && !v.IsNull() && !v.IsEmpty())
    f.DataType = v.IsStr() ? TFieldType::ftString : v.IsOrdinal() ? TFieldType::ftInteger
                 : v.IsByteArray() ? TFieldType::ftBlob : TFieldType::ftFloat;
  // Runs after the type has been settled above, so the text that turned an unknown column into a
  // string is measured too.
  if (f.DataType == TFieldType::ftString && v.VType() == varString)
    f.Size = std::max<uint32_t>(f.Size, uint32_t(v.RawStr().size()));
  FRow.push_back(std::move(v));
}

void TDataPacketBuilder::Null() { Add(Variant::Null()); }
void TDataPacketBuilder::Int(Int64 v) {
  Add(v >= INT32_MIN && v <= INT32_MAX ? Variant(int32_t(v)) : Variant(int64_t(v)));
}
void TDataPacketBuilder::Float(double v) { Add(Variant(v)); }
void TDataPacketBuilder::Text(std::string_view gbk) { Add(Variant(String(gbk))); }
void TDataPacketBuilder::Value(const Variant& v) { Add(Variant(v)); }

void TDataPacketBuilder::EndRow() {
  if (FRow.size() != FP.Fields.size())
    throw EPacketError(Format("Record %d has %d values for %d fields",
                              {Int64(FP.Records.size()), Int64(FRow.size()), Int64(FP.Fields.size())}));
  FP.Records.push_back(std::move(FRow));
  // A moved-from vector has no promised contents, so the next row starts from a fresh one.
  FRow = std::vector<Variant>();
  FRow.reserve(FP.Fields.size());
}

// Settles columns that had no typed value. It does not end a row, so EndRow must have been called
// for the last one.
void TDataPacketBuilder::Finish() {
  for (TPacketField& f : FP.Fields)
    if (f.DataType == TFieldType::ftUnknown) f.DataType = TFieldType::ftString;
}

// Decodes like DecodeDataPacket but hands each value to fill as it is read, without holding the
// records in memory. The fill sees Begin, Expect, then per record one call for each field and
// EndRow.
uint32_t ReadDataPacket(const Variant& data, TRowFill& fill) {
  const char* kind = "data packet";
  TPacketReader r(PacketBytes(data, kind), kind);
  const uint8_t version = r.Magic(DataMagic, FlaggedPacketVersion);
  std::vector<TPacketField> fields(r.Count(MinFieldBytes, "field count"));
  for (TPacketField& f : fields) r.Field(f, version);
  const uint32_t fieldCount = uint32_t(fields.size());
  const uint32_t recordCount = r.Count(size_t(fieldCount) * MinValueBytes, "record count");
  // The same guard as in DecodeDataPacket; here it also stops a bare count from producing millions
  // of empty rows.
  if (fieldCount == 0 && recordCount != 0) r.Fail("records without fields");
  fill.Begin(fields);
  fill.Expect(recordCount);
  for (uint32_t rec = 0; rec < recordCount; ++rec) {
    for (uint32_t i = 0; i < fieldCount; ++i) {
      const TVarType t = r.U16("value type");
      switch (t) {
        case varNull: fill.Null(); break;
        case varInteger: case varInt64: fill.Int(r.Int(t)); break;
        case varDouble: fill.Float(r.Float("float")); break;
        // The view points into the packet, so a fill that keeps the text must copy it.
        case varString: fill.Text(r.TextView("text")); break;
        default: fill.Value(r.ValueOf(t)); break;
      }
    }
    fill.EndRow();
  }
  // Checked after all rows were delivered. An exception here, or in the middle of a row, leaves
  // fill with the data passed so far, which the caller has to discard.
  r.End();
  return recordCount;
}

Variant EncodeParamPacket(const std::vector<TPacketParam>& params) {
  TPacketWriter w;
  w.Raw(ParamMagic, 4);
  w.U8(PacketVersion);
  w.Count(params.size(), "parameter");
  for (const TPacketParam& p : params) {
    w.Text(p.Name);
    w.U8(uint8_t(p.DataType));
    w.U8(uint8_t(p.ParamType));
    w.Value(p.Value);
  }
  return Variant::FromBytes(w.Take());
}

std::vector<TPacketParam> DecodeParamPacket(const Variant& data) {
  const char* kind = "parameter packet";
  TPacketReader r(PacketBytes(data, kind), kind);
  // Called without a newest version, so parameter packets are accepted in version 1 alone.
  r.Magic(ParamMagic);
  uint32_t count = r.Count(MinParamBytes, "parameter count");
  std::vector<TPacketParam> params(count);
  for (TPacketParam& p : params) {
    p.Name = r.Text("parameter name");
    p.DataType = r.FieldType();
    p.ParamType = r.ParamType();
    p.Value = r.Value();
  }
  r.End();
  return params;
}
