/*
 * Drives the retail plug through its exported factories and menu shortcuts, with fakes in the
 * place of the host's main, report and document interfaces. Each test gets new main and report
 * fakes, creates the plug, passes it the interfaces it needs and then compares return values,
 * global state and the fakes' call logs. The logs are compared as ordered lists in several tests,
 * so the order of host calls is part of what is checked. Plug object, interfaces, log switch and
 * hooks are reached through globals, so a test has to leave them cleared for the next one.
 */
#include <gtest/gtest.h>

#include "bizcontrols/rkGFunc.h"
#include "platform/db/Packets.h"
#include "platform/ui/Forms.h"
#include "plugin/PlugExports.h"
#include "plugin/PlugHooks.h"
#include "plugin/uPlugInfo.h"
#include "plugin/uPlugTrans.h"
#include "plugin/tests/FakeHost.h"
#include "plugin/tests/PluginFixture.h"

namespace {

// The retail plug object as the host holds it: through the export.
ComPtr<IRetailPlugin> CreatePlug() {
  ComPtr<IRetailPlugin> plug;
  CreateRetailPlug(plug.ReleaseAndGetAddressOf());
  return plug;
}

// Number of catalogues alive: the constructor adds one and the destructor takes one away, so 0
// after a test step means that every catalogue built was also freed.
int gCatalogues = 0;
class TTestCatalogue : public TrkBasicGFunctions {
 public:
  TTestCatalogue() { ++gCatalogues; }
  ~TTestCatalogue() override { --gCatalogues; }
};
TrkBasicGFunctions* MakeTestCatalogue() { return Create<TTestCatalogue>(); }

// The hooks are plain function pointers and can carry no state, so their answers and records live
// in these globals. SetUp and TearDown don't reset them; a test sets or clears what it uses first.
String gBillCode;
void AnswerBillCode(String& code) { code = gBillCode; }
int gPtypeDZCalls = 0;
void CountPtypeDZ() { ++gPtypeDZCalls; }
std::vector<String> gPayinfoCodes;
void RecordPayinfo(const String& code) { gPayinfoCodes.push_back(code); }

class PlugTrans : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    // The fixture keeps its own reference to both fakes, so their call logs can still be read
    // whatever the plug does with its references.
    host = ComPtr<TFakeMainIntf>(Create<TFakeMainIntf>());
    report = ComPtr<TFakeReportIntf>(Create<TFakeReportIntf>());
  }
  void TearDown() override {
    // A hook left set would still answer in the next test; the retail print test, for one, starts
    // by relying on an unset prompt.
    CreateBGFuncs = nullptr;
    ShowRetailBillPrint = nullptr;
    ShowPtypeDZ = nullptr;
    ShowDownPayinfo = nullptr;
    PluginFixture::TearDown();
  }
  // The host's start-up calls on a new plug object.
  ComPtr<IRetailPlugin> StartedPlug(bool withReport = true) {
    // The main interface goes in before the report interface. With withReport false the second
    // step is left out, which gives a plug that knows its host but has no reports.
    auto plug = CreatePlug();
    plug->InitPlugin(host.Get());
    if (withReport) plug->InitReportInterFace(report.Get());
    return plug;
  }
  // Reaches the concrete class behind the exported interface, for methods that the tests call on
  // the object itself. The pointer is null once the last reference to the plug is gone, so call
  // this only while a plug is held.
  TVmPlugTrans* Object() { return VmPlugTrans; }

  ComPtr<TFakeMainIntf> host;
  ComPtr<TFakeReportIntf> report;
};

}  // namespace

TEST_F(PlugTrans, ConstructionLeavesEmptyPrintItemsAndZeroTotals) {
  auto plug = CreatePlug();
  ASSERT_TRUE(plug);
  const TPlugParams& items = Object()->PrintItem();
  // 54 items added; "总费用" twice, so 53 entries.
  ASSERT_EQ(items.Count(), 53);
  EXPECT_EQ(items.Params()[0].ParamName, "参保人员所属分中心");
  EXPECT_EQ(items.Params()[52].ParamName, "慢性病配额余额");
  for (const TPParam& p : items.Params()) {
    // This one item starts as the text "0"; the other 52 start empty.
    if (p.ParamName == "社保报销金额")
      EXPECT_EQ(p.ParamValue.AsString(), "0");
    else
      EXPECT_EQ(p.ParamValue.AsString(), "") << p.ParamName;
  }
  EXPECT_EQ(Object()->TotalCash(), 0);
  EXPECT_EQ(Object()->TotalYB(), 0);
  EXPECT_EQ(Object()->AcctBala(), 0);
  EXPECT_EQ(Object()->BalanceRetvalue(), "");
}

TEST_F(PlugTrans, PrintItemsKeepTheSettlementOrder) {
  // The second "总费用" (from ykr055) only replaces the value of the first,
  // so it takes no place of its own; "累计门诊统筹支付" follows the current
  // outpatient figure.
  const std::vector<String> expected = {
      "参保人员所属分中心", "报销类型", "审批记录号", "姓名", "医疗人员类别", "总费用", "总统筹",
      "总个人负担（已扣见公务员统筹）", "报销基数（不含起伏）", "总基本自付（先自付）", "转外异地自付",
      "基本医疗起付金额", "转外异地自付比例", "公务员统筹", "总自费", "总范围内自付", "个人账户支付",
      "结算后个人帐户余额", "基本医疗基数", "基本医疗段1统筹金额", "基本医疗段1统筹比例", "基本医疗段1自付金额",
      "基本医疗段2统筹金额", "基本医疗段2统筹比例", "基本医疗段2自付金额", "基本医疗段3统筹金额",
      "基本医疗段3统筹比例", "基本医疗段3自付金额", "基本医疗超额自付", "大额基数", "大额段1统筹金额",
      "大额段1统筹比例", "大额段1自付金额", "大额段2统筹金额", "大额段2统筹比例", "大额段2自付金额",
      "大额段3统筹金额", "大额段3统筹比例", "大额段3自付金额", "大额段4统筹金额", "大额段4统筹比例",
      "大额段4自付金额", "大额超额自付", "超大额自付", "报销基数", "结算前个人帐户余额", "个人编号", "支付类别",
      "社保报销金额", "本次基本支付", "本次门诊统筹支付", "累计门诊统筹支付", "慢性病配额余额"};
  auto plug = CreatePlug();
  std::vector<String> names;
  for (const TPParam& p : Object()->PrintItem().Params()) names.push_back(p.ParamName);
  EXPECT_EQ(names, expected);
}

TEST_F(PlugTrans, SettlementAnswerGivesAmountsAndPrintItems) {
  auto plug = CreatePlug();
  // The insurance total is the sum of two tags, 20 + 30.00005 = 50.00005, and comes out as 50.0001
  // with four decimals. ykb902 gives the cash total and akc087 the account balance. The single
  // ykb120 value 7 fills two captions.
  Object()->SetBalanceRetvalue(
      "<?xml version=\"1.0\" encoding=\"GBK\"?><output><ykb904>20</ykb904><ykb001>30.00005</ykb001>"
      "<akc087>100.5</akc087><ykb902>50</ykb902><aac003>张三</aac003><ykb000>100</ykb000><ykr055>99</ykr055>"
      "<ykb120>7</ykb120><ykb119>abc</ykb119></output>");
  // Works on the text set just before, so the two calls can't be swapped.
  Object()->SpliBalanceRetvalue();
  EXPECT_DOUBLE_EQ(Object()->TotalYB(), 50.0001);
  EXPECT_DOUBLE_EQ(Object()->AcctBala(), 100.5);
  EXPECT_DOUBLE_EQ(Object()->TotalCash(), 50);
  // Returns a marker for an unknown caption, so that a missing item can't pass for one with an
  // empty value, which is a valid result below.
  auto value = [&](const String& caption) {
    for (const TPParam& p : Object()->PrintItem().Params())
      if (p.ParamName == caption) return p.ParamValue.AsString();
    return String("<missing>");
  };
  EXPECT_EQ(value("姓名"), "张三");
  EXPECT_EQ(value("总费用"), "99");  // ykr055 replaces ykb000 under the same caption
  EXPECT_EQ(value("本次门诊统筹支付"), "7");
  EXPECT_EQ(value("累计门诊统筹支付"), "7");
  EXPECT_EQ(value("超大额自付"), "abc");  // texts as they stand
  EXPECT_EQ(value("社保报销金额"), "50.0001");
  // The answer has no tag for this caption, so the item stays in the list with an empty value.
  EXPECT_EQ(value("总自费"), "");

  auto items = DecodeParamPacket(plug->ssPrintItems());
  // The 53 print items come first and three totals are appended, 53 + 3 = 56, which puts the
  // totals at indexes 53 to 55.
  ASSERT_EQ(items.size(), 56u);
  EXPECT_EQ(items[53].Name, "社保支付金额");
  EXPECT_DOUBLE_EQ(items[53].Value.AsDouble(), 50.0001);
  EXPECT_EQ(items[54].Name, "现金支付金额");
  EXPECT_EQ(items[55].Name, "当前社保余额");

  OleVariant bala;
  plug->ssBalaInfo(bala);
  auto info = DecodeParamPacket(bala);
  ASSERT_EQ(info.size(), 4u);
  EXPECT_EQ(info[0].Name, "Balance_sb");
  // Checks the type as well as the name: the balance travels as a double, not as text.
  EXPECT_EQ(info[0].Value.VType(), varDouble);
  EXPECT_EQ(info[3].Name, "Balance_no");
  EXPECT_EQ(info[3].Value.AsString(), "");
}

TEST_F(PlugTrans, LogSwitchIsReadOnceAtConstruction) {
  struct Case {
    const char* file;  // nullptr: no data file
    bool on;
  };
  // Logging is on unless the value, with blanks trimmed, is exactly "0". "00" keeps it on, so the
  // text is compared and not its number; the case of the key doesn't matter, and a missing file or
  // key means on.
  const Case cases[] = {{nullptr, true}, {"PosCode=1\r\n", true}, {"YBLog=1\r\n", true},
                        {"YBLog=00\r\n", true}, {"YBLog= 0 \r\n", false}, {"ybLOG=0", false}};
  for (const Case& c : cases) {
    RemoveFiles();
    if (c.file) WriteDataFile(c.file);
    // Starts from the opposite of the expected value, so the check can pass only if the
    // constructor has really written the switch.
    ShowLog = !c.on;
    // The plug is released at the end of each pass. That is needed for the test to work: while one
    // is held, CreatePlug returns the same object and no constructor runs to read the file.
    auto plug = CreatePlug();
    EXPECT_EQ(ShowLog, c.on) << (c.file ? c.file : "(no file)");
  }
  WriteDataFile("YBLog=0\r\nPosCode=A1\r\n");
  auto plug = CreatePlug();
  EXPECT_EQ(plug->GetConfigPostCode(), "A1");
  WriteDataFile("YBLog=1\r\nPosCode=B2\r\n");
  EXPECT_EQ(plug->GetConfigPostCode(), "B2");  // read on every call
  EXPECT_FALSE(ShowLog);                       // read once
}

TEST_F(PlugTrans, ConstantHooksAnswerAndLeaveArgumentsAlone) {
  auto plug = CreatePlug();
  // Marker values of two types, checked again after the hooks have run to show that neither was
  // overwritten.
  OleVariant v(String("keep")), w(int32_t(5));
  EXPECT_TRUE(plug->BeforeSave(v));
  EXPECT_TRUE(plug->AfterSave(v));
  EXPECT_FALSE(plug->BeforePrint(v, w));
  EXPECT_FALSE(plug->CheckData(v));
  EXPECT_FALSE(plug->CheckGridRow(1, v));
  EXPECT_FALSE(plug->BeforeVipCard(v));
  EXPECT_FALSE(plug->AfterVipCard(v));
  EXPECT_FALSE(plug->BeforePtyeInsert(v));
  EXPECT_FALSE(plug->AfterPtyeInsert(2, v));
  EXPECT_FALSE(plug->BeforeAcct(v));
  EXPECT_FALSE(plug->AfterAcct(v));
  EXPECT_EQ(v.AsString(), "keep");
  EXPECT_EQ(w.AsInteger(), 5);
  EXPECT_FALSE(plug->CheckVersion("1.2"));
  EXPECT_FALSE(plug->CheckVersion(""));
  // Tried with a filled and an empty string, so that both clearing and filling the argument would
  // be noticed.
  String url = "http://kept";
  plug->DownURL(url);
  EXPECT_EQ(url, "http://kept");  // assigns nothing
  String none;
  plug->DownURL(none);
  EXPECT_EQ(none, "");
  EXPECT_TRUE(plug->CheckCanUseSS());
  EXPECT_TRUE(plug->IsNeedReadCard());
  EXPECT_FALSE(plug->IsNeedPtypDZ());
  EXPECT_FALSE(plug->IsNeedRetailBack());
  EXPECT_TRUE(plug->ssNeedEvaluateBalance());
  EXPECT_TRUE(plug->ClearCardInfo());
  EXPECT_EQ(plug->GetLastErrorID(), 0);
  EXPECT_EQ(plug->GetLastError(), "");
  // Only IRetailPlugin is in the table; the ancestors have no IID to ask for.
  EXPECT_TRUE(Supports<IRetailPlugin>(plug));
  EXPECT_FALSE(Supports<IVmPlugin>(plug));
  EXPECT_FALSE(Supports<IVmPlugInfo>(plug));
}

TEST_F(PlugTrans, InitKeepsTheFirstInterfacesAndTransReplaces) {
  auto plug = StartedPlug();
  EXPECT_EQ(Application->Handle(), 4711u);
  auto other = ComPtr<TFakeMainIntf>(Create<TFakeMainIntf>());
  other->Handle = 99;
  host->Handle = 4712;
  // A second call keeps the first interface but still refreshes the handle from it: the result is
  // 4712, the first host's new value, and not 99. The second host isn't asked for anything.
  plug->InitPlugin(other.Get());
  EXPECT_EQ(VmMainintf.Get(), static_cast<IVmMainintf*>(host.Get()));
  EXPECT_EQ(Application->Handle(), 4712u);  // taken again, from the first
  EXPECT_TRUE(other->Calls.empty());

  auto otherReport = ComPtr<TFakeReportIntf>(Create<TFakeReportIntf>());
  plug->InitReportInterFace(otherReport.Get());
  EXPECT_EQ(VmReportIntf.Get(), static_cast<IssReportIntf*>(report.Get()));

  // Unlike the host and report interfaces, the document is replaced by each call. The counts show
  // the ownership: 2 is this variable plus the plug's reference, and 1 means the plug has let go.
  auto doc1 = ComPtr<TFakeDocument>(Create<TFakeDocument>());
  auto doc2 = ComPtr<TFakeDocument>(Create<TFakeDocument>());
  plug->InitTransPlugin(doc1.Get());
  EXPECT_EQ(doc1->RefCount(), 2);
  plug->InitTransPlugin(doc2.Get());
  EXPECT_EQ(doc1->RefCount(), 1);  // the first is released
  EXPECT_EQ(VmMainTransinfo.Get(), static_cast<IVmMainTransinfo*>(doc2.Get()));

  LastErrorCode = 3;
  LastErrorMsg = "x";
  plug->ClearPlugInfo();
  EXPECT_EQ(plug->GetLastErrorID(), 0);
  EXPECT_EQ(plug->GetLastError(), "");
}

TEST_F(PlugTrans, ConfigShowsItsBoxOnlyWithAHost) {
  ComPtr<IVmPlugInfo> info;
  CreatePlugInfo(info.ReleaseAndGetAddressOf());
  EXPECT_TRUE(info->PlugConfig());  // no plug object yet
  auto plug = CreatePlug();
  // All three calls return true, so the result can't tell whether a box was shown; only the host's
  // call log does.
  EXPECT_TRUE(info->PlugConfig());  // no host yet: no box, no crash
  plug->InitPlugin(host.Get());
  EXPECT_TRUE(info->PlugConfig());
  EXPECT_EQ(host->Calls.back(), "ShowMsg 提示 当前插件不需要设置");
}

TEST_F(PlugTrans, DestructionFreesTheCatalogueAndForgetsTheObject) {
  // Must be set before the plug is created, because the constructor is what calls it.
  CreateBGFuncs = &MakeTestCatalogue;
  {
    auto plug = CreatePlug();
    EXPECT_EQ(gCatalogues, 1);
    EXPECT_NE(BGFuncs, nullptr);
    auto again = CreatePlug();  // the same object; no second constructor
    EXPECT_EQ(again.Get(), plug.Get());
    EXPECT_EQ(gCatalogues, 1);
  }
  // Both variables held the same object, so it dies only when the second one is released at the
  // end of the block. The globals are nulled then, which lets a later CreatePlug build a new
  // object.
  EXPECT_EQ(gCatalogues, 0);
  EXPECT_EQ(BGFuncs, nullptr);
  EXPECT_EQ(VmPlugTrans, nullptr);
}

TEST_F(PlugTrans, InsuranceWithoutACardRefuses) {
  auto plug = StartedPlug();
  EXPECT_FALSE(plug->ssEvaluateBalance());
  EXPECT_FALSE(plug->ssBalance());
  EXPECT_EQ(host->Calls.back(), "ShowMsg 提示 请先录入社保卡");
  EXPECT_FALSE(plug->ssClearEvaluateBalance());
  // The only one of these four calls that succeeds without a card.
  EXPECT_TRUE(plug->ssClearCloseMulAccount());
}

TEST_F(PlugTrans, ReportShortcutsAddPosCodeAndOpen) {
  // The blank after the code is dropped on reading; the expected parameter below ends right after
  // "01".
  WriteDataFile("PosCode=门店01 \r\n");
  struct Case {
    TPlugEntryProc entry;
    int report;
  };
  const Case cases[] = {{&SSYBRetailSaleMx, 9521}, {&SSYBRetailSaleTJ, 9522}, {&SSYBJXCTJ, 9523},
                        {&SSYBXFLXTJ, 9524}, {&SSYBJXCLB, 9525}};
  auto plug = StartedPlug();
  for (const Case& c : cases) {
    // Emptied for each entry, so the exact comparison covers just that shortcut: the parameter has
    // to be set before the report is opened.
    report->Calls.clear();
    c.entry("");
    EXPECT_EQ(report->Calls, (std::vector<String>{"@PosCode=门店01", "OpenssReport " + std::to_string(c.report)}));
  }
}

TEST_F(PlugTrans, ShortcutsDoNothingBeforeTheirInterfaces) {
  // Without a report interface the shortcuts return before anything else.
  auto plug = StartedPlug(false);
  SSYBRetailSaleMx(nullptr);
  SSRetailPrint(nullptr);
  EXPECT_TRUE(report->Calls.empty());
  EXPECT_EQ(host->Calls, (std::vector<String>{"AppHandle"}));

  // Drops the interfaces while the plug object is still held. The fake's log keeps the "AppHandle"
  // from start-up, so an unchanged log proves that neither shortcut opened a form.
  PluginFixture::Reset();  // no host main interface either
  SSYBRetailSale("");
  SSYBRetailSaleCanle("");
  EXPECT_EQ(host->Calls, (std::vector<String>{"AppHandle"}));
}

TEST_F(PlugTrans, RetailPrintAsksForTheNumberThenOpens9526) {
  auto plug = StartedPlug();
  SSRetailPrint("");  // no prompt yet: an empty number
  EXPECT_EQ(report->Calls, (std::vector<String>{"@BillCode=", "OpenssReport 9526"}));

  report->Calls.clear();
  // One result row for the procedure. Its columns are passed on as report parameters under their
  // own names, ahead of "@BillCode", which carries the number from the prompt.
  host->Procs["VQ_SSRetailPrintInfo"] = TDataPacket{{{"BillCode", TFieldType::ftString, 20}, {"PosCode", TFieldType::ftString, 8}},
                                                    {{Variant("LS-001"), Variant("01")}}};
  gBillCode = "LS-001";
  ShowRetailBillPrint = &AnswerBillCode;
  SSRetailPrint("");
  EXPECT_EQ(report->Calls, (std::vector<String>{"BillCode=LS-001", "PosCode=01", "@BillCode=LS-001", "OpenssReport 9526"}));
  // The number from the prompt is also the first parameter of the query, so the row and the report
  // belong to the same bill.
  EXPECT_EQ(host->LastParamValues[0].AsString(), "LS-001");
}

TEST_F(PlugTrans, FormEntriesCallTheirHooksAndHostForms) {
  auto plug = StartedPlug();
  SSYBRetailPtypeDZ("");  // no form yet: nothing
  ShowPtypeDZ = &CountPtypeDZ;
  ShowDownPayinfo = &RecordPayinfo;
  // The earlier call ran without a hook and must leave no trace; counting from zero here makes the
  // single later call give exactly 1.
  gPtypeDZCalls = 0;
  gPayinfoCodes.clear();
  SSYBRetailPtypeDZ("");
  SSDownPayinfoCondition("");
  SSDownPayinfoPrint("");
  SSYBRetailSale("");
  SSYBRetailSaleCanle("");
  EXPECT_EQ(gPtypeDZCalls, 1);
  EXPECT_EQ(gPayinfoCodes, (std::vector<String>{"46", "Q99A"}));
  // The hook-driven entries don't show up here: only the two sale entries reach the host.
  EXPECT_EQ(host->Calls, (std::vector<String>{"AppHandle", "OpenYBRetail", "OpenCanleRetail"}));
}

TEST_F(PlugTrans, IdentityAnswers) {
  ComPtr<IVmPlugInfo> info, again;
  CreatePlugInfo(info.ReleaseAndGetAddressOf());
  CreatePlugInfo(again.ReleaseAndGetAddressOf());
  ASSERT_TRUE(info);
  EXPECT_EQ(info.Get(), again.Get());
  EXPECT_EQ(info->GetKeyName(), u"Retail");
  // Same name as the factory that CreatePlug calls above, so the two have to change together.
  EXPECT_EQ(info->GetPlugProcName(), u"CreateRetailPlug");
  EXPECT_EQ(info->GetPlugName(), u"澄星开票导出接口");
  EXPECT_EQ(info->GetPlugType(), TPlugTransType::pttRetail);
  EXPECT_EQ(info->GetPlugText(), u"开票软件接口插件");
  EXPECT_EQ(info->GetPlugDate(), u"2017-06-28");
  EXPECT_EQ(info->GetPlugVersion(), u"1.2");
  EXPECT_TRUE(info->GetPlugIsAuto());
  EXPECT_EQ(info->PlugAutoRun().Byte(), 8);
  EXPECT_FALSE(info->GetPlugIsConfig());
  EXPECT_EQ(info->PlunParentMenuInfo(), "10001=972,1,开票软件接口\r\n");
  // The text after the comma names one of the shortcut entries tested above.
  EXPECT_EQ(info->PlunMenuInfo(), "10001=澄星开票导出接口,SSYBRetailPtypeDZ\r\n");
  WideString sql = info->GetUpdateSQLFilePath();
  // Only the tail is compared, since the folder in front depends on where the tests run; 22 is the
  // length of the expected ending.
  EXPECT_EQ(sql.substr(sql.size() - 22), u"/PlugData/PeltPlug.SQL");
  EXPECT_TRUE(Supports<IVmPlugInfo>(info));
  EXPECT_FALSE(Supports<IRetailPlugin>(info));

  // The factory releases what the caller's variable held.
  IVmPlugInfo* raw = nullptr;
  CreatePlugInfo(&raw);
  // The variable already holds a reference. If the factory overwrote it without releasing, the
  // count below would be 5 instead of 4.
  CreatePlugInfo(&raw);
  EXPECT_EQ(static_cast<TVmPlugInfo*>(raw)->RefCount(), 4);  // VmPlugInfo, info, again, raw
  // A raw pointer has no destructor to do this, so the reference is given back by hand.
  raw->Release();
  CreatePlugInfo(nullptr);  // nowhere to store: nothing happens
}
