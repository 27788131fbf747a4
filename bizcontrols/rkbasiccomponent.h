// rkbasiccomponent: the inputs of the business forms.
//
// - TRKDatatypeEdit: a one-line edit that knows the value type, decimals,
//   range and length of what it holds (TDataTypes); it drops typed
//   characters the type cannot take, pastes numbers converted, and on
//   leaving reformats, clamps or restores the text (the accepted text is
//   what a failed entry returns to).
// - TRKDataBtnEdit: the typed edit with a browse button and frame lines;
//   it paints the edit in FocusColor while focused, can be flat (an
//   underline, the button only while focused), and turns Enter, Down and Up
//   into OnReturnNextCom/OnUpPreviousCom: it never moves the focus itself.
// - TRKBoundLabel, TRKLabelBtnEdit: the caption label that stands beside
//   its control and follows it (LabelPosition, LabelSpacing), and the
//   labelled button edit with the red required mark. A disabled labelled
//   edit keeps a live caption (captions are renamed by a click on them).
// - TRKLabel, TRKLabelLabel: the plain label and the caption-and-value
//   label.
// - TRKLabelComBox: a labelled combo box whose items and integer Value come
//   from a value-and-caption table; TRKCheckBox; TrkCheckBoxTreeView, a
//   tree whose leaves carry a tick in their image index.
// - Factories that build labelled inputs, list boxes and group boxes in
//   code.
//
// Sound behaviour where the plain reading would lose data or mislead:
// - An own bound of 0 that lies on the wrong side of the other, non-zero
//   own bound counts as no bound (MinValue 1 alone does not clamp every
//   entry to 1); bounds beyond 32 bits are clamped before truncation, and
//   an integer text beyond 32 bits returns to the accepted text.
// - The combo box's Value with a table and nothing selected is -1; its
//   MaxLength counts GBK bytes and never splits a double-byte character;
//   ReadOnly False undoes what True did.
#pragma once

#include "foundation/rkTypeDefine.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Shape.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/TreeView.h"

enum class TLabelPosition : uint8_t { lpAbove, lpBelow, lpLeft, lpRight };

class TRKBoundLabel;

// ---- typed edit ------------------------------------------------------------

class TRKDatatypeEdit : public TEdit {
 public:
  explicit TRKDatatypeEdit(TComponent* owner);

  TDataTypes* DataTypes() const { return FDataTypes.get(); }
  bool AllowExpression() const { return FAllowExpression; }
  void SetAllowExpression(bool v) { FAllowExpression = v; }
  Extended MinValue() const { return FMinValue; }
  void SetMinValue(Extended v) { FMinValue = v; }
  Extended MaxValue() const { return FMaxValue; }
  void SetMaxValue(Extended v) { FMaxValue = v; }
  bool CanLeaveEmpty() const { return FCanLeaveEmpty; }
  void SetCanLeaveEmpty(bool v) { FCanLeaveEmpty = v; }
  bool DevSetFace() const { return FDevSetFace; }
  void SetDevSetFace(bool v) { FDevSetFace = v; }
  // The text the exit check accepted last.
  const String& CheckedValue() const { return FCheckedValue; }
  void SetCheckedValue(const String& v) { FCheckedValue = v; }

  void Dispatch(TMessage& message) override;

 protected:
  void KeyPress(char& key) override;
  void KeyDown(Word& key, TShiftState shift) override;
  // The exit check: reformats, clamps or restores the text.
  void CheckValue();

 private:
  // Whether the key filter lets a typed character through.
  bool KeyAccepted(char key);
  void CheckInteger();
  void CheckFloat();
  void CheckDate();
  void DatatypesOnChange(TDataTypes* sender, TDatatypesField field);

  TOwned<TDataTypes> FDataTypes;
  bool FSetMinValue = false;
  Extended FMinValue = 0;
  Extended FMaxValue = 0;
  bool FCanLeaveEmpty = false;
  bool FDevSetFace = false;
  bool FAllowExpression = false;
  String FCheckedValue;
};

// ---- button edit -------------------------------------------------------------

class TRKDataBtnEdit : public TWinControl {
 public:
  explicit TRKDataBtnEdit(TComponent* owner);

  virtual void SetText(const String& value);
  String Text() const;
  void SetChackedValue(const String& value);
  bool Blank() { return GetBlank(); }
  void SetFocus() override;
  void SetEnabled(bool v) override;
  void SetBounds(Integer left, Integer top, Integer width, Integer height) override;

  TRKDatatypeEdit* Edit() const { return FEdit; }
  TSpeedButton* Button() const { return FBtn; }
  TDataTypes* DataTypes() const { return FEdit->DataTypes(); }
  TFont* EditFont() const { return FEdit->Font(); }

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  bool CanNotInput() const { return FCanNotInput; }
  void SetCanNotInput(bool v);
  bool CanLeaveEmpty() const { return FCanLeaveEmpty; }
  void SetCanLeaveEmpty(bool v);
  Extended MinValue() const { return FMinValue; }
  void SetMinValue(Extended v);
  Extended MaxValue() const { return FMaxValue; }
  void SetMaxValue(Extended v);
  Integer MaxLength() const { return FMaxLength; }
  void SetMaxLength(Integer v);
  bool BtnVisible() const { return FBtnVisible; }
  void SetBtnVisibel(bool v);
  bool Flat() const { return FFlat; }
  void SetFlat(bool v);
  TColor FocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor v) { FFocusColor = v; }
  TColor EditColor() const { return FEdit->Color(); }
  void SetEditColor(TColor v) { FEdit->SetColor(v); }
  TBorderStyle BorderStyle() const { return FEdit->BorderStyle(); }
  void SetBorderStyle(TBorderStyle v) { FEdit->SetBorderStyle(v); }
  TBitmap* Glyph() const { return FBtn->Glyph(); }
  void SetGlyph(TBitmap* v) { FBtn->SetGlyph(v); }
  String BtnCaption() const { return FBtn->Caption(); }
  void SetBtnCaption(const String& v) { FBtn->SetCaption(v); }
  bool BtnEnabled() const { return FBtn->Enabled(); }
  void SetBtnEnabled(bool v) { FBtn->SetEnabled(v); }
  bool ReturnNextCom() const { return FReturnNextCom; }
  void SetReturnNextCom(bool v) { FReturnNextCom = v; }
  bool UseUpDown() const { return FUseUpDown; }
  void SetUseUpDown(bool v) { FUseUpDown = v; }
  bool AllowBlank() const { return FAllowBlank; }
  void SetAllowBlank(bool v) { FAllowBlank = v; }
  bool DevSetFace() const { return FDevSetFace; }
  void SetDevSetFace(bool v) { FDevSetFace = v; }
  TColor ButtonLineColor() const { return FButtonLineColor; }
  void SetButtonLineColor(TColor v) { FButtonLineColor = v; }
  bool DrawBackGround() const { return FDrawBackGround; }
  void SetDrawBackGround(bool v) { FDrawBackGround = v; }

  TNotifyEvent OnBtnClick;
  TNotifyEvent OnChange;
  TNotifyEvent OnReturnNextCom;
  TNotifyEvent OnUpPreviousCom;
  TNotifyEvent OnHintEvent;
  // OnClick, OnDblClick, OnMouseDown, OnMouseUp, OnKeyDown, OnKeyPress,
  // OnEnter and OnExit are the platform's, raised with the composite as
  // sender (OnKeyPress: the inner edit).

  void Dispatch(TMessage& message) override;

 protected:
  virtual void DoKeyPress1(TObject* sender, char& key);
  virtual void DoChange1(TObject* sender);
  virtual void DoBtnClick(TObject* sender);
  virtual void DoDblClick(TObject* sender);
  virtual void DoMouseDown(TObject* sender, TMouseButton button, TShiftState shift, Integer x, Integer y);
  virtual void DoKeyDown1(TObject* sender, Word& key, TShiftState shift);
  virtual bool GetBlank();
  void DoClick(TObject* sender);
  void DoMouseMove(TObject* sender, TShiftState shift, Integer x, Integer y);
  void DoMouseUp(TObject* sender, TMouseButton button, TShiftState shift, Integer x, Integer y);
  void PaintWindow(HDC dc) override;

  bool SonClassSelectBasicOk() const { return FSonClassSelectBasicOk; }
  void SetSonClassSelectBasicOk(bool v) { FSonClassSelectBasicOk = v; }

 private:
  void SetBtnPosition();
  void SetOtherVisible();
  void SetEditWidth();
  bool ButtonShown() const { return FBtnVisible && !FFlat; }

  bool FFlat = false;
  TColor FFocusColor = clWhite;
  TColor FBakColor = clWhite;
  bool FReadOnly = false;
  Integer FMaxLength = 0;
  TShape* FShapeTop = nullptr;
  TShape* FShapeBottom = nullptr;
  TShape* FShapeEdit = nullptr;
  bool FBtnVisible = true;
  bool FReturnNextCom = true;
  bool FSonClassSelectBasicOk = true;
  bool FEnabeldInner = true;
  Extended FMaxValue = 0;
  Extended FMinValue = 0;
  bool FCanLeaveEmpty = true;
  bool FCanNotInput = false;
  bool FUseUpDown = true;
  bool FDevSetFace = false;
  TColor FButtonLineColor = 0;
  bool FDrawBackGround = false;
  bool FAllowBlank = true;
  TSpeedButton* FBtn = nullptr;
  TRKDatatypeEdit* FEdit = nullptr;
};

// ---- labels --------------------------------------------------------------------

// The caption label of a labelled control: owned by the control, parented
// to the control's parent. Resizing itself to a new text, it has its owner
// place it again.
class TRKBoundLabel : public TCustomLabel {
 public:
  explicit TRKBoundLabel(TComponent* owner);
  bool ShowUnderLine() const { return FStopShowUnderLine; }
  void SetShowUnderLine(bool v) { FStopShowUnderLine = v; }
  void Dispatch(TMessage& message) override;

 protected:
  void MouseMove(TShiftState shift, Integer x, Integer y) override;

 private:
  bool FStopShowUnderLine = false;
};

// What every labelled control does with its label; implemented once here
// (each member keeps its own label and settings).
class TRKLabelPlacement {
 public:
  virtual ~TRKLabelPlacement() = default;
  // Places the label (and the mark) beside the control, at the current
  // position.
  virtual void PlaceLabel() = 0;

 protected:
  // Ends the loading of a part the control owns (its caption label, the
  // mark). A form's loading marks them loading with the control but ends
  // only the form's own components; a label still loading keeps its first
  // width instead of its caption's, so the control's Loaded ends them and
  // places the label again.
  static void EndPartLoading(TComponent* part) {
    if (part && part->IsLoading()) part->Loaded();
  }
};

class TRKLabelBtnEdit : public TRKDataBtnEdit, public TRKLabelPlacement {
 public:
  explicit TRKLabelBtnEdit(TComponent* owner);

  TRKBoundLabel* EditLabel() const { return FEditLabel; }
  TLabel* MustLabel() const { return FMustLabel; }
  TLabelPosition LabelPosition() const { return FLabelPosition; }
  void SetLabelPosition(TLabelPosition value);
  void PlaceLabel() override { SetLabelPosition(FLabelPosition); }
  Integer LabelSpacing() const { return FLabelSpacing; }
  void SetLabelSpacing(Integer value);
  String Caption() const;
  void SetCaption(const String& value);
  bool LabelVisible() const { return FLabelVisible; }
  void SetLabelVisible(bool value);
  TCursor LabelCursor() const;
  void SetLabelCursor(TCursor value);
  TColor LabelFontColor() const;
  void SetLabelFontColor(TColor value);
  bool DisplayStar() const { return FDisplayStar; }
  void SetDisplayStar(bool value);
  char PasswordChar() const { return FPasswordChar; }
  void SetPswdChar(char value) { FPasswordChar = value; }
  // The redeclared Enabled: the control and its button follow it, the
  // label stays enabled.
  bool TotalEnabled() const { return FTotalEnabled; }
  void SetTotalEnabled(bool value);
  void SetEnabled(bool v) override { SetTotalEnabled(v); }

  TNotifyEvent OnLabelClick;
  TNotifyEvent OnrkRefresh;

  void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
  void SetParent(TWinControl* parent) override;
  void SetName(const String& name) override;
  void Notification(TComponent* component, TOperation operation) override;
  void Dispatch(TMessage& message) override;
  void Loaded() override;

 protected:
  virtual void DoLabelClick(TObject* sender);
  void SetupInternalLabel();

 private:
  bool FDisplayStar = false;
  Integer FMustCharSpacing = 0;
  TLabelPosition FLabelPosition = TLabelPosition::lpLeft;
  Integer FLabelSpacing = 3;
  bool FLabelVisible = true;
  bool FTotalEnabled = true;
  char FPasswordChar = 0;
  TRKBoundLabel* FEditLabel = nullptr;
  TLabel* FMustLabel = nullptr;
};

class TRKLabel : public TLabel {
 public:
  explicit TRKLabel(TComponent* owner);
};

class TRKLabelLabel : public TRKLabel {
 public:
  explicit TRKLabelLabel(TComponent* owner) : TRKLabel(owner) {}
  const String& LabelCaption() const { return FCaption; }
  virtual void SetLabelCaption(const String& value);
  const String& LabelText() const { return FText; }
  virtual void SetLabelText(const String& value);
  const String& labelSplitor() const { return FlabelSplitor; }
  void SetSplitor(const String& value);
  bool DevSetFace() const { return FDevSetFace; }
  void SetDevSetFace(bool v) { FDevSetFace = v; }

 protected:
  virtual void AfterLabelTextChanged(const String& /*text*/) {}

 private:
  void ShowCaption();

  String FText;
  String FCaption;
  String FlabelSplitor = ":";
  bool FDevSetFace = false;
};

// The label placement rule: the label's top-left corner for a control at
// bounds, with mustSpacing kept free left of the control for the mark.
TPoint LabelPlace(TLabelPosition position, const TRect& control, Integer labelWidth, Integer labelHeight,
                  Integer spacing, Integer mustSpacing);

// ---- combo box, check box, tree ---------------------------------------------------

class TRKLabelComBox : public TCustomComboBox, public TRKLabelPlacement {
 public:
  explicit TRKLabelComBox(TComponent* owner);

  TRKBoundLabel* EditLabel() const { return FEditLabel; }
  TLabelPosition LabelPosition() const { return FLabelPosition; }
  void SetLabelPosition(TLabelPosition value);
  void PlaceLabel() override { SetLabelPosition(FLabelPosition); }
  Integer LabelSpacing() const { return FLabelSpacing; }
  void SetLabelSpacing(Integer value);
  bool LabelVisible() const { return FLabelVisible; }
  void SetLabelVisible(bool value);
  String Caption() const;
  void SetCaption(const String& value);
  TCursor LabelCursor() const;
  void SetLabelCursor(TCursor value);
  TColor LabelFontColor() const;
  void SetLabelFontColor(TColor value);

  TSelectDataClass* SelectDataClass() const { return FSelectData; }
  void SetSelectData(TSelectDataClass* value);
  Integer Value() const;
  void SetValue(Integer value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  Integer MaxLength() const { return FMaxLength; }
  void SetMaxLength(Integer value) { FMaxLength = value; }
  TColor FocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor value) { FFocusColor = value; }
  bool ReturnNextCom() const { return FReturnNextCom; }
  void SetReturnNextCom(bool value) { FReturnNextCom = value; }

  TNotifyEvent OnHintEvent;
  TNotifyEvent OnLabelClick;
  TNotifyEvent OnrkRefresh;
  TNotifyEvent OnReturnNextCom;
  // The redeclared key-down event and the key-press event of the box: the
  // platform's own (TWinControl::OnKeyDown, OnKeyPress) are its inner
  // handlers.
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnCmbKeyPress;

  void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
  void SetParent(TWinControl* parent) override;
  void SetName(const String& name) override;
  void Notification(TComponent* component, TOperation operation) override;
  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;
  void Loaded() override;

 protected:
  virtual void DoLabelClick(TObject* sender);
  virtual void DoInnerKeyDown(TObject* sender, Word& key, TShiftState shift);
  void DoInnerKeyPress(TObject* sender, char& key);
  void Change() override;

 private:
  void ReadyData();
  bool ListStyle() const {
    return Style() == TComboBoxStyle::csDropDownList || Style() == TComboBoxStyle::csOwnerDrawFixed;
  }

  TLabelPosition FLabelPosition = TLabelPosition::lpLeft;
  Integer FLabelSpacing = 0;
  bool FLabelVisible = true;
  TSelectDataClass* FSelectData = nullptr;
  bool FReadOnly = false;
  bool FReadOnlyDisabled = false;  // ReadOnly disabled the box: False enables it again
  Integer FMaxLength = 0;
  TColor FFocusColor = clWhite;
  TColor FbakColor = clWhite;
  bool FReturnNextCom = true;
  TRKBoundLabel* FEditLabel = nullptr;
  // What happens to the trail byte of a double-byte character typed.
  enum class TTrail : uint8_t { None, Pass, Drop };
  TTrail FTrail = TTrail::None;
};

class TRKCheckBox : public TCheckBox {
 public:
  using TCheckBox::TCheckBox;
  TNotifyEvent OnHintEvent;
};

using TOnCheckedEvent = Delegate<void(TObject* Sender, TTreeNode* Node, bool Checked)>;

class TrkCheckBoxTreeView : public TTreeView {
 public:
  explicit TrkCheckBoxTreeView(TComponent* owner);
  TTreeNode* GetNodeByData(Integer data) const;
  bool GetNodeChecked(TTreeNode* node) const;
  void SetNodeChecked(TTreeNode* node, bool checked);
  void SetNodePar(TTreeNode* node);
  bool CanCheckParNode() const { return FCanCheckParNode; }
  void SetCanCheckParNode(bool v) { FCanCheckParNode = v; }
  TImageList* CheckImages() const { return FImageList; }

  TOnCheckedEvent OnCheckedEvent;

  void Dispatch(TMessage& message) override;

 private:
  TImageList* FImageList = nullptr;  // owned by the tree
  bool FCanCheckParNode = false;
};

// ---- factories ----------------------------------------------------------------------

void CreateLabelEdit(TRKLabelBtnEdit*& AEdit, TComponent* AOwner, TWinControl* AParent, Integer ALeft,
                     Integer ATop, Integer AWidth, const String& ACaption, bool AVisible);
void CreateLabelComb(TRKLabelComBox*& ACombo, TComponent* AOwner, TWinControl* AParent, Integer ALeft,
                     Integer ATop, Integer AWidth, const String& ACaption, bool AVisible);
void CreateListBox(TListBox*& AListBox, TComponent* AOwner, TWinControl* AParent, Integer ALeft, Integer ATop,
                   Integer AHeight, Integer AWidth, TAlign AAlign);
void CreateGroupBox(TGroupBox*& AGroupBox, TComponent* AOwner, TWinControl* AParent, Integer ALeft, Integer ATop,
                    Integer AHeight, Integer AWidth, const String& ACaption, TAlign AAlign);

void rkbasiccomponentInitialize();

// The unit's date pickers, panel and bit button.
#include "bizcontrols/rkbasiccomponentPickers.h"

// The page chooser.
#include "bizcontrols/rkbasiccomponentSelectPage.h"
