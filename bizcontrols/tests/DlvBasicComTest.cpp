// The product-flavoured controls: caption hot-key marks, the layout with
// the label, the edit's Modified flag and linked object, the glyph kinds
// and the hover panel.
#include <gtest/gtest.h>

#include "bizcontrols/RKCBasicCom.h"
#include "bizcontrols/RkDlvBasicCom.h"
#include "bizcontrols/tests/EditFormFixture.h"
#include "platform/ui/Resources.h"

// Checks how captions with a hot-key mark are cut, then how the labelled, glyph and hover controls
// behave. The caption test calls two free functions and needs no form. The others take the form
// from BizFormTest, add their controls by name and read back state; those about focus, typing or
// the mouse call Show first and then send input. Focus and text carry over from one step to the
// next, so the order of steps in a test matters.
TEST(CaptionHotKey, TheFinalMarkGoesWholeCharactersOnly) {
  struct Case {
    const char* Caption;
    bool HasKey;
    const char* Without;
  } cases[] = {
      {"商品[F2]", true, "商品"},
      {"商品编号", false, "商品编号"},
      {"", false, ""},
      {"ab]", true, ""},     // shorter than the mark
      {"abc]", true, ""},
      {"名称(&1]", true, "名称"},
      {"品名]", true, ""},   // the cut would split 品: it goes with the mark
      {"单号]x", false, "单号]x"},
      // "]" as the trail byte of a double-byte character is no mark.
      {"名称\x81]", false, "名称\x81]"},
  };
  // The mark is taken to be the last four bytes once the caption ends in "]". "名称(&1]" loses
  // "(&1]" whatever those bytes are, "abc]" is used up entirely, and "单号]x" is left alone because
  // its "]" is not at the end.
  for (const Case& c : cases) {
    EXPECT_EQ(CheckCaptionHasHotKey(c.Caption), c.HasKey) << c.Caption;
    EXPECT_EQ(GetCaptionNoHotKey(c.Caption), String(c.Without)) << c.Caption;
  }
}

namespace {

class DlvTest : public BizFormTest {};

// Records, as it goes, how many parts the edit it is linked to still has.
class TLinkedProbe : public TComponent {
 public:
  using TComponent::TComponent;
  // Runs at the start of the probe's destruction, so the count shows whether the edit's child
  // controls were still there at that moment.
  void BeforeDestruction() override {
    if (Edit && Seen) *Seen = Edit->ControlCount();
    TComponent::BeforeDestruction();
  }
  TWinControl* Edit = nullptr;
  Integer* Seen = nullptr;
};

}  // namespace

// The expected numbers share one rule: label width plus a gap of 3 plus control width. With a 48
// wide label that gives 48 + 3 + 120 = 171, a control left of 10 + 48 + 3 = 61, and a control
// width of 200 - 48 - 3 = 149.
TEST_F(DlvTest, LabelledControlsLayOutWithTheirLabel) {
  auto* edit = Add<TVmGLabelBtnEdit>("edtName", 100, 20, 120, 21);
  auto* combo = Add<TVmGLabelComBox>("cbKind", 100, 60, 120, 21);
  auto* date = Add<TVmGLabelEmptyDate>("edDate", 100, 100, 120, 21);
  std::vector<ComPtr<ILabelCompIntf>> intfs = {Supports<ILabelCompIntf>(static_cast<ILabelCompIntf*>(edit)),
                                               Supports<ILabelCompIntf>(static_cast<ILabelCompIntf*>(combo)),
                                               Supports<ILabelCompIntf>(static_cast<ILabelCompIntf*>(date))};
  // Runs parallel to intfs: index i must be the same control in both, since the loop sets through
  // the interface and checks the result on the control.
  std::vector<TControl*> controls = {edit, combo, date};
  for (size_t i = 0; i < intfs.size(); ++i) {
    ComPtr<ILabelCompIntf> l = intfs[i];
    ASSERT_TRUE(l) << i;
    // Four double-byte characters: 48 wide.
    l->SetLabelCaption("商品名称");
    EXPECT_EQ(l->GetLabelWidth(), 48);
    EXPECT_EQ(l->GetWidthWithLabel(), 171) << i;
    EXPECT_EQ(l->GetLabelCaption(), "商品名称");
    EXPECT_FALSE(l->GetCaptionHasHotKey());
    l->SetLabelLeft(10);
    EXPECT_EQ(controls[i]->Left(), 61);
    EXPECT_EQ(l->GetLabelLeft(), 10);
    l->SetWidthWithLabel(200, 48);
    EXPECT_EQ(controls[i]->Width(), 149);
    l->SetLabelCaption("名称[F2]");
    EXPECT_TRUE(l->GetCaptionHasHotKey());
    EXPECT_EQ(l->GetLabelCaption(), "名称");
  }
  // The loop left the edit 149 wide, so its width is put back before the label moves above it.
  edit->SetWidth(120);
  edit->SetLabelPosition(TLabelPosition::lpAbove);
  edit->SetCaption("商品名称");
  EXPECT_EQ(intfs[0]->GetWidthWithLabel(), 120);
  edit->SetCaption("一个比编辑框还要宽很多的商品名称标签");
  // With the label above, the total is the wider of the two and not their sum: 120 while the label
  // is 48 wide, then the label's own width once the caption outgrows the edit.
  EXPECT_EQ(intfs[0]->GetWidthWithLabel(), edit->EditLabel()->Width());
  intfs[0]->SetLabelLeft(7);
  // The label no longer takes room beside the edit, so the 48 is not subtracted and the edit gets
  // the full 90.
  intfs[0]->SetWidthWithLabel(90, 48);
  EXPECT_EQ(edit->Left(), 7);
  EXPECT_EQ(edit->Width(), 90);
}

TEST_F(DlvTest, ModifiedTellsAChangeDuringTheVisitCaseSensitively) {
  auto* first = Add<TEdit>("edtFirst", 10, 10, 80, 21);
  auto* edit = Add<TVmGLabelBtnEdit>("edtName", 100, 50, 120, 21);
  edit->SetBasicinfoEditBandType(TBasicinfoEditBandType::bebtOther);
  edit->SetText("abc");
  // Set to true beforehand so that the first pass, which types nothing, proves that entering the
  // edit clears the flag.
  edit->SetModified(true);
  Show();
  first->SetFocus();
  struct Case {
    const char* Typed;  // nullptr: leave without typing
    bool Modified;
  } cases[] = {{nullptr, false}, {"ABC", true}, {"ABC", false}, {"abc", true}};
  // Each pass starts from the text the pass before left: "abc" to "ABC" counts as a change, "ABC"
  // over "ABC" does not, and "ABC" to "abc" does again. This relies on typing replacing the whole
  // text; appending would make the third case a change.
  for (const Case& c : cases) {
    Key(VK_TAB);
    ASSERT_TRUE(edit->Edit()->Focused());
    EXPECT_FALSE(edit->Modified());
    EXPECT_EQ(edit->EditFont()->Color(), clBlack);
    if (c.Typed) Type(c.Typed);
    // Leaving is what sets the flag, and it also puts the focus back on first, so that the next
    // Tab enters the edit again.
    ClickIn(first);
    ASSERT_TRUE(first->Focused());
    EXPECT_EQ(edit->Modified(), c.Modified) << (c.Typed ? c.Typed : "-");
  }
  // Emptied while blanks are allowed: no check, Modified stays as entering
  // left it.
  edit->SetModified(true);
  Key(VK_TAB);
  Key(VK_DELETE);
  EXPECT_EQ(edit->Text(), "");
  ClickIn(first);
  EXPECT_FALSE(edit->Modified());
  // With blanks refused the emptied text is checked.
  edit->SetAllowBlank(false);
  edit->SetText("x");
  Key(VK_TAB);
  Key(VK_DELETE);
  ClickIn(first);
  EXPECT_TRUE(edit->Modified());
}

TEST_F(DlvTest, TheLinkedObjectGoesFirstWhileTheEditIsWhole) {
  Integer seen = -1, kept = -1;
  auto* edit = Add<TVmGLabelBtnEdit>("edtName", 100, 50, 120, 21);
  // Created without an owner, so it is the edit that has to free it. If that did not happen, seen
  // would keep its -1.
  auto* probe = Create<TLinkedProbe>(nullptr);
  probe->Edit = edit;
  probe->Seen = &seen;
  edit->SetLinkObject(probe);
  // Counted while the edit is whole, as the figure the probe must still find when the form is torn
  // down.
  Integer parts = edit->ControlCount();
  ASSERT_GT(parts, 0);
  // Not freed when told so.
  auto* other = Add<TVmGLabelEdit>("edtPlain", 100, 90, 120, 21);
  EXPECT_FALSE(other->BtnVisible());
  EXPECT_FALSE(other->BtnEnabled());
  TOwned<TLinkedProbe> keep(Create<TLinkedProbe>(nullptr));
  keep->Seen = &kept;
  other->SetAutoFreeLinkObject(false);
  other->SetLinkObject(keep.get());
  Form.reset();
  EXPECT_EQ(seen, parts);
  EXPECT_EQ(kept, -1);
}

TEST_F(DlvTest, GlyphKindsLoadTheirLibraryBitmap) {
  auto* button = Add<TVmRkBitBtn>("btnClose", 10, 10, 75, 25);
  TOwned<TBitmap> own = MakeOwned<TBitmap>();
  own->SetSize(10, 10);
  button->SetGlyph(own.get());
  button->SetGlyphType(TVmBitbtnType::kzNone);  // keeps the glyph set
  // The 10 pixel width is that of the bitmap set by hand, which shows that kzNone did not replace
  // it.
  EXPECT_EQ(button->Glyph()->Width(), 10);
  EXPECT_TRUE(button->GlyphStored());
  TOwned<TBitmap> expected = MakeOwned<TBitmap>();
  LoadBitmapFromResourceName(expected.get(), "kzclose");
  button->SetGlyphType(TVmBitbtnType::kzClose);
  // A glyph that comes from the library by its kind is not stored, while one set by hand is.
  EXPECT_FALSE(button->GlyphStored());
  ASSERT_EQ(button->Glyph()->Width(), 32);
  EXPECT_EQ(button->Glyph()->Height(), 16);
  EXPECT_EQ(button->NumGlyphs(), 2);
  EXPECT_STREQ(VmBitbtnResourceName(TVmBitbtnType::kzClose), "KZClOSE");
  // Goes through each ordinal from 1 to kzABottom, so a kind whose resource name has no bitmap
  // behind it fails here with its number.
  for (Integer t = 1; t <= Integer(TVmBitbtnType::kzABottom); ++t)
    EXPECT_TRUE(BitmapResourceExists(VmBitbtnResourceName(TVmBitbtnType(t)))) << t;
}

TEST_F(DlvTest, PanelTakesItsHoverColourAndGivesTheOldOneBack) {
  auto* panel = Add<TVmRkPanel>("pnlTop", 10, 10, 200, 60);
  auto* away = Add<TPanel>("pnlAway", 10, 150, 200, 60);
  std::vector<String> events;
  struct TLog : TObject {
    std::vector<String>* E;
    void Enter(TObject*) { E->push_back("enter"); }
    void Leave(TObject*) { E->push_back("leave"); }
  } log;
  log.E = &events;
  panel->OnMouseEnter = TNotifyEvent(&log, &TLog::Enter);
  panel->OnMouseLeave = TNotifyEvent(&log, &TLog::Leave);
  // Set explicitly so that the colour given back after the hover can be compared with a known
  // value.
  panel->SetColor(clBtnFace);
  panel->SetMouseEnterColor(clYellow);
  Show();
  Form->PerformInput(TDriverStep::MouseMove(50, 30).Action);
  EXPECT_EQ(panel->Color(), clYellow);
  // Y 170 lies in the second panel, which spans 150 to 210, and well below the first, which ends
  // at 70.
  Form->PerformInput(TDriverStep::MouseMove(50, 170).Action);
  EXPECT_EQ(panel->Color(), clBtnFace);
  EXPECT_EQ(events, (std::vector<String>{"enter", "leave"}));
  (void)away;
}

TEST_F(DlvTest, ComboBoxPaintsItsFocusAndLightsUpUnderTheMouse) {
  auto* first = Add<TEdit>("edtFirst", 10, 10, 80, 21);
  auto* combo = Add<TVmGLabelComBox>("cbKind", 100, 60, 120, 21);
  combo->SetStyle(TComboBoxStyle::csDropDownList);
  combo->SetFocusColor(TColor(0x80FFFF));
  combo->SetBevelKind(TBevelKind::bkFlat);
  EXPECT_EQ(combo->BevelKind(), TBevelKind::bkFlat);
  Show();
  first->SetFocus();
  Key(VK_TAB);
  EXPECT_TRUE(combo->Focused());
  EXPECT_TRUE(combo->InFocus());
  EXPECT_EQ(combo->Color(), TColor(0x80FFFF));
  // The edit and the combo are the only tab stops added, so a second Tab wraps round to the edit.
  Key(VK_TAB);
  EXPECT_TRUE(first->Focused());
  EXPECT_FALSE(combo->InFocus());
  EXPECT_EQ(combo->Color(), clWindow);
  TPoint o = combo->ClientOriginInForm();
  Form->PerformInput(TDriverStep::MouseMove(o.X + 10, o.Y + 5).Action);
  // InFocus also answers for the mouse: it is true here although the keyboard focus is still on
  // the edit.
  EXPECT_TRUE(combo->InFocus());
  Form->PerformInput(TDriverStep::MouseMove(5, 250).Action);
  EXPECT_FALSE(combo->InFocus());
  // The button strip of the flat look: the scroll-bar width inside a
  // 2-pixel margin on the right.
  TRect b = combo->FlatButtonRect();
  EXPECT_EQ(b.Right, combo->ClientWidth() - 2);
  EXPECT_EQ(b.Width(), GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(b.Top, 2);
}
