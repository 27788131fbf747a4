/*
 * Keeps a vector of marks, one per list item in the same order, which painting and the check
 * accessors read by index. The constructor puts ItemsChanged in front of the string list's change
 * handler, so a reported change rebuilds the marks before the former handler runs. Mouse and
 * keyboard input meet in ToggleByUser, which goes through SetChecked and then ClickCheck. An index
 * without a mark raises EListError in the accessors.
 */
#include "platform/ui/CheckLst.h"

#include "platform/rtl/Numbers.h"
#include "platform/ui/Windows.h"

TCheckListBox::TCheckListBox(TComponent* owner) : TCustomListBox(owner), FPaintCanvas(MakeOwned<TCanvas>()) {
  auto* items = static_cast<TStringList*>(Items());
  FBaseItemsChanged = items->OnChange;
  items->OnChange = TNotifyEvent(this, &TCheckListBox::ItemsChanged);
  if (ItemHeight() < CheckWidth) SetItemHeight(CheckWidth);
}

void TCheckListBox::BeforeDestruction() {
  // The saved handler goes back before the base class tears down, so later changes to the list no
  // longer reach ItemsChanged and the marks.
  static_cast<TStringList*>(Items())->OnChange = FBaseItemsChanged;
  TCustomListBox::BeforeDestruction();
}

void TCheckListBox::ItemsChanged(TObject* sender) {
  std::vector<TItemMark> marks;
  marks.reserve(size_t(Count()));
  // Matching runs forward only. With A, B, C and B deleted, A takes mark 0, C skips mark 1 and
  // takes mark 2. An inserted item finds no match and leaves this position alone, so the items
  // after it still find theirs. Equal items pair up in order.
  size_t from = 0;
  for (Integer i = 0; i < Count(); ++i) {
    TItemMark m{Items()->Strings(i), Items()->GetObject(i), false, true};
    for (size_t k = from; k < FMarks.size(); ++k)
      if (FMarks[k].Object == m.Object && FMarks[k].Text == m.Text) {
        m.Checked = FMarks[k].Checked;
        m.Enabled = FMarks[k].Enabled;
        from = k + 1;
        break;
      }
    marks.push_back(std::move(m));
  }
  // The new marks must be in place before the former handler runs: PaintWindow indexes FMarks by
  // item without a range check.
  FMarks.swap(marks);
  if (FBaseItemsChanged) FBaseItemsChanged(sender);
}

TCheckListBox::TItemMark* TCheckListBox::Mark(Integer index) {
  if (index < 0 || index >= Integer(FMarks.size())) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return &FMarks[size_t(index)];
}

const TCheckListBox::TItemMark* TCheckListBox::Mark(Integer index) const {
  return const_cast<TCheckListBox*>(this)->Mark(index);
}

bool TCheckListBox::Checked(Integer index) const { return Mark(index)->Checked; }

void TCheckListBox::SetChecked(Integer index, bool v) {
  TItemMark* m = Mark(index);
  if (m->Checked == v) return;
  m->Checked = v;
  Invalidate();
}

bool TCheckListBox::ItemEnabled(Integer index) const { return Mark(index)->Enabled; }

void TCheckListBox::SetItemEnabled(Integer index, bool v) {
  TItemMark* m = Mark(index);
  if (m->Enabled == v) return;
  m->Enabled = v;
  Invalidate();
}

TRect TCheckListBox::CheckRect(Integer index) const {
  TRect r = ItemRect(index);
  Integer size = 13, top = r.Top + (r.Height() - size) / 2;
  return TRect{r.Left + 1, top, r.Left + 1 + size, top + size};
}

void TCheckListBox::ClickCheck() {
  if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::ToggleByUser(Integer index) {
  // The range test comes first because Mark raises for an index such as -1, which Space passes
  // when nothing is selected.
  if (index < 0 || index >= Count() || !Enabled() || !Mark(index)->Enabled) return;
  SetChecked(index, !Checked(index));
  ClickCheck();
}

void TCheckListBox::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TPoint p = LParamToPoint(m.LParam);
      // The row is looked up before the base class handles the press, and the box flips after it,
      // so OnClickCheck finds the item already selected.
      Integer i = ItemAtPos(p, true);
      TCustomListBox::DefaultHandler(m);
      if (i >= 0 && p.X - ItemRect(i).Left < CheckWidth) ToggleByUser(i);
      return;
    }
    case WM_CHAR:
      if (char(m.WParam) == ' ') {
        ToggleByUser(ItemIndex());
        return;
      }
      TCustomListBox::DefaultHandler(m);
      return;
    default:
      TCustomListBox::DefaultHandler(m);
  }
}

void TCheckListBox::PaintWindow(HDC dc) {
  TCanvas* c = FPaintCanvas.get();
  c->SetHandle(dc);
  c->Font()->Assign(Font());
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  for (Integer i = TopIndex(); i < Count(); ++i) {
    TRect r = ItemRect(i);
    if (r.Top >= ClientHeight()) break;
    const TItemMark& mark = FMarks[size_t(i)];
    bool enabled = Enabled() && mark.Enabled;
    c->Brush()->SetColor(Color());
    c->FillRect(TRect{r.Left, r.Top, r.Left + CheckWidth, r.Bottom});
    TRect box = CheckRect(i);
    c->Brush()->SetColor(enabled ? clWindow : clBtnFace);
    c->FillRect(box);
    TRect edge = box;
    c->DrawEdge(edge, EDGE_SUNKEN, BF_RECT);
    if (mark.Checked) {
      c->Pen()->SetColor(enabled ? clWindowText : clBtnShadow);
      for (Integer d = 0; d < 3; ++d) {
        c->MoveTo(box.Left + 3, box.Top + 5 + d);
        c->LineTo(box.Left + 5, box.Top + 7 + d);
        c->LineTo(box.Left + 10, box.Top + 2 + d);
      }
    }
    TRect t{r.Left + CheckWidth, r.Top, r.Right, r.Bottom};
    bool selected = i == ItemIndex();
    c->Brush()->SetColor(selected ? clHighlight : Color());
    c->Font()->SetColor(selected ? clHighlightText : enabled ? Font()->Color() : clGrayText);
    c->FillRect(t);
    c->TextOut(t.Left + 2, t.Top + (t.Height() - c->TextHeight("Wg")) / 2, Items()->Strings(i));
    if (selected && Focused()) c->DrawFocusRect(t);
  }
  // Rows end here: 5 items from TopIndex 2 at 16 pixels each reach 48, and the rest is filled with
  // the background.
  Integer bottom = (Count() - TopIndex()) * ItemHeight();
  if (bottom < ClientHeight()) {
    c->Brush()->SetColor(Color());
    c->FillRect(TRect{0, std::max(bottom, 0), ClientWidth(), ClientHeight()});
  }
  c->SetHandle(nullptr);
}

void CheckLstInitialize() { RegisterMetaClass<TCheckListBox, TCustomListBox>("TCheckListBox"); }
