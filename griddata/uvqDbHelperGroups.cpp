// uvqDbHelper, grouping part: the group model (TvqDataGroups and the
// grids' read-only view TvqDataControllerGroups), the row engine's grouping,
// expansion and selection steps, the expansion state kept across a rebuild,
// the row selection, the group locate object, the unbound reader and the
// grouping field list.
//
// Placeholder bodies: no grouping, no selection. The controller and its
// row engine run ungrouped on these answers.
#include "griddata/uvqDbHelper.h"

// ---- notification objects ---------------------------------------------------

TvqSelectionChangedInfo* TvqSelectionChangedInfo::CreateEx(Integer ARowIndex1, Integer ARowIndex2) {
  auto* info = Create<TvqSelectionChangedInfo>();
  if (ARowIndex1 != -1) info->FRowIndexes.push_back(ARowIndex1);
  if (ARowIndex2 != -1 && ARowIndex2 != ARowIndex1) info->FRowIndexes.push_back(ARowIndex2);
  return info;
}

// ---- grouping field list ------------------------------------------------------

void TvqGroupingFieldList::ChangeSorting(TvqCustomDataField* AField, TvqDataSortOrder ASortOrder) {
  (void)AField;
  (void)ASortOrder;
}

void TvqGroupingFieldList::ChangeGrouping(TvqCustomDataField* AField, Integer AIndex) {
  (void)AField;
  (void)AIndex;
}

void TvqGroupingFieldList::UpdateSorting(TvqSortingFieldList* ASortingList) { (void)ASortingList; }

// ---- group model ---------------------------------------------------------------

TvqDataGroups::~TvqDataGroups() { Clear(); }

void TvqDataGroups::Clear() {
  FFields.clear();
  for (TvqDataGroupInfo* item : FItems) delete item;
  FItems.clear();
}

void TvqDataGroups::AddField(TvqCustomDataField* AField) { FFields.push_back(AField); }

TvqDataGroupInfo* TvqDataGroups::AddEmpty() {
  auto* item = new TvqDataGroupInfo;
  item->Index = Integer(FItems.size());
  FItems.push_back(item);
  return item;
}

TvqDataGroupInfo* TvqDataGroups::GetItem(Integer AIndex) const {
  return AIndex >= 0 && AIndex < GetItemCount() ? FItems[size_t(AIndex)] : nullptr;
}

TvqCustomDataField* TvqDataGroups::GetField(Integer ALevel) const {
  return ALevel >= 0 && ALevel < GetFieldCount() ? FFields[size_t(ALevel)] : nullptr;
}

Integer TvqDataGroups::GetLevel(Integer AIndex) const { (void)AIndex; return -1; }
Integer TvqDataGroups::GetParentIndex(Integer AIndex) const { (void)AIndex; return -1; }
Integer TvqDataGroups::GetFirstLevelCount() const { return 0; }
Integer TvqDataGroups::GetFirstLevelIndex(Integer AChild) const { (void)AChild; return -1; }
Integer TvqDataGroups::GetChildCount(Integer AIndex) const { (void)AIndex; return 0; }
Integer TvqDataGroups::GetChildIndex(Integer AIndex, Integer AChild) const { (void)AIndex; (void)AChild; return -1; }
Integer TvqDataGroups::GetChildRecordListIndex(Integer AIndex, Integer AChild) const {
  (void)AIndex;
  (void)AChild;
  return -1;
}
Integer TvqDataGroups::Find(Integer ARowIndex, TvqDataGroupInfo*& AItem) const {
  (void)ARowIndex;
  AItem = nullptr;
  return -1;
}
Integer TvqDataGroups::FindByIndex(Integer APosition, Integer ALevel) const { (void)APosition; (void)ALevel; return -1; }
Integer TvqDataGroups::GetIndexByRowIndex(Integer ARowIndex) const { (void)ARowIndex; return -1; }
Integer TvqDataGroups::GetIndexByRowIndexLevel(Integer ARowIndex, Integer ALevel) const {
  (void)ARowIndex;
  (void)ALevel;
  return -1;
}
Integer TvqDataGroups::GetRowCount() const { return 0; }
TvqGroupsRowInfo TvqDataGroups::GetRowInfo(Integer ARowIndex) const { (void)ARowIndex; return {}; }
void TvqDataGroups::GetTopVisibleItem(Integer ARowIndex, Integer& AIndex) const { (void)ARowIndex; (void)AIndex; }
void TvqDataGroups::GetBottomVisibleItem(Integer ARowIndex, Integer& AIndex) const { (void)ARowIndex; (void)AIndex; }
bool TvqDataGroups::IsVisible(Integer AIndex) const { (void)AIndex; return false; }
bool TvqDataGroups::MakeVisible(Integer AIndex, bool AExpand) { (void)AIndex; (void)AExpand; return false; }
void TvqDataGroups::FullExpanding(bool AExpanded) { (void)AExpanded; }
void TvqDataGroups::Rebuild() {}
void TvqDataGroups::SortBySummary() {}
Integer TvqDataGroups::CompareGroups(TvqDataGroupInfo* AItem1, TvqDataGroupInfo* AItem2) const {
  (void)AItem1;
  (void)AItem2;
  return 0;
}
Integer TvqDataGroups::GetGroupFooterIndex(Integer ARowIndex, TvqDataGroupInfo* AItem) const {
  (void)ARowIndex;
  (void)AItem;
  return -1;
}
Integer TvqDataGroups::SubGroupFooter(Integer AIndex, Integer& ACount) const {
  (void)AIndex;
  ACount = 0;
  return 0;
}

// ---- the grids' view of the groups ------------------------------------------------

Integer TvqDataControllerGroups::GroupingItemCount() const { return 0; }
Integer TvqDataControllerGroups::GroupingItemIndex(Integer ALevel) const { (void)ALevel; return -1; }
TvqCustomDataField* TvqDataControllerGroups::Fields(Integer ALevel) const { (void)ALevel; return nullptr; }
Integer TvqDataControllerGroups::DataGroupIndexByRowIndex(Integer ARowIndex) const { (void)ARowIndex; return -1; }
Integer TvqDataControllerGroups::Level(Integer AGroupIndex) const { (void)AGroupIndex; return -1; }
Integer TvqDataControllerGroups::ChildCount(Integer AGroupIndex) const { (void)AGroupIndex; return 0; }
Integer TvqDataControllerGroups::ChildDataGroupIndex(Integer AGroupIndex, Integer AChildIndex) const {
  (void)AGroupIndex;
  (void)AChildIndex;
  return -1;
}
Integer TvqDataControllerGroups::ChildRecordIndex(Integer AGroupIndex, Integer AChildIndex) const {
  (void)AGroupIndex;
  (void)AChildIndex;
  return -1;
}
Integer TvqDataControllerGroups::ParentDataGroupIndex(Integer AGroupIndex) const { (void)AGroupIndex; return -1; }
void TvqDataControllerGroups::LoadRecordIndexes(std::vector<Integer>& AList, Integer AGroupIndex) const {
  (void)AList;
  (void)AGroupIndex;
}
void TvqDataControllerGroups::LoadRecordIndexesByRowIndex(std::vector<Integer>& AList, Integer ARowIndex) const {
  (void)AList;
  (void)ARowIndex;
}

// ---- expanding infos -----------------------------------------------------------

TvqDataExpandingInfos::~TvqDataExpandingInfos() { Clear(); }
void TvqDataExpandingInfos::AddField(TvqCustomDataField* AField) { FFields.push_back(AField); }
void TvqDataExpandingInfos::AddItem(Integer ALevel, const Variant& AValue, TvqDataExpandingInfoStateSet AState) {
  FItems.push_back(new TvqDataExpandingInfo{ALevel, AValue, AState});
}
void TvqDataExpandingInfos::CheckField(TvqCustomDataField* AField) {
  if (Find(AField) >= 0) Clear();
}
void TvqDataExpandingInfos::Clear() {
  ClearFields();
  ClearValues();
  FSaveStates = {};
}
void TvqDataExpandingInfos::ClearFields() { FFields.clear(); }
void TvqDataExpandingInfos::ClearValues() {
  for (TvqDataExpandingInfo* item : FItems) delete item;
  FItems.clear();
}
Integer TvqDataExpandingInfos::Find(TvqCustomDataField* AField) const {
  for (size_t i = 0; i < FFields.size(); ++i)
    if (FFields[i] == AField) return Integer(i);
  return -1;
}

// ---- unbound reader ---------------------------------------------------------------

TvqValueDefUnboundReader::~TvqValueDefUnboundReader() = default;
Variant TvqValueDefUnboundReader::GetValue(TvqValueDef* AValueDef) { (void)AValueDef; return Variant::Null(); }
bool TvqValueDefUnboundReader::IsInternal(TvqValueDef* AValueDef) { (void)AValueDef; return false; }
void TvqValueDefUnboundReader::Clear() { Truncate(0); }
void TvqValueDefUnboundReader::SetValue(TvqValueDef* AValueDef, const Variant& AValue) {
  (void)AValueDef;
  (void)AValue;
}
void TvqValueDefUnboundReader::Truncate(Integer ACount) {
  if (ACount >= 0 && size_t(ACount) < FValues.size()) FValues.resize(size_t(ACount));
}

// ---- group locate object -----------------------------------------------------------

TvqDataControllerGroupLocateObject::TvqDataControllerGroupLocateObject(TvqCustomDataController* ADataController)
    : TvqDataControllerLocateObject(ADataController) {}
TvqDataControllerGroupLocateObject::~TvqDataControllerGroupLocateObject() = default;
Integer TvqDataControllerGroupLocateObject::FindRecordIndex() { return -1; }
void TvqDataControllerGroupLocateObject::SetLevel(Integer AValue) { FLevel = AValue; }

// ---- selection -----------------------------------------------------------------------

TvqDataSelection::~TvqDataSelection() { InternalClear(); }
void TvqDataSelection::ClearAnchor() { FAnchorRowIndex = -1; }
void TvqDataSelection::InternalAdd(Integer AIndex, Integer ARowIndex, Integer ARecordIndex, Integer ALevel) {
  (void)AIndex;
  (void)ARowIndex;
  (void)ARecordIndex;
  (void)ALevel;
}
void TvqDataSelection::InternalClear() {
  for (TvqDataSelectionInfo* item : FItems) delete item;
  FItems.clear();
  FFields.clear();
}
void TvqDataSelection::InternalDelete(Integer AIndex) { (void)AIndex; }
void TvqDataSelection::SetInternalCount(Integer ACount) { (void)ACount; }
void TvqDataSelection::Add(Integer AIndex, Integer ARowIndex, Integer ARecordIndex, Integer ALevel) {
  InternalAdd(AIndex, ARowIndex, ARecordIndex, ALevel);
}
bool TvqDataSelection::FindByRowIndex(Integer ARowIndex, Integer& AIndex) const {
  (void)ARowIndex;
  AIndex = 0;
  return false;
}
void TvqDataSelection::Delete(Integer AIndex) { InternalDelete(AIndex); }
void TvqDataSelection::Clear() { InternalClear(); }
void TvqDataSelection::ClearAll() {
  InternalClear();
  ClearAnchor();
}
void TvqDataSelection::ClearFields() { FFields.clear(); }
Integer TvqDataSelection::FindByRecordIndex(Integer ARecordIndex) const { (void)ARecordIndex; return -1; }
Integer TvqDataSelection::FindByGroupIndex(Integer AGroupIndex) const { (void)AGroupIndex; return -1; }
bool TvqDataSelection::IsRecordSelected(Integer ARecordIndex) const { (void)ARecordIndex; return false; }
bool TvqDataSelection::IsRowSelected(Integer ARowIndex) const { (void)ARowIndex; return false; }
void TvqDataSelection::CheckAfterFiltering() {}
void TvqDataSelection::Sort() {}
void TvqDataSelection::Changed() {
  if (OnChanged) OnChanged();
}

// ---- the row engine's grouping, expansion and selection steps ------------------------

Integer TvqCustomDataControllerInfo::CompareGroupRecords(Integer ARecordIndex1, Integer ARecordIndex2, Integer ALevel) {
  (void)ARecordIndex1;
  (void)ARecordIndex2;
  (void)ALevel;
  return 0;
}
void TvqCustomDataControllerInfo::DoGrouping() { FDataGroups->Clear(); }
Integer TvqCustomDataControllerInfo::FindDataGroup(Integer APosition) { (void)APosition; return -1; }
Integer TvqCustomDataControllerInfo::LocateDetail(Integer AGroupIndex, Integer APosition, bool AMakeVisible) {
  (void)AGroupIndex;
  (void)APosition;
  (void)AMakeVisible;
  return -1;
}
Integer TvqCustomDataControllerInfo::LocateGroupByLevel(Integer AGroupIndex, Integer ALevel) {
  (void)AGroupIndex;
  (void)ALevel;
  return -1;
}
void TvqCustomDataControllerInfo::SaveInfo() {}
void TvqCustomDataControllerInfo::SaveExpanding(TvqDataExpandingInfoStateSet AStates) { (void)AStates; }
void TvqCustomDataControllerInfo::CheckExpanding() {}
void TvqCustomDataControllerInfo::ExpandGroups() {}
void TvqCustomDataControllerInfo::ExpandGroup(TvqDataControllerGroupLocateObject* ALocate, Integer ARecordIndex,
                                              Integer ALevel, TvqDataExpandingInfoStateSet AStates) {
  (void)ALocate;
  (void)ARecordIndex;
  (void)ALevel;
  (void)AStates;
}
void TvqCustomDataControllerInfo::ClearInfo() { FExpandingInfo->Clear(); }
void TvqCustomDataControllerInfo::ChangeRowSelection(Integer ARowIndex, bool ASelect) {
  CheckRowIndex(ARowIndex);
  (void)ASelect;
}
void TvqCustomDataControllerInfo::ClearSelection() { FSelection->Clear(); }
Integer TvqCustomDataControllerInfo::GetSelectedCount() const { return FSelection->Count(); }
Integer TvqCustomDataControllerInfo::GetSelectedRowIndex(Integer AIndex) const {
  return FSelection->Items(AIndex)->RowIndex;
}
bool TvqCustomDataControllerInfo::IsRowSelected(Integer ARowIndex) {
  CheckRowIndex(ARowIndex);
  return FSelection->IsRowSelected(ARowIndex);
}
void TvqCustomDataControllerInfo::TruncateSelection() {}
void TvqCustomDataControllerInfo::RecalcSelection() {}
void TvqCustomDataControllerInfo::RebuildSelection() {}
