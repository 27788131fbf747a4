// kelohost render: every grid demo form is written as a picture of the
// form's size, with more than one colour in it (a form that failed to
// paint leaves a flat face).
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <sstream>

#include "host/HostApp.h"

namespace {

TEST(DemoPictures, EveryGridDemoIsWrittenAndPainted) {
  char tmpl[] = "/tmp/kelohost_demos_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  for (const char* name :
       {"dbgrid-colors", "dbgrid-groups", "dbgrid-edit", "filterdlg", "locate", "goto", "stdgrid"}) {
    SCOPED_TRACE(name);
    const std::string file = dir + "/" + name + ".png";
    std::ostringstream out, err;
    ASSERT_EQ(KeloHostMain({"render", name, file}, dir + "/kelohost", out, err), ExitOk) << err.str();
    cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(png);
    const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    EXPECT_GT(w, 100);
    EXPECT_GT(h, 60);
    std::set<uint32_t> colours;
    const unsigned char* data = cairo_image_surface_get_data(png);
    // Inside the frame and title bar: the form's own content.
    for (int y = 30; y < h - 6; y += 3)
      for (int x = 6; x < w - 6; x += 3)
        colours.insert(reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(png))[x] & 0xFFFFFF);
    EXPECT_GE(colours.size(), 4u);
    cairo_surface_destroy(png);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
