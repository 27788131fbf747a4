// The owner-drawn bit button: glyph counts, kinds, margins, hover painting,
// the kind glyphs and the shared image lists, the help and close kinds, the
// logged click; the library's bitmaps by name.
#include <gtest/gtest.h>

#include "bizcontrols/rkBitmaps.h"
#include "bizcontrols/rkButtons.h"
#include "bizcontrols/rkClientLog.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Raster.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Windows.h"

namespace {

// Counts the draw requests that reach the button.
class TCountingBtn : public TRKBitbtn {
 public:
  using TRKBitbtn::TRKBitbtn;
  Integer Draws = 0;
  uint32_t LastState = 0;
  // The state is copied out at once, because the structure behind LParam belongs to the message
  // being handled. The message must still go on to the base class, or the button would neither
  // paint nor react.
  void Dispatch(TMessage& m) override {
    if (m.Msg == CN_DRAWITEM) {
      ++Draws;
      LastState = reinterpret_cast<const TDrawItemStruct*>(m.LParam)->itemState;
    }
    TRKBitbtn::Dispatch(m);
  }
};

struct TClickLog : TObject {
  Integer Clicks = 0;
  void Clicked(TObject*) { ++Clicks; }
};

// Gives a bitmap of one solid colour that the caller owns. The tests that use it depend on its
// size, which decides the image count and the shared list.
TOwned<TBitmap> Glyph(Integer w, Integer h) {
  TOwned<TBitmap> b = MakeOwned<TBitmap>();
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(clOlive);
  b->Canvas()->FillRect(TRect{0, 0, w, h});
  return b;
}

class BitButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 300, 200);
    Form->SetCaption("buttons");
  }
  // The form goes first and the queue is emptied afterwards, so no message left over from this
  // test runs in the next one. Buttons must not survive either, since the glyph cache is shared
  // between tests.
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
  }
  // The form owns the new control whatever its parent is, so tests do not free it themselves.
  // Every control is 75 by 25: one placed at (50, 50) covers the pixels up to (124, 74).
  template <class T = TRKBitbtn>
  T* Add(Integer x, Integer y, TWinControl* parent = nullptr) {
    T* b = Create<T>(Form.get());
    b->SetParent(parent ? parent : Form.get());
    b->SetBounds(x, y, 75, 25);
    b->SetCaption("确定");
    return b;
  }
  // Both helpers take coordinates of the form, even for a button that sits in a panel.
  void MoveTo(Integer x, Integer y) { Form->PerformInput(TDriverStep::MouseMove(x, y).Action); }
  void ClickAt(Integer x, Integer y) { Form->PerformInput(TDriverStep::ClickAt(x, y).Action); }
  TOwned<TForm> Form;
};

}  // namespace

TEST_F(BitButtonTest, GlyphWidthsGiveTheImageCountWhenTheyAreAMultipleOfTheHeight) {
  TRKBitbtn* b = Add(10, 10);
  struct Case {
    Integer Width, Height, Before, After;
  } cases[] = {
      {64, 16, 1, 4},  // four images side by side
      {80, 16, 2, 1},  // five would exceed four: one
      {40, 16, 3, 3},  // no multiple of the height: the count stays
      {32, 16, 1, 2},
      {16, 16, 3, 1},
  };
  for (const Case& c : cases) {
    // The count is set before the glyph and in most cases differs from the expected one, so a
    // change must come from SetGlyph. For 64x16 the quotient 4 is taken; for 40x16 there is no
    // whole quotient and the 3 set here remains.
    b->SetNumGlyphs(c.Before);
    TOwned<TBitmap> g = Glyph(c.Width, c.Height);
    b->SetGlyph(g.get());
    EXPECT_EQ(b->NumGlyphs(), c.After) << c.Width << "x" << c.Height;
  }
  // A direct setting above four is cut to four, unlike a glyph with too many images, which falls
  // back to one.
  b->SetNumGlyphs(9);
  EXPECT_EQ(b->NumGlyphs(), 4);
}

TEST_F(BitButtonTest, KindsSetDefaultCancelModalResultAndGlyphButNotTheCaption) {
  TRKBitbtn* b = Add(10, 10);
  b->SetCaption("好");
  b->SetKind(TBitBtnKind::bkOK);
  EXPECT_EQ(b->Kind(), TBitBtnKind::bkOK);
  EXPECT_TRUE(b->Default());
  EXPECT_FALSE(b->Cancel());
  EXPECT_EQ(b->ModalResult(), 1);
  EXPECT_EQ(b->Caption(), "好");
  // 36 by 18 holds two square images of 18, hence the count of 2 below.
  EXPECT_EQ(b->Glyph()->Width(), 36);
  EXPECT_EQ(b->Glyph()->Height(), 18);
  EXPECT_EQ(b->NumGlyphs(), 2);
  EXPECT_EQ(GetBitBtnGlyph(TBitBtnKind::bkOK), GetBitBtnGlyph(TBitBtnKind::bkOK));  // loaded once

  const std::pair<TBitBtnKind, TModalResult> results[] = {
      {TBitBtnKind::bkCancel, 2}, {TBitBtnKind::bkHelp, 0},  {TBitBtnKind::bkYes, 6},   {TBitBtnKind::bkNo, 7},
      {TBitBtnKind::bkClose, 0},  {TBitBtnKind::bkAbort, 3}, {TBitBtnKind::bkRetry, 4}, {TBitBtnKind::bkIgnore, 5},
      {TBitBtnKind::bkAll, 8}};
  // One button runs through the kinds in turn, so each kind must also clear what the one before it
  // set. After bkCancel, for example, bkHelp has to switch Cancel off and bring the modal result
  // from 2 to 0.
  for (auto [kind, result] : results) {
    b->SetKind(kind);
    EXPECT_EQ(b->ModalResult(), result) << int(kind);
    EXPECT_EQ(b->Kind(), kind) << int(kind);
    EXPECT_EQ(b->Cancel(), kind == TBitBtnKind::bkCancel || kind == TBitBtnKind::bkNo) << int(kind);
  }
}

TEST_F(BitButtonTest, AKindFallsBackToCustomOnceItsSettingsAreChangedAndStaysThere) {
  TRKBitbtn* b = Add(10, 10);
  b->SetKind(TBitBtnKind::bkYes);
  b->SetDefault(false);
  EXPECT_EQ(b->Kind(), TBitBtnKind::bkCustom);
  // Putting the old value back does not restore the kind: only SetKind leaves custom again.
  b->SetDefault(true);
  EXPECT_EQ(b->Kind(), TBitBtnKind::bkCustom);
  EXPECT_TRUE(b->IsCustom());

  // A glyph set by hand after the kind: custom too.
  b->SetKind(TBitBtnKind::bkOK);
  TOwned<TBitmap> g = Glyph(16, 16);
  b->SetGlyph(g.get());
  EXPECT_EQ(b->Kind(), TBitBtnKind::bkCustom);
}

TEST_F(BitButtonTest, MarginTakesOnlyMinusOneOrMore) {
  TRKBitbtn* b = Add(10, 10);
  EXPECT_EQ(b->Margin(), -1);
  b->SetMargin(-2);
  EXPECT_EQ(b->Margin(), -1);
  b->SetMargin(3);
  // The bad value is ignored and not raised to -1, which is why the earlier 3 is still there.
  b->SetMargin(-5);
  EXPECT_EQ(b->Margin(), 3);
  b->SetMargin(-1);
  EXPECT_EQ(b->Margin(), -1);
}

TEST_F(BitButtonTest, ButtonsOfOneGlyphSizeShareOneListAndFreedSlotsAreReused) {
  TRKBitbtn* a = Add(10, 10);
  TRKBitbtn* b = Add(100, 10);
  // 32x16 gives two images of 16x16. Both buttons get the same image size, and that size is what
  // makes them share a list.
  TOwned<TBitmap> g = Glyph(32, 16);
  a->SetGlyph(g.get());
  b->SetGlyph(g.get());
  Form->Show();
  // The images are built when the buttons paint, so the messages must run before the lists are
  // examined.
  Application->ProcessMessages();
  TrkGlyphList* list = a->ButtonGlyph()->GlyphList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(b->ButtonGlyph()->GlyphList(), list);
  // One entry for each button's up image: the list is shared, the entries are not.
  EXPECT_EQ(list->Count(), 2);
  // Read before the button is freed, to compare with the slot that the third button receives.
  Integer slot = a->ButtonGlyph()->StateIndex(TButtonState::bsUp);
  a->Free();
  EXPECT_EQ(list->Count(), 1);
  TRKBitbtn* c = Add(200, 10);
  c->SetGlyph(g.get());
  Application->ProcessMessages();
  EXPECT_EQ(c->ButtonGlyph()->GlyphList(), list);
  EXPECT_EQ(c->ButtonGlyph()->StateIndex(TButtonState::bsUp), slot);
  // The capacity is still 2 after a third button was served, which shows that the freed slot was
  // reused and the list did not grow.
  EXPECT_EQ(list->Capacity(), 2);
  // A disabled button builds its disabled image in the same list.
  c->SetEnabled(false);
  Application->ProcessMessages();
  EXPECT_GE(c->ButtonGlyph()->StateIndex(TButtonState::bsDisabled), 0);
  EXPECT_EQ(list->Count(), 3);
}

TEST_F(BitButtonTest, ALastListEmptiedGoesAndTheCacheWithTheLastGlyph) {
  // The fixture's form is given up early, because the test needs a state without any glyph object.
  Form.reset();
  Application->ProcessMessages();
  ASSERT_EQ(rkGlyphCache(), nullptr) << "another test left a button behind";
  {
    // Creating the first glyph object brings the cache into being, before any picture is set.
    TOwned<TrkButtonGlyph> glyph = MakeOwned<TrkButtonGlyph>();
    ASSERT_NE(rkGlyphCache(), nullptr);
    TOwned<TBitmap> g = Glyph(20, 20);
    glyph->SetGlyph(g.get());
    // The list appears only when an image is asked for. The second glyph below gets no such
    // request, so the count can fall to zero.
    EXPECT_GE(glyph->CreateButtonGlyph(TButtonState::bsUp), 0);
    EXPECT_EQ(rkGlyphCache()->ListCount(), 1);
    // A new glyph gives the images back: the list goes.
    TOwned<TBitmap> other = Glyph(24, 12);
    glyph->SetGlyph(other.get());
    EXPECT_EQ(rkGlyphCache()->ListCount(), 0);
  }
  // The glyph object ended with the block above and took the cache with it.
  EXPECT_EQ(rkGlyphCache(), nullptr);
}

TEST_F(BitButtonTest, MovingOntoTheButtonRepaintsItOnceAndMovingWithinDoesNot) {
  auto* b = Add<TCountingBtn>(50, 50);
  Form->Show();
  Application->ProcessMessages();
  MoveTo(5, 5);
  // Showing the form has already painted the button, so the count starts again once the pointer is
  // known to be outside.
  b->Draws = 0;
  MoveTo(60, 60);
  EXPECT_TRUE(b->MouseInControl());
  EXPECT_EQ(b->Draws, 1);
  MoveTo(70, 62);
  MoveTo(80, 65);
  EXPECT_EQ(b->Draws, 1);
  MoveTo(5, 5);
  EXPECT_FALSE(b->MouseInControl());
  // Leaving costs one more repaint: one for entering, none for the moves inside, one for leaving.
  EXPECT_EQ(b->Draws, 2);
}

TEST_F(BitButtonTest, DrawRequestsCarryThePressedFocusedAndDisabledStates) {
  auto* b = Add<TCountingBtn>(50, 50);
  TClickLog log;
  b->OnClick = TNotifyEvent(&log, &TClickLog::Clicked);
  Form->Show();
  Application->ProcessMessages();
  Form->PerformInput(TDriverStep::MouseDown(60, 60).Action);
  // LastState holds the most recent draw request, so the queue has to be worked off after each
  // input before the flags are read.
  Application->ProcessMessages();
  EXPECT_TRUE(b->LastState & ODS_SELECTED);
  EXPECT_TRUE(b->LastState & ODS_FOCUS);
  Form->PerformInput(TDriverStep::MouseUp(60, 60).Action);
  Application->ProcessMessages();
  EXPECT_FALSE(b->LastState & ODS_SELECTED);
  EXPECT_EQ(log.Clicks, 1);
  EXPECT_TRUE(b->IsFocusedStyle());  // the focused button is the one Enter presses
  b->SetEnabled(false);
  Application->ProcessMessages();
  EXPECT_TRUE(b->LastState & ODS_DISABLED);
}

TEST_F(BitButtonTest, TheHoverPictureCoversTheWholeButtonFrameIncluded) {
  // Raster painting is a global switch. Its former value is kept and put back at the end, so other
  // tests run as before.
  bool was = RasterPainting();
  SetRasterPainting(true);
  {
    TOwned<TBitmap> normal = MakeOwned<TBitmap>(), hover = MakeOwned<TBitmap>();
    normal->SetSize(8, 8);
    normal->Canvas()->Brush()->SetColor(clLime);
    normal->Canvas()->FillRect(TRect{0, 0, 8, 8});
    hover->SetSize(8, 8);
    hover->Canvas()->Brush()->SetColor(clRed);
    hover->Canvas()->FillRect(TRect{0, 0, 8, 8});
    TRKBitbtn* b = Add(50, 50);
    b->BackGroundBmps()->SetItems(TrkBtnState::xbsNormal, normal.get());
    b->BackGroundBmps()->SetItems(TrkBtnState::xbsMouseOver, hover.get());
    Form->Show();
    // The pointer is moved off the button first, so that the first capture shows the normal
    // picture.
    MoveTo(5, 5);
    TRasterImage before = CaptureForm(Form.get(), true);
    EXPECT_EQ(before.Pixel(50, 50), clLime);  // the corner: no frame over the picture
    MoveTo(60, 60);
    TRasterImage after = CaptureForm(Form.get(), true);
    EXPECT_EQ(after.Pixel(50, 50), clRed);
    // The opposite corner: 50 + 75 - 1 = 124 and 50 + 25 - 1 = 74. The 8x8 picture thus has to
    // fill the whole button.
    EXPECT_EQ(after.Pixel(124, 74), clRed);
    EXPECT_EQ(after.Pixel(49, 50), ColorToRGB(clBtnFace));  // outside the button
    // The form is destroyed while both pictures still exist and raster painting is still on.
    // TearDown then finds an empty pointer, which is harmless.
    Form.reset();
  }
  SetRasterPainting(was);
}

TEST_F(BitButtonTest, HelpKindOpensTheNearestHelpContextAndCloseKindClosesTheFormWithoutAClick) {
  TPanel* panel = Create<TPanel>(Form.get());
  panel->SetParent(Form.get());
  panel->SetBounds(0, 100, 300, 100);
  // The context is set on the panel only, so the help button has to look up through its parents to
  // find 77.
  panel->SetHelpContext(77);
  TRKBitbtn* help = Add(10, 10, panel);
  help->SetKind(TBitBtnKind::bkHelp);
  TRKBitbtn* close = Add(100, 10, panel);
  close->SetKind(TBitBtnKind::bkClose);
  TRKBitbtn* plain = Add(200, 10, panel);
  TClickLog log;
  help->OnClick = close->OnClick = plain->OnClick = TNotifyEvent(&log, &TClickLog::Clicked);
  // The record of help calls is shared, so calls from earlier tests are removed first.
  ClearRecordedHelpCalls();
  Form->Show();
  // The panel starts at y = 100, so (20, 120) is (20, 20) inside it and hits the help button.
  ClickAt(20, 120);
  ASSERT_EQ(RecordedHelpCalls().size(), 1u);
  EXPECT_EQ(RecordedHelpCalls()[0].Context, 77);
  EXPECT_EQ(log.Clicks, 0);
  ClickAt(210, 120);
  EXPECT_EQ(log.Clicks, 1);
  ClickAt(110, 120);
  // Closing only hides the form here, so the same form can be shown again below.
  EXPECT_FALSE(Form->Visible());
  EXPECT_EQ(log.Clicks, 1);
  // Without any help context the help button clicks as usual.
  panel->SetHelpContext(0);
  Form->Show();
  ClickAt(20, 120);
  EXPECT_EQ(log.Clicks, 2);
  EXPECT_EQ(RecordedHelpCalls().size(), 1u);
}

TEST_F(BitButtonTest, AClickGetsANewEventIdentifierThatTheClientLogCarries) {
  TRKBitbtn* b = Add(10, 10);
  TClickLog log;
  b->OnClick = TNotifyEvent(&log, &TClickLog::Clicked);
  Form->Show();
  ClickAt(20, 20);
  // Kept as a copy, because the next click replaces the button's identifier.
  TGUID first = b->EventGUID();
  EXPECT_NE(first, TGUID{});
  EXPECT_EQ(Logger()->CurrEventGUID(), first);
  ClickAt(20, 20);
  EXPECT_NE(b->EventGUID(), first);
  EXPECT_EQ(log.Clicks, 2);
}

TEST(LibraryBitmaps, EveryNameLoadsWithItsSizeUnderAnyLetterCase) {
  Integer count = 0;
  // count is filled in by the call and is the only bound for the loop over the names.
  const char* const* names = rkBitmapNames(count);
  EXPECT_EQ(count, 31);
  for (Integer i = 0; i < count; ++i) EXPECT_TRUE(BitmapResourceExists(names[i])) << names[i];
  struct Case {
    const char* Name;
    Integer Width, Height;
  } cases[] = {{"BBOK", 36, 18},   {"bbcancel", 36, 18}, {"BBALL", 36, 18},     {"KZPRINT", 32, 16},
               {"KZClOSE", 32, 16}, {"kzclose", 32, 16}, {"KZABOTTOM", 32, 16}, {"KZNONE", 32, 16},
               {"BTNEDIT", 16, 16}, {"par_icon", 16, 16}, {"EMPTY_BOX_ICON", 16, 16}, {"CHECK_BOX_ICON", 16, 16}};
  for (const Case& c : cases) {
    TOwned<TBitmap> b = MakeOwned<TBitmap>();
    LoadBitmapFromResourceName(b.get(), c.Name);
    EXPECT_EQ(b->Width(), c.Width) << c.Name;
    EXPECT_EQ(b->Height(), c.Height) << c.Name;
  }
  TOwned<TBitmap> b = MakeOwned<TBitmap>();
  // An unusual size serves as a marker: if it is unchanged after the exception, the failed load
  // did not touch the bitmap.
  b->SetSize(3, 3);
  EXPECT_THROW(LoadBitmapFromResourceName(b.get(), "BBMISSING"), EResNotFound);
  EXPECT_EQ(b->Width(), 3);  // left as it was
}

TEST(LibraryBitmaps, GlyphsStandOnTheirTransparentColourAndTheDisabledImageDiffers) {
  bool was = RasterPainting();
  SetRasterPainting(true);
  {
    TOwned<TBitmap> b = MakeOwned<TBitmap>();
    LoadBitmapFromResourceName(b.get(), "KZOK");
    EXPECT_EQ(b->TransparentColor(), clOlive);
    // Row 15 is the bottom row of the 16 pixel high glyph, so this reads its lower left corner.
    EXPECT_EQ(b->Canvas()->Pixel(0, 15), clOlive);
    bool greenNormal = false, greenDisabled = false;
    for (Integer y = 0; y < 16; ++y)
      for (Integer x = 0; x < 16; ++x) {
        greenNormal |= b->Canvas()->Pixel(x, y) == TColor(0x008000);
        // The disabled image lies 16 pixels to the right of the normal one in the same bitmap, so
        // one loop examines both halves.
        greenDisabled |= b->Canvas()->Pixel(x + 16, y) == TColor(0x008000);
      }
    EXPECT_TRUE(greenNormal);
    EXPECT_FALSE(greenDisabled);
    TOwned<TBitmap> icon = MakeOwned<TBitmap>();
    LoadBitmapFromResourceName(icon.get(), "CHECK_BOX_ICON");
    EXPECT_EQ(icon->TransparentColor(), clBlack);
    // The tick shows through the mask: inside the box, something neither
    // the box's white nor the transparent black.
    bool tick = false;
    // The range 3..13 stays clear of the icon's edge, so the box's outline cannot be taken for the
    // tick.
    for (Integer y = 3; y < 14; ++y)
      for (Integer x = 3; x < 14; ++x) {
        TColor p = icon->Canvas()->Pixel(x, y);
        tick |= p != clWhite && p != clBlack;
      }
    EXPECT_TRUE(tick);
  }
  SetRasterPainting(was);
}
