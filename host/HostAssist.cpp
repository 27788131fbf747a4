/*
 * Answers assist figures for a grid from the host database by running C++ functions registered
 * under stored-procedure names. The constructor registers them, MakeHelper builds the definitions
 * object and hooks ExecQuery to it, and LoadKinds fills it from the two definition tables, so
 * HostSchemaStepAssist must have run before that. At run time ExecQuery checks the procedure and
 * its parameter names, runs it and copies the outputs into the caller's list. The procedures read
 * their inputs from the TProcCall and leave one output in it.
 */
#include "host/HostAssist.h"

#include "bizcontrols/rkAssitDataHelper.h"
#include "bizcontrols/rkGTypeDefine.h"
#include "host/HostDatabase.h"
#include "platform/db/Params.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Format.h"

namespace {

// The type is declared as ftFloat whatever AValue holds, and ExecQuery creates the caller's
// parameter with that type.
TPacketParam HostAssistOutput(const String& AName, const Variant& AValue) {
  TPacketParam p;
  p.Name = AName;
  p.DataType = TFieldType::ftFloat;
  p.ParamType = TParamType::ptOutput;
  p.Value = AValue;
  return p;
}

// SQL sum() over no rows gives NULL, not 0. It is turned into 0.0 here, so a product without stock
// or sales shows a number.
Variant HostAssistSum(THostDatabase& db, const String& sql, const std::vector<Variant>& args) {
  const Variant v = db.QueryValue(sql, args);
  return v.IsNull() ? Variant(0.0) : v;
}

// Stock of a product at a store.
Integer rk_AssistStock(THostDatabase& db, TProcCall& call) {
  // With the demo rows, product 00001 at store 00002 gives 35; a pair that has no row gives 0.
  call.Output = {HostAssistOutput(
      "@qty", HostAssistSum(db, "select sum(Qty) from Stock where ptypeid = ?1 and ktypeid = ?2",
                            {Variant(VarToStr(call.Param("@ptypeid"))), Variant(VarToStr(call.Param("@ktypeid")))}))};
  return 0;
}

// Retail sales of a product between two days (both included).
Integer rk_AssistSales(THostDatabase& db, TProcCall& call) {
  // The days are compared as text, cut to ten characters, so a bill dated "2024-05-31 18:00" still
  // counts when the last day is 2024-05-31. This needs dates written year first with leading
  // zeros, in the table and in the parameters alike.
  call.Output = {HostAssistOutput(
      "@qty", HostAssistSum(db,
                            "select sum(b.Qty) from RetailBill b join RetailBillIndex i on i.billid = b.billid"
                            " where b.typeid = ?1 and substr(i.BillDate, 1, 10) between ?2 and ?3",
                            {Variant(VarToStr(call.Param("@ptypeid"))), Variant(VarToStr(call.Param("@begindate"))),
                             Variant(VarToStr(call.Param("@enddate")))}))};
  return 0;
}

// The last purchase price of a product; a kind the users are not shown.
Integer rk_AssistCost(THostDatabase&, TProcCall& call) {
  // A fixed demo figure, 12.5 for product 00001 and 0 for any other; the database is not asked.
  call.Output = {HostAssistOutput("@price", Variant(VarToStr(call.Param("@ptypeid")) == "00001" ? 12.5 : 0.0))};
  return 0;
}

// Stock of a product over all stores; the days and today are taken and
// not used.
Integer rk_AssistKc(THostDatabase& db, TProcCall& call) {
  // Sums over the stores: the demo rows of product 00001 give 120 + 35 = 155.
  call.Output = {HostAssistOutput(
      "@qty", HostAssistSum(db, "select sum(Qty) from Stock where ptypeid = ?1",
                            {Variant(VarToStr(call.Param("@ptypeid")))}))};
  return 0;
}

}  // namespace

void HostSchemaStepAssist(THostDatabase& db) {
  // There is no IF NOT EXISTS here, so the step is meant for a database that does not have these
  // tables yet.
  db.Execute(R"(
CREATE TABLE AssistDataType(
  ID INTEGER PRIMARY KEY, Name TEXT NOT NULL, ProcName TEXT NOT NULL, BasicTypes TEXT NOT NULL DEFAULT '',
  NoShow INTEGER NOT NULL DEFAULT 0);
CREATE TABLE AssistDataParam(
  TypeID INTEGER NOT NULL, Ord INTEGER NOT NULL, ParamName TEXT NOT NULL, ParamCaption TEXT NOT NULL DEFAULT '',
  BasicType INTEGER NOT NULL DEFAULT 0, IsGrid INTEGER NOT NULL DEFAULT 0, DateType INTEGER NOT NULL DEFAULT 0,
  IsOutput INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(TypeID, Ord));
CREATE TABLE Stock(
  ptypeid TEXT NOT NULL, ktypeid TEXT NOT NULL, Qty REAL NOT NULL DEFAULT 0, PRIMARY KEY(ptypeid, ktypeid));
)");
  db.Execute("insert into AssistDataType values (1, ?1, 'rk_AssistStock', '2,5', 0), (2, ?2, 'rk_AssistSales', '2', 0),"
             " (3, ?3, 'rk_AssistCost', '2', 1)",
             {Variant("门店库存"), Variant("近期销量"), Variant("参考进价")});
  // The numbered placeholders let one bound caption serve several rows: ?1 labels @ptypeid in the
  // three kinds. The last column marks the output parameter, which LoadKinds sorts behind the
  // inputs.
  db.Execute("insert into AssistDataParam values"
             " (1, 1, '@ptypeid', ?1, 2, 1, 0, 0), (1, 2, '@ktypeid', ?2, 5, 0, 0, 0), (1, 3, '@qty', '', 0, 0, 0, 1),"
             " (2, 1, '@ptypeid', ?1, 2, 1, 0, 0), (2, 2, '@begindate', ?3, 0, 0, 1, 0),"
             " (2, 3, '@enddate', ?4, 0, 0, 2, 0), (2, 4, '@qty', '', 0, 0, 0, 1),"
             " (3, 1, '@ptypeid', ?1, 2, 1, 0, 0), (3, 2, '@price', '', 0, 0, 0, 1)",
             {Variant("商品"), Variant("仓库"), Variant("开始日期"), Variant("结束日期")});
  db.Execute("insert into Stock values ('00001', '00001', 120), ('00001', '00002', 35), ('00002', '00002', 8)");
}

// These lists are what ExecQuery checks names against. They include the outputs and @etypeid,
// which the procedures do not read but a caller may pass; a name left out here makes ExecQuery
// raise.
void RegisterAssistProcs(THostDatabase& db) {
  db.RegisterProc("rk_AssistStock", &rk_AssistStock, {"@ptypeid", "@ktypeid", "@qty", "@etypeid"});
  db.RegisterProc("rk_AssistSales", &rk_AssistSales, {"@ptypeid", "@begindate", "@enddate", "@qty", "@etypeid"});
  db.RegisterProc("rk_AssistCost", &rk_AssistCost, {"@ptypeid", "@price", "@etypeid"});
  db.RegisterProc("rk_AssistKc", &rk_AssistKc, {"@ptypeid", "@days", "@today", "@qty", "@etypeid"});
}

// The database is held by reference and must outlive this object.
THostAssist::THostAssist(THostDatabase& db) : FDb(db) { RegisterAssistProcs(db); }

// The old kinds are cleared first, so loading again replaces the lists instead of doubling them.
void THostAssist::LoadKinds(TrkAssitDataHelper* AHelper) {
  AHelper->ClearKinds();
  TDataPacket kinds = FDb.Query("select ID, Name, ProcName, BasicTypes, NoShow from AssistDataType order by ID");
  String noShow;
  for (const auto& k : kinds.Records) {
    const Integer id = k[0].AsInteger();
    TDataPacket params = FDb.Query(
        "select ParamName, ParamCaption, BasicType, IsGrid, DateType, IsOutput from AssistDataParam"
        " where TypeID = ?1 order by IsOutput, Ord",
        {Variant(id)});
    // defs owns the definitions of one kind and refs lists them in the same order. Both go at the
    // end of the loop step, so AddKind must take what it needs during the call and not keep the
    // pointers.
    std::vector<TOwned<TBusinessParamDefine>> defs;
    std::vector<const TBusinessParamDefine*> refs;
    for (const auto& p : params.Records) {
      defs.push_back(TOwned<TBusinessParamDefine>(Create<TBusinessParamDefine>(nullptr)));
      TBusinessParamDefine* d = defs.back().get();
      d->_ID = id;
      d->ParamName = p[0].AsString();
      d->ParamCaption = p[1].AsString();
      d->BasicType = p[2].AsInteger();
      d->SetIsGrid(p[3].AsInteger());
      d->DateType = p[4].AsInteger();
      d->IsOutputPara = p[5].AsInteger();
      refs.push_back(d);
    }
    AHelper->AddKind(id, k[1].AsString(), k[2].AsString(), k[3].AsString(), refs);
    // Builds a comma list of the hidden ids: "3" with the demo kinds, "3,9" if a kind 9 were
    // hidden too.
    if (k[4].AsInteger() != 0) noShow += (noShow.empty() ? "" : ",") + IntToStr(id);
  }
  AHelper->SetNoShowTypeList(noShow);
}

void THostAssist::ExecQuery(const String& AProcName, const std::vector<String>& ANames,
                            const std::vector<Variant>& AValues, TParams* AOutput) {
  // A grid row asks with the same names as the row before: those were
  // checked while the host's procedures stay as they were.
  if (FCheckedGeneration != FDb.ProcGeneration() || FCheckedProc != AProcName || FCheckedNames != ANames) {
    const std::vector<String>* known = FDb.FindProcParamNames(AProcName);
    if (!known) throw EHostDatabaseError(Format("Unknown stored procedure %s", {AProcName}));
    for (const String& name : ANames) {
      bool found = false;
      // Names match without regard to case.
      for (size_t k = 0; k < known->size() && !found; ++k) found = SameText((*known)[k], name);
      if (!found)
        throw EHostDatabaseError(Format("Stored procedure %s has no parameter %s", {AProcName, name}));
    }
    // Remembered after the whole list has passed, so a call that raised above is not taken for a
    // checked one next time.
    FCheckedGeneration = FDb.ProcGeneration();
    FCheckedProc = AProcName;
    FCheckedNames = ANames;
  }
  // A grid asks once per row: the call's lists keep their room between
  // calls, unless a procedure asks again while one runs.
  TProcCall local;
  TProcCall& call = FCallBusy ? local : FCall;
  // Must be read before the flag is set on the next line; it tells the outer call from a nested
  // one.
  const bool owns = !FCallBusy;
  FCallBusy = true;
  // Gives FCall back when the function is left, also when the procedure raises. A nested call
  // leaves the flag alone, because the outer call is still using FCall.
  struct TRelease {
    bool& Busy;
    bool Owns;
    ~TRelease() {
      if (Owns) Busy = false;
    }
  } release{FCallBusy, owns};
  call.ParamNames.assign(ANames.begin(), ANames.end());
  call.ParamValues.assign(AValues.begin(), AValues.end());
  // FCall still holds the previous call's answer, so the result and the outputs are emptied before
  // the run.
  call.Result = TDataPacket();
  call.Output.clear();
  FDb.RunProc(AProcName, call);
  if (!AOutput) return;
  // The caller's list is touched after the run has succeeded; if the procedure raises, it keeps
  // its old contents.
  AOutput->Clear();
  for (const TPacketParam& p : call.Output) AOutput->CreateParam(p.DataType, p.Name, p.ParamType)->SetValue(p.Value);
}

TrkAssitDataHelper* THostAssist::MakeHelper(TComponent* AOwner, TBasicRecordAll_C* ARecordAll) {
  auto* helper = Create<TrkAssitDataHelper>(AOwner);
  helper->SetRecordAll(ARecordAll);
  // The helper calls back into this object, so this object must live as long as the helper may ask
  // for figures.
  helper->ExecQuery = TExecProcedure(this, &THostAssist::ExecQuery);
  LoadKinds(helper);
  return helper;
}
