#include <gtest/gtest.h>

#include "foundation/Units.h"
#include "platform/Units.h"
#include "plugin/Units.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  PlatformInitialize();
  FoundationInitialize();
  PluginInitialize();
  int rc = RUN_ALL_TESTS();
  PluginFinalize();
  FoundationFinalize();
  PlatformFinalize();
  return rc;
}
