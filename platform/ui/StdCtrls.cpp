#include "platform/ui/StdCtrls.h"

#include <algorithm>

#include "platform/rtl/Encoding.h"
#include "platform/sys/SysLayer.h"

// ---- TCustomLabel --------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  FWidth = 65;
  FHeight = 17;
  FControlStyle.Include(TControlStyleItem::csOpaque).Include(TControlStyleItem::csReplicatable);
}

void TCustomLabel::SetAutoSize(bool v) {
  if (FAutoSize == v) return;
  FAutoSize = v;
  AdjustBounds();
}

void TCustomLabel::SetAlignment(TAlignment v) {
  FAlignment = v;
  Invalidate();
}

void TCustomLabel::SetTransparent(bool v) {
  FTransparent = v;
  Invalidate();
}

void TCustomLabel::AdjustBounds() {
  if (!FAutoSize || IsLoading()) return;
  TTextMetrics m = TextMetricsOf(Font()->Name(), Font()->Size());
  Integer w = m.TextWidth(Caption());
  Integer h = m.Height;
  Integer left = FLeft;
  if (FAlignment == TAlignment::taRightJustify) left += FWidth - w;
  SetBounds(left, FTop, w, h);
}

void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}

void TCustomLabel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      Invalidate();
      AdjustBounds();
      return;
    default:
      TGraphicControl::Dispatch(m);
  }
}

void TCustomLabel::Paint() {
  TCanvas* c = Canvas();
  c->Font()->Assign(Font());
  c->Brush()->SetColor(Color());
  if (!FTransparent) c->FillRect(ClientRect());
  Integer w = c->TextWidth(Caption());
  Integer x = FAlignment == TAlignment::taRightJustify ? FWidth - w
              : FAlignment == TAlignment::taCenter    ? (FWidth - w) / 2
                                                      : 0;
  c->TextOut(x, 0, Caption());
}

// ---- TCustomEdit ---------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  FWidth = 121;
  FHeight = 21;
  FColor = clWindow;
  SetTabStop(true);
  FControlStyle = TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csClickEvents,
                                TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csFixedHeight};
}

void TCustomEdit::NormaliseSelection() {
  Integer len = Length(Text());
  FSelStart = std::clamp(FSelStart, 0, len);
  FSelLength = std::clamp(FSelLength, 0, len - FSelStart);
}

void TCustomEdit::SetSelStart(Integer v) {
  FSelStart = v;
  FSelLength = 0;
  NormaliseSelection();
}

void TCustomEdit::SetSelLength(Integer v) {
  FSelLength = v;
  NormaliseSelection();
}

String TCustomEdit::SelText() const { return Text().substr(size_t(FSelStart), size_t(FSelLength)); }

void TCustomEdit::SetSelText(const String& v) { ReplaceSelection(v); }

void TCustomEdit::SelectAll() {
  FSelStart = 0;
  FSelLength = Length(Text());
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::ReplaceSelection(const String& text) {
  String t = Text();
  t.replace(size_t(FSelStart), size_t(FSelLength), text);
  Integer caret = FSelStart + Length(text);
  FModified = true;
  SetText(t);  // runs Change through CM_TEXTCHANGED
  FSelStart = caret;
  FSelLength = 0;
  NormaliseSelection();
}

Integer TCustomEdit::PrevCharPos(Integer pos) const {
  const String& t = Text();
  Integer i = 0, prev = 0;
  while (i < pos) {
    prev = i;
    i += IsGBKLeadByte(static_cast<unsigned char>(t[size_t(i)])) && i + 1 < Length(t) ? 2 : 1;
  }
  return prev;
}

Integer TCustomEdit::NextCharPos(Integer pos) const {
  const String& t = Text();
  if (pos >= Length(t)) return Length(t);
  return pos + (IsGBKLeadByte(static_cast<unsigned char>(t[size_t(pos)])) && pos + 1 < Length(t) ? 2 : 1);
}

void TCustomEdit::DeleteChar(bool forward) {
  if (FReadOnly) return;
  if (FSelLength == 0) {
    if (forward) {
      if (FSelStart >= Length(Text())) return;
      FSelLength = NextCharPos(FSelStart) - FSelStart;
    } else {
      if (FSelStart == 0) return;
      Integer p = PrevCharPos(FSelStart);
      FSelLength = FSelStart - p;
      FSelStart = p;
    }
  }
  ReplaceSelection(String());
}

void TCustomEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_ENTER:
      if (FAutoSelect && !FControlState.Contains(TControlStateItem::csLButtonDown)) SelectAll();
      TWinControl::Dispatch(m);
      return;
    case CM_TEXTCHANGED:
      TWinControl::Dispatch(m);
      NormaliseSelection();
      if (!IsLoading()) Change();
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

void TCustomEdit::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      m.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
      return;
    case WM_CHAR: {
      auto c = static_cast<unsigned char>(m.WParam);
      if (FPendingLead >= 0) {
        String ch{char(FPendingLead), char(c)};
        FPendingLead = -1;
        if (FReadOnly) return;
        if (FMaxLength > 0 && Length(Text()) - FSelLength + 2 > FMaxLength) return;
        ReplaceSelection(ch);
        return;
      }
      if (c == '\b') {
        DeleteChar(false);
        return;
      }
      if (c < 32) return;  // Enter, Tab, Escape and control characters insert nothing
      if (IsGBKLeadByte(c)) {
        FPendingLead = c;
        return;
      }
      if (FReadOnly) return;
      if (FMaxLength > 0 && Length(Text()) - FSelLength + 1 > FMaxLength) return;
      ReplaceSelection(String(1, char(c)));
      return;
    }
    case WM_KEYDOWN:
      switch (Word(m.WParam)) {
        case VK_DELETE: DeleteChar(true); return;
        case VK_LEFT: SetSelStart(FSelLength ? FSelStart : PrevCharPos(FSelStart)); return;
        case VK_RIGHT: SetSelStart(FSelLength ? FSelStart + FSelLength : NextCharPos(FSelStart)); return;
        case VK_HOME: SetSelStart(0); return;
        case VK_END: SetSelStart(Length(Text())); return;
        default: return;
      }
    case WM_LBUTTONDOWN: {
      // The caret goes to the character boundary nearest the click.
      Integer x = LParamToPoint(m.LParam).X - 2;
      TTextMetrics metrics = TextMetricsOf(Font()->Name(), Font()->Size());
      Integer pos = 0, width = 0;
      while (pos < Length(Text())) {
        Integer next = NextCharPos(pos);
        Integer w = metrics.TextWidth(std::string_view(Text()).substr(size_t(pos), size_t(next - pos)));
        if (width + w / 2 > x) break;
        width += w;
        pos = next;
      }
      SetSelStart(pos);
      return;
    }
    case EM_SETSEL: {
      Integer start = Integer(m.WParam), end = Integer(m.LParam);
      if (start < 0) {
        FSelStart = Length(Text());
        FSelLength = 0;
        return;
      }
      if (end < 0) end = Length(Text());
      if (end < start) std::swap(start, end);
      FSelStart = start;
      FSelLength = end - start;
      NormaliseSelection();
      return;
    }
    case EM_GETSEL:
      m.Result = intptr_t(uint32_t(FSelStart) | (uint32_t(FSelStart + FSelLength) << 16));
      return;
    case EM_LIMITTEXT:
      SetMaxLength(Integer(m.WParam));
      return;
    default:
      TWinControl::DefaultHandler(m);
  }
}

// ---- TButton -------------------------------------------------------------

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
  FWidth = 75;
  FHeight = 25;
  SetTabStop(true);
  FControlStyle = TControlStyle{TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks};
}

void TButton::Click() {
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  TButtonControl::Click();
}

bool TButton::IsActive() const {
  TCustomForm* form = GetParentForm(this);
  TWinControl* focused = form ? form->ActiveControl() : nullptr;
  if (dynamic_cast<TButton*>(focused)) return focused == this;
  return FDefault;
}

void TButton::Dispatch(TMessage& m) {
  if (m.Msg == CM_DIALOGKEY) {
    Word key = Word(m.WParam);
    bool plain = KeyboardShiftState().Empty();
    if (((key == VK_RETURN && IsActive()) || (key == VK_ESCAPE && FCancel)) && plain && CanFocus()) {
      Click();
      m.Result = 1;
      return;
    }
  }
  TButtonControl::Dispatch(m);
}

void TButton::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      FPressed = true;
      Sys().SetCapture(Handle());
      return;
    case WM_LBUTTONUP:
      if (!FPressed) return;
      FPressed = false;
      if (Sys().GetCapture() == Handle()) Sys().ReleaseCapture();
      if (ClientRect().Contains(LParamToPoint(m.LParam))) Click();
      return;
    case WM_KEYUP:
      if (Word(m.WParam) == VK_SPACE) Click();
      return;
    default:
      TButtonControl::DefaultHandler(m);
  }
}

void StdCtrlsInitialize() {
  RegisterMetaClass<TCustomLabel, TGraphicControl>("TCustomLabel");
  RegisterMetaClass<TLabel, TCustomLabel>("TLabel");
  RegisterMetaClass<TCustomEdit, TWinControl>("TCustomEdit");
  RegisterMetaClass<TEdit, TCustomEdit>("TEdit");
  RegisterMetaClass<TButtonControl, TWinControl>("TButtonControl");
  RegisterMetaClass<TButton, TButtonControl>("TButton");
}
