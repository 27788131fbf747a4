// The system layer's window state: update regions, scroll bars, double
// clicks, capture and cancel mode, the clipboard, beeps, timer delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"
#include "platform/sys/SysLayer.h"

namespace {

struct Window {
  uint32_t Handle = 0;
  std::vector<uint32_t> Messages;
  static intptr_t Proc(void* data, uint32_t, uint32_t msg, intptr_t, intptr_t) {
    static_cast<Window*>(data)->Messages.push_back(msg);
    return 0;
  }
  Window() {
    Handle = Sys().AllocHandle();
    Sys().SetWindowProc(Handle, &Proc, this);
    Sys().ShowWindow(Handle, 1);
    Sys().SetClientSize(Handle, 100, 50);
  }
  ~Window() { Sys().DestroyHandle(Handle); }
};

KeloRect R(int32_t l, int32_t t, int32_t r, int32_t b) { return KeloRect{l, t, r, b}; }
bool Same(const KeloRect& a, const KeloRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

class SysWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    Sys().SetNow(45000.0);
    Sys().ClearBeeps();
  }
};

}  // namespace

TEST_F(SysWindowTest, UpdateRegionGrowsClipsToTheClientAndIsTakenByThePaint) {
  Window w;
  const KeloSysTable& s = Sys();
  KeloRect out{};
  int erase = 1;
  EXPECT_EQ(s.GetUpdateRect(w.Handle, &out, &erase), 0);

  KeloRect a = R(10, 10, 20, 20), b = R(90, 40, 200, 80);
  s.InvalidateRect(w.Handle, &a, 0);
  s.InvalidateRect(w.Handle, &b, 0);  // cut to the 100 x 50 client area
  ASSERT_EQ(s.GetUpdateRect(w.Handle, &out, &erase), 1);
  EXPECT_TRUE(Same(out, R(10, 10, 100, 50)));
  EXPECT_EQ(erase, 0);

  // Validating a part leaves the rest; the bounding rectangle shrinks.
  KeloRect cut = R(80, 0, 100, 50);
  s.ValidateRect(w.Handle, &cut);
  ASSERT_EQ(s.GetUpdateRect(w.Handle, &out, &erase), 1);
  EXPECT_TRUE(Same(out, a));

  // The made paint takes the region; what is invalidated before BeginPaint
  // joins it, erase included.
  KeloMsg m{};
  ASSERT_EQ(s.PeekMessage(&m, w.Handle, 0, 0, PM_REMOVE), 1);
  EXPECT_EQ(m.Message, WM_PAINT);
  EXPECT_EQ(s.IsWindowInvalid(w.Handle), 0);
  KeloRect late = R(0, 0, 5, 5);
  s.InvalidateRect(w.Handle, &late, 1);
  ASSERT_EQ(s.TakePaintRect(w.Handle, &out, &erase), 1);
  EXPECT_TRUE(Same(out, R(0, 0, 20, 20)));
  EXPECT_EQ(erase, 1);
  EXPECT_EQ(s.TakePaintRect(w.Handle, &out, &erase), 0);
  EXPECT_EQ(s.PeekMessage(&m, w.Handle, 0, 0, PM_NOREMOVE), 0);
}

TEST_F(SysWindowTest, ScrollingMovesTheRegionAndInvalidatesTheUncoveredStrip) {
  Window w;
  const KeloSysTable& s = Sys();
  KeloRect area = R(0, 10, 100, 50), pending = R(0, 20, 10, 30), out{};
  s.InvalidateRect(w.Handle, &pending, 0);
  // Up by 15: the pending part moves up, the bottom strip is uncovered.
  s.ScrollUpdateRegion(w.Handle, 0, -15, &area, &area, 0, &out);
  EXPECT_TRUE(Same(out, R(0, 35, 100, 50)));
  int erase = 0;
  ASSERT_EQ(s.GetUpdateRect(w.Handle, &out, &erase), 1);
  // The moved part (0,10)-(10,15), cut to the area, and the strip; the old
  // place of the part shows valid pixels now.
  EXPECT_TRUE(Same(out, R(0, 10, 100, 50)));
  s.ValidateRect(w.Handle, &out);
  s.InvalidateRect(w.Handle, &pending, 0);
  s.ScrollUpdateRegion(w.Handle, 0, -15, &area, &area, 0, &out);
  s.ValidateRect(w.Handle, &out);  // the strip
  ASSERT_EQ(s.GetUpdateRect(w.Handle, &out, &erase), 1);
  EXPECT_TRUE(Same(out, R(0, 10, 10, 15)));

  // A scroll as large as the area invalidates all of it.
  s.ValidateRect(w.Handle, nullptr);
  s.ScrollUpdateRegion(w.Handle, 0, 40, &area, nullptr, 1, &out);
  EXPECT_TRUE(Same(out, area));
  s.GetUpdateRect(w.Handle, &out, &erase);
  EXPECT_EQ(erase, 1);
}

TEST_F(SysWindowTest, ScrollBarsShowWhileTheirRangeIsNotEmpty) {
  Window w;
  const KeloSysTable& s = Sys();
  s.SetWindowStyle(w.Handle, WS_VSCROLL, 0, 0);
  EXPECT_EQ(s.IsScrollBarVisible(w.Handle, SB_VERT), 1);  // the default range 0..100
  EXPECT_EQ(s.IsScrollBarVisible(w.Handle, SB_HORZ), 0);

  struct Case {
    int32_t Min, Max;
    uint32_t Page;
    uint32_t Mask;
    bool Visible;
  } cases[] = {
      {0, 0, 0, SIF_RANGE, false},                         // empty range hides
      {0, 127, 0, SIF_RANGE, true},                        //
      {0, 9, 10, SIF_RANGE | SIF_PAGE, false},             // everything fits one page
      {0, 9, 9, SIF_RANGE | SIF_PAGE, true},               //
      {0, 0, 0, SIF_RANGE | SIF_DISABLENOSCROLL, true},    // kept, disabled
  };
  for (const Case& c : cases) {
    KeloScrollBar b{c.Min, c.Max, c.Page, 0, 0};
    s.SetScrollInfo(w.Handle, SB_VERT, c.Mask, &b);
    EXPECT_EQ(s.IsScrollBarVisible(w.Handle, SB_VERT), c.Visible ? 1 : 0) << c.Max << "/" << c.Page;
  }
  // Positions are kept inside the range less the page.
  KeloScrollBar b{0, 127, 28, 500, 0};
  EXPECT_EQ(s.SetScrollInfo(w.Handle, SB_VERT, SIF_ALL, &b), 100);
  b.Pos = -3;
  EXPECT_EQ(s.SetScrollInfo(w.Handle, SB_VERT, SIF_POS, &b), 0);
  // A window without the style shows no bar unless told.
  s.SetWindowStyle(w.Handle, 0, 0, 0);
  s.SetScrollInfo(w.Handle, SB_HORZ, SIF_RANGE, &b);
  EXPECT_EQ(s.IsScrollBarVisible(w.Handle, SB_HORZ), 0);
  s.ShowScrollBar(w.Handle, SB_BOTH, 1);
  EXPECT_EQ(s.IsScrollBarVisible(w.Handle, SB_HORZ), 1);
}

TEST_F(SysWindowTest, DoubleClicksNeedTheClassStyleTheTimeAndTheDistance) {
  Window a, b;
  const KeloSysTable& s = Sys();
  s.SetWindowStyle(a.Handle, 0, 0, CS_DBLCLKS);
  auto press = [&](uint32_t h, uint32_t msg, int32_t x, int32_t y) { return s.ClassifyButtonDown(h, msg, x, y); };

  EXPECT_EQ(press(a.Handle, WM_LBUTTONDOWN, 10, 10), WM_LBUTTONDOWN);
  EXPECT_EQ(press(a.Handle, WM_LBUTTONDOWN, 12, 8), WM_LBUTTONDBLCLK);
  // A third press starts over.
  EXPECT_EQ(press(a.Handle, WM_LBUTTONDOWN, 12, 8), WM_LBUTTONDOWN);
  // Too far apart.
  EXPECT_EQ(press(a.Handle, WM_LBUTTONDOWN, 15, 8), WM_LBUTTONDOWN);
  // Too late: the double-click time has passed.
  SysAdvanceClock(GetDoubleClickTime());
  EXPECT_EQ(press(a.Handle, WM_LBUTTONDOWN, 15, 8), WM_LBUTTONDOWN);
  // Another button, another window, a window without the class style.
  EXPECT_EQ(press(a.Handle, WM_RBUTTONDOWN, 15, 8), WM_RBUTTONDOWN);
  EXPECT_EQ(press(a.Handle, WM_RBUTTONDOWN, 15, 8), WM_RBUTTONDBLCLK);
  EXPECT_EQ(press(b.Handle, WM_LBUTTONDOWN, 15, 8), WM_LBUTTONDOWN);
  EXPECT_EQ(press(b.Handle, WM_LBUTTONDOWN, 15, 8), WM_LBUTTONDOWN);
}

TEST_F(SysWindowTest, LosingTheCaptureOrTheFocusCancelsTheMouseMode) {
  Window a, b;
  const KeloSysTable& s = Sys();
  s.SetCapture(a.Handle);
  // Taking the capture cancels the old holder's mode.
  s.SetCapture(b.Handle);
  EXPECT_EQ(std::count(a.Messages.begin(), a.Messages.end(), WM_CANCELMODE), 1);
  EXPECT_EQ(s.GetCapture(), b.Handle);
  // Moving the focus to another window cancels it too, before the focus
  // messages, and the capture is gone.
  b.Messages.clear();
  s.SetFocus(a.Handle);
  ASSERT_FALSE(b.Messages.empty());
  EXPECT_EQ(b.Messages.front(), WM_CANCELMODE);
  EXPECT_EQ(s.GetCapture(), 0u);
  // The focus moving into the holder's own child window keeps the mode.
  Window child;
  s.SetWindowParent(child.Handle, b.Handle);
  s.SetCapture(b.Handle);
  b.Messages.clear();
  s.SetFocus(child.Handle);
  EXPECT_TRUE(b.Messages.empty());
  EXPECT_EQ(s.GetCapture(), b.Handle);
  // Releasing it oneself sends nothing.
  s.SetCapture(a.Handle);
  a.Messages.clear();
  s.ReleaseCapture();
  EXPECT_TRUE(a.Messages.empty());
  s.SetFocus(0);
}

TEST_F(SysWindowTest, ClipboardBeepsAndTimerDelays) {
  const KeloSysTable& s = Sys();
  s.SetClipboardText("中文ab", 6);
  char buf[4];
  EXPECT_EQ(s.GetClipboardText(buf, sizeof buf), 6u);  // the full length, the text cut
  EXPECT_EQ(std::string(buf), std::string("中文ab").substr(0, 3));
  EXPECT_EQ(s.HasClipboardText(), 1);

  s.MessageBeep(0);
  s.MessageBeep(MB_ICONHAND);
  ASSERT_EQ(s.BeepCount(), 2u);
  EXPECT_EQ(s.BeepAt(1), MB_ICONHAND);

  Window w;
  EXPECT_EQ(s.NextTimerDelay(), UINT32_MAX);
  s.SetTimer(w.Handle, 1, 60);
  s.SetTimer(w.Handle, 2, 25);
  EXPECT_EQ(s.NextTimerDelay(), 25u);
  SysAdvanceClock(30);
  EXPECT_EQ(s.NextTimerDelay(), 0u);
}
