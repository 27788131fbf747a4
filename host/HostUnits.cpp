#include "host/HostUnits.h"

#include "bizgrid/Units.h"
#include "taxexport/BGFunctions_C_Tovu.h"
#include "taxexport/Units.h"

void HostInitialize() {
  // The host draws the export forms, grids and selectors of its own copy
  // (kelohost render), with the grids' hooks set as the plug-in's are.
  BizgridInitialize();
  TaxexportInitialize();
  if (!BGFuncs) BGFuncs = Create<TBGFuncs>();
}

void HostFinalize() {
  FreeAndNil(BGFuncs);
  TaxexportFinalize();
  BizgridFinalize();
}
