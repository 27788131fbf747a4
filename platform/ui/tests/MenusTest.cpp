// Pop-up menus driven through input: a right click pops a control's menu,
// the modal driver chooses (by caption, by keys) or dismisses.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ModalDriver.h"

namespace {

struct TMenuLog {
  std::vector<String> Clicked;
  Integer Popups = 0;
  void Click(TObject* sender) { Clicked.push_back(static_cast<TMenuItem*>(sender)->Caption()); }
  void Popup(TObject*) { ++Popups; }
};

class MenusTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(100, 80, 300, 200);
    Panel = Create<TPanel>(Form.get());
    Panel->SetParent(Form.get());
    Panel->SetBounds(10, 10, 120, 80);
    Menu = Create<TPopupMenu>(Form.get());
    TNotifyEvent click(&Log, &TMenuLog::Click);
    Menu->Items()->Add(NewItem(Menu, "添加条件(&C)", click));
    Menu->Items()->Add(NewLine(Menu));
    TMenuItem* disabled = NewItem(Menu, "删除行(&R)", click);
    disabled->SetEnabled(false);
    Menu->Items()->Add(disabled);
    TMenuItem* hidden = NewItem(Menu, "隐藏", click);
    hidden->SetVisible(false);
    Menu->Items()->Add(hidden);
    Menu->Items()->Add(NewItem(Menu, "删除所有(&A)", click));
    Menu->OnPopup = TNotifyEvent(&Log, &TMenuLog::Popup);
    Panel->SetPopupMenu(Menu);
    Form->Show();
  }
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
  }
  void RightClick(Integer x, Integer y) { Form->PerformInput(TDriverStep::RightClick(x, y).Action); }

  TOwned<TForm> Form;
  TPanel* Panel = nullptr;
  TPopupMenu* Menu = nullptr;
  TMenuLog Log;
};

}  // namespace

TEST_F(MenusTest, RightClickPopsTheMenuAtTheMouseAndTheDriverChoosesByCaption) {
  TModalDriver driver;
  std::vector<String> shown;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Inspect([&](TCustomForm* w) {
                                       shown.push_back(String(w->Left() == Form->ClientToScreen({30, 40}).X ? "at x" : "off"));
                                       for (Integer i = 0; i < w->ControlCount(); ++i)
                                         shown.push_back(w->Controls(i)->Caption());
                                     }),
                                     // A disabled item and a separator do nothing; the menu stays.
                                     TDriverStep::Click("删除行(&R)"), TDriverStep::Click("-"),
                                     TDriverStep::Click("添加条件(&C)")});
  RightClick(30, 40);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(Log.Clicked, std::vector<String>{"添加条件(&C)"});
  EXPECT_EQ(Log.Popups, 1);
  EXPECT_EQ(Menu->PopupComponent(), Panel);
  EXPECT_EQ(Menu->PopupPoint(), Form->ClientToScreen({30, 40}));
  // The hidden item is not shown.
  EXPECT_EQ(shown, (std::vector<String>{"at x", "添加条件(&C)", "-", "删除行(&R)", "删除所有(&A)"}));
}

TEST_F(MenusTest, KeysSkipLinesAndDisabledItemsEscapeAndOutsidePressesDismiss) {
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Key(VK_DOWN), TDriverStep::Key(VK_DOWN), TDriverStep::Key(VK_RETURN)})
      .Expect("TPopupMenuWindow", {TDriverStep::Key(VK_DOWN), TDriverStep::Key(VK_ESCAPE)})
      .Expect("TPopupMenuWindow", {TDriverStep::ClickAt(1, 1)});
  RightClick(30, 40);
  EXPECT_EQ(Log.Clicked, std::vector<String>{"删除所有(&A)"});
  RightClick(30, 40);
  RightClick(30, 40);
  EXPECT_EQ(Log.Clicked.size(), 1u);
  EXPECT_EQ(Menu->PopupCount(), 3);
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(MenusTest, NoAutoPopupNoMenuAndAMenuWithoutVisibleItemsOnlyRecords) {
  Menu->SetAutoPopup(false);
  RightClick(30, 40);  // no driver: a modal menu would fail the test
  EXPECT_EQ(Menu->PopupCount(), 0);
  // Outside the panel the form has no menu of its own.
  Menu->SetAutoPopup(true);
  RightClick(200, 150);
  EXPECT_EQ(Menu->PopupCount(), 0);

  TPopupMenu* empty = Create<TPopupMenu>(Form.get());
  empty->OnPopup = TNotifyEvent(&Log, &TMenuLog::Popup);
  empty->Popup(5, 6);
  EXPECT_EQ(empty->PopupCount(), 1);
  EXPECT_EQ(empty->PopupPoint(), (TPoint{5, 6}));
  EXPECT_EQ(Log.Popups, 1);

  // A freed menu leaves no dangling reference in the control.
  Menu->Free();
  EXPECT_EQ(Panel->PopupMenu(), nullptr);
  RightClick(30, 40);
}

TEST(MenuItem, FindIgnoresAcceleratorsAndClearFreesUnownedChildren) {
  TOwned<TPopupMenu> menu(Create<TPopupMenu>(nullptr));
  TMenuItem* owned = NewItem(menu.get(), "打开(&N)", TNotifyEvent());
  menu->Items()->Add(owned);
  menu->Items()->Add(NewItem(nullptr, "保存", TNotifyEvent()));
  EXPECT_EQ(menu->Items()->Find("打开(N)"), owned);
  EXPECT_EQ(menu->Items()->Find("打开"), nullptr);
  EXPECT_EQ(menu->Items()->Find("&保存"), menu->Items()->Items(1));
  EXPECT_THROW(menu->Items()->Add(owned), EMenuError);
  menu->Items()->Clear();
  EXPECT_EQ(menu->Items()->Count(), 0);
  EXPECT_EQ(owned->Parent(), nullptr);  // still owned by the menu, freed with it
}

TEST(MenuItem, ShortCutTexts) {
  const std::pair<TShortCut, const char*> cases[] = {
      {TShortCut(scCtrl | 'F'), "Ctrl+F"},   {TShortCut(scCtrl | 'L'), "Ctrl+L"},
      {TShortCut(scShift | scAlt | VK_F2), "Shift+Alt+F2"}, {TShortCut(VK_DELETE), "Del"},
      {TShortCut(scShift | scCtrl | '7'), "Shift+Ctrl+7"}, {TShortCut(VK_F1 + 23), "F24"},
      {0, ""},  {TShortCut(scCtrl), ""},  {TShortCut(scCtrl | 0xBA), ""},
  };
  for (const auto& [key, text] : cases) EXPECT_EQ(ShortCutToText(key), text) << key;
}

// The shortcut stands right-aligned beside its caption, inside a menu
// widened for both.
TEST_F(MenusTest, AnItemsShortCutIsShownRightAligned) {
  Menu->Items()->Items(0)->SetShortCut(TShortCut(scCtrl | 'F'));
  TModalDriver driver;
  TRect caption{}, keys{};
  Integer width = 0;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Inspect([&](TCustomForm* w) {
                                       auto* row = dynamic_cast<TGraphicControl*>(w->Controls(0));
                                       if (!row) return;
                                       width = row->Width();
                                       row->Canvas()->ClearRecords();
                                       w->Repaint();
                                       for (const TCanvasRecord& r : row->Canvas()->Records()) {
                                         if (r.Kind != TCanvasRecord::ckText) continue;
                                         if (r.Text == "添加条件(&C)") caption = r.R;
                                         if (r.Text == "Ctrl+F") keys = r.R;
                                       }
                                     }),
                                     TDriverStep::Key(VK_ESCAPE)});
  RightClick(30, 40);
  ASSERT_EQ(driver.Pending(), 0u);
  ASSERT_GT(keys.Right, 0);
  EXPECT_LT(caption.Right, keys.Left);
  EXPECT_LE(keys.Right, width);
  EXPECT_GT(keys.Right, width - 24);
}
