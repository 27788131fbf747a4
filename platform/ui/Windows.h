// The window functions of the original's platform, over the system layer
// and the controls of this framework copy, with the platform's names and
// argument orders so that code ported from the original reads as it did.
//
// Coordinates: a window's client coordinates start at its client area's
// top-left; screen coordinates are those of the forms' Left/Top (a form's
// client area lies inside its frame and caption). Functions that need a
// window's geometry find its control in this framework copy (FindControl);
// for a window of another copy they do nothing and answer false or 0.
//
// Painting: BeginPaint hands out a device (a TCanvas) clipped to the
// bounding rectangle of the update region and to the window's client area,
// minus the child windows; GetDC one clipped to the client area. In raster
// mode both draw into the top-level window's retained image.
// ScrollWindowEx moves those pixels and invalidates the uncovered strips.
#pragma once

#include "platform/sys/SysLayer.h"
#include "platform/ui/Controls.h"

using HRGN = void*;  // regions are not modelled: pass nullptr

struct TPaintStruct {
  HDC hdc = nullptr;
  bool fErase = false;
  TRect rcPaint;
};

struct TScrollInfo {
  uint32_t cbSize = sizeof(TScrollInfo);
  uint32_t fMask = 0;
  Integer nMin = 0, nMax = 0;
  uint32_t nPage = 0;
  Integer nPos = 0, nTrackPos = 0;
};

struct TMsg {
  HWND hwnd = 0;
  uint32_t message = 0;
  intptr_t wParam = 0, lParam = 0;
  uint32_t time = 0;
};

// ---- arithmetic and rectangles -------------------------------------------
// n * numerator / denominator rounded half away from zero, in 64 bits; -1
// when the denominator is 0.
Integer MulDiv(Integer number, Integer numerator, Integer denominator);
bool IntersectRect(TRect& dest, const TRect& a, const TRect& b);
bool UnionRect(TRect& dest, const TRect& a, const TRect& b);
inline bool OffsetRect(TRect& r, Integer dx, Integer dy) {
  r = TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
  return true;
}
inline bool InflateRect(TRect& r, Integer dx, Integer dy) {
  r = TRect{r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy};
  return true;
}
inline bool PtInRect(const TRect& r, TPoint p) { return r.Contains(p); }
inline bool IsRectEmpty(const TRect& r) { return r.IsEmpty(); }
inline bool EqualRect(const TRect& a, const TRect& b) { return a == b; }
inline bool SetRect(TRect& r, Integer l, Integer t, Integer rt, Integer b) {
  r = TRect{l, t, rt, b};
  return true;
}
inline Integer LoWord(intptr_t v) { return Integer(uint16_t(v)); }
inline Integer HiWord(intptr_t v) { return Integer(uint16_t(uint32_t(v) >> 16)); }
inline intptr_t MakeLong(Integer lo, Integer hi) { return intptr_t(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16)); }

// ---- messages, timers, focus, keyboard ----------------------------------------
bool PostMessage(HWND hwnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
intptr_t SendMessage(HWND hwnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
bool PeekMessage(TMsg& msg, HWND hwnd, uint32_t first, uint32_t last, uint32_t remove);
uint32_t GetMessageTime();
uint32_t GetTickCount();
uint32_t SetTimer(HWND hwnd, uint32_t id, uint32_t elapse);
bool KillTimer(HWND hwnd, uint32_t id);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();
int16_t GetKeyState(int vk);
bool IsWindow(HWND hwnd);
bool IsWindowVisible(HWND hwnd);
bool IsWindowEnabled(HWND hwnd);
// The parent window (0 for a top-level window or pop-up).
HWND GetParent(HWND hwnd);
// With parent 0 the window becomes a top-level pop-up (WS_POPUP): it stays
// in its control's tree but leaves the window tree; another parent makes
// it a child window again. Answers the old parent window.
HWND SetParent(HWND hwnd, HWND parent);
// GWL_STYLE and GWL_EXSTYLE; setting them changes the non-client area.
constexpr int GWL_STYLE = -16, GWL_EXSTYLE = -20;
intptr_t GetWindowLong(HWND hwnd, int index);
intptr_t SetWindowLong(HWND hwnd, int index, intptr_t value);
// Posts WM_QUIT (WParam: the exit code) to the application window.
void PostQuitMessage(Integer exitCode);
// Records a beep (tests read RecordedBeeps).
bool MessageBeep(uint32_t type);
std::vector<uint32_t> RecordedBeeps();
void ClearRecordedBeeps();
// Help: the calls are recorded, as no help file is shown (tests and the
// host stand-in read them).
struct THelpCall {
  String Command;  // "context"
  Integer Context = 0;
};
bool ApplicationHelpContext(Integer context);
std::vector<THelpCall> RecordedHelpCalls();
void ClearRecordedHelpCalls();
// Forgets the recorded help calls (the user-interface units' finalisation).
void WindowsInputFinalize();

// ---- geometry ------------------------------------------------------------
bool GetClientRect(HWND hwnd, TRect& r);
// The window's rectangle (non-client area included) in screen coordinates.
bool GetWindowRect(HWND hwnd, TRect& r);
bool ClientToScreen(HWND hwnd, TPoint& p);
bool ScreenToClient(HWND hwnd, TPoint& p);
// Converts points from one window's client coordinates to another's (0:
// the screen). Answers 1 when both windows are known.
Integer MapWindowPoints(HWND from, HWND to, TPoint* points, Integer count);
bool GetCursorPos(TPoint& p);
bool SetCursorPos(Integer x, Integer y);
// The deepest visible window at a screen point (pop-ups first), 0 for none.
HWND WindowFromPoint(TPoint p);
// Moves, sizes, shows or hides a window (SWP_*); HWND_TOP and the z-order
// flags are accepted, pop-ups stay on top. SWP_NOACTIVATE shows without
// taking the focus (pop-ups never take it).
bool SetWindowPos(HWND hwnd, HWND after, Integer x, Integer y, Integer cx, Integer cy, uint32_t flags);
bool ShowWindow(HWND hwnd, int cmd);

// ---- cursors ---------------------------------------------------------------
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// ---- painting --------------------------------------------------------------
bool InvalidateRect(HWND hwnd, const TRect* r, bool erase);
bool ValidateRect(HWND hwnd, const TRect* r);
bool GetUpdateRect(HWND hwnd, TRect* r, bool erase);
// Paints the window now when it has an update region.
bool UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, TPaintStruct& ps);
bool EndPaint(HWND hwnd, const TPaintStruct& ps);
HDC GetDC(HWND hwnd);
// A device context over the whole window, its frame included (origin at
// the window's top-left corner).
HDC GetWindowDC(HWND hwnd);
Integer ReleaseDC(HWND hwnd, HDC dc);
// Moves the client pixels of scroll (nullptr: the client area) by (dx, dy),
// limited to clip; with SW_INVALIDATE the uncovered strips join the update
// region (SW_ERASE: to be erased) and update (when given) receives their
// bounding rectangle. Answers 1 (a simple region) or 0 for a bad window.
Integer ScrollWindowEx(HWND hwnd, Integer dx, Integer dy, const TRect* scroll, const TRect* clip, HRGN updateRgn,
                       TRect* update, uint32_t flags);

// ---- scroll bars -------------------------------------------------------------
// A bar whose visibility changes resizes the client area: the window gets
// WM_SIZE and is invalidated.
Integer SetScrollInfo(HWND hwnd, int bar, const TScrollInfo& info, bool redraw);
bool GetScrollInfo(HWND hwnd, int bar, TScrollInfo& info);
bool ShowScrollBar(HWND hwnd, int bar, bool show);
Integer SetScrollPos(HWND hwnd, int bar, Integer pos, bool redraw);
Integer GetScrollPos(HWND hwnd, int bar);
bool SetScrollRange(HWND hwnd, int bar, Integer min, Integer max, bool redraw);
bool GetScrollRange(HWND hwnd, int bar, Integer& min, Integer& max);
// Whether the bar is shown (tests and the non-client layout).
bool IsScrollBarVisible(HWND hwnd, int bar);

// Where a shown bar's parts lie, in the window's client coordinates (the
// bars lie right of and below the client area): the two arrows (squares
// as thick as the bar, shorter when the bar is short), the track between
// them and the thumb on it (at least 8 px; none when the range is empty or
// the track too short). One computation for painting and hit testing.
struct TScrollBarParts {
  TRect Bar, LineUp, LineDown, Track, Thumb;
};
bool GetScrollBarParts(TWinControl* control, int bar, TScrollBarParts& parts);
// The position a thumb whose leading edge lies at offset pixels from the
// track's start stands for.
Integer ScrollPosFromThumb(TWinControl* control, int bar, Integer offset);

// ---- injected input ----------------------------------------------------------
// Injects a key as the keyboard would: the key's state in the system layer
// changes (down until a KEYEVENTF_KEYUP of the same key), and WM_KEYDOWN or
// WM_KEYUP (WM_SYS... while Alt is held) is posted to the focused window,
// where the message loop runs it through the key pipeline. Without a
// focused window only the key state changes. The scan code and the extra
// information are not used.
constexpr uint32_t KEYEVENTF_EXTENDEDKEY = 0x0001;  // KEYEVENTF_KEYUP: platform/sys/Messages.h
void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extraInfo);
// The answers to WM_MOUSEACTIVATE (the input sends it to the pressed window
// before the press; the answer is not used).
constexpr intptr_t MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3, MA_NOACTIVATEANDEAT = 4;
