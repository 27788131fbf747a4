// uvqDbEditer: the in-place editor of the data-bound grid, its null view
// and the data link both use to follow a dataset. The editor adds to the
// list editor a key value with the text shown for it, a second drop-down
// (a lookup list over a lookup dataset) and the character filters of the
// field types: numeric entry (sign only in front, one decimal point, no
// exponent) and, when the grid allows it, the characters of an arithmetic
// expression. Hosted in a data grid it takes its column's pick list,
// lookup binding and mask through the grid view; without a host it binds
// itself to a field through its own two data links.
#pragma once

#include "grids/uvqDbGrids.h"
#include "platform/ui/DBCtrls.h"

// A data link that reports to two events: the dataset's data changed
// (OnDatasetChanged) and its fields may have changed (OnFieldsChanged).
// Lookup columns and the editor's standalone binding use it.
class TgaLookupSourceLink : public TDataLink {
 public:
  TgaLookupSourceLink();
  void Reset() { RecordChanged(nullptr); }

  TNotifyEvent OnDatasetChanged;
  TNotifyEvent OnFieldsChanged;

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;
};

// The view of a data editor without host: nothing can be modified, the
// pick list is its own empty list.
class TgaEmptyDbGridView : public TgaEmptyGridViewOf<IgaCustomDbGridView> {
 public:
  ~TgaEmptyDbGridView() override;

  bool CanModify() override { return false; }
  void EditButtonClick() override {}
  Integer GetDropDownRows() override { return 0; }
  TStrings* GetPickList() override;
  bool GetReadOnly() override { return false; }
  void UninitDataList() override {}
  void InitDataList() override {}
  void SetEditKeyValue(const Variant&) override {}
  void UpdateEditorContents() override {}

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

 private:
  TStringList* FPickList = nullptr;  // owned, made on first request
};

// The data-bound grid's in-place editor.
class TgaDBGridInplaceEdit : public TgaInplaceListEdit {
 public:
  explicit TgaDBGridInplaceEdit(TComponent* AOwner);
  void BeforeDestruction() override;

  IgaCustomDbGridView* GridView();
  bool CanInputExpr() const { return FCanInputExpr; }
  void SetCanInputExpr(bool AValue) { FCanInputExpr = AValue; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment AValue) { FAlignment = AValue; }
  const Variant& KeyValue() const { return FKeyValue; }
  void SetKeyValue(const Variant& AValue);
  const String& DisplayValue() const { return FDisplayValue; }

  // Whether the key may be typed into a value of that field type here: the
  // field class's own characters, then the numeric or expression filter.
  bool IsValidChar(TFieldType ADataType, char AKey);
  // The characters of an arithmetic expression (no comma).
  static bool IsExprCharInput(char AKey);
  // Sign only in front, one decimal point, no exponent; the text the key
  // replaces (the selection) does not count.
  bool IsNumericCharInput(char AKey, TFieldType ADataType);

  void CloseUp(bool AAccept) override;
  void DropDown() override;
  void UpdateContents() override;
  virtual bool CanModify();
  // Finds the key in the lookup dataset (which then stands on it); False
  // for a Null key, a closed dataset or a search that fails.
  virtual bool LocateKey(Variant& AKeyValue);
  // Makes the lookup list (hidden, owned by the editor) when there is none.
  virtual void CreatePopupList();
  // Makes the lookup list the drop-down (made first when needed).
  void ActivateDataList();
  virtual void UpdateDataFields(TObject* Sender);
  void DataChanged(TObject* Sender);
  void Dispatch(TMessage& message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // The lookup list and whether it is the drop-down. The grid view binds
  // the list between a drop-down and its close.
  TPopupDataList* DataList() const { return FDataList; }
  bool UseDataList() const { return FUseDataList; }
  void SetUseDataList(bool AValue) { FUseDataList = AValue; }

  // The standalone binding: the edited field (DataSource, DataField) and
  // the lookup (ListSource with KeyField and ListField). The links are
  // made on first use.
  TgaLookupSourceLink* DataLink();
  TgaLookupSourceLink* ListDataLink();
  TDataSource* DataSource() const { return FDataLink ? FDataLink->DataSource() : nullptr; }
  void SetDataSource(TDataSource* AValue);
  const String& DataField() const { return FDataField; }
  void SetDataField(const String& AValue);
  TDataSource* ListSource() const { return FListDataLink ? FListDataLink->DataSource() : nullptr; }
  void SetListSource(TDataSource* AValue);
  const String& KeyField() const { return FKeyField; }
  void SetKeyField(const String& AValue);
  const String& ListField() const { return FListField; }
  void SetListField(const String& AValue);
  TField* DataDbField() const { return FDataDbField; }
  TField* MasterField() const { return FMasterField; }
  TField* KeyDbField() const { return FKeyDbField; }
  TField* ListDbField() const { return FListDbField; }

 protected:
  ComPtr<IgaGridView> CreateEmptyGridView() override;
  void DblClick() override;
  void UpdatePickListHeight() override;
  // Painting asks whether the button is live: that question must not put
  // the record into editing the way a change of the text does.
  bool EditCanModify() override;
  void PaintWindow(HDC dc) override;
  void KeyPress(char& Key) override;
  void UpdateDisplayValue();
  void UpdateDisplayText();
  void UpdateDataFromListSource();

 private:
  // The link in ALink, made on first use.
  TgaLookupSourceLink* Link(TgaLookupSourceLink*& ALink);
  // Binds ALink to AValue, moving the free notification with it.
  void SetLinkSource(TgaLookupSourceLink*& ALink, TDataSource* AValue);
  void UpdateDatasourceDataField();
  void UpdateKeyListDbField();
  void SetFocused(bool AValue);
  void CMEnter(TMessage& message);
  void CMExit(TMessage& message);

  TAlignment FAlignment = TAlignment::taLeftJustify;
  bool FCanInputExpr = false;
  TField* FDataDbField = nullptr;
  String FDataField;
  TgaLookupSourceLink* FDataLink = nullptr;  // owned, made on first use
  TPopupDataList* FDataList = nullptr;       // owned by the editor as a component
  String FDisplayValue;
  bool FFocused = false;
  Variant FKeyValue;
  TField* FKeyDbField = nullptr;
  String FKeyField;
  TgaLookupSourceLink* FListDataLink = nullptr;  // owned, made on first use
  TField* FListDbField = nullptr;
  String FListField;
  TField* FMasterField = nullptr;
  bool FUseDataList = false;
  // The key held when the list dropped down: a close without accepting
  // goes back to it.
  Variant FDropDownKeyValue;
  bool FPainting = false;
};
