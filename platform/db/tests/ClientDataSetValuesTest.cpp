// The values a client dataset takes from a packet, from text rows and from
// edits are the values its packet gives back; a value its field cannot
// hold is refused with EDatabaseError and leaves the dataset as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/db/ClientDataSet.h"

using enum TFieldType;

namespace {

TDataPacket OneColumn(TFieldType type, uint32_t size, std::vector<Variant> values) {
  TDataPacket p;
  p.Fields = {{"V", type, size}};
  for (Variant& v : values) p.Records.push_back({std::move(v)});
  return p;
}

// A dataset that a refused value must leave as it was.
TOwned<TClientDataSet> HeldDataSet() {
  TDataPacket p;
  p.Fields = {{"K", ftString, 4}};
  p.Records = {{Variant("k1")}};
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(p));
  return ds;
}

std::vector<uint8_t> PacketOf(const TClientDataSet& ds) { return ds.Data().Bytes(); }

// The dataset's packet reloads into the same packet.
void ExpectStablePacket(const TClientDataSet& ds) {
  auto again = MakeOwned<TClientDataSet>();
  again->SetData(ds.Data());
  EXPECT_EQ(PacketOf(*again), PacketOf(ds));
}

Variant Raw(Int64 scaled) { return Variant::FromCurrencyRaw(scaled); }

}  // namespace

// Clearing a memo or blob while editing makes it null; after the post the
// packet holds null too, and Cancel brings the old bytes back.
TEST(ClientDataSetValues, ClearedBlobIsNull) {
  TDataPacket p;
  p.Fields = {{"ID", ftInteger, 0}, {"B", ftBlob, 0}, {"M", ftMemo, 0}};
  p.Records = {{Variant(int32_t(1)), Variant("old bytes"), Variant("old memo")}};
  for (const char* how : {"Clear", "Null"}) {
    SCOPED_TRACE(how);
    auto ds = MakeOwned<TClientDataSet>();
    ds->SetData(EncodeDataPacket(p));
    auto clear = [&](TField* f) {
      if (String(how) == "Clear")
        f->Clear();
      else
        f->SetAsVariant(Variant::Null());
    };
    ds->Edit();
    clear(ds->FieldByName("M"));
    EXPECT_TRUE(ds->FieldByName("M")->IsNull());
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("M")->AsString(), "old memo");
    ds->Edit();
    clear(ds->FieldByName("B"));
    clear(ds->FieldByName("M"));
    ds->Post();
    EXPECT_TRUE(ds->FieldByName("B")->IsNull());
    EXPECT_TRUE(ds->FieldByName("M")->IsNull());
    const TDataPacket back = DecodeDataPacket(ds->Data());
    ASSERT_EQ(back.Records.size(), 1u);
    EXPECT_EQ(back.Records[0][0].AsInteger(), 1);
    EXPECT_TRUE(back.Records[0][1].IsNull());
    EXPECT_TRUE(back.Records[0][2].IsNull());
    ds->Close();
    EXPECT_EQ(ds->Handles().LiveCount(), 0u);
  }
}

// Small integers: every value of the type is taken and given back; one
// beyond it is refused from a packet and from text rows, as an edit of
// the field refuses it.
TEST(ClientDataSetValues, SmallIntegersOutsideTheirTypeAreRefused) {
  struct TCase {
    TFieldType type;
    Int64 low, high;
  } cases[] = {{ftSmallint, -32768, 32767}, {ftWord, 0, 65535}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.type));
    auto ds = MakeOwned<TClientDataSet>();
    ds->SetData(EncodeDataPacket(OneColumn(c.type, 0, {Variant(int32_t(c.low)), Variant(int32_t(c.high))})));
    const TDataPacket back = DecodeDataPacket(ds->Data());
    ASSERT_EQ(back.Records.size(), 2u);
    EXPECT_EQ(back.Records[0][0].AsInt64(), c.low);
    EXPECT_EQ(back.Records[1][0].AsInt64(), c.high);

    for (Int64 bad : {c.low - 1, c.high + 1, Int64(100000), Int64(1) << 40}) {
      SCOPED_TRACE(bad);
      auto held = HeldDataSet();
      const std::vector<uint8_t> before = PacketOf(*held);
      EXPECT_THROW(held->SetData(EncodeDataPacket(OneColumn(c.type, 0, {Variant(int64_t(bad))}))), EDatabaseError);
      EXPECT_THROW(held->SetData(EncodeDataPacket(OneColumn(c.type, 0, {Variant(double(bad))}))), EDatabaseError);
      EXPECT_EQ(PacketOf(*held), before);

      const std::vector<uint8_t> rows = PacketOf(*ds);
      bool given = false;
      EXPECT_THROW(ds->AppendTextRecords([&](std::vector<String>& texts) {
        if (given) return false;
        texts = {IntToStr(bad)};
        return given = true;
      }),
                   EDatabaseError);
      EXPECT_EQ(PacketOf(*ds), rows);
      ds->Edit();
      EXPECT_THROW(ds->Fields(0)->SetAsLargeInt(bad), EDatabaseError);
      ds->Cancel();
    }
  }
}

// Currency is held as its raw amount of ten-thousandths: every amount in
// range comes back exact, beyond 2^53 too; an amount outside the range
// (or an infinity) is refused from a packet, from text rows and from an
// edit, and an edit of another field keeps the amount exact.
TEST(ClientDataSetValues, CurrencyKeepsItsRawAmountAndRefusesWhatLiesOutside) {
  const Int64 max = std::numeric_limits<Int64>::max();
  const Int64 beyondDouble = (Int64(1) << 53) + 1;  // 900,719,925,474.0993
  TDataPacket p;
  p.Fields = {{"N", ftInteger, 0}, {"C", ftCurrency, 0}};
  p.Records = {{Variant(int32_t(1)), Raw(beyondDouble)},
               {Variant(int32_t(2)), Raw(max)},
               {Variant(int32_t(3)), Raw(-max)},
               {Variant(int32_t(4)), Variant(int32_t(7))},
               {Variant(int32_t(5)), Variant(0.1)},
               {Variant(int32_t(6)), Variant("-12.3456")}};
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(p));
  auto amounts = [&] {
    std::vector<Int64> r;
    for (const auto& rec : DecodeDataPacket(ds->Data()).Records) r.push_back(rec[1].AsCurrencyRaw());
    return r;
  };
  const std::vector<Int64> taken = {beyondDouble, max, -max, 70000, 1000, -123456};
  EXPECT_EQ(amounts(), taken);
  ExpectStablePacket(*ds);

  // Another field of the record edited: the amount stays exact.
  ds->First();
  ds->Edit();
  ds->FieldByName("N")->SetAsInteger(10);
  ds->Post();
  EXPECT_EQ(amounts(), taken);

  const std::vector<uint8_t> before = PacketOf(*ds);
  const Variant outside[] = {Variant(1e300), Variant(-1e300), Variant(std::numeric_limits<double>::infinity()),
                             Variant(int64_t(1000000000000000)), Raw(std::numeric_limits<Int64>::min()),
                             Variant("1e300")};
  for (const Variant& v : outside) {
    SCOPED_TRACE(v.AsString());
    TDataPacket bad;
    bad.Fields = p.Fields;
    bad.Records = {{Variant(int32_t(1)), v}};
    EXPECT_THROW(ds->SetData(EncodeDataPacket(bad)), EDatabaseError);
    EXPECT_EQ(PacketOf(*ds), before);
  }
  for (const char* text : {"1e300", "1000000000000000", "-922337203685477.5808"}) {
    SCOPED_TRACE(text);
    bool given = false;
    EXPECT_THROW(ds->AppendTextRecords([&](std::vector<String>& texts) {
      if (given) return false;
      texts = {"9", text};
      return given = true;
    }),
                 EDatabaseError);
    EXPECT_EQ(PacketOf(*ds), before);
  }
  bool given = false;
  ds->AppendTextRecords([&](std::vector<String>& texts) {
    if (given) return false;
    texts = {"9", "900719925474.0993"};
    return given = true;
  });
  EXPECT_EQ(amounts().back(), beyondDouble);

  ds->Last();
  ds->Edit();
  EXPECT_THROW(ds->FieldByName("C")->SetAsFloat(1e300), EDatabaseError);
  ds->Cancel();
  EXPECT_EQ(amounts().back(), beyondDouble);
}

// A field whose packet names no type takes the type of its first value;
// its declared size is then judged as a text field's is: a size beyond
// reason counts as none, and the column is as wide as its longest text.
TEST(ClientDataSetValues, AnUntypedFieldsSizeIsJudgedWhenItsTypeIsSettled) {
  struct TCase {
    const char* what;
    std::vector<Variant> values;
    TFieldType type;
    Integer size;
  } cases[] = {
      {"texts", {Variant("aaaaa"), Variant("bb")}, ftString, 5},
      {"no values", {Variant::Null()}, ftString, 1},
      {"no records", {}, ftString, 1},
      {"numbers", {Variant(int32_t(5))}, ftInteger, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto ds = MakeOwned<TClientDataSet>();
    ds->SetData(EncodeDataPacket(OneColumn(ftUnknown, 16711680, c.values)));
    EXPECT_EQ(ds->Fields(0)->DataType(), c.type);
    EXPECT_EQ(ds->Fields(0)->Size(), c.size);
    ExpectStablePacket(*ds);
  }
  // A declared size within reason stays.
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(OneColumn(ftUnknown, 30, {Variant("aaaaa")})));
  EXPECT_EQ(ds->Fields(0)->Size(), 30);
  ExpectStablePacket(*ds);
}

// A wide-string field's size covers its values as a string field's does:
// texts in the packet widen it, a value of another kind and an edit are
// cut to it (at a whole character), and the packet reloads the same.
TEST(ClientDataSetValues, WideTextsAreMeasuredAsNarrowOnes) {
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(OneColumn(ftWideString, 4, {Variant(int32_t(123456)), Variant(WideString(u"ab"))})));
  EXPECT_EQ(ds->Fields(0)->Size(), 4);
  ds->First();
  EXPECT_EQ(ds->Fields(0)->AsString(), "1234");
  ExpectStablePacket(*ds);

  ds->SetData(EncodeDataPacket(OneColumn(ftWideString, 5, {Variant(WideString(u"ab"))})));
  ds->Edit();
  ds->Fields(0)->SetAsString("abcdefgh");
  EXPECT_EQ(ds->Fields(0)->AsString(), "abcde");
  ds->Post();
  EXPECT_EQ(ds->Fields(0)->AsString(), "abcde");
  ds->Edit();
  ds->Fields(0)->SetAsString("宽字宽字");  // two bytes a character
  EXPECT_EQ(ds->Fields(0)->AsString(), "宽字");
  ds->Post();
  ExpectStablePacket(*ds);
  bool given = false;
  ds->AppendTextRecords([&](std::vector<String>& texts) {
    if (given) return false;
    texts = {"宽字宽字宽字"};
    return given = true;
  });
  ds->Last();
  EXPECT_EQ(ds->Fields(0)->AsString(), "宽字");
  ExpectStablePacket(*ds);
  const TDataPacket back = DecodeDataPacket(ds->Data());
  EXPECT_EQ(back.Fields[0].Size, 5u);
}

// A text column whose size the packet leaves to the data (declared beyond
// 8,192, or untyped) is as wide as its longest text, and grows with what
// is stored: an edit and an appended text are kept whole, the field's size
// follows, and the packet reloads into a column that still grows.
TEST(ClientDataSetValues, ASizeMeasuredFromTheDataGrowsWithEditsAndAppends) {
  const String edit(30, 'e'), appended(60, 'a');
  const String wideEdit = "宽字宽字宽字宽字宽字宽字宽字宽字";  // 32 GBK bytes
  struct TCase {
    const char* what;
    TFieldType type;
    uint32_t declared;
    Variant first;
  } cases[] = {
      {"text declared 20,000", ftString, 20000, Variant("ab")},
      {"untyped of an unreasonable size", ftUnknown, 16711680, Variant("ab")},
      {"untyped without a size", ftUnknown, 0, Variant("ab")},
      {"wide text declared 20,000", ftWideString, 20000, Variant(WideString(u"ab"))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TDataPacket p;
    p.Fields = {{"ID", ftInteger, 0}, {"V", c.type, c.declared}, {"After", ftString, 6}, {"M", ftMemo, 0}};
    p.Records = {{Variant(int32_t(1)), c.first, Variant("tail"), Variant("memo")},
                 {Variant(int32_t(2)), Variant::Null(), Variant("t2"), Variant::Null()}};
    auto ds = MakeOwned<TClientDataSet>();
    ds->SetData(EncodeDataPacket(p));
    TField* v = ds->FieldByName("V");
    EXPECT_EQ(v->Size(), 2);
    const bool wide = v->DataType() == ftWideString;
    const String longer = wide ? wideEdit : edit;

    // An edit: the other values of the record and of the window stay.
    auto src = MakeOwned<TDataSource>();
    TDataLink link;
    src->SetDataSet(ds.get());
    link.SetDataSource(src.get());
    link.SetBufferCount(2);
    ds->First();
    ds->Edit();
    ds->FieldByName("After")->SetAsString("edited");
    v->SetAsString(longer);
    EXPECT_EQ(v->AsString(), longer);
    EXPECT_EQ(v->Size(), Integer(longer.size()));
    EXPECT_EQ(ds->FieldByName("After")->AsString(), "edited");
    EXPECT_EQ(ds->FieldByName("M")->AsString(), "memo");
    ds->Post();
    EXPECT_EQ(v->AsString(), longer);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
    ds->Next();
    EXPECT_EQ(ds->FieldByName("After")->AsString(), "t2");
    ds->First();
    EXPECT_EQ(v->AsString(), longer);

    // A cancelled edit brings the old text back at the grown size.
    ds->Edit();
    v->SetAsString(longer + longer);
    ds->Cancel();
    EXPECT_EQ(v->AsString(), longer);

    // Appended texts, through Append and Post and in one step.
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(3);
    v->SetAsString(appended);
    ds->Post();
    EXPECT_EQ(v->AsString(), appended);
    const String bulk(70, 'b');
    bool given = false;
    ds->AppendTextRecords([&](std::vector<String>& texts) {
      if (given) return false;
      texts = {"4", bulk, "t4"};
      return given = true;
    });
    EXPECT_EQ(v->Size(), 70);
    ds->Last();
    EXPECT_EQ(v->AsString(), bulk);
    link.SetDataSource(nullptr);

    // The packet keeps every text whole and reloads the same, into a
    // column that still grows.
    const TDataPacket back = DecodeDataPacket(ds->Data());
    EXPECT_EQ(back.Records[0][1].AsString(), longer);
    EXPECT_EQ(back.Records[2][1].AsString(), appended);
    EXPECT_EQ(back.Records[3][1].AsString(), bulk);
    ExpectStablePacket(*ds);
    // A copy still grows, whether the packet declared a size beyond
    // reason or none.
    auto copy = MakeOwned<TClientDataSet>();
    copy->CopyDataFrom(*ds);
    copy->SetData(copy->Data());
    copy->First();
    copy->Edit();
    copy->FieldByName("V")->SetAsString(String(100, 'c'));
    copy->Post();
    EXPECT_EQ(copy->FieldByName("V")->AsString(), String(100, 'c'));
    ds->Close();
    EXPECT_EQ(ds->Handles().LiveCount(), 0u);
  }
}

// A column that declared no size keeps its size a measured one through a
// save (Data) and a load (SetData), or a copy: edited longer after the
// reload, its text is kept whole, not cut to what was measured before the
// save. A packet written before sizes could be marked as measured still
// loads, its size as declared.
TEST(ClientDataSetValues, AMeasuredSizeStaysMeasuredThroughASaveAndALoad) {
  struct TCase {
    const char* what;
    TFieldType type;
    Variant first;
    String edit, later;
  } cases[] = {
      {"text without a size", ftString, Variant("ab"), String(30, 'e'), String(70, 'l')},
      {"untyped without a size", ftUnknown, Variant("ab"), String(30, 'e'), String(70, 'l')},
      {"wide text without a size", ftWideString, Variant(WideString(u"ab")), String(30, 'e'), String(70, 'l')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto ds = MakeOwned<TClientDataSet>();
    ds->SetData(EncodeDataPacket(OneColumn(c.type, 0, {c.first})));
    ds->Edit();
    ds->Fields(0)->SetAsString(c.edit);
    ds->Post();
    EXPECT_EQ(ds->Fields(0)->Size(), 30);
    const TDataPacket saved = DecodeDataPacket(ds->Data());
    EXPECT_EQ(saved.Fields[0].Size, 30u);
    EXPECT_TRUE(saved.Fields[0].Measured);

    auto reloaded = MakeOwned<TClientDataSet>();
    reloaded->SetData(ds->Data());
    auto copied = MakeOwned<TClientDataSet>();
    copied->CopyDataFrom(*ds);
    for (TClientDataSet* again : {reloaded.get(), copied.get()}) {
      EXPECT_EQ(again->Fields(0)->Size(), 30);
      again->First();
      again->Edit();
      again->Fields(0)->SetAsString(c.later);
      again->Post();
      EXPECT_EQ(again->Fields(0)->AsString(), c.later);
      EXPECT_EQ(again->Fields(0)->Size(), 70);
      // And once more through a packet.
      auto third = MakeOwned<TClientDataSet>();
      third->SetData(again->Data());
      third->Edit();
      third->Fields(0)->SetAsString(c.later + c.later);
      third->Post();
      EXPECT_EQ(third->Fields(0)->AsString(), c.later + c.later);
    }
    ExpectStablePacket(*reloaded);
  }
  // A packet of before: version 1, the size declared (30), texts cut to it.
  std::vector<uint8_t> before = {'K', 'P', 'D', 'P', 1, 1, 0, 0, 0, 1, 0, 0, 0, 'V', 1, 30, 0, 0, 0,
                                 1, 0, 0, 0, 0, 1, 2, 0, 0, 0, 'a', 'b'};
  auto old = MakeOwned<TClientDataSet>();
  old->SetData(Variant::FromBytes(before));
  EXPECT_EQ(old->Fields(0)->AsString(), "ab");
  EXPECT_EQ(old->Fields(0)->Size(), 30);
  old->Edit();
  old->Fields(0)->SetAsString(String(70, 'l'));
  old->Post();
  EXPECT_EQ(old->Fields(0)->AsString(), String(30, 'l'));
}

// A declared size keeps its platform behaviour: a longer edit or appended
// text is cut to it; a size beyond 8,192 that the packet declared still
// bounds what the column grows to.
TEST(ClientDataSetValues, ADeclaredSizeStillCutsTexts) {
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(OneColumn(ftString, 4, {Variant("ab")})));
  ds->Edit();
  ds->Fields(0)->SetAsString("abcdefgh");
  ds->Post();
  EXPECT_EQ(ds->Fields(0)->AsString(), "abcd");
  EXPECT_EQ(ds->Fields(0)->Size(), 4);

  ds->SetData(EncodeDataPacket(OneColumn(ftString, 9000, {Variant("ab")})));
  ds->Edit();
  ds->Fields(0)->SetAsString(String(9500, 'x'));
  ds->Post();
  EXPECT_EQ(ds->Fields(0)->AsString(), String(9000, 'x'));
  EXPECT_EQ(DecodeDataPacket(ds->Data()).Fields[0].Size, 9000u);
  ExpectStablePacket(*ds);
}
