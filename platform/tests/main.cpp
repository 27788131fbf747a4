/*
 * Runs the linked GoogleTest cases between PlatformInitialize and PlatformFinalize and returns
 * their result as the exit code.
 */
#include <gtest/gtest.h>

#include "platform/Units.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  PlatformInitialize();
  int rc = RUN_ALL_TESTS();
  PlatformFinalize();
  return rc;
}
