/*
 * Pins the byte format of data and parameter packets and checks that both codecs round-trip and
 * refuse bad input. Exact images fix the layout, so a change to the wire format shows up here even
 * when encoder and decoder still agree with each other. The one-pass writer and reader are held to
 * the same bytes and fields as the whole-packet functions. Damaged, cut or unsupported input must
 * end in EPacketError.
 */
#include <gtest/gtest.h>

#include "platform/db/Packets.h"

namespace {

// Packets travel as byte-array variants; this and FromBytes cross between them and plain vectors,
// so the tests can compare, cut and alter single bytes.
std::vector<uint8_t> BytesOf(const Variant& v) { return v.Bytes(); }
Variant FromBytes(std::vector<uint8_t> b) { return Variant::FromBytes(std::move(b)); }

// Small but varied: multi-byte text, a null in a float column and a negative integer, so the
// truncation test also cuts inside each of these.
TDataPacket SamplePacket() {
  TDataPacket p;
  p.Fields = {{"BillCode", TFieldType::ftString, 20}, {"Qty", TFieldType::ftFloat, 0}, {"ID", TFieldType::ftInteger, 0}};
  p.Records.push_back({Variant("LS-001"), Variant(2.5), Variant(int32_t(7))});
  p.Records.push_back({Variant("零售"), Variant::Null(), Variant(int32_t(-1))});
  return p;
}

}  // namespace

// The byte image of a small packet, as documented beside the codec.
TEST(Packets, DataPacketByteImage) {
  TDataPacket p;
  p.Fields = {{"A", TFieldType::ftInteger, 0}};
  p.Records.push_back({Variant(int32_t(258))});
  // Counts, lengths and sizes are four bytes, little-endian. Each value starts with a two-byte
  // variant type, then its payload: 258 is 0x0102, so its eight bytes begin 2, 1.
  std::vector<uint8_t> expected = {
      'K', 'P', 'D', 'P', 1,             // magic, version
      1, 0, 0, 0,                        // one field
      1, 0, 0, 0, 'A', 3, 0, 0, 0, 0,    // name "A", ftInteger, size 0
      1, 0, 0, 0,                        // one record
      3, 0, 2, 1, 0, 0, 0, 0, 0, 0,      // varInteger 258 as i64
  };
  EXPECT_EQ(BytesOf(EncodeDataPacket(p)), expected);
  TDataPacket back = DecodeDataPacket(FromBytes(expected));
  ASSERT_EQ(back.Records.size(), 1u);
  // The integer travels as eight bytes, but the type tag brings it back as varInteger and not as a
  // 64-bit variant.
  EXPECT_EQ(back.Records[0][0].VType(), varInteger);
  EXPECT_EQ(back.Records[0][0].AsInteger(), 258);
}

// A field whose size was measured from its texts carries a flag: only
// then is the packet version 2, one flags byte after each field's size;
// the one-pass writer and reader agree with the whole-packet codec.
TEST(Packets, AMeasuredSizeIsFlaggedInVersionTwo) {
  TDataPacket p;
  // One flagged field is enough to give every field a flags byte, so B carries a 0.
  p.Fields = {{"A", TFieldType::ftString, 30, true}, {"B", TFieldType::ftInteger, 0}};
  p.Records.push_back({Variant("ab"), Variant(int32_t(1))});
  const std::vector<uint8_t> expected = {
      'K', 'P', 'D', 'P', 2,              // magic, version 2
      2, 0, 0, 0,                         // two fields
      1, 0, 0, 0, 'A', 1, 30, 0, 0, 0, 1, // "A", ftString, size 30, measured
      1, 0, 0, 0, 'B', 3, 0, 0, 0, 0, 0,  // "B", ftInteger, size 0, no flag
      1, 0, 0, 0,                         // one record
      0, 1, 2, 0, 0, 0, 'a', 'b',         // varString "ab"
      3, 0, 1, 0, 0, 0, 0, 0, 0, 0,       // varInteger 1
  };
  EXPECT_EQ(BytesOf(EncodeDataPacket(p)), expected);
  TDataPacketWriter w;
  // Left to itself the writer sizes a text field by its longest value, as the many-chunks test
  // shows. The declared 30 has to survive here for the bytes to match.
  w.KeepDeclaredSizes();
  w.Begin(p.Fields);
  // Values are written in field order, and EndRow closes the record.
  w.Text("ab");
  w.Int(1);
  w.EndRow();
  EXPECT_EQ(BytesOf(w.Finish()), expected);
  const TDataPacket back = DecodeDataPacket(FromBytes(expected));
  ASSERT_EQ(back.Fields.size(), 2u);
  EXPECT_TRUE(back.Fields[0].Measured);
  EXPECT_EQ(back.Fields[0].Size, 30u);
  EXPECT_FALSE(back.Fields[1].Measured);
  EXPECT_EQ(back.Records[0][0].AsString(), "ab");
  TDataPacket read;
  TDataPacketBuilder builder(read);
  ReadDataPacket(FromBytes(expected), builder);
  ASSERT_EQ(read.Fields.size(), 2u);
  EXPECT_TRUE(read.Fields[0].Measured);
  EXPECT_FALSE(read.Fields[1].Measured);
  // Without a flag the packet stays version 1.
  p.Fields[0].Measured = false;
  // The version byte follows the four magic bytes.
  EXPECT_EQ(BytesOf(EncodeDataPacket(p))[4], 1);
  // Flags a reader does not know are refused.
  std::vector<uint8_t> unknown = expected;
  // Byte 19 is A's flags: 4 magic, 1 version, 4 field count, 4 name length, 1 name, 1 type and 4
  // size bytes come before it. The value 3 keeps the known bit 0 and adds bit 1.
  unknown[19] = 3;
  EXPECT_THROW(DecodeDataPacket(FromBytes(unknown)), EPacketError);
}

TEST(Packets, RoundTripKeepsNamesTypesAndValues) {
  TDataPacket p = SamplePacket();
  p.Fields.push_back({"W", TFieldType::ftWideString, 0});
  p.Fields.push_back({"Amount", TFieldType::ftCurrency, 0});
  p.Fields.push_back({"Day", TFieldType::ftDateTime, 0});
  p.Fields.push_back({"Flag", TFieldType::ftBoolean, 0});
  p.Fields.push_back({"Blob", TFieldType::ftBlob, 0});
  // Five values for the five fields just added, in the same order; a record must be as wide as the
  // field list to encode.
  p.Records[0].insert(p.Records[0].end(), {Variant(u"宽"), Variant::FromCurrencyRaw(123456), Variant::FromDate(42914.5),
                                           Variant(true), Variant::FromBytes(std::vector<uint8_t>{0, 255})});
  // These deliberately do not fit their columns, such as a 64-bit integer under Amount and a
  // decimal under Blob. A value is written by its own variant type, not by the field's, and must
  // come back that way.
  p.Records[1].insert(p.Records[1].end(), {Variant(), Variant(int64_t(1) << 40), Variant(float(1.5)),
                                           Variant(false), Variant::FromFMTBcd("12.3400")});
  TDataPacket back = DecodeDataPacket(EncodeDataPacket(p));
  ASSERT_EQ(back.Fields.size(), p.Fields.size());
  for (size_t i = 0; i < p.Fields.size(); ++i) {
    EXPECT_EQ(back.Fields[i].Name, p.Fields[i].Name);
    EXPECT_EQ(back.Fields[i].DataType, p.Fields[i].DataType);
    EXPECT_EQ(back.Fields[i].Size, p.Fields[i].Size);
  }
  ASSERT_EQ(back.Records.size(), 2u);
  for (size_t r = 0; r < 2; ++r)
    for (size_t i = 0; i < p.Fields.size(); ++i)
      EXPECT_TRUE(back.Records[r][i].Identical(p.Records[r][i])) << "record " << r << " field " << i;
}

TEST(Packets, ParamPacketRoundTripKeepsEmptyNames) {
  std::vector<TPacketParam> params = {
      {"@BillCode", TFieldType::ftString, TParamType::ptInput, Variant("LS-001")},
      {"", TFieldType::ftUnknown, TParamType::ptUnknown, Variant()},
      {"@Result", TFieldType::ftInteger, TParamType::ptOutput, Variant(int32_t(5))},
  };
  auto back = DecodeParamPacket(EncodeParamPacket(params));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].Name, "@BillCode");
  EXPECT_EQ(back[0].ParamType, TParamType::ptInput);
  EXPECT_EQ(back[0].Value.AsString(), "LS-001");
  EXPECT_EQ(back[1].Name, "");
  EXPECT_TRUE(back[1].Value.IsEmpty());
  EXPECT_EQ(back[2].DataType, TFieldType::ftInteger);
  EXPECT_EQ(back[2].Value.AsInteger(), 5);
  EXPECT_TRUE(IsParamPacket(EncodeParamPacket(params)));
  // The two kinds of packet must be told apart, so that one is never taken for the other.
  EXPECT_FALSE(IsDataPacket(EncodeParamPacket(params)));
}

// Every cut of a valid packet is refused with a clear error, never read
// past its end.
TEST(Packets, EveryTruncationIsRefused) {
  auto full = BytesOf(EncodeDataPacket(SamplePacket()));
  // Runs from the empty image up to one byte short, so the whole packet itself is left out.
  for (size_t n = 0; n < full.size(); ++n) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
    EXPECT_THROW(DecodeDataPacket(FromBytes(cut)), EPacketError) << "cut at " << n;
  }
  auto params = BytesOf(EncodeParamPacket({{"@A", TFieldType::ftString, TParamType::ptInput, Variant("x")}}));
  for (size_t n = 0; n < params.size(); ++n) {
    std::vector<uint8_t> cut(params.begin(), params.begin() + long(n));
    EXPECT_THROW(DecodeParamPacket(FromBytes(cut)), EPacketError) << "cut at " << n;
  }
}

TEST(Packets, DamagedInputGivesClearErrors) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* expectedText;
  };
  // Each image is valid up to the one damaged spot, so the text shows which check fired. The huge
  // counts and lengths must be refused against the bytes that are left, not allocated. In "byte
  // range" the type is a byte but the payload 0x00, 1 reads as 256, one above its maximum.
  const std::vector<Case> cases = {
      {"magic", {'X', 'P', 'D', 'P', 1, 0, 0, 0, 0, 0, 0, 0, 0}, "wrong magic"},
      {"version", {'K', 'P', 'D', 'P', 9, 0, 0, 0, 0, 0, 0, 0, 0}, "unknown version 9"},
      {"huge field count", {'K', 'P', 'D', 'P', 1, 0xFF, 0xFF, 0xFF, 0xFF}, "field count"},
      {"huge name", {'K', 'P', 'D', 'P', 1, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'A', 3, 0, 0, 0, 0}, "field name"},
      {"field type", {'K', 'P', 'D', 'P', 1, 1, 0, 0, 0, 1, 0, 0, 0, 'A', 200, 0, 0, 0, 0, 0, 0, 0, 0},
       "field type 200 out of range"},
      {"records without fields", {'K', 'P', 'D', 'P', 1, 0, 0, 0, 0, 5, 0, 0, 0}, "records without fields"},
      {"trailing", {'K', 'P', 'D', 'P', 1, 0, 0, 0, 0, 0, 0, 0, 0, 7}, "1 trailing bytes"},
      {"value type", {'K', 'P', 'D', 'P', 1, 1, 0, 0, 0, 1, 0, 0, 0, 'A', 3, 0, 0, 0, 0, 1, 0, 0, 0, 0x09, 0},
       "value type"},
      {"boolean", {'K', 'P', 'D', 'P', 1, 1, 0, 0, 0, 1, 0, 0, 0, 'A', 5, 0, 0, 0, 0, 1, 0, 0, 0, 0x0B, 0, 2},
       "boolean"},
      {"byte range", {'K', 'P', 'D', 'P', 1, 1, 0, 0, 0, 1, 0, 0, 0, 'A', 2, 0, 0, 0, 0, 1, 0, 0, 0, 0x11, 0,
                      0x00, 1, 0, 0, 0, 0, 0, 0},
       "out of range"},
  };
  for (const Case& c : cases) {
    try {
      DecodeDataPacket(FromBytes(c.bytes));
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const EPacketError& e) {
      EXPECT_NE(e.Message().find(c.expectedText), String::npos) << c.what << ": " << e.Message();
      EXPECT_NE(e.Message().find("Bad data packet"), String::npos) << c.what;
    }
  }
  // A variant that is not a byte array gives the same error class as damaged bytes, so callers
  // need to catch only one.
  EXPECT_THROW(DecodeDataPacket(Variant::Null()), EPacketError);
  EXPECT_THROW(DecodeDataPacket(Variant("text")), EPacketError);
  EXPECT_THROW(DecodeParamPacket(EncodeDataPacket(SamplePacket())), EPacketError);
}

TEST(Packets, WriterRefusesWhatItCannotCarry) {
  TDataPacket p;
  p.Fields = {{"A", TFieldType::ftInteger, 0}};
  // An empty record against one field: without the check, the reader would take later bytes for
  // the missing value.
  p.Records.push_back({});
  EXPECT_THROW(EncodeDataPacket(p), EPacketError);  // record narrower than the fields
  p.Records[0] = {VarArrayOf({Variant(1), Variant(2)})};
  EXPECT_THROW(EncodeDataPacket(p), EPacketError);  // a variant array other than bytes
}

// A writer's packet over many chunks, with a text longer than a chunk
// among short rows: every row comes back in order, and the header counts
// them and sizes the text by its longest value.
TEST(Packets, WrittenPacketOverManyChunksKeepsEveryRowInOrder) {
  constexpr int32_t kRows = 40000;
  // 3 MiB, twelve times the 256 KiB chunk size given to the writer below, so this one value cannot
  // fit in a chunk.
  const String big(size_t(3) << 20, 'x');
  // Depends only on the row number, so the check after decoding can rebuild each text instead of
  // storing all 40000. The varying length, 0 to 96 letters, makes chunk ends fall at different
  // places within a row.
  auto textOf = [&](int32_t i) { return i == 777 ? big : String("行") + std::to_string(i) + String(size_t(i % 97), 'a'); };
  TDataPacketWriter w(size_t(1) << 18);
  w.Begin({{"ID", TFieldType::ftInteger, 0}, {"T", TFieldType::ftString, 0}, {"Q", TFieldType::ftFloat, 0}});
  for (int32_t i = 0; i < kRows; ++i) {
    w.Int(i);
    w.Text(textOf(i));
    w.Float(i * 0.5);
    w.EndRow();
  }
  const Variant packet = w.Finish();
  // Over 6 MiB means more than 24 chunks' worth of data; about half of it is the one long text.
  EXPECT_GT(packet.Bytes().size(), size_t(6) << 20);
  const TDataPacket back = DecodeDataPacket(packet);
  ASSERT_EQ(back.Records.size(), size_t(kRows));
  // Declared as 0 in Begin, so this size was measured while the rows were written.
  EXPECT_EQ(back.Fields[1].Size, big.size());
  for (int32_t i = 0; i < kRows; ++i) {
    ASSERT_EQ(back.Records[size_t(i)][0].AsInteger(), i);
    ASSERT_EQ(back.Records[size_t(i)][1].AsString(), textOf(i)) << "row " << i;
    // Exact comparison is right here, since multiples of 0.5 in this range have no rounding error.
    ASSERT_EQ(back.Records[size_t(i)][2].AsDouble(), i * 0.5);
  }
}
