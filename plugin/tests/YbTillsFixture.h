// Two tills over one host and one centre, as a pharmacy's cashiers use
// them: the reversal's look-up answered with a stored settlement, another
// till's work done with its own journal, and what the host holds of a
// bill's link, a settlement's mark and its return bills.
#pragma once

#include <functional>

#include "platform/db/Packets.h"
#include "platform/os/Files.h"
#include "plugin/PlugHooks.h"
#include "plugin/VmSSCOMM.h"
#include "plugin/tests/InsuranceFixture.h"

// A sale whose account window lets a test act at the moment the cashier
// looks at it: between the reversal's look-up and its cancel.
class TTillsDoc : public THostRetailDocument {
 public:
  using THostRetailDocument::THostRetailDocument;
  std::function<void()> DuringAccount;
  bool ShowAcctount(const OleVariant& PayInfo) override {
    if (DuringAccount) DuringAccount();
    return THostRetailDocument::ShowAcctount(PayInfo);
  }
};

class YbTills : public InsuranceFixture {
 protected:
  // Tills set up as a chain does it: each with its own point-of-sale code
  // in the plug-in's data file, the one the host writes on the bills the
  // till saves (this till's the demo's). Without, the plug-ins name no
  // code and the host writes the demo's on every bill, whichever till
  // saved it: no till can tell another's bills from its own.
  void SetUp() override {
    InsuranceFixture::SetUp();
    NamedTills = false;
    Till = HostDemoPosCode;
  }
  void NameTills() {
    NamedTills = true;
    SetTill(Till);
  }
  void SetTill(const String& code) {
    if (!NamedTills) return;
    Till = code;
    WriteDataFile("YBLog=0\r\nPosCode=" + code + "\r\n");
  }
  bool NamedTills = false;
  void TearDown() override {
    showSelrebackSettleFrm = nullptr;
    InsuranceFixture::TearDown();
  }
  bool ReadCard() {
    OleVariant info;
    return Plug->GetSBCard(info);
  }
  void Restart() {
    Plug = nullptr;
    FreeYBCard();
    Plug = ComPtr<TVmPlugTrans>(Create<TVmPlugTrans>());
  }
  // The reversal's look-up answers this stored settlement, found by its
  // number: the bill that links it now (0 for none) and its payments.
  void LookUpSettlement(const String& settleID) {
    TDataPacket p = Db.Query("select y.ID, y.LogID, y.yab139, y.aka130_out, y.aac001_out,"
                             " coalesce((select r.billid from RetailBillIndex r where r.SS_ID = y.ID and r.billtype = 151), 0)"
                             " from YB_RetailSSPayInfo y where y.SettleID = ?1 and y.deleted = 0",
                             {Variant(settleID)});
    ASSERT_EQ(p.Records.size(), 1u) << settleID;
    const auto& r = p.Records[0];
    Chosen() = {r[5].AsInteger(), r[0].AsInteger(), VarToStr(r[1]), VarToStr(r[2]), VarToStr(r[3]), VarToStr(r[4]),
                settleID};
    showSelrebackSettleFrm = [](Integer& bill, Integer& ssid, String& xflh, String& centno, String& zftype,
                                String& grcode, String& settle, TPlugParams* pay) {
      const TChosen& c = Chosen();
      bill = c.Bill;
      ssid = c.SSID;
      xflh = c.Xflh;
      centno = c.Centno;
      zftype = c.Zftype;
      grcode = c.Grcode;
      settle = c.Settle;
      pay->Clear();
      return true;
    };
  }
  struct TChosen {
    Integer Bill = 0, SSID = 0;
    String Xflh, Centno, Zftype, Grcode, Settle;
  };
  static TChosen& Chosen() {
    static TChosen c;
    return c;
  }
  // What another till does: its own journal (none of this till's entries)
  // and its own point-of-sale code.
  template <class F>
  void AtAnotherTill(F&& f) {
    const String journal = TYBJournal::FileName(), aside = journal + ".till1";
    const bool had = FileExists(journal);
    if (had) {
      ASSERT_TRUE(RenameFile(journal, aside));
    }
    const String mine = Till;
    SetTill(OtherTill);
    f();
    SetTill(mine);
    DeleteFile(journal);
    if (had) {
      ASSERT_TRUE(RenameFile(aside, journal));
    }
  }
  const String OtherTill = "0002";
  // A case of a table starts afresh (the case before leaves nothing
  // behind) with one open sale of the lines, settled: its settlement
  // number, "" when it did not settle (said as a failure).
  String SettleAFreshSale() {
    TearDown();
    SetUp();
    NewSale(Lines);
    if (!SettleCurrent()) {
      ADD_FAILURE() << Out.str();
      return String();
    }
    return YBCard->SettleID();
  }
  // A till lost after the host stored a settlement, before its journal
  // said so, started again: the settlement's number, "" when the steps
  // failed (said as a failure).
  String SettleAndLoseItsStoredStage() {
    NewSale(Lines);
    if (!SettleCurrent()) {
      ADD_FAILURE() << Out.str();
      return String();
    }
    const String settleID = YBCard->SettleID();
    TYBJournalEntry e;
    if (!TYBJournal::Find("settle", settleID, e)) {
      ADD_FAILURE() << "no journal entry of " << settleID;
      return String();
    }
    e.DropStage("stored");
    e.SSID = 0;
    TYBJournal::Put(e);
    Restart();
    return settleID;
  }
  // A settlement whose outcome was left unknown (the confirm's answer and
  // the question after it both lost), then the till started again with its
  // journal cut short past reading: the settlement's number, "" when the
  // steps failed (said as a failure).
  String LoseAnOutcomeAndDamageTheJournal() {
    NewSale(Lines);
    if (!ReadCard() || !Plug->ssEvaluateBalance()) {
      ADD_FAILURE() << Out.str();
      return String();
    }
    const String settleID = YBCard->SettleID();
    Centre("fail confirm after 2");
    Centre("fail Q48 before 1");
    EXPECT_FALSE(Plug->ssBalance());
    Centre("fail clear");
    Restart();
    const String text = ReadFileText(TYBJournal::FileName());
    const size_t at = text.find("</settleid>");
    if (at == String::npos) {
      ADD_FAILURE() << "no settlement in the journal: " << text;
      return String();
    }
    WriteFileText(TYBJournal::FileName(), text.substr(0, at + 40));
    return settleID;
  }
  // Two tills' open sales share numbers: the journal's entry of a
  // settlement and the host's row written with it say its sale had this
  // number.
  void NumberItsSale(TYBJournalEntry& e, const String& code) {
    e.BillCode = code;
    TYBJournal::Put(e);
    Db.Execute("update YB_RetailSSPayInfo set SaleCode = ?1 where SettleID = ?2", {Variant(code), Variant(e.SettleID)});
  }
  // A saved bill given another number, as two tills' processes number
  // their sales alike: the host's rows of settlements made for it follow.
  void RenumberBill(Integer billID, const String& code) {
    Db.Execute("update YB_RetailSSPayInfo set SaleCode = ?1 where SaleCode <> '' and SaleCode ="
               " (select BillCode from RetailBillIndex where billid = ?2)",
               {Variant(code), Variant(billID)});
    Db.Execute("update RetailBillIndex set BillCode = ?1 where billid = ?2", {Variant(code), Variant(billID)});
  }
  // The damaged journals the till set aside.
  void DropDamagedJournals() {
    for (const String& f : ListFiles(DataPath(), "YBJournal.xml.bad-*")) DeleteFile(DataPath() + PathDelim + f);
  }
  Integer LinkOf(Integer billID) { return Scalar("select SS_ID from RetailBillIndex where billid = " + IntToStr(billID)); }
  Integer SSIDOf(const String& settleID) {
    return Scalar("select ID from YB_RetailSSPayInfo where SettleID = '" + settleID + "'");
  }
  Integer Deleted(const String& settleID) {
    return Scalar("select deleted from YB_RetailSSPayInfo where SettleID = '" + settleID + "'");
  }
  Integer ReturnsOf(const String& settleID) {
    return Scalar("select count(*) from RetailBillIndex where billtype = 152 and SS_ID = " +
                  IntToStr(SSIDOf(settleID)));
  }
  const std::vector<THostRetailDocument::TLine> Lines = {{"00001", 2, 18.5, 37}, {"00002", 1, 12, 12}};
};
