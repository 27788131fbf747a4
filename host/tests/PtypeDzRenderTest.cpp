// kelohost render ptypedz and taxcode: the export form's lines with red
// rows beside plain ones, and the tax-code editor, over the demo bills.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "host/HostApp.h"
#include "platform/ui/Windows.h"

namespace {

struct TPicture {
  cairo_surface_t* Png = nullptr;
  ~TPicture() {
    if (Png) cairo_surface_destroy(Png);
  }
  TColor Pixel(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(Png);
    uint32_t p = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(Png))[x] & 0xFFFFFF;
    return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
  }
  // Pixels of pure red text in a band of rows.
  int Red(int top, int bottom, int left, int right) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        TColor c = Pixel(x, y);
        n += (c & 0xFF) > 180 && ((c >> 8) & 0xFF) < 90 && ((c >> 16) & 0xFF) < 90;
      }
    return n;
  }
};

TEST(PtypeDzRender, LinesWithoutBuyerTaxNumberOrCodeAreRedAndTheEditorDraws) {
  char tmpl[] = "/tmp/kelohost_ptypedz_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::ostringstream out, err;
  ASSERT_EQ(KeloHostMain({"render", "ptypedz", dir + "/ptypedz.png"}, dir + "/kelohost", out, err), ExitOk)
      << err.str();
  ASSERT_EQ(KeloHostMain({"render", "taxcode", dir + "/taxcode.png"}, dir + "/kelohost", out, err), ExitOk)
      << err.str();
  TPicture p;
  p.Png = cairo_image_surface_create_from_png((dir + "/ptypedz.png").c_str());
  ASSERT_EQ(cairo_surface_status(p.Png), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(p.Png), 1249);
  // Demo lines 1 to 4 have buyer tax number and code; line 5 lacks the
  // code and line 7 the buyer tax number (rows of 19 pixels below the
  // title at 178 in the picture).
  auto rowBand = [&](int row) { return p.Red(197 + 19 * (row - 1), 197 + 19 * row - 2, 100, 1240); };
  EXPECT_EQ(rowBand(1), 0);
  EXPECT_EQ(rowBand(4), 0);
  EXPECT_GT(rowBand(5), 0);
  EXPECT_GT(rowBand(7), 0);
  TPicture t;
  t.Png = cairo_image_surface_create_from_png((dir + "/taxcode.png").c_str());
  ASSERT_EQ(cairo_surface_status(t.Png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(t.Png), 731);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
