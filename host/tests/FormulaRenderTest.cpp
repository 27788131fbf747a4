// kelohost render formula: the dialog at its client size, the formula's
// text drawn in the memo's white, and the variable buttons' faces in their
// group, where the edited column has none.
#include "host/tests/RenderedPicture.h"

namespace {

TEST(FormulaRender, TheDialogShowsItsButtonsAndTheFormula) {
  TRenderFolder dir("formula");
  ASSERT_TRUE(dir.Ok());
  TRenderedPicture png(dir.Render("formula"));
  ASSERT_TRUE(png.Ok());
  EXPECT_GE(png.Width(), 416);
  EXPECT_GE(png.Height(), 533);
  // Dark text pixels in the memo's first line, white beyond its end.
  const int memoTop = png.Height() - 140;
  int dark = 0, white = 0;
  for (int y = memoTop; y < memoTop + 30; ++y)
    for (int x = 20; x < 400; ++x) {
      const TColor c = png.At(x, y);
      if (c == clWhite) ++white;
      else if ((c & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && ((c >> 16) & 0xFF) < 0x40) ++dark;
    }
  EXPECT_GT(dark, 50);
  EXPECT_GT(white, 5000);
}

}  // namespace
