// The base grid driven by the keyboard through the form's input: moving
// the current cell, paging, Home/End, the Tab walk, row-select mode, the
// locked columns, and the editor opened by F2, typing and Enter.
#include "grids/tests/GridTestUtil.h"
#include "platform/ui/Windows.h"
#include "platform/ui/StdCtrls.h"

namespace {

using GO = TgaGridOption;

class GridKeyboardTest : public GridFormTest {
 protected:
  void SetUp() override {
    GridFormTest::SetUp();
    grid->SetColCount(10);
    grid->SetRowCount(30);
    ShowForm();
    grid->SetFocus();
    Application->ProcessMessages();
  }
  void Key(uint32_t vk, uint32_t shift = 0) { PressKey(form.get(), vk, shift); }
  TgaGridCoord Current() const { return {grid->Col(), grid->Row()}; }
  TgaGridCoord TopLeft() const { return {grid->LeftCol(), grid->TopRow()}; }
};

// 300 x 200 pixels show columns 1..3 and rows 1..9 fully: a page is 8 rows.
TEST_F(GridKeyboardTest, KeysMoveTheCurrentCellAndScroll) {
  struct Step {
    uint32_t vk, shift;
    TgaGridCoord current, topLeft;
  } steps[] = {
      {VK_DOWN, 0, {1, 2}, {1, 1}},
      {VK_RIGHT, 0, {2, 2}, {1, 1}},
      {VK_UP, 0, {2, 1}, {1, 1}},
      {VK_LEFT, 0, {1, 1}, {1, 1}},
      {VK_LEFT, 0, {1, 1}, {1, 1}},  // never onto the fixed column
      {VK_UP, 0, {1, 1}, {1, 1}},
      {VK_NEXT, 0, {1, 9}, {1, 9}},
      {VK_NEXT, 0, {1, 17}, {1, 17}},
      {VK_NEXT, 0, {1, 25}, {1, 21}},  // the top row stops at the largest one
      {VK_PRIOR, 0, {1, 17}, {1, 13}},
      {VK_NEXT, kCtrl, {1, 21}, {1, 13}},  // the last fully visible row
      {VK_PRIOR, kCtrl, {1, 13}, {1, 13}},  // the top row
      {VK_DOWN, kCtrl, {1, 13}, {1, 14}},   // scrolls without moving the cell
      {VK_END, 0, {9, 13}, {7, 13}},  // the current row comes back into view
      {VK_HOME, 0, {1, 13}, {1, 13}},
      {VK_END, kCtrl, {9, 29}, {7, 21}},
      {VK_HOME, kCtrl, {1, 1}, {1, 1}},
      {VK_RIGHT, kCtrl, {3, 1}, {3, 1}},
      {VK_LEFT, kCtrl, {1, 1}, {1, 1}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "key " << s.vk << " shift " << s.shift);
    Key(s.vk, s.shift);
    EXPECT_EQ(Current(), s.current);
    EXPECT_EQ(TopLeft(), s.topLeft);
  }
}

TEST_F(GridKeyboardTest, TabWalksTabStopsAndWraps) {
  grid->SetOptions(grid->Options() + TgaGridOptions{GO::goTabs});
  grid->SetTabStops(2, false);
  Key(VK_TAB);
  EXPECT_EQ(Current(), (TgaGridCoord{3, 1}));
  Key(VK_TAB, kShift);
  EXPECT_EQ(Current(), (TgaGridCoord{1, 1}));
  // Shift+Tab at the first scrolling cell wraps to the last cell.
  Key(VK_TAB, kShift);
  EXPECT_EQ(Current(), (TgaGridCoord{9, 29}));
  EXPECT_EQ(grid->Selection(), (TgaGridRect{9, 29, 9, 29}));  // the anchor moved too
  Key(VK_TAB);
  EXPECT_EQ(Current(), (TgaGridCoord{1, 1}));
  Key(VK_TAB, kAlt);
  EXPECT_EQ(Current(), (TgaGridCoord{1, 1}));
}

TEST_F(GridKeyboardTest, RowSelectModeMovesByRows) {
  grid->SetOptions(grid->Options() + TgaGridOptions{GO::goRowSelect});
  grid->SetCol(3);
  Key(VK_RIGHT);
  EXPECT_EQ(Current(), (TgaGridCoord{3, 2}));
  Key(VK_LEFT);
  EXPECT_EQ(Current(), (TgaGridCoord{3, 1}));
  Key(VK_END);
  EXPECT_EQ(Current(), (TgaGridCoord{3, 29}));
  Key(VK_HOME);
  EXPECT_EQ(Current(), (TgaGridCoord{3, 1}));
  // The selected row spans from the first non-fixed column to the last.
  EXPECT_EQ(grid->Selection(), (TgaGridRect{1, 1, 9, 1}));
}

TEST_F(GridKeyboardTest, PageKeysMoveAtLeastOneRow) {
  grid->SetHeight(38);  // one row visible below the titles
  Key(VK_NEXT);
  EXPECT_EQ(Current(), (TgaGridCoord{1, 2}));
  EXPECT_EQ(grid->TopRow(), 2);
  Key(VK_PRIOR);
  EXPECT_EQ(Current(), (TgaGridCoord{1, 1}));
}

TEST_F(GridKeyboardTest, KeysNeverLandOnLockedColumns) {
  grid->SetLockFixedCols(3);
  grid->SetLockedCols(2);
  Key(VK_RIGHT);
  EXPECT_EQ(grid->Col(), 3);
  Key(VK_LEFT);
  EXPECT_EQ(grid->Col(), 3);
  Key(VK_END);
  Key(VK_HOME);
  EXPECT_EQ(grid->Col(), 3);
}

class GridEditingTest : public GridKeyboardTest {
 protected:
  void SetUp() override {
    GridKeyboardTest::SetUp();
    other = Create<TEdit>(form.get());
    other->SetParent(form.get());
    other->SetBounds(400, 10, 100, 20);
    other->SetTabStop(true);
    grid->SetOptions(grid->Options() + TgaGridOptions{GO::goEditing});
    grid->Texts[{1, 1}] = "one";
  }
  TEdit* other = nullptr;
};

TEST_F(GridEditingTest, F2OpensTheEditorOverTheCurrentCell) {
  Key(VK_F2);
  ASSERT_TRUE(grid->EditorMode());
  TgaInplaceEdit* ed = grid->InplaceEditor();
  ASSERT_NE(ed, nullptr);
  EXPECT_TRUE(ed->Visible());
  EXPECT_EQ(ed->BoundsRect(), grid->CellRect(1, 1));
  EXPECT_EQ(ed->Text(), "one");
  EXPECT_TRUE(ed->Focused());
}

TEST_F(GridEditingTest, TypedTextReachesTheCellWhenAnotherControlIsClicked) {
  TypeText(form.get(), "xy");
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->InplaceEditor()->Text(), "xy");
  // Each change reaches the cell as it is typed (the editor's EN_CHANGE).
  EXPECT_EQ(grid->Texts[std::make_pair(1, 1)], "xy");
  grid->SetTextLog.clear();
  ClickAt(form.get(), 450, 20);
  EXPECT_TRUE(other->Focused());
  // Leaving commits the text once more as the editor hides.
  ASSERT_EQ(grid->SetTextLog.size(), 1u);
  EXPECT_EQ(grid->SetTextLog[0].second, "xy");
  EXPECT_FALSE(grid->InplaceEditor()->Visible());
}

TEST_F(GridEditingTest, TextBelongsToTheCellItWasTypedIn) {
  TypeText(form.get(), "ab");
  Key(VK_DOWN);
  EXPECT_EQ(Current(), (TgaGridCoord{1, 2}));
  EXPECT_EQ(grid->Texts[std::make_pair(1, 1)], "ab");
  for (const auto& [cell, text] : grid->SetTextLog) EXPECT_FALSE(cell == std::make_pair(1, 2) && text == "ab");
}

TEST_F(GridEditingTest, EnterTogglesTheEditor) {
  Key(VK_RETURN);
  EXPECT_TRUE(grid->EditorMode());
  EXPECT_TRUE(grid->InplaceEditor()->Visible());
  ASSERT_TRUE(grid->InplaceEditor()->Focused());
  // In the editor, Enter reaches the grid first, which closes the editor.
  Key(VK_RETURN);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_FALSE(grid->InplaceEditor()->Visible());
  EXPECT_TRUE(grid->Focused());
  Key(VK_RETURN);
  EXPECT_TRUE(grid->InplaceEditor()->Visible());
}

}  // namespace
