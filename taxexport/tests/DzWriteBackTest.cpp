// The import of the invoicing client's result files: cuts, decoding, the
// order of updates and moves, and what stays when something fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "platform/os/DurableFiles.h"
#include "platform/testsupport/Unprivileged.h"
#include "taxexport/tests/DzTestSupport.h"
#include "taxexport/uPtypeDzWriteBack.h"

using namespace dztest;

namespace {

class DzWriteBack : public TDzFolderTest {
 protected:
  void Put(const std::string& nativeName, const std::string& bytes) {
    std::ofstream f(GBKToUTF8(Base) + "/" + nativeName, std::ios::binary);
    f << bytes;
  }
  // Entries of the folder and of Done, natively named, as "name" and
  // "Done/name".
  std::vector<std::string> Listing() {
    std::vector<std::string> out;
    for (const std::string& e : Native(""))
      if (e != "Done" && e != "Failed") out.push_back(e);
    for (const std::string& e : Native("/Done")) out.push_back("Done/" + e);
    for (const std::string& e : Native("/Failed")) out.push_back("Failed/" + e);
    return out;
  }
  // The folder's entries by their own names (a name GBK cannot spell too).
  std::vector<std::string> Native(const std::string& sub) {
    std::vector<std::string> out;
    DIR* d = opendir((GBKToUTF8(Base) + sub).c_str());
    if (!d) return out;
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
  }
  TFakeHost Host;
};

const std::string Good = "[澄星开票结果]\r\n单据号:XS-1,XS-10,开具结果:成功 发票号码:00000001\r\n";

using Names = std::vector<std::string>;

}  // namespace

TEST(DzWriteBackParts, SplitAndCutTables) {
  struct TSplit {
    String text;
    std::vector<String> pieces;
  };
  const TSplit splits[] = {{"", {""}}, {"a", {"a"}}, {"a,b", {"a", "b"}}, {",a,", {"", "a", ""}}, {"a,,b", {"a", "", "b"}}};
  for (const auto& c : splits) EXPECT_EQ(split(c.text, ","), c.pieces) << c.text;

  struct TCut {
    String content, head, bills, result;
  };
  const TCut cuts[] = {
      {"[头]文字单据号:XS-1,XS-2,开具结果:成功", "[头]", "XS-1,XS-2", "开具结果:成功"},
      {",,单据号:,XS-1,开具结果:x]", ",,单据号:,XS-1,开具结果:x]", "XS-1", "开具结果:x]"},
      {"[头]单据号:XS-1 开具结果", "[头]", "", "开具结果"},  // no ",开具结果": no bills
      {"[头]单据号:,开具结果:失败", "[头]", "", "开具结果:失败"},
      {"no bracket 单据号:XS-1,开具结果:成功", "", "", ""},
      {"", "", "", ""},
      // "]" as the trail byte of a GBK character is no bracket.
      {"\x81]单据号:A,开具结果:ok]", "\x81]单据号:A,开具结果:ok]", "A", "开具结果:ok]"},
  };
  for (const auto& c : cuts) {
    TDzResultContent r = DzCutResult(c.content);
    EXPECT_EQ(r.Head, c.head) << GBKToUTF8(c.content);
    EXPECT_EQ(r.Bills, c.bills) << GBKToUTF8(c.content);
    EXPECT_EQ(r.Result, c.result) << GBKToUTF8(c.content);
  }
}

TEST(DzWriteBackParts, DecodingTable) {
  const String gbk = "[结果]\r\n单据号:A";
  const std::string utf8 = GBKToUTF8(gbk);
  std::u16string w = GBKToWide(gbk);
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char16_t c : w) {
    le += char(c & 0xFF), le += char(c >> 8);
    be += char(c >> 8), be += char(c & 0xFF);
  }
  struct TCase {
    const char* what;
    std::string bytes;
    bool ok;
    String content;
  };
  const TCase cases[] = {
      {"GBK", gbk, true, "[结果]单据号:A"},
      {"UTF-8", utf8, true, "[结果]单据号:A"},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8, true, "[结果]单据号:A"},
      {"UTF-16 LE", le, true, "[结果]单据号:A"},
      {"UTF-16 BE", be, true, "[结果]单据号:A"},
      {"ASCII", "[r]\n", true, "[r]"},
      // GBK's one single byte past ASCII, the euro sign.
      {"GBK with the euro sign", "[结果]\r\n单据号:\x80" "1", true, "[结果]单据号:\x80" "1"},
      {"UTF-8 with the euro sign", GBKToUTF8("[结果]\r\n单据号:\x80" "1"), true, "[结果]单据号:\x80" "1"},
      {"empty", "", true, ""},
      {"invalid in both", "\xFF\xFF\x80", false, ""},
      {"cut UTF-16", "\xFF\xFE\x41", false, ""},
      {"lone surrogate", std::string("\xFF\xFE\x00\xD8\x41\x00", 6), false, ""},
      {"bad UTF-8 after the mark", "\xEF\xBB\xBF\xC3", false, ""},
  };
  for (const auto& c : cases) {
    String content;
    EXPECT_EQ(DzDecodeResult(c.bytes, content), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(content, c.content) << c.what;
    }
  }
}

TEST_F(DzWriteBack, FilesGoInNameOrderEachMovedAfterItsUpdate) {
  Put("b.TXT", Good);
  Put("a.txt", "[澄星开票结果]单据号:XS-2,开具结果:失败：第3行：bad");
  Put("c.TXT", "没有标记的文字");   // no markers: moved, nothing written
  Put("d.TXT", "");                 // empty: the same
  Put("e.xml", Good);               // not a result file
  ASSERT_TRUE(CreateDir(Base + "/x.TXT"));  // a folder is no file
  Put(GBKToUTF8("发票") + "\xF0\x9F\x98\x80.TXT", Good);  // a name GBK cannot spell
  std::string big(10 << 20, 'x');
  Put("f.TXT", "[头]" + big + "单据号:XS-3,开具结果:成功");
  TDzWriteBackResult r = ::DzWriteBack(Base, 1, Host);
  EXPECT_EQ(r.Files, 6);
  EXPECT_EQ(r.Updates, 4);
  ASSERT_EQ(Host.Calls.size(), 4u);
  EXPECT_EQ(Host.Calls[0], "Vq_UpdateBillIndexInfo XS-2 1 [澄星开票结果]开具结果:失败：第3行：bad");
  EXPECT_EQ(Host.Calls[1], "Vq_UpdateBillIndexInfo XS-1,XS-10 1 [澄星开票结果]开具结果:成功 发票号码:00000001");
  EXPECT_EQ(Host.Calls[2], "Vq_UpdateBillIndexInfo XS-3 1 [头]开具结果:成功");
  EXPECT_EQ(Listing(), (Names{"e.xml", "x.TXT", "Done/a.txt", "Done/b.TXT", "Done/c.TXT", "Done/d.TXT", "Done/f.TXT",
                          "Done/" + GBKToUTF8("发票") + "\xF0\x9F\x98\x80.TXT"}));
}

TEST_F(DzWriteBack, TheHostFailingOnTheSecondKeepsItAndTheRest) {
  Put("1.TXT", Good);
  Put("2.TXT", Good);
  Put("3.TXT", Good);
  Host.FailAt = 2;
  try {
    ::DzWriteBack(Base, 0, Host);
    FAIL();
  } catch (const EDzWriteBackError& e) {
    // Named, with the host's words, in whole sentences of the form's language.
    EXPECT_EQ(e.Message(), "结果文件“2.TXT”的开票结果未能写入单据XS-1,XS-10：主程序报告“host down”。"
                           "它和其后的结果文件留在回写文件夹中，下次导出时再导入。");
  }
  EXPECT_EQ(Listing(), (Names{"2.TXT", "3.TXT", "Done/1.TXT"}));
}

// What can never be imported goes aside into Failed, named with its
// reason, and the files after it are imported: bytes that are no text, a
// bill the host does not hold, a bill number holding ",". A name taken in
// Failed gets a number.
TEST_F(DzWriteBack, FilesThatCanNeverBeImportedGoAsideAndTheRestGoOn) {
  ASSERT_TRUE(CreateDir(Base + "/Failed"));
  Put("Failed/0.TXT", "an earlier one");
  Put("0.TXT", "\xFF\xFF\xFF");
  Put("1.TXT", "[澄星开票结果]单据号:XS-404,开具结果:成功");
  Put("2.TXT", "[澄星开票结果]单据号:XS,1,开具结果:成功");
  Put("3.TXT", Good);
  Host.Unknown = {"XS-404", "XS", "1"};
  TDzWriteBackResult r = ::DzWriteBack(Base, 0, Host);
  EXPECT_EQ(r.Files, 1);
  EXPECT_EQ(r.Updates, 1);
  EXPECT_EQ(r.SetAside, (std::vector<String>{"0 (2).TXT", "1.TXT", "2.TXT"}));
  EXPECT_EQ(Listing(), (Names{"Done/3.TXT", "Failed/0 (2).TXT", "Failed/0.TXT", "Failed/1.TXT", "Failed/2.TXT"}));
  ASSERT_EQ(r.Problems.size(), 3u);
  // Named as it is now: Failed held a file of its name.
  EXPECT_EQ(r.Problems[0], "结果文件“0.TXT”既不是GBK文本，也不是UTF-8或UTF-16文本，无法导入，已移到回写文件夹的“Failed”"
                           "文件夹中，因其中已有同名文件，改名为“0 (2).TXT”，请核对后处理；其余结果文件照常导入。");
  EXPECT_EQ(r.Problems[1], "结果文件“1.TXT”中的单据XS-404在主程序中不存在（主程序报告“no bill numbered XS-404”），"
                           "开票结果无法写回，已移到回写文件夹的“Failed”文件夹中，请核对后处理；其余结果文件照常导入。");
  EXPECT_NE(r.Problems[2].find("单据XS、1在主程序中不存在"), String::npos) << GBKToUTF8(r.Problems[2]);

  // The export's view: each set-aside file one error box, and it runs.
  Put("4.TXT", "\xFF");
  TFakeUI ui;
  EXPECT_TRUE(DzImportResults(Base, 0, Host, ui));
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_EQ(ui.Boxes[0].rfind("错误:结果文件“4.TXT”", 0), 0u);
}

// A file naming bills the host holds and bills it does not: the ones it
// holds get their result, the file goes aside for the others, and the
// message says which is which. A host that fails on the known bills keeps
// the file for the next run.
TEST_F(DzWriteBack, AFileWithAKnownAndAnUnknownBillWritesTheKnownOneAndSaysSo) {
  Put("5.TXT", "[澄星开票结果]单据号:MJ-3,NO-SUCH-2,MJ-4,开具结果:成功 发票号码:7");
  Host.Unknown = {"NO-SUCH-2"};
  Host.FailAt = 1;
  EXPECT_THROW(::DzWriteBack(Base, 1, Host), EDzWriteBackError);
  EXPECT_EQ(Listing(), Names{"5.TXT"});

  Host.FailAt = 0;
  TDzWriteBackResult r = ::DzWriteBack(Base, 1, Host);
  EXPECT_EQ(Host.Calls, std::vector<String>{"Vq_UpdateBillIndexInfo MJ-3,MJ-4 1 [澄星开票结果]开具结果:成功 发票号码:7"});
  EXPECT_EQ(r.Updates, 1);
  EXPECT_EQ(r.Files, 0);
  EXPECT_EQ(r.SetAside, std::vector<String>{"5.TXT"});
  EXPECT_EQ(Listing(), Names{"Failed/5.TXT"});
  ASSERT_EQ(r.Problems.size(), 1u);
  EXPECT_EQ(r.Problems[0], "结果文件“5.TXT”中的单据NO-SUCH-2在主程序中不存在（主程序报告“no bill numbered NO-SUCH-2”），"
                           "开票结果无法写回，已移到回写文件夹的“Failed”文件夹中，请核对后处理；文件中的单据MJ-3、MJ-4的"
                           "开票结果已经写入；其余结果文件照常导入。");
}

// A Done that is a file, or a Failed that is one when a file must go
// there: the error names it, nothing moves, and the export does not run.
TEST_F(DzWriteBack, ADoneOrFailedThatIsAFileIsNamedAndNoExportRuns) {
  Put("1.TXT", Good);
  Put("Done", "not a folder");
  TFakeUI ui;
  EXPECT_FALSE(DzImportResults(Base, 0, Host, ui));
  EXPECT_EQ(ui.Boxes, std::vector<String>{"错误:回写文件夹“" + Base +
                                          "”中的“Done”是一个文件，不是文件夹，结果文件无法移入。请把这个文件改名或移走。"
                                          "本次没有导出数据。"});
  EXPECT_TRUE(Host.Calls.empty());

  ASSERT_TRUE(DeleteFile(Base + "/Done"));
  Put("0.TXT", "\xFF");
  Put("Failed", "not a folder either");
  ui.Boxes.clear();
  EXPECT_FALSE(DzImportResults(Base, 0, Host, ui));
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_NE(ui.Boxes[0].find("“Failed”是一个文件"), String::npos) << GBKToUTF8(ui.Boxes[0]);
  EXPECT_NE(ui.Boxes[0].find("本次没有导出数据。"), String::npos);
  EXPECT_EQ(Listing(), (Names{"0.TXT", "1.TXT"}));
}

TEST_F(DzWriteBack, AnEmptySettingTouchesNothingAndAFailedMoveKeepsTheFile) {
  EXPECT_EQ(::DzWriteBack("", 0, Host).Files, 0);

  Put("1.TXT", Good);
  {
    TFileFaults faults({{TFileStep::Rename, EXDEV, "", 0, 0}, {TFileStep::Compare, EIO}});
    EXPECT_THROW(::DzWriteBack(Base, 0, Host), EDzWriteBackError);
  }
  // Written back once, still in the folder, no temporary in Done.
  EXPECT_EQ(Host.Calls.size(), 1u);
  EXPECT_EQ(Listing(), Names{"1.TXT"});
}

TEST_F(DzWriteBack, AReadOnlyDoneFolderIsReportedAndTheFileStays) {
  Put("1.TXT", Good);
  ASSERT_TRUE(CreateDir(Base + "/Done"));
  ASSERT_EQ(chmod(GBKToUTF8(Base + "/Done").c_str(), 0555), 0);
  EXPECT_EXIT(
      {
        testsupport::DropRootPrivileges();
        try {
          ::DzWriteBack(Base, 0, Host);
        } catch (const EDzWriteBackError& e) {
          bool named = e.Message().find("“1.TXT”") != String::npos && e.Message().find("Done") != String::npos &&
                       e.Message().find("XS-1,XS-10") != String::npos;
          _exit(named && Host.Calls.size() == 1 ? 0 : 1);
        }
        _exit(2);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(Listing(), Names{"1.TXT"});
}
