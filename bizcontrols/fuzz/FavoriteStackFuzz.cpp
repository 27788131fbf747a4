// Fuzz entry point: a favourite's stored stack and caption quadruples.
#include "bizcontrols/Units.h"
#include "bizcontrols/fuzz/FuzzTargets.h"
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "grids/Units.h"
#include "platform/Units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (PlatformInitialize(), FoundationInitialize(), GriddataInitialize(), GridsInitialize(),
                       BizcontrolsInitialize(), true);
  (void)ready;
  FuzzFavoriteStack(data, size);
  return 0;
}
