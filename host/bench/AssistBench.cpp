// An assist column filled row by row: 10,000 RefreshAssistColumn calls on
// a business grid of 10,000 products (each reads the row's typeids, has the
// host check and run the stock procedure with the store of the form's
// store edit, and writes the cell), beside SQLite running the procedure's
// query, prepared once, for the same 10,000 (product, store) pairs.
//
// Target: at most 2x SQLite's time. Printed beside it: the heap the grid's
// binding takes a row; the run ends with the closing line of the targets.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizgrid/rkgridsclass.h"
#include "host/BizGridDemo.h"
#include "host/HostBizControls.h"
#include "platform/bench/BenchTargets.h"
#include "host/bench/BenchSupport.h"
#include "platform/ui/Forms.h"

using namespace kelobench;

namespace {

// Times the grid's assist refresh against the SQL it stands for, both reading the same Stock rows
// from one database. ProductId names each product alike for the stock rows, the grid's dataset and
// the reference query, so both sides answer the same questions. The grid must be fully wired,
// bound and shown, with the store chosen, before the timed loop starts. Both sides also add up
// what they read, and the two checksums show whether the timings compare equal work.
constexpr int kRows = 10000;
constexpr int kRounds = 3;

std::string ProductId(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "B%06d", i);
  return buf;
}

// Writes 20,000 rows, two stores per product, in one transaction so that the inserts do not commit
// singly. Any failed call ends the program through Check.
void AddStock(THostDatabase& db) {
  sqlite3* h = db.Handle();
  Check(sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr), h, "begin");
  sqlite3_stmt* ins = nullptr;
  Check(sqlite3_prepare_v2(h, "insert into Stock values (?1, ?2, ?3)", -1, &ins, nullptr), h, "prepare");
  for (int i = 0; i < kRows; ++i)
    for (const char* store : {"00001", "00002"}) {
      const std::string id = ProductId(i);
      // The binding outlives this iteration's string, so SQLite takes a copy; the store literals
      // last and need none.
      sqlite3_bind_text(ins, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 2, store, -1, SQLITE_STATIC);
      // Product 100 gets 3 in store 00001 and 3.5 in store 00002. The half makes a read from the
      // wrong store change the checksum.
      sqlite3_bind_double(ins, 3, double(i % 97) + (store[4] == '2' ? 0.5 : 0));
      Check(sqlite3_step(ins), h, "insert");
      sqlite3_reset(ins);
    }
  sqlite3_finalize(ins);
  Check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h, "commit");
}

}  // namespace

int main() {
  HostProgramInitialize();
  double ours = 0, ref = 0, checksumOurs = 0, checksumRef = 0, bytes = 0;
  {
    TBizGridHost host;
    AddStock(host.Db());
    TOwned<TForm> form(CreateNewForm<TForm>(Application));
    form->SetBounds(0, 0, 900, 400);
    auto* store = Create<TGLabelBtnEdit>(form.get());
    // The assist column's definition below refers to the edit by this name, so the two must stay
    // equal.
    store->SetName("edtStore");
    store->SetParent(form.get());
    store->SetBasicType(TBasicType::btKtype);
    store->SetFieldsList(TFieldsList::flKFullName);
    host.Exist()->BizControls()->InitGLabelBtnEdit(store);
    TOwned<TStringList> sys = MakeOwned<TStringList>();
    sys->Add("@etypeid=00001");
    auto* grid = Create<TVmRkBandGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 50, 880, 300);
    host.Wire(grid);
    grid->Setbasictype(TBasicType::btPtype);
    grid->SetAssistDataHelper(host.Exist()->GetrkAssitDataHelper1());
    grid->SetSysParamList(sys.get());
    grid->AddField(TFieldsList::flPTypeid, "Typeid", "Typeid", 0, true);
    grid->AddField(TFieldsList::flAssist, "库存", "库存", 100, true, "库存");
    grid->initAsist();
    grid->AssistHandler()->AddOneColumn("库存", "1$1$$2$@ptypeid$$0$0$edtStore$5$@ktypeid$$2");
    grid->InitGridData();
    TOwned<TClientDataSet> rows = MakeOwned<TClientDataSet>(nullptr);
    rows->FieldDefs().Add("Typeid", TFieldType::ftString, 10);
    rows->FieldDefs().Add("库存", TFieldType::ftFloat, 0);
    rows->CreateDataSet();
    // The assist cells start null, so only a refresh can give them a value.
    for (int i = 0; i < kRows; ++i) rows->AppendRecord({Variant(String(ProductId(i))), Variant::Null()});
    // Measured from here, after the dataset is filled, so the rows' own memory is not counted as
    // the grid's.
    const TBenchHeap heap;
    grid->SetDataSet(rows.get());
    bytes = heap.PerRecord(kRows);
    form->Show();
    Application->ProcessMessages();
    // Must be the store bound in the reference query below.
    store->SetTypeid("00002");
    TgaColumn* column = grid->FindColumnByFieldName("库存");
    grid->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(column));

    ours = Best(kRounds, [&] {
      for (int i = 0; i < kRows; ++i) grid->RefreshAssistColumn(i, "库存");
    });
    // Reads what the last round left in the cells; a cell still null or empty adds nothing and so
    // lowers the sum.
    for (int i = 0; i < kRows; ++i) { const Variant v = grid->GetCellValue(column, i); if (!v.IsNull() && !v.IsEmpty()) checksumOurs += v.AsDouble(); }

    sqlite3* h = host.Db().Handle();
    sqlite3_stmt* q = nullptr;
    Check(sqlite3_prepare_v2(h, "select sum(Qty) from Stock where ptypeid = ?1 and ktypeid = ?2", -1, &q, nullptr), h,
          "prepare");
    // Built before the clock starts, and kept alive because the binds below are SQLITE_STATIC.
    std::vector<std::string> ids;
    for (int i = 0; i < kRows; ++i) ids.push_back(ProductId(i));
    ref = Best(kRounds, [&] {
      // Restarted each round, otherwise three rounds would add up to three times the sum.
      checksumRef = 0;
      for (int i = 0; i < kRows; ++i) {
        sqlite3_bind_text(q, 1, ids[size_t(i)].c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(q, 2, "00002", -1, SQLITE_STATIC);
        Check(sqlite3_step(q), h, "step");
        // A sum without GROUP BY returns exactly one row, and reads as 0 when nothing matches.
        checksumRef += sqlite3_column_double(q, 0);
        sqlite3_reset(q);
      }
    });
    sqlite3_finalize(q);
    grid->SetDataSet(nullptr);
    // The form goes first, while the parameter list and dataset its grid was given still exist;
    // scope order would destroy those two before it.
    form.reset();
    Application->ProcessMessages();
  }
  const double ratio = ref > 0 ? ours / ref : 0;
  std::printf("%d RefreshAssistColumn   %8.1f ms   SQLite prepared query   %8.1f ms   ratio %5.2f\n", kRows, ours, ref,
              ratio);
  std::printf("checksum %.1f / %.1f\n", checksumOurs, checksumRef);
  PrintBytesPerRecord("grid's binding", bytes);
  TBenchTargets targets;
  // For store 00002 the quantities total 484,604, so the tolerance is about 0.49, just under the
  // 0.5 that one cell read from the other store would cause.
  targets.Holds("the cells hold what SQLite's query reads", std::fabs(checksumOurs - checksumRef) <= 1e-6 * std::fabs(checksumRef) + 0.005);
  targets.AtMost("RefreshAssistColumn / SQLite's query", ratio, 2.0);
  targets.Finish();
  HostProgramFinalize();
  return 0;
}
