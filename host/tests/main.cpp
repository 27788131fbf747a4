#include <gtest/gtest.h>

#include "host/HostSys.h"
#include "host/HostUnits.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // As in kelohost: the plug-ins loaded by the tests bind to this layer.
  HostOwnSystemLayer();
  HostProgramInitialize();
  int rc = RUN_ALL_TESTS();
  HostProgramFinalize();
  return rc;
}
