/*
 * Builds a small modal form in code and uses it to ask the user for one line of text.
 * fmInputBox_tInitialize ties the class to Build, which creates the controls and wires the
 * buttons; the constructor itself leaves the control pointers null. InputBoxShow1 uses those
 * pointers at once, so the registration has to come first.
 */
#include "taxexport/fmInputBox_t.h"

#include "bizcontrols/rkbasiccomponent.h"
#include "platform/ui/StdCtrls.h"

TTfmInputBox::TTfmInputBox(TComponent* AOwner) : TParentForm(AOwner) {}

void TTfmInputBox::Build(TReader& AReader, TComponent* ARoot) {
  // The cast is unchecked; it holds because Build is registered for this class alone.
  auto* f = static_cast<TTfmInputBox*>(ARoot);
  f->SetCaption("输入窗口");
  f->SetBorderStyle(TFormBorderStyle::bsDialog);
  f->SetClientWidth(296);
  f->SetClientHeight(75);
  f->SetPosition(TPosition::poDesktopCenter);
  // The panel is inherited, so it must already exist when Build runs.
  f->RkPanel1->SetVisible(false);

  f->Label1 = AReader.Read<TLabel>("Label1");
  f->Label1->SetParent(f);
  f->Label1->SetBounds(16, 16, 60, 12);

  f->Edit1 = AReader.Read<TVmGLabelBtnEdit>("Edit1");
  f->Edit1->SetParent(f);
  f->Edit1->SetBounds(96, 12, 185, 20);
  f->Edit1->SetLabelVisible(false);
  f->Edit1->SetBtnVisibel(false);
  f->Edit1->EditFont()->SetName("新宋体");
  f->Edit1->EditFont()->SetSize(9);
  f->Edit1->SetReturnNextCom(true);
  f->Edit1->SetCanLeaveEmpty(true);
  f->Edit1->SetBasicType(TBasicType::btNo);
  f->Edit1->SetFieldsList(TFieldsList::flNull);
  // A plain text: nothing to select, so a typed text stays as typed.
  f->Edit1->SetBasicinfoEditBandType(TBasicinfoEditBandType::bebtOther);
  f->Edit1->SetTabOrder(0);

  f->btnOK = AReader.Read<TVmRkBitBtn>("btnOK");
  f->btnOK->SetParent(f);
  f->btnOK->SetBounds(120, 44, 75, 25);
  f->btnOK->SetCaption("确定");
  f->btnOK->OnClick = TNotifyEvent(f, &TTfmInputBox::btnOKClick);

  f->btnCancel = AReader.Read<TVmRkBitBtn>("btnCancel");
  f->btnCancel->SetParent(f);
  f->btnCancel->SetBounds(206, 44, 75, 25);
  f->btnCancel->SetCaption("放弃");
  f->btnCancel->SetCancel(true);
  f->btnCancel->OnClick = TNotifyEvent(f, &TTfmInputBox::btnCancelClick);
  f->SetActiveControl(f->Edit1->Edit());
}

void TTfmInputBox::btnOKClick(TObject*) {
  // Nothing is trimmed: a single space counts as text and is accepted.
  if (Edit1->Text().empty()) {
    Edit1->SetFocus();
    return;
  }
  SetModalResult(mrOk);
}

void TTfmInputBox::btnCancelClick(TObject*) { Close(); }

String InputBoxShow1(const String& ACaption, const String& szEditValue) {
  TOwned<TTfmInputBox> box(Create<TTfmInputBox>(nullptr));
  box->Edit1->SetText(szEditValue);
  box->Label1->SetCaption(ACaption + ":");
  // OK never passes an empty edit, so an empty result always means the dialog was not confirmed.
  if (box->ShowModal() != mrOk) return String();
  // The result is made before box goes out of scope and frees the form.
  return box->Edit1->Text();
}

void fmInputBox_tInitialize() {
  RegisterMetaClass<TTfmInputBox, TParentForm>("TTfmInputBox");
  RegisterFormBuilder(ClassOf<TTfmInputBox>(), &TTfmInputBox::Build);
}
