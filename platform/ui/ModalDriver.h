// Driving modal forms and answering message boxes from C++ (tests and the
// host stand-in's scripts).
//
// TModalDriver installs itself as the system layer's modal driver for its
// lifetime and restores the previous one afterwards. Scripts are queued
// with Expect: the next modal form that opens takes the next script (its
// class name must match unless the script names none), and each turn of
// that form's loop takes the script's next step. A nested modal form takes
// the following script; when it closes, the outer form's script goes on
// where it stopped. A form whose script is used up (or that finds no
// script) gets no input: the loop fails the test (or, in the host
// stand-in, answers cancel). Steps act only through input; Inspect looks at
// the form without input (to check what is shown mid-dialog).
//
// TMessageBoxAnswers answers the message boxes shown in its lifetime in
// order from its list, then by each box's default button;
// RecordedMessageBoxes lists every box the system layer recorded.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"

struct TDriverStep {
  KeloInputAction Action{};
  String Text;
  std::function<void(TCustomForm*)> InspectFn;

  // The control with this name, or else with this caption.
  static TDriverStep Click(const String& controlName);
  static TDriverStep ClickAt(Integer x, Integer y);
  static TDriverStep MouseDown(Integer x, Integer y);
  static TDriverStep MouseUp(Integer x, Integer y);
  // Moves the mouse with the buttons held as they are.
  static TDriverStep MouseMove(Integer x, Integer y);
  static TDriverStep DoubleClick(Integer x, Integer y);
  static TDriverStep RightClick(Integer x, Integer y);
  static TDriverStep RightDown(Integer x, Integer y);
  static TDriverStep RightUp(Integer x, Integer y);
  // delta: WHEEL_DELTA per notch, negative towards the user (down).
  static TDriverStep Wheel(Integer x, Integer y, Integer delta);
  // Lets milliseconds pass, timer by timer.
  static TDriverStep Wait(uint32_t milliseconds);
  static TDriverStep Type(const String& text);
  // shift: 1 Shift, 2 Ctrl, 4 Alt.
  static TDriverStep Key(uint32_t vk, uint32_t shift = 0);
  static TDriverStep KeyDown(uint32_t vk, uint32_t shift = 0);
  static TDriverStep KeyUp(uint32_t vk, uint32_t shift = 0);
  static TDriverStep Close();
  static TDriverStep Inspect(std::function<void(TCustomForm*)> fn);
};

class TModalDriver {
 public:
  TModalDriver();
  ~TModalDriver();
  TModalDriver(const TModalDriver&) = delete;
  TModalDriver& operator=(const TModalDriver&) = delete;

  TModalDriver& Expect(const String& className, std::vector<TDriverStep> steps);
  // "ClassName:Caption" of every modal form that took a script, in order.
  const std::vector<String>& Opened() const { return FOpened; }
  // Scripts not taken yet.
  size_t Pending() const { return FQueue.size(); }

 private:
  struct TScript {
    String ClassName;
    std::vector<TDriverStep> Steps;
    size_t Pos = 0;
    uint32_t Serial = 0;
  };
  static int Next(void* data, const KeloModalForm* form, KeloInputAction* action);
  static void InspectThunk(void* data, uint32_t formHandle);

  std::deque<TScript> FQueue;
  std::vector<TScript> FActive;  // one per modal depth
  std::vector<String> FOpened;
  KeloModalDriverFn FOldFn = nullptr;
  void* FOldData = nullptr;
};

struct TRecordedBox {
  HWND Owner = 0;
  String Text;
  String Caption;
  uint32_t Flags = 0;
  Integer Answer = 0;
  uint32_t Buttons() const { return Flags & MB_TYPEMASK; }
  uint32_t Icon() const { return Flags & MB_ICONMASK; }
};
std::vector<TRecordedBox> RecordedMessageBoxes();
void ClearRecordedMessageBoxes();

class TMessageBoxAnswers {
 public:
  explicit TMessageBoxAnswers(std::vector<Integer> answers);
  ~TMessageBoxAnswers();
  TMessageBoxAnswers(const TMessageBoxAnswers&) = delete;
  TMessageBoxAnswers& operator=(const TMessageBoxAnswers&) = delete;

 private:
  static int32_t Answer(void* data, const KeloMsgBoxRecord* box);
  std::deque<Integer> FAnswers;
  KeloMsgBoxAnswerFn FOldFn = nullptr;
  void* FOldData = nullptr;
};
