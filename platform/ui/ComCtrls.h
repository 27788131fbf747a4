// TDateTimePicker: a date box (kind dtkDate) edited by keys.
//
// It shows the date as yyyy-mm-dd with the locale's separator; one part
// (year, month or day) is selected while it has the focus. A click selects
// the part under the mouse; Left/Right move between parts; Up/Down step the
// part (months and days wrap within their range, a day beyond the new
// month's end is cut to it); digits type into the part (four for the year,
// two for month and day, then the next part is selected). Every change by
// the user runs OnChange. Created with today's date.
//
// Left out: the drop-down calendar (the button is drawn and does
// nothing), the time kind, check box, custom formats, minimum and maximum.
#pragma once

#include "platform/ui/Controls.h"

enum class TDateTimeKind : uint8_t { dtkDate, dtkTime };

class TDateTimePicker : public TWinControl {
 public:
  explicit TDateTimePicker(TComponent* owner);
  TDateTimeKind Kind() const { return FKind; }
  void SetKind(TDateTimeKind v) { FKind = v; }
  // The whole days of DateTime.
  TDateTime Date() const;
  void SetDate(TDateTime v);
  TDateTime DateTime() const { return FDateTime; }
  void SetDateTime(TDateTime v);
  // The date as shown.
  String DateText() const;
  // 0 year, 1 month, 2 day.
  Integer SelectedPart() const { return FPart; }

  bool TakesFocusOnClick() const override { return true; }
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;

  TNotifyEvent OnChange;

 protected:
  virtual void Change();
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc) override;

 private:
  // The client rectangle of each part's text.
  TRect PartRect(Integer part) const;
  void StepPart(Integer delta);
  void TypeDigit(Integer digit);
  void SetParts(Integer year, Integer month, Integer day);

  TDateTimeKind FKind = TDateTimeKind::dtkDate;
  TDateTime FDateTime = 0;
  Integer FPart = 0;
  String FTyped;  // digits typed into the selected part so far
};

void ComCtrlsInitialize();
