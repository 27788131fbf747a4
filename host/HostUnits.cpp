#include "host/HostUnits.h"

#include "bizgrid/Units.h"
#include "taxexport/BGFunctions_C_Tovu.h"
#include "taxexport/Units.h"

void HostInitialize() {
  // The grid's dialogs (the level dialog) of the host's copy.
  BizgridInitialize();
  // The host draws the export forms of its own copy (kelohost render).
  TaxexportInitialize();
  if (!BGFuncs) BGFuncs = Create<TBGFuncs>();
}

void HostFinalize() {
  FreeAndNil(BGFuncs);
  TaxexportFinalize();
  BizgridFinalize();
}
