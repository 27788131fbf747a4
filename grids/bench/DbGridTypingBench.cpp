// Typing into the data-bound grid against its row count: ten characters
// typed into a text cell, then Tab, which commits the text and moves on,
// over a grid of 10 rows (the reference) and one of 1,000,000 rows. Each
// step works on the focused record only, so the ratio stays near 1 when
// the row count costs nothing.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/bench/BenchTargets.h"
#include "grids/bench/GridBenchUtil.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

// Records of an ID, a name and an amount.
TOwned<TvqMemDataset> MakeDataset(Integer rows) {
  auto data = MakeOwned<TvqMemDataset>(nullptr);
  data->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
  data->FieldDefs().Add("Name", TFieldType::ftString, 20);
  data->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  data->CreateDataset();
  for (Integer i = 0; i < rows; ++i) {
    data->Append();
    data->Fields().Fields(0)->SetAsInteger(i + 1);
    data->Fields().Fields(1)->SetAsString("N");
    data->Fields().Fields(2)->SetAsFloat(i * 1.5);
    data->Post();
  }
  data->First();
  return data;
}

struct TBench : TBenchGrid {
  explicit TBench(Integer rows) : TBenchGrid(MakeDataset(rows), 600, 400) { Grid->SetFocus(); }
  void Input(uint32_t kind, uint32_t key, const char* text) {
    KeloInputAction a{};
    a.Kind = kind;
    a.Key = key;
    a.Text = text;
    TBenchGrid::Input(a);
  }
  // Average milliseconds of ten characters and a Tab in the Name cell.
  double Type(int times) {
    Grid->SetFocus();
    Application->ProcessMessages();
    double t0 = NowMs();
    for (int i = 0; i < times; ++i) {
      Grid->SetSelectedColIndex(1);
      Application->ProcessMessages();
      Grid->ShowEditor();
      Input(kaType, 0, "abcdefghij");
      // The commit Tab makes on leaving the cell, made here in its place
      // so the measured work is the same whichever handles the key.
      Grid->UpdateData();
      Input(kaKeyPress, VK_TAB, nullptr);
    }
    return (NowMs() - t0) / times;
  }
};

// Ten characters and Tab on a fresh grid of that many rows; answers the
// average milliseconds and the text the last commit left in row 0.
double Measure(Integer rows, int times, String& written) {
  TBench bench(rows);
  bench.Type(5);
  double ms = bench.Type(times);
  bench.Grid->CheckBrowseMode();
  written = bench.Grid->GetCellText(bench.Grid->Columns()->GetColumn(1), 0);
  return ms;
}

void Run() {
  const int times = 200;
  String w10, w1m;
  double t10 = Measure(10, times, w10);
  double t1m = Measure(1000000, times, w1m);
  std::printf("ten characters and Tab: 10 rows %.3f ms, 1,000,000 rows %.3f ms, ratio 1M/10 %.2f\n", t10, t1m,
              t1m / t10);
  Targets.AtMost("typing 1M / 10 rows", t1m / t10, 1.5);
  std::printf("  row 0 after the last commit: \"%s\" / \"%s\"\n", w10.c_str(), w1m.c_str());
}

}  // namespace

int main() {
  TBenchUnits units;
  Run();
  Targets.Finish();
  return 0;
}
