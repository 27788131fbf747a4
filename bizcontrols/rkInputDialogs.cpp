/*
 * Builds the two dialogs in code and runs them modally. Each builder returns a finished but
 * unshown form, and the matching show function takes ownership, shows it and frees it on return.
 * The controls are created with the form as owner, so they go with it. The radio dialog's result
 * is read from its group after the modal loop ends and before the form is freed.
 */
#include "bizcontrols/rkInputDialogs.h"

#include "bizcontrols/rkbasiccomponentPickers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

TForm* rkMemoShowForm(const String& ACaption, const String& AText, TMemo* AMemo, TNotifyEvent AOnShow) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBorderStyle(TFormBorderStyle::bsDialog);
  form->SetCaption(ACaption);
  form->SetPosition(TPosition::poScreenCenter);
  form->SetBounds(form->Left(), form->Top(), 435, 548);

  TRkPanel* panel = Create<TRkPanel>(form.get());
  panel->SetParent(form.get());
  panel->SetCaption(String());
  panel->SetHeight(41);
  panel->SetAlign(TAlign::alBottom);

  TMemo* memo = Create<TMemo>(form.get());
  memo->SetParent(form.get());
  memo->SetAlign(TAlign::alClient);
  memo->SetBorderStyle(TBorderStyle::bsNone);
  memo->SetReadOnly(true);
  memo->Lines()->BeginUpdate();
  // SetText replaces the whole content, so it has to come before AddStrings, which appends the
  // other memo's lines.
  memo->Lines()->SetText(AText);
  if (AMemo) memo->Lines()->AddStrings(*AMemo->Lines());
  memo->Lines()->EndUpdate();

  TRKBitbtn* ok = Create<TRKBitbtn>(form.get());
  ok->SetParent(panel);
  ok->SetCaption("确定");
  ok->SetBounds(150, 10, ok->Width(), ok->Height());
  ok->SetModalResult(mrOk);
  ok->SetCancel(true);
  // The read-only text takes no keys of its own: the button has the focus,
  // so Enter and Esc reach it.
  ok->SetDefault(true);
  form->SetActiveControl(ok);

  if (AOnShow) form->OnShow = AOnShow;
  // Until this release the local owner frees the half-built form if a step throws; afterwards the
  // caller must free it.
  return form.release();
}

void rkMemoShow(const String& ACaption, const String& AText, TMemo* AMemo, TNotifyEvent AOnShow) {
  TOwned<TForm> form(rkMemoShowForm(ACaption, AText, AMemo, AOnShow));
  form->ShowModal();
}

TForm* RkRadioBtnSelectForm(Integer AIndex, const String& ACaption, const String& AItems, TNotifyEvent AOnShow) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBorderStyle(TFormBorderStyle::bsDialog);
  form->SetCaption(ACaption);
  form->SetPosition(TPosition::poScreenCenter);

  TRkPanel* panel = Create<TRkPanel>(form.get());
  panel->SetParent(form.get());
  panel->SetCaption(String());
  panel->SetHeight(40);
  panel->SetAlign(TAlign::alBottom);

  TRKBitbtn* ok = Create<TRKBitbtn>(form.get());
  ok->SetParent(panel);
  ok->SetCaption("确定");
  ok->SetBounds(10, 10, ok->Width(), ok->Height());
  ok->SetModalResult(mrOk);
  ok->SetDefault(true);

  TRKBitbtn* cancel = Create<TRKBitbtn>(form.get());
  cancel->SetParent(panel);
  cancel->SetCaption("取消");
  cancel->SetBounds(100, 10, cancel->Width(), cancel->Height());
  cancel->SetModalResult(mrCancel);
  cancel->SetCancel(true);

  TRadioGroup* group = Create<TRadioGroup>(form.get());
  group->SetParent(form.get());
  group->SetCaption(String());
  group->SetAlign(TAlign::alClient);
  group->Items()->SetCommaText(AItems);

  if (AOnShow) form->OnShow = AOnShow;
  // The items must be filled first because the range check uses their count: with three items,
  // indexes 0 to 2 are selected, while 3 or -1 selects none.
  group->SetItemIndex(AIndex >= 0 && AIndex < group->Items()->Count() ? AIndex : -1);
  return form.release();
}

bool RkRadioBtnSelect(Integer& AIndex, const String& ACaption, const String& AItems, TNotifyEvent AOnShow) {
  TOwned<TForm> form(RkRadioBtnSelectForm(AIndex, ACaption, AItems, AOnShow));
  TRadioGroup* group = nullptr;
  // The builder hands back only the form, so the group is found by type among the components it
  // owns. This relies on RkRadioBtnSelectForm creating the group with the form as owner.
  for (Integer i = 0; !group && i < form->ComponentCount(); ++i) group = dynamic_cast<TRadioGroup*>(form->Components(i));
  // ShowModal has to run before ItemIndex is read, since the user's choice is made inside it.
  // AIndex is written only after both tests pass, which keeps the caller's value on every other
  // way out.
  if (form->ShowModal() != mrOk || group->ItemIndex() < 0) return false;
  AIndex = group->ItemIndex();
  return true;
}
