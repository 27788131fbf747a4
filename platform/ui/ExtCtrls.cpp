/*
 * Paints a bevelled panel with a caption, and keeps a group box's radio buttons in step with a
 * list of strings. A change to the items leads through ItemsChanged to UpdateButtons, which
 * matches the buttons to the items, and on to ArrangeButtons, which places them. A checked button
 * comes back through ButtonClick, which stores the index and clicks the group. FUpdating mutes
 * that path while the group itself changes the buttons. While loading, items and index are only
 * stored, and Loaded brings the buttons up to date.
 */
#include "platform/ui/ExtCtrls.h"

#include <algorithm>

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  FWidth = 185;
  FHeight = 41;
  FControlStyle = TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csSetCaption,
                                TControlStyleItem::csOpaque, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csReplicatable};
}

void TCustomPanel::SetBevelOuter(TBevelCut v) {
  FBevelOuter = v;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut v) {
  FBevelInner = v;
  Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment v) {
  FAlignment = v;
  Invalidate();
}

void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  // Each bevel is one pixel: highlight top-left and shadow bottom-right
  // when raised, the other way round when lowered.
  for (TBevelCut cut : {FBevelOuter, FBevelInner}) {
    if (cut == TBevelCut::bvRaised) c->DrawEdge(r, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
    else if (cut == TBevelCut::bvLowered) c->DrawEdge(r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  }
  // BF_ADJUST made DrawEdge shrink r, so the full client area is taken again and the caption is
  // placed without regard to the bevels.
  r = ClientRect();
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  TSize s = c->TextExtent(Caption());
  Integer x = FAlignment == TAlignment::taLeftJustify   ? 0
              : FAlignment == TAlignment::taRightJustify ? r.Width() - s.cx
                                                         : (r.Width() - s.cx) / 2;
  c->TextOut(x, (r.Height() - s.cy) / 2, Caption());
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
}

// ---- TCustomRadioGroup ---------------------------------------------------

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner)
    : TCustomGroupBox(owner), FItems(MakeOwned<TStringList>()) {
  FItems->OnChange = TNotifyEvent(this, &TCustomRadioGroup::ItemsChanged);
}

void TCustomRadioGroup::BeforeDestruction() {
  // Unhooked first, so a change to the list during teardown no longer calls back into the group.
  FItems->OnChange = TNotifyEvent();
  TCustomGroupBox::BeforeDestruction();
}

TRadioButton* TCustomRadioGroup::Buttons(Integer index) const {
  return index >= 0 && index < Integer(FButtons.size()) ? FButtons[size_t(index)] : nullptr;
}

void TCustomRadioGroup::SetItemIndex(Integer v) {
  if (IsLoading()) {
    // Items read while loading make no buttons yet, so the index cannot be checked here.
    // UpdateButtons later turns one past the end into -1.
    FItemIndex = v;
    return;
  }
  if (v < -1 || v >= Integer(FButtons.size())) v = -1;
  if (v == FItemIndex) return;
  if (v < 0) {
    FItemIndex = -1;
    FUpdating = true;
    for (TRadioButton* b : FButtons) b->SetChecked(false);
    FUpdating = false;
    return;
  }
  // The button's click comes back as ButtonClick, which records the index
  // and clicks the group.
  FButtons[size_t(v)]->SetChecked(true);
}

void TCustomRadioGroup::SetColumns(Integer v) {
  v = std::clamp(v, 1, 16);
  if (v == FColumns) return;
  FColumns = v;
  ArrangeButtons();
}

void TCustomRadioGroup::ButtonClick(TObject* sender) {
  if (FUpdating) return;
  auto it = std::find(FButtons.begin(), FButtons.end(), sender);
  if (it == FButtons.end() || !static_cast<TRadioButton*>(sender)->Checked()) return;
  FItemIndex = Integer(it - FButtons.begin());
  Click();
}

void TCustomRadioGroup::ItemsChanged(TObject*) {
  if (IsLoading()) return;
  UpdateButtons();
}

void TCustomRadioGroup::Loaded() {
  TCustomGroupBox::Loaded();
  UpdateButtons();
}

void TCustomRadioGroup::UpdateButtons() {
  // Without the flag, the SetChecked calls below would be taken for a choice by the user and click
  // the group.
  FUpdating = true;
  while (Integer(FButtons.size()) > FItems->Count()) {
    // Buttons are matched by position. Removing the first of three items frees the last button and
    // moves the captions up, while the checked position stays the same.
    FButtons.back()->Free();
    FButtons.pop_back();
  }
  while (Integer(FButtons.size()) < FItems->Count()) {
    auto* b = Create<TRadioButton>(this);
    b->OnClick = TNotifyEvent(this, &TCustomRadioGroup::ButtonClick);
    b->SetParent(this);
    FButtons.push_back(b);
  }
  for (size_t i = 0; i < FButtons.size(); ++i) {
    FButtons[i]->SetCaption(FItems->Strings(Integer(i)));
    FButtons[i]->SetChecked(Integer(i) == FItemIndex);
  }
  if (FItemIndex >= Integer(FButtons.size())) FItemIndex = -1;
  FUpdating = false;
  ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons() {
  if (FButtons.empty()) return;
  TTextMetrics m = TextMetricsOf(Font()->Name(), Font()->Size());
  Integer count = Integer(FButtons.size());
  // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 per column, so the columns hold 3, 3 and
  // 1.
  Integer perColumn = (count + FColumns - 1) / FColumns;
  Integer columnWidth = (FWidth - 10) / FColumns;
  Integer top = m.Height + 1;
  // With FHeight 105, a text height of 13 and 3 rows, top is 14 and a row gets (105 - 14 - 4) / 3
  // = 29 pixels. The button of row 1 then starts at 14 + 29 + (29 - 17) / 2 = 49.
  Integer itemHeight = std::max((FHeight - top - 4) / std::max(perColumn, 1), 1);
  for (Integer i = 0; i < count; ++i) {
    Integer column = i / perColumn, row = i % perColumn;
    FButtons[size_t(i)]->SetBounds(8 + column * columnWidth, top + row * itemHeight + (itemHeight - 17) / 2,
                                   columnWidth - 4, 17);
  }
}

void TCustomRadioGroup::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  // Compared before the base class takes over the new size. A mere move needs no new layout, as
  // the buttons are placed relative to the group.
  bool resized = width != FWidth || height != FHeight;
  TCustomGroupBox::SetBounds(left, top, width, height);
  if (resized) ArrangeButtons();
}

void TCustomRadioGroup::Dispatch(TMessage& m) {
  TCustomGroupBox::Dispatch(m);
  if (m.Msg == CM_FONTCHANGED) ArrangeButtons();
}

void ExtCtrlsInitialize() {
  RegisterMetaClass<TCustomPanel, TCustomControl>("TCustomPanel");
  RegisterMetaClass<TCustomRadioGroup, TCustomGroupBox>("TCustomRadioGroup");
  RegisterMetaClass<TRadioGroup, TCustomRadioGroup>("TRadioGroup");
  RegisterMetaClass<TPanel, TCustomPanel>("TPanel");
}
