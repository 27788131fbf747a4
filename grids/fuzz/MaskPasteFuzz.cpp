// Fuzz entry point: a clipboard pasted into a date cell's masked editor.
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "grids/Units.h"
#include "grids/fuzz/FuzzTargets.h"
#include "platform/Units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (PlatformInitialize(), FoundationInitialize(), GriddataInitialize(), GridsInitialize(), true);
  (void)ready;
  FuzzMaskPaste(data, size);
  return 0;
}
