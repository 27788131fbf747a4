// The grid's data controller, the columns' data fields, the grid view and
// its value reader, cell coordinates, the search, the grouping view and
// the expression calculator of the data-bound grid.
//
// The controller answers through the column first: a data field whose item
// is a column asks the column (and through it the grid) for texts, values,
// comparisons, sums and filter values; fields without a column get the
// dataset controller's answers. The view is the grid as a window of rows
// over the controller's visible rows: first row, active row, buffer count.
//
// Guarantees beyond the original:
// - Settling an edit before the focus moves never loses it: a failed post
//   propagates, the record stays in edit and focused, and the move does
//   not happen.
// - Filter values of numeric columns are rounded to what the display
//   format shows without formatting and parsing the text, so formats with
//   thousands separators or literals work for every value.
// - A saved search read from a stream checks every length against what is
//   left and changes nothing unless it was read whole.
#include <algorithm>

#include "foundation/uvqConsts.h"
#include "foundation/uvqVariant.h"
#include "grids/uvqDbEditer.h"
#include "grids/uvqDbGrids.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Overrides.h"
#include "grids/uvqFilterList.h"

namespace {
constexpr Integer CGridLeavesComparison = 2147483647;  // MaxInt: the grid leaves the comparison to the controller

}  // namespace

// ---- TgaDbDataField ------------------------------------------------------------------------------

TgaDbDataField::~TgaDbDataField() { delete FGroupItem; }

// FColumn ends up null when AItem is null or is not a column, since dynamic_cast settles the
// question once, at construction.
TgaDbDataField::TgaDbDataField(TComponent* AOwner, TvqCustomDataFieldList* AFieldList, TObject* AItem,
                               bool AIsInternal)
    : TvqDbDataField(AOwner, AFieldList, AItem, AIsInternal), FColumn(dynamic_cast<TgaColumn*>(AItem)) {}

// The group item is made on first demand and then kept; the field owns it and deletes it in its
// destructor. A field without a column gets null, so callers test the result.
TgaGridGroupItem* TgaDbDataField::GetGroupItem() {
  if (!FGroupItem && GetColumn()) FGroupItem = new TgaGridGroupItem(GetColumn());
  return FGroupItem;
}

TvqValueSourceType TgaDbDataField::CalcValueSourceType() {
  // A computed column's values come through the column's value event.
  TgaColumn* c = GetColumn();
  if (c && !c->GetValueExpression().empty()) return TvqValueSourceType::vstCustom;
  return TvqValueSourceType::vstNormal;
}

TFieldType TgaDbDataField::GetFieldType() {
  // A column whose expression reaches the column itself (directly or over
  // other computed columns) asks for its own type again: answer the
  // inherited type then instead of recursing without end.
  TvqExpression* e = ValueExpr();
  if (!e || FInGetFieldType) return TvqDbDataField::GetFieldType();
  FInGetFieldType = true;
  // The flag is reset on every way out, also when DbFieldType throws. Left set, it would make each
  // later call answer the inherited type although the expression could be asked.
  auto done = Finally([this] { FInGetFieldType = false; });
  return e->DbFieldType();
}

bool TgaDbDataField::IsTextStoredField(TField* AField) {
  TgaColumn* c = GetColumn();
  // The column option outranks the dataset: with gcoCustomText set, the type of AField is not
  // looked at.
  if (c && c->ColumnOptions().Contains(TgaColumnOption::gcoCustomText)) return true;
  return TvqDbDataField::IsTextStoredField(AField);
}

// ---- TgaDbGridDataController ---------------------------------------------------------------------

TgaDbGridDataController::TgaDbGridDataController(TComponent* AOwner) : TvqDbDataController(AOwner) {
  FRecordValueReader = ComPtr<IgaValueReader>(Create<TgaDataRecordValueReader>(this, nullptr));
  // Called for its side effect: it fills FGridOwner and FGrid. The returned grid is not needed
  // here.
  OwnerGrid();
}

TgaDbGridDataController::~TgaDbGridDataController() = default;

// Casts the owner anew on each call and refreshes both cached pointers, although the method is
// const. An owner that is no grid gives null, which is why the methods below test the grid before
// using it.
TgaCustomDBGrid* TgaDbGridDataController::OwnerGrid() const {
  FGridOwner = Owner();
  FGrid = dynamic_cast<TgaCustomDBGrid*>(FGridOwner);
  return FGrid;
}

// GCC warns of the member pointer conversions where Overrides is used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
bool TgaDbGridDataController::UsesStorageValues() {
  // Comparisons and compared values reach the storage's cells unless a
  // descendant of the grid, of its columns or of this controller answers
  // them itself. Computed columns (values from an expression) are left to
  // the callers, which check each field's value source.
  using C = TgaDbGridDataController;
  if (Overrides<&C::CompareRecords>(this) || Overrides<&C::GetFilterDataValue>(this) ||
      Overrides<&C::CompareByField>(this) || Overrides<&C::GetComparedValue>(this) ||
      Overrides<&C::GetInternalValue>(this) || Overrides<&C::GetInternalDisplayText>(this))
    return false;
  if (TgaCustomDBGrid* grid = Grid()) {
    // A grid hook that orders records or fills filter values by its own
    // rule answers instead of the cells.
    using TFilterHook = void (TgaCustomDBGrid::*)(void*);
    // The cast states which signature of GetFilterDataValue is meant, the one taking a void*,
    // because the template argument must name one exact member function.
    if (Overrides<&TgaCustomDBGrid::DoCompareRecord>(grid) ||
        Overrides<static_cast<TFilterHook>(&TgaCustomDBGrid::GetFilterDataValue)>(grid))
      return false;
  }
  // One column with its own filter values is enough to give up the storage path for the whole
  // controller, so all fields are walked until such a column turns up.
  for (Integer i = 0; i < Fields()->Count(); ++i) {
    TgaColumn* c = ColumnOf(Fields()->Items(i));
    if (c && Overrides<&TgaColumn::GetFilterDataValue>(c)) return false;
  }
  return true;
}
#pragma GCC diagnostic pop

Integer TgaDbGridDataController::CompareRecords(Integer ARecordIndex1, Integer ARecordIndex2,
                                                const TvqDataSortInfo& ASortInfo) {
  TgaColumn* c = ColumnOf(ASortInfo.Field);
  TgaCustomDBGrid* grid = Grid();
  if (c && grid) {
    const Integer r = grid->DoCompareRecord(ARecordIndex1, ARecordIndex2, c, ASortInfo.SortOrder);
    // Any other result is final, zero included: a hook that answers 0 declares the two records
    // equal and the controller is not asked.
    if (r != CGridLeavesComparison) return r;
  }
  return TvqDbDataController::CompareRecords(ARecordIndex1, ARecordIndex2, ASortInfo);
}

ComPtr<IgaFilterList> TgaDbGridDataController::CreateFilterListIntf(TvqFilterCriteriaItemList* AItemList) {
  return ComPtr<IgaFilterList>(Create<TvqFilterListImpl>(AItemList));
}

void TgaDbGridDataController::DataChanged(TvqDataChange AKind, Integer AItemIndex, Integer ARecordIndex) {
  TvqDbDataController::DataChanged(AKind, AItemIndex, ARecordIndex);
}

// The class named here is the one TgaGridGroups::GetItems casts a level's field to. A level whose
// field is of another class gets no group item there, and so no caption or summary text.
TvqCustomDataFieldClass TgaDbGridDataController::GetFieldClass() {
  return vqClassOf<TvqCustomDataFieldClass, TgaDbDataField>();
}

String TgaDbGridDataController::GetIncrementalSearchText(Integer ARecordIndex, Integer AItemIndex) {
  // Index -1 is what TgaDBGridSearch::DoSearch passes when it searches the row numbers; real items
  // go to the dataset controller.
  if (AItemIndex != -1) return TvqDbDataController::GetIncrementalSearchText(ARecordIndex, AItemIndex);
  // The row-number column: the 1-based number of the row showing the record.
  if (ARecordIndex < 0 || ARecordIndex >= GetRecordCount()) return String();
  // The lookup goes from record to row because sorting and filtering make the two differ. A record
  // shown in row index 4 gives "5"; one that no row shows gives an empty text, which is not a row
  // number.
  const Integer row = GetRowIndexByRecordIndex(ARecordIndex, false);
  return row < 0 ? String() : IntToStr(row + 1);
}

bool TgaDbGridDataController::GetItemSortByDisplayText(Integer AItemIndex, bool ASortByDisplayText) {
  // A request that already sorts by display text goes to the base unchanged; the column is
  // consulted just for requests that do not.
  if (ASortByDisplayText) return TvqDbDataController::GetItemSortByDisplayText(AItemIndex, ASortByDisplayText);
  // The index is checked against the field list before the lookup, so an item index of -1 or one
  // past the end goes to the base like a field without a column.
  TgaColumn* c = AItemIndex >= 0 && AItemIndex < Fields()->Count() ? ColumnOf(Fields()->Items(AItemIndex)) : nullptr;
  if (!c) return TvqDbDataController::GetItemSortByDisplayText(AItemIndex, ASortByDisplayText);
  return c->GetItemSortByDisplayText();
}

bool TgaDbGridDataController::ReadsOwnValue(TvqCustomDataField* AField, bool ASummary) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  // Once a descendant replaces the value getter, or for sums the summary getter, the field's own
  // value may differ from what the controller returns. The answer is then false before the grid or
  // the base is asked.
  if (Overrides<&TvqCustomDataController::GetInternalValue>(this) ||
      (ASummary && Overrides<&TgaDbGridDataController::DoGetFieldSummaryValue>(this)))
    return false;
#pragma GCC diagnostic pop
  TgaColumn* c = ColumnOf(AField);
  TgaCustomDBGrid* grid = Grid();
  if (c && grid) return grid->ReadsOwnValue(c, ASummary);
  return TvqDbDataController::ReadsOwnValue(AField, ASummary);
}

Variant TgaDbGridDataController::DoGetFieldSummaryValue(Integer ARecordIndex, TvqCustomDataField* AField) {
  TgaColumn* c = ColumnOf(AField);
  TgaCustomDBGrid* grid = Grid();
  if (c && grid) return grid->GetCellSummaryValue(c, ARecordIndex);
  return TvqDbDataController::DoGetFieldSummaryValue(ARecordIndex, AField);
}

bool TgaDbGridDataController::TextStoredField(TvqCustomDataField* AField) {
  if (TgaColumn* c = ColumnOf(AField)) return c->TextStoredField();
  return TvqDbDataController::TextStoredField(AField);
}

void TgaDbGridDataController::UpdateControl(TvqUpdateControlInfo* AInfo) { TvqDbDataController::UpdateControl(AInfo); }

String TgaDbGridDataController::GetCellText(TvqCustomDataField* AField, Integer ARowIndex) {
  TgaColumn* c = ColumnOf(AField);
  if (!c) return GetInternalDisplayText(GetDataRows(ARowIndex)->RecordIndex(), AField);
  // Any negative row index means the footer, the same convention as in GetCellValue and in the
  // view's GetRowNo. It has to be handled before GetDataRows, which is for real rows.
  if (ARowIndex < 0) return c->GetFooterValue();
  TvqDataRow* row = GetDataRows(ARowIndex);
  switch (row->RowType()) {
    case TgaDataRowType::drNormalRow:
      return GetInternalDisplayText(row->RecordIndex(), AField);
    case TgaDataRowType::drGroupTitleRow:
    case TgaDataRowType::drGroupFooterRow: {
      TgaCustomDBGrid* grid = Grid();
      // The wording of group rows comes from the grid's Groups. Without a grid the case leaves the
      // switch and ends in the exception below, like every row type not listed.
      if (!grid) break;
      return grid->Groups()->GetGroupRowText(row, c);
    }
    default:
      break;
  }
  throw Exception(SInvalidGetCellText);
}

Variant TgaDbGridDataController::GetCellValue(TvqCustomDataField* AField, Integer ARowIndex) {
  TgaColumn* c = ColumnOf(AField);
  if (c) {
    if (ARowIndex < 0) return c->InternalGetFootValue();
    if (GetDataRows(ARowIndex)->RowType() != TgaDataRowType::drNormalRow) NotImplemented();
  }
  return GetInternalValue(GetDataRows(ARowIndex)->RecordIndex(), AField);
}

Variant TgaDbGridDataController::GetFilterDataValue(Integer ARecordIndex, TvqCustomDataField* AField) {
  TgaColumn* c = ColumnOf(AField);
  if (!c) return TvqDbDataController::GetFilterDataValue(ARecordIndex, AField);
  // Starts as invalid rather than null so that a column can supply null as a real filter value and
  // still be told apart from one that supplied nothing.
  Variant value = Variant::Invalid();
  c->GetFilterDataValue(ARecordIndex, value);
  // The column leaves the value invalid to take the stored one.
  if (value.IsInvalid()) return TvqDbDataController::GetFilterDataValue(ARecordIndex, AField);
  // The conversion comes before the rounding because the IsNumeric test below must see the value
  // in its filter type.
  value = VariantAsFilterType(value, AField->GetFilterFieldType());
  // Values that look alike in the grid are meant to become one filter value: under the format
  // "0.00" both 1.231 and 1.234 turn into 1.23. A stored value does not get here, it has already
  // been returned by the base.
  const String format = AField->DisplayFormat();
  if (c->GetFilterFieldType() == TgaFilterFieldType::fdNumeric && !format.empty() && value.IsNumeric())
    value = Variant(RoundToDisplayFormat(value.AsDouble(), format));
  return value;
}

String TgaDbGridDataController::GetFilterItemFieldCaption(TvqCustomDataField* AField) {
  if (TgaColumn* c = ColumnOf(AField)) return c->GetUserFieldName();
  return TvqDbDataController::GetFilterItemFieldCaption(AField);
}

void TgaDbGridDataController::ChangeSorting(TgaColumn* AColumn, TvqDataSortOrder AOrder) {
  // This overload hides the inherited ChangeSorting that takes a field, hence the qualified name.
  // A null column or one without a data field leaves the sorting as it is.
  if (AColumn && AColumn->DataField()) TvqCustomDataController::ChangeSorting(AColumn->DataField(), AOrder);
}

ComPtr<IgaFilterList> TgaDbGridDataController::GetRootFilter() {
  // The flag is set before the root's list is handed out, and it stays set on the filter after the
  // call.
  Filter()->SetLoadLinkObject(true);
  return Filter()->Root()->GetFilterList();
}

bool TgaDbGridDataController::GetIsSequenced() {
  TDataSet* ds = GetDataset();
  // Without a dataset the data counts as sequenced.
  return ds ? ds->IsSequenced() : true;
}

void TgaDbGridDataController::UpdateData() {
  TgaCustomDBGrid* grid = Grid();
  // The grid owns the controller, so a late notification can arrive while the grid is being
  // destroyed. It is dropped then instead of reaching a grid that is partly taken down.
  if (grid && !grid->ComponentState().Contains(TComponentStateItem::csDestroying)) grid->UpdateData();
}

// Settles a pending edit before the focus moves: modified data is posted, an untouched new record
// is cancelled, anything else is left alone. True says that the cancel already was the caller's
// move. NextRow and PriorRow then stop, while First, Last, MoveBy and SetRowNo work out their
// target independently of the result.
bool TgaDbGridDataController::CheckEditing(bool AForward) {
  if (!GetIsEditing()) return false;
  if (OnBeforeCheckEditing) OnBeforeCheckEditing(this);
  // Read after the event, so that the state is judged as the handler left it.
  const TvqDataControllerEditState state = GetEditState();
  // Tested before the insert case: a new record that holds input has both flags and must be
  // posted, not cancelled.
  if (state.Contains(TvqDataControllerEditKind::dceModified)) {
    // A refused post propagates: the record stays in edit and focused, and
    // the caller's move does not happen.
    Post();
    return false;
  }
  // The state must be exactly dceInsert. A plain Contains test would also cancel new records that
  // carry further flags.
  if (state == TvqDataControllerEditState{TvqDataControllerEditKind::dceInsert}) {
    // An untouched new record goes; leaving it past its end counts as the
    // move, so the focus stays where the cancel leaves it.
    const bool done = AForward != IsEOF();
    // The end test above has to precede the cancel, which can change the focused row. Its result
    // is true for a forward move away from the end and for a backward move at the end, and false
    // for the other two pairs.
    Cancel();
    return done;
  }
  return false;
}

// ---- TgaDbGridViewValueReader --------------------------------------------------------------------

TgaDbGridViewValueReader::TgaDbGridViewValueReader(TgaCustomDbGridView* AGridView,
                                                   TvqDbDataController* ADataController)
    : TgaDataRowValueReader(ADataController, nullptr), FGridView(AGridView) {}

Integer TgaDbGridViewValueReader::GetPosition() {
  const Integer n = FGridView->GetRowNo();
  // Row numbers count from 1 and positions from 0, so row 5 becomes position 4. A negative number
  // stands for the footer and is passed on unchanged.
  return n > 0 ? n - 1 : n;
}

// ---- TgaCustomDbGridView -------------------------------------------------------------------------

TgaCustomDbGridView::TgaCustomDbGridView(TgaCustomDBGrid* AGrid) : TgaCustomGridView(AGrid), FGrid(AGrid) {
  // The hook is set on the filter of the grid's controller, so the controller must exist before
  // the grid creates its view.
  if (TvqDataFilterCriteria* f = GetDataController()->Filter())
    f->OnChanged = TNotifyEvent(this, &TgaCustomDbGridView::DoFilterChanged);
  FValueReader = ComPtr<IgaValueReader>(Create<TgaDbGridViewValueReader>(this, AGrid->DataController()));
}

// The controller, an owned component, goes before the view, and its filter
// criteria (and their hook on this view) with it.
TgaCustomDbGridView::~TgaCustomDbGridView() = default;

HRESULT TgaCustomDbGridView::QueryInterface(const TGUID& iid, void** obj) {
  if (GetInterface(iid, obj)) return S_OK;
  return TgaCustomGridView::QueryInterface(iid, obj);
}

// The casts matter: each interface is a base subobject of its own, and the caller needs the
// address of exactly that one. For an unknown id *obj is left untouched and QueryInterface goes on
// to the base class.
bool TgaCustomDbGridView::GetInterface(const TGUID& iid, void** obj) {
  if (iid == IgaDbGridView::IID) *obj = static_cast<IgaDbGridView*>(this);
  else if (iid == IgaCustomDbGridView::IID) *obj = static_cast<IgaCustomDbGridView*>(this);
  else return false;
  return true;
}

void TgaCustomDbGridView::DblClick() {
  FGrid->CheckBrowseMode();
  TgaCustomGridView::DblClick();
}

bool TgaCustomDbGridView::CanEditAcceptKey(char key) { return FGrid->CanEditAcceptKey(key); }

bool TgaCustomDbGridView::CanModify() {
  // The grid's own setting comes first and overrules the columns. Without a selected column there
  // is nothing to modify.
  if (FGrid->ReadOnly()) return false;
  TgaColumn* c = SelectedColumn();
  return c && c->CanModify();
}

void TgaCustomDbGridView::EditButtonClick() {
  if (TgaColumn* c = SelectedColumn()) c->DoButonClick(FGrid);
}

Integer TgaCustomDbGridView::GetDropDownRows() {
  return SelectedColumn() ? Integer(SelectedColumn()->DropDownRows()) : 7;
}

TStrings* TgaCustomDbGridView::GetPickList() { return SelectedColumn() ? SelectedColumn()->PickList() : nullptr; }

// With no column selected the answer is true, which agrees with CanModify refusing in that case.
bool TgaCustomDbGridView::GetReadOnly() { return SelectedColumn() ? SelectedColumn()->ReadOnly() : true; }

void TgaCustomDbGridView::UninitDataList() {
  TgaDBGridInplaceEdit* editor = FGrid->GetInplaceEditor();
  TPopupDataList* list = editor ? editor->DataList() : nullptr;
  if (!list) return;
  // Cuts the popup list off from the column's lookup source, names first and source last, the
  // reverse of InitDataList. The list thus keeps no link to a column that is no longer the
  // selected one.
  list->SetListField(String());
  list->SetKeyField(String());
  list->SetListSource(nullptr);
}

void TgaCustomDbGridView::InitDataList() {
  TgaDBGridInplaceEdit* editor = FGrid->GetInplaceEditor();
  TgaColumn* column = SelectedColumn();
  if (!editor || !column) return;
  editor->SetReadOnly(column->ReadOnly());
  editor->Font()->Assign(column->Font());
  editor->SetImeMode(column->ImeMode());
  editor->SetImeName(column->ImeName());
  // Must come before DataList is fetched, as the lines below use the list without a null test.
  editor->CreatePopupList();
  TPopupDataList* list = editor->DataList();
  // Taken from the editor after the editor took the column's font, so cell, editor and list look
  // alike.
  list->Font()->Assign(editor->Font());
  list->SetListSource(column->GetLookupSource());
  list->SetListField(column->ListFieldName());
  list->SetKeyField(column->KeyFieldName());
  // The cell's key is the list's selection when the list opens.
  const Integer row = GetFocusedRowIndex();
  // With no focused row the key is null. A negative index must not be passed on as a row, since it
  // stands for the footer in the controller.
  list->SetKeyValue(row >= 0 ? FGrid->GetCellValue(column, row) : Variant::Null());
}

void TgaCustomDbGridView::UpdateEditorContents() {
  TgaDBGridInplaceEdit* editor = FGrid->GetInplaceEditor();
  TgaColumn* column = SelectedColumn();
  if (!editor || !column) return;
  // The text is kept across the change of mask and put back afterwards, so that what the editor
  // held is entered again under the new mask.
  const String text = editor->Text();
  editor->SetEditMask(column->GetEditMask());
  editor->SetText(text);
  TgaLookupSourceLink* link = column->LookupSourceLink();
  if (link && link->Active()) editor->ActivateDataList();
  // Both handlers are bound to the column itself and are replaced each time the contents are
  // updated. Without that a button click or Return would still reach the column selected before.
  editor->OnEditButtonClick = TNotifyEvent(column, &TgaColumn::DoButonClick);
  editor->OnPressReturnKeyEvent = TNotifyEvent(column, &TgaColumn::DoPressReturnKey);
}

void TgaCustomDbGridView::SetEditKeyValue(const Variant& AValue) { FGrid->SetEditKeyValue(VarToStr(AValue)); }

TgaDbGridDataController* TgaCustomDbGridView::GetDataController() const { return FGrid->DataController(); }

Integer TgaCustomDbGridView::GetFocusedRowIndex() const { return GetDataController()->GetFocusedRowIndex(); }

TgaColumn* TgaCustomDbGridView::SelectedColumn() const { return FGrid->GetSelectedColumn(); }

void TgaCustomDbGridView::First() {
  // On the first row there is no move to make, so a pending edit is not settled either.
  if (GetDataController()->GetRowCount() == 0 || GetFocusedRowIndex() == 0) return;
  GetDataController()->CheckEditing(false);
  GetDataController()->SetFocusedRowIndex(0);
  FGrid->UpdateRowHeights();
}

String TgaCustomDbGridView::GetDisplayText(TObject* AField) {
  const Integer n = GetRowNo();
  const Integer count = GetDataController()->GetRowCount();
  if (GetActiveIsEof() || count == 0 || n > count) return String();
  auto* f = dynamic_cast<TvqCustomDataField*>(AField);
  if (!f) return String();
  TgaColumn* c = f->GridColumn();
  // With the empty and past-the-end cases gone, a negative number means the footer. Any other
  // counts from 1, hence n - 1 for the row below.
  if (n < 0) return c ? c->GetFooterValue() : String();
  TvqDataRow* row = GetDataController()->GetDataRows(n - 1);
  if (row->RowType() == TgaDataRowType::drGroupTitleRow) {
    TgaGridGroupItem* item = FGrid->Groups()->GetItems(row->Level());
    return item && c ? item->GetGroupCaption(c, row) : String();
  }
  return GetDataController()->GetInternalDisplayText(row->RecordIndex(), f);
}

Integer TgaCustomDbGridView::GetRecordCount() {
  // Counts the rows in the window, not those of the dataset. With 25 rows, first row 20 and a
  // buffer of 10 it is min(10, 5) = 5. An empty grid still reports 1, so there is one blank row to
  // draw.
  return std::max(1, std::min(FBufferCount, GetDataController()->GetRowCount() - FFirstRowIndex));
}

// Gives the index of the record shown in the active row, not the row's number. The footer, an
// empty grid and a row past the end give -1.
Integer TgaCustomDbGridView::GetRecordNo() {
  const Integer n = GetRowNo();
  const Integer count = GetDataController()->GetRowCount();
  if (count == 0 || n > count || n <= 0) return -1;
  return GetDataController()->GetDataRows(n - 1)->RecordIndex();
}

Integer TgaCustomDbGridView::GetRowNo() {
  // The active row counts from the top of the window, the row number from the top of the data:
  // active row 3 with first row 20 is row number 24. A negative active row, the footer, is passed
  // through without the offset.
  return FActiveRowIndex < 0 ? FActiveRowIndex : FActiveRowIndex + FFirstRowIndex + 1;
}

Variant TgaCustomDbGridView::GetValue(TObject* AField) {
  const Integer n = GetRowNo();
  auto* f = dynamic_cast<TvqCustomDataField*>(AField);
  // The row number becomes a 0-based index as in the value reader, and the footer's negative
  // number reaches GetCellValue as it is, which then answers with the footer value.
  return f ? GetDataController()->GetCellValue(f, n > 0 ? n - 1 : n) : Variant::Null();
}

void TgaCustomDbGridView::Last() {
  TgaDbGridDataController* c = GetDataController();
  if (c->GetRowCount() == 0 || GetFocusedRowIndex() == c->GetRowCount() - 1) return;
  c->CheckEditing(true);
  // The settle may have cancelled an appended record: the last row is
  // taken after it.
  const Integer target = c->GetRowCount() - 1;
  // Read after the settle, so what counts below is whether this move changed the row. A focus
  // change that did not happen leaves the editor as it is.
  const Integer before = GetFocusedRowIndex();
  c->SetFocusedRowIndex(target);
  if (GetFocusedRowIndex() != before) {
    FGrid->HideEditor();
    FGrid->CheckAlwayShowEditor();
  }
}

void TgaCustomDbGridView::MoveBy(Integer ADistance) {
  TgaDbGridDataController* c = GetDataController();
  // The sign is the direction, and a distance of 0 counts as backward.
  c->CheckEditing(ADistance > 0);
  const Integer count = c->GetRowCount();
  const Integer focused = GetFocusedRowIndex();
  if (count == 0 || focused < 0) return;
  // Distances past either end stop at it: from row 3 of 10, -8 gives 0 and +20 gives 9. The check
  // for an empty grid above is needed, because clamp requires its upper bound, count - 1, not to
  // be below 0.
  c->SetFocusedRowIndex(std::clamp(focused + ADistance, 0, count - 1));
  if (GetFocusedRowIndex() != focused) {
    FGrid->HideEditor();
    FGrid->CheckAlwayShowEditor();
  }
}

void TgaCustomDbGridView::NextRow(bool, TShiftState) {
  TgaDbGridDataController* c = GetDataController();
  const Integer focused = GetFocusedRowIndex();
  if (focused < 0) return;
  // Taken before CheckEditing, whose post or cancel can change the row count and the focus.
  // Whether to step or to append thus depends on the row the user was leaving.
  const bool onLast = focused == c->GetRowCount() - 1;
  const TgaDBGridOptions options = FGrid->Options();
  // Outside multi-select mode the selection goes as soon as a step is tried, even if the focus
  // then stays put.
  if (!options.Contains(TgaDBGridOption::dgMultiSelect)) FGrid->SelectedRows()->Clear();
  if (c->CheckEditing(true)) return;
  if (!onLast) {
    c->SetFocusedRowIndex(focused + 1);
  } else if (!FGrid->ReadOnly() && !options.Contains(TgaDBGridOption::dgMultiSelect) &&
             !options.Contains(TgaDBGridOption::dgModifyOnly)) {
    // Stepping down from the last row appends a record, but not in a read-only, multi-select or
    // modify-only grid; there the focus stays.
    c->Append();
  }
  // Compared with the row from before the settle, unlike in Last and MoveBy, so a focus change
  // made by the settle also renews the editor.
  if (GetFocusedRowIndex() != focused) {
    FGrid->HideEditor();
    FGrid->CheckAlwayShowEditor();
  }
}

void TgaCustomDbGridView::PriorRow(bool, TShiftState) {
  TgaDbGridDataController* c = GetDataController();
  const Integer focused = GetFocusedRowIndex();
  if (focused < 0) return;
  if (!FGrid->Options().Contains(TgaDBGridOption::dgMultiSelect)) FGrid->SelectedRows()->Clear();
  if (c->CheckEditing(false)) return;
  const Integer target = focused == 0 ? 0 : focused - 1;
  // The target is worked out from the old row, but the settle may have moved the focus there
  // already. Leaving row 5, with a settle that puts the focus on row 4, needs no further move.
  if (target == GetFocusedRowIndex()) return;
  // The editor is hidden before the focus moves, and it is shown again below just when the focus
  // really arrived at the target.
  FGrid->HideEditor();
  c->SetFocusedRowIndex(target);
  if (GetFocusedRowIndex() == target) FGrid->CheckAlwayShowEditor();
}

void TgaCustomDbGridView::SetBufferCount(Integer AValue) {
  if (AValue == FBufferCount) return;
  FBufferCount = AValue;
  // A smaller buffer can leave the focused row outside the window, so the first row is worked out
  // again.
  UpdateFirstRow();
}

void TgaCustomDbGridView::SetFirstRowIndex(Integer AValue) {
  if (AValue == FFirstRowIndex) return;
  // The value is a wish that UpdateFirstRow may correct to keep the focused row in view: asking
  // for first row 5 while row 2 is focused moves it back to 2 or less. The redraw is posted in
  // either case.
  FFirstRowIndex = AValue;
  UpdateFirstRow();
  PostDbGridChange(TgaDbGridChanges{TgaDbGridChange::gcReDraw});
}

void TgaCustomDbGridView::SetRowNo(Integer AValue) {
  GetDataController()->CheckEditing(false);
  // The number counts from 1, so row number 1 focuses index 0.
  GetDataController()->SetFocusedRowIndex(AValue - 1);
}

void TgaCustomDbGridView::SortByColumn(IgaColumn* AColumn, bool AFlag) {
  // Columns whose related object is no data field cannot be sorted and are ignored. This test is
  // also what allows the unchecked cast on the next line.
  if (!AColumn || !dynamic_cast<TvqCustomDataField*>(AColumn->GetRelatedObject())) return;
  auto* field = static_cast<TvqCustomDataField*>(AColumn->GetRelatedObject());
  // Ascending turns into descending, and every other state, unsorted included, into ascending.
  // Repeated calls therefore switch between the two orders and do not return to unsorted.
  AColumn->Sort(field->SortOrder() == TvqDataSortOrder::soAscending ? TvqDataSortOrder::soDescending
                                                                     : TvqDataSortOrder::soAscending,
                AFlag);
}

void TgaCustomDbGridView::UpdateFirstRow() {
  DoUpdateFirstRow();
  // Must follow DoUpdateFirstRow, as it counts from the new first row: focused row 24 with first
  // row 20 gives 4. With no focus the result would be negative, which GetRowNo passes on as the
  // footer, so it is raised to 0.
  FActiveRowIndex = std::max(0, GetFocusedRowIndex() - FFirstRowIndex);
}

// Moves the window no further than the focused row requires, then fills the last page. With ten
// equally high rows to a page and 15 rows, focusing row 2 and then asking for first row 5 gives 2,
// whose page ends at 11 and stays. A first row of 12 would reach row 14, the last one, and is
// drawn back to 5 so that the page is full.
void TgaCustomDbGridView::DoUpdateFirstRow() {
  const Integer old = FFirstRowIndex;
  const Integer focused = GetFocusedRowIndex();
  const Integer count = GetDataController()->GetRowCount();
  // With ten rows to a page, first row 0 and row 12 focused, the page ending at 12 begins at 3, so
  // the window moves to 3. With row 5 focused the outer max keeps the old first row, so the window
  // does not scroll back. The inner min keeps the first row from passing the focused one.
  if (old < focused)
    // The focused row must still fit on the page that ends at it.
    FFirstRowIndex = std::max(old, std::min(FGrid->CalcPageEndRowIndex(focused, false), focused));
  else if (focused >= 0)
    FFirstRowIndex = focused;
  else if (count == 0)
    FFirstRowIndex = 0;
  // A page that reaches the last row is kept full.
  if (count > 0 && FGrid->CalcPageEndRowIndex(FFirstRowIndex, true) == count - 1)
    FFirstRowIndex = FGrid->CalcPageEndRowIndex(count - 1, false);
  // Posted on a real change alone, so updates that leave the window in place cause no message.
  if (FFirstRowIndex != old) PostDbGridChange(TgaDbGridChanges{TgaDbGridChange::gcUpdateRowCount});
}

void TgaCustomDbGridView::DoFilterChanged(TObject*) {
  // The controller clears its filter while a going grid frees it.
  if (FGrid->IsDestroying()) return;
  FGrid->DoFilterChanged();
}

// In an empty grid the row number is still 1 unless the footer is active, and 0 < 1 makes this
// true.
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

// Copies the settings and the memory of the last search, so the copy can tell a new search from a
// repeated one. Grid, controller and search engine stay the target's own. The columns are copied
// as plain pointers and not looked up in the target's grid.
void TgaDBGridSearch::Assign(TgaDBGridSearch* ASource) {
  if (!ASource) return;
  FPreSearchColumn = ASource->FPreSearchColumn;
  FPreSearchText = ASource->FPreSearchText;
  FPreSearchType = ASource->FPreSearchType;
  FSearchButton = ASource->FSearchButton;
  FSearchText = ASource->FSearchText;
  FSearchColumn = ASource->FSearchColumn;
  FSearchType = ASource->FSearchType;
  FWholeMatch = ASource->FWholeMatch;
}

// The search does not own its columns, so it has to be told before one is freed, or DoSearch would
// use a dangling pointer. With the search column gone, DoSearch falls back to the row numbers.
void TgaDBGridSearch::ForgetColumn(TgaColumn* AColumn) {
  if (FSearchColumn == AColumn) FSearchColumn = nullptr;
  if (FPreSearchColumn == AColumn) FPreSearchColumn = nullptr;
}

bool TgaDBGridSearch::DoSearch() {
  FGrid->CheckBrowseMode();
  FSearch->SetWholeMatch(FWholeMatch);
  // The row-number column searches the row numbers.
  const Integer itemIndex = !FSearchColumn || FSearchColumn == FGrid->RowNoColumn() || !FSearchColumn->DataField()
                                ? -1
                                : FSearchColumn->DataField()->Index();
  bool found = false;
  if (FDataController->GetRowCount() > 0) {
    // The text is compared with what the search engine holds, the column with that of the last
    // search. A change of direction or of whole match alone still counts as going on with the same
    // search.
    const bool isNew = FSearch->SearchText() != FSearchText || FSearchColumn != FPreSearchColumn;
    using enum TgaInternalSearchType;
    TgaInternalSearchType type;
    // This button starts over even when nothing changed, so it picks among the three whole-range
    // types. The other button goes on from the last hit if it can, and starts a directed search
    // when the text or column is new.
    if (FSearchButton == TgaGridSearchButton::gsbSearch) {
      if (isNew || FSearchType == TgaGridSearchType::gstAll) type = istAll;
      else type = FSearchType == TgaGridSearchType::gstDown ? istAllDown : istAllUp;
    } else if (isNew) {
      type = FSearchType == TgaGridSearchType::gstUp ? istAllUp : istAllDown;
    } else {
      // Reached just for a repeated search. LocateNext is given neither column nor text and relies
      // on what the engine holds, so istDown and istUp must not be chosen for a new one.
      type = FSearchType == TgaGridSearchType::gstAll ? istAllDown
             : FSearchType == TgaGridSearchType::gstDown ? istDown
                                                         : istUp;
    }
    FLastInternalType = type;
    switch (type) {
      case istAll: found = FSearch->Locate(itemIndex, FSearchText, true); break;
      case istAllDown: found = FSearch->Locate(itemIndex, FSearchText, false); break;
      case istAllUp: found = FSearch->LocateForward(itemIndex, FSearchText); break;
      case istDown: found = FSearch->LocateNext(true); break;
      case istUp: found = FSearch->LocateNext(false); break;
    }
    // Remembered whether or not a match was found, so pressing again counts as repeating. With no
    // rows nothing is remembered.
    UpdatePreSearch();
  }
  // The grid is told of every search, also of one that failed or found no rows to look at.
  FGrid->DoLocateSearched(this, found);
  return found;
}

// Stored form, little-endian: search type (Int32), whole match (1 byte),
// button (Int32), search text and the search column's item id (each an
// Int32 byte length and the bytes). The search takes the values only when
// all of them were read and are in range.
void TgaDBGridSearch::ReadData(TStream& AStream) {
  const Integer searchType = ReadIntegerFunc(AStream);
  const bool wholeMatch = ReadBooleanFunc(AStream);
  const Integer button = ReadIntegerFunc(AStream);
  const String text = ReadStringFunc(AStream);
  const String itemId = ReadStringFunc(AStream);
  // Checked on the raw integers, before the casts. A type beyond the enum would match none of the
  // comparisons in DoSearch and end up in their last branches.
  if (searchType < 0 || searchType > Integer(TgaGridSearchType::gstUp) || button < 0 ||
      button > Integer(TgaGridSearchButton::gsbNext))
    throw EReadError("输入流错误");
  FSearchType = TgaGridSearchType(searchType);
  FWholeMatch = wholeMatch;
  FSearchButton = TgaGridSearchButton(button);
  FSearchText = text;
  FSearchColumn = FGrid->GetColumnByItemId(itemId);
}

void TgaDBGridSearch::UpdatePreSearch() {
  FPreSearchColumn = FSearchColumn;
  FPreSearchText = FSearchText;
  FPreSearchType = FSearchType;
}

// ---- groups --------------------------------------------------------------------------------------

TgaGridGroups::TgaGridGroups(TvqCustomDataController* AController)
    : FDataController(dynamic_cast<TgaDbGridDataController*>(AController)) {
  // Refusing any other controller here lets the methods below use FDataController without a null
  // test.
  if (!FDataController) throw EInvalidCast("Invalid class typecast");
}

Integer TgaGridGroups::GetItemCount() { return FDataController->Groups()->LevelCount(); }

TgaGridGroupItem* TgaGridGroups::GetItems(Integer ALevel) {
  // Levels out of range give null instead of an error, so GetGroupItem and the row methods can
  // pass on a level of -1.
  if (ALevel < 0 || ALevel >= GetItemCount()) return nullptr;
  auto* field = dynamic_cast<TgaDbDataField*>(FDataController->Groups()->Fields(ALevel));
  return field ? field->GetGroupItem() : nullptr;
}

TgaGridGroupItem* TgaGridGroups::GetGroupItem(Integer AGroupIndex) {
  return GetItems(FDataController->Groups()->Level(AGroupIndex));
}

// Searches from the outermost level inwards. A column matches a level as its main column or as one
// of the columns grouped with it, and the first match wins.
Integer TgaGridGroups::IndexByColumn(TgaColumn* AColumn) {
  for (Integer level = 0; level < GetItemCount(); ++level) {
    TgaGridGroupItem* item = GetItems(level);
    if (item && item->IsGroupdedColumn(AColumn)) return level;
  }
  return -1;
}

Integer TgaGridGroups::GetCellGroupIndex(TgaColumn* AColumn, TvqDataRow* ARow) {
  const Integer level = IndexByColumn(AColumn);
  if (level < 0 || !ARow) return -1;
  TvqDataControllerGroups* groups = FDataController->Groups();
  // Climbs from the row's group to the one at the column's level. With levels A, B and C, a record
  // in a C group asked for column B goes up one step. A title row of an A group lies above B
  // already and keeps its own group. A row without a group gives -1.
  Integer g = ARow->GroupIndex();
  while (g >= 0 && groups->Level(g) > level) g = groups->ParentDataGroupIndex(g);
  return g;
}

// Every group of a level below adds its title and footer rows, whatever is
// expanded, and the deepest level its records: one count per level from
// the group model, never a walk over the subtree.
Integer TgaGridGroups::GetChildCount(Integer AGroupIndex) {
  TvqDataControllerGroups* groups = FDataController->Groups();
  const Integer level = groups->Level(AGroupIndex);
  if (level < 0) return 0;
  Integer n = groups->SubtreeRecordCount(AGroupIndex);
  // With 12 records, group counts of 1 and 3 on two levels, and title and footer shown on both,
  // the sum is 12 + 2 * 1 + 2 * 3 = 20. A level without a column adds nothing.
  for (Integer l = level; l < GetItemCount(); ++l) {
    TgaGridGroupItem* item = GetItems(l);
    TgaColumn* column = item ? item->Column() : nullptr;
    const Integer extra = (column && column->ShowGroupTitle() ? 1 : 0) + (column && column->ShowGroupFooter() ? 1 : 0);
    if (extra > 0) n += extra * groups->SubtreeGroupCount(AGroupIndex, l);
  }
  return n;
}

String TgaGridGroups::GetGroupRowText(TvqDataRow* ARow, TgaColumn* AColumn) {
  // A null row is given the unknown type, so it ends in the same exception as an ordinary record
  // row.
  const TgaDataRowType type = ARow ? ARow->RowType() : TgaDataRowType::drUnknownRow;
  if (type != TgaDataRowType::drGroupTitleRow && type != TgaDataRowType::drGroupFooterRow)
    throw Exception(SNotGroupRow);
  TgaGridGroupItem* item = GetItems(ARow->Level());
  if (!item) return String();
  return type == TgaDataRowType::drGroupTitleRow ? item->GetGroupCaption(AColumn, ARow)
                                                 : item->GetGroupSummaryText(AColumn, ARow);
}

// A column outside a grid leaves the controller null, which GetGroupCaption tests. The list of
// grouped columns exists from the start, so IsGroupdedColumn needs no test.
TgaGridGroupItem::TgaGridGroupItem(TgaColumn* AColumn)
    : FColumn(AColumn),
      FDataController(AColumn->Grid() ? AColumn->Grid()->DataController() : nullptr),
      FGroupedColumns(new TgaColumnList()) {}

TgaGridGroupItem::~TgaGridGroupItem() { delete FGroupedColumns; }

bool TgaGridGroupItem::IsGroupdedColumn(TgaColumn* AColumn) {
  return AColumn == FColumn || FGroupedColumns->Indexof(AColumn) >= 0;
}

String TgaGridGroupItem::GetGroupCaption(TgaColumn* AColumn, TvqDataRow* ARow) {
  // Columns of the group show their own text from the row's record, and the grid's hook is not
  // asked. For the other columns the text starts empty and the hook alone can fill it.
  if (IsGroupdedColumn(AColumn)) {
    if (!FDataController || !AColumn->DataField()) return String();
    return FDataController->GetInternalDisplayText(ARow->RecordIndex(), AColumn->DataField());
  }
  String text;
  if (TgaCustomDBGrid* grid = FColumn->Grid()) grid->DoGetGroupText(this, AColumn, ARow, text);
  return text;
}

String TgaGridGroupItem::GetGroupSummaryText(TgaColumn* AColumn, TvqDataRow* ARow) {
  String text;
  // Just the level's main column carries the subtotal label. Columns grouped with it are treated
  // like the rest and show a sum if they have a total kind.
  if (AColumn == FColumn) {
    text = SSubTotal;
  } else if (AColumn->DataField() && AColumn->GetTotalKind() != TvqSummaryKind::skNone) {
    text = AColumn->DataField()->GetGroupSummaryText(ARow->RowIndex(), AColumn->GetTotalKind());
    AColumn->DoGetGroupDisplayText(ARow, text);
  }
  // The grid's hook comes last, after the column's own, so it sees the finished text and has the
  // final say, also over the label and over cells left empty.
  if (TgaCustomDBGrid* grid = FColumn->Grid()) grid->DoGetGroupText(this, AColumn, ARow, text);
  return text;
}

// ---- TvqGridExprCalculator -----------------------------------------------------------------------

TvqGridExprCalculator::TvqGridExprCalculator(TgaCustomDBGrid* AGrid)
    : TvqExprCalculator(AGrid->DataController()), FGrid(AGrid) {
  OnParseField = TvqParseFieldEvent(this, &TvqGridExprCalculator::DoParseExprField);
  OnParseIdentifier = TIdentifierFunction(this, &TvqGridExprCalculator::ParseExprIdent);
}

TgaDBGridColumns* TvqGridExprCalculator::GetColumns() { return FGrid->Columns(); }

TvqExpression* TvqGridExprCalculator::ParseExprIdent(const String& AName, TvqParameterList* AParams) {
  // A parameter list marks a function call, even if a column has the same name.
  if (AParams) return ParseFunction(AName, AParams);
  TgaColumn* c = FGrid->Columns()->FindByFieldName(AName);
  // A name without parameters is looked up among the columns first, so a column hides a function
  // of that name. A column without a data field has nothing to read and does not count as a match.
  if (!c || !c->DataField()) return ParseFunction(AName, AParams);
  CheckInExprColumns(c);
  return Create<TvqDbFieldExpr>(this, c->DataField());
}

TvqCustomDataField* TvqGridExprCalculator::DoParseExprField(TObject*, const String& AName) {
  TgaColumn* c = FGrid->Columns()->FindByFieldName(AName);
  if (!c) return nullptr;
  // The column is noted before its field is returned, so a column without a data field is noted
  // too, although the caller gets null.
  CheckInExprColumns(c);
  return c->DataField();
}

void TvqGridExprCalculator::CheckInExprColumns(TgaColumn* AColumn) {
  // Columns are collected while a list is set, each one once however often the expression names
  // it. Without a list the call does nothing.
  if (FInParseExprColumns && FInParseExprColumns->Indexof(AColumn) < 0) FInParseExprColumns->Add(AColumn);
}

double TvqGridExprCalculator::CalcRowAsFloat(Integer ARowIndex, TvqExpression* AExpr) {
  // Expressions are calculated per record, so the visible row is translated first; under sorting
  // or filtering, row 0 can show any record.
  return CalcAsFloat(FGrid->DataController()->GetDataRows(ARowIndex)->RecordIndex(), AExpr);
}
