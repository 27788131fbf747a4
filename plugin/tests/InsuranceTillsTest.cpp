// Insurance sales as a pharmacy's cashiers make them: the wrong card read
// first, a settlement cancelled at another till while its sale is open, a
// sale saved while its link fails, a look-up overtaken by another till's
// save, answers that name nobody, give an element twice or write zero
// with a sign. Each case checks the money: one live settlement per sale,
// none cancelled while a saved bill it pays stands, and nothing handed to
// the till that is not this sale's.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "plugin/tests/YbTillsFixture.h"

namespace {

// ---- one open sale, two cards ---------------------------------------------------------------------------------

// The cashier reads the wrong card first and settles the open sale with
// it, then reads the right one. The second settlement of the same sale is
// refused naming the first and how to cancel it; the save links the first
// though its card is no longer held. Once it is cancelled by its number,
// the right card settles the sale.
TEST_F(YbTills, ASecondCardCannotSettleAnOpenSaleAlreadySettled) {
  NewSale(Lines);
  ComPtr<THostRetailDocument> sale = Doc;
  ASSERT_TRUE(SettleCurrent());
  const String first = YBCard->SettleID();
  Centre("card 10000002");
  ASSERT_TRUE(ReadCard());
  TakeScreen();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("零售单" + sale->GetBillCode() + "已由参保人10000001的医保卡结算（医保结算号" + first))
      << Out.str();
  EXPECT_TRUE(ScreenHas("输入" + first + "查找并取消此结算")) << Out.str();
  EXPECT_EQ(Centre("pending"), "");
  EXPECT_DOUBLE_EQ(Bala().Insurance + Bala().Cash, 0);

  // The way out the message gives: cancel the first, settle with this card.
  LookUpSettlement(first);
  TakeScreen();
  ASSERT_TRUE(Plug->CanelBalance()) << Out.str();
  EXPECT_EQ(CentreState(first), "cancelled");
  ASSERT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
  ASSERT_TRUE(Plug->ssBalance()) << Out.str();
  Doc->CollectSettlement(*Plug);
  const String second = YBCard->SettleID();
  Plug->ClearCardInfo();
  sale->Save(Db);
  OleVariant data;
  EXPECT_TRUE(Plug->AfterSave(data));
  EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(second));
  Integer live = 0;
  for (const auto& s : CentreSettlements()) live += s[3] == "settled" && s[0] != "JS90000001";
  EXPECT_EQ(live, 1);
}

// ---- a settlement cancelled at another till ---------------------------------------------------------------------

// Till 1 settles an open sale; till 2 cancels that settlement by its
// number. Back at till 1 the person is no longer refused, and a save of
// the open sale is not linked to the cancelled settlement: the cashier is
// told that its insurance part will not be paid.
TEST_F(YbTills, ASettlementCancelledAtAnotherTillNeitherBlocksNorPays) {
  NewSale(Lines);
  ComPtr<THostRetailDocument> sale = Doc;
  ASSERT_TRUE(SettleCurrent());
  const String settleID = YBCard->SettleID();
  AtAnotherTill([&] {
    LookUpSettlement(settleID);
    TakeScreen();
    EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  });
  ASSERT_EQ(CentreState(settleID), "cancelled");
  ASSERT_EQ(Deleted(settleID), 1);

  sale->Save(Db);
  TakeScreen();
  OleVariant data;
  EXPECT_TRUE(Plug->AfterSave(data));
  EXPECT_EQ(LinkOf(sale->GetBillID()), 0);
  EXPECT_TRUE(ScreenHas("医保结算号" + settleID)) << Out.str();
  EXPECT_TRUE(ScreenHas("医保中心不会支付这部分金额")) << Out.str();

  // The person settles the next sale.
  Plug->ClearCardInfo();
  NewSale(Lines);
  TakeScreen();
  EXPECT_TRUE(ReadCard());
  EXPECT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
  EXPECT_TRUE(Plug->ssClearEvaluateBalance());
}

// Till 1 settles an open sale and is lost after the host stored the
// settlement but before its journal said so; another till cancels it by
// its number. Started again, till 1 does not store it anew: no live row is
// left of a settlement the centre took back, nothing sends the cashier to
// cancel it again, and its person settles the next sale.
TEST_F(YbTills, ASettlementCancelledWhileItsTillWasLostIsNotStoredAgain) {
  const String settleID = SettleAndLoseItsStoredStage();
  ASSERT_FALSE(settleID.empty());
  AtAnotherTill([&] {
    LookUpSettlement(settleID);
    EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  });
  ASSERT_EQ(CentreState(settleID), "cancelled");

  NewSale(Lines);
  TakeScreen();
  EXPECT_TRUE(ReadCard());
  EXPECT_EQ(Scalar("select count(*) from YB_RetailSSPayInfo where deleted = 0 and SettleID = '" + settleID + "'"), 0);
  EXPECT_TRUE(ScreenHas("医保结算号" + settleID)) << Out.str();
  EXPECT_TRUE(ScreenHas("已被取消结算")) << Out.str();
  EXPECT_FALSE(ScreenHas("查找并取消此结算")) << Out.str();
  EXPECT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
}

// ---- a sale saved while its link fails --------------------------------------------------------------------------

// The settled open sale is saved with the card cleared before the save,
// or while the host refuses the link once. The first is linked all the
// same; the second is told, naming the bill and what to do. The settlement
// is never cancelled alone, leaving the sale paid by a cancelled
// settlement. Its host row names the number of its sale: another till's
// cancel by the settlement's number reverses that sale with a return
// bill. A row stored by an earlier version names none: another till, which
// cannot tell its sale from the bill's amounts alone, refuses the cancel
// and sends the cashier to read the card here; once linked, the cancel
// reverses the sale with a return bill.
TEST_F(YbTills, ASaleSavedWhileItsLinkFailsIsToldAndReversedWithItsSettlement) {
  enum TLinkCase { lcCardCleared, lcRowNamesItsSale, lcRowOfAnEarlierVersion };
  const struct {
    TLinkCase Case;
    const char* Name;
  } cases[] = {{lcCardCleared, "the card cleared before the save"},
               {lcRowNamesItsSale, "the host refuses the link once"},
               {lcRowOfAnEarlierVersion, "the host refuses the link once, its row names no sale"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool hostFails = c.Case != lcCardCleared;
    const String settleID = SettleAFreshSale();
    ASSERT_FALSE(settleID.empty());
    ComPtr<THostRetailDocument> sale = Doc;
    Plug->ClearCardInfo();
    sale->Save(Db);
    if (hostFails) Main->Faults().FailNext("ExecuteSQL", THostFaults::TWhen::Before, 1);
    TakeScreen();
    OleVariant data;
    EXPECT_TRUE(Plug->AfterSave(data));
    if (!hostFails) {
      EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(settleID));
      continue;
    }
    EXPECT_EQ(LinkOf(sale->GetBillID()), 0);
    EXPECT_TRUE(ScreenHas("零售单" + sale->GetBillCode() + "已保存，但没有关联到它的医保结算（医保结算号" + settleID))
        << Out.str();
    EXPECT_TRUE(ScreenHas("请读取参保人10000001的医保卡")) << Out.str();

    if (c.Case == lcRowOfAnEarlierVersion) {
      Db.Execute("update YB_RetailSSPayInfo set SaleCode = '', SaleTill = ''");
      AtAnotherTill([&] {
        LookUpSettlement(settleID);
        TakeScreen();
        EXPECT_FALSE(Plug->CanelBalance()) << Out.str();
      });
      EXPECT_EQ(CentreState(settleID), "settled");
      EXPECT_TRUE(ScreenHas("请在做此结算的收款台读取该参保人的医保卡")) << Out.str();
      ASSERT_TRUE(ReadCard());
      Plug->ClearCardInfo();
      ASSERT_EQ(LinkOf(sale->GetBillID()), SSIDOf(settleID)) << Out.str();
    }
    AtAnotherTill([&] {
      LookUpSettlement(settleID);
      TakeScreen();
      EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
    });
    EXPECT_EQ(CentreState(settleID), "cancelled");
    EXPECT_EQ(Centre("balance 10000001"), "500.00");
    EXPECT_EQ(ReturnsOf(settleID), 1);
    EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(settleID));
    EXPECT_TRUE(ScreenHas("取消结算操作成功")) << Out.str();
  }
}

// ---- a look-up overtaken by another till's save ---------------------------------------------------------------------

// The look-up finds a settlement no bill links; while the cashier looks at
// the account window, another till saves its sale and links it. The
// cancel is refused where it is decided: the settlement and its bill stay
// as they are, and the next look-up by the bill's number reverses both.
TEST_F(YbTills, ASettlementLinkedAfterTheLookUpIsNotCancelledWithoutItsBill) {
  NewSale(Lines);
  ComPtr<THostRetailDocument> sale = Doc;
  ASSERT_TRUE(SettleCurrent());
  const String settleID = YBCard->SettleID();
  Plug->ClearCardInfo();
  LookUpSettlement(settleID);
  ASSERT_EQ(Chosen().Bill, 0);

  ComPtr<TTillsDoc> till(Create<TTillsDoc>(Db, Screen, Lines));
  till->DuringAccount = [&] {
    sale->Save(Db);
    Db.Execute("update RetailBillIndex set SS_ID = ?1 where billid = ?2",
               {Variant(SSIDOf(settleID)), Variant(sale->GetBillID())});
  };
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(till.Get());
  TakeScreen();
  EXPECT_FALSE(Plug->CanelBalance());
  EXPECT_TRUE(ScreenHas("在查找之后已关联到零售单" + sale->GetBillCode())) << Out.str();
  EXPECT_EQ(CentreState(settleID), "settled");
  EXPECT_EQ(Deleted(settleID), 0);
  EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(settleID));

  till->DuringAccount = nullptr;
  LookUpSettlement(settleID);
  EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  EXPECT_EQ(CentreState(settleID), "cancelled");
  EXPECT_EQ(ReturnsOf(settleID), 1);
  VmMainTransinfo = nullptr;
}

// The same race one step later: the centre has cancelled the settlement
// (the journal says so) when another till's save links it, before this
// till marks it. The host's mark checks the link in the same statement:
// the settlement stays on its bill, and the bill is reversed with it.
TEST_F(YbTills, ASettlementLinkedAfterTheCentreCancelledItIsReversedWithItsBill) {
  NewSale(Lines);
  ComPtr<THostRetailDocument> sale = Doc;
  ASSERT_TRUE(SettleCurrent());
  const String settleID = YBCard->SettleID();
  Plug->ClearCardInfo();
  LookUpSettlement(settleID);
  const TChosen c = Chosen();
  ASSERT_EQ(c.Bill, 0);
  String msg;
  ASSERT_TRUE(YBCZ(c.Xflh, c.Centno, c.Zftype, c.Grcode, settleID, msg)) << msg;
  ASSERT_TRUE(yh_interface_confirm(msg)) << msg;
  TYBJournalEntry e;
  e.Kind = "reback";
  e.SettleID = settleID;
  e.SSID = c.SSID;
  e.Values = {{"xflh", Variant(c.Xflh)}, {"centno", Variant(c.Centno)}, {"zftype", Variant(c.Zftype)},
              {"grcode", Variant(c.Grcode)}};
  e.AddStage("centre cancelled");
  TYBJournal::Put(e);
  sale->Save(Db);
  Db.Execute("update RetailBillIndex set SS_ID = ?1 where billid = ?2", {Variant(c.SSID), Variant(sale->GetBillID())});

  Restart();
  TakeScreen();
  ReadCard();
  EXPECT_EQ(CentreState(settleID), "cancelled");
  EXPECT_EQ(LinkOf(sale->GetBillID()), c.SSID);
  EXPECT_EQ(ReturnsOf(settleID), 1) << Out.str();
  EXPECT_EQ(Deleted(settleID), 1);
  EXPECT_TRUE(ScreenHas("零售单" + sale->GetBillCode() + "已冲销")) << Out.str();
}

// ---- answers the till cannot settle from ---------------------------------------------------------------------------

// An answer that names no person is refused and dropped like any bad
// answer; a settlement the host stored without its person (as before) is
// still found by its card, at a till that never knew it.
TEST_F(YbTills, AnAnswerWithoutItsPersonIsRefusedAndThePersonIsFoundByTheCard) {
  BillOne();
  ASSERT_TRUE(ReadCard());
  for (const char* tamper : {"answer 48 drop aac001", "answer 48 set aac001 -"}) {
    SCOPED_TRACE(tamper);
    Centre(tamper);
    TakeScreen();
    EXPECT_FALSE(Plug->ssEvaluateBalance());
    EXPECT_TRUE(ScreenHas("没有参保人编号（aac001）")) << Out.str();
    EXPECT_FALSE(ScreenHas("属于另一参保人（）")) << Out.str();
    EXPECT_EQ(Centre("pending"), "");
    EXPECT_FALSE(Plug->ssBalance());
  }
  Plug->ClearCardInfo();

  NewSale(Lines);
  ASSERT_TRUE(SettleCurrent());
  const String settleID = YBCard->SettleID();
  Db.Execute("update YB_RetailSSPayInfo set aac001_out = '' where SettleID = ?1", {Variant(settleID)});
  Restart();
  DeleteFile(TYBJournal::FileName());
  NewSale(Lines);
  ASSERT_TRUE(ReadCard());
  TakeScreen();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("医保结算号" + settleID)) << Out.str();
  EXPECT_EQ(Centre("balance 10000001"), "480.40");
}

// The account's and the cash part's elements given twice (the first 0.00
// and 25.30, adding up): no value can be trusted, refused. Insurance
// parts a cent above the total pass the sum check but would hand the till
// cash below zero: refused.
TEST_F(YbTills, AnElementGivenTwiceOrInsuranceAboveTheTotalIsRefused) {
  const struct {
    const char* Name;
    std::vector<const char*> Tamper;
    double Total;
  } cases[] = {
      {"twice", {"answer 48 add ykb904 0.00", "answer 48 add ykb902 25.30"}, 47.5},
      {"above", {"answer 48 set ykb001 6.00", "answer 48 set ykb904 4.01", "answer 48 set ykb902 0.00"}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Total == 47.5)
      BillOne();
    else
      NewSale({{"00001", 1, c.Total, c.Total}});
    ASSERT_TRUE(ReadCard());
    for (const char* t : c.Tamper) Centre(t);
    TakeScreen();
    EXPECT_FALSE(Plug->ssEvaluateBalance()) << Out.str();
    EXPECT_EQ(Centre("pending"), "");
    EXPECT_DOUBLE_EQ(Bala().Insurance + Bala().Cash, 0);
    Plug->ClearCardInfo();
  }
  EXPECT_EQ(Centre("balance 10000001"), "500");
}

// Zero written with a minus sign is zero; every other sign is refused. A
// sale insurance pays whole settles, and the centre writes its cash part
// as "0.00".
TEST_F(YbTills, ZeroWithAMinusSignIsZero) {
  const struct {
    const char* Text;
    bool Taken;
  } cases[] = {
      {"-0.00", true}, {"-0", true},     {"-0.0", true},  {"0.00", true},   {"-0.01", false},
      {"+0", false},   {"--0", false},   {"-0e0", false},  {"-0.001", false}, {"-0.", false},
  };
  NewSale(Lines);
  ASSERT_TRUE(ReadCard());
  for (const auto& c : cases) {
    SCOPED_TRACE(String("ykb902 \"") + c.Text + "\"");
    Centre(String("answer 48 set ykb902 ") + c.Text);
    TakeScreen();
    EXPECT_EQ(Plug->ssEvaluateBalance(), c.Taken) << Out.str();
    EXPECT_DOUBLE_EQ(Bala().Cash, 0);
    EXPECT_DOUBLE_EQ(Bala().Insurance, c.Taken ? 49 : 0);
    if (c.Taken) {
      EXPECT_TRUE(Plug->ssClearEvaluateBalance());
    }
  }
  Plug->ClearCardInfo();
  // 10.20: fund 6.12, account 4.08, and a difference of -0.0 left for cash.
  NewSale({{"00001", 1, 10.2, 10.2}});
  TakeScreen();
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  EXPECT_NE(YBCard->downmx().find("<ykb902>0.00</ykb902>"), String::npos) << YBCard->downmx();
  EXPECT_DOUBLE_EQ(Bala().Insurance, 10.2);
  EXPECT_DOUBLE_EQ(Bala().Cash, 0);
}

// A pre-settlement refused before the centre is asked (a waiting
// settlement of the person) hands out nothing of the customer before: no
// amounts, no print item naming them.
TEST_F(YbTills, ARefusalHandsOutNothingOfTheCustomerBefore) {
  Centre("card 10000002");
  NewSale(Lines);
  ASSERT_TRUE(SettleCurrent());
  Plug->ClearCardInfo();
  Centre("card 10000001");
  BillOne();
  ASSERT_TRUE(SettleCurrent());
  ASSERT_GT(Bala().Insurance, 0);
  Plug->ClearCardInfo();
  Centre("card 10000002");
  NewSale(Lines);
  ASSERT_TRUE(ReadCard());
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  const TBala b = Bala();
  EXPECT_DOUBLE_EQ(b.Insurance + b.Cash + b.Balance, 0);
  for (const auto& p : DecodeParamPacket(Plug->ssPrintItems()))
    EXPECT_EQ(VarToStr(p.Value).find("张三"), String::npos) << p.Name;
}

// An outcome left unknown, then the journal damaged beyond reading: the
// box names the settlement and the ways to check and cancel it.
TEST_F(YbTills, ADamagedJournalNamesItsSettlements) {
  const String settleID = LoseAnOutcomeAndDamageTheJournal();
  ASSERT_FALSE(settleID.empty());
  TakeScreen();
  ReadCard();
  EXPECT_TRUE(ScreenHas("可以辨认的医保结算号：" + settleID)) << Out.str();
  EXPECT_TRUE(ScreenHas("输入结算号查找并取消此结算")) << Out.str();
  DropDamagedJournals();
}

}  // namespace

// ---- a settlement cancelled before its sale is saved ------------------------------------------------------------

// The open sale is settled and the till takes its insurance part; its
// settlement is then cancelled by number, here or at another till. The
// save is refused naming the settlement (the bill would stand paid by a
// settlement the centre will not pay), also while the host cannot be asked
// about it (the centre then answers for a settlement cancelled elsewhere);
// settled again, the sale saves and links the new settlement.
TEST_F(YbTills, ASaleWhoseSettlementWasCancelledBeforeItsSaveIsNotSavedOnIt) {
  const struct {
    bool Elsewhere;
    Integer HostFails;  // host queries that fail at the save
    const char* Name;
  } cases[] = {{false, 0, "cancelled at this till"},
               {true, 0, "cancelled at another till"},
               {false, 2, "cancelled at this till, the host not answering at the save"},
               {true, 10, "cancelled at another till, the host not answering at the save"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool elsewhere = c.Elsewhere;
    TearDown();
    SetUp();
    NewSale(Lines);
    ComPtr<THostRetailDocument> sale = Doc;
    ASSERT_TRUE(SettleCurrent());
    const String first = YBCard->SettleID();
    auto cancel = [&] {
      LookUpSettlement(first);
      ASSERT_TRUE(Plug->CanelBalance()) << Out.str();
    };
    if (elsewhere)
      AtAnotherTill([&] {
        // The other till's own plug-in: this one keeps no memory of it.
        ComPtr<TVmPlugTrans> mine = Plug;
        Plug = ComPtr<TVmPlugTrans>(Create<TVmPlugTrans>());
        cancel();
        Plug = mine;
      });
    else
      cancel();
    ASSERT_EQ(CentreState(first), "cancelled");
    TakeScreen();
    OleVariant data;
    if (c.HostFails) Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, c.HostFails);
    EXPECT_FALSE(Plug->BeforeSave(data));
    Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, 0);
    EXPECT_TRUE(ScreenHas("零售单" + sale->GetBillCode() + "的医保结算（医保结算号" + first + "）已被取消结算"))
        << Out.str();

    ASSERT_TRUE(SettleCurrent()) << Out.str();
    const String second = YBCard->SettleID();
    EXPECT_TRUE(Plug->BeforeSave(data));
    sale->Save(Db);
    EXPECT_TRUE(Plug->AfterSave(data));
    EXPECT_EQ(LinkOf(sale->GetBillID()), SSIDOf(second));
  }
}

// Sale documents whose storage a later one takes once it is freed, the
// last freed first, as a heap hands back the block it just got back.
struct TReusedDocSlots {
  alignas(std::max_align_t) unsigned char Bytes[4][2048];
  bool Used[4] = {};
  int LastFreed = -1;
};
TReusedDocSlots ReusedDocSlots;

class TReusedDoc : public THostRetailDocument {
 public:
  using THostRetailDocument::THostRetailDocument;
  static void* operator new(size_t size);
  static void operator delete(void* p);
};

void* TReusedDoc::operator new(size_t size) {
  if (size > sizeof(ReusedDocSlots.Bytes[0])) throw std::bad_alloc();
  int at = ReusedDocSlots.LastFreed >= 0 && !ReusedDocSlots.Used[ReusedDocSlots.LastFreed] ? ReusedDocSlots.LastFreed : -1;
  for (int i = 0; at < 0 && i < 4; ++i)
    if (!ReusedDocSlots.Used[i]) at = i;
  if (at < 0) throw std::bad_alloc();
  ReusedDocSlots.Used[at] = true;
  return ReusedDocSlots.Bytes[at];
}

void TReusedDoc::operator delete(void* p) {
  for (int i = 0; i < 4; ++i)
    if (p == ReusedDocSlots.Bytes[i]) ReusedDocSlots.Used[i] = false, ReusedDocSlots.LastFreed = i;
}

// The cashier drops the sale in hand and enters the goods again twice:
// the host gives each new document the number the dropped one had, and
// the last one is given the dropped one's storage. Answers that number.
String EnterTheSaleAgainInItsStorage(ComPtr<THostRetailDocument>& doc, THostDatabase& db,
                                     THostScreen& screen, const std::vector<THostRetailDocument::TLine>& lines) {
  const String code = doc->GetBillCode();
  for (int i = 0; i < 2; ++i) {
    doc = ComPtr<TReusedDoc>(Create<TReusedDoc>(db, screen, lines));
    VmMainTransinfo = static_cast<IVmMainTransinfo*>(doc.Get());
  }
  return code;
}

// A sale in reused storage whose number the next sales entered are given
// too: bills hold the numbers the host tries next.
void NewSaleInReusedStorage(ComPtr<THostRetailDocument>& doc, THostDatabase& db,
                            THostScreen& screen, const std::vector<THostRetailDocument::TLine>& lines) {
  const Integer tried = std::stoi(doc->GetBillCode().substr(7));
  for (Integer i = 1; i <= 3; ++i)
    db.Execute("insert into RetailBillIndex (billid, BillCode, BillDate, Total, billtype) values (?1, ?2, '2026-01-05', 1, 152)",
               {Variant(-i), Variant(Format("LS-NEW-%.4d", {tried + i}))});
  doc = ComPtr<TReusedDoc>(Create<TReusedDoc>(db, screen, lines));
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(doc.Get());
}

// The open sale is settled, the cashier drops it and enters the goods
// again twice, and the last new document is given the storage of the
// settled one. It took nothing of the settlement: it is not told to
// collect by it, and once the settlement is cancelled through the
// look-up, it is saved in cash and linked to nothing.
TEST_F(YbTills, ASaleEnteredAgainIsNotTakenForTheDroppedDocumentThatWasSettled) {
  NewSale(Lines);
  NewSaleInReusedStorage(Doc, Db, Screen, Lines);
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  const String settleID = YBCard->SettleID();
  const String code = EnterTheSaleAgainInItsStorage(Doc, Db, Screen, Lines);
  ASSERT_EQ(Doc->GetBillCode(), code);
  ASSERT_DOUBLE_EQ(Doc->InsurancePaid(), 0);

  TakeScreen();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("医保结算号" + settleID)) << Out.str();
  EXPECT_FALSE(ScreenHas("请按此结算收款")) << Out.str();

  LookUpSettlement(settleID);
  ASSERT_TRUE(Plug->CanelBalance()) << Out.str();
  ASSERT_EQ(CentreState(settleID), "cancelled");
  Doc->CollectSettlement(*Plug);
  ASSERT_DOUBLE_EQ(Doc->InsurancePaid(), 0);
  TakeScreen();
  OleVariant data;
  EXPECT_TRUE(Plug->BeforeSave(data)) << Out.str();
  Doc->Save(Db);
  EXPECT_TRUE(Plug->AfterSave(data));
  EXPECT_EQ(LinkOf(Doc->GetBillID()), 0);
  EXPECT_EQ(Scalar(Format("select count(*) from RetailPayInfo where Billid = %d and Arec <> 1", {Doc->GetBillID()})), 0);
}

// The same with a pre-settlement only: the sale is dropped before its
// settlement and entered again in its storage, under its number. The
// pre-settlement was made for the dropped sale: it settles no other.
TEST_F(YbTills, APreSettlementSettlesNoSaleEnteredAgainInTheDroppedOnesStorage) {
  NewSale(Lines);
  NewSaleInReusedStorage(Doc, Db, Screen, Lines);
  OleVariant card;
  ASSERT_TRUE(Plug->GetSBCard(card)) << Out.str();
  ASSERT_TRUE(Plug->ssEvaluateBalance()) << Out.str();
  const String code = EnterTheSaleAgainInItsStorage(Doc, Db, Screen, Lines);
  ASSERT_EQ(Doc->GetBillCode(), code);
  TakeScreen();
  EXPECT_FALSE(Plug->ssBalance());
  EXPECT_TRUE(ScreenHas("请先进行社保预结算")) << Out.str();
}

// A person's settlement waits for its sale; the till restarts and the same
// goods under the same number are settled with another person's card. The
// first person's card then finds the waiting settlement on that sale: the
// till holds the second settlement's amounts, so it is not told to collect
// by the first one, but to cancel it by its number.
TEST_F(YbTills, AWaitingSettlementIsNotCollectedByOnASaleSettledWithAnotherCard) {
  NewSale(Lines);
  ASSERT_TRUE(SettleCurrent());
  const String first = YBCard->SettleID();
  Restart();
  Centre("card 10000002");
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  Centre("card 10000001");
  ASSERT_TRUE(ReadCard());
  TakeScreen();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_FALSE(ScreenHas("请按此结算收款")) << Out.str();
  EXPECT_TRUE(ScreenHas("输入" + first + "查找并取消此结算")) << Out.str();
}

// ---- a pre-settlement and the next sale -------------------------------------------------------------------------

// A sale pre-settled and then saved without settling leaves its
// pre-settlement pending; the next customer's sale is not settled by it.
TEST_F(YbTills, APreSettlementConfirmsOnlyItsOwnSale) {
  NewSale(Lines);
  ComPtr<THostRetailDocument> cash = Doc;
  ASSERT_TRUE(ReadCard());
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String pending = YBCard->SettleID();
  cash->Save(Db);
  NewSale(Lines);
  TakeScreen();
  EXPECT_FALSE(Plug->ssBalance());
  EXPECT_TRUE(ScreenHas("请先进行社保预结算")) << Out.str();
  EXPECT_NE(CentreState(pending), "settled");
  const TBala b = Bala();
  EXPECT_DOUBLE_EQ(b.Insurance + b.Cash, 0);
}

// ---- a waiting settlement beside sales reversed with their own -----------------------------------------------

// Two sales of the same goods and person, each reversed with its own
// settlement, then a third settled and the till lost before its save. The
// reversed sales are no candidates for the waiting settlement: it is
// cancelled by its number, and the person settles again.
TEST_F(YbTills, ASaleReversedWithItsSettlementIsNotTakenForAnotherSettlementsSale) {
  for (int i = 0; i < 2; ++i) {
    NewSale(Lines);
    ComPtr<THostRetailDocument> sale = Doc;
    ASSERT_TRUE(SettleCurrent());
    const String settleID = YBCard->SettleID();
    sale->Save(Db);
    OleVariant data;
    ASSERT_TRUE(Plug->AfterSave(data));
    ASSERT_EQ(LinkOf(sale->GetBillID()), SSIDOf(settleID));
    LookUpSettlement(settleID);
    ASSERT_TRUE(Plug->CanelBalance()) << Out.str();
    ASSERT_EQ(ReturnsOf(settleID), 1);
  }
  NewSale(Lines);
  ASSERT_TRUE(SettleCurrent());
  const String waiting = YBCard->SettleID();
  Restart();
  TakeScreen();
  LookUpSettlement(waiting);
  EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  EXPECT_EQ(CentreState(waiting), "cancelled");
  NewSale(Lines);
  EXPECT_TRUE(SettleCurrent()) << Out.str();
}

// A settlement waits for its open sale; another till holds a saved bill of
// the same number (the number reused), paid by the same goods' insurance
// part but by its own settlement: reversed with it, or still standing on
// it. Once the waiting settlement is cancelled at another till, that bill
// keeps its payments and the cashier is not told to collect for it.
TEST_F(YbTills, ACancelledWaitingSettlementLeavesAnotherBillOfItsNumberAlone) {
  for (const bool reversed : {true, false}) {
    SCOPED_TRACE(reversed ? "the other bill reversed" : "the other bill standing on its settlement");
    const String paid = SettleAFreshSale();
    ASSERT_FALSE(paid.empty());
    ComPtr<THostRetailDocument> other = Doc;
    other->Save(Db);
    OleVariant data;
    ASSERT_TRUE(Plug->AfterSave(data));
    ASSERT_EQ(LinkOf(other->GetBillID()), SSIDOf(paid));
    if (reversed) {
      LookUpSettlement(paid);
      ASSERT_TRUE(Plug->CanelBalance()) << Out.str();
      ASSERT_EQ(ReturnsOf(paid), 1);
    }
    const String payments = "select Arec, Total from RetailPayInfo where Billid = " + IntToStr(other->GetBillID()) +
                            " order by Arec, Total";
    const auto before = Db.Query(payments).Records;
    Plug->ClearCardInfo();

    NewSale(Lines);
    ASSERT_TRUE(SettleCurrent());
    const String waiting = YBCard->SettleID();
    RenumberBill(other->GetBillID(), Doc->GetBillCode());
    Plug->ClearCardInfo();
    AtAnotherTill([&] {
      LookUpSettlement(waiting);
      EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
    });
    ASSERT_EQ(CentreState(waiting), "cancelled");

    TakeScreen();
    EXPECT_TRUE(ReadCard());
    EXPECT_TRUE(ScreenHas("医保结算号" + waiting)) << Out.str();
    EXPECT_FALSE(ScreenHas("补收")) << Out.str();
    const auto after = Db.Query(payments).Records;
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i][0].AsInteger(), before[i][0].AsInteger());
      EXPECT_DOUBLE_EQ(after[i][1].AsDouble(), before[i][1].AsDouble());
    }
  }
}

// ---- a settlement that does not answer true ---------------------------------------------------------------------

// The centre settles, the host cannot store it and the settlement is
// cancelled again: ssBalance answers false and hands out nothing of it.
TEST_F(YbTills, ASettlementThatFailsHandsOutNothing) {
  for (const THostFaults::TWhen when : {THostFaults::TWhen::Before, THostFaults::TWhen::After}) {
    SCOPED_TRACE(when == THostFaults::TWhen::Before ? "the store fails before its work" : "after its work");
    TearDown();
    SetUp();
    NewSale(Lines);
    ASSERT_TRUE(ReadCard());
    ASSERT_TRUE(Plug->ssEvaluateBalance());
    ASSERT_GT(Bala().Insurance, 0);
    Main->Faults().FailNext("VQ_RetailSSPayInfoIns", when, 2);
    TakeScreen();
    EXPECT_FALSE(Plug->ssBalance());
    EXPECT_TRUE(ScreenHas("医保结算已撤销")) << Out.str();
    const TBala b = Bala();
    EXPECT_DOUBLE_EQ(b.Insurance + b.Cash + b.Balance, 0);
  }
}
