#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/Messages.h"
#include "platform/sys/SysLayer.h"

namespace {

// A window that logs what it receives.
struct LogWindow {
  uint32_t Handle = 0;
  std::vector<std::string>* Log = nullptr;
  std::string Name;

  static intptr_t Proc(void* data, uint32_t, uint32_t msg, intptr_t wp, intptr_t) {
    auto* self = static_cast<LogWindow*>(data);
    self->Log->push_back(self->Name + ":" + std::to_string(msg) + "/" + std::to_string(wp));
    return 7;
  }
  LogWindow(std::vector<std::string>& log, std::string name) : Log(&log), Name(std::move(name)) {
    Handle = Sys().AllocHandle();
    Sys().SetWindowProc(Handle, &Proc, this);
  }
  ~LogWindow() { Sys().DestroyHandle(Handle); }
};

void Drain(const KeloSysTable& s) {
  KeloMsg m;
  while (s.PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    s.TranslateMessage(&m);
    s.DispatchMessage(&m);
  }
}

class SysLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    Sys().SetNow(45000.0);
    Drain(Sys());
  }
  void TearDown() override { Sys().SetNow(0); }
  std::vector<std::string> Log;
};

}  // namespace

TEST_F(SysLayerTest, HandlesArePositiveAndNeverReused) {
  const KeloSysTable& s = Sys();
  uint32_t a = s.AllocHandle();
  s.DestroyHandle(a);
  uint32_t b = s.AllocHandle();
  EXPECT_GT(a, 0u);
  EXPECT_GT(b, a);
  EXPECT_FALSE(s.IsWindow(a));
  EXPECT_TRUE(s.IsWindow(b));
  s.DestroyHandle(b);
}

TEST_F(SysLayerTest, QueueIsFifoSendIsImmediateAndDeadEntriesDrop) {
  const KeloSysTable& s = Sys();
  LogWindow a(Log, "a");
  auto* b = new LogWindow(Log, "b");
  EXPECT_TRUE(s.PostMessage(a.Handle, WM_USER + 1, 1, 0));
  EXPECT_TRUE(s.PostMessage(b->Handle, WM_USER + 2, 2, 0));
  EXPECT_TRUE(s.PostMessage(a.Handle, WM_USER + 3, 3, 0));
  EXPECT_FALSE(s.PostMessage(999999, WM_USER, 0, 0));
  EXPECT_EQ(s.SendMessage(a.Handle, WM_USER + 9, 9, 0), 7);
  ASSERT_EQ(Log.size(), 1u);  // sent at once, before the posted ones

  // Looking without removing, filtered by window and message.
  KeloMsg m;
  ASSERT_TRUE(s.PeekMessage(&m, a.Handle, WM_USER + 3, WM_USER + 3, PM_NOREMOVE));
  EXPECT_EQ(m.WParam, 3);
  EXPECT_FALSE(s.PeekMessage(&m, a.Handle, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));

  delete b;  // its pending entry must not be delivered
  Drain(s);
  EXPECT_EQ(Log, (std::vector<std::string>{"a:" + std::to_string(WM_USER + 9) + "/9",
                                           "a:" + std::to_string(WM_USER + 1) + "/1",
                                           "a:" + std::to_string(WM_USER + 3) + "/3"}));
}

// Input time made up by drivers (waits, pauses between clicks) moves the
// tick clock only: files are named and bills dated by the wall clock,
// which stays frozen where a test put it, or real.
TEST_F(SysLayerTest, MadeUpInputTimeMovesTheTicksNotTheWallClock) {
  const KeloSysTable& s = Sys();
  const uint32_t t0 = s.TickCount();
  SysAdvanceClock(60000);
  EXPECT_EQ(s.TickCount() - t0, 60000u);
  EXPECT_EQ(s.Now(), 45000.0);

  s.SetNow(0);
  const double real = s.Now();
  const uint32_t t1 = s.TickCount();
  SysAdvanceClock(3600000);
  EXPECT_GE(s.TickCount() - t1, 3600000u);
  EXPECT_NEAR(s.Now(), real, 10.0 / 86400) << "an hour of waiting is no hour of the day";
  // The ticks stand still but for the moves: two reads agree.
  EXPECT_EQ(s.TickCount(), s.TickCount());
  // Freezing sets both clocks again.
  s.SetNow(45001.0);
  EXPECT_EQ(s.Now(), 45001.0);
  EXPECT_EQ(s.TickCount(), uint32_t(uint64_t(45001) * 86400000));
}

TEST_F(SysLayerTest, TimersAndPaintsAreMadeOnlyWhenTheQueueIsEmpty) {
  const KeloSysTable& s = Sys();
  LogWindow a(Log, "a");
  LogWindow b(Log, "b");
  s.ShowWindow(a.Handle, 1);
  s.ShowWindow(b.Handle, 1);
  s.SetTimer(a.Handle, 1, 60);
  s.SetTimer(b.Handle, 2, 60);
  s.InvalidateWindow(b.Handle);
  s.InvalidateWindow(a.Handle);
  SysAdvanceClock(59);
  s.PostMessage(a.Handle, WM_USER, 0, 0);
  Drain(s);
  // Not due yet: the posted message, then one paint per window in handle order.
  EXPECT_EQ(Log, (std::vector<std::string>{"a:1024/0", "a:15/0", "b:15/0"}));
  Log.clear();

  SysAdvanceClock(1);
  s.PostMessage(b.Handle, WM_USER, 0, 0);
  s.InvalidateWindow(a.Handle);
  Drain(s);
  // Queue first, then due timers in the order they were set, then the paint;
  // each timer once for one tick of the clock.
  EXPECT_EQ(Log, (std::vector<std::string>{"b:1024/0", "a:275/1", "b:275/2", "a:15/0"}));
  Log.clear();

  s.KillTimer(a.Handle, 1);
  SysAdvanceClock(60);
  Drain(s);
  EXPECT_EQ(Log, (std::vector<std::string>{"b:275/2"}));
  Log.clear();

  // A hidden window is not painted.
  s.ShowWindow(a.Handle, 0);
  s.InvalidateWindow(a.Handle);
  Drain(s);
  EXPECT_TRUE(Log.empty());
}

TEST_F(SysLayerTest, KeyDownTranslatesToCharByShiftState) {
  const KeloSysTable& s = Sys();
  LogWindow a(Log, "a");
  s.PostMessage(a.Handle, WM_KEYDOWN, 'A', 0);
  Drain(s);
  s.SetKeyState(VK_SHIFT, 1);
  s.PostMessage(a.Handle, WM_KEYDOWN, '1', 0);
  Drain(s);
  s.SetKeyState(VK_SHIFT, 0);
  s.PostMessage(a.Handle, WM_KEYDOWN, VK_LEFT, 0);  // no character
  Drain(s);
  EXPECT_EQ(Log, (std::vector<std::string>{"a:256/65", "a:258/97", "a:256/49", "a:258/33", "a:256/37"}));

  for (char c : std::string("aZ9 .:_?\"")) {
    uint32_t vk = 0, shift = 0;
    ASSERT_TRUE(SysCharToKey(c, vk, shift)) << c;
    EXPECT_EQ(SysKeyToChar(vk, shift), c);
  }
  uint32_t vk, shift;
  EXPECT_FALSE(SysCharToKey(char(0xD6), vk, shift));
}

TEST_F(SysLayerTest, FocusSendsKillThenSetAndDestroyClearsIt) {
  const KeloSysTable& s = Sys();
  LogWindow a(Log, "a");
  auto* b = new LogWindow(Log, "b");
  s.SetFocus(a.Handle);
  Log.clear();
  EXPECT_EQ(s.SetFocus(b->Handle), a.Handle);
  EXPECT_EQ(Log, (std::vector<std::string>{"a:8/" + std::to_string(b->Handle), "b:7/" + std::to_string(a.Handle)}));
  s.SetCapture(b->Handle);
  delete b;
  EXPECT_EQ(s.GetFocus(), 0u);
  EXPECT_EQ(s.GetCapture(), 0u);
}

TEST_F(SysLayerTest, MessageBoxesAreRecordedAndAnswered) {
  const KeloSysTable& s = Sys();
  s.ClearMessageBoxes();
  EXPECT_EQ(s.MessageBox(5, "text", "caption", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(s.MessageBox(0, "t2", "c2", MB_YESNO | MB_DEFBUTTON2), IDNO);
  KeloMsgBoxAnswerFn oldFn;
  void* oldData;
  s.SetMessageBoxAnswerer([](void*, const KeloMsgBoxRecord* b) { return std::string(b->Text) == "x" ? IDCANCEL : 0; },
                          nullptr, &oldFn, &oldData);
  EXPECT_EQ(s.MessageBox(0, "x", "c", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(s.MessageBox(0, "y", "c", MB_OKCANCEL), IDOK);
  s.SetMessageBoxAnswerer(oldFn, oldData, nullptr, nullptr);
  ASSERT_EQ(s.MessageBoxCount(), 4u);
  KeloMsgBoxRecord r;
  ASSERT_TRUE(s.MessageBoxAt(0, &r));
  EXPECT_EQ(r.Owner, 5u);
  EXPECT_STREQ(r.Text, "text");
  EXPECT_STREQ(r.Caption, "caption");
  EXPECT_EQ(r.Flags & MB_ICONMASK, MB_ICONQUESTION);
  EXPECT_EQ(r.Answer, IDYES);
  s.ClearMessageBoxes();
  EXPECT_EQ(s.MessageBoxCount(), 0u);
}
