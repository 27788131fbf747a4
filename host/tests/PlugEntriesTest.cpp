// The thirteen exports of the built libKeloPlug.so called at every stage of
// the host's start-up: before InitPlugin, before InitExistInterFace, before
// InitReportInterFace and after all three. None may bring the host down;
// the forms they open are answered by the modal driver, and what reaches
// the host is the host's printed lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "host/HostSession.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/sys/Messages.h"
#include "platform/ui/ModalDriver.h"

namespace {

struct TPlugEntriesStage {
  const char* Name;
  bool Main, Exist, Report;
};

const TPlugEntriesStage kPlugEntriesStages[] = {
    {"before InitPlugin", false, false, false},
    {"before InitExistInterFace", true, false, false},
    {"before InitReportInterFace", true, true, false},
    {"after all three", true, true, true},
};

struct TPlugEntryCase {
  const char* Entry;
  // The form the entry shows at each stage ("" for none) and the host's
  // lines (UTF-8, joined by "|").
  const char* Form[4];
  const char* Lines[4];
};

// Reports the five shortcuts open once the report interface is held.
#define KELO_SHORTCUT(entry, no) \
  {entry, {"", "", "", ""}, {"", "", "", "Report " no ": @PosCode="}}

const TPlugEntryCase kPlugEntryCases[] = {
    // The export form and the settlement lists need the host's main
    // interface: before InitPlugin the entries do nothing.
    {"SSYBRetailPtypeDZ", {"", "TPtypeDz", "TPtypeDz", "TPtypeDz"}, {"", "", "", ""}},
    {"SSYBRetailSale", {"", "", "", ""}, {"", "RetailForm OpenYBRetail", "RetailForm OpenYBRetail", "RetailForm OpenYBRetail"}},
    {"SSYBRetailSaleCanle",
     {"", "", "", ""},
     {"", "RetailForm OpenCanleRetail", "RetailForm OpenCanleRetail", "RetailForm OpenCanleRetail"}},
    KELO_SHORTCUT("SSYBRetailSaleMx", "9521"),
    KELO_SHORTCUT("SSYBRetailSaleTJ", "9522"),
    KELO_SHORTCUT("SSYBJXCTJ", "9523"),
    KELO_SHORTCUT("SSYBXFLXTJ", "9524"),
    KELO_SHORTCUT("SSYBJXCLB", "9525"),
    {"SSDownPayinfoCondition", {"", "TDownPayinfo", "TDownPayinfo", "TDownPayinfo"}, {"", "", "", ""}},
    {"SSDownPayinfoPrint", {"", "TDownPayinfo", "TDownPayinfo", "TDownPayinfo"}, {"", "", "", ""}},
    // The bill-number prompt opens at every stage; the receipt report only
    // with the report interface.
    {"SSRetailPrint",
     {"TRetailBillPrint", "TRetailBillPrint", "TRetailBillPrint", "TRetailBillPrint"},
     {"", "", "", "Report 9526: @BillCode=LS-9"}},
};

#undef KELO_SHORTCUT

std::string JoinedLines(const std::string& text) {
  std::istringstream in(text);
  std::string joined;
  for (std::string line; std::getline(in, line);) joined += (joined.empty() ? "" : "|") + line;
  return joined;
}

class PlugEntries : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kelohost_entries_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    library = dir + "/libKeloPlug.so";
    auto bytes = ReadFileBytes(KELO_PLUGIN_LIBRARY);
    WriteFileBytes(library, bytes.data(), bytes.size());
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  std::string dir, library;
};

}  // namespace

TEST_F(PlugEntries, EveryEntryAtEveryStageOfTheStartUp) {
  for (size_t st = 0; st < std::size(kPlugEntriesStages); ++st) {
    const TPlugEntriesStage& stage = kPlugEntriesStages[st];
    SCOPED_TRACE(stage.Name);
    std::ostringstream out;
    THostSession session(library, out);
    THostStartUp options;
    options.WithMain = stage.Main;
    options.WithExistForm = stage.Exist;
    options.WithReport = stage.Report;
    session.StartUp(options);

    // The factories hand out the objects the start-up was given.
    TPlugLibrary again(library);
    IVmPlugInfo* info = nullptr;
    reinterpret_cast<TCreatePlugInfoProc>(again.Proc("CreatePlugInfo"))(&info);
    EXPECT_EQ(info, session.PlugInfo());
    if (info) info->Release();
    IRetailPlugin* plug = nullptr;
    reinterpret_cast<TCreateRetailPlugProc>(again.Proc("CreateRetailPlug"))(&plug);
    EXPECT_EQ(plug, session.RetailPlug());
    if (plug) plug->Release();

    for (const TPlugEntryCase& c : kPlugEntryCases) {
      out.str("");
      const String form = c.Form[st];
      TModalDriver driver;
      if (form == "TRetailBillPrint")
        driver.Expect(form, {TDriverStep::Type("LS-9"), TDriverStep::Key(VK_ESCAPE)});
      else if (!form.empty())
        driver.Expect(form, {TDriverStep::Close()});
      session.Call(c.Entry);
      EXPECT_EQ(driver.Pending(), 0u) << c.Entry << " showed no " << form;
      EXPECT_EQ(driver.Opened().size(), form.empty() ? 0u : 1u) << c.Entry;
      EXPECT_EQ(JoinedLines(out.str()), c.Lines[st]) << c.Entry;
    }
  }
}
