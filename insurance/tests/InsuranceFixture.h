// The insurance forms against the host stand-in: HostFormTest's host with
// the print manager's calls kept (template, items, the rows of the data
// packet), the centre-code procedures made to fail on demand, and a
// scratch folder of the test's own for list files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/db/Packets.h"
#include "plugin/uPrintItem.h"
#include "taxexport/tests/FormsFixture.h"

namespace instest {

struct TPrintCall {
  String Template;
  std::vector<std::pair<String, String>> Items;
  TDataPacket Rows;
  bool HadData = false;
};

class TInsuranceMainIntf : public formtest::TRecordingMainIntf {
 public:
  using TRecordingMainIntf::TRecordingMainIntf;
  std::vector<TPrintCall> Prints;
  // Procedures named here answer -1, as the host answers a failed call.
  std::vector<String> FailProcs;
  // Every procedure call: the name and its values as text.
  std::vector<String> ProcCalls;

  using TRecordingMainIntf::RunPrintManage;
  void RunPrintManage(const String& TemplateName, TPrintItemList* Items, const OleVariant& Data,
                      bool Preview) override {
    TPrintCall call;
    call.Template = TemplateName;
    for (Integer i = 0; Items && i < Items->Count(); ++i)
      call.Items.emplace_back(Items->Items(i)->Name, VarToStr(Items->Items(i)->Value));
    call.HadData = IsDataPacket(Data);
    if (call.HadData) call.Rows = DecodeDataPacket(Data);
    Prints.push_back(call);
    TRecordingMainIntf::RunPrintManage(TemplateName, Items, Data, Preview);
  }
  using TRecordingMainIntf::ExecuteProcByName;
  Integer ExecuteProcByName(const String& name, const std::vector<String>& names,
                            const std::vector<OleVariant>& values, OleVariant& out) override {
    String call = name;
    for (const OleVariant& v : values) call += " " + VarToStr(v);
    ProcCalls.push_back(call);
    for (const String& f : FailProcs)
      if (SameText(f, name)) return -1;
    return TRecordingMainIntf::ExecuteProcByName(name, names, values, out);
  }
};

class InsuranceFormTest : public testing::Test {
 protected:
  void SetUp() override {
    Db.Open(":memory:");
    RegisterHostProcs(Db);
    Main = ComPtr<TInsuranceMainIntf>(Create<TInsuranceMainIntf>(Db, Screen));
    Exist = ComPtr<formtest::TRecordingExistForm>(Create<formtest::TRecordingExistForm>(Db, Screen, String("00001")));
    Main->SetBasicDataLocal(Exist->BasicDataLocal());
    VmMainintf = ComPtr<IVmMainintf>(Main.Get());
    VmExistForm = ComPtr<IExistForm>(Exist.Get());
    if (!BGFuncs) {
      BGFuncs = Create<TBGFuncs>();
      OwnCatalogue = true;
    }
    ClearRecordedMessageBoxes();
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    Dir = std::filesystem::temp_directory_path() /
          ("kelo-ins-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override {
    Application->ProcessMessages();
    Exist->ReleasePluginObjects();
    Main->SetBasicDataLocal(nullptr);
    VmMainintf = nullptr;
    VmExistForm = nullptr;
    Exist = nullptr;
    Main = nullptr;
    if (OwnCatalogue) FreeAndNil(BGFuncs);
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  // A file in the scratch folder with these bytes; its path (ASCII, so
  // GBK and UTF-8 alike).
  String WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(Dir / name, std::ios::binary) << bytes;
    return String((Dir / name).string());
  }
  String PathIn(const std::string& name) const { return String((Dir / name).string()); }
  // Texts of the message boxes shown since the last call ("[caption] text").
  std::vector<String> Boxes() {
    std::vector<String> out;
    for (const TRecordedBox& b : RecordedMessageBoxes()) out.push_back("[" + b.Caption + "] " + b.Text);
    ClearRecordedMessageBoxes();
    return out;
  }

  THostDatabase Db;
  std::ostringstream Out;
  THostScreen Screen{Out};
  ComPtr<TInsuranceMainIntf> Main;
  ComPtr<formtest::TRecordingExistForm> Exist;
  std::filesystem::path Dir;
  bool OwnCatalogue = false;
};

}  // namespace instest
