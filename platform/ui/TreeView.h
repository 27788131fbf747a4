// TTreeView: a tree of captioned nodes, each with a pointer-sized Data, an
// image index and a selected-image index drawn from Images.
//
// Nodes are held by Items (TTreeNodes) in absolute order: a node, then its
// children, then its next sibling; Items(i) and AbsoluteIndex count in that
// order whether the parents are expanded or not. Only the nodes whose
// parents are all expanded are shown, one row of ItemHeight each from the
// top (TopItem scrolling is not modelled). A row shows the expand button
// (nodes with children), the image and the caption, indented by Indent per
// level. A press on a row selects its node; on its button it expands or
// collapses the node; a double click on a row does both. Up and Down move
// the selection over the shown rows, Right expands and Left collapses.
// GetNodeAt answers the node of the shown row at a client point (nullptr
// below the last row).
#pragma once

#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ImgList.h"

class TTreeView;
class TTreeNodes;

class TTreeNode : public TPersistent {
 public:
  TTreeNode(TTreeNodes* owner, TTreeNode* parent) : FOwner(owner), FParent(parent) {}
  const String& Text() const { return FText; }
  void SetText(const String& v);
  void* Data() const { return FData; }
  void SetData(void* v) { FData = v; }
  Integer ImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer v);
  Integer SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(Integer v);
  TTreeNode* Parent() const { return FParent; }
  Integer Count() const { return Integer(FChildren.size()); }
  TTreeNode* Item(Integer index) const { return FChildren.at(size_t(index)); }
  bool HasChildren() const { return !FChildren.empty(); }
  Integer Level() const;
  Integer Index() const;
  Integer AbsoluteIndex() const;
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool v);
  void Expand(bool recurse);
  void Collapse(bool recurse);
  // Shown: every parent is expanded.
  bool IsVisible() const;
  TTreeView* TreeView() const;

 private:
  friend class TTreeNodes;
  TTreeNodes* FOwner;
  TTreeNode* FParent;
  String FText;
  void* FData = nullptr;
  Integer FImageIndex = -1;
  Integer FSelectedIndex = -1;
  bool FExpanded = false;
  std::vector<TTreeNode*> FChildren;  // owned by TTreeNodes
};

class TTreeNodes : public TPersistent {
 public:
  explicit TTreeNodes(TTreeView* owner) : FOwner(owner) {}
  ~TTreeNodes() override;
  TTreeView* Owner() const { return FOwner; }
  Integer Count() const { return Integer(FAll.size()); }
  // The node at an absolute index.
  TTreeNode* Item(Integer index) const;
  TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front(); }
  // A new last sibling of sibling (nullptr: a new root).
  TTreeNode* Add(TTreeNode* sibling, const String& text);
  TTreeNode* AddObject(TTreeNode* sibling, const String& text, void* data);
  // A new last child of parent (nullptr: a new root).
  TTreeNode* AddChild(TTreeNode* parent, const String& text);
  TTreeNode* AddChildObject(TTreeNode* parent, const String& text, void* data);
  // Removes the node and its children.
  void Delete(TTreeNode* node);
  void Clear();

 private:
  friend class TTreeNode;
  friend class TTreeView;
  void Rebuild();
  void AppendTree(TTreeNode* node);
  void FreeTree(TTreeNode* node);

  TTreeView* FOwner;
  std::vector<TTreeNode*> FRoots;
  std::vector<TTreeNode*> FAll;  // absolute order
};

class TTreeView : public TWinControl {
 public:
  explicit TTreeView(TComponent* owner);
  void BeforeDestruction() override;
  TTreeNodes* Items() const { return FItems.get(); }
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* v);
  TTreeNode* Selected() const { return FSelected; }
  void SetSelected(TTreeNode* v);
  Integer Indent() const { return FIndent; }
  void SetIndent(Integer v) { FIndent = v; Invalidate(); }
  Integer ItemHeight() const { return FItemHeight; }
  void SetItemHeight(Integer v) { FItemHeight = v < 1 ? 1 : v; Invalidate(); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  void FullExpand();
  void FullCollapse();
  TTreeNode* GetNodeAt(Integer x, Integer y) const;
  // The shown nodes in row order.
  std::vector<TTreeNode*> ShownNodes() const;
  // The row rectangle of a shown node (empty when it is not shown).
  TRect NodeRect(TTreeNode* node) const;
  // The expand button of a node's row.
  TRect ButtonRect(TTreeNode* node) const;

  bool TakesFocusOnClick() const override { return true; }
  void Notification(TComponent* component, TOperation operation) override;
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;

  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc) override;

 private:
  friend class TTreeNodes;
  friend class TTreeNode;
  void NodeRemoved(TTreeNode* node);

  TOwned<TTreeNodes> FItems;
  TCustomImageList* FImages = nullptr;
  TTreeNode* FSelected = nullptr;
  Integer FIndent = 19;
  Integer FItemHeight = 16;
  bool FReadOnly = false;
};

void TreeViewInitialize();
