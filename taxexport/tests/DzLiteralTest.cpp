// The linear planner against the plain rows-times-rows planner on random
// grids: the same documents, marks and refusals in every mode and option,
// and an export writes exactly the plain planner's documents and marks.
#include <gtest/gtest.h>

#include "taxexport/tests/DzLiteralPlanner.h"
#include "taxexport/tests/DzRandomRows.h"
#include "taxexport/uPtypeDzJournal.h"

using namespace dztest;
using dzliteral::TLiteralFaults;

namespace {

String Describe(const TDzDocument& d) {
  String s = d.Djh + " [" + d.Gfmc + "]";
  for (Integer r : d.Rows) s += " " + IntToStr(r);
  return s;
}

void ExpectSamePlans(const TDzPlan& fast, const TDzPlan& plain) {
  EXPECT_EQ(fast.Refusals, plain.Refusals);
  ASSERT_EQ(fast.Documents.size(), plain.Documents.size());
  for (size_t i = 0; i < fast.Documents.size(); ++i)
    ASSERT_TRUE(fast.Documents[i] == plain.Documents[i])
        << "document " << i << ": " << GBKToUTF8(Describe(fast.Documents[i])) << " / "
        << GBKToUTF8(Describe(plain.Documents[i]));
}

class DzLiteral : public TDzFolderTest {};

}  // namespace

TEST_F(DzLiteral, BothPlannersAgreeOnRandomGrids) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    TRandomShape shape;
    shape.Sorted = seed != 3;
    TRandomGrids g = RandomGrids(seed, shape);
    for (TDzExportMode mode : {TDzExportMode::Detail, TDzExportMode::WholeBill}) {
      TDzInput in = mode == TDzExportMode::Detail ? DzReadRows(mode, g.Lines, nullptr)
                                                  : DzReadRows(mode, g.Bills, &g.Lines);
      for (int options = 0; options < 8; ++options) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " mode " << int(mode) << " options " << options);
        TDzExportOptions o = Options(mode);
        o.MergeByBuyer = options & 1;
        o.MergeSameProduct = options & 2;
        o.TaxOption = options & 4;
        o.TaxRate = "13";
        TDzPlan fast = DzPlan(o, in);
        TDzPlan plain = dzliteral::Plan(o, in);
        ExpectSamePlans(fast, plain);
        EXPECT_GT(fast.Documents.size(), 10u);
        EXPECT_FALSE(fast.Refusals.empty());
        if (o.MergeSameProduct) {
          size_t merged = 0;
          for (const TDzDocument& d : fast.Documents) merged += d.Marks.size() - d.Lines.size();
          EXPECT_GT(merged, 50u);
        }
        // Every document the client can take.
        for (const TDzDocument& d : fast.Documents) {
          String xml = DzDocumentXML(o, d);
          TInvoiceCheck c = CheckInvoice(xml);
          ASSERT_TRUE(c.Valid) << GBKToUTF8(c.Error);
        }
      }
    }
  }
}

TEST_F(DzLiteral, AnExportWritesThePlainPlannersDocumentsAndMarks) {
  TRandomShape shape;
  shape.Bills = 80;
  shape.Lines = 800;
  shape.Buyers = 12;
  TRandomGrids g = RandomGrids(7, shape);
  for (TDzExportMode mode : {TDzExportMode::Detail, TDzExportMode::WholeBill}) {
    TDzExportOptions o = Options(mode);
    o.MergeByBuyer = mode == TDzExportMode::WholeBill;
    o.MergeSameProduct = true;
    o.AutoPath = Base + (mode == TDzExportMode::Detail ? "/detail" : "/whole");
    ASSERT_TRUE(ForceDirectories(o.AutoPath));
    TDzInput in = mode == TDzExportMode::Detail ? DzReadRows(mode, g.Lines, nullptr)
                                                : DzReadRows(mode, g.Bills, &g.Lines);
    TDzPlan plain = dzliteral::Plan(o, in);

    TFakeSource source;
    source.RowsGrid = mode == TDzExportMode::Detail ? &g.Lines : &g.Bills;
    source.LinesGrid = &g.Lines;
    TFakeHost host;
    TFakeUI ui;
    TDzExportResult r = ::DzExport(o, source, host, ui);
    ASSERT_FALSE(r.Failed);
    ASSERT_EQ(r.Files.size(), plain.Documents.size());

    std::vector<String> calls, boxes;
    for (const String& refusal : plain.Refusals) boxes.push_back("错误:" + refusal);
    boxes.push_back("提示:文件保存成功！");
    for (size_t i = 0; i < plain.Documents.size(); ++i) {
      const TDzDocument& d = plain.Documents[i];
      EXPECT_EQ(ReadFileText(r.Files[i]), DzDocumentXML(o, d)) << i;
      // A whole bill is marked once, however many lines it exported.
      for (const TDzMark& m : DzDistinctMarks(d.Marks))
        calls.push_back(m.Line ? "Vq_UpdateInvoceTag " + IntToStr(m.BillId) + "." + IntToStr(m.Ord)
                               : "Vq_UpdateFlag " + IntToStr(m.BillId));
    }
    EXPECT_EQ(host.Calls, calls);
    EXPECT_EQ(ui.Boxes, boxes);
    ExpectAllValid(o.AutoPath);
  }
}

namespace {

// A ticked line of buyer 1 with every value the export needs.
TDzRow LiteralLine(Integer row, Integer bill, const char* djh, const char* code) {
  TDzRow r;
  r.Row = row;
  r.Ticked = true;
  r.BillId = bill;
  r.Ord = 1;
  r.BRec = 1;
  r.PRec = row;
  r.Djh = djh;
  r.Gfmc = "华康";
  r.Spbm = "YP" + IntToStr(row);
  r.Spmc = "阿莫西林";
  r.Jldw = "盒";
  r.Ssflbm = code;
  r.Dj = "10";
  r.Sl = "1";
  r.Je = "10";
  r.Slv = "0.13";
  r.SlNum = 1;
  r.JeNum = 10;
  r.HsDj = 11.3;
  return r;
}

// Runs the plain planner with a fault switched on, and off again.
TDzPlan PlanWithFault(bool TLiteralFaults::*fault, const TDzExportOptions& o, const TDzInput& in) {
  dzliteral::Faults.*fault = true;
  TDzPlan p = dzliteral::Plan(o, in);
  dzliteral::Faults = {};
  return p;
}

}  // namespace

// Bills "XS-10" and "XS-1" of one buyer in one invoice: a substring test
// takes "XS-1" as already listed, so the invoice's Djh never names it and
// the client's result can never be written back to it.
TEST_F(DzLiteral, ASubstringListDropsXS1BesideXS10) {
  TDzExportOptions o = Options(TDzExportMode::Detail);
  o.MergeByBuyer = true;
  TDzInput in;
  in.Rows = {LiteralLine(1, 12, "XS-10", "1070301"), LiteralLine(2, 2, "XS-1", "1070301")};
  ASSERT_EQ(DzPlan(o, in).Documents.size(), 1u);
  EXPECT_EQ(DzPlan(o, in).Documents[0].Djh, "XS-10,XS-1");
  EXPECT_EQ(dzliteral::Plan(o, in).Documents[0].Djh, "XS-10,XS-1");
  const TDzPlan literal = PlanWithFault(&TLiteralFaults::SubstringLists, o, in);
  ASSERT_EQ(literal.Documents.size(), 1u);
  EXPECT_EQ(literal.Documents[0].Djh, "XS-10");  // the fault: XS-1 is lost
}

// With 按单位合并 a refused last row of the buyer (no tax code) keeps the
// group open in the plain order: the exported line's document is never
// saved although its row was planned. The engine closes groups among
// exportable rows and saves it.
TEST_F(DzLiteral, ARefusedRowAfterTheGroupLosesItsDocumentInThePlainOrder) {
  TDzExportOptions o = Options(TDzExportMode::Detail);
  o.MergeByBuyer = true;
  TDzInput in;
  in.Rows = {LiteralLine(1, 1, "XS-2", "1070301"), LiteralLine(2, 2, "XS-1", "")};
  const TDzPlan plan = DzPlan(o, in);
  ASSERT_EQ(plan.Documents.size(), 1u);
  EXPECT_EQ(plan.Documents[0].Marks.size(), 1u);
  EXPECT_EQ(plan.Refusals.size(), 1u);
  EXPECT_EQ(dzliteral::Plan(o, in).Documents.size(), 1u);
  const TDzPlan literal = PlanWithFault(&TLiteralFaults::NextRowUnfiltered, o, in);
  EXPECT_EQ(literal.Refusals.size(), 1u);
  EXPECT_EQ(literal.Documents.size(), 0u);  // the fault: the document is lost
}
