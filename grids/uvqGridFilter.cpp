// The grid filter criteria: conditions over the data controller's fields.
#include "grids/uvqGridFilter.h"

#include "grids/uvqFilterList.h"

// Ties filter conditions to the data controller's fields. The criteria translate between a field
// and its saved identifier, and the items they create read values, captions and names through the
// controller of the criteria that own them. The controller is a plain pointer: the identifier
// lookups answer an empty string or nil without one, while an item with a linked field needs it
// set.
ComPtr<IgaFilterList> TvqGridFilterCriteria::CreateFilterListIntf(TvqFilterCriteriaItemList* AGroup) {
  return ComPtr<IgaFilterList>(Create<TvqFilterListImpl>(AGroup));
}

String TvqGridFilterCriteria::GetIDByItemLink(TObject* ALink) {
  return FDataController ? FDataController->GetItemID(ALink) : String();
}

TObject* TvqGridFilterCriteria::GetItemLinkByID(const String& AID) {
  return FDataController ? FDataController->FindItemByInternalID(AID) : nullptr;
}

TvqFilterCriteriaItemClass TvqGridFilterCriteria::GetItemClass() {
  return [](TvqFilterCriteriaItemList* parent, TObject* itemLink, TvqFilterOperatorKind kind, const Variant& value,
            const String& displayValue) -> TvqFilterCriteriaItem* {
    return Create<TvqGridFilterCriteriaItem>(parent, itemLink, kind, value, displayValue);
  };
}

TvqCustomDataController* TvqGridFilterCriteriaItem::GetDataController() {
  auto* criteria = dynamic_cast<TvqGridFilterCriteria*>(GetCriteria());
  if (!criteria) throw EInvalidCast("Invalid class typecast");
  return criteria->DataController();
}

TvqCustomDataField* TvqGridFilterCriteriaItem::GetField() {
  // Reads the link through ItemLink and not GetItemLink, which calls back into this method and
  // would never return.
  TObject* link = ItemLink();
  if (!link) return nullptr;
  auto* field = dynamic_cast<TvqCustomDataField*>(link);
  if (!field) throw EInvalidCast("Invalid class typecast");
  return field;
}

Variant TvqGridFilterCriteriaItem::GetDataValue(Integer AData) {
  TvqCustomDataField* field = GetField();
  // An item without a link answers Null before the controller is asked for, so it needs none.
  if (!field) return Variant::Null();
  return GetDataController()->GetFilterDataValue(AData, field);
}

String TvqGridFilterCriteriaItem::GetFieldCaption() {
  TvqCustomDataField* field = GetField();
  return field ? GetDataController()->GetFilterItemFieldCaption(field) : String();
}

String TvqGridFilterCriteriaItem::GetFieldName() {
  TvqCustomDataField* field = GetField();
  return field ? GetDataController()->GetFilterItemFieldName(field) : String();
}

TObject* TvqGridFilterCriteriaItem::GetItemLink() { return GetField(); }
