// The check list box, the page control with its sheets and the bevel of a
// windowed control, driven through input on a shown form.
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/Numbers.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Windows.h"

namespace {

// Tests list, page and combo box controls by sending clicks and keys to a form or calling the
// controls from code, then comparing their state and the logged events. Click turns a control's
// client point into form coordinates. TEventLog records events in order and, through Allow,
// decides whether a page change asked for by the user may go on. Ticks and page changes made from
// code are expected to fire no event, in contrast to the same change made by input.
struct TEventLog {
  std::vector<String> Events;
  bool Allow = true;
  void ClickCheck(TObject*) { Events.push_back("check"); }
  void Changed(TObject* s) { Events.push_back("change " + IntToStr(static_cast<TPageControl*>(s)->ActivePageIndex())); }
  // Called before the change, so the logged index is that of the page still shown; Changed logs
  // the new one. The answer goes back through the allow reference.
  void Changing(TObject* s, bool& allow) {
    Events.push_back("changing " + IntToStr(static_cast<TPageControl*>(s)->ActivePageIndex()));
    allow = Allow;
  }
};

class PagesTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 400, 300);
  }
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
  }
  // A client point of a control in form client coordinates.
  TPoint At(TControl* c, Integer x, Integer y) {
    return Form->ScreenToClient(c->ClientToScreen(TPoint{x, y}));
  }
  void Click(TControl* c, Integer x, Integer y) {
    TPoint p = At(c, x, y);
    Form->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
  }
  void Key(uint32_t vk) { Form->PerformInput(TDriverStep::Key(vk).Action); }

  TOwned<TForm> Form;
  TEventLog Log;
};

}  // namespace

TEST_F(PagesTest, CheckListFlipsOnTheBoxAndSpaceOnlyAndTellsEachFlip) {
  auto* list = Create<TCheckListBox>(Form.get());
  list->SetParent(Form.get());
  list->SetBounds(10, 10, 200, 120);
  TObject tags[3];
  for (Integer i = 0; i < 3; ++i) list->Items()->AddObject("功能" + IntToStr(i), &tags[i]);
  list->OnClickCheck = TNotifyEvent(&Log, &TEventLog::ClickCheck);
  Form->Show();
  Integer y1 = list->ItemRect(1).Top + 3;
  Click(list, 6, y1);  // the box: selects and flips
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_TRUE(list->Checked(1));
  Click(list, 80, list->ItemRect(2).Top + 3);  // the text: selects only
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_FALSE(list->Checked(2));
  Key(VK_SPACE);
  EXPECT_TRUE(list->Checked(2));
  list->SetChecked(0, true);  // from code: no event
  // One event for the click on the box and one for Space; the click on the text and SetChecked add
  // none.
  EXPECT_EQ(Log.Events, (std::vector<String>{"check", "check"}));
  EXPECT_EQ(list->Items()->GetObject(1), &tags[1]);
  // A disabled item keeps its box.
  list->SetItemEnabled(1, false);
  Click(list, 6, y1);
  EXPECT_TRUE(list->Checked(1));
  EXPECT_EQ(Log.Events.size(), 2u);
}

TEST_F(PagesTest, CheckListBoxesFollowTheirItems) {
  auto* list = Create<TCheckListBox>(Form.get());
  list->SetParent(Form.get());
  for (const char* s : {"a", "b", "c", "d"}) list->Items()->Add(s);
  list->SetChecked(1, true);
  list->SetChecked(3, true);
  // The cases work on one list in turn, so their order matters. With b and d ticked, deleting a
  // gives true, false, true; inserting x in front shifts them back. The new b after Clear starts
  // unticked although the old one was ticked.
  struct Case {
    const char* What;
    void (*Do)(TStrings*);
    std::vector<bool> Checks;
  } cases[] = {
      {"delete a", [](TStrings* s) { s->Delete(0); }, {true, false, true}},
      {"insert x first", [](TStrings* s) { s->Insert(0, "x"); }, {false, true, false, true}},
      {"add y", [](TStrings* s) { s->Add("y"); }, {false, true, false, true, false}},
      {"delete d", [](TStrings* s) { s->Delete(3); }, {false, true, false, false}},
      {"clear, add b", [](TStrings* s) { s->Clear(); s->Add("b"); }, {false}},
  };
  for (const Case& c : cases) {
    c.Do(list->Items());
    std::vector<bool> got;
    for (Integer i = 0; i < list->Count(); ++i) got.push_back(list->Checked(i));
    EXPECT_EQ(got, c.Checks) << c.What;
  }
  // One item is left, so index 1 is out of range.
  EXPECT_THROW(list->Checked(1), EListError);
}

TEST_F(PagesTest, PageControlShowsTheActivePageAndAsksBeforeTheUserChangesIt) {
  auto* pages = Create<TPageControl>(Form.get());
  pages->SetParent(Form.get());
  pages->SetBounds(10, 10, 300, 200);
  pages->SetStyle(TTabStyle::tsButtons);
  auto* sheet1 = Create<TTabSheet>(Form.get());
  // Joining appends the sheet and the first one becomes active, so sheet1 is page 0 and sheet2
  // page 1.
  sheet1->SetPageControl(pages);
  sheet1->SetCaption("列表显示");
  auto* sheet2 = Create<TTabSheet>(Form.get());
  sheet2->SetPageControl(pages);
  sheet2->SetCaption("树形显示");
  auto* edit = Create<TEdit>(Form.get());
  edit->SetParent(sheet1);
  auto* other = Create<TEdit>(Form.get());
  other->SetParent(sheet2);
  pages->OnChange = TNotifyEvent(&Log, &TEventLog::Changed);
  pages->OnChanging = TTabChangingEvent(&Log, &TEventLog::Changing);
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), sheet1);  // the first page to join
  EXPECT_EQ(sheet2->PageIndex(), 1);
  TRect d = pages->DisplayRect();
  // The sheet that is not active fills the display area too, ready to be shown.
  EXPECT_EQ(sheet2->BoundsRect(), d);
  EXPECT_EQ(d.Width(), pages->ClientWidth());
  pages->SetActivePage(sheet2);  // from code: no event
  EXPECT_TRUE(other->Visible() && sheet2->Visible() && !sheet1->Visible());
  EXPECT_TRUE(Log.Events.empty());
  Form->Show();
  // Showing depends on the parents too: the form is visible, but sheet1, which holds this edit, is
  // not.
  EXPECT_FALSE(edit->Showing());
  // The user presses the first button: asked, refused, then allowed.
  TRect t0 = pages->TabRect(0);
  Log.Allow = false;
  Click(pages, t0.Left + 5, t0.Top + 5);
  EXPECT_EQ(pages->ActivePage(), sheet2);
  Log.Allow = true;
  Click(pages, t0.Left + 5, t0.Top + 5);
  EXPECT_EQ(pages->ActivePage(), sheet1);
  EXPECT_TRUE(edit->Showing());
  // The refused press logs its question and nothing more; the allowed one logs the question, still
  // with page 1, and then the change to page 0.
  EXPECT_EQ(Log.Events, (std::vector<String>{"changing 1", "changing 1", "change 0"}));
  // Right with the page control focused; the focus left inside a page
  // that goes moves to the page control.
  edit->SetFocus();
  pages->SetActivePage(sheet2);
  EXPECT_TRUE(pages->Focused());
  Key(VK_LEFT);
  EXPECT_EQ(pages->ActivePageIndex(), 0);
  // A sheet freed leaves its page control.
  sheet1->Free();
  EXPECT_EQ(pages->PageCount(), 1);
  // The freed sheet was the active one, so the remaining sheet takes its place.
  EXPECT_EQ(pages->ActivePage(), sheet2);
}

TEST_F(PagesTest, BevelKindTakesItsEdgesOffTheClientArea) {
  auto* box = Create<TComboBox>(Form.get());
  box->SetParent(Form.get());
  box->SetBounds(10, 10, 120, 21);
  Form->Show();
  Integer w = box->ClientWidth(), h = box->ClientHeight();
  box->SetBevelKind(TBevelKind::bkFlat);
  EXPECT_EQ(box->BevelKind(), TBevelKind::bkFlat);
  // The bevel costs 4 pixels in each direction, 2 a side; at a bevel width of 2 it is 8, and
  // without a bevel the full size returns.
  EXPECT_EQ(box->ClientWidth(), w - 4);
  EXPECT_EQ(box->ClientHeight(), h - 4);
  box->SetBevelWidth(2);
  EXPECT_EQ(box->ClientWidth(), w - 8);
  box->SetBevelKind(TBevelKind::bkNone);
  EXPECT_EQ(box->ClientWidth(), w);
}
