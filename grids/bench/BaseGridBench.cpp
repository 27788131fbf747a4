// The base grid's paint and scrolling cost against its row count: a
// 20-column grid of 1,000 x 600 pixels painted with 10 rows (the
// reference) and with 1,000,000 rows, then 1,000 Page Down steps and a
// move to the end of the large grid. A paint must cost what the visible
// cells cost: the 10-row grid shows 176 cells, the large one 496, so a
// paint's time is judged per cell drawn (1M rows against 10 rows, at most
// 1.5), which stays flat when the row count costs nothing. Each side is
// the best of three rounds of many paints.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <utility>

#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "grids/uvqGrids.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Raster.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

class TBenchGrid : public TgaCustomGrid {
 public:
  using TgaCustomGrid::TgaCustomGrid;
  // Off: the base grid's own painting only (lines, fills, edges); on: each
  // cell also writes its coordinates, which costs per visible cell.
  bool Texts = false;
  long long CellsDrawn = 0;

 protected:
  TgaInplaceEdit* CreateEditor() override { return Create<TgaInplaceEdit>(this); }
  void DrawCell(Integer c, Integer r, TRect rect, TgaGridDrawState) override {
    ++CellsDrawn;
    if (!Texts) return;
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d", c, r);
    Canvas()->TextRect(rect, rect.Left + 2, rect.Top + 2, text);
  }
};

struct TBench {
  TOwned<TForm> Form;
  TBenchGrid* Grid;

  TBench(Integer rows, bool texts) {
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 1100, 700);
    Grid = Create<TBenchGrid>(Form.get());
    Grid->SetParent(Form.get());
    Grid->Texts = texts;
    Grid->SetBounds(0, 0, 1000, 600);
    Grid->SetColCount(20);
    Grid->SetRowCount(rows);
    Grid->SetFooter(true);
    Form->Show();
    Application->ProcessMessages();
  }

  // Average milliseconds of one full paint.
  double Paint(int times) {
    Grid->CellsDrawn = 0;
    double t0 = NowMs();
    for (int i = 0; i < times; ++i) {
      Grid->Canvas()->ClearRecords();
      Grid->Repaint();
    }
    return (NowMs() - t0) / times;
  }
  // The best of three rounds of ATimes paints: milliseconds a paint and
  // cells drawn a paint.
  std::pair<double, double> BestPaint(int times) {
    double cells = 0;
    const double ms = BenchBestOf(3, [&] {
      const double t = Paint(times);
      cells = double(Grid->CellsDrawn) / times;
      return t;
    });
    return {ms, cells};
  }
};

// Paints both grids on one backend and prints the times and their ratio.
void ComparePaints(const char* backend, bool texts, int paints) {
  TBench small(10, texts), large(1000000, texts);
  small.Paint(3);
  large.Paint(3);
  const auto [p10, c10] = small.BestPaint(paints);
  const auto [p1m, c1m] = large.BestPaint(paints);
  std::printf("paint, %s backend%s: 10 rows %.3f ms (%.0f cells), 1,000,000 rows %.3f ms (%.0f cells)\n", backend,
              texts ? ", cells writing their coordinates" : "", p10, c10, p1m, c1m);
  std::printf("  per cell drawn: 10 rows %.3f us, 1,000,000 rows %.3f us\n", p10 * 1000 / c10, p1m * 1000 / c1m);
  Targets.AtMost(std::string("paint per cell, 1M / 10 rows, ") + backend + (texts ? ", texts" : ""),
                 (p1m / c1m) / (p10 / c10), 1.5);
}

void Run() {
  // The 10-row grid shows 10 rows, the large one as many as fit (30): per
  // cell drawn, the ratio is what a paint costs beyond the visible cells'
  // own work.
  ComparePaints("recording", false, 200);
  ComparePaints("recording", true, 200);
  SetRasterPainting(true);
  ComparePaints("raster", false, 50);
  ComparePaints("raster", true, 50);
  SetRasterPainting(false);
  TBench large(1000000, true);

  double t0 = NowMs();
  for (int i = 0; i < 1000; ++i) {
    Word key = VK_NEXT;
    large.Grid->KeyDown(key, TShiftState{});
    Application->ProcessMessages();
    large.Grid->Canvas()->ClearRecords();
  }
  double pages = NowMs() - t0;
  t0 = NowMs();
  TgaGridDrawInfo di;
  large.Grid->CalcDrawInfo(di);
  TgaGridCoord last = large.Grid->CalcMaxTopLeft({19, large.Grid->RowCount() - 1}, di);
  large.Grid->MoveTopLeft(last.X, last.Y);
  Application->ProcessMessages();
  double toEnd = NowMs() - t0;
  std::printf("1,000 Page Down steps with paints: %.1f ms (row %d); MoveTopLeft to the end: %.3f ms (top row %d)\n",
              pages, large.Grid->Row(), toEnd, large.Grid->TopRow());
}

}  // namespace

int main() {
  TBenchUnits units;
  Run();
  Targets.Finish();
  return 0;
}
