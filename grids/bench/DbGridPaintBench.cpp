// The data-bound grid's paint cost against its record count: the same
// 10-column grid of 1,000 x 600 pixels, footer shown, bound to 10 records
// (the reference) and to 1,000,000, painted in full on both backends. The
// paint must cost what the visible cells cost, so the per-cell ratio
// printed beside the plain one stays below 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/bench/BenchTargets.h"
#include "grids/bench/GridBenchUtil.h"
#include "platform/ui/Raster.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

// Records of ten fields, strings and floats in turn.
TOwned<TvqMemDataset> MakeDataset(Integer records) {
  auto data = MakeOwned<TvqMemDataset>(nullptr);
  for (int i = 0; i < 10; ++i)
    data->FieldDefs().Add("F" + std::to_string(i), i % 2 ? TFieldType::ftFloat : TFieldType::ftString, 12);
  data->CreateDataset();
  for (Integer r = 0; r < records; ++r) {
    data->Append();
    for (int i = 0; i < 10; ++i) {
      TField* f = data->Fields().Fields(i);
      if (i % 2) f->SetAsFloat(r * 0.5 + i);
      else f->SetAsString("G" + std::to_string(r % 97) + "-" + std::to_string(i));
    }
    data->Post();
  }
  data->First();
  return data;
}

struct TBench : TBenchGrid {
  explicit TBench(Integer records)
      : TBenchGrid(MakeDataset(records), 1000, 600, TgaDBGridOptions{TgaDBGridOption::dgFooter}) {
    CountCells();
  }
};

void ComparePaints(const char* backend, TBench& small, TBench& large, int paints) {
  small.Paint(2);
  large.Paint(2);
  double p10 = small.Paint(paints), p1m = large.Paint(paints);
  double c10 = double(small.Counter.Cells) / paints, c1m = double(large.Counter.Cells) / paints;
  std::printf("data grid paint, %s backend: 10 records %.3f ms, 1,000,000 records %.3f ms, ratio 1M/10 %.2f\n",
              backend, p10, p1m, p1m / p10);
  std::printf("  data cells per paint: %.0f vs %.0f; per cell %.2f us vs %.2f us, ratio %.2f\n", c10, c1m,
              p10 * 1000 / c10, p1m * 1000 / c1m, (p1m / c1m) / (p10 / c10));
  Targets.AtMost(std::string("paint per cell 1M / 10, ") + backend, (p1m / c1m) / (p10 / c10), 1.5);
}

void Run() {
  double t0 = NowMs();
  TBench small(10), large(1000000);
  std::printf("building the grids: %.0f ms\n", NowMs() - t0);
  ComparePaints("recording", small, large, 100);
  SetRasterPainting(true);
  {
    TBench rsmall(10);
    large.Form->Hide();
    large.Form->Show();
    Application->ProcessMessages();
    ComparePaints("raster", rsmall, large, 20);
  }
  SetRasterPainting(false);
}

}  // namespace

int main() {
  TBenchUnits units;
  Run();
  Targets.Finish();
  return 0;
}
