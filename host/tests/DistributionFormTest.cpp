// The distribution window opened through input on the product grid of
// module 9101 over the host's own services: the column menu, the level
// dialog (所有末级, cancel, a one-level kind), the refusals, what the table
// takes from its grid (no moExcel, no withheld column), the page buttons
// and the page list, and a favourite saved, asked again, refused and
// replayed from "收藏".
#include <gtest/gtest.h>

#include <functional>

#include "bizcontrols/rkFavoriteStock.h"
#include "bizcontrols/rkGFunc.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "bizgrid/RkFenBuUnit.h"
#include "griddata/uvqMemDataset.h"
#include "host/BizGridGroupDemo.h"
#include "host/tests/DemoGroupGridFixture.h"
#include "host/DemoData.h"
#include "platform/sys/Messages.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/ModalDriver.h"

using enum TFieldsList;
using enum TBasicType;

namespace {

// Drives the distribution window by input on the base fixture's grid. A test shows the grid with
// Open, queues on a TModalDriver the windows it expects in the order they open, each with its
// steps, and only then calls RightClick, inside which the whole chain of windows runs. The steps
// copy values into the test's locals while a window is open, and the checks follow once the click
// has returned.
class DistributionForm : public DemoGroupGridTest {
 protected:
  // A test that opens twice calls form.reset() in between, because ShowGrid replaces rows before
  // form and an old form would outlive the data set it was shown over.
  void Open(const std::function<void(TVmRkBandGrid*)>& ADeclare = nullptr, TOwned<TClientDataSet> ARows = {}) {
    ShowGrid(ADeclare, std::move(ARows));
  }
  void RightClick(TgaColumn* AColumn) { RightClickTopCell(form.get(), grid, AColumn); }
  // The cast is unchecked, so the step belongs only under an expectation for TRkfenbuform. AFn is
  // copied into the step, but what it captures by reference must live until the click that runs
  // the step returns.
  static TDriverStep Look(const std::function<void(TRkfenbuform*)>& AFn) {
    return TDriverStep::Inspect([AFn](TCustomForm* f) { AFn(static_cast<TRkfenbuform*>(f)); });
  }
  // Lines of AProducts products "000NN" (level one, not in the host's
  // products), one a product.
  static TOwned<TClientDataSet> ManyProductRows(Integer AProducts) {
    TOwned<TClientDataSet> ds = MakeDemoGroupRows(0);
    for (Integer i = 0; i < AProducts; ++i) {
      // Pads with zeros on the left to five characters: i = 0 gives "00001" and i = 119 gives
      // "00120".
      String id = IntToStr(i + 1);
      while (id.size() < 5) id = "0" + id;
      // The values go in by position, so they must follow the field order of the demo's data set.
      // Only the id differs between the records, which makes the number of categories equal
      // AProducts.
      ds->AppendRecord({Variant(id), Variant("城东诊所"), Variant("2026-10-01"), Variant(11), Variant(1.0), Variant(2.0),
                        Variant(2.0)});
    }
    ds->First();
    return ds;
  }
  // Clicks page button AButton (from 0) of the shown window.
  static void ClickPage(TRkfenbuform* AForm, Integer AButton) {
    // The point is taken in form coordinates, 5 pixels inside the button's corner, because the
    // input goes to the form. Messages are processed before returning, so the caller can read the
    // new page at once. AButton counts from 0 and PageIndex() from 1: button 2 leads to page 3.
    TRKBitbtn* b = AForm->RkSelectPage1->Button(AButton);
    const TPoint o = b->ClientOriginInForm();
    KeloInputAction a{};
    a.Kind = kaClick;
    a.X = o.X + 5;
    a.Y = o.Y + 5;
    AForm->PerformInput(a);
    Application->ProcessMessages();
  }
  // A band is a column with child columns; the leaves stand in the same list and are not counted.
  // The total is a band too, so a page of 20 categories gives 21.
  static Integer BandCount(TRkBandGrid* AGrid) {
    Integer n = 0;
    for (Integer i = 0; i < AGrid->Columns()->Count(); ++i)
      if (AGrid->Columns()->GetColumn(i)->GetChildColumnsCount() > 0) ++n;
    return n;
  }
};

// Follows the whole path from the cell's menu to the table. The choice 所有末级 in the dialog must
// arrive in the table as flFive.
TEST_F(DistributionForm, TheProductColumnsCommandAsksTheLevelAndOpensTheTable) {
  Open();
  // The table takes no export where its grid has none.
  grid->SetMenuOptions(grid->MenuOptions() - TMenuOptions{TMenuOption::moExcel});
  std::vector<String> buttons;
  // Each of these starts with the value the test does not expect, so a step that never ran fails
  // the checks below.
  bool treeShown = true;
  TFenLevel level = TFenLevel::flOne;
  bool excel = true, fenbu = true;
  std::vector<String> columns;
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("按[商品]转分布表")});
  driver.Expect("TRkSelectLevelForm",
                {TDriverStep::Inspect([&](TCustomForm* f) {
                   // A form without the check box counts as not showing it, and the null test
                   // keeps Visible() from being called on nothing.
                   treeShown = f->FindComponent("ckbTreeCoalition") &&
                               static_cast<TControl*>(f->FindComponent("ckbTreeCoalition"))->Visible();
                 }),
                 TDriverStep::Click("所有末级"), TDriverStep::Click("GRkBitbtn1")});
  driver.Expect("TRkfenbuform", {Look([&](TRkfenbuform* f) {
                                   level = f->FenbuGrid->FenBuLevel();
                                   excel = f->FenbuGrid->MenuOptions().Contains(TMenuOption::moExcel);
                                   fenbu = f->FenbuGrid->MenuOptions().Contains(TMenuOption::moFenBu);
                                   for (Integer i = 0; i < f->FenbuGrid->Columns()->Count(); ++i)
                                     columns.push_back(f->FenbuGrid->Columns()->GetColumn(i)->GetFieldName());
                                 }),
                                 TDriverStep::Close()});
  RightClick(Column("FullName"));
  EXPECT_EQ(driver.Pending(), 0u);
  (void)buttons;
  EXPECT_FALSE(treeShown);  // the distribution asks the plain level
  EXPECT_EQ(level, TFenLevel::flFive);
  EXPECT_FALSE(excel);
  // Unlike moExcel, moFenBu was not switched off by the test, yet the table must not have it.
  EXPECT_FALSE(fenbu);
  // A value column appears in the bands under its own name with a suffix: Total with a0 here, Qty
  // with a0 in a later test.
  EXPECT_NE(std::find(columns.begin(), columns.end(), "Totala0"), columns.end());
  // The replay is over and the stack holds the distribution.
  EXPECT_FALSE(grid->IsDoingFav());
}

TEST_F(DistributionForm, CancellingTheLevelDialogOpensNothing) {
  Open();
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("按[商品]转分布表")});
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Close()});
  RightClick(Column("FullName"));
  EXPECT_EQ(driver.Pending(), 0u);
  // The menu and the level dialog; a third would be the distribution window.
  EXPECT_EQ(driver.Opened().size(), 2u);
}

TEST_F(DistributionForm, AOneLevelKindAsksNoLevel) {
  auto data = MakeOwned<TClientDataSet>(nullptr);
  data->FieldDefs().Add("Typeid", TFieldType::ftString, 20);
  data->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
  data->CreateDataSet();
  // 00002 comes twice, so three records make two categories; with the total the table has 3 bands.
  for (const char* id : {"00002", "00001", "00002"}) data->AppendRecord({Variant(id), Variant(2.0)});
  Open(
      [](TVmRkBandGrid* g) {
        // Takes the demo's columns away first, so FullName can only be the department's name
        // column and the menu offers [部门].
        g->ClearAllField();
        g->AddField(flDTypeid, String(), String(), 0, false);
        g->AddField(flDFullName, String(), String(), 120, true);
        g->AddField(flNQty, "数量", "Qty", 60, true);
      },
      std::move(data));
  Integer bands = 0;
  TModalDriver driver;  // a level dialog would fail the test
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("按[部门]转分布表")});
  driver.Expect("TRkfenbuform", {Look([&](TRkfenbuform* f) { bands = BandCount(f->FenbuGrid); }), TDriverStep::Close()});
  RightClick(Column("FullName"));
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(bands, 3);
}

// Two halves on one host and one driver: first the table is refused for want of a number column,
// then a user without a right gets a table that lacks the field.
TEST_F(DistributionForm, NoNumberColumnAndAWithheldColumn) {
  Open([](TVmRkBandGrid* g) {
    g->ClearAllField();
    g->SetUseConnectPtypeAndCsType(false);
    g->AddField(flPTypeid, String(), String(), 0, false);
    g->AddField(flPFullName, String(), String(), 180, true);
    g->AddField(flNMemo, "购买方", "Buyer", 90, true);
  });
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("按[商品]转分布表")});
  // The level is still asked before the refusal: both windows must be used up although no table
  // opens.
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("第1层"), TDriverStep::Click("GRkBitbtn1")});
  RightClick(Column("FullName"));
  EXPECT_EQ(driver.Pending(), 0u);
  auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "没有可分布的字段,请显示部分数值字段后再执行分布操作");
  EXPECT_EQ(boxes[0].Caption, "错误");
  form.reset();

  // The user without the right on "金额" gets no amount in any band.
  host.Login(DemoGroupLimitedEtypeID);
  // The grid is built after the login, so that it is declared for the limited user.
  Open();
  std::vector<String> columns;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("按[商品]转分布表")});
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("第1层"), TDriverStep::Click("GRkBitbtn1")});
  driver.Expect("TRkfenbuform", {Look([&](TRkfenbuform* f) {
                                   for (Integer i = 0; i < f->FenbuGrid->Columns()->Count(); ++i)
                                     columns.push_back(f->FenbuGrid->Columns()->GetColumn(i)->GetFieldName());
                                 }),
                                 TDriverStep::Close()});
  RightClick(Column("FullName"));
  EXPECT_EQ(driver.Pending(), 0u);
  // The first five characters are compared so that the field is caught in whichever band it
  // appears, as Totala0 or with another suffix.
  for (const String& c : columns) EXPECT_NE(c.substr(0, 5), "Total") << c;
  // Without this the loop above would also pass on a table with no columns.
  EXPECT_NE(std::find(columns.begin(), columns.end(), "Qtya0"), columns.end());
}

// At 50 categories a page, 120 products make three pages, shown as buttons, and 520 make eleven,
// shown as a list.
TEST_F(DistributionForm, PageButtonsAndThePageList) {
  Open(nullptr, ManyProductRows(120));
  std::vector<Integer> seen;
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("按[商品]转分布表")});
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("第1层"), TDriverStep::Click("GRkBitbtn1")});
  driver.Expect("TRkfenbuform", {Look([&](TRkfenbuform* f) {
                                   // An ASSERT in a step leaves only that step; seen then stays
                                   // empty and the comparison after the click fails as well.
                                   ASSERT_EQ(f->RkSelectPage1->ButtonCount(), 3);
                                   // The buttons start at 20 and stand 35 apart: 20 + 2 * 35 = 90.
                                   EXPECT_EQ(f->RkSelectPage1->Button(2)->Left(), 90);
                                   ClickPage(f, 2);
                                   seen.push_back(f->FenbuGrid->PageIndex());
                                   seen.push_back(BandCount(f->FenbuGrid));
                                   EXPECT_FALSE(f->RkSelectPage1->Button(2)->Enabled());
                                   EXPECT_TRUE(f->RkSelectPage1->Button(0)->Enabled());
                                   ClickPage(f, 0);
                                   seen.push_back(f->FenbuGrid->PageIndex());
                                   seen.push_back(BandCount(f->FenbuGrid));
                                 }),
                                 TDriverStep::Close()});
  RightClick(Column("FullName"));
  EXPECT_EQ(driver.Pending(), 0u);
  // Page 3 holds the last 20 products and page 1 a full 50; each has the total band besides, hence
  // 21 and 51.
  EXPECT_EQ(seen, (std::vector<Integer>{3, 21, 1, 51}));
  form.reset();

  // 520 categories: eleven pages, a list.
  Open(nullptr, ManyProductRows(520));
  std::vector<String> items;
  bool focused = false;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("按[商品]转分布表")});
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("第1层"), TDriverStep::Click("GRkBitbtn1")});
  driver.Expect("TRkfenbuform", {Look([&](TRkfenbuform* f) {
                                   TRKLabelComBox* list = f->RkSelectPage1->Comb();
                                   for (Integer i = 0; i < list->Items()->Count(); ++i) items.push_back(list->Items()->Get(i));
                                   EXPECT_TRUE(f->RkSelectPage1->CombPanel()->Visible());
                                   EXPECT_FALSE(f->RkSelectPage1->BtnPanel()->Visible());
                                   // A press drops the list down; Down four times from the
                                   // first item and Enter choose the fifth.
                                   const TPoint o = list->ClientOriginInForm();
                                   KeloInputAction a{};
                                   a.Kind = kaClick;
                                   a.X = o.X + 3;
                                   a.Y = o.Y + 3;
                                   f->PerformInput(a);
                                   Application->ProcessMessages();
                                   focused = list->Focused();
                                 }),
                                 TDriverStep::Key(VK_DOWN), TDriverStep::Key(VK_DOWN), TDriverStep::Key(VK_DOWN),
                                 TDriverStep::Key(VK_DOWN), TDriverStep::Key(VK_RETURN),
                                 Look([&](TRkfenbuform* f) {
                                   seen.push_back(f->FenbuGrid->PageIndex());
                                   seen.push_back(BandCount(f->FenbuGrid));
                                 }),
                                 TDriverStep::Close()});
  // The step holds seen by reference and runs within the next click, so the first half's values
  // are dropped here.
  seen.clear();
  RightClick(Column("FullName"));
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(focused);
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items[0], "第1页");
  EXPECT_EQ(items[10], "第11页");
  // Four Downs from item 0 reach item 4, which is page 5, a full page of 50 with the total.
  EXPECT_EQ(seen, (std::vector<Integer>{5, 51}));
}

}  // namespace

namespace {

// A date column asks for a date grouping in place of the level. OK is pressed without changing
// anything in the dialog, so the grouping by month comes from its initial settings.
TEST_F(DistributionForm, ByMonthThroughTheDateGroupDialog) {
  Open();
  std::vector<String> bands;
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("按[日期]转分布表")});
  driver.Expect("TfrmDateSelector", {TDriverStep::Click("btnOK")});
  driver.Expect("TRkfenbuform", {Look([&](TRkfenbuform* f) {
                                   for (Integer i = 0; i < f->FenbuGrid->FenBuTypeidLists()->Count(); ++i)
                                     bands.push_back(f->FenbuGrid->BandCaption(i));
                                 }),
                                 TDriverStep::Close()});
  RightClick(Column("BillDate"));
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(bands, (std::vector<String>{"2026年10月", "2026年11月", "2026年12月", "合计"}));
}

}  // namespace

namespace {

// Adds the table's own menu and the favourites. TableCommand runs inside a step of the open
// distribution window, so the menu and the name dialog are nested in that step and their
// expectations are queued after the window's.
class DistributionFavourites : public DistributionForm {
 protected:
  // A right click on the first cell of the window's table, then the menu
  // command of that caption.
  static void TableCommand(TRkfenbuform* AForm) {
    TFenbubiaoGrid* g = AForm->FenbuGrid;
    TgaColumn* c = nullptr;
    for (Integer i = 0; i < g->Columns()->Count() && !c; ++i)
      if (g->Columns()->GetColumn(i)->GetVisible() && g->Columns()->GetColumn(i)->GetChildColumnsCount() == 0)
        c = g->Columns()->GetColumn(i);
    ASSERT_NE(c, nullptr);
    RightClickTopCell(AForm, g, c);
  }
  std::vector<String> Saved() {
    std::vector<String> out;
    TDataPacket rows = host.Db().Query("select FName, FStack from Favorite where FModuleNo = 9101 order by FID", {});
    for (auto& r : rows.Records) out.push_back(r.at(0).AsString() + ":" + r.at(1).AsString());
    return out;
  }
  static std::vector<TDriverStep> Name(const String& AName) {
    return {TDriverStep::Type(AName), TDriverStep::Click("确定")};
  }
};

// Each of the three looks opens the table's menu once: the first saves, the second meets a name in
// use and is asked again, the third fails at the save. After that a favourite is replayed from the
// source grid.
TEST_F(DistributionFavourites, SavedAskedAgainRefusedAndReplayedFromTheCommand) {
  Open();
  TMessageBoxAnswers answers({});
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("按[商品]转分布表")});
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("第1层"), TDriverStep::Click("GRkBitbtn1")});
  driver.Expect("TRkfenbuform", {Look([&](TRkfenbuform* f) { TableCommand(f); }),
                                 Look([&](TRkfenbuform* f) { TableCommand(f); }),
                                 Look([&](TRkfenbuform* f) { TableCommand(f); }), TDriverStep::Close()});
  // Saved.
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("收藏当前分布表")});
  driver.Expect("", Name("按类分布"));
  // The same name again: asked again.
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("收藏当前分布表")});
  driver.Expect("", Name("按类分布"));
  driver.Expect("", Name("再分布"));
  // Another user takes the name while it is typed: refused.
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("收藏当前分布表")});
  // The row is inserted while the name dialog is open and before the name is confirmed. This leads
  // to the box that says the save failed, not to the one that asks for another name.
  driver.Expect("", {TDriverStep::Inspect([&](TCustomForm*) {
                       host.Db().Execute("insert into Favorite(FName, FStack, FModuleNo, FModuleNoTwo) values "
                                         "('抢先', '', 9101, 0)",
                                         {});
                     }),
                     TDriverStep::Type("抢先"), TDriverStep::Click("确定")});
  RightClick(Column("FullName"));
  EXPECT_EQ(driver.Pending(), 0u);
  // The field's number is looked up, so the expected text follows the field list and is not tied
  // to a literal.
  const String stack = "2,2," + IntToStr(GetBGFuncs().GetOffSetOrFieldsList(flPFullName)) + ",0";
  // Both favourites were saved from one window, so their stacks are equal. 抢先 still has the empty
  // stack the test inserted: the refused save neither overwrote it nor added a row.
  EXPECT_EQ(Saved(), (std::vector<String>{"按类分布:" + stack, "再分布:" + stack, "抢先:"}));
  std::vector<String> texts;
  for (const TRecordedBox& b : RecordedMessageBoxes()) texts.push_back(b.Caption + ":" + b.Text);
  EXPECT_EQ(texts, (std::vector<String>{"错误:该收藏名已经存在，请重新输入", "错误:该收藏名已经存在，收藏失败。"}));

  // Replayed from "收藏" (which the grid offers once the form allows it):
  // no level dialog, the favourite's level.
  grid->SetMenuOptions(grid->MenuOptions() - TMenuOptions{TMenuOption::moNoShowFavorite});
  // Starts with a level other than the saved one, so only a replay that sets it gives flOne.
  TFenLevel level = TFenLevel::flAllYeZi;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("收藏")});
  driver.Expect("TfrmFavSelector", {TDriverStep::DoubleClick(20, 12)});
  driver.Expect("TRkfenbuform", {Look([&](TRkfenbuform* f) { level = f->FenbuGrid->FenBuLevel(); }),
                                 TDriverStep::Close()});
  RightClick(Column("FullName"));
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(level, TFenLevel::flOne);
  EXPECT_FALSE(grid->IsDoingFav());
}

}  // namespace
