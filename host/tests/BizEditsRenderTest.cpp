// kelohost render bizcontrols-edits: the business inputs' picture, checked
// at the pixels that show the focus colour and the red required mark.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "host/HostApp.h"
#include "platform/ui/Windows.h"

namespace {

TEST(BizEditsRender, PictureShowsTheFocusColourAndTheRedMark) {
  char tmpl[] = "/tmp/kelohost_bizedits_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, file = dir + "/edits.png";
  std::ostringstream out, err;
  ASSERT_EQ(KeloHostMain({"render", "bizcontrols-edits", file}, dir + "/kelohost", out, err), ExitOk) << err.str();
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
  // The focused edit (90, 42, 150 wide with its button) behind its text.
  EXPECT_EQ(pixel(215, 52), TColor(0x80FFFF));
  // The unfocused edit above it stays white.
  EXPECT_EQ(pixel(215, 22), clWhite);
  // The mark: "*" in red (its strokes are smoothed) between the caption
  // (58..81) and the edit (90); none beside the flat edit above.
  auto reddish = [&](int x, int y) {
    TColor c = pixel(x, y);
    return (c & 0xFF) > 180 && ((c >> 8) & 0xFF) < 120 && ((c >> 16) & 0xFF) < 120;
  };
  int red = 0, redElsewhere = 0;
  for (int y = 130; y < 150; ++y)
    for (int x = 78; x < 92; ++x) red += reddish(x, y);
  for (int y = 100; y < 124; ++y)
    for (int x = 78; x < 92; ++x) redElsewhere += reddish(x, y);
  EXPECT_GT(red, 0);
  EXPECT_EQ(redElsewhere, 0);
  cairo_surface_destroy(png);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
