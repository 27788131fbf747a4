/*
 * Implements the standard controls (labels, edits, buttons, list boxes, check boxes, radio
 * buttons, group boxes and combo boxes) by doing in code what the native controls do. Messages
 * reach Dispatch first, which handles the notifications a control cares about; DefaultHandler then
 * plays the native window's part for mouse, keys and control messages. Both end in setters that
 * update the fields and call Invalidate, and the paint methods draw from those fields alone. Text
 * is GBK, and positions, selections and length limits count bytes, so caret moves step over whole
 * characters. User actions raise events through Click, Change or Select.
 */
#include "platform/ui/StdCtrls.h"

#include "platform/ui/CommCtrl.h"

#include <algorithm>

#include "platform/os/Clipboard.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Encoding.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Windows.h"

// ---- TCustomLabel --------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  FWidth = 65;
  FHeight = 17;
  FControlStyle.Include(TControlStyleItem::csOpaque).Include(TControlStyleItem::csReplicatable);
}

void TCustomLabel::SetAutoSize(bool v) {
  if (FAutoSize == v) return;
  FAutoSize = v;
  // Turning it off only stops later fitting: AdjustBounds then returns at once and the present
  // size stays.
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

// Fits the label to one line of its caption, measured with the metrics table. It does nothing
// while the form loads, since caption and font may still be on their way; Loaded makes up for it
// with one call.
void TCustomLabel::AdjustBounds() {
  if (!FAutoSize || IsLoading()) return;
  TTextMetrics m = TextMetricsOf(Font()->Name(), Font()->Size());
  Integer w = m.TextWidth(Caption());
  Integer h = m.Height;
  Integer left = FLeft;
  // Keeps the right edge in place: a label 65 wide at 100 that shrinks to 40 moves to 125, and its
  // right edge stays at 165.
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
      // Asked for separately, because a new caption of the same width leaves the bounds as they
      // are and still has to be drawn.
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
  // A caption wider than the label gives a negative x: 85 pixels in a 65-pixel label start at -20
  // when right-aligned and at -10 when centred.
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
  // The assignment replaces the style set the base constructor left, where the label above only
  // adds to it.
  FControlStyle = TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csClickEvents,
                                TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csFixedHeight};
}

// Restores the rule that the other methods rely on: the selection lies within the text. The start
// is clamped first because the limit of the length is computed from it. With 5 bytes of text,
// start 7 and length 3 become 5 and 0.
void TCustomEdit::NormaliseSelection() {
  Integer len = Length(Text());
  FSelStart = std::clamp(FSelStart, 0, len);
  FSelLength = std::clamp(FSelLength, 0, len - FSelStart);
}

// Moving the start drops the selection, so code that selects a range must set the start first and
// the length second.
void TCustomEdit::SetSelStart(Integer v) {
  FSelStart = v;
  FSelLength = 0;
  NormaliseSelection();
}

void TCustomEdit::SetSelLength(Integer v) {
  FSelLength = v;
  NormaliseSelection();
}

// substr needs a start within the text, which NormaliseSelection guarantees.
String TCustomEdit::SelText() const { return Text().substr(size_t(FSelStart), size_t(FSelLength)); }

// ReplaceSelection tests neither FReadOnly nor FMaxLength. The user's paths (typing, pasting,
// deleting) test them before the call, so text set from code goes in regardless.
void TCustomEdit::SetSelText(const String& v) { ReplaceSelection(v); }

void TCustomEdit::SelectAll() {
  FSelStart = 0;
  FSelLength = Length(Text());
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.Style |= ES_LEFT | ES_AUTOHSCROLL;
  if (FReadOnly) params.Style |= ES_READONLY;
  if (FBorderStyle == TBorderStyle::bsSingle) {
    if (Ctl3D()) params.ExStyle |= WS_EX_CLIENTEDGE;
    else params.Style |= WS_BORDER;
  }
}

void TCustomEdit::SetBorderStyle(TBorderStyle v) {
  if (FBorderStyle == v) return;
  FBorderStyle = v;
  // The border is a window style that only CreateParams applies, so the window has to be made
  // again; the client size then changes with the border.
  RecreateWnd();
  UpdateClientSize();
}

TRect TCustomEdit::TextRect() const {
  TRect r = FTextRect;
  // A negative Right means that no rectangle was set with EM_SETRECTNP. The default is the client
  // area less one pixel on each side: a 117 by 17 client gives (1, 1) to (116, 16).
  if (r.Right < 0) r = TRect{1, 1, ClientWidth() - 1, ClientHeight() - 1};
  return r;
}

// Turns a client x into a byte offset by adding up character widths from the start of the text.
// Points left of the text give 0, points beyond it give the full length.
Integer TCustomEdit::CharFromPos(Integer x) const {
  // The character boundary nearest the point.
  x -= TextRect().Left - FScrollX;
  TTextMetrics metrics = TextMetricsOf(Font()->Name(), Font()->Size());
  Integer pos = 0, width = 0;
  while (pos < Length(Text())) {
    Integer next = NextCharPos(pos);
    Integer w = metrics.TextWidth(std::string_view(Text()).substr(size_t(pos), size_t(next - pos)));
    // For a 12-pixel character that starts at 24, x = 29 stops before it (10 < 12) and x = 30 goes
    // past it.
    if (2 * (x - width) < w) break;  // nearer this character's left edge
    width += w;
    pos = next;
  }
  return pos;
}

// The counterpart of CharFromPos: the client x of a byte offset, with the scroll position already
// taken off. The index is clamped, so one beyond the text gives its right end.
Integer TCustomEdit::PosFromChar(Integer index) const {
  TTextMetrics metrics = TextMetricsOf(Font()->Name(), Font()->Size());
  index = std::clamp(index, 0, Length(Text()));
  return TextRect().Left - FScrollX + metrics.TextWidth(std::string_view(Text()).substr(0, size_t(index)));
}

// On a read-only edit the copy still happens and ClearSelection then refuses, so a cut acts as a
// copy.
void TCustomEdit::CutToClipboard() {
  CopyToClipboard();
  ClearSelection();
}

void TCustomEdit::CopyToClipboard() {
  // With nothing selected the clipboard keeps what it holds.
  if (FSelLength > 0) Clipboard().SetAsText(SelText());
}

void TCustomEdit::PasteFromClipboard() {
  if (FReadOnly || !Clipboard().HasText()) return;
  String text = Clipboard().AsText();
  // One line: the paste ends at the first line break.
  size_t nl = text.find_first_of("\r\n");
  if (nl != String::npos) text.resize(nl);
  if (FMaxLength > 0) {
    // The selected bytes will be replaced, so they count as free: with a limit of 10 and 8 bytes
    // of text, 3 of them selected, 5 bytes fit.
    Integer room = FMaxLength - (Length(Text()) - FSelLength);
    if (room <= 0) return;
    if (Length(text) > room) text.resize(GBKCutLength(text, size_t(room)));
  }
  ReplaceSelection(text);
}

void TCustomEdit::ClearSelection() {
  if (FReadOnly || FSelLength == 0) return;
  ReplaceSelection(String());
}

// Draws the whole text first and then the selected part over it in the highlight colours. Both
// passes use the same width table, so the characters fall on the same pixels.
void TCustomEdit::PaintWindow(HDC dc) {
  TOwned<TCanvas> c = MakeOwned<TCanvas>();
  // The canvas only borrows dc; the handle is taken away again at the end, before the canvas is
  // freed.
  c->SetHandle(dc);
  c->Font()->Assign(Font());
  // Disabled, the platform's edit shows the button face and grey text
  // whatever its colours: the user sees at once that it takes no input.
  c->Brush()->SetColor(Enabled() ? Color() : clBtnFace);
  if (!Enabled()) c->Font()->SetColor(clGrayText);
  c->FillRect(ClientRect());
  TRect r = TextRect();
  // The clip keeps scrolled text inside the text rectangle. The saved state must be restored,
  // since dc belongs to the caller.
  Integer saved = dc->SaveState();
  dc->IntersectClipRect(r);
  Integer x = r.Left - FScrollX;
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  c->TextOut(x, r.Top, Text());
  // The selection shows only while the edit has the focus. The brush turns solid so that the text
  // brings its highlight background with it.
  if (Focused() && FSelLength > 0) {
    Integer sx = PosFromChar(FSelStart), ex = PosFromChar(FSelStart + FSelLength);
    c->Brush()->SetStyle(TBrushStyle::bsSolid);
    c->Brush()->SetColor(clHighlight);
    c->Font()->SetColor(clHighlightText);
    c->TextOut(sx, r.Top, SelText());
    (void)ex;
  }
  dc->RestoreState(saved);
  c->SetHandle(nullptr);
}

// The one place where typing, pasting and deleting change the text. Replacing 2 bytes at offset 1
// of "abcd" with "xyz" gives "axyzd" and puts the caret at 4. It relies on the selection lying
// within the text.
void TCustomEdit::ReplaceSelection(const String& text) {
  String t = Text();
  t.replace(size_t(FSelStart), size_t(FSelLength), text);
  Integer caret = FSelStart + Length(text);
  // Set before SetText, so a change handler already finds the edit marked as modified.
  FModified = true;
  SetText(t);  // runs Change through CM_TEXTCHANGED
  FSelStart = caret;
  FSelLength = 0;
  // A change handler run by SetText may have put in a shorter text, so the caret computed earlier
  // is checked again.
  NormaliseSelection();
}

// Walks from the start of the text, because a GBK trail byte can have the value of a lead byte and
// cannot be recognised by looking back. In the bytes D6 D0 41, position 3 gives 2 and position 2
// gives 0. A lead byte with nothing after it counts as one character.
Integer TCustomEdit::PrevCharPos(Integer pos) const {
  const String& t = Text();
  Integer i = 0, prev = 0;
  while (i < pos) {
    prev = i;
    i += IsGBKLeadByte(static_cast<unsigned char>(t[size_t(i)])) && i + 1 < Length(t) ? 2 : 1;
  }
  return prev;
}

// Expects pos to be a character boundary; at or beyond the end it returns the length.
Integer TCustomEdit::NextCharPos(Integer pos) const {
  const String& t = Text();
  if (pos >= Length(t)) return Length(t);
  return pos + (IsGBKLeadByte(static_cast<unsigned char>(t[size_t(pos)])) && pos + 1 < Length(t) ? 2 : 1);
}

// Without a selection it first selects the neighbouring character, one or two bytes, and then
// deletes that selection. At the end of the text (forward) or at its start (backward) it does
// nothing and raises no change.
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
      // While the left button is down the focus came with a click, and the click itself will place
      // the caret.
      if (FAutoSelect && !FControlState.Contains(TControlStateItem::csLButtonDown)) SelectAll();
      TWinControl::Dispatch(m);
      return;
    case CM_TEXTCHANGED:
      TWinControl::Dispatch(m);
      // The selection is brought back into the new text before Change runs, since a handler may
      // read SelText. During loading no change is reported.
      NormaliseSelection();
      if (IsLoading()) return;
      Change();
      // The native edit tells its parent window.
      if (HandleAllocated() && FParent && FParent->HandleAllocated())
        FParent->Perform(WM_COMMAND, MakeLong(0, Integer(EN_CHANGE)), intptr_t(Handle()));
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

void TCustomEdit::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      m.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
      // A multi-line edit takes Enter and Escape itself: they never reach
      // the form as dialog keys.
      if (WindowStyle() & ES_MULTILINE) m.Result |= DLGC_WANTALLKEYS;
      return;
    case WM_CHAR: {
      auto c = static_cast<unsigned char>(m.WParam);
      // A double-byte character arrives as two WM_CHAR messages. The lead byte waits in
      // FPendingLead, negative when none waits. This test comes first because the second byte
      // belongs to the pair whatever its value, even one that would otherwise be handled as a
      // character of its own.
      if (FPendingLead >= 0) {
        String ch{char(FPendingLead), char(c)};
        // Cleared before the refusals below, so that a rejected character does not swallow the
        // next one typed.
        FPendingLead = -1;
        if (FReadOnly) return;
        // Both bytes have to fit: with 4 bytes of text and a limit of 5, a double-byte character
        // is refused (6 > 5) while a single-byte one still goes in.
        if (FMaxLength > 0 && Length(Text()) - FSelLength + 2 > FMaxLength) return;
        ReplaceSelection(ch);
        return;
      }
      if (c == '\b') {
        DeleteChar(false);
        return;
      }
      // Ctrl+X, Ctrl+C, Ctrl+V.
      if (c == 24 || c == 3 || c == 22) {
        // Sent as messages, so the keys take the same route as a WM_CUT, WM_COPY or WM_PASTE from
        // elsewhere, including its read-only test.
        Perform(c == 24 ? WM_CUT : c == 3 ? WM_COPY : WM_PASTE);
        return;
      }
      if (c < 32) return;  // Enter, Tab, Escape and control characters insert nothing
      if ((WindowStyle() & ES_NUMBER) && (c < '0' || c > '9')) {
        // A digits-only edit refuses everything else, a double-byte
        // character too (its lead byte is refused here, its trail byte then
        // as a character of its own).
        MessageBeep(0);
        return;
      }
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
        case VK_DELETE:
          // GetKeyState is negative while the key is held: Shift+Delete cuts, Shift+Insert pastes
          // and Ctrl+Insert copies.
          if (Sys().GetKeyState(VK_SHIFT) < 0) Perform(WM_CUT);
          else DeleteChar(true);
          return;
        case VK_INSERT:
          if (Sys().GetKeyState(VK_SHIFT) < 0) Perform(WM_PASTE);
          else if (Sys().GetKeyState(VK_CONTROL) < 0) Perform(WM_COPY);
          return;
        // With a selection the arrows only collapse it to the side they point to: for start 2 and
        // length 3, Left goes to 2 and Right to 5.
        case VK_LEFT: SetSelStart(FSelLength ? FSelStart : PrevCharPos(FSelStart)); return;
        case VK_RIGHT: SetSelStart(FSelLength ? FSelStart + FSelLength : NextCharPos(FSelStart)); return;
        case VK_HOME: SetSelStart(0); return;
        case VK_END: SetSelStart(Length(Text())); return;
        default: return;
      }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The caret goes to the character boundary nearest the click.
      SetSelStart(CharFromPos(LParamToPoint(m.LParam).X));
      return;
    case WM_SETTEXT:
      SetText(m.LParam ? String(reinterpret_cast<const char*>(m.LParam)) : String());
      m.Result = 1;
      return;
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char*>(m.LParam);
      size_t size = size_t(m.WParam);
      if (!buf || size == 0) return;
      // WParam is the buffer's size including the terminator: a size of 5 copies at most 4 bytes,
      // and the result is the number copied without the terminator.
      size_t n = std::min(size - 1, Text().size());
      Text().copy(buf, n);
      buf[n] = 0;
      m.Result = intptr_t(n);
      return;
    }
    case EM_SETRECTNP:
      // The rectangle is in client coordinates. A null pointer leaves the old one; one with a
      // negative Right brings back the default of TextRect.
      if (auto* r = reinterpret_cast<const TRect*>(m.LParam)) FTextRect = *r;
      Invalidate();
      return;
    case EM_GETRECT:
      if (auto* r = reinterpret_cast<TRect*>(m.LParam)) *r = TextRect();
      return;
    case EM_SCROLLCARET: {
      // Keeps the caret inside the text rectangle.
      TRect r = TextRect();
      // PosFromChar gives a client x; adding the scroll and taking off the left edge makes it a
      // distance from the start of the text. In a 100-pixel rectangle a caret at 130 scrolls to
      // 30; if it then goes to 10, the scroll follows to 10.
      Integer caret = PosFromChar(FSelStart + FSelLength) + FScrollX - r.Left;
      if (caret - FScrollX > r.Width()) FScrollX = caret - r.Width();
      if (caret < FScrollX) FScrollX = caret;
      m.Result = 1;
      return;
    }
    case EM_CHARFROMPOS: {
      TPoint p = LParamToPoint(m.LParam);
      m.Result = MakeLong(CharFromPos(p.X), 0);
      return;
    }
    case EM_POSFROMCHAR:
      m.Result = MakeLong(PosFromChar(Integer(m.WParam)), TextRect().Top);
      return;
    case EM_SETREADONLY:
      FReadOnly = m.WParam != 0;
      m.Result = 1;
      return;
    case EM_GETMODIFY:
      m.Result = FModified ? 1 : 0;
      return;
    case EM_SETMODIFY:
      FModified = m.WParam != 0;
      return;
    case WM_CUT: CutToClipboard(); return;
    case WM_COPY: CopyToClipboard(); return;
    case WM_PASTE: PasteFromClipboard(); return;
    case WM_CLEAR: ClearSelection(); return;
    case EM_SETSEL: {
      Integer start = Integer(m.WParam), end = Integer(m.LParam);
      // A negative start removes the selection and puts the caret at the end. A negative end
      // stands for the end of the text, so (0, -1) selects everything. Ends in reverse order are
      // swapped: (5, 2) gives start 2 and length 3.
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
      // The start is in the low word and the end, not the length, in the high word: a selection
      // from 2 to 5 gives 0x00050002.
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

void TButtonControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A double click counts as a second press.
      FPressed = true;
      // With the capture the release arrives here even when the mouse has left the button; without
      // it FPressed could stay set.
      Sys().SetCapture(Handle());
      Invalidate();
      return;
    case WM_LBUTTONUP:
      if (!FPressed) return;
      // The press is ended and the capture given back before ButtonActivated, so whatever the
      // click sets off finds the button up and the mouse free.
      FPressed = false;
      if (Sys().GetCapture() == Handle()) Sys().ReleaseCapture();
      Invalidate();
      // Letting go outside the button takes the press back without a click.
      if (ClientRect().Contains(LParamToPoint(m.LParam))) ButtonActivated();
      return;
    // Space acts on its release only after it went down on this button: a
    // press that began on another control (which moved the focus here)
    // does nothing.
    case WM_KEYDOWN:
      if (Word(m.WParam) == VK_SPACE) FSpaceDown = true;
      else TWinControl::DefaultHandler(m);
      return;
    case WM_KILLFOCUS:
      // The key's release will go to the control that has the focus next, so the half-finished
      // press is dropped.
      FSpaceDown = false;
      TWinControl::DefaultHandler(m);
      return;
    case WM_KEYUP:
      if (Word(m.WParam) == VK_SPACE && FSpaceDown) {
        FSpaceDown = false;
        ButtonActivated();
      }
      return;
    default:
      TWinControl::DefaultHandler(m);
  }
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
  FWidth = 75;
  FHeight = 25;
  SetTabStop(true);
  FControlStyle = TControlStyle{TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks};
}

// The form's modal result is set before the inherited click, so code run by that click can still
// change it.
void TButton::Click() {
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  TButtonControl::Click();
}

// Tells which button Enter presses. A focused TButton takes the role from the default one; with
// the focus on another kind of control, or on none, the button marked FDefault has it.
bool TButton::IsActive() const {
  TCustomForm* form = GetParentForm(this);
  TWinControl* focused = form ? form->ActiveControl() : nullptr;
  if (dynamic_cast<TButton*>(focused)) return focused == this;
  return FDefault;
}

void TButton::SetButtonStyle(bool ADefault) {
  // Each focus change can lead here, so only a real change repaints.
  if (ADefault == FStyleDefault) return;
  FStyleDefault = ADefault;
  Invalidate();
}

void TButton::PaintWindow(HDC dc) {
  if ((WindowStyle() & BS_TYPEMASK) == BS_OWNERDRAW) {
    // The structure lives on the stack and is handed over by address, so its receiver may use it
    // only during the call.
    TDrawItemStruct item;
    item.CtlType = ODT_BUTTON;
    item.CtlID = Handle();
    item.itemAction = ODA_DRAWENTIRE;
    if (FPressed) item.itemState |= ODS_SELECTED;
    if (Focused()) item.itemState |= ODS_FOCUS;
    if (!Enabled()) item.itemState |= ODS_DISABLED;
    item.hwndItem = Handle();
    item.rcItem = ClientRect();
    // Declared outside the branch because the bitmap must live until the drawing has been copied
    // to dc below. Buffered, the finished picture appears in one step.
    TOwned<TBitmap> buffer;
    if (DoubleBuffered()) {
      buffer = MakeOwned<TBitmap>();
      buffer->SetSize(ClientWidth(), ClientHeight());
      item.hDC = buffer->Canvas();
    } else {
      item.hDC = dc;
    }
    // The parent window is asked to draw, as for a native owner-drawn button. Without one the
    // button sends itself the control notification directly.
    if (FParent && FParent->HandleAllocated())
      Sys().SendMessage(FParent->Handle(), WM_DRAWITEM, intptr_t(Handle()), reinterpret_cast<intptr_t>(&item));
    else
      Perform(CN_DRAWITEM, intptr_t(Handle()), reinterpret_cast<intptr_t>(&item));
    if (buffer) dc->CopyRect(ClientRect(), buffer->Canvas(), ClientRect());
    return;
  }
  TOwned<TCanvas> c = MakeOwned<TCanvas>();
  c->SetHandle(dc);
  c->Font()->Assign(Font());
  TRect r = ClientRect();
  bool focused = Focused();
  if (IsActive() || focused) {
    // The default button's black frame.
    c->Brush()->SetColor(clBlack);
    c->FrameRect(r);
    // The face goes inside the black frame: a 75 by 25 button keeps (1, 1) to (74, 24), and its
    // focus rectangle runs from (4, 4) to (71, 21).
    r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  }
  c->DrawFrameControl(r, DFC_BUTTON, DFCS_BUTTONPUSH | (FPressed ? DFCS_PUSHED : 0));
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  TRect t = r;
  // Only the caption's rectangle moves when pressed; the focus rectangle is computed from r and
  // stays put.
  if (FPressed) OffsetRect(t, 1, 1);
  c->DrawText(Caption(), t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (focused) c->DrawFocusRect(TRect{r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3});
  c->SetHandle(nullptr);
}

void TButton::Dispatch(TMessage& m) {
  if (m.Msg == CM_FOCUSCHANGED) {
    // LParam is the control that now has the focus. If it is a TButton, only that button looks
    // like the default one; otherwise the look returns to the button marked FDefault.
    auto* sender = reinterpret_cast<TWinControl*>(m.LParam);
    SetButtonStyle(dynamic_cast<TButton*>(sender) ? sender == this : FDefault);
    return;
  }
  if (m.Msg == CM_DIALOGKEY) {
    Word key = Word(m.WParam);
    bool plain = KeyboardShiftState().Empty();
    // Enter belongs to the active button and Escape to the one marked FCancel, both only without
    // modifier keys. Result 1 reports the key as used; in other cases the message goes on to the
    // base class.
    if (((key == VK_RETURN && IsActive()) || (key == VK_ESCAPE && FCancel)) && plain && CanFocus()) {
      Click();
      m.Result = 1;
      return;
    }
  }
  TButtonControl::Dispatch(m);
}

// ---- TCustomListBox -------------------------------------------------------

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner), FItems(MakeOwned<TStringList>()), FCanvas(MakeOwned<TCanvas>()) {
  FWidth = 121;
  FHeight = 97;
  FColor = clWindow;
  Brush()->SetColor(FColor);
  SetTabStop(true);
  FControlStyle = TControlStyle{TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csOpaque};
  // Changes made directly to the string list reach the scroll bar and the selection through this
  // handler.
  FItems->OnChange = TNotifyEvent(this, &TCustomListBox::ItemsChanged);
  FItemHeight = TextMetricsOf(Font()->Name(), Font()->Size()).Height;
}

void TCustomListBox::BeforeDestruction() {
  // Detached first, so that emptying the list during destruction does not call back into a control
  // that is being taken down.
  FItems->OnChange = TNotifyEvent();
  TWinControl::BeforeDestruction();
}

void TCustomListBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.Style |= WS_VSCROLL | LBS_NOTIFY;
  if (!FIntegralHeight) params.Style |= LBS_NOINTEGRALHEIGHT;
  if (FBorderStyle == TBorderStyle::bsSingle) {
    if (Ctl3D()) params.ExStyle |= WS_EX_CLIENTEDGE;
    else params.Style |= WS_BORDER;
  }
}

void TCustomListBox::CreateWnd() {
  TWinControl::CreateWnd();
  // Items added before the window (a form's loading adds them) set no bar.
  ItemsChanged(nullptr);
}

void TCustomListBox::SetBorderStyle(TBorderStyle v) {
  if (FBorderStyle == v) return;
  FBorderStyle = v;
  RecreateWnd();
  UpdateClientSize();
}

// Rounds a height down to whole rows, at least one, with the border added back. With 13-pixel rows
// and a border of 2, a height of 97 leaves 93, room for 7 rows, and gives 91 + 4 = 95. Applied to
// 95 it gives 95 again.
Integer TCustomListBox::AdjustedHeight(Integer height) const {
  Integer edge = FBorderStyle == TBorderStyle::bsSingle ? (Ctl3D() ? 2 : 1) : 0;
  Integer client = height - 2 * edge;
  if (FItemHeight <= 0 || client <= 0) return height;
  client = std::max(client / FItemHeight, 1) * FItemHeight;
  return client + 2 * edge;
}

void TCustomListBox::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  // While loading, the height is taken as it comes and not rounded.
  if (FIntegralHeight && !IsLoading()) height = AdjustedHeight(height);
  TWinControl::SetBounds(left, top, width, height);
  ItemsChanged(nullptr);
}

void TCustomListBox::SetIntegralHeight(bool v) {
  if (FIntegralHeight == v) return;
  FIntegralHeight = v;
  // Setting the same bounds again is what applies the rounding. Switching it off keeps the present
  // height.
  if (v) SetBounds(FLeft, FTop, FWidth, FHeight);
}

void TCustomListBox::SetItemHeight(Integer v) {
  if (v <= 0 || v == FItemHeight) return;
  FItemHeight = v;
  if (FIntegralHeight) SetBounds(FLeft, FTop, FWidth, FHeight);
  ItemsChanged(nullptr);
}

// Counts whole rows only: 100 pixels hold 6 rows of 16. It is at least 1, so paging moves and
// scroll limits have a usable step even in a tiny window.
Integer TCustomListBox::VisibleItemCount() const {
  return std::max(FItemHeight > 0 ? ClientHeight() / FItemHeight : 1, 1);
}

// Brings everything that depends on the number of items or the height back in line; it runs after
// changes to the list, the bounds, the row height or the window.
void TCustomListBox::ItemsChanged(TObject*) {
  if (FItemIndex >= Count()) FItemIndex = -1;
  // The last page stays full: 20 items with 7 visible allow a top index from 0 to 13. A list that
  // fits entirely stays at 0.
  FTopIndex = std::clamp(FTopIndex, 0, std::max(Count() - VisibleItemCount(), 0));
  if (HandleAllocated()) {
    TScrollInfo si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // With a range of 0 to 19 and a page of 7 the bar's last position is 19 - 7 + 1 = 13, the same
    // limit as for FTopIndex.
    si.nMax = std::max(Count() - 1, 0);
    si.nPage = uint32_t(VisibleItemCount());
    si.nPos = FTopIndex;
    ::SetScrollInfo(Handle(), SB_VERT, si, true);
  }
  Invalidate();
}

// An index out of range clears the selection. No click is raised here; the mouse and key handlers
// call Click themselves, so a selection made from code stays silent.
void TCustomListBox::SetItemIndex(Integer v) {
  if (v < -1 || v >= Count()) v = -1;
  if (v == FItemIndex) return;
  FItemIndex = v;
  if (v >= 0) MakeVisible(v);
  Invalidate();
}

void TCustomListBox::SetTopIndex(Integer v) {
  v = std::clamp(v, 0, std::max(Count() - VisibleItemCount(), 0));
  if (v == FTopIndex) return;
  FTopIndex = v;
  if (HandleAllocated()) ::SetScrollPos(Handle(), SB_VERT, v, true);
  Invalidate();
}

// Scrolls no further than needed: with 7 visible rows and top index 0, item 10 moves the top to 4
// and becomes the last row shown.
void TCustomListBox::MakeVisible(Integer index) {
  if (index < FTopIndex) SetTopIndex(index);
  else if (index >= FTopIndex + VisibleItemCount()) SetTopIndex(index - VisibleItemCount() + 1);
}

// With existing set, the answer is an item under the point or -1. Without it, the answer is a
// position: Count() below the last item, the top index above the window. With top index 3 and
// 16-pixel rows, y = 40 gives 3 + 2 = 5.
Integer TCustomListBox::ItemAtPos(TPoint p, bool existing) const {
  if (FItemHeight <= 0) return -1;
  if (existing && !ClientRect().Contains(p)) return -1;
  if (p.Y < 0) return existing ? -1 : FTopIndex;
  Integer i = FTopIndex + p.Y / FItemHeight;
  if (i >= Count()) return existing ? -1 : Count();
  return i;
}

// No check on the index: an item scrolled out above gets negative coordinates. With top index 3
// and 16-pixel rows, item 1 lies from -32 to -16.
TRect TCustomListBox::ItemRect(Integer index) const {
  Integer top = (index - FTopIndex) * FItemHeight;
  return TRect{0, top, ClientWidth(), top + FItemHeight};
}

void TCustomListBox::PaintWindow(HDC dc) {
  TCanvas* c = FCanvas.get();
  // The member canvas is attached to dc for the length of the paint only.
  c->SetHandle(dc);
  c->Font()->Assign(Font());
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  for (Integer i = FTopIndex; i < Count(); ++i) {
    TRect r = ItemRect(i);
    // Stops at the first row that starts below the window, so a last row that fits only in part is
    // still drawn.
    if (r.Top >= ClientHeight()) break;
    bool selected = i == FItemIndex;
    c->Brush()->SetColor(selected ? clHighlight : Color());
    c->Font()->SetColor(selected ? clHighlightText : Font()->Color());
    c->FillRect(r);
    c->TextOut(r.Left + 2, r.Top, FItems->Strings(i));
    if (selected && Focused()) c->DrawFocusRect(r);
  }
  Integer bottom = (Count() - FTopIndex) * FItemHeight;
  // The rows paint their own background; only the space under the last one is left. Three 16-pixel
  // rows in a 93-pixel window leave 48 to 93 to fill.
  if (bottom < ClientHeight()) {
    c->Brush()->SetColor(Color());
    c->FillRect(TRect{0, std::max(bottom, 0), ClientWidth(), ClientHeight()});
  }
  c->SetHandle(nullptr);
}

void TCustomListBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_VSCROLL: {
      // The moves are computed without limits, since SetTopIndex clamps them; SB_BOTTOM can
      // therefore ask for Count() and get the last full page.
      Integer top = FTopIndex;
      switch (uint32_t(LoWord(m.WParam))) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= VisibleItemCount(); break;
        case SB_PAGEDOWN: top += VisibleItemCount(); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = HiWord(m.WParam); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = Count(); break;
        default: return;
      }
      SetTopIndex(top);
      return;
    }
    case WM_SIZE:
      // The base class goes first, because the rows that fit are counted from the new client
      // height.
      TWinControl::Dispatch(m);
      ItemsChanged(nullptr);
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

void TCustomListBox::DefaultHandler(TMessage& m) {
  auto text = [&m] { return m.LParam ? String(reinterpret_cast<const char*>(m.LParam)) : String(); };
  // The first item from start + 1 on (wrapping) whose text begins with
  // prefix, ignoring case; -1 when none.
  auto find = [this](Integer start, const String& prefix) -> Integer {
    Integer n = Count();
    if (n == 0) return -1;
    if (start < -1 || start >= n) start = -1;
    // The start item itself comes last: with 5 items and start 3 the order is 4, 0, 1, 2, 3. A
    // start of -1 begins at item 0.
    for (Integer k = 1; k <= n; ++k) {
      Integer i = (start + k) % n;
      const String& item = FItems->Strings(i);
      if (item.size() >= prefix.size() && AnsiSameText(std::string_view(item).substr(0, prefix.size()), prefix))
        return i;
    }
    return -1;
  };
  switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE: {
      // Moving with the left button held selects the items passed over; other moves are ignored.
      if (m.Msg == WM_MOUSEMOVE && !(m.WParam & MK_LBUTTON)) return;
      Integer i = ItemAtPos(LParamToPoint(m.LParam), true);
      // Click is raised only when the selection really changes, so moving about within one row
      // stays quiet.
      if (i >= 0 && i != FItemIndex) {
        SetItemIndex(i);
        Click();
      }
      // A double click on an item is the list's own notification: the
      // control class sends no double click for list boxes.
      if (m.Msg == WM_LBUTTONDBLCLK && i >= 0) DblClick();
      return;
    }
    case WM_KEYDOWN: {
      Integer i = FItemIndex;
      switch (Word(m.WParam)) {
        case VK_UP: i = std::max(i - 1, 0); break;
        case VK_DOWN: i = std::min(i + 1, Count() - 1); break;
        // A page moves by one row less than is visible, which keeps one row in common: from item 0
        // with 7 visible rows, Page Down goes to 6. With nothing selected it counts from item 0.
        case VK_PRIOR: i = std::max(i - VisibleItemCount() + 1, 0); break;
        case VK_NEXT: i = std::min(std::max(i, 0) + VisibleItemCount() - 1, Count() - 1); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = Count() - 1; break;
        default: return;
      }
      // In an empty list the computed index means nothing, so the count is tested first.
      if (Count() > 0 && i != FItemIndex) {
        SetItemIndex(i);
        Click();
      }
      return;
    }
    case LB_ADDSTRING: m.Result = FItems->Add(text()); return;
    case LB_INSERTSTRING: {
      Integer i = Integer(m.WParam);
      // An index out of range, -1 among them, appends at the end.
      if (i < 0 || i > Count()) i = Count();
      FItems->Insert(i, text());
      m.Result = i;
      return;
    }
    case LB_DELETESTRING:
      if (Integer(m.WParam) < 0 || Integer(m.WParam) >= Count()) {
        m.Result = LB_ERR;
        return;
      }
      FItems->Delete(Integer(m.WParam));
      m.Result = Count();
      return;
    case LB_RESETCONTENT: FItems->Clear(); return;
    case LB_GETCOUNT: m.Result = Count(); return;
    case LB_SETCURSEL:
      SetItemIndex(Integer(m.WParam));
      m.Result = FItemIndex >= 0 ? FItemIndex : LB_ERR;
      return;
    case LB_GETCURSEL: m.Result = FItemIndex; return;
    case LB_GETTEXTLEN:
      m.Result = Integer(m.WParam) >= 0 && Integer(m.WParam) < Count() ? Length(FItems->Strings(Integer(m.WParam))) : LB_ERR;
      return;
    case LB_GETTEXT: {
      Integer i = Integer(m.WParam);
      if (i < 0 || i >= Count() || !m.LParam) {
        m.Result = LB_ERR;
        return;
      }
      const String& item = FItems->Strings(i);
      // The message carries no buffer size: the caller must provide the length from LB_GETTEXTLEN
      // plus one byte for the terminator.
      std::copy(item.begin(), item.end(), reinterpret_cast<char*>(m.LParam));
      reinterpret_cast<char*>(m.LParam)[item.size()] = 0;
      m.Result = Length(item);
      return;
    }
    case LB_FINDSTRING: m.Result = find(Integer(m.WParam), text()); return;
    case LB_SELECTSTRING: {
      Integer i = find(Integer(m.WParam), text());
      // When nothing matches, the present selection stays and the result is -1.
      if (i >= 0) SetItemIndex(i);
      m.Result = i;
      return;
    }
    case LB_GETTOPINDEX: m.Result = FTopIndex; return;
    case LB_SETTOPINDEX: SetTopIndex(Integer(m.WParam)); return;
    case LB_GETITEMHEIGHT: m.Result = FItemHeight; return;
    case LB_SETITEMHEIGHT: SetItemHeight(Integer(m.LParam)); return;
    case LB_ITEMFROMPOINT: {
      TPoint p = LParamToPoint(m.LParam);
      Integer i = ItemAtPos(p, false);
      bool outside = !ClientRect().Contains(p) || i >= Count();
      // The low word is the nearest item, the high word 1 when the point is on none. Below a list
      // of 3 items the position is 3, so the answer is item 2 with the flag set.
      m.Result = MakeLong(std::clamp(i, 0, std::max(Count() - 1, 0)), outside ? 1 : 0);
      return;
    }
    case LB_GETITEMRECT:
      if (auto* r = reinterpret_cast<TRect*>(m.LParam)) *r = ItemRect(Integer(m.WParam));
      return;
    default:
      TWinControl::DefaultHandler(m);
  }
}

// ---- check boxes and radio buttons ---------------------------------------

namespace {

constexpr Integer kBoxSize = 13;

// The box of a check box or radio button at the left (or right) edge,
// vertically centred.
TRect ButtonBoxRect(const TRect& client, bool boxRight) {
  // Takes the client area to start at 0: in a height of 17 the 13-pixel box begins at 2.
  Integer top = (client.Bottom - kBoxSize) / 2;
  Integer left = boxRight ? client.Right - kBoxSize : 0;
  return TRect{left, top, left + kBoxSize, top + kBoxSize};
}

void PaintButtonCaption(TCanvas* c, const TRect& client, const TRect& box, const String& caption, bool focused,
                        bool enabled) {
  // The box's position tells the side: with the box at 0 to 13 the caption starts at 17, otherwise
  // it ends 4 pixels before the box.
  TRect t{box.Left == 0 ? box.Right + 4 : 0, 0, box.Left == 0 ? client.Right : box.Left - 4, client.Bottom};
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  if (!enabled) c->Font()->SetColor(clGrayText);
  // DT_CALCRECT overwrites its rectangle with the text's size, so a copy is measured and t keeps
  // the area for drawing. The size is needed for the focus rectangle, which surrounds the text and
  // not the whole control.
  TRect measure = t;
  c->DrawText(caption, measure, DT_SINGLELINE | DT_CALCRECT);
  c->DrawText(caption, t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  if (focused) {
    Integer h = measure.Bottom - measure.Top;
    Integer top = (client.Bottom - h) / 2;
    c->DrawFocusRect(TRect{t.Left - 1, top - 1, std::min(t.Left + (measure.Right - measure.Left) + 1, client.Right),
                           top + h + 1});
  }
}

}  // namespace

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {
  FWidth = 97;
  FHeight = 17;
  SetTabStop(true);
  FControlStyle = TControlStyle{TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks};
}

// A change of state raises Click wherever it comes from, so assigning the state in code runs the
// click handler as well. Setting the same state, or loading the form, does not.
void TCustomCheckBox::SetState(TCheckBoxState v) {
  if (FState == v) return;
  FState = v;
  Invalidate();
  if (!IsLoading()) Click();
}

// With FAllowGrayed the cycle is unchecked, grayed, checked, unchecked. Without it grayed is
// skipped, though a grayed state set from code still moves on to checked.
void TCustomCheckBox::Toggle() {
  switch (FState) {
    case TCheckBoxState::cbUnchecked:
      SetState(FAllowGrayed ? TCheckBoxState::cbGrayed : TCheckBoxState::cbChecked);
      break;
    case TCheckBoxState::cbChecked: SetState(TCheckBoxState::cbUnchecked); break;
    case TCheckBoxState::cbGrayed: SetState(TCheckBoxState::cbChecked); break;
  }
}

void TCustomCheckBox::PaintWindow(HDC dc) {
  TOwned<TCanvas> c = MakeOwned<TCanvas>();
  c->SetHandle(dc);
  c->Font()->Assign(Font());
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  TRect box = ButtonBoxRect(ClientRect(), FAlignment == TAlignment::taLeftJustify);
  c->Brush()->SetColor(FPressed || FState == TCheckBoxState::cbGrayed || !Enabled() ? clBtnFace : clWindow);
  c->FillRect(box);
  TRect edge = box;
  c->DrawEdge(edge, EDGE_SUNKEN, BF_RECT);
  if (FState != TCheckBoxState::cbUnchecked) {
    // The tick: three pixels thick, down then up.
    c->Pen()->SetColor(FState == TCheckBoxState::cbGrayed || !Enabled() ? clBtnShadow : clWindowText);
    // Three copies of the same two strokes, each one pixel lower, give the thickness.
    for (Integer d = 0; d < 3; ++d) {
      c->MoveTo(box.Left + 3, box.Top + 5 + d);
      c->LineTo(box.Left + 5, box.Top + 7 + d);
      c->LineTo(box.Left + 10, box.Top + 2 + d);
    }
  }
  PaintButtonCaption(c.get(), ClientRect(), box, Caption(), Focused(), Enabled());
  c->SetHandle(nullptr);
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  FWidth = 113;
  FHeight = 17;
  FControlStyle = TControlStyle{TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks};
}

// Checks this button and clears the other radio buttons of the same parent, which together form
// the group. FChecked is set first, and the calls with false return before the loop, so the
// buttons do not call each other endlessly. Click comes last, when the others are already cleared.
void TRadioButton::SetChecked(bool v) {
  if (FChecked == v) return;
  FChecked = v;
  // Only the checked button of a group is a tab stop.
  SetTabStop(v);
  Invalidate();
  // Being unchecked, by a neighbour or from code, raises no click.
  if (!v) return;
  if (FParent)
    for (Integer i = 0; i < FParent->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(FParent->Controls(i)); other && other != this)
        other->SetChecked(false);
  if (!IsLoading()) Click();
}

void TRadioButton::Dispatch(TMessage& m) {
  TButtonControl::Dispatch(m);
  // An arrow key that moved the focus here checks the button, as the
  // native radio buttons of a group do.
  if (m.Msg == CM_ENTER) {
    // Reads the keys as they are now: a negative state means held. Focus that arrives by Tab or
    // from code, with no arrow key held, leaves the check mark alone.
    const KeloSysTable& sys = Sys();
    if (sys.GetKeyState(VK_UP) < 0 || sys.GetKeyState(VK_DOWN) < 0 || sys.GetKeyState(VK_LEFT) < 0 ||
        sys.GetKeyState(VK_RIGHT) < 0)
      SetChecked(true);
  }
}

void TRadioButton::PaintWindow(HDC dc) {
  TOwned<TCanvas> c = MakeOwned<TCanvas>();
  c->SetHandle(dc);
  c->Font()->Assign(Font());
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  TRect box = ButtonBoxRect(ClientRect(), false);
  // A round well: the rows of a 12-pixel circle, shadow above, light below.
  static const Integer kHalf[12] = {2, 4, 5, 5, 6, 6, 6, 6, 5, 5, 4, 2};
  // A line leaves out its end point, so a half width of 2 covers 4 pixels, from cx - 2 to cx + 1,
  // and a half width of 6 covers 12.
  Integer cx = box.Left + 6;
  for (Integer row = 0; row < 12; ++row) {
    Integer y = box.Top + row;
    c->Pen()->SetColor(row < 6 ? clBtnShadow : clBtnHighlight);
    c->MoveTo(cx - kHalf[row], y);
    c->LineTo(cx + kHalf[row], y);
    if (row > 0 && row < 11) {
      // Drawn over the edge line and one pixel shorter at each end, which leaves one pixel of edge
      // on both sides. The first and last rows are skipped and stay entirely edge.
      Integer inner = kHalf[row] - 1;
      c->Pen()->SetColor(FPressed || !Enabled() ? clBtnFace : clWindow);
      c->MoveTo(cx - inner, y);
      c->LineTo(cx + inner, y);
    }
  }
  if (FChecked) {
    c->Pen()->SetColor(Enabled() ? clWindowText : clBtnShadow);
    for (Integer row = 4; row < 8; ++row) {
      // The dot is four rows, 2, 4, 4 and 2 pixels wide.
      Integer half = row == 4 || row == 7 ? 1 : 2;
      c->MoveTo(cx - half, box.Top + row);
      c->LineTo(cx + half, box.Top + row);
    }
  }
  PaintButtonCaption(c.get(), ClientRect(), box, Caption(), Focused(), Enabled());
  c->SetHandle(nullptr);
}

// ---- TCustomGroupBox -----------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
  FWidth = 185;
  FHeight = 105;
  FControlStyle = TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csSetCaption,
                                TControlStyleItem::csDoubleClicks};
}

void TCustomGroupBox::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  TTextMetrics m = TextMetricsOf(Font()->Name(), Font()->Size());
  // The frame's top line runs through the middle of the caption: a text height of 13 puts it at 13
  // / 2 - 1 = 5.
  TRect frame{0, m.Height / 2 - 1, FWidth, FHeight};
  c->DrawEdge(frame, EDGE_ETCHED, BF_RECT);
  if (Caption().empty()) return;
  // Starts with no width; DT_CALCRECT stretches Right to the caption's width.
  TRect t{8, 0, 8, m.Height};
  c->DrawText(Caption(), t, DT_SINGLELINE | DT_CALCRECT);
  t.Right += 2;
  c->Brush()->SetColor(Color());
  // Painting the background behind the caption cuts the gap in the frame line, so this has to
  // follow DrawEdge.
  c->FillRect(TRect{t.Left - 1, t.Top, t.Right + 1, t.Bottom});
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  if (!Enabled()) c->Font()->SetColor(clGrayText);
  c->DrawText(Caption(), t, DT_SINGLELINE | DT_LEFT);
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
}

// ---- TCustomComboBox -----------------------------------------------------

// The list that drops down: a pop-up list box whose choice goes back to
// its combo box.
class TComboListBox : public TCustomListBox {
 public:
  // The list keeps a plain pointer to its combo, which creates it and is also its owner.
  TComboListBox(TComponent* owner, TCustomComboBox* combo) : TCustomListBox(owner), FCombo(combo) {}
  void DefaultHandler(TMessage& m) override {
    // The list holds the capture while it is down: a press outside it
    // closes it; a release chooses only after a press inside (the release
    // of the press that opened the list chooses nothing).
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
      if (!ClientRect().Contains(LParamToPoint(m.LParam))) {
        FPressed = false;
        FCombo->CloseUp(false);
        return;
      }
      FPressed = true;
    }
    TCustomListBox::DefaultHandler(m);
    // The list may have been closed since the press, so DroppedDown is asked again before the
    // release counts.
    if (m.Msg == WM_LBUTTONUP && FPressed && FCombo->DroppedDown()) {
      FPressed = false;
      TPoint p = LParamToPoint(m.LParam);
      // A release over an item accepts it; one outside the list or on its empty part closes
      // without choosing.
      FCombo->CloseUp(ClientRect().Contains(p) && ItemAtPos(p, true) >= 0);
    }
  }
  // Public because the combo box clears it each time it opens the list.
  bool FPressed = false;

 protected:
  void CreateParams(TCreateParams& params) override {
    TCustomListBox::CreateParams(params);
    // As a pop-up instead of a child window, the list can reach beyond the combo box and its form.
    params.Style = (params.Style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
    params.ExStyle = (params.ExStyle & ~WS_EX_CLIENTEDGE) | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  }

 private:
  TCustomComboBox* FCombo;
};

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner), FItems(MakeOwned<TStringList>()), FCanvas(MakeOwned<TCanvas>()) {
  FWidth = 145;
  FHeight = 21;
  FColor = clWindow;
  SetTabStop(true);
  FControlStyle = TControlStyle{TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csFixedHeight};
  FItems->OnChange = TNotifyEvent(this, &TCustomComboBox::ItemsChanged);
}

void TCustomComboBox::BeforeDestruction() {
  FItems->OnChange = TNotifyEvent();
  TWinControl::BeforeDestruction();
}

void TCustomComboBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomComboBox::ItemsChanged(TObject*) {
  // An index beyond a shortened list is dropped; the text then follows the item at the remaining
  // index, which may itself have been changed.
  if (FItemIndex >= FItems->Count()) FItemIndex = -1;
  SetText(FItemIndex >= 0 ? FItems->Strings(FItemIndex) : String());
  Invalidate();
}

void TCustomComboBox::Clear() {
  FItems->Clear();
  FItemIndex = -1;
  SetText(String());
}

// The way for code to select: it sets the text but raises neither Click nor OnSelect, which
// UserSelect does. FList exists only once the list has been opened, so it is tested before being
// kept in step.
void TCustomComboBox::SetItemIndex(Integer v) {
  if (v < -1 || v >= FItems->Count()) v = -1;
  FItemIndex = v;
  SetText(v >= 0 ? FItems->Strings(v) : String());
  if (FList) FList->SetItemIndex(v);
  Invalidate();
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::SetSelStart(Integer v) {
  FSelStart = std::clamp(v, 0, Length(Text()));
  FSelLength = 0;
  Invalidate();
}

void TCustomComboBox::SetSelLength(Integer v) {
  FSelLength = std::clamp(v, 0, Length(Text()) - FSelStart);
  Invalidate();
}

String TCustomComboBox::SelText() const { return Text().substr(size_t(FSelStart), size_t(FSelLength)); }

void TCustomComboBox::SelectAll() {
  FSelStart = 0;
  FSelLength = Length(Text());
  Invalidate();
}

Integer TCustomComboBox::PrevCharPos(Integer pos) const {
  const String& t = Text();
  Integer p = 0, prev = 0;
  while (p < pos && p < Integer(t.size())) {
    prev = p;
    p += IsGBKLeadByte(static_cast<unsigned char>(t[size_t(p)])) && p + 1 < Integer(t.size()) ? 2 : 1;
  }
  return prev;
}

// Unlike the edit's version it walks from the start, so a position inside a character moves to
// that character's end: in the bytes D6 D0 41, position 1 gives 2.
Integer TCustomComboBox::NextCharPos(Integer pos) const {
  const String& t = Text();
  Integer p = 0;
  while (p <= pos && p < Integer(t.size()))
    p += IsGBKLeadByte(static_cast<unsigned char>(t[size_t(p)])) && p + 1 < Integer(t.size()) ? 2 : 1;
  return std::min(p, Integer(t.size()));
}

// Takes over text the user has edited. Once it differs from the selected item's text the item is
// deselected, in the open list too. Change comes last, so its handler sees text, caret and index
// in agreement.
void TCustomComboBox::EditTextChanged(const String& text, Integer caret) {
  SetText(text);
  FSelStart = std::clamp(caret, 0, Length(text));
  FSelLength = 0;
  if (FItemIndex >= 0 && FItems->Strings(FItemIndex) != text) {
    FItemIndex = -1;
    if (FList) FList->SetItemIndex(-1);
  }
  Invalidate();
  Change();
}

void TCustomComboBox::ReplaceEditSelection(const String& text) {
  String t = Text();
  String insert = text;
  if (FMaxLength > 0) {
    // Cut what does not fit, never inside a double-byte character.
    Integer room = FMaxLength - (Length(t) - FSelLength);
    if (room < 0) room = 0;
    if (Length(insert) > room) {
      Integer keep = 0;
      // With room for 3 bytes and two double-byte characters to insert, keep reaches 2, the next
      // step would make 4, and only the first character goes in.
      while (keep < room) {
        Integer step = IsGBKLeadByte(static_cast<unsigned char>(insert[size_t(keep)])) ? 2 : 1;
        if (keep + step > room) break;
        keep += step;
      }
      insert.resize(size_t(keep));
    }
  }
  t.replace(size_t(FSelStart), size_t(FSelLength), insert);
  EditTextChanged(t, FSelStart + Length(insert));
}

// The text field's part of an editable box. It returns true when the message is dealt with; false
// lets DefaultHandler go on with it as for a plain drop-down list.
bool TCustomComboBox::EditMessage(TMessage& m) {
  // The text may have changed from code since the caret was placed.
  FSelStart = std::clamp(FSelStart, 0, Length(Text()));
  FSelLength = std::clamp(FSelLength, 0, Length(Text()) - FSelStart);
  switch (m.Msg) {
    case WM_CHAR: {
      auto c = static_cast<unsigned char>(m.WParam);
      if (FPendingLead >= 0) {
        String ch{char(FPendingLead), char(c)};
        // As in the edit, the waiting lead byte is used up even when the pair is then refused for
        // length.
        FPendingLead = -1;
        if (FMaxLength > 0 && Length(Text()) - FSelLength + 2 > FMaxLength) return true;
        ReplaceEditSelection(ch);
        return true;
      }
      if (c == '\b') {
        if (FSelLength > 0) ReplaceEditSelection(String());
        else if (FSelStart > 0) {
          // The character before the caret is selected and then replaced with nothing, so one
          // routine does all the removing.
          Integer from = PrevCharPos(FSelStart);
          FSelLength = FSelStart - from;
          FSelStart = from;
          ReplaceEditSelection(String());
        }
        return true;
      }
      if (c == 24 || c == 3 || c == 22) {
        Perform(c == 24 ? WM_CUT : c == 3 ? WM_COPY : WM_PASTE);
        return true;
      }
      if (c < 32) return true;
      if (IsGBKLeadByte(c)) {
        FPendingLead = c;
        return true;
      }
      if (FMaxLength > 0 && Length(Text()) - FSelLength + 1 > FMaxLength) return true;
      ReplaceEditSelection(String(1, char(c)));
      return true;
    }
    case WM_KEYDOWN:
      switch (Word(m.WParam)) {
        case VK_DELETE:
          if (FSelLength == 0 && FSelStart < Length(Text())) FSelLength = NextCharPos(FSelStart) - FSelStart;
          if (FSelLength > 0) ReplaceEditSelection(String());
          return true;
        case VK_LEFT: SetSelStart(FSelLength ? FSelStart : PrevCharPos(FSelStart)); return true;
        case VK_RIGHT: SetSelStart(FSelLength ? FSelStart + FSelLength : NextCharPos(FSelStart)); return true;
        case VK_HOME: SetSelStart(0); return true;
        case VK_END: SetSelStart(Length(Text())); return true;
        // Keys such as Up, Down, Enter and F4 are not the text's and go on to the list handling.
        default: return false;
      }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A press on the arrow button is left to DefaultHandler, which opens or closes the list.
      // Anywhere else it closes an open list and puts the caret at the end of the text.
      if (FStyle == TComboBoxStyle::csDropDown && ButtonRect().Contains(LParamToPoint(m.LParam))) return false;
      if (FDroppedDown) CloseUp(false);
      SetSelStart(Length(Text()));
      return true;
    case WM_COPY:
    case WM_CUT:
      if (FSelLength > 0) {
        Clipboard().SetAsText(SelText());
        if (m.Msg == WM_CUT) ReplaceEditSelection(String());
      }
      return true;
    case WM_PASTE:
      if (Clipboard().HasFormat(CF_TEXT)) {
        // A paste stops at the first line break, as a one-line edit's does.
        String t = Clipboard().AsText();
        size_t eol = t.find_first_of("\r\n");
        if (eol != String::npos) t.resize(eol);
        ReplaceEditSelection(t);
      }
      return true;
    default:
      return false;
  }
}

// Draws on FCanvas, which the caller must already have attached and given its brush and font. A
// handler in OnDrawItem replaces the drawing completely; otherwise index -1 paints just the
// background.
void TCustomComboBox::DrawItem(Integer index, const TRect& rect, TOwnerDrawState state) {
  TCanvas* c = FCanvas.get();
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  c->FillRect(rect);
  if (index < 0 || index >= FItems->Count()) return;
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  TRect t{rect.Left + 2, rect.Top, rect.Right, rect.Bottom};
  c->DrawText(FItems->Strings(index), t, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
}

// Change is the fallback: with OnSelect assigned, a choice from the list does not run OnChange
// from here.
void TCustomComboBox::Select() {
  if (OnSelect) OnSelect(this);
  else Change();
}

// The route for the user's choices. An index out of range or equal to the present one does
// nothing, so choosing the same item again raises no event. Index and text are set before the
// handlers run.
void TCustomComboBox::UserSelect(Integer index) {
  if (index < 0 || index >= FItems->Count() || index == FItemIndex) return;
  SetItemIndex(index);
  // A chosen item's text is selected whole, as the native box selects it.
  FSelStart = 0;
  FSelLength = Length(Text());
  Click();
  Select();
}

TRect TCustomComboBox::ButtonRect() const {
  Integer w = GetSystemMetrics(SM_CXVSCROLL);
  return TRect{ClientWidth() - w, 0, ClientWidth(), ClientHeight()};
}

void TCustomComboBox::SetDroppedDown(bool v) {
  if (v == FDroppedDown) return;
  if (!v) {
    CloseUp(false);
    return;
  }
  // Runs before the items are copied, so a handler can still fill or change them for this opening.
  if (OnDropDown) OnDropDown(this);
  // The list is made at the first opening and reused later. It is hidden before it gets its
  // parent, so it does not show before it has been filled and placed.
  if (!FList) {
    FList = Create<TComboListBox>(this, this);
    FList->SetVisible(false);
    FList->SetParent(this);
  }
  FList->Items()->Assign(FItems.get());
  // With a limit of 8, 20 items show 8 rows and 3 items show 3; an empty list still gets one.
  // FDropDownCount must be at least 1, or the clamp's limits would cross.
  Integer rows = std::clamp(FItems->Count(), 1, FDropDownCount);
  // The client origin lies inside the border, so the insets are applied to reach the outer
  // bottom-left corner, where the list begins.
  TPoint below = ClientToScreen(TPoint{-NonClientInsets().Left, ClientHeight() + NonClientInsets().Bottom});
  FList->SetBounds(below.X, below.Y, FWidth, rows * FList->ItemHeight() + 2);
  FList->SetItemIndex(FItemIndex);
  // The press that opened the list did not begin inside it, and neither does one left over from an
  // earlier opening.
  static_cast<TComboListBox*>(FList)->FPressed = false;
  FDroppedDown = true;
  FList->SetVisible(true);
  // Taken after the list is shown; from now on presses outside it arrive there too and can close
  // it.
  Sys().SetCapture(FList->Handle());
  Invalidate();
}

// Closes the list, and with accept makes its highlighted item the choice. Without accept
// FItemIndex stays as it was, and the next opening sets the list's highlight from it again.
void TCustomComboBox::CloseUp(bool accept) {
  if (!FDroppedDown) return;
  // Cleared before anything else, so that a second call caused by hiding the list or releasing the
  // capture returns at once.
  FDroppedDown = false;
  Integer chosen = FList->ItemIndex();
  if (Sys().GetCapture() == FList->Handle()) Sys().ReleaseCapture();
  FList->SetVisible(false);
  Invalidate();
  // The choice is made before OnCloseUp, whose handler therefore sees the new item.
  if (accept) UserSelect(chosen);
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      // While the list is down, Enter and Escape belong to it.
      m.Result = DLGC_WANTARROWS | (FDroppedDown ? DLGC_WANTALLKEYS : 0) | (Editable() ? DLGC_WANTCHARS : 0);
      return;
    case CM_CANCELMODE:
      // The message names a control; for any but the list itself the list closes without choosing.
      if (reinterpret_cast<TControl*>(m.LParam) != FList) CloseUp(false);
      return;
    case CM_EXIT:
      CloseUp(false);
      TWinControl::Dispatch(m);
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

void TCustomComboBox::DefaultHandler(TMessage& m) {
  // An editable box lets its text field try first; what that does not use is handled as in a plain
  // drop-down list.
  if (Editable() && EditMessage(m)) return;
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetDroppedDown(!FDroppedDown);
      return;
    case WM_KEYDOWN: {
      Word key = Word(m.WParam);
      bool alt = Sys().GetKeyState(VK_MENU) < 0;
      if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
        // Closing with F4 or Alt and an arrow goes through SetDroppedDown, which cancels; only
        // Enter accepts.
        SetDroppedDown(!FDroppedDown);
        return;
      }
      if (FDroppedDown) {
        if (key == VK_RETURN || key == VK_ESCAPE) {
          CloseUp(key == VK_RETURN);
          return;
        }
        // Other keys move only the list's highlight; the combo box keeps its own index until the
        // list is closed with accept.
        FList->Perform(WM_KEYDOWN, m.WParam, m.LParam);
        return;
      }
      Integer n = FItems->Count();
      if (n == 0) return;
      switch (key) {
        case VK_UP:
        // With the list closed an arrow chooses at once. From no selection both Up and Down lead
        // to item 0, and at either end the index stays the same, so UserSelect does nothing.
        case VK_LEFT: UserSelect(std::max(FItemIndex - 1, 0)); return;
        case VK_DOWN:
        case VK_RIGHT: UserSelect(std::min(FItemIndex + 1, n - 1)); return;
        case VK_HOME: UserSelect(0); return;
        case VK_END: UserSelect(n - 1); return;
        // The closed box has no visible page, so the number of rows the list would show is used as
        // the step.
        case VK_PRIOR: UserSelect(std::max(FItemIndex - FDropDownCount, 0)); return;
        case VK_NEXT: UserSelect(std::min(FItemIndex + FDropDownCount, n - 1)); return;
        default: return;
      }
    }
    case WM_CHAR: {
      auto c = static_cast<unsigned char>(m.WParam);
      if (c < 32 || FItems->Count() == 0) return;
      // The next item whose text begins with the typed character.
      String prefix(1, char(c));
      Integer n = FItems->Count();
      for (Integer step = 1; step <= n; ++step) {
        // Starts after the present item and comes to it last: from item 2 of 5 the order is 3, 4,
        // 0, 1, 2. Typing the same character again therefore goes through all the matches in turn.
        Integer i = (std::max(FItemIndex, -1) + step) % n;
        if (!FItems->Strings(i).empty() && AnsiSameText(FItems->Strings(i).substr(0, 1), prefix)) {
          // In the open list this only moves the highlight; closed, it is a full choice with its
          // events.
          if (FDroppedDown) FList->SetItemIndex(i);
          else UserSelect(i);
          return;
        }
      }
      return;
    }
    default:
      TWinControl::DefaultHandler(m);
  }
}

void TCustomComboBox::PaintWindow(HDC dc) {
  TOwned<TCanvas> c = MakeOwned<TCanvas>();
  c->SetHandle(dc);
  c->Font()->Assign(Font());
  c->Brush()->SetColor(Enabled() ? Color() : clBtnFace);
  c->FillRect(ClientRect());
  TRect button = ButtonRect();
  TRect text{2, 2, button.Left - 2, ClientHeight() - 2};
  // The simple style draws no arrow button, so the text may use the whole width.
  if (FStyle == TComboBoxStyle::csSimple) text.Right = ClientWidth() - 2;
  // The whole-field highlight is for boxes without a text field, and only while the list is
  // closed.
  bool selected = Focused() && !FDroppedDown && !Editable();
  if (FStyle == TComboBoxStyle::csOwnerDrawFixed || FStyle == TComboBoxStyle::csOwnerDrawVariable) {
    // Owner drawing goes through the member canvas, since DrawItem paints there; it is attached to
    // the same dc for this call only.
    FCanvas->SetHandle(dc);
    FCanvas->Font()->Assign(Font());
    // Marks the item as the box's own field, so that a handler can tell it from a row.
    TOwnerDrawState state{TOwnerDrawStateItem::odComboBoxEdit};
    if (selected) {
      state.Include(TOwnerDrawStateItem::odSelected).Include(TOwnerDrawStateItem::odFocused);
      FCanvas->Brush()->SetColor(clHighlight);
      FCanvas->Font()->SetColor(clHighlightText);
    } else FCanvas->Brush()->SetColor(Enabled() ? Color() : clBtnFace);
    // Comes after the selection colours, so a disabled box ends up with grey text in either case.
    if (!Enabled()) {
      state.Include(TOwnerDrawStateItem::odDisabled);
      FCanvas->Font()->SetColor(clGrayText);
    }
    DrawItem(FItemIndex, text, state);
    FCanvas->SetHandle(nullptr);
    if (selected) c->DrawFocusRect(text);
  } else {
    if (selected) {
      c->Brush()->SetColor(clHighlight);
      c->FillRect(text);
      c->Font()->SetColor(clHighlightText);
    }
    if (!Enabled()) c->Font()->SetColor(clGrayText);
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    TRect t{text.Left + 1, text.Top, text.Right, text.Bottom};
    c->DrawText(Text(), t, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    c->Brush()->SetStyle(TBrushStyle::bsSolid);
    if (selected) c->DrawFocusRect(text);
  }
  if (FStyle != TComboBoxStyle::csSimple)
    c->DrawFrameControl(button, DFC_SCROLL,
                        DFCS_SCROLLCOMBOBOX | (FDroppedDown ? DFCS_PUSHED : 0) | (Enabled() ? 0 : DFCS_INACTIVE));
  c->SetHandle(nullptr);
}

// Registers the classes with their parents. Where a parent is itself in this list it comes before
// its descendants; keep that order when adding one.
void StdCtrlsInitialize() {
  RegisterMetaClass<TCustomLabel, TGraphicControl>("TCustomLabel");
  RegisterMetaClass<TLabel, TCustomLabel>("TLabel");
  RegisterMetaClass<TCustomEdit, TWinControl>("TCustomEdit");
  RegisterMetaClass<TEdit, TCustomEdit>("TEdit");
  RegisterMetaClass<TButtonControl, TWinControl>("TButtonControl");
  RegisterMetaClass<TButton, TButtonControl>("TButton");
  RegisterMetaClass<TCustomListBox, TWinControl>("TCustomListBox");
  RegisterMetaClass<TListBox, TCustomListBox>("TListBox");
  RegisterMetaClass<TCustomCheckBox, TButtonControl>("TCustomCheckBox");
  RegisterMetaClass<TCheckBox, TCustomCheckBox>("TCheckBox");
  RegisterMetaClass<TRadioButton, TButtonControl>("TRadioButton");
  RegisterMetaClass<TCustomGroupBox, TCustomControl>("TCustomGroupBox");
  RegisterMetaClass<TGroupBox, TCustomGroupBox>("TGroupBox");
  RegisterMetaClass<TCustomComboBox, TWinControl>("TCustomComboBox");
  RegisterMetaClass<TComboBox, TCustomComboBox>("TComboBox");
}
