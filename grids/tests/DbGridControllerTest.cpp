// The grid's data controller and view: the row window, settling edits when
// the focus moves, answers through the columns and the grid, the search,
// the grouping texts, the filter list and the calculator.
#include <tuple>

#include "foundation/uvqVariant.h"
#include "grids/tests/DbGridTestUtil.h"
#include "grids/uvqFilterList.h"
#include "platform/classes/Streams.h"

namespace {

// Refuses every post while armed.
struct TPostGuard {
  // Starts false so that a test can prepare its edit freely and switch the refusal on just before
  // the move it examines.
  bool Armed = false;
  void BeforePost(TDataSet*) {
    // An exception raised in BeforePost aborts the post, so the dataset stays in its edit state
    // with the pending values intact.
    if (Armed) throw Exception("refused");
  }
};

// Shortcuts over the grid that DbGridTest builds. The expectations rely on its records: record r
// has ID r + 1 and Name "N" followed by that ID, so record 25 reads "N26" and row and ID differ by
// one in an unsorted list.
class DbGridControllerTest : public DbGridTest {
 protected:
  TgaDbGridDataController* Controller() { return grid->DataController(); }
  TgaCustomDbGridView* View() { return grid->DbGridView(); }
  TgaColumn* Column(Integer AIndex) { return grid->Columns()->GetColumn(AIndex); }
  // Moves the focus and then has the view recompute its first row, so the window can be checked
  // right after the call. Setting the focused row alone would leave that step to the view.
  void Focus(Integer ARow) {
    Controller()->SetFocusedRowIndex(ARow);
    View()->UpdateFirstRow();
  }
  // Modifies the focused record's Name in the controller (dceModified).
  void ModifyFocused(const String& AText) {
    // Edit must come before SetEditValue. Nothing is posted here, so the change stays pending
    // until a later move or cancel settles it.
    Controller()->Edit();
    Controller()->SetEditValue(Column(1)->DataField()->Index(), Variant(AText), TvqDataEditValueSource::evsValue);
  }
};

// Follows the 20-row window through a jump down, a jump up and a step inside the page.
TEST_F(DbGridControllerTest, TheWindowKeepsTheFocusedRowOnAFullPage) {
  Open(100);
  ASSERT_EQ(View()->GetBufferCount(), 20);
  Focus(99);
  // The window scrolls just far enough to show the row at its bottom: 99 - 20 + 1 = 80, which puts
  // the focus at 99 - 80 = 19 within the page. The row number shown counts from one, hence 100.
  EXPECT_EQ(View()->GetFirstRowIndex(), 80);
  EXPECT_EQ(View()->GetActiveRowIndex(), 19);
  EXPECT_EQ(View()->GetRowNo(), 100);
  Focus(10);
  // Row 10 lies above the window that began at 80, so the window now starts at the focused row
  // itself and the active index is 0.
  EXPECT_EQ(View()->GetFirstRowIndex(), 10);
  EXPECT_EQ(View()->GetActiveRowIndex(), 0);
  // Moving down inside the page keeps the window.
  Focus(25);
  // The window covers rows 10 to 29, so row 25 needs no scrolling and its active index is 25 - 10
  // = 15.
  EXPECT_EQ(View()->GetFirstRowIndex(), 10);
  EXPECT_EQ(View()->GetActiveRowIndex(), 15);
}

TEST_F(DbGridControllerTest, TheViewAndItsReaderReadTheActiveRow) {
  Open(30);
  Focus(25);
  TgaDbDataField* name = Column(1)->DataField();
  ComPtr<IgaValueReader> reader = View()->GetValueReader();
  EXPECT_EQ(reader->GetPosition(), 25);
  EXPECT_EQ(View()->GetDisplayText(name), "N26");
  EXPECT_EQ(View()->GetRecordNo(), 25);
  EXPECT_EQ(reader->GetText(reader->GetPosition(), name), "N26");
  // A negative active row is the footer; past the rows there is nothing.
  View()->SetActiveRowIndex(-1);
  // The footer answers -1 both as reader position and as record number, while the display text
  // comes from the column's footer value.
  EXPECT_EQ(reader->GetPosition(), -1);
  EXPECT_EQ(View()->GetRecordNo(), -1);
  EXPECT_EQ(View()->GetDisplayText(name), Column(1)->GetFooterValue());
  // An active index counts from the window's first row, so 40 lies past the 30 rows wherever the
  // window starts. The view then answers an empty text and record -1 and raises nothing.
  View()->SetActiveRowIndex(40);
  EXPECT_EQ(View()->GetDisplayText(name), "");
  EXPECT_EQ(View()->GetRecordNo(), -1);
}

// A move has to settle the pending edit before it changes the focus. If the post fails, the
// exception reaches the caller and neither the edit nor the focused row may be lost.
TEST_F(DbGridControllerTest, ARefusedPostKeepsTheEditAndTheFocus) {
  Open(30);
  TPostGuard guard;
  data->BeforePost = TDataSetNotifyEvent(&guard, &TPostGuard::BeforePost);
  Focus(3);
  ModifyFocused("changed");
  guard.Armed = true;
  // MoveBy posts first, so the refusal leaves the focus at row 3. NextRow is tried below as a
  // second route to the same rule.
  EXPECT_THROW(View()->MoveBy(1), Exception);
  EXPECT_EQ(Controller()->GetFocusedRowIndex(), 3);
  EXPECT_TRUE(Controller()->GetIsEditing());
  EXPECT_EQ(data->State(), TDataSetState::dsEdit);
  EXPECT_THROW(View()->NextRow(false, TShiftState()), Exception);
  EXPECT_EQ(Controller()->GetFocusedRowIndex(), 3);

  // Once the post goes through, the same move posts and moves.
  guard.Armed = false;
  View()->MoveBy(1);
  EXPECT_EQ(Controller()->GetFocusedRowIndex(), 4);
  EXPECT_FALSE(Controller()->GetIsEditing());
  // The list is unsorted, so the posted record is still at row 3 although the focus has gone on to
  // row 4.
  EXPECT_EQ(grid->GetCellText(Column(1), 3), "changed");
  // The handler points at the local guard, while the dataset belongs to the fixture and outlives
  // this function. Clearing it keeps a later post from calling into a destroyed object.
  data->BeforePost = nullptr;
}

// Starting on row 9 of 10, NextRow either appends a record, giving 11 rows, or leaves the count at
// 10. Read-only, modify-only and multi-select each suffice to prevent the append.
TEST_F(DbGridControllerTest, NextRowOnTheLastRowAppendsOnlyInAnEditableGrid) {
  struct Case {
    const char* name;
    bool readOnly;
    TgaDBGridOption option;  // dgEditing is already on: no change
    Integer rows;
  };
  const Case cases[] = {
      {"editable", false, TgaDBGridOption::dgEditing, 11},
      {"read-only", true, TgaDBGridOption::dgEditing, 10},
      {"modify only", false, TgaDBGridOption::dgModifyOnly, 10},
      {"multi-select", false, TgaDBGridOption::dgMultiSelect, 10},
  };
  Open(10);
  // The starting options are kept because the cases must not add up: every round builds on this
  // set and puts it back at the end.
  const TgaDBGridOptions defaults = grid->Options();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TgaDBGridOptions options = defaults;
    options.Include(c.option);
    grid->SetOptions(options);
    grid->SetReadOnly(c.readOnly);
    Focus(9);
    View()->NextRow(false, TShiftState());
    Process();
    EXPECT_EQ(Controller()->GetRowCount(), c.rows);
    // Leaving an untouched appended record upwards cancels it and counts
    // as the move: the focus stays on the last real row.
    if (c.rows == 11) {
      View()->PriorRow(false, TShiftState());
      Process();
      EXPECT_EQ(Controller()->GetRowCount(), 10);
      EXPECT_EQ(Controller()->GetFocusedRowIndex(), 9);
    }
    grid->SetReadOnly(false);
    grid->SetOptions(defaults);
  }
}

// Inserting makes 31 rows, so the last row would be index 30. Last cancels the untouched insert
// first, which leaves 30 rows and the target 29. A target taken before the cancel would point past
// the end.
TEST_F(DbGridControllerTest, LastTakesItsTargetAfterCancellingAnUntouchedInsert) {
  Open(30);
  Focus(5);
  Controller()->Insert();
  ASSERT_EQ(Controller()->GetRowCount(), 31);
  View()->Last();
  EXPECT_EQ(Controller()->GetRowCount(), 30);
  EXPECT_EQ(Controller()->GetFocusedRowIndex(), 29);
  EXPECT_FALSE(Controller()->GetIsEditing());
}

TEST_F(DbGridControllerTest, SortByColumnTogglesTheOrder) {
  Open(10);
  TgaColumn* id = Column(0);
  auto order = [&] { return id->DataField()->GetSortOrder(); };
  ASSERT_EQ(order(), TvqDataSortOrder::soNone);
  View()->SortByColumn(id, true);
  EXPECT_EQ(order(), TvqDataSortOrder::soAscending);
  View()->SortByColumn(id, true);
  EXPECT_EQ(order(), TvqDataSortOrder::soDescending);
  // A third call returns to ascending. Once sorted, the column alternates between two orders and
  // does not go back to unsorted.
  View()->SortByColumn(id, true);
  EXPECT_EQ(order(), TvqDataSortOrder::soAscending);
}

// Item index -1 asks for the row number instead of a field's text. The record index is translated
// to its visible row and counted from one: IDs run 10, 9, 8, so record 7 is at row 2 and gives
// "3".
TEST_F(DbGridControllerTest, RowNumberSearchTextIsTheVisibleRowOfTheRecord) {
  Open(10);
  Controller()->ChangeSorting(Column(0), TvqDataSortOrder::soDescending);
  // Record 7 (ID 8) is the third row of the descending list.
  EXPECT_EQ(Controller()->GetIncrementalSearchText(7, -1), "3");
  // With no record there is no row to number, so the text is empty.
  EXPECT_EQ(Controller()->GetIncrementalSearchText(-1, -1), "");
  EXPECT_EQ(Controller()->GetIncrementalSearchText(7, Column(1)->DataField()->Index()), "N8");
}

// A grid that orders records by its own rule for the Name column and sums
// a constant for every record.
class TRuleGrid : public TTestDbGrid {
 public:
  using TTestDbGrid::TTestDbGrid;
  // Overrides the comparison for one column and passes the others to the base class, whose answer
  // decides whether the controller compares for itself.
  Integer DoCompareRecord(Integer R1, Integer R2, TgaColumn* AColumn, TvqDataSortOrder AOrder) override {
    if (AColumn->FieldName() != "Name") return TTestDbGrid::DoCompareRecord(R1, R2, AColumn, AOrder);
    // Even records first, then by record index; the order is ignored.
    const Integer k1 = R1 % 2, k2 = R2 % 2;
    // A negative result puts R1 first. Records 0 to 5 come out as 0, 2, 4, 1, 3, 5, which read N1,
    // N3, N5, N2, N4, N6.
    return k1 != k2 ? k1 - k2 : R1 - R2;
  }
  // A constant unrelated to the stored amounts shows that the sum was taken from the grid: six
  // records at 2 each give 12.
  Variant GetCellSummaryValue(TgaColumn*, Integer) override { return Variant(2); }
};

class DbGridRuleTest : public DbGridControllerTest {
 protected:
  // Lets the base build the form and data, then replaces its grid with the one under test. This
  // happens before a test calls Open, so the columns and rows are created by the new grid.
  void SetUp() override {
    DbGridTest::SetUp();
    grid->Free();
    grid = Create<TRuleGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(TBorderStyle::bsNone);
    grid->SetBounds(0, 0, 400, kRowPitch * 21);
  }
};

TEST_F(DbGridRuleTest, TheGridOrdersAndSumsBeforeTheController) {
  Open(6);
  Controller()->ChangeSorting(Column(1), TvqDataSortOrder::soAscending);
  std::vector<String> names;
  for (Integer r = 0; r < 6; ++r) names.push_back(grid->GetCellText(Column(1), r));
  EXPECT_EQ(names, (std::vector<String>{"N1", "N3", "N5", "N2", "N4", "N6"}));
  // MaxInt from the grid leaves the ID column to the controller.
  Controller()->ChangeSorting(Column(1), TvqDataSortOrder::soNone);
  Controller()->ChangeSorting(Column(0), TvqDataSortOrder::soDescending);
  EXPECT_EQ(grid->GetCellText(Column(1), 0), "N6");

  TgaDbDataField* amount = Column(2)->DataField();
  amount->SetSummaryKind(TvqSummaryKind::skSum);
  Process();
  EXPECT_EQ(amount->GetFooterSummaryValue(TvqSummaryKind::skSum).AsDouble(), 12.0);
}

// Grouping by the unique ID turns 6 records into 6 groups of three rows each, 18 in total. The
// first group occupies row 0 (title), row 1 (record) and row 2 (footer), which the checks below
// address directly.
TEST_F(DbGridControllerTest, GroupRowsGiveCaptionsAndSubtotals) {
  Open(6);
  TgaColumn* id = Column(0);
  TgaColumn* amount = Column(2);
  id->SetShowGroupTitle(true);
  id->SetShowGroupFooter(true);
  amount->DataField()->SetSummaryKind(TvqSummaryKind::skSum);
  Controller()->ChangeGrouping(id->DataField(), 0);
  Process();
  TvqCustomDataControllerInfo* info = Controller()->DataControllerInfo();
  // The groups are expanded, the change is announced and CheckChanges is called before the row
  // count is read. Collapsed groups would not show their record rows.
  info->DataGroups()->FullExpanding(true);
  info->ExpandingChanged();
  info->CheckChanges();
  // Each ID is its own group: title, record, footer.
  ASSERT_EQ(Controller()->GetRowCount(), 18);
  Controller()->ChangeFocusedRowIndex(0);
  TvqDataRow* title = Controller()->GetDataRows(0);
  ASSERT_EQ(title->RowType(), TgaDataRowType::drGroupTitleRow);
  EXPECT_EQ(grid->GetCellText(id, 0), "1");
  EXPECT_EQ(grid->GetCellText(Column(1), 1), "N1");
  ASSERT_EQ(Controller()->GetDataRows(2)->RowType(), TgaDataRowType::drGroupFooterRow);
  // The grouped column carries the subtotal caption in the footer row, whereas Name, which has no
  // summary, stays empty there.
  EXPECT_EQ(grid->GetCellText(id, 2), "小计");
  EXPECT_EQ(grid->GetCellText(Column(1), 2), "");
  // The try block is used instead of EXPECT_THROW so that the message can be compared too.
  // ADD_FAILURE does not throw; it is reached when the call returns normally.
  try {
    Controller()->GetCellValue(amount->DataField(), 0);
    ADD_FAILURE() << "a group row has no cell value";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "未实现功能被调用!");
  }
  EXPECT_EQ(grid->Groups()->GetChildCount(title->GroupIndex()), 3);  // title, record, footer
  // The answer is the grouping level, counted from 0, and -1 for a column that is not grouped.
  EXPECT_EQ(grid->Groups()->IndexByColumn(id), 0);
  EXPECT_EQ(grid->Groups()->IndexByColumn(amount), -1);
  try {
    grid->Groups()->GetGroupRowText(Controller()->GetDataRows(1), id);
    ADD_FAILURE() << "a record row has no group text";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "不是分组行不能使用GetGroupRowText！");
  }
}

// ---- search ---------------------------------------------------------------------------------------

TEST_F(DbGridControllerTest, SearchChoosesItsCallByNewnessButtonAndType) {
  using B = TgaGridSearchButton;
  using T = TgaGridSearchType;
  using I = TgaInternalSearchType;
  // Columns are newness, button, type and expected call. A new search started with the search
  // button ignores the direction, so up still gives istAll, while repeating it honours the
  // direction with istAllUp. The plain istDown and istUp need a repeated search, the next button
  // and a direction; "next" with gstAll is taken as downwards.
  const std::tuple<bool, B, T, I> cases[] = {
      {true, B::gsbSearch, T::gstUp, I::istAll},      {true, B::gsbNext, T::gstAll, I::istAllDown},
      {true, B::gsbNext, T::gstDown, I::istAllDown},  {true, B::gsbNext, T::gstUp, I::istAllUp},
      {false, B::gsbSearch, T::gstAll, I::istAll},    {false, B::gsbSearch, T::gstDown, I::istAllDown},
      {false, B::gsbSearch, T::gstUp, I::istAllUp},   {false, B::gsbNext, T::gstAll, I::istAllDown},
      {false, B::gsbNext, T::gstDown, I::istDown},    {false, B::gsbNext, T::gstUp, I::istUp},
  };
  Open(30);
  TgaDBGridSearch* search = grid->GetSearch();
  Integer round = 0;
  for (const auto& [isNew, button, type, expected] : cases) {
    SCOPED_TRACE(round++);
    // A first search makes the text and column known.
    search->SetSearchColumn(Column(1));
    search->SetSearchText("N1");
    search->SetSearchButton(B::gsbSearch);
    search->SetSearchType(T::gstAll);
    search->DoSearch();
    // Changing the text after the first search is what makes the second one new. Otherwise text
    // and column match the previous search and it counts as a repeat.
    if (isNew) search->SetSearchText("N2");
    search->SetSearchButton(button);
    search->SetSearchType(type);
    search->DoSearch();
    EXPECT_EQ(search->LastInternalType(), expected);
    EXPECT_EQ(search->PreSearchText(), search->SearchText());
  }
}

TEST_F(DbGridControllerTest, SearchContinuesDownwardsFromTheMatch) {
  Open(30);
  TgaDBGridSearch* search = grid->GetSearch();
  search->SetSearchColumn(Column(1));
  search->SetSearchText("N2");
  ASSERT_TRUE(search->DoSearch());
  EXPECT_EQ(Controller()->GetFocusedRowIndex(), 1);
  search->SetSearchButton(TgaGridSearchButton::gsbNext);
  search->SetSearchType(TgaGridSearchType::gstDown);
  ASSERT_TRUE(search->DoSearch());
  // The match is partial and continues below row 1. N3 to N19 do not contain "N2", so the next hit
  // is N20 at row 19.
  EXPECT_EQ(Controller()->GetFocusedRowIndex(), 19);  // N20
}

TEST_F(DbGridControllerTest, SearchWithoutRowsFindsNothingWithoutSearching) {
  Open(0);
  TgaDBGridSearch* search = grid->GetSearch();
  search->SetSearchColumn(Column(1));
  search->SetSearchText("N1");
  EXPECT_FALSE(search->DoSearch());
  // The attempt is not remembered as a previous search, so both the text and the column of the
  // last search stay unset.
  EXPECT_EQ(search->PreSearchText(), "");
  EXPECT_EQ(search->PreSearchColumn(), nullptr);
}

TEST_F(DbGridControllerTest, ReadDataChecksTheStreamAndResolvesTheColumn) {
  Open(5);
  // Writes the fields in the order ReadData consumes them: type, whole match, button, text, column
  // id. The two must stay in step, because the stream carries no field names.
  auto write = [](TStream& s, Integer type, bool whole, Integer button, const String& text, const String& id) {
    WriteIntegerProc(s, type);
    WriteBooleanProc(s, whole);
    WriteIntegerProc(s, button);
    WriteStringProc(s, text);
    WriteStringProc(s, id);
  };
  TgaDBGridSearch search(grid);
  // Saved settings name the column by its data field's id, which is the
  // field name and the same in every run.
  const String nameId = Controller()->GetItemID(Column(1)->DataField());
  ASSERT_EQ(nameId, "Name");
  {
    TMemoryStream s;
    // Type 2 is read back as gstUp and button 1 as gsbNext, so these numbers are part of the saved
    // format and reordering the enums would change old settings.
    write(s, 2, true, 1, "N3", nameId);
    // Writing leaves the position at the end, so it must be rewound before reading.
    s.SetPosition(0);
    search.ReadData(s);
    EXPECT_EQ(search.SearchType(), TgaGridSearchType::gstUp);
    EXPECT_TRUE(search.WholeMatch());
    EXPECT_EQ(search.SearchButton(), TgaGridSearchButton::gsbNext);
    EXPECT_EQ(search.SearchText(), "N3");
    EXPECT_EQ(search.SearchColumn(), Column(1));
  }
  {
    TMemoryStream s;
    write(s, 0, false, 0, "x", "__rowNo");
    s.SetPosition(0);
    search.ReadData(s);
    EXPECT_EQ(search.SearchColumn(), grid->RowNoColumn());
  }
  {
    TMemoryStream s;
    write(s, 0, false, 0, "x", "no such column");
    s.SetPosition(0);
    search.ReadData(s);
    // An unknown id is not an error: the settings load and the column is simply left unset.
    EXPECT_EQ(search.SearchColumn(), nullptr);
  }
  // A marker for the bad streams below. ReadData must have checked everything before it assigns,
  // so a failed read leaves this text in place.
  search.SetSearchText("kept");
  struct Bad {
    const char* name;
    Integer type;
    Integer cut;  // bytes removed from the end
  };
  // The two cuts leave the stream too short at different fields. The third stream is complete, but
  // 7 is not a valid search type; it must raise the same EReadError.
  for (const Bad& b : {Bad{"cut in the id", 0, 1}, Bad{"cut in the text length", 0, 14}, Bad{"type out of range", 7, 0}}) {
    SCOPED_TRACE(b.name);
    TMemoryStream s;
    write(s, b.type, false, 0, "new", nameId);
    s.SetSize(s.Size() - b.cut);
    s.SetPosition(0);
    EXPECT_THROW(search.ReadData(s), EReadError);
    EXPECT_EQ(search.SearchText(), "kept");
  }
  {
    // A length far beyond what is left.
    TMemoryStream s;
    WriteIntegerProc(s, 0);
    WriteBooleanProc(s, false);
    WriteIntegerProc(s, 0);
    // This stands where the text's length is read and announces 2,147,483,632 with nothing behind
    // it. The length has to be checked against the remaining stream.
    WriteIntegerProc(s, 0x7FFFFFF0);
    s.SetPosition(0);
    EXPECT_THROW(search.ReadData(s), EReadError);
  }
}

// ---- filter values, filter list, calculator -----------------------------------------------------

// A column that answers the stored value itself for the filter, so the
// controller converts and rounds it.
class TAnsweringColumn : public TgaColumn {
 public:
  using TgaColumn::TgaColumn;
  void GetFilterDataValue(Integer ARecordIndex, Variant& AValue) override {
    AValue = Grid()->DataController()->GetStoredValue(ARecordIndex, DataField());
  }
  // Declaring the column numeric is what makes the display format's rounding apply to the value
  // given above.
  TgaFilterFieldType GetFilterFieldType() override { return TgaFilterFieldType::fdNumeric; }
};

class TAnsweringGrid : public TTestDbGrid {
 public:
  using TTestDbGrid::TTestDbGrid;
  // The grid creates its columns through the function returned here, so every column it makes this
  // way is a TAnsweringColumn. The lambda captures nothing and therefore converts to a plain
  // function.
  TgaColumnClass GetColumnClass() override {
    return [](TCollection* c) -> TgaColumn* { return Create<TAnsweringColumn>(c); };
  }
};

class DbGridFilterValueTest : public DbGridControllerTest {
 protected:
  void SetUp() override {
    DbGridTest::SetUp();
    grid->Free();
    grid = Create<TAnsweringGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 400, kRowPitch * 21);
  }
};

// The filter compares what the user sees, so the value is rounded to the format's decimals: two
// give 1234.57, and one gives -98765.4 despite the literal suffix. 0.125 is exact in binary and
// becomes 0.13, so halves round away from zero. An empty format leaves the value unrounded.
TEST_F(DbGridFilterValueTest, NumericFilterValuesRoundToTheDisplayFormat) {
  Open(3);
  TgaDbDataField* amount = Column(2)->DataField();
  const std::tuple<double, const char*, double> cases[] = {
      {1234.5678, "#,##0.00", 1234.57},
      {-98765.4321, "#,##0.0元", -98765.4},
      {0.125, "0.00", 0.13},
      {1234.5678, "", 1234.5678},
  };
  for (const auto& [value, format, expected] : cases) {
    SCOPED_TRACE(format);
    data->First();
    data->Edit();
    data->Fields().Fields(2)->SetAsFloat(value);
    data->Post();
    Process();
    amount->SetDisplayFormat(format);
    const Variant v = Controller()->GetFilterDataValue(0, amount);
    EXPECT_DOUBLE_EQ(v.AsDouble(), expected);
  }
}

TEST_F(DbGridControllerTest, FilterListAddsConditionsOnColumnsOnly) {
  Open(5);
  ComPtr<IgaFilterList> root = grid->GetFilter();
  ASSERT_TRUE(root);
  try {
    // The controller is a valid object but not a column, so the list rejects it as a condition's
    // link.
    root->AddItem(Controller(), TvqFilterOperatorKind::foEqual, Variant(1), "1");
    ADD_FAILURE() << "a non-column link was taken";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "接口使用错误");
  }
  ComPtr<IgaFilterItem> item = root->AddItem(Column(0), TvqFilterOperatorKind::foEqual, Variant(3), "3");
  ASSERT_TRUE(item);
  ComPtr<IgaFilterList> sub = root->AddItemList(TvqFilterBoolOperatorKind::fboOr);
  sub->AddItem(Column(0), TvqFilterOperatorKind::foEqual, Variant(4), "4");
  sub->AddItem(Column(1), TvqFilterOperatorKind::foEqual, Variant("N1"), "N1");
  sub->AddItem(Column(2), TvqFilterOperatorKind::foEqual, Variant(1.5), "1.5");
  // The count covers direct children: the single condition and the nested list, not the three
  // conditions inside it.
  EXPECT_EQ(root->GetCount(), 2);
  // Removing by column searches the whole tree.
  root->RemoveByItemLink(Column(0));
  // One condition on the ID column goes from the root and one from the nested list, leaving the
  // nested list as the root's sole child, at index 0.
  EXPECT_EQ(root->GetCount(), 1);
  EXPECT_EQ(sub->GetCount(), 2);
  // The list answers its group's node interface.
  ComPtr<IgaFilterItem> node = Supports<IgaFilterItem>(sub);
  ASSERT_TRUE(node);
  EXPECT_TRUE(node->GetIsItemList());
  // Once the group is gone, the interface refuses instead of reaching it.
  root->Delete(0);
  EXPECT_EQ(root->GetCount(), 0);
  try {
    // The ComPtr keeps the interface object alive after its group was deleted, so the call is
    // still valid and has to report the missing group by an exception.
    sub->GetCount();
    ADD_FAILURE() << "a freed group answered";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "内部错误，接口实现者已释放！");
  }
}

TEST_F(DbGridControllerTest, FilterListRefusesTheThousandAndFirstCondition) {
  Open(2);
  ComPtr<IgaFilterList> root = grid->GetFilter();
  // Holds back updates while the list is filled. It is cleared again before EndUpdate, so the
  // thousand conditions are not in the list when updating resumes.
  root->BeginUpdate();
  for (Integer i = 0; i < 1000; ++i) root->AddItem(Column(0), TvqFilterOperatorKind::foEqual, Variant(i), IntToStr(i));
  try {
    root->AddItem(Column(0), TvqFilterOperatorKind::foEqual, Variant(0), "0");
    ADD_FAILURE() << "the limit was passed";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "过滤条件不能超过1000条");
  }
  root->Clear();
  root->EndUpdate();
  EXPECT_EQ(root->GetCount(), 0);
}

TEST_F(DbGridControllerTest, CalculatorResolvesColumnsAndReadsVisibleRows) {
  Open(10);
  // Descending order makes visible rows differ from record indexes, so a calculator that read by
  // record would give the two results swapped.
  Controller()->ChangeSorting(Column(0), TvqDataSortOrder::soDescending);
  TvqGridExprCalculator* calc = grid->GetCalculator();
  TgaColumnList used;
  // Parse reports the columns it meets into this list. The pointer is reset right after parsing
  // because the list is local and the calculator belongs to the grid.
  calc->SetInParseExprColumns(&used);
  TvqExpressionPtr expr = calc->Parse("ID * 2 + Amount + ID");
  calc->SetInParseExprColumns(nullptr);
  ASSERT_TRUE(expr);
  EXPECT_EQ(used.Count(), 2);  // ID once, Amount once
  // Row 0 shows ID 10, Amount 13.5.
  EXPECT_DOUBLE_EQ(calc->CalcRowAsFloat(0, expr.get()), 43.5);
  // Row 9 shows ID 1 with Amount 0, so 1 * 2 + 0 + 1 = 3. Row 0 gives 10 * 2 + 13.5 + 10 = 43.5.
  EXPECT_DOUBLE_EQ(calc->CalcRowAsFloat(9, expr.get()), 3.0);
  // An unknown name yields an empty expression and no exception, so callers must test the result
  // before calculating.
  EXPECT_FALSE(calc->Parse("NoSuchColumn + 1"));
}

}  // namespace
