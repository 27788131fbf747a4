// The export end to end over stand-in grids, host and message boxes: the
// checks before it, the files it writes, the marks it sends, and what
// stays when a write or a mark fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/os/DurableFiles.h"
#include "platform/testsupport/Unprivileged.h"
#include "taxexport/tests/DzTestSupport.h"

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
  for (const String& part : {String("XS-2"), "购方甲XS-2" + Stamp + ".xml", Base, SysErrorMessage(ENOSPC)})
    EXPECT_NE(box.find(part), String::npos) << GBKToUTF8(part) << " in " << GBKToUTF8(box);
}

TEST_F(DzExportFlow, AFailedFirstMarkRemovesTheFileALaterOneKeepsItAndNamesTheRows) {
  // The second invoice's first mark fails: its file goes again.
  TFakeGrid g = ThreeBills();
  Host.FailAt = 3;
  TDzExportResult r = Run(Options(TDzExportMode::Detail), g);
  EXPECT_TRUE(r.Failed);
  EXPECT_EQ(r.Saved, 1);
  EXPECT_EQ(Entries(Base), std::vector<String>{"购方甲XS-1" + Stamp + ".xml"});
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_NE(UI.Boxes[0].find("host down"), String::npos);
  EXPECT_NE(UI.Boxes[0].find("removed"), String::npos);

  // The first invoice's second mark fails: the file stays, the unmarked
  // line is named.
  TearDown();
  SetUp();
  Host = TFakeHost();
  UI.Boxes.clear();
  Host.FailAt = 2;
  r = Run(Options(TDzExportMode::Detail), g);
  EXPECT_EQ(r.Saved, 0);
  EXPECT_EQ(Entries(Base), std::vector<String>{"购方甲XS-1" + Stamp + ".xml"});
  EXPECT_EQ(Host.Calls, std::vector<String>{"Vq_UpdateInvoceTag 1.1"});
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_NE(UI.Boxes[0].find("kept"), String::npos);
  EXPECT_NE(UI.Boxes[0].find(": 1.2."), String::npos) << GBKToUTF8(UI.Boxes[0]);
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
  EXPECT_NE(UI.Boxes[0].find("\"PRec\""), String::npos);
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
