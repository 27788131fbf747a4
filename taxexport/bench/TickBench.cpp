// Ticks in the export form's line grid at a chain's month: N sale lines
// (default 100,000; the first argument sets it) in bills of 10 in the host
// stand-in's database, queried by the form itself in line mode. Timed:
// single ticks through the mouse on rows spread over the grid (each one a
// click, the grid's deferred work and the form's tick sums), and the tick
// of every row through the tick column's title. Beside them, as the
// reference, a plain walk over the rows reading each row's tick and amount
// through the grid's data controller. The sums the form shows are checked
// against a walk after the ticks.
//
// Printed: the time of one tick (median and worst), tick all against the
// walk, the targets beside them, and one closing line: "targets met" or
// "targets missed:" with their names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "bizcontrols/Units.h"
#include "bizgrid/Units.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "grids/Units.h"
#include "host/HostBills.h"
#include "host/HostIntf.h"
#include "platform/rtl/DateUtils.h"
#include "platform/sys/SysLayer.h"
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

constexpr Integer kFirstBill = 300000;
constexpr double kTickTargetMs = 10.0;
constexpr double kTickAllTarget = 3.0;

void AddLines(THostDatabase& db, Integer lines) {
  const Integer bills = std::max<Integer>(1, lines / 10);
  db.InTransaction([&] {
    db.Execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + IntToStr(bills) +
               ") INSERT INTO BillIndex (billid, Source, billtype, bille, BillCode, BillDate, btypeid, PosId, Exported)"
               " SELECT " + IntToStr(kFirstBill) + " + i, 0, 151, 0, 'XS-' || i, '2020-01-15', "
               "CASE WHEN i % 2 = 0 THEN '90001' ELSE '90002' END, 1, 0 FROM n");
    db.Execute("WITH RECURSIVE o(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM o WHERE j < 10) "
               "INSERT INTO BillDetail (billid, ord, ptypeid, Qty, Price, Total, TaxPrice, TaxTotal, TaxRate) "
               "SELECT billid, j, CASE j % 2 WHEN 0 THEN '00001' ELSE '00002' END, j, 10.01 * j, 10.01 * j * j, "
               "11.31 * j, 11.31 * j * j, 0.13 FROM BillIndex, o WHERE billid >= " + IntToStr(kFirstBill));
  });
}

void Input(TCustomForm* AForm, const TDriverStep& AStep) {
  AForm->PerformInput(AStep.Action);
  Application->ProcessMessages();
}

// A click in the tick column: on data row ARow, or on its title for -1.
void ClickTick(TPtypeDzForm* f, TVmRkBandGrid* g, Integer ARow) {
  const Integer col = g->IndicatorOffset() + g->FindColumnByField("gx")->Index();
  const Integer row = ARow < 0 ? 0 : g->TitleOffset() + ARow - g->GetTopRowIndex();
  const TRect r = g->CellRect(col, row);
  const TPoint o = g->ClientOriginInForm();
  Input(f, TDriverStep::ClickAt(o.X + (r.Left + r.Right) / 2, o.Y + (r.Top + r.Bottom) / 2));
}

struct TWalk {
  Integer Ticked = 0;
  Extended Sum = 0;
};

// The reference: every row's tick and amount read through the controller.
TWalk Walk(TVmRkBandGrid* g) {
  TvqCustomDataController* c = g->DataController();
  TgaColumn* gx = g->FindColumnByField("gx");
  TgaColumn* je = g->FindColumnByField("hsJe");
  const Integer gxItem = gx->DataField()->Index(), jeItem = je->DataField()->Index();
  TWalk w;
  const Integer rows = c->GetRowCount();
  for (Integer row = 0; row < rows; ++row) {
    const Integer record = c->GetRowInfo(row).RecordIndex;
    const Variant tick = c->GetValue(record, gxItem);
    if (tick.IsNull() || tick.AsInteger() != 1) continue;
    ++w.Ticked;
    const Variant v = c->GetValue(record, jeItem);
    if (!v.IsNull()) w.Sum += v.AsDouble();
  }
  return w;
}

void Run(Integer ALines) {
  TFormBenchHost host;
  THostDatabase& db = host.Db;
  AddLines(db, ALines);
  TBenchTargets targets;
  {
    TOwned<TPtypeDz> f(Create<TPtypeDz>(nullptr));
    f->Show();
    Application->ProcessMessages();
    f->Rg_Source->SetItemIndex(0);
    f->dtbegin->SetDate(EncodeDate(2020, 1, 1));
    f->dtend->SetDate(EncodeDate(2020, 1, 31));
    f->chk1->SetChecked(true);
    double t0 = NowMs();
    f->Rg_Create->SetItemIndex(1);
    Application->ProcessMessages();
    const double load = NowMs() - t0;
    TVmRkBandGrid* g = f->DetailGrid;
    g->Repaint();
    const Integer rows = g->GetDataRowCount();
    std::printf("%d lines in the line grid (query and load %.0f ms)\n", int(rows), load);

    // Ticks on rows spread over the grid; every third one unticks again.
    std::vector<double> ticks;
    const Integer kTicks = 30;
    for (Integer k = 0; k < kTicks; ++k) {
      const Integer row = Integer((Int64(rows - 1) * (k % 10)) / 9);
      g->SetSelectedRowIndex(row);
      g->Repaint();
      // Clicks at one point within the double-click time would be a double
      // click: the user's pause between ticks.
      SysAdvanceClock(GetDoubleClickTime() + 1);
      Application->ProcessMessages();
      t0 = NowMs();
      ClickTick(f.get(), g, row);
      ticks.push_back(NowMs() - t0);
      if (std::getenv("TICKBENCH_TRACE"))
        std::printf("    row %d top %d: %.2f ms, shown %s\n", int(row), int(g->GetTopRowIndex()), ticks.back(),
                    f->Lb_Rows->Caption().c_str());
    }
    std::sort(ticks.begin(), ticks.end());
    const double median = ticks[ticks.size() / 2], worst = ticks.back();
    TWalk w = Walk(g);
    const bool shown = f->Lb_Rows->Caption() == IntToStr(w.Ticked) && f->Lb_Totals->Caption() == FormatFloat("0.00", w.Sum);
    std::printf("  one tick: median %8.2f ms, worst %8.2f ms\n", median, worst);
    if (!shown)
      std::printf("  shown %s / %s, the walk gives %d / %s\n", f->Lb_Rows->Caption().c_str(),
                  f->Lb_Totals->Caption().c_str(), int(w.Ticked), FormatFloat("0.00", w.Sum).c_str());
    targets.AtMost("one tick, median ms", median, kTickTargetMs);
    targets.Holds("the tick sums shown match the walk", shown);

    g->SetSelectedRowIndex(0);
    Application->ProcessMessages();
    double walk = 1e300;
    for (int i = 0; i < 3; ++i) {
      t0 = NowMs();
      w = Walk(g);
      walk = std::min(walk, NowMs() - t0);
    }
    t0 = NowMs();
    ClickTick(f.get(), g, -1);
    const double all = NowMs() - t0;
    w = Walk(g);
    const bool allShown = w.Ticked == rows && f->Lb_Rows->Caption() == IntToStr(w.Ticked) &&
                          f->Lb_Totals->Caption() == FormatFloat("0.00", w.Sum);
    std::printf("  tick all by title %8.1f ms, plain walk %8.1f ms   ratio %.2f\n", all, walk, all / walk);
    if (!allShown)
      std::printf("  after tick all: shown %s / %s, the walk gives %d / %s\n", f->Lb_Rows->Caption().c_str(),
                  f->Lb_Totals->Caption().c_str(), int(w.Ticked), FormatFloat("0.00", w.Sum).c_str());
    targets.AtMost("tick all / plain walk", all / walk, kTickAllTarget);
    targets.Holds("every row ticked, the sums shown match the walk", allShown);
    Application->ProcessMessages();
  }
  targets.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  const Integer lines = argc > 1 ? Integer(std::atoi(argv[1])) : 100000;
  TBenchUnits units;
  GridsInitialize();
  BizcontrolsInitialize();
  BizgridInitialize();
  PluginInitialize();
  TaxexportInitialize();
  Run(lines);
  TaxexportFinalize();
  PluginFinalize();
  BizgridFinalize();
  BizcontrolsFinalize();
  GridsFinalize();
  return 0;
}
