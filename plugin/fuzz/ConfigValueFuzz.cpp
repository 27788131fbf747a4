// Fuzz entry point: the plug-in's data file reader (tobr.DAT).
#include "foundation/Units.h"
#include "platform/Units.h"
#include "plugin/Units.h"
#include "plugin/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (PlatformInitialize(), FoundationInitialize(), PluginInitialize(), true);
  (void)ready;
  FuzzConfigValue(data, size);
  return 0;
}
