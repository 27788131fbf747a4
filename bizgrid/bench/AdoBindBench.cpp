// Binding rows to a shown TRkBandGrid of 12 columns (four texts, two
// integers, five floats, a date) through the ADO path: the load reads the
// ADO dataset's recordset. Beside it, measured in the same run over the
// same rows: the same grid bound to the client dataset (the buffer path,
// which walks the dataset's record buffers), and SQLite scanning the same
// table into variants (the rows loaded untimed). Each figure is the best of
// three binds to the first paint.
//
// Targets: the ADO path at most 0.8 times the buffer path and at most 2
// times SQLite's scan, both grids holding the same cells and SQLite reading
// every row; the run ends with the closing line.
//
// Usage: AdoBindBench [ROWS] (default 100000).
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bizgrid/bench/BizgridBenchSupport.h"
#include "bizgrid/rkgridsclass.h"
#include "bizgrid/tests/GridHostFakes.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "platform/db/ADODB.h"
#include "platform/rtl/Encoding.h"
#include "platform/ui/Forms.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

using enum TFieldsList;

struct TColumnDef {
  const char* Name;
  TFieldType Type;
  TFieldsList Kind;
};

constexpr TColumnDef kColumns[] = {
    {"BillCode", TFieldType::ftString, flNMemo},   {"Buyer", TFieldType::ftString, flNMemo},
    {"Product", TFieldType::ftString, flNMemo},    {"Unit", TFieldType::ftString, flNMemo},
    {"BillId", TFieldType::ftInteger, flNInt},     {"VchType", TFieldType::ftInteger, flNInt},
    {"Qty", TFieldType::ftFloat, flNQty},          {"Price", TFieldType::ftFloat, flNPrice},
    {"Total", TFieldType::ftFloat, flNTotal},      {"TaxRate", TFieldType::ftFloat, flNTaxRate},
    {"Discount", TFieldType::ftFloat, flNDiscount}, {"BillDate", TFieldType::ftDate, flNDate},
};
constexpr int kColumnCount = int(std::size(kColumns));

TDataPacket MakePacket(Integer ARows) {
  TDataPacket p;
  for (const TColumnDef& c : kColumns) p.Fields.push_back({c.Name, c.Type, c.Type == TFieldType::ftString ? 30u : 0u});
  TBenchRandom rnd;
  p.Records.reserve(size_t(ARows));
  for (Integer i = 0; i < ARows; ++i) {
    const double qty = double(1 + rnd() % 50), price = double(rnd() % 100000) / 100;
    p.Records.push_back({Variant("XS-" + IntToStr(100000 + i)), Variant("客户" + IntToStr(Integer(rnd() % 2000))),
                         Variant("商品" + IntToStr(Integer(rnd() % 5000))), Variant(String("盒")), Variant(i + 1),
                         Variant(Integer(11 + rnd() % 3)), Variant(qty), Variant(price), Variant(qty * price),
                         Variant(13.0), Variant(double(rnd() % 100) / 100),
                         Variant::FromDate(EncodeDate(2024, 1, 1) + double(rnd() % 730))});
  }
  return p;
}

// ---- SQLite's scan into variants --------------------------------------------------------------

double SqliteScan(const TDataPacket& APacket) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  std::string create = "create table t(", insert = "insert into t values(";
  for (int c = 0; c < kColumnCount; ++c) {
    create += std::string(c ? "," : "") + kColumns[c].Name +
              (kColumns[c].Type == TFieldType::ftString ? " text" : kColumns[c].Type == TFieldType::ftInteger ? " int" : " real");
    insert += std::string(c ? "," : "") + "?";
  }
  sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &ins, nullptr);
  for (const auto& rec : APacket.Records) {
    for (int c = 0; c < kColumnCount; ++c) {
      const Variant& v = rec[size_t(c)];
      if (kColumns[c].Type == TFieldType::ftString) {
        const std::string text = GBKToUTF8(v.AsString());
        sqlite3_bind_text(ins, c + 1, text.c_str(), -1, SQLITE_TRANSIENT);
      } else if (kColumns[c].Type == TFieldType::ftInteger) {
        sqlite3_bind_int(ins, c + 1, v.AsInteger());
      } else {
        sqlite3_bind_double(ins, c + 1, v.AsDouble());
      }
    }
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  double best = 1e300;
  bool readAll = true;
  for (int run = 0; run < 3; ++run) {
    std::vector<std::vector<Variant>> rows;
    rows.reserve(APacket.Records.size());
    const double t0 = NowMs();
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "select * from t", -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW) {
      std::vector<Variant>& row = rows.emplace_back();
      row.reserve(kColumnCount);
      for (int c = 0; c < kColumnCount; ++c) {
        switch (sqlite3_column_type(q, c)) {
          case SQLITE_INTEGER: row.emplace_back(Integer(sqlite3_column_int(q, c))); break;
          case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(q, c)); break;
          case SQLITE_NULL: row.push_back(Variant::Null()); break;
          default: row.emplace_back(String(reinterpret_cast<const char*>(sqlite3_column_text(q, c)))); break;
        }
      }
    }
    sqlite3_finalize(q);
    best = std::min(best, NowMs() - t0);
    readAll = readAll && rows.size() == APacket.Records.size();
  }
  Targets.Holds("SQLite reads every row of the packet", readAll);
  sqlite3_close(db);
  return best;
}

// ---- the grid --------------------------------------------------------------------------------

struct TGridForm {
  TOwned<TForm> Form;
  TRkBandGrid* Grid = nullptr;
  explicit TGridForm(TBasicRecordAll_C* ATable) {
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 1300, 700);
    Grid = Create<TRkBandGrid>(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 1280, 600);
    Grid->SetBasicRecordAll_C(ATable);
    Grid->SetUseConnectPtypeAndCsType(false);
    for (const TColumnDef& c : kColumns) Grid->AddField(c.Kind, c.Name, c.Name, 90, true, c.Name);
    Grid->InitGridData();
    Form->Show();
    Application->ProcessMessages();
  }
  // Best of three binds of the dataset to the first paint; the grid holds
  // the rows afterwards.
  double Bind(TDataSet* ADataSet) {
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
      Grid->SetDataSet(nullptr);
      const double t0 = NowMs();
      Grid->SetDataSet(ADataSet);
      Grid->Repaint();
      best = std::min(best, NowMs() - t0);
    }
    return best;
  }
};

// The grids hold the same rows: a wrong fast path must not look fast.
bool SameCells(TRkBandGrid* A, TRkBandGrid* B) {
  if (A->GetDataRowCount() != B->GetDataRowCount()) return false;
  const Integer n = A->GetDataRowCount();
  for (Integer r : {Integer(0), n / 2, n - 1}) {
    if (r < 0) continue;
    for (Integer c = 0; c < A->Columns()->Count(); ++c)
      if (!A->GetCellValue(A->Columns()->GetColumn(c), r).Identical(B->GetCellValue(B->Columns()->GetColumn(c), r)))
        return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  TBizgridBenchUnits units;
  int rc = 0;
  {
    ScopedProductCatalogue catalogue;
    TOwned<TBasicRecordAll_C> table = MakeFieldTable(StandardFields());
    const Integer rows = argc > 1 ? Integer(std::atoi(argv[1])) : 100000;
    const TDataPacket packet = MakePacket(rows);
    const Variant data = EncodeDataPacket(packet);
    auto client = MakeOwned<TClientDataSet>(nullptr);
    client->SetData(data);
    auto ado = MakeOwned<TADODataSet>(nullptr);
    ado->SetData(data);

    const double sqlite = SqliteScan(packet);
    TGridForm buffered(table.get()), fast(table.get());
    const double buffer = buffered.Bind(client.get());
    const double adoPath = fast.Bind(ado.get());
    const bool samePaths =
        fast.Grid->IsADODataSet() && !buffered.Grid->IsADODataSet() && SameCells(fast.Grid, buffered.Grid);
    if (!samePaths) rc = 1;
    std::printf("\n%d rows x %d columns, bound to the first paint\n", rows, kColumnCount);
    std::printf("  SQLite scan into variants (reference) %9.1f ms\n", sqlite);
    std::printf("  buffer path (reference)               %9.1f ms\n", buffer);
    std::printf("  ADO path                              %9.1f ms  / buffer %.2f  / SQLite %.2f\n", adoPath,
                adoPath / buffer, adoPath / sqlite);
    Targets.Holds("the ADO and buffer paths hold the same cells", samePaths);
    Targets.AtMost("ADO path / buffer path", adoPath / buffer, 0.8);
    Targets.AtMost("ADO path / SQLite scan", adoPath / sqlite, 2.0);
    buffered.Grid->SetDataSet(nullptr);
    fast.Grid->SetDataSet(nullptr);
  }
  Targets.Finish();
  return rc;
}
