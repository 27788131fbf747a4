#include "host/HostUnits.h"

#include "taxexport/BGFunctions_C_Tovu.h"

void HostInitialize() {
  if (!BGFuncs) BGFuncs = Create<TBGFuncs>();
}

void HostFinalize() { FreeAndNil(BGFuncs); }
