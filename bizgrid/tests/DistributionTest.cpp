// The distribution table over a shown product grid: bands and pages of
// the categories, pages out of range, date and bill-type distributions, a
// section named like the total, the level and sections kept whatever a
// grouping of the table sets, a grouping and a tree merge kept over a page
// change with one operation on the stack, the favourite's three texts, the
// expression rewrite, and the refusals before any window opens.
#include <gtest/gtest.h>

#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkFavoriteStock.h"
#include "bizgrid/tests/DistributionFixture.h"
#include "foundation/RkClasss.h"
#include "platform/rtl/Numbers.h"

namespace {

// n products "000NN" of one unit, one line each with quantity i + 1.
std::vector<TDistLine> ManyProducts(Integer n, const String& AUnit = "00001") {
  std::vector<TDistLine> out;
  for (Integer i = 0; i < n; ++i) {
    String id = IntToStr(i + 1);
    while (id.size() < 5) id = "0" + id;
    out.push_back({id, AUnit, "2026-10-01", 11, double(i + 1), 10.0 * (i + 1)});
  }
  return out;
}

TEST_F(DistributionTest, FiftyCategoriesAPageAndTheTotalBandLast) {
  OpenLines(ManyProducts(51));
  for (Integer i = 1; i <= 51; ++i) AddProduct(ManyProducts(51)[size_t(i - 1)].Product, "商品" + IntToStr(i));
  Distribute(TFieldsList::flPFullName, "所有末级", [&](TRkfenbuform* f) {
    TFenbubiaoGrid* g = f->FenbuGrid;
    ASSERT_TRUE(g->Built());
    EXPECT_EQ(g->FenBuLevel(), TFenLevel::flFive);
    EXPECT_EQ(g->PageCount(), 2);
    std::vector<String> bands = Bands(g);
    ASSERT_EQ(bands.size(), 51u);
    EXPECT_EQ(bands.front(), "商品1");
    EXPECT_EQ(bands[49], "商品50");
    EXPECT_EQ(bands.back(), "合计");
    // The page buttons: 1 disabled, 2 enabled.
    ASSERT_EQ(f->RkSelectPage1->ButtonCount(), 2);
    EXPECT_FALSE(f->RkSelectPage1->Button(0)->Enabled());
    EXPECT_TRUE(f->RkSelectPage1->Button(1)->Enabled());

    g->SetPageIndex(2);
    EXPECT_EQ(Bands(g), (std::vector<String>{"商品51", "合计"}));
    // The total band sums every category, those of page 1 included.
    const Integer total = g->CategoryIndex(g->FenBuTypeidLists()->Count() - 1);
    EXPECT_EQ(Records(g->DataSetDest()),
              (std::vector<String>{"BTypeId=00001 Date=2026-10-01 VchType=11 Qtya" + IntToStr(g->CategoryIndex(50)) +
                                   "=51 Totala" + IntToStr(g->CategoryIndex(50)) + "=510 Qtya" + IntToStr(total) +
                                   "=1326 Totala" + IntToStr(total) + "=13260"}));
    // The current page again, pages outside 1..2: nothing changes.
    g->DataSetDest()->SetTag(7);
    for (Integer page : {2, 0, -1, 3}) {
      g->SetPageIndex(page);
      EXPECT_EQ(g->DataSetDest()->Tag(), 7) << page;
      EXPECT_EQ(g->PageIndex(), 2) << page;
    }
    g->SetPageIndex(1);
    EXPECT_EQ(Bands(g).size(), 51u);
    // Page 1 while on page 1 is built again.
    g->DataSetDest()->SetTag(7);
    g->SetPageIndex(1);
    EXPECT_EQ(g->DataSetDest()->Tag(), 0);
    EXPECT_EQ(Bands(g).size(), 51u);
  });
}

TEST_F(DistributionTest, ASinglePageTableHasNoPagesToChangeTo) {
  OpenLines(ManyProducts(3));
  Distribute(TFieldsList::flPFullName, "所有末级", [&](TRkfenbuform* f) {
    TFenbubiaoGrid* g = f->FenbuGrid;
    EXPECT_EQ(g->PageIndex(), 0);
    EXPECT_EQ(f->RkSelectPage1->ButtonCount(), 0);
    g->DataSetDest()->SetTag(7);
    for (Integer page : {1, 2, 0, -1}) {
      g->SetPageIndex(page);
      EXPECT_EQ(g->DataSetDest()->Tag(), 7) << page;
    }
    // The band of a product without a name in the cache is its key.
    EXPECT_EQ(Bands(g), (std::vector<String>{"00001", "00002", "00003", "合计"}));
  });
}

TEST_F(DistributionTest, ThePrintButtonFollowsTheWindowsRightEdgeAndThePagesStayLeft) {
  OpenLines(ManyProducts(3));
  Distribute(TFieldsList::flPFullName, "所有末级", [&](TRkfenbuform* f) {
    auto rightGap = [&] { return f->Panel1->ClientWidth() - (f->btnPrint->Left() + f->btnPrint->Width()); };
    const Integer gap = rightGap();
    ASSERT_EQ(f->btnPrint->Left(), 704);
    for (const TPoint size : {TPoint{1600, 1000}, TPoint{900, 600}, TPoint{795, 528}}) {
      f->SetBounds(0, 0, size.X, size.Y);
      Process();
      EXPECT_EQ(rightGap(), gap) << size.X;
      EXPECT_EQ(f->btnPrint->Top(), 8) << size.X;
      EXPECT_EQ(f->RkSelectPage1->BoundsRect(), (TRect{102, 5, 767, 34})) << size.X;
      EXPECT_EQ(f->btnPic->Left(), 16) << size.X;
    }
    EXPECT_EQ(f->btnPrint->Left(), 704);
  });
}

TEST_F(DistributionTest, BandCaptionsByKindLevelEmptyKeyAndRights) {
  std::vector<TDistLine> rows = {{"0000100001", "00001", "2026-10-01", 11, 1, 1},
                                 {"0000100002", "00001", "2026-10-01", 11, 2, 2},
                                 {"", "00001", "2026-10-01", 11, 4, 4},
                                 {"0000200001", "00001", "2026-10-01", 11, 8, 8}};
  OpenLines(rows);
  AddProduct("00001", "中成药");
  AddProduct("00002", "西药");
  Distribute(TFieldsList::flPFullName, "第1层", [&](TRkfenbuform* f) {
    EXPECT_EQ(Bands(f->FenbuGrid), (std::vector<String>{"中成药", "无基本信息", "西药", "合计"}));
    EXPECT_EQ(f->FenbuGrid->FenBuLevel(), TFenLevel::flOne);
  });
  // A user who may not see product names sees the keys.
  TLimitData limits;
  limits.SetEtypeId("00003");
  limits.SetBasicLimit(TablePacket({{"BasicOrd", TFieldType::ftInteger}, {"Offset", TFieldType::ftInteger},
                                    {"HasLimit", TFieldType::ftInteger}},
                                   {{Variant(Integer(TBasicType::btPtype)),
                                     Variant(GetBGFuncs().GetOffSetOrFieldsList(TFieldsList::flPFullName)), Variant(0)}}));
  ASSERT_FALSE(limits.GetBasicLimit(TFieldsList::flPFullName));
  vm->SetLimitData(&limits);
  Distribute(TFieldsList::flPFullName, "第1层", [&](TRkfenbuform* f) {
    EXPECT_EQ(Bands(f->FenbuGrid), (std::vector<String>{"00001", "无基本信息", "00002", "合计"}));
  });
  vm->SetLimitData(nullptr);
}

}  // namespace

namespace {

// Lines of two products over two months, bill types 11 and 45.
std::vector<TDistLine> TwoMonths() {
  return {{"00001", "00001", "2026-10-03", 11, 1, 10},
          {"00002", "00001", "2026-10-20", 45, 2, 20},
          {"00001", "00002", "2026-11-02", 45, 4, 40},
          {"00002", "00002", "2026-12-31", 11, 8, 80}};
}

class DistributionSections : public DistributionTest {
 protected:
  // Opens the window for AField with the sections given, inspects it and
  // closes it.
  void Open(TFieldsList AField, TDateSectionData* ADates, TIntSectionData* AVch,
            const std::function<void(TRkfenbuform*)>& AInspect) {
    TModalDriver driver;
    driver.Expect("TRkfenbuform", {TDriverStep::Inspect([&](TCustomForm* f) { AInspect(static_cast<TRkfenbuform*>(f)); }),
                                   TDriverStep::Close()});
    DoFenbu(vm, Entry(AField), TFenBuZhuMode::dpFenBuBiao, ADates, AVch, nullptr, 9101, TNotifyEvent(), TNotifyEvent());
    EXPECT_EQ(driver.Pending(), 0u);
  }
};

TEST_F(DistributionSections, ByDateSectionsWithTheDaysOutsideLast) {
  OpenLines(TwoMonths());
  TDateSectionData* months = Create<TDateSectionData>(form.get());
  months->Add("2026年10月", "2026-10-01", "2026-10-31");
  months->Add("2026年11月", "2026-11-01", "2026-11-30");
  Open(TFieldsList::flNDate, months, nullptr, [&](TRkfenbuform* f) {
    TFenbubiaoGrid* g = f->FenbuGrid;
    EXPECT_EQ(Bands(g), (std::vector<String>{"2026年10月", "2026年11月", "不在日期段中", "合计"}));
    // No date column in a distribution by date; rows by unit and bill type.
    EXPECT_EQ(g->FindColumnByFieldName("Date"), nullptr);
    const std::vector<String> records = Records(g->DataSetDest());
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], "PTypeId=00001 BTypeId=00001 VchType=11 Qtya0=1 Totala0=10 Qtya3=1 Totala3=10");
  });
}

TEST_F(DistributionSections, ByBillTypeSectionsAndASectionNamedLikeTheTotal) {
  OpenLines(TwoMonths());
  TIntSectionData vch;
  vch.Add("销售");
  vch.Add(0, 11);
  vch.Add("TOTAL");
  vch.Add(1, 45);
  Open(TFieldsList::flNVchtype, nullptr, &vch, [&](TRkfenbuform* f) {
    TFenbubiaoGrid* g = f->FenbuGrid;
    EXPECT_EQ(Bands(g), (std::vector<String>{"销售", "TOTAL", "合计"}));
    const Integer sale = g->CategoryIndex(0), named = g->CategoryIndex(1), total = g->CategoryIndex(2);
    EXPECT_NE(named, total);
    // The footer of each band: the section's own lines, and all of them.
    auto foot = [&](const String& AName) {
      auto* c = static_cast<TvqCustomStdColumn*>(g->FindColumnByFieldName(AName));
      return c ? VarToStr(c->InternalGetFootValue()) : String("-");
    };
    EXPECT_EQ(foot("Qtya" + IntToStr(sale)), "9");
    EXPECT_EQ(foot("Qtya" + IntToStr(named)), "6");
    EXPECT_EQ(foot("Qtya" + IntToStr(total)), "15");
  });
}

TEST_F(DistributionTest, TheFenbuExpressionRewritesTheFirstSlashOnly) {
  struct Case {
    const char* Express;
    Integer Index;
    const char* Result;
  } cases[] = {{"X/Y", 3, "Xa3/Y3"}, {"a/b/c", 12, "aa12/b/c12"}, {"Qty", 0, "Qty0"}, {"/Y", 1, "a1/Y1"}};
  for (const Case& c : cases) EXPECT_EQ(TFenbubiaoGrid::GetFenbuExpress(c.Express, c.Index), c.Result) << c.Express;
}

TEST_F(DistributionTest, DatasetModeWithoutASourceBuildsNothing) {
  TFenbubiaoGrid* g = Create<TFenbubiaoGrid>(form.get());
  g->SetParent(form.get());
  g->SetBasicRecordAll_C(table.get());
  g->AddField(TFieldsList::flNQty, "数量", "Qty", "数量", 0, true, nullptr, String());
  const Integer columns = g->Columns()->Count();
  g->InitGridData();
  EXPECT_FALSE(g->Built());
  EXPECT_EQ(g->Columns()->Count(), columns);
  EXPECT_EQ(g->GetDataset(), nullptr);
}

// The distribution column's key is the kind's typeid: a grid without it
// gets the engine's refusal and no window.
TEST_F(DistributionTest, AKindWhoseTypeidTheGridLacksOpensNoWindow) {
  OpenLines(ManyProducts(3), false);
  TModalDriver driver;  // a level dialog only: a window would fail the test
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("第1层"), TDriverStep::Click("GRkBitbtn1")});
  vm->DoFenBuZhuBiao(Entry(TFieldsList::flPFullName), vm->FTag_FenBu, -1, 0);
  EXPECT_EQ(driver.Pending(), 0u);
  const auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "未指定分布字段");
}

// The table's own grouping mode: every source field is a column of its
// own under its caption and field name, the number columns' footers halve
// their sums (each subtotal row holds its lines' values once more), the
// colour column is last and hidden, and the window offers neither a
// distribution nor another grouping.
TEST_F(DistributionTest, TheGroupingModeShowsEverySourceFieldWithHalvedFooters) {
  // The lines of one product apart: each product is still one group.
  OpenLines({{"00001", "00001", "2026-10-01", 11, 2, 20},
             {"00002", "00001", "2026-10-02", 11, 3, 30},
             {"00001", "00002", "2026-10-03", 45, 4, 40}});
  AddProduct("00001", "阿司匹林");
  AddProduct("00002", "当归");
  auto inspect = [&](TCustomForm* f) {
    TFenbubiaoGrid* g = static_cast<TRkfenbuform*>(f)->FenbuGrid;
    ASSERT_TRUE(g->Built());
    EXPECT_TRUE(Bands(g).empty());
    // Shown columns: a master-data field shows as the grid shows its kind
    // (names, its id columns hidden at the end).
    std::vector<String> shown;
    for (Integer i = 0; i < g->Columns()->Count(); ++i) {
      TgaColumn* c = g->Columns()->GetColumn(i);
      if (c->GetVisible()) shown.push_back(c->Title()->Caption() + "|" + c->GetFieldName());
    }
    EXPECT_EQ(shown, (std::vector<String>{"商品全名|PFullName", "商品编号|PUserCode", "规格|Standard",
                                          "单位全名|BFullName", "日期|Date", "单据类型|VchType", "数量|Qty",
                                          "金额|Total"}));
    TgaColumn* color = g->FindColumnByFieldName("rowfontcolor");
    ASSERT_NE(color, nullptr);
    EXPECT_FALSE(color->GetVisible());
    // Subtotal rows repeat their lines: the footers still add the lines
    // once.
    EXPECT_EQ(Records(g->DataSetDest()),
              (std::vector<String>{
                  "PTypeId=00001 BTypeId=00001 Date=2026-10-01 VchType=11 Qty=2 Total=20 rowfontcolor=F",
                  "PTypeId=00001 BTypeId=00002 Date=2026-10-03 VchType=45 Qty=4 Total=40 rowfontcolor=F",
                  "PTypeId=00001小计 Qty=6 Total=60 rowtag=True",
                  "PTypeId=00002 BTypeId=00001 Date=2026-10-02 VchType=11 Qty=3 Total=30 rowfontcolor=F",
                  "PTypeId=00002小计 Qty=3 Total=30 rowtag=True",
              }));
    Process();
    EXPECT_EQ(g->GetCellText(g->FindColumnByFieldName("Qty"), -1), "9");
    EXPECT_EQ(g->GetCellText(g->FindColumnByFieldName("Total"), -1), "90");
    EXPECT_EQ(g->GetCellText(g->FindColumnByFieldName("Date"), -1), "");
    EXPECT_FALSE(g->MenuOptions().Contains(TMenuOption::moFenBu));
    EXPECT_FALSE(g->MenuOptions().Contains(TMenuOption::moFenZhu));
    EXPECT_EQ(g->FenZhuBasicType(), TBasicType::btPtype);
  };
  TModalDriver driver;
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("所有末级"), TDriverStep::Click("GRkBitbtn1")});
  driver.Expect("TRkfenbuform", {TDriverStep::Inspect(inspect), TDriverStep::Close()});
  DoFenbu(vm, Entry(TFieldsList::flPFullName), TFenBuZhuMode::dpFenZhuBiao, vm->DateSection(),
          vm->VchtypeSection(), nullptr, 9101, TNotifyEvent(), TNotifyEvent());
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(DistributionTest, CancellingTheLevelDialogOpensNothingAndStacksNothing) {
  OpenLines(ManyProducts(3));
  TModalDriver driver;
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Close()});
  vm->DoFenBuZhuBiao(Entry(TFieldsList::flPFullName), vm->FTag_FenBu, -1, 0);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(RecordedMessageBoxes().empty());
}

}  // namespace

namespace {

// 60 products in two classes sold to units of two level-one classes: a
// distribution by product at 所有末级 has two pages.
std::vector<TDistLine> ClassedLines() {
  std::vector<TDistLine> out;
  const char* units[] = {"0000100001", "0000100002", "0000200001"};
  for (Integer i = 0; i < 60; ++i) {
    String id = IntToStr(i % 30 + 1);
    while (id.size() < 5) id = "0" + id;
    out.push_back({String(i < 30 ? "00001" : "00002") + id, units[i % 3], "2026-10-01", 11, double(i + 1), 1});
  }
  return out;
}

class DistributionViews : public DistributionTest {
 protected:
  // Distributes by product at 所有末级 and runs AInspect on the window; the
  // dialogs AThen lists are answered inside it, in order.
  void Open(const std::function<void(TFenbubiaoGrid*)>& AInspect, std::vector<std::vector<TDriverStep>> ALevels = {}) {
    TModalDriver driver;
    driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("所有末级"), TDriverStep::Click("GRkBitbtn1")});
    driver.Expect("TRkfenbuform", {TDriverStep::Inspect([&](TCustomForm* f) {
                                     AInspect(static_cast<TRkfenbuform*>(f)->FenbuGrid);
                                   }),
                                   TDriverStep::Close()});
    for (auto& steps : ALevels) driver.Expect("TRkSelectLevelForm", steps);
    vm->DoFenBuZhuBiao(Entry(TFieldsList::flPFullName), vm->FTag_FenBu, -1, 0);
    EXPECT_EQ(driver.Pending(), 0u);
  }
  static TGridFieldType UnitEntry(TFenbubiaoGrid* g) {
    return g->ColumnConfig()->GridFieldType(g->ColumnConfig()->GetItemIndexByField(TFieldsList::flBFullName));
  }
  static std::vector<TDriverStep> Level(const String& AButton, bool ATree = false) {
    std::vector<TDriverStep> steps{TDriverStep::Click(AButton)};
    if (ATree) steps.push_back(TDriverStep::Click("ckbTreeCoalition"));
    steps.push_back(TDriverStep::Click("GRkBitbtn1"));
    return steps;
  }
};

// Grouping the table at another level than the distribution's must not cut
// the distribution's ids at that level on the next page.
TEST_F(DistributionViews, AGroupingAtAnotherLevelLeavesPageTwoAsAFreshRunMakesIt) {
  OpenLines(ClassedLines());
  std::vector<String> fresh;
  Open([&](TFenbubiaoGrid* g) {
    g->SetPageIndex(2);
    fresh = Records(g->DataSetDest());
  });
  ASSERT_EQ(fresh.size(), 3u);
  std::vector<String> grouped;
  Open(
      [&](TFenbubiaoGrid* g) {
        g->DoFenBuZhuBiao(UnitEntry(g), g->FTag_FenZhu, -1, 0);
        ASSERT_EQ(g->FenZhuBasicType(), TBasicType::btBtype);
        EXPECT_EQ(g->FenLevel(), TFenLevel::flOne);
        g->SetPageIndex(2);
        grouped = Records(g->DataSetDest());
        EXPECT_EQ(g->FenBuLevel(), TFenLevel::flFive);
      },
      {Level("第1层")});
  EXPECT_EQ(grouped, fresh);
}

TEST_F(DistributionViews, AGroupingAndATreeMergeComeBackAfterAPageChangeWithOneOperationStacked) {
  OpenLines(ClassedLines());
  // The grouping: the same kind and level, no dialog, its subtotal rows.
  Open(
      [&](TFenbubiaoGrid* g) {
        g->DoFenBuZhuBiao(UnitEntry(g), g->FTag_FenZhu, -1, 0);
        ASSERT_EQ(g->CurOperStack()->OperList->Count(), 2);
        g->SetPageIndex(2);
        EXPECT_EQ(g->FenZhuBasicType(), TBasicType::btBtype);
        EXPECT_EQ(g->FenLevel(), TFenLevel::flOne);
        EXPECT_EQ(g->GetDataRowCount(), 5);  // three units, two classes: a subtotal each
        ASSERT_EQ(g->CurOperStack()->OperList->Count(), 2);
        EXPECT_EQ(g->CurOperStack()->Records(1)->OperType, TFavoriteOps::opGroup);
        // Cancelling leaves the distribution alone on the stack.
        g->DoFenBuZhuBiao(UnitEntry(g), g->FTag_FenZhu, -1, 0);
        EXPECT_EQ(g->FenZhuBasicType(), TBasicType::btNo);
        EXPECT_EQ(g->CurOperStack()->GetStackStr().substr(0, 2), "2,");
        EXPECT_EQ(g->CurOperStack()->OperList->Count(), 1);
      },
      {Level("第1层")});
  // The tree merge: still a tree after the page change.
  Open(
      [&](TFenbubiaoGrid* g) {
        g->DoFenBuZhuBiao(UnitEntry(g), g->FTag_HeBing, -1, 0);
        ASSERT_TRUE(g->TreeCoal());
        g->SetPageIndex(2);
        EXPECT_EQ(g->HeBingBasicType(), TBasicType::btBtype);
        EXPECT_TRUE(g->TreeCoal());
        EXPECT_TRUE(g->MenuOptions().Contains(TMenuOption::moExpand));
        ASSERT_EQ(g->CurOperStack()->OperList->Count(), 2);
        EXPECT_EQ(g->CurOperStack()->Records(1)->OperType, TFavoriteOps::opTreeSummary);
        g->SetPageIndex(1);
        EXPECT_TRUE(g->TreeCoal());
        EXPECT_EQ(g->CurOperStack()->OperList->Count(), 2);
      },
      {Level("第1层", true)});
}

}  // namespace

namespace {

// The favourite's three texts of a table distributed by product: the unit
// and date columns' quadruples, the number columns' captions once, and the
// layout of the columns that are no distribution columns.
TEST_F(DistributionTest, TheFavouriteTextsOfATable) {
  OpenLines(TwoMonths());
  Distribute(TFieldsList::flPFullName, "所有末级", [&](TRkfenbuform* f) {
    TFenbubiaoGrid* g = f->FenbuGrid;
    // A display name with a blank, as a form may give it.
    g->ColumnConfig()->SetDevSetFullName(TBasicType::btBtype, "购买 单位");
    TOneFavorite fav;
    g->SetFavoriteCaptionNumberStr(&fav);
    g->SetFavoriteLocalStr(&fav);
    TrkBasicGFunctions& c = GetBGFuncs();
    const String unit = IntToStr(Integer(TBasicType::btBtype)) + "," +
                        IntToStr(c.GetOffSetOrFieldsList(TFieldsList::flBFullName)) + ",\"购买 单位\",fl" +
                        IntToStr(Integer(TFieldsList::flBFullName));
    const String date = IntToStr(Integer(c.GetBasicTypeByField(TFieldsList::flNDate))) + "," +
                        IntToStr(c.GetOffSetOrFieldsList(TFieldsList::flNDate)) + ",,fl" +
                        IntToStr(Integer(TFieldsList::flNDate));
    EXPECT_EQ(fav.CaptionStr(), unit + "," + date);
    EXPECT_EQ(fav.NumberStr(), "数量,金额");
    const TGridFieldType* name = g->ColumnConfig()->Item(g->ColumnConfig()->GetItemIndexByField(TFieldsList::flBFullName));
    const TGridFieldType* day = g->ColumnConfig()->Item(g->ColumnConfig()->GetItemIndexByField(TFieldsList::flNDate));
    ASSERT_TRUE(name && day);
    EXPECT_EQ(fav.LocalStr(), "单位全名," + IntToStr(name->ACol) + "," + IntToStr(name->DisplayColWidth) + ",0,0,日期," +
                                  IntToStr(day->ACol) + "," + IntToStr(day->DisplayColWidth) + ",0,0");
    // Read back by the rule it was written with.
    EXPECT_EQ(fav.GetBasicFieldDisplayName(TFieldsList::flBFullName), "购买 单位");
    EXPECT_TRUE(fav.isBasicColShow(TFieldsList::flNDate, ""));
  });
}

}  // namespace

namespace {

struct TDistPrintLog {
  std::vector<String> Printed;
  void Print(TObject* Sender) { Printed.push_back(Sender->ClassName()); }
};

// The print button shows only where a handler prints and the grid may be
// printed; the chart button opens the chart of the focused row.
TEST_F(DistributionSections, PrintAndChartButtons) {
  OpenLines(TwoMonths());
  TIntSectionData vch;
  vch.Add("销售");
  vch.Add(0, 11);
  vch.Add("退货");
  vch.Add(1, 45);
  TDistPrintLog log;
  for (const bool handler : {false, true}) {
    for (const bool canNotPrint : {false, true}) {
      vm->CanNotPrint = canNotPrint;
      bool shown = true;
      TModalDriver driver;
      driver.Expect("TRkfenbuform", {TDriverStep::Inspect([&](TCustomForm* f) {
                                       shown = static_cast<TRkfenbuform*>(f)->btnPrint->Visible();
                                     }),
                                     TDriverStep::Close()});
      DoFenbu(vm, Entry(TFieldsList::flNVchtype), TFenBuZhuMode::dpFenBuBiao, nullptr, &vch, nullptr, 9101,
              TNotifyEvent(), handler ? TNotifyEvent(&log, &TDistPrintLog::Print) : TNotifyEvent());
      EXPECT_EQ(shown, handler && !canNotPrint) << handler << canNotPrint;
    }
  }
  vm->CanNotPrint = false;
  String chart;
  TModalDriver driver;
  driver.Expect("TRkfenbuform", {TDriverStep::Click("btnPrint"), TDriverStep::Click("btnPic"), TDriverStep::Close()});
  driver.Expect("", {TDriverStep::Inspect([&](TCustomForm* f) { chart = f->Caption(); }), TDriverStep::Close()});
  DoFenbu(vm, Entry(TFieldsList::flNVchtype), TFenBuZhuMode::dpFenBuBiao, nullptr, &vch, nullptr, 9101, TNotifyEvent(),
          TNotifyEvent(&log, &TDistPrintLog::Print));
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(log.Printed, (std::vector<String>{"TFenbubiaoGrid"}));
  EXPECT_EQ(chart, "图形对比");
}

}  // namespace
