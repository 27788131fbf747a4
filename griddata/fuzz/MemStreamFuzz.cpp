// Fuzz entry point: the in-memory dataset's binary stream reader.
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "griddata/fuzz/FuzzTargets.h"
#include "platform/Units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (PlatformInitialize(), FoundationInitialize(), GriddataInitialize(), true);
  (void)ready;
  FuzzMemStream(data, size);
  return 0;
}
