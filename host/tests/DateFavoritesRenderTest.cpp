// kelohost render dategroup and favselector: the date-group dialog's
// picture shows the grid's title row in the caller's colour and the date
// picker laid over the first row's last day, its drop-down button where
// the row below shows a plain cell.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "host/HostApp.h"
#include "platform/ui/Windows.h"

namespace {

TEST(DateFavoritesRender, PickerLiesOverItsCellInTheTitledGrid) {
  char tmpl[] = "/tmp/kelohost_dategroup_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, file = dir + "/dategroup.png", fav = dir + "/fav.png";
  std::ostringstream out, err;
  ASSERT_EQ(KeloHostMain({"render", "dategroup", file}, dir + "/kelohost", out, err), ExitOk) << err.str();
  ASSERT_EQ(KeloHostMain({"render", "favselector", fav}, dir + "/kelohost", out, err), ExitOk) << err.str();
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(png);
  const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
  auto pixel = [&](int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(png);
    uint32_t p = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(png))[x] & 0xFFFFFF;
    return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
  };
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
  cairo_surface_destroy(png);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
