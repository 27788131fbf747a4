/*
 * Runs the GoogleTest suite with the units initialised from platform up to bizcontrols and
 * finalised in reverse, and exits with the suite's result.
 */
#include <gtest/gtest.h>

#include "bizcontrols/Units.h"
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "grids/Units.h"
#include "platform/Units.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  PlatformInitialize();
  FoundationInitialize();
  GriddataInitialize();
  GridsInitialize();
  BizcontrolsInitialize();
  int rc = RUN_ALL_TESTS();
  BizcontrolsFinalize();
  GridsFinalize();
  GriddataFinalize();
  FoundationFinalize();
  PlatformFinalize();
  return rc;
}
