// kelohost render basegrid: the base grid's demo picture, checked at a few
// pixels that show its layout rules.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "host/HostApp.h"
#include "platform/ui/Windows.h"

namespace {

TEST(BaseGridRender, PictureShowsBandsLinesFooterAndEditor) {
  char tmpl[] = "/tmp/kelohost_basegrid_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, file = dir + "/basegrid.png";
  std::ostringstream out, err;
  ASSERT_EQ(KeloHostMain({"render", "basegrid", file}, dir + "/kelohost", out, err), ExitOk) << err.str();
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(png);
  // The grid fills the 480 x 260 client area (frame 4, caption 19); its
  // client area starts inside a 2-pixel edge and stops at the bars.
  const int ox = 4 + 2, oy = 23 + 2;
  const int h = 260 - 4 - GetSystemMetrics(SM_CYHSCROLL);
  auto pixel = [&](int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(png);
    uint32_t p = reinterpret_cast<const uint32_t*>(data + (oy + y) * cairo_image_surface_get_stride(png))[ox + x] &
                 0xFFFFFF;
    return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
  };
  // Columns: 0 fixed (40), 1 and 2 locked (60), 3 (64), 4 hidden, 5 (64);
  // rows 20 high; one-pixel lines.
  EXPECT_EQ(pixel(40, 100), clBlack);   // the fixed column's line
  EXPECT_EQ(pixel(101, 100), clGray);   // a silver grid draws gray data lines
  EXPECT_EQ(pixel(162, 100), clBlack);  // the separator after the locked columns
  EXPECT_EQ(pixel(227, 100), clGray);   // columns 3 and 5 share one line
  EXPECT_EQ(pixel(229, 100), clSilver);
  EXPECT_EQ(pixel(35, 58), ColorToRGB(clBtnFace));
  // The footer band is the default row height (the rows run past it, so
  // no gap is added), cream, with a black top line over the fixed column.
  const int footerTop = h - 20;
  EXPECT_EQ(pixel(120, footerTop), ColorToRGB(clInfoBk));
  EXPECT_EQ(pixel(120, h - 1), ColorToRGB(clInfoBk));
  EXPECT_NE(pixel(120, footerTop - 1), ColorToRGB(clInfoBk));
  EXPECT_EQ(pixel(20, footerTop - 1), clBlack);
  // The editor lies over cell (5, 3): 228..291 x 63..82, white.
  EXPECT_EQ(pixel(288, 79), clWhite);
  cairo_surface_destroy(png);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
