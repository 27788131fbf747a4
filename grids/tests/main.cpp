#include <gtest/gtest.h>

#include "foundation/Units.h"
#include "griddata/Units.h"
#include "platform/Units.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  PlatformInitialize();
  FoundationInitialize();
  GriddataInitialize();
  int rc = RUN_ALL_TESTS();
  GriddataFinalize();
  FoundationFinalize();
  PlatformFinalize();
  return rc;
}

// Fontconfig (under pango, in raster painting) keeps its caches for the
// process's life; LeakSanitizer would report them at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
