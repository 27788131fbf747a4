// The base grid driven by the mouse through the form's input: selecting
// cells and ranges, presses on fixed, locked and footer cells, and the
// editor shown by a click on the current cell.
#include "grids/tests/GridTestUtil.h"
#include "platform/ui/ModalDriver.h"

namespace {

using GO = TgaGridOption;

class GridMouseTest : public GridFormTest {
 protected:
  void SetUp() override {
    GridFormTest::SetUp();
    grid->SetColCount(10);
    grid->SetRowCount(30);
    ShowForm();
    ClearRecordedMessageBoxes();
  }
  // The centre of a cell in form coordinates (the grid sits at 0, 0).
  TPoint CellCentre(Integer c, Integer r) {
    TRect cr = grid->CellRect(c, r);
    return {(cr.Left + cr.Right) / 2, (cr.Top + cr.Bottom) / 2};
  }
  // Clicks well apart in time: no two make a double click.
  void Click(TPoint p, bool shift = false) {
    SysAdvanceClock(1000);
    if (shift) Sys().SetKeyState(VK_SHIFT, 1);
    ClickAt(form.get(), p.X, p.Y);
    if (shift) Sys().SetKeyState(VK_SHIFT, 0);
  }
};

TEST_F(GridMouseTest, ClickSelectsAndShiftClickSpansARange) {
  Click(CellCentre(2, 3));
  EXPECT_TRUE(grid->Focused());
  EXPECT_EQ(grid->Selection(), (TgaGridRect{2, 3, 2, 3}));
  Click(CellCentre(3, 5), true);
  EXPECT_EQ(grid->Selection(), (TgaGridRect{2, 3, 3, 5}));
  EXPECT_EQ(grid->Col(), 2);  // the anchor moved, not the current cell
  EXPECT_EQ(grid->GridState(), TgaGridState::gdsNormal);

  // Without range selection the anchor follows the current cell.
  grid->SetOptions(grid->Options() - TgaGridOptions{GO::goRangeSelect});
  Click(CellCentre(3, 5), true);
  EXPECT_EQ(grid->Selection(), (TgaGridRect{3, 5, 3, 5}));
}

TEST_F(GridMouseTest, PressesOutsideTheScrollingCellsLeaveTheCurrentCell) {
  grid->SetLockFixedCols(3);
  grid->SetLockedCols(2);
  grid->SetFooter(true);
  grid->SetCol(4);
  grid->SetRow(2);
  struct Case {
    const char* what;
    TPoint p;
  } cases[] = {
      {"title", CellCentre(4, 0)},
      {"indicator", CellCentre(0, 2)},
      {"locked column", CellCentre(1, 3)},
      {"locked column", CellCentre(2, 3)},
      {"footer band", {200, grid->ClientHeight() - 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Click(c.p);
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->GridState(), TgaGridState::gdsNormal);
  }
  EXPECT_TRUE(RecordedMessageBoxes().empty());
}

// The footer band starts where the rows' extent ends: a row that runs on
// under the band does not take the band's presses.
TEST_F(GridMouseTest, TheFooterBandHidesTheRowUnderIt) {
  grid->SetFooter(true);
  grid->SetCol(4);
  grid->SetRow(2);
  Application->ProcessMessages();
  TgaGridDrawInfo di;
  grid->CalcDrawInfo(di);
  const Integer top = grid->ClientHeight() - grid->InternalFooterHeight();
  ASSERT_LT(di.Vert.FullVisBoundary, top);
  ASSERT_EQ(di.Vert.GridBoundary, top) << "a row runs on under the band";
  for (Integer y = top + 1; y < grid->ClientHeight(); ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(grid->MouseCoord(100, y).Y, grid->RowCount());
  }
  Click({200, top + 3});
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->TopRow(), 1);
  EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(GridMouseTest, ClickOnTheCurrentCellShowsTheEditor) {
  grid->SetOptions(grid->Options() + TgaGridOptions{GO::goEditing});
  grid->Texts[{2, 2}] = "two";
  Click(CellCentre(2, 2));
  EXPECT_FALSE(grid->EditorMode());
  Click(CellCentre(2, 2));
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->InplaceEditor()->Text(), "two");
  EXPECT_EQ(grid->InplaceEditor()->BoundsRect(), grid->CellRect(2, 2));
  // A click on another cell moves the editor there with that cell's text.
  Click(CellCentre(3, 2));
  EXPECT_EQ(grid->Col(), 3);
}

}  // namespace
