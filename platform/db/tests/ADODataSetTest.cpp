/*
 * Checks that a TADODataSet and the recordset it hands out show the same rows while each keeps its
 * own position. Small packets built here go in through SetData, then one helper walks the
 * recordset, another walks the dataset, and the collected values are compared. Further tests move
 * the two cursors independently, return to bookmarks, and provoke errors on empty, replaced and
 * destroyed datasets. Expected errors are compared by message text.
 */
#include <gtest/gtest.h>

#include "platform/db/ADODB.h"

namespace {

// The tests rely on these rows: LS-002 is null in all but its code, and the quantities 2, null and
// 7 let the filter "Qty > 2" keep only LS-003.
Variant AdoBills() {
  TDataPacket p;
  p.Fields = {{"BillCode", TFieldType::ftString, 20},
              {"Total", TFieldType::ftFloat, 0},
              {"Qty", TFieldType::ftInteger, 0},
              {"BillDate", TFieldType::ftDate, 0}};
  p.Records.push_back({Variant("LS-001"), Variant(12.5), Variant(int32_t(2)), Variant::FromDate(45000)});
  p.Records.push_back({Variant("LS-002"), Variant::Null(), Variant::Null(), Variant::Null()});
  p.Records.push_back({Variant("LS-003"), Variant(-3.25), Variant(int32_t(7)), Variant::FromDate(45001)});
  return EncodeDataPacket(p);
}

Variant AdoEmpty() {
  TDataPacket p;
  p.Fields = {{"BillCode", TFieldType::ftString, 20}};
  return EncodeDataPacket(p);
}

// Every record's values as the recordset walk reads them.
std::vector<std::vector<Variant>> AdoWalk(_Recordset* rs) {
  std::vector<std::vector<Variant>> rows;
  // Leaves the recordset at Eof, so a caller must move it before reading a current record.
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
    rows.emplace_back();
    for (Integer i = 0; i < rs->Fields().Count(); ++i) rows.back().push_back(rs->Fields().Item(i)->Value());
  }
  return rows;
}

// The same through the dataset's record buffers.
std::vector<std::vector<Variant>> BufferWalk(TDataSet* ds) {
  std::vector<std::vector<Variant>> rows;
  // Moves the dataset's own cursor to the end, which is why the caller goes back to First before
  // editing.
  for (ds->First(); !ds->Eof(); ds->Next()) {
    rows.emplace_back();
    for (Integer i = 0; i < ds->FieldCount(); ++i) rows.back().push_back(ds->Fields(i)->Value());
  }
  return rows;
}

void ExpectSameRows(const std::vector<std::vector<Variant>>& a, const std::vector<std::vector<Variant>>& b) {
  // A failed ASSERT returns from this helper only, which keeps the loops within both vectors; the
  // calling test goes on.
  ASSERT_EQ(a.size(), b.size());
  for (size_t r = 0; r < a.size(); ++r) {
    ASSERT_EQ(a[r].size(), b[r].size());
    for (size_t c = 0; c < a[r].size(); ++c)
      EXPECT_TRUE(a[r][c].Identical(b[r][c])) << "row " << r << " column " << c << ": " << VarToStr(a[r][c])
                                              << " / " << VarToStr(b[r][c]);
  }
}

// Catches only EOleException; another exception type leaves the helper and fails the test. If
// nothing is raised, the placeholder text makes the comparison fail readably.
String AdoMessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EOleException& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

}  // namespace

TEST(ADODataSet, RecordsetReadsTheRowsTheBuffersRead) {
  auto ds = MakeOwned<TADODataSet>();
  // Before SetData there are no rows, hence no recordset.
  EXPECT_FALSE(ds->Recordset());
  ds->SetData(AdoBills());
  ComPtr<_Recordset> rs = ds->Recordset();
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->RecordCount(), 3);
  ASSERT_EQ(rs->Fields().Count(), 4);
  EXPECT_EQ(rs->Fields().Item(1)->Name(), "Total");
  // Lookup by name ignores case, and the field still reports its declared spelling.
  EXPECT_EQ(rs->Fields().Item("billcode")->Name(), "BillCode");
  // Opened on the first record.
  EXPECT_FALSE(rs->Bof());
  EXPECT_EQ(VarToStr(rs->Fields().Item("BillCode")->Value()), "LS-001");

  auto buffered = BufferWalk(ds.get());
  ExpectSameRows(AdoWalk(rs.Get()), buffered);
  // Row 1, column 1 is the Total of LS-002; this shows that the null arrived, not just that both
  // walks agree.
  EXPECT_TRUE(buffered[1][1].IsNull());

  // One set of rows: what the dataset posts, the recordset reads.
  ds->First();
  ds->Edit();
  ds->FieldByName("Total")->SetAsFloat(99.5);
  ds->Post();
  // The earlier walk left the recordset past the last row.
  rs->MoveFirst();
  EXPECT_EQ(rs->Fields().Item("Total")->Value().AsDouble(), 99.5);

  // Filtered, both see the same records.
  ds->SetFilter("Qty > 2");
  ds->SetFiltered(true);
  // The recordset was obtained before the filter was set and still follows it: of 2, null and 7
  // only 7 passes.
  EXPECT_EQ(rs->RecordCount(), 1);
  ExpectSameRows(AdoWalk(rs.Get()), BufferWalk(ds.get()));
}

TEST(ADODataSet, RecordsetKeepsItsOwnCursorAndBookmarks) {
  auto ds = MakeOwned<TADODataSet>();
  ds->SetData(AdoBills());
  ComPtr<_Recordset> rs = ds->Recordset();
  rs->MoveNext();
  rs->MoveNext();
  Variant third = rs->Bookmark();
  ds->First();
  ds->Next();
  // The recordset stands on the third row and the dataset on the second, so a shared cursor would
  // fail one of these two checks.
  EXPECT_EQ(VarToStr(rs->Fields().Item("BillCode")->Value()), "LS-003");
  EXPECT_EQ(ds->FieldByName("BillCode")->AsString(), "LS-002");
  rs->MoveFirst();
  EXPECT_EQ(ds->FieldByName("BillCode")->AsString(), "LS-002");
  rs->SetBookmark(third);
  EXPECT_EQ(VarToStr(rs->Fields().Item(0)->Value()), "LS-003");
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(AdoMessageOf([&] { rs->Bookmark(); }), ADOConsts::SNoCurrentRecord);
  EXPECT_EQ(AdoMessageOf([&] { rs->MoveNext(); }), ADOConsts::SNoCurrentRecord);
  // A record the filter hides has no place to go to.
  ds->SetFilter("Qty > 2");
  ds->SetFiltered(true);
  // A value that is no bookmark raises an error, while the real one still works under the filter
  // because LS-003 has quantity 7.
  EXPECT_EQ(AdoMessageOf([&] { rs->SetBookmark(Variant("abc")); }), ADOConsts::SNoCurrentRecord);
  rs->SetBookmark(third);
  EXPECT_EQ(VarToStr(rs->Fields().Item(0)->Value()), "LS-003");
}

// Absent fields, empty recordsets and closed datasets raise ADO's errors,
// never read past the rows.
TEST(ADODataSet, BadUseRaisesAdoErrors) {
  auto ds = MakeOwned<TADODataSet>();
  ds->SetData(AdoEmpty());
  ComPtr<_Recordset> rs = ds->Recordset();
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_TRUE(rs->Eof());
  EXPECT_TRUE(rs->Bof());
  // On an empty recordset MoveFirst raises nothing, unlike MoveNext below.
  rs->MoveFirst();
  EXPECT_TRUE(rs->Eof());
  // A field can be fetched without a current record; only reading its value needs one.
  ComPtr<Field> code = rs->Fields().Item(0);
  EXPECT_EQ(AdoMessageOf([&] { code->Value(); }), ADOConsts::SNoCurrentRecord);
  EXPECT_EQ(AdoMessageOf([&] { rs->MoveNext(); }), ADOConsts::SNoCurrentRecord);
  EXPECT_EQ(AdoMessageOf([&] { rs->Fields().Item("Nope"); }), ADOConsts::SItemNotFound);
  EXPECT_EQ(AdoMessageOf([&] { rs->Fields().Item(1); }), ADOConsts::SItemNotFound);
  EXPECT_EQ(AdoMessageOf([&] { rs->Fields().Item(-1); }), ADOConsts::SItemNotFound);
  // Find answers an empty pointer where Item raises.
  EXPECT_FALSE(rs->Fields().Find("Nope"));

  ds->SetData(AdoBills());
  // New data closes the recordset handed out before, along with its fields; the next line but one
  // has to ask for a new one.
  EXPECT_EQ(AdoMessageOf([&] { rs->MoveFirst(); }), ADOConsts::SObjectClosed);
  EXPECT_EQ(AdoMessageOf([&] { code->Value(); }), ADOConsts::SObjectClosed);
  ComPtr<Field> total = ds->Recordset()->Fields().Item("Total");
  // The field outlives its dataset here and must report a closed object.
  ds.reset();
  EXPECT_EQ(AdoMessageOf([&] { total->Value(); }), ADOConsts::SObjectClosed);
  // These references are dropped after the dataset is gone, so releasing them must not depend on
  // it.
  rs = nullptr;
  code = nullptr;
}
