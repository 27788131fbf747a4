/*
 * Lays out one radio button per tree level and turns a click into the chosen level. The tag given
 * to a button when it is built is what the click handler reads back, so tag n has to keep standing
 * for level n - 1. A change of the level count frees the buttons and builds them anew, which
 * checks the first one.
 */
#include "bizgrid/RkGClass.h"

#include <algorithm>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"

TGSelectLevel::TGSelectLevel(TComponent* AOwner) : TWinControl(AOwner) {}

void TGSelectLevel::AfterConstruction() {
  TWinControl::AfterConstruction();
  SetAlign(TAlign::alClient);
  FGroup = Create<TGroupBox>(this);
  FGroup->SetParent(this);
  FGroup->SetAlign(TAlign::alClient);
  FGroup->SetCaption("请选择层次");
  FGroup->SetParentColor(true);
  MakeLevelGroup();
}

void TGSelectLevel::SetTotalLevel(Integer AValue) {
  // A count of 0 becomes 1 and 15 becomes 10. The lower bound also guarantees that MakeLevelGroup
  // has a first button to check.
  FTotalLevel = std::clamp(AValue, 1, MaxLevels);
  MakeLevelGroup();
}

void TGSelectLevel::SetFenLevel(TFenLevel AValue) {
  FFenLevel = AValue;
  const size_t i = size_t(AValue);
  if (i < FRadio.size()) FRadio[i]->SetChecked(true);
}

void TGSelectLevel::MakeLevelGroup() {
  for (TRadioButton* r : FRadio) r->Free();
  FRadio.clear();
  Integer top = 25;
  for (Integer n = 1; n <= FTotalLevel; ++n) {
    // Owned by the dialog holding the group, as a form's own controls are.
    auto* r = Create<TRadioButton>(Owner() ? Owner() : static_cast<TComponent*>(this));
    r->SetParent(FGroup);
    r->SetBounds(10, top, 113, 17);
    r->SetCaption(n == FTotalLevel ? String("所有末级") : "第" + IntToStr(n) + "层");
    r->SetTag(n);
    r->OnClick = TNotifyEvent(this, &TGSelectLevel::DoClick);
    // With a height of 17 the second button starts at 25 + 17 + 15 = 57.
    top = r->Top() + r->Height() + 15;
    FRadio.push_back(r);
  }
  FRadio.front()->SetChecked(true);
}

void TGSelectLevel::DoClick(TObject* Sender) {
  auto* r = dynamic_cast<TRadioButton*>(Sender);
  if (!r || r->Tag() < 1 || r->Tag() > MaxLevels) return;
  FFenLevel = TFenLevel(r->Tag() - 1);
}
