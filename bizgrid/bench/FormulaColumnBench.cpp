// User formula columns of the business grid over 100,000 line rows of
// 5,000 products: three formulas stored in the caption string as a user
// adds them ("【Qty】*【Price】", "【Qty】*【RetailPrice】" reading the
// product's retail price from the master-data cache by the row's typeid,
// and an IF), timed from binding the rows to every formula cell and
// footer read. Beside it, in the same run: a plain TvqCustomStdGrid with
// the same three expressions over a dataset that holds the retail price
// itself, its columns given the display formats the catalogue gives the
// business grid's (each grid rounds every number it reads to them, and
// keeps their texts), bound and read the same way, and SQLite loading the same lines
// into its table (the products' table stands ready, as the grid's
// master-data cache does) and joining them to the products to read the
// same three values of every line and their sums. Each side does its load
// and its reads inside the time, on a heap grown beforehand; each figure
// is the best of three runs.
//
// Targets: the business grid at most 1.5 times the plain grid and at most
// 3 times SQLite. Printed beside them: the heap each grid's binding takes a
// row; the run ends with the closing line of the targets.
//
// Usage: FormulaColumnBench [ROWS] (default 100000).
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "bizgrid/bench/BizgridBenchSupport.h"
#include "bizgrid/rkgridsclass.h"
#include "bizgrid/tests/GridHostFakes.h"
#include "foundation/rkbasicfun.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "platform/ui/Forms.h"

namespace {

using enum TFieldsList;

constexpr Integer kProducts = 5000;
constexpr Integer kModule = 9401;
const char* const kFormulas[3] = {"【Qty】*【Price】", "【Qty】*【RetailPrice】", "IF(【Qty】>5,【Qty】*【Price】,0)"};
const char* const kNames[3] = {"毛利", "零售额", "大单额"};
// The catalogue's display formats of quantities and prices, and of the
// formula columns' totals.
const char* const kAmountFormat = "0.####";
const char* const kTotalFormat = "0.##";

String ProductId(Integer i) {
  char b[16];
  std::snprintf(b, sizeof b, "%05d", i + 1);
  return b;
}

struct TLines {
  std::vector<Integer> Product;
  std::vector<double> Qty, Price;
  std::vector<double> Retail;  // per product
};

TLines MakeLines(Integer ARows) {
  TLines l;
  TBenchRandom rnd;
  for (Integer p = 0; p < kProducts; ++p) l.Retail.push_back(double(100 + rnd() % 10000) / 100);
  for (Integer i = 0; i < ARows; ++i) {
    l.Product.push_back(Integer(rnd() % kProducts));
    l.Qty.push_back(double(1 + rnd() % 10));
    l.Price.push_back(double(50 + rnd() % 5000) / 100);
  }
  return l;
}

// The master-data cache as the host keeps it: a record per product id.
class THashCache : public TGBasicDataLocalClass {
 public:
  using TGBasicDataLocalClass::TGBasicDataLocalClass;
  std::unordered_map<String, String> Retail;
  String GetBasicLocalValue(TBasicType, TFieldsList AField, const String& ATypeID) override {
    if (AField != flPRetailPrice) return AField == flPTypeid ? ATypeID : String();
    auto it = Retail.find(ATypeID);
    return it == Retail.end() ? String() : it->second;
  }
  String GetBasicLocalValue(TFieldsList AField, const String& ATypeID) override {
    return GetBasicLocalValue(TBasicType::btPtype, AField, ATypeID);
  }
};

TOwned<TClientDataSet> MakeDataSet(const TLines& ALines, bool AWithRetail) {
  auto ds = MakeOwned<TClientDataSet>(nullptr);
  ds->FieldDefs().Add("PTypeId", TFieldType::ftString, 10);
  ds->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Price", TFieldType::ftFloat, 0);
  if (AWithRetail) ds->FieldDefs().Add("RetailPrice", TFieldType::ftFloat, 0);
  ds->CreateDataSet();
  ds->DisableControls();
  for (size_t i = 0; i < ALines.Qty.size(); ++i) {
    std::vector<Variant> row{Variant(ProductId(ALines.Product[i])), Variant(ALines.Qty[i]), Variant(ALines.Price[i])};
    if (AWithRetail) row.push_back(Variant(ALines.Retail[size_t(ALines.Product[i])]));
    ds->AppendRecord(row);
  }
  ds->EnableControls();
  ds->First();
  return ds;
}

String Group(const String& AName, const String& AExpress) {
  // Inside the chain a formula writes its commas as "@".
  return AName + "," + AName + "," + StringReplaceAll(AExpress, ",", "@") + "," + AName + "," +
         IntToStr(Integer(GetBGFuncs().GetBasicTypeByField(flNTotal))) + "," +
         IntToStr(GetBGFuncs().GetOffSetOrFieldsList(flNTotal));
}

// Reads every cell of the three columns and their footers; the sum keeps
// the reads from being dropped.
double ReadAll(TvqCustomStdGrid* AGrid, TgaColumn* const AColumns[3]) {
  double sum = 0;
  const Integer rows = AGrid->GetDataRowCount();
  for (Integer c = 0; c < 3; ++c) {
    for (Integer r = 0; r < rows; ++r) sum += double(VariantToFloat(AGrid->GetCellValue(AColumns[c], r)));
    sum += double(VariantToFloat(static_cast<TvqCustomStdColumn*>(AColumns[c])->InternalGetFootValue()));
  }
  return sum;
}

// The heap the last binding of each grid took a row.
double gBandBytes = 0, gPlainBytes = 0;
// Whether the business grid's columns have the formats the plain grid's
// are given.
bool gSameFormats = false;

struct TFigures {
  double Band = 0, Plain = 0, Sql = 0;
  double BandSum = 0, PlainSum = 0, SqlSum = 0;
};

double RunBand(const TLines& ALines, TBasicRecordAll_C* ATable, double& ASum) {
  TFakeLayoutStore store;
  store.Service()->SetBasicRecordAll_C(ATable);
  String captions;
  for (Integer c = 0; c < 3; ++c) captions += (c ? "," : "") + Group(kNames[c], kFormulas[c]);
  store.Stored[{kModule, String()}].Captions = captions;
  THashCache cache(nullptr);
  for (Integer p = 0; p < kProducts; ++p) cache.Retail[ProductId(p)] = FloatToStr(ALines.Retail[size_t(p)]);
  TOwned<TClientDataSet> rows = MakeDataSet(ALines, false);
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 1000, 600);
  TRkBandGrid* grid = Create<TRkBandGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 980, 580);
  grid->SetBasicRecordAll_C(ATable);
  grid->SetGridFieldConfigClass(store.Service());
  grid->SetBasicDataLocal(&cache);
  grid->Setbasictype(TBasicType::btPtype);
  grid->SetMoudleno(kModule);
  grid->SetFooter(true);
  grid->AddField(flPTypeid, "", "", 0, true);
  grid->AddField(flNQty, "Qty", "Qty", 80, true, "数量");
  grid->AddField(flNPrice, "Price", "Price", 80, true, "单价");
  grid->InitGridData();
  form->Show();
  Application->ProcessMessages();
  TgaColumn* columns[3];
  for (Integer c = 0; c < 3; ++c) columns[c] = grid->FindColumnByFieldName(kNames[c]);
  gSameFormats = true;
  for (const char* name : {"Qty", "Price"})
    gSameFormats = gSameFormats && grid->FindColumnByFieldName(name)->DisplayFormat() == kAmountFormat;
  for (TgaColumn* column : columns) gSameFormats = gSameFormats && column->DisplayFormat() == kTotalFormat;
  const TBenchHeap heap;
  const double t0 = NowMs();
  grid->SetDataSet(rows.get());
  gBandBytes = heap.PerRecord(ALines.Qty.size());
  ASum = ReadAll(grid, columns);
  const double ms = NowMs() - t0;
  form.reset();
  return ms;
}

double RunPlain(const TLines& ALines, double& ASum) {
  TOwned<TClientDataSet> rows = MakeDataSet(ALines, true);
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 1000, 600);
  auto* grid = Create<TvqCustomStdGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 980, 580);
  grid->SetFooter(true);
  grid->Columns()->Clear();
  grid->Columns()->Add("商品", "PTypeId", TFieldType::ftString, 80, true);
  // The display formats the catalogue gives the business grid's columns:
  // every number read is rounded to them on both sides.
  grid->Columns()->Add("数量", "Qty", TFieldType::ftFloat, 80, true)->SetDisplayFormat(kAmountFormat);
  grid->Columns()->Add("单价", "Price", TFieldType::ftFloat, 80, true)->SetDisplayFormat(kAmountFormat);
  grid->Columns()->Add("零售价", "RetailPrice", TFieldType::ftFloat, 80, true)->SetDisplayFormat(kAmountFormat);
  const char* const exprs[3] = {"Qty*Price", "Qty*RetailPrice", "IF(Qty>5,Qty*Price,0)"};
  TgaColumn* columns[3];
  for (Integer c = 0; c < 3; ++c) {
    auto* column = grid->Columns()->Add(kNames[c], kNames[c], TFieldType::ftFloat, 80, true);
    column->SetValueExpression(exprs[c]);
    column->SetExprValueType(TFieldType::ftFloat);
    column->SetTotalColumn(true);
    column->SetDisplayFormat(kTotalFormat);
    columns[c] = column;
  }
  form->Show();
  Application->ProcessMessages();
  const TBenchHeap heap;
  const double t0 = NowMs();
  grid->SetDataset(rows.get());
  gPlainBytes = heap.PerRecord(ALines.Qty.size());
  ASum = ReadAll(grid, columns);
  const double ms = NowMs() - t0;
  form.reset();
  return ms;
}

double RunSql(const TLines& ALines, double& ASum) {
  double ms = 1e300;
  for (int run = 0; run < 3; ++run) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "create table ptype(typeid text primary key, retail real);"
                 "create table lines(typeid text, qty real, price real);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "insert into ptype values (?1, ?2)", -1, &ins, nullptr);
    for (Integer p = 0; p < kProducts; ++p) {
      const String id = ProductId(p);
      sqlite3_bind_text(ins, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(ins, 2, ALines.Retail[size_t(p)]);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    // The lines' ids made beforehand, as the grids' datasets hold them.
    std::vector<String> ids;
    ids.reserve(ALines.Qty.size());
    for (size_t i = 0; i < ALines.Qty.size(); ++i) ids.push_back(ProductId(ALines.Product[i]));
    const double t0 = NowMs();
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "insert into lines values (?1, ?2, ?3)", -1, &ins, nullptr);
    for (size_t i = 0; i < ALines.Qty.size(); ++i) {
      sqlite3_bind_text(ins, 1, ids[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_double(ins, 2, ALines.Qty[i]);
      sqlite3_bind_double(ins, 3, ALines.Price[i]);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db,
                       "select l.qty * l.price, l.qty * p.retail,"
                       " case when l.qty > 5 then l.qty * l.price else 0 end"
                       " from lines l join ptype p on p.typeid = l.typeid",
                       -1, &q, nullptr);
    double sums[3] = {0, 0, 0};
    while (sqlite3_step(q) == SQLITE_ROW)
      for (int c = 0; c < 3; ++c) sums[c] += sqlite3_column_double(q, c);
    sqlite3_finalize(q);
    // The footers: each column's sum, added once more as the grids do.
    ASum = 2 * (sums[0] + sums[1] + sums[2]);
    ms = std::min(ms, NowMs() - t0);
    sqlite3_close(db);
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  TBizgridBenchUnits units;
  {
    ScopedProductCatalogue catalogue;
    TOwned<TBasicRecordAll_C> table = MakeFieldTable(StandardFields());
    ShowRetailPrice(table.get());
    const Integer rows = argc > 1 ? Integer(std::atoi(argv[1])) : 100000;
    const TLines lines = MakeLines(rows);
    BenchGrowHeapOnce();
    TFigures f;
    // The best of three: the others carry the machine's noise.
    f.Band = f.Plain = 1e300;
    for (int i = 0; i < 3; ++i) {
      f.Band = std::min(f.Band, RunBand(lines, table.get(), f.BandSum));
      f.Plain = std::min(f.Plain, RunPlain(lines, f.PlainSum));
    }
    f.Sql = RunSql(lines, f.SqlSum);
    std::printf("formula columns, %d lines, %d products, 3 formulas: every cell and footer\n", rows, kProducts);
    std::printf("  business grid: bind, read     %9.1f ms  (sum %.2f)\n", f.Band, f.BandSum);
    std::printf("  plain grid: bind, read        %9.1f ms  (sum %.2f)\n", f.Plain, f.PlainSum);
    std::printf("  SQLite: load lines, join      %9.1f ms  (sum %.2f)\n", f.Sql, f.SqlSum);
    PrintBytesPerRecord("  business grid's binding", gBandBytes);
    PrintBytesPerRecord("  plain grid's binding", gPlainBytes);
    TBenchTargets targets;
    // The sums are of cents read as floats: each side adds in its own order.
    const auto same = [](double a, double b) { return std::fabs(a - b) <= 0.005 + 1e-9 * std::fabs(b); };
    targets.Holds("the three sides give the same sums", same(f.BandSum, f.SqlSum) && same(f.PlainSum, f.SqlSum));
    targets.Holds("both grids round to the same display formats", gSameFormats);
    targets.AtMost("business grid / plain grid", f.Band / f.Plain, 1.5);
    targets.AtMost("business grid / SQLite loading and joining", f.Band / f.Sql, 3.0);
    targets.Finish();
  }
  return 0;
}
