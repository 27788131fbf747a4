// The typed edit and the button edit.
#include <cmath>
#include <limits>

#include "bizcontrols/rkbasiccomponent.h"
#include "foundation/rkbasicfun.h"
#include "foundation/uvqExpressions.h"
#include "platform/os/Clipboard.h"
#include "platform/rtl/Numbers.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Windows.h"

namespace {

// Provides an edit that holds typed values and a composite control that puts such an edit beside a
// button. Keystrokes pass a light filter first; the full check runs when the edit is left, where
// CheckValue picks the routine for the value type, corrects the text and stores it in
// FCheckedValue. That stored text is what an unreadable entry falls back to. The composite keeps
// its own copy of the bounds, hands them to the inner edit, and raises the inner edit's events
// again as its own. Its layout depends on whether the button is visible, so visibility is settled
// before widths are computed.
bool IsNumberKind(TValueType t) {
  return t == TValueType::vtInteger || t == TValueType::vtDouble || t == TValueType::vtDoubleNoTotal;
}

// A bound as the 32-bit integer the integer checks use: clamped first, so
// that a bound beyond the range never wraps.
Integer IntBound(Extended v) {
  constexpr Extended lo = std::numeric_limits<Integer>::min(), hi = std::numeric_limits<Integer>::max();
  // Written as a negated comparison so that NaN, which fails every comparison, also ends here
  // instead of reaching the cast.
  if (!(v >= lo)) return std::numeric_limits<Integer>::min();
  if (v > hi) return std::numeric_limits<Integer>::max();
  // Rounds toward zero: 2.7 becomes 2 and -2.7 becomes -2. The two tests above keep the cast in
  // range; 3000000000 has already been returned as 2147483647.
  return Integer(std::trunc(v));
}

// Whether a text is written as a whole number: blanks, an optional sign
// and digits (what the strict conversion reads when it fits).
bool LooksInteger(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  // At least one digit is required and nothing may follow the digits: "  -12" passes, while "-",
  // "12 " and "1+2" do not.
  return digits > 0 && i == s.size();
}

}  // namespace

// ---- TRKDatatypeEdit ---------------------------------------------------------

TRKDatatypeEdit::TRKDatatypeEdit(TComponent* owner) : TEdit(owner), FDataTypes(MakeOwned<TDataTypes>()) {
  FDataTypes->SetValueType(TValueType::vtString);
  FDataTypes->DatatypesOnChange = TDatatypesOnChange(this, &TRKDatatypeEdit::DatatypesOnChange);
  SetFont(Font());
}

void TRKDatatypeEdit::DatatypesOnChange(TDataTypes*, TDatatypesField field) {
  // Length is the one setting mirrored into the edit; the others are read from FDataTypes when a
  // key or value is checked.
  if (field == TDatatypesField::dfLength) SetMaxLength(FDataTypes->Length());
}

// Judges one key against the text as it stands before the key is applied. It only keeps out what
// can be refused early, so an accepted text may still break a bound; CheckInteger and CheckFloat
// settle that on leaving.
bool TRKDatatypeEdit::KeyAccepted(char key) {
  const String& text = Text();
  auto c = static_cast<unsigned char>(key);
  bool digit = c >= '0' && c <= '9';
  bool hasMinus = text.find('-') != String::npos;
  switch (FDataTypes->ValueType()) {
    case TValueType::vtInteger: {
      if (FAllowExpression) {
        // Digits, backspace (8) and the four operators pass, so "12*3" can be typed and is worked
        // out later by CheckInteger.
        if (digit || c == 8 || c == '-' || c == '+' || c == '*' || c == '/') return true;
        MessageBeep(0);
        return false;
      }
      if (!digit && c != 8 && c != '-') {
        MessageBeep(0);
        return false;
      }
      // One minus, and only with the caret at the very start.
      if (c == '-' && (hasMinus || SelStart() != 0)) return false;
      // The digit cap below is derived from the upper bound, so a negative text is not held to it.
      if (hasMinus) return true;
      Integer limit = IntBound(FMaxValue);
      // The control's own maximum comes first, then that of the data type; 0 in both means no cap.
      if (limit == 0) limit = IntBound(FDataTypes->MaxValue());
      if (limit != 0) {
        // Widened to 64 bits before negation, because -2147483648 has no positive counterpart in
        // 32 bits.
        Integer digits = Length(IntToStr(limit < 0 ? -Int64(limit) : Int64(limit)));
        // A limit of 500 has three digits, so "123" takes no fourth one. 999 can still be typed
        // and is cut to 500 on leaving. With a selection the key replaces text, so the cap is not
        // applied.
        if (c != 8 && Length(text) == digits && SelLength() == 0) return false;
      }
      return true;
    }
    case TValueType::vtDouble:
    case TValueType::vtDoubleNoTotal: {
      if (FAllowExpression) {
        if (digit || c == 8 || c == '-' || c == '+' || c == '*' || c == '/') return true;
        MessageBeep(0);
        return false;
      }
      if (!digit && c != 8 && c != '.' && c != '-') return false;
      size_t point = text.find('.');
      // Stops further decimals only when the caret is behind the point. With Digital 2 and "1.25"
      // a digit at the end is refused, while one typed before the point still enters.
      if (point != String::npos && FDataTypes->Digital() > 0 && c != 8 && c != '-' &&
          SelStart() > Integer(point) && SelLength() == 0 &&
          Integer(text.size() - point - 1) >= FDataTypes->Digital())
        return false;
      if (c == '.' && point != String::npos) return false;
      if (c == '-' && hasMinus) return false;
      if (c == '-' && SelStart() != 0) return false;
      return true;
    }
    default:
      // Other types take any key; a date is judged as a whole in CheckDate.
      return true;
  }
}

void TRKDatatypeEdit::KeyPress(char& key) {
  if (!KeyAccepted(key)) {
    // A refused key is zeroed and never reaches the base class.
    key = 0;
    return;
  }
  TEdit::KeyPress(key);
}

void TRKDatatypeEdit::KeyDown(Word& key, TShiftState shift) {
  // For number types KeyAccepted lets no control character but backspace through, so copy and
  // paste are served here, on key-down.
  if (IsNumberKind(FDataTypes->ValueType()) && shift.Contains(TShiftStateItem::ssCtrl)) {
    if (key == 86) {
      // Pasting replaces the whole text, not just the selection, and the clipboard text goes
      // through a number conversion first.
      String clip = Clipboard().AsText();
      if (FDataTypes->ValueType() == TValueType::vtInteger) SetText(IntToStr(StringToInt(clip)));
      else
        SetText(FloatToStringBit(FDataTypes->Digital(), StringToFloatBit(clip, FDataTypes->Digital())));
    } else if (key == 67) {
      Clipboard().SetAsText(SelText());
    }
  }
  TEdit::KeyDown(key, shift);
}

void TRKDatatypeEdit::Dispatch(TMessage& m) {
  // Runs before the base class handles the exit, so whatever reacts to leaving finds the corrected
  // text.
  if (m.Msg == CM_EXIT) CheckValue();
  TEdit::Dispatch(m);
}

void TRKDatatypeEdit::CheckValue() {
  // One non-zero bound is enough to make the control's own pair replace the pair of the data type.
  // A maximum of 100 with a minimum of 0 gives the range 0 to 100; with both at 0 the data type's
  // bounds apply.
  FSetMinValue = !IsZero(FMinValue) || !IsZero(FMaxValue);
  switch (FDataTypes->ValueType()) {
    case TValueType::vtInteger: CheckInteger(); break;
    case TValueType::vtDouble:
    case TValueType::vtDoubleNoTotal: CheckFloat(); break;
    case TValueType::vtDate: CheckDate(); break;
    default: break;
  }
}

void TRKDatatypeEdit::CheckInteger() {
  if (FCanLeaveEmpty && Text().empty()) {
    // Leaving the edit empty on purpose also forgets the last good value, so a later bad entry
    // cannot bring it back.
    FCheckedValue.clear();
    return;
  }
  Extended minE = FSetMinValue ? FMinValue : FDataTypes->MinValue();
  Extended maxE = FSetMinValue ? FMaxValue : FDataTypes->MaxValue();
  Integer lower = IntBound(minE), upper = IntBound(maxE);
  bool useLower, useUpper;
  if (FSetMinValue) {
    // A bound of 0 on the wrong side of the other bound was never meant as
    // a bound: MinValue 1 alone must not turn every entry into 1.
    useLower = !(IsZero(minE) && maxE < 0);
    useUpper = !(IsZero(maxE) && minE > 0);
  } else {
    // In the data type's pair a 0 means "not set", for each bound separately.
    useLower = lower != 0;
    useUpper = upper != 0;
  }
  String text = Text();
  // A plain whole number skips the evaluator, so "-12" is read directly and only texts such as
  // "12*3" are computed.
  if (FAllowExpression && !text.empty() && !LooksInteger(text)) {
    try {
      TvqExpressionPtr e = CreateExpression(text);
      text = e ? IntToStr(e->AsInteger()) : String();
    } catch (const Exception&) {
      // A failed expression goes on as empty text: it ends as 0 brought into the bounds, not as
      // the last checked value.
      text.clear();
    }
  }
  Integer value = 0;
  if (!text.empty()) {
    Integer read;
    // A whole number beyond 32 bits is no value to keep, and no 0 either.
    bool overflow = LooksInteger(text) && !TryStrToInt(text, read);
    // An unreadable text yields whatever default it is given, so two different defaults expose it.
    // With bounds 1 and 100, "abc" reads once as 100 and once as 1, and the last checked value
    // takes its place.
    if (overflow || StringToIntDef(text, upper) != StringToIntDef(text, lower)) text = FCheckedValue;
    // Reached with empty text when no value was checked before either. The start is 0 unless a
    // bound in use excludes it: bounds 5 to 100 give 5.
    if (text.empty()) value = (useLower && lower > 0) || (useUpper && upper < 0) ? (useLower ? lower : upper) : 0;
    else value = StringToIntDef(text, upper);
  }
  if (useLower && value < lower) value = lower;
  if (useUpper && value > upper) value = upper;
  // Applied after the bounds, so it has the last word: a negative result becomes 0 even where the
  // bounds allow it.
  if (FDataTypes->Positive() && value < 0) value = 0;
  String result = IntToStr(value);
  // Text and fallback are set to the same string, so the next failed entry restores exactly what
  // was shown.
  SetText(result);
  FCheckedValue = result;
}

void TRKDatatypeEdit::CheckFloat() {
  if (FCanLeaveEmpty && Text().empty()) {
    FCheckedValue.clear();
    return;
  }
  String text = Text();
  Extended read;
  // A readable number is taken as it is. Anything else is tried as an expression, whether or not
  // FAllowExpression is set.
  if (!TryStrToFloat(text, read)) {
    try {
      TvqExpressionPtr e = CreateExpression(text);
      // Sends a null result down the same path as a thrown error: the last checked value returns
      // and the check ends.
      if (!e) throw EExpression("empty");
      text = FloatToStr(Extended(e->AsFloat()));
    } catch (const Exception&) {
      SetText(FCheckedValue);
      return;
    }
  }
  if (!text.empty() && StrToFloatDef(text, 100) != StrToFloatDef(text, 0)) text = FCheckedValue;
  Integer digits = FDataTypes->Digital();
  // Digital is applied before the bounds, so the comparisons below see the converted value and not
  // the typed text.
  Extended value = StringToFloatBit(text, digits);
  if (FSetMinValue) {
    // The same rule as in CheckInteger: a 0 on the wrong side of the other bound is ignored. With
    // minimum 5 and maximum 0, an entry of 7 stays 7; using the maximum would turn it into 0.
    bool useLower = !(IsZero(FMinValue) && !IsZero(FMaxValue) && FMaxValue < 0);
    bool useUpper = !(IsZero(FMaxValue) && !IsZero(FMinValue) && FMinValue > 0);
    if (useLower && value < FMinValue) value = FMinValue;
    if (useUpper && value > FMaxValue) value = FMaxValue;
  } else {
    if (!IsZero(FDataTypes->MinValue()) && value < FDataTypes->MinValue()) value = FDataTypes->MinValue();
    if (!IsZero(FDataTypes->MaxValue()) && value > FDataTypes->MaxValue()) value = FDataTypes->MaxValue();
  }
  // The small threshold catches tiny positive remainders along with negative values.
  if (FDataTypes->Positive() && value < 1e-9) value = 0;
  String result = FDataTypes->Length() > 15 ? FloatToStringBit(FDataTypes->Length(), digits, value)
                                            : FloatToStringBit(digits, value);
  SetText(result);
  FCheckedValue = result;
}

void TRKDatatypeEdit::CheckDate() {
  String text = Text();
  // An empty date is accepted here without asking FCanLeaveEmpty.
  if (StringEmpty(text)) {
    SetText(String());
    FCheckedValue.clear();
    return;
  }
  if (!DateCheckString(text)) {
    // The old value is put back before the message appears, so the edit already shows it while the
    // message is up.
    SetText(FCheckedValue);
    SelfMessage("日期格式输入错误，正确的格式为【XXXX-XX-XX】！", "提示", sInfo);
    return;
  }
  // Brought into one format before conversion, so the range test and the stored value work on the
  // same text.
  text = FormatDate(text);
  SetText(text);
  Double d = StringToDate(text);
  // Both end dates are themselves allowed.
  if (d < StringToDate("1900-01-01") || d > StringToDate("9999-12-31")) {
    SetText(FCheckedValue);
    SelfMessage("日期输入超出系统允许范围！", "提示", sInfo);
    return;
  }
  // Only a date that passed both the format and the range test becomes the fallback.
  FCheckedValue = text;
}

// ---- TRKDataBtnEdit --------------------------------------------------------------

TRKDataBtnEdit::TRKDataBtnEdit(TComponent* owner) : TWinControl(owner) {
  // Written straight into the fields, because the parts that a bounds change would lay out do not
  // exist yet.
  FWidth = 120;
  FHeight = 21;
  FControlStyle.Include(TControlStyleItem::csAcceptsControls);

  FEdit = Create<TRKDatatypeEdit>(this);
  FEdit->SetParent(this);
  FEdit->SetBorderStyle(TBorderStyle::bsSingle);
  FEdit->SetBounds(0, 0, FWidth, FHeight);
  // The inner edit's events are routed through this control, so users attach handlers here and
  // need not know the parts.
  FEdit->OnClick = TNotifyEvent(this, &TRKDataBtnEdit::DoClick);
  FEdit->OnMouseMove = TMouseMoveEvent(this, &TRKDataBtnEdit::DoMouseMove);
  FEdit->OnDblClick = TNotifyEvent(this, &TRKDataBtnEdit::DoDblClick);
  FEdit->OnChange = TNotifyEvent(this, &TRKDataBtnEdit::DoChange1);
  FEdit->OnKeyDown = TKeyEvent(this, &TRKDataBtnEdit::DoKeyDown1);
  FEdit->OnKeyPress = TKeyPressEvent(this, &TRKDataBtnEdit::DoKeyPress1);
  FEdit->OnMouseDown = TMouseEvent(this, &TRKDataBtnEdit::DoMouseDown);
  FEdit->OnMouseUp = TMouseEvent(this, &TRKDataBtnEdit::DoMouseUp);
  FEdit->SetMinValue(FMinValue);
  FEdit->SetMaxValue(FMaxValue);

  FBtn = Create<TSpeedButton>(this);
  FBtn->SetParent(this);
  // As wide as a vertical scroll bar, with two pixels free above and below: 21 - 4 = 17 high at
  // top 2.
  FBtn->SetBounds(FEdit->Width() + 1, 2, GetSystemMetrics(SM_CXVSCROLL), FHeight - 4);
  FBtn->BringToFront();
  FBtn->SetCursor(crArrow);
  FBtn->OnClick = TNotifyEvent(this, &TRKDataBtnEdit::DoBtnClick);
  FBtn->OnMouseDown = TMouseEvent(this, &TRKDataBtnEdit::DoMouseDown);
  FBtn->OnMouseUp = TMouseEvent(this, &TRKDataBtnEdit::DoMouseUp);

  FShapeTop = Create<TShape>(this);
  FShapeTop->SetParent(this);
  FShapeTop->SetBounds(0, 0, FWidth, 1);
  FShapeTop->Pen()->SetColor(TColor(0x808080));
  FShapeBottom = Create<TShape>(this);
  FShapeBottom->SetParent(this);
  FShapeBottom->SetBounds(0, FHeight - 1, FWidth, 1);
  FShapeBottom->Pen()->SetColor(clWhite);
  FShapeEdit = Create<TShape>(this);
  // A child of the edit, unlike the other two lines, so its coordinates count from the edit's
  // corner.
  FShapeEdit->SetParent(FEdit);
  FShapeEdit->SetBounds(0, FEdit->Height() - 5, FEdit->Width(), 1);
  FShapeEdit->Pen()->SetColor(FButtonLineColor);

  // Touches the edit, the button and all three lines, so it has to wait until each of them is
  // created.
  SetOtherVisible();
  FBakColor = clWhite;
  FFocusColor = clWhite;
  SetCanLeaveEmpty(true);
  FCanNotInput = false;
  LoadBitmapFromResourceName(FBtn->Glyph(), "BTNEDIT");
  SetEnabled(true);
  SetEditWidth();
}

void TRKDataBtnEdit::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  TWinControl::SetBounds(left, top, width, height);
  // FEdit stands for all parts here: once it is set, the layout also uses the button and the
  // lines. A bounds change between their creation in the constructor would meet null pointers.
  if (FEdit) SetBtnPosition();
}

void TRKDataBtnEdit::SetEditWidth() {
  // With a width of 120 and a button of 17 the edit gets 103; with the button hidden it gets the
  // full 120.
  FEdit->SetWidth(FBtn->Visible() ? FWidth - FBtn->Width() : FWidth);
}

void TRKDataBtnEdit::SetBtnPosition() {
  if (FBtnVisible) FBtn->SetLeft(FWidth - FBtn->Width());
  FEdit->SetHeight(FHeight);
  FBtn->SetHeight(FHeight - 4);
  SetEditWidth();
  FShapeTop->SetWidth(FWidth);
  FShapeBottom->SetBounds(FShapeBottom->Left(), FHeight - 1, FWidth, 1);
  // When not flat, the underline is parked ten pixels beyond the full width, outside the edit that
  // clips it.
  FShapeEdit->SetBounds(FFlat ? 0 : FWidth + 10, FEdit->Height() - 5, FEdit->Width() - 2, 1);
}

void TRKDataBtnEdit::SetOtherVisible() {
  FEdit->SetVisible(true);
  FBtn->SetVisible(ButtonShown());
  FShapeTop->SetVisible(FBtn->Visible());
  FShapeBottom->SetVisible(FBtn->Visible());
  FShapeEdit->SetVisible(FFlat);
  // Comes last because the edit's width depends on the button's visibility just set.
  SetBtnPosition();
}

void TRKDataBtnEdit::SetText(const String& value) {
  String text = value;
  // An allowed empty value stays empty; otherwise number types are converted and written back in
  // normal form. No bounds are applied here, that is left to the check on leaving.
  if (!(FCanLeaveEmpty && value.empty())) {
    switch (DataTypes()->ValueType()) {
      case TValueType::vtDouble:
      case TValueType::vtDoubleNoTotal:
        text = FloatToStringBit(DataTypes()->Digital(), StringToFloat(value));
        break;
      case TValueType::vtInteger: text = IntToStr(StringToInt(value)); break;
      default: break;
    }
  }
  FEdit->SetText(text);
}

String TRKDataBtnEdit::Text() const { return FEdit->Text(); }

// Sets the text the inner edit falls back to after an invalid entry; the visible text is not
// changed.
void TRKDataBtnEdit::SetChackedValue(const String& value) { FEdit->SetCheckedValue(value); }

bool TRKDataBtnEdit::GetBlank() { return StringEmpty(FEdit->Text()); }

void TRKDataBtnEdit::SetFocus() {
  FEdit->SetFocus();
  FEdit->SetSelStart(0);
  FEdit->SetMinValue(FMinValue);
  FEdit->SetMaxValue(FMaxValue);
  FEdit->SetFocus();
  // The whole text is selected, so the first key typed replaces the old value.
  FEdit->SelectAll();
}

void TRKDataBtnEdit::SetEnabled(bool v) {
  TWinControl::SetEnabled(v);
  FEnabeldInner = v;
  FBtn->SetEnabled(v);
  FEdit->SetEnabled(v);
}

void TRKDataBtnEdit::SetReadOnly(bool v) {
  // Kept here as well because DoBtnClick tests it: read-only blocks the button's action along with
  // typing.
  FReadOnly = v;
  FEdit->SetReadOnly(v);
}

void TRKDataBtnEdit::SetCanNotInput(bool v) {
  FCanNotInput = v;
  // Stops typing but not the button, which looks at FReadOnly alone, so a value can still come
  // from OnBtnClick.
  if (v) FEdit->SetReadOnly(true);
}

void TRKDataBtnEdit::SetCanLeaveEmpty(bool v) {
  FCanLeaveEmpty = v;
  FEdit->SetCanLeaveEmpty(v);
}

void TRKDataBtnEdit::SetMinValue(Extended v) {
  FMinValue = v;
  FEdit->SetMinValue(v);
}

void TRKDataBtnEdit::SetMaxValue(Extended v) {
  FMaxValue = v;
  FEdit->SetMaxValue(v);
  Integer len = Length(FloatToString(v));
  if (FMaxLength != 0 && len > FMaxLength) FMaxLength = len;
}

void TRKDataBtnEdit::SetMaxLength(Integer v) {
  Integer len = Length(FloatToStr(FMaxValue));
  // Once a length is set, a new one is raised until the maximum's text fits: with a maximum of
  // 10000, asking for 3 gives 5.
  if (v < len && !IsZero(FMaxValue) && FMaxLength != 0) v = len;
  FMaxLength = v;
  FEdit->SetMaxLength(v);
}

void TRKDataBtnEdit::SetBtnVisibel(bool v) {
  FBtnVisible = v;
  SetOtherVisible();
}

void TRKDataBtnEdit::SetFlat(bool v) {
  FFlat = v;
  if (v) {
    FEdit->SetBorderStyle(TBorderStyle::bsNone);
    // In flat style the button stays hidden until the control is entered; Dispatch shows it then.
    FBtn->SetVisible(false);
    FShapeTop->SetVisible(false);
    FShapeBottom->SetVisible(false);
    FShapeTop->SetLeft(FWidth + 2);
    FShapeEdit->SetLeft(0);
    FShapeEdit->SetVisible(true);
    FEdit->SetTop(3);
  } else {
    FEdit->SetBorderStyle(TBorderStyle::bsSingle);
    FBtn->SetVisible(FBtnVisible);
    FShapeTop->SetVisible(FBtnVisible);
    FShapeBottom->SetVisible(FBtnVisible);
    FShapeTop->SetLeft(0);
    FShapeEdit->SetVisible(false);
    FShapeEdit->SetLeft(FWidth + 10);
    FEdit->SetTop(0);
  }
  // Last, since the width is computed from the button's visibility chosen above.
  SetEditWidth();
}

void TRKDataBtnEdit::DoKeyPress1(TObject* sender, char& key) {
  FEdit->SetMinValue(FMinValue);
  FEdit->SetMaxValue(FMaxValue);
  if (TWinControl::OnKeyPress) TWinControl::OnKeyPress(sender, key);
  // Comes after the user's handler, so the handler still sees the key but cannot let it through.
  if (FCanNotInput) key = 0;
}

void TRKDataBtnEdit::DoChange1(TObject*) {
  if (OnChange) OnChange(this);
}

void TRKDataBtnEdit::DoBtnClick(TObject*) {
  // Focus moves to the edit even when read-only; only the event is withheld.
  if (FEdit->CanFocus()) FEdit->SetFocus();
  if (FReadOnly) return;
  if (OnBtnClick) OnBtnClick(this);
}

void TRKDataBtnEdit::DoDblClick(TObject*) {
  if (OnDblClick) OnDblClick(this);
}

void TRKDataBtnEdit::DoClick(TObject*) {
  if (FEdit->CanFocus() && !FEdit->Focused()) FEdit->SetFocus();
  if (OnClick) OnClick(this);
}

void TRKDataBtnEdit::DoMouseDown(TObject*, TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TRKDataBtnEdit::DoMouseUp(TObject*, TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TRKDataBtnEdit::DoMouseMove(TObject*, TShiftState, Integer, Integer) {
  if (OnHintEvent) OnHintEvent(this);
}

void TRKDataBtnEdit::DoKeyDown1(TObject*, Word& key, TShiftState shift) {
  // The user's handler runs first and may change the key, which then decides the navigation below.
  if (TWinControl::OnKeyDown) TWinControl::OnKeyDown(this, key, shift);
  if (key == VK_RETURN && FReturnNextCom && FSonClassSelectBasicOk) {
    if (OnReturnNextCom) OnReturnNextCom(this);
  } else if (key == VK_DOWN && FUseUpDown) {
    if (OnReturnNextCom) OnReturnNextCom(this);
  } else if (key == VK_UP && FUseUpDown) {
    if (OnUpPreviousCom) OnUpPreviousCom(this);
  }
  // Cleared only after navigation, so Return and the arrows still move on where typing is barred.
  if (FCanNotInput) key = 0;
}

void TRKDataBtnEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_ENTER:
      // Taken afresh at each entry, so a colour set while the control was not active is the one
      // restored on exit.
      FBakColor = FEdit->Color();
      FEdit->SetColor(FFocusColor);
      if (FFlat) {
        FBtn->SetVisible(FBtnVisible);
        // The button has just appeared, so the edit must narrow to leave it room; the exit branch
        // reverses this.
        SetEditWidth();
      }
      if (OnHintEvent) OnHintEvent(this);
      TWinControl::Dispatch(m);
      return;
    case CM_EXIT:
      FEdit->SetColor(FBakColor);
      if (FFlat) {
        FBtn->SetVisible(false);
        SetEditWidth();
      }
      TWinControl::Dispatch(m);
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

void TRKDataBtnEdit::PaintWindow(HDC dc) {
  TWinControl::PaintWindow(dc);
  if (!FDrawBackGround) return;
  FShapeEdit->Pen()->SetColor(FButtonLineColor);
  // The device context handle is in fact a canvas pointer here, which is why it can be cast.
  auto* c = static_cast<TCanvas*>(dc);
  // Paired with RestoreState at the end, so the brush change does not leak into later painting.
  Integer saved = c->SaveState();
  c->Brush()->SetColor(FEdit->Color());
  c->FillRect(TRect{0, 0, FWidth, FHeight});
  if (FBtnVisible && !FBtn->Glyph()->Empty())
    c->CopyRect(TRect{FBtn->Left(), FBtn->Top(), FWidth, FBtn->Height()}, FBtn->Glyph()->Canvas(),
                TRect{0, 0, FBtn->Glyph()->Width(), FBtn->Glyph()->Height()});
  c->RestoreState(saved);
}
