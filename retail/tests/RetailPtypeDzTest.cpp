// The retail export form shown and driven through input against the host
// stand-in's retail bills: what it shows, what it asks the host, its
// settings file beside the full edition's, and its whole-bill export per
// bill and per buyer with files the invoicing client's stand-in accepts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "host/invoicer/InvoiceCheck.h"
#include "host/invoicer/Invoicer.h"
#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ShellApi.h"
#include "platform/ui/StdCtrls.h"
#include "plugin/PlugHooks.h"
#include "retail/uPtypeDz.h"
#include "taxexport/tests/FormsFixture.h"

using namespace formtest;

namespace {

class RetailForm : public HostFormInputTest {
 protected:
  void SetUp() override {
    HostFormTest::SetUp();
    static int run = 0;
    Base = GetTempDir() + "kelo-retailform-" + IntToStr(getpid()) + "-" + IntToStr(++run);
    ASSERT_TRUE(ForceDirectories(Base + "/out"));
    ASSERT_TRUE(ForceDirectories(Base + "/results"));
    DeleteFile(TPtypeDzForm::ConfigFileName());
  }
  void TearDown() override {
    Retail.reset();
    Full.reset();
    DeleteFile(TPtypeDzForm::ConfigFileName());
    std::system(("rm -rf '" + GBKToUTF8(Base) + "'").c_str());
    HostFormTest::TearDown();
  }
  TRetailPtypeDz* Open() {
    Retail.reset(Create<TRetailPtypeDz>(nullptr));
    Retail->Show();
    Application->ProcessMessages();
    Form = Retail.get();
    return Retail.get();
  }
  TPtypeDz* OpenFull() {
    Full.reset(Create<TPtypeDz>(nullptr));
    Full->Show();
    Application->ProcessMessages();
    Form = Full.get();
    return Full.get();
  }
  // The bill row of a retail bill number, -1 when not shown.
  static Integer RowOf(TVmRkBandGrid* g, const char* bill) {
    for (Integer r = 0; r < g->GetDataRowCount(); ++r)
      if (g->GetColStrValue("Djh", r) == bill) return r;
    return -1;
  }
  static String Bills(TVmRkBandGrid* g) {
    String s;
    for (Integer r = 0; r < g->GetDataRowCount(); ++r) s += (s.empty() ? "" : " ") + g->GetColStrValue("Djh", r);
    return s;
  }
  void WriteConfig(const String& text) {
    ASSERT_TRUE(ForceDirectories(ExtractFileDir(TPtypeDzForm::ConfigFileName())));
    DeleteFile(TPtypeDzForm::ConfigFileName());
    ASSERT_TRUE(WriteNewFileText(TPtypeDzForm::ConfigFileName(), text));
  }
  String ConfigText() {
    const std::vector<uint8_t> b = ReadFileBytes(TPtypeDzForm::ConfigFileName());
    return String(b.begin(), b.end());
  }
  // Folders by the browser, version typed, automatic target.
  void Prepare(TRetailPtypeDz* f) {
    TFolderDialogAnswers folders({Base + "/out", Base + "/results"});
    Click(f->btnauto);
    Click(f->Button2);
    Click(f->RadAuto);
    Click(f->edtcode);
    Type("33.0");
  }
  // Each file's bill list as the client reads it, every file checked.
  std::set<String> ExportedFiles() {
    std::set<String> lists;
    for (const String& name : ListFiles(Base + "/out", "*.xml")) {
      const std::vector<uint8_t> bytes = ReadFileBytes(Base + "/out/" + name);
      const TInvoiceCheck check = CheckInvoice(std::string(bytes.begin(), bytes.end()));
      EXPECT_TRUE(check.Valid) << GBKToUTF8(name) << ": " << GBKToUTF8(check.Error);
      lists.insert(check.Bills);
    }
    return lists;
  }
  Integer Count(const String& sql) { return Integer(Db.Query(sql).Records.at(0).at(0).AsDouble()); }

  String Base;
  TCustomForm* InputForm() override { return Form; }
  TForm* Form = nullptr;
  TOwned<TRetailPtypeDz> Retail;
  TOwned<TPtypeDz> Full;
};

}  // namespace

TEST_F(RetailForm, ShowsOnlyTheRetailQueryAndTheMembersNameAndLoadsNothingBeforeAQuery) {
  TRetailPtypeDz* f = Open();
  EXPECT_EQ(f->Caption(), "澄星开票导出接口（零售）");
  EXPECT_EQ(f->Panel1->Height(), 113);
  for (TComponent* absent : std::initializer_list<TComponent*>{f->Rg_Create, f->Rg_Source, f->btnBtype, f->btnEtype,
                                                                f->btnMtype, f->edtComments, f->edtTax, f->cmoType,
                                                                f->Label2, f->Label3, f->Label7})
    EXPECT_EQ(absent, nullptr);
  EXPECT_EQ(f->edtbillcode->Caption(), "零售单编号");
  EXPECT_EQ(f->edtVipCard->Caption(), "会员卡号");
  EXPECT_EQ(f->Chk_HB->Caption(), "合并开票");
  EXPECT_EQ(f->Chk_HB->Parent(), f->GroupBox1);
  EXPECT_FALSE(f->Rg_FpMxSet->Visible());
  EXPECT_EQ(f->Chk_TB->Parent(), f->Rg_FpMxSet);
  EXPECT_TRUE(f->MainGrid->Visible());
  EXPECT_FALSE(f->DetailGrid->Visible());
  EXPECT_TRUE(f->RadHand->Checked());
  EXPECT_EQ(f->btn1->Caption(), "复核人");
  EXPECT_TRUE(Main->Queries.empty());
  EXPECT_EQ(f->MainGrid->GetDataRowCount(), 0);
  // "会员姓名" shows right after the hidden buyer columns.
  TgaColumn* vip = f->MainGrid->FindColumnByField("vipname");
  ASSERT_NE(vip, nullptr);
  EXPECT_TRUE(vip->Visible());
  EXPECT_EQ(vip->Index(), f->MainGrid->FindColumnByField("Gfyhzh")->Index() + 1);
  for (const char* hidden : {"fph", "Gfmc", "Gfsh", "Gfdzdh", "Gfyhkhh", "Gfyhzh", "Bz"}) {
    ASSERT_NE(f->MainGrid->FindColumnByField(hidden), nullptr) << hidden;
    EXPECT_FALSE(f->MainGrid->FindColumnByField(hidden)->Visible()) << hidden;
  }
  ClearRecordedShellExecutes();
  Click(f->btnhelp);
  const auto shell = RecordedShellExecutes();
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].Verb, "open");
  EXPECT_EQ(shell[0].File, "澄星开票盘开票接口(零售)帮助.chm");
}

TEST_F(RetailForm, TheQuerySendsItsNineParametersWithTheCardAndNeverTheHiddenChecks) {
  Main->PosId = 1;
  TRetailPtypeDz* f = Open();
  EXPECT_EQ(f->QueryNames(), (std::vector<String>{"@BeginDate", "@EndDate", "@billcode", "@isall", "@IsBill", "@IsFP",
                                                  "@Chk_TB", "@CardNo", "@PosId"}));
  f->Chk_TB->SetChecked(true);
  Click(f->btnquery);
  ASSERT_EQ(Main->Queries.size(), 2u);
  for (auto& q : Main->Queries) {
    EXPECT_EQ(q.size(), 9u);
    EXPECT_EQ(q["@IsFP"], "0");
    EXPECT_EQ(q["@Chk_TB"], "0");
    EXPECT_EQ(q["@CardNo"], "");
    EXPECT_EQ(q["@PosId"], "1");
  }
  EXPECT_EQ(Main->Queries[0]["@IsBill"], "1");
  EXPECT_EQ(Main->Queries[1]["@IsBill"], "0");
  EXPECT_EQ(Bills(f->MainGrid), "LS-1 LS-2 LS-3 LS-4");
  EXPECT_EQ(f->MainGrid->GetColStrText("vipname", RowOf(f->MainGrid, "LS-3")), "王强");

  // A typed card; then cards the host must take as values, not as SQL.
  Click(f->edtVipCard, 20);
  Type("V1001");
  Click(f->btnquery);
  EXPECT_EQ(Main->Queries.back()["@CardNo"], "V1001");
  EXPECT_EQ(Bills(f->MainGrid), "LS-1 LS-2");
  EXPECT_EQ(f->DetailGrid->GetDataRowCount(), 3);
  for (const String& card : {String("V1001' or '1'='1"), String("%"), String(60, '7')}) {
    f->edtVipCard->SetText(card);
    ScreenLines();
    Click(f->btnquery);
    EXPECT_EQ(Main->Queries.back()["@CardNo"], card);
    EXPECT_EQ(f->MainGrid->GetDataRowCount(), 0) << card;
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{});
  }
  // Showing every bill brings back the exported one.
  f->edtVipCard->SetText("V1002");
  Click(f->chk1);
  EXPECT_EQ(Main->Queries.back()["@isall"], "1");
  EXPECT_EQ(Bills(f->MainGrid), "LS-3 LS-5");
}

TEST_F(RetailForm, TicksCountBillsAndSumTheirLines) {
  TRetailPtypeDz* f = Open();
  Click(f->btnquery);
  ClickTick(f->MainGrid, RowOf(f->MainGrid, "LS-1"));
  ClickTick(f->MainGrid, RowOf(f->MainGrid, "LS-3"));
  EXPECT_EQ(f->Lb_Rows->Caption(), "2");
  // LS-1: 2 x 11.3 + 10.9; LS-3: 3 x 10.9 + 2 x 10.9.
  EXPECT_EQ(f->Lb_Totals->Caption(), "88.00");
}

TEST_F(RetailForm, SettingsOfTheFullEditionOpenOnBillsAndAreWrittenBackWithoutTheSelection) {
  WriteConfig("HandPath=/tmp/手工\r\nspbbh=33.0\r\nssflbm=-1\r\nrgmode=0\r\nrgsource=1\r\nrgcreate=1\r\n"
              "Chk_Hb=1\r\nChk_Tax=0\r\nChk_HBPRec=1\r\nHuiXieMode=1\r\n");
  TRetailPtypeDz* f = Open();
  EXPECT_TRUE(f->MainGrid->Visible());
  EXPECT_FALSE(f->DetailGrid->Visible());
  EXPECT_TRUE(Main->Queries.empty());
  EXPECT_TRUE(f->Chk_HB->Checked());
  EXPECT_TRUE(f->RadioButton2->Checked());
  Retail.reset();
  EXPECT_EQ(ConfigText(), "HandPath=/tmp/手工\r\nspbbh=33.0\r\nssflbm=-1\r\nrgmode=0\r\nrgcreate=0\r\n"
                          "Chk_Hb=1\r\nChk_Tax=0\r\nChk_HBPRec=1\r\nHuiXieMode=1\r\n");
  // The full edition reads that as its own: whole bills of sales bills.
  TPtypeDz* full = OpenFull();
  EXPECT_EQ(full->Rg_Create->ItemIndex(), 0);
  EXPECT_EQ(full->Rg_Source->ItemIndex(), 0);
  EXPECT_TRUE(full->MainGrid->Visible());
  EXPECT_TRUE(full->Chk_HB->Checked());
  Full.reset();
  EXPECT_EQ(ConfigText(), "HandPath=/tmp/手工\r\nspbbh=33.0\r\nssflbm=-1\r\nrgmode=0\r\nrgsource=0\r\nrgcreate=0\r\n"
                          "Chk_Hb=1\r\nChk_Tax=0\r\nChk_HBPRec=1\r\nHuiXieMode=1\r\n");
}

TEST_F(RetailForm, WholeBillsExportPerBillOrPerBuyerFromTheLoadedLinesAndResultsComeBack) {
  TRetailPtypeDz* f = Open();
  Prepare(f);
  Click(f->btnquery);
  const size_t queried = Main->Queries.size();
  for (const char* bill : {"LS-1", "LS-2", "LS-3"}) ClickTick(f->MainGrid, RowOf(f->MainGrid, bill));
  ScreenLines();
  Click(f->btnSave);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{U("MessageBox [提示] 文件保存成功！")});
  // No re-query before planning: the two after it are the reload.
  EXPECT_EQ(Main->Queries.size(), queried + 2);
  EXPECT_EQ(ExportedFiles(), (std::set<String>{"LS-1", "LS-2", "LS-3"}));
  EXPECT_EQ(Count("select count(*) from BillIndex where Exported <> 0 and BillCode in ('LS-1', 'LS-2', 'LS-3')"), 3);
  EXPECT_EQ(Bills(f->MainGrid), "LS-4");

  // The client issues them; the next 导出数据 writes the results back.
  std::ostringstream out, err;
  ASSERT_EQ(InvoicerMain({GBKToUTF8(Base + "/out"), GBKToUTF8(Base + "/results")}, out, err), 0) << err.str();
  Click(f->btnSave);
  EXPECT_EQ(Count("select count(*) from BillIndex where Summary like '%开具结果%' and BillCode like 'LS-%'"),
            3);
  EXPECT_EQ(ListFiles(Base + "/results/Done", "*.TXT").size(), 3u);
}

// The progress line of the retail form: the reload after the export's box
// says so, the export's counts stay after it, and the next query clears
// them.
TEST_F(RetailForm, TheProgressLineSaysWhatIsBeingDoneAndTheNextQueryClearsIt) {
  TRetailPtypeDz* f = Open();
  Prepare(f);
  Click(f->btnquery);
  for (const char* bill : {"LS-1", "LS-2"}) ClickTick(f->MainGrid, RowOf(f->MainGrid, bill));
  std::vector<String> lines;
  Main->OnQuery = [&] { lines.push_back(f->Lb_Progress->Caption()); };
  ScreenLines();
  Click(f->btnSave);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{U("MessageBox [提示] 文件保存成功！")});
  EXPECT_EQ(lines, (std::vector<String>{"正在重新读取单据…", "正在重新读取单据…"}));
  EXPECT_EQ(f->Lb_Progress->Caption().rfind("已写入发票文件", 0), 0u) << GBKToUTF8(f->Lb_Progress->Caption());
  lines.clear();
  Click(f->btnquery);
  EXPECT_EQ(lines, (std::vector<String>{"正在查询…", "正在查询…"}));
  EXPECT_EQ(f->Lb_Progress->Caption(), "");
  Main->OnQuery = nullptr;
}

TEST_F(RetailForm, MergedInvoicesGoPerBuyerAndABillWhoseLinesAreGoneIsRefused) {
  TRetailPtypeDz* f = Open();
  Prepare(f);
  Click(f->Chk_HB);
  Click(f->chk1);
  Click(f->btnquery);
  for (const char* bill : {"LS-1", "LS-2", "LS-3", "LS-4"}) ClickTick(f->MainGrid, RowOf(f->MainGrid, bill));
  ScreenLines();
  Click(f->btnSave);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{U("MessageBox [提示] 文件保存成功！")});
  EXPECT_EQ(ExportedFiles(), (std::set<String>{"LS-1,LS-2", "LS-3,LS-4"}));

  // A bill whose lines the line query did not return (they went between
  // the two calls): it is refused as a bill without lines, never exported
  // empty.
  Db.Execute("delete from BillDetail where billid = 105");
  Click(f->btnquery);
  const Integer row = RowOf(f->MainGrid, "LS-5");
  ASSERT_GE(row, 0);
  ClickTick(f->MainGrid, row);
  ScreenLines();
  Click(f->btnSave);
  const std::vector<std::string> shown = ScreenLines();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown[0].find(U("没有明细，不能导出！")), std::string::npos) << shown[0];
  EXPECT_EQ(ListFiles(Base + "/out", "*.xml").size(), 2u);
}

// A host whose bill rows lack the member's name: the query is refused
// naming the column, the grids keep what they held and nothing is planned.
TEST_F(RetailForm, BillRowsWithoutTheMembersNameAreRefusedByColumn) {
  TRetailPtypeDz* f = Open();
  Click(f->btnquery);
  const Integer shown = f->MainGrid->GetDataRowCount();
  ASSERT_GT(shown, 0);
  Db.RegisterProc("z_queryBill", [](THostDatabase& db, TProcCall& call) -> Integer {
    call.Result = db.Query(
        "select 0 as gx, billid, billtype, bille, 0 as BRec, BillCode as Djh, '' as Gfmc, '' as Gfsh, '' as Gfyhzh,"
        " '' as Gfdzdh, '' as Bz, 0.0 as totalmoney from BillIndex where billtype = 151");
    return 0;
  });
  ClearRecordedMessageBoxes();
  Click(f->btnquery);
  const auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].Text.find("缺少列“vipname”"), String::npos) << GBKToUTF8(boxes[0].Text);
  EXPECT_EQ(f->MainGrid->GetDataRowCount(), shown);
}
