// What the product grid's benchmarks share beside the data layer's
// (BenchUtil.h): the grid units' start-up, the row counts from the command
// line, and the run over several sizes that compares each to the first.
#pragma once

#include <cstdlib>
#include <vector>

#include "bizcontrols/Units.h"
#include "bizgrid/Units.h"
#include "griddata/bench/BenchUtil.h"
#include "grids/Units.h"
#include "platform/rtl/System.h"

// Starts the data layer's units and the grids' for the scope of a
// benchmark's main and shuts them down in the reverse order.
struct TBizgridBenchUnits : TBenchUnits {
  TBizgridBenchUnits() {
    GridsInitialize();
    BizcontrolsInitialize();
    BizgridInitialize();
  }
  ~TBizgridBenchUnits() {
    BizgridFinalize();
    BizcontrolsFinalize();
    GridsFinalize();
  }
};

// The row counts given on the command line, or ADefault without any.
inline std::vector<Integer> BenchSizes(int argc, char** argv, std::vector<Integer> ADefault) {
  std::vector<Integer> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(Integer(std::atoi(argv[i])));
  return sizes.empty() ? ADefault : sizes;
}

// Measures and prints every size, then compares each later size to the
// first: per row, a larger size must not cost more than a smaller one.
template <class FMeasure, class FPrint, class FCompare>
void MeasureSizes(const std::vector<Integer>& ASizes, FMeasure&& AMeasure, FPrint&& APrint, FCompare&& ACompare) {
  std::vector<decltype(AMeasure(Integer()))> all;
  for (Integer n : ASizes) {
    all.push_back(AMeasure(n));
    APrint(all.back());
  }
  for (size_t i = 1; i < all.size(); ++i) ACompare(all[0], all[i]);
}
