// The system layer's one implementation. Its state lives in the copy that
// created the table; other copies reach it only through the table.
#include "platform/sys/SysLayer.h"

#include <dlfcn.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"

namespace {

struct WindowRec {
  KeloWndProc Proc = nullptr;
  void* Data = nullptr;
  bool Enabled = true;
  bool Visible = false;
  bool Invalid = false;
};

struct TimerRec {
  uint32_t Hwnd;
  uint32_t Id;
  uint32_t Elapse;
  uint64_t Due;    // tick (64-bit, no wrap) when it fires next
  uint64_t Order;  // when it was set, for ties
};

struct ModalRec {
  uint32_t Handle;
  uint32_t Serial;
  std::string ClassName;
  std::string Caption;
};

struct BoxRec {
  uint32_t Owner;
  std::string Text;
  std::string Caption;
  uint32_t Flags;
  int32_t Answer;
};

// The layer's state. Lives in the copy that created it, from SysBind or
// SysCreateOwned to SysUnbind (no static destructor to order).
struct SysState {
  double FrozenNow = 0;
  uint32_t NextHandle = 0;
  std::map<uint32_t, WindowRec> Windows;
  std::deque<KeloMsg> Queue;
  std::vector<TimerRec> Timers;
  uint64_t TimerOrder = 0;
  uint32_t LastMessageTime = 0;
  uint32_t Focus = 0, Capture = 0, Active = 0;
  uint8_t Keys[256] = {};
  KeloModalDriverFn Driver = nullptr;
  void* DriverData = nullptr;
  std::vector<ModalRec> Modal;
  uint32_t ModalSerial = 0;
  bool NoDriverCancels = false;
  KeloMsgBoxAnswerFn Answerer = nullptr;
  void* AnswererData = nullptr;
  std::vector<BoxRec> Boxes;
};

SysState* gState = nullptr;
KeloSysTable gTable;
const KeloSysTable* gBound = nullptr;
bool gShared = false;

SysState& S() { return *gState; }

double RealNow() {
  // <chrono> cannot be used: its "µs" literal has no GBK form.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  int64_t us = int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  std::time_t secs = std::time_t(us / 1000000);
  std::tm local{};
  localtime_r(&secs, &local);
  // Local wall time as days since 1899-12-30.
  double localSecs = double(secs + local.tm_gmtoff) + double(us % 1000000) / 1e6;
  return 25569.0 + localSecs / 86400.0;
}

double TableNow() { return S().FrozenNow != 0 ? S().FrozenNow : RealNow(); }
void TableSetNow(double dt) { S().FrozenNow = dt; }
// Milliseconds on the one clock, without the 32-bit wrap (timers use it).
uint64_t Tick64() { return uint64_t(int64_t(TableNow() * 86400000.0 + 0.5)); }
uint32_t TableTickCount() { return uint32_t(Tick64()); }
uint32_t TableAllocHandle() {
  uint32_t h = ++S().NextHandle;
  S().Windows[h];
  return h;
}

WindowRec* Find(uint32_t h) {
  auto it = S().Windows.find(h);
  return it == S().Windows.end() ? nullptr : &it->second;
}

void TableDestroyHandle(uint32_t h) {
  SysState& s = S();
  s.Windows.erase(h);
  std::erase_if(s.Timers, [h](const TimerRec& t) { return t.Hwnd == h; });
  if (s.Focus == h) s.Focus = 0;
  if (s.Capture == h) s.Capture = 0;
  if (s.Active == h) s.Active = 0;
}

int TableIsWindow(uint32_t h) { return Find(h) ? 1 : 0; }

void TableSetWindowProc(uint32_t h, KeloWndProc proc, void* data) {
  if (WindowRec* w = Find(h)) {
    w->Proc = proc;
    w->Data = data;
  }
}

KeloWndProc TableGetWindowProc(uint32_t h, void** data) {
  WindowRec* w = Find(h);
  if (data) *data = w ? w->Data : nullptr;
  return w ? w->Proc : nullptr;
}

void TableEnableWindow(uint32_t h, int enable) {
  if (WindowRec* w = Find(h)) w->Enabled = enable != 0;
}
int TableIsWindowEnabled(uint32_t h) {
  WindowRec* w = Find(h);
  return w && w->Enabled ? 1 : 0;
}
void TableShowWindow(uint32_t h, int show) {
  if (WindowRec* w = Find(h)) w->Visible = show != 0;
}
int TableIsWindowVisible(uint32_t h) {
  WindowRec* w = Find(h);
  return w && w->Visible ? 1 : 0;
}

intptr_t Deliver(uint32_t h, uint32_t msg, intptr_t wp, intptr_t lp) {
  WindowRec* w = Find(h);
  if (!w || !w->Proc) return 0;
  // Copy out: the procedure may destroy the window (and the record).
  KeloWndProc proc = w->Proc;
  void* data = w->Data;
  return proc(data, h, msg, wp, lp);
}

int TablePostMessage(uint32_t h, uint32_t msg, intptr_t wp, intptr_t lp) {
  if (!Find(h)) return 0;
  S().Queue.push_back(KeloMsg{h, msg, wp, lp, TableTickCount()});
  return 1;
}

intptr_t TableSendMessage(uint32_t h, uint32_t msg, intptr_t wp, intptr_t lp) { return Deliver(h, msg, wp, lp); }

bool Matches(const KeloMsg& m, uint32_t h, uint32_t first, uint32_t last) {
  if (h != 0 && m.Hwnd != h) return false;
  if (first == 0 && last == 0) return true;
  return m.Message >= first && m.Message <= last;
}

// Makes a WM_TIMER for the first due timer, or a WM_PAINT for the first
// invalid visible window, matching the filter. remove: the timer is
// rescheduled and the window validated, as retrieving them does.
bool MakeIdleMessage(KeloMsg& out, uint32_t h, uint32_t first, uint32_t last, bool remove) {
  SysState& s = S();
  uint64_t now = Tick64();
  TimerRec* due = nullptr;
  for (TimerRec& t : s.Timers) {
    if (t.Due > now) continue;
    KeloMsg probe{t.Hwnd, WM_TIMER, intptr_t(t.Id), 0, uint32_t(now)};
    if (!Matches(probe, h, first, last)) continue;
    if (!due || t.Due < due->Due || (t.Due == due->Due && t.Order < due->Order)) due = &t;
  }
  if (due) {
    out = KeloMsg{due->Hwnd, WM_TIMER, intptr_t(due->Id), 0, uint32_t(now)};
    if (remove) due->Due = now + due->Elapse;
    return true;
  }
  for (auto& [hwnd, w] : s.Windows) {
    if (!w.Invalid || !w.Visible) continue;
    KeloMsg probe{hwnd, WM_PAINT, 0, 0, uint32_t(now)};
    if (!Matches(probe, h, first, last)) continue;
    out = probe;
    if (remove) w.Invalid = false;
    return true;
  }
  return false;
}

int TablePeekMessage(KeloMsg* out, uint32_t h, uint32_t first, uint32_t last, uint32_t remove) {
  SysState& s = S();
  bool rm = (remove & PM_REMOVE) != 0;
  // Entries of destroyed windows are dropped as they come up.
  for (size_t i = 0; i < s.Queue.size();) {
    KeloMsg& m = s.Queue[i];
    if (!Find(m.Hwnd)) {
      s.Queue.erase(s.Queue.begin() + std::ptrdiff_t(i));
      continue;
    }
    if (Matches(m, h, first, last)) {
      KeloMsg copy = m;
      if (rm) {
        s.Queue.erase(s.Queue.begin() + std::ptrdiff_t(i));
        s.LastMessageTime = copy.Time;
      }
      if (out) *out = copy;
      return 1;
    }
    ++i;
  }
  if (!s.Queue.empty()) return 0;
  KeloMsg made{};
  if (!MakeIdleMessage(made, h, first, last, rm)) return 0;
  if (rm) s.LastMessageTime = made.Time;
  if (out) *out = made;
  return 1;
}

uint32_t ShiftState() {
  SysState& s = S();
  return (s.Keys[VK_SHIFT] ? 1u : 0u) | (s.Keys[VK_CONTROL] ? 2u : 0u) | (s.Keys[VK_MENU] ? 4u : 0u);
}

int TableTranslateMessage(const KeloMsg* m) {
  if (!m || m->Message != WM_KEYDOWN) return 0;
  char c = SysKeyToChar(uint32_t(m->WParam), ShiftState());
  if (c == 0) return 0;
  TablePostMessage(m->Hwnd, WM_CHAR, intptr_t(static_cast<unsigned char>(c)), m->LParam);
  return 1;
}

intptr_t TableDispatchMessage(const KeloMsg* m) { return m ? Deliver(m->Hwnd, m->Message, m->WParam, m->LParam) : 0; }

uint32_t TableGetMessageTime() { return S().LastMessageTime; }

uint32_t TableSetTimer(uint32_t h, uint32_t id, uint32_t elapse) {
  if (!Find(h)) return 0;
  SysState& s = S();
  // The platform's minimum interval.
  elapse = std::max<uint32_t>(elapse, 10);
  uint64_t due = Tick64() + elapse;
  for (TimerRec& t : s.Timers)
    if (t.Hwnd == h && t.Id == id) {
      t.Elapse = elapse;
      t.Due = due;
      return id;
    }
  s.Timers.push_back(TimerRec{h, id, elapse, due, ++s.TimerOrder});
  return id;
}

int TableKillTimer(uint32_t h, uint32_t id) {
  auto n = std::erase_if(S().Timers, [=](const TimerRec& t) { return t.Hwnd == h && t.Id == id; });
  return n ? 1 : 0;
}

void TableInvalidateWindow(uint32_t h) {
  if (WindowRec* w = Find(h)) w->Invalid = true;
}
void TableValidateWindow(uint32_t h) {
  if (WindowRec* w = Find(h)) w->Invalid = false;
}
int TableIsWindowInvalid(uint32_t h) {
  WindowRec* w = Find(h);
  return w && w->Invalid ? 1 : 0;
}

uint32_t TableSetFocus(uint32_t h) {
  SysState& s = S();
  uint32_t old = s.Focus;
  if (h != 0 && !Find(h)) return old;
  if (h == old) return old;
  s.Focus = h;
  if (old) Deliver(old, WM_KILLFOCUS, intptr_t(h), 0);
  // A kill-focus handler may have moved the focus elsewhere: respect it.
  if (h && s.Focus == h) Deliver(h, WM_SETFOCUS, intptr_t(old), 0);
  return old;
}
uint32_t TableGetFocus() { return S().Focus; }
uint32_t TableSetCapture(uint32_t h) {
  uint32_t old = S().Capture;
  if (h == 0 || Find(h)) S().Capture = h;
  return old;
}
void TableReleaseCapture() { S().Capture = 0; }
uint32_t TableGetCapture() { return S().Capture; }
uint32_t TableSetActiveWindow(uint32_t h) {
  uint32_t old = S().Active;
  if (h == 0 || Find(h)) S().Active = h;
  return old;
}
uint32_t TableGetActiveWindow() { return S().Active; }
void TableSetKeyState(uint32_t vk, int down) {
  if (vk < 256) S().Keys[vk] = down ? 1 : 0;
}
int16_t TableGetKeyState(uint32_t vk) { return vk < 256 && S().Keys[vk] ? int16_t(-128) : int16_t(0); }

void TableSetModalDriver(KeloModalDriverFn fn, void* data, KeloModalDriverFn* oldFn, void** oldData) {
  SysState& s = S();
  if (oldFn) *oldFn = s.Driver;
  if (oldData) *oldData = s.DriverData;
  s.Driver = fn;
  s.DriverData = data;
}

int TableModalNextAction(KeloInputAction* action) {
  SysState& s = S();
  *action = KeloInputAction{};
  if (!s.Driver || s.Modal.empty()) return 0;
  const ModalRec& top = s.Modal.back();
  // Copies: the driver may open or close forms while it decides.
  std::string cls = top.ClassName, cap = top.Caption;
  KeloModalForm form{top.Handle, cls.c_str(), cap.c_str(), uint32_t(s.Modal.size()), top.Serial};
  return s.Driver(s.DriverData, &form, action);
}

void TableModalPush(uint32_t h, const char* cls, const char* cap) {
  S().Modal.push_back(ModalRec{h, ++S().ModalSerial, cls ? cls : "", cap ? cap : ""});
}
void TableModalPop() {
  if (!S().Modal.empty()) S().Modal.pop_back();
}
uint32_t TableModalDepth() { return uint32_t(S().Modal.size()); }
int TableNoDriverCancels() { return S().NoDriverCancels ? 1 : 0; }
void TableSetNoDriverCancels(int c) { S().NoDriverCancels = c != 0; }

int32_t DefaultAnswer(uint32_t flags) {
  static const int32_t kButtons[6][3] = {
      {IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},     {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
  };
  uint32_t type = flags & MB_TYPEMASK;
  if (type > 5) type = 0;
  uint32_t def = (flags & MB_DEFMASK) >> 8;
  if (def > 2) def = 0;
  return kButtons[type][def];
}

int32_t TableMessageBox(uint32_t owner, const char* text, const char* caption, uint32_t flags) {
  SysState& s = S();
  BoxRec rec{owner, text ? text : "", caption ? caption : "", flags, 0};
  int32_t answer = 0;
  if (s.Answerer) {
    KeloMsgBoxRecord view{owner, rec.Text.c_str(), rec.Caption.c_str(), flags, 0};
    answer = s.Answerer(s.AnswererData, &view);
  }
  if (answer == 0) answer = DefaultAnswer(flags);
  rec.Answer = answer;
  s.Boxes.push_back(std::move(rec));
  return answer;
}

void TableSetMessageBoxAnswerer(KeloMsgBoxAnswerFn fn, void* data, KeloMsgBoxAnswerFn* oldFn, void** oldData) {
  SysState& s = S();
  if (oldFn) *oldFn = s.Answerer;
  if (oldData) *oldData = s.AnswererData;
  s.Answerer = fn;
  s.AnswererData = data;
}

uint32_t TableMessageBoxCount() { return uint32_t(S().Boxes.size()); }
int TableMessageBoxAt(uint32_t i, KeloMsgBoxRecord* out) {
  if (i >= S().Boxes.size() || !out) return 0;
  const BoxRec& b = S().Boxes[i];
  *out = KeloMsgBoxRecord{b.Owner, b.Text.c_str(), b.Caption.c_str(), b.Flags, b.Answer};
  return 1;
}
void TableClearMessageBoxes() { S().Boxes.clear(); }

const KeloSysTable* MakeTable() {
  gState = new SysState;
  gTable.Version = KeloSysVersion;
  gTable.Size = sizeof(KeloSysTable);
  gTable.Now = &TableNow;
  gTable.SetNow = &TableSetNow;
  gTable.TickCount = &TableTickCount;
  gTable.AllocHandle = &TableAllocHandle;
  gTable.DestroyHandle = &TableDestroyHandle;
  gTable.IsWindow = &TableIsWindow;
  gTable.SetWindowProc = &TableSetWindowProc;
  gTable.GetWindowProc = &TableGetWindowProc;
  gTable.EnableWindow = &TableEnableWindow;
  gTable.IsWindowEnabled = &TableIsWindowEnabled;
  gTable.ShowWindow = &TableShowWindow;
  gTable.IsWindowVisible = &TableIsWindowVisible;
  gTable.PostMessage = &TablePostMessage;
  gTable.SendMessage = &TableSendMessage;
  gTable.PeekMessage = &TablePeekMessage;
  gTable.TranslateMessage = &TableTranslateMessage;
  gTable.DispatchMessage = &TableDispatchMessage;
  gTable.GetMessageTime = &TableGetMessageTime;
  gTable.SetTimer = &TableSetTimer;
  gTable.KillTimer = &TableKillTimer;
  gTable.InvalidateWindow = &TableInvalidateWindow;
  gTable.ValidateWindow = &TableValidateWindow;
  gTable.IsWindowInvalid = &TableIsWindowInvalid;
  gTable.SetFocus = &TableSetFocus;
  gTable.GetFocus = &TableGetFocus;
  gTable.SetCapture = &TableSetCapture;
  gTable.ReleaseCapture = &TableReleaseCapture;
  gTable.GetCapture = &TableGetCapture;
  gTable.SetActiveWindow = &TableSetActiveWindow;
  gTable.GetActiveWindow = &TableGetActiveWindow;
  gTable.SetKeyState = &TableSetKeyState;
  gTable.GetKeyState = &TableGetKeyState;
  gTable.SetModalDriver = &TableSetModalDriver;
  gTable.ModalNextAction = &TableModalNextAction;
  gTable.ModalPush = &TableModalPush;
  gTable.ModalPop = &TableModalPop;
  gTable.ModalDepth = &TableModalDepth;
  gTable.NoDriverCancels = &TableNoDriverCancels;
  gTable.SetNoDriverCancels = &TableSetNoDriverCancels;
  gTable.MessageBox = &TableMessageBox;
  gTable.SetMessageBoxAnswerer = &TableSetMessageBoxAnswerer;
  gTable.MessageBoxCount = &TableMessageBoxCount;
  gTable.MessageBoxAt = &TableMessageBoxAt;
  gTable.ClearMessageBoxes = &TableClearMessageBoxes;
  return &gTable;
}

bool Compatible(const KeloSysTable* t) {
  return t && t->Version == KeloSysVersion && t->Size >= sizeof(KeloSysTable);
}

// US keyboard: the characters of the digit row and the punctuation keys,
// unshifted and shifted.
struct KeyChars {
  uint16_t Vk;
  char Plain, Shifted;
};
constexpr KeyChars kPunct[] = {
    {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
    {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},
    {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},    {VK_OEM_7, '\'', '"'},
};
constexpr char kDigitShifted[] = ")!@#$%^&*(";

}  // namespace

char SysKeyToChar(uint32_t vk, uint32_t shift) {
  bool sh = (shift & 1) != 0, ctrl = (shift & 2) != 0;
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return char(vk - 'A' + 1);
    return sh ? char(vk) : char(vk - 'A' + 'a');
  }
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') return sh ? kDigitShifted[vk - '0'] : char(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return char('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    default: break;
  }
  for (const KeyChars& k : kPunct)
    if (k.Vk == vk) return sh ? k.Shifted : k.Plain;
  return 0;
}

bool SysCharToKey(char c, uint32_t& vk, uint32_t& shift) {
  shift = 0;
  if (c >= 'a' && c <= 'z') return vk = uint32_t(c - 'a' + 'A'), true;
  if (c >= 'A' && c <= 'Z') return vk = uint32_t(c), shift = 1, true;
  if (c >= '0' && c <= '9') return vk = uint32_t(c), true;
  for (int i = 0; i < 10; ++i)
    if (kDigitShifted[i] == c) return vk = uint32_t('0' + i), shift = 1, true;
  switch (c) {
    case ' ': return vk = VK_SPACE, true;
    case '\r': return vk = VK_RETURN, true;
    case '\b': return vk = VK_BACK, true;
    case '\t': return vk = VK_TAB, true;
    case 27: return vk = VK_ESCAPE, true;
    default: break;
  }
  for (const KeyChars& k : kPunct) {
    if (k.Plain == c) return vk = k.Vk, true;
    if (k.Shifted == c) return vk = k.Vk, shift = 1, true;
  }
  return false;
}

const KeloSysTable* SysCreateOwned() {
  if (!gBound) {
    gBound = MakeTable();
    gShared = false;
    S().NoDriverCancels = true;
  }
  return gBound;
}

void SysBind() {
  if (gBound) return;
  using Accessor = const KeloSysTable* (*)();
  if (auto acc = reinterpret_cast<Accessor>(dlsym(RTLD_DEFAULT, "KeloSysAccessor"))) {
    const KeloSysTable* t = acc();
    if (Compatible(t) && t != &gTable) {
      gBound = t;
      gShared = true;
      return;
    }
  }
  gBound = MakeTable();
  gShared = false;
}

const KeloSysTable& Sys() {
  if (!gBound) SysBind();
  return *gBound;
}

bool SysIsShared() { return gShared; }

void SysUnbind() {
  if (!gShared && gState) {
    delete gState;
    gState = nullptr;
  }
  gBound = nullptr;
  gShared = false;
}

double SysNow() { return Sys().Now(); }

void SysAdvanceClock(uint32_t ms) {
  const KeloSysTable& t = Sys();
  t.SetNow(t.Now() + double(ms) / 86400000.0);
}
