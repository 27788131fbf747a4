// A sale against the centre's stand-in and the host stand-in's database:
// the retail plug object with the host's main interface over an in-memory
// database (insurance demo included), the centre library loaded from the
// build with a database file of its own per test, and the settlement
// journal removed before and after.
#pragma once

#include <cstdlib>
#include <sstream>
#include <unistd.h>

#include "host/HostInsurance.h"
#include "platform/db/Packets.h"
#include "plugin/YbCentre.h"
#include "platform/os/Library.h"
#include "platform/rtl/Encoding.h"
#include "plugin/UCardInfo.h"
#include "plugin/tests/PluginFixture.h"
#include "plugin/uPlugTrans.h"
#include "plugin/uYBJournal.h"

class InsuranceFixture : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    FreeYBCard();
    CentreDb = GetTempDir() + "/kelo-ybcentre-" + IntToStr(Integer(getpid())) + ".db";
    DeleteFile(CentreDb);
    // The other till's journal too: a run stopped midway leaves it in the
    // data folder, which outlives the run.
    DeleteFile(TYBJournal::FileName());
    DeleteFile(TYBJournal::FileName() + ".till2");
    setenv("KELO_YBCENTRE_DB", CentreDb.c_str(), 1);
    YbCentreLibrary = KELO_YBCENTRE_LIBRARY;
    String why;
    CentreLib = LoadLibraryFile(KELO_YBCENTRE_LIBRARY, why);
    ASSERT_TRUE(CentreLib) << why;
    Control = reinterpret_cast<TYbCentreControl>(GetProcAddress(CentreLib, "YbCentreControl"));
    Db.Open(":memory:");
    RegisterHostProcs(Db);
    CreateInsuranceDemoData(Db);
    Main = ComPtr<THostMainIntf>(Create<THostMainIntf>(Db, Screen));
    VmMainintf = Main.Get();
    Plug = ComPtr<TVmPlugTrans>(Create<TVmPlugTrans>());
    ShowLog = false;
  }
  void TearDown() override {
    Plug = nullptr;
    FreeYBCard();
    Doc = nullptr;
    VmMainTransinfo = nullptr;
    VmMainintf = nullptr;
    Main = nullptr;
    FreeLibraryFile(CentreLib);
    PluginFixture::TearDown();
    DeleteFile(CentreDb);
    DeleteFile(TYBJournal::FileName());
  }

  // What ssBalaInfo hands the till now.
  struct TBala {
    double Insurance = 0, Cash = 0, Balance = 0;
  };
  TBala Bala() {
    OleVariant v;
    Plug->ssBalaInfo(v);
    TBala b;
    for (const auto& p : DecodeParamPacket(v)) {
      if (p.Name == "Balance_sb") b.Insurance = p.Value.AsDouble();
      if (p.Name == "Balance_Cash") b.Cash = p.Value.AsDouble();
      if (p.Name == "Balance_Bala") b.Balance = p.Value.AsDouble();
    }
    return b;
  }

  // A case of a table: a fresh world, bill 1 handed over, the card read and
  // the bill pre-settled; the settlement's number.
  void AfreshPreSettleBillOne(String& settleID) {
    TearDown();
    SetUp();
    BillOne();
    OleVariant info;
    ASSERT_TRUE(Plug->GetSBCard(info));
    ASSERT_TRUE(Plug->ssEvaluateBalance());
    settleID = YBCard->SettleID();
  }

  // A control command of the centre; its answer text.
  String Centre(const String& command) {
    const char* answer = nullptr;
    int rc = Control(command.c_str(), &answer);
    EXPECT_GE(rc, 0) << command << ": " << (answer ? answer : "");
    return answer ? String(answer) : String();
  }
  // The centre's settlements: one line each, number, serial, person, state,
  // total, pooled, account, cash.
  std::vector<std::vector<String>> CentreSettlements() {
    std::vector<std::vector<String>> out;
    std::istringstream in(Centre("settlements"));
    std::string line;
    while (std::getline(in, line)) {
      std::vector<String> cells;
      std::istringstream cs(line);
      std::string cell;
      while (std::getline(cs, cell, '\t')) cells.push_back(cell);
      out.push_back(cells);
    }
    return out;
  }
  String CentreState(const String& settleID) {
    for (const auto& s : CentreSettlements())
      if (s[0] == settleID) return s[3];
    return String();
  }

  // A new sale of these lines at the till of the code Till becomes the
  // current document.
  void NewSale(std::vector<THostRetailDocument::TLine> lines) {
    Doc = ComPtr<THostRetailDocument>(Create<THostRetailDocument>(Db, Screen, std::move(lines), Till));
    VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  }
  void StoredSale(const String& billCode) {
    Doc = ComPtr<THostRetailDocument>(Create<THostRetailDocument>(Db, Screen, billCode));
    VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  }
  // The stored bill 1 (two insured lines of 00001 and one of 00003).
  void BillOne() { StoredSale("LS-2017-06-28-0001"); }

  Integer Scalar(const String& sql) {
    TDataPacket p = Db.Query(sql);
    return p.Records.empty() || p.Records[0][0].IsNull() ? 0 : p.Records[0][0].AsInteger();
  }
  // The host's screen so far, one entry a line, and forgotten.
  std::vector<String> TakeScreen() {
    std::vector<String> lines;
    std::istringstream in(Out.str());
    std::string l;
    while (std::getline(in, l)) lines.push_back(UTF8ToGBK(l));
    Out.str("");
    return lines;
  }
  bool ScreenHas(const String& text) {
    for (const String& l : TakeScreenKeep())
      if (l.find(text) != String::npos) return true;
    return false;
  }
  std::vector<String> TakeScreenKeep() {
    std::vector<String> lines;
    std::istringstream in(Out.str());
    std::string l;
    while (std::getline(in, l)) lines.push_back(UTF8ToGBK(l));
    return lines;
  }

  // What a stored settlement paid, as the cashier is told: the pooled
  // fund, the personal account and cash.
  String AmountsOf(const String& settleID) {
    TDataPacket p = Db.Query("select ykb001, ykb904, ykb902 from YB_RetailSSPayInfo where SettleID = ?1",
                             {Variant(settleID)});
    if (p.Records.empty()) return "(no settlement " + settleID + ")";
    const auto& r = p.Records[0];
    return "统筹基金支付" + FormatFloat("0.00", r[0].AsDouble()) + "元，个人账户支付" +
           FormatFloat("0.00", r[1].AsDouble()) + "元，现金支付" + FormatFloat("0.00", r[2].AsDouble()) + "元";
  }

  // Card, pre-settlement and settlement of the current document.
  bool SettleCurrent() {
    OleVariant card;
    if (!Plug->GetSBCard(card)) return false;
    if (!Plug->ssEvaluateBalance()) return false;
    if (!Plug->ssBalance()) return false;
    // The till takes what insurance paid as the sale's payment.
    if (Doc) Doc->CollectSettlement(*Plug);
    return true;
  }

  String CentreDb;
  HMODULE CentreLib = nullptr;
  TYbCentreControl Control = nullptr;
  // The point-of-sale code of the till at work, which the host writes on
  // the bills it saves.
  String Till = HostDemoPosCode;
  std::ostringstream Out;
  THostScreen Screen{Out};
  THostDatabase Db;
  ComPtr<THostMainIntf> Main;
  ComPtr<THostRetailDocument> Doc;
  ComPtr<TVmPlugTrans> Plug;
};
