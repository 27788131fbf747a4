// The labelled date that may stay empty, and the factories of the date,
// the bit button and the panel.
#include "bizcontrols/rkbasiccomponent.h"
#include "platform/rtl/Collation.h"

// Joins a date picker to a caption label that is a separate control in the same parent, and adds
// helpers that create and set up controls in one call. Because the label is no child of the
// picker, each change of parent, bounds, visibility or name is overridden here to carry it along.
// Placement always ends in SetLabelPosition, which works from the current bounds and the stored
// spacing. Read-only is built on SetTotalEnabled, with a flag that remembers who did the
// disabling. FEditLabel turns null once the label is removed, so methods test it before use.
TRKLabelEmptyDate::TRKLabelEmptyDate(TComponent* AOwner) : TRKDatePicker(AOwner) {
  FLabelPosition = TLabelPosition::lpLeft;
  FLabelSpacing = 3;
  FEditLabel = Create<TRKBoundLabel>(this);
  FEditLabel->SetVisible(false);
  FEditLabel->OnClick = TNotifyEvent(this, &TRKLabelEmptyDate::DoLabelClick);
  if (FEditLabel->Caption().empty()) FEditLabel->SetCaption(Name());
  // Pairs with Notification, which clears FEditLabel when the label is destroyed before this
  // control.
  FEditLabel->FreeNotification(this);
  FEditLabel->SetFocusControl(Picker());
  FLabelVisible = true;
  SetTabStop(true);
}

void TRKLabelEmptyDate::SetLabelPosition(TLabelPosition AValue) {
  // Without a label the new position is not even stored.
  if (!FEditLabel) return;
  FLabelPosition = AValue;
  // For lpLeft with the picker at 100,10 and 21 high, a 40 by 13 label and spacing 3, the label
  // goes to x = 100 - 40 - 3 = 57 and y = 10 + 8 / 2 = 14. The last argument is 0 because no star
  // stands between label and picker.
  TPoint p = LabelPlace(AValue, BoundsRect(), FEditLabel->Width(), FEditLabel->Height(), FLabelSpacing, 0);
  FEditLabel->SetBounds(p.X, p.Y, FEditLabel->Width(), FEditLabel->Height());
}

void TRKLabelEmptyDate::SetLabelSpacing(Integer AValue) {
  FLabelSpacing = AValue;
  SetLabelPosition(FLabelPosition);
}

void TRKLabelEmptyDate::SetLabelVisible(bool AValue) {
  FLabelVisible = AValue;
  if (FEditLabel) FEditLabel->SetVisible(AValue && Visible());
}

String TRKLabelEmptyDate::Caption() const { return FEditLabel ? FEditLabel->Caption() : String(); }

void TRKLabelEmptyDate::SetCaption(const String& AValue) {
  if (FEditLabel) FEditLabel->SetCaption(AValue);
}

TCursor TRKLabelEmptyDate::LabelCursor() const { return FEditLabel ? FEditLabel->Cursor() : crDefault; }

void TRKLabelEmptyDate::SetLabelCursor(TCursor AValue) {
  if (FEditLabel) FEditLabel->SetCursor(AValue);
}

TFont* TRKLabelEmptyDate::LabelFont() const { return FEditLabel ? FEditLabel->Font() : nullptr; }

void TRKLabelEmptyDate::SetLabelFont(TFont* AValue) {
  // Assign copies the settings into the label's own font, so the caller keeps its font object.
  if (FEditLabel && AValue) FEditLabel->Font()->Assign(AValue);
}

void TRKLabelEmptyDate::SetTotalEnabled(bool AValue) {
  FTotalEnabled = AValue;
  SetDPEnabled(AValue);
  // Must follow SetDPEnabled: a CM_ENABLEDCHANGED handled there sets the label from FTotalEnabled,
  // and this turns it on again.
  if (FEditLabel) FEditLabel->SetEnabled(true);
  if (!Checked()) SetChecked(false);
}

void TRKLabelEmptyDate::SetReadOnly(bool AValue) {
  FReadOnly = AValue;
  if (AValue) {
    // Already disabled, so there is nothing to take away. A second SetReadOnly(true) also ends
    // here and leaves FReadOnlyDisabled set, so a later false still enables the control.
    if (!FTotalEnabled) return;
    FReadOnlyDisabled = true;
    SetTotalEnabled(false);
    // SetTotalEnabled has just switched the label on; read-only greys it as well.
    if (FEditLabel) FEditLabel->SetEnabled(false);
  } else if (FReadOnlyDisabled) {
    // Only what read-only took away comes back: a control disabled by
    // its owner stays disabled.
    FReadOnlyDisabled = false;
    SetTotalEnabled(true);
    if (FEditLabel) FEditLabel->SetEnabled(true);
  }
}

void TRKLabelEmptyDate::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TRKDatePicker::SetBounds(ALeft, ATop, AWidth, AHeight);
  SetLabelPosition(FLabelPosition);
}

void TRKLabelEmptyDate::SetParent(TWinControl* AParent) {
  TRKDatePicker::SetParent(AParent);
  if (!FEditLabel) return;
  FEditLabel->SetParent(AParent);
  FEditLabel->SetVisible(FLabelVisible && Visible());
  SetLabelPosition(FLabelPosition);
}

void TRKLabelEmptyDate::Loaded() {
  TRKDatePicker::Loaded();
  EndPartLoading(FEditLabel);
  SetLabelPosition(FLabelPosition);
}

void TRKLabelEmptyDate::SetName(const String& AName) {
  // Read before the base class overwrites it, since the caption is compared with the old name
  // below.
  String old = Name();
  TRKDatePicker::SetName(AName);
  if (!IsDesigning() || !FEditLabel) return;
  // A caption follows the name only while it is empty or still equals the old name, ignoring case;
  // a caption written by hand stays.
  if (FEditLabel->Caption().empty() || AnsiSameText(FEditLabel->Caption(), old)) SetCaption(AName);
}

void TRKLabelEmptyDate::Notification(TComponent* AComponent, TOperation AOperation) {
  TRKDatePicker::Notification(AComponent, AOperation);
  if (AOperation == TOperation::opRemove && AComponent == FEditLabel) FEditLabel = nullptr;
}

void TRKLabelEmptyDate::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_VISIBLECHANGED:
      TRKDatePicker::Dispatch(m);
      if (FEditLabel) FEditLabel->SetVisible(Visible() && FLabelVisible);
      return;
    case CM_ENABLEDCHANGED:
      TRKDatePicker::Dispatch(m);
      // FTotalEnabled decides here, not the enabled state of the control itself.
      if (FEditLabel) FEditLabel->SetEnabled(FTotalEnabled);
      return;
    default:
      TRKDatePicker::Dispatch(m);
  }
}

void TRKLabelEmptyDate::DoLabelClick(TObject*) {
  // The handler receives the label as sender, not the date control.
  if (OnLabelClick) OnLabelClick(FEditLabel);
}

// ---- factories ---------------------------------------------------------------------

void CreateLabelDate(TRKLabelEmptyDate*& ADate, TComponent* AOwner, TWinControl* AParent, Integer ALeft,
                     Integer ATop, Integer AWidth, const String& ACaption, bool AVisible) {
  ADate = Create<TRKLabelEmptyDate>(AOwner);
  // Setting the parent also puts the label there, so the caption and position set next act on a
  // placed pair.
  ADate->SetParent(AParent);
  ADate->SetCaption(ACaption);
  ADate->SetLeft(ALeft);
  ADate->SetTop(ATop);
  ADate->SetVisible(AVisible);
  // A width of 0 or less keeps the width the control was created with.
  if (AWidth > 0) ADate->SetWidth(AWidth);
}

void CreateBitBtn(TRKBitbtn*& ABtn, TComponent* AOwner, TWinControl* AParent, Integer ALeft, Integer ATop,
                  Integer AWidth, const String& ACaption) {
  ABtn = Create<TRKBitbtn>(AOwner);
  ABtn->SetParent(AParent);
  ABtn->SetLeft(ALeft);
  ABtn->SetTop(ATop);
  ABtn->SetCaption(ACaption);
  if (AWidth > 0) ABtn->SetWidth(AWidth);
}

void CreatePanel(TRkPanel*& APanel, TComponent* AOwner, TWinControl* AParent, Integer AHeight, Integer AWidth,
                 TAlign AAlign) {
  APanel = Create<TRkPanel>(AOwner);
  APanel->SetParent(AParent);
  APanel->SetCaption(String());
  // The size goes in before the alignment, so the side that alignment leaves free, such as the
  // height under alTop, keeps the requested value.
  APanel->SetWidth(AWidth);
  APanel->SetHeight(AHeight);
  APanel->SetAlign(AAlign);
  APanel->SetBevelInner(TBevelCut::bvNone);
  APanel->SetBevelOuter(TBevelCut::bvNone);
}
