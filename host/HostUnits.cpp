#include "host/HostUnits.h"

#include "taxexport/BGFunctions_C_Tovu.h"
#include "taxexport/Units.h"

void HostInitialize() {
  // The host draws the export forms of its own copy (kelohost render).
  TaxexportInitialize();
  if (!BGFuncs) BGFuncs = Create<TBGFuncs>();
}

void HostFinalize() {
  FreeAndNil(BGFuncs);
  TaxexportFinalize();
}
