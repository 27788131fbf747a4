// The grid's data controller, the columns' data fields, the grid view and
// its value reader, cell coordinates, the search, the grouping view and
// the expression calculator of the data-bound grid.
//
// A first cut: the view keeps its window and moves the focus; cell texts
// and values go through the column's data field. The column-first answers
// of the controller, the search, the groups and the calculator's name
// resolution are still to come.
#include "grids/uvqDbGrids.h"

#include "grids/uvqFilterList.h"

#include <algorithm>

// ---- TgaDbDataField ------------------------------------------------------------------------------

TgaDbDataField::~TgaDbDataField() { delete FGroupItem; }
TgaColumn* TgaDbDataField::GetColumn() const { return dynamic_cast<TgaColumn*>(Item()); }
TgaGridGroupItem* TgaDbDataField::GetGroupItem() {
  if (!FGroupItem && GetColumn()) FGroupItem = new TgaGridGroupItem(GetColumn());
  return FGroupItem;
}
TvqValueSourceType TgaDbDataField::CalcValueSourceType() {
  return GetColumn() && !GetColumn()->GetValueExpression().empty() ? TvqValueSourceType::vstCustom
                                                                   : TvqDbDataField::CalcValueSourceType();
}
TFieldType TgaDbDataField::GetFieldType() { return TvqDbDataField::GetFieldType(); }
bool TgaDbDataField::IsTextStoredField(TField* AField) {
  if (GetColumn() && GetColumn()->NeedCustomDisplayText()) return true;
  return TvqDbDataField::IsTextStoredField(AField);
}

// ---- TgaDbGridDataController ---------------------------------------------------------------------

TgaDbGridDataController::TgaDbGridDataController(TComponent* AOwner) : TvqDbDataController(AOwner) {
  FRecordValueReader = ComPtr<IgaValueReader>(Create<TgaDataRecordValueReader>(this, nullptr));
}
TgaDbGridDataController::~TgaDbGridDataController() = default;
TgaColumn* TgaDbGridDataController::ColumnOf(TvqCustomDataField* AField) {
  return AField ? dynamic_cast<TgaColumn*>(AField->Item()) : nullptr;
}
TgaCustomDBGrid* TgaDbGridDataController::Grid() const { return dynamic_cast<TgaCustomDBGrid*>(Owner()); }
Integer TgaDbGridDataController::CompareRecords(Integer ARecordIndex1, Integer ARecordIndex2,
                                                const TvqDataSortInfo& ASortInfo) {
  return TvqDbDataController::CompareRecords(ARecordIndex1, ARecordIndex2, ASortInfo);
}
ComPtr<IgaFilterList> TgaDbGridDataController::CreateFilterListIntf(TvqFilterCriteriaItemList* AItemList) {
  return ComPtr<IgaFilterList>(Create<TvqFilterListImpl>(AItemList));
}
void TgaDbGridDataController::DataChanged(TvqDataChange AKind, Integer AItemIndex, Integer ARecordIndex) {
  TvqDbDataController::DataChanged(AKind, AItemIndex, ARecordIndex);
}
TvqCustomDataFieldClass TgaDbGridDataController::GetFieldClass() {
  return vqClassOf<TvqCustomDataFieldClass, TgaDbDataField>();
}
String TgaDbGridDataController::GetIncrementalSearchText(Integer ARecordIndex, Integer AItemIndex) {
  return TvqDbDataController::GetIncrementalSearchText(ARecordIndex, AItemIndex);
}
bool TgaDbGridDataController::GetItemSortByDisplayText(Integer AItemIndex, bool ASortByDisplayText) {
  return TvqDbDataController::GetItemSortByDisplayText(AItemIndex, ASortByDisplayText);
}
Variant TgaDbGridDataController::DoGetFieldSummaryValue(Integer ARecordIndex, TvqCustomDataField* AField) {
  return TvqDbDataController::DoGetFieldSummaryValue(ARecordIndex, AField);
}
bool TgaDbGridDataController::TextStoredField(TvqCustomDataField* AField) {
  if (TgaColumn* c = ColumnOf(AField)) return c->TextStoredField();
  return TvqDbDataController::TextStoredField(AField);
}
void TgaDbGridDataController::UpdateControl(TvqUpdateControlInfo* AInfo) { TvqDbDataController::UpdateControl(AInfo); }
String TgaDbGridDataController::GetCellText(TvqCustomDataField* AField, Integer ARowIndex) {
  TgaColumn* c = ColumnOf(AField);
  if (c && ARowIndex < 0) return c->GetFooterValue();
  return GetInternalDisplayText(GetRowInfo(ARowIndex).RecordIndex, AField);
}
Variant TgaDbGridDataController::GetCellValue(TvqCustomDataField* AField, Integer ARowIndex) {
  TgaColumn* c = ColumnOf(AField);
  if (c && ARowIndex < 0) return c->InternalGetFootValue();
  return GetInternalValue(GetRowInfo(ARowIndex).RecordIndex, AField);
}
Variant TgaDbGridDataController::GetFilterDataValue(Integer ARecordIndex, TvqCustomDataField* AField) {
  return TvqDbDataController::GetFilterDataValue(ARecordIndex, AField);
}
String TgaDbGridDataController::GetFilterItemFieldCaption(TvqCustomDataField* AField) {
  if (TgaColumn* c = ColumnOf(AField)) return c->GetUserFieldName();
  return TvqDbDataController::GetFilterItemFieldCaption(AField);
}
void TgaDbGridDataController::ChangeSorting(TgaColumn* AColumn, TvqDataSortOrder AOrder) {
  if (AColumn && AColumn->DataField()) TvqCustomDataController::ChangeSorting(AColumn->DataField(), AOrder);
}
ComPtr<IgaFilterList> TgaDbGridDataController::GetRootFilter() { return nullptr; }
bool TgaDbGridDataController::GetIsSequenced() { return true; }
bool TgaDbGridDataController::CheckEditing(bool) {
  if (!GetIsEditing()) return false;
  if (OnBeforeCheckEditing) OnBeforeCheckEditing(this);
  return false;
}

// ---- TgaDbGridViewValueReader --------------------------------------------------------------------

TgaDbGridViewValueReader::TgaDbGridViewValueReader(TgaCustomDbGridView* AGridView,
                                                   TvqDbDataController* ADataController)
    : TgaDataRowValueReader(ADataController, nullptr), FGridView(AGridView) {}
Integer TgaDbGridViewValueReader::GetPosition() {
  Integer n = FGridView->GetRowNo();
  return n > 0 ? n - 1 : n;
}

// ---- TgaCustomDbGridView -------------------------------------------------------------------------

TgaCustomDbGridView::TgaCustomDbGridView(TgaCustomDBGrid* AGrid) : TgaCustomGridView(AGrid), FGrid(AGrid) {
  FValueReader = ComPtr<IgaValueReader>(Create<TgaDbGridViewValueReader>(this, AGrid->DataController()));
}
TgaCustomDbGridView::~TgaCustomDbGridView() = default;
HRESULT TgaCustomDbGridView::QueryInterface(const TGUID& iid, void** obj) {
  if (GetInterface(iid, obj)) return S_OK;
  return TgaCustomGridView::QueryInterface(iid, obj);
}
bool TgaCustomDbGridView::GetInterface(const TGUID& iid, void** obj) {
  if (iid == IgaDbGridView::IID) *obj = static_cast<IgaDbGridView*>(this);
  else if (iid == IgaCustomDbGridView::IID) *obj = static_cast<IgaCustomDbGridView*>(this);
  else return false;
  return true;
}
void TgaCustomDbGridView::DblClick() { TgaCustomGridView::DblClick(); }
bool TgaCustomDbGridView::CanEditAcceptKey(char key) { return TgaCustomGridView::CanEditAcceptKey(key); }
bool TgaCustomDbGridView::CanModify() { return !FGrid->ReadOnly() && SelectedColumn() && SelectedColumn()->CanModify(); }
void TgaCustomDbGridView::EditButtonClick() {}
Integer TgaCustomDbGridView::GetDropDownRows() { return SelectedColumn() ? Integer(SelectedColumn()->DropDownRows()) : 7; }
TStrings* TgaCustomDbGridView::GetPickList() { return SelectedColumn() ? SelectedColumn()->PickList() : nullptr; }
bool TgaCustomDbGridView::GetReadOnly() { return SelectedColumn() ? SelectedColumn()->ReadOnly() : true; }
void TgaCustomDbGridView::UninitDataList() {}
void TgaCustomDbGridView::InitDataList() {}
void TgaCustomDbGridView::SetEditKeyValue(const Variant&) {}
void TgaCustomDbGridView::UpdateEditorContents() {}
TgaDbGridDataController* TgaCustomDbGridView::GetDataController() const { return FGrid->DataController(); }
Integer TgaCustomDbGridView::GetFocusedRowIndex() const { return GetDataController()->GetFocusedRowIndex(); }
TgaColumn* TgaCustomDbGridView::SelectedColumn() const { return FGrid->GetSelectedColumn(); }
void TgaCustomDbGridView::First() {
  if (GetDataController()->GetRowCount() == 0 || GetFocusedRowIndex() == 0) return;
  GetDataController()->CheckEditing(false);
  GetDataController()->SetFocusedRowIndex(0);
  FGrid->UpdateRowHeights();
}
String TgaCustomDbGridView::GetDisplayText(TObject* AField) {
  Integer n = GetRowNo();
  Integer count = GetDataController()->GetRowCount();
  if (count == 0 || n > count) return String();
  auto* f = dynamic_cast<TvqCustomDataField*>(AField);
  return f ? GetDataController()->GetCellText(f, n > 0 ? n - 1 : n) : String();
}
Integer TgaCustomDbGridView::GetRecordCount() {
  return std::max(1, std::min(FBufferCount, GetDataController()->GetRowCount() - FFirstRowIndex));
}
Integer TgaCustomDbGridView::GetRecordNo() {
  Integer n = GetRowNo();
  Integer count = GetDataController()->GetRowCount();
  if (count == 0 || n > count || n <= 0) return -1;
  return GetDataController()->GetRowInfo(n - 1).RecordIndex;
}
Integer TgaCustomDbGridView::GetRowNo() { return FActiveRowIndex < 0 ? FActiveRowIndex : FActiveRowIndex + FFirstRowIndex + 1; }
Variant TgaCustomDbGridView::GetValue(TObject* AField) {
  Integer n = GetRowNo();
  auto* f = dynamic_cast<TvqCustomDataField*>(AField);
  return f ? GetDataController()->GetCellValue(f, n > 0 ? n - 1 : n) : Variant::Null();
}
void TgaCustomDbGridView::Last() {
  Integer count = GetDataController()->GetRowCount();
  if (count == 0 || GetFocusedRowIndex() == count - 1) return;
  GetDataController()->CheckEditing(true);
  GetDataController()->SetFocusedRowIndex(GetDataController()->GetRowCount() - 1);
}
void TgaCustomDbGridView::MoveBy(Integer ADistance) {
  GetDataController()->CheckEditing(ADistance > 0);
  Integer count = GetDataController()->GetRowCount();
  Integer focused = GetFocusedRowIndex();
  if (count == 0 || focused < 0) return;
  GetDataController()->SetFocusedRowIndex(std::clamp(focused + ADistance, 0, count - 1));
}
void TgaCustomDbGridView::NextRow(bool, TShiftState) { MoveBy(1); }
void TgaCustomDbGridView::PriorRow(bool, TShiftState) { MoveBy(-1); }
void TgaCustomDbGridView::SetBufferCount(Integer AValue) {
  if (AValue == FBufferCount) return;
  FBufferCount = AValue;
  UpdateFirstRow();
}
void TgaCustomDbGridView::SetFirstRowIndex(Integer AValue) {
  if (AValue == FFirstRowIndex) return;
  FFirstRowIndex = AValue;
  UpdateFirstRow();
  PostDbGridChange(TgaDbGridChanges{TgaDbGridChange::gcReDraw});
}
void TgaCustomDbGridView::SetRowNo(Integer AValue) {
  GetDataController()->CheckEditing(false);
  GetDataController()->SetFocusedRowIndex(AValue - 1);
}
void TgaCustomDbGridView::SortByColumn(IgaColumn*, bool) {}
void TgaCustomDbGridView::UpdateFirstRow() {
  DoUpdateFirstRow();
  FActiveRowIndex = std::max(0, GetFocusedRowIndex() - FFirstRowIndex);
}
void TgaCustomDbGridView::DoUpdateFirstRow() {
  Integer old = FFirstRowIndex;
  Integer focused = GetFocusedRowIndex();
  Integer count = GetDataController()->GetRowCount();
  if (old < focused)
    FFirstRowIndex = std::max(old, std::min(FGrid->CalcPageEndRowIndex(focused, false), focused));
  else if (focused >= 0)
    FFirstRowIndex = focused;
  else if (count == 0)
    FFirstRowIndex = 0;
  if (count > 0 && FGrid->CalcPageEndRowIndex(FFirstRowIndex, true) == count - 1)
    FFirstRowIndex = FGrid->CalcPageEndRowIndex(count - 1, false);
  if (FFirstRowIndex != old) PostDbGridChange(TgaDbGridChanges{TgaDbGridChange::gcUpdateRowCount});
}
void TgaCustomDbGridView::DoFilterChanged(TObject*) { FGrid->DoFilterChanged(); }
bool TgaCustomDbGridView::GetActiveIsEof() { return GetDataController()->GetRowCount() < GetRowNo(); }
bool TgaCustomDbGridView::IsBof() { return GetFocusedRowIndex() == 0; }
bool TgaCustomDbGridView::IsEof() { return GetFocusedRowIndex() == GetDataController()->GetRowCount() - 1; }
void TgaCustomDbGridView::PostDbGridChange(TgaDbGridChanges AChanges) { FGrid->PostDbGridChange(AChanges); }

// ---- coordinates ---------------------------------------------------------------------------------

bool TgaDbGridCoord::IsEqual(IgaDbGridCoord* AOther) {
  return AOther && AOther->GetColumn() == FColumn && AOther->GetRowIndex() == FRowIndex;
}
bool TgaDbGridCoord::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IgaDbGridCoord>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

// ---- TgaDBGridSearch -----------------------------------------------------------------------------

TgaDBGridSearch::TgaDBGridSearch(TgaCustomDBGrid* AGrid)
    : FDataController(AGrid->DataController()), FGrid(AGrid), FSearch(AGrid->DataController()->Search()) {}
void TgaDBGridSearch::Assign(TgaDBGridSearch*) {}
bool TgaDBGridSearch::DoSearch() { return false; }
void TgaDBGridSearch::ReadData(TStream&) {}
void TgaDBGridSearch::UpdatePreSearch() {
  FPreSearchColumn = FSearchColumn;
  FPreSearchText = FSearchText;
  FPreSearchType = FSearchType;
}

// ---- groups --------------------------------------------------------------------------------------

TgaGridGroups::TgaGridGroups(TvqCustomDataController* AController)
    : FDataController(dynamic_cast<TgaDbGridDataController*>(AController)) {}
Integer TgaGridGroups::GetItemCount() { return 0; }
TgaGridGroupItem* TgaGridGroups::GetItems(Integer) { return nullptr; }
TgaGridGroupItem* TgaGridGroups::GetGroupItem(Integer) { return nullptr; }
Integer TgaGridGroups::IndexByColumn(TgaColumn*) { return -1; }
Integer TgaGridGroups::GetCellGroupIndex(TgaColumn*, TvqDataRow*) { return -1; }
Integer TgaGridGroups::GetChildCount(Integer) { return 0; }
String TgaGridGroups::GetGroupRowText(TvqDataRow*, TgaColumn*) { return String(); }

TgaGridGroupItem::TgaGridGroupItem(TgaColumn* AColumn)
    : FColumn(AColumn),
      FDataController(AColumn->Grid() ? AColumn->Grid()->DataController() : nullptr),
      FGroupedColumns(new TgaColumnList()) {}
TgaGridGroupItem::~TgaGridGroupItem() { delete FGroupedColumns; }
bool TgaGridGroupItem::IsGroupdedColumn(TgaColumn* AColumn) {
  return AColumn == FColumn || FGroupedColumns->Indexof(AColumn) >= 0;
}
String TgaGridGroupItem::GetGroupCaption(TgaColumn*, TvqDataRow*) { return String(); }
String TgaGridGroupItem::GetGroupSummaryText(TgaColumn*, TvqDataRow*) { return String(); }

// ---- TvqGridExprCalculator -----------------------------------------------------------------------

TvqGridExprCalculator::TvqGridExprCalculator(TgaCustomDBGrid* AGrid)
    : TvqExprCalculator(AGrid->DataController()), FGrid(AGrid) {}
TgaDBGridColumns* TvqGridExprCalculator::GetColumns() { return FGrid->Columns(); }
TvqExpression* TvqGridExprCalculator::ParseExprIdent(const String& AName, TvqParameterList* AParams) {
  return ParseFunction(AName, AParams);
}
TvqCustomDataField* TvqGridExprCalculator::DoParseExprField(TObject*, const String& AName) {
  TgaColumn* c = FGrid->Columns()->FindByFieldName(AName);
  return c ? c->DataField() : nullptr;
}
void TvqGridExprCalculator::CheckInExprColumns(TgaColumn* AColumn) {
  if (FInParseExprColumns && FInParseExprColumns->Indexof(AColumn) < 0) FInParseExprColumns->Add(AColumn);
}
double TvqGridExprCalculator::CalcRowAsFloat(Integer ARowIndex, TvqExpression* AExpr) {
  return CalcAsFloat(DataController()->GetRowInfo(ARowIndex).RecordIndex, AExpr);
}
