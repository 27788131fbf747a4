// rkgridsclass: the business grid TRkBandGrid and its column model
// TColumnConfig.
//
// A business grid declares its columns by catalogue number (TFieldsList)
// instead of by dataset field. The column model keeps one definition
// (TGridFieldType) per declared column, in display order, and is the only
// way a grid's layout reaches the host: the host's grid field configuration
// service (TGGridFieldConfigClass) stores three strings per module - the
// layout (five items a column), the design (the developer's column set) and
// the captions (six items a column) - and the module's local layout of the
// logged-in user. The model never touches a database or a file itself.
//
// Layout strings are chains: items joined by "," without quoting, an empty
// item between two commas kept, a trailing empty item dropped. A stored
// string is checked whole before any of it is applied: a string with an
// item count that is no multiple of five, or a position, alignment (0-2)
// or format (0-6) that is no integer in range, changes nothing; while a
// grid loads, such a string leaves the developer's layout.
//
// The host objects (catalogue table, layout service, master-data cache,
// rights) are only referenced; the grid owns its model, the model owns its
// definitions. The catalogue of roles (which ordinal is a kind's typeid,
// full name, ...) is the process's BGFuncs, asked through GetBGFuncs().
//
// The unit's implementation spans several files: the column model
// (rkgridsclassConfig.cpp), the grid's construction, columns, layout
// events, binding and painting (rkgridsclassGrid.cpp), its drill-down,
// row accessors and display texts (rkgridsclassText.cpp), and the command
// menu with its preparation per column and the related functions
// (rkgridsclassMenu.cpp), the user's column shaping - formats, hiding,
// adding back, renaming, restore (rkgridsclassColumns.cpp) - and the
// grouped, merged and tree views (rkgridsclassFenZhu.cpp).
#pragma once

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bizcontrols/rkBasicDataLocal.h"
#include "bizcontrols/rkBasicRecordAll.h"
#include "bizcontrols/rkGFunc.h"
#include "bizcontrols/rkAssitDataColEditor.h"
#include "bizcontrols/rkGridFieldConfigClass.h"
#include "bizcontrols/rkHelper.h"
#include "bizcontrols/rkIgridsclass.h"
#include "bizcontrols/rkLimit.h"
#include "bizcontrols/rkdatasetplus.h"
#include "foundation/uvqDataSorter.h"
#include "grids/uvqDbEditer.h"
#include "grids/uvqStdGrids.h"
#include "platform/db/ADODB.h"
#include "platform/ui/Menus.h"

class TRkBandGrid;
class TChaiStrings;
class TDateSectionData;
class TIntSectionData;
class TOneFavorite;
class TModuleFavorites;
class TMemoryStream;
class TvqMemDataset;
class TRkSelfBasicTypeAccess;
class TSelectVchtypeClass;
class TRKDateSubsecDBHelper;
class TFavoriteStockHandler;
class TrkFuncRelateHandler;
class TrkFunctionItem;
class TrkGridToolsPanelHelper;
class TStringList;
class TStrings;

// What the column model asks the grid about a master-data field beyond the
// rights data; the grid answers OnGetBasicFieldLimit, True when unassigned.
using TGetBasicFieldLimitEvent = Delegate<bool(TFieldsList AField)>;

// ------------------------------------------------------------------ the column model

class TColumnConfig : public TComponent {
 public:
  explicit TColumnConfig(TComponent* AOwner);
  ~TColumnConfig() override;

  // ---- virtual operations, in slot order ----
  virtual String CreateDesignConfigStr();
  virtual String CreateBenModuleConfigStr();
  // Writes the definition into the entry whose grid column is AColumn.
  virtual void SetGridFieldTypeByColumn(TvqCustomStdColumn* AColumn, const TGridFieldType& AValue);
  virtual void SaveLocalConfigStr(Integer AMoudleNo, const String& AText);
  virtual String ReadLocalConfigStr(Integer AMoudleNo);
  virtual void ReadTextConfig(const String& AText);
  virtual void ReadCaptionConfig(const String& AText);
  virtual String GetAllDBNameStr();
  virtual bool canShowInAddFielsList(const TGridFieldType& /*AField*/) { return true; }
  virtual bool SaveBenModuleConfig(char AMode);
  virtual bool SaveCaptionConfig();

  // ---- entries and look-ups ----
  Integer ItemCount() const { return Integer(FVchFieldList.size()); }
  // A copy of entry AIndex; a reset record outside the list.
  TGridFieldType GridFieldType(Integer AIndex) const;
  void SetGridFieldType(Integer AIndex, const TGridFieldType& AValue);
  // The entry itself, for the grid's own units; null outside the list.
  TGridFieldType* Item(Integer AIndex) const;
  // A copy of the entry whose grid column is AColumn; a reset record when
  // none.
  TGridFieldType GridFieldTypeByColumn(TvqCustomStdColumn* AColumn) const;
  // The grid column of the list's entry matching AField: free columns by
  // Caption, catalogue fields by FieldsList.
  TvqCustomStdColumn* StdColumn(const TGridFieldType& AField) const;
  void SetStdColumn(const TGridFieldType& AField, TvqCustomStdColumn* AColumn);
  Integer GetItemIndexByCaption(const String& ACaption) const;
  Integer GetItemIndexByField(TFieldsList AField) const;
  Integer GetIndexByFieldsList(TFieldsList AField) const { return GetItemIndexByField(AField); }
  Integer GetIndexByFL(TFieldsList AField) const { return GetItemIndexByField(AField); }
  Integer GetIndexByBasicField(TFieldsList AField) const;
  Integer GetItemIndexByDBName(const String& AName) const;
  Integer GetIndexByColumn(const TgaColumn* AColumn) const;
  TGridFieldType GetGridFieldTypeByDBName(const String& AName, Integer& AIndex) const;
  bool GetFieldVisible(TFieldsList AField) const { return GetItemIndexByField(AField) >= 0; }
  TValueType GetFieldValueType(TFieldsList AField) const;
  TBasicFieldType* BasicFieldType(TFieldsList AField) const;
  Integer GetVisibleColCount() const;
  String GetAllCaptionAndDBName() const;
  bool isMutiTitleGrid() const;

  // ---- building ----
  // The index of the new entry; -1 when a free column is refused (special
  // characters in its caption, or a caption or database name already
  // declared).
  Integer AddField(TFieldsList AField, const String& ACaption, const String& ADatabaseName,
                   const String& ADisplayCaption, Integer AWidth, bool AVisible, bool ACanNotPrint);
  void ClearAllField();
  void AddOneField(TvqCustomStdColumn* AColumn, TGridFieldType& AField);
  void DeleteOneField(TvqCustomStdColumn* AColumn, bool ASave);
  void DeleteOneField(const String& ACaption, bool ASave);
  void ColumnMoved(TvqCustomStdColumn* AFromColumn, TvqCustomStdColumn* AToColumn);
  // The entries "增加一列(&Z)" offers; the result is their number.
  Integer GetAddFieldsList(std::vector<TGridFieldType>& AFields);

  // ---- storage ----
  void LoadGridFieldConfig();
  void ReadBasicQuanChenConfig();
  String CreateCaptionConfigStr();
  String AdapterLocalGridConfig(const String& AStored);
  void RWConfigStr(char AMode, Integer AMoudleNo, TBasicType ABasicType, const String& ATitle, String& AConfigStr,
                   String& ADesignStr, String& ACaptionStr);
  // Two design strings name the same column set.
  static bool isDesignStrSame(const String& A, const String& B);
  // Empty when the layout string may be applied; otherwise why it may not.
  String CheckTextConfig(const String& AText) const;
  // Some group of the layout string names a declared column, or a
  // master-data field of a declared kind.
  bool NamesDeclaredColumn(const std::vector<String>& AItems) const;
  // Remembers the entries as they stand (the grid's initial state).
  void SaveInitVchFieldList();
  void SetDBConf(bool AValid) { FIniConfTag = AValid; }
  // The last load found a stored string the host could not give as text;
  // until the grid is built no local layout is written over it.
  bool StoredUnreadable() const { return FStoredUnreadable; }
  void SetStoredUnreadable(bool v) { FStoredUnreadable = v; }

  // ---- rights and captions ----
  bool GetLimit(TFieldsList AField, const String& AColumnName, bool AShowMessage);
  bool isDisplayNameDup(const TGridFieldType& AField, const String& AName) const;
  String GetBFieldDispTitle(TFieldsList AField) const;

  // ---- properties ----
  Integer Moudleno() const { return FMoudleno; }
  void SetMoudleno(Integer v) { FMoudleno = v; }
  const String& Title() const { return FTitle; }
  void SetTitle(const String& v) { FTitle = v; }
  TBasicRecordAll_C* BasicRecordAll_C() const { return FBrac; }
  void SetBasicRecordAll_C(TBasicRecordAll_C* v) { FBrac = v; }
  TGGridFieldConfigClass* GridFieldConfigClass() const { return FGridFieldConfigClass; }
  void SetGridFieldConfigClass(TGGridFieldConfigClass* v) { FGridFieldConfigClass = v; }
  TGBasicDataLocalClass* BasicDataLocal() const { return FBasicDataLocal; }
  void SetBasicDataLocal(TGBasicDataLocalClass* v) { FBasicDataLocal = v; }
  TLimitData* LimitData() const { return FLimitData; }
  void SetLimitData(TLimitData* v) { FLimitData = v; }
  TStrings* LimitCapList() const { return FLimitCapList; }
  void SetLimitCapList(TStrings* v) { FLimitCapList = v; }
  TGetBasicFieldLimitEvent OnGetBasicFieldLimit() const { return FOnGetBasicFieldLimit; }
  void SetOnGetBasicFieldLimit(const TGetBasicFieldLimitEvent& v) { FOnGetBasicFieldLimit = v; }
  bool NotUseGridLimit() const { return FNotUseGridLimit; }
  void SetNotUseGridLimit(bool v) { FNotUseGridLimit = v; }
  Integer GridIndex() const { return FGridIndex; }
  void SetGridIndex(Integer v) { FGridIndex = v; }
  Integer ModuleNoTow() const { return FModuleNoTow; }
  void SetModuleNoTow(Integer v) { FModuleNoTow = v; }
  bool IsFenBuGroup() const { return FIsFenBuGroup; }
  void SetIsFenBuGroup(bool v) { FIsFenBuGroup = v; }
  const String& TextConfig() const { return FTextConfig; }
  String DevSetFullName(TBasicType AKind) const { return FDevSetFullName[size_t(AKind)]; }
  void SetDevSetFullName(TBasicType AKind, const String& v) { FDevSetFullName[size_t(AKind)] = v; }
  String DevSetUserCode(TBasicType AKind) const { return FDevSetUserCode[size_t(AKind)]; }
  void SetDevSetUserCode(TBasicType AKind, const String& v) { FDevSetUserCode[size_t(AKind)] = v; }
  TStringList* InitCaptionList() const { return FInitCaptionList; }
  TStringList* InitDBList() const { return FInitDBList; }
  // The cache of the host's strings: layout, design, captions.
  const String& ConfigStr() const { return FConfigStr; }
  const String& DesignStr() const { return FDesignStr; }
  const String& CaptionStr() const { return FCaptionStr; }

 private:
  TRkBandGrid* Grid() const;
  // Removes entry AIndex, and its grid column when ADeleteColumn.
  void RemoveEntry(Integer AIndex, bool ADeleteColumn);
  void MoveEntry(Integer AFrom, Integer ATo);
  bool IsMustShowField(TFieldsList AField) const;
  bool IsMustShowColumn(const String& AName) const;
  bool IsNotShowField(TFieldsList AField) const;
  // The caption a layout or design string names an entry by.
  String LayoutCaption(const TGridFieldType& AField) const;
  void AppendLayoutGroup(std::vector<String>& AItems, const TGridFieldType& AField, const String& APosition) const;
  void SetCache(const String& L, const String& S, const String& C, Integer AModule);

  std::vector<std::unique_ptr<TGridFieldType>> FVchFieldList;
  // Where GetIndexByColumn last found a column, by the column's address:
  // every operand of a formula is looked up, a cell at a time. An entry is
  // trusted only while the list still names that column at that index.
  // A footer reads its summed columns in turn on every record: two of them
  // sharing an entry would scan the list on every read, so there are far
  // more entries than columns.
  struct TColumnHint {
    const TgaColumn* Column = nullptr;
    Integer Index = -1;
  };
  static constexpr unsigned kColumnHintBits = 8;
  mutable std::array<TColumnHint, size_t(1) << kColumnHintBits> FColumnHints{};
  TStringList* FInitCaptionList;  // owned; objects: the catalogue field
  TStringList* FInitDBList;       // owned
  TGetBasicFieldLimitEvent FOnGetBasicFieldLimit;
  TLimitData* FLimitData = nullptr;
  String FTitle;
  TStringList* FKaifaCapList;  // owned
  TStringList* FKaifaDBList;   // owned
  TStrings* FLimitCapList = nullptr;
  Integer FMoudleno = 0;
  TBasicRecordAll_C* FBrac = nullptr;
  TGGridFieldConfigClass* FGridFieldConfigClass = nullptr;
  TGBasicDataLocalClass* FBasicDataLocal = nullptr;
  String FConfigStr;
  String FDesignStr;
  String FCaptionStr;
  bool FIniConfTag = false;
  Integer FIniModulNo = 0;
  std::array<String, BasicTypeCount> FDevSetFullName;
  std::array<String, BasicTypeCount> FDevSetUserCode;
  bool FNotUseGridLimit = false;
  Integer FGridIndex = 0;
  Integer FModuleNoTow = 0;
  bool FIsFenBuGroup = false;
  String FTextConfig;
  bool FStoredUnreadable = false;
};

// Splits a chain: at every ",", empty items between commas kept, a
// trailing empty item dropped.
std::vector<String> SplitChain(const String& AText);
String JoinChain(const std::vector<String>& AItems);

// ------------------------------------------------------------------ the grid's satellites

// Whether a formula column may be computed on subtotal rows and in merged
// views.
enum class TColumnCanGroupStatus : uint8_t { cgsInit, cgsCan, cgsCanNot };
class TrkAssitDataHelper;

// The column class of the business grid: it knows its grid so that a
// column that goes clears every reference the grid keeps to it.
class TBandColumn : public TvqCustomStdColumn {
 public:
  explicit TBandColumn(TCollection* ACollection);
  ~TBandColumn() override;
  TBasicType BasicTypeOther() const { return FBasicTypeOther; }
  void SetBasicTypeOther(TBasicType v) { FBasicTypeOther = v; }

  // ---- formula columns (rkgridsclassExpress.cpp) ----
  TvqExpression* DoParseExprIdent(const String& AName, TvqParameterList* AParams) override;
  bool CanCalcRecord(Integer ARecordIndex) override;
  // A formula that reaches itself has no value.
  Variant GetCalcValue(Integer ARecordIndex) override;
  void SetValueExpression(const String& AText) override;
  // The field names the column's formula reads, filled while it is parsed.
  TStringList* RelateField() const { return FRelateField; }
  TColumnCanGroupStatus CanGroup() const { return FCanGroup; }
  void SetCanGroup(TColumnCanGroupStatus v) { FCanGroup = v; }
  bool BasicFieldInExpress() const { return FBasicFieldInExpress; }
  void SetBasicFieldInExpress(bool v) { FBasicFieldInExpress = v; }
  bool isHideContentInner() { return IsHideContent(); }

 private:
  friend class TRkBandGrid;
  TRkBandGrid* FBandGrid = nullptr;  // cleared when the grid goes first
  TBasicType FBasicTypeOther = TBasicType::btNo;
  TStringList* FRelateField;  // owned
  TColumnCanGroupStatus FCanGroup = TColumnCanGroupStatus::cgsInit;
  bool FBasicFieldInExpress = false;
  bool FInCycle = false;  // the formula reaches itself
};

// ---- formula columns: the expression leaf and the editors' entry points ----

// A catalogue field of the calculator's current row, read from the
// master-data cache by the row's typeid of the field's kind. A field the
// user may not see has no value: the formula over it gives none either.
class TvqExpressExpr : public TvqExpression {
 public:
  TvqExpressExpr(TRkBandGrid* AGrid, TFieldsList AField) : FGrid(AGrid), FFieldsList(AField) {}
  double GetAsFloat() override;
  Integer GetAsInteger() override;
  TExprType GetExprType() override { return TExprType::ttFloat; }
  // Null without the master-data right.
  Variant GetValue();
  TFieldsList FieldsList() const { return FFieldsList; }

 private:
  TRkBandGrid* FGrid;
  TFieldsList FFieldsList;
};

// The result of the assist-data column editor (TAssisSetData) is declared
// with the editor, in rkAssitDataColEditor.
// The custom-column dialog: display name, dataset field name and kind, true
// when confirmed (rkCustomizeColumnSet unless a test answers for it); while
// unset the grid offers no custom development column.
using TCustomizeColumnSetProc = bool (*)(bool AEnabled, String& AFieldName, String& ADBName,
                                         TFieldsList& ANumberType, TNotifyEvent AOnShow);
extern constinit TCustomizeColumnSetProc rkCustomizeColumnSetProc;
// The assist-data column editor (AssisColSetter), like the above.
using TAssisColSetterProc = bool (*)(TAssisSetData& AData, const String& ACapAndNames, TrkAssitDataHelper* AHelper,
                                     TNotifyEvent AOnShow, TCustomForm* AForm, TBasicTypes ABasicTypes);
extern constinit TAssisColSetterProc AssisColSetterProc;
// The caption string's longest stored form, in GBK bytes.
inline constexpr Integer MaxCaptionConfigLength = 3900;
using TAfterModifyExpressEvent = Delegate<void(TObject* Sender, const String& ADBName)>;

// The business grid's controller: the standard one, which loads an ADO
// dataset's rows straight from its recordset while UseADODataSet is set
// (rkgridsclassSource.cpp).
class TrkBandGridController : public TvqStdGridController {
 public:
  using TvqStdGridController::TvqStdGridController;
  // Keyed sorts and filters outside the tree view: the grid's own
  // comparison only orders a class tree, and defers otherwise.
  bool UsesStorageValues() override;
  // A class key of the grid's own whose filter value is its stored text.
  bool FilterValueIsStored(TvqCustomDataField* AField) override;
  // A value set on a column a class key reads is set on the key too.
  void SetValue(Integer ARecordIndex, Integer AItemIndex, Variant& AValue) override;
  using TvqStdGridController::SetValue;
  // Does now what the controller left for its message loop (new columns'
  // fields above all), so that what follows reads the rows as they stand.
  void ProcessPendingChanges() { ProcessDHChange(DHDataChanges()); }
  bool UseADODataSet() const { return FUseADODataSet; }
  void SetUseADODataSet(bool v) { FUseADODataSet = v; }
  // A load also fills the grid's derived columns (the makers).
  void LoadStorage() override;
  TvqCustomDataFieldClass GetFieldClass() override;
  TvqCustomDataProviderClass GetProviderClass() override;
  TvqValueDefReaderClass GetValueDefReaderClass() override;
  void UpdateFields() override;
  // Binds every data field to the recordset field of its name (none when
  // the dataset is no open ADO dataset).
  void BindADOFields();
  // The bound dataset loads through the fast path: UseADODataSet, unless it
  // is a dataset the grid binds for its own views (no ADO dataset, and not
  // the one the grid was given), whose rows go through the buffers.
  bool UsesAdoPath();
  // The grid's blank rows sort after all others, in either order.
  bool HasRecordsSortedLast() override;
  bool IsRecordSortedLast(Integer ARecordIndex) override;

 private:
  bool FUseADODataSet = false;
};

// ---- record-source fast path, cell editor and dialog classes (rkgridsclassSource.cpp)

// A column's data field; in the fast path also the recordset field of its
// name, from which a load reads the column's values.
class TrkBandGridField : public TvqStdDbDataField {
 public:
  using TvqStdDbDataField::TvqStdDbDataField;
  const ComPtr<::Field>& ADOField() const { return FADOField; }
  void SetADOField(const ComPtr<::Field>& AValue) { FADOField = AValue; }
  // The recordset field's value (its text, "" for Null) at the recordset's
  // record; without one the bound dataset field's.
  Variant GetValue();
  String GetDisplayText();

 private:
  ComPtr<::Field> FADOField;
};

// Walks the recordset instead of the dataset in the fast path, and puts
// the recordset back on the record it stood on when the walk began.
class TrkBandGridProvider : public TvqStdGridDataProvider {
 public:
  using TvqStdGridDataProvider::TvqStdGridDataProvider;
  void First() override;
  bool IsEOF() override;
  void Next() override;
  void RestorePos() override;
  // A load is walking the recordset.
  bool Walking() const { return FWalk != nullptr; }

 private:
  TrkBandGridController* RkController() const;
  ComPtr<_Recordset> FWalk;  // the recordset being walked, null outside a walk
  Variant FWalkStart;        // its bookmark then; Empty when it stood past the end
};

// Reads a record's values through the columns' fields, so that the fast
// path reads the recordset.
class TrkBandGridValueDefDBReader : public TvqValueDefDBReader {
 public:
  explicit TrkBandGridValueDefDBReader(TvqCustomDataController* ADataController);
  String GetDisplayText(TvqValueDef* AValueDef) override;
  Variant GetValue(TvqValueDef* AValueDef) override;
  bool IsTextOfValue(TvqValueDef* AValueDef) override;

 private:
  // The column's field when it can be read, else null.
  TrkBandGridField* Readable(TvqValueDef* AValueDef);
  bool Walking() const { return FProvider && FProvider->Walking(); }
  TrkBandGridProvider* FProvider;
  std::vector<std::pair<TvqValueDef*, TrkBandGridField*>> FReadable;
  // Where the next look-up starts: a record's values are read in the same
  // order every record, so the next one is most often the one after.
  size_t FNextReadable = 0;
};

// The grid's cell editor: a Ctrl, Alt or function key first commits the
// edited text to the grid (UPDATEGRIDDATA_MESSAGE), then goes on to the
// form's shortcuts, so that a command run by the key sees the edit.
class TRkGridEdit : public TgaDBGridInplaceEdit {
 public:
  using TgaDBGridInplaceEdit::TgaDBGridInplaceEdit;

 protected:
  void Dispatch(TMessage& message) override;

 private:
  // What the user had when a key committed; kept until the refreshes the
  // commit posted have run.
  struct TKeptSelection {
    bool Armed = false;
    String Text;
    Integer Start = 0;
    Integer Length = 0;
  };
  TKeptSelection FKept;
};

// The class hook of the framework's dialogs: TButton (or a button class
// TRKBitbtn derives from) becomes TRKBitbtn, TDateTimePicker becomes
// TRkDateTimePicker. A class is only ever replaced by a descendant of it.
void DoFindComponnectClass(TForm* AForm, const String& AName, TComponentClass& AClass);
// Sets the hook; the finalisation clears it when it is still this one.
void rkgridsclassSourceInitialize();
void rkgridsclassSourceFinalize();

// Colours of the rows a dataset marks with "rowfontcolor" / "rowbackcolor".
class TRowColor : public TPersistent {
 public:
  TColor TextColor() const { return FTextColor; }
  void SetTextColor(TColor v) { FTextColor = v; }
  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor v) { FBackColor = v; }

 private:
  TColor FTextColor = TColor(0x0000FF);
  TColor FBackColor = TColor(0xC0C0C0);
};

// The drill-down settings of a grid (master-data class tree walking).
class TLoadUpDownSet : public TPersistent {
 public:
  bool UseLoadUpDown() const { return FUseLoadUpDown; }
  void SetUseLoadUpDown(bool v) { FUseLoadUpDown = v; }
  bool UseEnterKey() const { return FUseEnterKey; }
  void SetUseEnterKey(bool v) { FUseEnterKey = v; }
  bool UseDblClick() const { return FUseDblClick; }
  void SetUseDblClick(bool v) { FUseDblClick = v; }
  TBasicType UseBasicType() const { return FUseBasicType; }
  void SetUseBasicType(TBasicType v) { FUseBasicType = v; }
  Integer DownCount() const { return FDownCount; }
  void SetDownCount(Integer v) { FDownCount = v; }
  const String& TopID() const { return FTopID; }
  void SetTopID(const String& v) { FTopID = v; }

 private:
  bool FUseLoadUpDown = false;
  bool FUseEnterKey = true;
  bool FUseDblClick = true;
  TBasicType FUseBasicType = TBasicType::btNo;
  Integer FDownCount = 0;
  String FTopID;
};

// The optional command groups of the grid's menu; bit n of the stored
// 32-bit set is the value of ordinal n.
enum class TMenuOption : uint8_t {
  moFenBu, moFenZhu, moExpress, moAlign, moLock, moAdd, moDelete, moModify, moExcel, moRemember, moExpand,
  moFilter, moHeBing, moDelConfig, moLocate, moBasicFilter, moLoadBasicData, moCostumGridType, moNoShowFavorite,
  moShowType, moRelateFunc, moCustom
};
using TMenuOptions = Set<TMenuOption, 32>;
// Every option but moExpand, moLoadBasicData, moCostumGridType, moShowType
// and moRelateFunc.
constexpr uint32_t DefaultMenuOptions = 0x24FBFF;
TMenuOptions MenuOptionsOf(uint32_t ABits);
uint32_t MenuOptionsBits(TMenuOptions AOptions);

using TGetMoudleNoEvent = Delegate<void(TObject* Sender, Integer& AMoudleNo)>;
using TGetTitleEvent = Delegate<void(TObject* Sender, String& ATitle)>;
using TSelCellEvent = Delegate<void(TgaColumn* AColumn, Integer ARow)>;
using TRowChangedEvent = Delegate<void(Integer ARow)>;
using TGetTypeidEvent = Delegate<void(TObject* Sender, Integer ARow, String& ATypeId, bool& AHandled)>;
using TGetIntValueEvent = Delegate<void(TObject* Sender, Integer ARow, Integer& AValue, bool& AHandled)>;
using TLoadUpEvent = Delegate<void(TObject* Sender, const String& ATypeId, bool& ADoLoad, bool& AHandled)>;
using TLoadUpDownDataEvent = Delegate<void(TObject* Sender, const String& ATypeId)>;
using TGetColumnTextEvent = Delegate<void(TgaColumn* AColumn, String& AText, Integer ARow)>;
using TBasicFieldLimitEvent = Delegate<void(TObject* Sender, TFieldsList AField, bool& AAllow)>;

// ------------------------------------------------------------------ the command menu

using TPopupMenuClickEvent = Delegate<void(TObject* Sender, Integer ATag, const String& ACaption)>;

// The grid's popup menu of tag-numbered commands. An item's index in the
// item array is its tag; an item whose tag is 0 is free. Index 0 is never
// handed out, so the first tag is 1; the array grows by ten items.
class TGPopupMenu : public TPopupMenu {
 public:
  explicit TGPopupMenu(TComponent* AOwner);

  // Takes the first free item, captions it and puts it under the item of
  // AParentTag (the top level when ParentTag is 0 or no item has it).
  Integer AddItem(const String& ACaption, Integer AParentTag);
  // A form's own item, always at the top level.
  TMenuItem* AddMenuItem(const String& ACaption, TNotifyEvent AOnClick);
  // Frees the tags of the item's sub-items (theirs too) and takes them out.
  void ClearSubMenu(Integer ATag);
  TMenuItem* MenuItem(Integer ATag) const;
  bool isDevMenu(TMenuItem* AItem) const;
  Integer ItemCapacity() const { return Integer(FMenuItems.size()); }
  void DoOnClick(TObject* Sender);

  TPopupMenuClickEvent OnPopupMenuClick;

 private:
  void Grow();
  void FreeItem(TMenuItem* AItem);

  std::vector<TMenuItem*> FMenuItems;  // owned as components of the menu
  std::vector<TMenuItem*> FDevMenus;
};

// An entry offered under "增加一列(&Z)" and the tag of its item.
struct TAddFieldsArray {
  Integer ATag = 0;
  TGridFieldType AGridFieldType;
};

// ------------------------------------------------------------------ business-data columns

// The host's definitions of business-data (assist) columns; only handed on.
class TrkAssitDataHelper;

// What a grid asks of the handler of its business-data columns: a column's
// definition id and whether the user may see it, the value of a column for
// a row's typeids, and the columns that depend on a master-data control of
// the form.
class TGridAssistHandler {
 public:
  virtual ~TGridAssistHandler() = default;
  virtual Integer GetIDByCaption(const String& AFieldName) = 0;
  virtual bool CanShow(Integer AID) = 0;
  virtual void SetGridValues(const String& AAllTypeId) = 0;
  virtual void SetSysParamList(TStrings* AParams) = 0;
  virtual Variant GetValue(const String& ACaption) = 0;
  // The captions of the columns filled from the control's kind; empty when
  // the control is no master-data edit.
  virtual std::vector<String> ColumnsOfControl(TWinControl* AControl) = 0;
  // (Re)defines a column from its configuration string.
  virtual void AddOneColumn(const String& /*ACaption*/, const String& /*AConfig*/) {}
  // Forgets a column the user deleted.
  virtual void RemoveOneColumn(const String& /*ACaption*/) {}
  // The kinds whose row typeids the column's value reads; false when any
  // may be read.
  virtual bool RowKindsOf(const String& /*ACaption*/, TBasicTypes& /*AKinds*/) { return false; }
};
// Makes a grid's handler; set by the handler's unit. While it is unset a
// business-data column is a plain column.
using TCreateGridAssistHandler = TGridAssistHandler* (*)(TRkBandGrid* AGrid, TCustomForm* AParentForm,
                                                           TStrings* ASysParams, TrkAssitDataHelper* AHelper,
                                                           TBasicRecordAll_C* ARecordAll);
extern constinit TCreateGridAssistHandler CreateGridAssistHandler;
// Sets CreateGridAssistHandler to the business controls' handler.
void rkgridsclassAssistInitialize();
using TGetBusinessLimitEvent = Delegate<void(TObject* Sender, Integer AID, bool& AShow, String& AText)>;

// ------------------------------------------------------------------ export and class filter

// The link object of a class filter's group in the grid's filter: which
// kind and field it filters. The grid owns its items and knows a group as
// its own by finding the group's link object among them.
class TFilterItem : public TObject {
 public:
  TFilterItem(TBasicType ABasicType, TFieldsList AFieldList, bool AIsBasicFilter, const String& ACaption,
              const String& AFieldName)
      : basictype(ABasicType), fieldList(AFieldList), isBasicFilter(AIsBasicFilter), Caption(ACaption),
        FieldName(AFieldName) {}
  TBasicType basictype;
  TFieldsList fieldList;
  bool isBasicFilter;
  String Caption;
  String FieldName;
};
// A form's own detail data for the export.
using TGetExcelDataEvent = Delegate<void(Variant& AData)>;
struct TBasicFilterData;

// ------------------------------------------------------------------ custom fields (rkgridsclassDsf.cpp)

// Told when the custom field editor changes a column's data type: the
// grid, its module number and the column's field name.
using TDSFTypeChangedEvent = Delegate<void(TObject* AGrid, Integer AModuleNo, const String& AFieldName)>;
// Sets the grid's custom-column and assist-column dialogs (and clears them).
void rkgridsclassDsfInitialize();
void rkgridsclassDsfFinalize();

using TColumnCaptionChangedEvent = Delegate<void(TObject* Sender, TFieldsList AFieldsList, const String& ACaption)>;
using TRelateMenuClickEvent = Delegate<void(TObject* Sender, TrkFunctionItem* AFunction)>;
using TBeforePopMenuShowEvent =
    Delegate<void(TObject* Sender, TMouseButton AButton, TShiftState AShift, TgaColumn* AColumn, Integer ARowIndex,
                  TPoint AMousePos)>;

// ------------------------------------------------------------------ the grid

class TRkBandGrid : public TvqCustomStdGrid {
 public:
  explicit TRkBandGrid(TComponent* AOwner);
  void AfterConstruction() override;
  void BeforeDestruction() override;
  ~TRkBandGrid() override;

  // ---- virtual operations, in slot order ----
  virtual void DoPopupMenuClick(TObject* Sender, Integer ATag, const String& ACaption);
  virtual void doAfterPassiveExprSet() {}
  virtual void SetFenLevel(TFenLevel AValue) { FFenLevel = AValue; }
  virtual String GetParId(TBasicType AKind, Integer ARow);
  virtual void DoDelConfig(bool AResetWidth);
  // Shows, enables and captions the commands for a column before the menu
  // opens. Commands whose work this grid does not offer stay hidden.
  virtual void DoMenuSet(TgaColumn* AColumn);
  virtual void LoadData(TDataSet* ADataSet);
  virtual bool setInvisible(const String& /*AName*/) { return false; }
  virtual TvqCustomStdColumn* AddField(TFieldsList AField, const String& ACaption, const String& ADatabaseName,
                                       Integer AWidth, bool AVisible, const String& ADisplayCaption = String(),
                                       bool ACanNotPrint = false);
  virtual void ClearAllField();
  virtual void InitGridData();
  virtual void ClearOneRow(Integer ARowIndex);
  virtual void ShowWatcher() {}
  virtual Variant GetCellValueEmpty(TgaColumn* AColumn, Integer ARowIndex);
  virtual bool SetCellValueByDBName(const String& ADBName, Integer ARowIndex, const Variant& AValue, Integer& ARet);
  virtual bool CostumeTypeGrid() { return false; }
  virtual bool CostumeShowTypeInTotal() { return false; }

  // ---- overrides of the data grid ----
  using TvqCustomStdGrid::ColumnMoved;
  void ColumnMoved(TgaColumn* AColumn, TgaColumn* AToColumn) override;
  void DoGetDisplayColumnText(TgaColumn* AColumn, String& AText, Integer ARecordIndex) override;
  void DoGetRowNoText(Integer ARowIndex, String& AText) override;
  void DrawColumnCell(TgaDrawColumnCellArgs* AArgs) override;
  void DoSelectColumnCell(TgaColumn* AColumn, Integer ARowIndex) override;
  void DblClick() override;
  void SortByColumn(TgaColumn* AColumn, TvqDataSortOrder AOrder, bool AClearOthers) override;
  void AfterActiveChanged(bool AActive) override;
  void BeforeActiveChanged(bool AActive) override;
  Variant GetCellSummaryValue(TgaColumn* AColumn, Integer ARecordIndex) override;
  void DoNodeClick(TgaColumn* AColumn, Integer ARowIndex) override;
  void DoFilterRecord(Integer ARecordIndex, bool& AAccept) override;
  bool FilterRecordReads(TvqCustomDataField* AField) override;
  Integer DoCompareRecord(Integer ARecord1, Integer ARecord2, TgaColumn* AColumn, TvqDataSortOrder AOrder) override;
  bool CanEditModify() override;

  // ---- grouped, merged and tree views ----
  // Grouping (AIsFenZhu) or merge by the column of AGridFieldType; the
  // same command while its view is shown ends it, the other command's
  // view is ended first.
  virtual void DoLocalFenZhu(bool AIsFenZhu, const TGridFieldType& AGridFieldType, TDateSectionData* ADateSection,
                             TIntSectionData* AVchtypeSection, bool AAskLevel, Integer AMergeMode);
  // The engine's cell readers (ARow from 1).
  virtual void DoLoadFBSource(TObject* Sender, Integer AIndex, Integer ARow, bool AIsBasic, bool AIsColor,
                              Variant& AValue);
  virtual void DoLoadFBForBS(TObject* Sender, Integer AIndex, Integer ARow, bool AIsBasic, bool AIsColor,
                             Variant& AValue);
  virtual void SaveCurFavorite() {}
  // The grouping and merge commands (tags 18, 19) and the distribution
  // (17, which opens nothing in this grid yet).
  void DoFenBuZhuBiao(const TGridFieldType& AGridFieldType, Integer ATag, Integer ADateMode, Integer AMergeMode);
  void cancelFenZhu();
  void cancelHeBing();
  // Ends a merge without the cancel event or favourite bookkeeping.
  void UnDoHeBing();
  bool isFenZhuSumRow(Integer ARowIndex);
  // Any grouped or merged view is shown: the rows are a computed copy.
  bool IsShowingView() const;
  bool isBsBase(const TGridFieldType& AGridFieldType) const;
  String GetIDOfBSField(TFieldsList AField, TBasicType AOtherType, Integer ARowIndex);
  bool isGridEmpty(TBasicType ABasicType);
  bool isInBasicTypeSet(TBasicType ABasicType) const;
  void SetColNoCalc(bool AValue);
  void SetTreeCoalitionDataSet(TDataSet* ADataSet);
  void BackupFilters();
  void RestoreFilters();
  Integer DoCompareRecordInner(Integer ARecord1, Integer ARecord2, TgaColumn* AColumn, TvqDataSortOrder AOrder);
  Extended GetParentValue(TgaColumn* AColumn, const String& ATypeid);
  Extended GetBackCellExtended(TgaColumn* AColumn, Integer ARecordIndex);
  // Marks the formula columns that cannot be computed on subtotal rows.
  virtual void SetExpressColumnNotGroup();
  void DoSelectFavorite();
  TOneFavorite* GetDoingFav() const { return FDoingFavorite; }
  void SetDoingFav(TOneFavorite* AFav);
  TOneFavorite* CurOperStack() const { return FCurOperStack.get(); }
  TModuleFavorites* Favorites() const { return FFavorites.get(); }
  TvqMemDataset* DataSetFenZhu() const { return FDataSetFenZhu; }
  TDateSectionData* DateSection() const { return FDateSection; }
  TIntSectionData* VchtypeSection() const { return FVchtypeSection.get(); }
  bool TreeCoal() const { return FTreeCoal; }
  bool IsDoingFenZhuHeBing() const { return FIsDoingFenZhuHeBing; }
  TNotifyEvent OnAfterGroupOrCoalitonCancel;
  Integer GetRowsHeight(Integer ARowIndex) override;
  // The Tab key does not move the cell in a business grid.
  void Tab(bool /*AForward*/, TShiftState /*AShift*/) override {}

  // ---- formula columns (rkgridsclassExpress.cpp) ----
  Variant GetExprValue(TgaColumn* AColumn, Integer ARecordIndex) override;
  bool ReadsOwnValue(TgaColumn* AColumn, bool ASummary) override;
  String ConvertExpress(const String& AExpress);
  bool IsExprValueType(const TGridFieldType& AField);
  void GetAllNameList(const TGridFieldType& AField, TStrings* ANames);
  void GetAllList(TStrings* ADBNames, TStrings* ANames, TStrings* ACaptions, TStrings* AUsable, TStrings* AIsNumber,
                  bool AWithNames);
  bool GetPress(String& AExpress, String& AFieldName, Integer& ANumberType, const TGridFieldType& AField,
                bool ANewField, bool ACanChangeType, const String& ACaption);
  void GetBasicFields(TStrings* ANames, TStrings* ACaptionNames, TStrings* ATitles, TStrings* AUsable,
                      TStrings* AIsNumber, bool AWithCaptions);
  void AddFormulaColumn(TvqCustomStdColumn* AColumn);
  void ModifyFormulaColumn(TvqCustomStdColumn* AColumn);
  void DoDelFormulaColumn(TvqCustomStdColumn* AColumn);
  void DsfFormulaColumn(TvqCustomStdColumn* AColumn);
  virtual bool isColAsOperator(const String& AName);
  void setExpressCheckTag();
  bool checkExpressOriginCol(const TGridFieldType& AField, TgaColumn* AColumn, Integer ARowIndex);
  // The number kind a custom field's formula starts from: the field's own
  // in the module's custom-field definitions, else the quantity.
  TFieldsList DsfFormulaKind(const TGridFieldType& AField);
  std::vector<String> FormulaOperands(TBandColumn* AColumn);
  TAfterModifyExpressEvent OnAfterModifyExpress;

  // ---- cell access ----
  using TvqCustomStdGrid::GetCellText;
  // The text of the cell of the entry with that caption; ARet 0, or -1 (no
  // entry), -2 (no grid column), -3 (the read raised).
  String GetCellText(const String& ACaption, Integer ARowIndex, Integer& ARet);
  // Case-insensitive; "__rowNo" names the row-number column.
  TgaColumn* FindColumnByField(const String& ADBName);
  // FindColumnByFieldName remembered per name, for readers that ask for the
  // same few columns on every row; a column that goes is forgotten.
  TgaColumn* ColumnOfFieldName(const String& AName);
  // The row's typeid in every kind from btNo to btAll, joined by ",".
  String GetAllTypeID(Integer ARowIndex);
  TBasicTypes GetAllBasicTypesInGrid() const;
  TgaColumn* PreSortColumn() const { return FPreSortColumn; }
  bool CanRowIndexSave() const { return FCanRowIndexSave; }
  void SetCanRowIndexSave(bool v) { FCanRowIndexSave = v; }
  TControl* TopPanel() const { return FTopPanel; }

  // ---- custom fields (rkgridsclassDsf.cpp) ----
  // "编辑自定义项": the custom field editor for a user-defined column; then
  // the column's texts are refreshed and the user-defined columns marked
  // again.
  void DoDSFDesign(TvqCustomStdColumn* AColumn);
  TDSFTypeChangedEvent DSFTypeChangedEvent;
  // Kind numbers (as text) the editor does not offer; not owned.
  TStrings* WithOutBasicType() const { return FWithOutBasicType; }
  void SetWithOutBasicType(TStrings* v) { FWithOutBasicType = v; }

  // ---- business-data columns ----
  void initAsist();
  void SetAssistCol(TvqCustomStdColumn* AColumn);
  void AssistColumnClick(TObject* Sender);
  void RefreshAssistColumn(Integer ARowIndex, const String& ACaption);
  TGridAssistHandler* AssistHandler() const { return FAssit.get(); }
  TrkAssitDataHelper* AssistDataHelper() const { return FAssistHelper; }
  void SetAssistDataHelper(TrkAssitDataHelper* v) { FAssistHelper = v; }
  TStrings* SysParamList() const { return FSysParamList; }
  void SetSysParamList(TStrings* v) { FSysParamList = v; }
  TGetBusinessLimitEvent OnGetBusinessLimit;
  void SetTopPanel(TControl* v) { FTopPanel = v; }

  // ---- export and class filter ----
  // "转成Excel(&E)": the grid's print content (row numbers, no sums), or
  // what OnGetExcelData supplies, through the report library.
  void DoExcel();
  // The template name the export uses for the grid's title.
  String ExcelTemplateName() const;
  TGetExcelDataEvent OnGetExcelData;
  // "按[...]类过滤(&J)" for a column; nothing without one.
  void DoShowBasicFilter(TgaColumn* AColumn);
  void DoBasicFilter(const TGridFieldType& AGridFieldType);
  String GetBasicFilterName(TBasicType ABasicType);
  // A kind's name as the commands show it: the form's own full-name
  // caption for the kind, else the catalogue's.
  String KindCaption(TBasicType ABasicType);
  // Forgets the class typeids collected from the rows.
  void ClearBasicFilterList();
  // The classes collected for a kind / for a field referring to another
  // kind (null until the filter first needs them).
  TStringList* BasicFilterList(TBasicType AKind) const;
  TStringList* BSFilterList(TFieldsList AField) const;
  const std::vector<std::unique_ptr<TFilterItem>>& FilterItems() const { return FFilterItems; }
  // The grid's own link object, when ALink is one; never a cast.
  TFilterItem* FindFilterItem(TObject* ALink) const;
  void DoFilterChanged() override;
  void GetFilterDataValue(void* AArgs) override;
  // A new binding keeps the class typeids collected (the rows are the
  // same classes).
  bool ReLoadDataNotClearFilter = false;

  // ---- declaring and building ----
  TColumnConfig* ColumnConfig() const { return FColumnConfig; }
  // The grid's own walk over the model that makes, orders and sizes the
  // grid columns (the data grid's CreateColumns makes the collection).
  void CreateBandColumns();
  TvqCustomStdColumn* StdColumn(TFieldsList AField) const;
  TvqCustomStdColumn* StdColumnNum(const String& ACaption) const;
  TvqCustomStdColumn* RecColumn(TBasicType AKind) const { return FRecColumn[size_t(AKind)]; }
  TvqCustomStdColumn* TypeidColumn(TBasicType AKind) const { return FTypeidColumn[size_t(AKind)]; }
  TvqCustomStdColumn* FontColumn() const { return Ffontcolumn; }
  // A cell the user may not see by rights (a free column withheld for the
  // module, or its band's caption withheld).
  bool isHideNumCol(const TGridFieldType& AField);
  bool IsSysCol(const String& AName) const;
  void AddNotShowFieldsList(TFieldsList AField);
  bool IsNotShowBasicList(TFieldsList AField) const;
  bool isFieldMustShow(TFieldsList AField) const;
  bool isColumnMustShow(const String& AName) const;
  void AddMustShowField(TFieldsList AField);
  void AddMustShowColumn(const String& AName);
  void BaseInfoChanged();
  // Tells the property broadcaster of a change (nobody listens here).
  void GridPropMessage(Integer ACode, const Variant& AMsg, TObject* AObject);
  TGridProps* GridProps() const { return FGridProps; }

  // ---- record-source fast path and cell editor (rkgridsclassSource.cpp) ----
  bool IsADODataSet() const;
  void SetIsAdoDataSet(bool AValue);
  TrkBandGridController* RkDataController() const;
  TgaInplaceEdit* CreateEditor() override;

  // ---- data ----
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* ADataSet);
  bool NeedAddCsTypeid() const { return FNeedAddCsTypeid; }
  bool IsExpanded(Integer ARecordIndex) const;

  // ---- the command menu ----
  TGPopupMenu* NewPopupMenu() const { return FPopMenu; }
  void CreateAddMenu();
  void CreateDisplayFormatMenu();
  const std::vector<TAddFieldsArray>& AddFieldsArray() const { return FAddFieldsArray; }
  Integer GetAddFieldsIndexByTag(Integer ATag) const;
  bool IsDFTag(Integer ATag) const;
  TDisplayFormat GetDFByMenuTag(Integer ATag) const;
  bool IsAlignmentTag(Integer ATag) const;
  TAlignment GetAlignmentByTag(Integer ATag) const;
  Integer DisplayTag(TDisplayFormat AFormat) const { return FDisplayTag[size_t(AFormat)]; }
  Integer AlignmentTag(TAlignment AAlignment) const { return FAlignmentTag[size_t(AAlignment)]; }
  void SetAlignment(TvqCustomStdColumn* AColumn, TAlignment AValue);
  void SetDisplayFormat(TvqCustomStdColumn* AColumn, TDisplayFormat AValue);
  TPopupMenuClickEvent OnPopupMenuClickEvent;
  // The commands' tags, kept as the grid's fields.
  Integer FTag_MenuExpand = 0, FTag_Delete = 0, FTag_Add = 0, FTag_Modify = 0, FTag_Lock = 0, FTag_UnLock = 0,
          FTag_Locate = 0, FTag_Filter = 0, FTag_BasicFilter = 0, FTag_Align = 0, FTag_AddExpressField = 0,
          FTag_ModExpressField = 0, FTag_DelExpressField = 0, FTag_Excel = 0, FTag_FenBu = 0, FTag_FenZhu = 0,
          FTag_HeBing = 0, FTag_Favorite = 0, FTag_LoadBasicData = 0, FTag_Custum = 0, FTag_DelConfig = 0,
          FTag_RelateFunc = 0;

  // ---- drill-down and row accessors ----
  String GetTypeId(TBasicType AKind, Integer ARow);
  String TypeId(TBasicType AKind, Integer ARow) { return GetTypeId(AKind, ARow); }
  String ParId(TBasicType AKind, Integer ARow) { return GetParId(AKind, ARow); }
  Integer GetSonnum(TBasicType AKind, Integer ARow);
  Integer Sonnum(TBasicType AKind, Integer ARow) { return GetSonnum(AKind, ARow); }
  Integer GetRec(TBasicType AKind, Integer ARow);
  Integer Rec(TBasicType AKind, Integer ARow) { return GetRec(AKind, ARow); }
  String GetLocalValue(TFieldsList AField, const String& ATypeId);
  String GetLocalValue(TFieldsList AField, Integer ARec);
  // A master-data number of a record (a price a formula reads), 0 when the
  // cache has none. While a bind loads and sums the rows each typeid's
  // number is read from the cache once; outside a bind, at every call.
  double GetLocalNumber(TFieldsList AField, const String& ATypeId);
  Integer GetLocalRec(TBasicType AKind, const String& ATypeId);
  String GetLocalFullName(TBasicType AKind, Integer ARec);
  String GetLocalFullName(TBasicType AKind, const String& ATypeId);
  String GetLocalTypeID(TBasicType AKind, Integer ARec);
  bool LoadUpDownData(bool AUp);
  const String& DownTypeid() const { return FDownTypeid; }
  TLoadUpDownSet* LoadUpDownSet() const { return FLoadUpDownSet; }
  // A plain data row (not a grouping row).
  bool IsDataRow(Integer ARow);

  // ---- properties ----
  Integer Moudleno() const { return FMoudleno; }
  void SetMoudleno(Integer v);
  Integer MoudlenoTwo() const { return FMoudlenoTwo; }
  void SetMoudlenoTwo(Integer v);
  const String& Title() const { return FTitle; }
  void SetTitle(const String& v);
  Integer GridIndex() const { return FGridIndex; }
  void SetGridIndex(Integer v);
  bool NotUseGridLimit() const { return FNotUseGridLimit; }
  void SetNotUseGridLimit(bool v);
  bool NotReadConfig() const { return FNotReadConfig; }
  void SetNotReadConfig(bool v) { FNotReadConfig = v; }
  bool AlwaysUseDevDispCaption() const { return FIsDevDispCaption; }
  void SetAlwaysUseDevDispCaption(bool v) { FIsDevDispCaption = v; }
  TBasicRecordAll_C* BasicRecordAll_C() const { return FBrac; }
  void SetBasicRecordAll_C(TBasicRecordAll_C* v);
  TGGridFieldConfigClass* GridFieldConfigClass() const { return FGridFieldConfigClass; }
  void SetGridFieldConfigClass(TGGridFieldConfigClass* v);
  TGBasicDataLocalClass* BasicDataLocal() const { return FLocal; }
  void SetBasicDataLocal(TGBasicDataLocalClass* v);
  TLimitData* LimitData() const { return FLimitData; }
  void SetLimitData(TLimitData* v);
  TRkSelfBasicTypeAccess* SelfBasicTypeAccess() const { return FSelfBasicTypeAccess; }
  void SetSelfBasicTypeAccess(TRkSelfBasicTypeAccess* v) { FSelfBasicTypeAccess = v; }
  // The host's other service objects, only referenced (the plug-in's base
  // form hands them in; nothing here calls them yet).
  TSelectVchtypeClass* VchtypeSelectData() const { return FVchtypeSelectData; }
  void SetVchtypeSelectData(TSelectVchtypeClass* v) { FVchtypeSelectData = v; }
  TRKDateSubsecDBHelper* DateDBHelper() const { return FDateDBHelper; }
  void SetDateDBHelper(TRKDateSubsecDBHelper* v) { FDateDBHelper = v; }
  TFavoriteStockHandler* FavoriteHandler() const { return FFavoriteHander; }
  void SetFavoriteHandler(TFavoriteStockHandler* v) { FFavoriteHander = v; }
  TrkFuncRelateHandler* FuncRelateHandler() const { return FFuncRelateHandler; }
  // Rebuilds the related-function submenu.
  void SetFuncRelateHandler(TrkFuncRelateHandler* v);
  TrkGridToolsPanelHelper* ToolsPanelHelper() const { return FToolsPanel; }
  void SetToolsPanelHelper(TrkGridToolsPanelHelper* v) { FToolsPanel = v; }
  TBasicType basictype() const { return FBasicType; }
  void Setbasictype(TBasicType v);
  TRowColor* RowColor() const { return FRowColor; }
  TMenuOptions MenuOptions() const { return FMenuOptions; }
  void SetMenuOptions(TMenuOptions v) { FMenuOptions = v; }
  // Handed to every dialog the grid opens, its own locate and filter
  // dialogs included, which call it with their form before showing.
  TNotifyEvent OnRKFormShow() const { return FOnRKFormShow; }
  void SetOnRKFormShow(const TNotifyEvent& v);
  // A new binding keeps the frozen columns (the product grid's choice).
  bool CanLockSave() const { return FCanLockSave; }
  void SetCanLockSave(bool v) { FCanLockSave = v; }
  // Distribution print: the distribution window hands its grid to it;
  // without it the window's print button is hidden.
  TNotifyEvent OnFenBuGridPrint;
  bool UseConnectPtypeAndCsType() const { return FUseConnectPtypeAndCsType; }
  void SetUseConnectPtypeAndCsType(bool v) { FUseConnectPtypeAndCsType = v; }
  TFenLevel FenLevel() const { return FFenLevel; }
  void SetIsDoingFav(bool v) { FIsDoingFav = v; }
  TBasicType FenZhuBasicType() const { return FFenZhuBasicType; }
  void SetFenZhuBasicType(TBasicType v) { FFenZhuBasicType = v; }
  TBasicType HeBingBasicType() const { return FHeBinBasicType; }
  void SetHeBingBasicType(TBasicType v) { FHeBinBasicType = v; }
  bool LineNoPlusStar() const { return FLineNoPlusStar; }
  void SetLineNoPlusStar(bool v) { FLineNoPlusStar = v; }
  HWND PanelHWD() const { return FPanelHWD; }
  void SetPanelHWD(HWND v) { FPanelHWD = v; }
  bool ColWidthChangeBegin() const { return FColWidthChangeBegin; }
  bool IsDoingFav() const { return FIsDoingFav; }
  Integer LastRowIndex() const { return FLastRowIndex; }
  Integer LastRecordIndex() const { return FLastRecordIndex; }

  // ---- column formats, visibility and captions (rkgridsclassColumns.cpp) ----
  // "隐藏此列(&Y)"; AColumn becomes null when its column was deleted.
  void DoHideOneColumn(TvqCustomStdColumn*& AColumn);
  // Entry AIndex of the add list after AColumn (null: in front).
  void DoShowOneColumn(TvqCustomStdColumn* AColumn, Integer AIndex);
  void DoModifyCaption(TvqCustomStdColumn* AColumn);
  // "恢复表格原始状态(&N)".
  void GridDelConfig();
  void DoShowDefaultBasicColumn();
  void ReSetToInitVchFieldList();
  bool CanDelConfigShow() const;
  bool isDisplayNameExist(const String& AName) const;
  bool isDBNameCaptionExist(const String& AName) const;
  bool CanSaveToFieldConfig(TFieldsList AField) const;
  TvqCustomStdColumn* GetColumnCanAddAfter(TvqCustomStdColumn* AColumn, TvqCustomStdColumn* ANewColumn);
  void RefreshGridFieldByColumn();
  Integer GetNotShowBasicListCount() const { return Integer(FNotShowBasicList.size()); }
  TFieldsList GetNotShowBasicList(Integer AIndex) const;
  // The model's entries, in order.
  std::vector<TGridFieldType*> GetVchFieldList() const;
  // "刷新基本信息文本(&R)".
  void RefreshLocalBasicData();
  // The master data read by lookups and formulas changed with no record
  // set: cached values go and the summaries are worked out over the rows.
  void MasterDataChanged();
  TColor TitleColor() const { return FTitleColor; }
  void SetTitleColor(TColor v);
  TColumnCaptionChangedEvent OnCaptionChanged;

  // ---- column menu settings and related functions (rkgridsclassMenu.cpp) ----
  void DoGridSetMenuExpand();
  void DoMenuExpanded();
  void DoTavoMenuSet(bool AIsBasicField);
  void DoHaveNoRightMenuSet(TGMHaveNoRights ARights);
  void DoAddMenuSet();
  bool HaveAddTagToShow() const;
  bool GridSetMenuExpand() const { return FGridSetMenuExpand; }
  // A form's own command linked to an action, kept through every reset.
  TMenuItem* AddPopMenuItem(const String& ACaption, TAction* AAction);
  void CreateRelateFuncMenu();
  bool IsRelateFuncTag(Integer ATag) const;
  void DoRelateFuncClick(Integer ATag);
  Integer ControlNo() const { return FControlNo; }
  void SetControlNo(Integer v);
  TPoint PopupPoint() const { return FPoint; }
  Integer FMousePopCount = 0;
  Integer DblRowIndex() const { return FDblRowIndex; }
  TRelateMenuClickEvent OnRelateClick;
  TBeforePopMenuShowEvent OnBeforePopMenuShow;

  // ---- public fields ----
  TBSRecord FBS;
  TBasicTypes BasicTypeSet;
  bool CanNotPrint = false;
  std::array<Extended, 15> GMOptions{};

  // ---- events ----
  TGetMoudleNoEvent OnGetMoudleNo;
  TGetTitleEvent OnGetTitle;
  TgaDrawColumnCellEvent OnAfterDrawCell;
  TSelCellEvent OnBeforeSelCell;
  TSelCellEvent OnAfterSelCell;
  TRowChangedEvent OnAfterRowChanged;
  TNotifyEvent OnAfterSort;
  TGetIntValueEvent OnGetRowsHeight;
  TNotifyEvent OnSetSelectDataEvent;
  TNotifyEvent OnAfterDataSetChange;
  TBasicFieldLimitEvent OnGetBasicFieldLimit;
  TGetTypeidEvent OnGetTypeid;
  TGetIntValueEvent OnGetSonnum;
  TGetIntValueEvent OnGetRec;
  TLoadUpEvent OnLoadUp;
  TLoadUpDownDataEvent OnLoadUpDownData;
  TGetColumnTextEvent OnGetStatusText;
  TGetColumnTextEvent OnGetNumberText;
  TGetColumnTextEvent OnGetBasicFieldText;
  TGetColumnTextEvent OnGetDateText;

  // ---- distribution tables (rkgridsclassFenBu.cpp, rkgridsfenbubiao, RkFenBuUnit) ----
  // The grid is a distribution table (TFenbubiaoGrid).
  bool IsFenBuGrid() const { return FIsFenBuGrid; }
  bool IsFenBuGroup() const { return FIsFenBuGroup; }
  // The grid and its column model hold a distribution grouping.
  void SetIsFenBuBiao(bool AValue);
  const std::vector<TFieldsList>& NotShowBasicList() const { return FNotShowBasicList; }

 protected:
  bool FIsFenBuGrid = false;
  bool FIsFenBuGroup = false;

 protected:
  // Clears every reference the grid keeps to a column that goes.
  virtual void ForgetColumn(TgaColumn* AColumn);
  TgaColumnClass GetColumnClass() override;
  TgaDbGridDataController* CreateDataController() override;
  void ColWidthsChanged() override;
  void KeyDown(Word& key, TShiftState shift) override;
  void Dispatch(TMessage& message) override;

 public:
  void WndProc(TMessage& message) override;

 private:
  friend class TBandColumn;
  friend class TColumnConfig;
  friend class TrkBandGridController;
  bool DoGetBasicFieldLimit(TFieldsList AField);

  // The display text of a free column / a master-data column.
  void FreeColumnText(TgaColumn* AColumn, const TGridFieldType& AField, String& AText, Integer ARecordIndex);
  void BasicColumnText(TgaColumn* AColumn, const TGridFieldType& AField, String& AText, Integer ARecordIndex);
  String CellText(TgaColumn* AColumn, Integer ARecordIndex);
  Variant CellValueOfRecord(TgaColumn* AColumn, Integer ARecordIndex);
  void FillCsTypeid();
  void InitDsfColumn();
  // CreateBandColumns' walk, inside the one layout it holds.
  void PlaceBandColumns();
  String SelfKindFullName(Integer AKind, const String& ARec);

  void CreateMenuCommands();
  void PopupBandMenu(TMessage& message);

  TColumnConfig* FColumnConfig;  // owned (component)
  TGPopupMenu* FPopMenu = nullptr;  // owned (component)
  std::vector<TAddFieldsArray> FAddFieldsArray;
  std::array<Integer, 7> FDisplayTag{};
  std::array<Integer, 3> FAlignmentTag{};
  TOwned<TSelectDisplayFormatClass> FFormatSelector;
  TOwned<TSelectAlignmentClass> FAlignSelector;
  bool FGridSetMenuExpand = false;
  TPoint FPoint{-1, -1};
  TRowColor* FRowColor;          // owned
  TLoadUpDownSet* FLoadUpDownSet;  // owned
  TGridProps* FGridProps;        // owned (reference held)
  Integer FGridIndex = 0;
  bool FLineNoPlusStar = false;
  TBasicType FBasicType = TBasicType::btNo;
  std::vector<bool> FExpand;
  TOwned<TvqSortClass> FSortClass;
  TLimitData* FLimitData = nullptr;
  bool FNotUseGridLimit = false;
  String FTitle;
  String FDownTypeid;
  bool FNotReadConfig = false;
  bool FIsDevDispCaption = false;
  TRkSelfBasicTypeAccess* FSelfBasicTypeAccess = nullptr;
  TSelectVchtypeClass* FVchtypeSelectData = nullptr;
  TRKDateSubsecDBHelper* FDateDBHelper = nullptr;
  TFavoriteStockHandler* FFavoriteHander = nullptr;
  TrkFuncRelateHandler* FFuncRelateHandler = nullptr;
  TrkGridToolsPanelHelper* FToolsPanel = nullptr;
  Integer FMoudleno = 0;
  Integer FMoudlenoTwo = 0;
  Integer FLastRowIndex = -1;
  Integer FLastRecordIndex = -1;
  Integer FLastTopRowIndex = -1;
  TMenuOptions FMenuOptions;
  bool FIsDoingFav = false;
  std::vector<TFieldsList> FNotShowBasicList;
  std::vector<TFieldsList> FMustShowFieldList;
  std::vector<String> FMustShowColumn;
  // ---- column shaping and the column menu ----
  TColor FTitleColor = clBtnFace;
  // Host writes of the layout are held while the layout is restored.
  Integer FRestoring = 0;
  Integer FControlNo = 0;
  std::vector<Integer> FRelateFuncTag;
  Integer FDblRowIndex = -100;
  void PlaceAfter(TvqCustomStdColumn* AColumn, TvqCustomStdColumn* AAfter);
  void ShowOutsideColumnsMenu();
  TDataSet* FDataSet = nullptr;
  TFenLevel FFenLevel = TFenLevel::flAllYeZi;
  bool FColWidthChangeBegin = false;
  TBasicRecordAll_C* FBrac = nullptr;
  TBasicType FFenZhuBasicType = TBasicType::btNo;
  TBasicType FHeBinBasicType = TBasicType::btNo;
  TGBasicDataLocalClass* FLocal = nullptr;
  // The numbers GetLocalNumber read during the bind under way, by field and
  // typeid. The master-data cache tells nobody of its changes: nothing is
  // kept past the bind that read it.
  // Kept by open addressing: a row's look-up reads one slot, where a
  // node-based map reads a bucket and then nodes scattered through a heap
  // that the rows' storage fills, a cache and page miss each on a big bind.
  struct TBindNumbers {
    struct TSlot {
      String TypeId;
      double Value = 0;
      TFieldsList Field = TFieldsList::flNull;
      bool Used = false;
    };
    bool Active = false;
    std::vector<TSlot> Slots;  // a power of two, at most half used
    size_t Count = 0;
  };
  TBindNumbers FBindNumbers;
  TGGridFieldConfigClass* FGridFieldConfigClass = nullptr;
  HWND FPanelHWD = 0;
  TgaColumn* FPreSortColumn = nullptr;
  bool FCanRowIndexSave = false;
  bool FCanLockSave = false;
  // How deep hidden-source checks of formulas over formulas have gone.
  static constexpr Integer kMaxOriginDepth = 8;
  Integer FCheckingOrigin = 0;
  TNotifyEvent FOnRKFormShow;
  TControl* FTopPanel = nullptr;
  std::array<TvqCustomStdColumn*, BasicTypeCount> FRecColumn{};
  std::array<TvqCustomStdColumn*, BasicTypeCount> FTypeidColumn{};
  TvqCustomStdColumn* Ffontcolumn = nullptr;
  bool FNeedAddCsTypeid = false;
  bool FUseConnectPtypeAndCsType = true;
  std::vector<std::pair<String, TgaColumn*>> FFieldNameColumns;
  size_t FLastFieldNameColumn = 0;  // where the next look-up starts
  std::unique_ptr<TGridAssistHandler> FAssit;
  TrkAssitDataHelper* FAssistHelper = nullptr;
  TStrings* FSysParamList = nullptr;
  TStrings* FWithOutBasicType = nullptr;  // custom fields
  void MatchChanged(TMessage& message);

  // ---- class filter (rkgridsclassFilter.cpp) ----
  TStringList* BuildClassList(const TGridFieldType& AEntry, bool ABs, TBasicType AKind, bool AAllRecords);
  Integer ClassFilterGroupOf(TBasicType AKind, TFieldsList AField);
  void ApplyClassFilter(const TGridFieldType& AEntry, bool ABs, TBasicType AKind,
                        const std::vector<TBasicFilterData>& AData, TStringList* AClasses);
  String RecordTypeId(TBasicType AKind, Integer ARecordIndex);
  String ReferredTypeId(const TGridFieldType& AEntry, Integer ARecordIndex);
  // The hidden columns class filters compare: a kind's stored typeids, or
  // the typeid a referring column's entry names; made on first use,
  // forgotten with the column.
  struct TBSKey {
    TFieldsList Field = TFieldsList::flNull;
    TgaColumn* Column = nullptr;
    bool Referring = false;
  };
  TgaColumn* ClassKeyColumn(const TGridFieldType& AEntry, bool ABs, TBasicType AKind);
  const TBSKey* BSKeyOf(TgaColumn* AColumn) const;
 public:
  // Whether the column is a class key whose filter value is the text its
  // cells hold (the controller's filter pass then reads the cells).
  bool IsStoredClassKey(TgaColumn* AColumn);
  // Sets a record's value of AField, just set, on the class keys that
  // read the same dataset field (see TrkBandGridController::SetValue).
  void KeepClassKeysInStep(Integer ARecordIndex, TvqCustomDataField* AField);
 private:
  std::vector<TBSKey> FBSKeys;
  std::array<TOwned<TStringList>, BasicTypeCount> FBasicFilterList;
  std::vector<TOwned<TStringList>> FBSFilterList;
  std::vector<std::unique_ptr<TFilterItem>> FFilterItems;

  // ---- views (rkgridsclassFenZhu.cpp) ----
  // What a shown view took from the grid, given back by every drop of it.
  void RestoreAfterView();
  void BindOwnDataSet();
  void ResortFirstColumn();
  bool AskViewLevel(bool AIsFenZhu, TBasicType AKind, bool ASection, bool AAskLevel, Integer AMergeMode,
                    TFenLevel& ALevel, bool& ATree);
  void CollectSourceColumns(TDataSetPlus* AEngine, bool AIsFenZhu, bool ABs, TBasicType AKind,
                            const TGridFieldType& AField);
  TvqCustomStdColumn* TreeKeyColumn() const;
  String TreeKeyOf(TgaColumn* AColumn, Integer ARecordIndex);
  void AddMarkerColumn(const char* ACaption, const char* AName);

  TvqMemDataset* FDataSetFenZhu = nullptr;  // owned (component)
  bool FTreeCoal = false;
  bool FIsDoingFenZhuHeBing = false;
  TgaDBGridOptions FPreOptions;
  bool FViewOptionsSaved = false;
  bool FDevSetCanSort = false;
  std::vector<TgaColumn*> FBasicColumn;
  std::vector<TgaColumn*> FNumberColumn;
  TOwned<TMemoryStream> FBakFilters;
  bool FPreShowFooter = false;
  bool FPreExpand = false;
  TBasicType FPreBasicType = TBasicType::btNo;
  bool FTreeShown = false;
  TDateSectionData* FDateSection = nullptr;  // owned (component)
  TOwned<TIntSectionData> FVchtypeSection;
  TOwned<TOneFavorite> FCurOperStack;
  TOneFavorite* FDoingFavorite = nullptr;
  TOwned<TModuleFavorites> FFavorites;
  String FTreeKeyField;
  TgaColumn* FFenColorColumn = nullptr;
  void CreateViewObjects();
  void SetViewModule(Integer AModule);
  TvqCustomStdColumn* ColumnOfEntry(const TGridFieldType& AField) const;
  bool IsSumRecord(Integer ARecordIndex);
 public:
  // Drops a shown view's state before new rows are bound.
  void DropViewForNewBinding();
};

// ------------------------------------------------------------------ the product grid

// "Ctrl+F", "Shift+Alt+F2", ... as a menu shortcut (TShortCut); 0 for a
// text that names no key.
TShortCut TextToShortCut(const String& AText);

class TVmRkBandGrid;
using TChangeSelectStatusEvent = Delegate<void(TObject* Sender, Integer ARow, bool ASelecting, bool& ACanChange)>;
using TFilteColInGridGroupEvent = Delegate<void(TObject* Sender, TgaColumn* AColumn, bool& AAccept)>;
// The group-summary dialog for a grid; set by the dialog's unit. While it
// is unset the grid offers no "分类汇总" command.
using TShowGridGroupProc = void (*)(TVmRkBandGrid* AGrid, TNotifyEvent AOnShow);
extern constinit TShowGridGroupProc ShowGridGroupProc;

// The business grid of the plug-in's forms: a tick column, typed reads and
// a write of cells by field name guarded against sum rows, the locate and
// filter keys, colour columns and the group-summary command. Every optional
// command group of the menu is switched on.
//
// Rows: a negative row means the current row; a row past the end is a
// range error (ERangeError) and nothing is written.
class TVmRkBandGrid : public TRkBandGrid {
 public:
  explicit TVmRkBandGrid(TComponent* AOwner);
  void AfterConstruction() override;

  // ---- overrides ----
  void DrawColumnCell(TgaDrawColumnCellArgs* AArgs) override;
  using TRkBandGrid::GetCellValue;
  Variant GetCellValue(TgaColumn* AColumn, Integer ARowIndex) override;
  void InitGridData() override;
  void DblClick() override;

  // ---- the tick column ----
  TvqCustomStdColumn* AddSelectCol(const String& ACaption);
  bool RowSelected(Integer ARow);
  void SetRowSelected(Integer ARow, bool AValue);
  void SelectOneRow(Integer ARow);
  virtual bool DoCheckCanChangeSelect(Integer ARow, bool ASelecting);
  TvqCustomStdColumn* SelectCol() const { return FSelectCol; }
  bool UseDefaultSelectEvent() const { return FUseDefaultSelectEvent; }
  void SetUseDefaultSelectEvent(bool v) { FUseDefaultSelectEvent = v; }

  // ---- cells by field name ----
  // Ends the caller's operation on an empty grid (EAbort); on a sum row or
  // while rows are merged raises "当前行是在合并情况下，不能执行您的操作" with
  // ARaiseOnSumRow, else ends silently.
  void CheckIsDataRow(Integer ARow, bool ARaiseOnSumRow);
  Integer GetColIntValue(const String& ADBName, Integer ARow);
  Integer GetColIntValueNotCheck(const String& ADBName, Integer ARow);
  double GetColNumericValue(const String& ADBName, Integer ARow);
  String GetColStrValue(const String& ADBName, Integer ARow);
  String GetColStrText(const String& ADBName, Integer ARow);
  using TRkBandGrid::SetCellValue;
  void SetCellValue(const String& ADBName, Integer ARow, const Variant& AValue);
  bool IsEmpty() { return GetDataRowCount() == 0; }
  // A form's own command at the top of the grid's menu.
  using TRkBandGrid::AddPopMenuItem;
  TMenuItem* AddPopMenuItem(const String& ACaption, TNotifyEvent AOnClick);

  // ---- keys ----
  bool IsShortCut(TMessage& message);
  // The menu items "过滤(&G)" and "定位(&L)" show them.
  TShortCut FilterShortCut() const { return FFilterShortCut; }
  void SetFilterShortCut(TShortCut v);
  TShortCut FindShortCut() const { return FFindShortCut; }
  void SetFindShortCut(TShortCut v);

  // ---- colours, names, group summary ----
  TgaColumn* FontColorCol() const { return FFontColorCol; }
  TgaColumn* BackColorCol() const { return FBackColorCol; }
  bool HasColorCol() const { return FHasColorCol; }
  bool hideFullName() const { return FhideFullName; }
  void SethideFullName(bool v) { FhideFullName = v; }
  bool HaveGridGroup() const { return FHaveGridGroup; }
  void SetHaveGridGroup(bool v);
  TMenuItem* GridGroupItem() const { return FGridGroupAction; }

  TChangeSelectStatusEvent OnChangeSelectStatus;
  TNotifyEvent OnRKShow;
  TNotifyEvent OnGridGroupPrint;
  TFilteColInGridGroupEvent OnFilteColInGridGroupEvt;

 protected:
  void KeyDown(Word& key, TShiftState shift) override;
  void Dispatch(TMessage& message) override;

 private:
  // The row a reader means: ARow, or the current row when negative (-1
  // when there is none); a range error past the end.
  Integer ResolveRow(Integer ARow);
  void GridGroupClick(TObject* Sender);
  void UpdateGridGroupItem();
  void ForgetColumn(TgaColumn* AColumn) override;

  TgaColumn* FBackColorCol = nullptr;
  TvqCustomStdColumn* FSelectCol = nullptr;
  TShortCut FFilterShortCut = 0;
  TShortCut FFindShortCut = 0;
  bool FUseDefaultSelectEvent = false;
  bool FhideFullName = false;
  TMenuItem* FGridGroupAction = nullptr;  // owned by the menu
  bool FHaveGridGroup = false;
  TgaColumn* FFontColorCol = nullptr;
  bool FHasColorCol = false;
};

// The tick texts: False "", True "√".
extern constinit const char* const arySTRSELECT[2];
