// The data-bound grid driven through the form's input: the multi-row
// selection by mouse and drag-scroll timer, keys that move, select, copy
// and insert, Tab across the row ends, sorting by title double clicks, and
// leaving the grid with an edit in progress.
#include <functional>
#include <set>
#include <vector>

#include "grids/tests/DbGridTestUtil.h"
#include "grids/tests/GridTestUtil.h"
#include "platform/os/Clipboard.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Windows.h"

namespace {

using O = TgaDBGridOption;

class DbGridInputTest : public DbGridTest {
 protected:
  // The centre of data row ARow (index into the visible rows) in column
  // ARawCol, in form coordinates (the grid sits at 0, 0).
  TPoint RowPoint(Integer ARow, Integer ARawCol = 2) {
    const TRect r = grid->CellRect(ARawCol, ARow - grid->GetTopRowIndex() + grid->TitleOffset());
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  TPoint TitlePoint(Integer ARawCol) {
    const TRect r = grid->CellRect(ARawCol, 0);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  // Clicks apart in time, so that no two make a double click.
  void Click(TPoint p, uint16_t AModifier = 0) {
    SysAdvanceClock(1000);
    if (AModifier) Sys().SetKeyState(AModifier, 1);
    ClickAt(form.get(), p.X, p.Y);
    if (AModifier) Sys().SetKeyState(AModifier, 0);
  }
  void DoubleClick(TPoint p, uint16_t AModifier = 0) {
    SysAdvanceClock(1000);
    if (AModifier) Sys().SetKeyState(AModifier, 1);
    FormInput(form.get(), kaDoubleClick, p.X, p.Y);
    if (AModifier) Sys().SetKeyState(AModifier, 0);
  }
  std::set<Integer> Selected() {
    std::set<Integer> rows;
    for (Integer i = 0; i < grid->DataRowCount(); ++i)
      if (grid->DataController()->IsRowSelected(i)) rows.insert(i);
    return rows;
  }
  // Opening again in one test: the old dataset leaves its source first.
  void Reopen(Integer ARows) {
    source->SetDataSet(nullptr);
    data.reset();
    Open(ARows);
  }
  void OpenMulti(Integer ARows) {
    Open(ARows);
    grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgMultiSelect});
    Process();
  }
};

TEST_F(DbGridInputTest, DragShiftAndCtrlClicksBuildTheSelection) {
  OpenMulti(12);
  const TPoint from = RowPoint(2), to = RowPoint(6);
  SysAdvanceClock(1000);
  FormInput(form.get(), kaMouseDown, from.X, from.Y);
  FormInput(form.get(), kaMouseMove, to.X, to.Y);
  FormInput(form.get(), kaMouseUp, to.X, to.Y);
  EXPECT_EQ(Selected(), (std::set<Integer>{2, 3, 4, 5, 6}));
  EXPECT_EQ(grid->DbGridState(), TgaDbGridState::dbsNone);

  Click(RowPoint(4), VK_SHIFT);
  EXPECT_EQ(Selected(), (std::set<Integer>{2, 3, 4}));
  // Ctrl adds row 9 and makes it the anchor of the next range; the rows
  // chosen before stay.
  Click(RowPoint(9), VK_CONTROL);
  EXPECT_EQ(Selected(), (std::set<Integer>{2, 3, 4, 9}));
  Click(RowPoint(7), VK_SHIFT);
  EXPECT_EQ(Selected(), (std::set<Integer>{2, 3, 4, 7, 8, 9}));
  EXPECT_EQ(grid->FocusedRowIndex(), 7);

  // A plain click starts over.
  Click(RowPoint(1));
  EXPECT_EQ(Selected(), (std::set<Integer>{1}));
}

// A range that turns over its anchor, and one whose rows were cleared
// behind its back, still ends as the anchor's rows plus the earlier ones.
TEST_F(DbGridInputTest, ADragRangeTurnsOverItsAnchorAndSurvivesAClear) {
  OpenMulti(12);
  Click(RowPoint(0));
  Click(RowPoint(10), VK_CONTROL);
  ASSERT_EQ(Selected(), (std::set<Integer>{0, 10}));
  const TPoint from = RowPoint(5);
  SysAdvanceClock(1000);
  Sys().SetKeyState(VK_CONTROL, 1);
  FormInput(form.get(), kaMouseDown, from.X, from.Y);
  Sys().SetKeyState(VK_CONTROL, 0);
  FormInput(form.get(), kaMouseMove, from.X, RowPoint(8).Y);
  EXPECT_EQ(Selected(), (std::set<Integer>{0, 5, 6, 7, 8, 10}));
  FormInput(form.get(), kaMouseMove, from.X, RowPoint(2).Y);
  EXPECT_EQ(Selected(), (std::set<Integer>{0, 2, 3, 4, 5, 10}));
  grid->ClearSelection();
  FormInput(form.get(), kaMouseMove, from.X, RowPoint(3).Y);
  EXPECT_EQ(Selected(), (std::set<Integer>{3, 4, 5}));
  FormInput(form.get(), kaMouseUp, from.X, RowPoint(3).Y);
}

TEST_F(DbGridInputTest, HoldingBelowTheRowsGrowsTheRangeOneRowPerTick) {
  OpenMulti(40);
  const Integer lastShown = DataRowsShown() - 1;
  const TPoint from = RowPoint(lastShown - 1);
  SysAdvanceClock(1000);
  FormInput(form.get(), kaMouseDown, from.X, from.Y);
  FormInput(form.get(), kaMouseMove, from.X, grid->ClientHeight() + 20);
  const Integer start = grid->FocusedRowIndex();
  for (Integer tick = 1; tick <= 3; ++tick) {
    SysAdvanceClock(60);
    Process();
    EXPECT_EQ(grid->FocusedRowIndex(), start + tick);
  }
  FormInput(form.get(), kaMouseUp, from.X, grid->ClientHeight() + 20);
  EXPECT_EQ(grid->DbGridState(), TgaDbGridState::dbsNone);
  const Integer end = grid->FocusedRowIndex();
  EXPECT_EQ(Integer(Selected().size()), end - (lastShown - 1) + 1);
  // The timer stopped with the release.
  SysAdvanceClock(600);
  Process();
  EXPECT_EQ(grid->FocusedRowIndex(), end);
}

TEST_F(DbGridInputTest, TabWrapsToTheNextAndPriorRowWithAndWithoutIndicator) {
  for (bool indicator : {true, false}) {
    SCOPED_TRACE(indicator ? "indicator" : "no indicator");
    Reopen(10);
    TgaDBGridOptions options = grid->Options();
    if (indicator) options.Include(O::dgIndicator);
    else options.Exclude(O::dgIndicator);
    grid->SetOptions(options);
    Process();
    grid->SetFocus();
    const Integer first = grid->IndicatorOffset();
    const Integer last = grid->ColCount() - 1;
    grid->DataController()->SetFocusedRowIndex(3);
    grid->MoveCol(last, 0);
    PressKey(form.get(), VK_TAB);
    EXPECT_EQ(grid->FocusedRowIndex(), 4);
    EXPECT_EQ(grid->Col(), first);
    PressKey(form.get(), VK_TAB, kShift);
    EXPECT_EQ(grid->FocusedRowIndex(), 3);
    EXPECT_EQ(grid->Col(), last);
  }
}

TEST_F(DbGridInputTest, KeysMoveSelectAndCopy) {
  OpenMulti(30);
  grid->SetFocus();
  Click(RowPoint(2));
  Click(RowPoint(5), VK_SHIFT);
  ASSERT_EQ(Selected().size(), 4u);
  // Ctrl+Home clears the range unless Shift is held.
  PressKey(form.get(), VK_HOME, kCtrl | kShift);
  EXPECT_EQ(grid->FocusedRowIndex(), 0);
  for (Integer row : {2, 3, 4, 5}) EXPECT_TRUE(Selected().count(row)) << row;
  PressKey(form.get(), VK_END, kCtrl);
  EXPECT_EQ(grid->FocusedRowIndex(), 29);
  for (Integer row : Selected()) EXPECT_EQ(row, 29);

  // Home and End walk the columns, or the rows with row selection.
  PressKey(form.get(), VK_HOME);
  EXPECT_EQ(grid->Col(), grid->IndicatorOffset());
  PressKey(form.get(), VK_END);
  EXPECT_EQ(grid->Col(), grid->ColCount() - 1);
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgRowSelect});
  PressKey(form.get(), VK_HOME);
  EXPECT_EQ(grid->FocusedRowIndex(), 0);
  PressKey(form.get(), VK_END);
  EXPECT_EQ(grid->FocusedRowIndex(), 29);
  grid->SetOptions(grid->Options() - TgaDBGridOptions{O::dgRowSelect});

  grid->DataController()->SetFocusedRowIndex(2);
  grid->SetSelectedColIndex(1);
  Clipboard().SetAsText("before");
  PressKey(form.get(), 'C', kCtrl);
  EXPECT_EQ(Clipboard().AsText(), "N3");
}

TEST_F(DbGridInputTest, CopyOnAnEmptyGridLeavesTheClipboard) {
  Open(0);
  grid->SetFocus();
  Clipboard().SetAsText("kept");
  PressKey(form.get(), 'C', kCtrl);
  EXPECT_EQ(Clipboard().AsText(), "kept");
}

TEST_F(DbGridInputTest, InsertKeyInsertsOnlyWhenTheGridMayAdd) {
  struct Case {
    const char* what;
    bool readOnly;
    TgaDBGridOptions add, remove;
    bool inserts;
  } cases[] = {
      {"editable", false, {O::dgEditing}, {}, true},
      {"read-only", true, {O::dgEditing}, {}, false},
      {"no editing", false, {}, {O::dgEditing}, false},
      {"modify only", false, {O::dgEditing, O::dgModifyOnly}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reopen(5);
    grid->SetReadOnly(c.readOnly);
    grid->SetOptions(grid->Options() + c.add - c.remove);
    Process();
    grid->SetFocus();
    PressKey(form.get(), VK_INSERT);
    EXPECT_EQ(data->State() == TDataSetState::dsInsert, c.inserts);
    if (data->State() != TDataSetState::dsBrowse) data->Cancel();
  }
}

TEST_F(DbGridInputTest, TitleDoubleClicksSortAndCtrlAddsAColumn) {
  Open(6);
  grid->SetFocus();
  TgaColumn* id = grid->Columns()->GetColumn(0);
  TgaColumn* name = grid->Columns()->GetColumn(1);
  TgaColumn* amount = grid->Columns()->GetColumn(2);
  id->SetColumnOptions(id->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoSortable});
  name->SetColumnOptions(name->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoSortable});
  // A column that may not sort ignores the double click.
  DoubleClick(TitlePoint(grid->DataToRawColumn(2)));
  EXPECT_EQ(amount->DataField()->SortOrder(), TvqDataSortOrder::soNone);

  DoubleClick(TitlePoint(grid->DataToRawColumn(0)));
  EXPECT_NE(id->DataField()->SortOrder(), TvqDataSortOrder::soNone);
  DoubleClick(TitlePoint(grid->DataToRawColumn(1)), VK_CONTROL);
  EXPECT_NE(id->DataField()->SortOrder(), TvqDataSortOrder::soNone);
  EXPECT_NE(name->DataField()->SortOrder(), TvqDataSortOrder::soNone);
  // Without Ctrl the other sort columns go.
  DoubleClick(TitlePoint(grid->DataToRawColumn(1)));
  EXPECT_EQ(id->DataField()->SortOrder(), TvqDataSortOrder::soNone);
  EXPECT_NE(name->DataField()->SortOrder(), TvqDataSortOrder::soNone);
}

// A user edits two cells of a row and clicks a button beside the grid:
// both values stay, although each commit cleared the modified flag.
TEST_F(DbGridInputTest, LeavingTheGridKeepsBothValuesOfAnEditedRow) {
  Open(5);
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgEditing});
  TButton* button = Create<TButton>(form.get());
  button->SetParent(form.get());
  button->SetBounds(450, 10, 80, 24);
  Process();
  grid->SetFocus();
  grid->DataController()->SetFocusedRowIndex(1);
  grid->SetSelectedColIndex(1);
  TypeText(form.get(), "AA");
  PressKey(form.get(), VK_TAB);
  TypeText(form.get(), "7");
  ClickAt(form.get(), 480, 20);
  EXPECT_TRUE(button->Focused());
  // The edit stays open with both values in the record.
  EXPECT_EQ(data->RecNo(), 2);
  EXPECT_EQ(data->FieldByName("Name")->AsString(), "AA");
  EXPECT_EQ(data->FieldByName("Amount")->AsFloat(), 7.0);
}

// An inserted record nobody typed into goes when the focus leaves.
TEST_F(DbGridInputTest, LeavingTheGridCancelsAnUntouchedInsert) {
  Open(5);
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgEditing});
  TButton* button = Create<TButton>(form.get());
  button->SetParent(form.get());
  button->SetBounds(450, 10, 80, 24);
  Process();
  grid->SetFocus();
  PressKey(form.get(), VK_INSERT);
  ASSERT_EQ(data->State(), TDataSetState::dsInsert);
  ClickAt(form.get(), 480, 20);
  EXPECT_EQ(data->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(data->RecordCount(), 5);
}

}  // namespace

namespace {

// Name and Amount under one band; the band sits last in the collection.
class DbGridGroupInputTest : public DbGridInputTest {
 protected:
  void SetUp() override {
    DbGridInputTest::SetUp();
    Open(10);
    cols = grid->Columns();
    cols->SetState(TgaDBGridColumnsState::csCustomized);
    Process();
    band = cols->Add();
    band->Title()->SetCaption("Band");
    band->SetExpanded(true);
    cols->GetColumn(1)->SetParentColumn(band);
    cols->GetColumn(2)->SetParentColumn(band);
    Process();
    grid->SetFocus();
  }
  TgaDBGridColumns* cols = nullptr;
  TgaColumn* band = nullptr;
};

Integer RowY(TTestDbGrid* grid, Integer ARawRow) {
  const TRect r = grid->CellRect(1, ARawRow);
  return (r.Top + r.Bottom) / 2;
}

// Drags the Name column's title towards Day's; AMidway runs once the drag
// has started.
void DragNameTowardsDay(TTestDbGrid* grid, TForm* form, const std::function<void()>& AMidway = {}) {
  const TRect name = grid->CellRect(2, 1), day = grid->CellRect(4, 1);
  const Integer y = RowY(grid, 1);
  SysAdvanceClock(1000);
  FormInput(form, kaMouseDown, (name.Left + name.Right) / 2, y);
  FormInput(form, kaMouseMove, (name.Left + name.Right) / 2 + 20, y);
  if (AMidway) AMidway();
  FormInput(form, kaMouseMove, (day.Left + day.Right) / 2, y);
  FormInput(form, kaMouseUp, (day.Left + day.Right) / 2, y);
}

std::vector<String> Captions(TgaDBGridColumns* cols) {
  std::vector<String> order;
  for (Integer i = 0; i < cols->Count(); ++i) order.push_back(cols->GetColumn(i)->Title()->Caption());
  return order;
}

TEST_F(DbGridGroupInputTest, AChildDraggedOutOfItsGroupStopsAtTheGroupEdge) {
  DragNameTowardsDay(grid, form.get());
  EXPECT_EQ(Captions(cols), (std::vector<String>{"ID", "Amount", "Name", "Day", "Band"}));
  EXPECT_EQ(cols->GetColumn(2)->ParentColumn(), band);
}

TEST_F(DbGridGroupInputTest, AColumnDeletedWhileItIsDraggedEndsTheDragQuietly) {
  DragNameTowardsDay(grid, form.get(), [&] {
    cols->Delete(1);
    Process();
  });
  EXPECT_EQ(Captions(cols), (std::vector<String>{"ID", "Amount", "Day", "Band"}));
}

TEST_F(DbGridGroupInputTest, OnlyAColumnsOwnTitleCellSizesIt) {
  const Integer edge = grid->CellRect(2, 0).Right;
  for (Integer row : {0, 1}) {
    SCOPED_TRACE(row);
    const Integer before = grid->GetColWidths(2);
    SysAdvanceClock(1000);
    FormInput(form.get(), kaMouseDown, edge, RowY(grid, row));
    FormInput(form.get(), kaMouseMove, edge + 30, RowY(grid, row));
    FormInput(form.get(), kaMouseUp, edge + 30, RowY(grid, row));
    // The band's cell spans two columns: its edge sizes nothing.
    if (row == 0) EXPECT_EQ(grid->GetColWidths(2), before);
    else EXPECT_EQ(grid->GetColWidths(2), before + 30);
  }
}

TEST_F(DbGridGroupInputTest, TheExpandButtonTogglesTheBand) {
  ASSERT_TRUE(band->GetExpanded());
  const TRect amountTitle = grid->CellRect(3, 0);
  // Without expandable columns the title corner is no button.
  Click({amountTitle.Right - 5, RowY(grid, 0)});
  EXPECT_TRUE(band->GetExpanded());
  grid->SetColumnExpandable(true);
  Process();
  Click({amountTitle.Right - 5, RowY(grid, 0)});
  EXPECT_FALSE(band->GetExpanded());
}

}  // namespace

namespace {

TEST_F(DbGridInputTest, TheHeaderCheckBoxSetsEveryRowAndTheNextClickClearsThem) {
  Open(4);
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgEditing, O::dgColumnResize});
  TgaColumn* id = grid->Columns()->GetColumn(0);
  id->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
  id->SetSelectCheckVisible(true);
  Process();
  grid->SetFocus();
  grid->DataController()->SetFocusedRowIndex(2);
  auto values = [&] {
    std::vector<Integer> v;
    for (Integer i = 0; i < grid->DataRowCount(); ++i) v.push_back(grid->GetCellValue(id, i).AsInteger());
    return v;
  };
  Click(TitlePoint(grid->DataToRawColumn(0)));
  EXPECT_TRUE(id->Selectd());
  EXPECT_EQ(values(), (std::vector<Integer>{1, 1, 1, 1}));
  EXPECT_EQ(grid->FocusedRowIndex(), 2);
  Click(TitlePoint(grid->DataToRawColumn(0)));
  EXPECT_EQ(values(), (std::vector<Integer>{0, 0, 0, 0}));
}

TEST_F(DbGridInputTest, AnEllipsisButtonClickRaisesTheColumnsHandler) {
  Open(4);
  TgaColumn* name = grid->Columns()->GetColumn(1);
  name->SetButtonStyle(TgaColumnButtonStyle::gcbsEllipsis);
  name->SetColumnOptions(name->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoAlwaysShowEditBtn});
  Integer clicks = 0;
  struct Sink {
    Integer* n;
    void Clicked(TObject*) { ++*n; }
  } sink{&clicks};
  name->OnEditButtonClick = TNotifyEvent(&sink, &Sink::Clicked);
  Process();
  grid->SetFocus();
  const TRect cell = grid->CellRect(2, grid->TitleOffset() + 1);
  const TPoint button{cell.Right - 4, cell.Top + 4};
  Click(button);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(grid->FocusedRowIndex(), 1);
  // A press on the button released elsewhere clicks nothing.
  SysAdvanceClock(1000);
  FormInput(form.get(), kaMouseDown, button.X, button.Y);
  FormInput(form.get(), kaMouseUp, cell.Left + 3, cell.Top + 4 + 2 * kRowPitch);
  EXPECT_EQ(clicks, 1);
  // Away from the button the cell takes the press.
  Click({cell.Left + 5, cell.Top + 4});
  EXPECT_EQ(clicks, 1);
}

}  // namespace

namespace {

TEST_F(DbGridInputTest, HotKeysRunTheirCommandAndConsumeTheStroke) {
  Open(5);
  grid->SetHotKeys(ghDelete, "ctrl+D");
  grid->SetHotKeys(ghGoto, "ctrl+C");
  grid->SetFocus();
  grid->DataController()->SetFocusedRowIndex(1);
  PressKey(form.get(), 'D', kCtrl);
  EXPECT_EQ(data->RecordCount(), 4);
  EXPECT_EQ(grid->GetCellText(grid->Columns()->GetColumn(1), 1), "N3");
  // Ctrl+C now opens the go-to dialog instead of copying.
  Clipboard().SetAsText("kept");
  TModalDriver driver;
  driver.Expect("TfmGridGoto", {TDriverStep::Click("取消")});
  PressKey(form.get(), 'C', kCtrl);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(Clipboard().AsText(), "kept");
}

TEST_F(DbGridInputTest, TheVerticalScrollBarMovesTheFocusByItsTable) {
  Open(100);
  grid->SetFocus();
  const Integer page = DataRowsShown();
  struct Step {
    uint32_t code;
    Integer focused;
  } steps[] = {
      {SB_LINEUP, 0},          // already on the first row
      {SB_LINEDOWN, page},     // the row below the window
      {SB_BOTTOM, 99},
      {SB_TOP, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.code);
    SendMessage(grid->Handle(), WM_VSCROLL, s.code, 0);
    Process();
    EXPECT_EQ(grid->FocusedRowIndex(), s.focused);
  }
}

// A thumb position is a row number over all rows, not over the rows the
// window holds; a drag of the thumb lands where it was dropped.
TEST_F(DbGridInputTest, TheThumbPositionIsARowNumberOverAllRows) {
  Open(100);
  grid->SetFocus();
  struct Step {
    Integer pos, focused;
  } steps[] = {{50, 49}, {1, 0}, {99, 98}, {100, 99}, {0, 0}, {7, 6}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.pos);
    SendMessage(grid->Handle(), WM_VSCROLL, MakeLong(SB_THUMBPOSITION, s.pos), 0);
    Process();
    EXPECT_EQ(grid->FocusedRowIndex(), s.focused);
  }
  // Dragged by the mouse to the middle of its track.
  TScrollBarParts p;
  ASSERT_TRUE(GetScrollBarParts(grid, SB_VERT, p));
  const Integer grabX = (p.Thumb.Left + p.Thumb.Right) / 2, grabY = (p.Thumb.Top + p.Thumb.Bottom) / 2;
  const Integer toY = (p.Track.Top + p.Track.Bottom) / 2;
  SysAdvanceClock(1000);
  FormInput(form.get(), kaMouseDown, grabX, grabY);
  FormInput(form.get(), kaMouseMove, grabX, toY);
  FormInput(form.get(), kaMouseUp, grabX, toY);
  Process();
  EXPECT_GT(grid->FocusedRowIndex(), 35);
  EXPECT_LT(grid->FocusedRowIndex(), 65);
}

// A check box over a text that is no Boolean shows an empty box: painting,
// moving onto it and toggling it raise nothing.
TEST_F(DbGridInputTest, ACheckBoxOverTextShowsAnEmptyBox) {
  Open(3);
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgEditing});
  data->First();
  data->Edit();
  data->FieldByName("Name")->SetAsString("t");
  data->Post();
  TgaColumn* name = grid->Columns()->GetColumn(1);
  name->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
  ClearRecordedMessageBoxes();
  grid->Invalidate();
  Process();
  grid->Repaint();
  grid->SetFocus();
  EXPECT_NO_THROW(grid->SetSelectedColIndex(1));
  Process();
  EXPECT_EQ(grid->SelectedColIndex(), 1);
  EXPECT_NO_THROW(grid->DoClickCheckBoxCell(name));
  PressKey(form.get(), VK_SPACE);
  Process();
  grid->Repaint();
  EXPECT_TRUE(RecordedMessageBoxes().empty());
  for (const TRecordedBox& b : RecordedMessageBoxes()) ADD_FAILURE() << b.Text;
}

// A press on the footer band is no press on a data row: the focus stays,
// whatever row the band hides, and the footer reads as row -1.
TEST_F(DbGridInputTest, APressOnTheFooterBandMovesNothing) {
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgFooter});
  grid->SetBounds(0, 0, 400, kRowPitch * 21 + 10);
  Open(60);
  grid->SetFooter(true);
  Process();
  grid->SetFocus();
  grid->SetSelectedRowIndex(2);
  Process();
  const Integer top = grid->ClientHeight() - grid->InternalFooterHeight();
  ClearRecordedMessageBoxes();
  for (Integer y : {top + 2, grid->ClientHeight() - 2}) {
    SCOPED_TRACE(y);
    ComPtr<IgaDbGridCoord> coord = grid->MouseDbCoord(100, y);
    ASSERT_TRUE(coord);
    EXPECT_EQ(coord->GetRowIndex(), -1);
    Click({100, y});
    EXPECT_EQ(grid->FocusedRowIndex(), 2);
    EXPECT_EQ(grid->TopRowIndex(), 0);
  }
  EXPECT_TRUE(RecordedMessageBoxes().empty());
}

// A grid that shows tree rows: a plus icon in the first column, and the
// node clicks it hears.
class TNodeGrid : public TTestDbGrid {
 public:
  using TTestDbGrid::TTestDbGrid;
  std::vector<std::pair<TgaColumn*, Integer>> NodeClicks;

 protected:
  void DrawColumnCell(TgaDrawColumnCellArgs* AArgs) override {
    if (AArgs->Column()->Index() == 0) AArgs->SetNodeIcon(TgaNodeIcon::eiPlusIcon);
    TTestDbGrid::DrawColumnCell(AArgs);
  }
  void DoNodeClick(TgaColumn* AColumn, Integer ARowIndex) override { NodeClicks.push_back({AColumn, ARowIndex}); }
};

TEST_F(DbGridInputTest, APressOnANodeIconIsANodeClick) {
  grid->SetVisible(false);
  auto* tree = Create<TNodeGrid>(form.get());
  tree->SetParent(form.get());
  tree->SetBorderStyle(TBorderStyle::bsNone);
  tree->SetBounds(0, 0, 400, kRowPitch * 21);
  data = MakeDbGridDataset(5);
  source->SetDataSet(data.get());
  tree->SetDataSource(source.get());
  Show();
  tree->SetFocus();
  Process();
  const TRect cell = tree->CellRect(1, 3 + tree->TitleOffset());
  const Integer y = (cell.Top + cell.Bottom) / 2;
  Click({cell.Left + 5, y});
  ASSERT_EQ(tree->NodeClicks.size(), 1u);
  EXPECT_EQ(tree->NodeClicks[0].first, tree->Columns()->GetColumn(0));
  EXPECT_EQ(tree->NodeClicks[0].second, 3);
  EXPECT_EQ(tree->FocusedRowIndex(), 3);
  // Beside the icon, and in a column without one: plain cell clicks.
  Click({cell.Right - 5, y});
  const TRect name = tree->CellRect(2, 1 + tree->TitleOffset());
  Click({name.Left + 5, (name.Top + name.Bottom) / 2});
  EXPECT_EQ(tree->NodeClicks.size(), 1u);
  EXPECT_EQ(tree->FocusedRowIndex(), 1);
}

TEST_F(DbGridInputTest, SelectRowWithoutMovingTheFocusAddsTheRow) {
  OpenMulti(10);
  Click(RowPoint(2));
  grid->SelectRow(5, true, false);
  EXPECT_EQ(Selected(), (std::set<Integer>{2, 5}));
  EXPECT_EQ(grid->FocusedRowIndex(), 2);
}

}  // namespace

namespace {

TEST_F(DbGridInputTest, ALocateSearchMovesToTheFoundColumnOrSaysNothingWasFound) {
  OpenMulti(6);
  grid->SetFocus();
  TgaDBGridSearch* search = grid->GetSearch();
  search->SetSearchColumn(grid->Columns()->GetColumn(1));
  search->SetSearchText("N4");
  ClearRecordedMessageBoxes();
  ASSERT_TRUE(search->DoSearch());
  EXPECT_EQ(grid->FocusedRowIndex(), 3);
  EXPECT_EQ(grid->GetSelectedColIndex(), 1);
  EXPECT_EQ(Selected(), (std::set<Integer>{3}));
  EXPECT_TRUE(RecordedMessageBoxes().empty());

  search->SetSearchText("none such");
  EXPECT_FALSE(search->DoSearch());
  ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(RecordedMessageBoxes()[0].Text, "找不到记录");
}

}  // namespace

namespace {

TEST_F(DbGridInputTest, EnterMovesToTheNextTabStopAndWrapsToTheNextRow) {
  Open(5);
  grid->SetFocus();
  grid->DataController()->SetFocusedRowIndex(1);
  grid->SetSelectedColIndex(2);
  PressKey(form.get(), VK_RETURN);
  EXPECT_EQ(grid->GetSelectedColIndex(), 3);
  EXPECT_EQ(grid->FocusedRowIndex(), 1);
  grid->SetTabStops(grid->DataToRawColumn(0), false);
  PressKey(form.get(), VK_RETURN);
  EXPECT_EQ(grid->FocusedRowIndex(), 2);
  EXPECT_EQ(grid->GetSelectedColIndex(), 1);
}

TEST_F(DbGridInputTest, ACheckBoxCellTogglesBySpaceAndByClick) {
  Open(3);
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgEditing});
  TgaColumn* id = grid->Columns()->GetColumn(0);
  id->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
  Process();
  grid->SetFocus();
  grid->SetSelectedColIndex(0);
  auto stored = [&] {
    grid->CheckBrowseMode();
    Process();
    return grid->GetCellValue(id, 0).AsInteger();
  };
  // Row 0 holds 1: checked.
  PressKey(form.get(), VK_SPACE);
  EXPECT_EQ(stored(), 0);
  Click(RowPoint(0, grid->DataToRawColumn(0)));
  EXPECT_EQ(stored(), 1);
}

}  // namespace

namespace {

TEST_F(DbGridInputTest, ARightClickPopsTheColumnsMenuButNotOnTheIndicator) {
  Open(5);
  TPopupMenu* menu = Create<TPopupMenu>(form.get());
  TMenuItem* item = Create<TMenuItem>(menu);
  item->SetCaption("排序");
  menu->Items()->Add(item);
  grid->Columns()->GetColumn(1)->SetPopupMenu(menu);
  Process();
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Key(VK_ESCAPE)});
  driver.Expect("TPopupMenuWindow", {TDriverStep::Key(VK_ESCAPE)});
  const TPoint cell = RowPoint(1, grid->DataToRawColumn(1));
  const TPoint title = TitlePoint(grid->DataToRawColumn(1));
  FormInput(form.get(), kaRightClick, cell.X, cell.Y);
  EXPECT_EQ(menu->PopupCount(), 1);
  EXPECT_EQ(menu->PopupComponent(), grid);
  EXPECT_EQ(menu->PopupPoint(), form->ClientToScreen(cell));
  FormInput(form.get(), kaRightClick, title.X, title.Y);
  EXPECT_EQ(menu->PopupCount(), 2);
  // The indicator and a column without a menu pop nothing.
  FormInput(form.get(), kaRightClick, 10, cell.Y);
  const TPoint other = RowPoint(1, grid->DataToRawColumn(2));
  FormInput(form.get(), kaRightClick, other.X, other.Y);
  EXPECT_EQ(menu->PopupCount(), 2);
  EXPECT_EQ(driver.Pending(), 0u);
}

}  // namespace

namespace {

TEST_F(DbGridInputTest, AColumnsInputMethodHoldsWhileItIsCurrent) {
  Open(3);
  TgaColumn* name = grid->Columns()->GetColumn(1);
  name->SetImeName("微软拼音");
  name->SetImeMode(TImeMode::imChinese);
  Process();
  grid->SetFocus();
  grid->MoveCol(grid->DataToRawColumn(1), 0);
  EXPECT_EQ(grid->ImeName(), "微软拼音");
  EXPECT_EQ(grid->ImeMode(), TImeMode::imChinese);
  grid->MoveCol(grid->DataToRawColumn(2), 0);
  EXPECT_EQ(grid->ImeMode(), TImeMode::imDontCare);
  grid->MoveCol(grid->DataToRawColumn(1), 0);
  // Leaving the grid gives the window back the screen's input method.
  TButton* button = Create<TButton>(form.get());
  button->SetParent(form.get());
  button->SetBounds(450, 10, 80, 24);
  Process();
  button->SetFocus();
  Process();
  EXPECT_EQ(grid->ImeName(), Screen->DefaultIme());
  EXPECT_EQ(grid->ImeMode(), TImeMode::imDontCare);
}

// The input method set on the grid before its window exists is the grid's
// own: a column without one of its own brings it back.
TEST_F(DbGridInputTest, TheGridsOwnInputMethodOutlivesItsWindow) {
  grid->SetImeName("五笔");
  grid->SetImeMode(TImeMode::imOpen);
  Open(3);
  TgaColumn* name = grid->Columns()->GetColumn(1);
  name->SetImeName("微软拼音");
  name->SetImeMode(TImeMode::imChinese);
  grid->SetFocus();
  grid->MoveCol(grid->DataToRawColumn(1), 0);
  EXPECT_EQ(grid->ImeName(), "微软拼音");
  grid->MoveCol(grid->DataToRawColumn(2), 0);
  EXPECT_EQ(grid->ImeName(), "五笔");
  EXPECT_EQ(grid->ImeMode(), TImeMode::imOpen);
  EXPECT_EQ(grid->Columns()->GetColumn(2)->ImeName(), "五笔");
}

}  // namespace

namespace {

// The tip control goes beside its cell, on the side with more room.
TEST_F(DbGridInputTest, TheTipControlSitsBesideItsCell) {
  Open(30);
  TButton* tip = Create<TButton>(form.get());
  tip->SetParent(grid);
  tip->SetBounds(0, 0, 50, 20);
  tip->SetVisible(false);
  struct Case {
    Integer col, row;
    bool right, below;
  } cases[] = {{0, 1, true, true}, {3, 18, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    grid->SetTipControl(TgaTipControl{grid->Columns()->GetColumn(c.col), c.row, tip});
    grid->SetFocus();
    PressKey(form.get(), VK_SHIFT);
    const TRect cell = grid->CellBoxRect(grid->Columns()->GetColumn(c.col), c.row);
    EXPECT_TRUE(tip->Visible());
    EXPECT_EQ(tip->Left(), c.right ? cell.Right : cell.Left - 50);
    EXPECT_EQ(tip->Top(), c.below ? cell.Bottom : cell.Top - 20);
  }
}

}  // namespace
