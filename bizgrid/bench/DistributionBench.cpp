// The distribution window over a shown TVmRkBandGrid of sales lines (3,000
// products in 120 first-level classes, 200 units, 20 employees, three
// numbers): the window prepared by product at 第1层 to its bound first
// page (120 categories, three pages), then page 2 and page 3. Beside it,
// measured in the same run over the same rows in an in-memory SQLite
// table (loaded untimed, best of three): the distinct categories in order
// of first occurrence, and one GROUP BY unit, employee with a SUM(CASE ...)
// per category of the page and number plus the totals.
//
// Targets: the first page and each page change at most 1.5 times SQLite's
// query for that page; per row at the larger size at most 1.3 times per
// row at the smaller; the window shows three pages. The run ends with the
// closing line of the targets.
//
// Usage: DistributionBench [ROWS...] (default 10000 100000).
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bizgrid/RkFenBuUnit.h"
#include "bizgrid/bench/BizgridBenchSupport.h"
#include "bizgrid/tests/GridHostFakes.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "griddata/uvqMemDataset.h"
#include "platform/ui/ModalDriver.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

using enum TFieldsList;

// Starts from a value that a real time undercuts, so the first run replaces it. With runs at 0 the
// result would stay 1e300.
template <class F>
double Best(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const double t0 = NowMs();
    f();
    best = std::min(best, NowMs() - t0);
  }
  return best;
}

// Fixed width makes the first five characters of a product id its first-level class.
String DistPad5(Integer n) {
  char b[16];
  std::snprintf(b, sizeof b, "%05d", n);
  return b;
}

// Parallel columns: index i is the same line in all six, so every push to one needs a push to the
// others.
struct TSalesRows {
  std::vector<String> Product, Unit, Employee;
  std::vector<double> Qty, Total, Cnt;
  Integer Count() const { return Integer(Product.size()); }
};

// The seed is fixed, so equal counts give equal rows and a smaller set is the beginning of a
// larger one. Adding or reordering calls to next changes all the data after them.
TSalesRows MakeSalesRows(Integer ARows) {
  TSalesRows r;
  uint64_t seed = 7;
  // A linear congruential generator that wraps modulo 2^64. The low bits of such a generator
  // repeat quickly, so the shift keeps only the upper 31 for the remainder.
  auto next = [&seed](uint64_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % n;
  };
  for (Integer i = 0; i < ARows; ++i) {
    const Integer product = Integer(next(3000));
    // Product 77 gives 77 / 25 + 1 = 4 and 77 % 25 + 1 = 3, so "0000400003". Numbers 0 to 2999
    // fill classes 1 to 120 with 25 products each.
    r.Product.push_back(DistPad5(product / 25 + 1) + DistPad5(product % 25 + 1));
    r.Unit.push_back(DistPad5(Integer(next(200)) + 1));
    r.Employee.push_back(DistPad5(Integer(next(20)) + 1));
    r.Qty.push_back(double(next(10) + 1));
    // Quarters from 0 to 249.75, which a double holds exactly.
    r.Total.push_back(double(next(1000)) / 4);
    r.Cnt.push_back(1);
  }
  return r;
}

// ---- SQLite -----------------------------------------------------------------------------------

struct TSqlite {
  sqlite3* Db = nullptr;
  // Runs before any timing starts. Results of the calls are not examined, and the whole load is
  // one transaction to avoid a commit per row.
  explicit TSqlite(const TSalesRows& ARows) {
    sqlite3_open(":memory:", &Db);
    sqlite3_exec(Db, "create table s(product text, unit text, employee text, qty real, total real, cnt real)", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(Db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(Db, "insert into s values (?,?,?,?,?,?)", -1, &ins, nullptr);
    for (Integer i = 0; i < ARows.Count(); ++i) {
      // SQLITE_STATIC leaves the text uncopied: the strings belong to ARows, which stays unchanged
      // until the statement is finalized.
      sqlite3_bind_text(ins, 1, ARows.Product[size_t(i)].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(ins, 2, ARows.Unit[size_t(i)].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(ins, 3, ARows.Employee[size_t(i)].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_double(ins, 4, ARows.Qty[size_t(i)]);
      sqlite3_bind_double(ins, 5, ARows.Total[size_t(i)]);
      sqlite3_bind_double(ins, 6, ARows.Cnt[size_t(i)]);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(Db, "commit", nullptr, nullptr, nullptr);
  }
  // Each method finalizes its own statement, as sqlite3_close refuses a connection that still has
  // open ones.
  ~TSqlite() { sqlite3_close(Db); }

  // The level-one classes in order of first occurrence.
  std::vector<std::string> Categories() {
    // Row ids rise with insertion here, so the smallest one of a class marks its first line, and
    // sorting by it gives the order of first occurrence.
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(Db, "select substr(product, 1, 5) c, min(rowid) f from s group by c order by f", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
  }
  // One page: the categories, then the grouped sums of that page.
  double Page(Integer APage, size_t& ARecords) {
    // The categories are queried again for each page, so that cost is part of every page's time.
    const std::vector<std::string> cats = Categories();
    std::string sql = "select unit, employee";
    // Fifty categories a page: page 2 takes indexes 50 to 99, and page 3 takes 100 to 119, where
    // the size check ends it. Page 1 therefore selects 2 + 150 + 3 = 155 columns and a full page 3
    // has 65.
    for (size_t c = size_t(APage - 1) * 50; c < cats.size() && c < size_t(APage) * 50; ++c)
      for (const char* n : {"qty", "total", "cnt"})
        sql += ", sum(case when substr(product, 1, 5) = '" + cats[c] + "' then " + n + " end)";
    // These totals cover all categories, not just the page's, so they are the same on every page.
    sql += ", sum(qty), sum(total), sum(cnt) from s group by unit, employee";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(Db, sql.c_str(), -1, &st, nullptr);
    double check = 0;
    // Reset on each call, since the repeated runs pass the same variable.
    ARecords = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++ARecords;
      // Starts after unit and employee. A category without lines in a group sums to NULL, which
      // reads as 0.
      for (int c = 2; c < columns; ++c) check += sqlite3_column_double(st, c);
    }
    sqlite3_finalize(st);
    return check;
  }
};

// ---- the grid ---------------------------------------------------------------------------------

struct TFigures {
  // The arrays below are indexed by page number, 1 to 3; slot 0 stays at zero.
  Integer Rows = 0;
  bool ThreePages = true;
  double Sqlite[4] = {0, 0, 0, 0};
  double Grid[4] = {0, 0, 0, 0};
};

TFigures Measure(Integer ARows, TBasicRecordAll_C* ATable) {
  TFigures f;
  f.Rows = ARows;
  const TSalesRows rows = MakeSalesRows(ARows);
  {
    // The block closes the database before the grid's dataset is built, so the two are not in
    // memory together.
    TSqlite sql(rows);
    for (Integer page = 1; page <= 3; ++page) {
      size_t records = 0;
      f.Sqlite[page] = Best(3, [&] { sql.Page(page, records); });
    }
  }
  auto data = MakeOwned<TClientDataSet>(nullptr);
  data->FieldDefs().Add("PTypeId", TFieldType::ftString, 10);
  data->FieldDefs().Add("BTypeId", TFieldType::ftString, 5);
  data->FieldDefs().Add("ETypeId", TFieldType::ftString, 5);
  data->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
  data->FieldDefs().Add("Total", TFieldType::ftFloat, 0);
  data->FieldDefs().Add("IntValue", TFieldType::ftInteger, 0);
  data->CreateDataSet();
  for (Integer i = 0; i < ARows; ++i)
    data->AppendRecord({Variant(rows.Product[size_t(i)]), Variant(rows.Unit[size_t(i)]),
                        Variant(rows.Employee[size_t(i)]), Variant(rows.Qty[size_t(i)]), Variant(rows.Total[size_t(i)]),
                        Variant(Integer(rows.Cnt[size_t(i)]))});
  data->First();
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 1100, 700);
  auto* grid = Create<TVmRkBandGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 1000, 600);
  grid->SetBasicRecordAll_C(ATable);
  grid->Setbasictype(TBasicType::btPtype);
  grid->SetUseConnectPtypeAndCsType(false);
  grid->AddField(flPTypeid, String(), String(), 0, false);
  grid->AddField(flPFullName, String(), String(), 150, true);
  grid->AddField(flBtypeid, String(), String(), 0, false);
  grid->AddField(flEtypeid, String(), String(), 0, false);
  grid->AddField(flNQty, "数量", "Qty", 80, true);
  grid->AddField(flNTotal, "金额", "Total", 80, true);
  grid->AddField(flNInt, "件数", "IntValue", 60, true);
  grid->InitGridData();
  grid->SetDataSet(data.get());
  form->Show();
  Application->ProcessMessages();
  const TGridFieldType entry =
      grid->ColumnConfig()->GridFieldType(grid->ColumnConfig()->GetItemIndexByField(flPFullName));
  // The window is created and destroyed inside the lambda, so both count towards the first page's
  // time.
  f.Grid[1] = Best(3, [&] {
    TModalDriver driver;
    // The steps are set before PrepareFenbuForm runs, so they are ready when the level dialog
    // opens: choose the first level, then press the button.
    driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("第1层"), TDriverStep::Click("GRkBitbtn1")});
    TOwned<TRkfenbuform> window = PrepareFenbuForm(grid, entry, TFenBuZhuMode::dpFenBuBiao, nullptr, nullptr, nullptr,
                                                   0, TNotifyEvent(), TNotifyEvent());
    // One run without a window, or with another page count, makes this false for good. 120
    // categories at 50 a page need three pages.
    f.ThreePages = f.ThreePages && window && window->FenbuGrid->PageCount() == 3;
  });
  // A further window, prepared outside the timing and kept open for the page changes.
  TModalDriver driver;
  driver.Expect("TRkSelectLevelForm", {TDriverStep::Click("第1层"), TDriverStep::Click("GRkBitbtn1")});
  TOwned<TRkfenbuform> window = PrepareFenbuForm(grid, entry, TFenBuZhuMode::dpFenBuBiao, nullptr, nullptr, nullptr, 0,
                                                 TNotifyEvent(), TNotifyEvent());
  TFenbubiaoGrid* table = window->FenbuGrid;
  // Each change from page 1, timed alone.
  for (Integer page : {2, 3}) {
    // Timed by hand rather than through Best, because the return to page 1 must stay outside the
    // clock.
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
      // Without this the second and third runs would ask for the page already shown.
      table->SetPageIndex(1);
      const double t0 = NowMs();
      table->SetPageIndex(page);
      best = std::min(best, NowMs() - t0);
    }
    f.Grid[page] = best;
  }
  // The window goes first, while the grid it was prepared from still has its data; then the grid
  // lets go of the dataset.
  window.reset();
  grid->SetDataSet(nullptr);
  return f;
}

// Judges each page against SQLite as well as printing it, so every measured size adds one
// page-count check and three ratios to Targets.
void Print(const TFigures& f) {
  std::printf("\n%d rows\n", f.Rows);
  const char* what[] = {"", "first page (window prepared)", "page 2", "page 3"};
  for (int p = 1; p <= 3; ++p)
    std::printf("  %-30s %9.1f ms  SQLite %8.1f ms  / SQLite %.2f\n", what[p], f.Grid[p], f.Sqlite[p],
                f.Grid[p] / f.Sqlite[p]);
  const std::string rows = std::to_string(f.Rows) + " rows";
  Targets.Holds("the window shows three pages, " + rows, f.ThreePages);
  for (int p = 1; p <= 3; ++p) Targets.AtMost(std::string(what[p]) + " / SQLite, " + rows, f.Grid[p] / f.Sqlite[p], 1.5);
}

void Compare(const TFigures& a, const TFigures& b) {
  std::printf("\nper row, %d rows / %d rows\n", b.Rows, a.Rows);
  const char* what[] = {"", "first page", "page 2", "page 3"};
  for (int p = 1; p <= 3; ++p)
    Targets.AtMost(std::string(what[p]) + " per row, " + std::to_string(b.Rows) + " / " + std::to_string(a.Rows) + " rows",
                   (b.Grid[p] / b.Rows) / (a.Grid[p] / a.Rows), 1.3);
}

}  // namespace

int main(int argc, char** argv) {
  TBizgridBenchUnits units;
  {
    // The inner block destroys the field table and the catalogue before the closing line is
    // written, while units is still alive.
    ScopedProductCatalogue catalogue;
    std::vector<TFakeField> fields = StandardFields();
    // Measure adds unit and employee columns to the grid, so their fields are appended to the
    // standard ones before the table is made.
    fields.push_back({flBtypeid, "单位ID", "BTypeId", 0, TValueType::vtString, 0, true});
    fields.push_back({flEtypeid, "职员ID", "ETypeId", 0, TValueType::vtString, 0, true});
    TOwned<TBasicRecordAll_C> table = MakeFieldTable(fields);
    MeasureSizes(BenchSizes(argc, argv, {10000, 100000}), [&](Integer n) { return Measure(n, table.get()); }, Print,
                 Compare);
  }
  // The exit code comes from Finish, called once all sizes have been measured and compared.
  return Targets.Finish();
}
