#include <gtest/gtest.h>

#include "bizcontrols/Units.h"
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "grids/Units.h"
#include "host/HostSys.h"
#include "host/HostUnits.h"
#include "platform/Units.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // As in kelohost: the plug-ins loaded by the tests bind to this layer.
  HostOwnSystemLayer();
  PlatformInitialize();
  FoundationInitialize();
  GriddataInitialize();
  GridsInitialize();
  BizcontrolsInitialize();
  HostInitialize();
  int rc = RUN_ALL_TESTS();
  HostFinalize();
  BizcontrolsFinalize();
  GridsFinalize();
  GriddataFinalize();
  FoundationFinalize();
  PlatformFinalize();
  return rc;
}
