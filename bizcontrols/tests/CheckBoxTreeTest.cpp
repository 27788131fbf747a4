// The check-box tree: ticks live in the image index, only leaves toggle on
// a press, nodes are found by their data in absolute order.
#include <gtest/gtest.h>

#include "bizcontrols/tests/EditFormFixture.h"

namespace {

struct TTickLog {
  std::vector<std::pair<String, bool>> Ticks;
  void Checked(TObject*, TTreeNode* node, bool checked) { Ticks.push_back({node->Text(), checked}); }
};

class CheckBoxTreeTest : public BizFormTest {
 protected:
  void SetUp() override {
    BizFormTest::SetUp();
    Tree = Add<TrkCheckBoxTreeView>("tvFuncs", 10, 10, 200, 200);
    Tree->OnCheckedEvent = TOnCheckedEvent(&Ticks, &TTickLog::Checked);
    // The data pointer carries a plain number, not an address. 151 is given twice, to Retail here
    // and to Query under Stock, so that a lookup by data has a duplicate to decide between.
    Sales = Tree->Items()->AddChildObject(nullptr, "销售", reinterpret_cast<void*>(intptr_t(100)));
    Tree->SetNodePar(Sales);
    Retail = Tree->Items()->AddChildObject(Sales, "零售单", reinterpret_cast<void*>(intptr_t(151)));
    Returns = Tree->Items()->AddChildObject(Sales, "零售退货单", reinterpret_cast<void*>(intptr_t(152)));
    Stock = Tree->Items()->AddChildObject(nullptr, "库存", reinterpret_cast<void*>(intptr_t(200)));
    Query = Tree->Items()->AddChildObject(Stock, "库存查询", reinterpret_cast<void*>(intptr_t(151)));
    for (TTreeNode* n : {Retail, Returns, Query}) Tree->SetNodeChecked(n, false);
    Tree->FullExpand();
  }
  void ClickNode(TTreeNode* n) {
    // NodeRect counts from the tree's own client area while Click takes form points, so the tree's
    // origin is added. Five pixels below the row's top stays inside that row.
    TRect r = Tree->NodeRect(n);
    TPoint o = Tree->ClientOriginInForm();
    Click(o.X + 60, o.Y + r.Top + 5);
  }

  TrkCheckBoxTreeView* Tree = nullptr;
  TTreeNode *Sales = nullptr, *Retail = nullptr, *Returns = nullptr, *Stock = nullptr, *Query = nullptr;
  TTickLog Ticks;
};

}  // namespace

TEST_F(CheckBoxTreeTest, PressOnALeafFlipsItsBoxOncePressOnAParentChangesNothing) {
  Show();
  ClickNode(Sales);
  EXPECT_TRUE(Ticks.Ticks.empty());
  EXPECT_EQ(Sales->ImageIndex(), 0);
  ClickNode(Returns);
  ASSERT_EQ(Ticks.Ticks.size(), 1u);
  EXPECT_EQ(Ticks.Ticks[0], (std::pair<String, bool>{"零售退货单", true}));
  EXPECT_TRUE(Tree->GetNodeChecked(Returns));
  EXPECT_EQ(Returns->SelectedIndex(), 2);
  // A second press at once is a double click, which toggles nothing.
  ClickNode(Returns);
  EXPECT_TRUE(Tree->GetNodeChecked(Returns));
  // Without the wait the next press would still belong to the double click and leave the tick on.
  Pause();
  ClickNode(Returns);
  EXPECT_FALSE(Tree->GetNodeChecked(Returns));
  EXPECT_EQ(Returns->ImageIndex(), 1);
  // Three presses on the leaf gave two entries, since the double click reported nothing either.
  EXPECT_EQ(Ticks.Ticks.size(), 2u);
  // Below the last row there is no node.
  Pause();
  // The tree is 200 high and holds five rows, so 190 is still inside the control but under the
  // last node.
  TPoint o = Tree->ClientOriginInForm();
  Click(o.X + 60, o.Y + 190);
  EXPECT_EQ(Ticks.Ticks.size(), 2u);
}

TEST_F(CheckBoxTreeTest, NodesByDataInAbsoluteOrderAndTheThreePictures) {
  EXPECT_EQ(Tree->GetNodeByData(151), Retail);  // before the later 151
  EXPECT_EQ(Tree->GetNodeByData(200), Stock);
  EXPECT_EQ(Tree->GetNodeByData(7), nullptr);
  // Counted from 0 through children before the next root: Sales 0, Retail 1, Returns 2, Stock 3,
  // Query 4.
  EXPECT_EQ(Query->AbsoluteIndex(), 4);
  EXPECT_EQ(Tree->CheckImages()->Count(), 3);
  EXPECT_EQ(Tree->Images(), Tree->CheckImages());
  EXPECT_FALSE(Tree->GetNodeChecked(nullptr));
}
