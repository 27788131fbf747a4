// Pieces every benchmark of the data layer and the grids shares: the
// clock, the record generator's random numbers, the units' start-up and
// the main of a Google Benchmark run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/Units.h"
#include "griddata/Units.h"
#include "platform/Units.h"
#include "platform/bench/BenchTargets.h"

inline double NowMs() { return BenchNowMs(); }

// Xorshift from a fixed seed: every run generates the same records, so
// figures from two runs compare.
struct TBenchRandom {
  uint64_t Seed = 88172645463325252ull;
  uint64_t operator()() {
    Seed ^= Seed << 13;
    Seed ^= Seed >> 7;
    Seed ^= Seed << 17;
    return Seed;
  }
};

// Starts the units for the scope of a benchmark's main and shuts them
// down in the reverse order.
struct TBenchUnits {
  TBenchUnits() {
    PlatformInitialize();
    FoundationInitialize();
    GriddataInitialize();
  }
  ~TBenchUnits() {
    GriddataFinalize();
    FoundationFinalize();
    PlatformFinalize();
  }
  TBenchUnits(const TBenchUnits&) = delete;
  TBenchUnits& operator=(const TBenchUnits&) = delete;
};

// The main of a Google Benchmark run over one shared world of data: the
// world is built once, after the units start, and AWorld points at it
// while the registered benchmarks run.
template <class TWorld>
int RunWorldBenchmarks(int argc, char** argv, TWorld*& AWorld) {
  TBenchUnits units;
  benchmark::Initialize(&argc, argv);
  {
    TWorld w;
    AWorld = &w;
    benchmark::RunSpecifiedBenchmarks();
    AWorld = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
