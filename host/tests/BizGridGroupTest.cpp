// The product grid's grouped, merged and tree views over the host's own
// services (module 9101), driven through input on a shown form: the
// column menu, the level dialog, node clicks, cancelling, refusals, the
// rights of a user who may not see amounts, date and bill-type sections,
// new rows bound inside each view, and the replay of a favourite.
#include <gtest/gtest.h>

#include <functional>

#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkFavoriteStock.h"
#include "bizcontrols/rkGFunc.h"
#include "foundation/RkClasss.h"
#include "griddata/uvqMemDataset.h"
#include "host/DemoData.h"
#include "host/HostBasicDataLocal.h"
#include "host/BizGridGroupDemo.h"
#include "host/tests/DemoGroupGridFixture.h"
#include "platform/sys/Messages.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/ModalDriver.h"

using enum TFieldsList;
using enum TBasicType;

namespace {

using GridOpt = TgaDBGridOption;

class BizGridGroup : public DemoGroupGridTest {
 protected:
  void Open(const std::function<void(TVmRkBandGrid*)>& ADeclare = nullptr, TOwned<TClientDataSet> ARows = {}) {
    ShowGrid(ADeclare, std::move(ARows));
    grid->SetFocus();
    Process();
  }
  static void Process() { Application->ProcessMessages(); }
  void Input(uint32_t AKind, TPoint APoint) {
    KeloInputAction a{};
    a.Kind = AKind;
    a.X = APoint.X;
    a.Y = APoint.Y;
    form->PerformInput(a);
    Process();
  }
  TRect CellRectOf(TgaColumn* AColumn, Integer ARow) {
    return grid->CellRect(grid->DataToRawColumn(AColumn->Index()), ARow - grid->GetTopRowIndex() + grid->TitleOffset());
  }
  // A dialog script that follows a command.
  struct TScript {
    String ClassName;
    std::vector<TDriverStep> Steps;
  };
  // A right click on the cell, then the menu command of that caption, then
  // the dialogs the command opens.
  void Command(TModalDriver& ADriver, TgaColumn* AColumn, const String& ACaption, std::vector<TScript> AThen = {}) {
    ADriver.Expect("TPopupMenuWindow", {TDriverStep::Click(ACaption)});
    for (TScript& s : AThen) ADriver.Expect(s.ClassName, std::move(s.Steps));
    const TRect cell = CellRectOf(AColumn, 0);
    Input(kaRightClick, {cell.Left + 5, cell.Top + 5});
  }
  static TScript Level(const String& AButton, bool ATree = false) {
    std::vector<TDriverStep> steps{TDriverStep::Click(AButton)};
    if (ATree) steps.push_back(TDriverStep::Click("ckbTreeCoalition"));
    steps.push_back(TDriverStep::Click("GRkBitbtn1"));
    return {"TRkSelectLevelForm", steps};
  }
  static void AnswerLevel(TModalDriver& ADriver, const String& AButton, bool ATree = false) {
    TScript s = Level(AButton, ATree);
    ADriver.Expect(s.ClassName, s.Steps);
  }
  // The displayed texts of a column, row by row.
  std::vector<String> Texts(const char* AName) {
    std::vector<String> out;
    TgaColumn* c = Column(AName);
    for (Integer r = 0; r < grid->GetDataRowCount(); ++r) out.push_back(grid->GetCellText(c, r));
    return out;
  }
  String Foot(const char* AName) {
    return VarToStr(static_cast<TvqCustomStdColumn*>(Column(AName))->InternalGetFootValue());
  }
  std::vector<Integer> SumRows() {
    std::vector<Integer> out;
    for (Integer r = 0; r < grid->GetDataRowCount(); ++r)
      if (grid->isFenZhuSumRow(r)) out.push_back(r);
    return out;
  }
  // What the grid may have taken for a view.
  struct TState {
    uint32_t Options;
    bool Footer, Expand;
    TBasicType Kind;
    Integer Rows;
    TDataSet* Bound;
    Integer Columns;
    bool operator==(const TState&) const = default;
  };
  TState State() {
    uint32_t bits = 0;
    for (Integer i = 0; i < 32; ++i)
      if (grid->Options().Contains(GridOpt(i))) bits |= 1u << i;
    return {bits,
            grid->Footer(),
            grid->MenuOptions().Contains(TMenuOption::moExpand),
            grid->basictype(),
            grid->GetDataRowCount(),
            grid->GetDataset(),
            grid->Columns()->Count()};
  }
};

TEST_F(BizGridGroup, GroupingByProductThroughTheMenuAndTheLevelDialog) {
  Open();
  const String qty = Foot("Qty"), total = Foot("Total");
  EXPECT_EQ(qty, "150");
  const std::vector<String> before = Texts("BillDate");
  TModalDriver driver;
  Command(driver, Column("FullName"), "按[商品]转分组表", {Level("第1层")});
  EXPECT_EQ(driver.Pending(), 0u);
  ASSERT_EQ(grid->FenZhuBasicType(), btPtype);
  // Level 1: the three level-one products and class 00004 each close with
  // a subtotal row, named after the class.
  const std::vector<Integer> sums = SumRows();
  ASSERT_EQ(sums.size(), 4u);
  EXPECT_EQ(grid->GetDataRowCount(), 64);
  EXPECT_EQ(grid->GetCellText(Column("FullName"), sums[3]), "中西成药小计");
  EXPECT_EQ(grid->GetCellText(Column("Qty"), sums[3]), "80");
  EXPECT_EQ(grid->GetCellText(Column("Price"), sums[3]), "");
  // Subtotals do not count twice in the footer; sorting and filtering are
  // locked while the view is shown; the operation is on the stack.
  EXPECT_EQ(Foot("Qty"), qty);
  EXPECT_EQ(Foot("Total"), total);
  EXPECT_TRUE(grid->Options().Contains(GridOpt::dgDisSort));
  EXPECT_TRUE(grid->Options().Contains(GridOpt::dgDisFilter));
  EXPECT_EQ(grid->CurOperStack()->GetStackStr(), "0,2," + IntToStr(GetBGFuncs().GetOffSetOrFieldsList(flPFullName)) + ",0");

  // "取消分组" gives back the rows in their order, sorting and the stack.
  Command(driver, Column("FullName"), "取消分组");
  EXPECT_EQ(grid->FenZhuBasicType(), btNo);
  EXPECT_EQ(Texts("BillDate"), before);
  EXPECT_FALSE(grid->Options().Contains(GridOpt::dgDisSort));
  EXPECT_FALSE(grid->Options().Contains(GridOpt::dgDisFilter));
  EXPECT_EQ(grid->CurOperStack()->GetStackStr(), "");
  EXPECT_TRUE(SumRows().empty());
}

TEST_F(BizGridGroup, MergeAtLevelTwoRecordsAPlainMergeAndAskingTheOtherViewEndsIt) {
  Open();
  TModalDriver driver;
  Command(driver, Column("FullName"), "按[商品]合并", {Level("第2层")});
  ASSERT_EQ(grid->HeBingBasicType(), btPtype);
  EXPECT_EQ(Texts("FullName"), (std::vector<String>{"阿莫西林胶囊 0.25g*24粒", "板蓝根颗粒 10g*20袋", "医用口罩",
                                                    "抗感染药", "感冒用药"}));
  // A plain merge at level 2 is recorded as a merge (not a tree) of level 1.
  ASSERT_EQ(grid->CurOperStack()->OperList->Count(), 1);
  EXPECT_EQ(grid->CurOperStack()->Records(0)->OperType, TFavoriteOps::opSummary);
  EXPECT_EQ(grid->CurOperStack()->Records(0)->Level, 1);
  // A merged row is no data row: the product grid's guard says so.
  EXPECT_THROW(grid->GetColIntValue("Qty", 0), Exception);
  // Grouping asked while merged ends the merge first.
  AnswerLevel(driver, "第1层");
  grid->DoFenBuZhuBiao(grid->ColumnConfig()->GridFieldType(grid->ColumnConfig()->GetItemIndexByField(flPFullName)),
                       grid->FTag_FenZhu, -1, 0);
  EXPECT_EQ(grid->HeBingBasicType(), btNo);
  EXPECT_EQ(grid->FenZhuBasicType(), btPtype);
  EXPECT_EQ(grid->CurOperStack()->OperList->Count(), 1);
  EXPECT_EQ(grid->CurOperStack()->Records(0)->OperType, TFavoriteOps::opGroup);
}

// A kind of one level merges without asking: a grid of departments.
TEST_F(BizGridGroup, ADepartmentMergeAsksNoLevel) {
  auto data = MakeOwned<TClientDataSet>(nullptr);
  data->FieldDefs().Add("Typeid", TFieldType::ftString, 20);
  data->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
  data->CreateDataSet();
  for (const char* id : {"00002", "00001", "00002", "00001", "00002"}) data->AppendRecord({Variant(id), Variant(2.0)});
  Open(
      [](TVmRkBandGrid* g) {
        g->ClearAllField();
        g->AddField(flDTypeid, String(), String(), 0, false);
        g->AddField(flDFullName, String(), String(), 120, true);
        g->AddField(flNQty, "数量", "Qty", 60, true);
      },
      std::move(data));
  TModalDriver driver;  // no level dialog is expected: one would fail the test
  Command(driver, Column("FullName"), "按[部门]合并");
  ASSERT_EQ(grid->HeBingBasicType(), btDtype);
  ASSERT_EQ(grid->GetDataRowCount(), 2);
  EXPECT_EQ(grid->GetCellText(Column("Qty"), 0), "4");
  EXPECT_EQ(grid->GetCellText(Column("Qty"), 1), "6");
}

TEST_F(BizGridGroup, TreeClicksOpenAndCloseWholeSubtreesAndSortingKeepsClassesTogether) {
  Open();
  const TState before = State();
  TModalDriver driver;
  Command(driver, Column("FullName"), "按[商品]合并", {Level("第1层", true)});
  ASSERT_TRUE(grid->TreeCoal());
  EXPECT_TRUE(grid->MenuOptions().Contains(TMenuOption::moExpand));
  EXPECT_FALSE(grid->Footer());
  EXPECT_EQ(grid->CurOperStack()->Records(0)->OperType, TFavoriteOps::opTreeSummary);
  auto ids = [&] {
    std::vector<String> out;
    for (Integer r = 0; r < grid->GetDataRowCount(); ++r) out.push_back(grid->GetTypeId(btPtype, r));
    return out;
  };
  // Level 1 shows the level-one records only.
  ASSERT_EQ(ids(), (std::vector<String>{"00001", "00002", "00003", "00004"}));
  TgaColumn* name = Column("FullName");
  auto clickNode = [&](Integer ARow) {
    const TRect cell = CellRectOf(name, ARow);
    // The node icon sits at the indentation of the row's level.
    const Integer indent = Integer(grid->GetTypeId(btPtype, ARow).size()) / 5 - 1;
    // The icon closes the indentation: nine pixels left of its end.
    Input(kaClick, {cell.Left + std::max(20 * indent, 11) - 5, (cell.Top + cell.Bottom) / 2});
    SysAdvanceClock(1000);  // the next click is no double click
  };
  clickNode(3);
  EXPECT_EQ(ids(), (std::vector<String>{"00001", "00002", "00003", "00004", "0000400001", "000040000100001",
                                        "000040000100002", "0000400002", "000040000200001"}));
  // The last record has nothing below it to open or close.
  grid->DoNodeClick(name, 8);
  EXPECT_EQ(ids().size(), 9u);
  clickNode(7);
  EXPECT_EQ(ids().size(), 8u);
  clickNode(7);
  EXPECT_EQ(ids().size(), 9u);
  // Sorting by amount, largest first: sibling classes by their totals,
  // each class keeping its records under it.
  grid->SortByColumn(Column("Total"), TvqDataSortOrder::soDescending, true);
  EXPECT_EQ(ids(), (std::vector<String>{"00004", "0000400001", "000040000100001", "000040000100002", "0000400002",
                                        "000040000200001", "00002", "00003", "00001"}));
  // Cancelling gives back footer, filter, moExpand, kind and options.
  Command(driver, name, "取消合并");
  EXPECT_EQ(State(), before);
  EXPECT_EQ(grid->CurOperStack()->OperList->Count(), 0);
}

TEST_F(BizGridGroup, ACancelledDialogAndTheEmptyTreeRefusalChangeNothing) {
  Open();
  const TState before = State();
  TModalDriver driver;
  Command(driver, Column("FullName"), "按[商品]转分组表", {{"TRkSelectLevelForm", {TDriverStep::Close()}}});
  EXPECT_EQ(State(), before);
  EXPECT_EQ(grid->FenZhuBasicType(), btNo);
  EXPECT_EQ(Column("rowtag"), nullptr);

  // Lines without products: a tree merge has no class to show.
  auto empty = MakeDemoGroupRows(6);
  for (empty->First(); !empty->Eof(); empty->Next()) {
    empty->Edit();
    empty->FieldByName("Typeid")->SetAsString("");
    empty->Post();
  }
  rows = std::move(empty);
  grid->SetDataSet(rows.get());
  Process();
  const TState emptyBefore = State();
  TMessageBoxAnswers answers({IDOK});
  ClearRecordedMessageBoxes();
  AnswerLevel(driver, "第2层", true);
  grid->DoFenBuZhuBiao(grid->ColumnConfig()->GridFieldType(grid->ColumnConfig()->GetItemIndexByField(flPFullName)),
                       grid->FTag_HeBing, -1, 0);
  const auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "树形合并不能操作全为空的基本信息列");
  EXPECT_EQ(State(), emptyBefore);
  EXPECT_EQ(grid->HeBingBasicType(), btNo);
}

TEST_F(BizGridGroup, AmountsWithheldFromTheUserAreMissingFromTheGroupedTable) {
  for (const bool limited : {false, true}) {
    SCOPED_TRACE(limited);
    host.Login(limited ? DemoGroupLimitedEtypeID : DemoLoginEtypeID);
    Open();
    grid->SetFenLevel(TFenLevel::flOne);
    grid->DoLocalFenZhu(true, grid->ColumnConfig()->GridFieldType(grid->ColumnConfig()->GetItemIndexByField(flPFullName)),
                        grid->DateSection(), grid->VchtypeSection(), false, 0);
    ASSERT_NE(grid->DataSetFenZhu(), nullptr);
    EXPECT_EQ(grid->DataSetFenZhu()->FindField("Total") == nullptr, limited);
    EXPECT_NE(grid->DataSetFenZhu()->FindField("Qty"), nullptr);
    form.reset();
  }
}

TEST_F(BizGridGroup, MonthAndBillTypeSections) {
  Open();
  TModalDriver driver;
  Command(driver, Column("BillDate"), "按[日期]转分组表", {{"TfrmDateSelector", {TDriverStep::Click("btnOK")}}});
  ASSERT_EQ(grid->FenZhuBasicType(), btNType) << "the date column's kind";
  ASSERT_NE(grid->DataSetFenZhu(), nullptr);
  std::vector<String> months;
  for (Integer r : SumRows()) months.push_back(grid->GetCellText(Column("BillDate"), r));
  EXPECT_EQ(months, (std::vector<String>{"2026年10月小计", "2026年11月小计", "2026年12月小计"}));
  EXPECT_EQ(grid->CurOperStack()->Records(0)->Level, 0) << "the date group's index";
  Command(driver, Column("BillDate"), "取消分组");
  EXPECT_EQ(grid->DataSetFenZhu() != nullptr && grid->GetDataset() == grid->DataSetFenZhu(), false);

  Command(driver, Column("Vchtype"), "按[单据类型]合并");
  std::vector<String> types;
  for (Integer r = 0; r < grid->GetDataRowCount(); ++r) types.push_back(grid->GetCellText(Column("Vchtype"), r));
  // In the order of the column's sort (its texts).
  EXPECT_EQ(types, (std::vector<String>{"11", "151", "45"}));
  EXPECT_EQ(grid->VchtypeSection()->SectionCaption(0), "进货单");
  EXPECT_EQ(grid->VchtypeSection()->SectionCaption(2), "零售单");
}

TEST_F(BizGridGroup, NewRowsBoundInsideEachViewEndIt) {
  struct Case {
    const char* Name;
    bool Group;
    bool Tree;
  };
  for (const Case& c : {Case{"group", true, false}, Case{"merge", false, false}, Case{"tree", false, true}}) {
    SCOPED_TRACE(c.Name);
    Open();
    const TState before = State();
    TModalDriver driver;
    Command(driver, Column("FullName"), c.Group ? "按[商品]转分组表" : "按[商品]合并", {Level("第1层", c.Tree)});
    ASSERT_NE(State(), before);
    auto reload = MakeDemoGroupRows(12);
    grid->SetDataSet(reload.get());
    Process();
    EXPECT_EQ(grid->FenZhuBasicType(), btNo);
    EXPECT_EQ(grid->HeBingBasicType(), btNo);
    TState after = State();
    EXPECT_EQ(after.Rows, 12);
    after.Rows = before.Rows;
    after.Bound = before.Bound;
    after.Columns = before.Columns;
    EXPECT_EQ(after, before);
    grid->SetDataSet(rows.get());
    form.reset();
  }
}

TEST_F(BizGridGroup, RebuildingTheColumnsUndoesATreeMerge) {
  Open();
  const TState before = State();
  TModalDriver driver;
  Command(driver, Column("FullName"), "按[商品]合并", {Level("第1层", true)});
  ASSERT_TRUE(grid->TreeCoal());
  grid->InitGridData();
  EXPECT_EQ(grid->HeBingBasicType(), btNo);
  EXPECT_EQ(State(), before);
  // UnDoHeBing keeps the favourite stack: only a cancel pops it.
  EXPECT_EQ(grid->CurOperStack()->OperList->Count(), 1);
}

// Lines without a product form one node "" of the tree: it has no
// subtree to open or close.
TEST_F(BizGridGroup, TheEmptyIdNodeOfATreeTogglesNothing) {
  auto data = MakeDemoGroupRows(12);
  data->First();
  for (Integer i = 0; i < 3; ++i, data->Next()) {
    data->Edit();
    data->FieldByName("Typeid")->SetAsString("");
    data->Post();
  }
  Open(nullptr, std::move(data));
  TModalDriver driver;
  Command(driver, Column("FullName"), "按[商品]合并", {Level("第1层", true)});
  ASSERT_TRUE(grid->TreeCoal());
  ASSERT_EQ(grid->GetTypeId(btPtype, 0), "");
  const Integer shown = grid->GetDataRowCount();
  grid->DoNodeClick(Column("FullName"), 0);
  EXPECT_EQ(grid->GetDataRowCount(), shown);
  EXPECT_EQ(grid->GetCellText(Column("Qty"), 0), "6") << "the three lines' quantities (1 + 2 + 3)";
}

// A host that cannot tell its level lengths: the tree's order compares
// whole ids (ancestors first), and sorting ends.
TEST_F(BizGridGroup, TreeSortingWithoutLevelLengthsComparesWholeIds) {
  class TNoLevels : public THostBasicDataLocal {
   public:
    using THostBasicDataLocal::THostBasicDataLocal;
    Integer GetLevelLength(TBasicType, Integer) override { return 0; }
    Integer GetCurLevelLen(TBasicType, Integer) override { return 0; }
  };
  Open();
  TModalDriver driver;
  Command(driver, Column("FullName"), "按[商品]合并", {Level("第1层", true)});
  ASSERT_TRUE(grid->TreeCoal());
  grid->DoNodeClick(Column("FullName"), 3);  // class 00004 open, all of it
  TOwned<TNoLevels> cache(Create<TNoLevels>(nullptr, host.Db()));
  grid->SetBasicDataLocal(cache.get());
  grid->SortByColumn(Column("Total"), TvqDataSortOrder::soDescending, true);
  std::vector<String> ids;
  for (Integer r = 0; r < grid->GetDataRowCount(); ++r) ids.push_back(grid->GetTypeId(btPtype, r));
  EXPECT_EQ(ids, (std::vector<String>{"00004", "0000400001", "0000400002", "000040000200001", "000040000100001",
                                      "000040000100002", "00002", "00003", "00001"}));
  grid->SetBasicDataLocal(host.Exist()->GetGBasicDataLocalClass1());
}

TEST_F(BizGridGroup, AViewIsACopyThatRefusesEditsTicksAndWrites) {
  Open();
  grid->SetFenLevel(TFenLevel::flOne);
  grid->DoLocalFenZhu(true, grid->ColumnConfig()->GridFieldType(grid->ColumnConfig()->GetItemIndexByField(flPFullName)),
                      grid->DateSection(), grid->VchtypeSection(), false, 0);
  ASSERT_TRUE(grid->IsShowingView());
  Integer ret = 0;
  EXPECT_FALSE(grid->SetCellValueByDBName("Qty", 0, Variant(99), ret));
  EXPECT_EQ(ret, -2);
  EXPECT_FALSE(grid->CanEditModify());
  EXPECT_EQ(grid->GetCellText(Column("Qty"), 0), "1");
  grid->cancelFenZhu();
  EXPECT_TRUE(grid->SetCellValueByDBName("Qty", 0, Variant(99), ret));
  EXPECT_EQ(ret, 0);
}

TEST_F(BizGridGroup, AFavouriteReplaysUpToTheDistribution) {
  const String offset = IntToStr(GetBGFuncs().GetOffSetOrFieldsList(flNDate));
  const String dateKind = IntToStr(Integer(GetBGFuncs().GetBasicTypeByField(flNDate)));
  host.Db().Execute("insert into Favorite(FName, FStack, FModuleNo, FModuleNoTwo) values (?1, '', 9101, 0),"
                    " (?2, ?3, 9101, 0)",
                    {Variant("旧收藏"), Variant("按月分布"), Variant("2," + dateKind + "," + offset + ",0")});
  Open();
  TModalDriver driver;
  // The favourite without operations: the box, and nothing else.
  driver.Expect("TfrmFavSelector", {TDriverStep::DoubleClick(20, 12)});
  TMessageBoxAnswers answers({IDOK});
  ClearRecordedMessageBoxes();
  grid->DoSelectFavorite();
  auto boxes = RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "由于新程序的列变动，请删除本条收藏记录，重新做分布表再收藏。");
  // The date favourite computes its date group without showing the date
  // dialog and stops at the distribution, which ends the replay.
  ClearRecordedMessageBoxes();
  driver.Expect("TfrmFavSelector", {TDriverStep::DoubleClick(20, 26)});
  // The replay ends in the distribution window by month.
  driver.Expect("TRkfenbuform", {TDriverStep::Close()});
  grid->DoSelectFavorite();
  EXPECT_TRUE(RecordedMessageBoxes().empty());
  EXPECT_EQ(grid->DateSection()->Count(), 3);
  EXPECT_EQ(grid->DateSection()->SectionCaption(0), "2026年10月");
  EXPECT_FALSE(grid->IsDoingFav());
  EXPECT_EQ(grid->GetDoingFav(), nullptr);
  EXPECT_EQ(driver.Pending(), 0u);
  // Without the host's handler there is nothing to choose from.
  grid->SetFavoriteHandler(nullptr);
  grid->DoSelectFavorite();
  EXPECT_EQ(driver.Opened().size(), 3u);
}

}  // namespace
