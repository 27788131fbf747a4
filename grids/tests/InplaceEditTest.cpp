// The in-place editor: hosted key forwarding at the caret's edges, keys
// and characters refused in a read-only cell, the null view of a free
// editor, and the click time that turns a second press into a double click.
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Windows.h"
#include "grids/tests/GridTestUtil.h"

namespace {

using GO = TgaGridOption;

class InplaceEditTest : public GridFormTest {
 protected:
  void SetUp() override {
    GridFormTest::SetUp();
    grid->SetColCount(10);
    grid->Texts[{1, 1}] = "abc";
    grid->Texts[{3, 1}] = "xyz";
    grid->OnKeyDown = TKeyEvent(this, &InplaceEditTest::GridKeyDown);
    ShowForm();
  }
  void GridKeyDown(TObject*, Word& key, TShiftState) { GridKeys.push_back(key); }
  void Key(uint32_t vk, uint32_t shift = 0) { PressKey(form.get(), vk, shift); }
  void StartEditing(TgaGridOptions extra = {}) {
    grid->SetOptions(grid->Options() + TgaGridOptions{GO::goEditing} + extra);
    grid->SetFocus();
    grid->SetEditorMode(true);
    Application->ProcessMessages();
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    ASSERT_TRUE(grid->InplaceEditor()->Focused());
  }
  TgaInplaceEdit* Ed() { return grid->InplaceEditor(); }
  std::vector<Word> GridKeys;
};

TEST_F(InplaceEditTest, ArrowsAtTheCaretEdgesMoveToTheNextCell) {
  StartEditing(TgaGridOptions{GO::goAlwaysShowEditor});
  // Switching the editor mode on puts the caret at the end of the text.
  ASSERT_EQ(Ed()->Text(), "abc");
  ASSERT_EQ(Ed()->SelStart(), 3);
  Key(VK_LEFT);  // inside the text the caret moves
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(Ed()->SelStart(), 2);
  Key(VK_RIGHT);
  EXPECT_EQ(grid->Col(), 1);
  Key(VK_RIGHT);  // at the right side the grid moves on
  EXPECT_EQ(grid->Col(), 2);
  EXPECT_EQ(Ed()->Text(), "");
  Key(VK_END);  // an empty text has the caret at both sides
  EXPECT_EQ(grid->Col(), 9);
  Key(VK_HOME);
  EXPECT_EQ(grid->Col(), 1);
  // A newly loaded text is all selected: the caret sits at its end.
  ASSERT_EQ(Ed()->SelLength(), 3);
  Key(VK_HOME);
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(Ed()->SelStart(), 0);
  Key(VK_LEFT);
  EXPECT_EQ(grid->Col(), 1);  // the first scrolling column: nowhere to go
  Key(VK_RIGHT, kCtrl);  // Ctrl forwards wherever the caret is: one page right
  EXPECT_EQ(grid->Col(), 3);
  EXPECT_EQ(Ed()->Text(), "xyz");
}

TEST_F(InplaceEditTest, WithoutForwardMovementArrowsStayInTheText) {
  StartEditing();
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  EXPECT_EQ(grid->Col(), 1);
  // Up and Down always go to the grid.
  Key(VK_DOWN);
  EXPECT_EQ(grid->Row(), 2);
}

TEST_F(InplaceEditTest, ReadOnlyCellRefusesChangesButPassesInsertToTheGrid) {
  grid->EditLimit = -1;
  StartEditing();
  ASSERT_FALSE(grid->CanEditModify());
  TypeText(form.get(), "q");
  Key(VK_BACK);
  Key(VK_DELETE);
  EXPECT_EQ(Ed()->Text(), "abc");
  GridKeys.clear();
  Key(VK_INSERT);
  EXPECT_EQ(GridKeys, std::vector<Word>{VK_INSERT});
  GridKeys.clear();
  Key(VK_INSERT, kShift);  // the paste key: swallowed, not passed on
  EXPECT_TRUE(GridKeys.empty());
  EXPECT_EQ(Ed()->Text(), "abc");
}

TEST_F(InplaceEditTest, CharactersTheGridRefusesAreDropped) {
  grid->AcceptKey = [](char c) { return c >= '0' && c <= '9'; };
  StartEditing();
  TypeText(form.get(), "1a2");
  EXPECT_EQ(Ed()->Text(), "abc12");
}

TEST_F(InplaceEditTest, EnterTogglesTheSelectionWhenTheEditorStays) {
  StartEditing(TgaGridOptions{GO::goAlwaysShowEditor});
  EXPECT_EQ(Ed()->SelLength(), 0);
  Key(VK_RETURN);
  EXPECT_EQ(Ed()->SelStart(), 0);
  EXPECT_EQ(Ed()->SelLength(), 3);
  Key(VK_RETURN);
  EXPECT_EQ(Ed()->SelLength(), 0);
  EXPECT_EQ(Ed()->SelStart(), 3);
  EXPECT_TRUE(grid->EditorMode());
}

// In a dialog the editor keeps Enter (it toggles the selection, as above)
// instead of clicking the default button, and hands Escape on to the form:
// the cancel button reacts, and the grid gets the key too.
TEST_F(InplaceEditTest, EnterStaysInTheEditorAndEscapeReachesTheCancelButton) {
  auto* ok = Create<TButton>(form.get());
  ok->SetParent(form.get());
  ok->SetBounds(320, 10, 75, 25);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = Create<TButton>(form.get());
  cancel->SetParent(form.get());
  cancel->SetBounds(320, 40, 75, 25);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  StartEditing(TgaGridOptions{GO::goAlwaysShowEditor});
  Key(VK_RETURN);
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_EQ(Ed()->SelLength(), 3);  // the editor took it
  EXPECT_NE(Ed()->Perform(WM_GETDLGCODE) & DLGC_WANTALLKEYS, 0);
  GridKeys.clear();
  Key(VK_ESCAPE);
  EXPECT_EQ(form->ModalResult(), mrCancel);
  EXPECT_EQ(GridKeys, std::vector<Word>{VK_ESCAPE});
}

TEST(FreeInplaceEditTest, NullViewAnswersEverything) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  auto* ed = Create<TgaInplaceEdit>(form.get());
  ed->SetParent(form.get());
  EXPECT_FALSE(ed->HaveView());
  EXPECT_TRUE(ed->TabStop());
  IgaGridView* view = ed->GridView();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->ControlEditor());
  EXPECT_EQ(view->GetEditLimit(), -1);
  EXPECT_TRUE(view->CanEditAcceptKey('x'));
  form->Show();
  ed->SetFocus();
  TypeText(form.get(), "free");
  EXPECT_EQ(ed->Text(), "free");
}

}  // namespace

namespace {

// A descendant's own adapter, as the data-bound grid brings one.
class TOwnView : public TgaCustomGridView {
 public:
  using TgaCustomGridView::TgaCustomGridView;
  bool ForwardMovement() override { return true; }
};

class TOwnViewGrid : public TTestGrid {
 public:
  using TTestGrid::TTestGrid;

 protected:
  TgaCustomGridView* CreateGridView() override { return new TOwnView(this); }
};

TEST_F(GridFormTest, DescendantsBringTheirOwnView) {
  TOwned<TOwnViewGrid> g(Create<TOwnViewGrid>(nullptr));
  ASSERT_NE(dynamic_cast<TOwnView*>(g->GridViewObject()), nullptr);
  EXPECT_EQ(g->GridView()->GetCol(), 1);
  EXPECT_TRUE(g->GridView()->ForwardMovement());
  // The adapter answers for both interfaces; its count never frees it.
  IgaGridView* view = g->GridView();
  EXPECT_TRUE(Supports<IgaGuiView>(view));
  EXPECT_TRUE(Supports<IgaGridView>(static_cast<IgaGuiView*>(view)));
}

}  // namespace
