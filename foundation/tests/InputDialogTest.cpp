/*
 * Runs the modal input dialogs and the assertion helpers without a user. A test queues scripts of
 * steps in a TModalDriver and then makes the blocking call; when a dialog opens, the next script
 * is played against it until it closes. Message boxes are recorded rather than waiting for an
 * answer, and that record outlives a test, so the fixture empties it first. The checks then
 * compare the returned flag, the value passed by reference and the recorded boxes.
 */
#include <gtest/gtest.h>

#include "foundation/rkGMessage.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

namespace {

using S = TDriverStep;

class InputDialogTest : public testing::Test {
 protected:
  void SetUp() override { ClearRecordedMessageBoxes(); }
  // Joins caption and text with "|" in the order shown, so that one comparison covers the number,
  // order and wording of the boxes.
  static std::vector<String> BoxTexts() {
    std::vector<String> r;
    for (const TRecordedBox& b : RecordedMessageBoxes()) r.push_back(b.Caption + "|" + b.Text);
    return r;
  }
};

// Returns the first edit in the form's component list, or nullptr. The GetInputStr test
// dereferences the result directly and so relies on the dialog having one.
TEdit* EditOf(TCustomForm* form) {
  for (Integer i = 0; i < form->ComponentCount(); ++i)
    if (auto* e = dynamic_cast<TEdit*>(form->Components(i))) return e;
  return nullptr;
}

}  // namespace

TEST_F(InputDialogTest, RKInputQueryIsLaidOutInDialogUnitsAndConfirmsOrCancels) {
  String value = "旧值";
  TModalDriver driver;
  driver.Expect("TForm", {S::Inspect([](TCustomForm* f) {
                            // MS Sans Serif 8: average letter 5 px wide, 13 px high.
                            EXPECT_EQ(f->Caption(), "标题");
                            EXPECT_EQ(f->BorderStyle(), TFormBorderStyle::bsDialog);
                            EXPECT_EQ(f->ClientWidth(), 225);
                            EXPECT_EQ(f->ClientHeight(), 102);
                            TEdit* e = EditOf(f);
                            ASSERT_NE(e, nullptr);
                            EXPECT_TRUE(e->Focused());
                            // Length is counted in bytes of the double-byte text: two Chinese
                            // characters make 4.
                            EXPECT_EQ(e->SelLength(), 4);  // the old value is all selected
                            EXPECT_EQ(e->MaxLength(), 8);
                            EXPECT_EQ(e->Left(), 10);
                            EXPECT_EQ(e->Top(), 31);
                            EXPECT_EQ(e->Width(), 205);
                            // The prompt keeps 30 pixels beyond its natural width.
                            for (Integer i = 0; i < f->ComponentCount(); ++i) {
                              auto* l = dynamic_cast<TLabel*>(f->Components(i));
                              if (!l) continue;
                              EXPECT_EQ(l->Caption(), "提示文字");
                              TTextMetrics m = TextMetricsOf(l->Font()->Name(), l->Font()->Size());
                              EXPECT_EQ(l->Width(), m.TextWidth("提示文字") + 30);
                              EXPECT_EQ(l->Top(), 13);
                            }
                            // Buttons of 50 x 14 dialog units at top 41, lefts 38 and 92.
                            for (Integer i = 0; i < f->ComponentCount(); ++i) {
                              auto* b = dynamic_cast<TButton*>(f->Components(i));
                              if (!b) continue;
                              // Horizontal units become pixels by 5/4, vertical ones by 13/8,
                              // rounded: top 41 gives 66.6, so 67; width 50 gives 62.5, so 63;
                              // height 14 gives 22.75, so 23; left 38 gives 47.5, so 48; left 92
                              // gives exactly 115.
                              EXPECT_EQ(b->Top(), 67);
                              EXPECT_EQ(b->Width(), 63);
                              EXPECT_EQ(b->Height(), 23);
                              EXPECT_EQ(b->Left(), b->Caption() == "确定" ? 48 : 115);
                              EXPECT_EQ(b->Default(), b->Caption() == "确定");
                              EXPECT_EQ(b->Cancel(), b->Caption() == "取消");
                            }
                          }),
                          S::Type("新的"), S::Click("确定")});
  // The script has to be queued before this call, which does not return until the dialog closes.
  // The last argument is the length limit seen above as MaxLength.
  EXPECT_TRUE(RKInputQuery("标题", "提示文字", value, 8));
  EXPECT_EQ(value, "新的");

  driver.Expect("TForm", {S::Type("abc"), S::Key(VK_ESCAPE)});
  EXPECT_FALSE(RKInputQuery("标题", "提示文字", value, 0));
  // Escape drops the typed "abc", so the value still holds the text confirmed in the first dialog.
  EXPECT_EQ(value, "新的");
  EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(InputDialogTest, GetInputStrRefusesWithItsMessagesAndKeepsAsking) {
  String value = "";
  TModalDriver driver;
  // Blank, then a special character, then acceptable text. After each
  // refusal the dialog shows what was typed last.
  driver.Expect("TForm", {S::Type("  "), S::Key(VK_RETURN)})
      .Expect("TForm", {S::Inspect([](TCustomForm* f) { EXPECT_EQ(EditOf(f)->Text(), "  "); }),
                        S::Type("a(b"), S::Key(VK_RETURN)})
      .Expect("TForm", {S::Inspect([](TCustomForm* f) {
                          EXPECT_EQ(f->Caption(), "请输入");
                          EXPECT_EQ(EditOf(f)->Text(), "a(b");
                        }),
                        S::Type("名称1"), S::Click("确定")});
  // The fifth argument turns the special character check on; the sixth would permit blank text.
  EXPECT_TRUE(GetInputStr("请输入名称", "名称", value, 10, true, false));
  EXPECT_EQ(value, "名称1");
  EXPECT_EQ(BoxTexts(), (std::vector<String>{"错误|名称不能为空，请重新输入",
                                             "错误|名称不能包含特殊字符【(】，请重新输入"}));
  EXPECT_EQ(RecordedMessageBoxes()[0].Icon(), MB_ICONERROR);
  // Nothing pending means that the dialog opened three times, once per queued script.
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(InputDialogTest, GetInputStrLengthEmptiesAndCancel) {
  // A value already longer than the maximum is refused by length.
  String value = "abcdef";
  TModalDriver driver;
  // Nothing is typed: Return submits the 6 characters already there against a limit of 4, and
  // Escape then ends the second round.
  driver.Expect("TForm", {S::Key(VK_RETURN)}).Expect("TForm", {S::Key(VK_ESCAPE)});
  EXPECT_FALSE(GetInputStr("p", "编号", value, 4, false, false));
  EXPECT_EQ(value, "abcdef");
  EXPECT_EQ(BoxTexts(), (std::vector<String>{"错误|编号长度不能超过4个字符，请重新输入"}));

  // Empties allowed: spaces are kept as typed; specials pass unchecked.
  ClearRecordedMessageBoxes();
  driver.Expect("TForm", {S::Type("   "), S::Key(VK_RETURN)});
  EXPECT_TRUE(GetInputStr("p", "备注", value, 0, false, true));
  EXPECT_EQ(value, "   ");
  // The edit starts with the three spaces accepted before, and typing replaces them. A limit of 0
  // means no length check.
  driver.Expect("TForm", {S::Type("50%"), S::Key(VK_RETURN)});
  EXPECT_TRUE(GetInputStr("p", "备注", value, 0, false, false));
  EXPECT_EQ(value, "50%");
  EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(InputDialogTest, AssertionsReturnTheConditionAndOnlyAssertCustShows) {
  EXPECT_FALSE(AssertDev(false, "dev"));
  EXPECT_TRUE(AssertDev(true, "dev"));
  KaiFaTip("tip");
  EXPECT_TRUE(RecordedMessageBoxes().empty());
  EXPECT_FALSE(AssertCust(false, "请选择商品"));
  EXPECT_TRUE(AssertCust(true, "never"));
  auto boxes = RecordedMessageBoxes();
  // ASSERT stops the test here if the box is missing, before boxes[0] would be read from an empty
  // vector.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Caption, "提示");
  EXPECT_EQ(boxes[0].Text, "请选择商品");
  EXPECT_EQ(boxes[0].Icon(), MB_ICONINFORMATION);
}
