// The standard grid's focus and edit state under the controller's own
// operations and the keyboard: a record focused through the controller is
// the grid's focused row, deleting other rows leaves the focus where it
// was, and Esc with the cancel option ends the row's edit.
#include <gtest/gtest.h>

#include "grids/tests/GridTestUtil.h"
#include "grids/uvqStdGrids.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Forms.h"

namespace {

class StdGridFocusTest : public testing::Test {
 protected:
  void SetUp() override {
    form.reset(CreateNewForm<TForm>(Application));
    form->SetBounds(0, 0, 600, 600);
    NewGrid();
  }
  // A grid of six rows, Qty 0, 10, ... 50.
  void NewGrid() {
    if (grid) grid->Free();
    grid = Create<TvqCustomStdGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 400, 400);
    name = grid->Columns()->Add("cName", "Name", TFieldType::ftString, 80, true);
    qty = grid->Columns()->Add("cQty", "Qty", TFieldType::ftInteger, 80, true);
    form->Show();
    Process();
    for (Integer r = 0; r < 6; ++r) grid->SetCellValue(qty, r, r * 10);
    grid->SetFocus();
    Process();
  }
  void TearDown() override { form.reset(); }
  static void Process() { Application->ProcessMessages(); }
  TvqStdGridController* Controller() { return grid->DataController(); }
  Integer FocusedQty() { return grid->GetCellValue(qty, grid->RowIndex()).AsInteger(); }

  TOwned<TForm> form;
  TvqCustomStdGrid* grid = nullptr;
  TvqCustomStdColumn* name = nullptr;
  TvqCustomStdColumn* qty = nullptr;
};

}  // namespace

TEST_F(StdGridFocusTest, FocusingARecordThroughTheControllerMovesTheGridsFocus) {
  grid->SetRowIndex(1);
  Process();
  for (Integer record : {4, 0, 5, 2}) {
    SCOPED_TRACE(record);
    ASSERT_TRUE(Controller()->TryFocusRecord(record));
    EXPECT_EQ(Controller()->GetFocusedRecordIndex(), record);
    Process();
    EXPECT_EQ(grid->RowIndex(), record);
    EXPECT_EQ(FocusedQty(), record * 10);
  }
  // No record there: refused, and the focus stays.
  EXPECT_FALSE(Controller()->TryFocusRecord(6));
  EXPECT_FALSE(Controller()->TryFocusRecord(-1));
  EXPECT_EQ(Controller()->GetFocusedRecordIndex(), 2);
  // A row typed into is committed before the focus moves on.
  grid->SetRowIndex(3);
  grid->SetSelectedColumn(name);
  Process();
  TypeText(form.get(), "ab");
  ASSERT_TRUE(Controller()->GetIsEditing());
  ASSERT_TRUE(Controller()->TryFocusRecord(1));
  Process();
  EXPECT_EQ(grid->RowIndex(), 1);
  EXPECT_EQ(VarToStr(grid->GetCellValue(name, 3)), "ab");
  EXPECT_FALSE(Controller()->GetIsEditing());
}

TEST_F(StdGridFocusTest, DeletingRowsOtherThanTheFocusedOneKeepsTheFocus) {
  struct Case {
    Integer focused;
    std::vector<Integer> deleted;
    Integer focusedQty;  // the focused row afterwards
  } cases[] = {
      {1, {3, 4}, 10},  // after the focus
      {4, {0, 1}, 40},  // before it: the row moves up, the focus with it
      {2, {0, 5}, 20},  // on both sides
      {2, {2, 3}, 40},  // the focused row goes: the next one that is left
      {5, {4, 5}, 30},  // the last rows go: the new last row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused);
    NewGrid();
    grid->SetRowIndex(c.focused);
    Process();
    ASSERT_EQ(FocusedQty(), c.focused * 10);
    Controller()->DeleteRecords(c.deleted);
    Process();
    EXPECT_EQ(FocusedQty(), c.focusedQty);
  }
}

TEST_F(StdGridFocusTest, TheSecondEscapeEndsTheRowsEditAndRestoresIt) {
  grid->SetOptions(grid->Options() + TgaDBGridOptions{TgaDBGridOption::dgEscCancelEdit});
  grid->SetCellValue(name, 2, String("old"));
  grid->SetRowIndex(2);
  grid->SetSelectedColumn(name);
  Process();
  TypeText(form.get(), "new");
  PressKey(form.get(), VK_TAB);  // the text reaches the row, which stays in edit
  ASSERT_TRUE(Controller()->GetIsEditing());
  ASSERT_EQ(VarToStr(grid->GetCellValue(name, 2)), "new");
  PressKey(form.get(), VK_ESCAPE);
  PressKey(form.get(), VK_ESCAPE);
  EXPECT_FALSE(Controller()->GetIsEditing());
  EXPECT_EQ(grid->DataController()->GetProvider()->EditState(), TDataSetState::dsBrowse);
  EXPECT_EQ(VarToStr(grid->GetCellValue(name, 2)), "old");
  EXPECT_EQ(grid->RowIndex(), 2);
  // Moving on afterwards posts nothing.
  PressKey(form.get(), VK_DOWN);
  EXPECT_EQ(VarToStr(grid->GetCellValue(name, 2)), "old");
}

// Rows appended after a deletion are new records of their own: a write
// never lands on another row or past the storage.
TEST_F(StdGridFocusTest, RowsAppendedAfterADeletionTakeTheirOwnRecords) {
  Controller()->DeleteRecords({1, 3});  // 0, 20, 40, 50 left
  Process();
  grid->SetCellValue(qty, 5, 99);  // appends two rows
  Process();
  ASSERT_EQ(grid->RowCount(), 6);
  std::vector<Integer> shown;
  for (Integer r = 0; r < 6; ++r) {
    const Variant v = grid->GetCellValue(qty, r);
    shown.push_back(v.IsNull() ? -1 : v.AsInteger());
  }
  EXPECT_EQ(shown, (std::vector<Integer>{0, 20, 40, 50, -1, 99}));

  Controller()->DeleteRecords({0, 1, 2, 3, 4, 5});
  Process();
  ASSERT_EQ(grid->RowCount(), 0);
  for (Integer r = 0; r < 3; ++r) grid->SetCellValue(qty, r, r + 1);
  Process();
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->GetCellValue(qty, 2).AsInteger(), 3);
}

namespace {

// What the controller tells its grid about the focused record, passed on
// to the grid's own handler.
struct TStdGridFocusLog {
  std::vector<String> Moves;
  TvqUpdateControlEvent Grid;
  void On(TvqUpdateControlInfo* AInfo) {
    if (auto* i = dynamic_cast<TvqFocusedRecordChangedInfo*>(AInfo))
      Moves.push_back("focus record " + IntToStr(i->PrevFocusedRecordIndex()) + " -> " +
                      IntToStr(i->FocusedRecordIndex()));
    if (Grid) Grid(AInfo);
  }
};

}  // namespace

// Entering the new-item row leaves the focused record: the grid hears the
// move from the record to the new-item row once, and typing into that row
// edits the new-item record, not the record it left.
TEST_F(StdGridFocusTest, EnteringTheNewItemRowMovesTheFocusOffTheRecordOnce) {
  TStdGridFocusLog log;
  log.Grid = Controller()->OnUpdateControl;
  Controller()->OnUpdateControl = TvqUpdateControlEvent(&log, &TStdGridFocusLog::On);
  auto restore = Finally([&] { Controller()->OnUpdateControl = log.Grid; });
  Controller()->SetUseNewItemRowForEditing(true);
  grid->SetRowIndex(0);
  Process();
  log.Moves.clear();
  Controller()->SetNewItemRowFocused(true);
  EXPECT_TRUE(Controller()->GetNewItemRowFocused());
  EXPECT_EQ(Controller()->GetFocusedRecordIndex(), -1);
  const Integer item = name->DataField()->Index();
  EXPECT_TRUE(Controller()->SetEditValue(item, Variant("新"), TvqDataEditValueSource::evsText));
  Process();
  EXPECT_EQ(log.Moves, (std::vector<String>{"focus record 0 -> -1"}));
  EXPECT_EQ(Controller()->GetEditingRecordIndex(), Controller()->GetNewItemRecordIndex());
  EXPECT_TRUE(grid->GetCellValue(name, 0).IsNull());
}
