// Fuzz entry point: the string list's text, comma and delimited text readers.
#include "platform/Units.h"
#include "platform/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (PlatformInitialize(), true);
  (void)ready;
  FuzzStringList(data, size);
  return 0;
}
