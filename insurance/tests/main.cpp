/*
 * Runs the insurance tests between the start-up and shutdown of the units they build on: each
 * layer starts after those before it, shutdown goes in reverse, and the test result becomes the
 * exit code.
 */
#include <gtest/gtest.h>

#include "bizcontrols/Units.h"
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "grids/Units.h"
#include "insurance/Units.h"
#include "platform/Units.h"
#include "plugin/Units.h"
#include "taxexport/Units.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  PlatformInitialize();
  FoundationInitialize();
  GriddataInitialize();
  GridsInitialize();
  BizcontrolsInitialize();
  PluginInitialize();
  TaxexportInitialize();
  InsuranceInitialize();
  int rc = RUN_ALL_TESTS();
  InsuranceFinalize();
  TaxexportFinalize();
  PluginFinalize();
  BizcontrolsFinalize();
  GridsFinalize();
  GriddataFinalize();
  FoundationFinalize();
  PlatformFinalize();
  return rc;
}
