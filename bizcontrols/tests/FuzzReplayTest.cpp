// Replays the fuzz seeds of the business controls' readers of stored
// strings and a bounded run of seeded mutations through the same code as
// the fuzz drivers. A crash, a hang or a sanitizer report fails. The seeds
// are what the controls' own writers write: BizcontrolsFuzzSeeds.Write
// (disabled; run it with --gtest_also_run_disabled_tests) writes them
// again into the source tree.
#include <gtest/gtest.h>

#include <fstream>

#include "bizcontrols/fuzz/FuzzTargets.h"
#include "platform/testsupport/FuzzReplay.h"

namespace {

std::filesystem::path BizcontrolsCorpusDir(const char* corpus) {
  return std::filesystem::path(KELO_SOURCE_DIR) / "bizcontrols/fuzz/corpus" / corpus;
}

std::vector<uint8_t> BizcontrolsSeed(const char* corpus, const char* name) {
  std::ifstream in(BizcontrolsCorpusDir(corpus) / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BizcontrolsRunCorpus(const char* corpus, void (*target)(const uint8_t*, size_t), int rounds) {
  fuzzreplay::RunCorpus(BizcontrolsCorpusDir(corpus), target, rounds, 20261213u);
}

class BizcontrolsFuzzReplay : public testing::Test {
 protected:
  void TearDown() override { bizcontrolsfuzz::FreeWorld(); }
};

}  // namespace

TEST_F(BizcontrolsFuzzReplay, FavoriteStack) {
  BizcontrolsRunCorpus("favoritestack", &FuzzFavoriteStack, 1500);
}
TEST_F(BizcontrolsFuzzReplay, FormulaText) {
  BizcontrolsRunCorpus("formulatext", &FuzzFormulaText, 3000);
}
TEST_F(BizcontrolsFuzzReplay, DateGroup) {
  BizcontrolsRunCorpus("dategroup", &FuzzDateGroup, 300);
}

// The seeds reach past the readers' refusals.
TEST_F(BizcontrolsFuzzReplay, SeedsReadAsIntended) {
  using namespace bizcontrolsfuzz;
  TFuzzWorld& w = World();
  std::vector<uint8_t> stack = BizcontrolsSeed("favoritestack", "group_summary");
  FuzzFavoriteStack(stack.data(), stack.size());
  {
    TFuzzScope scope(w);
    TOwned<TOneFavorite> fav = MakeOwned<TOneFavorite>();
    fav->MakeFromStackStr(w.Saved.FStack);
    ASSERT_EQ(fav->OperList->Count(), 2);
    EXPECT_EQ(fav->Records(1)->Field, TFieldsList::flPUserCode);
    fav->SetCaptionStr(w.Saved.FCaptionStr);
    EXPECT_EQ(fav->GetBasicFieldDisplayName(TFieldsList::flPFullName), "药品全名");
  }

  std::vector<uint8_t> formula = BizcontrolsSeed("formulatext", "stored_if");
  FuzzFormulaText(formula.data(), formula.size());
  {
    TFuzzScope scope(w);
    w.Express->SetInnerExpress(String(formula.begin() + 1, formula.end()));
    EXPECT_EQ(w.Express->Express(), "IF(【数量】>0,【单价】,0)");
    EXPECT_TRUE(w.Express->CheckPress());
  }

  std::vector<uint8_t> dates = BizcontrolsSeed("dategroup", "user_months");
  FuzzDateGroup(dates.data(), dates.size());
  EXPECT_EQ(w.Sections->Count(), 12);
  EXPECT_EQ(w.Sections->SectionCaption(1), "2024年2月");
  std::vector<uint8_t> days = BizcontrolsSeed("dategroup", "days");
  FuzzDateGroup(days.data(), days.size());
  EXPECT_EQ(w.Sections->Count(), 20);
}

// Writes the seeds from the writers: the favourite's stack as a favourite
// saves it, the quadruples as the distribution view lists them, formulas as
// the editor stores them, and group texts as the date dialog builds them.
TEST(BizcontrolsFuzzSeeds, DISABLED_Write) {
  using namespace bizcontrolsfuzz;
  TFuzzWorld& w = World();
  auto put = [](const char* corpus, const char* name, const std::string& bytes) {
    std::filesystem::create_directories(BizcontrolsCorpusDir(corpus));
    std::ofstream(BizcontrolsCorpusDir(corpus) / name, std::ios::binary) << bytes;
  };
  {
    TFuzzScope scope(w);
    TrkBasicGFunctions& f = GetBGFuncs();
    auto quadruples = [&](std::initializer_list<std::pair<TFieldsList, const char*>> AFields) {
      TOwned<TStringList> captions = MakeOwned<TStringList>();
      for (auto [field, display] : AFields) {
        captions->Add(IntToStr(Integer(f.GetBasicTypeByField(field))));
        captions->Add(IntToStr(f.GetOffSetOrFieldsList(field)));
        captions->Add(display);
        captions->Add("fl" + IntToStr(Integer(field)));
      }
      return captions->CommaText();
    };
    TOwned<TOneFavorite> fav = MakeOwned<TOneFavorite>();
    fav->Push(TFavoriteOps::opGroup, TFieldsList::flPFullName, 0);
    fav->Push(TFavoriteOps::opSummary, TFieldsList::flPUserCode, 1);
    put("favoritestack", "group_summary",
        JoinParts({fav->GetStackStr(), quadruples({{TFieldsList::flPFullName, "药品全名"},
                                                   {TFieldsList::flPUserCode, ""}})}));
    fav->Clear();
    fav->Push(TFenBuZhuMode::dpHeBinBiao, TFieldsList::flPStandard, 2, 1);
    fav->Push(TFenBuZhuMode::dpFenZhuBiao, TFieldsList::flNDate, 0, 0);
    put("favoritestack", "tree_date", JoinParts({fav->GetStackStr(), quadruples({{TFieldsList::flPStandard, "规 格"}})}));
    fav->Clear();
    fav->Push(TFavoriteOps::opDistribut, TFieldsList::flPArea, 3);
    put("favoritestack", "distribution", JoinParts({fav->GetStackStr(), String()}));
    put("favoritestack", "empty", std::string());

    // What the editor stores for a formula typed with captions.
    for (auto [name, typed] : {std::pair{"stored_product", "【数量】*【单价】"},
                               std::pair{"stored_if", "IF(【数量】>0,【单价】,0)"},
                               std::pair{"stored_text", "LENGTH(【备注】)+【数量】/2"}}) {
      w.Express->SetExpress(typed);
      put("formulatext", name, std::string(1, '\0') + w.Express->InnerExpress());
    }
    put("formulatext", "typed", std::string(1, '\1') + "(【数量】+1)*【单价】-3.5");
  }
  // The built-in groups' texts, and a stored user group in their form.
  Double s = 0, e = 0;
  DateGroupRange("2024-01-01", "2024-12-31", s, e);
  const String months = DateGroupMonthText(s, e);
  DateGroupRange("2024-05-01", "2024-06-15", s, e);
  const String weeks = DateGroupWeekText(s, e);
  put("dategroup", "months", std::string(1, '\0') + JoinParts({"2024-01-15", "2024-03-20", weeks}));
  put("dategroup", "weeks", std::string(1, '\1') + JoinParts({"2024-05-15", "2024-06-02", weeks}));
  put("dategroup", "days", std::string(1, '\2') + JoinParts({"2024-06-01", "2024-06-20", String()}));
  put("dategroup", "user_months", std::string(1, '\3') + JoinParts({"2024-01-01", "2024-12-31", months}));
  put("dategroup", "user_weeks", std::string(1, '\3') + JoinParts({"2024-05-20", "2024-05-20", weeks}));
  // The calendar's last week, and a range of a mistyped year (refused).
  put("dategroup", "weeks_9999", std::string(1, '\1') + JoinParts({"9999-12-28", "9999-12-31", String()}));
  put("dategroup", "millennium", std::string(1, '\2') + JoinParts({"1026-01-01", "2026-12-31", String()}));
  FreeWorld();
}
