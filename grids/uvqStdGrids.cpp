/*
 * Runs a grid whose rows live in its own controller's storage, whether they were loaded from a
 * dataset or added blank by the grid itself. A dataset is attached through an internal data
 * source; editable grids are then topped up with blank rows to a minimum count. Typed text is
 * converted by a field of a one-record memory dataset, and the resulting value goes through the
 * controller to the provider, which keeps its own edit state and writes to storage. Row indexes
 * count what the grid shows and record indexes count storage, so callers convert between them
 * before touching cells. Minimum-row checks and focus notices are often deferred: they gather in a
 * set of pending changes that one posted window message works off.
 */
#include "grids/uvqStdGrids.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "griddata/uvqDbGridsHelper.h"
#include "griddata/uvqDbUtility.h"
#include "griddata/uvqMemDataset.h"
#include "grids/uvqDbEditer.h"
#include "foundation/uvqConsts.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Overrides.h"
#include "platform/ui/Windows.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr const char* SLockedDataset = "不能在列锁定过程中设置数据源！";
constexpr const char* SLockedMinRowCount = "不能在列锁定过程中设置单据编辑行数！";
constexpr const char* SNegativeMinRowCount = "编辑行数不能小于0";
constexpr const char* SNilSelectedColumn = "不能指定空选择列！";
constexpr const char* SCannotAppendRow = "分组或有过滤的情况下不能增加行！";
constexpr const char* SNegativeRowIndex = "RowIndex 不能小于0";
// Raised by GetBackCellValue for record indexes below -1; -1 itself is accepted there and means
// the foot row.
constexpr const char* SBadBackIndex = "GetBackCellValue参数错误，不能取%d行的数据";
// Names the edit-buffer field of a column that has no field name: prefix plus column index, so
// column 3 gets "itField3". CreateInternalDataset and GetEditBufferField must build the name the
// same way, or the lookup misses and the buffer is rebuilt.
constexpr const char* SInternalFieldPrefix = "itField";

using O = TgaDBGridOption;

bool IsStringType(TFieldType t) { return t == TFieldType::ftString || t == TFieldType::ftWideString; }

}  // namespace

void TvqFont::SetName(const String& AName) {
  // The cut position comes from GBKCutLength with a limit of 30 and is used as a count of string
  // elements from the start.
  Name = AName.substr(0, GBKCutLength(AName, 30));
}

// ---- column -----------------------------------------------------------------------------------

TvqCustomStdColumn::TvqCustomStdColumn(TCollection* ACollection) : TgaColumn(ACollection) {
  // Read, extended and written back as a whole, so the options the base constructor set are kept.
  TgaColumnOptions o = ColumnOptions();
  o.Include(TgaColumnOption::gcoShowSortIcon);
  o.Include(TgaColumnOption::gcoSortable);
  SetColumnOptions(o);
}

// Null when the column has no grid or sits in a grid of another class; CanModify relies on that
// answer.
TvqCustomStdGrid* TvqCustomStdColumn::GetGrid() { return dynamic_cast<TvqCustomStdGrid*>(TgaColumn::GetGrid()); }

// The first source that exists decides: the value expression, then the data field, then the type
// kept on the column. An unknown kept type is reported as string, so ftUnknown can come out of
// here only from an expression or a data field.
TFieldType TvqCustomStdColumn::GetFieldType() {
  if (TvqExpression* e = GetValueExpr()) return e->DbFieldType();
  if (DataField()) return DataField()->GetFieldType();
  return FFieldType == TFieldType::ftUnknown ? TFieldType::ftString : FFieldType;
}

void TvqCustomStdColumn::SetFieldType(TFieldType Value) {
  // Kept beside the data field too: a column gets its data field only once
  // the grid's controller has bound it.
  FFieldType = Value;
  if (DataField()) DataField()->SetFieldType(Value);
}

// Takes the type from the dataset field and the precision from its definition. A null field leaves
// both as they were, and a field without a definition leaves the precision alone.
void TvqCustomStdColumn::SetField(TField* Value) {
  TgaColumn::SetField(Value);
  if (!Value) return;
  SetFieldType(Value->DataType());
  if (TDataSet* ds = Value->DataSet())
    if (TFieldDef* def = ds->FieldDefs().Find(Value->FieldName())) FPrecision = def->Precision();
}

// The row-number column is reported as hidden whatever its own setting says.
bool TvqCustomStdColumn::GetVisible() { return GetFieldName() != SRowNoFieldName && TgaColumn::GetVisible(); }

// Editing needs a grid that can be modified and a column that is neither expanded nor read-only;
// the type of the edit field can still refuse it. Without a grid the answer is false and the
// grid's hook is not asked.
bool TvqCustomStdColumn::CanModify() {
  TvqCustomStdGrid* grid = GetGrid();
  if (!grid) return false;
  bool result = !GetExpanded() && grid->CanModifyGrid() && !GetReadOnly();
  if (result) {
    if (TField* f = grid->GetEditField(this)) {
      using enum TFieldType;
      const TFieldType t = f->DataType();
      // The two ranges depend on the order of the TFieldType enumerators, so moving an enumerator
      // changes which types count here. Such a field stays editable when it has an OnSetText
      // handler, which can turn typed text into a value.
      const bool blobLike =
          t == ftBytes || t == ftVarBytes || (t >= ftBlob && t <= ftCursor) || (t >= ftADT && t <= ftDataSet);
      if (blobLike && !f->OnSetText) result = false;
    }
  }
  // Runs last and also for a column already refused, so the hook is handed the outcome of all the
  // tests above.
  grid->DoCanEditModify(this, result);
  return result;
}

// ---- columns ----------------------------------------------------------------------------------

TvqCustomStdColumn* TvqCustomStdColumns::Add(const String& AName, const String& AFieldName, TFieldType AFieldType,
                                             Integer AWidth, bool AVisible) {
  // The cast holds because CreateColumns gives the collection the class from GetColumnClass, which
  // makes TvqCustomStdColumn objects.
  auto* c = static_cast<TvqCustomStdColumn*>(TgaDBGridColumns::Add(AName, AFieldName, AWidth, AVisible));
  c->SetFieldType(AFieldType);
  return c;
}

void TvqCustomStdColumns::Delete(TvqCustomStdColumn* AColumn) {
  if (AColumn) TgaDBGridColumns::Delete(AColumn->Index());
}

// A null AAfterColumn moves the column to the front.
void TvqCustomStdColumns::MoveAfter(TvqCustomStdColumn* AColumn, TvqCustomStdColumn* AAfterColumn) {
  if (!AAfterColumn) {
    AColumn->SetIndex(0);
    return;
  }
  const Integer after = AAfterColumn->Index();
  // Taking the column out shifts those behind it down by one. With A, B, C, D at 0 to 3, moving D
  // after A gives 0 + 1 = 1; moving A after C gives 2, because C itself drops to 1 once A has
  // left.
  AColumn->SetIndex(after < AColumn->Index() ? after + 1 : after);
}

// ---- controller ------------------------------------------------------------------------------

void TvqStdGridController::DataChanged(TvqDataChange AKind, Integer AItemIndex, Integer ARecordIndex) {
  // New and deleted records change the record list itself, so they are handled here; the other
  // kinds go to the base class.
  if (AKind != TvqDataChange::dcNew && AKind != TvqDataChange::dcDeleted) {
    TgaDbGridDataController::DataChanged(AKind, AItemIndex, ARecordIndex);
    return;
  }
  DataControllerInfo()->FocusedRecordChanged(false);
  // An index of -1 is taken as a record added at the end. Otherwise the list is adjusted at that
  // index, and the flag tells an insertion from a removal.
  if (ARecordIndex == -1) DataControllerInfo()->AppendRecord();
  else DataControllerInfo()->UpdateRecordList(ARecordIndex, AKind == TvqDataChange::dcNew);
  DataRowsChanged();
  // Posted after the record list and the rows are up to date; DoProcessDHChanges answers this kind
  // of change by refreshing the summaries.
  PostDHDataChange(TvqDHDataChanges{TvqDHDataChange::ddTotalDataChanged});
}

TvqCustomDataFieldClass TvqStdGridController::GetFieldClass() {
  return vqClassOf<TvqCustomDataFieldClass, TvqStdDbDataField>();
}

TvqCustomDataProviderClass TvqStdGridController::GetProviderClass() {
  return vqClassOf<TvqCustomDataProviderClass, TvqStdGridDataProvider>();
}

// The cast relies on GetProviderClass naming this provider class; the two must change together.
TvqStdGridDataProvider* TvqStdGridController::GetProvider() const {
  return static_cast<TvqStdGridDataProvider*>(TgaDbGridDataController::GetProvider());
}

void TvqStdGridController::CheckBrowseMode() { CheckEditing(false); }

// True means the filter has to be taken as depending on the field. The grid is asked only when its
// own DoDataFilterRecord is the installed handler; in other cases the cautious answer is true.
bool TvqStdGridController::FilterRecordReads(TvqCustomDataField* AField) {
  // The grid's own hook answers for itself; another one may read anything.
  auto* grid = dynamic_cast<TvqCustomStdGrid*>(Grid());
  if (!grid || OnFilterRecord() != TvqDataFilterRecordEvent(grid, &TvqCustomStdGrid::DoDataFilterRecord)) return true;
  return grid->FilterRecordReads(AField);
}

// Answers false for an index outside the records, before any edit is disturbed.
bool TvqStdGridController::TryFocusRecord(Integer ARecordIndex) {
  if (ARecordIndex < 0 || ARecordIndex >= GetRecordCount()) return false;
  CheckBrowseMode();
  TvqStdGridDataProvider* p = GetProvider();
  // MoveBy takes a distance: from record 2 to record 5 it is 3.
  p->MoveBy(ARecordIndex - p->RecordIndex());
  // Inside a focus change this only answers whether the record may take the
  // focus. Called on its own, the provider's position is only a mark: the
  // grid shows the controller's focus, which must follow it.
  if (DataControllerInfo()->FocusingFlag()) return true;
  if (GetFocusedRecordIndex() != ARecordIndex) ChangeFocusedRecordIndex(ARecordIndex);
  // Read back rather than assumed, since the focus change may not have ended on the wanted record.
  return GetFocusedRecordIndex() == ARecordIndex;
}

void TvqStdGridController::DeleteRecords(std::vector<Integer> AList) {
  TvqStdGridDataProvider* p = GetProvider();
  p->BeginDeleting();
  // Runs on every way out, so an exception during the deletion cannot leave the provider in its
  // deleting state.
  auto end = Finally([p] { p->EndDeleting(); });
  // The focus stays on its row when that row is not deleted; otherwise it
  // goes to the next row that is left, or the last one before it.
  const Integer focusedRow = GetFocusedRowIndex();
  if (focusedRow >= 0) {
    auto deleted = [&AList](Integer r) { return std::find(AList.begin(), AList.end(), r) != AList.end(); };
    const Integer rows = GetRowCount();
    auto recordAt = [this](Integer row) { return GetRowInfo(row).RecordIndex; };
    // Say rows 0 to 4 show records 0 to 4 and row 2 has the focus. Deleting records 2 and 3 keeps
    // record 4, found by the downward search; deleting 2, 3 and 4 finds nothing there and the
    // upward search keeps record 1. Rows with a negative record index are passed over, and -1
    // remains when no row is left.
    Integer keep = -1;
    for (Integer row = focusedRow; row < rows && keep < 0; ++row)
      if (recordAt(row) >= 0 && !deleted(recordAt(row))) keep = recordAt(row);
    for (Integer row = focusedRow - 1; row >= 0 && keep < 0; --row)
      if (recordAt(row) >= 0 && !deleted(recordAt(row))) keep = recordAt(row);
    // An index from before the deletion, so it must be set before the base class removes the
    // records.
    FNearestRecordIndex = keep;
  }
  // The list is given away last because the search above still reads it.
  TgaDbGridDataController::DeleteRecords(std::move(AList));
}

void TvqStdGridController::DoProcessDHChanges(TvqDHDataChanges AChanges) {
  using D = TvqDHDataChange;
  if (AChanges.Contains(D::ddSummaryChanged) || AChanges.Contains(D::ddFieldDataChanged) ||
      AChanges.Contains(D::ddTotalDataChanged))
    SummaryChanged(false);
}

void TvqStdGridController::DoUpdateRecord(Integer /*ARecordIndex*/) {
  Change(TvqDataControllerChanges{TvqDataControllerChange::dccUpdateRecord});
  SummaryChanged(false);
}

// The flag is cleared only after the base class has loaded: if loading throws, the rows still
// count as out of date and SetDataset will accept the same dataset again.
void TvqStdGridController::LoadStorage() {
  TgaDbGridDataController::LoadStorage();
  FDatasetChanged = false;
}

// ---- data link and provider ---------------------------------------------------------------

TvqStdGridDataProvider* TvqStdDbDataLink::GetProvider() const {
  return static_cast<TvqStdGridDataProvider*>(Provider());
}

// Marks the stored rows as out of step with the dataset. SetDataset tests this mark, so assigning
// the dataset that is already attached then reloads it instead of returning at once.
void TvqStdDbDataLink::NoteDatasetChanged() {
  if (TvqStdGridDataProvider* p = GetProvider()) p->GetDataController()->SetDatasetChanged(true);
}

TvqStdGridController* TvqStdGridDataProvider::GetDataController() const {
  return static_cast<TvqStdGridController*>(DataController());
}

TvqDBDataLinkClass TvqStdGridDataProvider::GetDataLinkClass() {
  return [](TgaDbGridDataProvider* p) -> TvqDBDataLink* { return Create<TvqStdDbDataLink>(p); };
}

// Judged by the provider's own FEditState, not by a dataset, so each path that ends an edit has to
// put it back to dsBrowse.
bool TvqStdGridDataProvider::IsEditing() {
  return FEditState == TDataSetState::dsEdit || FEditState == TDataSetState::dsInsert ||
         FEditState == TDataSetState::dsSetKey;
}

bool TvqStdGridDataProvider::CanDelete() { return DataController()->GetRecordCount() > 0; }

void TvqStdGridDataProvider::Append() {
  // Guards against re-entry: ending the current edit below can lead back here.
  if (FInAppend) return;
  FInAppend = true;
  auto done = Finally([this] { FInAppend = false; });
  GetDataController()->CheckEditing(true);
  // Tested after CheckEditing, which may have changed the state. A row already being inserted is
  // not started twice.
  if (IsInserting() || !IsSyncInsert()) return;
  // Set before InsertingRecord, so whatever that call triggers already finds IsEditing true.
  FEditState = TDataSetState::dsInsert;
  InsertingRecord(true);
}

bool TvqStdGridDataProvider::CanInitEditing(Integer /*ARecordIndex*/) {
  TvqStdGridController* c = GetDataController();
  const bool newItemRow = c->UseNewItemRowForEditing() && c->GetNewItemRowFocused();
  if (newItemRow && !IsInserting()) Insert();
  SetChanging();
  if (newItemRow) c->Change(TvqDataControllerChanges{TvqDataControllerChange::dccUpdateRecord});
  return true;
}

void TvqStdGridDataProvider::Edit() {
  TvqStdGridController* c = GetDataController();
  {
    // The reading bracket covers just the start of the edit; it is closed, even after an
    // exception, before the record is marked as modified.
    c->BeginReadRecord();
    auto end = Finally([c] { c->EndReadRecord(); });
    FEditState = TDataSetState::dsEdit;
    EditingRecord();
  }
  SetModified();
  c->UpdateEditingRecord();
  // Fired last, when the edit state and the modified mark are already in place for the listeners.
  FireDatasetEvent(vqDatasetChangeClassOf<TvqEditChange>());
}

bool TvqStdGridDataProvider::SetEditValue(Integer ARecordIndex, TvqCustomDataField* AField, const Variant& AValue,
                                          TvqDataEditValueSource AEditValueSource) {
  TvqStdGridController* c = GetDataController();
  // Cleared text is stored as Null, so an emptied cell equals one that was never filled. This
  // applies to the evsText source only; TvqCustomStdGrid::SetEditValue passes evsValue, and its
  // value is stored as it comes.
  const bool emptyText = AEditValueSource == TvqDataEditValueSource::evsText && VarToStr(AValue).empty();
  const Variant value = emptyText ? Variant::Null() : AValue;
  c->SetValue(ARecordIndex, AField->Index(), value);
  // Such a field keeps its display text beside the value. Without this write the cell would go on
  // showing the old text.
  if (c->TextStoredField(AField)) c->SetDisplayText(ARecordIndex, AField->Index(), VarToStr(value));
  SetModified();
  c->UpdateEditingRecord();
  ResetChanging();
  RecordChanged(nullptr);
  return true;
}

// The row's edit is the provider's own: cancelling restores the record
// from the copy taken when the edit began and leaves the edit state, as
// there is no dataset to cancel.
void TvqStdGridDataProvider::Cancel() {
  // Outside an edit there is no copy to restore, so the call does nothing.
  if (!IsEditing()) return;
  TvqCustomDataProvider::Cancel();
  FModified = false;
  FEditState = TDataSetState::dsBrowse;
  ResetChanging();
  GetDataController()->Change(TvqDataControllerChanges{TvqDataControllerChange::dccUpdateRecord});
}

// Nothing is written here: SetEditValue has already put each value into the controller's storage.
// Posting only drops the modified mark and leaves the edit state.
void TvqStdGridDataProvider::Post() {
  FModified = false;
  FEditState = TDataSetState::dsBrowse;
  ResetChanging();
  ResetEditing();
}

void TvqStdGridDataProvider::ResetEditing() {
  TgaDbGridDataProvider::ResetEditing();
  FEditState = TDataSetState::dsBrowse;
}

// The grid's records are the controller's: deleting one is the plain
// deletion from storage, with no dataset behind it.
void TvqStdGridDataProvider::Delete() { TvqCustomDataProvider::Delete(); }

// ---- grid: construction -----------------------------------------------------------------------

TvqCustomStdGrid::TvqCustomStdGrid(TComponent* AOwner) : TgaCustomDBGrid(AOwner) {}

void TvqCustomStdGrid::AfterConstruction() {
  TgaCustomDBGrid::AfterConstruction();
  // TvqStdGridController::FilterRecordReads compares the installed handler with exactly this
  // binding; a different one here would make it answer true for every field.
  DataController()->SetOnFilterRecord(TvqDataFilterRecordEvent(this, &TvqCustomStdGrid::DoDataFilterRecord));
  TgaDBGridOptions o = Options();
  o.Include(O::dgAlwaysShowSelection);
  SetOptions(o);
  SetAutoCreateColumns(false);
  FIsVchGrid = false;
  // Made without an owner, so the destructor has to free it. GetDataset and SetDataset work
  // through this source.
  FInternalDataSource = new TDataSource(nullptr);
  SetDataSource(FInternalDataSource);
  // The data grid made its view before this class existed; ours replaces it.
  delete FGridView;
  FGridView = new TvqCustomStdGridView(this);
}

void TvqCustomStdGrid::BeforeDestruction() {
  // Must come first: it makes SetDataset(nullptr) return before any blank rows are built, and it
  // stops PostStdGridChange from posting to a window that is going away.
  FDestroying = true;
  SetDataset(nullptr);
  SetDataSource(nullptr);
  TgaCustomDBGrid::BeforeDestruction();
}

TvqCustomStdGrid::~TvqCustomStdGrid() {
  // Null when no cell was ever edited through the buffer, since it is created on first use.
  if (FEditBufferDataset) FEditBufferDataset->Free();
  FEditBufferDataset = nullptr;
  if (FInternalDataSource) FInternalDataSource->Free();
  FInternalDataSource = nullptr;
}

TgaDBGridColumns* TvqCustomStdGrid::CreateColumns() { return new TvqCustomStdColumns(this, GetColumnClass()); }
TgaColumnClass TvqCustomStdGrid::GetColumnClass() {
  return [](TCollection* c) -> TgaColumn* { return Create<TvqCustomStdColumn>(c); };
}
// The grid's calls to controller methods declared in TvqStdGridController depend on this class
// being created.
TgaDbGridDataController* TvqCustomStdGrid::CreateDataController() { return Create<TvqStdGridController>(this); }

TvqCustomStdColumn* TvqCustomStdGrid::GetVisibleColumns(Integer AIndex) {
  return static_cast<TvqCustomStdColumn*>(Columns()->GetVisibleColumns(AIndex));
}

void TvqCustomStdGrid::SetOptions(TgaDBGridOptions Value) {
  // Rows are added by the grid's own operations, never by moving past the
  // last row.
  Value.Include(O::dgModifyOnly);
  TgaCustomDBGrid::SetOptions(Value);
}

void TvqCustomStdGrid::KeyPress(char& Key) {
  if (Key == ']') Key = 0;
  TgaCustomDBGrid::KeyPress(Key);
}

// Decides whether a typed character may go into the selected cell. Check box columns take no
// characters. Asking GetEditField is more than a test: it can create the edit buffer and load the
// cell's current value into it.
bool TvqCustomStdGrid::CanEditAcceptKey(char Key) {
  auto* column = static_cast<TvqCustomStdColumn*>(GetSelectedColumn());
  if (!column || column->ButtonStyle() == TgaColumnButtonStyle::gcbsCheckBox) return false;
  // GetFieldType can still answer unknown when the data field says so; the character check needs a
  // real type, so string is settled on.
  if (column->GetFieldType() == TFieldType::ftUnknown) column->SetFieldType(TFieldType::ftString);
  TgaDBGridInplaceEdit* editor = GetInplaceEditor();
  if (!editor || !GetEditField(column)) return false;
  // The query hook is asked only about characters the editor already finds valid for the type.
  return editor->IsValidChar(column->GetFieldType(), Key) && DoAcceptKeyQuery(Key);
}

void TvqCustomStdGrid::DoDataFilterRecord(TvqCustomDataController*, Integer ARecordIndex, bool& Accept) {
  DoFilterRecord(ARecordIndex, Accept);
}

// A class that does not override DoFilterRecord has no filter code that could read a field, so the
// answer is false. An override may read any field, hence one answer for all of them.
bool TvqCustomStdGrid::FilterRecordReads(TvqCustomDataField*) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  return Overrides<&TvqCustomStdGrid::DoFilterRecord>(this);
#pragma GCC diagnostic pop
}

// ---- dataset and bill mode --------------------------------------------------------------------

TDataSet* TvqCustomStdGrid::GetDataset() { return FInternalDataSource ? FInternalDataSource->DataSet() : nullptr; }

void TvqCustomStdGrid::SetDataset(TDataSet* Value) {
  // While the layout is locked the real dataset is parked in FBackupDataset, and EndLockLayout
  // would overwrite an assignment made now.
  if (LockedLayout() > 0) throw Exception(SLockedDataset);
  if (!FInternalDataSource) return;
  // The same dataset is taken again only when it was marked as changed since the last load.
  if (Value == GetDataset() && !DataController()->DatasetChanged()) return;
  // Detached first, so that even the same dataset arrives as a new link, and so that the move to
  // the first record happens with no grid attached.
  FInternalDataSource->SetDataSet(nullptr);
  if (!Value) {
    if (FDestroying) return;
    // With the old rows gone, an editable grid gets its minimum of blank rows back through this
    // call.
    CheckIsActive();
    // Inside a layout batch the rows go only when the batch ends: the
    // minimum is checked again once the messages run.
    if (LayoutLock() > 0) PostStdGridChange(TvqStdGridChanges{TvqStdGridChange::sdCheckMinRowCount});
    return;
  }
  if (Value->Active()) Value->First();
  // The key field name belonged to the previous dataset and need not exist in the new one.
  SetKeyFieldName("");
  // A closed dataset is only linked; BeforeActiveChanged works out the read-only state when the
  // link's activity changes.
  if (!Value->Active()) {
    FInternalDataSource->SetDataSet(Value);
    FReadOnlyDataset = false;
    return;
  }
  FReadOnlyDataset = DatasetIsReadonly(Value);
  if (!IsEditable()) {
    Value->First();
    FInternalDataSource->SetDataSet(Value);
    return;
  }
  FInternalDataSource->SetDataSet(Value);
  CheckGridMinRowCount();
  FReadOnlyDataset = false;
}

// Bill mode (FIsVchGrid) outranks ReadOnly here: such a grid still gets its blank rows.
bool TvqCustomStdGrid::IsEditable() { return !ReadOnly() || FIsVchGrid; }

// Outside bill mode the base class gets the value unchecked. In bill mode a negative count is
// refused, and an active grid is filled up at once.
void TvqCustomStdGrid::SetMinRowCount(Integer Value) {
  if (LockedLayout() > 0) throw Exception(SLockedMinRowCount);
  if (!FIsVchGrid) {
    TgaCustomDBGrid::SetMinRowCount(Value);
    return;
  }
  if (Value < 0) throw Exception(SNegativeMinRowCount);
  TgaCustomDBGrid::SetMinRowCount(Value);
  if (Value != 0 && CheckIsActive()) CheckGridMinRowCount();
}

void TvqCustomStdGrid::SetIsVchGrid(bool Value) {
  if (Value == FIsVchGrid) return;
  FIsVchGrid = Value;
  // The mode takes part in IsEditable, so a grid that had no blank rows while read-only may need
  // them now.
  if (MinRowCount() != 0) CheckIsActive();
}

bool TvqCustomStdGrid::CheckIsActive() {
  const bool result = TgaCustomDBGrid::CheckIsActive();
  // Blank rows are tried when the base class finds the grid inactive or has fewer rows than the
  // minimum, provided that there are columns and the grid is editable.
  if (MinRowCount() != 0 && IsEditable() && Columns() && Columns()->Count() > 0 &&
      !(result && DataController()->GetRowCount() >= MinRowCount())) {
    CheckGridMinRowCount();
    // Asked again because appending rows may have changed the activity that the base class
    // reported.
    return DataController()->GetActive();
  }
  return result;
}

void TvqCustomStdGrid::BeforeActiveChanged(bool AActive) {
  // Worked out before the base class reacts, because SetDataset links a closed dataset with this
  // flag cleared.
  FReadOnlyDataset = DatasetIsReadonly(GetDataset());
  TgaCustomDBGrid::BeforeActiveChanged(AActive);
}

void TvqCustomStdGrid::SetColumnAttributes() {
  // Every showing, writable column is a tab stop: the grid edits its own
  // storage, bound to a dataset field or not.
  for (Integer i = 0; i < Columns()->Count(); ++i) {
    TvqCustomStdColumn* c = Columns()->GetColumn(i);
    // Cell positions include the indicator column while the column list does not, hence the
    // offset.
    SetTabStops(i + IndicatorOffset(), c->GetShowing() && !c->GetReadOnly());
    SetColWidths(i + IndicatorOffset(), c->GetShowWidth());
  }
  if (Options().Contains(O::dgIndicator)) SetColWidths(0, 40);
}

void TvqCustomStdGrid::ClearData() {
  // Detaching the dataset removes its rows; without one the controller's items have to be dropped
  // directly. Either way the blank rows are then restored.
  if (GetDataset()) SetDataset(nullptr);
  else DataController()->UpdateItems(false);
  CheckGridMinRowCount();
  if (!IsEditable()) return;
  SetRowIndex(0);
  for (Integer i = 0; i < Columns()->Count(); ++i) {
    TvqCustomStdColumn* c = Columns()->GetColumn(i);
    // Focus goes to the first visible column that has no child columns, as one with children only
    // groups others.
    if (c->GetVisible() && c->GetChildColumnsCount() == 0) {
      SetSelectedColumn(c);
      break;
    }
  }
}

void TvqCustomStdGrid::BeginLockLayout() {
  TgaCustomDBGrid::BeginLockLayout();
  // The count is read after the base class has raised it, so 1 means the outermost lock; nested
  // locks leave the parked dataset alone. The source is changed directly because SetDataset throws
  // while locked.
  if (LockedLayout() == 1 && FInternalDataSource) {
    FBackupDataset = FInternalDataSource->DataSet();
    FInternalDataSource->SetDataSet(nullptr);
  }
}

void TvqCustomStdGrid::EndLockLayout() {
  // Tested before the base class lowers the count, so 1 is again the outermost lock and the
  // dataset is back before the layout is released.
  if (LockedLayout() == 1 && FInternalDataSource) {
    FInternalDataSource->SetDataSet(FBackupDataset);
    FBackupDataset = nullptr;
  }
  TgaCustomDBGrid::EndLockLayout();
}

// ---- rows and indexes -------------------------------------------------------------------------

Integer TvqCustomStdGrid::GetRowIndex() { return DataController()->GetFocusedRowIndex(); }
void TvqCustomStdGrid::SetRowIndex(Integer Value) { DataController()->SetFocusedRowIndex(Value); }

Integer TvqCustomStdGrid::RowIndexToBackIndex(Integer ARowIndex) {
  // Negative indexes pass through unchanged, so -1 still means the foot row to GetBackCellValue.
  if (ARowIndex < 0) return ARowIndex;
  // From the row engine: the data rows' cache is rebuilt whole after each
  // appended row.
  return DataController()->GetRowInfo(ARowIndex).RecordIndex;
}

Integer TvqCustomStdGrid::BackIndexToRowIndex(Integer ARecordIndex) {
  if (ARecordIndex < 0) return ARecordIndex;
  return DataController()->GetRowIndexByRecordIndex(ARecordIndex, false);
}

// With groups or a filter an appended record need not become the last row, or show at all, and
// CheckSetRowIndex counts on new rows landing at the end. A missing filter list counts as no
// filter.
bool TvqCustomStdGrid::CanAppendRow() {
  if (DataController()->Groups() && DataController()->Groups()->LevelCount() > 0) return false;
  ComPtr<IgaFilterList> filter = GetFilter();
  return !filter || filter->GetCount() == 0;
}

Integer TvqCustomStdGrid::AppendRow(Integer ACount) {
  if (!CanAppendRow()) throw Exception(SCannotAppendRow);
  // Pending cell input is written and the current edit ended before the record list grows. This
  // happens even when ACount is below 1 and the result is -1.
  UpdateData();
  DataController()->CheckBrowseMode();
  if (ACount < 1) return -1;
  return DataController()->AppendRecord(ACount);
}

void TvqCustomStdGrid::CheckSetRowIndex(Integer ARowIndex) {
  // Pending field updates are carried out first, so the columns have their data fields before a
  // value is written.
  DataController()->ProcessDHChange(TvqDHDataChanges{TvqDHDataChange::ddUpdateFields});
  if (ARowIndex < 0) throw Exception(SNegativeRowIndex);
  const Integer count = GetRowCount();
  if (ARowIndex < count) return;
  // One batch under one lock: a filter hook may hide rows it does not like,
  // and the write below must never land on a row that is not there.
  DataController()->BeginUpdate();
  {
    auto end = Finally([this] { DataController()->EndUpdate(); });
    // With 3 rows, asking for row 5 appends 5 - 3 + 1 = 3 rows, which become rows 3, 4 and 5.
    AppendRow(ARowIndex - count + 1);
  }
  if (ARowIndex >= GetRowCount()) throw Exception(SCannotAppendRow);
}

void TvqCustomStdGrid::CheckGridMinRowCount() {
  // Read before appending, which may move the focus. Row 0 is focused below only if no row had the
  // focus at this point.
  const Integer focused = GetRowIndex();
  if (!CanAppendRow()) return;
  // Appended once: a filter hook that rejects blank records keeps the count
  // short however often we append.
  const Integer missing = MinRowCount() - DataController()->GetRowCount();
  if (missing > 0) AppendRow(missing);
  if (focused == -1 && GetRowCount() > 0) SetRowIndex(0);
}

// ---- cell values ------------------------------------------------------------------------------

Variant TvqCustomStdGrid::GetBackCellValue(TgaColumn* AColumn, Integer ARecordIndex) {
  if (!AColumn) return Variant::Null();
  if (ARecordIndex == -1) return AColumn->InternalGetFootValue();
  if (ARecordIndex < -1) throw Exception(Format(SBadBackIndex, {ARecordIndex}));
  if (!AColumn->DataField()) return Variant::Null();
  return DataController()->GetInternalValue(ARecordIndex, AColumn->DataField());
}

void TvqCustomStdGrid::SetBackCellValue(TgaColumn* AColumn, Integer ARecordIndex, const Variant& AValue) {
  if (!AColumn || !AColumn->DataField()) return;
  const Integer item = AColumn->DataField()->Index();
  DataController()->SetValue(ARecordIndex, item, AValue);
  // The text is replaced together with the value; otherwise a text stored earlier, for example by
  // SetCurEditValueText, would outlive the value it belonged to.
  DataController()->SetDisplayText(ARecordIndex, item, VarToStr(AValue));
}

void TvqCustomStdGrid::SetCellValue(TgaColumn* AColumn, Integer ARowIndex, const Variant& AValue) {
  // Must precede the conversion below: a row past the end has a record index only after the
  // missing rows were appended.
  CheckSetRowIndex(ARowIndex);
  SetBackCellValue(AColumn, RowIndexToBackIndex(ARowIndex), AValue);
}

void TvqCustomStdGrid::ClearRowData(Integer ARowIndex) {
  if (!IsValidDataRowIndex(ARowIndex)) return;
  const Integer record = GetDataRows(ARowIndex)->RecordIndex();
  // A row without a record of its own has nothing to clear.
  if (record < 0) return;
  // One batch for all columns, so the grid is not updated after each cell. The row itself stays.
  DataController()->BeginUpdate();
  auto end = Finally([this] { DataController()->EndUpdate(); });
  for (Integer i = 0; i < Columns()->Count(); ++i) SetBackCellValue(Columns()->GetColumn(i), record, Variant::Null());
}

// Stores a value and a different text for it in the focused record, such as the value 17 shown as
// "Steel". It writes straight to the controller and so bypasses the provider's SetEditValue and
// its edit state.
void TvqCustomStdGrid::SetCurEditValueText(TgaColumn* AColumn, const Variant& AValue, const String& AText) {
  if (!AColumn || !AColumn->DataField()) return;
  const Integer record = DataController()->GetFocusedRecordIndex();
  if (record < 0) return;
  const Integer item = AColumn->DataField()->Index();
  DataController()->SetValue(record, item, AValue);
  DataController()->SetDisplayText(record, item, AText);
  RefreshDisplayCells();
}

bool TvqCustomStdGrid::RecordIsBlank(Integer ARecordIndex) {
  for (Integer i = 0; i < Columns()->Count(); ++i) {
    auto* c = Columns()->GetColumn(i);
    TvqCustomDataField* f = c->DataField();
    if (!f || c->GetFieldName() == SRowNoFieldName) continue;
    // A calculated column can show a result on a row nobody has filled in, so it says nothing
    // about blankness.
    if (c->GetValueExpr() && c->CanCalcRecord(ARecordIndex)) continue;
    if (IsNumericFieldType(c->GetFieldType())) {
      const Variant v = DataController()->GetStoredValue(ARecordIndex, f);
      if (v.IsNull() || v.IsEmpty()) continue;
      // Zero counts as blank, with a tolerance for rounding remains: 0.00000000001 is still blank,
      // 0.01 is not.
      if (std::fabs(float(v.AsDouble())) > 1E-10) return false;
    } else if (!Trim(VarToStr(DataController()->GetStoredDisplayText(ARecordIndex, f))).empty()) {
      return false;
    }
  }
  return true;
}

// ---- editing through the edit buffer ----------------------------------------------------------

TDataSet* TvqCustomStdGrid::CreateInternalDataset(TDataSet* ASourceDataSet) {
  auto* ds = new TvqMemDataset(nullptr);
  try {
    for (Integer n = 0; n < Columns()->Count(); ++n) {
      TvqCustomStdColumn* c = Columns()->GetColumn(n);
      String name = c->GetFieldName();
      if (name.empty()) name = SInternalFieldPrefix + std::to_string(n);
      // Two columns on the same field share one definition; a second one of that name would clash.
      if (ds->FieldDefs().IndexOf(name) >= 0) continue;
      TField* source = ASourceDataSet ? ASourceDataSet->FindField(name) : nullptr;
      if (source) c->SetFieldType(source->DataType());
      if (c->GetFieldType() == TFieldType::ftUnknown) c->SetFieldType(TFieldType::ftString);
      const TFieldType t = c->GetFieldType();
      // A string field needs a length, so a column without one gets 100.
      if (IsStringType(t) && c->FieldLength() <= 0) c->SetFieldLength(100);
      // Decimal types are edited as floating point in the buffer; the column keeps its own type.
      const TFieldType defType = (t == TFieldType::ftBCD || t == TFieldType::ftFMTBcd) ? TFieldType::ftFloat : t;
      Integer size = 0;
      // A source field of 20 bytes gives 50 and one of 200 stays 200. Without a source field the
      // column's length is used, which the step above made positive.
      if (IsStringType(defType)) size = source ? std::max<Integer>(50, source->DataSize()) : c->FieldLength();
      TFieldDef* def = ds->FieldDefs().Add(name, defType, size, false);
      def->SetPrecision(c->Precision());
    }
    ds->CreateDataset();
  } catch (...) {
    // Nobody else knows the dataset yet, so it has to be freed here when building it fails.
    ds->Free();
    throw;
  }
  return ds;
}

void TvqCustomStdGrid::CheckCreateDataset() {
  if (FEditBufferDataset) FEditBufferDataset->Free();
  // Cleared before the rebuild: if that throws, the destructor must not find a pointer to the
  // freed dataset.
  FEditBufferDataset = nullptr;
  FEditBufferDataset = CreateInternalDataset(GetDataset());
  // The buffer holds a single record that is left in edit state, so its fields can be assigned at
  // any time.
  FEditBufferDataset->Append();
  FEditBufferDataset->Post();
  FEditBufferDataset->First();
  FEditBufferDataset->Edit();
}

TField* TvqCustomStdGrid::GetEditBufferField(TgaColumn* AColumn) {
  String name = AColumn->GetFieldName();
  if (name.empty()) name = SInternalFieldPrefix + std::to_string(AColumn->Index());
  // A missing name means the columns have changed since the buffer was made. Rebuilding frees the
  // old fields, so a field pointer obtained earlier must not be kept across calls.
  if (!FEditBufferDataset || !FEditBufferDataset->FindField(name)) CheckCreateDataset();
  return FEditBufferDataset->FindField(name);
}

// Prefers the column's dataset field if it can be written. Otherwise the buffer field stands in
// and is loaded with the focused cell's value, because the buffer is shared by all rows.
TField* TvqCustomStdGrid::GetEditField(TgaColumn* AColumn) {
  if (!AColumn) return nullptr;
  if (TField* f = AColumn->Field(); f && !f->ReadOnly() && !FReadOnlyDataset) return f;
  TField* f = GetEditBufferField(AColumn);
  if (f) f->SetAsVariant(GetCellValue(AColumn, GetRowIndex()));
  return f;
}

String TvqCustomStdGrid::GetEditCellText(TgaColumn* AColumn) {
  const Integer row = GetFocusedRowIndex();
  if (!AColumn || !IsValidDataRowIndex(row) || GetDataRows(row)->RowType() != TgaDataRowType::drNormalRow)
    return String();
  auto* c = static_cast<TvqCustomStdColumn*>(AColumn);
  const Variant v = GetCellValue(AColumn, row);
  switch (c->GetFieldType()) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
      // Where the text is stored beside the value, the editor must start from that text, since the
      // value may be something else, such as a code.
      if (c->DataField() && DataController()->TextStoredField(c->DataField())) return GetCellText(AColumn, row);
      return v.IsNull() ? String() : VarToStr(v);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD: {
      if (v.IsNull()) return String();
      if (c->IsHideContent()) return c->HideContentStr();
      const double d = v.AsDouble();
      if (c->GetDisplayFormat().empty()) return FormatFloat("0.#############", d);
      // As many decimals as a double still holds beside the integer part.
      Integer decimals = 0;
      const double whole = std::trunc(std::fabs(d));
      // Keeps the conversion to int64_t within range, whose upper end is about 9.22e18. Larger
      // numbers are shown without decimals.
      if (whole < 9.2e18) {
        const Integer digits = Integer(std::to_string(int64_t(whole)).size());
        // 1234.5678 has 4 integer digits and so gets up to 15 - 4 = 11 decimals; 0.5 counts one
        // digit, and 14 is capped at 13; 16 digits would give -1, which becomes 0.
        decimals = std::clamp<Integer>(15 - digits, 0, 13);
      }
      return FormatFloat("0." + String(size_t(decimals), '#'), d);
    }
    default: return TgaCustomDBGrid::GetEditCellText(AColumn);
  }
}

// The buffer field does the conversion: in a float column the text "12.50" comes back from it as
// the number 12.5, and that value is what the controller receives.
void TvqCustomStdGrid::SetEditValue(TgaColumn* AColumn, const String& AText) {
  if (!AColumn || !AColumn->DataField()) return;
  TField* f = GetEditBufferField(AColumn);
  if (!f) return;
  try {
    f->SetAsString(AText);
  } catch (const Exception&) {
    // The buffer may still hold another row's value: a refused text writes
    // nothing.
    return;
  }
  if (DataController()->GetFocusedRecordIndex() < 0) return;
  DataController()->SetEditValue(AColumn->DataField()->Index(), f->AsVariant(), TvqDataEditValueSource::evsValue);
}

// ---- selection and deferred changes -----------------------------------------------------------

TvqCustomStdColumn* TvqCustomStdGrid::GetSelectedColumn() {
  return static_cast<TvqCustomStdColumn*>(TgaCustomDBGrid::GetSelectedColumn());
}

void TvqCustomStdGrid::SetSelectedColumn(TvqCustomStdColumn* AColumn) {
  if (!AColumn) throw Exception(SNilSelectedColumn);
  // Returning here also keeps an open editor open when the column does not change.
  if (AColumn == GetSelectedColumn()) return;
  // The editor still belongs to the old cell, so it is closed before the move.
  HideEditor();
  MoveCol(DataToRawColumn(AColumn->Index()), 0);
}

bool TvqCustomStdGrid::SelectCell(Integer ACol, Integer ARow) {
  const Integer data = RawToDataColumn(ACol);
  // The handler is called only when no update is running. The batch opened here raises the lock
  // count, so a selection made inside the handler does not call it again.
  if (data >= 0 && data < Columns()->Count() && DataController()->GetLockCount() == 0) {
    DataController()->BeginUpdate();
    auto end = Finally([this] { DataController()->EndUpdate(); });
    DoSelectColumnCell(Columns()->GetColumn(data), GetFocusedRowIndex());
  }
  return TgaCustomDBGrid::SelectCell(ACol, ARow);
}

void TvqCustomStdGrid::DoSelectColumnCell(TgaColumn* AColumn, Integer ARowIndex) {
  if (!OnSelectCell.Assigned()) return;
  // The arguments live on the stack, so a handler must not keep the pointer after it returns.
  TvqSelectCellArgs args(AColumn, ARowIndex);
  OnSelectCell(this, &args);
}

void TvqCustomStdGrid::PostStdGridChange(TvqStdGridChanges AChanges) {
  if (FDestroying || ComponentState().Contains(TComponentStateItem::csDestroying)) return;
  // Changes add up in the set, and while a message is on its way no second one is posted. Without
  // a window they simply wait; CreateWindowHandle sends for them later.
  FGridChanges += AChanges;
  if (FGridChanges.Empty() || FGridChanging || !HandleAllocated() || !IsWindow(Handle())) return;
  // Marked as pending only if posting succeeded; after a failure the next change tries again.
  if (PostMessage(Handle(), CM_StdGridChange, 0, 0)) FGridChanging = true;
}

void TvqCustomStdGrid::CMStdGridChange() {
  // Copied and cleared before the work starts, so a change posted by the handlers below gets a
  // message of its own instead of being lost.
  const TvqStdGridChanges changes = FGridChanges;
  FGridChanges = TvqStdGridChanges();
  FGridChanging = false;
  // Comes before the focus check because it may give the focus to row 0, which is then reported in
  // the same pass.
  if (changes.Contains(TvqStdGridChange::sdCheckMinRowCount)) CheckGridMinRowCount();
  if (changes.Contains(TvqStdGridChange::sdFocusedRowChanged)) CheckFocusedRowChanged();
}

void TvqCustomStdGrid::CheckFocusedRowChanged() {
  const Integer row = GetRowIndex();
  // Several focus moves before the message arrives give one notice for the final row, and none if
  // the focus came back to the row last reported.
  if (row == FLastRowIndex) return;
  FLastRowIndex = row;
  DoSelectColumnCell(GetSelectedColumn(), row);
}

void TvqCustomStdGrid::CreateWindowHandle(const TCreateParams& params) {
  TgaCustomDBGrid::CreateWindowHandle(params);
  // The empty set adds nothing; it sends the message for changes gathered before there was a
  // window.
  PostStdGridChange(TvqStdGridChanges());
}

void TvqCustomStdGrid::DestroyWindowHandle() {
  TgaCustomDBGrid::DestroyWindowHandle();
  // A message still queued goes with its window. If the flag stayed set, no later change would be
  // posted; the gathered changes themselves are kept for the next window.
  FGridChanging = false;
}

void TvqCustomStdGrid::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_StdGridChange) {
    CMStdGridChange();
    return;
  }
  TgaCustomDBGrid::Dispatch(Message);
}

void TvqCustomStdGrid::DoExit() {
  DoKillFocus();
  TgaCustomDBGrid::DoExit();
}

// The canvas is the tag stored with the cell and remains the storage's property. Null means an
// invalid or non-normal row, a column without a data field, or a cell with no canvas.
TvqCanvas* TvqCustomStdGrid::GetCellCanvas(TgaColumn* AColumn, Integer ARowIndex) {
  if (!AColumn || !AColumn->DataField() || !IsValidDataRowIndex(ARowIndex)) return nullptr;
  TvqDataRow* row = GetDataRows(ARowIndex);
  if (row->RowType() != TgaDataRowType::drNormalRow) return nullptr;
  return static_cast<TvqCanvas*>(DataController()->GetStoredTag(row->RecordIndex(), AColumn->DataField()));
}

void TvqCustomStdGrid::DrawColumnCell(TgaDrawColumnCellArgs* AArgs) {
  if (TvqCanvas* c = GetCellCanvas(AArgs->Column(), AArgs->DataRow())) {
    // The canvas's font: the cell's font object is the column's, shared by
    // every cell of it.
    TFont* font = AArgs->Canvas()->Font();
    // Zero, an empty name and an empty style mean "not set" and leave what the canvas already has.
    // All settings must be made before the base class draws.
    if (c->Font.Color != 0) font->SetColor(c->Font.Color);
    if (c->Font.Size != 0) font->SetSize(c->Font.Size);
    if (!c->Font.Name.empty()) font->SetName(c->Font.Name);
    if (!c->Font.Style.Empty()) font->SetStyle(c->Font.Style);
    if (c->Color != 0) AArgs->Canvas()->Brush()->SetColor(c->Color);
  }
  TgaCustomDBGrid::DrawColumnCell(AArgs);
}

// The tag is an untyped pointer, so it must be cast back to TvqCanvas for the right destructor to
// run.
void TvqCustomStdGrid::DoFreeCellCanvas(TvqValueDef*, void* ATag) { delete static_cast<TvqCanvas*>(ATag); }

void TvqCustomStdGrid::AfterUpdateFields() {
  TgaCustomDBGrid::AfterUpdateFields();
  // Every column has its data field now: its cell tags are our canvases.
  for (Integer i = 0; i < Columns()->Count(); ++i)
    if (TgaDbDataField* f = Columns()->GetColumn(i)->DataField())
      f->SetOnFreeTagEvent(TvqFreeTagEvent(this, &TvqCustomStdGrid::DoFreeCellCanvas));
  // Posted rather than done here, so the rows are appended after the field update has finished.
  PostStdGridChange(TvqStdGridChanges{TvqStdGridChange::sdCheckMinRowCount});
}

void TvqCustomStdGrid::DoUpdateFocusedRowChangedInfo(TvqFocusedRowChangedInfo* AInfo) {
  TgaCustomDBGrid::DoUpdateFocusedRowChangedInfo(AInfo);
  // Deferred so that OnSelectCell runs from the message, once the focus change is complete.
  PostStdGridChange(TvqStdGridChanges{TvqStdGridChange::sdFocusedRowChanged});
}
