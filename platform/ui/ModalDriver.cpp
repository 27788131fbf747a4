/*
 * Feeds scripted input to modal forms and scripted answers to message boxes. Expect queues a
 * script of steps for a form; the system table calls Next, which binds the front script to a newly
 * seen form and hands out one step per call. FActive is a stack with one entry per modal depth.
 * TModalDriver and TMessageBoxAnswers install a callback when constructed and put the former one
 * back when destroyed, so nested ones must go in reverse order.
 */
#include "platform/ui/ModalDriver.h"

namespace {

TDriverStep Step(uint32_t kind) {
  TDriverStep s;
  s.Action.Kind = kind;
  return s;
}

TDriverStep PointStep(uint32_t kind, Integer x, Integer y) {
  TDriverStep s = Step(kind);
  s.Action.X = x;
  s.Action.Y = y;
  return s;
}

TDriverStep KeyStep(uint32_t kind, uint32_t vk, uint32_t shift) {
  TDriverStep s = Step(kind);
  s.Action.Key = vk;
  s.Action.Shift = shift;
  return s;
}

}  // namespace

TDriverStep TDriverStep::Click(const String& controlName) {
  TDriverStep s = Step(kaClickControl);
  s.Text = controlName;
  return s;
}
TDriverStep TDriverStep::ClickAt(Integer x, Integer y) { return PointStep(kaClick, x, y); }
TDriverStep TDriverStep::MouseDown(Integer x, Integer y) { return PointStep(kaMouseDown, x, y); }
TDriverStep TDriverStep::MouseUp(Integer x, Integer y) { return PointStep(kaMouseUp, x, y); }
TDriverStep TDriverStep::MouseMove(Integer x, Integer y) { return PointStep(kaMouseMove, x, y); }
TDriverStep TDriverStep::DoubleClick(Integer x, Integer y) { return PointStep(kaDoubleClick, x, y); }
TDriverStep TDriverStep::RightClick(Integer x, Integer y) { return PointStep(kaRightClick, x, y); }
TDriverStep TDriverStep::RightDown(Integer x, Integer y) { return PointStep(kaRightDown, x, y); }
TDriverStep TDriverStep::RightUp(Integer x, Integer y) { return PointStep(kaRightUp, x, y); }
TDriverStep TDriverStep::Wheel(Integer x, Integer y, Integer delta) {
  TDriverStep s = PointStep(kaWheel, x, y);
  s.Action.Delta = delta;
  return s;
}
TDriverStep TDriverStep::Wait(uint32_t milliseconds) {
  TDriverStep s = Step(kaWait);
  // A wait step carries its milliseconds in the action's Key field.
  s.Action.Key = milliseconds;
  return s;
}
TDriverStep TDriverStep::Type(const String& text) {
  TDriverStep s = Step(kaType);
  s.Text = text;
  return s;
}
TDriverStep TDriverStep::Key(uint32_t vk, uint32_t shift) { return KeyStep(kaKeyPress, vk, shift); }
TDriverStep TDriverStep::KeyDown(uint32_t vk, uint32_t shift) { return KeyStep(kaKeyDown, vk, shift); }
TDriverStep TDriverStep::KeyUp(uint32_t vk, uint32_t shift) { return KeyStep(kaKeyUp, vk, shift); }
TDriverStep TDriverStep::Close() { return Step(kaClose); }
TDriverStep TDriverStep::Inspect(std::function<void(TCustomForm*)> fn) {
  TDriverStep s = Step(kaInspect);
  s.InspectFn = std::move(fn);
  return s;
}

// The callback gets this as its data, so the object must stay at its address until its destructor
// has run.
TModalDriver::TModalDriver() { Sys().SetModalDriver(&TModalDriver::Next, this, &FOldFn, &FOldData); }

TModalDriver::~TModalDriver() { Sys().SetModalDriver(FOldFn, FOldData, nullptr, nullptr); }

TModalDriver& TModalDriver::Expect(const String& className, std::vector<TDriverStep> steps) {
  FQueue.push_back(TScript{className, std::move(steps), 0, 0});
  return *this;
}

// Returns 1 with the action filled in, or 0 when there is none to give: no modal form, no script
// that fits, or a script that has run out.
int TModalDriver::Next(void* data, const KeloModalForm* form, KeloInputAction* action) {
  auto* self = static_cast<TModalDriver*>(data);
  size_t depth = form->Depth;
  if (depth == 0) return 0;
  // Inner forms that closed leave their scripts behind.
  if (self->FActive.size() > depth) self->FActive.resize(depth);
  if (self->FActive.size() < depth || self->FActive[depth - 1].Serial != form->Serial) {
    // Drops the script of an earlier form at this depth. It can also grow the stack: a form at
    // depth 2 with nothing recorded for depth 1 gets an empty script below it, so that index depth
    // - 1 stays right after the push.
    self->FActive.resize(depth - 1);
    if (self->FQueue.empty()) return 0;
    TScript script = std::move(self->FQueue.front());
    self->FQueue.pop_front();
    // An empty class name accepts any form.
    if (!script.ClassName.empty() && !SameText(script.ClassName, form->ClassName)) return 0;
    script.Serial = form->Serial;
    self->FOpened.push_back(String(form->ClassName) + ":" + form->Caption);
    self->FActive.push_back(std::move(script));
  }
  TScript& s = self->FActive[depth - 1];
  if (s.Pos >= s.Steps.size()) return 0;
  TDriverStep& step = s.Steps[s.Pos++];
  *action = step.Action;
  // The action borrows the step's text, and for an inspect step the step itself, so the script
  // must stay in FActive while the caller uses them.
  action->Text = step.Text.c_str();
  if (step.Action.Kind == kaInspect) {
    action->Inspect = &TModalDriver::InspectThunk;
    action->InspectData = &step;
  }
  return 1;
}

void TModalDriver::InspectThunk(void* data, uint32_t formHandle) {
  auto* step = static_cast<TDriverStep*>(data);
  // The cast gives null when the control found is not a form, so a function passed to Inspect must
  // allow for that.
  if (step->InspectFn) step->InspectFn(dynamic_cast<TCustomForm*>(FindControl(formHandle)));
}

std::vector<TRecordedBox> RecordedMessageBoxes() {
  std::vector<TRecordedBox> r;
  const KeloSysTable& s = Sys();
  for (uint32_t i = 0, n = s.MessageBoxCount(); i < n; ++i) {
    KeloMsgBoxRecord b;
    // A record that cannot be fetched is left out, so the result may be shorter than the count.
    if (s.MessageBoxAt(i, &b)) r.push_back(TRecordedBox{b.Owner, b.Text, b.Caption, b.Flags, b.Answer});
  }
  return r;
}

void ClearRecordedMessageBoxes() { Sys().ClearMessageBoxes(); }

TMessageBoxAnswers::TMessageBoxAnswers(std::vector<Integer> answers) : FAnswers(answers.begin(), answers.end()) {
  Sys().SetMessageBoxAnswerer(&TMessageBoxAnswers::Answer, this, &FOldFn, &FOldData);
}

TMessageBoxAnswers::~TMessageBoxAnswers() { Sys().SetMessageBoxAnswerer(FOldFn, FOldData, nullptr, nullptr); }

// Hands out the answers in order, one per call, whatever the box says: with {6, 7} the first box
// gets 6, the second 7 and later ones 0.
int32_t TMessageBoxAnswers::Answer(void* data, const KeloMsgBoxRecord*) {
  auto* self = static_cast<TMessageBoxAnswers*>(data);
  if (self->FAnswers.empty()) return 0;
  Integer a = self->FAnswers.front();
  self->FAnswers.pop_front();
  return a;
}
