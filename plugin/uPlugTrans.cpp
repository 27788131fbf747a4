// The retail plug object: construction and destruction, the host's
// initialisation calls, the constant document hooks, the settlement print
// items and the insurance answers that hold without a card.
#include "plugin/uPlugTrans.h"

#include <iterator>

#include "bizcontrols/rkGFunc.h"
#include "platform/db/Params.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Forms.h"
#include "plugin/PlugHooks.h"
#include "plugin/UCardInfo.h"
#include "plugin/UConfigSet.h"
#include "plugin/VmSSCOMM.h"

namespace {

// The answer's amounts as currency texts (at most four decimals, shortest
// form), and the insurance part rounded to four decimals.
String CurrencyText(double value) { return CurrToStr(Currency(value)); }

double RoundTo4(double value) { return double(SimpleRoundTo(value, -4)); }

// The print items of a settlement: caption and element of the answer, in
// the order they are added. An empty element marks an item whose value is
// computed ("总自费" from the card, "社保报销金额" from the insurance part).
// "总费用" is added twice: first from ykb000, then from ykr055, whose value
// replaces it without taking a place of its own; "累计门诊统筹支付" draws on
// the same element as "本次门诊统筹支付". Both extra additions stand where
// the stored settlement lists those amounts (ykr055 after ykb119, the
// cumulative outpatient figure after the current one).
struct TPrintItemSource {
  const char* Caption;
  const char* Element;
};

constexpr TPrintItemSource PrintItemSources[] = {
    {"参保人员所属分中心", "yab139"},
    {"报销类型", "ykd007"},
    {"审批记录号", "ykc114"},
    {"姓名", "aac003"},
    {"医疗人员类别", "akc021"},
    {"总费用", "ykb000"},
    {"总统筹", "ykb001"},
    {"总个人负担（已扣见公务员统筹）", "ykb002"},
    {"报销基数（不含起伏）", "ykb701"},
    {"总基本自付（先自付）", "ykb702"},
    {"转外异地自付", "ykb703"},
    {"基本医疗起付金额", "ykb704"},
    {"转外异地自付比例", "ykb705"},
    {"公务员统筹", "ykb901"},
    {"总自费", ""},
    {"总范围内自付", "ykb903"},
    {"个人账户支付", "ykb904"},
    {"结算后个人帐户余额", "akc087"},
    {"基本医疗基数", "ykb301"},
    {"基本医疗段1统筹金额", "ykb302"},
    {"基本医疗段1统筹比例", "ykb303"},
    {"基本医疗段1自付金额", "ykb304"},
    {"基本医疗段2统筹金额", "ykb305"},
    {"基本医疗段2统筹比例", "ykb306"},
    {"基本医疗段2自付金额", "ykb307"},
    {"基本医疗段3统筹金额", "ykb308"},
    {"基本医疗段3统筹比例", "ykb309"},
    {"基本医疗段3自付金额", "ykb310"},
    {"基本医疗超额自付", "ykb311"},
    {"大额基数", "ykb101"},
    {"大额段1统筹金额", "ykb102"},
    {"大额段1统筹比例", "ykb103"},
    {"大额段1自付金额", "ykb104"},
    {"大额段2统筹金额", "ykb105"},
    {"大额段2统筹比例", "ykb106"},
    {"大额段2自付金额", "ykb107"},
    {"大额段3统筹金额", "ykb108"},
    {"大额段3统筹比例", "ykb109"},
    {"大额段3自付金额", "ykb110"},
    {"大额段4统筹金额", "ykb111"},
    {"大额段4统筹比例", "ykb112"},
    {"大额段4自付金额", "ykb113"},
    {"大额超额自付", "ykb114"},
    {"超大额自付", "ykb119"},
    {"总费用", "ykr055"},
    {"报销基数", "ykr056"},
    {"结算前个人帐户余额", "grzh"},
    {"个人编号", "aac001_out"},
    {"支付类别", "aka130_out"},
    {"社保报销金额", ""},
    {"本次基本支付", "ykr057"},
    {"本次门诊统筹支付", "ykb120"},
    {"累计门诊统筹支付", "ykb120"},
    {"慢性病配额余额", "mxbpeye"},
};
static_assert(std::size(PrintItemSources) == 54, "a settlement adds 54 print items");

}  // namespace

TVmPlugTrans::TVmPlugTrans() {
  // Whatever BGFuncs held is not freed: the catalogue it named belongs to
  // a plug object that freed it, or to nobody.
  BGFuncs = CreateBGFuncs ? CreateBGFuncs() : nullptr;
  try {
    ShowLog = GetConfigValue("YBLog") != "0";
    FPrintItem = MakeOwned<TPlugParams>();
    SpliBalanceRetvalue();
    Clear();
  } catch (...) {
    // The object is not made: its catalogue must not outlive it.
    FreeAndNil(BGFuncs);
    throw;
  }
}

TVmPlugTrans::~TVmPlugTrans() {
  FreeAndNil(BGFuncs);
  if (VmPlugTrans == this) VmPlugTrans = nullptr;
}

bool TVmPlugTrans::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IRetailPlugin>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

String TVmPlugTrans::GetLastError() { return LastErrorMsg; }

Integer TVmPlugTrans::GetLastErrorID() { return LastErrorCode; }

void TVmPlugTrans::InitPlugin(IVmMainintf* MainIntf) {
  BoundaryCall("InitPlugin", [&] {
    if (!VmMainintf) VmMainintf = MainIntf;
    // Taken again on every call, always from the first interface held.
    if (VmMainintf && Application) Application->SetHandle(VmMainintf->AppHandle());
  });
}

void TVmPlugTrans::InitTransPlugin(IVmMainTransinfo* TransInfo) {
  BoundaryCall("InitTransPlugin", [&] { VmMainTransinfo = TransInfo; });
}

void TVmPlugTrans::InitExistInterFace(IExistForm* ExistForm) {
  BoundaryCall("InitExistInterFace", [&] {
    if (!VmExistForm) VmExistForm = ExistForm;
  });
}

void TVmPlugTrans::InitReportInterFace(IssReportIntf* ReportIntf) {
  BoundaryCall("InitReportInterFace", [&] {
    if (!VmReportIntf) VmReportIntf = ReportIntf;
  });
}

void TVmPlugTrans::ClearPlugInfo() {
  BoundaryCall("ClearPlugInfo", [&] {
    ClearCardInfo();
    Clear();
    LastErrorCode = 0;
    LastErrorMsg.clear();
  });
}

void TVmPlugTrans::Clear() {
  FTotalCash = 0;
  FTotalYB = 0;
  FAcctBala = 0;
  FBalanceRetvalue.clear();
}

void TVmPlugTrans::SpliBalanceRetvalue() {
  // The answer is read once for all its elements.
  const TYBAnswer& answer = ReadAnswer(FBalanceRetvalue);
  FTotalYB = double(answer.Number("ykb904"));
  FAcctBala = double(answer.Number("akc087"));
  FTotalCash = double(answer.Number("ykb902"));
  // With a card held the cash part is the card's own figure, the document
  // total less what insurance pays.
  if (YBCard) FTotalCash = YBCard->ZFJE().ToDouble();
  FTotalYB = RoundTo4(double(answer.Number("ykb001")) + FTotalYB);

  FPrintItem->Clear();
  for (const TPrintItemSource& item : PrintItemSources) {
    String caption = item.Caption;
    String value;
    if (*item.Element) {
      value = answer.Value(item.Element);
    } else if (caption == "社保报销金额") {
      value = CurrencyText(FTotalYB);
    } else if (YBCard) {
      value = CurrToStr(YBCard->ZFJE());
    }
    // "总自费" is the card's cash part; without a card it stays empty.
    FPrintItem->Add(caption, Variant(value));
  }
}

bool TVmPlugTrans::ssConfig() {
  return BoundaryCall("ssConfig", true, [] {
    // Before InitPlugin there is no host to show the box.
    if (VmMainintf) ShowMsg("当前插件不需要设置", "提示");
    return true;
  });
}

String TVmPlugTrans::GetConfigPostCode() {
  return BoundaryCall("GetConfigPostCode", String(), [] { return GetConfigValue("PosCode"); });
}

void uPlugTransInitialize() {}
void uPlugTransFinalize() {}
