// Insurance sales that cross tills and persons in ways a busy pharmacy
// makes them: two customers buying the same goods, a sale saved while its
// link fails or its till dies, a settlement whose sale was never saved
// cancelled through the look-up. Each case checks the money: no sale
// reversed by a settlement that never paid it, no settlement cancelled
// while a saved bill it pays stands, and no person refused with no way out.
#include <gtest/gtest.h>

#include <algorithm>

#include "plugin/tests/YbTillsFixture.h"

namespace {

class YbAttack : public YbTills {
 protected:
  // A host of another kind that every plug-in of the test talks to from now on.
  template <class THost>
  ComPtr<THost> HostInstead() {
    ComPtr<THost> host(Create<THost>(Db, Screen));
    Main = host;
    VmMainintf = Main.Get();
    return host;
  }
  void SetUp() override {
    YbTills::SetUp();
    // A third insured person with the first one's account, so the same
    // goods are paid alike by both.
    Centre("person 10000003 WangWu 1 45 500 330100 ZaiZhi Unit 330102198001010033 120.5");
  }
  // The current sale of these lines settled with this card; its number.
  String SettleWith(const String& card) {
    Centre("card " + card);
    NewSale(Lines);
    if (!SettleCurrent()) {
      ADD_FAILURE() << Out.str();
      return String();
    }
    return YBCard->SettleID();
  }
  // What another till's cancel through the look-up does to a settlement no
  // bill links, done outside this till's plug object (which would remember
  // it cancelled): taken back at the centre, marked deleted at the host.
  // With hostPart false, the host's part failed at every try: its row
  // still lives.
  void CancelElsewhere(const String& settleID, bool hostPart = true) {
    LookUpSettlement(settleID);
    const TChosen c = Chosen();
    ASSERT_EQ(c.Bill, 0);
    String msg;
    ASSERT_TRUE(YBCZ(c.Xflh, c.Centno, c.Zftype, c.Grcode, settleID, msg)) << msg;
    ASSERT_TRUE(yh_interface_confirm(msg)) << msg;
    if (hostPart) Db.Execute("update YB_RetailSSPayInfo set deleted = 1 where SettleID = ?1", {Variant(settleID)});
    ASSERT_EQ(CentreState(settleID), "cancelled");
  }
  // The reversal's look-up by this settlement number, answered from the
  // host's rows when the cashier asks (not when the test sets it up), as
  // the real form answers: "未找到此单据！" when no live row holds it.
  void LookUpSettlementWhenAsked(const String& settleID) {
    LookedUpIn() = &Db;
    Chosen().Settle = settleID;
    showSelrebackSettleFrm = [](Integer& bill, Integer& ssid, String& xflh, String& centno, String& zftype,
                                String& grcode, String& settle, TPlugParams* pay) {
      TDataPacket p = LookedUpIn()->Query(
          "select y.ID, y.LogID, y.yab139, y.aka130_out, y.aac001_out,"
          " coalesce((select r.billid from RetailBillIndex r where r.SS_ID = y.ID and r.billtype = 151), 0)"
          " from YB_RetailSSPayInfo y where y.SettleID = ?1 and y.deleted = 0",
          {Variant(Chosen().Settle)});
      if (p.Records.empty()) {
        ShowMsg("未找到此单据！", "提示");
        return false;
      }
      const auto& r = p.Records[0];
      bill = r[5].AsInteger();
      ssid = r[0].AsInteger();
      xflh = VarToStr(r[1]);
      centno = VarToStr(r[2]);
      zftype = VarToStr(r[3]);
      grcode = VarToStr(r[4]);
      settle = Chosen().Settle;
      pay->Clear();
      return true;
    };
  }
  static THostDatabase*& LookedUpIn() {
    static THostDatabase* db = nullptr;
    return db;
  }
  // The current sale saved, its card cleared first, while the host refuses
  // the plug-in's link once.
  void SaveWhileTheLinkFails() {
    Plug->ClearCardInfo();
    Doc->Save(Db);
    Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
    OleVariant data;
    EXPECT_TRUE(Plug->AfterSave(data));
  }
  // What another till does with its own plug object and journal: this
  // till's plug object keeps no memory of it.
  template <class F>
  void WithAnotherTillsPlug(F&& f) {
    AtAnotherTill([&] {
      ComPtr<TVmPlugTrans> mine = Plug;
      Plug = ComPtr<TVmPlugTrans>(Create<TVmPlugTrans>());
      f();
      Plug = mine;
    });
  }
  // At another till, person 1's sale passes BeforeSave, its settlement is
  // cancelled elsewhere before the save, and the host refuses AfterSave's
  // move to cash: the bill stands paid 49.00 by insurance, linked to
  // nothing. Its bill id (0 when the world did not come out so).
  Integer SaveABillItsCancelledSettlementPaid() {
    Integer bill = 0;
    WithAnotherTillsPlug([&] {
      const String first = SettleWith("10000001");
      ComPtr<THostRetailDocument> sale = Doc;
      OleVariant data;
      ASSERT_TRUE(Plug->BeforeSave(data));
      CancelElsewhere(first);
      sale->Save(Db);
      Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
      EXPECT_TRUE(Plug->AfterSave(data));
      bill = sale->GetBillID();
      Plug->ClearCardInfo();
    });
    if (InsuranceCents(bill) != 4900 || LinkOf(bill) != 0) {
      ADD_FAILURE() << "the bill does not stand paid by the cancelled settlement alone: " << Out.str();
      return 0;
    }
    return bill;
  }
  // The host's own return of a bill no settlement holds.
  void ReturnAtTheHost(Integer billID) {
    const Integer back = Scalar("select max(billid) + 1 from RetailBillIndex");
    Db.Execute("insert into RetailBillIndex (billid, BillCode, BillDate, PosCode, Cashier, VipCard, Total, SS_ID,"
               " billtype, RebackID) select ?1, BillCode || '-TH', BillDate, PosCode, Cashier, VipCard, -Total, 0,"
               " 152, billid from RetailBillIndex where billid = ?2",
               {Variant(back), Variant(billID)});
    Db.Execute("update RetailBillIndex set RebackID = ?1 where billid = ?2", {Variant(back), Variant(billID)});
  }
  // A new sale at this till reads person 3's card (cardFirst) or cancels
  // the settlement through the look-up: neither takes the bill for the
  // settlement's sale (no return bill, no link).
  // card: whose card is read; evaluate: the card read goes on to a
  // pre-settlement, as a cashier selling to that person does.
  void ExpectTheBillNotTakenFor(const String& settleID, Integer bill, bool cardFirst,
                                const String& card = "10000003", bool evaluate = false) {
    NewSale(Lines);
    TakeScreen();
    if (cardFirst) {
      Centre("card " + card);
      ReadCard();
      if (evaluate) Plug->ssEvaluateBalance();
      Plug->ClearCardInfo();
    } else {
      LookUpSettlement(settleID);
      Plug->CanelBalance();
    }
    const String why = Out.str();
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
    EXPECT_EQ(ReturnsOf(settleID), 0) << why;
    EXPECT_NE(LinkOf(bill), SSIDOf(settleID)) << why;
  }
  // A sale settled with the first card and left open; the till restarted;
  // a sale entered again under the number the first one's journal names
  // (the host gives it the number no saved bill holds), settled with the
  // second card alike. The two settlements' numbers; Doc is the new sale.
  void SettleAgainUnderItsNumber(const String& firstCard, const String& secondCard, String& first, String& second) {
    first = SettleWith(firstCard);
    Restart();
    NewSale(Lines);
    TYBJournalEntry e;
    ASSERT_TRUE(TYBJournal::Find("settle", first, e));
    NumberItsSale(e, Doc->GetBillCode());
    Centre("card " + secondCard);
    ASSERT_TRUE(SettleCurrent()) << Out.str();
    second = YBCard->SettleID();
    ASSERT_EQ(AmountsOf(first), AmountsOf(second));
  }
  // The insurance part of a saved bill's payments, in cents.
  Integer InsuranceCents(Integer billID) {
    return Scalar("select coalesce(sum(Total) * 100, 0) from RetailPayInfo where Arec = 9 and Billid = " +
                  IntToStr(billID));
  }
  // A bill whose settlement was cancelled is reversed or carries no
  // insurance part: the centre pays nothing for it any more.
  void ExpectNotPaidByACancelledSettlement(Integer bill, const String& settleID, const String& why) {
    if (CentreState(settleID) != "cancelled") return;
    const bool reversed =
        Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)) != 0;
    EXPECT_TRUE(reversed || InsuranceCents(bill) == 0) << "the bill stands paid 49.00 by a cancelled settlement: " << why;
  }
  // Person 1's sale settled at this till and left open (its save never
  // began); the settlement cancelled at another till through the look-up,
  // whose journal has no entry of it, so its row keeps the sale's number.
  // At till 2 (its journal kept in the file named till2) person 3's sale
  // of the same goods under the same number (open sales share numbers)
  // passes BeforeSave and is saved, and till 2 dies before AfterSave: the
  // bill stands paid 49.00 by person 3's live settlement, linked to
  // nothing. Person 1's settlement number in first, person 3's in theirs;
  // the bill's id (0 when the world did not come out so).
  Integer SaveABillUnderTheNumberOfASettlementCancelledElsewhere(const String& till2, String& first, String& theirs) {
    const String journal = TYBJournal::FileName();
    DeleteFile(till2);
    first = SettleWith("10000001");
    Plug->ClearCardInfo();
    WithAnotherTillsPlug([&] {
      NewSale(Lines);
      LookUpSettlement(first);
      Plug->CanelBalance();
    });
    Integer bill = 0;
    WithAnotherTillsPlug([&] {
      theirs = SettleWith("10000003");
      ComPtr<THostRetailDocument> sale = Doc;
      OleVariant data;
      ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
      sale->Save(Db);
      bill = sale->GetBillID();
      Restart();
      ASSERT_TRUE(RenameFile(journal, till2));
    });
    if (bill <= 0 || CentreState(first) != "cancelled") {
      ADD_FAILURE() << "the world did not come out as meant: " << Out.str();
      return 0;
    }
    const String code =
        VarToStr(Db.Query("select BillCode from RetailBillIndex where billid = ?1", {Variant(bill)}).Records.at(0)[0]);
    TYBJournalEntry e;
    if (!TYBJournal::Find("settle", first, e) || !e.HasStage("save not begun")) {
      ADD_FAILURE() << "person 1's journal entry does not say its save never began";
      return 0;
    }
    // The two open sales had one number.
    NumberItsSale(e, code);
    if (AmountsOf(first) != AmountsOf(theirs) || InsuranceCents(bill) != 4900 || LinkOf(bill) != 0) {
      ADD_FAILURE() << "the bill does not stand paid by person 3's settlement alone: " << Out.str();
      return 0;
    }
    return bill;
  }
  // What till 2 does, with its own journal.
  template <class F>
  void AtTill2(const String& till2, F&& f) {
    const String journal = TYBJournal::FileName();
    WithAnotherTillsPlug([&] {
      if (FileExists(till2)) RenameFile(till2, journal);
      f();
      if (FileExists(journal)) RenameFile(journal, till2);
    });
  }
  Integer LiveRows(const String& settleID) {
    return Scalar("select count(*) from YB_RetailSSPayInfo where deleted = 0 and SettleID = '" + settleID + "'");
  }
  // Rows of the settlement that name a sale.
  Integer RowsNamingASale(const String& settleID) {
    return Scalar("select count(*) from YB_RetailSSPayInfo where coalesce(SaleCode, '') <> '' and SettleID = '" +
                  settleID + "'");
  }
  // The pre-settlement of the current sale, its answer tampered: refused
  // with nothing left pending at the centre, or settled, the sale dropped
  // and the customer back another day, each refusal that sends the cashier
  // to the cancel by number followed: the cancel goes through and the
  // person settles again.
  void ExpectTheAnswerRefusedOrItsSettlementCancellable() {
    TakeScreen();
    if (!Plug->ssEvaluateBalance()) {
      // Refused before anything is charged.
      EXPECT_EQ(Centre("pending"), "") << Out.str();
      return;
    }
    ASSERT_TRUE(Plug->ssBalance()) << Out.str();
    const String settleID = YBCard->SettleID();
    Plug->ClearCardInfo();
    // The customer comes back another day for a new purchase; each refusal
    // that sends the cashier to the cancel by number is followed.
    for (int round = 0; round < 2 && CentreState(settleID) == "settled"; ++round) {
      NewSale(Lines);
      TakeScreen();
      ASSERT_TRUE(ReadCard()) << Out.str();
      ASSERT_FALSE(Plug->ssEvaluateBalance()) << Out.str();
      Plug->ClearCardInfo();
      ASSERT_TRUE(ScreenHas("输入" + settleID)) << Out.str();
      NewSale(Lines);
      LookUpSettlementWhenAsked(settleID);
      Plug->CanelBalance();
    }
    EXPECT_EQ(CentreState(settleID), "cancelled") << Out.str();
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    EXPECT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
    Plug->ClearCardInfo();
  }
  // Bill 1, saved before it was settled, settled here with person 1's card
  // while the host refuses the link once: the till is told the link is
  // made at its next start, and the customer leaves with the goods.
  void SettleBillOneWhileTheLinkFails(Integer& bill, String& first) {
    BillOne();
    bill = Doc->GetBillID();
    ASSERT_TRUE(ReadCard()) << Out.str();
    ASSERT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
    Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
    ASSERT_TRUE(Plug->ssBalance()) << Out.str();
    first = YBCard->SettleID();
    Plug->ClearCardInfo();
    ASSERT_EQ(LinkOf(bill), 0) << Out.str();
  }
  // Person 1 buys again at another till; a cancel its refusal asks for is
  // done, and when refused the card is read at this till (which made the
  // settlement) before the other till tries again. Bill 1's settlement
  // stands linked to it, and the new sale settles.
  void ExpectTheBillsSettlementStandsWhenThePersonBuysAtAnotherTill(Integer bill, const String& first) {
    TakeScreen();
    bool settles = false;
    ComPtr<THostRetailDocument> other;
    WithAnotherTillsPlug([&] {
      NewSale(Lines);
      other = Doc;
      ASSERT_TRUE(ReadCard()) << Out.str();
      settles = Plug->ssEvaluateBalance();
      Plug->ClearCardInfo();
      if (!settles && ScreenHas("输入" + first)) {
        // As told.
        NewSale(Lines);
        LookUpSettlementWhenAsked(first);
        Plug->CanelBalance();
      }
    });
    if (!settles) {
      // The card read at the till that made the settlement.
      ASSERT_TRUE(ReadCard()) << Out.str();
      Plug->ClearCardInfo();
      WithAnotherTillsPlug([&] {
        Doc = other;
        VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
        ASSERT_TRUE(ReadCard()) << Out.str();
        settles = Plug->ssEvaluateBalance();
        Plug->ClearCardInfo();
      });
    }
    const String why = Out.str();
    EXPECT_EQ(CentreState(first), "settled") << "bill 1's settlement was cancelled: " << why;
    EXPECT_EQ(LinkOf(bill), SSIDOf(first)) << why;
    EXPECT_TRUE(settles) << why;
  }
  // The person comes back with a new purchase: the card read here and the
  // pre-settlement tried, what the person check and the journal's pass say
  // of them on the screen.
  void ThePersonComesBack(const String& person) {
    Centre("card " + person);
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    Plug->ssEvaluateBalance();
    Plug->ClearCardInfo();
  }
  // At till 2 person 1's sale passes BeforeSave, its settlement is then
  // cancelled at the centre alone (a cancel at another till whose host
  // part failed) and the host's save follows: the bill stands paid 49.00
  // by insurance, the settlement's row live and linked to nothing. Till 2
  // dies before AfterSave, its journal kept or lost.
  void SaveAtTill2AfterACancelAlone(const String& till2, bool journalLost, String& first, Integer& bill,
                                    String& code) {
    AtTill2(till2, [&] {
      first = SettleWith("10000001");
      ComPtr<THostRetailDocument> sale = Doc;
      OleVariant data;
      ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
      CancelElsewhere(first, false);
      sale->Save(Db);
      bill = sale->GetBillID();
      code = sale->GetBillCode();
      Restart();
      if (journalLost) DeleteFile(TYBJournal::FileName());
    });
    ASSERT_GT(bill, 0);
    ASSERT_EQ(LinkOf(bill), 0);
    ASSERT_EQ(InsuranceCents(bill), 4900);
    ASSERT_EQ(LiveRows(first), 1);
  }
  // The person's card read here, twice at most until the bill links to
  // the settlement, its cancel by number done whenever a box asks for it.
  void ReadTheCardCancellingWhenAsked(const String& person, Integer bill, const String& settleID) {
    for (int round = 0; round < 2 && LinkOf(bill) != SSIDOf(settleID); ++round) {
      ThePersonComesBack(person);
      if (LiveRows(settleID) == 1 && ScreenHas("输入" + settleID)) {
        NewSale(Lines);
        LookUpSettlementWhenAsked(settleID);
        Plug->CanelBalance();
      }
    }
  }
  // The bill ends linked to the live settlement that paid it, and nobody is
  // told the bill's sale cannot be told.
  void ExpectLinkedToTheLive(Integer bill, const String& settleID, const String& why) {
    EXPECT_EQ(LinkOf(bill), SSIDOf(settleID)) << why;
    EXPECT_EQ(CentreState(settleID), "settled") << why;
    EXPECT_FALSE(ScreenHas("无法确定它是哪笔结算的销售")) << why;
  }
  // Till 2 cancels the settlement through the look-up and its host part
  // fails ("医保中心已取消结算，单据冲销失败"): the centre took it back, the
  // host's row still lives. The sale here is the current document again.
  void CancelAtTill2WhoseHostPartFails(const String& till2, const String& settle,
                                       const ComPtr<THostRetailDocument>& sale) {
    AtTill2(till2, [&] {
      NewSale(Lines);
      LookUpSettlement(settle);
      Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
      EXPECT_FALSE(Plug->CanelBalance());
      Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 0);
    });
    ASSERT_EQ(CentreState(settle), "cancelled") << Out.str();
    ASSERT_EQ(LiveRows(settle), 1) << Out.str();
    Doc = sale;
    VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  }
  // The bill saved here is not paid by the cancelled settlement, and
  // till 2's cancel, run again as it was told, returns no sale.
  void ExpectTheSaleStandsOnceTill2CancelsAgain(const String& till2, const String& settle, Integer bill) {
    String why = Out.str();
    EXPECT_NE(LinkOf(bill), SSIDOf(settle)) << why;
    ExpectNotPaidByACancelledSettlement(bill, settle, why);
    AtTill2(till2, [&] {
      NewSale(Lines);
      LookUpSettlementWhenAsked(settle);
      Plug->CanelBalance();
    });
    why = Out.str();
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
    EXPECT_EQ(ReturnsOf(settle), 0) << why;
  }
};

// Another customer's settlement whose sale was never saved (its till died
// before the save) is cancelled through the look-up by its number, as
// every refusal of that person says. Meanwhile this till saved a sale of
// the same goods for the first customer, its link lost (the host refused
// it once, or the till died between the save and AfterSave). A saved sale
// is reversed only with the settlement that paid it: where two live
// unlinked settlements fit one sale (same total, same insurance part) the
// cancel cannot tell whose it is and is refused, leaving the first
// customer's bill and settlement standing.
TEST_F(YbAttack, ACancelNeverReversesASaleAnotherPersonsSettlementPaid) {
  const struct {
    bool TillDies;
    const char* Name;
  } cases[] = {{false, "the host refuses the link once"}, {true, "the till dies between the save and AfterSave"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    String other;
    AtAnotherTill([&] {
      other = SettleWith("10000003");
      Restart();
    });
    const String mine = SettleWith("10000001");
    ComPtr<THostRetailDocument> sale = Doc;
    if (c.TillDies) {
      sale->Save(Db);
      Restart();
    } else {
      SaveWhileTheLinkFails();
    }
    ASSERT_EQ(LinkOf(sale->GetBillID()), 0);
    ASSERT_EQ(AmountsOf(mine), AmountsOf(other));

    const Integer returns = Scalar("select count(*) from RetailBillIndex where billtype = 152");
    AtAnotherTill([&] {
      LookUpSettlement(other);
      TakeScreen();
      Plug->CanelBalance();
    });
    EXPECT_EQ(ReturnsOf(other), 0) << Out.str();
    EXPECT_NE(LinkOf(sale->GetBillID()), SSIDOf(other)) << Out.str();
    EXPECT_EQ(Scalar("select count(*) from RetailBillIndex where billtype = 152"), returns) << "a return bill was made";
    EXPECT_EQ(CentreState(mine), "settled");
  }
}

// Two customers buy the same goods; both sales are saved while the host
// refuses their links, and this till's journal is then damaged. The box
// names the first customer's settlement and the look-up's way; the
// look-up refuses to cancel it alone (two saved sales fit it) and sends
// the cashier to read the card at the till that made it, which is this
// till, whose journal no longer knows it. Reading the card links nothing,
// the person's next settlement is refused naming the same settlement and
// the same look-up, the look-up by bill number finds no bill (neither is
// linked): the person is refused with no way out. Sound: one of the ways
// the messages give ends it. Which bill is whose is no longer known only
// to the lost journal: the host's settlement row names its sale's number,
// so the cancel reverses the first customer's bill with its settlement.
TEST_F(YbAttack, TwoUnlinkedSalesOfOneTotalLeaveAWayOutAfterTheJournalIsLost) {
  const String first = SettleWith("10000001");
  ComPtr<THostRetailDocument> firstSale = Doc;
  SaveWhileTheLinkFails();
  SettleWith("10000003");
  SaveWhileTheLinkFails();
  const Integer secondBill = Doc->GetBillID();
  ASSERT_EQ(LinkOf(firstSale->GetBillID()), 0);

  // The journal damaged beyond reading.
  const String text = ReadFileText(TYBJournal::FileName());
  ASSERT_NE(text.find(first), String::npos);
  WriteFileText(TYBJournal::FileName(), text.substr(0, text.find("</settleid>") + 40));
  Restart();
  Centre("card 10000001");
  TakeScreen();
  ASSERT_TRUE(ReadCard());
  EXPECT_TRUE(ScreenHas("输入结算号查找并取消此结算")) << Out.str();

  // The look-up's way, as the box and every refusal of the person say.
  LookUpSettlement(first);
  TakeScreen();
  const bool cancelled = Plug->CanelBalance();
  const String why = Out.str();
  TakeScreen();
  // The next sale of the person, after reading the card again as told.
  NewSale(Lines);
  ASSERT_TRUE(ReadCard());
  const bool settles = Plug->ssEvaluateBalance();
  if (settles) Plug->ssClearEvaluateBalance();
  EXPECT_TRUE(cancelled || settles || LinkOf(firstSale->GetBillID()) == SSIDOf(first))
      << "the look-up said: " << why << "\nthen: " << Out.str();
  // The other customer's bill is neither taken nor reversed.
  EXPECT_NE(LinkOf(secondBill), SSIDOf(first)) << why;
  EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(secondBill)), 0) << why;
  DropDamagedJournals();
}

// The same cancel at another till, the host answering: the save is
// refused naming the settlement, and settled again the sale saves on the
// new settlement. (The plug object that settled the sale does not learn
// of the cancel from its own look-up here.)
TEST_F(YbAttack, ASettlementCancelledOutsideThisTillRefusesTheSave) {
  NewSale(Lines);
  ComPtr<THostRetailDocument> sale = Doc;
  ASSERT_TRUE(SettleCurrent());
  const String first = YBCard->SettleID();
  CancelElsewhere(first);
  TakeScreen();
  OleVariant data;
  EXPECT_FALSE(Plug->BeforeSave(data));
  EXPECT_TRUE(ScreenHas("医保结算号" + first + "）已被取消结算")) << Out.str();
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  const String second = YBCard->SettleID();
  EXPECT_TRUE(Plug->BeforeSave(data));
  sale->Save(Db);
  EXPECT_TRUE(Plug->AfterSave(data));
  EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(second));
}

// The open sale's settlement cancelled at another till, then the open sale
// settled again here, with the same card or the right one: neither is
// refused, and the save links the new settlement alone.
TEST_F(YbAttack, AnOpenSaleWhoseSettlementWasCancelledElsewhereSettlesAgain) {
  for (const char* card : {"10000001", "10000003"}) {
    SCOPED_TRACE(card);
    TearDown();
    SetUp();
    const String first = SettleWith("10000001");
    ComPtr<THostRetailDocument> sale = Doc;
    CancelElsewhere(first);
    Centre(String("card ") + card);
    TakeScreen();
    ASSERT_TRUE(SettleCurrent()) << Out.str();
    const String second = YBCard->SettleID();
    OleVariant data;
    EXPECT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    EXPECT_TRUE(Plug->AfterSave(data));
    EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(second));
    EXPECT_EQ(CentreState(first), "cancelled");
    EXPECT_EQ(Scalar("select count(*) from YB_RetailSSPayInfo where deleted = 0 and SettleID <> '" + second +
                     "' and SettleID not like 'JS9%'"),
              0);
  }
}

// The open sale's settlement is cancelled at another till; at this till's
// save the host does not answer its queries for a moment. Where the host
// cannot say, the centre is asked, and a settlement it holds cancelled
// refuses the save as it does when the host answers: no bill stands paid
// by insurance that no settlement pays.
TEST_F(YbAttack, ASaveAsksTheCentreWhenTheHostCannotSayTheSettlementWasCancelled) {
  NewSale(Lines);
  ComPtr<THostRetailDocument> sale = Doc;
  ASSERT_TRUE(SettleCurrent());
  const String settleID = YBCard->SettleID();
  CancelElsewhere(settleID);
  TakeScreen();
  OleVariant data;
  Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, 2);
  const bool saves = Plug->BeforeSave(data);
  Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, 0);
  EXPECT_FALSE(saves) << "the bill would stand paid by a cancelled settlement";
  EXPECT_TRUE(ScreenHas("医保结算号" + settleID + "）已被取消结算")) << Out.str();
}

// The save refused once for a settlement cancelled elsewhere; the cashier
// tries again while neither the host nor the centre answers. The second
// try went through, the sale paid by a settlement known cancelled: the
// tills simulation found it (seed 596887884574). What was seen cancelled
// stays cancelled.
TEST_F(YbAttack, ASaveRefusedForACancelledSettlementIsRefusedAgainWhileNobodyAnswers) {
  NewSale(Lines);
  ASSERT_TRUE(SettleCurrent());
  const String settleID = YBCard->SettleID();
  CancelElsewhere(settleID);
  OleVariant data;
  ASSERT_FALSE(Plug->BeforeSave(data));
  Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, 2);
  Centre("fail Q48 before 1");
  TakeScreen();
  const bool saves = Plug->BeforeSave(data);
  Centre("fail clear");
  Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, 0);
  EXPECT_FALSE(saves) << "the bill would stand paid by a cancelled settlement: " << Out.str();
}

// The open sale's settlement is cancelled at another till whose host part
// fails at every try ("医保中心已取消结算，单据冲销失败"): the centre took it
// back, the host's row still lives. The save asked the host alone and the
// bill stood paid by a settlement the centre will never pay (the tills
// simulation found it, seed 674262762229). Where the two disagree, the
// centre's cancellation holds: the save is refused, and the cashier's way
// (settle again, then save) works, whether or not the host takes the row's
// mark at the refusal.
TEST_F(YbAttack, ASaveIsRefusedForASettlementTheCentreCancelledWhileItsHostRowLives) {
  for (const bool hostFailsAtTheRefusal : {false, true}) {
    SCOPED_TRACE(hostFailsAtTheRefusal ? "the host fails at the refusal" : "the host answers");
    TearDown();
    SetUp();
    NewSale(Lines);
    ComPtr<THostRetailDocument> sale = Doc;
    ASSERT_TRUE(SettleCurrent());
    const String first = YBCard->SettleID();
    CancelElsewhere(first, false);
    ASSERT_EQ(LiveRows(first), 1);
    TakeScreen();
    OleVariant data;
    if (hostFailsAtTheRefusal) Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
    EXPECT_FALSE(Plug->BeforeSave(data)) << "the bill would stand paid by a cancelled settlement";
    Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 0);
    EXPECT_TRUE(ScreenHas("医保结算号" + first + "）已被取消结算")) << Out.str();
    EXPECT_EQ(LiveRows(first), hostFailsAtTheRefusal ? 1 : 0);

    ASSERT_TRUE(SettleCurrent()) << Out.str();
    const String second = YBCard->SettleID();
    EXPECT_NE(second, first);
    EXPECT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    EXPECT_TRUE(Plug->AfterSave(data));
    EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(second));
    EXPECT_EQ(LiveRows(first), 0);
    EXPECT_EQ(CentreState(first), "cancelled");
  }
}

// A settlement whose confirm went through at the centre while its answer
// and the question after it were lost: the till stores nothing and keeps
// it in its journal. The journal is then damaged. The box names the
// settlement and sends the cashier to the look-up by its number, but the
// host never stored it, so the look-up cannot find it ("未找到此单据"),
// and the person's next sale is settled again beside it: the customer is
// charged twice, and the advice given cannot be followed. Sound: a
// settlement the damaged journal names is asked of the centre, and one
// the centre holds and the host lacks is told with a way that works (kept
// refusing the person, cancelled at the centre, or stored from what the
// centre answers); the look-up is named only for a settlement the host holds.
// Kept disabled: whether the till was handed the settlement's amounts
// (so whether a saved bill stands paid by it) was in the lost journal, so
// a cancel at the centre may leave a bill paid by nothing; the centre's
// query answers its state but not the values the host would store; and
// nothing outside the damaged journal keeps the person refused.
TEST_F(YbAttack, DISABLED_ADamagedJournalsSettlementCanBeFoundWhereTheBoxSends) {
  const String settleID = LoseAnOutcomeAndDamageTheJournal();
  ASSERT_FALSE(settleID.empty());
  TakeScreen();
  ReadCard();
  ASSERT_TRUE(ScreenHas("可以辨认的医保结算号：" + settleID)) << Out.str();
  ASSERT_EQ(CentreState(settleID), "settled");
  const bool advised = ScreenHas("输入结算号查找并取消此结算");
  const Integer stored = Scalar("select count(*) from YB_RetailSSPayInfo where deleted = 0 and SettleID = '" + settleID + "'");
  EXPECT_TRUE(!advised || stored == 1) << "the look-up is advised for a settlement the host does not hold";

  Plug->ClearCardInfo();
  NewSale(Lines);
  ASSERT_TRUE(ReadCard());
  TakeScreen();
  const bool again = Plug->ssEvaluateBalance() && Plug->ssBalance();
  Integer live = 0;
  for (const auto& s : CentreSettlements()) live += s[3] == "settled" && s[2] == "10000001" && s[0] != "JS90000001";
  EXPECT_FALSE(again && live > 1) << "the person holds " << live << " live settlements for one customer's goods";
  DropDamagedJournals();
}

// A sale settled and saved here, then reversed by its number at another
// till (a return bill made). The reversed bill opened here again is
// refused, naming the return bill: settling it would charge the customer
// for goods the pharmacy took back.
TEST_F(YbAttack, AReversedSaleIsNotSettledAgain) {
  const String first = SettleWith("10000001");
  ComPtr<THostRetailDocument> sale = Doc;
  sale->Save(Db);
  OleVariant data;
  ASSERT_TRUE(Plug->AfterSave(data));
  ASSERT_EQ(LinkOf(sale->GetBillID()), SSIDOf(first));
  Plug->ClearCardInfo();
  AtAnotherTill([&] {
    LookUpSettlement(first);
    ASSERT_TRUE(Plug->CanelBalance()) << Out.str();
  });
  ASSERT_EQ(ReturnsOf(first), 1);
  StoredSale(sale->GetBillCode());
  TakeScreen();
  ASSERT_TRUE(ReadCard());
  const bool settles = Plug->ssEvaluateBalance() && Plug->ssBalance();
  EXPECT_FALSE(settles) << Out.str();
  EXPECT_TRUE(ScreenHas("退货单" + sale->GetBillCode() + "-TH")) << Out.str();
}

// The open sale passes BeforeSave with its settlement live; another till
// cancels that settlement before the host's save commits. The books keep
// no insurance payment that no settlement pays: AfterSave turns the
// bill's insurance part into cash owed and tells the cashier to collect it.
TEST_F(YbAttack, ASettlementCancelledBetweenBeforeSaveAndTheSaveLeavesNoBillPaidByIt) {
  const String settleID = SettleWith("10000001");
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data));
  CancelElsewhere(settleID);
  sale->Save(Db);
  TakeScreen();
  EXPECT_TRUE(Plug->AfterSave(data));
  const Integer bill = sale->GetBillID();
  const Integer insurance =
      Scalar("select coalesce(sum(Total) * 100, 0) from RetailPayInfo where Arec = 9 and Billid = " + IntToStr(bill));
  const bool reversed = Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)) != 0;
  EXPECT_TRUE(insurance == 0 || reversed) << "bill pays " << insurance << " cents by insurance; " << Out.str();
  EXPECT_TRUE(ScreenHas("请向顾客补收现金49.00元")) << Out.str();
  // Booked as cash owed, not lost from the bill's payments.
  EXPECT_EQ(Scalar("select coalesce(sum(Total) * 100, 0) from RetailPayInfo where Arec = 1 and Billid = " +
                   IntToStr(bill)),
            4900);
}

// The open sale's settlement is confirmed at the centre, the host cannot
// store it and the centre refuses to take it back: ssBalance answers false
// ("已结算未保存") and the till is handed nothing of it. The next card read
// stores it from the journal, and the same person's pre-settlement of the
// same open sale is then told "请按此结算收款并保存单据，保存后医保结算自动
// 关联到单据". The till holds nothing to collect by: the sale is saved in
// cash, the save finds a sale its settlement did not pay and leaves it
// unlinked, and the customer paid the whole sale in cash while the centre
// took the insurance part from the fund and the account.
// Sound: collecting by a waiting settlement is advised only for one whose
// amounts the till was handed (its ssBalance answered true in this
// process); this one, like one whose outcome came later, is cancelled by
// its number and the sale settled again, or the save links it.
TEST_F(YbAttack, ASettlementNeverHandedToTheTillIsNotCollectedBy) {
  NewSale(Lines);
  ComPtr<THostRetailDocument> sale = Doc;
  ASSERT_TRUE(ReadCard());
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String settleID = YBCard->SettleID();
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::Before, 2);
  Centre("fail 42 before 1");
  TakeScreen();
  ASSERT_FALSE(Plug->ssBalance());
  ASSERT_TRUE(ScreenHas("医保结算号" + settleID + "已结算未保存")) << Out.str();
  Centre("fail clear");
  ASSERT_EQ(CentreState(settleID), "settled");
  ASSERT_DOUBLE_EQ(Bala().Insurance, 0);

  // The cashier reads the card again and pre-settles the open sale.
  TakeScreen();
  ASSERT_TRUE(ReadCard());
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  const bool toldToCollect = ScreenHas("请按此结算收款并保存单据");
  const String told = Out.str();
  String payer = settleID;
  if (!toldToCollect) {
    // As told: cancelled by its number, the open sale settled again.
    ASSERT_TRUE(ScreenHas("输入" + settleID + "查找并取消此结算")) << told;
    LookUpSettlement(settleID);
    ASSERT_TRUE(Plug->CanelBalance()) << Out.str();
    ASSERT_TRUE(SettleCurrent()) << Out.str();
    payer = YBCard->SettleID();
  }
  // As told: the till takes what it is handed as the sale's insurance
  // payment and saves the sale.
  sale->CollectSettlement(*Plug);
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  TakeScreen();
  EXPECT_TRUE(Plug->AfterSave(data));
  EXPECT_FALSE(toldToCollect && LinkOf(sale->GetBillID()) != SSIDOf(settleID))
      << "told: " << told << "\nthe bill holds " << InsuranceCents(sale->GetBillID())
      << " cents of insurance and no settlement; after the save: " << Out.str();
  // One live settlement of the person, paying the bill's insurance part.
  EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(payer)) << Out.str();
  EXPECT_EQ(InsuranceCents(sale->GetBillID()), 4900);
  Integer live = 0;
  for (const auto& s : CentreSettlements()) live += s[3] == "settled" && s[2] == "10000001" && s[0] != "JS90000001";
  EXPECT_EQ(live, 1);
}

// A sale is settled while the host refuses to store the settlement at both
// tries, and the centre's answer to the cancel that follows is lost: the
// centre holds the settlement, the till is told "医保结算号…已结算未保存"
// and its journal keeps it. The cashier cancels it by its number at this
// very till before any card read, and the look-up, which reads the host's
// rows, answers "未找到此单据！": the settlement stays at the centre, the
// customer charged for goods never sold, with no way to take it back here.
// Sound: the till whose journal holds it stores it before the look-up (the
// host answers again), so the cancel by its number finds and cancels it.
TEST_F(YbAttack, ASettlementTheHostRefusedToStoreIsCancelledByItsNumberAtItsTill) {
  NewSale(Lines);
  ASSERT_TRUE(ReadCard());
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String settleID = YBCard->SettleID();
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::Before, 2);
  Centre("fail 42 after 1");
  TakeScreen();
  ASSERT_FALSE(Plug->ssBalance());
  Centre("fail clear");
  ASSERT_TRUE(ScreenHas("医保结算号" + settleID + "已结算未保存")) << Out.str();
  ASSERT_EQ(CentreState(settleID), "settled");
  ASSERT_EQ(SSIDOf(settleID), 0);

  TakeScreen();
  LookUpSettlementWhenAsked(settleID);
  EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  EXPECT_FALSE(ScreenHas("未找到此单据")) << Out.str();
  EXPECT_EQ(CentreState(settleID), "cancelled");
  EXPECT_EQ(LiveRows(settleID), 0);
  // The person settles again: nothing of the cancelled one refuses it.
  Plug->ClearCardInfo();
  NewSale(Lines);
  EXPECT_TRUE(SettleCurrent()) << Out.str();
}

// Person 1's sale is saved at this till while the host refuses its link
// once. At another till person 3 buys the same goods and settles them; the
// customer then leaves without them, and that till's cashier cancels the
// settlement by its number, as every refusal of the person says. The cancel
// is refused because person 1's saved, unlinked sale fits person 3's
// settlement too, and the way it names (read the card at the till that made
// the settlement, then cancel by bill number) is this very till, whose
// journal knows the settlement's sale was never saved: reading person 3's
// card links nothing. Person 3 is refused at every till, the centre holds
// the money for goods never sold, until person 1 comes back to till 1.
// Sound: the till that made the settlement knows the number of its sale;
// a saved sale of another number is not its sale, and the settlement is
// cancelled alone.
TEST_F(YbAttack, ASettlementWhoseSaleWasNeverSavedIsCancelledAtItsOwnTill) {
  const String mine = SettleWith("10000001");
  ComPtr<THostRetailDocument> saved = Doc;
  SaveWhileTheLinkFails();
  ASSERT_EQ(LinkOf(saved->GetBillID()), 0);
  String other, why;
  bool cancelled = false;
  WithAnotherTillsPlug([&] {
    other = SettleWith("10000003");
    ASSERT_EQ(AmountsOf(mine), AmountsOf(other));
    Plug->ClearCardInfo();
    LookUpSettlement(other);
    TakeScreen();
    cancelled = Plug->CanelBalance();
    why = Out.str();
  });
  EXPECT_TRUE(cancelled) << why;
  EXPECT_EQ(CentreState(other), "cancelled") << why;
  EXPECT_EQ(LinkOf(saved->GetBillID()), 0);
  EXPECT_EQ(ReturnsOf(mine), 0);
  EXPECT_EQ(CentreState(mine), "settled");
}

// Person 1's settlement waits for its sale when the till dies before the
// save; after the restart the host numbers the next sale as it numbered the
// one lost (here: the journal's entry takes the new sale's number, as the
// host stand-in numbers sales per process), and person 3 settles the same
// goods under it. That sale is saved and the till dies again before
// AfterSave: both settlements wait in the journal for one number, and the
// saved bill fits both (same total, same insurance part, no link).
// - Person 1's card read first links person 1's settlement to person 3's
//   bill: person 1 pays for goods person 3 took, and person 3's own
//   settlement is then told as having no sale, to be cancelled.
// - Person 1's settlement cancelled at another till meanwhile: the first
//   card read turns person 3's bill's insurance payment into cash owed and
//   tells the cashier to collect it, though person 3's live settlement paid
//   it; person 3's settlement is then told as not paying its sale.
// - Person 1's settlement cancelled by its number at this till, whose
//   journal names the number: the cancel takes person 3's bill for its
//   sale and reverses it with person 1's settlement.
// Sound: a bill of a number two settlements of this journal waited for is
// the sale of the later one (the earlier one's sale died with its till),
// so the bill keeps its insurance payment and is linked to person 3's.
TEST_F(YbAttack, ABillOfAReusedNumberIsTheLaterSettlementsSale) {
  enum TFirst { Live, CancelledElsewhere, CancelledHere };
  const struct {
    TFirst First;
    const char* Name;
  } cases[] = {{Live, "the first settlement live, its person's card read first"},
               {CancelledElsewhere, "the first settlement cancelled at another till"},
               {CancelledHere, "the first settlement cancelled here by its number"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    String first, second;
    ASSERT_NO_FATAL_FAILURE(SettleAgainUnderItsNumber("10000001", "10000003", first, second));
    ComPtr<THostRetailDocument> sale = Doc;
    if (c.First == CancelledElsewhere) CancelElsewhere(first);
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    Restart();
    const Integer paid = InsuranceCents(sale->GetBillID());
    ASSERT_GT(paid, 0);

    TakeScreen();
    if (c.First == CancelledHere) {
      NewSale(Lines);
      LookUpSettlement(first);
      Plug->CanelBalance();
    } else {
      Centre("card 10000001");
      NewSale(Lines);
      ReadCard();
      Plug->ClearCardInfo();
    }
    Centre("card 10000003");
    ReadCard();
    EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(second)) << Out.str();
    EXPECT_EQ(InsuranceCents(sale->GetBillID()), paid) << Out.str();
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(sale->GetBillID())),
              0)
        << Out.str();
    EXPECT_FALSE(ScreenHas("补收")) << Out.str();
  }
}

// Till 1 is lost after the host stored its open sale's settlement and
// before its journal said so; another till cancels the settlement by its
// number. When till 1 starts again the host fails one query and the centre
// does not answer for a moment: neither can say the settlement was taken
// back, and the journal stores it again, a live row of a settlement the
// centre holds cancelled, told as "医保中心已结算". Its person is then
// refused, sent to save a sale that died with the till or to cancel a
// cancelled settlement.
// Sound: an unstored entry whose state neither the host nor the centre can
// tell stays in the journal unstored ("尚未核实") and is asked again at
// the next card read.
TEST_F(YbAttack, AnUnstoredSettlementIsNotStoredWhileNobodyCanSayItLives) {
  const String settleID = SettleAndLoseItsStoredStage();
  ASSERT_FALSE(settleID.empty());
  WithAnotherTillsPlug([&] {
    LookUpSettlement(settleID);
    EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  });
  ASSERT_EQ(CentreState(settleID), "cancelled");
  ASSERT_EQ(LiveRows(settleID), 0);

  NewSale(Lines);
  Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, 1);
  Centre("fail Q48 before 1");
  TakeScreen();
  ReadCard();
  Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, 0);
  Centre("fail clear");
  EXPECT_EQ(LiveRows(settleID), 0) << Out.str();
  EXPECT_TRUE(ScreenHas("医保结算号" + settleID + "的结算结果尚未核实")) << Out.str();
  EXPECT_FALSE(ScreenHas("医保中心已结算")) << Out.str();
  Plug->ClearCardInfo();
  ASSERT_TRUE(ReadCard());
  EXPECT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
}

// A stored bill is settled while the host refuses the link once: the till
// is told the link is made at the next start. Before that, another till's
// cashier cancels the settlement by its number (the customer took the
// purchase back there): the bill's payments hold no insurance part, so it
// is cancelled alone. Back at till
// 1, every card read retries the link to a cancelled settlement, fails
// and shows "关联医保结算…失败" for good; the bill is refused as "尚未保存
// 完成…请稍后重新读卡再试" however often the card is read.
// Sound: a link to a settlement the host and the centre hold cancelled is
// dropped from the journal and told once; the bill settles again.
TEST_F(YbAttack, AStoredBillsLinkToASettlementCancelledElsewhereIsNotRetriedForGood) {
  BillOne();
  ASSERT_TRUE(ReadCard());
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String settleID = YBCard->SettleID();
  Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
  TakeScreen();
  ASSERT_TRUE(Plug->ssBalance());
  ASSERT_TRUE(ScreenHas("单据关联结算失败")) << Out.str();
  Plug->ClearCardInfo();
  WithAnotherTillsPlug([&] {
    NewSale(Lines);
    LookUpSettlement(settleID);
    ASSERT_TRUE(Plug->CanelBalance()) << Out.str();
  });
  ASSERT_EQ(CentreState(settleID), "cancelled");

  for (int read = 0; read < 2; ++read) {
    BillOne();
    TakeScreen();
    ASSERT_TRUE(ReadCard());
    // Told once, at the first read after the cancel.
    EXPECT_EQ(ScreenHas("医保结算号" + settleID + "（参保人10000001，") && ScreenHas("已被取消结算"), read == 0)
        << Out.str();
    Plug->ClearCardInfo();
  }
  BillOne();
  TakeScreen();
  ASSERT_TRUE(ReadCard());
  EXPECT_FALSE(ScreenHas("关联医保结算" + settleID + "失败")) << Out.str();
  EXPECT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
}

// The open sale's settlement is cancelled at another till between
// BeforeSave and the save; at AfterSave the host refuses the update that
// turns the bill's insurance payment into cash owed, so the bill stands
// paid by insurance, linked to nothing ("请向顾客补收…或将零售单…退货后重新
// 销售结算"). The same customer then buys the same goods at another till
// and leaves before that sale is saved; the cashier there cancels the new
// settlement by its number. The cancel takes the first bill for the new
// settlement's sale (unlinked, same total, same insurance part), links it
// and reverses it: a return bill for goods the customer keeps, made by a
// settlement that never paid that bill.
// Sound: a bill is reversed only with the settlement that paid it; the
// settlement made at a till whose journal names an unsaved sale of another
// number is cancelled alone, and the first bill is left to the cashier's
// collection or return.
TEST_F(YbAttack, ACancelNeverReversesASaleACancelledSettlementPaid) {
  const String first = SettleWith("10000001");
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data));
  CancelElsewhere(first);
  sale->Save(Db);
  Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
  TakeScreen();
  EXPECT_TRUE(Plug->AfterSave(data));
  ASSERT_TRUE(ScreenHas("请向顾客补收")) << Out.str();
  ASSERT_EQ(InsuranceCents(sale->GetBillID()), 4900);
  ASSERT_EQ(LinkOf(sale->GetBillID()), 0);
  Plug->ClearCardInfo();

  String second, why;
  WithAnotherTillsPlug([&] {
    second = SettleWith("10000001");
    ASSERT_EQ(AmountsOf(first), AmountsOf(second));
    Plug->ClearCardInfo();
    LookUpSettlement(second);
    TakeScreen();
    Plug->CanelBalance();
    why = Out.str();
  });
  EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(sale->GetBillID())), 0)
      << why;
  EXPECT_NE(LinkOf(sale->GetBillID()), SSIDOf(second)) << why;
}

// Person 1's sale is saved at till 1 while the host refuses its link, and
// the customer leaves with the goods. Person 1 later buys at another till
// and is refused there: "有一笔医保结算没有关联零售单…如这笔结算的零售单
// 尚未保存，请完成并保存该单据；否则…输入…查找并取消此结算". That till holds
// no such sale, so its cashier cancels, as told: the cancel finds the saved
// sale that fits and reverses it with a return bill. The customer's
// finished purchase is taken back on the books, its insurance part
// refunded, while the goods left with the customer: the way given to let
// the person buy again reverses an earlier sale.
// Sound: no message sends the cashier to reverse a finished sale. Only
// the till that made the settlement knows its sale's number (a bill that
// fits by its amounts alone may be another settlement's, cancelled since):
// the other till refuses the person naming that till's way, there the
// card's read links the saved sale, and the person's new sale settles.
TEST_F(YbAttack, AFinishedSaleIsNotReversedToLetItsCustomerBuyAgain) {
  const String first = SettleWith("10000001");
  ComPtr<THostRetailDocument> sale = Doc;
  SaveWhileTheLinkFails();
  ASSERT_EQ(LinkOf(sale->GetBillID()), 0);
  bool settles = false;
  String told;
  ComPtr<THostRetailDocument> other;
  WithAnotherTillsPlug([&] {
    Centre("card 10000001");
    NewSale(Lines);
    other = Doc;
    ASSERT_TRUE(ReadCard());
    TakeScreen();
    settles = Plug->ssEvaluateBalance();
    told = Out.str();
    Plug->ClearCardInfo();
  });
  if (!settles) {
    // As told: the card read at the till that made the settlement.
    EXPECT_TRUE(ScreenHas("请在做此结算的收款台读取该参保人的医保卡")) << told;
    EXPECT_FALSE(ScreenHas("输入" + first + "查找并取消此结算")) << told;
    ASSERT_TRUE(ReadCard());
    Plug->ClearCardInfo();
    EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(first)) << Out.str();
    WithAnotherTillsPlug([&] {
      Doc = other;
      VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
      ASSERT_TRUE(ReadCard());
      TakeScreen();
      settles = Plug->ssEvaluateBalance();
      told = Out.str();
    });
  }
  EXPECT_TRUE(settles) << told;
  EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(sale->GetBillID())), 0)
      << told;
  EXPECT_EQ(CentreState(first), "settled") << told;
}

// The open sale's settlement is confirmed, the host cannot store it and
// the centre takes it back: ssBalance answers false, "结算信息保存失败，
// 医保结算已撤销", and the till is handed nothing. The customer pays the
// whole sale in cash; its save is refused: "零售单…的医保结算（医保结算号…）
// 已被取消结算，不能按它的医保支付保存单据！…不用医保时请放弃此单据，重新
// 开单按现金收款", though the sale holds no payment of that settlement. The
// cashier must enter the goods again to take cash the till already holds.
// Sound: a settlement that never answered true paid nothing of the open
// sale; the save in cash goes through.
TEST_F(YbAttack, ASaleNeverPaidByItsFailedSettlementSavesInCash) {
  NewSale(Lines);
  ComPtr<THostRetailDocument> sale = Doc;
  ASSERT_TRUE(ReadCard());
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String settleID = YBCard->SettleID();
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::Before, 2);
  TakeScreen();
  ASSERT_FALSE(Plug->ssBalance());
  ASSERT_TRUE(ScreenHas("医保结算已撤销")) << Out.str();
  ASSERT_EQ(CentreState(settleID), "cancelled");
  sale->CollectSettlement(*Plug);
  ASSERT_DOUBLE_EQ(sale->InsurancePaid(), 0);
  TakeScreen();
  OleVariant data;
  EXPECT_TRUE(Plug->BeforeSave(data)) << Out.str();
}

// The open sale is settled and takes the settlement's insurance part as its
// payment; the settlement is cancelled at another till. As told, the
// cashier reads a card again and settles: the host's store fails and the
// centre does not take the new settlement back ("已结算未保存"), so the
// till is handed nothing of it. The save went through on the new
// settlement being live: the bill stood paid by the cancelled one's
// insurance part, linked to nothing, and once the new settlement was
// cancelled by its number no settlement paid it. The tills simulation
// found it (seed 600000001474). Only a settlement the till was handed
// backs the sale's insurance payment.
TEST_F(YbAttack, ASaleIsNotSavedOnALiveSettlementTheTillWasNeverHanded) {
  const String first = SettleWith("10000003");
  ComPtr<THostRetailDocument> sale = Doc;
  ASSERT_GT(sale->InsurancePaid(), 0);
  CancelElsewhere(first);
  Centre("card 10000002");
  ASSERT_TRUE(ReadCard());
  ASSERT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
  const String second = YBCard->SettleID();
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::Before, 2);
  Centre("fail 42 before 1");
  TakeScreen();
  ASSERT_FALSE(Plug->ssBalance());
  ASSERT_TRUE(ScreenHas("医保结算号" + second + "已结算未保存")) << Out.str();
  Centre("fail clear");
  ASSERT_EQ(CentreState(second), "settled");
  TakeScreen();
  OleVariant data;
  EXPECT_FALSE(Plug->BeforeSave(data)) << "the bill would stand paid by the cancelled settlement's insurance part";
  EXPECT_TRUE(ScreenHas(first)) << Out.str();
}

// Two tills open a sale each: the host numbers an unsaved sale by the
// first number no bill holds, so both get one number. Person 3's sale is
// settled here and stays open; person 1's sale of the same goods is
// settled at the other till and saved there while its link fails. When
// person 3's card is read here again, the waiting settlement took the
// other till's bill of its number for its sale and linked it: a bill
// paid by person 1's settlement stood linked to person 3's. The tills
// simulation found it (seed 596866004377). While the sale a settlement
// was made for is open here, a saved bill of its number is another's.
TEST_F(YbAttack, ASettlementOfASaleStillOpenHereIsNotLinkedToAnotherTillsBillOfItsNumber) {
  const String mine = SettleWith("10000003");
  ComPtr<THostRetailDocument> open = Doc;
  Integer theirs = 0;
  WithAnotherTillsPlug([&] {
    SettleWith("10000001");
    SaveWhileTheLinkFails();
    theirs = Doc->GetBillID();
  });
  // The stand-in numbers the sales one process opens apart; two tills'
  // processes number theirs alike.
  RenumberBill(theirs, open->GetBillCode());
  ASSERT_GT(theirs, 0);
  ASSERT_EQ(LinkOf(theirs), 0);
  Doc = open;
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  Centre("card 10000003");
  TakeScreen();
  ASSERT_TRUE(ReadCard());
  EXPECT_NE(LinkOf(theirs), SSIDOf(mine)) << Out.str();
  EXPECT_EQ(CentreState(mine), "settled");
}

// At till 2 a sale of person 1 passes BeforeSave, its settlement is
// cancelled at another till before the save, and at AfterSave the host
// refuses the move to cash: the bill stands paid 49.00 by insurance,
// linked to nothing, the cashier told to collect it or return the sale.
// At till 1 a customer settles the same goods and the sale is still open
// (the customer fetching money) when the person's card is read at till 3,
// whose journal knows nothing of either. The person check takes the
// unlinked bill of the same total and insurance part for the new
// settlement's saved sale and links it there: a bill paid by a cancelled
// settlement now stands paid by a settlement that pays another sale (of
// another person, too: the bill holds no card), told as "结算结果已核实",
// and the open sale saved at till 1 is linked to it as well: one
// settlement holds two bills, and its reversal by either bill number
// refunds the other's insurance part. The same when the cashier did as
// told and returned the first bill at the host (a return bill of no
// settlement): a returned bill is taken for a live settlement's sale.
// Sound: a settlement whose sale is open at the till that made it is
// linked to no other bill; the bill a cancelled settlement paid is left to
// its collection or return (a returned bill is no sale of anyone's), and
// the open sale's save links its own settlement.
TEST_F(YbAttack, ABillACancelledSettlementPaidIsNotLinkedToAnOpenSalesSettlement) {
  const struct {
    const char* Card;
    bool Returned;
    bool RowsNameNoSale;
    const char* Name;
  } cases[] = {{"10000001", false, false, "the same person"},
               {"10000003", false, false, "another person"},
               {"10000001", true, false, "the same person, the first bill returned at the host"},
               {"10000001", false, true, "the same person, rows stored by an earlier version"},
               {"10000003", true, true, "another person, the first bill returned, rows of an earlier version"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const char* card = c.Card;
    TearDown();
    SetUp();
    const Integer paidByCancelled = SaveABillItsCancelledSettlementPaid();
    ASSERT_NE(paidByCancelled, 0);
    if (c.Returned) ReturnAtTheHost(paidByCancelled);

    const String second = SettleWith(card);
    ComPtr<THostRetailDocument> open = Doc;
    if (c.RowsNameNoSale) Db.Execute("update YB_RetailSSPayInfo set SaleCode = '', SaleTill = ''");
    String told;
    WithAnotherTillsPlug([&] {
      Centre(String("card ") + card);
      NewSale(Lines);
      TakeScreen();
      ReadCard();
      Plug->ssEvaluateBalance();
      told = Out.str();
      // Refused. The settlement's row names the number of its sale, which
      // the bill does not hold: no bill is its sale, and the look-up's way
      // is given. A row that names none leaves only till 1 to say which
      // bill is its sale; a returned bill is nobody's sale, so none fits
      // and the look-up's way is given.
      const bool lookUp = c.Returned || !c.RowsNameNoSale;
      EXPECT_EQ(ScreenHas("输入" + second + "查找并取消此结算"), lookUp) << told;
      EXPECT_EQ(ScreenHas("请在做此结算的收款台读取该参保人的医保卡"), !lookUp) << told;
      Plug->ClearCardInfo();
    });
    EXPECT_NE(LinkOf(paidByCancelled), SSIDOf(second)) << told;

    Doc = open;
    VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    open->Save(Db);
    TakeScreen();
    EXPECT_TRUE(Plug->AfterSave(data));
    EXPECT_EQ(LinkOf(open->GetBillID()), SSIDOf(second)) << Out.str();
    EXPECT_NE(LinkOf(paidByCancelled), SSIDOf(second)) << Out.str();
  }
}

// The same bill paid by a cancelled settlement, unlinked, and another
// customer's settlement of the same goods whose sale is open at till 1.
// The customer leaves without the goods and the settlement is cancelled
// by its number at till 3 (the look-up serves every till). The cancel
// takes the unlinked bill for the settlement's saved sale and reverses it
// with a return bill: goods person 1 took home are booked back, and the
// bill's insurance part, which no live settlement paid, is refunded by a
// settlement that never paid it. Sound: the cancel reverses no bill the
// settlement did not pay. Its host row names its sale's number, which the
// bill does not hold: it is cancelled alone. A row stored by an earlier
// version names none, and the cancel cannot tell: it refuses, naming the
// till that made it.
TEST_F(YbAttack, ACancelElsewhereNeverReversesABillACancelledSettlementPaid) {
  for (const bool rowsNameNoSale : {false, true}) {
    SCOPED_TRACE(rowsNameNoSale ? "rows stored by an earlier version" : "the row names its sale's number");
    TearDown();
    SetUp();
    const Integer paidByCancelled = SaveABillItsCancelledSettlementPaid();
    ASSERT_NE(paidByCancelled, 0);

    const String second = SettleWith("10000003");
    Plug->ClearCardInfo();
    if (rowsNameNoSale) Db.Execute("update YB_RetailSSPayInfo set SaleCode = '', SaleTill = ''");
    String why;
    WithAnotherTillsPlug([&] {
      LookUpSettlement(second);
      TakeScreen();
      // Its row names the number of its sale, which the bill does not
      // hold: cancelled alone. A row that names none: refused, naming the
      // till that made it.
      EXPECT_EQ(Plug->CanelBalance(), !rowsNameNoSale) << Out.str();
      EXPECT_EQ(ScreenHas("请在做此结算的收款台读取该参保人的医保卡"), rowsNameNoSale) << Out.str();
      why = Out.str();
    });
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(paidByCancelled)), 0)
        << why;
    EXPECT_EQ(ReturnsOf(second), 0) << why;
    EXPECT_NE(LinkOf(paidByCancelled), SSIDOf(second)) << why;
    if (!rowsNameNoSale) {
      EXPECT_EQ(CentreState(second), "cancelled");
      continue;
    }
    // At till 1, whose journal knows the sale is open, the same cancel goes
    // through alone.
    LookUpSettlement(second);
    TakeScreen();
    EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
    EXPECT_EQ(CentreState(second), "cancelled");
    EXPECT_EQ(ReturnsOf(second), 0) << Out.str();
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(paidByCancelled)), 0);
  }
}

// The till dies before the save twice: three settlements of three persons
// wait in its journal for one reused number, and the third one's sale is
// saved before the till dies a third time. The bill is the last one's
// sale: it keeps its insurance payment and links the third settlement, the
// two before it are told without a sale and are cancelled alone by their
// numbers here, reversing nothing.
TEST_F(YbAttack, ABillOfANumberReusedTwiceIsTheLastSettlementsSale) {
  Centre("person 10000004 ZhaoLiu 1 45 500 330100 ZaiZhi Unit 330102198001010044 120.5");
  std::vector<String> settles;
  ComPtr<THostRetailDocument> sale;
  for (const char* card : {"10000001", "10000003", "10000004"}) {
    if (!settles.empty()) Restart();
    NewSale(Lines);
    sale = Doc;
    for (const String& earlier : settles) {
      TYBJournalEntry e;
      ASSERT_TRUE(TYBJournal::Find("settle", earlier, e));
      NumberItsSale(e, sale->GetBillCode());
    }
    Centre(String("card ") + card);
    ASSERT_TRUE(SettleCurrent()) << Out.str();
    settles.push_back(YBCard->SettleID());
  }
  ASSERT_EQ(AmountsOf(settles[0]), AmountsOf(settles[2]));
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  Restart();
  const Integer paid = InsuranceCents(sale->GetBillID());
  ASSERT_GT(paid, 0);

  TakeScreen();
  for (const char* card : {"10000001", "10000003", "10000004"}) {
    Centre(String("card ") + card);
    NewSale(Lines);
    ReadCard();
    Plug->ClearCardInfo();
  }
  EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(settles[2])) << Out.str();
  EXPECT_EQ(InsuranceCents(sale->GetBillID()), paid) << Out.str();
  EXPECT_FALSE(ScreenHas("补收")) << Out.str();
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(settles[i]);
    TakeScreen();
    LookUpSettlement(settles[i]);
    EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
    EXPECT_EQ(CentreState(settles[i]), "cancelled") << Out.str();
    EXPECT_EQ(ReturnsOf(settles[i]), 0) << Out.str();
  }
  EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(sale->GetBillID())), 0);
  EXPECT_EQ(CentreState(settles[2]), "settled");
}

// The open sale's settlement answered true (the till was handed its
// amounts) or false (the host could not store it, the centre kept it);
// the till then restarts before the save and the cashier enters the same
// goods again under the same number. A new process was handed nothing:
// either way the pre-settlement is refused with the cancel's way, never
// told to collect by the waiting settlement, and following it leaves one
// live settlement of the person paying the saved bill.
TEST_F(YbAttack, AfterARestartAWaitingSettlementIsCancelledNotCollectedBy) {
  for (const bool handed : {true, false}) {
    SCOPED_TRACE(handed ? "answered true" : "answered false");
    TearDown();
    SetUp();
    NewSale(Lines);
    ASSERT_TRUE(ReadCard());
    ASSERT_TRUE(Plug->ssEvaluateBalance());
    const String first = YBCard->SettleID();
    if (!handed) {
      Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::Before, 2);
      Centre("fail 42 before 1");
    }
    EXPECT_EQ(Plug->ssBalance(), handed);
    Centre("fail clear");
    ASSERT_EQ(CentreState(first), "settled");
    Restart();
    NewSale(Lines);
    ComPtr<THostRetailDocument> sale = Doc;
    TYBJournalEntry e;
    ASSERT_TRUE(TYBJournal::Find("settle", first, e));
    NumberItsSale(e, sale->GetBillCode());

    TakeScreen();
    ASSERT_TRUE(ReadCard());
    EXPECT_FALSE(Plug->ssEvaluateBalance());
    EXPECT_FALSE(ScreenHas("请按此结算收款并保存单据")) << Out.str();
    ASSERT_TRUE(ScreenHas("输入" + first + "查找并取消此结算")) << Out.str();
    LookUpSettlement(first);
    ASSERT_TRUE(Plug->CanelBalance()) << Out.str();
    ASSERT_TRUE(SettleCurrent()) << Out.str();
    const String second = YBCard->SettleID();
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    EXPECT_TRUE(Plug->AfterSave(data));
    EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(second)) << Out.str();
    EXPECT_EQ(InsuranceCents(sale->GetBillID()), 4900);
    EXPECT_EQ(CentreState(first), "cancelled");
    Integer live = 0;
    for (const auto& s : CentreSettlements()) live += s[3] == "settled" && s[2] == "10000001" && s[0] != "JS90000001";
    EXPECT_EQ(live, 1);
  }
}

// The same settlement, lost from its till's journal as stored and
// cancelled at another till, when only one of the host and the centre
// answers at the restart: the one that answers says it was taken back, so
// it is not stored again, not told as settled, and its person settles.
TEST_F(YbAttack, AnUnstoredSettlementCancelledElsewhereIsDroppedWhenOneSideAnswers) {
  const struct {
    bool HostFails;
    const char* Name;
  } cases[] = {{true, "the host fails, the centre answers"}, {false, "the host answers, the centre fails"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    const String settleID = SettleAndLoseItsStoredStage();
    ASSERT_FALSE(settleID.empty());
    WithAnotherTillsPlug([&] {
      LookUpSettlement(settleID);
      EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
    });
    ASSERT_EQ(CentreState(settleID), "cancelled");

    NewSale(Lines);
    if (c.HostFails)
      Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, 1);
    else
      Centre("fail Q48 before 1");
    TakeScreen();
    ReadCard();
    Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, 0);
    Centre("fail clear");
    EXPECT_EQ(LiveRows(settleID), 0) << Out.str();
    EXPECT_TRUE(ScreenHas("医保结算号" + settleID + "（") && ScreenHas("已被取消结算")) << Out.str();
    EXPECT_FALSE(ScreenHas("医保中心已结算")) << Out.str();
    Plug->ClearCardInfo();
    ASSERT_TRUE(ReadCard());
    EXPECT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
    EXPECT_EQ(LiveRows(settleID), 0) << Out.str();
  }
}

// Person 1's sale is saved at till 1 while the host refuses its link once:
// the bill stands paid 49.00 by insurance, unlinked. At till 2 person 3
// settles the same goods (the same amounts) under another number, and the
// sale is never saved; till 2's journal loses its entry (told there is no
// sale, or the till's folder lost). Then every till refuses both cancels:
// person 3's settlement fits the bill by its amounts and no journal knows
// its sale ("本收款台没有此结算的医保结算日志"), and person 1's fits the
// bill as well as person 3's ("也与医保结算号…相符"). Both persons stay
// refused and the centre holds person 3's money for goods never sold. The
// tills simulation found it (seeds 730000003222, 750000002957).
// Sound: the host's row of a settlement names the number of its sale,
// written with it: person 3's sale had another number, so the bill is not
// its sale (cancelled alone), and it is no rival for person 1's.
TEST_F(YbAttack, ASettlementWhoseTillLostItsEntryIsNoRivalForABillOfAnotherNumber) {
  const struct {
    bool AtTheBillsTill;
    const char* Name;
  } cases[] = {{false, "person 3's settlement cancelled at a till without a journal"},
               {true, "person 3's settlement cancelled at the bill's till"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    const String mine = SettleWith("10000001");
    ComPtr<THostRetailDocument> saved = Doc;
    SaveWhileTheLinkFails();
    const Integer bill = saved->GetBillID();
    ASSERT_EQ(LinkOf(bill), 0);
    String theirs, theirCode;
    AtAnotherTill([&] {
      ComPtr<TVmPlugTrans> mineTill = Plug;
      Plug = ComPtr<TVmPlugTrans>(Create<TVmPlugTrans>());
      theirs = SettleWith("10000003");
      theirCode = Doc->GetBillCode();
      Plug->ClearCardInfo();
      Plug = mineTill;
    });
    ASSERT_EQ(AmountsOf(mine), AmountsOf(theirs));
    ASSERT_NE(theirCode, saved->GetBillCode());

    NewSale(Lines);
    TakeScreen();
    if (c.AtTheBillsTill) {
      LookUpSettlement(theirs);
      EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
    } else {
      WithAnotherTillsPlug([&] {
        LookUpSettlement(theirs);
        EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
      });
    }
    const String why = Out.str();
    EXPECT_EQ(CentreState(theirs), "cancelled") << why;
    EXPECT_EQ(ReturnsOf(theirs), 0) << why;
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;

    // Person 1's cancel at till 1 reverses the bill with its settlement.
    NewSale(Lines);
    TakeScreen();
    LookUpSettlement(mine);
    EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
    EXPECT_EQ(ReturnsOf(mine), 1) << Out.str();
    EXPECT_EQ(Centre("balance 10000001"), "500.00");
    // Neither person is refused now.
    for (const char* card : {"10000001", "10000003"}) {
      Plug->ClearCardInfo();
      Centre(String("card ") + card);
      NewSale(Lines);
      ASSERT_TRUE(ReadCard());
      EXPECT_TRUE(Plug->ssEvaluateBalance()) << card << ": " << Out.str();
    }
  }
}

// Person 3's sale at till 1 is saved and the till dies before AfterSave:
// the bill is person 3's, unlinked. At till 2 person 1's sale of the same
// goods under the same number began its save, which the host refused (the
// number taken), and till 2's journal is lost. Person 1's settlement's
// row names the bill's number, and no journal at till 1 knows it: till 1's
// own entry for person 3, whose save began under that number, may be the
// bill's sale as much. Person 1's card read, or the cancel of person 1's
// settlement, at till 1 must take the bill for neither's sale.
TEST_F(YbAttack, ARowNamingTheBillsNumberDoesNotOutweighThisTillsSaveBegunUnderIt) {
  const struct {
    bool CardFirst;
    const char* Name;
  } cases[] = {{true, "person 1's card read at till 1"}, {false, "person 1's settlement cancelled at till 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    const String mine = SettleWith("10000003");
    ComPtr<THostRetailDocument> sale = Doc;
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    Restart();
    const Integer bill = sale->GetBillID();
    String theirs;
    AtAnotherTill([&] {
      ComPtr<TVmPlugTrans> tillOne = Plug;
      Plug = ComPtr<TVmPlugTrans>(Create<TVmPlugTrans>());
      theirs = SettleWith("10000001");
      ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
      Plug->ClearCardInfo();
      Plug = tillOne;
    });
    // The two open sales had one number.
    Db.Execute("update YB_RetailSSPayInfo set SaleCode = ?1 where SettleID = ?2",
               {Variant(sale->GetBillCode()), Variant(theirs)});
    ASSERT_EQ(AmountsOf(mine), AmountsOf(theirs));
    ASSERT_EQ(LinkOf(bill), 0);

    ExpectTheBillNotTakenFor(theirs, bill, c.CardFirst, "10000001", true);
  }
}

// Person 3's sale is settled at till 1 and, open at the same time under
// the same number, person 1's at till 2 (the host numbers open sales by
// the first number no saved bill holds). Till 1 saves its sale and dies
// before AfterSave; till 2 is closed with its sale unsaved and its journal
// lost. Person 3 comes back to till 1: the waiting settlement is not
// linked (person 1's settlement fits the bill as well), and the refusal
// said "请完成并保存零售单C", a number a saved bill already holds: no till
// can save a sale under it. Sound: the refusal says the number is saved
// and gives the look-up's way.
TEST_F(YbAttack, ARefusalNeverSendsTheCashierToSaveANumberABillHolds) {
  const String mine = SettleWith("10000003");
  ComPtr<THostRetailDocument> sale = Doc;
  String theirs;
  AtAnotherTill([&] {
    ComPtr<TVmPlugTrans> tillOne = Plug;
    Plug = ComPtr<TVmPlugTrans>(Create<TVmPlugTrans>());
    theirs = SettleWith("10000001");
    Plug->ClearCardInfo();
    Plug = tillOne;
  });
  // The stand-in numbers the sales one process opens apart; two tills'
  // processes number theirs alike.
  Db.Execute("update YB_RetailSSPayInfo set SaleCode = ?1 where SettleID = ?2",
             {Variant(sale->GetBillCode()), Variant(theirs)});
  ASSERT_EQ(AmountsOf(mine), AmountsOf(theirs));
  Doc = sale;
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  Restart();
  const Integer bill = sale->GetBillID();
  ASSERT_EQ(LinkOf(bill), 0);

  Centre("card 10000003");
  NewSale(Lines);
  TakeScreen();
  ASSERT_TRUE(ReadCard());
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  const String told = Out.str();
  EXPECT_FALSE(ScreenHas("请完成并保存零售单" + sale->GetBillCode())) << told;
  EXPECT_TRUE(ScreenHas("零售单" + sale->GetBillCode() + "已保存")) << told;
  EXPECT_TRUE(ScreenHas("输入" + mine + "查找并取消此结算")) << told;
  EXPECT_NE(LinkOf(bill), SSIDOf(theirs)) << told;
}

// Person 3's sale is settled at till 1, which dies before the save (or
// after BeforeSave passed, the host refusing the save); at till 2 person 1
// buys the same goods, the sale is saved while the host refuses its link
// once, and the number is the one till 1's journal names for person 3's
// settlement (open sales share numbers across tills). At till 1, started
// again, the cancel of person 3's settlement by its number took till 2's
// bill for its sale and reversed it with a return bill: person 1's
// purchase booked back, refunded by a settlement that never paid it.
// Person 3's card read first linked the bill to person 3's settlement
// instead. A settlement whose save never began has no saved sale, and is
// cancelled alone. One whose save began may have saved the bill, but
// another live settlement fits it as well: nothing is linked or reversed,
// and the cancel is refused naming that settlement and the till to go to.
// Once person 1's card is read at till 2, whose journal holds the very
// bill its sale was saved as, the bill is linked there, and person 3's
// settlement is cancelled alone.
TEST_F(YbAttack, ABillOfTheJournalsNumberAnotherTillsSettlementFitsIsNotTakenForItsSale) {
  const struct {
    bool SaveBegun, CardFirst;
    const char* Name;
  } cases[] = {{false, false, "its save never began, cancelled by its number"},
               {true, false, "its save began, cancelled by its number"},
               {true, true, "its save began, its person's card read first"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    const String mine = SettleWith("10000003");
    if (c.SaveBegun) {
      OleVariant data;
      ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    }
    Restart();
    const String journal = TYBJournal::FileName(), till2 = journal + ".till2";
    String theirs, code;
    Integer bill = 0;
    WithAnotherTillsPlug([&] {
      theirs = SettleWith("10000001");
      SaveWhileTheLinkFails();
      bill = Doc->GetBillID();
      code = Doc->GetBillCode();
      ASSERT_TRUE(RenameFile(journal, till2));
    });
    TYBJournalEntry e;
    ASSERT_TRUE(TYBJournal::Find("settle", mine, e));
    NumberItsSale(e, code);
    ASSERT_EQ(LinkOf(bill), 0);
    ASSERT_EQ(AmountsOf(mine), AmountsOf(theirs));
    ASSERT_EQ(InsuranceCents(bill), 4900);

    NewSale(Lines);
    TakeScreen();
    if (c.CardFirst) {
      Centre("card 10000003");
      ReadCard();
      Plug->ClearCardInfo();
    } else {
      LookUpSettlement(mine);
      EXPECT_EQ(Plug->CanelBalance(), !c.SaveBegun);
      EXPECT_EQ(ScreenHas("请在做医保结算号" + theirs + "的收款台读取参保人10000001的医保卡"), c.SaveBegun) << Out.str();
      EXPECT_EQ(CentreState(mine), c.SaveBegun ? "settled" : "cancelled");
    }
    const String why = Out.str();
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
    EXPECT_EQ(ReturnsOf(mine), 0) << why;
    EXPECT_NE(LinkOf(bill), SSIDOf(mine)) << why;
    EXPECT_EQ(CentreState(theirs), "settled");

    WithAnotherTillsPlug([&] {
      ASSERT_TRUE(RenameFile(till2, journal));
      Centre("card 10000001");
      NewSale(Lines);
      ReadCard();
      Plug->ClearCardInfo();
    });
    EXPECT_EQ(LinkOf(bill), SSIDOf(theirs)) << Out.str();
    if (c.SaveBegun) {
      NewSale(Lines);
      LookUpSettlement(mine);
      TakeScreen();
      EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
    }
    EXPECT_EQ(CentreState(mine), "cancelled");
    EXPECT_EQ(ReturnsOf(mine), 0);
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0);
    EXPECT_EQ(LinkOf(bill), SSIDOf(theirs));
  }
}

// The same goods under one number at two tills again, but neither till saw
// where its sale went: person 1's sale at till 2 died unsaved with its
// till, person 3's sale at till 1 was saved and the till died before
// AfterSave. Both journals name the number only, and the bill fits both
// live settlements: till 2's cancel of person 1's settlement was refused
// sending the cashier to till 1, where person 3's card linked nothing
// because person 1's settlement fits the bill too, and till 1's cancel sent
// the cashier back to till 2. Both persons stayed refused. Till 2's journal
// knows its save never began: its settlement is cancelled alone, and
// person 3's card then links the bill to person 3's.
TEST_F(YbAttack, TwoTillsThatBothLostWhereTheirSaleWentLeaveAWayOut) {
  const String journal = TYBJournal::FileName(), till2 = journal + ".till2";
  String other;
  WithAnotherTillsPlug([&] {
    other = SettleWith("10000001");
    Restart();
    ASSERT_TRUE(RenameFile(journal, till2));
  });
  const String mine = SettleWith("10000003");
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data));
  sale->Save(Db);
  Restart();
  ASSERT_EQ(AmountsOf(mine), AmountsOf(other));
  WithAnotherTillsPlug([&] {
    ASSERT_TRUE(RenameFile(till2, journal));
    TYBJournalEntry e;
    ASSERT_TRUE(TYBJournal::Find("settle", other, e));
    NumberItsSale(e, sale->GetBillCode());
    NewSale(Lines);
    LookUpSettlement(other);
    TakeScreen();
    EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  });
  Centre("card 10000003");
  NewSale(Lines);
  ReadCard();
  Plug->ClearCardInfo();
  EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(mine)) << Out.str();
  EXPECT_EQ(CentreState(other), "cancelled") << Out.str();
  EXPECT_EQ(ReturnsOf(mine), 0);
}

// Person 3's sale is settled at till 1 and passes BeforeSave, which takes
// the settlement's word that its save never began; the till dies before
// the host saves it, or the host refuses the save (another bill took the
// number) and the cashier drops the sale. A journal of an earlier build,
// without that word, is the same. At till 2 person 1 buys the same goods under the same
// number (open sales share numbers), the settlement is cancelled at a
// third till between BeforeSave and the save, and the host refuses the
// move of its insurance part to cash: the bill stands paid 49.00 by
// insurance, linked to nothing, its own settlement cancelled. Back at till
// 1, started again, the bill of the journal's number fits person 3's live
// settlement and no other live one: the cancel by its number reverses
// person 1's bill with a return bill, and person 3's card links it to
// person 3's settlement. Either way a bill is reversed or paid by a
// settlement that never paid it (person 3's account pays person 1's goods,
// or goods person 1 took home are booked back).
// Sound: a bill of the number that a cancelled settlement fits as well
// (its host row names the same total and insurance part, no bill links it)
// is no more surely this settlement's sale than one a live settlement
// fits: it is neither linked nor reversed with it, and the cancel either
// goes through alone or is refused with a way that works.
TEST_F(YbAttack, ABillACancelledSettlementPaidUnderTheNumberOfASaveBegunIsNotTakenForItsSale) {
  enum TBefore { SaveBegunTillDied, SaveBegunSaveRefused, EarlierBuildsJournal };
  const struct {
    TBefore Before;
    bool CardFirst;
    const char* Name;
  } cases[] = {{SaveBegunTillDied, false, "the till died after BeforeSave, cancelled by its number"},
               {SaveBegunTillDied, true, "the till died after BeforeSave, its person's card read"},
               {SaveBegunSaveRefused, false, "the host refused the save, cancelled by its number"},
               {SaveBegunSaveRefused, true, "the host refused the save, its person's card read"},
               {EarlierBuildsJournal, false, "an earlier build's journal, cancelled by its number"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    const String mine = SettleWith("10000003");
    OleVariant data;
    if (c.Before == EarlierBuildsJournal) {
      TYBJournalEntry old;
      ASSERT_TRUE(TYBJournal::Find("settle", mine, old));
      old.DropStage("save not begun");
      TYBJournal::Put(old);
    } else {
      ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    }
    if (c.Before != SaveBegunSaveRefused) Restart();
    const Integer bill = SaveABillItsCancelledSettlementPaid();
    ASSERT_NE(bill, 0);
    // The two open sales had one number.
    TYBJournalEntry e;
    ASSERT_TRUE(TYBJournal::Find("settle", mine, e));
    ASSERT_FALSE(e.HasStage("save not begun"));
    NumberItsSale(e, VarToStr(Db.Query("select BillCode from RetailBillIndex where billid = ?1", {Variant(bill)}).Records[0][0]));

    ExpectTheBillNotTakenFor(mine, bill, c.CardFirst);
  }
}

// Two tills whose open sales of the same goods had one number both began
// to save (BeforeSave passed at both): till 1's save of person 3's sale
// did not reach the host (refused because till 2's bill took the number
// first, or the till died), till 2 saved person 1's sale and died before
// AfterSave. Neither journal holds "save not begun" nor the bill, and the
// bill fits both live settlements. Each till's cancel is refused naming
// the other till and its person's card; the card read there links
// nothing, because the other settlement fits the bill too. Every message
// was followed and both persons stay refused, with their settlements live.
// Sound: following a refusal's advice ends it: one settlement takes the
// bill (till 2's, whose sale it is) and the other is cancelled alone, or
// the refusal names an action that can decide it; never is the bill
// linked to or reversed with person 3's settlement.
TEST_F(YbAttack, TwoTillsThatBothBeganToSaveOneNumberLeaveAWayOut) {
  const struct {
    bool TillDies;
    const char* Name;
  } cases[] = {{false, "till 1's save refused, its sale dropped"}, {true, "till 1 died before the save"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    NameTills();
    const String journal = TYBJournal::FileName(), till2 = journal + ".till2";
    DeleteFile(till2);
    const String mine = SettleWith("10000003");
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    if (c.TillDies) Restart();
    String theirs;
    Integer bill = 0;
    WithAnotherTillsPlug([&] {
      theirs = SettleWith("10000001");
      ComPtr<THostRetailDocument> sale = Doc;
      ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
      sale->Save(Db);
      bill = sale->GetBillID();
      Restart();
      ASSERT_TRUE(RenameFile(journal, till2));
    });
    // The two open sales had one number.
    TYBJournalEntry e;
    ASSERT_TRUE(TYBJournal::Find("settle", mine, e));
    NumberItsSale(e, VarToStr(Db.Query("select BillCode from RetailBillIndex where billid = ?1", {Variant(bill)}).Records[0][0]));
    ASSERT_EQ(AmountsOf(mine), AmountsOf(theirs));
    ASSERT_EQ(LinkOf(bill), 0);

    // Each cashier follows what the other till's refusal said, twice round.
    for (int round = 0; round < 2 && CentreState(mine) == "settled" && LinkOf(bill) == 0; ++round) {
      NewSale(Lines);
      LookUpSettlement(mine);
      TakeScreen();
      Plug->CanelBalance();
      Centre("card 10000003");
      NewSale(Lines);
      ReadCard();
      Plug->ClearCardInfo();
      WithAnotherTillsPlug([&] {
        if (FileExists(till2)) RenameFile(till2, journal);
        Centre("card 10000001");
        NewSale(Lines);
        ReadCard();
        Plug->ClearCardInfo();
        if (LinkOf(bill) == 0) {
          NewSale(Lines);
          LookUpSettlement(theirs);
          Plug->CanelBalance();
        }
        if (FileExists(journal)) RenameFile(journal, till2);
      });
    }
    const String why = Out.str();
    EXPECT_TRUE(LinkOf(bill) == SSIDOf(theirs) || CentreState(theirs) == "cancelled") << why;
    EXPECT_TRUE(CentreState(mine) == "cancelled" || CentreState(theirs) == "cancelled") << why;
    EXPECT_NE(LinkOf(bill), SSIDOf(mine)) << why;
    EXPECT_EQ(ReturnsOf(mine), 0) << why;
    DeleteFile(till2);
  }
}

// Person 3's sale is settled and the till dies before its save began: the
// journal says its save never began. After the restart the cashier sells
// the same goods to person 1 under the same number; the new settlement
// records it came after person 3's. Its BeforeSave takes the word "save
// not begun" from every settlement of the number, person 3's too, whose
// sale died before the restart. Then person 1's settlement is cancelled
// at another till before the save, and the host refuses the move of the
// bill's insurance part to cash: the bill stands paid by insurance, linked
// to nothing. Person 3's settlement, cancelled by its number here (or
// person 3's card read), takes that bill for its sale.
// Sound: a save begins only for the open sale's own settlements: one whose
// sale died before this process began keeps its word, so no bill of its
// number is its sale, and it is cancelled alone.
TEST_F(YbAttack, ASaveAfterARestartLeavesTheDeadSalesSettlementWithoutASale) {
  const struct {
    bool CardFirst;
    const char* Name;
  } cases[] = {{false, "cancelled by its number"}, {true, "its person's card read"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    String dead, second;
    ASSERT_NO_FATAL_FAILURE(SettleAgainUnderItsNumber("10000003", "10000001", dead, second));
    ComPtr<THostRetailDocument> sale = Doc;
    TYBJournalEntry later;
    ASSERT_TRUE(TYBJournal::Find("settle", second, later));
    ASSERT_TRUE(later.HasStage("after " + dead));
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    CancelElsewhere(second);
    sale->Save(Db);
    Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
    EXPECT_TRUE(Plug->AfterSave(data));
    Plug->ClearCardInfo();
    const Integer bill = sale->GetBillID();
    ASSERT_EQ(InsuranceCents(bill), 4900) << Out.str();
    ASSERT_EQ(LinkOf(bill), 0);

    ExpectTheBillNotTakenFor(dead, bill, c.CardFirst);
  }
}

// Person 3's sale at till 1 began its save and died with the till; at
// till 2 person 1's sale of the same goods under the same number is saved
// while its link fails. Where the host names the till of every bill and
// the plug-ins the till of every settlement, the bill is till 2's: till
// 1's cancel of person 3's settlement by its number goes through alone,
// and person 1 buying again there links the bill to person 1's
// settlement. Where the bill or the
// settlements' rows name no till (data of an earlier host or build), the
// cancel cannot tell whose the bill is and is refused as before. Never is
// the bill reversed or linked with person 3's settlement.
TEST_F(YbAttack, ABillAnotherTillSavedUnderTheNumberIsNoSaleOfThisTillsSettlement) {
  enum TOlder { Named, BillNamesNoTill, RowsNameNoTill };
  const struct {
    TOlder Older;
    const char* Name;
  } cases[] = {{Named, "bills and rows name their tills"},
               {BillNamesNoTill, "the bill names no till"},
               {RowsNameNoTill, "the settlement rows name no till"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    NameTills();
    const String mine = SettleWith("10000003");
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    Restart();
    String theirs;
    Integer bill = 0;
    WithAnotherTillsPlug([&] {
      theirs = SettleWith("10000001");
      SaveWhileTheLinkFails();
      bill = Doc->GetBillID();
    });
    TYBJournalEntry e;
    ASSERT_TRUE(TYBJournal::Find("settle", mine, e));
    NumberItsSale(e, Doc->GetBillCode());
    ASSERT_EQ(Scalar("select count(*) from RetailBillIndex where PosCode = '0002' and billid = " + IntToStr(bill)), 1);
    if (c.Older == BillNamesNoTill) Db.Execute("update RetailBillIndex set PosCode = '' where billid = ?1", {Variant(bill)});
    if (c.Older == RowsNameNoTill) {
      Db.Execute("update YB_RetailSSPayInfo set SaleTill = ''");
      e.Values.erase(std::remove_if(e.Values.begin(), e.Values.end(),
                                    [](const TYBJournalValue& v) { return v.Name == "@SaleTill"; }),
                     e.Values.end());
      TYBJournal::Put(e);
      WriteDataFile("YBLog=0\r\n");
    }

    NewSale(Lines);
    LookUpSettlement(mine);
    EXPECT_EQ(Plug->CanelBalance(), c.Older == Named) << Out.str();
    EXPECT_EQ(CentreState(mine), c.Older == Named ? "cancelled" : "settled");
    // Person 1 buys again at till 1.
    Centre("card 10000001");
    NewSale(Lines);
    ReadCard();
    if (Plug->ssEvaluateBalance()) Plug->ssClearEvaluateBalance();
    Plug->ClearCardInfo();
    const String why = Out.str();
    if (c.Older == Named) {
      EXPECT_EQ(LinkOf(bill), SSIDOf(theirs)) << why;
    }
    EXPECT_NE(LinkOf(bill), SSIDOf(mine)) << why;
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
    EXPECT_EQ(ReturnsOf(mine), 0) << why;
    EXPECT_EQ(CentreState(theirs), "settled") << why;
  }
}

// Person 3's sale at till 1 began its save and died with the till; person
// 1's sale of the same goods under the same number was saved at till 2
// while its link failed, and till 2 was then closed for good (its plug-in
// folder, and so its journal, gone). Till 1's cancel of person 3's
// settlement is refused, sending the cashier to read person 1's card at
// the till of person 1's settlement: there is no such till any more. At
// every till left, person 1's card is refused (only the settling till can
// say which bill is its sale) and person 1's settlement cannot be
// cancelled; person 3's cancel stays refused as long as it does. Both
// persons are refused for good by messages whose action cannot be done.
// Sound: a refusal names an action some till can carry out; where the
// till it would name is gone, the settlement's own row at the host (its
// sale's number and till) lets the tills left decide, and neither bill nor
// settlement is taken for the other's.
TEST_F(YbAttack, ARefusalNamingATillClosedForGoodLeavesAWayOut) {
  NameTills();
  const String mine = SettleWith("10000003");
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  Restart();
  String theirs;
  Integer bill = 0;
  WithAnotherTillsPlug([&] {
    theirs = SettleWith("10000001");
    SaveWhileTheLinkFails();
    bill = Doc->GetBillID();
  });
  TYBJournalEntry e;
  ASSERT_TRUE(TYBJournal::Find("settle", mine, e));
  NumberItsSale(e, Doc->GetBillCode());
  ASSERT_EQ(LinkOf(bill), 0);
  ASSERT_EQ(AmountsOf(mine), AmountsOf(theirs));

  for (int round = 0; round < 2; ++round) {
    if (CentreState(mine) == "settled") {
      NewSale(Lines);
      LookUpSettlement(mine);
      Plug->CanelBalance();
    }
    for (const char* card : {"10000001", "10000003"}) {
      Centre(String("card ") + card);
      NewSale(Lines);
      ReadCard();
      Plug->ClearCardInfo();
    }
    if (CentreState(theirs) == "settled" && LinkOf(bill) == 0) {
      NewSale(Lines);
      LookUpSettlement(theirs);
      Plug->CanelBalance();
    }
  }
  const String why = Out.str();
  EXPECT_EQ(CentreState(mine), "cancelled") << why;
  EXPECT_NE(LinkOf(bill), SSIDOf(mine)) << why;
  EXPECT_EQ(ReturnsOf(mine), 0) << why;
  EXPECT_TRUE(LinkOf(bill) == SSIDOf(theirs) || ReturnsOf(theirs) == 1) << why;
}

// Person 3's sale at till 1 is saved and the till dies before AfterSave;
// at till 2 person 1's sale of the same goods under the same number is
// settled and dies unsaved with its till (its journal says its save never
// began). The bill is person 3's sale. Till 1's cancel of person 3's
// settlement, and person 3's card there, take nothing: person 1's live
// settlement fits the bill as well, and the cashier is sent to read person
// 1's card at till 2. There the card read tells person 1's settlement has
// no sale and drops its journal entry, saying to cancel it by its number;
// the cancel by its number at till 2 is then refused (a bill fits it and
// no journal here knows it), sending the cashier to the till that made it,
// which is till 2 itself. Both persons stay refused and the bill unlinked.
// Sound: till 2, whose journal knows the save never began, cancels person
// 1's settlement alone (it does not forget that word before the cancel),
// and person 3's settlement then takes its bill at till 1.
TEST_F(YbAttack, ASettlementWhoseSaveNeverBeganIsCancelledAtItsTillAfterItsCardIsRead) {
  const String journal = TYBJournal::FileName(), till2 = journal + ".till2";
  DeleteFile(till2);
  const String mine = SettleWith("10000003");
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  Restart();
  const Integer bill = sale->GetBillID();
  String theirs;
  WithAnotherTillsPlug([&] {
    theirs = SettleWith("10000001");
    // The two open sales had one number.
    TYBJournalEntry e;
    ASSERT_TRUE(TYBJournal::Find("settle", theirs, e));
    ASSERT_TRUE(e.HasStage("save not begun"));
    NumberItsSale(e, sale->GetBillCode());
    Restart();
    ASSERT_TRUE(RenameFile(journal, till2));
  });
  ASSERT_EQ(AmountsOf(mine), AmountsOf(theirs));
  ASSERT_EQ(LinkOf(bill), 0);

  for (int round = 0; round < 2; ++round) {
    if (CentreState(mine) == "settled") {
      NewSale(Lines);
      LookUpSettlement(mine);
      Plug->CanelBalance();
    }
    Centre("card 10000003");
    NewSale(Lines);
    ReadCard();
    Plug->ClearCardInfo();
    WithAnotherTillsPlug([&] {
      if (FileExists(till2)) RenameFile(till2, journal);
      Centre("card 10000001");
      NewSale(Lines);
      ReadCard();
      Plug->ClearCardInfo();
      if (CentreState(theirs) == "settled") {
        NewSale(Lines);
        LookUpSettlement(theirs);
        Plug->CanelBalance();
      }
      if (FileExists(journal)) RenameFile(journal, till2);
    });
  }
  const String why = Out.str();
  EXPECT_EQ(CentreState(theirs), "cancelled") << why;
  EXPECT_EQ(ReturnsOf(theirs), 0) << why;
  EXPECT_NE(LinkOf(bill), SSIDOf(theirs)) << why;
  EXPECT_TRUE(LinkOf(bill) == SSIDOf(mine) || ReturnsOf(mine) == 1) << why;
  DeleteFile(till2);
}

// Person 1's sale is settled at till 1, passes BeforeSave and is saved,
// and the till dies before AfterSave: the bill stands paid 49.00 by
// insurance, linked to nothing. The host gave the bill another number at
// its save than the sale had when it was settled (open sales share numbers
// across tills: a host that renumbers a sale whose number another till's
// save took). The settlement's row names the old number, which no bill
// holds. Cancelled by its number at a till without its journal entry (or
// at its own till, whose journal names the old number too), the settlement
// was taken for one without a saved sale and cancelled alone: the bill
// stays a sale paid by insurance that the centre will never pay. With a
// row that names no number, the other till found the bill by its amounts
// and refused the cancel. Sound: a number that no saved bill holds proves no sale gone;
// a bill that fits by its amounts is its sale or the cancel is refused,
// never the settlement cancelled while the bill stands.
// The host never renumbers a sale at its save: it refuses a number a saved bill holds.
TEST_F(YbAttack, DISABLED_ASettlementWhoseSaleWasRenumberedAtItsSaveIsNotCancelledAlone) {
  const struct {
    bool AtItsTill;
    const char* Name;
  } cases[] = {{false, "cancelled at a till without its journal"}, {true, "cancelled at its own till"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    const String settle = SettleWith("10000001");
    ComPtr<THostRetailDocument> sale = Doc;
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    Restart();
    const Integer bill = sale->GetBillID();
    Db.Execute("update RetailBillIndex set BillCode = 'LS-NEW-7777' where billid = ?1", {Variant(bill)});
    ASSERT_EQ(InsuranceCents(bill), 4900) << Out.str();
    ASSERT_EQ(LinkOf(bill), 0);

    NewSale(Lines);
    TakeScreen();
    auto cancel = [&] {
      LookUpSettlement(settle);
      Plug->CanelBalance();
    };
    if (c.AtItsTill)
      cancel();
    else
      WithAnotherTillsPlug(cancel);
    const String why = Out.str();
    // Cancelled only with its bill reversed (a return bill), or not at all.
    if (CentreState(settle) == "cancelled")
      EXPECT_EQ(ReturnsOf(settle), 1) << why;
    else
      EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0)
          << why;
  }
}

// Person 1's open sale is settled at till 1 and the till handed the
// amounts. Meanwhile till 2 saves a sale under the same number (open sales
// share numbers across tills), so no sale of that number can be saved any
// more. The cashier at till 1 pre-settles the open sale again and is told
// "请按此结算收款并保存单据，保存后医保结算自动关联到单据": the save is refused
// (the number is taken), and the settlement stays on no sale. The same
// when the till was not handed the amounts (restarted, the sale entered
// again): "然后重新预结算、结算后再保存单据" names a save that cannot work.
// Sound: where a saved bill holds the sale's number, the refusal says so
// and gives the look-up's way to cancel the settlement, not a save.
TEST_F(YbAttack, ARefusalOfAnOpenSaleNeverAdvisesSavingANumberABillHolds) {
  const struct {
    bool Restarted;
    const char* Name;
  } cases[] = {{false, "the till handed the amounts"}, {true, "the till restarted, the sale entered again"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    const String settle = SettleWith("10000001");
    const String code = Doc->GetBillCode();
    ComPtr<THostRetailDocument> open = Doc;
    WithAnotherTillsPlug([&] {
      NewSale({{"00002", 1, 12, 12}});
      Doc->Save(Db);
      Db.Execute("update RetailBillIndex set BillCode = ?1 where billid = ?2",
                 {Variant(code), Variant(Doc->GetBillID())});
    });
    if (c.Restarted) {
      Restart();
      NewSale(Lines);
      TYBJournalEntry e;
      ASSERT_TRUE(TYBJournal::Find("settle", settle, e));
      e.BillCode = Doc->GetBillCode();
      TYBJournal::Put(e);
      Db.Execute("update RetailBillIndex set BillCode = ?1 where BillCode = ?2",
                 {Variant(Doc->GetBillCode()), Variant(code)});
    } else {
      Doc = open;
      VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
    }
    TakeScreen();
    ASSERT_TRUE(ReadCard()) << Out.str();
    EXPECT_FALSE(Plug->ssEvaluateBalance());
    const String told = Out.str();
    // What the refusal tells cannot be a save of this sale.
    EXPECT_THROW(Doc->Save(Db), EHostDatabaseError);
    EXPECT_FALSE(ScreenHas("保存单据")) << told;
    EXPECT_TRUE(ScreenHas("输入" + settle + "查找并取消此结算")) << told;
  }
}

// Person 3's sale is settled at one till and saved, the host giving the
// bill another number at its save (LS-NEW-7777), and that till is lost
// before AfterSave with its journal: the bill stands paid by person 3's
// settlement, unlinked, and its row names the number the sale had before.
// At a second till person 1 settles the same goods in a sale open under
// LS-NEW-7777 (open sales share numbers across tills), never saved, and
// that till is lost too. At a third till, person 1's row names the bill's
// number and person 3's row, naming another, is no rival: person 1's card
// read links person 3's bill to person 1's settlement, and the cancel of
// person 1's settlement reverses person 3's purchase with a return bill
// refunding a settlement that never paid it, while person 3's settlement
// stays live on no bill (its own cancel then refunds the same goods
// again). Sound: a row naming another number than every saved bill is no
// proof its sale is elsewhere; where another live settlement fits the
// bill, neither is taken for its sale and nothing is linked or reversed.
// The host never renumbers a sale at its save: it refuses a number a saved bill holds.
TEST_F(YbAttack, DISABLED_ARowOfARenumberedSaleStaysARivalForTheBillItPaid) {
  const struct {
    bool CardFirst;
    const char* Name;
  } cases[] = {{true, "person 1's card read"}, {false, "person 1's settlement cancelled"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    String theirs, mine;
    Integer bill = 0;
    WithAnotherTillsPlug([&] {
      theirs = SettleWith("10000003");
      OleVariant data;
      ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
      Doc->Save(Db);
      bill = Doc->GetBillID();
      Plug->ClearCardInfo();
    });
    ASSERT_GT(bill, 0);
    Db.Execute("update RetailBillIndex set BillCode = 'LS-NEW-7777' where billid = ?1", {Variant(bill)});
    WithAnotherTillsPlug([&] {
      mine = SettleWith("10000001");
      Plug->ClearCardInfo();
    });
    Db.Execute("update YB_RetailSSPayInfo set SaleCode = 'LS-NEW-7777' where SettleID = ?1", {Variant(mine)});
    ASSERT_EQ(AmountsOf(mine), AmountsOf(theirs));
    ASSERT_EQ(InsuranceCents(bill), 4900);
    ASSERT_EQ(LinkOf(bill), 0);

    ExpectTheBillNotTakenFor(mine, bill, c.CardFirst, "10000001", true);
  }
}

// At till 2 person 1's sale passed BeforeSave, its settlement was
// cancelled elsewhere before the save, and the host refused AfterSave's
// move to cash: the bill stands paid 49.00 by insurance, linked to
// nothing. At till 1 person 3 settles the same goods in a sale open under
// the same number (open sales share numbers across tills), which that
// till cannot save any more. At till 3, person 3's row names the bill's
// number and person 1's row, cancelled, is no rival: the cancel of person
// 3's settlement reverses person 1's purchase with a return bill refunding
// a settlement that never paid it, and person 3's card read links the bill
// to person 3's settlement. Sound: a bill that a settlement made for its
// number paid, cancelled or not, is not taken for another settlement's
// sale by that number alone: nothing is linked or reversed (the cancel is
// refused, or goes alone where the till that made it knows its sale is
// open). The refusal names the bill's return, and once the host returned
// it, person 3's settlement is cancelled alone.
TEST_F(YbAttack, ABillACancelledSettlementPaidIsNotTakenByARowNamingItsNumber) {
  const struct {
    bool CardFirst;
    const char* Name;
  } cases[] = {{true, "person 3's card read at till 3"}, {false, "person 3's settlement cancelled at till 3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    const Integer bill = SaveABillItsCancelledSettlementPaid();
    ASSERT_NE(bill, 0);
    const String code =
        VarToStr(Db.Query("select BillCode from RetailBillIndex where billid = ?1", {Variant(bill)}).Records.at(0)[0]);
    const String theirs = SettleWith("10000003");
    TYBJournalEntry e;
    ASSERT_TRUE(TYBJournal::Find("settle", theirs, e));
    NumberItsSale(e, code);
    Plug->ClearCardInfo();

    WithAnotherTillsPlug([&] {
      NewSale(Lines);
      TakeScreen();
      if (c.CardFirst) {
        Centre("card 10000003");
        ReadCard();
        Plug->ssEvaluateBalance();
        Plug->ClearCardInfo();
      } else {
        LookUpSettlement(theirs);
        Plug->CanelBalance();
      }
    });
    const String why = Out.str();
    EXPECT_NE(LinkOf(bill), SSIDOf(theirs)) << why;
    EXPECT_EQ(ReturnsOf(theirs), 0) << why;
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
    EXPECT_TRUE(ScreenHas("请将零售单" + code + "退货")) << why;

    ReturnAtTheHost(bill);
    WithAnotherTillsPlug([&] {
      LookUpSettlement(theirs);
      TakeScreen();
      EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
    });
    EXPECT_EQ(CentreState(theirs), "cancelled") << Out.str();
    EXPECT_EQ(ReturnsOf(theirs), 0) << Out.str();
  }
}

// Person 1's settlement, made at till 1 for a sale still open there, is
// cancelled at another till; at till 2 person 3's sale of the same goods
// under the same number is saved and till 2 dies before AfterSave, so the
// bill stands paid by person 3's live settlement, linked to nothing.
// Person 1's cancelled row names the bill's number and fits its total and
// insurance part: it stays a rival, and person 3's card read at till 2,
// the way every refusal of an unlinked saved sale sends the cashier, links
// nothing and says nothing, even after till 1 has learnt of the cancel;
// a cancel of person 3's settlement elsewhere is refused and, where the
// bill is not person 1's sale, sends the cashier to read person 3's card
// at till 2, which links nothing. Person 3's settlement pays a bill its
// till never takes. Sound: the cancelled settlement's own till knows its
// sale was never saved; once it learns of the cancel (at its opening or a
// card read), the row names no sale and is no rival, and person 3's bill
// is linked to person 3's settlement.
TEST_F(YbAttack, ASettlementCancelledElsewhereWhileItsSaleWasOpenIsNoRivalForAnotherTillsBill) {
  const struct {
    bool CancelFirst;
    bool CardAtTill1;
    const char* Name;
  } cases[] = {{false, false, "till 1 opens, then person 3's card read at till 2"},
               {false, true, "another person's card read at till 1, then person 3's card read at till 2"},
               {true, false,
                "person 3's settlement cancelled at a third till, refused; till 1 opens; person 3's card read at till 2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    const String till2 = TYBJournal::FileName() + ".till2";
    String first, theirs;
    const Integer bill = SaveABillUnderTheNumberOfASettlementCancelledElsewhere(till2, first, theirs);
    ASSERT_NE(bill, 0);
    TakeScreen();
    if (c.CancelFirst) {
      WithAnotherTillsPlug([&] {
        NewSale(Lines);
        LookUpSettlement(theirs);
        EXPECT_FALSE(Plug->CanelBalance());
      });
      // The refusal sends the cashier to the till that made the settlement
      // when the bill is not person 1's sale.
      EXPECT_TRUE(ScreenHas("在做此结算的收款台读取")) << Out.str();
    }
    // Till 1 learns of the cancel.
    if (c.CardAtTill1) {
      Centre("card 10000002");
      NewSale(Lines);
      ReadCard();
      Plug->ClearCardInfo();
    } else {
      Restart();
      EXPECT_TRUE(Plug->ssInit()) << Out.str();
    }
    EXPECT_EQ(CentreState(theirs), "settled") << Out.str();
    AtTill2(till2, [&] {
      Centre("card 10000003");
      NewSale(Lines);
      ReadCard();
      Plug->ClearCardInfo();
    });
    const String why = Out.str();
    EXPECT_EQ(LinkOf(bill), SSIDOf(theirs)) << why;
    EXPECT_EQ(InsuranceCents(bill), 4900) << why;
    EXPECT_EQ(CentreState(theirs), "settled") << why;
    DeleteFile(till2);
  }
}

// The same world: person 1's settlement, cancelled at another till while
// its sale was open at till 1 (its journal says the save never began), and
// person 3's bill of the same number at till 2, paid by person 3's live
// settlement and not yet linked. Person 1's card read at till 1 (the till
// that made that settlement, as the refusals name it) takes person 3's
// bill for person 1's sale paid by a cancelled settlement: it moves the
// bill's 49.00 insurance part to cash and tells the cashier to collect
// 49.00 from the customer or return the bill. Person 3's card at till 2
// then finds a bill with no insurance payment and tells the cashier to
// cancel person 3's settlement: person 3 paid 49.00 from the account for
// goods the books call cash never collected, and the cancel refunds it.
// Sound: a till whose journal says the save never began has no saved
// sale, and a bill that a live settlement fits is never changed by a
// cancelled one: the bill keeps its insurance part and is linked to person
// 3's settlement, nothing is reversed, and no cashier is told to collect.
TEST_F(YbAttack, ACancelledSettlementWhoseSaveNeverBeganLeavesAnotherTillsBillPaidByInsurance) {
  const String till2 = TYBJournal::FileName() + ".till2";
  String first, theirs;
  const Integer bill = SaveABillUnderTheNumberOfASettlementCancelledElsewhere(till2, first, theirs);
  ASSERT_NE(bill, 0);
  TakeScreen();
  Centre("card 10000001");
  NewSale(Lines);
  ReadCard();
  Plug->ClearCardInfo();
  EXPECT_EQ(InsuranceCents(bill), 4900) << Out.str();
  EXPECT_FALSE(ScreenHas("补收现金")) << Out.str();
  AtTill2(till2, [&] {
    Centre("card 10000003");
    NewSale(Lines);
    ReadCard();
    Plug->ClearCardInfo();
  });
  const String why = Out.str();
  EXPECT_EQ(InsuranceCents(bill), 4900) << why;
  EXPECT_EQ(LinkOf(bill), SSIDOf(theirs)) << why;
  EXPECT_EQ(CentreState(theirs), "settled") << why;
  EXPECT_EQ(ReturnsOf(first), 0) << why;
  EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
  DeleteFile(till2);
}

// The same world, but till 1 began the save of person 1's sale before it
// died (its journal no longer says the save never began): the bill of the
// number may be person 1's sale paid by the cancelled settlement, or person
// 3's, whose live settlement fits it as well. Person 1's card read at till
// 1 must not move the bill's insurance part to cash on that guess: the
// bill is left as it is and the cashier is sent to person 3's settlement's
// till first.
TEST_F(YbAttack, ACancelledSettlementLeavesABillALiveSettlementFitsAsItIs) {
  const String till2 = TYBJournal::FileName() + ".till2";
  String first, theirs;
  const Integer bill = SaveABillUnderTheNumberOfASettlementCancelledElsewhere(till2, first, theirs);
  ASSERT_NE(bill, 0);
  TYBJournalEntry e;
  ASSERT_TRUE(TYBJournal::Find("settle", first, e));
  e.DropStage("save not begun");
  TYBJournal::Put(e);
  TakeScreen();
  Centre("card 10000001");
  NewSale(Lines);
  ReadCard();
  Plug->ClearCardInfo();
  const String why = Out.str();
  EXPECT_EQ(InsuranceCents(bill), 4900) << why;
  EXPECT_FALSE(ScreenHas("补收现金")) << why;
  EXPECT_TRUE(ScreenHas("在做医保结算号" + theirs + "的收款台读取参保人10000003")) << why;
  EXPECT_EQ(CentreState(theirs), "settled") << why;
  EXPECT_EQ(ReturnsOf(first), 0) << why;
  EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
  DeleteFile(till2);
}

// Person 3 bought the same goods at another till under the same number as
// person 1's sale here (open sales share numbers across tills): settled and
// stored, its sale not saved yet. Person 1's sale passes BeforeSave, its
// settlement is cancelled elsewhere before the save, and the save books its
// 49.00 insurance part. AfterSave knows the bill is its own sale (this
// process held it open), yet takes person 3's live settlement for a rival:
// the bill keeps an insurance part no settlement pays, and the cashier is
// told the bill is unchanged and may be person 3's sale. Sound: the sale
// saved here is this till's own, whatever else fits it: its insurance part
// becomes cash owed and the cashier is told to collect it.
TEST_F(YbAttack, ASaleSavedHereIsNotLeftPaidByItsCancelledSettlementForAnotherTillsRival) {
  String theirs;
  WithAnotherTillsPlug([&] { theirs = SettleWith("10000003"); });
  const String first = SettleWith("10000001");
  ComPtr<THostRetailDocument> sale = Doc;
  // The two open sales had one number.
  Db.Execute("update YB_RetailSSPayInfo set SaleCode = ?1 where SettleID = ?2",
             {Variant(sale->GetBillCode()), Variant(theirs)});
  ASSERT_EQ(AmountsOf(first), AmountsOf(theirs));
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  CancelElsewhere(first);
  sale->Save(Db);
  TakeScreen();
  EXPECT_TRUE(Plug->AfterSave(data));
  const String why = Out.str();
  const Integer bill = sale->GetBillID();
  EXPECT_EQ(InsuranceCents(bill), 0) << why;
  EXPECT_TRUE(ScreenHas("请向顾客补收现金49.00元")) << why;
  EXPECT_NE(LinkOf(bill), SSIDOf(theirs)) << why;
  EXPECT_EQ(CentreState(theirs), "settled") << why;
}

// Person 1's sale is saved while the host refuses the link once: the bill
// stands paid 49.00 by insurance, its settlement waits in this till's
// journal, and the cashier is told the bill cannot be cancelled by its
// number until the card is read. The customer brings the goods back at once
// and the host's own return takes the bill back. Person 1's next card read
// links the waiting settlement to the returned bill: the settlement stays
// live (the centre pays for goods back on the shelf), the person is no
// longer refused for it, and nothing tells the cashier to cancel it.
// Sound: a returned bill is no sale to link, as the look-up by settlement
// number and the refusal of a returned bill already hold: the settlement
// stays unlinked, and cancelled by its number it goes alone.
TEST_F(YbAttack, AWaitingSettlementIsNotLinkedToABillTheHostReturned) {
  const String settleID = SettleWith("10000001");
  ComPtr<THostRetailDocument> sale = Doc;
  SaveWhileTheLinkFails();
  const Integer bill = sale->GetBillID();
  ASSERT_EQ(LinkOf(bill), 0) << Out.str();
  ASSERT_EQ(InsuranceCents(bill), 4900);
  ReturnAtTheHost(bill);
  TakeScreen();
  Centre("card 10000001");
  NewSale(Lines);
  ReadCard();
  Plug->ClearCardInfo();
  EXPECT_NE(LinkOf(bill), SSIDOf(settleID)) << Out.str();
  // The cashier is told the settlement must be cancelled, and how.
  EXPECT_TRUE(ScreenHas("零售单" + sale->GetBillCode() + "已退货冲销（退货单" + sale->GetBillCode() + "-TH），医保中心仍按此结算支付，必须取消此结算"))
      << Out.str();
  EXPECT_TRUE(ScreenHas("输入" + settleID + "查找并取消此结算")) << Out.str();

  NewSale(Lines);
  LookUpSettlementWhenAsked(settleID);
  TakeScreen();
  EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  EXPECT_EQ(CentreState(settleID), "cancelled") << Out.str();
  // The goods came back once: no second return bill.
  EXPECT_EQ(ReturnsOf(settleID), 0) << Out.str();
}

// A sale the cashier changes after its settlement: a line added and paid in
// cash, as a customer who picks up one more thing at the till does.
class TChangedSale : public THostRetailDocument {
 public:
  using THostRetailDocument::THostRetailDocument;
  bool Added = false;
  const TLine Extra{"00002", 1, 12, 12};
  double GetTotal(Integer i) override { return THostRetailDocument::GetTotal(i) + (Added ? Extra.Total : 0); }
  OleVariant GetDetailData() override {
    OleVariant data = THostRetailDocument::GetDetailData();
    if (!Added) return data;
    TDataPacket p = DecodeDataPacket(data);
    p.Records.push_back({Variant(Extra.TypeID), Variant(Extra.Qty), Variant(Extra.Price), Variant(Extra.Total)});
    return EncodeDataPacket(p);
  }
};

// Person 1's sale is settled (49.00, all of it by insurance) and the
// cashier then adds a 12.00 line paid in cash before saving. BeforeSave
// lets the save through and AfterSave, though this process held the sale
// open, takes the bill (61.00) for another sale: the settlement is left
// unlinked and the cashier is told the bill is "another sale". The
// person's next settlement is refused for it and sent to cancel it by its
// number, which cancels it alone: the bill stands paid 49.00 by insurance
// that the centre refunded to the person. Sound: a bill the settlement's
// own sale became is its sale (or the save is refused while its total no
// longer fits the settlement): the settlement is never cancelled while the
// bill stands paid by it.
TEST_F(YbAttack, ASaleChangedAfterItsSettlementIsNotLeftPaidByACancelledSettlement) {
  Centre("card 10000001");
  ComPtr<TChangedSale> sale(Create<TChangedSale>(Db, Screen, Lines));
  Doc = sale;
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  const String settleID = YBCard->SettleID();
  sale->Added = true;
  OleVariant data;
  if (Plug->BeforeSave(data)) {
    sale->Save(Db);
    EXPECT_TRUE(Plug->AfterSave(data));
  }
  Plug->ClearCardInfo();
  const Integer bill = sale->GetBillID();
  // Person 1 buys again; the refusal's way is followed.
  Centre("card 10000001");
  NewSale(Lines);
  ReadCard();
  Plug->ssEvaluateBalance();
  Plug->ClearCardInfo();
  if (LiveRows(settleID) == 1 && (bill <= 0 || LinkOf(bill) != SSIDOf(settleID))) {
    NewSale(Lines);
    LookUpSettlementWhenAsked(settleID);
    Plug->CanelBalance();
  }
  const String why = Out.str();
  if (bill > 0) ExpectNotPaidByACancelledSettlement(bill, settleID, why);
  if (bill > 0 && CentreState(settleID) == "settled") {
    EXPECT_EQ(LinkOf(bill), SSIDOf(settleID)) << why;
  }
}

// The changed sale's save is refused, naming its settlement and the way
// out: the cashier cancels it by its number, settles the sale as it stands
// now and saves (the bill of 61.00 takes the new settlement), or takes the
// added line off again (the bill of 49.00 takes the first one). Either way
// the bill is linked to the one live settlement that pays it.
TEST_F(YbAttack, ASaleChangedAfterItsSettlementIsSavedOnlyOnASettlementThatFitsIt) {
  for (const bool takenOff : {false, true}) {
    SCOPED_TRACE(takenOff ? "the added line taken off again" : "cancelled and settled again");
    TearDown();
    SetUp();
    Centre("card 10000001");
    ComPtr<TChangedSale> sale(Create<TChangedSale>(Db, Screen, Lines));
    Doc = sale;
    VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
    ASSERT_TRUE(SettleCurrent()) << Out.str();
    const String first = YBCard->SettleID();
    sale->Added = true;
    TakeScreen();
    OleVariant data;
    EXPECT_FALSE(Plug->BeforeSave(data));
    EXPECT_TRUE(ScreenHas("零售单" + sale->GetBillCode() + "的金额61.00元与它的医保结算（医保结算号" + first +
                          "，单据金额49.00元，医保支付49.00元）不符"))
        << Out.str();
    EXPECT_TRUE(ScreenHas("输入" + first + "查找并取消此结算，然后重新读卡并预结算、结算后再保存")) << Out.str();
    String settle = first;
    if (takenOff) {
      sale->Added = false;
    } else {
      LookUpSettlementWhenAsked(first);
      ASSERT_TRUE(Plug->CanelBalance()) << Out.str();
      ASSERT_TRUE(SettleCurrent()) << Out.str();
      settle = YBCard->SettleID();
    }
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    EXPECT_TRUE(Plug->AfterSave(data));
    const Integer bill = sale->GetBillID();
    const String why = Out.str();
    EXPECT_EQ(LinkOf(bill), SSIDOf(settle)) << why;
    EXPECT_EQ(InsuranceCents(bill),
              Scalar("select round((ykb001 + ykb904) * 100) from YB_RetailSSPayInfo where SettleID = '" + settle + "'"))
        << why;
    EXPECT_EQ(CentreState(first), takenOff ? "settled" : "cancelled") << why;
    EXPECT_EQ(LiveRows(first), takenOff ? 1 : 0) << why;
  }
}

// The same changed sale, but its lines cannot be read when the host asks
// before the save, so nothing refuses it: the bill of 61.00 is saved with
// the settlement's 49.00 insurance part. The sale this process held open
// is the settlement's sale whatever its total: it is linked to it, and
// the cancel by its bill number reverses the bill with it, so no bill
// stands paid by a cancelled settlement.
TEST_F(YbAttack, ASaleChangedAfterItsSettlementThatReachesTheSaveIsLinkedToIt) {
  class TUnreadAtTheSave : public TChangedSale {
   public:
    using TChangedSale::TChangedSale;
    bool Unreadable = false;
    OleVariant GetDetailData() override {
      if (Unreadable) throw Exception("detail data unavailable");
      return TChangedSale::GetDetailData();
    }
  };
  Centre("card 10000001");
  ComPtr<TUnreadAtTheSave> sale(Create<TUnreadAtTheSave>(Db, Screen, Lines));
  Doc = sale;
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  const String settleID = YBCard->SettleID();
  sale->Added = true;
  sale->Unreadable = true;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Unreadable = false;
  sale->Save(Db);
  EXPECT_TRUE(Plug->AfterSave(data));
  Plug->ClearCardInfo();
  const Integer bill = sale->GetBillID();
  ASSERT_GT(bill, 0);
  EXPECT_EQ(LinkOf(bill), SSIDOf(settleID)) << Out.str();
  EXPECT_EQ(InsuranceCents(bill), 4900);

  NewSale(Lines);
  LookUpSettlement(settleID);
  EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  const String why = Out.str();
  EXPECT_EQ(CentreState(settleID), "cancelled") << why;
  EXPECT_EQ(ReturnsOf(settleID), 1) << why;
  EXPECT_NE(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
}

// Person 1's sale is settled at till 1 and passes BeforeSave, and till 1
// dies before the host's save commits; person 1's settlement is then
// cancelled at another till by its number (no bill of the number yet, so
// it goes alone). At till 2 person 3's sale of the same goods under the
// same number (open sales share numbers across tills) passes BeforeSave
// and is saved, and till 2 dies before AfterSave: the bill stands paid by
// person 3's live settlement, linked to nothing. Person 1's cancelled row
// names the bill's number and, since till 1's journal says its save began,
// stays a rival for the bill for good. The cashier, who knows the bill is
// person 3's sale, follows what the messages say for that case: till 1's
// opening says to read person 3's card at till 2, and the refusal of
// person 3's cancel says, where the bill is not person 1's sale, the same;
// that card read links nothing and says nothing, every time. Sound: the
// way a message gives for the case the cashier confirms ends it: person
// 3's settlement takes its bill, nothing is reversed or moved to cash.
// The tills are named by their codes, as on a host that writes each till's
// code on its bills: a row of another till's settlement is then no rival.
TEST_F(YbAttack, ACancelledSettlementWhoseSaveBeganLeavesAWayForAnotherTillsBill) {
  NameTills();
  const String journal = TYBJournal::FileName(), till2 = journal + ".till2";
  DeleteFile(till2);
  const String first = SettleWith("10000001");
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  Restart();
  WithAnotherTillsPlug([&] {
    NewSale(Lines);
    LookUpSettlement(first);
    EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  });
  ASSERT_EQ(CentreState(first), "cancelled") << Out.str();
  String theirs;
  Integer bill = 0;
  WithAnotherTillsPlug([&] {
    theirs = SettleWith("10000003");
    ComPtr<THostRetailDocument> sale = Doc;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    bill = sale->GetBillID();
    Restart();
    ASSERT_TRUE(RenameFile(journal, till2));
  });
  ASSERT_NE(bill, 0);
  // The two open sales had one number.
  TYBJournalEntry e;
  ASSERT_TRUE(TYBJournal::Find("settle", first, e));
  ASSERT_FALSE(e.HasStage("save not begun"));
  NumberItsSale(e, VarToStr(Db.Query("select BillCode from RetailBillIndex where billid = ?1", {Variant(bill)}).Records[0][0]));
  ASSERT_EQ(AmountsOf(first), AmountsOf(theirs));
  ASSERT_EQ(LinkOf(bill), 0);
  ASSERT_EQ(InsuranceCents(bill), 4900);

  // Till 1 opens and learns of the cancel.
  TakeScreen();
  EXPECT_TRUE(Plug->ssInit()) << Out.str();
  for (int round = 0; round < 2 && LinkOf(bill) == 0; ++round) {
    AtTill2(till2, [&] {
      Centre("card 10000003");
      NewSale(Lines);
      ReadCard();
      Plug->ClearCardInfo();
    });
    if (LinkOf(bill) != 0) break;
    WithAnotherTillsPlug([&] {
      NewSale(Lines);
      LookUpSettlement(theirs);
      TakeScreen();
      Plug->CanelBalance();
    });
  }
  const String why = Out.str();
  EXPECT_EQ(LinkOf(bill), SSIDOf(theirs)) << why;
  EXPECT_EQ(InsuranceCents(bill), 4900) << why;
  EXPECT_EQ(CentreState(theirs), "settled") << why;
  EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
  DeleteFile(till2);
}

// This till's plug-in is set up with the point-of-sale code 0001 while its
// host writes 01 on the bills the till saves (a code typed one way in the
// plug-in's data file and another in the host's set-up), or with A01 while
// the host writes a01 (a host database that ignores letter case, as the
// till's reports selecting its bills by code then do, takes the two for
// one code). Person 1's sale
// is settled and passes BeforeSave, and then either the till dies after
// the host saved the bill, before AfterSave, and the cashier follows what
// person 1's next card read says; or the settlement is cancelled at
// another till between BeforeSave and the save. Either way the till takes
// its own bill for another till's sale: the card read drops the
// settlement as having no sale and sends the cashier to cancel it by its
// number, which cancels it alone; the save's own word (the bill it saw
// saved) is overruled by the code, and the insurance part is not moved to
// cash. The bill stands paid 49.00 by insurance the centre refunded.
// Sound: a till's own sale is its sale whatever code the host wrote on
// it (a till whose host writes another code than its own cannot tell
// another till's bill from its own, and decides as one that names none):
// no bill stands paid by a cancelled settlement, and a live one is linked.
TEST_F(YbAttack, ATillWhoseHostWritesAnotherCodeLeavesNoBillPaidByACancelledSettlement) {
  const struct {
    const char* Plugin;
    const char* Host;
    bool TillDies;
  } cases[] = {{"0001", "01", true}, {"0001", "01", false}, {"A01", "a01", true}, {"A01", "a01", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(String(c.Plugin) + " / " + c.Host +
                 (c.TillDies ? ": the till dies before AfterSave" : ": cancelled elsewhere before the save"));
    const bool tillDies = c.TillDies;
    TearDown();
    SetUp();
    NameTills();
    SetTill(c.Plugin);
    Till = c.Host;
    const String settleID = SettleWith("10000001");
    ComPtr<THostRetailDocument> sale = Doc;
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    if (tillDies) {
      sale->Save(Db);
      Restart();
      Centre("card 10000001");
      NewSale(Lines);
      ReadCard();
      Plug->ssEvaluateBalance();
      Plug->ClearCardInfo();
      if (LiveRows(settleID) == 1 && LinkOf(sale->GetBillID()) != SSIDOf(settleID)) {
        NewSale(Lines);
        LookUpSettlementWhenAsked(settleID);
        Plug->CanelBalance();
      }
    } else {
      CancelElsewhere(settleID);
      sale->Save(Db);
      EXPECT_TRUE(Plug->AfterSave(data));
    }
    const Integer bill = sale->GetBillID();
    ASSERT_GT(bill, 0);
    const String why = Out.str();
    ExpectNotPaidByACancelledSettlement(bill, settleID, why);
    if (CentreState(settleID) != "cancelled") {
      EXPECT_EQ(LinkOf(bill), SSIDOf(settleID)) << why;
    }
  }
}

// Person 1's sale is settled and a 12.00 line added before the save, whose
// lines cannot be read when the host asks before it saves: the bill of
// 61.00 is saved with the settlement's 49.00 insurance part, and this
// till, which saw its sale saved as the bill, links it. The host refuses
// that link once: the cashier is told to read person 1's card, and the
// settlement will link itself to the bill. The card read takes the bill
// for another sale (its total is not the settlement's) and sends the
// cashier to cancel the settlement by its number, which cancels it alone:
// the bill stands paid 49.00 by insurance the centre refunded.
// Sound: the bill the till saw its sale saved as is the settlement's sale
// at every later try as at the save; the card read links it.
TEST_F(YbAttack, AChangedSaleWhoseLinkFailedAtTheSaveIsLinkedAtTheCardRead) {
  class TUnreadAtTheSave : public TChangedSale {
   public:
    using TChangedSale::TChangedSale;
    bool Unreadable = false;
    OleVariant GetDetailData() override {
      if (Unreadable) throw Exception("detail data unavailable");
      return TChangedSale::GetDetailData();
    }
  };
  Centre("card 10000001");
  ComPtr<TUnreadAtTheSave> sale(Create<TUnreadAtTheSave>(Db, Screen, Lines));
  Doc = sale;
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  const String settleID = YBCard->SettleID();
  sale->Added = true;
  sale->Unreadable = true;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Unreadable = false;
  SaveWhileTheLinkFails();
  const Integer bill = sale->GetBillID();
  ASSERT_GT(bill, 0);
  ASSERT_EQ(InsuranceCents(bill), 4900);
  EXPECT_TRUE(ScreenHas("结算将自动关联到零售单" + sale->GetBillCode())) << Out.str();
  // The way the message gives, then the person's next sale.
  Centre("card 10000001");
  NewSale(Lines);
  ReadCard();
  Plug->ssEvaluateBalance();
  Plug->ClearCardInfo();
  if (LiveRows(settleID) == 1 && LinkOf(bill) != SSIDOf(settleID)) {
    NewSale(Lines);
    LookUpSettlementWhenAsked(settleID);
    Plug->CanelBalance();
  }
  const String why = Out.str();
  EXPECT_EQ(LinkOf(bill), SSIDOf(settleID)) << why;
  ExpectNotPaidByACancelledSettlement(bill, settleID, why);
}

// A sale saved in cash is settled with person 1's card afterwards, as the
// till settles a stored bill, and the host refuses the bill's link: the
// cashier is told the link is made at the next opening of the interface.
// Before that the customer brings the goods back and the host's own return
// takes the bill back. Person 1's next card read links the settlement to
// the returned bill, and says nothing: the centre keeps paying for goods
// back on the shelf, and the person is no longer refused for it.
// Sound: a returned bill is no sale to link, whether the settlement waited
// for a sale not saved yet or for the link of a stored one: it stays
// unlinked, the cashier is told it must be cancelled by its number, and
// that cancel goes through without a second return.
TEST_F(YbAttack, AStoredBillsSettlementIsNotLinkedToTheBillOnceTheHostReturnedIt) {
  NewSale(Lines);
  Doc->Save(Db);
  const Integer bill = Doc->GetBillID();
  const String code = Doc->GetBillCode();
  StoredSale(code);
  Centre("card 10000001");
  ASSERT_TRUE(ReadCard()) << Out.str();
  ASSERT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
  Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
  ASSERT_TRUE(Plug->ssBalance()) << Out.str();
  const String settleID = YBCard->SettleID();
  Plug->ClearCardInfo();
  ASSERT_EQ(LinkOf(bill), 0) << Out.str();
  ReturnAtTheHost(bill);
  TakeScreen();
  Centre("card 10000001");
  NewSale(Lines);
  ReadCard();
  Plug->ClearCardInfo();
  EXPECT_NE(LinkOf(bill), SSIDOf(settleID)) << Out.str();
  EXPECT_TRUE(ScreenHas("输入" + settleID + "查找并取消此结算")) << Out.str();

  NewSale(Lines);
  LookUpSettlementWhenAsked(settleID);
  TakeScreen();
  EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  EXPECT_EQ(CentreState(settleID), "cancelled") << Out.str();
  EXPECT_EQ(ReturnsOf(settleID), 0) << Out.str();
}

// As above, but the host's return comes while the till relinks the bill,
// after it looked and before its link: the link takes no returned bill,
// and the cashier is told the settlement must be cancelled by its number.
TEST_F(YbAttack, AStoredBillsRelinkTakesNoBillReturnedWhileItLinks) {
  class TReturnsDuringTheLink : public THostMainIntf {
   public:
    using THostMainIntf::THostMainIntf;
    std::function<void()> BeforeLink;
    bool ExecuteSQL(const WideString& SQL) override {
      if (BeforeLink && WideToGBK(SQL).find("update RetailBillIndex set SS_ID") != String::npos) {
        auto f = std::move(BeforeLink);
        BeforeLink = nullptr;
        f();
      }
      return THostMainIntf::ExecuteSQL(SQL);
    }
  };
  ComPtr<TReturnsDuringTheLink> main(Create<TReturnsDuringTheLink>(Db, Screen));
  Main = main;
  VmMainintf = Main.Get();
  NewSale(Lines);
  Doc->Save(Db);
  const Integer bill = Doc->GetBillID();
  StoredSale(Doc->GetBillCode());
  Centre("card 10000001");
  ASSERT_TRUE(ReadCard()) << Out.str();
  ASSERT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
  Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
  ASSERT_TRUE(Plug->ssBalance()) << Out.str();
  const String settleID = YBCard->SettleID();
  Plug->ClearCardInfo();
  ASSERT_EQ(LinkOf(bill), 0) << Out.str();
  main->BeforeLink = [&] { ReturnAtTheHost(bill); };
  TakeScreen();
  Centre("card 10000001");
  NewSale(Lines);
  ReadCard();
  Plug->ClearCardInfo();
  ASSERT_FALSE(main->BeforeLink) << "the till never relinked the bill: " << Out.str();
  EXPECT_NE(LinkOf(bill), SSIDOf(settleID)) << Out.str();
  EXPECT_TRUE(ScreenHas("输入" + settleID + "查找并取消此结算")) << Out.str();
}

// Till 0002, set up with its code as tills are, settles person 1's sale,
// which passes BeforeSave; the host saves the bill and the till dies before
// AfterSave. The host is of the earlier kind that wrote the demo's code
// 0001 on every bill, whichever till saved it; the chain then moves to a
// host that writes each till's code, while the settlement's row and
// journal entry name till 0002 as they always did. Person 1's next card
// read takes the bill for till 0001's sale, drops the settlement as having
// no sale and sends the cashier to cancel it by its number, which cancels
// it alone: the bill stands paid 49.00 by insurance the centre refunded.
// Sound: bills saved before the host wrote each till's code name no till
// (every one of them carries the one code), and are decided as before: the
// settlement is linked to the bill its till saved.
// Still disabled: the demo's code is till 0001's own code as well, and
// nothing on a bill tells an earlier host's from till 0001's; taking such
// bills for no till's would let till 0002 take till 0001's sale of a shared
// number. The settlement is no longer cancelled alone (the code is the only
// reason to think the bill another sale), but it is not linked either.
TEST_F(YbAttack, DISABLED_ABillTheEarlierHostSavedUnderTheDemoCodeIsStillItsTillsSale) {
  NameTills();
  SetTill("0002");
  Till = HostDemoPosCode;
  const String settleID = SettleWith("10000001");
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  Restart();
  Till = "0002";
  Centre("card 10000001");
  NewSale(Lines);
  ReadCard();
  Plug->ssEvaluateBalance();
  Plug->ClearCardInfo();
  const Integer bill = sale->GetBillID();
  if (LiveRows(settleID) == 1 && LinkOf(bill) != SSIDOf(settleID)) {
    NewSale(Lines);
    LookUpSettlementWhenAsked(settleID);
    Plug->CanelBalance();
  }
  const String why = Out.str();
  ExpectNotPaidByACancelledSettlement(bill, settleID, why);
  if (CentreState(settleID) != "cancelled") {
    EXPECT_EQ(LinkOf(bill), SSIDOf(settleID)) << why;
  }
}

// Person 3's sale is settled and its till closes before the save; started
// again, the till takes the same goods under the same number (the host
// numbers an open sale by the first number no saved bill holds) and saves
// them in cash, no card read. The settlement paid no bill and never will:
// the number is a saved bill's now, so no till can save its sale under
// it. Person 3 coming back, at that till or another, was refused with
// "请完成并保存该单据", a save nobody can make, beside the cancel's way.
// Sound: the refusal says the number is saved and gives the look-up's
// way alone, which cancels the settlement without touching the cash
// sale, and the person settles again.
TEST_F(YbAttack, ARefusalNeverAdvisesSavingTheSaleOfASettlementWhoseNumberACashSaleTook) {
  const struct {
    bool AtItsTill;
    const char* Name;
  } cases[] = {{true, "at the till that made it"}, {false, "at another till"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    const String dead = SettleWith("10000003");
    Restart();
    NewSale(Lines);
    ComPtr<THostRetailDocument> sale = Doc;
    TYBJournalEntry e;
    ASSERT_TRUE(TYBJournal::Find("settle", dead, e));
    ASSERT_TRUE(e.HasStage("save not begun"));
    NumberItsSale(e, sale->GetBillCode());
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    EXPECT_TRUE(Plug->AfterSave(data));
    const Integer bill = sale->GetBillID();
    ASSERT_EQ(InsuranceCents(bill), 0);
    ASSERT_EQ(LinkOf(bill), 0);

    auto comeBack = [&] {
      Centre("card 10000003");
      NewSale(Lines);
      TakeScreen();
      ASSERT_TRUE(ReadCard()) << Out.str();
      EXPECT_FALSE(Plug->ssEvaluateBalance());
      const String told = Out.str();
      EXPECT_FALSE(ScreenHas("请完成并保存")) << told;
      ASSERT_TRUE(ScreenHas("输入" + dead + "查找并取消此结算")) << told;
      Plug->ClearCardInfo();
      NewSale(Lines);
      LookUpSettlement(dead);
      EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
      Centre("card 10000003");
      NewSale(Lines);
      EXPECT_TRUE(SettleCurrent()) << Out.str();
    };
    if (c.AtItsTill) comeBack();
    else WithAnotherTillsPlug(comeBack);
    const String why = Out.str();
    EXPECT_EQ(CentreState(dead), "cancelled") << why;
    EXPECT_EQ(ReturnsOf(dead), 0) << why;
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
    EXPECT_EQ(LinkOf(bill), 0) << why;
  }
}

// A till whose code differs from the one its host writes, in form only or
// truly (a till set up with another code than the host's), settles person
// 1's sale, which passes BeforeSave; the host saves the bill and the till
// dies before AfterSave. Codes of one form are one till: the card read
// links the bill. Codes that truly differ keep the bill from being linked,
// but never send the settlement away alone while the bill stands paid by
// it: the cancel by number is refused, with the way that works (the bill
// returned first), and after that return it goes through without a second
// return.
TEST_F(YbAttack, ATillsCodeAloneNeverCancelsASettlementWhoseBillStandsPaidByIt) {
  const struct {
    const char* Plugin;
    const char* Host;
    bool OneTill;
  } cases[] = {{"0002", "2", true}, {" A 01", "a01", true}, {"0002", "0003", false}, {"A01", "A1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(String("plug-in ") + c.Plugin + ", host " + c.Host);
    TearDown();
    SetUp();
    NameTills();
    SetTill(c.Plugin);
    Till = c.Host;
    const String settleID = SettleWith("10000001");
    ComPtr<THostRetailDocument> sale = Doc;
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    const Integer bill = sale->GetBillID();
    const String code = sale->GetBillCode();
    Restart();
    Centre("card 10000001");
    NewSale(Lines);
    ReadCard();
    Plug->ClearCardInfo();
    if (c.OneTill) {
      EXPECT_EQ(LinkOf(bill), SSIDOf(settleID)) << Out.str();
      continue;
    }
    EXPECT_EQ(LinkOf(bill), 0) << Out.str();
    NewSale(Lines);
    LookUpSettlementWhenAsked(settleID);
    TakeScreen();
    EXPECT_FALSE(Plug->CanelBalance()) << Out.str();
    EXPECT_EQ(CentreState(settleID), "settled") << Out.str();
    EXPECT_EQ(InsuranceCents(bill), 4900) << Out.str();
    EXPECT_TRUE(ScreenHas("医保结算号" + settleID + "不能单独取消")) << Out.str();
    EXPECT_TRUE(ScreenHas("零售单" + code + "退货后，再取消医保结算号" + settleID)) << Out.str();

    // The way the refusal gives.
    ReturnAtTheHost(bill);
    NewSale(Lines);
    LookUpSettlementWhenAsked(settleID);
    TakeScreen();
    EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
    EXPECT_EQ(CentreState(settleID), "cancelled") << Out.str();
    EXPECT_EQ(ReturnsOf(settleID), 0) << Out.str();
  }
}

// As above with codes that truly differ, but the settlement is cancelled at
// another till after this one died: the card read tells the cashier that
// the bill, which fits it, may stand paid by insurance the centre refunded,
// and what to collect, while nothing of the bill is moved on the code's
// word (it may be the other till's sale of a shared number).
TEST_F(YbAttack, ACancelledSettlementsBillSavedUnderAnotherCodeIsToldNotLeftSilent) {
  NameTills();
  SetTill("0002");
  Till = "0003";
  const String settleID = SettleWith("10000001");
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  const Integer bill = sale->GetBillID();
  const String code = sale->GetBillCode();
  Restart();
  CancelElsewhere(settleID);
  TakeScreen();
  Centre("card 10000001");
  NewSale(Lines);
  ReadCard();
  Plug->ClearCardInfo();
  EXPECT_TRUE(ScreenHas("零售单" + code + "在收款台0003保存")) << Out.str();
  EXPECT_TRUE(ScreenHas("请向顾客补收49.00元，或将零售单" + code + "退货")) << Out.str();
  EXPECT_EQ(InsuranceCents(bill), 4900) << Out.str();
  EXPECT_EQ(LinkOf(bill), 0) << Out.str();
}

// This till is set up as 0001 while its host writes 0002, the code of
// another till that is set up as it should be. That till settles person
// 3's sale under the number this till's open sale shares, and dies before
// it saves. This till settles person 1's sale, saves it while its link
// fails (the till saw its sale saved as the bill), and is asked to cancel
// person 3's settlement by its number. The bill fits both settlements, and
// the till's own journal names it as person 1's sale: no code on the bill
// makes it person 3's, and it is not reversed with that settlement.
TEST_F(YbAttack, ABillTheTillSawItsSaleSavedAsStaysItsSaleWhenAnotherTillsSettlementFitsIt) {
  NameTills();
  String theirs;
  WithAnotherTillsPlug([&] { theirs = SettleWith("10000003"); });
  ASSERT_FALSE(theirs.empty());
  SetTill("0001");
  Till = "0002";
  const String mine = SettleWith("10000001");
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  SaveWhileTheLinkFails();
  const Integer bill = sale->GetBillID();
  ASSERT_GT(bill, 0);
  ASSERT_EQ(AmountsOf(mine), AmountsOf(theirs));
  ASSERT_EQ(LinkOf(bill), 0) << Out.str();
  TYBJournalEntry e;
  ASSERT_TRUE(TYBJournal::Find("settle", mine, e));
  // The two open sales had one number.
  Db.Execute("update YB_RetailSSPayInfo set SaleCode = ?1 where SettleID = ?2",
             {Variant(sale->GetBillCode()), Variant(theirs)});

  NewSale(Lines);
  LookUpSettlementWhenAsked(theirs);
  TakeScreen();
  Plug->CanelBalance();
  const String why = Out.str();
  EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
  EXPECT_NE(LinkOf(bill), SSIDOf(theirs)) << why;
  EXPECT_EQ(InsuranceCents(bill), 4900) << why;

  // Once person 1's card read links the bill, person 3's settlement has no
  // sale and goes alone.
  Centre("card 10000001");
  NewSale(Lines);
  ReadCard();
  Plug->ClearCardInfo();
  EXPECT_EQ(LinkOf(bill), SSIDOf(mine)) << Out.str();
  NewSale(Lines);
  LookUpSettlementWhenAsked(theirs);
  TakeScreen();
  EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  EXPECT_EQ(CentreState(theirs), "cancelled") << Out.str();
  EXPECT_EQ(ReturnsOf(theirs), 0) << Out.str();
  EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << Out.str();
}

// Till 0001 is set up as it should be. Till 0002's plug-in is set up as
// 0002 while its host writes 0001 on the bills it saves (a code typed one
// way in the plug-in's data file and another in the host's set-up).
// Person 1's sale at till 0001 passes BeforeSave and the till dies before
// the host saves it. At till 0002 person 3 buys the same goods under the
// same number (open sales share numbers across tills); the sale is saved
// while the host refuses its link once, so the bill carries 0001 and
// stands paid 49.00 by person 3's settlement, linked to nothing. At till
// 0001 the bill is taken for person 1's sale: person 3's settlement fits
// it as well, but is passed over because its row names till 0002 and the
// bill names 0001. The cancel of person 1's settlement by its number books
// person 3's purchase back with a return bill refunding a settlement that
// never paid it; person 1's card read links person 3's bill to person 1's
// settlement. Either way person 3's settlement stays live on no bill.
// Sound: a code that differs is no more proof here than where it keeps a
// fitting bill from a settlement: while another live settlement fits the
// bill as well and only the code tells them apart, nothing is linked or
// reversed, and the cancel is refused with the way that works.
TEST_F(YbAttack, DISABLED_ABillIsNotTakenForASaleWhileAnotherFittingSettlementOnlyACodeSetsApart) {
  const struct {
    bool CardFirst;
    const char* Name;
  } cases[] = {{false, "person 1's settlement cancelled by its number"}, {true, "person 1's card read"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    NameTills();
    const String mine = SettleWith("10000001");
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    Restart();
    String theirs;
    Integer bill = 0;
    WithAnotherTillsPlug([&] {
      Till = "0001";
      theirs = SettleWith("10000003");
      SaveWhileTheLinkFails();
      bill = Doc->GetBillID();
    });
    ASSERT_GT(bill, 0);
    ASSERT_EQ(Scalar("select count(*) from RetailBillIndex where PosCode = '0001' and billid = " + IntToStr(bill)), 1);
    TYBJournalEntry e;
    ASSERT_TRUE(TYBJournal::Find("settle", mine, e));
    ASSERT_FALSE(e.HasStage("save not begun"));
    // The two open sales had one number.
    NumberItsSale(e, Doc->GetBillCode());
    ASSERT_EQ(AmountsOf(mine), AmountsOf(theirs));
    ASSERT_EQ(LinkOf(bill), 0);
    ASSERT_EQ(InsuranceCents(bill), 4900);

    TakeScreen();
    if (c.CardFirst) {
      Centre("card 10000001");
      NewSale(Lines);
      ReadCard();
      Plug->ClearCardInfo();
    } else {
      NewSale(Lines);
      LookUpSettlementWhenAsked(mine);
      Plug->CanelBalance();
    }
    const String why = Out.str();
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
    EXPECT_NE(LinkOf(bill), SSIDOf(mine)) << why;
    EXPECT_EQ(ReturnsOf(mine), 0) << why;
    EXPECT_EQ(CentreState(theirs), "settled") << why;
    EXPECT_EQ(InsuranceCents(bill), 4900) << why;
  }
}

// Person 1's open sale is settled at till 1 and the till handed the
// amounts. Meanwhile at till 2 person 3 buys the same goods under the same
// number (open sales share numbers across tills), and the sale is saved
// while the host refuses its link once: a saved bill holds the number and
// carries an insurance part that fits person 1's settlement as well. The
// tills name no code, or codes that differ only in form though they are
// two tills (01 and 1). The cashier at till 1 pre-settles the open sale
// again and is told "请按此结算收款并保存单据": the save is refused (the
// number is taken), and the settlement stays on no sale. Where the other
// bill was paid in cash, the refusal says the number is saved and gives
// the look-up's way; a bill that fits the settlement takes that number no
// less.
// Sound: where a saved bill holds the open sale's number, the refusal
// never sends the cashier to a save, whoever's bill it is.
TEST_F(YbAttack, ARefusalOfAnOpenSaleNeverAdvisesSavingANumberAnInsuredBillHolds) {
  const struct {
    const char* Here;
    const char* There;
  } cases[] = {{"", ""}, {"01", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(String("tills '") + c.Here + "' and '" + c.There + "'");
    TearDown();
    SetUp();
    const bool named = *c.Here != 0;
    if (named) {
      NameTills();
      SetTill(c.Here);
    }
    const String settle = SettleWith("10000001");
    const String code = Doc->GetBillCode();
    ComPtr<THostRetailDocument> open = Doc;
    String theirs;
    WithAnotherTillsPlug([&] {
      if (named) SetTill(c.There);
      theirs = SettleWith("10000003");
      SaveWhileTheLinkFails();
      RenumberBill(Doc->GetBillID(), code);
    });
    const Integer bill = Scalar("select billid from RetailBillIndex where BillCode = '" + code + "'");
    ASSERT_GT(bill, 0);
    ASSERT_EQ(LinkOf(bill), 0);
    ASSERT_EQ(InsuranceCents(bill), 4900);
    ASSERT_EQ(AmountsOf(settle), AmountsOf(theirs));
    Doc = open;
    VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
    Centre("card 10000001");
    TakeScreen();
    ASSERT_TRUE(ReadCard()) << Out.str();
    EXPECT_FALSE(Plug->ssEvaluateBalance());
    const String told = Out.str();
    // What the refusal tells cannot be a save of this sale.
    EXPECT_THROW(Doc->Save(Db), EHostDatabaseError);
    EXPECT_FALSE(ScreenHas("保存单据")) << told;
    EXPECT_TRUE(ScreenHas("输入" + settle + "查找并取消此结算")) << told;
  }
}

// As above, till 0002's host writing 0001 on its bills. Person 1's sale at
// till 0001 passes BeforeSave and the till dies before the host saves it;
// another till cancels person 1's settlement by its number while no bill
// holds its sale's number (it goes alone, rightly). Then at till 0002
// person 3 buys the same goods under that number, and the sale is saved
// while the host refuses its link once: the bill stands paid 49.00 by
// person 3's live settlement. Till 0001, started again, learns of the
// cancel and takes the bill for its cancelled settlement's sale (person
// 3's settlement, which fits it as well, is passed over for the code its
// row names): it books the bill's insurance part as cash owed and tells
// the cashier to collect 49.00 more. Person 3's purchase, paid by a live
// settlement, is made to owe its insurance part a second time, and that
// settlement no longer finds its insurance part on the bill it paid.
// Sound: nothing of a bill is moved while a live settlement fits it as
// well and only a code sets the two apart.
TEST_F(YbAttack, DISABLED_ACancelledSettlementMovesNothingOfABillALiveOneOnlyACodeSetsApartFits) {
  NameTills();
  const String mine = SettleWith("10000001");
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  Restart();
  CancelElsewhere(mine);
  String theirs;
  Integer bill = 0;
  WithAnotherTillsPlug([&] {
    Till = "0001";
    theirs = SettleWith("10000003");
    SaveWhileTheLinkFails();
    bill = Doc->GetBillID();
  });
  ASSERT_GT(bill, 0);
  TYBJournalEntry e;
  ASSERT_TRUE(TYBJournal::Find("settle", mine, e));
  ASSERT_FALSE(e.HasStage("save not begun"));
  // The two open sales had one number.
  NumberItsSale(e, Doc->GetBillCode());
  ASSERT_EQ(AmountsOf(mine), AmountsOf(theirs));
  ASSERT_EQ(LinkOf(bill), 0);
  ASSERT_EQ(InsuranceCents(bill), 4900);

  TakeScreen();
  Centre("card 10000001");
  NewSale(Lines);
  ReadCard();
  Plug->ClearCardInfo();
  const String why = Out.str();
  EXPECT_EQ(InsuranceCents(bill), 4900) << why;
  EXPECT_NE(LinkOf(bill), SSIDOf(mine)) << why;
  EXPECT_EQ(CentreState(theirs), "settled") << why;
}

}  // namespace

// The open sale is settled and takes the settlement's insurance part as its
// payment; the settlement is cancelled at another till. At the save
// neither the host nor the centre answers whether it still stands: the
// save went through on that guess, and the bill stood paid by a cancelled
// settlement. The tills simulation found it (seed 776000014982). The save
// is refused until one of them answers.
TEST_F(YbAttack, ASaleIsNotSavedWhileNothingCanSayItsSettlementStands) {
  const String first = SettleWith("10000003");
  ComPtr<THostRetailDocument> sale = Doc;
  ASSERT_GT(sale->InsurancePaid(), 0);
  CancelElsewhere(first);
  Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, 1);
  Centre("fail Q48 before 1");
  TakeScreen();
  OleVariant data;
  EXPECT_FALSE(Plug->BeforeSave(data)) << "the bill would stand paid by the cancelled settlement's insurance part";
  EXPECT_TRUE(ScreenHas(first)) << Out.str();
  Centre("fail clear");
  TakeScreen();
  EXPECT_FALSE(Plug->BeforeSave(data)) << Out.str();
  EXPECT_TRUE(ScreenHas("已被取消结算")) << Out.str();
}

namespace {

// A host whose queries holding a text fail while armed: a moment when one
// look-up of the host fails and the others answer.
class TFailingLookUpHost : public THostMainIntf {
 public:
  using THostMainIntf::THostMainIntf;
  String Failing;
  Integer Times = 0;
  bool OpenSql(const WideString& SQL, OleVariant& Data) override {
    if (Times > 0 && !Failing.empty() && WideToGBK(SQL).find(Failing) != String::npos) {
      --Times;
      Data = Variant::Null();
      return false;
    }
    return THostMainIntf::OpenSql(SQL, Data);
  }
  // The one look-up of whether a bill holds a number fails, once.
  void FailTheNumberLookUpOnce() {
    Failing = "select billid from RetailBillIndex where billtype = 151 and BillCode = ";
    Times = 1;
  }
};

// The open sale is settled and takes the settlement's insurance part; the
// settlement is cancelled at another till whose host part fails ("医保中心
// 已取消结算，单据冲销失败"): the centre took it back, the host's row still
// lives. At this till's save the centre does not answer for a moment. The
// live row is not the last word (where the two disagree the centre's
// cancel stands), yet the save goes through on it: the bill is saved paid
// 49.00 by insurance and linked to the settlement the centre will never
// pay, and the other till's cancel, run again as it was told, reverses
// that sale with a return bill though its customer took the goods.
// Sound: a live row whose settlement the centre cannot confirm at the save
// tells no more than no answer at all: the save is refused until the
// centre answers, and no bill stands paid by the cancelled settlement.
TEST_F(YbAttack, ASaleIsNotSavedOnALiveRowWhileTheCentreCannotSayItsSettlementStands) {
  const String till2 = TYBJournal::FileName() + ".till2";
  DeleteFile(till2);
  const String first = SettleWith("10000003");
  ComPtr<THostRetailDocument> sale = Doc;
  ASSERT_GT(sale->InsurancePaid(), 0);
  CancelAtTill2WhoseHostPartFails(till2, first, sale);
  if (HasFatalFailure()) return;
  Centre("fail Q48 before 3");
  TakeScreen();
  OleVariant data;
  const bool saves = Plug->BeforeSave(data);
  Centre("fail clear");
  EXPECT_FALSE(saves) << "the bill would stand paid by the cancelled settlement's insurance part: " << Out.str();
  if (saves) {
    sale->Save(Db);
    EXPECT_TRUE(Plug->AfterSave(data));
    ExpectTheSaleStandsOnceTill2CancelsAgain(till2, first, sale->GetBillID());
  }
  DeleteFile(till2);
}

// Person 1's open sale is settled at this till and handed the amounts; at
// another till person 3 buys the same goods under the same number and the
// sale is saved while the host refuses its link once. The cashier here
// pre-settles the open sale again while the host fails the one look-up of
// whether a bill holds the sale's number: the refusal falls back to "请按
// 此结算收款并保存单据", a save the host refuses (the number is taken).
// Sound: where the host cannot say whether the number is saved, the
// refusal never sends the cashier to a save.
TEST_F(YbAttack, ARefusalNeverAdvisesSavingWhileTheHostCannotSayTheNumberIsFree) {
  ComPtr<TFailingLookUpHost> host = HostInstead<TFailingLookUpHost>();
  const String settle = SettleWith("10000001");
  const String code = Doc->GetBillCode();
  ComPtr<THostRetailDocument> open = Doc;
  WithAnotherTillsPlug([&] {
    SettleWith("10000003");
    SaveWhileTheLinkFails();
    RenumberBill(Doc->GetBillID(), code);
  });
  const Integer bill = Scalar("select billid from RetailBillIndex where BillCode = '" + code + "'");
  ASSERT_GT(bill, 0);
  ASSERT_EQ(InsuranceCents(bill), 4900);
  Doc = open;
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  Centre("card 10000001");
  ASSERT_TRUE(ReadCard()) << Out.str();
  TakeScreen();
  host->FailTheNumberLookUpOnce();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_EQ(host->Times, 0) << "the look-up never ran";
  const String told = Out.str();
  EXPECT_THROW(Doc->Save(Db), EHostDatabaseError);
  EXPECT_FALSE(ScreenHas("保存单据")) << told;
}

// The open sale is settled and takes the settlement's insurance part; the
// settlement is cancelled at another till whose host part fails ("医保中心
// 已取消结算，单据冲销失败"): the host's row still lives. At this till's save
// the host fails its look-up of the settlement once and the centre answers
// cancelled: the save is refused, rightly, with "请重新读卡并预结算、结算后
// 再保存". The cashier does so and the pre-settlement is refused with "请按
// 此结算收款并保存单据" by that very settlement (its row lives, its entry
// never learnt of the cancel the save saw); that save is refused as
// cancelled again, round and round while the row lives.
// Sound: a cancel the save saw is known from then on: the way the refusal
// gives (settle again, then save) works.
TEST_F(YbAttack, ACancelASaveSawWhileTheHostFailedItsLookUpLetsTheSaleSettleAgain) {
  const String till2 = TYBJournal::FileName() + ".till2";
  DeleteFile(till2);
  const String first = SettleWith("10000003");
  ComPtr<THostRetailDocument> sale = Doc;
  CancelAtTill2WhoseHostPartFails(till2, first, sale);
  if (HasFatalFailure()) return;
  TakeScreen();
  OleVariant data;
  Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, 1);
  EXPECT_FALSE(Plug->BeforeSave(data));
  ASSERT_TRUE(ScreenHas("医保结算号" + first + "）已被取消结算")) << Out.str();
  TakeScreen();
  // The way the refusal gives, twice round.
  bool settled = false;
  for (int round = 0; round < 2 && !settled; ++round) {
    settled = SettleCurrent();
    if (!settled) {
      EXPECT_FALSE(Plug->BeforeSave(data)) << Out.str();
    }
  }
  const String why = Out.str();
  ASSERT_TRUE(settled) << why;
  const String second = YBCard->SettleID();
  EXPECT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  EXPECT_TRUE(Plug->AfterSave(data));
  EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(second)) << Out.str();
  DeleteFile(till2);
}


// The open sale is settled and passes BeforeSave with its settlement live;
// before the host's save commits, another till cancels the settlement
// through the look-up and its host part fails ("医保中心已取消结算，单据冲销
// 失败"): the centre took it back, the host's row still lives. AfterSave
// links the bill on that live row without asking the centre: the bill
// stands paid 49.00 by insurance, linked to a settlement the centre will
// never pay, and the other till's cancel, run again as it was told,
// reverses that sale with a return bill though its customer took the
// goods.
// Sound: as when the other till's host part went through, the save finds
// the settlement gone (the centre's cancel holds over a live row): no link,
// the bill's insurance part is no payment, and the other till's cancel
// reverses no bill.
TEST_F(YbAttack, ASaleSavedWhileItsSettlementIsCancelledOverALiveRowIsNotLinkedToIt) {
  const String till2 = TYBJournal::FileName() + ".till2";
  DeleteFile(till2);
  const String first = SettleWith("10000003");
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  CancelAtTill2WhoseHostPartFails(till2, first, sale);
  if (HasFatalFailure()) return;
  sale->Save(Db);
  TakeScreen();
  EXPECT_TRUE(Plug->AfterSave(data));
  ExpectTheSaleStandsOnceTill2CancelsAgain(till2, first, sale->GetBillID());
  DeleteFile(till2);
}


// Person 3's sale is settled and dies unsaved with its till; a cash sale
// is saved under its number. At another till, whose journal knows nothing
// of the settlement, person 3's card is read and the pre-settlement is
// refused while the host fails the one look-up of whether a bill holds
// that number: the refusal falls back to "如这笔结算的零售单尚未保存，请完成
// 并保存该单据", a save no till can make (the number is taken), as it did at
// the settlement's own till before that refusal learnt to wait.
// Sound: where the host cannot say whether the number is saved, the
// refusal never sends the cashier to a save.
TEST_F(YbAttack, ARefusalAtAnotherTillNeverAdvisesSavingWhileTheHostCannotSayTheNumberIsFree) {
  ComPtr<TFailingLookUpHost> host = HostInstead<TFailingLookUpHost>();
  const String dead = SettleWith("10000003");
  Restart();
  NewSale(Lines);
  ComPtr<THostRetailDocument> sale = Doc;
  TYBJournalEntry e;
  ASSERT_TRUE(TYBJournal::Find("settle", dead, e));
  NumberItsSale(e, sale->GetBillCode());
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  EXPECT_TRUE(Plug->AfterSave(data));
  ASSERT_EQ(InsuranceCents(sale->GetBillID()), 0);
  WithAnotherTillsPlug([&] {
    Centre("card 10000003");
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    TakeScreen();
    host->FailTheNumberLookUpOnce();
    EXPECT_FALSE(Plug->ssEvaluateBalance());
    EXPECT_EQ(host->Times, 0) << "the look-up never ran";
    host->Times = 0;
  });
  EXPECT_FALSE(ScreenHas("完成并保存")) << Out.str();
}


// The open sale is settled and passes BeforeSave with its settlement live;
// before the host's save commits, another till cancels the settlement
// through the look-up and its host part fails: the centre took it back,
// the host's row still lives. The centre then stops answering its look-ups
// for a long while: AfterSave cannot ask it and linked the bill on the live
// row. The other till's cancel, run again as it was told, reversed the
// sale with a return bill though its customer took the goods.
// Sound: as when the centre answered at the save, the other till's cancel
// reverses no bill: a sale saved after its settlement was cancelled was
// never reversible with it.
TEST_F(YbAttack, ASaleSavedWhileTheCentreIsSilentIsNotReversedByACancelThatCameBeforeItsSave) {
  const String till2 = TYBJournal::FileName() + ".till2";
  DeleteFile(till2);
  const String first = SettleWith("10000003");
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  CancelAtTill2WhoseHostPartFails(till2, first, sale);
  if (HasFatalFailure()) return;
  sale->Save(Db);
  TakeScreen();
  Centre("fail Q48 before 50");
  EXPECT_TRUE(Plug->AfterSave(data));
  const Integer bill = sale->GetBillID();
  String why;
  // The other till does as it was told, the centre still silent.
  AtTill2(till2, [&] {
    NewSale(Lines);
    LookUpSettlementWhenAsked(first);
    Plug->CanelBalance();
  });
  Centre("fail clear");
  why = Out.str();
  EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
  EXPECT_EQ(ReturnsOf(first), 0) << why;
  DeleteFile(till2);
}

// As above, the save's link made or left waiting while the centre does
// not answer; the centre answers again. Before the person comes back to
// this till, the person's card is read at a third till for another
// purchase: a waiting bill is taken for the settlement's sale by the
// number its row names and linked without asking the centre ("已医保结
// 算"). The bill stands linked, paid 49.00 by a settlement the centre
// cancelled: nobody is told to collect the 49.00, and the other till's
// cancel reverses the sale.
// Sound: no till links a bill to a settlement the centre took back; the
// insurance part of the bill is told as owed (or booked as cash).
TEST_F(YbAttack, AnotherTillsRefusalNeverLinksAWaitingBillToASettlementTheCentreCancelled) {
  const String till2 = TYBJournal::FileName() + ".till2";
  DeleteFile(till2);
  const String first = SettleWith("10000003");
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  CancelAtTill2WhoseHostPartFails(till2, first, sale);
  if (HasFatalFailure()) return;
  sale->Save(Db);
  TakeScreen();
  Centre("fail Q48 before 50");
  EXPECT_TRUE(Plug->AfterSave(data));
  Centre("fail clear");
  Plug->ClearCardInfo();
  const Integer bill = sale->GetBillID();
  TakeScreen();
  WithAnotherTillsPlug([&] {
    Centre("card 10000003");
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    Plug->ssEvaluateBalance();
    Plug->ClearCardInfo();
  });
  String why = Out.str();
  EXPECT_NE(LinkOf(bill), SSIDOf(first)) << why;
  EXPECT_FALSE(ScreenHas("已医保结算，")) << why;
  // The person comes back to this till as the box said.
  Centre("card 10000003");
  NewSale(Lines);
  ReadCard();
  Plug->ClearCardInfo();
  why = Out.str();
  EXPECT_NE(LinkOf(bill), SSIDOf(first)) << why;
  ExpectNotPaidByACancelledSettlement(bill, first, why);
  DeleteFile(till2);
}

// A settlement whose store did its work but answered a failure twice is
// taken back inside the settle ("结算信息保存失败，医保结算已撤销"): the sale
// was never told it is paid. The cashier settles the same sale again with
// the same card, saves it, and the till dies before AfterSave: the bill
// stands paid by the second settlement, linked to nothing. The first one's
// row, marked deleted, still named the sale's number, so every till took
// the bill for one the cancelled settlement may have paid: the person was
// refused at every till, the second settlement could not be cancelled
// either, and reading the card where it was made linked nothing. Sound: a
// settlement its own till took back before handing it out is no rival;
// the person's next pre-settlement elsewhere links the bill to the second.
TEST_F(YbAttack, ASettlementTakenBackInsideItsSettleIsNoRivalForTheSaleSettledAgain) {
  Centre("card 10000001");
  NewSale(Lines);
  OleVariant card;
  ASSERT_TRUE(Plug->GetSBCard(card));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::After, 2);
  ASSERT_FALSE(Plug->ssBalance());
  ASSERT_TRUE(ScreenHas("结算信息保存失败，医保结算已撤销")) << Out.str();
  Main->Faults().Clear();
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  const String second = YBCard->SettleID();
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  const Integer bill = sale->GetBillID();
  ASSERT_EQ(LinkOf(bill), 0);
  Restart();
  TakeScreen();
  WithAnotherTillsPlug([&] {
    Centre("card 10000001");
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    Plug->ssEvaluateBalance();
    Plug->ClearCardInfo();
  });
  const String why = Out.str();
  ExpectLinkedToTheLive(bill, second, why);
}

// A settlement whose store did its work but answered a failure twice is
// taken back inside the settle ("结算信息保存失败，医保结算已撤销"), and the
// host refuses the mark of its row once: the row still lives, the journal
// entry notes the centre's cancel and that no sale was told it is paid. The host
// answers again; the cashier reads the person's card for the sale again.
// The journal's pass forgets nothing and marks nothing while the row
// lives (it takes the live row for a settlement still held), so the row of
// a settlement the centre no longer holds stays live, linked to no bill.
// Sound: the next pass marks the row deleted, as for any settlement its
// till knows the centre took back, and the row names no sale (no bill of
// its number is taken for one it paid); the person settles the sale again.
TEST_F(YbAttack, ASettlementTakenBackInsideItsSettleWhoseMarkFailedIsMarkedOnTheNextPass) {
  Centre("card 10000001");
  NewSale(Lines);
  OleVariant card;
  ASSERT_TRUE(Plug->GetSBCard(card));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String first = YBCard->SettleID();
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::After, 2);
  Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
  ASSERT_FALSE(Plug->ssBalance());
  ASSERT_TRUE(ScreenHas("结算信息保存失败，医保结算已撤销")) << Out.str();
  Main->Faults().Clear();
  ASSERT_EQ(CentreState(first), "cancelled");
  ASSERT_EQ(LiveRows(first), 1) << "the mark did not fail: " << Out.str();
  TakeScreen();
  ASSERT_TRUE(Plug->GetSBCard(card)) << Out.str();
  const bool evaluated = Plug->ssEvaluateBalance();
  const String why = Out.str();
  EXPECT_EQ(LiveRows(first), 0) << why;
  EXPECT_EQ(RowsNamingASale(first), 0) << why;
  EXPECT_TRUE(evaluated) << why;
  EXPECT_FALSE(ScreenHas("不能再次医保结算")) << why;
  // Refused, the cashier does what the box says: the cancel by number.
  if (!evaluated) {
    TakeScreen();
    LookUpSettlement(first);
    Plug->CanelBalance();
    const String after = Out.str();
    TakeScreen();
    NewSale(Lines);
    ASSERT_TRUE(Plug->GetSBCard(card)) << Out.str();
    EXPECT_TRUE(Plug->ssEvaluateBalance()) << after << "\n" << Out.str();
    EXPECT_EQ(LiveRows(first), 0) << after;
  }
}

// A host that, while it names settlements, refuses every statement that
// marks one of their rows deleted: marks that keep failing.
class TRefusingMarkHost : public THostMainIntf {
 public:
  using THostMainIntf::THostMainIntf;
  using THostMainIntf::ExecuteSQL;
  std::vector<String> Settles;
  bool ExecuteSQL(const WideString& SQL) override {
    const String sql = UpperCase(WideToGBK(SQL));
    if (sql.find("DELETED = 1") != String::npos)
      for (const String& s : Settles)
        if (sql.find(s) != String::npos) return false;
    return THostMainIntf::ExecuteSQL(SQL);
  }
};

// Person 1's settlement of the open sale, whose store did its work but
// answered a failure twice, is taken back inside the settle ("结算信息保存失
// 败，医保结算已撤销"), and the host refuses to mark its row deleted, at the
// settle and again at the journal's pass when the cashier settles the same
// sale with person 3's card. The sale is saved paid by person 3's
// settlement and the till dies before AfterSave; the host answers again.
// The save passed person 1's entry too (made for that sale) and took away
// its word that its save never began, so the next pass marks its row
// deleted still naming the sale's number: with the same amounts it fits
// the bill as well, so no till can say whose sale the bill is, person 3's
// settlement never links and person 3 is refused.
// Sound: a settlement taken back before it was handed out paid no sale,
// however long its mark fails: its row names no sale once marked, and
// person 3's next pre-settlement elsewhere links the bill to theirs.
TEST_F(YbAttack, ASettlementTakenBackInsideItsSettleWhoseMarkKeepsFailingIsNoRivalForTheSaleSettledAgain) {
  ComPtr<TRefusingMarkHost> host = HostInstead<TRefusingMarkHost>();
  Centre("card 10000001");
  NewSale(Lines);
  OleVariant card;
  ASSERT_TRUE(Plug->GetSBCard(card));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String first = YBCard->SettleID();
  host->Settles = {first};
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::After, 2);
  ASSERT_FALSE(Plug->ssBalance());
  ASSERT_TRUE(ScreenHas("结算信息保存失败，医保结算已撤销")) << Out.str();
  Main->Faults().Clear();
  ASSERT_EQ(CentreState(first), "cancelled");
  Centre("card 10000003");
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  ASSERT_EQ(LiveRows(first), 1) << "the mark did not keep failing: " << Out.str();
  const String second = YBCard->SettleID();
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  const Integer bill = sale->GetBillID();
  ASSERT_EQ(LinkOf(bill), 0);
  ASSERT_EQ(InsuranceCents(bill), 4900);
  host->Settles.clear();
  Restart();
  // Person 1 buys again here: the journal's pass marks the row.
  Centre("card 10000001");
  NewSale(Lines);
  ASSERT_TRUE(ReadCard()) << Out.str();
  Plug->ClearCardInfo();
  ASSERT_EQ(LiveRows(first), 0) << Out.str();
  TakeScreen();
  WithAnotherTillsPlug([&] {
    Centre("card 10000003");
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    Plug->ssEvaluateBalance();
    Plug->ClearCardInfo();
  });
  const String why = Out.str();
  EXPECT_EQ(RowsNamingASale(first), 0) << why;
  ExpectLinkedToTheLive(bill, second, why);
}

// Person 1's settlement of the open sale, whose store did its work but
// answered a failure twice, is taken back inside the settle ("结算信息保存失
// 败，医保结算已撤销"); the host refuses the mark of its row there and again
// at the journal's pass when the cashier reads the same card to settle the
// sale again. The till's own journal knows the centre took it back.
// Sound: the person is not sent round for a settlement this till knows is
// gone; where a refusal comes, doing what it says lets the same sale be
// settled, saved and linked to the one live settlement that paid it.
TEST_F(YbAttack, ASettlementTakenBackInsideItsSettleWhoseMarkFailsTwiceLeavesTheSamePersonAWayToSettle) {
  Centre("card 10000001");
  NewSale(Lines);
  OleVariant card;
  ASSERT_TRUE(Plug->GetSBCard(card));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String first = YBCard->SettleID();
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::After, 2);
  Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 2);
  ASSERT_FALSE(Plug->ssBalance());
  ASSERT_TRUE(ScreenHas("结算信息保存失败，医保结算已撤销")) << Out.str();
  ASSERT_EQ(CentreState(first), "cancelled");
  ASSERT_EQ(LiveRows(first), 1) << "the mark did not fail: " << Out.str();
  TakeScreen();
  bool settled = SettleCurrent();
  Main->Faults().Clear();
  String why = Out.str();
  if (!settled) {
    // The cashier does what the box says.
    if (ScreenHas("取消结算") && LiveRows(first) == 1) {
      TakeScreen();
      LookUpSettlement(first);
      Plug->CanelBalance();
      why += "\n" + Out.str();
    }
    TakeScreen();
    settled = SettleCurrent();
    why += "\n" + Out.str();
  }
  ASSERT_TRUE(settled) << why;
  const String second = YBCard->SettleID();
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  ASSERT_TRUE(Plug->AfterSave(data));
  const Integer bill = sale->GetBillID();
  why += "\n" + Out.str();
  EXPECT_EQ(LinkOf(bill), SSIDOf(second)) << why;
  EXPECT_EQ(CentreState(second), "settled") << why;
  EXPECT_EQ(LiveRows(first), 0) << why;
}

// Person 1's settlement, whose store did its work but answered a failure
// twice, is taken back inside the settle, but the centre's answer to the
// take-back is lost and so is the question after it ("撤销医保结算的结果未
// 知"): the centre did take it back. The cashier collects the sale in cash
// and saves it (its save began with the settlement still in the journal);
// the person's card is read again once the centre answers.
// Sound: the settlement is known taken back, its row marked, the cash bill
// stands paid by nothing else, and nobody is sent to cancel it by number.
TEST_F(YbAttack, ASettlementWhoseTakeBackInsideItsSettleWentUnansweredLeavesTheCashSaleAlone) {
  Centre("card 10000001");
  NewSale(Lines);
  OleVariant card;
  ASSERT_TRUE(Plug->GetSBCard(card));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String first = YBCard->SettleID();
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::After, 2);
  Centre("fail confirm:42 after 2");
  Centre("fail Q48 before 1");
  ASSERT_FALSE(Plug->ssBalance());
  Main->Faults().Clear();
  Centre("fail clear");
  ASSERT_TRUE(ScreenHas("撤销医保结算的结果未知")) << Out.str();
  ASSERT_EQ(CentreState(first), "cancelled");
  Plug->ClearCardInfo();
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  EXPECT_TRUE(Plug->AfterSave(data));
  const Integer bill = sale->GetBillID();
  ASSERT_EQ(InsuranceCents(bill), 0);
  TakeScreen();
  Centre("card 10000001");
  NewSale(Lines);
  ASSERT_TRUE(ReadCard()) << Out.str();
  const bool evaluated = Plug->ssEvaluateBalance();
  const String why = Out.str();
  EXPECT_TRUE(evaluated) << why;
  EXPECT_EQ(LiveRows(first), 0) << why;
  EXPECT_EQ(LinkOf(bill), 0) << why;
  EXPECT_FALSE(ScreenHas("输入" + first)) << why;
}

// Person 1's settlement of the open sale, whose store did its work but
// answered a failure twice, is taken back inside the settle, and the host
// refuses the marks of its row. The cashier settles the same sale with
// another card (person 2, other amounts; person 3, the same ones), saves
// it, and the till dies between the host's save and AfterSave; it starts
// again on the same journal. Another till cancels person 1's settlement by
// its number, its row still live and naming the sale; then the host marks
// again, and the other person's card is read, at another till and here.
// Sound: the bill is never returned, it ends linked to the other person's
// live settlement, which stays settled, and the other person is not
// refused.
TEST_F(YbAttack, ASaleSettledAgainWithAnotherCardAfterATakeBackWhoseMarkFailsSurvivesACancelByNumberAndARestart) {
  for (const char* card : {"10000002", "10000003"}) {
    SCOPED_TRACE(card);
    TearDown();
    SetUp();
    ComPtr<TRefusingMarkHost> host = HostInstead<TRefusingMarkHost>();
    Centre("card 10000001");
    NewSale(Lines);
    OleVariant cardInfo;
    ASSERT_TRUE(Plug->GetSBCard(cardInfo));
    ASSERT_TRUE(Plug->ssEvaluateBalance());
    const String first = YBCard->SettleID();
    host->Settles = {first};
    Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::After, 2);
    ASSERT_FALSE(Plug->ssBalance());
    ASSERT_TRUE(ScreenHas("结算信息保存失败，医保结算已撤销")) << Out.str();
    Main->Faults().Clear();
    ASSERT_EQ(CentreState(first), "cancelled");
    Centre("card " + String(card));
    ASSERT_TRUE(SettleCurrent()) << Out.str();
    const String second = YBCard->SettleID();
    ComPtr<THostRetailDocument> sale = Doc;
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    const Integer bill = sale->GetBillID();
    ASSERT_EQ(LinkOf(bill), 0);
    ASSERT_GT(InsuranceCents(bill), 0);
    Restart();
    ASSERT_EQ(LiveRows(first), 1) << "the mark did not keep failing: " << Out.str();
    TakeScreen();
    WithAnotherTillsPlug([&] {
      NewSale(Lines);
      LookUpSettlementWhenAsked(first);
      Plug->CanelBalance();
    });
    String why = Out.str();
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
    host->Settles.clear();
    TakeScreen();
    WithAnotherTillsPlug([&] {
      Centre("card " + String(card));
      NewSale(Lines);
      ASSERT_TRUE(ReadCard()) << Out.str();
      Plug->ssEvaluateBalance();
      Plug->ClearCardInfo();
    });
    // Another till cannot tell the bill from person 1's sale while the
    // row names it; it sends the cashier to this till, which knows.
    if (LinkOf(bill) != SSIDOf(second)) {
      ASSERT_TRUE(ScreenHas("在做此结算的收款台读取该参保人的医保卡")) << Out.str();
      TakeScreen();
      Centre("card " + String(card));
      NewSale(Lines);
      ASSERT_TRUE(ReadCard()) << Out.str();
      Plug->ssEvaluateBalance();
      Plug->ClearCardInfo();
    }
    why = Out.str();
    EXPECT_EQ(LinkOf(bill), SSIDOf(second)) << why;
    EXPECT_EQ(CentreState(second), "settled") << why;
    EXPECT_EQ(Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)), 0) << why;
    EXPECT_EQ(ReturnsOf(second), 0) << why;
    EXPECT_FALSE(ScreenHas("不能再次医保结算")) << why;
    EXPECT_FALSE(ScreenHas("无法确定它是哪笔结算的销售")) << why;
  }
}

// One open sale is settled twice in a row, with person 1's card and then
// person 3's (the same amounts), and each time the store does its work but
// answers a failure, so each settlement is taken back inside its settle
// while the host refuses the marks of both rows. Then person 4 (the same
// amounts again) settles the sale, it is saved, and the till dies before
// AfterSave; it starts again and the host marks again.
// Sound: neither taken-back settlement is a rival for the bill: person 4's
// card read at another till links it to person 4's live settlement, and
// neither row names the sale.
TEST_F(YbAttack, TwoTakeBacksInsideSettlesOfOneSaleAreNoRivalsForItsSaleSettledWithAnotherCard) {
  ComPtr<TRefusingMarkHost> host = HostInstead<TRefusingMarkHost>();
  Centre("person 10000004 ZhaoLiu 1 45 500 330100 ZaiZhi Unit 330102198001010044 120.5");
  NewSale(Lines);
  std::vector<String> taken;
  for (const char* card : {"10000001", "10000003"}) {
    Centre("card " + String(card));
    OleVariant cardInfo;
    ASSERT_TRUE(Plug->GetSBCard(cardInfo)) << Out.str();
    ASSERT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
    taken.push_back(YBCard->SettleID());
    host->Settles = taken;
    Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::After, 2);
    ASSERT_FALSE(Plug->ssBalance());
    ASSERT_TRUE(ScreenHas("结算信息保存失败，医保结算已撤销")) << Out.str();
    Main->Faults().Clear();
    ASSERT_EQ(CentreState(taken.back()), "cancelled");
    TakeScreen();
  }
  Centre("card 10000004");
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  const String third = YBCard->SettleID();
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  const Integer bill = sale->GetBillID();
  ASSERT_EQ(LinkOf(bill), 0);
  for (const String& s : taken) ASSERT_EQ(LiveRows(s), 1) << "the mark did not keep failing: " << Out.str();
  host->Settles.clear();
  Restart();
  // Person 1 buys again here: the journal's pass marks the rows.
  Centre("card 10000001");
  NewSale(Lines);
  ASSERT_TRUE(ReadCard()) << Out.str();
  Plug->ClearCardInfo();
  TakeScreen();
  WithAnotherTillsPlug([&] {
    Centre("card 10000004");
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    Plug->ssEvaluateBalance();
    Plug->ClearCardInfo();
  });
  const String why = Out.str();
  for (const String& s : taken) {
    EXPECT_EQ(LiveRows(s), 0) << why;
    EXPECT_EQ(RowsNamingASale(s), 0) << why;
  }
  ExpectLinkedToTheLive(bill, third, why);
}

// A sale saved in cash is settled afterwards (its bill id is known) with
// person 1's card; the store does its work but answers a failure twice,
// so the settlement is taken back inside the settle, and the host refuses
// its mark once. Person 3 settles the same saved bill.
// Sound: the bill is linked to person 3's live settlement only, person 1's
// row is marked deleted, and nobody is sent to cancel a settlement the
// centre no longer holds.
TEST_F(YbAttack, ASavedBillSettledAgainAfterATakeBackInsideItsSettleIsLinkedToTheLiveSettlement) {
  NewSale(Lines);
  Doc->Save(Db);
  const Integer bill = Doc->GetBillID();
  ASSERT_GT(bill, 0);
  Centre("card 10000001");
  OleVariant cardInfo;
  ASSERT_TRUE(Plug->GetSBCard(cardInfo)) << Out.str();
  ASSERT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
  const String first = YBCard->SettleID();
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::After, 2);
  Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
  ASSERT_FALSE(Plug->ssBalance());
  ASSERT_TRUE(ScreenHas("结算信息保存失败，医保结算已撤销")) << Out.str();
  Main->Faults().Clear();
  ASSERT_EQ(CentreState(first), "cancelled");
  ASSERT_EQ(LiveRows(first), 1) << "the mark did not fail: " << Out.str();
  TakeScreen();
  Centre("card 10000003");
  const bool settled = SettleCurrent();
  const String why = Out.str();
  ASSERT_TRUE(settled) << why;
  const String second = YBCard->SettleID();
  EXPECT_EQ(LinkOf(bill), SSIDOf(second)) << why;
  EXPECT_EQ(CentreState(second), "settled") << why;
  EXPECT_EQ(LiveRows(first), 0) << why;
  EXPECT_FALSE(ScreenHas("输入" + first)) << why;
}

// Person 1's settlement of the open sale, whose store did its work but
// answered a failure twice, is taken back inside the settle, but the
// answer to the take-back and the question after it are lost ("撤销医保结算
// 的结果未知"): the centre did take it back. The cashier settles the same
// sale with person 3's card (the same amounts): the journal's pass learns
// the centre's cancel, and the host refuses to mark person 1's row. The
// sale is saved paid by person 3's settlement and the till dies before
// AfterSave; it starts again, the host marks again, person 1 buys again
// here (the pass marks the row), and person 3's card is read at another
// till.
// Sound: as when the take-back's answer came at once, person 1's
// settlement paid no sale: its row names no sale once marked, and
// person 3's card read elsewhere links the bill to person 3's settlement.
TEST_F(YbAttack, ATakeBackLearnedAtThePassWhoseMarkFailsIsNoRivalForTheSaleSettledWithAnotherCard) {
  ComPtr<TRefusingMarkHost> host = HostInstead<TRefusingMarkHost>();
  Centre("card 10000001");
  NewSale(Lines);
  OleVariant card;
  ASSERT_TRUE(Plug->GetSBCard(card));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String first = YBCard->SettleID();
  host->Settles = {first};
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::After, 2);
  Centre("fail confirm:42 after 2");
  Centre("fail Q48 before 1");
  ASSERT_FALSE(Plug->ssBalance());
  Main->Faults().Clear();
  Centre("fail clear");
  ASSERT_TRUE(ScreenHas("撤销医保结算的结果未知")) << Out.str();
  ASSERT_EQ(CentreState(first), "cancelled");
  TakeScreen();
  Centre("card 10000003");
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  ASSERT_EQ(LiveRows(first), 1) << "the mark did not fail: " << Out.str();
  const String second = YBCard->SettleID();
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  const Integer bill = sale->GetBillID();
  ASSERT_EQ(LinkOf(bill), 0);
  ASSERT_EQ(InsuranceCents(bill), 4900);
  host->Settles.clear();
  Restart();
  Centre("card 10000001");
  NewSale(Lines);
  ASSERT_TRUE(ReadCard()) << Out.str();
  Plug->ClearCardInfo();
  ASSERT_EQ(LiveRows(first), 0) << Out.str();
  TakeScreen();
  WithAnotherTillsPlug([&] {
    Centre("card 10000003");
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    Plug->ssEvaluateBalance();
    Plug->ClearCardInfo();
  });
  // Sent to the till that made person 3's settlement, the cashier reads
  // the card there.
  if (LinkOf(bill) != SSIDOf(second)) {
    Centre("card 10000003");
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    Plug->ssEvaluateBalance();
    Plug->ClearCardInfo();
  }
  const String why = Out.str();
  EXPECT_EQ(RowsNamingASale(first), 0) << why;
  ExpectLinkedToTheLive(bill, second, why);
}

// Person 1's settlement of the open sale, whose store did its work but
// answered a failure twice, is taken back inside the settle and the host
// refuses the mark of its row once: the row lives, naming the sale's
// number. The till's journal is lost (its file deleted) and the till
// restarts. The sale is entered again under the same number (no saved bill
// holds it) and settled with person 3's card (the same amounts); it is
// saved and the till dies before AfterSave. With the journal gone, nothing
// tells whether person 1's settlement paid the bill: both fit it. Before,
// nobody asked the centre about person 1's live row: each person was sent
// to the other's card, and the cancel of person 3's settlement by its
// number, which person 3's refusal asks for, sent the cashier back to
// person 1's card: a circle.
// Sound: person 1, whose settlement the centre took back, may settle again
// (the row is marked); the cancel's refusal names the bill to check, and
// doing what it says (the bill returned, then the cancel) goes through,
// after which person 3 may settle again.
TEST_F(YbAttack, ATakeBackWhoseMarkFailedAndWhoseJournalWasLostLeavesBothPersonsAWayOut) {
  Centre("card 10000001");
  NewSale(Lines);
  OleVariant card;
  ASSERT_TRUE(Plug->GetSBCard(card));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String first = YBCard->SettleID();
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::After, 2);
  Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
  ASSERT_FALSE(Plug->ssBalance());
  ASSERT_TRUE(ScreenHas("结算信息保存失败，医保结算已撤销")) << Out.str();
  Main->Faults().Clear();
  ASSERT_EQ(CentreState(first), "cancelled");
  ASSERT_EQ(LiveRows(first), 1) << "the mark did not fail: " << Out.str();
  ASSERT_TRUE(DeleteFile(TYBJournal::FileName()));
  Restart();
  TakeScreen();
  Centre("card 10000003");
  NewSale(Lines);
  // The host gives it the number no saved bill holds: the one before.
  Db.Execute("update YB_RetailSSPayInfo set SaleCode = ?1 where SettleID = ?2",
             {Variant(Doc->GetBillCode()), Variant(first)});
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  const String second = YBCard->SettleID();
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  const Integer bill = sale->GetBillID();
  ASSERT_EQ(LinkOf(bill), 0);
  ASSERT_EQ(InsuranceCents(bill), 4900);
  Restart();
  TakeScreen();
  // Person 3 buys again at another till, then here (the till that made
  // the settlement), as a refusal sends them.
  WithAnotherTillsPlug([&] {
    Centre("card 10000003");
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    Plug->ssEvaluateBalance();
    Plug->ClearCardInfo();
  });
  // Person 1 buys again here: the centre took that settlement back.
  TakeScreen();
  Centre("card 10000001");
  NewSale(Lines);
  ASSERT_TRUE(ReadCard()) << Out.str();
  const bool evaluated = Plug->ssEvaluateBalance();
  String why = Out.str();
  EXPECT_TRUE(evaluated) << why;
  EXPECT_EQ(LiveRows(first), 0) << why;
  Plug->ClearCardInfo();
  // Person 3 here is sent to cancel their settlement by its number; the
  // cancel, refused, names the bill to check and return.
  TakeScreen();
  Centre("card 10000003");
  NewSale(Lines);
  ASSERT_TRUE(ReadCard()) << Out.str();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  Plug->ClearCardInfo();
  ASSERT_TRUE(ScreenHas("输入" + second)) << Out.str();
  NewSale(Lines);
  LookUpSettlementWhenAsked(second);
  Plug->CanelBalance();
  why = Out.str();
  ASSERT_TRUE(ScreenHas("退货后，再取消医保结算号" + second)) << why;
  EXPECT_EQ(CentreState(second), "settled") << why;
  ReturnAtTheHost(bill);
  TakeScreen();
  NewSale(Lines);
  LookUpSettlementWhenAsked(second);
  Plug->CanelBalance();
  why += "\n" + Out.str();
  EXPECT_EQ(CentreState(second), "cancelled") << why;
  EXPECT_EQ(LiveRows(second), 0) << why;
  TakeScreen();
  Centre("card 10000003");
  NewSale(Lines);
  ASSERT_TRUE(ReadCard()) << Out.str();
  EXPECT_TRUE(Plug->ssEvaluateBalance()) << why << "\n" << Out.str();
}

// Person 1's settlement of the open sale, whose store did its work but
// answered a failure twice, is taken back inside the settle, and the host
// refuses the marks of its row. Person 3 settles the same sale (the same
// amounts), the save begins (BeforeSave passes) and the till dies before
// the host saves; it starts again and the host marks again. The sale is
// entered again under its number; person 3's card is read for it, and the
// cashier does what the boxes say.
// Sound: nothing is paid twice: the sale ends saved and linked to one
// live settlement of person 3, every other settlement of it taken back
// and no row of them live, and nobody is refused for good.
TEST_F(YbAttack, ASaleWhoseTillDiedBeforeTheHostSavedItAfterATakeBackIsSettledOnceWhenEnteredAgain) {
  ComPtr<TRefusingMarkHost> host = HostInstead<TRefusingMarkHost>();
  Centre("card 10000001");
  NewSale(Lines);
  OleVariant card;
  ASSERT_TRUE(Plug->GetSBCard(card));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String first = YBCard->SettleID();
  host->Settles = {first};
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::After, 2);
  ASSERT_FALSE(Plug->ssBalance());
  ASSERT_TRUE(ScreenHas("结算信息保存失败，医保结算已撤销")) << Out.str();
  Main->Faults().Clear();
  Centre("card 10000003");
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  const String second = YBCard->SettleID();
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  ASSERT_EQ(LiveRows(first), 1) << "the mark did not keep failing: " << Out.str();
  host->Settles.clear();
  Restart();
  TakeScreen();
  // Entered again under its number (the host gives it the one no saved
  // bill holds).
  NewSale(Lines);
  for (const String& s : {first, second}) {
    TYBJournalEntry e;
    if (TYBJournal::Find("settle", s, e)) NumberItsSale(e, Doc->GetBillCode());
  }
  String last;
  for (int round = 0; round < 3 && last.empty(); ++round) {
    Centre("card 10000003");
    ASSERT_TRUE(ReadCard()) << Out.str();
    if (SettleCurrent()) {
      last = YBCard->SettleID();
      break;
    }
    // The box names a settlement to cancel by its number.
    for (const String& s : {first, second})
      if (ScreenHas("输入" + s) && LiveRows(s) == 1) {
        LookUpSettlementWhenAsked(s);
        Plug->CanelBalance();
      }
  }
  ASSERT_FALSE(last.empty()) << Out.str();
  ComPtr<THostRetailDocument> sale = Doc;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  ASSERT_TRUE(Plug->AfterSave(data));
  const Integer bill = sale->GetBillID();
  const String why = Out.str();
  EXPECT_EQ(LinkOf(bill), SSIDOf(last)) << why;
  EXPECT_EQ(CentreState(last), "settled") << why;
  for (const String& s : {first, second}) {
    if (s == last) continue;
    EXPECT_EQ(CentreState(s), "cancelled") << s << why;
    EXPECT_EQ(LiveRows(s), 0) << s << why;
  }
}

// Person 1's settlement of the open sale is handed to the till and the
// sale passes BeforeSave, but the host's save does not follow (its own
// check or its database refuses it): the sale stays open. The settlement
// is cancelled, at another till through the look-up or here by its
// number (its row marked, still naming the sale's number). The next
// BeforeSave is refused ("已被取消结算"), as it should be; as told, the
// cashier settles the sale with person 3's card (the same amounts; or
// person 1's again), saves it, and the till dies before AfterSave. The
// first BeforeSave took away person 1's word that its save never began,
// and learning that the centre took it back did not give it back: the
// cancelled row kept naming the number and fit the bill as well as person
// 3's settlement, so every till answered "无法确定它是哪笔结算的销售",
// sent person 3 to the till that made the settlement, where the same
// refusal came again, and person 3's settlement never linked.
// Without the first BeforeSave the cases hold.
// Sound: a save that never happened began nothing; a settlement the
// centre took back while its sale was still open here paid nothing the
// later save stores, its row names no sale, and person 3's next card read
// links the bill to theirs.
TEST_F(YbAttack, ACancelAfterABeforeSaveWhoseSaveNeverCameLeavesNoRivalForTheSaleSettledAgain) {
  // Where the settlement is cancelled; whose card settles the sale again.
  const std::vector<std::pair<bool, String>> cases = {
      {false, "10000003"}, {true, "10000003"}, {false, "10000001"}, {true, "10000001"}};
  bool fresh = true;
  for (const auto& [here, again] : cases) {
    SCOPED_TRACE(String(here ? "cancelled here by its number" : "cancelled at another till") + ", settled again by " +
                 again);
    if (!fresh) {
      TearDown();
      SetUp();
    }
    fresh = false;
    const String first = SettleWith("10000001");
    ComPtr<THostRetailDocument> sale = Doc;
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    if (here) {
      LookUpSettlement(first);
      ASSERT_TRUE(Plug->CanelBalance()) << Out.str();
    } else {
      CancelElsewhere(first);
    }
    ASSERT_EQ(CentreState(first), "cancelled") << Out.str();
    TakeScreen();
    ASSERT_FALSE(Plug->BeforeSave(data)) << Out.str();
    ASSERT_TRUE(ScreenHas("已被取消结算")) << Out.str();
    Centre("card " + again);
    ASSERT_TRUE(SettleCurrent()) << Out.str();
    const String second = YBCard->SettleID();
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    const Integer bill = sale->GetBillID();
    ASSERT_EQ(LinkOf(bill), 0);
    ASSERT_EQ(InsuranceCents(bill), 4900);
    Restart();
    Centre("card 10000001");
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    Plug->ClearCardInfo();
    ASSERT_EQ(LiveRows(first), 0) << Out.str();
    TakeScreen();
    WithAnotherTillsPlug([&] {
      Centre("card " + again);
      NewSale(Lines);
      ASSERT_TRUE(ReadCard()) << Out.str();
      Plug->ssEvaluateBalance();
      Plug->ClearCardInfo();
    });
    // Sent to the till that made the second settlement, the cashier reads
    // the card there.
    if (LinkOf(bill) != SSIDOf(second)) {
      Centre("card " + again);
      NewSale(Lines);
      ASSERT_TRUE(ReadCard()) << Out.str();
      Plug->ssEvaluateBalance();
      Plug->ClearCardInfo();
    }
    const String why = Out.str();
    EXPECT_EQ(RowsNamingASale(first), 0) << why;
    ExpectLinkedToTheLive(bill, second, why);
  }
}

// At till 2 person 1's sale passes BeforeSave; its settlement is then
// cancelled at the centre alone (a cancel at another till whose host part
// failed) and the host's save follows: the bill stands paid 49.00 by
// insurance, its settlement's row live and linked to nothing. Till 2 dies
// before AfterSave; its journal is kept, or lost. Person 1's card is read
// here, then a card at till 2. With till 2's journal kept, till 2 names
// the bill. With it lost, the person check here, told "cancelled" by the
// centre, must not mark the row and say nothing: the bill would keep a
// 49.00 insurance part the centre will never pay, and no box, no live
// row and no journal would name it any more.
// Sound: the bill is reversed, or the cashier is told which bill stands
// paid by a settlement the centre took back, before its row stops
// standing for it.
TEST_F(YbAttack, ACancelledSettlementWhoseSaleWasSavedIsNotMarkedAwaySilently) {
  for (const bool journalLost : {false, true}) {
    SCOPED_TRACE(journalLost ? "till 2's journal lost" : "till 2's journal kept");
    if (journalLost) {
      TearDown();
      SetUp();
    }
    const String till2 = TYBJournal::FileName() + ".till2";
    DeleteFile(till2);
    Integer bill = 0;
    String first, code;
    AtTill2(till2, [&] {
      first = SettleWith("10000001");
      ComPtr<THostRetailDocument> sale = Doc;
      OleVariant data;
      ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
      CancelElsewhere(first, false);
      sale->Save(Db);
      bill = sale->GetBillID();
      code = sale->GetBillCode();
      Restart();
      if (journalLost) DeleteFile(TYBJournal::FileName());
    });
    ASSERT_GT(bill, 0);
    ASSERT_EQ(LinkOf(bill), 0);
    ASSERT_EQ(InsuranceCents(bill), 4900);
    ASSERT_EQ(LiveRows(first), 1);
    TakeScreen();
    Centre("card 10000001");
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    Plug->ssEvaluateBalance();
    Plug->ClearCardInfo();
    // Till 2's next card read (its journal's pass).
    AtTill2(till2, [&] {
      Centre("card 10000003");
      NewSale(Lines);
      ReadCard();
      Plug->ClearCardInfo();
    });
    const String why = Out.str();
    const bool reversed =
        Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)) != 0;
    EXPECT_TRUE(reversed || InsuranceCents(bill) == 0 || ScreenHas("零售单" + code))
        << "the bill stands paid 49.00 by a cancelled settlement and nothing names it: " << why;
  }
}

// A sale whose host save stored the bill and then raised: the document
// never learns its bill id, and the host numbers it again for the next
// try (the number it was opened with is taken now).
class TSaleSavedUnbeknown : public THostRetailDocument {
 public:
  using THostRetailDocument::THostRetailDocument;
  String Renumbered;
  String GetBillCode() override { return Renumbered.empty() ? THostRetailDocument::GetBillCode() : Renumbered; }
  Integer GetBillID() override { return Renumbered.empty() ? THostRetailDocument::GetBillID() : 0; }
};

// Person 1's sale passes BeforeSave and the host's save stores the bill
// (paid 49.00 by insurance) but raises: AfterSave never comes, the
// document still reads unsaved and the host gives it a new number. The
// cashier saves again; that BeforeSave sees an unsaved sale of a number
// no bill holds. Taking it that the first save never came, the
// settlement's journal entry said again its save never began, though its
// bill stood under the first number. The host refuses the second save
// and the till is restarted. Person 1's card read here then called the
// saved bill another sale, and the box sent the cashier to cancel the
// settlement by its number; the cancel took the settlement back alone
// and the bill kept the insurance part the centre will never pay.
// Sound: a save the host did store is not taken for one that never came:
// the bill is linked to its settlement, or at least no cancel leaves it
// paid by a settlement taken back.
TEST_F(YbAttack, ASaveThatStoredItsBillButRaisedIsNotTakenForOneThatNeverCame) {
  ComPtr<TSaleSavedUnbeknown> sale(Create<TSaleSavedUnbeknown>(Db, Screen, Lines, Till));
  Doc = sale;
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  Centre("card 10000001");
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  const String first = YBCard->SettleID();
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  const Integer bill = Scalar("select max(billid) from RetailBillIndex where billtype = 151");
  ASSERT_EQ(InsuranceCents(bill), 4900);
  sale->Renumbered = "LS-NEW-AGAIN";
  Plug->BeforeSave(data);
  Plug->ClearCardInfo();
  Restart();
  TakeScreen();
  ReadTheCardCancellingWhenAsked("10000001", bill, first);
  const String why = Out.str();
  ExpectNotPaidByACancelledSettlement(bill, first, why);
  EXPECT_EQ(LinkOf(bill), SSIDOf(first)) << why;
}

// Person 1's sale passes BeforeSave and the host's save does not follow
// (its own check refuses it); the host numbers the sale again, as the
// number it was opened with is taken. The cashier saves again: that
// BeforeSave gives the settlement back its word that its save never
// began, and as the journal names the old number the mark is not ended
// for this save. The host stores the bill under the new number (paid
// 49.00 by insurance) and the till dies before AfterSave. The journal
// knows the sale only by its first number: person 1's card read says the
// settlement waits for that number's save, "如该单据不再保存" cancel it by
// its number, and the cancel takes it back alone while the bill under the
// new number stands paid by it. (Without the word given back it went the
// same way.)
// Sound: the settlement that paid the bill is not called saleless: the
// cashier's card reads end with the bill linked to it, or at least no
// cancel leaves the bill paid by a settlement taken back.
TEST_F(YbAttack, DISABLED_ASaleNumberedAgainBetweenTwoBeforeSavesKeepsItsSettlement) {
  ComPtr<TSaleSavedUnbeknown> sale(Create<TSaleSavedUnbeknown>(Db, Screen, Lines, Till));
  Doc = sale;
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  Centre("card 10000001");
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  const String first = YBCard->SettleID();
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Renumbered = "LS-NEW-AGAIN";
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  sale->Save(Db);
  const Integer bill = Scalar("select max(billid) from RetailBillIndex where billtype = 151");
  Db.Execute("update RetailBillIndex set BillCode = ?1 where billid = ?2", {Variant(sale->Renumbered), Variant(bill)});
  ASSERT_EQ(InsuranceCents(bill), 4900);
  Restart();
  TakeScreen();
  ReadTheCardCancellingWhenAsked("10000001", bill, first);
  const String why = Out.str();
  ExpectNotPaidByACancelledSettlement(bill, first, why);
  EXPECT_EQ(LinkOf(bill), SSIDOf(first)) << why;
}

// Person 1's sale passes BeforeSave but the host's save does not follow,
// and the till restarts before anything else (the process that knew
// which mark its BeforeSave ended is gone). The settlement is cancelled,
// at another till through the look-up or here by its number. The sale is
// entered again under its number (no saved bill holds it), settled with
// person 3's card (the same amounts), saved, and the till dies before
// AfterSave. Person 1's journal entry still says its save began, so the
// cancelled row keeps naming the number and fits the bill as well as
// person 3's settlement: the till that made person 3's settlement says
// its bill "已保存，但没有关联到这笔结算" and sends the cashier to cancel it,
// the other till says "无法确定它是哪笔结算的销售", and it never links.
// Sound: as without the restart, person 3's card reads end with the bill
// linked to their settlement and no till answers "无法确定它是哪笔结算的销售".
TEST_F(YbAttack, DISABLED_ARestartAfterABeforeSaveWhoseSaveNeverCameLeavesNoRivalForTheSaleSettledAgain) {
  for (const bool here : {false, true}) {
    SCOPED_TRACE(here ? "cancelled here by its number" : "cancelled at another till");
    if (here) {
      TearDown();
      SetUp();
    }
    const String first = SettleWith("10000001");
    const String code = Doc->GetBillCode();
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    Restart();
    if (here) {
      NewSale(Lines);
      LookUpSettlement(first);
      Plug->CanelBalance();
    } else {
      CancelElsewhere(first);
    }
    ASSERT_EQ(CentreState(first), "cancelled") << Out.str();
    Plug->ClearCardInfo();
    Restart();
    // Entered again under its number (the host gives it the one no saved
    // bill holds).
    NewSale(Lines);
    TYBJournalEntry e;
    if (TYBJournal::Find("settle", first, e))
      NumberItsSale(e, Doc->GetBillCode());
    else
      Db.Execute("update YB_RetailSSPayInfo set SaleCode = ?1 where SettleID = ?2 and SaleCode = ?3",
                 {Variant(Doc->GetBillCode()), Variant(first), Variant(code)});
    ComPtr<THostRetailDocument> sale = Doc;
    Centre("card 10000003");
    ASSERT_TRUE(SettleCurrent()) << Out.str();
    const String second = YBCard->SettleID();
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    const Integer bill = sale->GetBillID();
    ASSERT_EQ(LinkOf(bill), 0);
    ASSERT_EQ(InsuranceCents(bill), 4900);
    Restart();
    TakeScreen();
    for (int round = 0; round < 2 && LinkOf(bill) != SSIDOf(second); ++round) {
      WithAnotherTillsPlug([&] {
        Centre("card 10000003");
        NewSale(Lines);
        ASSERT_TRUE(ReadCard()) << Out.str();
        Plug->ssEvaluateBalance();
        Plug->ClearCardInfo();
      });
      Centre("card 10000003");
      NewSale(Lines);
      ASSERT_TRUE(ReadCard()) << Out.str();
      Plug->ssEvaluateBalance();
      Plug->ClearCardInfo();
    }
    const String why = Out.str();
    ExpectLinkedToTheLive(bill, second, why);
    // The cancel of person 3's settlement the box asks for.
    if (LinkOf(bill) != SSIDOf(second) && ScreenHas("输入" + second)) {
      NewSale(Lines);
      LookUpSettlementWhenAsked(second);
      Plug->CanelBalance();
      ExpectNotPaidByACancelledSettlement(bill, second, Out.str());
    }
  }
}

// At till 2 person 1's sale passes BeforeSave; its settlement is then
// cancelled at the centre alone (a cancel at another till whose host part
// failed) and the host's save follows: the bill stands paid 49.00 by
// insurance, the settlement's row live and linked to nothing. Till 2 dies
// before AfterSave and its journal is lost. Person 1's card is read here
// for a new purchase while the centre does not answer its look-ups: the
// person check cannot hear "cancelled", takes the bill for the
// settlement's sale and links it ("结算结果已核实…已医保结算"). Once the
// centre answers again, nothing refuses the person and nothing names the
// bill: it stands linked, paid 49.00 by a settlement the centre will never
// pay, as if settled.
// Sound: a settlement the centre cannot be asked about is not linked to a
// saved sale on a guess: the person is refused until the centre answers,
// and then the bill is named to be returned, as when it answered at once.
TEST_F(YbAttack, APersonCheckLinksNoSavedSaleToASettlementWhileTheCentreIsSilent) {
  const String till2 = TYBJournal::FileName() + ".till2";
  DeleteFile(till2);
  Integer bill = 0;
  String first, code;
  SaveAtTill2AfterACancelAlone(till2, true, first, bill, code);
  if (HasFatalFailure()) return;
  TakeScreen();
  Centre("card 10000001");
  NewSale(Lines);
  ASSERT_TRUE(ReadCard()) << Out.str();
  Centre("fail Q48 before 50");
  Plug->ssEvaluateBalance();
  Centre("fail clear");
  Plug->ClearCardInfo();
  // The centre answers again; the person comes back.
  ThePersonComesBack("10000001");
  const String why = Out.str();
  EXPECT_NE(LinkOf(bill), SSIDOf(first)) << "the bill is linked to a settlement the centre took back: " << why;
  EXPECT_TRUE(ScreenHas("请将零售单" + code + "退货")) << why;
  DeleteFile(till2);
}

// At till 2 person 1's sale passes BeforeSave and is saved (paid 49.00 by
// insurance), and till 2 dies before AfterSave, its journal lost. At a
// third till person 3 bought the same goods under the same number (open
// sales share numbers), settled, and that sale was dropped unsaved with
// its till. Person 1's settlement is then cancelled at the centre alone
// (another till's cancel whose host part failed). Person 1's card read
// here: told "cancelled", the person check finds the bill fits person 3's
// live settlement as well and marks person 1's row away, saying nothing:
// the bill stands paid by a settlement the centre took back, and only
// person 3's refusal names it, once that card is read again (a customer
// whose purchase was dropped may never come back).
// Sound: as when no other settlement fits, a cancelled settlement that may
// have paid a saved bill is not marked away before the cashier is told
// which bill stands paid by it, to be returned.
TEST_F(YbAttack, ACancelledSettlementThatMayHavePaidABillIsNotMarkedAwayBecauseAnotherFitsIt) {
  const String till2 = TYBJournal::FileName() + ".till2";
  DeleteFile(till2);
  Integer bill = 0;
  String first, second, code;
  AtTill2(till2, [&] {
    first = SettleWith("10000001");
    ComPtr<THostRetailDocument> sale = Doc;
    OleVariant data;
    ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
    sale->Save(Db);
    bill = sale->GetBillID();
    code = sale->GetBillCode();
    Restart();
    DeleteFile(TYBJournal::FileName());
  });
  ASSERT_GT(bill, 0);
  WithAnotherTillsPlug([&] {
    second = SettleWith("10000003");
    TYBJournalEntry e;
    ASSERT_TRUE(TYBJournal::Find("settle", second, e));
    NumberItsSale(e, code);
    Plug->ClearCardInfo();
    Restart();
  });
  ASSERT_EQ(AmountsOf(first), AmountsOf(second));
  CancelElsewhere(first, false);
  ASSERT_EQ(LinkOf(bill), 0);
  ASSERT_EQ(InsuranceCents(bill), 4900);
  ASSERT_EQ(LiveRows(first), 1);
  TakeScreen();
  ThePersonComesBack("10000001");
  const String why = Out.str();
  const bool reversed =
      Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)) != 0;
  EXPECT_TRUE(reversed || LiveRows(first) == 1 || ScreenHas("零售单" + code + "退货"))
      << "person 1's row is marked away and nothing named the bill it may have paid: " << why;
  // Person 3 comes back; the cancel of their settlement the box asks for.
  TakeScreen();
  ThePersonComesBack("10000003");
  if (ScreenHas("输入" + second)) {
    NewSale(Lines);
    LookUpSettlementWhenAsked(second);
    Plug->CanelBalance();
  }
  const String then = Out.str();
  EXPECT_TRUE(ScreenHas("零售单" + code + "退货") || CentreState(second) == "settled") << then;
  DeleteFile(till2);
}

// At till 2 person 1's sale passes BeforeSave; its settlement is then
// cancelled at the centre alone (a cancel at another till whose host part
// failed) and the host's save follows: the bill stands paid 49.00 by
// insurance, the settlement's row live and linked to nothing. Till 2 dies
// before AfterSave, its journal kept. Person 1's card is read at till 2
// while the centre does not answer its look-ups: the journal's wait for
// the sale takes the bill for the settlement's sale and links it, the same
// guess the person check no longer makes. Once the centre answers again,
// nothing names the bill: it stands linked, paid 49.00 by a settlement the
// centre will never pay.
// Sound: as at the person check, no saved sale is linked to a settlement
// the centre cannot be asked about; once it answers, the bill is named to
// be returned.
TEST_F(YbAttack, TheJournalsWaitLinksNoSavedSaleToASettlementWhileTheCentreIsSilent) {
  const String till2 = TYBJournal::FileName() + ".till2";
  DeleteFile(till2);
  Integer bill = 0;
  String first, code;
  SaveAtTill2AfterACancelAlone(till2, false, first, bill, code);
  if (HasFatalFailure()) return;
  TakeScreen();
  AtTill2(till2, [&] {
    Centre("fail Q48 before 50");
    Centre("card 10000001");
    NewSale(Lines);
    ReadCard();
    Plug->ssEvaluateBalance();
    Plug->ClearCardInfo();
    Centre("fail clear");
    // The centre answers again; the person comes back.
    ThePersonComesBack("10000001");
  });
  const String why = Out.str();
  EXPECT_NE(LinkOf(bill), SSIDOf(first)) << "the bill is linked to a settlement the centre took back: " << why;
  EXPECT_TRUE(ScreenHas("零售单" + code + "退货")) << why;
  DeleteFile(till2);
}

// The world of the person check's silent centre: till 2 saved person 1's
// bill after the settlement was cancelled at the centre alone, and its
// journal is lost. While the centre does not answer its look-ups, the
// cashier cancels the settlement by its number here: the cancel takes the
// bill for the settlement's sale and links it before it asks the centre,
// the centre refuses ("该结算已撤销") and cannot be asked why, and the
// cancel ends saying nothing changed ("医保结算和单据都没有改变"). The link
// stays: the row no longer counts as one without a sale, the person is
// refused no more, and nothing names the bill, paid 49.00 by a settlement
// the centre will never pay.
// Sound: a cancel that did nothing leaves the bill unlinked, as it says,
// so the person check names the bill once the centre answers.
TEST_F(YbAttack, ACancelByNumberThatDidNothingLinksNoSavedSaleWhileTheCentreIsSilent) {
  const String till2 = TYBJournal::FileName() + ".till2";
  DeleteFile(till2);
  Integer bill = 0;
  String first, code;
  SaveAtTill2AfterACancelAlone(till2, true, first, bill, code);
  if (HasFatalFailure()) return;
  TakeScreen();
  Centre("fail Q48 before 50");
  NewSale(Lines);
  LookUpSettlementWhenAsked(first);
  EXPECT_FALSE(Plug->CanelBalance());
  Centre("fail clear");
  String why = Out.str();
  EXPECT_NE(LinkOf(bill), SSIDOf(first)) << "the cancel that did nothing linked the bill: " << why;
  // The centre answers again; the person comes back.
  ThePersonComesBack("10000001");
  why = Out.str();
  const bool reversed =
      Scalar("select coalesce(RebackID, 0) from RetailBillIndex where billid = " + IntToStr(bill)) != 0;
  EXPECT_TRUE(reversed || ScreenHas("零售单" + code + "退货")) << "nothing names the bill: " << why;
  DeleteFile(till2);
}

// Person 1's sale here passes BeforeSave; its settlement is then
// cancelled at the centre alone (a cancel at another till whose host part
// failed) and the host's save follows. AfterSave runs while the centre
// does not answer its look-ups: it links the bill to the settlement the
// centre took back. Once the centre answers, the person's next card read
// names nothing: the bill stands paid 49.00 by a settlement the centre
// will never pay.
// Sound: the save's link waits while the centre cannot say the settlement
// stands (the person refused meanwhile); once it answers, the bill is
// named to be returned or its insurance part booked as cash owed, as when
// the centre answers at the save.
TEST_F(YbAttack, AfterSaveLinksNoSaleToASettlementTakenBackWhileTheCentreIsSilent) {
  const String first = SettleWith("10000001");
  ComPtr<THostRetailDocument> sale = Doc;
  OleVariant data;
  ASSERT_TRUE(Plug->BeforeSave(data)) << Out.str();
  CancelElsewhere(first, false);
  sale->Save(Db);
  const Integer bill = sale->GetBillID();
  const String code = sale->GetBillCode();
  TakeScreen();
  Centre("fail Q48 before 50");
  EXPECT_TRUE(Plug->AfterSave(data));
  Plug->ClearCardInfo();
  Centre("fail clear");
  // The centre answers again; the person comes back.
  ThePersonComesBack("10000001");
  const String why = Out.str();
  EXPECT_NE(LinkOf(bill), SSIDOf(first)) << "the bill is linked to a settlement the centre took back: " << why;
  // Told to return it, or its insurance part booked as cash owed (as
  // when the centre answers at the save).
  EXPECT_TRUE(ScreenHas("零售单" + code + "退货") || InsuranceCents(bill) == 0) << why;
}

// Bill 1, saved before it was settled, is settled with person 1's card
// while the host refuses the link once: the till is told the link is made
// at the next start. Meanwhile till 2 cancels the settlement by its number
// (bill 1's payments hold no insurance part, so it goes alone): the centre
// takes it back, the host's part fails ("医保中心已取消结算，单据冲销失败").
// Person 1 comes back to till 1: its journal pass links bill 1 to the
// settlement without asking the centre, and even says "已医保结算". Bill 1
// now stands linked to a settlement the centre will never pay, and till
// 2's cancel, run again as it was told, reverses bill 1 with a return
// bill the customer never asked for.
// Sound: a saved bill's link waits on the centre's word as an open sale's
// does: a settlement the centre took back is linked to nothing, and the
// cancel run again touches no bill.
TEST_F(YbAttack, AStoredBillIsNotLinkedToASettlementTheCentreTookBackWhileItsRowLives) {
  const String till2 = TYBJournal::FileName() + ".till2";
  DeleteFile(till2);
  BillOne();
  ComPtr<THostRetailDocument> sale = Doc;
  const Integer bill = sale->GetBillID();
  ASSERT_TRUE(ReadCard()) << Out.str();
  ASSERT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
  Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
  ASSERT_TRUE(Plug->ssBalance()) << Out.str();
  const String settleID = YBCard->SettleID();
  Plug->ClearCardInfo();
  ASSERT_EQ(LinkOf(bill), 0) << Out.str();
  CancelAtTill2WhoseHostPartFails(till2, settleID, sale);
  TakeScreen();
  ASSERT_TRUE(ReadCard()) << Out.str();
  Plug->ssEvaluateBalance();
  Plug->ClearCardInfo();
  ExpectTheSaleStandsOnceTill2CancelsAgain(till2, settleID, bill);
  DeleteFile(till2);
}

// The centre's pre-settlement answer reaches the till without its
// transaction number (akc190), its centre code (yab139) or its payment
// kind (aka130_out), all amounts whole: the sale was settled and the
// element stored empty. The customer left without the sale; the next
// purchase was refused, sending the cashier to cancel the settlement by
// its number, whose cancel sends the empty element back: the centre
// refused it ("结算信息不符") each time it was run again, as the cashier was
// told to, and the person stayed refused for good.
// Sound: a settlement is made only on an answer its cancel can use: the
// pre-settlement is refused naming the element and dropped at the centre,
// and the person settles again on a whole answer.
TEST_F(YbAttack, ASettlementWhoseAnswerLackedWhatItsCancelSendsIsNotMade) {
  for (const char* element : {"akc190", "yab139", "aka130_out"}) {
    SCOPED_TRACE(element);
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    Centre(String("answer 48 drop ") + element);
    TakeScreen();
    EXPECT_FALSE(Plug->ssEvaluateBalance()) << Out.str();
    EXPECT_TRUE(ScreenHas(String("（") + element + "），此结算将无法取消")) << Out.str();
    EXPECT_EQ(Centre("pending"), "") << Out.str();
    Plug->ClearCardInfo();
    // The customer comes back; the whole answer is settled.
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    ASSERT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
    ASSERT_TRUE(Plug->ssBalance()) << Out.str();
    const String settleID = YBCard->SettleID();
    Plug->ClearCardInfo();
    // Dropped unsaved, it is cancelled by its number as its refusal says.
    NewSale(Lines);
    LookUpSettlementWhenAsked(settleID);
    EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
    EXPECT_EQ(CentreState(settleID), "cancelled") << Out.str();
  }
}

// Bill 1, saved before it was settled, is settled at this till with the
// wrong card (person 1's) while the host refuses the link once: the till
// is told the link is made at its next start. The customer takes bill 1 to
// till 2, whose cashier reads the right card (person 3's): nothing refuses
// it, and bill 1 is settled a second time. Bill 1 is paid by two live
// settlements, person 1 charged for a purchase person 3 paid as well, and
// this till fails the link at every start.
// Sound: as on the till that made it, a saved bill whose live settlement
// waits for its link is not settled again (the refusal names that
// settlement): one settlement at most pays the bill.
TEST_F(YbAttack, ASavedBillWhoseSettlementWaitsForItsLinkIsNotSettledAgainAtAnotherTill) {
  Integer bill = 0;
  String first;
  SettleBillOneWhileTheLinkFails(bill, first);
  if (HasFatalFailure()) return;
  String second;
  WithAnotherTillsPlug([&] {
    Centre("card 10000003");
    BillOne();
    TakeScreen();
    ASSERT_TRUE(ReadCard()) << Out.str();
    if (Plug->ssEvaluateBalance() && Plug->ssBalance()) second = YBCard->SettleID();
    Plug->ClearCardInfo();
  });
  String why = Out.str();
  EXPECT_TRUE(second.empty() || CentreState(first) != "settled" || CentreState(second) != "settled")
      << "bill 1 is paid by two live settlements, " << first << " and " << second << ": " << why;
  if (!second.empty()) return;
  // The refusal's way to settle with the right card goes through: the
  // wrong card's settlement cancelled by its number, bill 1 settled again
  // and linked, and this till's journal forgets the cancelled one.
  ASSERT_TRUE(ScreenHas("输入" + first)) << why;
  WithAnotherTillsPlug([&] {
    BillOne();
    LookUpSettlementWhenAsked(first);
    Plug->CanelBalance();
    Centre("card 10000003");
    BillOne();
    ASSERT_TRUE(ReadCard()) << Out.str();
    if (Plug->ssEvaluateBalance() && Plug->ssBalance()) second = YBCard->SettleID();
    Plug->ClearCardInfo();
  });
  Centre("card 10000001");
  NewSale(Lines);
  ASSERT_TRUE(ReadCard()) << Out.str();
  EXPECT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
  Plug->ClearCardInfo();
  why = Out.str();
  EXPECT_EQ(CentreState(first), "cancelled") << why;
  ASSERT_FALSE(second.empty()) << why;
  ExpectLinkedToTheLive(bill, second, why);
  EXPECT_EQ(LiveRows(first), 0) << why;
}

// The centre's pre-settlement answer names a payment kind (aka130_out)
// other than the one the till asked for ("10"), or a centre (yab139)
// other than the card's, all amounts whole: the sale is settled and the
// element stored as answered. The customer leaves without the sale; the
// next purchase is refused, sending the cashier to cancel the settlement
// by its number. That cancel sends the stored element back, the centre
// refuses it ("结算信息不符") and the cashier is told it can be run again:
// it is refused the same way each time, and the person stays refused for
// good.
// Sound: as for an answer missing the element, a settlement is made only
// on an answer its cancel can use: one naming another payment kind or
// centre than the sale's is refused and dropped at the centre, or the
// cancel the refusal asks for goes through.
TEST_F(YbAttack, ASettlementWhoseAnswerNamedAnotherKindOrCentreCanBeCancelled) {
  // The card's answer without its centre sends none with the
  // pre-settlement, which the centre stores as the settlement's.
  for (const char* tamper : {"answer 48 set aka130_out 11", "answer 48 set yab139 330199", "answer 03 drop yab139"}) {
    SCOPED_TRACE(tamper);
    TearDown();
    SetUp();
    NewSale(Lines);
    const bool card = String(tamper).find(" 03 ") != String::npos;
    if (card) Centre(tamper);
    if (!ReadCard()) {
      EXPECT_TRUE(card) << Out.str();
      continue;
    }
    if (!card) Centre(tamper);
    ExpectTheAnswerRefusedOrItsSettlementCancellable();
  }
}


// Bill 1, saved before it was settled, is settled at this till with
// person 1's card; the host refuses to store the settlement at both tries
// and the centre refuses the take-back that follows: the centre holds the
// settlement, the till is told "医保结算号…已结算未保存", and only its
// journal knows (a till dying between the confirm and the store leaves the
// same). The customer takes bill 1 to till 2, whose cashier reads the same
// card: nothing refuses it, and bill 1 is settled a second time. Person 1
// is charged twice for one purchase; once this till stores its settlement,
// bill 1 holds the other and the link fails at every pass.
// Sound: a saved bill whose settlement the centre holds is not settled
// again at another till before its till has stored it: one settlement at
// most pays the bill.
TEST_F(YbAttack, DISABLED_ASavedBillWhoseSettlementWasNeverStoredIsNotSettledAgainAtAnotherTill) {
  BillOne();
  ASSERT_TRUE(ReadCard()) << Out.str();
  ASSERT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
  const String first = YBCard->SettleID();
  Main->Faults().FailNext("VQ_RetailSSPayInfoIns", THostFaults::TWhen::Before, 2);
  Centre("fail 42 before 1");
  TakeScreen();
  ASSERT_FALSE(Plug->ssBalance());
  Centre("fail clear");
  ASSERT_TRUE(ScreenHas("医保结算号" + first + "已结算未保存")) << Out.str();
  ASSERT_EQ(CentreState(first), "settled");
  Plug->ClearCardInfo();
  String second;
  TakeScreen();
  WithAnotherTillsPlug([&] {
    BillOne();
    ASSERT_TRUE(ReadCard()) << Out.str();
    if (Plug->ssEvaluateBalance() && Plug->ssBalance()) second = YBCard->SettleID();
    Plug->ClearCardInfo();
  });
  EXPECT_TRUE(second.empty() || CentreState(first) != "settled" || CentreState(second) != "settled")
      << "bill 1 is paid by two live settlements of person 1, " << first << " and " << second << ": " << Out.str();
}




// Bill 1, saved before it was settled, is settled at till 1 with person
// 1's card while the host refuses the link once: the till is told the link
// is made at its next start, and the customer leaves with the goods.
// Person 1 later buys at another till and is refused there: "零售单…0001
// 已保存，但没有关联到这笔结算，此单据号不能再保存；…输入…查找并取消此结算".
// Bill 1 is that settlement's sale (its payments hold no insurance part
// only because it was settled after its save), and the refusal bill 1
// itself gets at another till says so. The cashier cancels, as told: the
// settlement of a finished purchase is taken back, and till 1's next pass
// says bill 1 is settled by nothing ("如需医保结算，请重新读卡并预结算").
// Sound: as for an open sale saved while its link failed, no message sends
// the cashier to cancel the settlement a saved bill waits to be linked to:
// the other till names the till that made it, whose card read links bill
// 1, and the person's new sale then settles.
TEST_F(YbAttack, ASavedBillsWaitingSettlementIsNotCancelledToLetItsCustomerBuyAgain) {
  Integer bill = 0;
  String first;
  SettleBillOneWhileTheLinkFails(bill, first);
  if (HasFatalFailure()) return;
  ExpectTheBillsSettlementStandsWhenThePersonBuysAtAnotherTill(bill, first);
}

// The centre's pre-settlement answer gives its payment kind, person or
// centre padded with a blank ("10 ", as a centre's fixed-width fields give
// them), all amounts whole. The till's check reads them trimmed and finds
// them the sale's, so the sale is settled and the element stored as
// answered, blank and all. The customer leaves without the sale; the next
// purchase is refused, sending the cashier to cancel the settlement by its
// number. That cancel sends the stored element back, blank and all: the
// centre refuses it ("结算信息不符") each time it is run again, as the
// cashier is told it can be, and the person stays refused for good.
// Sound: a settlement is made only on an answer its cancel can use as it
// is stored: one whose element differs from what the cancel must send is
// refused and dropped at the centre, or what is stored is what the
// cancel must send.
TEST_F(YbAttack, ASettlementWhoseAnswerPaddedAnElementCanBeCancelled) {
  const struct {
    const char* Name;
    const char* Value;
  } padded[] = {{"aka130_out", "10 "}, {"aac001", "10000001 "}, {"yab139", "330100 "}};
  for (const auto& pad : padded) {
    SCOPED_TRACE(pad.Name);
    TearDown();
    SetUp();
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    {
      // A blank cannot be said in a control command: the tampering is
      // written into the centre's file as the command would write it.
      THostDatabase centre;
      centre.OpenUnstepped(CentreDb);
      centre.Execute("insert into tamper (code, action, name, value) values ('48', 'set', ?1, ?2)",
                     {Variant(String(pad.Name)), Variant(String(pad.Value))});
    }
    ExpectTheAnswerRefusedOrItsSettlementCancellable();
  }
}

// Bill 1, saved before it was settled, was settled at till 1 with person
// 1's card by the build before this one, while the host refused the link
// once: the till was told the link is made at its next start, and the
// customer left with the goods. The host's database was then stepped to
// this build (rows stored before say no bill: SaleBill 0), and the till's
// journal entry, written then, holds no bill value either. Person 1 later
// buys at another till and is refused there: "零售单…0001已保存，但没有关联
// 到这笔结算，此单据号不能再保存；…输入…查找并取消此结算", while bill 1
// itself, tried again at that till, is refused as settled by that very
// settlement. The cashier cancels, as told: the settlement of a finished
// purchase is taken back.
// Sound: as for a row that names its bill, no message sends the cashier to
// cancel the settlement a saved bill waits to be linked to: the bill of
// its number and total holds no other settlement, and the other till links
// it or names the till that made it, whose card read links bill 1.
TEST_F(YbAttack, DISABLED_ASavedBillsWaitingSettlementStoredBeforeRowsNamedTheirBillIsNotCancelledToLetItsCustomerBuyAgain) {
  Integer bill = 0;
  String first;
  SettleBillOneWhileTheLinkFails(bill, first);
  if (HasFatalFailure()) return;
  // What the earlier build left: a row and a journal entry naming no bill.
  Db.Execute("update YB_RetailSSPayInfo set SaleBill = 0 where SettleID = ?1", {Variant(first)});
  TYBJournalEntry e;
  ASSERT_TRUE(TYBJournal::Find("settle", first, e));
  std::erase_if(e.Values, [](const TYBJournalValue& v) { return SameText(v.Name, "@SaleBill"); });
  TYBJournal::Put(e);
  ExpectTheBillsSettlementStandsWhenThePersonBuysAtAnotherTill(bill, first);
}

// Bill 1, saved before it was settled, is settled at till 1 with person
// 1's card while the host refuses the link once: the till is told the link
// is made at its next start, and the customer leaves with the goods.
// Person 1 later buys at another till. Its person check finds bill 1 named
// by the settlement's row and links it, but the host refuses that update
// once, and the check goes on as if no bill were named: "零售单…0001已保存，
// 但没有关联到这笔结算，此单据号不能再保存；…输入…查找并取消此结算". The
// cashier cancels, as told: the settlement of a finished purchase is taken
// back, and bill 1 stands settled by nothing.
// Sound: a link the host refused once is tried again later, as at the
// till that made the settlement: the refusal asks to read the card again,
// never to cancel the settlement bill 1 waits for.
TEST_F(YbAttack, ASavedBillsSettlementWhoseLinkTheHostRefusedAtAnotherTillIsNotCancelled) {
  Integer bill = 0;
  String first;
  SettleBillOneWhileTheLinkFails(bill, first);
  if (HasFatalFailure()) return;
  TakeScreen();
  bool settles = false;
  WithAnotherTillsPlug([&] {
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
    settles = Plug->ssEvaluateBalance();
    Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 0);
    Plug->ClearCardInfo();
    if (!settles && ScreenHas("输入" + first)) {
      // As told.
      NewSale(Lines);
      LookUpSettlementWhenAsked(first);
      Plug->CanelBalance();
    }
    // The person's card read again at this till.
    NewSale(Lines);
    ASSERT_TRUE(ReadCard()) << Out.str();
    settles = Plug->ssEvaluateBalance();
    Plug->ClearCardInfo();
  });
  const String why = Out.str();
  EXPECT_EQ(CentreState(first), "settled") << "bill 1's settlement was cancelled: " << why;
  EXPECT_EQ(LinkOf(bill), SSIDOf(first)) << why;
  EXPECT_TRUE(settles) << why;
}


// A saved bill whose number the host cannot give while it is settled (its
// bill-code call raises until the settlement is done).
class TBillCodeUnread : public THostRetailDocument {
 public:
  using THostRetailDocument::THostRetailDocument;
  bool Unread = false;
  String GetBillCode() override {
    if (Unread) throw EHostDatabaseError("bill code unavailable");
    return THostRetailDocument::GetBillCode();
  }
};

// Bill 1, saved before it was settled, is settled at this till with
// person 1's card while the host cannot give the bill's number, and the
// link fails once: the till is told the link is made at its next start.
// The settlement's row names bill 1 (SaleBill) but no number. The
// customer takes bill 1 to till 2, whose cashier reads person 3's card:
// nothing refuses it, and bill 1 is settled a second time. Bill 1 is paid
// by two live settlements.
// Sound: the row names the bill it was made for: a saved bill whose live
// settlement waits for its link is not settled again, whatever number the
// row holds.
TEST_F(YbAttack, ASavedBillWhoseSettlementRowNamesNoNumberIsNotSettledAgainAtAnotherTill) {
  ComPtr<TBillCodeUnread> sale(Create<TBillCodeUnread>(Db, Screen, String("LS-2017-06-28-0001")));
  Doc = sale;
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  const Integer bill = Doc->GetBillID();
  ASSERT_TRUE(ReadCard()) << Out.str();
  sale->Unread = true;
  ASSERT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
  Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
  ASSERT_TRUE(Plug->ssBalance()) << Out.str();
  sale->Unread = false;
  const String first = YBCard->SettleID();
  Plug->ClearCardInfo();
  ASSERT_EQ(LinkOf(bill), 0) << Out.str();
  ASSERT_EQ(Scalar("select SaleBill from YB_RetailSSPayInfo where SettleID = '" + first + "'"), bill);
  const String row = VarToStr(
      Db.Query("select SaleCode from YB_RetailSSPayInfo where SettleID = ?1", {Variant(first)}).Records[0][0]);
  String second;
  WithAnotherTillsPlug([&] {
    Centre("card 10000003");
    BillOne();
    TakeScreen();
    ASSERT_TRUE(ReadCard()) << Out.str();
    if (Plug->ssEvaluateBalance() && Plug->ssBalance()) second = YBCard->SettleID();
    Plug->ClearCardInfo();
  });
  EXPECT_TRUE(second.empty() || CentreState(first) != "settled" || CentreState(second) != "settled")
      << "bill 1 is paid by two live settlements, " << first << " (its row naming number '" << row << "') and "
      << second << ": " << Out.str();
}


// The centre's pre-settlement answer names a transaction number (akc190)
// other than the one it holds for the settlement (another transaction's,
// as a centre mixing up two answers gives it), all amounts whole and every
// other element the till sent: the sale is settled and that number stored.
// The customer leaves without the sale; the next purchase is refused,
// sending the cashier to cancel the settlement by its number. That cancel
// sends the stored number back, the centre refuses it ("结算信息不符") each
// time it is run again, and the person stays refused for good.
// Sound: a settlement is made only on an answer its cancel can use: the
// transaction number the centre holds for it (its query says which) is the
// one stored, or the answer is refused and dropped at the centre.
TEST_F(YbAttack, DISABLED_ASettlementWhoseAnswerNamedAnotherTransactionCanBeCancelled) {
  NewSale(Lines);
  ASSERT_TRUE(ReadCard()) << Out.str();
  Centre("answer 48 set akc190 JY99999999");
  ExpectTheAnswerRefusedOrItsSettlementCancellable();
}


// The card's answer gives the person's centre (yab139) padded with a blank
// ("330100 ", as a centre's fixed-width fields give them); the card is
// read. Every pre-settlement of that person sends the padded centre and is
// refused: the centre answers its own code, and the till says the
// settlement could not be cancelled. Reading the card again gives the same
// card: the person can never settle with insurance, and nothing the
// cashier is told ends it.
// Sound: a card the till reads is one it can settle: the centre is sent as
// the settlement's cancel will send it back, or the card read ends saying
// why.
TEST_F(YbAttack, APersonWhoseCardPaddedItsCentreCanSettleOrIsToldAtTheCardRead) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    {
      // A blank cannot be said in a control command: the tampering is
      // written into the centre's file as the command would write it.
      THostDatabase centre;
      centre.OpenUnstepped(CentreDb);
      centre.Execute("insert into tamper (code, action, name, value) values ('03', 'set', 'yab139', '330100 ')");
    }
    NewSale(Lines);
    TakeScreen();
    if (!ReadCard()) continue;  // Told at the card read.
    const bool settles = Plug->ssEvaluateBalance();
    if (settles) {
      EXPECT_TRUE(Plug->ssBalance()) << Out.str();
    }
    Plug->ClearCardInfo();
    EXPECT_TRUE(settles) << Out.str();
  }
}

}  // namespace
