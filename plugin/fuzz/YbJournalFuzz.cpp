// Fuzz entry point: the reader of the settlement journal.
#include "foundation/Units.h"
#include "platform/Units.h"
#include "plugin/Units.h"
#include "plugin/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (PlatformInitialize(), FoundationInitialize(), PluginInitialize(), true);
  (void)ready;
  FuzzYbJournal(data, size);
  return 0;
}
