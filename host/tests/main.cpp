#include <gtest/gtest.h>

#include "foundation/Units.h"
#include "host/HostSys.h"
#include "platform/Units.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // As in kelohost: the plug-ins loaded by the tests bind to this layer.
  HostOwnSystemLayer();
  PlatformInitialize();
  FoundationInitialize();
  int rc = RUN_ALL_TESTS();
  FoundationFinalize();
  PlatformFinalize();
  return rc;
}
