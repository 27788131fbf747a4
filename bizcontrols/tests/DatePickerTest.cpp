// The blank-able date picker driven through input on a shown form: the
// check box by click and Space, End, the date text, the quick buttons of
// the drop-down calendar on a clock the test sets, typing parts, and the
// refused moment before 1899-12-30.
#include <gtest/gtest.h>

#include "bizcontrols/rkbasiccomponentPickers.h"
#include "platform/rtl/DateUtils.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Windows.h"

namespace {

struct TPickerLog : TObject {
  std::vector<String> Events;
  void Next(TObject*) { Events.push_back("next"); }
  void Changed(TObject* s) { Events.push_back(dynamic_cast<TRkDateTimePicker*>(s) ? "change picker" : "change"); }
  void Week(TObject* s) { Events.push_back(dynamic_cast<TRKDatePicker*>(s) ? "week composite" : "week"); }
  void Month(TObject* s) { Events.push_back(dynamic_cast<TRKDatePicker*>(s) ? "month composite" : "month"); }
  Integer Count(const String& e) const { return Integer(std::count(Events.begin(), Events.end(), e)); }
};

class DatePickerTest : public testing::Test {
 protected:
  void SetUp() override {
    SetToday(2024, 5, 15);  // a Wednesday
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 400, 300);
    Other = Create<TEdit>(Form.get());
    Other->SetParent(Form.get());
    Other->SetBounds(10, 200, 100, 21);
    Picker = Create<TRKDatePicker>(Form.get());
    Picker->SetParent(Form.get());
    Picker->SetBounds(10, 10, 186, 21);
    Picker->SetDPEnabled(true);
    Picker->SetDate(EncodeDate(2024, 1, 15));
    Picker->OnReturnNextCom = TNotifyEvent(&Log, &TPickerLog::Next);
    Picker->OnDateChange = TNotifyEvent(&Log, &TPickerLog::Changed);
    Picker->SetOnWeekClick(TNotifyEvent(&Log, &TPickerLog::Week));
    Picker->SetOnMonthClick(TNotifyEvent(&Log, &TPickerLog::Month));
    Form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
    Sys().SetNow(0);
  }
  static void SetToday(Word y, Word m, Word d) { Sys().SetNow(EncodeDate(y, m, d) + 0.4); }
  void ClickAt(Integer x, Integer y) { Form->PerformInput(TDriverStep::ClickAt(x, y).Action); }
  // A click at a client point of a control (also of a pop-up window).
  void ClickOn(TControl* c, Integer x, Integer y) {
    TPoint p = Form->ScreenToClient(c->ClientToScreen(TPoint{x, y}));
    ClickAt(p.X, p.Y);
  }
  void Key(uint32_t vk, uint32_t shift = 0) { Form->PerformInput(TDriverStep::Key(vk, shift).Action); }
  void Type(const String& text) {
    TDriverStep s = TDriverStep::Type(text);
    s.Action.Text = s.Text.c_str();
    Form->PerformInput(s.Action);
  }
  void ClickYear() { ClickOn(Picker->Picker(), Picker->Picker()->CheckboxRect().Right + 8, 8); }
  // Drops the calendar down with F4 from the focused picker and clicks a
  // quick button.
  void QuickButton(bool month) {
    ClickYear();
    Key(VK_F4);
    ASSERT_TRUE(Picker->Picker()->DroppedDown());
    TButton* b = month ? Picker->Picker()->CurMonthBtn() : Picker->Picker()->CurWeekBtn();
    ASSERT_NE(b, nullptr);
    ClickOn(b, 15, 10);
  }

  TOwned<TForm> Form;
  TEdit* Other = nullptr;
  TRKDatePicker* Picker = nullptr;
  TPickerLog Log;
};

}  // namespace

TEST_F(DatePickerTest, UntickingByClickBlanksAndCoversTickingShowsTheDateAgainWithNoKeyHeld) {
  ClickYear();
  ASSERT_TRUE(Picker->Picker()->Focused());
  ClickOn(Picker->CheckBox(), 7, 8);
  EXPECT_FALSE(Picker->Checked());
  EXPECT_TRUE(Picker->GetBlank());
  EXPECT_EQ(Picker->GetDateStr(), "");
  EXPECT_FALSE(Picker->Picker()->Enabled());
  EXPECT_EQ(Picker->Cover()->Left(), 18);
  EXPECT_TRUE(Picker->Cover()->Visible());

  ClickOn(Picker->CheckBox(), 7, 8);
  EXPECT_TRUE(Picker->Checked());
  EXPECT_EQ(Picker->GetDateStr(), "2024-01-15");
  EXPECT_TRUE(Picker->Picker()->Enabled());
  EXPECT_EQ(Picker->Cover()->Left(), 200);
  EXPECT_TRUE(Picker->Picker()->Focused());
  // The injected Right arrow moved on from the year, pressed and released.
  EXPECT_EQ(Picker->Picker()->SelectedPart(), 1);
  EXPECT_GE(GetKeyState(VK_RIGHT), 0);
}

TEST_F(DatePickerTest, SpaceInThePickerTogglesTheBoxMovesTheFocusToItAndAsksForTheNextControlWhenBlank) {
  ClickYear();
  Key(VK_SPACE);
  EXPECT_FALSE(Picker->Checked());
  EXPECT_EQ(Picker->GetDateStr(), "");
  EXPECT_TRUE(Picker->CheckBox()->Focused());
  EXPECT_EQ(Log.Count("next"), 1);
  // Space on the box ticks it again: the picker takes the focus back.
  Key(VK_SPACE);
  EXPECT_TRUE(Picker->Checked());
  EXPECT_EQ(Picker->GetDateStr(), "2024-01-15");
  EXPECT_TRUE(Picker->Picker()->Focused());
  EXPECT_EQ(Log.Count("next"), 1);
  EXPECT_GE(GetKeyState(VK_RIGHT), 0);
  EXPECT_GE(GetKeyState(VK_SPACE), 0);
}

TEST_F(DatePickerTest, EndInTheFocusedPickerChangesNothingWhileHomeStillWorks) {
  ClickYear();
  Key(VK_RIGHT);
  Key(VK_RIGHT);  // the day
  ASSERT_EQ(Picker->Picker()->SelectedPart(), 2);
  Key(VK_END);
  EXPECT_EQ(Picker->GetDateStr(), "2024-01-15");
  EXPECT_EQ(Log.Count("change picker"), 0);
  Key(VK_HOME);  // the platform's first day
  EXPECT_EQ(Picker->GetDateStr(), "2024-01-01");
  EXPECT_EQ(Log.Count("change picker"), 1);
}

TEST_F(DatePickerTest, SetDateStrTakesOnlyValidDates) {
  struct Case {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"2024-02-30", "2024-01-15"},  // no such day: ignored
      {"2023-02-29", "2024-01-15"},  // no leap year
      {"2024-02-29", "2024-02-29"},
      {"2023-02-30", "2024-02-29"},
      {"", "2024-02-29"},
      {"2024/3/1", "2024-02-29"},
      {"1899-12-31", "1899-12-31"},  // day 1 of the calendar is a date like any other
  };
  for (const Case& c : cases) {
    Picker->SetDateStr(c.Text);
    EXPECT_EQ(Picker->GetDateStr(), c.Expected) << c.Text;
  }
  EXPECT_EQ(Picker->GetDate(), 1.0);
  // Unticked, the text is empty whatever the date.
  Picker->SetChecked(false);
  Picker->SetDateStr("2024-03-01");
  EXPECT_EQ(Picker->GetDateStr(), "");
  Picker->SetChecked(true);
  EXPECT_EQ(Picker->GetDateStr(), "2024-03-01");
}

TEST_F(DatePickerTest, ThisWeekGivesTheMondayOfTheWeekOnAClockTheTestSets) {
  struct Case {
    Word Y, M, D;
    const char* Monday;
  } cases[] = {
      {2024, 5, 15, "2024-05-13"},  // Wednesday: two days before
      {2024, 5, 13, "2024-05-13"},  // Monday: that day
      {2024, 5, 19, "2024-05-13"},  // Sunday: six days before
      {2024, 3, 3, "2024-02-26"},   // Sunday across a month end
  };
  for (const Case& c : cases) {
    SetToday(c.Y, c.M, c.D);
    Log.Events.clear();
    QuickButton(false);
    EXPECT_EQ(Picker->GetDateStr(), c.Monday) << c.D;
    EXPECT_EQ(Log.Count("week composite"), 1) << c.D;
    EXPECT_EQ(Log.Count("change picker"), 1) << c.D;
    // Escape on the quick button closes the calendar; the picker has the
    // focus again.
    Key(VK_ESCAPE);
    EXPECT_FALSE(Picker->Picker()->DroppedDown());
    EXPECT_TRUE(Picker->Picker()->Focused());
  }
}

TEST_F(DatePickerTest, ThisMonthGivesItsFirstDayAndTheCalendarFollows) {
  SetToday(2024, 7, 31);
  QuickButton(true);
  EXPECT_EQ(Picker->GetDateStr(), "2024-07-01");
  EXPECT_EQ(Log.Count("month composite"), 1);
  TSystemTime st;
  HWND calendar = HWND(Picker->Picker()->Perform(DTM_GETMONTHCAL));
  ASSERT_NE(calendar, 0u);
  SendMessage(calendar, MCM_GETCURSEL, 0, reinterpret_cast<intptr_t>(&st));
  EXPECT_EQ(st.wYear, 2024);
  EXPECT_EQ(st.wMonth, 7);
  EXPECT_EQ(st.wDay, 1);
  // The quick buttons are made anew at every drop-down.
  Key(VK_ESCAPE);
  EXPECT_FALSE(Picker->Picker()->DroppedDown());
  TButton* before = Picker->Picker()->CurMonthBtn();
  QuickButton(true);
  EXPECT_NE(Picker->Picker()->CurMonthBtn(), before);
  EXPECT_EQ(Picker->Picker()->CurWeekBtn()->Left(), Picker->Picker()->Calendar()->Width() - 62);
  EXPECT_EQ(Picker->Picker()->CurMonthBtn()->Left(), 30);
}

TEST_F(DatePickerTest, SettingTheDateWhileDroppedDownMovesTheCalendarAndCountsAsAChange) {
  ClickYear();
  Key(VK_F4);
  ASSERT_TRUE(Picker->Picker()->DroppedDown());
  Log.Events.clear();
  Picker->SetDate(EncodeDate(2024, 9, 9));
  EXPECT_EQ(Picker->GetDateStr(), "2024-09-09");
  EXPECT_EQ(Log.Count("change picker"), 1);
  TSystemTime st;
  SendMessage(HWND(Picker->Picker()->Perform(DTM_GETMONTHCAL)), MCM_GETCURSEL, 0, reinterpret_cast<intptr_t>(&st));
  EXPECT_EQ(st.wMonth, 9);
  EXPECT_EQ(st.wDay, 9);
}

TEST_F(DatePickerTest, TypingAYearMovesTheSelectionOnToTheMonth) {
  ClickYear();
  ASSERT_EQ(Picker->Picker()->SelectedPart(), 0);
  Type("2023");
  EXPECT_EQ(Picker->GetDateStr(), "2023-01-15");
  EXPECT_EQ(Picker->Picker()->SelectedPart(), 1);
  Type("11");
  EXPECT_EQ(Picker->GetDateStr(), "2023-11-15");
  EXPECT_EQ(Picker->Picker()->SelectedPart(), 2);
  EXPECT_GE(GetKeyState(VK_RIGHT), 0);
  EXPECT_EQ(Log.Count("change picker"), 2);
}

TEST_F(DatePickerTest, AMomentBefore1899_12_30IsRefusedAndTheOldDateShowsAgain) {
  ClickYear();
  Type("1899");  // 1899-01-15: before the calendar's day 0
  EXPECT_EQ(Picker->GetDateStr(), "2024-01-15");
  EXPECT_EQ(Picker->Picker()->DateText(), "2024-01-15");
  EXPECT_EQ(Log.Count("change picker"), 0);
  EXPECT_EQ(Picker->Picker()->SelectedPart(), 0);
  // 1899-12-30 at midnight is refused too; the next day is taken.
  Picker->SetDate(EncodeDate(1900, 12, 30));
  Type("1899");
  EXPECT_EQ(Picker->GetDateStr(), "1900-12-30");
  Picker->SetDate(EncodeDate(1900, 12, 31));
  ClickYear();
  Type("1899");
  EXPECT_EQ(Picker->GetDateStr(), "1899-12-31");
}

TEST_F(DatePickerTest, EnterAsksForTheNextControlAndKeysReachOnKeyDownWithTheComposite) {
  struct TKeys : TObject {
    std::vector<std::pair<TObject*, Word>> Seen;
    void Down(TObject* s, Word& k, TShiftState) { Seen.emplace_back(s, k); }
  } keys;
  Picker->OnKeyDown = TKeyEvent(&keys, &TKeys::Down);
  ClickYear();
  Key(VK_RETURN);
  EXPECT_EQ(Log.Count("next"), 1);
  ASSERT_FALSE(keys.Seen.empty());
  EXPECT_EQ(keys.Seen.back().first, Picker);
  EXPECT_EQ(keys.Seen.back().second, VK_RETURN);
}

TEST_F(DatePickerTest, WithoutBlanksTheBoxAndCoverAreHiddenAndTheFocusColourFollowsEntering) {
  Picker->SetAllowBlank(false);
  EXPECT_FALSE(Picker->CheckBox()->Visible());
  EXPECT_FALSE(Picker->Cover()->Visible());
  EXPECT_FALSE(Picker->Picker()->ShowCheckbox());
  Picker->SetFocusColor(clYellow);
  ClickYear();
  EXPECT_EQ(Picker->Picker()->Color(), clYellow);
  ClickOn(Other, 5, 5);
  EXPECT_NE(Picker->Picker()->Color(), clYellow);
}
