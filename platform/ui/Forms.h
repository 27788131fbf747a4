// Forms, the application object, the screen, and the loading protocol of
// forms built in code.
//
// Forms built in code: where the original read a form from its resources,
// each form class registers one builder per class level
// (RegisterFormBuilder). Creating a form (Create<TMyForm>(owner)) runs, in
// AfterConstruction: the loading state on the form; ReadState with a
// TReader, which runs the builders of the form's class chain below TForm,
// ancestors first; every component is made by the reader's one factory
// (TReader::CreateComponent: the class look-up event may substitute the
// class), owned by the form, in form-file order, its properties set through
// the ordinary setters while loading; then Loaded on the form and on every
// component in creation order; then Construct (the class's own
// construction work); then OnCreate. A form class (other than TForm) with
// no builder raises EResNotFound "找不到资源%s". CreateNewForm makes an empty
// form without builders (the original's CreateNew).
//
// Modal forms: ShowModal runs a nested loop. Each turn drains the queue
// (Application.ProcessMessages), closes the form when ModalResult is set
// (OnCloseQuery/OnClose may refuse), and otherwise asks the system layer's
// modal driver for the next input, which it carries out through the input
// pipeline (mouse down/up at a point, focusing first; keys; typed text).
// Without a driver (or when it has nothing left) the loop answers cancel
// when the system layer says so (the host stand-in) and otherwise raises
// EModalDriverMissing naming the form's class and caption; it never blocks.
//
// Exceptions raised while a message or an input is handled go to
// Application.HandleException: EAbort is silent, every other exception
// becomes a recorded error box, and the loop goes on. EModalDriverMissing is
// never turned into a box: it ends the test that forgot its driver.
#pragma once

#include <stdexcept>

#include "platform/sys/SysLayer.h"
#include "platform/ui/Controls.h"

constexpr Integer mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
                  mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;
using TModalResult = Integer;

enum class TPosition : uint8_t {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter,
  poOwnerFormCenter
};
enum class TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TFormStateItem : uint8_t { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = Set<TFormStateItem, 8>;
enum class TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
enum class TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

using TCloseEvent = Delegate<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = Delegate<void(TObject* Sender, bool& CanClose)>;
using TShortCutEvent = Delegate<void(TMessage& Msg, bool& Handled)>;

KELO_EXCEPTION(EResNotFound, Exception);

// A modal form found no driver for its input (tests only; see above).
class EModalDriverMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TReader;

// ---- scrolling containers ------------------------------------------------

enum class TScrollBarKind : uint8_t { sbHorizontal, sbVertical };
class TScrollingWinControl;

// One scroll bar of a scrolling container. Position scrolls the children
// (they keep their places in the scrolled area: a child at Left 0 shows at
// -Position); Range is the extent of the scrolled area (with AutoScroll:
// the children's far edge plus Margin). The bar shows while Visible and
// the range exceeds the client extent.
class TControlScrollBar : public TPersistent {
 public:
  TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind) : FControl(control), FKind(kind) {}
  TScrollBarKind Kind() const { return FKind; }
  Integer Position() const { return FPosition; }
  void SetPosition(Integer v);
  Integer Range() const { return FRange; }
  void SetRange(Integer v);
  Integer Increment() const { return FIncrement; }
  void SetIncrement(Integer v) { FIncrement = v < 1 ? 1 : v; }
  Integer Margin() const { return FMargin; }
  void SetMargin(Integer v);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  // The bar is shown now.
  bool IsScrollBarVisible() const;
  // The client extent along the bar.
  Integer ControlSize() const;
  // The largest position (range less the client extent, at least 0).
  Integer MaxPosition() const;

 private:
  friend class TScrollingWinControl;
  void ScrollMessage(TMessage& message);
  // Hands range, page and position to the window's bar and shows it or not.
  void Update(bool show);

  TScrollingWinControl* FControl;
  TScrollBarKind FKind;
  Integer FPosition = 0;
  Integer FRange = 0;
  Integer FIncrement = 8;
  Integer FMargin = 0;
  bool FVisible = true;
};

class TScrollingWinControl : public TWinControl {
 public:
  explicit TScrollingWinControl(TComponent* owner);
  TControlScrollBar* HorzScrollBar() const { return FHorzScrollBar.get(); }
  TControlScrollBar* VertScrollBar() const { return FVertScrollBar.get(); }
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool v);
  // Moves every child by (deltaX, deltaY) and repaints.
  void ScrollBy(Integer deltaX, Integer deltaY);
  void ChildBoundsChanged(TControl* child) override;
  void Dispatch(TMessage& message) override;
  // AutoScroll: each range from the children's far edges (ContentExtent).
  void CalcAutoRange();
  TRect AlignClientRect() const override;
  TPoint AnchorExtent() const override;
  bool ScrollsOwnContent() const override { return FAutoScroll; }

 protected:
  void CreateWnd() override;
  void CreateParams(TCreateParams& params) override;

 private:
  friend class TControlScrollBar;
  void UpdateScrollBars();
  TOwned<TControlScrollBar> FHorzScrollBar;
  TOwned<TControlScrollBar> FVertScrollBar;
  bool FAutoScroll = true;
  bool FUpdatingScrollBars = false;
  bool FScrolling = false;
};

// A scrolling container with a border (bsSingle: a client edge).
class TScrollBox : public TScrollingWinControl {
 public:
  explicit TScrollBox(TComponent* owner);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  // Kept for the classes that set them; bevels are not drawn (the
  // original's default bevel kind draws none either).
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut v) { FBevelInner = v; }
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut v) { FBevelOuter = v; }

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
  TBevelCut FBevelInner = TBevelCut::bvRaised;
  TBevelCut FBevelOuter = TBevelCut::bvLowered;
};

// The original's CreateNew: an empty form of class T, no builders.
template <class T = class TForm>
T* CreateNewForm(TComponent* owner);

// A form scrolls to children that lie beyond its client area (AutoScroll,
// on by default as the platform's forms have it): its aligned panels
// take the width and height their contents need, and anchored controls
// follow the larger of the client area and that need.
class TCustomForm : public TScrollingWinControl {
 public:
  explicit TCustomForm(TComponent* owner);
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition v) { FPosition = v; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle v);
  // A dialog, single or tool-window border: the user cannot size the form
  // and it does not scroll.
  bool HasFixedBorder() const;
  // fsStayOnTop: above the other forms; input at a point it covers goes to
  // it, also while another form is modal.
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle v);
  // The frame and the caption by border style, then the scroll bars.
  TRect NonClientInsets() const override;
  TPoint ClientOrigin() const override;
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool v) { FKeyPreview = v; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v) { FModalResult = v; }
  const TFormState& FormState() const { return FFormState; }
  bool Active() const { return FActive; }
  bool Showing() const override { return FVisible; }

  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* control);
  // The control that had the focus last while the form was active.
  TWinControl* FocusedControl() const { return FFocusedControl; }
  void FocusControl(TWinControl* control);
  // Moves the form's focus to control: exit up the old chain, enter down the
  // new one. False when a handler moved the focus elsewhere meanwhile; an
  // exception in an exit handler leaves the focus where it was.
  bool SetFocusedControl(TWinControl* control);
  void DefocusControl(TWinControl* control, bool removing);
  void SetFocus() override;

  void Show();
  void Hide();
  void SetVisible(bool v) override;
  void Close();
  bool CloseQuery();
  virtual TModalResult ShowModal();
  void Release();
  // Carries out one driver input on this form (public for drivers of
  // forms that are not modal). Points are in the form's client
  // coordinates. Mouse input goes to the deepest visible enabled window
  // under the point (pop-ups of the form first), or to the capture window
  // while there is one; a press on a scroll bar scrolls (arrows and page
  // areas: one WM_HSCROLL/WM_VSCROLL step and SB_ENDSCROLL on release;
  // the thumb: SB_THUMBTRACK while it moves, SB_THUMBPOSITION and
  // SB_ENDSCROLL on release). Every input moves the cursor position.
  void PerformInput(const KeloInputAction& action);

  virtual bool IsShortCut(TMessage& message);
  // A press on sender: the active control (and the capture holder of this
  // copy) hear CM_CANCELMODE with the sender in LParam, unless they are the
  // sender.
  void SendCancelMode(TControl* sender);

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TShortCutEvent OnShortCut;

  void Dispatch(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  // The original's form reading: the class look-up event and the builders.
  virtual void ReadState(TReader& reader);
  // The class's own construction work after its components are loaded and
  // before OnCreate (the body of the original's constructor).
  virtual void Construct();
  virtual void DoCreate();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& action);
  // Focus into the form when it becomes active.
  void ActivateFocus();
  void CloseModal();
  // The original's InitInheritedComponent: loads the form's components
  // (LoadFromBuilders with a plain reader); false when no builder exists.
  virtual bool InitInheritedComponent();
  // The loading protocol with the given reader: loading state, ReadState,
  // Loaded on the form and its components. False when no builder ran.
  bool LoadFromBuilders(TReader& reader);

  bool FCreateNew = false;  // made by CreateNewForm: no builders
  template <class T>
  friend T* CreateNewForm(TComponent* owner);

 private:
  void MouseInput(TPoint point, bool down, bool up, TMouseButton button = TMouseButton::mbLeft);
  void MouseMoveInput(TPoint point);
  void WheelInput(TPoint point, Integer delta);
  void WaitInput(uint32_t milliseconds);
  void KeyInput(uint32_t vk, uint32_t shift, bool down, bool up);
  void PlaceOnShow();
  // A press on the form while another is active.
  void ActivateByInput();

  // A press on a scroll bar's thumb in progress: the window, the bar and
  // where the thumb was grabbed (pixels from its leading edge).
  struct TThumbDrag {
    HWND Wnd = 0;
    int Bar = 0;
    Integer Grab = 0;
    Integer Pos = 0;
  };
  // A press on a scroll bar's arrow or page area: released with
  // SB_ENDSCROLL.
  struct TBarPress {
    HWND Wnd = 0;
    int Bar = 0;
  };
  bool ScrollBarInput(TWinControl* w, TPoint screen);
  TThumbDrag FThumbDrag;
  TBarPress FBarPress;
  TPosition FPosition = TPosition::poDesigned;
  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  TFormStyle FFormStyle = TFormStyle::fsNormal;
  bool FKeyPreview = false;
  bool FActive = false;
  bool FPlaced = false;
  TModalResult FModalResult = mrNone;
  TFormState FFormState;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  Integer FFocusCount = 0;
  bool FBuildersRan = false;
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

// The floating tool form ManualFloat puts a control in (the original's
// dock form, without docking): a sizeable tool window. It is owned by the
// floating control and goes with it.
class TCustomDockForm : public TCustomForm {
 public:
  explicit TCustomDockForm(TComponent* owner);
};

// A borderless tool window that stays on top of the other forms, for a
// control shown beside another form's element (a drop-down list, a value
// editor): it closes when it is deactivated (another form becomes active)
// or the application is, and the dialog keys and characters it receives
// (Enter, Esc, Tab, mnemonics) are passed to RelateForm, so the default and
// cancel buttons of that form still answer them.
class TToolWindow : public TForm {
 public:
  explicit TToolWindow(TComponent* owner);
  TCustomForm* RelateForm() const { return FRelateForm; }
  void SetRelateForm(TCustomForm* v);
  void Dispatch(TMessage& message) override;
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  TCustomForm* FRelateForm = nullptr;
};

template <class T>
T* CreateNewForm(TComponent* owner) {
  T* form = new T(owner);
  form->FCreateNew = true;
  try {
    form->AfterConstruction();
  } catch (...) {
    delete form;
    throw;
  }
  return form;
}

// ---- the loading protocol of forms built in code ---------------------------

// Reads (here: builds) the components of a root. One factory makes every
// component: the class look-up event may replace the class before it is
// made; the component is owned by the root and named.
class TReader : public TObject {
 public:
  using TFindComponentClassEvent =
      Delegate<void(TReader* Reader, const String& ClassName, TComponentClass& ComponentClass)>;

  explicit TReader(TComponent* root) : FRoot(root) {}
  TComponent* Root() const { return FRoot; }
  TFindComponentClassEvent OnFindComponentClass;

  TComponent* CreateComponent(TComponentClass cls, const String& name);
  template <class T>
  T* Read(const String& name) {
    TComponentClass cls = ClassOf<T>();
    if (!cls) throw EClassNotFound(String("Class not registered: ") + typeid(T).name());
    TComponent* c = CreateComponent(cls, name);
    T* typed = dynamic_cast<T*>(c);
    if (!typed) throw EInvalidCast("Invalid class typecast");
    return typed;
  }
  // The components made so far, in creation order.
  const std::vector<TComponent*>& Loaded() const { return FLoaded; }

 protected:
  // Called with the class and name of each component before it is made.
  virtual void ReadPrefix(const String& className, const String& name);

 private:
  TComponent* FRoot;
  std::vector<TComponent*> FLoaded;
};

// One builder per class level: sets the form's own properties and makes its
// components through the reader.
using TFormBuilder = void (*)(TReader& reader, TComponent* root);
void RegisterFormBuilder(TComponentClass cls, TFormBuilder builder);
TFormBuilder FindFormBuilder(TComponentClass cls);
// Runs the builders of instance's class chain below rootAncestor, ancestors
// first, through reader; false when no level has one.
bool RunFormBuilders(TReader& reader, TComponent* instance, TComponentClass rootAncestor);

// ---- application and screen ---------------------------------------------

using TExceptionEvent = Delegate<void(TObject* Sender, const Exception& E)>;

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* owner);

  // The application window. The plug-in sets it from the host's window;
  // without one a hidden window is made on first use.
  HWND Handle();
  void SetHandle(HWND handle) { FHandle = handle; }
  TCustomForm* MainForm() const { return FMainForm; }
  void SetMainForm(TCustomForm* form) { FMainForm = form; }
  const String& Title() const { return FTitle; }
  void SetTitle(const String& v) { FTitle = v; }
  bool Terminated() const { return FTerminated; }
  void Terminate() { FTerminated = true; }
  // The application loses the activation (another program became active):
  // every shown form hears CM_DEACTIVATE and OnDeactivate runs.
  void Deactivate();
  TNotifyEvent OnDeactivate;

  // Retrieves and handles one message; false when there was none.
  bool ProcessMessage();
  // Handles messages until none is left (timers and paints included).
  void ProcessMessages();
  // Call from a catch block: EAbort silent, others a recorded error box;
  // EModalDriverMissing is raised again.
  void HandleException(TObject* sender);
  void ShowException(const Exception& e);
  Integer MessageBox(const String& text, const String& caption, uint32_t flags);

  TExceptionEvent OnException;

  void Notification(TComponent* component, TOperation operation) override;

 private:
  bool IsKeyMsg(const KeloMsg& msg);

  HWND FHandle = 0;
  bool FOwnHandle = false;
  TCustomForm* FMainForm = nullptr;
  String FTitle;
  bool FTerminated = false;
};

class TScreen : public TComponent {
 public:
  explicit TScreen(TComponent* owner) : TComponent(owner) {}
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  void SetSize(Integer width, Integer height) {
    FWidth = width;
    FHeight = height;
  }
  // The screen cursor: crDefault lets each control's cursor show.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor v);
  // The cursor handle of a cursor number (the number itself here).
  HCURSOR Cursors(TCursor index) const { return HCURSOR(index); }
  Integer FormCount() const { return Integer(FForms.size()); }
  TCustomForm* Forms(Integer i) const { return FForms.at(size_t(i)); }
  TCustomForm* ActiveForm() const { return FActiveForm; }
  TWinControl* ActiveControl() const { return FActiveForm ? FActiveForm->FocusedControl() : nullptr; }

  void AddForm(TCustomForm* form);
  void RemoveForm(TCustomForm* form);
  // The form that was active before hears CM_DEACTIVATE.
  void SetActiveForm(TCustomForm* form);
  // The input method a control starts with (its ImeName).
  const TImeName& DefaultIme() const { return FDefaultIme; }
  void SetDefaultIme(const TImeName& v) { FDefaultIme = v; }

 private:
  Integer FWidth = 1024, FHeight = 768;
  TCursor FCursor = crDefault;
  std::vector<TCustomForm*> FForms;
  TCustomForm* FActiveForm = nullptr;
  TImeName FDefaultIme;
};

// This framework copy's application and screen (made by UiInitialize).
extern TApplication* Application;
extern TScreen* Screen;

void FormsInitialize();
void FormsFinalize();
