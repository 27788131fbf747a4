// A data controller that loads prepared columns of an integer key, a float,
// a GBK string and a date, walked as a dataset would be walked: the plain
// controller load the data benchmarks measure against.
#pragma once

#include <cstdint>
#include <vector>

#include "griddata/uvqDbHelper.h"

struct TBenchColumns {
  std::vector<int32_t> Id;
  std::vector<double> Amount;
  std::vector<String> Name;  // GBK
  std::vector<double> Day;
};

// The columns the controllers below load; set before a controller is made.
inline TBenchColumns* gBenchColumns = nullptr;

class TArrayProvider : public TvqCustomDataProvider {
 public:
  using TvqCustomDataProvider::TvqCustomDataProvider;
  void First() override {
    TvqCustomDataProvider::First();
    Pos = 0;
  }
  void Next() override { ++Pos; }
  bool IsEOF() override { return size_t(Pos) >= gBenchColumns->Id.size(); }
  int Pos = 0;
};

class TArrayReader : public TvqValueDefReader {
 public:
  explicit TArrayReader(TvqCustomDataController* c) : C(c) {}
  Variant GetValue(TvqValueDef* vd) override {
    auto* f = static_cast<TvqCustomDataField*>(vd->LinkObject());
    size_t pos = size_t(static_cast<TArrayProvider*>(C->Provider())->Pos);
    switch (f->Index()) {
      case 0: return Variant(gBenchColumns->Id[pos]);
      case 1: return Variant(gBenchColumns->Amount[pos]);
      case 2: return Variant(gBenchColumns->Name[pos]);
      default: return Variant::FromDate(gBenchColumns->Day[pos]);
    }
  }
  TvqCustomDataController* C;
};

class TArrayController : public TvqCustomDataController {
 public:
  using TvqCustomDataController::TvqCustomDataController;
  String GetCellText(TvqCustomDataField* f, Integer row) override { return GetDisplayText(GetRowInfo(row).RecordIndex, f); }
  Variant GetCellValue(TvqCustomDataField* f, Integer row) override {
    return GetInternalValue(GetRowInfo(row).RecordIndex, f);
  }
  TvqCustomDataProviderClass GetProviderClass() override {
    return vqClassOf<TvqCustomDataProviderClass, TArrayProvider>();
  }
  TvqValueDefReaderClass GetValueDefReaderClass() override {
    return [](TvqCustomDataController* c) -> TvqValueDefReader* { return Create<TArrayReader>(c); };
  }
};
