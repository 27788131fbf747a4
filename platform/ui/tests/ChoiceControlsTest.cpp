// Check boxes, radio groups, combo boxes, digits-only edits, the date
// picker and the scroll box, driven through input on a shown form.
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Windows.h"

namespace {

struct TChoiceEventLog {
  std::vector<String> Events;
  void Clicked(TObject* s) { Events.push_back("click " + static_cast<TComponent*>(s)->Name()); }
  void Changed(TObject* s) { Events.push_back("change " + static_cast<TComponent*>(s)->Name()); }
  void Selected(TObject* s) { Events.push_back("select " + static_cast<TComponent*>(s)->Name()); }
};

class ChoiceControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 400, 300);
    ClearRecordedBeeps();
  }
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
  }
  template <class T>
  T* Add(const char* name, Integer x, Integer y, Integer w, Integer h, TWinControl* parent = nullptr) {
    T* c = Create<T>(Form.get());
    c->SetName(name);
    c->SetParent(parent ? parent : Form.get());
    c->SetBounds(x, y, w, h);
    return c;
  }
  void Click(Integer x, Integer y) { Form->PerformInput(TDriverStep::ClickAt(x, y).Action); }
  void Key(uint32_t vk, uint32_t shift = 0) { Form->PerformInput(TDriverStep::Key(vk, shift).Action); }
  void Type(const String& text) {
    TDriverStep s = TDriverStep::Type(text);
    s.Action.Text = s.Text.c_str();
    Form->PerformInput(s.Action);
  }

  TOwned<TForm> Form;
  TChoiceEventLog Log;
};

}  // namespace

TEST_F(ChoiceControlsTest, CheckBoxTogglesOnClickAndSpaceAndClicksOnEveryChange) {
  auto* edit = Add<TEdit>("Edit1", 10, 100, 80, 21);
  auto* box = Add<TCheckBox>("chkMatchAll", 10, 10, 100, 17);
  box->SetCaption("完全匹配");
  box->OnClick = TNotifyEvent(&Log, &TChoiceEventLog::Clicked);
  Form->Show();
  Click(20, 18);
  EXPECT_TRUE(box->Checked());
  EXPECT_TRUE(box->Focused());
  Key(VK_SPACE);
  EXPECT_FALSE(box->Checked());
  // A press that leaves the box before release does not toggle.
  Form->PerformInput(TDriverStep::MouseDown(20, 18).Action);
  Form->PerformInput(TDriverStep::MouseUp(300, 200).Action);
  EXPECT_FALSE(box->Checked());
  // Grayed comes between unchecked and checked when allowed.
  box->SetAllowGrayed(true);
  Click(20, 18);
  EXPECT_EQ(box->State(), TCheckBoxState::cbGrayed);
  Click(20, 18);
  EXPECT_EQ(box->State(), TCheckBoxState::cbChecked);
  // From code it clicks too (the locate dialog sets it for numeric columns).
  box->SetChecked(false);
  EXPECT_EQ(Log.Events.size(), 5u);
  (void)edit;
}

TEST_F(ChoiceControlsTest, RadioGroupChoosesByClickAndArrowsAndCountsItemIndexFromCodeAsAClick) {
  auto* group = Add<TRadioGroup>("rgRangeOption", 10, 10, 157, 89);
  group->SetCaption("查找范围");
  group->OnClick = TNotifyEvent(&Log, &TChoiceEventLog::Clicked);
  group->Items()->Add("全部范围");
  group->Items()->Add("当前光标向下");
  group->Items()->Add("当前光标向上");
  Form->Show();
  ASSERT_NE(group->Buttons(2), nullptr);
  EXPECT_EQ(group->Buttons(1)->Caption(), "当前光标向下");
  group->SetItemIndex(0);
  EXPECT_EQ(Log.Events, std::vector<String>{"click rgRangeOption"});
  // A click on the third button.
  TPoint b = group->Buttons(2)->ClientOriginInForm();
  Click(b.X + 5, b.Y + 8);
  EXPECT_EQ(group->ItemIndex(), 2);
  EXPECT_TRUE(group->Buttons(2)->Checked());
  EXPECT_FALSE(group->Buttons(0)->Checked());
  // Up moves the focus to the button above and checks it.
  Key(VK_UP);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_TRUE(group->Buttons(1)->Focused());
  EXPECT_EQ(Log.Events.size(), 3u);
  // Out of range: nothing is checked; no click.
  group->SetItemIndex(7);
  EXPECT_EQ(group->ItemIndex(), -1);
  EXPECT_EQ(Log.Events.size(), 3u);
  // New items rebuild the buttons.
  group->Items()->Delete(2);
  EXPECT_EQ(group->Buttons(2), nullptr);
}

TEST_F(ChoiceControlsTest, ComboBoxDropsDownAndChoosesWithObjectsAndKeysSelectDirectly) {
  auto* edit = Add<TEdit>("edtLocate", 200, 28, 100, 21);
  auto* combo = Add<TComboBox>("cbbLocate", 16, 28, 121, 21);
  combo->SetStyle(TComboBoxStyle::csDropDownList);
  TObject tags[3];
  combo->Items()->AddObject("单价", &tags[0]);
  combo->Items()->AddObject("名称", &tags[1]);
  combo->Items()->AddObject("数量", &tags[2]);
  combo->OnChange = TNotifyEvent(&Log, &TChoiceEventLog::Changed);
  Form->Show();

  // A press drops the list below the box; a click on an item chooses it.
  Click(30, 35);
  ASSERT_TRUE(combo->DroppedDown());
  TCustomListBox* list = combo->DropDownList();
  EXPECT_TRUE(list->IsPopup());
  EXPECT_EQ(list->Top(), combo->ClientToScreen({0, 0}).Y + 21 - 2);
  TPoint item1 = Form->ScreenToClient(list->ClientToScreen({5, list->ItemHeight() + 3}));
  Click(item1.X, item1.Y);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Text(), "名称");
  EXPECT_EQ(combo->Items()->GetObject(combo->ItemIndex()), &tags[1]);
  EXPECT_EQ(Log.Events, std::vector<String>{"change cbbLocate"});

  // Down selects directly; F4 drops down; Escape closes without choosing.
  Key(VK_DOWN);
  EXPECT_EQ(combo->ItemIndex(), 2);
  Key(VK_F4);
  ASSERT_TRUE(combo->DroppedDown());
  Key(VK_UP);
  Key(VK_ESCAPE);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), 2);
  // Alt+Down, Up, Enter chooses.
  Key(VK_DOWN, 4);
  Key(VK_UP);
  Key(VK_RETURN);
  EXPECT_EQ(combo->ItemIndex(), 1);
  // A press elsewhere closes the list without choosing.
  Click(30, 35);
  ASSERT_TRUE(combo->DroppedDown());
  Click(250, 200);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), 1);
  // From code: no event.
  combo->SetItemIndex(0);
  EXPECT_EQ(Log.Events.size(), 3u);
  // Typing a first letter selects (the GBK lead byte counts as one).
  combo->Items()->Add("abc");
  Type("a");
  EXPECT_EQ(combo->Text(), "abc");
  // With OnSelect assigned the user's choice runs it instead of OnChange.
  combo->OnSelect = TNotifyEvent(&Log, &TChoiceEventLog::Selected);
  Key(VK_HOME);
  EXPECT_EQ(Log.Events.back(), "select cbbLocate");
  (void)edit;
}

TEST_F(ChoiceControlsTest, DigitsOnlyEditRefusesEverythingElseWithABeep) {
  auto* edit = Add<TEdit>("edtRowNo", 72, 16, 135, 21);
  edit->SetText("");
  Form->Show();
  SetWindowLong(edit->Handle(), GWL_STYLE, GetWindowLong(edit->Handle(), GWL_STYLE) | ES_NUMBER);
  Click(80, 20);
  Type("1a2-.3中");
  EXPECT_EQ(edit->Text(), "123");
  EXPECT_EQ(RecordedBeeps().size(), 5u);  // a, -, . and both bytes of 中
  Key(VK_BACK);
  EXPECT_EQ(edit->Text(), "12");
}

TEST_F(ChoiceControlsTest, DatePickerTypesAndStepsPartsAndReportsChanges) {
  auto* picker = Add<TDateTimePicker>("Picker", 10, 10, 120, 21);
  EXPECT_EQ(picker->Date(), Date());  // created with today
  picker->SetDate(EncodeDate(2024, 1, 31));
  picker->OnChange = TNotifyEvent(&Log, &TChoiceEventLog::Changed);
  Form->Show();
  EXPECT_EQ(picker->DateText(), "2024-01-31");
  Click(15, 20);  // on the year
  EXPECT_EQ(picker->SelectedPart(), 0);
  Key(VK_RIGHT);
  Key(VK_UP);  // February: the 31st is cut to the 29th
  EXPECT_EQ(picker->DateText(), "2024-02-29");
  Key(VK_DOWN);
  Key(VK_DOWN);  // wraps to December, keeps the day where it fits
  EXPECT_EQ(picker->DateText(), "2024-12-29");
  Key(VK_LEFT);
  Type("2023");  // four digits complete the year; the selection stays on it
  EXPECT_EQ(picker->DateText(), "2023-12-29");
  EXPECT_EQ(picker->SelectedPart(), 0);
  Key(VK_RIGHT);
  Type("05");
  Key(VK_RIGHT);
  Type("7");  // a day digit above 3 completes the day
  EXPECT_EQ(picker->DateText(), "2023-05-07");
  EXPECT_EQ(picker->Date(), EncodeDate(2023, 5, 7));
  EXPECT_GE(Log.Events.size(), 5u);
  for (const String& e : Log.Events) EXPECT_EQ(e, "change Picker");
}

TEST_F(ChoiceControlsTest, ScrollBoxFollowsItsChildrenAndScrollsThemByBarInput) {
  auto* box = Add<TScrollBox>("Box", 10, 10, 200, 100);
  auto* inner = Add<TPanel>("Inner", 0, 0, 150, 400, box);
  Form->Show();
  TControlScrollBar* vert = box->VertScrollBar();
  EXPECT_EQ(vert->Range(), 400);
  EXPECT_TRUE(vert->IsScrollBarVisible());
  EXPECT_FALSE(box->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(box->ClientHeight(), 96);  // a client edge of 2 on each side
  vert->SetPosition(50);
  EXPECT_EQ(inner->Top(), -50);
  // The bar's down arrow, pressed through input: one line (Increment) down.
  TPoint arrow = Form->ScreenToClient(box->ClientToScreen({box->ClientWidth() + 5, box->ClientHeight() - 5}));
  Click(arrow.X, arrow.Y);
  EXPECT_EQ(vert->Position(), 58);
  EXPECT_EQ(inner->Top(), -58);
  // The position stays within range; a shorter child shortens it.
  vert->SetPosition(10000);
  EXPECT_EQ(vert->Position(), 400 - 96);
  inner->SetHeight(200);
  EXPECT_EQ(vert->Range(), 200);
  EXPECT_EQ(vert->Position(), 200 - 96);
  EXPECT_EQ(inner->Top() + vert->Position(), 0);
}
