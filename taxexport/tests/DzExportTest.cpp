// The export end to end over stand-in grids, host and message boxes: the
// checks before it, the files it writes, the marks it sends, and what
// stays when a write or a mark fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/os/DurableFiles.h"
#include "platform/testsupport/Unprivileged.h"
#include "taxexport/tests/DzTestSupport.h"
#include "taxexport/uPtypeDzJournal.h"

using namespace dztest;

namespace {

class DzExportFlow : public TDzFolderTest {
 protected:
  TDzExportResult Run(const TDzExportOptions& o, TFakeGrid& rows, TFakeGrid* lines = nullptr) {
    Source.RowsGrid = &rows;
    Source.LinesGrid = lines;
    return ::DzExport(o, Source, Host, UI);
  }

  // Three invoices: bills 1 and 2 of buyer 甲, bill 3 of buyer 乙*/.
  static TFakeGrid ThreeBills() {
    std::vector<TLine> lines(4);
    lines[0].billid = "1", lines[0].ord = "1", lines[0].Djh = "XS-1";
    lines[1].billid = "1", lines[1].ord = "2", lines[1].Djh = "XS-1", lines[1].PRec = "2";
    lines[2].billid = "2", lines[2].ord = "1", lines[2].Djh = "XS-2";
    lines[3].billid = "3", lines[3].ord = "1", lines[3].Djh = "XS-3", lines[3].BRec = "2", lines[3].Gfmc = "乙*/";
    return LineGrid(lines);
  }

  TFakeSource Source;
  TFakeHost Host;
  TFakeUI UI;
};

const String Stamp = "- 20261213102030";

}  // namespace

TEST_F(DzExportFlow, ChecksComeFirstAndNothingTickedIsSilent) {
  TFakeGrid g = ThreeBills();
  TDzExportOptions o = Options(TDzExportMode::Detail);
  o.Version = "  ";
  Run(o, g);
  EXPECT_EQ(UI.Boxes, std::vector<String>{"提示:税收分类编码表版本号不能为空！"});

  UI.Boxes.clear();
  o = Options(TDzExportMode::Detail);
  o.Target = TDzTarget::None;
  Run(o, g);
  EXPECT_EQ(UI.Boxes, std::vector<String>{"提示:导入路径不能为空！"});

  UI.Boxes.clear();
  for (auto& row : g.Cells) row[0] = "0";
  TDzExportResult r = Run(Options(TDzExportMode::Detail), g);
  EXPECT_FALSE(r.Ran);
  EXPECT_TRUE(UI.Boxes.empty());
  EXPECT_EQ(Source.Prepared, 0);
  EXPECT_TRUE(Entries(Base).empty());

  // No mode: nothing either.
  Run(Options(TDzExportMode::None), g);
  EXPECT_TRUE(UI.Boxes.empty());
  EXPECT_TRUE(Host.Calls.empty());
}

TEST_F(DzExportFlow, EachInvoiceIsWrittenThenMarkedAndValidates) {
  TFakeGrid g = ThreeBills();
  TDzExportOptions o = Options(TDzExportMode::Detail);
  o.Target = TDzTarget::Manual;
  o.HandPath = Base;
  TDzExportResult r = Run(o, g);
  String dir = Base + "/2026-12/2026-12-13";
  EXPECT_EQ(r.Saved, 3);
  EXPECT_FALSE(r.Failed);
  EXPECT_EQ(Source.Prepared, 1);
  EXPECT_EQ(Entries(dir), (std::vector<String>{"购方甲XS-1" + Stamp + ".xml", "购方甲XS-2" + Stamp + ".xml",
                                               "乙 XS-3" + Stamp + ".xml"}));
  EXPECT_EQ(Host.Calls, (std::vector<String>{"Vq_UpdateInvoceTag 1.1", "Vq_UpdateInvoceTag 1.2",
                                             "Vq_UpdateInvoceTag 2.1", "Vq_UpdateInvoceTag 3.1"}));
  EXPECT_EQ(UI.Boxes, std::vector<String>{"提示:文件保存成功！"});
  ExpectAllValid(dir);
  // GBK with its declaration, the elements in the client's order.
  String xml = ReadFileText(dir + "/购方甲XS-1" + Stamp + ".xml");
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<Kp><Version>2.0</Version><Fpxx><Zsl>1</Zsl><Fpsj>", 0), 0u);
  EXPECT_NE(xml.find("<Fp><Djh>XS-1</Djh><Gfmc>购方甲</Gfmc><Gfsh>91110000</Gfsh><Gfyhzh>6222</Gfyhzh>"
                     "<Gfdzdh>北京</Gfdzdh><Bz>备注</Bz><Fhr>张三</Fhr><Skr>李四</Skr><Spbmbbh>33.0</Spbmbbh>"
                     "<Hsbz>1</Hsbz><Spxx><Sph><Xh>1</Xh><Spmc>阿莫西林胶囊</Spmc>"),
            String::npos);
  EXPECT_NE(xml.find("<Syyhzcbz>0</Syyhzcbz><Lslbz/><Yhzcsm/><Dj>10</Dj><Sl>2</Sl><Je>20</Je><Slv>0.13</Slv>"
                     "<Kce>0</Kce></Sph>"),
            String::npos);

  // Refused rows are shown in row order before anything is written; when
  // every row is refused, nothing is saved.
  UI.Boxes.clear();
  Host.Calls.clear();
  for (auto& row : g.Cells) row[size_t(g.Col("ssflbm"))] = "";
  g.Cells[1][0] = "0";
  r = Run(o, g);
  EXPECT_EQ(r.Saved, 0);
  EXPECT_EQ(UI.Boxes, (std::vector<String>{"错误:第1行，税务分类编码为空，不能导出！",
                                           "错误:第3行，税务分类编码为空，不能导出！",
                                           "错误:第4行，税务分类编码为空，不能导出！", "错误:文件保存失败！"}));
  EXPECT_TRUE(Host.Calls.empty());
}

TEST_F(DzExportFlow, ABillPartedBySortingTakesATakenNameWithANumber) {
  std::vector<TLine> lines(3);
  lines[0].billid = "1", lines[0].ord = "1";
  lines[1].billid = "2", lines[1].ord = "1", lines[1].Djh = "XS-2";
  lines[2].billid = "1", lines[2].ord = "2";
  TFakeGrid g = LineGrid(lines);
  TDzExportResult r = Run(Options(TDzExportMode::Detail), g);
  EXPECT_EQ(r.Saved, 3);
  EXPECT_EQ(Entries(Base), (std::vector<String>{"购方甲XS-1" + Stamp + " (2).xml", "购方甲XS-1" + Stamp + ".xml",
                                                "购方甲XS-2" + Stamp + ".xml"}));
  ExpectAllValid(Base);
}

TEST_F(DzExportFlow, AFailedWriteMarksNothingOfItAndStops) {
  TFakeGrid g = ThreeBills();
  TDzExportResult r;
  {
    TFileFaults faults({{TFileStep::Write, ENOSPC, "XS-2"}});
    r = Run(Options(TDzExportMode::Detail), g);
    EXPECT_EQ(faults.Hits(), 1u);
  }
  EXPECT_TRUE(r.Failed);
  EXPECT_EQ(r.Saved, 1);
  // The first invoice stays saved and marked; the second left no file and
  // no temporary; the third was not tried.
  EXPECT_EQ(Entries(Base), std::vector<String>{"购方甲XS-1" + Stamp + ".xml"});
  EXPECT_EQ(Host.Calls, (std::vector<String>{"Vq_UpdateInvoceTag 1.1", "Vq_UpdateInvoceTag 1.2"}));
  ASSERT_EQ(UI.Boxes.size(), 1u);
  const String& box = UI.Boxes[0];
  EXPECT_EQ(box.substr(0, 5), "错误:");
  for (const String& part : {String("XS-2"), "购方甲XS-2" + Stamp + ".xml", Base, String("磁盘空间不足"),
                            String("在此之前已保存并标记了1张发票（单据XS-1）")})
    EXPECT_NE(box.find(part), String::npos) << GBKToUTF8(part) << " in " << GBKToUTF8(box);
}

// A mark that fails may have done its work in the host: the file stays
// (it was removed before, losing an invoice whose bills were marked), the
// message says which bills are in which state, and the journal keeps the
// invoice until its marks are sent again.
TEST_F(DzExportFlow, AFailedMarkKeepsTheFileTellsEachBillsStateAndIsFinishedLater) {
  TFakeGrid g = ThreeBills();
  const TDzJournal journal(Base + "/kpjournal");
  // The second invoice's first mark fails.
  Host.FailAt = 3;
  Source.RowsGrid = &g;
  TDzExportResult r = ::DzExport(Options(TDzExportMode::Detail), Source, Host, UI, &journal);
  EXPECT_TRUE(r.Failed);
  EXPECT_EQ(r.Saved, 1);
  // Every file of the export is written before the first mark; the
  // invoice after the failed one waits in the journal with it.
  EXPECT_EQ(Entries(Base), (std::vector<String>{"kpjournal", "kpjournal.lock", "购方甲XS-1" + Stamp + ".xml",
                                                "购方甲XS-2" + Stamp + ".xml",
                                                "乙 XS-3" + Stamp + ".xml"}));
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_EQ(UI.Boxes[0], "错误:发票文件“" + Base + "/购方甲XS-2" + Stamp +
                             ".xml”（单据XS-2）已经保存，但主程序把单据标记为已导出时出错：主程序报告“host down”。"
                             "标记结果不明：XS-2第1行。发票文件保留不动；下次打开本窗口或导出数据时，会把这张发票的单据"
                             "全部补做标记，不会重复开票。其后的1张发票（单据XS-3）的文件已经保存，单据尚未标记，同样会在"
                             "下次补做标记。在此之前已保存并标记了1张发票（单据XS-1）。");
  std::vector<TDzJournalEntry> left = journal.Load();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].File, Base + "/购方甲XS-2" + Stamp + ".xml");
  EXPECT_TRUE(left[0].Written);
  EXPECT_TRUE(left[0].Temp.empty());
  EXPECT_EQ(left[0].Database, "测试账套");
  EXPECT_EQ(left[0].Numbers, (std::vector<std::pair<Integer, String>>{{2, "XS-2"}}));
  EXPECT_EQ(left[0].Marks, (std::vector<TDzMark>{{true, 2, 1}}));
  EXPECT_EQ(left[1].File, Base + "/乙 XS-3" + Stamp + ".xml");
  EXPECT_EQ(left[1].Marks, (std::vector<TDzMark>{{true, 3, 1}}));

  // A later mark of one invoice: the marked, the unknown and the unsent.
  std::vector<TLine> lines(3);
  for (Integer i = 0; i < 3; ++i) lines[size_t(i)].ord = IntToStr(i + 1), lines[size_t(i)].PRec = IntToStr(i + 1);
  TFakeGrid one = LineGrid(lines);
  Host = TFakeHost();
  Host.FailAt = 2;
  UI.Boxes.clear();
  Source.RowsGrid = &one;
  ::DzExport(Options(TDzExportMode::Detail), Source, Host, UI);
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_NE(UI.Boxes[0].find("已标记：XS-1第1行。标记结果不明：XS-1第2行。尚未标记：XS-1第3行。"), String::npos)
      << GBKToUTF8(UI.Boxes[0]);

  // The next export finishes the journal first (the host works again),
  // says so, and does not export the finished invoice's rows a second
  // time even though this stale grid still offers them.
  Host = TFakeHost();
  UI.Boxes.clear();
  Source.RowsGrid = &g;
  for (const String& f : ListFiles(Base, "*.xml")) DeleteFile(Base + "/" + f);
  r = ::DzExport(Options(TDzExportMode::Detail), Source, Host, UI, &journal);
  EXPECT_FALSE(r.Failed);
  EXPECT_EQ(Host.Calls, (std::vector<String>{"Vq_UpdateInvoceTag 2.1", "Vq_UpdateInvoceTag 3.1",
                                             "Vq_UpdateInvoceTag 1.1", "Vq_UpdateInvoceTag 1.2"}));
  ASSERT_EQ(UI.Boxes.size(), 4u);
  EXPECT_EQ(UI.Boxes[0], "提示:上次导出时，有2张发票的文件已经保存，但单据没有全部标记为已导出；现已补做标记，"
                         "这些单据不会再次导出。它们是“" + Base + "/购方甲XS-2" + Stamp + ".xml”（单据XS-2）、“" +
                         Base + "/乙 XS-3" + Stamp + ".xml”（单据XS-3）。");
  EXPECT_EQ(UI.Boxes[1], "错误:第3行的单据已在发票文件“" + Base + "/购方甲XS-2" + Stamp + ".xml”中导出，不能再次导出！");
  EXPECT_EQ(UI.Boxes[2], "错误:第4行的单据已在发票文件“" + Base + "/乙 XS-3" + Stamp + ".xml”中导出，不能再次导出！");
  EXPECT_EQ(UI.Boxes[3], "提示:文件保存成功！");
  EXPECT_EQ(r.Saved, 1);
  EXPECT_FALSE(FileExists(journal.FileName()));
}

// A crash between a file and its marks (simulated by the journal such an
// export leaves): the file's bills are marked when the journal is
// finished, and a file that was never written is forgotten.
TEST_F(DzExportFlow, AnExportCutShortIsFinishedWithoutASecondInvoice) {
  const TDzJournal journal(Base + "/kpjournal");
  const String written = Base + "/购方甲XS-1" + Stamp + ".xml";
  ASSERT_TRUE(WriteNewFileText(written, "<Kp/>"));
  TDzJournalEntry cut;  // entered, the file written, the process gone
  cut.File = written;
  cut.Bills = "XS-1";
  cut.Marks = {{true, 1, 1}, {true, 1, 2}};
  TDzJournalEntry never = cut;  // entered, killed before the write
  never.File = Base + "/never.xml";
  never.Bills = "XS-3";
  never.Marks = {{true, 3, 1}};
  journal.Save({cut, never});
  EXPECT_EQ(journal.Load(), (std::vector<TDzJournalEntry>{cut, never}));

  // The host still fails: the entry stays, and says so.
  Host.FailAt = 1;
  TDzJournalFinish f = DzFinishJournal(journal, Host, UI, String());
  EXPECT_EQ(f.Left, 1);
  EXPECT_EQ(f.Dropped, 1);
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_NE(UI.Boxes[0].find("补做标记又失败了：主程序报告“host down”"), String::npos) << GBKToUTF8(UI.Boxes[0]);
  EXPECT_EQ(journal.Load(), std::vector<TDzJournalEntry>{cut});

  // An export of the same rows meanwhile (the host still refuses bill 1):
  // the rows in the kept invoice are refused; the others go out.
  struct TRefusingBill1 : TFakeHost {
    void UpdateInvoceTag(Integer billid, Integer ord) override {
      if (billid == 1) throw EHostCallError("host down");
      TFakeHost::UpdateInvoceTag(billid, ord);
    }
  } refusing;
  UI.Boxes.clear();
  TFakeGrid g = ThreeBills();
  Source.RowsGrid = &g;
  TDzExportResult r = ::DzExport(Options(TDzExportMode::Detail), Source, refusing, UI, &journal);
  EXPECT_EQ(r.Saved, 2);
  EXPECT_EQ(refusing.Calls, (std::vector<String>{"Vq_UpdateInvoceTag 2.1", "Vq_UpdateInvoceTag 3.1"}));
  EXPECT_EQ(std::count_if(UI.Boxes.begin(), UI.Boxes.end(),
                          [](const String& b) { return b.find("已在发票文件") != String::npos; }),
            2);
  EXPECT_EQ(journal.Load(), std::vector<TDzJournalEntry>{cut});

  // The host back: the entry is finished and the journal goes.
  Host = TFakeHost();
  UI.Boxes.clear();
  f = DzFinishJournal(journal, Host, UI, String());
  EXPECT_EQ(f.Finished, 1);
  EXPECT_EQ(Host.Calls, (std::vector<String>{"Vq_UpdateInvoceTag 1.1", "Vq_UpdateInvoceTag 1.2"}));
  EXPECT_FALSE(FileExists(journal.FileName()));
  EXPECT_TRUE(FileExists(written));

  // A journal this program did not write is put aside and named.
  ASSERT_TRUE(WriteNewFileText(journal.FileName(), "KpJournal\nentry\nfile=x\n"));
  UI.Boxes.clear();
  f = DzFinishJournal(journal, Host, UI, String());
  EXPECT_EQ(f.Left, 1);
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_NE(UI.Boxes[0].find("已损坏"), String::npos) << GBKToUTF8(UI.Boxes[0]);
  EXPECT_FALSE(FileExists(journal.FileName()));
}

TEST_F(DzExportFlow, WholeBillsReadTheirLinesAfterTheFormPreparedThem) {
  std::vector<TBill> bills(3);
  bills[0].billid = "2", bills[0].Djh = "XS-1";
  bills[1].billid = "12", bills[1].Djh = "XS-10";
  bills[2].billid = "13", bills[2].Djh = "XS-11", bills[2].gx = "0";
  std::vector<TLine> lines(3);
  lines[0].billid = "12", lines[0].Djh = "XS-10";
  lines[1].billid = "2", lines[1].Djh = "XS-1";
  lines[2].billid = "13", lines[2].Djh = "XS-11";
  TFakeGrid b = BillGrid(bills), l = LineGrid(lines);
  TDzExportOptions o = Options(TDzExportMode::WholeBill);
  o.MergeByBuyer = true;
  TDzExportResult r = Run(o, b, &l);
  EXPECT_EQ(r.Saved, 1);
  EXPECT_EQ(Host.Calls, (std::vector<String>{"Vq_UpdateFlag 2", "Vq_UpdateFlag 12"}));
  ASSERT_EQ(r.Files.size(), 1u);
  String xml = ReadFileText(r.Files[0]);
  EXPECT_NE(xml.find("<Djh>XS-1,XS-10</Djh>"), String::npos);
  EXPECT_NE(xml.find("<Bz>XS-1,XS-10</Bz>"), String::npos);
  EXPECT_EQ(r.Files[0], Base + "/购方甲XS-10" + Stamp + ".xml");
  ExpectAllValid(Base);
}

TEST_F(DzExportFlow, AGridGuardOrAMissingColumnEndsTheExportBeforeAnyFile) {
  TFakeGrid g = ThreeBills();
  g.GuardRow = 2;
  EXPECT_THROW(Run(Options(TDzExportMode::Detail), g), Exception);
  EXPECT_TRUE(Entries(Base).empty());
  EXPECT_TRUE(Host.Calls.empty());

  g.GuardRow = -1;
  g.Fields[size_t(g.Col("PRec"))] = "ptypeid";
  TDzExportResult r = Run(Options(TDzExportMode::Detail), g);
  EXPECT_TRUE(r.Failed);
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_NE(UI.Boxes[0].find("“PRec”"), String::npos);
  EXPECT_TRUE(Entries(Base).empty());
}

TEST_F(DzExportFlow, AReadOnlyFolderIsRefusedWithNothingMarked) {
  ASSERT_TRUE(CreateDir(Base + "/ro"));
  ASSERT_EQ(chmod(GBKToUTF8(Base + "/ro").c_str(), 0555), 0);
  TFakeGrid g = ThreeBills();
  TDzExportOptions o = Options(TDzExportMode::Detail);
  o.AutoPath = Base + "/ro";
  EXPECT_EXIT(
      {
        testsupport::DropRootPrivileges();
        TDzExportResult r = Run(o, g);
        bool named = UI.Boxes.size() == 1 && UI.Boxes[0].find(Base + "/ro") != String::npos &&
                     UI.Boxes[0].find("XS-1") != String::npos;
        _exit(r.Failed && r.Saved == 0 && Host.Calls.empty() && named ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_TRUE(Entries(Base + "/ro").empty());

  // The manual folder's dated sub-folder cannot be made either.
  o.Target = TDzTarget::Manual;
  o.HandPath = Base + "/ro";
  EXPECT_EXIT(
      {
        testsupport::DropRootPrivileges();
        TDzExportResult r = Run(o, g);
        _exit(r.Failed && Host.Calls.empty() && UI.Boxes.size() == 1 &&
                      UI.Boxes[0].find("2026-12") != String::npos
                  ? 0
                  : 1);
      },
      testing::ExitedWithCode(0), "");
}
