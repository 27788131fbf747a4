// The column model of the data-bound grid (TgaColumnTitle, TgaColumn,
// TgaDBGridColumns, TgaGridFieldMaps, TgaColumnList) and the texts,
// footers and computed values of a column.
//
// A first cut: construction and binding, the plain getters and the caches
// work; the stored-or-default rules, the header tree, the footer and
// value expressions and the lookup columns are still to come.
#include "grids/uvqDbGrids.h"

#include <algorithm>

#include "platform/rtl/Finally.h"

// ---- TgaColumnTitle ----------------------------------------------------------------------------

TgaColumnTitle::TgaColumnTitle(TgaColumn* AColumn) : FColumn(AColumn), FFont(new TFont()) {}
TgaColumnTitle::~TgaColumnTitle() { delete FFont; }
bool TgaColumnTitle::GetInterface(const TGUID& iid, void** obj) {
  if (iid == IgaColumnTitle::IID) {
    *obj = static_cast<IgaColumnTitle*>(this);
    return true;
  }
  return TInterfacedPersistent::GetInterface(iid, obj);
}
void TgaColumnTitle::Assign(TPersistent* Source) { TInterfacedPersistent::Assign(Source); }
TAlignment TgaColumnTitle::DefaultAlignment() { return TAlignment::taCenter; }
String TgaColumnTitle::DefaultCaption() {
  TField* f = FColumn->Field();
  return f ? f->DisplayName() : FColumn->FieldName();
}
TColor TgaColumnTitle::DefaultColor() { return FColumn->Grid() ? FColumn->Grid()->ColorSetting()->TitleColor() : clBtnFace; }
TFont* TgaColumnTitle::DefaultFont() { return FColumn->Grid() ? FColumn->Grid()->TitleFont() : FColumn->Font(); }
TAlignment TgaColumnTitle::GetAlignment() {
  return FColumn->AssignedValues().Contains(TgaColumnValue::cvTitleAlignment) ? FAlignment : DefaultAlignment();
}
String TgaColumnTitle::GetCaption() {
  return FColumn->AssignedValues().Contains(TgaColumnValue::cvTitleCaption) ? FCaption : DefaultCaption();
}
TColor TgaColumnTitle::GetColor() {
  return FColumn->AssignedValues().Contains(TgaColumnValue::cvTitleColor) ? FColor : DefaultColor();
}
TFont* TgaColumnTitle::GetFont() { return FFont; }
void TgaColumnTitle::SetAlignment(TAlignment Value) { FAlignment = Value; }
void TgaColumnTitle::SetCaption(const String& Value) {
  FCaption = Value;
  FColumn->AssignTitleValue(TgaColumnValue::cvTitleCaption);
}
void TgaColumnTitle::SetColor(TColor Value) { FColor = Value; }
void TgaColumnTitle::SetFont(TFont* Value) { FFont->Assign(Value); }
bool TgaColumnTitle::IsAlignmentStored() { return false; }
bool TgaColumnTitle::IsCaptionStored() { return false; }
bool TgaColumnTitle::IsColorStored() { return false; }
bool TgaColumnTitle::IsFontStored() { return false; }
void TgaColumnTitle::RefreshDefaultFont() {}
void TgaColumnTitle::RestoreDefaults() {}
void TgaColumnTitle::FontChanged(TObject*) {}

// ---- TgaColumn -----------------------------------------------------------------------------------

TgaColumn::TgaColumn(TCollection* Collection) : TvqInterfaceCollectionItem(Collection), FFont(new TFont()) {
  FTitle = CreateTitle();
  if (TgaCustomDBGrid* grid = GetGrid()) {
    FValueReader = grid->DbGridView() ? grid->DbGridView()->GetValueReader() : nullptr;
    FDataField = dynamic_cast<TgaDbDataField*>(grid->DataController()->AddColumn(this));
    if (FDataField) {
      FDataField->SetOnGetDisplayTextEvent(TvqGetDisplayTextEvent(this, &TgaColumn::DoGetDisplayText));
      FDataField->SetOnGetValueEvent(TvqGetValueEvent(this, &TgaColumn::DoGetValue));
    }
  }
  if (auto* cols = dynamic_cast<TgaDBGridColumns*>(Collection)) cols->ColumnsChanged();
}
TgaColumn::~TgaColumn() {
  if (FParentColumn) FParentColumn->RemoveChildColumn(this);
  for (TgaColumn* c : FChildColumns) c->FParentColumn = nullptr;
  if (TgaCustomDBGrid* grid = GetGrid()) {
    if (grid->FixedColumn() == this) grid->SetFixedColumn(nullptr);
    if (FDataField && !grid->IsDestroying()) grid->DataController()->RemoveColumn(this);
  }
  FDataField = nullptr;
  delete FTitle;
  delete FFont;
  delete FPickList;
  delete FFooterExpr;
  if (auto* cols = dynamic_cast<TgaDBGridColumns*>(Collection())) cols->ColumnsChanged();
}
bool TgaColumn::GetInterface(const TGUID& iid, void** obj) {
  if (iid == IgaColumn::IID) {
    *obj = static_cast<IgaColumn*>(this);
    return true;
  }
  return TvqInterfaceCollectionItem::GetInterface(iid, obj);
}
void TgaColumn::Assign(TPersistent* Source) { TvqInterfaceCollectionItem::Assign(Source); }
String TgaColumn::GetDisplayName() const {
  String n = const_cast<TgaColumn*>(this)->GetFieldName();
  return n.empty() ? TCollectionItem::DisplayName() : n;
}
bool TgaColumn::CanModify() { return !GetReadOnly(); }
Integer TgaColumn::DoCompareRecord(Integer, Integer, Integer) { return 2147483647; }
TAlignment TgaColumn::GetAlignment() {
  return FAssignedValues.Contains(TgaColumnValue::cvAlignment) ? FAlignment : DefaultAlignment();
}
ComPtr<IgaColumnTitle> TgaColumn::GetColumnTitle() { return ComPtr<IgaColumnTitle>(FTitle); }
bool TgaColumn::GetItemSortByDisplayText() { return FColumnOptions.Contains(TgaColumnOption::gcoCustomSort); }
TObject* TgaColumn::GetRelatedObject() { return FDataField; }
bool TgaColumn::NeedCustomDisplayText() { return FColumnOptions.Contains(TgaColumnOption::gcoCustomText); }
bool TgaColumn::CanCalcRecord(Integer) { return false; }
Variant TgaColumn::GetCalcValue(Integer) { return Variant::Null(); }
String TgaColumn::GetFieldName() { return FDataField ? FDataField->FieldName() : FFieldName; }
void TgaColumn::GetFilterDataValue(Integer, Variant&) {}
TgaFilterFieldType TgaColumn::GetFilterFieldType() {
  return FDataField ? FDataField->FilterFieldType() : TgaFilterFieldType::fdDefault;
}
String TgaColumn::GetFooterValue() { return FFooterValue; }
Variant TgaColumn::InternalGetFootValue() { return Variant::Null(); }
Integer TgaColumn::GetParentColumnIndex() { return FParentColumn ? FParentColumn->Index() : -1; }
void TgaColumn::GetPrintText(Integer, String&) {}
String TgaColumn::GetUserFieldName() {
  if (!FUserFieldName.empty()) return FUserFieldName;
  String s = FTitle->Caption();
  for (TgaColumn* p = FParentColumn; p; p = p->FParentColumn) s = p->FTitle->Caption() + s;
  return s;
}
bool TgaColumn::IsHideContent() { return FColumnOptions.Contains(TgaColumnOption::gcoHideContent); }
void TgaColumn::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  FAssignedValues.Include(TgaColumnValue::cvAlignment);
  Changed(false);
}
void TgaColumn::SetFieldName(const String& Value) {
  if (FDataField) FDataField->SetFieldName(Value);
  FFieldName = Value;
  FField = nullptr;
  Changed(false);
}
void TgaColumn::SetIndex(Integer Value) { TCollectionItem::SetIndex(Value); }
void TgaColumn::SetParentColumnIndex(Integer AIndex) {
  SetParentColumn(AIndex >= 0 && GetColumns() ? GetColumns()->GetColumn(AIndex) : nullptr);
}
void TgaColumn::Sort(TvqDataSortOrder AOrder, bool AFlag) {
  if (GetGrid()) GetGrid()->SortByColumn(this, AOrder, AFlag);
}
bool TgaColumn::TextStoredField() { return NeedCustomDisplayText() || IsHideContent(); }
void TgaColumn::SetImeMode(TImeMode Value) { FImeMode = Value; }
void TgaColumn::SetImeName(const TImeName& Value) { FImeName = Value; }
void TgaColumn::SetWidth(Integer Value) { InternalSetWidth(Value); }
bool TgaColumn::CanEditAlwaysShow() { return false; }
TvqExpression* TgaColumn::DoParseExprIdent(const String&, TvqParameterList*) { return nullptr; }
TgaColumnTitle* TgaColumn::CreateTitle() { return new TgaColumnTitle(this); }
String TgaColumn::GetPrintFieldName() {
  if (!FPrintFieldName.empty()) return FPrintFieldName;
  String n = GetFieldName();
  return n.empty() ? GetUserFieldName() : n;
}
Integer TgaColumn::GetPrintFieldSize() { return Field() ? Field()->Size() : 0; }
bool TgaColumn::GetVisible() {
  if (FColumnOptions.Contains(TgaColumnOption::gcoVisible)) return !FParentColumn || FParentColumn->GetVisible();
  return FColumnOptions.Contains(TgaColumnOption::gcoFixed);
}
void TgaColumn::ResetFieldProperties() {}
void TgaColumn::SetField(TField* Value) {
  if (FField == Value) return;
  FField = Value;
  if (FDataField) FDataField->SetField(Value);
  if (Value && !SameText(Value->FullName(), GetFieldName())) {
    FFieldName = Value->FullName();
    if (FDataField) FDataField->SetFieldName(FFieldName);
  }
}
void TgaColumn::SetReadOnly(bool Value) {
  if (Value) FColumnOptions.Include(TgaColumnOption::gcoReadOnly);
  else FColumnOptions.Exclude(TgaColumnOption::gcoReadOnly);
  FAssignedValues.Include(TgaColumnValue::cvReadOnly);
}
void TgaColumn::SetValueExpression(const String& Value) {
  if (FDataField) FDataField->SetExpression(Value);
}
void TgaColumn::RestoreDefaults() { FAssignedValues = TgaColumnValues(); }

TgaCustomDBGrid* TgaColumn::GetGrid() const {
  auto* cols = dynamic_cast<TgaDBGridColumns*>(Collection());
  return cols ? cols->Grid() : nullptr;
}
TgaDBGridColumns* TgaColumn::GetColumns() const { return dynamic_cast<TgaDBGridColumns*>(Collection()); }
void TgaColumn::SetDataField(TgaDbDataField* AValue) { FDataField = AValue; }
TField* TgaColumn::GetField() {
  if (!FField && GetGrid() && !GetFieldName().empty()) {
    TDataSet* ds = GetGrid()->DataController()->Dataset();
    if (ds && (ds->Active() || !ds->DefaultFields())) SetField(ds->FindField(GetFieldName()));
  }
  return FField;
}
ComPtr<IgaValueField> TgaColumn::GetValueField() {
  return FValueReader ? FValueReader->GetValueField(FDataField) : nullptr;
}
void TgaColumn::RefreshDisplayText() {}
TAlignment TgaColumn::DefaultAlignment() { return Field() ? Field()->Alignment() : TAlignment::taLeftJustify; }
TColor TgaColumn::DefaultColor() { return GetGrid() ? GetGrid()->Color() : clWindow; }
TFont* TgaColumn::DefaultFont() { return GetGrid() ? GetGrid()->Font() : FFont; }
TImeMode TgaColumn::DefaultImeMode() { return FImeMode; }
TImeName TgaColumn::DefaultImeName() { return FImeName; }
bool TgaColumn::DefaultReadOnly() { return (GetGrid() && GetGrid()->ReadOnly()) || (Field() && Field()->ReadOnly()); }
Integer TgaColumn::DefaultWidth() { return GetGrid() ? GetGrid()->DefaultColWidth() : 64; }
TColor TgaColumn::GetColor() { return FAssignedValues.Contains(TgaColumnValue::cvColor) ? FColor : DefaultColor(); }
void TgaColumn::SetColor(TColor Value) {
  FColor = Value;
  FAssignedValues.Include(TgaColumnValue::cvColor);
}
TFont* TgaColumn::GetFont() { return FFont; }
void TgaColumn::SetFont(TFont* Value) { FFont->Assign(Value); }
TImeMode TgaColumn::GetImeMode() { return FImeMode; }
TImeName TgaColumn::GetImeName() { return FImeName; }
bool TgaColumn::GetReadOnly() {
  if (FAssignedValues.Contains(TgaColumnValue::cvReadOnly)) return FColumnOptions.Contains(TgaColumnOption::gcoReadOnly);
  return DefaultReadOnly();
}
Integer TgaColumn::GetWidth() { return FAssignedValues.Contains(TgaColumnValue::cvWidth) ? FWidth : DefaultWidth(); }
void TgaColumn::InternalSetWidth(Integer Value) {
  if (Value == -1) return;
  FWidth = Value;
  FAssignedValues.Include(TgaColumnValue::cvWidth);
  Changed(false);
}
bool TgaColumn::IsColorStored() { return false; }
bool TgaColumn::IsWidthStored() { return false; }
bool TgaColumn::IsAlignmentStored() { return false; }
bool TgaColumn::IsImeModeStored() { return false; }
bool TgaColumn::IsImeNameStored() { return false; }
bool TgaColumn::IsReadOnlyStored() { return false; }
bool TgaColumn::IsFontStored() { return false; }
void TgaColumn::SetTitle(TgaColumnTitle* Value) { FTitle->Assign(Value); }
void TgaColumn::SetButtonStyle(TgaColumnButtonStyle Value) { FButtonStyle = Value; }
TStrings* TgaColumn::GetPickList() {
  if (!FPickList) FPickList = new TStringList();
  return FPickList;
}
void TgaColumn::SetPickList(TStrings* Value) {
  if (Value) GetPickList()->Assign(Value);
}
void TgaColumn::SetPopupMenu(TComponent* Value) { FPopupMenu = Value; }
void TgaColumn::SetColumnOptions(TgaColumnOptions Value) {
  if (Value == FColumnOptions) return;
  FColumnOptions = Value;
  Changed(true);
}
void TgaColumn::SetVisible(bool Value) {
  if (GetVisible() == Value) return;
  FAssignedValues.Include(TgaColumnValue::cvVisible);
  if (Value) FColumnOptions.Include(TgaColumnOption::gcoVisible);
  else FColumnOptions.Exclude(TgaColumnOption::gcoVisible);
  Changed(true);
}
bool TgaColumn::GetFixed() { return FColumnOptions.Contains(TgaColumnOption::gcoFixed); }
void TgaColumn::SetFixed(bool Value) {
  if (Value) FColumnOptions.Include(TgaColumnOption::gcoFixed);
  else FColumnOptions.Exclude(TgaColumnOption::gcoFixed);
  Changed(true);
}
bool TgaColumn::IsFixed() { return GetGrid() && Index() < GetGrid()->FixedCols(); }
bool TgaColumn::GetExpanded() { return FColumnOptions.Contains(TgaColumnOption::gcoExpanded); }
bool TgaColumn::GetExpandable() { return !FChildColumns.empty() && GetGrid() && GetGrid()->ColumnExpandable(); }
void TgaColumn::SetExpanded(bool Value) {
  if (GetExpanded() == Value) return;
  FAssignedValues.Include(TgaColumnValue::cvExpanded);
  if (Value) FColumnOptions.Include(TgaColumnOption::gcoExpanded);
  else FColumnOptions.Exclude(TgaColumnOption::gcoExpanded);
  Changed(true);
}
bool TgaColumn::GetShowing() {
  if (GetExpanded() || !GetVisible() || FInFixedHide) return false;
  for (TgaColumn* p = FParentColumn; p; p = p->FParentColumn)
    if (!p->GetExpanded()) return false;
  return true;
}
Integer TgaColumn::GetShowWidth() { return GetShowing() ? GetWidth() : -1; }
void TgaColumn::SetParentColumn(TgaColumn* Value) {
  if (Value == FParentColumn) return;
  if (Value && Value->DescendedFrom(this)) throw Exception(SParentColumnIsChild);
  if (FParentColumn) FParentColumn->RemoveChildColumn(this);
  FParentColumn = Value;
  if (Value) Value->AddChildColumn(this);
  Changed(true);
}
void TgaColumn::AddChildColumn(TgaColumn* AColumn) { FChildColumns.push_back(AColumn); }
void TgaColumn::RemoveChildColumn(TgaColumn* AColumn) {
  FChildColumns.erase(std::remove(FChildColumns.begin(), FChildColumns.end(), AColumn), FChildColumns.end());
}
Integer TgaColumn::Depth() {
  Integer d = 0;
  for (TgaColumn* p = FParentColumn; p; p = p->FParentColumn) ++d;
  return d;
}
bool TgaColumn::DescendedFrom(TgaColumn* AColumn) {
  if (!AColumn) return false;
  for (TgaColumn* p = this; p; p = p->FParentColumn)
    if (p == AColumn) return true;
  return false;
}
Integer TgaColumn::GetChildColumnsCount() { return Integer(FChildColumns.size()); }
TgaColumn* TgaColumn::GetChildColumns(Integer AIndex) { return FChildColumns.at(size_t(AIndex)); }
void TgaColumn::SortChildColumns() {}
Integer TgaColumn::GetLowestChildIndex() {
  TgaColumn* c = this;
  while (!c->FChildColumns.empty()) c = c->FChildColumns.front();
  return c->Index();
}
void TgaColumn::InternalSetIndex(Integer Value) { TCollectionItem::SetIndex(Value); }
bool TgaColumn::GetTotalColumn() { return FColumnOptions.Contains(TgaColumnOption::gcoTotalColumn); }
void TgaColumn::SetTotalColumn(bool Value) {
  if (Value) FColumnOptions.Include(TgaColumnOption::gcoTotalColumn);
  else FColumnOptions.Exclude(TgaColumnOption::gcoTotalColumn);
  if (FDataField) FDataField->SetSummaryKind(Value ? TvqSummaryKind::skSum : TvqSummaryKind::skNone);
  Changed(false);
}
TvqSummaryKind TgaColumn::GetTotalKind() { return FDataField ? FDataField->SummaryKind() : TvqSummaryKind::skNone; }
void TgaColumn::SetTotalKind(TvqSummaryKind Value) {
  if (FDataField) FDataField->SetSummaryKind(Value);
}
void TgaColumn::SetFooterValue(const String& Value) { FFooterValue = Value; }
void TgaColumn::UpdateFooterExpression() {}
String TgaColumn::GetValueExpression() { return FDataField ? FDataField->Expression() : String(); }
TvqExpression* TgaColumn::GetValueExpr() { return FDataField ? FDataField->ValueExpr() : nullptr; }
void TgaColumn::UpdateValueExpr() {}
void TgaColumn::DoGetValue(TvqValueDef*, Integer, Variant&) {}
void TgaColumn::SetExprValueType(TFieldType Value) {
  if (FDataField) FDataField->SetExprValueType(Value);
}
TFieldType TgaColumn::ExprValueType() { return FDataField ? FDataField->ExprValueType() : TFieldType::ftUnknown; }
void TgaColumn::SetFilterFieldType(TgaFilterFieldType Value) {
  if (FDataField) FDataField->SetFilterFieldType(Value);
}
bool TgaColumn::ShowGroupTitle() { return FDataField && FDataField->ShowGroupTitle(); }
void TgaColumn::SetShowGroupTitle(bool Value) {
  if (FDataField) FDataField->SetShowGroupTitle(Value);
}
bool TgaColumn::ShowGroupFooter() { return FDataField && FDataField->GroupFooter(); }
void TgaColumn::SetShowGroupFooter(bool Value) {
  if (FDataField) FDataField->SetGroupFooter(Value);
}
String TgaColumn::GetDisplayFormat() { return FDataField ? FDataField->DisplayFormat() : String(); }
void TgaColumn::SetDisplayFormat(const String& Value) {
  if (FDataField) FDataField->SetDisplayFormat(Value);
}
bool TgaColumn::CanGetDisplayText() { return GetGrid() && GetGrid()->DataController()->Active(); }
void TgaColumn::GetDisplayFieldText(Integer, String&) {}
void TgaColumn::DoGetDisplayText(TvqValueDef*, Integer ARecordIndex, String& AText) {
  if (CanGetDisplayText()) GetGrid()->DoGetDisplayColumnText(this, AText, ARecordIndex);
}
void TgaColumn::DoGetGroupDisplayText(TvqDataRow*, String&) {}
void TgaColumn::DoGetPrintText(TvqValueDef*, Integer, String&) {}
String TgaColumn::GetPrintCaption() { return GetUserFieldName(); }
Integer TgaColumn::GetEditLimit() { return 255; }
String TgaColumn::GetEditMask() { return FEditMask; }
void TgaColumn::SetName(const String& Value) {
  FName = Value;
  if (GetColumns()) GetColumns()->ColumnsChanged();
}
bool TgaColumn::IsAlwaysShowButton() {
  return FButtonStyle == TgaColumnButtonStyle::gcbsEllipsis && FColumnOptions.Contains(TgaColumnOption::gcoAlwaysShowEditBtn);
}
void TgaColumn::DoButonClick(TObject*) {
  if (OnEditButtonClick) OnEditButtonClick(this);
}
void TgaColumn::DoPressReturnKey(TObject*) {
  if (OnPressReturnKeyEvent) OnPressReturnKeyEvent(this);
}
bool TgaColumn::GetSortable() {
  return FColumnOptions.Contains(TgaColumnOption::gcoSortable) && !(GetGrid() && GetGrid()->Options().Contains(TgaDBGridOption::dgDisSort));
}
bool TgaColumn::GetSortIconVisible() { return FColumnOptions.Contains(TgaColumnOption::gcoShowSortIcon); }
TgaLookupSourceLink* TgaColumn::LookupSourceLink() { return FLookupSourceLink; }
bool TgaColumn::IsLookupColumn() { return false; }
bool TgaColumn::LocateKey(const Variant&) { return false; }
void TgaColumn::FontChanged(TObject*) {}
bool TgaColumn::SortColumnsAsVisibleSequence(TgaColumn* A, TgaColumn* B) {
  if (A->GetVisible() != B->GetVisible()) return A->GetVisible();
  return A->Index() < B->Index();
}

void TgaLookupSourceLink::ActiveChanged() {}
void TgaLookupSourceLink::RecordChanged(TField*) {}

// ---- TgaDBGridColumns ----------------------------------------------------------------------------

TgaDBGridColumns::TgaDBGridColumns(TgaCustomDBGrid* AGrid, TgaColumnClass AColumnClass)
    : TCollection([AColumnClass](TCollection* c) { return AColumnClass(c); }),
      FColumnFieldNames(new TStringList()),
      FColumnNames(new TStringList()),
      FGrid(AGrid) {}
TgaDBGridColumns::~TgaDBGridColumns() {
  Clear();
  delete FColumnFieldNames;
  delete FColumnNames;
}
TgaColumn* TgaDBGridColumns::Add() { return static_cast<TgaColumn*>(TCollection::Add()); }
TgaColumn* TgaDBGridColumns::InternalAdd() {
  TgaColumn* c = Add();
  c->SetIsStored(false);
  return c;
}
TgaColumn* TgaDBGridColumns::Add(const String& AName, const String& AFieldName, Integer AWidth, bool AVisible) {
  TgaColumn* c = Add();
  c->Title()->SetCaption(AName);
  c->SetFieldName(AFieldName);
  c->SetWidth(AWidth);
  c->SetName(AName);
  c->SetVisible(AVisible);
  return c;
}
void TgaDBGridColumns::BeginUpdate() {
  if (FGrid) FGrid->DataController()->BeginUpdate();
  TCollection::BeginUpdate();
}
void TgaDBGridColumns::EndUpdate() {
  TCollection::EndUpdate();
  if (FGrid) FGrid->DataController()->EndUpdate();
}
TgaDBGridColumnsState TgaDBGridColumns::GetState() {
  return Count() > 0 && GetColumn(0)->IsStored() ? TgaDBGridColumnsState::csCustomized : TgaDBGridColumnsState::csDefault;
}
void TgaDBGridColumns::SetState(TgaDBGridColumnsState Value) {
  if (Value == GetState()) return;
  if (Value == TgaDBGridColumnsState::csCustomized) RebuildColumns();
  else Clear();
}
void TgaDBGridColumns::RebuildColumns() {
  TDataSet* ds = FGrid ? FGrid->DataController()->Dataset() : nullptr;
  if (!ds) {
    Clear();
    return;
  }
  FGrid->BeginLayout();
  auto guard = Finally([this] { FGrid->EndLayout(); });
  Clear();
  AddFields(&ds->Fields(), 0);
}
void TgaDBGridColumns::AddFields(TFields* AFields, Integer) {
  for (Integer i = 0; i < AFields->Count(); ++i) Add()->SetFieldName(AFields->Fields(i)->FullName());
}
void TgaDBGridColumns::CheckColumnsChange() {
  if (!FColumnsChanged) return;
  FVisibleColumns.clear();
  FColumnFieldNames->Clear();
  FColumnNames->Clear();
  for (Integer i = 0; i < Count(); ++i) {
    TgaColumn* c = GetColumn(i);
    if (c->GetVisible() && !c->GetExpanded()) FVisibleColumns.push_back(c);
    if (!c->GetFieldName().empty() && FColumnFieldNames->IndexOf(c->GetFieldName()) < 0)
      FColumnFieldNames->AddObject(c->GetFieldName(), c);
    if (!c->Name().empty() && FColumnNames->IndexOf(c->Name()) < 0) FColumnNames->AddObject(c->Name(), c);
  }
  FColumnsChanged = false;
}
TgaColumn* TgaDBGridColumns::GetVisibleColumns(Integer AIndex) {
  CheckColumnsChange();
  return FVisibleColumns.at(size_t(AIndex));
}
Integer TgaDBGridColumns::GetVisibleColumnsCount() {
  CheckColumnsChange();
  return Integer(FVisibleColumns.size());
}
TgaColumn* TgaDBGridColumns::FindByFieldName(const String& AFieldName) {
  if (FGrid && SameText(AFieldName, SRowNoFieldName)) return FGrid->RowNoColumn();
  CheckColumnsChange();
  Integer i = FColumnFieldNames->IndexOf(AFieldName);
  return i < 0 ? nullptr : static_cast<TgaColumn*>(FColumnFieldNames->GetObject(i));
}
TgaColumn* TgaDBGridColumns::FindByName(const String& AName) {
  CheckColumnsChange();
  Integer i = FColumnNames->IndexOf(AName);
  return i < 0 ? nullptr : static_cast<TgaColumn*>(FColumnNames->GetObject(i));
}
void TgaDBGridColumns::UpdateColumnExprs() {
  for (Integer i = 0; i < Count(); ++i) {
    GetColumn(i)->UpdateValueExpr();
    GetColumn(i)->UpdateFooterExpression();
  }
}
void TgaDBGridColumns::Update(TCollectionItem* Item) {
  if (!FGrid || FGrid->IsLoading()) return;
  FColumnsChanged = true;
  FGrid->PostDbGridChange(TgaDbGridChanges{TgaDbGridChange::gcColumnsChanged});
  if (auto* c = dynamic_cast<TgaColumn*>(Item)) {
    Integer raw = FGrid->DataToRawColumn(c->Index());
    if (raw < FGrid->ColCount()) FGrid->SetColWidths(raw, c->GetShowWidth());
    FGrid->InvalidateColumn(c);
  } else {
    FGrid->PostDbGridChange(TgaDbGridChanges{TgaDbGridChange::gcLayoutChange});
  }
}
TPersistent* TgaDBGridColumns::GetOwner() { return FGrid; }

// ---- TgaGridFieldMaps ----------------------------------------------------------------------------

TgaGridFieldMaps::~TgaGridFieldMaps() { ClearMapping(); }
bool TgaGridFieldMaps::AddMapping(const String& AFieldName) {
  if (FFieldCount >= MaxMapSize) RaiseGridError(SGridColumnsTooMany);
  TDataSet* ds = GetDataset();
  TField* f = nullptr;
  if (ds) f = FSparseMap ? ds->FindField(AFieldName) : ds->FieldByName(AFieldName);
  if (FFieldCount == Integer(FFieldMap.size())) {
    Integer n = FFieldMap.empty() ? 8 : Integer(FFieldMap.size()) * 2;
    n = std::min(std::max(n, FFieldCount + 1), MaxMapSize);
    FFieldMap.resize(size_t(n));
  }
  FFieldMap[size_t(FFieldCount++)] = f ? ds->Fields().IndexOf(f) : -1;
  if (f) f->FreeNotification(FGrid);
  return true;
}
void TgaGridFieldMaps::ClearMapping() {
  FFieldMap.clear();
  FFieldCount = 0;
}
TDataSet* TgaGridFieldMaps::GetDataset() {
  TDataSource* src = FGrid ? FGrid->DataSource() : nullptr;
  return src ? src->DataSet() : nullptr;
}
bool TgaGridFieldMaps::GetDefaultFields() {
  TDataSet* ds = GetDataset();
  if (!ds) return true;
  if (FSparseMap)
    for (Integer i = 0; i < FFieldCount; ++i)
      if (FFieldMap[size_t(i)] < 0) return false;
  return ds->DefaultFields();
}
TField* TgaGridFieldMaps::GetFields(Integer AIndex) {
  TDataSet* ds = GetDataset();
  if (!ds || AIndex < 0 || AIndex >= FFieldCount || FFieldMap[size_t(AIndex)] < 0) return nullptr;
  return ds->Fields().Fields(FFieldMap[size_t(AIndex)]);
}
void TgaGridFieldMaps::Reset() {
  if (FModified) {
    FGrid->RecordChanged(nullptr);
    FModified = false;
  } else {
    FGrid->DataController()->Cancel();
  }
}

// ---- TgaColumnList -------------------------------------------------------------------------------

Integer TgaColumnList::Indexof(TgaColumn* AColumn) const {
  auto it = std::find(FColumns.begin(), FColumns.end(), AColumn);
  return it == FColumns.end() ? -1 : Integer(it - FColumns.begin());
}
void TgaColumnList::SaveTitleToStrings(TStrings* AStrings) {
  for (TgaColumn* c : FColumns) AStrings->AddObject(c->GetUserFieldName(), c);
}
