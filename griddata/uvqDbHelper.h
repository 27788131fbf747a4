// uvqDbHelper: the data controller, the model behind every data-bound grid.
//
// A controller (TvqCustomDataController) owns the typed record storage
// (uvqDataManager), one data field per grid column plus internal fields,
// the row engine that filters, sorts, groups and expands the records into
// visible rows (TvqCustomDataControllerInfo with its group model and row
// selection), the footer and group summaries (TvqDataSummary), the filter
// criteria, the incremental search, a provider that carries the edit cycle
// to and from the data's source, and a hidden window of its own on which
// deferred changes arrive as one posted CM_DHDataChange.
//
// Indexes: a record index addresses the storage (negative indexes are the
// internal records: the new-item row, the saved copy of an edited record,
// locate objects' sought values); a filtered index addresses the filtered
// and sorted record list; a row index addresses a visible row. Without
// grouping, row index and filtered index coincide.
//
// The unit is one header over several sources, one per concern:
//   uvqDbHelperController.cpp  the controller: creation, load, values,
//                              comparison, locate, changes and notifications
//   uvqDbHelperFields.cpp      data fields, the field list, the record reader
//   uvqDbHelperProvider.cpp    the provider and the edit cycle
//   uvqDbHelperInfo.cpp        the row engine: record list, filter, sort,
//                              focus; sorting lists, filter criteria, search
//   uvqDbHelperGroups.cpp      the group model, expansion, row selection, the
//                              unbound reader and the group locate object
//   uvqDbHelperSummary.cpp     footer and group summaries
// Classes of the unit reach each other's state as the original's unit did
// (one unit, one visibility): they are friends of each other.
//
// Class references of the original (GetProviderClass and the like) are
// factory functions here: a descendant answers its own class by returning
// the factory of its own type (vqClassOf<T>).
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "foundation/uvqConsts.h"
#include "foundation/uvqDbDefines.h"
#include "foundation/uvqExpressions.h"
#include "foundation/uvqFilter.h"
#include "griddata/uvqDataManager.h"
#include "platform/classes/Collection.h"
#include "platform/classes/Component.h"
#include "platform/db/DB.h"
#include "platform/rtl/Set.h"
#include "platform/rtl/Variant.h"
#include "platform/sys/Messages.h"

class TgaColumn;
class TvqCustomDataController;
class TvqCustomDataControllerInfo;
class TvqCustomDataField;
class TvqCustomDataFieldList;
class TvqCustomDataProvider;
class TvqCustomDataSource;
class TvqDataControllerGroups;
class TvqDataControllerSearch;
class TvqDataExpandingInfos;
class TvqDataFilterCriteria;
class TvqDataFilterList;
class TvqDataFilterValueList;
class TvqDataFocusingInfo;
class TvqDataGroups;
class TvqDataSelection;
class TvqDataSummary;
class TvqDataSummaryItem;
class TvqDataSummaryItems;
class TvqDataSummaryGroupItemLink;
class TvqGroupingFieldList;
class TvqSortingFieldList;
class TvqUpdateControlInfo;

// ---- constants, enumerations, records ------------------------------------------

// The provider's editing indexes while no record is being edited.
constexpr Integer vqNullEditingRecordIndex = Integer(0x80000001u);  // -2147483647

enum class TvqDataControllerOption : uint8_t {
  dcoAnsiSort, dcoCaseInsensitive, dcoAssignGroupingValues, dcoAssignMasterDetailKeys, dcoSaveExpanding,
  dcoSortByDisplayText, dcoDisSort, dcoDisFilter, dcoFocusTopRowAfterSorting, dcoGroupsAlwaysExpanded,
  dcoImmediatePost, dcoInsertOnNewItemRowFocusing
};
using TvqDataControllerOptions = Set<TvqDataControllerOption, 16>;

enum class TvqDataControllerChange : uint8_t {
  dccLayout, dccData, dccFocus, dccSelection, dccDetail, dccSummary, dccSearch, dccSorting, dccGrouping,
  dccSyncMasterPos, dccBookmark, dccUpdateRecord
};
using TvqDataControllerChanges = Set<TvqDataControllerChange, 16>;

// The row engine's own pending work.
enum class TvqDbDataControllerChange : uint8_t {
  dcicLoad, dcicGrouping, dcicSorting, dcicChangeRecord, dcicFocusedRow, dcicView, dcicExpanding,
  dcicResetFocusedRow, dcicSelection, dcicSummary, dcicFocusedRecord
};
using TvqDbDataControllerChanges = Set<TvqDbDataControllerChange, 16>;

enum class TvqDataChange : uint8_t { dcField, dcRecord, dcNew, dcDeleted, dcTotal };

enum class TvqDHDataChange : uint8_t { ddSummaryChanged, ddFieldDataChanged, ddTotalDataChanged, ddUpdateFields };
using TvqDHDataChanges = Set<TvqDHDataChange, 8>;

enum class TvqDataEditValueSource : uint8_t { evsValue, evsText, evsKey };

enum class TvqDataControllerEditKind : uint8_t { dceInsert, dceEdit, dceChanging, dceModified };
using TvqDataControllerEditState = Set<TvqDataControllerEditKind, 8>;

enum class TvqDataLayoutChange : uint8_t { lcStructure, lcData };
using TvqDataLayoutChanges = Set<TvqDataLayoutChange, 8>;

enum class TvqDataSortOrder : uint8_t { soNone, soAscending, soDescending };

enum class TvqSummaryKind : uint8_t { skNone, skSum, skMin, skMax, skCount, skAverage, skSize };
constexpr int vqSummaryKindCount = 7;
enum class TvqSummaryPosition : uint8_t { spGroup, spFooter };
enum class TvqSummaryOption : uint8_t { soNullIgnore, soSelectedRecords };
using TvqSummaryOptions = Set<TvqSummaryOption, 8>;
enum class TvqSummaryProperty : uint8_t { spFormat, spKind };
using TvqSummaryProperties = Set<TvqSummaryProperty, 8>;
enum class TvqSummaryValueType : uint8_t { svtFloat, svtCurrency, svtDate };

enum class TvqDataExpandingInfoState : uint8_t { eisExpanded, eisSelected };
using TvqDataExpandingInfoStateSet = Set<TvqDataExpandingInfoState, 8>;

struct TvqRowInfo {
  bool Expanded = false;
  Integer Level = 0;
  Integer RecordIndex = 0;
  bool GroupFooter = false;
  Integer FooterGroupLevel = 0;
};

struct TvqDataSortInfo {
  TvqCustomDataField* Field = nullptr;
  TvqDataSortOrder SortOrder = TvqDataSortOrder::soNone;
};

struct TvqDataChangeInfo {
  TvqDataChange Kind = TvqDataChange::dcTotal;
  Integer ItemIndex = -1;
  Integer RecordIndex = -1;
};

struct TvqDataSelectionChangedInfo {
  Integer SelectedCount = 0;
  Integer RowIndex = -1;
};

struct TvqGroupsRowInfo {
  bool Expanded = false;
  Integer Level = 0;
  Integer RecordListIndex = 0;
  bool GroupFooter = false;
  Integer FooterGroupLevel = 0;
};

struct TvqDataGroupInfo {
  Integer RowIndex = 0;
  bool Expanded = false;
  Integer Level = 0;
  Integer BeginRecordListIndex = 0;
  Integer EndRecordListIndex = 0;
  Variant SummaryValues;
  Integer FooterRowIndex = 0;
  Integer Index = 0;
};

struct TvqDataExpandingInfo {
  Integer Level = 0;
  Variant Value;
  TvqDataExpandingInfoStateSet State;
};

struct TvqDataSelectionInfo {
  Integer Level = 0;
  Integer RecordIndex = 0;
  Integer RowIndex = 0;
};

struct TvqSummaryEventArguments {
  Integer RecordIndex = -1;
  TvqDataSummaryItem* SummaryItem = nullptr;
};

struct TvqSummaryEventOutArguments {
  Variant Value;
  Variant SummaryValue;
  Integer CountValue = 0;
  bool Done = false;
};

using TvqDataSummaryValues = std::vector<Variant>;
using TvqDataSummaryCountValues = std::vector<Integer>;
// One item per summary kind, skNone .. skSize; nil where none was asked for.
using TvqSummaryItemArray = std::array<TvqDataSummaryItem*, vqSummaryKindCount>;

// ---- events ---------------------------------------------------------------------------

using TvqNoParamsEvent = Delegate<void()>;
using TvqDataControllerNotifyEvent = Delegate<void(TvqCustomDataController* Sender)>;
using TvqDataControllerCompareEvent =
    Delegate<void(TvqCustomDataController* Sender, Integer ARecordIndex1, Integer ARecordIndex2, Integer AItemIndex,
                  const Variant& V1, const Variant& V2, Integer& Compare)>;
using TvqDataChangedEvent = Delegate<void(TObject* Sender, TvqDataControllerChanges AChanges)>;
using TvqDataFilterRecordEvent = Delegate<void(TvqCustomDataController* Sender, Integer ARecordIndex, bool& Accept)>;
using TvqDataRecordChangedEvent =
    Delegate<void(TvqCustomDataController* Sender, Integer ARecordIndex, Integer AItemIndex)>;
using TvqUpdateControlEvent = Delegate<void(TvqUpdateControlInfo* AInfo)>;
using TvqDataFilterGetValueListEvent =
    Delegate<void(TObject* Sender, Integer AItemIndex, TvqDataFilterValueList* AValueList)>;
using TvqGetPrintTextEvent = Delegate<void(TvqValueDef* Sender, Integer ARecordIndex, String& AText)>;
using TvqSummaryEvent = Delegate<void(TvqDataSummaryItems* Sender, const TvqSummaryEventArguments& Arguments,
                                      TvqSummaryEventOutArguments& OutArguments)>;
using TvqAfterSummaryEvent = Delegate<void(TObject* Sender)>;
using TvqDataSummaryItemGetTextEvent =
    Delegate<void(TvqDataSummaryItem* Sender, const Variant& AValue, bool AIsFooter, String& AText)>;

// ---- class references -------------------------------------------------------------------

using TvqCustomDataProviderClass = TvqCustomDataProvider* (*)(TvqCustomDataController* ADataController);
using TvqCustomDataFieldClass = TvqCustomDataField* (*)(TComponent* AOwner, TvqCustomDataFieldList* AFieldList,
                                                         TObject* AItem, bool AIsInternal);
using TvqDataFilterCriteriaClass = TvqDataFilterCriteria* (*)(TvqCustomDataController* ADataController);
using TvqDataControllerSearchClass = TvqDataControllerSearch* (*)(TvqCustomDataController* ADataController);
using TvqDataSummaryClass = TvqDataSummary* (*)(TvqCustomDataController* ADataController);
using TvqDataSelectionClass = TvqDataSelection* (*)(TvqCustomDataController* ADataController);
using TvqValueDefReaderClass = TvqValueDefReader* (*)(TvqCustomDataController* ADataController);
// Collection item classes: the item's constructor inserts it.
using TvqDataSummaryItemClass = TCollectionItem* (*)(TCollection* ACollection);
using TvqDataSummaryGroupItemLinkClass = TCollectionItem* (*)(TCollection* ACollection);

// The factory of T for a class-reference type F: Create<T>(args...).
template <class T, class F>
struct TvqClassRef;
template <class T, class R, class... A>
struct TvqClassRef<T, R* (*)(A...)> {
  static R* Make(A... args) { return ::Create<T>(args...); }
};
template <class F, class T>
constexpr F vqClassOf() {
  return &TvqClassRef<T, F>::Make;
}

// ---- exceptions ---------------------------------------------------------------------------

KELO_EXCEPTION(EvqInvalidDataControllerOperation, Exception);
[[noreturn]] void InvalidOperation(const String& AMessage);

// A footer summary that an item needs did not exist and was just created:
// the footer pass restarts the item with the new one.
class EvqNewSummary : public Exception {
 public:
  explicit EvqNewSummary(TvqDataSummaryItem* ASummaryItem) : Exception(""), FSummaryItem(ASummaryItem) {}
  const char* ClassName() const override { return "EvqNewSummary"; }
  TvqDataSummaryItem* SummaryItem() const { return FSummaryItem; }

 private:
  TvqDataSummaryItem* FSummaryItem;
};
KELO_EXCEPTION(EvqSummaryRecursive, Exception);

// The controller's texts.
extern const char* const SvqItemIndexOutOfRange;    // "项目索引超出范围"
extern const char* const SvqRecordIndexOutOfRange;  // "记录索引超出范围"
extern const char* const SvqRowIndexOutOfRange;     // "行索引超出范围"
extern const char* const SvqItemExists;             // "项目已经存在"

// ---- notification objects (live only for the call that carries them) --------------------------

class TvqUpdateControlInfo : public TObject {};

class TvqDataChangedInfo : public TvqUpdateControlInfo {
 public:
  TvqDataChangedInfo(TvqDataChange AKind, Integer AItemIndex, Integer ARecordIndex)
      : Kind(AKind), ItemIndex(AItemIndex), RecordIndex(ARecordIndex) {}
  TvqDataChange Kind;
  Integer ItemIndex;
  Integer RecordIndex;
};

class TvqLayoutChangedInfo : public TvqUpdateControlInfo {};
class TvqSummaryChangedInfo : public TvqUpdateControlInfo {};

class TvqFocusedRowChangedInfo : public TvqUpdateControlInfo {
 public:
  TvqFocusedRowChangedInfo(Integer APrevFocusedRowIndex, Integer AFocusedRowIndex)
      : FFocusedRowIndex(AFocusedRowIndex), FPrevFocusedRowIndex(APrevFocusedRowIndex) {}
  Integer FocusedRowIndex() const { return FFocusedRowIndex; }
  Integer PrevFocusedRowIndex() const { return FPrevFocusedRowIndex; }

 private:
  Integer FFocusedRowIndex;
  Integer FPrevFocusedRowIndex;
};

class TvqFocusedRecordChangedInfo : public TvqUpdateControlInfo {
 public:
  TvqFocusedRecordChangedInfo(Integer APrevFocusedRecordIndex, Integer AFocusedRecordIndex,
                              Integer APrevFocusedRowIndex, Integer AFocusedRowIndex, bool ANewItemRowFocusingChanged)
      : FFocusedRecordIndex(AFocusedRecordIndex),
        FPrevFocusedRecordIndex(APrevFocusedRecordIndex),
        FFocusedRowIndex(AFocusedRowIndex),
        FPrevFocusedRowIndex(APrevFocusedRowIndex),
        FNewItemRowFocusingChanged(ANewItemRowFocusingChanged) {}
  Integer FocusedRecordIndex() const { return FFocusedRecordIndex; }
  Integer PrevFocusedRecordIndex() const { return FPrevFocusedRecordIndex; }
  Integer FocusedRowIndex() const { return FFocusedRowIndex; }
  Integer PrevFocusedRowIndex() const { return FPrevFocusedRowIndex; }
  bool NewItemRowFocusingChanged() const { return FNewItemRowFocusingChanged; }

 private:
  Integer FFocusedRecordIndex;
  Integer FPrevFocusedRecordIndex;
  Integer FFocusedRowIndex;
  Integer FPrevFocusedRowIndex;
  bool FNewItemRowFocusingChanged;
};

// The rows to repaint; none listed means every row.
class TvqSelectionChangedInfo : public TvqUpdateControlInfo {
 public:
  TvqSelectionChangedInfo() = default;
  // ARowIndex1 unless it is -1, then ARowIndex2 unless it is -1 or the first.
  static TvqSelectionChangedInfo* CreateEx(Integer ARowIndex1, Integer ARowIndex2);
  Integer Count() const { return Integer(FRowIndexes.size()); }
  Integer RowIndexes(Integer AIndex) const { return FRowIndexes.at(size_t(AIndex)); }

 private:
  std::vector<Integer> FRowIndexes;
};

// ---- data fields -----------------------------------------------------------------------------

class TvqCustomDataField : public TComponent {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo;
  friend class TvqCustomDataFieldList; friend class TvqCustomDataProvider; friend class TvqDataControllerGroups;
  friend class TvqDataControllerSearch; friend class TvqDataControllerLocateObject;
  friend class TvqDataControllerKeyLocateObject; friend class TvqDataControllerGroupLocateObject;
  friend class TvqDataExpandingInfos; friend class TvqDataFilterCriteria; friend class TvqDataFilterList;
  friend class TvqDataFilterValueList; friend class TvqDataFocusingInfo; friend class TvqDataGroups;
  friend class TvqDataSelection; friend class TvqDataSummary; friend class TvqDataSummaryItems;
  friend class TvqCustomDataSummaryItem; friend class TvqDataSummaryItem; friend class TvqGroupingFieldList;
  friend class TvqSortingFieldList; friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader;
  friend struct TvqControllerFilterPass;

 public:
  TvqCustomDataField(TComponent* AOwner, TvqCustomDataFieldList* AFieldList, TObject* AItem, bool AIsInternal);
  ~TvqCustomDataField() override;
  // Joins the field list (the list's position rules are virtual work).
  void AfterConstruction() override;
  // Leaves the list, drops the value definition and the expression, and
  // asks for a field rebuild, all while the field is whole.
  void BeforeDestruction() override;

  // Virtual operations in the original's order.
  virtual TvqValueSourceType CalcValueSourceType();
  virtual TFieldType GetFieldType();
  virtual bool IsTextStoredField(TField* AField);
  virtual void Reassign(TvqCustomDataField* ASource);
  virtual void RemoveNotification(TComponent* AComponent);
  virtual bool CanModify(TvqDataEditValueSource AEditValueSource);
  virtual bool IsUnbound();
  virtual bool IsValueDefInternal();

  TvqCustomDataController* DataController() const;
  TvqCustomDataFieldList* FieldList() const { return FFieldList; }
  Integer Index() const { return FIndex; }
  TObject* Item() const { return FItem; }
  // The grid column the field stands for: a grid's field keeps its item
  // typed from its creation (the item never changes), because the grids
  // ask for it on every cell and a cast of Item() walks the classes.
  virtual TgaColumn* GridColumn() const { return nullptr; }
  bool IsInternal() const { return FIsInternal; }
  bool IsCurrency() const { return FIsCurrency; }
  bool TextStored() const { return FTextStored; }
  TvqValueDef* ValueDef() const { return FValueDef; }
  TvqExpression* ValueExpr() const { return FValueExpr; }
  TvqValueSourceType ValueSourceType() const { return FValueSourceType; }
  TvqValueTypeClass ValueTypeClass() const { return FValueTypeClass; }
  void SetValueTypeClass(TvqValueTypeClass AClass);

  const Variant& DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(const Variant& AValue) { FDefaultValue = AValue; }
  const String& DisplayFormat() const { return FDisplayFormat; }
  // A number as the display format rounds it (RoundToDisplayFormat and
  // RoundAsFormatted): every read of a formatted number comes this way,
  // so the format's decimals are counted once, when it is set.
  double RoundToDisplayFormat(double AValue) const;
  double RoundAsFormatted(double AValue) const;
  // A format given to a field whose values are stored without their texts
  // gives them their texts, keeping the values: it shows at once.
  void SetDisplayFormat(const String& AValue);
  const String& Expression() const { return FExpression; }
  void SetExpression(const String& AValue);
  TFieldType ExprValueType();
  void SetExprValueType(TFieldType AValue) { FExprValueType = AValue; }
  const String& FieldName() const { return FFieldName; }
  void SetFieldName(const String& AValue) { FFieldName = AValue; }
  TFieldType FieldType() { return GetFieldType(); }
  void SetFieldType(TFieldType AValue);
  TgaFilterFieldType FilterFieldType() const { return FFilterFieldType; }
  void SetFilterFieldType(TgaFilterFieldType AValue) { FFilterFieldType = AValue; }
  bool GroupFooter() const { return FGroupFooter; }
  void SetGroupFooter(bool AValue) { FGroupFooter = AValue; }
  bool ShowGroupTitle() const { return FShowGroupTitle; }
  void SetShowGroupTitle(bool AValue) { FShowGroupTitle = AValue; }
  bool NeedConversion() { return GetNeedConversion(); }
  void SetNeedConversion(bool AValue) { FNeedConversion = AValue; }
  Integer NeedConversionFlag() const { return FNeedConversionFlag; }

  TvqGetDisplayTextEvent OnGetDisplayTextEvent() const { return FOnGetDisplayTextEvent; }
  void SetOnGetDisplayTextEvent(TvqGetDisplayTextEvent AValue);
  TvqGetPrintTextEvent OnGetPrintTextEvent() const { return FOnGetPrintTextEvent; }
  void SetOnGetPrintTextEvent(TvqGetPrintTextEvent AValue) { FOnGetPrintTextEvent = AValue; }
  TvqGetValueEvent OnGetValueEvent() const { return FOnGetValueEvent; }
  void SetOnGetValueEvent(TvqGetValueEvent AValue);
  TvqFreeTagEvent OnFreeTagEvent() const { return FOnFreeTagEvent; }
  void SetOnFreeTagEvent(TvqFreeTagEvent AValue);

  // Value definition and properties.
  void BeginRecreateData();
  void EndRecreateData();
  void CreateData();
  void ClearData();
  void StoreTextsWithValues();
  void SetValueExpr(TvqExpression* AExpr);
  void CheckFreeValueExpr();
  void UpdateProperties(TField* AField);
  void UpdateProperties(TFieldType ADataType);
  void InternalUpdateProperties(TField* AField);
  void UpdateValueSourceType();
  void InvalidateValues();

  // Filter type and comparison.
  TgaFilterFieldType GetFilterFieldType();
  TClass GetFieldClass();
  bool IsDatetimeField();
  bool IsNumericField();
  bool GetNeedConversion();
  TvqDataSortOrder GetSortOrder();
  TvqDataSortOrder SortOrder() { return GetSortOrder(); }

  // Summaries.
  TvqDataSummaryItem* GetFooterSummary(TvqSummaryKind AKind);
  TvqDataSummaryItem* FooterSummary(TvqSummaryKind AKind) { return GetFooterSummary(AKind); }
  Variant GetFooterSummaryValue(TvqSummaryKind AKind);
  Variant FooterSummaryValue(TvqSummaryKind AKind) { return GetFooterSummaryValue(AKind); }
  String GetFootSummaryText(TvqSummaryKind AKind);
  String FootSummaryText(TvqSummaryKind AKind) { return GetFootSummaryText(AKind); }
  TvqDataSummaryItem* GetGroupSummary(Integer ALevel, TvqSummaryKind AKind);
  TvqDataSummaryItem* GroupSummary(Integer ALevel, TvqSummaryKind AKind) { return GetGroupSummary(ALevel, AKind); }
  Variant GetGroupSummaryValue(Integer ARowIndex, TvqSummaryKind AKind);
  String GetGroupSummaryText(Integer ARowIndex, TvqSummaryKind AKind);
  TvqDataSummaryItems* GetGroupSummaryItems();
  TvqSummaryKind GetSummaryKind() const { return FSummaryKind; }
  TvqSummaryKind SummaryKind() const { return FSummaryKind; }
  void SetSummaryKind(TvqSummaryKind AKind);

 protected:
  TvqDataSummaryItem* InnerAddSummaryKind(TvqSummaryKind AKind);

  Variant FDefaultValue;
  String FDisplayFormat;
  Integer FDisplayDecimals = -1;  // PlainPictureDecimals of FDisplayFormat
  String FExpression;
  TFieldType FExprValueType = TFieldType::ftUnknown;
  TvqCustomDataFieldList* FFieldList;
  String FFieldName;
  TFieldType FFieldType = TFieldType::ftUnknown;
  TgaFilterFieldType FFilterFieldType = TgaFilterFieldType::fdDefault;
  bool FGroupFooter = false;
  Integer FIndex = -1;
  bool FIsCurrency = false;
  bool FIsInternal;
  TObject* FItem;
  Integer FLockRecreateData = 0;
  bool FNeedConversion = false;
  Integer FNeedConversionFlag = 0;
  TvqGetDisplayTextEvent FOnGetDisplayTextEvent;
  TvqGetPrintTextEvent FOnGetPrintTextEvent;
  TvqGetValueEvent FOnGetValueEvent;
  TvqSummaryItemArray FSummary{};
  std::vector<TvqSummaryItemArray> FGroupSummary;
  TvqFreeTagEvent FOnFreeTagEvent;
  bool FShowGroupTitle = false;
  TvqSummaryKind FSummaryKind = TvqSummaryKind::skNone;
  bool FTextStored = false;
  TvqValueDef* FValueDef = nullptr;
  TvqExpression* FValueExpr = nullptr;
  TvqValueSourceType FValueSourceType = TvqValueSourceType::vstNormal;
  TvqValueTypeClass FValueTypeClass = nullptr;
};

// Copies one record of a controller into another (CopyRecord).
class TvqValueDefRecordReader : public TvqValueDefReader {
 public:
  TvqValueDefRecordReader(TvqCustomDataController* ADataController, Integer ARecordIndex)
      : FDataController(ADataController), FRecordIndex(ARecordIndex) {}
  String GetDisplayText(TvqValueDef* AValueDef) override;
  Variant GetValue(TvqValueDef* AValueDef) override;

 private:
  TvqCustomDataController* FDataController;
  Integer FRecordIndex;
};

// The controller's fields: item fields (one per grid column) first, the
// internal fields after them. Owns its fields.
class TvqCustomDataFieldList : public TObject {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataProvider; friend class TvqDataControllerGroups; friend class TvqDataControllerSearch;
  friend class TvqDataControllerLocateObject; friend class TvqDataControllerKeyLocateObject;
  friend class TvqDataControllerGroupLocateObject; friend class TvqDataExpandingInfos;
  friend class TvqDataFilterCriteria; friend class TvqDataFilterList; friend class TvqDataFilterValueList;
  friend class TvqDataFocusingInfo; friend class TvqDataGroups; friend class TvqDataSelection;
  friend class TvqDataSummary; friend class TvqDataSummaryItems; friend class TvqCustomDataSummaryItem;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqCustomDataFieldList(TvqCustomDataController* ADataController) : FDataController(ADataController) {}
  ~TvqCustomDataFieldList() override;

  virtual void RemoveNotification(TComponent* AComponent);

  void Add(TvqCustomDataField* AField);
  void Clear();
  void RemoveField(TvqCustomDataField* AField);
  void Update();
  TvqCustomDataField* FieldByItem(TObject* AItem) const;
  Integer Count() const { return Integer(FItems.size()); }
  Integer ItemCount() const { return Count() - FInternalCount; }
  TvqCustomDataField* Items(Integer AIndex) const;
  TvqCustomDataField* operator[](Integer AIndex) const { return Items(AIndex); }
  TvqCustomDataController* DataController() const { return FDataController; }
  bool FieldDestroyed() const { return FFieldDestroyed; }

 private:
  TvqCustomDataController* FDataController;
  bool FFieldDestroyed = false;
  Integer FInternalCount = 0;
  std::vector<TvqCustomDataField*> FItems;  // owned
};

// ---- locate objects ----------------------------------------------------------------------

class TvqDataControllerLocateObject : public TObject {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataFieldList; friend class TvqCustomDataProvider; friend class TvqDataControllerGroups;
  friend class TvqDataControllerSearch; friend class TvqDataControllerKeyLocateObject;
  friend class TvqDataControllerGroupLocateObject; friend class TvqDataExpandingInfos;
  friend class TvqDataFilterCriteria; friend class TvqDataFilterList; friend class TvqDataFilterValueList;
  friend class TvqDataFocusingInfo; friend class TvqDataGroups; friend class TvqDataSelection;
  friend class TvqDataSummary; friend class TvqDataSummaryItems; friend class TvqCustomDataSummaryItem;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqDataControllerLocateObject(TvqCustomDataController* ADataController)
      : FDataController(ADataController) {}
  ~TvqDataControllerLocateObject() override;

  virtual void Clear();
  virtual Integer FindRecordIndex() = 0;

  void ReadData(TvqValueDefReader* AReader);
  TvqCustomDataController* DataController() const { return FDataController; }
  Integer InternalRecordIndex() const { return FInternalRecordIndex; }

 protected:
  TvqCustomDataController* FDataController;
  Integer FInternalRecordIndex = 0;
};

class TvqDataControllerKeyLocateObject : public TvqDataControllerLocateObject {
 public:
  using TvqDataControllerLocateObject::TvqDataControllerLocateObject;
  Integer FindRecordIndex() override;
  void AddField(TvqCustomDataField* AField) { FFields.push_back(AField); }
  void ClearFields() { FFields.clear(); }
  const std::vector<TvqCustomDataField*>& FieldList() const { return FFields; }

 private:
  std::vector<TvqCustomDataField*> FFields;
};

class TvqDataControllerGroupLocateObject : public TvqDataControllerLocateObject {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataFieldList; friend class TvqCustomDataProvider; friend class TvqDataControllerGroups;
  friend class TvqDataControllerSearch; friend class TvqDataControllerLocateObject;
  friend class TvqDataControllerKeyLocateObject; friend class TvqDataExpandingInfos;
  friend class TvqDataFilterCriteria; friend class TvqDataFilterList; friend class TvqDataFilterValueList;
  friend class TvqDataFocusingInfo; friend class TvqDataGroups; friend class TvqDataSelection;
  friend class TvqDataSummary; friend class TvqDataSummaryItems; friend class TvqCustomDataSummaryItem;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqDataControllerGroupLocateObject(TvqCustomDataController* ADataController);
  ~TvqDataControllerGroupLocateObject() override;
  Integer FindRecordIndex() override;
  Integer Level() const { return FLevel; }
  void SetLevel(Integer AValue);

 private:
  std::vector<TvqCustomDataField*> FFields;
  std::vector<TvqCustomDataField*> FFindFields;
  bool FFindGroupRecordEnabled = true;
  Integer FLevel = 0;
};

// A reader serving values held in memory (a group path for a locate object).
class TvqValueDefUnboundReader : public TvqValueDefReader {
 public:
  TvqValueDefUnboundReader() = default;
  ~TvqValueDefUnboundReader() override;
  Variant GetValue(TvqValueDef* AValueDef) override;
  bool IsInternal(TvqValueDef* AValueDef) override;
  void Clear();
  void SetValue(TvqValueDef* AValueDef, const Variant& AValue);
  void Truncate(Integer ACount);

 private:
  std::vector<TvqValueDef*> FItems;
  std::vector<std::unique_ptr<Variant>> FValues;  // one slot per definition, nil while empty
};

// ---- sorting and grouping lists ----------------------------------------------------------

class TvqSortingFieldList : public TObject {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataFieldList; friend class TvqCustomDataProvider; friend class TvqDataControllerGroups;
  friend class TvqDataControllerSearch; friend class TvqDataControllerLocateObject;
  friend class TvqDataControllerKeyLocateObject; friend class TvqDataControllerGroupLocateObject;
  friend class TvqDataExpandingInfos; friend class TvqDataFilterCriteria; friend class TvqDataFilterList;
  friend class TvqDataFilterValueList; friend class TvqDataFocusingInfo; friend class TvqDataGroups;
  friend class TvqDataSelection; friend class TvqDataSummary; friend class TvqDataSummaryItems;
  friend class TvqCustomDataSummaryItem; friend class TvqDataSummaryItem; friend class TvqGroupingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  TvqSortingFieldList() = default;
  ~TvqSortingFieldList() override;

  virtual void ChangeSorting(TvqCustomDataField* AField, TvqDataSortOrder ASortOrder);

  void Add(TvqCustomDataField* AField, TvqDataSortOrder ASortOrder);
  void Insert(Integer AIndex, TvqCustomDataField* AField, TvqDataSortOrder ASortOrder);
  void Delete(Integer AIndex);
  void Remove(TvqCustomDataField* AField);
  void Move(Integer ACurIndex, Integer ANewIndex);
  void Clear();
  Integer Find(TvqCustomDataField* AField) const;
  Integer SortIndexByField(TvqCustomDataField* AField) const { return Find(AField); }
  TvqDataSortOrder SortOrderByField(TvqCustomDataField* AField) const;
  void SetSortOrder(Integer AIndex, TvqDataSortOrder ASortOrder);
  void AppendFrom(TvqSortingFieldList* AList);
  Integer Count() const { return Integer(FItems.size()); }
  TvqDataSortInfo* Items(Integer AIndex) const { return FItems.at(size_t(AIndex)); }
  TvqNoParamsEvent OnChanged;

 protected:
  void Changed();
  std::vector<TvqDataSortInfo*> FItems;  // each entry allocated separately, owned
};

class TvqGroupingFieldList : public TvqSortingFieldList {
 public:
  void ChangeSorting(TvqCustomDataField* AField, TvqDataSortOrder ASortOrder) override;
  void ChangeGrouping(TvqCustomDataField* AField, Integer AIndex);
  void UpdateSorting(TvqSortingFieldList* ASortingList);
  Integer GroupIndexByField(TvqCustomDataField* AField) const { return Find(AField); }
};

// ---- group model, expansion, selection ---------------------------------------------------------

class TvqDataGroups : public TObject {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataFieldList; friend class TvqCustomDataProvider; friend class TvqDataControllerGroups;
  friend class TvqDataControllerSearch; friend class TvqDataControllerLocateObject;
  friend class TvqDataControllerKeyLocateObject; friend class TvqDataControllerGroupLocateObject;
  friend class TvqDataExpandingInfos; friend class TvqDataFilterCriteria; friend class TvqDataFilterList;
  friend class TvqDataFilterValueList; friend class TvqDataFocusingInfo; friend class TvqDataSelection;
  friend class TvqDataSummary; friend class TvqDataSummaryItems; friend class TvqCustomDataSummaryItem;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqDataGroups(TvqCustomDataControllerInfo* AInfo) : FInfo(AInfo) {}
  ~TvqDataGroups() override;

  void Clear();
  void AddField(TvqCustomDataField* AField);
  TvqDataGroupInfo* AddEmpty();
  TvqDataGroupInfo* GetItem(Integer AIndex) const;
  Integer GetItemCount() const { return Integer(FItems.size()); }
  TvqCustomDataField* GetField(Integer ALevel) const;
  Integer GetFieldCount() const { return Integer(FFields.size()); }
  Integer GetLevel(Integer AIndex) const;
  Integer GetParentIndex(Integer AIndex) const;
  Integer GetFirstLevelCount() const;
  Integer GetFirstLevelIndex(Integer AChild) const;
  Integer GetChildCount(Integer AIndex) const;
  Integer GetChildIndex(Integer AIndex, Integer AChild) const;
  Integer GetChildRecordListIndex(Integer AIndex, Integer AChild) const;
  Integer Find(Integer ARowIndex, TvqDataGroupInfo*& AItem) const;
  Integer FindByIndex(Integer APosition, Integer ALevel) const;
  Integer GetIndexByRowIndex(Integer ARowIndex) const;
  Integer GetIndexByRowIndexLevel(Integer ARowIndex, Integer ALevel) const;
  Integer GetRowCount() const;
  TvqGroupsRowInfo GetRowInfo(Integer ARowIndex) const;
  void GetTopVisibleItem(Integer ARowIndex, Integer& AIndex) const;
  void GetBottomVisibleItem(Integer ARowIndex, Integer& AIndex) const;
  bool IsVisible(Integer AIndex) const;
  bool MakeVisible(Integer AIndex, bool AExpand);
  void FullExpanding(bool AExpanded);
  void Rebuild();
  void SortBySummary();
  Integer CompareGroups(TvqDataGroupInfo* AItem1, TvqDataGroupInfo* AItem2) const;
  Integer GetGroupFooterIndex(Integer ARowIndex, TvqDataGroupInfo* AItem) const;
  Integer SubGroupFooter(Integer AIndex, Integer& ACount) const;
  // Counted from the item list alone, whatever is expanded: the items of
  // ALevel in the subtree of AIndex, and the records the subtree holds.
  Integer GetSubtreeItemCount(Integer AIndex, Integer ALevel) const;
  Integer GetSubtreeRecordCount(Integer AIndex) const;
  // The last row a visible item shows, with or without its own footer row.
  Integer GetLastRowIndex(Integer AIndex, bool AWithFooter) const;

  Integer Count() const { return GetItemCount(); }
  Integer FieldCount() const { return GetFieldCount(); }
  Integer LevelCount() const { return GetFieldCount(); }
  TvqCustomDataField* Fields(Integer ALevel) const { return GetField(ALevel); }
  TvqDataGroupInfo* Items(Integer AIndex) const { return GetItem(AIndex); }
  Integer RowCount() const { return GetRowCount(); }
  TvqGroupsRowInfo RowInfo(Integer ARowIndex) const { return GetRowInfo(ARowIndex); }
  Integer SummaryItemIndex() const { return FSummaryItemIndex; }
  TvqDataSortOrder SummaryItemSortOrder() const { return FSummaryItemSortOrder; }

 private:
  // What the items' levels imply (parents, children, subtrees, last-level
  // groups by position), derived on first use after the list changed.
  struct TLinks;
  // What a row shows: nothing (outside), a group, a record of a last-level
  // group, or a group's footer row.
  enum class TRowKind : uint8_t { rkNone, rkGroup, rkRecord, rkFooter };

  const TLinks& Links() const;
  void InvalidateLinks();
  bool IsValidIndex(Integer AIndex) const { return AIndex >= 0 && AIndex < GetItemCount(); }
  bool IsLastLevel(Integer AIndex) const;
  bool ShowsTitle(Integer ALevel) const;
  bool ShowsFooter(Integer ALevel) const;
  Integer LowerBoundRow(Integer ARowIndex) const;
  TRowKind ResolveRow(Integer ARowIndex, Integer& AIndex) const;
  // A row of an expanded last-level group without a title row shows the
  // group's first record: the grid draws it as that record's row, and
  // selecting or deleting it concerns the record, not the group.
  bool ShowsRecordInGroupRow(const TvqRowInfo& AInfo) const;
  Integer FirstRecordListIndex(Integer AIndex) const;
  Integer LastRecordListIndex(Integer AIndex) const;
  // The last-level group holding a record position, -1 when none.
  Integer FindLeaf(Integer APosition) const;
  Variant SummaryValueOf(const TvqDataGroupInfo* AItem) const;

  TvqCustomDataControllerInfo* FInfo;
  std::vector<TvqCustomDataField*> FFields;
  std::vector<TvqDataGroupInfo*> FItems;  // owned, creation order
  Integer FSummaryItemIndex = -1;
  TvqDataSortOrder FSummaryItemSortOrder = TvqDataSortOrder::soNone;
  Integer FRowCount = 0;  // set by Rebuild
  mutable std::shared_ptr<const TLinks> FLinks;
};

// A read-only view of the group model for grids. Group index -1 is the
// invisible root whose children are the level-0 groups.
class TvqDataControllerGroups : public TObject {
 public:
  explicit TvqDataControllerGroups(TvqCustomDataController* ADataController) : FDataController(ADataController) {}

  Integer GroupingItemCount() const;
  Integer LevelCount() const { return GroupingItemCount(); }
  Integer GroupingItemIndex(Integer ALevel) const;
  TvqCustomDataField* Fields(Integer ALevel) const;
  Integer DataGroupIndexByRowIndex(Integer ARowIndex) const;
  Integer Level(Integer AGroupIndex) const;
  Integer ChildCount(Integer AGroupIndex) const;
  Integer ChildDataGroupIndex(Integer AGroupIndex, Integer AChildIndex) const;
  Integer ChildRecordIndex(Integer AGroupIndex, Integer AChildIndex) const;
  Integer ParentDataGroupIndex(Integer AGroupIndex) const;
  Integer RowIndex(Integer AGroupIndex) const;
  Integer LastRowIndex(Integer AGroupIndex, bool AWithFooter) const;
  Integer SubtreeGroupCount(Integer AGroupIndex, Integer ALevel) const;
  Integer SubtreeRecordCount(Integer AGroupIndex) const;
  void LoadRecordIndexes(std::vector<Integer>& AList, Integer AGroupIndex) const;
  void LoadRecordIndexesByRowIndex(std::vector<Integer>& AList, Integer ARowIndex) const;
  TvqCustomDataController* DataController() const { return FDataController; }

 private:
  TvqCustomDataController* FDataController;
};

class TvqDataExpandingInfos : public TObject {
 public:
  TvqDataExpandingInfos() = default;
  ~TvqDataExpandingInfos() override;
  void AddField(TvqCustomDataField* AField);
  void AddItem(Integer ALevel, const Variant& AValue, TvqDataExpandingInfoStateSet AState);
  void CheckField(TvqCustomDataField* AField);
  void Clear();
  void ClearFields();
  void ClearValues();
  Integer Find(TvqCustomDataField* AField) const;
  Integer Count() const { return Integer(FItems.size()); }
  Integer FieldCount() const { return Integer(FFields.size()); }
  TvqCustomDataField* Fields(Integer AIndex) const { return FFields.at(size_t(AIndex)); }
  TvqDataExpandingInfo* Items(Integer AIndex) const { return FItems.at(size_t(AIndex)); }
  TvqDataExpandingInfoStateSet SaveStates() const { return FSaveStates; }
  void SetSaveStates(TvqDataExpandingInfoStateSet AValue) { FSaveStates = AValue; }

 private:
  std::vector<TvqCustomDataField*> FFields;
  std::vector<TvqDataExpandingInfo*> FItems;  // owned
  TvqDataExpandingInfoStateSet FSaveStates;

  friend class TvqCustomDataControllerInfo;
  // The groups to keep by value path, ancestors first.
  static void RecordGroups(TvqCustomDataControllerInfo* AInfo, TvqDataExpandingInfoStateSet AStates,
                           std::vector<TvqDataExpandingInfo>& AOut);
  // What the groups showed when the last pass ended: a pass that reloads
  // the records can no longer read the groups' values from them.
  void TakeSnapshot(TvqCustomDataControllerInfo* AInfo);
  // Takes the snapshot's items when it was made for these grouping fields.
  bool RestoreSnapshot(const TvqSortingFieldList* AGroupingFields);
  std::vector<TvqCustomDataField*> FSnapshotFields;
  std::vector<TvqDataExpandingInfo> FSnapshotItems;
};

// The selected rows, sorted by row index. A selected record row has its
// row's level and record; a selected group row has Level -1 and the group's
// item index in RecordIndex.
class TvqDataSelection : public TObject {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataFieldList; friend class TvqCustomDataProvider; friend class TvqDataControllerGroups;
  friend class TvqDataControllerSearch; friend class TvqDataControllerLocateObject;
  friend class TvqDataControllerKeyLocateObject; friend class TvqDataControllerGroupLocateObject;
  friend class TvqDataExpandingInfos; friend class TvqDataFilterCriteria; friend class TvqDataFilterList;
  friend class TvqDataFilterValueList; friend class TvqDataFocusingInfo; friend class TvqDataGroups;
  friend class TvqDataSummary; friend class TvqDataSummaryItems; friend class TvqCustomDataSummaryItem;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqDataSelection(TvqCustomDataController* ADataController) : FDataController(ADataController) {}
  ~TvqDataSelection() override;

  virtual void ClearAnchor();
  virtual void InternalAdd(Integer AIndex, Integer ARowIndex, Integer ARecordIndex, Integer ALevel);
  virtual void InternalClear();
  virtual void InternalDelete(Integer AIndex);
  virtual void SetInternalCount(Integer ACount);
  virtual void Add(Integer AIndex, Integer ARowIndex, Integer ARecordIndex, Integer ALevel);
  virtual bool FindByRowIndex(Integer ARowIndex, Integer& AIndex) const;

  void Delete(Integer AIndex);
  void Clear();
  void ClearAll();
  void ClearFields();
  Integer FindByRecordIndex(Integer ARecordIndex) const;
  Integer FindByGroupIndex(Integer AGroupIndex) const;
  bool IsRecordSelected(Integer ARecordIndex) const;
  bool IsRowSelected(Integer ARowIndex) const;
  void CheckAfterFiltering();
  void Sort();
  void Changed();

  Integer Count() const { return Integer(FItems.size()); }
  TvqDataSelectionInfo* Items(Integer AIndex) const { return FItems.at(size_t(AIndex)); }
  TvqDataSelectionInfo* operator[](Integer AIndex) const { return Items(AIndex); }
  Integer AnchorRowIndex() const { return FAnchorRowIndex; }
  void SetAnchorRowIndex(Integer AValue) { FAnchorRowIndex = AValue; }
  Integer FieldCount() const { return Integer(FFields.size()); }
  TvqCustomDataField* Fields(Integer AIndex) const { return FFields.at(size_t(AIndex)); }
  TvqCustomDataController* DataController() const { return FDataController; }
  TvqNoParamsEvent OnChanged;

 protected:
  Integer FAnchorRowIndex = -1;
  TvqCustomDataController* FDataController;
  std::vector<TvqDataSelectionInfo*> FItems;  // owned, sorted by RowIndex
  std::vector<TvqCustomDataField*> FFields;

 private:
  // Drops the entries ADrop holds for in one pass (an anchor among them is
  // cleared); whether any went. Callers report the change.
  template <class Predicate>
  bool RemoveEntries(Predicate ADrop);
};

// ---- the row engine ------------------------------------------------------------------------

// One focus: the focused row, the record shown there and the row's level.
class TvqDataFocusingInfo : public TObject {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataFieldList; friend class TvqCustomDataProvider; friend class TvqDataControllerGroups;
  friend class TvqDataControllerSearch; friend class TvqDataControllerLocateObject;
  friend class TvqDataControllerKeyLocateObject; friend class TvqDataControllerGroupLocateObject;
  friend class TvqDataExpandingInfos; friend class TvqDataFilterCriteria; friend class TvqDataFilterList;
  friend class TvqDataFilterValueList; friend class TvqDataGroups; friend class TvqDataSelection;
  friend class TvqDataSummary; friend class TvqDataSummaryItems; friend class TvqCustomDataSummaryItem;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqDataFocusingInfo(TvqCustomDataControllerInfo* AInfo) : FDataControllerInfo(AInfo) {}
  void Assign(TvqDataFocusingInfo* ASource);
  void Clear();
  bool IsEqual(TvqDataFocusingInfo* AOther) const;
  void ResetPos();
  void SavePos();
  Integer Level() const { return FLevel; }
  Integer RecordIndex() const { return FRecordIndex; }
  Integer RowIndex() const { return FRowIndex; }
  void SetRowIndex(Integer AValue) { FRowIndex = AValue; }

 private:
  bool FChangedFlag = false;
  TvqCustomDataControllerInfo* FDataControllerInfo;
  Integer FLevel = -1;
  bool FPrevNewItemRowFocused = false;
  Integer FPrevRecordIndex = -1;
  Integer FRecordIndex = -1;
  Integer FRowIndex = -1;
};

struct TvqControllerFilterPass;
struct TvqControllerSortPass;

class TvqCustomDataControllerInfo : public TObject {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataField; friend class TvqCustomDataFieldList;
  friend class TvqCustomDataProvider; friend class TvqDataControllerGroups; friend class TvqDataControllerSearch;
  friend class TvqDataControllerLocateObject; friend class TvqDataControllerKeyLocateObject;
  friend class TvqDataControllerGroupLocateObject; friend class TvqDataExpandingInfos;
  friend class TvqDataFilterCriteria; friend class TvqDataFilterList; friend class TvqDataFilterValueList;
  friend class TvqDataFocusingInfo; friend class TvqDataGroups; friend class TvqDataSelection;
  friend class TvqDataSummary; friend class TvqDataSummaryItems; friend class TvqCustomDataSummaryItem;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqCustomDataControllerInfo(TvqCustomDataController* ADataController);
  ~TvqCustomDataControllerInfo() override;
  void AfterConstruction() override;

  virtual void CheckFocusing();
  virtual Integer GetFocusedRecordIndex();
  virtual void TruncateSelection();

  // Locks and passes.
  void BeginUpdate() { ++FLockCount; }
  void EndUpdate();
  void CheckChanges();
  void Update();

  // Change requests.
  void Refresh();
  // An explicit recalculation (not ARedrawOnly) sums the records again;
  // SummaryNeeded is the request of the paths that noted their records,
  // which the footer goes on following.
  void RefreshSummary(bool ARedrawOnly);
  void SummaryNeeded(bool ARedrawOnly);
  void RefreshFocused();
  void SortingChanged();
  void GroupingChanged();
  void ExpandingChanged();
  void SelectionChanged();
  void FocusedRecordChanged(bool AChanged);

  // Rows.
  Integer GetRowCount();
  TvqRowInfo GetRowInfo(Integer ARowIndex);
  void CheckRowIndex(Integer ARowIndex);
  Integer GetRowIndexByRecordIndex(Integer ARecordIndex, bool AMakeVisible);
  Integer GetNearestRowIndex(Integer ARowIndex);
  Integer GetInternalRecordCount() const { return Integer(FRecordList.size()); }
  Integer GetInternalRecordIndex(Integer APosition) const;
  Integer GetInternalRecordListIndex(Integer ARecordIndex);
  bool IsGrouped() const;
  bool IsAlwaysExpanded() const;

  // Record list upkeep.
  void AppendRecord();
  void UpdateRecordList(Integer ARecordIndex, bool AInserted);
  void SwapRow(Integer ARowIndex1, Integer ARowIndex2);
  void UpdateRecordRowIndexs();

  // Sorting.
  TvqSortingFieldList* GetSortingFieldList() const;
  void ChangeSorting(TvqCustomDataField* AField, TvqDataSortOrder ASortOrder);
  void ClearSorting();
  void RemoveField(TvqCustomDataField* AField);
  void PrepareSorting();
  void UnprepareSorting();
  Integer CompareRecords(Integer ARecordIndex1, Integer ARecordIndex2);
  Integer CompareGroupRecords(Integer ARecordIndex1, Integer ARecordIndex2, Integer ALevel);

  // Focus.
  Integer GetFocusedRowIndex() const { return FFocusingInfo->RowIndex(); }
  void SetFocusedRowIndex(Integer ARowIndex);
  Integer GetPrevFocusedRowIndex() const { return FPrevFocusingInfo->RowIndex(); }
  Integer GetPrevFocusedRecordIndex() const { return FPrevFocusingInfo->RecordIndex(); }
  void CorrectFocusedRow(Integer ARowIndex);
  void DoChangeFocusedRow(Integer ARowIndex, bool AForce);
  bool CanFocusedRowChanging(Integer ARowIndex);
  void ResetFocusing();
  void CheckFocusingAfterFilter();
  Integer FindFocusedRow(bool ANearest);
  Integer FindDataGroup(Integer APosition);
  void SaveFocusedPos();

  // Selection.
  void ChangeRowSelection(Integer ARowIndex, bool ASelect);
  void ClearSelection();
  Integer GetSelectedCount() const;
  Integer GetSelectedRowIndex(Integer AIndex) const;
  bool IsRowSelected(Integer ARowIndex);
  void RecalcSelection();
  void RebuildSelection();

  // Grouping and expansion (the group model's side of a pass).
  void DoGrouping();
  Integer LocateDetail(Integer AGroupIndex, Integer APosition, bool AMakeVisible);
  Integer LocateGroupByLevel(Integer AGroupIndex, Integer ALevel);
  void SaveInfo();
  void SaveExpanding(TvqDataExpandingInfoStateSet AStates);
  void CheckExpanding();
  void ExpandGroups();
  void ExpandGroup(TvqDataControllerGroupLocateObject* ALocate, Integer ARecordIndex, Integer ALevel,
                   TvqDataExpandingInfoStateSet AStates);
  void ClearInfo();

  // Summary brackets.
  void DoBeginSummary();
  void DoEndSummary();

  // Incremental passes. A record whose values were set is noted; the
  // deferred refresh then re-judges and re-places the noted records alone
  // when that gives what a full pass would (RefreshChangedRecords), else it
  // asks for the full pass. A criteria change keeps the last sort's order
  // and only re-judges (NoteFilterChanged, before the refresh).
  void NoteChangedRecord(Integer ARecordIndex);
  void NoteFilterChanged();
  // Values of a field set on many records while the rows stand
  // (SetItemValues): the summaries were told the records; the rows are not
  // placed again.
  void NoteValuesSet();
  // Whether the rows (their order, filter and grouping) may depend on AField's values.
  bool RowsRead(TvqCustomDataField* AField);
  void RefreshChangedRecords();

  TvqCustomDataController* DataController() const { return FDataController; }
  TvqDataGroups* DataGroups() const { return FDataGroups; }
  TvqDataExpandingInfos* ExpandingInfo() const { return FExpandingInfo; }
  TvqGroupingFieldList* GroupingFieldList() const { return FGroupingFieldList; }
  TvqSortingFieldList* SortingFieldList() const { return GetSortingFieldList(); }
  TvqSortingFieldList* TotalSortingFieldList() const { return FTotalSortingFieldList; }
  TvqSortingFieldList* ForceSortingFieldListInDis() const { return FForceSortingFieldListInDis; }
  Integer FocusedRecordIndex() { return GetFocusedRecordIndex(); }
  Integer FocusedRowIndex() const { return GetFocusedRowIndex(); }
  Integer PrevFocusedRecordIndex() const { return GetPrevFocusedRecordIndex(); }
  Integer PrevFocusedRowIndex() const { return GetPrevFocusedRowIndex(); }
  bool NewItemRowFocusingChanged() const { return FPrevFocusingInfo->FChangedFlag; }
  Integer LockCount() const { return FLockCount; }
  Integer RowCount() { return GetRowCount(); }
  TvqDataSelection* Selection() const { return FSelection; }
  TvqDbDataControllerChanges Changes() const { return FChanges; }
  bool FocusingFlag() const { return FFocusingFlag; }
  bool Sorting() const { return FSorting; }

 protected:
  void DoLoad();
  void DoFilter();
  void DoSort();
  void ForwardChanges();
  void CheckInfo();
  // The footer counts the selected records only (soSelectedRecords).
  bool CountsSelectedOnly() const;
  // The groups' summary sort, with the focus and the selected groups kept.
  void SortGroupsBySummary();

 private:
  TvqDbDataControllerChanges FChanges;
  bool FFilteringChecked = false;  // something filtered at the last focus check
  TvqCustomDataController* FDataController;
  TvqDataGroups* FDataGroups = nullptr;
  bool FExpandingFlag = false;
  TvqDataExpandingInfos* FExpandingInfo = nullptr;
  bool FFocusingFlag = false;
  TvqDataFocusingInfo* FFocusingInfo = nullptr;
  TvqSortingFieldList* FForceSortingFieldListInDis = nullptr;
  TvqGroupingFieldList* FGroupingFieldList = nullptr;
  bool FInCanFocusedRowChanging = false;
  Integer FLockCount = 0;
  TvqDataFocusingInfo* FPrevFocusingInfo = nullptr;
  std::vector<Integer> FRecordList;
  std::vector<Integer> FRecordListIndexs;
  bool FRecordListIndexChanged = false;
  TvqDataSelection* FSelection = nullptr;
  bool FSorting = false;
  TvqSortingFieldList* FSortingFieldList = nullptr;
  TvqSortingFieldList* FTotalSortingFieldList = nullptr;

  // What the incremental passes rely on: the order of the last full sort
  // (every record that was sorted, in sorted order, filtered or not), what
  // it was sorted by, and the records changed since.
  bool CanPassIncrementally();
  bool SortSignatureMatches();
  bool SortOptionsUnchanged() const;
  void MarkRecordOrder();
  void RememberSortSignature();
  void DoRefilterSorted();
  void DoReplaceChanged();
  std::vector<std::pair<TvqCustomDataField*, TvqDataSortOrder>> FSortSignature;
  bool FSortSignatureValid = false;
  // Per record, while sorting by comparisons: sorted last (made on first use).
  bool FSortsLast = false;
  std::vector<uint8_t> FSortedLast;
  TvqDataControllerOptions FSortOptions;
  std::vector<Integer> FSortedAll;  // the last sort over every record; empty when unknown
  std::vector<Integer> FChangedRecords;
  bool FChangedRecordsOverflow = false;
  bool FRefilterOnly = false;
  bool FReplaceOnly = false;
  Integer FLastRecordCount = -1;
};

// ---- filter criteria of the controller ------------------------------------------------------

class TvqDataFilterCriteriaItem : public TvqFilterCriteriaItem {
 public:
  using TvqFilterCriteriaItem::TvqFilterCriteriaItem;
  Variant GetDataValue(Integer ARecordIndex) override;
  String GetFieldCaption() override;
  String GetFieldName() override;
  TObject* GetItemLink() override;
  TvqCustomDataField* Field();
  TvqCustomDataController* DataController();
};

class TvqDataFilterValueList : public TvqFilterValueList {
 public:
  explicit TvqDataFilterValueList(TvqDataFilterCriteria* ACriteria);
  virtual void Load(Integer AItemIndex);

 private:
  TvqDataFilterCriteria* FDataCriteria;
};
using TvqDataFilterValueListClass = TvqDataFilterValueList* (*)(TvqDataFilterCriteria* ACriteria);

class TvqDataFilterCriteria : public TvqFilterCriteria {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataFieldList; friend class TvqCustomDataProvider; friend class TvqDataControllerGroups;
  friend class TvqDataControllerSearch; friend class TvqDataControllerLocateObject;
  friend class TvqDataControllerKeyLocateObject; friend class TvqDataControllerGroupLocateObject;
  friend class TvqDataExpandingInfos; friend class TvqDataFilterList; friend class TvqDataFilterValueList;
  friend class TvqDataFocusingInfo; friend class TvqDataGroups; friend class TvqDataSelection;
  friend class TvqDataSummary; friend class TvqDataSummaryItems; friend class TvqCustomDataSummaryItem;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqDataFilterCriteria(TvqCustomDataController* ADataController);
  ~TvqDataFilterCriteria() override;
  // Leaves the controller's internal list and deactivates while whole.
  void BeforeDestruction() override;

  void Assign(TPersistent* ASource) override;
  ComPtr<IgaFilterList> CreateFilterListIntf(TvqFilterCriteriaItemList* AItemList) override;
  String GetIDByItemLink(TObject* AItemLink) override;
  TvqFilterCriteriaItemClass GetItemClass() override;
  TObject* GetItemLinkByID(const String& AID) override;
  virtual TvqDataFilterValueListClass GetValueListClass();
  void AssignEvents(TvqFilterCriteria* ASource) override;
  TvqFilterCriteriaItem* AddItem(TvqFilterCriteriaItemList* AParent, TObject* AItemLink,
                                 TvqFilterOperatorKind AOperatorKind, const Variant& AValue,
                                 const String& ADisplayValue) override;
  TvqFilterCriteriaItem* FindItemByItemLink(TObject* AItemLink) override;
  virtual TvqDataFilterValueList* CreateValueList();
  virtual bool IsFiltering();

  bool DoFilterRecord(Integer ARecordIndex) { return DoFilterData(ARecordIndex); }
  void RemoveItemByField(TvqCustomDataField* AField) { RemoveItemByItemLink(AField); }
  bool IsDestroying();
  bool IsInternal();
  bool IsLoading();
  TvqCustomDataController* DataController() const { return FDataController; }
  TvqDataFilterGetValueListEvent OnGetValueList;

 protected:
  void Update() override;
  // The criteria stream as the binary property "Criteria".
  bool StoresCriteriaProperty() override { return true; }

 private:
  TvqCustomDataController* FDataController;
  bool FDestroying = false;
};

// The controller's internal criteria (CreateFilter); owns them.
class TvqDataFilterList : public TObject {
 public:
  ~TvqDataFilterList() override;
  void Add(TvqDataFilterCriteria* ACriteria) { FItems.push_back(ACriteria); }
  void Remove(TvqDataFilterCriteria* ACriteria);
  virtual void Clear();
  void RemoveItemByField(TvqCustomDataField* AField);
  Integer Count() const { return Integer(FItems.size()); }
  TvqDataFilterCriteria* Items(Integer AIndex) const { return FItems.at(size_t(AIndex)); }
  Integer IndexOf(const TvqDataFilterCriteria* ACriteria) const;

 private:
  std::vector<TvqDataFilterCriteria*> FItems;
};

// ---- incremental search ------------------------------------------------------------------

class TvqDataControllerSearch : public TObject {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataFieldList; friend class TvqCustomDataProvider; friend class TvqDataControllerGroups;
  friend class TvqDataControllerLocateObject; friend class TvqDataControllerKeyLocateObject;
  friend class TvqDataControllerGroupLocateObject; friend class TvqDataExpandingInfos;
  friend class TvqDataFilterCriteria; friend class TvqDataFilterList; friend class TvqDataFilterValueList;
  friend class TvqDataFocusingInfo; friend class TvqDataGroups; friend class TvqDataSelection;
  friend class TvqDataSummary; friend class TvqDataSummaryItems; friend class TvqCustomDataSummaryItem;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqDataControllerSearch(TvqCustomDataController* ADataController) : FDataController(ADataController) {}

  virtual void DoFocusedRecord(Integer AFilteredRecordIndex);
  virtual Integer DoSearch(Integer AStartFilteredRecordIndex, Integer AEndFilteredRecordIndex, const String& ASubText,
                           bool AForward);
  virtual bool Locate(Integer AItemIndex, const String& ASubText, bool AFromStart);
  virtual bool LocateForward(Integer AItemIndex, const String& ASubText);
  virtual bool LocateNext(bool AForward);
  virtual void Lock() { FLocked = true; }
  virtual void Unlock() { FLocked = false; }

  void Cancel();
  Integer GetItemIndex() const;
  void SetItemIndex(Integer AItemIndex);
  bool GetSearching() const;
  String GetSearchText() const;
  Integer ItemIndex() const { return GetItemIndex(); }
  bool Locked() const { return FLocked; }
  bool WholeMatch() const { return FWholeMatch; }
  void SetWholeMatch(bool AValue) { FWholeMatch = AValue; }
  bool Searching() const { return GetSearching(); }
  String SearchText() const { return GetSearchText(); }
  TvqCustomDataController* DataController() const { return FDataController; }

 protected:
  bool HandleMatch(Integer AFilteredIndex, const String& ASubText);

 private:
  TvqCustomDataController* FDataController;
  bool FLocked = false;
  bool FWholeMatch = false;
};

// ---- summaries ---------------------------------------------------------------------------

class TvqCustomDataSummaryItem : public TCollectionItem {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataFieldList; friend class TvqCustomDataProvider; friend class TvqDataControllerGroups;
  friend class TvqDataControllerSearch; friend class TvqDataControllerLocateObject;
  friend class TvqDataControllerKeyLocateObject; friend class TvqDataControllerGroupLocateObject;
  friend class TvqDataExpandingInfos; friend class TvqDataFilterCriteria; friend class TvqDataFilterList;
  friend class TvqDataFilterValueList; friend class TvqDataFocusingInfo; friend class TvqDataGroups;
  friend class TvqDataSelection; friend class TvqDataSummary; friend class TvqDataSummaryItems;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqCustomDataSummaryItem(TCollection* ACollection) : TCollectionItem(ACollection) {}
  void Assign(TPersistent* ASource) override;
  virtual TvqCustomDataController* GetDataController() = 0;
  virtual void ItemLinkChanging(TvqCustomDataField* AField);

  TvqCustomDataController* DataController() { return GetDataController(); }
  TObject* GetItemLink() const;
  TObject* ItemLink() const { return GetItemLink(); }
  void SetItemLink(TObject* AItemLink);
  TvqCustomDataField* Field() const { return FField; }
  bool InCalc() const { return FInCalc; }

 protected:
  TvqCustomDataField* FField = nullptr;
  bool FInCalc = false;
};

class TvqDataSummaryItem : public TvqCustomDataSummaryItem {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataFieldList; friend class TvqCustomDataProvider; friend class TvqDataControllerGroups;
  friend class TvqDataControllerSearch; friend class TvqDataControllerLocateObject;
  friend class TvqDataControllerKeyLocateObject; friend class TvqDataControllerGroupLocateObject;
  friend class TvqDataExpandingInfos; friend class TvqDataFilterCriteria; friend class TvqDataFilterList;
  friend class TvqDataFilterValueList; friend class TvqDataFocusingInfo; friend class TvqDataGroups;
  friend class TvqDataSelection; friend class TvqDataSummary; friend class TvqDataSummaryItems;
  friend class TvqCustomDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqDataSummaryItem(TCollection* ACollection) : TvqCustomDataSummaryItem(ACollection) {}
  ~TvqDataSummaryItem() override;
  void BeforeDestruction() override;
  void Assign(TPersistent* ASource) override;
  TvqCustomDataController* GetDataController() override;

  virtual Variant DoGetRecordValue(Integer ARecordIndex);
  // What DoGetRecordValue makes of the value it reads: rounded as the
  // field's display format shows it.
  Variant FormattedRecordValue(const Variant& AValue);
  virtual bool IsCurrency(TVarType AVarType);
  virtual bool IsDataBinded();
  virtual bool IsPositionStored();
  virtual TvqCustomDataField* DataField();
  virtual String FormatValue(const Variant& AValue, bool AIsFooter);

  String Format() const;
  TvqDataSummaryItems* SummaryItems() const;
  TvqSummaryKind Kind() const { return FKind; }
  void SetKind(TvqSummaryKind AKind);
  TvqSummaryPosition Position() const;
  void SetPosition(TvqSummaryPosition APosition);
  TvqDataSummaryItemGetTextEvent OnGetText;

 private:
  TvqSummaryKind FKind = TvqSummaryKind::skNone;
  TvqSummaryPosition FPosition = TvqSummaryPosition::spGroup;
};

class TvqDataSummaryItems : public TCollection {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataFieldList; friend class TvqCustomDataProvider; friend class TvqDataControllerGroups;
  friend class TvqDataControllerSearch; friend class TvqDataControllerLocateObject;
  friend class TvqDataControllerKeyLocateObject; friend class TvqDataControllerGroupLocateObject;
  friend class TvqDataExpandingInfos; friend class TvqDataFilterCriteria; friend class TvqDataFilterList;
  friend class TvqDataFilterValueList; friend class TvqDataFocusingInfo; friend class TvqDataGroups;
  friend class TvqDataSelection; friend class TvqDataSummary; friend class TvqCustomDataSummaryItem;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  TvqDataSummaryItems(TvqDataSummary* ASummary, TvqDataSummaryItemClass AItemClass);
  void Assign(TPersistent* ASource) override;

  virtual TvqSummaryPosition GetItemPosition(TvqDataSummaryItem* AItem);
  virtual bool IsPositionStored(TvqDataSummaryItem* AItem);
  virtual TvqDataSummaryItem* GetDataItem(Integer AItemIndex, TvqSummaryPosition APosition);
  virtual bool IsPropertiesEmpty(TvqSummaryProperties AProperties, const String& AFormat, TvqSummaryKind AKind);
  virtual void AssignEvents(TPersistent* ASource);
  virtual String DefaultFormat(TvqSummaryValueType AValueType, TvqSummaryKind AKind, bool ASwitch);
  virtual String GetGroupText(TvqDataSummaryValues& AValues);

  TvqDataSummaryItem* AddByField(TvqCustomDataField* AField, TvqSummaryKind AKind);
  Integer IndexOfField(TvqCustomDataField* AField) const;
  TvqDataSummaryItem* ItemOfField(TvqCustomDataField* AField) const;
  Integer IndexOfFieldKind(TvqCustomDataField* AField, TvqSummaryKind AKind) const;
  void ChangedView();
  TvqDataSummaryItem* Items(Integer AIndex) const;
  TvqDataSummaryItem* operator[](Integer AIndex) const { return Items(AIndex); }
  TvqDataSummary* Summary() const { return FSummary; }
  TvqCustomDataController* DataController() const;
  TvqSummaryEvent OnSummary;

 protected:
  void Update(TCollectionItem* AItem) override;

 private:
  TvqDataSummary* FSummary;
};

class TvqDataGroupSummaryItems : public TvqDataSummaryItems {
 public:
  TvqDataGroupSummaryItems(TvqDataSummary* ASummary, TvqDataSummaryItemClass AItemClass, TPersistent* AOwner);
  String GetGroupText(TvqDataSummaryValues& AValues) override;
  const String& BeginText() const { return FBeginText; }
  void SetBeginText(const String& AValue);
  const String& EndText() const { return FEndText; }
  void SetEndText(const String& AValue);
  const String& Separator() const { return FSeparator; }
  void SetSeparator(const String& AValue);
  TPersistent* Owner() const { return FOwner; }

 private:
  String FBeginText = "(";
  String FEndText = ")";
  String FSeparator = ",";
  TPersistent* FOwner;
};

class TvqDataFooterSummaryItems : public TvqDataSummaryItems {
 public:
  using TvqDataSummaryItems::TvqDataSummaryItems;
  TvqSummaryPosition GetItemPosition(TvqDataSummaryItem* AItem) override;
  bool IsPositionStored(TvqDataSummaryItem* AItem) override;
};

class TvqDataSummaryGroup;
struct TvqFooterFollow;

class TvqDataSummaryGroupItemLink : public TvqCustomDataSummaryItem {
 public:
  explicit TvqDataSummaryGroupItemLink(TCollection* ACollection) : TvqCustomDataSummaryItem(ACollection) {}
  TvqCustomDataController* GetDataController() override;
  void ItemLinkChanging(TvqCustomDataField* AField) override;
};

class TvqDataSummaryGroupItemLinks : public TCollection {
 public:
  TvqDataSummaryGroupItemLinks(TvqDataSummaryGroup* AGroup, TvqDataSummaryGroupItemLinkClass AItemClass);
  TvqDataSummaryGroup* SummaryGroup() const { return FSummaryGroup; }
  TvqDataSummaryGroupItemLink* Items(Integer AIndex) const;

 protected:
  void Update(TCollectionItem* AItem) override;

 private:
  TvqDataSummaryGroup* FSummaryGroup;
};

class TvqDataSummaryGroups;

class TvqDataSummaryGroup : public TCollectionItem {
 public:
  explicit TvqDataSummaryGroup(TCollection* ACollection);
  ~TvqDataSummaryGroup() override;
  void Assign(TPersistent* ASource) override;
  TvqDataSummaryGroupItemLinks* Links();
  TvqDataGroupSummaryItems* SummaryItems() const { return FSummaryItems; }
  TvqDataSummaryGroups* SummaryGroups() const;

 private:
  friend class TvqDataSummary;
  friend class TvqDataSummaryGroups;
  friend class TvqDataSummaryGroupItemLink;
  TvqDataSummaryGroupItemLinks* FItemLinks = nullptr;  // made on first access
  TvqDataGroupSummaryItems* FSummaryItems = nullptr;
};

class TvqDataSummaryGroups : public TCollection {
 public:
  explicit TvqDataSummaryGroups(TvqDataSummary* ASummary);
  TvqDataSummary* Summary() const { return FSummary; }
  TvqDataSummaryGroup* Items(Integer AIndex) const;
  // The group whose links contain the column.
  TvqDataSummaryGroup* FindByItemLink(TObject* AItemLink) const;

 protected:
  void Update(TCollectionItem* AItem) override;

 private:
  TvqDataSummary* FSummary;
};

class TvqDataSummary : public TPersistent {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataFieldList; friend class TvqCustomDataProvider; friend class TvqDataControllerGroups;
  friend class TvqDataControllerSearch; friend class TvqDataControllerLocateObject;
  friend class TvqDataControllerKeyLocateObject; friend class TvqDataControllerGroupLocateObject;
  friend class TvqDataExpandingInfos; friend class TvqDataFilterCriteria; friend class TvqDataFilterList;
  friend class TvqDataFilterValueList; friend class TvqDataFocusingInfo; friend class TvqDataGroups;
  friend class TvqDataSelection; friend class TvqDataSummaryItems; friend class TvqCustomDataSummaryItem;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqDataSummary(TvqCustomDataController* ADataController);
  ~TvqDataSummary() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;
  void Assign(TPersistent* ASource) override;

  virtual void BeginCalculateSummary(TvqDataSummaryItems* AItems, TvqDataSummaryCountValues& ACountValues,
                                     TvqDataSummaryValues& AValues);
  virtual void InternalCalculateFooterSummary(TvqDataSummaryItems* AItems, Integer ABeginPosition,
                                              Integer AEndPosition, TvqDataSummaryCountValues& ACountValues,
                                              TvqDataSummaryValues& AValues, Variant& ASummaryValues);
  virtual void CalculateSummary(TvqDataSummaryItems* AItems, Integer ABeginPosition, Integer AEndPosition,
                                TvqDataSummaryCountValues& ACountValues, TvqDataSummaryValues& AValues,
                                Variant& ASummaryValues);
  virtual void Changed(bool ARedrawOnly);
  virtual void DoAfterSummary();
  virtual void DoFinishSummaryValue(TvqDataSummaryItem* AItem, Variant& AValue, Integer& ACount);
  virtual void DoSummaryValue(TvqDataSummaryItem* AItem, Integer ARecordIndex, Variant& AValue, Integer& ACount);
  virtual void EndCalculateSummary(TvqDataSummaryItems* AItems, TvqDataSummaryCountValues& ACountValues,
                                   TvqDataSummaryValues& AValues, Variant& ASummaryValues);
  virtual Integer GetRecordIndex(Integer APosition);
  virtual TvqDataSummaryGroupItemLinkClass GetSummaryGroupItemLinkClass();
  virtual TvqDataSummaryItemClass GetSummaryItemClass();
  virtual bool IsValidSummaryValuesIndex(const Variant& AValues, Integer AIndex);
  virtual void Update(bool ARedrawOnly);
  virtual void AssignEvents(TPersistent* ASource);
  virtual void BeginCalculate();
  virtual void EndCalculate();
  virtual void Calculate();
  virtual void CalculateFooterSummary();
  virtual void CalculateGroupSummary();

  void BeginUpdate();
  void EndUpdate();
  void CancelUpdate();
  void RemoveItemByField(TvqCustomDataField* AField);
  Variant GetFooterSummaryValue(Integer AIndex);
  void SetFooterSummaryValue(Integer AIndex, const Variant& AValue);
  String GetFooterSummaryText(Integer AIndex);
  TvqDataSummaryItems* GetGroupSummaryItems(Integer ALevel);
  Variant GetGroupSummaryValues(Integer AGroupIndex);
  Variant GetGroupSummaryValue(Integer AGroupIndex, Integer AIndex);

  TvqCustomDataController* DataController() const { return FDataController; }
  TvqDataGroupSummaryItems* DefaultGroupSummaryItems() const { return FDefaultGroupSummaryItems; }
  TvqDataFooterSummaryItems* FooterSummaryItems() const { return FFooterSummaryItems; }
  TvqDataSummaryGroups* SummaryGroups() const { return FSummaryGroups; }
  TvqSummaryOptions Options() const { return FOptions; }
  void SetOptions(TvqSummaryOptions AValue);
  Variant FooterSummaryValues(Integer AIndex) { return GetFooterSummaryValue(AIndex); }
  String FooterSummaryTexts(Integer AIndex) { return GetFooterSummaryText(AIndex); }
  TvqDataSummaryItems* GroupSummaryItems(Integer ALevel) { return GetGroupSummaryItems(ALevel); }
  Variant GroupSummaryValues(Integer AGroupIndex, Integer AIndex) { return GetGroupSummaryValue(AGroupIndex, AIndex); }
  Integer LockCount() const { return FLockCount; }
  bool Destroying() const { return FDestroying; }
  bool InCalculateFooterSummary() const { return FInCalculateFooterSummary; }
  TvqAfterSummaryEvent OnAfterSummary;

  // The footer follows edits: when only the values of noted records
  // changed since the last calculation, CalculateFooterSummary lets each
  // of them take back what it added then and add what it holds now; in
  // every other case it runs the whole calculation.
  // Whether the last footer calculation left what a following one needs:
  // no handler, no selected-records rule, no footer value read by an item,
  // no value in a record that depends on other records, and values that
  // can be taken back exactly.
  bool FollowsFooter() const;
  // For a reader that keeps its own totals over the rows (a form's sums of
  // ticked rows): the records whose values were set since AStamp, the
  // stamp the reader got last time (0 at first). False when the rows were
  // built again since, or more records changed than are kept: the reader
  // reads every row again. AStamp becomes the current stamp either way.
  bool RecordsChangedSince(uint64_t& AStamp, std::vector<Integer>& ARecords);
  // The same with, per record, the index of the item that was set there,
  // or -1 when any item may have been.
  bool RecordsChangedSince(uint64_t& AStamp, std::vector<Integer>& ARecords, std::vector<Integer>& AItems);
  // One item set on many records at once while the rows stand (a tick of
  // every row): the footer follows those records when a footer item reads
  // that item, and stands as it is when none does.
  void NoteItemRecordsChanged(TvqCustomDataField* AField, std::span<const Integer> ARecords);
  // Values changed that no record note tells of (the master data read by
  // formulas and lookups was loaded again): the next footer is summed with
  // the rows.
  void DropFooterFollow();

 protected:
  TPersistent* GetOwner() override;

 private:
  TvqCustomDataController* FDataController;
  TvqDataGroupSummaryItems* FDefaultGroupSummaryItems = nullptr;
  bool FDestroying = false;
  TvqDataFooterSummaryItems* FFooterSummaryItems = nullptr;
  Variant FFooterSummaryValues;
  bool FInAfterSummary = false;
  bool FInCalculateFooterSummary = false;
  Integer FLockCount = 0;
  TvqSummaryOptions FOptions;
  bool FSetCustomSummary = false;
  TvqDataSummaryGroups* FSummaryGroups = nullptr;

  friend class TvqDataSummaryGroupItemLinks;
  friend class TvqDataSummaryGroups;
  // Asks the controller for one recalculation after the current call chain.
  void PostChanged();
  // With soSelectedRecords: marks the selected records for GetRecordIndex.
  void PrepareRecordLookup();
  // Whether a record of the list takes part (the selected-records rule).
  bool IsRecordCounted(Integer ARecordIndex);
  // The records at positions ABegin .. AEnd that take part, in the order
  // they are summed.
  void CollectRecords(TvqDataSummaryItems* AItems, Integer ABeginPosition, Integer AEndPosition,
                      std::vector<Integer>& ARecords);
  // Whether records may be summed in the order they lie in memory rather
  // than in row order: nothing overrides the record walk and no handler
  // watches the records go by.
  bool CanSumInStorageOrder(TvqDataSummaryItems* AItems) const;
  // The groups of one level summed in one sweep over the records in storage
  // order; false when that does not apply (then the groups are walked).
  bool CalculateLevelInStorageOrder(Integer ALevel, TvqDataSummaryItems* AItems);
  std::vector<uint8_t> FSelectedRecords;  // per record, valid while FSelectedLookupReady
  bool FSelectedLookupReady = false;
  // What each record added to each footer item at the last calculation,
  // for the one after edits (uvqDbHelperSummary.cpp); nil when the last
  // footer cannot be followed.
  friend struct TvqFooterFollow;
  std::unique_ptr<TvqFooterFollow> FFollow;
  // Footer values read by the items' values while the footer is
  // calculated: an item that reads one depends on every record.
  Integer FFooterReads = 0;
  // The records whose values were set since the last footer calculation
  // (NoteChangedRecord), and whether there were too many to follow.
  std::vector<Integer> FChangedRecords;
  bool FChangedRecordsOverflow = false;
  // Set while the controller invalidates its cached values because noted
  // records changed: that invalidation is followed record by record.
  Integer FNotingRecords = 0;
  // Noted by the row engine and the controller: a record's values were
  // set; the rows were built again (the records in the footer may differ);
  // something else the footer depends on changed.
  void NoteChangedRecord(Integer ARecordIndex);
  void NoteRowsRebuilt();
  // The records noted since the rows were last built, for
  // RecordsChangedSince, and the item set at each (-1: any); FRowsSerial
  // counts the rebuilds.
  std::vector<Integer> FNotedRecords;
  std::vector<Integer> FNotedItems;
  uint32_t FRowsSerial = 1;
  size_t NotedRecordsLimit();
  void LogNotedRecord(Integer ARecordIndex, Integer AItemIndex, size_t ALimit);
  void FollowChangedRecord(Integer ARecordIndex);
  // The followed footer items whose values may read AField's value; false
  // when that is not known.
  bool FollowedItemsReading(TvqCustomDataField* AField, std::vector<size_t>& AItems);
  // Those items take back what the records added and add what they hold
  // now; false when that cannot be done exactly.
  bool FollowItemRecords(const std::vector<size_t>& AItems, std::span<const Integer> ARecords);
  bool FieldReads(TvqCustomDataField* AField, TvqCustomDataField* ARead, bool ASummary, Integer ADepth);
  bool ExpressionReads(TvqExpression* AExpr, TvqCustomDataField* ARead, Integer ADepth);
  bool ApplyChangedRecords();
};

// ---- provider ------------------------------------------------------------------------------

// Provider mode's data source: declared for the provider-mode branches;
// nothing in the system creates one.
class TvqCustomDataSource : public TObject {
 public:
  virtual Integer AppendRecord() { return -1; }
  virtual void DeleteRecord(Integer /*AHandle*/) {}
  virtual Integer InsertRecord(Integer /*AHandle*/) { return -1; }
  virtual void SetRecordCount(Integer /*ACount*/) {}
  virtual Integer GetRecordHandle(Integer ARecordIndex) { return ARecordIndex; }
  virtual Variant GetValue(Integer /*AHandle*/, TvqCustomDataField* /*AField*/) { return Variant::Null(); }
  virtual void SetValue(Integer /*AHandle*/, TvqCustomDataField* /*AField*/, const Variant& /*AValue*/) {}
  TvqCustomDataController* GetDataController() const;
  TvqCustomDataProvider* GetProvider() const { return FCurrentProvider ? FCurrentProvider : FProvider; }

 private:
  TvqCustomDataProvider* FCurrentProvider = nullptr;
  TvqCustomDataProvider* FProvider = nullptr;
  std::vector<TvqCustomDataProvider*> FProviders;
};

class TvqCustomDataProvider : public TObject {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataController; friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField;
  friend class TvqCustomDataFieldList; friend class TvqDataControllerGroups; friend class TvqDataControllerSearch;
  friend class TvqDataControllerLocateObject; friend class TvqDataControllerKeyLocateObject;
  friend class TvqDataControllerGroupLocateObject; friend class TvqDataExpandingInfos;
  friend class TvqDataFilterCriteria; friend class TvqDataFilterList; friend class TvqDataFilterValueList;
  friend class TvqDataFocusingInfo; friend class TvqDataGroups; friend class TvqDataSelection;
  friend class TvqDataSummary; friend class TvqDataSummaryItems; friend class TvqCustomDataSummaryItem;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqCustomDataProvider(TvqCustomDataController* ADataController) : FDataController(ADataController) {}

  virtual void ActiveChanged(bool AActive);
  virtual void Append();
  virtual Integer AppendRecord();
  virtual void AssignItemValue(Integer ARecordIndex, TvqCustomDataField* AField, const Variant& AValue);
  virtual void BeginDeleting();
  virtual void BeginLocate() { ++FLocateCount; }
  virtual bool CanDelete();
  virtual bool CanInitEditing(Integer ARecordIndex);
  virtual bool CanInsert() { return CanModify(); }
  virtual bool CanModify() { return true; }
  virtual void CorrectRecordIndex(Integer /*ARecordIndex*/) {}
  virtual void DataChanged(TvqDataChange AKind, Integer AItemIndex, Integer ARecordIndex);
  virtual void DataScrolled(Integer ADistance);
  virtual void Delete();
  virtual void DeleteRecord(Integer ARecordIndex);
  virtual void DeleteRecords(const std::vector<Integer>& AList);
  virtual void DoInitInsertingRecord(Integer ARecordIndex, const std::vector<Variant>& AGroupValues);
  virtual void DoUpdateData();
  virtual void Edit();
  virtual void EndDeleting();
  virtual void EndLocate() { --FLocateCount; }
  virtual void First() { FRecreatedFieldsAfterFirst = false; }
  virtual void Freeze() { ++FLockCount; }
  virtual Integer GetRecordIndex() { return -1; }
  virtual void Insert();
  virtual void InsertingRecord(bool AIsAppend);
  virtual bool IsActive() { return true; }
  virtual bool IsActiveDataSet() { return false; }
  virtual bool IsChanging() { return FChanging; }
  virtual bool IsCustomDataSourceSupported() { return true; }
  virtual bool IsDataSource() { return false; }
  virtual bool IsEditing();
  virtual bool IsEOF() { return true; }
  virtual bool IsInserting();
  virtual bool IsOtherInsert() { return false; }
  virtual bool IsSyncMode() { return false; }
  virtual bool IsUnboundColumnMode() { return !CanModify(); }
  virtual void MoveBy(Integer /*ADistance*/) {}
  virtual void Next() {}
  virtual void Post();
  virtual void PostEditingData();
  virtual void ResetEditing();
  virtual void ResetModified() { FModified = false; }
  virtual void RestorePos() {}
  virtual void SavePos() {}
  virtual void SetChanging() { FChanging = true; }
  virtual void SetEditing();
  virtual bool SetEditValue(Integer ARecordIndex, TvqCustomDataField* AField, const Variant& AValue,
                            TvqDataEditValueSource AEditValueSource);
  virtual void SetModified() { FModified = true; }
  virtual void SetRecordCount(Integer ACount);
  virtual void Unfreeze() { --FLockCount; }
  virtual void Cancel();
  virtual bool IsModified() { return FModified; }

  Integer AddRecordHandle(Integer AHandle);
  bool CanAppend() { return CanModify(); }
  void ClearSavedRecord();
  void CreateSavedRecord(Integer ARecordIndex);
  void EditingRecord();
  bool GetIsSmartRefresh();
  bool IsSyncInsert() { return IsSyncMode(); }
  void ResetChanging() { FChanging = false; }

  TvqCustomDataController* DataController() const { return FDataController; }
  TvqCustomDataSource* CustomDataSource() const { return FCustomDataSource; }
  bool ActiveChanging() const { return FActiveChanging; }
  void SetActiveChanging(bool AValue) { FActiveChanging = AValue; }
  Integer EditingRecordIndex() const { return FEditingRecordIndex; }
  Integer EditingRecordIndex1() const { return FEditingRecordIndex1; }
  Integer EditingRecordIndex2() const { return FEditingRecordIndex2; }
  Integer InsertedRecordIndex() const { return FInsertedRecordIndex; }
  bool IsDataSetCurrent() const { return FIsDataSetCurrent; }
  bool LoadedStorage() const { return FLoadedStorage; }
  Integer LocateCount() const { return FLocateCount; }
  Integer LockCount() const { return FLockCount; }
  bool RecreatedFieldsAfterFirst() const { return FRecreatedFieldsAfterFirst; }
  Integer SavedRecordIndex() const { return FSavedRecordIndex; }
  bool DataChangedLocked() const { return FDataChangedLocked; }

 protected:
  bool FActiveChanging = false;
  bool FChanging = false;
  TvqCustomDataSource* FCustomDataSource = nullptr;
  bool FDataChangedLocked = false;
  TvqCustomDataController* FDataController;
  Integer FEditingRecordIndex = vqNullEditingRecordIndex;
  Integer FEditingRecordIndex1 = vqNullEditingRecordIndex;
  Integer FEditingRecordIndex2 = vqNullEditingRecordIndex;
  bool FInUpdateData = false;
  Integer FInsertedRecordIndex = -1;
  bool FIsDataSetCurrent = false;
  bool FLoadedStorage = false;
  Integer FLocateCount = 0;
  Integer FLockCount = 0;
  bool FModified = false;
  bool FRecreatedFieldsAfterFirst = false;
  Integer FSavedRecordIndex = 0;
  bool FInInserting = false;
  bool FInserting = false;
  // Set while Post runs: a focus change it causes (the appended row of a
  // posted new-item row) must not post again.
  bool FInPost = false;
};

// ---- the controller --------------------------------------------------------------------------

class TvqCustomDataController : public TComponent {
  // The unit's classes share their state, as one unit of the original did.
  friend class TvqCustomDataControllerInfo; friend class TvqCustomDataField; friend class TvqCustomDataFieldList;
  friend class TvqCustomDataProvider; friend class TvqDataControllerGroups; friend class TvqDataControllerSearch;
  friend class TvqDataControllerLocateObject; friend class TvqDataControllerKeyLocateObject;
  friend class TvqDataControllerGroupLocateObject; friend class TvqDataExpandingInfos;
  friend class TvqDataFilterCriteria; friend class TvqDataFilterList; friend class TvqDataFilterValueList;
  friend class TvqDataFocusingInfo; friend class TvqDataGroups; friend class TvqDataSelection;
  friend class TvqDataSummary; friend class TvqDataSummaryItems; friend class TvqCustomDataSummaryItem;
  friend class TvqDataSummaryItem; friend class TvqGroupingFieldList; friend class TvqSortingFieldList;
  friend class TvqValueDefRecordReader; friend class TvqValueDefUnboundReader; friend struct TvqControllerFilterPass;

 public:
  explicit TvqCustomDataController(TComponent* AOwner);
  ~TvqCustomDataController() override;
  // Creates the parts through the class-returning virtuals.
  void AfterConstruction() override;
  // Frees the parts while the controller is whole.
  void BeforeDestruction() override;

  // ---- virtual operations, in the original's order ----
  virtual void ActiveChanged(bool AActive);
  virtual TvqCustomDataField* AddInternalField();
  virtual Integer AppendInSmartLoad();
  virtual void BeginLoadData(TvqValueDefReader* /*AReader*/) {}
  virtual void BeginReadRecord() {}
  virtual void BeginUpdateFields();
  virtual Integer CalcEditingRecordIndex();
  virtual bool CanFocusRecord(Integer ARecordIndex);
  virtual bool CanSelectRow(Integer /*ARowIndex*/) { return true; }
  virtual void CheckBookmarkValid(Integer ADeletedRecordIndex);
  virtual void CheckDataSetCurrent() {}
  virtual void CheckEditingRecordIndex(Integer ARecordIndex);
  virtual Integer CompareByField(Integer ARecordIndex1, Integer ARecordIndex2, TvqCustomDataField* AField);
  virtual Integer CompareEqualRecords(Integer ARecordIndex1, Integer ARecordIndex2);
  virtual Integer CompareRecords(Integer ARecordIndex1, Integer ARecordIndex2, const TvqDataSortInfo& ASortInfo);
  virtual void CopyRecord(Integer AFromRecordIndex, Integer AToRecordIndex);
  virtual void CorrectAfterDelete(Integer ARecordIndex);
  virtual ComPtr<IgaFilterList> CreateFilterListIntf(TvqFilterCriteriaItemList* AItemList);
  virtual void DataChanged(TvqDataChange AKind, Integer AItemIndex, Integer ARecordIndex);
  virtual void DataStorageClearInternalRecords(TObject* Sender);
  virtual void DeleteInSmartLoad(Integer ARecordIndex);
  virtual void DeleteRecords(std::vector<Integer> AList);
  virtual void DoAfterCancel();
  virtual void DoAfterDelete() {}
  virtual void DoAfterInsert() {}
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoBeforeDelete(Integer /*ARecordIndex*/) {}
  virtual void DoBeforeInsert() {}
  virtual void DoBeforePost();
  virtual void DoDataChanged();
  virtual bool DoFilterRecord(Integer ARecordIndex);
  virtual void DoNewRecord(Integer /*ARecordIndex*/) {}
  virtual void DoProcessDHChanges(TvqDHDataChanges AChanges);
  virtual void DoReadRecord(Integer ARecordIndex);
  virtual void DoSortBySummary();
  virtual void EndLoadData() {}
  virtual void EndReadRecord() {}
  virtual void FilterChanged();
  virtual TObject* FindProperItemLink(TObject* AItemLink);
  virtual bool GetActive() { return FActive; }
  virtual Variant GetComparedValue(Integer ARecordIndex, TvqCustomDataField* AField);
  virtual TvqDataSelectionClass GetDataSelectionClass();
  virtual TvqDataControllerEditState GetEditState();
  virtual TvqCustomDataFieldClass GetFieldClass();
  virtual TvqDataFilterCriteriaClass GetFilterCriteriaClass();
  virtual String GetFilterDisplayText(Integer ARecordIndex, Integer AItemIndex);
  virtual String GetIncrementalSearchText(Integer ARecordIndex, Integer AItemIndex);
  virtual String GetInternalDisplayText(Integer ARecordIndex, TvqCustomDataField* AField);
  virtual Variant GetInternalRecordId(Integer ARecordIndex);
  virtual Variant GetInternalValue(Integer ARecordIndex, TvqCustomDataField* AField);
  virtual bool GetItemSortByDisplayText(Integer /*AItemIndex*/, bool /*ASortByDisplayText*/) { return false; }
  virtual String GetKeyFieldName();
  virtual TvqCustomDataProviderClass GetProviderClass();
  virtual Integer GetRecordIndex();
  virtual TvqDataControllerSearchClass GetSearchClass();
  virtual Variant DoGetFieldSummaryValue(Integer ARecordIndex, TvqCustomDataField* AField);
  // Whether the value a summary (ASummary) or an expression reads of
  // AField for a record is the field's own value as GetInternalValue gives
  // it, nothing else: the footer then knows which items a value set can
  // change. False when that is not known.
  virtual bool ReadsOwnValue(TvqCustomDataField* AField, bool ASummary);
  virtual void EndUpdateFields();
  virtual TvqDataSummaryClass GetSummaryClass();
  virtual TvqDataSummaryGroupItemLinkClass GetSummaryGroupItemLinkClass();
  virtual TvqDataSummaryItemClass GetSummaryItemClass();
  virtual TvqValueDefReaderClass GetValueDefReaderClass();
  virtual bool InternalCheckBookmark(Integer ADeletedRecordIndex);
  virtual void InternalClearBookmark() { FBookmarkRecordIndex = -1; }
  virtual bool IsConversionNeededForCompare(TvqCustomDataField* AField);
  virtual bool IsFilterItemSortByDisplayText(Integer AItemIndex);
  virtual bool IsFilterRecord() { return FOnFilterRecord.Assigned(); }
  // Whether the records' filter hook may read AField's values.
  virtual bool FilterRecordReads(TvqCustomDataField* /*AField*/) { return IsFilterRecord(); }
  virtual bool IsFocusedSelectedMode() { return !FMultiSelect; }
  virtual bool IsImmediatePost();
  virtual bool IsKeyNavigation() { return FKeyField != nullptr; }
  virtual bool IsProviderMode();
  virtual bool IsSmartLoad() { return false; }
  virtual bool IsSmartRefresh();
  virtual bool IsSortByDisplayTextNeeded(TvqCustomDataField* AField);
  virtual bool IsSortBySummary() { return FSortedSummaryItem != nullptr; }
  virtual bool IsStringConversionNeeded(TvqCustomDataField* AField);
  virtual bool IsUnboundMode();
  virtual Integer LoadRecord(TvqValueDefReader* AReader);
  virtual void LoadStorage();
  virtual Integer LocateRecordIndex();
  virtual void ProcessDHChange(TvqDHDataChanges AChanges);
  virtual void RemoveField(TvqCustomDataField* AField);
  virtual void RestructData();
  virtual void SummaryChanged(bool ARedrawOnly);
  virtual bool TextStoredField(TvqCustomDataField* /*AField*/) { return false; }
  virtual void UpdateControl(TvqUpdateControlInfo* AInfo);
  virtual void UpdateFields();
  virtual void UpdateFocused();
  virtual bool UseRecordID() { return false; }
  virtual void Append();
  virtual void BeginFullUpdate();
  virtual void Cancel();
  virtual bool CanInitEditing(Integer AItemIndex);
  virtual void ChangeRowSelection(Integer ARowIndex, bool ASelection);
  virtual void CheckBrowseMode() {}
  virtual TvqDataFilterCriteria* CreateFilter();
  virtual void DeleteFocused();
  virtual void DoUpdateRecord(Integer ARecordIndex);
  virtual void Edit();
  virtual void EndFullUpdate();
  virtual TObject* FindItemByInternalID(const String& AID);
  virtual String GetCellText(TvqCustomDataField* AField, Integer ARowIndex) = 0;
  virtual Variant GetCellValue(TvqCustomDataField* AField, Integer ARowIndex) = 0;
  virtual Integer GetEditingRecordIndex();
  virtual Variant GetFilterDataValue(Integer ARecordIndex, TvqCustomDataField* AField);
  virtual String GetFilterItemFieldCaption(TvqCustomDataField* AField);
  virtual String GetFilterItemFieldName(TvqCustomDataField* AField);
  virtual Variant GetGroupValue(Integer ARecordIndex, TvqCustomDataField* AField);
  virtual void GetGroupValues(Integer ARecordIndex, std::vector<Variant>& AValues);
  virtual TObject* GetItem(Integer AIndex);
  virtual Integer GetItemCount();
  virtual String GetItemID(TObject* AItem);
  virtual TvqDataEditValueSource GetItemValueSource(Integer /*AItemIndex*/) { return TvqDataEditValueSource::evsText; }
  virtual Integer GetNewItemRecordIndex();
  virtual Integer GetRecordCount();
  virtual Integer GetSelectedRowIndex(Integer AIndex);
  virtual Variant GetValue(Integer ARecordIndex, Integer AItemIndex);
  virtual void Insert();
  virtual void InvalidateValues();
  virtual bool IsBookmarkAvailable() { return FBookmarkRecordIndex != -1; }
  virtual void Post();
  virtual void SetDisplayText(Integer ARecordIndex, Integer AItemIndex, const String& AText);
  virtual bool SetEditValue(Integer AItemIndex, const Variant& AValue, TvqDataEditValueSource AEditValueSource);
  virtual void SetRecordCount(Integer ACount);
  virtual void SetValue(Integer ARecordIndex, Integer AItemIndex, Variant& AValue);
  virtual void SwapRow(Integer ARowIndex1, Integer ARowIndex2);
  virtual void SyncSelectionFocusedRecord();
  virtual void UpdateData() {}

  // True while values, display texts, filter values and comparisons are
  // the ones above, read from the storage. Filtering and sorting then read
  // the storage's cells directly (once per record and pass) where the
  // outcome is the same. A descendant that overrides any of
  // GetInternalValue, GetInternalDisplayText, GetFilterDataValue,
  // GetComparedValue, CompareByField or CompareRecords answers false.
  virtual bool UsesStorageValues() { return true; }
  // Whether AField's filter value, while UsesStorageValues, is the one
  // GetFilterDataValue above reads from the storage, so that the filter
  // pass may read the field's cells. A descendant whose filter values pass
  // through hooks of its own answers false for the fields it cannot vouch
  // for.
  virtual bool FilterValueIsStored(TvqCustomDataField* /*AField*/) { return true; }
  // Records that sort after all others in either order and equal each
  // other (a grid's blank rows): whether there are any is asked once per
  // sort, each record at most once per sort.
  virtual bool HasRecordsSortedLast() { return false; }
  virtual bool IsRecordSortedLast(Integer /*ARecordIndex*/) { return false; }

  // ---- activity, structure, items ----
  void SetValue(Integer ARecordIndex, Integer AItemIndex, const Variant& AValue) {
    Variant v = AValue;
    SetValue(ARecordIndex, AItemIndex, v);
  }
  // One item's value and display text on many records, as SetValue and
  // SetDisplayText set them record by record, with one invalidation and
  // one change notice. Where the rows do not depend on the item (no
  // filter, sort or grouping reads it) they stand and only the summaries
  // follow; otherwise the records go through the usual record passes.
  void SetItemValues(const std::vector<Integer>& ARecords, Integer AItemIndex, const Variant& AValue,
                     const String& AText);
  // Values a load derives from the loaded ones (one per record, with the
  // text of each), written while the load is still in progress: nothing
  // has been computed from the records yet, so nothing is dropped and no
  // change is noted (the load is the change).
  void SetLoadedValues(TvqCustomDataField* AField, const std::vector<Variant>& AValues);
  bool Active() { return GetActive(); }
  bool IsLoading() const;
  bool IsDestroying() const { return FDestroying; }
  bool IsRecordID();
  void UpdateUseRecordIDState();
  void UpdateItems(bool AUpdateFields);
  void UpdateStorage(bool AUpdateFields);
  void LayoutChanged(TvqDataLayoutChanges AChanges);
  void InternalUpdateFields();
  TvqCustomDataField* AddColumn(TObject* AColumn);
  void RemoveColumn(TObject* AColumn);
  Integer GetFieldsCount() { return GetItemCount(); }
  void UpdateInternalKeyFields(const String& AKeyFieldName);
  TvqCustomDataSource* GetCustomDataSource() const;
  void ClearDataChangedListeners();

  // ---- range checks ----
  void CheckItemRange(Integer AIndex);
  void CheckRecordRange(Integer ARecordIndex);
  void CheckRange(Integer ARecordIndex, Integer AItemIndex);
  void CheckInternalRecordRange(Integer ARecordIndex);
  // A record (0 up) or an internal record (-1 down) the storage holds.
  void CheckStorageRecord(Integer ARecordIndex);

  // ---- values and texts ----
  Variant ReadStorageValue(Integer ARecordIndex, TvqValueDef* AValueDef, bool AStored);
  Variant InternalGetStorageValue(Integer ARecordIndex, TvqCustomDataField* AField, bool AStored);
  Variant GetStoredValue(Integer ARecordIndex, TvqCustomDataField* AField);
  String GetDisplayText(Integer ARecordIndex, TvqCustomDataField* AField);
  Variant GetStoredDisplayText(Integer ARecordIndex, TvqCustomDataField* AField);
  void* GetStoredTag(Integer ARecordIndex, TvqCustomDataField* AField);
  void SetStoredValue(Integer ARecordIndex, TvqCustomDataField* AField, const Variant& AValue);
  Variant GetRecordId(Integer ARecordIndex);
  static Variant VariantAsFilterType(const Variant& AValue, TgaFilterFieldType AType);
  Integer StringCompare(const Variant& V1, const Variant& V2);
  Integer NativeCompare(Integer ARecordIndex1, Integer ARecordIndex2, TvqCustomDataField* AField);

  // ---- locating ----
  Integer FindRecordByFields(Integer ARecordIndex, const std::vector<TvqCustomDataField*>& AFields);
  Integer FindGroupRecord(Integer ARecordIndex, Integer ALevelCount);

  // ---- record operations ----
  Integer AppendRecord();
  Integer AppendRecord(Integer ACount);
  Integer InsertRecord(Integer ARecordIndex);
  void DeleteRecord(Integer ARecordIndex);
  bool IsNewItemRecordIndex(Integer ARecordIndex);
  bool GetNewItemRowFocused();
  void SetNewItemRowFocused(bool AValue);
  bool GetIsEditing();
  void BeforeSorting();

  // ---- rows ----
  Integer GetRowCount();
  TvqRowInfo GetRowInfo(Integer ARowIndex);
  Integer GetRowIndexByRecordIndex(Integer ARecordIndex, bool AMakeVisible);
  Integer GetNearestRowIndex(Integer ARowIndex);
  Integer GetFilteredRecordCount();
  Integer GetFilteredRecordIndex(Integer AIndex);
  Integer GetFilteredIndexByRecordIndex(Integer ARecordIndex);
  Integer GetRecordListCount();
  Integer GetRecordListIndex(Integer AIndex);
  Integer GetInternalRecordIndex(Integer AIndex);
  bool IsValidRowIndex(Integer ARowIndex);
  bool IsEOF();
  Integer GetLastRecordIndex();

  // ---- changes, deferred changes, notifications ----
  void BeginUpdate();
  void EndUpdate();
  Integer GetLockCount() const;
  void Change(TvqDataControllerChanges AChanges);
  void CheckChanges();
  void Update();
  void SaveKeys();
  void RestoreKeys();
  void Refresh();
  void PostDHDataChange(TvqDHDataChanges AChanges);
  void DelayWndProc(TMessage& AMessage);
  void NotifyControl(TvqUpdateControlInfo* AInfo);
  void ResetDataChangeInfo();
  bool IsDataChangedListenersExist();
  void NotifyDataChangedListeners();
  void DataScrolled(Integer ADistance);

  // ---- focus ----
  Integer GetFocusedRowIndex();
  Integer GetFocusedRecordIndex();
  bool ChangeFocusedRowIndex(Integer ARowIndex);
  void SetFocusedRowIndex(Integer ARowIndex) { ChangeFocusedRowIndex(ARowIndex); }
  void ChangeFocusedRecordIndex(Integer ARecordIndex);
  void CheckFocusedRow();
  void CheckFocusRowValid();
  void CheckNearestFocusRow();
  void ResetNewItemRowFocused();

  // ---- selection, bookmark ----
  Integer GetSelectedCount();
  bool IsRowSelected(Integer ARowIndex);
  void ClearSelection();
  void SelectRows(Integer AFrom, Integer ATo);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool AValue);
  void SyncSelected(bool ASelected);
  void CheckFocusedSelected();
  void CheckSelectedCount(Integer ARecordIndex);
  void CorrectPrevSelectionChangedInfo();

  // ---- sorting and grouping ----
  void ChangeSorting(TvqCustomDataField* AField, TvqDataSortOrder ASortOrder);
  void ClearSorting();
  void ChangeGrouping(TvqCustomDataField* AField, Integer AIndex);
  void DoSortingChanged();
  void DoGroupingChanged();
  TvqDataSortOrder GetSummaryItemSortOrder();

  // ---- properties ----
  TvqDataControllerOptions GetOptions() const { return FOptions; }
  TvqDataControllerOptions Options() const { return FOptions; }
  void SetOptions(TvqDataControllerOptions AValue);
  bool HasOption(TvqDataControllerOption AOption) const { return FOptions.Contains(AOption); }
  TvqCustomDataControllerInfo* DataControllerInfo() const { return FDataControllerInfo; }
  TvqDataStorage* DataStorage() const { return FDataStorage; }
  TvqCustomDataFieldList* Fields() const { return FFields; }
  TvqDataFilterCriteria* Filter() const { return FFilter; }
  TvqDataFilterList* Filters() const { return FFilters; }
  TvqDataControllerGroups* Groups() const { return FGroups; }
  TvqCustomDataProvider* Provider() const { return FProvider; }
  TvqDataControllerSearch* Search() const { return FSearch; }
  TvqDataSummary* Summary() const { return FSummary; }
  TvqCustomDataField* KeyField() const { return FKeyField; }
  TvqCustomDataField* RecordHandlesField() const { return FRecordHandlesField; }
  Integer RecordCount() { return GetRecordCount(); }
  Integer RowCount() { return GetRowCount(); }
  Integer FocusedRowIndex() { return GetFocusedRowIndex(); }
  Integer FocusedRecordIndex() { return GetFocusedRecordIndex(); }
  Integer BookmarkRecordIndex() const { return FBookmarkRecordIndex; }
  bool FocusedSelected() const { return FFocusedSelected; }
  bool UseNewItemRowForEditing() const { return FUseNewItemRowForEditing; }
  void SetUseNewItemRowForEditing(bool AValue) { FUseNewItemRowForEditing = AValue; }
  Integer NearestRecordIndex() const { return FNearestRecordIndex; }
  bool StorageChangePending() const { return FStorageChangePending; }
  HWND DelayWnd() const { return FDelayWnd; }
  TvqDHDataChanges DHDataChanges() const { return FDHDataChanges; }
  bool DHDataChanging() const { return FDHDataChanging; }
  bool LoadedStorage() const { return FLoadedStorage; }
  // Counts the changes of what the rows show: a load, a filter, a sort, a
  // grouping, a value set. A reader that keeps something worked out from
  // the rows keeps the count it worked at; the same count, the same rows
  // and values (a row count stays the same across a filter change; this
  // never comes back to an earlier value).
  uint64_t ChangeCount() const { return FChangeCount; }
  void NoteChange() { ++FChangeCount; }
  bool IncrementalSearching() const { return FIncrementalSearching; }
  const String& IncrementalSearchText() const { return FIncrementalSearchText; }
  TvqCustomDataField* IncrementalSearchField() const { return FIncrementalSearchField; }
  TvqDataSummaryItem* SortedSummaryItem() const { return FSortedSummaryItem; }
  void SetSortedSummaryItem(TvqDataSummaryItem* AItem, TvqDataSortOrder AOrder);

  // Events.
  TvqDataControllerNotifyEvent OnAfterCancel;
  TvqDataControllerNotifyEvent OnAfterPost;
  TNotifyEvent OnAfterUpdateFields;
  TvqDataControllerNotifyEvent OnBeforeCancel;
  TvqDataControllerNotifyEvent OnBeforePost;
  TNotifyEvent OnBeforeUpdateFields;
  TvqDataControllerCompareEvent OnCompare;
  TNotifyEvent OnDataChanged;
  TvqDataChangedEvent OnDataChangedEvent;
  TvqDataFilterRecordEvent OnFilterRecord() const { return FOnFilterRecord; }
  void SetOnFilterRecord(TvqDataFilterRecordEvent AValue);
  TNotifyEvent OnGroupingChanged;
  TvqDataRecordChangedEvent OnRecordChanged;
  TNotifyEvent OnSortingChanged;
  TvqUpdateControlEvent OnUpdateControl;

 protected:
  // Loading.
  void LoadData();
  void CheckAfterLoad();
  // The change pass's notifications.
  void DataNotification();
  void LayoutNotification();
  void SummaryNotification();
  void FocusedNotification();
  void SelectionNotification();

  bool FAfterSummaryFlag = false;
  Integer FBookmarkRecordIndex = -1;
  TvqDataControllerChanges FChanges;
  bool FCheckFocusingAfterFilterNeeded = false;
  bool FDataChangedFlag = false;
  std::vector<TNotifyEvent> FDataChangedListeners;
  TvqCustomDataControllerInfo* FDataControllerInfo = nullptr;
  TvqDataChangeInfo FDataChangeInfo;
  TvqDataStorage* FDataStorage = nullptr;
  HWND FDelayWnd = 0;
  bool FDestroying = false;
  TvqDHDataChanges FDHDataChanges;
  bool FDHDataChanging = false;
  TvqCustomDataFieldList* FFields = nullptr;
  TvqDataFilterCriteria* FFilter = nullptr;
  bool FFilterChanged = false;
  TvqDataFilterList* FFilters = nullptr;
  bool FFocusedSelected = true;
  bool FGroupingChanged = false;
  TvqDataControllerGroups* FGroups = nullptr;
  bool FInCancel = false;
  TvqCustomDataField* FIncrementalSearchField = nullptr;
  bool FIncrementalSearching = false;
  String FIncrementalSearchText;
  bool FInDeleteSelection = false;
  bool FInLoadStorage = false;
  bool FInNotifyControl = false;
  bool FInOnSortingChanged = false;
  bool FInSetCustomDataSource = false;
  bool FInSmartLoad = false;
  bool FInternalFindRecord = false;
  TvqCustomDataField* FKeyField = nullptr;
  bool FLoadedStorage = false;
  uint64_t FChangeCount = 0;
  Integer FLockUpdateFieldsCount = 0;
  bool FMultiSelect = false;
  Integer FNewItemRecordIndex = 0;
  bool FNewItemRowFocused = false;
  TvqDataFilterRecordEvent FOnFilterRecord;
  TvqDataControllerOptions FOptions;
  TvqDataSelectionChangedInfo FPrevSelectionChangedInfo;
  TvqCustomDataProvider* FProvider = nullptr;
  TvqCustomDataField* FRecordHandlesField = nullptr;
  Integer FSaveObjectLockCount = 0;
  TvqDataControllerSearch* FSearch = nullptr;
  TvqDataSelectionChangedInfo FSelectionChangedInfo;
  TvqDataSummaryItem* FSortedSummaryItem = nullptr;
  bool FSortingChanged = false;
  bool FStorageChangePending = false;
  bool FStructureChanged = false;
  bool FStructureRecreated = false;
  TvqDataSummary* FSummary = nullptr;
  TvqDataSortOrder FSummaryItemSortOrder = TvqDataSortOrder::soNone;
  bool FUpdateFieldsFlag = false;
  bool FUpdateItems = false;
  bool FUseNewItemRowForEditing = false;
  bool FActive = false;
  Integer FNearestRecordIndex = -1;
};

// ---- unit routines ---------------------------------------------------------------------------

Variant GetFieldValue(TField* AField);
TvqValueTypeClass GetValueTypeClassByFieldType(TFieldType ADataType);
TvqValueTypeClass GetValueTypeClassByField(TField* AField);
bool IsFieldFormatted(TField* AField, bool ADefault);
// True when the field's display text is the storage's own text of its
// value (a value type of AValueType): such a text need not be kept.
bool IsFieldTextOfValue(TField* AField, TvqValueTypeClass AValueType);
bool IsSimpleCurrencyField(TField* AField);
bool IsValueDefInternal(TvqValueDef* AValueDef);
String DefaultCurrencyDisplayFormat();
// Rounds a number to what the display format shows: the decimals of the
// section that applies, scaled for "%" and "‰", significant digits for
// scientific formats; halves away from zero on the value's 15-significant-
// digit decimal form. AValue is returned unchanged when the format shows
// no digits it could round to.
double RoundToDisplayFormat(double AValue, const String& ADisplayFormat);
// FormatFloatValue(AFormat, AValue, AExpansionDigits), quick for the plain
// pictures of number columns.
Extended FormatFloatValueOf(const String& AFormat, Extended AValue, Integer AExpansionDigits);
// The same for a format whose PlainPictureDecimals are known.
Extended FormatFloatValueOf(const String& AFormat, Integer APictureDecimals, Extended AValue, Integer AExpansionDigits);
// The decimals of a picture of one section made of digit places, thousands
// separators and at most one point ("0.##", "#,##0.00"); -1 for any other.
Integer PlainPictureDecimals(const String& AFormat);
// The same without the 15-digit step: the digits that FormatFloat would
// print for the value as stored (the summaries' rounding).
double RoundAsFormatted(double AValue, const String& ADisplayFormat);
using TvqCompareRecordsProc = Integer (*)(void* AObject, Integer ARecordIndex1, Integer ARecordIndex2);
void QuickSortList(std::vector<Integer>& AList, Integer L, Integer R, TvqCompareRecordsProc ACompare, void* AObject,
                   std::vector<Integer>* ARecordListIndexs);
Integer CompareIntegers(Integer A, Integer B);
double TimeOf(double ADateTime);

void uvqDbHelperInitialize();
void uvqDbHelperFinalize();
