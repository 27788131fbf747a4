// Replays the fuzz seeds of the business grid's readers of stored strings
// and a bounded run of seeded mutations through the same code as the fuzz
// drivers. A crash, a hang or a sanitizer report fails. The seeds are what
// the grid and the assist column editor write: BizgridFuzzSeeds.Write
// (disabled; run it with --gtest_also_run_disabled_tests) writes them again
// into the source tree.
#include <gtest/gtest.h>

#include <fstream>

#include "bizcontrols/rkAssitDataColEditor.h"
#include "bizgrid/fuzz/FuzzTargets.h"
#include "platform/testsupport/FuzzReplay.h"

namespace {

std::filesystem::path BizgridCorpusDir(const char* corpus) {
  return std::filesystem::path(KELO_SOURCE_DIR) / "bizgrid/fuzz/corpus" / corpus;
}

std::vector<uint8_t> BizgridSeed(const char* corpus, const char* name) {
  std::ifstream in(BizgridCorpusDir(corpus) / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BizgridRunCorpus(const char* corpus, void (*target)(const uint8_t*, size_t), int rounds) {
  fuzzreplay::RunCorpus(BizgridCorpusDir(corpus), target, rounds, 20261213u);
}

class BizgridFuzzReplay : public testing::Test {
 protected:
  void TearDown() override { bizgridfuzz::FreeWorld(); }
};

}  // namespace

TEST_F(BizgridFuzzReplay, BandLayout) {
  BizgridRunCorpus("bandlayout", &FuzzBandLayout, 40);
}
TEST_F(BizgridFuzzReplay, AssistColumn) {
  BizgridRunCorpus("assistcolumn", &FuzzAssistColumn, 100);
}

// The seeds reach past the readers' refusals into the grid.
TEST_F(BizgridFuzzReplay, SeedsReadAsIntended) {
  using namespace bizgridfuzz;
  TFuzzWorld& w = World();
  std::vector<uint8_t> layout = BizgridSeed("bandlayout", "widths_hidden");
  FuzzBandLayout(layout.data(), layout.size());
  {
    TFuzzScope scope(w);
    EXPECT_FALSE(w.Grid->ColumnConfig()->TextConfig().empty());
    EXPECT_EQ(w.Grid->FindColumnByFieldName("Spmc")->Width(), 160);
    EXPECT_FALSE(w.Grid->FindColumnByFieldName("Djh")->GetVisible());
  }
  std::vector<uint8_t> formula = BizgridSeed("bandlayout", "formula");
  FuzzBandLayout(formula.data(), formula.size());
  {
    TFuzzScope scope(w);
    TgaColumn* c = w.Grid->FindColumnByFieldName("Je2");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Title()->Caption(), "金额二");
    EXPECT_EQ(VarToStr(w.Grid->GetExprValue(c, 1)), "21");
  }
  std::vector<uint8_t> assist = BizgridSeed("assistcolumn", "store");
  FuzzAssistColumn(assist.data(), assist.size());
  EXPECT_GE(w.Host.Calls, kFuzzRows - 1);
}

// Writes the seeds from the writers: the strings the line grid writes for
// its module (as the developer declared it, with a changed layout, with a
// formula column and with an assist column), and the configurations the
// assist column editor makes for each kind.
TEST(BizgridFuzzSeeds, DISABLED_Write) {
  using namespace bizgridfuzz;
  TFuzzWorld& w = World();
  auto put = [](const char* corpus, const char* name, const std::string& bytes) {
    std::filesystem::create_directories(BizgridCorpusDir(corpus));
    std::ofstream(BizgridCorpusDir(corpus) / name, std::ios::binary) << bytes;
  };
  std::vector<String> assistConfigs;
  {
    TFuzzScope scope(w);
    TBasicTypes kinds;
    kinds.Include(TBasicType::btPtype);
    kinds.Include(TBasicType::btKtype);
    auto edit = [&](const char* AName, Integer ADown) {
      std::vector<TDriverStep> steps;
      if (ADown > 0) {
        steps.push_back(TDriverStep::Click("FTypeSel"));
        for (Integer i = 0; i < ADown; ++i) steps.push_back(TDriverStep::Key(VK_DOWN));
        steps.push_back(TDriverStep::Key(VK_RETURN));
      }
      steps.push_back(TDriverStep::Click("FName"));
      steps.push_back(TDriverStep::Type(AName));
      steps.push_back(TDriverStep::Click("FbtnSave"));
      TModalDriver driver;
      driver.Expect("TForm", steps);
      TAssisSetData data;
      EXPECT_TRUE(AssisColSetter(data, "Spmc,Spmc", w.Helper.get(), TNotifyEvent(), w.AssistForm.get(), kinds, 0));
      return data.Values;
    };
    assistConfigs = {edit("门店", 0), edit("销量", 1), edit("总数", 2)};
  }
  ASSERT_FALSE(assistConfigs[0].empty());
  put("assistcolumn", "store", std::string(1, '\0') + assistConfigs[0]);
  put("assistcolumn", "sales", std::string(1, '\3') + assistConfigs[1]);
  put("assistcolumn", "total", std::string(1, '\5') + assistConfigs[2]);

  auto strings = [&](const std::function<void(TColumnConfig*)>& AChange) {
    TFuzzScope scope(w);
    TRkBandGrid* g = w.Grid;
    w.Store.Stored.clear();
    w.Store.LocalLayouts.clear();
    g->SetDataSet(nullptr);
    DeclareLineGrid(g);
    g->ColumnConfig()->SetDBConf(false);
    g->InitGridData();
    TColumnConfig* model = g->ColumnConfig();
    if (AChange) AChange(model);
    return JoinParts({model->CreateBenModuleConfigStr(), model->CreateDesignConfigStr(),
                      model->CreateCaptionConfigStr()});
  };
  put("bandlayout", "developer", strings(nullptr));
  put("bandlayout", "widths_hidden", strings([](TColumnConfig* m) {
        m->Item(m->GetItemIndexByCaption("Spmc"))->DisplayColWidth = 160;
        m->Item(m->GetItemIndexByCaption("Djh"))->ACol = -1;
        m->Item(m->GetItemIndexByCaption("hsJe"))->DisplayFormat = TDisplayFormat(2);
      }));
  put("bandlayout", "formula", strings([](TColumnConfig* m) {
        const Integer i = m->AddField(TFieldsList::flNTotal, "Je2", "Je2", "金额二", 80, true, false);
        m->Item(i)->Express = "Sl*hsDj";
        m->Item(i)->CreateByCoustom = true;
      }));
  put("bandlayout", "assist", strings([&](TColumnConfig* m) {
        const Integer i = m->AddField(TFieldsList::flAssist, "kc", "kc", "库存", 60, true, false);
        m->Item(i)->Express = assistConfigs[0];
        m->Item(i)->CreateByCoustom = true;
      }));
  put("bandlayout", "empty", std::string());
  FreeWorld();
}
