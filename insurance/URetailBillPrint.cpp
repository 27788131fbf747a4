/*
 * Asks for a retail bill number in a small modal dialog and hands the typed text back to the
 * caller. Build lays out the edit and the two buttons, whose handlers do no more than set the
 * modal result that ends ShowModal. ShowRetailBillPrintForm then reads the edit itself, so the
 * text travels through the control and not through a field of the form.
 */
#include "insurance/URetailBillPrint.h"

TRetailBillPrint::TRetailBillPrint(TComponent* AOwner) : TParentForm(AOwner) {}

void TRetailBillPrint::Build(TReader& r, TComponent* root) {
  auto* f = static_cast<TRetailBillPrint*>(root);
  f->SetCaption("零售小票打印");
  f->SetBorderStyle(TFormBorderStyle::bsDialog);
  f->SetClientWidth(306);
  f->SetClientHeight(86);
  f->SetPosition(TPosition::poDesktopCenter);
  // The base form's panel carries the controls and fills the form.
  f->RkPanel1->SetAlign(TAlign::alClient);
  TWinControl* p = f->RkPanel1;

  f->VmGRkBitbtn1 = r.Read<TVmGRkBitbtn>("VmGRkBitbtn1");
  f->VmGRkBitbtn1->SetParent(p);
  f->VmGRkBitbtn1->SetBounds(128, 50, 75, 25);
  f->VmGRkBitbtn1->SetCaption("查询");
  f->VmGRkBitbtn1->OnClick = TNotifyEvent(f, &TRetailBillPrint::VmGRkBitbtn1Click);

  f->VmGRkBitbtn3 = r.Read<TVmGRkBitbtn>("VmGRkBitbtn3");
  f->VmGRkBitbtn3->SetParent(p);
  f->VmGRkBitbtn3->SetBounds(216, 50, 75, 25);
  f->VmGRkBitbtn3->SetCaption("退出");
  // Makes Escape act as a click on this button, so the key ends the dialog with mrCancel.
  f->VmGRkBitbtn3->SetCancel(true);
  f->VmGRkBitbtn3->OnClick = TNotifyEvent(f, &TRetailBillPrint::VmGRkBitbtn3Click);

  f->edtBillCode = r.Read<TVmGLabelEdit>("edtBillCode");
  f->edtBillCode->SetParent(p);
  f->edtBillCode->SetBounds(88, 16, 203, 20);
  f->edtBillCode->SetCaption("零售单编号");
  f->edtBillCode->SetLabelPosition(TLabelPosition::lpLeft);
  f->edtBillCode->EditFont()->SetName("新宋体");
  f->edtBillCode->EditFont()->SetSize(9);
  f->edtBillCode->SetBasicType(TBasicType::btNo);
  f->edtBillCode->SetFieldsList(TFieldsList::flNull);
  // A plain number: nothing to select, the text stays as typed.
  f->edtBillCode->SetBasicinfoEditBandType(TBasicinfoEditBandType::bebtOther);
  f->edtBillCode->SetCanLeaveEmpty(true);
  f->edtBillCode->SetTabOrder(0);
  f->SetActiveControl(f->edtBillCode->Edit());
}

// An empty edit leaves the modal result unset, so the dialog stays open. The text isn't trimmed: a
// single space counts as a number.
void TRetailBillPrint::VmGRkBitbtn1Click(TObject*) {
  if (edtBillCode->Text().empty()) return;
  SetModalResult(mrOk);
}

void TRetailBillPrint::VmGRkBitbtn3Click(TObject*) { SetModalResult(mrCancel); }

void ShowRetailBillPrintForm(String& BillCode) {
  TOwned<TRetailBillPrint> form(Create<TRetailBillPrint>(nullptr));
  // The modal result is dropped, so the caller can't tell mrOk from mrCancel. BillCode is
  // overwritten either way, and its former value is lost.
  form->ShowModal();
  BillCode = form->edtBillCode->Text();
}

void URetailBillPrintInitialize() {
  RegisterMetaClass<TRetailBillPrint, TParentForm>("TRetailBillPrint");
  RegisterFormBuilder(ClassOf<TRetailBillPrint>(), &TRetailBillPrint::Build);
}
