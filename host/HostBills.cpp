// The bills' tables and the export's stored procedures over SQLite. Every
// value a caller hands in is bound, never spliced into SQL text; the only
// texts put together here are column lists and conditions of our own.
#include "host/HostBills.h"

#include <cassert>
#include <cmath>
#include <span>
#include <vector>

#include <sqlite3.h>

#include "host/HostProcCall.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"

namespace {

// ---- schema -----------------------------------------------------------------------

const char* const BillsTables = R"(
CREATE TABLE IF NOT EXISTS btype(
  typeid TEXT PRIMARY KEY, rec INTEGER, sonnum INTEGER, parid TEXT, usercode TEXT, FullName TEXT, Name TEXT);
CREATE TABLE IF NOT EXISTS etype(
  typeid TEXT PRIMARY KEY, rec INTEGER, sonnum INTEGER, parid TEXT, usercode TEXT, FullName TEXT, Name TEXT);
CREATE TABLE IF NOT EXISTS mtype(
  typeid TEXT PRIMARY KEY, rec INTEGER, sonnum INTEGER, parid TEXT, usercode TEXT, FullName TEXT, Name TEXT,
  Posid INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS SaleBillType(
  billtype INTEGER PRIMARY KEY, billname TEXT NOT NULL, TypeIndex INTEGER NOT NULL,
  IsAdjust INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS BillIndex(
  billid INTEGER PRIMARY KEY, Source INTEGER NOT NULL CHECK (Source IN (0, 1)),
  billtype INTEGER NOT NULL REFERENCES SaleBillType(billtype), bille INTEGER NOT NULL DEFAULT 0,
  BillCode TEXT NOT NULL, InvoiceNo TEXT NOT NULL DEFAULT '', BillDate TEXT NOT NULL,
  btypeid TEXT NOT NULL, etypeid TEXT NOT NULL DEFAULT '', mtypeid TEXT NOT NULL DEFAULT '',
  PosId INTEGER NOT NULL, Summary TEXT NOT NULL DEFAULT '', Comment TEXT NOT NULL DEFAULT '',
  Exported INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS BillIndex_BillCode ON BillIndex(BillCode);
CREATE INDEX IF NOT EXISTS BillIndex_BillDate ON BillIndex(BillDate);
CREATE TABLE IF NOT EXISTS BillDetail(
  billid INTEGER NOT NULL REFERENCES BillIndex(billid), ord INTEGER NOT NULL, ptypeid TEXT NOT NULL,
  jobnumber TEXT NOT NULL DEFAULT '', Qty REAL NOT NULL, Price REAL NOT NULL, Total REAL NOT NULL,
  TaxPrice REAL NOT NULL, TaxTotal REAL NOT NULL, TaxRate REAL NOT NULL,
  InvoiceTag INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (billid, ord));
CREATE TABLE IF NOT EXISTS TypeCompareTax(
  BillID INTEGER PRIMARY KEY, Type TEXT NOT NULL UNIQUE, TaxCode TEXT NOT NULL DEFAULT '');
)";

// Columns other layouts of the master tables may lack.
struct TAddedColumn {
  const char* Table;
  const char* Column;
  const char* Decl;
};
const TAddedColumn AddedColumns[] = {
    {"ptype", "rec", "INTEGER"},         {"ptype", "Standard", "TEXT"},   {"ptype", "Unit", "TEXT"},
    {"ptype", "Type", "TEXT"},           {"btype", "TaxNumber", "TEXT"},  {"btype", "Address", "TEXT"},
    {"btype", "Tel", "TEXT"},            {"btype", "Bank", "TEXT"},       {"btype", "BankAccount", "TEXT"},
    {"BillIndex", "ExportClaim", "TEXT NOT NULL DEFAULT ''"},
    {"BillDetail", "ExportClaim", "TEXT NOT NULL DEFAULT ''"},
    {"BillIndex", "ExportedBy", "TEXT NOT NULL DEFAULT ''"},
    {"BillDetail", "ExportedBy", "TEXT NOT NULL DEFAULT ''"},
    {"BillIndex", "ExportClaimBy", "TEXT NOT NULL DEFAULT ''"},
    {"BillDetail", "ExportClaimBy", "TEXT NOT NULL DEFAULT ''"},
};

// ---- failures and shown values ----------------------------------------------------------

[[noreturn]] void Fail(const char* proc, const String& text) {
  throw EHostDatabaseError(Format("%s: %s", {proc, text}));
}

// A value quoted in an error: at most 40 bytes, cut on a character boundary.
String Shown(const String& s) {
  const size_t limit = 40;
  if (s.size() <= limit) return "\"" + s + "\"";
  size_t i = 0;
  while (i < s.size()) {
    size_t step = (uint8_t(s[i]) >= 0x81 && uint8_t(s[i]) <= 0xFE && i + 1 < s.size()) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return "\"" + s.substr(0, i) + "...\" (" + IntToStr(Int64(s.size())) + " bytes)";
}

String ShownVariant(const Variant& v) {
  if (v.IsStr()) return Shown(VarToStr(v));
  try {
    return Shown(VarToStr(v));
  } catch (const Exception&) {
    return Format("a value of type %d", {Integer(v.VType())});
  }
}

// ---- arguments --------------------------------------------------------------------

// The named arguments of one call, checked once against the names the
// procedure knows, so a misspelt name is an error and not a silently
// missing condition. Null counts as absent.
class TProcArgs {
 public:
  TProcArgs(const char* proc, const TProcCall& call, std::initializer_list<const char*> known)
      : FProc(proc), FKnown(known) {
    FValues.resize(FKnown.size());
    for (size_t i = 0; i < call.ParamNames.size(); ++i) {
      const String& name = call.ParamNames[i];
      size_t at = IndexOf(name);
      if (at == FKnown.size()) Fail(FProc, "unknown parameter " + Shown(name));
      if (FValues[at]) Fail(FProc, "parameter " + String(FKnown[at]) + " is given twice");
      const Variant& v = call.ParamValues[i];
      FValues[at] = (v.IsNull() || v.IsEmpty()) ? Variant::Null() : v;
    }
  }

  // Whether the call names the parameter, whatever its value.
  bool Named(const char* name) const { return Value(name).has_value(); }

  bool Has(const char* name) const {
    const auto& v = Value(name);
    return v && !v->IsNull();
  }

  // A whole number; nothing when absent or an empty text.
  std::optional<Int64> Int(const char* name) const {
    if (!Has(name)) return std::nullopt;
    const Variant& v = *Value(name);
    if (v.IsOrdinal() || v.VType() == varBoolean) return v.AsInt64();
    if (v.IsFloat()) {
      double d = v.AsDouble();
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return Int64(d);
    } else if (v.IsStr()) {
      String s = Trim(VarToStr(v));
      if (s.empty()) return std::nullopt;
      Int64 n = 0;
      if (TryStrToInt64(s, n)) return n;
    }
    Fail(FProc, String(name) + " is not a whole number: " + ShownVariant(v));
  }

  Int64 IntOr(const char* name, Int64 def) const { return Int(name).value_or(def); }

  Int64 RequiredInt(const char* name) const {
    auto n = Int(name);
    if (!n) Fail(FProc, String(name) + " is missing");
    return *n;
  }

  // 0 or 1.
  std::optional<bool> Flag(const char* name) const {
    auto n = Int(name);
    if (!n) return std::nullopt;
    if (*n != 0 && *n != 1) Fail(FProc, String(name) + " must be 0 or 1, not " + IntToStr(*n));
    return *n == 1;
  }

  std::optional<double> Float(const char* name) const {
    if (!Has(name)) return std::nullopt;
    const Variant& v = *Value(name);
    double d = 0;
    bool ok = false;
    if (v.IsOrdinal() || v.IsFloat()) {
      d = v.AsDouble();
      ok = true;
    } else if (v.IsStr()) {
      String s = Trim(VarToStr(v));
      if (s.empty()) return std::nullopt;
      ok = TryStrToFloat(s, d);
    }
    if (!ok || !std::isfinite(d)) Fail(FProc, String(name) + " is not a number: " + ShownVariant(v));
    return d;
  }

  String Text(const char* name) const {
    if (!Has(name)) return String();
    const Variant& v = *Value(name);
    if (v.IsStr() || v.IsNumeric()) return VarToStr(v);
    Fail(FProc, String(name) + " is not a text: " + ShownVariant(v));
  }

  // A day as "YYYY-MM-DD"; nothing when absent or empty.
  std::optional<String> Day(const char* name) const {
    if (!Has(name)) return std::nullopt;
    const Variant& v = *Value(name);
    if (v.VType() == varDate) return FormatDateTime("yyyy-mm-dd", v.AsDateTime());
    String s = v.IsStr() ? Trim(VarToStr(v)) : String();
    if (v.IsStr() && s.empty()) return std::nullopt;
    if (IsDay(s)) return s;
    Fail(FProc, String(name) + " is not a date YYYY-MM-DD: " + ShownVariant(v));
  }

  const char* Proc() const { return FProc; }

 private:
  size_t IndexOf(const String& name) const {
    for (size_t i = 0; i < FKnown.size(); ++i)
      if (SameText(name, FKnown[i])) return i;
    return FKnown.size();
  }

  const std::optional<Variant>& Value(const char* name) const {
    size_t at = IndexOf(name);
    assert(at < FKnown.size() && "a procedure reads a parameter it does not declare");
    return FValues[at];
  }

  static bool IsDay(const String& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
      if (s[i] < '0' || s[i] > '9') return false;
    auto num = [&](size_t at, size_t n) { return Word(std::stoi(s.substr(at, n))); };
    TDateTime d;
    return TryEncodeDate(num(0, 4), num(5, 2), num(8, 2), d);
  }

  const char* FProc;
  std::vector<const char*> FKnown;
  std::vector<std::optional<Variant>> FValues;
};

// ---- transactions -------------------------------------------------------------------

// A savepoint, so a procedure's changes are all kept or all undone even
// when the caller already holds a transaction.
class TSavepoint {
 public:
  explicit TSavepoint(THostDatabase& db) : FDb(db) { FDb.Execute("SAVEPOINT host_bills"); }
  TSavepoint(const TSavepoint&) = delete;
  TSavepoint& operator=(const TSavepoint&) = delete;
  ~TSavepoint() {
    if (FDone) return;
    try {
      FDb.Execute("ROLLBACK TO host_bills");
      FDb.Execute("RELEASE host_bills");
    } catch (const Exception&) {
      // The database refused the rollback; the error that got us here is
      // the one the caller must see.
    }
  }
  void Commit() {
    FDb.Execute("RELEASE host_bills");
    FDone = true;
  }

 private:
  THostDatabase& FDb;
  bool FDone = false;
};

// ---- result columns -------------------------------------------------------------------

enum class TColKind : uint8_t { Int, Float, Text };

struct TResultColumn {
  const char* Name;
  TColKind Kind;
  const char* Expr;
};

// Whole-bill export mark of b; of a line l of it.
#define BILL_OUT                                                                                     \
  "(b.Exported <> 0 or (exists (select 1 from BillDetail x where x.billid = b.billid)"               \
  " and not exists (select 1 from BillDetail x where x.billid = b.billid and x.InvoiceTag = 0)))"
#define LINE_OUT "(b.Exported <> 0 or l.InvoiceTag <> 0)"

#define HEAD_COLUMNS(total_caption_expr)                                                  \
  {"Djh", TColKind::Text, "b.BillCode"}, {"fph", TColKind::Text, "b.InvoiceNo"},          \
      {"billdate", TColKind::Text, "b.BillDate"}, {"billname", TColKind::Text, "t.billname"}, \
      {"eFullName", TColKind::Text, "coalesce(e.FullName, '')"},                           \
      {"Gfmc", TColKind::Text, "coalesce(bt.FullName, '')"},                               \
      {"Gfsh", TColKind::Text, "coalesce(bt.TaxNumber, '')"},                              \
      {"Gfdzdh", TColKind::Text, "trim(coalesce(bt.Address, '') || ' ' || coalesce(bt.Tel, ''))"}, \
      {"Gfyhkhh", TColKind::Text, "coalesce(bt.Bank, '')"},                                \
      {"Gfyhzh", TColKind::Text, "coalesce(bt.BankAccount, '')"},                          \
      {"totalmoney", TColKind::Float, total_caption_expr}

#define BILL_TOTAL "round((select coalesce(sum(x.TaxTotal), 0.0) from BillDetail x where x.billid = b.billid), 2)"

const TResultColumn BillColumns[] = {
    {"billid", TColKind::Int, "b.billid"},
    {"billtype", TColKind::Int, "b.billtype"},
    {"BRec", TColKind::Int, "coalesce(bt.rec, 0)"},
    {"bille", TColKind::Int, "b.bille"},
    {"gx", TColKind::Int, "0"},
    HEAD_COLUMNS(BILL_TOTAL),
    {"Bz", TColKind::Text, "b.Summary"},
    {"totalqty", TColKind::Float, "round((select coalesce(sum(x.Qty), 0.0) from BillDetail x where x.billid = b.billid), 4)"},
    {"isout", TColKind::Text, "case when " BILL_OUT " then '是' else '' end"},
};

// The retail form's bill rows: the bill columns and the member's name.
std::span<const TResultColumn> RetailBillColumns() {
  static const std::vector<TResultColumn> cols = [] {
    std::vector<TResultColumn> c(std::begin(BillColumns), std::end(BillColumns));
    c.push_back({"vipname", TColKind::Text, "coalesce(v.VipName, '')"});
    return c;
  }();
  return cols;
}

const TResultColumn LineColumns[] = {
    {"gx", TColKind::Int, "0"},
    {"billid", TColKind::Int, "b.billid"},
    {"ord", TColKind::Int, "l.ord"},
    {"billtype", TColKind::Int, "b.billtype"},
    {"bille", TColKind::Int, "b.bille"},
    {"BRec", TColKind::Int, "coalesce(bt.rec, 0)"},
    {"PRec", TColKind::Int, "coalesce(p.rec, 0)"},
    HEAD_COLUMNS(BILL_TOTAL),
    {"Spbm", TColKind::Text, "coalesce(p.usercode, '')"},
    {"Spmc", TColKind::Text, "coalesce(p.FullName, '')"},
    {"Ggxh", TColKind::Text, "coalesce(p.Standard, '')"},
    {"Jldw", TColKind::Text, "coalesce(p.Unit, '')"},
    {"ssflbm", TColKind::Text,
     "coalesce((select c.TaxCode from TypeCompareTax c where c.Type = p.Type and p.Type <> ''), '')"},
    {"jobnumber", TColKind::Text, "l.jobnumber"},
    {"Sl", TColKind::Float, "l.Qty"},
    {"Dj", TColKind::Float, "l.Price"},
    {"Je", TColKind::Float, "l.Total"},
    {"hsDj", TColKind::Float, "l.TaxPrice"},
    {"hsJe", TColKind::Float, "l.TaxTotal"},
    {"Slv", TColKind::Float, "l.TaxRate"},
    {"HbFlag", TColKind::Int, "0"},
    {"isout", TColKind::Text, "case when " LINE_OUT " then '是' else '' end"},
};

String SelectList(std::span<const TResultColumn> cols) {
  String s;
  for (const auto& c : cols) s += (s.empty() ? "" : ", ") + String(c.Expr) + " as " + c.Name;
  return s;
}

// Gives the result the declared field types, also when it has no rows
// (SQLite can tell an expression's type only from a value).
void TypeResult(TDataPacket& p, std::span<const TResultColumn> cols) {
  assert(p.Fields.size() == cols.size());
  for (size_t c = 0; c < cols.size(); ++c) {
    TPacketField& f = p.Fields[c];
    f.Name = cols[c].Name;
    f.Size = 0;
    switch (cols[c].Kind) {
      case TColKind::Int: f.DataType = TFieldType::ftInteger; break;
      case TColKind::Float: f.DataType = TFieldType::ftFloat; break;
      case TColKind::Text: f.DataType = TFieldType::ftString; f.Size = 1; break;
    }
    for (auto& rec : p.Records) {
      Variant& v = rec[c];
      if (v.IsNull()) continue;
      switch (cols[c].Kind) {
        case TColKind::Int:
          if (!v.IsOrdinal()) v = Variant(int32_t(std::lround(v.AsDouble())));
          break;
        case TColKind::Float:
          if (!v.IsFloat()) v = Variant(v.AsDouble());
          break;
        case TColKind::Text:
          if (!v.IsStr()) v = Variant(VarToStr(v));
          f.Size = std::max<uint32_t>(f.Size, uint32_t(v.RawStr().size()));
          break;
      }
    }
  }
}

// The declared columns as a query into a fill takes them.
std::vector<TResultType> ResultTypes(std::span<const TResultColumn> cols) {
  std::vector<TResultType> types;
  types.reserve(cols.size());
  for (const auto& c : cols)
    types.push_back({c.Name, c.Kind == TColKind::Int     ? TFieldType::ftInteger
                             : c.Kind == TColKind::Float ? TFieldType::ftFloat
                                                         : TFieldType::ftString});
  return types;
}

// A procedure's result set: streamed into the caller's fill when it gives
// one (no value is kept on the way), else collected into Result; typed as
// declared either way.
void ResultInto(THostDatabase& db, TProcCall& call, const String& sql, const std::vector<Variant>& args,
                std::span<const TResultColumn> cols) {
  const std::vector<TResultType> types = ResultTypes(cols);
  if (call.Rows) {
    db.QueryInto(sql, args, *call.Rows, types);
    call.Streamed = true;
    return;
  }
  call.Result = TDataPacket();
  TDataPacketBuilder builder(call.Result);
  db.QueryInto(sql, args, builder, types);
  builder.Finish();
}

// ---- z_queryBill --------------------------------------------------------------------

// The query of the export form and of the export's re-queries: bill rows
// or line rows of sales bills or invoice records. Every condition is
// optional; an absent or Null parameter sets none. A call that names
// @CardNo is the retail form's: it reads the retail bills (of that member
// card unless it is empty) and its bill rows carry "vipname"; any other
// call reads every bill but those.
Integer z_queryBill(THostDatabase& db, TProcCall& call) {
  TProcArgs a("z_queryBill", call,
              {"@BeginDate", "@EndDate", "@billcode", "@brec", "@erec", "@isall", "@IsBill", "@IsFP", "@Chk_TB",
               "@Tax", "@Comments", "@PosId", "@TypeIndex", "@pzPosId", "@MxFlag", "@ZdFlag", "@CardNo"});
  const bool retail = a.Named("@CardNo");
  Int64 source = a.IntOr("@IsFP", 0);
  if (source != 0 && source != 1) Fail(a.Proc(), "@IsFP must be 0 (sales bills) or 1 (invoice records), not " + IntToStr(source));
  bool lines = !a.Flag("@IsBill").value_or(true);
  // The whole-bill export re-reads the bills' lines this way.
  if (a.Flag("@ZdFlag").value_or(false)) lines = true;
  a.Flag("@MxFlag");  // bill rows as @IsBill asks; checked, nothing more

  std::vector<Variant> args;
  String where = " where b.Source = ?1";
  args.push_back(Variant(int32_t(source)));
  auto cond = [&](const String& sqlWithArg, Variant value) {
    args.push_back(std::move(value));
    where += " and " + StringReplaceAll(sqlWithArg, "?", "?" + IntToStr(Int64(args.size())));
  };
  if (auto d = a.Day("@BeginDate")) cond("b.BillDate >= ?", Variant(*d));
  if (auto d = a.Day("@EndDate")) cond("b.BillDate <= ?", Variant(*d));
  if (String code = a.Text("@billcode"); !code.empty()) cond("instr(b.BillCode, ?) > 0", Variant(code));
  if (Int64 n = a.IntOr("@brec", 0)) cond("bt.rec = ?", Variant(n));
  if (Int64 n = a.IntOr("@erec", 0)) cond("e.rec = ?", Variant(n));
  if (Int64 n = a.IntOr("@pzPosId", 0)) cond("m.rec = ?", Variant(n));
  if (Int64 n = a.IntOr("@TypeIndex", 0)) cond("t.TypeIndex = ?", Variant(n));
  if (auto pos = a.Int("@PosId")) cond("b.PosId = ?", Variant(*pos));
  if (String text = a.Text("@Comments"); !text.empty()) cond("instr(b.Comment, ?) > 0", Variant(text));
  if (String card = a.Text("@CardNo"); !card.empty()) cond("r.VipCard = ?", Variant(card));
  if (!retail) where += " and not exists (select 1 from RetailExportBill x where x.billid = b.billid)";
  if (!a.Flag("@Chk_TB").value_or(true)) where += " and t.IsAdjust = 0";
  if (!a.Flag("@isall").value_or(true)) where += lines ? " and not " LINE_OUT : " and not " BILL_OUT;
  if (double tax = a.Float("@Tax").value_or(0); tax != 0) {
    // The form asks in percent; the lines keep the fraction.
    if (lines)
      cond("abs(l.TaxRate * 100 - ?) < 0.000001", Variant(tax));
    else
      cond("exists (select 1 from BillDetail x where x.billid = b.billid and abs(x.TaxRate * 100 - ?) < 0.000001)",
           Variant(tax));
  }

  const String from =
      " from BillIndex b join SaleBillType t on t.billtype = b.billtype"
      " left join btype bt on bt.typeid = b.btypeid left join etype e on e.typeid = b.etypeid"
      " left join mtype m on m.typeid = b.mtypeid" +
      String(retail ? " join RetailExportBill r on r.billid = b.billid left join Vip v on v.CardNo = r.VipCard" : "");
  if (lines) {
    ResultInto(db, call,
               "select " + SelectList(LineColumns) + from +
                   " join BillDetail l on l.billid = b.billid left join ptype p on p.typeid = l.ptypeid" + where +
                   " order by b.BillDate, b.billid, l.ord",
               args, LineColumns);
  } else {
    const std::span<const TResultColumn> cols = retail ? RetailBillColumns() : BillColumns;
    ResultInto(db, call, "select " + SelectList(cols) + from + where + " order by b.BillDate, b.billid", args, cols);
  }
  return 0;
}

// ---- marks and write-back -------------------------------------------------------------

// A mark ends the claim of the export that wrote the invoice; who it was
// stays for the refusal of a later one.
#define CLAIM_DONE                                                                            \
  "ExportedBy = case when ExportClaim <> '' then ExportClaim else ExportedBy end, ExportClaim = '', ExportClaimBy = ''"

// Marks one line as exported (detail mode).
Integer Vq_UpdateInvoceTag(THostDatabase& db, TProcCall& call) {
  TProcArgs a("Vq_UpdateInvoceTag", call, {"@billid", "@ord"});
  Int64 bill = a.RequiredInt("@billid"), ord = a.RequiredInt("@ord");
  TSavepoint sp(db);
  // The claim of the export that wrote the invoice has done its work: a
  // mark taken back later frees the line for another export.
  if (db.Execute("update BillDetail set InvoiceTag = 1, " CLAIM_DONE " where billid = ?1 and ord = ?2",
                 {Variant(bill), Variant(ord)}) == 0)
    Fail(a.Proc(), Format("bill %d has no line %d", {bill, ord}));
  sp.Commit();
  return 0;
}

// Marks a whole bill as exported.
Integer Vq_UpdateFlag(THostDatabase& db, TProcCall& call) {
  TProcArgs a("Vq_UpdateFlag", call, {"@billid"});
  Int64 bill = a.RequiredInt("@billid");
  TSavepoint sp(db);
  if (db.Execute("update BillIndex set Exported = 1, " CLAIM_DONE " where billid = ?1", {Variant(bill)}) == 0)
    Fail(a.Proc(), Format("there is no bill %d", {bill}));
  sp.Commit();
  return 0;
}

// ---- claims ------------------------------------------------------------------------

const TResultColumn ClaimColumns[] = {
    {"billid", TColKind::Int, ""},   {"ord", TColKind::Int, ""},      {"line", TColKind::Int, ""},
    {"got", TColKind::Int, ""},      {"exported", TColKind::Int, ""}, {"holder", TColKind::Text, ""},
    {"held", TColKind::Int, ""},     {"alone", TColKind::Int, ""},
};

// One mark of @marks: "B <billid>" or "L <billid> <ord>".
struct TClaimMark {
  bool Line = false;
  Int64 Bill = 0, Ord = 0;
};

std::vector<TClaimMark> ParseClaimMarks(const char* proc, const String& text) {
  std::vector<TClaimMark> marks;
  size_t start = 0;
  while (start <= text.size()) {
    size_t semi = text.find(';', start);
    if (semi == String::npos) semi = text.size();
    const String item = Trim(std::string_view(text).substr(start, semi - start));
    start = semi + 1;
    if (item.empty()) continue;
    TClaimMark m;
    std::vector<String> parts;
    for (size_t from = 0; from <= item.size();) {
      size_t sp = item.find(' ', from);
      if (sp == String::npos) sp = item.size();
      if (sp > from) parts.push_back(item.substr(from, sp - from));
      from = sp + 1;
    }
    bool ok = !parts.empty() && (parts[0] == "B" || parts[0] == "L");
    if (ok) m.Line = parts[0] == "L";
    ok = ok && parts.size() == (m.Line ? 3u : 2u) && TryStrToInt64(parts[1], m.Bill) &&
         (!m.Line || TryStrToInt64(parts[2], m.Ord));
    if (!ok) Fail(proc, "@marks holds an item that is no mark: " + Shown(item));
    marks.push_back(m);
  }
  return marks;
}

// Claims bills or lines for one export, or gives its claims back: the check
// that a bill is still unexported and unclaimed and the claim are one step,
// so of two exports over the same bills exactly one gets each. @claim names
// the export (what it says of itself is shown to the other); @marks lists
// "B <billid>" and "L <billid> <ord>" items separated by ";". A bill is
// claimed as a whole against its lines' claims and a line against its
// bill's. A mark already exported is got only by the export that claimed
// it (it is finishing what it began); a mark clears the claim, so a mark
// taken back in the host frees the bill again. A bill one of whose lines
// another export marked is not got whole: its invoice would hold that line
// twice. A bill or line the host does not hold (deleted meanwhile, and its
// claim with it) is not got: answered as got, a second export over it
// would write it again. With @release 1 the export's claims on marks not
// yet exported are dropped. One row per mark: billid, ord, line, got,
// exported, holder (the claim it lost to, or that an exported mark
// carries), held (0 for a mark the host does not hold), alone.
// @by names a plug-in folder asking again for a claim whose invoice it
// will not place itself (its temporary and its file are gone): a claim
// free when asked so is taken for the folders that place nothing
// (ExportClaimBy names the first), and stays so while only such folders
// ask under it; an asking without @by (an export's, or a folder's that
// may place the invoice) makes it shared. alone: the claim stands for
// folders that place nothing, taken by one of them from free and asked by
// no other since; no invoice placed under it can hold the mark unmarked.
// With @release 1 and @by, only what stands so is given back (alone:
// given back), so that a claim another may be placing under is never
// dropped.
Integer Vq_ClaimExport(THostDatabase& db, TProcCall& call) {
  TProcArgs a("Vq_ClaimExport", call, {"@claim", "@marks", "@release", "@by"});
  const String claim = a.Text("@claim");
  const String by = a.Text("@by");
  if (claim.empty()) Fail(a.Proc(), "@claim is missing");
  const std::vector<TClaimMark> marks = ParseClaimMarks(a.Proc(), a.Text("@marks"));
  const bool release = a.Flag("@release").value_or(false);
  call.Result = TDataPacket();
  TDataPacketBuilder builder(call.Result);
  std::vector<TPacketField> fields;
  for (const auto& c : ClaimColumns)
    fields.push_back({c.Name, c.Kind == TColKind::Int ? TFieldType::ftInteger : TFieldType::ftString, 0});
  auto work = [&] {
    builder.Begin(fields);
    for (const TClaimMark& m : marks) {
      const std::vector<Variant> key = m.Line ? std::vector<Variant>{Variant(m.Bill), Variant(m.Ord)}
                                              : std::vector<Variant>{Variant(m.Bill)};
      const TDataPacket row = db.Query(
          m.Line ? "select " LINE_OUT ", b.ExportClaim, l.ExportClaim, case when l.ExportedBy <> '' then"
                   " l.ExportedBy else b.ExportedBy end from BillIndex b join BillDetail l"
                   " on l.billid = b.billid where b.billid = ?1 and l.ord = ?2"
                 : "select " BILL_OUT ", b.ExportClaim, (select x.ExportClaim from BillDetail x where x.billid ="
                   " b.billid and x.ExportClaim <> '' and x.ExportClaim <> ?2 limit 1), case when b.ExportedBy <> ''"
                   " then b.ExportedBy else coalesce((select x.ExportedBy from BillDetail x where x.billid = b.billid"
                   " and x.ExportedBy <> '' limit 1), '') end, (select x.ExportedBy from BillDetail x where x.billid ="
                   " b.billid and x.InvoiceTag <> 0 and x.ExportedBy <> ?2 limit 1) from BillIndex b where"
                   " b.billid = ?1",
          m.Line ? key : std::vector<Variant>{Variant(m.Bill), Variant(claim)});
      const TDataPacket byRow =
          db.Query(m.Line ? "select ExportClaimBy from BillDetail where billid = ?1 and ord = ?2"
                          : "select ExportClaimBy from BillIndex where billid = ?1",
                   key);
      bool got = false, exported = false, alone = false;
      String holder;
      const bool held = !row.Records.empty();
      if (held) {
        const auto& r = row.Records[0];
        exported = r.at(0).AsInteger() != 0;
        const String own = VarToStr(r.at(1)), other = VarToStr(r.at(2));
        // The claim that stands in the way: the mark's own, else the bill's
        // (for a line) or a line's (for a bill).
        const String first = m.Line ? other : own, second = m.Line ? own : other;
        if (!first.empty() && first != claim) holder = first;
        else if (!second.empty() && second != claim) holder = second;
        if (exported) {
          // Exported by this very export (a mark moves its claim aside),
          // or by another one, which it names.
          const String by = VarToStr(r.at(3));
          got = holder.empty() && (first == claim || second == claim || by == claim);
          if (holder.empty() && !got) holder = by;
        } else if (!m.Line && holder.empty() && !r.at(4).IsNull()) {
          // A line of the bill exported alone by another export: the whole
          // bill's invoice would hold it a second time.
          got = false;
          holder = VarToStr(r.at(4));
        } else {
          got = holder.empty();
        }
        const String takenBy = byRow.Records.empty() ? String() : VarToStr(byRow.Records[0].at(0));
        const bool forBy = !by.empty() && first == claim && !takenBy.empty();
        const char* set =
            m.Line ? "update BillDetail set ExportClaim = ?3, ExportClaimBy = ?4 where billid = ?1 and ord = ?2"
                   : "update BillIndex set ExportClaim = ?3, ExportClaimBy = ?4 where billid = ?1 and ?2 = ?2";
        if (release) {
          if (!exported && first == claim && (by.empty() || forBy)) {
            db.Execute(set, {Variant(m.Bill), Variant(m.Ord), Variant(String()), Variant(String())});
            alone = forBy;
          }
        } else if (got && !exported && first != claim) {
          db.Execute(set, {Variant(m.Bill), Variant(m.Ord), Variant(claim), Variant(by)});
          alone = !by.empty();
        } else if (got && !exported) {
          alone = forBy;
          if (!forBy && !takenBy.empty())
            db.Execute(set, {Variant(m.Bill), Variant(m.Ord), Variant(claim), Variant(String())});
        }
      }
      builder.Int(m.Bill);
      builder.Int(m.Line ? m.Ord : 0);
      builder.Int(m.Line ? 1 : 0);
      builder.Int(got ? 1 : 0);
      builder.Int(exported ? 1 : 0);
      builder.Text(holder);
      builder.Int(held ? 1 : 0);
      builder.Int(alone ? 1 : 0);
      builder.EndRow();
    }
  };
  // Begun immediate: two hosts reading the same unclaimed mark must not
  // both go on to write it.
  if (sqlite3_get_autocommit(db.Handle())) {
    db.InTransaction(work);
  } else {
    TSavepoint sp(db);
    work();
    sp.Commit();
  }
  builder.Finish();
  return 0;
}

// Writes the invoicing client's result into the summary or the comment of
// each bill numbered in @billcode. The numbers are whole items: "XS-1"
// names that bill only, never "XS-10". A number may hold a comma: an item
// that names no bill is joined with the items after it when together they
// name one ("MJ,2"). A number that names no bill undoes the call, so a
// result never lands on part of its bills unnoticed.
Integer Vq_UpdateBillIndexInfo(THostDatabase& db, TProcCall& call) {
  TProcArgs a("Vq_UpdateBillIndexInfo", call, {"@billcode", "@InfoType", "@Info"});
  if (!a.Has("@billcode")) Fail(a.Proc(), "@billcode is missing");
  if (!a.Has("@Info")) Fail(a.Proc(), "@Info is missing");
  Int64 type = a.RequiredInt("@InfoType");
  if (type != 0 && type != 1) Fail(a.Proc(), "@InfoType must be 0 (summary) or 1 (comment), not " + IntToStr(type));
  String codes = a.Text("@billcode"), info = a.Text("@Info");
  const String sql = type == 0 ? "update BillIndex set Summary = ?2 where BillCode = ?1"
                               : "update BillIndex set Comment = ?2 where BillCode = ?1";
  TSavepoint sp(db);
  std::vector<String> pieces;
  for (size_t start = 0; start <= codes.size();) {
    size_t comma = codes.find(',', start);
    if (comma == String::npos) comma = codes.size();
    pieces.push_back(String(std::string_view(codes).substr(start, comma - start)));
    start = comma + 1;
  }
  auto isBill = [&](const String& code) {
    return !db.QueryValue("select 1 from BillIndex where BillCode = ?1", {Variant(code)}).IsNull();
  };
  String missing;
  size_t items = 0;
  for (size_t i = 0; i < pieces.size();) {
    String code = Trim(pieces[i]);
    size_t next = i + 1;
    if (!code.empty() && !isBill(code)) {
      String joined = pieces[i];
      for (size_t j = i + 1; j < pieces.size() && j < i + 8; ++j) {
        joined += "," + pieces[j];
        if (isBill(Trim(joined))) {
          code = Trim(joined);
          next = j + 1;
        }
      }
    }
    i = next;
    if (code.empty()) continue;
    ++items;
    if (db.Execute(sql, {Variant(code), Variant(info)}) == 0 && missing.size() < 200)
      missing += (missing.empty() ? "" : ", ") + Shown(code);
  }
  if (items == 0) Fail(a.Proc(), "@billcode names no bill: " + Shown(codes));
  if (!missing.empty()) Fail(a.Proc(), "no bill numbered " + missing);
  sp.Commit();
  return 0;
}

// ---- dosage forms ------------------------------------------------------------------

const TResultColumn TaxCodeColumns[] = {
    {"BillID", TColKind::Int, ""},
    {"Type", TColKind::Text, ""},
    {"TaxCode", TColKind::Text, ""},
};

// Every dosage form the host knows (its products' and the mapped ones), each
// once, with its code or an empty one.
Integer vq_QueryTypeCompareTax(THostDatabase& db, TProcCall& call) {
  TProcArgs a("vq_QueryTypeCompareTax", call, {});
  call.Result = db.Query(
      "with forms(Type) as (select Type from ptype where coalesce(Type, '') <> ''"
      " union select Type from TypeCompareTax where Type <> '')"
      " select row_number() over (order by f.Type) as BillID, f.Type as Type, coalesce(c.TaxCode, '') as TaxCode"
      " from forms f left join TypeCompareTax c on c.Type = f.Type order by f.Type");
  TypeResult(call.Result, TaxCodeColumns);
  return 0;
}

// ---- the tax-code editor's statements -----------------------------------------------------

struct TSqlToken {
  enum TKind : uint8_t { tkEnd, tkWord, tkPunct, tkLiteral } Kind = tkEnd;
  String Text;     // a word or punctuation as written; a literal's value
  size_t At = 0;   // 0-based byte offset
};

// Words, the punctuation "(),=" and quoted literals; anything else stops
// the scan.
class TSqlScanner {
 public:
  explicit TSqlScanner(const String& s) : FS(s) {}

  // False at a character that belongs to none of the tokens.
  bool Next(TSqlToken& t, String& why) {
    while (FP < FS.size() && (FS[FP] == ' ' || FS[FP] == '\t' || FS[FP] == '\r' || FS[FP] == '\n')) ++FP;
    t = TSqlToken();
    t.At = FP;
    if (FP >= FS.size()) return true;
    char c = FS[FP];
    if (IsWordChar(c) && !(c >= '0' && c <= '9')) {
      t.Kind = TSqlToken::tkWord;
      while (FP < FS.size() && IsWordChar(FS[FP])) t.Text += FS[FP++];
      return true;
    }
    if (c == '(' || c == ')' || c == ',' || c == '=') {
      t.Kind = TSqlToken::tkPunct;
      t.Text = String(1, c);
      ++FP;
      return true;
    }
    if (c == '\'') {
      t.Kind = TSqlToken::tkLiteral;
      if (ReadQuotedText(FS, FP, t.Text)) return true;
      why = "a text in quotes is not closed";
      return false;
    }
    why = "unexpected character";
    return false;
  }

 private:
  static bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  const String& FS;
  size_t FP = 0;
};

}  // namespace

// ---- public ---------------------------------------------------------------------------

void HostSchemaStepExportClaims(THostDatabase& db) {
  for (const char* table : {"BillIndex", "BillDetail"})
    for (const char* column : {"ExportClaim", "ExportedBy"})
      if (db.HasTable(table) && !db.HasColumn(table, column))
        db.Execute(Format("ALTER TABLE %s ADD COLUMN %s TEXT NOT NULL DEFAULT ''", {String(table), String(column)}));
}

void HostSchemaStepExportClaimsBy(THostDatabase& db) {
  for (const char* table : {"BillIndex", "BillDetail"})
    if (db.HasTable(table) && !db.HasColumn(table, "ExportClaimBy"))
      db.Execute(Format("ALTER TABLE %s ADD COLUMN ExportClaimBy TEXT NOT NULL DEFAULT ''", {String(table)}));
}

void ApplyBillsSchema(THostDatabase& db) {
  db.Execute(BillsTables);
  for (const auto& c : AddedColumns)
    if (!db.HasColumn(c.Table, c.Column))
      db.Execute(Format("ALTER TABLE %s ADD COLUMN %s %s", {c.Table, c.Column, c.Decl}));
  db.Execute(
      "INSERT OR IGNORE INTO SaleBillType (billtype, billname, TypeIndex, IsAdjust) values"
      " (11, '销售出库单', 1, 0), (45, '销售退货单', 1, 0), (46, '销售退补单', 1, 1),"
      " (12, '零售出库汇总单', 2, 0), (13, '配送出库单', 3, 0), (201, '销售发票', 1, 0)");
}

void RegisterBillsProcs(THostDatabase& db) {
  db.RegisterProc("z_queryBill", &z_queryBill);
  db.RegisterProc("Vq_UpdateInvoceTag", &Vq_UpdateInvoceTag);
  db.RegisterProc("Vq_UpdateFlag", &Vq_UpdateFlag);
  db.RegisterProc("Vq_ClaimExport", &Vq_ClaimExport);
  db.RegisterProc("Vq_UpdateBillIndexInfo", &Vq_UpdateBillIndexInfo);
  db.RegisterProc("vq_QueryTypeCompareTax", &vq_QueryTypeCompareTax);
}

std::optional<TTypeCompareTaxSQL> ParseTypeCompareTaxSQL(const String& sql) {
  TSqlScanner scan(sql);
  TSqlToken t;
  String why;
  auto isWord = [&](const char* w) { return t.Kind == TSqlToken::tkWord && SameText(t.Text, w); };
  if (!scan.Next(t, why) || !isWord("delete")) return std::nullopt;
  if (!scan.Next(t, why) || !isWord("TypeCompareTax")) return std::nullopt;

  auto refuse = [&](const String& expected) -> void {
    throw EHostDatabaseError(Format("ExecuteSQL: not the tax-code statement at byte %d: %s",
                                    {Int64(t.At + 1), why.empty() ? "expected " + expected : why}));
  };
  auto word = [&](const char* w) {
    if (!scan.Next(t, why) || !isWord(w)) refuse(w);
  };
  auto punct = [&](const char* p) {
    if (!scan.Next(t, why) || t.Kind != TSqlToken::tkPunct || t.Text != p) refuse(String("\"") + p + "\"");
  };
  auto literal = [&]() {
    if (!scan.Next(t, why) || t.Kind != TSqlToken::tkLiteral) refuse("a text in quotes");
    return t.Text;
  };

  TTypeCompareTaxSQL r;
  word("where");
  word("Type");
  punct("=");
  r.Type = literal();
  word("insert");
  word("into");
  word("TypeCompareTax");
  punct("(");
  word("Type");
  punct(",");
  word("TaxCode");
  punct(")");
  word("values");
  punct("(");
  String inserted = literal();
  punct(",");
  r.TaxCode = literal();
  punct(")");
  if (!scan.Next(t, why) || t.Kind != TSqlToken::tkEnd) refuse("the end of the text");
  if (inserted != r.Type)
    throw EHostDatabaseError("ExecuteSQL: the tax-code statement deletes " + Shown(r.Type) + " but inserts " +
                             Shown(inserted));
  if (Trim(r.Type).empty()) throw EHostDatabaseError("ExecuteSQL: the tax-code statement names no dosage form");
  return r;
}

bool ExecuteTypeCompareTaxSQL(THostDatabase& db, const String& sql) {
  auto pair = ParseTypeCompareTaxSQL(sql);
  if (!pair) return false;
  TSavepoint sp(db);
  db.Execute("delete from TypeCompareTax where Type = ?1", {Variant(pair->Type)});
  db.Execute("insert into TypeCompareTax (Type, TaxCode) values (?1, ?2)", {Variant(pair->Type), Variant(pair->TaxCode)});
  sp.Commit();
  return true;
}
