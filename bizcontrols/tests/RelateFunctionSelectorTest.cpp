// The related-function selector over a small host: its functions, the
// user's menus and a statement runner that may refuse. Driven through
// input only.
#include <gtest/gtest.h>

#include "bizcontrols/RelateFunctionSelector.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "bizcontrols/tests/TableFixture.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PageControl.h"

namespace {

// Functions 1-7 (5: no right, 7: not for relating), the user's menus and
// the stored choice per control, as the host keeps them.
class SelectorHost : public TObject {
 public:
  SelectorHost() {
    Funcs = MakeOwned<TrkFuncHandler>(nullptr);
    Menus = MakeOwned<TrkMenuDBHelpher>(nullptr);
    Handler = MakeOwned<TrkFuncRelateHandler>(nullptr);
    Data = MakeOwned<TClientDataSet>(nullptr);
    Handler->SetFuncHandler(Funcs.get());
    Handler->SetMenuHandler(Menus.get());
    Handler->SetClientDataSet(Data.get());
    // The quote in the operator id makes every expected statement below show whether quoting
    // works.
    Handler->SetETypeID("O'Neil");
    Handler->SetOnLoadFromDB(TOnGetRelateFuncsEvent(this, &SelectorHost::Load));
    Handler->SetOnExecuteSQL(TOnExecuteRelateFuncSQL(this, &SelectorHost::Execute));
    const char* captions[] = {"商品信息", "往来单位", "零售单", "库存查询", "成本调价", "旧版报表", "系统设置"};
    for (Integer id = 1; id <= 7; ++id) {
      auto* f = Create<TrkFunctionItem>(nullptr);
      f->SetID(id);
      f->SetCaption(captions[id - 1]);
      // The check list shows this caption with its "(&1)" part, while the tree rows are expected
      // without it, so the two views need different expected texts.
      f->SetDisplayCaption(String(captions[id - 1]) + "(&" + IntToStr(id) + ")");
      f->SetHaveRight(id != 5);
      f->SetInRelate(id != 7);
      Funcs->FuncList()->AddObject(IntToStr(id), f);
    }
    // 我的菜单 holds 零售单, 库存查询, a separator and the unusable 成本调价;
    // 商品信息 stands at the top with its function (the first placed);
    // 空分支 holds only 成本调价; 往来单位's parent is missing; 旧版报表's
    // menu item has no parent id.
    TrkMenuItemData* mine = Top(100, 0, "我的菜单");
    Leaf(mine, 101, 100, 3, "零售单");
    Leaf(mine, 102, 100, 4, "库存查询");
    Leaf(mine, 103, 100, 0, "-");
    Leaf(mine, 104, 100, 5, "成本调价");
    Top(200, 1, "商品信息");
    Leaf(Top(300, 0, "空分支"), 301, 300, 5, "成本调价");
    Leaf(nullptr, 401, 999, 2, "往来单位");
    Leaf(nullptr, 501, 0, 6, "旧版报表");
    // No function has id 99, so the dialog must pass over it: the choice it starts from is "1,3".
    Stored = {1, 99, 3};
  }
  // The function list does not free its objects, so they are freed here. This body runs before the
  // members are destroyed, which means Funcs can still be walked.
  ~SelectorHost() override {
    for (Integer i = 0; i < Funcs->FuncList()->Count(); ++i) FreeObject(Funcs->FuncList()->GetObject(i));
  }
  // A function id of 0 stands for an item without a function, as used for the branches and the
  // separator.
  TrkMenuItemData* Item(Integer mid, Integer parid, Integer fid, const char* caption) {
    auto* d = new TrkMenuDetial;
    d->MID = mid;
    d->FParID = parid;
    d->nFID = fid;
    d->sDispCaption = caption;
    auto* item = Create<TrkMenuItemData>(nullptr);
    item->SetMenuDetail(d);
    return item;
  }
  TrkMenuItemData* Top(Integer mid, Integer fid, const char* caption) {
    TrkMenuItemData* item = Item(mid, 0, fid, caption);
    Menus->SelfMenus()->AddObject(item->sID(), item);
    return item;
  }
  // The parent pointer and the parent id are passed separately so that a leaf can name a parent
  // that does not exist (401 names 999) or none at all (501 has 0). Every leaf enters the flat
  // leaf list, but only one with a parent object also hangs below a menu.
  void Leaf(TrkMenuItemData* parent, Integer mid, Integer parid, Integer fid, const char* caption) {
    TrkMenuItemData* item = Item(mid, parid, fid, caption);
    if (parent) parent->SubMenus()->AddObject(item->sID(), item);
    else Orphans.emplace_back(item);
    Menus->SelfLeaveMenus()->AddObject(item->sID(), item);
  }
  // Hands over one FID row per stored id and ignores which control is asked for. The cast holds
  // because the handler was given a TClientDataSet in the constructor.
  void Load(TObject*, const String&, TDataSet* ADataSet, char, Integer) {
    std::vector<std::vector<Variant>> rows;
    for (Integer id : Stored) rows.push_back({Variant(id)});
    FillTable(static_cast<TClientDataSet*>(ADataSet), {{"FID", TFieldType::ftInteger}}, rows);
  }
  void Execute(TObject*, const String& ASQL) {
    // Recorded before the refusal, so a test can still count the statements that were turned down.
    Statements.push_back(ASQL);
    if (Refuse) throw Exception("refused");
    // Only the restoring statement changes what the next load returns, standing in for a default
    // choice of function 2. A saving statement is recorded but leaves Stored alone, so a dialog
    // opened later starts from the old choice again.
    if (ASQL.find("'B'") != String::npos) Stored = {2};
  }

  TOwned<TrkFuncHandler> Funcs;
  TOwned<TrkMenuDBHelpher> Menus;
  TOwned<TrkFuncRelateHandler> Handler;
  TOwned<TClientDataSet> Data;
  // Leaves without a parent object are owned here.
  std::vector<TOwned<TrkMenuItemData>> Orphans;
  std::vector<Integer> Stored;
  std::vector<String> Statements;
  bool Refuse = false;
};

// EXPECT_NE is used because the ASSERT macros return without a value and so cannot stand in a
// function that returns one.
TfrmRelateFunction* Dialog(TCustomForm* form) {
  auto* f = dynamic_cast<TfrmRelateFunction*>(form);
  EXPECT_NE(f, nullptr);
  return f;
}

// "text" with " *" when ticked, in the tree's absolute order, indented by
// level.
std::vector<String> TreeLines(TrkCheckBoxTreeView* tree) {
  std::vector<String> lines;
  for (Integer i = 0; i < tree->Items()->Count(); ++i) {
    TTreeNode* n = tree->Items()->Item(i);
    // Two spaces per level, so a ticked node on level 1 reads "  零售单 *" and one string checks its
    // place, text and tick together.
    lines.push_back(String(size_t(n->Level()) * 2, ' ') + n->Text() + (tree->GetNodeChecked(n) ? " *" : ""));
  }
  return lines;
}

std::vector<String> ListLines(TCheckListBox* list) {
  std::vector<String> lines;
  for (Integer i = 0; i < list->Count(); ++i)
    lines.push_back(list->Items()->Strings(i) + (list->Checked(i) ? " *" : ""));
  return lines;
}

// Input at a point of a control.
void ClickOn(TCustomForm* form, TControl* c, Integer x, Integer y) {
  // The point is given relative to the control but the form takes input in its own coordinates, so
  // it goes through screen coordinates. This works however deeply the control is nested.
  TPoint p = form->ScreenToClient(c->ClientToScreen(TPoint{x, y}));
  form->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
}

// The node is looked up when the step runs, not when it is built, because the form does not exist
// yet at that time. Only nodes currently shown are searched, and the first with the text is taken.
TDriverStep ClickNode(const String& text) {
  return TDriverStep::Inspect([text](TCustomForm* form) {
    TrkCheckBoxTreeView* tree = Dialog(form)->tvFunctions;
    for (TTreeNode* n : tree->ShownNodes())
      if (n->Text() == text) {
        TRect r = tree->NodeRect(n);
        // The horizontal position skips one indent per level plus one more: a top node is clicked
        // at one indent + 4, a child at two indents + 4. A click there toggles the tick of a
        // function node.
        ClickOn(form, tree, (n->Level() + 1) * tree->Indent() + 4, r.Top + 4);
        return;
      }
    // Reports the failure without ending the run, so the remaining steps can still close the
    // dialog.
    ADD_FAILURE() << "no node " << text;
  });
}

// Index 0 is the page with the check list; the dialog opens on the tree page, so list clicks need
// this step first.
TDriverStep ClickTab(Integer index) {
  return TDriverStep::Inspect([index](TCustomForm* form) {
    TPageControl* pages = Dialog(form)->PageControl1;
    TRect r = pages->TabRect(index);
    ClickOn(form, pages, r.Left + 4, r.Top + 4);
  });
}

// 5 pixels from the left lies on the row's check box, so the click both selects the row and
// toggles its tick.
TDriverStep ClickListBox(Integer index) {
  return TDriverStep::Inspect([index](TCustomForm* form) {
    TCheckListBox* list = Dialog(form)->ckFuncList;
    ClickOn(form, list, 5, list->ItemRect(index).Top + 4);
  });
}

std::vector<String> BoxTexts() {
  std::vector<String> texts;
  for (const TRecordedBox& b : RecordedMessageBoxes()) texts.push_back(b.Caption + ":" + b.Text);
  return texts;
}

class RelateSelector : public testing::Test {
 protected:
  // The recorded boxes are shared between tests, so those of an earlier test would otherwise turn
  // up in BoxTexts.
  void SetUp() override { ClearRecordedMessageBoxes(); }
  SelectorHost Host;
};

}  // namespace

TEST_F(RelateSelector, ListsUsableFunctionsAndTheMenuTreeWithTheCurrentChoice) {
  TModalDriver driver;
  std::vector<String> tree, list;
  Integer current = -1;
  String page;
  // The steps are queued before the dialog is shown, because ShowFunctionSelect returns only after
  // it closes. The lambda therefore copies what it sees into locals, which are compared
  // afterwards.
  driver.Expect("TfrmRelateFunction", {TDriverStep::Inspect([&](TCustomForm* form) {
                                          TfrmRelateFunction* f = Dialog(form);
                                          EXPECT_EQ(form->Caption(), "相关功能设置");
                                          tree = TreeLines(f->tvFunctions);
                                          list = ListLines(f->ckFuncList);
                                          current = f->ckFuncList->ItemIndex();
                                          page = f->PageControl1->ActivePage()->Caption();
                                          EXPECT_EQ(f->FPreSet, "1,3");
                                          EXPECT_EQ(f->PageControl1->Style(), TTabStyle::tsButtons);
                                          // The search caption measured: it ends 3 left of its edit.
                                          TControl* l = f->btnLocate->EditLabel();
                                          EXPECT_EQ(l->Width(), 72);
                                          EXPECT_EQ(l->Left() + l->Width() + 3, f->btnLocate->Left());
                                        }),
                                        TDriverStep::Click("RKBitbtn2")});
  struct TRefresh : TObject {
    TObject* Seen = nullptr;
    void Refresh(TObject* s) { Seen = s; }
  } refresh;
  // Closing with RKBitbtn2 and nothing stored gives false.
  EXPECT_FALSE(ShowFunctionSelect(Host.Handler.get(), 12, TNotifyEvent(&refresh, &TRefresh::Refresh)));
  // The refresh event fires even though nothing was changed.
  EXPECT_NE(refresh.Seen, nullptr);
  // 空分支 is left out because its only leaf has no right, and the separator and 成本调价 are gone from
  // 我的菜单. The leaf with parent id 0 is collected under 其它功能模块, while the one naming the missing
  // parent 999 ends up as a top node of its own.
  EXPECT_EQ(tree, (std::vector<String>{"我的菜单", "  零售单 *", "  库存查询", "商品信息 *", "其它功能模块", "  旧版报表",
                                       "往来单位"}));
  // Rows follow the function ids, but 5 and 7 are skipped, so from there on index and id drift
  // apart: function 6 is row 4.
  EXPECT_EQ(list, (std::vector<String>{"商品信息(&1) *", "往来单位(&2)", "零售单(&3) *", "库存查询(&4)", "旧版报表(&6)"}));
  EXPECT_EQ(current, 2);  // the last id of the choice that has an item
  EXPECT_EQ(page, "树形显示");
  EXPECT_TRUE(Host.Statements.empty());
}

// The choice starts as 1 and 3. The tree clicks add 4 and remove 1, the list click and two spaces
// leave 2 ticked, and the result is 2, 3 and 4 in both views.
TEST_F(RelateSelector, TicksKeepListAndTreeInStepAndSavingStoresTheListOrder) {
  TModalDriver driver;
  std::vector<String> tree, list;
  driver.Expect("TfrmRelateFunction",
                {ClickNode("库存查询"), ClickNode("商品信息"), ClickNode("我的菜单"),  // a parent: no tick
                 ClickTab(0), ClickListBox(1), TDriverStep::Key(VK_SPACE),  // 往来单位 on, off, on
                 TDriverStep::Key(VK_SPACE), TDriverStep::Inspect([&](TCustomForm* form) {
                   tree = TreeLines(Dialog(form)->tvFunctions);
                   list = ListLines(Dialog(form)->ckFuncList);
                 }),
                 TDriverStep::Click("btnSave")});
  EXPECT_TRUE(ShowFunctionSelect(Host.Handler.get(), 12, TNotifyEvent()));
  EXPECT_EQ(tree, (std::vector<String>{"我的菜单", "  零售单 *", "  库存查询 *", "商品信息", "其它功能模块",
                                       "  旧版报表", "往来单位 *"}));
  EXPECT_EQ(list, (std::vector<String>{"商品信息(&1)", "往来单位(&2) *", "零售单(&3) *", "库存查询(&4) *", "旧版报表(&6)"}));
  // The operator's quote is doubled.
  EXPECT_EQ(Host.Statements, (std::vector<String>{"Execute rk_ControlRelateFuncs 'W', '', 12, '2,3,4', 'O''Neil'"}));
  EXPECT_EQ(BoxTexts(), (std::vector<String>{"提示:保存成功。"}));
}

TEST_F(RelateSelector, UnchangedChoiceClosesWithoutTheHostAndAnEmptiedOneIsStored) {
  {
    TModalDriver driver;
    driver.Expect("TfrmRelateFunction", {TDriverStep::Click("btnSave")});
    // Saving compares with the choice at opening, so an unchanged one closes the dialog with
    // false, without a statement or a message.
    EXPECT_FALSE(ShowFunctionSelect(Host.Handler.get(), 12, TNotifyEvent()));
    EXPECT_TRUE(Host.Statements.empty());
    EXPECT_TRUE(RecordedMessageBoxes().empty());
  }
  TModalDriver driver;
  driver.Expect("TfrmRelateFunction", {ClickNode("零售单"), ClickNode("商品信息"), TDriverStep::Click("btnSave")});
  EXPECT_TRUE(ShowFunctionSelect(Host.Handler.get(), 12, TNotifyEvent()));
  // An empty choice still differs from "1,3", so it is sent as an empty list and counts as saved.
  EXPECT_EQ(Host.Statements, (std::vector<String>{"Execute rk_ControlRelateFuncs 'W', '', 12, '', 'O''Neil'"}));
}

// Neither saving nor restoring gets through here, and the user's unsaved ticks must survive both.
TEST_F(RelateSelector, ARefusedStatementKeepsTheDialogOpenAndMarksNothing) {
  Host.Refuse = true;
  TModalDriver driver;
  std::vector<String> list;
  bool stillOpen = false;
  driver.Expect("TfrmRelateFunction", {ClickNode("库存查询"), TDriverStep::Click("btnSave"),
                                       TDriverStep::Click("btnRestore"), TDriverStep::Inspect([&](TCustomForm* form) {
                                         // A modal result of mrNone means no button has asked the
                                         // form to close.
                                         stillOpen = form->ModalResult() == mrNone;
                                         list = ListLines(Dialog(form)->ckFuncList);
                                       }),
                                       TDriverStep::Click("RKBitbtn2")});
  EXPECT_FALSE(ShowFunctionSelect(Host.Handler.get(), 12, TNotifyEvent()));
  EXPECT_TRUE(stillOpen);
  // 库存查询 stays ticked: the failed restore did not reload the list, which would have dropped this
  // unsaved tick.
  EXPECT_EQ(list, (std::vector<String>{"商品信息(&1) *", "往来单位(&2)", "零售单(&3) *", "库存查询(&4) *", "旧版报表(&6)"}));
  // One saving and one restoring statement, both recorded before they were refused.
  EXPECT_EQ(Host.Statements.size(), 2u);
  EXPECT_EQ(BoxTexts(), (std::vector<String>{"提示:保存失败。", "提示:恢复失败。"}));
  // Without a statement runner the host cannot take it either.
  ClearRecordedMessageBoxes();
  Host.Handler->SetOnExecuteSQL(TOnExecuteRelateFuncSQL());
  driver.Expect("TfrmRelateFunction", {ClickNode("库存查询"), TDriverStep::Click("btnSave"), TDriverStep::Click("RKBitbtn2")});
  // The dialog opens with "1,3" again, so ticking 库存查询 is a real change and saving has to try the
  // host.
  EXPECT_FALSE(ShowFunctionSelect(Host.Handler.get(), 12, TNotifyEvent()));
  EXPECT_EQ(BoxTexts(), (std::vector<String>{"提示:保存失败。"}));
}

TEST_F(RelateSelector, RestoringFillsListAndTreeAgainFromTheHost) {
  TModalDriver driver;
  std::vector<String> tree, list;
  driver.Expect("TfrmRelateFunction", {ClickNode("库存查询"), TDriverStep::Click("btnRestore"),
                                       TDriverStep::Inspect([&](TCustomForm* form) {
                                         tree = TreeLines(Dialog(form)->tvFunctions);
                                         list = ListLines(Dialog(form)->ckFuncList);
                                         // The comparison base moves along with the restore, so
                                         // saving now would count as unchanged.
                                         EXPECT_EQ(Dialog(form)->FPreSet, "2");
                                       }),
                                       TDriverStep::Click("RKBitbtn2")});
  // The restore was already stored by the host, so the result is true even though the dialog is
  // left through RKBitbtn2 and not through saving.
  EXPECT_TRUE(ShowFunctionSelect(Host.Handler.get(), 7, TNotifyEvent()));
  EXPECT_EQ(Host.Statements, (std::vector<String>{"Execute rk_ControlRelateFuncs 'B', '', 7, '', 'O''Neil'"}));
  // The unsaved tick on 库存查询 is gone as well, since both views are filled from the loaded choice
  // and not merged with it.
  EXPECT_EQ(tree, (std::vector<String>{"我的菜单", "  零售单", "  库存查询", "商品信息", "其它功能模块", "  旧版报表",
                                       "往来单位 *"}));
  EXPECT_EQ(list, (std::vector<String>{"商品信息(&1)", "往来单位(&2) *", "零售单(&3)", "库存查询(&4)", "旧版报表(&6)"}));
  EXPECT_EQ(BoxTexts(), (std::vector<String>{"提示:恢复成功。"}));
}

TEST_F(RelateSelector, SearchMovesToTheNextHoldingItemAndWraps) {
  struct Case {
    std::vector<TDriverStep> Steps;
    // The expected row after the search. Each dialog starts on row 2, 零售单, and a search looks from
    // the following row on.
    Integer Current;
    std::vector<String> Boxes;
  };
  auto typed = [](const String& text) {
    return std::vector<TDriverStep>{TDriverStep::Click("btnLocate"), TDriverStep::Type(text),
                                    TDriverStep::Key(VK_RETURN)};
  };
  std::vector<Case> cases;
  cases.push_back({typed("单"), 1, {}});  // after 零售单 (current) none: wraps to 往来单位
  cases.push_back({typed("商品"), 0, {}});  // only before the current item
  cases.push_back({typed("报表"), 4, {}});
  cases.push_back({typed("价"), 2, {"提示:没有找到相似项"}});  // 成本调价 is not listed
  // An empty text counts as not found instead of matching every caption, and the current row
  // stays.
  cases.push_back({typed(""), 2, {"提示:没有找到相似项"}});
  std::vector<TDriverStep> twice = typed("单");
  // The second Return goes on from row 1, where the first search stopped, and finds 零售单 in row 2.
  twice.push_back(TDriverStep::Key(VK_RETURN));
  cases.push_back({twice, 2, {}});
  std::vector<TDriverStep> button = typed("往来");
  button.push_back(TDriverStep::Inspect([](TCustomForm* form) {
    // The browse button searches too: from 往来单位 on, round to it again.
    TRKLabelBtnEdit* e = Dialog(form)->btnLocate;
    ClickOn(form, e->Button(), 3, 3);
  }));
  // The first search wraps from row 2 to row 1. The button then goes all the way round, so the
  // current row itself is tried last and found again, without a message.
  cases.push_back({button, 1, {}});
  for (Case& c : cases) {
    ClearRecordedMessageBoxes();
    TModalDriver driver;
    Integer current = -1;
    String page;
    // The closing steps are added to a copy, after the case's own steps, so the row is read before
    // the dialog goes away.
    std::vector<TDriverStep> steps = c.Steps;
    steps.push_back(TDriverStep::Inspect([&](TCustomForm* form) {
      current = Dialog(form)->ckFuncList->ItemIndex();
      page = Dialog(form)->PageControl1->ActivePage()->Caption();
    }));
    steps.push_back(TDriverStep::Click("RKBitbtn2"));
    driver.Expect("TfrmRelateFunction", steps);
    ShowFunctionSelect(Host.Handler.get(), 12, TNotifyEvent());
    EXPECT_EQ(current, c.Current) << c.Steps.size();
    // Holds for the failed searches too: searching brings the list page forward whether or not
    // anything is found.
    EXPECT_EQ(page, "列表显示");
    EXPECT_EQ(BoxTexts(), c.Boxes);
  }
}

TEST(RelateSelectorStatements, QuoteTheOperatorAndKeepTheListAsItIs) {
  EXPECT_EQ(RelateFuncStoreSQL(12, "1,3", "00001"), "Execute rk_ControlRelateFuncs 'W', '', 12, '1,3', '00001'");
  // Each quote is doubled on its own, so the two in the operator id become four and the rest of
  // the text stays inside the literal.
  EXPECT_EQ(RelateFuncRestoreSQL(3, "a'';--"), "Execute rk_ControlRelateFuncs 'B', '', 3, '', 'a'''';--'");
}
