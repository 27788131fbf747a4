// The pictures `kelohost render` writes, read back for pixel checks: a
// temporary folder that goes with the test, and a PNG read as colours.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <sstream>
#include <string>

#include "host/HostApp.h"
#include "platform/ui/Windows.h"

// A folder under /tmp for one test's pictures, removed with its contents.
class TRenderFolder {
 public:
  explicit TRenderFolder(const std::string& AName) {
    std::string tmpl = "/tmp/kelohost_" + AName + "_XXXXXX";
    if (mkdtemp(tmpl.data())) FDir = tmpl;
  }
  ~TRenderFolder() {
    if (!FDir.empty()) std::system(("rm -rf '" + FDir + "'").c_str());
  }
  bool Ok() const { return !FDir.empty(); }
  const std::string& Path() const { return FDir; }
  // Draws the named picture into <folder>/<name>.png and answers the file;
  // a refusal fails the test with kelohost's error.
  std::string Render(const std::string& AName) const {
    const std::string file = FDir + "/" + AName + ".png";
    std::ostringstream out, err;
    EXPECT_EQ(KeloHostMain({"render", AName, file}, FDir + "/kelohost", out, err), ExitOk) << err.str();
    return file;
  }

 private:
  std::string FDir;
};

// A written picture; coordinates count from an origin, for a form's client
// area the frame and caption (a sizeable form: 4 and 23).
class TRenderedPicture {
 public:
  explicit TRenderedPicture(const std::string& AFile, int AOriginX = 0, int AOriginY = 0)
      : FPng(cairo_image_surface_create_from_png(AFile.c_str())), FX(AOriginX), FY(AOriginY) {
    cairo_surface_flush(FPng);
  }
  ~TRenderedPicture() { cairo_surface_destroy(FPng); }
  TRenderedPicture(const TRenderedPicture&) = delete;
  TRenderedPicture& operator=(const TRenderedPicture&) = delete;

  bool Ok() const { return cairo_surface_status(FPng) == CAIRO_STATUS_SUCCESS; }
  int Width() const { return cairo_image_surface_get_width(FPng); }
  int Height() const { return cairo_image_surface_get_height(FPng); }
  TColor At(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(FPng);
    uint32_t p = reinterpret_cast<const uint32_t*>(data + (FY + y) * cairo_image_surface_get_stride(FPng))[FX + x] &
                 0xFFFFFF;
    return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
  }
  // Pixels of the rectangle x0..x1, y0..y1 (exclusive ends) that pass.
  int Count(int x0, int x1, int y0, int y1, const std::function<bool(TColor)>& AWhich) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += AWhich(At(x, y));
    return n;
  }

 private:
  cairo_surface_t* FPng;
  int FX, FY;
};

// Red text, whose strokes are smoothed towards the background.
inline bool IsReddish(TColor c) { return (c & 0xFF) > 180 && ((c >> 8) & 0xFF) < 120 && ((c >> 16) & 0xFF) < 120; }
