// The retail plug object's insurance methods: card, pre-settlement,
// settlement, reversal and the journal that keeps centre and host in
// agreement.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "bizcontrols/rkGTypeDefine.h"
#include "platform/db/Packets.h"
#include "platform/os/Files.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/Numbers.h"
#include "plugin/PlugHooks.h"
#include "plugin/UCardInfo.h"
#include "plugin/UConfigSet.h"
#include "plugin/VmSSCOMM.h"
#include "plugin/uPlugTrans.h"
#include "plugin/uYBJournal.h"

namespace {

IVmMainBillTransRetail* RetailDocument() {
  // The host hands in the retail document as its base interface.
  return dynamic_cast<IVmMainBillTransRetail*>(VmMainTransinfo.Get());
}

String SqlQuoted(const String& text) {
  String out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// A host call that raises counts as the call failing.
template <class F>
bool HostStep(F&& f) {
  try {
    return f();
  } catch (...) {
    return false;
  }
}

// The text the element can hold in XML 1.0: no control character but tab,
// line feed and carriage return.
bool XmlCarries(const String& text) {
  for (unsigned char c : text)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// Shortest decimal form of a line's number.
String LineNumber(Extended v) { return FloatToStr(v); }

Currency CheckedCurrency(Extended v, const String& what) {
  if (!std::isfinite(v) || std::fabs(v) > 922337203685477.0L)
    throw EYBInputError("金额超出范围：" + what + " " + FloatToStr(v));
  return Currency(v);
}

// The detail packet's column of that name, ignoring case; -1 when absent.
int PacketColumn(const TDataPacket& p, const char* name) {
  for (size_t i = 0; i < p.Fields.size(); ++i)
    if (SameText(p.Fields[i].Name, name)) return int(i);
  return -1;
}

Extended PacketNumber(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return 0;
  if (v.IsStr()) return AnswerNumber(v.AsString());
  return v.AsExtended();
}

String Today() { return Format_Date(Date()); }

// An amount of the centre's answer as money is written: digits with at
// most two decimals, nothing else. False for anything that is not (a
// sign, an exponent, a third decimal, text), with the value read when it
// is. Zero written with a minus sign ("-0.00", as a printf of a rounded
// -0.0 gives it) is zero; any other sign is refused.
bool YbMoneyText(const String& text, Currency& value) {
  String t = Trim(text);
  const bool minus = !t.empty() && t[0] == '-';
  if (minus) t.erase(0, 1);
  size_t i = 0, digits = 0, decimals = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++decimals;
    if (decimals == 0) return false;
  }
  if (digits == 0 || digits > 13 || decimals > 2 || i != t.size()) return false;
  // Within thirteen digits and two decimals the text is exact in cents.
  Int64 cents = 0;
  for (char c : t)
    if (c != '.') cents = cents * 10 + (c - '0');
  for (size_t k = decimals; k < 2; ++k) cents *= 10;
  if (minus && cents != 0) return false;
  value = Currency::FromScaled(cents * 100);
  return true;
}

// The payment kind (aka130) of every settlement: a retail sale.
const char* const YbPayKind = "10";

// Why the pre-settlement answer cannot be settled, or "" when it can: the
// answer must be whole, name the card's person, and carry the pooled fund
// (ykb001), the account (ykb904), cash (ykb902) and the balance after it
// (akc087) as amounts of two decimals at most that are not negative; fund,
// account and cash add up to the sale's total within a cent. Money moves
// on these figures: a value missing or unreadable is never taken as 0.
String YbPreSettleAnswerFault(const String& output, Currency total, const String& cardID, const String& centre) {
  TYBAnswer answer;
  if (!answer.Parse(output)) return "医保中心的预结算应答不完整或无法解析";
  // An element given twice has no one value: the till and the centre
  // could each take another.
  const String repeated = answer.Repeated();
  if (!repeated.empty()) return "医保中心的预结算应答中" + repeated + "出现了不止一次，无法确定它的值";
  // Whose settlement it is decides whom it blocks and whose sale it pays:
  // an answer that names nobody is no settlement of this card.
  const String person = Trim(answer.Value("aac001"));
  if (person.empty()) return "医保中心的预结算应答没有参保人编号（aac001），无法核对是否本卡（" + cardID + "）的结算";
  if (!cardID.empty() && person != Trim(cardID))
    return "医保中心的预结算应答属于另一参保人（" + person + "），不是本卡（" + cardID + "）";
  // The cancel of the settlement sends these back to the centre: without
  // them no cancel goes through, and its person stays refused for good.
  const struct {
    const char* Name;
    const char* What;
  } keys[] = {{"akc190", "交易流水号"}, {"yab139", "分中心编号"}, {"aka130_out", "支付类别"}};
  for (const auto& key : keys)
    if (Trim(answer.Value(key.Name)).empty())
      return String("医保中心的预结算应答缺少") + key.What + "（" + key.Name + "），此结算将无法取消";
  // They are stored as answered and the centre checks the cancel against
  // what the pre-settlement sent: another kind, centre or person, even by
  // a blank, refuses the cancel as well.
  const String kind = answer.Value("aka130_out"), answered = answer.Value("yab139");
  if (kind != YbPayKind)
    return "医保中心的预结算应答中支付类别（aka130_out）“" + kind + "”不是本次结算的“" + YbPayKind + "”，此结算将无法取消";
  if (answered != centre)
    return "医保中心的预结算应答中分中心编号（yab139）“" + answered + "”不是本卡的“" + centre + "”，此结算将无法取消";
  if (!cardID.empty() && answer.Value("aac001") != cardID)
    return "医保中心的预结算应答中参保人编号（aac001）“" + answer.Value("aac001") + "”与本卡的“" + cardID +
           "”不一致，此结算将无法取消";
  if (answer.Value("akc190") != Trim(answer.Value("akc190")))
    return "医保中心的预结算应答中交易流水号（akc190）“" + answer.Value("akc190") + "”含有空格，此结算将无法取消";
  const struct {
    const char* Name;
    const char* What;
  } amounts[] = {{"ykb001", "统筹基金支付"}, {"ykb904", "个人账户支付"}, {"ykb902", "现金支付"}, {"akc087", "结算后个人帐户余额"}};
  Currency values[4];
  for (size_t i = 0; i < 4; ++i) {
    const String name = amounts[i].Name;
    if (!answer.Has(name)) return String("医保中心的预结算应答缺少") + amounts[i].What + "（" + name + "）";
    if (!YbMoneyText(answer.Value(name), values[i]))
      return String("医保中心的预结算应答中") + amounts[i].What + "（" + name + "）“" + answer.Value(name) +
             "”不是有效的金额（不能为负数，最多两位小数）";
  }
  auto money = [](Currency c) { return FormatFloat("0.00", c.ToExtended()); };
  // Cash is what insurance leaves of the total: insurance above the total
  // would hand the till cash below zero.
  if (values[0] + values[1] > total)
    return "医保中心的预结算应答金额不符：统筹基金支付" + money(values[0]) + "元＋个人账户支付" + money(values[1]) +
           "元，超过单据金额" + money(total) + "元";
  const Currency paid = values[0] + values[1] + values[2];
  const Currency diff = paid > total ? paid - total : total - paid;
  if (diff > Currency::FromScaled(100)) {
    return "医保中心的预结算应答金额不符：统筹基金支付" + money(values[0]) + "元＋个人账户支付" + money(values[1]) +
           "元＋现金支付" + money(values[2]) + "元，合计" + money(paid) + "元，与单据金额" + money(total) + "元不符";
  }
  return String();
}

const char* const SettleKind = "settle";
const char* const RebackKind = "reback";

Integer YbBillIDOf(IVmMainBillTransRetail* doc) {
  try {
    return doc->GetBillID();
  } catch (...) {
    return 0;
  }
}

// The document's bill number. The host numbers a sale when it opens it
// and keeps the number when it saves it (the id comes only then), so the
// number is what names a sale before it is saved.
String YbBillCodeOf(IVmMainBillTransRetail* doc) {
  try {
    return Trim(doc->GetBillCode());
  } catch (...) {
    return String();
  }
}

// The till as the host's rows name it: its point-of-sale code, or where
// none is set, the plug-in's own folder (each till has its own).
String YbTillName() {
  String pos;
  try {
    pos = Trim(GetConfigValue("PosCode"));
  } catch (...) {
  }
  return pos.empty() ? DataPath() : pos;
}

// A till's name as a point-of-sale code, the one the host writes on every
// bill the till saves (RetailBillIndex.PosCode, the code the till's reports
// select its bills by); "" when it is none. A till without a code is named
// by its plug-in folder, which no bill carries: it decides nothing.
String YbTillCode(const String& name) {
  const String t = Trim(name);
  return t.find('/') != String::npos || t.find('\\') != String::npos ? String() : t;
}

// A till's code in the one form two writings of it share: the plug-in's
// data file and the host's set-up are typed by hand, and the host's
// database may ignore letter case, so "0001" and "01", "A01" and "a01",
// "A 01" and "A01" are one till. Blanks go, Latin letters are folded (a
// double-byte character is kept whole) and leading zeros are dropped.
String YbTillKey(const String& code) {
  String t;
  for (size_t i = 0; i < code.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(code[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < code.size()) {
      // The double-byte blank is a blank too.
      if (!(c == 0xA1 && static_cast<unsigned char>(code[i + 1]) == 0xA1)) t += code.substr(i, 2);
      ++i;
    } else if (c > ' ') {
      t += char(c);
    }
  }
  t = UpperCase(t);
  size_t zeros = 0;
  while (zeros + 1 < t.size() && t[zeros] == '0') ++zeros;
  return t.substr(zeros);
}

// Two tills named by their codes that are not one: a bill saved at one is
// no sale of a settlement made at the other. Either unnamed (bills and
// settlement rows of earlier host data name none) tells nothing.
bool YbOtherTill(const String& billTill, const String& settleTill) {
  const String bill = YbTillKey(billTill), settle = YbTillKey(settleTill);
  return !bill.empty() && !settle.empty() && bill != settle;
}

}  // namespace

// ---- pre-settlement document ----------------------------------------------------------

String TVmPlugTrans::TypeidToSSDM(const String& ATypeid) {
  if (ATypeid.empty()) return String();
  auto ds = MakeOwned<TClientDataSet>();
  OpenSQL(GBKToWide("select ss_dm from ptype where typeid=" + SqlQuoted(ATypeid)), ds.get());
  if (!ds->Active() || ds->RecordCount() == 0) return String();
  ds->First();
  return ds->FieldByName("ss_dm")->AsString();
}

String TVmPlugTrans::GetInputXML(const OleVariant& detail) {
  TDataPacket rows;
  if (IsDataPacket(detail)) rows = DecodeDataPacket(detail);
  int colType = -1, colQty = -1, colPrice = -1, colTotal = -1;
  // An empty document (no packet at all) sends the basic elements only.
  if (!rows.Fields.empty() || !rows.Records.empty()) {
    colType = PacketColumn(rows, "typeid");
    colQty = PacketColumn(rows, "Qty");
    colPrice = PacketColumn(rows, "Price");
    colTotal = PacketColumn(rows, "Total");
    const char* names[] = {"typeid", "Qty", "Price", "Total"};
    int cols[] = {colType, colQty, colPrice, colTotal};
    for (int i = 0; i < 4; ++i)
      if (cols[i] < 0) throw EYBInputError(String("零售单明细缺少列：") + names[i]);
  }

  Extended sum = 0;
  for (const auto& r : rows.Records) sum += PacketNumber(r[size_t(colTotal)]);
  Currency total = CheckedCurrency(sum, "hisfyze");
  if (YBCard) YBCard->SetTotal(total);

  String user = WideToGBK(VmMainintf->LoginUserID());
  String userName = WideToGBK(VmMainintf->LoginUserName());
  ComPtr<IXMLDocument> doc = GetXMLDocument();
  ComPtr<IXMLNode> root = doc->AddChild("input");
  IXMLNode* r = root.Get();
  auto add = [](IXMLNode* n, const char* name, const String& value) { CreateValueToXML(n, name, value); };
  add(r, "ykc173", "");
  add(r, "akc190", "");
  add(r, "aac001", YBCard ? YBCard->CardID() : String());
  add(r, "aka130", YbPayKind);
  add(r, "yka026", "");
  add(r, "hisfyze", CurrToStr(total));
  add(r, "yka110", "");
  add(r, "aae013", "");
  add(r, "aae011", user);
  add(r, "ykb065", "");
  add(r, "ykc141", userName);
  for (const char* e : {"yka097", "yka098", "ykd102", "yka099"}) add(r, e, "");
  add(r, "yab003", YBCard ? YBCard->CenterName() : String());
  add(r, "ykd007", "");
  add(r, "aae036", "");
  ComPtr<IXMLNode> dataset = root->AddChild("dataset");
  if (YBCard) YBCard->SetZFJE(Currency());

  // The products' insurance codes, looked up a batch at a time rather
  // than one query per line.
  std::map<String, String> codes;
  {
    std::vector<String> ids;
    for (const auto& rec : rows.Records) {
      String typeID = VarToStr(rec[size_t(colType)]);
      if (!typeID.empty() && codes.emplace(typeID, String()).second) ids.push_back(typeID);
    }
    auto ds = MakeOwned<TClientDataSet>();
    for (size_t from = 0; from < ids.size(); from += 200) {
      String sql = "select typeid, ss_dm from ptype where typeid in (";
      for (size_t i = from; i < ids.size() && i < from + 200; ++i) sql += (i > from ? "," : "") + SqlQuoted(ids[i]);
      sql += ")";
      if (!OpenSQL(GBKToWide(sql), ds.get())) throw EYBInputError("查询商品医保编码失败");
      if (!ds->Active()) continue;
      for (ds->First(); !ds->Eof(); ds->Next()) {
        auto it = codes.find(ds->FieldByName("typeid")->AsString());
        if (it != codes.end()) it->second = ds->FieldByName("ss_dm")->AsString();
      }
    }
  }

  String today = Today();
  Integer written = 0;
  for (const auto& rec : rows.Records) {
    String typeID = VarToStr(rec[size_t(colType)]);
    if (typeID.empty()) continue;
    String code = codes[typeID];
    AddLogSafely("开始写日商品：" + typeID + "->对应医保编号：" + code);
    if (code.empty()) continue;
    String userCode = WideToGBK(VmMainintf->GetBasicLocalValue(TFieldsList::flPUserCode, typeID));
    String fullName = WideToGBK(VmMainintf->GetBasicLocalValue(TFieldsList::flPFullName, typeID));
    String name = WideToGBK(VmMainintf->GetBasicLocalValue(TFieldsList::flPName, typeID));
    for (const String* t : {&typeID, &code, &userCode, &fullName, &name})
      if (!XmlCarries(*t)) throw EYBInputError("商品" + typeID + "的资料含有不能发送的控制字符");
    Extended qty = PacketNumber(rec[size_t(colQty)]);
    Extended price = PacketNumber(rec[size_t(colPrice)]);
    Extended lineTotal = PacketNumber(rec[size_t(colTotal)]);
    CheckedCurrency(lineTotal, "yka315 " + typeID);
    CheckedCurrency(price, "akc225 " + typeID);
    if (!std::isfinite(qty) || std::fabs(qty) > 1.0e15L) throw EYBInputError("数量超出范围：" + typeID);

    ComPtr<IXMLNode> row = dataset->AddChild("row");
    IXMLNode* w = row.Get();
    add(w, "yka105", IntToStr(++written));
    add(w, "ykd125", userCode);
    for (const char* e : {"yke201", "yka295", "aka074", "aka070", "yae374"}) add(w, e, "");
    add(w, "ykd126", fullName);
    for (const char* e : {"aae011", "yke009", "yke186"}) add(w, e, "");
    add(w, "yka002", code);
    add(w, "yka003", name);
    add(w, "akc226", LineNumber(qty));
    add(w, "akc225", LineNumber(price));
    add(w, "yka315", LineNumber(lineTotal));
    for (const char* e : {"yka097", "yka098", "ykd102", "yka099", "yka100", "yka101", "yka102", "ykd106"}) add(w, e, "");
    add(w, "yke123", today);
    add(w, "ykc141", userName);
    add(w, "aae036", today);
    for (const char* e : {"aae013", "ykd007", "yka266", "yka268"}) add(w, e, "");
  }
  for (Integer i = 0; i < written; ++i)
    for (const char* e : {"aaz210", "akc221", "AKA081", "AKE135", "AKA072", "AKA071", "AKC229", "AKC231"}) add(r, e, "");
  return doc->XML();
}

// ---- card ------------------------------------------------------------------------------------

bool TVmPlugTrans::GetSBCard(OleVariant& CardInfo) {
  return BoundaryCall("GetSBCard", false, [&] {
    FReady = false;
    if (!ssInit()) return false;
    if (GetCard() != 0) return false;
    LinkWaitingSales();
    auto params = MakeOwned<TPlugParams>();
    params->Add("CardNo", Variant(YBCard->CardNo()));
    params->Add("CardName", Variant(YBCard->CardName()));
    params->Add("CardSex", Variant(YBCard->Sex()));
    params->Add("CardBala", Variant(double(YBCard->Bala())));
    params->Add("CardUnit", Variant(YBCard->UnitName()));
    params->Add("CardAge", Variant(YBCard->Age()));
    CardInfo = params->GetOleParams();
    return true;
  });
}

void TVmPlugTrans::ShowSBCard() {
  BoundaryCall("ShowSBCard", [&] {
    if (!YBCard) {
      ShowError("读取社保卡错误，请重新刷卡", "错误");
      return;
    }
    try {
      if (CardShow) CardShow();
    } catch (const EAbort&) {
      throw;
    } catch (...) {
      ShowError("读取社保卡错误，请重新刷卡", "错误");
    }
  });
}

bool TVmPlugTrans::ClearCardInfo() {
  return BoundaryCall("ClearCardInfo", true, [&] {
    FReady = false;
    if (YBCard) {
      FreeYBCard();
      ssFree();
    }
    return true;
  });
}

// ---- interface ---------------------------------------------------------------------------------

bool TVmPlugTrans::ssInit() {
  return BoundaryCall("ssInit", false, [&] {
    FIsInit = true;
    String err;
    if (YBInit(err) < 0) {
      ShowMsg(err.empty() ? String("医保接口初始化失败") : err, "提示");
      return false;
    }
    // What an earlier sale left half done with the host is finished first.
    String why;
    if (!FinishJournal(why) && !why.empty()) ShowError(why, "错误");
    return true;
  });
}

bool TVmPlugTrans::ssFree() {
  return BoundaryCall("ssFree", false, [&] {
    String err;
    return YBClose(err) >= 0;
  });
}

// ---- pre-settlement --------------------------------------------------------------------------------

bool TVmPlugTrans::ssEvaluateBalance() {
  return BoundaryCall("ssEvaluateBalance", false, [&] {
    FReady = false;
    return DoEvaluateBalance();
  });
}

bool TVmPlugTrans::DoEvaluateBalance() {
  // Whatever this pre-settlement ends in, the last one's amounts and
  // person are handed out no more: a refusal hands out 0.
  Clear();
  FPrintItem->Clear();
  if (YBCard) YBCard->Setdownmx(String());
  if (!YBCard) {
    ShowMsg("请先录入社保卡", "提示");
    return false;
  }
  IVmMainBillTransRetail* doc = RetailDocument();
  if (!doc) {
    ShowError("没有当前零售单据，不能进行社保预结算", "错误");
    return false;
  }
  if (doc->BillType() == 152) {
    ShowMsg("此处不能进行社保退货，请到取消结算中进行退货操作", "提示");
    return false;
  }
  String refusal = EvaluateRefusal(doc);
  if (!refusal.empty()) {
    ShowMsg(refusal, "提示");
    return false;
  }
  FBalanceRetvalue.clear();
  String input;
  try {
    input = GetInputXML(doc->GetDetailData());
  } catch (const EYBInputError& e) {
    ShowError(e.Message(), "错误");
    return false;
  }
  // A copy of the last request for whoever looks into a settlement; its
  // failure is no failure of the sale.
  try {
    WriteFileText(DataPath() + PathDelim + "aaa.xml", input);
  } catch (...) {
  }
  YBCard->Setupmx(input);

  String output, msg;
  if (!YBYJS(input, output, msg)) {
    ShowError(msg, "错误");
    return false;
  }
  // An answer that cannot be settled as it stands is dropped at the
  // centre: nothing is charged until a settlement is confirmed.
  const String fault = YbPreSettleAnswerFault(output, YBCard->Total(), YBCard->CardID(), YBCard->CenterName());
  if (!fault.empty()) {
    String cancelMsg;
    const bool dropped = yh_interface_cancel(cancelMsg);
    YBCard->Setdownmx(String());
    // The amounts of the last sale are no amounts of this one.
    FTotalYB = FTotalCash = FAcctBala = 0;
    ShowError(fault + "。" +
                  (dropped ? String("本次预结算已在医保中心撤销，没有扣款，请重新预结算或改用其他方式收款。")
                           : "撤销医保中心的待确认交易失败（" + cancelMsg +
                                 "），该交易未经确认不会扣款，请重新预结算或改用其他方式收款。"),
              "错误");
    return false;
  }
  FBalanceRetvalue = output;
  const TYBAnswer& answer = ReadAnswer(output);
  Extended cash = YBCard->Total().ToExtended() - answer.Number("ykb904") - answer.Number("ykb001");
  YBCard->SetZFJE(CheckedCurrency(cash, "ZFJE"));
  SpliBalanceRetvalue();
  FReady = true;
  FReadySerial = YbPendingSerial;
  FReadySale = ComPtr<IVmMainBillTransRetail>(doc);
  FReadySaleCode = YbBillCodeOf(doc);
  return true;
}

// ---- settlement ----------------------------------------------------------------------------------------

std::vector<TPParam> TVmPlugTrans::SettlelistValues() {
  const TYBAnswer& out = ReadAnswer(YBCard ? YBCard->downmx() : String());
  std::vector<TPParam> v;
  auto text = [&](const String& param, const String& element) { v.push_back({param, Variant(out.Value(element))}); };
  auto number = [&](const String& param, const String& element) {
    v.push_back({param, Variant(double(out.Number(element)))});
  };
  for (const char* n : {"yab139", "ykd007", "ykc114", "aac003", "akc021"}) text(String("@") + n, n);
  v.push_back({"@ykb000", Variant(YBCard ? YBCard->Total().ToDouble() : 0.0)});
  for (const char* n : {"ykb001", "ykb002", "ykb701", "ykb702", "ykb703", "ykb704", "ykb705", "ykb901"})
    number(String("@") + n, n);
  v.push_back({"@ykb902", Variant(YBCard ? YBCard->ZFJE().ToDouble() : 0.0)});
  for (const char* n : {"ykb903", "ykb904", "akc087"}) number(String("@") + n, n);
  for (int i = 301; i <= 311; ++i) number("@ykb" + IntToStr(i), "ykb" + IntToStr(i));
  for (int i = 101; i <= 114; ++i) number("@ykb" + IntToStr(i), "ykb" + IntToStr(i));
  for (const char* n : {"ykb119", "ykr055", "ykr056", "grzh"}) number(String("@") + n, n);
  text("@aac001_out", "aac001");
  text("@aka130_out", "aka130_out");
  v.push_back({"@CardNo", Variant(YBCard ? YBCard->CardNo() : String())});
  v.push_back({"@FeeDate", Variant(Today())});
  v.push_back({"@DELETED", Variant(Integer(0))});
  v.push_back({"@SettleID", Variant(YBCard ? YBCard->SettleID() : String())});
  text("@LogID", "akc190");
  for (const char* n : {"ykr057", "ykb120", "ykr029", "mxbpeye"}) number(String("@") + n, n);
  // The sale it is made for, by number (an open sale has no bill id yet),
  // and the till making it: whoever finds the settlement without a bill
  // knows which sale can be its own, where only this till's journal knew.
  IVmMainBillTransRetail* doc = RetailDocument();
  v.push_back({"@SaleCode", Variant(doc ? YbBillCodeOf(doc) : String())});
  v.push_back({"@SaleTill", Variant(YbTillName())});
  // A bill saved before it was settled: its payments never carry the
  // insurance part, so nothing else ties it to the settlement at another
  // till.
  v.push_back({"@SaleBill", Variant(doc ? std::max<Integer>(YbBillIDOf(doc), 0) : Integer(0))});
  return v;
}

namespace {

Integer StoreValues(const std::vector<TPParam>& values) {
  std::vector<String> names;
  std::vector<OleVariant> args;
  for (const TPParam& p : values) {
    names.push_back(p.ParamName);
    args.push_back(p.ParamValue.ToOleVariant());
  }
  return ExecuteProcByName("VQ_RetailSSPayInfoIns", names, args, nullptr);
}

std::vector<TYBJournalValue> JournalValues(const std::vector<TPParam>& values) {
  std::vector<TYBJournalValue> out;
  for (const TPParam& p : values) out.push_back({p.ParamName, p.ParamValue});
  return out;
}

std::vector<TPParam> ParamsOf(const std::vector<TYBJournalValue>& values) {
  std::vector<TPParam> out;
  for (const TYBJournalValue& v : values) out.push_back({v.Name, v.Value});
  return out;
}

// The store is idempotent (a stored settlement number answers its id), so
// a failed store is tried once more.
Integer StoreTwice(const std::vector<TPParam>& values) {
  Integer id = 0;
  for (int attempt = 0; attempt < 2 && id <= 0; ++attempt) {
    try {
      id = StoreValues(values);
    } catch (...) {
      id = 0;
    }
  }
  return id;
}

// noSale: its own till knows no sale was or will be paid by it; its row
// then names no sale, so no bill of that number is taken for one it paid.
bool MarkSettleDeleted(const String& settleID, bool noSale = false) {
  return HostStep([&] {
    return ExecuteSQL(GBKToWide(String("Update YB_RetailSSPayInfo set Deleted = 1") + (noSale ? ", SaleCode = ''" : "") +
                                " where SettleID = " + SqlQuoted(settleID)));
  });
}

void JournalQuietly(const std::function<void()>& f, String& why) {
  try {
    f();
  } catch (const Exception& e) {
    if (why.empty()) why = e.Message();
  }
}

// Stages of a journal entry. A settlement: "confirming" (entered before
// the confirm), "confirmed", "confirm unknown" (the confirm's answer and
// the question after it were both lost), "cancelling" (the centre is
// asked to take it back), "cancel unknown", "centre cancelled", "stored",
// "store failed". A reversal: "cancel unknown", "centre cancelled", "bill
// reversed".
const char* const StageConfirmed = "confirmed";
const char* const StageConfirmUnknown = "confirm unknown";
const char* const StageCancelling = "cancelling";
const char* const StageCancelUnknown = "cancel unknown";
const char* const StageCentreCancelled = "centre cancelled";
// The cashier was told that the settlement waits for its sale.
const char* const StageTold = "told";
// The cashier was told that the payments of the saved sale of its number
// cannot be read, so the settlement is not linked to it.
const char* const StagePaysUnread = "payments unread";
// "after JS…": a settlement of the same sale number that waited in the
// journal when this one was made. Its sale died unsaved with its till (the
// host gives an open sale a number no saved bill holds): whatever becomes
// of its entry, it paid no bill of this number.
const char* const StageAfterPrefix = "after ";
// "saved as <bill id>": the till saw the sale it was made for saved as that
// bill, and the link did not follow. The bill, not its number (which
// another till's sale may hold as well), is the settlement's sale.
const char* const StageSavedAsPrefix = "saved as ";
// A settlement of a sale not saved yet, until the till begins to save a
// sale of its number (BeforeSave passes it): while it holds, no bill of its
// number is its sale. Journals of earlier versions never wrote it.
const char* const StageSaveNotBegun = "save not begun";
// The cashier was told that a settlement whose save never began has no
// sale (a bill of its number is another sale). The entry waits for nothing
// now; it is kept while the settlement lives so that its cancel here still
// knows no bill of that number is its sale, which no other till can tell.
const char* const StageNoSale = "no sale";

// The host's payment account (RetailPayInfo.Arec) of what medical
// insurance paid of a sale: the pooled fund and the personal account
// together, as ssBalaInfo hands them to the till.
const Integer YbInsuranceArec = 9;
// The account of what the till collects in cash.
const Integer YbCashArec = 1;

enum class TYbHeld { yhHeld, yhNotHeld, yhUnknown };

// A settlement's state at the centre, asked; why holds the reason when the
// centre does not answer.
TYBSettleState YbAskCentre(const String& settleID, String& why) {
  String msg;
  TYBSettleState state = YBQuerySettle(settleID, msg);
  if (state == TYBSettleState::ysUnknown) why = msg.empty() ? String("医保中心没有答复") : msg;
  return state;
}

TYbHeld YbHeldOf(TYBSettleState state) {
  if (state == TYBSettleState::ysUnknown) return TYbHeld::yhUnknown;
  return state == TYBSettleState::ysSettled ? TYbHeld::yhHeld : TYbHeld::yhNotHeld;
}

// After a confirm that answered a failure: the centre refused it (its
// transaction is still pending, and the cancel drops it) or did the work
// and the answer was lost (nothing is pending, the cancel fails, and only
// the settlement's state tells). The state when the cancel succeeds is
// given; otherwise the centre is asked.
TYBSettleState YbAfterFailedConfirm(const String& settleID, TYBSettleState ifDropped, String& why) {
  String cancelMsg;
  if (yh_interface_cancel(cancelMsg)) return ifDropped;
  return YbAskCentre(settleID, why);
}

// Whether the centre's answer for the settlement of this entry is still
// open: a confirm or a cancellation went out and no answer came back.
bool YbOutcomeOpen(const TYBJournalEntry& e) {
  if (e.HasStage(StageCentreCancelled)) return false;
  return !e.HasStage(StageConfirmed) || e.HasStage(StageCancelling) || e.HasStage(StageCancelUnknown);
}

// What the centre holds of the settlement of an entry: known from its
// stages, or asked.
TYbHeld YbSettleEntryHeld(const TYBJournalEntry& e, String& why) {
  if (e.HasStage(StageCentreCancelled)) return TYbHeld::yhNotHeld;
  if (!YbOutcomeOpen(e)) return TYbHeld::yhHeld;
  return YbHeldOf(YbAskCentre(e.SettleID, why));
}

// The live settlement a stored bill is linked to: its settlement number
// and the bill's code; false when the bill holds none. A host that cannot
// answer raises.
bool YbLiveSettlementOfBill(Integer billID, String& billCode, String& settleID) {
  if (billID <= 0) return false;
  auto ds = MakeOwned<TClientDataSet>();
  if (!OpenSQL(GBKToWide(Format("select r.BillCode, y.SettleID from RetailBillIndex r, YB_RetailSSPayInfo y"
                                " where r.SS_ID = y.ID and y.deleted = 0 and r.billid = %d",
                                {billID})),
               ds.get()))
    throw EYBInputError("查询零售单的医保结算信息失败");
  if (!ds->Active() || ds->RecordCount() == 0) return false;
  ds->First();
  billCode = ds->FieldByName("BillCode")->AsString();
  settleID = ds->FieldByName("SettleID")->AsString();
  return true;
}

// The first row of a host query, or nullptr when it has none; a host that
// cannot answer raises.
TOwned<TClientDataSet> YbQueryRow(const String& sql, const String& what) {
  auto ds = MakeOwned<TClientDataSet>();
  if (!OpenSQL(GBKToWide(sql), ds.get())) throw EYBInputError("查询" + what + "失败");
  if (!ds->Active() || ds->RecordCount() == 0) return nullptr;
  ds->First();
  return ds;
}

// Links a bill to a stored settlement in one statement, which checks both
// sides where the link is made: the settlement is not marked deleted (a
// cancel at another till marks it in one statement too), and the bill is
// not returned and holds no other live settlement. True when the bill
// holds it afterwards.
bool LinkBill(Integer billID, Integer ssID) {
  return HostStep([&] {
    if (!ExecuteSQL(GBKToWide(Format(
            "update RetailBillIndex set SS_ID=%d where billid=%d and coalesce(RebackID, 0) = 0 and exists"
            " (select 1 from YB_RetailSSPayInfo y where y.ID = %d and y.deleted = 0) and (SS_ID is null or SS_ID = 0"
            " or SS_ID = %d or not exists"
            " (select 1 from YB_RetailSSPayInfo z where z.ID = RetailBillIndex.SS_ID and z.deleted = 0))",
            {ssID, billID, ssID, ssID}))))
      return false;
    auto row = YbQueryRow(Format("select SS_ID from RetailBillIndex where billid = %d", {billID}), "零售单");
    return row && row->FieldByName("SS_ID")->AsInteger() == ssID;
  });
}

// The retail sale that links a stored settlement now, or 0. A host that
// cannot answer raises.
Integer YbBillLinking(Integer ssID) {
  auto row = YbQueryRow(
      Format("select billid from RetailBillIndex where billtype = 151 and SS_ID = %d order by billid", {ssID}),
      "零售单");
  return row ? row->FieldByName("billid")->AsInteger() : 0;
}

// Marks a settlement that no bill links as deleted, in one statement that
// checks it: a sale that linked it since it was looked up (another till's
// save) keeps it, and linked names that sale. noSale: its own till knows
// no sale of it was or will be saved; its row then names no sale, so a
// bill of that number is never taken for one it paid. False when the host
// fails.
bool YbMarkUnlinkedDeleted(Integer ssID, Integer& linked, bool noSale = false) {
  linked = 0;
  return HostStep([&] {
    if (!ExecuteSQL(GBKToWide(Format("Update YB_RetailSSPayInfo set Deleted = 1%s where ID = %d and not exists"
                                     " (select 1 from RetailBillIndex r where r.SS_ID = %d and r.billtype = 151)",
                                     {noSale ? ", SaleCode = ''" : "", ssID, ssID}))))
      return false;
    auto row = YbQueryRow(Format("select deleted from YB_RetailSSPayInfo where ID = %d", {ssID}), "医保结算信息");
    if (row && row->FieldByName("deleted")->AsInteger() != 0) return true;
    linked = YbBillLinking(ssID);
    return linked > 0;
  });
}

// An amount as the cashier reads it; one the journal could not read (NaN
// here) says so instead of showing a figure.
String YbMoney(double v) { return std::isnan(v) ? String("（金额无法读取）") : FormatFloat("0.00", Extended(v)); }

String YbAmountsText(double fund, double account, double cash) {
  return "统筹基金支付" + YbMoney(fund) + "元，个人账户支付" + YbMoney(account) + "元，现金支付" + YbMoney(cash) + "元";
}

// What a settlement of the journal paid: the pooled fund (ykb001), the
// personal account (ykb904) and cash (ykb902), as the centre answered.
String YbEntryAmounts(const TYBJournalEntry& e) {
  auto number = [&](const char* name) {
    for (const TYBJournalValue& v : e.Values)
      if (SameText(v.Name, name)) return v.Refused ? std::nan("") : v.Value.IsNumeric() ? v.Value.AsDouble() : 0.0;
    return 0.0;
  };
  return YbAmountsText(number("@ykb001"), number("@ykb904"), number("@ykb902"));
}

// The bill an entry belongs to, as the cashier knows it: "零售单" and its
// number (or its id when the host cannot say).
String YbEntryBill(const TYBJournalEntry& e) {
  if (!e.BillCode.empty()) return "零售单" + e.BillCode;
  if (e.BillID <= 0) return "零售单（未保存）";
  try {
    if (auto row = YbQueryRow(Format("select BillCode from RetailBillIndex where billid = %d", {e.BillID}), "零售单"))
      return "零售单" + row->FieldByName("BillCode")->AsString();
  } catch (...) {
  }
  return Format("零售单（单据ID %d）", {e.BillID});
}

// A stored bill as the cashier knows it: "零售单" and its number.
String YbBillName(Integer billID) {
  TYBJournalEntry e;
  e.BillID = billID;
  return YbEntryBill(e);
}

// The return bill the host made when it reversed the settlement's bill;
// "" when there is none. A host that cannot answer raises.
String YbReturnBillOf(Integer ssID) {
  auto row = YbQueryRow(Format("select BillCode from RetailBillIndex where billtype = 152 and SS_ID = %d", {ssID}),
                        "退货单");
  return row ? row->FieldByName("BillCode")->AsString() : String();
}

// What the cashier is told of a reversal the host has finished: the bill,
// its return bill, and what the settlement had paid.
String YbReversedText(const TYBJournalEntry& e) {
  String text = "医保结算号" + e.SettleID + "的取消结算已完成：" +
                (e.BillID > 0 ? YbEntryBill(e) + "已冲销" : String("该结算没有对应的零售单"));
  try {
    String back = YbReturnBillOf(e.SSID);
    if (!back.empty()) text += "，退货单" + back;
    if (auto row = YbQueryRow(Format("select ykb001, ykb904, ykb902 from YB_RetailSSPayInfo where ID = %d", {e.SSID}),
                              "医保结算信息"))
      text += "；原结算" + YbAmountsText(row->FieldByName("ykb001")->AsFloat(), row->FieldByName("ykb904")->AsFloat(),
                                       row->FieldByName("ykb902")->AsFloat());
  } catch (...) {
  }
  return text + "。";
}

// The insured person a settlement of the journal charged: the centre's
// answer names it (aac001), the card as read otherwise.
String YbEntryPerson(const TYBJournalEntry& e) {
  String person = Trim(e.Value("@aac001_out"));
  return person.empty() ? Trim(e.Value("@CardNo")) : person;
}

// A number of a settlement of the journal; NaN when absent or unreadable.
double YbEntryNumber(const TYBJournalEntry& e, const char* name) {
  for (const TYBJournalValue& v : e.Values)
    if (SameText(v.Name, name)) return !v.Refused && v.Value.IsNumeric() ? v.Value.AsDouble() : std::nan("");
  return std::nan("");
}

// Two totals of one sale: equal within a cent.
bool YbSameTotal(double a, double b) { return std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) <= 0.0100001; }

// A settlement the centre holds for a sale that was not saved when it was
// settled: it waits in the journal for that sale.
bool YbWaitsForSale(const TYBJournalEntry& e) {
  return e.Kind == SettleKind && e.BillID <= 0 && !YbOutcomeOpen(e) && !e.HasStage(StageCentreCancelled) &&
         !e.HasStage(StageNoSale);
}

// An entry whose sale the number is no longer: told, it is dropped, or
// kept when only it can say its sale was never saved.
void YbDropOrphan(TYBJournalEntry& e, String& why) {
  if (e.HasStage(StageNoSale) && !e.HasStage(StageCentreCancelled) && e.SSID > 0) {
    JournalQuietly([&] { TYBJournal::Put(e); }, why);
    return;
  }
  JournalQuietly([&] { TYBJournal::Remove(SettleKind, e.SettleID); }, why);
}

// The bill the till saw an entry's sale saved as; 0 when it did not.
Integer YbSavedAs(const TYBJournalEntry& e) {
  const String prefix = StageSavedAsPrefix;
  for (const String& stage : e.Stages)
    if (stage.compare(0, prefix.size(), prefix) == 0) return StrToIntDef(stage.substr(prefix.size()), 0);
  return 0;
}

// The till that made a settlement of this till's journal, by its code as
// written with it; an entry of an earlier build, which wrote none, was
// made here.
String YbEntryTill(const TYBJournalEntry& e) {
  for (const TYBJournalValue& v : e.Values)
    if (SameText(v.Name, "@SaleTill")) return YbTillCode(e.Value(v.Name));
  return YbTillCode(YbTillName());
}

// The sale's total as the document holds it (the detail rows' Total).
double YbDocumentTotal(IVmMainBillTransRetail* doc) {
  try {
    OleVariant detail = doc->GetDetailData();
    if (!IsDataPacket(detail)) return 0;
    TDataPacket rows = DecodeDataPacket(detail);
    int col = PacketColumn(rows, "Total");
    if (col < 0) return std::nan("");
    Extended sum = 0;
    for (const auto& r : rows.Records) sum += PacketNumber(r[size_t(col)]);
    return double(sum);
  } catch (...) {
    return std::nan("");
  }
}

// How the cashier reaches a settlement that has no sale: the reversal's
// look-up finds it by its settlement number.
String YbCancelBySettleID(const String& settleID) {
  return "请在“取消结算”中选择“医保结算号”，输入" + settleID + "查找并取消此结算";
}

// What a saved sale's payments say of a settlement that waits for it.
enum class TYbPaidBy { ypSettlement, ypOther, ypUnread };

// Whether the payments the host recorded for a bill carry a settlement's
// insurance part (pooled fund and account, within a cent): a sale paid in
// cash under a number the settlement's sale had before shows none. A host
// that cannot answer, a bill without payments, or a figure the journal
// cannot read is ypUnread, with the reason; ypOther says what was paid.
TYbPaidBy YbSalePaidBy(Integer billID, const TYBJournalEntry& e, String& why) {
  const double fund = YbEntryNumber(e, "@ykb001"), account = YbEntryNumber(e, "@ykb904");
  if (std::isnan(fund) || std::isnan(account)) {
    why = "医保结算日志" + TYBJournal::FileName() + "中此结算的医保支付金额无法读取";
    return TYbPaidBy::ypUnread;
  }
  double insurance = 0;
  Integer rows = 0;
  try {
    auto ds = MakeOwned<TClientDataSet>();
    if (!OpenSQL(GBKToWide(Format("select Arec, Total from RetailPayInfo where Billid = %d", {billID})), ds.get()) ||
        !ds->Active())
      throw EYBInputError("查询付款记录失败");
    for (ds->First(); !ds->Eof(); ds->Next(), ++rows) {
      TField* total = ds->FieldByName("Total");
      if (total->IsNull()) throw EYBInputError("付款记录的金额为空");
      if (ds->FieldByName("Arec")->AsInteger() == YbInsuranceArec) insurance += total->AsFloat();
    }
  } catch (const Exception& ex) {
    why = ex.Message();
    return TYbPaidBy::ypUnread;
  } catch (...) {
    why = "查询付款记录失败";
    return TYbPaidBy::ypUnread;
  }
  if (rows == 0) {
    why = "单据没有付款记录";
    return TYbPaidBy::ypUnread;
  }
  if (YbSameTotal(insurance, fund + account)) return TYbPaidBy::ypSettlement;
  why = insurance == 0 ? String("付款中没有医保支付") : "付款中医保支付" + YbMoney(insurance) + "元";
  return TYbPaidBy::ypOther;
}

// Whether a settlement the host stored still lives: its row not marked
// deleted. A row marked deleted is asked of the centre where it answers
// (a settled answer keeps it); the host marks a row only after the centre
// took the settlement back, so when the centre cannot answer the mark
// stands. When the host cannot answer or holds no row of it, the centre's
// answer decides (centreSaid, when given, says so); yhUnknown when neither
// can tell.
TYbHeld YbStoredSettlementHeld(const String& settleID, Integer ssID, bool* centreSaid = nullptr) {
  if (centreSaid) *centreSaid = false;
  TOwned<TClientDataSet> row;
  bool hostAnswered = true;
  try {
    row = YbQueryRow(ssID > 0 ? Format("select deleted from YB_RetailSSPayInfo where ID = %d", {ssID})
                              : "select deleted from YB_RetailSSPayInfo where SettleID = " + SqlQuoted(settleID) +
                                    " order by deleted",
                     "医保结算信息");
  } catch (...) {
    hostAnswered = false;
  }
  String why;
  if (!hostAnswered || !row) {
    // The host cannot tell (a settlement cancelled at another till while
    // the host fails here): the centre can, where it answers.
    const TYBSettleState state = YbAskCentre(settleID, why);
    if (centreSaid) *centreSaid = state != TYBSettleState::ysUnknown;
    return state == TYBSettleState::ysCancelled ? TYbHeld::yhNotHeld
           : state == TYBSettleState::ysSettled ? TYbHeld::yhHeld
                                                : TYbHeld::yhUnknown;
  }
  if (row->FieldByName("deleted")->AsInteger() == 0) return TYbHeld::yhHeld;
  return YbAskCentre(settleID, why) == TYBSettleState::ysSettled ? TYbHeld::yhHeld : TYbHeld::yhNotHeld;
}

// A settlement told it has no sale is forgotten once it is cancelled
// (here or at another till); till then its entry stays as it is.
void YbKeepOrForgetNoSale(const TYBJournalEntry& e, String& why) {
  if (YbStoredSettlementHeld(e.SettleID, e.SSID) == TYbHeld::yhNotHeld)
    JournalQuietly([&] { TYBJournal::Remove(SettleKind, e.SettleID); }, why);
}

// The settlement this till's journal entered after an entry's, for the
// same sale number: the number was reused after a restart (the earlier
// settlement's sale died with its till unsaved), so a bill of it is the
// later one's sale. "" when there is none, or the journal cannot tell.
String YbLaterSettlementOfNumber(const TYBJournalEntry& e) {
  if (e.Kind != SettleKind || e.BillCode.empty()) return String();
  try {
    bool after = false;
    for (const TYBJournalEntry& x : TYBJournal::Load()) {
      if (x.Kind != SettleKind) continue;
      if (x.SettleID == e.SettleID)
        after = true;
      else if (after && x.BillCode == e.BillCode)
        return x.SettleID;
    }
  } catch (...) {
  }
  return String();
}

bool YbOtherSettlementFits(Integer billID, const TYBJournalEntry& mine, String& settleID, String& person,
                           bool* cancelled = nullptr);
String YbReadCardAtItsTill(const String& settleID, const String& person);

// This till's journal knows no sale of a settlement was saved: its save
// never began (a save begun later sees a cancel and is refused), or it
// was told it has none.
bool YbJournalKnowsNoSale(const TYBJournalEntry& e) {
  return e.Kind == SettleKind && e.BillID <= 0 && YbSavedAs(e) <= 0 &&
         (e.HasStage(StageSaveNotBegun) || e.HasStage(StageNoSale));
}

// The row of a cancelled settlement its till knows paid no sale names
// none, unless a bill links it.
void YbClearSaleOfCancelled(const String& settleID) {
  HostStep([&] {
    return ExecuteSQL(GBKToWide("update YB_RetailSSPayInfo set SaleCode = '' where SettleID = " + SqlQuoted(settleID) +
                                " and deleted <> 0 and not exists (select 1 from RetailBillIndex r"
                                " where r.SS_ID = YB_RetailSSPayInfo.ID)"));
  });
}

// A waiting settlement that was cancelled meanwhile (by settlement number,
// at this or another till): it waits for nothing now. When its sale was
// saved paid by it, that sale's insurance part will never be paid.
String YbGoneText(const TYBJournalEntry& e) {
  const String head = "医保结算号" + e.SettleID + "（参保人" + YbEntryPerson(e) + "，" + YbEntryAmounts(e) + "）已被取消结算";
  // No bill of its number is its sale then, whoever saved one: a row that
  // still names the number would make every till take such a bill for one
  // it may have paid. Cancelled at another till, the row keeps the number
  // it was made with until this till, which knows, clears it.
  const bool noSale = YbJournalKnowsNoSale(e);
  if (noSale) YbClearSaleOfCancelled(e.SettleID);
  // Reversed with its sale (a look-up by its number found the sale).
  try {
    const String back = e.SSID > 0 ? YbReturnBillOf(e.SSID) : String();
    if (!back.empty()) return head + "，它的零售单已冲销（退货单" + back + "）。";
  } catch (...) {
  }
  const String later = YbLaterSettlementOfNumber(e);
  if (!later.empty())
    return head + "，不再等待零售单" + e.BillCode + "（收款台重新启动后，此单据号已用于医保结算号" + later + "的销售）。";
  // The bill the till saw its sale saved as is its sale, not a guess by
  // the number: no other settlement that fits it makes it anyone else's.
  const Integer savedAs = YbSavedAs(e);
  if (!noSale && !e.BillCode.empty()) {
    try {
      if (auto row = YbQueryRow("select billid, coalesce(SS_ID, 0) as SS_ID, coalesce(RebackID, 0) as RebackID,"
                                " coalesce(PosCode, '') as PosCode"
                                " from RetailBillIndex where billtype = 151 and " +
                                    (savedAs > 0 ? "billid = " + IntToStr(savedAs) : "BillCode = " + SqlQuoted(e.BillCode)),
                                "零售单" + e.BillCode)) {
        String why;
        const Integer billID = row->FieldByName("billid")->AsInteger();
        // A bill of the number that another settlement paid, or one reversed
        // already, is another sale (the number was reused at another till or
        // after a restart): its payments are not this settlement's.
        const Integer linkedTo = row->FieldByName("SS_ID")->AsInteger();
        const bool another = row->FieldByName("RebackID")->AsInteger() != 0 || (linkedTo != 0 && linkedTo != e.SSID);
        // One another till saved may be that till's sale of a shared number:
        // its payments are not moved on this one's word. The bill the till
        // saw its sale saved as is its own, whatever code the host wrote.
        const String billTill = Trim(row->FieldByName("PosCode")->AsString());
        const bool otherTill = savedAs <= 0 && YbOtherTill(billTill, YbEntryTill(e));
        if (!another && YbSalePaidBy(billID, e, why) == TYbPaidBy::ypSettlement) {
          const String insurance = YbMoney(YbEntryNumber(e, "@ykb001") + YbEntryNumber(e, "@ykb904"));
          // A live settlement that fits the bill as well may be what paid
          // it (two customers, one number): its payments are not moved on
          // this one's word.
          String other, person;
          bool otherCancelled = false;
          if (savedAs <= 0 && YbOtherSettlementFits(billID, e, other, person, &otherCancelled) && !otherCancelled)
            return head + "。零售单" + e.BillCode + "的金额和医保支付也与医保结算号" + other + "（参保人" + person +
                   "）相符，单据未作改动：是该参保人的销售时，请" + YbReadCardAtItsTill(other, person) +
                   "，结算关联到它的零售单；不是时，请向顾客补收" + insurance + "元，或将零售单" + e.BillCode +
                   "退货后重新销售结算。";
          // The till's code alone cannot say the bill is not this
          // settlement's sale: what it carries is told, nothing is moved.
          if (otherTill)
            return head + "。零售单" + e.BillCode + "在收款台" + billTill + "保存（此结算由收款台" + YbEntryTill(e) +
                   "结算），它的金额和医保支付与此结算相符，单据未作改动：请核对零售单" + e.BillCode +
                   "，是此结算的销售时，医保中心不会支付它的医保支付" + insurance + "元，请向顾客补收" + insurance +
                   "元，或将零售单" + e.BillCode + "退货后重新销售结算。";
          // The books must not keep a payment no settlement makes: what the
          // cashier is told to collect is booked as cash owed, in one
          // statement that leaves a bill holding a live settlement alone.
          const bool booked = HostStep([&] {
            return ExecuteSQL(GBKToWide(Format(
                "update RetailPayInfo set Arec = %d where Billid = %d and Arec = %d and not exists (select 1 from"
                " RetailBillIndex r, YB_RetailSSPayInfo y where r.billid = %d and r.SS_ID = y.ID and y.deleted = 0)"
                " and not exists (select 1 from RetailBillIndex r where r.billid = %d and (coalesce(r.RebackID, 0) <> 0"
                " or coalesce(r.SS_ID, 0) not in (0, %d)))",
                {YbCashArec, billID, YbInsuranceArec, billID, billID, e.SSID})));
          });
          String after;
          if (booked && YbSalePaidBy(billID, e, after) == TYbPaidBy::ypOther)
            return head + "，零售单" + e.BillCode + "已按此结算收取医保支付" + insurance +
                   "元保存，医保中心不会支付这部分金额，单据的这部分付款已改为现金：请向顾客补收现金" + insurance +
                   "元；顾客不再付款时，请将零售单" + e.BillCode + "退货。";
          return head + "，但零售单" + e.BillCode + "已按此结算收取医保支付" + insurance +
                 "元保存，医保中心不会支付这部分金额：请向顾客补收" + insurance + "元，或将零售单" + e.BillCode +
                 "退货后重新销售结算。";
        }
      }
    } catch (...) {
    }
  }
  if (e.BillID > 0) return head + "，" + YbEntryBill(e) + "没有关联此结算；如需医保结算，请重新读卡并预结算。";
  return head + "，不再等待" + (e.BillCode.empty() ? String("结算时的零售单") : "零售单" + e.BillCode) +
         "。如该单据尚未保存，请重新读卡并预结算后再保存。";
}

// Another settlement the host stored that no bill links, whose total
// and insurance part fit a saved bill as well as the journal's entry mine:
// two customers buying the same goods at two tills under one number (open
// sales share numbers) leave a bill whose link failed that either one's
// journal could take for its sale by the number alone. A settlement this
// till's journal holds is none of them: its sale has the number the journal
// names (the earlier one of a reused number died with its till), unless
// the journal names this very bill as its sale; nor is one the entry mine
// came after; nor one whose host row names another number as its sale's,
// or another till than the one the host names as the bill's (rows stored
// by earlier versions, and bills of earlier host data, name none). A cancelled settlement whose
// row names the bill's number is one as much as a live one while the bill,
// not returned, still carries its insurance part and no other bill holds
// it: its save may have crossed its cancel, and the bill is then its sale,
// paid by nothing the centre keeps. One cancelled where its till knew no
// sale of it was saved names none. Live ones come first. False when there
// is none; the first one's number and person (and whether it is
// cancelled) otherwise. A host that cannot answer raises.
bool YbOtherSettlementFits(Integer billID, const TYBJournalEntry& mine, String& settleID, String& person,
                           bool* cancelled) {
  const Integer ssID = mine.SSID;
  auto ds = MakeOwned<TClientDataSet>();
  if (!OpenSQL(GBKToWide(Format(
                   "select y.SettleID, y.aac001_out, y.CardNo, r.BillCode, y.deleted,"
                   " coalesce(y.SaleTill, '') as SaleTill, coalesce(r.PosCode, '') as PosCode"
                   " from YB_RetailSSPayInfo y, RetailBillIndex r"
                   " where r.billid = %d and y.ID <> %d and abs(y.ykb000 - r.Total) <= 0.0100001"
                   " and (coalesce(y.SaleCode, '') = '' or y.SaleCode = r.BillCode)"
                   " and abs(y.ykb001 + y.ykb904 - coalesce((select sum(p.Total) from RetailPayInfo p"
                   " where p.Billid = r.billid and p.Arec = %d), 0)) <= 0.0100001"
                   " and ((y.deleted = 0"
                   " and not exists (select 1 from RetailBillIndex b where b.SS_ID = y.ID))"
                   " or (y.deleted <> 0 and y.SaleCode = r.BillCode and y.ykb001 + y.ykb904 >= 0.005"
                   " and coalesce(r.RebackID, 0) = 0 and not exists"
                   " (select 1 from RetailBillIndex b where b.SS_ID = y.ID and b.billid <> r.billid)))"
                   " order by y.deleted <> 0, y.ID",
                   {billID, ssID, YbInsuranceArec})),
               ds.get()))
    throw EYBInputError("查询医保结算信息失败");
  if (!ds->Active()) return false;
  for (ds->First(); !ds->Eof(); ds->Next()) {
    settleID = ds->FieldByName("SettleID")->AsString();
    if (cancelled) *cancelled = ds->FieldByName("deleted")->AsInteger() != 0;
    TYBJournalEntry known;
    bool ours = false, savedHere = false;
    try {
      const bool found = TYBJournal::Find(SettleKind, settleID, known);
      // The journal names this very bill as its sale.
      savedHere = found && (known.BillID == billID || YbSavedAs(known) == billID);
      if (found && !savedHere) {
        // Unless it may have saved this very bill: a sale of the bill's
        // number whose save began, not known saved elsewhere, nor followed
        // by a later settlement of the number here. Mine may come from the
        // host's row rather than this journal: then this entry is no less
        // a candidate than mine.
        const bool mayBeTheBill = known.BillID <= 0 && YbSavedAs(known) <= 0 &&
                                  known.BillCode == Trim(ds->FieldByName("BillCode")->AsString()) &&
                                  !known.HasStage(StageSaveNotBegun) && !known.HasStage(StageNoSale) &&
                                  YbLaterSettlementOfNumber(known).empty();
        ours = !mayBeTheBill;
      }
    } catch (...) {
    }
    if (ours || mine.HasStage(StageAfterPrefix + settleID)) continue;
    // One made at another till than the one that saved the bill paid
    // another sale; but the bill this till saw its sale saved as is that
    // sale's whatever code the host wrote on it.
    if (!savedHere &&
        YbOtherTill(Trim(ds->FieldByName("PosCode")->AsString()), YbTillCode(ds->FieldByName("SaleTill")->AsString())))
      continue;
    person = Trim(ds->FieldByName("aac001_out")->AsString());
    if (person.empty()) person = Trim(ds->FieldByName("CardNo")->AsString());
    return true;
  }
  return false;
}

// Where a cashier goes so that another settlement takes the bill that is
// its sale: that settlement's till, which knows its sale, and its person's
// card.
String YbReadCardAtItsTill(const String& settleID, const String& person) {
  return "在做医保结算号" + settleID + "的收款台读取参保人" + person + "的医保卡";
}

// The saved sale a settlement that no bill links has paid, when the host
// holds one: a retail sale linked to no live settlement and not returned
// (a sale reversed with its own settlement is no candidate: its return bill
// holds it), of the settlement's total, whose payments carry its insurance
// part (its link failed at the save). The journal of the till that made
// the settlement, or the host's row written with it, names its sale's
// number: the sale of that number is its sale, and no other (where the
// host names the till each bill was saved at, one saved at another till
// than the settlement's is another sale of a shared number). A till
// without that word (a row stored by an earlier version, and no journal
// entry here) cannot tell a sale that fits by its amounts from another
// paid alike (a sale of a settlement cancelled since, two customers buying
// the same goods): it takes none, and says which fit. Nor is the number the last word at the
// till that made it: another till's sale under the same number fits as
// well when another settlement fits it too (a cancelled one as well); none
// is taken then, and elsewhere is what the cashier does first: where that
// settlement takes its bill, or the check and return of a bill a cancelled
// one may have paid. A bill the journal
// names (the till saw its sale saved as it) is the sale. billID 0 when
// there is none; false with the reason when it cannot be told. saleCode:
// the number its sale had, as the journal or the row names it ("" when
// neither does). anotherFits: undecided because another settlement fits
// the bill as well.
bool YbSavedSaleOfSettlement(const String& settleID, Integer ssID, Integer& billID, String& why,
                             String* elsewhere = nullptr, String* saleCode = nullptr,
                             bool* anotherFits = nullptr) {
  billID = 0;
  if (saleCode) saleCode->clear();
  try {
    auto s = YbQueryRow(Format("select ykb000, ykb001, ykb904, coalesce(SaleCode, '') as SaleCode,"
                               " coalesce(SaleTill, '') as SaleTill, coalesce(aac001_out, '') as aac001_out,"
                               " coalesce(CardNo, '') as CardNo from YB_RetailSSPayInfo where ID = %d",
                               {ssID}),
                        "医保结算信息");
    if (!s) return true;
    const double total = s->FieldByName("ykb000")->AsFloat();
    const double insurance = s->FieldByName("ykb001")->AsFloat() + s->FieldByName("ykb904")->AsFloat();
    // A settlement insurance paid nothing of is no sale's payment.
    if (!(insurance >= 0.005)) return true;
    TYBJournalEntry e;
    String code;
    bool journalKnows = false;
    Integer journalBill = 0;
    // The till that made it: a bill another till saved is no sale of it.
    String till = YbTillCode(s->FieldByName("SaleTill")->AsString());
    try {
      if (TYBJournal::Find(SettleKind, settleID, e)) {
        code = e.BillCode, journalBill = e.BillID > 0 ? e.BillID : YbSavedAs(e);
        till = YbEntryTill(e);
        if (saleCode) *saleCode = code;
      }
      journalKnows = !code.empty() || journalBill > 0;
      // Nor is a sale of its number its sale when a later settlement here
      // waited for that number.
      if (journalKnows && e.BillID <= 0 && !YbLaterSettlementOfNumber(e).empty()) code.clear();
    } catch (...) {
    }
    // Without this till's word, the host's row names the number of the
    // sale it was made for, written with it: that number's bill can be its
    // sale, no other. Rows stored by earlier versions name none.
    bool fromRow = false;
    if (!journalKnows) {
      code = Trim(s->FieldByName("SaleCode")->AsString());
      journalKnows = fromRow = !code.empty();
      if (saleCode) *saleCode = code;
    }
    // The bill the till saw its sale saved as is its sale whatever total it
    // was saved with (a sale changed after its settlement, where that could
    // not be refused), as long as its payments carry the insurance part.
    auto ds = MakeOwned<TClientDataSet>();
    const String sql =
        "select r.billid, r.BillCode, coalesce(r.PosCode, '') as PosCode from RetailBillIndex r"
        " where r.billtype = 151 and coalesce(r.RebackID, 0) = 0"
        " and (r.SS_ID is null or r.SS_ID = 0"
        " or not exists (select 1 from YB_RetailSSPayInfo z where z.ID = r.SS_ID and z.deleted = 0))"
        " and not exists (select 1 from RetailBillIndex b where b.billtype = 152 and b.SS_ID = r.SS_ID and r.SS_ID > 0)"
        " and (abs(r.Total - " + FormatFloat("0.00", Extended(total)) + ") <= 0.0100001 or r.billid = " +
        IntToStr(journalBill) + ") and abs(coalesce((select sum(p.Total)"
        " from RetailPayInfo p where p.Billid = r.billid and p.Arec = " + IntToStr(YbInsuranceArec) + "), 0) - " +
        FormatFloat("0.00", Extended(insurance)) + ") <= 0.0100001 order by r.billid";
    if (!OpenSQL(GBKToWide(sql), ds.get())) throw EYBInputError("查询零售单失败");
    std::vector<std::pair<Integer, String>> sales;
    std::vector<String> tills;
    if (ds->Active())
      for (ds->First(); !ds->Eof(); ds->Next()) {
        sales.emplace_back(ds->FieldByName("billid")->AsInteger(), ds->FieldByName("BillCode")->AsString());
        tills.push_back(Trim(ds->FieldByName("PosCode")->AsString()));
      }
    if (journalKnows && journalBill > 0) {
      for (const auto& sale : sales)
        if (sale.first == journalBill) billID = sale.first;
      return true;
    }
    if (journalKnows) {
      Integer byCode = 0;
      for (size_t i = 0; i < sales.size(); ++i)
        if (!code.empty() && sales[i].second == code && !e.HasStage(StageSaveNotBegun) && !YbOtherTill(tills[i], till))
          byCode = sales[i].first;
      String other, person;
      bool otherCancelled = false;
      e.SSID = ssID;
      if (byCode > 0 && YbOtherSettlementFits(byCode, e, other, person, &otherCancelled)) {
        if (anotherFits) *anotherFits = true;
        why = "零售单" + code + "没有关联医保结算，它的金额和医保支付与医保结算号" + settleID + "相符，也与" +
              (otherCancelled ? "已取消的" : "") + "医保结算号" + other + "（参保人" + person +
              "）相符，无法确定它是哪笔结算的销售";
        // A cancelled one's till links nothing: the bill is that person's
        // sale, paid by nothing the centre keeps, or this one's. Once it is
        // returned it fits neither, and this one goes alone.
        if (elsewhere && otherCancelled)
          *elsewhere = "核对零售单" + code + "是否参保人" + person + "的销售：是时（医保结算号" + other +
                       "已取消，医保中心不会支付它的医保支付），请将零售单" + code +
                       "退货后重新销售结算；不是时，请在做此结算的收款台读取该参保人的医保卡，结算关联到它的零售单。零售单" +
                       code + "退货后";
        // Known from the row alone, the till that made it knows more (its
        // save may never have begun): the cashier goes there, not to the
        // other settlement's till, which may be as unsure of it.
        else if (elsewhere && !fromRow)
          *elsewhere = YbReadCardAtItsTill(other, person) + "，零售单关联到它的结算后";
        return false;
      }
      // A bill of its number that fits it, saved at a till of another code,
      // is another till's sale only where something besides the code says
      // so: another settlement that fits it. The code alone (a host that
      // writes another code than the plug-in's set-up names) never sends
      // this one away alone while the bill may stand paid by it.
      if (byCode <= 0 && !code.empty() && !e.HasStage(StageSaveNotBegun)) {
        for (size_t i = 0; i < sales.size(); ++i) {
          if (sales[i].second != code || !YbOtherTill(tills[i], till)) continue;
          if (YbOtherSettlementFits(sales[i].first, e, other, person)) continue;
          person = Trim(s->FieldByName("aac001_out")->AsString());
          if (person.empty()) person = Trim(s->FieldByName("CardNo")->AsString());
          why = "零售单" + code + "没有关联医保结算，它的金额和医保支付与医保结算号" + settleID + "相符，但它在收款台" +
                tills[i] + "保存，此结算由收款台" + till + "结算，无法确定它是否这笔结算的销售";
          if (elsewhere)
            *elsewhere = "核对零售单" + code + "是否参保人" + person + "的这笔销售：是时，取消此结算须将零售单" + code +
                         "一并退货（顾客保留商品时，请不要取消此结算）；不是时，它的医保支付没有对应的医保结算，请将零售单" +
                         code + "退货后重新销售结算。零售单" + code + "退货后";
          return false;
        }
      }
      billID = byCode;
      return true;
    }
    if (sales.empty()) return true;
    why = "零售单";
    for (size_t i = 0; i < sales.size() && i < 3; ++i) why += (i ? "、" : "") + sales[i].second;
    why += sales.size() > 3 ? String("等") : String();
    why += "没有关联医保结算，与医保结算号" + settleID +
           "的金额和医保支付相符，但本收款台没有此结算的医保结算日志，无法确定它是哪笔结算的销售";
    return false;
  } catch (const Exception& ex) {
    why = ex.Message();
    return false;
  } catch (...) {
    why = "查询零售单失败";
    return false;
  }
}

// A settlement kept waiting because the payments of its sale cannot be
// read: what to check, and the way out when the sale was not paid by it.
String YbPaysUnreadText(const TYBJournalEntry& e, const String& reason) {
  return "医保结算号" + e.SettleID + "（参保人" + YbEntryPerson(e) + "，" + YbEntryAmounts(e) + "）暂不关联单据：" +
         reason + "。请核对零售单" + e.BillCode + "的付款：如已按此结算收取医保支付，请修正付款记录后重新读卡，结算将自动关联；如该单据不是此结算的销售，" +
         YbCancelBySettleID(e.SettleID) + "。";
}

// A settlement whose sale will never be saved under its number.
String YbOrphanText(const TYBJournalEntry& e, const String& reason) {
  return "医保结算号" + e.SettleID + "（参保人" + YbEntryPerson(e) + "，" + YbEntryAmounts(e) + "）没有对应的零售单：" +
         reason + "。此结算不会关联到单据；如需退还，" + YbCancelBySettleID(e.SettleID) + "。";
}

// The refusal of a settlement of the person at the reader while the host
// holds a live settlement of that person that no bill links: its sale
// is not saved yet, or never will be. The host's record, not this till's
// journal, decides: another till, or a journal lost or damaged, knows
// nothing of it, and settling again would charge the person twice.
String YbPersonSettledWithoutSale() {
  const String person = YBCard ? Trim(YBCard->CardID()) : String();
  if (person.empty()) return String();
  TOwned<TClientDataSet> row;
  try {
    row = YbQueryRow("select y.ID, y.SettleID, y.ykb001, y.ykb904, y.ykb902 from YB_RetailSSPayInfo y where y.deleted = 0"
                     " and (y.aac001_out = " +
                         SqlQuoted(person) + " or y.CardNo = " + SqlQuoted(person) + ") and not exists (select 1 from RetailBillIndex r where r.SS_ID = y.ID)",
                     "参保人" + person + "的医保结算");
  } catch (const Exception& e) {
    return e.Message() + "，暂不能进行医保结算，请稍后再试！";
  }
  if (!row) return String();
  const String settleID = row->FieldByName("SettleID")->AsString();
  const Integer ssID = row->FieldByName("ID")->AsInteger();
  Integer sale = 0;
  String why, elsewhere, saleCode;
  bool anotherFits = false;
  bool decided = YbSavedSaleOfSettlement(settleID, ssID, sale, why, &elsewhere, &saleCode, &anotherFits);
  const double fund = row->FieldByName("ykb001")->AsFloat(), account = row->FieldByName("ykb904")->AsFloat();
  const String head = "参保人" + person + "有一笔医保结算没有关联零售单（医保结算号" + settleID + "，" +
                     YbAmountsText(fund, account, row->FieldByName("ykb902")->AsFloat()) + "），不能再次医保结算！";
  // The centre took it back while its row lives: the take-back's host part
  // failed where no journal is left to finish it (another till's, or this
  // one's lost). It paid no saved sale, or one another settlement fits as
  // well: nobody holds it, so its row is marked as that host part would
  // have, the sale it names kept, and it refuses nobody. The bill both fit
  // is named first: once the row is marked nothing here names it again,
  // and the other person may never come back. A sale saved paid by it
  // alone is never linked to it: the bill keeps the person refused, named,
  // until it is returned.
  String centreWhy;
  const TYBSettleState state = YbAskCentre(settleID, centreWhy);
  if (state == TYBSettleState::ysCancelled) {
    Integer linked = 0;
    if (decided && sale == 0 && YbMarkUnlinkedDeleted(ssID, linked)) return YbPersonSettledWithoutSale();
    if (!decided && anotherFits && YbMarkUnlinkedDeleted(ssID, linked)) {
      ShowMsg("医保结算号" + settleID + "（参保人" + person + "，" +
                  YbAmountsText(fund, account, row->FieldByName("ykb902")->AsFloat()) + "）已被取消结算。" + why +
                  "。如零售单" + saleCode + "是按医保结算号" + settleID +
                  "收取的医保支付，医保中心不会支付这部分金额：请将零售单" + saleCode + "退货后重新销售结算。",
              "提示");
      return YbPersonSettledWithoutSale();
    }
    if (decided && sale > 0)
      return head + "医保结算号" + settleID + "已被取消结算，但" + YbBillName(sale) + "已按此结算收取医保支付" +
             YbMoney(fund + account) + "元保存，医保中心不会支付这部分金额：请将" + YbBillName(sale) +
             "退货后重新销售结算。";
  }
  // A bill saved before it was settled, its link failed at the till that
  // settled it: its payments never carry the insurance part, so only the
  // row names it. Sending the cashier to cancel would take back the
  // settlement of a finished purchase; while the centre holds it, it is
  // linked here as that till's journal would.
  Integer saleBill = 0;
  if (state != TYBSettleState::ysCancelled) {
    try {
      if (auto b = YbQueryRow(Format("select r.billid from RetailBillIndex r, YB_RetailSSPayInfo y where y.ID = %d"
                                     " and r.billid = y.SaleBill and r.billtype = 151 and coalesce(r.RebackID, 0) = 0"
                                     " and (r.SS_ID is null or r.SS_ID = 0 or not exists"
                                     " (select 1 from YB_RetailSSPayInfo z where z.ID = r.SS_ID and z.deleted = 0))",
                                     {ssID}),
                              "零售单"))
        saleBill = b->FieldByName("billid")->AsInteger();
    } catch (const Exception& ex) {
      return ex.Message() + "，暂不能进行医保结算，请稍后再试！";
    }
  }
  if (saleBill > 0 && (sale == 0 || sale == saleBill)) sale = saleBill, decided = true;
  // A saved sale is linked only to a settlement the centre may still pay:
  // while it cannot say, the cancel that took it back may be one whose
  // host part failed, and the link would leave the bill paid by nothing.
  if (decided && sale > 0 && state == TYBSettleState::ysUnknown)
    return head + "医保中心暂不能核实医保结算号" + settleID + "是否仍有效（" + centreWhy + "），" + YbBillName(sale) +
           "暂不关联此结算，请稍后重新读卡再试。";
  // Its sale saved while the link failed (at a till whose journal is gone,
  // or another till's): the sale a cancel by its number would reverse with
  // it is linked now. Sending the cashier to that cancel would take back a
  // finished purchase to let its customer buy again.
  if (decided && sale > 0 && LinkBill(sale, ssID)) {
    ShowMsg("医保结算号" + settleID + "的结算结果已核实：" + YbBillName(sale) + "已医保结算，" +
                YbAmountsText(fund, account, row->FieldByName("ykb902")->AsFloat()) + "。",
            "提示");
    return YbPersonSettledWithoutSale();
  }
  // The host refused the link this once: the bill is still this one's sale.
  if (saleBill > 0 && sale == saleBill)
    return head + YbBillName(saleBill) + "关联此结算失败，请稍后重新读卡再试，结算将自动关联到单据。";
  // The bill of its sale's number fits another settlement too: once that
  // one's till links it, or the bill a cancelled one may have paid is
  // returned, this one has no sale.
  if (!decided && !elsewhere.empty())
    return head + why + "。请" + elsewhere + "，" + YbCancelBySettleID(settleID) + "，然后再结算。";
  // A saved sale may be its sale, and only the till that made it can tell:
  // a cancel by its number here would be refused.
  if (!decided)
    return head + why +
           "。如这笔结算的零售单尚未保存，请完成并保存该单据；否则请在做此结算的收款台读取该参保人的医保卡，结算关联到它的零售单后再结算。";
  // A saved bill holds its sale's number and is not its sale (a sale of
  // the same goods entered again after its till restarted, saved in cash):
  // the host saves no second bill of a number, so its sale never will be.
  bool numberSaved = false;
  try {
    numberSaved = !saleCode.empty() &&
                  YbQueryRow("select billid from RetailBillIndex where billtype = 151 and BillCode = " + SqlQuoted(saleCode),
                             "零售单" + saleCode);
  } catch (const Exception& ex) {
    // Whether a save of its sale can go through cannot be told now: no
    // advice sends the cashier to it.
    return head + "无法向主程序核实单据号" + saleCode + "是否已被别的零售单使用（" + ex.Message() + "），请稍后重新读卡再试。";
  } catch (...) {
    return head + "无法向主程序核实单据号" + saleCode + "是否已被别的零售单使用，请稍后重新读卡再试。";
  }
  if (numberSaved)
    return head + "零售单" + saleCode + "已保存，但没有关联到这笔结算，此单据号不能再保存；" + YbCancelBySettleID(settleID) +
           "，然后再结算。";
  return head + "如这笔结算的零售单尚未保存，请完成并保存该单据；否则" + YbCancelBySettleID(settleID) + "，然后再结算。";
}

// The return bill that reversed a stored sale, or "" when it stands. A
// host that cannot answer raises.
String YbReturnBillOfSale(Integer billID, String& billCode) {
  if (billID <= 0) return String();
  auto row = YbQueryRow(Format("select r.BillCode, coalesce(b.BillCode, '') as BackCode from RetailBillIndex r"
                               " left join RetailBillIndex b on b.billid = r.RebackID"
                               " where r.billid = %d and coalesce(r.RebackID, 0) <> 0",
                               {billID}),
                        "零售单");
  if (!row) return String();
  billCode = row->FieldByName("BillCode")->AsString();
  const String back = row->FieldByName("BackCode")->AsString();
  return back.empty() ? String("（已冲销）") : back;
}

// The refusal of a (pre-)settlement of the document, or "" when it may be
// settled: a bill linked to a live settlement is settled already, and a
// bill reversed by a return bill was taken back: settling it again would
// charge the customer for goods the pharmacy holds again.
String YbBillSettledAlready(IVmMainBillTransRetail* doc) {
  Integer billID = YbBillIDOf(doc);
  String billCode, settleID;
  try {
    const String back = YbReturnBillOfSale(billID, billCode);
    if (!back.empty())
      return "零售单" + billCode + "已退货冲销（退货单" + back + "），不能再次医保结算！如顾客重新购买，请新开零售单结算。";
    if (!YbLiveSettlementOfBill(billID, billCode, settleID)) {
      // Settled at a till whose link failed, the bill holds nothing yet
      // while that till's journal waits to link it: only the row made for
      // it tells, by its bill or by its number and total. Settled again
      // here, the bill would be paid by two live settlements.
      if (billID <= 0) return String();
      auto row = YbQueryRow(
          Format("select y.SettleID, r.BillCode, coalesce(y.aac001_out, '') as aac001_out from RetailBillIndex r,"
                 " YB_RetailSSPayInfo y where r.billid = %d and y.deleted = 0 and (y.SaleBill = r.billid"
                 " or (y.SaleCode = r.BillCode and abs(y.ykb000 - r.Total) <= 0.0100001))"
                 " and not exists (select 1 from RetailBillIndex b where b.SS_ID = y.ID) order by y.ID",
                 {billID}),
          "医保结算信息");
      if (!row) return String();
      settleID = row->FieldByName("SettleID")->AsString();
      const String person = Trim(row->FieldByName("aac001_out")->AsString());
      return "零售单" + row->FieldByName("BillCode")->AsString() + "已医保结算（医保结算号" + settleID +
             (person.empty() ? String() : "，参保人" + person) +
             "），结算尚未关联到单据，不能重复结算！请在做此结算的收款台重新读卡，结算将自动关联到单据；如需重新结算，" +
             YbCancelBySettleID(settleID) + "，然后再结算。";
    }
  } catch (const Exception& e) {
    return e.Message() + "，暂不能进行医保结算，请稍后再试！";
  } catch (...) {
    return "查询零售单的医保结算信息失败，暂不能进行医保结算，请稍后再试！";
  }
  return "零售单" + billCode + "已医保结算（医保结算号" + settleID + "），不能重复结算！如需重新结算，请先取消原结算。";
}

// A settlement of this till's journal the centre cancelled while the host's
// row of it still lives (the cancelling till's host part failed): the row
// is marked where no bill links it, and the entry notes the centre's word,
// so the journal's next pass marks it when the host fails now: the person
// is not refused for a settlement nobody holds.
void YbTakeBackCentreCancelled(const String& settleID) {
  String why;
  TYBJournalEntry e;
  bool known = false;
  JournalQuietly([&] { known = TYBJournal::Find(SettleKind, settleID, e); }, why);
  if (!known || e.HasStage(StageCentreCancelled)) return;
  Integer linked = 0;
  // A bill linking it is the cancelling till's to reverse with it.
  if (e.SSID > 0 && YbMarkUnlinkedDeleted(e.SSID, linked) && linked > 0) return;
  e.AddStage(StageCentreCancelled);
  JournalQuietly([&] { TYBJournal::Put(e); }, why);
}

}  // namespace

// A pre-settlement is refused while an earlier settlement's outcome is
// open (the cashier's retry would charge twice), while the bill's own
// settlement is not stored yet, and for a bill settled already. What the
// journal holds is finished first, as far as the centre and the host
// answer.
String TVmPlugTrans::EvaluateRefusal(IVmMainBillTransRetail* doc) {
  if (FileExists(TYBJournal::FileName())) {
    String why;
    FinishJournal(why);
    std::vector<TYBJournalEntry> entries;
    try {
      entries = TYBJournal::Load();
    } catch (const Exception& e) {
      return e.Message();
    }
    Integer billID = YbBillIDOf(doc);
    String billCode = YbBillCodeOf(doc);
    for (const TYBJournalEntry& e : entries) {
      if (e.Kind != SettleKind) continue;
      if (YbOutcomeOpen(e))
        return "医保结算号" + e.SettleID + "的结算结果尚未核实，暂不能进行新的医保结算，请稍后重新读卡再试！";
      if (e.HasStage(StageCentreCancelled)) continue;
      if (billID > 0 && e.BillID == billID)
        return "本零售单的医保结算（医保结算号" + e.SettleID + "）尚未保存完成，不能重新结算，请稍后重新读卡再试！";
      // A sale settled before it was saved, whose settlement waits for it:
      // the same person settling again (this sale or a new draft) would be
      // charged twice. Another person's sale is none of its business, even
      // under the same number.
      if (!YbWaitsForSale(e)) continue;
      const String person = YbEntryPerson(e);
      if (person.empty() || !YBCard || Trim(YBCard->CardID()) != person) continue;
      // A bill saved under its number that it still waits beside (another
      // settlement fits it as well, or its own sale is open here under a
      // number another till's save took): that number cannot be saved
      // again, so saving the sale is no way out.
      bool numberSaved = false;
      String numberUnknown;
      try {
        numberSaved = !e.BillCode.empty() &&
                      YbQueryRow("select billid from RetailBillIndex where billtype = 151 and BillCode = " +
                                     SqlQuoted(e.BillCode),
                                 "零售单" + e.BillCode);
      } catch (const Exception& ex) {
        numberUnknown = ex.Message();
      } catch (...) {
        numberUnknown = "主程序没有答复";
      }
      // Whether a save of the sale can go through the host cannot say now:
      // no refusal sends the cashier to it.
      if (!numberUnknown.empty())
        return "参保人" + person + "已有一笔医保结算在等待零售单" + e.BillCode + "（医保结算号" + e.SettleID + "，" +
               YbEntryAmounts(e) + "），不能再次医保结算！无法向主程序核实单据号" + e.BillCode + "是否已被别的零售单使用（" +
               numberUnknown + "），请稍后重新读卡再试。";
      const String numberSavedRefusal =
          "参保人" + person + "已有一笔医保结算没有关联零售单（医保结算号" + e.SettleID + "，" + YbEntryAmounts(e) +
          "），不能再次医保结算！零售单" + e.BillCode + "已保存，但没有关联到这笔结算，此单据号不能再保存；" +
          YbCancelBySettleID(e.SettleID) + "，然后再结算。";
      // The till saw its sale saved as a bill and the journal's pass just
      // now could not link them (the centre or the host did not answer):
      // the cancel by number would take back that purchase.
      if (const Integer savedAs = YbSavedAs(e); savedAs > 0)
        return "参保人" + person + "的医保结算（医保结算号" + e.SettleID + "，" + YbEntryAmounts(e) + "）已随" + YbBillName(savedAs) +
               "保存，尚未关联到单据，不能再次医保结算！请稍后重新读卡再试，结算将自动关联到单据。";
      if (billID <= 0 && !e.BillCode.empty() && e.BillCode == billCode &&
          YbSameTotal(YbDocumentTotal(doc), YbEntryNumber(e, "@ykb000"))) {
        // Only the open sale whose settlement answered true in this
        // process was handed the settlement's amounts. A settlement whose
        // outcome was found later, or a sale entered again after a restart
        // under the same number and total (whether the same customer's only
        // the cashier knows), was not: collecting "by it" would take the
        // whole sale in cash and leave the settlement on no sale. A sale
        // reopened under the number after a restart and settled here with
        // another card is that card's sale: its refusal comes first. Nor
        // was one a later settlement of the open sale replaced: the till
        // holds the later one's amounts.
        const String other = OpenSaleRefusal(doc);
        if (!other.empty())
          return "参保人" + person + "的医保结算号" + e.SettleID + "（" + YbEntryAmounts(e) + "）在等待零售单" + billCode +
                 "，但它的金额没有交给本次收款，不能按它收款：" + YbCancelBySettleID(e.SettleID) + "。" + other;
        if (IsOpenSale(doc) && !FOpenSaleHanded.empty() && FOpenSaleHanded.back() == e.SettleID &&
            FOpenSaleSettles.back() == e.SettleID && !numberSaved)
          return "零售单" + billCode + "已医保结算（医保结算号" + e.SettleID + "，" + YbEntryAmounts(e) +
                 "），不能重复结算！请按此结算收款并保存单据，保存后医保结算自动关联到单据；如需重新结算，请保存单据后先取消原结算。";
        if (numberSaved) return numberSavedRefusal;
        return "零售单" + billCode + "已有医保结算（医保结算号" + e.SettleID + "，" + YbEntryAmounts(e) +
               "），但这笔结算的金额没有交给本次收款（结算时结果未知或结算信息保存失败，或收款台重新启动过），不能按它收款，也不能重复结算！" +
               YbCancelBySettleID(e.SettleID) + "，然后重新预结算、结算后再保存单据。";
      }
      if (numberSaved) return numberSavedRefusal;
      const String sale = e.BillCode.empty() ? String("结算时的零售单") : "零售单" + e.BillCode;
      return "参保人" + person + "已有一笔医保结算在等待" + sale + "保存（医保结算号" + e.SettleID + "，" +
             YbEntryAmounts(e) + "），不能再次医保结算！请完成并保存" + sale + "；如该单据不再保存，" +
             YbCancelBySettleID(e.SettleID) + "，然后再结算。";
    }
  }
  String refusal = OpenSaleRefusal(doc);
  if (refusal.empty()) refusal = YbPersonSettledWithoutSale();
  return refusal.empty() ? YbBillSettledAlready(doc) : refusal;
}

Integer TVmPlugTrans::WriteSettlelist() { return StoreValues(SettlelistValues()); }

bool TVmPlugTrans::ssBalance() {
  return BoundaryCall("ssBalance", false, [&] {
    bool ok = DoBalance();
    FReady = false;
    // A settlement that did not answer true pays nothing of this sale: what
    // it got from the centre (cancelled again, or of unknown outcome, which
    // the journal holds) is handed out no more.
    if (!ok) {
      Clear();
      FPrintItem->Clear();
    }
    return ok;
  });
}

bool TVmPlugTrans::DoBalance() {
  // A settlement refused before the centre is asked hands out 0: the
  // amounts kept are the last sale's (the host may have handed in a new
  // sale since), not this one's.
  auto refuse = [&] {
    Clear();
    FPrintItem->Clear();
    return false;
  };
  if (!YBCard) {
    ShowMsg("请先录入社保卡", "提示");
    return refuse();
  }
  IVmMainBillTransRetail* doc = RetailDocument();
  if (!doc) {
    ShowError("没有当前零售单据，不能进行社保结算", "错误");
    return refuse();
  }
  if (doc->BillType() == 152) {
    ShowMsg("此处不能进行社保退货，请到取消结算中进行退货操作", "提示");
    return refuse();
  }
  if (!FReady || YbPendingSerial.empty() || YbPendingSerial != FReadySerial || YBCard->SettleID() != FReadySerial ||
      FReadySale.Get() != doc || YbBillCodeOf(doc) != FReadySaleCode) {
    ShowMsg("请先进行社保预结算", "提示");
    return refuse();
  }
  // A bill settled meanwhile (another till, an earlier answer resolved)
  // is not settled twice: what was pre-settled is dropped.
  String refusal = YbBillSettledAlready(doc);
  if (!refusal.empty()) {
    String cancelMsg;
    yh_interface_cancel(cancelMsg);
    ShowMsg(refusal, "提示");
    return false;
  }

  // The journal holds the settlement before the centre is asked to
  // confirm it: whatever is lost after this, the next ssInit finds it.
  TYBJournalEntry entry;
  entry.Kind = SettleKind;
  entry.SettleID = YBCard->SettleID();
  entry.BillID = YbBillIDOf(doc);
  entry.BillCode = YbBillCodeOf(doc);
  std::vector<TPParam> values = SettlelistValues();
  entry.Values = JournalValues(values);
  if (entry.BillID <= 0) entry.AddStage(StageSaveNotBegun);
  if (entry.BillID <= 0 && !entry.BillCode.empty()) {
    try {
      for (const TYBJournalEntry& x : TYBJournal::Load())
        if (x.Kind == SettleKind && x.BillID <= 0 && x.BillCode == entry.BillCode && x.SettleID != entry.SettleID)
          entry.AddStage(StageAfterPrefix + x.SettleID);
    } catch (...) {
    }
  }
  entry.AddStage("confirming");
  try {
    TYBJournal::Put(entry);
  } catch (const Exception& e) {
    String cancelMsg;
    yh_interface_cancel(cancelMsg);
    ShowError(e.Message() + "本次医保结算没有进行。", "错误");
    ssFree();
    return false;
  }
  if (entry.HasStage(StageSaveNotBegun)) FSaveNotBegun.emplace_back(ComPtr<IVmMainBillTransRetail>(doc), entry.SettleID);
  String journalWhy;

  String msg;
  if (!yh_interface_confirm(msg)) {
    String why;
    TYbHeld held = YbHeldOf(YbAfterFailedConfirm(entry.SettleID, TYBSettleState::ysNone, why));
    if (held == TYbHeld::yhNotHeld) {
      JournalQuietly([&] { TYBJournal::Remove(SettleKind, entry.SettleID); }, journalWhy);
      if (!journalWhy.empty()) ShowError(journalWhy, "错误");
      ShowMsg(msg.empty() ? String("结算失败") : msg, "提示");
      ssFree();
      return false;
    }
    if (held == TYbHeld::yhUnknown) {
      entry.AddStage(StageConfirmUnknown);
      JournalQuietly([&] { TYBJournal::Put(entry); }, journalWhy);
      if (!journalWhy.empty()) ShowError(journalWhy, "错误");
      ShowMsg("医保中心没有答复结算的确认，结算结果未知（" + why + "）。医保结算号" + entry.SettleID +
                  "将在下次读卡时向医保中心核实，请不要重新结算！",
              "提示");
      ssFree();
      return false;
    }
    // The confirm did its work; only its answer was lost.
    AddLogSafely("医保结算号" + entry.SettleID + "的确认没有答复，医保中心已结算");
  }

  // Confirmed: from here the centre holds the settlement, and the journal
  // holds it until the host does.
  entry.AddStage(StageConfirmed);
  JournalQuietly([&] { TYBJournal::Put(entry); }, journalWhy);
  if (entry.BillID <= 0) {
    if (!IsOpenSale(doc)) {
      FOpenSale = ComPtr<IVmMainBillTransRetail>(doc);
      FOpenSaleCode = entry.BillCode;
      FOpenSaleSettles.clear();
      FOpenSaleCancelled.clear();
      FOpenSaleHanded.clear();
    }
    FOpenSaleSettles.push_back(entry.SettleID);
  }

  AddLogSafely("开始写入本地明细");
  Integer ssID = StoreTwice(values);
  AddLogSafely("写入本地明细完成");
  if (ssID <= 0) {
    entry.AddStage(StageCancelling);
    JournalQuietly([&] { TYBJournal::Put(entry); }, journalWhy);
    String why;
    TYbHeld held = YbHeldOf(StoreWithCancel(why));
    entry.DropStage(StageCancelling);
    if (held == TYbHeld::yhNotHeld) {
      // A store that did its work but answered a failure leaves a row the
      // centre no longer holds: it is marked deleted, now or by ssInit.
      // The sale was never told it is paid: a sale of its number saved
      // later is another settlement's.
      // Nor does the save of this sale begin one of it: its entry keeps
      // saying so until the row is marked.
      entry.AddStage(StageCentreCancelled);
      std::erase_if(FSaveNotBegun, [&](const auto& x) { return x.second == entry.SettleID; });
      if (MarkSettleDeleted(entry.SettleID, YbJournalKnowsNoSale(entry))) {
        JournalQuietly([&] { TYBJournal::Remove(SettleKind, entry.SettleID); }, journalWhy);
      } else {
        JournalQuietly([&] { TYBJournal::Put(entry); }, journalWhy);
      }
      ShowMsg("结算信息保存失败，医保结算已撤销", "提示");
    } else if (held == TYbHeld::yhUnknown) {
      entry.AddStage(StageCancelUnknown);
      JournalQuietly([&] { TYBJournal::Put(entry); }, journalWhy);
      ShowMsg("结算信息保存失败，撤销医保结算的结果未知（" + why + "）。医保结算号" + entry.SettleID +
                  "将在下次读卡时向医保中心核实。",
              "提示");
    } else {
      entry.AddStage("store failed");
      JournalQuietly([&] { TYBJournal::Put(entry); }, journalWhy);
      ShowMsg("医保结算号" + entry.SettleID + "已结算未保存", "提示");
    }
    if (!journalWhy.empty()) ShowError(journalWhy, "错误");
    ssFree();
    return false;
  }
  entry.SSID = ssID;
  entry.AddStage("stored");
  // A sale not saved yet keeps its settlement in the journal until the
  // host holds it (AfterSave, or the person's next card read): linked
  // then, and the person's next settlement refused meanwhile.
  bool linked = entry.BillID > 0 && LinkBill(entry.BillID, ssID);
  if (entry.BillID <= 0) {
    JournalQuietly([&] { TYBJournal::Put(entry); }, journalWhy);
  } else if (linked) {
    JournalQuietly([&] { TYBJournal::Remove(SettleKind, entry.SettleID); }, journalWhy);
  } else {
    JournalQuietly([&] { TYBJournal::Put(entry); }, journalWhy);
    ShowError(YbEntryBill(entry) + "已医保结算（结算号" + entry.SettleID + "），但单据关联结算失败，下次初始化医保接口时补做",
              "错误");
  }
  if (!journalWhy.empty()) ShowError(journalWhy, "错误");
  if (entry.BillID <= 0) FOpenSaleHanded.push_back(entry.SettleID);
  ssFree();
  return true;
}

// The store failed twice: the centre is asked to take the settlement back
// ("42" and its confirm). The answer is what the centre holds of it
// afterwards; ysUnknown with the reason when nobody knows.
TYBSettleState TVmPlugTrans::StoreWithCancel(String& why) {
  TYBAnswer out(YBCard->downmx());
  String settle = YBCard->SettleID();
  String msg;
  // A cancellation refused, or started without an answer, is not
  // confirmed: the settlement stands.
  if (!YBCZ(out.Value("akc190"), YBCard->CenterName(), YbPayKind, YBCard->CardID(), settle, msg))
    return TYBSettleState::ysSettled;
  if (!yh_interface_confirm(msg)) return YbAfterFailedConfirm(settle, TYBSettleState::ysSettled, why);
  return TYBSettleState::ysCancelled;
}

// ---- amounts and print items ------------------------------------------------------------------------------

void TVmPlugTrans::ssBalaInfo(OleVariant& BalaInfo) {
  BoundaryCall("ssBalaInfo", [&] {
    auto info = MakeOwned<TPlugParams>();
    info->Add("Balance_sb", Variant(FTotalYB));
    info->Add("Balance_Cash", Variant(FTotalCash));
    info->Add("Balance_Bala", Variant(FAcctBala));
    info->Add("Balance_no", Variant(YBCard ? YBCard->SettleID() : String()));
    BalaInfo = info->GetOleParams();
  });
}

OleVariant TVmPlugTrans::ssPrintItems() {
  return BoundaryCall("ssPrintItems", OleVariant::Null(), [&] {
    auto items = MakeOwned<TPlugParams>();
    items->SetParams(FPrintItem->Params());
    items->Add("社保支付金额", Variant(FTotalYB));
    items->Add("现金支付金额", Variant(FTotalCash));
    items->Add("当前社保余额", Variant(FAcctBala));
    if (YBCard) {
      items->Add("社保结算交易号", Variant(YBCard->SettleID()));
      items->Add("姓名", Variant(YBCard->CardName()));
      items->Add("社保卡号", Variant(YBCard->CardNo()));
      items->Add("缴费类别", Variant(YBCard->JFType()));
      items->Add("单位名称", Variant(YBCard->UnitName()));
      items->Add("特殊限额累计", Variant(double(YBCard->TSXELJ())));
      items->Add("原始社保余额", Variant(double(YBCard->Bala())));
    }
    return items->GetOleParams();
  });
}

bool TVmPlugTrans::ssClearEvaluateBalance() {
  return BoundaryCall("ssClearEvaluateBalance", false, [&] {
    FReady = false;
    if (!YBCard) return false;
    String msg;
    return yh_interface_cancel(msg);
  });
}

bool TVmPlugTrans::ssClearCloseMulAccount() {
  return BoundaryCall("ssClearCloseMulAccount", true, [&] {
    FReady = false;
    String msg;
    yh_interface_cancel(msg);
    return true;
  });
}

// ---- reversal ------------------------------------------------------------------------------------------------

bool TVmPlugTrans::CanelBalance() {
  return BoundaryCall("CanelBalance", false, [&] {
    FReady = false;
    return DoCanelBalance();
  });
}

bool TVmPlugTrans::DoCanelBalance() {
  if (!showSelrebackSettleFrm) return false;
  // The look-up reads the host's rows: a settlement the centre holds whose
  // store the host refused is found only once stored. This till's journal
  // holds its values; it is stored now, where it can be, so the cancel by
  // its number the cashier reaches for works here.
  bool unstored = false;
  try {
    if (FileExists(TYBJournal::FileName()))
      for (const TYBJournalEntry& e : TYBJournal::Load())
        unstored |= e.Kind == SettleKind && !e.HasStage("stored") && !e.HasStage(StageNoSale);
  } catch (...) {
  }
  if (unstored) {
    String why;
    if (!FinishJournal(why) && !why.empty()) ShowError(why, "错误");
  }
  Integer billID = 0, ssID = 0;
  String xflh, centno, zftype, grcode, settle;
  auto payments = MakeOwned<TPlugParams>();
  if (!showSelrebackSettleFrm(billID, ssID, xflh, centno, zftype, grcode, settle, payments.get())) return false;

  IVmMainBillTransRetail* doc = RetailDocument();
  if (!doc) {
    ShowError("没有当前零售单据，不能取消结算", "错误");
    return false;
  }
  const Integer lookedUpBill = billID;
  // A settlement no bill links may have paid a saved sale (its link failed
  // at the save, or the sale was saved at another till): it is reversed
  // with that sale, never cancelled alone.
  if (billID <= 0 && ssID > 0) {
    Integer sale = 0;
    String why, elsewhere;
    if (!YbSavedSaleOfSettlement(settle, ssID, sale, why, &elsewhere)) {
      if (!elsewhere.empty()) {
        ShowMsg("医保结算号" + settle + "不能单独取消（" + why + "）。取消结算没有进行，医保结算和单据都没有改变。请" + elsewhere +
                    "，再取消医保结算号" + settle + "。",
                "提示");
        return false;
      }
      ShowMsg("医保结算号" + settle + "不能单独取消（" + why +
                  "）。取消结算没有进行，医保结算和单据都没有改变。请在做此结算的收款台读取该参保人的医保卡，结算关联到它的零售单后，再按零售单号取消结算。",
              "提示");
      return false;
    }
    if (sale > 0) {
      // Linked before a cancel the centre then refuses, the bill would
      // stand paid by a settlement the centre may have taken back: while
      // the centre cannot say, nothing is touched.
      String centreWhy;
      if (YbAskCentre(settle, centreWhy) == TYBSettleState::ysUnknown) {
        ShowMsg("医保中心暂不能核实医保结算号" + settle + "是否仍有效（" + centreWhy +
                    "）。取消结算没有进行，医保结算和单据都没有改变，请稍后重新执行取消结算。",
                "提示");
        return false;
      }
      if (!LinkBill(sale, ssID)) {
        ShowMsg("医保结算号" + settle + "已由" + YbBillName(sale) +
                    "收款，但单据关联结算失败。取消结算没有进行，医保结算和单据都没有改变，请稍后重新执行取消结算。",
                "提示");
        return false;
      }
      billID = sale;
      payments->Clear();
      try {
        auto ds = MakeOwned<TClientDataSet>();
        if (OpenSQL(GBKToWide(Format("SELECT Arec,Total FROM RetailPayInfo WHERE Billid=%d", {billID})), ds.get()) &&
            ds->Active())
          for (ds->First(); !ds->Eof(); ds->Next())
            payments->Add(IntToStr(ds->FieldByName("Arec")->AsInteger()), Variant(ds->FieldByName("Total")->AsFloat()));
      } catch (...) {
      }
    }
  }
  // The account window shows each account once, with what the bill took
  // from it in all.
  auto summed = MakeOwned<TPlugParams>();
  for (const TPParam& p : payments->Params()) {
    if (p.ParamName.empty()) continue;
    double before = 0;
    for (const TPParam& q : summed->Params())
      if (SameText(q.ParamName, p.ParamName) && !q.ParamValue.IsEmpty()) before = q.ParamValue.AsDouble();
    double add = p.ParamValue.IsNull() || p.ParamValue.IsEmpty() ? 0 : p.ParamValue.AsDouble();
    summed->Add(p.ParamName, Variant(double(SimpleRoundTo(Extended(before) + add, -4))));
  }
  if (!doc->ShowAcctount(summed->GetOleParams())) return false;

  TYBJournalEntry entry;
  String journalWhy;
  bool known = false;
  try {
    known = TYBJournal::Find(RebackKind, settle, entry);
  } catch (const Exception& e) {
    ShowError(e.Message(), "错误");
  }
  if (!known) {
    entry.Kind = RebackKind;
    entry.SettleID = settle;
    entry.BillID = billID;
    entry.SSID = ssID;
    entry.Values = {{"xflh", Variant(xflh)}, {"centno", Variant(centno)}, {"zftype", Variant(zftype)},
                    {"grcode", Variant(grcode)}};
  }

  // Said once the reversal is through: an earlier reversal of this
  // settlement, whose answer was lost, turned out to have cancelled it.
  bool resolvedEarlier = false;
  if (!entry.HasStage(StageCentreCancelled)) {
    bool cancelled = false;
    if (known) {
      // An earlier reversal of this settlement went out without an answer.
      String why;
      TYBSettleState state = YbAskCentre(settle, why);
      if (state == TYBSettleState::ysUnknown) {
        ShowMsg("医保结算号" + settle + "上次取消结算的结果仍未核实（" + why + "），请稍后重新执行取消结算！", "提示");
        return false;
      }
      cancelled = state == TYBSettleState::ysCancelled;
      resolvedEarlier = cancelled && entry.HasStage(StageCancelUnknown);
      entry.DropStage(StageCancelUnknown);
    }
    if (!cancelled && entry.BillID <= 0) {
      // Checked again where the cancel is decided: another till's save may
      // have linked it since the look-up.
      Integer linked = 0;
      try {
        linked = YbBillLinking(ssID);
      } catch (const Exception& e) {
        ShowMsg(e.Message() + "，取消结算没有进行，请稍后重新执行取消结算。", "提示");
        return false;
      }
      if (linked > 0) {
        ShowMsg("医保结算号" + settle + "在查找之后已关联到" + YbBillName(linked) +
                    "。取消结算没有进行，医保结算和单据都没有改变，请重新执行取消结算，按零售单号查找该单据。",
                "提示");
        return false;
      }
    }
    if (!cancelled) {
      try {
        TYBJournal::Put(entry);
      } catch (const Exception& e) {
        ShowError(e.Message() + "本次取消结算没有进行。", "错误");
        return false;
      }
      String msg;
      if (!YBCZ(xflh, centno, zftype, grcode, settle, msg)) {
        // Refused: perhaps because the centre cancelled it already, by a
        // reversal whose answer never arrived here.
        String why;
        if (YbAskCentre(settle, why) != TYBSettleState::ysCancelled) {
          // A "42" only asks; without its confirm nothing is cancelled,
          // whether the centre refused it or its answer was lost.
          JournalQuietly([&] { TYBJournal::Remove(RebackKind, settle); }, journalWhy);
          ShowMsg("取消结算申请没有成功（" + (msg.empty() ? String("医保中心没有答复") : msg) +
                      "）。取消结算没有进行，医保结算和单据都没有改变，可以重新执行取消结算。",
                  "提示");
          return false;
        }
        // Cancelled before. The host's side is made good only where the
        // host has not reversed the bill: answering true again would tell
        // the till that a reversal happened now, and it may refund twice.
        String reversedAs;
        if (!HostStillSettled(entry, reversedAs)) {
          JournalQuietly([&] { TYBJournal::Remove(RebackKind, settle); }, journalWhy);
          if (!journalWhy.empty()) ShowError(journalWhy, "错误");
          ShowMsg(reversedAs, "提示");
          return false;
        }
      } else if (!yh_interface_confirm(msg)) {
        String why;
        TYBSettleState state = YbAfterFailedConfirm(settle, TYBSettleState::ysSettled, why);
        if (state == TYBSettleState::ysUnknown) {
          entry.AddStage(StageCancelUnknown);
          JournalQuietly([&] { TYBJournal::Put(entry); }, journalWhy);
          if (!journalWhy.empty()) ShowError(journalWhy, "错误");
          ShowMsg("医保中心没有答复取消结算的确认，取消结算的结果未知（" + why + "）。请稍后重新执行取消结算！",
                  "提示");
          return false;
        }
        if (state != TYBSettleState::ysCancelled) {
          JournalQuietly([&] { TYBJournal::Remove(RebackKind, settle); }, journalWhy);
          ShowMsg("取消结算操作失败，已经撤销操作！", "提示");
          return false;
        }
      }
    }
    entry.AddStage(StageCentreCancelled);
    JournalQuietly([&] { TYBJournal::Put(entry); }, journalWhy);
    // Known cancelled here, whatever the host can answer at the save.
    if (std::find(FOpenSaleSettles.begin(), FOpenSaleSettles.end(), entry.SettleID) != FOpenSaleSettles.end())
      FOpenSaleCancelled.push_back(entry.SettleID);
  }

  if (!FinishReback(entry, journalWhy)) {
    if (!journalWhy.empty()) ShowError(journalWhy, "错误");
    ShowMsg("医保中心已取消结算，单据冲销失败，请重新执行取消结算！", "提示");
    return false;
  }
  if (!journalWhy.empty()) ShowError(journalWhy, "错误");
  if (resolvedEarlier || entry.BillID != lookedUpBill) ShowMsg(YbReversedText(entry), "提示");
  ShowMsg("取消结算操作成功!", "提示");
  return true;
}

// Whether the host still holds the settlement of a reversal as live: not
// marked deleted, and no return bill made for it. When it does not, says
// so in reversedAs (and marks a settlement whose bill has its return bill
// but was left unmarked); a host that cannot answer counts as reversed,
// with the reason.
bool TVmPlugTrans::HostStillSettled(const TYBJournalEntry& e, String& reversedAs) {
  const String already = YbEntryBill(e) + "的医保结算（医保结算号" + e.SettleID + "）已经取消";
  String back;
  Integer deleted = 0;
  try {
    back = YbReturnBillOf(e.SSID);
    auto row = YbQueryRow(Format("select deleted from YB_RetailSSPayInfo where ID = %d", {e.SSID}), "医保结算信息");
    deleted = row ? row->FieldByName("deleted")->AsInteger() : 0;
  } catch (const Exception& ex) {
    reversedAs = already + "，但无法核实单据是否已冲销（" + ex.Message() + "），请稍后重新执行取消结算。";
    return false;
  }
  if (back.empty() && deleted == 0) return true;
  if (deleted == 0)
    HostStep([&] {
      return ExecuteSQL(GBKToWide(Format("Update YB_RetailSSPayInfo set Deleted = 1 where ID =%d", {e.SSID})));
    });
  reversedAs = already + (back.empty() ? String("，单据已冲销") : "，单据已冲销（退货单" + back + "）") +
               "，不能重复取消结算！";
  return false;
}

// The host's half of a reversal the centre holds: the bill reversed, the
// settlement marked deleted, the entry gone. False when the host fails.
bool TVmPlugTrans::FinishReback(TYBJournalEntry& e, String& journalWhy) {
  // A settlement whose sale was never saved has no bill to reverse: it is
  // marked deleted in one statement that checks no sale links it. One
  // that a sale linked since it was looked up (another till's save) is
  // cancelled at the centre now, so that sale is reversed with it.
  if (e.BillID <= 0 && !e.HasStage("bill reversed")) {
    // This till's journal may know its sale was never saved: its save never
    // began (a save begun later sees the cancel and is refused), or the
    // bill of its number is another sale.
    bool noSale = false;
    try {
      TYBJournalEntry settled;
      noSale = TYBJournal::Find(SettleKind, e.SettleID, settled) && settled.BillID <= 0 &&
               YbSavedAs(settled) <= 0 && (settled.HasStage(StageSaveNotBegun) || settled.HasStage(StageNoSale));
    } catch (...) {
    }
    Integer linked = 0;
    if (!YbMarkUnlinkedDeleted(e.SSID, linked, noSale)) return false;
    if (linked <= 0) {
      JournalQuietly([&] { TYBJournal::Remove(RebackKind, e.SettleID); }, journalWhy);
      JournalQuietly([&] { TYBJournal::Remove(SettleKind, e.SettleID); }, journalWhy);
      return true;
    }
    e.BillID = linked;
    JournalQuietly([&] { TYBJournal::Put(e); }, journalWhy);
  }
  if (!e.HasStage("bill reversed")) {
    // A return bill made already (the host did its part and the answer
    // went astray) is the reversal: a second one would refund twice.
    String back;
    try {
      back = YbReturnBillOf(e.SSID);
    } catch (...) {
      return false;
    }
    if (!back.empty()) {
      e.AddStage("bill reversed");
      JournalQuietly([&] { TYBJournal::Put(e); }, journalWhy);
    }
  }
  if (!e.HasStage("bill reversed")) {
    Integer rc = -1;
    bool ran = HostStep([&] {
      rc = ExecuteProcByName("XF_YBKV_RebackRetail", {"@szDate", "@nBillnumberid", "@SS_ID"},
                             {Variant(Format_DateTime(Now())).ToOleVariant(), Variant(e.BillID).ToOleVariant(),
                              Variant(e.SSID).ToOleVariant()},
                             nullptr);
      return true;
    });
    if (!ran || rc != 0) return false;
    e.AddStage("bill reversed");
    JournalQuietly([&] { TYBJournal::Put(e); }, journalWhy);
  }
  bool marked = HostStep([&] {
    return ExecuteSQL(GBKToWide(Format("Update YB_RetailSSPayInfo set Deleted = 1 where ID =%d", {e.SSID})));
  });
  if (!marked) return false;
  JournalQuietly([&] { TYBJournal::Remove(RebackKind, e.SettleID); }, journalWhy);
  // Nor does it wait for one any longer.
  JournalQuietly([&] { TYBJournal::Remove(SettleKind, e.SettleID); }, journalWhy);
  return true;
}

// ---- the journal's leftovers ------------------------------------------------------------------------------------

bool TVmPlugTrans::FinishJournal(String& why) {
  std::vector<TYBJournalEntry> entries;
  try {
    entries = TYBJournal::Load();
  } catch (const Exception& e) {
    why = e.Message();
    return false;
  }
  bool all = true;
  auto fail = [&](const String& text) {
    all = false;
    why = text;
  };
  // Every entry left here is one the cashier was told is unfinished, or of
  // unknown outcome: what it becomes now is told too (the till may have
  // taken cash for a sale the fund paid, or must refund a reversal).
  String resolved;
  auto tell = [&](const String& text) { resolved += (resolved.empty() ? "" : "\n") + text; };
  for (TYBJournalEntry& e : entries) {
    if (e.Kind == SettleKind && e.HasStage(StageNoSale)) {
      YbKeepOrForgetNoSale(e, why);
      continue;
    }
    if (e.Kind == SettleKind) {
      const bool wasOpen = YbOutcomeOpen(e);
      String askWhy;
      TYbHeld held = YbSettleEntryHeld(e, askWhy);
      if (held == TYbHeld::yhUnknown) {
        fail("医保结算号" + e.SettleID + "的结算结果尚未核实（" + askWhy + "），下次读卡时再向医保中心核实");
        continue;
      }
      // A till lost while the host stored the settlement leaves it
      // confirmed here but stored there, where another till's look-up can
      // cancel it by its number. The journal's stage is older than that:
      // storing it again would make a live row of a settlement the centre
      // took back, and its person would be refused for good.
      TYbHeld stored = TYbHeld::yhHeld;
      if (held == TYbHeld::yhHeld && !wasOpen && !e.HasStage("stored")) {
        stored = YbStoredSettlementHeld(e.SettleID, 0);
        // Nobody can say it still lives (the host and the centre both fail
        // at this moment): stored now, it could be a live row of a
        // settlement taken back. It stays unstored and is asked again.
        if (stored == TYbHeld::yhUnknown) {
          fail("医保结算号" + e.SettleID + "的结算结果尚未核实（医保中心没有答复），下次读卡时再向医保中心核实");
          continue;
        }
      }
      // A live row is no proof the centre still pays a saved bill's
      // settlement: a cancel at another till whose host part failed leaves
      // it so. Linked, the bill would stand settled by nothing, and that
      // till's cancel, run again, would reverse a bill it never paid. While
      // the centre cannot say, the link waits.
      if (held == TYbHeld::yhHeld && stored == TYbHeld::yhHeld && !wasOpen && e.BillID > 0 && !e.HasStage("linked")) {
        String centreWhy;
        const TYBSettleState state = YbAskCentre(e.SettleID, centreWhy);
        if (state == TYBSettleState::ysUnknown) {
          fail("医保中心暂不能核实医保结算号" + e.SettleID + "是否仍有效（" + centreWhy + "），" + YbEntryBill(e) +
               "稍后再关联");
          continue;
        }
        if (state == TYBSettleState::ysCancelled) stored = TYbHeld::yhNotHeld;
      }
      const bool cancelledElsewhere = stored == TYbHeld::yhNotHeld;
      if (cancelledElsewhere) held = TYbHeld::yhNotHeld;
      if (held == TYbHeld::yhNotHeld) {
        // Whatever the host stored of it goes too.
        if (!MarkSettleDeleted(e.SettleID, YbJournalKnowsNoSale(e))) {
          if (!e.HasStage(StageCentreCancelled)) {
            e.AddStage(StageCentreCancelled);
            JournalQuietly([&] { TYBJournal::Put(e); }, why);
          }
          fail("医保结算号" + e.SettleID + "已撤销，本地结算标记失败");
          continue;
        }
        JournalQuietly([&] { TYBJournal::Remove(SettleKind, e.SettleID); }, why);
        if (cancelledElsewhere) {
          // The host's row names the return bill of a sale reversed with it.
          try {
            if (auto row = YbQueryRow("select ID from YB_RetailSSPayInfo where SettleID = " + SqlQuoted(e.SettleID) +
                                          " order by ID desc",
                                      "医保结算信息"))
              e.SSID = row->FieldByName("ID")->AsInteger();
          } catch (...) {
          }
          tell(YbGoneText(e));
        }
        if (wasOpen) tell("医保结算号" + e.SettleID + "的结算结果已核实：医保中心没有结算，" + YbEntryBill(e) + "没有医保扣款。");
        continue;
      }
      bool progressed = wasOpen;
      if (wasOpen) {
        e.DropStage(StageCancelling);
        e.DropStage(StageCancelUnknown);
        e.DropStage(StageConfirmUnknown);
        e.AddStage(StageConfirmed);
        JournalQuietly([&] { TYBJournal::Put(e); }, why);
      }
      const String settled = "医保结算号" + e.SettleID + "的结算结果已核实：医保中心已结算，" + YbEntryAmounts(e);
      if (!e.HasStage("stored")) {
        // A number the journal could not read is not stored in its place.
        if (e.Damaged()) {
          if (progressed) tell(settled + "。");
          fail("医保结算号" + e.SettleID + "已结算，但医保结算日志" + TYBJournal::FileName() + "中它的数字无法读取（" +
               e.DamagedValues() + "），结算信息无法保存，请核对后改正");
          continue;
        }
        // An entry written before settlements named their bill.
        std::vector<TPParam> params = ParamsOf(e.Values);
        if (e.BillID > 0 && std::none_of(params.begin(), params.end(),
                                         [](const TPParam& p) { return SameText(p.ParamName, "@SaleBill"); }))
          params.push_back({"@SaleBill", Variant(e.BillID)});
        Integer id = StoreTwice(params);
        if (id <= 0) {
          if (progressed) tell(settled + "。");
          fail("医保结算号" + e.SettleID + "已结算未保存");
          continue;
        }
        e.SSID = id;
        e.AddStage("stored");
        JournalQuietly([&] { TYBJournal::Put(e); }, why);
        progressed = true;
      }
      if (e.BillID > 0) {
        // A bill the host returned meanwhile is no sale to link: its goods
        // are back on the shelf while the centre still pays the settlement.
        auto returnedAs = [&] {
          String code, back;
          try {
            back = YbReturnBillOfSale(e.BillID, code);
          } catch (...) {
          }
          return back;
        };
        String back;
        if (!e.HasStage("linked") && (!(back = returnedAs()).empty() || !LinkBill(e.BillID, e.SSID))) {
          // Cancelled at another till meanwhile (its bill held no payment
          // of it, so it went alone): there is nothing left to link, and
          // retrying would refuse the bill for good.
          if (YbStoredSettlementHeld(e.SettleID, e.SSID) == TYbHeld::yhNotHeld && MarkSettleDeleted(e.SettleID)) {
            JournalQuietly([&] { TYBJournal::Remove(SettleKind, e.SettleID); }, why);
            tell(YbGoneText(e));
            continue;
          }
          // Only its cancel by number refunds it now (the return may have
          // come between the look and the link).
          if (back.empty()) back = returnedAs();
          if (!back.empty()) {
            YbDropOrphan(e, why);
            if (progressed) tell(settled + "。");
            tell(YbOrphanText(e, YbEntryBill(e) + "已退货冲销" +
                                     (back == "（已冲销）" ? String() : "（退货单" + back + "）") +
                                     "，医保中心仍按此结算支付，必须取消此结算，医保支付才会退还参保人"));
            continue;
          }
          if (progressed) tell(settled + "。");
          fail(YbEntryBill(e) + "关联医保结算" + e.SettleID + "失败");
          continue;
        }
      } else {
        // The sale was not saved when it was settled: the entry holds the
        // settlement for it until the host holds that person's sale under
        // its number, then links the two. A number that became another
        // sale's leaves the settlement without a sale: said once, with
        // how to reach it.
        String waiting;
        bool orphan = false;
        const bool paysTold = e.HasStage(StagePaysUnread);
        if (!LinkSavedSale(e, waiting, orphan)) {
          if (orphan) {
            YbDropOrphan(e, why);
            tell(e.HasStage(StageCentreCancelled) ? waiting : YbOrphanText(e, waiting));
          } else if (!paysTold && e.HasStage(StagePaysUnread)) {
            if (progressed) e.AddStage(StageTold);
            JournalQuietly([&] { TYBJournal::Put(e); }, why);
            tell((progressed ? settled + "。" : String()) + YbPaysUnreadText(e, waiting));
          } else if (progressed) {
            // Told once as the outcome; the person's next settlement is
            // refused naming it, other customers are not troubled.
            e.AddStage(StageTold);
            JournalQuietly([&] { TYBJournal::Put(e); }, why);
            tell(settled + "；" + waiting + "。");
          }
          continue;
        }
        if (!e.HasStage(StageTold) && !wasOpen) {
          // A settlement that answered true at the till: nothing to tell.
          JournalQuietly([&] { TYBJournal::Remove(SettleKind, e.SettleID); }, why);
          continue;
        }
      }
      JournalQuietly([&] { TYBJournal::Remove(SettleKind, e.SettleID); }, why);
      tell("医保结算号" + e.SettleID + "的结算结果已核实：" + YbEntryBill(e) + "已医保结算，" + YbEntryAmounts(e) + "。");
    } else {
      if (!e.HasStage(StageCentreCancelled)) {
        String askWhy;
        TYBSettleState state = YbAskCentre(e.SettleID, askWhy);
        if (state == TYBSettleState::ysUnknown) {
          fail("医保结算号" + e.SettleID + "的取消结算结果尚未核实（" + askWhy + "），请稍后重新执行取消结算");
          continue;
        }
        if (state != TYBSettleState::ysCancelled) {
          // The centre still holds the settlement: nothing was cancelled.
          JournalQuietly([&] { TYBJournal::Remove(RebackKind, e.SettleID); }, why);
          tell("医保结算号" + e.SettleID + "的取消结算结果已核实：医保中心没有取消结算，" + YbEntryBill(e) +
               "仍为医保结算，需要时请重新执行取消结算。");
          continue;
        }
        e.DropStage(StageCancelUnknown);
        e.AddStage(StageCentreCancelled);
        JournalQuietly([&] { TYBJournal::Put(e); }, why);
      }
      if (!FinishReback(e, why)) {
        fail("医保中心已取消结算，单据冲销失败，请重新执行取消结算！");
        continue;
      }
      tell(YbReversedText(e));
    }
  }
  if (!resolved.empty()) ShowMsg(resolved, "提示");
  return all && why.empty();
}

// Links the settlement of an entry whose sale was not saved when it was
// settled, once the host holds that sale: a retail sale of the entry's
// bill number, linked to nothing else, of the settlement's total within a
// cent, and the person at the reader the one the settlement charged (the
// host's bill names no insured person; a number is reused by other tills
// and after a restart). False with what keeps it, and orphan when the
// number belongs to another sale now, or when the settlement was cancelled
// meanwhile (then marked centre-cancelled, waiting the whole message). A
// knownSale is the very sale the settlement was made for (this process
// held it open): the card at the reader does not matter.
bool TVmPlugTrans::LinkSavedSale(TYBJournalEntry& e, String& waiting, bool& orphan, bool knownSale) {
  orphan = false;
  // A settlement cancelled at another till no longer pays anything.
  if (YbStoredSettlementHeld(e.SettleID, e.SSID) == TYbHeld::yhNotHeld) {
    orphan = true;
    e.AddStage(StageCentreCancelled);
    waiting = YbGoneText(e);
    return false;
  }
  if (e.BillCode.empty()) {
    orphan = true;
    waiting = "结算时零售单还没有单据号";
    return false;
  }
  Integer billID = 0, linkedTo = 0;
  double total = 0;
  String billTill, returnedAs;
  const Integer savedAs = YbSavedAs(e);
  try {
    auto row = YbQueryRow("select billid, SS_ID, Total, coalesce(PosCode, '') as PosCode,"
                          " coalesce(RebackID, 0) as RebackID from RetailBillIndex"
                          " where billtype = 151 and " +
                              (savedAs > 0 ? "billid = " + IntToStr(savedAs) : "BillCode = " + SqlQuoted(e.BillCode)),
                          "零售单" + e.BillCode);
    if (!row) {
      waiting = "零售单" + e.BillCode + "尚未保存，保存后医保结算自动关联到单据";
      return false;
    }
    billID = row->FieldByName("billid")->AsInteger();
    linkedTo = row->FieldByName("SS_ID")->AsInteger();
    total = row->FieldByName("Total")->AsFloat();
    billTill = Trim(row->FieldByName("PosCode")->AsString());
    if (row->FieldByName("RebackID")->AsInteger() != 0) {
      String code;
      returnedAs = YbReturnBillOfSale(billID, code);
      if (returnedAs.empty()) returnedAs = "（已冲销）";
    }
  } catch (const Exception& ex) {
    waiting = ex.Message() + "，零售单" + e.BillCode + "稍后再关联";
    return false;
  }
  if (e.SSID > 0 && linkedTo == e.SSID) {
    e.BillID = billID;
    return true;
  }
  // A bill the host returned is no sale to link, whoever's it was: its
  // goods are back on the shelf while the centre still pays the settlement,
  // which only its cancel by number refunds.
  if (!returnedAs.empty()) {
    orphan = true;
    waiting = "零售单" + e.BillCode + "已退货冲销" +
              (returnedAs == "（已冲销）" ? String() : "（退货单" + returnedAs + "）") +
              "，医保中心仍按此结算支付，必须取消此结算，医保支付才会退还参保人";
    return false;
  }
  if (linkedTo != 0) {
    orphan = true;
    waiting = "零售单" + e.BillCode + "已是另一笔销售（已关联另一医保结算）";
    return false;
  }
  // Saved at another till: that till's sale under the same number (open
  // sales of two tills share numbers). The sale this process held open, or
  // saw saved as the bill, is this till's whatever the bill says.
  if (!knownSale && savedAs <= 0 && YbOtherTill(billTill, YbEntryTill(e))) {
    orphan = true;
    waiting = "零售单" + e.BillCode + "已是另一笔销售（在收款台" + billTill + "保存，此结算由收款台" + YbEntryTill(e) +
              "结算）";
    return false;
  }
  const String later = YbLaterSettlementOfNumber(e);
  if (!later.empty()) {
    orphan = true;
    waiting = "零售单" + e.BillCode + "已是另一笔销售（收款台重新启动后，此单据号已用于医保结算号" + later + "的销售）";
    return false;
  }
  const double settled = YbEntryNumber(e, "@ykb000");
  // A total the journal cannot read proves no other sale: nothing is
  // decided from it, the settlement keeps waiting.
  if (std::isnan(settled)) {
    waiting = "医保结算日志" + TYBJournal::FileName() + "中医保结算号" + e.SettleID + "的单据金额无法读取，无法核对零售单" +
              e.BillCode + "，请核对后改正";
    return false;
  }
  // The very sale it was made for, saved with another total (changed
  // after its settlement, where that could not be refused), is its sale
  // still when its payments carry its insurance part: left unlinked, its
  // cancel by number would leave the bill paid by nothing. So is the bill
  // the till saw it saved as, at every later try as at the save.
  if (!knownSale && savedAs <= 0 && !YbSameTotal(total, settled)) {
    orphan = true;
    waiting = "零售单" + e.BillCode + "已是另一笔销售（单据金额" + YbMoney(total) + "元，本结算" + YbMoney(settled) +
              "元）";
    return false;
  }
  // Nor is a sale of its number and total the settlement's sale when its
  // payments hold no such insurance part: the number was reused (a
  // restart, another till) by a sale paid otherwise.
  String paidWhy;
  switch (YbSalePaidBy(billID, e, paidWhy)) {
    case TYbPaidBy::ypSettlement: break;
    case TYbPaidBy::ypOther:
      orphan = true;
      waiting = "零售单" + e.BillCode + "保存时没有按此结算收款（" + paidWhy + "，本结算医保支付" +
                YbMoney(YbEntryNumber(e, "@ykb001") + YbEntryNumber(e, "@ykb904")) + "元）";
      return false;
    case TYbPaidBy::ypUnread:
      e.AddStage(StagePaysUnread);
      waiting = "零售单" + e.BillCode + "已保存，但无法读取它的付款记录（" + paidWhy + "），不能核对它是否由此结算付款";
      return false;
  }
  // The sale it was made for is still open here: a saved bill of its
  // number that fits it is another till's (the host numbers an open sale
  // by the first number no saved bill holds, so two tills' open sales
  // share one).
  if (!knownSale && e.BillCode == FOpenSaleCode &&
      std::find(FOpenSaleSettles.begin(), FOpenSaleSettles.end(), e.SettleID) != FOpenSaleSettles.end()) {
    IVmMainBillTransRetail* doc = RetailDocument();
    if (IsOpenSale(doc) && YbBillIDOf(doc) <= 0) {
      waiting = "零售单" + e.BillCode + "尚未保存，保存后医保结算自动关联到单据";
      return false;
    }
  }
  // Its till never began to save its sale: the bill of its number is
  // another till's sale, or one entered after a restart.
  if (!knownSale && savedAs <= 0 && e.HasStage(StageSaveNotBegun)) {
    orphan = true;
    e.AddStage(StageNoSale);
    waiting = "零售单" + e.BillCode + "已是另一笔销售（此结算的零售单没有保存）";
    return false;
  }
  // A bill of its number another settlement fits as well may be another
  // till's sale under the same number: the till that saved it knows, and
  // links it (or, when that one was cancelled, the bill is returned).
  if (!knownSale && savedAs <= 0) {
    String other, otherPerson;
    bool otherCancelled = false;
    try {
      if (YbOtherSettlementFits(billID, e, other, otherPerson, &otherCancelled)) {
        waiting = "零售单" + e.BillCode + "的金额和医保支付也与" + (otherCancelled ? "已取消的" : "") + "医保结算号" +
                  other + "（参保人" + otherPerson + "）相符，无法确定它是哪笔结算的销售";
        return false;
      }
    } catch (const Exception& ex) {
      waiting = ex.Message() + "，零售单" + e.BillCode + "稍后再关联";
      return false;
    }
  }
  const String person = YbEntryPerson(e);
  if (!knownSale && (!YBCard || person.empty() || Trim(YBCard->CardID()) != person)) {
    waiting = "零售单" + e.BillCode + "已保存，待参保人" + person + "读卡时核对后关联";
    return false;
  }
  // A live row is not the last word: a cancel at another till whose host
  // part failed leaves it live while the centre took the settlement back,
  // even between this sale's check at its save and the save itself. Linked
  // to it, the bill would stand paid by what the centre never pays, and
  // that till's cancel, run again, would return the sale. While the centre
  // cannot say, the link waits: the person's card read, the journal's pass
  // and other tills' person checks link it once the centre answers.
  if (!e.HasStage(StageCentreCancelled)) {
    String why;
    const TYBSettleState state = YbAskCentre(e.SettleID, why);
    if (state == TYBSettleState::ysCancelled) {
      orphan = true;
      e.AddStage(StageCentreCancelled);
      waiting = YbGoneText(e);
      return false;
    }
    if (state == TYBSettleState::ysUnknown) {
      waiting = "医保中心暂不能核实医保结算号" + e.SettleID + "是否仍有效（" + why + "），零售单" + e.BillCode + "稍后再关联";
      return false;
    }
  }
  if (!LinkBill(billID, e.SSID)) {
    waiting = "零售单" + e.BillCode + "关联医保结算失败";
    return false;
  }
  e.BillID = billID;
  return true;
}

// The waiting settlements of the person at the reader, linked to their
// sales where the host holds them now; what the cashier was told of is
// told again when it is settled.
void TVmPlugTrans::LinkWaitingSales() {
  if (!YBCard || !FileExists(TYBJournal::FileName())) return;
  std::vector<TYBJournalEntry> entries;
  try {
    entries = TYBJournal::Load();
  } catch (...) {
    return;
  }
  String told, why;
  for (TYBJournalEntry& e : entries) {
    if (!YbWaitsForSale(e) || e.SSID <= 0 || YbEntryPerson(e) != Trim(YBCard->CardID())) continue;
    String waiting;
    bool orphan = false;
    const bool paysTold = e.HasStage(StagePaysUnread);
    if (LinkSavedSale(e, waiting, orphan)) {
      JournalQuietly([&] { TYBJournal::Remove(SettleKind, e.SettleID); }, why);
      if (e.HasStage(StageTold))
        told += String(told.empty() ? "" : "\n") + "医保结算号" + e.SettleID + "的结算结果已核实：" + YbEntryBill(e) +
                "已医保结算，" + YbEntryAmounts(e) + "。";
    } else if (orphan) {
      YbDropOrphan(e, why);
      told += String(told.empty() ? "" : "\n") + (e.HasStage(StageCentreCancelled) ? waiting : YbOrphanText(e, waiting));
    } else if (!paysTold && e.HasStage(StagePaysUnread)) {
      JournalQuietly([&] { TYBJournal::Put(e); }, why);
      told += String(told.empty() ? "" : "\n") + YbPaysUnreadText(e, waiting);
    }
  }
  if (!why.empty()) ShowError(why, "错误");
  if (!told.empty()) ShowMsg(told, "提示");
}

// The open sale's settlements all cancelled before its save (through the
// look-up here or at another till): the till still holds the insurance part
// it took when they answered true, and a save would book it as paid. One
// cancelled here is known gone; one whose state cannot be read keeps the
// sale from being saved until it can.
String TVmPlugTrans::CancelledSaleRefusal(IVmMainBillTransRetail* doc) {
  if (!IsOpenSale(doc) || YbBillIDOf(doc) > 0 || FOpenSaleSettles.empty()) return String();
  // Only a settlement that answered true handed the till its amounts: one
  // that never did is nothing a cash save takes, nor does it back the
  // insurance part a cancelled one handed.
  if (FOpenSaleHanded.empty()) return String();
  // A cancellation is for good: once seen, it is remembered, so a moment
  // when neither the host nor the centre answers does not make the
  // settlement live again for the next try.
  for (const String& settle : FOpenSaleHanded) {
    if (std::find(FOpenSaleCancelled.begin(), FOpenSaleCancelled.end(), settle) != FOpenSaleCancelled.end()) continue;
    bool centreSaid = false;
    const TYbHeld stored = YbStoredSettlementHeld(settle, 0, &centreSaid);
    // Neither the host nor the centre can say whether it still stands:
    // saved on a guess, a settlement cancelled meanwhile at another till
    // leaves the bill paid by nothing the centre keeps. The cashier saves
    // again once they answer.
    const String unknown = "无法核实零售单" + FOpenSaleCode + "的医保结算（医保结算号" + settle + "）是否仍然有效（";
    if (stored == TYbHeld::yhUnknown) return unknown + "主程序和医保中心都没有答复），暂不能保存单据，请稍后再保存。";
    // A live row is not the last word: a cancel at another till whose host
    // part failed leaves it live while the centre took the settlement back.
    // The centre's cancellation holds, and the host's part is done here;
    // while the centre does not answer, the row tells nothing either.
    if (stored == TYbHeld::yhHeld && !centreSaid) {
      String why;
      const TYBSettleState centre = YbAskCentre(settle, why);
      if (centre == TYBSettleState::ysUnknown)
        return unknown + why + "），暂不能保存单据，请稍后再保存。";
      if (centre != TYBSettleState::ysCancelled) return String();
    } else if (stored == TYbHeld::yhHeld) {
      return String();
    }
    FOpenSaleCancelled.push_back(settle);
    // The cancel the centre told of is known from now on (a host row left
    // live by the other till's failed part is taken back), whether the
    // host's row or its failure sent the question there.
    if (stored == TYbHeld::yhHeld || centreSaid) YbTakeBackCentreCancelled(settle);
  }
  String names;
  for (const String& settle : FOpenSaleHanded) names += (names.empty() ? "" : "、") + settle;
  return "零售单" + FOpenSaleCode + "的医保结算（医保结算号" + names +
         "）已被取消结算，不能按它的医保支付保存单据！请重新读卡并预结算、结算后再保存；不用医保时请放弃此单据，重新开单按现金收款。";
}

bool TVmPlugTrans::BeforeSave(OleVariant&) {
  return BoundaryCall("BeforeSave", true, [&] {
    IVmMainBillTransRetail* doc = RetailDocument();
    const String refusal = CancelledSaleRefusal(doc);
    if (!refusal.empty()) {
      ShowMsg(refusal, "提示");
      return false;
    }
    // A sale changed after its settlement (a line added or taken off) no
    // longer fits what the centre settled: saved, the till's insurance
    // part would stand on a bill no link takes for the settlement's sale,
    // and the settlement's cancel by number would leave it paid. The
    // settlement whose amounts the till holds is the last one handed.
    if (IsOpenSale(doc) && YbBillIDOf(doc) <= 0 && !FOpenSaleHanded.empty()) {
      const String settle = FOpenSaleHanded.back();
      double settled = std::nan(""), fund = std::nan(""), account = std::nan("");
      TYBJournalEntry e;
      try {
        if (TYBJournal::Find(SettleKind, settle, e))
          settled = YbEntryNumber(e, "@ykb000"), fund = YbEntryNumber(e, "@ykb001"), account = YbEntryNumber(e, "@ykb904");
      } catch (...) {
      }
      if (std::isnan(settled) || std::isnan(fund) || std::isnan(account)) {
        try {
          if (auto row = YbQueryRow("select ykb000, ykb001, ykb904 from YB_RetailSSPayInfo where deleted = 0 and SettleID = " +
                                        SqlQuoted(settle),
                                    "医保结算信息")) {
            settled = row->FieldByName("ykb000")->AsFloat();
            fund = row->FieldByName("ykb001")->AsFloat();
            account = row->FieldByName("ykb904")->AsFloat();
          }
        } catch (...) {
        }
      }
      double total = std::nan("");
      try {
        if (IsDataPacket(doc->GetDetailData())) total = YbDocumentTotal(doc);
      } catch (...) {
      }
      // Only a mismatch both sides show refuses: what cannot be read here
      // is checked again against the bill the host saves.
      if (std::isfinite(total) && std::isfinite(settled) && std::isfinite(fund) && std::isfinite(account) &&
          (!YbSameTotal(total, settled) || fund + account > total + 0.0100001)) {
        ShowMsg("零售单" + FOpenSaleCode + "的金额" + YbMoney(total) + "元与它的医保结算（医保结算号" + settle +
                    "，单据金额" + YbMoney(settled) + "元，医保支付" + YbMoney(fund + account) +
                    "元）不符，结算后单据已改动，不能按此结算保存单据！" + YbCancelBySettleID(settle) + "，然后重新读卡并预结算、结算后再保存。",
                "提示");
        return false;
      }
    }
    // The journal says a save of a sale of its number began here before
    // the host saves: a till lost after this may have saved its sale under
    // that number, one lost before surely did not. Only the settlements
    // this process made for the sale it saves: one of the same number whose
    // sale died with an earlier process never began its save, whatever sale
    // of its number is saved now.
    const String code = doc && YbBillIDOf(doc) <= 0 ? YbBillCodeOf(doc) : String();
    if (code.empty()) return true;
    ForgetSaveThatNeverCame(doc, code);
    if (!FileExists(TYBJournal::FileName())) return true;
    auto madeFor = [&](const String& settle) {
      return std::any_of(FSaveNotBegun.begin(), FSaveNotBegun.end(),
                         [&](const auto& x) { return x.first.Get() == doc && x.second == settle; });
    };
    try {
      std::vector<String> marked;
      for (TYBJournalEntry& e : TYBJournal::Load()) {
        if (e.Kind != SettleKind || e.BillID > 0 || !e.HasStage(StageSaveNotBegun)) continue;
        // One the centre took back already paid nothing this save stores,
        // however its take-back was learned: its row must name no sale.
        if (e.BillCode != code || !madeFor(e.SettleID) || e.HasStage(StageCentreCancelled)) {
          marked.push_back(e.SettleID);
          continue;
        }
        e.DropStage(StageSaveNotBegun);
        TYBJournal::Put(e);
        FSaveBegun.push_back({ComPtr<IVmMainBillTransRetail>(doc), e.SettleID, code});
      }
      // What no journal entry marks any more is forgotten with this sale.
      std::erase_if(FSaveNotBegun, [&](const auto& x) {
        return x.first.Get() == doc || std::find(marked.begin(), marked.end(), x.second) == marked.end();
      });
    } catch (const Exception& ex) {
      ShowMsg(ex.Message() + "，不能保存医保结算的单据，请稍后再保存。", "提示");
      return false;
    }
    return true;
  });
}

// A BeforeSave of a sale still unsaved, of a number no saved bill holds:
// the save an earlier BeforeSave of it let through never came, so the
// settlements whose mark it ended paid no saved sale. Each says so again
// (the save now beginning ends the mark again where it is the sale's),
// and the row of one taken back since names no sale: kept, it would be a
// rival for the bill this save stores. A host that cannot say whether
// the number is saved leaves them as they are.
void TVmPlugTrans::ForgetSaveThatNeverCame(IVmMainBillTransRetail* doc, const String& code) {
  std::vector<String> began, codes{code};
  for (const TSaveBegun& x : FSaveBegun) {
    if (x.Sale.Get() != doc) continue;
    began.push_back(x.SettleID);
    if (std::find(codes.begin(), codes.end(), x.BillCode) == codes.end()) codes.push_back(x.BillCode);
  }
  if (began.empty()) return;
  std::erase_if(FSaveBegun, [&](const TSaveBegun& x) { return x.Sale.Get() == doc; });
  // The host may have stored the bill and failed after, the sale then
  // numbered anew: a bill of the number it had then was that save's.
  try {
    for (const String& c : codes)
      if (YbQueryRow("select billid from RetailBillIndex where billtype = 151 and BillCode = " + SqlQuoted(c),
                     "零售单" + c))
        return;
  } catch (...) {
    return;
  }
  String why;
  for (const String& settle : began) {
    TYBJournalEntry e;
    bool known = false;
    JournalQuietly([&] { known = TYBJournal::Find(SettleKind, settle, e); }, why);
    if (known && e.BillID <= 0 && !e.HasStage(StageSaveNotBegun)) {
      e.AddStage(StageSaveNotBegun);
      JournalQuietly([&] { TYBJournal::Put(e); }, why);
      FSaveNotBegun.emplace_back(ComPtr<IVmMainBillTransRetail>(doc), settle);
    }
    YbClearSaleOfCancelled(settle);
  }
}

bool TVmPlugTrans::AfterSave(OleVariant&) {
  return BoundaryCall("AfterSave", true, [&] {
    std::erase_if(FSaveBegun, [&](const TSaveBegun& x) { return x.Sale.Get() == RetailDocument(); });
    LinkOpenSale(RetailDocument());
    LinkWaitingSales();
    return true;
  });
}

bool TVmPlugTrans::IsOpenSale(IVmMainBillTransRetail* doc) {
  return doc && FOpenSale.Get() == doc && !FOpenSaleCode.empty() &&
         YbBillCodeOf(doc) == FOpenSaleCode;
}

// The refusal of a settlement of the open sale while a settlement another
// card made of it lives: the sale would be paid twice, and its save links
// only one of them.
String TVmPlugTrans::OpenSaleRefusal(IVmMainBillTransRetail* doc) {
  if (!IsOpenSale(doc) || YbBillIDOf(doc) > 0) return String();
  const String person = YBCard ? Trim(YBCard->CardID()) : String();
  for (const String& settle : FOpenSaleSettles) {
    TYBJournalEntry e;
    bool known = false;
    try {
      known = TYBJournal::Find(SettleKind, settle, e);
    } catch (...) {
      known = true;  // a journal that cannot be read proves nothing gone
    }
    if (known && e.HasStage(StageCentreCancelled)) continue;
    TOwned<TClientDataSet> row;
    try {
      row = YbQueryRow("select ID, deleted, aac001_out, CardNo, ykb001, ykb904, ykb902 from YB_RetailSSPayInfo"
                       " where SettleID = " + SqlQuoted(settle) + " order by deleted",
                       "医保结算信息");
    } catch (const Exception& ex) {
      return ex.Message() + "，暂不能进行医保结算，请稍后再试！";
    }
    // Neither stored nor in the journal: it was taken back.
    if (!row && !known) continue;
    if (row && row->FieldByName("deleted")->AsInteger() != 0 &&
        YbStoredSettlementHeld(settle, row->FieldByName("ID")->AsInteger()) == TYbHeld::yhNotHeld)
      continue;
    String who = known ? YbEntryPerson(e) : String();
    if (who.empty() && row) {
      who = Trim(row->FieldByName("aac001_out")->AsString());
      if (who.empty()) who = Trim(row->FieldByName("CardNo")->AsString());
    }
    // The same person's own settlement is the journal's refusal to tell.
    if (!who.empty() && who == person) continue;
    const String amounts =
        row ? YbAmountsText(row->FieldByName("ykb001")->AsFloat(), row->FieldByName("ykb904")->AsFloat(),
                            row->FieldByName("ykb902")->AsFloat())
            : YbEntryAmounts(e);
    return "零售单" + FOpenSaleCode + "已由参保人" + who + "的医保卡结算（医保结算号" + settle + "，" + amounts +
           "），不能再用另一张医保卡（参保人" + person + "）结算同一零售单！如需改用此卡结算，" +
           YbCancelBySettleID(settle) + "，然后再结算。";
  }
  return String();
}

// The open sale this process settled is saved: its settlements are linked
// to it whoever's card is held (the card may be cleared before the save),
// and a link that fails is told, naming the bill and what to do.
void TVmPlugTrans::LinkOpenSale(IVmMainBillTransRetail* doc) {
  if (!IsOpenSale(doc) || YbBillIDOf(doc) <= 0) return;
  const std::vector<String> settles = FOpenSaleSettles;
  FOpenSale = nullptr;
  FOpenSaleCode.clear();
  FOpenSaleSettles.clear();
  FOpenSaleCancelled.clear();
  FOpenSaleHanded.clear();
  String told, why;
  auto tell = [&](const String& text) { told += (told.empty() ? "" : "\n") + text; };
  for (const String& settle : settles) {
    TYBJournalEntry e;
    try {
      if (!TYBJournal::Find(SettleKind, settle, e)) continue;
    } catch (...) {
      continue;
    }
    if (!YbWaitsForSale(e) || e.SSID <= 0) continue;
    // Its very sale is saved now, whether or not the host asked before it
    // saved: the journal's word that its save never began is out of date,
    // and the bill, not only its number (which another till's sale may
    // hold as well), is what it paid, even when it was cancelled meanwhile.
    e.DropStage(StageSaveNotBegun);
    if (YbSavedAs(e) <= 0) e.AddStage(StageSavedAsPrefix + IntToStr(YbBillIDOf(doc)));
    String waiting;
    bool orphan = false;
    if (LinkSavedSale(e, waiting, orphan, true)) {
      JournalQuietly([&] { TYBJournal::Remove(SettleKind, e.SettleID); }, why);
      if (e.HasStage(StageTold))
        tell("医保结算号" + e.SettleID + "的结算结果已核实：" + YbEntryBill(e) + "已医保结算，" + YbEntryAmounts(e) + "。");
      continue;
    }
    if (orphan) {
      JournalQuietly([&] { TYBJournal::Remove(SettleKind, e.SettleID); }, why);
      tell(e.HasStage(StageCentreCancelled) ? waiting : YbOrphanText(e, waiting));
      continue;
    }
    if (e.HasStage(StagePaysUnread)) {
      JournalQuietly([&] { TYBJournal::Put(e); }, why);
      tell(YbPaysUnreadText(e, waiting));
      continue;
    }
    JournalQuietly([&] { TYBJournal::Put(e); }, why);
    const String person = YbEntryPerson(e);
    tell("零售单" + e.BillCode + "已保存，但没有关联到它的医保结算（医保结算号" + e.SettleID + "，参保人" + person + "，" +
         YbEntryAmounts(e) + "）：" + waiting + "。结算仍在等待此单据：请读取参保人" + person +
         "的医保卡，结算将自动关联到零售单" + e.BillCode + "；关联之前不能按零售单号取消此单据的结算。");
  }
  if (!why.empty()) ShowError(why, "错误");
  if (!told.empty()) ShowMsg(told, "提示");
}
