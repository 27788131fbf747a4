// Fuzz entry point: the in-memory dataset's delimited text reader.
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "griddata/fuzz/FuzzTargets.h"
#include "platform/Units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (PlatformInitialize(), FoundationInitialize(), GriddataInitialize(), true);
  (void)ready;
  FuzzMemText(data, size);
  return 0;
}
