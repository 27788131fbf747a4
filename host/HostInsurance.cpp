// Insurance tables, procedures, planned failures and the retail document of
// the host stand-in.
#include "host/HostInsurance.h"

#include "host/HostFaults.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <cmath>

#include "bizcontrols/rkGTypeDefine.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "plugin/uPlugClentIntf.h"

namespace {

// Reads a loosely typed parameter without raising on bad text: null, empty and "x" give 0, "12"
// gives 12.
Integer ParamInt(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return 0;
  Integer n = 0;
  return v.IsStr() ? (TryStrToInt(v.AsString(), n) ? n : 0) : v.AsInteger();
}

// Texts stored as such; every other settlement value is a number.
bool IsTextColumn(const String& name) {
  // This list decides both the column type in HostSchemaStepInsurance and the type of the value
  // VQ_RetailSSPayInfoIns binds, so the two stay in step. Names compare without regard to case.
  static const char* const texts[] = {"yab139", "ykd007",  "ykc114",     "aac003",     "akc021", "aac001_out",
                                      "aka130_out", "CardNo", "FeeDate", "SettleID", "LogID"};
  for (const char* t : texts)
    if (SameText(name, t)) return true;
  return false;
}

// One list of 58 names drives the table's columns, the required parameters and the insert. A name
// added here gives a column to newly created tables only; an existing database needs a schema step
// of its own, or the insert will name a column it lacks.
std::vector<String> MakeParamNames() {
  std::vector<String> n = {"@yab139", "@ykd007", "@ykc114", "@aac003", "@akc021", "@ykb000", "@ykb001",
                           "@ykb002", "@ykb701", "@ykb702", "@ykb703", "@ykb704", "@ykb705", "@ykb901",
                           "@ykb902", "@ykb903", "@ykb904", "@akc087"};
  // These loops add @ykb301 to @ykb311 and @ykb101 to @ykb114, both ends included.
  for (int i = 301; i <= 311; ++i) n.push_back("@ykb" + IntToStr(i));
  for (int i = 101; i <= 114; ++i) n.push_back("@ykb" + IntToStr(i));
  for (const char* s : {"@ykb119", "@ykr055", "@ykr056", "@grzh", "@aac001_out", "@aka130_out", "@CardNo",
                        "@FeeDate", "@DELETED", "@SettleID", "@LogID", "@ykr057", "@ykb120", "@ykr029", "@mxbpeye"})
    n.push_back(s);
  return n;
}

// Drops the leading "@", so "@ykb001" becomes the column ykb001.
String Column(const String& param) { return param.substr(1); }

bool HasParam(const TProcCall& call, const String& name) {
  for (const String& n : call.ParamNames)
    if (SameText(n, name)) return true;
  return false;
}

// Answers the ID of the stored settlement, not a status code. Sending the same settlement twice
// gives the same ID, so a caller may repeat the call after an uncertain outcome.
Integer VQ_RetailSSPayInfoIns(THostDatabase& db, TProcCall& call) {
  const auto& names = RetailSSPayInfoParamNames();
  // A parameter must be present but may be null: an absent one raises here, while a null one is
  // stored below as empty text or 0.
  for (const String& n : names)
    if (!HasParam(call, n)) throw EHostDatabaseError("VQ_RetailSSPayInfoIns: the parameter " + n + " is missing");
  String settleID = VarToStr(call.Param("@SettleID"));
  if (Trim(settleID).empty()) throw EHostDatabaseError("VQ_RetailSSPayInfoIns: @SettleID is empty");
  Integer id = 0;
  db.InTransaction([&] {
    // A live row with this SettleID wins: its ID is returned and the new values are not written.
    // Rows marked deleted do not count, so the same SettleID can be stored again after a
    // cancellation.
    TDataPacket have =
        db.Query("select ID from YB_RetailSSPayInfo where SettleID = ?1 and deleted = 0", {Variant(settleID)});
    if (!have.Records.empty()) {
      id = have.Records[0][0].AsInteger();
      return;
    }
    String cols, marks;
    std::vector<Variant> args;
    for (size_t i = 0; i < names.size(); ++i) {
      // Columns and markers grow together, as "yab139, ykd007" beside "?1, ?2". Column names come
      // from the fixed list and values travel only as arguments.
      cols += (i ? ", " : "") + Column(names[i]);
      marks += (i ? ", ?" : "?") + IntToStr(Integer(i + 1));
      Variant v = call.Param(names[i]);
      if (IsTextColumn(Column(names[i])))
        args.push_back(v.IsNull() || v.IsEmpty() ? Variant(String()) : Variant(VarToStr(v)));
      else
        args.push_back(v.IsNull() || v.IsEmpty() ? Variant(0.0) : Variant(v.AsDouble()));
    }
    // The sale's number, till and (a sale saved before it was settled)
    // bill, written with the settlement: a plug-in that sends none leaves
    // them empty.
    for (const char* extra : {"@SaleCode", "@SaleTill", "@SaleBill"}) {
      // These three are optional, so a caller that does not send them still succeeds and the
      // column defaults apply.
      if (!HasParam(call, extra)) continue;
      const Variant v = call.Param(extra);
      const bool text = String(extra) != "@SaleBill";
      cols += String(", ") + Column(extra);
      // The marker follows from the arguments gathered so far: after the 58 fixed ones the first
      // extra is ?59, even when an earlier extra was skipped.
      marks += ", ?" + IntToStr(Integer(args.size() + 1));
      args.push_back(v.IsNull() || v.IsEmpty() ? (text ? Variant(String()) : Variant(Integer(0)))
                     : text                    ? Variant(VarToStr(v))
                                               : Variant(ParamInt(v)));
    }
    db.Execute("insert into YB_RetailSSPayInfo (" + cols + ") values (" + marks + ")", args);
    // Read inside the same transaction, right after the insert, so it is the ID of this row.
    id = db.Query("select last_insert_rowid()").Records[0][0].AsInteger();
  });
  return id;
}

// Writes a return that mirrors a settled sale. Answers 0 when the sale is reversed, now or
// earlier, 1 when the bill is missing or is not of type 151, and 2 when the settlement does not
// match.
Integer XF_YBKV_RebackRetail(THostDatabase& db, TProcCall& call) {
  Integer billID = ParamInt(call.Param("@nBillnumberid"));
  Integer ssID = ParamInt(call.Param("@SS_ID"));
  String date = VarToStr(call.Param("@szDate"));
  Integer result = 0;
  db.InTransaction([&] {
    TDataPacket bill = db.Query("select billtype, SS_ID, RebackID, BillCode, PosCode, Cashier, VipCard, Total "
                                "from RetailBillIndex where billid = ?1",
                                {Variant(billID)});
    if (bill.Records.empty() || bill.Records[0][0].AsInteger() != 151) {
      result = 1;
      return;
    }
    const auto& b = bill.Records[0];
    // The test for ssID <= 0 matters because unsettled sales are saved with SS_ID 0: without it a
    // caller passing 0 would match them.
    if (b[1].IsNull() || b[1].AsInteger() != ssID || ssID <= 0) {
      result = 2;
      return;
    }
    // Reversed already: the repeat of a reversal that did its work.
    if (!b[2].IsNull() && b[2].AsInteger() != 0) return;
    // Taking the highest ID plus one is tied to the insert by the surrounding transaction.
    Integer newID = db.Query("select coalesce(max(billid), 0) + 1 from RetailBillIndex").Records[0][0].AsInteger();
    String code = VarToStr(b[3]) + "-TH";
    // The return copies the sale's head with the total negated, type 152 and RebackID set to the
    // sale. With the demo data alone, reversing bill 901 makes bill 905, "LS-2017-06-28-0901-TH",
    // with total -37.
    db.Execute("insert into RetailBillIndex (billid, BillCode, BillDate, PosCode, Cashier, VipCard, Total, SS_ID,"
               " billtype, RebackID) values (?1, ?2, ?3, ?4, ?5, ?6, -?7, ?8, 152, ?9)",
               {Variant(newID), Variant(code), Variant(date), b[4], b[5], b[6], b[7], Variant(ssID),
                Variant(billID)});
    // Quantity and total change sign while the price stays: 2 at 18.5 making 37 becomes -2 at 18.5
    // making -37.
    db.Execute("insert into RetailBill (billid, RowNo, typeid, Qty, Price, Total)"
               " select ?1, RowNo, typeid, -Qty, Price, -Total from RetailBill where billid = ?2",
               {Variant(newID), Variant(billID)});
    // The sale now points at its return as well. This is the mark the early exit above looks for,
    // so it must be written in the same transaction as the return.
    db.Execute("update RetailBillIndex set RebackID = ?1 where billid = ?2", {Variant(newID), Variant(billID)});
  });
  return result;
}

Integer VQ_GetCenterCode(THostDatabase& db, TProcCall& call) {
  call.Result = db.Query("select Code, Name from CenterCode order by Code");
  return 0;
}

Integer VQ_InsCenterCode(THostDatabase& db, TProcCall& call) {
  String code = Trim(VarToStr(call.Param("@Code")));
  if (code.empty()) throw EHostDatabaseError("VQ_InsCenterCode: @Code is empty");
  // Code is the primary key, so sending an existing code replaces its name instead of failing.
  db.Execute("insert or replace into CenterCode (Code, Name) values (?1, ?2)",
             {Variant(code), Variant(VarToStr(call.Param("@Name")))});
  return 0;
}

Integer VQ_DelCenterCode(THostDatabase& db, TProcCall& call) {
  // An unknown code deletes nothing and still answers 0.
  db.Execute("delete from CenterCode where Code = ?1", {Variant(VarToStr(call.Param("@Code")))});
  return 0;
}

// One stored settlement of the demo: the values that matter, the rest 0.
void AddDemoSettlement(THostDatabase& db, Integer id, const String& settleID, const String& logID, double total,
                       double pooled, double account, double cash, Integer deleted) {
  // The markers do not follow the parameter order: cash is ?7 and goes to ykb902, account is ?8
  // and goes to ykb904. Columns not named here take their defaults.
  db.Execute("insert into YB_RetailSSPayInfo (ID, yab139, ykd007, aac003, akc021, ykb000, ykb001, ykb902, ykb904,"
             " aac001_out, aka130_out, CardNo, FeeDate, DELETED, SettleID, LogID)"
             " values (?1, '330100', ?2, ?3, ?4, ?5, ?6, ?7, ?8, '10000001', '10', '10000001', '2017-06-28', ?9,"
             " ?10, ?11)",
             {Variant(id), Variant("普通门诊"), Variant("张三"), Variant("在职"), Variant(total), Variant(pooled),
              Variant(cash), Variant(account), Variant(deleted), Variant(settleID), Variant(logID)});
}

}  // namespace

const std::vector<String>& RetailSSPayInfoParamNames() {
  // Built on first use and never freed, so the returned reference stays valid even while static
  // objects are destroyed at exit.
  static const std::vector<String>* names = new std::vector<String>(MakeParamNames());
  return *names;
}

String PtypeValue(THostDatabase& db, TFieldsList field, const String& typeID) {
  // A column name cannot be bound as an argument, so it is chosen from fixed literals. An
  // unsupported field gives an empty string without a query, the same answer as for an unknown
  // product.
  const char* column = nullptr;
  switch (field) {
    case TFieldsList::flPTypeid: column = "typeid"; break;
    case TFieldsList::flPUserCode: column = "usercode"; break;
    case TFieldsList::flPFullName: column = "FullName"; break;
    case TFieldsList::flPName: column = "Name"; break;
    default: return String();
  }
  TDataPacket p = db.Query(String("select ") + column + " from ptype where typeid = ?1", {Variant(typeID)});
  return p.Records.empty() ? String() : VarToStr(p.Records[0][0]);
}

void HostSchemaStepInsurance(THostDatabase& db) {
  if (!db.HasColumn("RetailBillIndex", "billtype"))
    db.Execute("ALTER TABLE RetailBillIndex ADD COLUMN billtype INTEGER DEFAULT 151");
  // A column added just above already gives old rows 151; this update serves databases where the
  // column existed and held nulls.
  db.Execute("update RetailBillIndex set billtype = 151 where billtype is null");
  if (!db.HasColumn("RetailBillIndex", "RebackID"))
    db.Execute("ALTER TABLE RetailBillIndex ADD COLUMN RebackID INTEGER DEFAULT 0");

  String cols;
  for (const String& n : RetailSSPayInfoParamNames()) {
    String c = Column(n);
    // The flag is appended below as an INTEGER column. SQLite ignores case in column names, so
    // leaving DELETED in would define it twice.
    if (SameText(c, "DELETED")) continue;
    cols += ", " + c + (IsTextColumn(c) ? " TEXT DEFAULT ''" : " REAL DEFAULT 0");
  }
  db.Execute("CREATE TABLE YB_RetailSSPayInfo(ID INTEGER PRIMARY KEY AUTOINCREMENT" + cols +
             ", deleted INTEGER DEFAULT 0)");
  // These statements, like the table above, have no "if not exists", so the step runs once per
  // database.
  db.Execute(R"(
CREATE INDEX YB_RetailSSPayInfo_SettleID ON YB_RetailSSPayInfo(SettleID);
CREATE TABLE RetailPayInfo(Billid INTEGER, Arec INTEGER, Total REAL);
CREATE TABLE CenterCode(Code TEXT PRIMARY KEY, Name TEXT);
)");

  db.Execute("insert into CenterCode values ('330100', ?1), ('330200', ?2)",
             {Variant("杭州市医保中心"), Variant("宁波市医保中心")});
  // The first bill was paid twice from one account.
  db.Execute("insert into RetailPayInfo select 1, 1, 20 where exists (select 1 from RetailBillIndex where billid = 1)"
             " union all select 1, 1, 27.5 where exists (select 1 from RetailBillIndex where billid = 1)");
}

void HostSchemaStepSettlementSale(THostDatabase& db) {
  // Each column is checked by itself, so the step also completes a table that has just one of
  // them. SQLite accepts a NOT NULL column on an existing table only with a non-null default.
  for (const char* column : {"SaleCode", "SaleTill"})
    if (!db.HasColumn("YB_RetailSSPayInfo", column))
      db.Execute(Format("ALTER TABLE YB_RetailSSPayInfo ADD COLUMN %s TEXT NOT NULL DEFAULT ''", {String(column)}));
}

void HostSchemaStepSettlementBill(THostDatabase& db) {
  // The default 0 stands for no bill, the same value the insert writes when @SaleBill is null.
  if (!db.HasColumn("YB_RetailSSPayInfo", "SaleBill"))
    db.Execute("ALTER TABLE YB_RetailSSPayInfo ADD COLUMN SaleBill INTEGER NOT NULL DEFAULT 0");
}

void CreateInsuranceDemoData(THostDatabase& db) {
  // Bill 901 marks the demo data as present. It is written in one transaction with the rest, so
  // finding it means that the whole set is there.
  if (!db.Query("select 1 from RetailBillIndex where billid = 901").Records.empty()) return;
  db.InTransaction([&] {
    // Demo: a product whose typeid holds a quote, two centre codes, and
    // bills: a sale paid twice from one account, a settled sale, a settled
    // sale already reversed (with its return) and a plain return.
    db.Execute("insert or ignore into ptype (typeid, usercode, FullName, Name, Standard, Unit, ss_dm)"
               " values ('00009''A', 'YP009', ?1, ?2, '10ml', ?3, 'X-R05CA-T001')",
               {Variant("复方甘草口服溶液 10ml"), Variant("复方甘草口服溶液"), Variant("瓶")});

    // Bills 902 and 903 name each other in the last column, as a reversal leaves them. Bill 901 is
    // settled and not yet reversed, so XF_YBKV_RebackRetail accepts it with settlement 1, while
    // 904 is type 152 and gets result 1.
    const struct {
      Integer ID;
      const char* Code;
      Integer Type;
      double Total;
      Integer SSID;
      Integer Reback;
    } bills[] = {
        {901, "LS-2017-06-28-0901", 151, 37, 1, 0},
        {902, "LS-2017-06-28-0902", 151, 12, 2, 903},
        {903, "LS-2017-06-28-0902-TH", 152, -12, 2, 902},
        {904, "LS-2017-06-28-0904", 152, -10.5, 0, 0},
    };
    for (const auto& b : bills)
      db.Execute("insert into RetailBillIndex (billid, BillCode, BillDate, PosCode, Cashier, VipCard, Total, SS_ID,"
                 " billtype, RebackID) values (?1, ?2, '2017-06-28 11:00:00', '0001', ?3, '', ?4, ?5, ?6, ?7)",
                 {Variant(b.ID), Variant(b.Code), Variant("张三"), Variant(b.Total), Variant(b.SSID), Variant(b.Type),
                  Variant(b.Reback)});
    db.Execute("insert into RetailBill values (901, 1, '00001', 2, 18.5, 37), (902, 1, '00002', 1, 12, 12),"
               " (903, 1, '00002', -1, 12, -12), (904, 1, '00003', -1, 10.5, -10.5)");
    // The payments add up to the bills: 7.2 + 29.8 = 37 for 901, and 12 for 902.
    db.Execute("insert into RetailPayInfo values (901, 1, 7.2), (901, 2, 29.8), (902, 2, 12)");
    // The centre's stand-in holds the same two settlements (the first still
    // settled, the second cancelled).
    AddDemoSettlement(db, 1, "JS90000001", "JY90000001", 37, 22.2, 14.8, 0, 0);
    // The fixed IDs 1 and 2 are the ones the bills above carry as SS_ID. The parts match the
    // totals: 22.2 + 14.8 = 37 and 7.2 + 4.8 = 12.
    AddDemoSettlement(db, 2, "JS90000002", "JY90000002", 12, 7.2, 4.8, 0, 1);
  });
}

void RegisterInsuranceProcs(THostDatabase& db) {
  // The sale's number, till and bill are not in this list; the procedure looks for them itself
  // with HasParam.
  db.RegisterProc("VQ_RetailSSPayInfoIns", &VQ_RetailSSPayInfoIns, RetailSSPayInfoParamNames());
  db.RegisterProc("XF_YBKV_RebackRetail", &XF_YBKV_RebackRetail, {"@szDate", "@nBillnumberid", "@SS_ID"});
  db.RegisterProc("VQ_GetCenterCode", &VQ_GetCenterCode);
  db.RegisterProc("VQ_InsCenterCode", &VQ_InsCenterCode, {"@Code", "@Name"});
  db.RegisterProc("VQ_DelCenterCode", &VQ_DelCenterCode, {"@Code"});
}

// ---- planned failures ----------------------------------------------------------------

void THostFaults::FailNext(const String& name, TWhen when, Integer count) {
  // A count of zero or less cancels the plan for that name.
  if (count <= 0) {
    FPlans.erase(UpperCase(name));
    return;
  }
  // A new plan replaces the old one, its moment included; the counts are not added up.
  FPlans[UpperCase(name)] = TPlan{when, count};
}

// For Before and After, each of the next N calls answers true. For Kill with count 3, the first
// two calls lower the count to 2 and 1 and answer false, and the third answers true. The value in
// when is meaningful only with a true answer.
bool THostFaults::Take(const String& name, TWhen& when) {
  auto it = FPlans.find(UpperCase(name));
  if (it == FPlans.end() || it->second.Remaining <= 0) return false;
  // Copied out before the entry may be erased, which would leave the iterator invalid.
  when = it->second.When;
  if (--it->second.Remaining == 0)
    FPlans.erase(it);
  else if (when == TWhen::Kill)
    return false;  // the Nth call is the one
  return true;
}

void THostFaults::Crash() {
  // SIGKILL runs no exit handlers and flushes no buffers, so both the C++ and the C streams are
  // emptied first.
  std::cout.flush();
  std::fflush(nullptr);
  kill(getpid(), SIGKILL);
  // Reached if the signal could not be sent, and keeps the promise of [[noreturn]].
  std::abort();
}

// ---- the retail document ------------------------------------------------------------------

THostRetailDocument::THostRetailDocument(THostDatabase& db, THostScreen& screen, const String& billCode)
    : FScreen(screen) {
  // A null billtype is read as 151, the default the schema step gives.
  TDataPacket head = db.Query("select billid, coalesce(billtype, 151), BillCode from RetailBillIndex"
                              " where BillCode = ?1",
                              {Variant(billCode)});
  if (head.Records.empty()) throw EHostDatabaseError("No retail bill " + billCode);
  FBillID = head.Records[0][0].AsInteger();
  FBillType = head.Records[0][1].AsInteger();
  FBillCode = VarToStr(head.Records[0][2]);
  TDataPacket lines =
      db.Query("select typeid, Qty, Price, Total from RetailBill where billid = ?1 order by RowNo", {Variant(FBillID)});
  // Null amounts become 0, so that GetTotal and the packets can work with plain numbers.
  for (const auto& r : lines.Records)
    FLines.push_back(TLine{VarToStr(r[0]), r[1].IsNull() ? 0 : r[1].AsDouble(), r[2].IsNull() ? 0 : r[2].AsDouble(),
                           r[3].IsNull() ? 0 : r[3].AsDouble()});
}

THostRetailDocument::THostRetailDocument(THostDatabase& db, THostScreen& screen, std::vector<TLine> lines,
                                         String posCode)
    : FScreen(screen), FPosCode(std::move(posCode)), FLines(std::move(lines)) {
  // Numbers of sales opened and not saved differ within a run; a saved one
  // raises the highest bill id, so a later run starts past it.
  static constinit Integer opened = 0;
  // With a highest bill ID of 904, the first sale opened gets LS-NEW-0905 and a second, opened
  // while the first is unsaved, LS-NEW-0906.
  Integer next = db.Query("select coalesce(max(billid), 0) from RetailBillIndex").Records[0][0].AsInteger() + ++opened;
  // Numbers already in the table are stepped over. The number is chosen here, not reserved, which
  // is why Save checks it again.
  for (;; ++next) {
    FBillCode = Format("LS-NEW-%.4d", {next});
    if (db.Query("select 1 from RetailBillIndex where BillCode = ?1", {Variant(FBillCode)}).Records.empty()) break;
  }
}

void THostRetailDocument::Save(THostDatabase& db) {
  if (FBillID > 0) throw EHostDatabaseError("The sale " + FBillCode + " is saved already");
  double total = GetTotal(0);
  Integer id = 0;
  db.InTransaction([&] {
    // Another bill may have taken the number since this sale was opened. Raising here comes before
    // the first insert.
    if (!db.Query("select 1 from RetailBillIndex where BillCode = ?1", {Variant(FBillCode)}).Records.empty())
      throw EHostDatabaseError("Another bill holds the number " + FBillCode);
    id = db.Query("select coalesce(max(billid), 0) + 1 from RetailBillIndex").Records[0][0].AsInteger();
    // SS_ID and RebackID start at 0, meaning not settled and not reversed; XF_YBKV_RebackRetail
    // answers 2 for such a sale.
    db.Execute("insert into RetailBillIndex (billid, BillCode, BillDate, PosCode, Cashier, VipCard, Total, SS_ID,"
               " billtype, RebackID) values (?1, ?2, ?3, ?4, '', '', ?5, 0, ?6, 0)",
               {Variant(id), Variant(FBillCode), Variant(FormatDateTime("yyyy-mm-dd hh:nn:ss", Now())),
                Variant(FPosCode), Variant(total), Variant(FBillType)});
    // Rows count from 1, and the constructor that loads a bill sorts by this number.
    Integer row = 0;
    for (const TLine& l : FLines)
      db.Execute("insert into RetailBill values (?1, ?2, ?3, ?4, ?5, ?6)",
                 {Variant(id), Variant(++row), Variant(l.TypeID), Variant(l.Qty), Variant(l.Price), Variant(l.Total)});
    // Payments in cents, so that the parts add up to the total exactly.
    const double insurance = std::round(FInsurancePaid * 100) / 100;
    // Cash is what remains after the rounded insurance part: a total of 12 with 7.204 paid by
    // insurance gives 7.2 and 4.8.
    const double cash = std::round((total - insurance) * 100) / 100;
    if (insurance != 0)
      db.Execute("insert into RetailPayInfo values (?1, ?2, ?3)",
                 {Variant(id), Variant(HostInsuranceArec), Variant(insurance)});
    // A part of zero is left out, except that a sale with neither part still gets a cash row of 0,
    // so a saved sale has at least one payment row.
    if (cash != 0 || insurance == 0)
      db.Execute("insert into RetailPayInfo values (?1, ?2, ?3)", {Variant(id), Variant(HostCashArec), Variant(cash)});
  });
  // Set after the transaction has returned, so a save that raises leaves the document unsaved and
  // it can be tried again.
  FBillID = id;
}

void THostRetailDocument::CollectSettlement(IRetailPlugin& plug) {
  OleVariant info;
  plug.ssBalaInfo(info);
  // Cleared before the reply is examined, so an amount from an earlier call does not survive a
  // reply that is no packet or has no numeric Balance_sb.
  FInsurancePaid = 0;
  if (!IsParamPacket(info)) return;
  for (const TPacketParam& p : DecodeParamPacket(info))
    if (SameText(p.Name, "Balance_sb") && p.Value.IsNumeric()) FInsurancePaid = p.Value.AsDouble();
}

// Adds the stored line totals, not quantity times price, and ignores its argument. A sale without
// lines totals 0.
double THostRetailDocument::GetTotal(Integer) {
  double sum = 0;
  for (const TLine& l : FLines) sum += l.Total;
  return sum;
}

OleVariant THostRetailDocument::GetIndexData() {
  TDataPacket p;
  p.Fields = {{"billid", TFieldType::ftInteger}, {"BillCode", TFieldType::ftString, 64}, {"billtype", TFieldType::ftInteger}};
  p.Records.push_back({Variant(FBillID), Variant(FBillCode), Variant(FBillType)});
  return EncodeDataPacket(p);
}

OleVariant THostRetailDocument::GetDetailData() {
  TDataPacket p;
  // The field is as wide as the longest type ID in bytes. Starting at 1 keeps the width above zero
  // when there are no lines or the IDs are empty.
  uint32_t width = 1;
  for (const TLine& l : FLines) width = std::max<uint32_t>(width, uint32_t(l.TypeID.size()));
  p.Fields = {{"typeid", TFieldType::ftString, width},
              {"Qty", TFieldType::ftFloat},
              {"Price", TFieldType::ftFloat},
              {"Total", TFieldType::ftFloat}};
  for (const TLine& l : FLines)
    p.Records.push_back({Variant(l.TypeID), Variant(l.Qty), Variant(l.Price), Variant(l.Total)});
  return EncodeDataPacket(p);
}

bool THostRetailDocument::ShowAcctount(const OleVariant& PayInfo) {
  String line = "Account";
  // Anything other than a parameter packet adds no details, but the question is still asked and
  // answered.
  if (IsParamPacket(PayInfo))
    for (const TPacketParam& p : DecodeParamPacket(PayInfo)) line += " " + p.Name + "=" + VarToStr(p.Value);
  // A callback takes precedence over the preset answer. The question is printed before the call,
  // so it is on the screen while the answer is awaited; a preset answer prints question and answer
  // on one line.
  if (FAccountAsk) {
    FScreen.Line(line + " -> ?");
    const bool yes = FAccountAsk();
    FScreen.Line(yes ? "Account -> Yes" : "Account -> No");
    return yes;
  }
  line += FAccountAnswer ? " -> Yes" : " -> No";
  FScreen.Line(line);
  return FAccountAnswer;
}
