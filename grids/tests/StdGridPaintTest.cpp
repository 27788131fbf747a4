// Cell canvases of the standard grid: an appearance kept as a cell's tag in
// the grid's storage is applied when the cell is drawn, and goes with its
// row or its grid.
#include <gtest/gtest.h>

#include <algorithm>

#include "grids/tests/GridTestUtil.h"
#include "grids/uvqStdGrids.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Raster.h"

namespace {

class StdGridPaintTest : public testing::Test {
 protected:
  void SetUp() override {
    SetRasterPainting(true);
    form.reset(CreateNewForm<TForm>(Application));
    form->SetBounds(0, 0, 600, 400);
    grid = Create<TvqCustomStdGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(TBorderStyle::bsNone);
    grid->SetBounds(0, 0, 400, 300);
    name = grid->Columns()->Add("cName", "Name", TFieldType::ftString, 120, true);
    amount = grid->Columns()->Add("cAmount", "Amount", TFieldType::ftFloat, 120, true);
    form->Show();
    Process();
    grid->SetIsVchGrid(true);
    grid->SetMinRowCount(4);
    for (Integer r = 0; r < 4; ++r) grid->SetCellValue(name, r, "WWWW");
    grid->SetRowIndex(3);
    Process();
  }
  void TearDown() override {
    form.reset();
    SetRasterPainting(false);
  }
  static void Process() { Application->ProcessMessages(); }
  // What the business grid does: a canvas handed to the cell's tag.
  void SetCanvas(TgaColumn* AColumn, Integer ARow, TColor ABrush, TColor AFont) {
    auto* c = new TvqCanvas;
    c->Color = ABrush;
    c->Font.Color = AFont;
    grid->DataController()->DataStorage()->SetTag(grid->RowIndexToBackIndex(ARow), AColumn->DataField()->ValueDef(),
                                                  c);
    grid->Invalidate();
    Process();
  }
  TRect Cell(TgaColumn* AColumn, Integer ARow) {
    return grid->CellRect(grid->DataToRawColumn(AColumn->Index()), ARow + grid->TitleOffset());
  }
  TColor Background(TgaColumn* AColumn, Integer ARow) {
    const TRect r = Cell(AColumn, ARow);
    return CaptureForm(form.get(), true).Pixel(r.Right - 4, r.Top + 3);
  }
  // Whether some pixel of the cell is mostly red: smoothed text is never
  // one exact colour.
  bool HasRedText(TgaColumn* AColumn, Integer ARow) {
    const TRect r = Cell(AColumn, ARow);
    TRasterImage img = CaptureForm(form.get(), true);
    for (Integer y = r.Top; y < r.Bottom; ++y)
      for (Integer x = r.Left; x < r.Right; ++x) {
        const uint32_t p = uint32_t(img.Pixel(x, y));
        const uint32_t red = p & 0xFF, green = (p >> 8) & 0xFF, blue = (p >> 16) & 0xFF;
        if (red >= 0x80 && green <= 0x40 && blue <= 0x40) return true;
      }
    return false;
  }

  TOwned<TForm> form;
  TvqCustomStdGrid* grid = nullptr;
  TvqCustomStdColumn* name = nullptr;
  TvqCustomStdColumn* amount = nullptr;
};

TEST_F(StdGridPaintTest, ACellCanvasPaintsItsCellOnly) {
  const TColor plain = Background(name, 1);
  EXPECT_FALSE(HasRedText(name, 1));
  SetCanvas(name, 1, clYellow, clRed);
  EXPECT_EQ(Background(name, 1), clYellow);
  EXPECT_TRUE(HasRedText(name, 1));
  EXPECT_EQ(Background(amount, 1), plain);
  EXPECT_FALSE(HasRedText(name, 2));
  EXPECT_FALSE(HasRedText(name, 0));
  EXPECT_NE(Background(name, 0), clYellow);
  EXPECT_NE(Background(name, 2), clYellow);
  // Zero members leave the cell's own look.
  SetCanvas(name, 1, 0, 0);
  EXPECT_EQ(Background(name, 1), plain);
  EXPECT_FALSE(HasRedText(name, 1));
}

// The canvases are freed with their rows and with the grid: the sanitizer
// build reports any left behind.
TEST_F(StdGridPaintTest, CanvasesGoWithTheirRowsAndTheGrid) {
  SetCanvas(name, 0, clYellow, clRed);
  SetCanvas(amount, 1, clAqua, 0);
  SetCanvas(amount, 1, clLime, 0);  // the first one is released here
  grid->SetRowIndex(0);
  grid->DataController()->DeleteFocused();
  Process();
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(Background(amount, 0), clLime);
  SetCanvas(name, 2, clYellow, clRed);
  grid->ClearData();
  Process();
  EXPECT_EQ(grid->GetCellCanvas(amount, 0), nullptr);
  SetCanvas(name, 1, clYellow, clRed);
}

}  // namespace
