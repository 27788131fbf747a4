// Filling a standard grid from code: SetCellValue row after row into an
// empty grid of 5 columns, to 10,000 and to 100,000 rows. Each write below
// the last row appends that row, so the time per row must not grow with
// the rows already there (ratio 100,000/10,000 per row at most 1.5). The
// reference does the same writes into a plain vector of 5 variants a row.
#include <cstdio>
#include <vector>

#include "griddata/bench/BenchUtil.h"
#include "grids/uvqStdGrids.h"
#include "platform/ui/Forms.h"

namespace {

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
  std::printf("fill with SetCellValue, 5 columns: 10,000 rows %.2f us/row, 100,000 rows %.2f us/row, ratio %.2f%s\n",
              g10, g100, g100 / g10, g100 / g10 <= 1.5 ? "" : "  (above 1.5)");
  std::printf("reference, a vector of 5 variants a row: 10,000 rows %.3f us/row, 100,000 rows %.3f us/row; "
              "grid/vector at 100,000: %.0f\n",
              v10, v100, g100 / v100);
}

}  // namespace

int main() {
  TBenchUnits units;
  Run();
  return 0;
}
