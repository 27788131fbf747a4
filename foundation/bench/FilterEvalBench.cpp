// Throughput of the formula language and the filter criteria: a parsed
// formula of about ten nodes evaluated per row, a filter of three
// conditions per row, and the parse time of a formula. Rows per second are
// reported as rate counters. Each run is short by default.
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/Units.h"
#include "foundation/uvqExpressions.h"
#include "foundation/uvqFilter.h"
#include "platform/Units.h"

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

void Setup() {
  static bool ready = false;
  if (ready) return;
  PlatformInitialize();
  FoundationInitialize();
  GRows = new TRows;
  ready = true;
}

void BM_FormulaPerRow(benchmark::State& state) {
  Setup();
  TResolver r;
  TvqExpressionPtr e = CreateExpression(kFormula, TIdentifierFunction(&r, &TResolver::Resolve));
  double sum = 0;
  for (auto _ : state) {
    for (GRow = 0; GRow < kRows; ++GRow) sum += e->AsFloat();
  }
  benchmark::DoNotOptimize(sum);
  state.counters["rows/s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FilterPerRow(benchmark::State& state) {
  Setup();
  TBenchField price(0), qty(1), name(2);
  TOwned<TBenchCriteria> c = MakeOwned<TBenchCriteria>();
  c->AddItem(nullptr, &price, TvqFilterOperatorKind::foGreater, 10, "10");
  c->AddItem(nullptr, &qty, TvqFilterOperatorKind::foBetween, VarArrayOf({2, 9}), "2;9");
  c->AddItem(nullptr, &name, TvqFilterOperatorKind::foLike, "%rin%", "%rin%");
  Integer passed = 0;
  for (auto _ : state) {
    for (Integer row = 0; row < kRows; ++row) passed += c->DoFilterData(row);
  }
  benchmark::DoNotOptimize(passed);
  state.counters["rows/s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FormulaParse(benchmark::State& state) {
  Setup();
  TResolver r;
  for (auto _ : state) {
    TvqExpressionPtr e = CreateExpression(kFormula, TIdentifierFunction(&r, &TResolver::Resolve));
    benchmark::DoNotOptimize(e.get());
  }
  state.counters["parses/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_FormulaPerRow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterPerRow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaParse)->MinTime(0.05);
BENCHMARK_MAIN();
