// The standard grid's edit path: what a user types into a cell reaches
// the grid's own storage through the edit buffer and the grid's provider,
// whose edit state is its own; a dataset handed to the grid only supplies
// rows when it is loaded.
#include <gtest/gtest.h>

#include "griddata/uvqMemDataset.h"
#include "grids/tests/GridTestUtil.h"
#include "grids/uvqDbEditer.h"
#include "grids/uvqStdGrids.h"
#include "platform/ui/Forms.h"

namespace {

class StdGridEditTest : public testing::Test {
 protected:
  void SetUp() override {
    form.reset(CreateNewForm<TForm>(Application));
    form->SetBounds(0, 0, 600, 600);
    grid = Create<TvqCustomStdGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 400, 400);
    name = grid->Columns()->Add("cName", "Name", TFieldType::ftString, 80, true);
    amount = grid->Columns()->Add("cAmount", "Amount", TFieldType::ftFloat, 80, true);
    qty = grid->Columns()->Add("cQty", "Qty", TFieldType::ftInteger, 80, true);
    form->Show();
    Process();
    grid->SetIsVchGrid(true);
    grid->SetMinRowCount(3);
    grid->SetFocus();
    Process();
  }
  void TearDown() override { form.reset(); }
  static void Process() { Application->ProcessMessages(); }
  TvqStdGridDataProvider* Provider() { return grid->DataController()->GetProvider(); }
  // Puts the focus on the cell and types over it, as a user does.
  void TypeInto(TgaColumn* AColumn, Integer ARow, const char* AText) {
    grid->SetRowIndex(ARow);
    grid->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(AColumn));
    Process();
    TypeText(form.get(), AText);
  }

  TOwned<TForm> form;
  TvqCustomStdGrid* grid = nullptr;
  TvqCustomStdColumn* name = nullptr;
  TvqCustomStdColumn* amount = nullptr;
  TvqCustomStdColumn* qty = nullptr;
};

TEST_F(StdGridEditTest, TypingIntoACellCommitsThroughTheBufferIntoStorage) {
  ASSERT_NE(Provider(), nullptr);
  TypeInto(amount, 1, "12.5");
  ASSERT_TRUE(grid->GetInplaceEditor() && grid->GetInplaceEditor()->Visible());
  EXPECT_EQ(grid->GetInplaceEditor()->Text(), "12.5");
  // The row is in edit in the provider's own state; no dataset is shown.
  EXPECT_EQ(grid->Dataset(), nullptr);
  EXPECT_EQ(Provider()->EditState(), TDataSetState::dsEdit);
  EXPECT_TRUE(grid->DataController()->GetIsEditing());
  PressKey(form.get(), VK_DOWN);
  EXPECT_EQ(grid->RowIndex(), 2);
  EXPECT_EQ(grid->GetCellValue(amount, 1).AsDouble(), 12.5);
  EXPECT_EQ(Provider()->EditState(), TDataSetState::dsBrowse);
  EXPECT_FALSE(grid->DataController()->GetIsEditing());
  // The buffer field took the text on its way.
  EXPECT_EQ(grid->EditBufferDataset()->FindField("Amount")->AsFloat(), 12.5);

  TypeInto(name, 0, "螺栓");
  TypeInto(qty, 2, "42");  // leaving the row commits the name
  PressKey(form.get(), VK_UP);
  EXPECT_EQ(VarToStr(grid->GetCellValue(name, 0)), "螺栓");
  EXPECT_EQ(grid->GetCellValue(qty, 2).AsInteger(), 42);
  EXPECT_EQ(grid->GetCellText(qty, 2), "42");
  EXPECT_EQ(grid->RowCount(), 3);
}

// The grid's columns have no dataset fields, yet Tab and Enter move from
// cell to cell as in any grid, over the columns that can be written.
TEST_F(StdGridEditTest, TabMovesToTheNextWritableColumnAndCommits) {
  TypeInto(name, 0, "x");
  PressKey(form.get(), VK_TAB);
  EXPECT_EQ(grid->SelectedColumn(), amount);
  TypeText(form.get(), "2.5");
  qty->SetReadOnly(true);
  grid->BeginLayout();  // a layout pass takes the new tab stops
  grid->EndLayout();
  Process();
  PressKey(form.get(), VK_TAB);
  EXPECT_NE(grid->SelectedColumn(), qty);
  grid->CheckBrowseMode();
  EXPECT_EQ(VarToStr(grid->GetCellValue(name, 0)), "x");
  EXPECT_EQ(grid->GetCellValue(amount, 0).AsDouble(), 2.5);
}

// With Esc cancelling edits, the typed text never reaches the cell.
TEST_F(StdGridEditTest, EscapeDropsTheTypedTextAndTheCellKeepsItsValue) {
  grid->SetOptions(grid->Options() + TgaDBGridOptions{TgaDBGridOption::dgEscCancelEdit});
  grid->SetCellValue(amount, 1, 4.5);
  TypeInto(amount, 1, "7");
  PressKey(form.get(), VK_ESCAPE);
  PressKey(form.get(), VK_ESCAPE);
  PressKey(form.get(), VK_DOWN);
  EXPECT_EQ(grid->GetCellValue(amount, 1).AsDouble(), 4.5);
  EXPECT_EQ(grid->RowIndex(), 2);
  EXPECT_FALSE(grid->DataController()->GetIsEditing());
  TypeInto(amount, 2, "8");
  PressKey(form.get(), VK_UP);
  EXPECT_EQ(grid->GetCellValue(amount, 2).AsDouble(), 8);
  EXPECT_EQ(grid->GetCellValue(amount, 1).AsDouble(), 4.5);
}

TEST_F(StdGridEditTest, AClosingBracketTypedIntoACellIsDropped) {
  TypeInto(name, 0, "a]b");
  PressKey(form.get(), VK_DOWN);
  EXPECT_EQ(VarToStr(grid->GetCellValue(name, 0)), "ab");
}

TEST_F(StdGridEditTest, LettersAreRefusedInANumericCellAndTheCellKeepsItsValue) {
  grid->SetCellValue(qty, 0, 7);
  TypeInto(qty, 0, "x1y");
  PressKey(form.get(), VK_DOWN);
  EXPECT_EQ(grid->GetCellValue(qty, 0).AsInteger(), 1);
  // An untyped cell: the check box column and a read-only column take no keys.
  qty->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
  grid->SetRowIndex(0);
  grid->SetSelectedColumn(qty);
  EXPECT_FALSE(grid->CanEditAcceptKey('1'));
}

// A typed text the edit buffer's field refuses (out of a small integer's
// range) leaves the cell as it was, and never writes what the buffer held
// for another row.
TEST_F(StdGridEditTest, ATypedTextTheBufferRefusesLeavesTheCell) {
  auto* small = grid->Columns()->Add("cSmall", "Small", TFieldType::ftSmallint, 80, true);
  Process();
  grid->SetCellValue(small, 1, 5);
  TypeInto(small, 0, "7");
  PressKey(form.get(), VK_DOWN);
  ASSERT_EQ(grid->GetCellValue(small, 0).AsInteger(), 7);
  TypeInto(small, 1, "40000");
  PressKey(form.get(), VK_DOWN);
  EXPECT_EQ(grid->GetCellValue(small, 1).AsInteger(), 5);
  EXPECT_EQ(grid->GetCellValue(small, 0).AsInteger(), 7);
  EXPECT_FALSE(grid->DataController()->GetIsEditing());
}

TEST_F(StdGridEditTest, ARefusedBufferTextWritesNothing) {
  grid->SetCellValue(amount, 0, 3);
  grid->SetCellValue(amount, 1, 12.25);
  grid->SetRowIndex(0);
  grid->SetEditValue(amount, "3.5");  // the buffer now holds row 0's 3.5
  grid->SetRowIndex(1);
  grid->SetEditValue(amount, "abc");
  grid->CheckBrowseMode();
  EXPECT_EQ(grid->GetCellValue(amount, 1).AsDouble(), 12.25);
  EXPECT_EQ(grid->GetCellValue(amount, 0).AsDouble(), 3.5);
  grid->SetEditValue(amount, "");
  EXPECT_TRUE(grid->GetCellValue(amount, 1).IsNull());
}

TEST_F(StdGridEditTest, DeletingRowsKeepsTheFocusOnARowThatIsLeft) {
  for (Integer r = 0; r < 5; ++r) grid->SetCellValue(qty, r, r);
  grid->SetRowIndex(2);
  grid->DataController()->DeleteFocused();
  ASSERT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(grid->GetCellValue(qty, grid->RowIndex()).AsInteger(), 3);
  // The focused row and the one after it go together.
  grid->DataController()->DeleteRecords({2, 3});
  ASSERT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(grid->GetCellValue(qty, 0).AsInteger(), 0);
  EXPECT_EQ(grid->GetCellValue(qty, 1).AsInteger(), 1);
  EXPECT_GE(grid->RowIndex(), 0);
  EXPECT_LT(grid->RowIndex(), 2);
  EXPECT_FALSE(grid->DataController()->TryFocusRecord(-1));
  EXPECT_TRUE(grid->DataController()->TryFocusRecord(0));
}

TEST_F(StdGridEditTest, ADatasetSuppliesRowsOnlyWhenLoaded) {
  auto data = MakeOwned<TvqMemDataset>(nullptr);
  data->FieldDefs().Add("Name", TFieldType::ftString, 20);
  data->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  data->CreateDataset();
  for (Integer i = 0; i < 4; ++i) {
    data->Append();
    data->FieldByName("Name")->SetAsString("n" + std::to_string(i));
    data->FieldByName("Amount")->SetAsFloat(i * 1.5);
    data->Post();
  }
  grid->SetMinRowCount(0);
  grid->SetDataset(data.get());
  Process();
  ASSERT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(VarToStr(grid->GetCellValue(name, 3)), "n3");
  EXPECT_FALSE(grid->DataController()->DatasetChanged());
  // Typing edits the grid's copy, not the dataset.
  TypeInto(amount, 1, "99");
  PressKey(form.get(), VK_DOWN);
  EXPECT_EQ(grid->GetCellValue(amount, 1).AsDouble(), 99);
  data->First();
  data->Next();
  EXPECT_EQ(data->FieldByName("Amount")->AsFloat(), 1.5);
  // A later change of the dataset is only noted ...
  data->Edit();
  data->FieldByName("Name")->SetAsString("changed");
  data->Post();
  Process();
  EXPECT_TRUE(grid->DataController()->DatasetChanged());
  EXPECT_EQ(VarToStr(grid->GetCellValue(name, 1)), "n1");
  // ... and setting the same dataset again reloads it.
  grid->SetDataset(data.get());
  Process();
  EXPECT_EQ(VarToStr(grid->GetCellValue(name, 1)), "changed");
  EXPECT_FALSE(grid->DataController()->DatasetChanged());
  grid->SetDataset(nullptr);
  Process();
  EXPECT_EQ(grid->Dataset(), nullptr);
}

// The layout lock sets the shown dataset aside once, at the outermost
// BeginLockLayout, whatever other lock is held then, and puts it back at
// the matching outermost EndLockLayout; only the lock itself refuses a new
// dataset or minimum, a plain layout batch does not.
TEST_F(StdGridEditTest, TheLayoutLockSetsTheDatasetAsideOnce) {
  auto data = MakeOwned<TvqMemDataset>(nullptr);
  data->FieldDefs().Add("Name", TFieldType::ftString, 20);
  data->CreateDataset();
  for (Integer i = 0; i < 4; ++i) {
    data->Append();
    data->FieldByName("Name")->SetAsString("n" + std::to_string(i));
    data->Post();
  }
  grid->SetMinRowCount(0);
  grid->SetDataset(data.get());
  Process();
  ASSERT_EQ(grid->RowCount(), 4);
  auto refused = [&](auto AStep) {
    try {
      AStep();
    } catch (const Exception&) {
      return true;
    }
    return false;
  };

  struct Case {
    const char* what;
    bool underUpdate;
  } cases[] = {{"alone", false}, {"under BeginUpdate", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.underUpdate) grid->BeginUpdate();
    grid->BeginLockLayout();
    EXPECT_EQ(grid->Dataset(), nullptr);
    grid->BeginLockLayout();
    EXPECT_TRUE(refused([&] { grid->SetDataset(data.get()); }));
    EXPECT_TRUE(refused([&] { grid->SetMinRowCount(2); }));
    grid->EndLockLayout();
    EXPECT_EQ(grid->Dataset(), nullptr);
    grid->EndLockLayout();
    if (c.underUpdate) grid->EndUpdate();
    Process();
    EXPECT_EQ(grid->Dataset(), data.get());
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(VarToStr(grid->GetCellValue(name, 3)), "n3");
    EXPECT_EQ(grid->LayoutLock(), 0);
    EXPECT_EQ(grid->UpdateLock(), 0);
  }

  // Inside a plain layout batch both setters are taken.
  grid->BeginLayout();
  EXPECT_FALSE(refused([&] { grid->SetMinRowCount(6); }));
  EXPECT_FALSE(refused([&] { grid->SetDataset(nullptr); }));
  grid->EndLayout();
  Process();
  EXPECT_EQ(grid->Dataset(), nullptr);
  EXPECT_EQ(grid->MinRowCount(), 6);
}

}  // namespace
