#include "platform/ui/ComCtrls.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Windows.h"

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner) {
  FWidth = 186;
  FHeight = 21;
  FColor = clWindow;
  SetTabStop(true);
  FControlStyle = TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csClickEvents,
                                TControlStyleItem::csDoubleClicks, TControlStyleItem::csFixedHeight};
  FDateTime = ::Date();
}

TDateTime TDateTimePicker::Date() const { return std::floor(FDateTime); }

void TDateTimePicker::SetDate(TDateTime v) { SetDateTime(std::floor(v) + (FDateTime - std::floor(FDateTime))); }

void TDateTimePicker::SetDateTime(TDateTime v) {
  FDateTime = v;
  FTyped.clear();
  Invalidate();
}

String TDateTimePicker::DateText() const {
  Word y, m, d;
  DecodeDate(FDateTime, y, m, d);
  return Format("%.4d%s%.2d%s%.2d", {Integer(y), String(1, DateSeparator), Integer(m), String(1, DateSeparator),
                                     Integer(d)});
}

void TDateTimePicker::Change() {
  if (OnChange) OnChange(this);
}

void TDateTimePicker::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ExStyle |= WS_EX_CLIENTEDGE;
}

TRect TDateTimePicker::PartRect(Integer part) const {
  TTextMetrics m = TextMetricsOf(Font()->Name(), Font()->Size());
  String text = DateText();
  // Parts start at 0, 5 and 8 of "yyyy-mm-dd".
  static const Integer kStart[3] = {0, 5, 8}, kLength[3] = {4, 2, 2};
  Integer left = 2 + m.TextWidth(std::string_view(text).substr(0, size_t(kStart[part])));
  Integer width = m.TextWidth(std::string_view(text).substr(size_t(kStart[part]), size_t(kLength[part])));
  Integer top = (ClientHeight() - m.Height) / 2;
  return TRect{left, top, left + width, top + m.Height};
}

void TDateTimePicker::SetParts(Integer year, Integer month, Integer day) {
  year = std::clamp(year, 1, 9999);
  month = std::clamp(month, 1, 12);
  day = std::clamp(day, 1, Integer(DaysInAMonth(Word(year), Word(month))));
  TDateTime date = EncodeDate(Word(year), Word(month), Word(day));
  TDateTime time = FDateTime - std::floor(FDateTime);
  if (date + time == FDateTime) return;
  FDateTime = date + time;
  Invalidate();
  Change();
}

void TDateTimePicker::StepPart(Integer delta) {
  Word y, m, d;
  DecodeDate(FDateTime, y, m, d);
  Integer year = y, month = m, day = d;
  FTyped.clear();
  switch (FPart) {
    case 0: year += delta; break;
    case 1: month = (month - 1 + delta % 12 + 12) % 12 + 1; break;
    default: {
      Integer days = DaysInAMonth(y, m);
      day = (day - 1 + delta % days + days) % days + 1;
    }
  }
  SetParts(year, month, day);
}

void TDateTimePicker::TypeDigit(Integer digit) {
  Word y, m, d;
  DecodeDate(FDateTime, y, m, d);
  FTyped += char('0' + digit);
  Integer value = std::stoi(FTyped);
  Integer need = FPart == 0 ? 4 : 2;
  Integer year = y, month = m, day = d;
  switch (FPart) {
    case 0: if (Integer(FTyped.size()) == need) year = value; break;
    case 1: if (value > 0) month = std::min(value, 12); break;
    default: if (value > 0) day = value; break;
  }
  bool complete = Integer(FTyped.size()) >= need || (FPart == 1 && value > 1) || (FPart == 2 && value > 3);
  SetParts(year, month, day);
  if (complete) {
    FTyped.clear();
    if (FPart < 2) ++FPart;
    Invalidate();
  }
}

void TDateTimePicker::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return;
    case CM_ENTER:
    case CM_EXIT:
      FTyped.clear();
      Invalidate();
      TWinControl::Dispatch(m);
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

void TDateTimePicker::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN: {
      TPoint p = LParamToPoint(m.LParam);
      for (Integer part = 2; part >= 0; --part)
        if (p.X >= PartRect(part).Left) {
          FPart = part;
          break;
        }
      FTyped.clear();
      Invalidate();
      return;
    }
    case WM_KEYDOWN:
      switch (Word(m.WParam)) {
        case VK_LEFT: FPart = std::max(FPart - 1, 0); FTyped.clear(); Invalidate(); return;
        case VK_RIGHT: FPart = std::min(FPart + 1, 2); FTyped.clear(); Invalidate(); return;
        case VK_UP: StepPart(1); return;
        case VK_DOWN: StepPart(-1); return;
        default: return;
      }
    case WM_CHAR: {
      char c = char(m.WParam);
      if (c >= '0' && c <= '9') TypeDigit(c - '0');
      else if (c == DateSeparator || c == '/' || c == '.') {
        FTyped.clear();
        FPart = std::min(FPart + 1, 2);
        Invalidate();
      }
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
  String text = DateText();
  TRect first = PartRect(0);
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  c->TextOut(first.Left, first.Top, text);
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  if (Focused()) {
    static const Integer kStart[3] = {0, 5, 8}, kLength[3] = {4, 2, 2};
    TRect r = PartRect(FPart);
    c->Brush()->SetColor(clHighlight);
    c->FillRect(r);
    c->Font()->SetColor(clHighlightText);
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    c->TextOut(r.Left, r.Top, text.substr(size_t(kStart[FPart]), size_t(kLength[FPart])));
    c->Brush()->SetStyle(TBrushStyle::bsSolid);
  }
  Integer w = GetSystemMetrics(SM_CXVSCROLL);
  c->DrawFrameControl(TRect{ClientWidth() - w, 0, ClientWidth(), ClientHeight()}, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
  c->SetHandle(nullptr);
}

void ComCtrlsInitialize() { RegisterMetaClass<TDateTimePicker, TWinControl>("TDateTimePicker"); }
