// The data controller's pipeline against SQLite and against a plain sort,
// in one run. One million records of an integer, a float, a GBK string and
// a date are loaded through a provider that walks prepared arrays; then the
// controller filters with a three-condition criteria (a number greater
// than, a BETWEEN, a LIKE "%rin%"), sorts by the string and then the float,
// groups by one field and computes a footer sum and count. SQLite does the
// same work in an in-memory database: prepared inserts in one transaction,
// the WHERE, the ORDER BY, a GROUP BY with SUM/COUNT and the total SUM and
// COUNT. Beside them, std::stable_sort of the filtered (string, float) keys
// with the controller's collation compare.
//
// Then the incremental work beside the full pass it replaces: a value set
// on one record (the deferred refresh re-judges and re-places it), and
// criteria changes (every record re-judged, the last sort's order kept; a
// change that admits records the sort never saw sorts those alone, once).
//
// First the pipeline and SQLite once each from the heap as the process has
// it (printed, not judged: fresh pages cost a fault each, often more than
// the work). Then the heap is grown by 1 GB and kept, and the pipeline,
// SQLite and the raw sort are each timed in three rounds, the best of
// each step counting. Printed: each step's time, SQLite's time for the
// same step, and the ratios the targets are stated in, on the grown heap
// (pipeline / SQLite at most 0.6, the footer at most twice SQLite's SUM
// and COUNT statement, pipeline / raw sort at most 3), filter rows per
// second against SQLite's WHERE, the heap the load takes a record, and
// the closing line.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/uvqVariant.h"
#include "griddata/bench/ArrayController.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "griddata/uvqDbHelper.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Encoding.h"

namespace {

constexpr int kRecords = 1000000;
// Each step of the pipeline and of SQLite is timed in this many rounds and
// the best counts: a step timed once swings 1.5-2x on a busy machine.
constexpr int kRounds = 3;

struct Source : TBenchColumns {
  std::vector<String> NameUtf8;

  Source() {
    TBenchRandom next;
    const char* words[] = {"rin", "string", "Karin", "ring", "blue", "fig", "spring", "oak"};
    for (int i = 0; i < kRecords; ++i) {
      Id.push_back(int32_t(next() % 2000));
      Amount.push_back(double(next() % 100000000) / 100.0);
      String name;
      int chars = 1 + int(next() % 3);
      // Level-one Chinese characters (rows 0xB0-0xD6), all of which have
      // a UTF-8 form for SQLite.
      for (int c = 0; c < chars; ++c) {
        name += char(0xB0 + next() % 0x27);
        name += char(0xA1 + next() % 0x5E);
      }
      name += words[next() % 8];
      name += std::to_string(next() % 1000);
      NameUtf8.push_back(GBKToUTF8(name));
      Name.push_back(std::move(name));
      Day.push_back(36526 + double(next() % 3650));
    }
  }
};

struct TColumn : TObject {};

// Runs one step and the posted work it leaves (deferred summaries).
template <class F>
double Step(F f) {
  double t = NowMs();
  f();
  ProcessPostedMessages();
  return NowMs() - t;
}

sqlite3* gDb = nullptr;

double Sql(const char* sql) {
  double t = NowMs();
  sqlite3_stmt* st;
  sqlite3_prepare_v2(gDb, sql, -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
  }
  sqlite3_finalize(st);
  return NowMs() - t;
}

// The statement's head, the filter's WHERE, then its tail.
[[gnu::noinline]] String SqlWhere(const char* AHead, const char* ATail) {
  String sql = AHead;
  sql += " WHERE id > 500 AND amount BETWEEN 1000.0 AND 800000.0 AND name LIKE '%rin%'";
  sql += ATail;
  return sql;
}

void SetCriteria(TvqCustomDataController* c, Integer idLimit) {
  TvqDataFilterCriteria* f = c->Filter();
  Variant between;
  VarBetweenArrayCreate(Variant(1000.0), Variant(800000.0), between);
  f->BeginUpdate();
  f->Clear();
  f->AddItem(nullptr, c->Fields()->Items(0), TvqFilterOperatorKind::foGreater, Variant(idLimit), "");
  f->AddItem(nullptr, c->Fields()->Items(1), TvqFilterOperatorKind::foBetween, between, "");
  f->AddItem(nullptr, c->Fields()->Items(2), TvqFilterOperatorKind::foLike, Variant("%rin%"), "");
  f->SetActive(true);
  f->EndUpdate();
}

void Line(const char* what, double ours, double ref, const char* refName) {
  std::printf("%-44s %10.1f ms   %-12s %10.1f ms   ratio %.2f\n", what, ours, refName, ref, ref > 0 ? ours / ref : 0);
}

}  // namespace

int main() {
  TBenchUnits units;
  {
    std::printf("preparing %d records...\n", kRecords);
    Source source;
    gBenchColumns = &source;
    TOwned<TArrayController> c(Create<TArrayController>(nullptr));
    std::vector<TOwned<TColumn>> columns;
    const std::pair<const char*, TFieldType> fields[] = {{"ID", TFieldType::ftInteger},
                                                        {"Amount", TFieldType::ftFloat},
                                                        {"Name", TFieldType::ftString},
                                                        {"Day", TFieldType::ftDate}};
    auto AddColumns = [&] {
      for (auto& [name, type] : fields) {
        columns.push_back(MakeOwned<TColumn>());
        TvqCustomDataField* f = c->AddColumn(columns.back().get());
        f->SetFieldName(name);
        f->SetFieldType(type);
      }
    };
    AddColumns();

    // One round of the pipeline on a fresh controller (the controller
    // stays for the steps below), and one of SQLite into a fresh database.
    struct TSteps {
      double Load = 0, Filter = 0, Sort = 0, Group = 0, Footer = 0;
      double Pipeline() const { return Load + Filter + Sort + Group + Footer; }
      void KeepBest(const TSteps& t, bool first) {
        Load = first ? t.Load : std::min(Load, t.Load);
        Filter = first ? t.Filter : std::min(Filter, t.Filter);
        Sort = first ? t.Sort : std::min(Sort, t.Sort);
        Group = first ? t.Group : std::min(Group, t.Group);
        Footer = first ? t.Footer : std::min(Footer, t.Footer);
      }
    };
    double bytes = 0;
    Integer filtered = 0;
    Variant sum, count;
    bool firstController = true;
    auto PipelineRound = [&](bool measureBytes) {
      if (!firstController) {
        c.reset();
        columns.clear();
        c.reset(Create<TArrayController>(nullptr));
        AddColumns();
      }
      firstController = false;
      TSteps t;
      TBenchHeap heap;
      t.Load = Step([&] {
        c->Provider()->SetActiveChanging(true);
        c->Provider()->ActiveChanged(true);
        c->Provider()->SetActiveChanging(false);
      });
      if (measureBytes) bytes = heap.PerRecord(kRecords);
      t.Filter = Step([&] { SetCriteria(c.get(), 500); });
      filtered = c->GetRowCount();
      t.Sort = Step([&] {
        c->BeginUpdate();
        c->ChangeSorting(c->Fields()->Items(2), TvqDataSortOrder::soAscending);
        c->ChangeSorting(c->Fields()->Items(1), TvqDataSortOrder::soAscending);
        c->EndUpdate();
      });
      t.Group = Step([&] { c->ChangeGrouping(c->Fields()->Items(3), 0); });
      t.Footer = Step([&] {
        TvqCustomDataField* amount = c->Fields()->Items(1);
        amount->GetFooterSummary(TvqSummaryKind::skSum);
        amount->GetFooterSummary(TvqSummaryKind::skCount);
        ProcessPostedMessages();
        sum = amount->GetFooterSummaryValue(TvqSummaryKind::skSum);
        count = amount->GetFooterSummaryValue(TvqSummaryKind::skCount);
      });
      return t;
    };

    Integer sqlCount = 0;
    const String qFilter = SqlWhere("SELECT count(*) FROM t", "");
    const String qSort = SqlWhere("SELECT id FROM t", " ORDER BY name, amount");
    const String qGroup = SqlWhere("SELECT day, sum(amount), count(*) FROM t", " GROUP BY day ORDER BY day");
    const String qFooter = SqlWhere("SELECT sum(amount), count(*) FROM t", "");
    auto SqliteRound = [&] {
      TSteps t;
      sqlite3_open(":memory:", &gDb);
      sqlite3_exec(gDb, "CREATE TABLE t(id INTEGER, amount REAL, name TEXT, day REAL)", nullptr, nullptr, nullptr);
      double t0 = NowMs();
      sqlite3_exec(gDb, "BEGIN", nullptr, nullptr, nullptr);
      sqlite3_stmt* st;
      sqlite3_prepare_v2(gDb, "INSERT INTO t VALUES(?,?,?,?)", -1, &st, nullptr);
      for (int i = 0; i < kRecords; ++i) {
        sqlite3_bind_int(st, 1, source.Id[size_t(i)]);
        sqlite3_bind_double(st, 2, source.Amount[size_t(i)]);
        sqlite3_bind_text(st, 3, source.NameUtf8[size_t(i)].c_str(), int(source.NameUtf8[size_t(i)].size()),
                          SQLITE_STATIC);
        sqlite3_bind_double(st, 4, source.Day[size_t(i)]);
        sqlite3_step(st);
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
      sqlite3_exec(gDb, "COMMIT", nullptr, nullptr, nullptr);
      t.Load = NowMs() - t0;
      t.Filter = Sql(qFilter.c_str());
      t.Sort = Sql(qSort.c_str());
      t.Group = Sql(qGroup.c_str());
      t.Footer = Sql(qFooter.c_str());
      sqlite3_stmt* cs;
      sqlite3_prepare_v2(gDb, qFilter.c_str(), -1, &cs, nullptr);
      sqlite3_step(cs);
      sqlCount = sqlite3_column_int(cs, 0);
      sqlite3_finalize(cs);
      sqlite3_close(gDb);
      return t;
    };
    // The ORDER BY runs the WHERE again: its own share is what it adds.
    auto SqlitePipeline = [](const TSteps& t) {
      return t.Load + t.Filter + std::max(0.0, t.Sort - t.Filter) + std::max(0.0, t.Group - t.Filter) +
             std::max(0.0, t.Footer - t.Filter);
    };

    // ---- from the heap as a process has it: one round each ----
    // Both sides take their fresh pages as they come, each after the
    // other's pages went back (the heap trimmed between them).
    malloc_trim(0);
    const TSteps plainOurs = PipelineRound(false);
    c.reset();
    columns.clear();
    malloc_trim(0);
    const TSteps plainSql = SqliteRound();
    malloc_trim(0);

    // ---- best of kRounds each, on a heap grown once beforehand ----
    // The last round's controller stays for the steps below.
    BenchGrowHeapOnce(1024);
    TSteps ours, sql;
    for (int round = 0; round < kRounds; ++round) ours.KeepBest(PipelineRound(round == 0), round == 0);
    for (int round = 0; round < kRounds; ++round) sql.KeepBest(SqliteRound(), round == 0);
    const double load = ours.Load, filter = ours.Filter, sort = ours.Sort, group = ours.Group, footer = ours.Footer;
    const double pipeline = ours.Pipeline();
    const double sqlLoad = sql.Load, sqlFilter = sql.Filter, sqlSort = sql.Sort, sqlGroup = sql.Group,
                 sqlFooter = sql.Footer;
    const double sqlPipeline = SqlitePipeline(sql);

    // ---- the raw sort ----
    struct Key {
      const String* Name;
      double Amount;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(filtered));
    // The same input the controller sorted: the filtered records in
    // storage order.
    for (Integer r = 0; r < kRecords; ++r)
      if (c->GetFilteredIndexByRecordIndex(r) >= 0) keys.push_back({&source.Name[size_t(r)], source.Amount[size_t(r)]});
    const std::vector<Key> keys0 = keys;
    auto byNameAmount = [](const Key& a, const Key& b) {
      int x = AnsiCompareStr(*a.Name, *b.Name);
      if (x != 0) return x < 0;
      return a.Amount < b.Amount;
    };
    double t = NowMs();
    std::stable_sort(keys.begin(), keys.end(), byNameAmount);
    double rawSort = NowMs() - t;
    for (int round = 1; round < kRounds; ++round) {
      std::vector<Key> again = keys0;
      t = NowMs();
      std::stable_sort(again.begin(), again.end(), byNameAmount);
      rawSort = std::min(rawSort, NowMs() - t);
    }

    std::printf("\n%d records, %d pass the filter (SQLite: %d); footer sum %.2f, count %d\n\n", kRecords, filtered,
                sqlCount, sum.IsNull() ? 0.0 : sum.AsDouble(), count.IsNull() ? 0 : count.AsInteger());
    std::printf("from the heap as the process had it, one round each:\n");
    Line("pipeline, ordinary heap", plainOurs.Pipeline(), SqlitePipeline(plainSql), "SQLite");
    Line("load, ordinary heap", plainOurs.Load, plainSql.Load, "SQLite");
    std::printf("on a heap of 1 GB grown beforehand, best of %d rounds each:\n", kRounds);
    Line("load", load, sqlLoad, "SQLite");
    Line("filter (three conditions)", filter, sqlFilter, "SQLite");
    Line("sort by the string, then the float", sort, std::max(0.0, sqlSort - sqlFilter), "SQLite");
    Line("group by one field", group, std::max(0.0, sqlGroup - sqlFilter), "SQLite");
    Line("footer sum and count", footer, std::max(0.0, sqlFooter - sqlFilter), "SQLite");
    Line("pipeline", pipeline, sqlPipeline, "SQLite");
    Line("pipeline against the raw sort", pipeline, rawSort, "stable_sort");
    std::printf("filter rate: %.1fM rows/s; SQLite's WHERE %.1fM rows/s\n", kRecords / filter / 1000.0,
                kRecords / sqlFilter / 1000.0);
    Line("footer against SQLite's SUM and COUNT", footer, sqlFooter, "SQLite");
    PrintBytesPerRecord("load", bytes);
    std::printf("\n");

    // ---- incremental work beside the full pass ----
    c->ChangeGrouping(c->Fields()->Items(3), -1);
    ProcessPostedMessages();
    double full = Step([&] { c->Refresh(); });
    double one = Step([&] {
      Variant v(String("黄河spring7"));
      c->SetValue(c->GetFilteredRecordIndex(filtered / 2), 2, v);
    });
    double narrow = Step([&] { SetCriteria(c.get(), 600); });
    double widen = Step([&] { SetCriteria(c.get(), 400); });
    double widenAgain = Step([&] { SetCriteria(c.get(), 450); });
    Line("value set on one record", one, full, "full pass");
    Line("criteria narrowed (id > 600)", narrow, full, "full pass");
    Line("criteria widened past the sort (id > 400)", widen, full, "full pass");
    Line("criteria changed within known order", widenAgain, full, "full pass");
    // The footer follows a value set on one record: it costs that record.
    TvqCustomDataField* amount = c->Fields()->Items(1);
    double followed = Step([&] {
      Variant v(123.45);
      c->SetValue(c->GetFilteredRecordIndex(filtered / 3), 1, v);
      sum = amount->GetFooterSummaryValue(TvqSummaryKind::skSum);
    });
    Line("footer after a value set on one record", followed, footer, "footer");
    TBenchTargets targets;
    targets.Holds("the filter passes what SQLite's WHERE passes", filtered == sqlCount);
    targets.Holds("the footer counts what passes", !count.IsNull() && count.AsInteger() == sqlCount);
    targets.AtMost("pipeline / SQLite, heap grown beforehand", pipeline / sqlPipeline, 0.6);
    targets.AtMost("footer / SQLite's SUM, heap grown beforehand", footer / sqlFooter, 2.0);
    targets.AtMost("pipeline / raw sort, heap grown beforehand", pipeline / rawSort, 3.0);
    targets.AtMost("footer after one value set / whole footer", footer > 0 ? followed / footer : 0, 0.1);
    targets.Finish();
    c.reset();
    gBenchColumns = nullptr;
  }
  return 0;
}
