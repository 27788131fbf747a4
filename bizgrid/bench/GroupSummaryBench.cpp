// The group summary's "汇总(&O)" on a shown TVmRkBandGrid of sales rows (200
// units, 20 employees, 20 stores, quantity and amount): the copy of the
// source data, the summary by unit and employee crossed by store with
// totals and counts, to the result bound to its grid. Beside it, measured
// in the same run over the same rows (loaded untimed, best of three, every
// column read): SQLite's GROUP BY unit, employee with SUM(CASE ...) per
// store and number, the totals and COUNT(*), ordered.
//
// Targets: at most 3 times SQLite; per row at the larger size at most 1.3
// times per row at the smaller (SQLite's own per-row ratio is printed
// beside it, unjudged); SQLite reads its groups. The run ends with the
// closing line of the targets.
//
// Usage: GroupSummaryBench [ROWS...] (default 10000 100000).
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bizgrid/bench/BizgridBenchSupport.h"
#include "bizgrid/rkGridGroup.h"
#include "bizgrid/rkGroupView.h"
#include "bizgrid/rkgridsclass.h"
#include "bizgrid/tests/GridHostFakes.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "host/bench/BenchSupport.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Encoding.h"
#include "platform/ui/Forms.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

constexpr Integer kStores = 20;

struct TSales {
  std::vector<String> Unit, Emp, Store;
  std::vector<double> Qty, Amount;
  Integer Count() const { return Integer(Unit.size()); }
};

TSales MakeSales(Integer ARows) {
  TSales s;
  TBenchRandom rnd;
  for (Integer i = 0; i < ARows; ++i) {
    s.Unit.push_back("单位" + IntToStr(Integer(rnd() % 200)));
    s.Emp.push_back("职员" + IntToStr(Integer(rnd() % 20)));
    s.Store.push_back("门店" + IntToStr(Integer(rnd() % kStores)));
    s.Qty.push_back(double(1 + rnd() % 10));
    s.Amount.push_back(double(rnd() % 100000) / 100);
  }
  return s;
}

double SqliteGroupBy(const TSales& AS, Integer& AGroups) {
  sqlite3* db = nullptr;
  kelobench::Check(sqlite3_open(":memory:", &db), db, "open");
  sqlite3_exec(db, "create table t(unit text, emp text, store text, qty real, amount real)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  kelobench::Check(sqlite3_prepare_v2(db, "insert into t values (?1, ?2, ?3, ?4, ?5)", -1, &ins, nullptr), db, "insert");
  for (Integer i = 0; i < AS.Count(); ++i) {
    const size_t r = size_t(i);
    const std::string unit = GBKToUTF8(AS.Unit[r]), emp = GBKToUTF8(AS.Emp[r]), store = GBKToUTF8(AS.Store[r]);
    sqlite3_bind_text(ins, 1, unit.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, emp.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, store.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 4, AS.Qty[r]);
    sqlite3_bind_double(ins, 5, AS.Amount[r]);
    kelobench::Check(sqlite3_step(ins), db, "step");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  std::string sql = "select unit, emp";
  for (Integer s = 0; s < kStores; ++s) {
    const std::string store = GBKToUTF8("门店" + IntToStr(s));
    for (const char* f : {"qty", "amount"})
      sql += std::string(", sum(case when store = '") + store + "' then " + f + " end)";
  }
  sql += ", sum(qty), sum(amount), count(*) from t group by unit, emp order by unit, emp";
  double check = 0;
  const double ms = kelobench::Best(3, [&] {
    sqlite3_stmt* q = nullptr;
    kelobench::Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), db, "select");
    AGroups = 0;
    const int columns = sqlite3_column_count(q);
    while (sqlite3_step(q) == SQLITE_ROW) {
      ++AGroups;
      check += double(sqlite3_column_bytes(q, 0) + sqlite3_column_bytes(q, 1));
      for (int c = 2; c < columns; ++c) check += sqlite3_column_double(q, c);
    }
    sqlite3_finalize(q);
  });
  Targets.Holds("SQLite reads its groups, " + std::to_string(AS.Count()) + " rows", check != 0);
  sqlite3_close(db);
  return ms;
}

struct TFigures {
  Integer Rows = 0;
  double Sqlite = 0, Summary = 0, Copy = 0;
  Integer Groups = 0, SqliteGroups = 0;
};

TFigures Measure(Integer ARows, TBasicRecordAll_C* ATable) {
  TFigures f;
  f.Rows = ARows;
  const TSales sales = MakeSales(ARows);
  f.Sqlite = SqliteGroupBy(sales, f.SqliteGroups);

  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 1100, 700);
  auto* grid = Create<TVmRkBandGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 1000, 600);
  grid->SetBasicRecordAll_C(ATable);
  using enum TFieldsList;
  grid->AddField(flNMemo, "单位", "unit", 80, true, "单位");
  grid->AddField(flNMemo, "职员", "emp", 80, true, "职员");
  grid->AddField(flNMemo, "门店", "store", 80, true, "门店");
  grid->AddField(flNQty, "数量", "qty", 80, true, "数量");
  grid->AddField(flNTotal, "金额", "amount", 80, true, "金额");
  grid->InitGridData();
  auto ds = MakeOwned<TClientDataSet>(nullptr);
  ds->FieldDefs().Add("unit", TFieldType::ftString, 20);
  ds->FieldDefs().Add("emp", TFieldType::ftString, 20);
  ds->FieldDefs().Add("store", TFieldType::ftString, 20);
  ds->FieldDefs().Add("qty", TFieldType::ftFloat);
  ds->FieldDefs().Add("amount", TFieldType::ftFloat);
  ds->CreateDataSet();
  ds->DisableControls();
  for (Integer i = 0; i < ARows; ++i) {
    const size_t r = size_t(i);
    ds->AppendRecord({Variant(sales.Unit[r]), Variant(sales.Emp[r]), Variant(sales.Store[r]), Variant(sales.Qty[r]),
                      Variant(sales.Amount[r])});
  }
  ds->EnableControls();
  ds->First();
  grid->SetDataSet(ds.get());
  form->Show();
  Application->ProcessMessages();

  const TGroupColumnList groupBy{{"unit", "单位", flNMemo}, {"emp", "职员", flNMemo}, {"store", "门店", flNMemo}};
  const TGroupColumnList sums{{"qty", "数量", flNQty}, {"amount", "金额", flNTotal}};
  f.Copy = kelobench::Best(3, [&] { TOwned<TClientDataSet> copy(CopyGroupSource(ds.get())); });
  f.Summary = kelobench::Best(3, [&] {
    TOwned<TClientDataSet> copy(CopyGroupSource(ds.get()));
    TOwned<TfrmrkGroupView> view(
        PrepareGroupView(grid, copy.get(), groupBy, sums, TNotifyEvent(), true, true, "store", "门店"));
    f.Groups = view->CdsData()->RecordCount();
    view->Show();
    Application->ProcessMessages();
  });
  grid->SetDataSet(nullptr);
  return f;
}

void Print(const TFigures& f) {
  std::printf("\n%d rows, %d groups (SQLite %d)\n", f.Rows, f.Groups, f.SqliteGroups);
  std::printf("  SQLite GROUP BY (reference)      %9.1f ms\n", f.Sqlite);
  std::printf("  summary to the bound result      %9.1f ms  / SQLite %.2f\n", f.Summary, f.Summary / f.Sqlite);
  std::printf("    of which the copy              %9.1f ms\n", f.Copy);
  Targets.AtMost("summary / SQLite, " + std::to_string(f.Rows) + " rows", f.Summary / f.Sqlite, 3.0);
}

void Compare(const TFigures& a, const TFigures& b) {
  std::printf("\nper row, %d rows / %d rows\n", b.Rows, a.Rows);
  std::printf("  SQLite (reference)  %.2f\n", (b.Sqlite / b.Rows) / (a.Sqlite / a.Rows));
  Targets.AtMost("summary per row, " + std::to_string(b.Rows) + " / " + std::to_string(a.Rows) + " rows",
                 (b.Summary / b.Rows) / (a.Summary / a.Rows), 1.3);
}

}  // namespace

int main(int argc, char** argv) {
  TBizgridBenchUnits units;
  {
    ScopedProductCatalogue catalogue;
    TOwned<TBasicRecordAll_C> table = MakeFieldTable(StandardFields());
    MeasureSizes(BenchSizes(argc, argv, {10000, 100000}), [&](Integer n) { return Measure(n, table.get()); }, Print,
                 Compare);
  }
  return Targets.Finish();
}
