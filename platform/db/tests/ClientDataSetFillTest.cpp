// Filling a client dataset row by row, copying one into another, the
// one-pass packet writer and the record store under them.
#include <gtest/gtest.h>

#include "platform/db/ClientDataSet.h"
#include "platform/db/RecordStore.h"
#include "platform/rtl/Numbers.h"

namespace {

// Every stored value of a dataset, field by field, as texts ("<null>").
std::vector<String> FillTestDump(TClientDataSet* ds) {
  // A "name:type:size" entry for each field comes ahead of the values, so two dumps compare equal
  // only when the definitions match as well as the contents.
  std::vector<String> out;
  for (TField* f : ds->Fields().Items())
    out.push_back(f->FieldName() + ":" + FieldTypeName(f->DataType()) + ":" + IntToStr(f->Size()));
  // The walk goes through First and Next, so an active filter limits what is dumped, and the
  // cursor is left at the end.
  for (ds->First(); !ds->Eof(); ds->Next())
    for (TField* f : ds->Fields().Items()) out.push_back(f->IsNull() ? String("<null>") : f->AsString());
  return out;
}

// One field for each of ten types and three records: ordinary values, nulls behind an over-long
// code, and edge values. The tests index into this order, so a field added in the middle shifts
// their expectations.
TDataPacket FillTestPacket() {
  TDataPacket p;
  p.Fields = {{"Code", TFieldType::ftString, 4},   {"Qty", TFieldType::ftInteger, 0},
              {"Big", TFieldType::ftLargeint, 0},  {"Price", TFieldType::ftFloat, 0},
              {"Day", TFieldType::ftDate, 0},      {"Amount", TFieldType::ftCurrency, 0},
              {"Wide", TFieldType::ftWideString, 6}, {"Note", TFieldType::ftMemo, 0},
              {"Flag", TFieldType::ftBoolean, 0},  {"Dec", TFieldType::ftFMTBcd, 0}};
  p.Records.push_back({Variant("A-1"), Variant(int32_t(3)), Variant(int64_t(1) << 40), Variant(2.5),
                       Variant::FromDate(45000), Variant::FromCurrencyRaw(12345), Variant(u"宽字"),
                       Variant("备注一"), Variant(true), Variant::FromFMTBcd("12.345")});
  // The code has 18 characters against a declared size of 4, so a path that trusted the
  // declaration would cut it.
  p.Records.push_back({Variant("a much longer code"), Variant::Null(), Variant::Null(), Variant::Null(),
                       Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                       Variant::Null()});
  // Empty texts stand here where the record before has nulls, so a path that confuses the two
  // changes the dump. The 300-character memo checks a text of some length.
  p.Records.push_back({Variant(""), Variant(int32_t(-7)), Variant(int64_t(-1)), Variant(-0.125), Variant::FromDate(1),
                       Variant::FromCurrencyRaw(-1), Variant(u""), Variant(String(300, 'x')), Variant(false),
                       Variant::FromFMTBcd("-1")});
  return p;
}

}  // namespace

TEST(ClientDataSetFill, RowsTakeTypesFromTheirFirstValuesAndTextsSizeTheirColumns) {
  auto ds = MakeOwned<TClientDataSet>();
  ds->Fill([](TRowFill& rows) {
    rows.Begin({{"N", TFieldType::ftUnknown, 0},
                {"T", TFieldType::ftUnknown, 0},
                {"F", TFieldType::ftUnknown, 0},
                {"I", TFieldType::ftInteger, 0},
                {"Empty", TFieldType::ftUnknown, 0}});
    // The first row gives the four untyped columns nothing to go by, so its nulls have to be kept
    // until later rows settle the types.
    rows.Null(), rows.Null(), rows.Null(), rows.Int(1), rows.Null(), rows.EndRow();
    rows.Int(5), rows.Text("零售单据"), rows.Float(1.5), rows.Int(Int64(1) << 33), rows.Null(), rows.EndRow();
    // A value of another kind converts into the column's type.
    rows.Float(7.0), rows.Int(12), rows.Int(2), rows.Int(-3), rows.Null(), rows.EndRow();
  });
  // Five definitions, then three rows of five values. The Float 7.0 lands in the Integer column N
  // as "7" and the Int 12 in the text column T as "12". A column that got no value at all ends as
  // a String of size 1.
  EXPECT_EQ(FillTestDump(ds.get()),
            (std::vector<String>{"N:Integer:0", "T:String:8", "F:Float:0", "I:LargeInt:0", "Empty:String:1",
                                 "<null>", "<null>", "<null>", "1", "<null>",
                                 "5", "零售单据", "1.5", "8589934592", "<null>",
                                 "7", "12", "2", "-3", "<null>"}));
}

TEST(ClientDataSetFill, AFailedFillLeavesTheDataSetAsItWas) {
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(FillTestPacket()));
  const std::vector<String> before = FillTestDump(ds.get());
  // The handle count is compared as well as the rows, because a failed fill that kept something
  // allocated would not show in the dump.
  const size_t handles = ds->Handles().LiveCount();
  struct TCase {
    const char* what;
    std::function<void(TRowFill&)> rows;
  } cases[] = {
      {"producer fails", [](TRowFill& r) {
         // A whole row, with a blob in it, is finished before the throw, so there is already
         // something to undo.
         r.Begin({{"W", TFieldType::ftWideString, 4}, {"B", TFieldType::ftBlob, 0}});
         r.Text("x"), r.Text("blob"), r.EndRow();
         throw EDatabaseError("gone");
       }},
      {"too many values", [](TRowFill& r) {
         // The second text has no column to go to, and no EndRow follows that could report it.
         r.Begin({{"A", TFieldType::ftString, 1}});
         r.Text("a"), r.Text("b");
       }},
      {"short row", [](TRowFill& r) {
         // Ending a row after one of two values is an error; the missing value is not taken as
         // null.
         r.Begin({{"A", TFieldType::ftString, 1}, {"B", TFieldType::ftString, 1}});
         r.Text("a"), r.EndRow();
       }},
      {"value its field cannot hold", [](TRowFill& r) {
         r.Begin({{"D", TFieldType::ftDate, 0}});
         r.Text("no date"), r.EndRow();
       }},
      {"twice a name", [](TRowFill& r) { r.Begin({{"A", TFieldType::ftInteger, 0}, {"a", TFieldType::ftInteger, 0}}); }},
  };
  // The cases run one after another on the same dataset, so each also starts from what the
  // previous failure left behind.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_ANY_THROW(ds->Fill(c.rows));
    EXPECT_EQ(FillTestDump(ds.get()), before);
    EXPECT_EQ(ds->Handles().LiveCount(), handles);
  }
}

TEST(ClientDataSetFill, CopyMatchesTheRoundTripThroughThePacket) {
  auto source = MakeOwned<TClientDataSet>();
  source->SetData(EncodeDataPacket(FillTestPacket()));
  // Edited, inserted and filtered records are copied as they are stored.
  source->First();
  source->Edit();
  source->FieldByName("Code")->SetAsString("B-2");
  source->Post();
  // Fields not set here stay null in the new record, which gives the copy a mix of set and unset
  // values.
  source->Append();
  source->FieldByName("Code")->SetAsString("new");
  source->FieldByName("Note")->SetAsString("appended note");
  source->Post();
  // The filter accepts just the appended record. A copy that walked the visible rows would hold 1
  // record instead of the 4 expected below: three from the packet and one appended.
  source->SetFilter("Code = 'new'");
  source->SetFiltered(true);

  // The way through Data and SetData is the reference against which the direct copy is measured.
  auto viaPacket = MakeOwned<TClientDataSet>();
  viaPacket->SetData(source->Data());
  auto copied = MakeOwned<TClientDataSet>();
  copied->CopyDataFrom(*source);
  EXPECT_EQ(copied->RecordCount(), 4);
  EXPECT_EQ(FillTestDump(copied.get()), FillTestDump(viaPacket.get()));
  // Equal bytes go further than equal dumps, since the dump sees values only as texts.
  EXPECT_EQ(copied->Data().Bytes(), viaPacket->Data().Bytes());

  // The copy owns its values: freeing the source leaves them readable.
  source.reset();
  copied->Last();
  EXPECT_EQ(copied->FieldByName("Note")->AsString(), "appended note");

  // A closed source closes the copy, as Null data would.
  auto closed = MakeOwned<TClientDataSet>();
  copied->CopyDataFrom(*closed);
  EXPECT_FALSE(copied->Active());
}

TEST(ClientDataSetFill, ThePacketWrittenInOnePassIsTheEncodedPacket) {
  const TDataPacket p = FillTestPacket();
  TDataPacketWriter w;
  // Sizes stay as declared so that the header agrees with the encoded packet; the untyped columns
  // further down show the writer taking sizes from the texts instead.
  w.KeepDeclaredSizes();
  w.Begin(p.Fields);
  // Values go in field order with EndRow after each record, and Finish hands over the packet once
  // the last row is ended.
  for (const auto& rec : p.Records) {
    for (const Variant& v : rec) w.Value(v);
    w.EndRow();
  }
  EXPECT_EQ(w.Finish().Bytes(), EncodeDataPacket(p).Bytes());

  // Read back into a fill, the packet's values arrive in order.
  TDataPacket back;
  // The builder writes into the packet it was given, which is read only after Finish.
  TDataPacketBuilder builder(back);
  EXPECT_EQ(ReadDataPacket(EncodeDataPacket(p), builder), 3u);
  builder.Finish();
  ASSERT_EQ(back.Records.size(), 3u);
  // Indexes follow the field list: 6 is Wide, 7 is Note and 2 is Big, where 1 << 40 is
  // 1099511627776.
  EXPECT_EQ(back.Records[0][6].AsString(), "宽字");
  EXPECT_EQ(back.Records[2][7].AsString(), String(300, 'x'));
  EXPECT_EQ(VarToStr(back.Records[0][2]), "1099511627776");

  // Types a producer learns from its rows are written into the header.
  TDataPacketWriter learnt;
  learnt.Begin({{"A", TFieldType::ftUnknown, 0}, {"B", TFieldType::ftUnknown, 0}});
  // Neither type is known while this row is written, so the header cannot be settled before later
  // rows have been seen.
  learnt.Null(), learnt.Null(), learnt.EndRow();
  learnt.Text("abc"), learnt.Null(), learnt.EndRow();
  TDataPacket typed = DecodeDataPacket(learnt.Finish());
  // "abc" makes A a String of size 3. B never gets a value and falls back to String of size 1, as
  // the untyped column of a fill does.
  EXPECT_EQ(typed.Fields[0].DataType, TFieldType::ftString);
  EXPECT_EQ(typed.Fields[0].Size, 3u);
  EXPECT_EQ(typed.Fields[1].DataType, TFieldType::ftString);
  EXPECT_EQ(typed.Fields[1].Size, 1u);
}

TEST(ClientDataSetFill, FreedRecordsAndTextsAreReused) {
  TTextArena texts;
  char* a = texts.Alloc(40);
  texts.Free(a, 40);
  EXPECT_EQ(texts.Alloc(33), a);  // the same size class
  // A large block is reused for a smaller request too: the 100000 bytes freed here serve the next
  // 90000.
  char* big = texts.Alloc(100000);
  texts.Free(big, 100000);
  EXPECT_EQ(texts.Alloc(90000), big);

  TSlabPool slabs(24);
  uint8_t* r = slabs.Alloc();
  // A mark left in the slot before it is freed, so that the zeroing can be seen when the slot
  // comes back.
  r[3] = 9;
  slabs.Free(r);
  uint8_t* again = slabs.Alloc();
  EXPECT_EQ(again, r);
  EXPECT_EQ(again[3], 0);  // handed out zeroed

  // A dataset hands its freed records and texts out again: what is read
  // back after many inserts and deletes is what was last written.
  auto ds = MakeOwned<TClientDataSet>();
  ds->FieldDefs().Add("Name", TFieldType::ftString, 60);
  ds->FieldDefs().Add("Qty", TFieldType::ftInteger);
  ds->CreateDataSet();
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 200; ++i) {
      ds->Append();
      ds->FieldByName("Name")->SetAsString("a name long enough for the arena " + IntToStr(i));
      // Half of the records carry a Qty, which leaves values behind in the freed slots for the
      // last check to trip over.
      if (i % 2) ds->FieldByName("Qty")->SetAsInteger(i);
      ds->Post();
    }
    // There is no Next in this loop: Delete brings the following record under the cursor, until
    // none is left.
    for (ds->First(); !ds->Eof();) ds->Delete();
  }
  // Row 0 gets the long name, row 1 none and row 2 "short". No Qty is set, so a number or an old
  // name in the dump would come from a reused record.
  for (int i = 0; i < 3; ++i) {
    ds->Append();
    if (i != 1) ds->FieldByName("Name")->SetAsString(i ? "short" : "the longest name of them all");
    ds->Post();
  }
  EXPECT_EQ(FillTestDump(ds.get()), (std::vector<String>{"Name:String:60", "Qty:Integer:0", "the longest name of them all",
                                                 "<null>", "<null>", "<null>", "short", "<null>"}));
}
