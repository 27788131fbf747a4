// The string grid: cells at any position, rows as lines, sparse storage,
// and a paint that visits only the visible cells.
#include <gtest/gtest.h>

#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Windows.h"

TEST(StringGrid, CellsAndRowsShareOneSparseStore) {
  TOwned<TStringGrid> grid(Create<TStringGrid>(nullptr));
  EXPECT_EQ(grid->ColCount(), 5);
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(grid->FixedCols(), 1);
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_EQ(grid->Cells(3, 100), "");
  EXPECT_EQ(grid->ExistingRow(100), nullptr);  // reading makes nothing

  grid->SetColCount(400);
  grid->SetCells(350, 2, "阿司匹林");
  grid->SetCells(1, 2, "00001");
  TStrings* row = grid->Rows(2);
  EXPECT_EQ(row->Count(), 400);
  EXPECT_EQ(row->Get(350), "阿司匹林");
  EXPECT_EQ(row->Get(2), "");
  EXPECT_EQ(grid->ExistingRow(2)->FilledCount(), 2);
  row->Put(1, "");  // emptied cells are dropped
  EXPECT_EQ(grid->ExistingRow(2)->FilledCount(), 1);
  EXPECT_EQ(row->Add("x"), 0);
  EXPECT_EQ(grid->Cells(0, 2), "x");
  EXPECT_THROW(row->Insert(0, "y"), EInvalidGridOperation);
  EXPECT_THROW(row->Delete(0), EInvalidGridOperation);
  EXPECT_THROW(grid->Rows(-1), EInvalidGridOperation);
  EXPECT_THROW(grid->SetCells(-1, 0, "y"), EInvalidGridOperation);
  grid->SetCells(0, 9, "");  // writing nothing makes no row
  EXPECT_EQ(grid->ExistingRow(9), nullptr);

  row->Clear();
  EXPECT_EQ(grid->ExistingRow(2)->FilledCount(), 0);
  grid->SetCells(0, 4, "d");
  grid->SetRowCount(3);  // rows beyond are dropped
  EXPECT_EQ(grid->ExistingRow(4), nullptr);
  grid->SetRowCount(5);
  EXPECT_EQ(grid->Cells(0, 4), "");
  grid->SetRowCount(0);
  EXPECT_EQ(grid->RowCount(), 1);
  EXPECT_EQ(grid->FixedRows(), 0);
}

TEST(StringGrid, ARowKeepsItsCellsThroughRewritesOfEveryLength) {
  TOwned<TStringGrid> grid(Create<TStringGrid>(nullptr));
  grid->SetColCount(50);
  auto* row = static_cast<TStringGridStrings*>(grid->Rows(1));
  row->Reserve(2, 10);
  // Written out of column order, then grown, shrunk and emptied in the
  // middle: the others keep their texts.
  const struct {
    Integer Col;
    const char* Text;
  } writes[] = {{30, "三十"}, {3, "three"}, {17, "seventeen"}, {3, "a much longer text than before"},
                {17, "7"},    {0, "zero"},  {30, ""},          {49, "last"}, {3, "3"}};
  for (const auto& w : writes) row->Put(w.Col, w.Text);
  EXPECT_EQ(row->Get(0), "zero");
  EXPECT_EQ(row->Get(3), "3");
  EXPECT_EQ(row->Get(17), "7");
  EXPECT_EQ(row->Get(30), "");
  EXPECT_EQ(row->Get(49), "last");
  EXPECT_EQ(row->CellView(17), "7");
  EXPECT_EQ(row->FilledCount(), 4);
  // An object fills a cell without a text; a text beside it counts once.
  TOwned<TStringList> tag(Create<TStringList>());
  row->PutObject(30, tag.get());
  row->PutObject(3, tag.get());
  EXPECT_EQ(row->FilledCount(), 5);
  EXPECT_EQ(grid->Objects(30, 1), tag.get());
  row->PutObject(30, nullptr);
  EXPECT_EQ(row->FilledCount(), 4);
  EXPECT_EQ(row->GetObject(3), tag.get());
  EXPECT_EQ(row->Get(3), "3");
}

TEST(StringGrid, PaintsOnlyTheVisibleCells) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 300, 200);
  auto* grid = Create<TStringGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 140, 60);
  grid->SetColCount(1000);
  grid->SetRowCount(100000);
  grid->SetCells(1, 1, "当归");
  form->Show();
  grid->Canvas()->ClearRecords();
  grid->Repaint();
  size_t texts = 0;
  bool sawCell = false;
  for (const TCanvasRecord& op : grid->Canvas()->Records())
    if (op.Kind == TCanvasRecord::ckText) {
      ++texts;
      sawCell = sawCell || op.Text == "当归";
    }
  EXPECT_TRUE(sawCell);
  EXPECT_LE(texts, 9u);  // three columns by three rows fit
  form->Hide();
}

namespace {

struct TGridLog : TObject {
  std::vector<String> Events;
  Integer RefusedCol = -1;
  void SelectCell(TObject*, Integer ACol, Integer ARow, bool& CanSelect) {
    Events.push_back("select " + std::to_string(ACol) + "," + std::to_string(ARow));
    CanSelect = ACol != RefusedCol;
    static_cast<TStringGrid*>(Grid)->SetEditing(ACol == 0);
  }
  void KeyPress(TObject*, char& Key) {
    if (Key == 'x') Key = 0;
  }
  void TopLeft(TObject*) { Events.push_back("top " + std::to_string(Grid->TopRow())); }
  TStringGrid* Grid = nullptr;
};

}  // namespace

// Clicks and arrows move the current cell as OnSelectCell allows; typing
// opens the in-place edit where editing is on, through OnKeyPress; rows
// below the view scroll it and report the new top row.
TEST(StringGrid, SelectsEditsAndScrollsThroughInput) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 300, 200);
  auto* grid = Create<TStringGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 200, 104);  // three data rows of 24 below the title
  grid->SetColCount(3);
  grid->SetFixedCols(0);
  grid->SetRowCount(10);
  grid->SetColWidths(0, 50);
  grid->SetColWidths(1, 70);
  TGridLog log;
  log.Grid = grid;
  log.RefusedCol = 2;
  grid->OnSelectCell = TSelectCellEvent(&log, &TGridLog::SelectCell);
  grid->OnKeyPress = TKeyPressEvent(&log, &TGridLog::KeyPress);
  grid->OnTopLeftChanged = TNotifyEvent(&log, &TGridLog::TopLeft);
  form->Show();
  Application->ProcessMessages();
  EXPECT_EQ(grid->CellRect(1, 2), (TRect{51, 50, 121, 74}));
  auto click = [&](Integer col, Integer row) {
    TRect r = grid->CellRect(col, row);
    form->PerformInput(TDriverStep::ClickAt(r.Left + 3, r.Top + 3).Action);
  };
  auto type = [&](const String& text) {
    TDriverStep s = TDriverStep::Type(text);
    s.Action.Text = s.Text.c_str();
    form->PerformInput(s.Action);
  };
  click(1, 2);
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->Row(), 2);
  type("ab");  // editing is off in column 1
  EXPECT_FALSE(grid->EditorMode());
  click(2, 2);  // refused
  EXPECT_EQ(grid->Col(), 1);
  click(0, 2);
  type("axb");
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(0, 2), "ab");
  EXPECT_EQ(log.Events, (std::vector<String>{"select 1,2", "select 2,2", "select 0,2"}));
  log.Events.clear();
  form->PerformInput(TDriverStep::Key(VK_DOWN).Action);  // closes the edit, moves down
  EXPECT_FALSE(grid->EditorMode());
  form->PerformInput(TDriverStep::Key(VK_DOWN).Action);
  EXPECT_EQ(grid->Row(), 4);
  EXPECT_EQ(log.Events, (std::vector<String>{"select 0,3", "select 0,4", "top 2"}));
  EXPECT_EQ(grid->CellRect(0, 1), (TRect{0, 0, 0, 0}));  // scrolled away
  form->Hide();
}
