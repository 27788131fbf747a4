// uvqGridsInput: the grid's keyboard and mouse handling, selection,
// sizing and moving with the mouse, drag scrolling by timer 1, the scroll
// bars and the in-place editor's management.
//
// Relies on the layout of uvqGrids.cpp (CalcDrawInfo and friends). The
// keyboard never places the current cell on a fixed or locked cell; a
// press in the footer band is left alone; every mouse interaction ends in
// gdsNormal with timer 1 stopped and the XOR line gone, whether it ends by
// a release or by a cancel-mode message.
#include <algorithm>

#include "platform/ui/Windows.h"
#include "grids/uvqGrids.h"
#include "platform/ui/Forms.h"

namespace {

using O = TgaGridOption;
using SS = TShiftStateItem;
// Shared by the SetTimer and KillTimer calls and by the test in WMTimer. One id is enough, because
// a selection, a row move and a column move exclude each other through FGridState.
constexpr uint32_t kTimerId = 1;
// Milliseconds, so a pointer held outside the cells scrolls by at most about 16 cells a second.
constexpr uint32_t kTimerPeriod = 60;
// Applied in MouseUp when a column sizing ends, not while the line is dragged. A column released
// at 4 pixels becomes 10, while one released at 1 or less keeps its old width. Rows have no such
// floor.
constexpr Integer kMinColWidth = 10;
// The width in pixels of the strip around a grid line in which a press starts sizing;
// CalcSizingState centres it on thinner lines.
constexpr Integer kHotZone = 7;

// A zero divisor (one visible column, all rows shown) means nothing to
// scroll: position 0, where the platform's MulDiv would answer -1.
Integer ScrollMulDiv(Integer n, Integer num, Integer d) { return d == 0 ? 0 : MulDiv(n, num, d); }

}  // namespace

// ---- keyboard --------------------------------------------------------------

bool TgaCustomGrid::CanGridAcceptKey(Word, TShiftState) { return true; }

// The switches only alter two candidates, newCurrent and newTopLeft. Both are clamped at the end
// and applied when they differ from the fields, so a key at the edge of the grid has no effect
// there. A key refused by CanGridAcceptKey becomes 0 and falls to the default cases.
void TgaCustomGrid::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  if (!CanGridAcceptKey(key, shift)) key = 0;
  bool rowSelect = FOptions.Contains(O::goRowSelect);
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  // A page is the distance from the first to the last fully visible cell, so one cell of the old
  // page stays in view: with top row 5 and last full row 14 the step is 9 and row 14 becomes the
  // top. The minimum of 1 keeps paging alive when only one cell fits.
  Integer pageWidth = std::max(di.Horz.LastFullVisibleCell - LeftCol(), 1);
  Integer pageHeight = std::max(di.Vert.LastFullVisibleCell - TopRow(), 1);
  TgaGridCoord newCurrent = FCurrent, newTopLeft = FTopLeft;

  if (shift.Contains(SS::ssCtrl)) {
    switch (key) {
      // Ctrl with Up or Down scrolls the view alone. The current cell keeps its place in the grid
      // and may leave the visible area.
      case VK_UP: --newTopLeft.Y; break;
      case VK_DOWN: ++newTopLeft.Y; break;
      case VK_LEFT:
        if (!rowSelect) {
          newCurrent.X -= pageWidth;
          newTopLeft.X -= pageWidth;
        }
        break;
      case VK_RIGHT:
        if (!rowSelect) {
          newCurrent.X += pageWidth;
          newTopLeft.X += pageWidth;
        }
        break;
      // These two stay within the rows on screen: the current cell goes to the top or the last
      // full row and newTopLeft is left as it is.
      case VK_PRIOR: newCurrent.Y = TopRow(); break;
      case VK_NEXT: newCurrent.Y = di.Vert.LastFullVisibleCell; break;
      case VK_HOME: newCurrent = {FLockFixedCols, FLockFixedRows}; break;
      case VK_END: newCurrent = {FColCount - 1, FRowCount - 1}; break;
      default: break;
    }
  } else {
    switch (key) {
      case VK_UP: --newCurrent.Y; break;
      case VK_DOWN: ++newCurrent.Y; break;
      // With row selection there is no column to move to, so Left and Right step through the rows
      // like Up and Down.
      case VK_LEFT: rowSelect ? --newCurrent.Y : --newCurrent.X; break;
      case VK_RIGHT: rowSelect ? ++newCurrent.Y : ++newCurrent.X; break;
      case VK_NEXT:
        newCurrent.Y += pageHeight;
        newTopLeft.Y += pageHeight;
        break;
      case VK_PRIOR:
        newCurrent.Y -= pageHeight;
        newTopLeft.Y -= pageHeight;
        break;
      case VK_HOME:
        if (rowSelect)
          newCurrent.Y = FLockFixedRows;
        else
          newCurrent.X = FLockFixedCols;
        break;
      case VK_END:
        if (rowSelect)
          newCurrent.Y = FRowCount - 1;
        else
          newCurrent.X = FColCount - 1;
        break;
      case VK_TAB:
        if (shift.Contains(SS::ssAlt)) break;
        {
          // The walk skips columns without a tab stop and wraps into the neighbouring row, or from
          // the last row to the first unlocked one. With one locked column of four, Tab at column
          // 3, row 2 goes to column 1, row 3. Meeting the start column again ends the loop, which
          // would otherwise not stop in a grid without tab stops.
          Integer start = FCurrent.X;
          bool back = shift.Contains(SS::ssShift);
          do {
            if (back) {
              if (--newCurrent.X < FLockFixedCols) {
                newCurrent.X = FColCount - 1;
                if (--newCurrent.Y < FLockFixedRows) newCurrent.Y = FRowCount - 1;
              }
            } else {
              if (++newCurrent.X >= FColCount) {
                newCurrent.X = FLockFixedCols;
                if (++newCurrent.Y >= FRowCount) newCurrent.Y = FLockFixedRows;
              }
            }
          } while (!TabStops(newCurrent.X) && newCurrent.X != start);
          // The anchor follows the Tab walk.
          if (back) shift.Exclude(SS::ssShift);
        }
        break;
      case VK_F2: SetEditorMode(true); break;
      default: break;
    }
  }

  // std::clamp needs a lower bound that is not above the upper one. The inner std::max ensures
  // this when the largest top-left position falls before the first unlocked cell.
  TgaGridCoord maxTopLeft = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
  newTopLeft.X = std::clamp(newTopLeft.X, FLockFixedCols, std::max(maxTopLeft.X, FLockFixedCols));
  newTopLeft.Y = std::clamp(newTopLeft.Y, FLockFixedRows, std::max(maxTopLeft.Y, FLockFixedRows));
  // The view moves before the focus. After Page Down from top row 5 and current row 7 with a page
  // of 9, the view starts at 14 and the focus goes to 16, two rows below the top as before.
  // FocusCell then finds its cell in view and need not scroll again.
  if (!(newTopLeft == FTopLeft)) MoveTopLeft(newTopLeft.X, newTopLeft.Y);
  newCurrent.X = std::clamp(newCurrent.X, FLockFixedCols, FColCount - 1);
  newCurrent.Y = std::clamp(newCurrent.Y, FLockFixedRows, FRowCount - 1);
  // Shift leaves the anchor behind, so the selection grows towards the new cell if goRangeSelect
  // is set; without that option MoveCurrent moves the anchor anyway.
  if (!(newCurrent == FCurrent)) FocusCell(newCurrent.X, newCurrent.Y, !shift.Contains(SS::ssShift));
}

void TgaCustomGrid::KeyPress(char& key) {
  TCustomControl::KeyPress(key);
  // Enter toggles the editor and is then consumed by setting the key to 0. Where the editor is
  // permanently shown there is nothing to toggle, and the key is left for others.
  if (AlwaysShowEditor(Col()) || key != '\r') return;
  if (FEditorMode)
    HideEditor();
  else
    ShowEditor();
  key = 0;
}

void TgaCustomGrid::KeyUp(Word& key, TShiftState shift) { TCustomControl::KeyUp(key, shift); }

void TgaCustomGrid::WMChar(TMessage& m) {
  // The unsigned cast keeps characters above 127 from turning negative and failing the test for
  // 32. Code 8 is Backspace, which edits text too; other control codes, such as Enter (13) and
  // Escape (27), take the normal way.
  auto ch = static_cast<unsigned char>(m.WParam);
  if (FOptions.Contains(O::goEditing) && (ch == 8 || ch >= 32)) {
    ShowEditorChar(char(ch));
    return;
  }
  TCustomControl::Dispatch(m);
}

void TgaCustomGrid::WMGetDlgCode(TMessage& m) {
  // Tells the dialog code of Windows which keys the grid wants for itself. Row selection returns
  // before the Tab and character flags, so goTabs and goEditing add nothing in that mode.
  m.Result = DLGC_WANTARROWS;
  if (FOptions.Contains(O::goRowSelect)) return;
  if (FOptions.Contains(O::goTabs)) m.Result |= DLGC_WANTTAB;
  if (FOptions.Contains(O::goEditing)) m.Result |= DLGC_WANTCHARS;
}

// The wheel moves the current row by one instead of scrolling the view. The result is true even on
// the last row, so the message counts as handled there as well. DoMouseWheelUp mirrors this and
// stops at the first unlocked row.
bool TgaCustomGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  if (TCustomControl::DoMouseWheelDown(shift, mousePos)) return true;
  if (Row() < FRowCount - 1) SetRow(Row() + 1);
  return true;
}

bool TgaCustomGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  if (TCustomControl::DoMouseWheelUp(shift, mousePos)) return true;
  if (Row() > FLockFixedRows) SetRow(Row() - 1);
  return true;
}

void TgaCustomGrid::DoExit() {
  TCustomControl::DoExit();
  if (!AlwaysShowEditor(Col())) HideEditor();
}

// ---- mouse -----------------------------------------------------------------

bool TgaCustomGrid::IsActiveControl() {
  // A parent form knows its active and focused control and is asked first. Without a form the
  // window with the focus decides, and its chain of parents is followed, so focus in a child such
  // as the in-place editor counts as focus in the grid.
  if (TCustomForm* form = GetParentForm(this)) return form->ActiveControl() == this || form->FocusedControl() == this;
  HWND focus = GetFocus();
  if (focus == 0 || !HandleAllocated()) return false;
  if (focus == Handle()) return true;
  for (TWinControl* w = FindControl(focus); w; w = w->Parent())
    if (w == this) return true;
  return false;
}

// Finds the grid line under a point and the cell that a drag of it would size. The caller gets
// state gdsNormal and index -1 when no line is hit, and in that case sizingPos and sizingOfs are
// not written. MouseDown passes the grid's own fields, so there the call itself starts the sizing;
// Sizing and WMSetCursor pass locals and change nothing.
void TgaCustomGrid::CalcSizingState(Integer x, Integer y, TgaGridState& state, Integer& index, Integer& sizingPos,
                                    Integer& sizingOfs, TgaGridDrawInfo& drawInfo) {
  state = TgaGridState::gdsNormal;
  index = -1;
  TgaGridOptions opts = FOptions;
  if (ComponentState().Contains(TComponentStateItem::csDesigning)) opts = opts + DesignOptionsBoost;

  auto calcAxisState = [&](const TgaGridAxisDrawInfo& axis, Integer pos, TgaGridState newState) {
    Integer lw = axis.EffectiveLineWidth;
    Integer range = std::max(kHotZone, lw);
    Integer back = lw < kHotZone ? (kHotZone - lw) / 2 : 0;
    Integer line = axis.LockedBoundary;
    for (Integer i = axis.FirstGridCell; i <= axis.LastFullVisibleCell && i < axis.GridCellCount; ++i) {
      Integer ext = axis.GetExtent(i);
      // Hidden cells draw no line and take no space, so they add neither an extent nor a line
      // width.
      if (ext <= 0) continue;
      line += ext;
      if (line > axis.GridBoundary) break;
      if (pos >= line - back && pos < line - back + range) {
        state = newState;
        sizingPos = line;
        // Keeps the distance between pointer and line for the whole drag, so the line does not
        // jump to the pointer. With the line at 120 and a press at 118 the offset is 2, and moving
        // to 130 puts the line at 132.
        sizingOfs = line - pos;
        index = i;
        // The grid fills its extent exactly: the far line belongs to the
        // next cell unless this one is the last or wider than the area.
        if (line == axis.GridExtent && i < axis.GridCellCount - 1 && ext <= axis.GridExtent - axis.LockedBoundary) {
          for (Integer j = i + 1; j < axis.GridCellCount; ++j)
            if (axis.GetExtent(j) > 0) {
              index = j;
              break;
            }
        }
        return;
      }
      line += lw;
    }
  };

  // Columns are sized from the fixed rows and rows from the fixed columns. The column test comes
  // first, and the row test runs only if it found nothing, so a point that suits both sizes a
  // column.
  if (opts.Contains(O::goColSizing) && x > drawInfo.Horz.LockedBoundary && y < drawInfo.Vert.FixedCellsBoundary)
    calcAxisState(drawInfo.Horz, x, TgaGridState::gdsColSizing);
  if (state == TgaGridState::gdsNormal && opts.Contains(O::goRowSizing) && y > drawInfo.Vert.LockedBoundary &&
      x < drawInfo.Horz.FixedCellsBoundary)
    calcAxisState(drawInfo.Vert, y, TgaGridState::gdsRowSizing);
}

// During a sizing drag the answer is true wherever the pointer is, since it may have left the
// fixed area. Otherwise the point is tested without touching the grid's state.
bool TgaCustomGrid::Sizing(Integer x, Integer y) {
  if (FGridState == TgaGridState::gdsColSizing || FGridState == TgaGridState::gdsRowSizing) return true;
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  TgaGridState state;
  Integer index, pos, ofs;
  CalcSizingState(x, y, state, index, pos, ofs, di);
  return state != TgaGridState::gdsNormal;
}

void TgaCustomGrid::DrawSizingLine(const TgaGridDrawInfo& drawInfo) {
  if (FGridState == TgaGridState::gdsColSizing)
    SetOverlay({FSizingPos, 0}, {FSizingPos, drawInfo.Vert.GridBoundary}, 1);
  else
    SetOverlay({0, FSizingPos}, {drawInfo.Horz.GridBoundary, FSizingPos}, 1);
}

// The line stands at the far edge of the target cell when moving forward and at the near edge
// otherwise. Dragging column 2 onto 5 marks the right edge of 5; dragging it onto 1 marks the left
// edge of 1.
void TgaCustomGrid::DrawMove() {
  TRect r;
  if (FGridState == TgaGridState::gdsRowMoving) {
    r = CellRect(0, FMovePos);
    Integer y = FMovePos > FMoveIndex ? r.Bottom : r.Top;
    SetOverlay({0, y}, {ClientWidth(), y}, 3);
  } else {
    r = CellRect(FMovePos, 0);
    Integer x = FMovePos > FMoveIndex ? r.Right : r.Left;
    SetOverlay({x, 0}, {x, ClientHeight()}, 3);
  }
}

// Turns a press into one of several actions, tested in this order: a double click, sizing on a
// grid line, moving from a fixed cell, editing, and selecting. Apart from the first and the
// editing case these set FGridState, which steers MouseMove, WMTimer and MouseUp until the button
// is released.
void TgaCustomGrid::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  bool moveDrawn = false;
  if (CanFocus() || !GetParentForm(this)) {
    SetFocus();
    // If the focus did not arrive, for example because another control kept it, the press is
    // dropped and the capture is given back, so no drag starts in a grid that is not active.
    if (!IsActiveControl()) {
      ReleaseCapture();
      return;
    }
  }
  if (button == TMouseButton::mbLeft && shift.Contains(SS::ssDouble)) {
    DblClick();
  } else if (button == TMouseButton::mbLeft) {
    TgaGridDrawInfo di;
    CalcDrawInfo(di);
    CalcSizingState(x, y, FGridState, FSizingIndex, FSizingPos, FSizingOfs, di);
    // A sizing press ends here. It neither changes the current cell nor reaches the inherited
    // MouseDown at the end of the method.
    if (FGridState != TgaGridState::gdsNormal) {
      DrawSizingLine(di);
      return;
    }
    TgaGridCoord cellHit = CalcCoordFromPoint(x, y, di);
    // The footer band (row RowCount) is no cell of the base grid.
    if (cellHit.X >= 0 && cellHit.Y >= 0 && cellHit.Y < FRowCount) {
      if (cellHit.X < FLockFixedCols || cellHit.Y < FLockFixedRows) {
        // A row is taken hold of in the locked columns, but the locked rows themselves cannot be
        // moved. The column branch below is its mirror image, so a press in the corner where both
        // are locked starts neither.
        if (FOptions.Contains(O::goRowMoving) && cellHit.X < FLockFixedCols && cellHit.Y >= FLockFixedRows) {
          FMoveIndex = cellHit.Y;
          FMovePos = FMoveIndex;
          if (BeginRowDrag(FMoveIndex, FMovePos, Point(x, y))) {
            FGridState = TgaGridState::gdsRowMoving;
            // Pending painting is done first, so that it does not run over the line drawn next.
            Update();
            DrawMove();
            moveDrawn = true;
            SetTimer(Handle(), kTimerId, kTimerPeriod);
            FTimerRunning = true;
          }
        } else if (FOptions.Contains(O::goColMoving) && cellHit.Y < FLockFixedRows && cellHit.X >= FLockFixedCols) {
          FMoveIndex = cellHit.X;
          FMovePos = FMoveIndex;
          if (BeginColumnDrag(FMoveIndex, FMovePos, Point(x, y))) {
            FGridState = TgaGridState::gdsColMoving;
            Update();
            DrawMove();
            moveDrawn = true;
            SetTimer(Handle(), kTimerId, kTimerPeriod);
            FTimerRunning = true;
          }
        }
      } else if (FOptions.Contains(O::goEditing)) {
        // A click on the current cell opens the editor; a click elsewhere first only moves there.
        // MoveCurrent leaves editor mode unless the editor is permanently shown, and UpdateEdit
        // then acts only if CanEditShow allows it. FGridState stays gdsNormal, so no range is
        // dragged while editing is enabled.
        if (cellHit == FCurrent) {
          ShowEditor();
        } else {
          MoveCurrent(cellHit.X, cellHit.Y, true, true);
          UpdateEdit();
        }
        Click();
      } else {
        FGridState = TgaGridState::gdsSelecting;
        // Mouse messages stop when the pointer rests outside the cells. The timer goes on
        // extending the selection in that case.
        SetTimer(Handle(), kTimerId, kTimerPeriod);
        FTimerRunning = true;
        if (shift.Contains(SS::ssShift))
          MoveAnchor(cellHit);
        else
          MoveCurrent(cellHit.X, cellHit.Y, true, true);
      }
    }
  }
  if (CanEditShow()) ShowEditor();
  try {
    TCustomControl::MouseDown(button, shift, x, y);
  } catch (...) {
    // The mouse-down event's failure must not leave a drag behind.
    if (moveDrawn) ClearOverlay();
  }
}

// Moves the drop target FMovePos along one axis, for MouseMove as well as for the timer, and
// scrolls when the pointer is beyond the visible cells. The axis argument must be a part of
// drawInfo: CalcDrawInfo refreshes drawInfo after a scroll, and the lines below read the new first
// and last cell through axis.
void TgaCustomGrid::MoveAndScroll(Integer mouse, Integer cellHit, TgaGridDrawInfo& drawInfo,
                                  TgaGridAxisDrawInfo& axis, Integer scrollBar, TPoint mousePt) {
  if (cellHit == FMovePos) return;
  // At either end of the axis, with the pointer still farther out, there is nothing left to scroll
  // to and the line already stands right.
  if (FMovePos == axis.LockFixedCellCount && mouse < axis.LockedBoundary) return;
  if (FMovePos == axis.GridCellCount - 1 && mouse > axis.GridBoundary) return;
  if (mouse < axis.LockedBoundary) {
    if (FMovePos > axis.LockFixedCellCount) {
      ModifyScrollBar(scrollBar, SB_LINEUP, 0, false);
      Update();
      CalcDrawInfo(drawInfo);
    }
    cellHit = axis.FirstGridCell;
  } else if (mouse >= axis.FullVisBoundary) {
    // Going forward, the target first jumps to the last full cell, and scrolling begins when it is
    // already there. With target 7 and last full cell 9, one call sets 9; the next scrolls by a
    // line, and the target becomes 10 if that is then the last full cell.
    if (FMovePos == axis.LastFullVisibleCell && FMovePos < axis.GridCellCount - 1) {
      ModifyScrollBar(scrollBar, SB_LINEDOWN, 0, false);
      Update();
      CalcDrawInfo(drawInfo);
    }
    cellHit = axis.LastFullVisibleCell;
  } else if (cellHit < 0) {
    cellHit = FMovePos;
  }
  // The check receives cellHit by reference and may redirect it as well as refuse it. On refusal
  // the previous target stands, and the line is drawn there again.
  bool ok = FGridState == TgaGridState::gdsColMoving ? CheckColumnDrag(FMoveIndex, cellHit, mousePt)
                                                      : CheckRowDrag(FMoveIndex, cellHit, mousePt);
  if (ok) FMovePos = cellHit;
  DrawMove();
}

void TgaCustomGrid::MouseMove(TShiftState, Integer x, Integer y) {
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  switch (FGridState) {
    case TgaGridState::gdsSelecting: {
      TgaGridCoord cellHit = CalcCoordFromPoint(x, y, di);
      // Accepts one cell past the last full one, so a partly visible cell can be reached, and
      // MoveAnchor scrolls it into view. Locked cells, the footer row and points farther out are
      // ignored here; the timer deals with a pointer beyond the edges.
      if (cellHit.X >= FLockFixedCols && cellHit.Y >= FLockFixedRows && cellHit.Y < FRowCount &&
          cellHit.X <= di.Horz.LastFullVisibleCell + 1 && cellHit.Y <= di.Vert.LastFullVisibleCell + 1)
        MoveAnchor(cellHit);
      break;
    }
    case TgaGridState::gdsColSizing:
      FSizingPos = x + FSizingOfs;
      DrawSizingLine(di);
      break;
    case TgaGridState::gdsRowSizing:
      FSizingPos = y + FSizingOfs;
      DrawSizingLine(di);
      break;
    case TgaGridState::gdsColMoving:
      MoveAndScroll(x, CalcCoordFromPoint(x, y, di).X, di, di.Horz, SB_HORZ, Point(x, y));
      break;
    case TgaGridState::gdsRowMoving:
      MoveAndScroll(y, CalcCoordFromPoint(x, y, di).Y, di, di.Vert, SB_VERT, Point(x, y));
      break;
    default: break;
  }
}

// Completes what MouseDown began. FGridState keeps its value while the work is done, because the
// closing MouseMove of a selection depends on it, and is gdsNormal again by the time the inherited
// MouseUp runs.
void TgaCustomGrid::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TgaGridState state = FGridState;
  try {
    switch (state) {
      case TgaGridState::gdsSelecting:
        MouseMove(shift, x, y);
        KillTimer(Handle(), kTimerId);
        FTimerRunning = false;
        UpdateEdit();
        Click();
        break;
      case TgaGridState::gdsColSizing:
      case TgaGridState::gdsRowSizing: {
        TgaGridDrawInfo di;
        CalcDrawInfo(di);
        ClearOverlay();
        const TgaGridAxisDrawInfo& axis = state == TgaGridState::gdsColSizing ? di.Horz : di.Vert;
        // Finds the near edge of the sized cell by the same sum as CalcSizingState, skipping
        // hidden cells. With a locked boundary of 41, a first column of 60 and lines of 1, the
        // second column starts at 41 + 61 = 102; a line released at 152 makes it 50 wide.
        Integer start = axis.LockedBoundary;
        for (Integer i = axis.FirstGridCell; i < FSizingIndex; ++i) {
          Integer ext = axis.GetExtent(i);
          if (ext > 0) start += ext + axis.EffectiveLineWidth;
        }
        Integer newSize = FSizingPos - start;
        if (state == TgaGridState::gdsColSizing) {
          if (newSize > 1 && FSizingIndex < FColCount) SetColWidths(FSizingIndex, std::max(newSize, kMinColWidth));
        } else {
          if (newSize > 1 && FSizingIndex < FRowCount) SetRowHeights(FSizingIndex, newSize);
        }
        break;
      }
      case TgaGridState::gdsColMoving:
      case TgaGridState::gdsRowMoving: {
        ClearOverlay();
        KillTimer(Handle(), kTimerId);
        FTimerRunning = false;
        bool col = state == TgaGridState::gdsColMoving;
        // The end handler can still refuse the drop or change both indexes through its references,
        // so the comparison below must come after it. A cell dropped on itself is not moved.
        bool ok = col ? EndColumnDrag(FMoveIndex, FMovePos, Point(x, y)) : EndRowDrag(FMoveIndex, FMovePos, Point(x, y));
        if (ok && FMoveIndex != FMovePos) {
          if (col)
            MoveColumn(FMoveIndex, FMovePos);
          else
            MoveRow(FMoveIndex, FMovePos);
        }
        UpdateEdit();
        break;
      }
      default: UpdateEdit(); break;
    }
  } catch (...) {
    // The calls above run overridable code that may throw. Resetting the state before passing the
    // exception on keeps later mouse moves from continuing a finished drag.
    FGridState = TgaGridState::gdsNormal;
    throw;
  }
  FGridState = TgaGridState::gdsNormal;
  TCustomControl::MouseUp(button, shift, x, y);
}

// These six defaults accept any drag. Descendants override them to refuse one by returning false,
// or to redirect it by changing the index and position, which are passed by reference.
bool TgaCustomGrid::BeginColumnDrag(Integer&, Integer&, TPoint) { return true; }
bool TgaCustomGrid::BeginRowDrag(Integer&, Integer&, TPoint) { return true; }
bool TgaCustomGrid::CheckColumnDrag(Integer&, Integer&, TPoint) { return true; }
bool TgaCustomGrid::CheckRowDrag(Integer&, Integer&, TPoint) { return true; }
bool TgaCustomGrid::EndColumnDrag(Integer&, Integer&, TPoint) { return true; }
bool TgaCustomGrid::EndRowDrag(Integer&, Integer&, TPoint) { return true; }

void TgaCustomGrid::DblClick() { TCustomControl::DblClick(); }

void TgaCustomGrid::WMTimer(TMessage& m) {
  if (m.WParam != intptr_t(kTimerId)) return;
  // Windows may still deliver a timer message that was queued before KillTimer, so a tick outside
  // a drag must do nothing.
  if (FGridState != TgaGridState::gdsSelecting && FGridState != TgaGridState::gdsRowMoving &&
      FGridState != TgaGridState::gdsColMoving)
    return;
  TPoint pt;
  // A timer message carries no pointer position, so the present one is fetched and converted to
  // client coordinates.
  GetCursorPos(pt);
  pt = ScreenToClient(pt);
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  if (FGridState == TgaGridState::gdsSelecting) {
    using D = TgaGridScrollDirectionItem;
    TgaGridScrollDirection dir;
    // Both axes are tested independently, so a pointer beyond a corner scrolls diagonally. While
    // it is over the visible cells the set stays empty, and MouseMove alone drives the selection.
    if (pt.X < di.Horz.LockedBoundary)
      dir.Include(D::sdtLeft);
    else if (pt.X > di.Horz.FullVisBoundary)
      dir.Include(D::sdtRight);
    if (pt.Y < di.Vert.LockedBoundary)
      dir.Include(D::sdtUp);
    else if (pt.Y > di.Vert.FullVisBoundary)
      dir.Include(D::sdtDown);
    if (!(dir == TgaGridScrollDirection{})) TimedScroll(dir);
    return;
  }
  TgaGridCoord cellHit = CalcCoordFromPoint(pt.X, pt.Y, di);
  if (FGridState == TgaGridState::gdsColMoving)
    MoveAndScroll(pt.X, cellHit.X, di, di.Horz, SB_HORZ, pt);
  else
    MoveAndScroll(pt.Y, cellHit.Y, di, di.Vert, SB_VERT, pt);
}

// Scrolls by moving the anchor one cell in the given directions: MoveAnchor brings the new anchor
// into view, and that shifts the grid. The limits keep it off the locked cells and inside the
// grid, so at the edge the ticks have no effect.
void TgaCustomGrid::TimedScroll(TgaGridScrollDirection direction) {
  using D = TgaGridScrollDirectionItem;
  TgaGridCoord newAnchor = FAnchor;
  if (direction.Contains(D::sdtLeft) && newAnchor.X > FLockFixedCols) --newAnchor.X;
  if (direction.Contains(D::sdtRight) && newAnchor.X < FColCount - 1) ++newAnchor.X;
  if (direction.Contains(D::sdtUp) && newAnchor.Y > FLockFixedRows) --newAnchor.Y;
  if (direction.Contains(D::sdtDown) && newAnchor.Y < FRowCount - 1) ++newAnchor.Y;
  if (!(newAnchor == FAnchor)) MoveAnchor(newAnchor);
}

// Ends an interaction without its result: a sized cell keeps its size and a dragged row or column
// its place. A selection stays as far as it had got.
void TgaCustomGrid::CancelMode() {
  switch (FGridState) {
    case TgaGridState::gdsSelecting:
      if (HandleAllocated()) KillTimer(Handle(), kTimerId);
      FTimerRunning = false;
      break;
    case TgaGridState::gdsColSizing:
    case TgaGridState::gdsRowSizing: ClearOverlay(); break;
    case TgaGridState::gdsColMoving:
    case TgaGridState::gdsRowMoving:
      ClearOverlay();
      if (HandleAllocated()) KillTimer(Handle(), kTimerId);
      FTimerRunning = false;
      break;
    default: break;
  }
  FGridState = TgaGridState::gdsNormal;
}

// The editor sees the message first, then the inherited handling, and the grid drops its own drag
// last.
void TgaCustomGrid::WMCancelMode(TMessage& m) {
  if (FInplaceEdit) FInplaceEdit->WindowProc(m);
  TCustomControl::Dispatch(m);
  CancelMode();
}

// The inherited handling comes first, because the press may create the editor on the way through
// MouseDown. The editor is then given the time of this very press.
void TgaCustomGrid::WMLButtonDown(TMessage& m) {
  TCustomControl::Dispatch(m);
  if (FInplaceEdit) FInplaceEdit->SetClickTime(Integer(GetMessageTime()));
}

void TgaCustomGrid::WMNCHitTest(TMessage& m) {
  TCustomControl::Dispatch(m);
  // Kept for WMSetCursor, whose message has no coordinates. Windows sends the hit test before the
  // cursor message, so the point is current by then.
  FHitTest = ScreenToClient(LParamToPoint(m.LParam));
}

void TgaCustomGrid::WMSetCursor(TMessage& m) {
  // The low word holds the hit-test code, which can be negative, hence the signed cast. Outside
  // the client area, as on the scroll bars, the inherited handling picks the cursor.
  if (int16_t(LoWord(m.LParam)) == HTCLIENT) {
    TgaGridState state = FGridState;
    // During a drag the grid's own state decides, so the sizing cursor stays even when the pointer
    // has left the line. Only an idle grid is tested for a line under the pointer.
    if (state == TgaGridState::gdsNormal) {
      TgaGridDrawInfo di;
      CalcDrawInfo(di);
      Integer index, pos, ofs;
      CalcSizingState(FHitTest.X, FHitTest.Y, state, index, pos, ofs, di);
    }
    if (state == TgaGridState::gdsRowSizing || state == TgaGridState::gdsColSizing) {
      // The screen's cursor for this message, not the control's property.
      ::SetCursor(HCURSOR(state == TgaGridState::gdsRowSizing ? crVSplit : crHSplit));
      m.Result = 1;
      return;
    }
  }
  TCustomControl::Dispatch(m);
}

// ---- selection and scrolling ------------------------------------------------

bool TgaCustomGrid::SelectCell(Integer, Integer) { return true; }

void TgaCustomGrid::FocusCell(Integer aCol, Integer aRow, bool moveAnchor) {
  MoveCurrent(aCol, aRow, moveAnchor, true);
  UpdateEdit();
  Click();
}

// The central change of the current cell. An index outside the grid throws, whereas a refusal by
// SelectCell silently leaves everything as it was. Locked cells are not refused here; keeping off
// them is up to the callers.
void TgaCustomGrid::MoveCurrent(Integer aCol, Integer aRow, bool moveAnchor, bool show) {
  if (aCol < 0 || aRow < 0 || aCol >= FColCount || aRow >= FRowCount) throw EgaInvalidGridOperation(SGridIndexOutOfRange);
  if (!SelectCell(aCol, aRow)) return;
  // Taken before the fields change, since InvalidateSelectionDiff needs the old selection to
  // compare with the new one.
  TgaGridRect oldSel = Selection();
  TgaGridCoord oldCurrent = FCurrent;
  FCurrent = {aCol, aRow};
  // FCurrent has already moved, yet the text goes to the right cell: HideEdit stores it by
  // FInplaceCol and FInplaceRow, the cell it was loaded for.
  if (!AlwaysShowEditor(aCol)) HideEditor();
  if (moveAnchor || !FOptions.Contains(O::goRangeSelect)) {
    FAnchor = FCurrent;
    if (FOptions.Contains(O::goRowSelect)) FAnchor.X = FColCount - 1;
  }
  // Scrolling comes before the repaint requests, so these mark the cells at their new places on
  // screen.
  if (show) ClampInView(FCurrent);
  InvalidateSelectionDiff(oldSel);
  InvalidateCell(oldCurrent.X, oldCurrent.Y);
  InvalidateCell(aCol, aRow);
}

void TgaCustomGrid::MoveAnchor(TgaGridCoord newAnchor) {
  // Without range selection, or with editing enabled, there is no range to extend and the current
  // cell itself moves. Otherwise FCurrent stays and only the anchor end of the selection changes.
  if (!FOptions.Contains(O::goRangeSelect) || FOptions.Contains(O::goEditing)) {
    MoveCurrent(newAnchor.X, newAnchor.Y, true, true);
    return;
  }
  TgaGridRect oldSel = Selection();
  FAnchor = newAnchor;
  if (FOptions.Contains(O::goRowSelect)) FAnchor.X = FColCount - 1;
  // Uses the cell passed in and not FAnchor. With row selection FAnchor.X is the last column, and
  // bringing that into view would scroll the grid sideways.
  ClampInView(newAnchor);
  InvalidateSelectionDiff(oldSel);
}

// Scrolls just when the cell is not fully visible. A cell before the view becomes its first cell;
// one past the end sets the position that CalcMaxTopLeft gives for that cell. The axes are treated
// separately, so a vertical move leaves the columns where they are.
void TgaCustomGrid::ClampInView(TgaGridCoord coord) {
  if (!HandleAllocated()) return;
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  auto inView = [](const TgaGridAxisDrawInfo& axis, Integer c) {
    return c <= axis.LastFullVisibleCell && (c < axis.LockFixedCellCount || c >= axis.FirstGridCell);
  };
  if (inView(di.Horz, coord.X) && inView(di.Vert, coord.Y)) return;
  // Pending areas are painted while FTopLeft still has its old value, before the picture is
  // shifted.
  Update();
  TgaGridCoord old = FTopLeft;
  TgaGridCoord maxTopLeft = CalcMaxTopLeft(coord, di);
  if (coord.X < FTopLeft.X)
    FTopLeft.X = std::max(coord.X, FLockFixedCols);
  else if (coord.X > di.Horz.LastFullVisibleCell)
    FTopLeft.X = maxTopLeft.X;
  if (coord.Y < FTopLeft.Y)
    FTopLeft.Y = std::max(coord.Y, FLockFixedRows);
  else if (coord.Y > di.Vert.LastFullVisibleCell)
    FTopLeft.Y = maxTopLeft.Y;
  if (!(old == FTopLeft)) TopLeftMoved(old);
}

// Applies the lower limit only. Callers must keep the position from going past the last useful
// one, as KeyDown, ModifyScrollBar and UpdateScrollRange do with their own clamps.
void TgaCustomGrid::MoveTopLeft(Integer aLeft, Integer aTop) {
  aLeft = std::max(aLeft, FLockFixedCols);
  aTop = std::max(aTop, FLockFixedRows);
  if (aLeft == FTopLeft.X && aTop == FTopLeft.Y) return;
  Update();
  TgaGridCoord old = FTopLeft;
  FTopLeft = {aLeft, aTop};
  TopLeftMoved(old);
}

// Brings the scroll bars, the picture and the editor into line with a new top-left cell. FTopLeft
// must already hold the new position, and the argument the old one.
void TgaCustomGrid::TopLeftMoved(TgaGridCoord oldTopLeft) {
  UpdateScrollPos();
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  // The pixel distance between the old and the new first cell, or false
  // when it exceeds the scrolling area (then the grid repaints).
  auto calcScroll = [](const TgaGridAxisDrawInfo& axis, Integer oldPos, Integer newPos, Integer& amount) {
    amount = 0;
    Integer lo = std::min(oldPos, newPos), hi = std::max(oldPos, newPos);
    Integer area = axis.GridExtent - axis.LockedBoundary;
    for (Integer i = lo; i < hi; ++i) {
      Integer ext = axis.GetExtent(i);
      if (ext <= 0) continue;
      amount += ext + axis.EffectiveLineWidth;
      if (amount > area) return false;
    }
    // Moving forward shifts the picture back, hence the sign. From column 3 to 5 with widths 60
    // and 80 and lines of 1, the amount is 61 + 81 = 142, so the cells move by -142.
    if (oldPos < newPos) amount = -amount;
    return true;
  };
  Integer dx = 0, dy = 0;
  if (calcScroll(di.Horz, oldTopLeft.X, FTopLeft.X, dx) && calcScroll(di.Vert, oldTopLeft.Y, FTopLeft.Y, dy))
    ScrollDataInfo(dx, dy, di);
  else
    InvalidateGrid();
  TopLeftChanged();
}

void TgaCustomGrid::TopLeftChanged() {
  // The editor is a separate window, so after a scroll it has to be placed on its cell again.
  if (FEditorMode && FInplaceEdit) FInplaceEdit->UpdateLoc(CellRect(Col(), Row()));
}

void TgaCustomGrid::ScrollData(Integer dx, Integer dy) {
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  ScrollDataInfo(dx, dy, di);
}

void TgaCustomGrid::ScrollDataInfo(Integer dx, Integer dy, TgaGridDrawInfo& di) {
  if (!HandleAllocated()) return;
  if (dx == 0 && dy == 0) return;
  uint32_t flags = SW_INVALIDATE | (FDefaultDrawing ? 0 : SW_ERASE);
  HWND h = Handle();
  Integer width = di.Horz.GridExtent, height = di.Vert.GridExtent;
  // The overlay moves with nothing: it is drawn again after the paint.
  if (FOverlay.Shown) InvalidateOverlay();
  // A move along one axis takes the locked titles of that axis with the data in one call. A move
  // along both needs three: the titles shift only sideways, the row headers only up or down, and
  // the data both ways. The corner stays still.
  if (dy == 0) {
    TRect area{di.Horz.LockedBoundary, 0, width, ClientHeight()};
    ScrollWindowEx(h, dx, 0, &area, &area, nullptr, nullptr, flags);
  } else if (dx == 0) {
    TRect area{0, di.Vert.LockedBoundary, width, height};
    ScrollWindowEx(h, 0, dy, &area, &area, nullptr, nullptr, flags);
  } else {
    TRect titles{di.Horz.LockedBoundary, 0, width, di.Vert.LockedBoundary};
    ScrollWindowEx(h, dx, 0, &titles, &titles, nullptr, nullptr, flags);
    TRect headers{0, di.Vert.LockedBoundary, di.Horz.LockedBoundary, height};
    ScrollWindowEx(h, 0, dy, &headers, &headers, nullptr, nullptr, flags);
    TRect data{di.Horz.LockedBoundary, di.Vert.LockedBoundary, width, height};
    ScrollWindowEx(h, dx, dy, &data, &data, nullptr, nullptr, flags);
  }
  if (FOptions.Contains(O::goRowSelect)) InvalidateRect(Selection());
  if (FFooter) InvalidateFooter();
  if (FOverlay.Shown) InvalidateOverlay();
}

// Counts the shown columns from the first unlocked one up to, but not including, ABefore.
// NthShownScrollingCol goes the other way with a count from zero: if column 2 of columns 1 to 4 is
// hidden, one shown column lies before column 3, and number 1 is column 3. It returns ALast when
// the columns run out.
Integer TgaCustomGrid::ShownScrollingCols(Integer ABefore) {
  Integer n = 0;
  for (Integer c = FLockFixedCols; c < ABefore && c < FColCount; ++c)
    if (GetColWidths(c) > 0) ++n;
  return n;
}

Integer TgaCustomGrid::NthShownScrollingCol(Integer AN, Integer ALast) {
  Integer c = FLockFixedCols;
  while (c < ALast && (GetColWidths(c) <= 0 || AN > 0)) {
    if (GetColWidths(c) > 0) --AN;
    ++c;
  }
  return c;
}

void TgaCustomGrid::UpdateScrollPos() {
  if (!HandleAllocated() || FScrollBars == TScrollStyle::ssNone) return;
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  TgaGridCoord maxTopLeft = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
  auto setPos = [&](int bar, Integer pos) {
    TScrollInfo si;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(Handle(), bar, si, true);
  };
  if (FScrollBars == TScrollStyle::ssHorizontal || FScrollBars == TScrollStyle::ssBoth) {
    if (FColCount == 1) {
      // A single column scrolls by pixels, so its position is the pixel offset and not a share of
      // 127.
      setPos(SB_HORZ, FColOffset);
    } else {
      // Shown columns count once each whether narrow or wide, so the thumb
      // is the share of the steps between the shown scrolling columns
      // passed, not of pixels; hidden ones do not count. With n shown
      // columns there are n - 1 steps from the first to the last: the
      // second of seven stands at 1/6. A left column before the first
      // shown one (hidden columns ahead of it) counts columns instead.
      const Integer shown = ShownScrollingCols(FColCount);
      const Integer firstShown = NthShownScrollingCol(0, FColCount);
      if (shown >= 1 && FTopLeft.X >= firstShown)
        // One shown column has no step to take: its thumb stays at 0.
        setPos(SB_HORZ, ScrollMulDiv(ShownScrollingCols(FTopLeft.X), 127, shown - 1));
      else
        setPos(SB_HORZ, ScrollMulDiv(FTopLeft.X - FLockFixedCols, 127, maxTopLeft.X - FLockFixedCols));
    }
  }
  // Rows are placed on a scale from 0 to 127. With one locked row, top row 11 and largest top row
  // 41, the position is 10 * 127 / 40, rounded to 32.
  if (FScrollBars == TScrollStyle::ssVertical || FScrollBars == TScrollStyle::ssBoth)
    setPos(SB_VERT, ScrollMulDiv(FTopLeft.Y - FLockFixedRows, 127, maxTopLeft.Y - FLockFixedRows));
}

// Decides which bars are needed, in two passes, because one bar takes space that may make the
// other necessary. If a vertical bar of 17 pixels leaves 283 of 300, columns that fitted before
// may no longer do so, and the second pass then asks for the horizontal bar too. The second pass
// can add a bar but does not take one away.
void TgaCustomGrid::UpdateScrollRange() {
  if (!HandleAllocated() || !Showing()) return;
  bool horzBar = FScrollBars == TScrollStyle::ssHorizontal || FScrollBars == TScrollStyle::ssBoth;
  bool vertBar = FScrollBars == TScrollStyle::ssVertical || FScrollBars == TScrollStyle::ssBoth;
  HWND h = Handle();
  Integer width = ClientWidth(), height = ClientHeight();
  // The client area without the bars shown now, then the bars that area needs.
  if (IsScrollBarVisible(h, SB_HORZ)) height += GetSystemMetrics(SM_CYHSCROLL);
  if (IsScrollBarVisible(h, SB_VERT)) width += GetSystemMetrics(SM_CXVSCROLL);
  TgaGridDrawInfo di;
  CalcDrawInfoXY(di, width, height);
  TgaGridCoord maxTopLeft = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
  bool needH = horzBar && (FColCount == 1 ? di.Horz.GridBoundary > width : maxTopLeft.X > FLockFixedCols);
  bool needV = vertBar && maxTopLeft.Y > FLockFixedRows;
  if (needH) height -= GetSystemMetrics(SM_CYHSCROLL);
  if (needV) width -= GetSystemMetrics(SM_CXVSCROLL);
  CalcDrawInfoXY(di, width, height);
  maxTopLeft = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
  if (!needH && horzBar) needH = FColCount == 1 ? GetColWidths(0) > width : maxTopLeft.X > FLockFixedCols;
  if (!needV && vertBar) needV = maxTopLeft.Y > FLockFixedRows;
  auto setRange = [&](int bar, bool need, Integer max) {
    TScrollInfo si;
    si.fMask = SIF_RANGE;
    si.nMin = 0;
    si.nMax = need ? max : 0;
    SetScrollInfo(h, bar, si, true);
    ShowScrollBar(h, bar, need);
  };
  // A single column scrolls by pixels: its bar counts them.
  Integer horzMax = FColCount == 1 ? std::max(GetColWidths(0) - (width - di.Horz.LockedBoundary), 0) : 127;
  if (horzBar) setRange(SB_HORZ, needH && horzMax > 0, horzMax);
  if (vertBar) setRange(SB_VERT, needV, 127);
  // Showing or hiding a bar changes the client area, and the resulting WM_SIZE can enter this
  // method again through WMSize. The measures are therefore taken afresh from the window as it is
  // now.
  CalcDrawInfo(di);
  maxTopLeft = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, di);
  if (FColCount == 1) {
    Integer maxOfs = std::max(GetColWidths(0) - (ClientWidth() - di.Horz.LockedBoundary), 0);
    // A window that has grown or a column that has shrunk can leave the offset too large; it is
    // pulled back so that no empty space follows the column.
    if (FColOffset > maxOfs) {
      FColOffset = maxOfs;
      InvalidateGrid();
    }
  }
  // Moves the view back when the last cells would otherwise leave unused space behind them. The
  // minimum is taken for each axis, so an axis that is within its limit keeps its position.
  if (FTopLeft.X > maxTopLeft.X || FTopLeft.Y > maxTopLeft.Y)
    MoveTopLeft(std::min(FTopLeft.X, maxTopLeft.X), std::min(FTopLeft.Y, maxTopLeft.Y));
  UpdateScrollPos();
}

// Carries out one scroll bar action, for the scroll messages and for MoveAndScroll during a drag.
// It works out a new first cell and passes it to MoveTopLeft, which updates the bars; the
// single-column case changes FColOffset instead and returns early.
void TgaCustomGrid::ModifyScrollBar(Integer scrollBar, Integer scrollCode, Integer pos, bool) {
  if (Visible() && CanFocus() && TabStop() && !ComponentState().Contains(TComponentStateItem::csDesigning)) SetFocus();
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  bool thumbTracking = FOptions.Contains(O::goThumbTracking);

  if (scrollBar == SB_HORZ && FColCount == 1) {
    // One column wider than the window scrolls by pixels.
    Integer w = GetColWidths(0);
    Integer c = ClientWidth() - di.Horz.LockedBoundary;
    // The part of the column that does not fit: a column of 500 with 260 pixels beside the locked
    // area can be shifted by 240 at most. A column that fits gives 0.
    Integer maxOfs = std::max(w - c, 0);
    Integer ofs = FColOffset;
    switch (scrollCode) {
      case SB_LINEUP: ofs -= Canvas()->TextWidth("0"); break;
      case SB_LINEDOWN: ofs += Canvas()->TextWidth("0"); break;
      case SB_PAGEUP: ofs -= c; break;
      case SB_PAGEDOWN: ofs += c; break;
      case SB_THUMBPOSITION: ofs = pos; break;
      case SB_THUMBTRACK:
        if (thumbTracking) ofs = pos;
        break;
      case SB_TOP: ofs = 0; break;
      case SB_BOTTOM: ofs = maxOfs; break;
      default: return;
    }
    ofs = std::clamp(ofs, 0, maxOfs);
    if (ofs == FColOffset) return;
    Integer old = FColOffset;
    FColOffset = ofs;
    // A larger offset moves the picture left: from 20 to 28 the shift is -8.
    ScrollData(old - ofs, 0);
    InvalidateRect(TgaGridRect{0, 0, 0, FLockFixedRows});
    Update();
    UpdateScrollPos();
    return;
  }

  const TgaGridAxisDrawInfo& axis = scrollBar == SB_HORZ ? di.Horz : di.Vert;
  Integer minCell = axis.LockFixedCellCount;
  Integer maxCell = CalcMaxCell(axis, axis.GridCellCount - 1);
  Integer first = axis.FirstGridCell;
  Integer result = first;
  Integer step = 0;  // the direction a repeated step keeps over hidden cells
  switch (scrollCode) {
    case SB_LINEUP: result = first - 1; step = -1; break;
    case SB_LINEDOWN: result = first + 1; step = 1; break;
    // Page Up goes back to the cell from which the present first one still fits, and Page Down
    // makes the last full cell the first. Both move by at least one, so a cell larger than the
    // window cannot stop the paging.
    case SB_PAGEUP: result = first - std::max(first - CalcMaxCell(axis, first), 1); step = -1; break;
    case SB_PAGEDOWN: result = first + std::max(axis.LastFullVisibleCell - first, 1); step = 1; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // Without goThumbTracking the grid waits for SB_THUMBPOSITION, which comes when the thumb is
      // released.
      if (scrollCode == SB_THUMBTRACK && !thumbTracking) return;
      // Reverses the scale of UpdateScrollPos. With seven shown columns the second stands at 127 /
      // 6, rounded to 21, and 21 * 6 / 127 rounds back to step 1. For rows, position 32 over 40
      // steps gives 10, which is row 11 with one locked row.
      if (scrollBar == SB_HORZ)
        // The position counts the steps between shown columns, as the
        // thumb does, so a thumb put where a column set it scrolls back to
        // that column.
        result = NthShownScrollingCol(
            ScrollMulDiv(pos, std::max(ShownScrollingCols(axis.GridCellCount) - 1, 0), 127), maxCell);
      else
        result = minCell + ScrollMulDiv(pos, maxCell - minCell, 127);
      break;
    case SB_TOP: result = minCell; break;
    case SB_BOTTOM: result = maxCell; break;
    default: return;
  }
  // Hidden cells are no place to stop on; the walk stays inside the range.
  while (step != 0 && result > minCell && result < maxCell && axis.GetExtent(result) <= 0) result += step;
  result = std::clamp(result, minCell, std::max(maxCell, minCell));
  if (scrollBar == SB_HORZ)
    MoveTopLeft(result, TopRow());
  else
    MoveTopLeft(LeftCol(), result);
}

void TgaCustomGrid::WMHScroll(TMessage& m) {
  // The low word is the scroll code and the high word the thumb position, read as a signed 16-bit
  // number.
  ModifyScrollBar(SB_HORZ, Integer(uint16_t(m.WParam)), Integer(int16_t(uint16_t(uint32_t(m.WParam) >> 16))), true);
}

void TgaCustomGrid::WMVScroll(TMessage& m) {
  ModifyScrollBar(SB_VERT, Integer(uint16_t(m.WParam)), Integer(int16_t(uint16_t(uint32_t(m.WParam) >> 16))), true);
}

void TgaCustomGrid::WMSize(TMessage& m) {
  TCustomControl::Dispatch(m);
  UpdateScrollRange();
  if (FFooter) InvalidateGrid();
}

// ---- editor -----------------------------------------------------------------

bool TgaCustomGrid::AlwaysShowEditor(Integer) { return FOptions.Contains(O::goAlwaysShowEditor); }
bool TgaCustomGrid::CanEditAcceptKey(char) { return true; }
bool TgaCustomGrid::CanEditModify() { return FCanEditModify; }

// The one condition for a visible editor, tested by UpdateEdit and MouseDown. FEditorMode says
// that editing is wanted; the rest says whether it is possible now, which needs a window and
// either the focus or a permanently shown editor.
bool TgaCustomGrid::CanEditShow() {
  return FOptions.Contains(O::goEditing) && !FOptions.Contains(O::goRowSelect) && FEditorMode &&
         !ComponentState().Contains(TComponentStateItem::csDesigning) && HandleAllocated() &&
         (AlwaysShowEditor(Col()) || IsActiveControl());
}

void TgaCustomGrid::EditKeyDownEvent(Word& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

// Sets the wish and lets UpdateEdit decide. The mode can therefore be on with no editor in sight,
// and HideEditor is what ends it; HideEdit takes only the window away.
void TgaCustomGrid::ShowEditor() {
  FEditorMode = true;
  UpdateEdit();
}

void TgaCustomGrid::HideEditor() {
  FEditorMode = false;
  HideEdit();
}

// The editor is opened first and the character then posted to it. A newly loaded text is fully
// selected, so the typed character replaces it.
void TgaCustomGrid::ShowEditorChar(char ch) {
  ShowEditor();
  if (FInplaceEdit) PostMessage(FInplaceEdit->Handle(), WM_CHAR, static_cast<unsigned char>(ch), 0);
}

// Creates the editor on first use, loads it when the current cell is not the one it holds, and
// places it over the cell. It can be called after any change, since it does nothing when the
// editor may not be shown.
void TgaCustomGrid::UpdateEdit() {
  if (!CanEditShow()) return;
  auto load = [&] {
    // The editor's own text changes while it loads notify the grid; the
    // cell is recorded after them, so they cannot write the half-loaded
    // text into it.
    FInplaceCol = -1;
    FInplaceRow = -1;
    FInplaceEdit->UpdateContents();
    FInplaceCol = Col();
    FInplaceRow = Row();
    // An edit limit of -1 marks the cell as read-only, which CanEditModify reports.
    FCanEditModify = FInplaceEdit->EditLimit() != -1;
    FInplaceEdit->SelectAll();
  };
  if (!FInplaceEdit) {
    FInplaceEdit = CreateEditor();
    if (!FInplaceEdit->HasOwnView()) FInplaceEdit->SetGridView(FGridView);
    FInplaceEdit->SetParent(this);
    load();
  } else if (Col() != FInplaceCol || Row() != FInplaceRow) {
    // Stores the text of the previous cell before the next one is loaded over it.
    HideEdit();
    load();
  }
  // Tested again because loading and storing text call overridable code, which can end the editor
  // mode.
  if (CanEditShow()) FInplaceEdit->Move(CellRect(Col(), Row()));
}

void TgaCustomGrid::UpdateText() {
  // The text belongs to the cell it was loaded for, which is no longer the
  // current cell when the editor hides because the current cell moved.
  if (FInplaceEdit && FInplaceCol != -1 && FInplaceRow != -1)
    SetEditText(FInplaceCol, FInplaceRow, FInplaceEdit->Text());
}

// The order matters. The text is stored while FInplaceCol and FInplaceRow still name its cell;
// they are cleared before the window is hidden, so a change reported from then on is not stored.
// The -1 also makes the next UpdateEdit load the text anew.
void TgaCustomGrid::HideEdit() {
  if (FInplaceEdit) UpdateText();
  FInplaceCol = -1;
  FInplaceRow = -1;
  if (FInplaceEdit) FInplaceEdit->Hide();
}

String TgaCustomGrid::EditorText() const { return FInplaceEdit ? FInplaceEdit->Text() : String(); }

void TgaCustomGrid::WMCommand(TMessage& m) {
  if (FInplaceEdit && FInplaceEdit->HandleAllocated() && HWND(m.LParam) == FInplaceEdit->Handle()) {
    // The text is written to the grid at each change, not just when the editor closes. While a
    // cell is being loaded FInplaceCol is -1, and UpdateText skips the notification.
    if ((uint32_t(m.WParam) >> 16) == EN_CHANGE) UpdateText();
    return;
  }
  TCustomControl::Dispatch(m);
}

void TgaCustomGrid::WMKillFocus(TMessage& m) {
  TCustomControl::Dispatch(m);
  // WParam names the window receiving the focus. Its passing to the grid's own editor does not
  // count as leaving the grid, or the editor would be hidden as soon as it was used.
  if (FInplaceEdit && FInplaceEdit->HandleAllocated() && HWND(m.WParam) == FInplaceEdit->Handle()) return;
  InvalidateRect(Selection());
  // HideEdit leaves FEditorMode on, so WMSetFocus can bring the editor back when the focus
  // returns.
  HideEdit();
}

void TgaCustomGrid::WMSetFocus(TMessage& m) {
  TCustomControl::Dispatch(m);
  if (FInplaceEdit && FInplaceEdit->HandleAllocated() && HWND(m.WParam) == FInplaceEdit->Handle()) return;
  InvalidateRect(Selection());
  UpdateEdit();
}

// ---- message dispatch ---------------------------------------------------------

void TgaCustomGrid::WndProc(TMessage& m) { TCustomControl::WndProc(m); }

// Sends the grid's messages to their handlers and the rest to the base class. Handlers that need
// the inherited work call TCustomControl::Dispatch themselves; calling this method with the same
// message would come straight back to them.
void TgaCustomGrid::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_GridChange: CMGridChange(m); return;
    case WM_CHAR: WMChar(m); return;
    case WM_GETDLGCODE: WMGetDlgCode(m); return;
    case CM_WANTSPECIALKEY:
      // Claims Enter while editing is enabled, so that the form does not use it for its default
      // button and it arrives at KeyPress to toggle the editor.
      if (Word(m.WParam) == VK_RETURN && FOptions.Contains(O::goEditing)) {
        m.Result = 1;
        return;
      }
      TCustomControl::Dispatch(m);
      return;
    case WM_TIMER: WMTimer(m); return;
    case WM_HSCROLL: WMHScroll(m); return;
    case WM_VSCROLL: WMVScroll(m); return;
    case WM_KILLFOCUS: WMKillFocus(m); return;
    case WM_SETFOCUS: WMSetFocus(m); return;
    case WM_COMMAND: WMCommand(m); return;
    case WM_CANCELMODE: WMCancelMode(m); return;
    case CM_CANCELMODE:
      if (FInplaceEdit) FInplaceEdit->WindowProc(m);
      TCustomControl::Dispatch(m);
      CancelMode();
      return;
    case WM_LBUTTONDOWN: WMLButtonDown(m); return;
    case WM_NCHITTEST: WMNCHitTest(m); return;
    case WM_SETCURSOR: WMSetCursor(m); return;
    case WM_SIZE: WMSize(m); return;
    case WM_PAINT: WMPaint(m); return;
    case WM_ERASEBKGND: WMEraseBkgnd(m); return;
    case CM_FONTCHANGED:
      TCustomControl::Dispatch(m);
      // The editor copies the grid's font, so the inherited handling has to come first.
      if (FInplaceEdit) FInplaceEdit->Font()->Assign(Font());
      return;
    case CM_CTL3DCHANGED:
      TCustomControl::Dispatch(m);
      RecreateWnd();
      return;
    case CM_SHOWINGCHANGED:
      TCustomControl::Dispatch(m);
      // UpdateScrollRange does nothing while the grid is hidden, so the bars are worked out once
      // it appears.
      if (Showing()) UpdateScrollRange();
      return;
    default: TCustomControl::Dispatch(m);
  }
}
