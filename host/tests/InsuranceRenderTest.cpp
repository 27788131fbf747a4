// kelohost render of the plug-in's insurance forms: each picture is shown
// by the libKeloPlug.so of the build under its built-in script, written at
// the form's size and painted (more than a flat face).
#include <cairo.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "host/HostApp.h"
#include "host/InsuranceRenders.h"
#include "host/tests/RenderedPicture.h"

namespace {

TEST(InsuranceRenders, EveryInsuranceFormIsShownByThePlugInAndPainted) {
  TRenderFolder dir("insurance");
  ASSERT_TRUE(dir.Ok());
  for (const std::string& name : InsuranceRenderNames()) {
    SCOPED_TRACE(name);
    char tmpl[] = "/tmp/kelohost_ins_XXXXXX.png";
    const int fd = mkstemps(tmpl, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string file = tmpl;
    std::ostringstream out, err;
    // kelohost's own path: the plug-in is found beside it in the build.
    ASSERT_EQ(KeloHostMain({"render", name, file}, KELOHOST, out, err), ExitOk) << err.str() << out.str();
    cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(png);
    const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    EXPECT_GT(w, 200);
    EXPECT_GT(h, 80);
    std::set<uint32_t> colours;
    const unsigned char* data = cairo_image_surface_get_data(png);
    for (int y = 30; y < h - 6; y += 2)
      for (int x = 6; x < w - 6; x += 2)
        colours.insert(reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(png))[x] & 0xFFFFFF);
    EXPECT_GE(colours.size(), 4u);
    cairo_surface_destroy(png);
    unlink(file.c_str());
  }
}

}  // namespace
