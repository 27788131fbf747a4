/*
 * Implements the platform's window calls in two ways. Calls about messages, timers, focus and
 * update regions go to the system layer behind Sys(), while calls about geometry, styles and
 * visibility look up the control with FindControl and work on it. Painting joins both: the system
 * layer supplies the update rectangle, and a canvas is set up over the top-level window's retained
 * surface, shifted and clipped to the one window. Each device handed out must come back through
 * ReleaseDC or EndPaint. Scroll bar values live in the system layer, and the layout of a bar's
 * parts is worked out from them on each request.
 */
#include "platform/ui/Windows.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/Forms.h"
#include "platform/ui/Raster.h"

namespace {

KeloRect ToKelo(const TRect& r) { return KeloRect{r.Left, r.Top, r.Right, r.Bottom}; }
TRect FromKelo(const KeloRect& r) { return TRect{r.Left, r.Top, r.Right, r.Bottom}; }
// Does not normalise: rectangles that do not meet give a right edge left of the left edge, or a
// bottom above the top. Spans 0..10 and 20..30 give Left 20, Right 10. Callers must test IsEmpty
// before using the edges as a size.
TRect Intersection(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

// The client area of a window in its top-level image's coordinates.
TRect ClientInSurface(TWinControl* w) {
  TPoint o = WindowOriginInSurface(w);
  TRect in = w->NonClientInsets();
  return TRect{o.X + in.Left, o.Y + in.Top, o.X + w->Width() - in.Right, o.Y + w->Height() - in.Bottom};
}

// The part of a window's client area that its parents leave visible, in
// image coordinates.
TRect VisibleClientInSurface(TWinControl* w) {
  // Starts from the window's own client area and cuts it with each ancestor's up to the top-level
  // window, so a child scrolled partly out of a panel keeps only the part inside the panel.
  TRect r = ClientInSurface(w);
  TWinControl* top = TopLevelWindow(w);
  for (TWinControl* p = w; p != top && p->Parent(); p = p->Parent()) r = Intersection(r, ClientInSurface(p->Parent()));
  return r;
}

// A device for the window's client area: origin at the client's top-left
// in the top-level image, clipped to what the parents leave visible and
// without the child windows.
HDC MakeWindowDC(TWinControl* w) {
  // The canvas leaves its owning pointer here; from now on the caller holds it and must give it to
  // ReleaseDC.
  TCanvas* dc = MakeOwned<TCanvas>().release();
  TRect client = ClientInSurface(w);
  dc->SetOrigin(client.TopLeft());
  TRasterSurface* surface = RetainedSurface(TopLevelWindow(w));
  dc->SetSurface(surface);
  // Without a retained surface the canvas still gets its origin and clip, but no device size.
  if (surface) {
    TSize sz = RasterSize(surface);
    dc->SetDeviceSize(sz);
  }
  TRect vis = VisibleClientInSurface(w);
  // Clip calls take coordinates relative to the origin set above, so the visible area is moved
  // back from image to client coordinates. With the client at image y 30 and the visible part
  // starting at y 50, the clip starts at 20.
  TRect logical{vis.Left - client.Left, vis.Top - client.Top, vis.Right - client.Left, vis.Bottom - client.Top};
  dc->IntersectClipRect(logical);
  for (Integer i = 0; i < w->ControlCount(); ++i) {
    auto* c = dynamic_cast<TWinControl*>(w->Controls(i));
    // Pop-ups are not cut out: they lie outside the window tree, although they remain in the
    // control list.
    if (!c || !c->Visible() || c->IsPopup()) continue;
    dc->ExcludeClipRect(c->BoundsRect());
  }
  // Windows above this one among its siblings cover it.
  if (TWinControl* parent = w->Parent(); parent && !w->IsPopup()) {
    // Controls later in the parent's list lie above earlier ones, so siblings count only once the
    // loop has passed w itself.
    bool above = false;
    for (Integer i = 0; i < parent->ControlCount(); ++i) {
      TControl* c = parent->Controls(i);
      if (c == w) {
        above = true;
        continue;
      }
      auto* sib = dynamic_cast<TWinControl*>(c);
      if (!above || !sib || !sib->Visible() || sib->IsPopup()) continue;
      TRect r = sib->BoundsRect();
      TRect in = w->NonClientInsets();
      // A sibling's bounds are relative to the parent's client area; taking off w's position and
      // frame makes them relative to w's client area. With w at Left 100 and a frame of 2, a
      // sibling at Left 150 is cut out from x 48.
      OffsetRect(r, -(w->Left() + in.Left), -(w->Top() + in.Top));
      dc->ExcludeClipRect(r);
    }
  }
  return dc;
}

}  // namespace

// ---- arithmetic and rectangles -------------------------------------------

Integer MulDiv(Integer number, Integer numerator, Integer denominator) {
  // -1 also reports a result that does not fit 32 bits, so a caller cannot tell either failure
  // from a true result of -1.
  if (denominator == 0) return -1;
  int64_t p = int64_t(number) * numerator;
  // The quotient is cut towards zero and then corrected by the remainder. 5 * 1 / 2 gives q 2, r
  // 1; twice 1 reaches 2, so q becomes 3. -5 * 1 / 2 gives -2 and then -3. 7 * 1 / 3 gives q 2, r
  // 1, and stays 2 as twice 1 is below 3. The signs of p and the denominator choose the direction,
  // since q may be 0 and carry no sign.
  int64_t q = p / denominator, r = p % denominator;
  // Halves round away from zero.
  if (2 * std::llabs(r) >= std::llabs(int64_t(denominator))) q += ((p < 0) != (denominator < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return Integer(q);
}

// An empty result is stored as an all-zero rectangle, not with the crossed edges Intersection may
// yield. dest may be the same object as a or b, as the result is complete before it is stored.
bool IntersectRect(TRect& dest, const TRect& a, const TRect& b) {
  dest = Intersection(a, b);
  if (dest.IsEmpty()) {
    dest = TRect{};
    return false;
  }
  return true;
}

// An empty rectangle adds nothing, wherever its edges lie. When both are empty, dest takes b's
// edges unchanged, unlike IntersectRect, which zeroes them.
bool UnionRect(TRect& dest, const TRect& a, const TRect& b) {
  if (a.IsEmpty()) dest = b;
  else if (b.IsEmpty()) dest = a;
  else
    dest = TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom)};
  return !dest.IsEmpty();
}

// ---- messages, timers, focus, keyboard ---------------------------------------

bool PostMessage(HWND hwnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  return Sys().PostMessage(hwnd, msg, wParam, lParam) != 0;
}
intptr_t SendMessage(HWND hwnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  return Sys().SendMessage(hwnd, msg, wParam, lParam);
}
// msg is written only when a message was found; on false it keeps its former contents.
bool PeekMessage(TMsg& msg, HWND hwnd, uint32_t first, uint32_t last, uint32_t remove) {
  KeloMsg m{};
  if (!Sys().PeekMessage(&m, hwnd, first, last, remove)) return false;
  msg = TMsg{m.Hwnd, m.Message, m.WParam, m.LParam, m.Time};
  return true;
}
uint32_t GetMessageTime() { return Sys().GetMessageTime(); }
uint32_t GetTickCount() { return Sys().TickCount(); }
uint32_t SetTimer(HWND hwnd, uint32_t id, uint32_t elapse) { return Sys().SetTimer(hwnd, id, elapse); }
bool KillTimer(HWND hwnd, uint32_t id) { return Sys().KillTimer(hwnd, id) != 0; }
HWND SetFocus(HWND hwnd) { return Sys().SetFocus(hwnd); }
HWND GetFocus() { return Sys().GetFocus(); }
HWND SetCapture(HWND hwnd) { return Sys().SetCapture(hwnd); }
bool ReleaseCapture() {
  Sys().ReleaseCapture();
  return true;
}
HWND GetCapture() { return Sys().GetCapture(); }
int16_t GetKeyState(int vk) { return Sys().GetKeyState(uint32_t(vk)); }
bool IsWindow(HWND hwnd) { return Sys().IsWindow(hwnd) != 0; }
bool IsWindowVisible(HWND hwnd) { return Sys().IsWindowVisible(hwnd) != 0; }
bool IsWindowEnabled(HWND hwnd) { return Sys().IsWindowEnabled(hwnd) != 0; }

// A pop-up answers 0 although its control still has a Parent.
HWND GetParent(HWND hwnd) {
  TWinControl* w = FindControl(hwnd);
  if (!w || w->IsPopup() || !w->Parent()) return 0;
  return w->Parent()->Handle();
}

// Only the style bits change; parent is merely tested for 0 and the control tree is not touched.
// The old parent is read first, because GetParent answers 0 once the window is a pop-up.
HWND SetParent(HWND hwnd, HWND parent) {
  TWinControl* w = FindControl(hwnd);
  if (!w) return 0;
  HWND old = GetParent(hwnd);
  uint32_t style = w->WindowStyle();
  style = parent ? (style & ~WS_POPUP) | WS_CHILD : (style & ~WS_CHILD) | WS_POPUP;
  w->SetWindowStyle(style, w->WindowExStyle());
  return old;
}

intptr_t GetWindowLong(HWND hwnd, int index) {
  TWinControl* w = FindControl(hwnd);
  if (!w) return 0;
  if (index == GWL_STYLE) return intptr_t(w->WindowStyle());
  if (index == GWL_EXSTYLE) return intptr_t(w->WindowExStyle());
  return 0;
}

// Replaces the whole style word, so to change one bit a caller must start from the GetWindowLong
// value. The other style word is passed back as it is. An unknown index changes nothing and
// answers 0.
intptr_t SetWindowLong(HWND hwnd, int index, intptr_t value) {
  TWinControl* w = FindControl(hwnd);
  if (!w) return 0;
  intptr_t old = GetWindowLong(hwnd, index);
  if (index == GWL_STYLE) w->SetWindowStyle(uint32_t(value), w->WindowExStyle());
  if (index == GWL_EXSTYLE) w->SetWindowStyle(w->WindowStyle(), uint32_t(value));
  return old;
}

void PostQuitMessage(Integer exitCode) {
  if (Application) Sys().PostMessage(Application->Handle(), WM_QUIT, exitCode, 0);
}

bool MessageBeep(uint32_t type) {
  Sys().MessageBeep(type);
  return true;
}
std::vector<uint32_t> RecordedBeeps() {
  std::vector<uint32_t> r;
  for (uint32_t i = 0, n = Sys().BeepCount(); i < n; ++i) r.push_back(Sys().BeepAt(i));
  return r;
}
void ClearRecordedBeeps() { Sys().ClearBeeps(); }

// ---- geometry ------------------------------------------------------------

bool GetClientRect(HWND hwnd, TRect& r) {
  TWinControl* w = FindControl(hwnd);
  if (!w) return false;
  r = w->ClientRect();
  return true;
}

// Works outwards from the client origin. With the client at screen (108, 130) and insets of 8 left
// and 30 top, the window's corner is (100, 100); a width of 300 puts the right edge at 400.
bool GetWindowRect(HWND hwnd, TRect& r) {
  TWinControl* w = FindControl(hwnd);
  if (!w) return false;
  TPoint o = w->ClientOrigin();
  TRect in = w->NonClientInsets();
  r = TRect{o.X - in.Left, o.Y - in.Top, o.X - in.Left + w->Width(), o.Y - in.Top + w->Height()};
  return true;
}

bool ClientToScreen(HWND hwnd, TPoint& p) {
  TWinControl* w = FindControl(hwnd);
  if (!w) return false;
  p = w->ClientToScreen(p);
  return true;
}

bool ScreenToClient(HWND hwnd, TPoint& p) {
  TWinControl* w = FindControl(hwnd);
  if (!w) return false;
  p = w->ScreenToClient(p);
  return true;
}

// Each point goes through screen coordinates, and a 0 handle skips its half of the way. Both
// handles are checked before the loop, so after an unknown window no point has been changed.
Integer MapWindowPoints(HWND from, HWND to, TPoint* points, Integer count) {
  TWinControl* a = from ? FindControl(from) : nullptr;
  TWinControl* b = to ? FindControl(to) : nullptr;
  if ((from && !a) || (to && !b)) return 0;
  for (Integer i = 0; i < count; ++i) {
    if (a) points[i] = a->ClientToScreen(points[i]);
    if (b) points[i] = b->ScreenToClient(points[i]);
  }
  return 1;
}

bool GetCursorPos(TPoint& p) {
  Sys().GetCursorPos(&p.X, &p.Y);
  return true;
}

bool SetCursorPos(Integer x, Integer y) {
  Sys().SetCursorPos(x, y);
  return true;
}

namespace {

// The deepest visible window below w containing the screen point.
TWinControl* DeepestAt(TWinControl* w, TPoint screen) {
  for (;;) {
    TPoint local = w->ScreenToClient(screen);
    TWinControl* next = nullptr;
    for (Integer i = w->ControlCount() - 1; i >= 0; --i) {
      auto* c = dynamic_cast<TWinControl*>(w->Controls(i));
      if (!c || !c->Visible() || c->IsPopup()) continue;
      if (c->BoundsRect().Contains(local)) {
        next = c;
        break;
      }
    }
    if (!next) return w;
    w = next;
  }
}

// Lists a pop-up before those nested in it. WindowFromPoint reads the list backwards, so nested
// and later pop-ups are hit first. The walk also goes through controls that are not pop-ups, as a
// pop-up may hang at any depth.
void CollectShownPopups(TWinControl* w, std::vector<TWinControl*>& out) {
  for (Integer i = 0; i < w->ControlCount(); ++i) {
    auto* c = dynamic_cast<TWinControl*>(w->Controls(i));
    if (!c) continue;
    if (c->IsPopup() && c->Visible()) out.push_back(c);
    CollectShownPopups(c, out);
  }
}

bool WindowContains(TWinControl* w, TPoint screen) {
  TRect r;
  return GetWindowRect(w->Handle(), r) && r.Contains(screen);
}

}  // namespace

// Two passes over the same order of forms: the active form, then the others from the last to the
// first. The pop-ups of all visible forms are tried before any form's own area, so a pop-up of a
// form further back still wins over the form in front.
HWND WindowFromPoint(TPoint p) {
  if (!Screen) return 0;
  std::vector<TCustomForm*> forms;
  if (Screen->ActiveForm()) forms.push_back(Screen->ActiveForm());
  for (Integer i = Screen->FormCount() - 1; i >= 0; --i)
    if (Screen->Forms(i) != Screen->ActiveForm()) forms.push_back(Screen->Forms(i));
  for (TCustomForm* f : forms) {
    if (!f->Visible()) continue;
    std::vector<TWinControl*> popups;
    CollectShownPopups(f, popups);
    for (auto it = popups.rbegin(); it != popups.rend(); ++it)
      if (WindowContains(*it, p)) return DeepestAt(*it, p)->Handle();
  }
  for (TCustomForm* f : forms)
    if (f->Visible() && WindowContains(f, p)) return DeepestAt(f, p)->Handle();
  return 0;
}

// Starts from the current bounds, so a NOMOVE or NOSIZE flag just keeps its pair of values. The
// bounds are set before the window is shown, so it appears in its new place. Only HWND_TOP affects
// the order; other values of after are ignored. With both the show and the hide flag, hiding comes
// last and wins.
bool SetWindowPos(HWND hwnd, HWND after, Integer x, Integer y, Integer cx, Integer cy, uint32_t flags) {
  TWinControl* w = FindControl(hwnd);
  if (!w) return false;
  Integer l = w->Left(), t = w->Top(), wd = w->Width(), ht = w->Height();
  if (!(flags & SWP_NOMOVE)) {
    l = x;
    t = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    wd = cx;
    ht = cy;
  }
  w->SetBounds(l, t, wd, ht);
  if (!(flags & SWP_NOZORDER) && after == HWND_TOP) w->BringToFront();
  if (flags & SWP_SHOWWINDOW) w->SetVisible(true);
  if (flags & SWP_HIDEWINDOW) w->SetVisible(false);
  return true;
}

// Answers whether the window was visible before, not whether the call worked. Each command other
// than SW_HIDE just shows the window.
bool ShowWindow(HWND hwnd, int cmd) {
  TWinControl* w = FindControl(hwnd);
  if (!w) return false;
  bool was = w->Visible();
  w->SetVisible(cmd != SW_HIDE);
  return was;
}

// ---- cursors ---------------------------------------------------------------

HCURSOR SetCursor(HCURSOR cursor) { return Sys().SetCursor(cursor); }
HCURSOR GetCursor() { return Sys().GetCursor(); }

// ---- painting --------------------------------------------------------------

bool InvalidateRect(HWND hwnd, const TRect* r, bool erase) {
  if (!Sys().IsWindow(hwnd)) return false;
  KeloRect k = r ? ToKelo(*r) : KeloRect{};
  Sys().InvalidateRect(hwnd, r ? &k : nullptr, erase ? 1 : 0);
  return true;
}

bool ValidateRect(HWND hwnd, const TRect* r) {
  if (!Sys().IsWindow(hwnd)) return false;
  KeloRect k = r ? ToKelo(*r) : KeloRect{};
  Sys().ValidateRect(hwnd, r ? &k : nullptr);
  return true;
}

// The erase argument is ignored, and the pending erase flag is read but not handed back.
bool GetUpdateRect(HWND hwnd, TRect* r, bool) {
  KeloRect k{};
  int e = 0;
  bool any = Sys().GetUpdateRect(hwnd, &k, &e) != 0;
  if (r) *r = FromKelo(k);
  return any;
}

bool UpdateWindow(HWND hwnd) {
  TWinControl* w = FindControl(hwnd);
  if (!w) return false;
  w->Update();
  return true;
}

// The order matters: ps is cleared first, so a failed call leaves a null device; the paint
// rectangle is fetched before the device is made, and the device is clipped to it before the
// background is erased, which keeps the erase inside rcPaint. The device belongs to ps until
// EndPaint frees it.
HDC BeginPaint(HWND hwnd, TPaintStruct& ps) {
  ps = TPaintStruct{};
  TWinControl* w = FindControl(hwnd);
  if (!w) return nullptr;
  KeloRect k{};
  int erase = 0;
  Sys().TakePaintRect(hwnd, &k, &erase);
  ps.rcPaint = FromKelo(k);
  ps.fErase = erase != 0;
  // The frame first, as the system does before a paint: a window with its
  // own paint handler (the grids) moves with its parent and must not keep
  // its old frame's pixels, or leave the parent's old pixels where its
  // frame now lies.
  RasterPaintNonClient(w);
  ps.hdc = MakeWindowDC(w);
  ps.hdc->IntersectClipRect(ps.rcPaint);
  if (ps.fErase) w->Perform(WM_ERASEBKGND, reinterpret_cast<intptr_t>(ps.hdc), 0);
  return ps.hdc;
}

bool EndPaint(HWND hwnd, const TPaintStruct& ps) { return ReleaseDC(hwnd, ps.hdc) != 0; }

HDC GetDC(HWND hwnd) {
  TWinControl* w = FindControl(hwnd);
  return w ? MakeWindowDC(w) : nullptr;
}

// Unlike the devices of GetDC and BeginPaint, this one leaves child windows and covering siblings
// in its clip, so drawing here can go over them.
HDC GetWindowDC(HWND hwnd) {
  TWinControl* w = FindControl(hwnd);
  if (!w) return nullptr;
  TCanvas* dc = MakeOwned<TCanvas>().release();
  TWinControl* top = TopLevelWindow(w);
  TPoint o = WindowOriginInSurface(w);
  dc->SetOrigin(o);
  TRasterSurface* surface = RetainedSurface(top);
  dc->SetSurface(surface);
  if (surface) dc->SetDeviceSize(RasterSize(surface));
  // The whole window, frame included, as far as its parents' client areas
  // show it.
  TRect limit{o.X, o.Y, o.X + w->Width(), o.Y + w->Height()};
  // A top-level window skips the loop and keeps its full rectangle. For others each ancestor's
  // client area, the top-level one's included, narrows the limit.
  for (TWinControl* p = w->Parent(); p && w != top; p = p->Parent()) {
    TPoint po = WindowOriginInSurface(p);
    TRect pin = p->NonClientInsets();
    limit = Intersection(limit, TRect{po.X + pin.Left, po.Y + pin.Top, po.X + p->Width() - pin.Right,
                                      po.Y + p->Height() - pin.Bottom});
    if (p == top) break;
  }
  dc->IntersectClipRect(TRect{limit.Left - o.X, limit.Top - o.Y, limit.Right - o.X, limit.Bottom - o.Y});
  return dc;
}

// Frees the canvas made by GetDC, GetWindowDC or BeginPaint, so the pointer must not be used
// afterwards. The window handle plays no part, and a null device answers 0.
Integer ReleaseDC(HWND, HDC dc) {
  if (!dc) return 0;
  dc->Free();
  return 1;
}

// Works in three steps: move the retained pixels, let the system layer adjust the update region,
// then repair what the move did to child windows. area is what scrolls; limit is the part of it
// that may change.
Integer ScrollWindowEx(HWND hwnd, Integer dx, Integer dy, const TRect* scroll, const TRect* clip, HRGN,
                       TRect* update, uint32_t flags) {
  TWinControl* w = FindControl(hwnd);
  if (!w) return 0;
  TRect area = scroll ? Intersection(*scroll, w->ClientRect()) : w->ClientRect();
  TRect limit = clip ? Intersection(area, *clip) : area;
  if (TRasterSurface* s = RetainedSurface(TopLevelWindow(w))) {
    TRect c = ClientInSurface(w);
    // The surface uses image coordinates, so limit is shifted by the client origin; cutting it
    // with the visible area keeps pixels of the parents and of the windows around them from being
    // moved.
    TRect vis = Intersection(VisibleClientInSurface(w), TRect{limit.Left + c.Left, limit.Top + c.Top,
                                                              limit.Right + c.Left, limit.Bottom + c.Top});
    RasterScroll(s, vis, dx, dy);
  }
  KeloRect ka = ToKelo(area), kc = ToKelo(limit), out{};
  Sys().ScrollUpdateRegion(hwnd, dx, dy, &ka, &kc, (flags & SW_ERASE) ? 1 : 0, &out);
  if (!(flags & SW_INVALIDATE)) {
    // Without SW_INVALIDATE the caller repaints the strips itself.
    Sys().ValidateRect(hwnd, &out);
  }
  // Child windows keep their place: what moved over them or away from
  // them is repainted.
  for (Integer i = 0; i < w->ControlCount(); ++i) {
    auto* c = dynamic_cast<TWinControl*>(w->Controls(i));
    if (!c || !c->Visible() || c->IsPopup() || !c->HandleAllocated()) continue;
    TRect b = c->BoundsRect();
    TRect moved = b;
    OffsetRect(moved, dx, dy);
    // b is where the child stands, moved is where its pixels were carried. A child at x 50..80
    // scrolled by -10 leaves a copy at 40..70. If neither place touches limit, the child was not
    // affected.
    if (Intersection(b, limit).IsEmpty() && Intersection(moved, limit).IsEmpty()) continue;
    // The child is repainted as a whole, and the window itself is repainted where the child's copy
    // landed. This happens with or without SW_INVALIDATE.
    Sys().InvalidateRect(c->Handle(), nullptr, 1);
    TRect uncovered = Intersection(moved, limit);
    if (!uncovered.IsEmpty()) {
      KeloRect ku = ToKelo(uncovered);
      Sys().InvalidateRect(hwnd, &ku, (flags & SW_ERASE) ? 1 : 0);
    }
  }
  if (update) *update = FromKelo(out);
  return 1;
}

// ---- scroll bars -------------------------------------------------------------

namespace {

// After a bar's state changed: a visibility change resizes the client area,
// a thumb change repaints the bar.
void ScrollBarChanged(HWND hwnd, bool wasH, bool wasV, bool redraw) {
  TWinControl* w = FindControl(hwnd);
  if (!w) return;
  bool h = Sys().IsScrollBarVisible(hwnd, SB_HORZ) != 0, v = Sys().IsScrollBarVisible(hwnd, SB_VERT) != 0;
  if (h != wasH || v != wasV) {
    w->UpdateClientSize();
    w->Invalidate();
    return;
  }
  if (redraw) RasterPaintNonClient(w);
}

}  // namespace

Integer SetScrollInfo(HWND hwnd, int bar, const TScrollInfo& info, bool redraw) {
  // Both bars are read before the call, whichever one is being set, so that ScrollBarChanged can
  // compare the two states.
  bool h = Sys().IsScrollBarVisible(hwnd, SB_HORZ) != 0, v = Sys().IsScrollBarVisible(hwnd, SB_VERT) != 0;
  KeloScrollBar k{info.nMin, info.nMax, info.nPage, info.nPos, info.nTrackPos};
  Integer pos = Sys().SetScrollInfo(hwnd, bar, info.fMask, &k);
  ScrollBarChanged(hwnd, h, v, redraw);
  return pos;
}

// Fills only the fields named in info.fMask, which the caller must set beforehand; the others keep
// their values. On false info is untouched.
bool GetScrollInfo(HWND hwnd, int bar, TScrollInfo& info) {
  KeloScrollBar k{};
  if (!Sys().GetScrollInfo(hwnd, bar, &k)) return false;
  if (info.fMask & SIF_RANGE) {
    info.nMin = k.Min;
    info.nMax = k.Max;
  }
  if (info.fMask & SIF_PAGE) info.nPage = k.Page;
  if (info.fMask & SIF_POS) info.nPos = k.Pos;
  if (info.fMask & SIF_TRACKPOS) info.nTrackPos = k.TrackPos;
  return true;
}

bool ShowScrollBar(HWND hwnd, int bar, bool show) {
  if (!Sys().IsWindow(hwnd)) return false;
  bool h = Sys().IsScrollBarVisible(hwnd, SB_HORZ) != 0, v = Sys().IsScrollBarVisible(hwnd, SB_VERT) != 0;
  Sys().ShowScrollBar(hwnd, bar, show ? 1 : 0);
  ScrollBarChanged(hwnd, h, v, true);
  return true;
}

// The mask limits the change to the position, so the zero range and page in si are not applied.
// The old position is read before it is overwritten.
Integer SetScrollPos(HWND hwnd, int bar, Integer pos, bool redraw) {
  Integer old = GetScrollPos(hwnd, bar);
  TScrollInfo si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(hwnd, bar, si, redraw);
  return old;
}

// A failed query also gives 0, so 0 does not prove that the bar exists.
Integer GetScrollPos(HWND hwnd, int bar) {
  TScrollInfo si;
  si.fMask = SIF_POS;
  return GetScrollInfo(hwnd, bar, si) ? si.nPos : 0;
}

bool SetScrollRange(HWND hwnd, int bar, Integer min, Integer max, bool redraw) {
  TScrollInfo si;
  si.fMask = SIF_RANGE;
  si.nMin = min;
  si.nMax = max;
  SetScrollInfo(hwnd, bar, si, redraw);
  return true;
}

bool GetScrollRange(HWND hwnd, int bar, Integer& min, Integer& max) {
  TScrollInfo si;
  si.fMask = SIF_RANGE;
  if (!GetScrollInfo(hwnd, bar, si)) return false;
  min = si.nMin;
  max = si.nMax;
  return true;
}

bool IsScrollBarVisible(HWND hwnd, int bar) { return Sys().IsScrollBarVisible(hwnd, bar) != 0; }

// p is reset first, so on false all parts are empty. True with an empty Thumb is a normal result:
// the bar is shown but has nothing to drag. Callers must check for that, as ScrollPosFromThumb
// does.
bool GetScrollBarParts(TWinControl* w, int bar, TScrollBarParts& p) {
  p = TScrollBarParts{};
  if (!w || !w->HandleAllocated() || (bar != SB_HORZ && bar != SB_VERT)) return false;
  HWND h = w->Handle();
  if (!Sys().IsScrollBarVisible(h, bar)) return false;
  bool vert = bar == SB_VERT;
  Integer cw = w->ClientWidth(), ch = w->ClientHeight();
  Integer thick = vert ? GetSystemMetrics(SM_CXVSCROLL) : GetSystemMetrics(SM_CYHSCROLL);
  p.Bar = vert ? TRect{cw, 0, cw + thick, ch} : TRect{0, ch, cw, ch + thick};
  Integer len = vert ? p.Bar.Height() : p.Bar.Width();
  // On a short bar the arrows share the length: a bar 20 px long and 16 thick gets two arrows of
  // 10 and a track of 0.
  Integer arrow = std::min(thick, len / 2);
  if (vert) {
    p.LineUp = TRect{p.Bar.Left, p.Bar.Top, p.Bar.Right, p.Bar.Top + arrow};
    p.LineDown = TRect{p.Bar.Left, p.Bar.Bottom - arrow, p.Bar.Right, p.Bar.Bottom};
    p.Track = TRect{p.Bar.Left, p.LineUp.Bottom, p.Bar.Right, p.LineDown.Top};
  } else {
    p.LineUp = TRect{p.Bar.Left, p.Bar.Top, p.Bar.Left + arrow, p.Bar.Bottom};
    p.LineDown = TRect{p.Bar.Right - arrow, p.Bar.Top, p.Bar.Right, p.Bar.Bottom};
    p.Track = TRect{p.LineUp.Right, p.Bar.Top, p.LineDown.Left, p.Bar.Bottom};
  }
  KeloScrollBar info{};
  Sys().GetScrollInfo(h, bar, &info);
  Integer track = vert ? p.Track.Height() : p.Track.Width();
  // Both ends count, so 0..99 is 100 positions; 64 bits keep the extreme limits from overflowing.
  int64_t range = int64_t(info.Max) - info.Min + 1;
  if (track < 8 || range <= 1) return true;
  // The thumb takes the page's share of the track: a track of 168 px, a page of 25 and 100
  // positions give 168 * 25 / 100 = 42. Without a page it is as long as the bar is thick. The next
  // line keeps it within the track.
  Integer thumb = info.Page > 0 ? Integer(std::max<int64_t>(8, track * int64_t(info.Page) / range)) : thick;
  thumb = std::min(thumb, track);
  // The last reachable position is one page short of the end, so span counts the steps the thumb
  // can take. In the example that is 100 - 25 = 75 steps over 168 - 42 = 126 free pixels: position
  // 30 lies at 50 (50.4 cut down) and position 75 at 126, where the thumb touches the track's end.
  int64_t span = range - std::max<int64_t>(info.Page, 1);
  Integer pos = span > 0 ? Integer((track - thumb) * int64_t(info.Pos - info.Min) / span) : 0;
  p.Thumb = vert ? TRect{p.Track.Left, p.Track.Top + pos, p.Track.Right, p.Track.Top + pos + thumb}
                 : TRect{p.Track.Left + pos, p.Track.Top, p.Track.Left + pos + thumb, p.Track.Bottom};
  return true;
}

// The inverse of the thumb placement in GetScrollBarParts, using the same track, thumb and span.
// Answers 0 when there is no thumb, and the range's minimum when the thumb has no room or no steps
// to move.
Integer ScrollPosFromThumb(TWinControl* w, int bar, Integer offset) {
  TScrollBarParts p;
  if (!GetScrollBarParts(w, bar, p) || p.Thumb.IsEmpty()) return 0;
  KeloScrollBar info{};
  Sys().GetScrollInfo(w->Handle(), bar, &info);
  bool vert = bar == SB_VERT;
  Integer track = vert ? p.Track.Height() : p.Track.Width();
  Integer thumb = vert ? p.Thumb.Height() : p.Thumb.Width();
  int64_t range = int64_t(info.Max) - info.Min + 1;
  int64_t span = range - std::max<int64_t>(info.Page, 1);
  if (track - thumb <= 0 || span <= 0) return info.Min;
  // A drag may run past either end; clamping keeps the result between Min and Min + span. The
  // early return above ensures that the upper bound is positive.
  offset = std::clamp(offset, 0, track - thumb);
  // Nearest position, halves up.
  int64_t pos = info.Min + (int64_t(offset) * span * 2 + (track - thumb)) / (2 * int64_t(track - thumb));
  return Integer(pos);
}

// ---- injected input ----------------------------------------------------------

void keybd_event(uint8_t vk, uint8_t, uint32_t flags, uintptr_t) {
  bool up = (flags & KEYEVENTF_KEYUP) != 0;
  // A negative key state means the key is down. Alt itself is left out, so pressing or releasing
  // it posts the plain messages and not the WM_SYS ones.
  bool alt = Sys().GetKeyState(VK_MENU) < 0 && vk != VK_MENU;
  // The state changes before the focus test, so it is recorded even if no window gets the message,
  // and before the post, so the handler already sees the new state.
  Sys().SetKeyState(vk, up ? 0 : 1);
  HWND focus = Sys().GetFocus();
  if (!focus || !Sys().IsWindow(focus)) return;
  uint32_t msg = up ? (alt ? WM_SYSKEYUP : WM_KEYUP) : (alt ? WM_SYSKEYDOWN : WM_KEYDOWN);
  Sys().PostMessage(focus, msg, intptr_t(vk), 0);
}
