// Fuzz entry point: the reader of the insurance centre's answers.
#include "foundation/Units.h"
#include "platform/Units.h"
#include "plugin/Units.h"
#include "plugin/fuzz/FuzzTargets.h"

namespace {

// One whole answer read before the first input: the XML parser's lazy
// set-up then belongs to no input's path.
bool YbAnswerFuzzWarmUp() {
  static const char answer[] =
      "<?xml version=\"1.0\" encoding=\"GBK\" standalone=\"yes\" ?><output><aac001>1</aac001>"
      "<ykc194>1.50</ykc194><ykb904>0.00</ykb904></output>";
  FuzzYbAnswer(reinterpret_cast<const uint8_t*>(answer), sizeof answer - 1);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready =
      (PlatformInitialize(), FoundationInitialize(), PluginInitialize(), YbAnswerFuzzWarmUp(), true);
  (void)ready;
  FuzzYbAnswer(data, size);
  return 0;
}
