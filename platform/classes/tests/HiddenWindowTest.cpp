// Hidden windows whose procedure is a method, and the message loop of the
// code below the forms.
#include <gtest/gtest.h>

#include <vector>

#include "platform/classes/Classes.h"
#include "platform/sys/Messages.h"
#include "platform/sys/SysLayer.h"

namespace {

constexpr uint32_t kPing = WM_USER + 1;

struct TReceiver : TObject {
  std::vector<intptr_t> Got;
  bool Raise = false;
  // Records the message before it may raise, so Got also lists messages whose handling failed;
  // messages other than kPing are ignored.
  void WndProc(TMessage& m) {
    if (m.Msg != kPing) return;
    Got.push_back(m.WParam);
    m.Result = m.WParam * 2;
    if (Raise) throw Exception("handler failed");
  }
};

struct TReporter : TObject {
  std::vector<String> Reported;
  void Handle(TObject*) {
    try {
      // Rethrows the exception being handled to learn its type, so Handle must be called from
      // within a catch block; with no active exception a bare throw ends the program.
      throw;
    } catch (const Exception& e) {
      Reported.push_back(e.Message());
    }
  }
};

TEST(HiddenWindow, PostedAndSentMessagesReachTheMethod) {
  TReceiver r;
  HWND w = AllocateHWnd(TWndMethod(&r, &TReceiver::WndProc));
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(Sys().PostMessage(w, kPing, 1, 0));
  EXPECT_TRUE(Sys().PostMessage(w, kPing, 2, 0));
  // Posting only queues: nothing reaches the method until ProcessPostedMessages runs.
  EXPECT_TRUE(r.Got.empty());
  ProcessPostedMessages();
  EXPECT_EQ(r.Got, (std::vector<intptr_t>{1, 2}));
  // A sent message is handled before the call returns, and its Result comes back: 21 * 2 = 42.
  EXPECT_EQ(Sys().SendMessage(w, kPing, 21, 0), 42);
  DeallocateHWnd(w);
}

TEST(HiddenWindow, MessagesForAReleasedWindowAreDropped) {
  TReceiver r;
  HWND w = AllocateHWnd(TWndMethod(&r, &TReceiver::WndProc));
  Sys().PostMessage(w, kPing, 1, 0);
  DeallocateHWnd(w);
  ProcessPostedMessages();
  EXPECT_TRUE(r.Got.empty());
  EXPECT_FALSE(Sys().PostMessage(w, kPing, 2, 0));
}

TEST(HiddenWindow, AnExceptionGoesToTheApplicationHandler) {
  TReceiver r;
  r.Raise = true;
  HWND w = AllocateHWnd(TWndMethod(&r, &TReceiver::WndProc));
  // The handler is a global, so it is put back at the end; otherwise later tests would call into
  // rep after it is gone.
  TNotifyEvent saved = ApplicationHandleException;
  // Without a handler the exception reaches the dispatcher's caller.
  ApplicationHandleException = nullptr;
  Sys().PostMessage(w, kPing, 1, 0);
  EXPECT_THROW(ProcessPostedMessages(), Exception);
  TReporter rep;
  ApplicationHandleException = TNotifyEvent(&rep, &TReporter::Handle);
  // Two messages are queued to show that a reported failure does not stop the loop: the second is
  // still delivered and reported.
  Sys().PostMessage(w, kPing, 2, 0);
  Sys().PostMessage(w, kPing, 3, 0);
  ProcessPostedMessages();
  EXPECT_EQ(rep.Reported, (std::vector<String>{"handler failed", "handler failed"}));
  EXPECT_EQ(r.Got, (std::vector<intptr_t>{1, 2, 3}));
  ApplicationHandleException = saved;
  DeallocateHWnd(w);
}

}  // namespace
