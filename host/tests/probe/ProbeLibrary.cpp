// A test-only library with its own copy of the framework, like a plug-in:
// loading it initialises its units and installs its own field catalogue;
// its one export runs the service probe in this copy.
#include <cstdio>
#include <exception>

#include "bizcontrols/Units.h"
#include "foundation/Units.h"
#include "host/tests/probe/ServiceProbe.h"
#include "platform/Units.h"
#include "taxexport/BGFunctions_C_Tovu.h"

namespace {

__attribute__((constructor)) void ProbeLoad() {
  try {
    PlatformInitialize();
    FoundationInitialize();
    BizcontrolsInitialize();
    BGFuncs = Create<TBGFuncs>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KeloServiceProbe: initialisation failed: %s\n", e.what());
  }
}

__attribute__((destructor)) void ProbeUnload() {
  try {
    FreeAndNil(BGFuncs);
    BizcontrolsFinalize();
    FoundationFinalize();
    PlatformFinalize();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KeloServiceProbe: finalisation failed: %s\n", e.what());
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void KeloServiceProbe(IExistForm* AExist,
                                                                         std::vector<String>* ALines,
                                                                         const void** ACatalogue) {
  try {
    *ALines = RunServiceProbe(AExist);
  } catch (const std::exception& e) {
    ALines->push_back(String("exception: ") + e.what());
  }
  *ACatalogue = &BGFuncs;
}
