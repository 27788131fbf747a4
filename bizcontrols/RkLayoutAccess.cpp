/*
 * Looks up rows in one layout table that the host fills through an event. The first look-up loads
 * it through EnsureLoaded, and later ones reuse it until RefreshData. A look-up first checks its
 * columns with HasColumns, then reads inside WithFilter. The look-ups share one dataset with its
 * filter and cursor, so a reader must not start another look-up on it: the inner one would clear
 * the outer filter.
 */
#include "bizcontrols/RkLayoutAccess.h"

#include "bizcontrols/rkGFunc.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Numbers.h"

// O'Neil becomes 'O''Neil', and an empty text becomes ''.
String rkfilter::Quoted(const String& AText) {
  String r = "'";
  for (char c : AText) {
    r += c;
    if (c == '\'') r += '\'';
  }
  return r + "'";
}

// A null or closed dataset fails before any column is looked for, so after a true answer callers
// can read the listed columns by name.
bool rkfilter::HasColumns(TDataSet* ADataSet, std::initializer_list<const char*> AColumns) {
  if (!ADataSet || !ADataSet->Active()) return false;
  for (const char* c : AColumns)
    if (!ADataSet->FindField(c)) return false;
  return true;
}

// ---- TDSFFieldClass -------------------------------------------------------

TDSFField TDSFFieldClass::GetDSFField(Integer AIndex) const {
  // The lower bound is tested before the cast, which would turn -1 into a huge index.
  return AIndex >= 0 && AIndex < FCount ? FDSFField[size_t(AIndex)] : TDSFField{};
}

void TDSFFieldClass::Add(const TDSFField& AField) {
  FDSFField.push_back(AField);
  // Kept in step with the vector, because GetDSFField checks its index against this count.
  ++FCount;
}

TDSFField TDSFFieldClass::GetDSFFieldByDataBaseName(const String& AName) const {
  for (const TDSFField& f : FDSFField)
    if (f.ColumnName == AName) return f;
  return TDSFField{};
}

// ---- TRkLayoutAccess ------------------------------------------------------

TRkLayoutAccess::TRkLayoutAccess(TComponent* owner)
    : TComponent(owner), FDataSet(Create<TClientDataSet>(this)), FBusinessDataSet(Create<TClientDataSet>(this)) {}

void TRkLayoutAccess::LoadLayout() {
  if (FLoadLayout) FLoadLayout(this, FDataSet);
  // Set even with no handler assigned, so a handler assigned after the first look-up takes effect
  // only at RefreshData. If the first load raises, the flag stays false and the next look-up tries
  // again.
  FIsInitData = true;
}

void TRkLayoutAccess::EnsureLoaded() {
  if (!FIsInitData) LoadLayout();
}

void TRkLayoutAccess::RefreshData() {
  LoadLayout();
  if (FLoadBusinessData) FLoadBusinessData(FBusinessDataSet);
  FIsInitParam = true;
}

Variant TRkLayoutAccess::LayoutDataSet() {
  EnsureLoaded();
  return FDataSet->Data();
}

Integer TRkLayoutAccess::GetBasicTypeOther(Integer AGroupID, const String& AControlName) {
  EnsureLoaded();
  Integer result = 0;
  if (!rkfilter::HasColumns(FDataSet, {"GroupID", "ControlName", "BasicTypeOther"})) return result;
  // Group 3 and control Kind give " GroupID = 3 AND ControlName= 'ed_Kind'"; if several rows
  // match, the first is read.
  rkfilter::WithFilter(FDataSet,
                       " GroupID = " + IntToStr(AGroupID) + " AND ControlName= " + rkfilter::Quoted("ed_" + AControlName),
                       [&] {
                         if (!FDataSet->IsEmpty()) result = FDataSet->FieldByName("BasicTypeOther")->AsInteger();
                       });
  return result;
}

Integer TRkLayoutAccess::GetBasicTypeOther(Integer AGroupID, TFieldsList AField) {
  EnsureLoaded();
  Integer result = 0;
  if (!rkfilter::HasColumns(FDataSet, {"GroupID", "BasicType", "FieldsList", "BasicTypeOther"})) return result;
  TrkBasicGFunctions& cat = GetBGFuncs();
  // The always-true term gives the AND parts below something to follow when no group is asked for.
  String filter = AGroupID == 0 ? String(" 1 = 1 ") : " GroupID = " + IntToStr(AGroupID);
  // A layout row holds a field as the pair BasicType and FieldsList, so the catalogue supplies
  // both halves from AField.
  filter += " AND BasicType=" + IntToStr(Integer(cat.GetBasicTypeByField(AField))) +
            " AND FieldsList=" + IntToStr(cat.GetOffSetOrFieldsList(AField));
  rkfilter::WithFilter(FDataSet, filter, [&] {
    if (!FDataSet->IsEmpty()) result = FDataSet->FieldByName("BasicTypeOther")->AsInteger();
  });
  return result;
}

TDSFFieldClass* TRkLayoutAccess::GetDsfFieldClass(Integer AGroupID) {
  EnsureLoaded();
  auto* list = Create<TDSFFieldClass>();
  if (!rkfilter::HasColumns(FDataSet, {"GroupID", "ControlName", "FieldDataType", "Length", "Digit", "NumberType",
                                       "BasicType", "FieldsList", "BasicTypeOther"}))
    return list;
  // Until it is returned the list belongs to this method, so an exception from a field read or the
  // catalogue must free it before going on.
  try {
    TrkBasicGFunctions& cat = GetBGFuncs();
    rkfilter::WithFilter(FDataSet, " GroupID = " + IntToStr(AGroupID), [&] {
      auto at = [&](const char* name) { return FDataSet->FieldByName(name)->AsInteger(); };
      for (FDataSet->First(); !FDataSet->Eof(); FDataSet->Next()) {
        TDSFField f;
        f.GroupID = AGroupID;
        f.FieldDataType = at("FieldDataType");
        f.Length = at("Length");
        f.Digit = at("Digit");
        f.BasicTypeOther = at("BasicTypeOther");
        Integer numberType = at("NumberType");
        // A stored -1 becomes 0 without asking the catalogue; other numbers are converted under
        // btNType.
        f.NumberType = numberType == -1 ? 0
                                        : Integer(cat.GetOffSetOrFieldsList(Integer(TBasicType::btNType), numberType));
        f.BasicType = at("BasicType");
        // Uses the BasicType read just above, so these two lines must keep their order.
        f.FieldsList = Integer(cat.GetOffSetOrFieldsList(f.BasicType, at("FieldsList")));
        f.ColumnName = FDataSet->FieldByName("ControlName")->AsString();
        list->Add(f);
      }
    });
  } catch (...) {
    list->Free();
    throw;
  }
  return list;
}
