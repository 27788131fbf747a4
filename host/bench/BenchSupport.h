// What the benchmarks beside SQLite share: the clock, the best of a few
// rounds, stopping on a failed SQLite call, and the host program's start-up
// (HostUnits.h).
#pragma once

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/bench/BenchTargets.h"
#include "host/HostUnits.h"

namespace kelobench {

inline double NowMs() { return BenchNowMs(); }

// The fastest of several runs, in milliseconds: the others carry the
// machine's noise.
template <class F>
double Best(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    double t0 = NowMs();
    f();
    best = std::min(best, NowMs() - t0);
  }
  return best;
}

// The heap grown once and kept (BenchTargets.h).
inline void GrowHeapOnce(size_t megabytes = 256) { BenchGrowHeapOnce(megabytes); }

// A reference that failed would time nothing: stop the run.
inline void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

}  // namespace kelobench
