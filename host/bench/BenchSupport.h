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

#include "griddata/bench/BenchTargets.h"
#include "host/HostUnits.h"

namespace kelobench {

// Milliseconds on the monotonic clock; KELO_BENCH_CLOCK=cpu counts the
// process's CPU time instead (a machine busy with other work).
inline double NowMs() {
  static const clockid_t clock = [] {
    const char* c = std::getenv("KELO_BENCH_CLOCK");
    return c && std::string_view(c) == "cpu" ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC;
  }();
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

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

// A fresh page costs a fault on this kind of machine, often more than the
// work measured: the heap is grown once, untimed, and kept (blocks up to
// 32 MB from the heap, nothing given back), so that every side runs on
// pages already touched.
inline void GrowHeapOnce(size_t megabytes = 256) {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::vector<void*> blocks;
  for (size_t i = 0; i < megabytes / 16; ++i) {
    void* p = std::malloc(size_t(16) << 20);
    if (!p) break;
    std::memset(p, 1, size_t(16) << 20);
    blocks.push_back(p);
  }
  for (void* p : blocks) std::free(p);
}

// A reference that failed would time nothing: stop the run.
inline void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

}  // namespace kelobench
