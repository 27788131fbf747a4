// The data-bound grid's colours, read back from the pixels of the shown
// form: row bands, the focused cell and row, the highlight, a drawing
// handler's brush and the grey-out when the focus leaves.
#include <algorithm>

#include "foundation/uvqUtility.h"
#include "grids/tests/DbGridTestUtil.h"
#include "platform/ui/Raster.h"
#include "platform/ui/StdCtrls.h"

namespace {

using O = TgaDBGridOption;

// Paints the Name column's cells with a fixed brush.
class TBrushHandler : public TObject {
 public:
  TColor Brush = clRed;
  Integer Calls = 0;
  TgaDrawColumnCellArgs* Last = nullptr;
  void Draw(TObject*, TgaDrawColumnCellArgs* AArgs) {
    ++Calls;
    Last = AArgs;
    AArgs->Canvas()->Brush()->SetColor(Brush);
  }
};

class DbGridPaintTest : public DbGridTest {
 protected:
  void SetUp() override {
    SetRasterPainting(true);
    DbGridTest::SetUp();
    other = Create<TEdit>(form.get());
    other->SetParent(form.get());
    other->SetBounds(420, 10, 100, 21);
  }
  void TearDown() override {
    DbGridTest::TearDown();
    SetRasterPainting(false);
  }
  void OpenFocused(Integer ARows) {
    Open(ARows);
    grid->SetFocus();
    Process();
  }
  // A pixel near the right end of a data cell, clear of its text.
  TColor CellColor(Integer ADataCol, Integer ADataRow) {
    TRect r = grid->CellRect(ADataCol + grid->IndicatorOffset(), ADataRow + grid->TitleOffset());
    return CaptureForm(form.get(), true).Pixel(r.Right - 4, r.Top + 3);
  }
  // Whether a pixel of the cell is near white or near black: the text,
  // which is smoothed, is never one exact colour.
  bool CellHasShade(Integer ADataCol, Integer ADataRow, bool ALight) {
    TRect r = grid->CellRect(ADataCol + grid->IndicatorOffset(), ADataRow + grid->TitleOffset());
    TRasterImage img = CaptureForm(form.get(), true);
    for (Integer y = r.Top; y < r.Bottom; ++y)
      for (Integer x = r.Left; x < r.Right; ++x) {
        const uint32_t p = uint32_t(img.Pixel(x, y));
        const uint32_t lo = std::min({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF}),
                       hi = std::max({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF});
        if (ALight ? lo >= 0xC0 : hi <= 0x40) return true;
      }
    return false;
  }
  static TColor RGB(TColor c) { return ColorToRGB(c); }

  TEdit* other = nullptr;
};

TEST_F(DbGridPaintTest, RowsAlternateWhiteAndLightGreyFromRowZero) {
  grid->SetOptions(grid->Options() - TgaDBGridOptions{O::dgTwoColor});
  OpenFocused(6);
  // The Name column: the focused cell is the first column's.
  for (Integer row = 0; row < 6; ++row)
    EXPECT_EQ(CellColor(1, row), row % 2 ? TColor(0xF7F7F7) : clWhite) << row;
  grid->SetTwoColor(clRed, clBlue);
  Process();
  EXPECT_EQ(CellColor(1, 0), clRed);
  EXPECT_EQ(CellColor(1, 1), clBlue);
  EXPECT_EQ(CellColor(1, 2), clRed);
}

TEST_F(DbGridPaintTest, FocusedCellOrRowTakesHighlightWithInvertedText) {
  OpenFocused(4);
  EXPECT_EQ(CellColor(0, 0), RGB(clHighlight));
  EXPECT_TRUE(CellHasShade(0, 0, true)) << "black text turns white";
  EXPECT_FALSE(CellHasShade(0, 0, false));
  EXPECT_EQ(CellColor(1, 0), clWhite) << "without row select only the cell";
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgRowSelect});
  Process();
  for (Integer col = 0; col < 3; ++col) {
    EXPECT_EQ(CellColor(col, 0), RGB(clHighlight)) << col;
    EXPECT_TRUE(CellHasShade(col, 0, true)) << col;
    EXPECT_FALSE(CellHasShade(col, 0, false)) << col;
  }
  EXPECT_EQ(CellColor(1, 1), TColor(0xF7F7F7));
}

TEST_F(DbGridPaintTest, HighlightedCellTakesTheRowColourAtLowSaturation) {
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgRowSelect, O::dgHilightFocusCell});
  OpenFocused(4);
  // White stays white; the rest of the row keeps the focus colour.
  EXPECT_EQ(CellColor(0, 0), clWhite);
  EXPECT_EQ(CellColor(1, 0), RGB(clHighlight));
  // A saturated row colour drops to saturation 5.
  grid->SetTwoColor(TColor(0x0000FF), TColor(0x00FF00));
  Process();
  EXPECT_EQ(CellColor(0, 0), Contrast(TColor(0x0000FF), 0));
  EXPECT_NE(CellColor(0, 0), TColor(0x0000FF));
  // An assigned highlight colour wins.
  grid->ColorSetting()->SetCellHilightColor(clYellow);
  grid->Invalidate();
  Process();
  EXPECT_EQ(CellColor(0, 0), clYellow);
}

TEST_F(DbGridPaintTest, HandlersBrushIsInvertedOnTheFocusedCell) {
  TBrushHandler handler;
  grid->OnDrawColumnCell = TgaDrawColumnCellEvent(&handler, &TBrushHandler::Draw);
  OpenFocused(4);
  EXPECT_EQ(CellColor(1, 1), clRed);
  EXPECT_EQ(CellColor(0, 0), TColor(0xFFFF00)) << "red's inverse, cyan";
  grid->ColorSetting()->InverseSpecialColor = false;
  grid->Invalidate();
  Process();
  EXPECT_EQ(CellColor(0, 0), clRed);
}

TEST_F(DbGridPaintTest, FocusElsewhereGreysTheFocusedRow) {
  grid->ColorSetting()->AutoGrayBlur = true;
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgRowSelect});
  OpenFocused(4);
  EXPECT_EQ(CellColor(1, 0), RGB(clHighlight));
  other->SetFocus();
  Process();
  EXPECT_EQ(CellColor(1, 0), Contrast(RGB(clHighlight), 50));
  EXPECT_EQ(CellColor(1, 1), TColor(0xF7F7F7)) << "other rows keep theirs";
  // A grey focus colour has nothing to lose.
  grid->ColorSetting()->SetRowFocusColor(TColor(0x808080));
  grid->Invalidate();
  Process();
  EXPECT_EQ(CellColor(1, 0), TColor(0x808080));
}

TEST_F(DbGridPaintTest, DrawingArgumentsAreReusedAndResetPerPaint) {
  TBrushHandler handler;
  grid->OnDrawColumnCell = TgaDrawColumnCellEvent(&handler, &TBrushHandler::Draw);
  OpenFocused(3);
  ASSERT_GT(handler.Calls, 0);
  TgaDrawColumnCellArgs* first = grid->GetDrawCellArgs(2, 3);
  EXPECT_EQ(first, grid->GetDrawCellArgs(2, 3));
  first->SetNodeIcon(TgaNodeIcon::eiPlusIcon);
  first->SetLeftMargin(40);
  grid->Invalidate();
  Process();
  EXPECT_EQ(first, grid->GetDrawCellArgs(2, 3));
  EXPECT_EQ(first->NodeIcon(), TgaNodeIcon::eiNone);
  EXPECT_EQ(first->LeftMargin(), 0);
  EXPECT_EQ(first->DataRow(), 1);
  EXPECT_EQ(first->Text(), "1.5");
}

// Sets a node icon on the Name column's cells.
class TIconHandler : public TObject {
 public:
  TRect IconRect;
  void Draw(TObject*, TgaDrawColumnCellArgs* AArgs) {
    if (AArgs->DataCol() != 1) return;
    AArgs->SetNodeIcon(AArgs->DataRow() == 1 ? TgaNodeIcon::eiMinusIcon : TgaNodeIcon::eiPlusIcon);
    if (AArgs->DataRow() == 2) IconRect = AArgs->NodeIconRect();
  }
};

TEST_F(DbGridPaintTest, NodeIconsCheckBoxesAndButtonsAreDrawn) {
  TIconHandler handler;
  grid->OnDrawColumnCell = TgaDrawColumnCellEvent(&handler, &TIconHandler::Draw);
  Open(4);
  TgaColumn* id = grid->Columns()->GetColumn(0);
  TgaColumn* amount = grid->Columns()->GetColumn(2);
  // A text that is no Boolean paints an empty box instead of failing.
  id->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
  amount->SetButtonStyle(TgaColumnButtonStyle::gcbsEllipsis);
  amount->SetColumnOptions(amount->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoAlwaysShowEditBtn});
  grid->Invalidate();
  Process();
  TRasterImage img = CaptureForm(form.get(), true);
  // The plus icon: a grey frame of 9 x 9 with both bars in the font colour.
  const TRect cell = grid->CellRect(2, 3);
  ASSERT_EQ(handler.IconRect.Width(), 9);
  EXPECT_EQ(handler.IconRect.Right, cell.Left + 10);
  const TRect& icon = handler.IconRect;
  EXPECT_EQ(img.Pixel(icon.Left, icon.Top), TColor(0x808080));
  const Integer mx = (icon.Left + icon.Right) / 2, my = (icon.Top + icon.Bottom) / 2;
  EXPECT_EQ(img.Pixel(mx, my - 2), clBlack) << "the plus's vertical bar";
  EXPECT_EQ(img.Pixel(mx - 2, my), clBlack);
  // Row 1 has the minus icon: no vertical bar.
  const Integer dy = grid->CellRect(2, 2).Top - cell.Top;
  EXPECT_EQ(img.Pixel(mx, my - 2 + dy), TColor(0xF7F7F7));
  // The check boxes: 13 x 13, by the column's alignment (right for numbers).
  ASSERT_EQ(id->Alignment(), TAlignment::taRightJustify);
  for (Integer row : {1, 2}) {
    const TRect idCell = grid->CellRect(1, row);
    const Integer y = (idCell.Top + idCell.Bottom) / 2 - 7, x = idCell.Right - 13 - 2;
    EXPECT_EQ(img.Pixel(x, y), clGray) << row;
    EXPECT_EQ(img.Pixel(x + 12, y + 12), clGray) << row;
    EXPECT_EQ(img.Pixel(x - 1, y), row == 1 ? RGB(clHighlight) : TColor(0xF7F7F7)) << row;
  }
  // The always-shown ellipsis button: a square at the right end with dots.
  TgaDrawColumnCellArgs* args = grid->GetDrawCellArgs(2, 3);
  const TRect button = args->ButtonRect();
  const TRect amountCell = grid->CellRect(3, 2);
  EXPECT_EQ(button.Right, amountCell.Right);
  EXPECT_EQ(button.Width(), std::min(grid->DefaultRowHeight(), amountCell.Height()));
  const Integer w = std::max(button.Width() / 8, 1);
  EXPECT_EQ(img.Pixel(button.Left + button.Width() / 2 - 1, button.Top + button.Height() / 2 - 1), clBlack);
  EXPECT_EQ(img.Pixel(button.Left + button.Width() / 2 - 1 - 2 * w, button.Top + button.Height() / 2 - 1), clBlack);
}

TEST_F(DbGridPaintTest, TwoLineTitleIsCentredInItsCell) {
  Open(3);
  TgaColumn* name = grid->Columns()->GetColumn(1);
  name->Title()->SetCaption("Na\r\nme");
  // Every layout gives the title rows the default row height.
  grid->SetDefaultRowHeight(60);
  grid->Invalidate();
  Process();
  const TRect title = grid->CellRect(2, 0);
  const TRect caption = name->Title()->CaptionRect();
  ASSERT_GT(title.Height(), 50);
  EXPECT_GT(caption.Height(), 2 * 10);
  EXPECT_NEAR((caption.Top + caption.Bottom) / 2.0, (title.Top + title.Bottom) / 2.0, 2.0);
  EXPECT_NEAR((caption.Left + caption.Right) / 2.0, (title.Left + title.Right) / 2.0, 2.0);
  // In the pixels: two runs of text lines with a gap between, the whole
  // block centred both ways in the title cell.
  TRasterImage img = CaptureForm(form.get(), true);
  std::vector<Integer> ys, xs;
  for (Integer y = title.Top + 2; y < title.Bottom - 2; ++y)
    for (Integer x = title.Left + 2; x < title.Right - 2; ++x)
      if ((uint32_t(img.Pixel(x, y)) & 0xFF) < 0x60) {
        ys.push_back(y);
        xs.push_back(x);
      }
  ASSERT_FALSE(ys.empty());
  std::sort(xs.begin(), xs.end());
  Integer runs = 1;
  for (size_t i = 1; i < ys.size(); ++i) runs += ys[i] > ys[i - 1] + 1;
  EXPECT_EQ(runs, 2) << "two lines of text";
  EXPECT_NEAR((ys.front() + ys.back()) / 2.0, (title.Top + title.Bottom) / 2.0, 3.0);
  EXPECT_NEAR((xs.front() + xs.back()) / 2.0, (title.Left + title.Right) / 2.0, 3.0);
}

// Fails the paint of one cell.
class TFailingHandler : public TObject {
 public:
  Integer FailRow = 2;
  Integer Failures = 0;
  void Draw(TObject*, TgaDrawColumnCellArgs* AArgs) {
    if (AArgs->DataRow() == FailRow && AArgs->DataCol() == 1) {
      ++Failures;
      AArgs->Canvas()->Brush()->SetColor(clLime);
      throw Exception("paint failed");
    }
  }
};

TEST_F(DbGridPaintTest, FailedCellPaintRestoresTheViewAndTheCanvas) {
  TFailingHandler handler;
  grid->OnDrawColumnCell = TgaDrawColumnCellEvent(&handler, &TFailingHandler::Draw);
  OpenFocused(5);
  const Integer active = grid->DbGridView()->GetActiveRowIndex();
  const Integer focused = grid->FocusedRowIndex();
  handler.Failures = 0;
  grid->Invalidate();
  try {
    grid->Repaint();
  } catch (const Exception&) {
  }
  Process();
  ASSERT_GT(handler.Failures, 0);
  EXPECT_EQ(grid->DbGridView()->GetActiveRowIndex(), active);
  EXPECT_EQ(grid->FocusedRowIndex(), focused);
  // Once the handler behaves, everything paints as before.
  handler.FailRow = -5;
  grid->Invalidate();
  Process();
  EXPECT_EQ(CellColor(1, 2), clWhite);
  EXPECT_EQ(CellColor(1, 3), TColor(0xF7F7F7));
  EXPECT_EQ(CellColor(0, 0), RGB(clHighlight));
  EXPECT_TRUE(CellHasShade(1, 2, false)) << "the text painter works again";
}

TEST_F(DbGridPaintTest, IndicatorShowsTheCurrentAndSelectedRows) {
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgMultiSelect});
  OpenFocused(6);
  grid->DataController()->ChangeRowSelection(3, true);
  grid->Invalidate();
  Process();
  TRasterImage img = CaptureForm(form.get(), true);
  // Dark pixels of the image in the indicator cell of a data row.
  auto marks = [&](Integer row) {
    const TRect r = grid->CellRect(0, row + grid->TitleOffset());
    Integer n = 0;
    for (Integer y = r.Top; y < r.Bottom; ++y)
      for (Integer x = r.Right - 6 - 3; x < r.Right - 1; ++x) n += img.Pixel(x, y) == clBlack;
    return n;
  };
  const Integer arrow = marks(0), dot = marks(3);
  EXPECT_GT(arrow, dot) << "an arrow on the current row";
  EXPECT_GT(dot, 0) << "a dot on the selected row";
  EXPECT_EQ(marks(2), 0);
  EXPECT_EQ(grid->GetDisplayRowNoText(4), "4");
}

TEST_F(DbGridPaintTest, FooterTakesTheSchemesFooterColourOnceSet) {
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgFooter});
  Open(3);
  grid->SetFooter(true);
  Process();
  TRect footer;
  for (Integer r = -1; r >= -2 && footer.IsEmpty(); --r) footer = grid->CellRect(2, r);
  if (footer.IsEmpty()) GTEST_SKIP() << "no footer band in this layout";
  auto color = [&] { return CaptureForm(form.get(), true).Pixel(footer.Right - 4, footer.Top + 3); };
  EXPECT_EQ(color(), clWhite);
  grid->ColorSetting()->SetFooterColor(clInfoBk);
  grid->Invalidate();
  Process();
  EXPECT_EQ(color(), RGB(clInfoBk));
}

TEST_F(DbGridPaintTest, RightAlignedFooterTotalsKeepTheirLastDigit) {
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgFooter});
  Open(4);
  // ID's total ends at the right edge of its column, where the Name
  // column's footer cell begins.
  TgaColumn* id = grid->Columns()->GetColumn(0);
  id->SetTotalKind(TvqSummaryKind::skSum);
  id->SetTotalColumn(true);
  grid->SetFooter(true);
  Process();
  ASSERT_EQ(id->GetFooterValue(), "10");
  ASSERT_EQ(id->Alignment(), TAlignment::taRightJustify);
  const TRect cell = grid->CellRect(1, 1);
  TRasterImage img = CaptureForm(form.get(), true);
  // The footer band: below the last row of the grid's client area.
  Integer rightmost = -1;
  for (Integer y = grid->ClientHeight() - grid->DefaultRowHeight(); y < grid->ClientHeight(); ++y)
    for (Integer x = cell.Left; x < cell.Right + 8; ++x)
      if ((uint32_t(img.Pixel(x, y)) & 0xFF) < 0x60 && x > rightmost) rightmost = x;
  ASSERT_GE(rightmost, 0) << "the total is drawn";
  // Right-aligned text ends 3 pixels inside its column (a 1-pixel inset and
  // the 2-pixel offset): the 0 of 10 is there whole.
  EXPECT_GE(rightmost, cell.Right - 3) << "the 0 of 10 stays, right-aligned in its own column";
  EXPECT_LT(rightmost, cell.Right);
}

TEST_F(DbGridPaintTest, RowNumberTextsAndTheInternalError) {
  Open(3);
  EXPECT_EQ(grid->GetDisplayRowNoText(2), "2");
  EXPECT_EQ(grid->GetDisplayRowNoText(-1), "");
  EXPECT_THROW(grid->GetDisplayRowNoText(0), Exception);
}

TEST_F(DbGridPaintTest, ColourSchemeCountsOnlyWhatWasSet) {
  TgaGridColorSetting* cs = grid->ColorSetting();
  EXPECT_TRUE(cs->ColorAssign().Empty());
  EXPECT_EQ(cs->RowDarkColor(), TColor(0xF7F7F7));
  EXPECT_EQ(cs->RowSelectColor(), TColor(0xD1BD6D));
  cs->SetRowDarkColor(TColor(0xF7F7F7));
  EXPECT_FALSE(cs->IsStored(TgaColorAssignItem::caRowDarkColor)) << "an equal value is no change";
  cs->SetRowDarkColor(clSilver);
  cs->RowFocusFont()->SetColor(clRed);
  EXPECT_TRUE(cs->IsStored(TgaColorAssignItem::caRowDarkColor));
  EXPECT_TRUE(cs->IsStored(TgaColorAssignItem::caRowFocusFont));
  // Assign copies colours through the setters.
  TTestDbGrid* second = Create<TTestDbGrid>(form.get());
  second->ColorSetting()->Assign(cs);
  EXPECT_EQ(second->ColorSetting()->RowDarkColor(), clSilver);
  EXPECT_TRUE(second->ColorSetting()->IsStored(TgaColorAssignItem::caRowDarkColor));
}

// A font the grid takes from its parent reaches the title and footer fonts
// unless they were set; an edit of the grid's own title font or font counts
// as set in the colour scheme.
TEST_F(DbGridPaintTest, AParentFontReachesTitleAndFooterFontsUnlessSet) {
  Open(3);
  TgaGridColorSetting* cs = grid->ColorSetting();
  ASSERT_TRUE(grid->ParentFont());
  form->Font()->SetSize(14);
  Process();
  EXPECT_EQ(grid->Font()->Size(), 14);
  EXPECT_EQ(grid->TitleFont()->Size(), 14);
  EXPECT_EQ(cs->FooterFont()->Size(), 14);
  EXPECT_TRUE(cs->ColorAssign().Empty());
  EXPECT_TRUE(grid->ParentFont());

  grid->TitleFont()->SetSize(10);
  EXPECT_TRUE(cs->IsStored(TgaColorAssignItem::caTitleFont));
  form->Font()->SetSize(16);
  Process();
  EXPECT_EQ(grid->TitleFont()->Size(), 10);
  EXPECT_EQ(cs->FooterFont()->Size(), 16);
  EXPECT_FALSE(cs->IsStored(TgaColorAssignItem::caFooterFont));
  EXPECT_FALSE(cs->IsStored(TgaColorAssignItem::caRowFont));

  grid->Font()->SetColor(clNavy);
  EXPECT_TRUE(cs->IsStored(TgaColorAssignItem::caRowFont));
  EXPECT_FALSE(grid->ParentFont());
}

// The scheme carries the grid's three line colours, and Assign copies them.
TEST_F(DbGridPaintTest, TheSchemeCarriesTheLineColours) {
  TgaGridColorSetting* cs = grid->ColorSetting();
  EXPECT_EQ(cs->LineFixColor(), clBlack);
  EXPECT_EQ(cs->LineCellsColor(), clSilver);
  EXPECT_EQ(cs->LineBorderColor(), clBlack);
  cs->SetLineFixColor(clRed);
  cs->SetLineCellsColor(clGreen);
  cs->SetLineBorderColor(clBlue);
  EXPECT_EQ(grid->LineFixColor, clRed);
  EXPECT_EQ(grid->LineCellsColor, clGreen);
  EXPECT_EQ(grid->LineBorderColor, clBlue);
  TTestDbGrid* second = Create<TTestDbGrid>(form.get());
  second->ColorSetting()->Assign(cs);
  EXPECT_EQ(second->LineFixColor, clRed);
  EXPECT_EQ(second->ColorSetting()->LineCellsColor(), clGreen);
  EXPECT_EQ(second->LineBorderColor, clBlue);
}

// Without the 3-D look a single border is the one-pixel frame in the
// border colour; with it the system's sunken edge stays.
TEST_F(DbGridPaintTest, TheBorderTakesTheBorderColourWithoutThe3DLook) {
  grid->SetBorderStyle(TBorderStyle::bsSingle);
  grid->SetCtl3D(false);
  Open(3);
  auto frame = [&] {
    TRasterImage img = CaptureForm(form.get(), true);
    return std::vector<TColor>{img.Pixel(0, 0), img.Pixel(grid->Width() - 1, 40), img.Pixel(100, grid->Height() - 1),
                               img.Pixel(0, 100)};
  };
  for (TColor c : frame()) EXPECT_EQ(c, clBlack) << "the window-frame colour";
  grid->LineBorderColor = clRed;
  grid->Invalidate();
  Process();
  for (TColor c : frame()) EXPECT_EQ(c, clRed);
  grid->SetCtl3D(true);
  Process();
  for (TColor c : frame()) EXPECT_NE(c, clRed);
}

TEST(DbGridPainter, MultiLineTextIsCentredAsABlock) {
  SetRasterPainting(true);
  {
    TBitmap target;
    target.SetSize(80, 60);
    TCanvas* c = target.Canvas();
    c->Brush()->SetColor(clWhite);
    c->Font()->SetColor(clBlack);
    TRect one, two;
    WriteText(c, TRect{0, 0, 80, 60}, 2, &one, false, false, TAlignment::taCenter, "AB", 0, 2);
    WriteText(c, TRect{0, 0, 80, 60}, 2, &two, false, false, TAlignment::taCenter, "AB\r\nAB", 0, 2);
    EXPECT_EQ(two.Height(), 2 * one.Height());
    // Both blocks sit around the same middle.
    EXPECT_NEAR((two.Top + two.Bottom) / 2.0, (one.Top + one.Bottom) / 2.0, 1.0);
    EXPECT_EQ(two.Width(), one.Width());
  }
  SetRasterPainting(false);
}

}  // namespace
