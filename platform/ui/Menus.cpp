/*
 * Holds pop-up menus as trees of items and shows them. Popup lets OnPopup adjust the tree, then
 * runs a modal window with one row per visible item. Clicks, Enter and accelerators all end in
 * Choose, which records the item or opens a nested window for its children. The result travels
 * back level by level through Chosen and DismissAll, and Popup clicks the item once the windows
 * are freed. Windows and rows hold plain pointers to the items, so the tree must outlive them.
 */
#include "platform/ui/Menus.h"

#include <algorithm>

#include "platform/ui/Forms.h"
#include "platform/ui/Windows.h"

// ---- TMenuItem -----------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

void TMenuItem::BeforeDestruction() {
  TComponent::BeforeDestruction();
  // Unlinks from every side: the action forgets this client, the parent drops its pointer and the
  // children are let go. Otherwise the action or the parent would keep a pointer to a freed item.
  SetAction(nullptr);
  if (FParent) FParent->Remove(this);
  Clear();
}

void TMenuItem::SetAction(TAction* AAction) {
  if (FAction == AAction) return;
  if (FAction) FAction->UnRegisterClient(this);
  FAction = AAction;
  if (!AAction) return;
  AAction->RegisterClient(this);
  ActionChanged(AAction);
}

// Copies the whole state, on linking and on later reports, so a caption or flag set directly on a
// linked item lasts only until the action next reports a change.
void TMenuItem::ActionChanged(TAction* AAction) {
  FCaption = AAction->Caption();
  FHint = AAction->Hint();
  FEnabled = AAction->Enabled();
  FVisible = AAction->Visible();
  FChecked = AAction->Checked();
  FShortCut = AAction->ShortCut();
}

void TMenuItem::ActionFreed(TAction* AAction) {
  if (FAction == AAction) FAction = nullptr;
}

bool TMenuItem::HasVisibleItems() const {
  return std::any_of(FItems.begin(), FItems.end(), [](const TMenuItem* i) { return i->Visible(); });
}

// Only the first single "&" counts. "&&" stands for a plain ampersand and is stepped over, and a
// "&" at the very end marks nothing. "Save && E&xit" skips the pair and gives 'X'; "A& B" gives 0,
// since a space follows the mark.
char TMenuItem::Accelerator() const {
  const String& s = FCaption;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // A double-byte character's trail byte is no "&".
    if (c >= 0x81 && c <= 0xFE) {
      ++i;
      continue;
    }
    if (c != '&') continue;
    const char next = s[i + 1];
    if (next == '&') {
      ++i;
      continue;
    }
    if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9'))
      return char(next >= 'a' && next <= 'z' ? next - 'a' + 'A' : next);
    return 0;
  }
  return 0;
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(Integer index, TMenuItem* item) {
  if (!item) return;
  // An item sits under one parent at a time; it must be taken out with Remove before it is
  // inserted again, even under the same parent.
  if (item->FParent) throw EMenuError("Menu inserted twice");
  // An index out of range is pulled to the nearest end: with 3 children, 9 inserts at 3 and -1 at
  // 0.
  index = std::clamp(index, 0, Count());
  FItems.insert(FItems.begin() + index, item);
  item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FParent = nullptr;
}

void TMenuItem::Clear() {
  while (!FItems.empty()) {
    TMenuItem* item = FItems.back();
    // Removing before freeing clears the child's FParent, so its BeforeDestruction does not call
    // back into this list.
    Remove(item);
    // A child owned by no component has the parent item as its only holder.
    if (!item->Owner()) item->Free();
  }
}

Integer TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : Integer(it - FItems.begin());
}

namespace {
// Drops a marking "&" and keeps the character after it: "&Open" becomes "Open", "A&&B" becomes
// "A&B", and a lone "&" at the end stays.
String StripAmpersands(const String& s) {
  String r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    r += s[i];
  }
  return r;
}
}  // namespace

TMenuItem* TMenuItem::Find(const String& caption) const {
  String want = StripAmpersands(caption);
  for (TMenuItem* item : FItems)
    if (StripAmpersands(item->FCaption) == want) return item;
  return nullptr;
}

TMenuItem* TMenuItem::FindPath(const std::vector<String>& captions) const {
  const TMenuItem* at = this;
  for (const String& c : captions) {
    at = at->Find(c);
    if (!at) return nullptr;
  }
  return captions.empty() ? nullptr : const_cast<TMenuItem*>(at);
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  if (OnClick) OnClick(this);
  else if (FAction) FAction->Execute();
}

TMenuItem* NewItem(TComponent* owner, const String& caption, TNotifyEvent onClick) {
  TMenuItem* item = Create<TMenuItem>(owner);
  item->SetCaption(caption);
  item->OnClick = onClick;
  return item;
}

TMenuItem* NewLine(TComponent* owner) { return NewItem(owner, "-", TNotifyEvent()); }

// Takes the key from the low byte and the modifiers from the high bits: 0xA071 has key 0x71, one
// past VK_F1, so "F2", and the bits 0x2000 and 0x8000, giving "Shift+Alt+F2". A key without a name
// gives an empty string even with modifiers set, which the menu rows take as no shortcut to show.
String ShortCutToText(TShortCut AShortCut) {
  struct TKeyName {
    Word Key;
    const char* Name;
  };
  static constexpr TKeyName kNames[] = {{VK_BACK, "BkSp"}, {VK_TAB, "Tab"},     {VK_RETURN, "Enter"},
                                        {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"},
                                        {VK_NEXT, "PgDn"},  {VK_END, "End"},     {VK_HOME, "Home"},
                                        {VK_LEFT, "Left"},  {VK_UP, "Up"},       {VK_RIGHT, "Right"},
                                        {VK_DOWN, "Down"},  {VK_INSERT, "Ins"},  {VK_DELETE, "Del"}};
  const Word key = AShortCut & 0xFF;
  String name;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) name = String(1, char(key));
  else if (key >= VK_F1 && key < VK_F1 + 24) name = "F" + std::to_string(key - VK_F1 + 1);
  for (const TKeyName& n : kNames)
    if (n.Key == key) name = n.Name;
  if (name.empty()) return String();
  String text;
  if (AShortCut & scShift) text += "Shift+";
  if (AShortCut & scCtrl) text += "Ctrl+";
  if (AShortCut & scAlt) text += "Alt+";
  return text + name;
}

// ---- the menu windows ----------------------------------------------------

namespace {

constexpr Integer kItemHeight = 18, kLineHeight = 8, kTextLeft = 20, kTextRight = 24, kShortCutGap = 24,
                  kArrowWidth = 16;

class TPopupMenuWindow;

// One shown item: a clickable row that carries its item's caption, so a
// driver can click it by caption.
class TPopupMenuRow : public TGraphicControl {
 public:
  TPopupMenuRow(TComponent* owner, TMenuItem* item) : TGraphicControl(owner), FItem(item) {
    FControlStyle.Include(TControlStyleItem::csClickEvents);
    SetCaption(item->Caption());
  }
  TMenuItem* Item() const { return FItem; }
  bool Hot = false;
  void Click() override;
  void Paint() override {
    TCanvas* c = Canvas();
    bool selectable = Hot && FItem->Enabled() && !FItem->IsLine();
    c->Brush()->SetColor(selectable ? clHighlight : clMenu);
    c->FillRect(ClientRect());
    if (FItem->IsLine()) {
      c->Pen()->SetColor(clBtnShadow);
      c->MoveTo(2, FHeight / 2 - 1);
      c->LineTo(FWidth - 2, FHeight / 2 - 1);
      c->Pen()->SetColor(clBtnHighlight);
      c->MoveTo(2, FHeight / 2);
      c->LineTo(FWidth - 2, FHeight / 2);
      return;
    }
    const TColor text = !FItem->Enabled() ? clGrayText : selectable ? clHighlightText : clMenuText;
    c->Font()->Assign(Font());
    c->Font()->SetColor(text);
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    if (FItem->Checked()) {
      TRect check{4, 0, kTextLeft, FHeight};
      c->DrawText("√", check, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    TRect r{kTextLeft, 0, FWidth - 4, FHeight};
    c->DrawText(FItem->Caption(), r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    const String keys = ShortCutToText(FItem->ShortCut());
    if (FItem->HasVisibleItems()) {
      // The submenu arrow: a small solid triangle pointing right.
      c->Pen()->SetColor(text);
      const Integer x = FWidth - kArrowWidth / 2 - 4, y = FHeight / 2;
      // The four columns span 7, 5, 3 and 1 pixels: from y - 3 to y + 4 at i = 0, from y to y + 1
      // at i = 3.
      for (Integer i = 0; i < 4; ++i) {
        c->MoveTo(x + i, y - 3 + i);
        c->LineTo(x + i, y + 4 - i);
      }
    } else if (!keys.empty()) {
      TRect k{kTextLeft, 0, FWidth - kTextRight / 2, FHeight};
      c->DrawText(keys, k, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    }
    c->Brush()->SetStyle(TBrushStyle::bsSolid);
  }

 private:
  TMenuItem* FItem;
};

// One level of a shown menu. A submenu is a window of the same class,
// shown modally from its parent's, so the driver's scripts follow the
// levels one window at a time.
class TPopupMenuWindow : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
  TMenuItem* Chosen = nullptr;
  // Closed by a press outside it: every level closes.
  bool DismissAll = false;

  // Works in two passes, since every row gets the width of the widest item. A caption 40 wide
  // without shortcut or submenu needs 20 + 40 + 24 = 84, and the window adds 4. Two items with a
  // separator between them bring top to 2 + 18 + 8 + 18 = 46, so the window is 48 high. Hidden
  // items get no row, so an index into FRows is not an index into the item's children.
  void Build(TMenuItem* root, Integer x, Integer y, bool ASubMenu) {
    FSubMenu = ASubMenu;
    SetBorderStyle(TFormBorderStyle::bsNone);
    SetKeyPreview(true);
    SetColor(clMenu);
    SetCaption(root->Caption());
    TTextMetrics m = TextMetricsOf(Font()->Name(), Font()->Size());
    Integer width = 60, top = 2;
    for (Integer i = 0; i < root->Count(); ++i) {
      TMenuItem* item = root->Items(i);
      if (!item->Visible()) continue;
      const String keys = ShortCutToText(item->ShortCut());
      Integer extra = keys.empty() ? 0 : kShortCutGap + m.TextWidth(keys);
      if (item->HasVisibleItems()) extra = std::max(extra, kArrowWidth);
      width = std::max(width, kTextLeft + m.TextWidth(item->Caption()) + extra + kTextRight);
    }
    for (Integer i = 0; i < root->Count(); ++i) {
      TMenuItem* item = root->Items(i);
      if (!item->Visible()) continue;
      // The window must be the row's owner: TPopupMenuRow::Click finds it through Owner().
      auto* row = Create<TPopupMenuRow>(this, item);
      Integer h = item->IsLine() ? kLineHeight : kItemHeight;
      row->SetBounds(2, top, width, h);
      row->SetParent(this);
      FRows.push_back(row);
      top += h;
    }
    SetBounds(x, y, width + 4, top + 2);
  }

  // A disabled item or a separator is ignored and leaves the menu open. An item with visible
  // children opens them, and any other item ends this window's ShowModal with mrOk.
  void Choose(TMenuItem* item) {
    if (!item->Enabled() || item->IsLine()) return;
    if (item->HasVisibleItems()) {
      OpenSubMenu(item);
      return;
    }
    Chosen = item;
    SetModalResult(mrOk);
  }

  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_KEYDOWN) {
      const Word key = Word(m.WParam);
      switch (key) {
        case VK_ESCAPE: SetModalResult(mrCancel); return;
        case VK_UP: MoveHot(-1); return;
        case VK_DOWN: MoveHot(1); return;
        case VK_LEFT:
          if (FSubMenu) SetModalResult(mrCancel);
          return;
        case VK_RIGHT:
          if (FHot >= 0 && FRows[size_t(FHot)]->Item()->HasVisibleItems()) Choose(FRows[size_t(FHot)]->Item());
          return;
        case VK_RETURN:
          if (FHot >= 0) Choose(FRows[size_t(FHot)]->Item());
          return;
        default:
          // The virtual key codes of letters and digits equal their upper-case ASCII codes, the
          // form Accelerator returns.
          if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
            ChooseByAccelerator(char(key));
            return;
          }
          break;
      }
    }
    TCustomForm::Dispatch(m);
  }

 protected:
  // A press outside every item dismisses the menu, as a click beside it
  // would.
  void MouseDown(TMouseButton, TShiftState, Integer, Integer) override {
    // OpenSubMenu of the level above reads this flag and passes the dismissal on; mrCancel alone
    // would close only this level.
    DismissAll = true;
    SetModalResult(mrCancel);
  }

  void PaintWindow(HDC dc) override {
    dc->Brush()->SetColor(clMenu);
    dc->FillRect(ClientRect());
    TRect r = ClientRect();
    dc->DrawEdge(r, EDGE_RAISED, BF_RECT);
  }

 private:
  void SetHot(Integer i) {
    if (FHot == i) return;
    if (FHot >= 0) FRows[size_t(FHot)]->Hot = false;
    FHot = i;
    if (i >= 0) FRows[size_t(i)]->Hot = true;
    Invalidate();
  }

  // Walks in the direction of delta, wrapping round, to the next row that can be chosen; with
  // none, the highlight stays. Adding n keeps the remainder from going negative. With 4 rows and
  // nothing highlighted, Down gives (-1 + 1 + 4) % 4 = 0, the first row, and Up gives (0 - 1 + 4)
  // % 4 = 3, the last. With no rows the loop does not run, so nothing is divided by zero.
  void MoveHot(Integer delta) {
    Integer n = Integer(FRows.size());
    for (Integer step = 1; step <= n; ++step) {
      Integer i = ((FHot < 0 ? (delta > 0 ? -1 : 0) : FHot) + delta * step % n + n) % n;
      TMenuItem* item = FRows[size_t(i)]->Item();
      if (item->IsLine() || !item->Enabled()) continue;
      SetHot(i);
      return;
    }
  }

  // Rows are tried from the top, so when items share a letter the first enabled one is taken.
  void ChooseByAccelerator(char key) {
    for (size_t i = 0; i < FRows.size(); ++i) {
      TMenuItem* item = FRows[i]->Item();
      if (item->IsLine() || !item->Enabled() || item->Accelerator() != key) continue;
      SetHot(Integer(i));
      Choose(item);
      return;
    }
  }

  // The children of the item in a window beside its row; what is chosen
  // there is chosen here.
  void OpenSubMenu(TMenuItem* item) {
    for (size_t i = 0; i < FRows.size(); ++i)
      if (FRows[i]->Item() == item) SetHot(Integer(i));
    const TPopupMenuRow* row = FHot >= 0 ? FRows[size_t(FHot)] : nullptr;
    // The 2 taken off is the first row's top inside the new window, so that row lines up with its
    // parent row: window top 100 and row top 20 give 118, and 118 + 2 = 120.
    const Integer top = Top() + (row ? row->Top() : 0) - 2;
    std::unique_ptr<TPopupMenuWindow, void (*)(TPopupMenuWindow*)> sub(
        CreateNewForm<TPopupMenuWindow>(nullptr), [](TPopupMenuWindow* w) { w->Free(); });
    sub->Build(item, Left() + Width() - 3, top, true);
    const TModalResult r = sub->ShowModal();
    // A choice is handed up and ends this level too, and a dismissal closes this level as well. A
    // plain cancel, from Left or Escape, leaves this level open with its row still highlighted.
    if (r == mrOk && sub->Chosen) {
      Chosen = sub->Chosen;
      SetModalResult(mrOk);
    } else if (sub->DismissAll) {
      DismissAll = true;
      SetModalResult(mrCancel);
    }
  }

  std::vector<TPopupMenuRow*> FRows;
  Integer FHot = -1;
  bool FSubMenu = false;
};

void TPopupMenuRow::Click() {
  if (auto* w = dynamic_cast<TPopupMenuWindow*>(Owner())) w->Choose(FItem);
}

}  // namespace

// ---- TPopupMenu ----------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner) { FItems = Create<TMenuItem>(this); }

void TPopupMenu::BeforeDestruction() {
  TComponent::BeforeDestruction();
  FPopupComponent = nullptr;
}

void TPopupMenu::SetPopupComponent(TComponent* v) {
  if (FPopupComponent == v) return;
  // The free notification moves with the pointer: the old component's is withdrawn, and the new
  // one reports its removal to Notification, which clears the pointer.
  if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
  FPopupComponent = v;
  if (v) v->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FPopupComponent) FPopupComponent = nullptr;
}

void TPopupMenu::Popup(Integer x, Integer y) {
  FPopupPoint = TPoint{x, y};
  ++FPopupCount;
  // Runs before the visible items are looked for, so the handler can add, hide or show items for
  // this very call. The point and the count are recorded even when nothing is shown.
  if (OnPopup) OnPopup(this);
  bool any = false;
  for (Integer i = 0; i < FItems->Count() && !any; ++i) any = FItems->Items(i)->Visible();
  if (!any) return;
  TMenuItem* chosen = nullptr;
  {
    // This scope frees the window before the click. The chosen item belongs to the menu's tree and
    // not to the window, so the pointer outlasts it.
    std::unique_ptr<TPopupMenuWindow, void (*)(TPopupMenuWindow*)> window(
        CreateNewForm<TPopupMenuWindow>(nullptr), [](TPopupMenuWindow* w) { w->Free(); });
    window->Build(FItems, x, y, false);
    if (window->ShowModal() == mrOk) chosen = window->Chosen;
  }
  if (chosen) chosen->Click();
}

void MenusInitialize() {
  RegisterMetaClass<TAction, TComponent>("TAction");
  RegisterMetaClass<TActionList, TComponent>("TActionList");
  RegisterMetaClass<TMenuItem, TComponent>("TMenuItem");
  RegisterMetaClass<TPopupMenu, TComponent>("TPopupMenu");
}
