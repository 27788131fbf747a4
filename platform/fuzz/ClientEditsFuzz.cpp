// Fuzz entry point: a client dataset loaded from a packet and edited by a script beside a plain list of its rows.
#include "platform/Units.h"
#include "platform/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (PlatformInitialize(), true);
  (void)ready;
  FuzzClientEdits(data, size);
  return 0;
}
