// The host's side of medical-insurance retail settlement: the stored
// settlements (YB_RetailSSPayInfo) and their procedures, the payments of a
// retail bill (RetailPayInfo), the centre codes of the settlement lists,
// the reversal of a settled retail bill, and the retail document a sale
// hands to the plug-in.
//
// Procedures (names and parameters as the plug-in calls them):
//   VQ_RetailSSPayInfoIns  the 58 settlement values, every one required;
//                          answers the settlement's ID. Idempotent: a
//                          stored, not deleted @SettleID answers its ID
//                          again and stores no second row.
//   XF_YBKV_RebackRetail   @szDate, @nBillnumberid, @SS_ID: in one
//                          transaction a retail return (152) with the
//                          bill's lines negated, the original marked
//                          reversed. 0 on success; 1 for a bill that is no
//                          retail sale (151), 2 for one not linked to
//                          @SS_ID. A bill already reversed answers 0 and
//                          reverses nothing.
//   VQ_GetCenterCode       the centre codes (Code, Name)
//   VQ_InsCenterCode       @Code, @Name: adds or renames one
//   VQ_DelCenterCode       @Code: removes one
#pragma once

#include <functional>

#include <map>

#include "host/HostDatabase.h"
#include "host/HostIntf.h"

enum class TFieldsList : uint16_t;
class IRetailPlugin;

// The host's payment accounts of a retail sale (RetailPayInfo.Arec): what
// the till took in cash, and what medical insurance paid (the pooled fund
// and the personal account together, as the settlement hands it over).
constexpr Integer HostCashArec = 1;
constexpr Integer HostInsuranceArec = 9;

// The point-of-sale code of the demo's one till, written on its bills.
inline constexpr const char* HostDemoPosCode = "0001";

// The schema step: RetailBillIndex gains billtype (existing bills are
// retail sales) and RebackID (the return that reversed it), and the
// insurance tables with their demo rows.
void HostSchemaStepInsurance(THostDatabase& db);
// The schema step: each stored settlement names the number of the sale it
// was made for (SaleCode) and the till that made it (SaleTill); rows
// stored before say neither.
void HostSchemaStepSettlementSale(THostDatabase& db);
// The schema step: a settlement of a bill saved before it was settled
// names that bill (SaleBill); other rows hold 0.
void HostSchemaStepSettlementBill(THostDatabase& db);
void RegisterInsuranceProcs(THostDatabase& db);
// The insurance demo beside the first bills (once; a second call does
// nothing): a product whose typeid holds a quote, a settled sale (centre
// settlement JS90000001), a settled sale already reversed with its return
// (JS90000002, cancelled at the centre), a plain return. The centre's
// stand-in seeds the same two settlements. Kept out of the schema step so
// that the first bills' tables stay as they were.
void CreateInsuranceDemoData(THostDatabase& db);

// A product field of ptype by typeid (typeid, user code, full name, name,
// standard, unit); "" for another field or an unknown product.
String PtypeValue(THostDatabase& db, TFieldsList field, const String& typeID);

// The 58 parameter names of VQ_RetailSSPayInfoIns in order (with "@"),
// which are also the columns of YB_RetailSSPayInfo (without it).
const std::vector<String>& RetailSSPayInfoParamNames();

// A retail document as the host hands it to the plug-in: a stored bill or
// an unsaved sale (bill id 0) with its lines.
class THostRetailDocument : public TInterfacedObject, public IVmMainBillTransRetail {
 public:
  struct TLine {
    String TypeID;
    double Qty = 0;
    double Price = 0;
    double Total = 0;
  };

  // The stored bill of that code; raises EHostDatabaseError when there is
  // none.
  THostRetailDocument(THostDatabase& db, THostScreen& screen, const String& billCode);
  // An unsaved sale of these lines (bill id 0) at the till of that
  // point-of-sale code. The host numbers a sale when it opens it, as the
  // host does: "LS-NEW-" and a number no bill of the database holds; the
  // number stays when the sale is saved.
  THostRetailDocument(THostDatabase& db, THostScreen& screen, std::vector<TLine> lines,
                      String posCode = HostDemoPosCode);

  // Saves an unsaved sale as the host does, in one transaction: the next
  // bill id, the number it was opened with, the code of the till it was
  // opened at (PosCode), today, its total and lines,
  // linked to no settlement (the plug-in's AfterSave links its own), and
  // its payments: what insurance paid (HostInsuranceArec, when it paid
  // anything) and the rest in cash (HostCashArec). Raises
  // EHostDatabaseError for a sale saved already or a number another bill
  // took meanwhile.
  void Save(THostDatabase& db);
  // After a settlement that answered true the host takes the insurance
  // part of the sale's payment from the plug-in (ssBalaInfo's
  // "Balance_sb"); a sale without one is paid in cash.
  void CollectSettlement(IRetailPlugin& plug);
  double InsurancePaid() const { return FInsurancePaid; }
  // The answer of the account window (ShowAcctount); yes by default.
  void SetAccountAnswer(bool yes) { FAccountAnswer = yes; }
  // When set, the account window's answer is asked of it as the window
  // shows (a driver outside the process decides it then).
  void SetAccountAsk(std::function<bool()> ask) { FAccountAsk = std::move(ask); }
  const std::vector<TLine>& Lines() const { return FLines; }

  TRkBandGrid* GetPrintGrid() override { return nullptr; }
  void BillPrint() override {}
  void AddPrintInfo(const String&, OleVariant&) override {}
  void AddPayInfo(Integer, double) override {}
  void AddPopMenu(TAction*) override {}
  void ClearData(Integer) override {}
  bool DeleteRow(Integer, bool) override { return false; }
  Integer GetBillStatus() override { return FBillID > 0 ? 1 : 0; }
  double GetTotal(Integer) override;
  bool SaveAndAudit() override { return false; }
  bool SaveDraft() override { return false; }
  Integer BillType() override { return FBillType; }
  String GetBillCode() override { return FBillCode; }
  TVmRkBandGrid* BandGrid() override { return nullptr; }
  OleVariant GetIndexData() override;
  // The lines as a data packet: typeid, Qty, Price, Total.
  OleVariant GetDetailData() override;
  // Prints "Account" and the payments (name=value), answers as set.
  bool ShowAcctount(const OleVariant& PayInfo) override;
  Integer GetBillID() override { return FBillID; }

 private:
  THostScreen& FScreen;
  Integer FBillID = 0;
  Integer FBillType = 151;
  String FBillCode;
  String FPosCode = HostDemoPosCode;
  std::vector<TLine> FLines;
  bool FAccountAnswer = true;
  std::function<bool()> FAccountAsk;
  double FInsurancePaid = 0;
};
