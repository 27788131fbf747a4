// The date pickers, the panel and the bit button of unit rkbasiccomponent.
//
// TRKDatePicker is a date that may be left blank: a check box over the
// platform's picker; ticked, the picker holds the value; unticked, the
// picker is disabled and a white cover hides its text, and Value reads
// empty. Its picker, TRkDateTimePicker, adds two quick buttons ("本月",
// "本周") inside the drop-down calendar and moves the selection on to the
// next part after every part the user changes.
//
// Keyboard: Space in the picker is handled twice by the input pipeline:
// the key-down applies the check box's current state and the character
// that the key types (posted before the key-down handlers run) toggles
// the box. The Right arrow that selects the date part after a tick is
// injected as a press and a release, so no key stays held.
#pragma once

#include "bizcontrols/rkButtons.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"

class TRkPanel : public TPanel {
 public:
  explicit TRkPanel(TComponent* AOwner);
  bool DevSetFace() const { return FDevSetFace; }
  void SetDevSetFace(bool v) { FDevSetFace = v; }
  using TCustomControl::Canvas;

  TNotifyEvent FHintEvent;

 private:
  bool FDevSetFace = false;
};

class TRKBitbtn : public Trk0BitBtn {
 public:
  explicit TRKBitbtn(TComponent* AOwner);
  bool UseBtnBackJpeg() const { return FUseBtnBackJpeg; }
  void SetUseBtnBackJpeg(bool v) { FUseBtnBackJpeg = v; }
  // The identifier of the last click.
  const TGUID& EventGUID() const { return FEventGUID; }
  // Logs the click as one event of the client log around the inherited
  // click.
  void Click() override;

  TNotifyEvent OnHintEvent;

 private:
  bool FUseBtnBackJpeg = false;
  TGUID FEventGUID{};
};

class TRkDateTimePicker : public TDateTimePicker {
 public:
  explicit TRkDateTimePicker(TComponent* AOwner);
  TNotifyEvent OnMonthClick() const { return FOnMonthClick; }
  void SetOnMonthClick(TNotifyEvent v) { FOnMonthClick = v; }
  TNotifyEvent OnWeekClick() const { return FOnWeekClick; }
  void SetOnWeekClick(TNotifyEvent v) { FOnWeekClick = v; }
  // The quick buttons of the open calendar (nullptr before the first
  // drop-down).
  TButton* CurMonthBtn() const { return FCurMonthBtn; }
  TButton* CurWeekBtn() const { return FCurWeekBtn; }
  // Tells the parent window a date-time change (GDT_VALID) as the picker
  // itself would, so that the change is taken as the user's.
  void NotifyDateTimeChange(TDateTime AValue);
  // Moves the open calendar's selection.
  void SetCalendarSelection(TDateTime AValue);

  void Dispatch(TMessage& message) override;

 private:
  void CNNotify(TMessage& message);
  void doCurMonthMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void doCurWeekMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void QuickButton(TObject* Sender, bool AMonth);
  void FreeButtons();

  TButton* FCurMonthBtn = nullptr;  // owned by the picker
  TButton* FCurWeekBtn = nullptr;
  TNotifyEvent FOnWeekClick;
  TNotifyEvent FOnMonthClick;
};

class TRKDatePicker : public TWinControl {
 public:
  explicit TRKDatePicker(TComponent* AOwner);

  // "yyyy-mm-dd" while ticked, empty while unticked.
  String GetDateStr() const;
  // A valid "yyyy-mm-dd" text becomes the date; anything else is ignored.
  void SetDateStr(const String& AValue);
  Double GetDate() const;
  void SetDate(Double AValue);
  virtual bool GetBlank() const;
  bool Checked() const;
  void SetChecked(bool AValue);
  bool AllowBlank() const { return FAllowBlank; }
  void SetAllowBlank(bool AValue);
  // The redeclared Enabled: the composite, the picker and the check box.
  bool GetDPEnabled() const { return FDPEnabeld; }
  void SetDPEnabled(bool AValue);
  void SetEnabled(bool AValue) override { SetDPEnabled(AValue); }
  void SetFocus() override;
  bool TabStop() const;
  void SetTabStop(bool AValue);
  TDTDateMode DateMode() const { return FDateMode; }
  void SetDateMode(TDTDateMode AValue);
  TDateTimeKind Kind() const { return FKind; }
  void SetKind(TDateTimeKind AValue);
  TDTDateFormat DateFormat() const;
  void SetDateFormat(TDTDateFormat AValue);
  Double MaxDate() const;
  void SetMaxDate(Double AValue);
  Double MinDate() const;
  void SetMinDate(Double AValue);
  TColor FocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor v) { FFocusColor = v; }
  TMouseEvent OnMouseDownEvent() const;
  void SetOnMouseDown(TMouseEvent AValue);
  void SetOnMonthClick(TNotifyEvent AValue) { FOnMonthClick = AValue; }
  void SetOnWeekClick(TNotifyEvent AValue) { FOnWeekClick = AValue; }
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void Dispatch(TMessage& message) override;

  TRkDateTimePicker* Picker() const { return FDate; }
  TCheckBox* CheckBox() const { return FCheck; }
  TPanel* Cover() const { return FPanel; }

  // OnKeyDown (sender: the composite) and OnKeyPress (sender: the picker)
  // are the inherited events: the composite itself takes no keys.
  TNotifyEvent OnDateChange;
  TNotifyEvent OnCheckBoxClick;
  TNotifyEvent OnReturnNextCom;

 protected:
  // Applies the check box's state: the picker's enabling, the cover, and
  // after a tick the focus on the picker's date part.
  void DoCheckClick(TObject* Sender);

 private:
  void SetPosition();
  void DoOnDateChange(TObject* Sender);
  void DoKeyPressInner(TObject* Sender, char& Key);
  void DoKeyDown1(TObject* Sender, Word& Key, TShiftState Shift);
  void DoOnMonthClick(TObject* Sender);
  void DoOnWeekClick(TObject* Sender);
  void DoCheckKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void CheckClicked(TObject* Sender);

  TCheckBox* FCheck = nullptr;  // owned
  TPanel* FPanel = nullptr;     // owned
  String FDateStr;
  bool FAllowBlank = true;
  Integer FPanelLeft = 18;
  bool FDPEnabeld = false;
  TDTDateMode FDateMode = TDTDateMode::dmComboBox;
  TDateTimeKind FKind = TDateTimeKind::dtkDate;
  TColor FFocusColor = clWhite;
  TColor FBakColor = clBtnFace;
  TNotifyEvent FOnWeekClick;
  TNotifyEvent FOnMonthClick;
  TRkDateTimePicker* FDate = nullptr;  // owned
  bool FPlacing = false;
};

// A labelled date that may stay empty. Its redeclared Enabled keeps the
// caption label live; DateReadOnly disables it and greys the label, and
// False gives back exactly what True took away.
class TRKLabelEmptyDate : public TRKDatePicker, public TRKLabelPlacement {
 public:
  explicit TRKLabelEmptyDate(TComponent* AOwner);

  TRKBoundLabel* EditLabel() const { return FEditLabel; }
  TLabelPosition LabelPosition() const { return FLabelPosition; }
  void SetLabelPosition(TLabelPosition AValue);
  void PlaceLabel() override { SetLabelPosition(FLabelPosition); }
  Integer LabelSpacing() const { return FLabelSpacing; }
  void SetLabelSpacing(Integer AValue);
  bool LabelVisible() const { return FLabelVisible; }
  void SetLabelVisible(bool AValue);
  String Caption() const;
  void SetCaption(const String& AValue);
  TCursor LabelCursor() const;
  void SetLabelCursor(TCursor AValue);
  TFont* LabelFont() const;
  void SetLabelFont(TFont* AValue);
  bool DateReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue);
  // The redeclared Enabled.
  bool TotalEnabled() const { return FTotalEnabled; }
  void SetTotalEnabled(bool AValue);
  void SetEnabled(bool AValue) override { SetTotalEnabled(AValue); }

  TNotifyEvent OnLabelClick;
  // Stored for the owner; the control raises neither.
  TNotifyEvent OnChange;
  TNotifyEvent OnRKRefresh;

  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void SetParent(TWinControl* AParent) override;
  void SetName(const String& AName) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void Dispatch(TMessage& message) override;
  void Loaded() override;

 protected:
  virtual void DoLabelClick(TObject* Sender);

 private:
  TLabelPosition FLabelPosition = TLabelPosition::lpLeft;
  Integer FLabelSpacing = 3;
  bool FLabelVisible = true;
  bool FReadOnly = false;
  bool FReadOnlyDisabled = false;  // DateReadOnly disabled the control: False enables it again
  bool FTotalEnabled = false;
  TRKBoundLabel* FEditLabel = nullptr;
};

// Factories of the date, the bit button and the panel (the unit's other
// factories are beside the inputs).
void CreateLabelDate(TRKLabelEmptyDate*& ADate, TComponent* AOwner, TWinControl* AParent, Integer ALeft,
                     Integer ATop, Integer AWidth, const String& ACaption, bool AVisible);
void CreateBitBtn(TRKBitbtn*& ABtn, TComponent* AOwner, TWinControl* AParent, Integer ALeft, Integer ATop,
                  Integer AWidth, const String& ACaption);
void CreatePanel(TRkPanel*& APanel, TComponent* AOwner, TWinControl* AParent, Integer AHeight, Integer AWidth,
                 TAlign AAlign);

void rkbasiccomponentPickersInitialize();
