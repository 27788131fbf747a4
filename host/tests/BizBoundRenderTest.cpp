// kelohost render bizcontrols: the bound controls' picture, checked at the
// focus colour, the red required mark and the white cover of an unticked
// date.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "host/HostApp.h"
#include "platform/ui/Windows.h"

namespace {

TEST(BizBoundRender, PictureShowsTheFocusColourTheRedMarkAndTheBlankDatesCover) {
  char tmpl[] = "/tmp/kelohost_bizbound_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, file = dir + "/bound.png";
  std::ostringstream out, err;
  ASSERT_EQ(KeloHostMain({"render", "bizcontrols", file}, dir + "/kelohost", out, err), ExitOk) << err.str();
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(png);
  // The client area starts inside the frame (4) and the caption (19).
  const int ox = 4, oy = 23;
  auto pixel = [&](int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(png);
    uint32_t p = reinterpret_cast<const uint32_t*>(data + (oy + y) * cairo_image_surface_get_stride(png))[ox + x] &
                 0xFFFFFF;
    return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
  };
  // The focused edit (90, 42) behind its text, and the one above it.
  EXPECT_EQ(pixel(235, 52), TColor(0x80FFFF));
  EXPECT_EQ(pixel(235, 22), clWhite);
  // The red mark between the caption and the starred edit (90, 132), none
  // beside the flat edit above.
  auto reddish = [&](int x, int y) {
    TColor c = pixel(x, y);
    return (c & 0xFF) > 180 && ((c >> 8) & 0xFF) < 120 && ((c >> 16) & 0xFF) < 120;
  };
  int red = 0, redElsewhere = 0;
  for (int y = 128; y < 148; ++y)
    for (int x = 78; x < 92; ++x) red += reddish(x, y);
  for (int y = 100; y < 124; ++y)
    for (int x = 78; x < 92; ++x) redElsewhere += reddish(x, y);
  EXPECT_GT(red, 0);
  EXPECT_EQ(redElsewhere, 0);
  // Where the ticked date (350, 12) shows its text, the unticked one
  // (350, 42) is white under its cover.
  auto dark = [&](int top) {
    int n = 0;
    for (int y = top + 4; y < top + 15; ++y)
      for (int x = 372; x < 420; ++x) n += pixel(x, y) != clWhite;
    return n;
  };
  EXPECT_GT(dark(12), 0);
  EXPECT_EQ(dark(42), 0);
  cairo_surface_destroy(png);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
