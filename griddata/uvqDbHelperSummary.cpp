// uvqDbHelper, summary part: footer and group summaries (TvqDataSummary),
// their item collections, the summary groups and their column links.
//
// Placeholder bodies: the item collections exist and hand out items, but
// nothing is calculated; every footer and group value reads Null.
#include "griddata/uvqDbHelper.h"

// ---- items ---------------------------------------------------------------------

void TvqCustomDataSummaryItem::Assign(TPersistent* ASource) { TCollectionItem::Assign(ASource); }
void TvqCustomDataSummaryItem::ItemLinkChanging(TvqCustomDataField* AField) { (void)AField; }
TObject* TvqCustomDataSummaryItem::GetItemLink() const { return FField ? FField->Item() : nullptr; }
void TvqCustomDataSummaryItem::SetItemLink(TObject* AItemLink) { (void)AItemLink; }

TvqDataSummaryItem::~TvqDataSummaryItem() = default;
void TvqDataSummaryItem::BeforeDestruction() { TvqCustomDataSummaryItem::BeforeDestruction(); }
void TvqDataSummaryItem::Assign(TPersistent* ASource) { TvqCustomDataSummaryItem::Assign(ASource); }
TvqCustomDataController* TvqDataSummaryItem::GetDataController() {
  TvqDataSummaryItems* items = SummaryItems();
  return items ? items->DataController() : nullptr;
}
Variant TvqDataSummaryItem::DoGetRecordValue(Integer ARecordIndex) { (void)ARecordIndex; return Variant::Null(); }
bool TvqDataSummaryItem::IsCurrency(TVarType AVarType) { return AVarType == varCurrency; }
bool TvqDataSummaryItem::IsDataBinded() { return FField != nullptr; }
bool TvqDataSummaryItem::IsPositionStored() { return false; }
TvqCustomDataField* TvqDataSummaryItem::DataField() { return FField; }
String TvqDataSummaryItem::FormatValue(const Variant& AValue, bool AIsFooter) {
  (void)AValue;
  (void)AIsFooter;
  return "";
}
String TvqDataSummaryItem::Format() const { return FField ? FField->DisplayFormat() : String(); }
TvqDataSummaryItems* TvqDataSummaryItem::SummaryItems() const { return dynamic_cast<TvqDataSummaryItems*>(Collection()); }
void TvqDataSummaryItem::SetKind(TvqSummaryKind AKind) { FKind = AKind; }
TvqSummaryPosition TvqDataSummaryItem::Position() const { return FPosition; }
void TvqDataSummaryItem::SetPosition(TvqSummaryPosition APosition) { FPosition = APosition; }

// ---- item collections --------------------------------------------------------------

TvqDataSummaryItems::TvqDataSummaryItems(TvqDataSummary* ASummary, TvqDataSummaryItemClass AItemClass)
    : TCollection(AItemClass), FSummary(ASummary) {}
void TvqDataSummaryItems::Assign(TPersistent* ASource) { TCollection::Assign(ASource); }
TvqSummaryPosition TvqDataSummaryItems::GetItemPosition(TvqDataSummaryItem* AItem) { return AItem->FPosition; }
bool TvqDataSummaryItems::IsPositionStored(TvqDataSummaryItem* AItem) {
  return AItem->FPosition != TvqSummaryPosition::spGroup;
}
TvqDataSummaryItem* TvqDataSummaryItems::GetDataItem(Integer AItemIndex, TvqSummaryPosition APosition) {
  (void)AItemIndex;
  (void)APosition;
  return nullptr;
}
bool TvqDataSummaryItems::IsPropertiesEmpty(TvqSummaryProperties AProperties, const String& AFormat,
                                            TvqSummaryKind AKind) {
  (void)AProperties;
  (void)AFormat;
  (void)AKind;
  return true;
}
void TvqDataSummaryItems::AssignEvents(TPersistent* ASource) { (void)ASource; }
String TvqDataSummaryItems::DefaultFormat(TvqSummaryValueType AValueType, TvqSummaryKind AKind, bool ASwitch) {
  (void)AValueType;
  (void)AKind;
  (void)ASwitch;
  return "";
}
String TvqDataSummaryItems::GetGroupText(TvqDataSummaryValues& AValues) {
  (void)AValues;
  return "";
}
TvqDataSummaryItem* TvqDataSummaryItems::AddByField(TvqCustomDataField* AField, TvqSummaryKind AKind) {
  Integer i = IndexOfFieldKind(AField, AKind);
  if (i >= 0) return Items(i);
  auto* item = static_cast<TvqDataSummaryItem*>(Add());
  item->FField = AField;
  item->FKind = AKind;
  return item;
}
Integer TvqDataSummaryItems::IndexOfField(TvqCustomDataField* AField) const {
  for (Integer i = 0; i < Count(); ++i)
    if (Items(i)->FField == AField) return i;
  return -1;
}
TvqDataSummaryItem* TvqDataSummaryItems::ItemOfField(TvqCustomDataField* AField) const {
  Integer i = IndexOfField(AField);
  return i >= 0 ? Items(i) : nullptr;
}
Integer TvqDataSummaryItems::IndexOfFieldKind(TvqCustomDataField* AField, TvqSummaryKind AKind) const {
  for (Integer i = 0; i < Count(); ++i)
    if (Items(i)->FField == AField && Items(i)->FKind == AKind) return i;
  return -1;
}
void TvqDataSummaryItems::ChangedView() {}
TvqDataSummaryItem* TvqDataSummaryItems::Items(Integer AIndex) const {
  return static_cast<TvqDataSummaryItem*>(TCollection::Items(AIndex));
}
TvqCustomDataController* TvqDataSummaryItems::DataController() const {
  return FSummary ? FSummary->DataController() : nullptr;
}
void TvqDataSummaryItems::Update(TCollectionItem* AItem) { (void)AItem; }

TvqDataGroupSummaryItems::TvqDataGroupSummaryItems(TvqDataSummary* ASummary, TvqDataSummaryItemClass AItemClass,
                                                   TPersistent* AOwner)
    : TvqDataSummaryItems(ASummary, AItemClass), FOwner(AOwner) {}
String TvqDataGroupSummaryItems::GetGroupText(TvqDataSummaryValues& AValues) {
  (void)AValues;
  return "";
}
void TvqDataGroupSummaryItems::SetBeginText(const String& AValue) { FBeginText = AValue; }
void TvqDataGroupSummaryItems::SetEndText(const String& AValue) { FEndText = AValue; }
void TvqDataGroupSummaryItems::SetSeparator(const String& AValue) { FSeparator = AValue; }

TvqSummaryPosition TvqDataFooterSummaryItems::GetItemPosition(TvqDataSummaryItem* AItem) {
  (void)AItem;
  return TvqSummaryPosition::spFooter;
}
bool TvqDataFooterSummaryItems::IsPositionStored(TvqDataSummaryItem* AItem) {
  (void)AItem;
  return false;
}

// ---- summary groups -------------------------------------------------------------------

TvqCustomDataController* TvqDataSummaryGroupItemLink::GetDataController() { return nullptr; }
void TvqDataSummaryGroupItemLink::ItemLinkChanging(TvqCustomDataField* AField) { (void)AField; }

TvqDataSummaryGroupItemLinks::TvqDataSummaryGroupItemLinks(TvqDataSummaryGroup* AGroup,
                                                           TvqDataSummaryGroupItemLinkClass AItemClass)
    : TCollection(AItemClass), FSummaryGroup(AGroup) {}
TvqDataSummaryGroupItemLink* TvqDataSummaryGroupItemLinks::Items(Integer AIndex) const {
  return static_cast<TvqDataSummaryGroupItemLink*>(TCollection::Items(AIndex));
}
void TvqDataSummaryGroupItemLinks::Update(TCollectionItem* AItem) { (void)AItem; }

TvqDataSummaryGroup::TvqDataSummaryGroup(TCollection* ACollection) : TCollectionItem(ACollection) {}
TvqDataSummaryGroup::~TvqDataSummaryGroup() {
  FreeAndNil(FItemLinks);
  FreeAndNil(FSummaryItems);
}
void TvqDataSummaryGroup::Assign(TPersistent* ASource) { TCollectionItem::Assign(ASource); }
TvqDataSummaryGroupItemLinks* TvqDataSummaryGroup::Links() { return FItemLinks; }
TvqDataSummaryGroups* TvqDataSummaryGroup::SummaryGroups() const {
  return dynamic_cast<TvqDataSummaryGroups*>(Collection());
}

TvqDataSummaryGroups::TvqDataSummaryGroups(TvqDataSummary* ASummary)
    : TCollection([](TCollection* c) -> TCollectionItem* { return Create<TvqDataSummaryGroup>(c); }),
      FSummary(ASummary) {}
TvqDataSummaryGroup* TvqDataSummaryGroups::Items(Integer AIndex) const {
  return static_cast<TvqDataSummaryGroup*>(TCollection::Items(AIndex));
}
TvqDataSummaryGroup* TvqDataSummaryGroups::FindByItemLink(TObject* AItemLink) const {
  (void)AItemLink;
  return nullptr;
}
void TvqDataSummaryGroups::Update(TCollectionItem* AItem) { (void)AItem; }

// ---- the summary ------------------------------------------------------------------------

TvqDataSummary::TvqDataSummary(TvqCustomDataController* ADataController) : FDataController(ADataController) {}
TvqDataSummary::~TvqDataSummary() = default;
void TvqDataSummary::AfterConstruction() {
  TPersistent::AfterConstruction();
  FDefaultGroupSummaryItems = Create<TvqDataGroupSummaryItems>(this, GetSummaryItemClass(), nullptr);
  FFooterSummaryItems = Create<TvqDataFooterSummaryItems>(this, GetSummaryItemClass());
  FSummaryGroups = Create<TvqDataSummaryGroups>(this);
}
void TvqDataSummary::BeforeDestruction() {
  FDestroying = true;
  FreeAndNil(FSummaryGroups);
  FreeAndNil(FFooterSummaryItems);
  FreeAndNil(FDefaultGroupSummaryItems);
  TPersistent::BeforeDestruction();
}
void TvqDataSummary::Assign(TPersistent* ASource) { TPersistent::Assign(ASource); }
void TvqDataSummary::BeginCalculateSummary(TvqDataSummaryItems* AItems, TvqDataSummaryCountValues& ACountValues,
                                           TvqDataSummaryValues& AValues) {
  (void)AItems;
  (void)ACountValues;
  (void)AValues;
}
void TvqDataSummary::InternalCalculateFooterSummary(TvqDataSummaryItems* AItems, Integer ABeginPosition,
                                                    Integer AEndPosition, TvqDataSummaryCountValues& ACountValues,
                                                    TvqDataSummaryValues& AValues, Variant& ASummaryValues) {
  (void)AItems;
  (void)ABeginPosition;
  (void)AEndPosition;
  (void)ACountValues;
  (void)AValues;
  (void)ASummaryValues;
}
void TvqDataSummary::CalculateSummary(TvqDataSummaryItems* AItems, Integer ABeginPosition, Integer AEndPosition,
                                      TvqDataSummaryCountValues& ACountValues, TvqDataSummaryValues& AValues,
                                      Variant& ASummaryValues) {
  (void)AItems;
  (void)ABeginPosition;
  (void)AEndPosition;
  (void)ACountValues;
  (void)AValues;
  (void)ASummaryValues;
}
void TvqDataSummary::Changed(bool ARedrawOnly) { (void)ARedrawOnly; }
void TvqDataSummary::DoAfterSummary() {}
void TvqDataSummary::DoFinishSummaryValue(TvqDataSummaryItem* AItem, Variant& AValue, Integer& ACount) {
  (void)AItem;
  (void)AValue;
  (void)ACount;
}
void TvqDataSummary::DoSummaryValue(TvqDataSummaryItem* AItem, Integer ARecordIndex, Variant& AValue,
                                    Integer& ACount) {
  (void)AItem;
  (void)ARecordIndex;
  (void)AValue;
  (void)ACount;
}
void TvqDataSummary::EndCalculateSummary(TvqDataSummaryItems* AItems, TvqDataSummaryCountValues& ACountValues,
                                         TvqDataSummaryValues& AValues, Variant& ASummaryValues) {
  (void)AItems;
  (void)ACountValues;
  (void)AValues;
  (void)ASummaryValues;
}
Integer TvqDataSummary::GetRecordIndex(Integer APosition) { (void)APosition; return -1; }
TvqDataSummaryGroupItemLinkClass TvqDataSummary::GetSummaryGroupItemLinkClass() {
  return FDataController->GetSummaryGroupItemLinkClass();
}
TvqDataSummaryItemClass TvqDataSummary::GetSummaryItemClass() { return FDataController->GetSummaryItemClass(); }
bool TvqDataSummary::IsValidSummaryValuesIndex(const Variant& AValues, Integer AIndex) {
  (void)AValues;
  (void)AIndex;
  return false;
}
void TvqDataSummary::Update(bool ARedrawOnly) { (void)ARedrawOnly; }
void TvqDataSummary::AssignEvents(TPersistent* ASource) { (void)ASource; }
void TvqDataSummary::BeginCalculate() {}
void TvqDataSummary::EndCalculate() {}
void TvqDataSummary::Calculate() {}
void TvqDataSummary::CalculateFooterSummary() {}
void TvqDataSummary::CalculateGroupSummary() {}
void TvqDataSummary::BeginUpdate() { ++FLockCount; }
void TvqDataSummary::EndUpdate() { --FLockCount; }
void TvqDataSummary::CancelUpdate() { --FLockCount; }
void TvqDataSummary::RemoveItemByField(TvqCustomDataField* AField) { (void)AField; }
Variant TvqDataSummary::GetFooterSummaryValue(Integer AIndex) { (void)AIndex; return Variant::Null(); }
void TvqDataSummary::SetFooterSummaryValue(Integer AIndex, const Variant& AValue) {
  (void)AIndex;
  (void)AValue;
}
String TvqDataSummary::GetFooterSummaryText(Integer AIndex) { (void)AIndex; return ""; }
TvqDataSummaryItems* TvqDataSummary::GetGroupSummaryItems(Integer ALevel) { (void)ALevel; return nullptr; }
Variant TvqDataSummary::GetGroupSummaryValues(Integer AGroupIndex) { (void)AGroupIndex; return Variant::Null(); }
Variant TvqDataSummary::GetGroupSummaryValue(Integer AGroupIndex, Integer AIndex) {
  (void)AGroupIndex;
  (void)AIndex;
  return Variant::Null();
}
void TvqDataSummary::SetOptions(TvqSummaryOptions AValue) { FOptions = AValue; }
TPersistent* TvqDataSummary::GetOwner() { return FDataController; }
