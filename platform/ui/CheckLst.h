// TCheckListBox: a list box whose items each carry a check box.
//
// A press on an item's box (the first CheckWidth pixels of its row) selects
// the item and flips its box; Space flips the box of the selected item.
// Each flip by the user runs ClickCheck (OnClickCheck); Checked set from
// code runs nothing. Disabled items (ItemEnabled false) keep their box.
// The boxes follow their items: an item inserted or added comes unchecked,
// a deleted item takes its box along, Clear empties them all; the items'
// objects stay the caller's (Items()->AddObject). The boxes are matched to
// the items when the list tells of a change: inside one BeginUpdate/
// EndUpdate an item removed and added again with the same text and object
// keeps its box (clear the list outside the update to start afresh).
#pragma once

#include <vector>

#include "platform/ui/StdCtrls.h"

class TCheckListBox : public TCustomListBox {
 public:
  explicit TCheckListBox(TComponent* owner);
  void BeforeDestruction() override;

  bool Checked(Integer index) const;
  void SetChecked(Integer index, bool v);
  bool ItemEnabled(Integer index) const;
  void SetItemEnabled(Integer index, bool v);
  // The width of the box column at the left of every row.
  static constexpr Integer CheckWidth = 16;
  // The box of an item's row (client coordinates).
  TRect CheckRect(Integer index) const;

  void DefaultHandler(TMessage& message) override;

  TNotifyEvent OnClickCheck;

 protected:
  virtual void ClickCheck();
  void PaintWindow(HDC dc) override;

 private:
  struct TItemMark {
    String Text;
    TObject* Object = nullptr;
    bool Checked = false;
    bool Enabled = true;
  };
  // Matches the marks to the items after a change of the list: an item
  // keeps the mark of the same text and object at or after the previous
  // match, others start unchecked and enabled.
  void ItemsChanged(TObject* sender);
  void ToggleByUser(Integer index);
  TItemMark* Mark(Integer index);
  const TItemMark* Mark(Integer index) const;

  std::vector<TItemMark> FMarks;
  TNotifyEvent FBaseItemsChanged;
  TOwned<TCanvas> FPaintCanvas;
};

void CheckLstInitialize();
