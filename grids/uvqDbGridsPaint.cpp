// The data-bound grid's painting: cell routing, the drawing arguments, the
// colour rules and scheme, the indicator, title, footer and special cells,
// and the shared text painter.
#include <algorithm>

#include "grids/uvqDbGrids.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Windows.h"

namespace {

using O = TgaDBGridOption;
using DS = TgaGridDrawStateItem;
using CA = TgaColorAssignItem;

// Text-drawing flags.
constexpr uint32_t kDtLeft = 0x840, kDtRight = 0x842, kDtCenter = 0x841, kDtRtl = 0x20000, kDtWordBreak = 0x10,
                   kDtCalcRect = 0x400;

// The shared painter and its users.
TvqDbGridPainter* gPainter = nullptr;
// Counts the open uses of gPainter. The first UsesBitmap makes the painter and the last
// ReleaseBitmap deletes it, so gPainter is non-null exactly while the count is above zero.
Integer gPainterUsers = 0;

// Our images, drawn in code. Each bitmap is filled with its background
// first; the strokes use colours that never equal the transparent one.
TBitmap* NewImage(Integer w, Integer h, TColor back) {
  // The bitmap passes to the caller. In this code it ends up in AddImage, which deletes it once it
  // is in the list.
  auto* b = new TBitmap();
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(back);
  b->Canvas()->FillRect(TRect{0, 0, w, h});
  return b;
}

void Dot(TBitmap* b, Integer x, Integer y, TColor c) { b->Canvas()->SetPixel(x, y, c); }

// Right and bottom are exclusive, and an empty or reversed range draws nothing. Fill(b, 2, 4, 4,
// 7, c) colours columns 2 and 3 in rows 4 to 6.
void Fill(TBitmap* b, Integer l, Integer t, Integer r, Integer bt, TColor c) {
  for (Integer y = t; y < bt; ++y)
    for (Integer x = l; x < r; ++x) Dot(b, x, y, c);
}

// A right-pointing triangle in the 6 x 11 indicator cell.
void Arrow(TBitmap* b, TColor c) {
  // Column x loses a pixel at both ends as it moves right: column 0 covers rows 1 to 9, column 4
  // just row 5, which is the tip.
  for (Integer x = 0; x < 5; ++x) Fill(b, x, 1 + x, x + 1, 10 - x, c);
}

// The index is the image's position in FIndicators, since LoadBitmaps adds them in this order.
// DrawRowNoColumn picks by the same numbers: 0 active, 1 editing, 2 inserting, 3 selected, 4
// active and selected. Renumbering here means renumbering there.
TBitmap* IndicatorImage(Integer index) {
  TBitmap* b = NewImage(6, 11, clWhite);
  switch (index) {
    case 0: Arrow(b, clBlack); break;
    case 1:  // a pencil
      // The stroke is two pixels wide and climbs one row per step, moving right every third step:
      // i = 0 colours columns 1 and 2 of row 9, i = 7 columns 3 and 4 of row 2.
      for (Integer i = 0; i < 8; ++i) Fill(b, 1 + i / 3, 9 - i, 3 + i / 3, 10 - i, clBlack);
      break;
    case 2:  // an asterisk
      Fill(b, 2, 2, 4, 9, clBlack);
      Fill(b, 0, 4, 6, 6, clBlack);
      Dot(b, 0, 2, clBlack);
      Dot(b, 5, 2, clBlack);
      Dot(b, 0, 8, clBlack);
      Dot(b, 5, 8, clBlack);
      break;
    case 3: Fill(b, 2, 4, 4, 7, clBlack); break;  // a dot
    default:                                       // a dot before an arrow
      Arrow(b, clBlack);
      Fill(b, 0, 5, 1, 6, clWhite);
      break;
  }
  return b;
}

TBitmap* SortImage(bool ADown) {
  // The transparent colour is the bottom-left pixel: keep it background.
  TBitmap* b = NewImage(13, 8, clFuchsia);
  // The rows shrink from 11 pixels (columns 1 to 11) at i = 0 to one pixel (column 6) at i = 5.
  // Pointing down, the widest row is row 1; pointing up, it is row 6. Rows 0 and 7 stay background
  // either way.
  for (Integer i = 0; i < 6; ++i) {
    const Integer y = ADown ? 1 + i : 6 - i;
    Fill(b, 1 + i, y, 12 - i, y + 1, clGray);
  }
  return b;
}

TBitmap* CheckImage(bool AChecked) {
  TBitmap* b = NewImage(13, 13, clWhite);
  b->Canvas()->Brush()->SetColor(clGray);
  b->Canvas()->FrameRect(TRect{0, 0, 13, 13});
  if (AChecked)
    for (Integer i = 0; i < 7; ++i) {
      // The tick is two pixels thick, with y its lower row. The short stroke goes down at x = 3
      // and 4 (y = 6, 7), then the long one starts at x = 5, y = 9 and rises to x = 9, y = 5.
      const Integer x = 3 + i, y = i < 2 ? 6 + i : 9 - (i - 2);
      Fill(b, x, y - 1, x + 1, y + 1, clBlack);
    }
  return b;
}

// Takes ownership of AImage. The first image fixes the list's width and height, so later ones in
// the same list need the same size. An AMask of clNone adds the image without a transparent
// colour.
void AddImage(TImageList* AList, TBitmap* AImage, TColor AMask) {
  if (AList->Count() == 0) {
    AList->SetWidth(AImage->Width());
    AList->SetHeight(AImage->Height());
  }
  if (AMask == clNone) AList->Add(AImage, nullptr);
  else AList->AddMasked(AImage, AMask);
  delete AImage;
}

// Restores a canvas state however the block ends.
struct TCanvasStateGuard {
  TCanvas* Canvas;
  Integer Saved;
  explicit TCanvasStateGuard(TCanvas* c) : Canvas(c), Saved(c->SaveState()) {}
  ~TCanvasStateGuard() { Canvas->RestoreState(Saved); }
};

// Restores the view's active row however the block ends.
struct TActiveRowGuard {
  TgaCustomDBGrid* Grid;
  // Declare the guard before calling ChangeActiveRecord, as DrawCell, DrawFooterCell and
  // DrawRowNoText do. The row is then put back on an early return or an exception too, and
  // painting does not leave the view on another record.
  explicit TActiveRowGuard(TgaCustomDBGrid* g) : Grid(g) { g->BeginUpdateActiveRecord(); }
  ~TActiveRowGuard() { Grid->EndUpdateActiveRecord(); }
};

void Raised3D(TCanvas* ACanvas, TRect r) {
  ACanvas->DrawEdge(r, BDR_RAISEDINNER, BF_BOTTOMRIGHT);
  ACanvas->DrawEdge(r, BDR_RAISEDINNER, BF_TOPLEFT);
}

}  // namespace

// ---- the shared text painter ----------------------------------------------------------------

TvqDbGridPainter::TvqDbGridPainter() : FPaintBitmap(new TBitmap()) {}
TvqDbGridPainter::~TvqDbGridPainter() { delete FPaintBitmap; }
// Follows FPaintBitmap, which PaintText points at the bitmap in use. CalcTextRect and ExtPaintText
// therefore reach the right canvas in a nested call without being told.
TCanvas* TvqDbGridPainter::PaintCanvas() const { return FPaintBitmap->Canvas(); }

// Each call must be matched by one ReleaseBitmap. The returned pointer is good for as long as that
// use is held.
TvqDbGridPainter* UsesBitmap() {
  if (gPainterUsers++ == 0) gPainter = new TvqDbGridPainter();
  return gPainter;
}

void ReleaseBitmap() {
  // The test for a positive count makes a surplus release harmless: the count cannot go below zero
  // and throw off the next UsesBitmap.
  if (gPainterUsers > 0 && --gPainterUsers == 0) {
    delete gPainter;
    gPainter = nullptr;
  }
}

// Mind the order of the offsets: here ADX comes third and ADY last, while PaintText takes ADY
// before ADX. ATextRect may be null; otherwise it receives the box of the text in the coordinates
// of ACanvas.
void WriteText(TCanvas* ACanvas, const TRect& ARect, Integer ADX, TRect* ATextRect, bool AWordWrap, bool ARightToLeft,
               TAlignment AAlignment, const String& AText, Integer ALeftMargin, Integer ADY) {
  // Holding a use here keeps the painter alive even for a caller that is
  // not a grid.
  TvqDbGridPainter* painter = UsesBitmap();
  // Released by a destructor so that an exception in PaintText cannot leak the use. When nobody
  // else holds one, the painter and its bitmap live just for this call, so a caller writing many
  // texts does better to hold a use of its own.
  struct TRelease {
    ~TRelease() { ReleaseBitmap(); }
  } release;
  painter->PaintText(ACanvas, ARect, AWordWrap, ARightToLeft, AAlignment, AText, ALeftMargin, ADY, ADX, ATextRect);
}

void TvqDbGridPainter::PaintText(TCanvas* ACanvas, const TRect& ARect, bool AWordWrap, bool ARightToLeft,
                                 TAlignment AAlignment, const String& AText, Integer ALeftMargin, Integer ADY,
                                 Integer ADX, TRect* ATextRect) {
  // A handler that paints from inside a paint would draw over the text in
  // progress: the nested call draws straight onto its canvas.
  const bool nested = FLocked;
  // TUnlock puts back the earlier value rather than false. When a nested call ends, the outer one
  // is still marked as running.
  FLocked = true;
  struct TUnlock {
    bool& Locked;
    bool Was;
    ~TUnlock() { Locked = Was; }
  } unlock{FLocked, nested};
  const Integer w = ARect.Width(), h = ARect.Height();
  // An area without size gets no drawing, and the caller still receives a defined result: an empty
  // box at the area's top left corner.
  if (w <= 0 || h <= 0) {
    if (ATextRect) *ATextRect = TRect{ARect.Left, ARect.Top, ARect.Left, ARect.Top};
    return;
  }
  FText = AText;
  TBitmap temp;
  TBitmap* bitmap = FPaintBitmap;
  // A nested call gets a bitmap of its own, so the half-finished pixels of the call it interrupted
  // stay untouched on the shared one.
  if (nested) bitmap = &temp;
  // The bitmap grows and does not shrink, which spares a reallocation when cell sizes alternate.
  // Pixels outside w by h may be left from an earlier text, so the fill and the final copy both
  // keep to B.
  if (bitmap->Width() < w || bitmap->Height() < h)
    bitmap->SetSize(std::max(bitmap->Width(), w), std::max(bitmap->Height(), h));
  TCanvas* pc = bitmap->Canvas();
  // Bitmap coordinates, with the origin at ARect's corner and one pixel kept free on the right and
  // at the bottom. An area of 100 by 20 with both offsets 2 gives {2, 2, 99, 19}; a left margin of
  // 11 then moves Left to 13.
  TRect R{ADX, ADY, w - 1, h - 1};
  const TRect B{0, 0, w, h};
  pc->Font()->Assign(ACanvas->Font());
  pc->Brush()->Assign(ACanvas->Brush());
  // The caller's brush may carry another style. The background has to be solid here, or the
  // previous text would show through on the reused bitmap.
  pc->Brush()->SetStyle(TBrushStyle::bsSolid);
  pc->FillRect(B);
  // With a clear brush the text is drawn over the filled background without a box of its own.
  pc->Brush()->SetStyle(TBrushStyle::bsClear);
  R.Left += ALeftMargin;
  // The low two bits of these flags hold the alignment: 0 left, 1 centre, 2 right. CalcTextRect
  // reads them back with & 3, so the constants must keep that layout.
  uint32_t flags = AAlignment == TAlignment::taRightJustify ? kDtRight
                   : AAlignment == TAlignment::taCenter     ? kDtCenter
                                                            : kDtLeft;
  if (ARightToLeft) flags |= kDtRtl;
  if (AWordWrap) flags |= kDtWordBreak;
  FPaintFormat = flags;
  // The layout and drawing work on the bitmap canvas.
  TBitmap* own = FPaintBitmap;
  // From here on the member names the bitmap in use. The guard below is declared after temp and so
  // runs before temp is destroyed, which keeps FPaintBitmap from ever pointing at a dead bitmap.
  FPaintBitmap = bitmap;
  struct TRestoreBitmap {
    TBitmap*& Slot;
    TBitmap* Own;
    ~TRestoreBitmap() { Slot = Own; }
  } restoreBitmap{FPaintBitmap, own};
  const TRect T = CalcTextRect(R);
  ExtPaintText(T);
  if (ATextRect) *ATextRect = TRect{T.Left + ARect.Left, T.Top + ARect.Top, T.Right + ARect.Left, T.Bottom + ARect.Top};
  // The copy replaces the whole of ARect, background included, in one step. Callers therefore set
  // the brush and font on ACanvas first and need not fill the area themselves.
  ACanvas->CopyRect(ARect, pc, B);
}

namespace {
// The lines of a text: split at carriage returns, a line feed right after
// one dropped; a last empty line after a final return does not count.
std::vector<String> SplitLines(const String& AText) {
  std::vector<String> lines;
  // The added return closes the last line, so the loop needs no special case after it. "a\r\nb"
  // gives "a" and "b", and an empty text gives one empty line. A line feed without a return before
  // it does not split.
  String text = AText + "\r";
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  return lines;
}
}  // namespace

// Measures the lines in FText with the flags in FPaintFormat and returns the box they take up
// inside R. PaintText must have set both members, and the bitmap, before this runs.
TRect TvqDbGridPainter::CalcTextRect(const TRect& R) {
  TCanvas* pc = PaintCanvas();
  Integer H = 0, W = 0;
  for (const String& line : SplitLines(FText)) {
    // Measuring starts from R's width and no height. With word breaking on, a long line wraps at
    // that width and adds the height of its wrapped rows to H.
    TRect m{R.Left, 0, R.Right, 0};
    pc->DrawText(line, m, FPaintFormat | kDtCalcRect);
    H += m.Height();
    W = std::max(W, m.Width());
  }
  TRect T = R;
  // Text that fits is centred vertically; text that is too tall keeps the whole of R and starts at
  // its top. With R from 2 to 19 and H = 13, Top becomes 2 + (17 - 13) / 2 = 4 and Bottom 17.
  if (R.Top + H < R.Bottom) {
    T.Top = R.Top + (R.Height() - H) / 2;
    T.Bottom = T.Top + H;
  }
  // Narrow text shrinks the box to its own width on the aligned side. With R from 2 to 99 and W =
  // 40 the box is 2 to 42 on the left, 30 to 70 centred and 59 to 99 on the right. Text wider than
  // R leaves the box at R's width.
  if (W < R.Width()) {
    if ((FPaintFormat & 3) == 1) {
      T.Left = R.Left + (R.Width() - W) / 2;
      T.Right = T.Left + W;
    } else if ((FPaintFormat & 3) == 2) {
      T.Left = R.Right - W;
    } else {
      T.Right = R.Left + W;
    }
  }
  return T;
}

void TvqDbGridPainter::ExtPaintText(const TRect& T) {
  TCanvas* pc = PaintCanvas();
  // The lines are stacked from T.Top, and each is measured again because a wrapped line is taller
  // than the others. Its measured bottom is the top of the next.
  Integer top = T.Top;
  for (const String& line : SplitLines(FText)) {
    TRect m{T.Left, top, T.Right, top};
    pc->DrawText(line, m, FPaintFormat | kDtCalcRect);
    // The measured box starts at the left; alignment within T is the
    // drawing's, so draw across T's width.
    TRect d{T.Left, top, T.Right, m.Bottom};
    pc->DrawText(line, d, FPaintFormat);
    top = m.Bottom;
  }
}

bool IsCheckBoxChecked(IgaValueField* AValueField) {
  if (!AValueField) return false;
  try {
    // A null field or a value that cannot be converted to a boolean shows as unchecked, so one odd
    // value does not break the painting. Other exceptions pass through.
    return AValueField->AsBoolean();
  } catch (const EConvertError&) {
  } catch (const EVariantError&) {
  }
  return false;
}

// ---- drawing arguments ---------------------------------------------------------------------

TRect TgaDrawColumnCellArgs::NodeIconRect() {
  if (FNodeIcon == TgaNodeIcon::eiNone) return TRect();
  // This changes the arguments: the margin grows to make room for the icon, and the text is later
  // drawn with that margin. With FRect.Left = 100 and a margin of 11, the icon covers 101 to 110,
  // and the text starts beyond it.
  if (FLeftMargin <= 10) FLeftMargin = 11;
  const Integer right = FRect.Left + FLeftMargin - 1, top = (FRect.Top + FRect.Bottom - 9) / 2;
  return TRect{right - 9, top, right, top + 9};
}

TRect TgaDrawColumnCellArgs::ButtonRect() {
  // An empty rectangle means the cell has no button. InternalDrawColumnCell relies on that to
  // decide whether to draw one.
  if (!FColumn || FColumn->ButtonStyle() != TgaColumnButtonStyle::gcbsEllipsis ||
      !FColumn->ColumnOptions().Contains(TgaColumnOption::gcoAlwaysShowEditBtn))
    return TRect();
  // The button is a square at the top right and no taller than one default row. In a merged cell
  // 60 high with rows of 20 it takes the top 20 pixels. In a narrow cell the left edge stops at
  // the cell's own.
  const Integer side = std::min(FGrid->DefaultRowHeight(), FRect.Height());
  return TRect{std::max(FRect.Left, FRect.Right - side), FRect.Top, FRect.Right, FRect.Top + side};
}

void TgaDrawColumnCellArgs::CalcDrawRect(Integer ARow) {
  // Uses FDataRow and FIsNormalCell, so CreateDrawColumnCellArgs must have set them. Of ARow only
  // the sign counts: a footer keeps the rectangle it was given.
  FDbGridRect = FGrid->GetDbGridRect(FColumn, FDataRow);
  // The text comes from the first row of the merged range, not the row being painted. Whichever
  // cell of the range is drawn shows the same text.
  const Integer top = FDbGridRect.TopLeft->GetRowIndex();
  FText = FGrid->GetCellText(FColumn, top);
  // A merged group cell that starts on a subgroup's title row shows the
  // group's value, which that row's text in this column leaves out.
  if (top >= 0 && top < FGrid->DataRowCount() && FGrid->Options().Contains(TgaDBGridOption::dgMergeGroup)) {
    TvqDataRow* row = FGrid->GetDataRows(top);
    if (row->RowType() == TgaDataRowType::drGroupTitleRow && row->RecordIndex() >= 0) {
      // A title row deeper than this column's level belongs to a subgroup inside the column's
      // group. For such a row the value is read from the record itself.
      const Integer level = FGrid->Groups()->IndexByColumn(FColumn);
      if (level >= 0 && row->Level() > level && FColumn->DataField())
        FText = FGrid->DataController()->GetInternalDisplayText(row->RecordIndex(), FColumn->DataField());
    }
  }
  if (ARow >= 0) {
    TRect r;
    FGrid->GridRectToScreenRect(FGrid->GetGridRect(FDbGridRect), r, false);
    const TRect own = FRect;
    // The range's rectangle may come back empty; the cell's own then stands in. The union below
    // makes sure the drawn area covers the cell itself in either case.
    if (r.IsEmpty()) r = own;
    r.Left = std::min(r.Left, own.Left);
    r.Top = std::min(r.Top, own.Top);
    r.Right = std::max(r.Right, own.Right);
    r.Bottom = std::max(r.Bottom, own.Bottom);
    // True when the on-screen range starts at this very cell, with no part of it above or to the
    // left.
    FIsFirstCell = r.Left == own.Left && r.Top == own.Top;
    FRect = r;
  }
  // The first cell paints the whole merged range, so ordinary cells after it can be skipped. A
  // focused or selected cell is drawn again over the full range, or the first cell's plain colours
  // would hide its state.
  FNeedDrawCell = FIsFirstCell || !FIsNormalCell || FColumn->ButtonStyle() == TgaColumnButtonStyle::gcbsCheckBox;
}

TgaDrawColumnCellArgs* TgaCustomDBGrid::GetDrawCellArgs(Integer ARawRow, Integer ARawCol) {
  const std::vector<Integer> path{ARawRow, ARawCol};
  // One object per raw cell is kept and reused from paint to paint. A field added to the class
  // keeps the value of the last paint unless CreateDrawColumnCellArgs resets it.
  auto* args = static_cast<TgaDrawColumnCellArgs*>(static_cast<TObject*>(FPaintCells->GetListData(path)));
  if (!args) {
    args = new TgaDrawColumnCellArgs();
    args->FGrid = this;
    FPaintCells->ReplaceListObjectValue(args, path);
  }
  return args;
}

TgaDrawColumnCellArgs* TgaCustomDBGrid::CreateDrawColumnCellArgs(TgaColumn* AColumn, Integer ARow,
                                                                 TgaGridDrawState AState, const TRect& ARect,
                                                                 Integer ACol) {
  // The footer (-1) is the raw row before the titles: keep its slot apart
  // from the data rows'.
  TgaDrawColumnCellArgs* a = GetDrawCellArgs(ARow < 0 ? 0 : ARow + FTitleOffset, ACol + FIndicatorOffset);
  a->FCustomBrushColor = a->FCustomFontColor = false;
  a->FNodeIcon = TgaNodeIcon::eiNone;
  a->FLeftMargin = 0;
  a->FCanvas = Canvas();
  a->FColumn = AColumn;
  a->FDataCol = ACol;
  // For a data row the index comes from the view's active row, whose number starts at 1.
  // ChangeActiveRecord must have been called first, or the cell would describe another record. The
  // footer keeps -1.
  a->FDataRow = ARow < 0 ? ARow : DbGridView()->GetRowNo() - 1;
  a->FState = AState;
  a->FDrawed = false;
  a->FRect = ARect;
  a->FIsFirstCell = true;
  a->FNeedDrawCell = true;
  a->FText = String();
  a->FIsFocusRow = a->FDataRow == GetFocusedRowIndex();
  a->FIsFocusCell = AColumn == GetSelectedColumn() && a->FIsFocusRow;
  a->FIsFooter = ARow == -1;
  a->FIsSelected = RowIsMultiSelected(a->FDataRow);
  const bool rowSelect = FOptions.Contains(O::dgRowSelect), multi = FOptions.Contains(O::dgMultiSelect),
             hilightRow = FOptions.Contains(O::dgHilightFocusRow), hilightCell = FOptions.Contains(O::dgHilightFocusCell);
  // Row highlighting applies without row select and without multi-select. With row select alone
  // the focused row is marked through FIsUseFocusRowColor instead.
  a->FIsHilightRow = a->FIsFocusRow && hilightRow && !rowSelect && !multi;
  // The cell highlight needs its own option and either row select or a highlighted row. With
  // dgMultiSelect set and dgRowSelect not, the focused cell gets no highlight, though it still
  // takes the focus colour through FIsFocusCell.
  a->FIsHilightCell = a->FIsFocusCell && ((rowSelect && hilightCell) || (hilightCell && a->FIsHilightRow));
  a->FIsUseFocusRowColor = a->FIsFocusRow && rowSelect && !multi;
  a->FIsNormalCell =
      !(a->FIsHilightRow || a->FIsHilightCell || a->FIsSelected || a->FIsUseFocusRowColor || a->FIsFocusCell);
  // The font depends on the flags above, and CalcDrawRect on the row, the rectangle and
  // FIsNormalCell, so these two steps stay last.
  a->FFont = GetCellFont(a);
  // Check box cells are left out: they keep their own rectangle and an empty text, so each row of
  // a group shows its own box.
  if (AColumn->ButtonStyle() != TgaColumnButtonStyle::gcbsCheckBox) a->CalcDrawRect(ARow);
  return a;
}

// ---- colours ------------------------------------------------------------------------------------

TColor TgaCustomDBGrid::InverseColor(TColor AColor) { return TColor(0xFFFFFF - (ColorToRGB(AColor) & 0xFFFFFF)); }

TColor TgaCustomDBGrid::NormalCellColor(TgaDrawColumnCellArgs* AArgs) {
  // A drawing handler's brush colour comes first, then a colour set on the column, then the row
  // stripes. A coloured column therefore shows no stripes.
  if (AArgs->FCustomBrushColor) return AArgs->FCanvas->Brush()->Color();
  if (AArgs->FColumn && AArgs->FColumn->AssignedValues().Contains(TgaColumnValue::cvColor))
    return AArgs->FColumn->GetColor();
  // Data rows 1, 3, 5 and so on are dark; row 0 and the footer's -1 are light.
  return AArgs->FDataRow > 0 && AArgs->FDataRow % 2 == 1 ? FColorSetting->RowDarkColor()
                                                         : FColorSetting->RowLightColor();
}

TColor TgaCustomDBGrid::GetCellBrushColor(TgaDrawColumnCellArgs* AArgs) {
  const TgaColorAssign assigned = FColorSetting->ColorAssign();
  TColor c;
  // The order of the tests is the order of precedence. A cell that is both selected and
  // highlighted gets the highlight colour, and a handler's colour beats each state except a fixed
  // cell.
  if (AArgs->FState.Contains(DS::gddFixed)) c = FixedColor();
  else if (AArgs->FCustomBrushColor) {
    c = NormalCellColor(AArgs);
    // A handler's colour is inverted in a focused or selected cell, which would otherwise look
    // like its neighbours. InverseSpecialColor turns this off.
    if (!AArgs->FIsNormalCell && FColorSetting->InverseSpecialColor) c = InverseColor(c);
  } else if (AArgs->FIsFooter) c = assigned.Contains(CA::caFooterColor) ? FooterColor() : NormalCellColor(AArgs);
  else if (AArgs->FIsHilightCell)
    c = assigned.Contains(CA::caCellHilightColor) ? FColorSetting->CellHilightColor()
                                                  : Contrast(NormalCellColor(AArgs), 0);
  else if (AArgs->FIsHilightRow) c = FColorSetting->RowFocusColor();
  else if (AArgs->FIsSelected) c = FColorSetting->RowSelectColor();
  else if (AArgs->FIsUseFocusRowColor || AArgs->FIsFocusCell) c = FColorSetting->RowFocusColor();
  else c = NormalCellColor(AArgs);
  // Without the keyboard focus, focused and selected rows are shown in a changed shade. The
  // in-place editor counts as part of the grid, so starting to edit does not alter the row.
  if (FColorSetting->AutoGrayBlur && !Focused() && (AArgs->FIsFocusRow || AArgs->FIsSelected) &&
      !(InplaceEditor() && InplaceEditor()->Focused()))
    c = Contrast(c, 50);
  return c;
}

TColor TgaCustomDBGrid::GetCellFontColor(TgaDrawColumnCellArgs* AArgs) {
  if (!Enabled()) return clGrayText;
  const TgaColorAssign assigned = FColorSetting->ColorAssign();
  // Read from the canvas, which DoDrawColumnCell has loaded with FFont and a handler may have
  // recoloured since. Calling this before that step would give the colour of an earlier drawing.
  const TColor c = AArgs->FCanvas->Font()->Color();
  // The fallback for special states whose font was not set in the scheme. Black, 0x000000, turns
  // into white, 0xFFFFFF, so it stays readable on a dark background.
  const TColor inv = FColorSetting->InverseSpecialFontColor ? InverseColor(c) : c;
  if (AArgs->FCustomFontColor) return AArgs->FIsNormalCell ? c : inv;
  if (AArgs->FIsFooter) return c;
  if (AArgs->FIsHilightCell)
    return assigned.Contains(CA::caCellHilightFont) ? FColorSetting->CellHilightFont()->Color() : inv;
  if (AArgs->FIsHilightRow)
    return assigned.Contains(CA::caRowFocusFont) ? FColorSetting->RowFocusFont()->Color() : inv;
  if (AArgs->FIsSelected)
    return assigned.Contains(CA::caRowSelectFont) ? FColorSetting->RowSelectFont()->Color() : inv;
  if (AArgs->FIsUseFocusRowColor || AArgs->FIsFocusCell)
    return assigned.Contains(CA::caRowFocusFont) ? FColorSetting->RowFocusFont()->Color() : inv;
  return AArgs->FColumn ? AArgs->FColumn->Font()->Color() : c;
}

// Runs while the arguments are being made, after the state flags are set. The result goes onto the
// canvas before the drawing handler is called, so a handler sees the font the cell is about to
// use.
TFont* TgaCustomDBGrid::GetCellFont(TgaDrawColumnCellArgs* AArgs) {
  const TgaColorAssign assigned = FColorSetting->ColorAssign();
  TFont* columnFont = AArgs->FColumn ? AArgs->FColumn->Font() : Font();
  // Without a focus font of its own a focused cell keeps the column's font; a selected row without
  // one falls back to the grid's font.
  auto focused = [&] { return assigned.Contains(CA::caRowFocusFont) ? FColorSetting->RowFocusFont() : columnFont; };
  if (AArgs->FIsFooter) return assigned.Contains(CA::caFooterFont) ? FColorSetting->FooterFont() : columnFont;
  if (AArgs->FIsHilightCell)
    return assigned.Contains(CA::caCellHilightFont) ? FColorSetting->CellHilightFont() : focused();
  if (AArgs->FIsSelected) return assigned.Contains(CA::caRowSelectFont) ? FColorSetting->RowSelectFont() : Font();
  if (AArgs->FIsUseFocusRowColor || AArgs->FIsFocusCell) return focused();
  return columnFont;
}

// ---- cell routing ---------------------------------------------------------------------------

void TgaCustomDBGrid::Paint() {
  if (FGridChanging && HandleAllocated()) {
    // Painting came first: make sure the pending changes still arrive,
    // without ever queueing a second message.
    TMsg m;
    if (!PeekMessage(m, Handle(), CM_DbGridChange, CM_DbGridChange, PM_NOREMOVE))
      PostMessage(Handle(), CM_DbGridChange, 0, 0);
  }
  // DrawCell finds columns by position. While the column list and the grid's column count
  // disagree, as during a pending change, positions would not match, so nothing is painted.
  if (FColumns->Count() + FIndicatorOffset != ColCount()) return;
  // A hyperlink caption sets the hand cursor while it is painted under the
  // mouse; every other paint takes it back.
  SetCursor(crDefault);
  TgaCustomGrid::Paint();
}


void TgaCustomDBGrid::DrawCell(Integer aCol, Integer aRow, TRect aRect, TgaGridDrawState aState) {
  TCanvas* canvas = Canvas();
  // While loading, the cell is just cleared, before columns or data are touched.
  if (Loading()) {
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(aRect);
    return;
  }
  TCanvasStateGuard guard(canvas);
  canvas->Brush()->SetColor(Color());
  canvas->Font()->Assign(Font());
  const bool lines = IsDrawRowColLines(aState);
  if (lines) aRect = TRect{aRect.Left + 1, aRect.Top + 1, aRect.Right - 1, aRect.Bottom - 1};
  const Integer frameOffs = GetFrameOffs(aState);
  // Raw positions become data positions. With a title offset of 2, raw rows 0 and 1 give r = -2
  // and -1 (titles), raw row 2 gives 0 (first data row), and raw row -1 gives -3, below
  // -FTitleOffset, which is the footer. A negative c is the indicator column.
  const Integer c = aCol - FIndicatorOffset, r = aRow - FTitleOffset;
  if (c < 0) {
    DrawRowNoColumn(c, r, aRect, frameOffs);
    if (Ctl3D()) {
      // Undoes the inset made for the grid lines, so that the raised edge lies on the lines. The
      // footer does not grow downwards.
      if (r >= 0) aRect = TRect{aRect.Left - 1, aRect.Top - 1, aRect.Right + 1, aRect.Bottom + 1};
      else if (r < -FTitleOffset) aRect = TRect{aRect.Left - 1, aRect.Top - 1, aRect.Right + 1, aRect.Bottom};
      if (r >= 0 || r < -FTitleOffset) Raised3D(canvas, aRect);
    }
    return;
  }
  if (FColumns->Count() == 0 || c >= FColumns->Count()) return;
  TgaColumn* column = FColumns->GetColumn(c);
  if (!column->GetShowing()) return;
  if (!aState.Contains(DS::gddFixed)) {
    canvas->Font()->Assign(column->Font());
    canvas->Brush()->SetColor(column->GetColor());
  }
  if (r >= 0) {
    if (!FDataController->Active()) {
      canvas->FillRect(aRect);
    } else {
      TActiveRowGuard active(this);
      // Must come before the arguments are made, since their row is read from the view's active
      // record.
      ChangeActiveRecord(r);
      TgaDrawColumnCellArgs* args = CreateDrawColumnCellArgs(column, r, aState, aRect, c);
      args->FFrameOffs = frameOffs;
      struct TDone {
        TgaDrawColumnCellArgs* A;
        ~TDone() { A->FDrawed = true; }
      } done{args};
      if (args->FNeedDrawCell) {
        DoDrawColumnCell(args);
        // A handler that has painted the cell itself sets FDrawed, and the standard drawing is
        // skipped. The flag starts out false for each paint.
        if (!args->FDrawed) InternalDrawColumnCell(args);
        // The focus frame marks the cell that keys go to: only when the
        // grid itself (not its editor) has the focus.
        if (FDefaultDrawing && aState.Contains(DS::gddSelected) && Focused() && !FOptions.Contains(O::dgRowSelect) &&
            FUpdateLock == 0 && !ComponentState().Contains(TComponentStateItem::csDesigning))
          canvas->DrawFocusRect(args->FRect);
      }
    }
  } else if (r + FTitleOffset < 0) {
    DrawFooterCell(c, column, aRect, aState, frameOffs);
  } else {
    DrawTitleCell(column, r + FTitleOffset, aState);
  }
  // DrawTitleCell removes gddFixed from aState when it has drawn the edge round the whole title.
  // Without that, this step would draw a second edge round a single cell of a title that spans
  // several.
  if (aState.Contains(DS::gddFixed) && FOptions.Contains(O::dgColLines) && FOptions.Contains(O::dgRowLines) &&
      Ctl3D()) {
    Raised3D(canvas, TRect{aRect.Left - 1, aRect.Top - 1, aRect.Right + 1, aRect.Bottom + 1});
  }
}

void TgaCustomDBGrid::DrawColumnCell(TgaDrawColumnCellArgs* AArgs) {
  if (OnDrawColumnCell) OnDrawColumnCell(this, AArgs);
}

void TgaCustomDBGrid::DoDrawColumnCell(TgaDrawColumnCellArgs* AArgs) {
  TCanvas* canvas = AArgs->FCanvas;
  canvas->Font()->Assign(AArgs->FFont);
  // A known starting colour, and a known font above, let the lines after the handler tell what it
  // changed. Setting the very same colour counts as no change.
  canvas->Brush()->SetColor(FColorSetting->Color());
  const Integer rows = FDataController->GetRowCount();
  // The footer's -1 passes this test, so handlers run for the footer too, provided there are rows.
  if (rows > 0 && AArgs->FDataRow < rows) {
    DrawColumnCell(AArgs);
    AArgs->FCustomFontColor = canvas->Font()->Color() != AArgs->FFont->Color();
    AArgs->FCustomBrushColor = canvas->Brush()->Color() != FColorSetting->Color();
  }
}

void TgaCustomDBGrid::InternalDrawColumnCell(TgaDrawColumnCellArgs* AArgs) {
  TCanvas* canvas = AArgs->FCanvas;
  TgaColumn* column = AArgs->FColumn;
  const bool wrap = FOptions.Contains(O::dgWordWrap);
  if (AArgs->FDataRow < 0) {
    canvas->Brush()->SetColor(GetCellBrushColor(AArgs));
    canvas->Font()->SetColor(GetCellFontColor(AArgs));
    WriteText(canvas, AArgs->FRect, AArgs->FFrameOffs, nullptr, wrap, UseRightToLeftAlignment(), column->Alignment(),
              AArgs->FText, 0, AArgs->FFrameOffs);
    return;
  }
  if (column->ButtonStyle() == TgaColumnButtonStyle::gcbsCheckBox) {
    DrawCheckBoxColumn(column, AArgs);
  } else {
    canvas->Brush()->SetColor(GetCellBrushColor(AArgs));
    canvas->Font()->SetColor(GetCellFontColor(AArgs));
    // The order matters. The icon's rectangle is taken first because that widens the text margin,
    // and the icon is drawn after the text because the text painter covers the whole cell.
    const TRect icon = AArgs->NodeIconRect();
    DefaultDrawCellText(AArgs);
    DrawNodeIcon(canvas, icon, AArgs->FNodeIcon == TgaNodeIcon::eiMinusIcon);
  }
  if (!AArgs->ButtonRect().IsEmpty()) DrawButtonColumn(column, AArgs);
}

void TgaCustomDBGrid::DefaultDrawCellText(TgaDrawColumnCellArgs* AArgs) {
  WriteText(Canvas(), AArgs->FRect, 2, nullptr, FOptions.Contains(O::dgWordWrap), UseRightToLeftAlignment(),
            AArgs->FColumn->Alignment(), AArgs->FText, AArgs->FLeftMargin, 2);
}

void TgaCustomDBGrid::DrawNodeIcon(TCanvas* ACanvas, const TRect& ARect, bool AIsMinus) {
  // A cell without an icon passes an empty rectangle, whose width is 0; the icon's own rectangle
  // is 9 wide.
  if (ARect.Width() != 9) return;
  const TColor brush = ACanvas->Brush()->Color();
  // The frame is the inverse of the background, except on white, where a softer grey is used
  // instead of black.
  const TColor frame = ColorToRGB(brush) == ColorToRGB(clWhite) ? TColor(0x808080) : InverseColor(brush);
  const TColor fill = ACanvas->Brush()->Color();
  ACanvas->Brush()->SetColor(frame);
  ACanvas->FrameRect(ARect);
  ACanvas->Brush()->SetColor(fill);
  const Integer width = ACanvas->Pen()->Width();
  ACanvas->Pen()->SetWidth(1);
  ACanvas->Pen()->SetColor(ACanvas->Font()->Color());
  // A box from 101 to 110 has its middle at 105. The bar starts at 103 and, since a line leaves
  // out its end point, stops at 107, two pixels clear of the frame on both sides.
  const Integer midY = (ARect.Top + ARect.Bottom) / 2, midX = (ARect.Left + ARect.Right) / 2;
  ACanvas->MoveTo(ARect.Left + 2, midY);
  ACanvas->LineTo(ARect.Right - 2, midY);
  if (!AIsMinus) {
    ACanvas->MoveTo(midX, ARect.Top + 2);
    ACanvas->LineTo(midX, ARect.Bottom - 2);
  }
  ACanvas->Pen()->SetWidth(width);
}

void TgaCustomDBGrid::DrawButtonColumn(TgaColumn* AColumn, TgaDrawColumnCellArgs* AArgs) {
  TCanvas* canvas = AArgs->FCanvas;
  TRect r = AArgs->ButtonRect();
  const bool pressed = FBtnPressedCell && FBtnPressedCell->GetColumn() == AColumn &&
                       FBtnPressedCell->GetRowIndex() == AArgs->FDataRow;
  canvas->Brush()->SetColor(clBtnFace);
  canvas->DrawEdge(r, EDGE_RAISED, BF_RECT | BF_MIDDLE | (pressed ? BF_FLAT : 0));
  // The ellipsis is three squares sized to the button. At a width of 20 each is 2 pixels, at
  // offsets -4, 0 and 4 from x. The raised button shifts them up and left by one pixel, so they
  // move when it is pressed.
  const Integer w = std::max(r.Width() / 8, 1);
  Integer x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
  if (!pressed) {
    --x;
    --y;
  }
  canvas->Brush()->SetColor(clBlack);
  for (Integer dx : {-2 * w, 0, 2 * w}) canvas->FillRect(TRect{x + dx, y, x + dx + w, y + w});
}

void TgaCustomDBGrid::DrawCheckBoxColumn(TgaColumn* AColumn, TgaDrawColumnCellArgs* AArgs) {
  TCanvas* canvas = AArgs->FCanvas;
  const TRect& r = AArgs->FRect;
  canvas->Brush()->SetColor(GetCellBrushColor(AArgs));
  canvas->Brush()->SetStyle(TBrushStyle::bsSolid);
  canvas->FillRect(r);
  const Integer rowNo = DbGridView()->GetRowNo();
  // The background is already painted. An active row outside the data gets no box, and neither
  // does a group title or footer row, tested next.
  if (rowNo <= 0 || FDataController->GetRowCount() < rowNo) return;
  if (GetDataRows(rowNo - 1)->RowType() != TgaDataRowType::drNormalRow) return;
  const Integer iw = FCheckers->Width();
  const Integer y = (r.Top + r.Bottom) / 2 - 7;
  // Centring does not go further left than the two-pixel margin. With a box 13 wide, a cell from 0
  // to 50 puts it at 18, and a cell from 0 to 10 at 2 instead of -1.
  Integer x = r.Left + 2;
  if (AColumn->Alignment() == TAlignment::taRightJustify) x = r.Right - iw - 2;
  else if (AColumn->Alignment() == TAlignment::taCenter) x = std::max((r.Left + r.Right - iw) / 2, r.Left + 2);
  ComPtr<IgaValueField> value = AColumn->GetValueField();
  FCheckers->Draw(canvas, x, y, IsCheckBoxChecked(value.Get()) ? 1 : 0);
}

// ---- footer and indicator ---------------------------------------------------------------------

void TgaCustomDBGrid::DrawFooterCell(Integer ACol, TgaColumn* AColumn, TRect& ARect, TgaGridDrawState AState,
                                     Integer AFrameOffs) {
  // The base grid hands footer cells over grown by kFooterGrowth on every
  // side and paints them left to right: each cell would paint over the
  // right end of the one before, where a right-aligned total ends. Across,
  // a cell keeps to its own column and the line before it.
  constexpr Integer kFooterGrowth = 5;
  const Integer line = FOptions.Contains(O::dgColLines) ? GridLineWidth() : 0;
  // Down, the footer row has no line below it: a cell reaches the bottom of
  // the band, or the column lines show through under it.
  ARect = TRect{ARect.Left + kFooterGrowth - line, ARect.Top + 1, ARect.Right - kFooterGrowth, ClientHeight()};
  if (!AColumn) {
    Canvas()->FillRect(ARect);
    return;
  }
  TActiveRowGuard active(this);
  // Here -1 stands for the footer: the arguments take it as FDataRow and set FIsFooter, and no
  // merged range is looked up.
  ChangeActiveRecord(-1);
  TgaDrawColumnCellArgs* args = CreateDrawColumnCellArgs(AColumn, -1, AState, ARect, ACol);
  args->FFrameOffs = AFrameOffs;
  DoDrawColumnCell(args);
  if (!args->FDrawed) InternalDrawColumnCell(args);
}

void TgaCustomDBGrid::DrawRowNoText(Integer ARow, const TRect& ARect, bool& AMultiSelected) {
  TActiveRowGuard active(this);
  ChangeActiveRecord(ARow);
  const Integer rowNo = DbGridView()->GetRowNo();
  // Read while the view is on this row. The guard moves it back on return, so the caller gets the
  // answer through the parameter. Rows past the data show no number.
  AMultiSelected = RowIsMultiSelected(rowNo - 1);
  if (rowNo > 0 && FDataController->GetRowCount() >= rowNo)
    WriteText(Canvas(), ARect, 2, nullptr, FOptions.Contains(O::dgWordWrap), false, TAlignment::taCenter,
              GetDisplayRowNoText(rowNo), 0, 2);
}

void TgaCustomDBGrid::DrawRowNoColumn(Integer, Integer ARow, TRect& ARect, Integer AFrameOffs) {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(FixedColor());
  const bool wrap = FOptions.Contains(O::dgWordWrap);
  if (ARow + FTitleOffset < 0) {
    canvas->FillRect(ARect);
    WriteText(canvas, ARect, 2, nullptr, wrap, false, TAlignment::taCenter, GetDisplayRowNoText(-1), 0, 2);
    return;
  }
  canvas->Font()->Assign(Font());
  if (ARow < 0) {
    canvas->Brush()->SetColor(FColorSetting->TitleColor());
    TRect r;
    // The indicator's title spans all title rows. Each of them paints the same full rectangle, so
    // the result does not depend on which one is repainted.
    GridRectToScreenRect(TgaGridRect{0, 0, 0, FTitleOffset - 1}, r, false);
    if (!r.IsEmpty()) ARect = r;
    canvas->FillRect(ARect);
    WriteText(canvas, ARect, 2, nullptr, wrap, false, TAlignment::taCenter, FIndicatorTitle, 0, 2);
    return;
  }
  canvas->FillRect(ARect);
  if (!FDataController->Active()) return;
  bool multi = false;
  DrawRowNoText(ARow, ARect, multi);
  // DrawRowNoText has put the view's active row back by now, so this compares with the real one.
  const bool active = ARow == DbGridView()->GetActiveRowIndex() ||
                      DbGridView()->GetFirstRowIndex() + ARow == GetFocusedRowIndex();
  if (!active && !multi) return;
  // The position in FIndicators. Without a dataset the plain arrow stays; otherwise editing comes
  // before inserting, and both before the marks for a selected row.
  Integer index = 0;
  if (DataSource() && DataSource()->DataSet()) {
    const TvqDataControllerEditState edit = FDataController->GetEditState();
    if (edit.Contains(TvqDataControllerEditKind::dceEdit)) index = 1;
    else if (edit.Contains(TvqDataControllerEditKind::dceInsert)) index = 2;
    else if (multi) index = active ? 4 : 3;
  }
  const Integer x = ARect.Right - FIndicators->Width() - AFrameOffs;
  const Integer y = ARect.Top + (ARect.Height() - FIndicators->Height()) / 2;
  FIndicators->SetBkColor(FixedColor());
  FIndicators->Draw(canvas, x, y, index);
  if (active) FSelRow = ARow + FTitleOffset;
}

// ---- titles -----------------------------------------------------------------------------------

TRect TgaCustomDBGrid::CalcTitleRect(TgaColumn* AColumn, Integer ARow, TgaColumn*& AMasterCol) {
  // Finds the column or parent that owns the title at this row. Neighbours with the same owner
  // share one title, so whichever of them is painted gets the same joined rectangle.
  AMasterCol = ColumnAtDepth(AColumn, ARow);
  if (!AMasterCol) return TRect();
  const Integer depth = AMasterCol->Depth();
  const Integer raw = DataToRawColumn(AColumn->Index());
  TRect r = CellRect(raw, depth);
  // Walks left until a hidden column or another owner. Columns without width on screen are passed
  // over, and with the indicator shown a left edge of 0 is taken as not in view. The loop after it
  // does the same to the right.
  for (Integer i = AColumn->Index() - 1; i >= 0; --i) {
    TgaColumn* c = FColumns->GetColumn(i);
    if (!c->GetShowing() || ColumnAtDepth(c, ARow) != AMasterCol) break;
    const TRect cr = CellRect(DataToRawColumn(i), depth);
    if (cr.Width() == 0) continue;
    if (cr.Left == 0 && FOptions.Contains(O::dgIndicator)) break;
    r.Left = cr.Left;
  }
  for (Integer i = AColumn->Index() + 1; i < FColumns->Count(); ++i) {
    TgaColumn* c = FColumns->GetColumn(i);
    if (!c->GetShowing() || ColumnAtDepth(c, ARow) != AMasterCol) break;
    const TRect cr = CellRect(DataToRawColumn(i), depth);
    if (cr.Width() == 0) continue;
    if (cr.Right == 0) break;
    r.Right = cr.Right;
  }
  // A column nested less deeply than the title has rows stretches its title down to the end of the
  // title area, less the line below it.
  if (ARow >= AColumn->Depth() && AColumn->Depth() < LockFixedRows() - 1) {
    TgaGridDrawInfo di;
    CalcDrawInfo(di);
    r.Bottom = di.Vert.FixedCellsBoundary - di.Vert.EffectiveLineWidth;
  }
  if (!Ctl3D()) r = TRect{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1};
  return r;
}

void TgaCustomDBGrid::DrawTitleCell(TgaColumn* AColumn, Integer ARawRow, TgaGridDrawState& AState) {
  TCanvas* canvas = Canvas();
  TgaColumn* master = nullptr;
  TRect rect = CalcTitleRect(AColumn, ARawRow, master);
  if (!master) {
    TRect cell = CellRect(DataToRawColumn(AColumn->Index()), ARawRow);
    canvas->FillRect(TRect{cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1});
    return;
  }
  canvas->Font()->Assign(master->Title()->Font());
  canvas->Brush()->SetColor(master->Title()->Color());
  // The caption's rectangle is the one stored by the previous paint, since SetCaptionRect is
  // called further down. A title must have been painted once before its link reacts to the mouse.
  if (master->OnCaptionClick && master->Title()->CaptionRect().Contains(FCursorPos)) {
    canvas->Font()->SetColor(TColor(0xFF0000));
    SetCursor(crHandPoint);
  }
  const bool lines = FOptions.Contains(O::dgColLines) && FOptions.Contains(O::dgRowLines);
  if (lines) rect = TRect{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
  TRect textRect = rect;
  TRect button;
  const Integer arrow = GetSystemMetrics(SM_CXHSCROLL);
  const bool expandable = master->GetExpandable();
  // A title no wider than the arrow gets no button, so the caption keeps what room there is.
  // Otherwise the text area ends where the button begins.
  if (expandable && textRect.Width() > arrow) {
    button = TRect{textRect.Right - arrow, textRect.Top, textRect.Right, textRect.Bottom};
    textRect.Right = button.Left;
    canvas->FillRect(button);
    const bool expanded = master->ColumnOptions().Contains(TgaColumnOption::gcoExpanded);
    canvas->DrawFrameControl(button, DFC_SCROLL, (expanded ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT) | DFCS_FLAT);
  }
  const Integer frameOffs = GetFrameOffs(AState);
  TRect captionRect;
  WriteText(canvas, textRect, frameOffs, &captionRect, FOptions.Contains(O::dgWordWrap), UseRightToLeftAlignment(),
            master->Title()->Alignment(), GetDisplayTitleText(master), 0, frameOffs);
  master->Title()->SetCaptionRect(captionRect);
  if (lines && Ctl3D()) {
    Raised3D(canvas, TRect{rect.Left - 1, rect.Top - 1, rect.Right + 1, rect.Bottom + 1});
    AState.Exclude(DS::gddFixed);
  }
  if (master->DataField() && master->ColumnOptions().Contains(TgaColumnOption::gcoShowSortIcon) &&
      !FOptions.Contains(O::dgDisSort)) {
    const TvqDataSortOrder order = master->DataField()->GetSortOrder();
    if (order != TvqDataSortOrder::soNone) {
      // The sort image is 13 pixels wide, so 15 leaves a gap of two before the expand button or
      // the title's right edge.
      const Integer x = (expandable && !button.IsEmpty() ? button.Left : rect.Right) - 15;
      FSortImgrs->Draw(canvas, x, (rect.Top + rect.Bottom) / 2 - 5, order == TvqDataSortOrder::soAscending ? 0 : 1);
    }
  }
  if (AColumn->ButtonStyle() == TgaColumnButtonStyle::gcbsCheckBox && AColumn->SelectCheckVisible())
    FCheckers->Draw(canvas, rect.Left + 2, (rect.Top + rect.Bottom) / 2 - 5, AColumn->Selectd() ? 1 : 0);
}

void TgaCustomDBGrid::TopLeftChanged() {
  // How far a shared title reaches depends on the columns in view. Scrolling changes that, so
  // titles must be repainted and not just moved.
  InvalidateTitles();
  TgaCustomGrid::TopLeftChanged();
}

// The order of the AddImage calls is the numbering the painting code uses: 0 up and 1 down for the
// sort images, 0 unchecked and 1 checked for the boxes.
void TgaCustomDBGrid::LoadBitmaps() {
  FIndicators = Create<TImageList>(nullptr);
  FSortImgrs = Create<TImageList>(nullptr);
  FCheckers = Create<TImageList>(nullptr);
  for (Integer i = 0; i < 5; ++i) AddImage(FIndicators, IndicatorImage(i), clWhite);
  AddImage(FSortImgrs, SortImage(false), clFuchsia);
  AddImage(FSortImgrs, SortImage(true), clFuchsia);
  // The boxes are opaque: their white inside must cover the cell's colour, so masking is turned
  // off before the first image is added.
  FCheckers->SetMasked(false);
  AddImage(FCheckers, CheckImage(false), clNone);
  AddImage(FCheckers, CheckImage(true), clNone);
}

// ---- merged ranges --------------------------------------------------------------------------

// A group's cell spans the group's rows in the column grouped at its
// level. The first row and the last come from the group model, so the cost
// does not grow with the rows of the group. The count of rows ignores
// expansion: under a collapsed subgroup it runs past the group, so the range
// stops at the group's last visible row, before its own footer row.
TgaDbGridRect TgaCustomDBGrid::GetDbGridRect(TgaColumn* AColumn, Integer ARowIndex) {
  // Without merging the range is the single cell asked for. Everything below either widens it or
  // leaves it so.
  Integer first = ARowIndex, last = ARowIndex;
  if (ARowIndex >= 0 && FOptions.Contains(O::dgMergeGroup) && FGroups->GetItemCount() > 0 &&
      ARowIndex < GetDataRowCount()) {
    TvqDataRow* row = GetDataRows(ARowIndex);
    const TgaDataRowType type = row->RowType();
    const bool title = type == TgaDataRowType::drGroupTitleRow, footer = type == TgaDataRowType::drGroupFooterRow;
    // g is the group whose cell covers this row in this column, and -1 means no merging. The tests
    // that follow can reset it to -1.
    Integer g = -1;
    if (row->RecordIndex() >= 0 && (type == TgaDataRowType::drNormalRow || title || footer))
      g = FGroups->GetCellGroupIndex(AColumn, row);
    // A title row of a shallower group is no part of the column's group; a
    // subgroup's title or a collapsed subgroup lies inside it and merges, or
    // the group's cell would be left unpainted below such a first row.
    if (g >= 0 && title && row->Level() <= FDataController->Groups()->Level(g)) {
      TgaGridGroupItem* item = FGroups->GetItems(row->Level());
      if (!item || !item->IsGroupdedColumn(AColumn)) g = -1;
    }
    // The group's own footer row stands alone; the footer of a subgroup inside it still merges.
    if (g >= 0 && footer && g == row->GroupIndex()) g = -1;
    if (g >= 0 && !RecordIsBlank(row->RecordIndex())) {
      TvqDataControllerGroups* groups = FDataController->Groups();
      Integer n = FGroups->GetChildCount(g);
      TgaGridGroupItem* item = FGroups->GetGroupItem(g);
      // The group's footer is among the counted rows, so it is taken off before the range is
      // worked out.
      if (item && item->Column() && item->Column()->ShowGroupFooter()) --n;
      first = std::min(groups->RowIndex(g), ARowIndex);
      // For a group starting at row 4 with n = 5, the count gives 4 + 5 - 1 = 8. If a collapsed
      // subgroup makes row 6 the last visible one, 6 wins. The outer max keeps ARowIndex inside
      // the range whatever the model reports.
      last = std::max(std::min(first + n - 1, groups->LastRowIndex(g, false)), ARowIndex);
    }
  }
  TgaDbGridRect r;
  r.TopLeft = ComPtr<IgaDbGridCoord>(Create<TgaDbGridCoord>(AColumn, first));
  r.BottomRight = ComPtr<IgaDbGridCoord>(Create<TgaDbGridCoord>(AColumn, last));
  return r;
}

// ---- the colour scheme --------------------------------------------------------------------------

TgaGridColorSetting::TgaGridColorSetting(TgaCustomDBGrid* AGrid)
    : FCellHilightFont(new TFont()),
      FFooterFont(new TFont()),
      FGrid(AGrid),
      FRowFocusFont(new TFont()),
      FRowSelectFont(new TFont()) {
  // While this is set, Assigned records nothing, so the defaults below do not count as chosen by
  // the user.
  FCreating = true;
  InverseSpecialColor = InverseSpecialFontColor = true;
  // The grid's own fonts report to the grid; the row and title fonts count
  // as set through SetRowFont and SetTitleFont.
  const TNotifyEvent changed(this, &TgaGridColorSetting::DoFontChanged);
  for (TFont* f : {FCellHilightFont, FFooterFont, FRowFocusFont, FRowSelectFont}) f->OnChange = changed;
  SetTitleColor(clBtnFace);
  SetRowLightColor(clWhite);
  SetRowDarkColor(TColor(0xF7F7F7));
  SetColor(clWindow);
  FGrid->Font()->SetColor(clBlack);
  SetRowFocusColor(clHighlight);
  SetRowSelectColor(TColor(0xD1BD6D));
  SetFooterColor(clWindow);
  // These copies come after the grid's font has been made black, so that they start with the same
  // colour.
  FFooterFont->Assign(FGrid->Font());
  FRowSelectFont->Assign(FGrid->Font());
  FRowFocusFont->Assign(FGrid->Font());
  FCreating = false;
}

TgaGridColorSetting::~TgaGridColorSetting() {
  // These four fonts were made by the constructor. The row and title fonts are the grid's own and
  // are not freed here.
  delete FCellHilightFont;
  delete FFooterFont;
  delete FRowFocusFont;
  delete FRowSelectFont;
}

void TgaGridColorSetting::Assign(TPersistent* Source) {
  if (!Source) return;
  auto* s = dynamic_cast<TgaGridColorSetting*>(Source);
  if (!s) {
    TPersistent::Assign(Source);
    return;
  }
  // The values go through the setters, so the grid is updated and the values are recorded as set
  // on this scheme.
  SetColor(s->Color());
  SetFooterColor(s->FooterColor());
  SetFooterFont(s->FooterFont());
  SetRowDarkColor(s->RowDarkColor());
  SetRowLightColor(s->RowLightColor());
  SetRowFocusColor(s->RowFocusColor());
  SetRowFont(s->RowFont());
  SetRowSelectColor(s->RowSelectColor());
  SetTitleFont(s->TitleFont());
  SetTitleColor(s->TitleColor());
  SetLineFixColor(s->LineFixColor());
  SetLineCellsColor(s->LineCellsColor());
  SetLineBorderColor(s->LineBorderColor());
}

TColor TgaGridColorSetting::LineFixColor() const { return FGrid->LineFixColor; }
void TgaGridColorSetting::SetLineFixColor(TColor v) {
  // The grid's value is the one that is read back and painted with; the setter changes it along
  // with the local copy, then repaints.
  FLineFixColor = v;
  FGrid->LineFixColor = v;
  FGrid->Invalidate();
}
TColor TgaGridColorSetting::LineCellsColor() const { return FGrid->LineCellsColor; }
void TgaGridColorSetting::SetLineCellsColor(TColor v) {
  FLineCellsColor = v;
  FGrid->LineCellsColor = v;
  FGrid->Invalidate();
}
TColor TgaGridColorSetting::LineBorderColor() const { return FGrid->LineBorderColor; }
void TgaGridColorSetting::SetLineBorderColor(TColor v) {
  FLineBorderColor = v;
  FGrid->LineBorderColor = v;
  FGrid->Invalidate();
}

void TgaGridColorSetting::Assigned(TgaColorAssignItem AItem) {
  // FColorAssign tells a chosen value from a default. GetCellBrushColor, GetCellFontColor and
  // GetCellFont consult it to choose between the scheme and a fallback.
  if (!FCreating) FColorAssign.Include(AItem);
}

void TgaGridColorSetting::DoFontChanged(TObject* Sender) {
  // A font that follows the grid's parent is not set by anyone.
  if (FCreating || FInFontChanging || FGrid->FSelfChangingTitleFont) return;
  // Blocks a further change notice raised while this one is handled; the guard clears it on the
  // way out.
  FInFontChanging = true;
  struct TDone {
    bool& F;
    ~TDone() { F = false; }
  } done{FInFontChanging};
  if (Sender == FGrid->TitleFont()) Assigned(CA::caTitleFont);
  else if (Sender == FFooterFont) Assigned(CA::caFooterFont);
  else if (Sender == FRowFocusFont) Assigned(CA::caRowFocusFont);
  else if (Sender == FRowSelectFont) Assigned(CA::caRowSelectFont);
  else if (Sender == FCellHilightFont) Assigned(CA::caCellHilightFont);
  else if (Sender == FGrid->Font()) Assigned(CA::caRowFont);
}

void TgaGridColorSetting::SetColor(TColor v) {
  // The grid is left alone when the colour is the same, yet the colour still counts as set. The
  // row colours below differ: setting an equal value there returns early and records nothing.
  if (FGrid->Color() != v) FGrid->SetColor(v);
  Assigned(CA::caColor);
}
TColor TgaGridColorSetting::FixedColor() const { return FGrid->FixedColor(); }
void TgaGridColorSetting::SetFixedColor(TColor v) {
  if (FGrid->FixedColor() != v) FGrid->SetFixedColor(v);
  Assigned(CA::caFixedColor);
}
TColor TgaGridColorSetting::FooterColor() const { return FGrid->FooterColor(); }
void TgaGridColorSetting::SetFooterColor(TColor v) {
  FGrid->SetFooterColor(v);
  Assigned(CA::caFooterColor);
}
void TgaGridColorSetting::SetCellHilightColor(TColor v) {
  // Until a colour is recorded here, GetCellBrushColor derives the highlight from the normal cell
  // colour instead.
  if (FCellHilightColor == v) return;
  FCellHilightColor = v;
  // Counts even while the scheme is being made: there is no default.
  FColorAssign.Include(CA::caCellHilightColor);
}
void TgaGridColorSetting::SetRowDarkColor(TColor v) {
  if (FRowDarkColor == v) return;
  FRowDarkColor = v;
  Assigned(CA::caRowDarkColor);
}
void TgaGridColorSetting::SetRowLightColor(TColor v) {
  if (FRowLightColor == v) return;
  FRowLightColor = v;
  Assigned(CA::caRowLightColor);
}
void TgaGridColorSetting::SetRowFocusColor(TColor v) {
  if (FRowFocusColor == v) return;
  FRowFocusColor = v;
  Assigned(CA::caRowFocusColor);
}
void TgaGridColorSetting::SetRowSelectColor(TColor v) {
  if (FRowSelectColor == v) return;
  FRowSelectColor = v;
  Assigned(CA::caRowSelectColor);
}
void TgaGridColorSetting::SetTitleColor(TColor v) {
  if (FTitleColor == v) return;
  FTitleColor = v;
  Assigned(CA::caTitleColor);
}
void TgaGridColorSetting::SetFooterFont(TFont* v) {
  // The font's contents are copied and the caller keeps its own object. The local font and its
  // change handler stay in place.
  FFooterFont->Assign(v);
  Assigned(CA::caFooterFont);
}
void TgaGridColorSetting::SetRowFocusFont(TFont* v) {
  FRowFocusFont->Assign(v);
  Assigned(CA::caRowFocusFont);
}
void TgaGridColorSetting::SetRowFont(TFont* v) {
  FGrid->Font()->Assign(v);
  Assigned(CA::caRowFont);
}
// Marking is left to the font's change event, which reaches DoFontChanged.
void TgaGridColorSetting::SetRowSelectFont(TFont* v) { FRowSelectFont->Assign(v); }
void TgaGridColorSetting::SetTitleFont(TFont* v) {
  FGrid->TitleFont()->Assign(v);
  Assigned(CA::caTitleFont);
}
void TgaGridColorSetting::SetCellHilightFont(TFont* v) { FCellHilightFont->Assign(v); }
TFont* TgaGridColorSetting::TitleFont() const { return FGrid->TitleFont(); }
TFont* TgaGridColorSetting::RowFont() const { return FGrid->Font(); }
TColor TgaGridColorSetting::Color() const { return FGrid->Color(); }
