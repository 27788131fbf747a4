/*
 * Shows a modal dialog that edits a custom column's field name, dataset field name and number
 * kind. rkCustomizeColumnSet makes a holder for one call; doShowForm has BuildForm fill a new form
 * from the arguments, runs it and copies the entries back when it closes with mrOk. The control
 * pointers belong to the current form, so they hold only until the next build or the holder's
 * destruction.
 */
#include "bizcontrols/rkGInputDialog.h"

#include "bizcontrols/rkbasiccomponentPickers.h"

TColSetClass::TColSetClass(TComponent* AOwner) : TComponent(AOwner) {}

TColSetClass::~TColSetClass() {
  if (FormInner) FormInner->Free();
}

void TColSetClass::BuildForm(bool AEnabled, const String& AFieldName, const String& ADBName,
                             TFieldsList ANumberType, TNotifyEvent AOnShow) {
  if (FormInner) FormInner->Free();
  FormInner = CreateNewForm<TForm>(Application);
  TForm* form = FormInner;
  form->SetBounds(form->Left(), form->Top(), 250, 170);
  form->SetBorderStyle(TFormBorderStyle::bsDialog);
  form->SetCaption("增加定制开发字段");
  form->SetPosition(TPosition::poScreenCenter);

  TRkPanel* top = nullptr;
  CreatePanel(top, form, form, 100, 0, TAlign::alTop);
  top->SetCaption(String());
  auto edit = [&](TRKLabelBtnEdit*& AEdit, Integer ATop, const char* ACaption, const String& AText) {
    CreateLabelEdit(AEdit, form, top, 100, ATop, 100, ACaption, true);
    AEdit->SetBtnVisibel(false);
    AEdit->SetMaxLength(50);
    AEdit->SetText(AText);
    AEdit->SetEnabled(AEnabled);
  };
  edit(edtFieldName, 10, "字段名称", AFieldName);
  edtFieldName->SetName("edtFieldName");
  edit(edtDBName, 40, "数据集字段名称", ADBName);
  edtDBName->SetName("edtDBName");
  CreateLabelComb(cmbNumberType, form, top, 100, 70, 100, "字段类型", true);
  cmbNumberType->SetName("cmbNumberType");
  cmbNumberType->SetStyle(TComboBoxStyle::csDropDownList);
  // The kinds' table lives and dies with the form.
  cmbNumberType->SetSelectData(Create<TSelectNumberTypeClass>(form));
  // The list works with the ordinal of TFieldsList, which doShowForm casts back after OK.
  cmbNumberType->SetValue(Integer(ANumberType));
  edtFieldName->OnReturnNextCom = TNotifyEvent(this, &TColSetClass::NameReturn);
  edtDBName->OnReturnNextCom = TNotifyEvent(this, &TColSetClass::DBNameReturn);

  CreatePanel(ButtonPanel, form, form, 0, 0, TAlign::alClient);
  ButtonPanel->SetCaption(String());
  TRKBitbtn* ok = nullptr;
  CreateBitBtn(ok, form, ButtonPanel, 40, 10, 75, "确定");
  ok->SetModalResult(mrOk);
  TRKBitbtn* cancel = nullptr;
  CreateBitBtn(cancel, form, ButtonPanel, 130, 10, 75, "取消");
  cancel->SetModalResult(mrCancel);
  cancel->SetCancel(true);
  Integer order = 0;
  // Tab order counts within each parent, so the fields on the upper panel and the buttons on the
  // lower one both start at 0.
  for (TWinControl* c : std::initializer_list<TWinControl*>{edtFieldName, edtDBName, cmbNumberType})
    c->SetTabOrder(order++);
  ok->SetTabOrder(0);
  cancel->SetTabOrder(1);
  // A disabled edit cannot take the focus, so with AEnabled false the dialog opens on the kind
  // list, which can still be changed.
  form->SetActiveControl(AEnabled ? static_cast<TWinControl*>(edtFieldName) : cmbNumberType);

  if (AOnShow) {
    form->OnShow = AOnShow;
    // The handler runs here for the button panel and the form, and again when the form shows, so
    // it must accept both senders and repeated calls. The panel's colour is copied last to pick up
    // a colour the handler gave the form.
    AOnShow(ButtonPanel);
    AOnShow(form);
    ButtonPanel->SetColor(form->Color());
  }
}

void TColSetClass::NameReturn(TObject*) {
  if (edtDBName->Enabled()) edtDBName->SetFocus();
}

void TColSetClass::DBNameReturn(TObject*) { cmbNumberType->SetFocus(); }

bool TColSetClass::doShowForm(bool AEnabled, String& AFieldName, String& ADBName, TFieldsList& ANumberType,
                              TNotifyEvent AOnShow) {
  BuildForm(AEnabled, AFieldName, ADBName, ANumberType, AOnShow);
  // Any other way of closing leaves the caller's three variables untouched.
  if (FormInner->ShowModal() != mrOk) return false;
  AFieldName = edtFieldName->Text();
  ADBName = edtDBName->Text();
  const Integer kind = cmbNumberType->Value();
  // Nothing chosen in a list that had no entry of the given kind: the kind
  // stays as it came.
  if (kind >= 0) ANumberType = TFieldsList(kind);
  return true;
}

bool rkCustomizeColumnSet(bool AEnabled, String& AFieldName, String& ADBName, TFieldsList& ANumberType,
                          TNotifyEvent AOnShow) {
  // The holder frees the dialog object, and with it the form, also when ShowModal raises.
  TOwned<TColSetClass> holder(Create<TColSetClass>(nullptr));
  return holder->doShowForm(AEnabled, AFieldName, ADBName, ANumberType, AOnShow);
}
