// The level dialog: one button per level of the kind with "所有末级" last,
// the chosen level back on "确定", nothing changed when closed otherwise,
// the tree box only where the kind allows a tree merge, level counts from
// a catalogue kept within 1..10, and the show hook called before showing.
#include <gtest/gtest.h>

#include "bizcontrols/rkbasiccomponent.h"
#include "bizgrid/RkGClass.h"
#include "bizgrid/RkSelectLevelUnit.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"
#include "taxexport/BGFunctions_C_Tovu.h"

namespace {

// A catalogue whose level counts and tree rule a test sets.
class TLevelCatalogue : public TBGFuncs {
 public:
  Integer Levels = 5;
  bool Tree = true;
  Integer GetBaiscTypesLevels(TBasicType) override { return Levels; }
  bool CanUseTreeCoalition(TBasicType) override { return Tree; }
};

class LevelDialog : public testing::Test {
 protected:
  void SetUp() override {
    catalogue = Create<TLevelCatalogue>();
    BGFuncs = catalogue;
  }
  void TearDown() override {
    FreeObject(BGFuncs);
    BGFuncs = nullptr;
  }
  // The captions of the level buttons, read while the dialog is up.
  static TDriverStep Captions(std::vector<String>& AOut, bool* ATreeShown = nullptr) {
    return TDriverStep::Inspect([&AOut, ATreeShown](TCustomForm* f) {
      auto* form = static_cast<TRkSelectLevelForm*>(f);
      for (Integer i = 0; i < form->GSelectLevel1->ButtonCount(); ++i)
        AOut.push_back(form->GSelectLevel1->Radio(i)->Caption());
      if (ATreeShown) *ATreeShown = form->ckbTreeCoalition->Visible();
    });
  }
  TLevelCatalogue* catalogue = nullptr;
};

TEST_F(LevelDialog, FiveLevelsOfferFourLevelsAndAllLeaves) {
  std::vector<String> captions;
  TModalDriver driver;
  driver.Expect("TRkSelectLevelForm", {Captions(captions), TDriverStep::Click("所有末级"), TDriverStep::Click("确定")});
  TFenLevel level = TFenLevel::flOne;
  ASSERT_TRUE(GetFenLevel(level, TBasicType::btPtype, nullptr));
  EXPECT_EQ(captions, (std::vector<String>{"第1层", "第2层", "第3层", "第4层", "所有末级"}));
  EXPECT_EQ(level, TFenLevel::flFive);

  driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("第3层"), TDriverStep::Click("GRkBitbtn1")});
  ASSERT_TRUE(GetFenLevel(level, TBasicType::btPtype, nullptr));
  EXPECT_EQ(level, TFenLevel::flThree);
}

TEST_F(LevelDialog, ClosingKeepsTheCallersLevelAndTreeChoice) {
  TModalDriver driver;
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("第2层"), TDriverStep::Click("ckbTreeCoalition"),
                                       TDriverStep::Close()});
  TFenLevel level = TFenLevel::flFour;
  bool tree = false;
  EXPECT_FALSE(GetFenLevel(level, tree, TBasicType::btPtype, nullptr));
  EXPECT_EQ(level, TFenLevel::flFour);
  EXPECT_FALSE(tree);
}

TEST_F(LevelDialog, TheTreeBoxOnlyWhereTheKindAllowsATreeMerge) {
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    catalogue->Tree = allowed;
    std::vector<String> captions;
    bool shown = !allowed;
    TModalDriver driver;
    std::vector<TDriverStep> steps{Captions(captions, &shown)};
    if (allowed) steps.push_back(TDriverStep::Click("ckbTreeCoalition"));
    steps.push_back(TDriverStep::Click("确定"));
    driver.Expect("TRkSelectLevelForm", steps);
    TFenLevel level = TFenLevel::flOne;
    bool tree = !allowed;  // a caller's stale choice is cleared where no tree is allowed
    ASSERT_TRUE(GetFenLevel(level, tree, TBasicType::btPtype, nullptr));
    EXPECT_EQ(shown, allowed);
    EXPECT_EQ(tree, allowed);
  }
  // The plain entry never shows the box.
  bool shown = true;
  std::vector<String> captions;
  TModalDriver driver;
  driver.Expect("TRkSelectLevelForm", {Captions(captions, &shown), TDriverStep::Click("确定")});
  TFenLevel level = TFenLevel::flOne;
  ASSERT_TRUE(GetFenLevel(level, TBasicType::btPtype, nullptr));
  EXPECT_FALSE(shown);
}

TEST_F(LevelDialog, LevelCountsOutsideOneToTenAreKeptInRange) {
  struct Case {
    Integer Levels;
    std::vector<String> Captions;
    TFenLevel Last;
  };
  const std::vector<String> ten{"第1层", "第2层", "第3层", "第4层", "第5层", "第6层", "第7层", "第8层", "第9层", "所有末级"};
  for (const Case& c : {Case{-1, {"所有末级"}, TFenLevel::flOne}, Case{0, {"所有末级"}, TFenLevel::flOne},
                        Case{1, {"所有末级"}, TFenLevel::flOne}, Case{10, ten, TFenLevel::flAllYeZi},
                        Case{11, ten, TFenLevel::flAllYeZi}}) {
    SCOPED_TRACE(c.Levels);
    catalogue->Levels = c.Levels;
    std::vector<String> captions;
    TModalDriver driver;
    driver.Expect("TRkSelectLevelForm", {Captions(captions), TDriverStep::Click("所有末级"), TDriverStep::Click("确定")});
    TFenLevel level = TFenLevel::flThree;
    ASSERT_TRUE(GetFenLevel(level, TBasicType::btPtype, nullptr));
    EXPECT_EQ(captions, c.Captions);
    EXPECT_EQ(level, c.Last);
  }
}

TEST_F(LevelDialog, TheShowHookSeesTheFormThenTheLevelGroup) {
  struct THook {
    std::vector<String> Seen;
    void Show(TObject* Sender) { Seen.push_back(Sender->ClassName()); }
  } hook;
  TModalDriver driver;
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("确定")});
  TFenLevel level = TFenLevel::flTwo;
  ASSERT_TRUE(GetFenLevel(level, TBasicType::btPtype, TNotifyEvent(&hook, &THook::Show)));
  EXPECT_EQ(hook.Seen, (std::vector<String>{"TRkSelectLevelForm", "TGSelectLevel"}));
  // The first button is selected when the dialog opens.
  EXPECT_EQ(level, TFenLevel::flOne);
}

}  // namespace
