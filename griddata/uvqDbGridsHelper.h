// uvqDbGridsHelper: the data controller bound to a platform dataset.
//
// TvqDbDataController names its data fields after dataset fields and loads
// its storage by walking the dataset; its provider TgaDbGridDataProvider
// turns the controller's edit cycle into dataset operations and puts the
// dataset back where it was after a load; the provider's data link
// TvqDBDataLink hands the dataset's events to the provider. With a key
// field the binding works in smart refresh: a record changed in the dataset
// is re-read alone instead of reloading the whole storage.
//
// Also here: the row objects a grid reads per visible row (TvqDataRow),
// the dataset-field reader of a load (TvqValueDefDBReader), the
// dataset-bound data field (TvqDbDataField), the filter criteria that can
// pass their filter on to the dataset (TvqDBDataFilterCriteria), the
// dataset change notifications handed to the grid (TvqDatasetChange and
// descendants), and a collection item that implements interfaces without
// reference counting (TvqInterfaceCollectionItem).
//
// Guarantees beyond the original:
// - A reload never loses a dataset edit: a modified edit is posted before
//   the storage is frozen (a failed post keeps the edit and skips the
//   reload), an unmodified one is cancelled.
// - Restoring the position undoes exactly the move it made to scroll the
//   buffer window, so the dataset stays on the saved record at either end.
// - A layout change that arrives while the dataset inserts waits (the event
//   runs as an ordinary data-set change) and runs once insert state ends.
// - The filter text goes only to a dataset that evaluates filter text;
//   otherwise the controller filters its rows itself.
// - Controls disabled around a post, an insert or a delete are enabled on
//   every path; the scroll handlers set aside by SavePos always go back.
// - A failed settle before filtering deactivates the criteria but keeps
//   the dataset's edit (the filter pass that would cancel it is skipped).
// - A column or key field bound to open data by the deferred field pass
//   reloads the storage, so its values are there.
// - Key lookups of integer keys go through an index that answers as the
//   search from the first record does.
// - The controls this binding disables and enables itself owe no layout
//   change; those enabled by anyone else do (deDisabledStateChange).
#pragma once

#include <memory>
#include <vector>

#include "griddata/uvqDbHelper.h"
#include "griddata/uvqDbUtility.h"
#include "platform/classes/Collection.h"
#include "platform/db/DB.h"

class TvqDbDataController;
class TgaDbGridDataProvider;
class TvqDBDataLink;
struct TvqDbKeyIndex;

enum class TgaDataRowType : uint8_t {
  drUnknownRow, drNormalRow, drGroupTitleRow, drGroupFooterRow, drFooterRow, drTitleRow
};

// ---- dataset change notifications --------------------------------------------------------

// Handed to OnDatasetChangedEvent and freed at once, only while the event
// is assigned.
class TvqDatasetChange : public TObject {};
class TvqTotalDataChange : public TvqDatasetChange {};
class TvqEditChange : public TvqDatasetChange {};
class TvqLayoutChange : public TvqDatasetChange {};
class TvqRecordChange : public TvqDatasetChange {
 public:
  TField* Field() const { return FField; }
  void SetField(TField* AField) { FField = AField; }

 private:
  TField* FField = nullptr;
};
using TvqDatasetChangeClass = TvqDatasetChange* (*)();
using TvqDatasetChangedEvent = Delegate<void(TObject* Sender, TvqDatasetChange* AChange)>;

template <class T>
TvqDatasetChangeClass vqDatasetChangeClassOf() {
  return []() -> TvqDatasetChange* { return Create<T>(); };
}

// ---- rows ---------------------------------------------------------------------------------

// What a grid reads of one visible row (or of a footer or title row, at a
// negative row index).
class TvqDataRow : public TObject {
 public:
  // The shared row answered for row indexes past the end.
  TvqDataRow() = default;
  TvqDataRow(TvqDbDataController* ADataController, Integer ARowIndex, const TvqRowInfo& ARowInfo);

  TgaDataRowType GetRowType();
  Integer GetGroupIndex();
  TgaDataRowType RowType() { return GetRowType(); }
  Integer GroupIndex() { return GetGroupIndex(); }
  Integer Level() const { return FLevel; }
  Integer RecordIndex() const { return FRecordIndex; }
  Integer RowIndex() const { return FRowIndex; }

 private:
  friend class TvqDbDataController;
  TvqDbDataController* FDataController = nullptr;
  Integer FGroupIndex = 2147483647;  // computed on first use
  Integer FLevel = 0;
  Integer FRecordIndex = 0;
  Integer FRowIndex = 0;
  TgaDataRowType FRowType = TgaDataRowType::drUnknownRow;
};

// ---- data field ----------------------------------------------------------------------------

class TvqDbDataField : public TvqCustomDataField {
 public:
  using TvqCustomDataField::TvqCustomDataField;
  ~TvqDbDataField() override;
  // Asks for a field update, so that a new field is bound at the next
  // deferred pass.
  void AfterConstruction() override;
  void BeforeDestruction() override;
  // True while no dataset field is bound.
  bool IsValueDefInternal() override;

  // A bound dataset field of an active dataset; for a calculated column
  // also the expression's type equals the bound field's.
  bool CanRead();
  TField* Field() const { return FField; }
  void SetField(TField* AField);
  // Binds AField and takes the column's properties from it.
  void SetPropertiesByField(TField* AField);
  // Forgets a bound dataset field that goes.
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void BindField(TField* AField);
  TField* FField = nullptr;
};

// ---- reader of a load ------------------------------------------------------------------------

// Reads the dataset's current record, column by column. A reader lives for
// one load or one record: what each column reads from is looked up once.
class TvqValueDefDBReader : public TvqValueDefReader {
 public:
  explicit TvqValueDefDBReader(TvqCustomDataController* ADataController) : FDataController(ADataController) {}
  String GetDisplayText(TvqValueDef* AValueDef) override;
  Variant GetValue(TvqValueDef* AValueDef) override;
  bool IsTextOfValue(TvqValueDef* AValueDef) override;

 private:
  struct TColumn {
    TvqValueDef* ValueDef;
    TvqDbDataField* Field;  // nil when the column is no dataset-bound field
    TField* Readable;       // the bound field when it can be read, else nil
    bool TextOfValue;       // the field shows its value as the storage would
  };
  const TColumn& Column(TvqValueDef* AValueDef);
  TvqCustomDataController* FDataController;
  std::vector<TColumn> FColumns;
  size_t FLastColumn = 0;  // the column last asked
};

// ---- filter criteria ---------------------------------------------------------------------------

using TvqDBDataFilterBeforeChangeEvent =
    Delegate<void(TObject* Sender, TDataSet* ADataSet, const String& AFilterText)>;
using TvqDBDataFilterFormatFilterTextValueEvent =
    Delegate<void(TObject* Sender, const Variant& AValue, String& AValueText)>;

class TvqDBDataFilterCriteriaItem : public TvqDataFilterCriteriaItem {
 public:
  using TvqDataFilterCriteriaItem::TvqDataFilterCriteriaItem;
};

class TvqDBDataFilterCriteria : public TvqDataFilterCriteria {
 public:
  explicit TvqDBDataFilterCriteria(TvqCustomDataController* ADataController);

  void Assign(TPersistent* ASource) override;
  void AssignEvents(TvqFilterCriteria* ASource) override;
  void RestoreDefaults() override;
  void FormatFilterTextValue(TvqFilterCriteriaItem* AItem, const Variant& AValue, String& AValueText) override;
  TvqFilterCriteriaItemClass GetItemClass() override;
  bool IsFiltering() override;

  bool AutoDataSetFilter() const { return FAutoDataSetFilter; }
  void SetAutoDataSetFilter(bool AValue);
  bool IgnoreOrigin() const { return FIgnoreOrigin; }
  void SetIgnoreOrigin(bool AValue);
  // The filter goes to the dataset: AutoDataSetFilter without a key field,
  // and a dataset that evaluates filter text.
  bool IsAutoDataSetFilter();

  TvqDBDataFilterBeforeChangeEvent OnBeforeChange;
  TvqDBDataFilterFormatFilterTextValueEvent OnFormatFilterTextValue;

  // A condition whose text cannot be written raises an error that names
  // its field and value.
  String GetItemExpression(TvqFilterCriteriaItem* AItem, bool ACaption) override;

 protected:
  void Update() override;

 private:
  // The criteria as the dataset and the before-change handler last took
  // them. A change that cannot become filter text, or whose text the
  // dataset refuses, goes back to these, so the criteria a grid shows are
  // always the ones that filter.
  struct TAppliedCriteria {
    std::vector<uint8_t> Items;  // the binary criteria data; empty: no conditions
    bool Active = false;
    bool AutoDataSetFilter = false;
    TvqFilterCriteriaOptions Options{TvqFilterCriteriaOption::fcoSoftNull};
    String DateTimeFormat;
    char PercentWildcard = '%';
    char UnderscoreWildcard = '_';
    bool SupportedLike = true;
    bool TranslateBetween = false;
    bool TranslateIn = false;
  };

  TvqDbDataController* DbController() const;
  String RenderFilterText();
  void NoteApplied();
  void RestoreApplied();
  [[noreturn]] void Refuse(const String& AReason);
  bool FAutoDataSetFilter = false;
  bool FIgnoreOrigin = true;
  // Set while a failed settle deactivates the criteria: the update that
  // follows does not try the settle again.
  bool FDeactivating = false;
  // Set while a refused change is undone: the dataset still holds the
  // filter the restored criteria describe.
  bool FRestoring = false;
  TAppliedCriteria FApplied;
};

// ---- data link -------------------------------------------------------------------------------

class TvqDBDataLink : public TDataLink {
 public:
  explicit TvqDBDataLink(TgaDbGridDataProvider* AProvider);

  TgaDbGridDataProvider* Provider() const { return FProvider; }
  bool LayoutChangedFlag() const { return FLayoutChangedFlag; }
  bool PreventLayoutChanged() const { return FPreventLayoutChanged; }

 protected:
  void ActiveChanged() override;
  void DataEvent(TDataEvent AEvent, intptr_t AInfo) override;
  void DataSetChanged() override;
  void DataSetScrolled(Integer ADistance) override;
  void EditingChanged() override;
  void FocusControl(TField** /*AField*/) override {}
  void LayoutChanged() override;
  void RecordChanged(TField* AField) override;
  void UpdateData() override;

 private:
  friend class TgaDbGridDataProvider;
  // The record an edit began on. Armed when the edit ends (post or
  // cancel); the dataset change that follows at once re-reads this one
  // record instead of reloading every record, when the dataset still has
  // the same records and the cursor still stands on it.
  struct TEditedRecord {
    Integer RecordIndex = -1;
    Integer RecNo = 0;
    Integer RecordCount = 0;
    TBookmark Bookmark;
    bool Armed = false;
  };
  bool UpdateEditedRecord();
  TEditedRecord FEditedRecord;
  // Where the dataset stood when it last settled in browse state (a
  // delete settles first): the record a delete took, once its bookmark
  // no longer holds.
  struct TSettledRecord {
    Integer RecordIndex = -1;
    TBookmark Bookmark;
  };
  // With a key field only the edited record is re-read; records the
  // dataset dropped by itself go too: the one deleted where it stood, or
  // all by a reload when the counts differ otherwise. False: reloaded.
  bool DropDeletedRecords();
  TSettledRecord FSettled;
  // A post updates the record before the dataset checks out of the edit;
  // a cancel checks out without. FEditCancelled tells the change that
  // follows to re-read the edited record whatever its key became.
  bool FRecordUpdated = false;
  bool FEditCancelled = false;
  bool FLayoutChangedFlag = false;
  bool FPreventLayoutChanged = false;
  TgaDbGridDataProvider* FProvider;
};
using TvqDBDataLinkClass = TvqDBDataLink* (*)(TgaDbGridDataProvider* AProvider);

// ---- provider --------------------------------------------------------------------------------

class TgaDbGridDataProvider : public TvqCustomDataProvider {
 public:
  explicit TgaDbGridDataProvider(TvqCustomDataController* ADataController);
  ~TgaDbGridDataProvider() override;

  // Overrides, in the original's order.
  void ActiveChanged(bool AActive) override;
  void Append() override;
  void BeginLocate() override;
  bool CanDelete() override;
  bool CanInitEditing(Integer ARecordIndex) override;
  bool CanModify() override;
  void CorrectRecordIndex(Integer ARecordIndex) override;
  void DataChanged(TvqDataChange AKind, Integer AItemIndex, Integer ARecordIndex) override;
  void DataScrolled(Integer ADistance) override;
  void Delete() override;
  void DoInitInsertingRecord(Integer ARecordIndex, const std::vector<Variant>& AGroupValues) override;
  void Edit() override;
  void First() override;
  void Freeze() override;
  Integer GetRecordIndex() override;
  void Insert() override;
  bool IsActive() override;
  bool IsActiveDataSet() override;
  bool IsDataSource() override;
  bool IsEditing() override;
  bool IsEOF() override;
  bool IsInserting() override;
  bool IsOtherInsert() override { return false; }
  bool IsSyncMode() override;
  void MoveBy(Integer ADistance) override;
  void Next() override;
  void Post() override;
  void PostEditingData() override;
  void RestorePos() override;
  void SavePos() override;
  bool SetEditValue(Integer ARecordIndex, TvqCustomDataField* AField, const Variant& AValue,
                    TvqDataEditValueSource AEditValueSource) override;
  void Unfreeze() override;
  void Cancel() override;
  bool IsModified() override;

  // Introduced, in the original's order.
  virtual bool BookmarkValid(const String& ABookmark);
  virtual Integer CompareBookmarks(const String& ABookmark1, const String& ABookmark2);
  virtual TvqDBDataLinkClass GetDataLinkClass();
  virtual bool GetUseRecnoChangeFocuse();
  virtual void InternalCancel();
  virtual bool IsDataSetModified();
  virtual void RecordChanged(TField* AField);

  // Dataset access.
  TvqDBDataLink* GetDataLink();
  TvqDBDataLink* DataLink() { return GetDataLink(); }
  TDataSet* GetDataset();
  TDataSet* Dataset() { return GetDataset(); }
  TvqDbDataController* DataController() const;
  Integer RecNo();
  void SetRecNo(Integer ARecNo);
  bool UseRecnoChangeFocuse() { return GetUseRecnoChangeFocuse(); }
  bool IsUniDirectional();
  bool IsDataSetBusy();
  String GetBookMarkStr();
  void SetBookMarkStr(const String& ABookmark);
  Integer DataSet_ActiveRecord();
  Integer DataSet_BufferCount();
  bool DataSet_BookmarkAvailable();

  // New records, smart refresh and the dataset's events.
  void AddNewRecord(void (TDataSet::*AOperation)());
  void SmartDataChanged();
  void LayoutChanged(TvqDataLayoutChanges AChanges);
  void FireDatasetEvent(TvqDatasetChangeClass AChangeClass);
  void FireRecordChange(TField* AField);
  void SetPostLocateFlag() { FPostLocateFlag = true; }
  void ResetPostLocateFlag() { FPostLocateFlag = false; }
  void ResetSmartRefresh();

  bool InMoveRecNo() const { return FInMoveRecNo; }
  bool InSetDataSource() const { return FInSetDataSource; }
  bool PostLocateFlag() const { return FPostLocateFlag; }
  Integer RecordIndex() const { return FRecordIndex; }
  void SetRecordIndex(Integer AValue) { FRecordIndex = AValue; }
  const TvqDBDataSavePosInfo& SavePosInfo() const { return FSavePosInfo; }
  Integer UpdatingRecordIndex() const { return FUpdatingRecordIndex; }
  Integer UpdatingNewRecordIndex() const { return FUpdatingNewRecordIndex; }
  bool UpdatingRecordIsInserting() const { return FUpdatingRecordIsInserting; }

 private:
  friend class TvqDbDataController;
  friend class TvqDBDataLink;
  friend class TvqDBDataFilterCriteria;
  bool DataSetInEditState();
  void DoInsertingRecord();
  // Enables controls this provider disabled: the catch-up event that
  // follows is the dataset's, but no layout change is owed for it.
  void EnableOwnControls(TDataSet* ADataSet);
  bool FInOwnEnable = false;

  TDataSetNotifyEvent FAfterScrollBak;
  TDataSetNotifyEvent FBeforeScrollBak;
  bool FScrollHandlersAside = false;
  TvqDBDataLink* FDataLink = nullptr;  // owned
  bool FInMoveRecNo = false;
  bool FInsertOperation = false;
  bool FInSetDataSource = false;
  bool FPostLocateFlag = false;
  Integer FRecordIndex = 0;
  TvqDBDataSavePosInfo FSavePosInfo;
  bool FSavedRecordFound = false;  // a bookmark names one record: stop looking
  Integer FUpdatingNewRecordIndex = -1;
  Integer FUpdatingPrevFocusedRecordIndex = -1;
  Integer FUpdatingRecordIndex = vqNullEditingRecordIndex;
  bool FUpdatingRecordIsInserting = false;
  bool FInCanInitEditing = false;
  bool FInInsert = false;
};

// ---- controller ------------------------------------------------------------------------------

class TvqDbDataController : public TvqCustomDataController {
 public:
  explicit TvqDbDataController(TComponent* AOwner);
  ~TvqDbDataController() override;
  void BeforeDestruction() override;

  // Overrides of TvqCustomDataController, in the original's order.
  void ActiveChanged(bool AActive) override;
  void BeginReadRecord() override;
  bool CanFocusRecord(Integer ARecordIndex) override;
  void CorrectAfterDelete(Integer ARecordIndex) override;
  void DoDataChanged() override;
  void EndReadRecord() override;
  TvqCustomDataFieldClass GetFieldClass() override;
  TvqDataFilterCriteriaClass GetFilterCriteriaClass() override;
  TvqCustomDataProviderClass GetProviderClass() override;
  void EndUpdateFields() override;
  TvqValueDefReaderClass GetValueDefReaderClass() override;
  void LoadStorage() override;
  void ProcessDHChange(TvqDHDataChanges AChanges) override;
  void UpdateControl(TvqUpdateControlInfo* AInfo) override;
  void UpdateFields() override;
  void UpdateFocused() override;
  void CheckBrowseMode() override;
  void SwapRow(Integer ARowIndex1, Integer ARowIndex2) override;
  // Key lookups through an index where it answers as the search does.
  Integer LocateRecordIndex() override;
  void DataChanged(TvqDataChange AKind, Integer AItemIndex, Integer ARecordIndex) override;
  void DeleteInSmartLoad(Integer ARecordIndex) override;
  void DoUpdateRecord(Integer ARecordIndex) override;

  // Introduced.
  virtual void DoInitInsertingRecord(Integer /*ARecordIndex*/) {}
  virtual bool TryFocusRecord(Integer ARecordIndex);

  void ChangeKeyFieldName(const String& AName) { UpdateInternalKeyFields(AName); }
  TDataSet* GetDataset();
  TDataSet* Dataset() { return GetDataset(); }
  TDataSource* GetDataSource();
  TDataSource* DataSource() { return GetDataSource(); }
  void SetDataSource(TDataSource* ADataSource);
  TgaDbGridDataProvider* GetProvider() const;
  TgaDbGridDataProvider* DbProvider() const { return GetProvider(); }
  void ResetDBFields();
  Variant GetKeyFieldsValues();
  Integer FindRecordIndexByKey(const Variant& AKeyValue);
  void SyncDataSetPos();
  void UpdateEditingRecord();

  // Row objects.
  TvqDataRow* GetDataRows(Integer ARowIndex);
  void DataRowsChanged() { FDataRowsChanged = true; }
  void ClearDataRows();

  bool InCheckBrowseMode() const { return FInCheckBrowseMode; }
  bool InUnboundCopy() const { return FInUnboundCopy; }

  TNotifyEvent OnAfterActiveChanged;
  TNotifyEvent OnBeforeActiveChanged;
  TvqDatasetChangedEvent OnDatasetChangedEvent;

 private:
  friend class TgaDbGridDataProvider;
  friend class TvqDBDataLink;
  friend class TvqDBDataFilterCriteria;
  friend class TvqDataRow;
  void CheckDataRowsChanged();
  TvqDataRow* GetDataRow(Integer ARowIndex);
  // The index of the key field's values, or nil when lookups must search.
  TvqDbKeyIndex* KeyIndex();
  Integer FindByKeyIndex(TvqDbKeyIndex* AIndex, const Variant& AStoredKey);
  Integer LocateKey(TvqValueDefReader* AReader);
  void DropKeyIndex();

  std::vector<TvqDataRow*> FDataRows;  // owned entries, nil until asked for
  bool FDataRowsChanged = false;
  bool FInCheckBrowseMode = false;
  std::vector<TvqDataRow*> FInternalDataRows;  // by -ARowIndex; owned
  TvqDataRow* FInvalidDataRow = nullptr;       // owned
  bool FResetDBFields = false;
  bool FInUnboundCopy = false;
  // A field was bound to a dataset field by a deferred field update: the
  // loaded records hold no values for it yet.
  bool FFieldsBoundLate = false;
  // The fields bound by the deferred update, and whether each was unbound
  // before it (a field bound anew takes its values from a field already
  // loaded from the same dataset field, or the storage is loaded again).
  std::vector<std::pair<TvqDbDataField*, bool>> FLateFields;
  bool CopyLateFieldsFromLoadedOnes();
  std::unique_ptr<TvqDbKeyIndex> FKeyIndex;
};

// ---- collection item with interfaces -------------------------------------------------------------

// A collection item that hands out its interfaces without counting
// references: the collection owns it.
class TvqInterfaceCollectionItem : public TCollectionItem, public virtual IInterface {
 public:
  using TCollectionItem::TCollectionItem;
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }

 protected:
  // Fills AObj with this item's interface AIID; false when it has none.
  virtual bool GetInterface(const TGUID& AIID, void** AObj);
};
