#include "bizcontrols/rkBasicDataLocal.h"

#include "platform/ui/Grids.h"

String TBasicLocalValue::GetValue(TFieldsList AField) const {
  if (!FValueStrings) return String();
  Integer pos = Integer(AField) - FBeginIndex;
  return pos >= 0 && pos < FValueStrings->Count() ? FValueStrings->Get(pos) : String();
}

TGBasicDataLocalClass::TGBasicDataLocalClass(TComponent* owner)
    : TComponent(owner), FBasicLocalValue(Create<TBasicLocalValue>()) {}

TGBasicDataLocalClass::~TGBasicDataLocalClass() { FreeObject(FBasicLocalValue); }

void TGBasicDataLocalClass::LoadData(TBasicType) {}

String TGBasicDataLocalClass::GetBasicLocalValue(TBasicType, TFieldsList, Integer) { return String(); }

String TGBasicDataLocalClass::GetBasicLocalValue(TFieldsList, Integer) { return String(); }

String TGBasicDataLocalClass::GetBasicLocalValue(TBasicType, TFieldsList, const String&) { return String(); }

String TGBasicDataLocalClass::GetBasicLocalValue(TFieldsList, const String&) { return String(); }

Integer TGBasicDataLocalClass::GetBasicRec(TBasicType, const String&) { return -1; }

String TGBasicDataLocalClass::GetFenClassPath(TFieldsList, const String&) { return String(); }

String TGBasicDataLocalClass::GetFenClassPath(TFieldsList, Integer) { return String(); }

void TGBasicDataLocalClass::Clear() {}

void TGBasicDataLocalClass::ClearByBasicType(TBasicType) {}

void TGBasicDataLocalClass::GetAllSonIDList(TBasicType, const String&, TStrings*) {}

Integer TGBasicDataLocalClass::GetLevelLength(TBasicType, Integer) { return 0; }

Integer TGBasicDataLocalClass::GetCurLevelLen(TBasicType, Integer) { return 0; }

Integer TGBasicDataLocalClass::GetLevel(TBasicType, const String&) { return 0; }

TStringGrid* TGBasicDataLocalClass::Grid(TBasicType ABasicType) {
  TStringGrid*& grid = FGrid[size_t(ABasicType)];
  if (!grid) {
    grid = Create<TStringGrid>(this);
    grid->SetRowCount(1);
  }
  return grid;
}

TStrings* TGBasicDataLocalClass::GetRowList(TBasicType ABasicType, Integer ARow) {
  if (ARow < 1) return nullptr;
  if (FFastLoad) GetBasicLocalValue(ABasicType, GetBGFuncs().GetTypeidField(ABasicType), ARow);
  TStringGrid* grid = FGrid[size_t(ABasicType)];
  if (!grid || ARow >= grid->RowCount()) return nullptr;
  // A rec without a record has no row, and reading must not make one: the
  // row would be an object of the reader's framework copy inside the
  // host's grid, freed by the host after that copy is unloaded.
  return grid->ExistingRow(ARow);
}

TBasicLocalValue* TGBasicDataLocalClass::GetLocalValueClass(TBasicType ABasicType, const String& ATypeID) {
  FBasicLocalValue->SetBeginIndex(GetBGFuncs().GetBeginFieldsListOrd(ABasicType) - 1);
  Integer rec = GetBasicRec(ABasicType, ATypeID);
  if (rec < 0) {
    LoadData(ABasicType);
    rec = GetBasicRec(ABasicType, ATypeID);
  }
  FBasicLocalValue->SetValueStrings(rec < 0 ? nullptr : GetRowList(ABasicType, rec));
  return FBasicLocalValue;
}

TBasicLocalValue* TGBasicDataLocalClass::GetLocalValueClass(TBasicType ABasicType, Integer nRec) {
  FBasicLocalValue->SetBeginIndex(GetBGFuncs().GetBeginFieldsListOrd(ABasicType) - 1);
  TStrings* row = GetRowList(ABasicType, nRec);
  // A rec can be the first look-up of a kind: a kind whose grid holds no
  // record yet is loaded first, as a missing typeid loads it. A loaded kind
  // is not loaded again for a rec it lacks (with FastLoad the host was
  // asked for that record already).
  if (!row && nRec >= 1 && !FFastLoad && !KindHoldsRecords(ABasicType)) {
    LoadData(ABasicType);
    row = GetRowList(ABasicType, nRec);
  }
  FBasicLocalValue->SetValueStrings(row);
  return FBasicLocalValue;
}

bool TGBasicDataLocalClass::KindHoldsRecords(TBasicType ABasicType) const {
  const TStringGrid* grid = FGrid[size_t(ABasicType)];
  return grid && grid->RowCount() > 1;
}
