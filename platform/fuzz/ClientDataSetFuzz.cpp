// Fuzz entry point: a client dataset loading a data packet (SetData).
#include "platform/Units.h"
#include "platform/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (PlatformInitialize(), true);
  (void)ready;
  FuzzClientDataSet(data, size);
  return 0;
}
