// Columns that make their own display texts (gcoCustomText) keep no text
// of a field that shows its value as it stands: the text is made from the
// stored value when a cell is painted or asked for. What is asked must be
// what the field showed, through edits, a new binding, sorting, hidden
// contents and fields that format their values.
#include <vector>

#include "grids/tests/DbGridTestUtil.h"
#include "platform/rtl/Numbers.h"

namespace {

using CO = TgaColumnOption;

// Integers, texts (GBK, empty, null), floats of every shape, one float
// field of lower precision and one with a display format (both keep their
// field's own text).
TOwned<TvqMemDataset> MakeTextDataset(const char* ASuffix) {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  ds->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Name", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Short", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Money", TFieldType::ftFloat, 0);
  ds->CreateDataset();
  static_cast<TFloatField*>(ds->Fields().Fields(3))->SetPrecision(4);
  static_cast<TFloatField*>(ds->Fields().Fields(4))->SetDisplayFormat("#,##0.00");
  const char* const names[] = {"阿莫西林", "", nullptr, "b", "板蓝根"};
  const double amounts[] = {0.1, -0.0, 1e15, 123456789.125, -2.675, 1.0 / 3, 1e-7};
  for (Integer i = 0; i < 14; ++i) {
    ds->Append();
    if (i % 6 != 4) ds->Fields().Fields(0)->SetAsInteger(i * 37 - 200);
    if (names[i % 5]) ds->Fields().Fields(1)->SetAsString(String(names[i % 5]) + ASuffix);
    if (i % 5 != 3) {
      ds->Fields().Fields(2)->SetAsFloat(amounts[i % 7]);
      ds->Fields().Fields(3)->SetAsFloat(amounts[(i + 2) % 7]);
      ds->Fields().Fields(4)->SetAsFloat(amounts[(i + 4) % 7] * 1000);
    }
    ds->Post();
  }
  ds->First();
  return ds;
}

class DbGridOwnTextTest : public DbGridTest {
 protected:
  void SetUp() override {
    DbGridTest::SetUp();
    for (const char* f : {"ID", "Name", "Amount", "Short", "Money"}) {
      TgaColumn* c = grid->Columns()->Add();
      c->SetFieldName(f);
      c->SetColumnOptions(c->ColumnOptions() + TgaColumnOptions{CO::gcoCustomText, CO::gcoCustomSort});
    }
    Bind(MakeTextDataset(""));
  }
  void Bind(TOwned<TvqMemDataset> AData) {
    data = std::move(AData);
    source->SetDataSet(data.get());
    grid->SetDataSource(source.get());
    Show();
  }
  // Every row's text of every column against the field's own text of the
  // row's record (record i is the dataset's i-th record).
  void ExpectFieldTexts() {
    std::vector<std::vector<String>> fieldTexts;
    for (data->First(); !data->Eof(); data->Next()) {
      fieldTexts.emplace_back();
      for (Integer f = 0; f < 5; ++f) fieldTexts.back().push_back(data->Fields().Fields(f)->DisplayText());
    }
    TgaDbGridDataController* c = grid->DataController();
    ASSERT_EQ(size_t(c->GetRowCount()), fieldTexts.size());
    for (Integer r = 0; r < c->GetRowCount(); ++r)
      for (Integer f = 0; f < 5; ++f) {
        const Integer record = c->GetDataRows(r)->RecordIndex();
        EXPECT_EQ(grid->GetCellText(grid->Columns()->GetColumn(f), r), fieldTexts[size_t(record)][size_t(f)])
            << "row " << r << " column " << f;
      }
  }
};

TEST_F(DbGridOwnTextTest, TextsAreTheFieldsTextsThroughEditsBindingsAndSorts) {
  {
    SCOPED_TRACE("loaded");
    ExpectFieldTexts();
  }
  {
    SCOPED_TRACE("after edits of the dataset");
    data->First();
    data->MoveBy(2);
    data->Edit();
    data->Fields().Fields(1)->SetAsString("甘草片");
    data->Fields().Fields(2)->SetAsFloat(2.5);
    data->Post();
    data->Last();
    data->Edit();
    data->Fields().Fields(0)->Clear();
    data->Post();
    Process();
    ExpectFieldTexts();
  }
  for (Integer column = 0; column < 5; ++column) {
    SCOPED_TRACE("sorted by column " + IntToStr(column));
    grid->SortByColumn(grid->Columns()->GetColumn(column), TvqDataSortOrder::soDescending, true);
    Process();
    ExpectFieldTexts();
  }
  {
    SCOPED_TRACE("bound to another dataset");
    Bind(MakeTextDataset("-2"));
    ExpectFieldTexts();
  }
}

TEST_F(DbGridOwnTextTest, HiddenContentsAndTheGridsOwnTextsStillApply) {
  TgaColumn* name = grid->Columns()->GetColumn(1);
  TgaColumn* amount = grid->Columns()->GetColumn(2);
  name->SetColumnOptions(name->ColumnOptions() + TgaColumnOptions{CO::gcoHideContent});
  name->SetHideContentStr("****");
  struct TBracket {
    void Text(TObject*, TgaColumn* AColumn, String& AText) {
      if (AColumn->FieldName() == "Amount") AText = "[" + AText + "]";
    }
  } bracket;
  grid->OnGetDisplayText = TgaDBGridGetdiplayText(&bracket, &TBracket::Text);
  amount->RefreshDisplayText();
  Process();
  data->First();
  for (Integer r = 0; r < grid->DataController()->GetRowCount(); ++r, data->Next()) {
    EXPECT_EQ(grid->GetCellText(name, r), "****");
    EXPECT_EQ(grid->GetCellText(amount, r), "[" + data->Fields().Fields(2)->DisplayText() + "]") << "row " << r;
  }
  grid->OnGetDisplayText = nullptr;
}

}  // namespace
