// Faults of the data controller found by trying it as a new user would:
// fields freed behind its back, record indexes outside the storage, a pass
// that raises half-way, groups sorted by a summary, the footer of a single
// selection, the selection after a sort that focuses the top row, the
// focus after posting the new-item row, and which fields are formatted.
#include <gtest/gtest.h>

#include "griddata/tests/ControllerTestUtil.h"
#include "platform/db/DB.h"

namespace {

using Strings = std::vector<String>;
using SK = TvqSummaryKind;
using O = TvqDataControllerOption;

template <class F>
String FaultText(F f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

// ID, Name, Amount over five records.
struct FaultPeople : ControllerFixture {
  FaultPeople() {
    AddField("ID", TFieldType::ftInteger);
    AddField("Name", TFieldType::ftString);
    AddField("Amount", TFieldType::ftFloat);
    Open({{1, "pear", 5.0}, {2, "apple", 7.5}, {3, "fig", 5.0}, {4, "plum", 2.0}, {5, "kiwi", 1.0}});
  }
};

// A row as "G<level>" plus its group value, or "R" plus the record.
String FaultRowText(ControllerFixture& F, Integer ARowIndex) {
  const TvqRowInfo info = F.C->GetRowInfo(ARowIndex);
  const Integer levels = F.C->Groups()->LevelCount();
  if (info.Level < levels)
    return "G" + std::to_string(info.Level) +
           VarToStr(F.C->GetValue(info.RecordIndex, F.C->Groups()->Fields(info.Level)->Index()));
  return "R" + std::to_string(info.RecordIndex);
}

Strings FaultRows(ControllerFixture& F) {
  Strings r;
  for (Integer i = 0; i < F.C->GetRowCount(); ++i) r.push_back(FaultRowText(F, i));
  return r;
}

// Every row describes an existing record, and the focus is a row or none.
void ExpectRowsValid(ControllerFixture& F) {
  const Integer rows = F.C->GetRowCount();
  for (Integer i = 0; i < rows; ++i) {
    const Integer r = F.C->GetRowInfo(i).RecordIndex;
    EXPECT_TRUE(r >= 0 && r < F.C->GetRecordCount()) << "row " << i << " shows record " << r;
  }
  EXPECT_LT(F.C->GetFocusedRowIndex(), rows);
  EXPECT_GE(F.C->GetFocusedRowIndex(), -1);
  TvqCustomDataControllerInfo* info = F.C->DataControllerInfo();
  for (Integer p = 0; p < info->GetInternalRecordCount(); ++p)
    EXPECT_EQ(info->GetInternalRecordListIndex(info->GetInternalRecordIndex(p)), p) << "position " << p;
}

}  // namespace

// A field freed other than through RemoveColumn leaves the sorting, the
// forced sorting and the grouping lists; the next passes read nothing of it.
TEST(ControllerFaults, AFieldFreedDirectlyLeavesTheRowEngine) {
  FaultPeople f;
  TvqCustomDataField* name = f.Field(1);
  f.C->ChangeSorting(name, TvqDataSortOrder::soAscending);
  f.C->DataControllerInfo()->ForceSortingFieldListInDis()->ChangeSorting(name, TvqDataSortOrder::soDescending);
  f.C->ChangeGrouping(f.Field(2), 0);
  name->Free();
  f.Field(1)->Free();  // the grouping field, now at position 1
  TvqCustomDataControllerInfo* info = f.C->DataControllerInfo();
  EXPECT_EQ(info->SortingFieldList()->Count(), 0);
  EXPECT_EQ(info->ForceSortingFieldListInDis()->Count(), 0);
  EXPECT_EQ(info->GroupingFieldList()->Count(), 0);
  EXPECT_EQ(info->TotalSortingFieldList()->Count(), 0);
  f.C->Refresh();
  EXPECT_EQ(f.C->GetRowCount(), 5);

  // The key field freed through an empty key field name, while sorted by.
  FaultPeople k;
  k.C->UpdateInternalKeyFields("ID");
  k.C->ChangeSorting(k.C->KeyField(), TvqDataSortOrder::soDescending);
  k.C->UpdateInternalKeyFields("");
  EXPECT_EQ(k.C->DataControllerInfo()->SortingFieldList()->Count(), 0);
  k.C->Refresh();

  // Every field at once.
  FaultPeople all;
  all.C->ChangeSorting(all.Field(0), TvqDataSortOrder::soDescending);
  all.C->Fields()->Clear();
  EXPECT_EQ(all.C->DataControllerInfo()->SortingFieldList()->Count(), 0);
  all.C->Refresh();
  EXPECT_EQ(all.C->GetRowCount(), 5);
}

// Texts and stored values addressed by a record the storage does not hold
// are refused with the record error, and nothing changes.
TEST(ControllerFaults, TextsOfARecordOutsideTheStorageAreRefused) {
  FaultPeople f;
  ProcessPostedMessages();
  TvqCustomDataField* name = f.Field(1);
  for (Integer r : {5, 1000, -1, -7}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(FaultText([&] { f.C->SetDisplayText(r, 1, "x"); }), "记录索引超出范围");
    EXPECT_EQ(FaultText([&] { f.C->GetDisplayText(r, name); }), "记录索引超出范围");
    EXPECT_EQ(FaultText([&] { f.C->GetStoredDisplayText(r, name); }), "记录索引超出范围");
    EXPECT_EQ(FaultText([&] { f.C->SetStoredValue(r, name, Variant("x")); }), "记录索引超出范围");
  }
  EXPECT_EQ(f.C->GetRecordCount(), 5);
  EXPECT_EQ(f.C->DataStorage()->InternalRecordCount(), 0);
  EXPECT_FALSE(f.C->DHDataChanging());
  // Records and internal records that exist still answer.
  EXPECT_EQ(f.C->GetDisplayText(4, name), "kiwi");
  f.C->SetStoredValue(4, name, Variant("lime"));
  EXPECT_EQ(f.C->GetStoredDisplayText(4, name).AsString(), "lime");
  const Integer item = f.C->GetNewItemRecordIndex();
  ASSERT_LT(item, 0);
  f.C->SetStoredValue(item, name, Variant("new"));
  EXPECT_EQ(f.C->GetDisplayText(item, name), "new");
}

// A footer cycle raised while the summary begins: the pass still builds
// the groups and checks the focus, so the rows describe existing records,
// then the error reaches the caller.
TEST(ControllerFaults, AFooterCycleLeavesRowsThatDescribeRecords) {
  struct Cycle : TvqTestDataController {
    using TvqTestDataController::TvqTestDataController;
    Variant DoGetFieldSummaryValue(Integer ARecordIndex, TvqCustomDataField* AField) override {
      if (Armed && AField->Index() == 2) return AField->FooterSummaryValue(SK::skSum);
      return TvqTestDataController::DoGetFieldSummaryValue(ARecordIndex, AField);
    }
    bool Armed = false;
  };
  FaultPeople f;
  f.C.reset(Create<Cycle>(nullptr));
  f.Columns.clear();
  f.AddField("ID", TFieldType::ftInteger);
  f.AddField("Name", TFieldType::ftString);
  f.AddField("Amount", TFieldType::ftFloat);
  f.Open({{1, "a", 1.0}, {2, "a", 2.0}, {3, "b", 3.0}, {4, "c", 4.0}, {5, "c", 5.0}});
  f.C->ChangeGrouping(f.Field(1), 0);
  f.Field(2)->FooterSummary(SK::skSum);
  f.C->Refresh();
  f.C->ChangeFocusedRowIndex(2);
  ASSERT_EQ(FaultRows(f), (Strings{"G0a", "G0b", "G0c"}));

  static_cast<Cycle*>(f.C.get())->Armed = true;
  f.C->TestProvider()->Rows = {{1, "a", 1.0}, {2, "b", 2.0}};
  EXPECT_EQ(FaultText([&] { f.C->DataChanged(TvqDataChange::dcTotal, -1, -1); }), "循环引用合计值错误！");
  EXPECT_EQ(FaultRows(f), (Strings{"G0a", "G0b"}));
  ExpectRowsValid(f);
  EXPECT_TRUE(f.C->DataControllerInfo()->Changes().Empty());
}

// An OnFilterRecord that raises: the visible list is left whole and its
// reverse index current, then the error reaches the caller.
TEST(ControllerFaults, AFilterEventThatRaisesLeavesAConsistentList) {
  FaultPeople f;
  struct Boom {
    Integer At = -1;
    void Filter(TvqCustomDataController*, Integer ARecordIndex, bool& AAccept) {
      if (ARecordIndex == At) throw Exception("boom");
      AAccept = ARecordIndex % 2 == 0;
    }
  } boom;
  f.C->ChangeSorting(f.Field(1), TvqDataSortOrder::soAscending);
  f.C->SetOnFilterRecord(TvqDataFilterRecordEvent(&boom, &Boom::Filter));
  f.C->Refresh();
  ASSERT_EQ(f.RowRecords(), (std::vector<Integer>{2, 4, 0}));
  f.C->ChangeFocusedRowIndex(2);
  boom.At = 1;
  EXPECT_EQ(FaultText([&] { f.C->Refresh(); }), "boom");
  ExpectRowsValid(f);
  EXPECT_EQ(f.C->GetFocusedRecordIndex(), 0);
  // Sorted as asked, even though the filter could not be applied.
  EXPECT_EQ(f.RowTexts(1), (Strings{"apple", "fig", "kiwi", "pear", "plum"}));
  boom.At = -1;
  f.C->Refresh();
  EXPECT_EQ(f.RowRecords(), (std::vector<Integer>{2, 4, 0}));
}

// Groups sorted by a summary: the focused group and the selected group
// stay the groups they were, by value, at their new rows.
TEST(ControllerFaults, GroupsSortedByASummaryKeepFocusAndSelection) {
  ControllerFixture f;
  f.AddField("Key", TFieldType::ftString);
  f.AddField("Num", TFieldType::ftInteger);
  f.Open({{"a", 1}, {"b", 20}, {"c", 300}, {"a", 2}});
  f.C->ChangeGrouping(f.Field(0), 0);
  TvqDataSummaryItem* sum = f.C->Summary()->DefaultGroupSummaryItems()->AddByField(f.Field(1), SK::skSum);
  f.C->SetSortedSummaryItem(sum, TvqDataSortOrder::soAscending);
  f.C->Refresh();
  ASSERT_EQ(FaultRows(f), (Strings{"G0a", "G0b", "G0c"}));
  f.C->SetMultiSelect(true);
  f.C->ChangeFocusedRowIndex(0);  // group a
  f.C->ClearSelection();
  f.C->ChangeRowSelection(1, true);  // group b
  // Descending: c, b, a.
  f.C->SetSortedSummaryItem(sum, TvqDataSortOrder::soDescending);
  f.C->Refresh();
  ASSERT_EQ(FaultRows(f), (Strings{"G0c", "G0b", "G0a"}));
  EXPECT_EQ(f.C->GetFocusedRowIndex(), 2);
  EXPECT_EQ(FaultRowText(f, f.C->GetFocusedRowIndex()), "G0a");
  ASSERT_EQ(f.C->GetSelectedCount(), 1);
  EXPECT_EQ(FaultRowText(f, f.C->GetSelectedRowIndex(0)), "G0b");

  // A value change that reorders them once more.
  Variant v(Integer(1000));
  f.C->SetValue(0, 1, v);
  ProcessPostedMessages();
  f.C->Refresh();
  ASSERT_EQ(FaultRows(f), (Strings{"G0a", "G0c", "G0b"}));
  EXPECT_EQ(FaultRowText(f, f.C->GetFocusedRowIndex()), "G0a");
  ASSERT_EQ(f.C->GetSelectedCount(), 1);
  EXPECT_EQ(FaultRowText(f, f.C->GetSelectedRowIndex(0)), "G0b");
  TvqDataSelection* selection = f.C->DataControllerInfo()->Selection();
  EXPECT_EQ(selection->Items(0)->RecordIndex, f.C->Groups()->DataGroupIndexByRowIndex(2));
}

// Single selection with soSelectedRecords: the footer is the focused
// record's, whichever record is focused.
TEST(ControllerFaults, TheFooterOfASingleSelectionFollowsTheFocus) {
  FaultPeople f;
  f.C->Summary()->SetOptions({TvqSummaryOption::soSelectedRecords});
  TvqCustomDataField* amount = f.Field(2);
  amount->FooterSummary(SK::skSum);
  ProcessPostedMessages();
  for (auto [row, sum] : std::vector<std::pair<Integer, String>>{{0, "5"}, {1, "7.5"}, {3, "2"}, {4, "1"}}) {
    f.C->ChangeFocusedRowIndex(row);
    EXPECT_EQ(VarToStr(f.C->Summary()->FooterSummaryValues(0)), sum) << "row " << row;
  }
  // Through a sort that moves the focused record.
  f.C->ChangeSorting(amount, TvqDataSortOrder::soDescending);
  EXPECT_EQ(VarToStr(f.C->Summary()->FooterSummaryValues(0)), "1");
  f.C->ChangeFocusedRowIndex(0);
  EXPECT_EQ(VarToStr(f.C->Summary()->FooterSummaryValues(0)), "7.5");
}

// With dcoFocusTopRowAfterSorting a new sort clears the selection, also a
// selected group row, which the saved group state must not bring back.
TEST(ControllerFaults, FocusTopRowAfterSortingClearsGroupRowSelections) {
  ControllerFixture f;
  f.AddField("Key", TFieldType::ftString);
  f.AddField("Num", TFieldType::ftInteger);
  f.Open({{"a", 1}, {"b", 2}, {"c", 3}, {"a", 4}});
  f.C->ChangeGrouping(f.Field(0), 0);
  f.C->SetMultiSelect(true);
  TvqDataControllerOptions options = f.C->Options();
  options.Include(O::dcoFocusTopRowAfterSorting);
  f.C->SetOptions(options);
  f.C->ChangeFocusedRowIndex(2);
  f.C->ClearSelection();
  f.C->ChangeRowSelection(1, true);
  f.C->ChangeRowSelection(2, true);
  ASSERT_EQ(f.C->GetSelectedCount(), 2);
  f.C->ChangeSorting(f.Field(1), TvqDataSortOrder::soDescending);
  EXPECT_EQ(f.C->GetFocusedRowIndex(), 0);
  EXPECT_EQ(f.C->GetSelectedCount(), 0);
}

// Posting the new-item row focuses the posted record; with nothing
// filtering, the check meant for a filter that hid the focus stays out.
TEST(ControllerFaults, PostingTheNewItemRowFocusesThePostedRecord) {
  for (auto [filtered, sorted] : {std::pair{false, false}, {true, false}, {false, true}}) {
    SCOPED_TRACE(filtered ? "filtered" : sorted ? "sorted" : "plain");
    FaultPeople f;
    if (sorted) f.C->ChangeSorting(f.Field(1), TvqDataSortOrder::soAscending);  // "lime" between "kiwi" and "pear"
    if (filtered) {
      f.C->Filter()->AddItem(nullptr, f.Field(0), TvqFilterOperatorKind::foGreater, Variant(Integer(1)), "");
      f.C->Filter()->SetActive(true);
    }
    f.C->SetUseNewItemRowForEditing(true);
    f.C->ChangeFocusedRowIndex(2);
    f.C->Append();
    ASSERT_TRUE(f.C->GetNewItemRowFocused());
    f.C->SetEditValue(0, Variant(Integer(9)), TvqDataEditValueSource::evsValue);
    f.C->SetEditValue(1, Variant("lime"), TvqDataEditValueSource::evsText);
    f.C->Post();
    ProcessPostedMessages();
    ASSERT_EQ(f.C->GetRecordCount(), 6);
    EXPECT_EQ(f.C->GetFocusedRecordIndex(), 5);
    EXPECT_FALSE(f.C->GetNewItemRowFocused());
  }
}

// A field with an edit mask is formatted, as one with an OnGetText
// handler or a display format is.
TEST(ControllerFaults, AFieldWithAnEditMaskIsFormatted) {
  auto textField = MakeOwned<TStringField>(nullptr);
  auto numberField = MakeOwned<TIntegerField>(nullptr);
  TField* text = textField.get();
  TField* number = numberField.get();
  EXPECT_FALSE(IsFieldFormatted(text, true));
  EXPECT_FALSE(IsFieldFormatted(number, true));
  text->SetEditMask("000-0000;0;_");
  number->SetEditMask("9999");
  EXPECT_TRUE(IsFieldFormatted(text, false));
  EXPECT_TRUE(IsFieldFormatted(number, false));
}
