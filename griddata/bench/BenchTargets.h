// What every benchmark ends with: its ratios beside their targets, one
// closing line ("targets met", or "targets missed:" and their names), and
// for a benchmark that loads records, the heap it took a record.
#pragma once

#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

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
// names of those it missed.
inline void PrintTargetsLine(const std::vector<std::string>& AMissed) {
  if (AMissed.empty()) {
    std::printf("targets met\n");
    return;
  }
  std::printf("targets missed:");
  for (size_t i = 0; i < AMissed.size(); ++i) std::printf("%s %s", i ? "," : "", AMissed[i].c_str());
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
  // The closing line.
  int Finish() const {
    PrintTargetsLine(FMissed);
    return 0;
  }

 private:
  std::vector<std::string> FMissed;
};
