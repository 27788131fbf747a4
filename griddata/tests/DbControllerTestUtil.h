// A dataset-bound controller as the grid sets it up: cells are the stored
// values, and the provider counts the storage loads.
#pragma once

#include "griddata/uvqDbGridsHelper.h"

// Counts the storage loads (each one freezes the provider once).
class TCountingProvider : public TgaDbGridDataProvider {
 public:
  using TgaDbGridDataProvider::TgaDbGridDataProvider;
  void Freeze() override {
    ++Loads;
    TgaDbGridDataProvider::Freeze();
  }
  Integer Loads = 0;
};

// The grid's side of the controller: cells are the stored values.
class TTestDbController : public TvqDbDataController {
 public:
  using TvqDbDataController::TvqDbDataController;
  TvqCustomDataProviderClass GetProviderClass() override {
    return vqClassOf<TvqCustomDataProviderClass, TCountingProvider>();
  }
  Integer Loads() const { return static_cast<TCountingProvider*>(Provider())->Loads; }
  String GetCellText(TvqCustomDataField* AField, Integer ARowIndex) override {
    return GetDisplayText(GetRowInfo(ARowIndex).RecordIndex, AField);
  }
  Variant GetCellValue(TvqCustomDataField* AField, Integer ARowIndex) override {
    return GetInternalValue(GetRowInfo(ARowIndex).RecordIndex, AField);
  }
};
