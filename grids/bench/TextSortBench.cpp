// Sorting a data-bound grid by a text column of 1,000,000 records, nearly
// all texts distinct (class ids of three levels with a GBK name), beside
// SQLite's ORDER BY of the same texts under the grid's collation (loaded
// untimed, best of three). Two columns: a plain one, and one with its own
// display texts that sorts by them, as every column of the business grid
// does. Target: each at most 1.5 times SQLite.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "griddata/uvqMemDataset.h"
#include "grids/uvqDbGrids.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Forms.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

// Both the record count and the modulus in TextOf. It must share no factor with 7919, or TextOf
// would repeat texts.
constexpr Integer kRows = 1000000;
const char* const kNames[] = {"阿莫西林", "板蓝根", "维生素C", "布洛芬", "甘草片", "Ibuprofen", "aspirin"};

// Gives the text of record i, the same on every call, so the dataset and the SQLite table hold
// equal texts in equal order. As i runs from 0 to kRows - 1, k takes each value below kRows once,
// in scattered order. For i = 1, k is 7919 and the text is "000190031907919维生素C7919".
String TextOf(Integer i) {
  // The product reaches about 7.9 billion, past 32 bits, hence Int64 before the modulo.
  const Integer k = Integer((Int64(i) * 7919) % kRows);
  char id[32];
  // Each level refines the one before it, since 20 divides 400 and 400 divides 20000. Fifty texts
  // share each 15-digit id, so only the name and number after it order them.
  std::snprintf(id, sizeof id, "%05d%05d%05d", k % 20, k % 400, k % 20000);
  return String(id) + kNames[k % 7] + IntToStr(k);
}

TOwned<TvqMemDataset> MakeData() {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  ds->FieldDefs().Add("Typeid", TFieldType::ftString, 40);
  ds->FieldDefs().Add("Shown", TFieldType::ftString, 40);
  ds->CreateDataset();
  for (Integer i = 0; i < kRows; ++i) {
    ds->Append();
    // One text goes into both columns, so a single SQLite time serves as reference for both sorts.
    const String text = TextOf(i);
    ds->Fields().Fields(0)->SetAsString(text);
    ds->Fields().Fields(1)->SetAsString(text);
    ds->Post();
  }
  ds->First();
  return ds;
}

double SqliteSort(bool ACaseInsensitive) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  // SQLite keeps the address of the parameter, which stays valid because the database is closed
  // before this function returns. The callback gets lengths and no promised terminator, hence the
  // string views.
  sqlite3_create_collation(db, "GRID", SQLITE_UTF8, &ACaseInsensitive,
                           [](void* AInsensitive, int ALength1, const void* AText1, int ALength2, const void* AText2) {
                             std::string_view a(static_cast<const char*>(AText1), size_t(ALength1));
                             std::string_view b(static_cast<const char*>(AText2), size_t(ALength2));
                             return *static_cast<bool*>(AInsensitive) ? AnsiCompareText(a, b) : AnsiCompareStr(a, b);
                           });
  sqlite3_exec(db, "CREATE TABLE t(name TEXT)", nullptr, nullptr, nullptr);
  // One transaction around all inserts spares a commit per row.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?)", -1, &st, nullptr);
  for (Integer i = 0; i < kRows; ++i) {
    const String text = TextOf(i);
    sqlite3_bind_text(st, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    // A stepped statement must be reset before it can take the next binding.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  // Higher than any real time, so the first run replaces it.
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    const double t0 = NowMs();
    // Preparing is timed along with the sort and the fetch of every row.
    sqlite3_prepare_v2(db, "SELECT name FROM t ORDER BY name COLLATE GRID", -1, &st, nullptr);
    // Counts non-empty texts; every text starts with 15 digits, so the count must equal kRows.
    Integer rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) rows += sqlite3_column_bytes(st, 0) > 0;
    sqlite3_finalize(st);
    best = std::min(best, NowMs() - t0);
    if (rows != kRows) std::printf("  SQLite gave %d rows\n", rows);
  }
  sqlite3_close(db);
  return best;
}

void Run() {
  // Declared before the source and the form, so that on return the form and its grid go first,
  // then the source, then the data.
  TOwned<TvqMemDataset> data = MakeData();
  TOwned<TDataSource> source = MakeOwned<TDataSource>(nullptr);
  source->SetDataSet(data.get());
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 1100, 700);
  auto* grid = Create<TgaCustomDBGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 1000, 600);
  TgaColumn* plain = grid->Columns()->Add("Typeid", "Typeid", 120, true);
  TgaColumn* shown = grid->Columns()->Add("Shown", "Shown", 120, true);
  shown->SetColumnOptions(shown->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoCustomText,
                                                                    TgaColumnOption::gcoCustomSort});
  form->Show();
  Application->ProcessMessages();
  grid->SetDataSource(source.get());
  Application->ProcessMessages();

  // The grid's own case rule drives both SQLite's collation and the order check below.
  const bool caseInsensitive = grid->DataController()->HasOption(TvqDataControllerOption::dcoCaseInsensitive);
  const double sql = SqliteSort(caseInsensitive);
  std::printf("SQLite ORDER BY of 1,000,000 texts under the grid's collation: %.1f ms (best of three)\n", sql);
  for (TgaColumn* column : {plain, shown}) {
    const double t0 = NowMs();
    grid->SortByColumn(column, TvqDataSortOrder::soAscending, true);
    Application->ProcessMessages();
    const double ms = NowMs() - t0;
    // The order found, checked against the collation.
    auto* c = grid->DataController();
    Integer wrong = 0;
    // Rows are in display order, so each is mapped to its record before its text is read.
    String last = c->GetDisplayText(c->GetDataRows(0)->RecordIndex(), column->DataField());
    for (Integer r = 1; r < c->GetRowCount(); ++r) {
      String text = c->GetDisplayText(c->GetDataRows(r)->RecordIndex(), column->DataField());
      // Only a strictly greater predecessor counts as wrong; equal neighbours pass.
      if ((caseInsensitive ? AnsiCompareText(last, text) : AnsiCompareStr(last, text)) > 0) ++wrong;
      last = std::move(text);
    }
    const char* kind = column == plain ? "plain text column" : "column sorted by its display texts";
    std::printf("SortByColumn (%s) on 1,000,000 texts: %.1f ms; %d rows out of order\n", kind, ms, int(wrong));
    Targets.Holds(std::string(kind) + ": rows in order", wrong == 0);
    Targets.AtMost(std::string(kind) + ": sort / SQLite", ms / sql, 1.5);
    // Drops this sort, untimed, so the next column does not start from sorted rows.
    grid->SortByColumn(column, TvqDataSortOrder::soNone, true);
    Application->ProcessMessages();
  }
}

}  // namespace

int main() {
  TBenchUnits units;
  Run();
  Targets.Finish();
  return 0;
}
