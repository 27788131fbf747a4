// uvqDbEditer: the in-place editor of the data-bound grid and its null
// view. The editor adds to the list editor a key value with the text shown
// for it and the character filters of the field types: numeric entry
// (sign only in front, one decimal point, no exponent) and, when the grid
// allows it, the characters of an arithmetic expression.
#pragma once

#include "grids/uvqDbGrids.h"

// The view of a data editor without host: nothing can be modified, the
// pick list is its own empty list.
class TgaEmptyDbGridView : public TInterfacedObject, public IgaCustomDbGridView {
 public:
  ~TgaEmptyDbGridView() override;

  void DblClick() override {}
  bool Focused() override { return false; }
  HWND GetHwnd() override { return 0; }
  void KeyDown(Word&, TShiftState) override {}
  void KeyPress(char&) override {}
  void KeyUp(Word&, TShiftState) override {}
  bool UseRightToLeftAlignment() override { return false; }
  void WndProc(TMessage&) override {}
  bool CanEditAcceptKey(char) override { return true; }
  bool CanEditModify() override { return true; }
  bool ControlEditor() override { return false; }
  bool ForwardMovement() override { return false; }
  Integer GetCol() override { return 0; }
  Integer GetEditLimit() override { return -1; }
  String GetEditMask(Integer, Integer) override { return String(); }
  TgaEditStyle GetEditStyle(Integer, Integer) override { return TgaEditStyle::gesSimple; }
  String GetEditText(Integer, Integer) override { return String(); }
  Integer GetRow() override { return 0; }
  void KeyEvent(Word&, TShiftState) override {}
  void SetEditText(Integer, Integer, const String&) override {}
  void UpdateText() override {}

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
  void Dispatch(TMessage& message) override;

 protected:
  ComPtr<IgaGridView> CreateEmptyGridView() override;
  void DblClick() override;
  void UpdatePickListHeight() override;
  void UpdateDisplayValue();
  void UpdateDisplayText();

 private:
  TAlignment FAlignment = TAlignment::taLeftJustify;
  bool FCanInputExpr = false;
  String FDisplayValue;
  Variant FKeyValue;
  // The key held when the list dropped down: a close without accepting
  // goes back to it.
  Variant FDropDownKeyValue;
};
