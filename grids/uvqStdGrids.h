// The standard grid: a data-bound grid that keeps its own rows in its
// controller's record storage, can be filled cell by cell from code, and
// in bill mode keeps a minimum number of editable rows. Every business
// grid derives from it.
#pragma once

#include "foundation/uvqConsts.h"
#include "grids/uvqDbGrids.h"


enum class TvqStdGridChange : uint8_t { sdCheckMinRowCount, sdFocusedRowChanged };
using TvqStdGridChanges = Set<TvqStdGridChange, 8>;

// A per-cell appearance kept as the storage tag of a cell; zero or empty
// members leave the cell's look unchanged in that respect.
struct TvqFont {
  TColor Color = 0;
  Integer Size = 0;
  TFontStyles Style;
  String Name;  // at most 30 bytes: set it through SetName
  // Keeps at most 30 bytes of AName, never half of a double-byte character.
  void SetName(const String& AName);
};
struct TvqCanvas {
  TColor Color = 0;
  TvqFont Font;
};

class TvqCustomStdGrid;
class TvqCustomStdColumn;

class TvqSelectCellArgs : public TObject {
 public:
  TvqSelectCellArgs(TgaColumn* AColumn, Integer ARowIndex) : FColumn(AColumn), FRowIndex(ARowIndex) {}
  TgaColumn* Column() const { return FColumn; }
  Integer RowIndex() const { return FRowIndex; }

 private:
  TgaColumn* FColumn;
  Integer FRowIndex;
};
using TvqSelectCellEvent = Delegate<void(TvqCustomStdGrid* Sender, TvqSelectCellArgs* Args)>;

class TvqCustomStdColumn : public TgaColumn {
 public:
  explicit TvqCustomStdColumn(TCollection* ACollection);

  bool CanModify() override;
  bool GetVisible() override;
  void SetField(TField* Value) override;
  // A computed column keeps its texts beside its values.
  bool TextStoredField() override { return TgaColumn::TextStoredField() || GetValueExpr() != nullptr; }

  TFieldType GetFieldType();
  TFieldType FieldType() { return GetFieldType(); }
  void SetFieldType(TFieldType Value);
  Integer FieldLength() const { return FFieldLength; }
  void SetFieldLength(Integer Value) { FFieldLength = Value; }
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer Value) { FPrecision = Value; }
  bool totalDoExpression() const { return FtotalDoExpression; }
  void SettotalDoExpression(bool Value) { FtotalDoExpression = Value; }
  TvqCustomStdGrid* GetGrid();

 private:
  Integer FFieldLength = 0;
  Integer FPrecision = 0;
  bool FtotalDoExpression = false;
  TFieldType FFieldType = TFieldType::ftUnknown;
};

class TvqCustomStdColumns : public TgaDBGridColumns {
 public:
  using TgaDBGridColumns::TgaDBGridColumns;
  using TgaDBGridColumns::Add;
  using TgaDBGridColumns::Delete;
  TvqCustomStdColumn* Add(const String& AName, const String& AFieldName, TFieldType AFieldType, Integer AWidth,
                          bool AVisible);
  void Delete(TvqCustomStdColumn* AColumn);
  void MoveAfter(TvqCustomStdColumn* AColumn, TvqCustomStdColumn* AAfterColumn);
  TvqCustomStdColumn* GetColumn(Integer AIndex) const {
    return static_cast<TvqCustomStdColumn*>(TgaDBGridColumns::GetColumn(AIndex));
  }
};

class TvqStdGridController;
class TvqStdGridDataProvider;

// A column's data field: its storage values belong to the grid, bound to a
// dataset field or not; only the controller's own fields are internal.
class TvqStdDbDataField : public TgaDbDataField {
 public:
  using TgaDbDataField::TgaDbDataField;
  bool IsValueDefInternal() override { return IsInternal(); }
};

// The link to a dataset handed to the grid: the dataset only supplies the
// rows when it is loaded; later changes are merely noted.
class TvqStdDbDataLink : public TvqDBDataLink {
 public:
  using TvqDBDataLink::TvqDBDataLink;
  TvqStdGridDataProvider* GetProvider() const;

 protected:
  void DataSetChanged() override { NoteDatasetChanged(); }
  void DataSetScrolled(Integer /*ADistance*/) override {}
  void EditingChanged() override { NoteDatasetChanged(); }
  void LayoutChanged() override { NoteDatasetChanged(); }
  void RecordChanged(TField* /*AField*/) override { NoteDatasetChanged(); }
  void UpdateData() override { NoteDatasetChanged(); }

 private:
  void NoteDatasetChanged();
};

// The provider over the grid's own storage: it keeps its own edit state,
// whatever a dataset shown by the grid does, and writes typed values
// straight into the controller's records.
class TvqStdGridDataProvider : public TgaDbGridDataProvider {
 public:
  using TgaDbGridDataProvider::TgaDbGridDataProvider;
  TvqStdGridController* GetDataController() const;
  TDataSetState EditState() const { return FEditState; }

  void Append() override;
  bool CanDelete() override;
  bool CanInitEditing(Integer ARecordIndex) override;
  bool CanModify() override { return true; }
  void Cancel() override;
  void Delete() override;
  void Edit() override;
  bool IsEditing() override;
  bool IsInserting() override { return FEditState == TDataSetState::dsInsert; }
  void MoveBy(Integer ADistance) override { DataScrolled(ADistance); }
  void Post() override;
  void ResetEditing() override;
  bool SetEditValue(Integer ARecordIndex, TvqCustomDataField* AField, const Variant& AValue,
                    TvqDataEditValueSource AEditValueSource) override;
  void SetModified() override { FModified = true; }
  bool IsModified() override { return FModified; }
  TvqDBDataLinkClass GetDataLinkClass() override;
  bool GetUseRecnoChangeFocuse() override { return false; }

 private:
  TDataSetState FEditState = TDataSetState::dsBrowse;
  bool FInAppend = false;
};

// The standard grid's controller: always active, records pass through the
// grid's filter hook, and its storage is the grid's own.
class TvqStdGridController : public TgaDbGridDataController {
 public:
  using TgaDbGridDataController::TgaDbGridDataController;
  bool GetActive() override { return true; }
  bool IsFilterRecord() override { return true; }
  bool FilterRecordReads(TvqCustomDataField* AField) override;
  bool IsKeyNavigation() override { return false; }
  TvqCustomDataFieldClass GetFieldClass() override;
  TvqCustomDataProviderClass GetProviderClass() override;
  TvqStdGridDataProvider* GetProvider() const;
  void CheckBrowseMode() override;
  bool TryFocusRecord(Integer ARecordIndex) override;
  void DeleteRecords(std::vector<Integer> AList) override;
  // New and deleted records update the row list in place: a grid filled
  // row by row from code must not refilter all its rows for each one.
  void DataChanged(TvqDataChange AKind, Integer AItemIndex, Integer ARecordIndex) override;
  void DoProcessDHChanges(TvqDHDataChanges AChanges) override;
  void DoUpdateRecord(Integer ARecordIndex) override;
  void LoadStorage() override;
  bool DatasetChanged() const { return FDatasetChanged; }
  void SetDatasetChanged(bool Value) { FDatasetChanged = Value; }

 private:
  bool FDatasetChanged = false;
};

// The editor's view of the standard grid.
class TvqCustomStdGridView : public TgaCustomDbGridView {
 public:
  using TgaCustomDbGridView::TgaCustomDbGridView;
  void SetEditKeyValue(const Variant& AValue) override { TgaCustomDbGridView::SetEditKeyValue(AValue); }
};

class TvqCustomStdGrid : public TgaCustomDBGrid {
 public:
  explicit TvqCustomStdGrid(TComponent* AOwner);
  void AfterConstruction() override;
  void BeforeDestruction() override;
  ~TvqCustomStdGrid() override;

  // ---- columns ----
  TvqCustomStdColumns* Columns() const { return static_cast<TvqCustomStdColumns*>(TgaCustomDBGrid::Columns()); }
  TvqCustomStdColumns* GetColumns() const { return Columns(); }
  TvqCustomStdColumn* GetVisibleColumns(Integer AIndex);
  TvqStdGridController* DataController() const {
    return static_cast<TvqStdGridController*>(TgaCustomDBGrid::DataController());
  }
  TvqCustomStdColumn* GetSelectedColumn();
  TvqCustomStdColumn* SelectedColumn() { return GetSelectedColumn(); }
  void SetSelectedColumn(TvqCustomStdColumn* AColumn);

  // ---- options, dataset, bill mode ----
  void SetOptions(TgaDBGridOptions Value) override;
  using TgaCustomDBGrid::SetOptions;
  TDataSet* GetDataset();
  TDataSet* Dataset() { return GetDataset(); }
  virtual void SetDataset(TDataSet* Value);
  bool IsEditable();
  virtual Integer GetMinRowCount() { return MinRowCount(); }
  void SetMinRowCount(Integer Value) override;
  bool IsVchGrid() const { return FIsVchGrid; }
  void SetIsVchGrid(bool Value);
  bool CheckIsActive() override;
  void BeforeActiveChanged(bool AActive) override;
  void SetColumnAttributes() override;
  virtual void ClearData();
  bool ReadOnlyDataset() const { return FReadOnlyDataset; }
  void BeginLockLayout() override;
  void EndLockLayout() override;

  // ---- rows and indexes ----
  Integer GetRowCount() { return GetDataRowCount(); }
  Integer RowCount() { return GetRowCount(); }
  Integer GetRowIndex();
  Integer RowIndex() { return GetRowIndex(); }
  void SetRowIndex(Integer Value);
  Integer RowIndexToBackIndex(Integer ARowIndex);
  Integer GetBandIndex(Integer ARowIndex) { return RowIndexToBackIndex(ARowIndex); }
  Integer BackIndexToRowIndex(Integer ARecordIndex);
  bool CanAppendRow();
  Integer AppendRow(Integer ACount);
  void CheckSetRowIndex(Integer ARowIndex);
  void CheckGridMinRowCount();

  // ---- cell values ----
  virtual Variant GetBackCellValue(TgaColumn* AColumn, Integer ARecordIndex);
  virtual void SetBackCellValue(TgaColumn* AColumn, Integer ARecordIndex, const Variant& AValue);
  void SetCellValue(TgaColumn* AColumn, Integer ARowIndex, const Variant& AValue);
  virtual void ClearRowData(Integer ARowIndex);
  void SetCurEditValueText(TgaColumn* AColumn, const Variant& AValue, const String& AText) override;
  bool RecordIsBlank(Integer ARecordIndex) override;
  virtual void DoFilterRecord(Integer /*ARecordIndex*/, bool& /*AAccept*/) {}
  // Whether DoFilterRecord may read AField's values: this class's accepts
  // every record.
  virtual bool FilterRecordReads(TvqCustomDataField* AField);

  // ---- editing through the edit buffer ----
  TField* GetEditField(TgaColumn* AColumn) override;
  bool CanEditAcceptKey(char Key) override;
  TField* GetEditBufferField(TgaColumn* AColumn);
  TDataSet* EditBufferDataset() const { return FEditBufferDataset; }
  TDataSet* CreateInternalDataset(TDataSet* ASourceDataSet);
  String GetEditCellText(TgaColumn* AColumn) override;
  void SetEditValue(TgaColumn* AColumn, const String& AText) override;

  // ---- cell canvases (kept as the storage's cell tags) ----
  TvqCanvas* GetCellCanvas(TgaColumn* AColumn, Integer ARowIndex);
  void DrawColumnCell(TgaDrawColumnCellArgs* AArgs) override;

  // ---- events ----
  TvqSelectCellEvent OnSelectCell;
  bool SelectCell(Integer ACol, Integer ARow) override;
  virtual void DoSelectColumnCell(TgaColumn* AColumn, Integer ARowIndex);
  virtual void DoKillFocus() {}
  void PostStdGridChange(TvqStdGridChanges AChanges);
  TvqStdGridChanges PendingStdGridChanges() const { return FGridChanges; }
  bool StdGridChanging() const { return FGridChanging; }

 protected:
  TgaDBGridColumns* CreateColumns() override;
  TgaColumnClass GetColumnClass() override;
  TgaDbGridDataController* CreateDataController() override;
  void KeyPress(char& Key) override;
  void AfterUpdateFields() override;
  void DoUpdateFocusedRowChangedInfo(TvqFocusedRowChangedInfo* AInfo) override;
  void CreateWindowHandle(const TCreateParams& params) override;
  void DestroyWindowHandle() override;
  void Dispatch(TMessage& Message) override;
  void DoExit() override;

 private:
  void CheckCreateDataset();
  void CheckFocusedRowChanged();
  void CMStdGridChange();
  void DoFreeCellCanvas(TvqValueDef* Sender, void* ATag);
  friend class TvqStdGridController;  // knows the filter hook as the grid's own
  void DoDataFilterRecord(TvqCustomDataController* Sender, Integer ARecordIndex, bool& Accept);

  TDataSet* FBackupDataset = nullptr;
  TDataSet* FEditBufferDataset = nullptr;  // owned
  bool FGridChanging = false;
  TvqStdGridChanges FGridChanges;
  TDataSource* FInternalDataSource = nullptr;  // owned
  bool FIsVchGrid = false;
  Integer FLastRowIndex = -1;
  bool FReadOnlyDataset = false;
  bool FDestroying = false;
};
