// The retail form's export beside the full edition's whole-bill export of
// the same rows: 10,000 bills of 10 lines (100,000 lines) in the host
// stand-in's database, loaded by each form's own query (the full edition
// with data source 0, which re-queries nothing), every bill ticked through
// the tick column's header, then the export of each form with "合并开票"
// (one file per buyer: ten thousand durable file writes would drown a copy
// or a re-query in disk time) and the 10,000 marks in the :memory:
// database. The two run alternately three times; the best of each counts.
// Printed: both times and their ratio (the same engine on the same rows:
// at most 1.1), judged as a target beside the checks that both forms hold
// the same lines and write a file per buyer; the run ends with the
// closing line.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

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
#include "retail/Units.h"
#include "retail/uPtypeDz.h"
#include "taxexport/BGFunctions_C_Tovu.h"
#include "taxexport/Units.h"
#include "taxexport/bench/FormBenchHost.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

constexpr Integer kBills = 10000, kLinesPerBill = 10, kFirstBill = 200000;

// Messages are counted, not shown: a refusal would mean the two forms did
// not export the same rows.
class TQuietUI : public IDzExportUI {
 public:
  Integer Messages = 0, Errors = 0;
  void ShowMsg(const String&) override { ++Messages; }
  void ShowError(const String&) override { ++Errors; }
};

// Bills of a month the demo's bills leave alone, at the login's point of
// sale, the first half to one of the demo's retail buyers and the second
// half to the other (a buyer's invoice gathers the bills that lie together
// in the grid), lines of the demo's products with a tax code.
void AddBills(THostDatabase& db) {
  db.InTransaction([&] {
    db.Execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + IntToStr(kBills) +
               ") INSERT INTO BillIndex (billid, Source, billtype, bille, BillCode, BillDate, btypeid, PosId, Exported)"
               " SELECT " + IntToStr(kFirstBill) + " + i, 0, 151, 0, 'LS-' || i, '2020-01-15', "
               "CASE WHEN i < " + IntToStr(kBills / 2) + " THEN '90001' ELSE '90002' END, 1, 0 FROM n");
    db.Execute("WITH RECURSIVE o(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM o WHERE j < " + IntToStr(kLinesPerBill) +
               ") INSERT INTO BillDetail (billid, ord, ptypeid, Qty, Price, Total, TaxPrice, TaxTotal, TaxRate) "
               "SELECT billid, j, CASE j % 2 WHEN 0 THEN '00001' ELSE '00002' END, j, 10, 10 * j, 11.3, 11.3 * j, "
               "0.13 FROM BillIndex, o WHERE billid >= " + IntToStr(kFirstBill));
  });
}

void ProcessInput(TCustomForm* AForm, const TDriverStep& AStep) {
  AForm->PerformInput(AStep.Action);
  Application->ProcessMessages();
}

// Queries every bill of that month, ticks them all and sets the target.
void Prepare(TPtypeDzForm* f, const String& folder) {
  f->dtbegin->SetDate(EncodeDate(2020, 1, 1));
  f->dtend->SetDate(EncodeDate(2020, 1, 31));
  f->chk1->SetChecked(true);
  f->Chk_HB->SetChecked(true);
  f->LoadData();
  TVmRkBandGrid* g = f->MainGrid;
  g->Repaint();
  const TRect r = g->CellRect(g->IndicatorOffset() + g->FindColumnByField("gx")->Index(), 0);
  const TPoint o = g->ClientOriginInForm();
  ProcessInput(f, TDriverStep::ClickAt(o.X + (r.Left + r.Right) / 2, o.Y + (r.Top + r.Bottom) / 2));
  f->RadAuto->SetChecked(true);
  f->edtauto->SetText(folder);
  f->edtcode->SetText("33.0");
  ForceDirectories(folder);
}

// One export of the form's ticked bills; the time in ms, or a negative
// number when it did not write a file per buyer.
double Export(TPtypeDzForm* f, const String& folder) {
  std::system(("rm -rf '" + GBKToUTF8(folder) + "'/*").c_str());
  TDzVmHost host;
  TQuietUI ui;
  const double t0 = NowMs();
  const TDzExportResult res = DzExport(f->ExportOptions(), *f, host, ui);
  const double t = NowMs() - t0;
  if (res.Saved != 2 || ui.Errors) {
    std::printf("  %s: %d files of 2, %d errors\n", f->ClassName().c_str(), int(res.Saved), int(ui.Errors));
    return -1;
  }
  return t;
}

void Run() {
  const String base = GetTempDir() + "kelo-retailbench-" + IntToStr(getpid());
  TFormBenchHost host;
  THostDatabase& db = host.Db;
  AddBills(db);
  {
    // The full edition reads sales bills; the same bills become the
    // retail form's once they carry a member card (none here).
    TOwned<TPtypeDz> full(Create<TPtypeDz>(nullptr));
    full->Show();
    Application->ProcessMessages();
    full->Rg_Source->SetItemIndex(0);
    full->Rg_Create->SetItemIndex(0);
    Prepare(full.get(), base + "/full");
    db.Execute("INSERT INTO RetailExportBill (billid, VipCard) SELECT billid, '' FROM BillIndex WHERE billid >= " +
               IntToStr(kFirstBill));
    TOwned<TRetailPtypeDz> retail(Create<TRetailPtypeDz>(nullptr));
    retail->Show();
    Application->ProcessMessages();
    Prepare(retail.get(), base + "/retail");
    std::printf("retail export against the full edition's whole-bill export: %d bills, lines %d and %d\n",
                int(kBills), int(full->DetailGrid->GetDataRowCount()), int(retail->DetailGrid->GetDataRowCount()));

    Targets.Holds("both forms hold the same lines",
                  full->DetailGrid->GetDataRowCount() == retail->DetailGrid->GetDataRowCount());
    double bestFull = 1e300, bestRetail = 1e300;
    bool exported = true;
    for (int round = 0; round < 3 && exported; ++round) {
      const double a = Export(full.get(), base + "/full");
      const double b = Export(retail.get(), base + "/retail");
      exported = a >= 0 && b >= 0;
      if (!exported) break;
      bestFull = std::min(bestFull, a);
      bestRetail = std::min(bestRetail, b);
    }
    // An export that failed has no time: its ratio would compare nothing.
    Targets.Holds("both forms write a file per buyer", exported);
    if (exported) {
      const double ratio = bestRetail / bestFull;
      std::printf("  %-34s %10.1f ms\n  %-34s %10.1f ms\n  ratio %.3f\n", "full edition (reference)", bestFull,
                  "retail edition", bestRetail, ratio);
      Targets.AtMost("retail edition / full edition", ratio, 1.1);
    }
    Application->ProcessMessages();
  }
  std::system(("rm -rf '" + GBKToUTF8(base) + "'").c_str());
}

}  // namespace

int main() {
  TBenchUnits units;
  GridsInitialize();
  BizcontrolsInitialize();
  BizgridInitialize();
  PluginInitialize();
  TaxexportInitialize();
  RetailInitialize();
  Run();
  RetailFinalize();
  TaxexportFinalize();
  PluginFinalize();
  BizgridFinalize();
  BizcontrolsFinalize();
  GridsFinalize();
  return Targets.Finish();
}
