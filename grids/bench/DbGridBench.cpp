// The data-bound grid against its row count: a grid of 12 columns over an
// in-memory dataset of 1,000,000 records (integer, float, GBK string and
// date fields, three columns each) beside the same grid over 100 records,
// a full window of rows and some to move through. A repaint and a page
// move must cost what the visible cells cost: both windows show the same
// rows, so the 1M/100 ratio is the price of the row count (target below
// 1.5). Sorting prints a raw std::sort of the same values beside it, and
// the text column's sort SQLite's ORDER BY of the same texts under the
// grid's collation (target 1.5).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "griddata/uvqMemDataset.h"
#include "grids/uvqDbGrids.h"
#include "platform/rtl/Collation.h"
#include "platform/ui/Forms.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

const char* const kNames[] = {"阿莫西林", "板蓝根", "维生素C", "布洛芬", "甘草片"};

TOwned<TvqMemDataset> MakeData(Integer rows) {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  ds->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Name", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Day", TFieldType::ftDate, 0);
  ds->CreateDataset();
  for (Integer i = 0; i < rows; ++i) {
    ds->Append();
    ds->Fields().Fields(0)->SetAsInteger(Integer((Int64(i) * 7919) % rows));
    ds->Fields().Fields(1)->SetAsFloat(i * 0.25);
    ds->Fields().Fields(2)->SetAsString(kNames[i % 5]);
    ds->Fields().Fields(3)->SetAsFloat(46000 + i % 365);
    ds->Post();
  }
  ds->First();
  return ds;
}

struct TBench {
  TOwned<TvqMemDataset> Data;
  TOwned<TDataSource> Source{MakeOwned<TDataSource>(nullptr)};
  TOwned<TForm> Form;
  TgaCustomDBGrid* Grid = nullptr;
  double OpenMs = 0, LoadMs = 0;

  explicit TBench(Integer rows) {
    Data = MakeData(rows);
    Source->SetDataSet(Data.get());
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 1100, 700);
    Grid = Create<TgaCustomDBGrid>(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 1000, 600);
    Grid->SetFooter(true);
    auto* cols = Grid->Columns();
    const char* fields[] = {"ID", "Amount", "Name", "Day"};
    for (Integer k = 0; k < 12; ++k) cols->Add(fields[k % 4], fields[k % 4], 70, true);
    Form->Show();
    Application->ProcessMessages();
    // Open until the first paint; the controller's load on its own.
    const double t0 = NowMs();
    Grid->SetDataSource(Source.get());
    LoadMs = NowMs() - t0;
    Application->ProcessMessages();
    Grid->Repaint();
    OpenMs = NowMs() - t0;
  }
  double Repaint(int times) {
    const double t0 = NowMs();
    for (int i = 0; i < times; ++i) {
      Grid->Canvas()->ClearRecords();
      Grid->Repaint();
    }
    return (NowMs() - t0) / times;
  }
  // Page moves through the view, each settled and painted.
  double PageMoves(int times) {
    auto* view = Grid->DbGridView();
    const double t0 = NowMs();
    for (int i = 0; i < times; ++i) {
      view->MoveBy(i % 2 == 0 ? 20 : -10);
      Application->ProcessMessages();
      Grid->Canvas()->ClearRecords();
      Grid->Repaint();
    }
    return (NowMs() - t0) / times;
  }
};

// Both grids show the same number of rows; the ratio is what the row
// count costs beyond the visible rows.
void Ratio(const char* what, double small, double large, Integer smallRows, Integer largeRows) {
  const double ratio = large / small;
  std::printf("%s: 100 records %.3f ms, 1,000,000 records %.3f ms (rows shown %d and %d), ratio 1M/100 %.2f\n",
              what, small, large, smallRows, largeRows, ratio);
  Targets.AtMost(std::string(what) + ", 1M / 100 records", ratio, 1.5);
}

void Run() {
  TBench small(100);
  double t0 = NowMs();
  TBench large(1000000);
  std::printf("building the 1,000,000-record dataset and the grid: %.0f ms\n", NowMs() - t0);
  std::printf("open until the first paint: 100 records %.2f ms (controller load %.2f ms), 1,000,000 records %.1f ms "
              "(controller load %.1f ms)\n",
              small.OpenMs, small.LoadMs, large.OpenMs, large.LoadMs);
  small.Repaint(3);
  large.Repaint(3);
  const Integer smallRows = small.Grid->RowCount() - small.Grid->TitleOffset();
  const Integer largeRows = large.Grid->RowCount() - large.Grid->TitleOffset();
  Ratio("repaint", small.Repaint(200), large.Repaint(200), smallRows, largeRows);
  Ratio("page move through the view", small.PageMoves(1000), large.PageMoves(1000), smallRows, largeRows);

  t0 = NowMs();
  large.Grid->DbGridView()->Last();
  Application->ProcessMessages();
  std::printf("Last on 1,000,000 records: %.2f ms (row %d, first row %d)\n", NowMs() - t0,
              large.Grid->FocusedRowIndex(), large.Grid->TopRowIndex());

  std::vector<int> raw(1000000);
  for (int i = 0; i < 1000000; ++i) raw[size_t(i)] = int((int64_t(i) * 7919) % 1000000);
  t0 = NowMs();
  std::sort(raw.begin(), raw.end());
  const double rawSort = NowMs() - t0;
  t0 = NowMs();
  large.Grid->SortByColumn(large.Grid->Columns()->GetColumn(0), TvqDataSortOrder::soAscending, true);
  Application->ProcessMessages();
  const double gridSort = NowMs() - t0;
  std::printf("SortByColumn (integer) on 1,000,000 records: %.1f ms; std::sort of the same values %.1f ms; ratio %.1f\n",
              gridSort, rawSort, gridSort / rawSort);

  // The text column: the business grid sorts by text before it groups.
  const bool caseInsensitive = large.Grid->DataController()->HasOption(TvqDataControllerOption::dcoCaseInsensitive);
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_create_collation(db, "GRID", SQLITE_UTF8, const_cast<bool*>(&caseInsensitive),
                           [](void* AInsensitive, int ALength1, const void* AText1, int ALength2, const void* AText2) {
                             std::string_view a(static_cast<const char*>(AText1), size_t(ALength1));
                             std::string_view b(static_cast<const char*>(AText2), size_t(ALength2));
                             return *static_cast<bool*>(AInsensitive) ? AnsiCompareText(a, b) : AnsiCompareStr(a, b);
                           });
  sqlite3_exec(db, "CREATE TABLE t(name TEXT)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?)", -1, &st, nullptr);
  // The texts the dataset was filled with, in its order (GBK bytes,
  // compared by the collation alone).
  for (Integer i = 0; i < 1000000; ++i) {
    const String name = kNames[i % 5];
    sqlite3_bind_text(st, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  t0 = NowMs();
  sqlite3_prepare_v2(db, "SELECT rowid FROM t ORDER BY name COLLATE GRID", -1, &st, nullptr);
  Integer sqlRows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) ++sqlRows;
  sqlite3_finalize(st);
  const double sqlTextSort = NowMs() - t0;
  sqlite3_close(db);
  t0 = NowMs();
  large.Grid->SortByColumn(large.Grid->Columns()->GetColumn(2), TvqDataSortOrder::soAscending, true);
  Application->ProcessMessages();
  const double gridTextSort = NowMs() - t0;
  std::printf("SortByColumn (text) on 1,000,000 records: %.1f ms; SQLite ORDER BY with the same collation %.1f ms "
              "(%d rows); ratio %.2f\n",
              gridTextSort, sqlTextSort, sqlRows, gridTextSort / sqlTextSort);
  Targets.AtMost("text sort / SQLite ORDER BY", gridTextSort / sqlTextSort, 1.5);

  TgaColumn* amount = large.Grid->Columns()->GetColumn(1);
  amount->SetTotalColumn(true);
  Application->ProcessMessages();
  // A move of the dataset itself (First) is a change of the whole
  // dataset for the binding and reloads every record: timed on its own.
  t0 = NowMs();
  large.Data->First();
  Application->ProcessMessages();
  std::printf("dataset First on 1,000,000 records (a full reload): %.1f ms\n", NowMs() - t0);
  t0 = NowMs();
  large.Data->Edit();
  large.Data->Fields().Fields(1)->SetAsFloat(12345.5);
  large.Data->Post();
  Application->ProcessMessages();
  const String footer = large.Grid->GetCellText(amount, -1);
  std::printf("footer sum after one edit on 1,000,000 records: %.1f ms (footer \"%s\")\n", NowMs() - t0,
              footer.c_str());

  TBench print(100000);
  t0 = NowMs();
  TClientDataSet* printed = GetPrintData(print.Grid, true, true);
  std::printf("GetPrintData of 100,000 rows: %.1f ms (%d records)\n", NowMs() - t0, printed->Active() ? printed->RecordCount() : 0);
  printed->Free();
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  TBenchUnits units;
  Run();
  Targets.Finish();
  return 0;
}
