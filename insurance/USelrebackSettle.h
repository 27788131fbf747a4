// USelrebackSettle: the settled-bill look-up TSelrebackSettleFrm,
// "查询_请输入零售单号或医保结算号", with which a reversal picks the
// settled retail sale, by retail bill number or by insurance settlement
// number.
//
// "确定" finds the sale (a 151 bill linked to a stored, not deleted
// settlement), takes its settlement's numbers and the bill's payments and
// closes; without a row it says "未找到此单据！" and stays. Both numbers
// are quoted as SQL strings. Where the form does more than a plain reading:
// - payments of one account (RetailPayInfo rows of one Arec) are summed
//   into one entry, since the list keeps one value per name;
// - a query the host refuses is reported with the host's reason and the
//   form stays, instead of reading as "not found";
// - by settlement number, a live settlement that no bill links (its sale
//   was never saved) is found too, with bill id 0 and no payments, so
//   that it can be cancelled at the centre.
#pragma once

#include "bizcontrols/RkDlvBasicCom.h"
#include "platform/ui/RzControls.h"
#include "plugin/UPlugParams.h"
#include "taxexport/UYbParentForm.h"

class TSelrebackSettleFrm : public TParentForm {
 public:
  explicit TSelrebackSettleFrm(TComponent* AOwner);

  TRzRadioButton* rbBill = nullptr;  // "零 售 单 号"
  TRzRadioButton* rbCode = nullptr;  // "医保结算号"
  TRzEdit* reBill = nullptr;
  TRzEdit* reSettle = nullptr;
  TLabel* Label1 = nullptr;  // "医保卡号：", hidden
  TLabel* Label2 = nullptr;  // "XXXX", hidden
  TVmGRkBitbtn* BitBtn1 = nullptr;  // "确定"
  TVmGRkBitbtn* BitBtn2 = nullptr;  // "关闭"

  Integer nbillnumberid = 0;
  Integer sSSID = 0;
  String sSettle;
  String xflh;
  String centno;
  String zftype;
  String grcode;
  TPlugParams* FPayParam() const { return FPay.get(); }

  void FormCreate(TObject* Sender);
  void rbBillClick(TObject* Sender);
  void rbCodeClick(TObject* Sender);
  void BitBtn1Click(TObject* Sender);
  void BitBtn2Click(TObject* Sender);

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  TOwned<TPlugParams> FPay;
};

// The look-up's query for the chosen number (the text quoted, inner quotes
// doubled).
String SelrebackSettleSQL(bool AByBill, const String& ANumber);
// The look-up of a live settlement of that number that no bill links.
String SelrebackUnlinkedSettleSQL(const String& ANumber);

// Shows the look-up modally (the shell's showSelrebackSettleFrm). On "确定" copies the chosen sale's ids and
// numbers into the arguments, makes PayParam hold exactly the bill's
// payments in order, and answers true; closed, false and nothing changes.
bool ShowSelrebackSettleForm(Integer& nbillnumberid, Integer& sSSID, String& xflh, String& centno, String& zftype,
                              String& grcode, String& sSettle, TPlugParams* PayParam);

void USelrebackSettleInitialize();
