// Filling a standard grid from code: SetCellValue row after row into an
// empty grid of 5 columns, to 10,000 and to 100,000 rows. Each write below
// the last row appends that row, so the time per row must not grow with
// the rows already there (ratio 100,000/10,000 per row at most 1.5). The
// reference does the same writes into a plain vector of 5 variants a row.
// Editing every row as the in-place editor commits (focus, then the edit
// buffer and the grid's provider) must not grow per row either; it is
// compared with the fill.
#include <cstdio>
#include <vector>

#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "grids/uvqStdGrids.h"
#include "platform/ui/Forms.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

// Microseconds per row of filling a new grid to ARows rows.
double FillGrid(Integer ARows) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 700, 500);
  auto* grid = Create<TvqCustomStdGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 600, 400);
  grid->Columns()->Clear();
  TgaColumn* cols[5];
  const TFieldType types[5] = {TFieldType::ftInteger, TFieldType::ftString, TFieldType::ftFloat,
                               TFieldType::ftFloat, TFieldType::ftString};
  for (int c = 0; c < 5; ++c)
    cols[c] = grid->Columns()->Add("c" + std::to_string(c), "F" + std::to_string(c), types[c], 80, true);
  form->Show();
  Application->ProcessMessages();
  const double t0 = NowMs();
  for (Integer r = 0; r < ARows; ++r) {
    grid->SetCellValue(cols[0], r, r);
    grid->SetCellValue(cols[1], r, "N" + std::to_string(r));
    grid->SetCellValue(cols[2], r, r * 1.5);
    grid->SetCellValue(cols[3], r, r * 0.25);
    grid->SetCellValue(cols[4], r, "x");
  }
  Application->ProcessMessages();
  const double ms = NowMs() - t0;
  if (grid->RowCount() != ARows) std::printf("  row count %d, expected %d\n", grid->RowCount(), ARows);
  return ms * 1000 / ARows;
}

// Microseconds per row of editing every row of a filled grid of ARows rows
// as the in-place editor commits: the row is focused and put into edit,
// then two texts go through the edit buffer and the grid's provider into
// storage; focusing the next row posts.
double EditGrid(Integer ARows) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 700, 500);
  auto* grid = Create<TvqCustomStdGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 600, 400);
  grid->Columns()->Clear();
  TgaColumn* qty = grid->Columns()->Add("c0", "F0", TFieldType::ftInteger, 80, true);
  TgaColumn* name = grid->Columns()->Add("c1", "F1", TFieldType::ftString, 80, true);
  form->Show();
  Application->ProcessMessages();
  for (Integer r = 0; r < ARows; ++r) grid->SetCellValue(qty, r, r);
  Application->ProcessMessages();
  const double t0 = NowMs();
  for (Integer r = 0; r < ARows; ++r) {
    grid->SetRowIndex(r);
    grid->DataController()->Edit();  // what the grid does on the first typed key
    grid->SetEditValue(qty, std::to_string(r + 1));
    grid->SetEditValue(name, "N" + std::to_string(r));
  }
  grid->DataController()->CheckBrowseMode();
  Application->ProcessMessages();
  const double ms = NowMs() - t0;
  if (grid->GetCellValue(qty, ARows - 1).AsInteger() != ARows) std::printf("  last row not written\n");
  return ms * 1000 / ARows;
}

double FillVector(Integer ARows) {
  const double t0 = NowMs();
  std::vector<std::vector<Variant>> rows;
  for (Integer r = 0; r < ARows; ++r) {
    rows.emplace_back(5);
    rows[r][0] = r;
    rows[r][1] = "N" + std::to_string(r);
    rows[r][2] = r * 1.5;
    rows[r][3] = r * 0.25;
    rows[r][4] = "x";
  }
  return (NowMs() - t0) * 1000 / ARows;
}

void Run() {
  const double g10 = FillGrid(10000), g100 = FillGrid(100000);
  const double v10 = FillVector(10000), v100 = FillVector(100000);
  std::printf("fill with SetCellValue, 5 columns: 10,000 rows %.2f us/row, 100,000 rows %.2f us/row, ratio %.2f\n",
              g10, g100, g100 / g10);
  Targets.AtMost("fill per row, 100k / 10k", g100 / g10, 1.5);
  std::printf("reference, a vector of 5 variants a row: 10,000 rows %.3f us/row, 100,000 rows %.3f us/row; "
              "grid/vector at 100,000: %.0f\n",
              v10, v100, g100 / v100);
  const double e10 = EditGrid(10000), e100 = EditGrid(100000);
  std::printf("typing through the provider, focus, edit and 2 cells a row: 10,000 rows %.2f us/row, 100,000 rows "
              "%.2f us/row, ratio %.2f; edit/fill at 100,000: %.1f\n",
              e10, e100, e100 / e10, e100 / g100);
  Targets.AtMost("typing per row, 100k / 10k", e100 / e10, 1.5);
}

}  // namespace

int main() {
  TBenchUnits units;
  Run();
  Targets.Finish();
  return 0;
}
