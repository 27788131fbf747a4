// TControl, TWinControl, TGraphicControl and TCustomControl: the control
// tree, window messages, input and focus of the original's class library.
//
// Messages: every delivery (posted, sent, input, timer, paint, Perform)
// goes WindowProc -> virtual WndProc -> Dispatch -> DefaultHandler.
// Dispatch is the class chain's message table: each class overrides it with
// a switch over the numbers it handles and hands every other number to its
// base class's Dispatch; a handler that wants the inherited behaviour calls
// the base's Dispatch with the same message. TControl's Dispatch ends in
// DefaultHandler, which for the standard controls plays the native window
// (an edit inserts typed characters, a button clicks on release).
//
// Windows: a windowed control gets its 32-bit handle from the system layer
// on first use of Handle() (CreateWnd registers the window procedure; an
// override posts there what was recorded while there was no window). A
// windowed control's lifetime holder is its owner, or, for one without
// owner, its parent's control list.
//
// Keys (the order of the original's pipeline, which the grids rely on):
//   WM_KEYDOWN is first offered to the focused control as CN_KEYDOWN: the
//   form's shortcuts (OnShortCut), CM_CHILDKEY, then Tab/arrows/Enter/Esc as
//   CM_DIALOGKEY to the form unless the control wants them (WM_GETDLGCODE,
//   CM_WANTSPECIALKEY): the form moves the focus for Tab and arrows and
//   broadcasts the rest to its controls (a default or cancel button clicks).
//   What is not consumed there is translated (WM_CHAR is posted for keys
//   that type a character) and dispatched: the form's KeyDown first when
//   KeyPreview is on, then the control's KeyDown, then the native handling
//   unless the key was zeroed. WM_CHAR goes the same way through KeyPress.
// Mouse: WM_LBUTTONDOWN/UP to a windowed control; a windowed parent hands
// mouse messages over its graphic children (labels) to them. A control with
// csClickEvents clicks when the button goes up inside after going down on it.
// Focus: exit up the old chain (CM_EXIT: OnExit), enter down the new one
// (CM_ENTER: OnEnter); an exception in an exit handler keeps the focus where
// it was and propagates to the caller.
//
// Mouse: WM_MOUSEMOVE, the right button, double clicks (WM_LBUTTONDBLCLK
// for windows whose class style has CS_DBLCLKS: MouseDown with ssDouble,
// then DblClick) and the wheel (DoMouseWheel, then DoMouseWheelDown/Up).
// A control with csCaptureMouse captures the mouse while its left button
// is down. WM_SETCURSOR sets the cursor of the control under the mouse.
// Windows: CreateParams gives the styles a window is made with; the
// non-client area (WS_BORDER 1 px, WS_EX_CLIENTEDGE 2 px, visible scroll
// bars SM_CXVSCROLL/SM_CYHSCROLL) is taken off the control's size, so
// ClientWidth/ClientHeight are the client's. A window with WS_POPUP is a
// top-level pop-up: its Left/Top are screen coordinates, it stays a child
// in the control tree (owner and parent) but not in the window tree.
// Painting: WM_PAINT without a device begins a paint (the update region's
// bounding rectangle as the clip; WM_ERASEBKGND with the device as WParam
// when the region asked for erasing), paints the window (PaintWindow) and
// its graphic children (PaintControls) and ends it; with a device in
// WParam it paints into that device (a memory bitmap's canvas).
//
// Alignment (alTop, alBottom, alLeft, alRight, alClient) and anchors: a
// control anchored to its parent's right or bottom edge keeps its distance
// to that edge when the parent's extent changes (anchored to both opposite
// edges it stretches; to neither it keeps its centre's share). The rules
// are taken whenever the control is placed other than by its parent's
// anchoring, against the parent's AnchorExtent at that moment.
//
// Left out: docking, drag and drop, hints, actions, bidi, scaling.
#pragma once

#include <vector>

#include "platform/classes/Component.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Graphics.h"


// Mouse position packed in LParam, as the platform packed it.
inline intptr_t PointToLParam(Integer x, Integer y) {
  return intptr_t(uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16));
}
inline TPoint LParamToPoint(intptr_t lp) { return TPoint{int16_t(uint16_t(lp)), int16_t(uint16_t(uint32_t(lp) >> 16))}; }

enum class TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = Set<TShiftStateItem, 8>;
enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
// The shift state of the keyboard now (the system layer's key state).
TShiftState KeyboardShiftState();

// Which scroll bars a scrolling control shows (the string grid, the grids).
enum class TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum class TAnchorKind : uint8_t { akLeft, akTop, akRight, akBottom };
using TAnchors = Set<TAnchorKind, 8>;

enum class TControlStyleItem : uint8_t {
  csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption, csOpaque,
  csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable, csNoStdEvents,
  csDisplayDragImage, csReflector, csActionClient, csMenuEvents
};
using TControlStyle = Set<TControlStyleItem, 32>;
enum class TControlStateItem : uint8_t {
  csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating, csPaintCopy,
  csCustomPaint, csDestroyingHandle, csDocking
};
using TControlState = Set<TControlStateItem, 16>;

using TKeyEvent = Delegate<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = Delegate<void(TObject* Sender, char& Key)>;
using TMouseEvent = Delegate<void(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y)>;
using TMouseMoveEvent = Delegate<void(TObject* Sender, TShiftState Shift, Integer X, Integer Y)>;
using TMouseWheelEvent =
    Delegate<void(TObject* Sender, TShiftState Shift, Integer WheelDelta, TPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent = Delegate<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;

// Cursors: the platform's numbers; a cursor "handle" is the number itself.
using TCursor = int16_t;
using HCURSOR = int32_t;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12,
                  crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18,
                  crAppStart = -19, crHelp = -20, crHandPoint = -21, crSizeAll = -22;

// What a window is made with (the original's CreateParams record).
struct TCreateParams {
  String Caption;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  Integer X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = 0;
  struct {
    uint32_t style = 0;
  } WindowClass;
};

enum class TBorderStyle : uint8_t { bsNone, bsSingle };

// The platform has the new-style (3-D) controls.
constexpr bool NewStyleControls = true;

class TWinControl;
class TCustomForm;
class TPopupMenu;

enum class TDragKind : uint8_t { dkDrag, dkDock };
enum class TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
// The bevel a windowed control may carry in its non-client area: a lowered
// outer and a raised inner edge of BevelWidth each, inside the border and
// outside the client area, which shrinks by twice the width on every side;
// bkFlat draws the edges flat, bkSoft soft, bkTile as they are.
enum class TBevelKind : uint8_t { bkNone, bkTile, bkSoft, bkFlat };

// Input methods: the mode and the name are recorded on each windowed
// control; no input method is driven.
enum class TImeMode : uint8_t {
  imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata, imChinese, imSHanguel,
  imHanguel
};
using TImeName = String;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  void BeforeDestruction() override;

  // ---- messages ----
  TWndMethod WindowProc;
  intptr_t Perform(uint32_t msg, intptr_t wParam = 0, intptr_t lParam = 0);
  virtual void WndProc(TMessage& message);
  virtual void Dispatch(TMessage& message);
  virtual void DefaultHandler(TMessage& message);

  // A control with csSetCaption shows its name until given a caption.
  void SetName(const String& name) override;

  // ---- tree and geometry ----
  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);
  Integer Left() const { return FLeft; }
  Integer Top() const { return FTop; }
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  void SetLeft(Integer v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(Integer v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(Integer v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(Integer v) { SetBounds(FLeft, FTop, FWidth, v); }
  virtual void SetBounds(Integer left, Integer top, Integer width, Integer height);
  // Placed by its parent over the parent's display area (a page of a page
  // control): it counts as aligned to the client, never for scroll room.
  virtual bool FillsParent() const { return false; }
  TRect BoundsRect() const { return TRect{FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  virtual Integer ClientWidth() const { return FWidth; }
  virtual Integer ClientHeight() const { return FHeight; }
  void SetClientWidth(Integer v);
  void SetClientHeight(Integer v);
  TRect ClientRect() const { return TRect{0, 0, ClientWidth(), ClientHeight()}; }
  // The top-left of the client area in the coordinates of the form's
  // client area (the form itself: 0, 0).
  TPoint ClientOriginInForm() const;
  // The top-left of the client area on the screen.
  virtual TPoint ClientOrigin() const;
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign v);
  // Moves the control to the top of its parent's z-order.
  void BringToFront();
  // The parent's edges the control follows (see the header comment).
  const TAnchors& Anchors() const { return FAnchors; }
  void SetAnchors(const TAnchors& v);

  // ---- state ----
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v);
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool v);
  // Visible here and in every parent.
  virtual bool Showing() const;
  const String& Caption() const { return FText; }
  void SetCaption(const String& v) { SetText(v); }
  const String& Text() const { return FText; }
  void SetText(const String& v);
  TFont* Font() const { return FFont.get(); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool v);
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  const TControlStyle& ControlStyle() const { return FControlStyle; }
  const TControlState& ControlState() const { return FControlState; }
  void SetControlState(TControlStateItem item, bool on);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool v);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor v);
  // Whether the control holds the mouse capture (windowed: its window;
  // graphic: its parent's window on its behalf).
  bool MouseCapture() const;
  void SetMouseCapture(bool v);
  bool IsDesigning() const { return ComponentState().Contains(TComponentStateItem::csDesigning); }
  // Right-to-left reading is never on here.
  bool UseRightToLeftAlignment() const { return false; }

  // ---- help ----
  // The help context (0: none); the help button looks for the nearest
  // control that has one.
  Integer HelpContext() const { return FHelpContext; }
  void SetHelpContext(Integer v) { FHelpContext = v; }

  // ---- context menu ----
  // A right click pops it at the mouse (when its AutoPopup is on).
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* v);
  void Notification(TComponent* component, TOperation operation) override;

  // ---- floating (no docking here) ----
  TDragKind DragKind() const { return FDragKind; }
  void SetDragKind(TDragKind v) { FDragKind = v; }
  // The form class ManualFloat puts the control in (TCustomDockForm).
  TComponentClass FloatingDockSiteClass() const { return FFloatingDockSiteClass; }
  void SetFloatingDockSiteClass(TComponentClass v) { FFloatingDockSiteClass = v; }
  // Moves the control into a floating tool form of FloatingDockSiteClass
  // whose client area covers screenRect; the form is made on first use,
  // owned by the control, and shown when the control is visible.
  void ManualFloat(const TRect& screenRect);
  // The floating form the control is in (nullptr when not floating).
  TCustomForm* HostDockSite() const;
  bool Floating() const { return FHostDockSite != nullptr && FParent == FHostDockSite; }

  // ---- painting ----
  virtual void Invalidate();
  virtual void Update();
  void Repaint();

  // ---- events and their dispatchers ----
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  TMouseWheelUpDownEvent OnMouseWheelDown;
  TMouseWheelUpDownEvent OnMouseWheelUp;
  virtual void Click();
  virtual void DblClick();

 protected:
  virtual void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y);
  virtual void MouseMove(TShiftState shift, Integer x, Integer y);
  // The wheel: OnMouseWheel first, then DoMouseWheelDown (delta < 0) or
  // DoMouseWheelUp; true when handled. MousePos in screen coordinates.
  virtual bool DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos);
  virtual bool DoMouseWheelDown(TShiftState shift, TPoint mousePos);
  virtual bool DoMouseWheelUp(TShiftState shift, TPoint mousePos);
  virtual void Changed() {}
  virtual void FontChanged();
  void FontChangeNotify(TObject* sender);
  // Follows the parent's font while ParentFont is on.
  void ParentFontChanged();
  // Tells the parent to realign when this control takes part in alignment.
  void RequestAlign();
  void SetControlStyle(TControlStyle style) { FControlStyle = style; }
  // Remembers where the control stands against its parent's extent now.
  void UpdateAnchorRules();

  TWinControl* FParent = nullptr;
  Integer FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = TAlign::alNone;
  TAnchors FAnchors{TAnchorKind::akLeft, TAnchorKind::akTop};
  // The bounds and the parent's anchor extent when the rules were taken;
  // FAnchorExtent.X < 0: no rules (anchored left and top, aligned, or no
  // parent).
  TRect FAnchorOrigin;
  TPoint FAnchorExtent{-1, -1};
  bool FVisible = true;
  bool FEnabled = true;
  bool FParentFont = true;
  bool FParentColor = false;
  TCursor FCursor = crDefault;
  TPopupMenu* FPopupMenu = nullptr;
  Integer FHelpContext = 0;
  TDragKind FDragKind = TDragKind::dkDrag;
  TComponentClass FFloatingDockSiteClass = nullptr;
  TWinControl* FHostDockSite = nullptr;  // a TCustomForm
  String FText;
  TColor FColor = clBtnFace;
  TOwned<TFont> FFont;
  TControlStyle FControlStyle;
  TControlState FControlState;
  bool FAssigningParentFont = false;

  friend class TWinControl;

 private:
  void MouseButtonMessage(TMessage& m, TMouseButton button, bool down, bool dbl);
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  void BeforeDestruction() override;

  // ---- window ----
  HWND Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  void HandleNeeded() { Handle(); }
  void DestroyHandle();
  // Destroys the window and makes it again (a style change), keeping the
  // control's state.
  void RecreateWnd();
  // The styles the window was made with (0 without a window).
  uint32_t WindowStyle() const { return FStyle; }
  uint32_t WindowExStyle() const { return FExStyle; }
  // Changes the styles of the existing window (SetWindowLong): the
  // non-client area follows.
  void SetWindowStyle(uint32_t style, uint32_t exStyle);
  // The non-client widths on each side: border, client edge and the
  // visible scroll bars (forms add their frame and caption).
  virtual TRect NonClientInsets() const;
  TBevelKind BevelKind() const { return FBevelKind; }
  void SetBevelKind(TBevelKind AKind);
  Integer BevelWidth() const { return FBevelWidth; }
  // At least 1.
  void SetBevelWidth(Integer AWidth);
  Integer ClientWidth() const override;
  Integer ClientHeight() const override;
  TPoint ClientOrigin() const override;
  // A top-level pop-up window (WS_POPUP): not clipped by its parent.
  bool IsPopup() const { return (FStyle & WS_POPUP) != 0; }
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool v);
  bool ParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool v) { FParentCtl3D = v; }
  TImeMode ImeMode() const { return FImeMode; }
  void SetImeMode(TImeMode v) { FImeMode = v; }
  const TImeName& ImeName() const { return FImeName; }
  void SetImeName(const TImeName& v) { FImeName = v; }
  bool DoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool v) { FDoubleBuffered = v; }
  // The background brush (the control's colour).
  TBrush* Brush() const { return FBrush.get(); }
  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;
  // The native window's handling: erasing with the brush, the cursor.
  void DefaultHandler(TMessage& message) override;

  // ---- children ----
  Integer ControlCount() const { return Integer(FControls.size()); }
  TControl* Controls(Integer index) const { return FControls.at(size_t(index)); }
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  bool ContainsControl(const TControl* control) const;
  // The topmost visible child at a point of the client area.
  TControl* ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls = true) const;
  void Broadcast(TMessage& message);
  // WM_DRAWITEM, WM_MEASUREITEM and WM_NOTIFY from a child window go back to
  // that child as CN_*; false when the record names no child of this copy.
  bool ReflectToChild(TMessage& message);
  // Aligns the aligned children inside AlignClientRect, then moves the
  // anchored ones to follow AnchorExtent; a client size change meanwhile
  // (a scroll bar came or went) runs both again.
  void AlignControls();
  // A child moved, was sized, shown or hidden (a scrolling parent follows
  // its children's extent).
  virtual void ChildBoundsChanged(TControl* /*child*/) {}
  // The rectangle aligned children share (the client area; a scrolling
  // control: the whole scrolled area).
  virtual TRect AlignClientRect() const { return ClientRect(); }
  // The width and height anchored children keep their distances in.
  virtual TPoint AnchorExtent() const { return TPoint{ClientWidth(), ClientHeight()}; }
  // The client size the children need to be seen whole: the far edges of
  // the children that are not aligned and not anchored to that far edge,
  // and of the contents of aligned children.
  // scroll: how far the children are scrolled (added to their edges).
  TPoint ContentExtent(TPoint scroll = TPoint{0, 0}) const;
  // A control that scrolls to its children itself needs no room for them.
  virtual bool ScrollsOwnContent() const { return false; }

  // ---- focus and tab order ----
  Integer TabOrder() const;
  void SetTabOrder(Integer v);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool v) { FTabStop = v; }
  virtual bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();
  // Whether a click on the control gives it the focus first.
  virtual bool TakesFocusOnClick() const { return false; }
  void GetTabOrderList(std::vector<TWinControl*>& list) const;
  TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent) const;
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);

  void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
  void SetVisible(bool v) override;
  void SetEnabled(bool v) override;
  void Invalidate() override;
  void Update() override;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;

  // The form-level key handling entries (also used for the key preview).
  bool DoKeyDown(TMessage& message);
  bool DoKeyPress(TMessage& message);
  bool DoKeyUp(TMessage& message);

 protected:
  // Makes the window: CreateParams, then CreateWindowHandle (allocates the
  // handle, registers the window procedure, tells the system layer the
  // styles, the visible and enabled state and the client size). Overrides
  // call the inherited one first.
  virtual void CreateWnd();
  virtual void DestroyWnd();
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWindowHandle(const TCreateParams& params);
  virtual void DestroyWindowHandle();
  // WM_PAINT: see the header comment.
  void PaintHandler(TMessage& message);

 public:
  // Tells the system layer the client size; when it changed (bounds or
  // scroll bars) realigns the children and sends WM_SIZE.
  void UpdateClientSize();

 protected:
  virtual void KeyDown(Word& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void KeyUp(Word& key, TShiftState shift);
  virtual void DoEnter();
  virtual void DoExit();
  virtual void PaintWindow(HDC dc);
  void PaintControls(HDC dc);
  // Keeps the system layer's visible flag equal to Showing for this window
  // and every child window.
  void UpdateShowing();
  // The part of the parent's client area this window covers is to be
  // painted again (it moved, hid or went).
  void InvalidateParentArea();

  friend class TControl;
  friend class TCustomForm;

 private:
  void BevelChanged();
  void AnchorControls();
  bool IsControlMouseMsg(TMessage& message);
  void CNKeyDown(TMessage& message);
  void CNChar(TMessage& message);

  HWND FHandle = 0;
  uint32_t FStyle = 0, FExStyle = 0, FClassStyle = 0;
  bool FShowingSent = false;  // what the last CM_SHOWINGCHANGED told
  Integer FSentClientWidth = -1, FSentClientHeight = -1;
  bool FCtl3D = true;
  bool FParentCtl3D = true;
  bool FDoubleBuffered = false;
  TBevelKind FBevelKind = TBevelKind::bkNone;
  Integer FBevelWidth = 1;
  TImeMode FImeMode = TImeMode::imDontCare;
  TImeName FImeName;  // the screen's default input method, set on construction
  TOwned<TBrush> FBrush;
  bool FAligning = false;
  bool FClientChangedWhileAligning = false;
  std::vector<TControl*> FControls;    // every child, in z-order (last on top)
  std::vector<TWinControl*> FTabList;  // windowed children in tab order
  bool FTabStop = false;
};

class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* owner);
  TCanvas* Canvas() const { return FCanvas.get(); }
  virtual void Paint() {}
  // The parent's window paints the control: the parent invalidates the
  // control's rectangle.
  void Invalidate() override;

 private:
  TOwned<TCanvas> FCanvas;
};

class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* owner);
  TCanvas* Canvas() const { return FCanvas.get(); }

 protected:
  virtual void Paint() {}
  // Binds the canvas to the device, sets its font and brush, Paint.
  void PaintWindow(HDC dc) override;

 private:
  TOwned<TCanvas> FCanvas;
};

// The control of this framework copy that owns a window; nullptr for a
// handle of another copy or none.
TWinControl* FindControl(HWND handle);
// The nearest form among the control's parents (the control itself when it
// is a form); nullptr when there is none.
TCustomForm* GetParentForm(const TControl* control);

// The control the mouse is over, as the last mouse input found it (nullptr
// when the mouse is outside every window). A change tells the old control
// CM_MOUSELEAVE and then the new one CM_MOUSEENTER; a control that is freed
// is forgotten without a message.
TControl* MouseControl();
void SetMouseControl(TControl* control);

void ControlsInitialize();
