/*
 * Runs the tests between starting the platform, foundation and griddata units and finalizing them
 * in reverse order.
 */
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

