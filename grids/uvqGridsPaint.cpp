// uvqGridsPaint: the grid's painting: grid lines region by region, cells
// region by region, the footer band, the areas beyond the cells, and the
// XOR overlay of a sizing or move drag.
//
// A paint costs what the visible cells cost: every walk starts at the
// region's first cell and stops at the region's far pixel bound.
#include <algorithm>

#include "grids/PlatformPending.h"
#include "grids/uvqGrids.h"

namespace {

using O = TgaGridOption;
using DS = TgaGridDrawStateItem;

bool Intersects(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool InGridRect(Integer col, Integer row, const TgaGridRect& r) {
  return col >= r.Left && col <= r.Right && row >= r.Top && row <= r.Bottom;
}

// One band of cells along an axis: its first cell and its pixel range.
struct TBand {
  Integer First;
  Integer Start, Stop;
};

}  // namespace

void TgaCustomGrid::InvalidateClient(const TRect& r, bool erase) {
  if (!HandleAllocated()) return;
  ::InvalidateRect(Handle(), &r, erase);
}

void TgaCustomGrid::RecreateWindow() {
  if (!HandleAllocated()) return;
  // The window's styles are read at creation; a new window picks them up.
  Invalidate();
  UpdateScrollRange();
}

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
    PaintCells(di, ClientRect());
    PaintBorder();
  } catch (...) {
    UnlockPaint();
    throw;
  }
  UnlockPaint();
}

void TgaCustomGrid::PaintLines(const TgaGridDrawInfo& di) {
  const TgaGridAxisDrawInfo& H = di.Horz;
  const TgaGridAxisDrawInfo& V = di.Vert;
  if (H.EffectiveLineWidth <= 0 && V.EffectiveLineWidth <= 0) return;
  TCanvas* c = Canvas();
  TColor lineColor = Color() == clSilver ? clGray : LineCellsColor;

  auto stroke = [&](TColor color, Integer lw, Integer x1, Integer y1, Integer x2, Integer y2) {
    c->Pen()->SetStyle(TPenStyle::psSolid);
    c->Pen()->SetWidth(lw);
    c->Pen()->SetColor(color);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };

  // Strokes after each shown cell of one axis, across the other axis's range.
  auto axisLines = [&](const TgaGridAxisDrawInfo& axis, const TBand& band, Integer acrossStart, Integer acrossStop,
                       bool vertical, TColor color) {
    Integer lw = axis.EffectiveLineWidth;
    if (lw <= 0) return;
    Integer pos = band.Start;
    Integer half = lw / 2;
    for (Integer i = band.First; i < axis.GridCellCount && pos < band.Stop; ++i) {
      if (i >= axis.LockFixedCellCount && i > axis.LastFullVisibleCell) break;
      Integer ext = axis.GetExtent(i);
      if (ext <= 0) continue;
      pos += ext;
      if (vertical)
        stroke(color, lw, pos + half, acrossStart, pos + half, acrossStop);
      else
        stroke(color, lw, acrossStart, pos + half, acrossStop, pos + half);
      pos += lw;
    }
  };

  auto region = [&](const TBand& cols, const TBand& rows, bool fixedOpts, TColor onColor, TColor offColor) {
    if (cols.Start >= cols.Stop || rows.Start >= rows.Stop) return;
    bool vertOn = FOptions.Contains(fixedOpts ? O::goFixedVertLine : O::goVertLine);
    bool horzOn = FOptions.Contains(fixedOpts ? O::goFixedHorzLine : O::goHorzLine);
    axisLines(H, cols, rows.Start, rows.Stop, true, vertOn ? onColor : offColor);
    axisLines(V, rows, cols.Start, cols.Stop, false, horzOn ? onColor : offColor);
  };

  TBand fixedC{0, 0, H.FixedCellsBoundary}, lockedC{H.LockedFirstCell, H.FixedCellsBoundary, H.LockedBoundary},
      scrollC{FTopLeft.X, H.LockedBoundary - FColOffset, H.GridBoundary};
  TBand fixedR{0, 0, V.FixedCellsBoundary}, lockedR{V.LockedFirstCell, V.FixedCellsBoundary, V.LockedBoundary},
      scrollR{FTopLeft.Y, V.LockedBoundary, V.GridBoundary};

  region(fixedC, fixedR, true, LineFixColor, FFixedColor);
  region(lockedC, fixedR, true, LineFixColor, FFixedColor);
  region(scrollC, fixedR, true, LineFixColor, FFixedColor);
  region(fixedC, lockedR, true, LineFixColor, FFixedColor);
  region(fixedC, scrollR, true, LineFixColor, FFixedColor);
  region(lockedC, lockedR, false, lineColor, Color());
  region(scrollC, lockedR, false, lineColor, Color());
  region(lockedC, scrollR, false, lineColor, Color());
  region(scrollC, scrollR, false, lineColor, Color());

  if (FLockedCols > 0)
    stroke(GetSeparateLineColor(), FGridLineWidth, H.LockedBoundary - FGridLineWidth, V.FixedCellsBoundary,
           H.LockedBoundary - FGridLineWidth, V.GridBoundary);

  if (FFooter) {
    Integer footerTop = ClientHeight() - InternalFooterHeight();
    Integer vlw = V.EffectiveLineWidth;
    TBand footerR{-1, footerTop - vlw, ClientHeight()};
    // The footer row has no line below it: only vertical strokes.
    auto footerRegion = [&](const TBand& cols, bool fixedOpts, TColor onColor, TColor offColor) {
      if (cols.Start >= cols.Stop) return;
      bool vertOn = FOptions.Contains(fixedOpts ? O::goFixedVertLine : O::goVertLine);
      axisLines(H, cols, footerR.Start, footerR.Stop, true, vertOn ? onColor : offColor);
    };
    footerRegion(fixedC, true, clBlack, FFixedColor);
    footerRegion(lockedC, true, lineColor, Color());
    footerRegion(scrollC, false, lineColor, Color());
    if (vlw > 0) {
      Integer y = footerTop - vlw + vlw / 2;
      stroke(clBlack, vlw, 0, y, H.FixedCellsBoundary, y);
      stroke(clSilver, vlw, H.FixedCellsBoundary, y, H.GridBoundary, y);
    }
  }
}

void TgaCustomGrid::PaintCells(const TgaGridDrawInfo& di, TRect clip) {
  const TgaGridAxisDrawInfo& H = di.Horz;
  const TgaGridAxisDrawInfo& V = di.Vert;
  TCanvas* c = Canvas();
  TgaGridRect sel = Selection();
  bool active = IsActiveControl();
  bool editing = FOptions.Contains(O::goEditing) && FEditorMode;

  auto drawCells = [&](const TBand& cols, const TBand& rows, TColor color, TgaGridDrawState baseState) {
    bool footer = baseState.Contains(DS::gddFooter);
    Integer top = rows.Start;
    for (Integer row = rows.First; top < rows.Stop && row < FRowCount; ++row) {
      Integer height = GetRowHeights(row);
      if (height <= 0) continue;
      Integer bottom = top + height;
      Integer left = cols.Start;
      for (Integer col = cols.First; left < cols.Stop && col < FColCount; ++col) {
        Integer width = GetColWidths(col);
        if (width <= 0) continue;
        TRect where{left, top, left + width, bottom};
        if (Intersects(where, clip)) {
          TgaGridDrawState state = baseState;
          bool focused = active && col == FCurrent.X && row == FCurrent.Y;
          if (focused) state.Include(DS::gddFocused);
          if (InGridRect(col, row, sel)) state.Include(DS::gddSelected);
          if (!(focused && editing)) {
            if (footer) where = TRect{where.Left - 5, where.Top - 5, where.Right + 5, where.Bottom + 5};
            if (FDefaultDrawing) {
              c->Font()->Assign(Font());
              if (state.Contains(DS::gddSelected) &&
                  (!focused || FOptions.Contains(O::goDrawFocusSelected) || FOptions.Contains(O::goRowSelect))) {
                c->Brush()->SetColor(clHighlight);
                c->Font()->SetColor(clHighlightText);
              } else {
                c->Brush()->SetColor(color);
              }
              c->FillRect(where);
            }
            if (where.Bottom > rows.Stop) where.Bottom = rows.Stop - V.EffectiveLineWidth;
            DrawCell(col, row, where, state);
            if (FDefaultDrawing && focused && !FOptions.Contains(O::goRowSelect) &&
                !(FOptions.Contains(O::goEditing) && AlwaysShowEditor(FCurrent.X)))
              DrawFocusRectOn(c, where);
            if (footer) where = TRect{where.Left + 5, where.Top + 5, where.Right - 5, where.Bottom - 5};
          }
        }
        left = where.Right + H.EffectiveLineWidth;
      }
      top = bottom + V.EffectiveLineWidth;
    }
  };

  using S = TgaGridDrawState;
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
    drawCells(fixedC, footerR, FFixedColor, S{DS::gddFixed, DS::gddFooter});
    drawCells(lockedC, footerR, FFooterColor, S{DS::gddFooter});
    drawCells(scrollC, footerR, FFooterColor, S{DS::gddFooter});
  }

  if (FOptions.Contains(O::goRowSelect) && FDefaultDrawing && Focused()) {
    TRect r;
    GridRectToScreenRect(sel, r, false);
    DrawFocusRectOn(c, r);
  }
  c->Brush()->SetColor(Color());
  if (H.GridBoundary < ClientWidth()) c->FillRect(TRect{H.GridBoundary, 0, ClientWidth(), V.GridBoundary});
  Integer fillBottom = (FFooter && footerTop != V.GridExtent) ? footerTop - 2 : V.GridExtent - V.EffectiveLineWidth;
  if (V.GridBoundary < fillBottom) c->FillRect(TRect{0, V.GridBoundary, ClientWidth(), fillBottom});
}

void TgaCustomGrid::PaintBorder() {}

void TgaCustomGrid::WMEraseBkgnd(TMessage& m) {
  // Only the grid's own memory path erases; system erases never reach the
  // screen.
  if (m.WParam == m.LParam) {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
  }
  m.Result = 1;
}

void TgaCustomGrid::WMPaint(TMessage& m) {
  TMessage erase{WM_ERASEBKGND, 0, 0, 0};
  WMEraseBkgnd(erase);
  TCustomControl::Dispatch(m);
  PaintOverlay();
}

// ---- the XOR overlay -----------------------------------------------------------

void TgaCustomGrid::PaintOverlay() {
  if (!FOverlay.Shown) return;
  TCanvas* c = Canvas();
  c->Pen()->SetStyle(TPenStyle::psDot);
  c->Pen()->SetWidth(FOverlay.Width);
  c->Pen()->SetColor(clWhite);
  c->MoveTo(FOverlay.A.X, FOverlay.A.Y);
  c->LineTo(FOverlay.B.X, FOverlay.B.Y);
  c->Pen()->SetStyle(TPenStyle::psSolid);
  c->Pen()->SetWidth(1);
}

void TgaCustomGrid::InvalidateOverlay() {
  Integer w = FOverlay.Width / 2 + 1;
  TRect r{std::min(FOverlay.A.X, FOverlay.B.X) - w, std::min(FOverlay.A.Y, FOverlay.B.Y) - w,
          std::max(FOverlay.A.X, FOverlay.B.X) + w + 1, std::max(FOverlay.A.Y, FOverlay.B.Y) + w + 1};
  InvalidateClient(r, false);
}

void TgaCustomGrid::SetOverlay(TPoint a, TPoint b, Integer width) {
  if (FOverlay.Shown) InvalidateOverlay();
  FOverlay.Shown = true;
  FOverlay.A = a;
  FOverlay.B = b;
  FOverlay.Width = width;
  InvalidateOverlay();
}

void TgaCustomGrid::ClearOverlay() {
  if (!FOverlay.Shown) return;
  InvalidateOverlay();
  FOverlay.Shown = false;
}
