// The data-bound grid against its column count: a form stream of N columns
// all on one field, read into a shown grid (columns, data fields, free
// notifications, layout and the first paint), its print data (a field per
// column, each name made unique), then the columns dropped.
// Every column costs the same whatever the count, so the cost per column
// at 2,000 columns over the cost per column at 200 (the reference, same
// run) stays near 1 (target below 1.5); a quadratic step shows as a ratio
// near 10.
#include <cstdio>

#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "griddata/uvqMemDataset.h"
#include "grids/Units.h"
#include "grids/uvqDbGrids.h"
#include "grids/uvqGridPrintGrid.h"
#include "platform/ui/Forms.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

// Resident memory in MB (Linux: /proc/self/statm, pages).
double ResidentMb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0, resident = 0;
  const int read = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return read == 2 ? resident * 4096.0 / (1024 * 1024) : 0;
}

struct TTimes {
  double ReadMs = 0, PrintMs = 0, ClearMs = 0, GrowthMb = 0;
};

TTimes Measure(Integer AColumns) {
  auto data = MakeOwned<TvqMemDataset>(nullptr);
  data->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
  data->CreateDataset();
  for (Integer i = 0; i < 50; ++i) {
    data->Append();
    data->Fields().Fields(0)->SetAsInteger(i);
    data->Post();
  }
  auto source = MakeOwned<TDataSource>(nullptr);
  source->SetDataSet(data.get());
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 1100, 700);
  auto* grid = Create<TgaCustomDBGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 1000, 600);
  grid->SetDataSource(source.get());
  form->Show();
  Application->ProcessMessages();

  TStreamValue image;
  image.Kind = vaCollection;
  for (Integer i = 0; i < AColumns; ++i) {
    TStreamCollectionItem item;
    item.Properties.push_back({"FieldName", TStreamValue::Text("ID")});
    item.Properties.push_back({"Width", TStreamValue::Integer(40 + i % 30)});
    image.Items.push_back(std::move(item));
  }

  TTimes t;
  const double mb0 = ResidentMb();
  double t0 = NowMs();
  grid->ReadDbProperty("Columns", image);
  Application->ProcessMessages();
  grid->Repaint();
  t.ReadMs = NowMs() - t0;
  t.GrowthMb = ResidentMb() - mb0;
  t0 = NowMs();
  GetPrintData(grid, true, true)->Free();
  t.PrintMs = NowMs() - t0;
  t0 = NowMs();
  grid->Columns()->Clear();
  Application->ProcessMessages();
  t.ClearMs = NowMs() - t0;
  return t;
}

void Run() {
  Measure(50);  // warm-up
  const Integer small = 200, large = 2000;
  const TTimes a = Measure(small);
  const TTimes b = Measure(large);
  auto line = [](const char* what, double smallMs, double largeMs) {
    const double ratio = (largeMs / large) / (smallMs / small);
    std::printf("%s: %d columns %.1f ms (%.3f ms a column), %d columns %.1f ms (%.3f ms a column), "
                "per-column ratio 2000/200 %.2f\n",
                what, small, smallMs, smallMs / small, large, largeMs, largeMs / large, ratio);
    Targets.AtMost(std::string(what) + ", per column 2000 / 200", ratio, 1.5);
  };
  line("read a form stream, lay out and paint", a.ReadMs, b.ReadMs);
  line("print data (one printed field per column, names made unique)", a.PrintMs, b.PrintMs);
  line("drop the columns", a.ClearMs, b.ClearMs);
  std::printf("resident memory grown by the read: %d columns %.1f MB, %d columns %.1f MB\n", small, a.GrowthMb, large,
              b.GrowthMb);
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  TBenchUnits units;
  GridsInitialize();
  Run();
  GridsFinalize();
  Targets.Finish();
  return 0;
}
