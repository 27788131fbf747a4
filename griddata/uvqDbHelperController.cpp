// uvqDbHelper, controller part: TvqCustomDataController's creation and
// destruction, loading the storage, values and texts with the rounding to
// display formats, record comparison, locating, the key field, the change
// pass with its notifications, the deferred changes on the hidden window,
// focus, selection, bookmark and sorting.
//
// Guarantees beyond the original:
// - A number read through a display format is rounded to what the format
//   shows without formatting and parsing back, so formats with thousands
//   separators, literal text or currency signs read like plain ones.
// - Destruction frees the fields first, while the parts their removal
//   reaches are still there, and posts nothing; a CM_DHDataChange still
//   queued for the released window is dropped by the system layer.
// - A load that runs while the source is being opened focuses the first
//   row of the new data (the row engine consumes the mark in that pass).
#include "griddata/uvqDbHelper.h"

#include <algorithm>
#include <cstring>

#include "foundation/uvqUtility.h"
#include "foundation/uvqVariant.h"
#include "griddata/uvqDbUtility.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Overrides.h"
#include "platform/sys/SysLayer.h"

// Keeps a table of records for a data-bound control: rows are read from a provider into a storage,
// handed out through field objects, and ordered and filtered by the row engine in
// FDataControllerInfo. Changes collect as flags in FChanges while a lock is held; once the
// outermost EndUpdate has released it, CheckChanges calls Update, which sends the notifications.
// Edits of single cells take a second path: the record is noted with the row engine and a message
// to the hidden window starts one refresh for all of them. Record indexes from 0 up are ordinary
// records, negative ones are internal records of the storage.
const char* const SvqItemIndexOutOfRange = "项目索引超出范围";
const char* const SvqRecordIndexOutOfRange = "记录索引超出范围";
const char* const SvqRowIndexOutOfRange = "行索引超出范围";
const char* const SvqItemExists = "项目已经存在";

// Does not return, so a range check can end with this call and the code after the check may use
// the index without testing it again.
void InvalidOperation(const String& AMessage) { throw EvqInvalidDataControllerOperation(AMessage); }

// ---- creation and destruction ----------------------------------------------------

TvqCustomDataController::TvqCustomDataController(TComponent* AOwner)
    : TComponent(AOwner),
      FOptions{TvqDataControllerOption::dcoAnsiSort, TvqDataControllerOption::dcoAssignGroupingValues,
               TvqDataControllerOption::dcoAssignMasterDetailKeys, TvqDataControllerOption::dcoSaveExpanding} {}

// The parts are freed in BeforeDestruction instead, because in a C++ destructor a virtual call no
// longer reaches an override of a derived class.
TvqCustomDataController::~TvqCustomDataController() = default;

// Builds the parts on the complete object. In the constructor a class getter could not reach an
// override in a derived class, and the wrong kind of provider, filter or summary would be made.
void TvqCustomDataController::AfterConstruction() {
  TComponent::AfterConstruction();
  FFocusedSelected = true;
  // Here -1 means none, since 0 is a valid record index.
  FBookmarkRecordIndex = -1;
  FNearestRecordIndex = -1;
  FProvider = GetProviderClass()(this);
  FDataControllerInfo = Create<TvqCustomDataControllerInfo>(this);
  FGroups = Create<TvqDataControllerGroups>(this);
  FDataStorage = Create<TvqDataStorage>();
  FFields = Create<TvqCustomDataFieldList>(this);
  FFilters = Create<TvqDataFilterList>();
  FFilter = GetFilterCriteriaClass()(this);
  FSearch = GetSearchClass()(this);
  FSummary = GetSummaryClass()(this);
  // This window receives the message that PostDHDataChange posts, so DelayWndProc runs from the
  // message loop after the current call chain has ended.
  FDelayWnd = AllocateHWnd(TWndMethod(this, &TvqCustomDataController::DelayWndProc));
  ResetDataChangeInfo();
  FDataStorage->OnClearInternalRecords = TNotifyEvent(this, &TvqCustomDataController::DataStorageClearInternalRecords);
}

void TvqCustomDataController::BeforeDestruction() {
  // Must come first: RemoveField, CheckChanges and PostDHDataChange return at once when it is set,
  // so freeing the parts starts no refresh, no notification and no new message.
  FDestroying = true;
  // The window goes before the parts, so that no message can reach DelayWndProc while they are
  // half freed.
  DeallocateHWnd(FDelayWnd);
  FDelayWnd = 0;
  // The fields go first: their value definitions live in the storage, and
  // their removal (which does nothing more while destroying) must not meet
  // freed parts.
  FKeyField = nullptr;
  // Both field pointers are dropped here because RemoveField, which otherwise clears them, does
  // nothing during destruction.
  FRecordHandlesField = nullptr;
  FreeAndNil(FFields);
  FreeAndNil(FDataControllerInfo);
  FreeAndNil(FSummary);
  FreeAndNil(FSearch);
  FreeAndNil(FGroups);
  FreeAndNil(FFilter);
  FreeAndNil(FFilters);
  // The hook is taken off before the storage is freed, so that clearing its records on the way out
  // cannot call back into this object.
  if (FDataStorage) FDataStorage->OnClearInternalRecords = nullptr;
  FreeAndNil(FDataStorage);
  ClearDataChangedListeners();
  // Goes after the parts above. GetCustomDataSource accepts a missing provider, but methods such
  // as IsUnboundMode use it without a test.
  FreeAndNil(FProvider);
  TComponent::BeforeDestruction();
}

// With an owner it is the owner's state that counts; DoDataChanged holds back its events as long
// as this returns true.
bool TvqCustomDataController::IsLoading() const {
  const TComponent* c = Owner() ? Owner() : this;
  return c->IsLoading();
}

void TvqCustomDataController::ClearDataChangedListeners() { FDataChangedListeners.clear(); }

// Both remembered indexes name internal records, which the storage has just dropped. They return
// to 0, the mark for none, so CheckRecordRange no longer lets the old negative numbers pass.
void TvqCustomDataController::DataStorageClearInternalRecords(TObject* /*Sender*/) {
  if (FProvider) FProvider->FSavedRecordIndex = 0;
  FNewItemRecordIndex = 0;
}

// ---- class references -------------------------------------------------------------

TvqCustomDataProviderClass TvqCustomDataController::GetProviderClass() {
  // Returns something callable, not an object: AfterConstruction calls it with this controller to
  // make the part. The getters below follow the same pattern, so a derived controller can supply
  // its own classes.
  return vqClassOf<TvqCustomDataProviderClass, TvqCustomDataProvider>();
}
TvqCustomDataFieldClass TvqCustomDataController::GetFieldClass() {
  return vqClassOf<TvqCustomDataFieldClass, TvqCustomDataField>();
}
TvqDataFilterCriteriaClass TvqCustomDataController::GetFilterCriteriaClass() {
  return vqClassOf<TvqDataFilterCriteriaClass, TvqDataFilterCriteria>();
}
TvqDataControllerSearchClass TvqCustomDataController::GetSearchClass() {
  return vqClassOf<TvqDataControllerSearchClass, TvqDataControllerSearch>();
}
TvqDataSummaryClass TvqCustomDataController::GetSummaryClass() {
  return vqClassOf<TvqDataSummaryClass, TvqDataSummary>();
}
TvqDataSummaryItemClass TvqCustomDataController::GetSummaryItemClass() {
  // Summary items belong to a collection, so the maker takes the collection and not the
  // controller.
  return [](TCollection* c) -> TCollectionItem* { return Create<TvqDataSummaryItem>(c); };
}
TvqDataSummaryGroupItemLinkClass TvqCustomDataController::GetSummaryGroupItemLinkClass() {
  return [](TCollection* c) -> TCollectionItem* { return Create<TvqDataSummaryGroupItemLink>(c); };
}
TvqDataSelectionClass TvqCustomDataController::GetDataSelectionClass() {
  return vqClassOf<TvqDataSelectionClass, TvqDataSelection>();
}
TvqValueDefReaderClass TvqCustomDataController::GetValueDefReaderClass() {
  // The controller argument is ignored here. Each call makes a new reader that belongs to the
  // caller; the loading and locating code holds it in a TOwned, which frees it at the end of the
  // scope.
  return [](TvqCustomDataController*) -> TvqValueDefReader* { return Create<TvqValueDefReader>(); };
}

// ---- activity and structure -----------------------------------------------------------

void TvqCustomDataController::ActiveChanged(bool AActive) {
  FActive = AActive;
  UpdateItems(AActive);
  // On closing, the field update is left to the message loop. If the source is opened again before
  // the message arrives, UpdateItems(true) takes the flag back and the fields are not rebuilt a
  // second time.
  if (!AActive) PostDHDataChange({TvqDHDataChange::ddUpdateFields});
}

void TvqCustomDataController::UpdateItems(bool AUpdateFields) {
  // A nested call, for example from a layout change raised while the fields are being updated, is
  // dropped because the running pass already covers it.
  if (FUpdateItems) return;
  if (AUpdateFields) FDHDataChanges.Exclude(TvqDHDataChange::ddUpdateFields);
  FUpdateItems = true;
  auto guard = Finally([this] { FUpdateItems = false; });
  // Under an outer lock the rows are not read yet: the flag makes UpdateStorage skip LoadStorage,
  // and CheckChanges later repeats the layout change once the lock is gone. The test must stand
  // before UpdateStorage, whose own BeginUpdate raises the count.
  if (GetLockCount() > 0) FStructureChanged = true;
  UpdateStorage(AUpdateFields);
}

void TvqCustomDataController::UpdateStorage(bool AUpdateFields) {
  BeginUpdate();
  auto guard = Finally([this] { EndUpdate(); });
  if (AUpdateFields || FProvider->IsActiveDataSet()) {
    // While field updates are locked only the wish is recorded; the rest of the pass goes on with
    // the fields as they are.
    if (FLockUpdateFieldsCount > 0) FUpdateFieldsFlag = true;
    else InternalUpdateFields();
  }
  if (!FStructureChanged) LoadStorage();
  FDataControllerInfo->Refresh();
  // Cleared before the guard calls EndUpdate. Otherwise a layout change that CheckChanges starts
  // from there would meet the test in UpdateItems and be lost.
  FUpdateItems = false;
}

// The kind of change is ignored and a full pass runs each time. The provider's activity decides
// whether the fields are rebuilt along with it.
void TvqCustomDataController::LayoutChanged(TvqDataLayoutChanges /*AChanges*/) { UpdateItems(FProvider->IsActive()); }

void TvqCustomDataController::InternalUpdateFields() {
  BeginUpdateFields();
  // Set after BeginUpdateFields has succeeded, so the closing step and its event also follow when
  // UpdateFields throws.
  auto guard = Finally([this] { EndUpdateFields(); });
  UpdateFields();
}

void TvqCustomDataController::BeginUpdateFields() {
  for (Integer i = 0; i < FFields->Count(); ++i) FFields->Items(i)->CheckFreeValueExpr();
  if (OnBeforeUpdateFields) OnBeforeUpdateFields(this);
}

void TvqCustomDataController::UpdateFields() {
  // The null is typed so that the call picks the form taking a TField; here the fields are updated
  // without a dataset field behind them.
  for (Integer i = 0; i < FFields->Count(); ++i) FFields->Items(i)->UpdateProperties(static_cast<TField*>(nullptr));
}

void TvqCustomDataController::EndUpdateFields() {
  if (OnAfterUpdateFields) OnAfterUpdateFields(this);
  // Runs after the event, whose handlers may have supplied value definitions. A field still
  // without one gets a second attempt; if that fails too, reading it gives its default value or
  // Null.
  for (Integer i = 0; i < FFields->Count(); ++i)
    if (!FFields->Items(i)->ValueDef()) FFields->Items(i)->UpdateProperties(static_cast<TField*>(nullptr));
}

void TvqCustomDataController::RestructData() {
  BeginUpdate();
  auto guard = Finally([this] { EndUpdate(); });
  // An edit in progress refers to a record that the next step may remove, so it is dropped first.
  FProvider->ResetEditing();
  // In unbound mode the storage is the only place the data exists, so it is kept, except while a
  // custom data source is being set and its data takes over.
  if (!IsUnboundMode() || FInSetCustomDataSource) FDataStorage->Clear(false);
  InternalClearBookmark();
  // The -1 says that no particular record was deleted; the selection is cut to the rows that
  // remain and the bookmark is tested by range and filter alone.
  CheckSelectedCount(-1);
  FDataStorage->SetStoredValuesOnly(IsProviderMode());
  UpdateUseRecordIDState();
  if (!GetCustomDataSource()) {
    if (FRecordHandlesField) {
      TvqCustomDataField* f = FRecordHandlesField;
      // The member is cleared before the field is freed, so nothing that runs during the removal
      // can use the dying field through it.
      FRecordHandlesField = nullptr;
      f->Free();
    }
  } else if (!FRecordHandlesField) {
    // A custom data source needs an extra integer field that no column shows. It is created once
    // and kept until the source is taken away.
    FRecordHandlesField = AddInternalField();
    FRecordHandlesField->SetValueTypeClass(TvqIntegerValueType::ClassRef());
  }
  FStructureRecreated = true;
  LayoutChanged({});
}

TvqCustomDataSource* TvqCustomDataController::GetCustomDataSource() const {
  return FProvider ? FProvider->FCustomDataSource : nullptr;
}
// Having a custom data source is what makes provider mode. A provider that supports such a source
// but has none is in unbound mode, and one without that support is in neither.
bool TvqCustomDataController::IsProviderMode() { return GetCustomDataSource() != nullptr; }
bool TvqCustomDataController::IsUnboundMode() { return FProvider->IsCustomDataSourceSupported() && !IsProviderMode(); }
bool TvqCustomDataController::IsRecordID() { return IsUnboundMode() && UseRecordID(); }
// Must be repeated when the mode changes, as RestructData does, because record IDs are used in
// unbound mode only.
void TvqCustomDataController::UpdateUseRecordIDState() { FDataStorage->SetUseRecordID(IsRecordID()); }
bool TvqCustomDataController::IsSmartRefresh() { return FProvider->GetIsSmartRefresh(); }
bool TvqCustomDataController::IsImmediatePost() {
  return HasOption(TvqDataControllerOption::dcoImmediatePost) || FProvider->IsUnboundColumnMode();
}

// ---- loading ------------------------------------------------------------------------

void TvqCustomDataController::LoadStorage() {
  // New data: what the row engine knows of the last sort is void.
  FDataControllerInfo->FSortSignatureValid = false;
  // The records are kept only when smart loading is possible and a smart append is running at this
  // moment; any other load starts from an emptied storage.
  if (!(IsSmartLoad() && FInSmartLoad)) FDataStorage->Clear(FProvider->FDataChangedLocked);
  try {
    if (FProvider->IsActive()) {
      LoadData();
      CheckAfterLoad();
    }
  } catch (...) {
    // The change is reported on failure too: the storage may already have been cleared, and the
    // control would go on showing rows that no longer exist.
    Change({TvqDataControllerChange::dccData});
    throw;
  }
  Change({TvqDataControllerChange::dccData});
}

void TvqCustomDataController::LoadData() {
  FProvider->Freeze();
  // The guards unwind in reverse order: EndLoadData, freeing the reader, EndLoad, and then this
  // one. The provider thus gets its position back and is unfrozen only after the storage has
  // finished loading, also when a row fails to read.
  auto unfreeze = Finally([this] {
    FProvider->FLoadedStorage = FProvider->FActiveChanging;
    // Newly opened data starts at its first row (the row engine reads and
    // clears the mark in the pass that follows).
    if (FProvider->FActiveChanging) FLoadedStorage = true;
    FProvider->RestorePos();
    FProvider->Unfreeze();
  });
  // The position has to be saved before First moves the provider away from it.
  FProvider->SavePos();
  FProvider->First();
  FDataStorage->BeginLoad();
  auto endLoad = Finally([this] { FDataStorage->EndLoad(); });
  TOwned<TvqValueDefReader> reader(GetValueDefReaderClass()(this));
  BeginLoadData(reader.get());
  auto endLoadData = Finally([this] { EndLoadData(); });
  while (!FProvider->IsEOF()) {
    // The order matters: the new record is filled from the row the provider stands on, and only
    // then does Next move on. An empty source never enters the loop and leaves no records.
    Integer r = FDataStorage->AppendRecord();
    FDataStorage->ReadRecord(r, reader.get());
    DoReadRecord(r);
    FProvider->Next();
  }
  // Values and texts the fields cached before the load belong to the old records.
  InvalidateValues();
}

void TvqCustomDataController::CheckAfterLoad() {
  FInLoadStorage = true;
  {
    // The inner block lowers FInLoadStorage before UpdateFocused runs, so the flag covers the
    // selection and bookmark check but not the focusing.
    auto guard = Finally([this] { FInLoadStorage = false; });
    CheckSelectedCount(-1);
  }
  UpdateFocused();
}

// Called for each record once its values are in, from full loads and single loads alike, so the
// provider can correct the index it keeps.
void TvqCustomDataController::DoReadRecord(Integer ARecordIndex) { FProvider->CorrectRecordIndex(ARecordIndex); }

Integer TvqCustomDataController::LoadRecord(TvqValueDefReader* AReader) {
  // No values are copied in provider mode. The count before the addition is also the index of the
  // record to come: with 5 records, indexed 0 to 4, the new one is 5.
  if (IsProviderMode()) return FProvider->AddRecordHandle(FDataStorage->RecordCount());
  Integer r = FDataStorage->AppendRecord();
  FDataStorage->ReadRecord(r, AReader);
  DoReadRecord(r);
  return r;
}

Integer TvqCustomDataController::AppendInSmartLoad() {
  // While this is up, a LoadStorage started by the append leaves the existing records in place,
  // provided IsSmartLoad agrees.
  FInSmartLoad = true;
  auto guard = Finally([this] { FInSmartLoad = false; });
  TOwned<TvqValueDefReader> reader(GetValueDefReaderClass()(this));
  Integer r = LoadRecord(reader.get());
  if (!IsProviderMode()) DataChanged(TvqDataChange::dcNew, -1, -1);
  return r;
}

void TvqCustomDataController::DeleteInSmartLoad(Integer ARecordIndex) {
  // The provider goes first, while the index still means the same record on both sides; the
  // storage then removes its own entry.
  if (IsProviderMode()) FProvider->DeleteRecord(ARecordIndex);
  FDataStorage->DeleteRecord(ARecordIndex);
}

// ---- items ------------------------------------------------------------------------------

Integer TvqCustomDataController::GetItemCount() { return FFields->Count(); }
TObject* TvqCustomDataController::GetItem(Integer AIndex) { return FFields->Items(AIndex); }

// A field is known by its field name. Any other object is known by its address written as a
// decimal number, which is good only within the running process.
String TvqCustomDataController::GetItemID(TObject* AItem) {
  if (auto* f = dynamic_cast<TvqCustomDataField*>(AItem)) return f->FieldName();
  return IntToStr(Int64(reinterpret_cast<intptr_t>(AItem)));
}

// Returns the first match, so of several fields with the same name, or with none, the one lowest
// in the list is found.
TObject* TvqCustomDataController::FindItemByInternalID(const String& AID) {
  for (Integer i = 0; i < GetItemCount(); ++i)
    if (GetItemID(GetItem(i)) == AID) return GetItem(i);
  return nullptr;
}

// Lets an item taken from elsewhere be matched by ID: a field of another controller finds the
// field of the same name here.
TObject* TvqCustomDataController::FindProperItemLink(TObject* AItemLink) {
  return FindItemByInternalID(GetItemID(AItemLink));
}

TvqCustomDataField* TvqCustomDataController::AddColumn(TObject* AColumn) {
  return GetFieldClass()(this, FFields, AColumn, false);
}

TvqCustomDataField* TvqCustomDataController::AddInternalField() {
  // An internal field has no column object, and the last argument marks it as internal. The key
  // field and the field for record handles are made this way.
  return GetFieldClass()(this, FFields, nullptr, true);
}

void TvqCustomDataController::RemoveColumn(TObject* AColumn) {
  TvqCustomDataField* f = FFields->FieldByItem(AColumn);
  // An unknown column is ignored, so removing one twice does no harm.
  if (!f) return;
  BeginUpdate();
  auto guard = Finally([this] { EndUpdate(); });
  // The field leaves the sorting and grouping lists before it is freed, and the lock delays the
  // rebuild until it is gone.
  FDataControllerInfo->RemoveField(f);
  f->Free();
}

void TvqCustomDataController::RemoveField(TvqCustomDataField* AField) {
  // During destruction the parts below go as a whole, so taking the field out of each would be
  // wasted work.
  if (FDestroying) return;
  if (FRecordHandlesField == AField) FRecordHandlesField = nullptr;
  if (FKeyField == AField) FKeyField = nullptr;
  FFilters->RemoveItemByField(AField);
  FFilter->RemoveItemByField(AField);
  FSummary->RemoveItemByField(AField);
  if (FIncrementalSearchField == AField) {
    // The search is cancelled while its field is still set, and only then is the pointer cleared.
    FSearch->Cancel();
    FIncrementalSearchField = nullptr;
  }
  // However the field goes (the key field given up, the list cleared, a
  // field freed directly), no sorting or grouping list may keep it.
  FDataControllerInfo->RemoveField(AField);
}

void TvqCustomDataController::UpdateInternalKeyFields(const String& AKeyFieldName) {
  if (!AKeyFieldName.empty()) {
    // The key field is created at the first name and just renamed after that. An empty name gives
    // it up, and GetInternalRecordId returns Null from then on.
    if (!FKeyField) FKeyField = AddInternalField();
    FKeyField->SetFieldName(AKeyFieldName);
    return;
  }
  if (!FKeyField) return;
  TvqCustomDataField* f = FKeyField;
  // Cleared before the field is freed, so a record ID asked for during the removal gives Null and
  // does not read through the dying field.
  FKeyField = nullptr;
  f->Free();
  Change({TvqDataControllerChange::dccData});
}

String TvqCustomDataController::GetKeyFieldName() { return FKeyField ? FKeyField->FieldName() : String(); }

// ---- range checks -------------------------------------------------------------------------

void TvqCustomDataController::CheckItemRange(Integer AIndex) {
  if (AIndex < 0 || AIndex >= GetItemCount()) InvalidOperation(SvqItemIndexOutOfRange);
}

void TvqCustomDataController::CheckRecordRange(Integer ARecordIndex) {
  GetNewItemRecordIndex();
  if (ARecordIndex >= 0 && ARecordIndex < GetRecordCount()) return;
  // Of the negative indexes just two pass here: the new item record and the record saved by the
  // provider. Index 0 is an ordinary record and is refused when the storage is empty.
  if (ARecordIndex < 0 && ARecordIndex == FNewItemRecordIndex) return;
  if (ARecordIndex < 0 && ARecordIndex == FProvider->FSavedRecordIndex) return;
  InvalidOperation(SvqRecordIndexOutOfRange);
}

void TvqCustomDataController::CheckRange(Integer ARecordIndex, Integer AItemIndex) {
  CheckItemRange(AItemIndex);
  CheckRecordRange(ARecordIndex);
}

void TvqCustomDataController::CheckInternalRecordRange(Integer ARecordIndex) {
  // Called with the index of an internal record that is going. The first test is needed because 0
  // stands for no new item record, yet is also a real record index.
  if (ARecordIndex != 0 && ARecordIndex == FNewItemRecordIndex) FNewItemRecordIndex = 0;
}

Integer TvqCustomDataController::GetRecordCount() { return FDataStorage->RecordCount(); }

// ---- values and texts ---------------------------------------------------------------------------

Variant TvqCustomDataController::InternalGetStorageValue(Integer ARecordIndex, TvqCustomDataField* AField,
                                                         bool AStored) {
  TvqValueDef* vd = AField->ValueDef();
  // An Empty default is turned into Null, so callers meet a single form of no value.
  if (!vd) return AField->DefaultValue().IsEmpty() ? Variant::Null() : AField->DefaultValue();
  Variant v = ReadStorageValue(ARecordIndex, vd, AStored);
  // Sorting, grouping and summaries read through here too and so work with what the user sees:
  // with the format 0.00 a stored 2.346 is read as 2.35. The stored number itself keeps its full
  // precision.
  if (!v.IsNull() && !v.IsEmpty() && !AField->DisplayFormat().empty() && IsNumericFieldType(AField->GetFieldType()))
    return Variant(AField->RoundToDisplayFormat(v.AsDouble()));
  if (v.IsNull() || v.IsEmpty()) {
    // A record without a value reads as the field's default, which is returned as it is, without
    // rounding.
    const Variant& d = AField->DefaultValue();
    return d.IsEmpty() ? Variant::Null() : d;
  }
  return v;
}

Variant TvqCustomDataController::ReadStorageValue(Integer ARecordIndex, TvqValueDef* AValueDef, bool AStored) {
  // Numbers and dates of plain columns are read from their cells: every
  // summary and group pass reads each record's value this way.
  if (ARecordIndex >= 0 && ARecordIndex < FDataStorage->RecordCount() &&
      AValueDef->ValueSourceType() == TvqValueSourceType::vstNormal && AValueDef->ValueDefs() == FDataStorage->ValueDefs() &&
      AValueDef->Stored()) {
    TvqValueTypeClass t = AValueDef->ValueTypeClass();
    bool isFloat = t == TvqFloatValueType::ClassRef(), isDate = t == TvqDateTimeValueType::ClassRef();
    if (isFloat || isDate || t == TvqIntegerValueType::ClassRef()) {
      const uint8_t* cell = FDataStorage->NormalValueCell(ARecordIndex, AValueDef);
      // No cell means that the record has no value in this column.
      if (!cell) return Variant::Null();
      if (!isFloat && !isDate) {
        int32_t i;
        // Copied byte by byte because a cell need not be aligned for its type. An integer takes 4
        // bytes here, a float or date 8.
        std::memcpy(&i, cell, 4);
        return Variant(i);
      }
      double d;
      std::memcpy(&d, cell, 8);
      // Dates are held as doubles, so only the kind of Variant built from the bytes differs.
      return isDate ? Variant::FromDate(d) : Variant(d);
    }
  }
  // AStored makes a difference only on this path. For the plain columns above, both ways of
  // reading give the content of the cell.
  return AStored ? FDataStorage->GetStoredValue(ARecordIndex, AValueDef) : FDataStorage->GetValue(ARecordIndex, AValueDef);
}

Variant TvqCustomDataController::GetInternalValue(Integer ARecordIndex, TvqCustomDataField* AField) {
  return InternalGetStorageValue(ARecordIndex, AField, false);
}
// Goes straight to the storage and so passes by any override of GetInternalValue.
Variant TvqCustomDataController::GetStoredValue(Integer ARecordIndex, TvqCustomDataField* AField) {
  return InternalGetStorageValue(ARecordIndex, AField, true);
}
// Summaries and groups have entries of their own that end in GetInternalValue. An override there
// changes both, while an override here changes the summaries alone; ReadsOwnValue looks for
// exactly these two.
Variant TvqCustomDataController::DoGetFieldSummaryValue(Integer ARecordIndex, TvqCustomDataField* AField) {
  return GetInternalValue(ARecordIndex, AField);
}
Variant TvqCustomDataController::GetGroupValue(Integer ARecordIndex, TvqCustomDataField* AField) {
  return GetInternalValue(ARecordIndex, AField);
}

Variant TvqCustomDataController::GetValue(Integer ARecordIndex, Integer AItemIndex) {
  // The check happens at this entry. GetInternalValue does not repeat it, so code that calls it
  // directly must bring a valid index.
  CheckRange(ARecordIndex, AItemIndex);
  return GetInternalValue(ARecordIndex, FFields->Items(AItemIndex));
}

// The storage addresses its records without looking: an index it does
// not hold is refused here, before anything is read or written.
void TvqCustomDataController::CheckStorageRecord(Integer ARecordIndex) {
  // Internal records count downwards from -1: with three of them, -1 to -3 pass and -4 is refused.
  // This is wider than CheckRecordRange, which admits only two particular negative indexes.
  if (ARecordIndex >= 0 ? ARecordIndex < FDataStorage->RecordCount()
                        : -ARecordIndex <= FDataStorage->InternalRecordCount())
    return;
  InvalidOperation(SvqRecordIndexOutOfRange);
}

String TvqCustomDataController::GetDisplayText(Integer ARecordIndex, TvqCustomDataField* AField) {
  CheckStorageRecord(ARecordIndex);
  // A field without a value definition has no column in the storage and shows as empty text.
  return AField->ValueDef() ? FDataStorage->GetDisplayText(ARecordIndex, AField->ValueDef()) : String();
}
String TvqCustomDataController::GetInternalDisplayText(Integer ARecordIndex, TvqCustomDataField* AField) {
  return GetDisplayText(ARecordIndex, AField);
}
String TvqCustomDataController::GetFilterDisplayText(Integer ARecordIndex, Integer AItemIndex) {
  return GetDisplayText(ARecordIndex, FFields->Items(AItemIndex));
}
String TvqCustomDataController::GetIncrementalSearchText(Integer ARecordIndex, Integer AItemIndex) {
  return GetDisplayText(ARecordIndex, FFields->Items(AItemIndex));
}

Variant TvqCustomDataController::GetStoredDisplayText(Integer ARecordIndex, TvqCustomDataField* AField) {
  CheckStorageRecord(ARecordIndex);
  return Variant(AField->ValueDef() ? FDataStorage->GetStoredDisplayText(ARecordIndex, AField->ValueDef()) : String());
}

void* TvqCustomDataController::GetStoredTag(Integer ARecordIndex, TvqCustomDataField* AField) {
  return AField->ValueDef() ? FDataStorage->GetTag(ARecordIndex, AField->ValueDef()) : nullptr;
}

void TvqCustomDataController::SetStoredValue(Integer ARecordIndex, TvqCustomDataField* AField, const Variant& AValue) {
  // Writes without comparing and without posting a refresh, unlike SetValue. The record is noted,
  // and the caller decides when the rows are brought up to date.
  CheckStorageRecord(ARecordIndex);
  if (!AField->ValueDef()) return;
  FDataStorage->SetValue(ARecordIndex, AField->ValueDef(), AValue);
  // Internal records are not rows, so there is nothing to sort, filter or sum again for them.
  if (ARecordIndex >= 0) FDataControllerInfo->NoteChangedRecord(ARecordIndex);
}

void TvqCustomDataController::SetValue(Integer ARecordIndex, Integer AItemIndex, Variant& AValue) {
  CheckRange(ARecordIndex, AItemIndex);
  TvqCustomDataField* f = FFields->Items(AItemIndex);
  if (!f->ValueDef()) return;
  // Compared with what the storage holds, not with the rounded or default value GetValue would
  // return. Setting an equal value leaves no trace: nothing is noted, invalidated or posted.
  if (VarCompare(FDataStorage->GetValue(ARecordIndex, f->ValueDef()), AValue) == 0) return;
  FDataStorage->SetValue(ARecordIndex, f->ValueDef(), AValue);
  if (ARecordIndex >= 0) FDataControllerInfo->NoteChangedRecord(ARecordIndex);
  {
    // The footer follows the noted record; the invalidation is not news.
    TvqDataSummary* s = FSummary;
    // A counter and not a flag, so a nested call cannot lower it before the outer one is finished.
    if (s) ++s->FNotingRecords;
    auto noted = Finally([s] {
      if (s) --s->FNotingRecords;
    });
    InvalidateValues();
  }
  // The refresh is only posted. A loop that sets many cells therefore causes one pass through the
  // rows, when the message loop next runs.
  PostDHDataChange({TvqDHDataChange::ddFieldDataChanged});
}

void TvqCustomDataController::SetItemValues(const std::vector<Integer>& ARecords, Integer AItemIndex,
                                            const Variant& AValue, const String& AText) {
  if (ARecords.empty()) return;
  // Checks the item index and the first record before anything is written. The remaining records
  // are checked in the loop, each just before its own write.
  CheckRange(ARecords.front(), AItemIndex);
  TvqCustomDataField* f = FFields->Items(AItemIndex);
  TvqValueDef* vd = f->ValueDef();
  if (!vd) return;
  std::vector<Integer> changed;
  // True when the rows do not depend on this field. The new values then cannot move or hide a row,
  // and the summaries can be adjusted directly; otherwise the rows must be worked through again.
  const bool rowsStand = !FDataControllerInfo->RowsRead(f);
  {
    // The summaries follow the noted records; these invalidations are not news.
    TvqDataSummary* s = FSummary;
    if (s) ++s->FNotingRecords;
    auto noting = Finally([s] {
      if (s) --s->FNotingRecords;
    });
    // Texts are compared with what they are after a value set, not with
    // formatted texts cached before it.
    InvalidateValues();
    changed.reserve(ARecords.size());
    TvqDataStorage::TIntTextMemo memo;
    // Where the rows stand the summaries follow the records a block at a
    // time, while the block's records are still in the cache.
    size_t noted = 0;
    auto note = [&] {
      // Hands over only the records added since the last call. With 700 changed records, the call
      // after index 511 passes 512 of them and the final call the other 188.
      if (!rowsStand || !s || noted == changed.size()) return;
      s->NoteItemRecordsChanged(f, std::span<const Integer>(changed).subspan(noted));
      noted = changed.size();
    };
    for (size_t k = 0; k < ARecords.size(); ++k) {
      const Integer r = ARecords[k];
      CheckRecordRange(r);
      // The result tells whether the cell really changed. Internal records are written like the
      // others, but are not listed because they are not rows.
      if (FDataStorage->SetValueAndText(r, vd, AValue, AText, &memo) && r >= 0) changed.push_back(r);
      if (k % 512 == 511) note();
    }
    note();
    // The first invalidation came before the writes; this one drops whatever was cached from the
    // values before they were replaced.
    if (!changed.empty()) InvalidateValues();
  }
  if (changed.empty()) return;
  if (rowsStand) {
    // No message is posted on this path: the summaries already know the records and the rows keep
    // their places. Otherwise each record is noted and the posted refresh puts it where it now
    // belongs.
    FDataControllerInfo->NoteValuesSet();
  } else {
    for (Integer r : changed) FDataControllerInfo->NoteChangedRecord(r);
    PostDHDataChange({TvqDHDataChange::ddFieldDataChanged});
  }
}

void TvqCustomDataController::SetLoadedValues(TvqCustomDataField* AField, const std::vector<Variant>& AValues) {
  TvqValueDef* vd = AField ? AField->ValueDef() : nullptr;
  if (!vd) return;
  // The position in the vector is the record index. Surplus values are ignored and records beyond
  // the vector stay as they are: 10 values for 8 records fill all 8.
  const Integer records = std::min<Integer>(Integer(AValues.size()), FDataStorage->RecordCount());
  for (Integer r = 0; r < records; ++r) {
    const Variant& v = AValues[size_t(r)];
    // Empty means that nothing was supplied and the record keeps its value. Null is a value in its
    // own right and is written.
    if (v.IsEmpty()) continue;
    // No record is noted and no refresh is posted, so this suits filling data in before the rows
    // are built; otherwise the caller has to start the refresh.
    FDataStorage->SetValueAndText(r, vd, v, VarToStr(v), nullptr);
  }
  vd->InvalidateDisplayText();
}

// Tells whether a field's values come straight from this class, so that a caller may read cells
// directly without missing a derived controller's own calculation. The base class gives the same
// answer for each field.
bool TvqCustomDataController::ReadsOwnValue(TvqCustomDataField*, bool ASummary) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  if (Overrides<&TvqCustomDataController::GetInternalValue>(this)) return false;
  // An override of the summary reading matters only when the caller is after summary values; for
  // other uses it is passed over.
  return !ASummary || !Overrides<&TvqCustomDataController::DoGetFieldSummaryValue>(this);
#pragma GCC diagnostic pop
}

void TvqCustomDataController::SetDisplayText(Integer ARecordIndex, Integer AItemIndex, const String& AText) {
  CheckStorageRecord(ARecordIndex);
  TvqCustomDataField* f = FFields->Items(AItemIndex);
  if (!f->ValueDef()) return;
  // An unchanged text ends here, so giving back the text already stored neither notes the record
  // nor posts a refresh.
  if (FDataStorage->GetStoredDisplayText(ARecordIndex, f->ValueDef()) == AText) return;
  FDataStorage->SetDisplayText(ARecordIndex, f->ValueDef(), AText);
  if (ARecordIndex >= 0) FDataControllerInfo->NoteChangedRecord(ARecordIndex);
  PostDHDataChange({TvqDHDataChange::ddFieldDataChanged});
}

void TvqCustomDataController::InvalidateValues() {
  for (Integer i = 0; i < FFields->Count(); ++i) FFields->Items(i)->InvalidateValues();
}

Variant TvqCustomDataController::GetRecordId(Integer ARecordIndex) {
  CheckRecordRange(ARecordIndex);
  return GetInternalRecordId(ARecordIndex);
}

Variant TvqCustomDataController::GetInternalRecordId(Integer ARecordIndex) {
  // Without a key field a record has no ID, and callers get Null for each record.
  return FKeyField ? GetInternalValue(ARecordIndex, FKeyField) : Variant::Null();
}

Integer TvqCustomDataController::GetRecordIndex() {
  // With a data source the current record is where the provider stands; without one, the focused
  // row stands in for it.
  return FProvider->IsDataSource() ? FProvider->GetRecordIndex() : GetFocusedRecordIndex();
}

void TvqCustomDataController::GetGroupValues(Integer ARecordIndex, std::vector<Variant>& AValues) {
  TvqGroupingFieldList* g = FDataControllerInfo->GroupingFieldList();
  // Sized before the range test, so the caller can rely on one entry per grouping field. For two
  // grouping fields and a negative index the result is two Nulls.
  AValues.assign(size_t(g->Count()), Variant::Null());
  if (ARecordIndex < 0 || ARecordIndex >= GetRecordCount()) return;
  for (Integer i = 0; i < g->Count(); ++i) AValues[size_t(i)] = GetGroupValue(ARecordIndex, g->Items(i)->Field);
}

// ---- filtering support ------------------------------------------------------------------------

Variant TvqCustomDataController::GetFilterDataValue(Integer ARecordIndex, TvqCustomDataField* AField) {
  // Text fields are filtered by what they show, the others by their value brought to the filter's
  // type, so both sides of a condition can be compared.
  TgaFilterFieldType t = AField->GetFilterFieldType();
  if (t == TgaFilterFieldType::fdText) return Variant(GetInternalDisplayText(ARecordIndex, AField));
  return VariantAsFilterType(GetInternalValue(ARecordIndex, AField), t);
}

Variant TvqCustomDataController::VariantAsFilterType(const Variant& AValue, TgaFilterFieldType AType) {
  using enum TgaFilterFieldType;
  // Null becomes an empty text or the number 0, which makes a numeric condition for 0 accept
  // records without a value. Dates and the remaining types keep Null.
  if (AValue.IsNull()) {
    switch (AType) {
      case fdText: return Variant(String());
      case fdNumeric: return Variant(Integer(0));
      default: return AValue;
    }
  }
  switch (AType) {
    case fdText:
      return Variant(VarToStr(AValue));
    case fdNumeric: {
      TVarType vt = AValue.VType();
      // Lists the kinds that have to go through text to become a number. Real numbers, and dates
      // as well, leave unchanged at the next line.
      bool textual = vt == varOleStr || vt == varDispatch || vt == varError || vt == varBoolean ||
                     vt == varUnknown || vt == varString || vt == varAny || (vt & varArray) || (vt & varByRef);
      if (!textual) return AValue;
      double d = 0;
      String text;
      try {
        // Not every Variant has a text form; one that fails to convert counts as 0, so a single
        // odd value does not stop the filtering.
        text = VarToStr(AValue);
      } catch (const Exception&) {
        return Variant(Integer(0));
      }
      // A text of 12 gives the number 12 and a text of abc gives 0. Booleans are never parsed and
      // give 0 as well.
      if (vt != varBoolean && TryStrToFloat(text, d)) return Variant(d);
      return Variant(Integer(0));
    }
    case fdDatetime: {
      if (AValue.VType() == varDate) return AValue;
      if (AValue.IsNumeric()) {
        double d = AValue.AsDouble();
        // A number this close to zero counts as no date, where FromDate would give the first day
        // of the calendar.
        if (std::abs(d) <= 1e-10) return Variant::Null();
        return Variant::FromDate(d);
      }
      TDateTime dt = 0;
      // Text that is no date and values without a text form both end as Null, so the exception is
      // dropped here on purpose.
      try {
        if (TryStrToDate(VarToStr(AValue), dt)) return Variant::FromDate(dt);
      } catch (const Exception&) {
      }
      return Variant::Null();
    }
    default:
      return AValue;
  }
}

String TvqCustomDataController::GetFilterItemFieldCaption(TvqCustomDataField* AField) { return AField->FieldName(); }
String TvqCustomDataController::GetFilterItemFieldName(TvqCustomDataField* AField) { return AField->FieldName(); }

bool TvqCustomDataController::DoFilterRecord(Integer ARecordIndex) {
  // Starts as true: without a handler each record passes, and a handler has to act only when it
  // wants to reject one.
  bool accept = true;
  if (FOnFilterRecord) FOnFilterRecord(this, ARecordIndex, accept);
  return accept;
}

void TvqCustomDataController::SetOnFilterRecord(TvqDataFilterRecordEvent AValue) {
  if (AValue == FOnFilterRecord) return;
  FOnFilterRecord = AValue;
  // Another handler may let other records through, so the filter has to run again even though its
  // conditions are the same.
  FFilter->Changed();
}

TvqDataFilterCriteria* TvqCustomDataController::CreateFilter() {
  TvqDataFilterCriteria* f = GetFilterCriteriaClass()(this);
  // Listing the filter in FFilters lets RemoveField reach it and drop the conditions of a field
  // that goes.
  FFilters->Add(f);
  return f;
}

ComPtr<IgaFilterList> TvqCustomDataController::CreateFilterListIntf(TvqFilterCriteriaItemList* /*AItemList*/) {
  return nullptr;
}

void TvqCustomDataController::SetOptions(TvqDataControllerOptions AValue) {
  if (AValue == FOptions) return;
  bool disFilterToggled = AValue.Contains(TvqDataControllerOption::dcoDisFilter) !=
                          FOptions.Contains(TvqDataControllerOption::dcoDisFilter);
  FOptions = AValue;
  // Switching this option can change which rows are shown, so the focus is examined in the coming
  // pass, just as after a filter change. Other options need only the refresh.
  if (disFilterToggled) FCheckFocusingAfterFilterNeeded = true;
  Refresh();
}

// ---- comparison ---------------------------------------------------------------------------------

Integer TvqCustomDataController::CompareByField(Integer ARecordIndex1, Integer ARecordIndex2,
                                                TvqCustomDataField* AField) {
  bool byEvent = OnCompare.Assigned() && !AField->IsInternal();
  if (byEvent || IsConversionNeededForCompare(AField)) {
    Variant v1 = GetComparedValue(ARecordIndex1, AField);
    Variant v2 = GetComparedValue(ARecordIndex2, AField);
    if (OnCompare) {
      Integer result = 0;
      OnCompare(this, ARecordIndex1, ARecordIndex2, AField->Index(), v1, v2, result);
      return result;
    }
    // Two strings follow the collation options. A string against a Null, or any other pair, is
    // left to VarCompare.
    if (v1.IsStr() && v2.IsStr()) return StringCompare(v1, v2);
    return VarCompare(v1, v2);
  }
  // The quick way for plain columns: the storage compares its own data and no Variants are built,
  // which counts when a sort makes very many comparisons.
  return NativeCompare(ARecordIndex1, ARecordIndex2, AField);
}

Integer TvqCustomDataController::StringCompare(const Variant& V1, const Variant& V2) {
  bool caseInsensitive = HasOption(TvqDataControllerOption::dcoCaseInsensitive);
  // Uses the order of the system language, with or without regard to case.
  if (HasOption(TvqDataControllerOption::dcoAnsiSort)) {
    String a = VarToStr(V1), b = VarToStr(V2);
    return caseInsensitive ? AnsiCompareText(a, b) : AnsiCompareStr(a, b);
  }
  // With neither option set, strings are compared as they stand.
  if (!caseInsensitive) return VarCompare(V1, V2);
  // Ignoring case without the language order works on the upper-case forms: abc and ABD become ABC
  // and ABD, which gives -1.
  int c = CompareStr(AnsiUpperCase(VarToStr(V1)), AnsiUpperCase(VarToStr(V2)));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Integer TvqCustomDataController::NativeCompare(Integer ARecordIndex1, Integer ARecordIndex2,
                                               TvqCustomDataField* AField) {
  // Without a value definition there is nothing to compare, so the two records count as equal.
  return AField->ValueDef() ? FDataStorage->CompareRecords(ARecordIndex1, ARecordIndex2, AField->ValueDef()) : 0;
}

Integer TvqCustomDataController::CompareRecords(Integer ARecordIndex1, Integer ARecordIndex2,
                                                const TvqDataSortInfo& ASortInfo) {
  Integer c = CompareByField(ARecordIndex1, ARecordIndex2, ASortInfo.Field);
  // The sign is turned case by case because negating the smallest integer would overflow. The
  // result is then one of -1, 0 and 1.
  if (ASortInfo.SortOrder == TvqDataSortOrder::soDescending) c = c < 0 ? 1 : (c > 0 ? -1 : 0);
  return c;
}

Integer TvqCustomDataController::CompareEqualRecords(Integer ARecordIndex1, Integer ARecordIndex2) {
  // Breaks ties by record index, so two different records never compare as equal and the order
  // comes out the same each time, whatever sorting method is used.
  return CompareIntegers(ARecordIndex1, ARecordIndex2);
}

Variant TvqCustomDataController::GetComparedValue(Integer ARecordIndex, TvqCustomDataField* AField) {
  // With a positive flag the value is taken in its filter form, which makes a text field compare
  // by its display text.
  return AField->FNeedConversionFlag > 0 ? GetFilterDataValue(ARecordIndex, AField)
                                         : GetInternalValue(ARecordIndex, AField);
}

bool TvqCustomDataController::IsConversionNeededForCompare(TvqCustomDataField* AField) {
  // The flag has three states: above zero yes, below zero no, and zero undecided. A decided flag
  // saves the tests below on each comparison.
  if (AField->FNeedConversionFlag != 0) return AField->FNeedConversionFlag > 0;
  return AField->NeedConversion() || IsStringConversionNeeded(AField) || IsSortByDisplayTextNeeded(AField);
}

bool TvqCustomDataController::IsStringConversionNeeded(TvqCustomDataField* AField) {
  // The collation options can change the result only for columns whose definition asks for
  // conversion; others stay with the quick comparison.
  return (HasOption(TvqDataControllerOption::dcoAnsiSort) || HasOption(TvqDataControllerOption::dcoCaseInsensitive)) &&
         AField->ValueDef() && AField->ValueDef()->IsNeedConversion();
}

bool TvqCustomDataController::IsSortByDisplayTextNeeded(TvqCustomDataField* AField) {
  // A record search compares values, since two records may show the same text and still differ.
  // Internal fields have no column that could ask for sorting by text.
  if (FInternalFindRecord || AField->IsInternal()) return false;
  return GetItemSortByDisplayText(AField->Index(), HasOption(TvqDataControllerOption::dcoSortByDisplayText));
}

bool TvqCustomDataController::IsFilterItemSortByDisplayText(Integer AItemIndex) {
  // Passes true as the default, where IsSortByDisplayTextNeeded passes the controller's option, so
  // an item without its own setting may answer differently here.
  if (GetItemSortByDisplayText(AItemIndex, true)) return true;
  if (!HasOption(TvqDataControllerOption::dcoAnsiSort)) return false;
  TvqValueDef* vd = FFields->Items(AItemIndex)->ValueDef();
  return vd && vd->IsNeedConversion();
}

// ---- locating ------------------------------------------------------------------------------------

Integer TvqCustomDataController::LocateRecordIndex() {
  // The source's row is read into a temporary internal record, and the ordinary records are
  // searched for one with the same key. Leaving the scope frees that record again.
  TOwned<TvqDataControllerKeyLocateObject> locate(Create<TvqDataControllerKeyLocateObject>(this));
  // Without a key field the field list stays empty, and the search returns -1.
  if (FKeyField) locate->AddField(FKeyField);
  TOwned<TvqValueDefReader> reader(GetValueDefReaderClass()(this));
  locate->ReadData(reader.get());
  return locate->FindRecordIndex();
}

Integer TvqCustomDataController::FindRecordByFields(Integer ARecordIndex,
                                                    const std::vector<TvqCustomDataField*>& AFields) {
  // Needed because with no fields to compare the first record would count as a match.
  if (AFields.empty()) return -1;
  // The comparisons below rely on the set-up made for sorting, and the guard takes it back on each
  // way out, including a match in the middle of the loop.
  FDataControllerInfo->PrepareSorting();
  auto guard = Finally([this] { FDataControllerInfo->UnprepareSorting(); });
  // Goes through the records in storage order and returns the first match, so the time grows with
  // the number of records.
  for (Integer r = 0; r < GetRecordCount(); ++r) {
    bool match = true;
    for (TvqCustomDataField* f : AFields)
      if (CompareByField(r, ARecordIndex, f) != 0) {
        match = false;
        break;
      }
    if (match) return r;
  }
  return -1;
}

Integer TvqCustomDataController::FindGroupRecord(Integer ARecordIndex, Integer ALevelCount) {
  TvqCustomDataControllerInfo* info = FDataControllerInfo;
  // A binary search over the row engine's record list, which must be ordered by the grouping
  // levels compared here. An empty list gives a high of -1 and skips the loop.
  Integer low = 0, high = info->GetInternalRecordCount() - 1;
  while (low <= high) {
    // Written this way so that the sum of two large indexes cannot overflow. For 0 and 7 the
    // middle is 3.
    Integer middle = low + (high - low) / 2;
    Integer r = info->GetInternalRecordIndex(middle);
    Integer c = 0;
    for (Integer level = 0; level < ALevelCount && c == 0; ++level) c = info->CompareGroupRecords(r, ARecordIndex, level);
    // Gives some record of the group, not necessarily its first. With a level count of 0 nothing
    // is compared and the first middle is returned.
    if (c == 0) return r;
    if (c < 0) low = middle + 1;
    else high = middle - 1;
  }
  return -1;
}

TvqDataControllerLocateObject::~TvqDataControllerLocateObject() { Clear(); }

// May be called repeatedly: once the index is 0 there is nothing left to free. The controller may
// also be missing.
void TvqDataControllerLocateObject::Clear() {
  TvqDataStorage* s = FDataController ? FDataController->DataStorage() : nullptr;
  // The slot is freed for the next internal record (a load may have
  // cleared every internal record already).
  if (FInternalRecordIndex != 0 && s && -FInternalRecordIndex <= s->InternalRecordCount())
    s->DeleteRecord(FInternalRecordIndex);
  FInternalRecordIndex = 0;
}

void TvqDataControllerLocateObject::ReadData(TvqValueDefReader* AReader) {
  // The internal record is made at the first read and used again by later ones, so one object
  // takes up one slot however often it reads.
  if (FInternalRecordIndex == 0) FInternalRecordIndex = FDataController->DataStorage()->AddInternalRecord();
  FDataController->BeginReadRecord();
  auto guard = Finally([this] { FDataController->EndReadRecord(); });
  FDataController->DataStorage()->ReadRecord(FInternalRecordIndex, AReader);
}

Integer TvqDataControllerKeyLocateObject::FindRecordIndex() {
  // Nothing has been read yet, so there is no record to compare with.
  if (FInternalRecordIndex == 0) return -1;
  // The compared record has a negative index and the search covers indexes from 0 up, so it cannot
  // find itself.
  return FDataController->FindRecordByFields(FInternalRecordIndex, FFields);
}

// ---- default currency format ----------------------------------------------------------------------

String DefaultCurrencyDisplayFormat() {
  String number = CurrencyDecimals > 0 ? String(size_t(GCurrencyDecimals), '0') : String();
  // With two decimals this gives ,0.00 and with none ,0. where the comma asks for thousands
  // separators.
  number = ",0." + number;
  String text;
  const String& cur = GCurrencyString;
  for (size_t i = 0; i < cur.size(); ++i) {
    // A two-byte character is copied as a pair, so its second byte is never examined as a
    // character of its own. The extra step of i skips that byte.
    if (GBKCharLength(cur, i) == 2) {
      text += cur.substr(i, 2);
      ++i;
      continue;
    }
    const char c = cur[i];
    // Comma and point have a meaning in a number format, so inside the currency text they are
    // quoted: kr. becomes kr'.' and appears literally.
    if (c == ',' || c == '.') text += String("'") + char(c) + "'";
    else text += char(c);
  }
  if (text.empty()) return number;
  // Places the currency text before or after the number, directly or with a space. With $ and two
  // decimals, 0 gives $,0.00 and 3 gives ,0.00 $.
  switch (GCurrencyFormat) {
    case 0: return text + number;
    case 1: return number + text;
    case 2: return text + " " + number;
    case 3: return number + " " + text;
    default: return number;
  }
}

// ---- rows -----------------------------------------------------------------------------------------

Integer TvqCustomDataController::GetRowCount() { return FDataControllerInfo->GetRowCount(); }
TvqRowInfo TvqCustomDataController::GetRowInfo(Integer ARowIndex) { return FDataControllerInfo->GetRowInfo(ARowIndex); }
Integer TvqCustomDataController::GetRowIndexByRecordIndex(Integer ARecordIndex, bool AMakeVisible) {
  // Checked here, so a record index that does not exist raises an error and is not passed on as a
  // search that finds nothing.
  CheckRecordRange(ARecordIndex);
  return FDataControllerInfo->GetRowIndexByRecordIndex(ARecordIndex, AMakeVisible);
}
Integer TvqCustomDataController::GetNearestRowIndex(Integer ARowIndex) {
  return FDataControllerInfo->GetNearestRowIndex(ARowIndex);
}
Integer TvqCustomDataController::GetFilteredRecordCount() { return FDataControllerInfo->GetInternalRecordCount(); }
// Turns a place in the filtered and sorted list into a record index. GetFilteredIndexByRecordIndex
// goes the other way and gives -1 for a record the filter hides.
Integer TvqCustomDataController::GetFilteredRecordIndex(Integer AIndex) {
  return FDataControllerInfo->GetInternalRecordIndex(AIndex);
}
Integer TvqCustomDataController::GetFilteredIndexByRecordIndex(Integer ARecordIndex) {
  return FDataControllerInfo->GetInternalRecordListIndex(ARecordIndex);
}
Integer TvqCustomDataController::GetRecordListCount() { return FDataControllerInfo->GetInternalRecordCount(); }
Integer TvqCustomDataController::GetRecordListIndex(Integer AIndex) {
  return FDataControllerInfo->GetInternalRecordIndex(AIndex);
}
Integer TvqCustomDataController::GetInternalRecordIndex(Integer AIndex) {
  // Lets the row engine work in pending changes first. GetRecordListIndex reads the same list
  // without this step.
  FDataControllerInfo->CheckChanges();
  return FDataControllerInfo->GetInternalRecordIndex(AIndex);
}
bool TvqCustomDataController::IsValidRowIndex(Integer ARowIndex) { return ARowIndex >= 0 && ARowIndex < GetRowCount(); }
bool TvqCustomDataController::IsEOF() {
  Integer n = GetRowCount();
  // Having no rows counts as the end; otherwise the focus must be on the last row.
  return n == 0 || GetFocusedRowIndex() == n - 1;
}
Integer TvqCustomDataController::GetLastRecordIndex() {
  Integer n = GetRowCount();
  return n == 0 ? -1 : GetRowInfo(n - 1).RecordIndex;
}
void TvqCustomDataController::SwapRow(Integer ARowIndex1, Integer ARowIndex2) {
  FDataControllerInfo->SwapRow(ARowIndex1, ARowIndex2);
}

// ---- changes -----------------------------------------------------------------------------------------

void TvqCustomDataController::BeginUpdate() { FDataControllerInfo->BeginUpdate(); }

void TvqCustomDataController::EndUpdate() {
  // The lock is released before the check, because CheckChanges returns while the count is above
  // zero. Nested pairs therefore leave the work to the outermost one.
  FDataControllerInfo->EndUpdate();
  CheckChanges();
}

void TvqCustomDataController::BeginFullUpdate() { BeginUpdate(); }
void TvqCustomDataController::EndFullUpdate() { EndUpdate(); }

Integer TvqCustomDataController::GetLockCount() const {
  // The parts are created and freed one by one, so the count may be asked for without a row
  // engine; it is then 0.
  return FDataControllerInfo ? FDataControllerInfo->LockCount() : 0;
}

void TvqCustomDataController::Change(TvqDataControllerChanges AChanges) {
  // Flags only add up, so several changes under one lock lead to one Update that covers them all.
  FChanges += AChanges;
  CheckChanges();
}

void TvqCustomDataController::CheckChanges() {
  // A pending structure change alone does not get past this line; it waits until some flag is set
  // in FChanges.
  if (GetLockCount() > 0 || FChanges.Empty() || FDestroying) return;
  if (FStructureChanged) {
    // Must be cleared before the call, since UpdateStorage skips loading while it is set, and the
    // nested CheckChanges would come back here again.
    FStructureChanged = false;
    LayoutChanged({});
  }
  Update();
}

void TvqCustomDataController::Update() {
  using enum TvqDataControllerChange;
  TvqDataControllerChanges changes = FChanges;
  // Cleared before anything is sent. A change made by a handler is then collected for the next
  // Update and not wiped out at the end of this one.
  FChanges = {};
  // A data notification makes the control take up everything anew, so a layout notification on top
  // of it would be redundant.
  if (changes.Contains(dccData)) DataNotification();
  else if (changes.Contains(dccLayout) || changes.Contains(dccDetail)) LayoutNotification();
  if (changes.Contains(dccSummary)) SummaryNotification();
  if (changes.Contains(dccFocus)) FocusedNotification();
  if (changes.Contains(dccSelection)) SelectionNotification();
  if (changes.Contains(dccGrouping)) DoGroupingChanged();
  if (changes.Contains(dccSorting)) DoSortingChanged();
  if (OnDataChangedEvent) OnDataChangedEvent(this, changes);
}

void TvqCustomDataController::SaveKeys() {
  // Only the first of nested calls takes the lock, and the matching last RestoreKeys gives it
  // back, so the two must be called in pairs.
  if (FSaveObjectLockCount++ == 0) BeginUpdate();
}

void TvqCustomDataController::RestoreKeys() {
  if (--FSaveObjectLockCount != 0) return;
  auto guard = Finally([this] { EndUpdate(); });
  // Done while the lock is still held, so changes from the trimmed selection and bookmark go out
  // with everything else when the guard ends it.
  CheckSelectedCount(-1);
}

void TvqCustomDataController::Refresh() {
  BeginUpdate();
  auto guard = Finally([this] { EndUpdate(); });
  // Only asks the row engine to rebuild its rows; the stored data is not read again.
  FDataControllerInfo->Refresh();
}

void TvqCustomDataController::FilterChanged() {
  // Set before the refresh, which is the pass that looks at it.
  FCheckFocusingAfterFilterNeeded = true;
  // An edit is given up first, because its record may be among those the new filter hides.
  Cancel();
  Refresh();
  // Can be decided only after the refresh, since a bookmark on a record that is now filtered out
  // is dropped.
  CheckBookmarkValid(-1);
  CorrectPrevSelectionChangedInfo();
}

void TvqCustomDataController::DataChanged(TvqDataChange AKind, Integer /*AItemIndex*/, Integer /*ARecordIndex*/) {
  switch (AKind) {
    case TvqDataChange::dcTotal:
      // The whole content may have changed, so the storage is loaded again. The kinds below leave
      // the stored data alone and rebuild only the rows.
      UpdateStorage(false);
      break;
    case TvqDataChange::dcNew:
    case TvqDataChange::dcDeleted:
      // The row engine is told about the focused record before the rows are rebuilt, because
      // adding or removing a record can change what the old index stands for.
      FDataControllerInfo->FocusedRecordChanged(false);
      Refresh();
      break;
    default:
      Refresh();
  }
}

// Called after records were noted (or the summary dropped what it
// followed itself): the footer goes on following the noted records.
void TvqCustomDataController::SummaryChanged(bool ARedrawOnly) { FDataControllerInfo->SummaryNeeded(ARedrawOnly); }

void TvqCustomDataController::NotifyControl(TvqUpdateControlInfo* AInfo) {
  FInNotifyControl = true;
  // Takes over AInfo and frees it even when the control throws, so callers can pass a newly
  // created object and forget it.
  auto guard = Finally([this, AInfo] {
    AInfo->Free();
    FInNotifyControl = false;
  });
  UpdateControl(AInfo);
}

void TvqCustomDataController::UpdateControl(TvqUpdateControlInfo* AInfo) {
  if (OnUpdateControl) OnUpdateControl(AInfo);
}

void TvqCustomDataController::ResetDataChangeInfo() { FDataChangeInfo = TvqDataChangeInfo{}; }

void TvqCustomDataController::DataNotification() {
  // The description of the change serves one notification only. Resetting it in a guard keeps it
  // from leaking into the next one after an exception.
  auto guard = Finally([this] { ResetDataChangeInfo(); });
  TvqDataChangeInfo info = FDataChangeInfo;
  // Widens an incomplete description: a field change without an item becomes a record change, and
  // one without a record becomes a total change. Item 2 with record -1 thus ends as dcTotal.
  if (info.Kind == TvqDataChange::dcField && info.ItemIndex == -1) info.Kind = TvqDataChange::dcRecord;
  // The number -1 is ambiguous: it means no record, but is also the index of the first internal
  // record. If the new item record has it, the record is known and the kind stays.
  if ((info.Kind == TvqDataChange::dcField || info.Kind == TvqDataChange::dcRecord) && info.RecordIndex == -1 &&
      !(FNewItemRecordIndex != 0 && info.RecordIndex == FNewItemRecordIndex))
    info.Kind = TvqDataChange::dcTotal;
  // Stored back so that the listeners, called from DoDataChanged, see the same kind the control
  // was given.
  FDataChangeInfo = info;
  NotifyControl(Create<TvqDataChangedInfo>(info.Kind, info.ItemIndex, info.RecordIndex));
  DoDataChanged();
}

void TvqCustomDataController::LayoutNotification() { NotifyControl(Create<TvqLayoutChangedInfo>()); }
void TvqCustomDataController::SummaryNotification() { NotifyControl(Create<TvqSummaryChangedInfo>()); }

void TvqCustomDataController::FocusedNotification() {
  TvqCustomDataControllerInfo* info = FDataControllerInfo;
  TvqDataFocusingInfo* prev = info->FPrevFocusingInfo;
  TvqDataFocusingInfo* cur = info->FFocusingInfo;
  // The old focus becomes the current one only after the notifications, which need both to name
  // where the focus came from and where it went.
  auto copy = Finally([prev, cur] { prev->Assign(cur); });
  if (prev->RowIndex() != cur->RowIndex())
    NotifyControl(Create<TvqFocusedRowChangedInfo>(prev->RowIndex(), cur->RowIndex()));
  Integer prevRecord = prev->RecordIndex(), record = info->GetFocusedRecordIndex();
  // No record before and none now is normally no news. The flag overrides this when the new item
  // row lost the focus, a change the record indexes do not show.
  if (prevRecord < 0 && record < 0 && !prev->FChangedFlag) return;
  NotifyControl(Create<TvqFocusedRecordChangedInfo>(prevRecord, record, prev->RowIndex(), cur->RowIndex(),
                                                    info->NewItemRowFocusingChanged()));
}

void TvqCustomDataController::SelectionNotification() {
  Integer s = GetSelectedCount();
  FSelectionChangedInfo.SelectedCount = s;
  // Two rows are named only when at most one row was selected before and at most one is now:
  // moving from row 3 to row 7 gives 3 and 7. With more rows on either side both stay -1.
  Integer row1 = -1, row2 = -1;
  if (s <= 1) {
    FSelectionChangedInfo.RowIndex = s == 1 ? GetSelectedRowIndex(0) : -1;
    if (FPrevSelectionChangedInfo.SelectedCount <= 1) {
      row1 = FPrevSelectionChangedInfo.SelectedCount == 1 ? FPrevSelectionChangedInfo.RowIndex : -1;
      row2 = FSelectionChangedInfo.RowIndex;
    }
  }
  // Copied after the notification, which compares the new state with the old one.
  auto copy = Finally([this] { FPrevSelectionChangedInfo = FSelectionChangedInfo; });
  NotifyControl(TvqSelectionChangedInfo::CreateEx(row1, row2));
}

bool TvqCustomDataController::IsDataChangedListenersExist() {
  return OnDataChanged.Assigned() || OnRecordChanged.Assigned() || !FDataChangedListeners.empty();
}

void TvqCustomDataController::DoDataChanged() {
  // Handlers are not called while the controller or its owner is being destroyed, as they might
  // reach into objects that are already gone.
  if (IsDestroying() || (Owner() && Owner()->IsDestroying()) || !IsDataChangedListenersExist()) return;
  if (IsLoading()) {
    // Remembers that an event was held back during loading; the next event that does go out clears
    // it.
    FDataChangedFlag = true;
    return;
  }
  FDataChangedFlag = false;
  NotifyDataChangedListeners();
}

void TvqCustomDataController::NotifyDataChangedListeners() {
  const TvqDataChangeInfo& info = FDataChangeInfo;
  // The record event needs a known record, and here too -1 counts as one when it is the index of
  // the new item record. The general event and the listeners follow in any case.
  if ((info.Kind == TvqDataChange::dcField || info.Kind == TvqDataChange::dcRecord) &&
      (info.RecordIndex != -1 || (FNewItemRecordIndex != 0 && info.RecordIndex == FNewItemRecordIndex)) &&
      OnRecordChanged)
    OnRecordChanged(this, info.RecordIndex, info.ItemIndex);
  if (OnDataChanged) OnDataChanged(this);
  for (const TNotifyEvent& e : FDataChangedListeners) e(this);
}

// ---- deferred changes ------------------------------------------------------------------------------

void TvqCustomDataController::PostDHDataChange(TvqDHDataChanges AChanges) {
  if (FDestroying) return;
  FDHDataChanges += AChanges;
  // One message at most is under way: while the flag is up, further changes are only added to the
  // set. When posting fails the flag stays down, and the next call tries again.
  if (!FDHDataChanging && FDelayWnd && Sys().PostMessage(FDelayWnd, CM_DHDataChange, 0, 0)) FDHDataChanging = true;
}

void TvqCustomDataController::DelayWndProc(TMessage& AMessage) {
  if (AMessage.Msg != CM_DHDataChange) return;
  // Lowered before the work, so a change asked for during the processing can post a message of its
  // own.
  FDHDataChanging = false;
  ProcessDHChange(FDHDataChanges);
}

void TvqCustomDataController::ProcessDHChange(TvqDHDataChanges AChanges) {
  using enum TvqDHDataChange;
  if (AChanges.Empty()) return;
  // Keeps only what is still pending, because a flag may have been taken back since it was asked
  // for, as UpdateItems does with ddUpdateFields.
  AChanges = AChanges * FDHDataChanges;
  // Taken off before the work begins, so the same change requested again in the meantime is not
  // lost.
  FDHDataChanges -= AChanges;
  if (AChanges.Empty()) return;
  if (AChanges.Contains(ddUpdateFields)) {
    // Rebuilding the fields ends with a complete filter change, which refreshes all rows. The
    // other flags taken with it need no step of their own.
    InternalUpdateFields();
    InvalidateValues();
    FilterChanged();
    // The filter change recalculated the summaries; what the rebuilt
    // fields asked for meanwhile is done.
    FDHDataChanges.Exclude(ddSummaryChanged);
    return;
  }
  BeginUpdate();
  auto guard = Finally([this] { EndUpdate(); });
  DoProcessDHChanges(AChanges);
  // Set while the lock is still held, so the row engine finds it when the guard ends the update.
  if (AChanges.Contains(ddFieldDataChanged))
    FDataControllerInfo->FChanges.Include(TvqDbDataControllerChange::dcicChangeRecord);
}

void TvqCustomDataController::DoProcessDHChanges(TvqDHDataChanges AChanges) {
  // The changed records come first, so the summary is asked for once the rows are up to date.
  if (AChanges.Contains(TvqDHDataChange::ddFieldDataChanged)) FDataControllerInfo->RefreshChangedRecords();
  if (AChanges.Contains(TvqDHDataChange::ddSummaryChanged)) SummaryChanged(false);
}

// ---- focus -----------------------------------------------------------------------------------------

Integer TvqCustomDataController::GetFocusedRowIndex() { return FDataControllerInfo->GetFocusedRowIndex(); }
Integer TvqCustomDataController::GetFocusedRecordIndex() { return FDataControllerInfo->GetFocusedRecordIndex(); }

bool TvqCustomDataController::ChangeFocusedRowIndex(Integer ARowIndex) {
  FDataControllerInfo->SetFocusedRowIndex(ARowIndex);
  // This class accepts each row; the result leaves room for a derived controller that can refuse.
  return true;
}

void TvqCustomDataController::ChangeFocusedRecordIndex(Integer ARecordIndex) {
  // Asks for the row to be made visible, so a record inside a collapsed group can be focused as
  // well.
  ChangeFocusedRowIndex(GetRowIndexByRecordIndex(ARecordIndex, true));
}

void TvqCustomDataController::CheckFocusedRow() {
  if (GetFocusedRowIndex() == -1) ChangeFocusedRowIndex(0);
}

void TvqCustomDataController::CheckFocusRowValid() {
  // Does nothing under a lock, when the rows may still change. Otherwise a missing focus moves to
  // the last row.
  if (GetLockCount() != 0 || GetFocusedRecordIndex() != -1) return;
  Integer n = GetRowCount();
  if (n > 0) ChangeFocusedRowIndex(n - 1);
}

void TvqCustomDataController::CheckNearestFocusRow() {
  // Without a remembered record the general rule applies. A remembered one beyond the end of the
  // storage is ignored and the focus stays as it is.
  if (FNearestRecordIndex == -1) CheckFocusRowValid();
  else if (FNearestRecordIndex < GetRecordCount()) ChangeFocusedRecordIndex(FNearestRecordIndex);
}

void TvqCustomDataController::UpdateFocused() {
  // When the provider moves because a row is being focused, taking the focus from the provider
  // again would disturb the move under way.
  if (FProvider->LocateCount() > 0 && FDataControllerInfo->FocusingFlag()) return;
  FDataControllerInfo->RefreshFocused();
}

void TvqCustomDataController::DataScrolled(Integer /*ADistance*/) { UpdateFocused(); }

bool TvqCustomDataController::CanFocusRecord(Integer ARecordIndex) {
  // Leaving the edited record posts the edit, and an exception from Post keeps the focus where it
  // is. A provider with a data source is left out of this rule.
  if (!FProvider->IsDataSource() && FProvider->IsEditing() && ARecordIndex != FProvider->FEditingRecordIndex) Post();
  return true;
}

void TvqCustomDataController::ResetNewItemRowFocused() {
  // The flag gets the change past the test in FocusedNotification, which would otherwise ignore a
  // step between two states without an ordinary record.
  if (FNewItemRowFocused) FDataControllerInfo->FPrevFocusingInfo->FChangedFlag = true;
  FNewItemRowFocused = false;
}

// ---- selection ---------------------------------------------------------------------------------------

Integer TvqCustomDataController::GetSelectedCount() {
  if (FMultiSelect) return FDataControllerInfo->GetSelectedCount();
  // Without multiple selection nothing is stored: the focused row is the selection, as long as
  // FFocusedSelected allows it.
  return FFocusedSelected && GetFocusedRowIndex() != -1 ? 1 : 0;
}

Integer TvqCustomDataController::GetSelectedRowIndex(Integer AIndex) {
  if (FMultiSelect) return FDataControllerInfo->GetSelectedRowIndex(AIndex);
  return AIndex == 0 && FFocusedSelected ? GetFocusedRowIndex() : -1;
}

bool TvqCustomDataController::IsRowSelected(Integer ARowIndex) {
  if (FMultiSelect) return FDataControllerInfo->IsRowSelected(ARowIndex);
  return FFocusedSelected && ARowIndex == GetFocusedRowIndex();
}

void TvqCustomDataController::ChangeRowSelection(Integer ARowIndex, bool ASelection) {
  // Ignored in single mode, where the selection follows the focus.
  if (FMultiSelect) FDataControllerInfo->ChangeRowSelection(ARowIndex, ASelection);
}

void TvqCustomDataController::ClearSelection() { FDataControllerInfo->ClearSelection(); }

void TvqCustomDataController::SelectRows(Integer AFrom, Integer ATo) {
  if (!FMultiSelect) return;
  // Accepts the bounds in either order and includes both: 5 and 2 select the rows 2 to 5. The lock
  // turns them into one notification.
  if (AFrom > ATo) std::swap(AFrom, ATo);
  BeginUpdate();
  auto guard = Finally([this] { EndUpdate(); });
  for (Integer r = AFrom; r <= ATo; ++r) ChangeRowSelection(r, true);
}

void TvqCustomDataController::SetMultiSelect(bool AValue) {
  if (AValue == FMultiSelect) return;
  FMultiSelect = AValue;
  FFocusedSelected = true;
  {
    BeginUpdate();
    auto guard = Finally([this] { EndUpdate(); });
    if (!AValue) ClearSelection();
    else if (GetFocusedRowIndex() != -1) ChangeRowSelection(GetFocusedRowIndex(), true);
  }
  // Summaries over selected records depend on what counts as selected, so they are recalculated
  // once the new mode is settled.
  if (FSummary->Options().Contains(TvqSummaryOption::soSelectedRecords)) FSummary->Changed(false);
}

void TvqCustomDataController::SyncSelected(bool ASelected) {
  if (!IsFocusedSelectedMode() || ASelected == FFocusedSelected) return;
  FFocusedSelected = ASelected;
  Integer row = GetFocusedRowIndex();
  if (row == -1) return;
  // States that this row was selected until now, so the notification can name it. Deselecting row
  // 4 then reports 4 as the old row and -1 as the new one.
  FPrevSelectionChangedInfo = TvqDataSelectionChangedInfo{1, row};
  Change({TvqDataControllerChange::dccSelection});
}

void TvqCustomDataController::SyncSelectionFocusedRecord() {
  BeginUpdate();
  auto guard = Finally([this] { EndUpdate(); });
  // Clearing and selecting under one lock reduces the selection to the focused row with a single
  // notification. Without a focused row it ends empty.
  ClearSelection();
  Integer row = GetFocusedRowIndex();
  if (row != -1) SelectRows(row, row);
}

void TvqCustomDataController::CheckFocusedSelected() {
  if (!FMultiSelect) return;
  SyncSelectionFocusedRecord();
}

void TvqCustomDataController::CheckSelectedCount(Integer ARecordIndex) {
  // Selected rows beyond the present end are cut off before the bookmark is tested; a record index
  // of -1 means that none was deleted.
  FDataControllerInfo->TruncateSelection();
  CheckBookmarkValid(ARecordIndex);
}

void TvqCustomDataController::CorrectPrevSelectionChangedInfo() {
  // Only a single selected row is remembered by its index, and that index can point to another row
  // after filtering. Other counts hold no row that could be out of date.
  if (FPrevSelectionChangedInfo.SelectedCount != 1) return;
  Integer s = GetSelectedCount();
  FPrevSelectionChangedInfo = TvqDataSelectionChangedInfo{s, s == 1 ? GetSelectedRowIndex(0) : -1};
}

// ---- bookmark ------------------------------------------------------------------------------------------

bool TvqCustomDataController::InternalCheckBookmark(Integer ADeletedRecordIndex) {
  // A deleted record needs a test of its own: its index may still lie within the range, because
  // the record is not gone yet or another has taken its place. True means the bookmark is no
  // longer good.
  if (ADeletedRecordIndex != -1 && ADeletedRecordIndex == FBookmarkRecordIndex) return true;
  return FBookmarkRecordIndex < 0 || FBookmarkRecordIndex >= GetRecordCount() ||
         GetFilteredIndexByRecordIndex(FBookmarkRecordIndex) == -1;
}

void TvqCustomDataController::CheckBookmarkValid(Integer ADeletedRecordIndex) {
  if (!IsBookmarkAvailable() || !InternalCheckBookmark(ADeletedRecordIndex)) return;
  InternalClearBookmark();
  Change({TvqDataControllerChange::dccBookmark});
}

// ---- sorting and grouping -------------------------------------------------------------------------------

void TvqCustomDataController::ChangeSorting(TvqCustomDataField* AField, TvqDataSortOrder ASortOrder) {
  // Asking for the order already in force ends here, before an open edit would be posted for
  // nothing.
  if (FDataControllerInfo->GetSortingFieldList()->SortOrderByField(AField) == ASortOrder) return;
  // An edit is posted first, so the record is sorted with its new values and does not move while
  // it is being edited.
  BeforeSorting();
  FSortingChanged = true;
  FDataControllerInfo->ChangeSorting(AField, ASortOrder);
}

void TvqCustomDataController::ClearSorting() { FDataControllerInfo->ClearSorting(); }

void TvqCustomDataController::ChangeGrouping(TvqCustomDataField* AField, Integer AIndex) {
  BeginUpdate();
  auto guard = Finally([this] { EndUpdate(); });
  TvqGroupingFieldList* g = FDataControllerInfo->GroupingFieldList();
  g->ChangeGrouping(AField, AIndex);
  // The sorting list is matched to the new grouping, because the records of a group must lie next
  // to each other. The lock keeps the rows from being rebuilt between the two steps.
  g->UpdateSorting(FDataControllerInfo->GetSortingFieldList());
  FGroupingChanged = true;
}

void TvqCustomDataController::BeforeSorting() {
  if (FProvider->IsEditing()) Post();
}

void TvqCustomDataController::DoSortingChanged() {
  // Silent while the component is being read. The flag keeps a handler that changes the sorting
  // itself from being called again from within.
  if (ComponentState().Contains(TComponentStateItem::csReading) || FInOnSortingChanged || !OnSortingChanged) return;
  FInOnSortingChanged = true;
  auto guard = Finally([this] { FInOnSortingChanged = false; });
  OnSortingChanged(this);
}

void TvqCustomDataController::DoGroupingChanged() {
  if (ComponentState().Contains(TComponentStateItem::csReading)) return;
  if (OnGroupingChanged) OnGroupingChanged(this);
}

TvqDataSortOrder TvqCustomDataController::GetSummaryItemSortOrder() {
  if (!FSortedSummaryItem) return TvqDataSortOrder::soNone;
  // A chosen summary item without an order of its own sorts ascending, so soNone is returned only
  // when there is no item.
  return FSummaryItemSortOrder == TvqDataSortOrder::soNone ? TvqDataSortOrder::soAscending : FSummaryItemSortOrder;
}

void TvqCustomDataController::SetSortedSummaryItem(TvqDataSummaryItem* AItem, TvqDataSortOrder AOrder) {
  // A null item switches sorting by summary off; the refresh then puts the groups back into their
  // normal order.
  FSortedSummaryItem = AItem;
  FSummaryItemSortOrder = AOrder;
  Refresh();
}

void TvqCustomDataController::DoSortBySummary() {
  if (!FSortedSummaryItem) return;
  TvqDataGroups* groups = FDataControllerInfo->DataGroups();
  // The groups know the item by its index, so it is looked up anew for each sort, as items may
  // have been added or removed in the meantime.
  groups->FSummaryItemIndex = FSortedSummaryItem->Index();
  groups->FSummaryItemSortOrder = GetSummaryItemSortOrder();
  groups->SortBySummary();
}
