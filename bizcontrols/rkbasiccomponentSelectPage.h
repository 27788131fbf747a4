// The page chooser of unit rkbasiccomponent (TRkSelectPage): a row of page
// buttons "1".."N" for fewer than ten pages, or a list "第1页".."第N页" for
// ten or more, that tells its owner which page the user picked
// (OnChangePage). The distribution window pages its categories with it.
//
// The button of the current page is disabled. The chooser owns its two
// panels, its list and its buttons: whatever order the form frees its
// components in, nothing the chooser holds is freed twice.
#pragma once

#include <vector>

#include "platform/ui/Controls.h"

class TRKLabelComBox;
class TRkPanel;
class TRKBitbtn;

class TRkSelectPage : public TWinControl {
 public:
  explicit TRkSelectPage(TComponent* AOwner);
  void AfterConstruction() override;

  Integer PageCount() const { return FPageCount; }
  // Rebuilds the chooser: 0 or less hides it (the stored count and page
  // stay), 1..9 shows buttons, 10 or more the list.
  void SetPageCount(Integer AValue);
  Integer PageIndex() const { return FPageIndex; }
  void SetPageIndex(Integer AValue) { FPageIndex = AValue; }

  TRkPanel* BtnPanel() const { return FBtnPanel; }
  TRkPanel* CombPanel() const { return FCombPanel; }
  TRKLabelComBox* Comb() const { return FComb; }
  Integer ButtonCount() const { return Integer(FBtn.size()); }
  TRKBitbtn* Button(Integer AIndex) const { return FBtn.at(size_t(AIndex)); }

  TNotifyEvent OnChangePage;
  TNotifyEvent OnrkRefresh;

  void DoClick(TObject* Sender);
  void DoSelectChange(TObject* Sender);

 private:
  void ReleaseButtons();

  Integer FPageCount = 0;
  std::vector<TRKBitbtn*> FBtn;  // owned by the chooser
  TRKLabelComBox* FComb = nullptr;
  TRkPanel* FBtnPanel = nullptr;
  TRkPanel* FCombPanel = nullptr;
  Integer FPageIndex = 0;
};
