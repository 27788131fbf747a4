/*
 * Brings the subsystems up in dependency order with the retail unit last, runs the tests, then
 * finalises in exact reverse. The test result waits in rc, so the shutdown runs whether or not a
 * test failed.
 */
#include <gtest/gtest.h>

#include "bizcontrols/Units.h"
#include "bizgrid/Units.h"
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "grids/Units.h"
#include "platform/Units.h"
#include "plugin/Units.h"
#include "retail/Units.h"
#include "taxexport/Units.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  PlatformInitialize();
  FoundationInitialize();
  GriddataInitialize();
  GridsInitialize();
  BizcontrolsInitialize();
  BizgridInitialize();
  PluginInitialize();
  TaxexportInitialize();
  RetailInitialize();
  int rc = RUN_ALL_TESTS();
  RetailFinalize();
  TaxexportFinalize();
  PluginFinalize();
  BizgridFinalize();
  BizcontrolsFinalize();
  GridsFinalize();
  GriddataFinalize();
  FoundationFinalize();
  PlatformFinalize();
  return rc;
}
