// uvqDbGridsHelper: the controller and its data field, reader, row objects,
// filter criteria and interface collection item. The provider and the data
// link are in uvqDbGridsHelperProvider.cpp.
#include "griddata/uvqDbGridsHelper.h"

#include <algorithm>
#include <cstring>

#include "foundation/uvqVariant.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Overrides.h"
#include "platform/classes/Streams.h"

namespace {

// Row indexes below the footer (-1) address title rows; a grid has no more
// header levels than this.
constexpr Integer vqMaxTitleRows = 255;
constexpr Integer vqUncomputedGroupIndex = 2147483647;

bool InEditState(TDataSet* ADataSet) {
  if (!ADataSet) return false;
  TDataSetState s = ADataSet->State();
  return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey;
}

}  // namespace

// Record indexes by key value, for key fields of an integer type (whose
// stored values are equal exactly when the controller's comparison says
// so): (key, record) pairs in key order, the records of one key in
// storage order, so the first of a key is what a search from the first
// record finds; Null keys apart. One array instead of a list per key, so
// a million keys are indexed with one sort. Built on first use; dropped
// when records move or a load replaces them; a re-read record moves
// between keys.
struct TvqDbKeyIndex {
  using TEntry = std::pair<Int64, Integer>;
  TvqValueDef* ValueDef = nullptr;
  Integer RecordCount = 0;
  std::vector<TEntry> Entries;
  std::vector<Integer> NullRecords;

  // Where the last search ended: a scrolling dataset asks for keys near
  // the last one, so the search gallops out from there and reads a few
  // entries instead of halving the whole list.
  mutable size_t Last = 0;

  // The first record of the key, -1 when none has it.
  Integer FindFirst(const Variant& AKey) const {
    if (AKey.IsNull()) return NullRecords.empty() ? -1 : NullRecords.front();
    const Int64 key = AKey.AsInt64();
    const size_t n = Entries.size();
    // [lo, hi) holds the first entry whose key is not below the key.
    size_t lo = 0, hi = n;
    if (Last < n) {
      if (Entries[Last].first < key) {
        size_t step = 1;
        lo = Last + 1;
        while (lo + step <= n && Entries[lo + step - 1].first < key) {
          lo += step;
          step *= 2;
        }
        hi = std::min(n, lo + step);
      } else {
        size_t step = 1;
        hi = Last + 1;
        while (hi > step && !(Entries[hi - step - 1].first < key)) {
          hi -= step;
          step *= 2;
        }
        lo = hi > step ? hi - step : 0;
      }
    }
    auto it = std::lower_bound(Entries.begin() + std::ptrdiff_t(lo), Entries.begin() + std::ptrdiff_t(hi), key,
                               [](const TEntry& e, Int64 k) { return e.first < k; });
    Last = size_t(it - Entries.begin());
    return it != Entries.end() && it->first == key ? it->second : -1;
  }
  void Add(const Variant& AKey, Integer ARecordIndex) {
    if (AKey.IsNull()) {
      NullRecords.insert(std::lower_bound(NullRecords.begin(), NullRecords.end(), ARecordIndex), ARecordIndex);
      return;
    }
    const TEntry e{AKey.AsInt64(), ARecordIndex};
    Entries.insert(std::lower_bound(Entries.begin(), Entries.end(), e), e);
  }
  void Remove(const Variant& AKey, Integer ARecordIndex) {
    if (AKey.IsNull()) {
      auto it = std::lower_bound(NullRecords.begin(), NullRecords.end(), ARecordIndex);
      if (it != NullRecords.end() && *it == ARecordIndex) NullRecords.erase(it);
      return;
    }
    const TEntry e{AKey.AsInt64(), ARecordIndex};
    auto it = std::lower_bound(Entries.begin(), Entries.end(), e);
    if (it != Entries.end() && *it == e) Entries.erase(it);
  }
};

// ---- rows -----------------------------------------------------------------------------------

TvqDataRow::TvqDataRow(TvqDbDataController* ADataController, Integer ARowIndex, const TvqRowInfo& ARowInfo)
    : FDataController(ADataController), FLevel(ARowInfo.Level), FRecordIndex(ARowInfo.RecordIndex),
      FRowIndex(ARowIndex) {
  if (ARowIndex == -1) {
    FRowType = TgaDataRowType::drFooterRow;
  } else if (ARowIndex < 0) {
    FRowType = TgaDataRowType::drTitleRow;
  } else if (ARowInfo.GroupFooter) {
    FRowType = TgaDataRowType::drGroupFooterRow;
    FLevel = ARowInfo.FooterGroupLevel;
  } else {
    TvqGroupingFieldList* g = ADataController->DataControllerInfo()->GroupingFieldList();
    bool normal = FLevel >= g->Count() || (ARowInfo.Expanded && !g->Items(FLevel)->Field->ShowGroupTitle());
    FRowType = normal ? TgaDataRowType::drNormalRow : TgaDataRowType::drGroupTitleRow;
  }
}

TgaDataRowType TvqDataRow::GetRowType() {
  if (FRowType == TgaDataRowType::drUnknownRow) {
    Integer levels = FDataController ? FDataController->DataControllerInfo()->GroupingFieldList()->Count() : 0;
    FRowType = FLevel < levels ? TgaDataRowType::drGroupTitleRow : TgaDataRowType::drNormalRow;
  }
  return FRowType;
}

Integer TvqDataRow::GetGroupIndex() {
  TgaDataRowType t = GetRowType();
  if (t == TgaDataRowType::drFooterRow || t == TgaDataRowType::drTitleRow) return vqUncomputedGroupIndex;
  if (FGroupIndex == vqUncomputedGroupIndex && FDataController)
    FGroupIndex = FDataController->Groups()->DataGroupIndexByRowIndex(FRowIndex);
  return FGroupIndex;
}

// ---- data field -------------------------------------------------------------------------------

TvqDbDataField::~TvqDbDataField() = default;

void TvqDbDataField::AfterConstruction() {
  TvqCustomDataField::AfterConstruction();
  if (TvqCustomDataController* c = DataController()) c->PostDHDataChange({TvqDHDataChange::ddUpdateFields});
}

void TvqDbDataField::BeforeDestruction() {
  BindField(nullptr);
  TvqCustomDataField::BeforeDestruction();
}

void TvqDbDataField::Notification(TComponent* AComponent, TOperation AOperation) {
  TvqCustomDataField::Notification(AComponent, AOperation);
  // A dataset with default fields frees them when it closes.
  if (AOperation == TOperation::opRemove && AComponent == FField) FField = nullptr;
}

bool TvqDbDataField::IsValueDefInternal() { return FField == nullptr; }

bool TvqDbDataField::CanRead() {
  if (!FField || !FField->DataSet() || !FField->DataSet()->Active()) return false;
  if (!Expression().empty()) return ExprValueType() == FField->DataType();
  return true;
}

void TvqDbDataField::SetField(TField* AField) {
  if (AField != FField) SetPropertiesByField(AField);
}

void TvqDbDataField::SetPropertiesByField(TField* AField) {
  BindField(AField);
  UpdateProperties(AField);
}

void TvqDbDataField::BindField(TField* AField) {
  if (AField == FField) return;
  if (FField) FField->RemoveFreeNotification(this);
  FField = AField;
  if (FField) FField->FreeNotification(this);
}

// ---- reader of a load ---------------------------------------------------------------------------

const TvqValueDefDBReader::TColumn& TvqValueDefDBReader::Column(TvqValueDef* AValueDef) {
  // A record is read column after column in the same order each time:
  // the column last asked, then the one after it, are the likely ones.
  if (FLastColumn < FColumns.size() && FColumns[FLastColumn].ValueDef == AValueDef) return FColumns[FLastColumn];
  if (FLastColumn + 1 < FColumns.size() && FColumns[FLastColumn + 1].ValueDef == AValueDef) return FColumns[++FLastColumn];
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (FColumns[i].ValueDef == AValueDef) {
      FLastColumn = i;
      return FColumns[i];
    }
  FLastColumn = FColumns.size();
  auto* f = dynamic_cast<TvqDbDataField*>(AValueDef->LinkObject());
  TField* readable = f && f->CanRead() ? f->Field() : nullptr;
  // A bound column with nothing to read loads no value and an empty text:
  // the text of its empty value, made only if it is ever asked for.
  const bool textOfValue = readable ? IsFieldTextOfValue(readable, AValueDef->ValueTypeClass()) : f != nullptr;
  FColumns.push_back({AValueDef, f, readable, textOfValue});
  return FColumns.back();
}

bool TvqValueDefDBReader::IsTextOfValue(TvqValueDef* AValueDef) { return Column(AValueDef).TextOfValue; }

Variant TvqValueDefDBReader::GetValue(TvqValueDef* AValueDef) {
  if (TField* f = Column(AValueDef).Readable) return GetFieldValue(f);
  return TvqValueDefReader::GetValue(AValueDef);
}

String TvqValueDefDBReader::GetDisplayText(TvqValueDef* AValueDef) {
  const TColumn& c = Column(AValueDef);
  if (!c.Field) throw EAssertionFailed("TvqValueDefDBReader: the column is not bound to a dataset field");
  if (c.Readable) return c.Readable->DisplayText();
  return TvqValueDefReader::GetDisplayText(AValueDef);
}

// ---- filter criteria ------------------------------------------------------------------------------

TvqDBDataFilterCriteria::TvqDBDataFilterCriteria(TvqCustomDataController* ADataController)
    : TvqDataFilterCriteria(ADataController) {}

TvqDbDataController* TvqDBDataFilterCriteria::DbController() const {
  return static_cast<TvqDbDataController*>(DataController());
}

void TvqDBDataFilterCriteria::Assign(TPersistent* ASource) {
  auto* src = dynamic_cast<TvqDBDataFilterCriteria*>(ASource);
  if (!src) {
    TvqDataFilterCriteria::Assign(ASource);
    return;
  }
  BeginUpdate();
  auto guard = Finally([this] { EndUpdate(); });
  TvqDataFilterCriteria::Assign(ASource);
  SetAutoDataSetFilter(src->FAutoDataSetFilter);
  SetIgnoreOrigin(src->FIgnoreOrigin);
}

void TvqDBDataFilterCriteria::AssignEvents(TvqFilterCriteria* ASource) {
  TvqDataFilterCriteria::AssignEvents(ASource);
  if (auto* src = dynamic_cast<TvqDBDataFilterCriteria*>(ASource)) {
    OnBeforeChange = src->OnBeforeChange;
    OnFormatFilterTextValue = src->OnFormatFilterTextValue;
  }
}

void TvqDBDataFilterCriteria::RestoreDefaults() {
  BeginUpdate();
  auto guard = Finally([this] { EndUpdate(); });
  TvqDataFilterCriteria::RestoreDefaults();
  SetAutoDataSetFilter(false);
  SetIgnoreOrigin(true);
}

void TvqDBDataFilterCriteria::FormatFilterTextValue(TvqFilterCriteriaItem* /*AItem*/, const Variant& AValue,
                                                    String& AValueText) {
  if (OnFormatFilterTextValue) OnFormatFilterTextValue(this, AValue, AValueText);
}

TvqFilterCriteriaItemClass TvqDBDataFilterCriteria::GetItemClass() {
  return [](TvqFilterCriteriaItemList* parent, TObject* itemLink, TvqFilterOperatorKind kind, const Variant& value,
            const String& displayValue) -> TvqFilterCriteriaItem* {
    return Create<TvqDBDataFilterCriteriaItem>(parent, itemLink, kind, value, displayValue);
  };
}

void TvqDBDataFilterCriteria::SetAutoDataSetFilter(bool AValue) {
  if (AValue == FAutoDataSetFilter) return;
  FAutoDataSetFilter = AValue;
  Changed();
}

void TvqDBDataFilterCriteria::SetIgnoreOrigin(bool AValue) {
  if (AValue == FIgnoreOrigin) return;
  FIgnoreOrigin = AValue;
  Changed();
}

bool TvqDBDataFilterCriteria::IsAutoDataSetFilter() {
  if (!FAutoDataSetFilter || DataController()->IsSmartRefresh()) return false;
  // A dataset that keeps filter text without evaluating it would filter
  // nothing while the controller stops filtering: the controller filters.
  TDataSet* ds = DbController()->GetDataset();
  return ds && ds->EvaluatesFilterText();
}

bool TvqDBDataFilterCriteria::IsFiltering() {
  return TvqDataFilterCriteria::IsFiltering() && !OnBeforeChange.Assigned() && !IsAutoDataSetFilter();
}

namespace {
constexpr const char* SFilterItemNoText = "字段 %s 的过滤条件（值 %s）不能写成数据集的过滤文本：%s";
constexpr const char* SFilterTextRefused = "数据集不接受过滤条件 %s：%s";
constexpr const char* SFilterUnchanged = "%s。过滤条件未改变";
}  // namespace

String TvqDBDataFilterCriteria::GetItemExpression(TvqFilterCriteriaItem* AItem, bool ACaption) {
  if (ACaption) return TvqDataFilterCriteria::GetItemExpression(AItem, ACaption);
  try {
    return TvqDataFilterCriteria::GetItemExpression(AItem, ACaption);
  } catch (const Exception& e) {
    // A blob or an array value has no text of its own: its display value,
    // or the kind of value, names it.
    String value = AItem->DisplayValue();
    if (value.empty()) value = AItem->Value().IsArray() ? String("<字节数组>") : String("<无>");
    throw Exception(Format(SFilterItemNoText, {AItem->GetFieldName(), value, e.Message()}));
  }
}

String TvqDBDataFilterCriteria::RenderFilterText() {
  try {
    return GetFilterText();
  } catch (const Exception& e) {
    Refuse(e.Message());
  }
}

void TvqDBDataFilterCriteria::NoteApplied() {
  auto ms = MakeOwned<TMemoryStream>();
  WriteData(*ms);
  FApplied.Items = std::move(ms->Data());
  FApplied.Active = Active();
  FApplied.AutoDataSetFilter = FAutoDataSetFilter;
  FApplied.Options = Options();
  FApplied.DateTimeFormat = DateTimeFormat();
  FApplied.PercentWildcard = PercentWildcard();
  FApplied.UnderscoreWildcard = UnderscoreWildcard();
  FApplied.SupportedLike = SupportedLike();
  FApplied.TranslateBetween = TranslateBetween();
  FApplied.TranslateIn = TranslateIn();
}

void TvqDBDataFilterCriteria::RestoreApplied() {
  FRestoring = true;
  auto done = Finally([this] { FRestoring = false; });
  BeginUpdate();
  try {
    SetSupportedLike(FApplied.SupportedLike);
    SetTranslateBetween(FApplied.TranslateBetween);
    SetTranslateIn(FApplied.TranslateIn);
    SetDateTimeFormat(FApplied.DateTimeFormat);
    SetPercentWildcard(FApplied.PercentWildcard);
    SetUnderscoreWildcard(FApplied.UnderscoreWildcard);
    SetOptions(FApplied.Options);
    FAutoDataSetFilter = FApplied.AutoDataSetFilter;
    auto ms = MakeOwned<TMemoryStream>();
    ms->Data() = FApplied.Items;
    ReadData(*ms);
    SetActive(FApplied.Active);
    // The handlers hear of the criteria they show again.
    Changed();
  } catch (...) {
    CancelUpdate();
    throw;
  }
  EndUpdate();
}

void TvqDBDataFilterCriteria::Refuse(const String& AReason) {
  RestoreApplied();
  throw Exception(Format(SFilterUnchanged, {AReason}));
}

void TvqDBDataFilterCriteria::Update() {
  // Deactivated after a failed settle: the controller's filter change
  // would cancel the dataset's edit, which the failed post has just kept.
  // The rows are judged again without it, so the criteria that no longer
  // filter stop hiding rows now, and the focus stays on the edited record.
  if (FDeactivating) {
    TvqCustomDataController* c = DataController();
    if (IsDestroying() || IsLoading()) return;
    c->DataControllerInfo()->NoteFilterChanged();
    c->Refresh();
    if (OnChanged) OnChanged(this);
    return;
  }
  if (IsInternal()) {
    TvqDataFilterCriteria::Update();
    return;
  }
  TvqDbDataController* c = DbController();
  TgaDbGridDataProvider* p = c->GetProvider();
  if (!IsDestroying() && !FRestoring) {
    TDataSet* ds = c->GetDataset();
    if (InEditState(ds)) {
      try {
        c->CheckBrowseMode();
      } catch (...) {
        FDeactivating = true;
        auto guard = Finally([this] { FDeactivating = false; });
        SetActive(false);
        throw;
      }
    }
    // The text is written whole before anyone is handed it: a condition
    // left out would widen an AND or narrow an OR behind the user's back.
    const bool toHandler = OnBeforeChange && !IsLoading();
    const bool toDataset = ds && IsAutoDataSetFilter();
    String text;
    if (toHandler || toDataset) text = RenderFilterText();
    if (toHandler) OnBeforeChange(this, ds, text);
    if (toDataset) {
      TFilterOptions options;
      if (HasOption(TvqFilterCriteriaOption::fcoCaseInsensitive)) options.Include(TFilterOption::foCaseInsensitive);
      bool filtered = Active() && !text.empty();
      String refusal;
      if (ds->Filter() != text || ds->FilterOptions() != options || ds->Filtered() != filtered) {
        const String oldText = ds->Filter();
        const TFilterOptions oldOptions = ds->FilterOptions();
        const bool oldFiltered = ds->Filtered();
        ds->DisableControls();
        auto enable = Finally([p, ds] { p->EnableOwnControls(ds); });
        try {
          ds->SetFilter(text);
          ds->SetFilterOptions(options);
          ds->SetFiltered(filtered);
        } catch (const Exception& e) {
          // The dataset goes back to the filter it had, which it took.
          refusal = Format(SFilterTextRefused, {text, e.Message()});
          ds->SetFiltered(false);
          ds->SetFilter(oldText);
          ds->SetFilterOptions(oldOptions);
          ds->SetFiltered(oldFiltered);
        }
      }
      if (!refusal.empty()) Refuse(refusal);
    }
  }
  TvqDataFilterCriteria::Update();
  if (IsDestroying()) return;
  if (p->IsSyncMode()) c->CheckFocusedRow();
  NoteApplied();
}

// ---- controller ------------------------------------------------------------------------------------

TvqDbDataController::TvqDbDataController(TComponent* AOwner) : TvqCustomDataController(AOwner) {
  FInvalidDataRow = Create<TvqDataRow>();
  FInvalidDataRow->FDataController = this;
}

TvqDbDataController::~TvqDbDataController() {
  ClearDataRows();
  if (FInvalidDataRow) FInvalidDataRow->Free();
}

void TvqDbDataController::BeforeDestruction() {
  ClearDataRows();
  TvqCustomDataController::BeforeDestruction();
}

TvqCustomDataFieldClass TvqDbDataController::GetFieldClass() {
  return vqClassOf<TvqCustomDataFieldClass, TvqDbDataField>();
}
TvqDataFilterCriteriaClass TvqDbDataController::GetFilterCriteriaClass() {
  return vqClassOf<TvqDataFilterCriteriaClass, TvqDBDataFilterCriteria>();
}
TvqCustomDataProviderClass TvqDbDataController::GetProviderClass() {
  return vqClassOf<TvqCustomDataProviderClass, TgaDbGridDataProvider>();
}
TvqValueDefReaderClass TvqDbDataController::GetValueDefReaderClass() {
  return vqClassOf<TvqValueDefReaderClass, TvqValueDefDBReader>();
}

TgaDbGridDataProvider* TvqDbDataController::GetProvider() const {
  return static_cast<TgaDbGridDataProvider*>(Provider());
}
TDataSet* TvqDbDataController::GetDataset() { return GetProvider()->GetDataset(); }
TDataSource* TvqDbDataController::GetDataSource() { return GetProvider()->GetDataLink()->DataSource(); }
void TvqDbDataController::SetDataSource(TDataSource* ADataSource) {
  GetProvider()->GetDataLink()->SetDataSource(ADataSource);
}

void TvqDbDataController::ActiveChanged(bool AActive) {
  if (AActive == FActive) return;
  FActive = AActive;
  if (OnBeforeActiveChanged) OnBeforeActiveChanged(this);
  auto after = Finally([this] {
    if (OnAfterActiveChanged) OnAfterActiveChanged(this);
  });
  UpdateItems(AActive);
}

void TvqDbDataController::UpdateFields() {
  TDataSet* ds = GetDataset();
  if (!ds) {
    TvqCustomDataController::UpdateFields();
    return;
  }
  for (Integer i = 0; i < Fields()->Count(); ++i) {
    auto* f = dynamic_cast<TvqDbDataField*>(Fields()->Items(i));
    if (!f) continue;
    TField* field = FResetDBFields || f->FieldName().empty() ? nullptr : ds->FindField(f->FieldName());
    if (field == f->Field()) continue;
    const bool wasUnbound = !f->Field();
    f->SetPropertiesByField(field);
    if (field) {
      FFieldsBoundLate = true;
      FLateFields.emplace_back(f, wasUnbound);
    }
  }
}

void TvqDbDataController::ResetDBFields() {
  FResetDBFields = true;
  auto guard = Finally([this] { FResetDBFields = false; });
  UpdateFields();
}

void TvqDbDataController::EndUpdateFields() {
  TvqCustomDataController::EndUpdateFields();
  for (Integer i = 0; i < Fields()->Count(); ++i) {
    auto* f = dynamic_cast<TvqDbDataField*>(Fields()->Items(i));
    if (f && (!f->Expression().empty() || f->Field())) f->UpdateProperties(f->Field());
  }
}

void TvqDbDataController::LoadStorage() {
  // A reload must not lose an edit: a modified one is posted first (a
  // failed post keeps it, leaves the storage as it is and propagates); an
  // unmodified one is cancelled by the provider's freeze.
  TgaDbGridDataProvider* p = GetProvider();
  TDataSet* ds = GetDataset();
  if (p->IsActive() && InEditState(ds) && ds->Modified()) CheckBrowseMode();
  DropKeyIndex();
  SaveKeys();
  auto restore = Finally([this] { RestoreKeys(); });
  TvqCustomDataController::LoadStorage();
  DropKeyIndex();
  // The focus looks the dataset's record up by its key at every scroll:
  // the index of the loaded keys is made with them.
  if (KeyField()) KeyIndex();
  p->ResetPostLocateFlag();
  // Opened data is focused where the dataset stands, not at the top row
  // (the focus follows the dataset's current record).
  FLoadedStorage = false;
}

void TvqDbDataController::BeginReadRecord() { FInUnboundCopy = true; }
void TvqDbDataController::EndReadRecord() { FInUnboundCopy = false; }

Variant TvqDbDataController::GetKeyFieldsValues() {
  auto* key = dynamic_cast<TvqDbDataField*>(KeyField());
  if (!key || !key->Field()) return Variant::Null();
  return key->Field()->Value();
}

Integer TvqDbDataController::FindRecordIndexByKey(const Variant& AKeyValue) {
  TvqCustomDataField* key = KeyField();
  if (!key || !key->ValueDef()) return -1;
  TOwned<TvqValueDefUnboundReader> reader(Create<TvqValueDefUnboundReader>());
  reader->SetValue(key->ValueDef(), AKeyValue);
  return LocateKey(reader.get());
}

void TvqDbDataController::CheckBrowseMode() {
  const bool nested = FInCheckBrowseMode;
  FInCheckBrowseMode = true;
  auto guard = Finally([this, nested] { FInCheckBrowseMode = nested; });
  TDataSet* ds = GetDataset();
  if (!InEditState(ds)) return;
  // A control may still hold text typed for the record (the grid's editor
  // writes it only when asked): it goes in before the record is judged
  // unchanged, or the cancel below would drop it.
  if (!nested) UpdateData();
  if (!InEditState(ds)) return;
  ds->UpdateRecord();
  if (!ds->Modified()) {
    Cancel();
    return;
  }
  if (IsSmartRefresh()) {
    ds->Post();
    return;
  }
  ds->DisableControls();
  auto enable = Finally([this, ds] { GetProvider()->EnableOwnControls(ds); });
  ds->Post();
}

bool TvqDbDataController::CanFocusRecord(Integer ARecordIndex) {
  TgaDbGridDataProvider* p = GetProvider();
  if (p->IsInserting() && ARecordIndex == p->EditingRecordIndex()) return true;
  p->BeginLocate();
  auto guard = Finally([p] { p->EndLocate(); });
  return TryFocusRecord(ARecordIndex);
}

bool TvqDbDataController::TryFocusRecord(Integer ARecordIndex) {
  if (ARecordIndex < 0) return false;
  TgaDbGridDataProvider* p = GetProvider();
  if (!IsKeyNavigation()) {
    CheckBrowseMode();
    if (p->GetUseRecnoChangeFocuse()) p->SetRecNo(ARecordIndex + 1);
    else p->MoveBy(ARecordIndex - p->FRecordIndex);
    return true;
  }
  Variant key = GetRecordId(ARecordIndex);
  if (VarEquals(key, GetKeyFieldsValues()) && ARecordIndex == p->FRecordIndex) {
    CheckBrowseMode();
    return true;
  }
  CheckBrowseMode();
  TDataSet* ds = GetDataset();
  return ds && ds->Locate(KeyField()->FieldName(), key, {});
}

void TvqDbDataController::UpdateFocused() {
  BeginUpdate();
  auto guard = Finally([this] { EndUpdate(); });
  TvqCustomDataController::UpdateFocused();
  SyncDataSetPos();
}

void TvqDbDataController::SyncDataSetPos() {
  if (!IsKeyNavigation()) return;
  TgaDbGridDataProvider* p = GetProvider();
  Integer r = LocateRecordIndex();
  if (r == p->FRecordIndex) return;
  p->FRecordIndex = r;
  TvqCustomDataController::UpdateFocused();
}

void TvqDbDataController::UpdateEditingRecord() {
  TgaDbGridDataProvider* p = GetProvider();
  Integer e = p->EditingRecordIndex();
  if (e == vqNullEditingRecordIndex) return;
  p->FUpdatingRecordIndex = e;
  p->FUpdatingRecordIsInserting = p->IsInserting();
  DoUpdateRecord(e);
}

void TvqDbDataController::CorrectAfterDelete(Integer ARecordIndex) {
  TvqCustomDataController::CorrectAfterDelete(ARecordIndex);
  TgaDbGridDataProvider* p = GetProvider();
  if (ARecordIndex == p->FUpdatingRecordIndex) p->ResetSmartRefresh();
  if (ARecordIndex == p->FUpdatingPrevFocusedRecordIndex) p->FUpdatingPrevFocusedRecordIndex = -1;
}

void TvqDbDataController::DoDataChanged() {
  FDataRowsChanged = true;
  TvqCustomDataController::DoDataChanged();
}

void TvqDbDataController::SwapRow(Integer ARowIndex1, Integer ARowIndex2) {
  TvqCustomDataController::SwapRow(ARowIndex1, ARowIndex2);
  FDataRowsChanged = true;
}

void TvqDbDataController::UpdateControl(TvqUpdateControlInfo* AInfo) {
  if (dynamic_cast<TvqLayoutChangedInfo*>(AInfo)) FDataRowsChanged = true;
  TvqCustomDataController::UpdateControl(AInfo);
}

void TvqDbDataController::ProcessDHChange(TvqDHDataChanges AChanges) {
  TvqDHDataChanges processed = AChanges * DHDataChanges();
  bool updateFields = processed.Contains(TvqDHDataChange::ddUpdateFields);
  bool total = processed.Contains(TvqDHDataChange::ddTotalDataChanged) && !updateFields;
  FFieldsBoundLate = false;
  FLateFields.clear();
  auto done = Finally([this] {
    FFieldsBoundLate = false;
    FLateFields.clear();
  });
  TvqCustomDataController::ProcessDHChange(AChanges);
  // A column (or the key field) added to open data is bound here; without
  // a load its records would read empty, and smart refresh would find no
  // record by its key. A column that reads what a loaded one reads is
  // given that one's values instead (a hidden key column beside the one
  // shown): the records stand, and a load would cost what all columns do.
  if (updateFields && FFieldsBoundLate && GetProvider()->IsActive()) {
    if (CopyLateFieldsFromLoadedOnes()) {
      Refresh();
    } else {
      UpdateStorage(false);
    }
  }
  if (total) GetProvider()->FireDatasetEvent(vqDatasetChangeClassOf<TvqTotalDataChange>());
}

// Each field bound late must have been unbound, store its values as a
// plain cell (no display text of its own, no expression), and have a
// field bound before it to the same dataset field with the same value
// type: a load would store in it what it stored in that one. Nothing is
// copied unless every late field has one. The key field is left to a
// load (its index and the saved keys are made there).
bool TvqDbDataController::CopyLateFieldsFromLoadedOnes() {
  if (FLateFields.empty() || IsSmartLoad()) return false;
  TvqDataStorage* storage = DataStorage();
  std::vector<std::pair<TvqValueDef*, TvqValueDef*>> copies;  // from, to
  for (const auto& [late, wasUnbound] : FLateFields) {
    TvqValueDef* to = late->ValueDef();
    if (!wasUnbound || late == KeyField() || !to || !to->HasArea() || to->HasTextArea() ||
        to->ValueSourceType() != TvqValueSourceType::vstNormal || !late->Expression().empty() || late->ValueExpr())
      return false;
    TvqValueDef* from = nullptr;
    for (Integer i = 0; i < Fields()->Count() && !from; ++i) {
      auto* f = dynamic_cast<TvqDbDataField*>(Fields()->Items(i));
      if (!f || f == late || f->Field() != late->Field() || !f->ValueDef()) continue;
      if (std::any_of(FLateFields.begin(), FLateFields.end(), [f](const auto& l) { return l.first == f; })) continue;
      TvqValueDef* vd = f->ValueDef();
      if (vd->HasArea() && vd->ValueSourceType() == TvqValueSourceType::vstNormal &&
          vd->ValueTypeClass() == to->ValueTypeClass() && f->Expression().empty() && !f->ValueExpr())
        from = vd;
    }
    if (!from) return false;
    copies.emplace_back(from, to);
  }
  for (const auto& [from, to] : copies)
    for (Integer r = 0; r < storage->RecordCount(); ++r) {
      const Variant v = storage->GetValue(r, from);
      if (!v.IsNull() && !v.IsEmpty()) storage->SetValue(r, to, v);
    }
  InvalidateValues();
  return true;
}

// ---- key index ------------------------------------------------------------------------------------

TvqDbKeyIndex* TvqDbDataController::KeyIndex() {
  TvqCustomDataField* key = KeyField();
  TvqValueDef* vd = key ? key->ValueDef() : nullptr;
  if (!vd || IsConversionNeededForCompare(key)) return nullptr;
  const TvqValueType* t = key->ValueTypeClass();
  if (t != TvqIntegerValueType::ClassRef() && t != TvqSmallintValueType::ClassRef() &&
      t != TvqWordValueType::ClassRef() && t != TvqLargeIntValueType::ClassRef())
    return nullptr;
  Integer n = DataStorage()->RecordCount();
  if (FKeyIndex && FKeyIndex->ValueDef == vd && FKeyIndex->RecordCount == n) return FKeyIndex.get();
  FKeyIndex = std::make_unique<TvqDbKeyIndex>();
  FKeyIndex->ValueDef = vd;
  FKeyIndex->RecordCount = n;
  std::vector<TvqDbKeyIndex::TEntry>& entries = FKeyIndex->Entries;
  entries.reserve(size_t(n));
  TvqDataStorage* storage = DataStorage();
  // Plain integer keys are read from their cells; others as values.
  const bool cells = vd->Stored() && vd->ValueSourceType() == TvqValueSourceType::vstNormal &&
                     vd->ValueDefs() == storage->ValueDefs() && t == TvqIntegerValueType::ClassRef();
  for (Integer r = 0; r < n; ++r) {
    if (cells) {
      const uint8_t* cell = storage->NormalValueCell(r, vd);
      if (!cell) {
        FKeyIndex->NullRecords.push_back(r);
        continue;
      }
      int32_t key;
      std::memcpy(&key, cell, 4);
      entries.emplace_back(Int64(key), r);
      continue;
    }
    const Variant v = storage->GetValue(r, vd);
    if (v.IsNull())
      FKeyIndex->NullRecords.push_back(r);
    else
      entries.emplace_back(v.AsInt64(), r);
  }
  if (!std::is_sorted(entries.begin(), entries.end())) std::sort(entries.begin(), entries.end());
  return FKeyIndex.get();
}

void TvqDbDataController::DropKeyIndex() { FKeyIndex.reset(); }

Integer TvqDbDataController::FindByKeyIndex(TvqDbKeyIndex* AIndex, const Variant& AStoredKey) {
  return AIndex->FindFirst(AStoredKey);
}

// The key read by AReader, stored as the key field stores it (so it is
// converted as the records' keys were), looked up in the index.
Integer TvqDbDataController::LocateKey(TvqValueDefReader* AReader) {
  TvqDbKeyIndex* index = KeyIndex();
  TOwned<TvqDataControllerKeyLocateObject> locate(Create<TvqDataControllerKeyLocateObject>(this));
  locate->AddField(KeyField());
  locate->ReadData(AReader);
  if (!index) return locate->FindRecordIndex();
  return FindByKeyIndex(index, DataStorage()->GetValue(locate->InternalRecordIndex(), KeyField()->ValueDef()));
}

Integer TvqDbDataController::LocateRecordIndex() {
  if (!KeyField()) return TvqCustomDataController::LocateRecordIndex();
  // The focus follows every scroll of the dataset through this: with the
  // key index and the controller's own reader, the dataset's key is
  // converted as the storage converts it and looked up without reading a
  // record for it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  const bool ownReader = !Overrides<&TvqDbDataController::GetValueDefReaderClass>(this);
#pragma GCC diagnostic pop
  if (ownReader) {
    auto* key = dynamic_cast<TvqDbDataField*>(KeyField());
    if (TvqDbKeyIndex* index = key ? KeyIndex() : nullptr) {
      const Variant value = key->CanRead() ? GetFieldValue(key->Field()) : Variant::Null();
      if (value.IsNull()) return FindByKeyIndex(index, value);
      uint8_t cell[16] = {};
      const TvqValueTypeClass type = key->ValueDef()->ValueTypeClass();
      type->SetDataValue(cell, value);
      Variant stored;
      type->GetDataValue(cell, stored);
      return FindByKeyIndex(index, stored);
    }
  }
  TOwned<TvqValueDefReader> reader(GetValueDefReaderClass()(this));
  return LocateKey(reader.get());
}

void TvqDbDataController::DataChanged(TvqDataChange AKind, Integer AItemIndex, Integer ARecordIndex) {
  DropKeyIndex();
  TvqCustomDataController::DataChanged(AKind, AItemIndex, ARecordIndex);
}

void TvqDbDataController::DeleteInSmartLoad(Integer ARecordIndex) {
  DropKeyIndex();
  TvqCustomDataController::DeleteInSmartLoad(ARecordIndex);
}

void TvqDbDataController::DoUpdateRecord(Integer ARecordIndex) {
  TvqDbKeyIndex* index = ARecordIndex >= 0 && FKeyIndex ? KeyIndex() : nullptr;
  Variant before = index ? DataStorage()->GetValue(ARecordIndex, index->ValueDef) : Variant();
  try {
    TvqCustomDataController::DoUpdateRecord(ARecordIndex);
  } catch (...) {
    DropKeyIndex();
    throw;
  }
  if (!index || FKeyIndex.get() != index) return;
  Variant after = DataStorage()->GetValue(ARecordIndex, index->ValueDef);
  if (VarEquals(before, after) && before.IsNull() == after.IsNull()) return;
  index->Remove(before, ARecordIndex);
  index->Add(after, ARecordIndex);
}

// ---- row objects ------------------------------------------------------------------------------------

TvqDataRow* TvqDbDataController::GetDataRows(Integer ARowIndex) {
  CheckDataRowsChanged();
  return GetDataRow(ARowIndex);
}

void TvqDbDataController::CheckDataRowsChanged() {
  Integer n = GetRowCount();
  if (!FDataRowsChanged && Integer(FDataRows.size()) == n) return;
  ClearDataRows();
  FDataRows.assign(size_t(n), nullptr);
  FDataRowsChanged = false;
}

TvqDataRow* TvqDbDataController::GetDataRow(Integer ARowIndex) {
  TvqDataRow** slot;
  if (ARowIndex < 0) {
    if (ARowIndex < -(vqMaxTitleRows + 1)) InvalidOperation(SvqRowIndexOutOfRange);
    size_t k = size_t(-ARowIndex);
    if (FInternalDataRows.size() <= k) FInternalDataRows.resize(k + 1, nullptr);
    slot = &FInternalDataRows[k];
  } else {
    if (ARowIndex >= Integer(FDataRows.size())) return FInvalidDataRow;
    slot = &FDataRows[size_t(ARowIndex)];
  }
  if (*slot) return *slot;
  TvqRowInfo info;
  if (ARowIndex < 0) info.RecordIndex = ARowIndex;
  else info = GetRowInfo(ARowIndex);
  *slot = Create<TvqDataRow>(this, ARowIndex, info);
  return *slot;
}

void TvqDbDataController::ClearDataRows() {
  for (TvqDataRow* r : FDataRows)
    if (r) r->Free();
  for (TvqDataRow* r : FInternalDataRows)
    if (r) r->Free();
  FDataRows.clear();
  FInternalDataRows.clear();
}

// ---- collection item with interfaces ------------------------------------------------------------------

HRESULT TvqInterfaceCollectionItem::QueryInterface(const TGUID& AIID, void** AObj) {
  return GetInterface(AIID, AObj) ? S_OK : E_NOINTERFACE;
}

bool TvqInterfaceCollectionItem::GetInterface(const TGUID& AIID, void** AObj) {
  if (AIID == IInterface::IID) {
    *AObj = static_cast<IInterface*>(this);
    return true;
  }
  *AObj = nullptr;
  return false;
}
