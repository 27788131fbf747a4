#include <gtest/gtest.h>

#include "foundation/Units.h"
#include "platform/Units.h"
#include "platform/sys/SysLayer.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The tests run the host: the plug-ins they load bind to its system layer.
  SysCreateOwned();
  PlatformInitialize();
  FoundationInitialize();
  int rc = RUN_ALL_TESTS();
  FoundationFinalize();
  PlatformFinalize();
  return rc;
}
