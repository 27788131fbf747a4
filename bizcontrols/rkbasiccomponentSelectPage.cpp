// The page chooser: see rkbasiccomponentSelectPage.h.
#include "bizcontrols/rkbasiccomponentSelectPage.h"

#include "bizcontrols/rkbasiccomponent.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

TRkSelectPage::TRkSelectPage(TComponent* AOwner) : TWinControl(AOwner) {}

// Creates the two panels and the list. SetPageCount uses all three without a check, so it must not
// run before this.
void TRkSelectPage::AfterConstruction() {
  TWinControl::AfterConstruction();
  SetBounds(Left(), Top(), 600, 40);
  auto panel = [this](bool AVisible) {
    auto* p = Create<TRkPanel>(this);
    p->SetParent(this);
    p->SetCaption(String());
    p->SetBevelOuter(TBevelCut::bvNone);
    // Both panels fill the whole chooser, so SetPageCount shows at most one of them at a time.
    p->SetAlign(TAlign::alClient);
    p->SetVisible(AVisible);
    return p;
  };
  FBtnPanel = panel(true);
  FCombPanel = panel(false);
  FComb = Create<TRKLabelComBox>(this);
  FComb->SetParent(FCombPanel);
  FComb->SetStyle(TComboBoxStyle::csOwnerDrawFixed);
  FComb->SetCaption("请选择页码");
  FComb->SetLabelVisible(true);
  FComb->SetBounds(100, 5, 60, FComb->Height());
  FComb->OnSelect = TNotifyEvent(this, &TRkSelectPage::DoSelectChange);
}

void TRkSelectPage::ReleaseButtons() {
  for (TRKBitbtn* b : FBtn) b->Free();
  // Cleared together with the frees, so FBtn keeps no pointer to a freed button.
  FBtn.clear();
}

void TRkSelectPage::SetPageCount(Integer AValue) {
  if (AValue <= 0) {
    // Hides both views and drops the buttons, and returns before OnrkRefresh.
    FBtnPanel->SetVisible(false);
    FCombPanel->SetVisible(false);
    ReleaseButtons();
    return;
  }
  FPageCount = AValue;
  const bool buttons = AValue < 10;
  FBtnPanel->SetVisible(buttons);
  FCombPanel->SetVisible(!buttons);
  if (buttons) {
    ReleaseButtons();
    Integer left = 20;
    for (Integer n = 1; n <= AValue; ++n) {
      auto* b = Create<TRKBitbtn>(this);
      b->SetParent(FBtnPanel);
      b->SetBounds(left, 5, 30, 25);
      b->SetCaption(IntToStr(n));
      // The tag carries the page number, counted from 1, that DoClick reads back.
      b->SetTag(n);
      b->SetVisible(true);
      b->OnClick = TNotifyEvent(this, &TRkSelectPage::DoClick);
      // The first page is the current one when the chooser is rebuilt.
      if (n == 1) b->SetEnabled(false);
      FBtn.push_back(b);
      // Lefts run 20, 55, 90 and so on; the ninth button ends at 330, well inside the initial
      // width of 600.
      left += 30 + 5;
    }
  } else {
    FComb->Items()->Clear();
    for (Integer n = 1; n <= AValue; ++n) FComb->Items()->Add("第" + IntToStr(n) + "页");
    FComb->SetItemIndex(0);
  }
  if (OnrkRefresh) {
    TComponent* owner = Owner();
    // Hands over the form where it can: the owner if it is a form or null, otherwise the owner's
    // owner, looking one level up only.
    OnrkRefresh(dynamic_cast<TCustomForm*>(owner) || !owner ? owner : owner->Owner());
  }
}

void TRkSelectPage::DoClick(TObject* Sender) {
  auto* clicked = dynamic_cast<TRKBitbtn*>(Sender);
  if (!clicked) return;
  FPageIndex = clicked->Tag();
  // The buttons are switched before OnChangePage, so its handler sees the new page as current.
  for (TRKBitbtn* b : FBtn) b->SetEnabled(b != clicked);
  if (OnChangePage) OnChangePage(this);
}

void TRkSelectPage::DoSelectChange(TObject*) {
  // List positions start at 0 and pages at 1: the first item gives page 1.
  FPageIndex = FComb->ItemIndex() + 1;
  if (FBtnPanel->Visible() && FBtnPanel->CanFocus()) FBtnPanel->SetFocus();
  if (OnChangePage) OnChangePage(this);
}
