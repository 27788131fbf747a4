// The invoice export at 10,000 and 100,000 lines (1,000 and 10,000 bills of
// 200 and 2,000 buyers, every row ticked, three lines in ten merging into
// an earlier line of their bill): detail mode with 按单位合并, merging and the
// tax option; whole-bill mode with 按单位合并. Timed apart: reading the
// grids, planning, serialising through the platform's XML document,
// writing the files, and marking the bills in a :memory: host database.
// Beside it, as the reference, libxml2 alone builds and serialises the same
// documents to GBK. Each step counts its best of three runs. Printed: the times per line at both sizes and their
// ratio (linear: at most 1.5 for each of the export's own steps), and
// serialising against libxml2 at each size (at most 2x), each judged as a
// target. The plain rows-times-rows planner is checked against the export's
// planner on 5,000 random lines.
//
// Then the whole export (DzExport: files, journal, marks) of 100 invoices
// into a real folder, with the journal and every sync, beside the same
// export with no journal and the durable writes' syncs turned off; the
// host is in memory in both. Printed: the ratio (at most 2x) and the syncs
// of the plug-in's own per invoice, counted by the durable-write layer
// (at most one per invoice and a handful per export).
#include <libxml/tree.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "bizcontrols/Units.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "grids/Units.h"
#include "host/HostBills.h"
#include "host/HostIntf.h"
#include "platform/os/DurableFiles.h"
#include "plugin/Units.h"
#include "taxexport/Units.h"
#include "taxexport/tests/DzLiteralPlanner.h"
#include "taxexport/tests/DzRandomRows.h"
#include "taxexport/uPtypeDzJournal.h"

using namespace dztest;

namespace {

constexpr Integer kFirstBill = 100000;

// Bills of 10 lines; lines 8 to 10 repeat the product and price of lines
// 1 to 3. Bills lie in the grid by buyer.
TRandomGrids Grids(Integer bills, Integer buyers) {
  const char* prices[] = {"10", "12.5", "3", "0.7", "8.8", "21", "1.05"};
  std::vector<TBill> b;
  std::vector<TLine> l;
  for (Integer buyer = 1; buyer <= buyers; ++buyer)
    for (Integer k = 0; k < bills / buyers; ++k) {
      Integer id = kFirstBill + (buyer - 1) * (bills / buyers) + k;
      TBill bill;
      bill.billid = IntToStr(id);
      bill.BRec = IntToStr(buyer);
      bill.Djh = "XS-" + IntToStr(id);
      bill.Gfmc = "购方单位" + IntToStr(buyer);
      bill.Bz = "备注" + IntToStr(id);
      b.push_back(bill);
      for (Integer o = 1; o <= 10; ++o) {
        Integer p = o <= 7 ? o : o - 7;
        TLine line;
        line.billid = bill.billid;
        line.ord = IntToStr(o);
        line.BRec = bill.BRec;
        line.Djh = bill.Djh;
        line.Gfmc = bill.Gfmc;
        line.PRec = IntToStr(p);
        line.Spbm = "SP" + IntToStr(p);
        line.Spmc = "药品名称" + IntToStr(p);
        line.ssflbm = "10905110000000000" + IntToStr(10 + p);
        line.Dj = prices[p - 1];
        line.Sl = IntToStr(1 + o % 4);
        line.Je = FloatToStr(StrToFloat(line.Sl) * StrToFloat(line.Dj));
        line.hsDj = FloatToStr(StrToFloat(line.Dj) * Extended(1.13L));
        l.push_back(line);
      }
    }
  return {BillGrid(b), LineGrid(l)};
}

// The host's bills and lines for the generated ids, so that the marks
// find them.
void AddHostBills(THostDatabase& db, Integer bills) {
  String type = VarToStr(db.Query("select billtype from SaleBillType limit 1").Records.at(0).at(0));
  db.InTransaction([&] {
    db.Execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + IntToStr(bills) +
               ") INSERT INTO BillIndex (billid, Source, billtype, BillCode, BillDate, btypeid, PosId) SELECT " +
               IntToStr(kFirstBill) + " + i, 0, " + type + ", 'XS-' || (" + IntToStr(kFirstBill) +
               " + i), '2026-12-01', '00001', 1 FROM n");
    db.Execute("WITH RECURSIVE o(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM o WHERE j < 10) "
               "INSERT INTO BillDetail (billid, ord, ptypeid, Qty, Price, Total, TaxPrice, TaxTotal, TaxRate) "
               "SELECT billid, j, '00001', 1, 1, 1, 1, 1, 0.13 FROM BillIndex, o WHERE billid >= " +
               IntToStr(kFirstBill));
  });
}

// The reference: libxml2 alone, from texts already in UTF-8.
struct TUtf8Doc {
  std::vector<std::string> Head;
  std::vector<std::vector<std::string>> Lines;
};

TUtf8Doc ToUtf8(const TDzExportOptions& o, const TDzDocument& d) {
  TUtf8Doc u;
  for (const String& s : {d.Djh, d.Gfmc, d.Gfsh, d.Gfyhzh, d.Gfdzdh, d.Bz, o.Reviewer, o.Payee, Trim(o.Version)})
    u.Head.push_back(GBKToUTF8(s));
  for (const TDzSph& s : d.Lines)
    u.Lines.push_back({GBKToUTF8(s.Spmc), GBKToUTF8(s.Ggxh), GBKToUTF8(s.Jldw), s.Spbm, GBKToUTF8(s.Qyspbm), s.Dj,
                       s.Sl, s.Je, s.Slv});
  return u;
}

size_t LibxmlSerialise(const TUtf8Doc& u) {
  auto X = [](const char* s) { return reinterpret_cast<const xmlChar*>(s); };
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlNodePtr kp = xmlNewDocNode(doc, nullptr, X("Kp"), nullptr);
  xmlDocSetRootElement(doc, kp);
  auto add = [&](xmlNodePtr parent, const char* name, const std::string& text) {
    xmlNodePtr n = xmlNewChild(parent, nullptr, X(name), nullptr);
    if (!text.empty()) xmlNodeAddContent(n, X(text.c_str()));
    return n;
  };
  add(kp, "Version", "2.0");
  xmlNodePtr fpxx = add(kp, "Fpxx", "");
  add(fpxx, "Zsl", "1");
  xmlNodePtr fp = add(add(fpxx, "Fpsj", ""), "Fp", "");
  const char* head[] = {"Djh", "Gfmc", "Gfsh", "Gfyhzh", "Gfdzdh", "Bz", "Fhr", "Skr", "Spbmbbh"};
  for (size_t i = 0; i < 9; ++i) add(fp, head[i], u.Head[i]);
  add(fp, "Hsbz", "1");
  xmlNodePtr spxx = add(fp, "Spxx", "");
  for (const auto& l : u.Lines) {
    xmlNodePtr sph = add(spxx, "Sph", "");
    add(sph, "Xh", "1");
    add(sph, "Spmc", l[0]);
    add(sph, "Ggxh", l[1]);
    add(sph, "Jldw", l[2]);
    add(sph, "Spbm", l[3]);
    add(sph, "Qyspbm", l[4]);
    add(sph, "Syyhzcbz", "0");
    add(sph, "Lslbz", "");
    add(sph, "Yhzcsm", "");
    add(sph, "Dj", l[5]);
    add(sph, "Sl", l[6]);
    add(sph, "Je", l[7]);
    add(sph, "Slv", l[8]);
    add(sph, "Kce", "0");
  }
  xmlChar* mem = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(doc, &mem, &size, "GBK");
  xmlFree(mem);
  xmlFreeDoc(doc);
  return size_t(size);
}

struct TTimes {
  double Read = 0, Plan = 0, Serialise = 0, Write = 0, Mark = 0, Libxml = 0;
  Integer Lines = 0, Documents = 0;
};

TTimes Measure(TDzExportOptions o, Integer bills, Integer buyers, const String& folder) {
  TTimes t;
  TRandomGrids g = Grids(bills, buyers);
  bool whole = o.Mode == TDzExportMode::WholeBill;
  t.Lines = g.Lines.RowCount();

  double t0 = NowMs();
  TDzInput in = whole ? DzReadRows(o.Mode, g.Bills, &g.Lines) : DzReadRows(o.Mode, g.Lines, nullptr);
  t.Read = NowMs() - t0;

  t0 = NowMs();
  TDzPlan plan = DzPlan(o, in);
  t.Plan = NowMs() - t0;
  t.Documents = Integer(plan.Documents.size());

  t0 = NowMs();
  std::vector<String> xml;
  xml.reserve(plan.Documents.size());
  for (const TDzDocument& d : plan.Documents) xml.push_back(DzDocumentXML(o, d));
  t.Serialise = NowMs() - t0;

  std::vector<TUtf8Doc> utf8;
  for (const TDzDocument& d : plan.Documents) utf8.push_back(ToUtf8(o, d));
  t0 = NowMs();
  size_t bytes = 0;
  for (const TUtf8Doc& u : utf8) bytes += LibxmlSerialise(u);
  t.Libxml = NowMs() - t0;
  if (bytes == 0) std::printf("libxml2 wrote nothing\n");

  ForceDirectories(folder);
  t0 = NowMs();
  for (size_t i = 0; i < xml.size(); ++i)
    WriteNewFileText(folder + "/" + DzFileName(plan.Documents[i].NameBuyer, plan.Documents[i].NameBill,
                                               "20261213102030", Integer(i) + 1),
                     xml[i]);
  t.Write = NowMs() - t0;

  THostDatabase db;
  db.Open(":memory:");
  RegisterHostProcs(db);
  AddHostBills(db, bills);
  std::ostringstream out;
  THostScreen screen(out);
  VmMainintf = ComPtr<THostMainIntf>(Create<THostMainIntf>(db, screen));
  TDzVmHost host;
  t0 = NowMs();
  for (const TDzDocument& d : plan.Documents)
    for (const TDzMark& m : d.Marks) m.Line ? host.UpdateInvoceTag(m.BillId, m.Ord) : host.UpdateFlag(m.BillId);
  t.Mark = NowMs() - t0;
  VmMainintf = nullptr;
  return t;
}

// Each step's best of kRounds measures, each into a folder of its own.
constexpr int kRounds = 3;
TTimes BestMeasure(TDzExportOptions o, Integer bills, Integer buyers, const String& folder) {
  TTimes best;
  for (int round = 0; round < kRounds; ++round) {
    const TTimes t = Measure(o, bills, buyers, folder + IntToStr(round));
    if (round == 0) {
      best = t;
      continue;
    }
    best.Read = std::min(best.Read, t.Read);
    best.Plan = std::min(best.Plan, t.Plan);
    best.Serialise = std::min(best.Serialise, t.Serialise);
    best.Write = std::min(best.Write, t.Write);
    best.Mark = std::min(best.Mark, t.Mark);
    best.Libxml = std::min(best.Libxml, t.Libxml);
  }
  return best;
}

void Report(const char* what, TDzExportOptions o, const String& base, TBenchTargets& targets) {
  TTimes a = BestMeasure(o, 1000, 200, base + "/small");
  TTimes b = BestMeasure(o, 10000, 2000, base + "/large");
  std::printf("\n%s: %d and %d lines, %d and %d invoices\n", GBKToUTF8(what).c_str(), a.Lines, b.Lines, a.Documents, b.Documents);
  std::printf("  %-22s %12s %12s %8s\n", "us per line", "10,000", "100,000", "ratio");
  auto row = [&](const char* name, double x, double y) {
    double px = 1000 * x / a.Lines, py = 1000 * y / b.Lines;
    std::printf("  %-22s %12.3f %12.3f %8.2f\n", name, px, py, py / px);
  };
  row("grid reads", a.Read, b.Read);
  row("planning", a.Plan, b.Plan);
  row("serialising", a.Serialise, b.Serialise);
  row("libxml2 alone", a.Libxml, b.Libxml);
  row("writes", a.Write, b.Write);
  row("marks (:memory:)", a.Mark, b.Mark);
  const double reads = (b.Read / b.Lines) / (a.Read / a.Lines);
  const std::string mode = o.Mode == TDzExportMode::Detail ? "detail" : "whole-bill";
  auto perLine = [&](double x, double y) { return (y / b.Lines) / (x / a.Lines); };
  targets.AtMost(mode + ": grid reads per line, 100k / 10k", reads, 1.5);
  targets.AtMost(mode + ": planning per line, 100k / 10k", perLine(a.Plan, b.Plan), 1.5);
  targets.AtMost(mode + ": serialising per line, 100k / 10k", perLine(a.Serialise, b.Serialise), 1.5);
  targets.AtMost(mode + ": writes per line, 100k / 10k", perLine(a.Write, b.Write), 1.5);
  targets.AtMost(mode + ": marks per line, 100k / 10k", perLine(a.Mark, b.Mark), 1.5);
  targets.AtMost(mode + ": serialising / libxml2 alone (10k)", a.Serialise / a.Libxml, 2.0);
  targets.AtMost(mode + ": serialising / libxml2 alone (100k)", b.Serialise / b.Libxml, 2.0);
}

void CheckPlainPlanner(TBenchTargets& targets) {
  TRandomShape shape;
  shape.Bills = 500;
  shape.Lines = 5000;
  shape.Buyers = 60;
  TRandomGrids g = RandomGrids(11, shape);
  Integer same = 0, total = 0;
  double fast = 0, plain = 0;
  for (TDzExportMode mode : {TDzExportMode::Detail, TDzExportMode::WholeBill}) {
    TDzInput in = mode == TDzExportMode::Detail ? DzReadRows(mode, g.Lines, nullptr)
                                                : DzReadRows(mode, g.Bills, &g.Lines);
    for (int options = 0; options < 8; ++options) {
      TDzExportOptions o;
      o.Mode = mode;
      o.Version = "33.0";
      o.MergeByBuyer = options & 1;
      o.MergeSameProduct = options & 2;
      o.TaxOption = options & 4;
      o.TaxRate = "13";
      double t0 = NowMs();
      TDzPlan a = DzPlan(o, in);
      fast += NowMs() - t0;
      t0 = NowMs();
      TDzPlan b = dzliteral::Plan(o, in);
      plain += NowMs() - t0;
      ++total;
      same += a.Documents == b.Documents && a.Refusals == b.Refusals;
    }
  }
  std::printf("\nplain planner on 5,000 random lines: %d of %d plans the same; %.1f ms against %.1f ms\n", same,
              total, fast, plain);
  targets.Holds("the planner plans as the plain planner does", same == total);
}

// The form's side of an export over generated grids; boxes are counted.
struct TBenchSource : IDzExportSource {
  TDzGridReader* R = nullptr;
  TDzGridReader* L = nullptr;
  TDzGridReader& Rows() override { return *R; }
  TDzGridReader& Lines() override { return *L; }
};
struct TBenchUI : IDzExportUI {
  std::vector<String> Errors;
  void ShowMsg(const String&) override {}
  void ShowError(const String& text) override { Errors.push_back(text); }
};

struct TWholeExport {
  double Ms = 0;
  uint64_t Syncs = 0;
  Integer Saved = 0;
};

// One export of every ticked row into a fresh folder below base.
TWholeExport ExportOnce(const TDzExportOptions& shape, TRandomGrids& g, const String& base, Integer run,
                        bool journalled) {
  TDzExportOptions o = shape;
  o.Target = TDzTarget::Auto;
  o.AutoPath = base + "/run" + IntToStr(run) + (journalled ? "j" : "p");
  ForceDirectories(o.AutoPath);
  const TDzJournal journal(base + "/kpjournal");
  THostDatabase db;
  db.Open(":memory:");
  RegisterHostProcs(db);
  AddHostBills(db, 100);
  std::ostringstream out;
  THostScreen screen(out);
  VmMainintf = ComPtr<THostMainIntf>(Create<THostMainIntf>(db, screen));
  TDzVmHost host;
  TBenchUI ui;
  TBenchSource source;
  source.R = &g.Lines;
  source.L = &g.Lines;
  std::optional<TFileSyncsOff> reference;
  if (!journalled) reference.emplace();
  const uint64_t syncs = DurableSyncCount();
  TWholeExport r;
  const double t0 = NowMs();
  TDzExportResult e = DzExport(o, source, host, ui, journalled ? &journal : nullptr);
  r.Ms = NowMs() - t0;
  r.Syncs = DurableSyncCount() - syncs;
  r.Saved = e.Saved;
  reference.reset();
  VmMainintf = nullptr;
  for (const String& err : ui.Errors) std::printf("  export error: %s\n", GBKToUTF8(err).c_str());
  return r;
}

void ReportJournalled(const String& base, TBenchTargets& targets) {
  // 100 bills of one buyer each: 100 invoices of 10 lines (3 merged).
  TRandomGrids g = Grids(100, 100);
  TDzExportOptions o;
  o.Mode = TDzExportMode::Detail;
  o.MergeSameProduct = true;
  o.Version = "33.0";
  ForceDirectories(base);
  constexpr int kRuns = 7;
  std::vector<double> plain, journalled;
  uint64_t syncs = 0;
  Integer saved = 0;
  ExportOnce(o, g, base, 0, false);  // warm-up: the heap and the folder
  for (int run = 1; run <= kRuns; ++run) {
    plain.push_back(ExportOnce(o, g, base, run, false).Ms);
    TWholeExport j = ExportOnce(o, g, base, run, true);
    journalled.push_back(j.Ms);
    syncs = j.Syncs;
    saved = j.Saved;
  }
  std::sort(plain.begin(), plain.end());
  std::sort(journalled.begin(), journalled.end());
  const double p = plain[kRuns / 2], j = journalled[kRuns / 2];
  std::printf("\nwhole export of %d invoices (1,000 lines) into a folder on disk, median of %d runs\n", saved, kRuns);
  std::printf("  no journal, no syncs (the reference) %10.1f ms\n", p);
  std::printf("  with the journal and every sync      %10.1f ms\n", j);
  std::printf("  syncs: %llu, %.2f an invoice\n", static_cast<unsigned long long>(syncs),
              saved ? double(syncs) / saved : 0.0);
  targets.AtMost("export with journal / without journal and syncs", j / p, 2.0);
  targets.AtMost("syncs an invoice beyond one (5 for the export)",
                 saved ? (double(syncs) - saved) / 5.0 : 99.0, 1.0);
}

void Run() {
  String base = GetTempDir() + "kelo-exportbench-" + IntToStr(getpid());
  BenchGrowHeapOnce();
  TDzExportOptions detail;
  detail.Mode = TDzExportMode::Detail;
  detail.MergeByBuyer = true;
  detail.MergeSameProduct = true;
  detail.TaxOption = true;
  detail.TaxRate = "13";
  detail.Version = "33.0";
  detail.Reviewer = "张三";
  detail.Payee = "李四";
  TBenchTargets targets;
  Report("detail mode, 按单位合并, 商品及价格相同进行合并, tax option 13%", detail, base + "/detail", targets);
  TDzExportOptions whole = detail;
  whole.Mode = TDzExportMode::WholeBill;
  whole.MergeSameProduct = false;
  whole.TaxOption = false;
  Report("whole-bill mode, 按单位合并", whole, base + "/whole", targets);
  CheckPlainPlanner(targets);
  ReportJournalled(base + "/journalled", targets);
  std::system(("rm -rf '" + GBKToUTF8(base) + "'").c_str());
  targets.Finish();
}

}  // namespace

int main() {
  TBenchUnits units;
  GridsInitialize();
  BizcontrolsInitialize();
  PluginInitialize();
  TaxexportInitialize();
  Run();
  TaxexportFinalize();
  PluginFinalize();
  BizcontrolsFinalize();
  GridsFinalize();
  return 0;
}
