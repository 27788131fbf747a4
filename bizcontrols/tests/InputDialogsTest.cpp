// The memo viewer and the radio choice, driven through the modal driver.
#include <gtest/gtest.h>

#include "bizcontrols/rkInputDialogs.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ModalDriver.h"

namespace {

// Returns the first component owned by the form that is a T or derives from it, or null if there
// is none. It walks ownership, not parentage, so a control placed on a panel is found as long as
// the form owns it.
template <class T>
T* FindOn(TCustomForm* form) {
  for (Integer i = 0; i < form->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<T*>(form->Components(i))) return c;
  return nullptr;
}

// Clicks the radio button of an item through the input.
TDriverStep ClickItem(Integer index) {
  // The click is worked out inside an Inspect step because the button has no position until the
  // dialog is up.
  return TDriverStep::Inspect([index](TCustomForm* form) {
    TRadioGroup* group = FindOn<TRadioGroup>(form);
    ASSERT_NE(group, nullptr);
    TRadioButton* b = group->Buttons(index);
    ASSERT_NE(b, nullptr);
    // ClickAt takes form coordinates, so the point, 6 pixels in and halfway down the button, goes
    // from button to screen to form.
    TPoint p = form->ScreenToClient(b->ClientToScreen(TPoint{6, b->ClientHeight() / 2}));
    form->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
  });
}

// Counts calls of the show handler, to prove that a dialog ran it exactly once.
struct TShowLog : TObject {
  Integer Shown = 0;
  void OnShow(TObject*) { ++Shown; }
};

}  // namespace

TEST(RadioChoice, OkAnswersTheChosenItemAndQuotedItemsStayWhole) {
  TModalDriver driver;
  std::vector<String> items;
  // Neither an item index nor the -1 for no selection, so a later match proves that the inspection
  // ran.
  Integer startIndex = -2;
  // The steps are queued before the dialog opens, since the call below does not return until it
  // closes. The inspection comes first and so sees the selection as passed in, before the click on
  // item 2.
  driver.Expect("TForm", {TDriverStep::Inspect([&](TCustomForm* form) {
                            EXPECT_EQ(form->Caption(), "选择方式");
                            TRadioGroup* group = FindOn<TRadioGroup>(form);
                            for (Integer i = 0; i < group->Items()->Count(); ++i) items.push_back(group->Items()->Strings(i));
                            startIndex = group->ItemIndex();
                            EXPECT_EQ(group->Align(), TAlign::alClient);
                            TRkPanel* panel = FindOn<TRkPanel>(form);
                            ASSERT_NE(panel, nullptr);
                            EXPECT_EQ(panel->Height(), 40);
                          }),
                          ClickItem(2), TDriverStep::Click("确定")});
  // Goes in as the preselected item and comes out as the chosen one: 1 before, 2 after OK.
  Integer index = 1;
  TShowLog log;
  // The quotes keep the item with a space in one piece and are themselves removed, giving three
  // items.
  EXPECT_TRUE(RkRadioBtnSelect(index, "选择方式", "按单据,按商品,\"按 日期\"", TNotifyEvent(&log, &TShowLog::OnShow)));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(items, (std::vector<String>{"按单据", "按商品", "按 日期"}));
  EXPECT_EQ(startIndex, 1);
  EXPECT_EQ(log.Shown, 1);
}

TEST(RadioChoice, CancelEscapeOrOkWithNothingSelectedLeaveTheIndex) {
  struct Case {
    Integer Start;
    std::vector<TDriverStep> Steps;
  };
  std::vector<Case> cases;
  cases.push_back({1, {TDriverStep::Click("取消")}});
  cases.push_back({1, {TDriverStep::Key(VK_ESCAPE)}});
  // The selection moves to item 1 before the form is closed, yet the caller's index must remain 0.
  cases.push_back({0, {ClickItem(1), TDriverStep::Close()}});
  cases.push_back({7, {TDriverStep::Click("确定")}});   // outside the items: nothing selected
  cases.push_back({-1, {TDriverStep::Click("确定")}});
  for (Case& c : cases) {
    TModalDriver driver;
    Integer selected = -5;
    // Runs ahead of the case's own steps, so it records the starting selection and not the result
    // of a click.
    std::vector<TDriverStep> steps{TDriverStep::Inspect([&](TCustomForm* form) {
      selected = FindOn<TRadioGroup>(form)->ItemIndex();
    })};
    steps.insert(steps.end(), c.Steps.begin(), c.Steps.end());
    driver.Expect("TForm", steps);
    Integer index = c.Start;
    EXPECT_FALSE(RkRadioBtnSelect(index, "选择", "甲,乙,丙", TNotifyEvent())) << c.Start;
    EXPECT_EQ(index, c.Start);
    // With three items only 0 to 2 can be selected: a start of 7 shows as -1 in the group, while
    // the caller's variable still holds 7.
    EXPECT_EQ(selected, c.Start >= 0 && c.Start < 3 ? c.Start : -1) << c.Start;
    // Nothing pending means that the dialog really opened and consumed its steps.
    EXPECT_EQ(driver.Pending(), 0u);
  }
}

// Enter confirms without touching the radio buttons, so the answer is true and the index stays at
// the preselected 2.
TEST(RadioChoice, EnterPressesTheDefaultOk) {
  TModalDriver driver;
  driver.Expect("TForm", {TDriverStep::Key(VK_RETURN)});
  Integer index = 2;
  EXPECT_TRUE(RkRadioBtnSelect(index, "选择", "甲,乙,丙", TNotifyEvent()));
  EXPECT_EQ(index, 2);
}

TEST(MemoViewer, ShowsTheTextThenTheMemoLinesReadOnlyAndClosesWithEscOrOk) {
  // The holder form owns the source memo and is never shown; it only has to outlive the dialogs
  // that copy from it.
  TOwned<TForm> holder(CreateNewForm<TForm>(Application));
  TMemo* source = Create<TMemo>(holder.get());
  source->Lines()->Add("第一行");
  source->Lines()->Add("second");
  struct Case {
    const char* Text;
    TDriverStep Close;
    std::vector<String> Lines;
  } cases[] = {
      {"说明", TDriverStep::Key(VK_ESCAPE), {"说明", "第一行", "second"}},
      {"", TDriverStep::Click("确定"), {"第一行", "second"}},  // exactly the memo's lines
      {"a\r\nb", TDriverStep::Key(VK_RETURN), {"a", "b", "第一行", "second"}},
  };
  // All cases read the same source memo, so the second and third also show that earlier viewings
  // added nothing to it.
  for (Case& c : cases) {
    TModalDriver driver;
    std::vector<String> lines;
    driver.Expect("TForm", {TDriverStep::Inspect([&](TCustomForm* form) {
                              EXPECT_EQ(form->Caption(), "查看");
                              EXPECT_EQ(form->Width(), 435);
                              EXPECT_EQ(form->Height(), 548);
                              TMemo* memo = FindOn<TMemo>(form);
                              ASSERT_NE(memo, nullptr);
                              EXPECT_TRUE(memo->ReadOnly());
                              // Lines are gathered before "x" is typed; they show the text as
                              // opened, and the ReadOnly check above covers the typing.
                              for (Integer i = 0; i < memo->Lines()->Count(); ++i) lines.push_back(memo->Lines()->Strings(i));
                              TRKBitbtn* ok = FindOn<TRKBitbtn>(form);
                              ASSERT_NE(ok, nullptr);
                              EXPECT_EQ(ok->Left(), 150);
                              EXPECT_EQ(ok->Top(), 10);
                              EXPECT_EQ(FindOn<TRkPanel>(form)->Height(), 41);
                            }),
                            TDriverStep::Type("x"), c.Close});
    rkMemoShow("查看", c.Text, source, TNotifyEvent());
    EXPECT_EQ(lines, c.Lines) << c.Text;
    EXPECT_EQ(driver.Pending(), 0u);
  }
  // Without a memo: the text alone; the show handler runs.
  TModalDriver driver;
  TShowLog log;
  // A null source is allowed: no memo lines are appended and the dialog still opens and closes
  // normally.
  driver.Expect("TForm", {TDriverStep::Click("确定")});
  rkMemoShow("查看", "只有文字", nullptr, TNotifyEvent(&log, &TShowLog::OnShow));
  EXPECT_EQ(log.Shown, 1);
}
