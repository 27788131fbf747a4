// SQLite under the host stand-in, with GBK at its edges.
#include "host/HostDatabase.h"

#include "host/HostInsurance.h"

#include <fcntl.h>
#include <iconv.h>
#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>

#include "host/HostBills.h"
#include "host/HostProcCall.h"
#include "host/HostSchema.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"

namespace {

// Finalizes a statement on every path.
struct TStmt {
  sqlite3_stmt* P = nullptr;
  ~TStmt() { sqlite3_finalize(P); }
};

// The process holding a lock that conflicts with a write lock on bytes
// [start, start + length) of the file; 0 when none does (or the file is
// missing). SQLite locks with fcntl, so F_GETLK names the holder.
pid_t HostDatabaseLockOwner(const std::string& fileUtf8, off_t start, off_t length) {
  const int fd = ::open(fileUtf8.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  const bool asked = ::fcntl(fd, F_GETLK, &lock) == 0;
  ::close(fd);
  return asked && lock.l_type != F_UNLCK ? lock.l_pid : 0;
}

// Who holds the database: the writer of its write-ahead log first (the
// write lock of the -shm index), then the locks of the file itself (the
// pending, reserved and shared bytes at 1 GiB), then the log's readers.
String HostDatabaseHolder(sqlite3* db) {
  const char* name = sqlite3_db_filename(db, "main");
  if (!name || !*name) return String();
  const std::string file = name, shm = file + "-shm";
  pid_t pid = HostDatabaseLockOwner(shm, 120, 1);
  if (!pid) pid = HostDatabaseLockOwner(file, 0x40000000, 512);
  if (!pid) pid = HostDatabaseLockOwner(shm, 121, 7);
  if (!pid) return String();
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!cmd.empty() && cmd.back() == '\0') cmd.pop_back();
  for (char& c : cmd)
    if (c == '\0') c = ' ';
  if (cmd.size() > 300) cmd = cmd.substr(0, 300) + "...";
  String who = "process " + IntToStr(Integer(pid));
  if (!cmd.empty()) who += " (" + UTF8ToGBKPerCharacter(cmd) + ")";
  return who;
}

[[noreturn]] void Fail(sqlite3* db, const String& what) {
  String reason = db ? UTF8ToGBK(sqlite3_errmsg(db)) : String("no database");
  if (db && (sqlite3_errcode(db) & 0xFF) == SQLITE_BUSY) {
    // The wait for the other connection ran out: say who it was, so the
    // user knows which program to finish or close.
    int waited = 0;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA busy_timeout", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      waited = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    const String holder = HostDatabaseHolder(db);
    reason += Format("; waited %d s for %s", {Integer(waited / 1000),
                                              holder.empty() ? String("another connection to it") : holder});
  }
  throw EHostDatabaseError(Format("%s: %s", {what, reason}));
}

// A stored text as the plug-in gets it: GBK, where each character GBK has
// no form for (and each stray byte) becomes the byte 0xFF. No GBK text
// holds that byte, so the plug-in can tell a lost character from a real
// "?" and refuse to write it into a file; shown, it reads "?" as before.
String HostDatabaseMarkedGBK(std::string_view utf8) {
  String whole = UTF8ToGBKPerCharacter(utf8);
  // Without a "?" nothing was lost; with one, each character is looked at.
  if (whole.find('?') == String::npos) return whole;
  String out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
    if (len > utf8.size() - i) len = 1;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) len = 1;
    if (c < 0x80) {
      out += char(c);
    } else {
      const String one = len == 1 ? String("?") : UTF8ToGBKPerCharacter(utf8.substr(i, len));
      if (one == "?")
        out += '\xFF';
      else
        out += one;
    }
    i += len;
  }
  return out;
}

bool IsAsciiText(const String& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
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
    } else if (v.VType() == varString && IsAsciiText(v.RawStr())) {
      // Spelt alike in both: bound as it is (SQLite copies it).
      rc = sqlite3_bind_text(stmt, at, v.RawStr().data(), int(v.RawStr().size()), SQLITE_TRANSIENT);
    } else {
      String utf8 = GBKToUTF8(v.AsString());
      rc = sqlite3_bind_text(stmt, at, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) Fail(db, Format("Cannot bind parameter %d", {at}));
  }
}

// The field type a column gets: its declared type when it has one, else
// the kind of its first non-null value.
// ftUnknown when the column declares none of them.
TFieldType DeclaredType(sqlite3_stmt* stmt, int col) {
  String decl = UpperCase(sqlite3_column_decltype(stmt, col) ? sqlite3_column_decltype(stmt, col) : "");
  if (Pos("INT", decl) > 0) return TFieldType::ftInteger;
  if (Pos("REAL", decl) > 0 || Pos("FLOA", decl) > 0 || Pos("DOUB", decl) > 0) return TFieldType::ftFloat;
  if (Pos("CHAR", decl) > 0 || Pos("TEXT", decl) > 0 || Pos("CLOB", decl) > 0) return TFieldType::ftString;
  if (Pos("BLOB", decl) > 0) return TFieldType::ftBlob;
  return TFieldType::ftUnknown;
}

TFieldType ColumnType(sqlite3_stmt* stmt, int col, int firstValueType) {
  if (TFieldType t = DeclaredType(stmt, col); t != TFieldType::ftUnknown) return t;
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
      return Variant(HostDatabaseMarkedGBK(std::string_view(p, size_t(sqlite3_column_bytes(stmt, col)))));
    }
  }
}

}  // namespace

Variant TProcCall::Param(std::string_view name) const {
  for (size_t i = 0; i < ParamNames.size() && i < ParamValues.size(); ++i)
    if (SameText(ParamNames[i], name)) return ParamValues[i];
  return Variant::Null();
}

THostDatabase::THostDatabase() = default;

THostDatabase::~THostDatabase() {
  FinalizeStatements();
  if (FDb) sqlite3_close(FDb);
}

void THostDatabase::FinalizeStatements() {
  for (auto& [sql, stmt] : FStatements) sqlite3_finalize(stmt);
  FStatements.clear();
}

void THostDatabase::Open(const std::string& fileNameUtf8) {
  OpenUnstepped(fileNameUtf8);
  try {
    StepSchema();
  } catch (const Exception& e) {
    FinalizeStatements();
    sqlite3_close(FDb);
    FDb = nullptr;
    throw EHostDatabaseError(Format("Cannot open the host database \"%s\": %s", {UTF8ToGBK(fileNameUtf8), e.Message()}));
  }
}

void THostDatabase::OpenUnstepped(const std::string& fileNameUtf8) {
  sqlite3* db = nullptr;
  // The host runs on one thread: the connection needs no mutex, which
  // SQLite would otherwise take for every value a row hands out.
  int rc = sqlite3_open_v2(fileNameUtf8.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    String reason = db ? UTF8ToGBK(sqlite3_errmsg(db)) : String("out of memory");
    sqlite3_close(db);
    throw EHostDatabaseError(Format("Cannot open the host database \"%s\": %s", {UTF8ToGBK(fileNameUtf8), reason}));
  }
  // Another host on the same file is waited for, as a host waits for its
  // server, rather than failing at once; what holds it is named when the
  // wait runs out (Fail).
  sqlite3_busy_timeout(db, FBusyTimeoutMs);
  // A commit syncs once: the write-ahead log is synced at each commit
  // (synchronous FULL keeps it durable) and copied into the file at
  // checkpoints, where the rollback journal synced four times a commit.
  // The log (-wal, -shm beside the file) is folded back into the file when
  // the last connection closes. A private database keeps its memory journal.
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"}) {
    if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) == SQLITE_OK) continue;
    try {
      Fail(db, "Cannot open the host database \"" + UTF8ToGBK(fileNameUtf8) + "\"");
    } catch (...) {
      sqlite3_close(db);
      throw;
    }
  }
  FinalizeStatements();
  if (FDb) sqlite3_close(FDb);
  FDb = db;
}

void THostDatabase::SetBusyTimeout(int milliseconds) {
  FBusyTimeoutMs = milliseconds;
  if (FDb) sqlite3_busy_timeout(FDb, milliseconds);
}

String THostDatabase::AccountName() const {
  const char* file = FDb ? sqlite3_db_filename(FDb, "main") : nullptr;
  return file ? UTF8ToGBK(file) : String();
}

Integer THostDatabase::SchemaVersion() { return Query("PRAGMA user_version").Records.at(0).at(0).AsInteger(); }

bool THostDatabase::HasTable(const String& table) {
  return Query("select count(*) from sqlite_master where type = 'table' and name = ?1 collate nocase", {Variant(table)})
             .Records.at(0)
             .at(0)
             .AsInteger() > 0;
}

bool THostDatabase::HasColumn(const String& table, const String& column) {
  return Query("select count(*) from pragma_table_info(?1) where name = ?2 collate nocase",
               {Variant(table), Variant(column)})
             .Records.at(0)
             .at(0)
             .AsInteger() > 0;
}

void THostDatabase::RollbackQuietly() { sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr); }

void THostDatabase::StepSchema() {
  const auto& steps = HostSchemaSteps();
  Integer version = SchemaVersion();
  // The first hosts kept no version: their tables are version 1.
  if (version == 0 && HasTable("RetailBillIndex")) version = 1;
  if (version < 0 || version > Integer(steps.size()))
    throw EHostDatabaseError(Format("its schema version %d is newer than this host knows (%d)",
                                    {version, Integer(steps.size())}));
  for (Integer v = version; v < Integer(steps.size()); ++v) {
    try {
      InTransaction([&] {
        steps[size_t(v)](*this);
        Execute("PRAGMA user_version = " + IntToStr(v + 1));
      });
    } catch (const Exception& e) {
      throw EHostDatabaseError(Format("schema step %d failed: %s", {v + 1, e.Message()}));
    }
  }
}

sqlite3_stmt* THostDatabase::PrepareQuery(const String& sql, size_t AArgCount, sqlite3_stmt*& AOwned) {
  AOwned = nullptr;
  if (!FDb) throw EHostDatabaseError("The host database is not open");
  // A query the host asks again (a procedure per grid row) keeps its
  // prepared statement, found by the text it was asked with so that a
  // repeat converts nothing; it is reset, not finalised, when done.
  auto cached = FStatements.find(sql);
  if (cached != FStatements.end() && !sqlite3_stmt_busy(cached->second)) {
    // The previous call's values go unless this call binds every parameter.
    if (AArgCount < size_t(sqlite3_bind_parameter_count(cached->second))) sqlite3_clear_bindings(cached->second);
    return cached->second;
  }
  const String utf8 = GBKToUTF8(sql);
  TStmt fresh;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(FDb, utf8.c_str(), int(utf8.size()), &fresh.P, &tail) != SQLITE_OK) Fail(FDb, "SQL error");
  if (!fresh.P) throw EHostDatabaseError("SQL error: no statement");
  // A query is one statement: whatever follows it (a second statement
  // smuggled in through a value) is refused, not silently dropped.
  for (const char* rest = tail; rest && *rest;) {
    TStmt next;
    const char* after = nullptr;
    if (sqlite3_prepare_v2(FDb, rest, -1, &next.P, &after) != SQLITE_OK || next.P)
      throw EHostDatabaseError("SQL error: text after the statement: " + UTF8ToGBK(rest));
    rest = after;
  }
  sqlite3_stmt* stmt = fresh.P;
  fresh.P = nullptr;
  if (cached == FStatements.end() && FStatements.size() < 128 && sqlite3_stmt_readonly(stmt)) {
    FStatements.emplace(sql, stmt);
    return stmt;
  }
  AOwned = stmt;
  return stmt;
}

namespace {

// Ends the use of a query's statement: a kept one is reset for the next
// call, one of the caller's own is finalised.
struct TQueryStmt {
  sqlite3_stmt* P = nullptr;
  sqlite3_stmt* Owned = nullptr;
  ~TQueryStmt() {
    if (Owned) sqlite3_finalize(Owned);
    else if (P) sqlite3_reset(P);
  }
};

}  // namespace

Variant THostDatabase::QueryValue(const String& sql, const std::vector<Variant>& args) {
  TQueryStmt stmt;
  stmt.P = PrepareQuery(sql, args.size(), stmt.Owned);
  Bind(FDb, stmt.P, args);
  const int rc = sqlite3_step(stmt.P);
  if (rc == SQLITE_ROW) return sqlite3_column_count(stmt.P) > 0 ? ColumnValue(stmt.P, 0) : Variant::Null();
  if (rc != SQLITE_DONE) Fail(FDb, "SQL error");
  return Variant::Null();
}

TDataPacket THostDatabase::Query(const String& sql, const std::vector<Variant>& args) {
  TQueryStmt stmt;
  stmt.P = PrepareQuery(sql, args.size(), stmt.Owned);
  Bind(FDb, stmt.P, args);
  int cols = sqlite3_column_count(stmt.P);
  TDataPacket p;
  std::vector<int> firstTypes(size_t(cols), SQLITE_NULL);
  int rc;
  while ((rc = sqlite3_step(stmt.P)) == SQLITE_ROW) {
    std::vector<Variant> rec;
    rec.reserve(size_t(cols));
    for (int c = 0; c < cols; ++c) {
      if (firstTypes[size_t(c)] == SQLITE_NULL) firstTypes[size_t(c)] = sqlite3_column_type(stmt.P, c);
      rec.push_back(ColumnValue(stmt.P, c));
    }
    p.Records.push_back(std::move(rec));
  }
  if (rc != SQLITE_DONE) Fail(FDb, "SQL error");
  for (int c = 0; c < cols; ++c) {
    TPacketField f;
    f.Name = UTF8ToGBKPerCharacter(sqlite3_column_name(stmt.P, c));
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

TUtf8ToGbk::TUtf8ToGbk() : FCd(iconv_open("GBK", "UTF-8")) {}

TUtf8ToGbk::~TUtf8ToGbk() {
  if (FCd != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(FCd));
}

namespace {

// GBK of each BMP code point, looked up through iconv once per code point
// and process: 0 not yet asked, 0xFFFF none; a one-byte code below 0x100.
uint16_t gHostGbkOf[0x10000];

uint16_t HostGbkLookUp(void* cd, uint32_t cp) {
  char in[3], out[4];
  size_t inLen;
  if (cp < 0x800) {
    in[0] = char(0xC0 | (cp >> 6));
    in[1] = char(0x80 | (cp & 0x3F));
    inLen = 2;
  } else {
    in[0] = char(0xE0 | (cp >> 12));
    in[1] = char(0x80 | ((cp >> 6) & 0x3F));
    in[2] = char(0x80 | (cp & 0x3F));
    inLen = 3;
  }
  char* ip = in;
  char* op = out;
  size_t inLeft = inLen, outLeft = sizeof out;
  auto h = static_cast<iconv_t>(cd);
  iconv(h, nullptr, nullptr, nullptr, nullptr);
  if (iconv(h, &ip, &inLeft, &op, &outLeft) == size_t(-1) || inLeft != 0) return 0xFFFF;
  const size_t n = sizeof out - outLeft;
  const auto b0 = static_cast<unsigned char>(out[0]), b1 = static_cast<unsigned char>(out[1]);
  if (n == 1 && b0 >= 0x80) return b0;
  if (n == 2 && b0 >= 0x81 && b0 <= 0xFE) return uint16_t((b0 << 8) | b1);
  return 0xFFFF;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// Character by character through the table; false for anything the table
// cannot say (malformed UTF-8, code points beyond the BMP, characters GBK
// lacks), which the careful converter then handles.
bool TUtf8ToGbk::Quick(const char* p, size_t n, String& out) {
  if (FCd == reinterpret_cast<void*>(-1)) return false;
  out.resize(n);
  char* o = out.data();
  size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x80) {
      *o++ = char(c);
      ++i;
      continue;
    }
    uint32_t cp;
    size_t len;
    if ((c & 0xE0) == 0xC0 && i + 1 < n && IsContinuation(p[i + 1])) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(p[i + 1]) & 0x3Fu);
      len = 2;
      if (cp < 0x80) return false;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < n && IsContinuation(p[i + 1]) && IsContinuation(p[i + 2])) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(p[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(p[i + 2]) & 0x3Fu);
      len = 3;
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    } else {
      return false;
    }
    uint16_t g = gHostGbkOf[cp];
    if (g == 0) g = gHostGbkOf[cp] = HostGbkLookUp(FCd, cp);
    if (g == 0xFFFF) return false;
    if (g < 0x100) {
      *o++ = char(g);
    } else {
      *o++ = char(g >> 8);
      *o++ = char(g & 0xFF);
    }
    i += len;
  }
  out.resize(size_t(o - out.data()));
  return true;
}

std::string_view TUtf8ToGbk::View(const char* p, size_t n, String& scratch) {
  size_t i = 0;
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  if (i == n) return std::string_view(p, n);
  Convert(p, n, scratch);
  return scratch;
}

void TUtf8ToGbk::Convert(const char* p, size_t n, String& out) {
  size_t i = 0;
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  if (i == n) {
    out.assign(p, n);
    return;
  }
  if (Quick(p, n, out)) return;
  if (FCd == reinterpret_cast<void*>(-1)) {
    out = HostDatabaseMarkedGBK(std::string_view(p, n));
    return;
  }
  // GBK never takes more bytes than UTF-8 for the same text.
  out.resize(n);
  char* in = const_cast<char*>(p);
  size_t inLeft = n, outLeft = n;
  char* o = out.data();
  auto cd = static_cast<iconv_t>(FCd);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
    out = HostDatabaseMarkedGBK(std::string_view(p, n));
    return;
  }
  out.resize(n - outLeft);
}

void THostDatabase::QueryInto(const String& sql, const std::vector<Variant>& args, TRowFill& fill,
                              std::span<const TResultType> types) {
  TQueryStmt stmt;
  stmt.P = PrepareQuery(sql, args.size(), stmt.Owned);
  Bind(FDb, stmt.P, args);
  const int cols = sqlite3_column_count(stmt.P);
  if (!types.empty() && types.size() != size_t(cols))
    throw EHostDatabaseError(Format("The query has %d columns for %d declared", {Int64(cols), Int64(types.size())}));
  std::vector<TPacketField> fields(static_cast<size_t>(cols));
  for (int c = 0; c < cols; ++c) {
    TPacketField& f = fields[size_t(c)];
    if (!types.empty()) {
      f.Name = types[size_t(c)].Name;
      f.DataType = types[size_t(c)].Type;
    } else {
      f.Name = UTF8ToGBKPerCharacter(sqlite3_column_name(stmt.P, c));
      // A declared type now; a column without one takes its first value's.
      f.DataType = DeclaredType(stmt.P, c);
    }
  }
  fill.Begin(fields);
  TUtf8ToGbk gbk;
  String text;
  auto textOf = [&](int c) -> std::string_view {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt.P, c));
    return gbk.View(p ? p : "", size_t(sqlite3_column_bytes(stmt.P, c)), text);
  };
  int rc;
  while ((rc = sqlite3_step(stmt.P)) == SQLITE_ROW) {
    for (int c = 0; c < cols; ++c) {
      const int kind = sqlite3_column_type(stmt.P, c);
      if (kind == SQLITE_NULL) {
        fill.Null();
        continue;
      }
      const TFieldType want = types.empty() ? TFieldType::ftUnknown : types[size_t(c)].Type;
      switch (want) {
        case TFieldType::ftInteger:
          if (kind == SQLITE_INTEGER) fill.Int(sqlite3_column_int64(stmt.P, c));
          else fill.Int(int32_t(std::lround(ColumnValue(stmt.P, c).AsDouble())));
          continue;
        case TFieldType::ftFloat:
          if (kind == SQLITE_FLOAT) fill.Float(sqlite3_column_double(stmt.P, c));
          else fill.Float(ColumnValue(stmt.P, c).AsDouble());
          continue;
        case TFieldType::ftString:
          if (kind == SQLITE_TEXT) fill.Text(textOf(c));
          else fill.Text(VarToStr(ColumnValue(stmt.P, c)));
          continue;
        default: break;
      }
      switch (kind) {
        case SQLITE_INTEGER: fill.Int(sqlite3_column_int64(stmt.P, c)); break;
        case SQLITE_FLOAT: fill.Float(sqlite3_column_double(stmt.P, c)); break;
        case SQLITE_TEXT: fill.Text(textOf(c)); break;
        default: fill.Value(ColumnValue(stmt.P, c)); break;
      }
    }
    fill.EndRow();
  }
  if (rc != SQLITE_DONE) Fail(FDb, "SQL error");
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

void THostDatabase::RegisterProc(const String& name, TStoredProc proc) {
  FProcs[UpperCase(name)] = {proc, {}};
  ++FProcGeneration;
}

void THostDatabase::RegisterProc(const String& name, TStoredProc proc, std::vector<String> paramNames) {
  FProcs[UpperCase(name)] = {proc, std::move(paramNames)};
  ++FProcGeneration;
}

bool THostDatabase::HasProc(const String& name) const { return FProcs.count(UpperCase(name)) != 0; }

std::vector<String> THostDatabase::ProcParamNames(const String& name) const {
  auto it = FProcs.find(UpperCase(name));
  return it == FProcs.end() ? std::vector<String>() : it->second.ParamNames;
}

const std::vector<String>* THostDatabase::FindProcParamNames(const String& name) const {
  auto it = FProcs.find(UpperCase(name));
  return it == FProcs.end() ? nullptr : &it->second.ParamNames;
}

Integer THostDatabase::RunProc(const String& name, TProcCall& call) {
  auto it = FProcs.find(UpperCase(name));
  if (it == FProcs.end()) throw EHostDatabaseError(Format("Unknown stored procedure %s", {name}));
  if (call.ParamNames.size() != call.ParamValues.size())
    throw EHostDatabaseError(Format("Stored procedure %s: %d parameter names for %d values",
                                    {name, Int64(call.ParamNames.size()), Int64(call.ParamValues.size())}));
  return it->second.Proc(*this, call);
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
  RegisterServiceProcs(db);
  RegisterBillsProcs(db);
  RegisterInsuranceProcs(db);
}
