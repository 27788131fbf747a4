// TVmPlugTrans: the retail plug object through which the host drives the
// plug-in after loading it. The host receives its IRetailPlugin from the
// export CreateRetailPlug, hands the plug-in the host's interfaces through
// it (InitPlugin, InitTransPlugin, InitExistInterFace, InitReportInterFace),
// calls its hooks around retail documents and its medical-insurance
// methods.
//
// Construction creates the product field catalogue into BGFuncs (through
// the CreateBGFuncs hook), reads the log switch once, and fills the print
// items from the empty settlement answer. Destruction frees the catalogue
// and clears BGFuncs and VmPlugTrans, so nothing is left pointing at freed
// objects. Every method the host calls catches at the boundary.
//
// The insurance methods drive one sale with the centre: card, pre-
// settlement, settlement (confirmed at the centre, stored and linked to
// the bill), reversal. After a confirm both sides must agree: the
// settlement journal (uYBJournal) carries what the host does not hold yet
// until it does, or the centre has taken the settlement back.
#pragma once

#include <utility>
#include <vector>

#include "plugin/UPlugParams.h"
#include "plugin/uMainIntf.h"
#include "plugin/uPlugClentIntf.h"

enum class TYBSettleState;
struct TYBJournalEntry;

class TVmPlugTrans : public TInterfacedObject, public IRetailPlugin {
 public:
  TVmPlugTrans();
  ~TVmPlugTrans() override;

  // IVmPlugin
  void About() override {}
  bool CheckVersion(const String&) override { return false; }
  // There is no download URL: the caller's variable keeps its value.
  void DownURL(String&) override {}
  void ExecuteAction(Integer) override {}
  String GetLastError() override;
  Integer GetLastErrorID() override;
  void InitPlugin(IVmMainintf* MainIntf) override;
  void InitTransPlugin(IVmMainTransinfo* TransInfo) override;
  void InitExistInterFace(IExistForm* ExistForm) override;
  void InitReportInterFace(IssReportIntf* ReportIntf) override;
  void ClearPlugInfo() override;

  // IVmTransPlugin: constant answers; arguments stay untouched.
  // Refuses the save of the open sale this process settled while every
  // settlement made for it has been cancelled: the till took its insurance
  // part from a settlement the centre will not pay.
  bool BeforeSave(OleVariant& Data) override;
  // Answers true; a sale settled before it was saved is linked to its
  // settlement here (the card still held names its person).
  bool AfterSave(OleVariant& Data) override;
  bool BeforePrint(OleVariant&, OleVariant&) override { return false; }
  bool CheckData(OleVariant&) override { return false; }
  bool CheckGridRow(Integer, OleVariant&) override { return false; }
  void IniGridFields(TRkBandGrid*) override {}

  // IRetailBillPlugin
  bool BeforeVipCard(OleVariant&) override { return false; }
  bool AfterVipCard(OleVariant&) override { return false; }
  bool BeforePtyeInsert(OleVariant&) override { return false; }
  bool AfterPtyeInsert(Integer, OleVariant&) override { return false; }
  bool BeforeAcct(OleVariant&) override { return false; }
  bool AfterAcct(OleVariant&) override { return false; }

  // IRetailPlugin
  bool GetSBCard(OleVariant& CardInfo) override;
  void ShowSBCard() override;
  bool ClearCardInfo() override;
  bool ssEvaluateBalance() override;
  bool ssBalance() override;
  bool ssClearEvaluateBalance() override;
  bool ssClearCloseMulAccount() override;
  bool CanelBalance() override;
  bool CheckCanUseSS() override { return true; }
  bool ssNeedEvaluateBalance() override { return true; }
  bool IsNeedReadCard() override { return true; }
  bool IsNeedPtypDZ() override { return false; }
  void ssPtypeDz() override {}
  OleVariant ssPrintItems() override;
  bool IsNeedRetailBack() override { return false; }
  void ssBalaInfo(OleVariant& BalaInfo) override;
  bool ssInit() override;
  bool ssFree() override;
  bool ssConfig() override;
  String GetConfigPostCode() override;

  // The totals become 0 and the settlement answer empty; the print items
  // and FIsInit stay.
  void Clear();
  // Amounts and print items from the settlement answer FBalanceRetvalue.
  void SpliBalanceRetvalue();
  // The pre-settlement document of the detail rows (a data packet with
  // typeid, Qty, Price and Total); raises EYBInputError naming a missing
  // column, an amount beyond the currency range or a text XML cannot
  // carry. Rows without typeid or insurance code are left out.
  String GetInputXML(const OleVariant& detail);
  // The 58 values of the settlement in hand (card and its last answer).
  std::vector<TPParam> SettlelistValues();
  // Stores the settlement in hand: VQ_RetailSSPayInfoIns's answer.
  Integer WriteSettlelist();
  // The product's insurance code; "" for an empty typeid or no product.
  String TypeidToSSDM(const String& ATypeid);
  // Whether ssBalance may confirm: the last successful pre-settlement
  // started the pending transaction and nothing came since.
  bool SettlementReady() const { return FReady; }
  // Finishes the journal's entries: what the centre holds of each (known,
  // or asked when an answer was lost) is made what the host holds, and the
  // cashier is told what each became (bill, settled or reversed, the
  // amounts); false with the reason when one cannot be finished. A sale
  // settled before it was saved keeps its entry until the host holds the
  // sale under its bill number, then is linked to it.
  bool FinishJournal(String& why);

  bool IsInit() const { return FIsInit; }
  double TotalCash() const { return FTotalCash; }
  double TotalYB() const { return FTotalYB; }
  double AcctBala() const { return FAcctBala; }
  // The output document of the last (pre-)settlement; the insurance
  // methods set it.
  const String& BalanceRetvalue() const { return FBalanceRetvalue; }
  void SetBalanceRetvalue(const String& value) { FBalanceRetvalue = value; }
  const TPlugParams& PrintItem() const { return *FPrintItem; }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

 private:
  bool FIsInit = false;
  double FTotalCash = 0;
  double FTotalYB = 0;
  double FAcctBala = 0;
  String FBalanceRetvalue;
  TOwned<TPlugParams> FPrintItem;
  bool FReady = false;
  String FReadySerial;
  // The sale the last pre-settlement was made for: a settlement confirms it
  // for that sale only, never for the next customer's (a sale saved
  // unsettled leaves its pre-settlement pending at the centre). Held, not
  // known by its address: a sale entered again may be given the dropped
  // one's storage and its number.
  ComPtr<IVmMainBillTransRetail> FReadySale;
  String FReadySaleCode;
  // The open sale this process settled before the host saved it (the
  // document the host handed in, and its number) and the settlements made
  // for it: another card's settlement of it is refused while one lives,
  // and its save links them whoever's card is held then. An open sale does
  // not outlive the process: after a restart a sale of the same number may
  // be another customer's. The document is held, not only its address: a
  // sale the host dropped frees its document, and the next sale's document
  // may be given the same address while holding nothing of the settlement.
  ComPtr<IVmMainBillTransRetail> FOpenSale;
  String FOpenSaleCode;
  std::vector<String> FOpenSaleSettles;
  // Those of them this process cancelled through the look-up.
  std::vector<String> FOpenSaleCancelled;
  // Those of them that answered true: the till was handed their amounts.
  // One that answered false (not stored, taken back, of unknown outcome)
  // paid nothing of the sale, even when it lives.
  std::vector<String> FOpenSaleHanded;
  // The settlements this process journaled as "save not begun", each with
  // the sale it was made for (held, as above): BeforeSave of that sale, and
  // of no other, ends the mark. One of a sale that died with an earlier
  // process is not here, so the save of a sale entered again under its
  // number leaves it saying its sale was never saved.
  std::vector<std::pair<ComPtr<IVmMainBillTransRetail>, String>> FSaveNotBegun;
  // Those whose mark a BeforeSave ended, with its sale and the number it
  // had then: a BeforeSave of the same sale still unsaved, neither number
  // saved, shows the host's save never came, and their sale was never
  // saved.
  struct TSaveBegun {
    ComPtr<IVmMainBillTransRetail> Sale;
    String SettleID, BillCode;
  };
  std::vector<TSaveBegun> FSaveBegun;

  bool DoEvaluateBalance();
  bool DoBalance();
  bool DoCanelBalance();
  void ForgetSaveThatNeverCame(IVmMainBillTransRetail* doc, const String& code);
  TYBSettleState StoreWithCancel(String& why);
  bool FinishReback(TYBJournalEntry& e, String& journalWhy);
  bool LinkSavedSale(TYBJournalEntry& e, String& waiting, bool& orphan, bool knownSale = false);
  void LinkWaitingSales();
  bool IsOpenSale(IVmMainBillTransRetail* doc);
  String OpenSaleRefusal(IVmMainBillTransRetail* doc);
  void LinkOpenSale(IVmMainBillTransRetail* doc);
  String CancelledSaleRefusal(IVmMainBillTransRetail* doc);
  bool HostStillSettled(const TYBJournalEntry& e, String& reversedAs);
  String EvaluateRefusal(IVmMainBillTransRetail* doc);
};

KELO_EXCEPTION(EYBInputError, Exception);

void uPlugTransInitialize();
void uPlugTransFinalize();
