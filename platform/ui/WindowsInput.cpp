// The recorded help calls of Windows.h.
#include <vector>

#include "platform/sys/SysLayer.h"
#include "platform/ui/Windows.h"

namespace {
constinit std::vector<THelpCall>* gHelpCalls = nullptr;
}

bool ApplicationHelpContext(Integer context) {
  if (!gHelpCalls) gHelpCalls = new std::vector<THelpCall>;
  gHelpCalls->push_back(THelpCall{"context", context});
  return true;
}

std::vector<THelpCall> RecordedHelpCalls() { return gHelpCalls ? *gHelpCalls : std::vector<THelpCall>{}; }

void ClearRecordedHelpCalls() {
  if (gHelpCalls) gHelpCalls->clear();
}

// Setting the pointer back to null lets the next help call allocate a fresh list, keeps
// RecordedHelpCalls returning an empty one, and makes a second finalize delete null, which does
// nothing.
void WindowsInputFinalize() {
  delete gHelpCalls;
  gHelpCalls = nullptr;
}
