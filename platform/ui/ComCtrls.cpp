/*
 * Implements a date and time picker that holds its value twice: FShown and FShownChecked are what
 * the user sees and edits, FDateTime and FChecked are what Date and Time and the program read. A
 * user's edit changes the shown copy and sends DTN_DATETIMECHANGE to the parent's window; when it
 * comes back as CN_NOTIFY, Dispatch copies it to the second pair and runs Change. Values set from
 * code write both copies and send nothing. The drop-down calendar is a popup window made at first
 * use, which hands the picked day back through CalendarPicked.
 */
#include "platform/ui/ComCtrls.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Windows.h"

// ---- the drop-down calendar ----------------------------------------------

// A month page: the title with the month and two arrows, the weekday row,
// six rows of seven days (Sunday first) and today's date at the bottom.
class TDateTimeCalendar : public TWinControl {
 public:
  // The sizes depend on each other: 2 + 7 * 28 = 198 fits the width of 200, and 30 + 16 + 6 * 16 =
  // 142 leaves 16 pixels of the height for today's line.
  static constexpr Integer kWidth = 200, kHeight = 158, kTitle = 30, kHeader = 16, kCellW = 28, kCellH = 16,
                           kLeft = 2;

  TDateTimeCalendar(TComponent* owner, TDateTimePicker* picker) : TWinControl(owner), FPicker(picker) {
    FColor = clWindow;
    FWidth = kWidth;
    FHeight = kHeight;
  }
  TDateTime Selection() const { return FSelection; }
  void SetSelection(TDateTime v) {
    // The selection must be a whole number because PaintWindow compares it with whole days for
    // equality. The page also turns to the month of the selection.
    FSelection = std::floor(v);
    Word y, m, d;
    DecodeDate(FSelection, y, m, d);
    FYear = y;
    FMonth = m;
    Invalidate();
  }
  // The first day shown (the Sunday on or before the month's first day).
  TDateTime FirstShown() const {
    TDateTime first = EncodeDate(Word(FYear), Word(FMonth), 1);
    // DayOfWeek answers 1 for Sunday. 1 May 2024 is a Wednesday (4), so the page starts three days
    // earlier, on 28 April; a month that starts on a Sunday has nothing subtracted.
    return first - (::DayOfWeek(first) - 1);
  }
  TRect DayRect(Integer index) const {
    // Index runs from 0 to 41, row by row. Index 9 is column 2 of row 1, so x = 2 + 56 = 58 and y
    // = 46 + 16 = 62. Painting and hit testing share these rectangles.
    Integer x = kLeft + (index % 7) * kCellW, y = kTitle + kHeader + (index / 7) * kCellH;
    return TRect{x, y, x + kCellW, y + kCellH};
  }
  TRect PrevRect() const { return TRect{4, 6, 20, 22}; }
  TRect NextRect() const { return TRect{kWidth - 22, 6, kWidth - 6, 22}; }

  void Dispatch(TMessage& m) override {
    // Escape on a child window placed in the calendar closes it and gives
    // the focus back to the picker.
    if (m.Msg == CM_CHILDKEY && Word(m.WParam) == VK_ESCAPE && FPicker->DroppedDown()) {
      FPicker->CloseUp();
      if (FPicker->CanFocus()) FPicker->SetFocus();
      m.Result = 1;
      return;
    }
    TWinControl::Dispatch(m);
  }

  void DefaultHandler(TMessage& m) override {
    switch (m.Msg) {
      case MCM_SETCURSEL: {
        TDateTime v;
        // A null pointer or a time that does not convert leaves the selection and the result as
        // they were. The picker is not told of a selection set this way.
        if (m.LParam && TrySystemTimeToDateTime(*reinterpret_cast<const TSystemTime*>(m.LParam), v)) {
          SetSelection(v);
          m.Result = 1;
        }
        return;
      }
      case MCM_GETCURSEL:
        if (m.LParam) *reinterpret_cast<TSystemTime*>(m.LParam) = DateTimeToSystemTime(FSelection);
        m.Result = 1;
        return;
      case WM_LBUTTONDOWN: {
        TPoint p = LParamToPoint(m.LParam);
        // The arrows only turn the page; the selection stays and the picker hears nothing.
        if (PrevRect().Contains(p)) return MoveMonth(-1);
        if (NextRect().Contains(p)) return MoveMonth(1);
        for (Integer i = 0; i < 42; ++i)
          if (DayRect(i).Contains(p)) {
            SetSelection(FirstShown() + i);
            FPicker->CalendarPicked(FSelection);
            return;
          }
        return;
      }
      default:
        TWinControl::DefaultHandler(m);
    }
  }

 protected:
  void CreateParams(TCreateParams& params) override {
    TWinControl::CreateParams(params);
    // The picker is the parent, but as a popup instead of a child the window is not clipped to the
    // picker and takes its position in screen coordinates.
    params.Style = (params.Style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
    params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  }
  void PaintWindow(HDC dc) override {
    TOwned<TCanvas> c = MakeOwned<TCanvas>();
    c->SetHandle(dc);
    c->Font()->SetName("宋体");
    c->Font()->SetSize(9);
    c->Brush()->SetColor(clWindow);
    c->FillRect(ClientRect());
    c->Brush()->SetColor(clActiveCaption);
    c->FillRect(TRect{0, 0, ClientWidth(), kTitle - 2});
    c->Font()->SetColor(clCaptionText);
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    TRect title{0, 0, ClientWidth(), kTitle - 2};
    c->DrawText(::Format("%d年%d月", {FYear, FMonth}), title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    TRect prev = PrevRect(), next = NextRect();
    c->DrawText("<", prev, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    c->DrawText(">", next, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    c->Font()->SetColor(clWindowText);
    static const char* const kDays[7] = {"日", "一", "二", "三", "四", "五", "六"};
    for (Integer i = 0; i < 7; ++i) {
      TRect r{kLeft + i * kCellW, kTitle, kLeft + (i + 1) * kCellW, kTitle + kHeader};
      c->DrawText(kDays[i], r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    c->Pen()->SetColor(clGray);
    c->MoveTo(kLeft, kTitle + kHeader - 1);
    c->LineTo(kLeft + 7 * kCellW, kTitle + kHeader - 1);
    TDateTime first = FirstShown();
    for (Integer i = 0; i < 42; ++i) {
      TDateTime day = first + i;
      Word y, m, d;
      DecodeDate(day, y, m, d);
      TRect r = DayRect(i);
      bool selected = day == FSelection;
      if (selected) {
        c->Brush()->SetStyle(TBrushStyle::bsSolid);
        c->Brush()->SetColor(clHighlight);
        c->FillRect(r);
      }
      // Back to a clear brush after the solid fill of a selected cell, so that the text does not
      // paint a background of its own.
      c->Brush()->SetStyle(TBrushStyle::bsClear);
      c->Font()->SetColor(selected ? clHighlightText : m == FMonth ? clWindowText : clGrayText);
      c->DrawText(IntToStr(d), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // The last cell may have left the grey or the highlight colour in the font.
    c->Font()->SetColor(clWindowText);
    TRect today{kLeft, kTitle + kHeader + 6 * kCellH + 2, ClientWidth(), ClientHeight()};
    c->DrawText("今天: " + DateToStr(::Date()), today, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    // The canvas only borrows the dc, so it lets go of it before it is freed.
    c->SetHandle(nullptr);
  }

 private:
  void MoveMonth(Integer delta) {
    // Counts months from year 0, so the year carries by itself: December 2024 is 2024 * 12 + 11 =
    // 24299, one more is 24300, which gives year 2025 and month 1. The limits stop the page at
    // January of year 1 and December 9999.
    Integer months = FYear * 12 + (FMonth - 1) + delta;
    if (months < 12 || months >= 10000 * 12) return;
    FYear = months / 12;
    FMonth = months % 12 + 1;
    Invalidate();
  }

  TDateTimePicker* FPicker;
  TDateTime FSelection = 0;
  // The month of TDateTime 0, 30 December 1899, to agree with the initial FSelection.
  Integer FYear = 1899, FMonth = 12;
};

// ---- the picker ------------------------------------------------------------

namespace {
// Start and length of each part in the shown text.
constexpr Integer kDateStart[3] = {0, 5, 8}, kDateLength[3] = {4, 2, 2};
// These offsets hold only while DateText pads its parts with zeros and puts one character between
// them: in 2024-05-07 the month starts at 5, in 09:05:00 the minutes start at 3. A change of the
// format there needs a change here.
constexpr Integer kTimeStart[3] = {0, 3, 6}, kTimeLength[3] = {2, 2, 2};
}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner) {
  FWidth = 186;
  FHeight = 21;
  FColor = clWindow;
  SetTabStop(true);
  FControlStyle = TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csClickEvents,
                                TControlStyleItem::csDoubleClicks, TControlStyleItem::csFixedHeight};
  // The global Date is today; without the colons the member Date would be called, which reads
  // FDateTime itself.
  FDateTime = FShown = ::Date();
}

void TDateTimePicker::SetKind(TDateTimeKind v) {
  if (v == FKind) return;
  FKind = v;
  // The selected part and half-typed digits mean something else in the other kind, so both start
  // afresh.
  FPart = 0;
  FTyped.clear();
  Invalidate();
}

TDateTime TDateTimePicker::Date() const { return std::floor(FDateTime); }

TDateTime TDateTimePicker::Time() const { return FDateTime - std::floor(FDateTime); }

void TDateTimePicker::SetDate(TDateTime v) { SetDateTime(std::floor(v) + (FDateTime - std::floor(FDateTime))); }

void TDateTimePicker::SetTime(TDateTime v) { SetDateTime(std::floor(FDateTime) + (v - std::floor(v))); }

void TDateTimePicker::SetDateTime(TDateTime v) {
  // Both copies change together and no notification goes out, so OnChange does not run. Typed
  // digits not yet committed are dropped, or they would later overwrite the new value.
  FDateTime = FShown = v;
  FTyped.clear();
  Invalidate();
}

void TDateTimePicker::SetShowCheckbox(bool v) {
  FShowCheckbox = v;
  Invalidate();
}

void TDateTimePicker::SetChecked(bool v) {
  FChecked = FShownChecked = v;
  Invalidate();
}

TWinControl* TDateTimePicker::Calendar() const { return FCalendar; }

String TDateTimePicker::DateText() const {
  if (FKind == TDateTimeKind::dtkTime) {
    Word h, n, s, ms;
    DecodeTime(FShown, h, n, s, ms);
    String sep(1, TimeSeparator);
    return ::Format("%.2d%s%.2d%s%.2d", {Integer(h), sep, Integer(n), sep, Integer(s)});
  }
  Word y, m, d;
  DecodeDate(FShown, y, m, d);
  String sep(1, DateSeparator);
  return ::Format("%.4d%s%.2d%s%.2d", {Integer(y), sep, Integer(m), sep, Integer(d)});
}

void TDateTimePicker::Change() {
  if (OnChange) OnChange(this);
}

void TDateTimePicker::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ExStyle |= WS_EX_CLIENTEDGE;
}

TRect TDateTimePicker::CheckboxRect() const {
  Integer top = (ClientHeight() - 13) / 2;
  return TRect{2, top, 15, top + 13};
}

TRect TDateTimePicker::ButtonRect() const {
  // An empty rectangle stands for no button; PaintWindow tests for it. Only a date picker in combo
  // box mode has one.
  if (FKind != TDateTimeKind::dtkDate || FDateMode != TDTDateMode::dmComboBox) return TRect{};
  return TRect{ClientWidth() - GetSystemMetrics(SM_CXVSCROLL), 0, ClientWidth(), ClientHeight()};
}

Integer TDateTimePicker::TextLeft() const { return FShowCheckbox ? 18 : 2; }

TRect TDateTimePicker::PartRect(Integer part) const {
  TTextMetrics m = TextMetricsOf(Font()->Name(), Font()->Size());
  String text = DateText();
  const Integer* start = FKind == TDateTimeKind::dtkTime ? kTimeStart : kDateStart;
  const Integer* length = FKind == TDateTimeKind::dtkTime ? kTimeLength : kDateLength;
  // The left edge is the measured width of the text before the part, "2024-" for the month, so it
  // follows the font.
  Integer left = TextLeft() + m.TextWidth(std::string_view(text).substr(0, size_t(start[part])));
  Integer width = m.TextWidth(std::string_view(text).substr(size_t(start[part]), size_t(length[part])));
  Integer top = (ClientHeight() - m.Height) / 2;
  return TRect{left, top, left + width, top + m.Height};
}

void TDateTimePicker::ShownParts(Integer parts[3]) const {
  if (FKind == TDateTimeKind::dtkTime) {
    Word h, n, s, ms;
    DecodeTime(FShown, h, n, s, ms);
    parts[0] = h, parts[1] = n, parts[2] = s;
  } else {
    Word y, m, d;
    DecodeDate(FShown, y, m, d);
    parts[0] = y, parts[1] = m, parts[2] = d;
  }
}

TDateTime TDateTimePicker::FromParts(const Integer parts[3]) const {
  // Builds a value from edited parts and keeps what they don't cover: the day and the milliseconds
  // for a time, the time for a date. Parts may be out of range, negative ones included, so they
  // are clamped before the casts to Word.
  TDateTime day = std::floor(FShown), time = FShown - std::floor(FShown);
  if (FKind == TDateTimeKind::dtkTime) {
    Word h, n, s, ms;
    DecodeTime(FShown, h, n, s, ms);
    return day + EncodeTime(Word(std::clamp(parts[0], 0, 23)), Word(std::clamp(parts[1], 0, 59)),
                            Word(std::clamp(parts[2], 0, 59)), ms);
  }
  Integer year = std::clamp(parts[0], 1, 9999);
  Integer month = std::clamp(parts[1], 1, 12);
  // The day comes last because its limit depends on the clamped year and month: stepping from 31
  // January 2024 to month 2 gives 29 February.
  Integer d = std::clamp(parts[2], 1, Integer(DaysInAMonth(Word(year), Word(month))));
  TDateTime date = EncodeDate(Word(year), Word(month), Word(d));
  // A TDateTime below zero counts its time away from zero, so the time is subtracted: day -2 with
  // 0.25 (06:00) becomes -2.25.
  return date < 0 ? date - time : date + time;
}

TDateTime TDateTimePicker::Bounded(TDateTime v) const {
  // A limit of 0 means there is none.
  if (FMinDate != 0 && v < FMinDate) v = FMinDate;
  if (FMaxDate != 0 && v > FMaxDate) v = FMaxDate;
  return v;
}

void TDateTimePicker::Notify(int32_t code) {
  TNMHdr hdr{Handle(), uintptr_t(Handle()), code};
  // Without a parent window the picker sends itself the CN_NOTIFY directly, so Dispatch still sees
  // the message. The record lives on the stack, which is enough because the send returns only
  // after it has been handled.
  if (FParent && FParent->HandleAllocated())
    Sys().SendMessage(FParent->Handle(), WM_NOTIFY, intptr_t(Handle()), reinterpret_cast<intptr_t>(&hdr));
  else
    Perform(CN_NOTIFY, intptr_t(Handle()), reinterpret_cast<intptr_t>(&hdr));
}

void TDateTimePicker::NotifyChange(bool valid) {
  TNMDateTimeChange rec;
  rec.nmhdr = TNMHdr{Handle(), uintptr_t(Handle()), DTN_DATETIMECHANGE};
  rec.dwFlags = valid ? GDT_VALID : GDT_NONE;
  // The time is filled in only with GDT_VALID; a receiver has to look at dwFlags before reading
  // it.
  if (valid) rec.st = DateTimeToSystemTime(FShown);
  if (FParent && FParent->HandleAllocated())
    Sys().SendMessage(FParent->Handle(), WM_NOTIFY, intptr_t(Handle()), reinterpret_cast<intptr_t>(&rec));
  else
    Perform(CN_NOTIFY, intptr_t(Handle()), reinterpret_cast<intptr_t>(&rec));
}

void TDateTimePicker::UserChange(TDateTime v) {
  // Bounding comes before the comparison, so a step beyond a limit that ends on the shown value
  // sends nothing.
  v = Bounded(v);
  if (v == FShown) return;
  // Only the shown copy changes here; FDateTime keeps the old value until the notification arrives
  // in Dispatch.
  FShown = v;
  Invalidate();
  NotifyChange(true);
}

void TDateTimePicker::UserCheck(bool checked) {
  FShownChecked = checked;
  Invalidate();
  NotifyChange(checked);
}

void TDateTimePicker::CalendarPicked(TDateTime day) {
  TDateTime time = FShown - std::floor(FShown);
  // The change is reported before the calendar closes, so DTN_DATETIMECHANGE precedes DTN_CLOSEUP.
  // Picking the day already shown just closes it.
  UserChange(day < 0 ? day - time : day + time);
  CloseUp();
}

void TDateTimePicker::StepPart(Integer delta) {
  Integer parts[3];
  ShownParts(parts);
  FTyped.clear();
  Integer& p = parts[FPart];
  if (FKind == TDateTimeKind::dtkTime) {
    Integer range = FPart == 0 ? 24 : 60;
    // Adding the range keeps the sum from going negative: hour 0 stepped by -1 is (0 - 1 + 24) %
    // 24 = 23. Parts wrap without carrying into their neighbours.
    p = (p + delta % range + range) % range;
  } else if (FPart == 0) {
    // The year does not wrap; FromParts clamps it to 1 to 9999.
    p += delta;
  } else if (FPart == 1) {
    // Months count from 1, so they are shifted to 0 for the remainder and back: 12 stepped by 1 is
    // (11 + 1 + 12) % 12 + 1 = 1, in the same year. Days work alike with the length of the shown
    // month.
    p = (p - 1 + delta % 12 + 12) % 12 + 1;
  } else {
    Integer days = DaysInAMonth(Word(parts[0]), Word(parts[1]));
    p = (p - 1 + delta % days + days) % days + 1;
  }
  UserChange(FromParts(parts));
}

void TDateTimePicker::EdgePart(bool last) {
  Integer parts[3];
  ShownParts(parts);
  // Digits typed so far are dropped, as Home and End replace the whole part.
  FTyped.clear();
  Integer& p = parts[FPart];
  if (FKind == TDateTimeKind::dtkTime) p = last ? (FPart == 0 ? 23 : 59) : 0;
  else if (FPart == 0) p = last ? 9999 : 1;
  else if (FPart == 1) p = last ? 12 : 1;
  else p = last ? Integer(DaysInAMonth(Word(parts[0]), Word(parts[1]))) : 1;
  UserChange(FromParts(parts));
}

void TDateTimePicker::CommitTyped() {
  if (FTyped.empty()) return;
  Integer value = std::stoi(FTyped);
  // Emptied before UserChange, whose handlers may move the focus and so bring CommitTyped back
  // through CM_EXIT.
  FTyped.clear();
  Integer parts[3];
  ShownParts(parts);
  // A month or day of 0 is discarded. A year of 0 goes on and is clamped to 1, and 0 is a proper
  // value for any part of a time.
  if (FKind == TDateTimeKind::dtkDate && FPart != 0 && value == 0) return;
  parts[FPart] = value;
  UserChange(FromParts(parts));
}

void TDateTimePicker::TypeDigit(Integer digit) {
  FTyped += char('0' + digit);
  Integer value = std::stoi(FTyped);
  bool date = FKind == TDateTimeKind::dtkDate;
  Integer need = date && FPart == 0 ? 4 : 2;
  // A part is committed when it is full or when no second digit could make it valid: month 2 goes
  // in at once, month 1 waits for 10 to 12. The same holds for a day above 3, an hour above 2 and
  // minutes or seconds above 5. The part stays selected afterwards.
  bool complete = Integer(FTyped.size()) >= need;
  if (date && FPart == 1 && value > 1) complete = true;
  if (date && FPart == 2 && value > 3) complete = true;
  if (!date && FPart == 0 && value > 2) complete = true;
  if (!date && FPart > 0 && value > 5) complete = true;
  if (complete) CommitTyped();
  else Invalidate();
}

void TDateTimePicker::SelectPart(Integer part) {
  // The typed digits belong to the part being left, so they are committed before FPart changes.
  // Moving past either end stays on the first or last part.
  CommitTyped();
  FPart = std::clamp(part, 0, 2);
  Invalidate();
}

void TDateTimePicker::SetDroppedDown(bool v) {
  if (v == FDroppedDown) return;
  if (!v) return CloseUp();
  if (FKind != TDateTimeKind::dtkDate) return;
  CommitTyped();
  if (!FCalendar) {
    FCalendar = Create<TDateTimeCalendar>(this, this);
    // Hidden before it gets its parent, so that it does not appear before it has a selection and a
    // position.
    FCalendar->SetVisible(false);
    FCalendar->SetParent(this);
  }
  FCalendar->SetSelection(FShown);
  // The corner is given in client coordinates and reaches out over the border: with insets of 2
  // and a client height of 17 it is (-2, 19), the picker's outer lower left corner.
  TPoint below = ClientToScreen(TPoint{-NonClientInsets().Left, ClientHeight() + NonClientInsets().Bottom});
  FCalendar->SetBounds(below.X, below.Y, TDateTimeCalendar::kWidth, TDateTimeCalendar::kHeight);
  FCalendar->HandleNeeded();
  // Set, with the handle already made, before the handlers run, so that DTM_GETMONTHCAL answers
  // the calendar's window during DTN_DROPDOWN.
  FDroppedDown = true;
  if (OnDropDown) OnDropDown(this);
  Notify(DTN_DROPDOWN);
  // A handler may have closed the picker again, in which case the calendar must stay hidden.
  if (FDroppedDown && FCalendar) FCalendar->SetVisible(true);
  Invalidate();
}

void TDateTimePicker::CloseUp() {
  if (!FDroppedDown) return;
  // Cleared first, so that a further CloseUp caused by hiding the calendar or by a handler returns
  // at once.
  FDroppedDown = false;
  if (FCalendar) FCalendar->SetVisible(false);
  Invalidate();
  Notify(DTN_CLOSEUP);
  if (OnCloseUp) OnCloseUp(this);
}

void TDateTimePicker::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      // Asks for the arrow keys, which dialog navigation would otherwise use to move the focus.
      m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return;
    case CM_ENTER:
      FTyped.clear();
      Invalidate();
      TWinControl::Dispatch(m);
      return;
    case CM_EXIT:
      CommitTyped();
      Invalidate();
      TWinControl::Dispatch(m);
      return;
    case CM_CANCELMODE: {
      auto* sender = reinterpret_cast<TControl*>(m.LParam);
      bool inside = false;
      // The walk up the parents makes a control placed in the calendar count as inside. A null
      // sender or one elsewhere closes the calendar.
      for (TControl* c = sender; c; c = c->Parent())
        if (c == FCalendar) inside = true;
      if (!inside) CloseUp();
      return;
    }
    case CN_NOTIFY: {
      auto* hdr = reinterpret_cast<const TNMHdr*>(m.LParam);
      if (!hdr) return;
      if (hdr->code == DTN_DATETIMECHANGE) {
        auto* rec = reinterpret_cast<const TNMDateTimeChange*>(m.LParam);
        TDateTime v;
        if (rec->dwFlags == GDT_NONE) {
          // Unchecking leaves FDateTime alone, so the last date can still be read.
          FChecked = false;
        } else if (TrySystemTimeToDateTime(rec->st, v)) {
          FDateTime = v;
          FChecked = true;
        }
        Change();
      }
      return;
    }
    default:
      TWinControl::Dispatch(m);
  }
}

void TDateTimePicker::DefaultHandler(TMessage& m) {
  // With the check box shown but unchecked, the parts and the drop-down don't react; only the
  // check box itself does.
  bool partsLive = !FShowCheckbox || FShownChecked;
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TPoint p = LParamToPoint(m.LParam);
      // The whole strip left of the text counts as the check box, 18 pixels wide, not just the
      // 13-pixel box.
      if (FShowCheckbox && p.X < TextLeft()) {
        UserCheck(!FShownChecked);
        return;
      }
      if (ButtonRect().Contains(p)) {
        if (partsLive) SetDroppedDown(!FDroppedDown);
        return;
      }
      CommitTyped();
      // Searched from the right, so the first part that starts at or before the press wins: a
      // press on a separator selects the part before it. Left of the first part the selection
      // stays.
      for (Integer part = 2; part >= 0; --part)
        if (p.X >= PartRect(part).Left) {
          FPart = part;
          break;
        }
      Invalidate();
      return;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      Word key = Word(m.WParam);
      bool alt = m.Msg == WM_SYSKEYDOWN;
      // While the calendar is open only the closing keys act; other keys are swallowed, so they
      // can't change the value behind it.
      if (FDroppedDown) {
        if (key == VK_ESCAPE || key == VK_RETURN || key == VK_F4 || (alt && key == VK_UP)) CloseUp();
        return;
      }
      if (key == VK_F4 || (alt && key == VK_DOWN)) {
        if (partsLive) SetDroppedDown(true);
        return;
      }
      // Tested before partsLive, because Space must be able to check the box again.
      if (key == VK_SPACE && FShowCheckbox) {
        UserCheck(!FShownChecked);
        return;
      }
      if (!partsLive) return;
      switch (key) {
        case VK_LEFT: SelectPart(FPart - 1); return;
        case VK_RIGHT: SelectPart(FPart + 1); return;
        case VK_UP: StepPart(1); return;
        case VK_DOWN: StepPart(-1); return;
        case VK_HOME: EdgePart(false); return;
        case VK_END: EdgePart(true); return;
        default: return;
      }
    }
    case WM_CHAR: {
      if (!partsLive) return;
      char c = char(m.WParam);
      if (c >= '0' && c <= '9') TypeDigit(c - '0');
      else if (c == DateSeparator || c == TimeSeparator || c == '/' || c == '.') SelectPart(FPart + 1);
      return;
    }
    case DTM_GETMONTHCAL:
      m.Result = FCalendar && FDroppedDown ? intptr_t(FCalendar->Handle()) : 0;
      return;
    case DTM_GETSYSTEMTIME:
      // Answers the shown value, which is filled in even when the result says GDT_NONE.
      if (m.LParam) *reinterpret_cast<TSystemTime*>(m.LParam) = DateTimeToSystemTime(FShown);
      m.Result = FShowCheckbox && !FShownChecked ? GDT_NONE : GDT_VALID;
      return;
    // Changes the shown copies only and sends no notification; FDateTime and FChecked stay as they
    // are.
    case DTM_SETSYSTEMTIME: {
      TDateTime v;
      if (m.WParam == GDT_NONE) {
        FShownChecked = false;
      } else if (m.LParam && TrySystemTimeToDateTime(*reinterpret_cast<const TSystemTime*>(m.LParam), v)) {
        FShown = v;
        FShownChecked = true;
      }
      Invalidate();
      m.Result = 1;
      return;
    }
    default:
      TWinControl::DefaultHandler(m);
  }
}

void TDateTimePicker::PaintWindow(HDC dc) {
  TOwned<TCanvas> c = MakeOwned<TCanvas>();
  c->SetHandle(dc);
  c->Font()->Assign(Font());
  c->Brush()->SetColor(Enabled() ? Color() : clBtnFace);
  c->FillRect(ClientRect());
  bool live = !FShowCheckbox || FShownChecked;
  if (FShowCheckbox)
    c->DrawFrameControl(CheckboxRect(), DFC_BUTTON, DFCS_BUTTONCHECK | (FShownChecked ? DFCS_CHECKED : 0));
  String text = DateText();
  TRect first = PartRect(0);
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  if (!live || !Enabled()) c->Font()->SetColor(clGrayText);
  c->TextOut(first.Left, first.Top, text);
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  // The selected part is drawn a second time over its highlight, cut from the same text at the
  // same offsets that PartRect measures. It shows only while keys would edit it.
  if (Focused() && live && !FDroppedDown) {
    const Integer* start = FKind == TDateTimeKind::dtkTime ? kTimeStart : kDateStart;
    const Integer* length = FKind == TDateTimeKind::dtkTime ? kTimeLength : kDateLength;
    TRect r = PartRect(FPart);
    c->Brush()->SetColor(clHighlight);
    c->FillRect(r);
    c->Font()->SetColor(clHighlightText);
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    c->TextOut(r.Left, r.Top, text.substr(size_t(start[FPart]), size_t(length[FPart])));
    c->Brush()->SetStyle(TBrushStyle::bsSolid);
  }
  TRect button = ButtonRect();
  if (!button.IsEmpty())
    c->DrawFrameControl(button, DFC_SCROLL,
                        DFCS_SCROLLCOMBOBOX | (FDroppedDown ? DFCS_PUSHED : 0) | (Enabled() ? 0 : DFCS_INACTIVE));
  c->SetHandle(nullptr);
}

void ComCtrlsInitialize() { RegisterMetaClass<TDateTimePicker, TWinControl>("TDateTimePicker"); }
