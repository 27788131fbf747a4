// The pivot engine against SQLite on a million line rows.
//
// Rows: typeids of three levels (20, 400 and 20,000 classes, five
// characters a level), 2,000 GBK buyers, dates over two years, six bill
// types, a quantity and an amount in cents; sorted by typeid, as the
// business grid sorts before it groups. The engine reads them through
// OnLoadFBSource over arrays, as it reads a grid's cells; SQLite holds the
// same rows in a :memory: table (loaded untimed) and answers each run with
// one statement whose every result column is read. Each pair's results are
// compared before anything is timed; each time is the best of three.
//
// Printed per run: engine and SQLite milliseconds, their ratio and the
// result's bytes per record; the ratio and the comparison are judged as
// targets, and the run ends with the closing line. A pair whose results
// differ is not timed.
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkGFunc.h"
#include "bizcontrols/rkdatasetplus.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "griddata/uvqMemDataset.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

constexpr Integer kRows = 1000000;
constexpr int kBuyers = 2000;
constexpr int kDays = 730;
const Integer kVchtypes[] = {11, 34, 45, 6, 9, 150};

struct TBenchRows {
  std::vector<String> Ids;
  std::vector<uint16_t> Buyer;
  std::vector<uint16_t> Day;
  std::vector<Integer> Vch;
  std::vector<Integer> Qty;
  std::vector<Integer> Total;  // cents
  std::vector<String> BuyerNames;
  std::vector<String> DayTexts;
};

TBenchRows MakeRows() {
  TBenchRows r;
  TBenchRandom rnd;
  for (int b = 0; b < kBuyers; ++b) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d", b + 1);
    r.BuyerNames.push_back(String(b % 3 == 0 ? "同仁堂药房" : b % 3 == 1 ? "康复医院" : "客户") + buf);
  }
  const double first = EncodeDate(2023, 1, 1);
  for (int d = 0; d < kDays; ++d) r.DayTexts.push_back(DayText(first + d));
  r.Ids.reserve(kRows);
  char id[40];  // room for any Integer the format could print
  for (Integer i = 0; i < kRows; ++i) {
    const Integer leaf = i / 50;  // 20,000 leaves of 50 rows
    std::snprintf(id, sizeof id, "%05d%05d%05d", leaf / 1000 + 1, (leaf / 50) % 20 + 1, leaf % 50 + 1);
    r.Ids.emplace_back(id);
    r.Buyer.push_back(uint16_t(rnd() % kBuyers));
    r.Day.push_back(uint16_t(rnd() % kDays));
    r.Vch.push_back(kVchtypes[rnd() % 6]);
    r.Qty.push_back(Integer(rnd() % 100 + 1));
    r.Total.push_back(Integer(rnd() % 99901 + 100));
  }
  return r;
}

// The grid: basics typeid, buyer, date, bill type; numbers quantity,
// amount; no colour tags.
struct TBenchGrid : TObject {
  const TBenchRows* R = nullptr;
  std::vector<int> Columns;  // by basic index: 0 typeid, 1 buyer, 2 date, 3 bill type
  std::vector<int> NumberColumns;  // by number index: 0 quantity, 1 amount
  void Load(TObject*, Integer AIndex, Integer ARow, bool AIsBasic, bool AIsColor, Variant& AValue) {
    const size_t r = size_t(ARow - 1);
    if (AIsColor) {
      AValue = Variant::Null();
    } else if (AIsBasic) {
      switch (Columns[size_t(AIndex)]) {
        case 0: AValue = R->Ids[r]; break;
        case 1: AValue = R->BuyerNames[R->Buyer[r]]; break;
        case 2: AValue = R->DayTexts[R->Day[r]]; break;
        default: AValue = R->Vch[r]; break;
      }
    } else {
      AValue = NumberColumns[size_t(AIndex)] == 0 ? R->Qty[r] : R->Total[r];
    }
  }
};

// ---- SQLite ----------------------------------------------------------------------

void Check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

sqlite3* LoadSqlite(const TBenchRows& r) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(":memory:", &db), db, "open");
  Check(sqlite3_exec(db,
                     "CREATE TABLE t(typeid TEXT, buyer TEXT, date TEXT, month TEXT, vchtype INTEGER, qty INTEGER, "
                     "total INTEGER)",
                     nullptr, nullptr, nullptr),
        db, "create");
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?)", -1, &st, nullptr), db, "prepare");
  for (Integer i = 0; i < kRows; ++i) {
    const String& day = r.DayTexts[r.Day[size_t(i)]];
    const String& buyer = r.BuyerNames[r.Buyer[size_t(i)]];
    sqlite3_bind_text(st, 1, r.Ids[size_t(i)].data(), int(r.Ids[size_t(i)].size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, buyer.data(), int(buyer.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 3, day.data(), int(day.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 4, day.data(), 7, SQLITE_STATIC);
    sqlite3_bind_int(st, 5, r.Vch[size_t(i)]);
    sqlite3_bind_int(st, 6, r.Qty[size_t(i)]);
    sqlite3_bind_int(st, 7, r.Total[size_t(i)]);
    Check(sqlite3_step(st), db, "insert");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  return db;
}

// A result row as texts (NULL as "~"), numbers printed as integers.
using TRow = std::vector<String>;

String CellText(sqlite3_stmt* st, int c) {
  switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL: return "~";
    case SQLITE_INTEGER: return IntToStr(Int64(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT: return IntToStr(Int64(std::llround(sqlite3_column_double(st, c))));
    default: return String(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
  }
}

// Runs a statement; with AKeep its rows are returned as texts, else every
// column is only read (the timed form).
std::vector<TRow> Query(sqlite3* db, const String& sql, bool AKeep, size_t& ACount) {
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "prepare");
  std::vector<TRow> rows;
  ACount = 0;
  const int n = sqlite3_column_count(st);
  volatile int64_t sink = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++ACount;
    if (AKeep) {
      TRow row;
      for (int c = 0; c < n; ++c) row.push_back(CellText(st, c));
      rows.push_back(std::move(row));
      continue;
    }
    for (int c = 0; c < n; ++c) {
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: sink = sink + sqlite3_column_int64(st, c); break;
        case SQLITE_FLOAT: sink = sink + int64_t(sqlite3_column_double(st, c)); break;
        case SQLITE_NULL: break;
        default: sink = sink + int64_t(sqlite3_column_bytes(st, c)) + int64_t(*sqlite3_column_text(st, c)); break;
      }
    }
  }
  Check(rc, db, "step");
  sqlite3_finalize(st);
  return rows;
}

// ---- the engine's side -----------------------------------------------------------

struct TEngineRun {
  TFenBuZhuMode Mode = TFenBuZhuMode::dpHeBinBiao;
  bool Tree = false;
  TFenLevel Level = TFenLevel::flAllYeZi;
  std::vector<String> Basics;
  std::vector<String> Numbers;
  String FenZhu, FenBu;
  TDateSectionData* Dates = nullptr;
};

// The result's records as texts in field order (NULL "~"), numbers printed
// as integers.
std::vector<TRow> DestRows(TvqMemDataset* ds, const std::vector<String>& AFields) {
  std::vector<TRow> rows;
  std::vector<TField*> fields;
  for (const String& f : AFields) fields.push_back(ds->FieldByName(f));
  for (ds->First(); !ds->Eof(); ds->Next()) {
    TRow row;
    for (TField* f : fields) {
      if (f->IsNull())
        row.push_back("~");
      else if (f->DataType() == TFieldType::ftFloat)
        row.push_back(IntToStr(Int64(std::llround(f->AsFloat()))));
      else
        row.push_back(f->AsString());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

class TBench {
 public:
  TBench() : R(MakeRows()) {
    Grid.R = &R;
    Db = LoadSqlite(R);
    Plus = MakeOwned<TDataSetPlus>();
    for (int m = 0; m < 24; ++m) {
      const Word year = Word(2023 + m / 12), month = Word(m % 12 + 1);
      const double a = EncodeDate(year, month, 1);
      const double b = EncodeDate(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1) - 1;
      Months.Add(IntToStr(year) + "年" + IntToStr(month) + "月", DayText(a), DayText(b));
    }
    for (int d = 0; d < kDays; ++d) Days.Add("第" + IntToStr(d + 1) + "天", R.DayTexts[size_t(d)], R.DayTexts[size_t(d)]);
  }
  ~TBench() { sqlite3_close(Db); }

  // One engine run into a fresh result; milliseconds.
  double Engine(const TEngineRun& run, Integer APage = -1) {
    Dest = MakeOwned<TvqMemDataset>();
    TDataSetPlus* p = Plus.get();
    p->FieldsBasic->Clear();
    p->FieldsNumber->Clear();
    p->FieldsSum->Clear();
    Grid.Columns.clear();
    for (auto& b : run.Basics) {
      p->FieldsBasic->Add(b);
      Grid.Columns.push_back(b == "typeid" ? 0 : b == "buyer" ? 1 : b == "date" ? 2 : 3);
    }
    Grid.NumberColumns.clear();
    for (auto& n : run.Numbers) {
      Grid.NumberColumns.push_back(n == "qty" ? 0 : 1);
      p->FieldsNumber->Add(n);
      p->FieldsSum->Add(n);
    }
    p->DataSetPlusMode = run.Mode;
    p->UseTreeCoalition = run.Tree;
    p->FenLevel = run.Level;
    p->FenZhuField = run.FenZhu;
    p->FenBuField = run.FenBu;
    p->SetFenFieldType(run.Dates ? TFenFieldType::ftDate : TFenFieldType::ftBasic);
    p->DateSectionData = run.Dates;
    p->BasicType = TBasicType::btPtype;
    p->DataSourceMode = TDataSourceMode::smGrid;
    p->OnLoadFBSource = TLoadFBSourceEvent(&Grid, &TBenchGrid::Load);
    p->SourceDataCount = kRows;
    p->DataSetDest = Dest.get();
    if (APage >= 0) p->SetPageIndex(APage);
    const double t0 = NowMs();
    p->DoPlus();
    return NowMs() - t0;
  }
  double Sql(const String& sql, size_t& count) {
    const double t0 = NowMs();
    Query(Db, sql, false, count);
    return NowMs() - t0;
  }

  // Compares, then times best of three each way, and prints one line.
  void Pair(const char* name, const TEngineRun& run, const String& sql, const std::vector<String>& fields,
            double target, bool byFirstColumn = false, Integer APage = -1, Integer AFirstPage = -1) {
    auto prepare = [&] {
      if (AFirstPage >= 0) Engine(run, AFirstPage);
    };
    prepare();
    Engine(run, APage);
    std::vector<TRow> mine = DestRows(Dest.get(), fields);
    size_t count = 0;
    std::vector<TRow> theirs = Query(Db, sql, true, count);
    if (byFirstColumn) {
      std::sort(mine.begin(), mine.end());
      std::sort(theirs.begin(), theirs.end());
    }
    Targets.Holds(String(name) + ": engine and SQLite give the same rows", mine == theirs);
    if (mine != theirs) {
      std::printf("%s: engine %zu rows, SQLite %zu rows\n", name, mine.size(), theirs.size());
      for (size_t i = 0; i < std::min(mine.size(), theirs.size()); ++i)
        if (mine[i] != theirs[i]) {
          String a, b;
          for (auto& s : mine[i]) a += s + "|";
          for (auto& s : theirs[i]) b += s + "|";
          std::printf("  row %zu: engine %s\n          SQLite %s\n", i, a.c_str(), b.c_str());
          break;
        }
      return;
    }
    double best = 1e300, bestSql = 1e300;
    for (int k = 0; k < 3; ++k) {
      prepare();
      best = std::min(best, Engine(run, APage));
      bestSql = std::min(bestSql, Sql(sql, count));
    }
    const double ratio = best / bestSql;
    std::printf("%-34s %9zu rows  engine %8.1f ms  SQLite %8.1f ms  ratio %.2f  %d bytes/record\n", name, count,
                best, bestSql, ratio, Dest->Data()->ValuesSize());
    Targets.AtMost(String(name) + ", engine / SQLite", ratio, target);
  }

  TBenchRows R;
  TBenchGrid Grid;
  sqlite3* Db = nullptr;
  TOwned<TDataSetPlus> Plus;
  TOwned<TvqMemDataset> Dest;
  TDateSectionData Months;
  TDateSectionData Days;
};

String PivotSql(TDateSectionData& ASections, Integer AFrom, Integer ATo, const char* AColumn) {
  String sql = "SELECT buyer";
  for (Integer i = AFrom; i <= ATo; ++i) {
    const String v = String(AColumn) == "month" ? ASections.SectionStartDate(i).substr(0, 7) : ASections.SectionStartDate(i);
    sql += ", SUM(CASE WHEN " + String(AColumn) + " = '" + v + "' THEN total END)";
  }
  return sql + ", SUM(total) FROM t GROUP BY buyer";
}

void Run() {
  TBench b;
  const std::vector<String> all = {"typeid", "buyer", "date", "vchtype"};
  const std::vector<String> nums = {"qty", "total"};

  TEngineRun merge{TFenBuZhuMode::dpHeBinBiao, false, TFenLevel::flTwo, all, nums, "typeid", "", nullptr};
  b.Pair("merge at level 2", merge,
         "SELECT substr(typeid,1,10) k, SUM(qty), SUM(total) FROM t GROUP BY substr(typeid,1,10)",
         {"typeid", "qty", "total"}, 0.5);

  TEngineRun group{TFenBuZhuMode::dpFenZhuBiao, false, TFenLevel::flOne, all, nums, "typeid", "", nullptr};
  b.Pair("grouping at level 1", group,
         "SELECT typeid, buyer, date, vchtype, qty, total, tag FROM ("
         "SELECT substr(typeid,1,5) g, rowid r, 0 s, typeid, buyer, date, vchtype, qty, total, NULL tag FROM t "
         "UNION ALL SELECT substr(typeid,1,5), 0, 1, substr(typeid,1,5) || '小计', NULL, NULL, NULL, SUM(qty), "
         "SUM(total), 'True' FROM t GROUP BY substr(typeid,1,5)) ORDER BY g, s, r",
         {"typeid", "buyer", "date", "vchtype", "qty", "total", "rowtag"}, 1.0);

  TEngineRun tree{TFenBuZhuMode::dpHeBinBiao, true, TFenLevel::flOne, all, nums, "typeid", "", nullptr};
  b.Pair("tree merge", tree,
         "SELECT substr(typeid,1,5) k, SUM(qty), SUM(total) FROM t GROUP BY k UNION ALL "
         "SELECT substr(typeid,1,10) k, SUM(qty), SUM(total) FROM t GROUP BY k UNION ALL "
         "SELECT substr(typeid,1,15) k, SUM(qty), SUM(total) FROM t GROUP BY k ORDER BY k",
         {"typeid", "qty", "total"}, 0.5);

  // Distributions: fields total + "a" + category index, as TypeIDToRec
  // numbers them.
  auto pivotFields = [&](Integer from, Integer to, TDateSectionData& s) {
    std::vector<String> f = {"buyer"};
    for (Integer i = from; i <= to; ++i) f.push_back("totala" + IntToStr(b.Plus->TypeIDToRec()->IndexOf(s.SectionCaption(i))));
    f.push_back("totala" + IntToStr(b.Plus->TypeIDToRec()->IndexOf("TOTAL")));
    return f;
  };
  TEngineRun month{TFenBuZhuMode::dpFenBuBiao, false, TFenLevel::flAllYeZi, {"buyer", "date"}, {"total"}, "", "date",
                   &b.Months};
  b.Engine(month, 0);
  b.Pair("distribution by month per buyer", month, PivotSql(b.Months, 0, 23, "month"), pivotFields(0, 23, b.Months),
         0.25, true, 0);

  TEngineRun day{TFenBuZhuMode::dpFenBuBiao, false, TFenLevel::flAllYeZi, {"buyer", "date"}, {"total"}, "", "date",
                 &b.Days};
  b.Engine(day, 0);
  b.Pair("distribution by day, page 1", day, PivotSql(b.Days, 0, 49, "date"), pivotFields(0, 49, b.Days), 0.25, true,
         0);
  b.Pair("distribution by day, page 15", day, PivotSql(b.Days, 700, 729, "date"), pivotFields(700, 729, b.Days), 0.25,
         true, 15, 0);
}

}  // namespace

int main() {
  TBenchUnits units;
  BGFuncs = new TrkBasicGFunctions();
  Run();
  FreeObject(BGFuncs);
  BGFuncs = nullptr;
  return Targets.Finish();
}
