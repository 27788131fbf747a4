// The insurance sale on a till's bad day: centre answers cut at every
// length or carrying amounts at the edges, sale numbers that repeat, a
// sale dropped or changed before it is saved, the journal damaged between
// two runs. Each case checks the money: nobody is charged twice, nobody
// is told to collect another person's settlement, and no amount that
// could not be read is handed to the till.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/db/Packets.h"
#include "platform/os/Files.h"
#include "plugin/PlugHooks.h"
#include "plugin/tests/InsuranceFixture.h"

namespace {

class YbBadDay : public InsuranceFixture {
 protected:
  // The loops below ask the centre a few hundred times: its database goes
  // to memory where the system has a memory file system, so that they
  // cost the calls and not the syncs.
  void SetUp() override {
    InsuranceFixture::SetUp();
    if (DirectoryExists("/dev/shm")) {
      DeleteFile(CentreDb);
      CentreDb = "/dev/shm/kelo-ybcentre-" + IntToStr(Integer(getpid())) + ".db";
      DeleteFile(CentreDb);
      setenv("KELO_YBCENTRE_DB", CentreDb.c_str(), 1);
    }
    RemoveSetAside();
  }
  void TearDown() override {
    InsuranceFixture::TearDown();
    RemoveSetAside();
  }
  // Journals set aside as unreadable.
  static void RemoveSetAside() {
    const std::filesystem::path journal(TYBJournal::FileName());
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(journal.parent_path(), ec))
      if (f.path().filename().string().rfind(journal.filename().string() + ".bad-", 0) == 0)
        std::filesystem::remove(f.path(), ec);
  }
  // The till's figures of the last pre-settlement: insurance, cash, the
  // account balance after it, as ssBalaInfo hands them.
  Integer SettledAtCentre() {
    Integer n = 0;
    for (const auto& s : CentreSettlements()) n += s[3] == "settled";
    return n;
  }
  // The journal's file, as the next run reads it.
  String JournalText() { return ReadFileText(TYBJournal::FileName()); }
  void WriteJournal(const String& text) { WriteFileText(TYBJournal::FileName(), text); }
  // Replaces the first occurrence of what in the journal by with.
  void EditJournal(const String& what, const String& with) {
    String text = JournalText();
    size_t at = text.find(what);
    ASSERT_NE(at, String::npos) << what;
    WriteJournal(text.replace(at, what.size(), with));
  }
  // The till closes and starts again: a new plug object, no card held.
  void Restart() {
    Plug = nullptr;
    FreeYBCard();
    Plug = ComPtr<TVmPlugTrans>(Create<TVmPlugTrans>());
  }
  const std::vector<THostRetailDocument::TLine> Lines = {{"00001", 2, 18.5, 37}, {"00002", 1, 12, 12}};
};

// ---- answers cut at every length ------------------------------------------------------------------

// The card answer of the centre cut after each of its bytes: never a card
// for nobody, never a read that answers true.
TEST_F(YbBadDay, EveryCutOfTheCardAnswerEndsTheRead) {
  String whole, msg;
  ASSERT_TRUE(YBReadCard(whole, msg)) << msg;
  ASSERT_GT(whole.size(), 200u);
  for (size_t n = 0; n < whole.size(); ++n) {
    Centre("answer 03 cut " + IntToStr(Integer(n)));
    OleVariant info;
    EXPECT_FALSE(Plug->GetSBCard(info)) << "cut at " << n;
    EXPECT_EQ(YBCard, nullptr) << "cut at " << n;
  }
  OleVariant info;
  EXPECT_TRUE(Plug->GetSBCard(info));
  EXPECT_EQ(YBCard->CardID(), "10000001");
}

// The pre-settlement answer of bill 1 (47.50: fund 22.20, account 14.80,
// cash 10.50) cut after each of its bytes: refused, dropped at the centre,
// nothing handed to the till, nothing settles.
TEST_F(YbBadDay, EveryCutOfThePreSettlementAnswerIsRefused) {
  BillOne();
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String whole = YBCard->downmx();
  ASSERT_GT(whole.size(), 1000u);
  ASSERT_TRUE(Plug->ssClearEvaluateBalance());
  // Every byte of the head and of the amounts the till is handed, and
  // both sides of every tag elsewhere.
  std::vector<size_t> cuts;
  for (size_t n = 0; n < whole.size(); ++n) {
    const bool tag = whole[n] == '<' || whole[n] == '>' || (n > 0 && whole[n - 1] == '>');
    bool amount = n < 100;
    for (const char* e : {"<ykb001>", "<ykb904>", "<ykb902>", "<akc087>", "<aac001>"}) {
      const size_t at = whole.find(e);
      amount |= at != String::npos && n >= at && n < at + 30;
    }
    if (tag || amount) cuts.push_back(n);
  }
  ASSERT_GT(cuts.size(), 200u) << cuts.size();
  for (size_t n : cuts) {
    Centre("answer 48 cut " + IntToStr(Integer(n)));
    EXPECT_FALSE(Plug->ssEvaluateBalance()) << "cut at " << n;
    const TBala b = Bala();
    EXPECT_EQ(b.Insurance + b.Cash + b.Balance, 0) << "cut at " << n;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(Centre("pending"), "");
  EXPECT_FALSE(Plug->ssBalance());
  EXPECT_EQ(Centre("balance 10000001"), "500");
  Centre("answer 48 cut " + IntToStr(Integer(whole.size())));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  EXPECT_DOUBLE_EQ(Bala().Cash, 10.5);
}

// ---- amounts at the edges ------------------------------------------------------------------------------------

// The account's payment of bill 1 as the centre may write it. A text that
// is the amount 14.80 settles with exactly the figures of 14.80; anything
// else is refused and the till is handed nothing.
TEST_F(YbBadDay, AmountsAtTheEdgesAreReadExactlyOrRefused) {
  const struct {
    const char* Text;
    bool Taken;
  } cases[] = {
      {"14.80", true},  {"14.8", true},   {"014.80", true}, 
      {"+14.80", false}, {"14,80", false}, {"0xE.CC", false}, {"1.48e1", false}, {"14.800", false},
      {"14.", false},   {".80", false},   {"14.80.0", false}, {"１４.80", false}, {"14.80元", false},
      {"inf", false},   {"nan", false},   {"-0", false},    {"", false},       {"0.005", false},
      {"1e-3", false},  {"99999999999999.99", false}, {"14.79", true /* within a cent of the total */},
      {"14.78", false},
  };
  BillOne();
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  for (const auto& c : cases) {
    SCOPED_TRACE(String("ykb904 \"") + c.Text + "\"");
    Centre(String("answer 48 set ykb904 ") + (*c.Text ? c.Text : "-"));
    TakeScreen();
    EXPECT_EQ(Plug->ssEvaluateBalance(), c.Taken) << Out.str();
    const TBala b = Bala();
    if (c.Taken) {
      const double account = String(c.Text) == "14.79" ? 14.79 : 14.8;
      EXPECT_DOUBLE_EQ(b.Insurance, 22.2 + account);
      EXPECT_DOUBLE_EQ(b.Cash, 47.5 - 22.2 - account);
      EXPECT_DOUBLE_EQ(b.Balance, 485.2);
      EXPECT_NE(Centre("pending"), "");
      ASSERT_TRUE(Plug->ssClearEvaluateBalance());
    } else {
      EXPECT_EQ(b.Insurance + b.Cash + b.Balance, 0);
      EXPECT_EQ(Centre("pending"), "");
    }
  }
  EXPECT_EQ(Centre("balance 10000001"), "500");
}

// ---- a settlement waiting for its sale ------------------------------------------------------------------------

// An unsaved sale of person 10000001 is settled (49.00: fund 29.40,
// account 19.60) and waits for the host to save it; the till restarts.
// Between the two runs the journal's figure of the sale's total is
// damaged. The sale is saved under its number: a total that cannot be
// read is no proof of another sale, so the settlement is neither given up
// nor linked, and the person is not settled again meanwhile.
TEST_F(YbBadDay, AWaitingSettlementWhoseTotalTheJournalCannotReadIsKept) {
  NewSale(Lines);
  ComPtr<THostRetailDocument> sale = Doc;
  ASSERT_TRUE(SettleCurrent());
  const String settleID = YBCard->SettleID();
  Restart();
  EditJournal("<name>@ykb000</name><type>n</type><text>49</text>", "<name>@ykb000</name><type>n</type><text>1e400</text>");
  sale->Save(Db);
  OleVariant info;
  TakeScreen();
  ASSERT_TRUE(Plug->GetSBCard(info));
  OleVariant data;
  EXPECT_TRUE(Plug->AfterSave(data));
  EXPECT_FALSE(ScreenHas("没有对应的零售单")) << Out.str();
  ASSERT_TRUE(FileExists(TYBJournal::FileName()));
  EXPECT_NE(JournalText().find(settleID), String::npos);
  NewSale(Lines);
  TakeScreen();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("医保结算号" + settleID)) << Out.str();
  EXPECT_EQ(Centre("balance 10000001"), "480.40");
}

// The settlement's sale is dropped (the patient leaves) and the till
// restarts. A new sale of the same person and total, paid in cash without
// the card, is saved under the number the dropped sale had. Its payments
// hold no insurance part: it is not the settlement's sale. The person's
// next card read says once that the settlement has no sale and how to
// cancel it, links nothing, and the person is charged once.
TEST_F(YbBadDay, ACashSaleUnderTheNumberOfAWaitingSettlementDoesNotTakeIt) {
  NewSale(Lines);
  const String code = Doc->GetBillCode();
  ASSERT_TRUE(SettleCurrent());
  const String settleID = YBCard->SettleID();
  Plug->ClearCardInfo();
  Doc = nullptr;
  Restart();

  NewSale(Lines);
  ComPtr<THostRetailDocument> cash = Doc;
  cash->Save(Db);
  Db.Execute("update RetailBillIndex set BillCode = ?1 where billid = ?2", {Variant(code), Variant(cash->GetBillID())});
  OleVariant data;
  EXPECT_TRUE(Plug->AfterSave(data));
  EXPECT_EQ(Scalar("select count(*) from RetailPayInfo where Billid = " + IntToStr(cash->GetBillID()) +
                   " and Arec = " + IntToStr(HostCashArec) + " and Total = 49"),
            1);

  OleVariant info;
  TakeScreen();
  ASSERT_TRUE(Plug->GetSBCard(info));
  EXPECT_TRUE(ScreenHas("医保结算号" + settleID)) << Out.str();
  EXPECT_TRUE(ScreenHas("零售单" + code + "保存时没有按此结算收款（付款中没有医保支付，本结算医保支付49.00元）")) << Out.str();
  EXPECT_TRUE(ScreenHas("输入" + settleID + "查找并取消此结算")) << Out.str();
  EXPECT_EQ(Scalar("select SS_ID from RetailBillIndex where billid = " + IntToStr(cash->GetBillID())), 0);
  EXPECT_FALSE(FileExists(TYBJournal::FileName()));
  Plug->ClearCardInfo();
  TakeScreen();
  ASSERT_TRUE(Plug->GetSBCard(info));
  EXPECT_FALSE(ScreenHas("没有对应的零售单")) << Out.str();
  // The settlement stays reachable and the person is not settled again.
  NewSale(Lines);
  TakeScreen();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("输入" + settleID + "查找并取消此结算")) << Out.str();
  EXPECT_EQ(Centre("balance 10000001"), "480.40");
}

// The settlement's sale is saved, but its payments cannot be read (the
// host recorded none, or cannot answer): the settlement is not linked on a
// guess, the cashier is told once what to check and how to cancel it, the
// person is not settled again, and once the payments read as the
// settlement's, the next card read links it.
TEST_F(YbBadDay, AWaitingSettlementWhoseSalesPaymentsCannotBeReadKeepsWaiting) {
  const struct {
    const char* Name;
    const char* Damage;
    const char* Repair;
  } cases[] = {
      {"no payments", "delete from RetailPayInfo where Billid = %d",
       "insert into RetailPayInfo values (%d, %d, 49)"},
      {"no table", "alter table RetailPayInfo rename to RetailPayInfoAway",
       "alter table RetailPayInfoAway rename to RetailPayInfo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    NewSale(Lines);
    ComPtr<THostRetailDocument> sale = Doc;
    ASSERT_TRUE(SettleCurrent());
    const String settleID = YBCard->SettleID();
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    Restart();
    sale->Save(Db);
    const String bill = IntToStr(sale->GetBillID());
    Db.Execute(String(c.Damage).find("%d") == String::npos ? String(c.Damage) : Format(c.Damage, {sale->GetBillID()}));
    OleVariant info;
    for (int read = 0; read < 2; ++read) {
      TakeScreen();
      ASSERT_TRUE(Plug->GetSBCard(info));
      EXPECT_EQ(ScreenHas("无法读取它的付款记录"), read == 0) << Out.str();
      if (read == 0) {
        EXPECT_TRUE(ScreenHas("医保结算号" + settleID)) << Out.str();
        EXPECT_TRUE(ScreenHas("输入" + settleID + "查找并取消此结算")) << Out.str();
      }
      EXPECT_EQ(Scalar("select SS_ID from RetailBillIndex where billid = " + bill), 0);
      NewSale(Lines);
      EXPECT_FALSE(Plug->ssEvaluateBalance());
      Plug->ClearCardInfo();
    }
    ASSERT_NE(JournalText().find(settleID), String::npos);
    EXPECT_EQ(Centre("balance 10000001"), "480.40");

    Db.Execute(String(c.Repair).find("%d") == String::npos ? String(c.Repair)
                                                            : Format(c.Repair, {sale->GetBillID(), HostInsuranceArec}));
    ASSERT_TRUE(Plug->GetSBCard(info));
    EXPECT_EQ(Scalar("select count(*) from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID where r.billid = " +
                     bill + " and y.SettleID = '" + settleID + "'"),
              1);
    EXPECT_FALSE(FileExists(TYBJournal::FileName()));
  }
}

// The same settlement, its journal damaged beyond reading between two
// runs (cut in the middle, or emptied): the journal is set aside, but the
// host holds the settlement, stored and linked to no sale. The person's
// next sale is refused naming it, here and at a till that never knew it,
// until the sale is saved or the settlement cancelled.
TEST_F(YbBadDay, APersonWithASettlementNoSaleHoldsIsNotSettledAgainWhateverTheJournal) {
  for (const char* damage : {"cut", "empty", "gone"}) {
    SCOPED_TRACE(damage);
    TearDown();
    SetUp();
    NewSale(Lines);
    ComPtr<THostRetailDocument> sale = Doc;
    ASSERT_TRUE(SettleCurrent());
    const String settleID = YBCard->SettleID();
    Restart();
    const String text = JournalText();
    if (String(damage) == "cut") WriteJournal(text.substr(0, text.size() / 2));
    if (String(damage) == "empty") WriteJournal("");
    if (String(damage) == "gone") DeleteFile(TYBJournal::FileName());
    OleVariant info;
    Plug->GetSBCard(info);
    for (int attempt = 0; attempt < 2; ++attempt) {
      NewSale(Lines);
      TakeScreen();
      EXPECT_FALSE(Plug->ssEvaluateBalance()) << attempt;
      EXPECT_TRUE(ScreenHas("医保结算号" + settleID)) << Out.str();
      EXPECT_TRUE(ScreenHas("输入" + settleID + "查找并取消此结算")) << Out.str();
      EXPECT_EQ(Centre("pending"), "");
    }
    EXPECT_EQ(Centre("balance 10000001"), "480.40");
    // Another person is not held up by it.
    Plug->ClearCardInfo();
    Centre("card 10000002");
    NewSale(Lines);
    EXPECT_TRUE(SettleCurrent()) << Out.str();
    Plug->ClearCardInfo();
    Centre("card 10000001");
    // Once the host links it to its sale, the person settles again.
    sale->Save(Db);
    Db.Execute("update RetailBillIndex set SS_ID = (select ID from YB_RetailSSPayInfo where SettleID = ?1) where billid = ?2",
               {Variant(settleID), Variant(sale->GetBillID())});
    ASSERT_TRUE(Plug->GetSBCard(info));
    NewSale(Lines);
    EXPECT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
    EXPECT_TRUE(Plug->ssClearEvaluateBalance());
  }
}

// The unsaved sale is dropped after its settlement (the patient leaves):
// the person's next sale is refused with the way out, the reversal's
// look-up by settlement number cancels it, and the person's next sale is
// settled once.
TEST_F(YbBadDay, ASaleDroppedAfterItsSettlementIsCancelledByItsNumberAndThePersonSettlesOnce) {
  NewSale(Lines);
  ASSERT_TRUE(SettleCurrent());
  const String settleID = YBCard->SettleID();
  Plug->ClearCardInfo();
  Doc = nullptr;
  NewSale(Lines);
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  TakeScreen();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("输入" + settleID + "查找并取消此结算")) << Out.str();
  Plug->ClearCardInfo();

  TDataPacket p = Db.Query("select ID, LogID, yab139, aka130_out, aac001_out from YB_RetailSSPayInfo where SettleID = ?1",
                           {Variant(settleID)});
  ASSERT_EQ(p.Records.size(), 1u);
  static struct {
    Integer SSID;
    String Xflh, Centno, Zftype, Grcode, Settle;
  } chosen;
  chosen = {p.Records[0][0].AsInteger(), VarToStr(p.Records[0][1]), VarToStr(p.Records[0][2]),
            VarToStr(p.Records[0][3]), VarToStr(p.Records[0][4]), settleID};
  showSelrebackSettleFrm = [](Integer& bill, Integer& ssid, String& xflh, String& centno, String& zftype,
                              String& grcode, String& settle, TPlugParams* pay) {
    bill = 0;
    ssid = chosen.SSID;
    xflh = chosen.Xflh;
    centno = chosen.Centno;
    zftype = chosen.Zftype;
    grcode = chosen.Grcode;
    settle = chosen.Settle;
    pay->Clear();
    return true;
  };
  const Integer bills = Scalar("select count(*) from RetailBillIndex");
  TakeScreen();
  EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  showSelrebackSettleFrm = nullptr;
  EXPECT_EQ(CentreState(settleID), "cancelled");
  EXPECT_EQ(Centre("balance 10000001"), "500.00");
  EXPECT_EQ(Scalar("select count(*) from RetailBillIndex"), bills);
  EXPECT_FALSE(FileExists(TYBJournal::FileName()));
  ASSERT_TRUE(Plug->GetSBCard(info));
  NewSale(Lines);
  EXPECT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
  EXPECT_TRUE(Plug->ssBalance()) << Out.str();
  EXPECT_EQ(Centre("balance 10000001"), "480.40");
}

// ---- replies lost, totals at the edges ------------------------------------------------------------------------

// The pre-settlement's reply lost after the centre made it: nothing can
// be settled from it, and the next pre-settlement replaces it.
TEST_F(YbBadDay, ALostPreSettlementReplySettlesNothing) {
  BillOne();
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  Centre("fail 48 after 1");
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_FALSE(Plug->ssBalance());
  EXPECT_EQ(SettledAtCentre(), 1);
  EXPECT_TRUE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(Plug->ssBalance());
  EXPECT_EQ(SettledAtCentre(), 2);
  EXPECT_EQ(Centre("balance 10000001"), "485.20");
}

// Sales of 0 and of half a cent: the till is never told to pay out.
TEST_F(YbBadDay, TotalsAtTheEdgeHandNoNegativeCash) {
  for (double total : {0.0, 0.005, 0.01, 0.015}) {
    SCOPED_TRACE(total);
    TearDown();
    SetUp();
    NewSale({{"00001", 1, total, total}});
    OleVariant info;
    ASSERT_TRUE(Plug->GetSBCard(info));
    // The centre's rounding may leave cash below 0 (half a cent split
    // as 0.01 from the account): refused, handed nothing.
    if (!Plug->ssEvaluateBalance()) {
      EXPECT_EQ(Centre("pending"), "");
      EXPECT_EQ(Bala().Cash + Bala().Insurance, 0);
      continue;
    }
    const TBala b = Bala();
    EXPECT_GE(b.Cash, 0) << Out.str();
    EXPECT_GE(b.Insurance, 0);
    EXPECT_NEAR(b.Cash + b.Insurance, total, 0.0051);
  }
}

}  // namespace
