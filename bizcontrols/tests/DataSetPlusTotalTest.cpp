// The pivot engine's total band against a category that is named like it:
// a section captioned "TOTAL" is a category of its own, whose sums are its
// rows' only, and the total keeps the sum of every row, on every page.
#include <gtest/gtest.h>

#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkdatasetplus.h"
#include "foundation/RkClasss.h"
#include "griddata/uvqMemDataset.h"
#include "platform/rtl/Numbers.h"

namespace {

struct TTotalGrid : TObject {
  std::vector<String> Keys;
  std::vector<double> Qty;
  void Load(TObject*, Integer AIndex, Integer ARow, bool AIsBasic, bool AIsColor, Variant& AValue) {
    AValue = Variant::Null();
    const size_t r = size_t(ARow - 1);
    if (AIsColor || r >= Keys.size()) return;
    if (AIsBasic) AValue = AIndex == 0 ? Variant(String("b")) : Variant(Keys[r]);
    else AValue = Variant(Qty[r]);
  }
};

// The sums of the one result record, by category key ("TOTAL" last for the
// total band).
std::vector<std::pair<String, double>> BandSums(TDataSetPlus& APlus, TvqMemDataset& ADest) {
  std::vector<std::pair<String, double>> out;
  ADest.First();
  for (Integer p = APlus.PageBegin(); p <= APlus.PageEnd() + 1; ++p) {
    const Integer at = p <= APlus.PageEnd() ? p : APlus.FenBuTypeidLists()->Count() - 1;
    const Integer index = APlus.CategoryIndex(at);
    TField* f = ADest.FindField("qtya" + IntToStr(index));
    out.push_back({APlus.FenBuTypeidLists()->Get(at), f && !f->IsNull() ? f->AsFloat() : -1});
  }
  return out;
}

TEST(DataSetPlusTotal, ASectionCaptionedTotalIsACategoryBesideTheTotal) {
  for (const TFenFieldType type : {TFenFieldType::ftVchtype, TFenFieldType::ftBasic}) {
    SCOPED_TRACE(int(type));
    TTotalGrid grid;
    TIntSectionData vch;
    vch.Add("进货");
    vch.Add(0, 11);
    vch.Add("TOTAL");
    vch.Add(1, 45);
    grid.Keys = type == TFenFieldType::ftVchtype ? std::vector<String>{"11", "45", "45"}
                                                 : std::vector<String>{"进货", "TOTAL", "TOTAL"};
    grid.Qty = {1, 2, 4};
    auto plus = MakeOwned<TDataSetPlus>();
    auto dest = MakeOwned<TvqMemDataset>();
    plus->DataSetPlusMode = TFenBuZhuMode::dpFenBuBiao;
    plus->DataSourceMode = TDataSourceMode::smGrid;
    plus->FieldsBasic->Add("buyer");
    plus->FieldsBasic->Add("key");
    plus->FieldsNumber->Add("qty");
    plus->FenBuField = "key";
    plus->SetFenFieldType(type);
    plus->VchtypeSectionData = &vch;
    plus->OnLoadFBSource = TLoadFBSourceEvent(&grid, &TTotalGrid::Load);
    plus->DataSetDest = dest.get();
    plus->SourceDataCount = 3;
    plus->DoPlus();
    ASSERT_TRUE(dest->Active());
    EXPECT_EQ(BandSums(*plus, *dest),
              (std::vector<std::pair<String, double>>{{"进货", 1}, {"TOTAL", 6}, {"TOTAL", 7}}));
    // Three bands, three distinct indexes.
    EXPECT_NE(plus->CategoryIndex(1), plus->CategoryIndex(2));
  }
}

}  // namespace
