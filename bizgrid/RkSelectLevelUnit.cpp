/*
 * Asks the user for a tree level in a small modal dialog and hands it back through a reference.
 * Both entry points share one run of the dialog and differ in whether the tree merge box takes
 * part. The form is created for that run and freed at its end, so the answers are read from its
 * controls before it goes.
 */
#include "bizgrid/RkSelectLevelUnit.h"

#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkGFunc.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "bizgrid/RkGClass.h"
#include "platform/ui/StdCtrls.h"

TRkSelectLevelForm::TRkSelectLevelForm(TComponent* AOwner) : TForm(AOwner) {}

void TRkSelectLevelForm::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TRkSelectLevelForm*>(ARoot);
  f->SetCaption("层次选择");
  f->SetBorderStyle(TFormBorderStyle::bsSingle);
  f->SetClientWidth(307);
  f->SetClientHeight(381);
  f->SetPosition(TPosition::poScreenCenter);
  f->Font()->SetName("MS Sans Serif");
  f->Font()->SetSize(8);

  f->RkPanel1 = AReader.Read<TRkPanel>("RkPanel1");
  f->RkPanel1->SetParent(f);
  f->RkPanel1->SetBounds(0, 340, 307, 41);
  f->RkPanel1->SetAlign(TAlign::alBottom);

  f->GSelectLevel1 = AReader.Read<TGSelectLevel>("GSelectLevel1");
  f->GSelectLevel1->SetParent(f);
  f->GSelectLevel1->SetBounds(0, 0, 307, 340);
  // The count comes before the level, because rebuilding the buttons checks the first one again.
  f->GSelectLevel1->SetTotalLevel(5);
  f->GSelectLevel1->SetFenLevel(TFenLevel::flOne);

  f->GRkBitbtn1 = AReader.Read<TGRkBitbtn>("GRkBitbtn1");
  f->GRkBitbtn1->SetParent(f->RkPanel1);
  f->GRkBitbtn1->SetBounds(168, 8, 75, 25);
  f->GRkBitbtn1->SetCaption("确定");
  f->GRkBitbtn1->OnClick = TNotifyEvent(f, &TRkSelectLevelForm::GRkBitbtn1Click);

  f->ckbTreeCoalition = AReader.Read<TRKCheckBox>("ckbTreeCoalition");
  f->ckbTreeCoalition->SetParent(f->RkPanel1);
  f->ckbTreeCoalition->SetBounds(24, 13, 97, 17);
  f->ckbTreeCoalition->SetCaption("使用树形合并");
  // Stays hidden unless RunLevelDialog is asked for the tree choice and the kind allows it.
  f->ckbTreeCoalition->SetVisible(false);
}

void TRkSelectLevelForm::GRkBitbtn1Click(TObject*) { SetModalResult(mrOk); }

namespace {

// One run of the dialog; ATree is null for the plain entry.
bool RunLevelDialog(TFenLevel& ALevel, bool* ATree, TBasicType ABasicType, TNotifyEvent AOnFormShow) {
  TOwned<TRkSelectLevelForm> form(Create<TRkSelectLevelForm>(nullptr));
  form->GSelectLevel1->SetTotalLevel(GetBGFuncs().GetBaiscTypesLevels(ABasicType));
  if (ATree) {
    const bool can = GetBGFuncs().CanUseTreeCoalition(ABasicType);
    form->ckbTreeCoalition->SetVisible(can);
    // A hidden box must not answer true, so it is unticked for kinds that cannot use the tree
    // merge.
    if (!can) form->ckbTreeCoalition->SetChecked(false);
  }
  // The handler runs twice, first with the form and then with the level group as Sender, so it has
  // to tell them apart. It runs after the level count is set and thus meets the final buttons.
  if (AOnFormShow) {
    AOnFormShow(form.get());
    AOnFormShow(form->GSelectLevel1);
  }
  // Leaving here, before either output is written, is what keeps the caller's values on a cancel.
  if (form->ShowModal() != mrOk) return false;
  ALevel = form->GSelectLevel1->FenLevel();
  if (ATree) *ATree = form->ckbTreeCoalition->Checked();
  return true;
}

}  // namespace

bool GetFenLevel(TFenLevel& ALevel, TBasicType ABasicType, TNotifyEvent AOnFormShow) {
  return RunLevelDialog(ALevel, nullptr, ABasicType, AOnFormShow);
}

bool GetFenLevel(TFenLevel& ALevel, bool& ATreeCoalition, TBasicType ABasicType, TNotifyEvent AOnFormShow) {
  return RunLevelDialog(ALevel, &ATreeCoalition, ABasicType, AOnFormShow);
}

// Has to run before the first dialog is created: Build sets the control pointers that
// RunLevelDialog uses without checking.
void RkSelectLevelUnitInitialize() {
  RegisterMetaClass<TGSelectLevel, TWinControl>("TGSelectLevel");
  RegisterMetaClass<TRkSelectLevelForm, TForm>("TRkSelectLevelForm");
  RegisterFormBuilder(ClassOf<TRkSelectLevelForm>(), &TRkSelectLevelForm::Build);
}
