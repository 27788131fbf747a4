// The grouped data-bound grid's paint cost against its record count: the
// same 6-column grid of 800 x 600 pixels, grouped on two levels with merged
// group cells, group footer rows with sums and the footer band, bound to 10
// records (the reference) and to 1,000,000 with the page in the middle,
// painted in full on both backends. The small grid shows fewer rows than a
// page, so the ratio that compares like with like is the one per shown row;
// it must stay below 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "griddata/bench/BenchUtil.h"
#include "griddata/uvqMemDataset.h"
#include "grids/uvqDbGrids.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Raster.h"

namespace {

// Counts the cells the grid paints itself (a merged cell counts once).
class TCellCounter : public TObject {
 public:
  long long Cells = 0;
  void Draw(TObject*, TgaDrawColumnCellArgs*) { ++Cells; }
};

struct TBench {
  TOwned<TvqMemDataset> Data;
  TOwned<TDataSource> Source;
  TOwned<TForm> Form;
  TgaCustomDBGrid* Grid;
  TCellCounter Counter;

  // Kinds of AKindSize records, each split in makers of AMakerSize.
  TBench(Integer records, Integer AKindSize, Integer AMakerSize) {
    Data = MakeOwned<TvqMemDataset>(nullptr);
    Data->FieldDefs().Add("Kind", TFieldType::ftString, 12);
    Data->FieldDefs().Add("Maker", TFieldType::ftString, 12);
    Data->FieldDefs().Add("PName", TFieldType::ftString, 16);
    Data->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
    Data->FieldDefs().Add("Price", TFieldType::ftFloat, 0);
    Data->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
    Data->CreateDataset();
    for (Integer r = 0; r < records; ++r) {
      Data->Append();
      Data->Fields().Fields(0)->SetAsString("K" + std::to_string(100000 + r / AKindSize));
      Data->Fields().Fields(1)->SetAsString("M" + std::to_string(100000 + r / AMakerSize));
      Data->Fields().Fields(2)->SetAsString("P" + std::to_string(r));
      Data->Fields().Fields(3)->SetAsFloat(1 + r % 7);
      Data->Fields().Fields(4)->SetAsFloat(2.5 + r % 11);
      Data->Fields().Fields(5)->SetAsFloat((1 + r % 7) * (2.5 + r % 11));
      Data->Post();
    }
    Data->First();
    Source = MakeOwned<TDataSource>(nullptr);
    Source->SetDataSet(Data.get());
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 900, 700);
    Grid = Create<TgaCustomDBGrid>(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 800, 600);
    Grid->SetOptions(Grid->Options() + TgaDBGridOptions{TgaDBGridOption::dgFooter, TgaDBGridOption::dgMergeGroup});
    Grid->OnDrawColumnCell = TgaDrawColumnCellEvent(&Counter, &TCellCounter::Draw);
    Grid->SetDataSource(Source.get());
    Form->Show();
    Application->ProcessMessages();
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
  ~TBench() {
    Form.reset();
    Source.reset();
    Data.reset();
  }

  Integer ShownRows() {
    return std::min(Grid->DataRowCount() - Grid->DbGridView()->GetFirstRowIndex(),
                    Grid->RowCount() - Grid->TitleOffset());
  }

  // Average milliseconds of one full paint.
  double Paint(int times) {
    Counter.Cells = 0;
    double t0 = NowMs();
    for (int i = 0; i < times; ++i) {
      Grid->Canvas()->ClearRecords();
      Grid->Repaint();
    }
    return (NowMs() - t0) / times;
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
  std::printf("  shown rows %.0f vs %.0f, cells painted %.0f vs %.0f; per shown row %.2f us vs %.2f us, ratio %.2f%s\n",
              r10, r1m, c10, c1m, p10 * 1000 / r10, p1m * 1000 / r1m, perRow, perRow < 1.5 ? "" : "  (above 1.5)");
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
  return 0;
}
