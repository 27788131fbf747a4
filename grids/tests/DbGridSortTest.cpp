// Sorting a data-bound grid by its columns: plain field columns are
// sorted by keys read once from the storage, everything the grid or its
// columns answer themselves by comparing records. Both ways must give the
// same rows in the same order, equal values included.
#include <algorithm>
#include <vector>

#include "grids/tests/DbGridTestUtil.h"

namespace {

// A grid that takes part in every comparison (and leaves each one to the
// controller), which keeps its controller on the comparing sort.
class TComparingGrid : public TTestDbGrid {
 public:
  using TTestDbGrid::TTestDbGrid;
  Integer Compared = 0;
  Integer DoCompareRecord(Integer R1, Integer R2, TgaColumn* AColumn, TvqDataSortOrder AOrder) override {
    ++Compared;
    return TTestDbGrid::DoCompareRecord(R1, R2, AColumn, AOrder);
  }
};

// ID (integer), Name (string), Amount (float), Day (date), with repeated
// values, nulls, case variants, Chinese texts, negative numbers and -0.
TOwned<TvqMemDataset> MakeSortDataset() {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  ds->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Name", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Day", TFieldType::ftDate, 0);
  ds->CreateDataset();
  const char* const names[] = {"b", "B", "a", "阿莫西林", "板蓝根", "", "A", "b", nullptr, "甘草片"};
  const double amounts[] = {2.5, -1, 0, -0.0, 1e9, -3.25, 2.5, 7, 0.125, -1};
  for (Integer i = 0; i < 40; ++i) {
    ds->Append();
    if (i % 7 != 3) ds->Fields().Fields(0)->SetAsInteger((i * 13) % 9 - 4);
    if (names[i % 10]) ds->Fields().Fields(1)->SetAsString(names[i % 10]);
    if (i % 11 != 5) ds->Fields().Fields(2)->SetAsFloat(amounts[(i * 3) % 10]);
    if (i % 5 != 2) ds->Fields().Fields(3)->SetAsFloat(46000 + (i * 7) % 4);
    ds->Post();
  }
  ds->First();
  return ds;
}

class DbGridSortTest : public DbGridTest {
 protected:
  void SetUp() override {
    DbGridTest::SetUp();
    comparing = Create<TComparingGrid>(form.get());
    comparing->SetParent(form.get());
    comparing->SetBounds(0, 400, 400, 150);
    for (TgaCustomDBGrid* g : {static_cast<TgaCustomDBGrid*>(grid), static_cast<TgaCustomDBGrid*>(comparing)})
      for (const char* f : {"ID", "Name", "Amount", "Day"}) g->Columns()->Add()->SetFieldName(f);
    data = MakeSortDataset();
    source->SetDataSet(data.get());
    grid->SetDataSource(source.get());
    comparing->SetDataSource(source.get());
    Show();
  }
  // The records of the grid's rows, top to bottom.
  static std::vector<Integer> Rows(TgaCustomDBGrid* AGrid) {
    std::vector<Integer> rows;
    TgaDbGridDataController* c = AGrid->DataController();
    for (Integer r = 0; r < c->GetRowCount(); ++r) rows.push_back(c->GetDataRows(r)->RecordIndex());
    return rows;
  }
  static TgaColumn* Col(TgaCustomDBGrid* AGrid, Integer AIndex) { return AGrid->Columns()->GetColumn(AIndex); }

  TComparingGrid* comparing = nullptr;
};

TEST_F(DbGridSortTest, KeyedAndComparingSortsGiveTheSameRows) {
  ASSERT_TRUE(grid->DataController()->UsesStorageValues());
  ASSERT_FALSE(comparing->DataController()->UsesStorageValues());
  using O = TvqDataSortOrder;
  using enum TvqDataControllerOption;
  struct Case {
    const char* name;
    std::vector<std::pair<Integer, O>> columns;  // sorted in this order, the first clearing the others
    TvqDataControllerOptions options;
  };
  const Case cases[] = {
      {"integer ascending", {{0, O::soAscending}}, {}},
      {"integer descending", {{0, O::soDescending}}, {}},
      {"float ascending", {{2, O::soAscending}}, {}},
      {"float descending", {{2, O::soDescending}}, {}},
      {"date descending", {{3, O::soDescending}}, {}},
      {"text", {{1, O::soAscending}}, {}},
      {"text descending", {{1, O::soDescending}}, {}},
      {"text in locale order", {{1, O::soAscending}}, {dcoAnsiSort}},
      {"text in locale order ignoring case", {{1, O::soDescending}}, {dcoAnsiSort, dcoCaseInsensitive}},
      {"date then integer", {{3, O::soAscending}, {0, O::soDescending}}, {}},
      {"text then float", {{1, O::soAscending}, {2, O::soAscending}}, {dcoAnsiSort}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (TgaCustomDBGrid* g : {static_cast<TgaCustomDBGrid*>(grid), static_cast<TgaCustomDBGrid*>(comparing)}) {
      g->DataController()->SetOptions(c.options);
      bool first = true;
      for (const auto& [column, order] : c.columns) {
        g->SortByColumn(Col(g, column), order, first);
        first = false;
      }
    }
    Process();
    const std::vector<Integer> keyed = Rows(grid);
    ASSERT_EQ(keyed.size(), 40u);
    EXPECT_EQ(keyed, Rows(comparing));
  }
  EXPECT_GT(comparing->Compared, 0);
}

// Columns sorted by the texts the grid shows (as the business grid's
// are): the keyed sort asks each record's text once; the comparing grid
// asks it at every comparison. Numbers are compared as numbers by both.
TEST_F(DbGridSortTest, ColumnsSortedByTheirTextsGiveTheSameRowsBothWays) {
  struct TMark {
    void Text(TObject*, TgaColumn* AColumn, String& AText) {
      if (AColumn->FieldName() == "Name" && !AText.empty()) AText = AText.substr(0, 1) + "#" + AText;
    }
  } mark;
  for (TgaCustomDBGrid* g : {static_cast<TgaCustomDBGrid*>(grid), static_cast<TgaCustomDBGrid*>(comparing)}) {
    g->OnGetDisplayText = TgaDBGridGetdiplayText(&mark, &TMark::Text);
    for (Integer i = 0; i < 4; ++i)
      Col(g, i)->SetColumnOptions(Col(g, i)->ColumnOptions() +
                                  TgaColumnOptions{TgaColumnOption::gcoCustomText, TgaColumnOption::gcoCustomSort});
  }
  Process();
  ASSERT_TRUE(grid->DataController()->UsesStorageValues());
  using O = TvqDataSortOrder;
  using enum TvqDataControllerOption;
  struct Case {
    const char* name;
    std::vector<std::pair<Integer, O>> columns;
    TvqDataControllerOptions options;
  };
  const Case cases[] = {
      {"text", {{1, O::soAscending}}, {}},
      {"text descending", {{1, O::soDescending}}, {}},
      {"text in locale order", {{1, O::soAscending}}, {dcoAnsiSort}},
      {"text in locale order ignoring case, descending", {{1, O::soDescending}}, {dcoAnsiSort, dcoCaseInsensitive}},
      {"text ignoring case only", {{1, O::soAscending}}, {dcoCaseInsensitive}},
      {"integer", {{0, O::soAscending}}, {}},
      {"text then float", {{1, O::soAscending}, {2, O::soDescending}}, {dcoAnsiSort}},
      {"date then text", {{3, O::soAscending}, {1, O::soAscending}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (TgaCustomDBGrid* g : {static_cast<TgaCustomDBGrid*>(grid), static_cast<TgaCustomDBGrid*>(comparing)}) {
      g->DataController()->SetOptions(c.options);
      bool first = true;
      for (const auto& [column, order] : c.columns) {
        g->SortByColumn(Col(g, column), order, first);
        first = false;
      }
    }
    Process();
    const std::vector<Integer> keyed = Rows(grid);
    ASSERT_EQ(keyed.size(), 40u);
    EXPECT_EQ(keyed, Rows(comparing));
  }
  for (TgaCustomDBGrid* g : {static_cast<TgaCustomDBGrid*>(grid), static_cast<TgaCustomDBGrid*>(comparing)})
    g->OnGetDisplayText = nullptr;
}

TEST_F(DbGridSortTest, AComputedColumnSortsByItsComputedValues) {
  TgaColumn* negated = grid->Columns()->Add();
  negated->SetValueExpression("0-ID");
  Process();
  ASSERT_TRUE(grid->DataController()->UsesStorageValues());
  grid->SortByColumn(negated, TvqDataSortOrder::soAscending, true);
  Process();
  // The computed values ascending (a null ID counts as 0): IDs descending.
  std::vector<double> values;
  for (Integer r = 0; r < grid->DataController()->GetRowCount(); ++r)
    values.push_back(grid->GetCellValue(negated, r).AsDouble());
  ASSERT_EQ(values.size(), 40u);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(values.front(), -4.0);
}

}  // namespace
