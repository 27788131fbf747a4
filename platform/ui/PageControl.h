// TPageControl and TTabSheet: pages of controls chosen by a row of tabs
// (Style tsTabs) or of push buttons (tsButtons, tsFlatButtons) along the
// top.
//
// A sheet joins a page control by SetPageControl (or by being parented to
// one) and leaves it when parented elsewhere or freed; pages keep the order
// in which they joined. The sheets fill DisplayRect; only the active page
// is shown, and the first page to join becomes active when none is.
// ActivePage set from code raises nothing. A press on another page's tab
// (or Left/Right while the page control has the focus) asks OnChanging,
// whose AllowChange false keeps the page; otherwise the page changes and
// OnChange runs. When the focus was inside the page that goes, it moves to
// the page control.
#pragma once

#include <vector>

#include "platform/ui/Controls.h"

enum class TTabStyle : uint8_t { tsTabs, tsButtons, tsFlatButtons };
using TTabChangingEvent = Delegate<void(TObject* Sender, bool& AllowChange)>;

class TPageControl;

class TTabSheet : public TCustomControl {
 public:
  explicit TTabSheet(TComponent* owner);
  void BeforeDestruction() override;
  TPageControl* PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* v);
  // The page's place in its page control (-1 outside one).
  Integer PageIndex() const;
  void SetParent(TWinControl* parent) override;
  bool FillsParent() const override { return FPageControl != nullptr; }

 protected:
  void Paint() override;

 private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
};

class TPageControl : public TWinControl {
 public:
  explicit TPageControl(TComponent* owner);
  void BeforeDestruction() override;

  Integer PageCount() const { return Integer(FPages.size()); }
  TTabSheet* Pages(Integer index) const { return FPages.at(size_t(index)); }
  TTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* page);
  Integer ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }
  void SetActivePageIndex(Integer index);
  TTabStyle Style() const { return FStyle; }
  void SetStyle(TTabStyle v);
  // The tab (button) of a page, and the area the pages fill (client
  // coordinates).
  TRect TabRect(Integer index) const;
  TRect DisplayRect() const;
  // The page whose tab lies at a client point (-1: none).
  Integer IndexOfTabAt(Integer x, Integer y) const;

  bool TakesFocusOnClick() const override { return true; }
  void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

 protected:
  virtual bool CanChange();
  virtual void Change();
  void PaintWindow(HDC dc) override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void PlacePages();
  Integer TabHeight() const;
  // A change by the user: asks, changes, tells.
  void SelectByUser(Integer index);

  std::vector<TTabSheet*> FPages;  // children of the page control
  TTabSheet* FActivePage = nullptr;
  TTabStyle FStyle = TTabStyle::tsTabs;
};

void PageControlInitialize();
