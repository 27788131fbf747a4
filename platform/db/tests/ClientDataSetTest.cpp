/*
 * Feeds TClientDataSet with encoded packets, field definitions and rows of texts, and reads the
 * outcome back through its fields. A packet is put together as a TDataPacket, turned into a
 * Variant by EncodeDataPacket and handed to SetData, which opens the dataset on its first record.
 * Several tests load good data first and then offer input that must be refused, checking that the
 * earlier records are still there. The last two cover rows appended in bulk, measured against rows
 * posted one at a time and against a required field, a filter and a read-only dataset.
 */
#include <gtest/gtest.h>

#include "platform/db/ClientDataSet.h"

namespace {

// The second row holds nulls in both number fields, so tests that walk to the end also see how a
// null reads.
Variant TwoRows() {
  TDataPacket p;
  p.Fields = {{"BillCode", TFieldType::ftString, 20}, {"Total", TFieldType::ftFloat, 0}, {"Qty", TFieldType::ftInteger, 0}};
  p.Records.push_back({Variant("LS-001"), Variant(12.5), Variant(int32_t(2))});
  p.Records.push_back({Variant("LS-002"), Variant::Null(), Variant::Null()});
  return EncodeDataPacket(p);
}

}  // namespace

TEST(ClientDataSet, DataOpensOnTheFirstRecordAndWalks) {
  auto ds = MakeOwned<TClientDataSet>();
  EXPECT_FALSE(ds->Active());
  ds->SetData(TwoRows());
  ASSERT_TRUE(ds->Active());
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(ds->FieldCount(), 3);
  EXPECT_EQ(ds->Fields(1)->FieldName(), "Total");
  EXPECT_EQ(ds->Fields(1)->DataType(), TFieldType::ftFloat);
  // Field names are found whatever their case: "billcode" reaches BillCode.
  EXPECT_EQ(ds->FieldByName("billcode")->AsString(), "LS-001");
  EXPECT_EQ(ds->FieldByName("Total")->AsFloat(), 12.5);
  EXPECT_EQ(ds->FieldByName("Total")->AsString(), "12.5");
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 2);

  std::vector<String> seen;
  for (ds->First(); !ds->Eof(); ds->Next()) seen.push_back(ds->FieldByName("BillCode")->AsString());
  EXPECT_EQ(seen, (std::vector<String>{"LS-001", "LS-002"}));
  EXPECT_EQ(ds->RecNo(), 2);  // Next past the end stays on the last record
  // The cursor is still on LS-002, whose numbers are null. A null reads as an empty text or as 0,
  // so IsNull is needed to tell it from a real value.
  EXPECT_TRUE(ds->FieldByName("Total")->IsNull());
  EXPECT_EQ(ds->FieldByName("Total")->AsString(), "");
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 0);
  // FindField answers a missing name with a null pointer, where FieldByName raises an error that
  // names the field.
  EXPECT_EQ(ds->FindField("Nope"), nullptr);
  try {
    ds->FieldByName("Nope");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Field 'Nope' not found");
  }
}

TEST(ClientDataSet, DataRoundTripsAndNullCloses) {
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(TwoRows());
  auto copy = MakeOwned<TClientDataSet>();
  copy->SetData(ds->Data());
  EXPECT_EQ(copy->RecordCount(), 2);
  copy->Last();
  EXPECT_EQ(copy->FieldByName("BillCode")->AsString(), "LS-002");

  ds->SetData(Variant::Null());
  EXPECT_FALSE(ds->Active());
  // A closed dataset gives Null as its data, which SetData takes as an order to close, so the
  // closed state carries over between datasets too.
  EXPECT_TRUE(ds->Data().IsNull());
  try {
    // A closed dataset refuses to be counted rather than reporting 0, which would look like an
    // empty result.
    ds->RecordCount();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot perform this operation on a closed dataset");
  }
  EXPECT_THROW(ds->Open(), Exception);  // no provider, no packet
}

TEST(ClientDataSet, EmptyResultIsOpenWithNoRecord) {
  TDataPacket p;
  p.Fields = {{"A", TFieldType::ftString, 1}};
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(p));
  EXPECT_TRUE(ds->Active());
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Eof());
  // Records count from 1, so 0 means that the dataset stands on none.
  EXPECT_EQ(ds->RecNo(), 0);
  // The fields exist without a record and read as null, so code that shows them needs no special
  // case for an empty result.
  EXPECT_TRUE(ds->Fields(0)->IsNull());
}

TEST(ClientDataSet, DamagedPacketLeavesTheDataSetAsItWas) {
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(TwoRows());
  auto bytes = TwoRows().Bytes();
  // Cutting the end leaves the start of the packet readable, so the damage shows up late, when a
  // careless load could already have replaced the old records.
  bytes.resize(bytes.size() - 3);
  EXPECT_THROW(ds->SetData(Variant::FromBytes(bytes)), EPacketError);
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(ds->FieldByName("BillCode")->AsString(), "LS-001");

  // Well-formed packets whose field names cannot make fields.
  struct { std::vector<TPacketField> fields; const char* message; } cases[] = {
      {{{"S", TFieldType::ftString, 2}, {"s", TFieldType::ftInteger, 0}}, "Duplicate field name 's'"},
      {{{"", TFieldType::ftString, 2}}, "Field name missing"},
  };
  for (auto& c : cases) {
    TDataPacket p;
    p.Fields = c.fields;
    // One null for each field keeps the packet itself well formed, so the refusal has to come from
    // the field names.
    p.Records.push_back(std::vector<Variant>(c.fields.size(), Variant::Null()));
    try {
      ds->SetData(EncodeDataPacket(p));
      ADD_FAILURE() << c.message;
    } catch (const EDatabaseError& e) {
      // Names that differ only in case count as duplicates, and the message quotes the second one
      // as it was written.
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(ds->FieldByName("BillCode")->AsString(), "LS-001");
  }
}

TEST(ClientDataSet, DeclaredTextSizesBeyondReasonAreNotAllocated) {
  // Sizes near the 32-bit limit once wrapped the record into a small block;
  // now such a column is as wide as its longest value.
  TDataPacket p;
  p.Fields = {{"A", TFieldType::ftString, 0x5A}, {"B", TFieldType::ftString, 0x7FFFFFF0u},
              {"C", TFieldType::ftString, 0x7DFAF700u}};
  p.Records.push_back({Variant("a"), Variant("bb"), Variant("ccc")});
  // The longest value of B is in the second record, so widths cannot be settled from the first one
  // alone.
  p.Records.push_back({Variant::Null(), Variant("longest b"), Variant::Null()});
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(p));
  // The 90 declared for A is reasonable and stays, though its longest value has one character. The
  // two huge sizes give way to measured ones: 9 for "longest b" and 3 for "ccc".
  EXPECT_EQ(ds->FieldByName("A")->Size(), 0x5A);
  EXPECT_EQ(ds->FieldByName("B")->Size(), 9);
  EXPECT_EQ(ds->FieldByName("C")->Size(), 3);
  EXPECT_EQ(ds->FieldByName("C")->AsString(), "ccc");
  ds->Last();
  EXPECT_EQ(ds->FieldByName("B")->AsString(), "longest b");
  EXPECT_TRUE(ds->FieldByName("C")->IsNull());
}

TEST(ClientDataSet, RecordTooLargeIsRefusedAndLeavesTheDataSetAsItWas) {
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(TwoRows());
  TDataPacket wide;
  // No single size is extreme, but 2100 texts of 8192 bytes make 17,203,200 bytes in one record.
  // The refusal has to look at the sum; the message counts 4,208 bytes more than the texts alone.
  for (int i = 0; i < 2100; ++i) wide.Fields.push_back({"F" + std::to_string(i), TFieldType::ftString, 8192});
  wide.Records.push_back(std::vector<Variant>(wide.Fields.size(), Variant::Null()));
  try {
    ds->SetData(EncodeDataPacket(wide));
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Record size of 17207408 bytes is too large");
  }
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(ds->FieldByName("BillCode")->AsString(), "LS-001");

  // Many short records and one long text: every record would be as wide as
  // that text, far more than the packet itself holds.
  TDataPacket tall;
  tall.Fields = {{"Note", TFieldType::ftString, 0}};
  // The size is declared as 0, so this one text sets the width of the column for the 2000 null
  // records as well.
  tall.Records.push_back({Variant(String(100000, 'n'))});
  for (int i = 0; i < 2000; ++i) tall.Records.push_back({Variant::Null()});
  try {
    ds->SetData(EncodeDataPacket(tall));
    FAIL();
  } catch (const EDatabaseError& e) {
    // 2001 records of 100016 bytes would take about 200 MB, for a packet whose only text has
    // 100,000 characters.
    EXPECT_EQ(e.Message(), "The data is too large to hold: 2001 records of 100016 bytes");
  }
  EXPECT_EQ(ds->RecordCount(), 2);
  tall.Records.resize(200);  // within what the packet's size allows
  ds->SetData(EncodeDataPacket(tall));
  EXPECT_EQ(ds->RecordCount(), 200);

  // Definitions of our own get the same bound, summed without wrapping.
  auto made = MakeOwned<TClientDataSet>();
  // With no values to measure, the declared sizes have to count. Together they are 4,294,967,264,
  // just 32 short of what 32 bits can hold, so a few bytes more would wrap a 32-bit sum round to a
  // small number.
  made->FieldDefs().Add("A", TFieldType::ftString, 0x7FFFFFF0);
  made->FieldDefs().Add("B", TFieldType::ftString, 0x7FFFFFF0);
  EXPECT_THROW(made->CreateDataSet(), EDatabaseError);
  EXPECT_FALSE(made->Active());
}

TEST(ClientDataSet, MemoAndBlobValuesReadBackThroughTheirFields) {
  TDataPacket p;
  p.Fields = {{"Note", TFieldType::ftMemo, 0}, {"Pic", TFieldType::ftBlob, 0}};
  p.Records.push_back({Variant("备注 text"), Variant::FromBytes({0, 1, 2, 0xFF})});
  p.Records.push_back({Variant::Null(), Variant::Null()});
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(p));
  EXPECT_EQ(ds->FieldByName("Note")->AsString(), "备注 text");
  // The display text stands for the content and tells whether there is any: "(MEMO)" with a value,
  // "(Memo)" for a null, as the second record shows.
  EXPECT_EQ(ds->FieldByName("Note")->DisplayText(), "(MEMO)");
  // The length is given explicitly because the value starts with a zero byte, which would
  // otherwise end the string before it began.
  EXPECT_EQ(ds->FieldByName("Pic")->AsString(), String("\0\1\2\xFF", 4));
  ds->Edit();
  ds->FieldByName("Note")->SetAsString("changed");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("Note")->AsString(), "changed");
  ds->Next();
  EXPECT_TRUE(ds->FieldByName("Note")->IsNull());
  EXPECT_EQ(ds->FieldByName("Note")->AsString(), "");
  EXPECT_EQ(ds->FieldByName("Note")->DisplayText(), "(Memo)");
}

namespace {

// Created without an owner, so the caller has to take charge of it; the tests wrap it in TOwned.
// It comes back open and empty.
TClientDataSet* NewTextDataSet() {
  auto* ds = Create<TClientDataSet>(nullptr);
  ds->FieldDefs().Add("Code", TFieldType::ftString, 4);
  ds->FieldDefs().Add("Name", TFieldType::ftString, 10);
  ds->FieldDefs().Add("Qty", TFieldType::ftInteger);
  ds->CreateDataSet();
  return ds;
}

}  // namespace

// Rows appended in one step leave the dataset as Append, AsString and Post
// row by row would: values, nulls, cuts, the zero byte, order, the record
// the dataset stands on, and records added after them.
TEST(ClientDataSet, AppendedTextRecordsEqualPostedOnes) {
  const std::vector<std::vector<String>> rows = {
      {"A1", "first", "3"},
      {"TOOLONG", "", "-7"},          // cut to the field's size; empty is a value, not null
      {String("B\0C", 3), "x"},       // a zero byte ends the value; Qty stays null
      {},                             // every field null
      {"Z9", "last", "12", "extra"},  // texts beyond the fields are ignored
  };
  TOwned<TClientDataSet> posted(NewTextDataSet());
  TOwned<TClientDataSet> bulk(NewTextDataSet());
  // Both datasets get a record beforehand, so the bulk rows have to go in behind existing data
  // rather than into an empty dataset.
  for (TClientDataSet* ds : {posted.get(), bulk.get()}) {
    ds->Append();
    ds->Fields(0)->SetAsString("PRE");
    ds->Post();
  }
  for (const auto& row : rows) {
    posted->Append();
    // The loop stops at the third field, which ignores surplus texts, and a short row leaves its
    // remaining fields unset and so null.
    for (size_t f = 0; f < std::min<size_t>(row.size(), 3); ++f) posted->Fields(Integer(f))->SetAsString(row[f]);
    posted->Post();
  }
  posted->First();
  size_t next = 0;
  // The callback fills in the texts for one row and returns true, or returns false when there are
  // no more. Here it replaces the whole vector, so nothing of a longer row is left for a shorter
  // one.
  bulk->AppendTextRecords([&](std::vector<String>& texts) {
    if (next == rows.size()) return false;
    texts = rows[next++];
    return true;
  });
  EXPECT_EQ(bulk->RecordCount(), 6);
  // The bulk append leaves the cursor on the record it stood on, here "PRE", while Append and Post
  // would have moved it to the new one.
  EXPECT_EQ(bulk->RecNo(), 1);
  EXPECT_EQ(bulk->Data().Bytes(), posted->Data().Bytes());
  bulk->Last();
  posted->Last();
  EXPECT_EQ(bulk->FieldByName("Code")->AsString(), "Z9");
  for (TClientDataSet* ds : {posted.get(), bulk.get()}) {
    ds->Append();
    ds->Fields(0)->SetAsString("POST");
    ds->Post();
    // Record 3 follows "PRE" and "A1", so it is the "TOOLONG" row, cut to the four characters of
    // Code.
    ds->SetRecNo(3);
  }
  EXPECT_EQ(bulk->Data().Bytes(), posted->Data().Bytes());
  EXPECT_EQ(bulk->FieldByName("Code")->AsString(), "TOOL");
  // Equal bookmarks on the same record show that the bulk rows are numbered as posted ones are.
  EXPECT_EQ(bulk->Bookmark(), posted->Bookmark());
}

// A row Post would refuse adds nothing at all; a filtered dataset shows
// only the appended rows its filter accepts.
TEST(ClientDataSet, AppendedTextRecordsAreRefusedWholeAndFiltered) {
  TOwned<TClientDataSet> ds(NewTextDataSet());
  // Row "B" has no second text, so it fails here after "A" has already been accepted; the count of
  // 0 below means that "A" was taken back as well.
  ds->Fields(1)->SetRequired(true);
  const std::vector<std::vector<String>> rows = {{"A", "a"}, {"B"}, {"C", "c"}};
  // The callback shares this counter, so it has to go back to 0 before each new run, or the next
  // append would start part way through the rows.
  size_t next = 0;
  auto rowsFrom = [&](std::vector<String>& texts) {
    if (next == rows.size()) return false;
    texts = rows[next++];
    return true;
  };
  try {
    ds->AppendTextRecords(rowsFrom);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Field 'Name' must have a value");
  }
  EXPECT_EQ(ds->RecordCount(), 0);

  ds->Fields(1)->SetRequired(false);
  ds->SetFilterText("Qty IS NULL AND Code <> 'B'");
  ds->SetFiltered(true);
  next = 0;
  ds->AppendTextRecords(rowsFrom);
  // Qty is null in all three rows, so the filter hides just "B". It was appended all the same, as
  // the count of 3 shows once filtering is off.
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "A");
  ds->SetFiltered(false);
  EXPECT_EQ(ds->RecordCount(), 3);

  ds->SetReadOnly(true);
  next = 0;
  // Read-only applies to the bulk append as well, and the refused rows leave the count at 3.
  EXPECT_THROW(ds->AppendTextRecords(rowsFrom), Exception);
  EXPECT_EQ(ds->RecordCount(), 3);
}
