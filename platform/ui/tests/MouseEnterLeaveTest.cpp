// The control under the mouse hears when the mouse comes onto it and when
// it goes: to another control, a child, or out of every window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Checks which controls hear that the mouse entered or left them. The probe controls write such
// messages, with their tag, to one global log before passing them on; Move empties that log, sends
// one mouse move through the form and returns what was added. As the control under the mouse is
// remembered between moves, a result depends on the position before it.
std::vector<String> gMouseLog;

class TEnterProbe : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  String Tag = "P";

 protected:
  void Dispatch(TMessage& m) override {
    if (m.Msg == CM_MOUSEENTER) gMouseLog.push_back(Tag + " enter");
    if (m.Msg == CM_MOUSELEAVE) gMouseLog.push_back(Tag + " leave");
    TCustomControl::Dispatch(m);
  }
};

class MouseEnterLeaveTest : public testing::Test {
 protected:
  void SetUp() override {
    gMouseLog.clear();
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(100, 100, 300, 200);
    A = Make(Form.get(), "A", 10, 10, 100);
    B = Make(Form.get(), "B", 150, 10, 100);
    Inner = Make(B, "Inner", 50, 50, 40);  // B's client (60..100, 60..100) in the form
    Form->Show();
    Application->ProcessMessages();
  }
  // Moves the mouse out of the window while the probes still exist, so that the next test starts
  // with no control under it.
  void TearDown() override {
    Move(-50, -50);
    Form.reset();
    Application->ProcessMessages();
  }
  TEnterProbe* Make(TWinControl* parent, const String& tag, Integer x, Integer y, Integer size) {
    auto* p = Create<TEnterProbe>(Form.get());
    p->Tag = tag;
    p->SetParent(parent);
    p->SetBounds(x, y, size, size);
    return p;
  }
  std::vector<String> Move(Integer x, Integer y) {
    gMouseLog.clear();
    Form->PerformInput(TDriverStep::MouseMove(x, y).Action);
    return gMouseLog;
  }
  using Log = std::vector<String>;
  TOwned<TForm> Form;
  TEnterProbe* A = nullptr;
  TEnterProbe* B = nullptr;
  TEnterProbe* Inner = nullptr;
};

}  // namespace

TEST_F(MouseEnterLeaveTest, EachChangeOfControlLeavesTheOldAndEntersTheNew) {
  // The rows form one path and cannot be reordered. Inner covers 200 to 240 across and 60 to 100
  // down in the form, so (210, 70) goes from B onto it.
  struct Step {
    Integer x, y;
    Log expected;
  } steps[] = {
      {30, 30, {"A enter"}},
      {40, 60, {}},  // still over A
      {120, 30, {"A leave"}},  // the form itself, which has no probe
      {160, 20, {"B enter"}},
      {210, 70, {"B leave", "Inner enter"}},  // onto a child
      {170, 20, {"Inner leave", "B enter"}},
      {30, 30, {"B leave", "A enter"}},
      {400, 30, {"A leave"}},  // out of the window
      {-5, 30, {}},
      {20, 20, {"A enter"}},
  };
  for (const Step& s : steps) EXPECT_EQ(Move(s.x, s.y), s.expected) << s.x << "," << s.y;
}

TEST_F(MouseEnterLeaveTest, APressWithoutAMoveEntersTheControlAndAFreedControlIsForgotten) {
  gMouseLog.clear();
  Form->PerformInput(TDriverStep::ClickAt(30, 30).Action);
  EXPECT_EQ(gMouseLog.front(), "A enter");
  EXPECT_EQ(MouseControl(), A);
  A->Free();
  EXPECT_EQ(MouseControl(), nullptr);
  EXPECT_EQ(Move(160, 20), Log{"B enter"});
  // A is gone, so the same point now hits the bare form: B leaves and nothing enters.
  EXPECT_EQ(Move(30, 30), Log{"B leave"});
}
