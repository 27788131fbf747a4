// A record the dataset deletes by itself, while the controller works with a
// key field (smart refresh): the controller must not keep it as a row.
#include <gtest/gtest.h>

#include "griddata/tests/ControllerTestUtil.h"
#include "griddata/tests/DbControllerTestUtil.h"
#include "griddata/tests/MemTestUtil.h"
#include "griddata/uvqDbGridsHelper.h"
#include "platform/classes/Classes.h"

namespace {

using TKeyedController = TTestDbController;

// IDs 1..5 bound through a data source, ID the key field.
struct Keyed {
  TOwned<TvqMemDataset> DS{MakeMem()};
  TOwned<TDataSource> Src{MakeOwned<TDataSource>(nullptr)};
  TOwned<TKeyedController> C{Create<TKeyedController>(nullptr)};
  std::vector<TOwned<TTestColumn>> Columns;

  Keyed() {
    for (Integer i = 1; i <= 5; ++i) AddRow(*DS, {i, "n" + std::to_string(i), i * 10});
    DS->First();
    Src->SetDataSet(DS.get());
    C->ChangeKeyFieldName("ID");
    for (const char* name : {"ID", "Name", "Amount"}) {
      Columns.push_back(MakeOwned<TTestColumn>());
      C->AddColumn(Columns.back().get())->SetFieldName(name);
    }
    C->SetDataSource(Src.get());
    ProcessPostedMessages();
  }
  ~Keyed() { C->SetDataSource(nullptr); }
  Strings Ids() const {
    Strings r;
    for (Integer i = 0; i < C->GetRowCount(); ++i)
      r.push_back(VarToStr(C->GetValue(C->GetRowInfo(i).RecordIndex, 0)));
    return r;
  }
  String Focused() const {
    Integer r = C->GetFocusedRecordIndex();
    return r < 0 ? String("<none>") : VarToStr(C->GetValue(r, 0));
  }
  String Footer() { return VarToStr(C->Fields()->Items(2)->FooterSummaryValue(TvqSummaryKind::skSum)); }
};

}  // namespace

// Deleted where the dataset stands: that one record goes, without a reload,
// and the focus follows the dataset to the record that took its place.
TEST(DbDeletedRecord, TheRecordTheDatasetDeletesLeavesTheRows) {
  Keyed k;
  ASSERT_EQ(k.Ids(), (Strings{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(k.Footer(), "150");
  k.DS->MoveBy(2);
  ASSERT_EQ(k.Focused(), "3");
  const Integer loads = k.C->Loads();
  k.DS->Delete();
  ProcessPostedMessages();
  EXPECT_EQ(k.Ids(), (Strings{"1", "2", "4", "5"}));
  EXPECT_EQ(k.C->GetRecordCount(), 4);
  EXPECT_EQ(k.C->Loads(), loads);
  EXPECT_EQ(k.Focused(), k.DS->FieldByName("ID")->AsString());
  EXPECT_EQ(k.Footer(), "120");
  // The last record: the dataset steps back.
  k.DS->Last();
  k.DS->Delete();
  ProcessPostedMessages();
  EXPECT_EQ(k.Ids(), (Strings{"1", "2", "4"}));
  EXPECT_EQ(k.Focused(), "4");
  // Every row can still be focused.
  for (Integer row = 0; row < k.C->GetRowCount(); ++row) {
    k.C->ChangeFocusedRowIndex(row);
    EXPECT_EQ(k.C->GetFocusedRowIndex(), row);
    EXPECT_EQ(k.Focused(), k.DS->FieldByName("ID")->AsString());
  }
}

// Records that went while the dataset's controls were disabled, or more
// than one: the controller cannot tell which, and reloads.
TEST(DbDeletedRecord, WhatCannotBeToldApartIsReloaded) {
  Keyed k;
  k.DS->MoveBy(1);
  const Integer loads = k.C->Loads();
  k.DS->DisableControls();
  k.DS->MoveBy(2);  // to ID 4, unseen
  k.DS->Delete();
  k.DS->First();
  k.DS->Delete();
  k.DS->EnableControls();
  ProcessPostedMessages();
  EXPECT_EQ(k.Ids(), (Strings{"2", "3", "5"}));
  EXPECT_GT(k.C->Loads(), loads);
  EXPECT_EQ(k.Focused(), k.DS->FieldByName("ID")->AsString());
  EXPECT_EQ(k.Footer(), "100");

  // The grid's own delete still removes exactly its record.
  k.C->ChangeFocusedRowIndex(1);
  k.C->DeleteFocused();
  ProcessPostedMessages();
  EXPECT_EQ(k.Ids(), (Strings{"2", "5"}));
}
