// The KeloPlug library: the framework and the plug-in linked into one
// shared object that exports the thirteen entry points and nothing else of
// ours (KeloPlug.map). Loading runs the unit initialisations in unit order
// (platform, foundation, grid data, grids, business controls, business
// grid, plug-in, tax export, insurance) from an
// ELF constructor; unloading runs the finalisations in reverse from an ELF
// destructor. Neither lets an exception escape into the loader.
#include <cstdio>
#include <exception>

#include "bizcontrols/Units.h"
#include "bizgrid/Units.h"
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "grids/Units.h"
#include "insurance/Units.h"
#include "platform/Units.h"
#include "plugin/Units.h"
#include "taxexport/Units.h"

namespace {

void ReportLoadFailure(const char* phase) noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KeloPlug: %s failed: %s\n", phase, e.what());
  } catch (...) {
    std::fprintf(stderr, "KeloPlug: %s failed\n", phase);
  }
}

__attribute__((constructor)) void KeloPlugLoad() {
  try {
    PlatformInitialize();
    FoundationInitialize();
    GriddataInitialize();
    GridsInitialize();
    BizcontrolsInitialize();
    BizgridInitialize();
    PluginInitialize();
    TaxexportInitialize();
    InsuranceInitialize();
  } catch (...) {
    ReportLoadFailure("initialisation");
  }
}

__attribute__((destructor)) void KeloPlugUnload() {
  try {
    InsuranceFinalize();
    TaxexportFinalize();
    PluginFinalize();
    BizgridFinalize();
    BizcontrolsFinalize();
    GridsFinalize();
    GriddataFinalize();
    FoundationFinalize();
    PlatformFinalize();
  } catch (...) {
    ReportLoadFailure("finalisation");
  }
}

}  // namespace
