#include <gtest/gtest.h>

#include "foundation/Units.h"
#include "platform/Units.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  PlatformInitialize();
  FoundationInitialize();
  int rc = RUN_ALL_TESTS();
  FoundationFinalize();
  PlatformFinalize();
  return rc;
}
