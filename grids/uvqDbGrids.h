// uvqDbGrids: the data-bound grid and everything that belongs to it.
//
// TgaCustomDBGrid shows the visible rows of a data controller
// (TgaDbGridDataController, over a platform dataset through a data source)
// through a collection of columns (TgaDBGridColumns of TgaColumn) with
// multi-level headers, an indicator column, a footer band, fixed columns
// and a row window: the base grid only ever holds as many raw rows as fit,
// and the grid view (TgaCustomDbGridView) maps them onto the controller's
// rows (first row, active row, buffer count).
//
// Index conventions used everywhere below: a data row index counts from 0
// over the controller's visible rows (DataRowCount); -1 is the footer row;
// title rows are -2 (next to the data) up to -(FTitleOffset + 1). A raw
// column c >= FIndicatorOffset shows column c - FIndicatorOffset; a raw row
// r >= FTitleOffset shows data row r - FTitleOffset + the view's first row.
//
// Changes are not carried out at once: requests are gathered in
// FGridChanges and done in one fixed order when the one posted
// CM_DbGridChange arrives. Layouts run once per outermost layout lock; a
// layout asked for while someone else holds the lock is marked pending and
// run when that lock is released.
//
// The unit's implementation spans several files: the column model and the
// column texts (uvqDbGridsColumns.cpp), the controller, view, groups,
// search and calculator (uvqDbGridsController.cpp), and the grid itself
// (uvqDbGrids*.cpp).
#pragma once

#include <memory>
#include <vector>

#include "foundation/uvqDbDefines.h"
#include "foundation/uvqConsts.h"
#include "foundation/uvqDbGridsIntf.h"
#include "foundation/uvqExpressions.h"
#include "foundation/uvqUtility.h"
#include "griddata/uvqDbGridsHelper.h"
#include "griddata/uvqDbGridsView.h"
#include "griddata/uvqExpressionCalculator.h"
#include "grids/uvqDbGridController.h"
#include "grids/uvqGrids.h"
#include "grids/uvqHotKeys.h"
#include "platform/classes/StringList.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/ImgList.h"

class TgaColumn;
class TgaColumnTitle;
class TgaCustomDBGrid;
class TgaDBGridColumns;
class TgaDbDataField;
class TgaDbGridDataController;
class TgaCustomDbGridView;
class TgaGridGroups;
class TgaGridGroupItem;
class TgaDBGridSearch;
class TfmFilterControlDlg;
class TfmGridLocate;
class TvqGridExprCalculator;
class TgaGridColorSetting;
class TgaSelectedRows;
class TgaDrawColumnCellArgs;
class TgaLookupSourceLink;
class TgaColumnList;
class TgaGetConfigColArgs;
class TgaDbGridCellArgs;

// The grid's private messages CM_DeferLayout (1194, $4AA) and
// CM_DbGridChange (1197, $4AD) are those of uvqConsts.

// ---- enumerations of the grid --------------------------------------------------------------

// The deferred changes (16 bits, ordinal n is bit n).
enum class TgaDbGridChange : uint8_t {
  gcUpdateRowCount, gcUpdateScrollBar, gcReDraw, gcLayoutChange, gcColumnsChanged, gcCheckAlwaysShowEditor,
  gcRecordEditorChanged, gcSummaryChanged, gcCancelMouseDown, gcTestMessage
};
using TgaDbGridChanges = Set<TgaDbGridChange, 16>;

enum class TgaDbGridState : uint8_t { dbsNone, dbsSelecting };
// For which dialog a column list is built.
enum class TgaConfigType : uint8_t { sctFilter, sctCustom, sctLocate };
enum class TgaGridSearchType : uint8_t { gstAll, gstDown, gstUp };
enum class TgaGridSearchButton : uint8_t { gsbSearch, gsbNext };
enum class TgaInternalSearchType : uint8_t { istAll, istAllDown, istAllUp, istDown, istUp };
enum class TgaDBGridScrollDirectionItem : uint8_t { dstUp, dstDown };
using TgaDBGridScrollDirection = Set<TgaDBGridScrollDirectionItem, 8>;
enum class TgaNodeIcon : uint8_t { eiNone, eiPlusIcon, eiMinusIcon };

// A control kept beside a cell.
struct TgaTipControl {
  TgaColumn* Column = nullptr;
  Integer RowIndex = -1;
  TControl* Control = nullptr;
};

// ---- events --------------------------------------------------------------------------------

using TgaDBGridClickEvent = Delegate<void(TgaColumn* Column)>;
using TgaDbCellEvent = Delegate<void(TObject* Sender, TgaDbGridCellArgs* Args)>;
using TMovedColumnEvent = Delegate<void(TObject* Sender, TgaColumn* Column, TgaColumn* ToColumn)>;
using TgaDrawColumnCellEvent = Delegate<void(TObject* Sender, TgaDrawColumnCellArgs* Args)>;
using TgaDBGridGetdiplayRowNoText = Delegate<void(TObject* Sender, String& Text)>;
using TgaDBGridGetdiplayText = Delegate<void(TObject* Sender, TgaColumn* Column, String& Text)>;
using TgaDBGridGetDiplayTitleText = Delegate<void(TObject* Sender, TgaColumn* Column, String& Text)>;
using TgaGetGroupTextEvent =
    Delegate<void(TgaGridGroupItem* GroupItem, TgaColumn* Column, TvqDataRow* Row, String& Text)>;
using TgaDbRecordChangedEvent = Delegate<void(TObject* Sender, TgaColumnList* Columns)>;
using TgaGetConfigColEvent = Delegate<void(TObject* Sender, TgaGetConfigColArgs* Args)>;
// The typed-key and commit query of the editor (arrives with the editing).
class TgaDbAcceptKeyArgs;
using TgaDbAcceptKeyEvent = Delegate<void(TObject* Sender, TgaDbAcceptKeyArgs* Args)>;

// ---- interfaces ----------------------------------------------------------------------------

// A lookup list source handed in by the business layer; the grid only
// stores it.
class IgaLookupDataSource : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{4D2C8B17-95E0-4F6A-B3C1-0E7A5D92F846}");

 protected:
  ~IgaLookupDataSource() = default;
};

// A cell in data coordinates.
class IgaDbGridCoord : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{8F1E5A63-2B7C-4D90-A6E4-93C0D21B7F58}");
  virtual bool IsEqual(IgaDbGridCoord* AOther) = 0;
  virtual TgaColumn* GetColumn() = 0;
  virtual Integer GetRowIndex() = 0;

 protected:
  ~IgaDbGridCoord() = default;
};

// The data-bound grid as an in-place editor sees it (extends the base
// grid's view).
class IgaCustomDbGridView : public IgaGridView {
 public:
  static constexpr TGUID IID = MakeGUID("{B5E93C0A-7D41-4F2B-8E16-C4A2F07D9B31}");
  virtual bool CanModify() = 0;
  virtual void EditButtonClick() = 0;
  virtual Integer GetDropDownRows() = 0;
  virtual TStrings* GetPickList() = 0;
  virtual bool GetReadOnly() = 0;
  virtual void UninitDataList() = 0;
  virtual void InitDataList() = 0;
  virtual void SetEditKeyValue(const Variant& AValue) = 0;
  virtual void UpdateEditorContents() = 0;

 protected:
  ~IgaCustomDbGridView() = default;
};

// The grid as a window of rows over the controller's visible rows: what
// value readers and the business layer use to read and move.
class IgaDbGridView : public IgaCustomDbGridView {
 public:
  static constexpr TGUID IID = MakeGUID("{1C7F4E92-A0B3-4D58-96E2-5B8D03C7A1F6}");
  virtual void First() = 0;
  virtual Integer GetActiveRowIndex() = 0;
  virtual Integer GetBufferCount() = 0;
  virtual String GetDisplayText(TObject* AField) = 0;
  virtual Integer GetFirstRowIndex() = 0;
  virtual Integer GetRecordCount() = 0;
  virtual Integer GetRecordNo() = 0;
  virtual Integer GetRowNo() = 0;
  virtual Variant GetValue(TObject* AField) = 0;
  virtual ComPtr<IgaValueReader> GetValueReader() = 0;
  virtual void Last() = 0;
  virtual void MoveBy(Integer ADistance) = 0;
  virtual void NextRow(bool AFlag, TShiftState AShift) = 0;
  virtual void PriorRow(bool AFlag, TShiftState AShift) = 0;
  virtual void SetActiveRowIndex(Integer AValue) = 0;
  virtual void SetBufferCount(Integer AValue) = 0;
  virtual void SetFirstRowIndex(Integer AValue) = 0;
  virtual void SetRowNo(Integer AValue) = 0;
  virtual void SortByColumn(IgaColumn* AColumn, bool AFlag) = 0;
  virtual void UpdateFirstRow() = 0;

 protected:
  ~IgaDbGridView() = default;
};

// ---- column model --------------------------------------------------------------------------

// The title of a column: caption, alignment, colour and font, each stored
// only while the owning column has its title flag assigned.
class TgaColumnTitle : public TInterfacedPersistent, public IgaColumnTitle {
 public:
  explicit TgaColumnTitle(TgaColumn* AColumn);
  ~TgaColumnTitle() override;

  HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TInterfacedPersistent::QueryInterface(iid, obj); }
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }

  void Assign(TPersistent* Source) override;

  TAlignment DefaultAlignment();
  String DefaultCaption();
  TColor DefaultColor();
  TFont* DefaultFont();
  TAlignment GetAlignment() override;
  String GetCaption() override;
  TColor GetColor();
  TFont* GetFont();
  void SetAlignment(TAlignment Value) override;
  void SetCaption(const String& Value) override;
  void SetColor(TColor Value);
  void SetFont(TFont* Value);
  bool IsAlignmentStored() override;
  bool IsCaptionStored() override;
  bool IsColorStored();
  bool IsFontStored();
  void RefreshDefaultFont();
  virtual void RestoreDefaults();

  TgaColumn* Column() const { return FColumn; }
  TRect CaptionRect() const { return FCaptionRect; }
  void SetCaptionRect(const TRect& r) { FCaptionRect = r; }
  String Caption() { return GetCaption(); }
  TAlignment Alignment() { return GetAlignment(); }
  TColor Color() { return GetColor(); }
  TFont* Font() { return GetFont(); }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;
  void FontChanged(TObject* Sender);

 private:
  TAlignment FAlignment = TAlignment::taCenter;
  String FCaption;
  TColor FColor = clBtnFace;
  TgaColumn* FColumn;
  TFont* FFont = nullptr;  // owned
  TRect FCaptionRect;
};

// One column of a data-bound grid. Lives only inside a TgaDBGridColumns
// (or, for the row-number column, beside it); its data field in the grid's
// controller is made with it and goes with it.
class TgaColumn : public TvqInterfaceCollectionItem, public IgaColumn {
 public:
  explicit TgaColumn(TCollection* Collection);
  ~TgaColumn() override;

  HRESULT QueryInterface(const TGUID& iid, void** obj) override {
    return TvqInterfaceCollectionItem::QueryInterface(iid, obj);
  }
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }

  void Assign(TPersistent* Source) override;
  String DisplayName() const override { return GetDisplayName(); }
  String GetDisplayName() const;

  // ---- IgaColumn ----
  bool CanModify() override;
  Integer DoCompareRecord(Integer ARecordIndex1, Integer ARecordIndex2, Integer AMode) override;
  TAlignment GetAlignment() override;
  ComPtr<IgaColumnTitle> GetColumnTitle() override;
  bool GetItemSortByDisplayText() override;
  TObject* GetRelatedObject() override;
  bool NeedCustomDisplayText() override;
  bool CanCalcRecord(Integer ARecordIndex) override;
  Variant GetCalcValue(Integer ARecordIndex) override;
  String GetFieldName() override;
  void GetFilterDataValue(Integer ARecordIndex, Variant& AValue) override;
  TgaFilterFieldType GetFilterFieldType() override;
  String GetFooterValue() override;
  Variant InternalGetFootValue() override;
  Integer GetIndex() override { return Index(); }
  Integer GetParentColumnIndex() override;
  void GetPrintText(Integer ARecordIndex, String& AText) override;
  String GetUserFieldName() override;
  bool IsHideContent() override;
  void SetAlignment(TAlignment Value) override;
  void SetFieldName(const String& Value) override;
  // Moves the column and its child columns (the collection item's SetIndex
  // moves the item alone).
  void SetIndex(Integer Value) override;
  void SetParentColumnIndex(Integer AIndex) override;
  void Sort(TvqDataSortOrder AOrder, bool AFlag) override;
  bool TextStoredField() override;

  // ---- introduced virtual operations, in the original's order ----
  virtual void SetImeMode(TImeMode Value);
  virtual void SetImeName(const TImeName& Value);
  virtual void SetWidth(Integer Value);
  virtual bool CanEditAlwaysShow();
  virtual TvqExpression* DoParseExprIdent(const String& AName, TvqParameterList* AParams);
  virtual TgaColumnTitle* CreateTitle();
  virtual String GetPrintFieldName();
  virtual Integer GetPrintFieldSize();
  virtual bool GetVisible();
  virtual void ResetFieldProperties();
  virtual void SetField(TField* Value);
  virtual void SetReadOnly(bool Value);
  virtual void SetValueExpression(const String& Value);
  virtual void RestoreDefaults();

  // ---- grid, collection, data field ----
  // Read on every computed cell: both come from the typed collection kept
  // since the column joined it.
  TgaCustomDBGrid* GetGrid() const;
  TgaCustomDBGrid* Grid() const { return GetGrid(); }
  TgaDBGridColumns* GetColumns() const { return FColumns; }
  void SetCollection(TCollection* Value) override;
  TgaDbDataField* DataField() const { return FDataField; }
  void SetDataField(TgaDbDataField* AValue);
  TField* GetField();
  TField* Field() { return GetField(); }
  const ComPtr<IgaValueReader>& ValueReader() const { return FValueReader; }
  void SetValueReader(const ComPtr<IgaValueReader>& AValue) { FValueReader = AValue; }
  ComPtr<IgaValueField> GetValueField();
  void RefreshDisplayText();

  // ---- presentation values (stored or default) ----
  TgaColumnValues AssignedValues() const { return FAssignedValues; }
  // The title's setters mark their values as assigned in the column.
  void AssignTitleValue(TgaColumnValue AValue) { FAssignedValues.Include(AValue); }
  void UnassignTitleValues() { FAssignedValues -= ColumnTitleValues(); }
  TAlignment DefaultAlignment();
  TColor DefaultColor();
  TFont* DefaultFont();
  TImeMode DefaultImeMode();
  TImeName DefaultImeName();
  bool DefaultReadOnly();
  Integer DefaultWidth();
  TColor GetColor();
  void SetColor(TColor Value);
  TFont* GetFont();
  void SetFont(TFont* Value);
  TImeMode GetImeMode();
  TImeName GetImeName();
  bool GetReadOnly();
  Integer GetWidth();
  void InternalSetWidth(Integer Value);
  bool IsColorStored();
  bool IsWidthStored();
  bool IsAlignmentStored();
  bool IsImeModeStored();
  bool IsImeNameStored();
  bool IsReadOnlyStored();
  bool IsFontStored();
  TgaColumnTitle* Title() const { return FTitle; }
  void SetTitle(TgaColumnTitle* Value);
  TgaColumnButtonStyle ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TgaColumnButtonStyle Value);
  uint32_t DropDownRows() const { return FDropDownRows; }
  void SetDropDownRows(uint32_t Value) { FDropDownRows = Value; }
  TStrings* GetPickList();
  TStrings* PickList() { return GetPickList(); }
  void SetPickList(TStrings* Value);
  TComponent* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TComponent* Value);

  // Shorthand properties.
  Integer Width() { return GetWidth(); }
  TColor Color() { return GetColor(); }
  TFont* Font() { return GetFont(); }
  TAlignment Alignment() { return GetAlignment(); }
  bool ReadOnly() { return GetReadOnly(); }
  bool Visible() { return GetVisible(); }
  String FieldName() { return GetFieldName(); }
  TImeMode ImeMode() { return GetImeMode(); }
  TImeName ImeName() { return GetImeName(); }

  // ---- options, visibility and the header tree ----
  TgaColumnOptions ColumnOptions() const { return FColumnOptions; }
  void SetColumnOptions(TgaColumnOptions Value);
  void SetVisible(bool Value);
  bool GetFixed();
  void SetFixed(bool Value);
  bool IsFixed();
  bool GetExpanded();
  bool GetExpandable();
  void SetExpanded(bool Value);
  bool GetShowing();
  Integer GetShowWidth();
  TgaColumn* ParentColumn() const { return FParentColumn; }
  void SetParentColumn(TgaColumn* Value);
  void AddChildColumn(TgaColumn* AColumn);
  void RemoveChildColumn(TgaColumn* AColumn);
  Integer Depth();
  bool DescendedFrom(TgaColumn* AColumn);
  Integer GetChildColumnsCount();
  TgaColumn* GetChildColumns(Integer AIndex);
  void SortChildColumns();
  Integer GetLowestChildIndex();
  void InternalSetIndex(Integer Value);
  bool InFixedHide() const { return FInFixedHide; }
  void SetInFixedHide(bool Value) { FInFixedHide = Value; }
  bool IsStored() const { return FStored; }
  void SetIsStored(bool Value) { FStored = Value; }
  TgaColumnChangeStates ColumnChangeStates() const { return FColumnChangeStates; }
  void SetColumnChangeStates(TgaColumnChangeStates Value) { FColumnChangeStates = Value; }

  // ---- totals, footer, expressions ----
  bool GetTotalColumn();
  void SetTotalColumn(bool Value);
  TvqSummaryKind GetTotalKind();
  void SetTotalKind(TvqSummaryKind Value);
  String FooterValue() const { return FFooterValue; }
  void SetFooterValue(const String& Value);
  TvqExpression* FooterExpr() const { return FFooterExpr; }
  void UpdateFooterExpression();
  String GetValueExpression();
  String ValueExpression() { return GetValueExpression(); }
  TvqExpression* GetValueExpr();
  void UpdateValueExpr();
  void DoGetValue(TvqValueDef* Sender, Integer ARecordIndex, Variant& AValue);
  void SetExprValueType(TFieldType Value);
  TFieldType ExprValueType();
  void SetFilterFieldType(TgaFilterFieldType Value);
  bool ShowGroupTitle();
  void SetShowGroupTitle(bool Value);
  bool ShowGroupFooter();
  void SetShowGroupFooter(bool Value);
  bool Calcing() const { return FCalcing; }
  bool HideExprValue() const { return FHideExprValue; }

  // ---- texts ----
  String GetDisplayFormat();
  String DisplayFormat() { return GetDisplayFormat(); }
  void SetDisplayFormat(const String& Value);
  bool CanGetDisplayText();
  void GetDisplayFieldText(Integer ARecordIndex, String& AText);
  void DoGetDisplayText(TvqValueDef* Sender, Integer ARecordIndex, String& AText);
  void DoGetGroupDisplayText(TvqDataRow* ARow, String& AText);
  void DoGetPrintText(TvqValueDef* Sender, Integer ARowIndex, String& AText);
  String GetPrintCaption();
  Integer GetEditLimit();
  String GetEditMask();
  String EditMask() const { return FEditMask; }
  void SetEditMask(const String& Value) { FEditMask = Value; }
  String HideContentStr() const { return FHideContentStr; }
  void SetHideContentStr(const String& Value) { FHideContentStr = Value; }
  String UserFieldName() const { return FUserFieldName; }
  void SetUserFieldName(const String& Value) { FUserFieldName = Value; }
  String PrintFieldName() const { return FPrintFieldName; }
  void SetPrintFieldName(const String& Value) { FPrintFieldName = Value; }
  String ExpandPrintCaptions() const { return FExpandPrintCaptions; }
  void SetExpandPrintCaptions(const String& Value) { FExpandPrintCaptions = Value; }
  String ExpandPrintFieldNames() const { return FExpandPrintFieldNames; }
  void SetExpandPrintFieldNames(const String& Value) { FExpandPrintFieldNames = Value; }
  String Name() const { return FName; }
  void SetName(const String& Value);
  Integer Tag() const { return FTag; }
  void SetTag(Integer Value) { FTag = Value; }

  // ---- editing, sorting, lookup ----
  bool IsAlwaysShowButton();
  void DoButonClick(TObject* Sender);
  void DoPressReturnKey(TObject* Sender);
  bool GetSortable();
  bool GetSortIconVisible();
  String KeyFieldName() const { return FKeyFieldName; }
  void SetKeyFieldName(const String& Value) { FKeyFieldName = Value; }
  String ListFieldName() const { return FListFieldName; }
  void SetListFieldName(const String& Value) { FListFieldName = Value; }
  TgaLookupSourceLink* LookupSourceLink();
  TDataSource* GetLookupSource();
  void SetLookupSource(TDataSource* Value);
  void UpdateDataFields(TObject* Sender = nullptr);
  TField* GetDisplayField();
  void DataChanged(TObject* Sender);
  bool IsLookupColumn();
  bool LocateKey(const Variant& AKey);
  const ComPtr<IgaLookupDataSource>& LookupDataSource() const { return FLookupDataSource; }
  void SetLookupDataSource(const ComPtr<IgaLookupDataSource>& Value) { FLookupDataSource = Value; }
  bool Selectd() const { return FSelectd; }
  void SetSelectd(bool Value) { FSelectd = Value; }
  bool SelectCheckVisible() const { return FSelectCheckVisible; }
  void SetSelectCheckVisible(bool Value) { FSelectCheckVisible = Value; }

  // Reports a change to the collection: of this column only, or of all.
  void Changed(bool AllItems) { TCollectionItem::Changed(AllItems); }

  TNotifyEvent OnCaptionClick;
  TNotifyEvent OnEditButtonClick;
  TNotifyEvent OnPressReturnKeyEvent;

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;
  void FontChanged(TObject* Sender);
  static bool SortColumnsAsVisibleSequence(TgaColumn* A, TgaColumn* B);

  TAlignment FAlignment = TAlignment::taLeftJustify;
  TgaColumnValues FAssignedValues;
  TgaColumnButtonStyle FButtonStyle = TgaColumnButtonStyle::gcbsNone;
  bool FCalcing = false;
  std::vector<TgaColumn*> FChildColumns;  // not owned
  TColor FColor = clWindow;
  TgaColumnChangeStates FColumnChangeStates;
  TgaColumnOptions FColumnOptions{TgaColumnOption::gcoVisible};
  uint32_t FDropDownRows = 7;
  TFont* FFont = nullptr;              // owned
  TvqExpression* FFooterExpr = nullptr;  // owned
  String FFooterValue;
  String FHideContentStr = "***";
  bool FHideExprValue = false;
  TImeMode FImeMode = TImeMode::imDontCare;
  TImeName FImeName;
  bool FInFixedHide = false;
  TField* FKeyDbField = nullptr;
  String FKeyFieldName;
  TField* FListDbField = nullptr;
  String FListFieldName;
  TgaDbDataField* FDataField = nullptr;  // owned by the controller
  TgaDBGridColumns* FColumns = nullptr;  // the collection, when it is a grid's columns
  bool FLocating = false;
  ComPtr<IgaLookupDataSource> FLookupDataSource;
  TgaLookupSourceLink* FLookupSourceLink = nullptr;  // owned, made on first use
  String FEditMask;
  String FName;
  TgaColumn* FParentColumn = nullptr;
  TStrings* FPickList = nullptr;  // owned, made on first read
  TComponent* FPopupMenu = nullptr;
  String FPrintFieldName;
  bool FChildrenSorted = false;
  friend class TgaCustomDBGrid;  // clears the sorted-children mark while a column is dragged
  String FExpandPrintCaptions;
  String FExpandPrintFieldNames;
  String FFieldName;
  bool FInSetIndex = false;
  String FPrintCaption;
  bool FStored = true;
  Integer FTag = 0;
  TgaColumnTitle* FTitle = nullptr;  // owned
  String FUserFieldName;
  ComPtr<IgaValueReader> FValueReader;
  Integer FWidth = 64;
  bool FSelectd = false;
  bool FSelectCheckVisible = false;
  TField* FField = nullptr;

 private:
  friend class TgaColumnTitle;  // the title's values live in the column's AssignedValues
  friend class TgaDBGridColumns;  // drops the compiled expressions of every column at once
  // The records whose value this column is computing, innermost last: a
  // computation that comes back to one of them is a cycle, not a deeper
  // row.
  std::vector<Integer> FCalcingRecords;
};

// What the grid's GetFilterDataValue hook fills for a column and a record;
// a Value still invalid afterwards means "use the stored value".
struct TvqAssignValueArgs {
  TgaColumn* Column = nullptr;
  Integer RecordIndex = -1;
  Variant Value;
};

// The grid's column for row numbers, outside the collection: field name
// "__rowNo", title caption "行号".
class TgaRowNoColumn : public TgaColumn {
 public:
  using TgaColumn::TgaColumn;
  TgaFilterFieldType GetFilterFieldType() override { return TgaFilterFieldType::fdText; }
};

using TgaColumnClass = TgaColumn* (*)(TCollection* ACollection);

// The columns of a grid, with three caches (the visible columns, a
// field-name index and a name index) rebuilt by the first reader after any
// change.
class TgaDBGridColumns : public TCollection {
 public:
  TgaDBGridColumns(TgaCustomDBGrid* AGrid, TgaColumnClass AColumnClass);
  ~TgaDBGridColumns() override;

  TgaColumn* Add();
  TgaColumn* InternalAdd();
  TgaColumn* Add(const String& AName, const String& AFieldName, Integer AWidth, bool AVisible);
  TgaColumn* GetColumn(Integer AIndex) const { return static_cast<TgaColumn*>(Items(AIndex)); }
  TgaColumn* operator[](Integer AIndex) const { return GetColumn(AIndex); }

  virtual void BeginUpdate();
  virtual void EndUpdate();

  TgaDBGridColumnsState GetState();
  TgaDBGridColumnsState State() { return GetState(); }
  void SetState(TgaDBGridColumnsState Value);
  void RebuildColumns();
  void AddFields(TFields* AFields, Integer ADepth);

  TgaColumn* GetVisibleColumns(Integer AIndex);
  Integer GetVisibleColumnsCount();
  Integer VisibleColumnsCount() { return GetVisibleColumnsCount(); }
  TgaColumn* FindByFieldName(const String& AFieldName);
  TgaColumn* FindByName(const String& AName);
  void CheckColumnsChange();
  void ColumnsChanged() { FColumnsChanged = true; }
  bool IsColumnsChanged() const { return FColumnsChanged; }
  void UpdateColumnExprs();
  // Frees every compiled value and footer expression (they may point at the
  // data field of a column that is going) and compiles them again, by name,
  // on their next use.
  void DropColumnExprs();
  void CheckColumnExprs();

  TgaCustomDBGrid* Grid() const { return FGrid; }

 protected:
  void Update(TCollectionItem* Item) override;
  TPersistent* GetOwner() override;

 private:
  TStringList* FColumnFieldNames;  // owned
  TStringList* FColumnNames;       // owned
  bool FColumnsChanged = true;
  bool FColumnExprsDropped = false;
  TgaCustomDBGrid* FGrid;
  std::vector<TgaColumn*> FVisibleColumns;
};

// The field map: for each mapped grid field the position of the dataset
// field in the dataset's field list, or -1.
class TgaGridFieldMaps : public TObject {
 public:
  static constexpr Integer MaxMapSize = 0xFFFFFFF;

  explicit TgaGridFieldMaps(TgaCustomDBGrid* AGrid) : FGrid(AGrid) {}
  ~TgaGridFieldMaps() override;

  bool AddMapping(const String& AFieldName);
  void ClearMapping();
  TDataSet* GetDataset();
  bool GetDefaultFields();
  TField* GetFields(Integer AIndex);
  Integer FieldCount() const { return FFieldCount; }
  // Storage length of the map (grows 8, then doubling).
  Integer Capacity() const { return Integer(FFieldMap.size()); }
  void Modified() { FModified = true; }
  bool IsModified() const { return FModified; }
  void ClearModified() { FModified = false; }
  void Reset();
  bool SparseMap() const { return FSparseMap; }
  void SetSparseMap(bool Value) { FSparseMap = Value; }
  TgaCustomDBGrid* Grid() const { return FGrid; }

 private:
  Integer FFieldCount = 0;
  std::vector<Integer> FFieldMap;
  TgaCustomDBGrid* FGrid;
  bool FModified = false;
  bool FSparseMap = false;
};

// A plain list of columns (not owned).
class TgaColumnList : public TObject {
 public:
  TgaColumnList() = default;
  void Add(TgaColumn* AColumn) { FColumns.push_back(AColumn); }
  TgaColumn* Get(Integer AIndex) const { return FColumns.at(size_t(AIndex)); }
  TgaColumn* operator[](Integer AIndex) const { return Get(AIndex); }
  Integer GetCount() const { return Integer(FColumns.size()); }
  Integer Count() const { return GetCount(); }
  Integer Indexof(TgaColumn* AColumn) const;
  void SaveTitleToStrings(TStrings* AStrings);

 private:
  std::vector<TgaColumn*> FColumns;
};

// ---- controller, data field, view ----------------------------------------------------------

// The data field of a column in the grid's controller.
class TgaDbDataField : public TvqDbDataField {
 public:
  TgaDbDataField(TComponent* AOwner, TvqCustomDataFieldList* AFieldList, TObject* AItem, bool AIsInternal);
  ~TgaDbDataField() override;

  TgaColumn* GetColumn() const { return FColumn; }
  TgaColumn* Column() const { return FColumn; }
  TgaColumn* GridColumn() const override { return FColumn; }
  TgaGridGroupItem* GetGroupItem();

  // The value type set for the expression, ftUnknown while none was set
  // (ExprValueType then answers the field's type).
  TFieldType OwnExprValueType() const { return FExprValueType; }

  TvqValueSourceType CalcValueSourceType() override;
  TFieldType GetFieldType() override;
  bool IsTextStoredField(TField* AField) override;

 private:
  TgaColumn* FColumn;  // the item, when it is a column
  TgaGridGroupItem* FGroupItem = nullptr;  // owned, made on first use
  // Set while the expression's type is asked for: an expression that reads
  // its own column has no type of its own to give.
  bool FInGetFieldType = false;
};

// The grid's data controller: the column answers first, then the grid,
// then the generic controller.
class TgaDbGridDataController : public TvqDbDataController {
 public:
  explicit TgaDbGridDataController(TComponent* AOwner);
  ~TgaDbGridDataController() override;

  Integer CompareRecords(Integer ARecordIndex1, Integer ARecordIndex2, const TvqDataSortInfo& ASortInfo) override;
  ComPtr<IgaFilterList> CreateFilterListIntf(TvqFilterCriteriaItemList* AItemList) override;
  void DataChanged(TvqDataChange AKind, Integer AItemIndex, Integer ARecordIndex) override;
  TvqCustomDataFieldClass GetFieldClass() override;
  String GetIncrementalSearchText(Integer ARecordIndex, Integer AItemIndex) override;
  bool GetItemSortByDisplayText(Integer AItemIndex, bool ASortByDisplayText) override;
  Variant DoGetFieldSummaryValue(Integer ARecordIndex, TvqCustomDataField* AField) override;
  bool ReadsOwnValue(TvqCustomDataField* AField, bool ASummary) override;
  bool TextStoredField(TvqCustomDataField* AField) override;
  void UpdateControl(TvqUpdateControlInfo* AInfo) override;
  String GetCellText(TvqCustomDataField* AField, Integer ARowIndex) override;
  Variant GetCellValue(TvqCustomDataField* AField, Integer ARowIndex) override;
  Variant GetFilterDataValue(Integer ARecordIndex, TvqCustomDataField* AField) override;
  String GetFilterItemFieldCaption(TvqCustomDataField* AField) override;
  bool UsesStorageValues() override;
  // A column's filter value passes through the column's and the grid's
  // hooks: the grid answers for the fields it leaves to the storage.
  bool FilterValueIsStored(TvqCustomDataField* /*AField*/) override { return false; }
  // Pending control values: the grid commits its editor's text.
  void UpdateData() override;

  void ChangeSorting(TgaColumn* AColumn, TvqDataSortOrder AOrder);
  ComPtr<IgaFilterList> GetRootFilter();
  bool GetIsSequenced();
  bool IsSequenced() { return GetIsSequenced(); }
  // Settles a pending edit before the focused row moves; true when the
  // move is already done (an untouched new record was cancelled).
  bool CheckEditing(bool AForward);
  // The owner as a grid: read on every cell, so the cast is kept with the
  // owner it was made of and made again only for another owner.
  TgaCustomDBGrid* Grid() const { return Owner() == FGridOwner ? FGrid : OwnerGrid(); }
  const ComPtr<IgaValueReader>& RecordValueReader() const { return FRecordValueReader; }

  TNotifyEvent OnBeforeCheckEditing;

 private:
  static TgaColumn* ColumnOf(TvqCustomDataField* AField) { return AField ? AField->GridColumn() : nullptr; }
  TgaCustomDBGrid* OwnerGrid() const;
  ComPtr<IgaValueReader> FRecordValueReader;
  mutable TComponent* FGridOwner = nullptr;
  mutable TgaCustomDBGrid* FGrid = nullptr;
};

// The view's reader: reads the view's active row (the footer for a
// negative row number).
class TgaDbGridViewValueReader : public TgaDataRowValueReader {
 public:
  TgaDbGridViewValueReader(TgaCustomDbGridView* AGridView, TvqDbDataController* ADataController);
  Integer GetPosition() override;

 private:
  TgaCustomDbGridView* FGridView;
};

// The grid as a window of rows. Owned by the grid (reference counting does
// not free it). The base view's answers are forwarded for the editor view
// the data views extend.
class TgaCustomDbGridView : public TgaCustomGridView, public IgaDbGridView {
 public:
  explicit TgaCustomDbGridView(TgaCustomDBGrid* AGrid);
  ~TgaCustomDbGridView() override;

  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }

  // ---- IgaGuiView / IgaGridView ----
  void DblClick() override;
  bool Focused() override { return TgaCustomGridView::Focused(); }
  HWND GetHwnd() override { return TgaCustomGridView::GetHwnd(); }
  void KeyDown(Word& key, TShiftState shift) override { TgaCustomGridView::KeyDown(key, shift); }
  void KeyPress(char& key) override { TgaCustomGridView::KeyPress(key); }
  void KeyUp(Word& key, TShiftState shift) override { TgaCustomGridView::KeyUp(key, shift); }
  bool UseRightToLeftAlignment() override { return TgaCustomGridView::UseRightToLeftAlignment(); }
  void WndProc(TMessage& message) override { TgaCustomGridView::WndProc(message); }
  bool CanEditAcceptKey(char key) override;
  bool CanEditModify() override { return TgaCustomGridView::CanEditModify(); }
  bool ControlEditor() override { return TgaCustomGridView::ControlEditor(); }
  bool ForwardMovement() override { return TgaCustomGridView::ForwardMovement(); }
  Integer GetCol() override { return TgaCustomGridView::GetCol(); }
  Integer GetEditLimit() override { return TgaCustomGridView::GetEditLimit(); }
  String GetEditMask(Integer c, Integer r) override { return TgaCustomGridView::GetEditMask(c, r); }
  TgaEditStyle GetEditStyle(Integer c, Integer r) override { return TgaCustomGridView::GetEditStyle(c, r); }
  String GetEditText(Integer c, Integer r) override { return TgaCustomGridView::GetEditText(c, r); }
  Integer GetRow() override { return TgaCustomGridView::GetRow(); }
  void KeyEvent(Word& key, TShiftState shift) override { TgaCustomGridView::KeyEvent(key, shift); }
  void SetEditText(Integer c, Integer r, const String& v) override { TgaCustomGridView::SetEditText(c, r, v); }
  void UpdateText() override { TgaCustomGridView::UpdateText(); }

  // ---- IgaCustomDbGridView ----
  bool CanModify() override;
  void EditButtonClick() override;
  Integer GetDropDownRows() override;
  TStrings* GetPickList() override;
  bool GetReadOnly() override;
  void UninitDataList() override;
  void InitDataList() override;
  void SetEditKeyValue(const Variant& AValue) override;
  void UpdateEditorContents() override;

  // ---- IgaDbGridView ----
  void First() override;
  Integer GetActiveRowIndex() override { return FActiveRowIndex; }
  Integer GetBufferCount() override { return FBufferCount; }
  String GetDisplayText(TObject* AField) override;
  Integer GetFirstRowIndex() override { return FFirstRowIndex; }
  Integer GetRecordCount() override;
  Integer GetRecordNo() override;
  Integer GetRowNo() override;
  Variant GetValue(TObject* AField) override;
  ComPtr<IgaValueReader> GetValueReader() override { return FValueReader; }
  void Last() override;
  void MoveBy(Integer ADistance) override;
  void NextRow(bool AFlag, TShiftState AShift) override;
  void PriorRow(bool AFlag, TShiftState AShift) override;
  void SetActiveRowIndex(Integer AValue) override { FActiveRowIndex = AValue; }
  void SetBufferCount(Integer AValue) override;
  void SetFirstRowIndex(Integer AValue) override;
  void SetRowNo(Integer AValue) override;
  void SortByColumn(IgaColumn* AColumn, bool AFlag) override;
  void UpdateFirstRow() override;

  // ---- the rest of the view ----
  void DoUpdateFirstRow();
  void DoFilterChanged(TObject* Sender);
  TgaDbGridDataController* GetDataController() const;
  Integer GetFocusedRowIndex() const;
  TgaColumn* SelectedColumn() const;
  bool GetActiveIsEof();
  bool IsBof();
  bool IsEof();
  void PostDbGridChange(TgaDbGridChanges AChanges);
  TgaCustomDBGrid* DbGrid() const { return FGrid; }

 protected:
  bool GetInterface(const TGUID& iid, void** obj);

 private:
  Integer FActiveRowIndex = 0;
  Integer FBufferCount = 0;
  Integer FFirstRowIndex = 0;
  TgaCustomDBGrid* FGrid;
  ComPtr<IgaValueReader> FValueReader;
};

// ---- small satellites ----------------------------------------------------------------------

// A cell in data coordinates.
class TgaDbGridCoord : public TInterfacedObject, public IgaDbGridCoord {
 public:
  TgaDbGridCoord() = default;
  TgaDbGridCoord(TgaColumn* AColumn, Integer ARowIndex) : FColumn(AColumn), FRowIndex(ARowIndex) {}
  bool IsEqual(IgaDbGridCoord* AOther) override;
  TgaColumn* GetColumn() override { return FColumn; }
  Integer GetRowIndex() override { return FRowIndex; }
  void SetColumn(TgaColumn* AValue) { FColumn = AValue; }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

 private:
  TgaColumn* FColumn = nullptr;
  Integer FRowIndex = 0;
};

// The argument of the grid's cell-edit events.
class TgaDbGridCellArgs : public TgaDbGridCoord {
 public:
  TgaDbGridCellArgs(TgaColumn* AColumn, Integer ARowIndex) : TgaDbGridCoord(AColumn, ARowIndex) {}
};

// The question put to OnDbAcceptKey: a typed key, or #0 before a commit
// (then the handler may rewrite the text that is written).
class TgaDbAcceptKeyArgs : public TObject {
 public:
  TgaDbAcceptKeyArgs(char AKey, const String& AEditorText, TgaColumn* AColumn)
      : FKey(AKey), FEditorText(AEditorText), FColumn(AColumn), FInputComplete(AKey == '\0') {}
  char Key() const { return FKey; }
  bool Accept() const { return FAccept; }
  void SetAccept(bool AValue) { FAccept = AValue; }
  const String& EditorText() const { return FEditorText; }
  void SetEditorText(const String& AValue) { FEditorText = AValue; }
  TgaColumn* Column() const { return FColumn; }
  bool InputComplete() const { return FInputComplete; }

 private:
  char FKey;
  bool FAccept = true;
  String FEditorText;
  TgaColumn* FColumn;
  bool FInputComplete;
};

// The merged range of a cell, in data coordinates.
struct TgaDbGridRect {
  ComPtr<IgaDbGridCoord> TopLeft;
  ComPtr<IgaDbGridCoord> BottomRight;
};

// The argument of OnGetConfigCol.
class TgaGetConfigColArgs : public TObject {
 public:
  TgaGetConfigColArgs(TgaColumn* AColumn, TgaConfigType AConfigType, bool ACanVisible)
      : FCanVisible(ACanVisible), FConfigType(AConfigType), FColumn(AColumn) {}
  bool CanVisible() const { return FCanVisible; }
  void SetCanVisible(bool AValue) { FCanVisible = AValue; }
  TgaConfigType ConfigType() const { return FConfigType; }
  TgaColumn* Column() const { return FColumn; }

 private:
  bool FCanVisible;
  TgaConfigType FConfigType;
  TgaColumn* FColumn;
};

// The state of a locate search.
class TgaDBGridSearch : public TObject {
 public:
  explicit TgaDBGridSearch(TgaCustomDBGrid* AGrid);

  void Assign(TgaDBGridSearch* ASource);
  bool DoSearch();
  // Search type (Int32), whole match (1 byte), button (Int32), search text
  // and the search column's item id (Int32 length + bytes each). Every
  // length is checked against what is left; an id naming no column gives
  // no column.
  void ReadData(TStream& AStream);
  void UpdatePreSearch();
  // A column that goes stops being the search's column.
  void ForgetColumn(TgaColumn* AColumn);

  TgaDbGridDataController* DataController() const { return FDataController; }
  TgaCustomDBGrid* Grid() const { return FGrid; }
  String SearchText() const { return FSearchText; }
  void SetSearchText(const String& AValue) { FSearchText = AValue; }
  TgaGridSearchType SearchType() const { return FSearchType; }
  void SetSearchType(TgaGridSearchType AValue) { FSearchType = AValue; }
  TgaColumn* PreSearchColumn() const { return FPreSearchColumn; }
  String PreSearchText() const { return FPreSearchText; }
  void SetPreSearchText(const String& AValue) { FPreSearchText = AValue; }
  TgaGridSearchType PreSearchType() const { return FPreSearchType; }
  void SetPreSearchType(TgaGridSearchType AValue) { FPreSearchType = AValue; }
  TgaGridSearchButton SearchButton() const { return FSearchButton; }
  void SetSearchButton(TgaGridSearchButton AValue) { FSearchButton = AValue; }
  TgaColumn* SearchColumn() const { return FSearchColumn; }
  void SetSearchColumn(TgaColumn* AValue) { FSearchColumn = AValue; }
  bool WholeMatch() const { return FWholeMatch; }
  void SetWholeMatch(bool AValue) { FWholeMatch = AValue; }
  // The internal type the last DoSearch chose.
  TgaInternalSearchType LastInternalType() const { return FLastInternalType; }

 private:
  TgaDbGridDataController* FDataController;
  TgaCustomDBGrid* FGrid;
  String FSearchText;
  TgaGridSearchType FSearchType = TgaGridSearchType::gstAll;
  TgaColumn* FPreSearchColumn = nullptr;
  String FPreSearchText;
  TgaGridSearchType FPreSearchType = TgaGridSearchType::gstAll;
  TvqDataControllerSearch* FSearch;
  TgaGridSearchButton FSearchButton = TgaGridSearchButton::gsbSearch;
  TgaColumn* FSearchColumn = nullptr;
  bool FWholeMatch = false;
  TgaInternalSearchType FLastInternalType = TgaInternalSearchType::istAll;
};

// The grouping view of the grid: texts of group title and footer rows.
class TgaGridGroups : public TObject {
 public:
  explicit TgaGridGroups(TvqCustomDataController* AController);

  Integer GetItemCount();
  Integer ItemCount() { return GetItemCount(); }
  TgaGridGroupItem* GetItems(Integer ALevel);
  TgaGridGroupItem* GetGroupItem(Integer AGroupIndex);
  Integer IndexByColumn(TgaColumn* AColumn);
  Integer GetCellGroupIndex(TgaColumn* AColumn, TvqDataRow* ARow);
  Integer GetChildCount(Integer AGroupIndex);
  String GetGroupRowText(TvqDataRow* ARow, TgaColumn* AColumn);

  TgaDbGridDataController* DataController() const { return FDataController; }
  TgaCustomDBGrid* Grid() const { return FGrid; }
  void SetGrid(TgaCustomDBGrid* AValue) { FGrid = AValue; }

  TNotifyEvent OnBeforeAddGroup;

 private:
  TgaDbGridDataController* FDataController;
  TgaCustomDBGrid* FGrid = nullptr;
};

class TgaGridGroupItem : public TObject {
 public:
  explicit TgaGridGroupItem(TgaColumn* AColumn);
  ~TgaGridGroupItem() override;

  bool IsGroupdedColumn(TgaColumn* AColumn);
  String GetGroupCaption(TgaColumn* AColumn, TvqDataRow* ARow);
  String GetGroupSummaryText(TgaColumn* AColumn, TvqDataRow* ARow);

  TgaColumn* Column() const { return FColumn; }
  TgaColumnList* GroupedColumns() const { return FGroupedColumns; }

 private:
  TgaColumn* FColumn;
  TgaDbGridDataController* FDataController;
  TgaGridGroups* FGridGroups = nullptr;
  TgaColumnList* FGroupedColumns;  // owned
};

// The grid's expression calculator: resolves column names.
class TvqGridExprCalculator : public TvqExprCalculator {
 public:
  explicit TvqGridExprCalculator(TgaCustomDBGrid* AGrid);

  TgaDBGridColumns* GetColumns();
  TvqExpression* ParseExprIdent(const String& AName, TvqParameterList* AParams);
  TvqCustomDataField* DoParseExprField(TObject* Sender, const String& AName);
  void CheckInExprColumns(TgaColumn* AColumn);
  double CalcRowAsFloat(Integer ARowIndex, TvqExpression* AExpr);

  TgaCustomDBGrid* Grid() const { return FGrid; }
  TgaColumnList* InParseExprColumns() const { return FInParseExprColumns; }
  void SetInParseExprColumns(TgaColumnList* AValue) { FInParseExprColumns = AValue; }

 private:
  TgaCustomDBGrid* FGrid;
  TgaColumnList* FInParseExprColumns = nullptr;  // not owned
};

// ---- colour scheme, multi-selection, dialog events -----------------------------------------

enum class TgaColorAssignItem : uint8_t {
  caColor, caFixedColor, caFooterFont, caRowDarkColor, caRowLightColor, caRowFocusColor, caRowFont,
  caRowFocusFont, caRowSelectFont, caRowSelectColor, caTitleColor, caTitleFont, caFooterColor,
  caCellHilightColor, caCellHilightFont
};
using TgaColorAssign = Set<TgaColorAssignItem, 16>;

// The grid's colours and fonts. The title and row fonts are the grid's
// own; the scheme keeps the rest.
class TgaGridColorSetting : public TPersistent {
 public:
  explicit TgaGridColorSetting(TgaCustomDBGrid* AGrid);
  ~TgaGridColorSetting() override;
  void Assign(TPersistent* Source) override;

  bool AutoGrayBlur = false;
  bool InverseSpecialColor = true;
  bool InverseSpecialFontColor = true;

  TColor CellHilightColor() const { return FCellHilightColor; }
  void SetCellHilightColor(TColor v);
  TFont* CellHilightFont() const { return FCellHilightFont; }
  TFont* FooterFont() const { return FFooterFont; }
  void SetFooterFont(TFont* v);
  TColor RowDarkColor() const { return FRowDarkColor; }
  void SetRowDarkColor(TColor v);
  TColor RowLightColor() const { return FRowLightColor; }
  void SetRowLightColor(TColor v);
  TColor RowFocusColor() const { return FRowFocusColor; }
  void SetRowFocusColor(TColor v);
  TFont* RowFocusFont() const { return FRowFocusFont; }
  TColor RowSelectColor() const { return FRowSelectColor; }
  void SetRowSelectColor(TColor v);
  TFont* RowSelectFont() const { return FRowSelectFont; }
  TColor TitleColor() const { return FTitleColor; }
  void SetTitleColor(TColor v);
  // The grid's title font and font.
  TFont* TitleFont() const;
  TFont* RowFont() const;
  TColor Color() const;
  TgaColorAssign ColorAssign() const { return FColorAssign; }
  TgaCustomDBGrid* Grid() const { return FGrid; }
  void SetColor(TColor v);
  TColor FixedColor() const;
  void SetFixedColor(TColor v);
  TColor FooterColor() const;
  void SetFooterColor(TColor v);
  void SetRowFocusFont(TFont* v);
  void SetRowFont(TFont* v);
  void SetRowSelectFont(TFont* v);
  void SetTitleFont(TFont* v);
  void SetCellHilightFont(TFont* v);
  // Whether a property is written to a form.
  bool IsStored(TgaColorAssignItem AItem) const { return FColorAssign.Contains(AItem); }
  // The grid's three line colours.
  TColor LineFixColor() const;
  void SetLineFixColor(TColor v);
  TColor LineCellsColor() const;
  void SetLineCellsColor(TColor v);
  TColor LineBorderColor() const;
  void SetLineBorderColor(TColor v);

 private:
  friend class TgaCustomDBGrid;  // reports edits of its title font and font
  void Assigned(TgaColorAssignItem AItem);
  void DoFontChanged(TObject* Sender);

  TColor FCellHilightColor = clBlack;
  TFont* FCellHilightFont;  // owned
  TgaColorAssign FColorAssign;
  bool FCreating = true;
  TFont* FFooterFont;  // owned
  TgaCustomDBGrid* FGrid;
  bool FInFontChanging = false;
  TColor FRowDarkColor = TColor(0xF7F7F7);
  TColor FRowFocusColor = clHighlight;
  TFont* FRowFocusFont;  // owned
  TColor FRowLightColor = clWhite;
  TColor FRowSelectColor = TColor(0xD1BD6D);
  TFont* FRowSelectFont;  // owned
  TColor FTitleColor = clBtnFace;
  TColor FLineBorderColor = clBlack;
  TColor FLineCellsColor = clSilver;
  TColor FLineFixColor = clBlack;
};

// ---- cell painting ------------------------------------------------------------------------

// The arguments of one cell paint. The grid keeps one per raw cell and
// resets it for every paint, so what a drawing handler sets (NodeIcon,
// LeftMargin, Text, Drawed) lasts for that paint only.
class TgaDrawColumnCellArgs : public TObject {
 public:
  TCanvas* Canvas() const { return FCanvas; }
  const TRect& Rect() const { return FRect; }
  Integer DataRow() const { return FDataRow; }
  Integer DataCol() const { return FDataCol; }
  TgaColumn* Column() const { return FColumn; }
  TgaGridDrawState State() const { return FState; }
  const String& Text() const { return FText; }
  void SetText(const String& v) { FText = v; }
  bool Drawed() const { return FDrawed; }
  void SetDrawed(bool v) { FDrawed = v; }
  TFont* Font() const { return FFont; }
  TgaCustomDBGrid* Grid() const { return FGrid; }
  bool IsFocusCell() const { return FIsFocusCell; }
  bool IsFocusRow() const { return FIsFocusRow; }
  bool IsHilightCell() const { return FIsHilightCell; }
  bool IsNormalCell() const { return FIsNormalCell; }
  bool IsSelected() const { return FIsSelected; }
  bool IsUseFocusRowColor() const { return FIsUseFocusRowColor; }
  Integer LeftMargin() const { return FLeftMargin; }
  void SetLeftMargin(Integer v) { FLeftMargin = v; }
  TgaNodeIcon NodeIcon() const { return FNodeIcon; }
  void SetNodeIcon(TgaNodeIcon v) { FNodeIcon = v; }
  TRect ButtonRect();
  TRect NodeIconRect();

 protected:
  friend class TgaCustomDBGrid;
  bool IsFooter() const { return FIsFooter; }
  bool IsHilightRow() const { return FIsHilightRow; }
  bool CustomBrushColor() const { return FCustomBrushColor; }
  bool CustomFontColor() const { return FCustomFontColor; }
  const TgaDbGridRect& DbGridRect() const { return FDbGridRect; }
  Integer FrameOffs() const { return FFrameOffs; }
  bool IsDrawed() const { return FIsDrawed; }
  bool IsFirstCell() const { return FIsFirstCell; }
  bool NeedDrawCell() const { return FNeedDrawCell; }
  void CalcDrawRect(Integer ARow);

  TCanvas* FCanvas = nullptr;
  TRect FRect;
  Integer FDataRow = 0;
  Integer FDataCol = 0;
  TgaColumn* FColumn = nullptr;
  bool FCustomBrushColor = false;
  bool FCustomFontColor = false;
  TgaDbGridRect FDbGridRect;
  TgaGridDrawState FState;
  String FText;
  bool FDrawed = false;
  TFont* FFont = nullptr;
  Integer FFrameOffs = 2;
  TgaCustomDBGrid* FGrid = nullptr;
  bool FIsDrawed = false;
  bool FIsFirstCell = true;
  bool FIsFocusCell = false;
  bool FIsFocusRow = false;
  bool FIsFooter = false;
  bool FIsHilightCell = false;
  bool FIsHilightRow = false;
  bool FIsNormalCell = true;
  bool FIsSelected = false;
  bool FIsUseFocusRowColor = false;
  Integer FLeftMargin = 0;
  TgaNodeIcon FNodeIcon = TgaNodeIcon::eiNone;
  bool FNeedDrawCell = true;
};

// Lays out and draws (multi-line, word-wrapped) cell text through one
// off-screen bitmap shared by all grids, so a cell never flickers.
class TvqDbGridPainter : public TObject {
 public:
  TvqDbGridPainter();
  ~TvqDbGridPainter() override;
  void PaintText(TCanvas* ACanvas, const TRect& ARect, bool AWordWrap, bool ARightToLeft, TAlignment AAlignment,
                 const String& AText, Integer ALeftMargin, Integer ADY, Integer ADX, TRect* ATextRect);
  TCanvas* PaintCanvas() const;
  TBitmap* PaintBitmap() const { return FPaintBitmap; }

 protected:
  TRect CalcTextRect(const TRect& R);
  void ExtPaintText(const TRect& T);

 private:
  TBitmap* FPaintBitmap;  // owned, only grows
  uint32_t FPaintFormat = 0;
  String FText;
  bool FLocked = false;
};

// The shared painter: each grid holds it from creation to destruction.
TvqDbGridPainter* UsesBitmap();
void ReleaseBitmap();
// Holds one use of the shared painter for its lifetime.
struct TvqDbGridPainterUse {
  TvqDbGridPainterUse() { UsesBitmap(); }
  ~TvqDbGridPainterUse() { ReleaseBitmap(); }
  TvqDbGridPainterUse(const TvqDbGridPainterUse&) = delete;
  TvqDbGridPainterUse& operator=(const TvqDbGridPainterUse&) = delete;
};
// Paints AText into ARect of ACanvas through the shared painter; ATextRect
// (when given) receives where the text went.
void WriteText(TCanvas* ACanvas, const TRect& ARect, Integer ADX, TRect* ATextRect, bool AWordWrap, bool ARightToLeft,
               TAlignment AAlignment, const String& AText, Integer ALeftMargin, Integer ADY);
// Whether a check box over AValueField shows checked: a value that reads as
// no Boolean (a text such as "t") shows an empty box.
bool IsCheckBoxChecked(IgaValueField* AValueField);

// The grid's multi-selection front end over the controller's selection.
class TgaSelectedRows : public TObject {
 public:
  explicit TgaSelectedRows(TgaCustomDBGrid* AGrid);
  ~TgaSelectedRows() override;

  void Clear();
  Integer Count();
  bool CurrentRowSelected();
  void SetCurrentRowSelected(bool AValue);
  void SelectRange(Integer ARowIndex);
  virtual void DBTimedScroll(TgaDBGridScrollDirection ADirection);

 private:
  Integer FBaseRangeRowIndex = 0;
  TgaDbGridDataController* FDataController;
  TgaCustomDBGrid* FGrid;
  std::vector<Integer> FLastRangAdded;
  Integer FSelectCursorRowIndex = 0;
  // The rows the last range spanned and the selection count it left: while
  // the count is unchanged only the rows entering or leaving the range are
  // touched, so a drag over N rows costs N steps, not N squared.
  Integer FRangeLow = -1;
  Integer FRangeHigh = -1;
  Integer FRangeSelectedCount = -1;

  friend class TgaCustomDBGrid;
};

// What a mouse press on the grid means, decided once per press.
enum class TgaCellHitTestValue : uint8_t {
  ghtNone, ghtDblClick, ghtCheckClick, ghtNodeClick, ghtCellClick, ghtSizing, ghtBeginDrag, ghtExpandColumn,
  ghtTitleClick, ghtButtonClick, ghtIgnore
};

// The classification of one press: made per press, freed after it.
class TgaCellHitTest : public TObject {
 public:
  TgaGridCoord Cell() const { return FCell; }
  TgaColumn* Column() const { return FColumn; }
  TgaCellHitTestValue Value() const { return FValue; }
  TMouseButton Button() const { return FButton; }

 private:
  friend class TgaCustomDBGrid;
  TgaGridCoord FCell;
  TgaColumn* FColumn = nullptr;
  TgaCellHitTestValue FValue = TgaCellHitTestValue::ghtNone;
  TMouseButton FButton = TMouseButton::mbLeft;
};

// TgaDialogEvents (the events handed to every dialog the grid opens) is
// the dialogs' unit's (uvqUtility).

// ---- the grid ------------------------------------------------------------------------------

class TgaCustomDBGrid : public TgaCustomGrid {
 public:
  explicit TgaCustomDBGrid(TComponent* AOwner);
  void AfterConstruction() override;
  void BeforeDestruction() override;
  ~TgaCustomDBGrid() override;

  // ---- binding ----
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* Value);
  String KeyFieldName() const { return FKeyFieldName; }
  void SetKeyFieldName(const String& Value);
  TgaDbGridDataController* DataController() const { return FDataController; }
  TgaDbGridDataController* GetDataController() const { return FDataController; }
  TgaDBGridColumns* Columns() const { return FColumns; }
  TgaDBGridColumns* GetColumns() const { return FColumns; }
  void SetColumns(TgaDBGridColumns* Value);
  TgaGridFieldMaps* FieldMaps() const { return FFieldMaps; }
  TgaGridGroups* Groups() const { return FGroups; }
  TgaSelectedRows* SelectedRows() const { return FSelectedRows; }
  TgaGridColorSetting* ColorSetting() const { return FColorSetting; }
  void SetColorSetting(TgaGridColorSetting* Value);
  TvqHotKeys* HotKeyList() const { return FHotKeys; }
  void SetHotKeys(TgaGridHotKey AKey, const String& AText);
  TgaDialogEvents* DialogEvents() const { return FDialogEvents; }
  // The maker of the filter dialog's builder, created on first use and kept.
  ComPtr<IvqDbGridController> Controller();
  String IndicatorTitle() const { return FIndicatorTitle; }
  void SetIndicatorTitle(const String& Value) { FIndicatorTitle = Value; }
  Integer IndicatorOffset() const { return FIndicatorOffset; }
  Integer TitleOffset() const { return FTitleOffset; }
  Integer LayoutLock() const { return FLayoutLock; }
  Integer LockedLayout() const { return FLockedLayout; }
  Integer UpdateLock() const { return FUpdateLock; }
  bool AutoCreateColumns() const { return FAutoCreateColumns; }
  void SetAutoCreateColumns(bool Value) { FAutoCreateColumns = Value; }
  bool ColumnExpandable() const { return FColumnExpandable; }
  void SetColumnExpandable(bool Value);
  bool DbDefaultDrawing() const { return FDefaultDrawing; }
  void SetDbDefaultDrawing(bool Value) { FDefaultDrawing = Value; }
  Integer MinRowCount() const { return FMinRowCount; }
  bool LayoutFromDataset() const { return FLayoutFromDataset; }
  bool UpdateFields() const { return FUpdateFields; }
  bool ForceStored() const { return FForceStored; }
  void SetForceStored(bool Value) { FForceStored = Value; }
  bool AcquireFocus() const { return FAcquireFocus; }
  void SetAcquireFocus(bool Value) { FAcquireFocus = Value; }
  TvqGridExprCalculator* GetCalculator();
  TvqGridExprCalculator* Calculator() { return GetCalculator(); }
  ComPtr<IgaFilterList> GetFilter();
  TgaDBGridSearch* GetSearch();
  TgaDBGridSearch* Search() { return GetSearch(); }
  TgaColumn* RowNoColumn() const { return FRowNoColumn; }
  TgaCustomDbGridView* DbGridView() const;
  TgaDbGridState DbGridState() const { return FDbGridState; }
  TFont* GetTitleFont();
  TFont* TitleFont() { return GetTitleFont(); }
  void SetTitleFont(TFont* Value);
  const TgaTipControl& TipControl() const { return FTipControl; }
  void SetTipControl(const TgaTipControl& Value) { FTipControl = Value; }
  TImageList* Indicators() const { return FIndicators; }
  TImageList* SortImages() const { return FSortImgrs; }
  TImageList* Checkers() const { return FCheckers; }
  TgaColumn* FixedColumn() const { return FFixedColumn; }
  void SetFixedColumn(TgaColumn* Value) { FFixedColumn = Value; }
  const ComPtr<IgaDbGridCoord>& CurMouseCoord() const { return FCurMouseCoord; }
  void SetCurMouseCoord(const ComPtr<IgaDbGridCoord>& Value) { FCurMouseCoord = Value; }
  const ComPtr<IgaDbGridCoord>& BtnPressedCell() const { return FBtnPressedCell; }
  bool GridChanging() const { return FGridChanging; }
  TgaDbGridChanges PendingGridChanges() const { return FGridChanges; }

  // ---- options ----
  TgaDBGridOptions Options() const { return FOptions; }
  virtual void SetOptions(TgaDBGridOptions Value);
  using TgaCustomGrid::SetOptions;
  bool ReadOnly() const { return FReadOnly; }
  bool GetReadOnly() const { return FReadOnly; }
  virtual void SetReadOnly(bool Value);
  void SetTwoColor(TColor ALightColor, TColor ADarkColor);

  // ---- deferred changes ----
  void PostDbGridChange(TgaDbGridChanges AChanges);
  void ProcessDBGridChange(TgaDbGridChanges AChanges);
  void CheckAlwayShowEditor();

  // ---- commit ----
  void UpdateData();
  // Normalises FEditText for the column before a commit (with the editing).
  virtual void CheckEditText(TgaColumn* AColumn);
  void CheckNumericEditText(TgaColumn* AColumn);
  String GetColEditText(TgaColumn* AColumn);
  class TgaDBGridInplaceEdit* GetInplaceEditor();
  virtual void DoClickCheckBoxCell(TgaColumn* AColumn);
  virtual void PressReturnKey();
  virtual void CancelEdit();
  void CheckBrowseMode();
  void RefreshDisplayCells();

  // ---- locks, layout, row window ----
  void BeginUpdate();
  void EndUpdate();
  void BeginLayout();
  void EndLayout();
  void CancelLayout();
  bool AcquireLayoutLock();
  void DeferLayout();
  void DatasetLayoutChanged();
  void BeginUpdateRowCount();
  void EndUpdateRowCount();
  void BeginUpdateActiveRecord();
  void EndUpdateActiveRecord();
  void ChangeActiveRecord(Integer ARowIndex);
  void UpdateRowCount();
  void UpdateRowHeights();
  Integer CalcViewRowCount(Integer AVisible);
  void UpdateScrollBar();
  void UpdateActive();
  void ResetTitleOffset();
  bool LayoutPending() const { return FLayoutPending; }

  // ---- rows, texts and values ----
  Integer GetDataRowCount();
  Integer DataRowCount() { return GetDataRowCount(); }
  TvqDataRow* GetDataRows(Integer AIndex);
  TvqDataRow* DataRows(Integer AIndex) { return GetDataRows(AIndex); }
  bool IsValidDataRowIndex(Integer AIndex);
  Integer GetFocusedRowIndex();
  Integer FocusedRowIndex() { return GetFocusedRowIndex(); }
  Integer GetSelectedRowIndex() { return GetFocusedRowIndex(); }
  void SetSelectedRowIndex(Integer AValue);
  Integer GetTopRowIndex();
  Integer TopRowIndex() { return GetTopRowIndex(); }
  void SetTopRowIndex(Integer AValue);
  void DoGetExprValue(TObject* Sender, TvqCustomDataField* ADataField, Variant& AValue, Integer ARecordIndex);
  Integer GetSelectedColIndex();
  Integer SelectedColIndex() { return GetSelectedColIndex(); }
  void SetSelectedColIndex(Integer AIndex);
  TgaColumn* GetSelectedColumn();
  TgaColumn* SelectedColumn() { return GetSelectedColumn(); }
  TgaColumn* GetInternalSelectedColumn() { return GetSelectedColumn(); }
  TgaColumn* FindColumnByFieldName(const String& AName);
  TgaColumn* GetColumnByItemId(const String& AId);
  TgaColumn* ColumnAtDepth(TgaColumn* AColumn, Integer ADepth);
  Integer GetFixedCols();
  Integer FixedCols() { return GetFixedCols(); }
  void SetFixedCols(Integer Value);
  void SetFixedColumnBoundary(TgaColumn* AColumn);
  void CorrectFixColumn();
  TgaColumn* GetFirstLowestColumn(TgaColumn* AColumn);
  TgaColumn* GetLastLowestColumn(TgaColumn* AColumn);
  bool ColumnIsConfigVisible(TgaColumn* AColumn, TgaConfigType AConfigType);
  Integer VisibleColumnsToList(TgaColumnList* AList, TgaConfigType AConfigType);
  Integer RawToDataColumn(Integer ACol) const { return ACol - FIndicatorOffset; }
  Integer DataToRawColumn(Integer ACol) const { return ACol + FIndicatorOffset; }

  // ---- painting queries and invalidation ----
  String GetDisplayRowNoText(Integer ANumber);
  String GetDisplayTitleText(TgaColumn* AColumn);
  void InvalidateRect(TgaGridRect ARect) override;
  void InvalidateRow(Integer ARow) override;
  void InvalidateColumn(TgaColumn* AColumn);
  void InvalidateTitles();
  void InvalidateActiveRow();
  TgaGridRect GetGridRect(const TgaDbGridRect& ADbGridRect);
  TgaGridRect GetGridRect(TgaColumn* AColumn, Integer ARowIndex);
  TRect CellBoxRect(TgaColumn* AColumn, Integer ARowIndex);
  TRect CalcTitleRect(TgaColumn* AColumn, Integer ARow, TgaColumn*& AMasterCol);
  bool IsDrawRowColLines(TgaGridDrawState AState);
  Integer GetFrameOffs(TgaGridDrawState AState);

  // ---- cell painting ----
  TgaDrawColumnCellArgs* CreateDrawColumnCellArgs(TgaColumn* AColumn, Integer ARow, TgaGridDrawState AState,
                                                   const TRect& ARect, Integer ACol);
  TgaDrawColumnCellArgs* GetDrawCellArgs(Integer ARawRow, Integer ARawCol);
  TColor GetCellBrushColor(TgaDrawColumnCellArgs* AArgs);
  TColor GetCellFontColor(TgaDrawColumnCellArgs* AArgs);
  TFont* GetCellFont(TgaDrawColumnCellArgs* AArgs);
  static TColor InverseColor(TColor AColor);
  void DoDrawColumnCell(TgaDrawColumnCellArgs* AArgs);
  void InternalDrawColumnCell(TgaDrawColumnCellArgs* AArgs);
  void DefaultDrawCellText(TgaDrawColumnCellArgs* AArgs);
  void DrawCheckBoxColumn(TgaColumn* AColumn, TgaDrawColumnCellArgs* AArgs);
  void DrawButtonColumn(TgaColumn* AColumn, TgaDrawColumnCellArgs* AArgs);
  void DrawNodeIcon(TCanvas* ACanvas, const TRect& ARect, bool AIsMinus);
  void DrawFooterCell(Integer ACol, TgaColumn* AColumn, TRect& ARect, TgaGridDrawState AState, Integer AFrameOffs);
  void DrawRowNoColumn(Integer ACol, Integer ARow, TRect& ARect, Integer AFrameOffs);
  void DrawRowNoText(Integer ARow, const TRect& ARect, bool& AMultiSelected);

  // ---- keyboard, mouse, selection (the parts other grids call) ----
  Integer CalcPageEndRowIndex(Integer ARowIndex, bool ADown);
  void PageUp();
  void PageDown();
  void MoveCol(Integer ARawCol, Integer ADirection);
  void SelectRow(Integer ARowIndex, bool AKeep, bool AMoveFocus);
  ComPtr<IgaDbGridCoord> MouseDbCoord(Integer X, Integer Y);
  bool RowIsMultiSelected(Integer ARowIndex);
  void ClearSelection();
  void CheckSelectFocusRow();
  void CheckMultiSelect(TShiftState AShift);
  void DoCopyCell();
  bool ParseHotKey(Word AKey, TShiftState AShift);
  void ShowGotoForm();
  void ShowLocateForm();
  // A locate dialog for this grid, not shown: its search takes the settings
  // stored in AStream, or this grid's search when AStream is nil.
  TfmGridLocate* CreateLocateForm(TStream* AStream);
  bool ShowFilterForm();
  ComPtr<IStream> ShowFilterForm(IgaFilterStream* AStream);
  TfmFilterControlDlg* CreateFilterForm(IStream* AStream);
  std::unique_ptr<TgaCellHitTest> DoGetCellHitTest(TMouseButton AButton, TShiftState AShift, Integer X, Integer Y);
  void DoDblClickCell(TgaGridCoord ACell, TShiftState AShift);
  void DoClickExpandButton(TgaColumn* AColumn);
  bool PtInExpandButton(Integer X, Integer Y, TgaColumn*& AMasterCol);
  void UpdateTipControl();
  void HideTipControl();
  void ClearTipControl();
  void WndProc(TMessage& message) override;

  // ---- streaming ----
  // Adds "Columns" (a collection) when the columns are customised (with an
  // ancestor: when the states differ or the collections differ).
  void DefineDbProperties(std::vector<TStreamProperty>& properties, const TgaCustomDBGrid* ancestor = nullptr);
  // Reads "Columns" into a new collection and swaps it in only when the
  // whole value was read; false for another name.
  bool ReadDbProperty(const String& name, const TStreamValue& value);
  void ReadColumns(const TStreamValue& value);
  TStreamValue WriteColumns();
  void Loaded() override;

  // ---- virtual operations introduced by the grid, in slot order ----
  virtual void AfterActiveChanged(bool /*AActive*/) {}
  virtual void AfterUpdateFields();
  virtual void BeforeActiveChanged(bool /*AActive*/) {}
  virtual bool CanModifyGrid();
  virtual bool CheckIsActive();
  virtual void ColEnter();
  virtual void ColumnMoved(TgaColumn* AColumn, TgaColumn* AToColumn);
  virtual TgaDBGridColumns* CreateColumns();
  virtual TgaGridFieldMaps* CreateDataLink();
  virtual void DBTimedScroll(TgaDBGridScrollDirection ADirection);
  virtual void DefineFieldMap();
  virtual bool DoAcceptKeyQuery(char AKey);
  virtual void DoCanEditModify(TgaColumn* /*AColumn*/, bool& /*ACanModify*/) {}
  virtual void DoCellEditChanged(TgaColumn* AColumn, Integer ARowIndex);
  virtual void DoCellEdit(TgaColumn* AColumn, Integer ARowIndex, bool& AAccept);
  virtual void DoFilterChanged() {}
  virtual Integer DoCompareRecord(Integer ARecordIndex1, Integer ARecordIndex2, TgaColumn* AColumn,
                                  TvqDataSortOrder AOrder);
  virtual void DoGetDisplayColumnText(TgaColumn* AColumn, String& AText, Integer ARecordIndex);
  virtual void DoGetRowNoText(Integer /*ARowIndex*/, String& /*AText*/) {}
  virtual void DoGetGroupText(TgaGridGroupItem* AGroupItem, TgaColumn* AColumn, TvqDataRow* ARow, String& AText);
  virtual void DoNodeClick(TgaColumn* /*AColumn*/, Integer /*ARowIndex*/) {}
  virtual void DoPressReturnKey(TgaColumn* AColumn);
  virtual void DoUpdateDataChangedInfo(TvqDataChangedInfo* AInfo);
  virtual void DoUpdateFocusedRowChangedInfo(TvqFocusedRowChangedInfo* AInfo);
  virtual void DoUpdateLayoutChangedInfo(TvqLayoutChangedInfo* AInfo);
  virtual void DoUpdateSelectionChangedInfo(TvqSelectionChangedInfo* AInfo);
  virtual void DoUpdateSummaryChangedInfo(TvqSummaryChangedInfo* AInfo);
  virtual void DrawColumnCell(TgaDrawColumnCellArgs* AArgs);
  virtual TgaColumnClass GetColumnClass();
  virtual TgaDbGridDataController* CreateDataController();
  virtual String GetEditCellText(TgaColumn* AColumn);
  virtual TField* GetEditField(TgaColumn* AColumn);
  virtual String GetFieldEditText(TField* AField);
  virtual void GetFilterDataValue(void* /*AArgs*/) {}
  virtual Variant GetCellSummaryValue(TgaColumn* AColumn, Integer ARecordIndex);
  virtual TgaDbGridRect GetDbGridRect(TgaColumn* AColumn, Integer ARowIndex);
  virtual Variant GetExprValue(TgaColumn* AColumn, Integer ARecordIndex);
  // Whether GetCellSummaryValue (ASummary) or GetExprValue gives a
  // record's value of the column as the controller's GetInternalValue
  // does, so that the footer knows which values a set can change. False
  // when that is not known.
  virtual bool ReadsOwnValue(TgaColumn* AColumn, bool ASummary);
  // The branches of this class's GetExprValue that give that value.
  bool ExprValueIsOwnValue(TgaColumn* AColumn);
  virtual Integer GetRowsHeight(Integer ARowIndex);
  virtual void LayoutChanged();
  virtual bool NeedShowEditor();
  virtual void ReadedColumns() {}
  virtual bool RecordIsBlank(Integer ARecordIndex);
  virtual bool RecordIsChanged(TField* AField);
  virtual void Scroll(Integer ADistance);
  virtual void SetColumnAttributes();
  virtual void SetCurEditValueText(TgaColumn* /*AColumn*/, const Variant& /*AValue*/, const String& /*AText*/) {}
  virtual void SetEditValue(TgaColumn* AColumn, const String& AText);
  virtual void SetMinRowCount(Integer Value) { FMinRowCount = Value; }
  virtual void SortByColumn(TgaColumn* AColumn, TvqDataSortOrder AOrder, bool AClearOthers);
  virtual void Tab(bool AForward, TShiftState AShift);
  virtual void BeginLockLayout();
  virtual void EndLockLayout();
  virtual String GetCellText(TgaColumn* AColumn, Integer ARowIndex);
  virtual Variant GetCellValue(TgaColumn* AColumn, Integer ARowIndex);
  // The dynamic operations.
  virtual void CellClick(TgaColumn* AColumn);
  virtual void ColExit();
  virtual void EditButtonClick();
  virtual void ShowPopupEditor(TgaColumn* AColumn, Integer X, Integer Y);
  virtual void TitleClick(TgaColumn* AColumn, TMouseButton AButton);
  virtual void DoLocateSearched(TgaDBGridSearch* ASearch, bool AFound);
  virtual void SetEditKeyValue(const String& AValue);

  // Changed record (the controller's record change).
  void RecordChanged(TField* AField);
  void EditingChanged();
  // Controller hooks.
  void DoUpdateControl(TvqUpdateControlInfo* AInfo);
  void DoDatasetEvent(TObject* AController, TvqDatasetChange* AChange);
  void DoBeforeActiveChanged(TObject* Sender);
  void DoAfterActiveChanged(TObject* Sender);
  void DoBeforeCheckEditing(TObject* Sender);
  void DoAfterUpdateFields(TObject* Sender);
  void DoBeforeAddGroup(TObject* Sender);

  // ---- base grid overrides (public in the base) ----
  void Dispatch(TMessage& message) override;
  bool CanEditAcceptKey(char key) override;
  bool CanEditModify() override;
  String GetEditText(Integer aCol, Integer aRow) override;
  void ShowEditor() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // ---- events ----
  TgaDBGridClickEvent OnCellClick;
  TgaDbCellEvent OnCellEdit;
  TgaDbCellEvent OnCellEditChanged;
  TNotifyEvent OnColEnter;
  TNotifyEvent OnColExit;
  TMovedColumnEvent OnColumnMoved;
  TNotifyEvent OnColumnsChanged;
  TgaDbAcceptKeyEvent OnDbAcceptKey;
  TgaDrawColumnCellEvent OnDrawColumnCell;
  TNotifyEvent OnEditButtonClick;
  TgaDBGridGetdiplayRowNoText OnGetDisplayLineText;
  TgaDBGridGetdiplayText OnGetDisplayText;
  TgaDBGridGetDiplayTitleText OnGetDisplayTitleText;
  TgaDBGridGetDiplayTitleText OnGetDisplayTitleText1;
  TgaDBGridGetdiplayText OnGetFooterDisplayText;
  TgaGetGroupTextEvent OnGetGroupTextEvent;
  TNotifyEvent OnSummaryChanged;
  TgaDBGridClickEvent OnTitleClick;
  TgaDbRecordChangedEvent RecordChangedEvent;
  TgaGetConfigColEvent OnGetConfigCol;

 protected:
  // ---- base grid overrides ----
  bool AlwaysShowEditor(Integer aCol) override;
  void CalcSizingState(Integer x, Integer y, TgaGridState& state, Integer& index, Integer& sizingPos,
                       Integer& sizingOfs, TgaGridDrawInfo& drawInfo) override;
  bool CanEditShow() override;
  void ColumnMoved(Integer fromIndex, Integer toIndex) override;
  void ColWidthsChanged() override;
  TgaInplaceEdit* CreateEditor() override;
  void DrawCell(Integer aCol, Integer aRow, TRect aRect, TgaGridDrawState aState) override;
  bool EndColumnDrag(Integer& origin, Integer& destination, TPoint mousePt) override;
  void Paint() override;
  void CreateWnd() override;
  void CreateWindowHandle(const TCreateParams& params) override;
  void DestroyWindowHandle() override;
  bool BeginColumnDrag(Integer& origin, Integer& destination, TPoint mousePt) override;
  bool CheckColumnDrag(Integer& origin, Integer& destination, TPoint mousePt) override;
  void DoExit() override;
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
  Integer GetEditLimit() override;
  String GetEditMask(Integer aCol, Integer aRow) override;
  TgaEditStyle GetEditStyle(Integer aCol, Integer aRow) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void MouseMove(TShiftState shift, Integer x, Integer y) override;
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void SetEditText(Integer aCol, Integer aRow, const String& value) override;
  void TimedScroll(TgaGridScrollDirection direction) override;
  void TopLeftChanged() override;

  // Used by the views and the column model.
  friend class TgaColumn;
  friend class TgaColumnTitle;
  friend class TgaDBGridColumns;
  friend class TgaGridFieldMaps;
  friend class TgaCustomDbGridView;
  friend class TgaDbGridDataController;
  friend class TgaSelectedRows;
  friend class TgaGridColorSetting;

  void InternalLayout();
  void InitDefaultSetting();
  void LoadBitmaps();
  TgaColumn* CreateRowNoColumn();
  bool Destroying() const;
  bool Loading() const;

  bool FAutoCreateColumns = true;
  ComPtr<IgaDbGridCoord> FBtnPressedCell;
  TvqGridExprCalculator* FCalculator = nullptr;  // owned, made on first use
  bool FCancelMouseDown = false;
  TImageList* FCheckers = nullptr;  // owned
  bool FColumnExpandable = false;
  TgaDBGridColumns* FColumns = nullptr;  // owned
  TgaGridFieldMaps* FFieldMaps = nullptr;  // owned
  bool FDefaultDrawing = true;
  TgaColumn* FDragCol = nullptr;
  Integer FDragRow = 0;
  String FEditText;
  Integer FFixedCols = 0;
  bool FForceStored = false;
  TgaDbGridChanges FGridChanges;
  bool FGridChanging = false;
  TgaGridColorSetting* FColorSetting = nullptr;  // owned
  ComPtr<IgaDbGridCoord> FCurMouseCoord;
  TPoint FCursorPos{-1, -1};
  TgaDbGridDataController* FDataController = nullptr;  // owned component
  TgaDbGridState FDbGridState = TgaDbGridState::dbsNone;
  TgaDialogEvents* FDialogEvents = nullptr;  // owned
  ComPtr<IvqDbGridController> FController;
  TgaColumn* FFixedColumn = nullptr;
  TgaGridGroups* FGroups = nullptr;  // owned
  TvqHotKeys* FHotKeys = nullptr;    // owned
  bool FInColExit = false;
  uint8_t FIndicatorOffset = 1;
  TImageList* FIndicators = nullptr;  // owned
  String FIndicatorTitle;
  bool FIsESCKey = false;
  String FKeyFieldName;
  bool FLayoutFromDataset = false;
  uint8_t FLayoutLock = 0;
  Integer FLockActiveRowIndex = 0;
  Integer FLockColumnsInfo = 0;
  Integer FLockRowCount = 0;
  Integer FOldActiveRecordIndex = 0;
  TgaDBGridOptions FOptions;
  TImeMode FOriginalImeMode = TImeMode::imDontCare;
  TImeName FOriginalImeName;
  TgdMultiList* FPaintCells = nullptr;  // owned
  TvqDbGridPainterUse FPainterUse;
  Integer FPainting = 0;
  bool FReadOnly = false;
  TgaColumn* FRowNoColumn = nullptr;     // owned
  TgaDBGridSearch* FSearch = nullptr;    // owned, made on first use
  TgaSelectedRows* FSelectedRows = nullptr;  // owned
  bool FSelfChangingTitleFont = false;
  Integer FSelRow = -1;
  TImageList* FSortImgrs = nullptr;  // owned
  TgaTipControl FTipControl;
  TFont* FTitleFont = nullptr;  // owned, made on first read
  uint8_t FTitleOffset = 1;
  uint8_t FUpdateLock = 0;
  bool FUserChange = true;
  bool FAcquireFocus = true;
  Integer FLockedLayout = 0;
  // The outermost BeginLockLayout took the layout lock (it takes nothing
  // while another holder has it).
  bool FLockedLayoutTaken = false;
  Integer FMinRowCount = 0;
  bool FUpdateFields = true;
  // The display-formatted text of the last numeric commit and the number
  // it shows: the commit writes the number, not the text.
  String FEditNumberText;
  double FEditNumber = 0;
  // A layout was asked for while someone else held the lock; the release
  // of the outermost update or layout lock runs it.
  bool FLayoutPending = false;

 private:
  void DrawTitleCell(TgaColumn* AColumn, Integer ARawRow, TgaGridDrawState& AState);
  TColor NormalCellColor(TgaDrawColumnCellArgs* AArgs);
  void CMDbGridChange(TMessage& message);
  void CMDeferLayout(TMessage& message);
  // Input handling.
  bool AcquireFocusNow();
  void TitlePress(TgaCellHitTest* AHit, TShiftState AShift, Integer X, Integer Y);
  void CheckAllRows(TgaColumn* AColumn);
  // While CheckAllRows asks a column whether it can modify a row without
  // focusing it: the row CanModifyGrid judges instead of the focused one.
  Integer FModifyRowIndex = -1;
  void MouseOverCell(const ComPtr<IgaDbGridCoord>& ACoord);
  Integer CalcOrgAndDestCol(Integer AOrigin, Integer ADestination, Integer ADepth);
  Integer DataRowsVisible();
  void DbCancelMode();
  void WMVScroll(TMessage& message);
  void WMTimer(TMessage& message);
  void CMExit(TMessage& message);
  void WMSetFocus(TMessage& message);
  void WMKillFocus(TMessage& message);
  void WMChar(TMessage& message);
  void PopupColumnMenu(TMessage& message);
  void SetIme();
  void UpdateIme();
  void WMSize(TMessage& message);
  void CMFontChanged(TMessage& message);
  // The grid's font followed its parent's: so do the title and footer
  // fonts that were not set.
  void ParentFontReached();
  void TitleFontChanged(TObject* Sender);
  void RunPendingLayout();
  void DetachController();
  void FillColumns(TgaDBGridColumns* ACols, const TStreamValue& value);
};

// The grid's print data: a new client dataset (the caller frees it) with
// the grid's printable content; without a grid the dataset comes back
// unfilled.
TClientDataSet* GetPrintData(TgaCustomDBGrid* AGrid, bool APrintRowNo, bool APrintSummary);

// Raises EgaInvalidGridOperation with AMessage.
[[noreturn]] void RaiseGridError(const String& AMessage);

// The grid's texts.
extern const char* const SGridColumnsTooMany;    // "Grid要求显示的列数大于了256。"
extern const char* const SInvalidGetCellText;    // "invalid get cell text!"
extern const char* const SNotGroupRow;           // "不是分组行不能使用GetGroupRowText！"
extern const char* const SLockedColumnHidden;    // "锁定列不能是隐藏列"
extern const char* const SProgramLogicError;     // "程序逻辑错"
extern const char* const SParentColumnIsChild;   // "不能指定自己的子列为自己的父列！"
extern const char* const SRowNoFieldName;        // "__rowNo"
extern const char* const SRowNoCaption;          // "行号"
extern const char* const SSubTotal;              // "小计"
extern const char* const SCheckMark;             // "√"
