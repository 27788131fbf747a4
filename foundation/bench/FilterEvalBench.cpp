// Throughput of the formula language and the filter criteria over one
// million rows, each beside SQLite doing the same work over the same rows
// in an in-memory table (loaded untimed): a parsed formula of about ten
// nodes evaluated per row beside SQLite's SUM of the same expression, a
// filter of three conditions per row beside SQLite's COUNT(*) under the
// same WHERE, and the parse of the formula beside SQLite preparing a
// statement of it. Each figure is the best of three runs.
//
// Targets: each at most 1.5 times SQLite; the formula's sum equal to the
// same expression in C++ (the language rounds half to even, SQLite away
// from zero, so SQLite's sum is not compared) and the filter passing the
// rows SQLite counts. The run ends with the closing line of the targets.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "foundation/Units.h"
#include "foundation/uvqExpressions.h"
#include "foundation/uvqFilter.h"
#include "platform/Units.h"
#include "platform/bench/BenchTargets.h"

namespace {

constexpr Integer kRows = 1000000;

// Field values of the rows, read by the formula's identifiers and the
// filter's conditions.
struct TRows {
  std::vector<double> Price, Qty;
  std::vector<Variant> Name;
  TRows() {
    Price.resize(kRows);
    Qty.resize(kRows);
    Name.resize(kRows);
    for (Integer i = 0; i < kRows; ++i) {
      Price[size_t(i)] = (i % 997) * 0.5;
      Qty[size_t(i)] = i % 13;
      Name[size_t(i)] = Variant(i % 3 ? "ASPIRIN" : "VITAMIN C");
    }
  }
};

TRows* GRows = nullptr;
Integer GRow = 0;

class TFieldNode : public TvqFunction {
 public:
  TFieldNode(const std::vector<double>* col) : TvqFunction(nullptr), FCol(col) {}
  double GetAsFloat() override { return (*FCol)[size_t(GRow)]; }
  TExprType GetExprType() override { return TExprType::ttFloat; }

 private:
  const std::vector<double>* FCol;
};

struct TResolver {
  TvqExpression* Resolve(const String& name, TvqParameterList* params) {
    if (params) return nullptr;
    if (name == "PRICE") return Create<TFieldNode>(&GRows->Price);
    if (name == "QTY") return Create<TFieldNode>(&GRows->Qty);
    return nullptr;
  }
};

const char* kFormula = "IF(QTY > 0, PRICE * QTY * (1 - 0.13), 0) + ROUND(PRICE)";

class TBenchField : public TObject {
 public:
  int Column;
  explicit TBenchField(int c) : Column(c) {}
};

class TBenchItem : public TvqFilterCriteriaItem {
 public:
  using TvqFilterCriteriaItem::TvqFilterCriteriaItem;
  Variant GetDataValue(Integer row) override {
    switch (static_cast<TBenchField*>(ItemLink())->Column) {
      case 0: return Variant(GRows->Price[size_t(row)]);
      case 1: return Variant(GRows->Qty[size_t(row)]);
      default: return GRows->Name[size_t(row)];
    }
  }
  String GetFieldCaption() override { return String(); }
  String GetFieldName() override { return String(); }
};

class TBenchCriteria : public TvqFilterCriteria {
 public:
  ComPtr<IgaFilterList> CreateFilterListIntf(TvqFilterCriteriaItemList*) override { return nullptr; }
  String GetIDByItemLink(TObject*) override { return String(); }
  TObject* GetItemLinkByID(const String&) override { return nullptr; }
  TvqFilterCriteriaItemClass GetItemClass() override {
    return [](TvqFilterCriteriaItemList* p, TObject* l, TvqFilterOperatorKind k, const Variant& v,
              const String& d) -> TvqFilterCriteriaItem* { return Create<TBenchItem>(p, l, k, v, d); };
  }
};

double NowMs() { return BenchNowMs(); }

template <class F>
double TimedBest(F&& AStep) {
  return BenchBestOf(3, [&] {
    const double t0 = NowMs();
    AStep();
    return NowMs() - t0;
  });
}

// The same rows in SQLite, and its statements' one value.
struct TSqlite {
  sqlite3* Db = nullptr;
  TSqlite() {
    sqlite3_open(":memory:", &Db);
    sqlite3_exec(Db, "CREATE TABLE t(price REAL, qty REAL, name TEXT)", nullptr, nullptr, nullptr);
    sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?1, ?2, ?3)", -1, &ins, nullptr);
    for (Integer i = 0; i < kRows; ++i) {
      const String name = GRows->Name[size_t(i)].AsString();
      sqlite3_bind_double(ins, 1, GRows->Price[size_t(i)]);
      sqlite3_bind_double(ins, 2, GRows->Qty[size_t(i)]);
      sqlite3_bind_text(ins, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TSqlite() { sqlite3_close(Db); }
  double Value(const char* ASql) {
    sqlite3_stmt* st = nullptr;
    double v = 0;
    if (sqlite3_prepare_v2(Db, ASql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      v = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    return v;
  }
};

const char* kSqlFormula = "CASE WHEN qty > 0 THEN price * qty * (1 - 0.13) ELSE 0 END + round(price)";
const char* kSqlFilter = "price > 10 AND qty BETWEEN 2 AND 9 AND name LIKE '%rin%'";

void Line(const char* AWhat, double AOurs, const char* ARef, double ARefMs) {
  std::printf("%-34s %9.2f ms   %-36s %9.2f ms   ratio %6.2f\n", AWhat, AOurs, ARef, ARefMs, AOurs / ARefMs);
}

void Run(TBenchTargets& ATargets) {
  GRows = new TRows;
  TSqlite sql;
  TResolver r;

  TvqExpressionPtr e = CreateExpression(kFormula, TIdentifierFunction(&r, &TResolver::Resolve));
  double sum = 0;
  const double formula = TimedBest([&] {
    sum = 0;
    for (GRow = 0; GRow < kRows; ++GRow) sum += e->AsFloat();
  });
  double expected = 0;
  for (size_t i = 0; i < size_t(kRows); ++i) {
    const double p = GRows->Price[i], q = GRows->Qty[i];
    expected += (q > 0 ? p * q * (1 - 0.13) : 0) + std::nearbyint(p);
  }
  const std::string sumSql = std::string("SELECT sum(") + kSqlFormula + ") FROM t";
  const double sqlFormula = TimedBest([&] { sql.Value(sumSql.c_str()); });

  TBenchField price(0), qty(1), name(2);
  TOwned<TBenchCriteria> c = MakeOwned<TBenchCriteria>();
  c->AddItem(nullptr, &price, TvqFilterOperatorKind::foGreater, 10, "10");
  c->AddItem(nullptr, &qty, TvqFilterOperatorKind::foBetween, VarArrayOf({2, 9}), "2;9");
  c->AddItem(nullptr, &name, TvqFilterOperatorKind::foLike, "%rin%", "%rin%");
  Integer passed = 0;
  const double filter = TimedBest([&] {
    passed = 0;
    for (Integer row = 0; row < kRows; ++row) passed += c->DoFilterData(row);
  });
  const std::string countSql = std::string("SELECT count(*) FROM t WHERE ") + kSqlFilter;
  double counted = 0;
  const double sqlFilter = TimedBest([&] { counted = sql.Value(countSql.c_str()); });

  // Parses and prepares are short: each figure is a thousand of them.
  const double parse = TimedBest([&] {
    for (int i = 0; i < 1000; ++i) CreateExpression(kFormula, TIdentifierFunction(&r, &TResolver::Resolve));
  });
  const std::string selectSql = std::string("SELECT ") + kSqlFormula + " FROM t";
  const double prepare = TimedBest([&] {
    for (int i = 0; i < 1000; ++i) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(sql.Db, selectSql.c_str(), -1, &st, nullptr);
      sqlite3_finalize(st);
    }
  });

  std::printf("1,000,000 rows; milliseconds, best of 3 runs\n");
  Line("formula per row", formula, "SQLite SUM of the expression", sqlFormula);
  Line("filter of 3 conditions per row", filter, "SQLite COUNT(*) under the WHERE", sqlFilter);
  Line("1,000 parses of the formula", parse, "1,000 prepares of a SELECT of it", prepare);
  std::printf("filter passed %d rows, SQLite counted %.0f\n", passed, counted);
  ATargets.Holds("the formula's sum equals the expression in C++",
                 std::fabs(sum - expected) <= 1e-9 * std::max(1.0, std::fabs(expected)));
  ATargets.Holds("the filter passes the rows SQLite counts", double(passed) == counted);
  ATargets.AtMost("formula per row / SQLite", formula / sqlFormula, 1.5);
  ATargets.AtMost("filter per row / SQLite", filter / sqlFilter, 1.5);
  ATargets.AtMost("formula parse / SQLite prepare", parse / prepare, 1.5);
  delete GRows;
  GRows = nullptr;
}

}  // namespace

int main() {
  PlatformInitialize();
  FoundationInitialize();
  TBenchTargets targets;
  Run(targets);
  FoundationFinalize();
  PlatformFinalize();
  return targets.Finish();
}
