#include "platform/ui/Controls.h"

#include <algorithm>

#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"

namespace {

// The window procedure of every window of this copy: the original's
// MainWndProc, which hands an escaping exception to the application.
intptr_t UiWndProc(void* data, uint32_t, uint32_t msg, intptr_t wp, intptr_t lp) {
  auto* control = static_cast<TWinControl*>(data);
  TMessage m{msg, wp, lp, 0};
  try {
    control->WindowProc(m);
  } catch (...) {
    Application->HandleException(control);
  }
  return m.Result;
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
  return Sys().GetWindowProc(handle, &data) == &UiWndProc ? static_cast<TWinControl*>(data) : nullptr;
}

TCustomForm* GetParentForm(const TControl* control) {
  if (!control) return nullptr;
  while (control->Parent()) control = control->Parent();
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(control));
}

// ---- TControl ------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner), FFont(MakeOwned<TFont>()) {
  WindowProc = TWndMethod(this, &TControl::WndProc);
  FFont->OnChange = TNotifyEvent(this, &TControl::FontChangeNotify);
  FControlStyle = TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csClickEvents,
                                TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks};
}

void TControl::BeforeDestruction() {
  Destroying();
  if (FParent) FParent->RemoveControl(this);
  TComponent::BeforeDestruction();
}

intptr_t TControl::Perform(uint32_t msg, intptr_t wParam, intptr_t lParam) {
  TMessage m{msg, wParam, lParam, 0};
  WindowProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& message) { Dispatch(message); }

void TControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN: {
      DefaultHandler(m);
      if (FControlStyle.Contains(TControlStyleItem::csClickEvents)) SetControlState(TControlStateItem::csClicked, true);
      TPoint p = LParamToPoint(m.LParam);
      MouseDown(TMouseButton::mbLeft, KeyboardShiftState() + TShiftState{TShiftStateItem::ssLeft}, p.X, p.Y);
      return;
    }
    case WM_LBUTTONUP: {
      DefaultHandler(m);
      TPoint p = LParamToPoint(m.LParam);
      if (FControlState.Contains(TControlStateItem::csClicked)) {
        SetControlState(TControlStateItem::csClicked, false);
        if (ClientRect().Contains(p)) Click();
      }
      MouseUp(TMouseButton::mbLeft, KeyboardShiftState(), p.X, p.Y);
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

void TControl::SetName(const String& name) {
  bool follow = FControlStyle.Contains(TControlStyleItem::csSetCaption) && !IsLoading() && Name() == FText;
  TComponent::SetName(name);
  if (follow) SetText(name);
}

void TControl::SetParent(TWinControl* parent) {
  if (FParent == parent) return;
  if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  Invalidate();
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  Invalidate();
  RequestAlign();
}

void TControl::SetClientWidth(Integer v) { SetWidth(v + (FWidth - ClientWidth())); }
void TControl::SetClientHeight(Integer v) { SetHeight(v + (FHeight - ClientHeight())); }

TPoint TControl::ClientOriginInForm() const {
  TPoint p;
  for (const TControl* c = this; c && !dynamic_cast<const TCustomForm*>(c); c = c->Parent()) {
    p.X += c->Left();
    p.Y += c->Top();
  }
  return p;
}

void TControl::SetAlign(TAlign v) {
  if (FAlign == v) return;
  FAlign = v;
  if (FParent) FParent->AlignControls();
}

void TControl::RequestAlign() {
  if (FParent && FAlign != TAlign::alNone) FParent->AlignControls();
}

void TControl::SetVisible(bool v) {
  if (FVisible == v) return;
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

void TControl::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

// ---- TWinControl ---------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

void TWinControl::BeforeDestruction() {
  Destroying();
  // Child controls go with their parent (those owned elsewhere leave their
  // owner's list as they are freed), then the window.
  while (!FControls.empty()) {
    TControl* c = FControls.back();
    RemoveControl(c);
    c->Free();
  }
  DestroyHandle();
  TControl::BeforeDestruction();
}

HWND TWinControl::Handle() {
  if (!FHandle) {
    if (FParent) FParent->HandleNeeded();
    CreateWnd();
  }
  return FHandle;
}

void TWinControl::CreateWnd() {
  const KeloSysTable& s = Sys();
  FHandle = s.AllocHandle();
  s.SetWindowProc(FHandle, &UiWndProc, this);
  s.EnableWindow(FHandle, FEnabled);
  s.ShowWindow(FHandle, Showing());
  if (Showing()) s.InvalidateWindow(FHandle);
}

void TWinControl::DestroyWnd() {
  Sys().DestroyHandle(FHandle);
  FHandle = 0;
}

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
      if (TCustomForm* form = GetParentForm(this); form && !form->SetFocusedControl(this)) return;
      break;
    case WM_KILLFOCUS:
      if (FControlState.Contains(TControlStateItem::csFocusing)) return;
      break;
    default:
      if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && IsControlMouseMsg(m)) return;
      break;
  }
  TControl::WndProc(m);
}

bool TWinControl::IsControlMouseMsg(TMessage& m) {
  TPoint p = LParamToPoint(m.LParam);
  TControl* c = ControlAtPos(p, false, false);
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
    case CM_FONTCHANGED:
      TControl::Dispatch(m);
      for (TControl* c : std::vector<TControl*>(FControls)) c->ParentFontChanged();
      return;
    case CM_ENABLEDCHANGED:
      if (FHandle) Sys().EnableWindow(FHandle, FEnabled);
      TControl::Dispatch(m);
      return;
    case WM_PAINT:
      PaintWindow();
      PaintControls();
      return;
    default:
      TControl::Dispatch(m);
  }
}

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
  if (mask != 0 && Perform(CM_WANTSPECIALKEY, m.WParam) == 0 && (Perform(WM_GETDLGCODE) & mask) == 0 && form &&
      form->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0)
    return;
  m.Result = 0;
}

void TWinControl::CNChar(TMessage& m) {
  m.Result = 1;
  TCustomForm* form = GetParentForm(this);
  if ((Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0 && form && form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0)
    return;
  m.Result = 0;
}

bool TWinControl::DoKeyDown(TMessage& m) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyDown(m)) return true;
  Word key = Word(m.WParam);
  if (!FControlStyle.Contains(TControlStyleItem::csNoStdEvents)) {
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
    if (FHandle) w->HandleNeeded();
    w->UpdateShowing();
  }
  c->ParentFontChanged();
  c->Invalidate();
  if (c->Align() != TAlign::alNone) AlignControls();
}

void TWinControl::RemoveControl(TControl* c) {
  auto* w = dynamic_cast<TWinControl*>(c);
  if (w)
    if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(w, true);
  c->Invalidate();
  std::erase(FControls, c);
  if (w) std::erase(FTabList, w);
  c->FParent = nullptr;
  if (w) w->UpdateShowing();
  if (c->Align() != TAlign::alNone) AlignControls();
}

bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls) const {
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible() || (!allowDisabled && !c->Enabled())) continue;
    if (!allowWinControls && dynamic_cast<TWinControl*>(c)) continue;
    if (c->BoundsRect().Contains(pos)) return c;
  }
  return nullptr;
}

void TWinControl::Broadcast(TMessage& m) {
  for (TControl* c : std::vector<TControl*>(FControls)) {
    c->WindowProc(m);
    if (m.Result != 0) return;
  }
}

void TWinControl::AlignControls() {
  if (FAligning) return;
  FAligning = true;
  TRect r = ClientRect();
  static constexpr TAlign kOrder[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                                      TAlign::alClient};
  try {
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
  } catch (...) {
    FAligning = false;
    throw;
  }
  FAligning = false;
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
  std::erase(l, this);
  if (v < 0 || v > Integer(l.size())) v = Integer(l.size());
  l.insert(l.begin() + v, this);
}

bool TWinControl::CanFocus() const {
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  for (const TControl* c = this; c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const { return FHandle != 0 && Sys().GetFocus() == FHandle; }

void TWinControl::SetFocus() {
  if (TCustomForm* form = GetParentForm(this)) form->FocusControl(this);
  else Sys().SetFocus(Handle());
}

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
  if (TWinControl* c = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) c->SetFocus();
}

void TWinControl::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  bool resized = width != FWidth || height != FHeight;
  TControl::SetBounds(left, top, width, height);
  if (resized) AlignControls();
}

void TWinControl::SetVisible(bool v) {
  if (FVisible == v) return;
  TControl::SetVisible(v);
  UpdateShowing();
}

void TWinControl::UpdateShowing() {
  if (FHandle) {
    Sys().ShowWindow(FHandle, Showing());
    if (Showing()) Sys().InvalidateWindow(FHandle);
  }
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
}

void TWinControl::SetEnabled(bool v) { TControl::SetEnabled(v); }

void TWinControl::Invalidate() {
  if (FHandle) Sys().InvalidateWindow(FHandle);
}

void TWinControl::Update() {
  if (FHandle && Sys().IsWindowInvalid(FHandle) && Sys().IsWindowVisible(FHandle)) {
    Sys().ValidateWindow(FHandle);
    Perform(WM_PAINT);
  }
}

void TWinControl::PaintControls() {
  for (TControl* c : std::vector<TControl*>(FControls))
    if (auto* g = dynamic_cast<TGraphicControl*>(c); g && g->Visible()) g->Paint();
}

// ---- TGraphicControl, TCustomControl -----------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), FCanvas(MakeOwned<TCanvas>()) {}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), FCanvas(MakeOwned<TCanvas>()) {}

void TCustomControl::PaintWindow() {
  FCanvas->Font()->Assign(Font());
  FCanvas->Brush()->SetColor(Color());
  Paint();
}

void ControlsInitialize() {
  RegisterMetaClass<TControl, TComponent>("TControl");
  RegisterMetaClass<TWinControl, TControl>("TWinControl");
  RegisterMetaClass<TGraphicControl, TControl>("TGraphicControl");
  RegisterMetaClass<TCustomControl, TWinControl>("TCustomControl");
}
