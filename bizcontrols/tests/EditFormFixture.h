// A shown form for the business inputs, driven only through the system
// layer's input (clicks, keys, typed text), with a log of the events the
// controls raise.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bizcontrols/rkbasiccomponent.h"
#include "platform/os/Clipboard.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Windows.h"

// Gives the control tests a form, helpers that send it clicks, keys and text, and a log for the
// events that come back. A test adds its controls, hooks the log's methods to the events it wants,
// calls Show and then sends input. The input helpers process the waiting messages before they
// return, so the effects of a step can be checked at once. The constants are separate bits, so
// shift states can be combined.
constexpr uint32_t kShift = 1, kCtrl = 2, kAlt = 4;

// Entries are a word and the sender's name, such as "next edtName". The casts are unchecked:
// senders must be components, and for LabelClick controls.
struct TBizEventLog {
  std::vector<String> Events;
  void Next(TObject* s) { Events.push_back("next " + static_cast<TComponent*>(s)->Name()); }
  void Previous(TObject* s) { Events.push_back("previous " + static_cast<TComponent*>(s)->Name()); }
  void Browse(TObject* s) { Events.push_back("browse " + static_cast<TComponent*>(s)->Name()); }
  void Changed(TObject* s) { Events.push_back("change " + static_cast<TComponent*>(s)->Name()); }
  void Hint(TObject* s) { Events.push_back("hint " + static_cast<TComponent*>(s)->Name()); }
  void LabelClick(TObject* s) { Events.push_back("label " + static_cast<TControl*>(s)->Caption()); }
  void Pressed(TObject*, char& key) { Events.push_back(String("press ") + key); }
  void KeyDown(TObject* s, Word& key, TShiftState) {
    Events.push_back("key " + IntToStr(key) + " " + static_cast<TComponent*>(s)->Name());
  }
  Integer Count(const String& e) const { return Integer(std::count(Events.begin(), Events.end(), e)); }
};

class BizFormTest : public testing::Test {
 protected:
  void SetUp() override {
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 500, 300);
    // The recorded boxes and beeps outlive a single test, so they are cleared before each one.
    ClearRecordedMessageBoxes();
    ClearRecordedBeeps();
  }
  void TearDown() override {
    // Freed here, while Log still exists, because controls may raise events as they go.
    Form.reset();
    Application->ProcessMessages();
  }
  template <class T>
  T* Add(const char* name, Integer x, Integer y, Integer w, Integer h) {
    // The form owns the control; tests must not free it.
    T* c = Create<T>(Form.get());
    c->SetName(name);
    c->SetParent(Form.get());
    c->SetBounds(x, y, w, h);
    return c;
  }
  void Show() {
    Form->Show();
    Application->ProcessMessages();
  }
  void Click(Integer x, Integer y) {
    Form->PerformInput(TDriverStep::ClickAt(x, y).Action);
    Application->ProcessMessages();
  }
  void ClickIn(TControl* c, Integer dx = 5, Integer dy = 5) {
    TPoint o = c->ClientOriginInForm();
    Click(o.X + dx, o.Y + dy);
  }
  void Key(uint32_t vk, uint32_t shift = 0) {
    Form->PerformInput(TDriverStep::Key(vk, shift).Action);
    Application->ProcessMessages();
  }
  void Type(const String& text) {
    TDriverStep s = TDriverStep::Type(text);
    // The action only points at the characters, so s has to live until PerformInput returns.
    s.Action.Text = s.Text.c_str();
    Form->PerformInput(s.Action);
    Application->ProcessMessages();
  }
  // Lets the double-click time pass: the next press is a press of its own.
  void Pause() {
    Form->PerformInput(TDriverStep::Wait(1000).Action);
    Application->ProcessMessages();
  }
  // Leaves the record as it is, so a second call returns the earlier boxes again.
  std::vector<String> BoxTexts() const {
    std::vector<String> out;
    for (const TRecordedBox& b : RecordedMessageBoxes()) out.push_back(b.Caption + "|" + b.Text);
    return out;
  }

  TOwned<TForm> Form;
  TBizEventLog Log;
};
