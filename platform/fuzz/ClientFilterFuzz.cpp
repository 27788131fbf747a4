// Fuzz entry point: the client dataset's filter text.
#include "platform/Units.h"
#include "platform/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (PlatformInitialize(), true);
  (void)ready;
  FuzzClientFilter(data, size);
  return 0;
}
