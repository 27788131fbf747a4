// UCardShow: the insurance card display TCardShowFrm, "医保卡信息": the
// held card's person, account balance and special-limit accumulation in
// pairs of a caption and a value label (Raize labels, "宋体" 19 pixels
// high). "确认" closes it. Amounts show in their shortest decimal form;
// without a card the value labels keep their design texts.
#pragma once

#include "bizcontrols/RkDlvBasicCom.h"
#include "platform/ui/RzControls.h"
#include "taxexport/UYbParentForm.h"

class TYBCard;

class TCardShowFrm : public TParentForm {
 public:
  explicit TCardShowFrm(TComponent* AOwner);

  TRzLabel* RzLabel1 = nullptr;  // "医保编码："
  TRzLabel* LabelCode = nullptr;
  TRzLabel* RzLabel2 = nullptr;  // "姓名："
  TRzLabel* LabelName = nullptr;
  TRzLabel* RzLabel3 = nullptr;  // "性别："
  TRzLabel* LabelSex = nullptr;
  TRzLabel* RzLabel4 = nullptr;  // "年龄："
  TRzLabel* LabelBorn = nullptr;
  TRzLabel* RzLabel5 = nullptr;  // "单位名称："
  TRzLabel* lblUnitName = nullptr;
  TRzLabel* RzLabel6 = nullptr;  // "帐户余额："
  TRzLabel* lblzhye = nullptr;
  TRzLabel* RzLabel7 = nullptr;  // "医疗人员类别："
  TRzLabel* LabelUserType = nullptr;
  TRzLabel* RzLabel8 = nullptr;  // "单位性质：", hidden
  TRzLabel* labelUnitType = nullptr;
  TRzLabel* RzLabel9 = nullptr;  // "特殊限额累计："
  TRzLabel* lblTSXE = nullptr;
  TRzLabel* RzLabel10 = nullptr;  // "慢性病余额：", hidden
  TRzLabel* lblMXBYE = nullptr;
  TVmGRkBitbtn* BitBtn1 = nullptr;  // "确认"

  // Fills the value labels from the card; nothing without one.
  void FillCard(const TYBCard* ACard);
  void BitBtn1Click(TObject* Sender);

  static void Build(TReader& AReader, TComponent* ARoot);
};

// Shows the held card modally (the shell's CardShow); any failure on the way shows
// "读取社保卡错误，请重新刷卡" through the host.
void CardShowForm();

void UCardShowInitialize();
