#include "platform/ui/Forms.h"

#include <unistd.h>

#include <algorithm>
#include <map>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/sys/SysLayer.h"

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

// Builders by class; allocated on first registration, kept for the process.
std::map<TComponentClass, TFormBuilder>* gBuilders = nullptr;

// Frame and caption sizes by border style (classic Windows metrics).
struct TNonClient {
  Integer Frame, Caption;
};
TNonClient NonClientOf(TFormBorderStyle s) {
  switch (s) {
    case TFormBorderStyle::bsNone: return {0, 0};
    case TFormBorderStyle::bsSingle: return {3, 19};
    case TFormBorderStyle::bsSizeable: return {4, 19};
    case TFormBorderStyle::bsDialog: return {3, 19};
    case TFormBorderStyle::bsToolWindow: return {3, 15};
    case TFormBorderStyle::bsSizeToolWin: return {4, 15};
  }
  return {0, 0};
}

// Restores modifier key states when an input is done.
struct TModifierKeys {
  explicit TModifierKeys(uint32_t shift) {
    Set(shift, 1);
    FShift = shift;
  }
  ~TModifierKeys() { Set(FShift, 0); }
  static void Set(uint32_t shift, int down) {
    if (shift & 1) Sys().SetKeyState(VK_SHIFT, down);
    if (shift & 2) Sys().SetKeyState(VK_CONTROL, down);
    if (shift & 4) Sys().SetKeyState(VK_MENU, down);
  }
  uint32_t FShift;
};

// The executable's name without folder and extension (the default title).
String ExecutableTitle() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return String();
  String name = ExtractFileName(UTF8ToGBK(std::string_view(buf, size_t(n))));
  return ChangeFileExt(name, "");
}

// The first byte of the last character of a GBK text.
unsigned char LastCharLeadByte(const String& s) {
  size_t i = 0, last = 0;
  while (i < s.size()) {
    last = i;
    i += GBKCharLength(s, i);
  }
  return static_cast<unsigned char>(s[last]);
}

}  // namespace

// ---- TCustomForm ---------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  FVisible = false;
  FWidth = 320;
  FHeight = 240;
  FColor = clBtnFace;
  FControlStyle = TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csSetCaption,
                                TControlStyleItem::csDoubleClicks};
  if (Screen) Screen->AddForm(this);
}

void TCustomForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  try {
    if (!FCreateNew) {
      FFormState.Include(TFormStateItem::fsCreating);
      bool loaded = InitInheritedComponent();
      FFormState.Exclude(TFormStateItem::fsCreating);
      TClass cls = ClassOf(this);
      if (!loaded && cls != ClassOf<TForm>() && cls != ClassOf<TCustomForm>())
        throw EResNotFound(Format("找不到资源%s", {ClassName()}));
    }
    Construct();
  } catch (...) {
    // Create deletes the object without BeforeDestruction: undo here what
    // holds pointers to it (owner, parent, screen, components).
    TCustomForm::BeforeDestruction();
    throw;
  }
  DoCreate();
}

void TCustomForm::BeforeDestruction() {
  if (!IsDestroying() && OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      Application->HandleException(this);
    }
  }
  if (Screen) Screen->RemoveForm(this);
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
  TWinControl::BeforeDestruction();
}

bool TCustomForm::InitInheritedComponent() {
  TReader reader(this);
  return LoadFromBuilders(reader);
}

bool TCustomForm::LoadFromBuilders(TReader& reader) {
  BeginLoading();
  try {
    FBuildersRan = false;
    ReadState(reader);
  } catch (...) {
    Loaded();
    for (Integer i = 0; i < ComponentCount(); ++i)
      if (Components(i)->IsLoading()) Components(i)->Loaded();
    throw;
  }
  // The form first, then its components in the order they were made.
  Loaded();
  for (Integer i = 0; i < ComponentCount(); ++i)
    if (Components(i)->IsLoading()) Components(i)->Loaded();
  return FBuildersRan;
}

void TCustomForm::ReadState(TReader& reader) { FBuildersRan = RunFormBuilders(reader, this, ClassOf<TForm>()); }

void TCustomForm::Construct() {}

void TCustomForm::DoCreate() {
  if (!OnCreate) return;
  try {
    OnCreate(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) { FBorderStyle = v; }

Integer TCustomForm::ClientWidth() const { return FWidth - 2 * NonClientOf(FBorderStyle).Frame; }
Integer TCustomForm::ClientHeight() const {
  TNonClient n = NonClientOf(FBorderStyle);
  return FHeight - 2 * n.Frame - n.Caption;
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == FActiveControl) return;
  if (control && (control == this || GetParentForm(control) != this || (!IsLoading() && !control->CanFocus())))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  if (!control || IsLoading() || !FActive) {
    FActiveControl = control;
    return;
  }
  FocusControl(control);
}

void TCustomForm::FocusControl(TWinControl* control) {
  if (control != this && (GetParentForm(control) != this || !control->CanFocus()))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  if (!Showing() || !FActive) {
    if (control != this) FActiveControl = control;
    return;
  }
  if (!SetFocusedControl(control)) return;
  Sys().SetFocus(control->Handle());
}

void TCustomForm::SetFocus() {
  if (!Showing() || !Enabled()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FocusControl(FActiveControl ? FActiveControl : this);
}

bool TCustomForm::SetFocusedControl(TWinControl* control) {
  if (!control) return false;
  if (FFocusedControl == control) {
    if (control != this) FActiveControl = control;
    return true;
  }
  if (control->ControlState().Contains(TControlStateItem::csFocusing)) return false;
  Integer count = ++FFocusCount;
  control->SetControlState(TControlStateItem::csFocusing, true);
  struct TClearFocusing {
    TWinControl* C;
    ~TClearFocusing() { C->SetControlState(TControlStateItem::csFocusing, false); }
  } clear{control};

  TWinControl* old = FFocusedControl ? FFocusedControl : this;
  std::vector<TWinControl*> exits;
  TWinControl* common = old;
  for (; common && !common->ContainsControl(control); common = common->Parent()) exits.push_back(common);
  try {
    for (TWinControl* c : exits) {
      c->Perform(CM_EXIT);
      if (FFocusCount != count) return false;
    }
  } catch (...) {
    // The focus stays where it was.
    if (old->HandleAllocated() && Sys().GetFocus() != old->Handle()) Sys().SetFocus(old->Handle());
    throw;
  }
  FFocusedControl = control;
  FActiveControl = control != this ? control : nullptr;
  if (Screen) Screen->SetActiveForm(this);
  std::vector<TWinControl*> enters;
  for (TWinControl* c = control; c && c != common; c = c->Parent()) enters.push_back(c);
  for (auto it = enters.rbegin(); it != enters.rend(); ++it) {
    (*it)->Perform(CM_ENTER);
    if (FFocusCount != count) return false;
  }
  return true;
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
  if (removing && FFocusedControl && control->ContainsControl(FFocusedControl)) FFocusedControl = control->Parent();
  if (FActiveControl && control->ContainsControl(FActiveControl)) FActiveControl = nullptr;
}

void TCustomForm::ActivateFocus() {
  TWinControl* c = FActiveControl;
  if (!c || !c->CanFocus()) c = FindNextControl(nullptr, true, true, false);
  try {
    if (c) {
      FocusControl(c);
    } else if (SetFocusedControl(this)) {
      Sys().SetFocus(Handle());
    }
  } catch (...) {
    Application->HandleException(this);
  }
}

void TCustomForm::PlaceOnShow() {
  const TCustomForm* around = nullptr;
  switch (FPosition) {
    case TPosition::poMainFormCenter:
      around = Application ? Application->MainForm() : nullptr;
      break;
    case TPosition::poOwnerFormCenter:
      around = dynamic_cast<TCustomForm*>(Owner());
      if (!around && Application) around = Application->MainForm();
      break;
    case TPosition::poScreenCenter:
    case TPosition::poDesktopCenter:
      break;
    default:
      return;
  }
  if (around == this || (around && !around->Visible())) around = nullptr;
  if (around) {
    SetBounds(around->Left() + (around->Width() - FWidth) / 2, around->Top() + (around->Height() - FHeight) / 2,
              FWidth, FHeight);
  } else if (Screen) {
    SetBounds((Screen->Width() - FWidth) / 2, (Screen->Height() - FHeight) / 2, FWidth, FHeight);
  }
}

void TCustomForm::SetVisible(bool v) {
  if (FVisible == v) return;
  if (v) {
    FFormState.Include(TFormStateItem::fsShowing);
    try {
      DoShow();
    } catch (...) {
      FFormState.Exclude(TFormStateItem::fsShowing);
      throw;
    }
    FFormState.Exclude(TFormStateItem::fsShowing);
    PlaceOnShow();
    HandleNeeded();
    TWinControl::SetVisible(true);
    if (Screen && Screen->ActiveForm() && Screen->ActiveForm() != this) Screen->ActiveForm()->FActive = false;
    Sys().SetActiveWindow(Handle());
    FActive = true;
    if (Screen) Screen->SetActiveForm(this);
    ActivateFocus();
    if (OnActivate) OnActivate(this);
  } else {
    DoHide();
    TWinControl::SetVisible(false);
    FActive = false;
    if (HandleAllocated()) {
      HWND focus = Sys().GetFocus();
      if (focus == Handle() || (FindControl(focus) && ContainsControl(FindControl(focus)))) Sys().SetFocus(0);
      if (Sys().GetActiveWindow() == Handle()) Sys().SetActiveWindow(0);
    }
    if (Screen && Screen->ActiveForm() == this) Screen->SetActiveForm(nullptr);
  }
}

void TCustomForm::Show() {
  SetVisible(true);
}

void TCustomForm::Hide() { SetVisible(false); }

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  if (FFormState.Contains(TFormStateItem::fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = TCloseAction::caHide;
  DoClose(action);
  if (action == TCloseAction::caHide) Hide();
  else if (action == TCloseAction::caFree) Release();
}

void TCustomForm::CloseModal() {
  try {
    TCloseAction action = TCloseAction::caNone;
    if (CloseQuery()) {
      action = TCloseAction::caHide;
      DoClose(action);
    }
    if (action == TCloseAction::caNone) FModalResult = mrNone;
    else if (action == TCloseAction::caFree) Release();
  } catch (...) {
    FModalResult = mrNone;
    Application->HandleException(this);
  }
}

void TCustomForm::Release() { Sys().PostMessage(Handle(), CM_RELEASE, 0, 0); }

TModalResult TCustomForm::ShowModal() {
  if (FVisible || !FEnabled || FFormState.Contains(TFormStateItem::fsModal))
    throw EInvalidOperation("Cannot make a visible window modal");
  const KeloSysTable& sys = Sys();
  if (sys.GetCapture()) sys.ReleaseCapture();
  FFormState.Include(TFormStateItem::fsModal);
  TCustomForm* prevActive = Screen ? Screen->ActiveForm() : nullptr;
  HWND prevActiveHandle = prevActive ? prevActive->Handle() : 0;
  HWND prevFocus = sys.GetFocus();
  // The other windows of this copy take no input while the form is modal.
  std::vector<HWND> disabled;
  if (Screen)
    for (Integer i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* f = Screen->Forms(i);
      if (f == this || !f->Visible() || !f->HandleAllocated() || !sys.IsWindowEnabled(f->Handle())) continue;
      sys.EnableWindow(f->Handle(), 0);
      disabled.push_back(f->Handle());
    }
  auto restore = [&] {
    for (HWND h : disabled) sys.EnableWindow(h, 1);
    FFormState.Exclude(TFormStateItem::fsModal);
    // The form that was active before (if it still exists) becomes active
    // again with its focus, without exit or enter events.
    if (prevActiveHandle && sys.IsWindow(prevActiveHandle) && FindControl(prevActiveHandle) == prevActive &&
        prevActive->Visible()) {
      prevActive->FActive = true;
      if (Screen) Screen->SetActiveForm(prevActive);
      sys.SetActiveWindow(prevActiveHandle);
    }
    if (prevFocus && sys.IsWindow(prevFocus)) sys.SetFocus(prevFocus);
  };

  TModalResult result = mrNone;
  try {
    Show();
    String cls = ClassName(), cap = Caption();
    sys.ModalPush(Handle(), cls.c_str(), cap.c_str());
    try {
      FModalResult = mrNone;
      for (;;) {
        Application->ProcessMessages();
        if (Application->Terminated()) FModalResult = mrCancel;
        if (FModalResult != mrNone) {
          CloseModal();
          if (FModalResult != mrNone) break;
        }
        KeloInputAction action{};
        if (!sys.ModalNextAction(&action) || action.Kind == kaNone) {
          if (!sys.NoDriverCancels())
            throw EModalDriverMissing("no modal driver input for " + ClassName() + " \"" + Caption() + "\"");
          // Answer cancel; a close handler cannot keep the loop waiting.
          FModalResult = mrCancel;
          CloseModal();
          if (FModalResult == mrNone) FModalResult = mrCancel;
          break;
        }
        try {
          PerformInput(action);
        } catch (...) {
          Application->HandleException(this);
        }
      }
    } catch (...) {
      sys.ModalPop();
      throw;
    }
    sys.ModalPop();
    result = FModalResult;
    Hide();
  } catch (...) {
    try {
      if (FVisible) Hide();
    } catch (...) {
    }
    restore();
    throw;
  }
  restore();
  return result;
}

bool TCustomForm::IsShortCut(TMessage& message) {
  bool handled = false;
  if (OnShortCut) OnShortCut(message, handled);
  return handled;
}

void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_DIALOGKEY:
      if (Sys().GetKeyState(VK_MENU) >= 0) {
        Word key = Word(m.WParam);
        if (key == VK_TAB && Sys().GetKeyState(VK_CONTROL) >= 0) {
          SelectNext(FActiveControl, Sys().GetKeyState(VK_SHIFT) >= 0, true);
          m.Result = 1;
          return;
        }
        if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
          if (FActiveControl && FActiveControl->Parent()) {
            FActiveControl->Parent()->SelectNext(FActiveControl, key == VK_RIGHT || key == VK_DOWN, false);
            m.Result = 1;
          }
          return;
        }
      }
      TWinControl::Dispatch(m);
      return;
    case WM_CLOSE:
      Close();
      return;
    case CM_RELEASE:
      Free();
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

// ---- input from the modal driver -----------------------------------------

void TCustomForm::PerformInput(const KeloInputAction& a) {
  switch (a.Kind) {
    case kaMouseDown: MouseInput(TPoint{a.X, a.Y}, true, false); break;
    case kaMouseUp: MouseInput(TPoint{a.X, a.Y}, false, true); break;
    case kaClick: MouseInput(TPoint{a.X, a.Y}, true, true); break;
    case kaClickControl: {
      String name = a.Text ? a.Text : "";
      // By name, else by caption (for dialogs whose controls have none).
      auto* c = dynamic_cast<TControl*>(FindComponent(name));
      for (Integer i = 0; !c && i < ComponentCount(); ++i) {
        auto* candidate = dynamic_cast<TControl*>(Components(i));
        if (candidate && candidate->Caption() == name && candidate->Visible()) c = candidate;
      }
      if (!c || GetParentForm(c) != this)
        throw EInvalidOperation(Format("No control named %s on %s", {name, ClassName()}));
      TPoint o = c->ClientOriginInForm();
      MouseInput(TPoint{o.X + c->Width() / 2, o.Y + c->Height() / 2}, true, true);
      break;
    }
    case kaKeyDown: KeyInput(a.Key, a.Shift, true, false); break;
    case kaKeyUp: KeyInput(a.Key, a.Shift, false, true); break;
    case kaKeyPress: KeyInput(a.Key, a.Shift, true, true); break;
    case kaType: {
      String text = a.Text ? a.Text : "";
      for (size_t i = 0; i < text.size(); ++i) {
        auto ch = static_cast<unsigned char>(text[i]);
        uint32_t vk = 0, shift = 0;
        if (IsGBKLeadByte(ch) && i + 1 < text.size()) {
          // A double-byte character arrives as the input method sends it:
          // two character messages, lead byte first.
          HWND target = Sys().GetFocus() ? Sys().GetFocus() : Handle();
          Sys().PostMessage(target, WM_CHAR, ch, 0);
          Sys().PostMessage(target, WM_CHAR, static_cast<unsigned char>(text[i + 1]), 0);
          Application->ProcessMessages();
          ++i;
        } else if (SysCharToKey(char(ch), vk, shift)) {
          KeyInput(vk, shift, true, true);
        } else {
          Sys().PostMessage(Sys().GetFocus() ? Sys().GetFocus() : Handle(), WM_CHAR, ch, 0);
          Application->ProcessMessages();
        }
      }
      break;
    }
    case kaClose:
      Sys().PostMessage(Handle(), WM_CLOSE, 0, 0);
      Application->ProcessMessages();
      break;
    case kaInspect:
      if (a.Inspect) a.Inspect(a.InspectData, Handle());
      break;
    default:
      break;
  }
}

void TCustomForm::KeyInput(uint32_t vk, uint32_t shift, bool down, bool up) {
  if (!Sys().IsWindowEnabled(Handle())) return;
  TModifierKeys modifiers(shift);
  bool alt = (shift & 4) != 0;
  auto target = [this] {
    HWND f = Sys().GetFocus();
    return f && Sys().IsWindow(f) ? f : Handle();
  };
  if (down) {
    Sys().SetKeyState(vk, 1);
    Sys().PostMessage(target(), alt ? WM_SYSKEYDOWN : WM_KEYDOWN, intptr_t(vk), 0);
    Application->ProcessMessages();
  }
  if (up) {
    Sys().SetKeyState(vk, 0);
    Sys().PostMessage(target(), alt ? WM_SYSKEYUP : WM_KEYUP, intptr_t(vk), 0);
    Application->ProcessMessages();
  }
}

void TCustomForm::MouseInput(TPoint point, bool down, bool up) {
  if (!Sys().IsWindowEnabled(Handle())) return;
  // The deepest enabled, visible control under the point, and the window
  // that receives the message (a graphic control's parent).
  auto locate = [this](TPoint p, TWinControl*& win, TPoint& inWin, TControl*& target) {
    target = this;
    TPoint local = p;
    for (;;) {
      auto* w = dynamic_cast<TWinControl*>(target);
      if (!w) break;
      TControl* c = w->ControlAtPos(local, false, true);
      if (!c) break;
      local.X -= c->Left();
      local.Y -= c->Top();
      target = c;
    }
    win = dynamic_cast<TWinControl*>(target);
    inWin = local;
    if (!win) {
      win = target->Parent();
      inWin = TPoint{local.X + target->Left(), local.Y + target->Top()};
    }
  };
  TWinControl* win = nullptr;
  TControl* target = nullptr;
  TPoint inWin;
  if (down) {
    locate(point, win, inWin, target);
    if (auto* w = dynamic_cast<TWinControl*>(target); w && w->TakesFocusOnClick() && !w->Focused()) {
      try {
        w->SetFocus();
      } catch (...) {
        Application->HandleException(this);
      }
      // No click on a control that could not take the focus.
      if (!w->Focused()) return;
    }
    Sys().SetKeyState(VK_LBUTTON, 1);
    Sys().PostMessage(win->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(inWin.X, inWin.Y));
    Application->ProcessMessages();
  }
  if (up) {
    Sys().SetKeyState(VK_LBUTTON, 0);
    HWND capture = Sys().GetCapture();
    TWinControl* cw = FindControl(capture);
    if (cw && GetParentForm(cw) == this) {
      TPoint o = cw->ClientOriginInForm();
      Sys().PostMessage(capture, WM_LBUTTONUP, 0, PointToLParam(point.X - o.X, point.Y - o.Y));
    } else {
      locate(point, win, inWin, target);
      Sys().PostMessage(win->Handle(), WM_LBUTTONUP, 0, PointToLParam(inWin.X, inWin.Y));
    }
    Application->ProcessMessages();
  }
}

// ---- builders ------------------------------------------------------------

void TReader::ReadPrefix(const String&, const String&) {}

TComponent* TReader::CreateComponent(TComponentClass cls, const String& name) {
  ReadPrefix(cls->ClassName(), name);
  if (OnFindComponentClass) OnFindComponentClass(this, cls->ClassName(), cls);
  if (!cls) throw EClassNotFound(Format("Class %s not found", {name}));
  TComponent* c = cls->Create(FRoot);
  try {
    c->SetName(name);
  } catch (...) {
    c->Free();
    throw;
  }
  FLoaded.push_back(c);
  return c;
}

void RegisterFormBuilder(TComponentClass cls, TFormBuilder builder) {
  if (!gBuilders) gBuilders = new std::map<TComponentClass, TFormBuilder>;
  (*gBuilders)[cls] = builder;
}

TFormBuilder FindFormBuilder(TComponentClass cls) {
  if (!gBuilders) return nullptr;
  auto it = gBuilders->find(cls);
  return it == gBuilders->end() ? nullptr : it->second;
}

bool RunFormBuilders(TReader& reader, TComponent* instance, TComponentClass rootAncestor) {
  std::vector<TFormBuilder> chain;
  for (TComponentClass c = ClassOf(instance); c && c != rootAncestor; c = c->ClassParent())
    if (TFormBuilder b = FindFormBuilder(c)) chain.push_back(b);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)(reader, instance);
  return !chain.empty();
}

// ---- TApplication --------------------------------------------------------

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

HWND TApplication::Handle() {
  if (!FHandle) {
    FHandle = Sys().AllocHandle();
    FOwnHandle = true;
  }
  return FHandle;
}

bool TApplication::IsKeyMsg(const KeloMsg& msg) {
  if (msg.Message < WM_KEYFIRST || msg.Message > WM_KEYLAST) return false;
  if (!FindControl(msg.Hwnd)) return false;
  return Sys().SendMessage(msg.Hwnd, CN_BASE + msg.Message, msg.WParam, msg.LParam) != 0;
}

bool TApplication::ProcessMessage() {
  KeloMsg msg{};
  if (!Sys().PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) return false;
  if (msg.Message == WM_QUIT) {
    FTerminated = true;
    return true;
  }
  if (!IsKeyMsg(msg)) {
    Sys().TranslateMessage(&msg);
    Sys().DispatchMessage(&msg);
  }
  return true;
}

void TApplication::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

void TApplication::HandleException(TObject* sender) {
  try {
    throw;
  } catch (const EModalDriverMissing&) {
    throw;
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    if (OnException) OnException(sender, e);
    else ShowException(e);
  } catch (const std::exception& e) {
    Exception wrapped(e.what());
    if (OnException) OnException(sender, wrapped);
    else ShowException(wrapped);
  } catch (...) {
    Exception wrapped("Unknown exception");
    if (OnException) OnException(sender, wrapped);
    else ShowException(wrapped);
  }
}

void TApplication::ShowException(const Exception& e) {
  String msg = e.Message();
  if (!msg.empty() && LastCharLeadByte(msg) > '.') msg += '.';
  MessageBox(msg, FTitle.empty() ? ExecutableTitle() : FTitle, MB_OK | MB_ICONSTOP);
}

Integer TApplication::MessageBox(const String& text, const String& caption, uint32_t flags) {
  HWND owner = Screen && Screen->ActiveForm() ? Screen->ActiveForm()->Handle() : Handle();
  return Sys().MessageBox(owner, text.c_str(), caption.c_str(), flags);
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FMainForm) FMainForm = nullptr;
}

// ---- TScreen -------------------------------------------------------------

void TScreen::AddForm(TCustomForm* form) {
  if (std::find(FForms.begin(), FForms.end(), form) == FForms.end()) FForms.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
  std::erase(FForms, form);
  if (FActiveForm == form) FActiveForm = nullptr;
}

void FormsInitialize() {
  RegisterMetaClass<TCustomForm, TWinControl>("TCustomForm");
  RegisterMetaClass<TForm, TCustomForm>("TForm");
  RegisterMetaClass<TApplication, TComponent>("TApplication");
  RegisterMetaClass<TScreen, TComponent>("TScreen");
  if (!Screen) Screen = Create<TScreen>(nullptr);
  if (!Application) Application = Create<TApplication>(nullptr);
  ApplicationHandleException = TNotifyEvent(Application, &TApplication::HandleException);
}

void FormsFinalize() {
  ApplicationHandleException = nullptr;
  FreeAndNil(Application);
  FreeAndNil(Screen);
}
