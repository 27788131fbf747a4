// The business grid's master-data class filter ("按[...]类过滤(&J)") and the
// values its filter compares.
//
// The classes a column offers are collected once from the rows (the
// parent of each row's record, upper case, in the order of the records'
// user codes) and kept until the filter or the binding changes. The
// user's choice becomes one OR group of LIKE "<class>%" conditions inside
// the grid's filter, ANDed with the rest; a second choice for the same
// column replaces its group.
//
// A column that names a record of another kind (a referring column) is
// filtered by that record's class: its class conditions compare the
// referred record's typeid, through a key column of the grid that the user
// never sees, because the column's own filter value is the referred
// record's full name (which the ordinary filter dialog compares) and no
// full name starts with a class id. A typeid that is no whole number of
// levels names no class and is not offered.
//
// Groups are recognised by their link object: the grid keeps every
// TFilterItem it attached and looks a link object up among them, so a
// link object someone else attached is never taken for one of ours.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "bizgrid/RkBasicFilterUnit.h"
#include "bizgrid/rkgridsclass.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Overrides.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool IsFilterKind(TBasicType AKind) {
  return AKind != TBasicType::btNo && AKind != TBasicType::btNType && AKind != TBasicType::btAll;
}

// A typeid made of whole levels; blanks count as none.
bool IsLevelId(TBasicType AKind, const String& AId) {
  const size_t level = size_t(std::max<Integer>(GetBGFuncs().GetBLevelLen(AKind), 1));
  return !AId.empty() && AId.size() % level == 0 && AId.find(' ') == String::npos;
}

}  // namespace

TStringList* TRkBandGrid::BasicFilterList(TBasicType AKind) const {
  const size_t k = size_t(AKind);
  return k < FBasicFilterList.size() ? FBasicFilterList[k].get() : nullptr;
}

TStringList* TRkBandGrid::BSFilterList(TFieldsList AField) const {
  const size_t f = size_t(AField);
  return f < FBSFilterList.size() ? FBSFilterList[f].get() : nullptr;
}

TFilterItem* TRkBandGrid::FindFilterItem(TObject* ALink) const {
  if (!ALink) return nullptr;
  for (const auto& item : FFilterItems)
    if (item.get() == ALink) return item.get();
  return nullptr;
}

void TRkBandGrid::ClearBasicFilterList() {
  for (auto& list : FBasicFilterList) list.reset();
  for (auto& list : FBSFilterList) list.reset();
}

void TRkBandGrid::DoFilterChanged() {
  ClearBasicFilterList();
  if (!OnAfterRowChanged) return;
  const Integer row = GetSelectedRowIndex();
  const Integer record = row >= 0 ? RowIndexToBackIndex(row) : -1;
  if (record != FLastRecordIndex) OnAfterRowChanged(row);
}

String TRkBandGrid::KindCaption(TBasicType ABasicType) {
  String name = FColumnConfig->DevSetFullName(ABasicType);
  if (name.empty()) name = GetBGFuncs().GetBasicTypeCaption(ABasicType);
  return name;
}

String TRkBandGrid::GetBasicFilterName(TBasicType ABasicType) { return "按[" + KindCaption(ABasicType) + "]类过滤"; }

void TRkBandGrid::DoShowBasicFilter(TgaColumn* AColumn) {
  if (!AColumn) return;
  CheckBrowseMode();
  DoBasicFilter(FColumnConfig->GridFieldTypeByColumn(dynamic_cast<TvqCustomStdColumn*>(AColumn)));
}

// The record's typeid of a kind, read by record (a filter reads records
// that no row shows).
String TRkBandGrid::RecordTypeId(TBasicType AKind, Integer ARecordIndex) {
  if (TvqCustomStdColumn* c = FTypeidColumn[size_t(AKind)]) {
    const String id = CellText(c, ARecordIndex);
    if (!id.empty()) return id;
  }
  if (TvqCustomStdColumn* c = FRecColumn[size_t(AKind)]) {
    const Integer rec = VariantToInt(CellValueOfRecord(c, ARecordIndex));
    if (rec > 0) return GetLocalTypeID(AKind, rec);
  }
  return String();
}

// The typeid of the record a referring column names for a record.
String TRkBandGrid::ReferredTypeId(const TGridFieldType& AEntry, Integer ARecordIndex) {
  const TBasicType own = GetBGFuncs().GetBasicTypeByField(AEntry.FieldsList);
  String referring;
  if (GetBGFuncs().isMustUseRecAsID(own)) {
    TvqCustomStdColumn* c = FRecColumn[size_t(own)];
    const Integer rec = c ? VariantToInt(CellValueOfRecord(c, ARecordIndex)) : 0;
    if (rec < 1) return String();
    referring = GetLocalValue(AEntry.FieldsList, rec);
  } else {
    const String id = RecordTypeId(own, ARecordIndex);
    if (id.empty()) return String();
    referring = GetLocalValue(AEntry.FieldsList, id);
  }
  const Integer rec = StrToIntDef(referring, 0);
  if (rec <= 0) return String();
  return GetLocalValue(GetBGFuncs().GetTypeidField(AEntry.BasicTypeOther), rec);
}

TStringList* TRkBandGrid::BuildClassList(const TGridFieldType& AEntry, bool ABs, TBasicType AKind,
                                         bool AAllRecords) {
  struct TFound {
    String Key, Id;
  };
  std::vector<TFound> found;
  // Rows repeat few classes: a class is looked up (its upper-case form,
  // its record's code) only the first time its id is met as written.
  std::unordered_set<String> seenAsWritten, seen;
  const size_t levelLen = size_t(std::max<Integer>(GetBGFuncs().GetBLevelLen(AKind), 1));
  const TFieldsList codeField = GetBGFuncs().GetUsercodeField(AKind);
  TvqCustomStdColumn* recColumn = FRecColumn[size_t(AKind)];
  TgaDbGridDataController* controller = DataController();
  const Integer count = AAllRecords ? controller->GetRecordCount() : GetDataRowCount();
  // Without grouping every row shows a record: no row object is made to
  // ask each one.
  const bool everyRowARecord = controller->DataControllerInfo()->GroupingFieldList()->Count() == 0;
  for (Integer i = 0; i < count; ++i) {
    if (!AAllRecords && !everyRowARecord && !IsDataRow(i)) continue;
    const Integer record = AAllRecords ? i : controller->GetRowInfo(i).RecordIndex;
    String id;
    if (ABs) id = ReferredTypeId(AEntry, record);
    else if (!AAllRecords && OnGetTypeid) id = GetTypeId(AKind, i);
    else id = RecordTypeId(AKind, record);
    if (!id.empty() && (id.front() == ' ' || id.back() == ' ')) id = Trim(id);
    if (!IsLevelId(AKind, id)) continue;
    String parent = id.size() > levelLen ? id.substr(0, id.size() - levelLen) : id;
    if (!seenAsWritten.insert(parent).second) continue;
    String upper = AnsiUpperCase(parent);
    if (!seen.insert(upper).second) continue;
    String key;
    if (ABs) {
      key = GetLocalValue(codeField, parent);
    } else {
      // The code of the record the row shows, by record number when it has one.
      const Integer rec = recColumn ? VariantToInt(CellValueOfRecord(recColumn, record)) : 0;
      key = rec > 0 ? GetLocalValue(codeField, rec) : GetLocalValue(codeField, id);
    }
    found.push_back({std::move(key), std::move(upper)});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const TFound& a, const TFound& b) { return AnsiCompareText(a.Key, b.Key) < 0; });
  TStringList* list = Create<TStringList>();
  for (const TFound& f : found) list->Add(f.Id);
  return list;
}

// The top-level group of the column's class filter; -1 when none.
Integer TRkBandGrid::ClassFilterGroupOf(TBasicType AKind, TFieldsList AField) {
  ComPtr<IgaFilterList> filter = GetFilter();
  for (Integer i = 0; filter && i < filter->GetCount(); ++i) {
    TFilterItem* own = FindFilterItem(filter->GetItems(i)->GetLinkObject());
    if (own && own->isBasicFilter && own->basictype == AKind && own->fieldList == AField) return i;
  }
  return -1;
}

void TRkBandGrid::DoBasicFilter(const TGridFieldType& AGridFieldType) {
  const bool bs = isBsBase(AGridFieldType);
  const TBasicType kind = bs ? AGridFieldType.BasicTypeOther : GetBGFuncs().GetBasicTypeByField(AGridFieldType.FieldsList);
  TOwned<TStringList>* slot = nullptr;
  if (bs) {
    if (FBSFilterList.empty()) FBSFilterList.resize(FieldsListCount);
    slot = &FBSFilterList[size_t(AGridFieldType.FieldsList)];
  } else {
    slot = &FBasicFilterList[size_t(kind)];
  }
  // While the column's own classes filter the rows, its choice is made
  // again over every record: the shown rows would offer only the classes
  // already chosen, and a new choice could never widen the last one.
  const TFieldsList groupField = bs ? AGridFieldType.FieldsList : GetBGFuncs().GetTypeidField(kind);
  const bool rechoose = ClassFilterGroupOf(kind, groupField) >= 0;
  if ((!*slot || rechoose) && IsFilterKind(kind)) slot->reset(BuildClassList(AGridFieldType, bs, kind, rechoose));
  if (!*slot || (*slot)->Count() == 0) {
    slot->reset();
    AssertCust(false, "当前表格中该基本信息内容为空，不能使用基本信息过滤。");
    return;
  }
  TStringList* classes = slot->get();
  std::vector<TBasicFilterData> data;
  bool ok = false;
  const Integer n = GetBasicFilter(GetBasicFilterName(kind), this, kind, classes, data, ok, OnRKFormShow());
  if (n > 0 && ok) {
    ApplyClassFilter(AGridFieldType, bs, kind, data, classes);
    return;
  }
  // The list may have gone with a filter change while the dialog was open.
  if (TStringList* list = bs ? BSFilterList(AGridFieldType.FieldsList) : BasicFilterList(kind))
    for (Integer i = 0; i < list->Count(); ++i) list->PutObject(i, nullptr);
}

void TRkBandGrid::ApplyClassFilter(const TGridFieldType& AEntry, bool ABs, TBasicType AKind,
                                   const std::vector<TBasicFilterData>& AData, TStringList* AClasses) {
  TgaColumn* column = ClassKeyColumn(AEntry, ABs, AKind);
  if (!column) return;
  // Which group is this column's: a referring column's own field keeps it
  // apart from the referred kind's typeid column.
  const TFieldsList field = ABs ? AEntry.FieldsList : AData[0].FieldsList;
  String name = GetBasicFilterName(AKind) + ":";
  const TFieldsList nameField = GetBGFuncs().GetFullNameField(AKind);
  for (const TBasicFilterData& d : AData) {
    const String prefix = d.FilterString.substr(0, d.FilterString.size() - 1);
    name += GetLocalValue(nameField, prefix) + ",";
  }
  (void)AClasses;
  ComPtr<IgaFilterList> filter = GetFilter();
  filter->BeginUpdate();
  try {
    const Integer old = ClassFilterGroupOf(AKind, field);
    if (old >= 0) {
      TFilterItem* own = FindFilterItem(filter->GetItems(old)->GetLinkObject());
      filter->Delete(old);
      std::erase_if(FFilterItems, [own](const auto& p) { return p.get() == own; });
    }
    filter->SetBoolOperatorKind(TvqFilterBoolOperatorKind::fboAnd);
    ComPtr<IgaFilterList> group = filter->AddItemList(TvqFilterBoolOperatorKind::fboOr);
    FFilterItems.push_back(std::make_unique<TFilterItem>(AKind, field, true, String(), String()));
    ComPtr<IgaFilterItem> self = group->GetFilterItem();
    self->SetOptions(TvqFilterItemOptions{TvqFilterItemOption::fioCanDelete});
    self->SetLinkObject(FFilterItems.back().get());
    self->SetName(name);
    for (const TBasicFilterData& d : AData)
      group->AddItem(column, TvqFilterOperatorKind::foLike, Variant(d.FilterString), d.FilterString);
    filter->SetActive(true);
  } catch (...) {
    filter->EndUpdate();
    throw;
  }
  filter->EndUpdate();
}

// ---- the menu ---------------------------------------------------------------------------------

// ---- filter values ----------------------------------------------------------------------------

void TRkBandGrid::GetFilterDataValue(void* AArgs) {
  TvqCustomStdGrid::GetFilterDataValue(AArgs);
  auto* args = static_cast<TvqAssignValueArgs*>(AArgs);
  TgaColumn* column = args->Column;
  const Integer record = args->RecordIndex;
  if (!column || record < 0) return;
  if (const TBSKey* key = BSKeyOf(column)) {
    // A kind's key column compares the stored ids.
    if (!key->Referring) return;
    const TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetItemIndexByField(key->Field));
    args->Value = e ? Variant(AnsiUpperCase(ReferredTypeId(*e, record))) : Variant::Null();
    return;
  }
  const TGridFieldType* e = FColumnConfig->Item(FColumnConfig->GetIndexByColumn(column));
  if (!e) return;
  const TFieldsList f = e->FieldsList;
  // A typeid column compares the stored id (its text is the id itself).
  if (GetBGFuncs().IsTypeIdField(f)) {
    args->Value = Variant(AnsiUpperCase(CellText(column, record)));
    return;
  }
  String text;
  DoGetDisplayColumnText(column, text, record);
  if (e->SelectData) {
    args->Value = Variant(text);
    return;
  }
  const TgaFilterFieldType type = column->GetFilterFieldType();
  if (type == TgaFilterFieldType::fdDatetime) {
    TDateTime d;
    if (!text.empty() && TryStrToDateTime(text, d)) args->Value = Variant::FromDate(std::trunc(d));
    else args->Value = Variant::Null();
    return;
  }
  if (type == TgaFilterFieldType::fdNumeric && GetBGFuncs().IsNotBasicField(f)) {
    const Variant v = CellValueOfRecord(column, record);
    args->Value = v.IsNull() || v.IsEmpty() ? Variant(0) : v;
    return;
  }
  if (isBsBase(*e)) {
    const String id = ReferredTypeId(*e, record);
    const String name = id.empty() ? String() : GetLocalValue(GetBGFuncs().GetFullNameField(e->BasicTypeOther), id);
    args->Value = Variant(name.empty() ? text : name);
    return;
  }
  args->Value = Variant(text);
}

// ---- key columns --------------------------------------------------------------------------------

// The conditions of a class filter stand on a column of the grid's own that
// the user never sees. For a column of the kind it reads the typeid field
// as stored and has no display text, so that the data layer compares the
// stored ids without a display text made per row. For a referring column
// its filter value is the typeid of the record the column names.
TgaColumn* TRkBandGrid::ClassKeyColumn(const TGridFieldType& AEntry, bool ABs, TBasicType AKind) {
  const TFieldsList field = ABs ? AEntry.FieldsList : GetBGFuncs().GetTypeidField(AKind);
  for (const TBSKey& k : FBSKeys)
    if (k.Field == field && k.Column) return k.Column;
  String fieldName, caption;
  if (ABs) {
    caption = AEntry.DisplayCaption + "类";
  } else {
    TvqCustomStdColumn* typeidColumn = FTypeidColumn[size_t(AKind)];
    if (!typeidColumn) typeidColumn = StdColumn(field);
    if (!typeidColumn || typeidColumn->GetFieldName().empty()) return nullptr;
    fieldName = typeidColumn->GetFieldName();
    caption = GetBasicFilterName(AKind);
  }
  // The column is laid out and given its field before the filter reads
  // it: left to the message loop it would have no values while the filter
  // is judged, and the form would hear of a grid without rows.
  TvqCustomStdColumn* column = nullptr;
  BeginLayout();
  {
    auto laidOut = Finally([this] { EndLayout(); });
    column = Columns()->Add(caption, fieldName, TFieldType::ftString, 0, false);
  }
  if (!column) return nullptr;
  RkDataController()->ProcessPendingChanges();
  column->SetFilterFieldType(TgaFilterFieldType::fdText);
  if (!ABs && column->DataField()) column->DataField()->SetOnGetDisplayTextEvent(TvqGetDisplayTextEvent());
  FBSKeys.push_back({field, column, ABs});
  return column;
}

// A kind's key reads the typeid field as stored and the grid's filter
// value leaves it to the storage (see GetFilterDataValue), unless a grid
// class below fills filter values its own way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
bool TRkBandGrid::IsStoredClassKey(TgaColumn* AColumn) {
  const TBSKey* key = BSKeyOf(AColumn);
  return key && !key->Referring && !Overrides<&TRkBandGrid::GetFilterDataValue>(this);
}
#pragma GCC diagnostic pop

bool TrkBandGridController::FilterValueIsStored(TvqCustomDataField* AField) {
  auto* grid = dynamic_cast<TRkBandGrid*>(Grid());
  auto* column = AField ? dynamic_cast<TgaColumn*>(AField->Item()) : nullptr;
  return grid && column && grid->IsStoredClassKey(column);
}

// A kind's key holds the typeid as loaded with the rows; a value set on the
// column it was made from (or any other bound to that dataset field) would
// leave the key's cell behind, and the filter would judge the record by
// its old typeid.
void TRkBandGrid::KeepClassKeysInStep(Integer ARecordIndex, TvqCustomDataField* AField) {
  if (FBSKeys.empty() || !AField) return;
  auto* source = dynamic_cast<TgaColumn*>(AField->Item());
  if (!source || source->GetFieldName().empty() || BSKeyOf(source)) return;
  TgaDbGridDataController* controller = DataController();
  for (const TBSKey& k : FBSKeys) {
    if (k.Referring || !k.Column || !k.Column->DataField() || !SameText(k.Column->GetFieldName(), source->GetFieldName()))
      continue;
    controller->SetValue(ARecordIndex, k.Column->DataField()->Index(), controller->GetStoredValue(ARecordIndex, AField));
  }
}

void TrkBandGridController::SetValue(Integer ARecordIndex, Integer AItemIndex, Variant& AValue) {
  TvqStdGridController::SetValue(ARecordIndex, AItemIndex, AValue);
  if (auto* grid = dynamic_cast<TRkBandGrid*>(Grid())) grid->KeepClassKeysInStep(ARecordIndex, Fields()->Items(AItemIndex));
}

const TRkBandGrid::TBSKey* TRkBandGrid::BSKeyOf(TgaColumn* AColumn) const {
  for (const TBSKey& k : FBSKeys)
    if (k.Column == AColumn) return &k;
  return nullptr;
}
