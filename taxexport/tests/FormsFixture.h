// The plug-in's forms against the host stand-in: a private SQLite host
// database with its demo bills, the host's main and service interfaces
// handed to the plug-in's globals as the host hands them in, and the
// host's screen (message boxes, bill views, errors) kept as lines. The
// host's initialisation calls and service-object reads are recorded, so a
// test sees what the base form handed over and in which order.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "bizgrid/rkgridsclass.h"
#include "host/HostDatabase.h"
#include "host/HostIntf.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ModalDriver.h"
#include "plugin/VmSSCOMM.h"
#include "taxexport/BGFunctions_C_Tovu.h"

namespace formtest {

// One line per initialisation call: "<method> <component name>".
class TRecordingMainIntf : public THostMainIntf {
 public:
  using THostMainIntf::THostMainIntf;
  std::vector<String>* Log = nullptr;
  Integer PosId = 1;

  void InitGLabelBtnEdit(TComponent* c) override {
    Note("InitGLabelBtnEdit", c);
    THostMainIntf::InitGLabelBtnEdit(c);
  }
  void InitGLabelComBox(TComponent* c) override {
    Note("InitGLabelComBox", c);
    THostMainIntf::InitGLabelComBox(c);
  }
  void InitVchGridClass(TComponent* c) override {
    Note("InitVchGridClass", c);
    THostMainIntf::InitVchGridClass(c);
  }
  void InitBandGrid(TComponent* c) override {
    Note("InitBandGrid", c);
    THostMainIntf::InitBandGrid(c);
  }
  void InitGBitbtn(TComponent* c) override {
    Note("InitGBitbtn", c);
    THostMainIntf::InitGBitbtn(c);
  }
  void InitrkPanel(TComponent* c) override {
    Note("InitrkPanel", c);
    THostMainIntf::InitrkPanel(c);
  }
  void InitLabelEdit(TComponent* c) override {
    Note("InitLabelEdit", c);
    THostMainIntf::InitLabelEdit(c);
  }
  Integer LoginPublicPosID() override { return PosId; }
  // Every SQL text sent; a text holding FailSQLWith fails as the host
  // fails a statement.
  std::vector<String> SQL;
  String FailSQLWith;
  bool ExecuteSQL(const WideString& text) override {
    const String sql = WideToGBK(text);
    SQL.push_back(sql);
    if (!FailSQLWith.empty() && sql.find(FailSQLWith) != String::npos) {
      (void)THostMainIntf::ExecuteSQL(GBKToWide("select * from no_such_table_here"));
      return false;
    }
    return THostMainIntf::ExecuteSQL(text);
  }
  using THostMainIntf::ExecuteSQL;
  // Every z_queryBill call: its parameters by name, values as text.
  std::vector<std::map<String, String>> Queries;
  // Called as each z_queryBill call arrives, before the host answers it.
  std::function<void()> OnQuery;
  using THostMainIntf::OpenProcByName;
  Integer OpenProcByName(const String& name, const std::vector<String>& names, const std::vector<OleVariant>& values,
                         OleVariant& data) override {
    if (SameText(name, "z_queryBill")) {
      std::map<String, String> q;
      for (size_t i = 0; i < names.size() && i < values.size(); ++i) q[names[i]] = VarToStr(values[i]);
      Queries.push_back(q);
      if (OnQuery) OnQuery();
    }
    return THostMainIntf::OpenProcByName(name, names, values, data);
  }

 private:
  void Note(const char* what, TComponent* c) {
    if (Log) Log->push_back(String(what) + " " + c->Name());
  }
};

// One line per service-object getter read: its name.
class TRecordingExistForm : public THostExistForm {
 public:
  using THostExistForm::THostExistForm;
  std::vector<String>* Log = nullptr;

  TGBasicDataLocalClass* GetGBasicDataLocalClass1() override {
    return Note("GetGBasicDataLocalClass1", THostExistForm::GetGBasicDataLocalClass1());
  }
  TBasicRecordAll_C* GetBasicRecordAll_C1() override {
    return Note("GetBasicRecordAll_C1", THostExistForm::GetBasicRecordAll_C1());
  }
  TGGridFieldConfigClass* GetGGridFieldConfigClass1() override {
    return Note("GetGGridFieldConfigClass1", THostExistForm::GetGGridFieldConfigClass1());
  }
  TSelectVchtypeClass* GetSelectVchtypeClass1() override {
    return Note("GetSelectVchtypeClass1", THostExistForm::GetSelectVchtypeClass1());
  }
  TLimitData* GetLimitData1() override { return Note("GetLimitData1", THostExistForm::GetLimitData1()); }
  TFavoriteStockHandler* GetFavoriteStockHandler1() override {
    return Note("GetFavoriteStockHandler1", THostExistForm::GetFavoriteStockHandler1());
  }
  TRkSelfBasicTypeAccess* GetRkSelfBasicTypeAccess1() override {
    return Note("GetRkSelfBasicTypeAccess1", THostExistForm::GetRkSelfBasicTypeAccess1());
  }
  TrkFuncRelateHandler* GetrkFuncRelateHandler1() override {
    return Note("GetrkFuncRelateHandler1", THostExistForm::GetrkFuncRelateHandler1());
  }
  TrkGridToolsPanelHelper* GetrkGridToolsPanelHelper1() override {
    return Note("GetrkGridToolsPanelHelper1", THostExistForm::GetrkGridToolsPanelHelper1());
  }
  TrkAssitDataHelper* GetrkAssitDataHelper1() override {
    return Note("GetrkAssitDataHelper1", THostExistForm::GetrkAssitDataHelper1());
  }
  TRKDateSubsecDBHelper* GetFDateDBHelper() override {
    return Note("GetFDateDBHelper", THostExistForm::GetFDateDBHelper());
  }

 private:
  template <class T>
  T* Note(const char* what, T* v) {
    if (Log) Log->push_back(what);
    return v;
  }
};

class HostFormTest : public testing::Test {
 protected:
  void SetUp() override {
    Db.Open(":memory:");
    RegisterHostProcs(Db);
    Main = ComPtr<TRecordingMainIntf>(Create<TRecordingMainIntf>(Db, Screen));
    Exist = ComPtr<TRecordingExistForm>(Create<TRecordingExistForm>(Db, Screen, String("00001")));
    Main->SetBasicDataLocal(Exist->BasicDataLocal());
    VmMainintf = ComPtr<IVmMainintf>(Main.Get());
    VmExistForm = ComPtr<IExistForm>(Exist.Get());
    if (!BGFuncs) {
      BGFuncs = Create<TBGFuncs>();
      OwnCatalogue = true;
    }
    ClearRecordedMessageBoxes();
  }
  void TearDown() override {
    Application->ProcessMessages();
    Main->Log = nullptr;
    Exist->Log = nullptr;
    Exist->ReleasePluginObjects();
    Main->SetBasicDataLocal(nullptr);
    VmMainintf = nullptr;
    VmExistForm = nullptr;
    Exist = nullptr;
    Main = nullptr;
    if (OwnCatalogue) FreeAndNil(BGFuncs);
  }
  // The host's screen lines (UTF-8) since the last call, and forgets them.
  std::vector<std::string> ScreenLines() {
    std::vector<std::string> out;
    std::istringstream in(Out.str());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    Out.str("");
    return out;
  }
  static std::string U(const char* gbk) { return GBKToUTF8(gbk); }

  THostDatabase Db;
  std::ostringstream Out;
  THostScreen Screen{Out};
  ComPtr<TRecordingMainIntf> Main;
  ComPtr<TRecordingExistForm> Exist;
  bool OwnCatalogue = false;
};

// A user's input through the form under test: each step is followed by the
// message loop, as the user's next step would be.
class HostFormInputTest : public HostFormTest {
 protected:
  virtual TCustomForm* InputForm() = 0;
  void ClickAt(Integer x, Integer y) {
    InputForm()->PerformInput(TDriverStep::ClickAt(x, y).Action);
    Application->ProcessMessages();
  }
  void Click(TControl* c, Integer dx = 6, Integer dy = 6) {
    TPoint o = c->ClientOriginInForm();
    ClickAt(o.X + dx, o.Y + dy);
  }
  void Type(const String& text) {
    TDriverStep s = TDriverStep::Type(text);
    s.Action.Text = s.Text.c_str();
    InputForm()->PerformInput(s.Action);
    Application->ProcessMessages();
  }
  // A click on the tick cell of a data row.
  void ClickTick(TVmRkBandGrid* g, Integer row) {
    g->Repaint();  // a grid shown again lays out its cells when it paints
    // Hidden columns keep their (empty) raw columns.
    const Integer col = g->FindColumnByField("gx")->Index();
    const TRect r = g->CellRect(g->IndicatorOffset() + col, g->TitleOffset() + row);
    TPoint o = g->ClientOriginInForm();
    ClickAt(o.X + (r.Left + r.Right) / 2, o.Y + (r.Top + r.Bottom) / 2);
  }
};

}  // namespace formtest
