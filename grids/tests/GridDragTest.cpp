// The base grid under mouse drags, the timer, the scroll bars and the
// wheel, all through the form's input: sizing and moving columns and rows,
// drag selection scrolled by timer 1, scroll-bar arrows, page areas and
// thumb drags, pixel scrolling of a single wide column.
#include "grids/tests/GridTestUtil.h"
#include "platform/ui/Windows.h"

namespace {

using GO = TgaGridOption;

class GridDragTest : public GridFormTest {
 protected:
  void SetUp() override {
    GridFormTest::SetUp();
    grid->SetColCount(10);
    grid->SetRowCount(30);
    ShowForm();
    SysAdvanceClock(1000);
  }
  void Down(Integer x, Integer y) { FormInput(form.get(), kaMouseDown, x, y); }
  void Move(Integer x, Integer y) { FormInput(form.get(), kaMouseMove, x, y); }
  void Up(Integer x, Integer y) { FormInput(form.get(), kaMouseUp, x, y); }
  void Drag(TPoint from, TPoint to) {
    Down(from.X, from.Y);
    Move(to.X, to.Y);
    Up(to.X, to.Y);
    SysAdvanceClock(1000);
  }
  void Wait(uint32_t ms) { FormInput(form.get(), kaWait, 0, 0, ms); }
};

TEST_F(GridDragTest, SizingColumnsAndRows) {
  grid->SetOptions(grid->Options() + TgaGridOptions{GO::goColSizing, GO::goRowSizing});
  // Column 1 spans 65..128 with its line at 129; row 1 spans 19..36.
  Drag({129, 9}, {70, 9});
  EXPECT_EQ(grid->GetColWidths(1), 10);  // five pixels asked, ten the least
  Drag({30, 37}, {30, 24});
  EXPECT_EQ(grid->GetRowHeights(1), 5);  // rows have no least height
  // A line dragged to a size of 1 or less changes nothing.
  Drag({75, 9}, {66, 9});
  EXPECT_EQ(grid->GetColWidths(1), 10);
  // The hot zone is seven pixels around the line.
  Drag({126, 9}, {140, 9});
  EXPECT_EQ(grid->GetColWidths(2), 64);
  Drag({75 + 3, 9}, {100, 9});
  EXPECT_EQ(grid->GetColWidths(1), 10 + 22);
  EXPECT_EQ(grid->GridState(), TgaGridState::gdsNormal);
}

TEST_F(GridDragTest, MovingAColumnByItsTitle) {
  grid->SetOptions(grid->Options() + TgaGridOptions{GO::goColMoving});
  grid->SetColWidths(2, 60);  // 130..189; column 3 then spans 191..254
  Down(160, 9);
  EXPECT_EQ(grid->GridState(), TgaGridState::gdsColMoving);
  Move(220, 9);
  Up(220, 9);
  EXPECT_EQ(grid->GetColWidths(3), 60);
  EXPECT_EQ(grid->GetColWidths(2), 64);
  EXPECT_EQ(grid->GridState(), TgaGridState::gdsNormal);
}

TEST_F(GridDragTest, HoldingBelowTheRowsScrollsOneRowPerTick) {
  // Rows 1..9 are fully visible; row 10 shows in part below y 190.
  Down(100, 180);
  EXPECT_EQ(grid->Row(), 9);
  Move(100, 195);
  EXPECT_EQ(grid->Selection().Bottom, 10);
  EXPECT_EQ(grid->TopRow(), 2);
  Wait(600);
  EXPECT_EQ(grid->Selection().Bottom, 20);
  EXPECT_EQ(grid->TopRow(), 12);
  EXPECT_EQ(grid->Row(), 9);  // the anchor follows, the current cell stays
  Up(100, 195);  // a last move on release: one row more
  EXPECT_EQ(grid->TopRow(), 13);
  Wait(600);
  EXPECT_EQ(grid->TopRow(), 13);
  EXPECT_EQ(grid->GridState(), TgaGridState::gdsNormal);
}

TEST_F(GridDragTest, CancelModeEndsADragAndItsTimer) {
  Down(100, 180);
  Move(100, 195);
  Integer top = grid->TopRow();
  grid->Perform(WM_CANCELMODE, 0, 0);
  EXPECT_EQ(grid->GridState(), TgaGridState::gdsNormal);
  Wait(300);
  EXPECT_EQ(grid->TopRow(), top);
  Up(100, 195);
}

// The split cursor shows while the mouse is over a sizable line, from the
// very move that reaches it, and goes with the move that leaves it; the
// control's own cursor is never touched.
TEST_F(GridDragTest, TheSplitCursorFollowsTheMouseOverLines) {
  grid->SetOptions(grid->Options() + TgaGridOptions{GO::goColSizing, GO::goRowSizing});
  struct Case {
    const char* what;
    TPoint p;
    TCursor cursor;
  } cases[] = {
      {"column line", {129, 9}, crHSplit},
      {"cell", {100, 100}, crArrow},
      {"row line", {30, 37}, crVSplit},
      {"title cell", {100, 9}, crArrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Move(c.p.X, c.p.Y);
    EXPECT_EQ(GetCursor(), HCURSOR(c.cursor));
    EXPECT_EQ(grid->Cursor(), crDefault);
  }
}

TEST_F(GridDragTest, WheelMovesTheCurrentRow) {
  FormInput(form.get(), kaWheel, 100, 100, 0, -WHEEL_DELTA);
  EXPECT_EQ(grid->Row(), 2);
  FormInput(form.get(), kaWheel, 100, 100, 0, WHEEL_DELTA);
  FormInput(form.get(), kaWheel, 100, 100, 0, WHEEL_DELTA);
  EXPECT_EQ(grid->Row(), 1);
}

class GridScrollBarTest : public GridDragTest {
 protected:
  void SetUp() override {
    GridDragTest::SetUp();
    grid->SetScrollBars(TScrollStyle::ssBoth);
    Application->ProcessMessages();
  }
  TScrollBarParts Parts(int bar) {
    TScrollBarParts p;
    EXPECT_TRUE(GetScrollBarParts(grid, bar, p));
    return p;
  }
  static TPoint Centre(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
  void ClickPart(const TRect& r) {
    TPoint c = Centre(r);
    Down(c.X, c.Y);
    Up(c.X, c.Y);
    SysAdvanceClock(1000);
  }
};

TEST_F(GridScrollBarTest, ArrowsPagesAndThumb) {
  ASSERT_TRUE(IsScrollBarVisible(grid->Handle(), SB_VERT));
  ASSERT_TRUE(IsScrollBarVisible(grid->Handle(), SB_HORZ));
  TgaGridDrawInfo di;
  grid->CalcDrawInfo(di);
  Integer maxTop = grid->CalcMaxTopLeft({9, 29}, di).Y;

  ClickPart(Parts(SB_VERT).LineDown);
  EXPECT_EQ(grid->TopRow(), 2);
  EXPECT_EQ(GetScrollPos(grid->Handle(), SB_VERT), MulDiv(1, 127, maxTop - 1));
  ClickPart(Parts(SB_VERT).LineUp);
  EXPECT_EQ(grid->TopRow(), 1);

  // A page down moves by the fully visible rows.
  grid->CalcDrawInfo(di);
  Integer page = di.Vert.LastFullVisibleCell - 1;
  TScrollBarParts p = Parts(SB_VERT);
  ClickPart(TRect{p.Track.Left, p.Thumb.Bottom + 1, p.Track.Right, p.Track.Bottom});
  EXPECT_EQ(grid->TopRow(), 1 + page);

  // The thumb dragged to the end: nothing while it moves (no thumb
  // tracking), the last top row on release.
  p = Parts(SB_VERT);
  TPoint grab = Centre(p.Thumb);
  Down(grab.X, grab.Y);
  Move(grab.X, p.Track.Bottom + 20);
  EXPECT_EQ(grid->TopRow(), 1 + page);
  Up(grab.X, p.Track.Bottom + 20);
  EXPECT_EQ(grid->TopRow(), maxTop);
  EXPECT_EQ(GetScrollPos(grid->Handle(), SB_VERT), 127);

  // With thumb tracking the rows follow the thumb.
  grid->SetOptions(grid->Options() + TgaGridOptions{GO::goThumbTracking});
  p = Parts(SB_VERT);
  grab = Centre(p.Thumb);
  Down(grab.X, grab.Y);
  Move(grab.X, p.Track.Top - 20);
  EXPECT_EQ(grid->TopRow(), 1);
  Up(grab.X, p.Track.Top - 20);

  ClickPart(Parts(SB_HORZ).LineDown);
  EXPECT_EQ(grid->LeftCol(), 2);
}

// The horizontal thumb counts the columns that show: columns of width 0
// put before the shown ones leave every thumb position where it was, and a
// thumb position lands on the shown column it stands for.
TEST_F(GridScrollBarTest, HiddenColumnsDoNotMoveTheHorizontalThumb) {
  TgaGridDrawInfo di;
  grid->CalcDrawInfo(di);
  const Integer maxLeft = grid->CalcMaxTopLeft({9, 29}, di).X;
  ASSERT_GT(maxLeft, 2);
  std::vector<Integer> plain;
  for (Integer left = 1; left <= maxLeft; ++left) {
    grid->SetLeftCol(left);
    plain.push_back(GetScrollPos(grid->Handle(), SB_HORZ));
  }
  grid->SetLeftCol(1);
  grid->AdjustSize(1, 10, false);
  for (Integer c = 1; c <= 10; ++c) grid->SetColWidths(c, 0);
  Application->ProcessMessages();
  for (Integer left = 1; left <= maxLeft; ++left) {
    SCOPED_TRACE(left);
    grid->SetLeftCol(left + 10);
    EXPECT_EQ(GetScrollPos(grid->Handle(), SB_HORZ), plain[size_t(left - 1)]);
    grid->Perform(WM_HSCROLL, MakeLong(SB_THUMBPOSITION, plain[size_t(left - 1)]), 0);
    EXPECT_EQ(grid->LeftCol(), left + 10);
  }
}

// The horizontal thumb stands at the share of the steps between the shown
// scrolling columns that lie before the left column: of ten columns, the
// fixed one and two hidden, seven scrolling columns show, six steps apart;
// the second is 1/6 of the way (21 of 127), the fourth 3/6 (64), however
// many of them fit the window. A thumb placed there scrolls back to that
// column. One shown column has no step to take: its thumb stays at 0.
TEST_F(GridScrollBarTest, TheHorizontalThumbIsTheShareOfStepsBetweenShownColumns) {
  for (Integer c = 1; c < 10; ++c) grid->SetColWidths(c, 200);
  grid->SetColWidths(3, 0);
  grid->SetColWidths(6, 0);
  Application->ProcessMessages();
  TgaGridDrawInfo di;
  grid->CalcDrawInfo(di);
  ASSERT_GE(grid->CalcMaxTopLeft({9, 29}, di).X, 7);
  // Left column and thumb: the shown columns are 1, 2, 4, 5, 7, 8 and 9.
  const std::pair<Integer, Integer> cases[] = {{1, 0}, {2, 21}, {4, 42}, {5, 64}, {7, 85}};
  for (auto [left, pos] : cases) {
    SCOPED_TRACE(left);
    grid->SetLeftCol(left);
    EXPECT_EQ(GetScrollPos(grid->Handle(), SB_HORZ), pos);
    grid->SetLeftCol(1);
    grid->Perform(WM_HSCROLL, MakeLong(SB_THUMBPOSITION, pos), 0);
    EXPECT_EQ(grid->LeftCol(), left);
  }

  for (Integer c = 1; c < 10; ++c) grid->SetColWidths(c, c == 5 ? 900 : 0);
  Application->ProcessMessages();
  grid->SetLeftCol(5);
  EXPECT_EQ(GetScrollPos(grid->Handle(), SB_HORZ), 0);
  grid->Perform(WM_HSCROLL, MakeLong(SB_THUMBPOSITION, 127), 0);
  EXPECT_EQ(grid->LeftCol(), 5);
}

TEST_F(GridScrollBarTest, LineStepsSkipHiddenCells) {
  grid->SetRowHeights(2, 0);
  grid->SetRowHeights(3, 0);
  grid->SetColWidths(2, 0);
  ClickPart(Parts(SB_VERT).LineDown);
  EXPECT_EQ(grid->TopRow(), 4);
  ClickPart(Parts(SB_HORZ).LineDown);
  EXPECT_EQ(grid->LeftCol(), 3);
}

TEST_F(GridScrollBarTest, StepsOverHiddenRowsStayInTheRange) {
  for (Integer r = 20; r < 30; ++r) grid->SetRowHeights(r, 0);
  Application->ProcessMessages();
  TgaGridDrawInfo di;
  grid->CalcDrawInfo(di);
  Integer maxTop = grid->CalcMaxTopLeft({9, 29}, di).Y;
  for (int i = 0; i < 30; ++i) ClickPart(Parts(SB_VERT).LineDown);
  EXPECT_EQ(grid->TopRow(), maxTop);
  EXPECT_LE(grid->TopRow(), 20);
  for (int i = 0; i < 40; ++i) ClickPart(Parts(SB_VERT).LineUp);
  EXPECT_EQ(grid->TopRow(), 1);
}

TEST_F(GridScrollBarTest, OneWideColumnScrollsByPixels) {
  grid->SetColCount(1);
  grid->SetLockFixedCols(0);
  grid->SetColWidths(0, 500);
  Application->ProcessMessages();
  ASSERT_TRUE(IsScrollBarVisible(grid->Handle(), SB_HORZ));
  ClickPart(Parts(SB_HORZ).LineDown);
  EXPECT_EQ(grid->ColOffset(), grid->Canvas()->TextWidth("0"));
  EXPECT_EQ(grid->LeftCol(), 0);
  TScrollBarParts p = Parts(SB_HORZ);
  TPoint grab = Centre(p.Thumb);
  Down(grab.X, grab.Y);
  Move(p.Track.Right + 40, grab.Y);
  Up(p.Track.Right + 40, grab.Y);
  EXPECT_EQ(grid->ColOffset(), 500 - grid->ClientWidth());
  // A column narrower than the window has nothing to scroll.
  grid->SetColWidths(0, 100);
  Application->ProcessMessages();
  EXPECT_EQ(grid->ColOffset(), 0);
}

}  // namespace
