// Columns going away under what refers to them: computed columns and footer
// expressions over a removed column, the search and the grouping on a
// removed column, columns streamed in, the data source or the dataset
// leaving. Nothing may read a freed column or data field (run under the
// sanitizer build); an expression naming a column that is gone computes
// nothing, and computes again once a column of that name is back.
#include <functional>

#include "grids/tests/DbGridTestUtil.h"

namespace {

TgaColumn* LifeCol(TgaCustomDBGrid* g, Integer i) { return g->Columns()->GetColumn(i); }

class DbGridColumnLifeTest : public DbGridTest {
 protected:
  // ID, Name, Amount, Day stored; "Twice" = Amount*2; the ID column's footer
  // sums Amount through an expression.
  void OpenWithExpressions(Integer ARows = 3) {
    for (const char* f : {"ID", "Name", "Amount", "Day"}) grid->Columns()->Add()->SetFieldName(f);
    twice = grid->Columns()->Add();
    twice->SetFieldName("Twice");
    twice->SetValueExpression("Amount*2");
    LifeCol(grid, 0)->SetFooterValue("$(Sum(Amount))");
    Open(ARows);  // Amount 0, 1.5, 3
    Process();
  }
  TgaColumn* Amount() { return grid->Columns()->FindByFieldName("Amount"); }
  void Repaint() {
    grid->Invalidate();
    Process();
    grid->Repaint();
  }

  TgaColumn* twice = nullptr;
};

}  // namespace

TEST_F(DbGridColumnLifeTest, ExpressionsOverARemovedColumnComputeNothingAndComeBackWithIt) {
  const std::pair<const char*, std::function<void()>> removals[] = {
      {"Delete", [this] { grid->Columns()->Delete(Amount()->Index()); }},
      {"Free", [this] { Amount()->Free(); }},
      {"Delete in an update", [this] {
         grid->Columns()->BeginUpdate();
         grid->Columns()->Delete(Amount()->Index());
         grid->Columns()->EndUpdate();
       }},
  };
  for (const auto& [name, remove] : removals) {
    SCOPED_TRACE(name);
    grid->Columns()->Clear();
    OpenWithExpressions();
    ASSERT_EQ(grid->GetCellText(twice, 1), "3");
    ASSERT_EQ(grid->GetCellText(LifeCol(grid, 0), -1), "4.5");

    remove();
    // Read at once, before any deferred pass, then after it and a paint.
    EXPECT_EQ(grid->GetCellText(twice, 1), "");
    EXPECT_TRUE(grid->GetCellValue(twice, 2).IsNull());
    EXPECT_EQ(grid->GetCellText(LifeCol(grid, 0), -1), "$(Sum(Amount))");
    Process();
    Repaint();
    EXPECT_EQ(grid->GetCellText(twice, 1), "");
    EXPECT_EQ(grid->GetCellText(LifeCol(grid, 0), -1), "$(Sum(Amount))");

    grid->Columns()->Add()->SetFieldName("Amount");
    Process();
    EXPECT_EQ(grid->GetCellText(twice, 1), "3");
    EXPECT_EQ(grid->GetCellText(LifeCol(grid, 0), -1), "4.5");
  }
}

TEST_F(DbGridColumnLifeTest, AComputedColumnOverAnotherComputedColumnSurvivesItsRemoval) {
  OpenWithExpressions();
  TgaColumn* more = grid->Columns()->Add();
  more->SetFieldName("More");
  twice->SetExprValueType(TFieldType::ftFloat);
  more->SetValueExpression("Twice+1");
  grid->Columns()->UpdateColumnExprs();
  ASSERT_EQ(grid->GetCellText(more, 2), "7");
  twice->Free();
  EXPECT_EQ(grid->GetCellText(more, 2), "");
  Repaint();
  EXPECT_EQ(grid->GetCellText(more, 2), "");
}

// A column keeps its grid and its collection typed from the moment it
// joins: taken out, it reaches no grid at once; put back, it reaches its
// grid again and computes as before.
TEST_F(DbGridColumnLifeTest, AColumnTakenOutOfItsCollectionAndBackFollowsIt) {
  OpenWithExpressions();
  ASSERT_EQ(twice->GetGrid(), grid);
  twice->SetCollection(nullptr);
  EXPECT_EQ(twice->GetColumns(), nullptr);
  EXPECT_EQ(twice->GetGrid(), nullptr);
  EXPECT_TRUE(twice->GetCalcValue(1).IsNull());
  EXPECT_EQ(grid->Columns()->FindByFieldName("Twice"), nullptr);
  twice->SetCollection(grid->Columns());
  EXPECT_EQ(twice->GetColumns(), grid->Columns());
  EXPECT_EQ(twice->GetGrid(), grid);
  EXPECT_EQ(twice->Index(), grid->Columns()->Count() - 1);
  EXPECT_EQ(grid->GetCellText(twice, 1), "3");
  Repaint();
  EXPECT_EQ(grid->GetCellText(twice, 2), "6");
}

TEST_F(DbGridColumnLifeTest, StreamedColumnsCompileTheirFooterExpressionsAgain) {
  OpenWithExpressions();
  std::vector<TStreamProperty> props;
  grid->DefineDbProperties(props);
  ASSERT_EQ(props.size(), 1u);
  // The old columns go, the footer expression comes back over the new ones.
  ASSERT_TRUE(grid->ReadDbProperty("Columns", props[0].Value));
  grid->GetCellText(LifeCol(grid, 0), -1);
  Process();
  Repaint();
  EXPECT_EQ(grid->GetCellText(LifeCol(grid, 0), -1), "4.5");
  EXPECT_EQ(grid->GetCellText(Amount(), 2), "3");
}

TEST_F(DbGridColumnLifeTest, TheDatasetOrItsSourceLeavingKeepsTheStoredExpressionsSafe) {
  const std::pair<const char*, std::function<void()>> leaves[] = {
      {"source nil", [this] { grid->SetDataSource(nullptr); }},
      {"closed", [this] { data->Close(); }},
      {"dataset freed", [this] { data.reset(); }},
  };
  for (const auto& [name, leave] : leaves) {
    SCOPED_TRACE(name);
    grid->Columns()->Clear();
    OpenWithExpressions();
    leave();
    Process();
    Repaint();
    EXPECT_EQ(grid->DataRowCount(), 0);
    Amount()->Free();
    Process();
    Repaint();
    data = MakeDbGridDataset(3);
    source->SetDataSet(data.get());
    grid->SetDataSource(source.get());
    grid->Columns()->Add()->SetFieldName("Amount");
    Process();
    Repaint();
    EXPECT_EQ(grid->GetCellText(twice, 1), "3");
  }
}

TEST_F(DbGridColumnLifeTest, TheSearchForgetsARemovedColumn) {
  OpenWithExpressions();
  TgaDBGridSearch* search = grid->GetSearch();
  search->SetSearchColumn(LifeCol(grid, 1));
  search->SetSearchText("N2");
  search->SetWholeMatch(true);
  ASSERT_TRUE(search->DoSearch());
  ASSERT_EQ(search->PreSearchColumn(), LifeCol(grid, 1));
  LifeCol(grid, 1)->Free();
  EXPECT_EQ(search->SearchColumn(), nullptr);
  EXPECT_EQ(search->PreSearchColumn(), nullptr);
  search->DoSearch();  // over all columns now; must not read the old one
  Process();
}

TEST_F(DbGridColumnLifeTest, RemovingAGroupedColumnUngroupsIt) {
  OpenWithExpressions(6);
  TgaDbGridDataController* c = grid->DataController();
  c->ChangeGrouping(LifeCol(grid, 1)->DataField(), 0);
  Process();
  Repaint();
  ASSERT_EQ(grid->Groups()->ItemCount(), 1);
  LifeCol(grid, 1)->Free();
  Process();
  Repaint();
  EXPECT_EQ(grid->Groups()->ItemCount(), 0);
  EXPECT_EQ(grid->DataRowCount(), 6);
}

TEST_F(DbGridColumnLifeTest, RemovingTheSortedColumnSortsByNothing) {
  OpenWithExpressions(4);
  grid->SortByColumn(LifeCol(grid, 0), TvqDataSortOrder::soDescending, true);
  Process();
  ASSERT_EQ(grid->GetCellText(LifeCol(grid, 0), 0), "4");
  LifeCol(grid, 0)->Free();
  Process();
  Repaint();
  EXPECT_EQ(grid->DataRowCount(), 4);
}
