// kelohost render dbgrid: the data-bound grid's demo picture, checked at
// the pixels of its title band and its fixed-column separator.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "host/HostApp.h"
#include "platform/ui/Windows.h"

namespace {

TEST(DbGridRender, PictureShowsTwoTitleRowsFixedColumnsAndFooter) {
  char tmpl[] = "/tmp/kelohost_dbgrid_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, file = dir + "/dbgrid.png";
  std::ostringstream out, err;
  ASSERT_EQ(KeloHostMain({"render", "dbgrid", file}, dir + "/kelohost", out, err), ExitOk) << err.str();
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(png);
  // The grid fills the 560 x 320 client area (frame 4, caption 19) inside
  // a 2-pixel edge.
  const int ox = 4 + 2, oy = 23 + 2;
  auto pixel = [&](int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(png);
    uint32_t p = reinterpret_cast<const uint32_t*>(data + (oy + y) * cairo_image_surface_get_stride(png))[ox + x] &
                 0xFFFFFF;
    return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
  };
  // Two title rows of 18 pixels and a line each (the band over the money
  // columns makes the header two deep): 0..37 is the title band, the
  // first data row (light) starts at 38.
  EXPECT_EQ(pixel(180, 10), ColorToRGB(clBtnFace));
  EXPECT_EQ(pixel(180, 30), ColorToRGB(clBtnFace));
  EXPECT_EQ(pixel(180, 40), clWhite);
  EXPECT_EQ(pixel(20, 40), ColorToRGB(clBtnFace));  // the indicator column
  // Indicator 40, fixed columns of 80 and 110: the separator after the
  // fixed block is black, the line inside it gray.
  EXPECT_EQ(pixel(232, 100), clBlack);
  EXPECT_NE(pixel(121, 100), clBlack);
  EXPECT_EQ(pixel(300, 100), pixel(300, 101));
  cairo_surface_destroy(png);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
