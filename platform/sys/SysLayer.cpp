// The system layer's one implementation. Its state lives in the copy that
// created the table; other copies reach it only through the table.
#include "platform/sys/SysLayer.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"

namespace {

// Stands in for a windowing system in memory: it keeps windows, a message queue, timers, invalid
// regions, input state and a clock, and shows nothing on a screen. Callers go through Sys(), which
// binds on first use to a table exported elsewhere in the process or builds its own. The Table
// functions behind that table work on the one SysState that MakeTable allocates. Posted messages
// wait in the queue; timer and paint messages are made only when a peek finds the queue empty.
// Dialogs, shell calls and print jobs go to a replaceable answerer and are recorded for later
// reading.
constexpr int32_t kUnknownSize = INT32_MAX / 4;

// Right and Bottom are exclusive, so equal edges already mean no area. Inverted rectangles, which
// Intersect yields for inputs that don't meet, count as empty too.
bool Empty(const KeloRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
// The result may be inverted when a and b are apart, so callers test it with Empty or pass it to
// Region::Add, which drops it.
KeloRect Intersect(const KeloRect& a, const KeloRect& b) {
  return KeloRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
}
bool Contains(const KeloRect& outer, const KeloRect& inner) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

// A region as a list of rectangles that may overlap; painting reads only
// its bounding rectangle, so overlap costs nothing but a longer list.
struct Region {
  std::vector<KeloRect> Rects;
  // Whether the background is to be erased before painting. One flag serves the whole region, and
  // it must not outlive the rectangles: Subtract and Clear reset it when none are left.
  bool Erase = false;

  bool IsEmpty() const { return Rects.empty(); }
  // Keeps the list short: a rectangle already covered by a single entry is dropped, and entries
  // that r covers are removed before it goes in. Partial overlaps stay as they are.
  void Add(const KeloRect& r) {
    if (Empty(r)) return;
    for (const KeloRect& have : Rects)
      if (Contains(have, r)) return;
    std::erase_if(Rects, [&](const KeloRect& have) { return Contains(r, have); });
    Rects.push_back(r);
  }
  // Takes r out: every rectangle loses the part inside r (up to four
  // pieces remain of each).
  void Subtract(const KeloRect& r) {
    std::vector<KeloRect> out;
    for (const KeloRect& a : Rects) {
      KeloRect i = Intersect(a, r);
      if (Empty(i)) {
        out.push_back(a);
        continue;
      }
      // The pieces are the full-width bands above and below the cut, then the parts left and right
      // of it. Taking {2,3,5,6} from {0,0,10,10} leaves {0,0,10,3}, {0,6,10,10}, {0,3,2,6} and
      // {5,3,10,6}. They don't overlap, and a cut that touches an edge makes some of them empty,
      // which the loop skips.
      KeloRect pieces[4] = {{a.Left, a.Top, a.Right, i.Top},
                            {a.Left, i.Bottom, a.Right, a.Bottom},
                            {a.Left, i.Top, i.Left, i.Bottom},
                            {i.Right, i.Top, a.Right, i.Bottom}};
      for (const KeloRect& p : pieces)
        if (!Empty(p)) out.push_back(p);
    }
    Rects = std::move(out);
    if (Rects.empty()) Erase = false;
  }
  KeloRect Bounds() const {
    // Starts inside out so that the first rectangle sets all four edges. With no rectangles the
    // inverted start value must not escape, hence the zero rectangle at the end.
    KeloRect b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const KeloRect& r : Rects)
      b = KeloRect{std::min(b.Left, r.Left), std::min(b.Top, r.Top), std::max(b.Right, r.Right),
                   std::max(b.Bottom, r.Bottom)};
    return Rects.empty() ? KeloRect{0, 0, 0, 0} : b;
  }
  void Clear() {
    Rects.clear();
    Erase = false;
  }
};

// Info starts with usable values because TableSetWindowStyle can show a bar before any scroll info
// has been set.
struct BarRec {
  KeloScrollBar Info{0, 100, 0, 0, 0};
  bool Visible = false;
};

struct WindowRec {
  KeloWndProc Proc = nullptr;
  void* Data = nullptr;
  // Only recorded and reported: Deliver and the queue don't look at it, so a disabled window still
  // receives what is sent to it.
  bool Enabled = true;
  // A new window is hidden. MakeIdleMessage makes no WM_PAINT for it, but its update region is
  // kept and gets painted once it is shown.
  bool Visible = false;
  // Until TableSetClientSize is called the client area is practically unbounded to the right and
  // below, so early invalidations are clipped only at zero. A quarter of the int32 range leaves
  // room to add scroll offsets without overflow.
  int32_t ClientWidth = kUnknownSize, ClientHeight = kUnknownSize;
  Region Update;    // invalid, not yet handed to a paint
  Region Painting;  // taken by a made WM_PAINT, read by TakePaintRect
  uint32_t Style = 0, ExStyle = 0, ClassStyle = 0;
  uint32_t Parent = 0;
  // Indexed by SB_HORZ and SB_VERT, which are 0 and 1. Other values such as SB_BOTH must be
  // filtered out before indexing.
  BarRec Bars[2];
  KeloRect Client() const { return KeloRect{0, 0, ClientWidth, ClientHeight}; }
};

// The last button press, for double-click synthesis.
struct PressRec {
  uint32_t Hwnd = 0;
  uint32_t Msg = 0;
  uint32_t Time = 0;
  int32_t X = 0, Y = 0;
};

// A timer is identified by Hwnd and Id together, so two windows can use the same Id.
struct TimerRec {
  uint32_t Hwnd;
  uint32_t Id;
  uint32_t Elapse;
  uint64_t Due;    // tick (64-bit, no wrap) when it fires next
  uint64_t Order;  // when it was set, for ties
};

// One entry of the modal stack. Serial grows with every push and is not reused when a form closes,
// so a driver can tell a reopened form from the earlier one even if handle and names are equal.
struct ModalRec {
  uint32_t Handle;
  uint32_t Serial;
  std::string ClassName;
  std::string Caption;
};

// Owns its strings, since the caller's pointers need only last for the call while the record stays
// until the list is cleared.
struct BoxRec {
  uint32_t Owner;
  std::string Text;
  std::string Caption;
  uint32_t Flags;
  int32_t Answer;
};

// Answer stays empty when the dialog was cancelled or nobody answered it.
struct FileDlgRec {
  uint32_t Owner;
  int32_t Save;
  std::string Title, FileName, DefaultExt, Filter;
  int32_t FilterIndex;
  std::string InitialDir, Answer;
};

struct FolderDlgRec {
  uint32_t Owner;
  std::string Title, Root;
  uint32_t Flags;
  std::string Answer;
};

// Result is first the value the caller proposed, then the answerer's if that gave a nonzero one.
struct ShellExecRec {
  uint32_t Owner;
  std::string Verb, File, Parameters, Directory;
  int32_t ShowCmd;
  int32_t Result;
};

struct PrintJobRec {
  std::string Title;
  uint32_t Pages;
  std::string Text;
  int32_t Error;
};

// The layer's state. Lives in the copy that created it, from SysBind or
// SysCreateOwned to SysUnbind (no static destructor to order).
struct SysState {
  // Zero means the real clock runs; any other value is the date that TableNow reports.
  double FrozenNow = 0;
  // The tick clock once it stands still (set by SetNow or made-up input time).
  bool TicksStopped = false;
  // Read only while TicksStopped is true. It is kept in 64 bits so that timer due times compare
  // correctly across the wrap of the 32-bit tick count.
  uint64_t StoppedTick = 0;
  // The last handle given out. Handles count up from 1, which leaves 0 free to mean no window.
  uint32_t NextHandle = 0;
  // An ordered map: references to a record survive the creation of other windows, and the order of
  // handles decides which invalid window is painted first.
  std::map<uint32_t, WindowRec> Windows;
  std::deque<KeloMsg> Queue;
  std::vector<TimerRec> Timers;
  uint64_t TimerOrder = 0;
  // Time stamp of the last message removed from the queue or made and removed; a peek that leaves
  // the message in place doesn't change it.
  uint32_t LastMessageTime = 0;
  uint32_t Focus = 0, Capture = 0, Active = 0;
  uint8_t Keys[256] = {};
  KeloModalDriverFn Driver = nullptr;
  void* DriverData = nullptr;
  std::vector<ModalRec> Modal;
  uint32_t ModalSerial = 0;
  // True when the layer came from SysCreateOwned, false when SysBind made it, until
  // TableSetNoDriverCancels changes it. This layer only stores the flag.
  bool NoDriverCancels = false;
  KeloMsgBoxAnswerFn Answerer = nullptr;
  void* AnswererData = nullptr;
  std::vector<BoxRec> Boxes;
  KeloFileDlgAnswerFn FileAnswerer = nullptr;
  void* FileAnswererData = nullptr;
  std::vector<FileDlgRec> FileDialogs;
  KeloFolderDlgAnswerFn FolderAnswerer = nullptr;
  void* FolderAnswererData = nullptr;
  std::vector<FolderDlgRec> FolderDialogs;
  KeloShellExecAnswerFn ShellAnswerer = nullptr;
  void* ShellAnswererData = nullptr;
  std::vector<ShellExecRec> ShellExecutes;
  KeloPrintJobAnswerFn PrintAnswerer = nullptr;
  void* PrintAnswererData = nullptr;
  std::vector<PrintJobRec> PrintJobs;
  int32_t CursorX = 0, CursorY = 0;
  PressRec LastPress;
  int32_t Cursor = 0;
  std::vector<uint32_t> Beeps;
  std::string Clipboard;
  bool HasClipboard = false;
};

// Set only in the copy that made the table. A copy bound to a shared table leaves it null and must
// go through Sys().
SysState* gState = nullptr;
KeloSysTable gTable;
const KeloSysTable* gBound = nullptr;
// True when gBound belongs to another copy, in which case SysUnbind must not delete any state.
bool gShared = false;

// Needs a live state: valid from MakeTable until SysUnbind. Nothing here takes a lock, so calls
// into one layer have to be kept from running at the same time.
SysState& S() { return *gState; }

// Turns the system clock into a day count with the time of day as fraction. 25569 is the number of
// days from 1899-12-30 to 1970-01-01, so noon local time on 1970-01-01 gives 25569.5. Adding
// tm_gmtoff shifts UTC to local time, daylight saving included.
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
// Milliseconds since the day count's zero, rounded to the nearest: 1.5 days become 129600000.
// Present-day dates far exceed 32 bits, so TableTickCount keeps only the low part.
uint64_t TicksOf(double dateTime) { return uint64_t(int64_t(dateTime * 86400000.0 + 0.5)); }
// Freezes the date and the tick clock together, or lets both run again when dt is 0. Ticks added
// by TableAdvanceTicks are lost in either case, because StoppedTick is set anew.
void TableSetNow(double dt) {
  SysState& s = S();
  s.FrozenNow = dt;
  s.TicksStopped = dt != 0;
  s.StoppedTick = dt != 0 ? TicksOf(dt) : 0;
}
// Milliseconds on the tick clock, without the 32-bit wrap (timers use it).
uint64_t Tick64() { return S().TicksStopped ? S().StoppedTick : TicksOf(TableNow()); }
uint32_t TableTickCount() { return uint32_t(Tick64()); }
// The first call stops the running tick clock at its present value; from then on it moves only by
// these calls. TableNow is not touched, so the date doesn't advance with the ticks.
void TableAdvanceTicks(uint32_t ms) {
  SysState& s = S();
  if (!s.TicksStopped) {
    s.StoppedTick = Tick64();
    s.TicksStopped = true;
  }
  s.StoppedTick += ms;
}
uint32_t TableAllocHandle() {
  uint32_t h = ++S().NextHandle;
  // Indexing the map creates the default record; this is what makes the handle a window for Find.
  S().Windows[h];
  return h;
}

// Returns null for 0 and for destroyed handles. The pointer dies with the window, so it must not
// be used after a call that runs a window procedure or other callback.
WindowRec* Find(uint32_t h) {
  auto it = S().Windows.find(h);
  return it == S().Windows.end() ? nullptr : &it->second;
}

// Removes the window and what would still act for it, without sending a message. Queued messages
// stay and are dropped by TablePeekMessage when it meets them. Child windows keep the old parent
// number, which Find no longer resolves.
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

// For an unknown window both results are null, so a caller's data variable is never left unset.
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

// Calls the window procedure directly, past the queue. An unknown window or one without a
// procedure gives 0.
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
  // The message carries the time of posting, not of retrieval; TableGetMessageTime later returns
  // this value.
  S().Queue.push_back(KeloMsg{h, msg, wp, lp, TableTickCount()});
  return 1;
}

intptr_t TableSendMessage(uint32_t h, uint32_t msg, intptr_t wp, intptr_t lp) { return Deliver(h, msg, wp, lp); }

// The filter shared by posted and made messages. h 0 accepts each window, and first and last both
// 0 accept each message; otherwise the range includes both ends.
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
    // The earliest due time wins, and among equal ones the timer that was set first, so the
    // sequence is the same on every run with a stopped clock.
    if (!due || t.Due < due->Due || (t.Due == due->Due && t.Order < due->Order)) due = &t;
  }
  if (due) {
    out = KeloMsg{due->Hwnd, WM_TIMER, intptr_t(due->Id), 0, uint32_t(now)};
    // Counts from now, not from the missed due time, so late timers don't pile up. A 10 ms timer
    // due at 1010 and retrieved at 1035 is next due at 1045; the missed periods give no further
    // messages.
    if (remove) due->Due = now + due->Elapse;
    return true;
  }
  // Reached only when no matching timer is due, so timers go before paints. The lowest handle that
  // is visible and invalid is taken.
  for (auto& [hwnd, w] : s.Windows) {
    if (w.Update.IsEmpty() || !w.Visible) continue;
    KeloMsg probe{hwnd, WM_PAINT, 0, 0, uint32_t(now)};
    if (!Matches(probe, h, first, last)) continue;
    out = probe;
    if (remove) {
      // The paint takes the region: a handler that paints nothing leaves
      // the window valid.
      for (const KeloRect& r : w.Update.Rects) w.Painting.Add(r);
      w.Painting.Erase = w.Painting.Erase || w.Update.Erase;
      w.Update.Clear();
    }
    return true;
  }
  return false;
}

// Looks through posted messages in order and returns the first that passes the filter; without
// PM_REMOVE it stays in the queue. Only an empty queue lets a timer or paint message be made.
// Returns 0 when there is nothing, and then leaves out unchanged.
int TablePeekMessage(KeloMsg* out, uint32_t h, uint32_t first, uint32_t last, uint32_t remove) {
  SysState& s = S();
  bool rm = (remove & PM_REMOVE) != 0;
  // Entries of destroyed windows are dropped as they come up.
  for (size_t i = 0; i < s.Queue.size();) {
    KeloMsg& m = s.Queue[i];
    if (!Find(m.Hwnd)) {
      s.Queue.erase(s.Queue.begin() + std::ptrdiff_t(i));
      // The next entry has moved into place i, so the index must not advance.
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
  // What remains here belongs to live windows but failed the filter. Such messages hold back
  // timers and paints, even ones that the filter would accept.
  if (!s.Queue.empty()) return 0;
  KeloMsg made{};
  if (!MakeIdleMessage(made, h, first, last, rm)) return 0;
  if (rm) s.LastMessageTime = made.Time;
  if (out) *out = made;
  return 1;
}

// Packs the modifier keys as SysKeyToChar expects them: 1 for shift, 2 for control, 4 for menu.
// Shift and control together give 3.
uint32_t ShiftState() {
  SysState& s = S();
  return (s.Keys[VK_SHIFT] ? 1u : 0u) | (s.Keys[VK_CONTROL] ? 2u : 0u) | (s.Keys[VK_MENU] ? 4u : 0u);
}

// Turns a key press into a WM_CHAR at the end of the queue, behind messages already waiting. Keys
// without a character, such as arrows, post nothing and return 0.
int TableTranslateMessage(const KeloMsg* m) {
  if (!m || m->Message != WM_KEYDOWN) return 0;
  char c = SysKeyToChar(uint32_t(m->WParam), ShiftState());
  if (c == 0) return 0;
  // The cast to unsigned char keeps a negative char from becoming a negative WParam.
  TablePostMessage(m->Hwnd, WM_CHAR, intptr_t(static_cast<unsigned char>(c)), m->LParam);
  return 1;
}

intptr_t TableDispatchMessage(const KeloMsg* m) { return m ? Deliver(m->Hwnd, m->Message, m->WParam, m->LParam) : 0; }

uint32_t TableGetMessageTime() { return S().LastMessageTime; }

// Sets a timer or restarts the one with the same window and id. A restarted timer counts its full
// interval from now but keeps its Order, so its rank among ties doesn't change.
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

void TableSetClientSize(uint32_t h, int32_t width, int32_t height) {
  WindowRec* w = Find(h);
  if (!w) return;
  // Negative sizes become 0. A window with a zero side has an empty client area and can't be
  // invalidated. Regions already recorded are not clipped to the new size.
  w->ClientWidth = std::max(width, 0);
  w->ClientHeight = std::max(height, 0);
}

// A null r means the whole client area. Rectangles are clipped to the client area first, and one
// that lies outside leaves the region and its erase flag alone.
void TableInvalidateRect(uint32_t h, const KeloRect* r, int erase) {
  WindowRec* w = Find(h);
  if (!w) return;
  KeloRect area = r ? Intersect(*r, w->Client()) : w->Client();
  if (Empty(area)) return;
  w->Update.Add(area);
  // Only ever switched on here: a later call without erase doesn't cancel an erase still owed to
  // the earlier part.
  if (erase) w->Update.Erase = true;
}

// Works on both regions, because a WM_PAINT already retrieved has moved its area from Update to
// Painting, and validating must take it away there as well.
void TableValidateRect(uint32_t h, const KeloRect* r) {
  WindowRec* w = Find(h);
  if (!w) return;
  if (!r) {
    w->Update.Clear();
    w->Painting.Clear();
    return;
  }
  w->Update.Subtract(*r);
  w->Painting.Subtract(*r);
}

// Reports Update without taking it. After a WM_PAINT was retrieved this returns 0 for its area,
// while TableTakePaintRect still hands that area out.
int TableGetUpdateRect(uint32_t h, KeloRect* out, int* erase) {
  WindowRec* w = Find(h);
  if (!w || w->Update.IsEmpty()) {
    if (out) *out = KeloRect{0, 0, 0, 0};
    if (erase) *erase = 0;
    return 0;
  }
  if (out) *out = w->Update.Bounds();
  if (erase) *erase = w->Update.Erase ? 1 : 0;
  return 1;
}

// Gives the area to paint once. It joins what a retrieved WM_PAINT set aside with whatever became
// invalid since, returns the bounding rectangle and clears both, so a second call without new
// damage returns 0.
int TableTakePaintRect(uint32_t h, KeloRect* out, int* erase) {
  WindowRec* w = Find(h);
  if (out) *out = KeloRect{0, 0, 0, 0};
  if (erase) *erase = 0;
  if (!w) return 0;
  for (const KeloRect& r : w->Update.Rects) w->Painting.Add(r);
  w->Painting.Erase = w->Painting.Erase || w->Update.Erase;
  w->Update.Clear();
  if (w->Painting.IsEmpty()) return 0;
  if (out) *out = w->Painting.Bounds();
  if (erase) *erase = w->Painting.Erase ? 1 : 0;
  w->Painting.Clear();
  return 1;
}

// Keeps the invalid regions in step with pixels moved by dx, dy and invalidates the strips that
// the move uncovers. With a 100 by 50 client and dy -10, an invalid {0,20,100,30} moves to
// {0,10,100,20} and {0,40,100,50} becomes invalid. out receives the bounds of the uncovered strips
// only, not of the moved parts.
void TableScrollUpdateRegion(uint32_t h, int32_t dx, int32_t dy, const KeloRect* scroll, const KeloRect* clip,
                             int erase, KeloRect* out) {
  if (out) *out = KeloRect{0, 0, 0, 0};
  WindowRec* w = Find(h);
  if (!w) return;
  KeloRect area = scroll ? Intersect(*scroll, w->Client()) : w->Client();
  KeloRect limit = clip ? Intersect(area, *clip) : area;
  if (Empty(limit)) return;
  // Invalid parts inside the moved area move with the pixels.
  auto move = [&](Region& rgn) {
    // Gathered first, since the list being read is changed by Subtract and Add below. Whatever is
    // shifted past the limit is clipped away.
    std::vector<KeloRect> moved;
    for (const KeloRect& r : rgn.Rects) {
      KeloRect inside = Intersect(r, limit);
      if (Empty(inside)) continue;
      moved.push_back(Intersect(KeloRect{inside.Left + dx, inside.Top + dy, inside.Right + dx, inside.Bottom + dy},
                                limit));
    }
    // Saved because Subtract resets the flag when it empties the region, although moved parts may
    // be added back right after.
    bool erase = rgn.Erase;
    rgn.Subtract(limit);
    for (const KeloRect& r : moved) rgn.Add(r);
    rgn.Erase = erase && !rgn.IsEmpty();
  };
  move(w->Update);
  move(w->Painting);
  // The strips the move uncovers.
  KeloRect strips[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  // A shift as large as the area leaves none of the old pixels in view, so all of it is uncovered.
  if (std::abs(dx) >= area.Right - area.Left || std::abs(dy) >= area.Bottom - area.Top) {
    strips[0] = area;
  } else {
    if (dx > 0) strips[0] = KeloRect{area.Left, area.Top, area.Left + dx, area.Bottom};
    if (dx < 0) strips[0] = KeloRect{area.Right + dx, area.Top, area.Right, area.Bottom};
    if (dy > 0) strips[1] = KeloRect{area.Left, area.Top, area.Right, area.Top + dy};
    if (dy < 0) strips[1] = KeloRect{area.Left, area.Bottom + dy, area.Right, area.Bottom};
  }
  // Collected apart from Update so that out and the erase flag depend on the strips alone, not on
  // older damage.
  Region uncovered;
  for (const KeloRect& r : strips) uncovered.Add(Intersect(r, limit));
  for (const KeloRect& r : uncovered.Rects) w->Update.Add(r);
  if (erase && !uncovered.IsEmpty()) w->Update.Erase = true;
  if (out) *out = uncovered.Bounds();
}

void TableInvalidateWindow(uint32_t h) { TableInvalidateRect(h, nullptr, 1); }
void TableValidateWindow(uint32_t h) { TableValidateRect(h, nullptr); }
int TableIsWindowInvalid(uint32_t h) {
  WindowRec* w = Find(h);
  return w && !w->Update.IsEmpty() ? 1 : 0;
}

// ---- styles and scroll bars ----

void TableSetWindowStyle(uint32_t h, uint32_t style, uint32_t exStyle, uint32_t classStyle) {
  WindowRec* w = Find(h);
  if (!w) return;
  w->Style = style;
  w->ExStyle = exStyle;
  w->ClassStyle = classStyle;
  // A window made with a scroll-bar style shows that bar with the default
  // range until the window sets its own.
  w->Bars[SB_HORZ].Visible = (style & WS_HSCROLL) != 0;
  w->Bars[SB_VERT].Visible = (style & WS_VSCROLL) != 0;
}

int TableGetWindowStyle(uint32_t h, uint32_t* style, uint32_t* exStyle, uint32_t* classStyle) {
  WindowRec* w = Find(h);
  if (style) *style = w ? w->Style : 0;
  if (exStyle) *exStyle = w ? w->ExStyle : 0;
  if (classStyle) *classStyle = w ? w->ClassStyle : 0;
  return w ? 1 : 0;
}

// The highest position still shows a full page up to Max. For Min 0, Max 100 and Page 10 it is 91,
// so 95 becomes 91. Page 0 acts like 1 and allows Max itself. If the page is larger than the
// range, the position is Min.
int32_t ClampPos(const KeloScrollBar& b, int32_t pos) {
  int32_t hi = b.Max - std::max<int32_t>(int32_t(b.Page) - 1, 0);
  return std::max(b.Min, std::min(pos, std::max(hi, b.Min)));
}

// Takes over the fields named in mask and returns the resulting position. It returns 0 for an
// unknown window, a null info or a wrong bar, which can't be told from a true position 0.
int32_t TableSetScrollInfo(uint32_t h, int bar, uint32_t mask, const KeloScrollBar* info) {
  WindowRec* w = Find(h);
  if (!w || !info || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  BarRec& b = w->Bars[bar];
  if (mask & SIF_RANGE) {
    b.Info.Min = info->Min;
    b.Info.Max = info->Max;
  }
  if (mask & SIF_PAGE) b.Info.Page = info->Page;
  if (mask & SIF_POS) b.Info.Pos = info->Pos;
  if (mask & SIF_TRACKPOS) b.Info.TrackPos = info->TrackPos;
  // Done after range and page are stored and also without SIF_POS, so a shrinking range pulls the
  // old position back inside.
  b.Info.Pos = ClampPos(b.Info, b.Info.Pos);
  if (mask & (SIF_RANGE | SIF_PAGE)) {
    int32_t span = b.Info.Max - b.Info.Min;
    // With a range of 0 to 100, a page of 100 still needs the bar and a page of 101 does not. The
    // 64-bit compare keeps a large unsigned page from turning negative.
    bool needed = span > 0 && int64_t(b.Info.Page) <= int64_t(span);
    bool styled = (w->Style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) != 0;
    // A window without the matching style never gains a bar here. SIF_DISABLENOSCROLL keeps a bar
    // in view that has nothing to scroll. Calls that set only the position leave the visibility as
    // it was.
    b.Visible = styled && (needed || (mask & SIF_DISABLENOSCROLL) != 0);
  }
  return b.Info.Pos;
}

int TableGetScrollInfo(uint32_t h, int bar, KeloScrollBar* out) {
  WindowRec* w = Find(h);
  if (!w || !out || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  *out = w->Bars[bar].Info;
  return 1;
}

// Sets the visibility directly, whatever the style. It holds until the next call that sets a
// range, a page or the window style.
void TableShowScrollBar(uint32_t h, int bar, int show) {
  WindowRec* w = Find(h);
  if (!w) return;
  if (bar == SB_HORZ || bar == SB_BOTH) w->Bars[SB_HORZ].Visible = show != 0;
  if (bar == SB_VERT || bar == SB_BOTH) w->Bars[SB_VERT].Visible = show != 0;
}

int TableIsScrollBarVisible(uint32_t h, int bar) {
  WindowRec* w = Find(h);
  return w && (bar == SB_HORZ || bar == SB_VERT) && w->Bars[bar].Visible ? 1 : 0;
}

// ---- mouse, cursor, beeps, clipboard ----

void TableSetCursorPos(int32_t x, int32_t y) {
  S().CursorX = x;
  S().CursorY = y;
}
void TableGetCursorPos(int32_t* x, int32_t* y) {
  if (x) *x = S().CursorX;
  if (y) *y = S().CursorY;
}

// Returns the double-click message when this press completes one, otherwise msg itself. The press
// must repeat window and button, and the window class needs CS_DBLCLKS. With the metrics below, a
// second press 499 ms later and 2 pixels away counts; one after 500 ms or 3 pixels away is a new
// first press.
uint32_t TableClassifyButtonDown(uint32_t h, uint32_t msg, int32_t x, int32_t y) {
  SysState& s = S();
  uint32_t now = TableTickCount();
  WindowRec* w = Find(h);
  const PressRec& last = s.LastPress;
  bool dbl = w && (w->ClassStyle & CS_DBLCLKS) != 0 && last.Hwnd == h && last.Msg == msg &&
             now - last.Time < GetDoubleClickTime() && std::abs(x - last.X) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
             std::abs(y - last.Y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  if (dbl) {
    // A third press starts over: it is a plain press again.
    s.LastPress = PressRec{};
    return msg == WM_RBUTTONDOWN ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK;
  }
  s.LastPress = PressRec{h, msg, now, x, y};
  return msg;
}

int32_t TableSetCursor(int32_t cursor) {
  int32_t old = S().Cursor;
  S().Cursor = cursor;
  return old;
}
int32_t TableGetCursor() { return S().Cursor; }

// Makes no sound; the type is noted in a list that can be counted and read back.
void TableMessageBeep(uint32_t type) { S().Beeps.push_back(type); }
uint32_t TableBeepCount() { return uint32_t(S().Beeps.size()); }
uint32_t TableBeepAt(uint32_t i) { return i < S().Beeps.size() ? S().Beeps[i] : 0; }
void TableClearBeeps() { S().Beeps.clear(); }

// The length is explicit, so text may contain zero bytes. A null text stores an empty string but
// still counts as clipboard text being present.
void TableSetClipboardText(const char* text, uint32_t length) {
  S().Clipboard.assign(text ? text : "", text ? length : 0);
  S().HasClipboard = true;
}
// Copies at most size - 1 bytes and terminates them. It returns the full length even when the copy
// was cut short, so a caller can pass a null buf to learn the length and then provide one byte
// more.
uint32_t TableGetClipboardText(char* buf, uint32_t size) {
  const std::string& c = S().Clipboard;
  if (buf && size > 0) {
    size_t n = std::min<size_t>(c.size(), size - 1);
    std::memcpy(buf, c.data(), n);
    buf[n] = 0;
  }
  return uint32_t(c.size());
}
int TableHasClipboardText() { return S().HasClipboard ? 1 : 0; }

// Milliseconds until the next timer is due, 0 if one is overdue. UINT32_MAX is kept for having no
// timers at all, so a real delay is capped one below it.
uint32_t TableNextTimerDelay() {
  uint64_t now = Tick64();
  uint64_t best = UINT64_MAX;
  for (const TimerRec& t : S().Timers) best = std::min(best, t.Due <= now ? 0 : t.Due - now);
  return best == UINT64_MAX ? UINT32_MAX : uint32_t(std::min<uint64_t>(best, UINT32_MAX - 1));
}

// Whether h is the window w or one of its child windows.
bool Within(uint32_t h, uint32_t w) {
  // The depth limit ends the walk if parents form a ring, which TableSetWindowParent doesn't
  // prevent.
  for (int depth = 0; h && depth < 1000; ++depth) {
    if (h == w) return true;
    WindowRec* r = Find(h);
    h = r ? r->Parent : 0;
  }
  return false;
}

void TableSetWindowParent(uint32_t h, uint32_t parent) {
  if (WindowRec* w = Find(h)) w->Parent = parent;
}
uint32_t TableGetWindowParent(uint32_t h) {
  WindowRec* w = Find(h);
  return w ? w->Parent : 0;
}

// The capture holder loses its mouse mode: it hears WM_CANCELMODE after
// the capture is gone (so a handler that releases it again finds nothing).
void CancelCapture() {
  SysState& s = S();
  uint32_t holder = s.Capture;
  if (!holder) return;
  s.Capture = 0;
  Deliver(holder, WM_CANCELMODE, 0, 0);
}

// Moves the focus and returns the previous holder; h 0 takes it from all windows. Unknown handles
// and the present holder change nothing and send nothing.
uint32_t TableSetFocus(uint32_t h) {
  SysState& s = S();
  uint32_t old = s.Focus;
  if (h != 0 && !Find(h)) return old;
  if (h == old) return old;
  // A capture survives only if the focus goes to its holder or a child of it; h 0 is never within,
  // so it ends the capture too.
  if (s.Capture && !Within(h, s.Capture)) CancelCapture();
  // Set before the messages go out, so a handler of WM_KILLFOCUS that asks for the focus already
  // sees the new window.
  s.Focus = h;
  if (old) Deliver(old, WM_KILLFOCUS, intptr_t(h), 0);
  // A kill-focus handler may have moved the focus elsewhere: respect it.
  if (h && s.Focus == h) Deliver(h, WM_SETFOCUS, intptr_t(old), 0);
  return old;
}
uint32_t TableGetFocus() { return S().Focus; }
// Taking the capture from another window sends that one WM_CANCELMODE, while TableReleaseCapture
// and a repeated capture by the same window send nothing. An unknown h leaves the capture as it
// is.
uint32_t TableSetCapture(uint32_t h) {
  uint32_t old = S().Capture;
  if (h != 0 && !Find(h)) return old;
  if (old && old != h) CancelCapture();
  S().Capture = h;
  return old;
}
void TableReleaseCapture() { S().Capture = 0; }
uint32_t TableGetCapture() { return S().Capture; }
// Only stores the handle and sends no activation messages. An unknown handle is ignored.
uint32_t TableSetActiveWindow(uint32_t h) {
  uint32_t old = S().Active;
  if (h == 0 || Find(h)) S().Active = h;
  return old;
}
uint32_t TableGetActiveWindow() { return S().Active; }
void TableSetKeyState(uint32_t vk, int down) {
  if (vk < 256) S().Keys[vk] = down ? 1 : 0;
}
// -128 sets the high bit, so a held key tests as negative. The low bit, where the platform keeps
// the toggle state, stays 0.
int16_t TableGetKeyState(uint32_t vk) { return vk < 256 && S().Keys[vk] ? int16_t(-128) : int16_t(0); }

// Hands back the previous driver and its data, so a caller can install its own for a while and
// then restore the old pair. The answerer setters below work the same way.
void TableSetModalDriver(KeloModalDriverFn fn, void* data, KeloModalDriverFn* oldFn, void** oldData) {
  SysState& s = S();
  if (oldFn) *oldFn = s.Driver;
  if (oldData) *oldData = s.DriverData;
  s.Driver = fn;
  s.DriverData = data;
}

// Asks the driver what to do with the topmost modal form. action must not be null; it is reset
// first, so it holds no leftovers when there is no driver or no form and the result is 0.
int TableModalNextAction(KeloInputAction* action) {
  SysState& s = S();
  *action = KeloInputAction{};
  if (!s.Driver || s.Modal.empty()) return 0;
  const ModalRec& top = s.Modal.back();
  // Copies: the driver may open or close forms while it decides.
  std::string cls = top.ClassName, cap = top.Caption;
  // The strings point into the local copies, so they are valid only while the driver runs. The
  // depth counts the top form too: a single open form gives 1.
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

// Answers a message box at once. An answerer returning 0 has no opinion, and the default button of
// flags is used, just as without an answerer.
int32_t TableMessageBox(uint32_t owner, const char* text, const char* caption, uint32_t flags) {
  SysState& s = S();
  BoxRec rec{owner, text ? text : "", caption ? caption : "", flags, 0};
  int32_t answer = 0;
  if (s.Answerer) {
    KeloMsgBoxRecord view{owner, rec.Text.c_str(), rec.Caption.c_str(), flags, 0};
    answer = s.Answerer(s.AnswererData, &view);
  }
  if (answer == 0) answer = MessageBoxDefaultButton(flags);
  rec.Answer = answer;
  // Recorded only after the answer is known. If the answerer itself opens a box, that inner box
  // comes first in the list.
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
// Lends pointers into the stored record. They last only until another box is recorded or the list
// is cleared, so a caller that needs the text longer must copy it.
int TableMessageBoxAt(uint32_t i, KeloMsgBoxRecord* out) {
  if (i >= S().Boxes.size() || !out) return 0;
  const BoxRec& b = S().Boxes[i];
  *out = KeloMsgBoxRecord{b.Owner, b.Text.c_str(), b.Caption.c_str(), b.Flags, b.Answer};
  return 1;
}
void TableClearMessageBoxes() { S().Boxes.clear(); }

// Returns 1 with a name in out, or 0 for a cancelled dialog. Without an answerer or a usable
// buffer the dialog counts as cancelled, yet it is still recorded. out means something only when
// the result is 1.
int TableFileDialog(const KeloFileDlgRecord* dlg, char* out, uint32_t outSize) {
  SysState& s = S();
  if (!dlg) return 0;
  auto str = [](const char* p) { return std::string(p ? p : ""); };
  FileDlgRec rec{dlg->Owner, dlg->Save, str(dlg->Title), str(dlg->FileName), str(dlg->DefaultExt),
                 str(dlg->Filter), dlg->FilterIndex, str(dlg->InitialDir), std::string()};
  int chosen = 0;
  if (s.FileAnswerer && out && outSize > 0) {
    out[0] = '\0';
    KeloFileDlgRecord view{rec.Owner, rec.Save, rec.Title.c_str(), rec.FileName.c_str(), rec.DefaultExt.c_str(),
                           rec.Filter.c_str(), rec.FilterIndex, rec.InitialDir.c_str(), ""};
    chosen = s.FileAnswerer(s.FileAnswererData, &view, out, outSize);
    // Terminates the buffer whatever the answerer wrote, so reading it as a string stays within
    // outSize. A buffer of one byte can therefore hold no name and ends as cancelled.
    out[outSize - 1] = '\0';
    if (chosen && out[0] == '\0') chosen = 0;  // an empty name chooses nothing
  }
  if (chosen) rec.Answer = out;
  s.FileDialogs.push_back(std::move(rec));
  return chosen ? 1 : 0;
}

void TableSetFileDialogAnswerer(KeloFileDlgAnswerFn fn, void* data, KeloFileDlgAnswerFn* oldFn, void** oldData) {
  SysState& s = S();
  if (oldFn) *oldFn = s.FileAnswerer;
  if (oldData) *oldData = s.FileAnswererData;
  s.FileAnswerer = fn;
  s.FileAnswererData = data;
}

uint32_t TableFileDialogCount() { return uint32_t(S().FileDialogs.size()); }
int TableFileDialogAt(uint32_t i, KeloFileDlgRecord* out) {
  if (i >= S().FileDialogs.size() || !out) return 0;
  const FileDlgRec& d = S().FileDialogs[i];
  *out = KeloFileDlgRecord{d.Owner, d.Save, d.Title.c_str(), d.FileName.c_str(), d.DefaultExt.c_str(),
                           d.Filter.c_str(), d.FilterIndex, d.InitialDir.c_str(), d.Answer.c_str()};
  return 1;
}
void TableClearFileDialogs() { S().FileDialogs.clear(); }

// Follows TableFileDialog step by step: copy the request, ask, terminate the buffer, treat an
// empty answer as cancelled, then record.
int TableFolderDialog(const KeloFolderDlgRecord* dlg, char* out, uint32_t outSize) {
  SysState& s = S();
  if (!dlg) return 0;
  auto str = [](const char* p) { return std::string(p ? p : ""); };
  FolderDlgRec rec{dlg->Owner, str(dlg->Title), str(dlg->Root), dlg->Flags, std::string()};
  int chosen = 0;
  if (s.FolderAnswerer && out && outSize > 0) {
    out[0] = '\0';
    KeloFolderDlgRecord view{rec.Owner, rec.Title.c_str(), rec.Root.c_str(), rec.Flags, ""};
    chosen = s.FolderAnswerer(s.FolderAnswererData, &view, out, outSize);
    out[outSize - 1] = '\0';
    if (chosen && out[0] == '\0') chosen = 0;  // an empty path chooses nothing
  }
  if (chosen) rec.Answer = out;
  s.FolderDialogs.push_back(std::move(rec));
  return chosen ? 1 : 0;
}

void TableSetFolderDialogAnswerer(KeloFolderDlgAnswerFn fn, void* data, KeloFolderDlgAnswerFn* oldFn,
                                  void** oldData) {
  SysState& s = S();
  if (oldFn) *oldFn = s.FolderAnswerer;
  if (oldData) *oldData = s.FolderAnswererData;
  s.FolderAnswerer = fn;
  s.FolderAnswererData = data;
}

uint32_t TableFolderDialogCount() { return uint32_t(S().FolderDialogs.size()); }
int TableFolderDialogAt(uint32_t i, KeloFolderDlgRecord* out) {
  if (i >= S().FolderDialogs.size() || !out) return 0;
  const FolderDlgRec& d = S().FolderDialogs[i];
  *out = KeloFolderDlgRecord{d.Owner, d.Title.c_str(), d.Root.c_str(), d.Flags, d.Answer.c_str()};
  return 1;
}
void TableClearFolderDialogs() { S().FolderDialogs.clear(); }

// Starts nothing. The caller proposes the outcome in exec->Result, and the answerer may replace it
// with a nonzero value; 0 leaves the proposal standing.
int32_t TableShellExecute(const KeloShellExecRecord* exec) {
  SysState& s = S();
  if (!exec) return 0;
  auto str = [](const char* p) { return std::string(p ? p : ""); };
  ShellExecRec rec{exec->Owner, str(exec->Verb),   str(exec->File), str(exec->Parameters),
                   str(exec->Directory), exec->ShowCmd, exec->Result};
  if (s.ShellAnswerer) {
    KeloShellExecRecord view{rec.Owner,           rec.Verb.c_str(), rec.File.c_str(), rec.Parameters.c_str(),
                             rec.Directory.c_str(), rec.ShowCmd,    rec.Result};
    if (int32_t answer = s.ShellAnswerer(s.ShellAnswererData, &view)) rec.Result = answer;
  }
  // Read before the record is moved into the list.
  int32_t result = rec.Result;
  s.ShellExecutes.push_back(std::move(rec));
  return result;
}

void TableSetShellExecuteAnswerer(KeloShellExecAnswerFn fn, void* data, KeloShellExecAnswerFn* oldFn,
                                  void** oldData) {
  SysState& s = S();
  if (oldFn) *oldFn = s.ShellAnswerer;
  if (oldData) *oldData = s.ShellAnswererData;
  s.ShellAnswerer = fn;
  s.ShellAnswererData = data;
}

uint32_t TableShellExecuteCount() { return uint32_t(S().ShellExecutes.size()); }
int TableShellExecuteAt(uint32_t i, KeloShellExecRecord* out) {
  if (i >= S().ShellExecutes.size() || !out) return 0;
  const ShellExecRec& e = S().ShellExecutes[i];
  *out = KeloShellExecRecord{e.Owner,           e.Verb.c_str(), e.File.c_str(), e.Parameters.c_str(),
                             e.Directory.c_str(), e.ShowCmd,    e.Result};
  return 1;
}
void TableClearShellExecutes() { S().ShellExecutes.clear(); }

// Prints nothing and returns the error code of the job. Unlike the shell answerer, the print
// answerer always decides: its 0 replaces an error that the caller had put in.
int32_t TablePrintJob(const KeloPrintJobRecord* job) {
  SysState& s = S();
  if (!job) return 0;
  PrintJobRec rec{job->Title ? job->Title : "", job->Pages, job->Text ? job->Text : "", job->Error};
  if (s.PrintAnswerer) {
    KeloPrintJobRecord view{rec.Title.c_str(), rec.Pages, rec.Text.c_str(), rec.Error};
    rec.Error = s.PrintAnswerer(s.PrintAnswererData, &view);
  }
  int32_t error = rec.Error;
  s.PrintJobs.push_back(std::move(rec));
  return error;
}

void TableSetPrintJobAnswerer(KeloPrintJobAnswerFn fn, void* data, KeloPrintJobAnswerFn* oldFn, void** oldData) {
  SysState& s = S();
  if (oldFn) *oldFn = s.PrintAnswerer;
  if (oldData) *oldData = s.PrintAnswererData;
  s.PrintAnswerer = fn;
  s.PrintAnswererData = data;
}

uint32_t TablePrintJobCount() { return uint32_t(S().PrintJobs.size()); }
int TablePrintJobAt(uint32_t i, KeloPrintJobRecord* out) {
  if (i >= S().PrintJobs.size() || !out) return 0;
  const PrintJobRec& j = S().PrintJobs[i];
  *out = KeloPrintJobRecord{j.Title.c_str(), j.Pages, j.Text.c_str(), j.Error};
  return 1;
}
void TableClearPrintJobs() { S().PrintJobs.clear(); }

// Allocates fresh state and fills the static table. A state already in place would be lost, so
// this runs only while nothing is bound. An entry added to KeloSysTable has to be assigned here
// too.
const KeloSysTable* MakeTable() {
  gState = new SysState;
  gTable.Version = KeloSysVersion;
  gTable.Size = sizeof(KeloSysTable);
  gTable.Now = &TableNow;
  gTable.SetNow = &TableSetNow;
  gTable.TickCount = &TableTickCount;
  gTable.AdvanceTicks = &TableAdvanceTicks;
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
  gTable.FileDialog = &TableFileDialog;
  gTable.SetFileDialogAnswerer = &TableSetFileDialogAnswerer;
  gTable.FileDialogCount = &TableFileDialogCount;
  gTable.FileDialogAt = &TableFileDialogAt;
  gTable.ClearFileDialogs = &TableClearFileDialogs;
  gTable.FolderDialog = &TableFolderDialog;
  gTable.SetFolderDialogAnswerer = &TableSetFolderDialogAnswerer;
  gTable.FolderDialogCount = &TableFolderDialogCount;
  gTable.FolderDialogAt = &TableFolderDialogAt;
  gTable.ClearFolderDialogs = &TableClearFolderDialogs;
  gTable.ShellExecute = &TableShellExecute;
  gTable.SetShellExecuteAnswerer = &TableSetShellExecuteAnswerer;
  gTable.ShellExecuteCount = &TableShellExecuteCount;
  gTable.ShellExecuteAt = &TableShellExecuteAt;
  gTable.ClearShellExecutes = &TableClearShellExecutes;
  gTable.PrintJob = &TablePrintJob;
  gTable.SetPrintJobAnswerer = &TableSetPrintJobAnswerer;
  gTable.PrintJobCount = &TablePrintJobCount;
  gTable.PrintJobAt = &TablePrintJobAt;
  gTable.ClearPrintJobs = &TableClearPrintJobs;
  gTable.SetClientSize = &TableSetClientSize;
  gTable.InvalidateRect = &TableInvalidateRect;
  gTable.ValidateRect = &TableValidateRect;
  gTable.GetUpdateRect = &TableGetUpdateRect;
  gTable.TakePaintRect = &TableTakePaintRect;
  gTable.ScrollUpdateRegion = &TableScrollUpdateRegion;
  gTable.SetWindowStyle = &TableSetWindowStyle;
  gTable.GetWindowStyle = &TableGetWindowStyle;
  gTable.SetScrollInfo = &TableSetScrollInfo;
  gTable.GetScrollInfo = &TableGetScrollInfo;
  gTable.ShowScrollBar = &TableShowScrollBar;
  gTable.IsScrollBarVisible = &TableIsScrollBarVisible;
  gTable.SetCursorPos = &TableSetCursorPos;
  gTable.GetCursorPos = &TableGetCursorPos;
  gTable.ClassifyButtonDown = &TableClassifyButtonDown;
  gTable.SetCursor = &TableSetCursor;
  gTable.GetCursor = &TableGetCursor;
  gTable.MessageBeep = &TableMessageBeep;
  gTable.BeepCount = &TableBeepCount;
  gTable.BeepAt = &TableBeepAt;
  gTable.ClearBeeps = &TableClearBeeps;
  gTable.SetClipboardText = &TableSetClipboardText;
  gTable.GetClipboardText = &TableGetClipboardText;
  gTable.HasClipboardText = &TableHasClipboardText;
  gTable.NextTimerDelay = &TableNextTimerDelay;
  gTable.SetWindowParent = &TableSetWindowParent;
  gTable.GetWindowParent = &TableGetWindowParent;
  return &gTable;
}

// The version must be equal, but a larger table passes, since every entry this copy knows still
// lies within it.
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
// Indexed by the digit, so '2' finds '@' and '0' finds ')'.
constexpr char kDigitShifted[] = ")!@#$%^&*(";

}  // namespace

// Fixed numbers in place of the host's, so layout and double-click checks come out the same
// everywhere. An index not listed gives 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    // The full width of the zone around the first press; TableClassifyButtonDown allows half of
    // it, 2 pixels, to each side.
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_DBCSENABLED: return 1;
    case SM_MOUSEWHEELPRESENT: return 1;
    default: return 0;
  }
}

uint32_t GetDoubleClickTime() { return 500; }

// Gives the character a key produces, or 0 for none. Of shift only bits 1 (shift) and 2 (control)
// are read. The state of caps lock plays no part.
char SysKeyToChar(uint32_t vk, uint32_t shift) {
  bool sh = (shift & 1) != 0, ctrl = (shift & 2) != 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Control turns letters into the codes 1 to 26, so control with C gives 3. It wins over shift.
    if (ctrl) return char(vk - 'A' + 1);
    return sh ? char(vk) : char(vk - 'A' + 'a');
  }
  // With control held, no key but a letter produces a character, not even return or space.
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

// The reverse of SysKeyToChar: on success, passing vk and shift to it yields c again. Characters
// found on two keys resolve to the main block, so '*' gives the 8 key with shift, not the numeric
// pad. Other characters return false and leave vk unset.
bool SysCharToKey(char c, uint32_t& vk, uint32_t& shift) {
  shift = 0;
  if (c >= 'a' && c <= 'z') return vk = uint32_t(c - 'a' + 'A'), true;
  if (c >= 'A' && c <= 'Z') return vk = uint32_t(c), shift = 1, true;
  if (c >= '0' && c <= '9') return vk = uint32_t(c), true;
  // Stops at 10 so that the string's terminating zero doesn't match c 0.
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

// Makes this copy the owner without looking for a table to share, so it has to run before the
// first Sys() call. If a table is already bound, that one is returned unchanged, even a shared
// one.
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
  // Searches the global symbols of the process for the accessor. If it is absent, or its table is
  // null, incompatible or this copy's own, a private layer is made below.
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

// Deletes the state only in the copy that owns it; a sharing copy just forgets the table. Copies
// still bound to the owner's table must not call it afterwards. The next Sys() call binds again,
// and an own layer then starts empty.
void SysUnbind() {
  if (!gShared && gState) {
    delete gState;
    gState = nullptr;
  }
  gBound = nullptr;
  gShared = false;
}

double SysNow() { return Sys().Now(); }

// Moves the tick clock only, which makes timers come due; they fire when messages are next peeked.
// SysNow doesn't change.
void SysAdvanceClock(uint32_t ms) { Sys().AdvanceTicks(ms); }
