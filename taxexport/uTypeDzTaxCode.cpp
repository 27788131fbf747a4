/*
 * Lets the user edit a tax code per dosage form in a grid and writes the grid back to the host
 * table TypeCompareTax. The registered builder creates the controls and wires their events;
 * FormCreate then defines the columns and binds FData, filled by a host procedure, to the grid.
 * Edits stay in the grid until the save button turns each row into SQL text and runs it. The modal
 * result carries the outcome back to ShowTypeDzTaxCode.
 */
#include "taxexport/uTypeDzTaxCode.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "plugin/VmSSCOMM.h"
#include "taxexport/fmInputBox_t.h"
#include "taxexport/uPtypeDz.h"

using enum TFieldsList;

namespace {

// Makes an SQL string literal: a'b becomes 'a''b', and an empty text becomes ''. Going byte by
// byte does not split a GBK character, as its second byte is 0x40 or above and so cannot equal the
// quote (0x27).
String Quoted(const String& s) {
  String out = "'";
  for (char c : s) {
    out += c;
    if (c == '\'') out += c;
  }
  return out + "'";
}

}  // namespace

// The delete comes first, so a type already in the table is replaced and a new one is simply
// added. If two grid rows share a type, the later row's code is the one that remains.
String TypeCompareTaxSQL(const String& AType, const String& ATaxCode) {
  return " delete TypeCompareTax where Type = " + Quoted(AType) + " " +
         "insert into TypeCompareTax (Type,TaxCode) values ( " + Quoted(AType) + " , " + Quoted(ATaxCode) + " ) ";
}

TTypeDzTaxCode::TTypeDzTaxCode(TComponent* AOwner) : TParentForm(AOwner) {}

void TTypeDzTaxCode::Build(TReader& r, TComponent* root) {
  auto* f = static_cast<TTypeDzTaxCode*>(root);
  f->SetCaption("商品税务编码设置(剂型-税务编码)");
  f->SetWidth(731);
  f->SetHeight(511);
  f->Font()->SetName("宋体");
  f->Font()->SetSize(9);
  f->Font()->SetCharset(GB2312_CHARSET);
  f->OnCreate = TNotifyEvent(f, &TTypeDzTaxCode::FormCreate);
  f->OnDestroy = TNotifyEvent(f, &TTypeDzTaxCode::FormDestroy);

  f->MainGrid = r.Read<TVmRkBandGrid>("MainGrid");
  f->MainGrid->SetParent(f);
  f->MainGrid->SetAlign(TAlign::alClient);
  TVmRkBandGrid* g = f->MainGrid;
  PtypeDzParts::SetUpGrid(g);
  g->OnDblClick = TNotifyEvent(f, &TTypeDzTaxCode::MainGridDblClick);

  f->RkPanel1->SetBevelOuter(TBevelCut::bvLowered);
  f->Label1 = r.Read<TLabel>("Label1");
  f->Label1->SetParent(f->RkPanel1);
  f->Label1->SetBounds(8, 14, 420, 12);
  f->Label1->SetCaption("注意：为了简化商品信息设置税务分类编码，这里只提供按商品中的剂型设置");
  f->TypeSet = r.Read<TVmGRkBitbtn>("TypeSet");
  f->TypeSet->SetParent(f->RkPanel1);
  f->TypeSet->SetBounds(540, 8, 75, 25);
  f->TypeSet->SetCaption("保存");
  f->TypeSet->OnClick = TNotifyEvent(f, &TTypeDzTaxCode::TypeSetClick);
  f->Button1 = r.Read<TVmGRkBitbtn>("Button1");
  f->Button1->SetParent(f->RkPanel1);
  f->Button1->SetBounds(626, 8, 75, 25);
  f->Button1->SetCaption("取消");
  f->Button1->SetCancel(true);
  f->Button1->OnClick = TNotifyEvent(f, &TTypeDzTaxCode::Button1Click);
}

void TTypeDzTaxCode::FormCreate(TObject* Sender) {
  TParentForm::FormCreate(Sender);
  // Must exist before LoadData, which fills it and hands it to the grid. It has no owner
  // component; FData alone frees it.
  FData.reset(Create<TClientDataSet>(nullptr));
  IniGrid();
  InitVchGridClass(MainGrid);
  LoadData();
}

void TTypeDzTaxCode::FormDestroy(TObject*) {
  // The grid lets go of the dataset before it is freed, so it keeps no pointer to a destroyed
  // object.
  MainGrid->SetDataSet(nullptr);
  FData.reset();
}

void TTypeDzTaxCode::IniGrid() {
  MainGrid->ClearAllField();
  MainGrid->AddField(flNInt, "BillID", "BillID", 0, false, "", false);
  MainGrid->AddField(flNMemo, "剂型/型号", "Type", 150, true, "", false);
  MainGrid->AddField(flNMemo, "税务代码", "TaxCode", 200, true, "", false);
  MainGrid->InitGridData();
  InitVchGridClass(MainGrid);
  // The type is the key TypeSetClick deletes and inserts by; editing it here would leave the old
  // type's row in the table.
  if (TgaColumn* c = MainGrid->FindColumnByField("Type")) c->SetReadOnly(true);
  if (TgaColumn* c = MainGrid->FindColumnByField("TaxCode")) c->SetReadOnly(false);
}

void TTypeDzTaxCode::LoadData() {
  OpenProcByNameRaise("vq_QueryTypeCompareTax", {}, {}, FData.get());
  MainGrid->SetDataSet(FData.get());
}

void TTypeDzTaxCode::MainGridDblClick(TObject*) {
  if (MainGrid->IsEmpty()) return;
  const String code = InputBoxShow1("编码输入", MainGrid->GetColStrValue("TaxCode", -1));
  // An empty answer leaves the cell as it was, so this dialog cannot clear a code.
  if (code.empty()) return;
  MainGrid->SetCellValue("TaxCode", -1, Variant(code));
}

void TTypeDzTaxCode::TypeSetClick(TObject*) {
  const Integer rows = MainGrid->GetDataRowCount();
  for (Integer i = 0; i < rows; ++i) {
    const String type = MainGrid->GetColStrText("Type", i);
    // Blanks name no dosage form: the host refuses such a statement, and
    // the rows after it would never be saved.
    if (Trim(type).empty()) continue;
    // An empty code is not skipped: the row is written with '' as its TaxCode.
    const String code = MainGrid->GetColStrText("TaxCode", i);
    if (ExecuteSQL(GBKToWide(TypeCompareTaxSQL(type, code)))) continue;
    // The rows before this one are saved; this one and the rest stay in
    // the grid for another try.
    const String reason = WideToGBK(VmMainintf->LastError());
    ::ShowError(Format("剂型“%s”的税务编码未能保存：%s", {type, reason}), "错误");
    return;
  }
  SetModalResult(mrOk);
}

void TTypeDzTaxCode::Button1Click(TObject*) { SetModalResult(mrCancel); }

bool ShowTypeDzTaxCode() {
  // True only when TypeSetClick got through every row; cancelling after a failed row gives false,
  // even though earlier rows are saved.
  TOwned<TTypeDzTaxCode> form(Create<TTypeDzTaxCode>(nullptr));
  return form->ShowModal() == mrOk;
}

void uTypeDzTaxCodeInitialize() {
  RegisterMetaClass<TTypeDzTaxCode, TParentForm>("TTypeDzTaxCode");
  RegisterFormBuilder(ClassOf<TTypeDzTaxCode>(), &TTypeDzTaxCode::Build);
}
