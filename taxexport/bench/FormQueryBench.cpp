// The export form over a chain's month: 10,000, 100,000 and 1,000,000
// sale lines (bills of 10 lines in the current month, the form's default
// period) in the host stand-in's own tables. Measured, each beside its
// reference in the same run:
// - open + 查询 in detail mode, against SQLite running the very statements
//   the form's queries ran (caught by a trace in an untimed run), each row
//   copied into memory; each side the best of three rounds (one round
//   swings 1.5-2x on a busy machine), the heap keeping the pages a round
//   frees for the next;
// - the form's peak memory per sale line (the peak resident size above
//   what the process held before the form opened, the heap's free pages
//   handed back first: pages an earlier run freed and the heap kept would
//   hide what the form needs), and how it grows from 100k to 1M lines;
// - one tick of a line (a click in the tick column), the median of 20 and
//   the slowest; the same for a bill in whole-bill mode, whose tick sums
//   the bill's lines;
// - ticking every line by the tick column's title, against a plain walk
//   over the grid's rows reading one value each;
// - the export of 1,000 ticked lines, one file per buyer (durable file
//   writes would otherwise be what is measured).
// It judges every ratio and check beside its target and ends with one
// line: "targets met", or "targets missed:" and their names.
//
//   FormQueryBench [LINES...]   (default 10000 100000 1000000)
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <cstring>
#include <sstream>
#include <tuple>

#include "bizcontrols/Units.h"
#include "bizgrid/Units.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "grids/Units.h"
#include "host/HostBills.h"
#include "host/HostIntf.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"
#include "plugin/Units.h"
#include "plugin/VmSSCOMM.h"
#include "taxexport/BGFunctions_C_Tovu.h"
#include "taxexport/Units.h"
#include "taxexport/bench/FormBenchHost.h"
#include "taxexport/uPtypeDz.h"

namespace {

constexpr Integer kLinesPerBill = 10, kFirstBill = 1000000;

// Targets.
constexpr double kQueryRatio = 3.0, kPerLineGrowth = 1.3, kBytesPerLine = 1024, kMaxMillionBytes = 1.5e9,
                 kTickMs = 10, kTickAllRatio = 3.0;
constexpr int kRounds = 3;

// Every ratio this run states is judged here; Run ends with the closing line.
TBenchTargets Targets;

class TQuietUI : public IDzExportUI {
 public:
  Integer Messages = 0, Errors = 0;
  void ShowMsg(const String&) override { ++Messages; }
  void ShowError(const String&) override { ++Errors; }
};

// Resident sizes of this process, in bytes: now, and the peak since the
// last ResetPeak.
long StatusKb(const char* AKey) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(AKey, 0) == 0) return std::atol(line.c_str() + std::strlen(AKey));
  return 0;
}
double RssBytes() { return StatusKb("VmRSS:") * 1024.0; }
double PeakBytes() { return StatusKb("VmHWM:") * 1024.0; }
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// ALines sale lines of the current month at the login's point of sale, in
// bills of ten, to the demo's two buyers by turn, of its first two products.
void AddSales(THostDatabase& ADb, Integer ALines) {
  const Integer bills = ALines / kLinesPerBill;
  Word y = 0, m = 0, d = 0;
  DecodeDate(Date(), y, m, d);
  const String month = Format("%.4d-%.2d-", {int(y), int(m)});
  ADb.InTransaction([&] {
    ADb.Execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + IntToStr(bills) +
                ") INSERT INTO BillIndex (billid, Source, billtype, bille, BillCode, BillDate, btypeid, etypeid, PosId,"
                " Summary, Comment, Exported) SELECT " + IntToStr(kFirstBill) + " + i, 0, 11, 0, 'XS-G' || i, '" +
                month + "' || printf('%02d', 1 + i % 28), CASE i % 2 WHEN 0 THEN '90001' ELSE '90002' END, '90001',"
                " 1, '', '', 0 FROM n");
    ADb.Execute("WITH RECURSIVE o(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM o WHERE j < " +
                IntToStr(kLinesPerBill) +
                ") INSERT INTO BillDetail (billid, ord, ptypeid, jobnumber, Qty, Price, Total, TaxPrice, TaxTotal, "
                "TaxRate, InvoiceTag) SELECT billid, j, CASE j % 2 WHEN 0 THEN '00001' ELSE '00002' END, 'B' || j, "
                "j, 10.5, 10.5 * j, 11.865, round(11.865 * j, 2), 0.13, 0 FROM BillIndex, o WHERE billid >= " +
                IntToStr(kFirstBill));
  });
}

// The statements a run of the form sends to SQLite, with their values.
std::vector<std::string>* Traced = nullptr;
int TraceStatement(unsigned, void*, void* AStmt, void*) {
  if (!Traced) return 0;
  if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(AStmt))) {
    if (std::strncmp(sql, "select", 6) == 0 && std::strstr(sql, "from BillIndex b")) Traced->push_back(sql);
    sqlite3_free(sql);
  }
  return 0;
}

// SQLite alone: each statement's rows into memory (numbers into a vector,
// texts appended to one buffer); the rows read.
size_t RunIntoMemory(sqlite3* ADb, const std::vector<std::string>& AStatements) {
  size_t rows = 0;
  std::vector<double> numbers;
  std::string texts;
  for (const std::string& sql : AStatements) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(ADb, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
    const int cols = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++rows;
      for (int c = 0; c < cols; ++c) switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER: numbers.push_back(double(sqlite3_column_int64(st, c))); break;
          case SQLITE_FLOAT: numbers.push_back(sqlite3_column_double(st, c)); break;
          case SQLITE_TEXT:
            texts.append(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
            texts.push_back('\0');
            break;
          default: numbers.push_back(0); break;
        }
    }
    sqlite3_finalize(st);
  }
  benchmark::DoNotOptimize(numbers.data());
  benchmark::DoNotOptimize(texts.data());
  return rows;
}

void Input(TCustomForm* AForm, const TDriverStep& AStep) {
  AForm->PerformInput(AStep.Action);
  Application->ProcessMessages();
}

void ClickCenter(TCustomForm* AForm, TControl* AControl, const TRect& ARect) {
  const TPoint o = AControl->ClientOriginInForm();
  Input(AForm, TDriverStep::ClickAt(o.X + (ARect.Left + ARect.Right) / 2, o.Y + (ARect.Top + ARect.Bottom) / 2));
}

// The tick column's cell of the shown row ARow (0: first), or its title.
TRect TickRect(TVmRkBandGrid* AGrid, Integer ARow, bool ATitle = false) {
  AGrid->Repaint();
  const Integer col = AGrid->IndicatorOffset() + AGrid->FindColumnByField("gx")->Index();
  return AGrid->CellRect(col, ATitle ? 0 : AGrid->TitleOffset() + ARow);
}

// Opens the form in detail mode (its settings say so) and presses 查询.
TOwned<TPtypeDz> OpenAndQuery() {
  TOwned<TPtypeDz> f(Create<TPtypeDz>(nullptr));
  f->Show();
  Application->ProcessMessages();
  ClickCenter(f.get(), f->btnquery, TRect{0, 0, f->btnquery->Width(), f->btnquery->Height()});
  return f;
}

struct TSizeResult {
  Integer Lines = 0;
  double OpenMs = 0, RefMs = 0, FormBytes = 0, TickMs = 0, TickWorstMs = 0, TickAllMs = 0, WalkMs = 0, ExportMs = 0;
  double BillTickMs = 0, BillTickWorstMs = 0;
  bool AllTicked = true, Exported = true, BillsCounted = true;
};

// The median and the slowest of 20 clicks on the tick cells of the first
// ten shown rows of a grid.
std::pair<double, double> TimeTicks(TCustomForm* AForm, TVmRkBandGrid* AGrid) {
  std::vector<double> ticks;
  for (Integer i = 0; i < 20; ++i) {
    const TRect cell = TickRect(AGrid, i % 10);
    const double t0 = NowMs();
    ClickCenter(AForm, AGrid, cell);
    ticks.push_back(NowMs() - t0);
  }
  std::sort(ticks.begin(), ticks.end());
  return {ticks[ticks.size() / 2], ticks.back()};
}

TSizeResult RunSize(Integer ALines) {
  TSizeResult r;
  r.Lines = ALines;
  const String base = GetTempDir() + "kelo-formquerybench-" + IntToStr(getpid());
  ForceDirectories(base);
  TFormBenchHost host;
  THostDatabase& db = host.Db;
  AddSales(db, ALines);
  ForceDirectories(DataPath());
  WriteFileText(TPtypeDz::ConfigFileName(), "rgsource=0\r\nrgcreate=1\r\nspbbh=33.0\r\n");
  {
    // Untimed: the statements the form runs, and the pages both sides use.
    std::vector<std::string> statements;
    Traced = &statements;
    sqlite3_trace_v2(db.Handle(), SQLITE_TRACE_STMT, &TraceStatement, nullptr);
    OpenAndQuery().reset();
    Application->ProcessMessages();
    Traced = nullptr;
    sqlite3_trace_v2(db.Handle(), 0, nullptr, nullptr);

    // The reference reads through the host's own connection.
    RunIntoMemory(db.Handle(), statements);
    size_t refRows = 0;
    r.RefMs = BenchBestOf(kRounds, [&] {
      const double t0 = NowMs();
      refRows = RunIntoMemory(db.Handle(), statements);
      return NowMs() - t0;
    });

    // The peak is the first round's: later rounds start on a heap the
    // earlier forms left grown. The last round's form stays for the ticks.
    TOwned<TPtypeDz> f;
    r.OpenMs = BenchBestOf(kRounds, [&] {
      const bool first = !f;
      f.reset();
      Application->ProcessMessages();
      if (first) malloc_trim(0);
      const double before = RssBytes();
      ResetPeak();
      const double t0 = NowMs();
      f = OpenAndQuery();
      const double ms = NowMs() - t0;
      if (first) r.FormBytes = std::max(0.0, PeakBytes() - before);
      return ms;
    });
    double t0 = 0;
    TVmRkBandGrid* g = f->DetailGrid;
    std::printf("%d lines: %d rows shown, the reference read %zu rows of %zu statements\n", int(ALines),
                int(g->GetDataRowCount()), refRows, statements.size());

    // One tick: the median of 20 clicks on shown lines, and the slowest
    // (the first after a load sets up what the sums follow).
    std::tie(r.TickMs, r.TickWorstMs) = TimeTicks(f.get(), g);
    // Every line by the title, beside a walk reading each row's tick.
    const TRect title = TickRect(g, 0, true);
    t0 = NowMs();
    ClickCenter(f.get(), g, title);
    r.TickAllMs = NowMs() - t0;
    const Integer rows = g->GetDataRowCount();
    t0 = NowMs();
    Integer ticked = 0;
    for (Integer i = 0; i < rows; ++i) ticked += g->GetColIntValue("gx", i);
    r.WalkMs = NowMs() - t0;
    r.AllTicked = ticked == rows;
    if (ticked != rows) std::printf("  the title ticked %d of %d lines\n", int(ticked), int(rows));

    // 1,000 ticked lines exported, one file per buyer. The title is pressed
    // off its centre: a second press at one point would be a double click.
    ClickCenter(f.get(), g, TRect{title.Left, title.Top, title.Left + 6, title.Bottom});
    for (Integer i = 0; i < std::min<Integer>(1000, rows); ++i) g->SetCellValue("gx", i, Variant(int32_t(1)));
    const String folder = base + "/out";
    ForceDirectories(folder);
    f->RadAuto->SetChecked(true);
    f->edtauto->SetText(folder);
    f->Chk_HB->SetChecked(true);
    TDzVmHost host;
    TQuietUI ui;
    t0 = NowMs();
    const TDzExportResult res = DzExport(f->ExportOptions(), *f, host, ui);
    r.ExportMs = NowMs() - t0;
    r.Exported = ui.Errors == 0 && res.Saved > 0;
    if (!r.Exported) std::printf("  the export reported %d errors (%d files)\n", int(ui.Errors), int(res.Saved));
    f.reset();
    Application->ProcessMessages();
  }
  {
    // Whole-bill mode: a bill's tick adds its lines' amounts.
    WriteFileText(TPtypeDz::ConfigFileName(), "rgsource=0\r\nrgcreate=0\r\nspbbh=33.0\r\n");
    TOwned<TPtypeDz> f = OpenAndQuery();
    TVmRkBandGrid* g = f->MainGrid;
    std::tie(r.BillTickMs, r.BillTickWorstMs) = TimeTicks(f.get(), g);
    r.BillsCounted = !f->Lb_Rows->Caption().empty();
    f.reset();
    Application->ProcessMessages();
  }
  DeleteFile(TPtypeDz::ConfigFileName());
  std::system(("rm -rf '" + GBKToUTF8(base) + "'").c_str());
  return r;
}

void Run(const std::vector<Integer>& ASizes) {
  // What a round frees stays with the heap for the next round, as a grown
  // heap is kept elsewhere: the best round of either side runs on pages
  // already touched, not on a fresh page fault for each row. The peak is
  // still measured on a heap trimmed first (malloc_trim hands back every
  // free page whatever the threshold).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  std::vector<TSizeResult> results;
  for (Integer n : ASizes) results.push_back(RunSize(n));
  std::printf("\n%10s %12s %12s %7s %10s %9s %9s %12s %10s %7s %11s %10s %9s\n", "lines", "open+query", "SQLite",
              "ratio", "bytes/line", "tick ms", "worst", "tick all ms", "walk ms", "ratio", "export 1000", "bill tick",
              "worst");
  const TSizeResult* at100k = nullptr;
  for (const TSizeResult& r : results) {
    const double q = r.OpenMs / std::max(r.RefMs, 0.001), perLine = r.FormBytes / r.Lines,
                 all = r.TickAllMs / std::max(r.WalkMs, 0.001);
    std::printf("%10d %10.0f ms %9.0f ms %6.2fx %10.0f %9.2f %9.2f %12.1f %10.1f %6.2fx %8.0f ms %10.2f %9.2f\n",
                int(r.Lines), r.OpenMs, r.RefMs, q, perLine, r.TickMs, r.TickWorstMs, r.TickAllMs, r.WalkMs, all,
                r.ExportMs, r.BillTickMs, r.BillTickWorstMs);
  }
  std::printf("open + query and the reference: best of %d rounds\n", kRounds);
  for (const TSizeResult& r : results) {
    const double q = r.OpenMs / std::max(r.RefMs, 0.001), perLine = r.FormBytes / r.Lines,
                 all = r.TickAllMs / std::max(r.WalkMs, 0.001);
    const std::string at = " at " + std::to_string(r.Lines);
    Targets.Holds("the title ticks every line" + at, r.AllTicked);
    Targets.Holds("the export writes without errors" + at, r.Exported);
    Targets.Holds("bill ticks show their count" + at, r.BillsCounted);
    if (r.Lines == 100000) {
      at100k = &r;
      Targets.AtMost("open+query / SQLite" + at, q, kQueryRatio);
    }
    if (r.Lines >= 100000) {
      Targets.AtMost("bytes per line" + at, perLine, kBytesPerLine);
      Targets.AtMost("one tick, median ms" + at, r.TickMs, kTickMs);
      Targets.AtMost("one bill tick (whole-bill mode), median ms" + at, r.BillTickMs, kTickMs);
    }
    if (r.Lines == 1000000) Targets.AtMost("GB for 1M lines", r.FormBytes / 1e9, kMaxMillionBytes / 1e9);
    Targets.AtMost("tick all / walk" + at, all, kTickAllRatio);
  }
  for (const TSizeResult& r : results)
    if (r.Lines == 1000000 && at100k) {
      Targets.AtMost("open+query per line, 1M / 100k", (r.OpenMs / r.Lines) / (at100k->OpenMs / at100k->Lines),
                     kPerLineGrowth);
      Targets.AtMost("bytes per line, 1M / 100k", (r.FormBytes / r.Lines) / std::max(at100k->FormBytes / at100k->Lines, 1.0),
                     kPerLineGrowth);
    }
  Targets.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Integer> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(Integer(std::atol(argv[i])));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  TBenchUnits units;
  GridsInitialize();
  BizcontrolsInitialize();
  BizgridInitialize();
  PluginInitialize();
  TaxexportInitialize();
  Run(sizes);
  TaxexportFinalize();
  PluginFinalize();
  BizgridFinalize();
  BizcontrolsFinalize();
  GridsFinalize();
  return 0;
}
