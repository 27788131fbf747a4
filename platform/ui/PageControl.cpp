/*
 * Keeps a list of sheets and shows one at a time below a row of hand-drawn tabs or buttons.
 * Parenting a sheet drives membership: SetParent calls InsertPage and RemovePage, which keep the
 * sheet's FPageControl and the control's FPages in step. Mouse and key messages reach SelectByUser
 * through DefaultHandler; it asks, calls SetActivePage and then tells, while code that calls
 * SetActivePage directly skips both events. TabRect gives the tab geometry to hit testing and
 * painting alike, and DisplayRect gives the area PlacePages hands to the sheets.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/ui/Forms.h"
#include "platform/ui/Windows.h"

// ---- TTabSheet ---------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TCustomControl(owner) {
  FWidth = 185;
  FHeight = 41;
  FControlStyle = TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csSetCaption};
  // A sheet starts hidden, because SetActivePage is what shows it.
  FVisible = false;
}

// The sheet leaves its page control first, so FPages keeps no pointer to a freed sheet.
void TTabSheet::BeforeDestruction() {
  if (FPageControl) FPageControl->RemovePage(this);
  TCustomControl::BeforeDestruction();
}

void TTabSheet::SetPageControl(TPageControl* v) { SetParent(v); }

Integer TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  const auto& p = FPageControl->FPages;
  return Integer(std::find(p.begin(), p.end(), this) - p.begin());
}

// Leaves the old page control before the base class changes the parent and joins the new one
// afterwards, so InsertPage works on a sheet that is already a child. Setting the same page
// control again keeps the page's place.
void TTabSheet::SetParent(TWinControl* parent) {
  auto* pc = dynamic_cast<TPageControl*>(parent);
  if (FPageControl && FPageControl != pc) FPageControl->RemovePage(this);
  TCustomControl::SetParent(parent);
  if (pc && FPageControl != pc) pc->InsertPage(this);
}

void TTabSheet::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
}

// ---- TPageControl --------------------------------------------------------------

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
  FWidth = 289;
  FHeight = 193;
  SetTabStop(true);
  FControlStyle = TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csDoubleClicks};
}

// The back pointers are cleared so that sheets destroyed later do not call RemovePage on this
// control.
void TPageControl::BeforeDestruction() {
  for (TTabSheet* p : FPages) p->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
  TWinControl::BeforeDestruction();
}

void TPageControl::InsertPage(TTabSheet* page) {
  // SetActivePage refuses a sheet whose FPageControl is another control, so the link comes first.
  page->FPageControl = this;
  FPages.push_back(page);
  if (!FActivePage) SetActivePage(page);
  else page->SetVisible(false);
  PlacePages();
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(FPages.begin(), FPages.end(), page);
  if (it == FPages.end()) return;
  Integer index = Integer(it - FPages.begin());
  FPages.erase(it);
  page->FPageControl = nullptr;
  if (FActivePage == page) {
    // Cleared first, so SetActivePage sees no old page to hide. The page that moved into the free
    // place follows, or else the new last one: with A, B, C, removing an active B activates C, and
    // removing an active C activates B.
    FActivePage = nullptr;
    if (!FPages.empty() && !ComponentState().Contains(TComponentStateItem::csDestroying))
      SetActivePage(FPages[size_t(std::min(index, PageCount() - 1))]);
  }
  Invalidate();
}

void TPageControl::SetStyle(TTabStyle v) {
  if (FStyle == v) return;
  FStyle = v;
  PlacePages();
  Invalidate();
}

Integer TPageControl::TabHeight() const {
  Integer text = TextMetricsOf(Font()->Name(), Font()->Size()).Height;
  return FStyle == TTabStyle::tsTabs ? text + 6 : text + 10;
}

// Adds up caption widths from the left. In tsTabs, captions 30 and 40 pixels wide give tabs from 2
// to 44 and from 44 to 96. The index check also guarantees that the endless loop finds its page
// and returns.
TRect TPageControl::TabRect(Integer index) const {
  if (index < 0 || index >= PageCount()) return TRect{};
  TCanvas measure;
  measure.Font()->Assign(Font());
  Integer x = FStyle == TTabStyle::tsTabs ? 2 : 0, h = TabHeight();
  Integer gap = FStyle == TTabStyle::tsTabs ? 0 : 3;
  for (Integer i = 0;; ++i) {
    Integer w = measure.TextWidth(FPages[size_t(i)]->Caption()) + (FStyle == TTabStyle::tsTabs ? 12 : 16);
    if (i == index) return TRect{x, FStyle == TTabStyle::tsTabs ? 2 : 0, x + w, h};
    x += w + gap;
  }
}

// The maxima keep the rectangle from turning inside out when the control is smaller than its tab
// row.
TRect TPageControl::DisplayRect() const {
  Integer top = TabHeight();
  if (FStyle == TTabStyle::tsTabs) return TRect{4, top + 4, std::max(ClientWidth() - 4, 4), std::max(ClientHeight() - 4, top + 4)};
  return TRect{0, top + 3, ClientWidth(), std::max(ClientHeight(), top + 3)};
}

Integer TPageControl::IndexOfTabAt(Integer x, Integer y) const {
  for (Integer i = 0; i < PageCount(); ++i)
    if (TabRect(i).Contains(TPoint{x, y})) return i;
  return -1;
}

void TPageControl::PlacePages() {
  TRect r = DisplayRect();
  for (TTabSheet* p : FPages) p->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TPageControl::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  TWinControl::SetBounds(left, top, width, height);
  // Before the window exists no WM_SIZE tells the pages.
  PlacePages();
}

void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->FPageControl != this) return;
  if (page == FActivePage) return;
  TTabSheet* old = FActivePage;
  TCustomForm* form = GetParentForm(this);
  bool focusInside = false;
  if (old && form && form->ActiveControl())
    for (TControl* c = form->ActiveControl(); c; c = c->Parent())
      if (c == old) focusInside = true;
  FActivePage = page;
  if (page) {
    TRect r = DisplayRect();
    page->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    page->BringToFront();
    page->SetVisible(true);
  }
  // The focus leaves while the old page is still visible; only then is that page hidden.
  if (focusInside && CanFocus()) SetFocus();
  if (old) old->SetVisible(false);
  Invalidate();
}

void TPageControl::SetActivePageIndex(Integer index) {
  SetActivePage(index >= 0 && index < PageCount() ? FPages[size_t(index)] : nullptr);
}

bool TPageControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TPageControl::Change() {
  if (OnChange) OnChange(this);
}

// The -1 of IndexOfTabAt and a press on the active tab end here without events.
void TPageControl::SelectByUser(Integer index) {
  if (index < 0 || index >= PageCount() || FPages[size_t(index)] == FActivePage) return;
  if (!CanChange()) return;
  SetActivePage(FPages[size_t(index)]);
  Change();
}

void TPageControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE:
      TWinControl::Dispatch(m);
      PlacePages();
      return;
    case CM_FONTCHANGED:
      TWinControl::Dispatch(m);
      PlacePages();
      Invalidate();
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

void TPageControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click and counts as a press too.
    case WM_LBUTTONDBLCLK: {
      TPoint p = LParamToPoint(m.LParam);
      SelectByUser(IndexOfTabAt(p.X, p.Y));
      return;
    }
    case WM_KEYDOWN: {
      // Without an active page this is -1, so Right selects page 0 and Left does nothing. The ends
      // do not wrap round.
      Integer i = ActivePageIndex();
      if (Word(m.WParam) == VK_LEFT && i > 0) SelectByUser(i - 1);
      else if (Word(m.WParam) == VK_RIGHT && i + 1 < PageCount()) SelectByUser(i + 1);
      return;
    }
    default:
      TWinControl::DefaultHandler(m);
  }
}

void TPageControl::PaintWindow(HDC dc) {
  TOwned<TCanvas> c = MakeOwned<TCanvas>();
  c->SetHandle(dc);
  c->Font()->Assign(Font());
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  if (FStyle == TTabStyle::tsTabs) {
    TRect frame{0, TabHeight(), ClientWidth(), ClientHeight()};
    c->DrawEdge(frame, EDGE_RAISED, BF_RECT);
  }
  for (Integer i = 0; i < PageCount(); ++i) {
    TRect r = TabRect(i);
    bool active = FPages[size_t(i)] == FActivePage;
    if (FStyle == TTabStyle::tsTabs) {
      // The active tab grows into the margin TabRect leaves at the left and top, and one pixel
      // down over the frame's top row, so it looks joined to its page.
      if (active) r = TRect{r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 1};
      c->Brush()->SetColor(Color());
      c->FillRect(r);
      TRect e = r;
      c->DrawEdge(e, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    } else {
      c->Brush()->SetColor(active && FStyle == TTabStyle::tsButtons ? clBtnHighlight : Color());
      c->FillRect(r);
      TRect e = r;
      if (FStyle == TTabStyle::tsButtons) c->DrawEdge(e, active ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
      else if (active) c->DrawEdge(e, BDR_SUNKENOUTER, BF_RECT);
    }
    // A clear brush keeps the caption from painting over the tab's background; solid is put back
    // for the next tab.
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    c->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
    TRect t = r;
    if (active && FStyle != TTabStyle::tsTabs) t = TRect{t.Left + 1, t.Top + 1, t.Right + 1, t.Bottom + 1};
    c->DrawText(FPages[size_t(i)]->Caption(), t, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    c->Brush()->SetStyle(TBrushStyle::bsSolid);
    if (active && Focused()) {
      TRect f{r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3};
      c->DrawFocusRect(f);
    }
  }
  c->SetHandle(nullptr);
}

void PageControlInitialize() {
  RegisterMetaClass<TTabSheet, TWinControl>("TTabSheet");
  RegisterMetaClass<TPageControl, TWinControl>("TPageControl");
}
