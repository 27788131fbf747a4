// The unit initialisations and finalisations every plug-in library runs
// from its ELF constructor and destructor: the subsystems both editions
// hold, in unit order (platform, foundation, grid data, grids, business
// controls, business grid, plug-in, tax export, insurance). A library adds its
// edition's own units after these and finalises them first. A new
// subsystem goes here and into KELO_PLUGIN_SUBSYSTEMS (CMakeLists.txt),
// so that every edition gets it.
#pragma once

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

inline void PlugUnitsInitialize() {
  PlatformInitialize();
  FoundationInitialize();
  GriddataInitialize();
  GridsInitialize();
  BizcontrolsInitialize();
  BizgridInitialize();
  PluginInitialize();
  TaxexportInitialize();
  InsuranceInitialize();
}

inline void PlugUnitsFinalize() {
  InsuranceFinalize();
  TaxexportFinalize();
  PluginFinalize();
  BizgridFinalize();
  BizcontrolsFinalize();
  GridsFinalize();
  GriddataFinalize();
  FoundationFinalize();
  PlatformFinalize();
}

// Called in a catch block: names the phase and what was thrown. No
// exception may escape into the loader.
inline void PlugReportLoadFailure(const char* library, const char* phase) noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s failed: %s\n", library, phase, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: %s failed\n", library, phase);
  }
}
