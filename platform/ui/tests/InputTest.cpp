// Mouse input through the system layer's input path: double clicks,
// capture and cancel mode, scroll-bar parts, the wheel, timed waits,
// cursors and pop-up windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Numbers.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Windows.h"

namespace {

std::vector<String> gInputLog;
uint32_t gTickBase = 0;  // timer ticks are logged relative to it

class TInputProbe : public TCustomControl {
 public:
  explicit TInputProbe(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
  String Tag = "P";
  bool DoubleClicks = true;
  bool ScrollBar = false;
  bool TakesFocusOnClick() const override { return true; }

 protected:
  void CreateParams(TCreateParams& p) override {
    TCustomControl::CreateParams(p);
    if (!DoubleClicks) p.WindowClass.style &= ~CS_DBLCLKS;
    if (ScrollBar) p.Style |= WS_VSCROLL;
  }
  void MouseDown(TMouseButton b, TShiftState s, Integer x, Integer y) override {
    gInputLog.push_back(Tag + " down " + (b == TMouseButton::mbRight ? "right " : "") +
                   (s.Contains(TShiftStateItem::ssDouble) ? "double " : "") + IntToStr(x) + "," + IntToStr(y));
  }
  void MouseUp(TMouseButton b, TShiftState, Integer x, Integer y) override {
    gInputLog.push_back(Tag + " up " + (b == TMouseButton::mbRight ? "right " : "") + IntToStr(x) + "," + IntToStr(y));
  }
  void MouseMove(TShiftState s, Integer x, Integer y) override {
    gInputLog.push_back(Tag + " move " + (s.Contains(TShiftStateItem::ssLeft) ? "left " : "") + IntToStr(x) + "," +
                   IntToStr(y));
  }
  void Click() override { gInputLog.push_back(Tag + " click"); }
  void DblClick() override { gInputLog.push_back(Tag + " dblclick"); }
  bool DoMouseWheelDown(TShiftState, TPoint) override {
    gInputLog.push_back(Tag + " wheel down");
    return true;
  }
  void Dispatch(TMessage& m) override {
    switch (m.Msg) {
      case WM_VSCROLL: gInputLog.push_back(Tag + " vscroll " + IntToStr(LoWord(m.WParam)) + " " + IntToStr(HiWord(m.WParam))); break;
      case WM_CANCELMODE: gInputLog.push_back(Tag + " cancelmode"); break;
      case CM_CANCELMODE: {
        auto* sender = dynamic_cast<TInputProbe*>(reinterpret_cast<TControl*>(m.LParam));
        gInputLog.push_back(Tag + " cm_cancelmode from " + (sender ? sender->Tag : String("another")));
        break;
      }
      case WM_TIMER: gInputLog.push_back(Tag + " timer " + IntToStr(Integer(GetTickCount() - gTickBase))); break;
      default: break;
    }
    TCustomControl::Dispatch(m);
  }
};

class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterMetaClass<TInputProbe, TCustomControl>("TInputProbe");
    Sys().SetNow(45000.0);
    gInputLog.clear();
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(100, 100, 300, 200);
    A = Make("A", 10, 10);
    B = Make("B", 150, 10);
  }
  void TearDown() override {
    Form.reset();
    Application->ProcessMessages();
  }
  TInputProbe* Make(const String& tag, Integer x, Integer y) {
    auto* p = Create<TInputProbe>(Form.get());
    p->Tag = tag;
    p->SetParent(Form.get());
    p->SetBounds(x, y, 100, 100);
    return p;
  }
  void Do(const TDriverStep& step) {
    gInputLog.clear();
    Form->PerformInput(step.Action);
  }
  TOwned<TForm> Form;
  TInputProbe* A = nullptr;
  TInputProbe* B = nullptr;
};

}  // namespace

TEST_F(InputTest, TheLayerMakesDoubleClicksFromTimeAndDistance) {
  Form->Show();
  Do(TDriverStep::DoubleClick(30, 30));
  EXPECT_EQ(gInputLog, (std::vector<String>{"A down 20,20", "A click", "A up 20,20", "A dblclick", "A down double 20,20",
                                       "A up 20,20"}));
  // A pause longer than the double-click time, or a move of 3 px, makes
  // two single clicks.
  Do(TDriverStep::ClickAt(30, 30));
  Do(TDriverStep::Wait(GetDoubleClickTime()));
  Do(TDriverStep::ClickAt(30, 30));
  EXPECT_EQ(gInputLog.front(), "A down 20,20");
  Do(TDriverStep::ClickAt(33, 30));
  EXPECT_EQ(gInputLog.front(), "A down 23,20");
  // A window without CS_DBLCLKS never gets one.
  B->DoubleClicks = false;
  B->RecreateWnd();
  Do(TDriverStep::DoubleClick(170, 30));
  EXPECT_EQ(gInputLog, (std::vector<String>{"A cm_cancelmode from B", "B down 20,20", "B click", "B up 20,20",
                                       "B down 20,20", "B click", "B up 20,20"}));
  // The right button: no click.
  Do(TDriverStep::RightClick(170, 30));
  EXPECT_EQ(gInputLog, (std::vector<String>{"B down right 20,20", "B up right 20,20"}));
}

TEST_F(InputTest, TheCaptureHolderGetsTheMouseUntilItLosesFocusOrCapture) {
  auto* edit = Create<TEdit>(Form.get());
  edit->SetParent(Form.get());
  edit->SetBounds(10, 150, 100, 21);
  Form->Show();
  Do(TDriverStep::MouseDown(30, 30));
  EXPECT_EQ(GetCapture(), A->Handle());
  // Moving over B with the button held: A hears it, in its coordinates.
  Do(TDriverStep::MouseMove(170, 40));
  EXPECT_EQ(gInputLog, (std::vector<String>{"A move left 160,30"}));
  Do(TDriverStep::MouseUp(170, 40));
  EXPECT_EQ(gInputLog, (std::vector<String>{"A up 160,30"}));  // outside: no click
  EXPECT_EQ(GetCapture(), 0u);
  // Without capture the mouse goes to the window under it.
  Do(TDriverStep::MouseMove(170, 40));
  EXPECT_EQ(gInputLog, (std::vector<String>{"B move 20,30"}));

  // A press on another control tells the active control first.
  A->SetFocus();
  Do(TDriverStep::ClickAt(170, 40));
  EXPECT_EQ(gInputLog.front(), "A cm_cancelmode from B");

  // The focus moving elsewhere cancels A's mouse mode.
  Do(TDriverStep::MouseDown(30, 30));
  gInputLog.clear();
  edit->SetFocus();
  EXPECT_EQ(gInputLog, (std::vector<String>{"A cancelmode"}));
  EXPECT_EQ(GetCapture(), 0u);
  Do(TDriverStep::MouseUp(30, 30));
}

TEST_F(InputTest, ScrollBarPartsSendTheirScrollRequests) {
  A->ScrollBar = true;
  Form->Show();
  ASSERT_EQ(A->ClientWidth(), 84);
  TScrollInfo si;
  si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
  si.nMax = 127;
  SetScrollInfo(A->Handle(), SB_VERT, si, true);
  // The bar spans form x 94..110; arrows 16 px, the thumb 16 px at the top
  // of the track (y 26..42 in the form), a track of 68 px.
  struct Case {
    Integer Y;
    std::vector<String> Log;
  } cases[] = {
      {15, {"A vscroll 0 0", "A vscroll 8 0"}},    // line up
      {100, {"A vscroll 1 0", "A vscroll 8 0"}},   // line down
      {70, {"A vscroll 3 0", "A vscroll 8 0"}},    // page down: below the thumb
  };
  for (const Case& c : cases) {
    Do(TDriverStep::ClickAt(100, c.Y));
    EXPECT_EQ(gInputLog, c.Log) << c.Y;
  }
  // Dragging the thumb grabbed 8 px below its top: 26 px down the track
  // stands for 26 * 127 / 52 = 63.5, rounded to 64.
  Do(TDriverStep::MouseDown(100, 34));
  EXPECT_EQ(gInputLog, (std::vector<String>{"A vscroll 5 0"}));
  Do(TDriverStep::MouseMove(100, 60));
  EXPECT_EQ(gInputLog, (std::vector<String>{"A vscroll 5 64"}));
  Do(TDriverStep::MouseUp(100, 60));
  EXPECT_EQ(gInputLog, (std::vector<String>{"A vscroll 4 64", "A vscroll 8 0"}));
  // Beyond the track the thumb stops at the end.
  Do(TDriverStep::MouseDown(100, 34));
  Do(TDriverStep::MouseMove(100, 200));
  EXPECT_EQ(gInputLog, (std::vector<String>{"A vscroll 5 127"}));
  Do(TDriverStep::MouseUp(100, 200));
}

TEST_F(InputTest, WheelWaitsTimersAndCursors) {
  Form->Show();
  A->SetFocus();
  Do(TDriverStep::Wheel(170, 30, -WHEEL_DELTA));
  EXPECT_EQ(gInputLog, (std::vector<String>{"A wheel down"}));  // the focused window's

  // Waiting moves the clock timer by timer, handling each tick.
  gTickBase = GetTickCount();
  SetTimer(A->Handle(), 1, 60);
  Do(TDriverStep::Wait(200));
  EXPECT_EQ(gInputLog, (std::vector<String>{"A timer 60", "A timer 120", "A timer 180"}));
  KillTimer(A->Handle(), 1);

  B->SetCursor(crHSplit);
  Do(TDriverStep::MouseMove(170, 30));
  EXPECT_EQ(GetCursor(), crHSplit);
  Do(TDriverStep::MouseMove(130, 150));
  EXPECT_EQ(GetCursor(), crArrow);
  TPoint p;
  GetCursorPos(p);
  EXPECT_EQ(p, Form->ClientToScreen(TPoint{130, 150}));
}

namespace {
class TPopupList : public TListBox {
 public:
  using TListBox::TListBox;

 protected:
  void CreateParams(TCreateParams& p) override {
    TListBox::CreateParams(p);
    p.Style = (p.Style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
  }
};
}  // namespace

TEST_F(InputTest, PopupsShowWithoutFocusAndTakeTheMouseAboveTheForm) {
  RegisterMetaClass<TPopupList, TListBox>("TPopupList");
  Form->Show();
  A->SetFocus();
  auto* list = Create<TPopupList>(Form.get());
  list->SetVisible(false);
  list->SetParent(A);
  for (const char* s : {"one", "two", "three"}) list->Items()->Add(s);
  // Below A's top-left on the screen, over B's area and beyond the form.
  TPoint at = A->ClientToScreen(TPoint{0, 90});
  SetWindowPos(list->Handle(), HWND_TOP, at.X, at.Y, 200, 60, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  EXPECT_TRUE(list->Visible());
  EXPECT_TRUE(A->Focused());
  TPoint itemTwo = list->ClientToScreen(TPoint{5, list->ItemHeight() + 2});
  EXPECT_EQ(WindowFromPoint(itemTwo), list->Handle());
  TPoint inForm = Form->ScreenToClient(itemTwo);
  Do(TDriverStep::ClickAt(inForm.X, inForm.Y));
  EXPECT_EQ(list->ItemIndex(), 1);
  // A keeps the focus and hears only that another control was pressed.
  EXPECT_EQ(gInputLog, (std::vector<String>{"A cm_cancelmode from another"}));
  EXPECT_TRUE(A->Focused());

  // SetParent moves a window between the window tree and the pop-ups.
  auto* plain = Create<TListBox>(Form.get());
  plain->SetParent(A);
  EXPECT_EQ(GetParent(plain->Handle()), A->Handle());
  EXPECT_EQ(SetParent(plain->Handle(), 0), A->Handle());
  EXPECT_TRUE(plain->IsPopup());
  EXPECT_EQ(GetParent(plain->Handle()), 0u);
  SetParent(plain->Handle(), A->Handle());
  EXPECT_FALSE(plain->IsPopup());
}
