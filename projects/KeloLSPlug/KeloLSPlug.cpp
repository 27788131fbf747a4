// The KeloLSPlug library, the retail edition: the same units as KeloPlug
// and the same thirteen entry points, with the retail export form
// (retail/) taking the export entry after the shared units initialised,
// and the retail edition's identity texts in place of the full edition's.
#include "plugin/PlugIdentity.h"
#include "projects/PlugUnits.h"
#include "retail/Units.h"

// Replaces the shell's weak full-edition texts when this library links.
constinit const TPlugIdentityTexts PlugIdentityTexts = {
    "澄星开票导出接口（零售）", "10001=澄星开票导出接口（零售）,SSYBRetailPtypeDZ"};

namespace {

__attribute__((constructor)) void KeloLSPlugLoad() {
  try {
    PlugUnitsInitialize();
    RetailInitialize();
  } catch (...) {
    PlugReportLoadFailure("KeloLSPlug", "initialisation");
  }
}

__attribute__((destructor)) void KeloLSPlugUnload() {
  try {
    RetailFinalize();
    PlugUnitsFinalize();
  } catch (...) {
    PlugReportLoadFailure("KeloLSPlug", "finalisation");
  }
}

}  // namespace
