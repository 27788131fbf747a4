// A drag selection of 10,000 rows by the data-bound grid's drag-scroll
// timer: the left button goes down on the first row of a 20,000-row grid,
// the mouse is held below the rows and the timer runs 10,000 times, each
// tick growing the range by one row, focusing it and repainting. The
// references select and focus the same 10,000 rows straight through the
// data controller, once without and once with a repaint per row (the same
// visible work). The second ratio is what the timer and the range
// bookkeeping add; a range that re-walked its rows on every tick would
// make the last thousand ticks cost hundreds of times the first. Targets:
// the last thousand ticks at most 1.5 times the first thousand, the timer
// at most 2 times the painted reference, and the same rows selected.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/bench/BenchTargets.h"
#include "grids/bench/GridBenchUtil.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

constexpr Integer kRows = 20000;
constexpr Integer kTicks = 10000;

TOwned<TvqMemDataset> MakeDataset() {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  ds->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Name", TFieldType::ftString, 20);
  ds->CreateDataset();
  for (Integer i = 0; i < kRows; ++i) {
    ds->Append();
    ds->Fields().Fields(0)->SetAsInteger(i + 1);
    ds->Fields().Fields(1)->SetAsString("N" + std::to_string(i + 1));
    ds->Post();
  }
  ds->First();
  return ds;
}

// The grid with multi-selection over the rows; input as mouse actions.
struct TBench : TBenchGrid {
  TBench() : TBenchGrid(MakeDataset(), 400, 400, TgaDBGridOptions{TgaDBGridOption::dgMultiSelect}) {}
  void Input(uint32_t kind, Integer x, Integer y) {
    KeloInputAction a{};
    a.Kind = kind;
    a.X = x;
    a.Y = y;
    TBenchGrid::Input(a);
  }
};

void Run() {
  double timer = 0, firstK = 0, lastK = 0, reference = 0, painted = 0;
  Integer selected = 0, refSelected = 0;
  {
    TBench b;
    const TRect first = b.Grid->CellRect(2, b.Grid->TitleOffset());
    b.Input(kaMouseDown, first.Left + 5, first.Top + 5);
    b.Input(kaMouseMove, first.Left + 5, 500);
    const double t0 = NowMs();
    double mark = t0;
    for (Integer i = 1; i < kTicks; ++i) {
      SysAdvanceClock(60);
      Application->ProcessMessages();
      if (i == 1000) firstK = NowMs() - mark;
      if (i == kTicks - 1000) mark = NowMs();
    }
    lastK = NowMs() - mark;
    timer = NowMs() - t0;
    b.Input(kaMouseUp, first.Left + 5, 500);
    selected = b.Grid->SelectedRows()->Count();
  }
  // The references: the same rows selected and focused through the
  // controller, without and with a repaint of the grid per row.
  for (bool paint : {false, true}) {
    TBench b;
    TgaDbGridDataController* c = b.Grid->DataController();
    const double t0 = NowMs();
    for (Integer i = 0; i < kTicks; ++i) {
      c->SetFocusedRowIndex(i);
      c->ChangeRowSelection(i, true);
      if (paint) {
        b.Grid->Invalidate();
        Application->ProcessMessages();
      }
    }
    (paint ? painted : reference) = NowMs() - t0;
    refSelected = c->GetSelectedCount();
  }
  std::printf("drag selection by timer 2: %d rows in %.1f ms (first 1,000 ticks %.1f ms, last 1,000 %.1f ms)\n",
              selected, timer, firstK, lastK);
  std::printf("  reference, the controller row by row: %d rows in %.1f ms, ratio %.2f; with a repaint per row "
              "%.1f ms, ratio %.2f\n",
              refSelected, reference, timer / reference, painted, timer / painted);
  Targets.Holds("the timer selects the rows the controller selects", selected == refSelected);
  Targets.AtMost("last 1,000 ticks / first 1,000", lastK / firstK, 1.5);
  Targets.AtMost("timer / controller with a repaint per row", timer / painted, 2.0);
}

}  // namespace

int main() {
  TBenchUnits units;
  Run();
  Targets.Finish();
  return 0;
}
