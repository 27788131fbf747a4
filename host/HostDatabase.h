// The host stand-in's database: an embedded SQLite file with the tables the
// plug-in's host procedures read, created with a little demo data on first
// use, and the host's stored procedures as C++ functions registered by name.
//
// SQLite keeps UTF-8; the plug-in's texts are GBK. Texts are converted at
// this class's edges: SQL and parameter texts in, result texts out, so the
// data packets it builds hold GBK strings like the original host's. File
// names given to Open are the file system's own (UTF-8).
//
// The schema carries its version in PRAGMA user_version. Open brings an
// older database forward one step at a time (HostSchema.h), each step in a
// transaction of its own, so a database made by an older host keeps its
// data and gains the newer tables and columns; a database newer than this
// host is refused untouched.
//
// Several hosts may work on one file, as on one server: the file keeps a
// write-ahead log (-wal and -shm beside it while it is open; the last
// connection to close folds the log back, so a closed file stands alone),
// each commit is synced once, and a statement waits up to
// kHostBusyTimeoutMs for another host's write before it fails naming the
// process that holds the file.
//
// Failures (SQL errors, an unknown procedure, a database that cannot be
// opened) raise EHostDatabaseError with SQLite's reason.
#pragma once

#include <map>
#include <span>
#include <vector>

#include "platform/db/Packets.h"
#include "platform/rtl/SysUtils.h"

struct sqlite3;
struct sqlite3_stmt;

KELO_EXCEPTION(EHostDatabaseError, Exception);

class THostDatabase;

// One call of a stored procedure: its named arguments in, its result set
// and output parameters out.
struct TProcCall {
  std::vector<String> ParamNames;
  std::vector<Variant> ParamValues;
  TDataPacket Result;
  std::vector<TPacketParam> Output;
  // Where the caller wants the result set's rows when it gives a fill (a
  // packet being written, a client dataset being filled): a procedure
  // that streams its rows there (THostDatabase::QueryInto) sets Streamed
  // and leaves Result empty; any other fills Result.
  TRowFill* Rows = nullptr;
  bool Streamed = false;

  // The argument of that name (ignoring ASCII case); Null when absent.
  Variant Param(std::string_view name) const;
};

// A stored procedure: fills the call's result and output, answers its
// return value.
using TStoredProc = Integer (*)(THostDatabase& db, TProcCall& call);

// UTF-8 to GBK for many short texts: plain ASCII is copied, the rest goes
// through one iconv descriptor kept for the converter's life (a text GBK
// cannot hold through the careful converter, which replaces what it
// cannot convert).
class TUtf8ToGbk {
 public:
  TUtf8ToGbk();
  ~TUtf8ToGbk();
  TUtf8ToGbk(const TUtf8ToGbk&) = delete;
  TUtf8ToGbk& operator=(const TUtf8ToGbk&) = delete;
  void Convert(const char* p, size_t n, String& out);
  // The text as GBK: itself when it is plain ASCII, else converted into
  // scratch.
  std::string_view View(const char* p, size_t n, String& scratch);

 private:
  bool Quick(const char* p, size_t n, String& out);
  void* FCd;
};

// A column of a result whose type the caller fixes (a procedure's result
// declares its columns, also when it has no rows).
struct TResultType {
  String Name;
  TFieldType Type = TFieldType::ftUnknown;  // ftInteger, ftFloat or ftString
};

class THostDatabase {
 public:
  THostDatabase();
  ~THostDatabase();
  THostDatabase(const THostDatabase&) = delete;
  THostDatabase& operator=(const THostDatabase&) = delete;

  // Opens (creating when missing) the database file; ":memory:" for a
  // private one, and steps its schema up to the newest version (creating
  // the tables and demo data of every step it lacks). On failure the
  // database is closed and keeps what it had before the failing step.
  void Open(const std::string& fileNameUtf8);
  bool IsOpen() const { return FDb != nullptr; }
  // Opens the file as it is, without stepping its schema (to inspect or
  // repair a database that Open refuses).
  void OpenUnstepped(const std::string& fileNameUtf8);
  // How long a statement waits for another connection that holds the
  // file (another host on the same database) before it fails naming the
  // holder; kHostBusyTimeoutMs unless a test shortens it.
  static constexpr int kHostBusyTimeoutMs = 10000;
  void SetBusyTimeout(int milliseconds);
  // PRAGMA user_version.
  Integer SchemaVersion();
  // The database's name as the host's account: the full name (GBK) of its
  // file, empty for a private one.
  String AccountName() const;
  // The underlying connection, for readers that stream rows themselves.
  sqlite3* Handle() const { return FDb; }
  // True when the table, or the table's column, exists (names ignore case).
  bool HasTable(const String& table);
  bool HasColumn(const String& table, const String& column);

  // Runs AWork between BEGIN and COMMIT; rolls back and re-raises when it
  // raises.
  template <class F>
  void InTransaction(F&& AWork) {
    Execute("BEGIN IMMEDIATE");
    try {
      AWork();
      Execute("COMMIT");
    } catch (...) {
      RollbackQuietly();
      throw;
    }
  }

  // Runs a query; every value as the platform's variant, texts GBK.
  // Positional parameters (?1, ?2, ...) take args in order.
  TDataPacket Query(const String& sql, const std::vector<Variant>& args = {});
  // The same query's rows handed to a fill as SQLite steps through them,
  // nothing kept in between. Without types each column is typed as Query
  // types it; with types (one per column) the columns take those names
  // and types, and a value of another kind is converted: to an integer
  // by rounding, to a float, or to its text.
  void QueryInto(const String& sql, const std::vector<Variant>& args, TRowFill& fill,
                 std::span<const TResultType> types = {});
  // The first column of the first row; Null when there is no row.
  Variant QueryValue(const String& sql, const std::vector<Variant>& args = {});
  // Runs statements; answers the number of changed rows of the last one.
  Integer Execute(const String& sql, const std::vector<Variant>& args = {});

  void RegisterProc(const String& name, TStoredProc proc);
  // The same with the parameter names in order, so that a call by position
  // (ProcParamNames) can name its arguments.
  void RegisterProc(const String& name, TStoredProc proc, std::vector<String> paramNames);
  bool HasProc(const String& name) const;
  // The registered parameter names of a procedure; empty when none were
  // given or the procedure is unknown.
  std::vector<String> ProcParamNames(const String& name) const;
  // The same without a copy; null for an unknown procedure. Valid until
  // the procedure is registered again.
  const std::vector<String>* FindProcParamNames(const String& name) const;
  // Raises for an unknown procedure.
  Integer RunProc(const String& name, TProcCall& call);
  // Counts registrations: a caller that checked names against a
  // procedure's parameters may keep the answer while it is unchanged.
  Integer ProcGeneration() const { return FProcGeneration; }

 private:
  void StepSchema();
  void RollbackQuietly();
  void FinalizeStatements();
  // The statement for a query, prepared once per text while it is not in
  // use, ready for AArgCount values; AOwned receives a statement the
  // caller must finalise.
  sqlite3_stmt* PrepareQuery(const String& sql, size_t AArgCount, sqlite3_stmt*& AOwned);

  struct TProcEntry {
    TStoredProc Proc = nullptr;
    std::vector<String> ParamNames;
  };
  sqlite3* FDb = nullptr;
  int FBusyTimeoutMs = kHostBusyTimeoutMs;
  std::map<String, TProcEntry> FProcs;  // by upper-cased name
  Integer FProcGeneration = 0;
  std::map<String, sqlite3_stmt*, std::less<>> FStatements;  // read-only queries by their GBK text
};

// The host's procedures over the demo tables.
void RegisterHostProcs(THostDatabase& db);
