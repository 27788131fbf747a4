/*
 * Gives a method a hidden window to receive messages through, drains the message queue, and
 * implements a list of pointers and the base of object assignment. A message for a hidden window
 * that ProcessPostedMessages dispatches reaches HiddenWndProc, which calls the method stored with
 * the handle. Each AllocateHWnd needs a matching DeallocateHWnd, which frees that stored method.
 * The list holds bare pointers and never frees what they point to.
 */
#include "platform/classes/Classes.h"

#include <algorithm>

#include "platform/rtl/Format.h"
#include "platform/sys/Messages.h"
#include "platform/sys/SysLayer.h"

constinit TNotifyEvent ApplicationHandleException;

namespace {

// What the system layer holds for a hidden window: the method, owned by
// the window from AllocateHWnd to DeallocateHWnd.
struct THiddenWindow {
  TWndMethod Method;
};

intptr_t HiddenWndProc(void* data, uint32_t, uint32_t msg, intptr_t wp, intptr_t lp) {
  TMessage m{msg, wp, lp, 0};
  try {
    static_cast<THiddenWindow*>(data)->Method(m);
  } catch (...) {
    // With a handler installed the exception ends here and the message returns the Result set so
    // far, 0 if none; without one it passes on to the dispatcher.
    if (!ApplicationHandleException) throw;
    ApplicationHandleException(nullptr);
  }
  return m.Result;
}

}  // namespace

HWND AllocateHWnd(TWndMethod AMethod) {
  const KeloSysTable& s = Sys();
  HWND h = s.AllocHandle();
  s.SetWindowProc(h, &HiddenWndProc, new THiddenWindow{AMethod});
  return h;
}

void DeallocateHWnd(HWND AWnd) {
  if (!AWnd) return;
  const KeloSysTable& s = Sys();
  void* data = nullptr;
  // The data is deleted only when the procedure is ours: under another procedure it need not be a
  // THiddenWindow.
  if (s.GetWindowProc(AWnd, &data) == &HiddenWndProc) delete static_cast<THiddenWindow*>(data);
  s.DestroyHandle(AWnd);
}

void ProcessPostedMessages() {
  const KeloSysTable& s = Sys();
  KeloMsg msg{};
  while (s.PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    s.TranslateMessage(&msg);
    s.DispatchMessage(&msg);
  }
}

void TList::Error(Integer index) const { throw EListError(Format("List index out of bounds (%d)", {index})); }

void* TList::Get(Integer index) const {
  if (index < 0 || index >= Count()) Error(index);
  return FItems[size_t(index)];
}

void TList::Put(Integer index, void* item) {
  if (index < 0 || index >= Count()) Error(index);
  FItems[size_t(index)] = item;
}

Integer TList::Add(void* item) {
  FItems.push_back(item);
  return Count() - 1;
}

void TList::Insert(Integer index, void* item) {
  if (index < 0 || index > Count()) Error(index);
  FItems.insert(FItems.begin() + index, item);
}

void TList::Delete(Integer index) {
  if (index < 0 || index >= Count()) Error(index);
  FItems.erase(FItems.begin() + index);
}

Integer TList::Remove(void* item) {
  Integer i = IndexOf(item);
  if (i >= 0) Delete(i);
  return i;
}

Integer TList::IndexOf(const void* item) const {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : Integer(it - FItems.begin());
}

void TList::Exchange(Integer a, Integer b) {
  if (a < 0 || a >= Count()) Error(a);
  if (b < 0 || b >= Count()) Error(b);
  std::swap(FItems[size_t(a)], FItems[size_t(b)]);
}

void TList::Move(Integer from, Integer to) {
  if (from == to) return;
  void* item = Get(from);
  // Both indexes are checked before the erase, so a bad one leaves the list unchanged. The target
  // is the final position: moving 0 to 2 in A B C D gives B C A D.
  if (to < 0 || to >= Count()) Error(to);
  FItems.erase(FItems.begin() + from);
  FItems.insert(FItems.begin() + to, item);
}

void TList::Sort(int (*compare)(void*, void*)) {
  // A comparison that is no strict weak order (the framework's variant
  // compare can answer -1 both ways) must not reach std::sort, which may
  // then run past the range: a plain bottom-up merge sort is safe with any
  // answers and keeps equal items in order.
  size_t n = FItems.size();
  std::vector<void*> tmp(n);
  // Each pass merges neighbouring sorted runs of this width into tmp, then swaps it in. The
  // std::min calls cut the last runs short: with 5 items and width 2, the run at 4 has mid and hi
  // 5 and is just copied.
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t a = lo, b = mid, o = lo;
      while (a < mid && b < hi) tmp[o++] = compare(FItems[a], FItems[b]) <= 0 ? FItems[a++] : FItems[b++];
      while (a < mid) tmp[o++] = FItems[a++];
      while (b < hi) tmp[o++] = FItems[b++];
    }
    FItems.swap(tmp);
  }
}

void TPersistent::Assign(TPersistent* source) {
  if (source) {
    source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

// Raised on the destination, so that the message names this object as the source.
void TPersistent::AssignTo(TPersistent* dest) { dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* source) {
  throw EConvertError(
      Format("Cannot assign a %s to a %s", {source ? source->ClassName() : String("nil"), ClassName()}));
}
