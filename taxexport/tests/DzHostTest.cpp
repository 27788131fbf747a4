// The export and the write-back against the host stand-in's database and
// procedures (the demo bills of a fresh :memory: database), through the
// plug-in's host wrappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "host/HostBills.h"
#include "host/HostIntf.h"
#include "host/invoicer/ResultFile.h"
#include "platform/os/DurableFiles.h"
#include "taxexport/tests/DzHostQuery.h"
#include "taxexport/tests/DzTestSupport.h"
#include "taxexport/uPtypeDzJournal.h"
#include "taxexport/uPtypeDzWriteBack.h"

using namespace dztest;

namespace {

// The host as an export with a journal sees it: it names its database
// (the fixture's database lives in memory and has no file to name it by).
class TDzHostAccount : public TDzVmHost {
 public:
  String DatabaseName() override { return "测试账套"; }
};

class DzHost : public TDzFolderTest {
 protected:
  void SetUp() override {
    TDzFolderTest::SetUp();
    Db.Open(":memory:");
    RegisterHostProcs(Db);
    Main = ComPtr<THostMainIntf>(Create<THostMainIntf>(Db, Screen));
    VmMainintf = Main;
  }
  void TearDown() override {
    VmMainintf = nullptr;
    Main = nullptr;
    TDzFolderTest::TearDown();
  }

  TDataPacket Query(int isBill, int isAll = 0, THostDatabase* db = nullptr) {
    return DzQueryBills(db ? *db : Db, isBill, isAll);
  }

  String Summary(const String& code) {
    TDataPacket p = Db.Query("select Summary from BillIndex where BillCode = ?1", {Variant(code)});
    return p.Records.empty() ? String("(no bill)") : VarToStrDef(p.Records[0][0], "");
  }

  // The bill billid of db alone, ticked and exported as a whole bill.
  TDzExportResult ExportOneBill(THostDatabase& db, Integer billid, IDzExportHost& host, IDzExportUI& ui,
                                const TDzJournal& journal) {
    struct TSource : IDzExportSource {
      TPacketGrid R, L;
      TDzGridReader& Rows() override { return R; }
      TDzGridReader& Lines() override { return L; }
    } src;
    src.R.P = Query(1, 0, &db);
    src.L.P = Query(0, 0, &db);
    std::erase_if(src.R.P.Records, [&](const std::vector<Variant>& r) {
      TPacketGrid g;
      g.P.Fields = src.R.P.Fields;
      g.P.Records = {r};
      return g.Int(0, "billid") != billid;
    });
    EXPECT_EQ(src.R.RowCount(), 1);
    src.R.TickAll();
    return DzExport(Options(TDzExportMode::WholeBill), src, host, ui, &journal);
  }

  // Two bills of the first query: the invoice of both, named after the one
  // of row namedRow, staged in out/ under journal's lock and written, its
  // bills claimed by its export; the entry, saved.
  struct TTwoBills {
    Integer Named = 0, Other = 0;
    String NamedDjh, OtherDjh;
  };
  void StageClaimedInvoice(const TDzJournal& journal, TDzHostAccount& host, int namedRow, TTwoBills& b,
                           TDzJournalEntry& e) {
    TPacketGrid bills;
    bills.P = Query(1);
    ASSERT_GT(bills.RowCount(), 1);
    b.Named = bills.Int(namedRow, "billid"), b.Other = bills.Int(1 - namedRow, "billid");
    b.NamedDjh = bills.Str(namedRow, "Djh"), b.OtherDjh = bills.Str(1 - namedRow, "Djh");
    ASSERT_TRUE(ForceDirectories(Base + "/out"));
    e = StagedUnderLock(journal, Base + "/out/" + b.NamedDjh + ".xml", "<Kp/>");
    e.Bills = b.NamedDjh + "," + b.OtherDjh, e.Database = host.DatabaseName(), e.Written = true;
    e.Numbers = {{b.Named, b.NamedDjh}, {b.Other, b.OtherDjh}};
    e.Marks = {{false, b.Named, 0}, {false, b.Other, 0}};
    for (const TDzClaim& c : host.Claim(e.Claim, e.Marks, false)) {
      ASSERT_TRUE(c.Got);
    }
    journal.Save({e});
  }

  // Two bills of one invoice staged and claimed under plug0's journal; the
  // folder copied to plug1, journal and lock with it; the first bill deleted
  // and the original's opening run: it voided the invoice and gave the
  // other bill back.
  struct TGivenBackByTheOriginal {
    Integer Gone = 0, Kept = 0;
    String GoneDjh, KeptDjh;
    TDzJournalEntry E;
    TDzHostAccount Host;
    TFakeUI Ui;
  };
  void GiveBackByTheOriginal(TGivenBackByTheOriginal& w) {
    ASSERT_TRUE(ForceDirectories(Base + "/plug0") && ForceDirectories(Base + "/plug1"));
    const TDzJournal plug0(Base + "/plug0/kpjournal");
    TTwoBills b;
    TDzJournalEntry& e = w.E;
    ASSERT_NO_FATAL_FAILURE(StageClaimedInvoice(plug0, w.Host, 1, b, e));
    w.Gone = b.Named, w.Kept = b.Other, w.GoneDjh = b.NamedDjh, w.KeptDjh = b.OtherDjh;
    for (const String& name : {String("/kpjournal"), String("/kpjournal.lock")})
      ASSERT_TRUE(WriteNewFileText(Base + "/plug1" + name, ReadFileText(Base + "/plug0" + name)));
    Db.Execute("delete from BillDetail where billid = ?1", {Variant(w.Gone)});
    ASSERT_EQ(Db.Execute("delete from BillIndex where billid = ?1", {Variant(w.Gone)}), 1);

    DzFinishJournal(plug0, w.Host, w.Ui, String());
    ASSERT_FALSE(FileExists(e.Temp));
  }

  THostDatabase Db;
  std::ostringstream Out;
  THostScreen Screen{Out};
  ComPtr<THostMainIntf> Main;
};

}  // namespace

TEST_F(DzHost, EveryDemoLineOrBillExportsMarksAndLeavesTheQuery) {
  for (TDzExportMode mode : {TDzExportMode::Detail, TDzExportMode::WholeBill}) {
    TearDown();
    SetUp();
    TPacketGrid bills, lines;
    bills.P = Query(1);
    lines.P = Query(0);
    ASSERT_GT(lines.RowCount(), 5);
    (mode == TDzExportMode::Detail ? lines : bills).TickAll();
    struct TSource : IDzExportSource {
      TDzGridReader* R;
      TDzGridReader* L;
      TDzGridReader& Rows() override { return *R; }
      TDzGridReader& Lines() override { return *L; }
    } src;
    src.R = mode == TDzExportMode::Detail ? static_cast<TDzGridReader*>(&lines) : &bills;
    src.L = &lines;
    TDzExportOptions o = Options(mode);
    o.MergeByBuyer = true;
    o.MergeSameProduct = true;
    TDzVmHost host;
    TFakeUI ui;
    TDzExportResult r = DzExport(o, src, host, ui);
    SCOPED_TRACE(int(mode));
    EXPECT_FALSE(r.Failed);
    EXPECT_GT(r.Saved, 1);
    ASSERT_FALSE(ui.Boxes.empty());
    EXPECT_EQ(ui.Boxes.back(), "提示:文件保存成功！");
    ExpectAllValid(Base);
    // What went out is marked: the next query offers only refused rows.
    Integer refused = Integer(ui.Boxes.size()) - 1;
    TDataPacket left = Query(mode == TDzExportMode::Detail ? 0 : 1);
    EXPECT_LE(Integer(left.Records.size()), refused + (mode == TDzExportMode::WholeBill ? 2 : 0))
        << GBKToUTF8(Out.str());
    EXPECT_LT(left.Records.size(), (mode == TDzExportMode::Detail ? lines : bills).P.Records.size());
  }
}

TEST_F(DzHost, TheWrappersRaiseWithTheHostsError) {
  TDzVmHost host;
  try {
    host.UpdateFlag(404);
    FAIL();
  } catch (const EHostCallError& e) {
    EXPECT_NE(e.Message().find("there is no bill 404"), String::npos);
  }
  EXPECT_THROW(host.UpdateInvoceTag(404, 1), EHostCallError);
  auto ds = MakeOwned<TClientDataSet>();
  EXPECT_THROW(OpenProcByNameRaise("z_queryBill", {"@Whatever"}, {Variant(1).ToOleVariant()}, ds.get()),
               EHostCallError);
  EXPECT_EQ(OpenProcByNameRaise("z_queryBill", {"@billcode"}, {Variant("XS-10").ToOleVariant()}, ds.get()), 0);
  EXPECT_EQ(ds->RecordCount(), 1);
}

TEST_F(DzHost, AMarkTheHostRefusesKeepsTheFileAndLeavesTheLinesOffered) {
  TPacketGrid lines;
  lines.P = Query(0);
  lines.TickAll();
  // Marking any line of the second bill in grid order fails in the host.
  Integer second = 0, first = lines.Int(0, "billid");
  for (Integer i = 0; i < lines.RowCount() && !second; ++i)
    if (lines.Int(i, "billid") != first && !lines.Str(i, "ssflbm").empty()) second = lines.Int(i, "billid");
  ASSERT_NE(second, 0);
  Db.Execute("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF InvoiceTag ON BillDetail WHEN new.billid = " + IntToStr(second) +
             " BEGIN SELECT RAISE(ABORT, 'disk full in the host'); END");
  struct TSource : IDzExportSource {
    TDzGridReader* R;
    TDzGridReader& Rows() override { return *R; }
    TDzGridReader& Lines() override { return *R; }
  } source;
  source.R = &lines;
  TDzVmHost host;
  TFakeUI ui;
  TDzExportResult r = DzExport(Options(TDzExportMode::Detail), source, host, ui);
  EXPECT_TRUE(r.Failed);
  ASSERT_FALSE(ui.Boxes.empty());
  EXPECT_NE(ui.Boxes.back().find("disk full in the host"), String::npos);
  // The refused invoice's file stays beside the saved ones: the host may
  // have done a mark's work before it failed. Every file of the export was
  // written before the first mark.
  EXPECT_EQ(ListFiles(Base, "*.xml").size(), r.Files.size());
  EXPECT_GT(Integer(r.Files.size()), r.Saved);
  // The refused bill's lines are still offered.
  TDataPacket left = Query(0);
  bool offered = false;
  for (size_t i = 0; i < left.Records.size(); ++i) {
    TPacketGrid g;
    g.P = left;
    offered = offered || g.Int(Integer(i), "billid") == second;
  }
  EXPECT_TRUE(offered);
}

TEST_F(DzHost, ResultFilesOfEveryEncodingReachTheBillsSummaries) {
  String folder = Base + "/results";
  ASSERT_TRUE(ForceDirectories(folder));
  TInvoiceCheck ok;
  ok.Valid = true;
  ok.Bills = "XS-1,XS-10";
  String text = ResultText(ok, 12345678);
  const std::pair<const char*, TResultEncoding> encodings[] = {{"a-gbk.TXT", TResultEncoding::GBK},
                                                               {"b-utf8.txt", TResultEncoding::UTF8},
                                                               {"c-utf8bom.TXT", TResultEncoding::UTF8Bom},
                                                               {"d-utf16.TXT", TResultEncoding::UTF16}};
  for (const auto& [name, enc] : encodings) {
    ASSERT_TRUE(WriteNewFileText(folder + "/" + name, EncodeResult(text, enc)));
    TDzVmHost host;
    TDzWriteBackResult r = DzWriteBack(folder, 0, host);
    EXPECT_EQ(r.Updates, 1) << name;
    EXPECT_EQ(Summary("XS-1"), "[澄星开票结果]开具结果:成功 发票号码:12345678") << name;
    EXPECT_EQ(Summary("XS-10"), Summary("XS-1"));
    EXPECT_TRUE(FileExists(folder + "/Done/" + name));
    Db.Execute("update BillIndex set Summary = ''");
  }
  EXPECT_TRUE(ListFiles(folder, "*.TXT").empty());
}

// The host marks the bill and then reports a failure: the file stays, the
// journal keeps the invoice, and finishing it marks again without harm;
// the next query does not offer the bill.
TEST_F(DzHost, AMarkThatFailsAfterItsWorkKeepsTheInvoiceAndItsBillMarked) {
  TPacketGrid bills, lines;
  bills.P = Query(1);
  lines.P = Query(0);
  bills.P.Records.resize(1);
  bills.TickAll();
  const Integer billid = bills.Int(0, "billid");
  struct TSource : IDzExportSource {
    TDzGridReader* R;
    TDzGridReader* L;
    TDzGridReader& Rows() override { return *R; }
    TDzGridReader& Lines() override { return *L; }
  } src;
  src.R = &bills;
  src.L = &lines;
  Main->Faults().FailNext("Vq_UpdateFlag", THostFaults::TWhen::After, 1);
  const TDzJournal journal(Base + "/kpjournal");
  TDzHostAccount host;
  TFakeUI ui;
  TDzExportResult r = DzExport(Options(TDzExportMode::WholeBill), src, host, ui, &journal);
  EXPECT_TRUE(r.Failed);
  EXPECT_EQ(ListFiles(Base, "*.xml").size(), 1u);
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_NE(ui.Boxes[0].find("标记结果不明：" + bills.Str(0, "Djh") + "。"), String::npos) << GBKToUTF8(ui.Boxes[0]);
  EXPECT_EQ(journal.Load().size(), 1u);
  EXPECT_EQ(VarToStr(Db.Query("select Exported from BillIndex where billid = ?1", {Variant(billid)}).Records[0][0]),
            "1");
  ui.Boxes.clear();
  // The host had made the mark: nothing was left to finish, and the box
  // that counts what was left says nothing.
  const TDzJournalFinish f = DzFinishJournal(journal, host, ui, String());
  EXPECT_EQ(f.Finished, 0);
  EXPECT_EQ(f.Marked, 1);
  EXPECT_TRUE(ui.Boxes.empty());
  EXPECT_TRUE(journal.Load().empty());
  for (const auto& rec : Query(1).Records) {
    TPacketGrid g;
    g.P.Fields = bills.P.Fields;
    g.P.Records = {rec};
    EXPECT_NE(g.Int(0, "billid"), billid);
  }
}

// Result files the host cannot take: a bill it does not know goes aside
// into Failed and the next file is imported; the host failing keeps the
// file for the next run.
TEST_F(DzHost, AnUnknownBillGoesAsideAndAFailingHostKeepsTheFile) {
  String folder = Base + "/results";
  ASSERT_TRUE(ForceDirectories(folder));
  ASSERT_TRUE(WriteNewFileText(folder + "/1.TXT", "[澄星开票结果]单据号:XS-404,开具结果:成功"));
  ASSERT_TRUE(WriteNewFileText(folder + "/2.TXT", "[澄星开票结果]单据号:XS-1,开具结果:成功"));
  TDzVmHost host;
  TFakeUI ui;
  EXPECT_TRUE(DzImportResults(folder, 0, host, ui));
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_NE(ui.Boxes[0].find("单据XS-404在主程序中不存在"), String::npos) << GBKToUTF8(ui.Boxes[0]);
  EXPECT_TRUE(FileExists(folder + "/Failed/1.TXT"));
  EXPECT_TRUE(FileExists(folder + "/Done/2.TXT"));
  EXPECT_EQ(Summary("XS-1"), "[澄星开票结果]开具结果:成功");

  ASSERT_TRUE(WriteNewFileText(folder + "/3.TXT", "[澄星开票结果]单据号:XS-10,开具结果:成功"));
  Main->Faults().FailNext("Vq_UpdateBillIndexInfo", THostFaults::TWhen::Before, 1);
  ui.Boxes.clear();
  EXPECT_FALSE(DzImportResults(folder, 0, host, ui));
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_NE(ui.Boxes[0].find("结果文件“3.TXT”的开票结果未能写入单据XS-10"), String::npos) << GBKToUTF8(ui.Boxes[0]);
  EXPECT_NE(ui.Boxes[0].find("本次没有导出数据。"), String::npos);
  EXPECT_TRUE(FileExists(folder + "/3.TXT"));
  EXPECT_TRUE(DzImportResults(folder, 0, host, ui));
  EXPECT_TRUE(FileExists(folder + "/Done/3.TXT"));
}

// A bill number holding a comma is one bill on write-back: its result is
// written, and a message names it whole ("MJ,2", never "MJ、2").
TEST_F(DzHost, ABillNumberWithACommaIsOneBillOnWriteBack) {
  Db.Execute("update BillIndex set BillCode = 'MJ,2' where BillCode = 'XS-2'");
  const String folder = Base + "/results";
  ASSERT_TRUE(ForceDirectories(folder));
  ASSERT_TRUE(WriteNewFileText(folder + "/1.TXT", "[澄星开票结果]单据号:MJ,2,XS-1,开具结果:成功 发票号码:1"));
  ASSERT_TRUE(WriteNewFileText(folder + "/2.TXT", "[澄星开票结果]单据号:XS-3,MJ,2,NO-SUCH,开具结果:成功 发票号码:2"));
  TDzVmHost host;
  TFakeUI ui;
  EXPECT_TRUE(DzImportResults(folder, 0, host, ui));
  EXPECT_EQ(Summary("XS-1"), "[澄星开票结果]开具结果:成功 发票号码:1");
  EXPECT_EQ(Summary("XS-3"), "[澄星开票结果]开具结果:成功 发票号码:2");
  EXPECT_EQ(Summary("MJ,2"), "[澄星开票结果]开具结果:成功 发票号码:2");
  EXPECT_TRUE(FileExists(folder + "/Done/1.TXT"));
  EXPECT_TRUE(FileExists(folder + "/Failed/2.TXT"));
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_NE(ui.Boxes[0].find("中的单据NO-SUCH在主程序中不存在"), String::npos) << GBKToUTF8(ui.Boxes[0]);
  EXPECT_NE(ui.Boxes[0].find("文件中的单据XS-3、MJ,2的开票结果已经写入"), String::npos) << GBKToUTF8(ui.Boxes[0]);
}

// An invoice the client refused is imported (its result is what the
// client answered) and the user is told, in one box after the import,
// which bills were refused, why, and how to export them again: they are
// marked as exported, so only the query of every bill shows them.
TEST_F(DzHost, InvoicesTheClientRefusedAreNamedWithHowToExportThemAgain) {
  Db.Execute("update BillIndex set BillCode = 'MJ,2' where BillCode = 'XS-2'");
  const String folder = Base + "/results";
  ASSERT_TRUE(ForceDirectories(folder));
  TInvoiceCheck refused;
  refused.Bills = "XS-1,MJ,2";
  refused.Error = "商品编码不存在";
  ASSERT_TRUE(WriteNewFileText(folder + "/1.TXT", EncodeResult(ResultText(refused, 0), TResultEncoding::GBK)));
  TInvoiceCheck ok;
  ok.Valid = true;
  ok.Bills = "XS-3";
  ASSERT_TRUE(WriteNewFileText(folder + "/2.TXT", EncodeResult(ResultText(ok, 12345678), TResultEncoding::UTF8)));
  ASSERT_TRUE(WriteNewFileText(folder + "/3.TXT", "[澄星开票结果]单据号:XS-10,开具结果：失败:第2行：税率错误"));
  TDzVmHost host;
  TFakeUI ui;
  EXPECT_TRUE(DzImportResults(folder, 1, host, ui));
  EXPECT_EQ(ListFiles(folder + "/Done", "*.TXT").size(), 3u);
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_EQ(ui.Boxes[0],
            "错误:澄星开票未能开具以下发票：单据XS-1、MJ,2（商品编码不存在）；单据XS-10（第2行：税率错误）。"
            "这些单据已标记为已导出，开票结果已写入单据的附加说明，默认查询不再显示它们。要重新导出，请勾选"
            "“显示全部单据（包含已经导出的）”后查询，核对并改正这些单据后重新勾选导出。");
  // Nothing refused: no box.
  ui.Boxes.clear();
  ASSERT_TRUE(WriteNewFileText(folder + "/4.TXT", EncodeResult(ResultText(ok, 12345679), TResultEncoding::GBK)));
  EXPECT_TRUE(DzImportResults(folder, 1, host, ui));
  EXPECT_TRUE(ui.Boxes.empty());
}

// What counts as the client's refusal in a result.
TEST(DzWriteBackParts, RefusedResultsTable) {
  const struct {
    const char* result;
    bool refused;
    const char* reason;
  } cases[] = {
      {"开具结果:失败：商品编码不存在", true, "商品编码不存在"},
      {"开具结果：失败:第3行：bad", true, "第3行：bad"},
      {"开具结果: 失败", true, ""},
      {"开具结果:成功 发票号码:12345678", false, ""},
      {"开具结果:成功，失败0张", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    String reason;
    EXPECT_EQ(DzResultRefused(c.result, reason), c.refused) << GBKToUTF8(c.result);
    EXPECT_EQ(reason, c.reason) << GBKToUTF8(c.result);
  }
}

// Two exports over the same bills (two hosts, or two copies of the plug-in
// with journals of their own) both queried before either pressed "导出数据":
// the one that claims second at the host writes none of those bills, and
// says by number that they were exported meanwhile and from where. In
// both modes; every bill ends in exactly one file.
TEST_F(DzHost, TwoExportsOverTheSameBillsWriteEachBillOnce) {
  for (TDzExportMode mode : {TDzExportMode::Detail, TDzExportMode::WholeBill}) {
    SCOPED_TRACE(mode == TDzExportMode::Detail ? "detail" : "whole bill");
    TearDown();
    SetUp();
    struct TSide : IDzExportSource {
      TPacketGrid BillRows, LineRows;
      TDzExportMode Mode = TDzExportMode::Detail;
      TDzGridReader& Rows() override { return Mode == TDzExportMode::Detail ? LineRows : BillRows; }
      TDzGridReader& Lines() override { return LineRows; }
    } a, b;
    for (TSide* s : {&a, &b}) {
      s->Mode = mode;
      s->BillRows.P = Query(1);
      s->LineRows.P = Query(0);
      (mode == TDzExportMode::Detail ? s->LineRows : s->BillRows).TickAll();
    }
    ASSERT_TRUE(ForceDirectories(Base + "/copy1") && ForceDirectories(Base + "/copy2"));
    const TDzJournal journalA(Base + "/copy1/kpjournal"), journalB(Base + "/copy2/kpjournal");
    TDzHostAccount host;
    TFakeUI uiA, uiB;
    const TDzExportResult ra = DzExport(Options(mode), a, host, uiA, &journalA);
    ASSERT_GT(ra.Saved, 1);
    const TDzExportResult rb = DzExport(Options(mode), b, host, uiB, &journalB);
    EXPECT_EQ(rb.Saved, 0);
    EXPECT_EQ(ListFiles(Base, "*.xml").size(), ra.Files.size());
    ASSERT_FALSE(uiB.Boxes.empty());
    EXPECT_EQ(uiB.Boxes.back(), "错误:文件保存失败！");
    // Each bill of A's invoices is named once, with where it went.
    std::set<String> named;
    for (const String& box : uiB.Boxes) {
      const size_t at = box.find("单据");
      const size_t end = box.find("在这次导出期间已由另一次导出（计算机“");
      if (at == String::npos || end == String::npos) continue;
      EXPECT_TRUE(named.insert(box.substr(at + 4, end - at - 4)).second) << GBKToUTF8(box);
    }
    // Every bill B lost is one A wrote.
    EXPECT_FALSE(named.empty());
    TDataPacket out = Db.Query("select BillCode from BillIndex b where Exported <> 0 or exists (select 1 from"
                               " BillDetail l where l.billid = b.billid and l.InvoiceTag <> 0)");
    std::set<String> marked;
    for (const auto& r : out.Records) marked.insert(VarToStr(r[0]));
    for (const String& n : named) EXPECT_TRUE(marked.count(n)) << GBKToUTF8(n);
    EXPECT_FALSE(FileExists(journalB.FileName()));
  }
}

// A mark the host refuses with its own English text: the box says in the
// form's language what failed, the host's text kept as the detail.
TEST_F(DzHost, AHostsEnglishFailureIsSaidInChineseWithItsTextKept) {
  struct TCase {
    const char* Text;
    const char* Said;
  };
  const TCase cases[] = {
      {"Vq_UpdateFlag: there is no bill 404", "主程序中没有单据ID为404的单据（主程序报告“Vq_UpdateFlag: there is no bill 404”）"},
      {"Vq_UpdateInvoceTag: bill 7 has no line 3",
       "主程序中单据ID为7的单据没有第3行（主程序报告“Vq_UpdateInvoceTag: bill 7 has no line 3”）"},
      {"Vq_UpdateBillIndexInfo: no bill numbered XS-9",
       "主程序中没有编号为XS-9的单据（主程序报告“Vq_UpdateBillIndexInfo: no bill numbered XS-9”）"},
      {"Vq_UpdateFlag: database is locked; waited 10 s",
       "账套数据库正被另一个程序占用（主程序报告“Vq_UpdateFlag: database is locked; waited 10 s”）"},
      {"something else", "主程序报告“something else”"},
  };
  for (const TCase& c : cases) EXPECT_EQ(DzHostFailure(EHostCallError(c.Text)), c.Said) << c.Text;
  // Through a real mark: the export's box.
  TDzVmHost host;
  try {
    host.UpdateFlag(404);
    FAIL();
  } catch (const EHostCallError& e) {
    EXPECT_EQ(DzHostFailure(e).rfind("主程序中没有单据ID为404的单据（主程序报告“", 0), 0u) << GBKToUTF8(DzHostFailure(e));
  }
}

// Two users on one database, both having queried before either pressed
// "导出数据": one exports in line mode the first line of a bill of two
// lines, and its marks are made; the other then exports that bill whole
// (its bill still shows: not every line is marked). A mark clears a line's
// claim and the bill counts as exported only when every line is, yet the
// whole bill's invoice would hold the first line a second time: the host
// does not give the bill, naming the export that has the line.
TEST_F(DzHost, ALineExportedAloneIsNotExportedAgainInAWholeBill) {
  TDataPacket all = Query(0);
  TPacketGrid probe;
  probe.P = all;
  Integer bill = 0;
  for (Integer i = 0; i + 1 < probe.RowCount() && !bill; ++i)
    if (probe.Int(i, "billid") == probe.Int(i + 1, "billid") && !probe.Str(i, "ssflbm").empty() &&
        !probe.Str(i + 1, "ssflbm").empty())
      bill = probe.Int(i, "billid");
  ASSERT_NE(bill, 0);
  struct TSide : IDzExportSource {
    TPacketGrid BillRows, LineRows;
    TDzExportMode Mode = TDzExportMode::Detail;
    TDzGridReader& Rows() override { return Mode == TDzExportMode::Detail ? LineRows : BillRows; }
    TDzGridReader& Lines() override { return LineRows; }
  } a, b;
  // Only the rows of that bill, A only its first line.
  auto only = [&](TPacketGrid& g, bool firstLineOnly) {
    std::vector<std::vector<Variant>> keep;
    TPacketGrid view;
    view.P = g.P;
    for (Integer i = 0; i < view.RowCount(); ++i)
      if (view.Int(i, "billid") == bill && (keep.empty() || !firstLineOnly)) keep.push_back(g.P.Records[size_t(i)]);
    g.P.Records = keep;
  };
  a.Mode = TDzExportMode::Detail;
  a.LineRows.P = all;
  only(a.LineRows, true);
  a.LineRows.TickAll();
  b.Mode = TDzExportMode::WholeBill;
  b.BillRows.P = Query(1);
  only(b.BillRows, false);
  b.BillRows.TickAll();
  b.LineRows.P = all;
  ASSERT_EQ(b.BillRows.RowCount(), 1);

  const TDzJournal journal(Base + "/kpjournal");
  TDzHostAccount host;
  TFakeUI uiA, uiB;
  const TDzExportResult ra = DzExport(Options(TDzExportMode::Detail), a, host, uiA, &journal);
  ASSERT_EQ(ra.Saved, 1);
  const TDzExportResult rb = DzExport(Options(TDzExportMode::WholeBill), b, host, uiB, &journal);
  EXPECT_EQ(rb.Saved, 0) << "the first line is in two invoices";
  EXPECT_EQ(ListFiles(Base, "*.xml").size(), 1u);
  ASSERT_FALSE(uiB.Boxes.empty());
  EXPECT_NE(uiB.Boxes[0].find("已由另一次导出（计算机"), String::npos) << GBKToUTF8(uiB.Boxes[0]);
}

namespace {

// The host as the export sees it, naming its database by its file.
class TDzHostNamed : public TDzVmHost {
 public:
  explicit TDzHostNamed(THostDatabase& db) : FDb(db) {}
  String DatabaseName() override { return FDb.AccountName(); }

 private:
  THostDatabase& FDb;
};

}  // namespace

// An export killed after its journal took the invoice and before it
// claimed the bill at the host; the database file is copied at that moment
// (nothing in it says the bill is on its way). The original opens first and
// finishes the entry: claimed, placed, marked, and the entry goes. The copy
// is then opened for the first time: the journal says nothing any more, the
// copy's bill is unclaimed and unmarked, and its export writes the bill's
// invoice a second time.
// Fails today: what a database exported is forgotten the moment its entry
// ends, unless a copy had already been named.
TEST_F(DzHost, DISABLED_ACopyFirstOpenedAfterTheOriginalFinishedStillRefusesTheBill) {
  TDataPacket firstBill = Query(1);
  firstBill.Records.resize(1);
  TPacketGrid probe;
  probe.P = firstBill;
  const Integer billid = probe.Int(0, "billid");
  const String djh = probe.Str(0, "Djh");

  THostDatabase original, copy;
  original.Open(Base + "/host.db");
  RegisterHostProcs(original);
  ComPtr<THostMainIntf> mainOriginal(Create<THostMainIntf>(original, Screen));
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/out"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  TDzJournalEntry e = StagedUnderLock(journal, Base + "/out/" + djh + ".xml", "<Kp/>");
  e.Bills = djh, e.Database = original.AccountName(), e.Written = true;
  e.Numbers = {{billid, djh}}, e.Marks = {{false, billid, 0}};
  journal.Save({e});
  original.Execute("VACUUM INTO ?1", {Variant(Base + "/copy.db")});

  VmMainintf = mainOriginal;
  TDzHostNamed hostOriginal(original);
  TFakeUI ui;
  EXPECT_EQ(DzFinishJournal(journal, hostOriginal, ui, String()).Finished, 1);
  EXPECT_TRUE(FileExists(e.File));

  copy.Open(Base + "/copy.db");
  RegisterHostProcs(copy);
  ComPtr<THostMainIntf> mainCopy(Create<THostMainIntf>(copy, Screen));
  VmMainintf = mainCopy;
  TDzHostNamed hostCopy(copy);
  ui.Boxes.clear();
  DzFinishJournal(journal, hostCopy, ui, String());
  const TDzExportResult r = ExportOneBill(copy, billid, hostCopy, ui, journal);
  VmMainintf = Main;
  EXPECT_EQ(r.Saved, 0) << djh << " issued from the original and again from its copy";
}

// An export whose invoice cannot take its name (the folder turned read-only
// or full between the writing and the rename) says that the invoice was not
// saved and its bills not marked: they are to be exported again. The
// export gives their claims back, or every later export (this user's retry
// too) would refuse them as exported meanwhile, though no invoice of them
// exists.
TEST_F(DzHost, AnInvoiceThatCouldNotTakeItsNameLeavesItsBillExportable) {
  for (int failed : {EROFS, ENOSPC}) {
    SCOPED_TRACE(failed);
    TearDown();
    SetUp();
    const TDzJournal journal(Base + "/kpjournal");
    TDzHostAccount host;
    auto exportFirst = [&](TFakeUI& ui) {
      struct TSource : IDzExportSource {
        TPacketGrid R, L;
        TDzGridReader& Rows() override { return R; }
        TDzGridReader& Lines() override { return L; }
      } src;
      src.R.P = Query(1);
      src.R.P.Records.resize(1);
      src.R.TickAll();
      src.L.P = Query(0);
      return DzExport(Options(TDzExportMode::WholeBill), src, host, ui, &journal);
    };
    TFakeUI first, retry;
    {
      TFileFaults faults({{TFileStep::Rename, failed, ".xml", 0, 0}});
      const TDzExportResult r = exportFirst(first);
      ASSERT_EQ(r.Saved, 0);
      ASSERT_TRUE(r.Failed);
    }
    EXPECT_TRUE(ListFiles(Base, "*.xml").empty());
    const TDzExportResult r = exportFirst(retry);
    EXPECT_EQ(r.Saved, 1);
    ASSERT_EQ(retry.Boxes.size(), 1u);
    EXPECT_EQ(retry.Boxes[0], "提示:文件保存成功！") << GBKToUTF8(retry.Boxes[0]);
  }
}

// A bill deleted in the host after the query read it (its claim goes with
// its row): the export does not place the invoice holding it, names it as
// deleted, gives the other claims of that invoice back, and the other
// invoices go out as usual. A second export over a deleted bill would
// otherwise be answered "got" and write it again.
TEST_F(DzHost, ABillDeletedAfterTheQueryIsNotExported) {
  for (TDzExportMode mode : {TDzExportMode::Detail, TDzExportMode::WholeBill}) {
    SCOPED_TRACE(mode == TDzExportMode::Detail ? "detail" : "whole bill");
    TearDown();
    SetUp();
    struct TSource : IDzExportSource {
      TPacketGrid BillRows, LineRows;
      TDzExportMode Mode = TDzExportMode::Detail;
      TDzGridReader& Rows() override { return Mode == TDzExportMode::Detail ? LineRows : BillRows; }
      TDzGridReader& Lines() override { return LineRows; }
    } src;
    src.Mode = mode;
    src.BillRows.P = Query(1);
    src.LineRows.P = Query(0);
    TPacketGrid& rows = mode == TDzExportMode::Detail ? src.LineRows : src.BillRows;
    rows.TickAll();
    ASSERT_GT(rows.RowCount(), 1);
    const Integer gone = rows.Int(0, "billid");
    const String number = rows.Str(0, "Djh");
    Db.Execute("delete from BillDetail where billid = ?1", {Variant(gone)});
    ASSERT_EQ(Db.Execute("delete from BillIndex where billid = ?1", {Variant(gone)}), 1);
    const TDzJournal journal(Base + "/kpjournal");
    TDzHostAccount host;
    TFakeUI ui;
    const TDzExportResult r = DzExport(Options(mode), src, host, ui, &journal);
    const String said = "错误:单据" + number + "在这次导出期间已从主程序中删除，这里不导出！";
    EXPECT_EQ(std::count(ui.Boxes.begin(), ui.Boxes.end(), said), 1) << GBKToUTF8(number);
    EXPECT_GT(r.Saved, 0);
    EXPECT_EQ(ListFiles(Base, "*.xml").size(), r.Files.size());
    for (const String& f : r.Files) {
      std::ifstream in(f, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text.find(">" + std::string(number) + "<"), std::string::npos) << GBKToUTF8(f);
    }
    for (const char* table : {"BillIndex", "BillDetail"})
      EXPECT_EQ(Db.Query(String("select count(*) from ") + table + " where ExportClaim <> ''").Records[0][0].AsInteger(),
                0)
          << table;
  }
}

// An export killed with its invoice staged under a claim, one of the
// invoice's two bills deleted in the host before the next opening: the
// claim went with the bill's row, and so did any sign that another export
// got the bill meanwhile and wrote its invoice. The opening does what the
// export does with a deleted bill: the invoice is not placed; the other
// bill's claim is given back, unmarked, to be exported again. Once the
// file is under its name (placed while the claim held) it stays.
TEST_F(DzHost, AStagedInvoiceWhoseBillWasDeletedIsNotPlacedAtTheOpening) {
  for (bool placed : {false, true}) {
    SCOPED_TRACE(placed ? "placed before the kill" : "staged");
    TearDown();
    SetUp();
    ASSERT_TRUE(ForceDirectories(Base + "/plug"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    TDzHostAccount host;
    TTwoBills b;
    TDzJournalEntry e;
    ASSERT_NO_FATAL_FAILURE(StageClaimedInvoice(journal, host, 0, b, e));
    const Integer gone = b.Named, kept = b.Other;
    const String goneDjh = b.NamedDjh;
    if (placed) {
      ASSERT_TRUE(RenameFile(e.Temp, e.File));
    }
    Db.Execute("delete from BillDetail where billid = ?1", {Variant(gone)});
    ASSERT_EQ(Db.Execute("delete from BillIndex where billid = ?1", {Variant(gone)}), 1);

    TFakeUI ui;
    DzFinishJournal(journal, host, ui, String());
    String said;
    for (const String& b : ui.Boxes) said += b + "\n";
    EXPECT_FALSE(FileExists(e.Temp));
    EXPECT_EQ(FileExists(e.File), placed) << GBKToUTF8(said);
    EXPECT_TRUE(journal.Load().empty());
    const TDataPacket k = Db.Query("select Exported, ExportClaim from BillIndex where billid = ?1", {Variant(kept)});
    ASSERT_EQ(k.Records.size(), 1u);
    EXPECT_EQ(k.Records[0][0].AsInteger() != 0, placed);
    EXPECT_EQ(VarToStr(k.Records[0][1]), String());
    if (!placed) {
      EXPECT_NE(said.find("单据" + goneDjh + "（单据ID " + IntToStr(gone) + "）已从主程序中删除"), String::npos)
          << GBKToUTF8(said);
    }
  }
}

// An export staged a bill's invoice and was killed before it claimed the
// bill; another export (another plug-in folder) claimed the bill and wrote
// its invoice; then the bill was deleted, its claim with it. Its opening
// finds the bill gone: a temporary still staged was never placed, and is
// voided. While one look-up of the temporary fails (whichever), that cannot
// be told: the entry waits, and its invoice, the bill's second, is never
// placed. Once the folder answers, the invoice is voided.
TEST_F(DzHost, AStagedInvoiceOfADeletedBillIsNotPlacedWhileItsTemporaryCannotBeLookedUp) {
  for (uint32_t skip : {0u, 1u, 2u}) {
    SCOPED_TRACE(skip);
    TearDown();
    SetUp();
    TPacketGrid bills;
    bills.P = Query(1);
    ASSERT_GT(bills.RowCount(), 0);
    const Integer billid = bills.Int(0, "billid");
    const String djh = bills.Str(0, "Djh");
    ASSERT_TRUE(ForceDirectories(Base + "/plug0") && ForceDirectories(Base + "/plug1"));
    const TDzJournal plug0(Base + "/plug0/kpjournal"), plug1(Base + "/plug1/kpjournal");
    TDzHostAccount host;
    TDzJournalEntry e = StagedUnderLock(plug0, Base + "/" + djh + " staged.xml", "<Kp/>");
    e.Bills = djh, e.Database = host.DatabaseName(), e.Written = true;
    e.Numbers = {{billid, djh}}, e.Marks = {{false, billid, 0}};
    plug0.Save({e});
    TFakeUI other;
    ASSERT_EQ(ExportOneBill(Db, billid, host, other, plug1).Saved, 1);
    ASSERT_EQ(ListFiles(Base, "*.xml").size(), 1u);
    Db.Execute("delete from BillDetail where billid = ?1", {Variant(billid)});
    ASSERT_EQ(Db.Execute("delete from BillIndex where billid = ?1", {Variant(billid)}), 1);

    TFakeUI ui;
    {
      TFileFaults faults({{TFileStep::LookUp, EACCES, ExtractFileName(e.Temp), skip, 1}});
      DzFinishJournal(plug0, host, ui, String());
    }
    String said;
    for (const String& b : ui.Boxes) said += b + "\n";
    EXPECT_EQ(ListFiles(Base, "*.xml").size(), 1u) << djh << " placed a second time: " << GBKToUTF8(said);
    if (!plug0.Load().empty()) {
      EXPECT_NE(said.find("现在无法访问"), String::npos) << GBKToUTF8(said);
    }
    TFakeUI again;
    DzFinishJournal(plug0, host, again, String());
    for (const String& b : again.Boxes) said += b + "\n";
    EXPECT_EQ(ListFiles(Base, "*.xml").size(), 1u) << GBKToUTF8(said);
    EXPECT_FALSE(FileExists(e.Temp));
    EXPECT_TRUE(plug0.Load().empty()) << GBKToUTF8(said);
  }
}

// An export staged the invoice of two bills and was killed before its
// rename, its claim on both held; the plug-in folder was then copied (a
// journal of its own, the entry with it). One bill is deleted. The
// original's opening voids the invoice (its own temporary, never placed)
// and gives the other bill back: "可以重新导出". The copy's opening then
// finds the other journal's temporary gone and no file, and asks the claim
// again. Kept, the bill, whose invoice was never placed, would be refused
// by every later export, though the user was just told it can be exported
// again. The claim was free when the copy asked it and no other asked
// under it since: no invoice under it holds the bill unmarked, and it goes
// back (only then: TwoOpeningsAtOnceOverACopiedFolderDoNotInvoiceABillTwice).
TEST_F(DzHost, ABillGivenBackByTheOriginalIsNotClaimedAgainByACopiedFolder) {
  TGivenBackByTheOriginal w;
  ASSERT_NO_FATAL_FAILURE(GiveBackByTheOriginal(w));
  const Integer kept = w.Kept;
  const String keptDjh = w.KeptDjh;
  const TDzJournal plug0(Base + "/plug0/kpjournal"), plug1(Base + "/plug1/kpjournal");
  TDzHostAccount& host = w.Host;
  TFakeUI& ui = w.Ui;
  DzFinishJournal(plug1, host, ui, String());
  String said;
  for (const String& b : ui.Boxes) said += b + "\n";
  EXPECT_TRUE(ListFiles(Base + "/out", "*.xml").empty());
  const TDataPacket k = Db.Query("select Exported, ExportClaim from BillIndex where billid = ?1", {Variant(kept)});
  ASSERT_EQ(k.Records.size(), 1u);
  EXPECT_EQ(k.Records[0][0].AsInteger(), 0) << GBKToUTF8(said);
  EXPECT_EQ(VarToStr(k.Records[0][1]), String()) << "the bill given back is claimed again: " << GBKToUTF8(said);

  TFakeUI exportUi;
  const TDzExportResult r = ExportOneBill(Db, kept, host, exportUi, plug0);
  String told;
  for (const String& b : exportUi.Boxes) told += b + "\n";
  EXPECT_EQ(r.Saved, 1) << keptDjh << ", never invoiced, cannot be exported: " << GBKToUTF8(said + told);
}

// An export of a plug-in folder shared by two hosts placed its invoice and
// was killed at its mark; the folder was then copied (the other host runs
// from the copy: a journal of its own, the entry with it) and the invoicing
// client took the file. The original's journal is cut, its entry lost. The
// copy's opening finds the entry's temporary (the original journal's) gone
// and its file gone: whether the invoice was placed cannot be told, and
// the entry is set aside with a word to check. The bill's claim stands all
// the same: the next export from either folder refuses the bill, naming
// the export that holds it, instead of writing its invoice a second time.
TEST_F(DzHost, AnInvoiceThatMayHaveBeenTakenKeepsItsBillsClaim) {
  TPacketGrid bills;
  bills.P = Query(1);
  ASSERT_GT(bills.RowCount(), 0);
  const Integer billid = bills.Int(0, "billid");
  const String djh = bills.Str(0, "Djh");
  ASSERT_TRUE(ForceDirectories(Base + "/plug0") && ForceDirectories(Base + "/plug1"));
  const TDzJournal plug0(Base + "/plug0/kpjournal"), plug1(Base + "/plug1/kpjournal");
  TDzHostAccount host;
  TDzJournalEntry e = StagedUnderLock(plug0, Base + "/" + djh + ".xml", "<Kp/>");
  e.Bills = djh, e.Database = host.DatabaseName(), e.Written = true;
  e.Numbers = {{billid, djh}}, e.Marks = {{false, billid, 0}};
  ASSERT_TRUE(host.Claim(e.Claim, e.Marks, false).at(0).Got);
  plug0.Save({e});
  ASSERT_TRUE(RenameFile(e.Temp, e.File));
  plug1.Save({e});
  ASSERT_TRUE(DeleteFile(e.File));
  const String text = ReadFileText(plug0.FileName());
  ASSERT_TRUE(DeleteFile(plug0.FileName()));
  ASSERT_TRUE(WriteNewFileText(plug0.FileName(), text.substr(0, text.size() / 2)));

  TFakeUI opened;
  EXPECT_EQ(DzFinishJournal(plug1, host, opened, String()).SetAside, 1);
  ASSERT_EQ(opened.Boxes.size(), 1u);
  EXPECT_NE(opened.Boxes[0].find("无法得知它是否已被开票软件取走"), String::npos) << GBKToUTF8(opened.Boxes[0]);
  auto claimOf = [&] {
    return VarToStr(Db.Query("select ExportClaim from BillIndex where billid = ?1", {Variant(billid)}).Records.at(0)[0]);
  };
  EXPECT_EQ(claimOf(), e.Claim);

  for (const TDzJournal* journal : {&plug1, &plug0}) {
    SCOPED_TRACE(GBKToUTF8(journal->FileName()));
    TFakeUI ui;
    EXPECT_EQ(ExportOneBill(Db, billid, host, ui, *journal).Saved, 0);
    String said;
    for (const String& b : ui.Boxes) said += b + "\n";
    EXPECT_NE(said.find("单据" + djh + "在这次导出期间已由" + DzClaimWhere(e.Claim)), String::npos) << GBKToUTF8(said);
    EXPECT_TRUE(ListFiles(Base, "*.xml").empty());
    EXPECT_EQ(claimOf(), e.Claim);
  }
}

// A backup of the database taken while an export held its claim on a bill
// (between its claim and the end of the export); the export then could not
// place its invoice and gave the claim back. The backup is restored in
// place of the database (same name, nothing exported since). The restored
// bill still carries the claim of an export that is over and that no
// journal names any more: every export refuses it as exported meanwhile by
// that export, though no invoice of it exists, and nothing ever gives the
// claim back. Sound: a claim no export can still be finishing does not keep
// a bill from being exported (the bill's invoice is written once).
// Left disabled: that no export can still be finishing a claim is known
// only to every journal that may name it. A claim names a machine and a
// process, not a journal an export could read: another plug-in folder's
// (another workstation's) killed export finishes its entry under the same
// claim at its next opening, and the entries of a damaged journal set
// aside keep their claims so that nothing writes those bills again until
// the user has checked them. Taking over a claim this export cannot see
// the end of would write a bill twice; the refusal names where the claim
// was made. A way out needs a way for the user to give a claim back after
// checking the invoicing client (not there yet).
TEST_F(DzHost, DISABLED_AClaimRestoredFromABackupDoesNotKeepItsBillForGood) {
  TDataPacket firstBill = Query(1);
  firstBill.Records.resize(1);
  TPacketGrid probe;
  probe.P = firstBill;
  const Integer billid = probe.Int(0, "billid");
  const String djh = probe.Str(0, "Djh");
  ASSERT_TRUE(ForceDirectories(Base + "/plug"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  {
    THostDatabase original;
    original.Open(Base + "/host.db");
    RegisterHostProcs(original);
    ComPtr<THostMainIntf> main(Create<THostMainIntf>(original, Screen));
    VmMainintf = main;
    TDzHostNamed host(original);
    const String claim = TDzJournalLock().NewClaim();
    const std::vector<TDzMark> marks = {{false, billid, 0}};
    ASSERT_TRUE(host.Claim(claim, marks, false).at(0).Got);
    original.Execute("VACUUM INTO ?1", {Variant(Base + "/backup.db")});
    host.Claim(claim, marks, true);
    VmMainintf = Main;
  }
  ASSERT_TRUE(DeleteFile(Base + "/host.db"));
  ASSERT_TRUE(RenameFile(Base + "/backup.db", Base + "/host.db"));

  THostDatabase restored;
  restored.Open(Base + "/host.db");
  RegisterHostProcs(restored);
  ComPtr<THostMainIntf> main(Create<THostMainIntf>(restored, Screen));
  VmMainintf = main;
  TDzHostNamed host(restored);
  TFakeUI ui;
  const TDzExportResult r = ExportOneBill(restored, billid, host, ui, journal);
  VmMainintf = Main;
  EXPECT_EQ(r.Saved, 1) << djh << " refused for good, no invoice of it anywhere: "
                        << GBKToUTF8(ui.Boxes.empty() ? String() : ui.Boxes[0]);
}

namespace {

// The host as a second plug-in folder's opening sees it, while the first
// folder's opening runs between two of its steps: right after its claim is
// answered, Between runs (once).
class TDzHostInterleaved : public TDzHostAccount {
 public:
  std::function<void()> Between;
  std::vector<TDzClaim> Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                              const String& by = String()) override {
    std::vector<TDzClaim> answers = TDzHostAccount::Claim(claim, marks, release, by);
    if (!release && Between) std::exchange(Between, nullptr)();
    return answers;
  }
};

// The host of an opening whose marks fail (the host busy, or the opening
// killed at its first mark).
class TDzHostMarksFail : public TDzHostAccount {
 public:
  void UpdateFlag(Integer) override { throw EHostCallError("database is locked"); }
  void UpdateInvoceTag(Integer, Integer) override { throw EHostCallError("database is locked"); }
};

}  // namespace

// An export staged a bill's invoice, its journal took it, and it was killed
// before it claimed the bill; the plug-in folder was then copied (the
// other host of a terminal server runs from the copy). Both hosts open the
// form at once. The copy asks the claim again: the host takes it anew,
// since the claim was never made. Before the copy goes on, the original's
// opening asks the same claim (held: the copy took it under the one name
// both journals know), places the invoice and fails at its mark, keeping
// its entry; the invoicing client takes the file. A claim taken anew tells
// that no export held it when the copy asked, not that none placed a file
// under it since: given back, the bill, invoiced and unmarked, would be
// exported a second time.
// - The copy then finds the other journal's temporary gone and no file:
//   it keeps the claim and sets its entry aside.
// - The export folder was renamed away with the temporary in it and an
//   empty one made under its name: nothing of the invoice is left to place
//   when the copy asks, so it asks the claim for itself alone. The old
//   folder is put back before the original's opening: the copy's giving
//   back must leave the claim the original asked for meanwhile.
TEST_F(DzHost, TwoOpeningsAtOnceOverACopiedFolderDoNotInvoiceABillTwice) {
  for (const bool folderAway : {false, true}) {
    SCOPED_TRACE(folderAway ? "the export folder away while the copy asks" : "the temporary in its place");
    TearDown();
    SetUp();
    TPacketGrid bills;
    bills.P = Query(1);
    ASSERT_GT(bills.RowCount(), 0);
    const Integer billid = bills.Int(0, "billid");
    const String djh = bills.Str(0, "Djh"), out = Base + "/out";
    ASSERT_TRUE(ForceDirectories(Base + "/plug0") && ForceDirectories(Base + "/plug1") && ForceDirectories(out));
    const TDzJournal plug0(Base + "/plug0/kpjournal"), plug1(Base + "/plug1/kpjournal");
    TDzHostAccount plain;
    TDzJournalEntry e = StagedUnderLock(plug0, out + "/" + djh + ".xml", "<Kp/>");
    e.Bills = djh, e.Database = plain.DatabaseName(), e.Written = true;
    e.Numbers = {{billid, djh}}, e.Marks = {{false, billid, 0}};
    plug0.Save({e});
    for (const String& name : {String("/kpjournal"), String("/kpjournal.lock")})
      ASSERT_TRUE(WriteNewFileText(Base + "/plug1" + name, ReadFileText(Base + "/plug0" + name)));
    if (folderAway) {
      ASSERT_TRUE(RenameFile(out, out + ".away") && ForceDirectories(out));
    }

    // The invoicing client takes every invoice file; each one it took.
    int issued = 0;
    auto client = [&] {
      for (const String& f : ListFiles(out, "*.xml")) {
        ++issued;
        EXPECT_TRUE(DeleteFile(out + "/" + f));
      }
    };
    String said;
    TDzHostInterleaved copyHost;
    copyHost.Between = [&] {
      if (folderAway) {
        ASSERT_EQ(::rmdir(OsFileName(out).c_str()), 0);
        ASSERT_TRUE(RenameFile(out + ".away", out));
      }
      TDzHostMarksFail originalHost;
      TFakeUI ui;
      DzFinishJournal(plug0, originalHost, ui, String());
      for (const String& b : ui.Boxes) said += b + "\n";
      client();
    };
    TFakeUI ui;
    DzFinishJournal(plug1, copyHost, ui, String());
    for (const String& b : ui.Boxes) said += b + "\n";
    ASSERT_EQ(copyHost.Between, nullptr) << GBKToUTF8(said);
    ASSERT_EQ(issued, 1) << "the original did not place its invoice: " << GBKToUTF8(said);

    // The next exports, from the copy and from the original.
    for (const TDzJournal* journal : {&plug1, &plug0}) {
      TFakeUI exportUi;
      ExportOneBill(Db, billid, plain, exportUi, *journal);
      for (const String& b : exportUi.Boxes) said += b + "\n";
      client();
    }
    EXPECT_EQ(issued, 1) << djh << " invoiced " << issued << " times: " << GBKToUTF8(said);
  }
}

// An export staged the invoice of two bills, claimed both and was killed
// before its rename; one bill is then deleted. Meanwhile the export folder
// was deleted (the invoicing client's import folder cleared away, the
// staged temporary with it): the opening cannot look the temporary up and
// keeps the entry, saying to open the form again once the folder can be
// reached. The user makes the folder again, empty, and opens the form. A
// temporary gone from a folder that is not the one it was staged in says
// nothing of its placing: the other bill is not marked (no invoice of it
// was ever placed), its claim stays, and the box says what to check. The
// same without the deleted bill.
TEST_F(DzHost, AStagedInvoiceIsNotMarkedOnceItsFolderIsMadeAgain) {
  for (bool deleteBill : {true, false}) {
    SCOPED_TRACE(deleteBill ? "a bill deleted" : "no bill deleted");
    TearDown();
    SetUp();
    ASSERT_TRUE(ForceDirectories(Base + "/plug"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    TDzHostAccount host;
    TTwoBills b;
    TDzJournalEntry e;
    ASSERT_NO_FATAL_FAILURE(StageClaimedInvoice(journal, host, 0, b, e));
    const Integer gone = b.Other, kept = b.Named;
    const String keptDjh = b.NamedDjh;
    if (deleteBill) {
      Db.Execute("delete from BillDetail where billid = ?1", {Variant(gone)});
      ASSERT_EQ(Db.Execute("delete from BillIndex where billid = ?1", {Variant(gone)}), 1);
    }
    ASSERT_EQ(::unlink(e.Temp.c_str()), 0);
    ASSERT_EQ(::rmdir((Base + "/out").c_str()), 0);

    TFakeUI ui;
    DzFinishJournal(journal, host, ui, String());
    String said;
    for (const String& b : ui.Boxes) said += b + "\n";
    ASSERT_NE(said.find("现在无法访问"), String::npos) << GBKToUTF8(said);
    ASSERT_TRUE(ForceDirectories(Base + "/out"));
    TFakeUI again;
    DzFinishJournal(journal, host, again, String());
    for (const String& b : again.Boxes) said += b + "\n";
    const TDataPacket k = Db.Query("select Exported, ExportClaim from BillIndex where billid = ?1", {Variant(kept)});
    ASSERT_EQ(k.Records.size(), 1u);
    EXPECT_EQ(k.Records[0][0].AsInteger(), 0) << keptDjh << " marked, no invoice of it placed: " << GBKToUTF8(said);
    EXPECT_EQ(VarToStr(k.Records[0][1]), e.Claim) << GBKToUTF8(said);
    EXPECT_NE(said.find("换成了另一个同名文件夹"), String::npos) << GBKToUTF8(said);
  }
}

namespace {

// A host whose first claim is made and then answered with an error (the
// connection lost after the host committed it); with ReleaseFails, giving
// claims back fails too.
class TDzHostClaimAnswerLost : public TDzHostAccount {
 public:
  bool Lost = false;
  bool ReleaseFails = false;
  std::vector<TDzClaim> Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                              const String& by = String()) override {
    if (release && ReleaseFails) throw EHostCallError("the connection to the database was lost");
    std::vector<TDzClaim> answers = TDzHostAccount::Claim(claim, marks, release, by);
    if (!release && !Lost) {
      Lost = true;
      throw EHostCallError("the connection to the database was lost");
    }
    return answers;
  }
};

}  // namespace

// An export's claim is made at the host, but its answer is lost (the host
// reports a failure after its work). The export says that none of its
// invoices was exported and removes its files; the claim the host may have
// made is given back first, or the bill, never invoiced, would be refused
// by every later export as exported by that one. Where giving it back fails
// too, the box says which bills stay held until the next opening, and the
// journal keeps what that opening gives back.
TEST_F(DzHost, AClaimWhoseAnswerWasLostDoesNotKeepTheBillFromExport) {
  for (bool releaseFails : {false, true}) {
    SCOPED_TRACE(releaseFails ? "giving back fails too" : "given back");
    TearDown();
    SetUp();
    TPacketGrid bills;
    bills.P = Query(1);
    ASSERT_GT(bills.RowCount(), 0);
    const Integer billid = bills.Int(0, "billid");
    const String djh = bills.Str(0, "Djh");
    ASSERT_TRUE(ForceDirectories(Base + "/plug"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    TDzHostClaimAnswerLost lossy;
    lossy.ReleaseFails = releaseFails;
    TFakeUI first;
    ASSERT_EQ(ExportOneBill(Db, billid, lossy, first, journal).Saved, 0);
    String said;
    for (const String& b : first.Boxes) said += b + "\n";
    ASSERT_TRUE(ListFiles(Base, "*.xml").empty()) << GBKToUTF8(said);
    EXPECT_NE(said.find("本次的发票都没有导出"), String::npos) << GBKToUTF8(said);
    if (releaseFails)
      EXPECT_NE(said.find("单据" + djh + "仍被这次导出占用，交还给主程序时出错"), String::npos) << GBKToUTF8(said);
    else
      EXPECT_EQ(said.find("仍被这次导出占用"), String::npos) << GBKToUTF8(said);

    TDzHostAccount host;
    TFakeUI ui;
    DzFinishJournal(journal, host, ui, String());
    const TDzExportResult r = ExportOneBill(Db, billid, host, ui, journal);
    for (const String& b : ui.Boxes) said += b + "\n";
    EXPECT_EQ(r.Saved, 1) << djh << ", never invoiced, refused: " << GBKToUTF8(said);
  }
}

// As in ABillGivenBackByTheOriginalIsNotClaimedAgainByACopiedFolder, the
// original voids the invoice and gives the other bill back ("可以重新导出");
// the copied folder's opening then asks the claim again, and the host takes
// it but its answer is lost: the entry waits. At the next opening the host
// answers that the claim already held the bill (the lost call took it).
// Whether the claim was given back must not hang on the answer of one
// call: the host still knows the claim was taken for this folder alone and
// asked by no other since, and the bill goes back.
TEST_F(DzHost, ABillGivenBackIsNotKeptByACopiedFolderWhoseClaimAnswerWasLost) {
  TGivenBackByTheOriginal w;
  ASSERT_NO_FATAL_FAILURE(GiveBackByTheOriginal(w));
  const Integer kept = w.Kept;
  const String keptDjh = w.KeptDjh;
  const TDzJournal plug0(Base + "/plug0/kpjournal"), plug1(Base + "/plug1/kpjournal");
  TDzHostAccount& host = w.Host;
  TFakeUI& ui = w.Ui;
  TDzHostClaimAnswerLost lossy;
  DzFinishJournal(plug1, lossy, ui, String());
  ASSERT_TRUE(lossy.Lost);
  DzFinishJournal(plug1, host, ui, String());
  String said;
  for (const String& b : ui.Boxes) said += b + "\n";
  EXPECT_TRUE(ListFiles(Base + "/out", "*.xml").empty());

  TFakeUI exportUi;
  const TDzExportResult r = ExportOneBill(Db, kept, host, exportUi, plug0);
  for (const String& b : exportUi.Boxes) said += b + "\n";
  EXPECT_EQ(r.Saved, 1) << keptDjh << ", never invoiced, cannot be exported: " << GBKToUTF8(said);
}

// An export staged the invoice of two bills of host.db, claimed them and
// was killed before its rename. The year ends: host.db is moved to an
// archive name and a new database, holding no bills yet, is made under the
// name. The new database opens first: it holds none of the entry's bills,
// but it is not the file that issued the invoice (the entry names that
// file), so they are not taken for deleted: voided there ("已从主程序中删除…
// 这张发票作废"), the invoice would be lost and the archive's bills, never
// invoiced, kept for good under the claim of an export no journal names.
// The entry waits for its file: the archive, opened, places the invoice
// and marks its bills, or at least its claim is given back there.
// Disabled: the archive takes the entry without a question only while the
// new database is unchanged since its opening saw it (a backup written
// over it in place keeps its device, inode and birth). The new database's
// own closing writes its log back into it, so the archive is refused the
// entry while the new one stands under the name: its bills stay refused,
// which beats invoicing them twice.
TEST_F(DzHost, DISABLED_ANewYearsDatabaseUnderTheNameDoesNotVoidTheArchivesStagedInvoice) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db") && ForceDirectories(Base + "/out"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  const String path = Base + "/db/host.db", archive = Base + "/db/2026.db";
  Integer first = 0, second = 0;
  String firstDjh, secondDjh;
  TDzJournalEntry e;
  {
    THostDatabase original;
    original.Open(GBKToUTF8(path));
    RegisterHostProcs(original);
    ComPtr<THostMainIntf> main(Create<THostMainIntf>(original, Screen));
    VmMainintf = main;
    TPacketGrid bills;
    bills.P = Query(1, 0, &original);
    ASSERT_GT(bills.RowCount(), 1);
    first = bills.Int(0, "billid"), second = bills.Int(1, "billid");
    firstDjh = bills.Str(0, "Djh"), secondDjh = bills.Str(1, "Djh");
    TDzHostNamed host(original);
    e = StagedUnderLock(journal, Base + "/out/" + firstDjh + ".xml", "<Kp/>");
    e.Bills = firstDjh + "," + secondDjh, e.Database = host.DatabaseName(), e.Written = true;
    e.DatabaseFile = DzDatabaseFileIdentity(e.Database);
    ASSERT_FALSE(e.DatabaseFile.empty());
    e.Numbers = {{first, firstDjh}, {second, secondDjh}}, e.Marks = {{false, first, 0}, {false, second, 0}};
    for (const TDzClaim& c : host.Claim(e.Claim, e.Marks, false)) {
      ASSERT_TRUE(c.Got);
    }
    journal.Save({e});
    VmMainintf = Main;
  }
  ASSERT_TRUE(RenameFile(path, archive));
  String said;
  {
    THostDatabase fresh;
    fresh.Open(GBKToUTF8(path));
    RegisterHostProcs(fresh);
    fresh.Execute("delete from BillDetail");
    fresh.Execute("delete from BillIndex");
    ComPtr<THostMainIntf> main(Create<THostMainIntf>(fresh, Screen));
    VmMainintf = main;
    TDzHostNamed host(fresh);
    TFakeUI ui;
    DzFinishJournal(journal, host, ui, String());
    for (const String& b : ui.Boxes) said += b + "\n";
    VmMainintf = Main;
  }

  THostDatabase moved;
  moved.Open(GBKToUTF8(archive));
  RegisterHostProcs(moved);
  ComPtr<THostMainIntf> main(Create<THostMainIntf>(moved, Screen));
  VmMainintf = main;
  TDzHostNamed host(moved);
  TFakeUI ui;
  ui.Answers = {true, true};  // truly: host.db, moved
  DzFinishJournal(journal, host, ui, String());
  // Placed and marked by the archive, or at least free there to export.
  auto exported = [&] {
    const TDataPacket k = moved.Query("select Exported from BillIndex where billid = ?1", {Variant(first)});
    return k.Records.at(0)[0].AsInteger();
  };
  const bool invoiced = FileExists(e.File) && exported() != 0;
  const TDzExportResult r = invoiced ? TDzExportResult() : ExportOneBill(moved, first, host, ui, journal);
  for (const String& b : ui.Boxes) said += b + "\n";
  VmMainintf = Main;
  EXPECT_TRUE(invoiced || r.Saved == 1)
      << firstDjh << " of the archive, never invoiced, refused for good: " << GBKToUTF8(said);
  EXPECT_TRUE(journal.Load().empty()) << GBKToUTF8(said);
}

// As in ABillGivenBackByTheOriginalIsNotClaimedAgainByACopiedFolder, the
// original voids the invoice and gives the other bill back; the copied
// folder's opening asks the claim for itself alone and the host takes it,
// but giving it back fails: the box promises it goes back at the next
// opening. Before that opening the copied folder is made anew under its
// name, its files with it (moved to another disk and back, restored from a
// backup, or a share mounted again, which shows another device): its
// identity at the host is another now. The next opening asks under that
// identity, the claim it took alone looks shared, and nothing gives it
// back: the bill, never invoiced, is refused for good by every export,
// against the box's word. Sound: the identity a claim was taken alone
// under goes with the entry (or the journal), so that the folder that took
// it gives it back whatever its folder's identity says now.
TEST_F(DzHost, DISABLED_AClaimTakenAloneIsGivenBackAfterItsFolderIsMadeAnew) {
  TGivenBackByTheOriginal w;
  ASSERT_NO_FATAL_FAILURE(GiveBackByTheOriginal(w));
  const Integer kept = w.Kept;
  const String keptDjh = w.KeptDjh;
  const TDzJournal plug0(Base + "/plug0/kpjournal"), plug1(Base + "/plug1/kpjournal");
  TDzHostAccount& host = w.Host;
  TFakeUI& ui = w.Ui;
  TDzHostClaimAnswerLost failing;
  failing.Lost = true, failing.ReleaseFails = true;
  DzFinishJournal(plug1, failing, ui, String());
  String said;
  for (const String& b : ui.Boxes) said += b + "\n";
  ASSERT_NE(said.find("下次打开本窗口或导出数据时再交还"), String::npos) << GBKToUTF8(said);
  const String before = DzJournalFolderIdentity(plug1);

  ASSERT_TRUE(RenameFile(Base + "/plug1", Base + "/plug1.old") && ForceDirectories(Base + "/plug1"));
  for (const String& name : Entries(Base + "/plug1.old"))
    ASSERT_TRUE(WriteNewFileText(Base + "/plug1/" + name, ReadFileText(Base + "/plug1.old/" + name)));
  ASSERT_NE(DzJournalFolderIdentity(plug1), before);
  TFakeUI again;
  DzFinishJournal(plug1, host, again, String());
  for (const String& b : again.Boxes) said += b + "\n";
  EXPECT_TRUE(ListFiles(Base + "/out", "*.xml").empty());

  TFakeUI exportUi;
  const TDzExportResult r = ExportOneBill(Db, kept, host, exportUi, plug0);
  for (const String& b : exportUi.Boxes) said += b + "\n";
  EXPECT_EQ(r.Saved, 1) << keptDjh << ", never invoiced, refused for good: " << GBKToUTF8(said);
}

// An export of host.db staged a bill's invoice (its entry naming the file
// that issued it) and was killed before it claimed the bill. The database
// is moved to 2026.db and a copy of it put back under host.db, to work on
// (the copy holds the bill, unclaimed and unmarked). The moved file opens
// first: another file stands under its old name, so it takes the entry
// without a question, places the invoice and marks the bill in itself. The
// copy under host.db is not a new database holding none of the bills: it
// holds the bill unmarked under the very name the entry was made for, and
// nothing there says the bill was invoiced; its export writes the bill's
// invoice a second time. (Answered about, or with the copy opened first,
// the entry keeps the copy refusing the bill.) Sound: the moved file takes
// the entry without a question only where the file under its old name
// holds none of its bills; else the question is asked, or the copy keeps
// refusing the bill (as a copy answered "否" does). The same when a new,
// empty database made under the name opened first (its opening sets the
// entry waiting for the moved file) and the copy replaced it afterwards:
// what that opening saw holds for that file alone.
TEST_F(DzHost, ACopyPutUnderTheMovedIssuersNameKeepsRefusingTheBillItTookWithoutAQuestion) {
  for (const bool newFileFirst : {false, true}) {
    SCOPED_TRACE(newFileFirst ? "a new database under the name opened first" : "the copy put there at once");
    TearDown();
    SetUp();
    ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db") &&
                ForceDirectories(Base + "/out"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    const String path = Base + "/db/host.db", archive = Base + "/db/2026.db";
    Integer billid = 0;
    String djh;
    TDzJournalEntry e;
    {
      THostDatabase original;
      original.Open(GBKToUTF8(path));
      RegisterHostProcs(original);
      TPacketGrid bills;
      bills.P = Query(1, 0, &original);
      ASSERT_GT(bills.RowCount(), 0);
      billid = bills.Int(0, "billid"), djh = bills.Str(0, "Djh");
      e = StagedUnderLock(journal, Base + "/out/" + djh + ".xml", "<Kp/>");
      e.Bills = djh, e.Database = original.AccountName(), e.Written = true;
      e.DatabaseFile = DzDatabaseFileIdentity(e.Database);
      ASSERT_FALSE(e.DatabaseFile.empty());
      e.Numbers = {{billid, djh}}, e.Marks = {{false, billid, 0}};
      journal.Save({e});
    }
    ASSERT_TRUE(RenameFile(path, archive));
    if (newFileFirst) {
      {
        THostDatabase fresh;
        fresh.Open(GBKToUTF8(path));
        RegisterHostProcs(fresh);
        fresh.Execute("delete from BillDetail");
        fresh.Execute("delete from BillIndex");
        ComPtr<THostMainIntf> main(Create<THostMainIntf>(fresh, Screen));
        VmMainintf = main;
        TDzHostNamed host(fresh);
        TFakeUI ui;
        DzFinishJournal(journal, host, ui, String());
        VmMainintf = Main;
      }
      ASSERT_FALSE(journal.Load().at(0).HeldNoneIn.empty());
      // Kept aside, so that the copy cannot come by its file's identity.
      ASSERT_TRUE(RenameFile(path, Base + "/db/new.db"));
    }
    ASSERT_TRUE(WriteNewFileText(path, ReadFileText(archive)));

    int issued = 0;
    auto client = [&] {
      for (const String& dir : {Base, Base + "/out"})
        for (const String& f : ListFiles(dir, "*.xml")) {
          ++issued;
          EXPECT_TRUE(DeleteFile(dir + "/" + f));
        }
    };
    String said;
    auto open = [&](const String& file, bool exportAgain) {
      THostDatabase db;
      db.Open(GBKToUTF8(file));
      RegisterHostProcs(db);
      ComPtr<THostMainIntf> main(Create<THostMainIntf>(db, Screen));
      VmMainintf = main;
      TDzHostNamed host(db);
      TFakeUI ui;
      ui.Answers = {true, true};  // truly: host.db was moved here
      DzFinishJournal(journal, host, ui, String());
      client();
      // The user ticks the bill wherever the query still offers it.
      if (exportAgain && db.Query("select Exported from BillIndex where billid = ?1", {Variant(billid)})
                                 .Records.at(0)[0]
                                 .AsInteger() == 0)
        ExportOneBill(db, billid, host, ui, journal);
      client();
      for (const String& b : ui.Boxes) said += b + "\n";
      VmMainintf = Main;
    };
    open(archive, false);
    open(path, true);
    EXPECT_EQ(issued, 1) << djh << " invoiced " << issued << " times: " << GBKToUTF8(said);
  }
}

// An export staged the invoice of two bills, claimed both and was killed
// before its rename; its plug-in folder was then copied (the other host of
// a terminal server runs from the copy: the entry and the claim with it).
// Both hosts open the form at once. The original asks its claim (both
// bills held) and, before it places the invoice, one bill is deleted and
// the copy's opening runs: it finds the bill gone and the temporary still
// staged, voids the invoice there and gives the other bill's claim back,
// "可以重新导出"; the user exports it from the copy. The original then places
// the invoice it asked for, holding the bill: the bill is invoiced twice.
// The claim both folders share was given back by the one that does not
// place, while the other was placing under it. Sound: a claim another
// folder may be placing under is not given back by a copy (as a claim
// asked for a folder alone is given back only while it stands for it
// alone), or the original does not place once its claim is gone. (Kept,
// the claim refuses the copy's export of the bill: a refusal.)
TEST_F(DzHost, ACopiedFolderVoidingForADeletedBillGivesBackNoClaimTheOriginalIsPlacingUnder) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug0") && ForceDirectories(Base + "/plug1"));
  const TDzJournal plug0(Base + "/plug0/kpjournal"), plug1(Base + "/plug1/kpjournal");
  TDzHostAccount plain;
  TTwoBills b;
  TDzJournalEntry e;
  ASSERT_NO_FATAL_FAILURE(StageClaimedInvoice(plug0, plain, 0, b, e));
  for (const String& name : {String("/kpjournal"), String("/kpjournal.lock")})
    ASSERT_TRUE(WriteNewFileText(Base + "/plug1" + name, ReadFileText(Base + "/plug0" + name)));

  // The invoicing client takes every invoice file; each one it took.
  int issued = 0;
  auto client = [&] {
    for (const String& dir : {Base, Base + "/out"})
      for (const String& f : ListFiles(dir, "*.xml")) {
        ++issued;
        EXPECT_TRUE(DeleteFile(dir + "/" + f));
      }
  };
  String said;
  TDzHostInterleaved originalHost;
  originalHost.Between = [&] {
    Db.Execute("delete from BillDetail where billid = ?1", {Variant(b.Other)});
    ASSERT_EQ(Db.Execute("delete from BillIndex where billid = ?1", {Variant(b.Other)}), 1);
    TFakeUI ui;
    DzFinishJournal(plug1, plain, ui, String());
    ExportOneBill(Db, b.Named, plain, ui, plug1);
    for (const String& box : ui.Boxes) said += box + "\n";
    client();
  };
  TFakeUI ui;
  DzFinishJournal(plug0, originalHost, ui, String());
  for (const String& box : ui.Boxes) said += box + "\n";
  ASSERT_EQ(originalHost.Between, nullptr);
  client();
  EXPECT_EQ(issued, 1) << b.NamedDjh << " invoiced " << issued << " times: " << GBKToUTF8(said);
}

// As in ABillGivenBackByTheOriginalIsNotClaimedAgainByACopiedFolder, the
// original voids the invoice and gives the other bill back; but the folder
// was copied twice (three hosts, each on a folder of its own). Both copies
// open the form at once: each finds nothing of the invoice left to place
// and asks the claim for itself, the second while the first has not yet
// given it back. The claim then stands for neither alone, neither gives it
// back, and both set the entry aside: the bill, whose invoice no folder
// will ever place, is refused by every export for good. Sound: a claim
// asked only by folders that will not place its invoice goes back once
// each of them has given it back.
TEST_F(DzHost, DISABLED_ABillGivenBackIsNotKeptByTwoCopiedFoldersOpeningAtOnce) {
  TGivenBackByTheOriginal w;
  ASSERT_NO_FATAL_FAILURE(GiveBackByTheOriginal(w));
  ASSERT_TRUE(ForceDirectories(Base + "/plug2"));
  for (const String& name : {String("/kpjournal"), String("/kpjournal.lock")})
    ASSERT_TRUE(WriteNewFileText(Base + "/plug2" + name, ReadFileText(Base + "/plug1" + name)));
  const TDzJournal plug0(Base + "/plug0/kpjournal"), plug1(Base + "/plug1/kpjournal"),
      plug2(Base + "/plug2/kpjournal");
  String said;
  TDzHostInterleaved first;
  first.Between = [&] {
    TFakeUI ui;
    DzFinishJournal(plug2, w.Host, ui, String());
    for (const String& b : ui.Boxes) said += b + "\n";
  };
  TFakeUI ui;
  DzFinishJournal(plug1, first, ui, String());
  for (const String& b : ui.Boxes) said += b + "\n";
  ASSERT_EQ(first.Between, nullptr);
  EXPECT_TRUE(ListFiles(Base + "/out", "*.xml").empty());

  TFakeUI exportUi;
  const TDzExportResult r = ExportOneBill(Db, w.Kept, w.Host, exportUi, plug0);
  for (const String& b : exportUi.Boxes) said += b + "\n";
  EXPECT_EQ(r.Saved, 1) << w.KeptDjh << ", never invoiced, refused for good: " << GBKToUTF8(said);
}

// The same two folders the other way round: an export staged the invoice of
// two bills and claimed both; its plug-in folder was copied (journal and
// lock with it). The copy's opening asks the shared claim (both bills
// held) and goes on to place the original's temporary, which is still
// staged. Meanwhile one bill is deleted and the original's opening runs:
// it finds the bill gone and its own temporary still staged, voids the
// invoice and gives the claim back in full, "可以重新导出". The copy places
// the temporary before the original removes it (the invoicing client takes
// it) and its marks fail (the host busy): it keeps its entry, the bill
// unmarked. The user exports the bill again from the original: it is
// invoiced twice. Two processes, so the test steps two threads in turn,
// one running at a time. Sound: the original takes its temporary away
// before it gives the claim back, so that the copy, going on at that
// point, finds nothing to place (one placed before would have left the
// temporary gone, or linked, and the claim kept).
TEST_F(DzHost, TheOriginalVoidingForADeletedBillGivesBackNoClaimACopiedFolderIsPlacingUnder) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug0") && ForceDirectories(Base + "/plug1"));
  const TDzJournal plug0(Base + "/plug0/kpjournal"), plug1(Base + "/plug1/kpjournal");
  TDzHostAccount plain;
  TTwoBills b;
  TDzJournalEntry e;
  ASSERT_NO_FATAL_FAILURE(StageClaimedInvoice(plug0, plain, 0, b, e));
  for (const String& name : {String("/kpjournal"), String("/kpjournal.lock")})
    ASSERT_TRUE(WriteNewFileText(Base + "/plug1" + name, ReadFileText(Base + "/plug0" + name)));

  // One thread runs at a time: each waits for its turn, handed over at the
  // two points below (or when the other has no more to do).
  std::mutex m;
  std::condition_variable cv;
  enum class TTurn { Copy, Original } turn = TTurn::Copy;
  bool copyDone = false;
  auto handTo = [&](TTurn next) {
    std::unique_lock<std::mutex> l(m);
    turn = next;
    cv.notify_all();
    cv.wait(l, [&] { return turn != next || (next == TTurn::Copy && copyDone); });
  };
  // The copy: after its claim is answered, the original runs until it gives
  // the claim back; its marks fail.
  struct TCopyHost : TDzHostAccount {
    std::function<void()> AfterClaim;
    std::vector<TDzClaim> Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                                const String& by = String()) override {
      std::vector<TDzClaim> answers = TDzHostAccount::Claim(claim, marks, release, by);
      if (!release && AfterClaim) std::exchange(AfterClaim, nullptr)();
      return answers;
    }
    void UpdateFlag(Integer) override { throw EHostCallError("database is locked"); }
    void UpdateInvoceTag(Integer, Integer) override { throw EHostCallError("database is locked"); }
  } copyHost;
  // The original: right before it gives the claim back, the copy goes on.
  struct TOriginalHost : TDzHostAccount {
    std::function<void()> BeforeRelease;
    std::vector<TDzClaim> Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                                const String& by = String()) override {
      if (release && BeforeRelease) std::exchange(BeforeRelease, nullptr)();
      return TDzHostAccount::Claim(claim, marks, release, by);
    }
  } originalHost;
  copyHost.AfterClaim = [&] { handTo(TTurn::Original); };
  // Whether the copy, its claim answered, still had its placing to do when
  // the original came to give the claim back.
  bool copyWaitedForRelease = false;
  originalHost.BeforeRelease = [&] {
    copyWaitedForRelease = !copyDone;
    handTo(TTurn::Copy);
  };

  String copySaid;
  std::thread copy([&] {
    TFakeUI ui;
    DzFinishJournal(plug1, copyHost, ui, String());
    for (const String& box : ui.Boxes) copySaid += box + "\n";
    std::lock_guard<std::mutex> l(m);
    copyDone = true;
    turn = TTurn::Original;
    cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return turn == TTurn::Original; });
  }
  Db.Execute("delete from BillDetail where billid = ?1", {Variant(b.Other)});
  EXPECT_EQ(Db.Execute("delete from BillIndex where billid = ?1", {Variant(b.Other)}), 1);
  TFakeUI ui;
  DzFinishJournal(plug0, originalHost, ui, String());
  if (!copyDone) handTo(TTurn::Copy);
  copy.join();

  int issued = 0;
  auto client = [&] {
    for (const String& dir : {Base, Base + "/out"})
      for (const String& f : ListFiles(dir, "*.xml")) {
        ++issued;
        EXPECT_TRUE(DeleteFile(dir + "/" + f));
      }
  };
  client();
  String said = copySaid;
  for (const String& box : ui.Boxes) said += box + "\n";
  // The user ticks the bill wherever the query still offers it.
  if (Db.Query("select Exported from BillIndex where billid = ?1", {Variant(b.Named)}).Records.at(0)[0].AsInteger() ==
      0) {
    TFakeUI exportUi;
    ExportOneBill(Db, b.Named, plain, exportUi, plug0);
    for (const String& box : exportUi.Boxes) said += box + "\n";
  }
  client();
  EXPECT_TRUE(copyWaitedForRelease) << "the interleaving was not reached: " << GBKToUTF8(said);
  EXPECT_EQ(issued, 1) << b.NamedDjh << " invoiced " << issued << " times: " << GBKToUTF8(said);
}

// As in ACopyPutUnderTheMovedIssuersNameKeepsRefusingTheBillItTookWithoutAQuestion,
// host.db is moved to 2026.db and a new, empty database made under host.db
// opens first (the entry records that file as holding none of its bills).
// The user then restores the backup over it: the copy's bytes written into
// that very file (as a copy over an existing file does), the bill in it
// unmarked. Its device, inode and birth are the new database's still, so
// the moved file, opening next, takes the entry without a question, places
// the invoice and marks the bill in itself; host.db offers the bill and its
// export writes a second invoice. Sound: what the opening saw under the
// name holds only while that file is unchanged since (its size and time of
// change recorded with it, say), else the user is asked as before or the
// file under the name keeps refusing the bill.
TEST_F(DzHost, ACopyWrittenOverTheNewDatabaseUnderTheMovedIssuersNameKeepsRefusingTheBill) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db") && ForceDirectories(Base + "/out"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  const String path = Base + "/db/host.db", archive = Base + "/db/2026.db";
  Integer billid = 0;
  String djh;
  {
    THostDatabase original;
    original.Open(GBKToUTF8(path));
    RegisterHostProcs(original);
    TPacketGrid bills;
    bills.P = Query(1, 0, &original);
    ASSERT_GT(bills.RowCount(), 0);
    billid = bills.Int(0, "billid"), djh = bills.Str(0, "Djh");
    TDzJournalEntry e = StagedUnderLock(journal, Base + "/out/" + djh + ".xml", "<Kp/>");
    e.Bills = djh, e.Database = original.AccountName(), e.Written = true;
    e.DatabaseFile = DzDatabaseFileIdentity(e.Database);
    e.Numbers = {{billid, djh}}, e.Marks = {{false, billid, 0}};
    journal.Save({e});
  }
  ASSERT_TRUE(RenameFile(path, archive));
  // Opens with the database at the file, the user answering "是" to any
  // question (truly for 2026.db alone), and exports the bill where the
  // query still offers it.
  String said;
  auto open = [&](const String& file, bool emptyFirst, bool exportAgain) {
    THostDatabase db;
    db.Open(GBKToUTF8(file));
    RegisterHostProcs(db);
    if (emptyFirst) {
      db.Execute("delete from BillDetail");
      db.Execute("delete from BillIndex");
    }
    ComPtr<THostMainIntf> main(Create<THostMainIntf>(db, Screen));
    VmMainintf = main;
    TDzHostNamed host(db);
    TFakeUI ui;
    ui.Answers = {true, true};
    DzFinishJournal(journal, host, ui, String());
    if (exportAgain && db.Query("select Exported from BillIndex where billid = ?1", {Variant(billid)})
                               .Records.at(0)[0]
                               .AsInteger() == 0)
      ExportOneBill(db, billid, host, ui, journal);
    for (const String& b : ui.Boxes) said += b + "\n";
    VmMainintf = Main;
  };
  open(path, true, false);
  ASSERT_FALSE(journal.Load().at(0).HeldNoneIn.empty());
  const String heldNone = DzDatabaseFileIdentity(path);
  {
    std::ofstream over(path, std::ios::binary | std::ios::trunc);
    over << ReadFileText(archive);
  }
  ASSERT_EQ(DzDatabaseFileIdentity(path), heldNone) << "written over, the file is the same one";

  open(archive, false, false);
  open(path, false, true);
  int issued = 0;
  for (const String& dir : {Base, Base + "/out"}) issued += int(ListFiles(dir, "*.xml").size());
  EXPECT_EQ(issued, 1) << djh << " invoiced " << issued << " times: " << GBKToUTF8(said);
}

// A claim an export could not give back stays in the file that made it. A
// new database made under that file's name, once it moved away, holds none
// of it: giving it back there freed nothing, and the entry went with it,
// leaving the bill claimed in the moved file for good.
TEST_F(DzHost, AClaimLeftToGiveBackWaitsForTheMovedFileThatHoldsIt) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  const String path = Base + "/db/host.db", moved = Base + "/db/moved.db";
  Integer billid = 0;
  std::vector<TDzMark> marks;
  {
    THostDatabase original;
    original.Open(GBKToUTF8(path));
    RegisterHostProcs(original);
    TPacketGrid bills;
    bills.P = Query(1, 0, &original);
    ASSERT_GT(bills.RowCount(), 0);
    billid = bills.Int(0, "billid");
    marks = {{false, billid, 0}};
    TDzJournalLock lock;
    String why;
    ASSERT_TRUE(lock.Take(journal, why));
    TDzJournalEntry e;
    e.File = Base + "/out/" + bills.Str(0, "Djh") + ".xml";
    e.Bills = bills.Str(0, "Djh"), e.Database = original.AccountName(), e.Written = false;
    e.DatabaseFile = DzDatabaseFileIdentity(e.Database);
    e.Numbers = {{billid, e.Bills}}, e.Marks = marks;
    e.Claim = lock.NewClaim();
    TDzHostNamed host(original);
    ComPtr<THostMainIntf> main(Create<THostMainIntf>(original, Screen));
    VmMainintf = main;
    ASSERT_TRUE(host.Claim(e.Claim, marks, false).at(0).Got);
    VmMainintf = Main;
    journal.Save({DzReleaseEntry(e, marks)});
  }
  ASSERT_TRUE(RenameFile(path, moved));
  // Opens the journal with the database at the file, answering "是"; then
  // whether another export could claim the bill there.
  auto open = [&](const String& file) {
    THostDatabase db;
    db.Open(GBKToUTF8(file));
    RegisterHostProcs(db);
    ComPtr<THostMainIntf> main(Create<THostMainIntf>(db, Screen));
    VmMainintf = main;
    TDzHostNamed host(db);
    TFakeUI ui;
    ui.Answers = {true, true};
    DzFinishJournal(journal, host, ui, String());
    std::vector<TDzClaim> again = host.Claim("another export", marks, false);
    VmMainintf = Main;
    return !again.empty() && again[0].Got;
  };
  {
    THostDatabase made;
    made.Open(GBKToUTF8(path));
    made.Execute("delete from BillDetail");
    made.Execute("delete from BillIndex");
  }
  open(path);
  ASSERT_EQ(journal.Load().size(), 1u) << "given back where the claim is not";
  EXPECT_TRUE(open(moved)) << "the bill stays claimed in the file that holds the claim";
  EXPECT_TRUE(journal.Load().empty());
}

// An invoice placed, its marks cut short; its database then lost, and a
// backup put back under another name with one of the bills deleted since.
// Asked whether this is the original (moved, or put back from a backup),
// the user says "是": the backup must finish what it can. Left to the lost
// file that issued it, the entry waited for good and the other bill, its
// invoice out, was never marked.
TEST_F(DzHost, ABackupTheUserSaysIsTheLostOriginalFinishesItsPlacedInvoice) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db") && ForceDirectories(Base + "/out"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  const String path = Base + "/db/host.db", restored = Base + "/db/restored.db";
  TTwoBills b;
  {
    THostDatabase original;
    original.Open(GBKToUTF8(path));
    RegisterHostProcs(original);
    TPacketGrid bills;
    bills.P = Query(1, 0, &original);
    ASSERT_GT(bills.RowCount(), 1);
    b.Named = bills.Int(0, "billid"), b.Other = bills.Int(1, "billid");
    b.NamedDjh = bills.Str(0, "Djh"), b.OtherDjh = bills.Str(1, "Djh");
    TDzJournalEntry e = StagedUnderLock(journal, Base + "/out/" + b.NamedDjh + ".xml", "<Kp/>");
    e.Bills = b.NamedDjh + "," + b.OtherDjh, e.Database = original.AccountName(), e.Written = true;
    e.DatabaseFile = DzDatabaseFileIdentity(e.Database);
    e.Numbers = {{b.Named, b.NamedDjh}, {b.Other, b.OtherDjh}};
    e.Marks = {{false, b.Named, 0}, {false, b.Other, 0}};
    ComPtr<THostMainIntf> main(Create<THostMainIntf>(original, Screen));
    VmMainintf = main;
    TDzHostNamed host(original);
    for (const TDzClaim& c : host.Claim(e.Claim, e.Marks, false)) ASSERT_TRUE(c.Got);
    VmMainintf = Main;
    journal.Save({e});
    // Placed; the invoicing client took it since.
    ASSERT_TRUE(RenameFile(e.Temp, e.File));
    ASSERT_TRUE(DeleteFile(e.File));
  }
  ASSERT_TRUE(WriteNewFileText(restored, ReadFileText(path)));
  ASSERT_TRUE(DeleteFile(path));
  THostDatabase db;
  db.Open(GBKToUTF8(restored));
  RegisterHostProcs(db);
  db.Execute("delete from BillDetail where billid = ?1", {Variant(b.Named)});
  ASSERT_EQ(db.Execute("delete from BillIndex where billid = ?1", {Variant(b.Named)}), 1);
  ComPtr<THostMainIntf> main(Create<THostMainIntf>(db, Screen));
  VmMainintf = main;
  TDzHostNamed host(db);
  TFakeUI ui;
  ui.Answers = {true};
  DzFinishJournal(journal, host, ui, String());
  VmMainintf = Main;
  String said;
  for (const String& box : ui.Boxes) said += box + "\n";
  EXPECT_EQ(db.Query("select Exported from BillIndex where billid = ?1", {Variant(b.Other)}).Records.at(0)[0].AsInteger(),
            1)
      << GBKToUTF8(said);
  for (const TDzJournalEntry& e : journal.Load()) EXPECT_TRUE(e.Done) << "waits for the lost file: " << GBKToUTF8(said);
}
