// Grouping, expansion and row selection of the data controller, through
// its public operations: groups are switched on with ChangeGrouping (the
// system itself never groups), expanded through the group model as a grid
// does, and read back as rows.
#include <gtest/gtest.h>

#include <tuple>

#include "griddata/tests/ControllerTestUtil.h"

namespace {

using O = TvqDataControllerOption;

// One row as the test reads it: "G<level>+" / "G<level>-" for an expanded
// or collapsed group row (with the value of its grouping field), "R" and
// the record for a record row, "F<level>" for a group footer row.
String RowText(ControllerFixture& F, Integer ARowIndex) {
  const TvqRowInfo info = F.C->GetRowInfo(ARowIndex);
  const Integer levels = F.C->Groups()->LevelCount();
  if (info.GroupFooter) return "F" + std::to_string(info.FooterGroupLevel);
  if (info.Level < levels) {
    TvqCustomDataField* field = F.C->Groups()->Fields(info.Level);
    return "G" + std::to_string(info.Level) + (info.Expanded ? "+" : "-") +
           VarToStr(F.C->GetValue(info.RecordIndex, field->Index()));
  }
  return "R" + std::to_string(info.RecordIndex);
}

std::vector<String> Rows(ControllerFixture& F) {
  std::vector<String> r;
  for (Integer i = 0; i < F.C->GetRowCount(); ++i) r.push_back(RowText(F, i));
  return r;
}

TvqDataGroups* Groups(ControllerFixture& F) { return F.C->DataControllerInfo()->DataGroups(); }

// The index of the group whose first record has these values on the
// grouping levels 0 .. size - 1.
Integer GroupByPath(ControllerFixture& F, std::vector<String> APath) {
  TvqDataGroups* groups = Groups(F);
  for (Integer i = 0; i < groups->Count(); ++i) {
    if (groups->GetLevel(i) != Integer(APath.size()) - 1) continue;
    std::vector<Integer> records;
    F.C->Groups()->LoadRecordIndexes(records, i);
    bool match = !records.empty();
    for (size_t l = 0; match && l < APath.size(); ++l)
      match = VarToStr(F.C->GetValue(records[0], F.C->Groups()->Fields(Integer(l))->Index())) == APath[l];
    if (match) return i;
  }
  return -1;
}

// A grid's expand and collapse: the model changes, the row engine is told.
void SetExpanded(ControllerFixture& F, Integer AGroupIndex, bool AExpanded) {
  TvqCustomDataControllerInfo* info = F.C->DataControllerInfo();
  if (AExpanded) {
    info->DataGroups()->MakeVisible(AGroupIndex, true);
  } else {
    info->DataGroups()->Items(AGroupIndex)->Expanded = false;
    info->DataGroups()->Rebuild();
  }
  info->ExpandingChanged();
  info->CheckChanges();
}

struct GroupsFixture : ControllerFixture {
  // (A,x,10) (B,x,20) (A,y,30) (A,x,40) (B,z,50): two levels over Key, Sub.
  GroupsFixture() {
    AddField("Key", TFieldType::ftString);
    AddField("Sub", TFieldType::ftString);
    AddField("Num", TFieldType::ftInteger);
    Open(Data());
  }
  static std::vector<TestRow> Data() {
    return {{"A", "x", 10}, {"B", "x", 20}, {"A", "y", 30}, {"A", "x", 40}, {"B", "z", 50}};
  }
  void GroupByKeyAndSub() {
    C->ChangeGrouping(Field(0), 0);
    C->ChangeGrouping(Field(1), 1);
  }
};

}  // namespace

TEST(DataGroups, WithoutGroupingTheRowsAreTheRecordList) {
  GroupsFixture f;
  EXPECT_FALSE(f.C->DataControllerInfo()->IsGrouped());
  EXPECT_EQ(f.C->GetRowCount(), 5);
  EXPECT_EQ(f.C->Groups()->LevelCount(), 0);
  EXPECT_EQ(f.C->Groups()->ChildCount(-1), 0);
  f.C->SetMultiSelect(true);
  f.C->ClearSelection();
  f.C->ChangeRowSelection(1, true);
  TvqDataSelection* selection = f.C->DataControllerInfo()->Selection();
  ASSERT_EQ(selection->Count(), 1);
  EXPECT_EQ(selection->Items(0)->Level, 0);
  EXPECT_EQ(selection->Items(0)->RecordIndex, f.C->GetRowInfo(1).RecordIndex);
}

// Items in tree order; collapsed, a level-0 group is one row; expanded
// without title rows, a group shows its first child (or record) in its
// own row.
TEST(DataGroups, TwoLevelsExpandAndCollapse) {
  GroupsFixture f;
  f.GroupByKeyAndSub();
  TvqDataGroups* groups = Groups(f);
  ASSERT_EQ(groups->Count(), 6);  // A, A/x, A/y, B, B/x, B/z
  EXPECT_EQ(Rows(f), (std::vector<String>{"G0-A", "G0-B"}));

  const Integer a = GroupByPath(f, {"A"}), ax = GroupByPath(f, {"A", "x"}), ay = GroupByPath(f, {"A", "y"});
  const Integer b = GroupByPath(f, {"B"});
  EXPECT_EQ(std::vector<Integer>({a, ax, ay, b}), std::vector<Integer>({0, 1, 2, 3}));

  SetExpanded(f, a, true);
  EXPECT_EQ(Rows(f), (std::vector<String>{"G1-x", "G1-y", "G0-B"}));
  SetExpanded(f, ax, true);
  // A/x's first record sits in A/x's own row: a group row of level 1.
  EXPECT_EQ(Rows(f), (std::vector<String>{"G1+x", "R3", "G1-y", "G0-B"}));
  EXPECT_EQ(f.C->GetRowInfo(0).RecordIndex, 0);

  SetExpanded(f, a, false);
  EXPECT_EQ(Rows(f), (std::vector<String>{"G0-A", "G0-B"}));
  // Expanding A again shows A/x as it was left: expanded.
  SetExpanded(f, a, true);
  EXPECT_EQ(Rows(f), (std::vector<String>{"G1+x", "R3", "G1-y", "G0-B"}));

  // Title rows put each expanded group's title in a row of its own.
  f.Field(0)->SetShowGroupTitle(true);
  f.Field(1)->SetShowGroupTitle(true);
  groups->Rebuild();
  EXPECT_EQ(Rows(f), (std::vector<String>{"G0+A", "G1+x", "R0", "R3", "G1-y", "G0-B"}));
}

TEST(DataGroups, TheTreeSeenThroughTheFacade) {
  GroupsFixture f;
  f.GroupByKeyAndSub();
  TvqDataControllerGroups* g = f.C->Groups();
  const Integer a = GroupByPath(f, {"A"}), ax = GroupByPath(f, {"A", "x"}), b = GroupByPath(f, {"B"});
  EXPECT_EQ(g->LevelCount(), 2);
  EXPECT_EQ(g->GroupingItemIndex(1), 1);
  EXPECT_EQ(g->ChildCount(-1), 2);
  EXPECT_EQ(g->ChildDataGroupIndex(-1, 1), b);
  EXPECT_EQ(g->ChildCount(a), 2);
  EXPECT_EQ(g->ChildDataGroupIndex(a, 0), ax);
  EXPECT_EQ(g->ChildCount(ax), 2);  // records 0 and 3
  EXPECT_EQ(g->ChildRecordIndex(ax, 1), 3);
  EXPECT_EQ(g->ParentDataGroupIndex(ax), a);
  EXPECT_EQ(g->ParentDataGroupIndex(a), -1);
  EXPECT_EQ(g->Level(ax), 1);
  std::vector<Integer> records;
  g->LoadRecordIndexes(records, a);
  EXPECT_EQ(records, (std::vector<Integer>{0, 3, 2}));
  records.clear();
  g->LoadRecordIndexesByRowIndex(records, 1);  // row 1 is B
  EXPECT_EQ(records, (std::vector<Integer>{1, 4}));

  // Outside the list: -1 or 0, never an exception.
  for (Integer bad : {-2, 6, 1000}) {
    EXPECT_EQ(g->Level(bad), -1);
    EXPECT_EQ(g->ChildCount(bad), 0);
    EXPECT_EQ(g->ChildDataGroupIndex(bad, 0), -1);
    EXPECT_EQ(g->ChildRecordIndex(bad, 0), -1);
    EXPECT_EQ(g->ParentDataGroupIndex(bad), -1);
  }
  EXPECT_EQ(g->ChildDataGroupIndex(a, 2), -1);
  EXPECT_EQ(g->ChildRecordIndex(ax, 2), -1);
  EXPECT_EQ(g->ChildRecordIndex(a, 0), -1);  // A holds groups, not records
  EXPECT_EQ(g->DataGroupIndexByRowIndex(2), -1);
  EXPECT_EQ(g->Fields(2), nullptr);
  EXPECT_THROW(f.C->GetRowInfo(2), EvqInvalidDataControllerOperation);
}

TEST(DataGroups, SubtreeCountsAndLastRowsOfVisibleGroups) {
  GroupsFixture f;
  f.GroupByKeyAndSub();
  f.Field(1)->SetGroupFooter(true);
  TvqDataControllerGroups* g = f.C->Groups();
  const Integer a = GroupByPath(f, {"A"}), ax = GroupByPath(f, {"A", "x"}), ay = GroupByPath(f, {"A", "y"});
  const Integer b = GroupByPath(f, {"B"});
  // Whatever is expanded: A holds two subgroups and three records.
  EXPECT_EQ(g->SubtreeGroupCount(a, 0), 1);
  EXPECT_EQ(g->SubtreeGroupCount(a, 1), 2);
  EXPECT_EQ(g->SubtreeGroupCount(b, 1), 2);
  EXPECT_EQ(g->SubtreeRecordCount(a), 3);
  EXPECT_EQ(g->SubtreeRecordCount(ax), 2);
  // Collapsed, a group ends on its own row.
  EXPECT_EQ(g->RowIndex(b), 1);
  EXPECT_EQ(g->LastRowIndex(a, true), 0);
  SetExpanded(f, ax, true);
  SetExpanded(f, ay, true);
  // A/x 0-1, its footer 2, A/y 3, its footer 4, B 5.
  ASSERT_EQ(Rows(f), (std::vector<String>{"G1+x", "R3", "F1", "G1+y", "F1", "G0-B"}));
  EXPECT_EQ(g->LastRowIndex(ax, false), 1);
  EXPECT_EQ(g->LastRowIndex(ax, true), 2);
  EXPECT_EQ(g->LastRowIndex(a, false), 4) << "A's rows end with its last child's footer";
  EXPECT_EQ(g->RowIndex(ay), 3);
  SetExpanded(f, ay, false);
  EXPECT_EQ(g->LastRowIndex(a, true), 3) << "a collapsed last child shows no footer";
  for (Integer bad : {-1, 6})
    EXPECT_EQ(std::make_tuple(g->SubtreeGroupCount(bad, 0), g->SubtreeRecordCount(bad), g->LastRowIndex(bad, true),
                              g->RowIndex(bad)),
              std::make_tuple(0, 0, -1, -1));
}

TEST(DataGroups, SavedExpansionComesBackAfterAReload) {
  GroupsFixture f;
  f.GroupByKeyAndSub();
  SetExpanded(f, GroupByPath(f, {"A", "y"}), true);  // expands A as well
  SetExpanded(f, GroupByPath(f, {"B"}), true);
  ASSERT_EQ(Rows(f), (std::vector<String>{"G1-x", "G1+y", "G1-x", "G1-z"}));

  // B disappears; A/y survives at other records; C is new.
  f.Reload({{"C", "x", 1}, {"A", "x", 2}, {"A", "y", 3}, {"A", "y", 4}});
  EXPECT_EQ(Rows(f), (std::vector<String>{"G1-x", "G1+y", "R3", "G0-C"}));

  // Without the option every group starts collapsed.
  f.C->SetOptions(f.C->Options() - TvqDataControllerOptions{O::dcoSaveExpanding});
  f.Reload(GroupsFixture::Data());
  EXPECT_EQ(Rows(f), (std::vector<String>{"G0-A", "G0-B"}));
}

TEST(DataGroups, AlwaysExpandedExpandsEveryRebuild) {
  GroupsFixture f;
  f.C->SetOptions(f.C->Options() + TvqDataControllerOptions{O::dcoGroupsAlwaysExpanded});
  f.GroupByKeyAndSub();
  EXPECT_EQ(Rows(f), (std::vector<String>{"G1+x", "R3", "G1+y", "G1+x", "G1+z"}));
  f.Reload({{"B", "z", 1}, {"A", "y", 2}});
  EXPECT_EQ(Rows(f), (std::vector<String>{"G1+y", "G1+z"}));
}

// Sorting the records inside the groups keeps the group tree; the focus
// follows its record into a collapsed group by expanding it.
TEST(DataGroups, FocusingARecordOpensItsGroups) {
  GroupsFixture f;
  f.GroupByKeyAndSub();
  f.C->ChangeFocusedRecordIndex(3);  // A/x, second record
  EXPECT_EQ(Rows(f), (std::vector<String>{"G1+x", "R3", "G1-y", "G0-B"}));
  EXPECT_EQ(f.C->GetFocusedRowIndex(), 1);
  EXPECT_EQ(f.C->GetFocusedRecordIndex(), 3);
  f.C->ChangeSorting(f.Field(2), TvqDataSortOrder::soDescending);
  EXPECT_EQ(Rows(f), (std::vector<String>{"G1+x", "R0", "G1-y", "G0-B"}));
  EXPECT_EQ(f.C->GetFocusedRecordIndex(), 3);
  EXPECT_EQ(f.C->GetFocusedRowIndex(), 0);
}

TEST(DataGroups, SelectionRangesSurviveFiltering) {
  ControllerFixture f;
  f.AddField("Num", TFieldType::ftInteger);
  f.Open({{1}, {2}, {3}, {4}, {5}, {6}});
  f.C->SetMultiSelect(true);
  f.C->ClearSelection();
  f.C->SelectRows(1, 4);  // records 1 .. 4
  ASSERT_EQ(f.C->GetSelectedCount(), 4);

  struct Odd {
    void Filter(TvqCustomDataController* c, Integer r, bool& accept) { accept = c->GetValue(r, 0).AsInteger() % 2 == 1; }
  } odd;
  f.C->SetOnFilterRecord(TvqDataFilterRecordEvent(&odd, &Odd::Filter));
  // Records 0, 2, 4 remain, in rows 0, 1, 2; of the selected ones 2 and 4.
  ASSERT_EQ(f.C->GetRowCount(), 3);
  EXPECT_EQ(f.C->GetSelectedCount(), 2);
  EXPECT_FALSE(f.C->IsRowSelected(0));
  EXPECT_TRUE(f.C->IsRowSelected(1));
  EXPECT_TRUE(f.C->IsRowSelected(2));

  // Sorting moves the rows and the selection with them.
  f.C->ChangeSorting(f.Field(0), TvqDataSortOrder::soDescending);  // 5, 3, 1
  EXPECT_TRUE(f.C->IsRowSelected(0));
  EXPECT_TRUE(f.C->IsRowSelected(1));
  EXPECT_FALSE(f.C->IsRowSelected(2));

  // The filter gone, the records that left stay unselected.
  f.C->SetOnFilterRecord(nullptr);
  EXPECT_EQ(f.C->GetSelectedCount(), 2);
}

TEST(DataGroups, GroupRowSelectionIsKeptAcrossASortAndRecordsLeaveCollapsedGroups) {
  GroupsFixture f;
  f.GroupByKeyAndSub();
  f.C->SetMultiSelect(true);
  f.C->ClearSelection();
  SetExpanded(f, GroupByPath(f, {"A", "x"}), true);
  // Rows: G1+x(rec 0) R3 G1-y G0-B. Row 0 shows record 0 in A/x's own
  // row: selecting it selects the record; row 2 is A/y's group row.
  f.C->ChangeRowSelection(0, true);
  f.C->ChangeRowSelection(2, true);
  f.C->ChangeRowSelection(1, true);
  TvqDataSelection* selection = f.C->DataControllerInfo()->Selection();
  ASSERT_EQ(selection->Count(), 3);
  EXPECT_EQ(selection->Items(0)->Level, 2);
  EXPECT_EQ(selection->Items(0)->RecordIndex, 0);
  EXPECT_EQ(selection->Items(1)->RecordIndex, 3);
  EXPECT_EQ(selection->Items(2)->Level, -1);
  EXPECT_EQ(selection->Items(2)->RecordIndex, GroupByPath(f, {"A", "y"}));

  // A new sort of the records rebuilds the groups: all stay selected,
  // each record at its new row.
  f.C->ChangeSorting(f.Field(2), TvqDataSortOrder::soDescending);
  EXPECT_EQ(Rows(f), (std::vector<String>{"G1+x", "R0", "G1-y", "G0-B"}));
  ASSERT_EQ(f.C->GetSelectedCount(), 3);
  EXPECT_EQ(selection->Items(0)->RecordIndex, 3);
  EXPECT_EQ(selection->Items(1)->RecordIndex, 0);
  EXPECT_TRUE(f.C->IsRowSelected(2));

  // A/x collapsed (the focus elsewhere, or it would open A/x again): its
  // selected records have no row and leave.
  f.C->ChangeFocusedRowIndex(3);
  SetExpanded(f, GroupByPath(f, {"A", "x"}), false);
  EXPECT_EQ(Rows(f), (std::vector<String>{"G1-x", "G1-y", "G0-B"}));
  EXPECT_EQ(f.C->GetSelectedCount(), 1);
  EXPECT_TRUE(f.C->IsRowSelected(1));
}

TEST(DataGroups, DeletingTheAnchorEntryClearsTheAnchor) {
  ControllerFixture f;
  f.AddField("Num", TFieldType::ftInteger);
  f.Open({{1}, {2}, {3}});
  f.C->SetMultiSelect(true);
  f.C->SelectRows(0, 2);
  TvqDataSelection* selection = f.C->DataControllerInfo()->Selection();
  selection->SetAnchorRowIndex(1);
  selection->Delete(0);
  EXPECT_EQ(selection->AnchorRowIndex(), 1);
  selection->Delete(0);  // row 1
  EXPECT_EQ(selection->AnchorRowIndex(), -1);
  EXPECT_THROW(selection->Delete(1), EListError);
  EXPECT_EQ(selection->Count(), 1);
}

TEST(DataGroups, GroupsSortedByASummary) {
  GroupsFixture f;
  f.C->ChangeGrouping(f.Field(1), 0);  // Sub: x (10, 20, 40), y (30), z (50)
  TvqDataSummaryItem* sum = f.C->Summary()->DefaultGroupSummaryItems()->AddByField(f.Field(2), TvqSummaryKind::skSum);
  f.C->SetSortedSummaryItem(sum, TvqDataSortOrder::soDescending);
  f.C->Refresh();
  EXPECT_EQ(Rows(f), (std::vector<String>{"G0-x", "G0-z", "G0-y"}));
  // Records and positions are untouched; each group still finds its rows.
  const Integer y = GroupByPath(f, {"y"});
  EXPECT_EQ(y, 2);
  EXPECT_EQ(f.C->Groups()->ChildRecordIndex(y, 0), 2);
  f.C->ChangeFocusedRecordIndex(2);
  EXPECT_EQ(Rows(f), (std::vector<String>{"G0-x", "G0-z", "G0+y"}));
  EXPECT_EQ(f.C->GetFocusedRowIndex(), 2);
}

// The group model on its own: footer rows, and a row that neither a
// record nor a footer accounts for.
TEST(DataGroups, FooterRowsAndAnInconsistentModel) {
  GroupsFixture f;
  f.C->ChangeGrouping(f.Field(0), 0);
  f.Field(0)->SetGroupFooter(true);
  TvqDataGroups* groups = Groups(f);
  SetExpanded(f, GroupByPath(f, {"A"}), true);
  EXPECT_EQ(Rows(f), (std::vector<String>{"G0+A", "R2", "R3", "F0", "G0-B"}));
  Integer footers = 0;
  EXPECT_EQ(groups->SubGroupFooter(0, footers), 1);

  // A's records shrink behind the model's back: row 2 is neither a
  // record of A nor a footer.
  groups->Items(0)->EndRecordListIndex = groups->Items(0)->BeginRecordListIndex;
  try {
    groups->GetRowInfo(2);
    FAIL() << "no exception";
  } catch (const EvqInvalidDataControllerOperation&) {
    FAIL() << "wrong class";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), String("分组数据结构错误！"));
  }
}

TEST(DataGroups, ExpandingInfosRefuseAFieldTwice) {
  GroupsFixture f;
  auto infos = MakeOwned<TvqDataExpandingInfos>();
  infos->AddField(f.Field(0));
  try {
    infos->AddField(f.Field(0));
    FAIL() << "no exception";
  } catch (const EvqInvalidDataControllerOperation& e) {
    EXPECT_EQ(e.Message(), String("项目已经存在"));
  }
  EXPECT_EQ(infos->FieldCount(), 1);
}

// Deleting a group row deletes the group's records; a record shown in its
// expanded group's own row (no title rows) is only that record.
TEST(DataGroups, DeletingAGroupRowAndARecordShownInItsGroupRow) {
  GroupsFixture f;
  f.C->ChangeGrouping(f.Field(0), 0);  // A: records 0, 2, 3; B: 1, 4
  f.C->ChangeFocusedRowIndex(1);        // B, collapsed
  f.C->DeleteFocused();
  EXPECT_EQ(f.C->GetRecordCount(), 3);
  // The nearest row's record is focused, which opens its group.
  EXPECT_EQ(Rows(f), (std::vector<String>{"G0+A", "R1", "R2"}));
  EXPECT_EQ(f.C->GetFocusedRowIndex(), 0);
  EXPECT_EQ(f.RowTexts(2), (std::vector<String>{"10", "30", "40"}));

  f.C->DeleteFocused();  // row 0: record 0 in A's own row
  EXPECT_EQ(f.C->GetRecordCount(), 2);
  EXPECT_EQ(f.RowTexts(2), (std::vector<String>{"30", "40"}));
}
