// What the export puts into which invoice: documents, lines, merges, bill
// lists, refusals and marks, planned from grid rows.
#include <gtest/gtest.h>

#include <cmath>

#include "taxexport/tests/DzTestSupport.h"

using namespace dztest;

namespace {

TDzExportOptions Opt(TDzExportMode mode, bool byBuyer = false, bool merge = false) {
  TDzExportOptions o;
  o.Mode = mode;
  o.MergeByBuyer = byBuyer;
  o.MergeSameProduct = merge;
  o.Version = "33.0";
  return o;
}

TDzPlan PlanLines(const TDzExportOptions& o, const std::vector<TLine>& lines) {
  TFakeGrid g = LineGrid(lines);
  return DzPlan(o, DzReadRows(o.Mode, g, nullptr));
}

TDzPlan PlanBills(const TDzExportOptions& o, const std::vector<TBill>& bills, const std::vector<TLine>& lines) {
  TFakeGrid b = BillGrid(bills);
  TFakeGrid l = LineGrid(lines);
  return DzPlan(o, DzReadRows(o.Mode, b, &l));
}

// "Djh|rows|marks" of every document, for compact comparisons.
std::vector<String> Shape(const TDzPlan& p) {
  std::vector<String> out;
  for (const auto& d : p.Documents) {
    String s = d.Djh + "|";
    for (Integer r : d.Rows) s += IntToStr(r) + " ";
    s += "|";
    for (const auto& m : d.Marks) s += (m.Line ? "T" : "F") + IntToStr(m.BillId) + (m.Line ? "." + IntToStr(m.Ord) : "") + " ";
    out.push_back(s);
  }
  return out;
}

TLine L(const String& billid, const String& ord, const String& brec, const String& djh) {
  TLine l;
  l.billid = billid;
  l.ord = ord;
  l.BRec = brec;
  l.Djh = djh;
  l.PRec = ord;  // a product per line unless a test says otherwise
  return l;
}

}  // namespace

TEST(DzPlan, DetailDocumentsFollowBillsOrBuyers) {
  struct TCase {
    const char* what;
    bool byBuyer;
    std::vector<TLine> lines;
    std::vector<String> shape;
  };
  const TCase cases[] = {
      {"two lines of one bill: one invoice", false, {L("1", "1", "1", "XS-1"), L("1", "2", "1", "XS-1")},
       {"XS-1|1 2 |T1.1 T1.2 "}},
      {"lines of two bills: two invoices", false, {L("1", "1", "1", "XS-1"), L("2", "1", "1", "XS-2")},
       {"XS-1|1 |T1.1 ", "XS-2|2 |T2.1 "}},
      {"two bills of one buyer with 按单位合并: one invoice naming both", true,
       {L("1", "1", "1", "XS-1"), L("2", "1", "1", "XS-2"), L("2", "2", "1", "XS-2")},
       {"XS-1,XS-2|1 2 3 |T1.1 T2.1 T2.2 "}},
      // Whole numbers compared: "XS-1" is no part of "XS-10".
      {"XS-10 then XS-1 of one buyer", true, {L("10", "1", "1", "XS-10"), L("1", "1", "1", "XS-1")},
       {"XS-10,XS-1|1 2 |T10.1 T1.1 "}},
      // A bill's lines parted by sorting make two invoices of that bill.
      {"sorted: bill 1, bill 2, bill 1", false,
       {L("1", "1", "1", "XS-1"), L("2", "1", "1", "XS-2"), L("1", "2", "1", "XS-1")},
       {"XS-1|1 |T1.1 ", "XS-2|2 |T2.1 ", "XS-1|3 |T1.2 "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TDzPlan p = PlanLines(Opt(TDzExportMode::Detail, c.byBuyer), c.lines);
    EXPECT_EQ(Shape(p), c.shape);
    EXPECT_TRUE(p.Refusals.empty());
  }
}

TEST(DzPlan, ARefusedRowNeitherOpensNorKeepsOpenAGroup) {
  // Buyer 1: an exported line, then a line without tax code; then buyer 2.
  // The first buyer's invoice is closed and saved, not lost.
  std::vector<TLine> lines = {L("1", "1", "1", "XS-1"), L("2", "1", "1", "XS-2"), L("3", "1", "2", "XS-3")};
  lines[1].ssflbm = "";
  TDzPlan p = PlanLines(Opt(TDzExportMode::Detail, true), lines);
  EXPECT_EQ(Shape(p), (std::vector<String>{"XS-1|1 |T1.1 ", "XS-3|3 |T3.1 "}));
  EXPECT_EQ(p.Refusals, std::vector<String>{"第2行，税务分类编码为空，不能导出！"});

  // A refused row between two rows of one buyer keeps them in one invoice,
  // and its bill is not named in it.
  lines = {L("1", "1", "1", "XS-1"), L("2", "1", "1", "XS-2"), L("3", "1", "1", "XS-3")};
  lines[1].ssflbm = "";
  p = PlanLines(Opt(TDzExportMode::Detail, true), lines);
  EXPECT_EQ(Shape(p), std::vector<String>{"XS-1,XS-3|1 3 |T1.1 T3.1 "});

  // Whole bills: the same with a bill refused for its lines.
  std::vector<TBill> bills(3);
  bills[0].billid = "1", bills[0].Djh = "XS-1";
  bills[1].billid = "2", bills[1].Djh = "XS-2";
  bills[2].billid = "3", bills[2].Djh = "XS-3", bills[2].BRec = "2";
  lines = {L("1", "1", "1", "XS-1"), L("2", "1", "1", "XS-2"), L("3", "1", "2", "XS-3")};
  lines[1].ssflbm = "";
  p = PlanBills(Opt(TDzExportMode::WholeBill, true), bills, lines);
  EXPECT_EQ(Shape(p), (std::vector<String>{"XS-1|1 |F1 ", "XS-3|3 |F3 "}));
  EXPECT_EQ(p.Refusals, std::vector<String>{"第2行明细中，存在税务分类编码为空，不能导出！"});
}

TEST(DzPlan, MergingSumsEqualProductsAndPricesAndMarksTheMergedLinesFirst) {
  // Lines 1 and 3 (same bill, product, price text) merge; line 2 differs
  // in price text; a return merges the same way.
  std::vector<TLine> lines = {L("1", "1", "1", "XS-1"), L("1", "2", "1", "XS-1"), L("1", "3", "1", "XS-1"),
                              L("2", "1", "1", "XS-2"), L("2", "2", "1", "XS-2")};
  for (auto& l : lines) l.PRec = "7";
  lines[1].Dj = "10.0";
  lines[0].Sl = "2", lines[0].Je = "20";
  lines[2].Sl = "1.5", lines[2].Je = "15";
  lines[3].Sl = "-1", lines[3].Je = "-10";
  lines[4].Sl = "-2", lines[4].Je = "-20";
  TDzPlan p = PlanLines(Opt(TDzExportMode::Detail, false, true), lines);
  ASSERT_EQ(p.Documents.size(), 2u);
  EXPECT_EQ(Shape(p), (std::vector<String>{"XS-1|1 2 |T1.3 T1.1 T1.2 ", "XS-2|4 |T2.2 T2.1 "}));
  const auto& a = p.Documents[0].Lines;
  EXPECT_EQ(a[0].Sl, "3.5");
  EXPECT_EQ(a[0].Je, "35");
  EXPECT_EQ(a[1].Sl, "2");  // alone: the cell's own text
  EXPECT_EQ(p.Documents[1].Lines[0].Sl, "-3");
  EXPECT_EQ(p.Documents[1].Lines[0].Je, "-30");

  // Whole bills with 按单位合并: a product of two bills of one buyer merges
  // only when the bill numbers match; bills outside the invoice never do.
  std::vector<TBill> bills(2);
  bills[0].billid = "12", bills[0].Djh = "XS-10";
  bills[1].billid = "13", bills[1].Djh = "XS-11";
  lines = {L("12", "1", "1", "XS-10"), L("12", "2", "1", "XS-10"), L("13", "1", "1", "XS-11"),
           L("2", "1", "1", "XS-10")};
  for (auto& l : lines) l.PRec = "7";
  p = PlanBills(Opt(TDzExportMode::WholeBill, true, true), bills, lines);
  EXPECT_EQ(Shape(p), std::vector<String>{"XS-10,XS-11|1 2 |F12 F12 F13 "});
  EXPECT_EQ(p.Documents[0].Lines[0].Sl, "4");
}

TEST(DzPlan, TaxOptionRecomputesInExtendedPrecision) {
  struct TCase {
    String hsDj, sl, rate;
    String dj, je, slv;
  };
  const TCase cases[] = {
      {"113", "2", "13", "100", "200.0000", "0.13"},
      {"10", "1", "13", "8.84955752212389", "8.8496", "0.13"},
      {"10", "3", "13", "8.84955752212389", "26.5487", "0.13"},
      {"10.6", "-1", "6", "10", "-10.0000", "0.06"},
  };
  for (const auto& c : cases) {
    TLine l;
    l.hsDj = c.hsDj;
    l.Sl = c.sl;
    TDzExportOptions o = Opt(TDzExportMode::Detail);
    o.TaxOption = true;
    o.TaxRate = c.rate;
    TDzPlan p = PlanLines(o, {l});
    ASSERT_EQ(p.Documents.size(), 1u);
    const TDzSph& s = p.Documents[0].Lines[0];
    EXPECT_EQ(s.Dj, c.dj) << c.hsDj;
    EXPECT_EQ(s.Je, c.je) << c.hsDj;
    EXPECT_EQ(s.Slv, c.slv);
  }
  // Je is the quantity written (the merged total) times Dj.
  std::vector<TLine> lines(2);
  lines[0].ord = "1", lines[1].ord = "2";
  lines[0].hsDj = lines[1].hsDj = "10";
  lines[0].Sl = "1", lines[1].Sl = "2";
  TDzExportOptions o = Opt(TDzExportMode::Detail, false, true);
  o.TaxOption = true;
  o.TaxRate = "13";
  TDzPlan p = PlanLines(o, lines);
  EXPECT_EQ(p.Documents[0].Lines[0].Sl, "3");
  EXPECT_EQ(p.Documents[0].Lines[0].Je, "26.5487");
  // No number, or not above 0: the line's own values.
  for (const char* rate : {"", "abc", "0", "-5"}) {
    o.TaxRate = rate;
    EXPECT_EQ(PlanLines(o, {TLine()}).Documents[0].Lines[0].Dj, "10") << rate;
  }
}

TEST(DzPlan, CodesArePaddedAndBillsWithoutLinesOrWithBadValuesAreRefused) {
  EXPECT_EQ(FillString("1090511", 19, '0'), "1090511000000000000");
  EXPECT_EQ(FillString("10905110000000000001", 19, '0'), "10905110000000000001");
  EXPECT_EQ(FillString("", 3, 'x'), "xxx");
  TLine l;
  l.ssflbm = "1090511";
  EXPECT_EQ(PlanLines(Opt(TDzExportMode::Detail), {l}).Documents[0].Lines[0].Spbm, "1090511000000000000");

  // Bill 2 has no lines; bill 3 has a control character in its product
  // name; bill 4 a lone lead byte in its buyer; bill 5 goes out.
  std::vector<TBill> bills(5);
  for (size_t i = 0; i < bills.size(); ++i) bills[i].billid = IntToStr(Integer(i) + 1), bills[i].Djh = "D" + IntToStr(Integer(i) + 1);
  bills[0].gx = "0";
  bills[3].Gfmc = "购方\xB9";
  std::vector<TLine> lines = {L("3", "1", "1", "D3"), L("4", "1", "1", "D4"), L("5", "1", "1", "D5")};
  lines[0].Spmc = "药\x01品";
  TDzPlan p = PlanBills(Opt(TDzExportMode::WholeBill), bills, lines);
  EXPECT_EQ(p.Refusals, (std::vector<String>{"第2行没有明细，不能导出！",
                                             "第3行，商品名称（Spmc）中有XML文件不能保存的字符，不能导出！",
                                             "第4行，购方名称（Gfmc）中有GBK编码不能表示的字符（表格中显示为“?”），不能"
                                             "导出！请在主程序中改正后再导出。"}));
  EXPECT_EQ(Shape(p), std::vector<String>{"D5|5 |F5 "});

  // Detail mode names the line's row.
  lines = {TLine(), TLine()};
  lines[1].ord = "2";
  lines[1].Gfsh = "91\x1F";
  p = PlanLines(Opt(TDzExportMode::Detail), lines);
  EXPECT_EQ(p.Refusals, std::vector<String>{"第2行，购方税号（Gfsh）中有XML文件不能保存的字符，不能导出！"});
  EXPECT_EQ(p.Documents.size(), 1u);
}

TEST(DzPlan, XMLCarriesTable) {
  struct TCase {
    String text;
    bool ok;
  };
  // 0x80 is the euro sign alone, and a trail byte after a lead byte.
  const TCase cases[] = {{"", true},          {"药品 ABC", true}, {"a\tb\r\nc", true}, {"\x7F", true},
                         {"a\x01", false},    {"\x1F", false},   {"\xB9", false},     {"\x80", true},
                         {"\x80" "5元", true}, {"\x81\x80\x80", true}, {"\x80\xFF", false},
                         {"\xFF\x41", false}, {"\x81\x30", false}};
  for (const auto& c : cases) EXPECT_EQ(DzXMLCarries(c.text), c.ok) << GBKToUTF8(c.text);
  // GBK alone: control characters pass, a byte or pair GBK does not map
  // (the host's mark 0xFF for a lost character among them) does not.
  const TCase gbk[] = {{"a\x01", true},     {"药?品", true},   {"\x80", true},       {"药\x80", true},
                       {"\x80\x01", true},  {"\xB9", false},  {"\xFF", false},      {"药\xFF", false},
                       {"\x80\xFF", false}, {"\x81\x30", false}};
  for (const auto& c : gbk) EXPECT_EQ(DzGBKCarries(c.text), c.ok) << GBKToUTF8(c.text);
}

TEST(DzPlan, FileNamesAreCleanedAndCut) {
  struct TCase {
    String buyer, bill, copyText;
    Integer copy;
    String name;
  };
  const TCase cases[] = {
      {"购方*甲**", "XS-1", "", 1, "购方甲XS-1- 20261213102030.xml"},
      {"A/B\\C:D?E\"F<G>H|I\tJ", "XS/1", "", 1, "A B C D E F G H I JXS 1- 20261213102030.xml"},
      {"购方甲", "XS-1", "", 3, "购方甲XS-1- 20261213102030 (3).xml"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DzFileName(c.buyer, c.bill, "20261213102030", c.copy), c.name) << GBKToUTF8(c.buyer);

  // 300 bytes of buyer: cut between characters to 255 UTF-8 bytes.
  String buyer;
  for (int i = 0; i < 150; ++i) buyer += "药";
  for (Integer copy : {1, 2, 12}) {
    String name = DzFileName(buyer, "XS-1", "20261213102030", copy);
    String utf8 = GBKToUTF8(name);
    EXPECT_LE(utf8.size(), 255u);
    EXPECT_GT(utf8.size(), 250u);
    EXPECT_EQ(UTF8ToGBK(utf8), name);  // whole characters only
    EXPECT_NE(name.find("XS-1- 20261213102030"), String::npos);
  }
  // An endless bill number is cut too.
  EXPECT_LE(GBKToUTF8(DzFileName("购方", String(400, 'X'), "20261213102030", 1)).size(), 255u);
}

TEST(DzPlan, MissingColumnsAreNamedBeforePlanning) {
  TFakeGrid g = LineGrid({TLine()});
  g.Fields[size_t(g.Col("ssflbm"))] = "taxcode";
  try {
    DzReadRows(TDzExportMode::Detail, g, nullptr);
    FAIL();
  } catch (const EDzExportError& e) {
    EXPECT_NE(e.Message().find("明细表格缺少导出要读的列“ssflbm”"), String::npos) << GBKToUTF8(e.Message());
  }
}

TEST(DzPlan, OnlyTickedRowsAreKeptWithTheirGridRows) {
  // A month's grid holds a million rows, a few of them ticked: the rows
  // read for an export are the ticked ones, named by their grid rows, and
  // a buyer's invoice takes its head from its own first row.
  std::vector<TLine> lines;
  for (Integer i = 1; i <= 6; ++i) {
    TLine l = L(IntToStr(i), "1", i <= 3 ? "1" : "2", "XS-" + IntToStr(i));
    l.gx = i == 2 || i == 3 || i == 5 ? "1" : "0";
    l.Gfmc = "购方" + IntToStr(i);
    lines.push_back(l);
  }
  TFakeGrid g = LineGrid(lines);
  const TDzInput in = DzReadRows(TDzExportMode::Detail, g, nullptr);
  std::vector<Integer> rows;
  for (const TDzRow& r : in.Rows) rows.push_back(r.Row);
  EXPECT_EQ(rows, (std::vector<Integer>{2, 3, 5}));
  const TDzPlan p = DzPlan(Opt(TDzExportMode::Detail, true), in);
  EXPECT_EQ(Shape(p), (std::vector<String>{"XS-2,XS-3|2 3 |T2.1 T3.1 ", "XS-5|5 |T5.1 "}));
  ASSERT_EQ(p.Documents.size(), 2u);
  EXPECT_EQ(p.Documents[0].Gfmc, "购方2");
  EXPECT_EQ(p.Documents[1].Gfmc, "购方5");

  std::vector<TBill> bills(4);
  for (size_t i = 0; i < bills.size(); ++i) {
    bills[i].billid = IntToStr(Integer(i) + 1);
    bills[i].Djh = "XS-" + bills[i].billid;
    bills[i].gx = i == 2 ? "1" : "0";
  }
  TFakeGrid b = BillGrid(bills);
  TFakeGrid l = LineGrid({L("3", "1", "1", "XS-3")});
  const TDzInput whole = DzReadRows(TDzExportMode::WholeBill, b, &l);
  ASSERT_EQ(whole.Rows.size(), 1u);
  EXPECT_EQ(whole.Rows[0].Row, 3);
  EXPECT_EQ(whole.Rows[0].BillId, 3);
  EXPECT_EQ(whole.Lines.size(), 1u);
}

namespace {

// Lines of one product at one price, merged by the option: quantity and
// amount per line.
std::vector<TLine> DzPlanLinesAtOnePrice(const char* dj, const std::vector<std::pair<const char*, const char*>>& slJe) {
  std::vector<TLine> lines;
  for (const auto& [sl, je] : slJe) {
    TLine l;
    l.ord = IntToStr(Integer(lines.size()) + 1);
    l.Dj = dj;
    l.Sl = sl;
    l.Je = je;
    lines.push_back(l);
  }
  return lines;
}

}  // namespace

// Merged lines carry the sums of their amounts, each rounded to the cent
// on its own; when the sum strays from quantity x price by a cent or more
// the price becomes the one that makes the amount, so that Je = Sl x Dj to
// the cent in every line the client reads. A sum that agrees keeps the
// bill's price.
TEST(DzPlan, MergedAmountsAgreeWithQuantityTimesPrice) {
  struct TCase {
    std::vector<std::pair<const char*, const char*>> slJe;  // per line, at one price
    const char* dj;
    const char* wantSl;
    const char* wantJe;
    const char* wantDj;
  } cases[] = {
      {{{"1", "0.34"}, {"1", "0.34"}, {"1", "0.34"}}, "0.335", "3", "1.02", "0.34"},
      {{{"1000", "1234.57"}, {"3", "3.7"}}, "1.23456789", "1003", "1238.27", "1.23456789"},
      {{{"2", "20"}, {"3", "30"}}, "10", "5", "50", "10"},
      {{{"-1", "-0.34"}, {"-1", "-0.34"}, {"-1", "-0.34"}}, "0.335", "-3", "-1.02", "0.34"},
  };
  for (const TCase& c : cases) {
    TDzPlan p = PlanLines(Opt(TDzExportMode::Detail, false, true), DzPlanLinesAtOnePrice(c.dj, c.slJe));
    ASSERT_EQ(p.Documents.size(), 1u);
    ASSERT_EQ(p.Documents[0].Lines.size(), 1u);
    const TDzSph& s = p.Documents[0].Lines[0];
    EXPECT_EQ(s.Sl, c.wantSl) << c.dj;
    EXPECT_EQ(s.Je, c.wantJe) << c.dj;
    EXPECT_EQ(s.Dj, c.wantDj) << c.dj;
    EXPECT_EQ(DzCents(StrToFloat(s.Sl) * StrToFloat(s.Dj)), DzCents(StrToFloat(s.Je))) << c.dj;
  }
}

// Merged quantities and amounts are the decimal sums of the lines' values;
// the lines' price stays while it gives the merged amount within the
// invoicing client's cent. A quantity that sums to zero at the quantities'
// precision makes no line (no quantity is no sale, whatever the cents
// left): the lines go into the invoice apart.
TEST(DzPlan, MergedLinesKeepTheirPriceWithinTheClientsCent) {
  struct TCase {
    const char* what;
    std::vector<std::pair<const char*, const char*>> slJe;  // per line, at one price
    const char* dj;
    std::vector<std::vector<const char*>> want;  // Sl, Je, Dj of each Sph
  } cases[] = {
      {"a cent at an eighth", {{"1", "0.13"}, {"1", "0.13"}, {"-1.99", "-0.25"}}, "0.125", {{"0.01", "0.01", "0.125"}}},
      {"tenths that cancel",
       {{"0.1", "1"}, {"0.2", "2"}, {"-0.3", "-2.99"}},
       "10",
       {{"0.1", "1", "10"}, {"0.2", "2", "10"}, {"-0.3", "-2.99", "10"}}},
      {"a cent left", {{"1", "10.00"}, {"-1", "-9.99"}}, "10", {{"1", "10.00", "10"}, {"-1", "-9.99", "10"}}},
      {"a decimal sum", {{"0.1", "1.1"}, {"0.2", "2.2"}}, "11", {{"0.3", "3.3", "11"}}},
      {"nothing left", {{"1", "10"}, {"-1", "-10"}}, "10", {{"1", "10", "10"}, {"-1", "-10", "10"}}},
      {"no quantity, two cents",
       {{"1", "0.13"}, {"1", "0.13"}, {"1", "0.13"}, {"1", "0.13"}, {"-4", "-0.5"}},
       "0.125",
       {{"1", "0.13", "0.125"}, {"1", "0.13", "0.125"}, {"1", "0.13", "0.125"}, {"1", "0.13", "0.125"},
        {"-4", "-0.5", "0.125"}}},
  };
  for (const TCase& c : cases) {
    TDzPlan p = PlanLines(Opt(TDzExportMode::Detail, false, true), DzPlanLinesAtOnePrice(c.dj, c.slJe));
    ASSERT_EQ(p.Documents.size(), 1u) << c.what;
    const auto& sph = p.Documents[0].Lines;
    ASSERT_EQ(sph.size(), c.want.size()) << c.what;
    for (size_t k = 0; k < sph.size(); ++k) {
      EXPECT_EQ(sph[k].Sl, c.want[k][0]) << c.what;
      EXPECT_EQ(sph[k].Je, c.want[k][1]) << c.what;
      EXPECT_EQ(sph[k].Dj, c.want[k][2]) << c.what;
      EXPECT_LE(std::fabs(StrToFloat(sph[k].Sl) * StrToFloat(sph[k].Dj) - StrToFloat(sph[k].Je)), 0.01 + 1e-9)
          << c.what;
    }
    // Every line is marked, merged or not.
    EXPECT_EQ(p.Documents[0].Marks.size(), c.slJe.size()) << c.what;
  }
}
