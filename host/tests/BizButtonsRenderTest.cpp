// kelohost render bizcontrols-buttons, radiodlg, memoshow: the pictures are
// written; in the buttons' picture the unticked picker's text lies under
// the white cover while the ticked one's shows, and the dropped-down
// calendar stands below its picker.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "host/HostApp.h"

namespace {

struct TPng {
  cairo_surface_t* S = nullptr;
  explicit TPng(const std::string& file) : S(cairo_image_surface_create_from_png(file.c_str())) {
    cairo_surface_flush(S);
  }
  ~TPng() { cairo_surface_destroy(S); }
  bool Ok() const { return cairo_surface_status(S) == CAIRO_STATUS_SUCCESS; }
  // A pixel of the form's client area (inside a sizeable frame of 4 and
  // the caption of 19).
  uint32_t Client(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(S);
    return reinterpret_cast<const uint32_t*>(data + (23 + y) * cairo_image_surface_get_stride(S))[4 + x] & 0xFFFFFF;
  }
  int DarkIn(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if ((Client(x, y) & 0xFF) < 0x60) ++n;
    return n;
  }
};

TEST(BizButtonsRender, PickersShowTheirTextOrTheWhiteCoverAndTheCalendarDropsDown) {
  char tmpl[] = "/tmp/kelohost_bizbuttons_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  for (const char* name : {"bizcontrols-buttons", "radiodlg", "memoshow"}) {
    std::ostringstream out, err;
    ASSERT_EQ(KeloHostMain({"render", name, dir + "/" + name + ".png"}, dir + "/kelohost", out, err), ExitOk)
        << name << err.str();
    TPng png(dir + "/" + name + ".png");
    EXPECT_TRUE(png.Ok()) << name;
  }
  TPng png(dir + "/bizcontrols-buttons.png");
  ASSERT_TRUE(png.Ok());
  // The pickers stand at (10, 105) ticked and (210, 105) unticked; their
  // text starts right of the check box.
  EXPECT_GT(png.DarkIn(10 + 20, 105 + 4, 10 + 90, 105 + 17), 20);
  EXPECT_EQ(png.DarkIn(210 + 20, 105 + 4, 210 + 90, 105 + 17), 0);
  EXPECT_EQ(png.Client(210 + 60, 105 + 8), 0xFFFFFFu);
  // The calendar's title bar below the third picker (at 10, 140).
  EXPECT_EQ(png.Client(10 + 100, 140 + 21 + 6), 0x0A246Au);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
