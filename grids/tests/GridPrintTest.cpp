// The grid's print data: the fields a grid prints, the records its rows
// give, blank rows, row numbers, raw numbers and the footer, read back from
// the client dataset that GetPrintData returns.
#include <vector>

#include "grids/tests/DbGridTestUtil.h"
#include "grids/uvqGridPrintGrid.h"

namespace {

using Table = std::vector<std::vector<String>>;

class GridPrintTest : public DbGridTest {
 protected:
  // Name (string), Amount (float); a row of nullptr leaves the record blank.
  void OpenRows(const std::vector<std::pair<const char*, double>>& ARows) {
    data = MakeOwned<TvqMemDataset>(nullptr);
    data->FieldDefs().Add("Name", TFieldType::ftString, 20);
    data->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
    data->CreateDataset();
    for (const auto& [name, amount] : ARows) {
      data->Append();
      if (name) {
        data->Fields().Fields(0)->SetAsString(name);
        data->Fields().Fields(1)->SetAsFloat(amount);
      }
      data->Post();
    }
    data->First();
    source->SetDataSet(data.get());
    grid->SetDataSource(source.get());
    Show();
  }
  TgaColumn* Column(Integer AIndex) { return grid->Columns()->GetColumn(AIndex); }
  // Columns of the grid's own for both fields, so that more can be added.
  void AddFieldColumns() {
    for (const char* f : {"Name", "Amount"}) grid->Columns()->Add()->SetFieldName(f);
  }

  // Exports the grid and reads the dataset back: field names, sizes, cells.
  void Export(TgaPrintOptions AOptions) {
    TOwned<TClientDataSet> ds = MakeOwned<TClientDataSet>(nullptr);
    GetPrintData(grid, AOptions, ds.get());
    names.clear();
    sizes.clear();
    cells.clear();
    if (!ds->Active()) return;
    for (Integer f = 0; f < ds->FieldCount(); ++f) {
      names.push_back(ds->Fields(f)->FieldName());
      sizes.push_back(ds->Fields(f)->Size());
    }
    for (ds->First(); !ds->Eof(); ds->Next()) {
      std::vector<String> row;
      for (Integer f = 0; f < ds->FieldCount(); ++f) row.push_back(ds->Fields(f)->AsString());
      cells.push_back(row);
    }
  }

  std::vector<String> names;
  std::vector<Integer> sizes;
  Table cells;
};

TEST_F(GridPrintTest, BlankRowsPrintOnlyWhenAskedAndNeverAtTheEnd) {
  OpenRows({{"A", 1}, {nullptr, 0}, {"B", 2}, {nullptr, 0}, {nullptr, 0}});
  ASSERT_TRUE(grid->RecordIsBlank(1));
  struct Case {
    const char* name;
    TgaPrintOptions options;
    bool gridOption;
    Table expected;
  };
  const Case cases[] = {
      {"no blank rows", {}, false, {{"A", "1"}, {"B", "2"}}},
      {"print option", {TgaPrintOption::poPrintBlankRecord}, false, {{"A", "1"}, {"", ""}, {"B", "2"}}},
      {"grid option", {}, true, {{"A", "1"}, {"", ""}, {"B", "2"}}},
  };
  const TgaDBGridOptions defaults = grid->Options();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TgaDBGridOptions options = defaults;
    if (c.gridOption) options.Include(TgaDBGridOption::dgPrintBlankRecord);
    grid->SetOptions(options);
    Export(c.options);
    EXPECT_EQ(cells, c.expected);
  }
  grid->SetOptions(defaults);
}

TEST_F(GridPrintTest, NumbersPrintRawUnlessTheColumnShowsText) {
  OpenRows({{"A", 1234.5}, {"B", 0.25}});
  Column(1)->SetFooterValue("合计");
  grid->SetFooter(true);
  Process();
  Export({TgaPrintOption::poPrintSummary});
  EXPECT_EQ(cells, (Table{{"A", "1234.5"}, {"B", "0.25"}, {"", "合计"}}));
  // A display format changes what the cells show, not what they print;
  // the footer prints as shown.
  static_cast<TNumericField*>(data->Fields().Fields(1))->SetDisplayFormat("#,##0.00");
  Column(1)->SetFooterValue("");
  Column(1)->SetTotalColumn(true);
  Process();
  ASSERT_EQ(grid->GetCellText(Column(1), 0), "1,234.50");
  const String footer = grid->GetCellText(Column(1), -1);
  ASSERT_FALSE(footer.empty());
  Export({TgaPrintOption::poPrintSummary});
  EXPECT_EQ(cells, (Table{{"A", "1234.5"}, {"B", "0.25"}, {"", footer}}));
  // A column that shows custom texts prints what it shows.
  Column(1)->SetColumnOptions(Column(1)->ColumnOptions() + TgaColumnOptions{TgaColumnOption::gcoCustomText});
  struct TBracket {
    void Text(TObject*, TgaColumn*, String& AText) { AText = "<" + AText + ">"; }
  } bracket;
  grid->OnGetDisplayText = TgaDBGridGetdiplayText(&bracket, &TBracket::Text);
  Column(1)->RefreshDisplayText();
  Process();
  ASSERT_EQ(grid->GetCellText(Column(1), 0), "<1,234.50>");
  Export({});
  EXPECT_EQ(cells, (Table{{"A", "<1,234.50>"}, {"B", "<0.25>"}}));
  grid->OnGetDisplayText = nullptr;
  // Without the footer band there is no footer record.
  grid->SetFooter(false);
  Export({TgaPrintOption::poPrintSummary});
  EXPECT_EQ(cells.size(), 2u);
}

TEST_F(GridPrintTest, RowNumbersComeFirstAndFollowTheRows) {
  OpenRows({{"A", 1}, {"B", 2}, {"C", 3}});
  grid->SetFooter(true);
  Export({TgaPrintOption::poPrintRowNo, TgaPrintOption::poPrintSummary});
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "行号");
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0][0], "1");
  EXPECT_EQ(cells[2][0], "3");
  EXPECT_EQ(cells[3][0], "");  // the footer's row number is empty
  // The grid option asks for it too; the field is named by the indicator title.
  grid->SetIndicatorTitle("序号");
  TgaDBGridOptions options = grid->Options();
  options.Include(TgaDBGridOption::dgPrintRowNo);
  grid->SetOptions(options);
  Export({});
  EXPECT_EQ(names, (std::vector<String>{"序号", "Name", "Amount"}));
}

TEST_F(GridPrintTest, FieldNamesAreUniqueShortAndFieldsWide) {
  OpenRows({{"A", 1}});
  // Three columns print under one caption; a fourth under a long one.
  data->Close();
  data->FieldDefs().Clear();
  for (const char* f : {"F1", "F2", "F3", "F4"}) data->FieldDefs().Add(f, TFieldType::ftString, 10);
  data->CreateDataset();
  data->Append();
  for (Integer f = 0; f < 4; ++f) data->Fields().Fields(f)->SetAsString("x");
  data->Post();
  Process();
  ASSERT_EQ(grid->Columns()->Count(), 4);
  for (Integer i = 0; i < 3; ++i) Column(i)->SetUserFieldName("金额");
  String longCaption;
  for (Integer i = 0; i < 40; ++i) longCaption += "汉";
  Column(3)->SetUserFieldName(longCaption);
  Export({});
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "金额");
  EXPECT_EQ(names[1], "金额1");
  EXPECT_EQ(names[2], "金额2");
  // 31 bytes would split a character: 15 characters, 30 bytes.
  EXPECT_EQ(names[3], longCaption.substr(0, 30));
  for (Integer size : sizes) EXPECT_GE(size, 255);
}

TEST_F(GridPrintTest, AColumnWithoutNamesPrintsUnderItsIndex) {
  AddFieldColumns();
  OpenRows({{"A", 1}});
  TgaColumn* unnamed = grid->Columns()->Add();
  ASSERT_EQ(unnamed->Index(), 2);
  ASSERT_EQ(unnamed->GetPrintFieldName(), "");
  Export({});
  EXPECT_EQ(names, (std::vector<String>{"Name", "Amount", "列2"}));
}

TEST_F(GridPrintTest, AnExpandedParentPrintsItsNamedChildren) {
  AddFieldColumns();
  OpenRows({{"A", 1}, {"B", 2}});
  // A parent over both columns, printed under two names of its own.
  TgaColumn* parent = grid->Columns()->Add();
  parent->SetUserFieldName("");
  parent->SetExpandPrintFieldNames("N1,N2");
  parent->SetExpandPrintCaptions("名称,");
  Column(0)->SetParentColumn(parent);
  Column(1)->SetParentColumn(parent);
  TgaColumnOptions parentOptions = parent->ColumnOptions();
  parentOptions.Include(TgaColumnOption::gcoExpanded);
  parent->SetColumnOptions(parentOptions);
  ASSERT_EQ(parent->GetChildColumnsCount(), 2);
  Export({});
  // The parent itself has neither caption nor name and makes no field; the
  // fields after it keep their own names, columns and sizes.
  EXPECT_EQ(names, (std::vector<String>{"名称", "N2"}));
  EXPECT_EQ(cells, (Table{{"A", "1"}, {"B", "2"}}));
  for (Integer size : sizes) EXPECT_GE(size, 255);
}

TEST_F(GridPrintTest, NoGridGivesAnUnfilledDataset) {
  TClientDataSet* ds = GetPrintData(nullptr, true, true);
  ASSERT_NE(ds, nullptr);
  EXPECT_FALSE(ds->Active());
  ds->Free();
}

}  // namespace
