// Pop-up menus: TMenuItem and TPopupMenu.
//
// A menu is a tree of items; an item with the caption "-" is a separator.
// Popup(X, Y) records the point (PopupPoint) and runs OnPopup, then shows
// the visible items in a modal menu window (class TPopupMenuWindow, at X, Y
// in screen coordinates) that the modal driver answers like any modal form:
// a click on an item (TDriverStep::Click with its caption, or a point),
// Up/Down and Enter, or Escape and a click outside the items to dismiss.
// The chosen item clicks after the window is gone, so its handler may open
// dialogs of its own. Without a driver the host stand-in dismisses the menu.
//
// A control with a PopupMenu whose AutoPopup is on pops it on a right click
// (WM_CONTEXTMENU made from WM_RBUTTONUP), with the control as
// PopupComponent.
//
// An item with visible children is a submenu: it shows an arrow and opens
// its children in a window of their own beside it (a nested modal menu
// window) when it is clicked, or on Right or Enter while it is highlighted;
// an item's accelerator letter ("&X") chooses it, or opens it. In a submenu
// Left and Escape close only that submenu; a press outside it dismisses the
// whole menu. Choosing an item in any submenu closes every window first. A
// driver reaches an item three levels down by three scripts, one per
// window, each clicking the caption of its level.
//
// An item linked to an action (SetAction) shows the action's caption,
// hint, enabled, visible and checked state and shortcut, follows their
// changes, and executes the action when clicked (its own OnClick, when
// assigned, runs instead).
//
// An item's ShortCut is shown right-aligned beside its caption; pressing
// it is the owner's business (forms and grids compare keys themselves).
//
// Left out: main menus, opening submenus by hovering, images, owner
// drawing, accelerators of the menu bar, shortcut dispatch.
#pragma once

#include <vector>

#include "platform/classes/Component.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Graphics.h"

KELO_EXCEPTION(EMenuError, Exception);

// A key with its modifiers as menus encode it: the virtual key in the low
// byte, Shift 0x2000, Ctrl 0x4000, Alt 0x8000; 0 for none.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
// "Ctrl+F", "Shift+Alt+F2", "Del": the text a menu shows; "" for 0 or a
// key without a name.
String ShortCutToText(TShortCut AShortCut);

class TMenuItem : public TComponent, private IActionClient {
 public:
  explicit TMenuItem(TComponent* owner);
  void BeforeDestruction() override;

  const String& Caption() const { return FCaption; }
  void SetCaption(const String& v) { FCaption = v; }
  bool IsLine() const { return FCaption == "-"; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool v) { FChecked = v; }
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut v) { FShortCut = v; }
  const String& Hint() const { return FHint; }
  void SetHint(const String& v) { FHint = v; }
  // The action the item shows and executes; nullptr unlinks (the item
  // keeps what it showed).
  TAction* Action() const { return FAction; }
  void SetAction(TAction* AAction);
  // The accelerator letter of the caption ("&X" gives 'X', upper case); 0
  // when none.
  char Accelerator() const;
  // Has children that are shown.
  bool HasVisibleItems() const;

  // ---- children (owned by the parent item) ----
  Integer Count() const { return Integer(FItems.size()); }
  TMenuItem* Items(Integer index) const { return FItems.at(size_t(index)); }
  TMenuItem* Parent() const { return FParent; }
  void Add(TMenuItem* item);
  void Insert(Integer index, TMenuItem* item);
  // Takes the item out without freeing it.
  void Remove(TMenuItem* item);
  // Frees every child.
  void Clear();
  Integer IndexOf(const TMenuItem* item) const;
  // The child with this caption ("&" ignored on both sides); nullptr when none.
  TMenuItem* Find(const String& caption) const;
  // The item reached by captions level by level (Find at each level);
  // nullptr when a level has no such child or the path is empty.
  TMenuItem* FindPath(const std::vector<String>& captions) const;

  TNotifyEvent OnClick;
  virtual void Click();

 private:
  void ActionChanged(TAction* AAction) override;
  void ActionFreed(TAction* AAction) override;

  String FCaption;
  String FHint;
  TAction* FAction = nullptr;
  bool FEnabled = true;
  bool FVisible = true;
  bool FChecked = false;
  TShortCut FShortCut = 0;
  TMenuItem* FParent = nullptr;
  std::vector<TMenuItem*> FItems;
};

// Makes an item with caption and handler (a helper for menus built in code).
TMenuItem* NewItem(TComponent* owner, const String& caption, TNotifyEvent onClick);
TMenuItem* NewLine(TComponent* owner);

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* owner);
  void BeforeDestruction() override;

  TMenuItem* Items() const { return FItems; }
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool v) { FAutoPopup = v; }
  // The control the menu was last popped for (cleared when it goes).
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* v);
  // Where the menu last popped up (screen coordinates) and how often.
  TPoint PopupPoint() const { return FPopupPoint; }
  Integer PopupCount() const { return FPopupCount; }
  // Shows the menu at a screen point and clicks the item the user chooses.
  virtual void Popup(Integer x, Integer y);

  TNotifyEvent OnPopup;

  void Notification(TComponent* component, TOperation operation) override;

 private:
  TMenuItem* FItems;  // owned (as a component of the menu)
  bool FAutoPopup = true;
  TComponent* FPopupComponent = nullptr;
  TPoint FPopupPoint{-1, -1};
  Integer FPopupCount = 0;
};

void MenusInitialize();
