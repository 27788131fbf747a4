// uvqGrids: the grid's model, layout and geometry, its setters, extent
// arrays, size changes, paint lock, change notification and streaming.
//
// Invariants kept here: 0 <= LockedCols <= LockFixedCols < ColCount,
// 0 <= LockFixedRows < RowCount, the current cell and the anchor inside the
// counts, an extent array either empty or holding exactly its count.
#include "grids/uvqGrids.h"

#include <algorithm>
#include <cassert>

#include "platform/ui/Windows.h"
#include "platform/classes/Streams.h"

// Keeps the grid's counts, scroll position, current cell and extents, and turns them into pixels.
// CalcFixedInfo sums the cells that never scroll, CalcDrawInfoXY goes on from the first scrolled
// cell to the edge of the client area, and hit testing, cell rectangles and scroll limits work
// from that result, which is computed anew for each request. Count changes go through ChangeSize,
// which puts the old counts back when a step throws. A single column's new width is announced by a
// posted message, so a run of such changes ends in one ColWidthsChanged.
const char* const SGridIndexOutOfRange = "Grid index out of range";
const char* const SFixedColTooBig = "Fixed column count must be less than column count";
const char* const SFixedRowTooBig = "Fixed row count must be less than row count";
const char* const STooManyDeleted = "Too many rows or columns deleted";
const char* const SGridTooLarge = "Grid too large for operation";

namespace {

// The most entries an extent array may have; the vector itself is one element longer, because slot
// 0 holds the count.
constexpr Integer kMaxExtentCount = 0x7FFFFFD;

[[noreturn]] void InvalidOp(const char* text) { throw EgaInvalidGridOperation(text); }

// Resizes an extent array to newSize entries, new ones taking the default.
// An empty array stays empty: every entry has the default anyway.
void UpdateExtents(std::vector<Integer>& extents, Integer newSize, Integer defaultValue) {
  if (extents.empty()) return;
  if (newSize > kMaxExtentCount) InvalidOp(SGridTooLarge);
  if (newSize < 0) InvalidOp(STooManyDeleted);
  // Slot 0 holds the entry count and entry i sits at i + 1: three widths 64, 20, 64 are stored as
  // {3, 64, 20, 64}. Code that changes the length must set slot 0 as well.
  Integer oldSize = extents[0];
  if (newSize == oldSize) return;
  // Entries that remain keep their values, and only added ones take the default: {2, 64, 20} grown
  // to 3 with default 64 ends as {3, 64, 20, 64}. Shrinking drops entries from the end.
  extents.resize(size_t(newSize) + 1, defaultValue);
  extents[0] = newSize;
}

// An array of count entries, all the default (the first write needs one).
void EnsureExtents(std::vector<Integer>& extents, Integer count, Integer defaultValue) {
  if (!extents.empty()) return;
  if (count > kMaxExtentCount) InvalidOp(SGridTooLarge);
  // Fills slot 0 with the default too, so the count has to be written after this line.
  extents.assign(size_t(count) + 1, defaultValue);
  extents[0] = count;
}

// Moves entry fromIndex to toIndex, shifting those between.
void MoveExtent(std::vector<Integer>& extents, Integer fromIndex, Integer toIndex) {
  if (extents.empty()) return;
  Integer count = extents[0];
  if (fromIndex < 0 || toIndex < 0 || fromIndex >= count || toIndex >= count) InvalidOp(SGridIndexOutOfRange);
  Integer v = extents[size_t(fromIndex) + 1];
  // The copy direction follows the overlap, so no entry is overwritten before it is read. Moving 0
  // to 2 in {3, a, b, c} shifts b and c down to {3, b, c, c}, then a goes into the last slot;
  // moving 2 to 0 shifts a and b up from the far end.
  if (fromIndex < toIndex)
    std::copy(extents.begin() + fromIndex + 2, extents.begin() + toIndex + 2, extents.begin() + fromIndex + 1);
  else
    std::copy_backward(extents.begin() + toIndex + 1, extents.begin() + fromIndex + 1, extents.begin() + fromIndex + 2);
  extents[size_t(toIndex) + 1] = v;
}

// Inserts (amount > 0) or deletes (amount < 0) entries at index.
void ModifyExtents(std::vector<Integer>& extents, Integer index, Integer amount, Integer defaultValue) {
  if (amount == 0 || extents.empty()) return;
  Integer count = extents[0];
  if (index < 0 || index > count) InvalidOp(SGridIndexOutOfRange);
  // Added in 64 bits so that a large amount cannot wrap around before the two range checks see it.
  Int64 newCount = Int64(count) + amount;
  if (newCount < 0) InvalidOp(STooManyDeleted);
  if (newCount > kMaxExtentCount) InvalidOp(SGridTooLarge);
  if (amount > 0) {
    extents.insert(extents.begin() + index + 1, size_t(amount), defaultValue);
  } else {
    // A deletion must fit between index and the end, or the call raises with nothing erased. With
    // 5 entries, index 3 and amount -4, the new count 1 passes the check above, but only 2 entries
    // follow the index.
    Integer n = std::min(-amount, count - index);
    if (n < -amount) InvalidOp(STooManyDeleted);
    extents.erase(extents.begin() + index + 1, extents.begin() + index + 1 + n);
  }
  extents[0] = Integer(newCount);
}

bool IsEmptyRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// Extents a program or a stored layout sets are kept to what a screen
// holds, as streamed ones are.
Integer GridsClampExtent(Integer AValue) { return std::clamp(AValue, MinStreamedExtent, MaxStreamedExtent); }

// A sum of pixels kept in the integers: the layout sums run over every
// cell, and enough cells of the largest extent would pass the range.
Integer GridsSaturatedAdd(Integer A, Int64 B) {
  // B can be negative, as CalcMaxCell subtracts extents on its way back, so both ends of the range
  // are held.
  return Integer(std::clamp<Int64>(Int64(A) + B, INT32_MIN, INT32_MAX));
}

}  // namespace

// A cell's extent is what a screen holds at most (a descendant's own
// extents included), so that the sums below stay in range.
Integer TgaGridAxisDrawInfo::GetExtent(Integer index) const {
  return GridsClampExtent(Horizontal ? Grid->GetColWidths(index) : Grid->GetRowHeights(index));
}

// ---- construction ---------------------------------------------------------

TgaCustomGrid::TgaCustomGrid(TComponent* owner) : TCustomControl(owner) {
  using O = TgaGridOption;
  FOptions = TgaGridOptions{O::goFixedVertLine, O::goFixedHorzLine, O::goVertLine, O::goHorzLine, O::goRangeSelect};
  DesignOptionsBoost = TgaGridOptions{O::goRowSizing, O::goColSizing};
  using S = TControlStyleItem;
  SetControlStyle(TControlStyle{S::csCaptureMouse, S::csOpaque, S::csDoubleClicks});
  SetColor(clWindow);
  SetTabStop(true);
  SetBounds(0, 0, FColCount * FDefaultColWidth, FRowCount * FDefaultRowHeight);
  // Needs the counts and options set by now. Row select is not among the default options, so the
  // anchor starts on the current cell.
  Initialize();
}

TgaCustomGridView* TgaCustomGrid::CreateGridView() { return new TgaCustomGridView(this); }

void TgaCustomGrid::AfterConstruction() {
  // The grid owns this view and deletes it in the destructor. It is set before the inherited call,
  // so code run from there can already use GridView.
  FGridView = CreateGridView();
  TCustomControl::AfterConstruction();
}

void TgaCustomGrid::BeforeDestruction() {
  // The timer belongs to the window, so there is nothing to stop when no window exists.
  if (FTimerRunning && HandleAllocated()) KillTimer(Handle(), 1);
  FTimerRunning = false;
  // The editor is a child control and goes with the children; nothing may
  // reach it through this pointer while it is being freed.
  FInplaceEdit = nullptr;
  FInplaceCol = FInplaceRow = -1;
  TCustomControl::BeforeDestruction();
}

TgaCustomGrid::~TgaCustomGrid() { delete FGridView; }

IgaGridView* TgaCustomGrid::GridView() const { return FGridView; }

// Scrolls back to the first scrolling cell and puts the current cell on the first locked one, or
// on the first scrolling one when none is locked. With LockFixedCols 3 and LockedCols 1, the left
// column is 3 and the current column 2. The lock count setters call this, so they give up the old
// selection and scroll position.
void TgaCustomGrid::Initialize() {
  FTopLeft = {FLockFixedCols, FLockFixedRows};
  FCurrent = {FLockFixedCols - FLockedCols, FLockFixedRows - FLockedRows};
  FAnchor = FCurrent;
  // The anchor at the last column makes the selection reach across the row.
  if (FOptions.Contains(TgaGridOption::goRowSelect)) FAnchor.X = FColCount - 1;
}

// ---- layout ---------------------------------------------------------------

void TgaCustomGrid::CalcFixedInfo(TgaGridDrawInfo& drawInfo) {
  using O = TgaGridOption;
  auto calcAxis = [&](TgaGridAxisDrawInfo& axis, bool horz, Integer lockFixed, Integer locked, Integer first,
                      Integer count, bool fixedLine, bool line) {
    axis.Grid = this;
    axis.Horizontal = horz;
    // One line width serves the whole axis, so having either the fixed or the normal lines on
    // makes room for a line after every shown cell.
    axis.EffectiveLineWidth = (fixedLine || line) ? FGridLineWidth : 0;
    axis.FixedCellsBoundary = 0;
    axis.LockedBoundary = 0;
    // The fixed cells come first and the locked ones after them, neither scrolling. With 3 such
    // cells of 20 pixels, 1 of them locked, and a line of 1, FixedCellsBoundary is 42 and
    // LockedBoundary 63.
    Integer fixedCount = lockFixed - locked;
    for (Integer i = 0; i < lockFixed; ++i) {
      Integer ext = axis.GetExtent(i);
      // A hidden cell takes no room for its line either; the other layout loops skip it in the
      // same way and must keep doing so to agree on positions.
      if (ext <= 0) continue;
      const Int64 step = Int64(ext) + axis.EffectiveLineWidth;
      if (i < fixedCount) axis.FixedCellsBoundary = GridsSaturatedAdd(axis.FixedCellsBoundary, step);
      axis.LockedBoundary = GridsSaturatedAdd(axis.LockedBoundary, step);
    }
    axis.LockFixedCellCount = lockFixed;
    axis.LockedFirstCell = fixedCount;
    axis.FirstGridCell = first;
    axis.GridCellCount = count;
  };
  calcAxis(drawInfo.Horz, true, FLockFixedCols, FLockedCols, FTopLeft.X, FColCount,
           FOptions.Contains(O::goFixedVertLine), FOptions.Contains(O::goVertLine));
  calcAxis(drawInfo.Vert, false, FLockFixedRows, FLockedRows, FTopLeft.Y, FRowCount,
           FOptions.Contains(O::goFixedHorzLine), FOptions.Contains(O::goHorzLine));
}

void TgaCustomGrid::CalcDrawInfoXY(TgaGridDrawInfo& drawInfo, Integer useWidth, Integer useHeight) {
  CalcFixedInfo(drawInfo);
  auto calcAxis = [](TgaGridAxisDrawInfo& axis, Integer extent) {
    axis.GridExtent = extent;
    axis.GridBoundary = axis.LockedBoundary;
    axis.FullVisBoundary = axis.LockedBoundary;
    // Starts at the first scrolled cell, so that cell is reported even when it does not fit, and
    // the visible counts do not fall below 1.
    axis.LastFullVisibleCell = axis.FirstGridCell;
    for (Integer i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
      Integer ext = axis.GetExtent(i);
      if (ext > 0) axis.GridBoundary = GridsSaturatedAdd(axis.GridBoundary, Int64(ext) + axis.EffectiveLineWidth);
      if (Int64(axis.GridBoundary) > Int64(axis.GridExtent) + axis.EffectiveLineWidth) {
        axis.GridBoundary = axis.GridExtent;
        break;
      }
      axis.LastFullVisibleCell = i;
      axis.FullVisBoundary = axis.GridBoundary;
    }
  };
  calcAxis(drawInfo.Horz, useWidth);
  // The footer band is taken off the height first, so no row counts as visible underneath it.
  calcAxis(drawInfo.Vert, useHeight - (FFooter ? FooterHeight() : 0));
}

void TgaCustomGrid::CalcDrawInfo(TgaGridDrawInfo& drawInfo) { CalcDrawInfoXY(drawInfo, ClientWidth(), ClientHeight()); }

Integer TgaCustomGrid::InternalFooterHeight() {
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  // Can be negative, since the last row's line may pass the extent; the band is then not made
  // smaller. A gap of 3 above a footer of 20 gives a band of 23, a gap of 8 leaves it at 20.
  Integer gap = di.Vert.GridExtent - di.Vert.GridBoundary;
  // A small gap would be an odd sliver above the band; a large one stays
  // empty (filled with Color).
  return gap < 5 ? FooterHeight() + std::max(gap, 0) : FooterHeight();
}

TgaGridCoord TgaCustomGrid::CalcCoordFromPoint(Integer x, Integer y, const TgaGridDrawInfo& drawInfo) {
  auto calcAxis = [](const TgaGridAxisDrawInfo& axis, Integer pos) -> Integer {
    // The extent ends where the footer band begins: a row running on under
    // the band is not hit there.
    if (pos >= axis.GridExtent) return -1;
    Integer start, first, last;
    // Points before LockedBoundary are looked up among the non-scrolling cells from pixel 0, the
    // others from the first scrolled cell, so cells scrolled out of view are never hit.
    if (pos < axis.LockedBoundary) {
      start = 0;
      first = 0;
      last = axis.LockFixedCellCount;
    } else {
      start = axis.LockedBoundary;
      first = axis.FirstGridCell;
      last = axis.GridCellCount;
    }
    for (Integer i = first; i < last; ++i) {
      // Nothing past the grid's extent is a cell on screen (the footer band
      // lies there).
      if (start >= axis.GridExtent) break;
      Integer ext = axis.GetExtent(i);
      if (ext <= 0) continue;
      start = GridsSaturatedAdd(start, Int64(ext) + axis.EffectiveLineWidth);
      if (start > pos) return i;
    }
    return -1;
  };
  TgaGridCoord r{calcAxis(drawInfo.Horz, x), calcAxis(drawInfo.Vert, y)};
  if (r.Y == -1 && FFooter) {
    Integer h = ClientHeight();
    // A hit on the footer is reported as row FRowCount, while GetRowHeights and the rectangle
    // methods know the footer as row -1. A small gap that InternalFooterHeight adds to the band
    // counts as footer too.
    if (y > h - InternalFooterHeight() && y < h) r.Y = FRowCount;
  }
  return r;
}

TgaGridCoord TgaCustomGrid::MouseCoord(Integer x, Integer y) {
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  TgaGridCoord r = CalcCoordFromPoint(x, y, di);
  // A miss on one axis makes the whole result -1, -1, so a caller can test either part.
  if (r.X < 0 || r.Y < 0) r = {-1, -1};
  return r;
}

// Gives the pixel rectangle of a cell range, cut to what is on screen, or an empty one. A top of
// -1 means the footer band alone, if there is a footer; a bottom of -1 under an ordinary top means
// everything down to the client's lower edge, footer included.
void TgaCustomGrid::GridRectToScreenRect(TgaGridRect gridRect, TRect& screenRect, bool includeLine) {
  screenRect = TRect{};
  TgaGridDrawInfo di;
  CalcDrawInfo(di);

  // The pixel start of a cell, 0 when it is not on screen.
  auto linePos = [](const TgaGridAxisDrawInfo& axis, Integer line) -> Integer {
    Integer start, i;
    if (line < axis.LockFixedCellCount) {
      start = 0;
      i = 0;
    } else {
      if (line < axis.FirstGridCell) return 0;
      start = axis.LockedBoundary;
      i = axis.FirstGridCell;
    }
    for (; i < line; ++i) {
      Integer ext = axis.GetExtent(i);
      if (ext <= 0) continue;
      start = GridsSaturatedAdd(start, Int64(ext) + axis.EffectiveLineWidth);
      if (start > axis.GridExtent) return 0;
    }
    return start;
  };
  auto isScrolled = [](const TgaGridAxisDrawInfo& axis, Integer line) { return line >= axis.LockFixedCellCount; };

  auto calcAxis = [&](const TgaGridAxisDrawInfo& axis, Integer lo, Integer hi, Integer& sLo, Integer& sHi) -> bool {
    if (hi < lo) return false;
    // Cells past the first partly visible one are off screen.
    if (lo > axis.LastFullVisibleCell + 1) return false;
    // A range that begins among cells scrolled out of view is shortened to its visible part; one
    // that begins in the non-scrolling cells keeps its start.
    if (isScrolled(axis, lo) && lo < axis.FirstGridCell) {
      if (hi < axis.FirstGridCell) return false;
      lo = axis.FirstGridCell;
    }
    // Stops one cell after the last fully visible one, to take in a cell that is partly shown:
    // with 10 cells and cell 7 the last full one, a range up to 9 is cut to 8.
    if (hi > axis.LastFullVisibleCell) {
      hi = axis.LastFullVisibleCell;
      if (hi < axis.GridCellCount - 1) ++hi;
    }
    sLo = linePos(axis, lo);
    if (isScrolled(axis, lo) && sLo == 0) return false;
    // The last cell may lie past the extent: end at the extent.
    Integer hiPos = linePos(axis, hi);
    if (hiPos == 0 && isScrolled(axis, hi)) {
      sHi = axis.GridExtent;
    } else {
      Integer ext = axis.GetExtent(hi);
      sHi = GridsSaturatedAdd(hiPos, std::max(ext, 0));
      if (sHi > axis.GridExtent) sHi = axis.GridExtent;
      // Added after the cut at the extent, so with includeLine the result can pass the extent by
      // one line width.
      if (includeLine && ext > 0) sHi += axis.EffectiveLineWidth;
    }
    return sHi > sLo || (sHi == sLo && false);
  };

  TRect r;
  if (!calcAxis(di.Horz, gridRect.Left, gridRect.Right, r.Left, r.Right)) return;

  Integer top = gridRect.Top, bottom = gridRect.Bottom;
  Integer h = ClientHeight();
  if (top < 0) {
    if (top != -1 || !FFooter) return;
    r.Top = h - InternalFooterHeight();
    r.Bottom = h;
  } else if (bottom == -1) {
    Integer dummy;
    // Only the top is wanted from the rows; the lower end goes to dummy because the client's lower
    // edge replaces it.
    if (!calcAxis(di.Vert, top, std::max(top, di.Vert.LastFullVisibleCell), r.Top, dummy)) return;
    r.Bottom = h;
  } else {
    if (!calcAxis(di.Vert, top, bottom, r.Top, r.Bottom)) return;
  }
  if (IsEmptyRect(r)) return;
  screenRect = r;
}

TRect TgaCustomGrid::BoxRect(Integer aLeft, Integer aTop, Integer aRight, Integer aBottom) {
  TRect r;
  GridRectToScreenRect(TgaGridRect{aLeft, aTop, aRight, aBottom}, r, false);
  return r;
}

TRect TgaCustomGrid::CellRect(Integer aCol, Integer aRow) { return BoxRect(aCol, aRow, aCol, aRow); }

Integer TgaCustomGrid::CalcMaxCell(const TgaGridAxisDrawInfo& axis, Integer start) {
  Integer result = start;
  Integer line = axis.GridExtent + axis.EffectiveLineWidth;
  bool metVisible = false;
  for (Integer i = start; i >= axis.LockFixedCellCount; --i) {
    Integer ext = axis.GetExtent(i);
    if (ext > 0) {
      line = GridsSaturatedAdd(line, -(Int64(ext) + axis.EffectiveLineWidth));
      if (line < axis.LockedBoundary) {
        // A cell wider than the scrolling area can still be scrolled to.
        if (!metVisible) result = i;
        break;
      }
      metVisible = true;
    }
    result = i;
  }
  // A start among the non-scrolling cells skips the loop; the result still has to be a cell that
  // scrolls.
  return std::max(result, axis.LockFixedCellCount);
}

TgaGridCoord TgaCustomGrid::CalcMaxTopLeft(TgaGridCoord coord, const TgaGridDrawInfo& drawInfo) {
  return {CalcMaxCell(drawInfo.Horz, coord.X), CalcMaxCell(drawInfo.Vert, coord.Y)};
}

Integer TgaCustomGrid::VisibleColCount() {
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  // A difference of indexes: hidden columns in between are counted, a partly visible last one is
  // not, and the non-scrolling columns are left out.
  return di.Horz.LastFullVisibleCell - LeftCol() + 1;
}

Integer TgaCustomGrid::VisibleRowCount() {
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  return di.Vert.LastFullVisibleCell - TopRow() + 1;
}

Integer TgaCustomGrid::GridWidth() {
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  return di.Horz.GridBoundary;
}

Integer TgaCustomGrid::GridHeight() {
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  return di.Vert.GridBoundary;
}

TgaGridRect TgaCustomGrid::Selection() const {
  TgaGridRect r = GridRect(FCurrent, FAnchor);
  using O = TgaGridOption;
  // Outside editing, row select stretches the selection to the first locked column; its right end
  // comes from the anchor, which Initialize and SetColCount put on the last column.
  if (!FEditorMode && !FOptions.Contains(O::goEditing) && FOptions.Contains(O::goRowSelect))
    r.Left = FLockFixedCols - FLockedCols;
  return r;
}

// Moves the anchor to the top left and the current cell to the bottom right without scrolling. The
// value must lie inside the counts, as it is stored unchanged.
void TgaCustomGrid::SetSelection(TgaGridRect value) {
  TgaGridRect old = Selection();
  FAnchor = value.TopLeft();
  FCurrent = value.BottomRight();
  InvalidateSelectionDiff(old);
}

// ---- extents --------------------------------------------------------------

Integer TgaCustomGrid::GetColWidths(Integer index) const {
  // An index out of range gets the default here, whereas SetColWidths raises for it. An empty
  // array means that every column has the default width.
  if (FColWidths.empty() || index < 0 || index >= FColCount) return FDefaultColWidth;
  return FColWidths[size_t(index) + 1];
}

Integer TgaCustomGrid::GetRowHeights(Integer index) const {
  // Row -1 is the footer. Its height comes from a full layout run, which asks only for rows from 0
  // up and so does not come back to this line.
  if (index < 0) return const_cast<TgaCustomGrid*>(this)->InternalFooterHeight();
  if (FRowHeights.empty() || index >= FRowCount) return FDefaultRowHeight;
  return FRowHeights[size_t(index) + 1];
}

bool TgaCustomGrid::TabStops(Integer index) const {
  if (FTabStops.empty() || index < 0 || index >= FColCount) return true;
  return FTabStops[size_t(index) + 1] != 0;
}

void TgaCustomGrid::SetColWidths(Integer index, Integer value) {
  if (index < 0 || index >= FColCount) InvalidOp(SGridIndexOutOfRange);
  value = GridsClampExtent(value);
  // Done before the comparison, so setting even the default width creates the array, and
  // DefineProperties without an ancestor then saves the widths.
  EnsureExtents(FColWidths, FColCount, FDefaultColWidth);
  Integer old = FColWidths[size_t(index) + 1];
  if (old == value) return;
  // Called before the new width is stored, so GetColWidths still answers the old one during the
  // call.
  ResizeCol(index, old, value);
  FColWidths[size_t(index) + 1] = value;
  // Not handled at once: the scroll range and the editor follow when the message arrives, once for
  // many widths. Row heights, below, are handled directly.
  PostGridChange(TgaGridChanges{TgaGridChange::geColWidthChanged});
}

void TgaCustomGrid::SetRowHeights(Integer index, Integer value) {
  if (index < 0 || index >= FRowCount) InvalidOp(SGridIndexOutOfRange);
  value = GridsClampExtent(value);
  EnsureExtents(FRowHeights, FRowCount, FDefaultRowHeight);
  Integer old = FRowHeights[size_t(index) + 1];
  if (old == value) return;
  ResizeRow(index, old, value);
  FRowHeights[size_t(index) + 1] = value;
  RowHeightsChanged();
}

void TgaCustomGrid::SetTabStops(Integer index, bool value) {
  if (index < 0 || index >= FColCount) InvalidOp(SGridIndexOutOfRange);
  // Tab stops use the same array layout as the extents, with 1 as the default, so the helpers for
  // inserting, moving and resizing serve them too.
  EnsureExtents(FTabStops, FColCount, 1);
  FTabStops[size_t(index) + 1] = value ? 1 : 0;
}

void TgaCustomGrid::ResizeCol(Integer, Integer, Integer) { InvalidateGrid(); }
void TgaCustomGrid::ResizeRow(Integer, Integer, Integer) { InvalidateGrid(); }

void TgaCustomGrid::SetDefaultColWidth(Integer value) {
  value = GridsClampExtent(value);
  if (value == FDefaultColWidth) return;
  // A new default discards the widths set for single columns; setting the present default again
  // keeps them.
  FColWidths.clear();
  FDefaultColWidth = value;
  ColWidthsChanged();
  InvalidateGrid();
}

void TgaCustomGrid::SetDefaultRowHeight(Integer value) {
  value = GridsClampExtent(value);
  if (value == FDefaultRowHeight) return;
  FRowHeights.clear();
  FDefaultRowHeight = value;
  RowHeightsChanged();
  InvalidateGrid();
}

void TgaCustomGrid::SetGridLineWidth(Integer value) {
  if (value == FGridLineWidth) return;
  FGridLineWidth = value;
  ColWidthsChanged();
  InvalidateGrid();
}

void TgaCustomGrid::ColWidthsChanged() {
  UpdateScrollRange();
  UpdateEdit();
}

void TgaCustomGrid::RowHeightsChanged() {
  UpdateScrollRange();
  UpdateEdit();
}

// ---- counts ---------------------------------------------------------------

void TgaCustomGrid::SetColCount(Integer value) {
  if (value == FColCount) return;
  if (value < 1) value = 1;
  // At least one column must be left to scroll: with LockFixedCols 3, a new count of 2 lowers it
  // to 1, and LockedCols follows if it was larger.
  if (FLockFixedCols >= value) {
    FLockFixedCols = value - 1;
    FLockedCols = std::min(FLockedCols, FLockFixedCols);
  }
  ChangeSize(value, FRowCount);
  if (FOptions.Contains(TgaGridOption::goRowSelect)) {
    // ChangeSize only keeps the anchor inside the counts; with row select it must also move out to
    // a newly added last column.
    FAnchor.X = FColCount - 1;
    Invalidate();
  }
}

void TgaCustomGrid::SetRowCount(Integer value) {
  if (value == FRowCount) return;
  if (value < 1) value = 1;
  if (FLockFixedRows >= value) {
    FLockFixedRows = value - 1;
    FLockedRows = std::min(FLockedRows, FLockFixedRows);
  }
  ChangeSize(FColCount, value);
}

// LockFixedCols includes the locked columns, so to go below LockedCols a caller has to lower
// LockedCols first. A successful change resets the current cell and the scroll position through
// Initialize.
void TgaCustomGrid::SetLockFixedCols(Integer value) {
  if (value == FLockFixedCols) return;
  if (value < 0) InvalidOp(SGridIndexOutOfRange);
  if (value >= FColCount) InvalidOp(SFixedColTooBig);
  // Locked columns are the last of the non-scrolling ones.
  if (FLockedCols > value) InvalidOp(SFixedColTooBig);
  FLockFixedCols = value;
  Initialize();
  InvalidateGrid();
}

void TgaCustomGrid::SetLockFixedRows(Integer value) {
  if (value == FLockFixedRows) return;
  if (value < 0) InvalidOp(SGridIndexOutOfRange);
  if (value >= FRowCount) InvalidOp(SFixedRowTooBig);
  if (FLockedRows > value) InvalidOp(SFixedRowTooBig);
  FLockFixedRows = value;
  Initialize();
  InvalidateGrid();
}

// The locked columns are part of LockFixedCols, so raising them above it needs LockFixedCols
// raised first: with LockFixedCols 1, a value of 2 raises an exception.
void TgaCustomGrid::SetLockedCols(Integer value) {
  if (value == FLockedCols) return;
  if (value < 0) InvalidOp(SGridIndexOutOfRange);
  if (value >= FColCount || value > FLockFixedCols) InvalidOp(SFixedColTooBig);
  FLockedCols = value;
  Initialize();
  InvalidateGrid();
}

void TgaCustomGrid::DoUpdateExtents() {
  UpdateExtents(FColWidths, FColCount, FDefaultColWidth);
  UpdateExtents(FTabStops, FColCount, 1);
  UpdateExtents(FRowHeights, FRowCount, FDefaultRowHeight);
}

void TgaCustomGrid::ChangeSize(Integer newColCount, Integer newRowCount) {
  Integer oldColCount = FColCount, oldRowCount = FRowCount;
  TgaGridCoord oldTopLeft = FTopLeft;
  TgaGridDrawInfo oldInfo;
  // Has to be taken before the counts change, because repaint compares the old edges with the new
  // ones.
  CalcDrawInfo(oldInfo);

  // Serves both the change and the way back after a failure, so it derives everything from its
  // arguments and the present state.
  auto apply = [&](Integer cols, Integer rows) {
    FColCount = cols;
    FRowCount = rows;
    // The lock counts come before the clamping of FTopLeft below, which uses them as lower limits;
    // std::clamp needs a lower limit no greater than the upper.
    if (FLockFixedCols > cols - 1) FLockFixedCols = cols - 1;
    if (FLockFixedRows > rows - 1) FLockFixedRows = rows - 1;
    FLockedCols = std::min(FLockedCols, FLockFixedCols);
    FLockedRows = std::min(FLockedRows, FLockFixedRows);
    DoUpdateExtents();
    auto clampCoord = [&](TgaGridCoord& c) {
      c.X = std::clamp(c.X, 0, cols - 1);
      c.Y = std::clamp(c.Y, 0, rows - 1);
    };
    clampCoord(FCurrent);
    clampCoord(FAnchor);
    FTopLeft.X = std::clamp(FTopLeft.X, FLockFixedCols, cols - 1);
    FTopLeft.Y = std::clamp(FTopLeft.Y, FLockFixedRows, rows - 1);
  };
  auto repaint = [&] {
    // With the same top left, cells before the old or new edge stay where they were and need no
    // painting; a shifted top left moves them all.
    if (VirtualView || !(FTopLeft == oldTopLeft)) {
      InvalidateGrid();
      return;
    }
    // Only what the change uncovered or covered.
    TgaGridDrawInfo newInfo;
    CalcDrawInfo(newInfo);
    Integer w = ClientWidth(), h = ClientHeight();
    if (FColCount != oldColCount) {
      // Painting starts at the smaller edge, which covers growth and shrinkage alike, and one
      // pixel earlier to take in the pixel just before that edge.
      Integer from = std::min(oldInfo.Horz.GridBoundary, newInfo.Horz.GridBoundary);
      InvalidateClient(TRect{from - 1, 0, w, h}, false);
    }
    if (FRowCount != oldRowCount) {
      Integer from = std::min(oldInfo.Vert.GridBoundary, newInfo.Vert.GridBoundary);
      InvalidateClient(TRect{0, from - 1, w, h}, false);
    }
  };

  try {
    apply(newColCount, newRowCount);
    repaint();
    UpdateScrollRange();
    // Inside the try block, so an exception from SizeChanged also brings the old counts back.
    SizeChanged(oldColCount, oldRowCount);
  } catch (...) {
    apply(oldColCount, oldRowCount);
    UpdateScrollRange();
    InvalidateGrid();
    throw;
  }
}

void TgaCustomGrid::SizeChanged(Integer, Integer) {}

void TgaCustomGrid::AdjustSize(Integer index, Integer amount, bool rows) {
  if (amount == 0) return;
  Integer count = rows ? FRowCount : FColCount;
  if (index < 0 || index > count) InvalidOp(SGridIndexOutOfRange);
  // Subtracting a negative amount gives the end of the deleted range: with 5 rows, index 3 and
  // amount -3 it is 6, past the count, and the call raises before anything changes.
  if (amount < 0 && index - amount > count) InvalidOp(STooManyDeleted);
  if (rows) {
    // Comes before the count change so that entries are inserted or removed at index.
    // UpdateExtents then finds the array at its new length and leaves it alone; otherwise it would
    // add or cut at the end.
    ModifyExtents(FRowHeights, index, amount, FDefaultRowHeight);
    // Deleting every row still leaves one, as SetRowCount does not go below 1; an array emptied
    // here gets a default entry back.
    SetRowCount(count + amount);
  } else {
    ModifyExtents(FColWidths, index, amount, FDefaultColWidth);
    ModifyExtents(FTabStops, index, amount, 1);
    SetColCount(count + amount);
  }
}

// Moves the column to the end and cuts the end off, so the other columns keep their widths and tab
// stops, and ColumnMoved is called unless it was last already. The only column of a grid stays, as
// SetColCount does not go below 1.
void TgaCustomGrid::DeleteColumn(Integer aCol) {
  MoveColumn(aCol, FColCount - 1);
  SetColCount(FColCount - 1);
}

void TgaCustomGrid::DeleteRow(Integer aRow) {
  MoveRow(aRow, FRowCount - 1);
  SetRowCount(FRowCount - 1);
}

// ---- moving columns and rows ----------------------------------------------

namespace {
// Where index ends up when the entry at fromIndex moves to toIndex.
Integer MovedIndex(Integer index, Integer fromIndex, Integer toIndex) {
  // Moving 1 to 3 sends 1 to 3, 2 to 1 and 3 to 2, while 0 and 4 stay. This must match the shift
  // MoveExtent makes, or the current cell would part from its column.
  if (index == fromIndex) return toIndex;
  if (fromIndex < toIndex && index > fromIndex && index <= toIndex) return index - 1;
  if (fromIndex > toIndex && index >= toIndex && index < fromIndex) return index + 1;
  return index;
}
}  // namespace

void TgaCustomGrid::MoveColumn(Integer fromIndex, Integer toIndex) {
  if (fromIndex == toIndex) return;
  if (fromIndex < 0 || toIndex < 0 || fromIndex >= FColCount || toIndex >= FColCount)
    InvalidOp(SGridIndexOutOfRange);
  bool hadWidths = !FColWidths.empty();
  MoveExtent(FColWidths, fromIndex, toIndex);
  MoveExtent(FTabStops, fromIndex, toIndex);
  FCurrent.X = MovedIndex(FCurrent.X, fromIndex, toIndex);
  FAnchor.X = MovedIndex(FAnchor.X, fromIndex, toIndex);
  // A value of -1 means that the editor has no cell, and it must stay -1.
  if (FInplaceCol >= 0) FInplaceCol = MovedIndex(FInplaceCol, fromIndex, toIndex);
  TRect r = BoxRect(std::min(fromIndex, toIndex), 0, std::max(fromIndex, toIndex), FRowCount - 1);
  InvalidateClient(TRect{r.Left, 0, r.Right + FGridLineWidth, ClientHeight()}, false);
  ColumnMoved(fromIndex, toIndex);
  // Without an array all columns are equally wide, so their order does not change the scroll
  // range.
  if (hadWidths) ColWidthsChanged();
  UpdateEdit();
}

void TgaCustomGrid::MoveRow(Integer fromIndex, Integer toIndex) {
  if (fromIndex == toIndex) return;
  if (fromIndex < 0 || toIndex < 0 || fromIndex >= FRowCount || toIndex >= FRowCount)
    InvalidOp(SGridIndexOutOfRange);
  MoveExtent(FRowHeights, fromIndex, toIndex);
  FCurrent.Y = MovedIndex(FCurrent.Y, fromIndex, toIndex);
  FAnchor.Y = MovedIndex(FAnchor.Y, fromIndex, toIndex);
  if (FInplaceRow >= 0) FInplaceRow = MovedIndex(FInplaceRow, fromIndex, toIndex);
  TRect r = BoxRect(0, std::min(fromIndex, toIndex), FColCount - 1, std::max(fromIndex, toIndex));
  InvalidateClient(TRect{0, r.Top, ClientWidth(), r.Bottom + FGridLineWidth}, false);
  RowMoved(fromIndex, toIndex);
  RowHeightsChanged();
  UpdateEdit();
}

void TgaCustomGrid::ColumnMoved(Integer, Integer) {}
void TgaCustomGrid::RowMoved(Integer, Integer) {}

// ---- simple setters -------------------------------------------------------

void TgaCustomGrid::SetFixedColor(TColor value) {
  if (value == FFixedColor) return;
  FFixedColor = value;
  InvalidateGrid();
}

void TgaCustomGrid::SetFooterColor(TColor value) {
  if (value == FFooterColor) return;
  FFooterColor = value;
  InvalidateGrid();
}

void TgaCustomGrid::SetFooter(bool value) {
  if (value == FFooter) return;
  FFooter = value;
  InvalidateGrid();
}

void TgaCustomGrid::SetFooterHeight(Integer value) {
  if (value == FFooterHeight) return;
  FFooterHeight = value;
  // Without a footer the height takes no part in the layout, so nothing needs painting.
  if (FFooter) InvalidateGrid();
}

void TgaCustomGrid::SetBorderStyle(TBorderStyle value) {
  if (value == FBorderStyle) return;
  FBorderStyle = value;
  // The border is part of the style a window is created with, so the window is made anew.
  RecreateWindow();
}

void TgaCustomGrid::SetScrollBars(TScrollStyle value) {
  if (value == FScrollBars) return;
  FScrollBars = value;
  RecreateWindow();
}

void TgaCustomGrid::SetOptions(TgaGridOptions value) {
  using O = TgaGridOption;
  // Row select wins over an editor that is always shown. The option is dropped before the
  // comparison, so asking for both on a grid that already has row select alone counts as no
  // change.
  if (value.Contains(O::goRowSelect)) value.Exclude(O::goAlwaysShowEditor);
  if (value == FOptions) return;
  FOptions = value;
  // In editor mode the editor is left as it is; otherwise the new options decide whether it shows.
  if (!FEditorMode) {
    if (AlwaysShowEditor(Col()))
      ShowEditor();
    else
      HideEditor();
  }
  if (FOptions.Contains(O::goRowSelect)) MoveCurrent(Col(), Row(), true, false);
  InvalidateGrid();
}

void TgaCustomGrid::SetCol(Integer value) {
  if (value == Col()) return;
  FocusCell(value, Row(), true);
}

void TgaCustomGrid::SetRow(Integer value) {
  if (value == Row()) return;
  FocusCell(Col(), value, true);
}

void TgaCustomGrid::SetLeftCol(Integer value) {
  if (value == FTopLeft.X) return;
  MoveTopLeft(value, TopRow());
}

void TgaCustomGrid::SetTopRow(Integer value) {
  if (value == FTopLeft.Y) return;
  MoveTopLeft(LeftCol(), value);
}

void TgaCustomGrid::SetEditorMode(bool value) {
  if (value) {
    ShowEditor();
    // Tested because ShowEditor may end without an editor.
    if (FInplaceEdit) FInplaceEdit->Deselect();
  } else {
    HideEditor();
  }
}

// ---- paint lock, invalidation, change notification --------------------------

void TgaCustomGrid::UnlockPaint() {
  assert(FPaintLock > 0);
  // Locks nest: only the last unlock repaints, and only when something asked for painting in the
  // meantime.
  if (--FPaintLock > 0) return;
  if (!FPaintPending) return;
  FPaintPending = false;
  InvalidateGrid();
}

void TgaCustomGrid::Invalidate() {
  if (FPaintLock == 0 && HandleAllocated()) {
    InvalidateClient(ClientRect(), true);
    return;
  }
  // Reached under a paint lock and also without a window; the request waits for an unlock.
  FPaintPending = true;
}

void TgaCustomGrid::InvalidateRect(TgaGridRect aRect) {
  if (!HandleAllocated()) return;
  TRect r;
  GridRectToScreenRect(aRect, r, true);
  if (IsEmptyRect(r)) return;
  --r.Right;
  InvalidateClient(r, false);
}

void TgaCustomGrid::InvalidateCell(Integer aCol, Integer aRow) { InvalidateRect(TgaGridRect{aCol, aRow, aCol, aRow}); }

void TgaCustomGrid::InvalidateRow(Integer aRow) {
  InvalidateRect(TgaGridRect{0, aRow, VisibleColCount() + 1, aRow});
}

void TgaCustomGrid::InvalidateCol(Integer aCol) {
  // A bottom of -1 carries the rectangle on through the footer, so the column's footer cell is
  // repainted with it.
  if (FFooter)
    InvalidateRect(TgaGridRect{aCol, 0, aCol, -1});
  else
    InvalidateRect(TgaGridRect{aCol, 0, aCol, VisibleRowCount() + 1});
}

void TgaCustomGrid::InvalidateFooter() {
  if (!HandleAllocated()) return;
  Integer h = ClientHeight();
  InvalidateClient(TRect{0, h - InternalFooterHeight(), ClientWidth(), h}, true);
}

void TgaCustomGrid::InvalidateEditor() {
  FInplaceCol = -1;
  FInplaceRow = -1;
  UpdateEdit();
}

void TgaCustomGrid::InvalidateSelectionDiff(TgaGridRect oldSel) {
  TgaGridRect newSel = Selection();
  if (oldSel == newSel) return;
  // The union covers both; painting the union is what changed at most.
  InvalidateRect(TgaGridRect{std::min(oldSel.Left, newSel.Left), std::min(oldSel.Top, newSel.Top),
                             std::max(oldSel.Right, newSel.Right), std::max(oldSel.Bottom, newSel.Bottom)});
}

void TgaCustomGrid::PostGridChange(TgaGridChanges changes) {
  if (ComponentState().Contains(TComponentStateItem::csDestroying)) return;
  // Recorded before the window test, so a change made without a window is kept until CreateWnd
  // calls this method with an empty set.
  FGridChanges = FGridChanges + changes;
  if (FGridChanges == TgaGridChanges{} || FGridChanging || !HandleAllocated()) return;
  // One message at a time is enough, as its handler takes all recorded changes. The flag is set
  // only if posting worked, so after a failure the next call tries again.
  if (PostMessage(Handle(), CM_GridChange, 0, 0)) FGridChanging = true;
}

void TgaCustomGrid::CMGridChange(TMessage&) {
  // Taken and cleared before anything is handled, so a change recorded during ColWidthsChanged
  // posts a message of its own and is not lost.
  TgaGridChanges pending = FGridChanges;
  FGridChanges = TgaGridChanges{};
  FGridChanging = false;
  if (pending.Contains(TgaGridChange::geColWidthChanged)) ColWidthsChanged();
}

void TgaCustomGrid::CreateWnd() {
  TCustomControl::CreateWnd();
  // A new window has the system's default bars.
  UpdateScrollRange();
  // Changes recorded while there was no window are posted now.
  PostGridChange(TgaGridChanges{});
}

void TgaCustomGrid::DestroyWnd() {
  TCustomControl::DestroyWnd();
  // A posted message dies with its window.
  FGridChanging = false;
}

// ---- streaming ------------------------------------------------------------

namespace {
// "ColWidths" / "RowHeights": Int32 count, then count Int32 extents.
std::vector<uint8_t> WriteExtentList(const TgaCustomGrid& grid, bool rows) {
  // Values come through the getters, so defaults are written out: two columns of 64 give 2, 64,
  // 64, whether or not an array exists.
  Integer count = rows ? grid.RowCount() : grid.ColCount();
  TOwned<TMemoryStream> ms = MakeOwned<TMemoryStream>();
  ms->WriteValue<int32_t>(count);
  for (Integer i = 0; i < count; ++i) ms->WriteValue<int32_t>(rows ? grid.GetRowHeights(i) : grid.GetColWidths(i));
  return ms->Data();
}
}  // namespace

void TgaCustomGrid::DefineProperties(std::vector<TStreamProperty>& properties, const TgaCustomGrid* ancestor) const {
  if (!FSaveCellExtents) return;
  auto differs = [&](bool rows) {
    const std::vector<Integer>& mine = rows ? FRowHeights : FColWidths;
    // Without an ancestor, an array that exists is reason enough to save, even if it holds only
    // defaults. With one, the written bytes are compared, so a different count is a difference
    // too.
    if (!ancestor) return !mine.empty();
    return WriteExtentList(*this, rows) != WriteExtentList(*ancestor, rows);
  };
  if (differs(false)) properties.push_back({"ColWidths", TStreamValue::Binary(WriteExtentList(*this, false))});
  if (differs(true)) properties.push_back({"RowHeights", TStreamValue::Binary(WriteExtentList(*this, true))});
}

bool TgaCustomGrid::ReadProperty(const String& name, const TStreamValue& value) {
  bool rows;
  if (SameText(name, "ColWidths"))
    rows = false;
  else if (SameText(name, "RowHeights"))
    rows = true;
  else
    return false;
  if (value.Kind != vaBinary) throw EReadError("Invalid property value");
  // Read every value before the first one is applied.
  TOwned<TMemoryStream> ms = MakeOwned<TMemoryStream>();
  if (!value.Bytes.empty()) ms->WriteBuffer(value.Bytes.data(), Int64(value.Bytes.size()));
  ms->SetPosition(0);
  int32_t count = ms->ReadValue<int32_t>();
  // Checked before the vector is allocated, so a damaged count cannot ask for a huge block: a
  // count of 3 needs 12 more bytes after its own 4. The product is taken in 64 bits so that it
  // cannot overflow.
  if (count < 0 || Int64(count) * 4 > ms->Size() - ms->Position()) throw EReadError("Stream read error");
  std::vector<Integer> values(static_cast<size_t>(count));
  for (Integer& v : values) v = std::clamp<Integer>(ms->ReadValue<int32_t>(), MinStreamedExtent, MaxStreamedExtent);

  // The setters raise for an index past the grid's count, so the counts must be in place before
  // this property is read. On a failure halfway, this copy restores the whole array; a list
  // shorter than the count leaves the remaining entries as they are.
  std::vector<Integer> saved = rows ? FRowHeights : FColWidths;
  try {
    for (Integer i = 0; i < count; ++i) rows ? SetRowHeights(i, values[size_t(i)]) : SetColWidths(i, values[size_t(i)]);
  } catch (...) {
    (rows ? FRowHeights : FColWidths) = saved;
    throw;
  }
  return true;
}
