// The base grid's model: layout over fixed, locked and scrolling bands,
// hidden cells, the footer, screen rectangles, the largest top-left, the
// setters' failures, size changes, change coalescing, the paint lock and
// the streamed extents.
#include "grids/tests/GridTestUtil.h"
#include "platform/classes/Streams.h"

namespace {

using DS = TgaGridDrawStateItem;

// Gives the message of a platform Exception, or a marker text when the call succeeds, so refused
// and accepted calls compare alike. Other exception types are not caught.
template <class F>
String ErrorOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

// LockFixedCols counts all columns that do not scroll and LockedCols how many of those are locked.
// With 3 and 2, column 0 is fixed, 1 and 2 are locked, and scrolling starts at 3.
TEST_F(GridFormTest, LockedColumnsArePaintedAsDataButDoNotScroll) {
  grid->SetColCount(6);
  grid->SetLockFixedCols(3);
  grid->SetLockedCols(2);
  // Initialize puts the current cell on the first locked column.
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_EQ(grid->LeftCol(), 3);

  TgaGridDrawInfo di;
  grid->CalcDrawInfo(di);
  // Each column takes 64 pixels plus a line of one: the fixed column ends at 65 and the three
  // columns that do not scroll end at 3 * 65 = 195.
  EXPECT_EQ(di.Horz.FixedCellsBoundary, 65);
  EXPECT_EQ(di.Horz.LockedBoundary, 195);
  EXPECT_EQ(di.Horz.LockedFirstCell, 1);
  // Column 3 ends at 260 and fits into the 300 pixels. Column 4 would end at 325, so it is only
  // partly visible and the boundary is cut at 300.
  EXPECT_EQ(di.Horz.LastFullVisibleCell, 3);
  EXPECT_EQ(di.Horz.GridBoundary, 300);
  // Five rows of 18 pixels plus a line each: 5 * 19 = 95.
  EXPECT_EQ(di.Vert.GridBoundary, 95);

  ShowForm();
  // Both logs are emptied so that the checks see only the repaint that follows.
  grid->Canvas()->ClearRecords();
  grid->Drawn.clear();
  grid->Repaint();
  // Looks up the state a cell was painted with. A cell missing from the log is recorded as a
  // failure, because the empty state returned would satisfy the EXPECT_FALSE checks.
  auto stateOf = [&](Integer c, Integer r) {
    for (const TDrawnCell& d : grid->Drawn)
      if (d.Col == c && d.Row == r) return d.State;
    ADD_FAILURE() << "cell " << c << "," << r << " not drawn";
    return TgaGridDrawState{};
  };
  EXPECT_TRUE(stateOf(0, 2).Contains(DS::gddFixed));
  EXPECT_FALSE(stateOf(1, 2).Contains(DS::gddFixed));
  EXPECT_FALSE(stateOf(2, 2).Contains(DS::gddFixed));
  // The title row stays fixed even above a locked column. Only the data cells of that column lose
  // the fixed state.
  EXPECT_TRUE(stateOf(2, 0).Contains(DS::gddFixed));

  // The separator runs at the right edge of column 2, from below the
  // titles to the last row.
  bool separator = false;
  for (const TCanvasRecord& r : grid->Canvas()->Records())
    if (r.Kind == TCanvasRecord::ckLine && r.R == TRect{194, 19, 194, 95} && r.PenColor == clBlack) separator = true;
  EXPECT_TRUE(separator);

  // Scrolling moves column 3 away while columns 1 and 2 stay.
  grid->SetColCount(12);
  grid->MoveTopLeft(6, 1);
  EXPECT_EQ(grid->CellRect(1, 1), (TRect{65, 19, 129, 37}));
  // The left scrolling column starts right behind the locked ones, at 195, whichever index it has.
  EXPECT_EQ(grid->CellRect(6, 1), (TRect{195, 19, 259, 37}));
  EXPECT_EQ(grid->CellRect(3, 1), TRect{});
}

// A refused setter must leave the grid as it was. The same values are checked again after each
// case, so a partial change would show at the case that made it.
TEST_F(GridFormTest, SettersRefuseBadValuesAndKeepTheGrid) {
  grid->SetLockFixedCols(3);
  grid->SetLockedCols(1);
  grid->SetColWidths(1, 40);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* error;
  } cases[] = {
      {"locked beyond fixed", [&] { grid->SetLockedCols(4); }, SFixedColTooBig},
      {"negative locked", [&] { grid->SetLockedCols(-1); }, SGridIndexOutOfRange},
      {"fixed cols = count", [&] { grid->SetLockFixedCols(5); }, SFixedColTooBig},
      {"fixed cols below locked", [&] { grid->SetLockFixedCols(0); }, SFixedColTooBig},
      {"negative fixed rows", [&] { grid->SetLockFixedRows(-1); }, SGridIndexOutOfRange},
      {"fixed rows = count", [&] { grid->SetLockFixedRows(5); }, SFixedRowTooBig},
      {"negative width index", [&] { grid->SetColWidths(-1, 10); }, SGridIndexOutOfRange},
      {"width index = count", [&] { grid->SetColWidths(5, 10); }, SGridIndexOutOfRange},
      {"negative height index", [&] { grid->SetRowHeights(-1, 10); }, SGridIndexOutOfRange},
      {"height index = count", [&] { grid->SetRowHeights(5, 10); }, SGridIndexOutOfRange},
      {"negative tab stop", [&] { grid->SetTabStops(-1, false); }, SGridIndexOutOfRange},
      {"current off the grid", [&] { grid->MoveCurrent(5, 1, true, true); }, SGridIndexOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares the exact message, which tells a bad index apart from a count that does not fit the
    // other counts.
    EXPECT_EQ(ErrorOf(c.call), c.error);
    EXPECT_EQ(grid->LockFixedCols(), 3);
    EXPECT_EQ(grid->LockedCols(), 1);
    EXPECT_EQ(grid->LockFixedRows(), 1);
    EXPECT_EQ(grid->GetColWidths(1), 40);
    // Column 0 was not set and must still have the default width after the calls with indexes
    // outside the grid.
    EXPECT_EQ(grid->GetColWidths(0), 64);
  }
  // A negative index reads the default, never the count in element 0.
  EXPECT_EQ(grid->GetColWidths(-1), 64);
  EXPECT_TRUE(grid->TabStops(-1));
}

// A hidden column gives up its line as well as its width: column 1 ends at 129, its line takes one
// pixel, and column 3 starts at 130.
TEST_F(GridFormTest, ZeroWidthColumnTakesNoPixelsAndIsNeverHit) {
  grid->SetColWidths(2, 0);
  EXPECT_EQ(grid->CellRect(1, 1), (TRect{65, 19, 129, 37}));
  EXPECT_EQ(grid->CellRect(3, 1), (TRect{130, 19, 194, 37}));
  EXPECT_EQ(grid->CellRect(2, 1), TRect{});
  // Tries each pixel across the window at a height inside row 1, because a mistake at a boundary
  // could affect just one position.
  for (Integer x = 0; x < grid->ClientWidth(); ++x) EXPECT_NE(grid->MouseCoord(x, 25).X, 2) << x;
  EXPECT_EQ(grid->MouseCoord(129, 25).X, 1);  // the line after column 1
  EXPECT_EQ(grid->MouseCoord(130, 25).X, 3);
}

TEST_F(GridFormTest, FooterBandTakesTheGapBelowFivePixels) {
  grid->SetFooter(true);
  ASSERT_EQ(grid->FooterHeight(), 18);  // 0 stored: the default row height
  // The rows end at 95. A height of 116 leaves 21 pixels, only 3 more than the band's 18, so the
  // band takes them. At 133 the spare is 20 and the band stays at 18; at 113 there is none.
  struct Case {
    Integer height, expected;
  } cases[] = {{116, 21}, {133, 18}, {113, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    grid->SetHeight(c.height);
    EXPECT_EQ(grid->InternalFooterHeight(), c.expected);
    EXPECT_EQ(grid->GetRowHeights(-1), c.expected);
    // Inside the band a point is row RowCount; just above it a row.
    EXPECT_EQ(grid->MouseCoord(10, c.height - c.expected + 1), (TgaGridCoord{0, 5}));
    // The footer has two row numbers: hit testing reports RowCount, here 5, while rectangles and
    // heights use -1. Code that passes a hit on to a rectangle has to convert.
    EXPECT_EQ(grid->MouseCoord(70, c.height - 1), (TgaGridCoord{1, 5}));
    TRect band;
    grid->GridRectToScreenRect(TgaGridRect{1, -1, 1, -1}, band, false);
    EXPECT_EQ(band.Top, c.height - c.expected);
    EXPECT_EQ(band.Bottom, c.height);
  }
  // Twenty pixels above the band stay filled with the grid's colour (the
  // band starts at the grid's extent: the fill stops a line above it).
  grid->SetHeight(133);
  ShowForm();
  grid->Canvas()->ClearRecords();
  grid->Repaint();
  bool filled = false;
  // The rows end at 95 and the band starts at 133 - 18 = 115, so the fill between them runs from
  // 95 to 114.
  for (const TCanvasRecord& r : grid->Canvas()->Records())
    if (r.Kind == TCanvasRecord::ckFillRect && r.R == TRect{0, 95, 300, 114} && r.BrushColor == clWindow) filled = true;
  EXPECT_TRUE(filled);
}

TEST_F(GridFormTest, FooterCellsFollowTheirColumns) {
  grid->SetFooter(true);
  grid->SetHeight(116);
  ShowForm();
  grid->Drawn.clear();
  grid->Repaint();
  std::vector<TDrawnCell> footer;
  for (const TDrawnCell& d : grid->Drawn)
    if (d.State.Contains(DS::gddFooter)) footer.push_back(d);
  // One footer cell for each of the five columns, the fixed one included.
  ASSERT_EQ(footer.size(), 5u);
  for (Integer c = 0; c < 5; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(footer[size_t(c)].Row, -1);
    EXPECT_EQ(footer[size_t(c)].Col, c);
    // The drawing gets the cell grown by five pixels; the cell itself
    // starts where its column starts.
    EXPECT_EQ(footer[size_t(c)].R.Left, c * 65 - 5);
  }
}

TEST_F(GridFormTest, GridRectangleToScreenRectangle) {
  grid->SetColCount(10);
  grid->SetRowCount(20);
  // Column 3 now starts at 65 and row 5 at 19, right behind the fixed cells. The expected
  // rectangles below count from there.
  grid->MoveTopLeft(3, 5);
  struct Case {
    TgaGridRect g;
    // Partly visible cells are cut at the window. Column 6 starts at 65 + 3 * 65 = 260 and is cut
    // at 300; row 14 starts at 19 + 9 * 19 = 190 and is cut at 200.
    TRect expected;
  } cases[] = {
      {{3, 5, 3, 5}, {65, 19, 129, 37}},
      {{0, 0, 0, 0}, {0, 0, 64, 18}},
      {{1, 1, 1, 1}, {}},                     // scrolled away
      {{1, 5, 4, 5}, {65, 19, 194, 37}},      // starts in the scrolled-away part
      {{6, 5, 6, 5}, {260, 19, 300, 37}},     // the partly visible column
      {{5, 5, 9, 5}, {195, 19, 300, 37}},     // ends past the window
      {{7, 5, 7, 5}, {}},                     // right of the partly visible column
      {{5, 14, 5, 14}, {195, 190, 259, 200}}, // the partly visible row
      {{5, 15, 5, 15}, {}},
      {{4, 5, 3, 5}, {}},                     // inverted
      {{3, -1, 3, -1}, {}},                   // footer row without footer
      {{3, -2, 3, 6}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.g.Left << "," << c.g.Top << "," << c.g.Right << "," << c.g.Bottom);
    TRect r;
    grid->GridRectToScreenRect(c.g, r, false);
    EXPECT_EQ(r, c.expected);
  }
  TRect withLines;
  // With lines included, the rectangle grows by one pixel to the right and one at the bottom.
  grid->GridRectToScreenRect(TgaGridRect{3, 5, 3, 5}, withLines, true);
  EXPECT_EQ(withLines, (TRect{65, 19, 130, 38}));
}

// Finds the top-left cell from which the given last cell is just fully visible, walking back from
// it while the cells still fit.
TEST_F(GridFormTest, LargestTopLeft) {
  grid->SetColCount(10);
  grid->SetRowCount(20);
  TgaGridDrawInfo di;
  grid->CalcDrawInfo(di);
  // Beside the fixed column 235 pixels remain, enough for three columns of 65: 7, 8 and 9. Below
  // the titles 181 remain, enough for nine rows of 19: 11 to 19.
  EXPECT_EQ(grid->CalcMaxTopLeft({9, 19}, di), (TgaGridCoord{7, 11}));
  // A column wider than the scrolling area can still be scrolled to.
  grid->SetColWidths(9, 500);
  grid->SetRowHeights(10, 0);
  grid->CalcDrawInfo(di);
  // Row 10 is hidden: passing it costs nothing, so it may be the answer.
  EXPECT_EQ(grid->CalcMaxTopLeft({9, 19}, di), (TgaGridCoord{9, 10}));
}

// A count change has to be undone as a whole, both when the size notification raises and when the
// new count itself is refused.
TEST_F(GridFormTest, FailedSizeChangeRestoresTheCounts) {
  grid->SetColWidths(1, 40);
  grid->OnSizeChanged = [] { throw EgaInvalidGridOperation("boom"); };
  EXPECT_EQ(ErrorOf([&] { grid->SetColCount(8); }), "boom");
  EXPECT_EQ(grid->ColCount(), 5);
  EXPECT_EQ(grid->GetColWidths(1), 40);
  // The hook is removed so that the later count changes in this test can complete.
  grid->OnSizeChanged = nullptr;

  grid->SetRowHeights(2, 30);
  EXPECT_EQ(ErrorOf([&] { grid->SetRowCount(0x7FFFFFF); }), SGridTooLarge);
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(grid->GetRowHeights(2), 30);

  // Shrinking below the non-scrolling count lowers it; the current cell
  // stays inside.
  grid->SetLockFixedCols(3);
  grid->SetCol(4);
  // With two columns left, at least one must scroll, so the count of columns that do not scroll
  // drops from 3 to 1 and the current column moves from 4 to 1.
  grid->SetColCount(2);
  EXPECT_EQ(grid->LockFixedCols(), 1);
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->GetColWidths(1), 40);
}

// Starts with the widths 20 to 24, so each width tells which column it came from.
TEST_F(GridFormTest, MovingAndDeletingColumnsCarryTheirWidths) {
  for (Integer i = 0; i < 5; ++i) grid->SetColWidths(i, 20 + i);
  grid->SetTabStops(3, false);
  // The order becomes 20, 23, 21, 22, 24. The tab stop set for column 3 moves along to index 1.
  grid->MoveColumn(3, 1);
  EXPECT_EQ(grid->GetColWidths(1), 23);
  EXPECT_EQ(grid->GetColWidths(2), 21);
  EXPECT_FALSE(grid->TabStops(1));
  // Removes the width 21 and leaves 20, 23, 22, 24.
  grid->DeleteColumn(2);
  EXPECT_EQ(grid->ColCount(), 4);
  EXPECT_EQ(grid->GetColWidths(2), 22);
  EXPECT_EQ(grid->GetColWidths(3), 24);
  // A negative amount deletes from the given index on: indexes 1 and 2 go, leaving 20 and 24.
  grid->AdjustSize(1, -2, false);
  EXPECT_EQ(grid->ColCount(), 2);
  EXPECT_EQ(grid->GetColWidths(1), 24);
  EXPECT_EQ(ErrorOf([&] { grid->AdjustSize(1, -5, false); }), STooManyDeleted);
}

// Width changes are reported later through the message queue, so a series of them costs one
// notification. Code that needs the notification has to let messages run first.
TEST_F(GridFormTest, TenWidthChangesMakeOneColWidthsChanged) {
  ShowForm();
  grid->ColWidthsChangedCount = 0;
  // The index i % 5 passes over the five columns twice, so repeated changes to the same column are
  // gathered too.
  for (Integer i = 0; i < 10; ++i) grid->SetColWidths(i % 5, 30 + i);
  EXPECT_EQ(grid->ColWidthsChangedCount, 0);
  Application->ProcessMessages();
  EXPECT_EQ(grid->ColWidthsChangedCount, 1);

  // Changes made before the window exists arrive once it is made.
  TOwned<TTestGrid> loose(Create<TTestGrid>(nullptr));
  loose->SetColWidths(1, 10);
  loose->SetColWidths(2, 10);
  Application->ProcessMessages();
  // Without a window nothing is delivered, even when messages are processed. The changes wait
  // until HandleNeeded creates it.
  EXPECT_EQ(loose->ColWidthsChangedCount, 0);
  loose->HandleNeeded();
  Application->ProcessMessages();
  EXPECT_EQ(loose->ColWidthsChangedCount, 1);
}

// Locks nest: painting resumes only after as many unlocks as locks, and what was invalidated in
// the meantime is then painted once.
TEST_F(GridFormTest, PaintLockGathersInvalidationsIntoOneRepaint) {
  ShowForm();
  grid->PaintCount = 0;
  grid->LockPaint();
  grid->LockPaint();
  grid->Invalidate();
  grid->InvalidateCell(1, 1);
  Application->ProcessMessages();
  grid->UnlockPaint();
  Application->ProcessMessages();
  // One of the two locks is still held here, so the waiting invalidations have not led to a paint.
  EXPECT_EQ(grid->PaintCount, 0);
  grid->UnlockPaint();
  Application->ProcessMessages();
  EXPECT_EQ(grid->PaintCount, 1);
}

TEST_F(GridFormTest, SilverGridDrawsGrayDataLines) {
  grid->SetColor(clSilver);
  // Red serves as a marker. On a silver grid this colour must not appear in any line, because gray
  // is used instead.
  grid->LineCellsColor = clRed;
  ShowForm();
  grid->Canvas()->ClearRecords();
  grid->Repaint();
  Integer gray = 0;
  for (const TCanvasRecord& r : grid->Canvas()->Records()) {
    if (r.Kind != TCanvasRecord::ckLine) continue;
    EXPECT_NE(r.PenColor, clRed);
    // Counting the gray lines makes sure that lines were drawn at all. Without it, a repaint that
    // drew none would pass.
    if (r.PenColor == clGray) ++gray;
  }
  EXPECT_GT(gray, 0);
}

// ---- streamed extents ------------------------------------------------------

std::vector<uint8_t> ExtentBytes(std::vector<int32_t> values, int32_t count) {
  // Lays out a 4-byte count followed by 4 bytes for each value. The count is a separate argument
  // so that it can disagree with the values in the broken cases.
  std::vector<uint8_t> b(4 + values.size() * 4);
  std::memcpy(b.data(), &count, 4);
  // An empty vector may give a null pointer, which memcpy must not receive even for zero bytes.
  if (!values.empty()) std::memcpy(b.data() + 4, values.data(), values.size() * 4);
  return b;
}

TEST_F(GridFormTest, ExtentsStreamOutAndBack) {
  std::vector<TStreamProperty> props;
  grid->DefineProperties(props);
  EXPECT_TRUE(props.empty());  // nothing differs from the defaults

  grid->SetColWidths(1, 30);
  grid->SetRowHeights(4, 7);
  grid->DefineProperties(props);
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0].Name, "ColWidths");
  // Once one width differs from the default, the whole list is written, unchanged columns
  // included.
  EXPECT_EQ(props[0].Value.Bytes, ExtentBytes({64, 30, 64, 64, 64}, 5));

  TOwned<TTestGrid> copy(Create<TTestGrid>(nullptr));
  for (const TStreamProperty& p : props) EXPECT_TRUE(copy->ReadProperty(p.Name, p.Value));
  EXPECT_EQ(copy->GetColWidths(1), 30);
  EXPECT_EQ(copy->GetRowHeights(4), 7);
  // An unknown name is answered with false and no exception.
  EXPECT_FALSE(copy->ReadProperty("Other", props[0].Value));

  // Against an ancestor with the same extents nothing is written.
  props.clear();
  grid->DefineProperties(props, copy.get());
  EXPECT_TRUE(props.empty());
  // The extents still differ from the defaults, so it is this switch alone that keeps them from
  // being written.
  grid->SetSaveCellExtents(false);
  grid->DefineProperties(props);
  EXPECT_TRUE(props.empty());
}

TEST_F(GridFormTest, BadExtentPropertiesChangeNothing) {
  grid->SetColWidths(1, 30);
  std::vector<uint8_t> cut = ExtentBytes({10, 11, 12, 13, 14}, 5);
  // Takes two bytes off the last value: 22 of 24 remain, so the count is right but the fifth width
  // is incomplete.
  cut.resize(cut.size() - 2);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Tells which error is expected: true for data that cannot be read, false for readable data
    // that does not fit the grid.
    bool streamError;
  } cases[] = {
      {"cut short", cut, true},
      {"count past the end", ExtentBytes({10, 11}, 1000), true},
      {"negative count", ExtentBytes({}, -1), true},
      {"no count", {1, 2}, true},
      {"more columns than the grid", ExtentBytes({10, 11, 12, 13, 14, 15, 16}, 7), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      grid->ReadProperty("ColWidths", TStreamValue::Binary(c.bytes));
      // Reached only when the call raised nothing, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const EReadError&) {
      EXPECT_TRUE(c.streamError);
    } catch (const EgaInvalidGridOperation& e) {
      EXPECT_FALSE(c.streamError);
      EXPECT_EQ(e.Message(), SGridIndexOutOfRange);
    }
    // Several cases begin with the value 10 for column 0. Its width of 64 shows that values read
    // before the error were not applied.
    EXPECT_EQ(grid->GetColWidths(0), 64);
    EXPECT_EQ(grid->GetColWidths(1), 30);
  }
}

// Sizes from a stream are limited at both ends before the layout adds them up, since a few values
// near INT32_MAX would overflow a 32-bit sum.
TEST_F(GridFormTest, StreamedExtentsAreClampedToWhatAScreenHolds) {
  grid->SetLockFixedCols(3);
  grid->SetLockedCols(2);
  ASSERT_TRUE(grid->ReadProperty("ColWidths", TStreamValue::Binary(ExtentBytes(
                                                  {INT32_MAX, INT32_MAX, INT32_MAX, 40, INT32_MIN}, 5))));
  ASSERT_TRUE(grid->ReadProperty("RowHeights", TStreamValue::Binary(ExtentBytes(
                                                   {INT32_MAX, 20, INT32_MAX, -7, INT32_MAX}, 5))));
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(grid->GetColWidths(i), MaxStreamedExtent) << i;
  EXPECT_EQ(grid->GetColWidths(3), 40);
  EXPECT_EQ(grid->GetColWidths(4), MinStreamedExtent);
  EXPECT_EQ(grid->GetRowHeights(0), MaxStreamedExtent);
  // A small negative height such as -7 is raised to the lower limit just like INT32_MIN.
  EXPECT_EQ(grid->GetRowHeights(3), MinStreamedExtent);

  // The layout over them stays in range (the sanitizer build checks the sums).
  ShowForm();
  grid->Repaint();
  EXPECT_EQ(grid->MouseCoord(10, 10), (TgaGridCoord{0, 0}));
  // The three columns that do not scroll fill the window, so column 3 has no place on the screen
  // and its rectangle is empty.
  EXPECT_EQ(grid->CellRect(3, 1), TRect());
  // Making a cell current that cannot be shown must still work, and the count of visible columns
  // must not fall below zero.
  grid->SetCol(3);
  grid->SetRow(4);
  grid->Repaint();
  EXPECT_GE(grid->VisibleColCount(), 0);
}

}  // namespace
