// The labelled empty date (read-only switched on and off, its live label,
// date texts), the date, bit-button and panel factories, and the bit
// button whose user lacks its right.
#include <gtest/gtest.h>

#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/tests/EditFormFixture.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Puts one captioned, enabled date at 100, 50 on the fixture's form. Tests that need other
// controls add them beside it.
class LabelDateTest : public BizFormTest {
 protected:
  void SetUp() override {
    BizFormTest::SetUp();
    Date = Add<TRKLabelEmptyDate>("dtStart", 100, 50, 186, 21);
    Date->SetCaption("开始日期");
    // The forms set the redeclared Enabled.
    Date->SetEnabled(true);
  }
  TRKLabelEmptyDate* Date = nullptr;
};

// Counts the clicks that get through to a button's OnClick.
struct TClicks : TObject {
  Integer Count = 0;
  void Clicked(TObject*) { ++Count; }
};

}  // namespace

TEST_F(LabelDateTest, ReadOnlyOffGivesBackWhatOnTook) {
  // The label is 48 wide and 12 high: 100 - 48 - 3 gives 49, and 50 + (21 - 12) / 2 gives 54.
  EXPECT_EQ((TPoint{Date->EditLabel()->Left(), Date->EditLabel()->Top()}), (TPoint{49, 54}));
  // Read-only reaches the picker, the check box and the label as well as the control, so each is
  // checked on the way in and on the way back.
  Date->SetReadOnly(true);
  EXPECT_FALSE(Date->Enabled());
  EXPECT_FALSE(Date->Picker()->Enabled());
  EXPECT_FALSE(Date->CheckBox()->Enabled());
  EXPECT_FALSE(Date->EditLabel()->Enabled()) << "read-only greys the label";
  Date->SetReadOnly(false);
  EXPECT_TRUE(Date->Enabled());
  EXPECT_TRUE(Date->Picker()->Enabled());
  EXPECT_TRUE(Date->CheckBox()->Enabled());
  EXPECT_TRUE(Date->EditLabel()->Enabled());
  EXPECT_TRUE(Date->TotalEnabled());

  // A date its form disabled stays disabled through read-only on and off,
  // and its label stays live for a click.
  Date->SetEnabled(false);
  // Enabled was already false here, so switching read-only off must restore false and not simply
  // enable the date.
  Date->SetReadOnly(true);
  Date->SetReadOnly(false);
  EXPECT_FALSE(Date->Enabled());
  EXPECT_TRUE(Date->EditLabel()->Enabled());
  Show();
  Date->OnLabelClick = TNotifyEvent(&Log, &TBizEventLog::LabelClick);
  ClickIn(Date->EditLabel(), 3, 3);
  EXPECT_EQ(Log.Events, (std::vector<String>{"label 开始日期"}));
}

// An unticked date has an empty text and a disabled picker. Enabling the control must not wake the
// picker, or a blank date could be edited while still unticked.
TEST_F(LabelDateTest, UntickedStaysBlankThroughEnabling) {
  Date->SetChecked(false);
  Date->SetEnabled(false);
  Date->SetEnabled(true);
  EXPECT_EQ(Date->GetDateStr(), "");
  EXPECT_FALSE(Date->Picker()->Enabled()) << "the blank state is applied again";
  EXPECT_EQ(Date->Cover()->Left(), 18);
}

TEST_F(LabelDateTest, DateTextsOutsideTheCalendarAreIgnoredWithoutAMessage) {
  Date->SetDate(EncodeDate(2023, 3, 1));
  // The cases run in order on one control, so a refused text leaves the last accepted date. The
  // first three all show 2023-03-01; the last two are real days, 2024 being a leap year, and
  // replace it.
  struct TCase {
    const char* Text;
    const char* Shown;
  };
  for (const TCase& c : {TCase{"2023-02-30", "2023-03-01"}, {"2023-13-01", "2023-03-01"}, {"abc", "2023-03-01"},
                         {"1899-12-31", "1899-12-31"}, {"2024-02-29", "2024-02-29"}}) {
    Date->SetDateStr(c.Text);
    EXPECT_EQ(Date->GetDateStr(), c.Shown) << c.Text;
  }
  EXPECT_EQ(Date->GetDate(), EncodeDate(2024, 2, 29));
  Date->SetDateStr("1899-12-31");
  // Dates are day counts in which 1899-12-30 is 0, so the following day is 1.0. An early date like
  // this is a value and not a sign of blank.
  EXPECT_EQ(Date->GetDate(), 1.0);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(LabelDateTest, FactoriesSetWhatTheyAreGiven) {
  TRKLabelEmptyDate* d = nullptr;
  CreateLabelDate(d, Form.get(), Form.get(), 60, 100, 0, "结束日期", true);
  EXPECT_EQ(d->Owner(), Form.get());
  EXPECT_EQ(d->Parent(), Form.get());
  // TRect serves here only to compare four numbers at once: left, top, width and height, not
  // edges. The width passed was 0, which keeps the default of 186.
  EXPECT_EQ((TRect{d->Left(), d->Top(), d->Width(), d->Height()}), (TRect{60, 100, 186, 21}));
  EXPECT_EQ(d->Caption(), "结束日期");
  TRKLabelEmptyDate* d2 = nullptr;
  // A width other than 0 is taken as given, and creating the date hidden hides its label too.
  CreateLabelDate(d2, Form.get(), Form.get(), 60, 130, 150, "", false);
  EXPECT_EQ(d2->Width(), 150);
  EXPECT_FALSE(d2->Visible());
  EXPECT_FALSE(d2->EditLabel()->Visible());

  TRKBitbtn* b = nullptr;
  CreateBitBtn(b, Form.get(), Form.get(), 10, 200, 0, "确定");
  EXPECT_EQ(b->Caption(), "确定");
  EXPECT_EQ((TPoint{b->Left(), b->Top()}), (TPoint{10, 200}));
  // Read before b is passed to the factory again, since the second call leaves b pointing at the
  // button that is 90 wide.
  Integer defaultWidth = b->Width();
  CreateBitBtn(b, Form.get(), Form.get(), 10, 230, 90, "取消");
  EXPECT_EQ(b->Width(), 90);
  EXPECT_GT(defaultWidth, 0);

  TRkPanel* p = nullptr;
  CreatePanel(p, Form.get(), Form.get(), 40, 300, TAlign::alBottom);
  EXPECT_EQ(p->Caption(), "");
  // The first number passed is the height, the dimension that still counts when the panel is
  // aligned to the bottom.
  EXPECT_EQ(p->Height(), 40);
  EXPECT_EQ(p->Align(), TAlign::alBottom);
  EXPECT_EQ(p->BevelInner(), TBevelCut::bvNone);
  EXPECT_EQ(p->BevelOuter(), TBevelCut::bvNone);
}

TEST_F(LabelDateTest, ABitButtonWithoutTheRightTellsSoAndDoesNotClick) {
  auto* b = Add<TGRkBitbtn>("btnSave", 10, 100, 75, 25);
  b->SetBtnType(TBtnType::btOK);
  EXPECT_EQ(b->Caption(), "确定(&O)");
  b->SetBtnType(TBtnType::btAdd);
  EXPECT_EQ(b->Caption(), "确定(&O)") << "kinds without a caption leave it";
  EXPECT_EQ(b->GetBtnTypeOrd(), 4);
  TClicks clicks;
  b->OnClick = TNotifyEvent(&clicks, &TClicks::Clicked);
  Show();
  // With the tip on, a click shows the message and OnClick is not called. The button still looks
  // enabled and takes the click, so the user learns why nothing happens.
  b->SetTip(true);
  ClickIn(b, 20, 10);
  EXPECT_EQ(clicks.Count, 0);
  EXPECT_EQ(BoxTexts(), (std::vector<String>{"提示|你没有使用此项功能的权限！"}));
  ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(RecordedMessageBoxes()[0].Icon(), MB_ICONINFORMATION);
  // With the tip off the same click reaches OnClick, and the number of boxes stays at 1 from
  // before.
  b->SetTip(false);
  ClickIn(b, 20, 10);
  EXPECT_EQ(clicks.Count, 1);
  EXPECT_EQ(RecordedMessageBoxes().size(), 1u);
}

TEST_F(LabelDateTest, BoundDateTakesItsStartAndEndCaptions) {
  auto* d = Add<TGLabelEmptyDate>("dtEnd", 100, 100, 186, 21);
  d->SetDateType(TDateType::dtStartDate);
  EXPECT_EQ(d->Caption(), "开始日期");
  // A plain date type brings no caption of its own, so the start caption set before it remains.
  d->SetDateType(TDateType::dtDate);
  EXPECT_EQ(d->Caption(), "开始日期");
  d->SetDateType(TDateType::dtEndDate);
  EXPECT_EQ(d->Caption(), "结束日期");
  d->SetCanModifyCaption(true);
  // Colours hold blue in the high byte, so this is pure blue. With the hand cursor and underline
  // the caption looks like a link; switching the property off returns it to plain black.
  EXPECT_EQ(d->EditLabel()->Font()->Color(), TColor(0xFF0000));
  EXPECT_EQ(d->EditLabel()->Cursor(), crHandPoint);
  EXPECT_TRUE(d->EditLabel()->Font()->Style().Contains(TFontStyle::fsUnderline));
  d->SetCanModifyCaption(false);
  EXPECT_EQ(d->EditLabel()->Font()->Color(), clBlack);
  EXPECT_FALSE(d->EditLabel()->Font()->Style().Contains(TFontStyle::fsUnderline));
}
