// The caption label, its placement, the labelled button edit and the
// plain labels.
#include "bizcontrols/rkbasiccomponent.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/Collation.h"

// Places caption labels next to the controls they describe, and defines the labels and the
// labelled button edit that use this. The position is computed from the control's rectangle and
// applied by SetLabelPosition, which parent, bounds, spacing and star changes all run again. A
// label that resizes to new text asks its owner to place it, so the two sides work together
// through TRKLabelPlacement. The caption and its star are siblings of the edit, not children, and
// either pointer may become null. The last class builds its caption from three strings.
TPoint LabelPlace(TLabelPosition position, const TRect& control, Integer labelWidth, Integer labelHeight,
                  Integer spacing, Integer mustSpacing) {
  Integer l = control.Left, t = control.Top, w = control.Width(), h = control.Height();
  // C++ division truncates toward zero, as the rule's "div" does.
  switch (position) {
    case TLabelPosition::lpAbove: return TPoint{l, t - labelHeight - spacing};
    case TLabelPosition::lpBelow: return TPoint{l, t + h + spacing};
    // With the control at 100, a label 40 wide, spacing 3 and star room 5, the label starts at 52
    // and ends at 92. The star fills 92 to 97 and the spacing of 3 remains.
    case TLabelPosition::lpLeft: return TPoint{l - labelWidth - spacing - mustSpacing, t + (h - labelHeight) / 2};
    // No star room is needed: the star follows the caption's right end, away from the control.
    case TLabelPosition::lpRight: return TPoint{l + w + spacing, t + (h - labelHeight) / 2};
  }
  // A value outside the four positions puts the label on the control's top left corner.
  return TPoint{l, t};
}

// ---- TRKBoundLabel -------------------------------------------------------------

TRKBoundLabel::TRKBoundLabel(TComponent* owner) : TCustomLabel(owner) { SetFont(Font()); }

void TRKBoundLabel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      // The base class goes first so that the label has its new size before the owner computes a
      // place from it. Owners that do not implement TRKLabelPlacement are passed over.
      TCustomLabel::Dispatch(m);
      // Resized to its text: its owner places it again.
      if (AutoSize())
        if (auto* owner = dynamic_cast<TRKLabelPlacement*>(Owner())) owner->PlaceLabel();
      return;
    case CM_MOUSELEAVE:
      // Removes the underline that MouseMove put on; both depend on the same flag.
      if (FStopShowUnderLine) {
        TFontStyles style = Font()->Style();
        Font()->SetStyle(style.Exclude(TFontStyle::fsUnderline));
      }
      TCustomLabel::Dispatch(m);
      return;
    default:
      TCustomLabel::Dispatch(m);
  }
}

void TRKBoundLabel::MouseMove(TShiftState shift, Integer x, Integer y) {
  // The second test keeps the font from being set again on every mouse move while the underline is
  // already there.
  if (FStopShowUnderLine && !Font()->Style().Contains(TFontStyle::fsUnderline)) {
    TFontStyles style = Font()->Style();
    Font()->SetStyle(style.Include(TFontStyle::fsUnderline));
  }
  TCustomLabel::MouseMove(shift, x, y);
}

// ---- TRKLabelBtnEdit -----------------------------------------------------------------

TRKLabelBtnEdit::TRKLabelBtnEdit(TComponent* owner) : TRKDataBtnEdit(owner) {
  FLabelPosition = TLabelPosition::lpLeft;
  FLabelSpacing = 3;
  // Has to precede the setters below, which reach into the labels it creates.
  SetupInternalLabel();
  FLabelVisible = true;
  SetAllowBlank(true);
  SetDisplayStar(false);
  SetTotalEnabled(true);
}

void TRKLabelBtnEdit::SetupInternalLabel() {
  // Makes a repeated call harmless: an existing label is kept, and no second pair is created.
  if (FEditLabel) return;
  FMustLabel = Create<TLabel>(this);
  FMustLabel->SetVisible(false);
  FMustLabel->Font()->SetName("宋体");
  FMustLabel->Font()->SetSize(9);
  FMustLabel->Font()->SetColor(TColor(255));
  // A fixed width of 5 matches the room SetDisplayStar reserves, whatever the font would need.
  FMustLabel->SetAutoSize(false);
  FMustLabel->SetTransparent(true);
  FMustLabel->SetWidth(5);
  FEditLabel = Create<TRKBoundLabel>(this);
  FEditLabel->SetVisible(false);
  FEditLabel->OnClick = TNotifyEvent(this, &TRKLabelBtnEdit::DoLabelClick);
  if (FEditLabel->Caption().empty()) FEditLabel->SetCaption(Name());
  FEditLabel->FreeNotification(this);
  FEditLabel->SetFocusControl(this);
}

void TRKLabelBtnEdit::SetLabelPosition(TLabelPosition value) {
  if (!FEditLabel) return;
  FLabelPosition = value;
  TPoint p = LabelPlace(value, BoundsRect(), FEditLabel->Width(), FEditLabel->Height(), FLabelSpacing,
                        FMustCharSpacing);
  FEditLabel->SetBounds(p.X, p.Y, FEditLabel->Width(), FEditLabel->Height());
  if (FMustLabel) {
    // The star follows the caption into its parent, since its coordinates are taken from the
    // caption's and mean nothing elsewhere.
    if (FMustLabel->Parent() != FEditLabel->Parent()) FMustLabel->SetParent(FEditLabel->Parent());
    FMustLabel->SetBounds(FEditLabel->Left() + FEditLabel->Width(), FEditLabel->Top() - 2, FMustLabel->Width(),
                          FMustLabel->Height());
  }
}

void TRKLabelBtnEdit::SetLabelSpacing(Integer value) {
  FLabelSpacing = value;
  SetLabelPosition(FLabelPosition);
}

void TRKLabelBtnEdit::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  TRKDataBtnEdit::SetBounds(left, top, width, height);
  SetLabelPosition(FLabelPosition);
}

String TRKLabelBtnEdit::Caption() const { return FEditLabel ? FEditLabel->Caption() : String(); }

void TRKLabelBtnEdit::SetCaption(const String& value) {
  if (!FEditLabel) return;
  // Turned on before the text is set, so the label fits the new caption and the resulting text
  // message has it placed again.
  FEditLabel->SetAutoSize(true);
  FEditLabel->SetCaption(value);
}

void TRKLabelBtnEdit::SetLabelVisible(bool value) {
  FLabelVisible = value;
  if (FEditLabel) FEditLabel->SetVisible(value && Visible());
}

TCursor TRKLabelBtnEdit::LabelCursor() const { return FEditLabel ? FEditLabel->Cursor() : crDefault; }
void TRKLabelBtnEdit::SetLabelCursor(TCursor value) {
  if (FEditLabel) FEditLabel->SetCursor(value);
}
TColor TRKLabelBtnEdit::LabelFontColor() const { return FEditLabel ? FEditLabel->Font()->Color() : clBlack; }
void TRKLabelBtnEdit::SetLabelFontColor(TColor value) {
  if (FEditLabel) FEditLabel->Font()->SetColor(value);
}

void TRKLabelBtnEdit::SetParent(TWinControl* parent) {
  TRKDataBtnEdit::SetParent(parent);
  if (!FEditLabel) return;
  FEditLabel->SetParent(parent);
  FEditLabel->SetVisible(FLabelVisible && Visible());
  if (FMustLabel) FMustLabel->SetParent(parent);
  // Last, because the place is computed only after both labels have their new parent.
  SetLabelPosition(FLabelPosition);
}

void TRKLabelBtnEdit::SetName(const String& name) {
  // The old name must be saved here, before the base class replaces it.
  String old = Name();
  TRKDataBtnEdit::SetName(name);
  if (!IsDesigning() || !FEditLabel) return;
  // Only a caption that is empty or still matches the old name is renamed: "Edit1" follows, a
  // caption written by hand does not.
  if (FEditLabel->Caption().empty() || AnsiSameText(FEditLabel->Caption(), old)) SetCaption(name);
  // Runs at each design-time rename, so text standing in the edit is cleared then.
  TRKDataBtnEdit::SetText(String());
}

void TRKLabelBtnEdit::Notification(TComponent* component, TOperation operation) {
  TRKDataBtnEdit::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // Tested separately because the labels are removed one at a time, in either order.
  if (component == FEditLabel) FEditLabel = nullptr;
  if (component == FMustLabel) FMustLabel = nullptr;
}

void TRKLabelBtnEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_VISIBLECHANGED:
      TRKDataBtnEdit::Dispatch(m);
      if (FEditLabel) FEditLabel->SetVisible(Visible() && FLabelVisible);
      return;
    case CM_ENABLEDCHANGED:
      TRKDataBtnEdit::Dispatch(m);
      if (FEditLabel) FEditLabel->SetEnabled(FTotalEnabled);
      return;
    default:
      TRKDataBtnEdit::Dispatch(m);
  }
}

void TRKLabelBtnEdit::Loaded() {
  TRKDataBtnEdit::Loaded();
  EndPartLoading(FEditLabel);
  EndPartLoading(FMustLabel);
  // Waits until both labels have finished loading, so their final sizes are used.
  SetLabelPosition(FLabelPosition);
}

void TRKLabelBtnEdit::SetTotalEnabled(bool value) {
  FTotalEnabled = value;
  TRKDataBtnEdit::SetEnabled(value);
  // A disabled edit keeps a live caption: captions are renamed by a click.
  if (FEditLabel) FEditLabel->SetEnabled(true);
}

void TRKLabelBtnEdit::SetDisplayStar(bool value) {
  FDisplayStar = value;
  if (FMustLabel) {
    FMustLabel->SetVisible(value);
    FMustLabel->SetCaption(value ? "*" : "");
  }
  // Reserves the star's 5 pixels between a left-hand caption and the edit, or gives them back;
  // placing the label again makes the change visible.
  FMustCharSpacing = value ? 5 : 0;
  SetLabelPosition(FLabelPosition);
}

void TRKLabelBtnEdit::DoLabelClick(TObject*) {
  // The sender is the caption label, not the edit.
  if (OnLabelClick) OnLabelClick(FEditLabel);
}

// ---- TRKLabel, TRKLabelLabel --------------------------------------------------------------

TRKLabel::TRKLabel(TComponent* owner) : TLabel(owner) { SetFont(Font()); }

// Joins the parts without adding anything: "Total", ": " and "12" show as "Total: 12". The
// separator appears even when the text is empty.
void TRKLabelLabel::ShowCaption() { SetCaption(FCaption + FlabelSplitor + FText); }

void TRKLabelLabel::SetLabelCaption(const String& value) {
  FCaption = value;
  ShowCaption();
}

void TRKLabelLabel::SetLabelText(const String& value) {
  FText = value;
  ShowCaption();
  // Called once the new caption is already showing, and only for a change of the text, not of the
  // caption part or separator.
  AfterLabelTextChanged(value);
}

void TRKLabelLabel::SetSplitor(const String& value) {
  FlabelSplitor = value;
  ShowCaption();
}
