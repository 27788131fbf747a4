// The retail bill number prompt, driven through input.
#include <gtest/gtest.h>

#include "insurance/URetailBillPrint.h"
#include "platform/ui/ModalDriver.h"
#include "plugin/PlugHooks.h"
#include "taxexport/tests/FormsFixture.h"

using namespace formtest;

namespace {

// Shares the host fixture; the prompt's input comes from a TModalDriver made in the test itself.
class RetailBillPrint : public HostFormTest {};

}  // namespace

// Whatever closes the prompt, the number typed is what the receipt report
// is opened with; "查询" closes only with a number.
TEST_F(RetailBillPrint, AnswersTheTypedNumberHoweverItCloses) {
  // Steps are replayed in order against the modal prompt, and Want is what the code must hold
  // afterwards.
  struct TCase {
    const char* Name;
    std::vector<TDriverStep> Steps;
    const char* Want;
  };
  const TCase cases[] = {
      {"typed, 查询", {TDriverStep::Type("LS-001"), TDriverStep::Click("VmGRkBitbtn1")}, "LS-001"},
      {"typed, 退出", {TDriverStep::Type("LS'002"), TDriverStep::Click("VmGRkBitbtn3")}, "LS'002"},
      {"typed, Escape", {TDriverStep::Type("零售3"), TDriverStep::Key(VK_ESCAPE)}, "零售3"},
      {"typed, close box", {TDriverStep::Type("4"), TDriverStep::Close()}, "4"},
      {"closed at once", {TDriverStep::Close()}, ""},
  };
  for (const TCase& c : cases) {
    // A new driver for each case keeps leftover steps of one case from being counted in the next.
    TModalDriver driver;
    driver.Expect("TRetailBillPrint", c.Steps);
    // Starting from "stale" proves that the case closed at once really overwrites the caller's
    // string.
    String code = "stale";
    ASSERT_TRUE(ShowRetailBillPrint);
    ShowRetailBillPrint(code);
    EXPECT_EQ(code, c.Want) << c.Name;
    EXPECT_EQ(driver.Pending(), 0u) << c.Name;
  }
}

TEST_F(RetailBillPrint, QueryWithAnEmptyNumberLeavesThePromptOpen) {
  TModalDriver driver;
  bool stillOpen = false;
  driver.Expect("TRetailBillPrint",
                {TDriverStep::Click("VmGRkBitbtn1"), TDriverStep::Inspect([&](TCustomForm* f) {
                   // A ModalResult still at mrNone means nothing has told the modal loop to end.
                   // The later steps must then close the prompt, or the call below would not
                   // return.
                   stillOpen = f->ModalResult() == mrNone && f->Visible();
                   EXPECT_EQ(f->Caption(), "零售小票打印");
                 }),
                 TDriverStep::Click("edtBillCode"), TDriverStep::Type("9"), TDriverStep::Click("VmGRkBitbtn1")});
  String code;
  ShowRetailBillPrintForm(code);
  // The flag starts false, so this also fails when the Inspect step never ran.
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(code, "9");
}
