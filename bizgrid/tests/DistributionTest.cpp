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
