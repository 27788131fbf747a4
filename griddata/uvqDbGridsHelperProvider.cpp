// uvqDbGridsHelper, provider part: TgaDbGridDataProvider turns the
// controller's edit cycle into dataset operations and keeps the dataset's
// position across loads; TvqDBDataLink hands the dataset's events to it.
//
// Scroll distances: the provider's own link keeps a window of one record,
// so the distance a scroll event reports is the distance the current
// record moved, which is what keeps FRecordIndex on the dataset's record.
#include "griddata/uvqDbGridsHelper.h"

#include "foundation/uvqVariant.h"
#include "platform/rtl/Finally.h"

namespace {

// dsSetKey counts as editing because typed search keys, like an edit or an insert, have to be
// finished or cancelled before the dataset can browse. Without a dataset the answer is false.
bool InEditState(TDataSet* ADataSet) {
  if (!ADataSet) return false;
  TDataSetState s = ADataSet->State();
  return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey;
}

}  // namespace

// ---- data link --------------------------------------------------------------------------------------

TvqDBDataLink::TvqDBDataLink(TgaDbGridDataProvider* AProvider) : FProvider(AProvider) { FVisualControl = true; }

void TvqDBDataLink::ActiveChanged() {
  TgaDbGridDataProvider* p = FProvider;
  if (!p) return;
  // The flag covers the whole of the provider's reaction, and the guard lowers it even if that
  // reaction throws.
  p->SetActiveChanging(true);
  {
    auto guard = Finally([p] { p->SetActiveChanging(false); });
    p->ActiveChanged(Active());
  }
  TDataSet* ds = DataSet();
  // A dataset that is already inserting when it is attached sends no new state change for that
  // insert, so this is noted here. EditingChanged lowers the flag again in sync mode.
  p->FInSetDataSource = ds && ds->State() == TDataSetState::dsInsert;
}

void TvqDBDataLink::DataEvent(TDataEvent AEvent, intptr_t AInfo) {
  if (!FProvider) return;
  // Only the change that ends the edit may stand for it.
  if (FEditedRecord.Armed && AEvent != TDataEvent::deDataSetChange) FEditedRecord = {};
  if (AEvent == TDataEvent::deUpdateRecord) {
    // Posting sends deUpdateRecord before deCheckBrowseMode, while a plain Cancel sends only the
    // latter. A check in dsEdit with no update before it therefore marks a cancelled edit. The
    // mark is cleared after each check so that it cannot vouch for the next one.
    FRecordUpdated = true;
  } else if (AEvent == TDataEvent::deCheckBrowseMode) {
    TDataSet* ds = DataSet();
    FEditCancelled = ds && ds->State() == TDataSetState::dsEdit && !FRecordUpdated;
    FRecordUpdated = false;
  }
  if (AEvent == TDataEvent::deCheckBrowseMode && FProvider->GetIsSmartRefresh()) {
    TDataSet* ds = DataSet();
    // The dataset sends deCheckBrowseMode before it deletes, so this is the last moment at which
    // the current record's index and bookmark still belong together. DropDeletedRecords later
    // tests that bookmark to learn whether this record is the one that went.
    if (ds && ds->State() == TDataSetState::dsBrowse && !ds->IsEmpty()) {
      FSettled.RecordIndex = FProvider->FRecordIndex;
      FSettled.Bookmark = ds->GetBookmark();
    } else {
      FSettled.RecordIndex = -1;
    }
  }
  // The bookkeeping above must be done first: the inherited method dispatches to handlers such as
  // DataSetChanged, which read these fields.
  TDataLink::DataEvent(AEvent, AInfo);
  if (AEvent == TDataEvent::deDisabledStateChange && AInfo == 0 && !FProvider->FInOwnEnable)
    FLayoutChangedFlag = true;
}

void TvqDBDataLink::DataSetChanged() {
  TgaDbGridDataProvider* p = FProvider;
  // SetRecNo reports its own distance once the move is over; handling the event here as well would
  // process the same move twice.
  if (p->FInMoveRecNo) return;
  TDataSet* ds = DataSet();
  // A layout change waits while the dataset inserts (LayoutChanged would
  // hand it straight back): meanwhile the event is an ordinary change.
  if (FLayoutChangedFlag && !(ds && ds->State() == TDataSetState::dsInsert)) {
    LayoutChanged();
    return;
  }
  // While the controller is locked, only a scroll of zero is passed on, which leaves FRecordIndex
  // alone and starts no load.
  if (p->IsDataSetBusy()) {
    DataSetScrolled(0);
    return;
  }
  if (!InEditState(ds)) {
    // What cannot be told apart reloads in full.
    const bool smart = p->GetIsSmartRefresh();
    // Either helper returns true when the loaded records can stay, and then a scroll of zero is
    // enough. False means the storage can no longer be matched to the dataset and everything is
    // loaded again.
    if (smart ? DropDeletedRecords() : UpdateEditedRecord()) {
      if (smart) p->SmartDataChanged();
      DataSetScrolled(0);
    } else {
      p->DataChanged(TvqDataChange::dcTotal, -1, -1);
    }
    // This comes after SmartDataChanged, which still needs the updating indexes that are cleared
    // here.
    p->ResetSmartRefresh();
    return;
  }
  // An insert begun directly on the dataset has not been announced to the controller yet, so it is
  // announced here. FInInserting keeps events raised during that announcement from starting it
  // again.
  if (ds->State() == TDataSetState::dsInsert && !p->FInserting && p->IsSyncMode() && !p->FInInserting)
    p->DoInsertingRecord();
}

// Recognises the removal of exactly one record by comparing counts. With 10 records loaded, a
// dataset count of 9 and a settled index of 4 whose bookmark is no longer valid, row 4 is dropped
// and the rest stays. A count of 8 returns false and leads to a full reload.
bool TvqDBDataLink::DropDeletedRecords() {
  const TSettledRecord settled = FSettled;
  // The settled record serves one change only; a later one must be preceded by a new
  // deCheckBrowseMode.
  FSettled.RecordIndex = -1;
  TDataSet* ds = DataSet();
  TgaDbGridDataProvider* p = FProvider;
  TvqDbDataController* c = p->DataController();
  // The grid's own delete removes its record itself, after this event.
  if (!ds || p->FInOwnEnable || !p->IsActive()) return true;
  const Integer count = ds->RecordCount();
  // A negative count gives nothing to compare and an equal one shows no loss, so in both cases the
  // loaded rows stay as they are.
  if (count < 0 || count == c->GetRecordCount()) return true;
  if (count == c->GetRecordCount() - 1 && settled.RecordIndex >= 0 && settled.RecordIndex < c->GetRecordCount() &&
      !settled.Bookmark.empty() && !ds->BookmarkValid(settled.Bookmark)) {
    c->DeleteRecord(settled.RecordIndex);
    return true;
  }
  return false;
}

// Refreshes a single row after an edit instead of reloading. It succeeds only if record count,
// record number, focus and bookmark all match what EditingChanged noted when the edit began; for
// example, a key change that re-sorts the record from position 4 to 9 fails the RecNo test.
bool TvqDBDataLink::UpdateEditedRecord() {
  const TEditedRecord edited = FEditedRecord;
  // Cleared before the checks, so a failed attempt cannot be matched against a later change.
  FEditedRecord = {};
  if (!edited.Armed) return false;
  TDataSet* ds = DataSet();
  TvqDbDataController* c = FProvider->DataController();
  // Anything else that may have moved, added or dropped records asks for
  // the full reload.
  if (!ds || ds->RecordCount() != edited.RecordCount || c->GetRecordCount() != edited.RecordCount ||
      ds->RecNo() != edited.RecNo || edited.RecordIndex >= c->GetRecordCount() ||
      c->GetFocusedRecordIndex() != edited.RecordIndex || ds->CompareBookmarks(ds->GetBookmark(), edited.Bookmark) != 0)
    return false;
  // One pass for the record and the rows it changes.
  c->BeginUpdate();
  auto done = Finally([c] { c->EndUpdate(); });
  // The stored values are refreshed before the change is announced, so that whoever handles
  // dcRecord reads the new ones.
  c->DoUpdateRecord(edited.RecordIndex);
  FProvider->DataChanged(TvqDataChange::dcRecord, -1, edited.RecordIndex);
  return true;
}

void TvqDBDataLink::LayoutChanged() {
  TDataSet* ds = DataSet();
  if (ds && ds->State() == TDataSetState::dsInsert) {
    // The flag keeps the layout change pending. DataSetChanged skips its layout branch while the
    // dataset inserts, so the two methods do not call each other without end, and the first change
    // event handled after the insert delivers it.
    FLayoutChangedFlag = true;
    DataSetChanged();
    return;
  }
  // Lowered before the provider is told, so a change event raised during the rebuild does not
  // start a second one.
  FLayoutChangedFlag = false;
  FProvider->LayoutChanged({TvqDataLayoutChange::lcStructure, TvqDataLayoutChange::lcData});
}

void TvqDBDataLink::DataSetScrolled(Integer ADistance) { FProvider->DataScrolled(ADistance); }

void TvqDBDataLink::RecordChanged(TField* AField) { FProvider->RecordChanged(AField); }

void TvqDBDataLink::UpdateData() {
  if (!FProvider) return;
  // With smart refresh no reload will fetch the edited values later, so the editing record is
  // brought up to date before the changing state is dropped.
  if (FProvider->GetIsSmartRefresh()) FProvider->RecordChanged(nullptr);
  FProvider->ResetChanging();
}

// Runs on both entering and leaving an edit. Entering notes the record being edited; leaving arms
// that note for the next deDataSetChange and closes the controller's editing record. Datasets
// outside sync mode are ignored.
void TvqDBDataLink::EditingChanged() {
  TgaDbGridDataProvider* p = FProvider;
  if (!p || !p->IsSyncMode()) return;
  auto clear = Finally([p] { p->FInSetDataSource = false; });
  TvqDbDataController* c = p->DataController();
  TDataSet* ds = DataSet();
  if (Active() && InEditState(ds)) {
    // Traces of an earlier edit must go first, or they could be taken for the outcome of this one.
    FEditedRecord = {};
    FRecordUpdated = false;
    FEditCancelled = false;
    if (ds->State() == TDataSetState::dsEdit) {
      c->FInUnboundCopy = true;
      auto guard = Finally([c] { c->FInUnboundCopy = false; });
      p->EditingRecord();
      // Only a record that is already in the storage can be refreshed in place, so a negative
      // editing index is not noted.
      if (p->EditingRecordIndex() >= 0)
        FEditedRecord = {p->EditingRecordIndex(), ds->RecNo(), ds->RecordCount(), ds->GetBookmark(), false};
    }
  } else {
    // Armed only now, because change events during the edit do not end it. DataEvent discards the
    // armed note if any event other than deDataSetChange comes first.
    FEditedRecord.Armed = FEditedRecord.RecordIndex >= 0;
    Integer e = p->EditingRecordIndex();
    // The new item row is no stored record, and smart refresh will not load the inserted one. Its
    // values are therefore copied to an appended record before ResetEditing closes the edit, and
    // SmartDataChanged finds that record through FUpdatingNewRecordIndex.
    if (p->GetIsSmartRefresh() && c->IsNewItemRecordIndex(e) && p->FUpdatingRecordIsInserting) {
      Integer r = c->AppendRecord();
      p->FUpdatingNewRecordIndex = r;
      c->CopyRecord(e, r);
    }
    p->ResetEditing();
  }
  p->FireDatasetEvent(vqDatasetChangeClassOf<TvqEditChange>());
}

// ---- provider ----------------------------------------------------------------------------------------

TgaDbGridDataProvider::TgaDbGridDataProvider(TvqCustomDataController* ADataController)
    : TvqCustomDataProvider(ADataController) {}

TgaDbGridDataProvider::~TgaDbGridDataProvider() {
  if (!FDataLink) return;
  // The link leaves its data source while the controller is going: it
  // tells this provider nothing on the way.
  FDataLink->FProvider = nullptr;
  FDataLink->Free();
}

TvqDBDataLinkClass TgaDbGridDataProvider::GetDataLinkClass() {
  return [](TgaDbGridDataProvider* p) -> TvqDBDataLink* { return Create<TvqDBDataLink>(p); };
}

// The link is created on first use. GetDataset does not call this method, so until then the
// provider behaves as if it had no dataset.
TvqDBDataLink* TgaDbGridDataProvider::GetDataLink() {
  if (!FDataLink) FDataLink = GetDataLinkClass()(this);
  return FDataLink;
}

TDataSet* TgaDbGridDataProvider::GetDataset() { return FDataLink ? FDataLink->DataSet() : nullptr; }

// The cast is unchecked: although the constructor accepts the base type, the provider must be
// given a TvqDbDataController.
TvqDbDataController* TgaDbGridDataProvider::DataController() const {
  return static_cast<TvqDbDataController*>(FDataController);
}

bool TgaDbGridDataProvider::DataSetInEditState() { return InEditState(GetDataset()); }

// Enabling controls sends the held-back events at once, and FInOwnEnable tells the link that the
// provider caused them. The old value is restored rather than false, so nested calls keep the mark
// until the outermost one ends.
void TgaDbGridDataProvider::EnableOwnControls(TDataSet* ADataSet) {
  bool old = FInOwnEnable;
  FInOwnEnable = true;
  auto guard = Finally([this, old] { FInOwnEnable = old; });
  ADataSet->EnableControls();
}

// ---- answers -------------------------------------------------------------------------------------------

bool TgaDbGridDataProvider::IsActive() {
  TDataSet* ds = GetDataset();
  // Disabled controls count as inactive, even though the dataset itself is open.
  return ds && ds->Active() && !ds->ControlsDisabled();
}

bool TgaDbGridDataProvider::IsActiveDataSet() {
  TDataSet* ds = GetDataset();
  // A closed dataset still qualifies if it has persistent fields, since those exist without
  // opening it.
  return ds && ds->FieldCount() > 0 && (ds->Active() || !ds->DefaultFields());
}

bool TgaDbGridDataProvider::IsDataSource() {
  TDataSet* ds = GetDataset();
  return ds && ds->State() != TDataSetState::dsInactive;
}

bool TgaDbGridDataProvider::IsEditing() { return DataSetInEditState(); }

bool TgaDbGridDataProvider::IsInserting() {
  TDataSet* ds = GetDataset();
  return ds && ds->State() == TDataSetState::dsInsert;
}

bool TgaDbGridDataProvider::IsModified() { return IsDataSetModified(); }

bool TgaDbGridDataProvider::IsDataSetModified() {
  TDataSet* ds = GetDataset();
  return ds && ds->Modified();
}

bool TgaDbGridDataProvider::IsSyncMode() {
  TDataSet* ds = GetDataset();
  // A unidirectional dataset cannot step back to a given record, so the grid's focus cannot be
  // kept in step with it.
  return ds && ds->Active() && !ds->IsUniDirectional();
}

bool TgaDbGridDataProvider::IsUniDirectional() {
  TDataSet* ds = GetDataset();
  return ds && ds->IsUniDirectional();
}

// The post-locate flag overrides the lock, so a change that ends an edit during a locked operation
// is handled as a real change.
bool TgaDbGridDataProvider::IsDataSetBusy() { return FDataController->GetLockCount() > 0 && !FPostLocateFlag; }

bool TgaDbGridDataProvider::CanModify() {
  TDataSet* ds = GetDataset();
  return ds && ds->Active() && ds->CanModify();
}

bool TgaDbGridDataProvider::CanDelete() { return CanModify() && !GetDataset()->IsEmpty(); }

// A record being inserted has no position among the loaded ones yet, so the editing index stands
// in for FRecordIndex.
Integer TgaDbGridDataProvider::GetRecordIndex() { return IsInserting() ? FEditingRecordIndex : FRecordIndex; }

bool TgaDbGridDataProvider::GetUseRecnoChangeFocuse() {
  TDataSet* ds = GetDataset();
  return ds && ds->RecNoPositions();
}

Integer TgaDbGridDataProvider::RecNo() {
  TDataSet* ds = GetDataset();
  return ds ? ds->RecNo() : -1;
}

void TgaDbGridDataProvider::SetRecNo(Integer ARecNo) {
  TDataSet* ds = GetDataset();
  if (!ds) return;
  FInMoveRecNo = true;
  auto guard = Finally([this] { FInMoveRecNo = false; });
  Integer old = ds->RecNo();
  ds->SetRecNo(ARecNo);
  // The distance comes from the position actually reached, not the one requested. A move from 3 to
  // 10 reports 7; if the dataset stops at 8, it reports 5.
  if (GetUseRecnoChangeFocuse()) DataScrolled(ds->RecNo() - old);
}

// ---- bookmarks and the buffer window ------------------------------------------------------------------

bool TgaDbGridDataProvider::DataSet_BookmarkAvailable() {
  TDataSet* ds = GetDataset();
  // A record still being inserted has no bookmark of its own, so dsInsert is excluded along with
  // closed and empty datasets.
  return ds && ds->Active() && !ds->IsEmpty() && ds->State() != TDataSetState::dsInsert;
}

String TgaDbGridDataProvider::GetBookMarkStr() { return DataSet_BookmarkAvailable() ? GetDataset()->Bookmark() : ""; }

void TgaDbGridDataProvider::SetBookMarkStr(const String& ABookmark) {
  // An empty bookmark leaves the dataset where it is. For any other the caller must make sure a
  // dataset exists.
  if (!ABookmark.empty()) GetDataset()->SetBookmark(ABookmark);
}

bool TgaDbGridDataProvider::BookmarkValid(const String& ABookmark) {
  TDataSet* ds = GetDataset();
  return ds && ds->BookmarkValid(ABookmark);
}

Integer TgaDbGridDataProvider::CompareBookmarks(const String& ABookmark1, const String& ABookmark2) {
  // With no active link the answer is -1, which callers testing for 0 read as "not the same
  // record".
  if (!FDataLink || !FDataLink->Active()) return -1;
  return GetDataset()->CompareBookmarks(ABookmark1, ABookmark2);
}

Integer TgaDbGridDataProvider::DataSet_ActiveRecord() {
  TDataSet* ds = GetDataset();
  return ds ? ds->ActiveRecord() : 0;
}

Integer TgaDbGridDataProvider::DataSet_BufferCount() {
  TDataSet* ds = GetDataset();
  return ds ? ds->BufferCount() : 0;
}

// ---- walking and moving --------------------------------------------------------------------------------

void TgaDbGridDataProvider::First() {
  TvqCustomDataProvider::First();
  GetDataset()->First();
}

// Unlike MoveBy, the walking methods First, Next and IsEOF do not test for a dataset; the caller
// must have one.
void TgaDbGridDataProvider::Next() { GetDataset()->Next(); }

bool TgaDbGridDataProvider::IsEOF() { return GetDataset()->Eof(); }

void TgaDbGridDataProvider::MoveBy(Integer ADistance) {
  if (TDataSet* ds = GetDataset()) ds->MoveBy(ADistance);
}

void TgaDbGridDataProvider::DataScrolled(Integer ADistance) {
  // The distance is added without a range check: index 5 with a distance of -2 becomes 3, and 0
  // only passes the notification on.
  FRecordIndex += ADistance;
  TvqCustomDataProvider::DataScrolled(ADistance);
}

// Finds the index at which the saved record ended up. The dataset must be standing on the record
// loaded as ARecordIndex, because its current bookmark is compared with the saved one. After the
// first match further calls return at once.
void TgaDbGridDataProvider::CorrectRecordIndex(Integer ARecordIndex) {
  if (FSavedRecordFound || DataController()->IsKeyNavigation() || FSavePosInfo.Bookmark.empty()) return;
  if (CompareBookmarks(FSavePosInfo.Bookmark, GetBookMarkStr()) != 0) return;
  FRecordIndex = ARecordIndex;
  FSavedRecordFound = true;
}

// Notes the position and takes the scroll handlers off the dataset, so that walking through it
// during a load does not run them. RestorePos is the counterpart and must follow, or the handlers
// stay detached.
void TgaDbGridDataProvider::SavePos() {
  TDataSet* ds = GetDataset();
  if (!ds) return;
  FSavePosInfo.Bookmark = GetBookMarkStr();
  FSavePosInfo.ActiveRecord = ds->ActiveRecord();
  FSavePosInfo.Bof = ds->Bof();
  FSavePosInfo.Eof = ds->Eof();
  FSavedRecordFound = false;
  // A nested load finds the handlers already aside: the ones to put back
  // are the first ones.
  if (FScrollHandlersAside) return;
  FBeforeScrollBak = ds->BeforeScroll;
  FAfterScrollBak = ds->AfterScroll;
  ds->BeforeScroll = nullptr;
  ds->AfterScroll = nullptr;
  FScrollHandlersAside = true;
}

void TgaDbGridDataProvider::RestorePos() {
  TDataSet* ds = GetDataset();
  if (!ds) return;
  // Set up before any early return, so the handlers come back even when the bookmark is gone or a
  // move throws.
  auto putBack = Finally([this, ds] {
    if (!FScrollHandlersAside) return;
    ds->BeforeScroll = FBeforeScrollBak;
    ds->AfterScroll = FAfterScrollBak;
    FBeforeScrollBak = nullptr;
    FAfterScrollBak = nullptr;
    FScrollHandlersAside = false;
  });
  const TvqDBDataSavePosInfo& saved = FSavePosInfo;
  if (saved.Bookmark.empty() || !BookmarkValid(saved.Bookmark)) return;
  try {
    SetBookMarkStr(saved.Bookmark);
    Integer a = ds->ActiveRecord(), s = saved.ActiveRecord, n = ds->BufferCount();
    // Each pair scrolls the window so the record sits at row S again; the
    // way back is what the first move made, so near either end (where the
    // first move stops short) the dataset still returns to the record.
    Integer moved = 0;
    // With a window of 10 rows, the record now at row 9 and formerly at row 3, moving by 6 scrolls
    // the window down and moving back by 6 lands on row 3. If only 2 records follow, the dataset
    // moves by 2 and back by 2: the row differs, but the record is right.
    if (a > s) moved = ds->MoveBy(n - 1 - s);
    else if (a < s) moved = ds->MoveBy(-s);
    if (moved != 0) ds->MoveBy(-moved);
    // Going to a bookmark clears Bof and Eof, even on the first or last record. Stepping once past
    // the end sets the flag again without leaving that record.
    if (saved.Bof && !ds->Bof()) ds->Prior();
    if (saved.Eof && !ds->Eof()) ds->Next();
  } catch (EDatabaseError&) {
    // The dataset stays where the error left it.
  }
}

// ---- freezing --------------------------------------------------------------------------------------------

void TgaDbGridDataProvider::Freeze() {
  TvqCustomDataProvider::Freeze();
  TDataSet* ds = GetDataset();
  if (!ds) return;
  // Each Freeze disables the controls once and Unfreeze enables them once, so the calls must be
  // paired.
  ds->DisableControls();
  if (ds->Active() && InEditState(ds)) {
    // Raised before the cancel, so that IsDataSetBusy no longer reduces the resulting change to a
    // scroll of zero.
    SetPostLocateFlag();
    // Only an unmodified edit is left by now (the controller posts a
    // modified one before it loads).
    InternalCancel();
  }
}

void TgaDbGridDataProvider::Unfreeze() {
  // The steps of Freeze are undone in reverse order: the dataset's controls first, then the
  // inherited part.
  if (TDataSet* ds = GetDataset()) EnableOwnControls(ds);
  TvqCustomDataProvider::Unfreeze();
}

// ---- edit cycle ----------------------------------------------------------------------------------------------

void TgaDbGridDataProvider::ActiveChanged(bool AActive) {
  TvqCustomDataProvider::ActiveChanged(AActive);
  TDataSet* ds = GetDataset();
  // A dataset with default fields destroys them when it closes, so the controller must let go of
  // its references to them.
  if (ds && !ds->Active() && ds->DefaultFields()) DataController()->ResetDBFields();
}

void TgaDbGridDataProvider::Edit() {
  if (TDataSet* ds = GetDataset()) ds->Edit();
}

void TgaDbGridDataProvider::InternalCancel() {
  if (TDataSet* ds = GetDataset()) ds->Cancel();
}

void TgaDbGridDataProvider::Post() {
  // CheckBrowseMode posts a modified record but cancels an unmodified one, so calling this without
  // changes writes nothing.
  if (TDataSet* ds = GetDataset()) ds->CheckBrowseMode();
}

void TgaDbGridDataProvider::PostEditingData() {
  if (FDataLink) FDataLink->UpdateData();
}

void TgaDbGridDataProvider::DataChanged(TvqDataChange AKind, Integer AItemIndex, Integer ARecordIndex) {
  TvqCustomDataProvider::DataChanged(AKind, AItemIndex, ARecordIndex);
}

void TgaDbGridDataProvider::BeginLocate() {
  TvqCustomDataProvider::BeginLocate();
  if (DataSetInEditState()) SetPostLocateFlag();
}

void TgaDbGridDataProvider::Append() {
  if (GetDataset()) AddNewRecord(&TDataSet::Append);
}

void TgaDbGridDataProvider::Insert() {
  if (!GetDataset()) return;
  FInsertOperation = true;
  auto guard = Finally([this] { FInsertOperation = false; });
  AddNewRecord(&TDataSet::Insert);
}

// Starts an insert or append, first finishing any edit in progress. An idle dataset runs the
// operation directly; without smart refresh the pending values are handed over and the operation
// itself posts them; with smart refresh the old record is posted and settled here before the new
// one begins.
void TgaDbGridDataProvider::AddNewRecord(void (TDataSet::*AOperation)()) {
  TDataSet* ds = GetDataset();
  if (!ds) return;
  FInInsert = true;
  auto guard = Finally([this] { FInInsert = false; });
  if (!InEditState(ds)) {
    (ds->*AOperation)();
    return;
  }
  if (!GetIsSmartRefresh()) {
    if (ds->State() == TDataSetState::dsInsert) DataController()->CheckBrowseMode();
    if (InEditState(ds)) FDataLink->UpdateRecord();
    (ds->*AOperation)();
    return;
  }
  ds->CheckBrowseMode();
  // The posted record is settled while its updating indexes are still known; the two resets then
  // clear them for the new record.
  SmartDataChanged();
  ResetSmartRefresh();
  ResetEditing();
  ds->DisableControls();
  // This guard is declared after the one for FInInsert and so runs before it: events sent on
  // enabling still find FInInsert raised, and DoInitInsertingRecord still fills in the initial
  // values.
  auto enable = Finally([this, ds] { EnableOwnControls(ds); });
  (ds->*AOperation)();
}

void TgaDbGridDataProvider::DoInsertingRecord() {
  FInInserting = true;
  auto guard = Finally([this] { FInInserting = false; });
  // Eof tells an append from an insert in the middle, since the dataset sets it when a record is
  // appended.
  InsertingRecord(GetDataset()->Eof());
}

void TgaDbGridDataProvider::DoInitInsertingRecord(Integer ARecordIndex, const std::vector<Variant>& AGroupValues) {
  TvqDbDataController* c = DataController();
  // Initial values are filled in only for an insert begun through this provider or one
  // IsOtherInsert accepts; for others only the editing record is updated.
  if (FInInsert || FInCanInitEditing || IsOtherInsert()) {
    TvqCustomDataProvider::DoInitInsertingRecord(ARecordIndex, AGroupValues);
    c->DoInitInsertingRecord(ARecordIndex);
  }
  c->UpdateEditingRecord();
}

bool TgaDbGridDataProvider::CanInitEditing(Integer ARecordIndex) {
  if (IsUnboundColumnMode()) return TvqCustomDataProvider::CanInitEditing(ARecordIndex);
  TvqDbDataController* c = DataController();
  FInCanInitEditing = true;
  auto guard = Finally([this] { FInCanInitEditing = false; });
  bool newItemRow = c->UseNewItemRowForEditing() && c->GetNewItemRowFocused();
  bool ok;
  // Typing in the new item row has to create a record, so it starts an insert. If the dataset is
  // already inserting, the link's ordinary Edit suffices.
  if (newItemRow && !IsInserting()) {
    Insert();
    ok = true;
  } else {
    ok = GetDataLink()->Edit();
  }
  // The link refuses to edit when, for instance, its data source does not allow it; the changing
  // state must not be set then.
  if (!ok) return false;
  SetChanging();
  if (newItemRow) c->Change({TvqDataControllerChange::dccUpdateRecord});
  return true;
}

bool TgaDbGridDataProvider::SetEditValue(Integer ARecordIndex, TvqCustomDataField* AField, const Variant& AValue,
                                         TvqDataEditValueSource AEditValueSource) {
  auto* df = dynamic_cast<TvqDbDataField*>(AField);
  TField* f = df ? df->Field() : nullptr;
  if (!f) {
    // An unbound item keeps its value in the controller's own storage, while a bound item whose
    // field is missing refuses the value.
    if (AField->IsUnbound())
      return TvqCustomDataProvider::SetEditValue(ARecordIndex, AField, AValue, AEditValueSource);
    return false;
  }
  // A field with an OnSetText handler gets text even when a value was supplied, because only
  // SetText runs that handler.
  if (AEditValueSource == TvqDataEditValueSource::evsText || f->OnSetText.Assigned())
    f->SetText(VarToStr(AValue));
  else if (AEditValueSource == TvqDataEditValueSource::evsKey && !f->KeyFields().empty())
    GetDataset()->SetFieldValues(f->KeyFields(), AValue);
  else
    SetFieldValue(f, AValue);
  return true;
}

void TgaDbGridDataProvider::Cancel() {
  if (IsUnboundColumnMode()) {
    TvqCustomDataProvider::Cancel();
    return;
  }
  if (GetIsSmartRefresh()) {
    TvqDbDataController* c = DataController();
    c->FInUnboundCopy = true;
    {
      auto guard = Finally([c] { c->FInUnboundCopy = false; });
      // The controller drops its own editing data before the dataset's Cancel below sends its
      // events.
      TvqCustomDataProvider::Cancel();
    }
  }
  InternalCancel();
}

void TgaDbGridDataProvider::Delete() {
  TDataSet* ds = GetDataset();
  TvqDbDataController* c = DataController();
  if (!ds) return;
  Integer focused = c->GetFocusedRecordIndex();
  if (focused == -1) return;
  bool smart = GetIsSmartRefresh();
  // Remembered before the delete, because TryFocusRecord moves the focus to a neighbour before the
  // row is removed from the storage.
  if (smart) FUpdatingPrevFocusedRecordIndex = focused;
  {
    ds->DisableControls();
    GetDataLink()->FPreventLayoutChanged = true;
    // The guard ends with the inner block, so the dataset's events are delivered before the stored
    // row is dropped below.
    auto enable = Finally([this, ds] {
      FDataLink->FPreventLayoutChanged = false;
      EnableOwnControls(ds);
    });
    ds->Delete();
    if (c->NearestRecordIndex() != -1) c->TryFocusRecord(c->NearestRecordIndex());
  }
  // With smart refresh nothing reloads, and DropDeletedRecords stands back during the provider's
  // own enabling, so the row is removed here. The index is read again and checked against the
  // count, as the events just delivered may have changed either.
  if (smart && FUpdatingPrevFocusedRecordIndex != -1 && FUpdatingPrevFocusedRecordIndex < c->GetRecordCount())
    c->DeleteRecord(FUpdatingPrevFocusedRecordIndex);
  c->UpdateFocused();
}

// ---- the dataset's changes -------------------------------------------------------------------------------

void TgaDbGridDataProvider::RecordChanged(TField* AField) {
  if (IsEditing() && FEditingRecordIndex != vqNullEditingRecordIndex) DataController()->UpdateEditingRecord();
  ResetChanging();
  FireRecordChange(AField);
}

// Brings the storage in line with a finished edit without a reload: the updated record is
// refreshed if it can be identified, then filter and summaries are recomputed.
void TgaDbGridDataProvider::SmartDataChanged() {
  TvqDbDataController* c = DataController();
  Integer u = FUpdatingRecordIndex;
  if (u != vqNullEditingRecordIndex && (u == c->GetFocusedRecordIndex() || c->IsNewItemRecordIndex(u))) {
    Integer r = u;
    // A negative index means the new item row. If EditingChanged appended its copy as record 12,
    // for example, work continues with 12.
    if (r < 0 && FUpdatingNewRecordIndex != -1) r = FUpdatingNewRecordIndex;
    Variant k1 = c->GetRecordId(r);
    Variant k2 = c->GetKeyFieldsValues();
    // A cancelled edit leaves the dataset on the record as it was before
    // the edit, whatever key was typed into the storage meanwhile.
    const bool cancelled = FDataLink && FDataLink->FEditCancelled && !FUpdatingRecordIsInserting && r >= 0 &&
                           GetDataset() && GetDataset()->RecordCount() == c->GetRecordCount();
    // Equal keys prove that the dataset stands on the record in question. The next case covers an
    // insert whose key was filled in only on posting: the stored key is still null and the
    // dataset's key belongs to no loaded record.
    if (VarEquals(k1, k2) || cancelled)
      c->DoUpdateRecord(r);
    else if (FUpdatingRecordIsInserting && k1.IsNull() && c->FindRecordIndexByKey(k2) == -1)
      c->DoUpdateRecord(r);
    else if (r == -1 && c->FindRecordIndexByKey(k1) == -1)
      c->UpdateFocused();
  }
  // The cancel mark applies to one change only and must not excuse a key mismatch after the next
  // edit.
  if (FDataLink) FDataLink->FEditCancelled = false;
  c->FilterChanged();
  c->SummaryChanged(false);
  ResetPostLocateFlag();
}

void TgaDbGridDataProvider::ResetSmartRefresh() {
  FUpdatingRecordIndex = vqNullEditingRecordIndex;
  FUpdatingNewRecordIndex = -1;
  FUpdatingRecordIsInserting = false;
}

void TgaDbGridDataProvider::LayoutChanged(TvqDataLayoutChanges AChanges) {
  FireDatasetEvent(vqDatasetChangeClassOf<TvqLayoutChange>());
  DataController()->LayoutChanged(AChanges);
}

void TgaDbGridDataProvider::FireDatasetEvent(TvqDatasetChangeClass AChangeClass) {
  TvqDbDataController* c = DataController();
  if (!c->OnDatasetChangedEvent) return;
  // The change object is owned here and released on return, so a handler must not keep the
  // pointer. Without a handler none is created.
  TOwned<TvqDatasetChange> change(AChangeClass());
  c->OnDatasetChangedEvent(c, change.get());
}

void TgaDbGridDataProvider::FireRecordChange(TField* AField) {
  TvqDbDataController* c = DataController();
  if (!c->OnDatasetChangedEvent) return;
  TOwned<TvqRecordChange> change(Create<TvqRecordChange>());
  change->SetField(AField);
  c->OnDatasetChangedEvent(c, change.get());
}
