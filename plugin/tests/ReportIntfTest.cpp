#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "platform/db/Packets.h"
#include "plugin/vlReportIntf.h"

namespace {

// The loader keeps the library once loaded; each test starts with it
// unloaded and leaves it so, whatever ran before and however often.
class ReportIntf : public testing::Test {
 protected:
  void SetUp() override { Unload(); }
  void TearDown() override { Unload(); }
  static void Unload() {
    if (HDll) dlclose(HDll);
    HDll = nullptr;
    FDllPath.clear();
  }
};

}  // namespace

TEST_F(ReportIntf, MissingLibraryRaisesAndStaysUnloaded) {
  FDllPath = "/nonexistent-kelo/";
  ComPtr<IvlReport> report;
  for (int attempt = 0; attempt < 2; ++attempt) {  // each call tries again
    try {
      CreateReport(report);
      FAIL() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().rfind("无法加载 /nonexistent-kelo/Vellum.Dll，", 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find("libVellum.so"), String::npos);
      EXPECT_NE(e.Message().find("No such file"), String::npos);
    }
    EXPECT_EQ(HDll, nullptr);
  }
}

TEST_F(ReportIntf, LoadedLibraryTakesTheExportCalls) {
  // The stand-in library lies beside the plug-in library in the build.
  FDllPath = KELO_VELLUM_DIR;
  ComPtr<IvlReport> report;
  CreateReport(report);
  ASSERT_TRUE(bool(report));
  EXPECT_NE(HDll, nullptr);

  // The calls of the business grid's export, in its order.
  report->SetOwnerAppHandle(77);
  String templ = "结算信息查询.qzv";
  report->SetTemplateName(templ);
  report->SetMasterData(VarArrayOf({Variant("主表"), Variant(1)}));
  // The stand-in writes the detail into the export folder.
  char folder[] = "/tmp/kelo_report_test_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("KELO_EXPORT_DIR", folder, 1);
  TDataPacket detail;
  detail.Fields = {{"商品", TFieldType::ftString, 40}};
  detail.Records = {{Variant("阿莫西林")}};
  const Variant packet = EncodeDataPacket(detail);
  report->SetDetailData(packet);
  report->ExportData();
  unsetenv("KELO_EXPORT_DIR");
  (void)std::system((std::string("rm -rf '") + folder + "'").c_str());
  EXPECT_EQ(report->GetLastErrorCode(), 0) << report->GetLastErrorMessage();
  EXPECT_EQ(report->GetExportTimes(), 1);
  EXPECT_EQ(report->GetTemplateName(), "结算信息查询.qzv");
  EXPECT_EQ(report->GetMasterData().ArrayGet(0).AsString(), "主表");
  EXPECT_EQ(report->GetDetailData().Bytes(), packet.Bytes());
  EXPECT_TRUE(bool(Supports<IvlReport>(report)));
}

TEST_F(ReportIntf, MissingProcedureNamesTheLibraryByItsFileName) {
  FDllPath = KELO_VELLUM_DIR;
  ASSERT_NE(GetProc("CreateReport"), nullptr);
  FDllPath.clear();  // the library stays loaded; messages name it by its file name
  try {
    GetProc("NoSuchProc");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Vellum.Dll 无法获取 NoSuchProc 方法入口");
  }
  try {
    RaiseErrorFmt("%s-%d", {"a", 5});
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "a-5");
  }
}
