// The sales-analysis demo of module 9101: its lines reach every product,
// unit, employee and store of its master data, the shown grid names them
// through the host's cache, withholds "成本" from the login user, offers
// the analyses and prints through the printer stand-in.
#include <gtest/gtest.h>

#include <set>

#include "host/BizGridGroupDemo.h"
#include "host/DemoData.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Printers.h"

namespace {

// The demo rows are first walked directly to collect their distinct ids, and then the form built
// over the demo is shown and read through its grid. Both sides expect the same numbers, 600 lines
// with 60 products, 8 units, 4 employees and 3 stores, so a change to the demo data has to be
// followed in both places. The remaining tests look at the offered menu options and call the
// grid's print events, whose results are read from the demo's log and the recorded print jobs.
TEST(SalesDemoData, LinesCoverEveryRecordOverThreeMonthsAndTwoBillTypes) {
  auto rows = MakeDemoSalesRows();
  std::set<String> products, units, employees, stores, months;
  std::set<Integer> types;
  Integer lines = 0;
  for (rows->First(); !rows->Eof(); rows->Next(), ++lines) {
    products.insert(rows->FieldByName("Typeid")->AsString());
    units.insert(rows->FieldByName("Btypeid")->AsString());
    employees.insert(rows->FieldByName("Etypeid")->AsString());
    stores.insert(rows->FieldByName("Ktypeid")->AsString());
    // The first seven characters are year and month, so 2026-10-05 counts as 2026-10.
    months.insert(rows->FieldByName("BillDate")->AsString().substr(0, 7));
    types.insert(rows->FieldByName("Vchtype")->AsInteger());
    EXPECT_GT(rows->FieldByName("Qty")->AsFloat(), 0);
  }
  EXPECT_EQ(lines, 600);
  EXPECT_EQ(products.size(), 60u);
  EXPECT_EQ(units.size(), 8u);
  EXPECT_EQ(employees.size(), 4u);
  EXPECT_EQ(stores.size(), 3u);
  EXPECT_EQ(months, (std::set<String>{"2026-10", "2026-11", "2026-12"}));
  EXPECT_EQ(types, (std::set<Integer>{11, 45}));
  // Twelve classes: four at level one, two under each.
  std::set<String> top, second;
  // An id holds its classes as prefixes: 5 characters for level one, 10 for level two and 15 for
  // the product itself.
  for (const String& id : products) {
    ASSERT_EQ(id.size(), 15u) << id;
    top.insert(id.substr(0, 5));
    second.insert(id.substr(0, 10));
  }
  EXPECT_EQ(top.size() + second.size(), 12u);
}

class SalesDemo : public testing::Test {
 protected:
  void SetUp() override {
    demo = MakeDemoSalesForm();
    // The form is owned here from now on; the grid pointer in demo is good only until TearDown
    // resets it.
    form.reset(demo.Form);
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    form.reset();
    // The recorded jobs outlive the form, and the print test counts exactly two, so none may be
    // left for a following test.
    ClearRecordedPrintJobs();
  }
  // Gives the distinct texts as the grid shows them, so names and masks are seen here rather than
  // the ids in the rows.
  std::set<String> Texts(TgaColumn* c) {
    std::set<String> out;
    for (Integer r = 0; r < demo.Grid->GetDataRowCount(); ++r) out.insert(demo.Grid->GetCellText(c, r));
    return out;
  }
  TDemoSalesForm demo;
  TOwned<TForm> form;
};

TEST_F(SalesDemo, TheGridNamesEveryRecordAndWithholdsTheCost) {
  ASSERT_EQ(demo.Grid->GetDataRowCount(), 600);
  // Count is the number of distinct texts in the column; Some holds names that must be among them,
  // including ones with a quote or a percent sign.
  struct TCase {
    TFieldsList Field;
    size_t Count;
    std::set<String> Some;
  };
  const TCase cases[] = {
      {TFieldsList::flPFullName, 60, {"头孢克洛胶囊", "人参健脾丸"}},
      {TFieldsList::flBFullName, 8, {"O'Neil", "老百姓大药房"}},
      {TFieldsList::flEFullName, 4, {"管理员", "王五"}},
      {TFieldsList::flKFullName, 3, {"北京", "上海", "50%"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Integer(c.Field));
    ASSERT_NE(demo.Grid->StdColumn(c.Field), nullptr);
    const std::set<String> shown = Texts(demo.Grid->StdColumn(c.Field));
    EXPECT_EQ(shown.size(), c.Count);
    // A row without a name would add the empty text to the set.
    EXPECT_EQ(shown.count(String()), 0u);
    for (const String& s : c.Some) EXPECT_EQ(shown.count(s), 1u) << s;
  }
  // A set holding just the mask proves that no row shows its cost, while the total must show no
  // mask in any row.
  EXPECT_EQ(Texts(demo.Grid->FindColumnByFieldName("Cost")), (std::set<String>{"****"}));
  EXPECT_EQ(Texts(demo.Grid->FindColumnByFieldName("Total")).count("****"), 0u);
}

TEST_F(SalesDemo, OffersTheAnalysesWithoutExport) {
  const TMenuOptions m = demo.Grid->MenuOptions();
  EXPECT_TRUE(m.Contains(TMenuOption::moFenBu));
  EXPECT_TRUE(m.Contains(TMenuOption::moFenZhu));
  EXPECT_TRUE(m.Contains(TMenuOption::moHeBing));
  EXPECT_FALSE(m.Contains(TMenuOption::moExcel));
  EXPECT_TRUE(demo.Grid->HaveGridGroup());
  EXPECT_EQ(demo.Grid->Moudleno(), DemoGroupModule);
}

TEST_F(SalesDemo, EachPrintIsOneJobAndOneLineAndAFailedJobSaysSo) {
  ASSERT_TRUE(demo.Grid->OnFenBuGridPrint);
  ASSERT_TRUE(demo.Grid->OnGridGroupPrint);
  demo.Grid->OnFenBuGridPrint(demo.Grid);
  {
    // The answer with error 7 lives only for this block, so it meets the second print and not the
    // first.
    TPrintJobAnswers fail({7});
    EXPECT_THROW(demo.Grid->OnGridGroupPrint(demo.Grid), EPrinter);
  }
  // The exception must not leave the printer in the middle of a job.
  EXPECT_FALSE(Printer()->Printing());
  // A failed print still writes its line, with the failure added, and its job is recorded too.
  EXPECT_EQ(*demo.PrintLog, (std::vector<String>{"销售分析 分布表: 600 行", "销售分析 汇总数据: 600 行 打印失败"}));
  const auto jobs = RecordedPrintJobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].Title, "分布表");
  EXPECT_EQ(jobs[0].Error, 0);
  EXPECT_EQ(jobs[0].Lines, (std::vector<String>{"销售分析 分布表: 600 行"}));
  EXPECT_EQ(jobs[1].Error, 7);
}

}  // namespace
