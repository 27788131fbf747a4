/*
 * Initializes the platform, foundation, business controls and plug-in in that order, runs the
 * tests, then finalizes them in reverse.
 */
#include <gtest/gtest.h>

#include "bizcontrols/Units.h"
#include "foundation/Units.h"
#include "platform/Units.h"
#include "plugin/Units.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  PlatformInitialize();
  FoundationInitialize();
  BizcontrolsInitialize();
  PluginInitialize();
  int rc = RUN_ALL_TESTS();
  PluginFinalize();
  BizcontrolsFinalize();
  FoundationFinalize();
  PlatformFinalize();
  return rc;
}
