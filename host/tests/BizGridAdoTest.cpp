// The product grid bound to an ADO dataset over the host's services: the
// rows come through the recordset, and the grouped and merged views the
// grid binds for itself show the same rows as over a client dataset.
#include <gtest/gtest.h>

#include "host/BizGridGroupDemo.h"
#include "platform/db/ADODB.h"
#include "platform/ui/Forms.h"

using enum TFieldsList;

namespace {

struct TAdoGroupView {
  Integer Rows = 0;
  std::vector<String> Names;
  std::vector<String> Qty;
};

// Rows, full names and quantities of the grid bound to the demo lines, then
// grouped at level 1, then merged at level 2, then back.
std::vector<TAdoGroupView> AdoGroupViews(bool AAdo) {
  TBizGridHost host;
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 1200, 700);
  auto* grid = Create<TVmRkBandGrid>(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 1180, 640);
  WireDemoGroupGrid(host, grid);
  grid->Setbasictype(TBasicType::btPtype);
  grid->SetMoudleno(DemoGroupModule);
  DeclareDemoGroupGrid(grid);
  grid->InitGridData();
  TOwned<TClientDataSet> rows = MakeDemoGroupRows(60);
  if (AAdo) {
    auto ado = MakeOwned<TADODataSet>(nullptr);
    ado->SetData(rows->Data());
    rows.reset(ado.release());
  }
  grid->SetDataSet(rows.get());
  form->Show();
  Application->ProcessMessages();
  EXPECT_EQ(grid->IsADODataSet(), AAdo);
  std::vector<TAdoGroupView> out;
  auto take = [&] {
    Application->ProcessMessages();
    TAdoGroupView v;
    v.Rows = grid->GetDataRowCount();
    for (Integer r = 0; r < v.Rows; ++r) {
      v.Names.push_back(grid->GetCellText(grid->FindColumnByFieldName("FullName"), r));
      v.Qty.push_back(grid->GetCellText(grid->FindColumnByFieldName("Qty"), r));
    }
    out.push_back(v);
  };
  const TGridFieldType entry = grid->ColumnConfig()->GridFieldType(grid->ColumnConfig()->GetItemIndexByField(flPFullName));
  take();
  grid->SetFenLevel(TFenLevel::flOne);
  grid->DoLocalFenZhu(true, entry, grid->DateSection(), grid->VchtypeSection(), false, 0);
  take();
  grid->cancelFenZhu();
  grid->SetFenLevel(TFenLevel::flTwo);
  grid->DoLocalFenZhu(false, entry, grid->DateSection(), grid->VchtypeSection(), false, 0);
  take();
  grid->cancelHeBing();
  take();
  grid->SetDataSet(nullptr);
  form.reset();
  return out;
}

}  // namespace

TEST(BizGridAdo, ViewsOverAnAdoBoundGridShowTheClientDatasetsRows) {
  const std::vector<TAdoGroupView> client = AdoGroupViews(false), ado = AdoGroupViews(true);
  ASSERT_EQ(client.size(), 4u);
  ASSERT_EQ(ado.size(), 4u);
  EXPECT_EQ(client[0].Rows, 60);
  EXPECT_EQ(client[1].Rows, 64);
  for (size_t i = 0; i < client.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ado[i].Rows, client[i].Rows);
    // Whole columns at once: a failure names the view, not 64 texts.
    EXPECT_TRUE(ado[i].Names == client[i].Names);
    EXPECT_TRUE(ado[i].Qty == client[i].Qty);
  }
}
