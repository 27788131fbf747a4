/*
 * Gives a button a glyph chosen by kind, and a panel a hover colour, a picture and a paint event.
 * The panel's mouse messages enter through Dispatch, which lets the base class act first and then
 * calls MouseEnter or MouseLeave. A change inside the picture comes back through its OnChange and
 * ends in a repaint.
 */
#include "bizcontrols/RKCBasicCom.h"

#include "platform/ui/Resources.h"

const char* VmBitbtnResourceName(TVmBitbtnType AType) {
  // Indexed by the enum's value, so the order must follow TVmBitbtnType: kzPrint is 1 and takes
  // the second entry. A new kind needs its name at the same position.
  static constexpr const char* kNames[] = {"",       "KZPRINT", "KZClOSE", "KZHELP",  "KZADD",    "KZDELETE",
                                           "KZEDIT", "KZOK",    "KZCANCEL", "KZQUERY", "KZLIST",   "KZABORT",
                                           "KZRETRY", "KZALEFT", "KZARIGHT", "KZAUP",   "KZABOTTOM"};
  return kNames[size_t(AType)];
}

void TVmRkBitBtn::SetGlyphType(TVmBitbtnType AValue) {
  FGlyphType = AValue;
  if (AValue == TVmBitbtnType::kzNone) return;
  TOwned<TBitmap> bitmap = MakeOwned<TBitmap>();
  LoadBitmapFromResourceName(bitmap.get(), VmBitbtnResourceName(AValue));
  SetGlyph(bitmap.get());
}

TVmRkPanel::TVmRkPanel(TComponent* AOwner) : TRkPanel(AOwner) {
  FPicture = Create<TPicture>();
  FPicture->OnChange = TNotifyEvent(this, &TVmRkPanel::PictureChanged);
  // Going through the setter turns hovering on from the start, with the colour the panel has at
  // this moment.
  SetMouseEnterColor(Color());
  FMouseLeaveColor = Color();
}

void TVmRkPanel::BeforeDestruction() {
  TRkPanel::BeforeDestruction();
  FreeAndNil(FPicture);
}

void TVmRkPanel::SetPicture(TPicture* AValue) {
  if (AValue) FPicture->Assign(AValue);
  else FPicture->SetGraphic(nullptr);
}

void TVmRkPanel::PictureChanged(TObject*) { Invalidate(); }

void TVmRkPanel::SetMouseEnterColor(TColor AValue) {
  FMouseEnterColor = AValue;
  FIsSetMouseEnterColor = true;
}

void TVmRkPanel::MouseEnter() {
  // Read anew on each entry and before OnMouseEnter runs, so leaving restores the colour from
  // before the visit, even if the handler changed it.
  FMouseLeaveColor = Color();
  if (OnMouseEnter) OnMouseEnter(this);
  if (!IsDesigning() && FIsSetMouseEnterColor) SetColor(FMouseEnterColor);
}

void TVmRkPanel::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
  if (!IsDesigning() && FIsSetMouseEnterColor) SetColor(FMouseLeaveColor);
}

void TVmRkPanel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_MOUSEENTER:
      TRkPanel::Dispatch(m);
      MouseEnter();
      return;
    case CM_MOUSELEAVE:
      TRkPanel::Dispatch(m);
      MouseLeave();
      return;
    default:
      TRkPanel::Dispatch(m);
  }
}

void TVmRkPanel::Paint() {
  TRkPanel::Paint();
  // FPicture is null once BeforeDestruction has run.
  TGraphic* graphic = FPicture ? FPicture->Graphic() : nullptr;
  if (graphic && !graphic->Empty()) graphic->DrawOn(Canvas(), Canvas()->ClipRect());
  if (OnPaint) OnPaint(this);
}

void RKCBasicComInitialize() {
  RegisterMetaClass<TVmRkBitBtn, TRKBitbtn>("TVmRkBitBtn");
  RegisterMetaClass<TVmRkPanel, TRkPanel>("TVmRkPanel");
  RegisterMetaClass<TVmRkLabel, TRKLabel>("TVmRkLabel");
}
