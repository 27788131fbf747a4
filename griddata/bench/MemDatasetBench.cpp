// The in-memory dataset against SQLite on the same work: one million
// records of an integer, a float, a GBK string and a date; append them,
// sort by the string and then by the float, build a per-field index on the
// string, locate 10,000 keys through it. SQLite runs the same steps in an
// in-memory database (prepared inserts in one transaction, ORDER BY walked
// to the last row, CREATE INDEX, indexed lookups). Each figure is printed
// with SQLite's time for the same step and the ratio (ours / SQLite); then
// the heap the append takes a record, the target (append at most 0.6 of
// SQLite's inserts) and the closing line.
//
// Both sides compare the same bytes the same way: SQLite holds the GBK
// texts as they are and its name column uses the program's collation
// (registered as "GBK"), so its ORDER BY, index and lookups call the same
// compare the dataset's order stands for. Both float sorts start from the
// string order. A dataset Locate also moves the cursor to the record found;
// SQLite's lookup reads the whole row it found.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <vector>

#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "griddata/uvqMemDataset.h"
#include "platform/rtl/Collation.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kLookups = 10000;

struct Row {
  int32_t Id;
  double Amount;
  String Name;  // GBK
  TDateTime Day;
};

int CompareGBK(void*, int n1, const void* p1, int n2, const void* p2) {
  return AnsiCompareStr(std::string_view(static_cast<const char*>(p1), size_t(n1)),
                        std::string_view(static_cast<const char*>(p2), size_t(n2)));
}

struct World {
  std::vector<Row> Rows;
  TOwned<TvqMemDataset> Ds;
  sqlite3* Db = nullptr;

  World() {
    TBenchRandom next;
    Rows.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      Row r;
      r.Id = int32_t(next() % 2000000000);
      r.Amount = double(next() % 100000000) / 100.0;
      // Two to six GBK Chinese characters, then a number: mostly distinct.
      int chars = 2 + int(next() % 5);
      for (int c = 0; c < chars; ++c) {
        r.Name += char(0xB0 + next() % 0x48);
        r.Name += char(0xA1 + next() % 0x5E);
      }
      r.Name += std::to_string(next() % 1000);
      r.Day = 36526 + double(next() % 9000);
      Rows.push_back(std::move(r));
    }
    Ds = MakeOwned<TvqMemDataset>(nullptr);
    Ds->FieldDefs().Add("ID", TFieldType::ftInteger);
    Ds->FieldDefs().Add("Amount", TFieldType::ftFloat);
    Ds->FieldDefs().Add("Name", TFieldType::ftString, 20);
    Ds->FieldDefs().Add("Day", TFieldType::ftDate);
    Ds->CreateDataset();
    sqlite3_open(":memory:", &Db);
    sqlite3_create_collation_v2(Db, "GBK", SQLITE_UTF8, nullptr, &CompareGBK, nullptr);
    sqlite3_exec(Db, "CREATE TABLE t(id INTEGER, amount REAL, name TEXT COLLATE GBK, day REAL)", nullptr, nullptr,
                 nullptr);
  }
  ~World() { sqlite3_close(Db); }

  double Sql(const char* sql) {
    double t = NowMs();
    sqlite3_stmt* st;
    sqlite3_prepare_v2(Db, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    return NowMs() - t;
  }
};

World* gWorld = nullptr;
double gAppendRatio = -1;
// Whether each side's lookups found every key: the closing line's checks.
bool gKeysFound = false, gSqlKeysFound = false;
double gAppendBytes = 0;

void Report(benchmark::State& state, const char* stage, double oursMs, double sqliteMs) {
  state.counters["sqlite_ms"] = sqliteMs;
  state.counters["ratio"] = sqliteMs > 0 ? oursMs / sqliteMs : 0;
  state.SetLabel(stage);
}

void BM_Append(benchmark::State& state) {
  World& w = *gWorld;
  double ours = 0;
  for (auto _ : state) {
    TBenchHeap heap;
    double t = NowMs();
    TvqMemDataset& ds = *w.Ds;
    TField* id = ds.FieldByName("ID");
    TField* amount = ds.FieldByName("Amount");
    TField* name = ds.FieldByName("Name");
    TField* day = ds.FieldByName("Day");
    ds.DisableControls();
    for (const Row& r : w.Rows) {
      ds.Append();
      id->SetAsInteger(r.Id);
      amount->SetAsFloat(r.Amount);
      name->SetAsString(r.Name);
      day->SetAsDateTime(r.Day);
      ds.Post();
    }
    ds.EnableControls();
    ours = NowMs() - t;
    gAppendBytes = heap.PerRecord(w.Rows.size());
  }
  double t = NowMs();
  sqlite3_exec(w.Db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st;
  sqlite3_prepare_v2(w.Db, "INSERT INTO t VALUES(?,?,?,?)", -1, &st, nullptr);
  for (const Row& r : w.Rows) {
    sqlite3_bind_int(st, 1, r.Id);
    sqlite3_bind_double(st, 2, r.Amount);
    sqlite3_bind_text(st, 3, r.Name.c_str(), int(r.Name.size()), SQLITE_STATIC);
    sqlite3_bind_double(st, 4, r.Day);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(w.Db, "COMMIT", nullptr, nullptr, nullptr);
  const double sqlite = NowMs() - t;
  gAppendRatio = sqlite > 0 ? ours / sqlite : 0;
  Report(state, "append 1,000,000 records", ours, sqlite);
}

// Sorts the dataset by one field; SQLite answers the same ORDER BY.
void SortBench(benchmark::State& state, const char* field, const char* label, const char* sql) {
  World& w = *gWorld;
  double ours = 0;
  for (auto _ : state) {
    double t = NowMs();
    w.Ds->SetSortedField(field);
    ours = NowMs() - t;
  }
  Report(state, label, ours, w.Sql(sql));
}

void BM_SortByString(benchmark::State& state) {
  SortBench(state, "Name", "sort by the string", "SELECT id FROM t ORDER BY name");
}

// The dataset is in string order now; SQLite sorts a copy of the table
// made in that order.
void BM_SortByFloat(benchmark::State& state) {
  sqlite3_exec(gWorld->Db, "CREATE TABLE t_byname AS SELECT * FROM t ORDER BY name", nullptr, nullptr, nullptr);
  SortBench(state, "Amount", "sort by the float", "SELECT id FROM t_byname ORDER BY amount");
  sqlite3_exec(gWorld->Db, "DROP TABLE t_byname", nullptr, nullptr, nullptr);
}

void BM_BuildIndex(benchmark::State& state) {
  World& w = *gWorld;
  double ours = 0;
  for (auto _ : state) {
    double t = NowMs();
    TvqMemIndex* idx = w.Ds->Indexes()->Add();
    idx->SetFieldName("Name");
    idx->Prepare();
    ours = NowMs() - t;
  }
  Report(state, "build an index on the string", ours, w.Sql("CREATE INDEX ix_name ON t(name)"));
}

void BM_Locate(benchmark::State& state) {
  World& w = *gWorld;
  double ours = 0;
  int found = 0;
  for (auto _ : state) {
    double t = NowMs();
    for (int i = 0; i < kLookups; ++i)
      found += w.Ds->Locate("Name", Variant(w.Rows[size_t(i) * 97 % kRecords].Name), {}) ? 1 : 0;
    ours = NowMs() - t;
  }
  gKeysFound = found == kLookups;
  if (!gKeysFound) state.SkipWithError("a key was not found");
  double t = NowMs();
  sqlite3_stmt* st;
  sqlite3_prepare_v2(w.Db, "SELECT id, amount, name, day FROM t WHERE name = ? LIMIT 1", -1, &st, nullptr);
  int sqlFound = 0;
  for (int i = 0; i < kLookups; ++i) {
    const String& key = w.Rows[size_t(i) * 97 % kRecords].Name;
    sqlite3_bind_text(st, 1, key.c_str(), int(key.size()), SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) {
      ++sqlFound;
      benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
      benchmark::DoNotOptimize(sqlite3_column_double(st, 1));
      benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
      benchmark::DoNotOptimize(sqlite3_column_double(st, 3));
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  gSqlKeysFound = sqlFound == kLookups;
  if (!gSqlKeysFound) state.SkipWithError("SQLite did not find a key");
  Report(state, "locate 10,000 keys", ours, NowMs() - t);
}

}  // namespace

BENCHMARK(BM_Append)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByString)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByFloat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildIndex)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Locate)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const int rc = RunWorldBenchmarks(argc, argv, gWorld);
  if (rc != 0) return rc;
  TBenchTargets targets;
  targets.Holds("the dataset's Locate finds every key", gKeysFound);
  targets.Holds("SQLite's lookup finds every key", gSqlKeysFound);
  targets.Holds("the append was measured", gAppendRatio >= 0);
  if (gAppendRatio >= 0) {
    PrintBytesPerRecord("append", gAppendBytes);
    targets.AtMost("append / SQLite's inserts", gAppendRatio, 0.6);
  }
  targets.Finish();
  return 0;
}
