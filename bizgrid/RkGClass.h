// RkGClass: TGSelectLevel, the radio group of tree levels that the level
// dialog shows: "第1层", "第2层", ... and, last, "所有末级" (every level
// down to the leaves). Button n selects level n - 1, so "所有末级" selects
// the deepest level, TotalLevel - 1.
//
// TotalLevel is kept within 1..10: a catalogue that answers a level count
// outside that range still gets a dialog whose every button names a level
// (there are ten, flOne .. flAllYeZi).
#pragma once

#include <vector>

#include "bizcontrols/rkGTypeDefine.h"
#include "platform/ui/Controls.h"

class TGroupBox;
class TRadioButton;

class TGSelectLevel : public TWinControl {
 public:
  explicit TGSelectLevel(TComponent* AOwner);
  void AfterConstruction() override;

  TFenLevel FenLevel() const { return FFenLevel; }
  // Checks the button of that level (when there is one).
  void SetFenLevel(TFenLevel AValue);
  Integer TotalLevel() const { return FTotalLevel; }
  // Rebuilds the buttons; the first is selected.
  void SetTotalLevel(Integer AValue);
  TGroupBox* Group() const { return FGroup; }
  Integer ButtonCount() const { return Integer(FRadio.size()); }
  TRadioButton* Radio(Integer AIndex) const { return FRadio.at(size_t(AIndex)); }

  void MakeLevelGroup();

  static constexpr Integer MaxLevels = 10;

 private:
  void DoClick(TObject* Sender);

  TGroupBox* FGroup = nullptr;  // owned as a child control
  std::vector<TRadioButton*> FRadio;
  TFenLevel FFenLevel = TFenLevel::flOne;
  Integer FTotalLevel = 5;
};
