// Fuzz entry point: the expression language's parser and evaluators.
#include "foundation/fuzz/FuzzTargets.h"
#include "foundation/Units.h"
#include "platform/Units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (PlatformInitialize(), FoundationInitialize(), true);
  (void)ready;
  FuzzExpression(data, size);
  return 0;
}
