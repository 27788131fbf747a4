// The built libKeloPlug.so driven in-process by the host stand-in, as the
// host drives it: loaded from a private copy (so its PlugData folder is the
// test's own), identity, start-up, entries, unload.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "host/HostApp.h"
#include "host/HostSession.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"

namespace {

// The UTF-8 form of a text written in this source (narrow literals are GBK).
std::string Utf8Of(const char* gbk) { return GBKToUTF8(gbk); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class HostSession : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kelohost_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    library = dir + "/libKeloPlug.so";
    auto bytes = ReadFileBytes(KELO_PLUGIN_LIBRARY);
    WriteFileBytes(library, bytes.data(), bytes.size());
    auto vellum = ReadFileBytes(KELO_VELLUM_LIBRARY);  // the report library lies beside the plug-in
    WriteFileBytes(dir + "/libVellum.so", vellum.data(), vellum.size());
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  std::string DataDir() const { return dir + "/PlugData"; }
  void WriteDataFile(const String& gbkText) {
    ForceDirectories(DataDir());
    WriteFileText(DataDir() + "/tobr.DAT", gbkText);
  }
  // Runs kelohost's command line in-process; answers the exit code.
  int Host(std::vector<std::string> args) {
    out.str("");
    err.str("");
    return KeloHostMain(args, dir + "/kelohost", out, err);
  }

  std::string dir, library;
  std::ostringstream out, err;
};

}  // namespace

TEST_F(HostSession, InfoPrintsEveryIdentityAnswer) {
  ASSERT_EQ(Host({"info", library}), ExitOk) << err.str();
  EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{
                                  "GetKeyName: Retail",
                                  "GetPlugProcName: CreateRetailPlug",
                                  Utf8Of("GetPlugName: 澄星开票导出接口"),
                                  "GetPlugType: 1",
                                  Utf8Of("GetPlugText: 开票软件接口插件"),
                                  "GetPlugDate: 2017-06-28",
                                  "GetPlugVersion: 1.2",
                                  "GetPlugIsAuto: True",
                                  "PlugAutoRun: 8",
                                  "GetPlugIsConfig: False",
                                  "GetUpdateSQLFilePath: " + DataDir() + "/PeltPlug.SQL",
                                  Utf8Of("PlunParentMenuInfo: 10001=972,1,开票软件接口"),
                                  Utf8Of("PlunMenuInfo: 10001=澄星开票导出接口,SSYBRetailPtypeDZ"),
                                  "PlugConfig: True (no retail plug object yet)",
                              }));
}

TEST_F(HostSession, ReportShortcutTakesPosCodeFromTheDataFileBesideTheLibrary) {
  WriteDataFile("YBLog=0\r\nPosCode=门店01 \r\n");
  ASSERT_EQ(Host({"call", library, "SSYBRetailSaleMx", "--db", dir + "/host.db"}), ExitOk) << err.str();
  EXPECT_EQ(out.str(), Utf8Of("Report 9521: @PosCode=门店01\n"));

  ASSERT_EQ(Host({"call", library, "SSYBJXCLB", "--db", dir + "/host.db"}), ExitOk) << err.str();
  EXPECT_EQ(out.str(), Utf8Of("Report 9525: @PosCode=门店01\n"));
  EXPECT_FALSE(FileExists(DataDir() + "/peltPross.log"));  // YBLog=0
}

// A till saves its sales under its own point-of-sale code, the one its
// set-up names, so that another till's bills are told from its own; a till
// set up with none writes the demo's, as every till did before.
TEST_F(HostSession, ASaleIsSavedUnderItsTillsCode) {
  const struct {
    const char* DataFile;
    const char* Code;
  } cases[] = {{nullptr, "0001"}, {"YBLog=0\r\n", "0001"}, {"YBLog=0\r\nposcode= 0003 \r\n", "0003"},
               {"YBLog=0\r\nPosCode=0002\r\nPosCode=0004\r\n", "0002"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.DataFile ? c.DataFile : "no data file");
    std::system(("rm -rf '" + DataDir() + "' '" + dir + "/host.db'").c_str());
    if (c.DataFile) WriteDataFile(c.DataFile);
    WriteFileText(dir + "/s.txt", "sale new\nsale save\n");
    ASSERT_EQ(Host({"run", library, "-", dir + "/s.txt", "--db", dir + "/host.db"}), ExitOk) << err.str();
    THostDatabase db;
    db.Open(dir + "/host.db");
    TDataPacket p = db.Query("select PosCode from RetailBillIndex where BillCode like 'LS-NEW-%'");
    ASSERT_EQ(p.Records.size(), 1u) << out.str();
    EXPECT_EQ(VarToStr(p.Records[0][0]), c.Code);
  }
}

TEST_F(HostSession, EntriesWithoutTheirHostInterfaceDoNothing) {
  WriteDataFile("PosCode=0001\r\n");
  {
    THostSession session(library, out);
    THostStartUp options;
    options.WithReport = false;
    session.StartUp(options);
    // A data folder that cannot be read would show an error box: the
    // shortcut must return before it looks at the data file.
    std::system(("rm -rf '" + DataDir() + "'").c_str());
    WriteFileText(DataDir(), "in the way");
    session.Call("SSYBRetailSaleMx");
    session.Call("SSRetailPrint");
  }
  EXPECT_EQ(out.str(), "");
}

TEST_F(HostSession, RetailEntriesReachTheHost) {
  THostSession session(library, out);
  session.StartUp(THostStartUp{});
  session.Call("SSRetailPrint");
  session.Call("SSYBRetailSale");
  session.Call("SSYBRetailSaleCanle");
  session.Call("SSYBRetailPtypeDZ");  // no form yet
  session.Call("SSDownPayinfoCondition");
  EXPECT_TRUE(session.PlugInfo()->PlugConfig());
  EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{"Report 9526: @BillCode=", "RetailForm OpenYBRetail",
                                                        "RetailForm OpenCanleRetail",
                                                        Utf8Of("MessageBox [提示] 当前插件不需要设置")}));
  EXPECT_THROW(session.Call("CreatePlugInfo"), EHostError);
  EXPECT_TRUE(session.RetailPlug()->CheckCanUseSS());
  EXPECT_FALSE(session.RetailPlug()->ssEvaluateBalance());
  EXPECT_EQ(Lines(out.str()).back(), Utf8Of("MessageBox [提示] 请先录入社保卡"));
}

TEST_F(HostSession, ErrorsInsideThePluginBecomeTheHostsErrorBox) {
  THostSession session(library, out);
  session.StartUp(THostStartUp{});
  // A data file that exists but cannot be read, even by root: the shortcut
  // says why instead of crashing the host.
  ASSERT_EQ(symlink("/proc/self/mem", (DataDir() + "/tobr.DAT").c_str()), 0);
  session.Call("SSYBRetailSaleMx");
  std::string text = out.str();
  EXPECT_EQ(text.rfind(Utf8Of("ErrorBox [错误] Cannot read file \"") + DataDir() + "/tobr.DAT\"", 0), 0u) << text;
  EXPECT_EQ(Lines(text).size(), 1u);
}

TEST_F(HostSession, ADataFolderThatCannotBeMadeLeavesThePluginUsable) {
  WriteFileText(DataDir(), "in the way");
  // The retail plug object is made and the shortcut opens its report with
  // no point-of-sale code, as with a missing data file.
  EXPECT_EQ(Host({"call", library, "SSYBRetailSaleMx", "--db", dir + "/host.db"}), ExitOk) << err.str();
  EXPECT_EQ(out.str(), "Report 9521: @PosCode=\n");
  EXPECT_EQ(Host({"info", library}), ExitOk) << err.str();
  EXPECT_NE(out.str().find("GetUpdateSQLFilePath: " + DataDir() + "/PeltPlug.SQL\n"), std::string::npos) << out.str();
  EXPECT_EQ(ReadFileText(DataDir()), "in the way");
}

TEST_F(HostSession, LoadFailuresSayWhichAndExitNonZero) {
  EXPECT_EQ(Host({"info", dir + "/missing.so"}), ExitMissingFile);
  EXPECT_NE(err.str().find("No such file: " + dir + "/missing.so"), std::string::npos) << err.str();

  EXPECT_EQ(Host({"info", dir}), ExitNotALibrary);
  EXPECT_NE(err.str().find("Not a plug-in library (it is a folder): " + dir), std::string::npos) << err.str();

  WriteFileText(dir + "/text.so", "not a library");
  EXPECT_EQ(Host({"info", dir + "/text.so"}), ExitNotALibrary);
  EXPECT_NE(err.str().find("it cannot be loaded"), std::string::npos) << err.str();

  EXPECT_EQ(Host({"info", KELO_NOT_A_PLUGIN}), ExitMissingExports);
  EXPECT_NE(err.str().find("lacks the plug-in exports CreatePlugInfo, CreateRetailPlug"), std::string::npos)
      << err.str();

  EXPECT_EQ(Host({"call", library, "NoSuchEntry"}), ExitFailure);
  EXPECT_EQ(Host({}), ExitUsage);
  EXPECT_EQ(Host({"info"}), ExitUsage);
  EXPECT_EQ(Host({"call", library, "SSRetailPrint", "--db"}), ExitUsage);
}

TEST_F(HostSession, TheLibraryIsUnloadedWithItsSession) {
  for (int round = 0; round < 2; ++round) {
    {
      THostSession session(library, out);
      session.StartUp(THostStartUp{});
      session.Call("SSYBRetailSaleMx");
    }
    // Gone: its finalisation released the host's interfaces, and the next
    // load starts from clean globals.
    void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(h, nullptr);
    if (h) dlclose(h);
  }
  EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{"Report 9521: @PosCode=", "Report 9521: @PosCode="}));
}

TEST_F(HostSession, DemoExportsIssuesAndWritesBack) {
  ASSERT_EQ(Host({"demo"}), ExitOk) << out.str() << err.str();
  auto lines = Lines(out.str());
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has(Utf8Of("MessageBox [提示] 文件保存成功！"))) << out.str();
  // One file for the buyer's two bills: issued, moved aside, its result
  // read back into both bills' summaries and moved into Done.
  std::vector<std::string> xml, done;
  for (const std::string& l : lines) {
    if (l.rfind(Utf8Of("导入/"), 0) == 0 && l.find(Utf8Of("/已导入/")) != std::string::npos) xml.push_back(l);
    if (l.rfind(Utf8Of("回写/Done/"), 0) == 0) done.push_back(l);
  }
  ASSERT_EQ(xml.size(), 1u) << out.str();
  EXPECT_NE(xml[0].find(Utf8Of("华康大药房连锁 一店XS-1- ")), std::string::npos) << xml[0];
  EXPECT_EQ(done.size(), 1u) << out.str();
  EXPECT_TRUE(has(Utf8Of("XS-1\t[澄星开票结果]开具结果:成功 发票号码:00000001"))) << out.str();
  EXPECT_TRUE(has(Utf8Of("XS-2\t[澄星开票结果]开具结果:成功 发票号码:00000001"))) << out.str();
  EXPECT_EQ(lines.back(), "Demo done: exported, issued, written back.");
  EXPECT_TRUE(FileExists(dir + "/demo/ptypedz.png"));
  // A second demo starts afresh: the same result.
  ASSERT_EQ(Host({"demo"}), ExitOk) << err.str();
  EXPECT_NE(out.str().find(Utf8Of("发票号码:00000001")), std::string::npos);
}

TEST_F(HostSession, DemoNamesWhatItCouldNotDo) {
  // A plug-in whose menu entry shows another form than the export form:
  // the first step finds nothing to click, and the demo says so.
  auto probe = ReadFileBytes(KELO_FORM_PROBE);
  WriteFileBytes(library, probe.data(), probe.size());
  ASSERT_EQ(Host({"demo"}), ExitFailure);
  EXPECT_NE(out.str().find("Wrote " + DataDir() + "/tobr.DAT with PosCode=0001"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find(Utf8Of("(bills XS-2 and XS-1 of 华康大药房*连锁/一店)")), std::string::npos) << out.str();
  EXPECT_NE(err.str().find(dir + Utf8Of("/demo/export.script: line 2: click 选择明细导出【销售明细或发票按行开票数据】: "
                                   "no control named")),
            std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("kelohost demo could not do: the export (the failed step above)"), std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("writing the results into the bills' summaries"), std::string::npos) << err.str();
  // The generated scripts stay for a person to read and run.
  EXPECT_TRUE(FileExists(dir + "/demo/export.script"));
  EXPECT_TRUE(FileExists(dir + "/demo/host.db"));
}

// The loader keeps the library once loaded for the life of the process, so
// the failing path runs in a kelohost process of its own.
TEST_F(HostSession, ReportLibraryLoadsBesideThePluginOrSaysWhyNot) {
  std::string errFile = dir + "/err.txt";
  int status = std::system((std::string(KELOHOST) + " report '" + dir + "/missing' 2>'" + errFile + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), ExitFailure);
  std::string message = ReadFileText(errFile);
  EXPECT_EQ(message.rfind(Utf8Of("kelohost: 无法加载 ") + dir + "/missing/Vellum.Dll" + Utf8Of("，"), 0), 0u) << message;
  EXPECT_NE(message.find("No such file"), std::string::npos);

  ASSERT_EQ(Host({"report", dir}), ExitOk) << err.str();
  EXPECT_NE(out.str().find("exported 1 time(s)"), std::string::npos) << out.str();
}
