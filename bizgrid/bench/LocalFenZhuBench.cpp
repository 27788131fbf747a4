// The business grid's computed views on a shown TVmRkBandGrid over line
// rows sorted by product id (ids of three levels: 20, 400 and 20,000
// classes; 2,000 GBK buyers; two years of dates; six bill types; quantity
// and amount): grouping at level 1 and merging at level 2 to the first
// paint, the tree merge, a node click, cancelling, and a sort by id. Beside
// them, measured in the same run: the pivot engine alone over arrays,
// SQLite's ORDER BY over the same rows (loaded untimed, every column
// read; it and the grid's sort are each the best of three, on a heap grown
// beforehand), a plain TvqCustomStdGrid reading the same cells, and
// the plain grid binding the engine's result.
//
// Targets: the sort at most 1.5 times SQLite's ORDER BY; each command at
// most 1.3 times the sum of its parts (sort, cell reads, engine, binding);
// per row at the larger size at most 1.3 times per row at the smaller.
//
// Usage: LocalFenZhuBench [ROWS...] (default 100000 1000000).
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bizcontrols/rkdatasetplus.h"
#include "bizgrid/bench/BizgridBenchSupport.h"
#include "bizgrid/rkgridsclass.h"
#include "bizgrid/tests/GridHostFakes.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "griddata/uvqMemDataset.h"
#include "platform/rtl/Encoding.h"
#include "platform/ui/Forms.h"

namespace {

using enum TFieldsList;

// The rows as arrays: what the engine alone and SQLite read.
struct TLineRows {
  // Parallel arrays: index r in all six describes one row, so Count() may read the length of any
  // one of them. MakeRows fills them together and keeps that so.
  std::vector<String> Typeid, Buyer, Date;
  std::vector<Integer> Vchtype;
  std::vector<double> Qty, Total;
  Integer Count() const { return Integer(Typeid.size()); }
};

// Zero padding makes text order agree with number order, so ids joined from these groups sort as
// SQLite and the grids compare them: 7 gives "00007", ahead of "00010".
String Pad5(Integer n) {
  char b[16];
  std::snprintf(b, sizeof b, "%05d", n);
  return b;
}

// The product i * 20000 is taken in 64 bits because at 1,000,000 rows it reaches about 2e10, past
// a 32-bit integer. At 100,000 rows each leaf gets five consecutive rows; below 20,000 rows some
// leaves get none.
TLineRows MakeRows(Integer ARows) {
  TLineRows r;
  TBenchRandom rnd;
  r.Typeid.reserve(size_t(ARows));
  for (Integer i = 0; i < ARows; ++i) {
    // Leaves in id order: row i belongs to leaf i * 20,000 / rows.
    const Integer leaf = Integer(int64_t(i) * 20000 / ARows);
    // Three groups of five digits: class, subclass (20 a class), leaf (50 a subclass). Leaf 1234
    // gives 1234 / 1000 + 1 = 2, 24 % 20 + 1 = 5 and 34 + 1 = 35, so "000020000500035".
    r.Typeid.push_back(Pad5(leaf / 1000 + 1) + Pad5(leaf / 50 % 20 + 1) + Pad5(leaf % 50 + 1));
    r.Buyer.push_back("客户" + IntToStr(Integer(rnd() % 2000)));
    const Integer day = Integer(rnd() % 730);
    // Day 0 to 729 after 2024-01-01, as year-first text whose order is also date order.
    r.Date.push_back(FormatDateTime("yyyy-mm-dd", EncodeDate(2024, 1, 1) + day));
    static const Integer types[] = {11, 45, 151, 152, 6, 34};
    r.Vchtype.push_back(types[rnd() % 6]);
    r.Qty.push_back(double(1 + rnd() % 10));
    r.Total.push_back(double(rnd() % 100000) / 100);
  }
  return r;
}

// The field names here are the ones the grids' columns and the engine's field lists use; renaming
// one means changing all three.
TOwned<TClientDataSet> MakeDataSet(const TLineRows& ARows) {
  auto ds = MakeOwned<TClientDataSet>(nullptr);
  ds->FieldDefs().Add("PTypeId", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Memo", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Date", TFieldType::ftString, 10);
  ds->FieldDefs().Add("VchType", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Total", TFieldType::ftFloat, 0);
  ds->CreateDataSet();
  // Holds back control notifications during the load; it must be paired with the EnableControls
  // below.
  ds->DisableControls();
  for (Integer i = 0; i < ARows.Count(); ++i)
    ds->AppendRecord({Variant(ARows.Typeid[size_t(i)]), Variant(ARows.Buyer[size_t(i)]), Variant(ARows.Date[size_t(i)]),
                      Variant(ARows.Vchtype[size_t(i)]), Variant(ARows.Qty[size_t(i)]), Variant(ARows.Total[size_t(i)])});
  ds->EnableControls();
  ds->First();
  return ds;
}

// ---- the engine alone -------------------------------------------------------------------------

struct TArrayReader {
  // Borrowed from the caller, whose rows have to outlive the engine run.
  const TLineRows* Rows = nullptr;
  // The engine's source callback. ARow counts from 1, hence the subtraction; AIndex is a position
  // among the basic fields when AIsBasic is set, otherwise among the number fields.
  void Load(TObject*, Integer AIndex, Integer ARow, bool AIsBasic, bool AIsColor, Variant& AValue) {
    const size_t r = size_t(ARow - 1);
    // Answered before the index is looked at, since these rows carry no colours.
    if (AIsColor) {
      AValue = Variant::Null();
      return;
    }
    if (AIsBasic) {
      switch (AIndex) {
        case 0: AValue = Variant(Rows->Typeid[r]); return;
        case 1: AValue = Variant(Rows->Buyer[r]); return;
        case 2: AValue = Variant(Rows->Date[r]); return;
        default: AValue = Variant(Rows->Vchtype[r]); return;
      }
    }
    // Index 0 is Qty and 1 is Total, the order in which EngineRun adds the number fields.
    AValue = Variant(AIndex == 0 ? Rows->Qty[r] : Rows->Total[r]);
  }
};

// Milliseconds of one engine run into ADest.
double EngineRun(const TLineRows& ARows, TFenBuZhuMode AMode, TFenLevel ALevel, bool ATree, TvqMemDataset* ADest) {
  // Lives on the stack and is called back through OnLoadFBSource, so it has to stay in scope until
  // DoPlus returns.
  TArrayReader reader{&ARows};
  TOwned<TDataSetPlus> e(Create<TDataSetPlus>(nullptr));
  // The order matters: TArrayReader::Load picks its array by position, 0 for PTypeId through 3 for
  // VchType.
  for (const char* n : {"PTypeId", "Memo", "Date", "VchType"}) e->FieldsBasic->Add(n);
  for (const char* n : {"Qty", "Total"}) {
    e->FieldsNumber->Add(n);
    e->FieldsSum->Add(n);
  }
  e->DataSetPlusMode = AMode;
  e->FenZhuField = "PTypeId";
  e->BasicType = TBasicType::btPtype;
  e->DataSourceMode = TDataSourceMode::smGrid;
  e->SourceDataCount = ARows.Count();
  e->FenLevel = ALevel;
  e->UseTreeCoalition = ATree;
  e->OnLoadFBSource = TLoadFBSourceEvent(&reader, &TArrayReader::Load);
  e->DataSetDest = ADest;
  // Only DoPlus is timed, not the set-up above. The result stays in the caller's ADest, which
  // Measure then binds to the plain grid.
  const double t0 = NowMs();
  e->DoPlus();
  return NowMs() - t0;
}

// ---- SQLite's ORDER BY ------------------------------------------------------------------------

double SqliteOrderBy(const TLineRows& ARows) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "create table t(typeid text, buyer text, billdate text, vchtype int, qty real, total real)", nullptr,
               nullptr, nullptr);
  // One transaction around all inserts spares a commit for every row.
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "insert into t values (?1, ?2, ?3, ?4, ?5, ?6)", -1, &ins, nullptr);
  for (Integer i = 0; i < ARows.Count(); ++i) {
    const size_t r = size_t(i);
    // SQLite text is UTF-8 while the buyers are GBK, so they are converted; ids and dates are
    // plain ASCII and are bound as they are.
    const std::string buyer = GBKToUTF8(ARows.Buyer[r]);
    sqlite3_bind_text(ins, 1, ARows.Typeid[r].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, buyer.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, ARows.Date[r].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 4, ARows.Vchtype[r]);
    sqlite3_bind_double(ins, 5, ARows.Qty[r]);
    sqlite3_bind_double(ins, 6, ARows.Total[r]);
    sqlite3_step(ins);
    // A stepped statement must be reset before new values can be bound for the next row.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    const double t0 = NowMs();
    sqlite3_stmt* q = nullptr;
    // Preparing counts towards the time, as do the sort and the reading of every column.
    sqlite3_prepare_v2(db, "select typeid, buyer, billdate, vchtype, qty, total from t order by typeid", -1, &q,
                       nullptr);
    // Every row adds at least the 15 bytes of its id, so a sum of zero means that no row came
    // back.
    size_t check = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
      for (int c = 0; c < 3; ++c) check += size_t(sqlite3_column_bytes(q, c));
      check += size_t(sqlite3_column_int(q, 3)) + size_t(sqlite3_column_double(q, 4) + sqlite3_column_double(q, 5));
    }
    sqlite3_finalize(q);
    best = std::min(best, NowMs() - t0);
    if (check == 0) std::printf("  (sqlite read nothing)\n");
  }
  sqlite3_close(db);
  return best;
}

// ---- the grids --------------------------------------------------------------------------------

struct TGridForm {
  // Owns the grid, which is created with the form as its owner. Grid is set in both cases; Band is
  // null for the plain grid and otherwise points to the same object.
  TOwned<TForm> Form;
  TvqCustomStdGrid* Grid = nullptr;
  TVmRkBandGrid* Band = nullptr;

  TGridForm(bool ABand, TBasicRecordAll_C* ATable) {
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 1100, 700);
    if (ABand) {
      Band = Create<TVmRkBandGrid>(Form.get());
      Band->SetBasicRecordAll_C(ATable);
      Band->Setbasictype(TBasicType::btPtype);
      Band->SetUseConnectPtypeAndCsType(false);
      Grid = Band;
    } else {
      Grid = Create<TvqCustomStdGrid>(Form.get());
    }
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 1000, 600);
    if (Band) {
      // Declared invisible, yet Measure sorts by this column; the visible name column below is the
      // one it groups by and clicks on.
      Band->AddField(flPTypeid, String(), String(), 0, false);
      Band->AddField(flPFullName, String(), String(), 150, true);
      Band->AddField(flNMemo, "备注", "Memo", 100, true);
      Band->AddField(flNDate, "日期", "Date", 80, true);
      Band->AddField(flNVchtype, "单据类型", "VchType", 60, true);
      Band->AddField(flNQty, "数量", "Qty", 80, true);
      Band->AddField(flNTotal, "金额", "Total", 80, true);
      Band->InitGridData();
      Band->SetFooter(true);
    } else {
      Grid->Columns()->Clear();
      Grid->Columns()->Add("商品ID", "PTypeId", TFieldType::ftString, 100, true);
      Grid->Columns()->Add("备注", "Memo", TFieldType::ftString, 100, true);
      Grid->Columns()->Add("日期", "Date", TFieldType::ftString, 80, true);
      Grid->Columns()->Add("单据类型", "VchType", TFieldType::ftInteger, 60, true);
      Grid->Columns()->Add("数量", "Qty", TFieldType::ftFloat, 80, true);
      Grid->Columns()->Add("金额", "Total", TFieldType::ftFloat, 80, true);
    }
    Form->Show();
    // Lets the messages raised by showing the form run here, so that they don't fall into the
    // first timing.
    Application->ProcessMessages();
  }
  ~TGridForm() { Form.reset(); }

  // Besides returning its own time, this is called inside longer timings to take them through to
  // the painted grid; the result is then dropped.
  double Paint() {
    const double t0 = NowMs();
    Grid->Repaint();
    return NowMs() - t0;
  }
};

// Goes from field to column index to the configuration's entry, so the field has to be one the
// grid has declared.
TGridFieldType EntryOf(TRkBandGrid* AGrid, TFieldsList AField) {
  return AGrid->ColumnConfig()->GridFieldType(AGrid->ColumnConfig()->GetItemIndexByField(AField));
}

// Times are in milliseconds. The Engine, Bind, Sort and Reads figures are the parts against which
// Print weighs Group, Merge and Tree.
struct TFigures {
  Integer Rows = 0;
  double Sqlite = 0, Sort = 0, Reads = 0, EngineGroup = 0, EngineMerge = 0, EngineTree = 0, BindGroup = 0,
         BindMerge = 0, BindTree = 0, Group = 0, Merge = 0, Tree = 0, Click = 0, Cancel = 0;
  double Bytes = 0;  // the heap the business grid's binding took a row
};

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

// Measures the parts first, on a plain grid freed before the business grid is made, then the
// commands. The data set is declared ahead of both forms and so outlives them.
TFigures Measure(Integer ARows, TBasicRecordAll_C* ATable) {
  TFigures f;
  f.Rows = ARows;
  const TLineRows rows = MakeRows(ARows);
  f.Sqlite = SqliteOrderBy(rows);
  TOwned<TClientDataSet> data = MakeDataSet(rows);

  // The parts.
  {
    TGridForm plain(false, ATable);
    plain.Grid->SetDataset(data.get());
    // The first layout and paint are done here, which keeps them out of the cell reads timed next.
    plain.Paint();
    const Integer n = plain.Grid->GetDataRowCount();
    const double t0 = NowMs();
    size_t check = 0;
    for (Integer r = 0; r < n; ++r)
      for (Integer c = 0; c < plain.Grid->Columns()->Count(); ++c)
        check += VariantToStr(plain.Grid->GetCellValue(plain.Grid->Columns()->GetColumn(c), r)).size();
    f.Reads = NowMs() - t0;
    if (check == 0) std::printf("  (no cells read)\n");
    plain.Grid->SetDataset(nullptr);
    // Times attaching a result plus one repaint, and detaches it after the clock has stopped.
    auto bind = [&](TvqMemDataset* AResult) {
      const double b0 = NowMs();
      plain.Grid->SetDataset(AResult);
      plain.Grid->Repaint();
      const double ms = NowMs() - b0;
      plain.Grid->SetDataset(nullptr);
      return ms;
    };
    // Declared after the plain form, so destroyed before it; bind has to leave the grid detached
    // or it would keep a freed data set.
    TOwned<TvqMemDataset> g(Create<TvqMemDataset>(nullptr)), m(Create<TvqMemDataset>(nullptr)),
        t(Create<TvqMemDataset>(nullptr));
    // Mode, level and tree flag must match the commands run further down, or the ratio to the
    // parts compares different work.
    f.EngineGroup = EngineRun(rows, TFenBuZhuMode::dpFenZhuBiao, TFenLevel::flOne, false, g.get());
    f.EngineMerge = EngineRun(rows, TFenBuZhuMode::dpHeBinBiao, TFenLevel::flTwo, false, m.get());
    f.EngineTree = EngineRun(rows, TFenBuZhuMode::dpHeBinBiao, TFenLevel::flOne, true, t.get());
    f.BindGroup = bind(g.get());
    f.BindMerge = bind(m.get());
    f.BindTree = bind(t.get());
  }

  // The commands on the business grid.
  TGridForm band(true, ATable);
  TVmRkBandGrid* grid = band.Band;
  // Made after the form is built and read before the first paint, so the bytes per row cover the
  // binding alone.
  const TBenchHeap heap;
  grid->SetDataSet(data.get());
  f.Bytes = heap.PerRecord(size_t(ARows));
  band.Paint();
  // The best of three sorts, as SQLite's ORDER BY is timed; the sort is
  // taken off untimed between them.
  f.Sort = BenchBestOf(3, [&] {
    // Returns the grid to unsorted rows, so that each run has a sort to do. The lambda returns its
    // own time, which leaves this step out.
    grid->SortByColumn(grid->StdColumn(flPTypeid), TvqDataSortOrder::soNone, true);
    band.Paint();
    const double t0 = NowMs();
    grid->SortByColumn(grid->StdColumn(flPTypeid), TvqDataSortOrder::soAscending, true);
    band.Paint();
    return NowMs() - t0;
  });
  const TGridFieldType entry = EntryOf(grid, flPFullName);
  // Runs one command from a plain grid to its paint. Level and replay flag are set before the
  // clock starts, and the flag is cleared afterwards so that it doesn't reach later steps.
  auto command = [&](bool AGroup, TFenLevel ALevel, bool ATree) {
    grid->SetFenLevel(ALevel);
    grid->SetIsDoingFav(ATree);  // a replayed tree merge asks no level
    const double t0 = NowMs();
    grid->DoLocalFenZhu(AGroup, entry, grid->DateSection(), grid->VchtypeSection(), false, ATree ? 1 : 0);
    band.Paint();
    const double ms = NowMs() - t0;
    grid->SetIsDoingFav(false);
    return ms;
  };
  f.Group = command(true, TFenLevel::flOne, false);
  // Cancelled untimed, so that the merge starts from the line rows and not from the grouped view.
  grid->cancelFenZhu();
  f.Merge = command(false, TFenLevel::flTwo, false);
  grid->cancelHeBing();
  // Left in place on purpose: the node click below needs the tree, and the timed cancel needs a
  // merge to undo.
  f.Tree = command(false, TFenLevel::flOne, true);
  {
    const double t0 = NowMs();
    grid->DoNodeClick(grid->StdColumn(flPFullName), 0);
    band.Paint();
    f.Click = NowMs() - t0;
  }
  {
    const double t0 = NowMs();
    grid->cancelHeBing();
    band.Paint();
    f.Cancel = NowMs() - t0;
  }
  grid->SetDataSet(nullptr);
  return f;
}

void Print(const TFigures& f) {
  std::printf("\n%d rows\n", f.Rows);
  std::printf("  SQLite ORDER BY (reference)      %9.1f ms\n", f.Sqlite);
  const std::string rows = " (" + std::to_string(f.Rows) + " rows)";
  std::printf("  sort by id                       %9.1f ms  / SQLite %.2f\n", f.Sort, f.Sort / f.Sqlite);
  std::printf("  plain grid reads 6 cells a row   %9.1f ms\n", f.Reads);
  // Returns the command's time over the sum of its parts. With sort 100, reads 200, engine 300 and
  // bind 50 the parts make 650, so a command of 780 ms gives 1.20, under the limit of 1.3.
  auto command = [&](const char* what, double ms, double engine, double bind, bool sorts) {
    const double parts = (sorts ? f.Sort : 0) + f.Reads + engine + bind;
    std::printf("  %-32s %9.1f ms  engine %8.1f  bind %8.1f  / parts %.2f\n", what, ms, engine, bind, ms / parts);
    return ms / parts;
  };
  const double group = command("grouping level 1 to first paint", f.Group, f.EngineGroup, f.BindGroup, true);
  const double merge = command("merge level 2 to first paint", f.Merge, f.EngineMerge, f.BindMerge, true);
  const double tree = command("tree merge", f.Tree, f.EngineTree, f.BindTree, true);
  std::printf("  node click                       %9.1f ms\n", f.Click);
  std::printf("  cancel                           %9.1f ms\n", f.Cancel);
  PrintBytesPerRecord("  business grid's binding", f.Bytes);
  Targets.AtMost("sort by id / ORDER BY" + rows, f.Sort / f.Sqlite, 1.5);
  Targets.AtMost("grouping / its parts" + rows, group, 1.3);
  Targets.AtMost("merge / its parts" + rows, merge, 1.3);
  Targets.AtMost("tree merge / its parts" + rows, tree, 1.3);
}

// Takes the smaller run first. If a sort takes 100 ms at 100,000 rows and 1,200 ms at 1,000,000,
// the cost per row goes from 0.0010 to 0.0012 ms, a ratio of 1.2.
void Compare(const TFigures& a, const TFigures& b) {
  auto per = [](double ms, Integer rows) { return ms / rows; };
  std::printf("\nper row, %d rows / %d rows\n", b.Rows, a.Rows);
  // The node click is absent, so its time is printed but not judged.
  const std::pair<const char*, std::pair<double, double>> lines[] = {
      {"sort", {a.Sort, b.Sort}},   {"grouping", {a.Group, b.Group}}, {"merge", {a.Merge, b.Merge}},
      {"tree", {a.Tree, b.Tree}},   {"cancel", {a.Cancel, b.Cancel}},
  };
  const std::string sizes = ", " + std::to_string(b.Rows) + " / " + std::to_string(a.Rows) + " rows";
  for (const auto& [what, ms] : lines)
    Targets.AtMost(std::string(what) + " per row" + sizes, per(ms.second, b.Rows) / per(ms.first, a.Rows), 1.3);
}

}  // namespace

int main(int argc, char** argv) {
  TBizgridBenchUnits units;
  {
    ScopedProductCatalogue catalogue;
    TOwned<TBasicRecordAll_C> table = MakeFieldTable(StandardFields());
    // Done before any size is measured, so that growing the heap isn't charged to the first
    // timings.
    BenchGrowHeapOnce();
    MeasureSizes(BenchSizes(argc, argv, {100000, 1000000}), [&](Integer n) { return Measure(n, table.get()); }, Print,
                 Compare);
  }
  // Called once the table and catalogue are gone; its result is the exit code.
  return Targets.Finish();
}
