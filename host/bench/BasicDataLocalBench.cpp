// The host's master-data cache against SQLite on the same file: 100,000
// products (GBK names, two class levels) loaded into the cache, then
// 100,000 random look-ups by typeid, by rec and by user code, each beside
// the prepared SQLite query that answers the same question through the
// table's index, and the load beside one plain scan of the table.
//
// Targets: by typeid and by code at most 0.25x SQLite's time, by rec at
// most 0.1x, the load at most 1.5x the scan, and at most 300 bytes of heap
// a cached record, every product cached. The last line is "targets met",
// or "targets missed:" and their names (the look-ups inside one read
// transaction are printed for comparison only, with no target).
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "host/HostBasicDataLocal.h"
#include "host/HostDatabase.h"
#include "host/HostServices.h"
#include "host/bench/BenchSupport.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"

using namespace kelobench;

namespace {

constexpr int kProducts = 100000;
constexpr int kLookups = 100000;
constexpr int kRounds = 3;
// The load and its scan run more often: a busy machine's noise otherwise
// decides their ratio.
constexpr int kLoadRounds = 7;

struct TRandom {
  uint64_t Seed = 88172645463325252ull;
  uint64_t operator()() {
    Seed ^= Seed << 13;
    Seed ^= Seed >> 7;
    Seed ^= Seed << 17;
    return Seed;
  }
};

struct TStmt {
  sqlite3_stmt* P = nullptr;
  TStmt(sqlite3* db, const char* sql) { Check(sqlite3_prepare_v2(db, sql, -1, &P, nullptr), db, sql); }
  ~TStmt() { sqlite3_finalize(P); }
};

// Products under two class levels: 10 classes of 10 subclasses each.
void AddProducts(THostDatabase& db) {
  sqlite3* h = db.Handle();
  const char* names[] = {"阿莫西林胶囊", "板蓝根颗粒", "复方甘草片", "维生素C片", "布洛芬缓释胶囊",
                         "感冒灵颗粒", "头孢克肟分散片", "藿香正气水", "六味地黄丸", "云南白药气雾剂"};
  const char* forms[] = {"0.25g*24粒", "10g*20袋", "100片", "0.1g*100片", "0.3g*20粒"};
  std::vector<std::string> utf8Names, utf8Forms;
  for (const char* n : names) utf8Names.push_back(GBKToUTF8(n));
  for (const char* f : forms) utf8Forms.push_back(GBKToUTF8(f));
  std::string className = GBKToUTF8("药品分类"), subName = GBKToUTF8("药品子类");
  Check(sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr), h, "begin");
  int rec = int(db.Query("select max(rec) from ptype").Records[0][0].AsInteger());
  TStmt ins(h, "insert into ptype(typeid, rec, parid, usercode, FullName, Name, Standard, Unit) "
               "values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  auto add = [&](const std::string& id, const std::string& par, const std::string& code, const std::string& full,
                 const std::string& name, const std::string& standard, const std::string& unit) {
    sqlite3_bind_text(ins.P, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins.P, 2, ++rec);
    sqlite3_bind_text(ins.P, 3, par.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins.P, 4, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins.P, 5, full.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins.P, 6, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins.P, 7, standard.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins.P, 8, unit.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(ins.P), h, "insert");
    sqlite3_reset(ins.P);
  };
  char buf[64];
  int product = 0;
  std::string box = GBKToUTF8("盒");
  for (int c = 0; c < 10; ++c) {
    std::snprintf(buf, sizeof buf, "%05d", 10 + c);
    std::string cls = buf;
    add(cls, "00000", "C" + cls, className + std::to_string(c), className + std::to_string(c), "", "");
    for (int s = 0; s < 10; ++s) {
      std::snprintf(buf, sizeof buf, "%05d", s + 1);
      std::string sub = cls + buf;
      add(sub, cls, "S" + sub, subName + std::to_string(c * 10 + s), subName, "", "");
      for (int p = 0; p < kProducts / 100; ++p, ++product) {
        std::snprintf(buf, sizeof buf, "%05d", p + 1);
        std::string id = sub + buf;
        std::snprintf(buf, sizeof buf, "P%06d", product);
        const std::string& name = utf8Names[size_t(product % 10)];
        const std::string& form = utf8Forms[size_t(product % 5)];
        add(id, sub, buf, name + " " + form + " " + std::to_string(product), name, form, box);
      }
    }
  }
  Check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h, "commit");
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

double Line(const char* what, double ours, const char* refName, double ref) {
  const double ratio = ref > 0 ? ours / ref : 0;
  std::printf("%-30s %8.1f ms   %-34s %8.1f ms   ratio %5.3f\n", what, ours, refName, ref, ratio);
  return ratio;
}

}  // namespace

int main() {
  HostProgramInitialize();
  GrowHeapOnce();
  int rc = 0;
  String file = GetTempDir() + "/BasicDataLocalBench_" + IntToStr(Integer(::getpid())) + ".db";
  DeleteFile(file);
  {
    THostDatabase db;
    db.Open(GBKToUTF8(file));
    std::printf("preparing %d products...\n", kProducts);
    AddProducts(db);
    sqlite3* h = db.Handle();
    Integer total = db.Query("select count(*) from ptype").Records[0][0].AsInteger();

    auto owner = MakeOwned<TComponent>(nullptr);
    auto* fields = Create<THostBasicRecordAll>(owner.get(), db);
    fields->InitFieldData();
    auto* cache = Create<THostBasicDataLocal>(owner.get(), db);
    cache->SetBasicRecordAll_C(fields);

    // The load, and the memory the kind's cache holds after it.
    cache->LoadData(TBasicType::btPtype);
    cache->ClearByBasicType(TBasicType::btPtype);
    size_t before = HeapInUse();
    cache->LoadData(TBasicType::btPtype);
    size_t bytes = HeapInUse() - before;
    // Each round loads into an empty cache; emptying it is not timed.
    double load = 1e300;
    for (int i = 0; i < kLoadRounds; ++i) {
      cache->ClearByBasicType(TBasicType::btPtype);
      double t0 = NowMs();
      cache->LoadData(TBasicType::btPtype);
      load = std::min(load, NowMs() - t0);
    }
    size_t scanned = 0;
    double scan = Best(kLoadRounds, [&] {
      TStmt s(h, "select * from ptype");
      while (sqlite3_step(s.P) == SQLITE_ROW)
        for (int c = 0, n = sqlite3_column_count(s.P); c < n; ++c) {
          sqlite3_column_text(s.P, c);
          scanned += size_t(sqlite3_column_bytes(s.P, c));
        }
    });

    // The same random records for every kind of look-up.
    TDataPacket all = db.Query("select typeid, rec, usercode from ptype");
    TRandom rnd;
    std::vector<size_t> picks(kLookups);
    for (auto& p : picks) p = size_t(rnd() % all.Records.size());
    std::vector<String> ids, codes;
    std::vector<Integer> recs;
    for (size_t p : picks) {
      ids.push_back(all.Records[p][0].AsString());
      recs.push_back(all.Records[p][1].AsInteger());
      codes.push_back(all.Records[p][2].AsString());
    }

    size_t sink = 0;
    double byId = Best(kRounds, [&] {
      for (const String& id : ids)
        sink += cache->GetLocalValueClass(TBasicType::btPtype, id)->Value(TFieldsList::flPFullName).size();
    });
    double byRec = Best(kRounds, [&] {
      for (Integer r : recs)
        sink += cache->GetLocalValueClass(TBasicType::btPtype, r)->Value(TFieldsList::flPFullName).size();
    });
    double byCode = Best(kRounds, [&] {
      for (const String& code : codes) {
        Integer r = cache->GetRecByUserCode(TBasicType::btPtype, code);
        sink += cache->GetLocalValueClass(TBasicType::btPtype, r)->Value(TFieldsList::flPFullName).size();
      }
    });
    // As a host runs them: each query on its own (SQLite locks the file
    // for each), and, for comparison, all inside one read transaction.
    bool inTransaction = false;
    auto sqlText = [&](const char* sql, const std::vector<String>& keys) {
      return Best(kRounds, [&] {
        if (inTransaction) sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        TStmt s(h, sql);
        for (const String& k : keys) {
          sqlite3_bind_text(s.P, 1, k.data(), int(k.size()), SQLITE_STATIC);  // ASCII ids and codes
          if (sqlite3_step(s.P) == SQLITE_ROW) {
            sqlite3_column_text(s.P, 0);
            sink += size_t(sqlite3_column_bytes(s.P, 0));
          }
          sqlite3_reset(s.P);
        }
        if (inTransaction) sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
      });
    };
    double sqlId = sqlText("select FullName from ptype where typeid = ?1", ids);
    double sqlCode = sqlText("select FullName from ptype where usercode = ?1", codes);
    auto sqlRecs = [&] {
      return Best(kRounds, [&] {
      if (inTransaction) sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
      TStmt s(h, "select FullName from ptype where rec = ?1");
      for (Integer r : recs) {
        sqlite3_bind_int(s.P, 1, r);
        if (sqlite3_step(s.P) == SQLITE_ROW) {
          sqlite3_column_text(s.P, 0);
          sink += size_t(sqlite3_column_bytes(s.P, 0));
        }
        sqlite3_reset(s.P);
      }
      if (inTransaction) sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
      });
    };
    double sqlRec = sqlRecs();
    inTransaction = true;
    double txId = sqlText("select FullName from ptype where typeid = ?1", ids);
    double txCode = sqlText("select FullName from ptype where usercode = ?1", codes);
    double txRec = sqlRecs();

    std::printf("\n%d products in the table, %d cached; best of %d rounds; checksum %zu/%zu\n\n", int(total),
                int(cache->RecordCount(TBasicType::btPtype)), kRounds, sink, scanned);
    const double loadRatio = Line("LoadData(btPtype)", load, "SELECT * scan", scan);
    const double idRatio = Line("100,000 by typeid, Value", byId, "WHERE typeid=? (index)", sqlId);
    const double recRatio = Line("100,000 by rec, Value", byRec, "WHERE rec=? (index)", sqlRec);
    const double codeRatio = Line("100,000 by user code, Value", byCode, "WHERE usercode=? (index)", sqlCode);
    std::printf("\nthe same SQLite queries inside one read transaction (no file lock per query), for comparison:\n");
    Line("100,000 by typeid, Value", byId, "WHERE typeid=? in a transaction", txId);
    Line("100,000 by rec, Value", byRec, "WHERE rec=? in a transaction", txRec);
    Line("100,000 by user code, Value", byCode, "WHERE usercode=? in a transaction", txCode);
    const double perRecord = double(bytes) / double(cache->RecordCount(TBasicType::btPtype));
    std::printf("\ncache of the kind: %.1f MB\n\n", bytes / 1048576.0);
    const bool allCached = cache->RecordCount(TBasicType::btPtype) == total;
    if (!allCached) rc = 1;
    Targets.Holds("every product is cached", allCached);
    Targets.AtMost("LoadData / SELECT * scan", loadRatio, 1.5);
    Targets.AtMost("by typeid / SQLite's index", idRatio, 0.25);
    Targets.AtMost("by rec / SQLite's index", recRatio, 0.1);
    Targets.AtMost("by user code / SQLite's index", codeRatio, 0.25);
    Targets.AtMost("bytes per cached record", perRecord, 300);
    Targets.Finish();
  }
  DeleteFile(file);
  HostProgramFinalize();
  return rc;
}
