// The data-bound grid itself: construction, binding, options, the deferred
// changes and their fixed processing order, the controller hooks, the
// commit of edited text, the locks, the column layout and the row window,
// rows, texts and values, fixed columns and the dialog column lists, and
// the parts of painting, paging and column movement other grids call.
//
// Relies on the data controller for rows and values, on the grid view for
// the window of rows (first row, active row, buffer count) and on the
// column model for everything about one column.
//
// Guarantees: every lock taken here (update, layout, row count, active
// record, the dataset-layout mark) is released when the work it brackets
// fails; at most one CM_DbGridChange is ever waiting; a layout asked for
// while another holder has the lock runs when that lock is released,
// never by releasing someone else's lock.
#include "grids/uvqDbGrids.h"

#include <algorithm>

#include "foundation/uvqConsts.h"
#include "foundation/uvqUtility.h"
#include "griddata/uvqDbUtility.h"
#include "grids/uvqDbEditer.h"
#include "platform/rtl/Numbers.h"
#include "grids/uvqGridPrintGrid.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Overrides.h"
#include "platform/ui/Windows.h"

constinit const char* const SGridColumnsTooMany = "Grid要求显示的列数大于了256。";
constinit const char* const SInvalidGetCellText = "invalid get cell text!";
constinit const char* const SNotGroupRow = "不是分组行不能使用GetGroupRowText！";
constinit const char* const SLockedColumnHidden = "锁定列不能是隐藏列";
constinit const char* const SProgramLogicError = "程序逻辑错";
constinit const char* const SParentColumnIsChild = "不能指定自己的子列为自己的父列！";
// Serves both as the field name of the row-number column and as the item id GetColumnByItemId
// compares against, so the two uses have to change together.
constinit const char* const SRowNoFieldName = "__rowNo";
constinit const char* const SRowNoCaption = "行号";
constinit const char* const SSubTotal = "小计";
constinit const char* const SCheckMark = "√";

namespace {

constexpr const char* SUniDirectional = "不允许在一个单向数据集上进行该操作。";
constexpr const char* SGotoHotKey = "ctrl + alt + G";

using C = TgaDbGridChange;
using O = TgaDBGridOption;

}  // namespace

// Marked noreturn so that a caller can end a branch with it and needs no return value after it.
[[noreturn]] void RaiseGridError(const String& AMessage) { throw EgaInvalidGridOperation(AMessage); }

// ---- construction and destruction ------------------------------------------------------------

TgaCustomDBGrid::TgaCustomDBGrid(TComponent* AOwner) : TgaCustomGrid(AOwner) {}

// Builds the parts in the order they need one another: the controller comes first because the
// groups are constructed on it, and InitDefaultSetting comes late because its setters work on
// finished parts. ParentFont is put aside, switched on while the parts are made, and given back
// its old value once the colour settings exist.
void TgaCustomDBGrid::AfterConstruction() {
  TgaCustomGrid::AfterConstruction();
  const bool parentFont = ParentFont();
  SetParentFont(true);
  FDataController = CreateDataController();
  FDataController->OnBeforeCheckEditing = TNotifyEvent(this, &TgaCustomDBGrid::DoBeforeCheckEditing);
  FDataController->OnDatasetChangedEvent = TvqDatasetChangedEvent(this, &TgaCustomDBGrid::DoDatasetEvent);
  FDataController->OnAfterUpdateFields = TNotifyEvent(this, &TgaCustomDBGrid::DoAfterUpdateFields);
  FDataController->OnUpdateControl = TvqUpdateControlEvent(this, &TgaCustomDBGrid::DoUpdateControl);
  FDataController->OnBeforeActiveChanged = TNotifyEvent(this, &TgaCustomDBGrid::DoBeforeActiveChanged);
  FDataController->OnAfterActiveChanged = TNotifyEvent(this, &TgaCustomDBGrid::DoAfterActiveChanged);
  // The base grid made its own view before this class existed; the data
  // grid's view replaces it (the base owns and frees whichever it holds).
  delete FGridView;
  FGridView = new TgaCustomDbGridView(this);
  // Two flags are in play: the base grid's default drawing is switched off here, while
  // FDefaultDrawing, this class's own flag, is switched on in InitDefaultSetting.
  TgaCustomGrid::SetDefaultDrawing(false);
  FDbGridState = TgaDbGridState::dbsNone;
  FPaintCells = new TgdMultiList();
  FHotKeys = new TvqHotKeys();
  // Until this assignment Destroying() answers true, because it also tests FColumns for null. The
  // controller hooks that test it, and PostDbGridChange, therefore ignore whatever arrives while
  // the grid is half built.
  FColumns = CreateColumns();
  FGroups = new TgaGridGroups(FDataController);
  FGroups->SetGrid(this);
  FGroups->OnBeforeAddGroup = TNotifyEvent(this, &TgaCustomDBGrid::DoBeforeAddGroup);
  FFieldMaps = CreateDataLink();
  FSelectedRows = new TgaSelectedRows(this);
  FColorSetting = new TgaGridColorSetting(this);
  SetParentFont(parentFont);
  FDialogEvents = Create<TgaDialogEvents>(nullptr);
  FRowNoColumn = CreateRowNoColumn();
  LoadBitmaps();
  InitDefaultSetting();
  HideEditor();
  FHotKeys->Register(ghGoto, SGotoHotKey);
}

// Start values for a fresh grid. The offsets are written as plain fields before the base setters
// run, so code those setters reach already sees one title row and one indicator column.
void TgaCustomDBGrid::InitDefaultSetting() {
  FAcquireFocus = true;
  FAutoCreateColumns = true;
  FIndicatorTitle = SRowNoCaption;
  FTitleOffset = 1;
  FIndicatorOffset = 1;
  FUpdateFields = true;
  SetFixedColor(clBtnFace);
  // Written directly: the base options are set below as one set.
  FOptions = TgaDBGridOptions::FromBits(vqDefaultDBGridOptions);
  DesignOptionsBoost = TgaGridOptions{TgaGridOption::goColSizing};
  VirtualView = true;
  SetScrollBars(TScrollStyle::ssHorizontal);
  using G = TgaGridOption;
  TgaCustomGrid::SetOptions(TgaGridOptions{G::goFixedVertLine, G::goFixedHorzLine, G::goVertLine, G::goHorzLine,
                                           G::goColSizing, G::goColMoving, G::goEditing, G::goTabs});
  // Two rows and two columns agree with the offsets of 1 set above: one title row plus one data
  // row, one indicator column plus one data column.
  SetRowCount(2);
  SetColCount(2);
  SetParentColor(false);
  SetSaveCellExtents(false);
  FUserChange = true;
  FDefaultDrawing = true;
}

// The column is made without a collection, so it is not among FColumns and loops over the columns
// do not meet it. The grid holds it in FRowNoColumn and frees it in the destructor;
// VisibleColumnsToList and GetColumnByItemId hand it out explicitly.
TgaColumn* TgaCustomDBGrid::CreateRowNoColumn() {
  TgaColumn* c = Create<TgaRowNoColumn>(nullptr);
  c->SetFieldName(SRowNoFieldName);
  c->Title()->SetCaption(SRowNoCaption);
  return c;
}

// Runs while all members still exist, ahead of the destructor. The null test covers a grid whose
// construction stopped before the controller was made.
void TgaCustomDBGrid::BeforeDestruction() {
  if (FDataController) DetachController();
  TgaCustomGrid::BeforeDestruction();
}

void TgaCustomDBGrid::DetachController() {
  // The controller is an owned component and goes with the components,
  // after this grid's members: it must not call back into a grid that is
  // going, and it leaves its data source while everything still exists.
  FDataController->OnBeforeCheckEditing = nullptr;
  FDataController->OnDatasetChangedEvent = nullptr;
  FDataController->OnAfterUpdateFields = nullptr;
  FDataController->OnUpdateControl = nullptr;
  FDataController->OnBeforeActiveChanged = nullptr;
  FDataController->OnAfterActiveChanged = nullptr;
  // Comes after the hooks are cleared, so the changes that losing the data source sets off no
  // longer reach this grid.
  FDataController->SetDataSource(nullptr);
}

// The selected rows go before the columns. Pointers that other methods test are set to null after
// their delete: FColumns turns Destroying() true, FFieldMaps makes Notification return early, and
// FColorSetting is checked by the font handlers. Messages and notifications that still arrive
// during teardown depend on those tests.
TgaCustomDBGrid::~TgaCustomDBGrid() {
  FreeAndNil(FDialogEvents);
  FreeAndNil(FRowNoColumn);
  delete FSelectedRows;
  FSelectedRows = nullptr;
  delete FColumns;
  FColumns = nullptr;
  delete FFieldMaps;
  FFieldMaps = nullptr;
  delete FHotKeys;
  delete FSearch;
  FreeAndNil(FIndicators);
  FreeAndNil(FCheckers);
  delete FTitleFont;
  delete FCalculator;
  delete FGroups;
  delete FColorSetting;
  FColorSetting = nullptr;
  FreeAndNil(FSortImgrs);
  delete FPaintCells;
}

// A null FColumns counts as destroying too, which covers both the time before AfterConstruction
// has made the columns and the time after the destructor has deleted them.
bool TgaCustomDBGrid::Destroying() const { return IsDestroying() || !FColumns; }
bool TgaCustomDBGrid::Loading() const { return IsLoading(); }

TgaDbGridDataController* TgaCustomDBGrid::CreateDataController() { return Create<TgaDbGridDataController>(this); }
TgaDBGridColumns* TgaCustomDBGrid::CreateColumns() { return new TgaDBGridColumns(this, GetColumnClass()); }
TgaGridFieldMaps* TgaCustomDBGrid::CreateDataLink() { return new TgaGridFieldMaps(this); }
// The grid's own collection and the scratch collection in ReadColumns both take their column
// factory from here, so a streamed value is tried out on the same column type it is later loaded
// into.
TgaColumnClass TgaCustomDBGrid::GetColumnClass() {
  return [](TCollection* c) -> TgaColumn* { return Create<TgaColumn>(c); };
}
TgaCustomDbGridView* TgaCustomDBGrid::DbGridView() const { return static_cast<TgaCustomDbGridView*>(FGridView); }

// ---- binding -----------------------------------------------------------------------------------

TDataSource* TgaCustomDBGrid::DataSource() const { return FDataController ? FDataController->DataSource() : nullptr; }

// The test for a one-way dataset comes before anything changes, so a refused source leaves the old
// binding and selection in place. It looks at the dataset attached at this moment. The selection
// is cleared while the old source is still bound, and FreeNotification lets Notification unbind
// the source when it is freed.
void TgaCustomDBGrid::SetDataSource(TDataSource* Value) {
  if (Value == DataSource()) return;
  if (Value && Value->DataSet() && Value->DataSet()->IsUniDirectional()) DatabaseError(SUniDirectional);
  FSelectedRows->Clear();
  FDataController->SetDataSource(Value);
  if (Value) Value->FreeNotification(this);
}

void TgaCustomDBGrid::SetKeyFieldName(const String& Value) {
  if (Value == FKeyFieldName) return;
  FKeyFieldName = Value;
  FDataController->ChangeKeyFieldName(Value);
}

void TgaCustomDBGrid::SetColumns(TgaDBGridColumns* Value) { FColumns->Assign(Value); }
void TgaCustomDBGrid::SetColorSetting(TgaGridColorSetting* Value) { FColorSetting->Assign(Value); }
void TgaCustomDBGrid::SetHotKeys(TgaGridHotKey AKey, const String& AText) { FHotKeys->Register(AKey, AText); }
void TgaCustomDBGrid::SetColumnExpandable(bool Value) {
  if (Value == FColumnExpandable) return;
  FColumnExpandable = Value;
  LayoutChanged();
}

// Made on first use. The calculator asks for its operands through DoGetExprValue, which leads to
// GetExprValue, so a column's conversion rules apply inside formulas as well.
TvqGridExprCalculator* TgaCustomDBGrid::GetCalculator() {
  if (!FCalculator) {
    FCalculator = new TvqGridExprCalculator(this);
    FCalculator->OnGetExprValueEvent = TvqGetExprValueEvent(this, &TgaCustomDBGrid::DoGetExprValue);
  }
  return FCalculator;
}

ComPtr<IgaFilterList> TgaCustomDBGrid::GetFilter() { return FDataController->GetRootFilter(); }

TgaDBGridSearch* TgaCustomDBGrid::GetSearch() {
  if (!FSearch) FSearch = new TgaDBGridSearch(this);
  return FSearch;
}

// Made on first use. The change event is attached after the colour is set, so preparing the font
// does not run TitleFontChanged and cause a layout.
TFont* TgaCustomDBGrid::GetTitleFont() {
  if (!FTitleFont) {
    FTitleFont = new TFont();
    FTitleFont->SetColor(clBlack);
    FTitleFont->OnChange = TNotifyEvent(this, &TgaCustomDBGrid::TitleFontChanged);
  }
  return FTitleFont;
}

void TgaCustomDBGrid::SetTitleFont(TFont* Value) {
  // The font's change event lays the titles out.
  GetTitleFont()->Assign(Value);
}

// ---- options -----------------------------------------------------------------------------------

void TgaCustomDBGrid::SetOptions(TgaDBGridOptions Value) {
  if (Value == FOptions) return;
  using G = TgaGridOption;
  // The base grid's option set is rebuilt from nothing on each change, so an option that is not
  // translated below is off in the base. Note the reversed sense of dgDisColMove: its absence
  // turns column moving on.
  TgaGridOptions base;
  if (Value.Contains(O::dgColLines)) base += TgaGridOptions{G::goFixedVertLine, G::goVertLine};
  if (Value.Contains(O::dgRowLines)) base += TgaGridOptions{G::goFixedHorzLine, G::goHorzLine};
  if (Value.Contains(O::dgColumnResize)) base.Include(G::goColSizing);
  if (!Value.Contains(O::dgDisColMove)) base.Include(G::goColMoving);
  if (Value.Contains(O::dgTabs)) base.Include(G::goTabs);
  // Row selection and editing exclude each other. Both editor options are taken out of Value
  // before they are tested below, so neither the base grid nor FOptions receives them: a request
  // for {dgRowSelect, dgEditing} is stored as {dgRowSelect}.
  if (Value.Contains(O::dgRowSelect)) {
    base.Include(G::goRowSelect);
    Value.Exclude(O::dgEditing);
    Value.Exclude(O::dgAlwaysShowEditor);
  }
  if (Value.Contains(O::dgEditing)) base.Include(G::goEditing);
  if (Value.Contains(O::dgAlwaysShowEditor)) base.Include(G::goAlwaysShowEditor);
  TgaCustomGrid::SetOptions(base);

  // The symmetric difference, taken after the exclusions above. Going from {dgTitles, dgEditing}
  // to {dgTitles, dgRowSelect} gives {dgEditing, dgRowSelect}; dgTitles is in both sets and drops
  // out.
  const TgaDBGridOptions changed = (Value - FOptions) + (FOptions - Value);
  // Taking row selection away switches the two-colour rows on. This happens after the difference
  // was computed, so dgTwoColor does not show up in changed on this path.
  if (changed.Contains(O::dgRowSelect) && FOptions.Contains(O::dgRowSelect)) Value.Include(O::dgTwoColor);
  FOptions = Value;
  if (changed.Contains(O::dgMultiSelect)) FDataController->SetMultiSelect(Value.Contains(O::dgMultiSelect));
  const TgaDBGridOptions layoutOptions{O::dgEditing,   O::dgAlwaysShowEditor, O::dgTitles,    O::dgIndicator,
                                       O::dgColLines,  O::dgRowLines,         O::dgRowSelect, O::dgAlwaysShowSelection};
  // The layout is posted instead of run, so several option changes in a row end in one layout.
  // PostDbGridChange drops the request while the layout lock is held.
  if (!(changed * layoutOptions).Empty()) PostDbGridChange(TgaDbGridChanges{C::gcLayoutChange});

  using D = TvqDataControllerOption;
  // Only the sort and filter bits that really changed are added to or taken from the controller's
  // options; its other options stay as they are, and no call is made when neither bit changed.
  TvqDataControllerOptions toSet, toClear;
  if (changed.Contains(O::dgDisSort)) (Value.Contains(O::dgDisSort) ? toSet : toClear).Include(D::dcoDisSort);
  if (changed.Contains(O::dgDisFilter)) (Value.Contains(O::dgDisFilter) ? toSet : toClear).Include(D::dcoDisFilter);
  if (!toSet.Empty()) FDataController->SetOptions(FDataController->Options() + toSet);
  if (!toClear.Empty()) FDataController->SetOptions(FDataController->Options() - toClear);
}

// The way back is not symmetrical: switching read-only on removes both editor options, switching
// it off restores only dgEditing, so dgAlwaysShowEditor has to be set again by the caller. With
// dgRowSelect on, SetOptions strips dgEditing once more and the grid stays without an editor.
void TgaCustomDBGrid::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  if (Value)
    SetOptions(FOptions - TgaDBGridOptions{O::dgEditing, O::dgAlwaysShowEditor});
  else
    SetOptions(FOptions + TgaDBGridOptions{O::dgEditing});
}

void TgaCustomDBGrid::SetTwoColor(TColor ALightColor, TColor ADarkColor) {
  FColorSetting->SetRowDarkColor(ADarkColor);
  FColorSetting->SetRowLightColor(ALightColor);
  if (HandleAllocated()) Invalidate();
}

// ---- deferred changes --------------------------------------------------------------------------

void TgaCustomDBGrid::PostDbGridChange(TgaDbGridChanges AChanges) {
  // Changes gather in FGridChanges and one posted message carries them all. Without a window they
  // simply wait there, and CreateWindowHandle calls this with an empty set to send what has
  // gathered.
  if (Destroying()) return;
  // The outermost EndLayout lays the grid out anyway, so a layout asked for under its lock would
  // only be done twice.
  if (FLayoutLock != 0) AChanges.Exclude(C::gcLayoutChange);
  FGridChanges += AChanges;
  if (FGridChanges.Empty() || FGridChanging || !HandleAllocated() || !IsWindow(Handle())) return;
  // The flag goes up only when the post succeeded. After a failed post the changes stay in the set
  // and the next call tries again.
  if (PostMessage(Handle(), CM_DbGridChange, 0, 0)) FGridChanging = true;
}

void TgaCustomDBGrid::CMDbGridChange(TMessage&) {
  // Lowered before the work starts, so a change posted by the processing itself gets a message of
  // its own.
  FGridChanging = false;
  ProcessDBGridChange(FGridChanges);
}

void TgaCustomDBGrid::ProcessDBGridChange(TgaDbGridChanges AChanges) {
  // Only changes that are both asked for and still waiting are handled. They leave the waiting set
  // before any work is done, so a change posted again by a handler is kept for the next message.
  // What remains waiting is sent on by the empty post below.
  AChanges = AChanges * FGridChanges;
  FGridChanges -= AChanges;
  if (!FGridChanges.Empty()) PostDbGridChange(TgaDbGridChanges());

  if (AChanges.Contains(C::gcRecordEditorChanged)) {
    if (InplaceEditor() && InplaceEditor()->Visible()) InplaceEditor()->UpdateContents();
    InvalidateEditor();
  }
  // A layout already contains UpdateRowCount, hence the else branch for a row count on its own.
  // The scroll bar is updated straight after the layout and its flag removed, so the general test
  // further down does not do it twice.
  if (AChanges.Contains(C::gcLayoutChange)) {
    LayoutChanged();
    UpdateScrollBar();
    AChanges.Exclude(C::gcUpdateScrollBar);
  } else if (AChanges.Contains(C::gcUpdateRowCount)) {
    // For {gcUpdateRowCount, gcUpdateScrollBar} this message settles the rows and posts the bar
    // again; the next message arrives with {gcUpdateScrollBar} alone, skips both branches and
    // reaches the plain test below.
    UpdateRowCount();
    // The bar follows the row count of the next message, when the view
    // has settled on its new window.
    if (AChanges.Contains(C::gcUpdateScrollBar)) {
      AChanges.Exclude(C::gcUpdateScrollBar);
      PostDbGridChange(TgaDbGridChanges{C::gcUpdateScrollBar});
    }
  }
  if (AChanges.Contains(C::gcUpdateScrollBar)) UpdateScrollBar();
  if (AChanges.Contains(C::gcReDraw)) Invalidate();
  if (AChanges.Contains(C::gcSummaryChanged) && OnSummaryChanged) OnSummaryChanged(this);
  if (AChanges.Contains(C::gcColumnsChanged)) {
    // The fixed columns are corrected before the event fires, so a handler already sees the fixed
    // count that fits the new column order.
    CorrectFixColumn();
    if (OnColumnsChanged) OnColumnsChanged(this);
    FColumns->CheckColumnsChange();
  }
  if (AChanges.Contains(C::gcCancelMouseDown)) FCancelMouseDown = true;
  if (AChanges.Contains(C::gcCheckAlwaysShowEditor)) {
    if (!(InplaceEditor() && InplaceEditor()->Visible()) && AlwaysShowEditor(Col())) ShowEditor();
  }
}

void TgaCustomDBGrid::CheckAlwayShowEditor() { PostDbGridChange(TgaDbGridChanges{C::gcCheckAlwaysShowEditor}); }

// ---- commit ------------------------------------------------------------------------------------

void TgaCustomDBGrid::UpdateData() {
  // Writes the typed text into the current cell's field. It runs before each action that leaves
  // the cell or the record, such as MoveCol, SetSelectedRowIndex and CheckBrowseMode, and returns
  // at once when nothing was typed.
  if (!FFieldMaps->IsModified()) return;
  const Integer i = GetSelectedColIndex();
  // No data column is under the cursor, so the text has nowhere to go and the modified mark is
  // dropped with it.
  if (i < 0) {
    FFieldMaps->ClearModified();
    return;
  }
  TgaColumn* column = FColumns->GetColumn(i);
  // For a column with an active lookup link nothing is written from the typed text here; the mark
  // is only cleared.
  if (column->LookupSourceLink() && column->LookupSourceLink()->Active()) {
    FFieldMaps->ClearModified();
    return;
  }
  // A refused write keeps the flag: the next move tries again and reports
  // again instead of dropping the typed text without a word.
  CheckEditText(column);
  // Text equal to what the cell already shows is not written, so opening and leaving an editor
  // does not change the record.
  if (GetEditCellText(column) == FEditText) {
    FFieldMaps->ClearModified();
    return;
  }
  // The key query is asked with character 0, meaning no particular key. A refusal gives the text
  // up. The comparison is repeated because the query runs outside code, after which text and cell
  // may have become equal.
  if (!DoAcceptKeyQuery('\0') || GetEditCellText(column) == FEditText) {
    FFieldMaps->ClearModified();
    return;
  }
  // The modified mark is cleared before the edit event runs. A handler that moves to another cell
  // comes back into UpdateData and finds nothing left to write, so the same text is not stored
  // twice. An exception from SetEditValue skips the clearing and keeps the text waiting.
  SetEditValue(column, FEditText);
  InvalidateFooter();
  FFieldMaps->ClearModified();
  DoCellEditChanged(column, GetFocusedRowIndex());
}

// The order matters: the typed text reaches the record before the controller settles that record.
// When UpdateData raises, the editor stays open with its text and the controller is not called.
void TgaCustomDBGrid::CheckBrowseMode() {
  UpdateData();
  HideEditor();
  FDataController->CheckBrowseMode();
}

void TgaCustomDBGrid::RefreshDisplayCells() {
  FDataController->InvalidateValues();
  Invalidate();
}

// ---- editing hooks that arrive with the in-place editing -------------------------------------

bool TgaCustomDBGrid::CheckIsActive() { return FDataController->Active(); }

// ---- controller hooks --------------------------------------------------------------------------

void TgaCustomDBGrid::DoBeforeCheckEditing(TObject*) { UpdateData(); }
void TgaCustomDBGrid::DoAfterUpdateFields(TObject*) { AfterUpdateFields(); }
void TgaCustomDBGrid::AfterUpdateFields() { FColumns->UpdateColumnExprs(); }
// Typed text is written and the editor hidden before a group is added, because grouping rearranges
// the rows under the editor.
void TgaCustomDBGrid::DoBeforeAddGroup(TObject*) { CheckBrowseMode(); }

// The notice's class decides the handler, and the first match in the chain wins. A notice of some
// other class is ignored.
void TgaCustomDBGrid::DoUpdateControl(TvqUpdateControlInfo* AInfo) {
  if (Destroying()) return;
  if (auto* i = dynamic_cast<TvqDataChangedInfo*>(AInfo)) DoUpdateDataChangedInfo(i);
  else if (auto* i = dynamic_cast<TvqLayoutChangedInfo*>(AInfo)) DoUpdateLayoutChangedInfo(i);
  else if (auto* i = dynamic_cast<TvqSummaryChangedInfo*>(AInfo)) DoUpdateSummaryChangedInfo(i);
  else if (auto* i = dynamic_cast<TvqSelectionChangedInfo*>(AInfo)) DoUpdateSelectionChangedInfo(i);
  else if (auto* i = dynamic_cast<TvqFocusedRowChangedInfo*>(AInfo)) DoUpdateFocusedRowChangedInfo(i);
}

// The repaint is requested at once, the costlier work is posted. A burst of data notices before
// the next message therefore leads to one recount of the rows and one refresh of the editor.
void TgaCustomDBGrid::DoUpdateDataChangedInfo(TvqDataChangedInfo*) {
  PostDbGridChange(TgaDbGridChanges{C::gcUpdateRowCount, C::gcUpdateScrollBar, C::gcRecordEditorChanged});
  Invalidate();
}

// The first visible row follows the focus immediately, since the posted row count is calculated
// from it. In a multi-select grid with nothing selected the newly focused row becomes the
// selection.
void TgaCustomDBGrid::DoUpdateFocusedRowChangedInfo(TvqFocusedRowChangedInfo*) {
  if (HandleAllocated()) {
    DbGridView()->UpdateFirstRow();
    PostDbGridChange(TgaDbGridChanges{C::gcUpdateRowCount, C::gcUpdateScrollBar});
  }
  if (FOptions.Contains(O::dgMultiSelect) && FSelectedRows->Count() == 0) FSelectedRows->SetCurrentRowSelected(true);
  Invalidate();
}

// A layout notice from the controller leads only to a repaint; the grid's column layout runs from
// the dataset's own layout event in DoDatasetEvent.
void TgaCustomDBGrid::DoUpdateLayoutChangedInfo(TvqLayoutChangedInfo*) { PostDbGridChange(TgaDbGridChanges{C::gcReDraw}); }
void TgaCustomDBGrid::DoUpdateSelectionChangedInfo(TvqSelectionChangedInfo*) { Invalidate(); }
void TgaCustomDBGrid::DoUpdateSummaryChangedInfo(TvqSummaryChangedInfo*) {
  PostDbGridChange(TgaDbGridChanges{C::gcSummaryChanged});
}

// Routes the dataset's events by class. A layout change lays the columns out directly, an edit
// change touches the indicator cell, a record change repaints by field, and a change of the whole
// data moves the first row now and leaves row count and bar to the posted message.
void TgaCustomDBGrid::DoDatasetEvent(TObject*, TvqDatasetChange* AChange) {
  if (Destroying()) return;
  if (dynamic_cast<TvqLayoutChange*>(AChange)) {
    DatasetLayoutChanged();
  } else if (dynamic_cast<TvqEditChange*>(AChange)) {
    EditingChanged();
  } else if (auto* r = dynamic_cast<TvqRecordChange*>(AChange)) {
    RecordChanged(r->Field());
  } else if (dynamic_cast<TvqTotalDataChange*>(AChange)) {
    DbGridView()->UpdateFirstRow();
    PostDbGridChange(TgaDbGridChanges{C::gcUpdateRowCount, C::gcUpdateScrollBar});
  }
}

void TgaCustomDBGrid::EditingChanged() {
  // Raw column 0 is the indicator only while dgIndicator is on, hence the option test. The range
  // test matters because the row count may have shrunk since FSelRow was set.
  if (FOptions.Contains(O::dgIndicator) && FSelRow >= 0 && FSelRow < RowCount()) InvalidateCell(0, FSelRow);
}

// With a field, each column showing it is repainted; the loop does not stop at the first because
// several columns may share one field. Without a field the whole grid is repainted and the event
// gets an empty list. That list is a local object, so a handler must not keep its address.
void TgaCustomDBGrid::RecordChanged(TField* AField) {
  if (!HandleAllocated()) return;
  TgaColumnList columns;
  if (AField) {
    for (Integer i = 0; i < FColumns->Count(); ++i) {
      TgaColumn* c = FColumns->GetColumn(i);
      if (c->Field() != AField) continue;
      InvalidateColumn(c);
      columns.Add(c);
    }
  } else {
    Invalidate();
  }
  if (RecordIsChanged(AField)) PostDbGridChange(TgaDbGridChanges{C::gcRecordEditorChanged});
  if (RecordChangedEvent) RecordChangedEvent(this, &columns);
}

// The active state is read once at the top and used throughout. The guard posts the scroll bar and
// reopens the editor even when the layout inside the block raises. DatasetLayoutChanged is used so
// that the layout runs with the dataset mark set.
void TgaCustomDBGrid::DoBeforeActiveChanged(TObject*) {
  if (Destroying()) return;
  const bool active = FDataController->Active();
  if (!active) HideEditor();
  {
    auto after = Finally([this, active] {
      // The nested-dataset editors (dock-kind owned grids) arrive with the
      // editing; there are none yet.
      PostDbGridChange(TgaDbGridChanges{C::gcUpdateScrollBar});
      if (active && AlwaysShowEditor(Col())) ShowEditor();
    });
    DatasetLayoutChanged();
  }
  if (HandleAllocated()) DbGridView()->UpdateFirstRow();
  BeforeActiveChanged(active);
}

void TgaCustomDBGrid::DoAfterActiveChanged(TObject*) {
  if (Destroying()) return;
  AfterActiveChanged(FDataController->Active());
}

// ---- streaming ---------------------------------------------------------------------------------

namespace {

// The streamed properties of a column: exactly those that differ from
// their defaults, by name, with the font's as "Font.X" and the title's as
// "Title.X". A value assigned but equal to its default is not written, so
// after a reload it follows the grid or the field again (a colour set to
// the grid's colour keeps following the grid). A font is written whole
// (all five parts) when it differs from the font it would follow.
//
// ColumnOptions leaves out gcoReadOnly: the explicit read-only value is
// "ReadOnly", written only when it differs from the default, and reading
// the bit through the option setter would assign it. TotalKind is written
// when it differs from what reading the options leaves (gcoTotalColumn
// brings skSum along).
void AddFont(std::vector<TStreamProperty>& p, const String& prefix, TFont* f) {
  p.push_back({prefix + "Charset", TStreamValue::Integer(f->Charset())});
  p.push_back({prefix + "Color", TStreamValue::Integer(Integer(f->Color()))});
  p.push_back({prefix + "Name", TStreamValue::Text(f->Name())});
  p.push_back({prefix + "Size", TStreamValue::Integer(f->Size())});
  p.push_back({prefix + "Style", TStreamValue::Integer(Int64(f->Style().Bits()))});
}

// Compares exactly the five parts AddFont writes. A font judged equal here and left out of the
// stream therefore loses nothing that could have been stored.
bool SameFontImage(TFont* a, TFont* b) {
  return a->Name() == b->Name() && a->Size() == b->Size() && a->Style() == b->Style() &&
         a->Charset() == b->Charset() && a->Color() == b->Color();
}

// The order of the entries counts on reading, since FillColumns applies them one after another.
// ColumnOptions has to come before ReadOnly and TotalKind, because setting the options can change
// what those two then set explicitly.
std::vector<TStreamProperty> ColumnProperties(TgaColumn* c) {
  std::vector<TStreamProperty> p;
  const TgaColumnValues v = c->AssignedValues();
  TgaDbDataField* df = c->DataField();
  auto add = [&p](const char* name, TStreamValue value) { p.push_back({name, std::move(value)}); };
  // An empty string is the default of the properties written through this helper, so it is left
  // out. The flag helper below does the same for false, so those booleans appear in the stream
  // only as True.
  auto text = [&add](const char* name, const String& value) {
    if (!value.empty()) add(name, TStreamValue::Text(value));
  };
  auto flag = [&add](const char* name, bool value) {
    if (value) add(name, TStreamValue::Boolean(true));
  };

  if (c->IsAlignmentStored()) add("Alignment", TStreamValue::Integer(Integer(c->GetAlignment())));
  if (c->ButtonStyle() != TgaColumnButtonStyle::gcbsNone)
    add("ButtonStyle", TStreamValue::Integer(Integer(c->ButtonStyle())));
  if (c->IsColorStored()) add("Color", TStreamValue::Integer(Integer(c->GetColor())));
  TgaColumnOptions options = c->ColumnOptions();
  options.Exclude(TgaColumnOption::gcoReadOnly);
  if (options != TgaColumnOptions{TgaColumnOption::gcoVisible})
    add("ColumnOptions", TStreamValue::Integer(Int64(options.Bits())));
  text("DisplayFormat", c->GetDisplayFormat());
  if (c->DropDownRows() != 7) add("DropDownRows", TStreamValue::Integer(c->DropDownRows()));
  text("EditMask", c->EditMask());
  text("ExpandPrintCaptions", c->ExpandPrintCaptions());
  text("ExpandPrintFieldNames", c->ExpandPrintFieldNames());
  if (df && df->OwnExprValueType() != TFieldType::ftUnknown)
    add("ExprValueType", TStreamValue::Integer(Integer(df->OwnExprValueType())));
  text("FieldName", c->FieldName());
  if (df && df->FilterFieldType() != TgaFilterFieldType::fdDefault)
    add("FilterFieldType", TStreamValue::Integer(Integer(df->FilterFieldType())));
  if (c->IsFontStored() && !SameFontImage(c->GetFont(), c->DefaultFont())) AddFont(p, "Font.", c->GetFont());
  text("FooterValue", c->FooterValue());
  if (c->HideContentStr() != "***") add("HideContentStr", TStreamValue::Text(c->HideContentStr()));
  if (c->IsImeModeStored()) add("ImeMode", TStreamValue::Integer(Integer(c->GetImeMode())));
  if (c->IsImeNameStored()) add("ImeName", TStreamValue::Text(c->GetImeName()));
  text("KeyFieldName", c->KeyFieldName());
  text("ListFieldName", c->ListFieldName());
  text("Name", c->Name());
  if (c->ParentColumn()) add("ParentColumnIndex", TStreamValue::Integer(c->GetParentColumnIndex()));
  // An empty pick list writes no entry at all. Otherwise the lines become a nested list value, the
  // one case that needs the recursion in SameStreamValue.
  if (c->PickList()->Count() > 0) {
    TStreamValue lines;
    lines.Kind = vaList;
    for (Integer i = 0; i < c->PickList()->Count(); ++i) lines.List.push_back(TStreamValue::Text(c->PickList()->Strings(i)));
    add("PickList.Strings", std::move(lines));
  }
  text("PrintFieldName", c->PrintFieldName());
  // An assigned value that matches the default is left out. Assigned true over a default of false
  // writes True, assigned false over a default of true writes False, and assigned true over true
  // writes nothing.
  if (v.Contains(TgaColumnValue::cvReadOnly)) {
    const bool explicitValue = c->ColumnOptions().Contains(TgaColumnOption::gcoReadOnly);
    if (explicitValue != c->DefaultReadOnly()) add("ReadOnly", TStreamValue::Boolean(explicitValue));
  }
  flag("SelectCheckVisible", c->SelectCheckVisible());
  flag("Selectd", c->Selectd());
  flag("ShowGroupFooter", c->ShowGroupFooter());
  flag("ShowGroupTitle", c->ShowGroupTitle());
  if (c->Tag() != 0) add("Tag", TStreamValue::Integer(c->Tag()));
  // With gcoTotalColumn set, skSum is implied and stays unwritten, while skNone has to be written
  // to undo it on reading. Without the option the roles swap: skSum is written and skNone is not.
  const TvqSummaryKind impliedKind = options.Contains(TgaColumnOption::gcoTotalColumn) ? TvqSummaryKind::skSum : TvqSummaryKind::skNone;
  if (df && c->GetTotalKind() != impliedKind) add("TotalKind", TStreamValue::Integer(Integer(c->GetTotalKind())));
  text("UserFieldName", c->UserFieldName());
  text("ValueExpression", c->GetValueExpression());
  if (c->IsWidthStored()) add("Width", TStreamValue::Integer(c->GetWidth()));

  TgaColumnTitle* t = c->Title();
  if (t->IsAlignmentStored()) add("Title.Alignment", TStreamValue::Integer(Integer(t->Alignment())));
  if (t->IsCaptionStored()) add("Title.Caption", TStreamValue::Text(t->Caption()));
  if (t->IsColorStored()) add("Title.Color", TStreamValue::Integer(Integer(t->Color())));
  if (t->IsFontStored() && !SameFontImage(t->GetFont(), t->DefaultFont())) AddFont(p, "Title.Font.", t->GetFont());
  return p;
}

// Compares kind, number, text and nested lists. Collection items are not part of the comparison;
// DefineDbProperties walks those itself.
bool SameStreamValue(const TStreamValue& a, const TStreamValue& b) {
  if (a.Kind != b.Kind || a.Int != b.Int || a.Str != b.Str || a.List.size() != b.List.size()) return false;
  for (size_t i = 0; i < a.List.size(); ++i)
    if (!SameStreamValue(a.List[i], b.List[i])) return false;
  return true;
}

[[noreturn]] void BadColumnValue(const String& name) {
  throw EReadError("Invalid property value: Columns." + name);
}

// The type is tested first, then the range, both ends included. A bad number raises instead of
// being clamped, so callers can cast the result to an enumeration: a ButtonStyle of 4 against the
// range 0 to 3 ends in EReadError.
Int64 IntValue(const TStreamProperty& p, Int64 low, Int64 high) {
  if (!p.Value.IsInteger() || p.Value.Int < low || p.Value.Int > high) BadColumnValue(p.Name);
  return p.Value.Int;
}
const String& TextValue(const TStreamProperty& p) {
  if (!p.Value.IsText()) BadColumnValue(p.Name);
  return p.Value.Str;
}
// The value lies in the kind itself, vaTrue or vaFalse; there is no separate number to read.
bool BoolValue(const TStreamProperty& p) {
  if (!p.Value.IsBoolean()) BadColumnValue(p.Name);
  return p.Value.Kind == vaTrue;
}

// The largest font size a stream may set: text metrics of larger fonts
// leave the range of screen coordinates.
constexpr Int64 kMaxStreamedFontSize = 1000;

// Applies one part of a streamed font ("Charset", "Color", ...); false for
// a name that is no part of a font.
bool ApplyFontProperty(TFont* f, const String& part, const TStreamProperty& p) {
  // The part arrives without its prefix, so one chain serves both the column font and the title
  // font. The property p still carries the full name, and an error therefore names the complete
  // property, for example Title.Font.Size.
  if (part == "Charset") f->SetCharset(TFontCharset(IntValue(p, 0, 255)));
  else if (part == "Color") f->SetColor(TColor(IntValue(p, INT32_MIN, INT32_MAX)));
  else if (part == "Name") f->SetName(TextValue(p));
  else if (part == "Size") f->SetSize(Integer(IntValue(p, 1, kMaxStreamedFontSize)));
  else if (part == "Style") f->SetStyle(TFontStyles::FromBits(uint64_t(IntValue(p, 0, 15))));
  else return false;
  return true;
}

// On a match rest receives what follows the prefix: "Title.Font.Size" with "Title.Font." leaves
// "Size". The match is anchored at the start, so the prefix "Font." does not catch that name.
// Without a match rest is left untouched.
bool StartsWith(const String& s, const char* prefix, String& rest) {
  const size_t n = std::char_traits<char>::length(prefix);
  if (s.compare(0, n, prefix) != 0) return false;
  rest = s.substr(n);
  return true;
}

// Applies one streamed property; the parent index is applied by the
// caller once every column exists. Widths beyond what a screen holds are
// clamped, so that no layout sum over them can overflow.
void ApplyColumnProperty(TgaColumn* c, const TStreamProperty& p) {
  const String& n = p.Name;
  String part;
  // The chain ends in BadColumnValue, so an unknown name fails the whole read. A font name with an
  // unknown part, say "Font.Other", gets false from ApplyFontProperty, falls through the remaining
  // tests and ends there too. ParentColumnIndex is only range-checked at this point.
  if (n == "Alignment") c->SetAlignment(TAlignment(IntValue(p, 0, 2)));
  else if (n == "ButtonStyle") c->SetButtonStyle(TgaColumnButtonStyle(IntValue(p, 0, 3)));
  else if (n == "Color") c->SetColor(TColor(IntValue(p, INT32_MIN, INT32_MAX)));
  else if (n == "ColumnOptions") c->SetColumnOptions(TgaColumnOptions::FromBits(uint64_t(IntValue(p, 0, (1 << 17) - 1))));
  else if (n == "DisplayFormat") c->SetDisplayFormat(TextValue(p));
  else if (n == "DropDownRows") c->SetDropDownRows(uint32_t(IntValue(p, 0, INT32_MAX)));
  else if (n == "EditMask") c->SetEditMask(TextValue(p));
  else if (n == "ExpandPrintCaptions") c->SetExpandPrintCaptions(TextValue(p));
  else if (n == "ExpandPrintFieldNames") c->SetExpandPrintFieldNames(TextValue(p));
  else if (n == "ExprValueType") c->SetExprValueType(TFieldType(IntValue(p, 0, FieldTypeCount - 1)));
  else if (n == "FieldName") c->SetFieldName(TextValue(p));
  else if (n == "FilterFieldType") c->SetFilterFieldType(TgaFilterFieldType(IntValue(p, 0, 3)));
  else if (StartsWith(n, "Font.", part) && ApplyFontProperty(c->GetFont(), part, p)) {}
  else if (n == "FooterValue") c->SetFooterValue(TextValue(p));
  else if (n == "HideContentStr") c->SetHideContentStr(TextValue(p));
  else if (n == "ImeMode") c->SetImeMode(TImeMode(IntValue(p, 0, Integer(TImeMode::imHanguel))));
  else if (n == "ImeName") c->SetImeName(TextValue(p));
  else if (n == "KeyFieldName") c->SetKeyFieldName(TextValue(p));
  else if (n == "ListFieldName") c->SetListFieldName(TextValue(p));
  else if (n == "Name") c->SetName(TextValue(p));
  else if (n == "ParentColumnIndex") IntValue(p, -1, INT32_MAX);
  else if (n == "PickList.Strings") {
    // Each line is checked while a separate list is being filled. The column's own pick list is
    // touched only after the whole value has proved readable.
    if (p.Value.Kind != vaList) BadColumnValue(n);
    TOwned<TStringList> lines = MakeOwned<TStringList>();
    for (const TStreamValue& line : p.Value.List) {
      if (!line.IsText()) BadColumnValue(n);
      lines->Add(line.Str);
    }
    c->SetPickList(lines.get());
  }
  else if (n == "PrintFieldName") c->SetPrintFieldName(TextValue(p));
  else if (n == "ReadOnly") c->SetReadOnly(BoolValue(p));
  else if (n == "SelectCheckVisible") c->SetSelectCheckVisible(BoolValue(p));
  else if (n == "Selectd") c->SetSelectd(BoolValue(p));
  else if (n == "ShowGroupFooter") c->SetShowGroupFooter(BoolValue(p));
  else if (n == "ShowGroupTitle") c->SetShowGroupTitle(BoolValue(p));
  else if (n == "Tag") c->SetTag(Integer(IntValue(p, INT32_MIN, INT32_MAX)));
  else if (n == "TotalKind") c->SetTotalKind(TvqSummaryKind(IntValue(p, 0, vqSummaryKindCount - 1)));
  else if (n == "UserFieldName") c->SetUserFieldName(TextValue(p));
  else if (n == "ValueExpression") c->SetValueExpression(TextValue(p));
  else if (n == "Width") c->SetWidth(Integer(std::min<Int64>(IntValue(p, -1, INT32_MAX), MaxStreamedExtent)));
  else if (n == "Title.Alignment") c->Title()->SetAlignment(TAlignment(IntValue(p, 0, 2)));
  else if (n == "Title.Caption") c->Title()->SetCaption(TextValue(p));
  else if (n == "Title.Color") c->Title()->SetColor(TColor(IntValue(p, INT32_MIN, INT32_MAX)));
  else if (StartsWith(n, "Title.Font.", part) && ApplyFontProperty(c->Title()->GetFont(), part, p)) {}
  else BadColumnValue(n);
}

}  // namespace

// Without an ancestor only customised columns are worth writing. With one, a difference in state
// is enough; two customised sets are compared by their streamed images, so values equal to their
// defaults do not count as a difference. A grid with default columns over a customised ancestor
// writes an empty collection.
void TgaCustomDBGrid::DefineDbProperties(std::vector<TStreamProperty>& properties, const TgaCustomDBGrid* ancestor) {
  const TgaDBGridColumnsState state = FColumns->GetState();
  bool write;
  if (!ancestor) {
    write = state == TgaDBGridColumnsState::csCustomized;
  } else {
    auto* a = const_cast<TgaCustomDBGrid*>(ancestor);
    const TgaDBGridColumnsState other = a->Columns()->GetState();
    write = state != other;
    if (!write && state == TgaDBGridColumnsState::csCustomized) {
      const TStreamValue mine = WriteColumns();
      const TStreamValue theirs = a->WriteColumns();
      // The comparison goes from counts to names and values, and each loop stops at the first
      // difference. The size tests come first so that the second image is not indexed past its
      // end.
      write = mine.Items.size() != theirs.Items.size();
      for (size_t i = 0; !write && i < mine.Items.size(); ++i) {
        const auto& x = mine.Items[i].Properties;
        const auto& y = theirs.Items[i].Properties;
        write = x.size() != y.size();
        for (size_t k = 0; !write && k < x.size(); ++k) write = x[k].Name != y[k].Name || !SameStreamValue(x[k].Value, y[k].Value);
      }
    }
  }
  if (write) properties.push_back({"Columns", WriteColumns()});
}

// Items are written in column order, so an item's position equals its column's index.
// ParentColumnIndex relies on that when it is read back. Columns that are not customised give an
// empty collection.
TStreamValue TgaCustomDBGrid::WriteColumns() {
  TStreamValue v;
  v.Kind = vaCollection;
  if (FColumns->GetState() != TgaDBGridColumnsState::csCustomized) return v;
  for (Integer i = 0; i < FColumns->Count(); ++i) {
    TStreamCollectionItem item;
    item.Properties = ColumnProperties(FColumns->GetColumn(i));
    v.Items.push_back(std::move(item));
  }
  return v;
}

bool TgaCustomDBGrid::ReadDbProperty(const String& name, const TStreamValue& value) {
  if (name != "Columns") return false;
  ReadColumns(value);
  return true;
}

// ACols must be empty on entry, because the second pass takes item i to be column i. ReadColumns
// ensures this with a fresh scratch collection and with Clear.
void TgaCustomDBGrid::FillColumns(TgaDBGridColumns* ACols, const TStreamValue& value) {
  if (value.Kind != vaCollection) throw EReadError("Invalid property value: Columns");
  for (const TStreamCollectionItem& item : value.Items) {
    TgaColumn* c = ACols->Add();
    for (const TStreamProperty& p : item.Properties) ApplyColumnProperty(c, p);
  }
  // Parents are linked in a second pass because a column may name a parent that comes after it. A
  // negative index means no parent. With three columns the valid indexes are 0 to 2, and an index
  // of 3 raises.
  for (size_t i = 0; i < value.Items.size(); ++i)
    for (const TStreamProperty& p : value.Items[i].Properties) {
      if (p.Name != "ParentColumnIndex" || p.Value.Int < 0) continue;
      if (p.Value.Int >= ACols->Count()) BadColumnValue(p.Name);
      ACols->GetColumn(Integer(i))->SetParentColumn(ACols->GetColumn(Integer(p.Value.Int)));
    }
}

void TgaCustomDBGrid::ReadColumns(const TStreamValue& value) {
  // The whole value is read into a collection of its own first (columns
  // without a grid: nothing reaches the controller); only when all of it
  // reads are the grid's columns replaced, so a bad value leaves the old
  // columns as they were.
  {
    TgaDBGridColumns scratch(nullptr, GetColumnClass());
    FillColumns(&scratch, value);
  }
  // Filled without the layout lock: the controller does not yet load the
  // values of data fields added under its update lock.
  FColumns->Clear();
  // The column it pointed at has just been removed by Clear, and CorrectFixColumn would otherwise
  // read through the old pointer.
  FFixedColumn = nullptr;
  FillColumns(FColumns, value);
  ReadedColumns();
  LayoutChanged();
}

// InternalLayout returns without doing anything while the grid is loading, so layouts asked for
// during streaming had no effect. This one, after the base class has ended the loading state, is
// the first that counts.
void TgaCustomDBGrid::Loaded() {
  TgaCustomGrid::Loaded();
  if (FColumns->Count() > 0) SetColCount(FColumns->Count());
  LayoutChanged();
}

// ---- window life and notifications ---------------------------------------------------------

void TgaCustomDBGrid::CreateWnd() {
  // The update lock covers the base call so that a size message sent during window creation
  // neither writes edited text nor posts row changes. The three updates then run in order: the row
  // count sets the view's buffer, the active row is placed in it, and the bar reads both.
  BeginUpdate();
  {
    auto end = Finally([this] { EndUpdate(); });
    TgaCustomGrid::CreateWnd();
  }
  UpdateRowCount();
  UpdateActive();
  UpdateScrollBar();
  FOriginalImeName = ImeName();
  FOriginalImeMode = ImeMode();
}

void TgaCustomDBGrid::CreateWindowHandle(const TCreateParams& params) {
  TgaCustomGrid::CreateWindowHandle(params);
  // Nothing new is added; the empty set only sends the changes that gathered while there was no
  // window.
  PostDbGridChange(TgaDbGridChanges());
}

void TgaCustomDBGrid::DestroyWindowHandle() {
  TgaCustomGrid::DestroyWindowHandle();
  // A message still waiting goes away with the window. With the flag left up, no change would be
  // posted to the next window.
  FGridChanging = false;
}

void TgaCustomDBGrid::Notification(TComponent* AComponent, TOperation Operation) {
  TgaCustomGrid::Notification(AComponent, Operation);
  // Only removals matter, and only while the field maps exist, which leaves out notifications from
  // early construction and late destruction.
  if (Operation != TOperation::opRemove || !FFieldMaps) return;
  if (FTipControl.Control && AComponent == FTipControl.Control) FTipControl = TgaTipControl();
  for (Integer i = 0; i < FColumns->Count(); ++i)
    if (FColumns->GetColumn(i)->PopupMenu() == AComponent) FColumns->GetColumn(i)->SetPopupMenu(nullptr);
  if (auto* src = dynamic_cast<TDataSource*>(AComponent)) {
    if (src == DataSource()) FDataController->SetDataSource(nullptr);
    return;
  }
  if (auto* field = dynamic_cast<TField*>(AComponent)) {
    bool bound = false;
    // The layout lock holds layouts back while the columns let go of the dying field one by one. A
    // failure on the way gives the lock back through DeferLayout and passes the error on.
    BeginLayout();
    try {
      for (Integer i = 0; i < FColumns->Count(); ++i) {
        TgaColumn* c = FColumns->GetColumn(i);
        if (c->Field() != field) continue;
        c->SetField(nullptr);
        bound = true;
      }
    } catch (...) {
      DeferLayout();
      throw;
    }
    TDataSet* ds = FDataController->Dataset();
    // The layout runs right now only if a column really showed the field and the dataset is alive
    // with its controls enabled. In the other cases reading its fields at this moment is too
    // early, so DeferLayout posts the layout and releases the lock.
    if (bound && ds && !ds->IsDestroying() && !ds->ControlsDisabled())
      EndLayout();
    else
      DeferLayout();
    return;
  }
  if (auto* df = dynamic_cast<TvqCustomDataField*>(AComponent)) {
    for (Integer i = 0; i < FColumns->Count(); ++i)
      if (FColumns->GetColumn(i)->DataField() == df) FColumns->GetColumn(i)->SetDataField(nullptr);
  }
}

void TgaCustomDBGrid::Dispatch(TMessage& message) {
  // The size and font handlers pass the message to the base grid themselves as their first step,
  // so returning here does not cut the base off. The grid's own two messages end here.
  switch (message.Msg) {
    case CM_DbGridChange: CMDbGridChange(message); return;
    case CM_DeferLayout: CMDeferLayout(message); return;
    case WM_SIZE: WMSize(message); return;
    case CM_FONTCHANGED: CMFontChanged(message); return;
    default: TgaCustomGrid::Dispatch(message);
  }
}

void TgaCustomDBGrid::WMSize(TMessage& message) {
  TgaCustomGrid::Dispatch(message);
  // Under an update lock, as during CreateWnd or UpdateScrollBar, a size message changes neither
  // text nor rows. Otherwise the typed text is saved before the row window moves under the editor.
  // The titles are repainted in both cases.
  if (FUpdateLock == 0) {
    UpdateData();
    PostDbGridChange(TgaDbGridChanges{C::gcUpdateRowCount, C::gcUpdateScrollBar});
  }
  InvalidateTitles();
}

void TgaCustomDBGrid::CMFontChanged(TMessage& message) {
  TgaCustomGrid::Dispatch(message);
  // The platform keeps ParentFont on only while it copies the parent's
  // font; any other change is an edit of the grid's own font.
  if (ParentFont()) ParentFontReached();
  else if (FColorSetting) FColorSetting->DoFontChanged(Font());
  // One layout lock spans the refresh of the title fonts, so any layouts the columns ask for fold
  // into the single one at the end.
  BeginLayout();
  auto end = Finally([this] { EndLayout(); });
  for (Integer i = 0; i < FColumns->Count(); ++i) FColumns->GetColumn(i)->Title()->RefreshDefaultFont();
}

void TgaCustomDBGrid::ParentFontReached() {
  {
    // While the flag is up TitleFontChanged returns at once, so copying the parent's font is not
    // handled as a change of the title font itself, and one layout follows at the end. The inner
    // block ends before that layout, so the flag is already down by then. Fonts the user has
    // stored are left alone.
    FSelfChangingTitleFont = true;
    auto done = Finally([this] { FSelfChangingTitleFont = false; });
    if (FColorSetting && !FColorSetting->IsStored(TgaColorAssignItem::caFooterFont))
      FColorSetting->FooterFont()->Assign(Font());
    if (!FColorSetting || !FColorSetting->IsStored(TgaColorAssignItem::caTitleFont)) GetTitleFont()->Assign(Font());
  }
  LayoutChanged();
}

void TgaCustomDBGrid::TitleFontChanged(TObject*) {
  if (FSelfChangingTitleFont) return;
  if (FColorSetting) FColorSetting->DoFontChanged(FTitleFont);
  if (FOptions.Contains(O::dgTitles)) LayoutChanged();
}

// ---- locks -------------------------------------------------------------------------------------

void TgaCustomDBGrid::BeginUpdate() { ++FUpdateLock; }

// A surplus call does not take the counter below zero. When the counter is at zero, a layout left
// pending by CMDeferLayout or EndLockLayout gets its chance to run.
void TgaCustomDBGrid::EndUpdate() {
  if (FUpdateLock > 0) --FUpdateLock;
  if (FUpdateLock == 0) RunPendingLayout();
}

// A layout lock always includes an update lock. The columns' own update lock is taken once, by the
// outermost holder, and given back by that holder in EndLayout or CancelLayout.
void TgaCustomDBGrid::BeginLayout() {
  BeginUpdate();
  if (FLayoutLock == 0) FColumns->BeginUpdate();
  ++FLayoutLock;
}

// The outermost call lays out while it still holds the lock, so a LayoutChanged raised from inside
// the layout is refused instead of recursing. The release then runs even on failure: columns
// first, then FLayoutLock, then the update lock, because RunPendingLayout, reached from EndUpdate,
// works only with FLayoutLock at zero.
void TgaCustomDBGrid::EndLayout() {
  if (FLayoutLock == 0) return;
  auto release = Finally([this] {
    if (FLayoutLock == 1) FColumns->EndUpdate();
    --FLayoutLock;
    EndUpdate();
  });
  if (FLayoutLock == 1) InternalLayout();
}

// Gives back exactly what BeginLayout took, without laying out. A layout already marked pending
// may still run from the EndUpdate at the end.
void TgaCustomDBGrid::CancelLayout() {
  if (FLayoutLock == 0) return;
  if (FLayoutLock == 1) FColumns->EndUpdate();
  --FLayoutLock;
  EndUpdate();
}

// Succeeds only when neither lock is held; an update lock alone is enough to refuse. A caller that
// gets true owes one EndLayout or CancelLayout, a caller that gets false owes nothing.
bool TgaCustomDBGrid::AcquireLayoutLock() {
  if (FUpdateLock != 0 || FLayoutLock != 0) return false;
  BeginLayout();
  return true;
}

// From unlocked counters this goes 0, 1, layout, 0. When a lock is held the call does nothing and
// leaves no mark; FLayoutPending is set by CMDeferLayout and EndLockLayout.
void TgaCustomDBGrid::LayoutChanged() {
  if (AcquireLayoutLock()) EndLayout();
}

// Swaps a layout now for a posted one. The caller must hold the layout lock, which is released
// here without a layout. Peeking first keeps at most one such message waiting; without a window
// nothing is posted, but the lock is released all the same.
void TgaCustomDBGrid::DeferLayout() {
  if (HandleAllocated()) {
    TMsg m;
    if (!PeekMessage(m, Handle(), CM_DeferLayout, CM_DeferLayout, PM_NOREMOVE))
      PostMessage(Handle(), CM_DeferLayout, 0, 0);
  }
  CancelLayout();
}

void TgaCustomDBGrid::CMDeferLayout(TMessage&) {
  if (AcquireLayoutLock()) {
    EndLayout();
    return;
  }
  // The lock belongs to someone else: take nothing from them and do not
  // post again (that would spin the message loop for as long as they hold
  // it); the release of their lock runs the layout.
  FLayoutPending = true;
}

void TgaCustomDBGrid::RunPendingLayout() {
  if (!FLayoutPending || FLayoutLock != 0 || Destroying()) return;
  // Cleared before the call because LayoutChanged ends in EndUpdate, which comes back here.
  // InternalLayout clears the flag too, but not when it returns early during loading, and the two
  // methods would then call each other without end.
  FLayoutPending = false;
  LayoutChanged();
}

// Calls may nest, and only the outermost one tries for the layout lock. FLockedLayoutTaken
// remembers whether it got the lock, so that EndLockLayout does not release one that belongs to
// another holder.
void TgaCustomDBGrid::BeginLockLayout() {
  if (FLockedLayout++ == 0) FLockedLayoutTaken = AcquireLayoutLock();
}

void TgaCustomDBGrid::EndLockLayout() {
  if (FLockedLayout == 0) return;
  if (--FLockedLayout != 0) return;
  if (FLockedLayoutTaken) {
    FLockedLayoutTaken = false;
    EndLayout();
    return;
  }
  // The lock was someone else's: give back nothing of it, and lay out what
  // the batch changed now or when their lock ends.
  if (AcquireLayoutLock()) EndLayout();
  else FLayoutPending = true;
}

void TgaCustomDBGrid::DatasetLayoutChanged() {
  // The previous value is put back rather than false, so a nested call does not clear the mark for
  // the outer call still running.
  const bool old = FLayoutFromDataset;
  FLayoutFromDataset = true;
  auto restore = Finally([this, old] { FLayoutFromDataset = old; });
  LayoutChanged();
}

// Painting is locked along with the counter, since UpdateRowCount passes through a temporary row
// count that must not reach the screen.
void TgaCustomDBGrid::BeginUpdateRowCount() {
  ++FLockRowCount;
  LockPaint();
}

void TgaCustomDBGrid::EndUpdateRowCount() {
  if (FLockRowCount == 0) return;
  --FLockRowCount;
  UnlockPaint();
}

// The outermost call remembers the active row and the matching end puts it back, so moves made
// with ChangeActiveRecord in between are temporary. Nested pairs do not overwrite the remembered
// row.
void TgaCustomDBGrid::BeginUpdateActiveRecord() {
  if (FLockActiveRowIndex++ == 0) FOldActiveRecordIndex = DbGridView()->GetActiveRowIndex();
}

void TgaCustomDBGrid::EndUpdateActiveRecord() {
  if (FLockActiveRowIndex == 0) return;
  if (--FLockActiveRowIndex == 0) DbGridView()->SetActiveRowIndex(FOldActiveRecordIndex);
}

void TgaCustomDBGrid::ChangeActiveRecord(Integer ARowIndex) { DbGridView()->SetActiveRowIndex(ARowIndex); }

// ---- column layout -------------------------------------------------------------------------------

void TgaCustomDBGrid::InternalLayout() {
  // Brings columns, fixed columns, title rows, row window and widths into agreement with the
  // dataset and options. It expects the layout lock to be held, and EndLayout is the caller that
  // provides it. During loading it does nothing and Loaded asks again.
  if (Loading() || Destroying()) return;
  FLayoutPending = false;
  FTipControl = TgaTipControl();
  if (HandleAllocated()) {
    TMsg m;
    // The waiting deferred layout is removed because this run does its work. Windows may return
    // WM_QUIT whatever message range is asked for, and with PM_REMOVE it would be lost, so it is
    // posted again.
    if (PeekMessage(m, Handle(), CM_DeferLayout, CM_DeferLayout, PM_REMOVE) && m.message == WM_QUIT)
      PostQuitMessage(Integer(m.wParam));
  }

  // Columns made from fields do not mix with stored columns.
  bool seenDefault = false;
  // The first stored column found after a default one causes all default columns to be deleted:
  // with stored A, default B, stored C the loop reaches C and only A and C remain. The deletion
  // runs from the end so that the indexes still to be visited stay valid.
  for (Integer i = 0; i < FColumns->Count(); ++i) {
    TgaColumn* c = FColumns->GetColumn(i);
    if (!c->IsStored()) {
      seenDefault = true;
    } else if (seenDefault) {
      for (Integer k = FColumns->Count() - 1; k >= 0; --k)
        if (!FColumns->GetColumn(k)->IsStored()) delete FColumns->GetColumn(k);
      break;
    }
  }

  FIndicatorOffset = FOptions.Contains(O::dgIndicator) ? 1 : 0;
  FFieldMaps->ClearMapping();
  if (FDataController->Active()) DefineFieldMap();

  TDataSet* ds = FFieldMaps->GetDataset();
  if (FColumns->GetState() == TgaDBGridColumnsState::csCustomized || !FAutoCreateColumns) {
    // Columns find their fields again on demand.
    for (Integer i = 0; i < FColumns->Count(); ++i) FColumns->GetColumn(i)->SetField(nullptr);
  } else {
    // Columns without a field, or with one that is no longer mapped, are deleted from the end
    // backwards. A column whose field is still mapped survives, so its settings outlast a change
    // of the field list.
    if (FDataController->Active() || (ds && !ds->DefaultFields())) {
      for (Integer i = FColumns->Count() - 1; i >= 0; --i) {
        TgaColumn* c = FColumns->GetColumn(i);
        TField* f = c->Field();
        bool mapped = false;
        for (Integer k = 0; f && !mapped && k < FFieldMaps->FieldCount(); ++k) mapped = FFieldMaps->GetFields(k) == f;
        if (!mapped) delete c;
      }
    } else {
      FColumns->Clear();
    }
    // One pass per mapped field, or a single pass when there are neither fields nor columns, so
    // the grid does not end up without any column. In that case the added column is bound only if
    // the map returns a field.
    const Integer passes = std::max(FFieldMaps->FieldCount(), FColumns->Count() == 0 ? 1 : 0);
    for (Integer i = 0; i < passes; ++i) {
      TField* f = FFieldMaps->GetFields(i);
      TgaColumn* column = nullptr;
      // Columns before i are already in place, so the search starts at i. For fields A, B, C and
      // columns C, A: pass 0 moves A to the front, pass 1 adds B at the end and moves it to 1,
      // pass 2 finds C at 2.
      for (Integer k = i; f && k < FColumns->Count(); ++k)
        if (FColumns->GetColumn(k)->Field() == f) {
          column = FColumns->GetColumn(k);
          break;
        }
      if (!column) {
        column = FColumns->InternalAdd();
        if (f) column->SetField(f);
      }
      // The base class's SetIndex is named explicitly so that only the position in the collection
      // changes and a column's own version of that method is bypassed.
      if (column->Index() != i) column->TCollectionItem::SetIndex(i);
    }
  }

  // Fixed columns count only the columns that exist.
  const Integer fixedCols = std::min(FFixedCols, FColumns->Count());
  SetColCount(FColumns->Count() + FIndicatorOffset);
  // At least one raw column stays outside the fixed part. With the indicator, 5 columns and
  // FFixedCols 2, ColCount is 6, lockFixed is 3 and locked is 2. With FFixedCols 5 the limit
  // bites: lockFixed is 5 instead of 6.
  const Integer lockFixed = std::min(FIndicatorOffset + fixedCols, std::max(ColCount() - 1, 0));
  const Integer locked = std::min(fixedCols, lockFixed);
  // The locked count is dropped to zero first when it exceeds the new fixed count, so the base
  // grid does not see more locked than fixed columns between the two setters.
  if (LockedCols() > lockFixed) SetLockedCols(0);
  SetLockFixedCols(lockFixed);
  SetLockedCols(locked);

  // The title offset comes first because the row count, the row heights and the active row are all
  // reckoned from it.
  ResetTitleOffset();
  UpdateRowCount();
  SetColumnAttributes();
  UpdateActive();
  Invalidate();
}

// Customised columns map their own field names in column order, with the map set to sparse.
// Otherwise the visible fields of the dataset are mapped in field order, and InternalLayout makes
// the columns follow that map.
void TgaCustomDBGrid::DefineFieldMap() {
  TDataSet* ds = FFieldMaps->GetDataset();
  if (ds && FColumns->GetState() == TgaDBGridColumnsState::csCustomized) {
    FFieldMaps->SetSparseMap(true);
    for (Integer i = 0; i < FColumns->Count(); ++i) FFieldMaps->AddMapping(FColumns->GetColumn(i)->FieldName());
    return;
  }
  FFieldMaps->SetSparseMap(false);
  if (!ds) return;
  for (Integer i = 0; i < ds->Fields().Count(); ++i) {
    TField* f = ds->Fields().Fields(i);
    if (f->Visible()) FFieldMaps->AddMapping(f->FullName());
  }
}

void TgaCustomDBGrid::ResetTitleOffset() {
  if (!FOptions.Contains(O::dgTitles)) {
    FTitleOffset = 0;
    return;
  }
  // The titles need one row per nesting level that is showing: a showing column with Depth() 2
  // needs three title rows. With titles on there is at least one row, even when no column shows.
  Integer deepest = 0;
  for (Integer i = 0; i < FColumns->Count(); ++i) {
    TgaColumn* c = FColumns->GetColumn(i);
    if (c->GetShowing()) deepest = std::max(deepest, c->Depth() + 1);
  }
  FTitleOffset = uint8_t(std::max(1, deepest));
}

namespace {

// A lookup field is edited through its key, so the key field's state decides. A missing dataset or
// a key that does not resolve to one field counts as read-only.
bool ReadOnlyField(TField* f) {
  if (!f->Lookup()) return f->ReadOnly();
  TDataSet* ds = f->DataSet();
  TField* key = ds ? ds->FindField(f->KeyFields()) : nullptr;
  return !key || key->ReadOnly();
}

}  // namespace

// A column is a tab stop only if the user could edit it there: showing, not read-only, dataset
// open, and bound to a field that is neither calculated nor read-only. Should setting the widths
// lead back into ColWidthsChanged, the layout lock held at this time stops it there.
void TgaCustomDBGrid::SetColumnAttributes() {
  for (Integer i = 0; i < FColumns->Count(); ++i) {
    TgaColumn* c = FColumns->GetColumn(i);
    TField* f = c->Field();
    const bool tab = c->GetShowing() && !c->GetReadOnly() && FDataController->Active() && f && !f->Calculated() &&
                     !ReadOnlyField(f);
    SetTabStops(i + FIndicatorOffset, tab);
    SetColWidths(i + FIndicatorOffset, c->GetShowWidth());
  }
  if (FOptions.Contains(O::dgIndicator)) SetColWidths(0, CIndicatorWidth);
}

// Carries widths set in the base grid back into the columns. It holds off while the counts
// disagree, for default columns of a closed dataset, and when a lock is held, since the widths
// then come from the layout itself and not from the user.
void TgaCustomDBGrid::ColWidthsChanged() {
  TgaCustomGrid::ColWidthsChanged();
  if (FColumns->Count() != ColCount() - FIndicatorOffset) return;
  if (!FDataController->Active() && FColumns->GetState() != TgaDBGridColumnsState::csCustomized) return;
  if (!AcquireLayoutLock()) return;
  auto end = Finally([this] { EndLayout(); });
  for (Integer i = 0; i < FColumns->Count(); ++i) FColumns->GetColumn(i)->InternalSetWidth(GetColWidths(i + FIndicatorOffset));
}

// ---- row window --------------------------------------------------------------------------------

void TgaCustomDBGrid::UpdateRowCount() {
  // Without a window there is no height to measure. The posted change waits in FGridChanges until
  // CreateWindowHandle sends it.
  if (!HandleAllocated()) {
    PostDbGridChange(TgaDbGridChanges{C::gcUpdateRowCount});
    return;
  }
  BeginUpdateRowCount();
  auto end = Finally([this] { EndUpdateRowCount(); });
  const Integer oldRowCount = RowCount();
  if (RowCount() <= FTitleOffset) SetRowCount(FTitleOffset + 1);
  if (LockedRows() > FTitleOffset) FLockedRows = 0;
  SetLockFixedRows(FTitleOffset);
  if (FDataController->Active() && FDataController->GetRecordCount() != 0) {
    // The large temporary count lets VisibleRowCount report how many rows the window can hold
    // instead of how many it had before. The heights are set in between because that number
    // depends on them. The paint lock keeps the temporary state off the screen.
    SetRowCount(1000);
    UpdateRowHeights();
    DbGridView()->SetBufferCount(VisibleRowCount());
    SetRowCount(CalcViewRowCount(VisibleRowCount()) + FTitleOffset);
    if (FOptions.Contains(O::dgRowSelect)) SetTopRow(LockFixedRows());
    UpdateActive();
  } else {
    // A closed or empty dataset shows the titles and one blank row.
    SetRowCount(FTitleOffset + 1);
  }
  if (RowCount() != oldRowCount) Invalidate();
}

Integer TgaCustomDBGrid::CalcViewRowCount(Integer AVisible) {
  // Rows left from the first visible one, at least one and at most what fits. With 20 fitting, 8
  // data rows, first row 0 and FMinRowCount 0 the result is 8. With FMinRowCount 15 and first row
  // 5 at least 10 rows are shown even if fewer data rows remain.
  const Integer first = DbGridView()->GetFirstRowIndex();
  return std::min(AVisible, std::max(std::max(FMinRowCount - first, 1), std::max(GetDataRowCount() - first, 1)));
}

// Data rows take their own height, rows past the data the default height. Since the grid may hold
// 1000 rows for the moment, the loop is capped at offset 200 below the titles.
void TgaCustomDBGrid::UpdateRowHeights() {
  for (Integer r = 0; r < FTitleOffset && r < RowCount(); ++r) SetRowHeights(r, DefaultRowHeight());
  const Integer first = DbGridView()->GetFirstRowIndex();
  const Integer rows = GetDataRowCount();
  const Integer last = std::min(200, RowCount() - FTitleOffset - 1);
  for (Integer k = 0; k <= last; ++k)
    SetRowHeights(FTitleOffset + k, first + k < rows ? GetRowsHeight(first + k) : DefaultRowHeight());
}

Integer TgaCustomDBGrid::GetRowsHeight(Integer) { return DefaultRowHeight(); }

void TgaCustomDBGrid::UpdateScrollBar() {
  if (!FDataController->Active() || !HandleAllocated()) return;
  // Showing or hiding a scroll bar changes the client area and so brings a size message. With the
  // update lock held, WMSize does not post another scroll bar update, which would otherwise keep
  // the two going.
  BeginUpdate();
  auto end = Finally([this] { EndUpdate(); });
  const Integer rows = FDataController->GetRowCount();
  // The view's buffer already holds every row, so there is nothing to scroll to.
  if (DbGridView()->GetBufferCount() >= rows) {
    ShowScrollBar(Handle(), SB_VERT, false);
    return;
  }
  TScrollInfo want;
  want.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
  want.nMin = 1;
  want.nPage = uint32_t(VisibleRowCount());
  // Windows lets the position go no further than nMax - nPage + 1. With 100 rows and a page of 20,
  // nMax is 119 and the last position is 100, which is the focused index 99 plus 1, so the thumb
  // can reach the last row.
  want.nMax = rows + Integer(want.nPage) - 1;
  want.nPos = GetFocusedRowIndex() + 1;
  want.nTrackPos = want.nPos;
  TScrollInfo have;
  have.fMask = SIF_ALL;
  // An unchanged bar is not set again, which saves a redraw. The tracking position is not
  // compared.
  if (GetScrollInfo(Handle(), SB_VERT, have) && have.nMin == want.nMin && have.nMax == want.nMax &&
      have.nPage == want.nPage && have.nPos == want.nPos) {
    ShowScrollBar(Handle(), SB_VERT, true);
    return;
  }
  SetScrollInfo(Handle(), SB_VERT, want, true);
  ShowScrollBar(Handle(), SB_VERT, true);
}

void TgaCustomDBGrid::UpdateActive() {
  if (!FDataController->Active() || !HandleAllocated() || Loading()) return;
  // Turns the active row of the view into a grid row: active row 4 under two title rows is grid
  // row 6. A row beyond the current row count is not followed until UpdateRowCount has enlarged
  // the grid.
  const Integer row = DbGridView()->GetActiveRowIndex() + FTitleOffset;
  if (row != Row() && row < RowCount()) {
    if (!AlwaysShowEditor(Col())) HideEditor();
    // Moved without the move events: the data moved, not the user.
    FCurrent.Y = row;
    FAnchor = FCurrent;
    InvalidateEditor();
  }
  TgaColumn* c = GetSelectedColumn();
  // The cursor may stay in place while the record under it changes; the editor is then refreshed
  // because its text no longer matches the cell.
  if (c && GetEditCellText(c) != FEditText) InvalidateEditor();
}

void TgaCustomDBGrid::Scroll(Integer ADistance) {
  if (!HandleAllocated()) return;
  // Taken before UpdateActive moves the cursor, so the row being left can still be found and
  // repainted along with the new one.
  const TRect oldRow = BoxRect(0, Row(), ColCount() - 1, Row());
  if (DbGridView()->GetActiveRowIndex() >= RowCount() - FTitleOffset) UpdateRowCount();
  UpdateScrollBar();
  UpdateActive();
  ValidateRect(Handle(), &oldRow);
  ::InvalidateRect(Handle(), &oldRow, false);
  const TRect newRow = BoxRect(0, Row(), ColCount() - 1, Row());
  ::InvalidateRect(Handle(), &newRow, false);
  if (ADistance != 0) {
    // Typed text is written and the editor hidden before pixels move, or the editor would stay
    // where its old row was.
    CheckBrowseMode();
    // Pixels move by whole rows only when every row on the way has the
    // default height; rows of their own height repaint instead.
    const Integer first = DbGridView()->GetFirstRowIndex();
    const Integer visible = VisibleRowCount();
    // A jump of more than one window leaves no pixels worth moving, so it repaints at once.
    bool uniform = std::abs(ADistance) <= visible;
    // The range covers the old and the new window together. With first 10 after a move of 3 and 20
    // visible rows, k runs from 7 to 29: the old window was 7 to 26, the new one is 10 to 29.
    for (Integer k = std::min(first, first - ADistance); uniform && k < std::max(first, first - ADistance) + visible; ++k)
      if (k >= 0 && k < GetDataRowCount() && GetRowsHeight(k) != DefaultRowHeight()) uniform = false;
    if (!uniform) {
      TgaGridRect data{0, FTitleOffset, ColCount() - 1, RowCount() - 1};
      TgaCustomGrid::InvalidateRect(data);
    } else {
      const Integer rowHeight = DefaultRowHeight() + (FOptions.Contains(O::dgRowLines) ? GridLineWidth() : 0);
      if (FOptions.Contains(O::dgIndicator) && FSelRow >= 0 && FSelRow < RowCount()) InvalidateCell(0, FSelRow);
      TRect area = BoxRect(0, FTitleOffset, ColCount() - 1, RowCount() - 1);
      // A positive distance goes down the data, so the picture moves up: 3 rows of 20 pixels with
      // a line of 1 give -63. The uncovered strip is invalidated by the flag, and the indicator
      // cells on either side of the call are repainted separately.
      ScrollWindowEx(Handle(), 0, -rowHeight * ADistance, &area, &area, 0, nullptr, SW_INVALIDATE);
      if (FOptions.Contains(O::dgIndicator)) InvalidateCell(0, Row());
    }
    if (AlwaysShowEditor(Col())) ShowEditor();
  }
  if (FUpdateLock == 0) UpdateWindow(Handle());
}

// ---- rows, texts and values ----------------------------------------------------------------------

Integer TgaCustomDBGrid::GetDataRowCount() { return FDataController->GetRowCount(); }
TvqDataRow* TgaCustomDBGrid::GetDataRows(Integer AIndex) { return FDataController->GetDataRows(AIndex); }
bool TgaCustomDBGrid::IsValidDataRowIndex(Integer AIndex) { return AIndex >= 0 && AIndex < GetDataRowCount(); }
Integer TgaCustomDBGrid::GetFocusedRowIndex() { return FDataController->GetFocusedRowIndex(); }
void TgaCustomDBGrid::SetSelectedRowIndex(Integer AValue) {
  if (!FDataController->Active()) return;
  // The typed text is written before the row changes: the dataset settles
  // the record it leaves from what the record holds, and would drop the text.
  if (AValue != GetFocusedRowIndex()) UpdateData();
  FDataController->SetFocusedRowIndex(AValue);
}
Integer TgaCustomDBGrid::GetTopRowIndex() { return DbGridView()->GetFirstRowIndex(); }
void TgaCustomDBGrid::SetTopRowIndex(Integer AValue) { DbGridView()->SetFirstRowIndex(AValue); }

// A row past the end or a column without a data field gives an empty text. A negative index is not
// tested here and goes to the controller.
String TgaCustomDBGrid::GetCellText(TgaColumn* AColumn, Integer ARowIndex) {
  if (ARowIndex >= GetDataRowCount() || !AColumn->DataField()) return String();
  return FDataController->GetCellText(AColumn->DataField(), ARowIndex);
}

Variant TgaCustomDBGrid::GetCellValue(TgaColumn* AColumn, Integer ARowIndex) {
  return FDataController->GetCellValue(AColumn->DataField(), ARowIndex).ToOleVariant();
}

// Delivers a column's value in the type formulas expect. Formula columns and matching types pass
// the stored value on, and so do two numeric types. Text can become a number, with text that does
// not parse counting as 0; combinations not covered end in NotImplemented.
Variant TgaCustomDBGrid::GetExprValue(TgaColumn* AColumn, Integer ARecordIndex) {
  TgaDbDataField* d = AColumn->DataField();
  const TFieldType t = d->GetFieldType();
  const TFieldType e = d->ExprValueType();
  if (AColumn->GetValueExpr() || t == e) return FDataController->GetInternalValue(ARecordIndex, d);
  if (t == TFieldType::ftString || t == TFieldType::ftWideString) {
    if (!IsNumericFieldType(e)) NotImplemented();
    const String text = FDataController->GetInternalDisplayText(ARecordIndex, d);
    double v = 0;
    return Variant(TryStrToFloat(text, v) ? v : 0.0);
  }
  if (IsNumericFieldType(t) && IsNumericFieldType(e)) return FDataController->GetInternalValue(ARecordIndex, d);
  if (t != TFieldType::ftBoolean) NotImplemented();
  if (e == TFieldType::ftString || e == TFieldType::ftWideString)
    return Variant(FDataController->GetInternalDisplayText(ARecordIndex, d));
  if (IsNumericFieldType(e)) return Variant::FromCurrencyRaw(0);
  NotImplemented();
}

// Repeats the conditions under which GetExprValue returns the stored value unchanged. The two must
// be kept in step, or a caller would read stored values where a conversion is due.
bool TgaCustomDBGrid::ExprValueIsOwnValue(TgaColumn* AColumn) {
  TgaDbDataField* d = AColumn ? AColumn->DataField() : nullptr;
  if (!d) return false;
  const TFieldType t = d->GetFieldType();
  const TFieldType e = d->ExprValueType();
  return AColumn->GetValueExpr() || t == e || (IsNumericFieldType(t) && IsNumericFieldType(e));
}

bool TgaCustomDBGrid::ReadsOwnValue(TgaColumn* AColumn, bool ASummary) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  // A derived grid that overrides one of these methods may return anything, so its stored values
  // cannot stand in for the answer. The summary override counts only when a summary is being asked
  // for.
  if (Overrides<&TgaCustomDBGrid::GetExprValue>(this) ||
      (ASummary && Overrides<&TgaCustomDBGrid::GetCellSummaryValue>(this)))
    return false;
#pragma GCC diagnostic pop
  return ExprValueIsOwnValue(AColumn);
}

Variant TgaCustomDBGrid::GetCellSummaryValue(TgaColumn* AColumn, Integer ARecordIndex) {
  return GetExprValue(AColumn, ARecordIndex);
}

// The calculator knows data fields while GetExprValue works on grid columns, so the field must
// have a column; without one the call raises.
void TgaCustomDBGrid::DoGetExprValue(TObject*, TvqCustomDataField* ADataField, Variant& AValue, Integer ARecordIndex) {
  TgaColumn* column = ADataField ? ADataField->GridColumn() : nullptr;
  if (!column) throw EInvalidCast("Invalid class typecast");
  AValue = GetExprValue(column, ARecordIndex);
}

// Hidden columns and columns without a data field do not count, so a record with content only in
// those is blank. With no visible bound column the answer is true.
bool TgaCustomDBGrid::RecordIsBlank(Integer ARecordIndex) {
  for (Integer i = 0; i < FColumns->Count(); ++i) {
    TgaColumn* c = FColumns->GetColumn(i);
    if (!c->GetVisible() || !c->DataField()) continue;
    const Variant text = FDataController->GetStoredDisplayText(ARecordIndex, c->DataField());
    if (!text.IsNull() && !text.IsEmpty() && !VarToStr(text).empty()) return false;
  }
  return true;
}

void TgaCustomDBGrid::DoGetDisplayColumnText(TgaColumn* AColumn, String& AText, Integer ARecordIndex) {
  if (ARecordIndex >= 0 && OnGetDisplayText) OnGetDisplayText(this, AColumn, AText);
}

void TgaCustomDBGrid::DoGetGroupText(TgaGridGroupItem* AGroupItem, TgaColumn* AColumn, TvqDataRow* ARow,
                                     String& AText) {
  if (OnGetGroupTextEvent) OnGetGroupTextEvent(AGroupItem, AColumn, ARow, AText);
}

Integer TgaCustomDBGrid::DoCompareRecord(Integer, Integer, TgaColumn*, TvqDataSortOrder) { return 2147483647; }

// ---- columns by position and name ----------------------------------------------------------------

Integer TgaCustomDBGrid::GetSelectedColIndex() {
  // Gives -1 when the cursor is on the indicator or past the last column; GetSelectedColumn turns
  // that into a null pointer.
  const Integer i = Col() - FIndicatorOffset;
  return i >= 0 && i < FColumns->Count() ? i : -1;
}

void TgaCustomDBGrid::SetSelectedColIndex(Integer AIndex) {
  if (FColumns->Count() == 0) return;
  // A hidden column is passed over to the right. With column 1 hidden, asking for 1 selects 2,
  // which is raw column 3 when the indicator shows. The last column is taken even if it is hidden.
  Integer i = std::max(AIndex, 0);
  while (i < FColumns->Count() - 1 && !FColumns->GetColumn(i)->GetVisible()) ++i;
  i = std::min(i, FColumns->Count() - 1);
  MoveCol(i + FIndicatorOffset, 0);
}

TgaColumn* TgaCustomDBGrid::GetSelectedColumn() {
  const Integer i = GetSelectedColIndex();
  return i < 0 ? nullptr : FColumns->GetColumn(i);
}

TgaColumn* TgaCustomDBGrid::FindColumnByFieldName(const String& AName) { return FColumns->FindByFieldName(AName); }

TgaColumn* TgaCustomDBGrid::GetColumnByItemId(const String& AId) {
  if (AId == SRowNoFieldName) return FRowNoColumn;
  for (Integer i = 0; i < FColumns->Count(); ++i) {
    TgaColumn* c = FColumns->GetColumn(i);
    if (c->DataField() && FDataController->GetItemID(c->DataField()) == AId) return c;
  }
  return nullptr;
}

// Climbs from the column towards its root. A column that already lies at or above the wanted depth
// is returned itself.
TgaColumn* TgaCustomDBGrid::ColumnAtDepth(TgaColumn* AColumn, Integer ADepth) {
  if (!AColumn) return nullptr;
  TgaColumn* c = AColumn;
  while (c->Depth() > ADepth) c = c->ParentColumn();
  return c;
}

// ---- fixed columns -------------------------------------------------------------------------------

Integer TgaCustomDBGrid::GetFixedCols() {
  // FFixedCols counts positions, this result counts what can be seen: hidden columns and group
  // headers are taken off. Four fixed positions with one hidden column and one header give 2.
  Integer n = std::min(FFixedCols, FColumns->Count());
  Integer result = n;
  for (Integer i = 0; i < n; ++i) {
    TgaColumn* c = FColumns->GetColumn(i);
    if (!c->GetVisible() || c->GetChildColumnsCount() > 0) --result;
  }
  return result;
}

void TgaCustomDBGrid::SetFixedCols(Integer Value) {
  if (Value == FFixedCols || Destroying()) return;
  CheckBrowseMode();
  FFixedCols = Value;
  // The column that ends the fixed part, null when nothing is fixed or the count goes past the
  // columns. It is kept in FFixedColumn so that CorrectFixColumn can follow it when columns move.
  TgaColumn* boundary = Value > 0 && Value - 1 < FColumns->Count() ? FColumns->GetColumn(Value - 1) : nullptr;
  const bool isNew = Value > 0 && boundary != FFixedColumn;
  if (isNew && LeftCol() < Value + FIndicatorOffset) {
    // Columns already scrolled out on the left are marked, the others unmarked. With the
    // indicator, LeftCol 3 and a new count of 4, columns 0 and 1 get the mark.
    for (Integer i = 0; i < FColumns->Count(); ++i)
      FColumns->GetColumn(i)->SetInFixedHide(i < LeftCol() - FIndicatorOffset);
  } else if (Value == 0 || isNew) {
    for (Integer i = 0; i < FColumns->Count(); ++i) FColumns->GetColumn(i)->SetInFixedHide(false);
  }
  FFixedColumn = boundary;
  LayoutChanged();
}

void TgaCustomDBGrid::SetFixedColumnBoundary(TgaColumn* AColumn) {
  if (!AColumn) {
    SetFixedCols(0);
    return;
  }
  // A boundary that is not showing is replaced by the nearest showing column to its left.
  Integer i = AColumn->Index();
  while (i > 0 && !FColumns->GetColumn(i)->GetShowing()) --i;
  TgaColumn* c = FColumns->GetColumn(i);
  // Nothing showing up to the boundary: nothing to fix, whatever was fixed before.
  if (!c->GetShowing()) {
    SetFixedCols(0);
    return;
  }
  // The boundary is extended to the end of its top-level group, so a group is not cut in two.
  Integer last = GetLastLowestColumn(c)->Index();
  // Fixing everything would leave nothing to scroll, so the last top-level group is then left out.
  // If that group's first lowest column is 4, last becomes 3 and four columns are fixed. If the
  // group starts at 0, last becomes -1 and nothing is fixed.
  if (last == FColumns->Count() - 1) last = GetFirstLowestColumn(FColumns->GetColumn(last))->Index() - 1;
  SetFixedCols(last < 0 ? 0 : last + 1);
}

// After columns have moved, the fixed count follows the remembered boundary: if it went from index
// 1 to 3, the count becomes 4. When the boundary has become the last column the count is left
// alone.
void TgaCustomDBGrid::CorrectFixColumn() {
  if (!FFixedColumn || FFixedColumn->Index() == FColumns->Count() - 1) return;
  SetFixedCols(FFixedColumn->Index() + 1);
}

namespace {

// Both searches for a lowest column start from the root, so any column of a group leads to the
// same result. A hidden root raises, because it cannot bound the fixed part.
TgaColumn* TopLevel(TgaColumn* c) {
  while (c->ParentColumn()) c = c->ParentColumn();
  if (!c->GetVisible()) throw Exception(SLockedColumnHidden);
  return c;
}

}  // namespace

TgaColumn* TgaCustomDBGrid::GetFirstLowestColumn(TgaColumn* AColumn) {
  TgaColumn* c = TopLevel(AColumn);
  while (c->GetChildColumnsCount() > 0 && c->GetExpanded()) c = c->GetChildColumns(0);
  return c;
}

TgaColumn* TgaCustomDBGrid::GetLastLowestColumn(TgaColumn* AColumn) {
  TgaColumn* c = TopLevel(AColumn);
  // Descends through expanded headers along the last visible child. An expanded header whose
  // children are all hidden has no answer and ends in NotImplemented.
  while (c->GetChildColumnsCount() > 0 && c->GetExpanded()) {
    TgaColumn* next = nullptr;
    for (Integer k = c->GetChildColumnsCount() - 1; k >= 0 && !next; --k)
      if (c->GetChildColumns(k)->GetVisible()) next = c->GetChildColumns(k);
    if (!next) NotImplemented();
    c = next;
  }
  return c;
}

// ---- dialog column lists -------------------------------------------------------------------------

bool TgaCustomDBGrid::ColumnIsConfigVisible(TgaColumn* AColumn, TgaConfigType AConfigType) {
  // Headers, columns flagged out of the configuration and check-box columns are refused before the
  // event is raised, so a handler can hide a column that passed these tests but cannot bring a
  // refused one back.
  if (AColumn->GetChildColumnsCount() > 0 || AColumn->ColumnOptions().Contains(TgaColumnOption::gcoConfigNoVisible) ||
      AColumn->ButtonStyle() == TgaColumnButtonStyle::gcbsCheckBox)
    return false;
  if (!OnGetConfigCol) return true;
  TgaGetConfigColArgs args(AColumn, AConfigType, true);
  OnGetConfigCol(this, &args);
  return args.CanVisible();
}

// The result works as a start index: 0 when the list has entries, -1 when it has none. The
// row-number column is offered first, and only for the locate dialog. The list takes pointers to
// columns the grid still owns.
Integer TgaCustomDBGrid::VisibleColumnsToList(TgaColumnList* AList, TgaConfigType AConfigType) {
  if (AConfigType == TgaConfigType::sctLocate) AList->Add(FRowNoColumn);
  for (Integer i = 0; i < FColumns->Count(); ++i) {
    TgaColumn* c = FColumns->GetColumn(i);
    if (c->GetVisible() && !c->GetExpanded() && ColumnIsConfigVisible(c, AConfigType)) AList->Add(c);
  }
  return AList->Count() > 0 ? 0 : -1;
}

// ---- painting queries and invalidation ---------------------------------------------------------

String TgaCustomDBGrid::GetDisplayRowNoText(Integer ANumber) {
  // ANumber counts data rows from 1, and negative values stand for rows outside the data. 5 gives
  // the text "5" and row 4; -1 gives an empty text and row -1. Zero belongs to neither and raises.
  if (ANumber == 0) throw Exception("internal error!");
  String text = ANumber > 0 ? IntToStr(ANumber) : String();
  const Integer row = ANumber > 0 ? ANumber - 1 : ANumber;
  if (ANumber > 0 && row < GetDataRowCount()) {
    TvqDataRow* r = GetDataRows(row);
    // The subtotal caption replaces the number on an outermost group's footer when that group's
    // column is hidden.
    if (r->RowType() == TgaDataRowType::drGroupFooterRow && r->Level() == 0 && FGroups->GetItemCount() > 0 &&
        FGroups->GetItems(0) && !FGroups->GetItems(0)->Column()->GetVisible())
      text = SSubTotal;
  }
  // Both hooks run last and may replace the text, the virtual method first and the event after it,
  // so the event has the final say.
  DoGetRowNoText(row, text);
  if (OnGetDisplayLineText) OnGetDisplayLineText(this, text);
  return text;
}

String TgaCustomDBGrid::GetDisplayTitleText(TgaColumn* AColumn) {
  String text = AColumn->Title()->Caption();
  if (OnGetDisplayTitleText) OnGetDisplayTitleText(this, AColumn, text);
  return text;
}

void TgaCustomDBGrid::InvalidateRect(TgaGridRect ARect) {
  if (FGroups->GetItemCount() > 0 && FColumns->Count() + FIndicatorOffset == ColCount()) {
    ARect.Top = 0;
    ARect.Bottom = -1;
  }
  TgaCustomGrid::InvalidateRect(ARect);
}

void TgaCustomDBGrid::InvalidateRow(Integer ARow) {
  if (FGroups->GetItemCount() > 0) Invalidate();
  else TgaCustomGrid::InvalidateRow(ARow);
}

void TgaCustomDBGrid::InvalidateColumn(TgaColumn* AColumn) {
  if (!HandleAllocated() || !AColumn) return;
  const Integer raw = DataToRawColumn(AColumn->Index());
  if (raw >= ColCount()) return;
  TRect r = CellRect(raw, 0);
  // Starts from the top cell and stretches down to the client edge, so the title and all rows of
  // the column are covered by one rectangle.
  r.Bottom = ClientHeight();
  ::InvalidateRect(Handle(), &r, true);
}

void TgaCustomDBGrid::InvalidateTitles() {
  if (!HandleAllocated() || !FOptions.Contains(O::dgTitles)) return;
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  TRect r{0, 0, ClientWidth(), di.Vert.LockedBoundary};
  ::InvalidateRect(Handle(), &r, false);
}

void TgaCustomDBGrid::InvalidateActiveRow() { InvalidateRow(Row()); }

TgaGridRect TgaCustomDBGrid::GetGridRect(const TgaDbGridRect& ADbGridRect) {
  const Integer first = DbGridView()->GetFirstRowIndex();
  const Integer topRow = ADbGridRect.TopLeft->GetRowIndex();
  const Integer bottomRow = ADbGridRect.BottomRight->GetRowIndex();
  TgaGridRect r;
  // Data rows become grid rows by adding the title rows and subtracting the first visible row:
  // with first 10 and one title row, rows 12 to 14 become 3 to 5. The top is held at the first row
  // below the titles, the bottom at the last grid row.
  r.Top = std::max(topRow + FTitleOffset - first, Integer(FTitleOffset));
  r.Bottom = bottomRow + FTitleOffset - first;
  r.Left = ADbGridRect.TopLeft->GetColumn()->Index() + FIndicatorOffset;
  r.Right = ADbGridRect.BottomRight->GetColumn()->Index() + FIndicatorOffset;
  if (r.Bottom >= RowCount()) r.Bottom = RowCount() - 1;
  // A range lying wholly above the window is marked with -2 in both rows: bottom row 3 with first
  // row 10 and one title row would be -6. The exception keeps a requested bottom row of -1 that
  // also maps to -1.
  if (r.Bottom < 0 && !(bottomRow == -1 && r.Bottom == -1)) r.Top = r.Bottom = -2;
  return r;
}

TgaGridRect TgaCustomDBGrid::GetGridRect(TgaColumn* AColumn, Integer ARowIndex) {
  return GetGridRect(GetDbGridRect(AColumn, ARowIndex));
}

TRect TgaCustomDBGrid::CellBoxRect(TgaColumn* AColumn, Integer ARowIndex) {
  TRect r;
  GridRectToScreenRect(GetGridRect(AColumn, ARowIndex), r, false);
  return r;
}

bool TgaCustomDBGrid::IsDrawRowColLines(TgaGridDrawState AState) {
  return AState.Contains(TgaGridDrawStateItem::gddFixed) && FOptions.Contains(O::dgColLines) &&
         FOptions.Contains(O::dgRowLines);
}

Integer TgaCustomDBGrid::GetFrameOffs(TgaGridDrawState AState) { return IsDrawRowColLines(AState) ? 1 : 2; }

// ---- keyboard, mouse and selection (the parts other grids call) ------------------------------

Integer TgaCustomDBGrid::CalcPageEndRowIndex(Integer ARowIndex, bool ADown) {
  // Adds up row heights from ARowIndex in the given direction until the space above the footer is
  // used up. With titles ending at 20, rows of 21 and 104 pixels of height, starting at 5 gives
  // 41, 62, 83, 104, and the fifth row would make 125, so the result is 8. The starting row counts
  // even when it does not fit.
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  const Integer h = ClientHeight() - (Footer() ? FooterHeight() : 0);
  const Integer lineWidth = di.Vert.EffectiveLineWidth;
  const Integer rows = GetDataRowCount();
  Integer boundary = di.Vert.FixedCellsBoundary;
  Integer result = ARowIndex;
  const Integer step = ADown ? 1 : -1;
  for (Integer row = ARowIndex; ADown ? row < rows : row >= 0; row += step) {
    boundary += GetRowsHeight(row) + lineWidth;
    if (boundary > h && row != ARowIndex) break;
    result = row;
  }
  return result;
}

void TgaCustomDBGrid::PageDown() {
  const Integer focused = GetFocusedRowIndex();
  // Focus goes to the last row that fits a page counted from the old focus; that row then becomes
  // the first one in the window. The focus is read again below because the move may end elsewhere.
  DbGridView()->MoveBy(CalcPageEndRowIndex(focused, true) - focused);
  DbGridView()->SetFirstRowIndex(GetFocusedRowIndex());
}

void TgaCustomDBGrid::PageUp() {
  const Integer focused = GetFocusedRowIndex();
  DbGridView()->MoveBy(CalcPageEndRowIndex(focused, false) - focused);
}

void TgaCustomDBGrid::MoveCol(Integer ARawCol, Integer ADirection) {
  // The grid has no data column to move to.
  if (FIndicatorOffset == ColCount()) return;
  UpdateData();
  Integer target = std::max(std::min(ARawCol, ColCount() - 1), Integer(FIndicatorOffset));
  // With a direction given, columns of no width are skipped that way, and running off either end
  // cancels the move. With direction 0 the clamped target is taken as it is.
  if (ADirection != 0) {
    while (target >= FIndicatorOffset && target < ColCount() && GetColWidths(target) <= 0) target += ADirection;
    if (target < FIndicatorOffset || target >= ColCount()) return;
  }
  if (target == Col()) return;
  // The flag keeps an exit handler that moves the cursor itself from raising the exit event again.
  // If the cursor has changed when the handler returns, the handler's move stands and this one is
  // given up.
  if (!FInColExit) {
    const Integer before = Col();
    FInColExit = true;
    {
      auto clear = Finally([this] { FInColExit = false; });
      ColExit();
    }
    if (Col() != before) return;
  }
  if (!AlwaysShowEditor(target)) HideEditor();
  TgaCustomGrid::SetCol(target);
  ColEnter();
}

void TgaCustomDBGrid::ColExit() {
  if (OnColExit) OnColExit(this);
}

// A null column together with AClearOthers simply removes the sorting.
void TgaCustomDBGrid::SortByColumn(TgaColumn* AColumn, TvqDataSortOrder AOrder, bool AClearOthers) {
  if (AClearOthers) FDataController->ClearSorting();
  if (AColumn) FDataController->ChangeSorting(AColumn, AOrder);
}

void TgaCustomDBGrid::SelectRow(Integer ARowIndex, bool AKeep, bool AMoveFocus) {
  if (!FDataController->Active()) return;
  if (!AKeep) FSelectedRows->Clear();
  const Integer previous = GetFocusedRowIndex();
  const bool multi = FOptions.Contains(O::dgMultiSelect);
  // Marking works on the current row, so the focus has to visit ARowIndex first. The guard brings
  // it back afterwards, also on an error, when the caller did not want it moved. Without
  // multi-select there is no mark to set, and the focus stays on ARowIndex whatever AMoveFocus
  // says.
  auto back = Finally([this, previous, multi, AMoveFocus] {
    if (multi && !AMoveFocus) FDataController->SetFocusedRowIndex(previous);
  });
  FDataController->SetFocusedRowIndex(ARowIndex);
  if (multi) FSelectedRows->SetCurrentRowSelected(true);
}

ComPtr<IgaDbGridCoord> TgaCustomDBGrid::MouseDbCoord(Integer X, Integer Y) {
  if (!FDataController->Active()) return nullptr;
  const TgaGridCoord cell = MouseCoord(X, Y);
  if (cell.Y < 0) return nullptr;
  const Integer c = cell.X - FIndicatorOffset;
  TgaColumn* column = cell.X >= 0 && c >= 0 && c < FColumns->Count() ? FColumns->GetColumn(c) : nullptr;
  // Title rows get numbers below -1, which keeps them apart from the -1 of the row past the grid's
  // end. With two title rows, grid rows 0 and 1 give -3 and -2; grid row 3 with first row 10 gives
  // data row 11.
  Integer row;
  if (cell.Y == RowCount()) row = -1;
  else if (cell.Y < FTitleOffset) row = cell.Y - FTitleOffset - 1;
  else row = cell.Y - FTitleOffset + DbGridView()->GetFirstRowIndex();
  return ComPtr<IgaDbGridCoord>(Create<TgaDbGridCoord>(column, row));
}

bool TgaCustomDBGrid::RowIsMultiSelected(Integer ARowIndex) {
  return FOptions.Contains(O::dgMultiSelect) && FDataController->Active() && IsValidDataRowIndex(ARowIndex) &&
         FDataController->IsRowSelected(ARowIndex);
}

// The input handling of the data grid arrives later; until then the base
// grid's behaviour stands.
void TgaCustomDBGrid::DBTimedScroll(TgaDBGridScrollDirection ADirection) { FSelectedRows->DBTimedScroll(ADirection); }
void TgaCustomDBGrid::ColumnMoved(TgaColumn* AColumn, TgaColumn* AToColumn) {
  if (!AColumn || !AToColumn) return;
  AColumn->SetIndex(AToColumn->Index());
  if (OnColumnMoved) OnColumnMoved(this, AColumn, AToColumn);
}
void TgaCustomDBGrid::CellClick(TgaColumn* AColumn) {
  if (OnCellClick) OnCellClick(AColumn);
}
void TgaCustomDBGrid::TitleClick(TgaColumn* AColumn, TMouseButton) {
  if (OnTitleClick) OnTitleClick(AColumn);
}

// Translates raw grid columns into data columns and ignores a move that starts or ends on the
// indicator or outside the columns.
void TgaCustomDBGrid::ColumnMoved(Integer fromIndex, Integer toIndex) {
  const Integer from = fromIndex - FIndicatorOffset;
  const Integer to = toIndex - FIndicatorOffset;
  if (from < 0 || to < 0 || from >= FColumns->Count() || to >= FColumns->Count()) return;
  ColumnMoved(FColumns->GetColumn(from), FColumns->GetColumn(to));
}
void TgaCustomDBGrid::DoExit() { TgaCustomGrid::DoExit(); }

// ---- print data ----------------------------------------------------------------------------------

TClientDataSet* GetPrintData(TgaCustomDBGrid* AGrid, bool APrintRowNo, bool APrintSummary) {
  // The caller owns the dataset returned. A null grid gives an empty dataset instead of null, and
  // an error while filling frees the dataset before the error goes on.
  TClientDataSet* ds = Create<TClientDataSet>(nullptr);
  if (!AGrid) return ds;
  try {
    TgaPrintOptions options;
    if (APrintRowNo) options.Include(TgaPrintOption::poPrintRowNo);
    if (APrintSummary) options.Include(TgaPrintOption::poPrintSummary);
    GetPrintData(AGrid, options, ds);
  } catch (...) {
    ds->Free();
    throw;
  }
  return ds;
}
