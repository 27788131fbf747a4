// The standard controls the system's forms use: TLabel, TEdit, TButton,
// TListBox.
//
// Each plays its native window in DefaultHandler:
// - TCustomEdit keeps the text, the caret and the selection; typed
//   characters replace the selection (a double-byte character arrives as two
//   character messages and is inserted whole), Backspace and Delete remove a
//   whole character, Left/Right/Home/End move the caret; MaxLength counts
//   bytes (0: no limit) and refuses what would exceed it; ReadOnly refuses
//   every change. A click places the caret; entering by keyboard selects all
//   when AutoSelect is on. Every change of the text runs Change (OnChange),
//   except while loading, and notifies the parent window (WM_COMMAND with
//   EN_CHANGE in the high word and the edit's handle in LParam).
//   Messages: WM_SETTEXT/WM_GETTEXT, EM_GETSEL/EM_SETSEL, EM_SETRECTNP
//   (the text rectangle), EM_SCROLLCARET, EM_CHARFROMPOS (the character
//   nearest a client point: index in the low word), EM_POSFROMCHAR,
//   EM_LIMITTEXT, EM_SETREADONLY, EM_GETMODIFY/EM_SETMODIFY; WM_CUT,
//   WM_COPY, WM_PASTE and WM_CLEAR over the clipboard (Ctrl+X, Ctrl+C,
//   Ctrl+V, Shift+Delete, Ctrl+Insert, Shift+Insert type them). BorderStyle
//   bsSingle gives a client edge (2 px) when Ctl3D, else a border (1 px).
//   With ES_MULTILINE in its window style the edit wants all keys
//   (WM_GETDLGCODE): Enter and Escape go to the edit, not to the form's
//   default and cancel buttons.
// - TCustomListBox keeps a list of texts, one selected item (ItemIndex,
//   -1: none) and the first shown item (TopIndex); items are ItemHeight
//   high; IntegralHeight cuts the height to whole items (plus the
//   non-client area). A press selects the item under the mouse; Up, Down,
//   Page Up/Down, Home and End move the selection; LB_SELECTSTRING selects
//   the first item from a start index on whose text begins with the given
//   text (case-insensitively), wrapping around.
// - TButton clicks when the left button goes up over it after going down
//   on it, on Space, and as the form's default button (Enter) or cancel
//   button (Escape); Click sets the parent form's ModalResult first.
// - TLabel sizes itself to its caption while AutoSize is on and paints it.
// - TCustomEdit with ES_NUMBER in its window style (SetWindowLong) refuses
//   typed characters other than digits with a beep (pasting is not
//   checked, as the native edit did not).
// - TCheckBox toggles on a click and on Space (unchecked, checked, then
//   grayed when AllowGrayed); every change of State, also from code, clicks
//   (OnClick) unless loading.
// - TRadioButton checks itself on a click, on Space and when an arrow key
//   moves the focus onto it, unchecking the radio buttons beside it; a
//   change to checked clicks.
// - TGroupBox is a container with an etched frame and its caption in the
//   frame's top edge; its children are placed from its top-left corner.
// - TComboBox (csDropDownList) shows the selected item; a press, F4 or
//   Alt+Down drops the list down (a pop-up list box below the box,
//   DropDownCount items high), where a click or Enter chooses and Escape or
//   a press elsewhere closes without choosing; Up/Down/Home/End and a typed
//   first letter select directly. A selection by the user runs OnSelect
//   when assigned, else OnChange; ItemIndex set from code runs neither.
//   Items carry objects (Items()->AddObject). csOwnerDrawFixed behaves as
//   csDropDownList, and the selected item is drawn by DrawItem (OnDrawItem
//   when assigned, else the item's text on the highlight when focused).
//   csDropDown and csSimple have an editable text: typed characters replace
//   its selection (a double-byte character whole), Backspace and Delete
//   remove a whole character, Left/Right/Home/End move the caret, Ctrl+X,
//   Ctrl+C and Ctrl+V cut, copy and paste; MaxLength (bytes, 0: none)
//   refuses typing beyond it and cuts a paste; each edit of the text runs
//   Change (OnChange) and forgets the selected item when the text no longer
//   is its text. A press there places the caret; only the button drops the
//   list (csSimple has none).
#pragma once

#include "platform/classes/StringList.h"
#include "platform/ui/Forms.h"

class TCustomListBox;

class TCustomLabel : public TGraphicControl {
 public:
  explicit TCustomLabel(TComponent* owner);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* v) { FFocusControl = v; }
  void Paint() override;
  void Loaded() override;
  void Dispatch(TMessage& message) override;

 protected:
  void AdjustBounds();

 private:
  bool FAutoSize = true;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  bool FTransparent = false;
  TWinControl* FFocusControl = nullptr;
};

class TLabel : public TCustomLabel {
 public:
  using TCustomLabel::TCustomLabel;
};

class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* owner);

  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  // The rectangle the text is laid out in (client coordinates).
  TRect TextRect() const;
  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();
  void ClearSelection();

  Integer MaxLength() const { return FMaxLength; }
  void SetMaxLength(Integer v) { FMaxLength = v < 0 ? 0 : v; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool v) { FAutoSelect = v; }
  Integer SelStart() const { return FSelStart; }
  void SetSelStart(Integer v);
  Integer SelLength() const { return FSelLength; }
  void SetSelLength(Integer v);
  String SelText() const;
  void SetSelText(const String& v);
  void SelectAll();
  void Clear() { SetText(String()); }
  bool Modified() const { return FModified; }
  void SetModified(bool v) { FModified = v; }

  bool TakesFocusOnClick() const override { return true; }
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;

  TNotifyEvent OnChange;

 protected:
  virtual void Change();
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc) override;
  // Replaces the selection by text as typing does (limits and read-only
  // checked by the caller).
  void ReplaceSelection(const String& text);
  // Byte index of the character nearest a client x; the client x of a
  // byte index.
  Integer CharFromPos(Integer x) const;
  Integer PosFromChar(Integer index) const;

 private:
  void DeleteChar(bool forward);
  // Byte index of the character boundary before/after pos.
  Integer PrevCharPos(Integer pos) const;
  Integer NextCharPos(Integer pos) const;
  void NormaliseSelection();

  Integer FMaxLength = 0;
  bool FReadOnly = false;
  bool FAutoSelect = true;
  bool FModified = false;
  Integer FSelStart = 0;
  Integer FSelLength = 0;
  int FPendingLead = -1;  // first byte of a double-byte character being typed
  TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
  TRect FTextRect{1, 1, -1, -1};  // Right/Bottom < 0: the client size less 1
  Integer FScrollX = 0;          // pixels scrolled to keep the caret in view
};

class TEdit : public TCustomEdit {
 public:
  using TCustomEdit::TCustomEdit;
};

// Push buttons, check boxes and radio buttons: a press captures the mouse
// and shows the button pressed; a release over the button, or Space, acts.
class TButtonControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  void DefaultHandler(TMessage& message) override;

 protected:
  // What a completed press or Space does.
  virtual void ButtonActivated() = 0;

  bool FPressed = false;
  bool FSpaceDown = false;  // Space went down on this button
};

enum class TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };

class TCustomCheckBox : public TButtonControl {
 public:
  explicit TCustomCheckBox(TComponent* owner);
  bool Checked() const { return FState == TCheckBoxState::cbChecked; }
  void SetChecked(bool v) { SetState(v ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked); }
  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState v);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool v) { FAllowGrayed = v; }
  // taRightJustify (the default): the box left of the caption.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v) { FAlignment = v; Invalidate(); }
  bool TakesFocusOnClick() const override { return true; }

 protected:
  virtual void Toggle();
  void ButtonActivated() override { Toggle(); }
  void PaintWindow(HDC dc) override;

 private:
  TCheckBoxState FState = TCheckBoxState::cbUnchecked;
  bool FAllowGrayed = false;
  TAlignment FAlignment = TAlignment::taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
 public:
  using TCustomCheckBox::TCustomCheckBox;
};

class TRadioButton : public TButtonControl {
 public:
  explicit TRadioButton(TComponent* owner);
  bool Checked() const { return FChecked; }
  void SetChecked(bool v);
  bool TakesFocusOnClick() const override { return true; }
  void Dispatch(TMessage& message) override;

 protected:
  void ButtonActivated() override { SetChecked(true); }
  void PaintWindow(HDC dc) override;

 private:
  bool FChecked = false;
};

class TCustomGroupBox : public TCustomControl {
 public:
  explicit TCustomGroupBox(TComponent* owner);

 protected:
  void Paint() override;
};

class TGroupBox : public TCustomGroupBox {
 public:
  using TCustomGroupBox::TCustomGroupBox;
};

enum class TOwnerDrawStateItem : uint8_t {
  odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight, odInactive, odNoAccel,
  odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit
};
using TOwnerDrawState = Set<TOwnerDrawStateItem, 16>;
using TDrawItemEvent = Delegate<void(TWinControl* Control, Integer Index, TRect Rect, TOwnerDrawState State)>;

enum class TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox : public TWinControl {
 public:
  explicit TCustomComboBox(TComponent* owner);
  void BeforeDestruction() override;

  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle v) { FStyle = v; }
  TStrings* Items() const { return FItems.get(); }
  Integer ItemIndex() const { return FItemIndex; }
  void SetItemIndex(Integer v);
  Integer DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(Integer v) { FDropDownCount = v < 1 ? 1 : v; }
  bool DroppedDown() const { return FDroppedDown; }
  void SetDroppedDown(bool v);
  void Clear();
  // The list that drops down (a pop-up list box; exists from the first
  // drop-down on).
  TCustomListBox* DropDownList() const { return FList; }
  // The rectangle of the drop-down button (client coordinates).
  TRect ButtonRect() const;

  bool TakesFocusOnClick() const override { return true; }
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;

  // ---- the editable text (csDropDown, csSimple) ----
  bool Editable() const { return FStyle == TComboBoxStyle::csDropDown || FStyle == TComboBoxStyle::csSimple; }
  Integer MaxLength() const { return FMaxLength; }
  void SetMaxLength(Integer v) { FMaxLength = v < 0 ? 0 : v; }
  Integer SelStart() const { return FSelStart; }
  void SetSelStart(Integer v);
  Integer SelLength() const { return FSelLength; }
  void SetSelLength(Integer v);
  String SelText() const;
  void SelectAll();

  // ---- owner drawing (csOwnerDrawFixed) ----
  Integer ItemHeight() const { return FItemHeight; }
  void SetItemHeight(Integer v) { FItemHeight = v < 1 ? 1 : v; }

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TDrawItemEvent OnDrawItem;

 protected:
  virtual void Change();
  virtual void Select();
  // Draws an item of an owner-drawn box into rect of Canvas().
  virtual void DrawItem(Integer index, const TRect& rect, TOwnerDrawState state);
  TCanvas* Canvas() const { return FCanvas.get(); }
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc) override;

 private:
  friend class TComboListBox;
  // The editable text: typing, deleting and pasting.
  bool EditMessage(TMessage& message);
  void ReplaceEditSelection(const String& text);
  void EditTextChanged(const String& text, Integer caret);
  Integer PrevCharPos(Integer pos) const;
  Integer NextCharPos(Integer pos) const;
  void ItemsChanged(TObject* sender);
  // A selection made by the user: the text follows, then OnSelect/OnChange.
  void UserSelect(Integer index);
  void CloseUp(bool accept);

  TOwned<TStringList> FItems;
  TComboBoxStyle FStyle = TComboBoxStyle::csDropDown;
  Integer FItemIndex = -1;
  Integer FDropDownCount = 8;
  bool FDroppedDown = false;
  TCustomListBox* FList = nullptr;  // owned by the combo box
  Integer FMaxLength = 0;
  Integer FSelStart = 0;
  Integer FSelLength = 0;
  int FPendingLead = -1;  // first byte of a double-byte character being typed
  Integer FItemHeight = 16;
  TOwned<TCanvas> FCanvas;
};

class TComboBox : public TCustomComboBox {
 public:
  using TCustomComboBox::TCustomComboBox;
};

class TButton : public TButtonControl {
 public:
  explicit TButton(TComponent* owner);

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v) { FModalResult = v; }
  bool Default() const { return FDefault; }
  void SetDefault(bool v) { FDefault = v; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool v) { FCancel = v; }

  void Click() override;
  bool TakesFocusOnClick() const override { return true; }
  void Dispatch(TMessage& message) override;
  // Whether the button is drawn pressed (the left button or Space is down
  // on it).
  bool Pressed() const { return FPressed; }

 protected:
  void ButtonActivated() override { Click(); }
  // Owner drawing (BS_OWNERDRAW in the window style): the parent window is
  // sent WM_DRAWITEM (ODS_SELECTED while pressed, ODS_FOCUS while focused,
  // ODS_DISABLED while disabled), which it reflects to the button as
  // CN_DRAWITEM; with DoubleBuffered the button draws into a memory bitmap
  // that is then copied to the window at once.
  void PaintWindow(HDC dc) override;
  // The focus moved in the form: ADefault tells whether Enter would press
  // this button now (it is focused, or it is the default button while no
  // other button has the focus).
  virtual void SetButtonStyle(bool ADefault);
  // The button that Enter presses: the focused button, or the default
  // button while no other button has the focus.
  bool IsActive() const;

 private:

  TModalResult FModalResult = 0;
  bool FDefault = false;
  bool FCancel = false;
  bool FStyleDefault = false;  // what SetButtonStyle was last told
};

class TCustomListBox : public TWinControl {
 public:
  explicit TCustomListBox(TComponent* owner);
  void BeforeDestruction() override;

  TStrings* Items() const { return FItems.get(); }
  Integer Count() const { return FItems->Count(); }
  Integer ItemIndex() const { return FItemIndex; }
  void SetItemIndex(Integer v);
  Integer TopIndex() const { return FTopIndex; }
  void SetTopIndex(Integer v);
  Integer ItemHeight() const { return FItemHeight; }
  void SetItemHeight(Integer v);
  bool IntegralHeight() const { return FIntegralHeight; }
  void SetIntegralHeight(bool v);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  // The item at a client point (-1 when none; existing false: the index
  // the point would have past the last item).
  Integer ItemAtPos(TPoint p, bool existing) const;
  TRect ItemRect(Integer index) const;
  // Items that fit wholly in the client area (at least 1).
  Integer VisibleItemCount() const;
  void Clear() { FItems->Clear(); }

  void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  // A new window takes the bar its items need: the style alone shows one.
  void CreateWnd() override;
  void PaintWindow(HDC dc) override;
  // Integral height: the height cut to whole items.
  Integer AdjustedHeight(Integer height) const;

 private:
  void ItemsChanged(TObject* sender);
  void MakeVisible(Integer index);

  TOwned<TStringList> FItems;
  Integer FItemIndex = -1;
  Integer FTopIndex = 0;
  Integer FItemHeight = 13;
  bool FIntegralHeight = false;
  TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
  TOwned<TCanvas> FCanvas;
};

class TListBox : public TCustomListBox {
 public:
  using TCustomListBox::TCustomListBox;
};

void StdCtrlsInitialize();
