// kelohost render dategroup and favselector: the date-group dialog's
// picture shows the grid's title row in the caller's colour and the date
// picker laid over the first row's last day, its drop-down button where
// the row below shows a plain cell.
#include "host/tests/RenderedPicture.h"

namespace {

TEST(DateFavoritesRender, PickerLiesOverItsCellInTheTitledGrid) {
  TRenderFolder dir("dategroup");
  ASSERT_TRUE(dir.Ok());
  TRenderedPicture png(dir.Render("dategroup"));
  ASSERT_TRUE(png.Ok());
  EXPECT_TRUE(TRenderedPicture(dir.Render("favselector")).Ok());
  const int w = png.Width(), h = png.Height();
  auto pixel = [&](int x, int y) { return png.At(x, y); };
  // The demo's fixed colour marks the grid's top-left corner.
  const TColor fixed = TColor(0xE0C8A0);
  int gx = -1, gy = -1;
  for (int y = 0; y < h && gx < 0; ++y)
    for (int x = 0; x < w; ++x)
      if (pixel(x, y) == fixed) {
        gx = x;
        gy = y;
        break;
      }
  ASSERT_GE(gx, 0);
  // Columns 69, 93, 92 and rows of 18, each with a line of 1.
  const int col2 = gx + 69 + 1 + 93 + 1, row1 = gy + 19, row2 = gy + 38;
  EXPECT_EQ(pixel(col2 + 40, gy + 3), fixed);
  // The picker's drop-down button at the right end of row 1's last-day
  // cell; row 2's cell beneath is plain white.
  const int bx = col2 + 92 - 6;
  EXPECT_EQ(pixel(bx, row2 + 9), clWhite);
  EXPECT_NE(pixel(bx, row1 + 9), clWhite);
  EXPECT_NE(pixel(bx, row1 + 9), fixed);
  // The picker's frame runs down the cell's left edge, where row 2 shows
  // the cell's white.
  EXPECT_NE(pixel(col2 + 1, row1 + 2), clWhite);
  EXPECT_EQ(pixel(col2 + 1, row2 + 2), clWhite);
}

}  // namespace
