// The string grid: cells at any position, rows as lines, sparse storage,
// and a paint that visits only the visible cells.
#include <gtest/gtest.h>

#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"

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
