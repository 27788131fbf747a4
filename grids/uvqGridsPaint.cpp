// uvqGridsPaint: the grid's painting: grid lines region by region, cells
// region by region, the footer band, the areas beyond the cells, and the
// XOR overlay of a sizing or move drag.
//
// A paint costs what the visible cells cost: every walk starts at the
// region's first cell and stops at the region's far pixel bound.
#include <algorithm>

#include "platform/ui/Windows.h"
#include "grids/uvqGrids.h"

namespace {

using O = TgaGridOption;
using DS = TgaGridDrawStateItem;

// The right and bottom edges are exclusive, so rectangles that merely touch don't intersect:
// a.Right = 10 against b.Left = 10 gives false.
bool Intersects(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Both ends count as inside here, unlike in Intersects: a selection with Left = Right = 3 still
// holds column 3.
bool InGridRect(Integer col, Integer row, const TgaGridRect& r) {
  return col >= r.Left && col <= r.Right && row >= r.Top && row <= r.Bottom;
}

// One band of cells along an axis: its first cell and its pixel range.
struct TBand {
  // Stop is exclusive. The footer band uses row -1 as its First.
  Integer First;
  Integer Start, Stop;
};

}  // namespace

void TgaCustomGrid::InvalidateClient(const TRect& r, bool erase) {
  if (!HandleAllocated()) return;
  ::InvalidateRect(Handle(), &r, erase);
}

void TgaCustomGrid::RecreateWindow() { RecreateWnd(); }

// A call that arrives while the lock is held only records that a paint is due. The lock is also
// held during the drawing itself, so a nested Paint is deferred in the same way, and the catch
// block releases it before rethrowing so that the count stays balanced. Lines go first, and body
// cells then fill only their own rectangles, leaving the line gaps between them as PaintLines drew
// them.
void TgaCustomGrid::Paint() {
  if (FPaintLock >= 1) {
    FPaintPending = true;
    return;
  }
  LockPaint();
  try {
    TgaGridDrawInfo di;
    CalcDrawInfo(di);
    PaintLines(di);
    PaintCells(di, Canvas()->ClipRect());
    PaintBorder();
  } catch (...) {
    UnlockPaint();
    throw;
  }
  UnlockPaint();
}

// Splits the grid into fixed, locked and scrolling bands on each axis and strokes each
// combination. A line option that is off doesn't skip the stroke: the line is drawn in the
// region's background colour, so the gap between cells is still painted.
void TgaCustomGrid::PaintLines(const TgaGridDrawInfo& di) {
  const TgaGridAxisDrawInfo& H = di.Horz;
  const TgaGridAxisDrawInfo& V = di.Vert;
  if (H.EffectiveLineWidth <= 0 && V.EffectiveLineWidth <= 0) return;
  TCanvas* c = Canvas();
  TColor lineColor = Color() == clSilver ? clGray : LineCellsColor;

  // One poly-polyline per axis and region; the buffers hold as many strokes
  // as cells can be visible, two points each.
  Integer capacity = std::max(H.LastFullVisibleCell - LeftCol() + FLockFixedCols,
                              V.LastFullVisibleCell - TopRow() + FLockFixedRows) + 3;
  // Both buffers are shared by each axisLines call; flush empties them but they are reused. With
  // LastFullVisibleCell 12, LeftCol 5 and two locked or fixed columns, the column side gives 12 -
  // 5 + 2 + 3 = 12 strokes, hence 24 points.
  std::vector<TPoint> points;
  std::vector<uint32_t> counts;
  points.reserve(size_t(capacity) * 2);
  counts.reserve(size_t(capacity));

  auto setPen = [&](TColor color, Integer lw) {
    c->Pen()->SetMode(TPenMode::pmCopy);
    c->Pen()->SetStyle(TPenStyle::psSolid);
    c->Pen()->SetWidth(lw);
    c->Pen()->SetColor(color);
  };
  auto flush = [&] {
    if (!counts.empty()) c->PolyPolyline(points.data(), counts.data(), Integer(counts.size()));
    points.clear();
    counts.clear();
  };

  // Strokes after each shown cell of one axis, across the other axis's range.
  auto axisLines = [&](const TgaGridAxisDrawInfo& axis, const TBand& band, Integer acrossStart, Integer acrossStop,
                       bool vertical, TColor color) {
    Integer lw = axis.EffectiveLineWidth;
    if (lw <= 0) return;
    // pos is the far edge of the cell just passed, and the pen is centred in the gap after it.
    // With Start 0, a cell of 64 and a line width of 3, the stroke lies at 64 + 1 = 65, covers 64
    // to 66, and the next cell starts at 67.
    Integer pos = band.Start;
    Integer half = lw / 2;
    for (Integer i = band.First; i < axis.GridCellCount && pos < band.Stop && Integer(counts.size()) < capacity; ++i) {
      // Only scrolling cells are held to this limit: one that is cut off at the far side gets no
      // stroke after it. Fixed and locked cells are exempt because their indexes lie below
      // LockFixedCellCount.
      if (i >= axis.LockFixedCellCount && i > axis.LastFullVisibleCell) break;
      Integer ext = axis.GetExtent(i);
      // A hidden cell adds neither a stroke nor a line width. PaintCells skips such cells the same
      // way, which keeps both walks on the same pixels.
      if (ext <= 0) continue;
      pos += ext;
      if (vertical) {
        points.push_back({pos + half, acrossStart});
        points.push_back({pos + half, acrossStop});
      } else {
        points.push_back({acrossStart, pos + half});
        points.push_back({acrossStop, pos + half});
      }
      counts.push_back(2);
      pos += lw;
    }
    setPen(color, lw);
    flush();
  };

  // The vertical strokes walk the columns and span the rows' pixel range, the horizontal ones the
  // reverse. An empty band on either axis leaves nothing to draw.
  auto region = [&](const TBand& cols, const TBand& rows, bool fixedOpts, TColor onColor, TColor offColor) {
    if (cols.Start >= cols.Stop || rows.Start >= rows.Stop) return;
    bool vertOn = FOptions.Contains(fixedOpts ? O::goFixedVertLine : O::goVertLine);
    bool horzOn = FOptions.Contains(fixedOpts ? O::goFixedHorzLine : O::goHorzLine);
    axisLines(H, cols, rows.Start, rows.Stop, true, vertOn ? onColor : offColor);
    axisLines(V, rows, cols.Start, cols.Stop, false, horzOn ? onColor : offColor);
  };

  // Columns can also be scrolled by part of a cell: with LockedBoundary 100 and FColOffset 20, the
  // first scrolling column starts at 80. Rows have no such offset.
  TBand fixedC{0, 0, H.FixedCellsBoundary}, lockedC{H.LockedFirstCell, H.FixedCellsBoundary, H.LockedBoundary},
      scrollC{FTopLeft.X, H.LockedBoundary - FColOffset, H.GridBoundary};
  TBand fixedR{0, 0, V.FixedCellsBoundary}, lockedR{V.LockedFirstCell, V.FixedCellsBoundary, V.LockedBoundary},
      scrollR{FTopLeft.Y, V.LockedBoundary, V.GridBoundary};

  // A region that is fixed on either axis takes the fixed line options and colours; only the last
  // four regions use the normal ones.
  region(fixedC, fixedR, true, LineFixColor, FFixedColor);
  region(lockedC, fixedR, true, LineFixColor, FFixedColor);
  region(scrollC, fixedR, true, LineFixColor, FFixedColor);
  region(fixedC, lockedR, true, LineFixColor, FFixedColor);
  region(fixedC, scrollR, true, LineFixColor, FFixedColor);
  region(lockedC, lockedR, false, lineColor, Color());
  region(scrollC, lockedR, false, lineColor, Color());
  region(lockedC, scrollR, false, lineColor, Color());
  region(scrollC, scrollR, false, lineColor, Color());

  auto line = [&](TColor color, Integer lw, Integer x1, Integer y1, Integer x2, Integer y2) {
    setPen(color, lw);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  if (FLockedCols > 0) {
    // Centre of the gap that closes the last locked column: boundary 200 and width 3 give 200 - 3
    // + 1 = 198, covering 197 to 199. It is drawn after the regions so that it replaces their
    // stroke there.
    Integer x = H.LockedBoundary - FGridLineWidth + FGridLineWidth / 2;
    line(GetSeparateLineColor(), FGridLineWidth, x, V.FixedCellsBoundary, x, V.GridBoundary);
  }

  if (FFooter) {
    Integer footerTop = ClientHeight() - InternalFooterHeight();
    Integer vlw = V.EffectiveLineWidth;
    // The band starts one line width above the footer so that the column strokes reach into the
    // top line's strip. Only Start and Stop are used here; the row index isn't walked.
    TBand footerR{-1, footerTop - vlw, ClientHeight()};
    // The footer row has no line below it: only the column lines.
    auto footerRegion = [&](const TBand& cols, bool fixedOpts, TColor onColor, TColor offColor) {
      if (cols.Start >= cols.Stop) return;
      bool vertOn = FOptions.Contains(fixedOpts ? O::goFixedVertLine : O::goVertLine);
      axisLines(H, cols, footerR.Start, footerR.Stop, true, vertOn ? onColor : offColor);
    };
    footerRegion(fixedC, true, clBlack, FFixedColor);
    footerRegion(lockedC, true, lineColor, Color());
    footerRegion(scrollC, false, lineColor, Color());
    if (vlw > 0) {
      // Drawn after the column strokes, so the top line runs over them. With a client height of
      // 300, a footer of 20 and a line width of 1, footerTop is 280 and y is 279, just above the
      // area PaintCells clips the footer to.
      Integer y = footerTop - vlw + vlw / 2;
      line(clBlack, vlw, 0, y, H.FixedCellsBoundary, y);
      line(clSilver, vlw, H.FixedCellsBoundary, y, H.GridBoundary, y);
    }
  }
}

// Visits the same bands as PaintLines, then paints the footer, the row focus frame and the empty
// areas. Cells outside clip are measured but not drawn.
void TgaCustomGrid::PaintCells(const TgaGridDrawInfo& di, TRect clip) {
  const TgaGridAxisDrawInfo& H = di.Horz;
  const TgaGridAxisDrawInfo& V = di.Vert;
  TCanvas* c = Canvas();
  TgaGridRect sel = Selection();
  bool active = IsActiveControl();
  bool editing = FOptions.Contains(O::goEditing) && FEditorMode;

  // The 3-D frame of fixed cells follows the fixed line options.
  uint32_t frame1 = 0, frame2 = 0;
  // The frame is split in two because each cell's raised edge is drawn in two passes: right and
  // bottom, then left and top. With both options off no edge is drawn.
  if (FOptions.Contains(O::goFixedVertLine)) {
    frame1 |= BF_RIGHT;
    frame2 |= BF_LEFT;
  }
  if (FOptions.Contains(O::goFixedHorzLine)) {
    frame1 |= BF_BOTTOM;
    frame2 |= BF_TOP;
  }

  auto drawCells = [&](const TBand& cols, const TBand& rows, TColor color, TgaGridDrawState baseState) {
    bool footer = baseState.Contains(DS::gddFooter);
    Integer top = rows.Start;
    // The walk goes on while a cell starts before Stop, so a partly visible last row or column is
    // still painted, although PaintLines puts no stroke after it. For the footer, DrawCell
    // receives row -1.
    for (Integer row = rows.First; top < rows.Stop && row < FRowCount; ++row) {
      Integer height = GetRowHeights(row);
      if (height <= 0) continue;
      Integer bottom = top + height;
      Integer left = cols.Start;
      for (Integer col = cols.First; left < cols.Stop && col < FColCount; ++col) {
        Integer width = GetColWidths(col);
        if (width <= 0) continue;
        TRect where{left, top, left + width, bottom};
        // Footer cells are filled and drawn grown by five pixels, but the
        // next one starts where its column starts.
        TRect cell = footer ? TRect{where.Left - 5, where.Top - 5, where.Right + 5, where.Bottom + 5} : where;
        // Tests the grown rectangle, since a footer cell paints beyond its column. A skipped cell
        // still advances left below, so the positions of later cells hold.
        if (Intersects(cell, clip)) {
          TgaGridDrawState state = baseState;
          bool focused = active && col == FCurrent.X && row == FCurrent.Y;
          if (focused) state.Include(DS::gddFocused);
          if (InGridRect(col, row, sel)) state.Include(DS::gddSelected);
          // The editor covers the focused cell while it is shown.
          if (!(focused && editing)) {
            // A row reaching past its region is cut a line above the
            // region's end, fill included: the footer's top line lies there.
            // (The footer band itself is clipped to the window.)
            if (!footer && cell.Bottom > rows.Stop) cell.Bottom = rows.Stop - V.EffectiveLineWidth;
            if (FDefaultDrawing) {
              // The font is reset for each cell; otherwise the highlight colour of a selected
              // cell, or a change made in DrawCell, would carry over to the next one.
              c->Font()->Assign(Font());
              // The focused cell keeps its normal colour inside a selection unless
              // goDrawFocusSelected or goRowSelect is set.
              if (state.Contains(DS::gddSelected) &&
                  (!focused || FOptions.Contains(O::goDrawFocusSelected) || FOptions.Contains(O::goRowSelect))) {
                c->Brush()->SetColor(clHighlight);
                c->Font()->SetColor(clHighlightText);
              } else {
                c->Brush()->SetColor(color);
              }
              c->Brush()->SetStyle(TBrushStyle::bsSolid);
              c->FillRect(cell);
            }
            // Body cells were already cut before the fill, so this acts on footer cells: they are
            // filled to their full grown height, but DrawCell gets a shorter rectangle. With a
            // client height of 300 and a line width of 1, a cell ending at 305 is passed on with
            // Bottom 299.
            if (cell.Bottom > rows.Stop) cell.Bottom = rows.Stop - V.EffectiveLineWidth;
            DrawCell(col, row, cell, state);
            if (FDefaultDrawing && state.Contains(DS::gddFixed) && Ctl3D() && (frame1 | frame2) != 0) {
              TRect edge = cell;
              // If one of the two fixed line options is off, the rectangle is widened across that
              // gap so that the remaining edges of neighbouring cells join up. With only
              // goFixedHorzLine on, frame1 lacks BF_RIGHT and the bottom edge runs on to the next
              // column.
              if ((frame1 & BF_RIGHT) == 0)
                edge.Right += H.EffectiveLineWidth;
              else if ((frame1 & BF_BOTTOM) == 0)
                edge.Bottom += V.EffectiveLineWidth;
              c->DrawEdge(edge, BDR_RAISEDINNER, frame1);
              edge = cell;
              if ((frame1 & BF_RIGHT) == 0)
                edge.Right += H.EffectiveLineWidth;
              else if ((frame1 & BF_BOTTOM) == 0)
                edge.Bottom += V.EffectiveLineWidth;
              c->DrawEdge(edge, BDR_RAISEDINNER, frame2);
            }
            // With goRowSelect the frame goes round the whole selection instead, at the end of
            // PaintCells. A column whose editor is always shown gets none while goEditing is on.
            if (FDefaultDrawing && focused && !FOptions.Contains(O::goRowSelect) &&
                !(FOptions.Contains(O::goEditing) && AlwaysShowEditor(FCurrent.X)))
              c->DrawFocusRect(cell);
          }
        }
        left = where.Right + H.EffectiveLineWidth;
      }
      top = bottom + V.EffectiveLineWidth;
    }
  };

  using S = TgaGridDrawState;
  // These bands must stay equal to those in PaintLines, or strokes and cells would no longer line
  // up.
  TBand fixedC{0, 0, H.FixedCellsBoundary}, lockedC{H.LockedFirstCell, H.FixedCellsBoundary, H.LockedBoundary},
      scrollC{FTopLeft.X, H.LockedBoundary - FColOffset, H.GridBoundary};
  TBand fixedR{0, 0, V.FixedCellsBoundary}, lockedR{V.LockedFirstCell, V.FixedCellsBoundary, V.LockedBoundary},
      scrollR{FTopLeft.Y, V.LockedBoundary, V.GridBoundary};
  S fixed{DS::gddFixed};
  drawCells(fixedC, fixedR, FFixedColor, fixed);
  drawCells(lockedC, fixedR, FFixedColor, fixed);
  drawCells(fixedC, lockedR, FFixedColor, fixed);
  drawCells(scrollC, fixedR, FFixedColor, fixed);
  drawCells(fixedC, scrollR, FFixedColor, fixed);
  drawCells(lockedC, lockedR, Color(), S{});
  drawCells(scrollC, lockedR, Color(), S{});
  drawCells(lockedC, scrollR, Color(), S{});
  drawCells(scrollC, scrollR, Color(), S{});

  Integer footerTop = ClientHeight();
  if (FFooter) {
    footerTop = ClientHeight() - InternalFooterHeight();
    TBand footerR{-1, footerTop, ClientHeight()};
    // The grown footer cells stay inside the band: above it lie the band's
    // top line and the last row.
    HDC dc = c->Handle();
    // The narrower clip has to be undone afterwards, because the focus frame and the fills below
    // draw outside the footer.
    Integer saved = dc->SaveState();
    dc->IntersectClipRect(TRect{0, footerTop, ClientWidth(), ClientHeight()});
    drawCells(fixedC, footerR, FFixedColor, S{DS::gddFixed, DS::gddFooter});
    drawCells(lockedC, footerR, FFooterColor, S{DS::gddFooter});
    drawCells(scrollC, footerR, FFooterColor, S{DS::gddFooter});
    dc->RestoreState(saved);
  }

  if (FOptions.Contains(O::goRowSelect) && FDefaultDrawing && Focused()) {
    TRect r;
    // Turns the selected cells into one pixel rectangle, so a selected row gets a single frame.
    GridRectToScreenRect(sel, r, false);
    c->DrawFocusRect(r);
  }
  c->Brush()->SetColor(Color());
  if (H.GridBoundary < ClientWidth()) c->FillRect(TRect{H.GridBoundary, 0, ClientWidth(), V.GridBoundary});
  // Below the rows the fill stops short of the footer's top line: with footerTop 280 it ends
  // before 278, while a line of width 1 lies at 279.
  Integer fillBottom = (FFooter && footerTop != V.GridExtent) ? footerTop - 2 : V.GridExtent - V.EffectiveLineWidth;
  if (V.GridBoundary < fillBottom) c->FillRect(TRect{0, V.GridBoundary, ClientWidth(), fillBottom});
}

void TgaCustomGrid::PaintBorder() {
  // Without the 3-D look the single border is the grid's own line colour,
  // drawn over the frame the system painted.
  if (Ctl3D() || FBorderStyle != TBorderStyle::bsSingle || !HandleAllocated()) return;
  // The border lies outside the client area, so it needs the window's DC, whose origin is the
  // window's top left corner. It therefore goes straight to the screen and not through WMPaint's
  // bitmap.
  HDC dc = GetWindowDC(Handle());
  if (!dc) return;
  dc->Brush()->SetColor(LineBorderColor);
  dc->Brush()->SetStyle(TBrushStyle::bsSolid);
  dc->FrameRect(TRect{0, 0, Width(), Height()});
  ReleaseDC(Handle(), dc);
}

void TgaCustomGrid::WMEraseBkgnd(TMessage& m) {
  // Only the grid's own memory path erases (both parameters the memory
  // device); the system's erases never touch the screen.
  if (m.WParam != 0 && m.WParam == m.LParam) {
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    dc->Brush()->SetColor(Color());
    dc->Brush()->SetStyle(TBrushStyle::bsSolid);
    dc->FillRect(ClientRect());
  }
  // A nonzero result tells the system that the background is done. Erasing on screen before the
  // bitmap is copied would show as flicker.
  m.Result = 1;
}

// A device passed in WParam is painted on directly. Otherwise background, cells and overlay are
// built up in a bitmap, in that order, and reach the screen in one copy.
void TgaCustomGrid::WMPaint(TMessage& m) {
  if (m.WParam != 0) {
    PaintHandler(m);
    return;
  }
  if (!HandleAllocated()) return;
  TPaintStruct ps;
  HDC dc = BeginPaint(Handle(), ps);
  // EndPaint must follow each BeginPaint; the destructor sees to it on the early return and on an
  // exception as well.
  struct TEnd {
    HWND H;
    TPaintStruct& Ps;
    ~TEnd() { EndPaint(H, Ps); }
  } end{Handle(), ps};
  // Through a memory bitmap of the client size, copied once.
  Integer w = ClientWidth(), h = ClientHeight();
  // Checked only after BeginPaint, which validates the update region. Returning before it would
  // make the system send WM_PAINT again and again.
  if (w <= 0 || h <= 0) return;
  TOwned<TBitmap> bitmap = MakeOwned<TBitmap>();
  bitmap->SetSize(w, h);
  HDC mem = bitmap->Canvas()->Handle();
  // Drawing is limited to the rectangle that needs it. The copy below still names the whole client
  // size, but the paint DC is itself clipped to the update region, so untouched parts of the
  // bitmap don't reach the screen.
  mem->SelectClipRect(&ps.rcPaint);
  Perform(WM_ERASEBKGND, reinterpret_cast<intptr_t>(mem), reinterpret_cast<intptr_t>(mem));
  TMessage paint{WM_PAINT, reinterpret_cast<intptr_t>(mem), 0, 0};
  PaintHandler(paint);
  PaintOverlay(mem);
  mem->SelectClipRect(nullptr);
  BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
}

void TgaCustomGrid::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // WS_CLIPCHILDREN keeps the grid's painting off its child windows.
  params.Style |= WS_TABSTOP | WS_CLIPCHILDREN;
  if (FScrollBars == TScrollStyle::ssVertical || FScrollBars == TScrollStyle::ssBoth) params.Style |= WS_VSCROLL;
  if (FScrollBars == TScrollStyle::ssHorizontal || FScrollBars == TScrollStyle::ssBoth) params.Style |= WS_HSCROLL;
  // Windows sends double-click messages only to windows whose class has this style.
  params.WindowClass.style |= CS_DBLCLKS;
  params.ExStyle |= WS_EX_CONTROLPARENT;
  if (FBorderStyle == TBorderStyle::bsSingle) {
    // The 3-D look swaps the plain border for a sunken client edge. Without it the system draws
    // WS_BORDER, which PaintBorder then paints over.
    if (Ctl3D()) {
      params.Style &= ~WS_BORDER;
      params.ExStyle |= WS_EX_CLIENTEDGE;
    } else {
      params.Style |= WS_BORDER;
    }
  }
}

// ---- the XOR overlay -----------------------------------------------------------

void TgaCustomGrid::PaintOverlay(HDC dc) {
  if (!FOverlay.Shown) return;
  // XOR with white inverts what lies beneath, so the line shows on any cell colour. The saved
  // state keeps this pen from leaking into later drawing.
  Integer saved = dc->SaveState();
  dc->Pen()->SetMode(TPenMode::pmXor);
  dc->Pen()->SetStyle(TPenStyle::psDot);
  dc->Pen()->SetWidth(FOverlay.Width);
  dc->Pen()->SetColor(clWhite);
  dc->MoveTo(FOverlay.A.X, FOverlay.A.Y);
  dc->LineTo(FOverlay.B.X, FOverlay.B.Y);
  dc->RestoreState(saved);
}

void TgaCustomGrid::InvalidateOverlay() {
  // Half the pen width plus one pixel of margin, and one more at the right and bottom because
  // those edges are exclusive. A vertical line at x = 100 of width 3 gives w = 2 and a range of 98
  // to 103.
  Integer w = FOverlay.Width / 2 + 1;
  TRect r{std::min(FOverlay.A.X, FOverlay.B.X) - w, std::min(FOverlay.A.Y, FOverlay.B.Y) - w,
          std::max(FOverlay.A.X, FOverlay.B.X) + w + 1, std::max(FOverlay.A.Y, FOverlay.B.Y) + w + 1};
  InvalidateClient(r, false);
}

void TgaCustomGrid::SetOverlay(TPoint a, TPoint b, Integer width) {
  // The old place must be invalidated before A, B and Width are overwritten. The line isn't
  // removed by a second XOR; the next paint rebuilds the picture there without it.
  if (FOverlay.Shown) InvalidateOverlay();
  FOverlay.Shown = true;
  FOverlay.A = a;
  FOverlay.B = b;
  FOverlay.Width = width;
  InvalidateOverlay();
}

void TgaCustomGrid::ClearOverlay() {
  if (!FOverlay.Shown) return;
  // InvalidateRect only marks the area, so the repaint that follows already finds Shown false and
  // leaves the line out.
  InvalidateOverlay();
  FOverlay.Shown = false;
}
