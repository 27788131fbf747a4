// The list editor: the pick list opened by typing and by Alt+Down, closed
// by Enter, Escape and Tab, the list's incremental search, a list that
// would leave the screen, double clicks cycling the items, and the beeps
// of refused characters.
#include "grids/tests/GridTestUtil.h"
#include "platform/ui/Windows.h"

namespace {

using GO = TgaGridOption;

class InplaceListEditTest : public GridFormTest {
 protected:
  void SetUp() override {
    GridFormTest::SetUp();
    grid->PickItems = {"apple", "abc", "abd", "banana"};
    grid->EditStyle = TgaEditStyle::gesPickList;
    grid->Texts[{1, 1}] = "abd";
    grid->SetOptions(grid->Options() + TgaGridOptions{GO::goEditing});
    ShowForm();
    grid->SetFocus();
    Key(VK_F2);
    ed = dynamic_cast<TgaInplaceListEdit*>(grid->InplaceEditor());
    ASSERT_NE(ed, nullptr);
    ASSERT_TRUE(ed->Focused());
    ASSERT_FALSE(ed->ListVisible());
    grid->SetTextLog.clear();
  }
  void Key(uint32_t vk, uint32_t shift = 0) { PressKey(form.get(), vk, shift); }
  TCustomListBox* List() { return ed->PickList(); }
  TgaInplaceListEdit* ed = nullptr;
};

TEST_F(InplaceListEditTest, TypingOpensTheListAndKeepsTheCharacter) {
  TypeText(form.get(), "x");
  EXPECT_TRUE(ed->ListVisible());
  EXPECT_TRUE(List()->Visible());
  EXPECT_EQ(List()->Count(), 4);
  EXPECT_EQ(List()->ItemIndex(), -1);
  EXPECT_EQ(ed->Text(), "abdx");
  EXPECT_TRUE(ed->Focused());  // the list shows without taking the focus
}

TEST_F(InplaceListEditTest, AltDownOpensAndAltUpAcceptsTheSelectedItem) {
  Key(VK_DOWN, kAlt);
  ASSERT_TRUE(ed->ListVisible());
  Key(VK_DOWN);  // goes to the list
  Key(VK_DOWN);
  EXPECT_EQ(List()->ItemIndex(), 1);
  EXPECT_EQ(grid->Row(), 1);  // not to the grid while the list is open
  Key(VK_UP, kAlt);
  EXPECT_FALSE(ed->ListVisible());
  EXPECT_FALSE(List()->Visible());
  EXPECT_EQ(ed->Text(), "abc");
  EXPECT_TRUE(ed->Modified());
  EXPECT_EQ(grid->Texts[std::make_pair(1, 1)], "abc");
}

TEST_F(InplaceListEditTest, EnterAcceptsEscapeCancelsTabAccepts) {
  // With the editor always shown, Enter's character does not close it.
  grid->SetOptions(grid->Options() + TgaGridOptions{GO::goAlwaysShowEditor});
  ASSERT_TRUE(ed->Focused());
  struct Case {
    uint32_t vk;
    const char* text;
  } cases[] = {{VK_ESCAPE, "abd"}, {VK_RETURN, "apple"}, {VK_TAB, "apple"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    ed->SetText("abd");
    Key(VK_DOWN, kAlt);
    Key(VK_DOWN);
    EXPECT_EQ(List()->ItemIndex(), 0);
    Key(c.vk);
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_EQ(ed->Text(), c.text);
    EXPECT_EQ(grid->Col(), 1);  // the key closed the list and went no further
    EXPECT_TRUE(grid->EditorMode());
  }
}

TEST_F(InplaceListEditTest, ClosingOnTheSameTextChangesNothing) {
  grid->SetOptions(grid->Options() + TgaGridOptions{GO::goAlwaysShowEditor});
  Key(VK_DOWN, kAlt);
  Key(VK_DOWN);
  Key(VK_DOWN);
  Key(VK_DOWN);  // "abd", the text the cell holds
  ed->SetModified(false);
  grid->SetTextLog.clear();
  Key(VK_RETURN);
  EXPECT_EQ(ed->Text(), "abd");
  EXPECT_FALSE(ed->Modified());
  EXPECT_TRUE(grid->SetTextLog.empty());
}

// Cycling by double click changes the text as typing does: only when the
// host lets the cell be modified.
TEST_F(InplaceListEditTest, DoubleClicksNeedTheHostsConsent) {
  grid->EditLimit = -1;  // the host refuses every change
  grid->HideEditor();
  grid->ShowEditor();
  Application->ProcessMessages();
  ASSERT_TRUE(ed->Visible());
  grid->SetTextLog.clear();
  TRect r = ed->BoundsRect();
  SysAdvanceClock(2000);
  FormInput(form.get(), kaDoubleClick, r.Left + 5, r.Top + 5);
  EXPECT_EQ(ed->Text(), "abd");
  EXPECT_TRUE(grid->SetTextLog.empty());
}

TEST_F(InplaceListEditTest, IncrementalSearchInTheList) {
  Key(VK_DOWN, kAlt);
  HWND list = List()->Handle();
  auto type = [&](const char* text) {
    for (const char* p = text; *p; ++p) PostMessage(list, WM_CHAR, static_cast<unsigned char>(*p), 0);
    Application->ProcessMessages();
  };
  type("ab");
  EXPECT_EQ(List()->ItemIndex(), 1);  // "abc", the first beginning with "ab"
  SysAdvanceClock(2001);
  type("b");  // a pause: a new search
  EXPECT_EQ(List()->ItemIndex(), 3);
  SysAdvanceClock(100);
  type("a");
  EXPECT_EQ(List()->ItemIndex(), 3);
  // The search text stops at 32 bytes and never splits a character.
  auto* popup = dynamic_cast<TgaPopupListbox*>(List());
  ASSERT_NE(popup, nullptr);
  SysAdvanceClock(3000);
  type("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");  // 31 bytes
  type("中");
  EXPECT_EQ(popup->SearchText().size(), 31u);
  type("x");
  EXPECT_EQ(popup->SearchText().size(), 32u);
  type("y");
  EXPECT_EQ(popup->SearchText().size(), 32u);
}

TEST_F(InplaceListEditTest, ListNearTheScreenBottomOpensAbove) {
  Key(VK_DOWN, kAlt);
  TPoint edTop = ed->ClientToScreen(TPoint{0, 0});
  EXPECT_GE(List()->Top(), edTop.Y);  // below, as there is room
  Key(VK_ESCAPE);
  form->SetTop(Screen->Height() - 90);
  Application->ProcessMessages();
  Key(VK_DOWN, kAlt);
  edTop = ed->ClientToScreen(TPoint{0, 0});
  EXPECT_LT(List()->Top() + List()->Height(), edTop.Y + 1);
  EXPECT_LE(List()->Top() + List()->Height(), Screen->Height());
}

TEST_F(InplaceListEditTest, DoubleClicksCycleTheItems) {
  TRect r = ed->BoundsRect();
  TPoint p{r.Left + 5, r.Top + 5};
  const char* expected[] = {"banana", "apple", "abc"};  // after "abd", wrapping
  for (const char* text : expected) {
    SysAdvanceClock(2000);
    FormInput(form.get(), kaDoubleClick, p.X, p.Y);
    EXPECT_EQ(ed->Text(), text);
    EXPECT_EQ(grid->Texts[std::make_pair(1, 1)], text);
  }
}

TEST_F(InplaceListEditTest, SecondPressOnTheCellBecomesADoubleClick) {
  Key(VK_ESCAPE);  // the editor stays; the grid keeps its editor mode
  grid->SetEditorMode(false);
  TRect cell = grid->CellRect(1, 1);
  TPoint p{cell.Left + 5, cell.Top + 5};
  SysAdvanceClock(2000);
  ClickAt(form.get(), p.X, p.Y);  // on the current cell: shows the editor
  ASSERT_TRUE(grid->InplaceEditor()->Visible());
  SysAdvanceClock(100);
  ClickAt(form.get(), p.X, p.Y);  // on the editor, within the double-click time
  EXPECT_EQ(ed->Text(), "banana");
}

TEST_F(InplaceListEditTest, RefusedCharactersBeep) {
  grid->AcceptKey = [](char c) { return c != 'q'; };
  ClearRecordedBeeps();
  TypeText(form.get(), "qa");
  EXPECT_EQ(RecordedBeeps(), std::vector<uint32_t>{0});
  EXPECT_EQ(ed->Text(), "abda");
}

}  // namespace

namespace {

// A control that holds the capture and closes the list again when told to
// cancel its mode.
class TCaptureHolder : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  TgaInplaceListEdit* Editor = nullptr;
  int CancelModes = 0;
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_CANCELMODE) {
      ++CancelModes;
      if (Editor) Editor->CloseUp(false);
    }
    TCustomControl::Dispatch(m);
  }
};

TEST_F(InplaceListEditTest, CloseUpRunsOnceWhenCancelModeClosesAgain) {
  grid->SetOptions(grid->Options() + TgaGridOptions{GO::goAlwaysShowEditor});
  auto* holder = Create<TCaptureHolder>(form.get());
  holder->SetParent(form.get());
  holder->SetBounds(400, 300, 20, 20);
  holder->Editor = ed;
  Key(VK_DOWN, kAlt);
  Key(VK_DOWN);
  SetCapture(holder->Handle());
  grid->SetTextLog.clear();
  ed->CloseUp(true);
  EXPECT_EQ(holder->CancelModes, 1);
  EXPECT_FALSE(ed->ListVisible());
  EXPECT_EQ(ed->Text(), "apple");
  ASSERT_FALSE(grid->SetTextLog.empty());
  for (const auto& entry : grid->SetTextLog) EXPECT_EQ(entry.second, "apple");
  ReleaseCapture();
}

}  // namespace
