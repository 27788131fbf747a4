// Pop-up menus driven through input: a right click pops a control's menu,
// the modal driver chooses (by caption, by keys) or dismisses.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ModalDriver.h"

namespace {

// Drives pop-up menus with simulated input and compares what the menu, its log and the driver
// report afterwards. The fixture shows a form with a panel and a five-entry menu whose handlers
// write to a shared TMenuLog; a derived fixture puts a nested submenu in front. Where a menu is to
// open, a test first queues scripts in a TModalDriver and then right-clicks. The scripts run
// inside that click, so they have to be queued before it, and results can be checked as soon as it
// returns. Other tests work on menu items and actions directly, without a window.
struct TMenuLog {
  std::vector<String> Clicked;
  Integer Popups = 0;
  // The cast is unchecked, so this handler may be attached to menu items only. Captions are logged
  // with their ampersand, which is why the expected strings contain marks such as (&C).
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
    // Resulting rows: 0 enabled, 1 separator, 2 disabled, 3 hidden, 4 enabled. The tests rely on
    // this order, for instance when two presses of Down must land on row 4.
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
  // The form goes first because its menu's handlers point at Log, a member that would otherwise be
  // destroyed before Form. Messages still queued are then run here instead of in the next test.
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
  }
  // Coordinates are relative to the form's client area. The panel covers 10 to 130 across and 10
  // to 90 down, so (30, 40) hits it and (200, 150) misses.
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
  // One script per pop-up, used in the order they were added. In the first, Down highlights row 0,
  // the second Down passes over the separator, the disabled and the hidden row to row 4, and Enter
  // chooses it.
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

  // A menu without items opens no window, so no script is needed, yet it counts the pop-up, keeps
  // the point and fires OnPopup.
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

// Find compares the full caption with ampersands dropped on both sides: 打开(&N) equals 打开(N), while
// the bare 打开 does not match because the bracketed letter is still part of the text.
TEST(MenuItem, FindIgnoresAcceleratorsAndClearFreesUnownedChildren) {
  TOwned<TPopupMenu> menu(Create<TPopupMenu>(nullptr));
  TMenuItem* owned = NewItem(menu.get(), "打开(&N)", TNotifyEvent());
  menu->Items()->Add(owned);
  // Created without an owner, so it belongs to its parent item and is freed by Clear; the item
  // above has the menu as owner and is merely detached.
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
  // Shift is written before Ctrl and Alt. Function keys are counted from VK_F1, so VK_F1 + 23
  // gives F24. A value without a key, or with a key that has no name here, gives an empty text.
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
  // Zeroed so that a text that was never painted leaves Right at 0, which the ASSERT_GT below
  // catches before the positions are compared.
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
  // With the line above, this puts the shortcut's right edge in the last 24 pixels of the row: for
  // a width of 200, from 177 to 200.
  EXPECT_GT(keys.Right, width - 24);
}

// ---- cascades ----------------------------------------------------------------------------------

namespace {

// 视图 > 排序 > 升序 / 降序, and a plain item beside them.
class CascadeMenuTest : public MenusTest {
 protected:
  // The base SetUp has to run first, as it creates the Menu that owns these items. View goes in at
  // index 0, so one Down reaches it and its submenu opens level with the top of the menu.
  void SetUp() override {
    MenusTest::SetUp();
    TNotifyEvent click(&Log, &TMenuLog::Click);
    View = NewItem(Menu, "视图(&V)", click);
    Sort = NewItem(Menu, "排序(&S)", click);
    Sort->Add(NewItem(Menu, "升序(&A)", click));
    Sort->Add(NewItem(Menu, "降序(&D)", click));
    View->Add(NewItem(Menu, "刷新", click));
    View->Add(Sort);
    Menu->Items()->Insert(0, View);
  }
  TMenuItem* View = nullptr;
  TMenuItem* Sort = nullptr;
};

}  // namespace

TEST_F(CascadeMenuTest, ClickingASubmenuOpensItBesideItsRowAndAChoiceClosesEveryLevel) {
  TModalDriver driver;
  TRect outer{}, inner{};
  // The first two scripts end by opening the next window, with their own still open; the click in
  // the third chooses an item and closes all three.
  driver.Expect("TPopupMenuWindow", {TDriverStep::Inspect([&](TCustomForm* w) { outer = w->BoundsRect(); }),
                                     TDriverStep::Click("视图(&V)")})
      .Expect("TPopupMenuWindow", {TDriverStep::Inspect([&](TCustomForm* w) { inner = w->BoundsRect(); }),
                                   TDriverStep::Click("排序(&S)")})
      .Expect("TPopupMenuWindow", {TDriverStep::Click("降序(&D)")});
  RightClick(30, 40);
  EXPECT_EQ(driver.Pending(), 0u);
  // Only the leaf clicks; the submenus are opened, not chosen.
  EXPECT_EQ(Log.Clicked, std::vector<String>{"降序(&D)"});
  EXPECT_EQ(driver.Opened(),
            (std::vector<String>{"TPopupMenuWindow:", "TPopupMenuWindow:视图(&V)", "TPopupMenuWindow:排序(&S)"}));
  // The submenu stands to the right of its parent, at the height of its row.
  EXPECT_GE(inner.Left, outer.Right - 4);
  EXPECT_EQ(inner.Top, outer.Top);
  // A path starts among the children of the item it is asked of, so View does not find itself.
  // Each step must also match a caption in full apart from ampersands: 视图 fails where 视图(V)
  // succeeds.
  EXPECT_EQ(View->FindPath({"视图", "排序(&S)"}), nullptr);
  EXPECT_EQ(Menu->Items()->FindPath({"视图", "排序(S)", "降序"}), nullptr);
  EXPECT_EQ(Menu->Items()->FindPath({"视图(V)", "排序(S)", "降序(D)"}), Sort->Items(1));
  EXPECT_EQ(Menu->Items()->FindPath({}), nullptr);
}

TEST_F(CascadeMenuTest, KeysOpenWithRightEnterOrTheLetterAndCloseOneLevelWithLeftOrEscape) {
  TModalDriver driver;
  // Right on the highlighted submenu row opens it and Left comes back; the
  // letter V opens it again; there Enter opens the next level, Escape
  // closes only that level, and S and D reach the leaf.
  driver.Expect("TPopupMenuWindow", {TDriverStep::Key(VK_DOWN), TDriverStep::Key(VK_RIGHT), TDriverStep::Key('V')})
      .Expect("TPopupMenuWindow", {TDriverStep::Key(VK_LEFT)})
      .Expect("TPopupMenuWindow", {TDriverStep::Key(VK_DOWN), TDriverStep::Key(VK_DOWN), TDriverStep::Key(VK_RETURN),
                                   TDriverStep::Key('S')})
      .Expect("TPopupMenuWindow", {TDriverStep::Key(VK_ESCAPE)})
      .Expect("TPopupMenuWindow", {TDriverStep::Key('D')});
  // A script pauses while a submenu is open and goes on when it closes: V runs after Left has
  // closed the first submenu, S after Escape has closed the third level.
  RightClick(30, 40);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(Log.Clicked, std::vector<String>{"降序(&D)"});
  // The top menu, then the 视图 and 排序 submenus opened twice each: 1 + 2 + 2.
  EXPECT_EQ(driver.Opened().size(), 5u);
}

TEST_F(CascadeMenuTest, APressOutsideASubmenuDismissesTheWholeMenuAndHiddenChildrenMakeNoSubmenu) {
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("视图(&V)")})
      .Expect("TPopupMenuWindow", {TDriverStep::ClickAt(1, 1)});
  RightClick(30, 40);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(Log.Clicked.empty());

  // An item whose children are all hidden is an ordinary item.
  for (Integer i = 0; i < View->Count(); ++i) View->Items(i)->SetVisible(false);
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("视图(&V)")});
  RightClick(30, 40);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(Log.Clicked, std::vector<String>{"视图(&V)"});
}

TEST(MenuItem, AcceleratorsSkipDoubledAmpersandsAndDoubleByteCharacters) {
  // An ampersand pair stands for a literal one and is skipped whole: in a&&&b the first two go and
  // the third marks b, giving 'B'. Letters come back in upper case; an ampersand at the end or
  // before a character that is no letter or digit gives 0.
  const std::pair<const char*, char> cases[] = {
      {"增加一列(&Z)", 'Z'}, {"&open", 'O'}, {"a&&b", 0}, {"a&&&b", 'B'}, {"无", 0}, {"末尾&", 0}, {"&-", 0}, {"&9", '9'},
  };
  for (const auto& [caption, key] : cases) {
    TOwned<TMenuItem> item(Create<TMenuItem>(nullptr));
    item->SetCaption(caption);
    EXPECT_EQ(item->Accelerator(), key) << caption;
  }
}

// ---- actions -----------------------------------------------------------------------------------

namespace {
struct TActionLog {
  std::vector<String> Executed;
  Integer Updates = 0;
  void Execute(TObject* sender) { Executed.push_back(static_cast<TAction*>(sender)->Caption()); }
  // Enables the action on odd calls and disables it on even ones, so two updates in a row from a
  // fresh log end with it disabled.
  void Update(TObject* sender) {
    ++Updates;
    static_cast<TAction*>(sender)->SetEnabled(Updates % 2 == 1);
  }
};
}  // namespace

TEST_F(MenusTest, AnItemLinkedToAnActionShowsItFollowsItAndExecutesIt) {
  TActionLog log;
  TActionList* list = Create<TActionList>(Form.get());
  TAction* action = Create<TAction>(Form.get());
  action->SetName("actPrint");
  action->SetCaption("打印(&P)");
  action->SetHint("打印当前表格");
  action->SetShortCut(TShortCut(scCtrl | 'P'));
  action->OnExecute = TNotifyEvent(&log, &TActionLog::Execute);
  action->OnUpdate = TNotifyEvent(&log, &TActionLog::Update);
  action->SetActionList(list);
  EXPECT_EQ(list->ActionCount(), 1);
  EXPECT_EQ(list->FindAction("ACTPRINT"), action);

  TMenuItem* item = Create<TMenuItem>(Menu);
  item->SetAction(action);
  Menu->Items()->Add(item);
  EXPECT_EQ(item->Caption(), "打印(&P)");
  EXPECT_EQ(item->Hint(), "打印当前表格");
  EXPECT_EQ(item->ShortCut(), TShortCut(scCtrl | 'P'));
  action->SetCaption("打印预览(&P)");
  EXPECT_EQ(item->Caption(), "打印预览(&P)");

  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Key('P')});
  RightClick(30, 40);
  EXPECT_EQ(log.Executed, std::vector<String>{"打印预览(&P)"});

  // The list's update disables the action, and with it the item.
  list->UpdateActions();
  list->UpdateActions();
  EXPECT_FALSE(action->Enabled());
  EXPECT_FALSE(item->Enabled());
  item->Click();
  EXPECT_EQ(log.Executed.size(), 1u);

  // A hidden action hides its item; a freed one leaves the item as it was.
  action->SetVisible(false);
  EXPECT_FALSE(item->Visible());
  action->Free();
  EXPECT_EQ(item->Action(), nullptr);
  EXPECT_EQ(list->ActionCount(), 0);
  EXPECT_EQ(item->Caption(), "打印预览(&P)");
  // The item kept the disabled state of its action. Without enabling it, the Click would do
  // nothing for that reason and prove nothing about the freed action.
  item->SetEnabled(true);
  item->Click();  // nothing to execute any more
  EXPECT_EQ(log.Executed.size(), 1u);
}

TEST(Action, AFreedListForgetsItsActionsAndAnItemsOwnClickGoesFirst) {
  TActionLog log;
  TOwned<TAction> action(Create<TAction>(nullptr));
  action->SetCaption("执行");
  action->OnExecute = TNotifyEvent(&log, &TActionLog::Execute);
  {
    TOwned<TActionList> list(Create<TActionList>(nullptr));
    action->SetActionList(list.get());
  }
  EXPECT_EQ(action->ActionList(), nullptr);
  EXPECT_TRUE(action->Execute());
  action->SetEnabled(false);
  EXPECT_FALSE(action->Execute());
  action->SetEnabled(true);

  TMenuLog menuLog;
  TOwned<TMenuItem> item(Create<TMenuItem>(nullptr));
  item->SetAction(action.get());
  EXPECT_EQ(action->ClientCount(), 1);
  // With its own handler the item runs that in place of the action's: the sender is the item,
  // whose caption came from the action, and the action's log stays at the one Execute from above.
  item->OnClick = TNotifyEvent(&menuLog, &TMenuLog::Click);
  item->Click();
  EXPECT_EQ(menuLog.Clicked, std::vector<String>{"执行"});
  EXPECT_EQ(log.Executed.size(), 1u);
  item.reset();
  EXPECT_EQ(action->ClientCount(), 0);
}
