// A finally clause for C++ blocks: the cleanup runs on every way out.
// While an exception is already unwinding, an exception from the cleanup
// is dropped so the first one reaches the caller; on a normal exit it
// passes on like any other.
#pragma once

#include <exception>

template <class F>
struct Finally {
  F Fn;
  int Count = std::uncaught_exceptions();
  ~Finally() noexcept(false) {
    if (std::uncaught_exceptions() > Count) {
      try {
        Fn();
      } catch (...) {
      }
    } else {
      Fn();
    }
  }
};
template <class F>
Finally(F) -> Finally<F>;
