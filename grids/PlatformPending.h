// TEMPORARY: the platform calls the grids make that the platform stand-in
// does not declare yet. Replaced by the platform's own declarations once
// they land; nothing here is meant to stay.
#pragma once

#include "platform/sys/SysLayer.h"
#include "platform/ui/Controls.h"

// Gives the grids free functions under Windows API names. Messages, timers, capture, focus and
// invalidation are forwarded to the layer that Sys() returns, while scroll bar calls, metrics and
// coordinate conversion answer with fixed results or hand their input back. No state is kept here,
// so a position passed to SetScrollInfo cannot be read back through GetScrollInfo.
struct TScrollInfo {
  uint32_t cbSize = sizeof(TScrollInfo);
  uint32_t fMask = 0;
  int32_t nMin = 0, nMax = 0;
  uint32_t nPage = 0;
  int32_t nPos = 0, nTrackPos = 0;
};
// SIF_ALL is 1 + 2 + 4 + 16; the 16 bit has no constant of its own here.
constexpr uint32_t SIF_RANGE = 1, SIF_PAGE = 2, SIF_POS = 4, SIF_ALL = 0x17;
constexpr int SB_HORZ = 0, SB_VERT = 1;
constexpr int SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
              SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;
constexpr int SM_CXVSCROLL = 2, SM_CYHSCROLL = 3;
constexpr uint32_t SW_INVALIDATE = 2, SW_ERASE = 4;
constexpr uint32_t EN_CHANGE = 0x300;
constexpr uint32_t WM_NCHITTEST_ = 0x84;

inline bool PostMessage(HWND h, uint32_t msg, intptr_t w, intptr_t l) { return Sys().PostMessage(h, msg, w, l) != 0; }
inline intptr_t SendMessage(HWND h, uint32_t msg, intptr_t w, intptr_t l) { return Sys().SendMessage(h, msg, w, l); }
inline uint32_t SetTimer(HWND h, uint32_t id, uint32_t ms) { return Sys().SetTimer(h, id, ms); }
inline bool KillTimer(HWND h, uint32_t id) { return Sys().KillTimer(h, id) != 0; }
// The rectangle and the erase flag are dropped, so even a one-cell rectangle invalidates by
// window.
inline void InvalidateRect(HWND h, const TRect*, bool) { Sys().InvalidateWindow(h); }
inline void ValidateRect(HWND h, const TRect*) { Sys().ValidateWindow(h); }
// Shifts no pixels: offsets and rectangles are ignored, and scrolled content relies on the next
// paint.
inline int ScrollWindowEx(HWND h, int, int, const TRect*, const TRect*, void*, TRect*, uint32_t) {
  Sys().InvalidateWindow(h);
  return 1;
}
inline int SetScrollInfo(HWND, int, const TScrollInfo&, bool) { return 0; }
// Leaves the struct untouched, so a caller must test the result before using its fields.
inline bool GetScrollInfo(HWND, int, TScrollInfo&) { return false; }
inline bool ShowScrollBar(HWND, int, bool) { return true; }
inline int GetSystemMetrics(int) { return 16; }
inline uint32_t GetDoubleClickTime() { return 500; }
inline bool GetCursorPos(TPoint& p) { p = TPoint{}; return true; }
inline TPoint ScreenToClient(TWinControl*, TPoint p) { return p; }
inline TPoint ClientToScreen(TWinControl*, TPoint p) { return p; }
inline void MessageBeep(uint32_t) {}
inline uint32_t GetMessageTime() { return Sys().GetMessageTime(); }
inline void ReleaseCapture() { Sys().ReleaseCapture(); }
inline HWND GetCapture() { return Sys().GetCapture(); }
inline HWND GetFocus() { return Sys().GetFocus(); }
constexpr uint16_t VK_F2 = 0x71;
inline void DrawFocusRectOn(TCanvas* c, const TRect& r) { c->FrameRect(r); }
