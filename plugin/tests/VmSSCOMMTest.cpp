/*
 * Exercises the plug-in's shared helpers: folder paths, date texts, settings, the log, calls
 * passed to the host, report parameters, XML values and the exception boundary. PluginFixture
 * finalizes and initializes the module around each test, so a test starts with logging off and
 * with neither data file nor log. Tests that need a host put a TFakeMainIntf into VmMainintf and
 * then compare its recorded Calls. The log tests work on real files in the data folder, so two
 * runs sharing that folder would disturb each other.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/db/Packets.h"
#include "platform/os/DurableFiles.h"
#include "platform/rtl/Encoding.h"
#include "platform/testsupport/Unprivileged.h"
#include "plugin/UConfigSet.h"
#include "plugin/tests/FakeHost.h"
#include "plugin/tests/PluginFixture.h"

namespace {

class VmSSCOMM : public PluginFixture {};

// 2017-06-28 as a day number.
constexpr double Day20170628 = 42914;

}  // namespace

TEST_F(VmSSCOMM, FoldersSitBesideTheModule) {
  String app = AppPath();
  EXPECT_EQ(app.back(), '/');
  EXPECT_EQ(app, ExtractFilePath(GetModuleFullFileName()));
  String data = DataPath();
  EXPECT_EQ(data, app + "PlugData");
  EXPECT_TRUE(DirectoryExists(data));

  struct Case {
    const char* in;
    const char* out;
  };
  // Empty input stays empty: a slash added to it would name the root folder. A slash already at
  // the end is not doubled.
  for (const Case& c : {Case{"", ""}, Case{"/a/b", "/a/b/"}, Case{"/a/b/", "/a/b/"}, Case{"x", "x/"}})
    EXPECT_EQ(AddBackSlash(c.in), c.out) << c.in;

  String dir = GetTempDir() + "/vmsscomm_checkdir/sub";
  // CheckDir changes its argument in place, adding the closing slash, and makes the folder it
  // names.
  CheckDir(dir);
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(DirectoryExists(dir));
  // A folder that cannot be made raises nothing here.
  String blocked = GetTempDir() + "/vmsscomm_blocked";
  // A plain file in the parent's place makes the folder impossible to create for any user, root
  // included, so the test does not hang on permissions.
  WriteFileText(blocked, "x");
  String inside = blocked + "/PlugData";
  CheckDir(inside);
  EXPECT_EQ(inside, blocked + "/PlugData/");
  DeleteFile(blocked);

  EXPECT_EQ(iif(true, String("a"), String("b")), "a");
  EXPECT_EQ(iif(false, 1, 2), 2);
}

TEST_F(VmSSCOMM, DateTextsArePaddedWithA24HourClock) {
  // 09:05:07 is 32707 seconds into the day; its one-digit parts show the zero padding.
  double t = Day20170628 + (9 * 3600 + 5 * 60 + 7) / 86400.0;
  EXPECT_EQ(Format_Date(t), "2017-06-28");
  EXPECT_EQ(Format_DateTime(t), "2017-06-28 09:05:07");
  EXPECT_EQ(Format_DateTime(Day20170628 + 23.5 / 24), "2017-06-28 23:30:00");
  // 86399.9996 seconds is 0.4 ms before midnight, so rounding to the millisecond must carry into
  // the date as well as the time.
  EXPECT_EQ(Format_DateTime(Day20170628 + 86399.9996 / 86400), "2017-06-29 00:00:00");  // rounds to the ms
  EXPECT_EQ(Format_Date(0), "1899-12-30");
  EXPECT_EQ(Format_Date(36585), "2000-02-29");
  EXPECT_EQ(Format_Date(2), "1900-01-01");
}

TEST_F(VmSSCOMM, GetConfigValueReadsTheDataFile) {
  EXPECT_EQ(GetConfigValue("PosCode"), "");  // no file
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  };
  // The rows fix the parsing rules: keys match in any case, the first of two equal keys wins, the
  // value is trimmed at both ends, and only the first "=" splits the line. A blank before "="
  // belongs to the key, so "PosCode " is not found.
  const Case cases[] = {
      {"PosCode=0001\r\nYBLog=0\r\n", "PosCode", "0001"},
      {"PosCode=0001\r\nYBLog=0\r\n", "poscode", "0001"},
      {"YBLog=1\nPosCode=0002\n", "PosCode", "0002"},
      {"\r\n\r\nno equals here\r\n=lonely\r\nPosCode=0003 \r\n", "PosCode", "0003"},
      {"PosCode=  门店一号\t \r\n", "PosCode", "门店一号"},
      {"PosCode=1\nPosCode=2\n", "PosCode", "1"},
      {"PosCode =1\n", "PosCode", ""},
      {"PosCode=a=b\n", "PosCode", "a=b"},
      {"YBLog=0", "PosCode", ""},
      {"", "PosCode", ""},
  };
  for (const Case& c : cases) {
    WriteDataFile(c.text);
    EXPECT_EQ(GetConfigValue(c.key), c.value) << c.text;
  }
}

TEST_F(VmSSCOMM, AddLogWritesHeaderOnceAndAppends) {
  AddLog("off");  // logging is off until the plug object turns it on
  EXPECT_FALSE(FileExists(LogFile()));

  ShowLog = true;
  AddLog("第一行");
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "记录的日志文件,当文件过大的时候可以删除这个文件");
  EXPECT_EQ(lines[1], String(30, '-'));
  EXPECT_EQ(lines[2], "第一行");
  AddLog("second");
  lines = LogLines();
  // The heading and the dashes come only with a new file, so the second call adds a single line: 3
  // + 1 = 4.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "second");
}

TEST_F(VmSSCOMM, AddLogKeepsLinesOthersAddedToTheBuffer) {
  ShowLog = true;
  ASSERT_NE(LogList, nullptr);  // exists from library load
  // A line put straight into the buffer waits there until the next AddLog, which writes it ahead
  // of its own text.
  LogList->Add("before any file");
  AddLog("one");
  EXPECT_EQ(LogLines(), (std::vector<String>{"记录的日志文件,当文件过大的时候可以删除这个文件", String(30, '-'),
                                             "before any file", "one"}));
  LogList->Add("获取XML节点：    ykb904");
  AddLog("two");
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], "获取XML节点：    ykb904");
  EXPECT_EQ(lines[5], "two");
  // The file is the truth: an edit made outside survives the next line.
  WriteFileText(LogFile(), "kept\r\n");
  // The file exists, so no heading is added, and the six lines written earlier must not come back
  // from the buffer.
  AddLog("three");
  EXPECT_EQ(LogLines(), (std::vector<String>{"kept", "three"}));
}

TEST_F(VmSSCOMM, AddLogAppendsToTheFileInPlace) {
  ShowLog = true;
  AddLog("one");
  // The user's file stays the same file: its mode, and a second name for it.
  ASSERT_EQ(chmod(GBKToUTF8(LogFile()).c_str(), 0640), 0);
  // A hard link is a second name for the same file. Had AddLog written a new file and renamed it
  // over the log, the link would keep the old text and the comparison below would fail.
  String link = DataPath() + "/log-link";
  DeleteFile(link);
  ASSERT_EQ(::link(GBKToUTF8(LogFile()).c_str(), GBKToUTF8(link).c_str()), 0);
  // AddLog has to end this line first, or "no line break" and "two" would run together as one.
  AppendFileText(LogFile(), "no line break");  // a last line without its break
  AddLog("two");
  struct stat st {};
  ASSERT_EQ(stat(GBKToUTF8(LogFile()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFileText(link), ReadFileText(LogFile()));
  EXPECT_EQ(LogLines().back(), "two");
  EXPECT_EQ(LogLines()[LogLines().size() - 2], "no line break");
  DeleteFile(link);
}

TEST_F(VmSSCOMM, AddLogPassesFileErrorsOn) {
  ShowLog = true;
  AddLog("one");
  ASSERT_EQ(chmod(GBKToUTF8(LogFile()).c_str(), 0444), 0);
  const String before = ReadFileText(LogFile());
  // A read-only log is refused, not replaced (checked as a user that file
  // permissions apply to).
  EXPECT_EXIT(
      {
        testsupport::DropRootPrivileges();
        try {
          AddLog("two");
        } catch (const EFileOperationError& e) {
          // The death test matches its pattern against the child's stderr, so the message has to
          // be printed there.
          std::fprintf(stderr, "%s\n", GBKToUTF8(e.Message()).c_str());
          // Status 0 is reached only through this catch; an AddLog that returns normally ends the
          // child with 1. _exit skips exit handlers and static destructors.
          _exit(0);
        }
        _exit(1);
      },
      testing::ExitedWithCode(0), "Cannot open file .*peltPross.log.*Permission denied");
  // The child worked on the same disk, so unchanged bytes and mode seen from here show that the
  // log was neither written nor replaced.
  EXPECT_EQ(ReadFileText(LogFile()), before);
  struct stat st {};
  ASSERT_EQ(stat(GBKToUTF8(LogFile()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// A log that cannot be written (read-only, full) never stops the work that
// logs: the user is told once, in Chinese, why and what to do; once a line
// reaches the log again, a new failure is told again.
TEST_F(VmSSCOMM, ALogThatCannotBeWrittenIsToldOnceAndStopsNothing) {
  auto host = ComPtr<TFakeMainIntf>(Create<TFakeMainIntf>());
  VmMainintf = host;
  ShowLog = true;
  AddLogSafely("one");
  struct Case {
    TFileStep Step;
    int Error;
    const char* Told;
  } cases[] = {
      {TFileStep::Create, EROFS, "文件系统是只读的。请让管理员把该文件夹所在的磁盘改为可写后再试。"},
      {TFileStep::Write, ENOSPC, "磁盘空间不足。请清理磁盘空间后再试。"},
  };
  for (const Case& c : cases) {
    host->Calls.clear();
    {
      // The faults last as long as this object; the block ends before "four" is logged, which
      // needs a working file.
      TFileFaults faults({{c.Step, c.Error, "peltPross.log", 0, 0}});
      EXPECT_THROW(AddLog("raised"), EFileOperationError);  // AddLog itself passes the error on
      AddLogSafely("two");
      AddLogSafely("three");
    }
    // Three failures leave one message: the direct AddLog only raises, "two" tells the user, and
    // "three" stays silent.
    EXPECT_EQ(host->Calls, std::vector<String>{"ShowMsg 提示 日志文件“" + LogFile() + "”无法写入：" + c.Told +
                                               "在此之前日志不再记录，其他操作照常进行。"});
    // This success arms the notice again; without it the next case would get no message.
    AddLogSafely("four");
    EXPECT_EQ(LogLines().back(), "four");
  }
  VmMainintf = nullptr;
}

TEST_F(VmSSCOMM, ADataFolderThatCannotBeMadeFailsOnlyWhereAFileIsNeeded) {
  // A file where the data folder should be.
  String data = AppPath() + "PlugData";
  // Earlier tests may have left the folder with files in it, so it goes with its contents before a
  // file takes its name.
  std::system(("rm -rf '" + GBKToUTF8(data) + "'").c_str());
  WriteFileText(data, "in the way");
  EXPECT_EQ(DataPath(), data);
  EXPECT_EQ(GetConfigValue("PosCode"), "");  // the data file reads as missing
  ShowLog = true;
  try {
    AddLog("line");
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "Cannot create the folder \"" + data + "\". A file of that name is in its place.");
  }
  DeleteFile(data);
  // With the file gone, DataPath makes the folder again, which also leaves it ready for later
  // tests.
  EXPECT_TRUE(DirectoryExists(DataPath()));
}

TEST_F(VmSSCOMM, WrappersPassThroughToTheHost) {
  EXPECT_THROW(ShowMsg("x", "提示"), Exception);  // before InitPlugin: a clear error, no crash
  auto host = ComPtr<TFakeMainIntf>(Create<TFakeMainIntf>());
  VmMainintf = host;
  ShowMsg("你好", "提示");
  ShowError("坏了", "错误");
  EXPECT_TRUE(YesOrNo("确定?", "提示"));
  ViewBill(151, 3, 1, true);
  EXPECT_TRUE(ExecuteSQL(u"update t set a=1"));
  EXPECT_EQ(host->Calls, (std::vector<String>{"ShowMsg 提示 你好", "ShowError 错误 坏了", "YesOrNo 提示 确定?",
                                              "ViewBill 151 3 1 modal", "ExecuteSQL"}));

  // OpenSQL takes the host's data whatever it answered: Null closes.
  auto ds = MakeOwned<TClientDataSet>();
  host->Procs["p"] = TDataPacket{{{"A", TFieldType::ftString, 4}}, {{Variant("x")}}};
  OpenProcByName("p", ds.get());
  EXPECT_TRUE(ds->Active());
  EXPECT_FALSE(OpenSQL(u"select 1", ds.get()));
  EXPECT_FALSE(ds->Active());

  OpenProcByName("p", {"@A", "@B"}, {Variant("1"), Variant(int32_t(2))}, ds.get());
  EXPECT_EQ(host->LastParamNames, (std::vector<String>{"@A", "@B"}));
  EXPECT_EQ(ds->FieldByName("A")->AsString(), "x");

  // Output parameters come back by name.
  auto out = MakeOwned<TParams>();
  out->CreateParam(TFieldType::ftInteger, "@ID", TParamType::ptOutput);
  // The host answers "@id" while the caller declared "@ID", so the value 42 arrives only if names
  // are matched without regard to case.
  host->OutParamsToReturn = EncodeParamPacket({{"@id", TFieldType::ftInteger, TParamType::ptOutput, Variant(int32_t(42))}});
  EXPECT_EQ(ExecuteProcByName("q", {"@X"}, {Variant("1")}, out.get()), 7);
  EXPECT_EQ(out->ParamByName("@ID")->AsInteger(), 42);
  // A null list means the caller wants no output parameters, even though the host still returns
  // some.
  EXPECT_EQ(ExecuteProcByName("q", {}, {}, nullptr), 7);
}

TEST_F(VmSSCOMM, GetPrintBillInfoAddsEveryFieldOfTheFirstRow) {
  auto host = ComPtr<TFakeMainIntf>(Create<TFakeMainIntf>());
  auto report = ComPtr<TFakeReportIntf>(Create<TFakeReportIntf>());
  VmMainintf = host;
  VmReportIntf = report;
  GetPrintBillInfo("LS-404");  // no row: no parameter
  EXPECT_TRUE(report->Calls.empty());
  EXPECT_EQ(host->LastParamNames, (std::vector<String>{"@BillCode"}));
  EXPECT_EQ(host->LastParamValues[0].AsString(), "LS-404");

  // Two rows come back, but only the first counts: three parameters, not six. The Null memo is
  // still added, as an empty text.
  host->Procs["VQ_SSRetailPrintInfo"] =
      TDataPacket{{{"BillCode", TFieldType::ftString, 20}, {"Total", TFieldType::ftFloat, 0}, {"Memo", TFieldType::ftString, 8}},
                  {{Variant("LS-001"), Variant(12.5), Variant::Null()}, {Variant("LS-002"), Variant(1.0), Variant("x")}}};
  GetPrintBillInfo("LS-001");
  EXPECT_EQ(report->Calls, (std::vector<String>{"BillCode=LS-001", "Total=12.5", "Memo="}));
}

TEST_F(VmSSCOMM, OutputXmlValuesNeverRaise) {
  String xml = "<?xml version=\"1.0\" encoding=\"GBK\"?><output><ykb904>20</ykb904><aac003>张三</aac003><e/></output>";
  EXPECT_EQ(GetOutPutXMLValue(xml, "ykb904"), "20");
  EXPECT_EQ(GetOutPutXMLValue(xml, "aac003"), "张三");
  EXPECT_EQ(GetOutPutXMLValue(xml, "e"), "");
  EXPECT_EQ(GetOutPutXMLValue(xml, "missing"), "");
  EXPECT_EQ(GetOutPutXMLValue("", "ykb904"), "");
  EXPECT_EQ(GetOutPutXMLValue("no xml at all", "ykb904"), "");
  // The value 1 can be seen in the text, but the unclosed tag spoils the whole document, so the
  // answer is empty.
  EXPECT_EQ(GetOutPutXMLValue("<output><ykb904>1</output>", "ykb904"), "");

  auto doc = GetXMLDocument();
  auto root = doc->AddChild("input");
  CreateValueToXML(root.Get(), "aac001", "123");
  // An empty value still makes its element, written as <yab003/>, rather than being left out.
  CreateValueToXML(root.Get(), "yab003", "");
  EXPECT_NE(doc->XML().find("<input><aac001>123</aac001><yab003/></input>"), String::npos) << doc->XML();
  EXPECT_EQ(doc->Encoding(), "GBK");
}

TEST_F(VmSSCOMM, BoundaryReportsThroughTheHostErrorBox) {
  auto host = ComPtr<TFakeMainIntf>(Create<TFakeMainIntf>());
  VmMainintf = host;
  // The second argument is the result handed back when the call throws, so the caller gets -1 and
  // no exception.
  int r = BoundaryCall("test", -1, []() -> int { throw EConvertError("转换失败"); });
  EXPECT_EQ(r, -1);
  BoundaryCall("test", [] { Abort(); });  // silent
  BoundaryCall("test", [] { throw std::runtime_error("plain"); });
  // Three calls threw but two boxes appear: Abort is the silent exception, while a standard C++
  // exception is shown like the library's own.
  EXPECT_EQ(host->Calls, (std::vector<String>{"ShowError 错误 转换失败", "ShowError 错误 plain"}));
}
