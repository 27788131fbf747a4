// Grid expressions over one million records of a data controller, each
// beside a plain C++ loop over the same values (the reference):
// - "Qty * Price" through CalcAsFloat for every record;
// - a running total, a calculated column "GetCellValue(Total, CurRowIndex
//   - 1) + Amount", asked for the last row first (the whole chain, finished
//   bottom-up past the recursion bound) and then read for every row.
// Each figure prints rows per second, the reference's time and the ratio
// (ours / reference). Target: the running total at most 10 times its loop
// (a chain re-evaluated per row would cost thousands), each side's sums
// equal to the reference's; the ratio of the single product is shown, not
// judged (the loop is a memory read). The run ends with the closing line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "griddata/bench/BenchUtil.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/uvqExpressionCalculator.h"

namespace {

constexpr int kRecords = 1000000;

struct Source {
  std::vector<double> Qty, Price, Amount;
};
Source* gSource = nullptr;

// Walks the source's rows while the controller loads.
class TBenchProvider : public TvqCustomDataProvider {
 public:
  using TvqCustomDataProvider::TvqCustomDataProvider;
  bool IsActive() override { return true; }
  void First() override {
    TvqCustomDataProvider::First();
    Pos = 0;
  }
  void Next() override { ++Pos; }
  bool IsEOF() override { return Pos >= kRecords; }
  Integer Pos = 0;
};

class TBenchReader : public TvqValueDefReader {
 public:
  explicit TBenchReader(TvqCustomDataController* AController) : FController(AController) {}
  Variant GetValue(TvqValueDef* AValueDef) override {
    auto* field = dynamic_cast<TvqCustomDataField*>(AValueDef->LinkObject());
    const size_t row = size_t(static_cast<TBenchProvider*>(FController->Provider())->Pos);
    switch (field ? field->Index() : -1) {
      case 0: return gSource->Qty[row];
      case 1: return gSource->Price[row];
      case 2: return gSource->Amount[row];
      default: return Variant::Null();
    }
  }
  String GetDisplayText(TvqValueDef* AValueDef) override { return VarToStr(GetValue(AValueDef)); }

 private:
  TvqCustomDataController* FController;
};

class TBenchController : public TvqCustomDataController {
 public:
  using TvqCustomDataController::TvqCustomDataController;
  String GetCellText(TvqCustomDataField* AField, Integer ARowIndex) override {
    return GetDisplayText(GetRowInfo(ARowIndex).RecordIndex, AField);
  }
  Variant GetCellValue(TvqCustomDataField* AField, Integer ARowIndex) override {
    if (ARowIndex < 0) return Variant::Null();
    return GetInternalValue(GetRowInfo(ARowIndex).RecordIndex, AField);
  }
  TvqCustomDataProviderClass GetProviderClass() override {
    return vqClassOf<TvqCustomDataProviderClass, TBenchProvider>();
  }
  TvqValueDefReaderClass GetValueDefReaderClass() override {
    return [](TvqCustomDataController* c) -> TvqValueDefReader* { return Create<TBenchReader>(c); };
  }
};

class TColumn : public TObject {};

struct World {
  Source Data;
  TOwned<TBenchController> C{Create<TBenchController>(nullptr)};
  std::vector<TOwned<TColumn>> Columns;
  TOwned<TvqExprCalculator> Calc{Create<TvqExprCalculator>(C.get())};

  World() {
    TBenchRandom next;
    for (int i = 0; i < kRecords; ++i) {
      Data.Qty.push_back(double(1 + next() % 50));
      Data.Price.push_back(double(next() % 100000) / 100.0);
      Data.Amount.push_back(double(next() % 10000) / 100.0);
    }
    gSource = &Data;
    for (const char* name : {"Qty", "Price", "Amount", "Total"}) {
      Columns.push_back(MakeOwned<TColumn>());
      TvqCustomDataField* f = C->AddColumn(Columns.back().get());
      f->SetFieldName(name);
      f->SetFieldType(TFieldType::ftFloat);
    }
    Calc->OnParseIdentifier = TIdentifierFunction(this, &World::ParseIdentifier);
    TvqCustomDataProvider* p = C->Provider();
    p->SetActiveChanging(true);
    p->ActiveChanged(true);
    p->SetActiveChanging(false);
  }

  TvqExpression* ParseIdentifier(const String& AName, TvqParameterList* AParams) {
    if (!AParams)
      for (Integer i = 0; i < C->Fields()->ItemCount(); ++i)
        if (SameText(C->Fields()->Items(i)->FieldName(), AName)) return Create<TvqDbFieldExpr>(Calc.get(), C->Fields()->Items(i));
    return Calc->ParseFunction(AName, AParams);
  }
  void OnCalcValue(TvqValueDef* Sender, Integer ARecordIndex, Variant& AValue) {
    auto* field = static_cast<TvqCustomDataField*>(Sender->LinkObject());
    AValue = Calc->CalcAsFloat(ARecordIndex, field->ValueExpr());
  }
};

World* gWorld = nullptr;

// What main judges once the benchmarks ran: whether each side agreed with
// its reference, and the running total's ratio (negative until measured).
bool gProductsAgree = false, gTotalsAgree = false;
double gRunningRatio = -1;

// The language computes in extended precision; the reference in double.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

void Report(benchmark::State& state, const char* stage, double oursMs, double referenceMs) {
  state.counters["rows_per_s"] = oursMs > 0 ? kRecords / (oursMs / 1000.0) : 0;
  state.counters["reference_ms"] = referenceMs;
  state.counters["ratio"] = referenceMs > 0 ? oursMs / referenceMs : 0;
  state.SetLabel(stage);
}

void BM_CalcAsFloat(benchmark::State& state) {
  World& w = *gWorld;
  TvqExpressionPtr e = w.Calc->Parse("Qty * Price");
  if (!e) {
    state.SkipWithError("the expression does not parse");
    return;
  }
  double ours = 0, sum = 0;
  for (auto _ : state) {
    double t = NowMs();
    for (Integer r = 0; r < kRecords; ++r) sum += w.Calc->CalcAsFloat(r, e.get());
    ours = NowMs() - t;
  }
  double t = NowMs();
  double reference = 0;
  for (size_t r = 0; r < size_t(kRecords); ++r) {
    reference += w.Data.Qty[r] * w.Data.Price[r];
    benchmark::ClobberMemory();
  }
  const double referenceMs = NowMs() - t;
  gProductsAgree = Near(sum, reference);
  if (!gProductsAgree) state.SkipWithError("the sums differ");
  Report(state, "CalcAsFloat of Qty * Price", ours, referenceMs);
}

void BM_RunningTotal(benchmark::State& state) {
  World& w = *gWorld;
  TvqCustomDataField* total = w.C->Fields()->Items(3);
  TvqExpressionPtr e = w.Calc->Parse("GetCellValue(Total, CurRowIndex - 1) + Amount");
  if (!e) {
    state.SkipWithError("the expression does not parse");
    return;
  }
  total->SetValueExpr(e.release());
  total->SetOnGetValueEvent(TvqGetValueEvent(&w, &World::OnCalcValue));
  double ours = 0, last = 0, check = 0;
  for (auto _ : state) {
    double t = NowMs();
    last = w.C->GetCellValue(total, kRecords - 1).AsDouble();
    for (Integer r = 0; r < kRecords; ++r) check += w.C->GetCellValue(total, r).AsDouble();
    ours = NowMs() - t;
  }
  double t = NowMs();
  std::vector<double> totals(static_cast<size_t>(kRecords));
  double running = 0, referenceCheck = 0;
  for (size_t r = 0; r < size_t(kRecords); ++r) {
    totals[r] = running += w.Data.Amount[r];
    benchmark::ClobberMemory();
  }
  for (double v : totals) referenceCheck += v;
  const double referenceMs = NowMs() - t;
  gTotalsAgree = Near(last, running) && Near(check, referenceCheck);
  gRunningRatio = referenceMs > 0 ? ours / referenceMs : 0;
  if (!gTotalsAgree) state.SkipWithError("the totals differ");
  Report(state, "running total over every row", ours, referenceMs);
}

}  // namespace

BENCHMARK(BM_CalcAsFloat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunningTotal)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const int rc = RunWorldBenchmarks(argc, argv, gWorld);
  if (rc != 0) return rc;
  TBenchTargets targets;
  targets.Holds("CalcAsFloat sums what the loop sums", gProductsAgree);
  targets.Holds("the running totals equal the loop's", gTotalsAgree);
  targets.Holds("the running total was measured", gRunningRatio >= 0);
  if (gRunningRatio >= 0) targets.AtMost("running total / its loop", gRunningRatio, 10.0);
  return targets.Finish();
}
