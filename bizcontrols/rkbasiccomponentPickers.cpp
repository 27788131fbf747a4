/*
 * Builds a date input from a picker, a check box and a cover panel that it keeps in step, and a
 * button that logs its clicks. The check box leads: its click, the Space key and SetChecked all
 * end in DoCheckClick, which enables or disables the picker and slides the cover off or over it.
 * The calendar's quick buttons work through QuickButton, which sets the date and then announces it
 * with the same notification that CNNotify handles for user changes. FPlacing guards the layout
 * against re-entry, and FBakColor holds the colour to restore when focus leaves.
 */
#include "bizcontrols/rkbasiccomponentPickers.h"

#include <algorithm>
#include <cmath>

#include "bizcontrols/rkClientLog.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/DateUtils.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Windows.h"

namespace {
// Selects the next part of the focused picker: a Right arrow pressed and
// released through the input, so that no key stays held.
void InjectRightArrow() {
  // The keystroke goes to whichever window has the keyboard focus when the input is processed, so
  // a caller must focus the picker first.
  keybd_event(uint8_t(VK_RIGHT), 0, 0, 0);
  keybd_event(uint8_t(VK_RIGHT), 0, KEYEVENTF_KEYUP, 0);
}
}  // namespace

// ---- TRkPanel, TRKBitbtn -----------------------------------------------------

TRkPanel::TRkPanel(TComponent* AOwner) : TPanel(AOwner) {}

TRKBitbtn::TRKBitbtn(TComponent* AOwner) : Trk0BitBtn(AOwner) {}

void TRKBitbtn::Click() {
  TDateTime start = Now();
  CreateGUID(FEventGUID);
  // Set before the inherited click, so that the logger already holds this click's identifier while
  // the OnClick handlers run. If a handler throws, LogEvent below is not reached.
  Logger()->SetCurrEventGUID(FEventGUID);
  Trk0BitBtn::Click();
  TDateTime finish = Now();
  String formCaption;
  // The nearest form up the parent chain gives the caption; with no form above the button it stays
  // empty.
  for (TWinControl* p = Parent(); p; p = p->Parent())
    if (auto* form = dynamic_cast<TCustomForm*>(p)) {
      formCaption = form->Caption();
      break;
    }
  // TDateTime counts days, so the difference is scaled to milliseconds: 0.00001 of a day becomes
  // 864.
  Int64 ms = Int64(std::llround((finish - start) * MSecsPerDay));
  Logger()->LogEvent(FEventGUID, start, finish, formCaption, Caption(), "Click", ms);
}

// ---- TRkDateTimePicker -------------------------------------------------------

TRkDateTimePicker::TRkDateTimePicker(TComponent* AOwner) : TDateTimePicker(AOwner) {}

// CNNotify passes the message on to the inherited Dispatch itself, so it must not be dispatched a
// second time here.
void TRkDateTimePicker::Dispatch(TMessage& m) {
  if (m.Msg == CN_NOTIFY) return CNNotify(m);
  TDateTimePicker::Dispatch(m);
}

void TRkDateTimePicker::NotifyDateTimeChange(TDateTime AValue) {
  TNMDateTimeChange rec;
  rec.nmhdr = TNMHdr{Handle(), uintptr_t(Handle()), DTN_DATETIMECHANGE};
  rec.dwFlags = GDT_VALID;
  rec.st = DateTimeToSystemTime(AValue);
  // Without a parent window there is nobody to send WM_NOTIFY to, so the picker gives itself the
  // same record as CN_NOTIFY. Both calls are synchronous, which lets the record live on the stack.
  if (Parent() && Parent()->HandleAllocated())
    Sys().SendMessage(Parent()->Handle(), WM_NOTIFY, intptr_t(Handle()), reinterpret_cast<intptr_t>(&rec));
  else
    Perform(CN_NOTIFY, intptr_t(Handle()), reinterpret_cast<intptr_t>(&rec));
}

void TRkDateTimePicker::SetCalendarSelection(TDateTime AValue) {
  HWND calendar = HWND(Perform(DTM_GETMONTHCAL));
  // The month calendar exists only while it is dropped down; when it is closed there is no
  // selection to move.
  if (!calendar) return;
  TSystemTime st = DateTimeToSystemTime(AValue);
  Sys().SendMessage(calendar, MCM_SETCURSEL, 0, reinterpret_cast<intptr_t>(&st));
}

void TRkDateTimePicker::FreeButtons() {
  if (FCurMonthBtn) FCurMonthBtn->Free();
  if (FCurWeekBtn) FCurWeekBtn->Free();
  FCurMonthBtn = FCurWeekBtn = nullptr;
}

void TRkDateTimePicker::CNNotify(TMessage& m) {
  auto* hdr = reinterpret_cast<const TNMHdr*>(m.LParam);
  if (hdr && hdr->code == DTN_DATETIMECHANGE) {
    const TSystemTime& st = reinterpret_cast<const TNMDateTimeChange*>(m.LParam)->st;
    // The picker's own check box was cleared.
    if (st.IsZero()) return;
    TDateTime value;
    // Day 0 is 1899-12-30, so 0 and negative values are refused while 0.5, noon of that day,
    // passes. The return skips the inherited Dispatch, so the refused value goes no further.
    if (TrySystemTimeToDateTime(st, value) && value < 1e-9) {
      // Nothing before 1899-12-30 (nor its midnight): show the value again.
      if (Kind() == TDateTimeKind::dtkDate) SetDate(Date());
      else SetDateTime(DateTime());
      return;
    }
    // With the calendar open the user is picking a whole day, so there is no next part to move to.
    if (!DroppedDown()) InjectRightArrow();
  } else if (hdr && hdr->code == DTN_DROPDOWN) {
    // Every drop-down builds new buttons, so the pair from the previous one goes first; both
    // pointers are then null if no calendar control is found below.
    FreeButtons();
    if (auto* calendar = dynamic_cast<TWinControl*>(FindControl(HWND(Perform(DTM_GETMONTHCAL))))) {
      auto make = [&](const String& caption, Integer left, TMouseEvent up) {
        TButton* b = Create<TButton>(this);
        b->SetParent(calendar);
        b->SetBounds(left, 5, 30, 20);
        b->Font()->SetName("宋体");
        b->Font()->SetSize(9);
        b->SetCaption(caption);
        b->SetEnabled(true);
        b->SetVisible(true);
        b->OnMouseUp = up;
        return b;
      };
      FCurMonthBtn = make("本月", 30, TMouseEvent(this, &TRkDateTimePicker::doCurMonthMouseUp));
      // Placed from the right edge: in a calendar 200 wide the button spans 138 to 168, leaving 32
      // pixels free beside it.
      FCurWeekBtn = make("本周", calendar->Width() - 62, TMouseEvent(this, &TRkDateTimePicker::doCurWeekMouseUp));
    }
  }
  TDateTimePicker::Dispatch(m);
}

void TRkDateTimePicker::QuickButton(TObject* Sender, bool AMonth) {
  try {
    TDateTime today = ::Date();
    TDateTime day;
    if (AMonth) {
      Word y, mo, d;
      DecodeDate(today, y, mo, d);
      // On the 17th of a month this gives the 1st of the same month.
      day = EncodeDate(y, mo, 1);
    } else {
      day = today - rkbasicfun::DayOfWeek(today);
    }
    SetDate(day);
    SetCalendarSelection(day);
    // Sent after SetDate, because DateTime() must already return the new day. The month or week
    // event follows last, so its handler sees the finished change.
    NotifyDateTimeChange(DateTime());
    TNotifyEvent event = AMonth ? FOnMonthClick : FOnWeekClick;
    if (event) event(Sender);
  } catch (...) {
    // The state set so far stays.
  }
}

void TRkDateTimePicker::doCurMonthMouseUp(TObject* Sender, TMouseButton, TShiftState, Integer, Integer) {
  QuickButton(Sender, true);
}

void TRkDateTimePicker::doCurWeekMouseUp(TObject* Sender, TMouseButton, TShiftState, Integer, Integer) {
  QuickButton(Sender, false);
}

// ---- TRKDatePicker -----------------------------------------------------------

TRKDatePicker::TRKDatePicker(TComponent* AOwner) : TWinControl(AOwner) {
  FWidth = 186;
  FHeight = 21;
  // The picker is created first so that the check box and the cover, parented after it, lie above
  // it.
  FDate = Create<TRkDateTimePicker>(this);
  FDate->SetParent(this);
  FDate->SetBounds(0, 0, FWidth, FHeight);
  FDate->SetShowCheckbox(true);
  FDate->SetTabStop(true);
  FDate->OnChange = TNotifyEvent(this, &TRKDatePicker::DoOnDateChange);
  FDate->OnKeyPress = TKeyPressEvent(this, &TRKDatePicker::DoKeyPressInner);
  FDate->OnKeyDown = TKeyEvent(this, &TRKDatePicker::DoKeyDown1);
  FDate->SetOnMonthClick(TNotifyEvent(this, &TRKDatePicker::DoOnMonthClick));
  FDate->SetOnWeekClick(TNotifyEvent(this, &TRKDatePicker::DoOnWeekClick));

  FCheck = Create<TCheckBox>(this);
  FCheck->SetParent(this);
  FCheck->SetBounds(3, 2, 15, 17);
  // Ticked before OnClick is attached, so construction does not run DoCheckClick.
  FCheck->SetChecked(true);
  FCheck->SetTabStop(false);
  FCheck->OnClick = TNotifyEvent(this, &TRKDatePicker::CheckClicked);
  FCheck->OnKeyDown = TKeyEvent(this, &TRKDatePicker::DoCheckKeyDown);

  FPanel = Create<TPanel>(this);
  FPanel->SetParent(this);
  FPanel->SetCaption(String());
  FPanel->SetBevelOuter(TBevelCut::bvNone);
  FPanel->SetColor(clWhite);
  // Left 200 lies beyond the initial width of 186, so the cover starts out of sight, matching the
  // ticked box.
  FPanel->SetBounds(200, 3, 97, 13);
  FPanel->SetTabStop(false);

  FPanelLeft = 18;
  SetPosition();
  FFocusColor = clWhite;
}

void TRKDatePicker::CheckClicked(TObject* Sender) { DoCheckClick(Sender); }

String TRKDatePicker::GetDateStr() const { return FCheck->Checked() ? DateToString(FDate->Date()) : String(); }

void TRKDatePicker::SetDateStr(const String& AValue) {
  if (DateCheckString(AValue)) FDate->SetDate(StringToDate(AValue));
}

// Returns the picker's date even while the box is unticked; callers that allow blanks must ask
// GetBlank or Checked as well.
Double TRKDatePicker::GetDate() const { return FDate->Date(); }

void TRKDatePicker::SetDate(Double AValue) {
  if (AValue == FDate->Date()) return;
  // An open calendar does not follow a date set from code, so its selection is moved and the
  // change announced before the picker takes the value. With the calendar closed no notification
  // is sent from here.
  if (FDate->DroppedDown()) {
    FDate->SetCalendarSelection(AValue);
    FDate->NotifyDateTimeChange(AValue);
  }
  FDate->SetDate(AValue);
}

bool TRKDatePicker::GetBlank() const { return !FCheck->Checked(); }

bool TRKDatePicker::Checked() const { return FCheck->Checked(); }

// Calls DoCheckClick even when the box already had this state, so setting it from code also raises
// OnCheckBoxClick, with the composite as sender.
void TRKDatePicker::SetChecked(bool AValue) {
  FCheck->SetChecked(AValue);
  DoCheckClick(this);
}

void TRKDatePicker::SetAllowBlank(bool AValue) {
  FAllowBlank = AValue;
  FCheck->SetVisible(AValue);
  FDate->SetShowCheckbox(AValue);
  FPanel->SetVisible(AValue);
}

void TRKDatePicker::SetDPEnabled(bool AValue) {
  TWinControl::SetEnabled(AValue);
  FDPEnabeld = AValue;
  FDate->SetEnabled(AValue);
  FCheck->SetEnabled(AValue);
}

void TRKDatePicker::SetFocus() {
  // An unticked date has a disabled picker, so the call then does nothing.
  if (FDate->Enabled()) FDate->SetFocus();
}

bool TRKDatePicker::TabStop() const { return FDate->TabStop(); }

void TRKDatePicker::SetTabStop(bool AValue) {
  FDate->SetTabStop(AValue);
  FCheck->SetTabStop(AValue);
  FCheck->SetTabOrder(0);
  FDate->SetTabOrder(1);
  // The composite is never a tab stop itself; only its children are. The call names the base class
  // because this class's SetTabStop would recurse.
  TWinControl::SetTabStop(false);
}

void TRKDatePicker::SetDateMode(TDTDateMode AValue) {
  FDateMode = AValue;
  FDate->SetDateMode(AValue);
}

void TRKDatePicker::SetKind(TDateTimeKind AValue) {
  FKind = AValue;
  FDate->SetKind(AValue);
}

TDTDateFormat TRKDatePicker::DateFormat() const { return FDate->DateFormat(); }
void TRKDatePicker::SetDateFormat(TDTDateFormat AValue) { FDate->SetDateFormat(AValue); }
Double TRKDatePicker::MaxDate() const { return FDate->MaxDate(); }
void TRKDatePicker::SetMaxDate(Double AValue) { FDate->SetMaxDate(AValue); }
Double TRKDatePicker::MinDate() const { return FDate->MinDate(); }
void TRKDatePicker::SetMinDate(Double AValue) { FDate->SetMinDate(AValue); }

TMouseEvent TRKDatePicker::OnMouseDownEvent() const { return FDate->OnMouseDown; }

void TRKDatePicker::SetOnMouseDown(TMouseEvent AValue) {
  FDate->OnMouseDown = AValue;
  FCheck->OnMouseDown = AValue;
}

void TRKDatePicker::SetPosition() {
  FDate->SetBounds(0, 0, Width(), Height());
  // The cover starts at 18 and is 36 narrower than the control, leaving 18 pixels free at each
  // side: at width 186 it spans 18 to 168.
  FPanel->SetWidth(Width() - 36);
  if (Height() != 21) SetHeight(21);
}

void TRKDatePicker::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // Nothing can be placed before the picker exists, and SetPosition may change the height, which
  // would lead back here.
  if (!FDate || FPlacing) return;
  FPlacing = true;
  // Clears the flag on every way out, exceptions included; if it stayed set, later resizes would
  // no longer place the children.
  struct TDone {
    bool& F;
    ~TDone() { F = false; }
  } done{FPlacing};
  SetPosition();
  // A ticked control keeps its cover past the right edge whatever its width: 186 gives 200, 300
  // gives 300.
  FPanel->SetLeft(FCheck->Checked() ? std::max(200, Width()) : FPanelLeft);
}

void TRKDatePicker::DoCheckClick(TObject* Sender) {
  if (OnCheckBoxClick) OnCheckBoxClick(Sender);
  // Read after OnCheckBoxClick, so a handler that changes the tick decides the state applied
  // below.
  bool ticked = FCheck->Checked();
  FDate->SetEnabled(ticked);
  FPanel->SetLeft(ticked ? std::max(200, Width()) : FPanelLeft);
  bool loading = ComponentState().Contains(TComponentStateItem::csLoading);
  TCustomForm* form = GetParentForm(this);
  // Focus is taken only in a running, fully loaded and active form; otherwise loading a form or
  // setting the value in the background would pull the focus here.
  if (FDate->Enabled() && FDate->Visible() && FDate->CanFocus() && !IsDesigning() && !loading && form &&
      form->Active()) {
    try {
      FDate->SetFocus();
      InjectRightArrow();
    } catch (...) {
      // The focus stays where it could go.
    }
  }
}

void TRKDatePicker::DoOnDateChange(TObject* Sender) {
  if (OnDateChange) OnDateChange(Sender);
}

void TRKDatePicker::DoKeyDown1(TObject*, Word& Key, TShiftState Shift) {
  // End is swallowed while a child, not the composite, has the focus; OnKeyDown does not see it.
  if (Key == VK_END && !Focused()) {
    Key = 0;
    return;
  }
  if (Key == VK_SPACE) {
    if (FCheck->Visible() && FCheck->Enabled()) DoCheckClick(FCheck);
    Key = 0;
    return;
  }
  // Enter first tells the owner to move on, and OnKeyDown still receives the key afterwards.
  if (Key == VK_RETURN && OnReturnNextCom) OnReturnNextCom(this);
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TRKDatePicker::DoKeyPressInner(TObject*, char& Key) {
  if (Key == ' ') {
    if (FCheck->Visible() && FCheck->Enabled()) {
      FCheck->SetChecked(!FCheck->Checked());
      FCheck->SetFocus();
      // Unticking leaves no date to edit, so the owner is told to move on as after Enter.
      if (!FCheck->Checked() && OnReturnNextCom) OnReturnNextCom(this);
    }
    Key = 0;
    return;
  }
  if (OnKeyPress) OnKeyPress(FDate, Key);
}

void TRKDatePicker::DoCheckKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key == VK_RETURN && OnReturnNextCom) OnReturnNextCom(this);
}

// The composite replaces the calendar button as sender, so handlers need not know the inner
// controls.
void TRKDatePicker::DoOnMonthClick(TObject*) {
  if (FOnMonthClick) FOnMonthClick(this);
}

void TRKDatePicker::DoOnWeekClick(TObject*) {
  if (FOnWeekClick) FOnWeekClick(this);
}

void TRKDatePicker::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_ENTER:
      // The composite's own Color is left unchanged on entry, so it is saved here as the colour
      // CM_EXIT gives back to the three children.
      FBakColor = Color();
      FDate->SetColor(FFocusColor);
      FCheck->SetColor(FFocusColor);
      FPanel->SetColor(FFocusColor);
      TWinControl::Dispatch(m);
      return;
    case CM_EXIT:
      FDate->SetColor(FBakColor);
      FCheck->SetColor(FBakColor);
      FPanel->SetColor(FBakColor);
      TWinControl::Dispatch(m);
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

// Each entry names a class and its direct control ancestor; for TRKLabelEmptyDate that is
// TRKDatePicker, not its second base.
void rkbasiccomponentPickersInitialize() {
  RegisterMetaClass<TRkPanel, TPanel>("TRkPanel");
  RegisterMetaClass<TRKBitbtn, Trk0BitBtn>("TRKBitbtn");
  RegisterMetaClass<TRkDateTimePicker, TDateTimePicker>("TRkDateTimePicker");
  RegisterMetaClass<TRKDatePicker, TWinControl>("TRKDatePicker");
  RegisterMetaClass<TRKLabelEmptyDate, TRKDatePicker>("TRKLabelEmptyDate");
}
