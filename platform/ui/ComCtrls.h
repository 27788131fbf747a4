// TDateTimePicker: a date box (kind dtkDate) or time box (dtkTime) edited
// by keys, as the platform's native picker behaves.
//
// It shows the date as yyyy-mm-dd with the locale's separator (the time as
// hh:mm:ss); one part (year, month, day / hour, minute, second) is
// selected while it has the focus. A click selects the part under the
// mouse; Left/Right move between parts; Up/Down step the part (months and
// days wrap within their range, a day beyond the new month's end is cut to
// it); Home/End set the part to its first/last value; digits type into the
// part (four for the year, two for the others; a month digit above 1 or a
// day digit above 3 is a whole part): a part is taken when it is complete
// or when the selection leaves it, and the selection stays on it (the
// native control does not move on by itself). MinDate/MaxDate (0: none)
// bound what the user can enter.
//
// With ShowCheckbox a check box stands left of the text: a click on it (or
// Space) ticks or clears it; while cleared the text is grey and the parts
// take no keys.
//
// Every change the user makes is told to the parent window as WM_NOTIFY
// (DTN_DATETIMECHANGE, with GDT_NONE and a zero time when the check box
// was cleared); the parent hands it back as CN_NOTIFY, whose handling
// here takes the value (Date, Checked) and runs Change (OnChange). A
// subclass that answers CN_NOTIFY itself can refuse a change: the value
// stays, and setting it again shows it again.
//
// The drop-down calendar (kind date, mode dmComboBox): a press on the
// button, F4 or Alt+Down drops it down below the box as a pop-up window
// (its handle: DTM_GETMONTHCAL, or Calendar()); DTN_DROPDOWN is told to
// the parent before it shows, so a handler may place child windows in it.
// A click on a day picks it (a change as above, while still dropped down)
// and closes the calendar (DTN_CLOSEUP); the arrows in its title move a
// month; Escape (also on a child window placed in it) or a press on another
// control closes it. MCM_SETCURSEL and
// MCM_GETCURSEL (a TSystemTime* in LParam) move and read its selection.
//
// Left out: custom formats (Format is kept and not used for display), the
// long date format's look, parse of typed text.
#pragma once

#include "platform/ui/CommCtrl.h"
#include "platform/ui/Controls.h"

enum class TDateTimeKind : uint8_t { dtkDate, dtkTime };
enum class TDTDateMode : uint8_t { dmComboBox, dmUpDown };
enum class TDTDateFormat : uint8_t { dfShort, dfLong };

class TDateTimeCalendar;

class TDateTimePicker : public TWinControl {
 public:
  explicit TDateTimePicker(TComponent* owner);
  TDateTimeKind Kind() const { return FKind; }
  void SetKind(TDateTimeKind v);
  TDTDateMode DateMode() const { return FDateMode; }
  void SetDateMode(TDTDateMode v) { FDateMode = v; Invalidate(); }
  TDTDateFormat DateFormat() const { return FDateFormat; }
  void SetDateFormat(TDTDateFormat v) { FDateFormat = v; Invalidate(); }
  const String& Format() const { return FFormat; }
  void SetFormat(const String& v) { FFormat = v; }
  // The whole days of DateTime.
  TDateTime Date() const;
  void SetDate(TDateTime v);
  // The time of day of DateTime.
  TDateTime Time() const;
  void SetTime(TDateTime v);
  TDateTime DateTime() const { return FDateTime; }
  void SetDateTime(TDateTime v);
  TDateTime MinDate() const { return FMinDate; }
  void SetMinDate(TDateTime v) { FMinDate = v; }
  TDateTime MaxDate() const { return FMaxDate; }
  void SetMaxDate(TDateTime v) { FMaxDate = v; }
  bool ShowCheckbox() const { return FShowCheckbox; }
  void SetShowCheckbox(bool v);
  bool Checked() const { return FChecked; }
  void SetChecked(bool v);
  // The value as shown (date or time).
  String DateText() const;
  // 0 year / hour, 1 month / minute, 2 day / second.
  Integer SelectedPart() const { return FPart; }
  bool DroppedDown() const { return FDroppedDown; }
  // The drop-down calendar window (nullptr before the first drop-down).
  TWinControl* Calendar() const;
  void SetDroppedDown(bool v);
  // Client rectangles of the check box and of the drop-down button.
  TRect CheckboxRect() const;
  TRect ButtonRect() const;

  bool TakesFocusOnClick() const override { return true; }
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

 protected:
  virtual void Change();
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc) override;

 private:
  friend class TDateTimeCalendar;
  // The client rectangle of each part's text.
  TRect PartRect(Integer part) const;
  Integer TextLeft() const;
  void StepPart(Integer delta);
  void EdgePart(bool last);
  void TypeDigit(Integer digit);
  void CommitTyped();
  void SelectPart(Integer part);
  // A change by the user: the shown value becomes v, then the parent is
  // told.
  void UserChange(TDateTime v);
  void UserCheck(bool checked);
  void Notify(int32_t code);
  void NotifyChange(bool valid);
  void CloseUp();
  // A day clicked in the calendar.
  void CalendarPicked(TDateTime day);
  TDateTime Bounded(TDateTime v) const;
  // The shown value's parts by kind.
  void ShownParts(Integer parts[3]) const;
  TDateTime FromParts(const Integer parts[3]) const;

  TDateTimeKind FKind = TDateTimeKind::dtkDate;
  TDTDateMode FDateMode = TDTDateMode::dmComboBox;
  TDTDateFormat FDateFormat = TDTDateFormat::dfShort;
  String FFormat;
  TDateTime FDateTime = 0;  // the value as the control reports it
  TDateTime FShown = 0;     // the value the native box shows
  TDateTime FMinDate = 0, FMaxDate = 0;
  bool FShowCheckbox = false;
  bool FChecked = true;       // as reported
  bool FShownChecked = true;  // as the box shows it
  bool FDroppedDown = false;
  TDateTimeCalendar* FCalendar = nullptr;  // owned by the picker
  Integer FPart = 0;
  String FTyped;  // digits typed into the selected part so far
};

void ComCtrlsInitialize();
