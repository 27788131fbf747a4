// The invoicing client's stand-in: which files it takes, what it checks,
// the result files it leaves (read back with the cuts the export form
// makes), where the import files go, and its exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/invoicer/Invoicer.h"
#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/testsupport/Unprivileged.h"

namespace fs = std::filesystem;

namespace {

// A missing file gives an empty string instead of an error, so a wrong path shows up as a failed
// comparison in the caller. Binary mode keeps the CR LF pairs that the result checks compare.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The unnamed stream closes at the end of its statement, so the bytes are in the file before the
// next Run reads it. A file already there is replaced.
void WriteBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string Fixture(const char* name) {
  return ReadBytes(fs::path(KELO_SOURCE_DIR) / "host/tests/data/invoicer" / name);
}

// Changes the first occurrence only. A text that is not found fails the test, since otherwise a
// case would hand on the unbroken fixture after the fixture has changed.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t p = s.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// The export form's reading of a result file (GBK text): lines joined, the
// head up to the first "]", the bills between "单据号:" and ",开具结果", the
// result from "开具结果" on.
struct Cuts {
  // Each part stays empty when its marks are not in the text.
  std::string Head, Bills, Result;
};
// Works on GBK bytes: "单据号:" is three two-byte characters and a colon, hence the 7. From
// "单据号:XS-1,XS-10,开具结果:成功" the bills are "XS-1,XS-10". With nothing between the marks, or the
// marks in the wrong order, end is not beyond mark + 7 and Bills stays empty; without that test
// the unsigned length could wrap.
Cuts Cut(std::string gbk) {
  std::string joined;
  for (char c : gbk)
    if (c != '\r' && c != '\n') joined += c;
  Cuts c;
  size_t close = joined.find(']');
  if (close != std::string::npos) c.Head = joined.substr(0, close + 1);
  size_t mark = joined.find("单据号:"), end = joined.find(",开具结果");
  if (mark != std::string::npos && end != std::string::npos && end > mark + 7)
    c.Bills = joined.substr(mark + 7, end - mark - 7);
  size_t result = joined.find("开具结果");
  if (result != std::string::npos) c.Result = joined.substr(result);
  return c;
}

// Narrow literals here are GBK but the folder on disk is named in UTF-8, so a path built from the
// plain literal would miss it.
const std::string kImported = GBKToUTF8("已导入");

class Invoicer : public testing::Test {
 protected:
  void SetUp() override {
    static int run = 0;
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for the tests within one process.
    Base = fs::temp_directory_path() / ("kelo-invoicer-" + std::to_string(getpid()) + "-" + std::to_string(++run));
    Import = Base / "import";
    Results = Base / "results";
    // Only the import folder is made. The results folder is left to the client, so ResultNames
    // throws if it is called before something has created it.
    fs::create_directories(Import);
  }
  void TearDown() override {
    std::error_code ec;
    // A test that stops early can leave the import folder read-only, and then its files could not
    // be deleted. The error code passed to remove_all keeps a failed clean-up from throwing.
    std::system(("chmod -R u+w '" + Base.string() + "' 2>/dev/null").c_str());
    fs::remove_all(Base, ec);
  }
  // Answers the client's exit code. Both streams are emptied first, so Out and Err hold the text
  // of the latest run only.
  int Run(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{Import.string(), Results.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    Out.str("");
    Err.str("");
    return InvoicerMain(args, Out, Err);
  }
  // A directory listing has no fixed order, so the names are sorted by bytes: "a (2).TXT" comes
  // before "a.TXT" because a space is lower than a dot. Hidden files are listed too, which is why
  // the counter .fphm appears in the expected names.
  std::vector<std::string> ResultNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Results)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path Base, Import, Results;
  std::ostringstream Out, Err;
};

using Names = std::vector<std::string>;

TEST_F(Invoicer, AValidFileIsIssuedReportedAndMovedIntoTheImportedFolder) {
  WriteBytes(Import / "a.xml", Fixture("one-line.xml"));
  WriteBytes(Import / "b.XML", Fixture("two-lines-merged.xml"));
  ASSERT_EQ(Run(), 0) << Err.str();
  // The extension is matched in either case, and the result takes the import file's base name with
  // .TXT.
  EXPECT_EQ(ResultNames(), (Names{".fphm", "a.TXT", "b.TXT"}));
  EXPECT_EQ(ReadBytes(Results / "a.TXT"),
            "[澄星开票结果]\r\n单据号:XS-2026-12-001,开具结果:成功 发票号码:00000001\r\n");
  Cuts b = Cut(ReadBytes(Results / "b.TXT"));
  EXPECT_EQ(b.Head, "[澄星开票结果]");
  // One invoice can cover several bills; the merged fixture names two, and both must come back
  // from the result.
  EXPECT_EQ(b.Bills, "XS-1,XS-10");
  EXPECT_EQ(b.Result, "开具结果:成功 发票号码:00000002");
  EXPECT_FALSE(fs::exists(Import / "a.xml"));
  EXPECT_EQ(ReadBytes(Import / kImported / "a.xml"), Fixture("one-line.xml"));
  EXPECT_TRUE(fs::exists(Import / kImported / "b.XML"));
  // The result files are GBK, while the lines printed for a person are UTF-8.
  EXPECT_EQ(Out.str(), GBKToUTF8("a.xml: 单据号:XS-2026-12-001,开具结果:成功 发票号码:00000001 -> a.TXT\n"
                                 "b.XML: 单据号:XS-1,XS-10,开具结果:成功 发票号码:00000002 -> b.TXT\n"));

  // The numbers count on in the next run; a result not yet read back is
  // never replaced, and the imported copy is.
  WriteBytes(Import / "a.xml", Fixture("one-line.xml"));
  // a.TXT from the first run is still there, so the new result has to take the name "a (2).TXT".
  ASSERT_EQ(Run(), 0) << Err.str();
  EXPECT_EQ(ResultNames(), (Names{".fphm", "a (2).TXT", "a.TXT", "b.TXT"}));
  EXPECT_EQ(Cut(ReadBytes(Results / "a (2).TXT")).Result, "开具结果:成功 发票号码:00000003");
  EXPECT_EQ(Cut(ReadBytes(Results / "a.TXT")).Result, "开具结果:成功 发票号码:00000001");
  EXPECT_TRUE(fs::exists(Import / kImported / "a.xml"));
  // The counter holds the last number given, not the next one: three invoices were issued over the
  // two runs.
  EXPECT_EQ(ReadBytes(Results / ".fphm"), "3\n");
}

// Each way a file breaks the client's rules: the result says 失败： with the
// first error (naming the element) and still names the bills it could
// read; the file moves on like a good one and the run exits 1.
TEST_F(Invoicer, EachSchemaViolationFailsTheFileWithItsFirstError) {
  const std::string good = Fixture("one-line.xml");
  // The 5 and the 6 on the next line are the lengths of "</Fp>" and "</Sph>", so each piece
  // includes its closing tag.
  const std::string fp = good.substr(good.find("<Fp>"), good.find("</Fp>") + 5 - good.find("<Fp>"));
  const std::string sph = good.substr(good.find("<Sph>"), good.find("</Sph>") + 6 - good.find("<Sph>"));
  // The amount cases turn on a tolerance of 0.01 between price times quantity and amount. In the
  // fixture 8.84955752212389 × 2 is about 17.69912, which 17.6991 fits, while 17.71 is about
  // 0.0109 off. In the rounded price case 1.2346 × 1000 is 1234.60 against 1234.57, so 0.03 off.
  struct Case {
    const char* name;
    std::string text;
    // This is the element the error is expected to name, which need not be the one changed: with
    // Ggxh taken out, the case expects Jldw.
    const char* mentions;  // in the error
    // Empty where no bill number can be read from the file.
    const char* bills;
  } cases[] = {
      {"order", Replace(good, "<Bz>XS-2026-12-001</Bz>\n        <Fhr>李复核</Fhr>",
                        "<Fhr>李复核</Fhr>\n        <Bz>XS-2026-12-001</Bz>"), "Fhr", "XS-2026-12-001"},
      {"version", Replace(good, "<Version>2.0</Version>", "<Version>1.0</Version>"), "Version", "XS-2026-12-001"},
      {"count", Replace(good, "<Zsl>1</Zsl>", "<Zsl>2</Zsl>"), "Zsl", "XS-2026-12-001"},
      {"tax included", Replace(good, "<Hsbz>1</Hsbz>", "<Hsbz>0</Hsbz>"), "Hsbz", "XS-2026-12-001"},
      {"line number", Replace(good, "<Xh>1</Xh>", "<Xh>2</Xh>"), "Xh", "XS-2026-12-001"},
      {"preference", Replace(good, "<Syyhzcbz>0</Syyhzcbz>", "<Syyhzcbz>1</Syyhzcbz>"), "Syyhzcbz", "XS-2026-12-001"},
      {"zero rate mark", Replace(good, "<Lslbz></Lslbz>", "<Lslbz>1</Lslbz>"), "Lslbz", "XS-2026-12-001"},
      {"deduction", Replace(good, "<Kce>0</Kce>", "<Kce>1</Kce>"), "Kce", "XS-2026-12-001"},
      {"two invoices", Replace(good, "</Fp>", "</Fp>\n" + fp), "Fp", "XS-2026-12-001"},
      {"no invoice", Replace(good, fp, ""), "Fpsj", ""},
      {"no line", Replace(good, sph, ""), "Spxx", "XS-2026-12-001"},
      {"missing element", Replace(good, "<Ggxh>0.25g*24粒</Ggxh>", ""), "Jldw", "XS-2026-12-001"},
      {"unknown element", Replace(good, "<Kce>0</Kce>", "<Kce>0</Kce><Extra/>"), "Extra", "XS-2026-12-001"},
      {"price with separator", Replace(good, "<Dj>8.84955752212389</Dj>", "<Dj>1,000.00</Dj>"), "Dj",
       "XS-2026-12-001"},
      {"empty amount", Replace(good, "<Je>17.6991</Je>", "<Je></Je>"), "Je", "XS-2026-12-001"},
      {"amount off by more than a cent", Replace(good, "<Je>17.6991</Je>", "<Je>17.71</Je>"), "第1个商品行",
       "XS-2026-12-001"},
      {"price rounded for display",
       Replace(Replace(Replace(good, "<Je>17.6991</Je>", "<Je>1234.57</Je>"), "<Sl>2</Sl>", "<Sl>1000</Sl>"),
               "<Dj>8.84955752212389</Dj>", "<Dj>1.2346</Dj>"),
       "相差超过0.01", "XS-2026-12-001"},
      {"an amount without a quantity",
       Replace(Replace(good, "<Je>17.6991</Je>", "<Je>0.01</Je>"), "<Sl>2</Sl>", "<Sl>0.00</Sl>"), "数量为0",
       "XS-2026-12-001"},
      {"short tax code", Replace(good, "1070101010100000000", "1070101"), "Spbm", "XS-2026-12-001"},
      {"no version table", Replace(good, "<Spbmbbh>33.0</Spbmbbh>", "<Spbmbbh></Spbmbbh>"), "Spbmbbh",
       "XS-2026-12-001"},
      {"root", Replace(Replace(good, "<Kp>", "<Fpkp>"), "</Kp>", "</Fpkp>"), "Fpkp", "XS-2026-12-001"},
      {"not well-formed", good.substr(0, good.size() - 20), "", ""},
      {"GBK bytes declared UTF-8", Replace(good, "encoding=\"GBK\"", "encoding=\"UTF-8\""), "", ""},
      {"UTF-8", Replace(GBKToUTF8(good), "encoding=\"GBK\"", "encoding=\"UTF-8\""), "GBK", "XS-2026-12-001"},
      {"no declaration", GBKToUTF8(good.substr(good.find("<Kp>"))), "GBK", "XS-2026-12-001"},
      {"empty", "", "", ""},
  };
  int n = 0;
  for (Case& c : cases) {
    fs::path file = Import / ("bad" + std::to_string(++n) + ".xml");
    WriteBytes(file, c.text);
    // Earlier bad files have already been moved away, so the exit code speaks for this case alone.
    ASSERT_EQ(Run(), 1) << c.name;
    EXPECT_FALSE(fs::exists(file)) << c.name;
    std::string result = ReadBytes(Results / ("bad" + std::to_string(n) + ".TXT"));
    Cuts cut = Cut(result);
    EXPECT_EQ(cut.Head, "[澄星开票结果]") << c.name;
    EXPECT_EQ(cut.Bills, c.bills) << c.name << ": " << GBKToUTF8(result);
    EXPECT_EQ(cut.Result.rfind("开具结果:失败：", 0), 0u) << c.name << ": " << GBKToUTF8(result);
    // An empty mention is found in any text, so for those cases only the next check asks for a
    // reason after the prefix.
    EXPECT_NE(cut.Result.find(c.mentions), std::string::npos) << c.name << ": " << GBKToUTF8(result);
    EXPECT_GT(cut.Result.size(), std::string("开具结果:失败：").size()) << c.name;
  }
  // Failed files take no invoice number.
  EXPECT_FALSE(fs::exists(Results / ".fphm"));
  WriteBytes(Import / "ok.xml", Fixture("one-line.xml"));
  EXPECT_EQ(Run(), 0) << Err.str();
  EXPECT_EQ(Cut(ReadBytes(Results / "ok.TXT")).Result, "开具结果:成功 发票号码:00000001");
}

TEST_F(Invoicer, ResultsCanBeWrittenInEachEncoding) {
  const std::string gbk = "[澄星开票结果]\r\n单据号:XS-2026-12-001,开具结果:成功 发票号码:00000001\r\n";
  const std::string utf8 = GBKToUTF8(gbk);
  std::u16string wide = GBKToWide(gbk);
  std::string utf16 = "\xFF\xFE";
  // UTF-16 is written low byte first after the mark FF FE: "[" (U+005B) becomes 5B 00.
  for (char16_t c : wide) utf16 += {char(c & 0xFF), char(c >> 8)};
  struct Case {
    const char* option;
    std::string bytes;
  } cases[] = {{"gbk", gbk}, {"utf-8", utf8}, {"UTF-8-BOM", "\xEF\xBB\xBF" + utf8}, {"utf-16", utf16}};
  for (Case& c : cases) {
    // This removes the counter as well, so each round issues number 00000001 again, as the
    // expected bytes require.
    fs::remove_all(Results);
    WriteBytes(Import / "a.xml", Fixture("one-line.xml"));
    ASSERT_EQ(Run({"--result-encoding", c.option}), 0) << c.option << Err.str();
    EXPECT_EQ(ReadBytes(Results / "a.TXT"), c.bytes) << c.option;
  }
}

TEST_F(Invoicer, FilesAreTakenFromEverySubFolderButTheImportedOnes) {
  const std::string good = Fixture("one-line.xml");
  WriteBytes(Import / kImported / "old.xml", good);
  WriteBytes(Import / "2026-12" / "2026-12-13" / "dated.xml", good);
  WriteBytes(Import / "2026-12" / "2026-12-13" / kImported / "older.xml", good);
  WriteBytes(Import / "notes.txt", "x");
  WriteBytes(Import / ".kelo-1-1.tmp", "partial");
  fs::create_directories(Import / "folder.xml");
  // The link's target is moved away by the run and leaves the link dangling, so the later check
  // uses is_symlink; exists would follow it and answer false.
  fs::create_symlink(Import / "2026-12" / "2026-12-13" / "dated.xml", Import / "link.xml");
  // A name GBK cannot spell keeps its spelling in the result's name.
  const std::string smiling = GBKToUTF8("客户") + "\xF0\x9F\x98\x80";
  WriteBytes(Import / (smiling + ".xml"), good);
  ASSERT_EQ(Run(), 0) << Err.str();
  EXPECT_EQ(ResultNames(), (Names{".fphm", "dated.TXT", smiling + ".TXT"}));
  EXPECT_EQ(Cut(ReadBytes(Results / "dated.TXT")).Result, "开具结果:成功 发票号码:00000001");
  // A file goes into the imported folder beside it, not into the one at the top.
  EXPECT_TRUE(fs::exists(Import / "2026-12" / "2026-12-13" / kImported / "dated.xml"));
  EXPECT_TRUE(fs::exists(Import / kImported / (smiling + ".xml")));
  EXPECT_TRUE(fs::exists(Import / kImported / "old.xml"));
  EXPECT_TRUE(fs::exists(Import / "2026-12" / "2026-12-13" / kImported / "older.xml"));
  EXPECT_TRUE(fs::exists(Import / "notes.txt"));
  EXPECT_TRUE(fs::exists(Import / ".kelo-1-1.tmp"));
  EXPECT_TRUE(fs::is_directory(Import / "folder.xml"));
  EXPECT_TRUE(fs::is_symlink(Import / "link.xml"));
  // Nothing left to do: a second run finds nothing and exits 0.
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Out.str(), "");
}

TEST_F(Invoicer, UsageMissingFoldersAndABrokenCounter) {
  std::ostringstream out, err;
  EXPECT_EQ(InvoicerMain({}, out, err), 2);
  EXPECT_EQ(InvoicerMain({"a"}, out, err), 2);
  EXPECT_EQ(InvoicerMain({"a", "b", "--result-encoding", "latin1"}, out, err), 2);
  EXPECT_EQ(InvoicerMain({"a", "b", "--result-encoding"}, out, err), 2);
  // A missing import folder has its own exit code, apart from the 2 of wrong usage.
  EXPECT_EQ(InvoicerMain({(Base / "missing").string(), Results.string()}, out, err), 3);
  // No files: nothing to do, and the results folder is made.
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(fs::is_directory(Results));
  // A counter that is no number: numbers must not repeat, so nothing runs.
  WriteBytes(Results / ".fphm", "seven\n");
  WriteBytes(Import / "a.xml", Fixture("one-line.xml"));
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(Err.str().find(".fphm"), std::string::npos) << Err.str();
  // The file is neither moved nor reported, so it can still be issued once the counter is
  // readable.
  EXPECT_TRUE(fs::exists(Import / "a.xml"));
  EXPECT_EQ(ResultNames(), Names{".fphm"});
}

// A file that cannot be moved on keeps its place and leaves no result: the
// next run issues it again, and no result speaks for a file not imported.
TEST_F(Invoicer, AFileThatCannotBeMovedStaysWithoutResult) {
  WriteBytes(Import / "a.xml", Fixture("one-line.xml"));
  fs::create_directories(Results);
  {
    TFileFaults faults({{TFileStep::Rename, EIO, "已导入"}});
    EXPECT_EQ(Run(), 1);
  }
  EXPECT_NE(Err.str().find("a.xml"), std::string::npos) << Err.str();
  EXPECT_TRUE(fs::exists(Import / "a.xml"));
  // The results folder was empty before, so the counter shows that the number is taken before the
  // move. A file that fails at this point can therefore leave a gap in the numbers.
  EXPECT_EQ(ResultNames(), Names{".fphm"});
  {
    // Here the result cannot be written, and the import file must still be found in its place
    // afterwards.
    TFileFaults faults({{TFileStep::Write, ENOSPC, "a.TXT"}});
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(Err.str().find(SysErrorMessage(ENOSPC).c_str()), std::string::npos) << Err.str();
  }
  EXPECT_TRUE(fs::exists(Import / "a.xml"));
  EXPECT_EQ(ResultNames(), Names{".fphm"});
  // A read-only import folder, as a user that permissions apply to.
  ASSERT_EQ(chmod(Import.c_str(), 0555), 0);
  // Built outside the macro, because a comma inside plain braces would split the macro's
  // arguments.
  const std::vector<std::string> args{Import.string(), Results.string()};
  // The statement runs in a child process, so giving up root there leaves this process as it was.
  // Root would ignore the 0555 mode and the move would succeed. _exit hands over the client's code
  // without running the test program's own clean-up.
  EXPECT_EXIT(
      {
        testsupport::DropRootPrivileges();
        std::ostringstream out;
        std::ostringstream err;
        _exit(InvoicerMain(args, out, err));
      },
      testing::ExitedWithCode(1), "");
  EXPECT_TRUE(fs::exists(Import / "a.xml"));
  EXPECT_EQ(ResultNames(), Names{".fphm"});
  // With write permission back, the same file is issued normally: the failed tries left nothing
  // that blocks it.
  ASSERT_EQ(chmod(Import.c_str(), 0755), 0);
  EXPECT_EQ(Run(), 0) << Err.str();
  EXPECT_EQ(ResultNames(), (Names{".fphm", "a.TXT"}));
}

// The subcommand of the host's program.
TEST_F(Invoicer, KelohostRunsTheClient) {
  WriteBytes(Import / "a.xml", Fixture("one-line.xml"));
  std::string cmd = std::string(KELOHOST) + " invoicer '" + Import.string() + "' '" + Results.string() + "' >/dev/null";
  // system answers a wait status, not the exit code itself, so WEXITSTATUS has to take the code
  // out.
  EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 0);
  EXPECT_TRUE(fs::exists(Results / "a.TXT"));
  // Well-formed but without any of the required content, so the client fails the file and the exit
  // code 1 must come through the host's program.
  WriteBytes(Import / "b.xml", "<Kp/>");
  EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
  EXPECT_EQ(WEXITSTATUS(std::system((std::string(KELOHOST) + " invoicer 2>/dev/null").c_str())), 2);
}

}  // namespace
