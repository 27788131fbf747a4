/*
 * Runs the tree of controls: a window message enters at UiWndProc, passes through WindowProc and
 * WndProc to Dispatch, and there becomes a handler call, an event or default handling. Windowed
 * controls hold a system handle, made on demand after their parent's; graphic controls live inside
 * the parent's window, which passes them mouse messages and paints them. Bounds, alignment and
 * anchors act on each other, and FAligning breaks that circle. Two global pointers, to the control
 * under the mouse and to the capturing graphic control, are cleared before their control goes.
 */
#include "platform/ui/Controls.h"

#include "platform/ui/CommCtrl.h"

#include <algorithm>

#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Raster.h"
#include "platform/ui/Windows.h"

namespace {

// The window procedure of every window of this copy: the original's
// MainWndProc, which hands an escaping exception to the application.
intptr_t UiWndProc(void* data, uint32_t, uint32_t msg, intptr_t wp, intptr_t lp) {
  // CreateWindowHandle registered this pointer as a TWinControl. A void pointer keeps no type, so
  // registering another base class's pointer here would make the cast wrong.
  auto* control = static_cast<TWinControl*>(data);
  TMessage m{msg, wp, lp, 0};
  try {
    control->WindowProc(m);
  } catch (...) {
    // The exception ends here instead of unwinding into the system layer that made the call. The
    // caller still gets whatever result the handler had stored before it threw.
    Application->HandleException(control);
  }
  return m.Result;
}

// The shift state a mouse message carries in its WParam.
TShiftState MouseShiftState(intptr_t wp) {
  TShiftState s;
  if (wp & MK_SHIFT) s.Include(TShiftStateItem::ssShift);
  if (wp & MK_CONTROL) s.Include(TShiftStateItem::ssCtrl);
  if (wp & MK_LBUTTON) s.Include(TShiftStateItem::ssLeft);
  if (wp & MK_RBUTTON) s.Include(TShiftStateItem::ssRight);
  if (wp & MK_MBUTTON) s.Include(TShiftStateItem::ssMiddle);
  // Alt has no MK_ bit in the message, so its state comes from the keyboard; a negative key state
  // means the key is down.
  if (Sys().GetKeyState(VK_MENU) < 0) s.Include(TShiftStateItem::ssAlt);
  return s;
}

}  // namespace

TShiftState KeyboardShiftState() {
  TShiftState s;
  if (Sys().GetKeyState(VK_SHIFT) < 0) s.Include(TShiftStateItem::ssShift);
  if (Sys().GetKeyState(VK_CONTROL) < 0) s.Include(TShiftStateItem::ssCtrl);
  if (Sys().GetKeyState(VK_MENU) < 0) s.Include(TShiftStateItem::ssAlt);
  return s;
}

TWinControl* FindControl(HWND handle) {
  if (!handle) return nullptr;
  void* data = nullptr;
  // The window procedure's address serves as a type tag: a window that runs UiWndProc has a
  // TWinControl as its data. For another procedure the data could be anything, so the answer is
  // nullptr.
  return Sys().GetWindowProc(handle, &data) == &UiWndProc ? static_cast<TWinControl*>(data) : nullptr;
}

TCustomForm* GetParentForm(const TControl* control) {
  if (!control) return nullptr;
  while (control->Parent()) control = control->Parent();
  // The topmost parent counts if it is a form. A control on a panel without a parent gives
  // nullptr, and a form placed inside another form gives the outer one.
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(control));
}

namespace {
TControl* GMouseControl = nullptr;
// The graphic control holding the mouse through its parent's window.
constinit TControl* GCaptureControl = nullptr;
}  // namespace

TControl* MouseControl() { return GMouseControl; }

void SetMouseControl(TControl* control) {
  if (control == GMouseControl) return;
  TControl* old = GMouseControl;
  // Stored before the leave message goes out, so that a leave handler asking MouseControl() sees
  // the new control, and a nested call to this function works from the present state.
  GMouseControl = control;
  if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
  // The leave handler may have moved or freed things: enter only what is
  // still the mouse's control.
  if (control && GMouseControl == control) control->Perform(CM_MOUSEENTER, 0, 0);
}

// ---- TControl ------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner), FFont(MakeOwned<TFont>()) {
  // Messages are sent through this method pointer and reach the virtual WndProc from there, so
  // replacing the pointer puts other code in front of a single control without a subclass.
  WindowProc = TWndMethod(this, &TControl::WndProc);
  FFont->OnChange = TNotifyEvent(this, &TControl::FontChangeNotify);
  FControlStyle = TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csClickEvents,
                                TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks};
}

// Cuts the control's ties while the object is still whole. The global mouse pointers go first, so
// no later mouse message reaches a dead control; the parent's list follows, because RemoveControl
// still calls virtual methods of this object.
void TControl::BeforeDestruction() {
  Destroying();
  if (GMouseControl == this) GMouseControl = nullptr;
  if (GCaptureControl == this) GCaptureControl = nullptr;
  if (FParent) FParent->RemoveControl(this);
  TComponent::BeforeDestruction();
}

intptr_t TControl::Perform(uint32_t msg, intptr_t wParam, intptr_t lParam) {
  TMessage m{msg, wParam, lParam, 0};
  WindowProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& message) { Dispatch(message); }

// Turns a button message into events. With the default style flags, a left double click gives
// MouseDown, Click, MouseUp for the first press and DblClick, MouseDown, MouseUp for the second: a
// double press does not set csClicked, so its release makes no further Click.
void TControl::MouseButtonMessage(TMessage& m, TMouseButton button, bool down, bool dbl) {
  DefaultHandler(m);
  TPoint p = LParamToPoint(m.LParam);
  TShiftState shift = KeyboardShiftState() + MouseShiftState(m.WParam);
  bool left = button == TMouseButton::mbLeft;
  if (down) {
    // The focused control leaves its mouse mode (an open list closes).
    if (TCustomForm* form = GetParentForm(this)) form->SendCancelMode(this);
    // With the capture held, the release comes to this control even if the mouse has left it by
    // then; without that csClicked could stay set.
    if (left && FControlStyle.Contains(TControlStyleItem::csCaptureMouse)) SetMouseCapture(true);
    if (left && !dbl && FControlStyle.Contains(TControlStyleItem::csClickEvents))
      SetControlState(TControlStateItem::csClicked, true);
    if (dbl) {
      shift.Include(TShiftStateItem::ssDouble);
      if (left && FControlStyle.Contains(TControlStyleItem::csClickEvents)) DblClick();
    }
    if (left) shift.Include(TShiftStateItem::ssLeft);
    else shift.Include(TShiftStateItem::ssRight);
    MouseDown(button, shift, p.X, p.Y);
    return;
  }
  // The capture is given up before Click runs, so a handler that opens another window does not
  // start with the mouse still bound to this control.
  if (left && FControlStyle.Contains(TControlStyleItem::csCaptureMouse)) SetMouseCapture(false);
  if (left && FControlState.Contains(TControlStateItem::csClicked)) {
    // Cleared before Click, which may run long or dispatch further messages. A release outside the
    // client area also clears it but makes no click; MouseUp follows in both cases.
    SetControlState(TControlStateItem::csClicked, false);
    if (ClientRect().Contains(p)) Click();
  }
  MouseUp(button, shift, p.X, p.Y);
}

void TControl::SetPopupMenu(TPopupMenu* v) {
  if (FPopupMenu == v) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = v;
  // The menu may belong to another owner and be freed first. It then reports to Notification,
  // which sets FPopupMenu to nullptr.
  if (v) v->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == FPopupMenu) FPopupMenu = nullptr;
  if (component == FHostDockSite) FHostDockSite = nullptr;
}

void TControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_CONTEXTMENU:
      if (FPopupMenu && FPopupMenu->AutoPopup()) {
        TPoint p = LParamToPoint(m.LParam);
        FPopupMenu->SetPopupComponent(this);
        FPopupMenu->Popup(p.X, p.Y);
        m.Result = 1;
      } else if (FParent) {
        // Without a menu of its own the control passes the request up, so the nearest parent with
        // an automatic menu shows it. The point is in screen coordinates and needs no conversion
        // on the way.
        FParent->WindowProc(m);
      }
      return;
    case WM_LBUTTONDOWN: MouseButtonMessage(m, TMouseButton::mbLeft, true, false); return;
    case WM_LBUTTONDBLCLK: MouseButtonMessage(m, TMouseButton::mbLeft, true, true); return;
    case WM_LBUTTONUP: MouseButtonMessage(m, TMouseButton::mbLeft, false, false); return;
    case WM_RBUTTONDOWN: MouseButtonMessage(m, TMouseButton::mbRight, true, false); return;
    case WM_RBUTTONDBLCLK: MouseButtonMessage(m, TMouseButton::mbRight, true, true); return;
    case WM_RBUTTONUP: MouseButtonMessage(m, TMouseButton::mbRight, false, false); return;
    case WM_MOUSEMOVE: {
      DefaultHandler(m);
      TPoint p = LParamToPoint(m.LParam);
      MouseMove(KeyboardShiftState() + MouseShiftState(m.WParam), p.X, p.Y);
      return;
    }
    case WM_MOUSEWHEEL: {
      TShiftState shift = KeyboardShiftState() + MouseShiftState(intptr_t(uint16_t(m.WParam)));
      // The high word is the signed wheel distance, the low word the MK_ flags. A WParam of
      // 0xFF880004 gives -120 with Shift held; without the cast to int16_t the distance would be
      // 65416.
      Integer delta = int16_t(uint16_t(uint32_t(m.WParam) >> 16));
      if (DoMouseWheel(shift, delta, LParamToPoint(m.LParam))) {
        m.Result = 1;
        return;
      }
      // Not handled: the parent may scroll.
      if (FParent) m.Result = FParent->Perform(m.Msg, m.WParam, m.LParam);
      return;
    }
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
    case CM_COLORCHANGED:
      Invalidate();
      return;
    default:
      DefaultHandler(m);
  }
}

void TControl::DefaultHandler(TMessage&) {}

// A graphic control has no frame, so its origin is its own place added to the parent's client
// origin: at (5, 7) in a parent whose client starts at (100, 200) it is (105, 207).
TPoint TControl::ClientOrigin() const {
  if (!FParent) return TPoint{FLeft, FTop};
  TPoint p = FParent->ClientOrigin();
  return TPoint{p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ClientToScreen(TPoint p) const {
  TPoint o = ClientOrigin();
  return TPoint{p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) const {
  TPoint o = ClientOrigin();
  return TPoint{p.X - o.X, p.Y - o.Y};
}

// The end of FControls is the front: PaintControls draws towards it and ControlAtPos searches from
// it. Controls of equal alignment are also placed in this order at the next alignment, while the
// tab order has its own list and stays.
void TControl::BringToFront() {
  if (!FParent) return;
  auto& list = FParent->FControls;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end() || it + 1 == list.end()) return;
  list.erase(it);
  list.push_back(this);
  Invalidate();
}

void TControl::SetParentColor(bool v) {
  FParentColor = v;
  if (v && FParent) SetColor(FParent->Color());
}

void TControl::SetCursor(TCursor v) {
  if (FCursor == v) return;
  FCursor = v;
  Perform(CM_CURSORCHANGED);
}

// A graphic control has the capture when it is the noted one and its parent's window really holds
// the mouse, as another window may have taken it since. HandleAllocated is asked first because
// Handle() would create a window.
bool TControl::MouseCapture() const {
  const TWinControl* w = dynamic_cast<const TWinControl*>(this);
  if (!w) {
    if (GCaptureControl != this) return false;
    w = FParent;
  }
  return w && w->HandleAllocated() && Sys().GetCapture() == const_cast<TWinControl*>(w)->Handle();
}

void TControl::SetMouseCapture(bool v) {
  auto* w = dynamic_cast<TWinControl*>(this);
  if (!w) {
    // A graphic control captures through its parent's window, which hands
    // it the mouse messages while it holds the capture (a speed button
    // hears the release outside itself).
    if (v && FParent) {
      GCaptureControl = this;
      Sys().SetCapture(FParent->Handle());
    } else if (!v && MouseCapture()) {
      GCaptureControl = nullptr;
      Sys().ReleaseCapture();
    }
    return;
  }
  if (v) Sys().SetCapture(w->Handle());
  else if (MouseCapture()) Sys().ReleaseCapture();
}

void TControl::SetName(const String& name) {
  // Decided before the name changes, since it compares the old name with the text. A control named
  // and captioned Button1 shows its new name after renaming; one with a caption of its own keeps
  // that.
  bool follow = FControlStyle.Contains(TControlStyleItem::csSetCaption) && !IsLoading() && Name() == FText;
  TComponent::SetName(name);
  if (follow) SetText(name);
}

void TControl::SetParent(TWinControl* parent) {
  if (FParent == parent) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  // A control stands in one parent's list at a time, so it leaves the old one first. RemoveControl
  // sets FParent to nullptr, and a null new parent leaves the control detached.
  if (FParent) FParent->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  // Called before and after the fields change, because a graphic control invalidates its current
  // rectangle: first the place it leaves, then the place it takes.
  Invalidate();
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  // Placed by anyone but the parent's anchoring: the new place is the rule.
  if (!FParent || !FParent->FAligning) UpdateAnchorRules();
  Invalidate();
  RequestAlign();
}

void TControl::SetAnchors(const TAnchors& v) {
  if (FAnchors == v) return;
  FAnchors = v;
  UpdateAnchorRules();
}

// Takes the present bounds and the parent's present extent as the reference from which
// AnchorControls works. An extent of -1 marks a control that has nothing to follow: no parent,
// aligned, or anchored left and top, which already keeps its place.
void TControl::UpdateAnchorRules() {
  const TAnchors topLeft{TAnchorKind::akLeft, TAnchorKind::akTop};
  if (!FParent || FAlign != TAlign::alNone || FAnchors == topLeft) {
    FAnchorExtent = TPoint{-1, -1};
    return;
  }
  FAnchorOrigin = BoundsRect();
  FAnchorExtent = FParent->AnchorExtent();
}

// The frame is the difference between full and client width and is added back: a control 104 wide
// with a client width of 100 becomes 204 wide when 200 is asked for.
void TControl::SetClientWidth(Integer v) { SetWidth(v + (FWidth - ClientWidth())); }
void TControl::SetClientHeight(Integer v) { SetHeight(v + (FHeight - ClientHeight())); }

TPoint TControl::ClientOriginInForm() const {
  TCustomForm* form = GetParentForm(this);
  TPoint o = ClientOrigin();
  if (!form) return o;
  TPoint f = form->ClientOrigin();
  return TPoint{o.X - f.X, o.Y - f.Y};
}

// Leaving alNone drops the anchor rule and returning to it takes the present bounds as the new
// one. The parent realigns even for alNone, since the siblings may now fill the space this control
// gave up.
void TControl::SetAlign(TAlign v) {
  if (FAlign == v) return;
  FAlign = v;
  UpdateAnchorRules();
  if (FParent) FParent->AlignControls();
}

// During the parent's own alignment pass the AlignControls call returns at once through FAligning.
// ChildBoundsChanged is told in either case, for unaligned children too.
void TControl::RequestAlign() {
  if (!FParent) return;
  if (FAlign != TAlign::alNone) FParent->AlignControls();
  FParent->ChildBoundsChanged(this);
}

void TControl::SetVisible(bool v) {
  if (FVisible == v) return;
  // Invalidate does nothing for a hidden control, so it stands on both sides of the change: this
  // call covers hiding, the one below covers showing.
  Invalidate();
  FVisible = v;
  Perform(CM_VISIBLECHANGED, v);
  Invalidate();
  RequestAlign();
}

void TControl::SetEnabled(bool v) {
  if (FEnabled == v) return;
  FEnabled = v;
  Perform(CM_ENABLEDCHANGED);
  Invalidate();
}

bool TControl::Showing() const { return FVisible && FParent && FParent->Showing(); }

void TControl::SetText(const String& v) {
  if (FText == v) return;
  FText = v;
  Perform(CM_TEXTCHANGED);
}

void TControl::SetParentFont(bool v) {
  FParentFont = v;
  if (v) ParentFontChanged();
}

void TControl::SetColor(TColor v) {
  if (FColor == v) return;
  FColor = v;
  Perform(CM_COLORCHANGED);
}

void TControl::SetControlState(TControlStateItem item, bool on) {
  if (on) FControlState.Include(item);
  else FControlState.Exclude(item);
}

void TControl::FontChangeNotify(TObject*) {
  // A font changed directly stops following the parent. FAssigningParentFont marks the change that
  // ParentFontChanged makes itself, which must leave FParentFont set.
  if (!FAssigningParentFont) FParentFont = false;
  FontChanged();
}

void TControl::FontChanged() { Perform(CM_FONTCHANGED); }

void TControl::ParentFontChanged() {
  if (!FParentFont || !FParent) return;
  FAssigningParentFont = true;
  try {
    FFont->Assign(FParent->Font());
  } catch (...) {
    // If the flag stayed set after a failed assignment, the next direct font change would pass for
    // the parent's and the control would go on following it.
    FAssigningParentFont = false;
    throw;
  }
  FAssigningParentFont = false;
}

void TControl::Invalidate() {
  if (FParent && FVisible) FParent->Invalidate();
}

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseMove(TShiftState shift, Integer x, Integer y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

// OnMouseWheel is asked first, then the handler for the direction; a distance of 0 counts as up. A
// false result lets Dispatch offer the message to the parent.
bool TControl::DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
  if (handled) return true;
  return wheelDelta < 0 ? DoMouseWheelDown(shift, mousePos) : DoMouseWheelUp(shift, mousePos);
}

bool TControl::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheelDown) OnMouseWheelDown(this, shift, mousePos, handled);
  return handled;
}

bool TControl::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  bool handled = false;
  if (OnMouseWheelUp) OnMouseWheelUp(this, shift, mousePos, handled);
  return handled;
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

// ---- TWinControl ---------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner), FBrush(MakeOwned<TBrush>()) {
  FBrush->SetColor(FColor);
  if (Screen) FImeName = Screen->DefaultIme();
}

void TWinControl::BeforeDestruction() {
  Destroying();
  // Child controls go with their parent (those owned elsewhere leave their
  // owner's list as they are freed), then the window.
  while (!FControls.empty()) {
    TControl* c = FControls.back();
    // Taken out before it is freed, so the list shrinks with every round and the child's own
    // BeforeDestruction finds no parent to leave.
    RemoveControl(c);
    c->Free();
  }
  DestroyHandle();
  TControl::BeforeDestruction();
}

// Creates the window on first use, the parent's first because CreateWindowHandle needs its handle.
// Code that just wants to know whether a window exists must ask HandleAllocated, or the question
// itself creates one.
HWND TWinControl::Handle() {
  if (!FHandle) {
    if (FParent) FParent->HandleNeeded();
    CreateWnd();
  }
  return FHandle;
}

// CreateParams is the step where a subclass adjusts style and place; the window is then made from
// the finished record, so changes made later need SetWindowStyle or RecreateWnd.
void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  CreateWindowHandle(params);
}

void TWinControl::CreateParams(TCreateParams& params) {
  params.Caption = FText;
  params.Style = FParent ? WS_CHILD | WS_CLIPSIBLINGS : WS_POPUP;
  if (FTabStop) params.Style |= WS_TABSTOP;
  params.X = FLeft;
  params.Y = FTop;
  params.Width = FWidth;
  params.Height = FHeight;
  params.WndParent = 0;
  params.WindowClass.style = CS_VREDRAW | CS_HREDRAW;
  if (FControlStyle.Contains(TControlStyleItem::csDoubleClicks)) params.WindowClass.style |= CS_DBLCLKS;
}

void TWinControl::CreateWindowHandle(const TCreateParams& params) {
  const KeloSysTable& s = Sys();
  FHandle = s.AllocHandle();
  FStyle = params.Style;
  FExStyle = params.ExStyle;
  FClassStyle = params.WindowClass.style;
  s.SetWindowProc(FHandle, &UiWndProc, this);
  s.SetWindowStyle(FHandle, FStyle, FExStyle, FClassStyle);
  // A pop-up has no system parent even when it has a parent control; otherwise it would be placed
  // and clipped as a child window.
  s.SetWindowParent(FHandle, IsPopup() || !FParent ? 0 : FParent->Handle());
  s.EnableWindow(FHandle, FEnabled);
  s.ShowWindow(FHandle, Showing());
  // FStyle and FExStyle must be stored by now, because the client size is computed from them: 100
  // wide with WS_EX_CLIENTEDGE gives 96. The size is kept so that UpdateClientSize can tell a real
  // change from a repeated call.
  FSentClientWidth = ClientWidth();
  FSentClientHeight = ClientHeight();
  s.SetClientSize(FHandle, FSentClientWidth, FSentClientHeight);
  if (Showing()) {
    if (IsPopup() || !FParent) RasterWindowShown(this);
    s.InvalidateWindow(FHandle);
  }
}

void TWinControl::DestroyWnd() { DestroyWindowHandle(); }

void TWinControl::DestroyWindowHandle() {
  InvalidateParentArea();
  // The raster side and the system layer both find the window by its handle, so FHandle is set to
  // 0 after them.
  RasterForgetWindow(FHandle);
  Sys().DestroyHandle(FHandle);
  FHandle = 0;
  FStyle = FExStyle = FClassStyle = 0;
}

// Applies settings that a window takes at its creation. Without a window there is nothing to do,
// as a later creation uses the new settings anyway. DestroyHandle also took the windows of the
// children, so they are made again from the top down, each after its parent.
void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  DestroyHandle();
  HandleNeeded();
  // Child windows come back with their parent.
  std::vector<TWinControl*> pending{this};
  while (!pending.empty()) {
    TWinControl* w = pending.back();
    pending.pop_back();
    for (TControl* c : w->FControls)
      if (auto* cw = dynamic_cast<TWinControl*>(c)) {
        cw->HandleNeeded();
        pending.push_back(cw);
      }
  }
  Invalidate();
}

void TWinControl::SetBevelKind(TBevelKind AKind) {
  if (FBevelKind == AKind) return;
  FBevelKind = AKind;
  BevelChanged();
}

void TWinControl::SetBevelWidth(Integer AWidth) {
  if (AWidth < 1) AWidth = 1;
  if (FBevelWidth == AWidth) return;
  FBevelWidth = AWidth;
  BevelChanged();
}

// The client area and the frame follow a new bevel.
void TWinControl::BevelChanged() {
  UpdateClientSize();
  Invalidate();
  if (Parent()) Parent()->Invalidate();
}

// Gives the frame's width on each side. The client edge takes precedence over the plain border,
// and a bevel adds twice its width: WS_EX_CLIENTEDGE with a bevel width of 3 gives 2 + 6 = 8.
// Visible scroll bars then take their room at the right and the bottom.
TRect TWinControl::NonClientInsets() const {
  TRect in;
  Integer edge = (FExStyle & WS_EX_CLIENTEDGE) ? 2 : (FStyle & WS_BORDER) ? 1 : 0;
  if (FBevelKind != TBevelKind::bkNone) edge += 2 * FBevelWidth;
  in = TRect{edge, edge, edge, edge};
  if (FHandle) {
    if (Sys().IsScrollBarVisible(FHandle, SB_VERT)) in.Right += GetSystemMetrics(SM_CXVSCROLL);
    if (Sys().IsScrollBarVisible(FHandle, SB_HORZ)) in.Bottom += GetSystemMetrics(SM_CYHSCROLL);
  }
  return in;
}

Integer TWinControl::ClientWidth() const {
  TRect in = NonClientInsets();
  return std::max(FWidth - in.Left - in.Right, 0);
}

Integer TWinControl::ClientHeight() const {
  TRect in = NonClientInsets();
  return std::max(FHeight - in.Top - in.Bottom, 0);
}

TPoint TWinControl::ClientOrigin() const {
  TRect in = NonClientInsets();
  TPoint o{FLeft, FTop};
  // A pop-up's Left and Top are screen coordinates already; adding the parent's origin would shift
  // it by the parent's place.
  if (FParent && !IsPopup()) {
    TPoint p = FParent->ClientOrigin();
    o = TPoint{p.X + FLeft, p.Y + FTop};
  }
  return TPoint{o.X + in.Left, o.Y + in.Top};
}

void TWinControl::SetWindowStyle(uint32_t style, uint32_t exStyle) {
  if (!FHandle) return;
  InvalidateParentArea();
  FStyle = style;
  FExStyle = exStyle;
  KeloScrollBar keep[2];
  // Read before the new style is set and applied again below to the bars whose style bit remains.
  // SB_HORZ is 0 and SB_VERT is 1, so they index the array directly.
  bool shown[2];
  for (int bar : {SB_HORZ, SB_VERT}) {
    Sys().GetScrollInfo(FHandle, bar, &keep[bar]);
    shown[bar] = Sys().IsScrollBarVisible(FHandle, bar) != 0;
  }
  Sys().SetWindowStyle(FHandle, style, exStyle, FClassStyle);
  Sys().SetWindowParent(FHandle, IsPopup() || !FParent ? 0 : FParent->Handle());
  // The bars keep their state while their style stays.
  for (int bar : {SB_HORZ, SB_VERT})
    if (style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) Sys().ShowScrollBar(FHandle, bar, shown[bar] ? 1 : 0);
  if (Showing() && (IsPopup() || !FParent)) RasterWindowShown(this);
  UpdateClientSize();
  InvalidateParentArea();
  Invalidate();
}

void TWinControl::SetCtl3D(bool v) {
  if (FCtl3D == v) return;
  FCtl3D = v;
  FParentCtl3D = false;
  Perform(CM_CTL3DCHANGED);
}

void TWinControl::UpdateClientSize() {
  if (!FHandle) return;
  Integer w = ClientWidth(), h = ClientHeight();
  Sys().SetClientSize(FHandle, w, h);
  if (w == FSentClientWidth && h == FSentClientHeight) return;
  FSentClientWidth = w;
  FSentClientHeight = h;
  // Aligning again from inside an alignment pass would return at once and the new size would be
  // missed. The flag makes the running AlignControls do another round instead.
  if (FAligning) FClientChangedWhileAligning = true;
  else AlignControls();
  Perform(WM_SIZE, 0, MakeLong(w, h));
}

// Destroys the children's windows before the window that contains them. The control objects stay,
// so the windows can be created again; csDestroyingHandle is set throughout so that code called
// meanwhile can tell.
void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  SetControlState(TControlStateItem::csDestroyingHandle, true);
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  DestroyWnd();
  SetControlState(TControlStateItem::csDestroyingHandle, false);
}

void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_SETFOCUS:
      // When the form answers false the message ends here, and neither Dispatch nor the default
      // handling sees the focus arrive.
      if (TCustomForm* form = GetParentForm(this); form && !form->SetFocusedControl(this)) return;
      break;
    case WM_KILLFOCUS:
      if (FControlState.Contains(TControlStateItem::csFocusing)) return;
      break;
    default:
      // The wheel carries a screen point and belongs to the focused window.
      if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL && IsControlMouseMsg(m)) return;
      break;
  }
  TControl::WndProc(m);
}

// Hands a mouse message to a graphic child, which has no window to receive it. The point is made
// relative to the child: (50, 30) over a child at (40, 20) arrives as (10, 10). A child holding
// the capture gets the message wherever the mouse is, so its coordinates may be negative or beyond
// its size. Disabled children are passed over, which leaves the message to this control.
bool TWinControl::IsControlMouseMsg(TMessage& m) {
  TPoint p = LParamToPoint(m.LParam);
  TControl* c = GCaptureControl && GCaptureControl->Parent() == this && HandleAllocated() &&
                        Sys().GetCapture() == Handle()
                    ? GCaptureControl
                    : ControlAtPos(p, false, false);
  if (!c) return false;
  TMessage cm{m.Msg, m.WParam, PointToLParam(p.X - c->Left(), p.Y - c->Top()), 0};
  c->WindowProc(cm);
  m.Result = cm.Result;
  return true;
}

void TWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // DoKeyDown returns true when a handler has used the key up; otherwise the message, perhaps
      // with a changed key, goes on to the default handling. The other two key cases work alike.
      if (!DoKeyDown(m)) TControl::Dispatch(m);
      return;
    case WM_CHAR:
      if (!DoKeyPress(m)) TControl::Dispatch(m);
      return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (!DoKeyUp(m)) TControl::Dispatch(m);
      return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
      CNKeyDown(m);
      return;
    case CN_CHAR:
      CNChar(m);
      return;
    case CM_ENTER:
      DoEnter();
      return;
    case CM_EXIT:
      DoExit();
      return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
      Broadcast(m);
      return;
    case CM_CHILDKEY:
      if (FParent) FParent->WindowProc(m);
      return;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_NOTIFY:
      if (ReflectToChild(m)) return;
      TControl::Dispatch(m);
      return;
    case CM_FOCUSCHANGED:
      Broadcast(m);
      return;
    case CM_FONTCHANGED:
      TControl::Dispatch(m);
      // Children with FParentFont set copy the new font, which in turn raises CM_FONTCHANGED in
      // them and carries it down the tree. The loop runs over a copy of the list, as handlers may
      // add or remove controls.
      for (TControl* c : std::vector<TControl*>(FControls)) c->ParentFontChanged();
      return;
    case CM_ENABLEDCHANGED:
      if (FHandle) Sys().EnableWindow(FHandle, FEnabled);
      TControl::Dispatch(m);
      return;
    case WM_PAINT:
      PaintHandler(m);
      return;
    case CM_COLORCHANGED:
      FBrush->SetColor(FColor);
      TControl::Dispatch(m);
      return;
    default:
      TControl::Dispatch(m);
  }
}

// Offers a key to others before the focused control handles it: to the form's shortcuts, then to
// the parents through CM_CHILDKEY, then to the form as a dialog key. A result of 1 means the key
// was used, 0 that it goes on to the control as an ordinary key press.
void TWinControl::CNKeyDown(TMessage& m) {
  m.Result = 1;
  TCustomForm* form = GetParentForm(this);
  if (form && form->IsShortCut(m)) return;
  if (Perform(CM_CHILDKEY, m.WParam, reinterpret_cast<intptr_t>(this)) != 0) return;
  uint32_t mask = 0;
  switch (Word(m.WParam)) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
    default: break;
  }
  // Just the keys listed above have a mask and can become dialog keys. A control keeps such a key
  // by answering CM_WANTSPECIALKEY or by including the bit in its WM_GETDLGCODE answer: one that
  // returns DLGC_WANTTAB gets Tab itself, and the form does not see it here.
  if (mask != 0 && Perform(CM_WANTSPECIALKEY, m.WParam) == 0 && (Perform(WM_GETDLGCODE) & mask) == 0 && form &&
      form->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0)
    return;
  m.Result = 0;
}

void TWinControl::CNChar(TMessage& m) {
  m.Result = 1;
  TCustomForm* form = GetParentForm(this);
  // A control that wants characters, such as a text box, receives them directly. For others the
  // form may first use the character, and a result of 0 from it lets the control have it after
  // all.
  if ((Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0 && form && form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0)
    return;
  m.Result = 0;
}

bool TWinControl::DoKeyDown(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  // With KeyPreview the form sees the key first and may use it up. The test against this is needed
  // because the form's own DoKeyDown comes through here too and would call itself without end.
  if (form && form != this && form->KeyPreview() && form->DoKeyDown(m)) return true;
  Word key = Word(m.WParam);
  if (!FControlStyle.Contains(TControlStyleItem::csNoStdEvents)) {
    // The key is passed by reference: a handler that sets it to 0 ends the message, and one that
    // changes it changes what the default handling sees, through the line below.
    KeyDown(key, KeyboardShiftState());
    m.WParam = key;
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyPress(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyPress(m)) return true;
  char key = char(m.WParam);
  if (!FControlStyle.Contains(TControlStyleItem::csNoStdEvents)) {
    KeyPress(key);
    // The cast keeps characters above 127 positive where char is signed: 0xE9 would otherwise go
    // back as -23 instead of 233.
    m.WParam = static_cast<unsigned char>(key);
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyUp(m)) return true;
  Word key = Word(m.WParam);
  if (!FControlStyle.Contains(TControlStyleItem::csNoStdEvents)) {
    KeyUp(key, KeyboardShiftState());
    m.WParam = key;
    if (key == 0) return true;
  }
  return false;
}

void TWinControl::KeyDown(Word& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}
void TWinControl::KeyUp(Word& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::InsertControl(TControl* c) {
  c->FParent = this;
  FControls.push_back(c);
  if (auto* w = dynamic_cast<TWinControl*>(c)) {
    FTabList.push_back(w);
    // A window that already exists is moved under this one; a missing one is created on the next
    // line if this control has a window. Either way FParent must be set before, as creation reads
    // it.
    if (w->FHandle) Sys().SetWindowParent(w->FHandle, w->IsPopup() ? 0 : FHandle);
    if (FHandle) w->HandleNeeded();
    w->UpdateShowing();
  }
  // Font and anchor rule are both read from FParent, so they follow once the control is in its
  // place. The alignment comes last and may then move it.
  c->ParentFontChanged();
  c->UpdateAnchorRules();
  c->Invalidate();
  if (c->Align() != TAlign::alNone) AlignControls();
}

void TWinControl::RemoveControl(TControl* c) {
  auto* w = dynamic_cast<TWinControl*>(c);
  // The form gives up the focus on the control, or on one inside it, while the chain of parents up
  // to the form still exists.
  if (w)
    if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(w, true);
  c->Invalidate();
  std::erase(FControls, c);
  if (w) std::erase(FTabList, w);
  c->FParent = nullptr;
  // Run after FParent is cleared, so that Showing() answers for the detached control and its
  // window and those inside it are hidden.
  if (w) w->UpdateShowing();
  if (c->Align() != TAlign::alNone) AlignControls();
}

bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

// Searches from the end of the list, so of two overlapping controls the front one is found. A
// control that is skipped, being hidden, disabled or windowed, does not block those behind it. The
// position is in this control's client coordinates.
TControl* TWinControl::ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls) const {
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible() || (!allowDisabled && !c->Enabled())) continue;
    if (!allowWinControls && dynamic_cast<TWinControl*>(c)) continue;
    if (c->BoundsRect().Contains(pos)) return c;
  }
  return nullptr;
}

bool TWinControl::ReflectToChild(TMessage& m) {
  // The child the record names: its window (owner drawing, notifications)
  // or its control identifier, which is its handle here.
  HWND child = 0;
  if (m.LParam) {
    if (m.Msg == WM_DRAWITEM) child = reinterpret_cast<const TDrawItemStruct*>(m.LParam)->hwndItem;
    else if (m.Msg == WM_MEASUREITEM) child = HWND(reinterpret_cast<const TMeasureItemStruct*>(m.LParam)->CtlID);
    else child = reinterpret_cast<const TNMHdr*>(m.LParam)->hwndFrom;
  }
  // A record that names this window itself is not reflected, or the control would answer its own
  // message as if it were its own parent. FindControl gives nullptr for windows that are not run
  // by UiWndProc.
  TWinControl* control = child && child != FHandle ? FindControl(child) : nullptr;
  if (!control) return false;
  // The offset CN_BASE lets the child tell its own notification coming back from one that its
  // children send to it. The child's result becomes the answer to the sender.
  m.Result = control->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
  return true;
}

// Passes the same message to the children in turn until one sets a non-zero result. The copy of
// the list keeps the loop valid when a handler adds or removes controls.
void TWinControl::Broadcast(TMessage& m) {
  for (TControl* c : std::vector<TControl*>(FControls)) {
    c->WindowProc(m);
    if (m.Result != 0) return;
  }
}

// Gives the aligned children their places, with every placed child cutting its share from the
// rectangle left for the next. In a client of 200 by 100, a top child 20 high gets the full width,
// a left child 50 wide then gets (0, 20) with height 80, and the client child gets (50, 20) with
// 150 by 80.
void TWinControl::AlignControls() {
  // SetBounds on a child asks the parent to align again through RequestAlign; this test turns that
  // into nothing.
  if (FAligning) return;
  FAligning = true;
  static constexpr TAlign kOrder[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                                      TAlign::alClient};
  try {
    // A scroll bar that comes or goes while the children move changes the
    // client: at most two more rounds settle it.
    for (int round = 0; round < 3; ++round) {
      FClientChangedWhileAligning = false;
      TRect r = AlignClientRect();
      for (TAlign a : kOrder)
        for (TControl* c : std::vector<TControl*>(FControls)) {
          if (c->Align() != a || !c->Visible()) continue;
          Integer w = c->Width(), h = c->Height();
          switch (a) {
            case TAlign::alTop: c->SetBounds(r.Left, r.Top, r.Width(), h); r.Top += h; break;
            case TAlign::alBottom: c->SetBounds(r.Left, r.Bottom - h, r.Width(), h); r.Bottom -= h; break;
            case TAlign::alLeft: c->SetBounds(r.Left, r.Top, w, r.Height()); r.Left += w; break;
            case TAlign::alRight: c->SetBounds(r.Right - w, r.Top, w, r.Height()); r.Right -= w; break;
            default: c->SetBounds(r.Left, r.Top, r.Width(), r.Height()); break;
          }
        }
      AnchorControls();
      if (!FClientChangedWhileAligning) break;
    }
  } catch (...) {
    // Left set, the flag would make every later call return at once, and the children would not be
    // aligned again.
    FAligning = false;
    throw;
  }
  FAligning = false;
}

namespace {

// One axis of an anchored control: its start and size for the parent's
// extent grown by delta since the rule was taken.
void ControlsFollowAnchor(Integer start, Integer size, Integer delta, bool lead, bool trail, Integer& outStart,
                          Integer& outSize) {
  outStart = start;
  outSize = size;
  // For start 10, size 50 and delta 20, both sides anchored gives 10 and 70, the trailing side
  // alone 30 and 50, neither side 20 and 50, and the leading side alone leaves 10 and 50. A
  // shrinking parent can take the size down to 0 but not below.
  if (lead && trail) outSize = std::max(size + delta, 0);
  else if (trail) outStart = start + delta;
  else if (!lead) outStart = start + delta / 2;
}

}  // namespace

// Works from the bounds and extent recorded by UpdateAnchorRules, not from the present bounds, so
// the halving for unanchored sides does not add up rounding errors over many resizes. It runs
// while FAligning is set, which keeps SetBounds from replacing that record.
void TWinControl::AnchorControls() {
  const TPoint extent = AnchorExtent();
  for (TControl* c : std::vector<TControl*>(FControls)) {
    if (c->FAlign != TAlign::alNone || c->FAnchorExtent.X < 0) continue;
    const TRect& o = c->FAnchorOrigin;
    Integer left = 0, width = 0, top = 0, height = 0;
    ControlsFollowAnchor(o.Left, o.Width(), extent.X - c->FAnchorExtent.X, c->FAnchors.Contains(TAnchorKind::akLeft),
                         c->FAnchors.Contains(TAnchorKind::akRight), left, width);
    ControlsFollowAnchor(o.Top, o.Height(), extent.Y - c->FAnchorExtent.Y, c->FAnchors.Contains(TAnchorKind::akTop),
                         c->FAnchors.Contains(TAnchorKind::akBottom), top, height);
    c->SetBounds(left, top, width, height);
  }
}

TPoint TWinControl::ContentExtent(TPoint scroll) const {
  // Free children count by their far edges. Aligned ones take their places
  // in the order alignment gives them (top and bottom across the whole
  // width, then left and right, then the client): a container among them
  // needs what its own children need, with its frame; other aligned
  // controls (grids, lists) need no more than their fixed side.
  TPoint free{0, 0};
  Integer topBottom = 0, leftRight = 0, spanX = 0, restX = 0, restY = 0;
  for (const TControl* c : FControls) {
    if (!c->Visible()) continue;
    const bool fills = c->Align() == TAlign::alNone && c->FillsParent();
    const TAlign a = fills ? TAlign::alClient : c->Align();
    if (a == TAlign::alNone || a == TAlign::alCustom) {
      // A control anchored to the right moves or stretches with the client, so its edge says
      // nothing about the room needed. The scroll offset undoes the shift of scrolled children:
      // Left -30, width 100 and scroll 30 give an edge at 100.
      if (!c->Anchors().Contains(TAnchorKind::akRight)) free.X = std::max(free.X, c->Left() + c->Width() + scroll.X);
      if (!c->Anchors().Contains(TAnchorKind::akBottom))
        free.Y = std::max(free.Y, c->Top() + c->Height() + scroll.Y);
      continue;
    }
    TPoint inner{0, 0};
    const auto* w = dynamic_cast<const TWinControl*>(c);
    if (w && w->ControlStyle().Contains(TControlStyleItem::csAcceptsControls) && !w->ScrollsOwnContent()) {
      inner = w->ContentExtent();
      const TRect in = w->NonClientInsets();
      // An extent of 0 means the content asks for nothing in that direction, so no frame is added
      // and the container makes no demand.
      if (inner.X > 0) inner.X += in.Left + in.Right;
      if (inner.Y > 0) inner.Y += in.Top + in.Bottom;
      // Around a page lies what its parent draws there (tabs, edges).
      if (fills && inner.X > 0) inner.X += ClientWidth() - c->Width();
      if (fills && inner.Y > 0) inner.Y += ClientHeight() - c->Height();
    }
    switch (a) {
      case TAlign::alTop:
      case TAlign::alBottom:
        topBottom += c->Height();
        spanX = std::max(spanX, inner.X);
        break;
      case TAlign::alLeft:
      case TAlign::alRight:
        leftRight += c->Width();
        restY = std::max(restY, inner.Y);
        break;
      default:
        restX = std::max(restX, inner.X);
        restY = std::max(restY, inner.Y);
        break;
    }
  }
  // With a top strip 20 high, a left panel 50 wide and a client child that needs 100 by 80, the
  // result is 150 by 100, unless a free child or the content of the strip reaches further.
  return TPoint{std::max({free.X, spanX, leftRight + restX}), std::max(free.Y, topBottom + restY)};
}

Integer TWinControl::TabOrder() const {
  if (!FParent) return -1;
  auto& l = FParent->FTabList;
  auto it = std::find(l.begin(), l.end(), this);
  return it == l.end() ? -1 : Integer(it - l.begin());
}

void TWinControl::SetTabOrder(Integer v) {
  if (!FParent) return;
  auto& l = FParent->FTabList;
  // Removed before the range is tested, so v is a position among the others: with three controls 0
  // to 2 are valid, and a negative or larger value puts the control at the end.
  std::erase(l, this);
  if (v < 0 || v > Integer(l.size())) v = Integer(l.size());
  l.insert(l.begin() + v, this);
}

bool TWinControl::CanFocus() const {
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  // Every control up to the form must be visible and enabled, but the form's own state is not
  // asked; for the form itself the loop does not run and the answer is true. GetParentForm found
  // the form on this same chain, so c cannot become nullptr.
  for (const TControl* c = this; c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const { return FHandle != 0 && Sys().GetFocus() == FHandle; }

void TWinControl::SetFocus() {
  if (TCustomForm* form = GetParentForm(this)) form->FocusControl(this);
  else Sys().SetFocus(Handle());
}

// Puts each control directly before its own children: a panel A holding A1 and A2, followed by B,
// gives A, A1, A2, B.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* w : FTabList) {
    list.push_back(w);
    w->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  Integer count = Integer(list.size());
  auto it = std::find(list.begin(), list.end(), current);
  // For a control that is not in the list, the start is chosen so that the first step lands on the
  // first entry going forward and on the last going backward. With five entries, forward starts at
  // 4 and steps to 0.
  Integer start = it == list.end() ? (goForward ? count - 1 : 0) : Integer(it - list.begin());
  Integer i = start;
  do {
    if (goForward) {
      if (++i == count) i = 0;
    } else {
      if (i == 0) i = count;
      --i;
    }
    TWinControl* c = list[size_t(i)];
    if (c != current && c->CanFocus() && (!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this))
      return c;
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  // The last argument is the reverse of checkTabStop: a move between tab stops may enter
  // containers, while a move that ignores tab stops stays among the direct children. If no control
  // qualifies, the focus stays where it is.
  if (TWinControl* c = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) c->SetFocus();
}

void TWinControl::InvalidateParentArea() {
  // A pop-up's bounds are screen coordinates and mean nothing in the parent's window. A hidden
  // control covers nothing there, so callers that hide it must call this first.
  if (IsPopup() || !FParent || !FParent->HandleAllocated() || !FVisible) return;
  TRect r = BoundsRect();
  KeloRect k{r.Left, r.Top, r.Right, r.Bottom};
  Sys().InvalidateRect(FParent->Handle(), &k, 1);
}

namespace {

void ControlsInvalidateWithChildren(TWinControl* w) {
  if (!w->HandleAllocated()) return;
  Sys().InvalidateRect(w->Handle(), nullptr, 1);
  for (Integer i = 0; i < w->ControlCount(); ++i)
    if (auto* c = dynamic_cast<TWinControl*>(w->Controls(i)); c && !c->IsPopup()) ControlsInvalidateWithChildren(c);
}

}  // namespace

void TWinControl::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  bool resized = width != FWidth || height != FHeight;
  if (left == FLeft && top == FTop && !resized) return;
  // Still uses the old bounds, so it must come before they change; the new place is marked below
  // through the window itself.
  InvalidateParentArea();
  TControl::SetBounds(left, top, width, height);
  // A window that moves or changes size repaints whole, frame and child
  // windows included, as windows of the redraw class styles do: the screen
  // keeps nothing of the old place or size (children draw into the one
  // image of their form, so theirs would stay behind).
  if (resized) {
    if (FHandle && Showing() && (IsPopup() || !FParent)) RasterWindowShown(this);
    AlignControls();
    UpdateClientSize();
  }
  // After the client took its new size, or only the old area is invalid.
  ControlsInvalidateWithChildren(this);
}

void TWinControl::SetVisible(bool v) {
  if (FVisible == v) return;
  // This must come before FVisible becomes false, because InvalidateParentArea ignores a hidden
  // control and the parent would keep the old image.
  if (!v) InvalidateParentArea();
  TControl::SetVisible(v);
  UpdateShowing();
}

void TWinControl::UpdateShowing() {
  // A window shown inside a shown window exists, so that it paints.
  if (!FHandle && Showing() && FParent && FParent->HandleAllocated()) CreateWnd();
  if (FHandle) {
    Sys().ShowWindow(FHandle, Showing());
    if (Showing()) {
      if (IsPopup() || !FParent) RasterWindowShown(this);
      Sys().InvalidateWindow(FHandle);
    }
    // UpdateShowing runs on many occasions, such as a parent change or the showing of an ancestor.
    // FShowingSent holds the state last told, so CM_SHOWINGCHANGED is sent when the state really
    // differs.
    if (Showing() != FShowingSent) {
      FShowingSent = Showing();
      Perform(CM_SHOWINGCHANGED);
    }
  }
  // Whether a child shows depends on its parents, so the whole subtree is brought up to date, and
  // missing child windows are created along the way.
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
}

void TWinControl::SetEnabled(bool v) { TControl::SetEnabled(v); }

void TWinControl::Invalidate() {
  // The last argument asks for the background to be erased. An opaque control covers its whole
  // area when it paints, and erasing it first would just flicker.
  if (FHandle) Sys().InvalidateRect(FHandle, nullptr, FControlStyle.Contains(TControlStyleItem::csOpaque) ? 0 : 1);
}

void TWinControl::Update() {
  if (FHandle && Sys().IsWindowInvalid(FHandle) && Sys().IsWindowVisible(FHandle)) Perform(WM_PAINT);
}

void TWinControl::PaintHandler(TMessage& m) {
  // A device context in WParam means the caller wants the control drawn into it; the window's
  // invalid region is then left alone, as neither BeginPaint nor EndPaint runs.
  if (m.WParam) {
    auto dc = reinterpret_cast<HDC>(m.WParam);
    PaintWindow(dc);
    PaintControls(dc);
    return;
  }
  if (!FHandle) return;
  TPaintStruct ps;
  HDC dc = BeginPaint(FHandle, ps);
  // The destructor calls EndPaint also when painting throws, so a failing paint handler does not
  // leave the paint open.
  struct TEnd {
    HWND H;
    TPaintStruct& Ps;
    ~TEnd() { EndPaint(H, Ps); }
  } end{FHandle, ps};
  PaintWindow(dc);
  // Graphic children come after the control's own drawing, so they lie on top of it.
  PaintControls(dc);
}

void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintControls(HDC dc) {
  for (TControl* c : std::vector<TControl*>(FControls)) {
    auto* g = dynamic_cast<TGraphicControl*>(c);
    if (!g || !g->Visible()) continue;
    // The saved state confines origin, clipping and drawing settings to one child. The child
    // paints with its own corner at (0, 0), and the clip keeps it inside its bounds.
    Integer saved = dc->SaveState();
    dc->MoveOrigin(g->Left(), g->Top());
    dc->IntersectClipRect(TRect{0, 0, g->Width(), g->Height()});
    if (dc->RectVisible(TRect{0, 0, g->Width(), g->Height()})) {
      g->Canvas()->SetHandle(dc);
      try {
        g->Paint();
      } catch (...) {
        g->Canvas()->SetHandle(nullptr);
        dc->RestoreState(saved);
        throw;
      }
      // The device context is lent for the duration of Paint. A canvas that kept the handle would
      // later draw into a context that has ended.
      g->Canvas()->SetHandle(nullptr);
    }
    dc->RestoreState(saved);
  }
}

void TWinControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_RBUTTONUP: {
      // The native window asks for its context menu after a right click.
      TPoint p = ClientToScreen(LParamToPoint(m.LParam));
      Perform(WM_CONTEXTMENU, intptr_t(Handle()), PointToLParam(p.X, p.Y));
      return;
    }
    case WM_ERASEBKGND:
      if (auto dc = reinterpret_cast<HDC>(m.WParam)) {
        dc->Brush()->SetColor(FBrush->Color());
        dc->Brush()->SetStyle(TBrushStyle::bsSolid);
        dc->FillRect(ClientRect());
      }
      m.Result = 1;
      return;
    case WM_NCHITTEST: {
      // The part of the window under a screen point.
      TPoint p = ScreenToClient(LParamToPoint(m.LParam));
      if (ClientRect().Contains(p)) {
        m.Result = HTCLIENT;
        return;
      }
      TScrollBarParts parts;
      if (GetScrollBarParts(this, SB_VERT, parts) && parts.Bar.Contains(p)) m.Result = HTVSCROLL;
      else if (GetScrollBarParts(this, SB_HORZ, parts) && parts.Bar.Contains(p)) m.Result = HTHSCROLL;
      else m.Result = HTBORDER;
      return;
    }
    case WM_SETCURSOR: {
      // The screen's cursor, else the control's, else the arrow.
      TCursor c = Screen && Screen->Cursor() != crDefault ? Screen->Cursor() : FCursor;
      // The low word of LParam is the hit code. Outside the client area, over a scroll bar or the
      // frame, the arrow is used whatever the screen or the control has chosen.
      if (int16_t(LoWord(m.LParam)) != HTCLIENT) c = crDefault;
      Sys().SetCursor(c == crDefault ? crArrow : c);
      m.Result = 1;
      return;
    }
    default:
      TControl::DefaultHandler(m);
  }
}

// ---- TGraphicControl, TCustomControl -----------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), FCanvas(MakeOwned<TCanvas>()) {}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), FCanvas(MakeOwned<TCanvas>()) {}

void TGraphicControl::Invalidate() {
  // The parent's window holds the picture, so just this control's rectangle in it is marked, where
  // TControl would mark the whole parent. Nothing needs marking while the control is hidden or the
  // parent has no window.
  if (!FParent || !FVisible || !FParent->HandleAllocated()) return;
  TRect r = BoundsRect();
  KeloRect k{r.Left, r.Top, r.Right, r.Bottom};
  Sys().InvalidateRect(FParent->Handle(), &k, FControlStyle.Contains(TControlStyleItem::csOpaque) ? 0 : 1);
}

void TCustomControl::PaintWindow(HDC dc) {
  FCanvas->SetHandle(dc);
  // Font and brush colour are set for every paint, so what a Paint method left on the canvas last
  // time does not carry over into the next one.
  FCanvas->Font()->Assign(Font());
  FCanvas->Brush()->SetColor(Color());
  try {
    Paint();
  } catch (...) {
    FCanvas->SetHandle(nullptr);
    throw;
  }
  FCanvas->SetHandle(nullptr);
}

// Registers the classes with their ancestors, base classes before the ones derived from them.
void ControlsInitialize() {
  RegisterMetaClass<TControl, TComponent>("TControl");
  RegisterMetaClass<TWinControl, TControl>("TWinControl");
  RegisterMetaClass<TGraphicControl, TControl>("TGraphicControl");
  RegisterMetaClass<TCustomControl, TWinControl>("TCustomControl");
}
