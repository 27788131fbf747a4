// The export form's "导出数据" end to end against the host stand-in: ticks
// made with the mouse, files checked by the invoicing client's stand-in,
// marks seen in the host's tables, the client's results written back into
// the bills' summaries, and the form closing over a data folder it cannot
// write.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <set>
#include <sstream>

#include "host/invoicer/InvoiceCheck.h"
#include "host/invoicer/Invoicer.h"
#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/sys/SysLayer.h"
#include "platform/testsupport/Unprivileged.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Raster.h"
#include "platform/ui/ShellApi.h"
#include "platform/ui/StdCtrls.h"
#include "taxexport/tests/FormsFixture.h"
#include "taxexport/uPtypeDz.h"

using namespace formtest;

namespace {

class PtypeDzExport : public HostFormInputTest {
 protected:
  void SetUp() override {
    HostFormTest::SetUp();
    static int run = 0;
    Base = GetTempDir() + "kelo-dzform-" + IntToStr(getpid()) + "-" + IntToStr(++run);
    ASSERT_TRUE(ForceDirectories(Base + "/out"));
    ASSERT_TRUE(ForceDirectories(Base + "/results"));
    DeleteFile(TPtypeDz::ConfigFileName());
  }
  void TearDown() override {
    Form.reset();
    DeleteFile(TPtypeDz::ConfigFileName());
    std::system(("chmod -R u+w '" + GBKToUTF8(Base) + "' 2>/dev/null; rm -rf '" + GBKToUTF8(Base) + "'").c_str());
    HostFormTest::TearDown();
  }
  TPtypeDz* Open() {
    Form.reset(Create<TPtypeDz>(nullptr));
    Form->Show();
    Application->ProcessMessages();
    return Form.get();
  }
  // Folders by the browser, version typed, automatic target, lines mode.
  void Prepare(TPtypeDz* f) {
    TFolderDialogAnswers folders({Base + "/out", Base + "/results"});
    Click(f->btnauto);
    Click(f->Button2);
    Click(f->RadAuto);
    Click(f->edtcode);
    Type("33.0");
    Click(f->Rg_Create->Buttons(1));
  }
  // Two lines of two bills of one buyer with tax number and tax codes.
  std::pair<Integer, Integer> TwoBillsOfOneBuyer(TVmRkBandGrid* g) {
    const Integer n = g->GetDataRowCount();
    for (Integer a = 0; a < n; ++a)
      for (Integer b = a + 1; b < n; ++b) {
        auto ok = [&](Integer r) {
          return !g->GetColStrText("Gfsh", r).empty() && !g->GetColStrText("ssflbm", r).empty();
        };
        if (ok(a) && ok(b) && g->GetColIntValue("BRec", a) == g->GetColIntValue("BRec", b) &&
            g->GetColIntValue("billid", a) != g->GetColIntValue("billid", b))
          return {a, b};
      }
    return {-1, -1};
  }
  // Temporaries left in a folder.
  static Integer Entries(const String& dir) {
    Integer n = 0;
    for (const String& name : ListFiles(dir, "*"))
      if (name.find(".new") != String::npos || name.find(".tmp") != String::npos) ++n;
    return n;
  }
  Integer Count(const String& sql) { return VarToInt(Db.Query(sql).Records.at(0).at(0)); }
  static Integer VarToInt(const Variant& v) { return Integer(v.AsDouble()); }

  String Base;
  TCustomForm* InputForm() override { return Form.get(); }
  TOwned<TPtypeDz> Form;
};

}  // namespace

TEST_F(PtypeDzExport, TickedLinesOfOneBuyerBecomeOneValidFileAndLeaveTheQuery) {
  TPtypeDz* f = Open();
  Prepare(f);
  Click(f->Chk_HB);
  TVmRkBandGrid* g = f->DetailGrid;
  auto [a, b] = TwoBillsOfOneBuyer(g);
  ASSERT_GE(a, 0);
  const String billA = g->GetColStrValue("Djh", a), billB = g->GetColStrValue("Djh", b);
  const Integer idA = g->GetColIntValue("billid", a), ordA = g->GetColIntValue("ord", a);
  const Integer idB = g->GetColIntValue("billid", b), ordB = g->GetColIntValue("ord", b);
  const Integer rowsBefore = g->GetDataRowCount();
  ClickTick(g, a);
  ClickTick(g, b);
  ASSERT_EQ(f->Lb_Rows->Caption(), "2");
  ScreenLines();
  Click(f->btnSave);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{U("MessageBox [提示] 文件保存成功！")});
  const std::vector<String> files = ListFiles(Base + "/out", "*.xml");
  ASSERT_EQ(files.size(), 1u);
  std::vector<uint8_t> bytes = ReadFileBytes(Base + "/out/" + files[0]);
  TInvoiceCheck check = CheckInvoice(std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(check.Valid) << GBKToUTF8(check.Error);
  std::set<String> bills;
  for (size_t i = 0, j; i <= check.Bills.size(); i = j + 1) {
    j = check.Bills.find(',', i);
    if (j == String::npos) j = check.Bills.size();
    bills.insert(check.Bills.substr(i, j - i));
  }
  EXPECT_EQ(bills, (std::set<String>{billA, billB}));
  // Both lines are marked in the host, and the reload no longer shows them.
  EXPECT_EQ(Count("select count(*) from BillDetail where InvoiceTag <> 0 and ((billid = " + IntToStr(idA) +
                  " and ord = " + IntToStr(ordA) + ") or (billid = " + IntToStr(idB) + " and ord = " + IntToStr(ordB) +
                  "))"),
            2);
  EXPECT_EQ(g->GetDataRowCount(), rowsBefore - 2);
  EXPECT_EQ(f->Lb_Rows->Caption(), "");

  // The client issues the invoice; the next "导出数据" writes its result into
  // both bills' summaries before it looks at ticks, and files the result.
  std::ostringstream out, err;
  ASSERT_EQ(InvoicerMain({GBKToUTF8(Base + "/out"), GBKToUTF8(Base + "/results")}, out, err), 0) << err.str();
  ASSERT_EQ(ListFiles(Base + "/results", "*.TXT").size(), 1u);
  Click(f->btnSave);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{});
  for (const String& bill : {billA, billB}) {
    const String summary = VarToStr(Db.Query("select Summary from BillIndex where BillCode = ?1", {Variant(bill)})
                                        .Records.at(0)
                                        .at(0));
    EXPECT_NE(summary.find("开具结果"), String::npos) << GBKToUTF8(bill) << " " << GBKToUTF8(summary);
  }
  EXPECT_EQ(ListFiles(Base + "/results", "*.TXT").size(), 0u);
  EXPECT_EQ(ListFiles(Base + "/results/Done", "*.TXT").size(), 1u);
}

TEST_F(PtypeDzExport, ChecksBeforeExportingAndAFailedReloadIsNamedAsSuch) {
  TPtypeDz* f = Open();
  // No version: its message, the focus on the field, nothing written.
  Click(f->btnSave);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{U("MessageBox [提示] 税收分类编码表版本号不能为空！")});
  EXPECT_TRUE(f->edtcode->Focused());
  Prepare(f);
  // Nothing ticked: no message, no file.
  Click(f->btnSave);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{});
  EXPECT_EQ(ListFiles(Base + "/out", "*.xml").size(), 0u);

  // A reload that fails after the file was saved has its own error (with
  // every bill shown the export asks the host nothing before it).
  Click(f->chk1);
  TVmRkBandGrid* g = f->DetailGrid;
  auto [a, b] = TwoBillsOfOneBuyer(g);
  ASSERT_GE(a, 0);
  ClickTick(g, a);
  Db.Execute("alter table SaleBillType rename to SaleBillType_gone");
  Click(f->btnSave);
  const std::vector<std::string> lines = ScreenLines();
  EXPECT_EQ(ListFiles(Base + "/out", "*.xml").size(), 1u);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), U("ErrorBox [错误] 文件保存失败！")), 0);
  EXPECT_NE(lines.back().find(U("重新查询单据失败")), std::string::npos) << lines.back();
}

TEST_F(PtypeDzExport, AReadOnlyDataFolderOnCloseIsReportedAndTheFormCloses) {
  const std::string folder = OsFileName(DataPath());
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  EXPECT_EXIT(
      {
        testsupport::DropRootPrivileges();
        Open();
        Form.reset();
        const std::vector<std::string> lines = ScreenLines();
        const bool reported =
            lines.size() == 1 &&
            lines[0] == U("ErrorBox [错误] 设置文件“") + GBKToUTF8(TPtypeDz::ConfigFileName()) +
                            U("”未能保存：没有写入或读取的权限。请让管理员给该文件夹读写权限后再试。本次修改的设置没有保存。");
        _exit(reported && !FileExists(TPtypeDz::ConfigFileName()) && Entries(DataPath()) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  chmod(folder.c_str(), 0755);
}

// A price of eight decimals and its tax-inclusive price reach the file as
// the host holds them, not as the grid shows them: without the tax option
// Dj is the price itself; with it, Dj comes from the numeric tax-inclusive
// price, and Je = Sl x Dj to the cent either way.
TEST_F(PtypeDzExport, PricesOfEightDecimalsReachTheFileAsValues) {
  Db.Execute("update BillDetail set Qty = 1000, Price = 1.23456789, Total = 1234.57, TaxPrice = 1.395061716, "
             "TaxTotal = 1395.06 where billid = (select billid from BillIndex where BillCode = 'XS-2') and ord = 1");
  for (bool tax : {false, true}) {
    SCOPED_TRACE(tax);
    Db.Execute("update BillDetail set InvoiceTag = 0");
    TPtypeDz* f = Open();
    Prepare(f);
    if (tax) {
      Click(f->Chk_Tax);
      Click(f->Edt_Tax);
      Type("13");
    }
    TVmRkBandGrid* g = f->DetailGrid;
    Integer row = -1;
    for (Integer r = 0; r < g->GetDataRowCount() && row < 0; ++r)
      if (g->GetColStrValue("Djh", r) == "XS-2" && g->GetColIntValue("ord", r) == 1) row = r;
    ASSERT_GE(row, 0);
    ClickTick(g, row);
    Click(f->btnSave);
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{U("MessageBox [提示] 文件保存成功！")});
    const std::vector<String> files = ListFiles(Base + "/out", "*.xml");
    ASSERT_EQ(files.size(), 1u);
    const String xml = ReadFileText(Base + "/out/" + files[0]);
    if (!tax) {
      EXPECT_NE(xml.find("<Dj>1.23456789</Dj><Sl>1000</Sl><Je>1234.57</Je>"), String::npos) << GBKToUTF8(xml);
    } else {
      EXPECT_NE(xml.find("<Dj>1.23456789026549</Dj><Sl>1000</Sl><Je>1234.5679</Je><Slv>0.13</Slv>"), String::npos)
          << GBKToUTF8(xml);
    }
    std::vector<uint8_t> bytes = ReadFileBytes(Base + "/out/" + files[0]);
    TInvoiceCheck check = CheckInvoice(std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(check.Valid) << GBKToUTF8(check.Error);
    DeleteFile(Base + "/out/" + files[0]);
    Form.reset();
    DeleteFile(TPtypeDz::ConfigFileName());
  }
}

// A buyer whose name GBK cannot spell is refused by row and column, not
// exported with "?" in its name (nor a file name starting with blanks);
// a real "?" in a name is a character like any other, and so is the euro
// sign, GBK's one single byte past ASCII (0x80): its invoice is written,
// read by the client, issued and its result written back.
TEST_F(PtypeDzExport, ANameOutsideGbkIsRefusedNotWrittenAsQuestionMarks) {
  struct TCase {
    const char* what;
    std::string name;  // as the host holds it (UTF-8)
    bool lost;
    String fileStart, gfmc;  // GBK
  } cases[] = {
      {"Hangul and an emoji", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x95\xBD\xEA\xB5\xAD\xF0\x9F\x98\x80", true, "", ""},
      {"a real question mark", "A?B", false, "A B", "A?B"},
      {"the euro sign", GBKToUTF8("\x80" "5药房"), false, "\x80" "5药房", "\x80" "5药房"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(sqlite3_exec(Db.Handle(),
                           ("update btype set FullName = '" + c.name +
                            "' where typeid = (select btypeid from BillIndex where BillCode = 'XS-2')")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    Db.Execute("update BillDetail set InvoiceTag = 0");
    Db.Execute("update BillIndex set Summary = '' where BillCode = 'XS-2'");
    TPtypeDz* f = Open();
    Prepare(f);
    TVmRkBandGrid* g = f->DetailGrid;
    Integer row = -1;
    for (Integer r = 0; r < g->GetDataRowCount() && row < 0; ++r)
      if (g->GetColStrValue("Djh", r) == "XS-2" && g->GetColIntValue("ord", r) == 1) row = r;
    ASSERT_GE(row, 0);
    ClickTick(g, row);
    ScreenLines();
    Click(f->btnSave);
    const std::vector<String> files = ListFiles(Base + "/out", "*.xml");
    if (c.lost) {
      EXPECT_EQ(ScreenLines(),
                (std::vector<std::string>{
                    GBKToUTF8("ErrorBox [错误] 第" + IntToStr(row + 1) +
                              "行，购方名称（Gfmc）中有GBK编码不能表示的字符（表格中显示为“?”），不能导出！请在主程序中改"
                              "正后再导出。"),
                    U("ErrorBox [错误] 文件保存失败！")}));
      EXPECT_TRUE(files.empty());
      EXPECT_EQ(Count("select count(*) from BillDetail where InvoiceTag <> 0"), 0);
    } else {
      EXPECT_EQ(ScreenLines(), std::vector<std::string>{U("MessageBox [提示] 文件保存成功！")});
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(files[0].rfind(c.fileStart, 0), 0u) << GBKToUTF8(files[0]);
      const std::vector<uint8_t> bytes = ReadFileBytes(Base + "/out/" + files[0]);
      const std::string xml(bytes.begin(), bytes.end());
      EXPECT_NE(xml.find("<Gfmc>" + c.gfmc + "</Gfmc>"), std::string::npos) << GBKToUTF8(xml);
      const TInvoiceCheck check = CheckInvoice(xml);
      EXPECT_TRUE(check.Valid) << GBKToUTF8(check.Error);
      // The client issues it; the next export writes its result back.
      std::ostringstream out, err;
      EXPECT_EQ(InvoicerMain({GBKToUTF8(Base + "/out"), GBKToUTF8(Base + "/results")}, out, err), 0) << err.str();
      Click(f->btnSave);
      EXPECT_EQ(ScreenLines(), std::vector<std::string>{});
      const String summary =
          VarToStr(Db.Query("select Summary from BillIndex where BillCode = 'XS-2'").Records.at(0).at(0));
      EXPECT_NE(summary.find("开具结果"), String::npos) << GBKToUTF8(summary);
      EXPECT_TRUE(ListFiles(Base + "/results", "*.TXT").empty());
    }
    Form.reset();
    DeleteFile(TPtypeDz::ConfigFileName());
  }
}


namespace {

// What the form shows at each mark the host receives: the progress line
// and the screen cursor.
struct TDzProgressSeen {
  TPtypeDz* Form = nullptr;
  std::vector<String> Lines;
  std::vector<TCursor> Cursors;
};
TDzProgressSeen* gDzProgressSeen = nullptr;

Integer DzProgressRecordingMark(THostDatabase& db, TProcCall& call) {
  gDzProgressSeen->Lines.push_back(gDzProgressSeen->Form->Lb_Progress->Caption());
  gDzProgressSeen->Cursors.push_back(Screen->Cursor());
  db.Execute("update BillDetail set InvoiceTag = 1 where billid = ?1 and ord = ?2",
             {call.Param("@billid"), call.Param("@ord")});
  return 0;
}

}  // namespace

// The export shows the hourglass from the click to its last box, and its
// progress line counts the files written and the marks sent as the host
// receives them; the line keeps the final count, and the box is read
// with the ordinary cursor.
TEST_F(PtypeDzExport, TheExportShowsItsProgressAndTheHourglassUntilItsLastBox) {
  TPtypeDz* f = Open();
  Prepare(f);
  TVmRkBandGrid* g = f->DetailGrid;
  std::vector<Integer> rows;
  for (Integer r = 0; r < g->GetDataRowCount() && rows.size() < 3; ++r)
    if (!g->GetColStrText("ssflbm", r).empty() && !g->GetColStrText("Gfsh", r).empty()) rows.push_back(r);
  ASSERT_EQ(rows.size(), 3u);
  for (Integer r : rows) ClickTick(g, r);
  TDzProgressSeen seen;
  seen.Form = f;
  gDzProgressSeen = &seen;
  Db.RegisterProc("Vq_UpdateInvoceTag", &DzProgressRecordingMark);
  std::vector<TCursor> boxCursors;
  KeloMsgBoxAnswerFn oldFn = nullptr;
  void* oldData = nullptr;
  Sys().SetMessageBoxAnswerer(
      [](void* data, const KeloMsgBoxRecord*) -> int32_t {
        static_cast<std::vector<TCursor>*>(data)->push_back(::Screen->Cursor());
        return 0;
      },
      &boxCursors, &oldFn, &oldData);
  ScreenLines();
  Click(f->btnSave);
  Sys().SetMessageBoxAnswerer(oldFn, oldData, nullptr, nullptr);
  gDzProgressSeen = nullptr;
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{U("MessageBox [提示] 文件保存成功！")});
  const Integer files = Integer(ListFiles(Base + "/out", "*.xml").size());
  ASSERT_GE(files, 1);
  ASSERT_EQ(seen.Lines.size(), 3u);
  for (size_t k = 0; k < seen.Lines.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(seen.Lines[k], Format("已写入发票文件%d/%d个，已标记%d/%d条", {files, files, Integer(k), Integer(3)}));
    EXPECT_EQ(seen.Cursors[k], crHourGlass);
  }
  EXPECT_EQ(f->Lb_Progress->Caption(), Format("已写入发票文件%d/%d个，已标记3/3条", {files, files}));
  EXPECT_EQ(::Screen->Cursor(), crDefault);
  EXPECT_EQ(boxCursors, std::vector<TCursor>{crDefault});
}

namespace {

// The progress line as the screen shows it at this moment (nothing pending
// painted first): the rightmost column of the line's area holding a dark
// pixel of text, -1 when none does.
Integer DzProgressInkedRight(TPtypeDz* f) {
  TLabel* l = f->Lb_Progress;
  const TPoint o = WindowOriginInSurface(l->Parent());
  const TRect area{o.X + l->Left(), o.Y + l->Top(), o.X + l->Left() + l->Width(), o.Y + l->Top() + l->Height()};
  const TRasterImage shot = RasterCopy(RetainedSurface(f), &area);
  Integer right = -1;
  for (Integer y = 0; y < shot.Height; ++y)
    for (Integer x = 0; x < shot.Width; ++x) {
      const uint32_t c = uint32_t(shot.Pixel(x, y));
      if ((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF) < 3 * 0x80) right = std::max(right, x);
    }
  return right;
}

}  // namespace

// The progress line says what the form is doing while the host answers:
// "正在查询…" during the detail export's re-query and any query, "正在重新
// 读取单据…" during the reload after the export's box, painted at once
// (the form does not return to the message loop meanwhile). The export's
// counts come back once the grids are read again and stay until the next
// query starts, which clears them.
TEST_F(PtypeDzExport, TheProgressLineSaysWhatIsBeingDoneAndTheNextQueryClearsIt) {
  SetRasterPainting(true);
  TPtypeDz* f = Open();
  Prepare(f);
  TVmRkBandGrid* g = f->DetailGrid;
  Integer ticked = 0;
  for (Integer r = 0; r < g->GetDataRowCount() && ticked < 2; ++r)
    if (!g->GetColStrText("ssflbm", r).empty() && !g->GetColStrText("Gfsh", r).empty()) {
      ClickTick(g, r);
      ++ticked;
    }
  ASSERT_EQ(ticked, 2);
  std::vector<String> lines;
  std::vector<Integer> inked;
  Main->OnQuery = [&] {
    lines.push_back(f->Lb_Progress->Caption());
    inked.push_back(DzProgressInkedRight(f));
  };
  ScreenLines();
  Click(f->btnSave);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{U("MessageBox [提示] 文件保存成功！")});
  const Integer files = Integer(ListFiles(Base + "/out", "*.xml").size());
  // The re-query before writing, then the bills and the lines read again.
  EXPECT_EQ(lines, (std::vector<String>{"正在查询…", "正在重新读取单据…", "正在重新读取单据…"}));
  ASSERT_EQ(inked.size(), 3u);
  EXPECT_GT(inked[0], 0);
  EXPECT_GT(inked[1], inked[0]);  // the longer text is on the screen
  const String counts = Format("已写入发票文件%d/%d个，已标记2/2条", {files, files});
  EXPECT_EQ(f->Lb_Progress->Caption(), counts);
  Application->ProcessMessages();
  const Integer countsInked = DzProgressInkedRight(f);
  EXPECT_GT(countsInked, 0);

  // The next query: the line says so, then is empty.
  lines.clear();
  inked.clear();
  Click(f->btnquery);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "正在查询…");
  EXPECT_LT(inked[0], countsInked);
  EXPECT_EQ(f->Lb_Progress->Caption(), "");
  Application->ProcessMessages();
  EXPECT_EQ(DzProgressInkedRight(f), -1);
  Main->OnQuery = nullptr;
  Form.reset();
  SetRasterPainting(false);
}

// A settings file that does not read whole (a line cut inside its name,
// NUL bytes, garbage) is set aside with its bytes, the user is told which
// settings it held went back to their defaults (or that it held lines
// that are no setting), and what did read is applied; closing writes a new
// file.
TEST_F(PtypeDzExport, ADamagedSettingsFileIsSetAsideAndTheDefaultsNamed) {
  const String saved =
      "HandPath=/a/out\r\nAutoPath=/a/auto\r\nHuiXiePath=/a/back\r\nfhpeo=张三\r\nskpeo=李四\r\nspbbh=33.0\r\n"
      "ssflbm=-1\r\nrgmode=1\r\nrgsource=0\r\nrgcreate=1\r\nedttax=13\r\nChk_Hb=1\r\nChk_Tax=1\r\n"
      "Chk_HBPRec=1\r\nHuiXieMode=1\r\n";
  const String unnamed = "文件中有不是任何设置的内容，已略过。";
  struct Case {
    const char* what;
    String bytes;
    String said;  // after the name it was set aside under
  } cases[] = {
      // A last line cut inside its name names no setting.
      {"cut inside edttax", saved.substr(0, 140), unnamed},
      {"NUL bytes", String(300, '\0'), unnamed},
      {"garbage", String("\x8f\x01zz=\xff\r\n\x81", 9) + "rgmode=7\r\n", unnamed},
      // Only what the file held and could not read is named.
      {"NUL bytes in a setting's line",
       saved.substr(0, saved.find("Chk_HBPRec=") + 11) + String(8, '\0') + "\r\nHuiXieMode=1",
       "以下设置已恢复为默认值：商品及价格相同进行合并。"},
      {"both", "HandPath=/a/out\r\nrgmode=" + String(1, '\0') + "\r\nspbbh\r\n",
       "以下设置已恢复为默认值：导入方式。" + unnamed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const String& n : ListFiles(DataPath(), "kpinfo.bad-*")) DeleteFile(DataPath() + "/" + n);
    WriteFileText(TPtypeDz::ConfigFileName(), c.bytes);
    ScreenLines();
    TPtypeDz* f = Open();
    const std::vector<String> aside = ListFiles(DataPath(), "kpinfo.bad-*");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFileText(DataPath() + "/" + aside[0]), c.bytes);
    EXPECT_FALSE(FileExists(TPtypeDz::ConfigFileName()));
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{U("MessageBox [提示] 设置文件“") +
                                                      GBKToUTF8(TPtypeDz::ConfigFileName()) +
                                                      U("”已损坏或不完整，原文件已另存为“") + GBKToUTF8(aside[0]) +
                                                      U("”。") + GBKToUTF8(c.said) + U("请检查并重新设置。")});
    // What read whole is shown.
    if (c.bytes[0] == 'H') {
      EXPECT_EQ(f->edtOut->Text(), "/a/out");
    }
    Form.reset();
    EXPECT_TRUE(FileExists(TPtypeDz::ConfigFileName()));
    DeleteFile(DataPath() + "/" + aside[0]);
  }
}

// Saving the settings: a temporary of its own (a "kpinfo.new" is someone
// else's), stale temporaries of the data folder removed, and a save the
// disk refuses told in Chinese with what to do.
TEST_F(PtypeDzExport, SettingsAreSavedThroughTheDurablePathAndFailuresSayWhy) {
  WriteFileText(DataPath() + "/kpinfo.new", "theirs");
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const String stale = DataPath() + "/.kelo-" + IntToStr(Integer(child)) + "-1.tmp";
  WriteFileText(stale, "left by a kill");
  Open();
  Form.reset();
  EXPECT_EQ(ReadFileText(DataPath() + "/kpinfo.new"), "theirs");
  EXPECT_FALSE(FileExists(stale));
  EXPECT_NE(ReadFileText(TPtypeDz::ConfigFileName()).find("Chk_Hb=0"), String::npos);
  DeleteFile(DataPath() + "/kpinfo.new");

  struct Case {
    TFileStep Step;
    int Error;
    const char* Told;
  } cases[] = {
      {TFileStep::Create, EROFS, "文件系统是只读的。请让管理员把该文件夹所在的磁盘改为可写后再试。"},
      {TFileStep::Write, ENOSPC, "磁盘空间不足。请清理磁盘空间后再试。"},
  };
  for (const Case& c : cases) {
    const String before = ReadFileText(TPtypeDz::ConfigFileName());
    Open();
    ScreenLines();
    {
      TFileFaults faults({{c.Step, c.Error, "kpinfo", 0, 0}});
      Form.reset();
    }
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{U("ErrorBox [错误] 设置文件“") +
                                                      GBKToUTF8(TPtypeDz::ConfigFileName()) + U("”未能保存：") +
                                                      U(c.Told) + U("本次修改的设置没有保存。")});
    EXPECT_EQ(ReadFileText(TPtypeDz::ConfigFileName()), before);
  }
}
