// Extents a program sets beyond what a screen holds: the base grid keeps
// each cell's extent to what a screen holds, and its layout sums stay in
// range whatever the extents (the sanitizer build checks the sums).
#include "grids/tests/GridTestUtil.h"

namespace {

TEST_F(GridFormTest, ExtentsSetBeyondAScreenAreKeptToWhatAScreenHolds) {
  grid->SetColCount(6);
  grid->SetRowCount(6);
  grid->SetLockFixedCols(2);
  grid->SetLockedCols(1);
  grid->SetColWidths(0, INT32_MAX);
  grid->SetColWidths(1, INT32_MAX);
  grid->SetColWidths(3, INT32_MAX);
  grid->SetColWidths(4, INT32_MIN);
  grid->SetRowHeights(2, INT32_MAX);
  EXPECT_EQ(grid->GetColWidths(0), MaxStreamedExtent);
  EXPECT_EQ(grid->GetColWidths(3), MaxStreamedExtent);
  EXPECT_EQ(grid->GetColWidths(4), MinStreamedExtent);
  EXPECT_EQ(grid->GetRowHeights(2), MaxStreamedExtent);
  grid->SetDefaultRowHeight(INT32_MAX);
  EXPECT_EQ(grid->DefaultRowHeight(), MaxStreamedExtent);
  grid->SetDefaultColWidth(INT32_MAX);
  EXPECT_EQ(grid->DefaultColWidth(), MaxStreamedExtent);

  TgaGridDrawInfo di;
  grid->CalcDrawInfo(di);
  EXPECT_GE(di.Horz.LockedBoundary, 0);
  EXPECT_LE(di.Horz.GridBoundary, di.Horz.GridExtent);
  EXPECT_LE(di.Vert.GridBoundary, di.Vert.GridExtent);
  ShowForm();
  grid->Repaint();
  grid->SetCol(3);
  grid->SetRow(4);
  grid->Repaint();
  EXPECT_GE(grid->GridWidth(), 0);
  EXPECT_GE(grid->VisibleColCount(), 0);
}

}  // namespace
