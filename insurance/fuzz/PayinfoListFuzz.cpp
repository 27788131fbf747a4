// Fuzz entry point: the settlement list read into the list's dataset.
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "insurance/fuzz/FuzzTargets.h"
#include "platform/Units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (PlatformInitialize(), FoundationInitialize(), GriddataInitialize(), true);
  (void)ready;
  FuzzPayinfoList(data, size);
  return 0;
}
