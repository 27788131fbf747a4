// Key injection and the recorded help calls of Windows.h.
#include <vector>

#include "platform/sys/SysLayer.h"
#include "platform/ui/Windows.h"

namespace {
constinit std::vector<THelpCall>* gHelpCalls = nullptr;
}

void keybd_event(uint8_t vk, uint8_t, uint32_t flags, uintptr_t) {
  bool up = (flags & KEYEVENTF_KEYUP) != 0;
  Sys().SetKeyState(vk, up ? 0 : 1);
  HWND focus = Sys().GetFocus();
  if (focus && Sys().IsWindow(focus)) Sys().PostMessage(focus, up ? WM_KEYUP : WM_KEYDOWN, intptr_t(vk), 0);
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

void WindowsInputFinalize() {
  delete gHelpCalls;
  gHelpCalls = nullptr;
}
