/*
 * Looks up a settled retail sale by bill number or settlement number and returns its ids,
 * settlement data and payments. The radio buttons decide which edit is active, and BitBtn1Click
 * builds the SQL from that edit, runs the queries and keeps the result in the form's fields and
 * FPay. Only a complete look-up sets mrOk, and only then does ShowSelrebackSettleForm copy the
 * result to its caller. FormCreate has to run before the confirm button is used, since it creates
 * FPay.
 */
#include "insurance/USelrebackSettle.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "plugin/VmSSCOMM.h"

namespace {

// Doubles each inner quote so the text can't end the SQL literal early: 12'3 becomes '12''3'.
// Going byte by byte is fine for GBK, whose trail bytes start at 0x40 and so never equal the
// quote, 0x27.
String QuotedSQL(const String& s) {
  String out = "'";
  for (char c : s) {
    out += c;
    if (c == '\'') out += c;
  }
  return out + "'";
}

// The host's reason for a refused statement, for the error box.
String HostReason() {
  // Without a host interface the reason is empty and the error box shows just its fixed text.
  String reason = VmMainintf ? WideToGBK(VmMainintf->LastError()) : String();
  return reason;
}

}  // namespace

String SelrebackSettleSQL(bool AByBill, const String& ANumber) {
  String sql =
      "select r.BillID,r.billcode,r.billtype,y.ID,y.yab139,y.aac001_out,y.aka130_out,y.SettleID,y.LogID,y.deleted "
      "from retailbillindex r,YB_RetailSSPayInfo y where r.SS_ID =y.ID  and r.billtype = 151 and y.deleted = 0 ";
  if (AByBill) return sql + " and r.Billcode =" + QuotedSQL(ANumber);
  return sql + " and y.SettleID =" + QuotedSQL(ANumber);
}

// Returns the same column names as SelrebackSettleSQL, with constants for the bill's part, so
// BitBtn1Click reads either result with the same code. The "not exists" test has no bill type in
// it: a settlement linked to a bill of whatever type isn't returned here.
String SelrebackUnlinkedSettleSQL(const String& ANumber) {
  return "select 0 as BillID,'' as billcode,151 as billtype,y.ID,y.yab139,y.aac001_out,y.aka130_out,y.SettleID,"
         "y.LogID,y.deleted from YB_RetailSSPayInfo y where y.deleted = 0 and y.SettleID =" +
         QuotedSQL(ANumber) + " and not exists (select 1 from retailbillindex r where r.SS_ID = y.ID)";
}

TSelrebackSettleFrm::TSelrebackSettleFrm(TComponent* AOwner) : TParentForm(AOwner) {}

void TSelrebackSettleFrm::Build(TReader& r, TComponent* root) {
  auto* f = static_cast<TSelrebackSettleFrm*>(root);
  f->SetCaption("查询_请输入零售单号或医保结算号");
  f->SetBorderStyle(TFormBorderStyle::bsDialog);
  f->SetClientWidth(330);
  f->SetClientHeight(130);
  f->SetPosition(TPosition::poDesktopCenter);
  f->Font()->SetName("宋体");
  f->Font()->SetSize(9);
  f->OnCreate = TNotifyEvent(f, &TSelrebackSettleFrm::FormCreate);

  auto radio = [&](const char* name, Integer top, const char* caption) {
    auto* b = r.Read<TRzRadioButton>(name);
    b->SetParent(f);
    b->SetBounds(16, top, 90, 17);
    b->SetCaption(caption);
    return b;
  };
  auto edit = [&](const char* name, Integer top) {
    auto* e = r.Read<TRzEdit>(name);
    e->SetParent(f);
    e->SetBounds(112, top, 200, 21);
    return e;
  };
  f->rbBill = radio("rbBill", 20, "零 售 单 号");
  f->reBill = edit("reBill", 18);
  f->rbCode = radio("rbCode", 52, "医保结算号");
  f->reSettle = edit("reSettle", 50);
  // The start state is set before the OnClick handlers are attached, so rbBillClick doesn't run
  // while the form is being built. That is why reSettle is disabled by hand here.
  f->rbBill->SetChecked(true);
  f->reSettle->SetEnabled(false);
  f->rbBill->OnClick = TNotifyEvent(f, &TSelrebackSettleFrm::rbBillClick);
  f->rbCode->OnClick = TNotifyEvent(f, &TSelrebackSettleFrm::rbCodeClick);
  f->rbBill->SetTabOrder(0);
  f->reBill->SetTabOrder(1);
  f->rbCode->SetTabOrder(2);
  f->reSettle->SetTabOrder(3);

  f->Label1 = r.Read<TLabel>("Label1");
  f->Label1->SetParent(f);
  f->Label1->SetBounds(16, 80, 60, 12);
  f->Label1->SetCaption("医保卡号：");
  f->Label1->SetVisible(false);
  f->Label2 = r.Read<TLabel>("Label2");
  f->Label2->SetParent(f);
  f->Label2->SetBounds(80, 80, 30, 12);
  f->Label2->SetCaption("XXXX");
  f->Label2->SetVisible(false);

  f->BitBtn1 = r.Read<TVmGRkBitbtn>("BitBtn1");
  f->BitBtn1->SetParent(f->RkPanel1);
  f->BitBtn1->SetBounds(150, 8, 75, 25);
  f->BitBtn1->SetCaption("确定");
  f->BitBtn1->OnClick = TNotifyEvent(f, &TSelrebackSettleFrm::BitBtn1Click);
  f->BitBtn2 = r.Read<TVmGRkBitbtn>("BitBtn2");
  f->BitBtn2->SetParent(f->RkPanel1);
  f->BitBtn2->SetBounds(238, 8, 75, 25);
  f->BitBtn2->SetCaption("关闭");
  f->BitBtn2->SetCancel(true);
  f->BitBtn2->OnClick = TNotifyEvent(f, &TSelrebackSettleFrm::BitBtn2Click);
  f->SetActiveControl(f->reBill);
}

void TSelrebackSettleFrm::FormCreate(TObject* Sender) {
  TParentForm::FormCreate(Sender);
  FPay.reset(Create<TPlugParams>());
}

// Clears the edit being left, so at most one number is filled in. The edit is enabled before
// CanFocus is asked, because a disabled control can't take the focus, and SetFocus on one raises
// an exception.
void TSelrebackSettleFrm::rbBillClick(TObject*) {
  reBill->SetEnabled(true);
  reSettle->SetText(String());
  reSettle->SetEnabled(false);
  if (reBill->CanFocus()) reBill->SetFocus();
}

void TSelrebackSettleFrm::rbCodeClick(TObject*) {
  reSettle->SetEnabled(true);
  reBill->SetText(String());
  reBill->SetEnabled(false);
  if (reSettle->CanFocus()) reSettle->SetFocus();
}

// Both queries finish before the first result field is written. Each early return therefore leaves
// the fields and FPay as they were and the dialog open for another try.
void TSelrebackSettleFrm::BitBtn1Click(TObject*) {
  const bool byBill = rbBill->Checked();
  const String sql = SelrebackSettleSQL(byBill, byBill ? reBill->Text() : reSettle->Text());
  TOwned<TClientDataSet> found(Create<TClientDataSet>(nullptr));
  if (!OpenSQL(GBKToWide(sql), found.get())) {
    ::ShowError("查询医保结算失败：" + HostReason(), "错误");
    return;
  }
  // A settlement whose sale was never saved is reached by its number
  // alone, so that the cashier can cancel it at the centre.
  if (!byBill && (!found->Active() || found->IsEmpty()) &&
      !OpenSQL(GBKToWide(SelrebackUnlinkedSettleSQL(reSettle->Text())), found.get())) {
    ::ShowError("查询医保结算失败：" + HostReason(), "错误");
    return;
  }
  if (!found->Active() || found->IsEmpty()) {
    ::ShowMsg("未找到此单据！", "提示");
    return;
  }
  // Only the first row is used, even if the query returns several.
  found->First();
  const Integer billId = found->FieldByName("BillID")->AsInteger();
  TOwned<TClientDataSet> pays(Create<TClientDataSet>(nullptr));
  // The bill id goes in as an integer through %d, so it needs no quoting.
  if (!OpenSQL(GBKToWide(Format("SELECT Arec,Total FROM RetailPayInfo WHERE Billid=%d", {billId})), pays.get())) {
    ::ShowError("查询单据付款失败：" + HostReason(), "错误");
    return;
  }
  nbillnumberid = billId;
  sSettle = found->FieldByName("SettleID")->AsString();
  sSSID = found->FieldByName("ID")->AsInteger();
  xflh = found->FieldByName("LogID")->AsString();
  centno = found->FieldByName("yab139")->AsString();
  zftype = found->FieldByName("aka130_out")->AsString();
  grcode = found->FieldByName("aac001_out")->AsString();
  // Empties the list first; otherwise the summing loop below would add to entries already in it.
  FPay->SetCount(0);
  if (pays->Active()) {
    for (pays->First(); !pays->Eof(); pays->Next()) {
      const String name = IntToStr(pays->FieldByName("Arec")->AsInteger());
      double total = pays->FieldByName("Total")->AsFloat();
      // One account paid twice: both payments go back.
      for (const TPParam& p : FPay->Params())
        if (p.ParamName == name) total += p.ParamValue.AsDouble();
      // Adding under an existing name replaces its value, so total must already hold the earlier
      // sum. Two rows of Arec 12 with 30 and 20.5 first give "12" = 30, then 20.5 + 30 = 50.5
      // under the same name.
      FPay->Add(name, Variant(total));
    }
  }
  SetModalResult(mrOk);
}

void TSelrebackSettleFrm::BitBtn2Click(TObject*) { SetModalResult(mrCancel); }

bool ShowSelrebackSettleForm(Integer& nbillnumberid, Integer& sSSID, String& xflh, String& centno, String& zftype,
                              String& grcode, String& sSettle, TPlugParams* PayParam) {
  TOwned<TSelrebackSettleFrm> form(Create<TSelrebackSettleFrm>(nullptr));
  // Leaves before any argument is touched, so the caller's values survive a cancelled look-up.
  if (form->ShowModal() != mrOk) return false;
  nbillnumberid = form->nbillnumberid;
  sSSID = form->sSSID;
  xflh = form->xflh;
  centno = form->centno;
  zftype = form->zftype;
  grcode = form->grcode;
  sSettle = form->sSettle;
  // PayParam may be null when the caller doesn't need the payments. Otherwise its old entries are
  // dropped before the copy, which has to happen while the form, the owner of the source list,
  // still exists.
  if (PayParam) {
    PayParam->SetCount(0);
    for (const TPParam& p : form->FPayParam()->Params()) PayParam->Add(p.ParamName, p.ParamValue);
  }
  return true;
}

void USelrebackSettleInitialize() {
  RegisterMetaClass<TSelrebackSettleFrm, TParentForm>("TSelrebackSettleFrm");
  RegisterFormBuilder(ClassOf<TSelrebackSettleFrm>(), &TSelrebackSettleFrm::Build);
}
