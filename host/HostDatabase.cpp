// SQLite under the host stand-in, with GBK at its edges.
#include "host/HostDatabase.h"

#include <sqlite3.h>

#include <climits>

#include "host/HostBills.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"

namespace {

// Finalizes a statement on every path.
struct TStmt {
  sqlite3_stmt* P = nullptr;
  ~TStmt() { sqlite3_finalize(P); }
};

[[noreturn]] void Fail(sqlite3* db, const String& what) {
  String reason = db ? UTF8ToGBK(sqlite3_errmsg(db)) : String("no database");
  throw EHostDatabaseError(Format("%s: %s", {what, reason}));
}

void Bind(sqlite3* db, sqlite3_stmt* stmt, const std::vector<Variant>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const Variant& v = args[i];
    int at = int(i) + 1, rc;
    if (v.IsNull() || v.IsEmpty()) {
      rc = sqlite3_bind_null(stmt, at);
    } else if (v.IsOrdinal() || v.VType() == varBoolean) {
      rc = sqlite3_bind_int64(stmt, at, v.AsInt64());
    } else if (v.IsNumeric() || v.VType() == varDate) {
      rc = sqlite3_bind_double(stmt, at, v.AsDouble());
    } else {
      String utf8 = GBKToUTF8(v.AsString());
      rc = sqlite3_bind_text(stmt, at, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) Fail(db, Format("Cannot bind parameter %d", {at}));
  }
}

// The field type a column gets: its declared type when it has one, else
// the kind of its first non-null value.
TFieldType ColumnType(sqlite3_stmt* stmt, int col, int firstValueType) {
  String decl = UpperCase(sqlite3_column_decltype(stmt, col) ? sqlite3_column_decltype(stmt, col) : "");
  if (Pos("INT", decl) > 0) return TFieldType::ftInteger;
  if (Pos("REAL", decl) > 0 || Pos("FLOA", decl) > 0 || Pos("DOUB", decl) > 0) return TFieldType::ftFloat;
  if (Pos("CHAR", decl) > 0 || Pos("TEXT", decl) > 0 || Pos("CLOB", decl) > 0) return TFieldType::ftString;
  if (Pos("BLOB", decl) > 0) return TFieldType::ftBlob;
  switch (firstValueType) {
    case SQLITE_INTEGER: return TFieldType::ftInteger;
    case SQLITE_FLOAT: return TFieldType::ftFloat;
    case SQLITE_BLOB: return TFieldType::ftBlob;
    default: return TFieldType::ftString;
  }
}

Variant ColumnValue(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL: return Variant::Null();
    case SQLITE_INTEGER: {
      Int64 v = sqlite3_column_int64(stmt, col);
      if (v >= INT32_MIN && v <= INT32_MAX) return Variant(int32_t(v));
      return Variant(int64_t(v));
    }
    case SQLITE_FLOAT: return Variant(sqlite3_column_double(stmt, col));
    case SQLITE_BLOB: {
      auto p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, col));
      return Variant::FromBytes(std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt, col)));
    }
    default: {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      return Variant(UTF8ToGBK(std::string_view(p, size_t(sqlite3_column_bytes(stmt, col)))));
    }
  }
}

const char* const DemoSchema = R"(
CREATE TABLE ptype(
  typeid TEXT PRIMARY KEY, usercode TEXT, FullName TEXT, Name TEXT,
  Standard TEXT, Unit TEXT, ss_dm TEXT);
CREATE TABLE RetailBillIndex(
  billid INTEGER PRIMARY KEY, BillCode TEXT UNIQUE, BillDate TEXT, PosCode TEXT,
  Cashier TEXT, VipCard TEXT, Total REAL, SS_ID INTEGER DEFAULT 0);
CREATE TABLE RetailBill(
  billid INTEGER, RowNo INTEGER, typeid TEXT, Qty REAL, Price REAL, Total REAL);
)";

}  // namespace

Variant TProcCall::Param(std::string_view name) const {
  for (size_t i = 0; i < ParamNames.size() && i < ParamValues.size(); ++i)
    if (SameText(ParamNames[i], name)) return ParamValues[i];
  return Variant::Null();
}

THostDatabase::THostDatabase() = default;

THostDatabase::~THostDatabase() {
  if (FDb) sqlite3_close(FDb);
}

void THostDatabase::Open(const std::string& fileNameUtf8) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(fileNameUtf8.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    String reason = db ? UTF8ToGBK(sqlite3_errmsg(db)) : String("out of memory");
    sqlite3_close(db);
    throw EHostDatabaseError(Format("Cannot open the host database \"%s\": %s", {UTF8ToGBK(fileNameUtf8), reason}));
  }
  if (FDb) sqlite3_close(FDb);
  FDb = db;
  TDataPacket t = Query("select count(*) from sqlite_master where type='table' and name='RetailBillIndex'");
  if (t.Records.at(0).at(0).AsInteger() == 0) {
    CreateDemoData();
    Execute("BEGIN");
    try {
      ApplyBillsSchema(*this);
      CreateBillsDemoData(*this);
      Execute("COMMIT");
    } catch (...) {
      sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
}

void THostDatabase::CreateDemoData() {
  Execute("BEGIN");
  try {
    char* err = nullptr;
    if (sqlite3_exec(FDb, DemoSchema, nullptr, nullptr, &err) != SQLITE_OK) {
      String reason = err ? UTF8ToGBK(err) : String();
      sqlite3_free(err);
      throw EHostDatabaseError("Cannot create the demo tables: " + reason);
    }
    const char* ptypes[][7] = {
        {"00001", "YP001", "阿莫西林胶囊 0.25g*24粒", "阿莫西林胶囊", "0.25g*24粒", "盒", "X-J01CA04-A039-E001"},
        {"00002", "YP002", "板蓝根颗粒 10g*20袋", "板蓝根颗粒", "10g*20袋", "包", "Z-A01AA-B0040"},
        {"00003", "YP003", "医用口罩", "医用口罩", "10只", "包", ""},
    };
    for (auto& p : ptypes)
      Execute("insert into ptype values (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
              {Variant(p[0]), Variant(p[1]), Variant(p[2]), Variant(p[3]), Variant(p[4]), Variant(p[5]), Variant(p[6])});
    Execute("insert into RetailBillIndex values (1, 'LS-2017-06-28-0001', '2017-06-28 09:05:07', '0001', ?1, '', 47.5, 0)",
            {Variant("张三")});
    Execute("insert into RetailBillIndex values (2, 'LS-2017-06-28-0002', '2017-06-28 10:12:00', '0001', ?1, 'V0009', 12, 0)",
            {Variant("李四")});
    Execute("insert into RetailBill values (1, 1, '00001', 2, 18.5, 37), (1, 2, '00003', 1, 10.5, 10.5),"
            " (2, 1, '00002', 1, 12, 12)");
    Execute("COMMIT");
  } catch (...) {
    sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

TDataPacket THostDatabase::Query(const String& sql, const std::vector<Variant>& args) {
  if (!FDb) throw EHostDatabaseError("The host database is not open");
  String utf8 = GBKToUTF8(sql);
  TStmt stmt;
  if (sqlite3_prepare_v2(FDb, utf8.c_str(), int(utf8.size()), &stmt.P, nullptr) != SQLITE_OK) Fail(FDb, "SQL error");
  if (!stmt.P) throw EHostDatabaseError("SQL error: no statement");
  Bind(FDb, stmt.P, args);
  int cols = sqlite3_column_count(stmt.P);
  TDataPacket p;
  std::vector<int> firstTypes(size_t(cols), SQLITE_NULL);
  int rc;
  while ((rc = sqlite3_step(stmt.P)) == SQLITE_ROW) {
    std::vector<Variant> rec;
    for (int c = 0; c < cols; ++c) {
      if (firstTypes[size_t(c)] == SQLITE_NULL) firstTypes[size_t(c)] = sqlite3_column_type(stmt.P, c);
      rec.push_back(ColumnValue(stmt.P, c));
    }
    p.Records.push_back(std::move(rec));
  }
  if (rc != SQLITE_DONE) Fail(FDb, "SQL error");
  for (int c = 0; c < cols; ++c) {
    TPacketField f;
    f.Name = UTF8ToGBK(sqlite3_column_name(stmt.P, c));
    f.DataType = ColumnType(stmt.P, c, firstTypes[size_t(c)]);
    if (f.DataType == TFieldType::ftString) {
      f.Size = 1;
      for (const auto& rec : p.Records)
        if (rec[size_t(c)].IsStr()) f.Size = std::max<uint32_t>(f.Size, uint32_t(rec[size_t(c)].RawStr().size()));
    }
    p.Fields.push_back(std::move(f));
  }
  return p;
}

Integer THostDatabase::Execute(const String& sql, const std::vector<Variant>& args) {
  if (!FDb) throw EHostDatabaseError("The host database is not open");
  String utf8 = GBKToUTF8(sql);
  const char* rest = utf8.c_str();
  // Statements run one after the other; the arguments bind to the first.
  bool first = true;
  while (*rest) {
    TStmt stmt;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(FDb, rest, -1, &stmt.P, &tail) != SQLITE_OK) Fail(FDb, "SQL error");
    rest = tail;
    if (!stmt.P) continue;  // white space or a comment
    if (first) Bind(FDb, stmt.P, args);
    first = false;
    int rc;
    while ((rc = sqlite3_step(stmt.P)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) Fail(FDb, "SQL error");
  }
  return sqlite3_changes(FDb);
}

void THostDatabase::RegisterProc(const String& name, TStoredProc proc) { FProcs[UpperCase(name)] = proc; }

bool THostDatabase::HasProc(const String& name) const { return FProcs.count(UpperCase(name)) != 0; }

Integer THostDatabase::RunProc(const String& name, TProcCall& call) {
  auto it = FProcs.find(UpperCase(name));
  if (it == FProcs.end()) throw EHostDatabaseError(Format("Unknown stored procedure %s", {name}));
  if (call.ParamNames.size() != call.ParamValues.size())
    throw EHostDatabaseError(Format("Stored procedure %s: %d parameter names for %d values",
                                    {name, Int64(call.ParamNames.size()), Int64(call.ParamValues.size())}));
  return it->second(*this, call);
}

// ---- the host's procedures ------------------------------------------------------

namespace {

// The print fields of one retail bill: its head and its line count.
Integer VQ_SSRetailPrintInfo(THostDatabase& db, TProcCall& call) {
  call.Result = db.Query(
      "select i.BillCode, i.BillDate, i.PosCode, i.Cashier, i.VipCard, i.Total,"
      " (select count(*) from RetailBill b where b.billid = i.billid) as ItemCount"
      " from RetailBillIndex i where i.BillCode = ?1",
      {Variant(VarToStr(call.Param("@BillCode")))});
  return 0;
}

}  // namespace

void RegisterHostProcs(THostDatabase& db) {
  db.RegisterProc("VQ_SSRetailPrintInfo", &VQ_SSRetailPrintInfo);
  RegisterBillsProcs(db);
}
