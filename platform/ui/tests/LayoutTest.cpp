// Layout of forms as they are sized: anchored controls keep their distance
// to the edges they are anchored to, and a form scrolls to the controls that
// do not fit in its client area, aligned panels included.
#include <gtest/gtest.h>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace {

using enum TAnchorKind;

class LayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 400, 300);
  }
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
  }
  template <class T>
  T* Place(TWinControl* parent, Integer l, Integer t, Integer w, Integer h) {
    auto* c = Create<T>(Form.get());
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
  }
  // The control's rectangle in the form's client coordinates.
  TRect InForm(TControl* c) const {
    TPoint o = c->ClientOriginInForm();
    if (!dynamic_cast<TWinControl*>(c)) {
      o = c->Parent()->ClientOriginInForm();
      o = TPoint{o.X + c->Left(), o.Y + c->Top()};
    }
    return TRect{o.X, o.Y, o.X + c->Width(), o.Y + c->Height()};
  }
  TOwned<TForm> Form;
};

}  // namespace

TEST_F(LayoutTest, AnchoredControlsKeepTheirDistancesAsTheFormIsSizedAndBack) {
  // A bottom bar as the distribution window has it, and free controls on
  // the form, each with one set of anchors.
  auto* bar = Place<TPanel>(Form.get(), 0, 0, 10, 41);
  bar->SetAlign(TAlign::alBottom);
  struct TCase {
    const char* What;
    TAnchors Anchors;
    bool OnBar;
    TRect Start;       // parent coordinates, client 392 x 273 (bar: 392 x 41)
    TRect AfterGrowth;  // the form 200 wider and 100 higher
  };
  const TCase cases[] = {
      {"left top", {akLeft, akTop}, false, {10, 10, 85, 35}, {10, 10, 85, 35}},
      {"right bottom", {akRight, akBottom}, false, {300, 200, 375, 225}, {500, 300, 575, 325}},
      {"left top right", {akLeft, akTop, akRight}, false, {10, 50, 380, 70}, {10, 50, 580, 70}},
      {"all sides", {akLeft, akTop, akRight, akBottom}, false, {20, 80, 370, 190}, {20, 80, 570, 290}},
      {"none: the centre's share", TAnchors{}, false, {100, 40, 140, 60}, {200, 90, 240, 110}},
      {"bar: right bottom", {akRight, akBottom}, true, {309, 8, 384, 33}, {509, 8, 584, 33}},
      {"bar: left bottom", {akLeft, akBottom}, true, {102, 5, 302, 34}, {102, 5, 302, 34}},
  };
  std::vector<TControl*> made;
  for (const TCase& c : cases) {
    TWinControl* parent = c.OnBar ? static_cast<TWinControl*>(bar) : Form.get();
    auto* b = Place<TButton>(parent, c.Start.Left, c.Start.Top, c.Start.Width(), c.Start.Height());
    b->SetAnchors(c.Anchors);
    made.push_back(b);
  }
  Form->Show();
  Application->ProcessMessages();
  ASSERT_EQ(Form->ClientWidth(), 392);
  ASSERT_EQ(Form->ClientHeight(), 273);

  Form->SetBounds(0, 0, 600, 400);
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->BoundsRect(), cases[i].AfterGrowth) << cases[i].What;
  // Back to the first size: every control where it started, nothing drifts.
  Form->SetBounds(0, 0, 400, 300);
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->BoundsRect(), cases[i].Start) << cases[i].What;
  EXPECT_FALSE(Form->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_FALSE(Form->VertScrollBar()->IsScrollBarVisible());

  // Moved by a program, a control takes its new place as its rule.
  made[1]->SetLeft(250);
  Form->SetBounds(0, 0, 500, 300);
  EXPECT_EQ(made[1]->Left(), 350);
}

TEST_F(LayoutTest, AFormScrollsToAControlBeyondItsClientArea) {
  auto* near = Place<TEdit>(Form.get(), 10, 10, 100, 21);
  auto* far = Place<TButton>(Form.get(), 500, 400, 75, 25);
  Form->Show();
  Application->ProcessMessages();
  ASSERT_TRUE(Form->HorzScrollBar()->IsScrollBarVisible());
  ASSERT_TRUE(Form->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(Form->HorzScrollBar()->Range(), 575);
  EXPECT_EQ(Form->VertScrollBar()->Range(), 425);
  EXPECT_FALSE(Form->ClientRect().Contains(TPoint{far->Left() + 70, far->Top() + 20}));

  Form->HorzScrollBar()->SetPosition(Form->HorzScrollBar()->MaxPosition());
  Form->VertScrollBar()->SetPosition(Form->VertScrollBar()->MaxPosition());
  const TRect r = InForm(far);
  EXPECT_EQ(r.Right, Form->ClientWidth());
  EXPECT_EQ(r.Bottom, Form->ClientHeight());
  EXPECT_EQ(near->Left(), 10 - Form->HorzScrollBar()->Position());

  // Large enough again: no bars, everything back in its place.
  Form->SetBounds(0, 0, 700, 500);
  EXPECT_FALSE(Form->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_FALSE(Form->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(far->BoundsRect(), (TRect{500, 400, 575, 425}));
  EXPECT_EQ(near->BoundsRect(), (TRect{10, 10, 110, 31}));
}

TEST_F(LayoutTest, AlignedPanelsTakeTheWidthTheirContentsNeedAndTheFormScrollsToThem) {
  // The export form's shape: a top panel and a bottom panel whose controls
  // reach beyond a narrow form, a client-aligned list between them.
  auto* top = Place<TPanel>(Form.get(), 0, 0, 10, 60);
  top->SetAlign(TAlign::alTop);
  auto* topRight = Place<TGroupBox>(top, 400, 4, 300, 50);
  auto* bottom = Place<TPanel>(Form.get(), 0, 0, 10, 50);
  bottom->SetAlign(TAlign::alBottom);
  auto* save = Place<TButton>(bottom, 600, 10, 96, 25);
  auto* list = Place<TListBox>(Form.get(), 0, 0, 10, 10);
  list->SetAlign(TAlign::alClient);
  Form->Show();
  Application->ProcessMessages();

  ASSERT_TRUE(Form->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_FALSE(Form->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(Form->HorzScrollBar()->Range(), 700);
  EXPECT_EQ(top->Width(), 700);
  EXPECT_EQ(bottom->Width(), 700);
  EXPECT_EQ(bottom->Top() + bottom->Height(), Form->ClientHeight());
  EXPECT_EQ(list->Width(), 700);

  Form->HorzScrollBar()->SetPosition(Form->HorzScrollBar()->MaxPosition());
  EXPECT_EQ(top->Left(), -(700 - Form->ClientWidth()));
  EXPECT_EQ(InForm(topRight).Right, Form->ClientWidth());
  EXPECT_TRUE(Form->ClientRect().Contains(TPoint{InForm(save).Left, InForm(save).Bottom - 1}));

  // Wide enough: the panels follow the client again and nothing scrolls.
  Form->SetBounds(0, 0, 900, 300);
  EXPECT_FALSE(Form->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(top->BoundsRect(), (TRect{0, 0, Form->ClientWidth(), 60}));
  EXPECT_EQ(bottom->Width(), Form->ClientWidth());
}

TEST_F(LayoutTest, AFormShowsOnlyTheBarsItsControlsCallFor) {
  // The form's client is 392 x 273 without bars; a bar takes 16 pixels.
  // A bar the control's far edge does not need is never shown, not even
  // from the moment the window is made; one bar may call for the other.
  struct TCase {
    const char* What;
    TPoint FarEdge;  // of the one control, in the client
    bool Horz, Vert;
  } cases[] = {
      {"fits exactly", {392, 273}, false, false},
      {"wider only", {500, 200}, true, false},
      {"wider, and too high once the bar shows", {500, 265}, true, true},
      {"higher only", {300, 400}, false, true},
      {"higher, and too wide once the bar shows", {385, 400}, true, true},
  };
  for (const TCase& c : cases) {
    SetUp();
    Place<TButton>(Form.get(), c.FarEdge.X - 75, c.FarEdge.Y - 25, 75, 25);
    Form->Show();
    Application->ProcessMessages();
    EXPECT_EQ(Form->HorzScrollBar()->IsScrollBarVisible(), c.Horz) << c.What;
    EXPECT_EQ(Form->VertScrollBar()->IsScrollBarVisible(), c.Vert) << c.What;
    EXPECT_EQ(Form->ClientWidth(), 392 - (c.Vert ? 16 : 0)) << c.What;
    EXPECT_EQ(Form->ClientHeight(), 273 - (c.Horz ? 16 : 0)) << c.What;
    TearDown();
  }
}
