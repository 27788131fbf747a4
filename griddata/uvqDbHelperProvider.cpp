// uvqDbHelper, provider part: the base data provider (TvqCustomDataProvider)
// with the edit cycle on the controller's own storage, the new-item row, and
// the controller's editing and record operations that drive it (append,
// insert, edit, post, cancel, delete, record count).
//
// Guarantees beyond the original:
// - ResetEditing also clears the modified mark, so a new record that was
//   not touched after an earlier edit is removed on post, not kept.
// - Deleting the only row deletes it: with no row left to keep in view the
//   nearest record stays -1 instead of reading a row that is not there.
#include "griddata/uvqDbHelper.h"

#include <algorithm>

#include "platform/rtl/Finally.h"

// ---- provider answers -------------------------------------------------------------

bool TvqCustomDataProvider::CanDelete() { return FDataController->GetRecordCount() > 0; }

// Whether an edit is on depends on the index alone, so a negative index counts as editing too; the
// new-item row relies on that, as its record is an internal one.
bool TvqCustomDataProvider::IsEditing() {
  return FEditingRecordIndex != vqNullEditingRecordIndex;
}

bool TvqCustomDataProvider::IsInserting() { return IsEditing() && FInserting; }

bool TvqCustomDataProvider::GetIsSmartRefresh() { return FDataController->IsKeyNavigation(); }

TvqCustomDataController* TvqCustomDataSource::GetDataController() const {
  TvqCustomDataProvider* p = GetProvider();
  return p ? p->DataController() : nullptr;
}

// ---- provider operations ------------------------------------------------------------

void TvqCustomDataProvider::ActiveChanged(bool AActive) {
  FDataController->ActiveChanged(AActive);
  ResetEditing();
}

// While FLockCount is set the controller is not told, but the edit state is still reset.
// FDataChangedLocked, which Post sets while it appends a record, limits the reset to the changing
// mark, so the edit survives the append.
void TvqCustomDataProvider::DataChanged(TvqDataChange AKind, Integer AItemIndex, Integer ARecordIndex) {
  if (FLockCount == 0) FDataController->DataChanged(AKind, AItemIndex, ARecordIndex);
  if (FDataChangedLocked) ResetChanging();
  else ResetEditing();
}

void TvqCustomDataProvider::DataScrolled(Integer ADistance) {
  FDataController->DataScrolled(ADistance);
  ResetChanging();
}

// ARecordIndex is used for the range check alone; the record put into edit comes from
// CalcEditingRecordIndex. If that finds no record, SetEditing leaves the edit off, the changing
// mark is not set, and the result is still true.
bool TvqCustomDataProvider::CanInitEditing(Integer ARecordIndex) {
  FDataController->CheckRecordRange(ARecordIndex);
  if (!IsEditing()) SetEditing();
  if (IsEditing()) SetChanging();
  return true;
}

bool TvqCustomDataProvider::SetEditValue(Integer ARecordIndex, TvqCustomDataField* AField, const Variant& AValue,
                                         TvqDataEditValueSource AEditValueSource) {
  Variant v = AValue;
  // An emptied text editor stores Null; an empty string from another value source is stored as it
  // is.
  if (AEditValueSource == TvqDataEditValueSource::evsText && VarToStr(AValue).empty()) v = Variant::Null();
  FDataController->SetValue(ARecordIndex, AField->Index(), v);
  SetModified();
  return true;
}

// Unlike SetEditValue, this does not set the modified mark, so values filled in for a new record
// do not count as typed and Post can still drop an untouched record.
void TvqCustomDataProvider::AssignItemValue(Integer ARecordIndex, TvqCustomDataField* AField, const Variant& AValue) {
  Variant v = AValue;
  FDataController->SetValue(ARecordIndex, AField->Index(), v);
}

void TvqCustomDataProvider::DoUpdateData() {
  // UpdateData may lead back here through the controller; the flag turns the nested call into a
  // no-op, and the guard clears it even when an exception leaves the method.
  if (FInUpdateData) return;
  FInUpdateData = true;
  auto guard = Finally([this] { FInUpdateData = false; });
  if (IsChanging()) FDataController->UpdateData();
}

void TvqCustomDataProvider::PostEditingData() {
  DoUpdateData();
  ResetChanging();
}

// Ends the edit and deletes the saved copy with it. A caller that needs the edited index or the
// saved values must take them first, as Post and Cancel do.
void TvqCustomDataProvider::ResetEditing() {
  FEditingRecordIndex = vqNullEditingRecordIndex;
  FEditingRecordIndex1 = vqNullEditingRecordIndex;
  FEditingRecordIndex2 = vqNullEditingRecordIndex;
  FInserting = false;
  ResetChanging();
  // A finished edit leaves nothing modified: without this, the next new
  // record would be posted although nobody typed into it.
  FModified = false;
  ClearSavedRecord();
}

Integer TvqCustomDataProvider::AppendRecord() {
  if (!FCustomDataSource) return -1;
  return AddRecordHandle(FCustomDataSource->AppendRecord());
}

void TvqCustomDataProvider::DeleteRecord(Integer ARecordIndex) {
  // The source works with record handles, so the index is translated before the call.
  if (FCustomDataSource) FCustomDataSource->DeleteRecord(FCustomDataSource->GetRecordHandle(ARecordIndex));
}

void TvqCustomDataProvider::SetRecordCount(Integer ACount) {
  if (FCustomDataSource) FCustomDataSource->SetRecordCount(ACount);
}

// Mirrors a record of the custom source in the controller's storage. The handle goes into the
// record-handles field when there is one; without it the storage record is still appended and its
// index returned.
Integer TvqCustomDataProvider::AddRecordHandle(Integer AHandle) {
  TvqDataStorage* s = FDataController->DataStorage();
  Integer r = s->AppendRecord();
  if (TvqCustomDataField* f = FDataController->RecordHandlesField())
    if (f->ValueDef()) s->SetValue(r, f->ValueDef(), Variant(AHandle));
  return r;
}

void TvqCustomDataProvider::ClearSavedRecord() {
  // Zero means that no copy exists, because internal records have negative indexes.
  if (FSavedRecordIndex == 0) return;
  TvqDataStorage* s = FDataController->DataStorage();
  // Internal records run from -1 down to -InternalRecordCount. With an index of -2 and one
  // internal record left, 2 <= 1 fails, so storage is left alone and just the index is cleared.
  if (s && -FSavedRecordIndex <= s->InternalRecordCount()) s->DeleteRecord(FSavedRecordIndex);
  FSavedRecordIndex = 0;
}

void TvqCustomDataProvider::CreateSavedRecord(Integer ARecordIndex) {
  // One internal record is reused as long as the copy lives, so editing again overwrites the copy
  // instead of adding another record.
  if (FSavedRecordIndex == 0) FSavedRecordIndex = FDataController->DataStorage()->AddInternalRecord();
  FDataController->CopyRecord(ARecordIndex, FSavedRecordIndex);
}

void TvqCustomDataProvider::SetEditing() { EditingRecord(); }

void TvqCustomDataProvider::EditingRecord() {
  TvqCustomDataController* c = FDataController;
  FEditingRecordIndex = c->CalcEditingRecordIndex();
  // Remembers a neighbour of the edited row. With five rows and row 2 focused,
  // FEditingRecordIndex2 gets the record of row 3; on the last row, 4, FEditingRecordIndex1 gets
  // that of row 3. A single row is its own neighbour.
  if (FEditingRecordIndex >= 0) {
    FEditingRecordIndex1 = vqNullEditingRecordIndex;
    FEditingRecordIndex2 = vqNullEditingRecordIndex;
    Integer row = c->GetFocusedRowIndex();
    if (row != -1) {
      Integer n = c->GetRowCount();
      if (row < n - 1) FEditingRecordIndex2 = c->GetRowInfo(row + 1).RecordIndex;
      else FEditingRecordIndex1 = c->GetRowInfo(row > 0 ? row - 1 : row).RecordIndex;
    }
  }
  if (FEditingRecordIndex == vqNullEditingRecordIndex) return;
  // The copy is what Cancel restores from. An insert needs none, since cancelling it deletes the
  // record or blanks the new-item row.
  if ((!IsDataSource() || GetIsSmartRefresh()) && !FInserting) CreateSavedRecord(FEditingRecordIndex);
  c->Change({TvqDataControllerChange::dccUpdateRecord});
}

void TvqCustomDataProvider::Edit() { SetEditing(); }
void TvqCustomDataProvider::Append() { InsertingRecord(true); }
void TvqCustomDataProvider::Insert() { InsertingRecord(false); }

void TvqCustomDataProvider::InsertingRecord(bool AIsAppend) {
  TvqCustomDataController* c = FDataController;
  // A new record that nobody has touched is reused: a second append or insert on the controller's
  // own storage does nothing instead of stacking up empty records.
  if (!IsDataSource() && IsInserting() && !IsChanging() && !IsModified()) return;
  // Unfinished input is posted before the edit state is taken over by the new record.
  // PostEditingData moves the editor's value first, so that Post works on complete data.
  if (IsEditing() && (IsChanging() || IsModified()) && !IsDataSource()) {
    if (IsChanging()) PostEditingData();
    Post();
  }
  c->DoBeforeInsert();
  {
    // Updates stay locked until the record is initialised and FInserting is set, so the closing
    // EndUpdate runs with the insert state complete.
    c->BeginUpdate();
    auto guard = Finally([c] { c->EndUpdate(); });
    std::vector<Variant> groupValues;
    if (c->FUseNewItemRowForEditing) {
      // The neighbour supplies the group values and must be read before the new-item row takes the
      // focus, because that moves the focus off the records. With no focused record, the first
      // row's record is used.
      Integer neighbour = c->GetFocusedRecordIndex();
      if (neighbour == -1 && c->GetRowCount() > 0) neighbour = c->GetRowInfo(0).RecordIndex;
      FEditingRecordIndex = c->GetNewItemRecordIndex();
      c->SetNewItemRowFocused(true);
      c->GetGroupValues(neighbour, groupValues);
    } else if (AIsAppend) {
      // Read before the append; afterwards the last record would be the new, empty one.
      Integer neighbour = c->GetLastRecordIndex();
      c->GetGroupValues(neighbour, groupValues);
      FEditingRecordIndex = c->AppendRecord();
      FEditingRecordIndex1 = neighbour;
      FEditingRecordIndex2 = vqNullEditingRecordIndex;
    } else {
      c->ClearSelection();
      Integer neighbour = c->GetFocusedRecordIndex();
      // With nothing focused the record goes to the front. This also works on an empty controller,
      // since InsertRecord accepts an index equal to the record count.
      if (neighbour == -1) neighbour = 0;
      c->GetGroupValues(neighbour, groupValues);
      FEditingRecordIndex = c->InsertRecord(neighbour);
      FEditingRecordIndex1 = vqNullEditingRecordIndex;
      // The insert pushes the neighbour down by one: inserting at 3 returns 3, and the record that
      // was 3 is now 4, so 4 is remembered.
      FEditingRecordIndex2 = neighbour >= FEditingRecordIndex ? neighbour + 1 : neighbour;
    }
    DoInitInsertingRecord(FEditingRecordIndex, groupValues);
    ResetChanging();
    FInserting = true;
  }
  // The new-item row already received its focus in SetNewItemRowFocused; a real record gets it
  // here, once the update lock is released.
  if (!c->FUseNewItemRowForEditing) c->ChangeFocusedRecordIndex(FEditingRecordIndex);
  c->DoAfterInsert();
}

void TvqCustomDataProvider::DoInitInsertingRecord(Integer ARecordIndex, const std::vector<Variant>& AGroupValues) {
  TvqCustomDataController* c = FDataController;
  TvqGroupingFieldList* g = c->DataControllerInfo()->GroupingFieldList();
  // Places the new record in the neighbour's group. The shorter of the two lists sets the limit:
  // three grouping fields with two values fill levels 0 and 1. DoNewRecord comes last and so sees
  // these values in place.
  if (g->Count() > 0 && c->HasOption(TvqDataControllerOption::dcoAssignGroupingValues))
    for (Integer level = 0; level < g->Count() && level < Integer(AGroupValues.size()); ++level)
      AssignItemValue(ARecordIndex, g->Items(level)->Field, AGroupValues[size_t(level)]);
  c->DoNewRecord(ARecordIndex);
}

void TvqCustomDataProvider::Post() {
  if (FInPost) return;
  FInPost = true;
  auto guard = Finally([this] { FInPost = false; });
  TvqCustomDataController* c = FDataController;
  // The editor's pending value is written first, so that the IsModified test below takes it into
  // account.
  DoUpdateData();
  Integer reported = -1;
  bool posted = false, fromNewItemRow = false;
  // An existing record is posted even when unmodified; a new one needs a modification, otherwise
  // the post turns into a Cancel that removes it.
  if (!IsInserting() || IsModified()) {
    c->DoBeforePost();
    // Kept now because ResetEditing wipes the index before the change is reported.
    reported = FEditingRecordIndex;
    // The new-item record is internal and stays for the next input, so its values are copied to a
    // freshly appended record. Index 0 is excluded because FNewItemRecordIndex is also 0 before
    // the record exists, and record 0 would match by mistake.
    if (c->FUseNewItemRowForEditing && IsEditing() && FEditingRecordIndex == c->FNewItemRecordIndex &&
        FEditingRecordIndex != 0) {
      Integer from = FEditingRecordIndex;
      // A DataChanged that reaches the provider during the append would otherwise run ResetEditing
      // in the middle of the post.
      FDataChangedLocked = true;
      Integer appended;
      {
        auto unlock = Finally([this] { FDataChangedLocked = false; });
        appended = c->AppendRecord();
      }
      FInsertedRecordIndex = appended;
      c->CopyRecord(from, appended);
      reported = appended;
      fromNewItemRow = true;
    }
    ResetEditing();
    posted = true;
  } else {
    Cancel();
  }
  // After a post from the new-item row the appended record is reported, not the internal one. When
  // the insert was cancelled instead, -1 is passed.
  c->DataChanged(TvqDataChange::dcRecord, -1, posted ? reported : -1);
  // The record posted from the new-item row keeps the focus the row had,
  // wherever the sort puts it (unless the filter hides it).
  if (fromNewItemRow && c->GetLockCount() == 0 && c->GetFilteredIndexByRecordIndex(reported) >= 0)
    c->ChangeFocusedRecordIndex(reported);
  // A post that became a Cancel fires the cancel events instead of this one.
  if (posted) c->DoAfterPost();
}

void TvqCustomDataProvider::Cancel() {
  TvqCustomDataController* c = FDataController;
  c->DoBeforeCancel();
  {
    c->BeginUpdate();
    auto guard = Finally([c] { c->EndUpdate(); });
    // Held in a local because ResetEditing clears the field before the record is deleted.
    Integer e = FEditingRecordIndex;
    bool isNewItem = e != 0 && e == c->FNewItemRecordIndex;
    // An index past the record count, or an internal one that is not the new-item record, has
    // nothing to undo; such an edit is just reset.
    if (e != vqNullEditingRecordIndex && ((e >= 0 && e < c->GetRecordCount()) || isNewItem)) {
      if (FInserting) {
        if (isNewItem) {
          // The new-item row is kept; its typed values are dropped.
          TvqDataStorage* s = c->DataStorage();
          for (Integer i = 0; i < s->ValueDefs()->Count(); ++i) s->SetValue(e, s->ValueDefs()->Items(i), Variant::Null());
        } else {
          Integer remembered = c->GetFocusedRecordIndex();
          // The edit is ended before the delete, so DeleteRecord and its follow-up checks no
          // longer find this record being edited.
          ResetEditing();
          c->DeleteRecord(e);
          // If the cancelled record was the last one, the focus falls back: remembered 5 with 5
          // records left gives 4. The controller's own Cancel sets FInCancel and restores the
          // focus by row itself, so this step is skipped there.
          if (!c->FInCancel && remembered >= c->GetRecordCount() && c->GetRecordCount() > 0)
            c->ChangeFocusedRecordIndex(c->GetRecordCount() - 1);
        }
      } else if (FSavedRecordIndex != 0) {
        // Must run before the ResetEditing below, which deletes the saved copy.
        c->CopyRecord(FSavedRecordIndex, e);
      }
    }
    ResetEditing();
  }
  c->DoAfterCancel();
}

// Chooses, before anything is deleted, the record that EndDeleting will focus. DeleteFocused calls
// the two as a pair and corrects the index in between for the records that disappear.
void TvqCustomDataProvider::BeginDeleting() {
  TvqCustomDataController* c = FDataController;
  Integer row = c->GetFocusedRowIndex();
  Integer keep = row;
  if (row != -1) {
    // When other rows are selected and the focused one is not, the focused row is the one to keep;
    // otherwise its nearest row is taken.
    bool selectionWithoutFocus = c->MultiSelect() && c->GetSelectedCount() > 0 && !c->IsRowSelected(row);
    if (!selectionWithoutFocus) keep = c->GetNearestRowIndex(row);
  }
  c->FNearestRecordIndex = keep >= 0 && keep < c->GetRowCount() ? c->GetRowInfo(keep).RecordIndex : -1;
}

void TvqCustomDataProvider::EndDeleting() {
  TvqCustomDataController* c = FDataController;
  Integer r = c->FNearestRecordIndex;
  // Cleared before the focus moves, so code reached by the focus change sees no pending index. The
  // range test then covers the case where no record is left to focus.
  c->FNearestRecordIndex = -1;
  if (r >= 0 && r < c->GetRecordCount()) c->ChangeFocusedRecordIndex(r);
}

void TvqCustomDataProvider::Delete() {
  TvqCustomDataController* c = FDataController;
  Integer r = c->GetFocusedRecordIndex();
  if (r == -1) return;
  c->DoBeforeDelete(r);
  {
    c->SaveKeys();
    auto guard = Finally([c] { c->RestoreKeys(); });
    c->DeleteRecord(r);
    // Runs inside the guard's scope, so the focus is settled before RestoreKeys is called.
    c->CheckNearestFocusRow();
  }
  c->DoAfterDelete();
}

// Expects AList in ascending order without duplicates, as the controller's DeleteRecords prepares
// it.
void TvqCustomDataProvider::DeleteRecords(const std::vector<Integer>& AList) {
  TvqCustomDataController* c = FDataController;
  bool providerMode = c->IsProviderMode();
  if (providerMode) c->SaveKeys();
  // Declared outside the update block so that RestoreKeys runs after EndFullUpdate, also when a
  // delete throws.
  auto restore = Finally([c, providerMode] {
    if (providerMode) c->RestoreKeys();
  });
  {
    c->BeginFullUpdate();
    auto guard = Finally([c] { c->EndFullUpdate(); });
    // Going from the back keeps the remaining indexes valid. For {1, 3}, deleting 3 leaves 1 in
    // place; deleting 1 first would make 3 mean the former record 4.
    for (size_t i = AList.size(); i-- > 0;) {
      c->DoBeforeDelete(AList[i]);
      c->DeleteRecord(AList[i]);
      c->DoAfterDelete();
    }
    if (c->FInDeleteSelection) c->ClearSelection();
  }
  c->CheckNearestFocusRow();
}

// ---- controller: editing ---------------------------------------------------------------

TvqDataControllerEditState TvqCustomDataController::GetEditState() {
  using enum TvqDataControllerEditKind;
  TvqDataControllerEditState s;
  // Inserting implies editing, so it is tested first and the state holds one of the two kinds. The
  // changing and modified marks are added just when one of them is present.
  if (FProvider->IsInserting()) s.Include(dceInsert);
  else if (FProvider->IsEditing()) s.Include(dceEdit);
  if (s.Empty()) return s;
  if (FProvider->IsChanging()) s.Include(dceChanging);
  if (FProvider->IsModified()) s.Include(dceModified);
  return s;
}

bool TvqCustomDataController::GetIsEditing() {
  TvqDataControllerEditState s = GetEditState();
  return (s.Contains(TvqDataControllerEditKind::dceInsert) || s.Contains(TvqDataControllerEditKind::dceEdit)) &&
         FProvider->FEditingRecordIndex != vqNullEditingRecordIndex;
}

void TvqCustomDataController::Append() {
  if (FProvider->CanAppend()) FProvider->Append();
}

void TvqCustomDataController::Insert() {
  if (FProvider->CanInsert()) FProvider->Insert();
}

void TvqCustomDataController::Edit() {
  if (FProvider->CanModify()) FProvider->Edit();
}

void TvqCustomDataController::Post() {
  // Set even when no edit is active and the provider's Post is not called.
  FCheckFocusingAfterFilterNeeded = true;
  if (FProvider->IsEditing()) FProvider->Post();
}

void TvqCustomDataController::Cancel() {
  if (FInCancel) return;
  FInCancel = true;
  auto guard = Finally([this] { FInCancel = false; });
  // Cancelling an insert can remove a row, so the row is remembered first and clamped afterwards:
  // row 5 with 5 rows left becomes 4, and with no rows it becomes -1.
  Integer row = GetFocusedRowIndex();
  if (FProvider->IsEditing()) FProvider->Cancel();
  Integer n = GetRowCount();
  if (row >= n) row = n - 1;
  if (!FDataControllerInfo->FInCanFocusedRowChanging) ChangeFocusedRowIndex(row);
}

bool TvqCustomDataController::CanInitEditing(Integer AItemIndex) {
  CheckItemRange(AItemIndex);
  TvqCustomDataField* f = FFields->Items(AItemIndex);
  // An unbound item stays editable when the provider refuses changes, subject to the field's own
  // check below.
  if (!FProvider->CanModify() && !f->IsUnbound()) return false;
  if (!f->CanModify(GetItemValueSource(AItemIndex))) return false;
  return FProvider->CanInitEditing(GetEditingRecordIndex());
}

bool TvqCustomDataController::SetEditValue(Integer AItemIndex, const Variant& AValue,
                                           TvqDataEditValueSource AEditValueSource) {
  if (!CanInitEditing(AItemIndex)) return false;
  bool done = FProvider->SetEditValue(GetEditingRecordIndex(), FFields->Items(AItemIndex), AValue, AEditValueSource);
  // With immediate posting each stored value ends the edit, so the next value starts a new one.
  if (done && IsImmediatePost()) Post();
  return done;
}

// Gives the record being edited or, with no edit active, the one an edit would start on.
// CanInitEditing and SetEditValue can therefore use it before the edit has begun.
Integer TvqCustomDataController::GetEditingRecordIndex() {
  Integer e = FProvider->FEditingRecordIndex;
  return e != vqNullEditingRecordIndex ? e : CalcEditingRecordIndex();
}

Integer TvqCustomDataController::CalcEditingRecordIndex() {
  // Tested first because no record is focused while the new-item row is. The call creates the
  // internal record if it does not exist yet.
  if (GetNewItemRowFocused()) return GetNewItemRecordIndex();
  Integer r = GetFocusedRecordIndex();
  return r != -1 ? r : vqNullEditingRecordIndex;
}

void TvqCustomDataController::DoAfterCancel() {
  if (OnAfterCancel) OnAfterCancel(this);
}
void TvqCustomDataController::DoAfterPost() {
  if (OnAfterPost) OnAfterPost(this);
}
void TvqCustomDataController::DoBeforeCancel() {
  if (OnBeforeCancel) OnBeforeCancel(this);
}
void TvqCustomDataController::DoBeforePost() {
  if (OnBeforePost) OnBeforePost(this);
}

// ---- controller: records ------------------------------------------------------------------

Integer TvqCustomDataController::AppendRecord() {
  if (IsSmartLoad()) return AppendInSmartLoad();
  if (IsProviderMode()) return FProvider->AppendRecord();
  Integer r = FDataStorage->AppendRecord();
  DataChanged(TvqDataChange::dcNew, -1, -1);
  CheckFocusRowValid();
  return r;
}

// Returns the index of the last record added, or -1 for a count of zero or less.
Integer TvqCustomDataController::AppendRecord(Integer ACount) {
  if (ACount <= 0) return -1;
  // These modes have their own way of adding a record, so each one goes through the single-record
  // version; the loop further down writes to storage directly under one update lock.
  if (IsSmartLoad() || IsProviderMode()) {
    Integer r = -1;
    for (Integer i = 0; i < ACount; ++i) r = AppendRecord();
    return r;
  }
  Integer r = -1;
  {
    BeginUpdate();
    auto guard = Finally([this] { EndUpdate(); });
    for (Integer i = 0; i < ACount; ++i) {
      r = FDataStorage->AppendRecord();
      FDataControllerInfo->UpdateRecordRowIndexs();
      DataChanged(TvqDataChange::dcNew, -1, -1);
    }
  }
  CheckFocusRowValid();
  return r;
}

Integer TvqCustomDataController::InsertRecord(Integer ARecordIndex) {
  // An index equal to the count is accepted and inserts at the end: with 4 records, 0 to 4 are
  // valid.
  if (ARecordIndex < 0 || ARecordIndex > GetRecordCount()) InvalidOperation(SvqRecordIndexOutOfRange);
  FDataStorage->InsertRecord(ARecordIndex);
  DataChanged(TvqDataChange::dcNew, -1, ARecordIndex);
  return ARecordIndex;
}

void TvqCustomDataController::DeleteRecord(Integer ARecordIndex) {
  CheckRecordRange(ARecordIndex);
  if (FInSmartLoad) {
    DeleteInSmartLoad(ARecordIndex);
    return;
  }
  if (ARecordIndex == FProvider->FEditingRecordIndex) FProvider->FEditingRecordIndex = vqNullEditingRecordIndex;
  // In provider mode the provider carries out the delete, and none of the storage and correction
  // steps below run here.
  if (IsProviderMode() && ARecordIndex >= 0) {
    FProvider->DeleteRecord(ARecordIndex);
    return;
  }
  // Internal records have no row, selection or edit position to correct, so the change is not
  // announced.
  if (ARecordIndex < 0) {
    FDataStorage->DeleteRecord(ARecordIndex);
    CheckInternalRecordRange(ARecordIndex);
    return;
  }
  // Storage goes first: the checks that follow compare against the reduced record count. The
  // notification comes last and goes through the provider, which also resets the edit state.
  FDataStorage->DeleteRecord(ARecordIndex);
  CorrectAfterDelete(ARecordIndex);
  CheckSelectedCount(ARecordIndex);
  CheckInternalRecordRange(ARecordIndex);
  FProvider->DataChanged(TvqDataChange::dcDeleted, -1, ARecordIndex);
}

void TvqCustomDataController::CorrectAfterDelete(Integer ARecordIndex) {
  if (ARecordIndex >= 0) CheckEditingRecordIndex(ARecordIndex);
}

void TvqCustomDataController::CheckEditingRecordIndex(Integer ARecordIndex) {
  Integer e = FProvider->FEditingRecordIndex;
  if (e == vqNullEditingRecordIndex || e < 0) return;
  // A delete at or before the edited record shifts what its index means, so the edit ends:
  // deleting 2 while 4 is edited resets it, deleting 5 does not by this test. Passing -1 leaves
  // just the upper bound to check.
  if ((ARecordIndex != -1 && e >= ARecordIndex) || e >= GetRecordCount()) FProvider->ResetEditing();
}

void TvqCustomDataController::DeleteFocused() {
  Integer row = GetFocusedRowIndex();
  if (row == -1 || !FProvider->CanDelete()) return;
  FProvider->BeginDeleting();
  // EndDeleting runs on every way out from here, exceptions included, and after ClearSelection on
  // the normal one.
  auto end = Finally([this] { FProvider->EndDeleting(); });
  TvqRowInfo info = GetRowInfo(row);
  if (info.Level < FDataControllerInfo->GroupingFieldList()->Count() && FDataControllerInfo->IsGrouped() &&
      !FDataControllerInfo->DataGroups()->ShowsRecordInGroupRow(info)) {
    std::vector<Integer> records;
    // A group row stands for its records, so all the records loaded for that row are deleted.
    FGroups->LoadRecordIndexesByRowIndex(records, row);
    DeleteRecords(records);
  } else {
    Integer focused = GetFocusedRecordIndex();
    // The delete moves later records down by one: with record 3 deleted, a nearest record of 5
    // becomes 4.
    if (FNearestRecordIndex != -1 && FNearestRecordIndex >= focused) --FNearestRecordIndex;
    try {
      FProvider->Delete();
    } catch (...) {
      // The delete failed, so the correction above no longer applies; pointing back at the focused
      // record keeps EndDeleting from moving the focus elsewhere.
      FNearestRecordIndex = focused;
      throw;
    }
  }
  ClearSelection();
}

void TvqCustomDataController::DeleteRecords(std::vector<Integer> AList) {
  std::sort(AList.begin(), AList.end());
  // A duplicate would delete a second, different record, because the one that followed has moved
  // into the same index.
  AList.erase(std::unique(AList.begin(), AList.end()), AList.end());
  if (FNearestRecordIndex != -1) {
    // Counts the deleted records at or below the nearest one. For {2, 4, 7} and nearest 5 that is
    // 2, so 5 becomes 3.
    Integer below = Integer(std::upper_bound(AList.begin(), AList.end(), FNearestRecordIndex) - AList.begin());
    FNearestRecordIndex -= below;
  }
  try {
    FProvider->DeleteRecords(AList);
  } catch (...) {
    FNearestRecordIndex = GetFocusedRecordIndex();
    throw;
  }
}

void TvqCustomDataController::SetRecordCount(Integer ACount) {
  if (ACount < 0) ACount = 0;
  Integer old = GetRecordCount();
  if (ACount == old) return;
  if (IsProviderMode()) {
    FProvider->SetRecordCount(ACount);
    return;
  }
  FDataStorage->SetRecordCount(ACount);
  // Storage may end up with the old count, in which case nothing is announced.
  if (GetRecordCount() == old) return;
  CheckSelectedCount(-1);
  CheckEditingRecordIndex(-1);
  DataChanged(ACount > old ? TvqDataChange::dcNew : TvqDataChange::dcDeleted, -1, -1);
}

void TvqCustomDataController::CopyRecord(Integer AFromRecordIndex, Integer AToRecordIndex) {
  TOwned<TvqValueDefRecordReader> reader(Create<TvqValueDefRecordReader>(this, AFromRecordIndex));
  FDataStorage->ReadRecord(AToRecordIndex, reader.get());
  // Copies into internal records, such as the saved copy of an edit, stay silent; a copy into a
  // real record is noted and announced.
  if (AToRecordIndex >= 0) {
    FDataControllerInfo->NoteChangedRecord(AToRecordIndex);
    DataChanged(TvqDataChange::dcRecord, -1, -1);
  }
}

void TvqCustomDataController::DoUpdateRecord(Integer ARecordIndex) {
  TOwned<TvqValueDefReader> reader(GetValueDefReaderClass()(this));
  FDataStorage->ReadRecord(ARecordIndex, reader.get());
  DoReadRecord(ARecordIndex);
  if (ARecordIndex >= 0) FDataControllerInfo->NoteChangedRecord(ARecordIndex);
  Change({TvqDataControllerChange::dccUpdateRecord});
  SummaryChanged(false);
}

// ---- controller: the new-item row ------------------------------------------------------------

Integer TvqCustomDataController::GetNewItemRecordIndex() {
  // Created on first use and then kept, with 0 standing for not created yet.
  if (FNewItemRecordIndex == 0) FNewItemRecordIndex = FDataStorage->AddInternalRecord();
  return FNewItemRecordIndex;
}

bool TvqCustomDataController::IsNewItemRecordIndex(Integer ARecordIndex) {
  // The test against 0 keeps real record 0 from passing as the new-item record while none has been
  // created.
  return FUseNewItemRowForEditing && ARecordIndex != 0 && ARecordIndex == FNewItemRecordIndex;
}

bool TvqCustomDataController::GetNewItemRowFocused() {
  // The flag alone is not enough: as soon as a record has the focus, the new-item row does not
  // count as focused.
  return FNewItemRowFocused && FUseNewItemRowForEditing && GetFocusedRecordIndex() == -1;
}

void TvqCustomDataController::SetNewItemRowFocused(bool AValue) {
  if (AValue == FNewItemRowFocused) return;
  {
    BeginUpdate();
    auto guard = Finally([this] { EndUpdate(); });
    // The new-item row is no record: leaving the records is forced, as a
    // data-bound controller would refuse a focus on no record of its
    // dataset and keep the record focused under the new-item row.
    if (AValue) FDataControllerInfo->DoChangeFocusedRow(-1, true);
    else if (!IsDestroying() && FProvider->IsEditing()) Post();
    FDataControllerInfo->FocusedRecordChanged(true);
    // Set after the Post above, so a record typed into the row is posted while the flag still
    // holds its old value.
    FNewItemRowFocused = AValue;
  }
  // Just gaining the focus can start an insert, since the test fails once the flag is cleared. It
  // happens after the update block, and not when an insert is already under way.
  if (HasOption(TvqDataControllerOption::dcoInsertOnNewItemRowFocusing) && GetNewItemRowFocused() &&
      !FProvider->IsInserting())
    Insert();
}
