// Owner-drawn buttons and common-control notifications reflected by the
// parent, the date picker's check box, time kind, bounds and drop-down
// calendar, key injection, recorded help, bitmap resources, pictures and
// the memo.
#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Memo.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Windows.h"

namespace {

// Exercises controls that work through their parent window, along with a few platform services.
// Messages sent to the panel come back to the child in reflected form: the test button answers
// drawing and measuring requests itself, and the panel notes the notification codes on their way
// to the date picker's events. The fixture does not show the form, so a test adds its controls
// first, calls Show, and then sends clicks and keys, with points in form coordinates. Tests of the
// services, such as recorded help calls and bitmap resources, need no form.
class TOwnerDrawButton : public TButton {
 public:
  using TButton::TButton;
  std::vector<uint32_t> States;
  std::vector<bool> Buffered;  // drawn into a memory bitmap, not the window's device
  Integer Measured = 0;
  // Both reflected requests are answered here, with Result 1 and without the inherited handler, so
  // TButton paints nothing. The result travels back to whoever sent the request to the parent.
  void Dispatch(TMessage& m) override {
    if (m.Msg == CN_DRAWITEM) {
      auto* item = reinterpret_cast<const TDrawItemStruct*>(m.LParam);
      States.push_back(item->itemState);
      Buffered.push_back(item->hDC->DeviceSize().cx == ClientWidth() && item->hwndItem == Handle());
      m.Result = 1;
      return;
    }
    if (m.Msg == CN_MEASUREITEM) {
      ++Measured;
      reinterpret_cast<TMeasureItemStruct*>(m.LParam)->itemHeight = 33;
      m.Result = 1;
      return;
    }
    TButton::Dispatch(m);
  }

 protected:
  void CreateParams(TCreateParams& params) override {
    TButton::CreateParams(params);
    params.Style |= BS_OWNERDRAW;
  }
};

struct TNotifyLog : TObject {
  std::vector<int32_t> Codes;
  std::vector<String> Events;
  void Change(TObject*) { Events.push_back("change"); }
  void DropDown(TObject*) { Events.push_back("dropdown"); }
  void CloseUp(TObject*) { Events.push_back("closeup"); }
};

// A panel that records the notifications passing through it.
class TNotifyPanel : public TPanel {
 public:
  using TPanel::TPanel;
  std::vector<int32_t> Codes;
  // Records first and then hands the message on: the inherited handler is what reflects it to the
  // child, without which the child's events would not fire.
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_NOTIFY) Codes.push_back(reinterpret_cast<const TNMHdr*>(m.LParam)->code);
    TPanel::Dispatch(m);
  }
};

class OwnerDrawNotifyTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 400, 300);
    Panel = Create<TNotifyPanel>(Form.get());
    Panel->SetParent(Form.get());
    Panel->SetBounds(0, 0, 400, 250);
  }
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
  }
  void ClickAt(Integer x, Integer y) { Form->PerformInput(TDriverStep::ClickAt(x, y).Action); }
  void ClickOn(TControl* c, Integer x, Integer y) {
    // Goes by way of the screen because the form takes input in its own client coordinates,
    // whatever the control's parent is.
    TPoint p = Form->ScreenToClient(c->ClientToScreen(TPoint{x, y}));
    ClickAt(p.X, p.Y);
  }
  void Key(uint32_t vk, uint32_t shift = 0) { Form->PerformInput(TDriverStep::Key(vk, shift).Action); }
  void Type(const String& text) {
    TDriverStep s = TDriverStep::Type(text);
    // The action holds a bare character pointer, so it is aimed at the text of this step, which
    // stays alive until PerformInput returns.
    s.Action.Text = s.Text.c_str();
    Form->PerformInput(s.Action);
  }
  TDateTimePicker* AddPicker() {
    auto* p = Create<TDateTimePicker>(Form.get());
    p->SetParent(Panel);
    p->SetBounds(10, 10, 150, 21);
    p->SetDate(EncodeDate(2024, 1, 15));
    p->OnChange = TNotifyEvent(&Log, &TNotifyLog::Change);
    p->OnDropDown = TNotifyEvent(&Log, &TNotifyLog::DropDown);
    p->OnCloseUp = TNotifyEvent(&Log, &TNotifyLog::CloseUp);
    return p;
  }
  TOwned<TForm> Form;
  TNotifyPanel* Panel = nullptr;
  TNotifyLog Log;
};

}  // namespace

TEST_F(OwnerDrawNotifyTest, AnOwnerDrawnButtonIsDrawnThroughItsParentWithItsStates) {
  auto* b = Create<TOwnerDrawButton>(Form.get());
  b->SetParent(Panel);
  b->SetBounds(20, 20, 80, 24);
  b->SetDoubleBuffered(true);
  Form->Show();
  // Painting happens as messages are processed, so the recorded states are current only after such
  // a call; the test repeats it after the press, the release and the disabling.
  Application->ProcessMessages();
  ASSERT_FALSE(b->States.empty());
  EXPECT_EQ(b->WindowStyle() & BS_TYPEMASK, BS_OWNERDRAW);
  EXPECT_TRUE(b->Buffered.back());
  EXPECT_EQ(b->States.back() & (ODS_SELECTED | ODS_DISABLED), 0u);
  EXPECT_TRUE(b->States.back() & ODS_FOCUS);  // the form's only focusable control
  Form->PerformInput(TDriverStep::MouseDown(30, 30).Action);
  Application->ProcessMessages();
  EXPECT_EQ(b->States.back() & (ODS_SELECTED | ODS_FOCUS), ODS_SELECTED | ODS_FOCUS);
  Form->PerformInput(TDriverStep::MouseUp(30, 30).Action);
  Application->ProcessMessages();
  EXPECT_EQ(b->States.back() & ODS_SELECTED, 0u);
  b->SetEnabled(false);
  Application->ProcessMessages();
  EXPECT_TRUE(b->States.back() & ODS_DISABLED);
  // A measure request names the child by its identifier, its handle here.
  TMeasureItemStruct mi;
  mi.CtlType = ODT_BUTTON;
  mi.CtlID = b->Handle();
  // Sent to the parent as a real request would be: the panel finds the button by the handle in
  // CtlID and reflects the message. The answer 1 is the Result set in Dispatch; with CtlID 0
  // nobody answers and it is 0.
  EXPECT_EQ(SendMessage(Panel->Handle(), WM_MEASUREITEM, 0, reinterpret_cast<intptr_t>(&mi)), 1);
  EXPECT_EQ(b->Measured, 1);
  EXPECT_EQ(mi.itemHeight, 33u);
  // A record naming no child is not reflected.
  mi.CtlID = 0;
  EXPECT_EQ(SendMessage(Panel->Handle(), WM_MEASUREITEM, 0, reinterpret_cast<intptr_t>(&mi)), 0);
}

TEST_F(OwnerDrawNotifyTest, ButtonsHearWhichOfThemEnterPresses) {
  struct TStyled : TButton {
    using TButton::TButton;
    std::vector<bool> Styles;
    void SetButtonStyle(bool d) override {
      Styles.push_back(d);
      TButton::SetButtonStyle(d);
    }
  };
  auto* a = Create<TStyled>(Form.get());
  a->SetParent(Panel);
  a->SetBounds(10, 10, 75, 25);
  a->SetDefault(true);
  auto* b = Create<TStyled>(Form.get());
  b->SetParent(Panel);
  b->SetBounds(100, 10, 75, 25);
  auto* edit = Create<TEdit>(Form.get());
  edit->SetParent(Panel);
  edit->SetBounds(10, 100, 75, 21);
  Form->Show();
  ClickAt(120, 20);
  ASSERT_FALSE(b->Styles.empty());
  EXPECT_TRUE(b->Styles.back());
  EXPECT_FALSE(a->Styles.back());
  ClickAt(20, 105);  // no button has the focus: the default one
  EXPECT_TRUE(a->Styles.back());
  EXPECT_FALSE(b->Styles.back());
}

TEST_F(OwnerDrawNotifyTest, UserChangesGoToTheParentAsNotificationsAndComeBackAsTheChange) {
  TDateTimePicker* p = AddPicker();
  Form->Show();
  ClickOn(p, 8, 8);  // the year
  Key(VK_UP);
  EXPECT_EQ(p->Date(), EncodeDate(2025, 1, 15));
  ASSERT_EQ(Panel->Codes.size(), 1u);
  EXPECT_EQ(Panel->Codes[0], DTN_DATETIMECHANGE);
  EXPECT_EQ(Log.Events, std::vector<String>{"change"});
  EXPECT_EQ(p->SelectedPart(), 0);  // the native box stays on the part
  // Changes from code tell nobody.
  p->SetDate(EncodeDate(2020, 2, 2));
  EXPECT_EQ(Panel->Codes.size(), 1u);
}

TEST_F(OwnerDrawNotifyTest, TheCheckBoxClearsAndTicksTheValueAndClearedPartsTakeNoKeys) {
  TDateTimePicker* p = AddPicker();
  p->SetShowCheckbox(true);
  Form->Show();
  // With the check box shown, the point that elsewhere selects the year falls on the box.
  ClickOn(p, 8, 8);  // the box
  EXPECT_FALSE(p->Checked());
  EXPECT_EQ(Log.Events, std::vector<String>{"change"});
  TSystemTime st;
  EXPECT_EQ(p->Perform(DTM_GETSYSTEMTIME, 0, reinterpret_cast<intptr_t>(&st)), intptr_t(GDT_NONE));
  Key(VK_UP);
  // Clearing does not lose the date, and Up is ignored meanwhile. The count of 2 below is one
  // event for clearing and one for ticking with Space.
  EXPECT_EQ(p->Date(), EncodeDate(2024, 1, 15));
  Key(VK_SPACE);
  EXPECT_TRUE(p->Checked());
  EXPECT_EQ(Log.Events.size(), 2u);
}

TEST_F(OwnerDrawNotifyTest, BoundsLimitWhatTheUserEntersAndHomeEndGoToAPartsEdges) {
  TDateTimePicker* p = AddPicker();
  p->SetMinDate(EncodeDate(2024, 1, 10));
  p->SetMaxDate(EncodeDate(2024, 12, 31));
  Form->Show();
  ClickOn(p, 8, 8);
  Key(VK_UP);  // 2025 is beyond the maximum
  EXPECT_EQ(p->Date(), EncodeDate(2024, 12, 31));
  // Two steps to the right, from year over month to day, so that Home and End act on the day.
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  Key(VK_HOME);
  EXPECT_EQ(p->Date(), EncodeDate(2024, 12, 1));
  Key(VK_END);
  EXPECT_EQ(p->Date(), EncodeDate(2024, 12, 31));
  p->SetDate(EncodeDate(2024, 1, 15));
  Key(VK_HOME);  // the 1st lies before the minimum
  EXPECT_EQ(p->Date(), EncodeDate(2024, 1, 10));
}

TEST_F(OwnerDrawNotifyTest, TheTimeKindShowsAndStepsHoursMinutesSeconds) {
  TDateTimePicker* p = AddPicker();
  p->SetKind(TDateTimeKind::dtkTime);
  p->SetTime(EncodeTime(9, 5, 0, 0));
  EXPECT_EQ(p->DateText(), "09:05:00");
  EXPECT_TRUE(p->ButtonRect().IsEmpty());
  Form->Show();
  // Lands on the hours; Down takes 9 to 8, and after one Right the typed 47 replaces the minutes.
  // The date set by AddPicker must survive these edits.
  ClickOn(p, 4, 8);
  Key(VK_DOWN);
  EXPECT_EQ(p->DateText(), "08:05:00");
  Key(VK_RIGHT);
  Type("47");
  EXPECT_EQ(p->DateText(), "08:47:00");
  EXPECT_EQ(p->Date(), EncodeDate(2024, 1, 15));
}

TEST_F(OwnerDrawNotifyTest, TheCalendarDropsDownWithChildWindowsAndADayClickPicksAndCloses) {
  TDateTimePicker* p = AddPicker();
  // A child placed into the calendar when it drops down.
  struct TPlacer : TObject {
    TDateTimePicker* P = nullptr;
    TButton* Placed = nullptr;
    // Runs from OnDropDown, when the calendar window already exists and can be looked up by its
    // handle. The ASSERT inside leaves just this method, so the test checks Placed again itself.
    void Place(TObject*) {
      auto* calendar = dynamic_cast<TWinControl*>(FindControl(HWND(P->Perform(DTM_GETMONTHCAL))));
      ASSERT_NE(calendar, nullptr);
      Placed = Create<TButton>(P);
      Placed->SetParent(calendar);
      Placed->SetBounds(30, 5, 30, 20);
    }
  } placer;
  placer.P = p;
  // Replaces the handler from AddPicker, which is why no dropdown entry appears in Log.Events
  // below; the panel still sees DTN_DROPDOWN.
  p->OnDropDown = TNotifyEvent(&placer, &TPlacer::Place);
  Form->Show();
  ClickOn(p, p->ClientWidth() - 5, 8);  // the button
  ASSERT_TRUE(p->DroppedDown());
  ASSERT_NE(placer.Placed, nullptr);
  EXPECT_TRUE(placer.Placed->Showing());
  EXPECT_EQ(Panel->Codes, std::vector<int32_t>{DTN_DROPDOWN});
  TWinControl* calendar = p->Calendar();
  EXPECT_TRUE(calendar->IsPopup());
  // January 2024 starts on a Monday: the first row holds Dec 31 .. Jan 6.
  // The 20th is in the third row, Saturday column.
  ClickOn(calendar, 2 + 6 * 28 + 10, 30 + 16 + 2 * 16 + 8);
  // The click was at x = 2 + 168 + 10 = 180, past six columns of 28, and at y = 30 + 16 + 32 + 8 =
  // 86, past two rows of 16: seventh column, third row. Rows start at Dec 31, Jan 7 and Jan 14, so
  // that cell is the 20th.
  EXPECT_EQ(p->Date(), EncodeDate(2024, 1, 20));
  EXPECT_FALSE(p->DroppedDown());
  // The calendar is hidden, not destroyed, so the pointer taken before the click may still be
  // used.
  EXPECT_FALSE(calendar->Visible());
  EXPECT_EQ(Panel->Codes, (std::vector<int32_t>{DTN_DROPDOWN, DTN_DATETIMECHANGE, DTN_CLOSEUP}));
  EXPECT_EQ(Log.Events, (std::vector<String>{"change", "closeup"}));
  // Escape closes without a change.
  Key(VK_F4);
  EXPECT_TRUE(p->DroppedDown());
  Key(VK_ESCAPE);
  EXPECT_FALSE(p->DroppedDown());
  EXPECT_EQ(p->Date(), EncodeDate(2024, 1, 20));
}

TEST_F(OwnerDrawNotifyTest, InjectedKeysReachTheFocusWhenMessagesRunAndAPressAloneStaysHeld) {
  auto* edit = Create<TEdit>(Form.get());
  edit->SetParent(Panel);
  edit->SetBounds(10, 100, 100, 21);
  edit->SetText("abc");
  Form->Show();
  ClickAt(12, 105);
  edit->SetSelStart(0);
  keybd_event(uint8_t(VK_RIGHT), 0, 0, 0);
  // The key state changes at once, a negative value meaning held down, while the caret moves only
  // when the message is handled.
  EXPECT_LT(GetKeyState(VK_RIGHT), 0);
  EXPECT_EQ(edit->SelStart(), 0);  // posted, not yet handled
  Application->ProcessMessages();
  EXPECT_EQ(edit->SelStart(), 1);
  // Key state outlives the press, so the release is needed to leave the key up for what follows.
  keybd_event(uint8_t(VK_RIGHT), 0, KEYEVENTF_KEYUP, 0);
  Application->ProcessMessages();
  EXPECT_GE(GetKeyState(VK_RIGHT), 0);
}

TEST(PlatformHelp, HelpCallsAreRecorded) {
  ClearRecordedHelpCalls();
  EXPECT_TRUE(ApplicationHelpContext(12));
  ASSERT_EQ(RecordedHelpCalls().size(), 1u);
  EXPECT_EQ(RecordedHelpCalls()[0].Context, 12);
  EXPECT_EQ(RecordedHelpCalls()[0].Command, "context");
  ClearRecordedHelpCalls();
  EXPECT_TRUE(RecordedHelpCalls().empty());
}

TEST(PlatformResources, BitmapsLoadByNameIgnoringCaseAndPicturesCopyThem) {
  RegisterBitmapResource("TESTBMP_A", [](TBitmap* b) { b->SetSize(7, 3); });
  TOwned<TBitmap> b = MakeOwned<TBitmap>();
  LoadBitmapFromResourceName(b.get(), "testbmp_a");
  EXPECT_EQ(b->Width(), 7);
  // A failed load throws and leaves the bitmap as it was, still 7 wide from the load before.
  EXPECT_THROW(LoadBitmapFromResourceName(b.get(), "TESTBMP_NONE"), EResNotFound);
  EXPECT_EQ(b->Width(), 7);

  TPicture picture;
  Integer changes = 0;
  struct TCount : TObject {
    Integer* N;
    void Changed(TObject*) { ++*N; }
  } count;
  count.N = &changes;
  picture.OnChange = TNotifyEvent(&count, &TCount::Changed);
  picture.SetGraphic(b.get());
  // The source shrinks after the hand-over; the picture must keep 7 and must not report a change.
  // The final count of 2 is the two SetGraphic calls, with the bitmap and with null.
  b->SetSize(1, 1);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Width(), 7);  // a copy
  picture.SetGraphic(nullptr);
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(ThemeServices()->ThemesEnabled());
}

TEST_F(OwnerDrawNotifyTest, AMemoKeepsLinesAndTextAsOne) {
  auto* memo = Create<TMemo>(Form.get());
  memo->SetParent(Panel);
  memo->SetBounds(10, 10, 200, 100);
  memo->Lines()->Add("一");
  memo->Lines()->Add("two");
  // Lines are joined with CR LF and none follows the last, so two breaks in the text below make
  // three lines.
  EXPECT_EQ(memo->Text(), "一\r\ntwo");
  memo->SetText("x\r\ny\r\nz");
  EXPECT_EQ(memo->Lines()->Count(), 3);
  EXPECT_EQ(memo->Lines()->Strings(2), "z");
  Form->Show();
  EXPECT_TRUE(memo->WindowStyle() & ES_MULTILINE);
}
