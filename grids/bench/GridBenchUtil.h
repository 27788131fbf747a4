// The frame the data-bound grid benchmarks time their work in: a grid on a
// shown form over an in-memory dataset, its paints and its input.
#pragma once

#include "griddata/bench/BenchUtil.h"
#include "griddata/uvqMemDataset.h"
#include "grids/uvqDbGrids.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"

// Counts the cells the grid paints itself (a merged cell counts once).
class TCellCounter : public TObject {
 public:
  long long Cells = 0;
  void Draw(TObject*, TgaDrawColumnCellArgs*) { ++Cells; }
};

struct TBenchGrid {
  TOwned<TvqMemDataset> Data;
  TOwned<TDataSource> Source = MakeOwned<TDataSource>(nullptr);
  TOwned<TForm> Form;
  TgaCustomDBGrid* Grid = nullptr;
  TCellCounter Counter;

  // The grid AWidth x AHeight at the corner of a form 100 px larger each
  // way, with AOptions beside its defaults, bound to AData and shown.
  TBenchGrid(TOwned<TvqMemDataset> AData, Integer AWidth, Integer AHeight, TgaDBGridOptions AOptions = {})
      : Data(std::move(AData)) {
    Source->SetDataSet(Data.get());
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, AWidth + 100, AHeight + 100);
    Grid = Create<TgaCustomDBGrid>(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, AWidth, AHeight);
    Grid->SetOptions(Grid->Options() + AOptions);
    Grid->SetDataSource(Source.get());
    Form->Show();
    Application->ProcessMessages();
  }
  // The form and its grid go before the source and the data they show.
  ~TBenchGrid() {
    Form.reset();
    Source.reset();
    Data.reset();
  }
  TBenchGrid(const TBenchGrid&) = delete;
  TBenchGrid& operator=(const TBenchGrid&) = delete;

  // From now on Counter counts the cells painted.
  void CountCells() { Grid->OnDrawColumnCell = TgaDrawColumnCellEvent(&Counter, &TCellCounter::Draw); }

  // Average milliseconds of one full paint; Counter starts again at 0.
  double Paint(int ATimes) {
    Counter.Cells = 0;
    const double t0 = NowMs();
    for (int i = 0; i < ATimes; ++i) {
      Grid->Canvas()->ClearRecords();
      Grid->Repaint();
    }
    return (NowMs() - t0) / ATimes;
  }

  // One input action through the form, then the messages it posted.
  void Input(KeloInputAction AAction) {
    Form->PerformInput(AAction);
    Application->ProcessMessages();
  }
};
