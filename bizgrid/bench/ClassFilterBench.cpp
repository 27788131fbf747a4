// The master-data class filter over 10,000 and 100,000 lines of 5,000
// products in 40 first-level classes (three levels), beside SQLite over the
// same typeids: collecting the classes (the dialog cancelled) beside
// "SELECT DISTINCT substr(typeid, 1, 5)", and collecting plus 10 ticked
// classes applied beside the DISTINCT and a count under the same 10 LIKEs.
//
// Targets: each at most 2x SQLite; the per-row cost of 100,000 lines at
// most 1.3 times that of 10,000; the grid shows the rows SQLite counts.
// The run ends with the closing line of the targets.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "bizgrid/RkBasicFilter.h"
#include "bizgrid/bench/BizgridBenchSupport.h"
#include "bizgrid/rkgridsclass.h"
#include "bizgrid/tests/GridHostFakes.h"
#include "platform/bench/BenchTargets.h"
#include "host/bench/BenchSupport.h"
#include "platform/classes/StringList.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ModalDriver.h"

namespace {

using enum TFieldsList;
using enum TBasicType;

// Takes the result of both sqlite3_exec and sqlite3_step, so DONE and ROW pass as well as OK. Any
// other code prints the connection's last message and ends the run with exit code 1.
void Check(int ARc, sqlite3* ADb, const char* AWhat) {
  if (ARc != SQLITE_OK && ARc != SQLITE_DONE && ARc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", AWhat, sqlite3_errmsg(ADb));
    std::exit(1);
  }
}

constexpr Integer kClasses = 40, kSubs = 5, kLeaves = 25;  // 5,000 products

// Zero padding gives each level exactly five characters (1 becomes "00001"), which is what lets
// substr(typeid, 1, 5) and a LIKE on a five-digit prefix pick out a first-level class.
String Id5(Integer n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%05d", n);
  return buf;
}
// Splits the product number into class, subclass and leaf, each counted from 0 and written from 1.
// Product 131 gives c = 131 / 125 = 1, s = 5 % 5 = 0, l = 6, so the id is "000020000100007".
// Distinct numbers below 5,000 give distinct ids.
String ProductId(Integer p) {
  const Integer c = p / (kSubs * kLeaves), s = (p / kLeaves) % kSubs, l = p % kLeaves;
  return Id5(c + 1) + Id5(s + 1) + Id5(l + 1);
}

// The master-data cache by hash, as the host's is indexed.
class TBenchCache : public TGBasicDataLocalClass {
 public:
  using TGBasicDataLocalClass::TGBasicDataLocalClass;
  struct TRec {
    String Id, Name, Code;
  };
  // Fills both maps together, since lookups by id go through FById to a record number and then
  // through FByRec. An id added again points to the later record, while the earlier record stays
  // reachable by number.
  void Add(Integer ARec, const String& AId, const String& AName, const String& ACode) {
    FByRec[ARec] = {AId, AName, ACode};
    FById[AId] = ARec;
  }
  // The basic type is ignored in every lookup: products and classes share one space of record
  // numbers and ids.
  String GetBasicLocalValue(TBasicType, TFieldsList AField, Integer ARec) override { return Value(AField, ARec); }
  String GetBasicLocalValue(TFieldsList AField, Integer ARec) override { return Value(AField, ARec); }
  // An unknown id yields an empty string, as an unknown record does in Value.
  String GetBasicLocalValue(TBasicType, TFieldsList AField, const String& AId) override {
    auto it = FById.find(AId);
    return it == FById.end() ? String() : Value(AField, it->second);
  }
  // btPtype only selects the three-argument overload, which does not look at it.
  String GetBasicLocalValue(TFieldsList AField, const String& AId) override {
    return GetBasicLocalValue(btPtype, AField, AId);
  }
  // Returns -1 for an id that was not added; the numbers handed out by Run start at 1.
  Integer GetBasicRec(TBasicType, const String& AId) override {
    auto it = FById.find(AId);
    return it == FById.end() ? -1 : it->second;
  }

 private:
  // flPRec is answered from the key itself, after the check that the record exists. A field
  // outside the four handled here gives an empty string.
  String Value(TFieldsList AField, Integer ARec) {
    auto it = FByRec.find(ARec);
    if (it == FByRec.end()) return String();
    if (AField == flPTypeid) return it->second.Id;
    if (AField == flPFullName) return it->second.Name;
    if (AField == flPUserCode) return it->second.Code;
    if (AField == flPRec) return IntToStr(ARec);
    return String();
  }
  std::unordered_map<Integer, TRec> FByRec;
  std::unordered_map<String, Integer> FById;
};

// Shown and SqlShown must come out equal, and SqlClasses must equal kClasses; Run judges both next
// to the times.
struct TFigures {
  double Collect = 0, Apply = 0, SqlDistinct = 0, SqlApply = 0;
  Integer Shown = 0, SqlShown = 0, SqlClasses = 0;
  double Bytes = 0;  // the heap the grid's binding took a row
};

// The box of a listed class on a dialog as every one is laid out.
TDriverStep TickStep(Integer AIndex) {
  // A throwaway form supplies the geometry, so the click follows the check list's own row layout
  // instead of fixed row heights.
  TOwned<TRkBasicFilterForm> probe(Create<TRkBasicFilterForm>(nullptr));
  // Adds AIndex + 1 entries so that the row asked of CheckRect exists.
  for (Integer i = 0; i <= AIndex; ++i) probe->BasicFilterClass1->CheckListBox()->Items()->Add("x");
  const TRect r = probe->BasicFilterClass1->CheckListBox()->CheckRect(AIndex);
  return TDriverStep::ClickAt(10 + r.Left + 4, 10 + (r.Top + r.Bottom) / 2);
}

// Loads the same lines into a dataset for the grid and a table for SQLite, then times the two
// sides one after the other. ACache must already hold every product under record p + 1000, the
// number written to PRec below.
TFigures Measure(TBasicRecordAll_C* ATable, TBenchCache* ACache, Integer ARows) {
  TFigures f;
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 900, 600);
  auto* grid = Create<TVmRkBandGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 880, 560);
  grid->SetBasicRecordAll_C(ATable);
  grid->SetBasicDataLocal(ACache);
  grid->Setbasictype(btPtype);
  grid->SetUseConnectPtypeAndCsType(false);
  grid->AddField(flPTypeid, String(), String(), 0, false);
  grid->AddField(flPRec, String(), String(), 0, false);
  grid->AddField(flPFullName, String(), String(), 150, true);
  grid->AddField(flNQty, "数量", "Qty", 60, true);
  grid->InitGridData();
  auto rows = MakeOwned<TClientDataSet>(nullptr);
  rows->FieldDefs().Add("PTypeId", TFieldType::ftString, 20);
  rows->FieldDefs().Add("PRec", TFieldType::ftInteger, 0);
  rows->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
  rows->CreateDataSet();
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  Check(sqlite3_exec(db, "create table lines(typeid text, qty real)", nullptr, nullptr, nullptr), db, "create");
  // One transaction around the whole load; otherwise each insert would commit by itself.
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "insert into lines values (?1, ?2)", -1, &ins, nullptr);
  for (Integer i = 0; i < ARows; ++i) {
    const Integer p = Integer((uint64_t(i) * 2654435761u) % (kClasses * kSubs * kLeaves));
    const String id = ProductId(p);
    rows->AppendRecord({Variant(id), Variant(p + 1000), Variant(double(i % 7))});
    // SQLite copies the text, because the binding outlives the reset while id ends with this pass
    // of the loop.
    sqlite3_bind_text(ins, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 2, double(i % 7));
    Check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  rows->First();
  // Taken directly before the binding and read directly after it, so the dataset's own rows and
  // the later painting stay out of the figure.
  const TBenchHeap heap;
  grid->SetDataSet(rows.get());
  f.Bytes = heap.PerRecord(size_t(ARows));
  // The form is shown and its messages handled before the first timed run, keeping that work out
  // of the figures.
  form->Show();
  Application->ProcessMessages();
  TgaColumn* name = grid->StdColumn(flPFullName);
  const TGridFieldType entry = grid->ColumnConfig()->GridFieldTypeByColumn(static_cast<TvqCustomStdColumn*>(name));

  // The class list is cleared inside the timed body, so every run starts from the same state and
  // has to collect again.
  f.Collect = kelobench::Best(3, [&] {
    grid->ClearBasicFilterList();
    TModalDriver driver;
    // The driver has to know its steps before DoBasicFilter opens the modal dialog.
    driver.Expect("TRkBasicFilterForm", {TDriverStep::Click("btnCancel")});
    grid->DoBasicFilter(entry);
  });
  std::vector<TDriverStep> ticks;
  // Built ahead of the timing, because each TickStep creates a form of its own.
  for (Integer i = 0; i < 10; ++i) ticks.push_back(TickStep(i));
  ticks.push_back(TDriverStep::Click("btnOK"));
  f.Apply = kelobench::Best(3, [&] {
    // Drops the filter applied by the previous run, so each one starts from all the rows.
    grid->GetFilter()->Clear();
    grid->ClearBasicFilterList();
    TModalDriver driver;
    driver.Expect("TRkBasicFilterForm", ticks);
    grid->DoBasicFilter(entry);
    // Each class has 125 products, so at 10,000 lines ten classes leave 10 * 125 * 2 = 2,500 rows.
    f.Shown = grid->GetDataRowCount();
  });
  grid->GetFilter()->Clear();

  f.SqlDistinct = kelobench::Best(3, [&] {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select distinct substr(typeid, 1, 5) from lines", -1, &st, nullptr);
    // Counted per run and then assigned, so three runs do not add up to 120 classes.
    Integer n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++n;
    sqlite3_finalize(st);
    f.SqlClasses = n;
  });
  String likes;
  // Gives "typeid like '00001%' or typeid like '00002%'" and so on up to 00010; the first term
  // takes no "or".
  for (Integer i = 0; i < 10; ++i) likes += String(i ? " or " : "") + "typeid like '" + Id5(i + 1) + "%'";
  const String count = "select count(*) from lines where " + likes;
  f.SqlApply = kelobench::Best(3, [&] {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select distinct substr(typeid, 1, 5) from lines", -1, &st, nullptr);
    // The classes are stepped through and dropped: this query stands for the collecting half of
    // the grid's work.
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, count.c_str(), -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) f.SqlShown = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  });
  sqlite3_close(db);
  // The form owns the grid, so the grid goes here while its dataset is still alive. Left to scope
  // end, rows would be destroyed first, being declared later.
  form.reset();
  return f;
}

void Run() {
  ScopedProductCatalogue catalogue;
  TOwned<TBasicRecordAll_C> table = MakeFieldTable(StandardFields());
  auto cache = MakeOwned<TBenchCache>(nullptr);
  // Classes and subclasses take records 1 to 240 (40 + 200), below the products' first record,
  // 1000.
  Integer rec = 1;
  for (Integer c = 0; c < kClasses; ++c) {
    cache->Add(rec++, Id5(c + 1), "类" + IntToStr(c + 1), "C" + Id5(c + 1));
    for (Integer s = 0; s < kSubs; ++s) cache->Add(rec++, Id5(c + 1) + Id5(s + 1), "子类", "S" + Id5(c * kSubs + s));
  }
  for (Integer p = 0; p < kClasses * kSubs * kLeaves; ++p) cache->Add(p + 1000, ProductId(p), "商品" + IntToStr(p), "P" + Id5(p));
  // The result is dropped, so one-time costs of the first pass do not fall on the 10,000-line
  // figures.
  Measure(table.get(), cache.get(), 10000);  // warm-up
  const TFigures a = Measure(table.get(), cache.get(), 10000);
  const TFigures b = Measure(table.get(), cache.get(), 100000);
  std::printf("class filter, 5,000 products in 40 classes; milliseconds (best of 3)\n");
  std::printf("%-34s %9s %9s  %9s %9s  %8s %8s  %s\n", "", "grid 10k", "sql 10k", "grid 100k", "sql 100k", "x 10k",
              "x 100k", "100k/10k per row");
  // The last column compares time per row: 2 ms at 10,000 lines and 22 ms at 100,000 print 1.10,
  // where 1.00 is strictly linear growth.
  auto line = [](const char* what, double g10, double s10, double g100, double s100) {
    std::printf("%-34s %9.2f %9.2f  %9.2f %9.2f  %8.2f %8.2f  %.2f\n", what, g10, s10, g100, s100, g10 / s10,
                g100 / s100, (g100 / 100000) / (g10 / 10000));
  };
  line("collect classes (dialog cancelled)", a.Collect, a.SqlDistinct, b.Collect, b.SqlDistinct);
  line("collect + 10 classes applied", a.Apply, a.SqlApply, b.Apply, b.SqlApply);
  std::printf("rows shown: grid %d/%d, sqlite %d/%d\n", a.Shown, b.Shown, a.SqlShown, b.SqlShown);
  PrintBytesPerRecord("grid, 100k rows", b.Bytes);
  TBenchTargets targets;
  targets.Holds("SQLite finds every class", a.SqlClasses == kClasses && b.SqlClasses == kClasses);
  targets.Holds("the grid shows the rows SQLite counts", a.Shown == a.SqlShown && b.Shown == b.SqlShown);
  targets.AtMost("collect classes / SQLite (10k)", a.Collect / a.SqlDistinct, 2.0);
  targets.AtMost("collect classes / SQLite (100k)", b.Collect / b.SqlDistinct, 2.0);
  targets.AtMost("10 classes applied / SQLite (10k)", a.Apply / a.SqlApply, 2.0);
  targets.AtMost("10 classes applied / SQLite (100k)", b.Apply / b.SqlApply, 2.0);
  targets.AtMost("collect classes per row, 100k / 10k", (b.Collect / 100000) / (a.Collect / 10000), 1.3);
  targets.AtMost("10 classes applied per row, 100k / 10k", (b.Apply / 100000) / (a.Apply / 10000), 1.3);
  targets.Finish();
}

}  // namespace

int main() {
  TBizgridBenchUnits units;
  Run();
  return 0;
}
