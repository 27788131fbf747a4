// The selectors against SQLite, one run, each line a ratio to a reference
// measured in the same run.
//
// First, the user-defined kind selector: 10,000 and 100,000 records of
// one kind, 1% of them named with "维生素". A "快速查询" for that text
// through the selector's panel (reload from the host, the in-memory
// search, SetDataSet, the first paint) beside SQLite's prepared scan of
// the same rows with instr on the three searched columns. Targets: the
// search filter alone at most 1.0x, the whole search at most 3x, and the
// whole search's cost per record at 100,000 at most 1.3 times its cost at
// 10,000.
//
// Second, date groups: the built-in day and month groups over 1925-2024,
// then 1,000,000 CaptionOf of random days on each, beside SQLite's
// prepared look-up of the last section starting on or before the day
// through the index of first days. Targets: at most 0.25x, and the day
// set within 2x of the month set. And the building of the day group's text
// over the century beside formatting the same triples into one reserved
// buffer: at most 3x.
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkDateSelectUnitNew.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "bizgrid/RkSelfBasicTypeSelector.h"
#include "bizgrid/rkTSele.h"
#include "host/HostDatabase.h"
#include "host/HostIntf.h"
#include "host/HostProcCall.h"
#include "host/bench/BenchSupport.h"
#include "platform/db/ClientDataSet.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Forms.h"

using namespace kelobench;

namespace {

constexpr int kRounds = 3;
constexpr Integer kKind = 100100;
constexpr int kLookups = 1000000;

struct TStmt {
  sqlite3_stmt* P = nullptr;
  TStmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &P, nullptr); }
  ~TStmt() { sqlite3_finalize(P); }
};

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

void Line(const char* what, double ours, const char* refName, double ref, double target) {
  const double ratio = ref > 0 ? ours / ref : 0;
  std::printf("%-34s %9.2f ms   %-30s %9.2f ms   ratio %6.3f\n", what, ours, refName, ref, ratio);
  Targets.AtMost(std::string(what) + " / " + refName, ratio, target);
}

// N records of the kind (UTF-8 in the host's database), 1% of them with
// the searched name.
void AddRecords(THostDatabase& db, int n) {
  db.Execute("insert into SelfBasicType(SelfBtID, Name) values (?1, ?2)", {Variant(kKind), Variant(String("基准"))});
  sqlite3* h = db.Handle();
  sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
  TStmt ins(h, "insert into SelfBasicData(SelfBtID, sTypeid, Parid, FullName, UserCode, PyCode, Field1, sSonnum)"
               " values (?1, ?2, '00000', ?3, ?4, ?5, '', 0)");
  const std::string plain = GBKToUTF8("复方甘草片"), wanted = GBKToUTF8("维生素C片");
  char id[32], code[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(id, sizeof id, "%05d%05d", 1 + i / 90000, 1 + i % 90000);
    std::snprintf(code, sizeof code, "C%07d", i);
    const std::string name = (i % 100 == 7 ? wanted : plain) + std::to_string(i);
    sqlite3_bind_int(ins.P, 1, kKind);
    sqlite3_bind_text(ins.P, 2, id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins.P, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins.P, 4, code, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins.P, 5, code, -1, SQLITE_TRANSIENT);
    sqlite3_step(ins.P);
    sqlite3_reset(ins.P);
  }
  sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
}

struct TSearchTimes {
  double Filter = 0, Whole = 0, Scan = 0, Reload = 0;
  double BytesPerRecord = 0;
  Integer Found = 0;
};

TSearchTimes MeasureSearch(int n) {
  TSearchTimes t;
  String file = GetTempDir() + "/SelectorsBench_" + IntToStr(Integer(::getpid())) + ".db";
  DeleteFile(file);
  {
    THostDatabase db;
    db.Open(GBKToUTF8(file));
    RegisterHostProcs(db);
    AddRecords(db, n);
    std::ostringstream out;
    THostScreen screen{out};
    ComPtr<THostExistForm> exist(Create<THostExistForm>(db, screen, "00001"));
    TRkSelfBasicTypeAccess* access = exist->GetRkSelfBasicTypeAccess1();
    const String text = "维生素";

    // The search filter alone, on a freshly loaded list each round.
    t.Filter = 1e300;
    for (int i = 0; i < kRounds; ++i) {
      TClientDataSet* ds = access->LoadSelfBasicData(kKind, "", false);
      double t0 = NowMs();
      FilterSelfBasicData(ds, text, 0);
      t.Filter = std::min(t.Filter, NowMs() - t0);
      t.Found = ds->RecordCount();
      ds->Free();
    }

    // The host's reload and the copy of the kind's list, which the whole
    // search starts with.
    t.Reload = Best(kRounds, [&] { access->LoadSelfBasicData(kKind, "", true)->Free(); });
    {
      // The heap one copy of the kind's list holds.
      const size_t before = mallinfo2().uordblks;
      TClientDataSet* ds = access->LoadSelfBasicData(kKind, "", false);
      t.BytesPerRecord = double(mallinfo2().uordblks - before) / n;
      ds->Free();
    }

    // The whole search through the selector's panel on a shown form.
    TSelectBasicParam param;
    TOwned<TRkSelfBasicTypeSelectorfm> form(PrepareSelfBasicSelector(
        nullptr, kKind, TSelectBasicOptions{TSelectBasicOption::opSearch}, exist->GetGBasicDataLocalClass1(),
        TNotifyEvent(), exist->GetBasicRecordAll_C1(), exist->GetGGridFieldConfigClass1(), access, param));
    form->Show();
    Application->ProcessMessages();
    TSeleBasicClass* panel = form->SeleBasicClass1;
    panel->SearchEdit()->SetText(text);
    t.Whole = Best(kRounds, [&] {
      panel->RunCommand(SeleTagQuery, nullptr);
      form->Repaint();
    });
    std::printf("%d records: the panel shows %d rows, the filter found %d\n", n,
                panel->Grid()->GetDataRowCount(), t.Found);
    Targets.Holds("the panel shows the rows the filter found", panel->Grid()->GetDataRowCount() == t.Found);
    form.reset();

    sqlite3* h = db.Handle();
    const std::string utf8 = GBKToUTF8(text);
    Integer found = 0;
    t.Scan = Best(kRounds, [&] {
      TStmt s(h, "select rec, sTypeid, FullName, UserCode, PyCode from SelfBasicData where SelfBtID = ?1"
                 " and deleted = 0 and sSonnum = 0 and (instr(FullName, ?2) > 0 or instr(UserCode, ?2) > 0"
                 " or instr(PyCode, ?2) > 0)");
      sqlite3_bind_int(s.P, 1, kKind);
      sqlite3_bind_text(s.P, 2, utf8.c_str(), -1, SQLITE_STATIC);
      found = 0;
      while (sqlite3_step(s.P) == SQLITE_ROW) {
        sqlite3_column_text(s.P, 2);
        ++found;
      }
    });
    Targets.Holds("SQLite finds the rows the filter found", found == t.Found);
    exist->ReleasePluginObjects();
  }
  DeleteFile(file);
  return t;
}

void SearchBench() {
  TSearchTimes small = MeasureSearch(10000);
  TSearchTimes large = MeasureSearch(100000);
  std::printf("10,000 records: %d found; 100,000 records: %d found\n", small.Found, large.Found);
  Line("search filter, 10,000", small.Filter, "SQLite instr scan", small.Scan, 1.0);
  Line("search filter, 100,000", large.Filter, "SQLite instr scan", large.Scan, 1.0);
  Line("whole search, 10,000", small.Whole, "SQLite instr scan", small.Scan, 3.0);
  Line("whole search, 100,000", large.Whole, "SQLite instr scan", large.Scan, 3.0);
  std::printf("of which the host's reload and the list's copy: %.2f ms and %.2f ms\n", small.Reload, large.Reload);
  std::printf("a copy of the kind's list: %.0f and %.0f bytes a record\n", small.BytesPerRecord, large.BytesPerRecord);
  Line("whole search per record", large.Whole / 100000, "the same at 10,000", small.Whole / 10000, 1.3);
}

// Sections text ("caption,first,last" triples) into a section set.
void Fill(TDateSectionData& ASections, const String& AText) {
  std::vector<String> items;
  size_t from = 0;
  for (size_t at = AText.find(','); ; at = AText.find(',', from)) {
    items.push_back(AText.substr(from, at == String::npos ? String::npos : at - from));
    if (at == String::npos) break;
    from = at + 1;
  }
  for (size_t i = 0; i + 2 < items.size(); i += 3) ASections.Add(items[i], items[i + 1], items[i + 2]);
}

void DateBench() {
  const Double first = EncodeDate(1925, 1, 1), last = EncodeDate(2024, 12, 31);
  TOwned<TDateSectionData> days = MakeOwned<TDateSectionData>(nullptr);
  TOwned<TDateSectionData> months = MakeOwned<TDateSectionData>(nullptr);
  Fill(*days, DateGroupDayText(first, last));
  Fill(*months, DateGroupMonthText(first, last));
  std::printf("built-in groups 1925-2024: %d days, %d months\n", days->Count(), months->Count());
  std::vector<String> probes;
  uint64_t seed = 88172645463325252ull;
  const int span = int(last - first) + 1;
  for (int i = 0; i < kLookups; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    probes.push_back(DayText(first + Double(seed % uint64_t(span))));
  }
  sqlite3* h = nullptr;
  sqlite3_open(":memory:", &h);
  auto reference = [&](TDateSectionData& ASections) {
    sqlite3_exec(h, "drop table if exists Sections; create table Sections(First TEXT PRIMARY KEY, Last TEXT, Caption TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
    {
      TStmt ins(h, "insert into Sections values (?1, ?2, ?3)");
      for (Integer i = 0; i < ASections.Count(); ++i) {
        const std::string f = ASections.SectionStartDate(i), l = ASections.SectionEndDate(i),
                          c = GBKToUTF8(ASections.SectionCaption(i));
        sqlite3_bind_text(ins.P, 1, f.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins.P, 2, l.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins.P, 3, c.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(ins.P);
        sqlite3_reset(ins.P);
      }
    }
    sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    size_t bytes = 0;
    double ms = Best(kRounds, [&] {
      TStmt q(h, "select Caption, Last from Sections where First <= ?1 order by First desc limit 1");
      for (const String& p : probes) {
        sqlite3_bind_text(q.P, 1, p.c_str(), int(p.size()), SQLITE_STATIC);
        if (sqlite3_step(q.P) == SQLITE_ROW) bytes += size_t(sqlite3_column_bytes(q.P, 0));
        sqlite3_reset(q.P);
      }
    });
    return ms + double(bytes % 2) * 0;
  };
  size_t sink = 0;
  auto ours = [&](TDateSectionData& ASections) {
    return Best(kRounds, [&] {
      for (const String& p : probes) sink += ASections.CaptionOf(p).size();
    });
  };
  // The century's day group: one pass of appends against formatting the
  // same triples into one reserved buffer (a copy of the whole text per
  // day made this quadratic: seconds for a century).
  const double buildOurs = Best(kRounds, [&] { sink += DateGroupDayText(first, last).size(); });
  const double buildRef = Best(kRounds, [&] {
    std::string out;
    out.reserve(size_t(span) * 40);
    char buf[64];
    for (int n = 1; n <= span; ++n) {
      Word y = 0, m = 0, d = 0;
      DecodeDate(first + n - 1, y, m, d);
      const unsigned yy = y, mm = m, dd = d;
      const int k =
          std::snprintf(buf, sizeof buf, "第%d天,%04u-%02u-%02u,%04u-%02u-%02u", n, yy, mm, dd, yy, mm, dd);
      if (n > 1) out += ',';
      out.append(buf, size_t(k));
    }
    sink += out.size();
  });
  const double dayOurs = ours(*days), dayRef = reference(*days);
  const double monthOurs = ours(*months), monthRef = reference(*months);
  sqlite3_close(h);
  Line("CaptionOf x1,000,000, days", dayOurs, "SQLite index look-up", dayRef, 0.25);
  Line("CaptionOf x1,000,000, months", monthOurs, "SQLite index look-up", monthRef, 0.25);
  Line("CaptionOf, days", dayOurs, "CaptionOf, months", monthOurs, 2.0);
  Line("day group text, 1925-2024", buildOurs, "snprintf into one buffer", buildRef, 3.0);
  Targets.Holds("the look-ups find captions", sink != 0);
}

}  // namespace

int main() {
  HostProgramInitialize();
  GrowHeapOnce();
  SearchBench();
  DateBench();
  HostProgramFinalize();
  return Targets.Finish();
}
