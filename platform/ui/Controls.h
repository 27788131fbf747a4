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
// Left out: docking, drag and drop, hints, actions, bidi, scaling, anchors
// (alignment is kept: alTop, alBottom, alLeft, alRight, alClient).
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

enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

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

class TWinControl;
class TCustomForm;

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
  TRect BoundsRect() const { return TRect{FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  virtual Integer ClientWidth() const { return FWidth; }
  virtual Integer ClientHeight() const { return FHeight; }
  void SetClientWidth(Integer v);
  void SetClientHeight(Integer v);
  TRect ClientRect() const { return TRect{0, 0, ClientWidth(), ClientHeight()}; }
  // The top-left of the client area in the coordinates of the form's
  // client area (the form itself: 0, 0).
  TPoint ClientOriginInForm() const;
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign v);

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

  // ---- painting ----
  virtual void Invalidate();
  virtual void Update();
  void Repaint();

  // ---- events and their dispatchers ----
  TNotifyEvent OnClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  virtual void Click();

 protected:
  virtual void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y);
  virtual void Changed() {}
  virtual void FontChanged();
  void FontChangeNotify(TObject* sender);
  // Follows the parent's font while ParentFont is on.
  void ParentFontChanged();
  // Tells the parent to realign when this control takes part in alignment.
  void RequestAlign();
  void SetControlStyle(TControlStyle style) { FControlStyle = style; }

  TWinControl* FParent = nullptr;
  Integer FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = TAlign::alNone;
  bool FVisible = true;
  bool FEnabled = true;
  bool FParentFont = true;
  String FText;
  TColor FColor = clBtnFace;
  TOwned<TFont> FFont;
  TControlStyle FControlStyle;
  TControlState FControlState;
  bool FAssigningParentFont = false;

  friend class TWinControl;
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
  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;

  // ---- children ----
  Integer ControlCount() const { return Integer(FControls.size()); }
  TControl* Controls(Integer index) const { return FControls.at(size_t(index)); }
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  bool ContainsControl(const TControl* control) const;
  // The topmost visible child at a point of the client area.
  TControl* ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls = true) const;
  void Broadcast(TMessage& message);
  void AlignControls();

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
  // Makes the window: allocates the handle, registers the window procedure
  // and tells the system layer the visible and enabled state. Overrides call
  // the inherited one first.
  virtual void CreateWnd();
  virtual void DestroyWnd();
  virtual void KeyDown(Word& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void KeyUp(Word& key, TShiftState shift);
  virtual void DoEnter();
  virtual void DoExit();
  virtual void PaintWindow() {}
  void PaintControls();
  // Keeps the system layer's visible flag equal to Showing for this window
  // and every child window.
  void UpdateShowing();

  friend class TControl;
  friend class TCustomForm;

 private:
  bool IsControlMouseMsg(TMessage& message);
  void CNKeyDown(TMessage& message);
  void CNChar(TMessage& message);

  HWND FHandle = 0;
  bool FAligning = false;
  std::vector<TControl*> FControls;    // every child, in z-order (last on top)
  std::vector<TWinControl*> FTabList;  // windowed children in tab order
  bool FTabStop = false;
};

class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* owner);
  TCanvas* Canvas() const { return FCanvas.get(); }
  virtual void Paint() {}

 private:
  TOwned<TCanvas> FCanvas;
};

class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* owner);
  TCanvas* Canvas() const { return FCanvas.get(); }

 protected:
  virtual void Paint() {}
  void PaintWindow() override;

 private:
  TOwned<TCanvas> FCanvas;
};

// The control of this framework copy that owns a window; nullptr for a
// handle of another copy or none.
TWinControl* FindControl(HWND handle);
// The nearest form among the control's parents (the control itself when it
// is a form); nullptr when there is none.
TCustomForm* GetParentForm(const TControl* control);

void ControlsInitialize();
