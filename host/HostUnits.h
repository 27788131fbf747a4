// The host stand-in's own initialisation, after the framework's units:
// its copy of the framework reads the field catalogue through BGFuncs
// (the service objects it makes call it), so the host installs the
// product catalogue there for its whole run.
#pragma once

#include "bizcontrols/Units.h"
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "grids/Units.h"
#include "platform/Units.h"

void HostInitialize();
void HostFinalize();

// A host program's whole start-up: the framework's units in unit order,
// then the host's own; finalised in reverse.
inline void HostProgramInitialize() {
  PlatformInitialize();
  FoundationInitialize();
  GriddataInitialize();
  GridsInitialize();
  BizcontrolsInitialize();
  HostInitialize();
}

inline void HostProgramFinalize() {
  HostFinalize();
  BizcontrolsFinalize();
  GridsFinalize();
  GriddataFinalize();
  FoundationFinalize();
  PlatformFinalize();
}
