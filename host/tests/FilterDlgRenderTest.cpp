// kelohost render filterdlg: the filter dialog's demo picture, checked at
// the row buttons of the builder: each row 25 pixels below the one before,
// each level indented by 20 pixels, a folded group's children not drawn.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "host/HostApp.h"

namespace {

TEST(FilterDlgRender, RowsAreIndentedTwentyPixelsALevelAndTwentyFiveApart) {
  char tmpl[] = "/tmp/kelohost_filterdlg_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, file = dir + "/filterdlg.png";
  std::ostringstream out, err;
  ASSERT_EQ(KeloHostMain({"render", "filterdlg", file}, dir + "/kelohost", out, err), ExitOk) << err.str();
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(png);
  EXPECT_EQ(cairo_image_surface_get_width(png), 661);
  EXPECT_EQ(cairo_image_surface_get_height(png), 479);
  // The builder's surface starts inside the dialog's frame and caption and
  // the builder's lowered edge.
  const int ox = 6, oy = 24;
  auto pixel = [&](int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(png);
    return reinterpret_cast<const uint32_t*>(data + (oy + y) * cairo_image_surface_get_stride(png))[ox + x] &
           0xFFFFFF;
  };
  const uint32_t background = pixel(600, 380);
  // The demo's rows: root; two conditions; an OR group with a condition, a
  // between, and a group whose two conditions sit one level deeper; a
  // folded NOT OR group.
  const int levels[] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 1};
  for (int row = 0; row < 10; ++row) {
    SCOPED_TRACE(row);
    const int left = 5 + 20 * levels[row], top = 5 + 25 * row;
    // A button starts at the row's left edge, a little below its top.
    EXPECT_NE(pixel(left + 2, top + 5), background);
    EXPECT_EQ(pixel(left - 2, top + 5), background);
    EXPECT_EQ(pixel(left + 2, top), background);
  }
  // Nothing below the folded group: its child is not rendered.
  for (int x = 0; x < 200; ++x) ASSERT_EQ(pixel(x, 5 + 25 * 10 + 12), background) << x;
  cairo_surface_destroy(png);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
