// A small field catalogue for the business controls' tests, and a scope
// that installs a catalogue into BGFuncs and takes it out again.
//
// The fixture is deliberately unlike the product catalogue: three-character
// levels, btAll spanning 2..22 and btPtype 16..23, so a test that passes
// shows the code asked the catalogue rather than assuming its tables.
#pragma once

#include "bizcontrols/rkGFunc.h"

class TFixtureCatalogue : public TrkBasicGFunctions {
 public:
  Integer GetBLevelLen(TBasicType) override { return 3; }
  Integer GetBeginFieldsListOrd(TBasicType ABasicType) override {
    switch (ABasicType) {
      case TBasicType::btAll:
        return 2;
      case TBasicType::btPtype:
        return 16;
      default:
        return 0;
    }
  }
  TFieldsList GetEndFieldList(TBasicType ABasicType) override {
    return ABasicType == TBasicType::btPtype ? TFieldsList::flPPYZJM : TFieldsList::flPUserCode;
  }
  TBasicType GetBasicTypeByField(TFieldsList AField) override {
    return AField >= TFieldsList::flPTypeid && AField <= TFieldsList::flP_B ? TBasicType::btPtype
                                                                            : TBasicType::btNo;
  }
  Integer GetOffSetOrFieldsList(TFieldsList AField) override {
    return Integer(AField) - GetBeginFieldsListOrd(GetBasicTypeByField(AField));
  }
  bool IsNotBasicField(TFieldsList AField) override { return AField == TFieldsList::flNQty; }
};

// Installs the catalogue for the scope; BGFuncs is empty again afterwards.
class ScopedCatalogue {
 public:
  explicit ScopedCatalogue(TrkBasicGFunctions* catalogue) : FCatalogue(catalogue) { BGFuncs = catalogue; }
  ~ScopedCatalogue() {
    BGFuncs = nullptr;
    FreeObject(FCatalogue);
  }
  ScopedCatalogue(const ScopedCatalogue&) = delete;
  ScopedCatalogue& operator=(const ScopedCatalogue&) = delete;

 private:
  TrkBasicGFunctions* FCatalogue;
};
