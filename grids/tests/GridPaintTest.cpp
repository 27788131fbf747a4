// The grid's paints against the retained image: whatever sequence of
// scrolls and partial repaints the keys cause, the window shows what a
// fresh full paint shows, pixel for pixel.
#include "grids/tests/GridTestUtil.h"
#include "platform/ui/Raster.h"

namespace {

using GO = TgaGridOption;

class GridPaintTest : public GridFormTest {
 protected:
  void SetUp() override {
    // Switched on before the base class makes the form, and off in TearDown only after the form is
    // gone, so the form lives wholly under raster painting and the setting does not carry over
    // into later tests.
    SetRasterPainting(true);
    GridFormTest::SetUp();
    grid->DrawTexts = true;
    grid->SetBorderStyle(TBorderStyle::bsSingle);
    grid->SetScrollBars(TScrollStyle::ssBoth);
    grid->SetColCount(14);
    grid->SetRowCount(40);
    grid->SetLockFixedCols(3);
    grid->SetLockedCols(2);
    // A column and a row of zero size, and a wider and a taller one, make the scroll distances
    // uneven, so a shift by a constant cell size would show up as differing pixels.
    grid->SetColWidths(6, 0);
    grid->SetColWidths(8, 90);
    grid->SetRowHeights(12, 0);
    grid->SetRowHeights(15, 30);
    grid->SetFooter(true);
    grid->SetFooterColor(clInfoBk);
    ShowForm();
    grid->SetFocus();
    Application->ProcessMessages();
  }
  void TearDown() override {
    GridFormTest::TearDown();
    SetRasterPainting(false);
  }
};

TEST_F(GridPaintTest, ScrolledImageEqualsAFreshPaint) {
  struct Step {
    uint32_t vk, shift;
  } steps[] = {{VK_DOWN, 0}, {VK_NEXT, 0}, {VK_DOWN, 0}, {VK_DOWN, 0}, {VK_NEXT, 0}, {VK_RIGHT, 0},
               {VK_RIGHT, 0}, {VK_RIGHT, 0}, {VK_RIGHT, 0}, {VK_END, kCtrl}, {VK_PRIOR, 0}, {VK_UP, kCtrl},
               {VK_LEFT, 0}, {VK_HOME, 0}, {VK_RIGHT, kCtrl}, {VK_HOME, kCtrl}, {VK_DOWN, kShift}};
  // Equality before any key is pressed means that a later difference comes from a step.
  ASSERT_EQ(CaptureForm(form.get(), true), PaintFormAfresh(form.get(), true));
  int i = 0;
  // Each step starts from the image the previous one left, so the order of keys matters and an
  // error may persist into later steps.
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << i++ << " key " << s.vk);
    PressKey(form.get(), s.vk, s.shift);
    TRasterImage shown = CaptureForm(form.get(), true), fresh = PaintFormAfresh(form.get(), true);
    ASSERT_EQ(shown.Width, fresh.Width);
    Integer diffs = 0, firstX = -1, firstY = -1;
    // The count rises only on a differing pixel, and the first one in row order is kept:
    // differences at (5,2) and (1,3) give a count of 2, first at 5,2.
    for (Integer y = 0; y < shown.Height; ++y)
      for (Integer x = 0; x < shown.Width; ++x)
        if (shown.Pixel(x, y) != fresh.Pixel(x, y) && diffs++ == 0) {
          firstX = x;
          firstY = y;
        }
    EXPECT_EQ(diffs, 0) << "first at " << firstX << "," << firstY << " top-left " << grid->LeftCol() << ","
                        << grid->TopRow();
  }
}

TEST_F(GridPaintTest, SizingLineLeavesNothingBehind) {
  grid->SetOptions(grid->Options() + TgaGridOptions{GO::goColSizing});
  TRect title = grid->CellRect(3, 0);
  ASSERT_FALSE(title.IsEmpty());
  Integer x = title.Right + 2;  // the client edge offsets form coordinates
  TRasterImage before = CaptureForm(form.get(), true);
  FormInput(form.get(), kaMouseDown, x, 10);
  // Two moves are needed: the first puts the line at x - 20, the second takes it to x - 12, so the
  // column at x - 20 must get its old pixels back.
  FormInput(form.get(), kaMouseMove, x - 20, 10);
  FormInput(form.get(), kaMouseMove, x - 12, 10);
  EXPECT_EQ(grid->GridState(), TgaGridState::gdsColSizing);
  // The line shows where the mouse is, and only there; a repaint under the
  // drag draws it again.
  TRasterImage during = CaptureForm(form.get(), true);
  EXPECT_NE(during, before);
  EXPECT_EQ(during, PaintFormAfresh(form.get(), true));
  for (Integer y = 0; y < before.Height; ++y) EXPECT_EQ(during.Pixel(x - 20, y), before.Pixel(x - 20, y)) << y;
  // Cancelling comes before the release, so the button goes up with no drag left to complete and
  // column 3 keeps its width of 64.
  grid->Perform(WM_CANCELMODE, 0, 0);
  FormInput(form.get(), kaMouseUp, x - 12, 10);
  EXPECT_EQ(CaptureForm(form.get(), true), before);
  EXPECT_EQ(grid->GetColWidths(3), 64);
}

}  // namespace
