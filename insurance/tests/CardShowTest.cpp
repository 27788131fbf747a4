// The card display: its labels filled from a card answer, in the Raize
// labels' 19-pixel "宋体", closed by "确认".
#include <gtest/gtest.h>

#include "insurance/UCardShow.h"
#include "insurance/tests/InsuranceFixture.h"
#include "platform/ui/ModalDriver.h"
#include "plugin/PlugHooks.h"
#include "plugin/UCardInfo.h"

using namespace instest;

namespace {

class CardDisplay : public InsuranceFormTest {
 protected:
  // The held card is a global and would outlive the test, so it is freed here; the test without a
  // card asserts at its start that the pointer is null.
  void TearDown() override {
    FreeYBCard();
    InsuranceFormTest::TearDown();
  }
  // Shows the card display through the shell's hook and reads its labels
  // as shown, then presses "确认".
  void Show(std::map<String, String>& captions, std::map<String, bool>& shown,
                                   std::map<String, TColor>& colours, Integer& textHeight) {
    // The steps are queued before the hook is called because the display is modal: CardShow
    // returns only after the click on "确认" has closed it. Pending() at zero afterwards shows that
    // the script was used up.
    TModalDriver driver;
    driver.Expect("TCardShowFrm", {TDriverStep::Inspect([&](TCustomForm* f) {
                                     EXPECT_EQ(f->Caption(), "医保卡信息");
                                     for (Integer i = 0; i < f->ComponentCount(); ++i) {
                                       auto* l = dynamic_cast<TRzLabel*>(f->Components(i));
                                       if (!l) continue;
                                       captions[l->Name()] = l->Caption();
                                       shown[l->Name()] = l->Visible();
                                       colours[l->Name()] = l->Font()->Color();
                                       EXPECT_EQ(l->Font()->Name(), "宋体");
                                       // TextHeight measures with the canvas's own font, so the
                                       // label's font is copied there first. The height passed
                                       // back is that of the last label visited.
                                       l->Canvas()->Font()->Assign(l->Font());
                                       textHeight = l->Canvas()->TextHeight("医");
                                     }
                                   }),
                                   TDriverStep::Click("确认")});
    EXPECT_TRUE(CardShow);
    CardShow();
    EXPECT_EQ(driver.Pending(), 0u);
  }
};

}  // namespace

TEST_F(CardDisplay, ShowsTheHeldCardInItsLabels) {
  YBCard = Create<TYBCard>();
  // Most values reach the labels as they stand in the answer, for example ykc194 as 500.25 in
  // lblzhye; the sex code is translated, 1 becoming "男". The RzLabel entries below are fixed
  // captions that need no card data.
  YBCard->GetData(
      "<?xml version=\"1.0\" encoding=\"GBK\"?><output><aac001>10000001</aac001><aac003>张三</aac003>"
      "<aac004>1</aac004><akc023>45</akc023><aab004>杭州市第一医药公司</aab004><akc021>在职</akc021>"
      "<ykc194>500.25</ykc194><ckc001>120.5</ckc001></output>");
  std::map<String, String> captions;
  std::map<String, bool> shown;
  std::map<String, TColor> colours;
  Integer height = 0;
  Show(captions, shown, colours, height);
  const std::pair<const char*, const char*> want[] = {
      {"LabelCode", "10000001"},  {"LabelName", "张三"},      {"LabelSex", "男"},        {"LabelBorn", "45"},
      {"lblUnitName", "杭州市第一医药公司"}, {"lblzhye", "500.25"}, {"LabelUserType", "在职"}, {"lblTSXE", "120.5"},
      {"RzLabel1", "医保编码："}, {"RzLabel6", "帐户余额："}, {"RzLabel9", "特殊限额累计："}};
  // Indexing the map with a name the form lacks gives an empty text, so a renamed or dropped label
  // fails here instead of passing unnoticed.
  for (auto [name, text] : want) EXPECT_EQ(captions[name], text) << name;
  EXPECT_FALSE(shown["RzLabel8"]);
  EXPECT_FALSE(shown["labelUnitType"]);
  EXPECT_FALSE(shown["lblMXBYE"]);
  EXPECT_TRUE(shown["lblTSXE"]);
  for (const char* red : {"lblzhye", "lblTSXE", "lblMXBYE"}) EXPECT_EQ(colours[red], clRed) << red;
  EXPECT_NE(colours["LabelName"], clRed);
  EXPECT_EQ(height, 19);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CardDisplay, WithoutACardTheLabelsKeepTheirDesignTexts) {
  ASSERT_EQ(YBCard, nullptr);
  std::map<String, String> captions;
  std::map<String, bool> shown;
  std::map<String, TColor> colours;
  Integer height = 0;
  Show(captions, shown, colours, height);
  // These two labels carry their own names as design captions, so seeing the name again shows that
  // nothing was filled in without a card.
  EXPECT_EQ(captions["LabelCode"], "LabelCode");
  EXPECT_EQ(captions["lblzhye"], "lblzhye");
}
