// The host stand-in's database: an embedded SQLite file with the tables the
// plug-in's host procedures read, created with a little demo data on first
// use, and the host's stored procedures as C++ functions registered by name.
//
// SQLite keeps UTF-8; the plug-in's texts are GBK. Texts are converted at
// this class's edges: SQL and parameter texts in, result texts out, so the
// data packets it builds hold GBK strings like the original host's. File
// names given to Open are the file system's own (UTF-8).
//
// Failures (SQL errors, an unknown procedure, a database that cannot be
// opened) raise EHostDatabaseError with SQLite's reason.
#pragma once

#include <map>
#include <vector>

#include "platform/db/Packets.h"
#include "platform/rtl/SysUtils.h"

struct sqlite3;

KELO_EXCEPTION(EHostDatabaseError, Exception);

class THostDatabase;

// One call of a stored procedure: its named arguments in, its result set
// and output parameters out.
struct TProcCall {
  std::vector<String> ParamNames;
  std::vector<Variant> ParamValues;
  TDataPacket Result;
  std::vector<TPacketParam> Output;

  // The argument of that name (ignoring ASCII case); Null when absent.
  Variant Param(std::string_view name) const;
};

// A stored procedure: fills the call's result and output, answers its
// return value.
using TStoredProc = Integer (*)(THostDatabase& db, TProcCall& call);

class THostDatabase {
 public:
  THostDatabase();
  ~THostDatabase();
  THostDatabase(const THostDatabase&) = delete;
  THostDatabase& operator=(const THostDatabase&) = delete;

  // Opens (creating when missing) the database file; ":memory:" for a
  // private one. Creates the tables and demo data when they are not there.
  void Open(const std::string& fileNameUtf8);
  bool IsOpen() const { return FDb != nullptr; }

  // Runs a query; every value as the platform's variant, texts GBK.
  // Positional parameters (?1, ?2, ...) take args in order.
  TDataPacket Query(const String& sql, const std::vector<Variant>& args = {});
  // Runs statements; answers the number of changed rows of the last one.
  Integer Execute(const String& sql, const std::vector<Variant>& args = {});

  void RegisterProc(const String& name, TStoredProc proc);
  bool HasProc(const String& name) const;
  // Raises for an unknown procedure.
  Integer RunProc(const String& name, TProcCall& call);

 private:
  void CreateDemoData();

  sqlite3* FDb = nullptr;
  std::map<String, TStoredProc> FProcs;  // by upper-cased name
};

// The host's procedures over the demo tables.
void RegisterHostProcs(THostDatabase& db);
