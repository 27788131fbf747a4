// The grouped data-bound grid's paint cost against its record count: the
// same 6-column grid of 800 x 600 pixels, grouped on two levels with merged
// group cells, group footer rows with sums and the footer band, bound to 10
// records (the reference) and to 1,000,000 with the page in the middle,
// painted in full on both backends. The small grid shows fewer rows than a
// page, so the ratio that compares like with like is the one per shown row;
// it must stay below 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/bench/BenchTargets.h"
#include "grids/bench/GridBenchUtil.h"
#include "platform/ui/Raster.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

// Kinds of AKindSize records, each split in makers of AMakerSize.
TOwned<TvqMemDataset> MakeDataset(Integer records, Integer AKindSize, Integer AMakerSize) {
  auto data = MakeOwned<TvqMemDataset>(nullptr);
  data->FieldDefs().Add("Kind", TFieldType::ftString, 12);
  data->FieldDefs().Add("Maker", TFieldType::ftString, 12);
  data->FieldDefs().Add("PName", TFieldType::ftString, 16);
  data->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
  data->FieldDefs().Add("Price", TFieldType::ftFloat, 0);
  data->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  data->CreateDataset();
  for (Integer r = 0; r < records; ++r) {
    data->Append();
    data->Fields().Fields(0)->SetAsString("K" + std::to_string(100000 + r / AKindSize));
    data->Fields().Fields(1)->SetAsString("M" + std::to_string(100000 + r / AMakerSize));
    data->Fields().Fields(2)->SetAsString("P" + std::to_string(r));
    data->Fields().Fields(3)->SetAsFloat(1 + r % 7);
    data->Fields().Fields(4)->SetAsFloat(2.5 + r % 11);
    data->Fields().Fields(5)->SetAsFloat((1 + r % 7) * (2.5 + r % 11));
    data->Post();
  }
  data->First();
  return data;
}

struct TBench : TBenchGrid {
  TBench(Integer records, Integer AKindSize, Integer AMakerSize)
      : TBenchGrid(MakeDataset(records, AKindSize, AMakerSize), 800, 600,
                   TgaDBGridOptions{TgaDBGridOption::dgFooter, TgaDBGridOption::dgMergeGroup}) {
    CountCells();
    TgaColumn* kind = Grid->Columns()->GetColumn(0);
    TgaColumn* maker = Grid->Columns()->GetColumn(1);
    kind->SetShowGroupFooter(true);
    maker->SetShowGroupFooter(true);
    for (Integer i : {3, 5}) {
      TgaColumn* c = Grid->Columns()->GetColumn(i);
      c->SetTotalKind(TvqSummaryKind::skSum);
      c->SetTotalColumn(true);
    }
    Grid->SetFooter(true);
    TgaDbGridDataController* controller = Grid->DataController();
    controller->SetOptions(controller->Options() +
                           TvqDataControllerOptions{TvqDataControllerOption::dcoGroupsAlwaysExpanded});
    controller->ChangeGrouping(kind->DataField(), 0);
    controller->ChangeGrouping(maker->DataField(), 1);
    Application->ProcessMessages();
    // The page in the middle of the rows.
    Grid->SetSelectedRowIndex(Grid->DataRowCount() / 2);
    Application->ProcessMessages();
  }

  Integer ShownRows() {
    return std::min(Grid->DataRowCount() - Grid->DbGridView()->GetFirstRowIndex(),
                    Grid->RowCount() - Grid->TitleOffset());
  }
};

void ComparePaints(const char* backend, TBench& small, TBench& large, int paints) {
  small.Paint(2);
  large.Paint(2);
  const double p10 = small.Paint(paints), p1m = large.Paint(paints);
  const double r10 = small.ShownRows(), r1m = large.ShownRows();
  const double c10 = double(small.Counter.Cells) / paints, c1m = double(large.Counter.Cells) / paints;
  const double perRow = (p1m / r1m) / (p10 / r10);
  std::printf("grouped grid paint, %s backend: 10 records %.3f ms, 1,000,000 records %.3f ms, ratio 1M/10 %.2f\n",
              backend, p10, p1m, p1m / p10);
  std::printf("  shown rows %.0f vs %.0f, cells painted %.0f vs %.0f; per shown row %.2f us vs %.2f us, ratio %.2f\n",
              r10, r1m, c10, c1m, p10 * 1000 / r10, p1m * 1000 / r1m, perRow);
  Targets.AtMost(std::string("grouped paint per shown row 1M / 10, ") + backend, perRow, 1.5);
}

void Run() {
  double t0 = NowMs();
  TBench small(10, 5, 2);
  TBench large(1000000, 10000, 7);
  std::printf("building the grids: %.0f ms (1,000,000 records: %d rows)\n", NowMs() - t0, large.Grid->DataRowCount());
  ComparePaints("recording", small, large, 100);
  SetRasterPainting(true);
  {
    TBench rsmall(10, 5, 2);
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
