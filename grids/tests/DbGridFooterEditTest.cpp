// Footer totals of a data-bound grid after records are edited in its
// dataset: the totals must be what a full reload and calculation gives.
#include <cmath>

#include "grids/tests/DbGridTestUtil.h"

namespace {

class DbGridFooterEditTest : public DbGridTest {
 protected:
  TgaColumn* Column(Integer AIndex) { return grid->Columns()->GetColumn(AIndex); }
  Variant Footer(TgaColumn* AColumn) { return AColumn->InternalGetFootValue(); }
  // The footer after the controller reloaded every record.
  Variant ReloadedFooter(TgaColumn* AColumn) {
    grid->DataController()->DataChanged(TvqDataChange::dcTotal, -1, -1);
    Process();
    return Footer(AColumn);
  }
};

TEST_F(DbGridFooterEditTest, EditedRecordsChangeTheTotalsAsAFullReloadWould) {
  for (const char* f : {"ID", "Name", "Amount", "Day"}) grid->Columns()->Add()->SetFieldName(f);
  Open(50);
  TgaColumn* amount = Column(2);
  amount->SetTotalColumn(true);
  grid->SortByColumn(Column(0), TvqDataSortOrder::soDescending, true);
  Process();
  struct Edit {
    Integer recNo;
    double amount;  // NaN: null
  };
  const Edit edits[] = {{1, 0.1}, {50, 1e10}, {17, -3.3}, {17, 0.7}, {33, std::nan("")}};
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.recNo);
    data->SetRecNo(e.recNo);
    data->Edit();
    if (std::isnan(e.amount)) data->FieldByName("Amount")->Clear();
    else data->FieldByName("Amount")->SetAsFloat(e.amount);
    data->Post();
    Process();
    const Variant edited = Footer(amount);
    EXPECT_EQ(grid->GetDataRowCount(), 50);
    EXPECT_EQ(grid->GetCellValue(amount, 50 - e.recNo).IsNull(), std::isnan(e.amount));
    const Variant reloaded = ReloadedFooter(amount);
    EXPECT_EQ(edited.VType(), reloaded.VType());
    EXPECT_EQ(edited.AsDouble(), reloaded.AsDouble());
  }
  // A cancelled edit leaves the total as it was.
  const double before = Footer(amount).AsDouble();
  data->Edit();
  data->FieldByName("Amount")->SetAsFloat(123);
  data->Cancel();
  Process();
  EXPECT_EQ(Footer(amount).AsDouble(), before);
}

}  // namespace
