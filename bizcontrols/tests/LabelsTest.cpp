// The caption label beside its control: the placement numbers, the red
// mark, following the control, hiding, and a disabled edit's live label.
#include <gtest/gtest.h>

#include "bizcontrols/tests/EditFormFixture.h"

namespace {

// Puts one captioned edit on the form at 100, 50, sized 120 by 21. The expected positions in the
// tests below are worked out from these numbers.
class LabelsTest : public BizFormTest {
 protected:
  void SetUp() override {
    BizFormTest::SetUp();
    Edit = Add<TRKLabelBtnEdit>("edtBill", 100, 50, 120, 21);
    // Four double-byte characters: 48 by 12 in the house font.
    Edit->SetCaption("单据编号");
  }
  // Position of the caption label in form coordinates, since the form and not the edit is its
  // parent.
  TPoint LabelAt() const { return TPoint{Edit->EditLabel()->Left(), Edit->EditLabel()->Top()}; }

  TRKLabelBtnEdit* Edit = nullptr;
};

}  // namespace

TEST_F(LabelsTest, PlacementNumbers) {
  ASSERT_EQ(Edit->EditLabel()->Width(), 48);
  ASSERT_EQ(Edit->EditLabel()->Height(), 12);
  EXPECT_EQ(Edit->EditLabel()->Parent(), Form.get());
  // Left is 100 - 48 - 3, the edit's left less the label's width and the spacing. Top is 50 + (21
  // - 12) / 2, which centres the label on the edit.
  EXPECT_EQ(LabelAt(), (TPoint{49, 54}));
  Edit->SetDisplayStar(true);
  // The mark needs 5 pixels between label and edit, so the label moves from 49 to 44.
  EXPECT_EQ(LabelAt(), (TPoint{44, 54}));
  EXPECT_TRUE(Edit->MustLabel()->Visible());
  EXPECT_EQ(Edit->MustLabel()->Caption(), "*");
  EXPECT_EQ(Edit->MustLabel()->Font()->Color(), TColor(255));
  // The mark stands 8 left of the edit and 2 below its top.
  EXPECT_EQ((TPoint{Edit->MustLabel()->Left(), Edit->MustLabel()->Top()}), (TPoint{92, 52}));
  Edit->SetDisplayStar(false);
  EXPECT_FALSE(Edit->MustLabel()->Visible());
  Edit->SetLabelPosition(TLabelPosition::lpAbove);
  // Above is 50 - 12 - 3 = 35, with the left edges aligned. Below is 50 + 21 + 3 = 74, and right
  // is 100 + 120 + 3 = 223.
  EXPECT_EQ(LabelAt(), (TPoint{100, 35}));
  Edit->SetLabelPosition(TLabelPosition::lpBelow);
  EXPECT_EQ(LabelAt(), (TPoint{100, 74}));
  Edit->SetLabelPosition(TLabelPosition::lpRight);
  EXPECT_EQ(LabelAt(), (TPoint{223, 54}));
  // A new spacing moves the label at once: 100 + 120 + 10 = 230.
  Edit->SetLabelSpacing(10);
  EXPECT_EQ(LabelAt(), (TPoint{230, 54}));
}

TEST_F(LabelsTest, VerticalCentringRoundsTowardZero) {
  TRKBoundLabel* label = Edit->EditLabel();
  // AutoSize would return the label to the height of its text, so it is switched off before
  // heights are forced.
  label->SetAutoSize(false);
  label->SetHeight(14);
  // Setting the position again, even to the same value, places the label anew with its changed
  // height.
  Edit->SetLabelPosition(TLabelPosition::lpLeft);
  EXPECT_EQ(label->Top(), 53);  // 50 + 7 div 2
  label->SetHeight(24);
  Edit->SetLabelPosition(TLabelPosition::lpLeft);
  // A label taller than the edit gives a negative difference. Rounding toward zero makes -3 / 2
  // equal -1 and the top 49; rounding down would give 48.
  EXPECT_EQ(label->Top(), 49);  // 50 + (-3 div 2)
  // The same rule through the bare function: right edge 50 + 3 gives 53, and 10 + (21 - 24) / 2
  // gives 9.
  EXPECT_EQ(LabelPlace(TLabelPosition::lpRight, TRect{0, 10, 50, 31}, 20, 24, 3, 0), (TPoint{53, 9}));
}

TEST_F(LabelsTest, LabelFollowsMovesAndLongerCaptions) {
  Edit->SetDisplayStar(true);
  Edit->SetBounds(150, 80, 120, 21);
  // With the star shown the left is 150 - 48 - 3 - 5 = 94, so the mark's room is kept through a
  // move.
  EXPECT_EQ(LabelAt(), (TPoint{94, 84}));
  EXPECT_EQ((TPoint{Edit->MustLabel()->Left(), Edit->MustLabel()->Top()}), (TPoint{142, 82}));
  Edit->SetDisplayStar(false);
  Edit->SetCaption("往来单位名称");
  // Six double-byte characters at 12 pixels each. The label grows to the left, from 75 to 147, and
  // does not run into the edit at 150.
  EXPECT_EQ(Edit->EditLabel()->Width(), 72);
  // The right edge keeps the spacing to the control.
  EXPECT_EQ(Edit->EditLabel()->Left() + Edit->EditLabel()->Width(), 147);
}

TEST_F(LabelsTest, HidingHidesTheLabelButTheMarkFollowsDisplayStarOnly) {
  Edit->SetDisplayStar(true);
  Show();
  EXPECT_TRUE(Edit->EditLabel()->Visible());
  // Hiding the edit takes the caption label with it, but the mark answers only to SetDisplayStar
  // and remains.
  Edit->SetVisible(false);
  EXPECT_FALSE(Edit->EditLabel()->Visible());
  EXPECT_TRUE(Edit->MustLabel()->Visible());
  Edit->SetVisible(true);
  EXPECT_TRUE(Edit->EditLabel()->Visible());
  // The label can also be hidden on its own while the edit stays visible.
  Edit->SetLabelVisible(false);
  EXPECT_FALSE(Edit->EditLabel()->Visible());
}

// Disabling reaches the inner edit and button but not the label, whose click must still be
// reported.
TEST_F(LabelsTest, ADisabledEditKeepsALiveClickableLabel) {
  Edit->OnLabelClick = TNotifyEvent(&Log, &TBizEventLog::LabelClick);
  Show();
  Edit->SetEnabled(false);
  EXPECT_FALSE(Edit->Enabled());
  EXPECT_FALSE(Edit->TotalEnabled());
  EXPECT_FALSE(Edit->Edit()->Enabled());
  EXPECT_FALSE(Edit->Button()->Enabled());
  EXPECT_TRUE(Edit->EditLabel()->Enabled());
  // Inside the label, which covers 49 to 97 across and 54 to 66 down.
  Click(55, 58);
  EXPECT_EQ(Log.Events, std::vector<String>{"label 单据编号"});
  Edit->SetEnabled(true);
  EXPECT_TRUE(Edit->Edit()->Enabled());
  EXPECT_TRUE(Edit->EditLabel()->Enabled());
}

// The control drops its pointer when the label is freed from outside. Moving and captioning must
// then work without one, and the caption reads back empty because the label was what held it.
TEST_F(LabelsTest, FreeingTheLabelIsNoticed) {
  Edit->EditLabel()->Free();
  EXPECT_EQ(Edit->EditLabel(), nullptr);
  Edit->SetBounds(10, 10, 100, 21);
  Edit->SetCaption("x");
  EXPECT_EQ(Edit->Caption(), "");
}

TEST(LabelLabelTest, CaptionSplitorAndText) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  auto* l = Create<TRKLabelLabel>(form.get());
  l->SetLabelCaption("单号");
  l->SetLabelText("001");
  EXPECT_EQ(l->Caption(), "单号:001");
  // Changing the separator rebuilds the caption from the two stored parts; the default separator
  // is a colon.
  l->SetSplitor("");
  EXPECT_EQ(l->Caption(), "单号001");
  EXPECT_EQ(l->Font()->Name(), "新宋体");
  EXPECT_EQ(l->Font()->Size(), 9);
}

namespace {

// A form made from its builder, as every form of the system is: its
// controls are loading while the builder sets their captions.
class TLabelledForm : public TForm {
 public:
  using TForm::TForm;
  TRKLabelBtnEdit* edtMan = nullptr;
  TRKLabelBtnEdit* edtStar = nullptr;
  TRKLabelEmptyDate* dtbegin = nullptr;
  TRKLabelEmptyDate* dtend = nullptr;
  TRKLabelComBox* cmbKind = nullptr;
  // Static because it is registered as a plain function and receives the new form as root. The
  // cast relies on its being registered for this class alone.
  static void Build(TReader& r, TComponent* root) {
    auto* f = static_cast<TLabelledForm*>(root);
    f->SetBounds(0, 0, 600, 200);
    f->edtMan = r.Read<TRKLabelBtnEdit>("edtMan");
    f->edtMan->SetParent(f);
    f->edtMan->SetBounds(100, 10, 100, 20);
    f->edtMan->SetCaption("经手人");
    f->edtStar = r.Read<TRKLabelBtnEdit>("edtStar");
    f->edtStar->SetParent(f);
    f->edtStar->SetBounds(300, 10, 100, 20);
    f->edtStar->SetCaption("附加说明");
    f->edtStar->SetDisplayStar(true);
    f->dtbegin = r.Read<TRKLabelEmptyDate>("dtbegin");
    f->dtbegin->SetParent(f);
    f->dtbegin->SetBounds(100, 50, 110, 20);
    f->dtbegin->SetCaption("开始日期");
    f->dtend = r.Read<TRKLabelEmptyDate>("dtend");
    f->dtend->SetParent(f);
    // The first date ends at 100 + 110 = 210, leaving a gap of 22. The label takes 12 plus 3 of
    // spacing, so it starts at 217 and clears the first date.
    f->dtend->SetBounds(232, 50, 110, 20);
    f->dtend->SetCaption("至");
    f->cmbKind = r.Read<TRKLabelComBox>("cmbKind");
    f->cmbKind->SetParent(f);
    f->cmbKind->SetBounds(200, 90, 200, 20);
    f->cmbKind->SetCaption("横向分类汇总的项目");
  }
};

}  // namespace

TEST(LabelsOfALoadedForm, SizeToTheirCaptionsAndStandThreePixelsLeftOfTheirControls) {
  // The class and its builder must be registered before Create, which runs the builder and fills
  // the form's fields.
  RegisterMetaClass<TLabelledForm, TForm>("TLabelledForm");
  RegisterFormBuilder(ClassOf<TLabelledForm>(), &TLabelledForm::Build);
  TOwned<TLabelledForm> form(Create<TLabelledForm>(Application));
  struct Case {
    TControl* Control;
    TRKBoundLabel* Label;
    Integer Width;  // 6 pixels a byte in the house fonts
    Integer Mark;   // the red mark's room between label and control
  } cases[] = {
      {form->edtMan, form->edtMan->EditLabel(), 36, 0},    {form->edtStar, form->edtStar->EditLabel(), 48, 5},
      {form->dtbegin, form->dtbegin->EditLabel(), 48, 0},  {form->dtend, form->dtend->EditLabel(), 12, 0},
      {form->cmbKind, form->cmbKind->EditLabel(), 108, 0},
  };
  for (const Case& k : cases) {
    // Loading must be over by the time Create returns; the widths and positions checked next
    // depend on the labels having been sized after it.
    EXPECT_FALSE(k.Label->IsLoading()) << k.Label->Caption();
    EXPECT_EQ(k.Label->Width(), k.Width) << k.Label->Caption();
    // Label, spacing and mark together must end exactly at the control. For edtStar the label
    // starts at 244: 244 + 48 + 3 + 5 = 300.
    EXPECT_EQ(k.Label->Left() + k.Label->Width() + 3 + k.Mark, k.Control->Left()) << k.Label->Caption();
  }
  // "至" stands in the gap between the two dates, clear of the first.
  EXPECT_GE(form->dtend->EditLabel()->Left(), form->dtbegin->Left() + form->dtbegin->Width());
}
