// "下载" and "确定(&O)" of the download conditions against the centre's
// stand-in, which writes the list or fails on demand.
#include <gtest/gtest.h>

#include <cstdlib>

#include "insurance/uDownPayinfoCondition.h"
#include "insurance/tests/InsuranceFixture.h"
#include "platform/os/Library.h"
#include "platform/ui/ModalDriver.h"
#include "plugin/VmSSCOMM.h"

using namespace instest;

namespace {

// The centre keeps its database open for the process: one file for every
// test of the binary, emptied by "reset" before each.
const char* CentreDatabase() {
  // Built once per process, with the process id in the name so that test binaries running side by
  // side keep separate files. Being static, the string also keeps the returned pointer valid after
  // the call.
  static const std::string file = (std::filesystem::temp_directory_path() /
                                   ("kelo-ins-centre-" + std::to_string(getpid()) + ".db"))
                                      .string();
  // The static initializer registers the removal once, however often the function is called. It
  // comes after the path's construction, so at exit the handler runs before that string is
  // destroyed.
  static const bool registered = [] {
    std::atexit([] { std::filesystem::remove(file); });
    return true;
  }();
  (void)registered;
  return file.c_str();
}

class PayinfoDownload : public InsuranceFormTest {
 protected:
  void SetUp() override {
    InsuranceFormTest::SetUp();
    ::setenv("KELO_YBCENTRE_DB", CentreDatabase(), 1);
    YbCentreLibrary = KELO_YBCENTRE_LIBRARY;
    String why;
    Centre = LoadLibraryFile(KELO_YBCENTRE_LIBRARY, why);
    ASSERT_NE(Centre, nullptr) << why;
    Control = reinterpret_cast<int (*)(const char*, const char**)>(GetProcAddress(Centre, "YbCentreControl"));
    ASSERT_NE(Control, nullptr);
    Command("reset");
  }
  // Undoes the setup with the session first: YBClose runs while the library is still loaded and
  // its path still set, and only then are the path cleared and the handle freed.
  void TearDown() override {
    String err;
    YBClose(err);
    YbCentreLibrary.clear();
    FreeLibraryFile(Centre);
    ::unsetenv("KELO_YBCENTRE_DB");
    InsuranceFormTest::TearDown();
  }
  // A negative result is a failure and is reported with the answer text, if there is one. The
  // assertion leaves only this helper, so the calling test carries on after it.
  void Command(const String& c) {
    const char* answer = nullptr;
    ASSERT_GE(Control(c.c_str(), &answer), 0) << c << ": " << (answer ? answer : "");
  }
  HMODULE Centre = nullptr;
  int (*Control)(const char*, const char**) = nullptr;
};

}  // namespace

TEST_F(PayinfoDownload, DownloadReportsTheCentresOutputOrItsError) {
  std::vector<String> boxes;
  {
    TModalDriver driver;
    std::vector<TDriverStep> steps;
    for (const char* s : {"edtcode"}) steps.push_back(TDriverStep::Click(s));
    steps.push_back(TDriverStep::Type("10000001"));
    steps.push_back(TDriverStep::Click("edtpath"));
    steps.push_back(TDriverStep::Key(VK_HOME));
    // The edit opens with a preset path, which has to go before typing. The 120 deletes must cover
    // its whole length, or the remainder would be joined to the new path.
    for (int i = 0; i < 120; ++i) steps.push_back(TDriverStep::Key(VK_DELETE));
    steps.push_back(TDriverStep::Type(PathIn("ok.txt")));
    steps.push_back(TDriverStep::Click("edtCenter"));
    steps.push_back(TDriverStep::Type("330100"));
    steps.push_back(TDriverStep::Click("下载"));
    // Runs between the two downloads: Boxes() takes the first message and clears the record, then
    // the fault is armed for the second click. The call to Boxes() after the form has closed
    // therefore returns the second message alone.
    steps.push_back(TDriverStep::Inspect([&](TCustomForm*) {
      boxes = Boxes();
      Command("fail 46 before 1 -7 中心维护中");
    }));
    steps.push_back(TDriverStep::Click("下载"));
    steps.push_back(TDriverStep::Click("VmGRkBitbtn2"));
    driver.Expect("TDownPayinfoCondition", steps);
    TOwned<TDownPayinfoCondition> cond(Create<TDownPayinfoCondition>(nullptr));
    cond->SetBillType("46");
    EXPECT_EQ(cond->ShowModal(), mrCancel);
    EXPECT_NE(cond->FInputXML.find("<aac001>10000001</aac001><yab003>330100</yab003>"), String::npos)
        << cond->FInputXML;
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("[提示] 下载成功\r\n交易输出：", 0), 0u) << boxes[0];
  EXPECT_TRUE(FileExists(PathIn("ok.txt")));
  const std::vector<String> failed = Boxes();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].rfind("[错误] 社保中心错误提示：中心维护中\r\n交易输出：", 0), 0u) << failed[0];
}

// The stale case matters most: the file exists, yet a refused download must leave the form open
// and the old contents untouched, so the file's presence alone is not enough for mrOk.
TEST_F(PayinfoDownload, OkClosesOnlyAfterADownloadOfAnExistingFile) {
  struct TCase {
    const char* Name;
    bool Stale;      // a file from an earlier download lies at the path
    const char* Fail;  // a centre fault for the next "46"
    TModalResult Want;
    const char* Box;
  };
  const TCase cases[] = {
      {"downloaded", false, nullptr, mrOk, nullptr},
      {"refused, no file", false, "fail 46 before 1 -3 无此人员", mrCancel, "[错误] 社保中心错误提示：无此人员"},
      {"refused, stale file", true, "fail 46 before 1 -3 无此人员", mrCancel, "[错误] 社保中心错误提示：无此人员"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets a path of its own, list-ok, list-none or list-stale, so a file written by one
    // case cannot stand in for a download in another.
    const String path = PathIn(std::string("list-") + (c.Stale ? "stale" : c.Fail ? "none" : "ok") + ".txt");
    if (c.Stale) WriteFile("list-stale.txt", "old\r\n");
    if (c.Fail) Command(c.Fail);
    TModalDriver driver;
    std::vector<TDriverStep> steps{TDriverStep::Click("edtcode"), TDriverStep::Type("10000001"),
                                   TDriverStep::Click("edtpath"), TDriverStep::Key(VK_HOME)};
    for (int i = 0; i < 120; ++i) steps.push_back(TDriverStep::Key(VK_DELETE));
    steps.push_back(TDriverStep::Type(path));
    steps.push_back(TDriverStep::Click("edtCenter"));
    steps.push_back(TDriverStep::Type("330100"));
    steps.push_back(TDriverStep::Click("确定(&O)"));
    // After a refusal the form stays open, so a further click is needed to end ShowModal, which
    // then gives mrCancel.
    if (c.Want != mrOk) steps.push_back(TDriverStep::Click("VmGRkBitbtn2"));
    driver.Expect("TDownPayinfoCondition", steps);
    TOwned<TDownPayinfoCondition> cond(Create<TDownPayinfoCondition>(nullptr));
    cond->SetBillType("46");
    EXPECT_EQ(cond->ShowModal(), c.Want);
    const std::vector<String> boxes = Boxes();
    if (!c.Box) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(FileExists(path));
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(c.Box, 0), 0u) << boxes[0];
    // A stale file stays as it was.
    if (c.Stale) {
      EXPECT_EQ(ReadFileText(path), "old\r\n");
    }
  }
}
