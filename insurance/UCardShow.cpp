/*
 * Puts the data of the card in YBCard on a modal dialog made of caption and value label pairs.
 * UCardShowInitialize registers the form class together with Build, which creates the labels and
 * stores them in the form's fields. CardShowForm creates the form, has FillCard copy the card into
 * the value labels, then waits in ShowModal until the button sets mrOk. FillCard writes through
 * those label fields, so Build must have run by then.
 */
#include "insurance/UCardShow.h"

#include "platform/rtl/SysUtils.h"
#include "plugin/UCardInfo.h"
#include "plugin/VmSSCOMM.h"

TCardShowFrm::TCardShowFrm(TComponent* AOwner) : TParentForm(AOwner) {}

void TCardShowFrm::Build(TReader& r, TComponent* root) {
  auto* f = static_cast<TCardShowFrm*>(root);
  f->SetCaption("医保卡信息");
  f->SetBorderStyle(TFormBorderStyle::bsDialog);
  f->SetClientWidth(520);
  f->SetClientHeight(306);
  f->SetPosition(TPosition::poDesktopCenter);
  f->Font()->SetName("宋体");
  f->Font()->SetSize(9);

  Integer row = 0;
  auto pair = [&](const char* captionName, const char* caption, const char* valueName, TRzLabel*& captionLabel,
                  TRzLabel*& valueLabel, bool red, bool visible) {
    // A hidden pair takes the current row without using it up, so the next pair lands on the same
    // spot and no gap shows. RzLabel8 comes at row 7, top 16 + 30 * 7 = 226, and is hidden; row
    // stays 7 and RzLabel9 is also placed at 226. Making a hidden pair visible moves the later
    // ones down by 30.
    const Integer top = 16 + 30 * row;
    if (visible) ++row;
    for (auto [name, label, left, width] :
         {std::tuple{captionName, &captionLabel, 20, 160}, std::tuple{valueName, &valueLabel, 184, 320}}) {
      TRzLabel* l = r.Read<TRzLabel>(name);
      l->SetParent(f);
      l->SetAutoSize(false);
      l->SetBounds(left, top, width, 22);
      l->Font()->SetName("宋体");
      l->Font()->SetHeight(-19);
      l->SetVisible(visible);
      *label = l;
    }
    captionLabel->SetAlignment(TAlignment::taRightJustify);
    captionLabel->SetCaption(caption);
    // The designer's text until a card fills it.
    valueLabel->SetCaption(valueName);
    if (red) valueLabel->Font()->SetColor(clRed);
  };
  pair("RzLabel1", "医保编码：", "LabelCode", f->RzLabel1, f->LabelCode, false, true);
  pair("RzLabel2", "姓名：", "LabelName", f->RzLabel2, f->LabelName, false, true);
  pair("RzLabel3", "性别：", "LabelSex", f->RzLabel3, f->LabelSex, false, true);
  pair("RzLabel4", "年龄：", "LabelBorn", f->RzLabel4, f->LabelBorn, false, true);
  pair("RzLabel5", "单位名称：", "lblUnitName", f->RzLabel5, f->lblUnitName, false, true);
  pair("RzLabel6", "帐户余额：", "lblzhye", f->RzLabel6, f->lblzhye, true, true);
  pair("RzLabel7", "医疗人员类别：", "LabelUserType", f->RzLabel7, f->LabelUserType, false, true);
  pair("RzLabel8", "单位性质：", "labelUnitType", f->RzLabel8, f->labelUnitType, false, false);
  pair("RzLabel9", "特殊限额累计：", "lblTSXE", f->RzLabel9, f->lblTSXE, true, true);
  pair("RzLabel10", "慢性病余额：", "lblMXBYE", f->RzLabel10, f->lblMXBYE, true, false);

  f->BitBtn1 = r.Read<TVmGRkBitbtn>("BitBtn1");
  f->BitBtn1->SetParent(f->RkPanel1);
  f->BitBtn1->SetBounds(424, 8, 75, 25);
  f->BitBtn1->SetCaption("确认");
  f->BitBtn1->OnClick = TNotifyEvent(f, &TCardShowFrm::BitBtn1Click);
  f->SetActiveControl(f->BitBtn1);
}

// With a null card it returns before touching a label, so the dialog still opens and shows the
// label names set by Build.
void TCardShowFrm::FillCard(const TYBCard* ACard) {
  if (!ACard) return;
  LabelCode->SetCaption(ACard->CardNo());
  LabelName->SetCaption(ACard->CardName());
  LabelSex->SetCaption(ACard->Sex());
  LabelBorn->SetCaption(IntToStr(ACard->Age()));
  lblUnitName->SetCaption(ACard->UnitName());
  lblzhye->SetCaption(FloatToStr(ACard->Bala()));
  LabelUserType->SetCaption(ACard->RYLB());
  lblTSXE->SetCaption(FloatToStr(ACard->TSXELJ()));
  lblMXBYE->SetCaption(FloatToStr(ACard->MXBYE()));
}

void TCardShowFrm::BitBtn1Click(TObject*) { SetModalResult(mrOk); }

void CardShowForm() {
  // Creation, filling and display all sit in the try, so an exception from any of them ends in the
  // message box and doesn't reach the caller.
  try {
    TOwned<TCardShowFrm> form(Create<TCardShowFrm>(nullptr));
    form->FillCard(YBCard);
    form->ShowModal();
  } catch (...) {
    ::ShowError("读取社保卡错误，请重新刷卡", "错误");
  }
}

void UCardShowInitialize() {
  RegisterMetaClass<TCardShowFrm, TParentForm>("TCardShowFrm");
  RegisterFormBuilder(ClassOf<TCardShowFrm>(), &TCardShowFrm::Build);
}
