// TPanel: a container with a bevel and a centred caption. Bevels are
// painted as frames; they do not shrink the client area here (the system's
// panels carry no border width).
#pragma once

#include "platform/classes/StringList.h"
#include "platform/ui/StdCtrls.h"

class TCustomPanel : public TCustomControl {
 public:
  explicit TCustomPanel(TComponent* owner);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut v);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut v);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);

 protected:
  void Paint() override;

 private:
  TBevelCut FBevelOuter = TBevelCut::bvRaised;
  TBevelCut FBevelInner = TBevelCut::bvNone;
  TAlignment FAlignment = TAlignment::taCenter;
};

class TPanel : public TCustomPanel {
 public:
  using TCustomPanel::TCustomPanel;
};

// TRadioGroup: a group box holding one radio button per item, laid out in
// Columns columns from top to bottom, then left to right. A button the user
// checks sets ItemIndex and clicks the group; setting ItemIndex from code
// after loading clicks it too (OnClick), as the original's did. The buttons
// belong to the group: they are rebuilt whenever Items change.
class TCustomRadioGroup : public TCustomGroupBox {
 public:
  explicit TCustomRadioGroup(TComponent* owner);
  void BeforeDestruction() override;
  TStrings* Items() const { return FItems.get(); }
  Integer ItemIndex() const { return FItemIndex; }
  void SetItemIndex(Integer v);
  Integer Columns() const { return FColumns; }
  void SetColumns(Integer v);
  // The button of an item (nullptr out of range).
  TRadioButton* Buttons(Integer index) const;
  void Loaded() override;
  void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
  void Dispatch(TMessage& message) override;

 private:
  void ItemsChanged(TObject* sender);
  void ButtonClick(TObject* sender);
  void UpdateButtons();
  void ArrangeButtons();

  TOwned<TStringList> FItems;
  std::vector<TRadioButton*> FButtons;  // children of the group, owned by it
  Integer FItemIndex = -1;
  Integer FColumns = 1;
  bool FUpdating = false;
};

class TRadioGroup : public TCustomRadioGroup {
 public:
  using TCustomRadioGroup::TCustomRadioGroup;
};

void ExtCtrlsInitialize();
