/*
 * Implements forms, the application object, the screen's list of forms and scrolling containers on
 * top of the system layer. A form is filled by builder functions registered for its class, marked
 * as loaded, and then gets OnCreate. ShowModal drains the message queue, takes one input action at
 * a time and turns it into window messages, until FModalResult is set and CloseModal lets it
 * stand. Screen tracks the active form, while Application pumps messages and reports exceptions.
 * FormsInitialize creates both, so it must run before forms are shown.
 */
#include "platform/ui/Forms.h"

#include <unistd.h>

#include <algorithm>
#include <map>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Windows.h"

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
  // The bits of shift are 1 for Shift, 2 for Ctrl and 4 for Alt, so 5 stands for Shift and Alt
  // together.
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
  // readlink writes no terminating zero, so the returned length bounds the text. A failure gives
  // an empty title.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return String();
  String name = ExtractFileName(UTF8ToGBK(std::string_view(buf, size_t(n))));
  return ChangeFileExt(name, "");
}

// The first byte of the last character of a GBK text.
unsigned char LastCharLeadByte(const String& s) {
  // A GBK trail byte can have the value of an ASCII letter, so the text is walked from its start
  // by whole characters. The final byte alone could be half a character. ShowException rules out
  // an empty text before it calls.
  size_t i = 0, last = 0;
  while (i < s.size()) {
    last = i;
    i += GBKCharLength(s, i);
  }
  return static_cast<unsigned char>(s[last]);
}

}  // namespace

// ---- TCustomForm ---------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TScrollingWinControl(owner) {
  FVisible = false;
  FWidth = 320;
  FHeight = 240;
  FColor = clBtnFace;
  FControlStyle = TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csSetCaption,
                                TControlStyleItem::csDoubleClicks};
  // From here on the screen holds a plain pointer to the form. BeforeDestruction takes it out
  // again, also when AfterConstruction fails.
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
      // A class derived from TForm must have a builder somewhere on its chain, or creating it
      // fails. The two base classes may be created without one.
      if (!loaded && cls != ClassOf<TForm>() && cls != ClassOf<TCustomForm>())
        throw EResNotFound(Format("找不到资源%s", {ClassName()}));
    }
    // Runs after loading and before OnCreate. It stands inside the try, so an exception from a
    // derived Construct also undoes the registrations.
    Construct();
  } catch (...) {
    // Create deletes the object without BeforeDestruction: undo here what
    // holds pointers to it (owner, parent, screen, components).
    TCustomForm::BeforeDestruction();
    throw;
  }
  // Outside the try, because DoCreate hands a handler's exception to the application: a failing
  // OnCreate normally leaves the form alive.
  DoCreate();
}

void TCustomForm::BeforeDestruction() {
  // The handler runs first, while the screen still lists the form and its components exist. Its
  // exception is reported here so that the rest of the teardown goes on.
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
    // Loading is ended on failure too, so the cleanup in AfterConstruction does not work on
    // components still marked as loading.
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

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
  if (FBorderStyle == v) return;
  FBorderStyle = v;
  // A fixed border is never dragged: the form shows at its design, where a
  // control overhanging the client by a few pixels calls for no bars.
  SetAutoScroll(!HasFixedBorder());
  UpdateClientSize();
}

bool TCustomForm::HasFixedBorder() const {
  return FBorderStyle == TFormBorderStyle::bsDialog || FBorderStyle == TFormBorderStyle::bsSingle ||
         FBorderStyle == TFormBorderStyle::bsToolWindow;
}

TRect TCustomForm::NonClientInsets() const {
  TNonClient n = NonClientOf(FBorderStyle);
  // For bsSizeable without scroll bars this gives 4, 4 + 19 = 23, 4 and 4. Visible bars then add
  // to the right and bottom.
  TRect in{n.Frame, n.Frame + n.Caption, n.Frame, n.Frame};
  if (HandleAllocated()) {
    HWND h = const_cast<TCustomForm*>(this)->Handle();
    if (Sys().IsScrollBarVisible(h, SB_VERT)) in.Right += GetSystemMetrics(SM_CXVSCROLL);
    if (Sys().IsScrollBarVisible(h, SB_HORZ)) in.Bottom += GetSystemMetrics(SM_CYHSCROLL);
  }
  return in;
}

TPoint TCustomForm::ClientOrigin() const {
  TRect in = NonClientInsets();
  return TPoint{FLeft + in.Left, FTop + in.Top};
}

void TCustomForm::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  // Assigned, not added: this drops the style bits the base classes set, so the scroll bar bits
  // have to be put in again on the next line.
  params.Style = FBorderStyle == TFormBorderStyle::bsNone ? WS_POPUP : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  params.Style |= WS_HSCROLL | WS_VSCROLL;
  if (FBorderStyle == TFormBorderStyle::bsSizeable || FBorderStyle == TFormBorderStyle::bsSizeToolWin)
    params.Style |= WS_THICKFRAME;
  if (FBorderStyle == TFormBorderStyle::bsToolWindow || FBorderStyle == TFormBorderStyle::bsSizeToolWin)
    params.ExStyle |= WS_EX_TOOLWINDOW;
  if (FFormStyle == TFormStyle::fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
}

void TCustomForm::SetFormStyle(TFormStyle v) {
  if (FFormStyle == v) return;
  FFormStyle = v;
  // The topmost bit is set in CreateParams, so an existing window has to be made again before a
  // new form style shows.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == FActiveControl) return;
  // While the form loads, a control may not be focusable yet, so CanFocus is asked only
  // afterwards. The form itself and controls of other forms are refused at all times.
  if (control && (control == this || GetParentForm(control) != this || (!IsLoading() && !control->CanFocus())))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  // Here the control is only noted. ActivateFocus gives it the focus when the form is next shown.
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
  // The exit and enter events come before the window focus moves. False means the change was given
  // up, for instance because a handler moved the focus elsewhere, and then the system's focus is
  // left alone.
  if (!SetFocusedControl(control)) return;
  Sys().SetFocus(control->Handle());
}

void TCustomForm::SetFocus() {
  if (!Showing() || !Enabled()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FocusControl(FActiveControl ? FActiveControl : this);
}

bool TCustomForm::SetFocusedControl(TWinControl* control) {
  if (!control) return false;
  // No events for a control that already has the focus, but FActiveControl is brought in line, as
  // DefocusControl may have cleared it.
  if (FFocusedControl == control) {
    if (control != this) FActiveControl = control;
    return true;
  }
  // A handler that asks for the same control again while its focus change is still under way is
  // turned away here, which stops a recursion.
  if (control->ControlState().Contains(TControlStateItem::csFocusing)) return false;
  // Numbers the focus changes. A handler that moves the focus starts another change and raises the
  // counter. The outer change then finds a number other than its own, returns false and leaves the
  // inner result standing.
  Integer count = ++FFocusCount;
  control->SetControlState(TControlStateItem::csFocusing, true);
  struct TClearFocusing {
    TWinControl* C;
    ~TClearFocusing() { C->SetControlState(TControlStateItem::csFocusing, false); }
  } clear{control};

  TWinControl* old = FFocusedControl ? FFocusedControl : this;
  std::vector<TWinControl*> exits;
  // Climbs from the old control to the first ancestor that also contains the new one. Going from
  // an edit in panel A to an edit in panel B, CM_EXIT goes to the old edit and then to A. CM_ENTER
  // later goes to B and then to the new edit. The form contains both edits and hears neither
  // message.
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
  // Stored between the exits and the enters: an exit handler still finds the old control recorded,
  // an enter handler the new one.
  FFocusedControl = control;
  FActiveControl = control != this ? control : nullptr;
  if (Screen) Screen->SetActiveForm(this);
  std::vector<TWinControl*> enters;
  for (TWinControl* c = control; c && c != common; c = c->Parent()) enters.push_back(c);
  for (auto it = enters.rbegin(); it != enters.rend(); ++it) {
    (*it)->Perform(CM_ENTER);
    if (FFocusCount != count) return false;
  }
  // Buttons follow which of them Enter presses now.
  Perform(CM_FOCUSCHANGED, 0, intptr_t(control));
  return true;
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
  // When a control is removed, the record moves up to its parent, so no pointer into the removed
  // part is left. If it merely loses the ability to take the focus, just FActiveControl is cleared
  // below.
  if (removing && FFocusedControl && control->ContainsControl(FFocusedControl)) FFocusedControl = control->Parent();
  if (FActiveControl && control->ContainsControl(FActiveControl)) FActiveControl = nullptr;
}

void TCustomForm::ActivateFocus() {
  TWinControl* c = FActiveControl;
  // If the noted control cannot take the focus, the search starts anew from the first one in the
  // tab order. With none at all, the form's own window takes the focus.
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
  // A form cannot be centred on itself, and a hidden form is no guide for the eye, so both cases
  // fall back to the screen.
  if (around == this || (around && !around->Visible())) around = nullptr;
  if (around) {
    // A form 300 wide around one at 100 that is 800 wide gets Left = 100 + (800 - 300) / 2 = 350.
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
      // OnShow comes before the placing, so a size set by the handler is the one that gets
      // centred. If it throws, FVisible is still false and the form stays hidden.
      DoShow();
    } catch (...) {
      FFormState.Exclude(TFormStateItem::fsShowing);
      throw;
    }
    FFormState.Exclude(TFormStateItem::fsShowing);
    PlaceOnShow();
    HandleNeeded();
    TWinControl::SetVisible(true);
    // The flag of the form active so far is cleared directly. It hears CM_DEACTIVATE a little
    // later, from Screen->SetActiveForm.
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
      // The focus is given up only when it lies on this form or on a control inside it, so hiding
      // a form in the background takes nothing from another.
      if (focus == Handle() || (FindControl(focus) && ContainsControl(FindControl(focus)))) Sys().SetFocus(0);
      if (Sys().GetActiveWindow() == Handle()) Sys().SetActiveWindow(0);
    }
    if (Screen && Screen->ActiveForm() == this) Screen->SetActiveForm(nullptr);
  }
}

// Takes the steps of SetVisible that make a form active, but leaves out ActivateFocus: the press
// that led here settles the focus in MouseInput.
void TCustomForm::ActivateByInput() {
  if (Screen && Screen->ActiveForm() && Screen->ActiveForm() != this) Screen->ActiveForm()->FActive = false;
  Sys().SetActiveWindow(Handle());
  FActive = true;
  if (Screen) Screen->SetActiveForm(this);
  if (OnActivate) OnActivate(this);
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
  // A modal form is not closed here. The loop in ShowModal sees the result and calls CloseModal,
  // which asks CloseQuery and runs OnClose.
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
    // Setting FModalResult back to mrNone is the veto that keeps the modal loop running. A refused
    // CloseQuery, caNone from OnClose and an exception all end that way.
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

// Posted instead of freeing at once, since the form may be in the middle of one of its own
// handlers. Dispatch frees it when CM_RELEASE arrives.
void TCustomForm::Release() { Sys().PostMessage(Handle(), CM_RELEASE, 0, 0); }

TModalResult TCustomForm::ShowModal() {
  // The form must be hidden, enabled and not already modal, because the loop shows it itself and
  // hides it at the end.
  if (FVisible || !FEnabled || FFormState.Contains(TFormStateItem::fsModal))
    throw EInvalidOperation("Cannot make a visible window modal");
  const KeloSysTable& sys = Sys();
  // The window holding the mouse leaves its mouse mode.
  if (HWND capture = sys.GetCapture()) {
    sys.ReleaseCapture();
    sys.SendMessage(capture, WM_CANCELMODE, 0, 0);
  }
  FFormState.Include(TFormStateItem::fsModal);
  // The active form and the focus are noted before Show, which changes both.
  TCustomForm* prevActive = Screen ? Screen->ActiveForm() : nullptr;
  HWND prevActiveHandle = prevActive ? prevActive->Handle() : 0;
  HWND prevFocus = sys.GetFocus();
  // The other windows of this copy take no input while the form is modal.
  std::vector<HWND> disabled;
  if (Screen)
    for (Integer i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* f = Screen->Forms(i);
      // Just the windows that are enabled now are noted. When modal forms are nested, the inner
      // one thus does not enable windows the outer one had disabled.
      if (f == this || !f->Visible() || !f->HandleAllocated() || !sys.IsWindowEnabled(f->Handle())) continue;
      sys.EnableWindow(f->Handle(), 0);
      disabled.push_back(f->Handle());
    }
  // Called on both the normal and the failing way out. prevActive may have been freed meanwhile,
  // so it is used only after its handle still leads to the same object. The windows are enabled
  // before the focus returns to one of them.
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
    // Each push needs its pop, which is why the loop has a try of its own. A failure in Show comes
    // before the push and must not pop.
    sys.ModalPush(Handle(), cls.c_str(), cap.c_str());
    try {
      // A result set while the form was being shown does not count.
      FModalResult = mrNone;
      for (;;) {
        // The queue is emptied before the result is tested and the next action is fetched, so the
        // effects of the last action are complete by then.
        Application->ProcessMessages();
        if (Application->Terminated()) FModalResult = mrCancel;
        if (FModalResult != mrNone) {
          CloseModal();
          // CloseModal may have set the result back to mrNone. The loop then goes on with the next
          // action.
          if (FModalResult != mrNone) break;
        }
        KeloInputAction action{};
        if (!sys.ModalNextAction(&action) || action.Kind == kaNone) {
          // With neither a result nor further input the loop could never end, so it either throws
          // or cancels here.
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
          // HandleException throws EModalDriverMissing again, so missing input in a nested dialog
          // ends the outer loops as well instead of being reported as a message.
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
      // A second exception while hiding is dropped, so restore still runs and the first one goes
      // on to the caller.
      if (FVisible) Hide();
    } catch (...) {
    }
    restore();
    throw;
  }
  restore();
  return result;
}

void TCustomForm::SendCancelMode(TControl* sender) {
  // The control that takes over is passed along and is itself left out. The capture holder is told
  // separately, unless it is the active control, which would otherwise hear the message twice.
  if (FActive && FActiveControl && FActiveControl != sender)
    FActiveControl->Perform(CM_CANCELMODE, 0, reinterpret_cast<intptr_t>(sender));
  if (TWinControl* capture = FindControl(Sys().GetCapture()); capture && capture != sender && capture != FActiveControl)
    capture->Perform(CM_CANCELMODE, 0, reinterpret_cast<intptr_t>(sender));
}

bool TCustomForm::IsShortCut(TMessage& message) {
  bool handled = false;
  if (OnShortCut) OnShortCut(message, handled);
  return handled;
}

void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_DIALOGKEY:
      // GetKeyState is negative while a key is down, so this branch is for keys without Alt. With
      // Alt held, the key goes to the base class.
      if (Sys().GetKeyState(VK_MENU) >= 0) {
        Word key = Word(m.WParam);
        if (key == VK_TAB && Sys().GetKeyState(VK_CONTROL) >= 0) {
          SelectNext(FActiveControl, Sys().GetKeyState(VK_SHIFT) >= 0, true);
          m.Result = 1;
          return;
        }
        if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
          if (FActiveControl && FActiveControl->Parent()) {
            // Arrow keys move among the children of the active control's parent, and the final
            // false lets them reach controls that are no tab stops. Right and Down go forward,
            // Left and Up back.
            FActiveControl->Parent()->SelectNext(FActiveControl, key == VK_RIGHT || key == VK_DOWN, false);
            m.Result = 1;
          }
          return;
        }
      }
      TScrollingWinControl::Dispatch(m);
      return;
    case WM_CLOSE:
      Close();
      return;
    case CM_RELEASE:
      // The form no longer exists after this call, so nothing of it may be used before the return.
      Free();
      return;
    default:
      TScrollingWinControl::Dispatch(m);
  }
}

// ---- input from the modal driver -----------------------------------------

void TCustomForm::PerformInput(const KeloInputAction& a) {
  switch (a.Kind) {
    case kaMouseDown: MouseInput(TPoint{a.X, a.Y}, true, false); break;
    case kaMouseUp: MouseInput(TPoint{a.X, a.Y}, false, true); break;
    case kaClick: MouseInput(TPoint{a.X, a.Y}, true, true); break;
    case kaMouseMove: MouseMoveInput(TPoint{a.X, a.Y}); break;
    case kaRightDown: MouseInput(TPoint{a.X, a.Y}, true, false, TMouseButton::mbRight); break;
    case kaRightUp: MouseInput(TPoint{a.X, a.Y}, false, true, TMouseButton::mbRight); break;
    case kaRightClick: MouseInput(TPoint{a.X, a.Y}, true, true, TMouseButton::mbRight); break;
    case kaDoubleClick:
      // Two complete clicks at the same point. ClassifyButtonDown in MouseInput settles which
      // message the second press becomes.
      MouseInput(TPoint{a.X, a.Y}, true, true);
      MouseInput(TPoint{a.X, a.Y}, true, true);
      break;
    case kaWheel: WheelInput(TPoint{a.X, a.Y}, a.Delta); break;
    case kaWait: WaitInput(a.Key); break;
    case kaClickControl: {
      String name = a.Text ? a.Text : "";
      // By name, else by caption (for dialogs whose controls have none).
      auto* c = dynamic_cast<TControl*>(FindComponent(name));
      for (Integer i = 0; !c && i < ComponentCount(); ++i) {
        auto* candidate = dynamic_cast<TControl*>(Components(i));
        if (candidate && candidate->Caption() == name && candidate->Visible()) c = candidate;
      }
      // A component found by name may sit on another form, since owner and parent can differ, so
      // the parent form is checked too.
      if (!c || GetParentForm(c) != this)
        throw EInvalidOperation(Format("No control named %s on %s", {name, ClassName()}));
      // The click goes to the middle of the client area and takes the normal mouse path, so a
      // control lying on top there receives it instead.
      TPoint o = c->ClientOriginInForm();
      MouseInput(TPoint{o.X + c->ClientWidth() / 2, o.Y + c->ClientHeight() / 2}, true, true);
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
        // A lead byte at the very end of the text has no partner and is handled as a single
        // character below.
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
          // A character for which SysCharToKey finds no key arrives as WM_CHAR alone, without
          // key-down or key-up. The focus is looked up for each character, as the one before may
          // have moved it.
          Sys().PostMessage(Sys().GetFocus() ? Sys().GetFocus() : Handle(), WM_CHAR, ch, 0);
          Application->ProcessMessages();
        }
      }
      break;
    }
    case kaClose:
      // Posted and then dispatched, so the form closes through WM_CLOSE and Close, with the same
      // questions as any other closing.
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
  // A disabled form, such as one behind a modal form, takes no input. The mouse and wheel methods
  // test the same.
  if (!Sys().IsWindowEnabled(Handle())) return;
  TModifierKeys modifiers(shift);
  bool alt = (shift & 4) != 0;
  // Called again for the release, because handling the key-down may have moved the focus or
  // destroyed the window that had it.
  auto target = [this] {
    HWND f = Sys().GetFocus();
    return f && Sys().IsWindow(f) ? f : Handle();
  };
  if (down) {
    // The state changes before the message is posted, so a handler that asks GetKeyState finds the
    // key held, and at the release finds it up.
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

namespace {

// The mouse buttons and keys held, as mouse messages carry them.
intptr_t MouseKeys() {
  // With the left button and Ctrl held the result is MK_LBUTTON | MK_CONTROL, 1 | 8 = 9.
  intptr_t k = 0;
  if (Sys().GetKeyState(VK_LBUTTON) < 0) k |= MK_LBUTTON;
  if (Sys().GetKeyState(VK_RBUTTON) < 0) k |= MK_RBUTTON;
  if (Sys().GetKeyState(VK_SHIFT) < 0) k |= MK_SHIFT;
  if (Sys().GetKeyState(VK_CONTROL) < 0) k |= MK_CONTROL;
  return k;
}

// Every visible pop-up window below w in the control tree, last on top.
void ShownPopups(TWinControl* w, std::vector<TWinControl*>& out) {
  for (Integer i = 0; i < w->ControlCount(); ++i) {
    auto* c = dynamic_cast<TWinControl*>(w->Controls(i));
    if (!c) continue;
    // Added before its own children are searched, so a search from the back meets a nested pop-up
    // before the one that holds it. The search also goes on below hidden and ordinary controls.
    if (c->IsPopup() && c->Visible()) out.push_back(c);
    ShownPopups(c, out);
  }
}

// Shown stay-on-top forms other than self; appended last, so a search from
// the back finds them before self's pop-ups.
void ShownTopmostForms(TCustomForm* self, std::vector<TWinControl*>& out) {
  if (!Screen) return;
  for (Integer i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f != self && f->FormStyle() == TFormStyle::fsStayOnTop && f->Visible() && f->HandleAllocated() &&
        Sys().IsWindowEnabled(f->Handle()))
      out.push_back(f);
  }
}

bool InWindow(TWinControl* w, TPoint screen) {
  TRect r;
  return GetWindowRect(w->Handle(), r) && r.Contains(screen);
}

// The deepest visible enabled control under a screen point, starting at a
// top-level window; graphic controls included.
TControl* ControlUnder(TWinControl* top, TPoint screen) {
  TControl* target = top;
  for (;;) {
    auto* w = dynamic_cast<TWinControl*>(target);
    if (!w) break;
    TPoint local = w->ScreenToClient(screen);
    if (!w->ClientRect().Contains(local)) break;  // the non-client area
    TControl* c = nullptr;
    // From the last child to the first, since later children lie on top of earlier ones.
    for (Integer i = w->ControlCount() - 1; i >= 0 && !c; --i) {
      TControl* cand = w->Controls(i);
      auto* cw = dynamic_cast<TWinControl*>(cand);
      // Shown pop-ups were already tried as windows of their own in TopWindowAt. Hidden and
      // disabled controls let the point through to what lies beneath them.
      if (!cand->Visible() || !cand->Enabled() || (cw && cw->IsPopup())) continue;
      if (cand->BoundsRect().Contains(local)) c = cand;
    }
    if (!c) break;
    target = c;
  }
  return target;
}

// The top-level window that takes input at a screen point: the form's
// shown pop-up or stay-on-top form there, else the form itself.
TWinControl* TopWindowAt(TCustomForm* form, TPoint screen) {
  std::vector<TWinControl*> windows;
  ShownPopups(form, windows);
  ShownTopmostForms(form, windows);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (InWindow(*it, screen)) return *it;
  return form;
}

// The control under a screen point among the form, its shown pop-ups and
// the forms that stay on top; nullptr outside all of them.
TControl* MouseTarget(TCustomForm* form, TPoint screen) {
  TWinControl* top = TopWindowAt(form, screen);
  // ControlUnder returns its starting window even for a point outside it, so the form has to be
  // tested first. Another top window was already matched by InWindow.
  return top != form || InWindow(form, screen) ? ControlUnder(top, screen) : nullptr;
}

// The control under a screen point (outside every window: the deepest one
// at the form's edge), and the window that receives its messages.
TControl* InputTarget(TCustomForm* form, TPoint screen, TWinControl*& win) {
  TControl* target = ControlUnder(TopWindowAt(form, screen), screen);
  win = dynamic_cast<TWinControl*>(target);
  // A control without a window was found as somebody's child, so it has a parent, and that window
  // receives its messages.
  if (!win) win = target->Parent();
  return target;
}

}  // namespace

// Returns true when the point lies on one of the bars, also when the bar has no thumb and no
// message is sent.
bool TCustomForm::ScrollBarInput(TWinControl* w, TPoint screen) {
  TPoint p = w->ScreenToClient(screen);
  for (int bar : {SB_VERT, SB_HORZ}) {
    TScrollBarParts parts;
    if (!GetScrollBarParts(w, bar, parts) || !parts.Bar.Contains(p)) continue;
    uint32_t msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    bool vert = bar == SB_VERT;
    uint32_t code;
    if (parts.LineUp.Contains(p)) code = SB_LINEUP;
    else if (parts.LineDown.Contains(p)) code = SB_LINEDOWN;
    else if (parts.Thumb.Contains(p)) {
      TScrollInfo si;
      si.fMask = SIF_POS;
      GetScrollInfo(w->Handle(), bar, si);
      // Keeps how far inside the thumb the mouse took hold, so the thumb does not jump. A press at
      // 57 on a thumb that starts at 50 stores 7, which MouseMoveInput subtracts again.
      FThumbDrag = TThumbDrag{w->Handle(), bar, vert ? p.Y - parts.Thumb.Top : p.X - parts.Thumb.Left, si.nPos};
      Sys().PostMessage(w->Handle(), msg, MakeLong(SB_THUMBTRACK, si.nPos), 0);
      Application->ProcessMessages();
      return true;
    } else if (parts.Thumb.IsEmpty()) return true;
    else if (vert ? p.Y < parts.Thumb.Top : p.X < parts.Thumb.Left) code = SB_PAGEUP;
    else code = SB_PAGEDOWN;
    // Remembered so that the release sends SB_ENDSCROLL to this window wherever the mouse is by
    // then.
    FBarPress = TBarPress{w->Handle(), bar};
    Sys().PostMessage(w->Handle(), msg, MakeLong(Integer(code), 0), 0);
    Application->ProcessMessages();
    return true;
  }
  return false;
}

// The point is in this form's client coordinates. A press goes to the capture holder, or else to
// the window under the point after hit test, activation and focus. A release first ends a thumb
// drag or a bar press, then goes to the capture holder, then to the window under the point.
void TCustomForm::MouseInput(TPoint point, bool down, bool up, TMouseButton button) {
  if (!Sys().IsWindowEnabled(Handle())) return;
  TPoint screen = ClientToScreen(point);
  Sys().SetCursorPos(screen.X, screen.Y);
  bool left = button == TMouseButton::mbLeft;
  uint32_t downMsg = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, upMsg = left ? WM_LBUTTONUP : WM_RBUTTONUP;
  uint16_t vk = left ? VK_LBUTTON : VK_RBUTTON;
  if (down) {
    SetMouseControl(MouseTarget(this, screen));
    // The capture holder takes presses too.
    if (TWinControl* cw = FindControl(Sys().GetCapture())) {
      Sys().SetKeyState(vk, 1);
      TPoint local = cw->ScreenToClient(screen);
      uint32_t msg = Sys().ClassifyButtonDown(cw->Handle(), downMsg, screen.X, screen.Y);
      Sys().PostMessage(cw->Handle(), msg, MouseKeys(), PointToLParam(local.X, local.Y));
      Application->ProcessMessages();
      // The release takes a call of its own, which tests again whether the form is enabled and
      // finds the capture as the press left it.
      if (up) MouseInput(point, false, true, button);
      return;
    }
    TWinControl* win = nullptr;
    TControl* target = InputTarget(this, screen, win);
    intptr_t hit = Sys().SendMessage(win->Handle(), WM_NCHITTEST, 0, PointToLParam(screen.X, screen.Y));
    // The target differs from win only for a control without a window, and such a control was
    // found inside the client area. So just a window's own frame can count as non-client here.
    if (win == target && hit != HTCLIENT) {
      // The non-client area: a scroll bar takes the press; a border none.
      if (left) ScrollBarInput(win, screen);
      if (up) MouseInput(point, false, true, button);
      return;
    }
    // The pressed window hears of the press before anything else happens
    // (WParam: its top-level window; LParam: the hit code and the button
    // message); the answer is not used.
    {
      TWinControl* top = win;
      while (top->Parent() && !top->IsPopup()) top = top->Parent();
      Sys().SendMessage(win->Handle(), WM_MOUSEACTIVATE, intptr_t(top->Handle()), MakeLong(Integer(hit), Integer(downMsg)));
    }
    // A press on a form that is not the active one activates it first, as
    // the native window manager does (the form active before hears
    // CM_DEACTIVATE).
    if (TCustomForm* pressed = GetParentForm(target); pressed && !pressed->FActive && pressed->Visible())
      pressed->ActivateByInput();
    // Right presses, and controls that take no focus on a click, leave the focus where it is. So
    // does a press on the control that already has it.
    if (auto* w = dynamic_cast<TWinControl*>(target); left && w && w->TakesFocusOnClick() && !w->Focused()) {
      // The control losing the focus to this press leaves its mouse mode
      // first, as it would before the pressed window took the focus.
      if (TCustomForm* form = GetParentForm(target)) form->SendCancelMode(target);
      try {
        w->SetFocus();
      } catch (...) {
        Application->HandleException(this);
      }
      // No click on a control that could not take the focus.
      if (!w->Focused()) return;
    }
    // Set after the focus has settled and before MouseKeys reads it, so the press message carries
    // its own button.
    Sys().SetKeyState(vk, 1);
    TPoint local = win->ScreenToClient(screen);
    uint32_t msg = Sys().ClassifyButtonDown(win->Handle(), downMsg, screen.X, screen.Y);
    Sys().PostMessage(win->Handle(), msg, MouseKeys(), PointToLParam(local.X, local.Y));
    Application->ProcessMessages();
  }
  if (up) {
    // Already up when MouseKeys is read, so the release message no longer carries this button.
    Sys().SetKeyState(vk, 0);
    if (left && FThumbDrag.Wnd) {
      // Copied and cleared before messages are processed, so input that a handler causes does not
      // meet the finished drag.
      TThumbDrag d = FThumbDrag;
      FThumbDrag = TThumbDrag{};
      uint32_t msg = d.Bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
      Sys().PostMessage(d.Wnd, msg, MakeLong(SB_THUMBPOSITION, d.Pos), 0);
      Sys().PostMessage(d.Wnd, msg, MakeLong(SB_ENDSCROLL, 0), 0);
      Application->ProcessMessages();
      return;
    }
    if (left && FBarPress.Wnd) {
      TBarPress b = FBarPress;
      FBarPress = TBarPress{};
      Sys().PostMessage(b.Wnd, b.Bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MakeLong(SB_ENDSCROLL, 0), 0);
      Application->ProcessMessages();
      return;
    }
    HWND capture = Sys().GetCapture();
    if (TWinControl* cw = FindControl(capture)) {
      TPoint local = cw->ScreenToClient(screen);
      Sys().PostMessage(capture, upMsg, MouseKeys(), PointToLParam(local.X, local.Y));
    } else {
      TWinControl* win = nullptr;
      InputTarget(this, screen, win);
      TPoint local = win->ScreenToClient(screen);
      Sys().PostMessage(win->Handle(), upMsg, MouseKeys(), PointToLParam(local.X, local.Y));
    }
    Application->ProcessMessages();
  }
}

void TCustomForm::MouseMoveInput(TPoint point) {
  if (!Sys().IsWindowEnabled(Handle())) return;
  TPoint screen = ClientToScreen(point);
  Sys().SetCursorPos(screen.X, screen.Y);
  if (FThumbDrag.Wnd) {
    TWinControl* w = FindControl(FThumbDrag.Wnd);
    TScrollBarParts parts;
    if (!w || !GetScrollBarParts(w, FThumbDrag.Bar, parts)) return;
    TPoint p = w->ScreenToClient(screen);
    bool vert = FThumbDrag.Bar == SB_VERT;
    // Where the thumb should start within the track. With the mouse at 60, the track from 16 and
    // Grab 7 this is 60 - 16 - 7 = 37, which ScrollPosFromThumb turns into a position.
    Integer offset = (vert ? p.Y - parts.Track.Top : p.X - parts.Track.Left) - FThumbDrag.Grab;
    FThumbDrag.Pos = ScrollPosFromThumb(w, FThumbDrag.Bar, offset);
    TScrollInfo si;
    si.fMask = SIF_TRACKPOS;
    // The message has room for 16 bits of the position. The full value is left in the bar for
    // handlers that ask for it.
    si.nTrackPos = FThumbDrag.Pos;
    SetScrollInfo(FThumbDrag.Wnd, FThumbDrag.Bar, si, false);
    Sys().PostMessage(FThumbDrag.Wnd, vert ? WM_VSCROLL : WM_HSCROLL, MakeLong(SB_THUMBTRACK, FThumbDrag.Pos), 0);
    Application->ProcessMessages();
    return;
  }
  // Whoever holds the capture, the control under the mouse is told when the
  // mouse comes onto it and when it goes (also out of every window).
  SetMouseControl(MouseTarget(this, screen));
  HWND capture = Sys().GetCapture();
  TWinControl* win = FindControl(capture);
  // The hit test and WM_SETCURSOR are left out while a control holds the capture, as Windows does
  // it.
  if (!win) {
    InputTarget(this, screen, win);
    intptr_t hit = Sys().SendMessage(win->Handle(), WM_NCHITTEST, 0, PointToLParam(screen.X, screen.Y));
    Sys().SendMessage(win->Handle(), WM_SETCURSOR, intptr_t(win->Handle()), MakeLong(Integer(hit), WM_MOUSEMOVE));
  }
  TPoint local = win->ScreenToClient(screen);
  Sys().PostMessage(win->Handle(), WM_MOUSEMOVE, MouseKeys(), PointToLParam(local.X, local.Y));
  Application->ProcessMessages();
}

void TCustomForm::WheelInput(TPoint point, Integer delta) {
  if (!Sys().IsWindowEnabled(Handle())) return;
  TPoint screen = ClientToScreen(point);
  Sys().SetCursorPos(screen.X, screen.Y);
  // The wheel turns for the window with the focus.
  HWND target = Sys().GetFocus() && Sys().IsWindow(Sys().GetFocus()) ? Sys().GetFocus() : Handle();
  // The keys are in the low word and the turn in the high word. The point is in screen
  // coordinates, unlike in the button and move messages, which use client coordinates.
  Sys().PostMessage(target, WM_MOUSEWHEEL, MakeLong(Integer(MouseKeys()), delta), PointToLParam(screen.X, screen.Y));
  Application->ProcessMessages();
}

void TCustomForm::WaitInput(uint32_t milliseconds) {
  Application->ProcessMessages();
  uint32_t left = milliseconds;
  while (left > 0) {
    uint32_t next = Sys().NextTimerDelay();
    // Goes from timer to timer, so each fires at its own time and can set further ones. Waiting
    // 250 with a timer every 100 takes steps of 100, 100 and 50. The minimum of 1 keeps a timer
    // that is due at once from stalling the loop.
    uint32_t step = std::min(left, std::max<uint32_t>(next, 1));
    SysAdvanceClock(step);
    left -= step;
    Application->ProcessMessages();
  }
}

// ---- builders ------------------------------------------------------------

void TReader::ReadPrefix(const String&, const String&) {}

TComponent* TReader::CreateComponent(TComponentClass cls, const String& name) {
  ReadPrefix(cls->ClassName(), name);
  // The handler may put another class in place of cls or clear it, so the test for null follows.
  // On entry cls must not be null, as its name is asked for above.
  if (OnFindComponentClass) OnFindComponentClass(this, cls->ClassName(), cls);
  if (!cls) throw EClassNotFound(Format("Class %s not found", {name}));
  TComponent* c = cls->Create(FRoot);
  try {
    // If the name is refused, the new component is freed again, so it does not stay behind under
    // FRoot.
    c->SetName(name);
  } catch (...) {
    c->Free();
    throw;
  }
  FLoaded.push_back(c);
  return c;
}

// Registering a second builder for the same class replaces the first.
void RegisterFormBuilder(TComponentClass cls, TFormBuilder builder) {
  if (!gBuilders) gBuilders = new std::map<TComponentClass, TFormBuilder>;
  (*gBuilders)[cls] = builder;
}

TFormBuilder FindFormBuilder(TComponentClass cls) {
  if (!gBuilders) return nullptr;
  auto it = gBuilders->find(cls);
  return it == gBuilders->end() ? nullptr : it->second;
}

// Collects builders from the instance's class upwards and runs them in reverse, so an ancestor's
// components exist before a derived class builds on them. With B derived from A and A from
// rootAncestor, the list is B, A and the calls are A, B. Classes without a builder are skipped,
// and rootAncestor itself is left out.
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
  // The control sees the key first, under a number shifted by CN_BASE. A nonzero answer uses the
  // key up: ProcessMessage then neither translates nor dispatches it, so no character message
  // follows.
  return Sys().SendMessage(msg.Hwnd, CN_BASE + msg.Message, msg.WParam, msg.LParam) != 0;
}

bool TApplication::ProcessMessage() {
  KeloMsg msg{};
  if (!Sys().PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) return false;
  if (msg.Message == WM_QUIT) {
    // Quit counts as a handled message, so ProcessMessages goes on until the queue is empty.
    // ShowModal looks at Terminated afterwards.
    FTerminated = true;
    return true;
  }
  if (!IsKeyMsg(msg)) {
    Sys().TranslateMessage(&msg);
    Sys().DispatchMessage(&msg);
  }
  return true;
}

void TApplication::Deactivate() {
  if (Screen) {
    std::vector<TCustomForm*> forms;
    for (Integer i = 0; i < Screen->FormCount(); ++i) forms.push_back(Screen->Forms(i));
    for (TCustomForm* f : forms)
      if (f->Visible()) f->Perform(CM_DEACTIVATE);
  }
  if (OnDeactivate) OnDeactivate(this);
}

void TApplication::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

// To be called from within a catch block: the bare throw brings back the exception being handled,
// and its type picks the branch. With none being handled, the program would end there. EAbort is
// dropped in silence.
void TApplication::HandleException(TObject* sender) {
  try {
    throw;
  } catch (const EModalDriverMissing&) {
    // Not reported but passed on, so that it leaves every modal loop around it.
    throw;
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    if (OnException) OnException(sender, e);
    else ShowException(e);
  } catch (const std::exception& e) {
    // Foreign exceptions are wrapped, so OnException and ShowException have just one type to deal
    // with.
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
  // Letters, digits and GBK lead bytes are greater than '.', so "Disk full" becomes "Disk full.",
  // while a text that ends in '!' or '.' stays as it is.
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

void TScreen::SetCursor(TCursor v) {
  FCursor = v;
  if (v != crDefault) Sys().SetCursor(v);
}

void TScreen::SetActiveForm(TCustomForm* form) {
  TCustomForm* old = FActiveForm;
  // The new form is stored before the old one hears of it. A TToolWindow closes itself on
  // CM_DEACTIVATE, and since it is no longer the active form by then, its hiding does not clear
  // the new one.
  FActiveForm = form;
  if (old && old != form && std::find(FForms.begin(), FForms.end(), old) != FForms.end())
    old->Perform(CM_DEACTIVATE);
}

void TScreen::AddForm(TCustomForm* form) {
  if (std::find(FForms.begin(), FForms.end(), form) == FForms.end()) FForms.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
  std::erase(FForms, form);
  if (FActiveForm == form) FActiveForm = nullptr;
}

// ---- scrolling containers ------------------------------------------------

void TControlScrollBar::SetPosition(Integer v) {
  v = std::clamp(v, 0, MaxPosition());
  if (v == FPosition) return;
  // The content moves against the position: going from 10 to 30 gives 10 - 30 = -20, so the
  // children move 20 pixels up or left.
  Integer delta = FPosition - v;
  // Stored before ScrollBy, because AlignControls runs in there and AlignClientRect reads the
  // position.
  FPosition = v;
  if (FKind == TScrollBarKind::sbHorizontal) FControl->ScrollBy(delta, 0);
  else FControl->ScrollBy(0, delta);
  Update(IsScrollBarVisible());
}

void TControlScrollBar::SetRange(Integer v) {
  FRange = std::max(v, 0);
  FControl->UpdateScrollBars();
}

void TControlScrollBar::SetMargin(Integer v) {
  FMargin = std::max(v, 0);
  FControl->CalcAutoRange();
}

void TControlScrollBar::SetVisible(bool v) {
  FVisible = v;
  FControl->UpdateScrollBars();
}

Integer TControlScrollBar::ControlSize() const {
  return FKind == TScrollBarKind::sbHorizontal ? FControl->ClientWidth() : FControl->ClientHeight();
}

// With a range of 500 and a client of 200 the position can go up to 300. Content that fits gives
// 0, so it cannot be scrolled.
Integer TControlScrollBar::MaxPosition() const { return std::max(FRange - ControlSize(), 0); }

bool TControlScrollBar::IsScrollBarVisible() const {
  return FControl->HandleAllocated() &&
         Sys().IsScrollBarVisible(FControl->Handle(), FKind == TScrollBarKind::sbHorizontal ? SB_HORZ : SB_VERT);
}

void TControlScrollBar::Update(bool show) {
  if (!FControl->HandleAllocated()) return;
  int bar = FKind == TScrollBarKind::sbHorizontal ? SB_HORZ : SB_VERT;
  TScrollInfo info;
  info.fMask = SIF_ALL;
  info.nMin = 0;
  info.nMax = FVisible && FRange > 0 ? FRange - 1 : 0;
  info.nPage = uint32_t(FVisible && FRange > 0 ? ControlSize() + 1 : 0);
  info.nPos = FPosition;
  SetScrollInfo(FControl->Handle(), bar, info, true);
  // The window's own rule for a page against a range is off by one from
  // the control's: the control's decision stands.
  ShowScrollBar(FControl->Handle(), bar, show);
}

void TControlScrollBar::ScrollMessage(TMessage& m) {
  Integer pos = FPosition;
  // A page is three quarters of the client, so part of the old view stays visible: 200 gives 150.
  // The minimum of 1 lets a tiny client still move.
  Integer page = std::max(ControlSize() * 3 / 4, 1);
  switch (uint32_t(LoWord(m.WParam))) {
    case SB_LINEUP: pos -= FIncrement; break;
    case SB_LINEDOWN: pos += FIncrement; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    // The position travels as a signed 16-bit number, so a message can carry at most 32767.
    // SetPosition clamps whatever the cases here yield.
    case SB_THUMBPOSITION: pos = int16_t(HiWord(m.WParam)); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = MaxPosition(); break;
    default: return;
  }
  SetPosition(pos);
}

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner),
      FHorzScrollBar(MakeOwned<TControlScrollBar>(this, TScrollBarKind::sbHorizontal)),
      FVertScrollBar(MakeOwned<TControlScrollBar>(this, TScrollBarKind::sbVertical)) {}

void TScrollingWinControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.Style |= WS_HSCROLL | WS_VSCROLL;
}

void TScrollingWinControl::CreateWnd() {
  TWinControl::CreateWnd();
  // A newly made window starts with both bars, as its style asks for them, so they are decided
  // again each time a window is made.
  UpdateScrollBars();
}

void TScrollingWinControl::SetAutoScroll(bool v) {
  FAutoScroll = v;
  // Written to the fields directly, since SetRange would update the bars once for each of the two.
  if (!v) FHorzScrollBar->FRange = FVertScrollBar->FRange = 0;
  if (v) CalcAutoRange();
  else UpdateScrollBars();
}

void TScrollingWinControl::ScrollBy(Integer dx, Integer dy) {
  if (dx == 0 && dy == 0) return;
  // Moving a child can come back through ChildBoundsChanged. The flag keeps the range from being
  // worked out while some children have moved and others have not.
  FScrolling = true;
  try {
    // Aligned children take their places from the scrolled area anew.
    for (Integer i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (c->Align() != TAlign::alNone) continue;
      c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    }
    AlignControls();
  } catch (...) {
    FScrolling = false;
    throw;
  }
  FScrolling = false;
  Invalidate();
}

TRect TScrollingWinControl::AlignClientRect() const {
  if (!FAutoScroll) return ClientRect();
  const Integer h = FHorzScrollBar->FPosition, v = FVertScrollBar->FPosition;
  // Spans the whole scrolled area, shifted by the position. With client 200 x 100, ranges 200 and
  // 300 and a vertical position of 40, it goes from (0, -40) to (200, 260).
  return TRect{-h, -v, -h + std::max(FHorzScrollBar->FRange, ClientWidth()),
               -v + std::max(FVertScrollBar->FRange, ClientHeight())};
}

TPoint TScrollingWinControl::AnchorExtent() const {
  if (!FAutoScroll) return TPoint{ClientWidth(), ClientHeight()};
  const TPoint need = ContentExtent(TPoint{FHorzScrollBar->FPosition, FVertScrollBar->FPosition});
  return TPoint{std::max(need.X, ClientWidth()), std::max(need.Y, ClientHeight())};
}

void TScrollingWinControl::ChildBoundsChanged(TControl*) {
  if (!FScrolling) CalcAutoRange();
}

void TScrollingWinControl::CalcAutoRange() {
  // Showing or hiding a bar changes the client size, which can move children and lead back here
  // while UpdateScrollBars is still at work.
  if (!FAutoScroll || FUpdatingScrollBars) return;
  const TPoint need = ContentExtent(TPoint{FHorzScrollBar->FPosition, FVertScrollBar->FPosition});
  Integer right = need.X, bottom = need.Y;
  // The margin is added just when there is content: 300 with a margin of 10 gives 310, while an
  // empty container keeps 0 and needs no bar.
  FHorzScrollBar->FRange = right > 0 ? right + FHorzScrollBar->FMargin : 0;
  FVertScrollBar->FRange = bottom > 0 ? bottom + FVertScrollBar->FMargin : 0;
  UpdateScrollBars();
}

void TScrollingWinControl::UpdateScrollBars() {
  // Switching a bar can resize the client and bring WM_SIZE, whose handler calls this method
  // again. The flag ends that recursion.
  if (FUpdatingScrollBars) return;
  FUpdatingScrollBars = true;
  try {
    if (HandleAllocated()) {
      // Decided from the client area without bars (a window made with the
      // bars' styles starts with both shown, and a bar's own width must not
      // call for it): one bar narrows the client and may call for the other.
      const Integer cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
      const Integer fullW = ClientWidth() + (Sys().IsScrollBarVisible(Handle(), SB_VERT) ? cx : 0);
      const Integer fullH = ClientHeight() + (Sys().IsScrollBarVisible(Handle(), SB_HORZ) ? cy : 0);
      auto needs = [](const TControlScrollBar* b, Integer room) { return b->FVisible && b->FRange > room; };
      // With bars 17 wide, room for 200 x 100 and ranges 210 and 90, vert is false at first and
      // horz true. That bar leaves a height of 83, and as 90 > 83, the vertical bar is needed
      // after all.
      bool vert = needs(FVertScrollBar.get(), fullH);
      const bool horz = needs(FHorzScrollBar.get(), fullW - (vert ? cx : 0));
      if (horz && !vert) vert = needs(FVertScrollBar.get(), fullH - cy);
      ShowScrollBar(Handle(), SB_HORZ, horz);
      ShowScrollBar(Handle(), SB_VERT, vert);
      FHorzScrollBar->Update(horz);
      FVertScrollBar->Update(vert);
    }
  } catch (...) {
    FUpdatingScrollBars = false;
    throw;
  }
  FUpdatingScrollBars = false;
  UpdateClientSize();
  // A grown client may leave a position beyond the end.
  for (TControlScrollBar* bar : {FHorzScrollBar.get(), FVertScrollBar.get()})
    if (bar->FPosition > bar->MaxPosition()) bar->SetPosition(bar->MaxPosition());
}

void TScrollingWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_HSCROLL: FHorzScrollBar->ScrollMessage(m); return;
    case WM_VSCROLL: FVertScrollBar->ScrollMessage(m); return;
    case WM_SIZE:
      // The base class goes first, so the new client size is known when the bars are decided.
      TWinControl::Dispatch(m);
      UpdateScrollBars();
      return;
    default: TWinControl::Dispatch(m);
  }
}

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
  FWidth = 185;
  FHeight = 41;
  FControlStyle = TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csSetCaption,
                                TControlStyleItem::csDoubleClicks};
}

void TScrollBox::SetBorderStyle(TBorderStyle v) {
  if (FBorderStyle == v) return;
  FBorderStyle = v;
  // The border is part of the window's styles, which CreateParams sets, so an existing window is
  // made again.
  if (HandleAllocated()) RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  if (FBorderStyle == TBorderStyle::bsSingle) {
    if (Ctl3D()) params.ExStyle |= WS_EX_CLIENTEDGE;
    else params.Style |= WS_BORDER;
  }
}

// ---- floating and tool windows -------------------------------------------

TCustomDockForm::TCustomDockForm(TComponent* owner) : TCustomForm(owner) {
  // Made in code, never from a form resource.
  FCreateNew = true;
  SetBorderStyle(TFormBorderStyle::bsSizeToolWin);
}

TToolWindow::TToolWindow(TComponent* owner) : TForm(owner) {
  SetBorderStyle(TFormBorderStyle::bsNone);
  SetFormStyle(TFormStyle::fsStayOnTop);
}

void TToolWindow::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // The form is borderless, and TCustomForm::CreateParams sets the tool window bit just for the
  // two tool border styles, so it is added here.
  params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
}

void TToolWindow::SetRelateForm(TCustomForm* v) {
  if (FRelateForm == v) return;
  // The related form is not owned. The free notification lets Notification clear the pointer when
  // that form goes, and it is withdrawn from the old form first.
  if (FRelateForm) FRelateForm->RemoveFreeNotification(this);
  FRelateForm = v;
  if (v) v->FreeNotification(this);
}

void TToolWindow::Notification(TComponent* component, TOperation operation) {
  TForm::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FRelateForm) FRelateForm = nullptr;
}

void TToolWindow::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_DEACTIVATE:
      // The window closes once another form becomes active. When it is being hidden,
      // Screen->SetActiveForm(nullptr) also brings this message, but Visible is already false by
      // then and Close is not called again.
      if (Visible()) Close();
      return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
      // Dialog keys are answered by the related form, although this window may be the active one.
      // The test against this prevents an endless recursion.
      if (FRelateForm && FRelateForm != this) {
        m.Result = FRelateForm->Perform(m.Msg, m.WParam, m.LParam);
        return;
      }
      TForm::Dispatch(m);
      return;
    default:
      TForm::Dispatch(m);
  }
}

// The cast relies on ManualFloat, which stores a host only after its dynamic_cast to TCustomForm
// has succeeded.
TCustomForm* TControl::HostDockSite() const { return static_cast<TCustomForm*>(FHostDockSite); }

void TControl::ManualFloat(const TRect& screenRect) {
  // The first floating makes a host, owned by this control; later calls use it again. The free
  // notification tells the control if the host goes first.
  if (!FHostDockSite) {
    TComponentClass cls = FFloatingDockSiteClass ? FFloatingDockSiteClass : ClassOf<TCustomDockForm>();
    TComponent* made = cls->Create(this);
    auto* form = dynamic_cast<TCustomForm*>(made);
    if (!form) {
      made->Free();
      throw EInvalidOperation("Floating dock site is not a form");
    }
    FHostDockSite = form;
    form->FreeNotification(this);
  }
  TCustomForm* host = HostDockSite();
  // screenRect is where the client area should lie, so the host is made larger by its insets. For
  // (100, 100)-(300, 250) and the 4, 19, 4, 4 of bsSizeToolWin, the host goes to (96, 81) and
  // measures 208 x 173.
  TRect in = host->NonClientInsets();
  host->SetBounds(screenRect.Left - in.Left, screenRect.Top - in.Top,
                  screenRect.Right - screenRect.Left + in.Left + in.Right,
                  screenRect.Bottom - screenRect.Top + in.Top + in.Bottom);
  // The parent changes first, because the bounds set next are relative to the host's client area.
  SetParent(host);
  SetBounds(0, 0, host->ClientWidth(), host->ClientHeight());
  if (FVisible) host->Show();
}

void FormsInitialize() {
  RegisterMetaClass<TCustomForm, TWinControl>("TCustomForm");
  RegisterMetaClass<TForm, TCustomForm>("TForm");
  RegisterMetaClass<TCustomDockForm, TCustomForm>("TCustomDockForm");
  RegisterMetaClass<TToolWindow, TForm>("TToolWindow");
  RegisterMetaClass<TScrollingWinControl, TWinControl>("TScrollingWinControl");
  RegisterMetaClass<TScrollBox, TScrollingWinControl>("TScrollBox");
  RegisterMetaClass<TApplication, TComponent>("TApplication");
  RegisterMetaClass<TScreen, TComponent>("TScreen");
  // Objects that already exist are kept, so a second call does not replace them.
  if (!Screen) Screen = Create<TScreen>(nullptr);
  if (!Application) Application = Create<TApplication>(nullptr);
  ApplicationHandleException = TNotifyEvent(Application, &TApplication::HandleException);
}

void FormsFinalize() {
  // Cleared first, as the hook is bound to the Application that is freed next.
  ApplicationHandleException = nullptr;
  FreeAndNil(Application);
  FreeAndNil(Screen);
  // A plug-in's copy is unloaded after this: its builders must not outlive it.
  delete gBuilders;
  gBuilders = nullptr;
}
