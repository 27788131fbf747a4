/*
 * Keeps a tree of captioned nodes and draws it as indented rows. The child lists (FRoots and each
 * node's FChildren) define the structure; FAll is a flat copy in absolute order that Rebuild makes
 * anew after an add, a delete or a clear. Rows are not stored: ShownNodes filters FAll by the
 * expanded state of the parents, and painting, hit testing and the keys take a node's place in
 * that result as its row. Mouse and key input arrives in DefaultHandler and ends in SetSelected or
 * SetExpanded, which ask for a repaint.
 */
#include "platform/ui/TreeView.h"

#include <algorithm>

#include "platform/rtl/Format.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Windows.h"

// ---- TTreeNode -----------------------------------------------------------

TTreeView* TTreeNode::TreeView() const { return FOwner->Owner(); }

void TTreeNode::SetText(const String& v) {
  FText = v;
  TreeView()->Invalidate();
}

void TTreeNode::SetImageIndex(Integer v) {
  FImageIndex = v;
  TreeView()->Invalidate();
}

void TTreeNode::SetSelectedIndex(Integer v) {
  FSelectedIndex = v;
  TreeView()->Invalidate();
}

Integer TTreeNode::Level() const {
  Integer n = 0;
  for (TTreeNode* p = FParent; p; p = p->FParent) ++n;
  return n;
}

// The position among the siblings, found by a linear search; a root has no parent and is looked up
// in FRoots.
Integer TTreeNode::Index() const {
  const auto& list = FParent ? FParent->FChildren : FOwner->FRoots;
  return Integer(std::find(list.begin(), list.end(), this) - list.begin());
}

Integer TTreeNode::AbsoluteIndex() const {
  const auto& all = FOwner->FAll;
  return Integer(std::find(all.begin(), all.end(), this) - all.begin());
}

// The node's own FExpanded plays no part, and a root is always visible because the loop has
// nothing to test.
bool TTreeNode::IsVisible() const {
  for (TTreeNode* p = FParent; p; p = p->FParent)
    if (!p->FExpanded) return false;
  return true;
}

void TTreeNode::SetExpanded(bool v) {
  if (FExpanded == v) return;
  FExpanded = v;
  TTreeView* tree = TreeView();
  // A collapsed parent takes the selection from a hidden child.
  if (!v && tree->FSelected)
    for (TTreeNode* p = tree->FSelected->FParent; p; p = p->FParent)
      if (p == this) {
        // FExpanded is already false here, so an OnChange handler sees the node collapsed.
        tree->SetSelected(this);
        break;
      }
  tree->Invalidate();
}

void TTreeNode::Expand(bool recurse) {
  if (HasChildren()) SetExpanded(true);
  if (recurse)
    for (TTreeNode* c : FChildren) c->Expand(true);
}

// If this node was expanded, collapsing it first pulls a selection from below up to it, so the
// recursion finds none left to move and OnChange runs at most once.
void TTreeNode::Collapse(bool recurse) {
  SetExpanded(false);
  if (recurse)
    for (TTreeNode* c : FChildren) c->Collapse(true);
}

// ---- TTreeNodes ------------------------------------------------------------

TTreeNodes::~TTreeNodes() {
  // Nodes do not delete their children, and FAll holds every node of the tree once, so a flat loop
  // frees them all.
  for (TTreeNode* n : FAll) delete n;
}

TTreeNode* TTreeNodes::Item(Integer index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return FAll[size_t(index)];
}

void TTreeNodes::AppendTree(TTreeNode* node) {
  FAll.push_back(node);
  for (TTreeNode* c : node->FChildren) AppendTree(c);
}

// Walks the whole tree, so adding nodes one by one costs more as the tree grows.
void TTreeNodes::Rebuild() {
  FAll.clear();
  for (TTreeNode* r : FRoots) AppendTree(r);
  FOwner->Invalidate();
}

// The parent must belong to this collection, since Rebuild reaches nodes through FRoots alone.
TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const String& text, void* data) {
  auto* n = new TTreeNode(this, parent);
  n->FText = text;
  n->FData = data;
  (parent ? parent->FChildren : FRoots).push_back(n);
  Rebuild();
  return n;
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const String& text) { return AddChildObject(parent, text, nullptr); }

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const String& text, void* data) {
  return AddChildObject(sibling ? sibling->FParent : nullptr, text, data);
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const String& text) { return AddObject(sibling, text, nullptr); }

// Frees the children first, while the node's list can still be read. It leaves the parent's list
// and FAll untouched: the caller unlinks the node before and calls Rebuild after.
void TTreeNodes::FreeTree(TTreeNode* node) {
  for (TTreeNode* c : node->FChildren) FreeTree(c);
  // Drops a selection that would otherwise dangle; OnChange does not run for this.
  FOwner->NodeRemoved(node);
  delete node;
}

void TTreeNodes::Delete(TTreeNode* node) {
  if (!node) return;
  auto& list = node->FParent ? node->FParent->FChildren : FRoots;
  list.erase(std::remove(list.begin(), list.end(), node), list.end());
  FreeTree(node);
  Rebuild();
}

void TTreeNodes::Clear() {
  std::vector<TTreeNode*> roots;
  // Empties FRoots before the nodes are freed, so Rebuild walks no deleted node.
  roots.swap(FRoots);
  for (TTreeNode* r : roots) FreeTree(r);
  Rebuild();
}

// ---- TTreeView -----------------------------------------------------------------

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner), FItems(MakeOwned<TTreeNodes>(this)) {
  FWidth = 121;
  FHeight = 97;
  FColor = clWindow;
  SetTabStop(true);
  FControlStyle = TControlStyle{TControlStyleItem::csDoubleClicks, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents};
}

void TTreeView::BeforeDestruction() {
  // Withdraws the free notification, so the image list keeps no reference to a destroyed view.
  SetImages(nullptr);
  TWinControl::BeforeDestruction();
}

void TTreeView::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TTreeView::SetImages(TCustomImageList* v) {
  if (FImages == v) return;
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = v;
  if (v) v->FreeNotification(this);
  Invalidate();
}

void TTreeView::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FImages) FImages = nullptr;
}

void TTreeView::NodeRemoved(TTreeNode* node) {
  if (FSelected == node) FSelected = nullptr;
}

// Takes nullptr to select nothing. Parents are not expanded, so a selected node may have no row.
void TTreeView::SetSelected(TTreeNode* v) {
  if (FSelected == v) return;
  FSelected = v;
  Invalidate();
  if (OnChange) OnChange(this);
}

void TTreeView::FullExpand() {
  for (TTreeNode* r : FItems->FRoots) r->Expand(true);
}

void TTreeView::FullCollapse() {
  for (TTreeNode* r : FItems->FRoots) r->Collapse(true);
}

std::vector<TTreeNode*> TTreeView::ShownNodes() const {
  std::vector<TTreeNode*> out;
  for (TTreeNode* n : FItems->FAll)
    if (n->IsVisible()) out.push_back(n);
  return out;
}

TRect TTreeView::NodeRect(TTreeNode* node) const {
  std::vector<TTreeNode*> shown = ShownNodes();
  auto it = std::find(shown.begin(), shown.end(), node);
  if (it == shown.end()) return TRect{};
  Integer row = Integer(it - shown.begin());
  return TRect{0, row * FItemHeight, ClientWidth(), (row + 1) * FItemHeight};
}

// With the default Indent of 19, a node at level 2 has its button from x 38 to 57. A hidden node
// gives a rectangle of no height.
TRect TTreeView::ButtonRect(TTreeNode* node) const {
  TRect r = NodeRect(node);
  Integer x = node->Level() * FIndent;
  return TRect{x, r.Top, x + FIndent, r.Bottom};
}

TTreeNode* TTreeView::GetNodeAt(Integer x, Integer y) const {
  // Negative y must be refused here: -5 / 16 truncates to 0 and would hit the first row.
  if (x < 0 || y < 0 || x >= ClientWidth()) return nullptr;
  std::vector<TTreeNode*> shown = ShownNodes();
  Integer row = y / FItemHeight;
  return row < Integer(shown.size()) ? shown[size_t(row)] : nullptr;
}

void TTreeView::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      // Asks for the arrow keys, which dialog navigation would otherwise use to move the focus.
      m.Result = DLGC_WANTARROWS;
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

void TTreeView::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TPoint p = LParamToPoint(m.LParam);
      TTreeNode* node = GetNodeAt(p.X, p.Y);
      if (!node) return;
      if (m.Msg == WM_LBUTTONDBLCLK || (node->HasChildren() && ButtonRect(node).Contains(p)))
        node->SetExpanded(!node->Expanded());
      // Comes after the toggle: if collapsing has already moved the selection to this node, this
      // call returns early and OnChange runs once.
      SetSelected(node);
      return;
    }
    case WM_KEYDOWN: {
      std::vector<TTreeNode*> shown = ShownNodes();
      if (shown.empty()) return;
      auto it = std::find(shown.begin(), shown.end(), FSelected);
      // -1 stands for no selection or a hidden one; Up and Down then both select row 0. In five
      // rows, Down on row 4 gives min(5, 4) = 4 and changes nothing.
      Integer row = it == shown.end() ? -1 : Integer(it - shown.begin());
      switch (Word(m.WParam)) {
        case VK_UP: SetSelected(shown[size_t(std::max(row - 1, 0))]); return;
        case VK_DOWN: SetSelected(shown[size_t(std::min(row + 1, Integer(shown.size()) - 1))]); return;
        case VK_HOME: SetSelected(shown.front()); return;
        case VK_END: SetSelected(shown.back()); return;
        case VK_RIGHT:
          if (FSelected) FSelected->Expand(false);
          return;
        case VK_LEFT:
          // On a node that is not expanded, Left moves to the parent instead.
          if (FSelected && FSelected->Expanded()) FSelected->Collapse(false);
          else if (FSelected && FSelected->Parent()) SetSelected(FSelected->Parent());
          return;
        default: return;
      }
    }
    default:
      TWinControl::DefaultHandler(m);
  }
}

void TTreeView::PaintWindow(HDC dc) {
  TOwned<TCanvas> c = MakeOwned<TCanvas>();
  c->SetHandle(dc);
  c->Font()->Assign(Font());
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  Integer row = 0;
  for (TTreeNode* n : ShownNodes()) {
    TRect r{0, row * FItemHeight, ClientWidth(), (row + 1) * FItemHeight};
    ++row;
    // A partly visible last row is still drawn: at client height 50 and row height 16, row 3 (top
    // 48) is painted and row 4 (top 64) ends the loop.
    if (r.Top >= ClientHeight()) break;
    Integer x = n->Level() * FIndent;
    if (n->HasChildren()) {
      // A boxed plus or minus.
      Integer cx = x + FIndent / 2, cy = r.Top + FItemHeight / 2;
      c->Pen()->SetColor(clGray);
      c->Brush()->SetColor(Color());
      // The right and bottom edges are exclusive, so the box is 9 pixels wide and high, centred on
      // cx, cy.
      c->Rectangle(TRect{cx - 4, cy - 4, cx + 5, cy + 5});
      c->Pen()->SetColor(clBlack);
      c->MoveTo(cx - 2, cy);
      c->LineTo(cx + 3, cy);
      if (!n->Expanded()) {
        c->MoveTo(cx, cy - 2);
        c->LineTo(cx, cy + 3);
      }
    }
    x += FIndent;
    Integer image = n == FSelected ? n->SelectedIndex() : n->ImageIndex();
    // Without a valid image x stays put, and the caption starts where the image would.
    if (FImages && image >= 0 && image < FImages->Count()) {
      FImages->Draw(c.get(), x, r.Top + (FItemHeight - FImages->Height()) / 2, image, Enabled());
      x += FImages->Width() + 2;
    }
    // The 4 extra pixels leave 2 on either side of the text.
    TRect t{x, r.Top, x + c->TextWidth(n->Text()) + 4, r.Bottom};
    if (n == FSelected) {
      c->Brush()->SetColor(Focused() ? clHighlight : clBtnFace);
      c->FillRect(t);
      c->Font()->SetColor(Focused() ? clHighlightText : Font()->Color());
    } else c->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
    // Keeps the text background from painting over the highlight; the brush turns solid again
    // below for the next row's fills.
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    TRect tt{t.Left + 2, t.Top, t.Right, t.Bottom};
    c->DrawText(n->Text(), tt, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    c->Brush()->SetStyle(TBrushStyle::bsSolid);
  }
  // Detaches the caller's dc before the canvas is destroyed.
  c->SetHandle(nullptr);
}

void TreeViewInitialize() { RegisterMetaClass<TTreeView, TWinControl>("TTreeView"); }
