// uTypeDzTaxCode: the editor of the host table TypeCompareTax, which maps
// a product's dosage form to its tax classification code, opened from the
// export form's "商品税务分类编码设置".
//
// A double click on a row asks for a new code; "保存" rewrites every row
// with a type that is more than blanks (a delete and an insert of the same
// type) through the host's SQL. Each statement's answer is checked: the
// first that fails is named with its type and the host's reason, and the
// dialog stays open with the edits (the rows before it are saved).
#pragma once

#include "bizgrid/rkgridsclass.h"
#include "platform/db/ClientDataSet.h"
#include "taxexport/UYbParentForm.h"

class TLabel;

class TTypeDzTaxCode : public TParentForm {
 public:
  explicit TTypeDzTaxCode(TComponent* AOwner);

  TVmRkBandGrid* MainGrid = nullptr;
  TLabel* Label1 = nullptr;
  TVmGRkBitbtn* TypeSet = nullptr;
  TVmGRkBitbtn* Button1 = nullptr;
  TClientDataSet* FDataSet() const { return FData.get(); }

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void IniGrid();
  void LoadData();
  void MainGridDblClick(TObject* Sender);
  void TypeSetClick(TObject* Sender);
  void Button1Click(TObject* Sender);

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  TOwned<TClientDataSet> FData;
};

// The statement pair that saves one row: the type and the code quoted,
// single quotes doubled.
String TypeCompareTaxSQL(const String& AType, const String& ATaxCode);

// Opens the editor modally and frees it; true after a save.
bool ShowTypeDzTaxCode();

void uTypeDzTaxCodeInitialize();
