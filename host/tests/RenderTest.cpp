// kelohost render: a named demo form written as a PNG.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "host/HostApp.h"
#include "platform/os/Files.h"
#include "platform/ui/Graphics.h"

namespace {

class Render : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kelohost_render_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  int Host(const std::vector<std::string>& args) {
    out.str("");
    err.str("");
    return KeloHostMain(args, dir + "/kelohost", out, err);
  }
  std::string dir;
  std::ostringstream out, err;
};

}  // namespace

TEST_F(Render, TheControlsDemoIsWrittenAtTheRequestedSize) {
  std::string file = dir + "/controls.png";
  ASSERT_EQ(Host({"render", "controls", file, "--size", "400x250"}), ExitOk) << err.str();
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  // The size asked for is the form's outer size, frame and caption included.
  EXPECT_EQ(cairo_image_surface_get_width(png), 400);
  EXPECT_EQ(cairo_image_surface_get_height(png), 250);
  cairo_surface_flush(png);
  auto pixel = [&](int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(png);
    uint32_t p = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(png))[x] & 0xFFFFFF;
    return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
  };
  // The list box's selected second item (client (160, 24), a 2 px edge,
  // 13 px items) is highlighted; the form's face around the controls.
  EXPECT_EQ(pixel(4 + 160 + 2 + 100, 23 + 24 + 2 + 13 + 1), ColorToRGB(clHighlight));
  EXPECT_EQ(pixel(4 + 316, 23 + 150), ColorToRGB(clBtnFace));
  cairo_surface_destroy(png);
}

TEST_F(Render, EveryFormTakesTheSizeAsItsOuterSizeOrSaysItCannot) {
  // Forms that took the size as their client area, that took it as it is,
  // and that ignored it: each picture is now exactly the size asked for.
  for (const char* name : {"ptypedz", "fenbu", "groupview", "gridgroup"}) {
    const std::string file = dir + "/" + name + ".png";
    ASSERT_EQ(Host({"render", name, file, "--size", "800x500"}), ExitOk) << name << ": " << err.str();
    cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << name;
    EXPECT_EQ(cairo_image_surface_get_width(png), 800) << name;
    EXPECT_EQ(cairo_image_surface_get_height(png), 500) << name;
    cairo_surface_destroy(png);
  }
  // The chart's picture is of the window the distribution form opens.
  EXPECT_EQ(Host({"render", "fenbu-chart", dir + "/c.png", "--size", "800x500"}), ExitFailure);
  EXPECT_NE(err.str().find("fenbu-chart takes no size"), std::string::npos) << err.str();
  EXPECT_FALSE(FileExists(dir + "/c.png"));
  // An unknown name lists the insurance forms among the known ones.
  EXPECT_EQ(Host({"render", "nosuchform", dir + "/x.png"}), ExitFailure);
  for (const char* known : {"ybcard", "payinfo-cond-q99a", "retailbillprint", "ptypedz"})
    EXPECT_NE(err.str().find(known), std::string::npos) << known << ": " << err.str();
}

TEST_F(Render, UnknownNamesBadSizesAndUnwritableFilesFail) {
  EXPECT_EQ(Host({"render", "nosuchform", dir + "/x.png"}), ExitFailure);
  EXPECT_NE(err.str().find("known: "), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("controls"), std::string::npos);
  for (const char* size : {"400", "0x10", "x10", "10x", "12ax3", "99999x10"}) {
    EXPECT_EQ(Host({"render", "controls", dir + "/x.png", "--size", size}), ExitFailure) << size;
    EXPECT_NE(err.str().find("Bad size"), std::string::npos) << size;
  }
  EXPECT_EQ(Host({"render", "controls", dir + "/missing/x.png"}), ExitFailure);
  EXPECT_FALSE(FileExists(dir + "/x.png"));
  EXPECT_EQ(Host({"render", "controls"}), ExitUsage);
}

TEST_F(Render, TheInsuranceFormsSayTheyTakeNoSize) {
  // The plug-in shows these itself at the size it gives them: a size asked
  // for is refused with that reason, not as an unknown name.
  for (const char* name : {"ybcard", "payinfo-cond", "retailbillprint"}) {
    EXPECT_EQ(Host({"render", name, dir + "/x.png", "--size", "640x480"}), ExitFailure) << name;
    EXPECT_EQ(err.str().find("No demo form"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(std::string(name) + " takes no size"), std::string::npos) << err.str();
    EXPECT_FALSE(FileExists(dir + "/x.png"));
  }
}
