// The button edit on a shown form: Enter, Down and Up as requests for the
// next or previous control, the browse button, flat mode and the focus
// colour.
#include <gtest/gtest.h>

#include "bizcontrols/tests/EditFormFixture.h"
#include "platform/ui/Resources.h"

namespace {

// Puts the button edit beside a plain edit that serves as a place to move the focus to. The
// handlers write into the shared Log as event word plus control name, for example "next edtCode",
// so tests compare whole sequences.
class BtnEditTest : public BizFormTest {
 protected:
  void SetUp() override {
    BizFormTest::SetUp();
    Edit = Add<TRKDataBtnEdit>("edtCode", 10, 50, 120, 21);
    Other = Add<TEdit>("edtOther", 10, 100, 80, 21);
    Edit->OnReturnNextCom = TNotifyEvent(&Log, &TBizEventLog::Next);
    Edit->OnUpPreviousCom = TNotifyEvent(&Log, &TBizEventLog::Previous);
    Edit->OnBtnClick = TNotifyEvent(&Log, &TBizEventLog::Browse);
  }
  // Clicks the middle of the button in form coordinates. The button's position is relative to the
  // edit control, so the control's origin in the form is added first.
  void ClickButton() {
    TSpeedButton* b = Edit->Button();
    TPoint o = Edit->ClientOriginInForm();
    Click(o.X + b->Left() + b->Width() / 2, o.Y + b->Top() + b->Height() / 2);
  }

  TRKDataBtnEdit* Edit = nullptr;
  TEdit* Other = nullptr;
};

}  // namespace

TEST_F(BtnEditTest, EnterDownAndUpAskForNeighboursButNeverMoveTheFocus) {
  // Enter depends on ReturnNextCom, Down and Up on UseUpDown. With both on, the three keys give
  // next, next, previous; without UseUpDown only the entry for Enter remains.
  struct TCase {
    bool UseUpDown, ReturnNextCom, CanNotInput;
    std::vector<String> Events;
    const char* Text;
  };
  const TCase cases[] = {
      {true, true, false, {"next edtCode", "next edtCode", "previous edtCode"}, "ab"},
      {false, true, false, {"next edtCode"}, "ab"},
      {true, false, false, {"next edtCode", "previous edtCode"}, "ab"},
      // The keys still ask; nothing is typed.
      {true, true, true, {"next edtCode", "next edtCode", "previous edtCode"}, ""},
  };
  Show();
  for (const TCase& c : cases) {
    // One control serves all the cases, so log, switches and text are set anew each time.
    Log.Events.clear();
    Edit->SetUseUpDown(c.UseUpDown);
    Edit->SetReturnNextCom(c.ReturnNextCom);
    Edit->SetCanNotInput(c.CanNotInput);
    Edit->SetText("");
    ClickIn(Edit->Edit());
    Key(VK_RETURN);
    Key(VK_DOWN);
    Key(VK_UP);
    // Typing comes last: the text lands in the edit only if none of the three keys moved the focus
    // away.
    Type("ab");
    EXPECT_EQ(Log.Events, c.Events);
    EXPECT_EQ(Edit->Text(), c.Text);
    EXPECT_TRUE(Edit->Edit()->Focused());
  }
}

TEST_F(BtnEditTest, BrowseButtonFocusesTheEditAndRaisesNothingWhileReadOnly) {
  Show();
  // The focus starts in the other edit, so finding it in this one afterwards must be the work of
  // the button click.
  ClickIn(Other);
  Edit->SetReadOnly(true);
  ClickButton();
  EXPECT_TRUE(Edit->Edit()->Focused());
  EXPECT_TRUE(Log.Events.empty());
  Edit->SetReadOnly(false);
  // CanNotInput blocks typing but not browsing, whereas ReadOnly suppresses the browse event as
  // well.
  Edit->SetCanNotInput(true);
  ClickIn(Other);
  ClickButton();
  EXPECT_EQ(Log.Events, std::vector<String>{"browse edtCode"});
  EXPECT_TRUE(Edit->Edit()->Focused());
}

TEST_F(BtnEditTest, FlatModeShowsTheButtonOnlyWhileFocused) {
  Edit->SetFlat(true);
  Show();
  ClickIn(Other);
  EXPECT_FALSE(Edit->Button()->Visible());
  // With the button hidden the inner edit takes the full 120, and it gives up the button's width
  // again on focus.
  EXPECT_EQ(Edit->Edit()->Width(), 120);
  EXPECT_EQ(Edit->Edit()->Top(), 3);
  ClickIn(Edit->Edit());
  EXPECT_TRUE(Edit->Button()->Visible());
  EXPECT_EQ(Edit->Edit()->Width(), 120 - Edit->Button()->Width());
  // The button works while shown.
  ClickButton();
  EXPECT_EQ(Log.Events, std::vector<String>{"browse edtCode"});
  ClickIn(Other);
  EXPECT_FALSE(Edit->Button()->Visible());
  EXPECT_EQ(Edit->Edit()->Width(), 120);
  // Off again: the button, the border and the top come back.
  Edit->SetFlat(false);
  EXPECT_TRUE(Edit->Button()->Visible());
  EXPECT_EQ(Edit->Edit()->Top(), 0);
  EXPECT_EQ(Edit->Edit()->BorderStyle(), TBorderStyle::bsSingle);
}

TEST_F(BtnEditTest, FocusColourWhileFocusedAndTheSavedColourAfter) {
  Edit->SetEditColor(TColor(0xE0E0E0));
  Edit->SetFocusColor(TColor(0x80FFFF));
  Edit->OnHintEvent = TNotifyEvent(&Log, &TBizEventLog::Hint);
  Show();
  ClickIn(Edit->Edit());
  EXPECT_EQ(Edit->EditColor(), TColor(0x80FFFF));
  // Entering the edit raises the hint event exactly once.
  EXPECT_EQ(Log.Count("hint edtCode"), 1);
  ClickIn(Other);
  EXPECT_EQ(Edit->EditColor(), TColor(0xE0E0E0));
}

TEST_F(BtnEditTest, LayoutFollowsTheSizeAndTheButtonVisibility) {
  Show();
  Integer bw = Edit->Button()->Width();
  // The button stays at the right edge and the edit fills the rest, before and after resizing: 120
  // - bw, then 200 - bw.
  EXPECT_EQ(Edit->Button()->Left(), 120 - bw);
  EXPECT_EQ(Edit->Button()->Height(), 17);
  EXPECT_EQ(Edit->Edit()->Width(), 120 - bw);
  Edit->SetBounds(10, 50, 200, 25);
  EXPECT_EQ(Edit->Button()->Left(), 200 - bw);
  EXPECT_EQ(Edit->Edit()->Height(), 25);
  Edit->SetBtnVisibel(false);
  EXPECT_FALSE(Edit->Button()->Visible());
  EXPECT_EQ(Edit->Edit()->Width(), 200);
}

TEST_F(BtnEditTest, BrowseButtonCarriesTheLibrarysPicture) {
  TOwned<TBitmap> expected = MakeOwned<TBitmap>();
  LoadBitmapFromResourceName(expected.get(), "btnedit");
  TBitmap* glyph = Edit->Button()->Glyph();
  // Emptiness and size are asserted before the pixel loop, so it never reads outside either
  // picture.
  ASSERT_FALSE(glyph->Empty());
  ASSERT_EQ(glyph->Width(), expected->Width());
  ASSERT_EQ(glyph->Height(), expected->Height());
  for (Integer y = 0; y < glyph->Height(); ++y)
    for (Integer x = 0; x < glyph->Width(); ++x)
      ASSERT_EQ(glyph->Canvas()->Pixel(x, y), expected->Canvas()->Pixel(x, y)) << x << "," << y;
}

TEST_F(BtnEditTest, TextIsNormalisedByValueTypeAndDisablingReachesEveryPart) {
  Edit->DataTypes()->SetValueType(TValueType::vtDouble);
  Edit->DataTypes()->SetDigital(2);
  Edit->SetText("3.14159");
  EXPECT_EQ(Edit->Text(), "3.14");
  Edit->SetText("");
  EXPECT_EQ(Edit->Text(), "");
  Edit->SetCanLeaveEmpty(false);
  Edit->SetText("");
  // An empty text is allowed until CanLeaveEmpty is switched off; from then on setting it gives
  // "0".
  EXPECT_EQ(Edit->Text(), "0");
  Edit->DataTypes()->SetValueType(TValueType::vtInteger);
  // As an integer the text loses its leading blank and everything from the first letter on, while
  // the sign stays.
  Edit->SetText(" -12abc");
  EXPECT_EQ(Edit->Text(), "-12");
  EXPECT_TRUE(Edit->Blank() == false);
  Edit->SetEnabled(false);
  EXPECT_FALSE(Edit->Edit()->Enabled());
  EXPECT_FALSE(Edit->Button()->Enabled());
}
