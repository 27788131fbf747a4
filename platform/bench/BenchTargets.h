// What every benchmark ends with: its ratios beside their targets, one
// closing line ("targets met", or "targets missed:" and their names), and
// for a benchmark that loads records, the heap it took a record. Beside
// them, what makes two sides of a ratio comparable on a busy machine: the
// best of several runs of a step, and a heap grown once and kept.
//
// A benchmark judges every ratio and every check it prints through
// TBenchTargets, so its closing line cannot disagree with a line above it:
// nothing else prints "met", "MISSED" or a target.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

// Milliseconds on the monotonic clock; KELO_BENCH_CLOCK=cpu counts the
// process's CPU time instead: on a machine busy with other work, both
// sides of a ratio then lose nothing to waiting for a core.
inline double BenchNowMs() {
  static const clockid_t clock = [] {
    const char* c = std::getenv("KELO_BENCH_CLOCK");
    return c && std::strcmp(c, "cpu") == 0 ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC;
  }();
  timespec ts;
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// A fresh page costs a fault on this kind of machine, often more than the
// work measured: the heap is grown once, untimed, and kept (blocks up to
// 32 MB from the heap, nothing given back), so that every side runs on
// pages already touched, whatever an earlier step happened to free.
inline void BenchGrowHeapOnce(size_t AMegabytes = 256) {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::vector<void*> blocks;
  for (size_t i = 0; i < AMegabytes / 16; ++i) {
    void* p = std::malloc(size_t(16) << 20);
    if (!p) break;
    std::memset(p, 1, size_t(16) << 20);
    blocks.push_back(p);
  }
  for (void* p : blocks) std::free(p);
}

// The least of ARuns figures AMeasure returns (milliseconds, or any cost):
// a step timed once carries whatever else the machine did meanwhile, and
// the fastest run is the one the others disturbed least.
template <class F>
double BenchBestOf(int ARuns, F&& AMeasure) {
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < ARuns; ++i) best = std::min(best, double(AMeasure()));
  return best;
}

// Bytes the heap holds in use: small blocks and mapped ones.
inline size_t BenchHeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The heap a load took, a record: measured around the load (what the load
// frees again is not counted).
struct TBenchHeap {
  size_t Before = BenchHeapBytes();
  double PerRecord(size_t ARecords) const {
    const size_t now = BenchHeapBytes();
    return ARecords && now > Before ? double(now - Before) / double(ARecords) : 0.0;
  }
};

inline void PrintBytesPerRecord(const char* AWhat, double ABytes) {
  std::printf("%-44s %10.0f bytes a record\n", AWhat, ABytes);
}

// A benchmark's closing line: "targets met", or "targets missed:" and the
// names of those it missed, separated by semicolons (a name may hold a
// comma).
inline void PrintTargetsLine(const std::vector<std::string>& AMissed) {
  if (AMissed.empty()) {
    std::printf("targets met\n");
    return;
  }
  std::printf("targets missed:");
  for (size_t i = 0; i < AMissed.size(); ++i) std::printf("%s %s", i ? ";" : "", AMissed[i].c_str());
  std::printf("\n");
}

// The targets of one run, in the order they are checked.
class TBenchTargets {
 public:
  // A ratio that must stay at or below its target; printed beside it.
  void AtMost(const std::string& AName, double ARatio, double ATarget) {
    const bool met = ARatio <= ATarget;
    std::printf("target %-50s %8.2f  (<= %.2f) %s\n", AName.c_str(), ARatio, ATarget, met ? "met" : "MISSED");
    if (!met) FMissed.push_back(AName);
  }
  // A ratio that must stay at or above its target (a rate, a share met).
  void AtLeast(const std::string& AName, double ARatio, double ATarget) {
    const bool met = ARatio >= ATarget;
    std::printf("target %-50s %8.2f  (>= %.2f) %s\n", AName.c_str(), ARatio, ATarget, met ? "met" : "MISSED");
    if (!met) FMissed.push_back(AName);
  }
  // A check that is no ratio (two paths give the same result, the work was
  // done): a failed one is missed like a target.
  void Holds(const std::string& AName, bool AHolds) {
    std::printf("check  %-50s %8s  %s\n", AName.c_str(), "", AHolds ? "met" : "MISSED");
    if (!AHolds) FMissed.push_back(AName);
  }
  bool AllMet() const { return FMissed.empty(); }
  // The closing line.
  int Finish() const {
    PrintTargetsLine(FMissed);
    return 0;
  }

 private:
  std::vector<std::string> FMissed;
};
