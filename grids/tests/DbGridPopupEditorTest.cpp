// The floating grid over a nested dataset: where it floats and how wide,
// a second request bringing the first grid forward, and a grid that fails
// half-built going away with nothing left behind.
#include "grids/tests/DbGridTestUtil.h"
#include "platform/rtl/VariantOps.h"

namespace {

constexpr Integer kAbsent = Integer(0x80000000);

class DbGridPopupEditorTest : public DbGridTest {
 protected:
  void SetUp() override {
    DbGridTest::SetUp();
    // The nested rows: a required code and a quantity.
    lines = MakeOwned<TvqMemDataset>(nullptr);
    lines->FieldDefs().Add("Code", TFieldType::ftInteger, 0, true);
    lines->FieldDefs().Add("Qty", TFieldType::ftInteger, 0);
    lines->CreateDataset();
    for (Integer i = 0; i < 3; ++i) {
      lines->Append();
      lines->Fields().Fields(0)->SetAsInteger(i + 1);
      lines->Fields().Fields(1)->SetAsInteger(10 * (i + 1));
      lines->Post();
    }
    lines->First();
    // The master: an ID and the nested lines.
    master = MakeOwned<TvqMemDataset>(nullptr);
    auto* id = Create<TIntegerField>(master.get());
    id->SetFieldName("ID");
    id->SetDataSet(master.get());
    nested = Create<TDataSetField>(master.get());
    nested->SetFieldName("Lines");
    nested->SetFieldKind(TFieldKind::fkCalculated);
    nested->SetDataSet(master.get());
    nested->SetNestedDataSet(lines.get());
    master->Open();
    for (Integer i = 0; i < 3; ++i) {
      master->Append();
      id->SetAsInteger(i + 1);
      master->Post();
    }
    master->First();
    source->SetDataSet(master.get());
    grid->SetDataSource(source.get());
    Show();
    grid->SetFocus();
    grid->SetSelectedRowIndex(1);
    grid->SetSelectedColIndex(1);
    Process();
  }
  void TearDown() override {
    DbGridTest::TearDown();
    master.reset();
    lines.reset();
  }
  TgaColumn* LinesColumn() { return grid->Columns()->GetColumn(1); }
  std::vector<TgaCustomDBGrid*> FloatingGrids() {
    std::vector<TgaCustomDBGrid*> result;
    for (Integer i = 0; i < grid->ComponentCount(); ++i)
      if (auto* g = dynamic_cast<TgaCustomDBGrid*>(grid->Components(i))) result.push_back(g);
    return result;
  }

  TOwned<TvqMemDataset> lines;
  TOwned<TvqMemDataset> master;
  TDataSetField* nested = nullptr;
};

TEST_F(DbGridPopupEditorTest, FloatsBelowTheCurrentCellAndComesForwardTheSecondTime) {
  ASSERT_EQ(LinesColumn()->Field(), nested);
  EXPECT_EQ(grid->GetCellText(LinesColumn(), 0), "(DataSet)");
  grid->ShowPopupEditor(LinesColumn(), kAbsent, kAbsent);
  Process();
  std::vector<TgaCustomDBGrid*> floating = FloatingGrids();
  ASSERT_EQ(floating.size(), 1u);
  TgaCustomDBGrid* g = floating[0];
  EXPECT_EQ(g->DataSource()->DataSet(), lines.get());
  EXPECT_TRUE(g->Visible());
  EXPECT_EQ(g->Align(), TAlign::alClient);
  EXPECT_EQ(g->Options(), grid->Options());
  TCustomForm* host = g->HostDockSite();
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(dynamic_cast<TCustomDockForm*>(host) != nullptr);
  EXPECT_TRUE(host->Visible());
  // Its client area starts at the bottom-right corner of the current cell.
  const TRect cell = grid->CellRect(grid->Col(), grid->Row());
  const TPoint corner = grid->ClientToScreen(TPoint{cell.Right, cell.Bottom});
  EXPECT_EQ(host->ClientOrigin().X, corner.X);
  EXPECT_EQ(host->ClientOrigin().Y, corner.Y);
  // A narrow grid floats about the width of its columns (taken before the
  // grid gets its fonts and options), a quarter screen high.
  const Integer right = g->CellRect(g->ColCount() - 1, 0).Right;
  ASSERT_GT(right, 0);
  EXPECT_NEAR(host->ClientWidth(), right, 8);
  EXPECT_NE(host->Width(), Screen->Width() / 4);
  EXPECT_EQ(host->Height(), Screen->Height() / 4);
  EXPECT_EQ(g->Columns()->Count(), 2);

  // Asked again, the same grid comes forward.
  host->Hide();
  grid->ShowPopupEditor(LinesColumn(), kAbsent, kAbsent);
  Process();
  EXPECT_EQ(FloatingGrids().size(), 1u);
  EXPECT_TRUE(host->Visible());
}

TEST_F(DbGridPopupEditorTest, GivenCoordinatesAndAWideGrid) {
  const Integer width = Screen->Width(), height = Screen->Height();
  Screen->SetSize(200, 400);  // columns reach half the screen
  struct TRestore {
    Integer W, H;
    ~TRestore() { Screen->SetSize(W, H); }
  } restore{width, height};
  grid->ShowPopupEditor(LinesColumn(), 30, kAbsent);
  Process();
  ASSERT_EQ(FloatingGrids().size(), 1u);
  TCustomForm* host = FloatingGrids()[0]->HostDockSite();
  EXPECT_EQ(host->ClientOrigin().X, 30);
  const TRect cell = grid->CellRect(grid->Col(), grid->Row());
  EXPECT_EQ(host->ClientOrigin().Y, grid->ClientToScreen(TPoint{cell.Right, cell.Bottom}).Y);
  EXPECT_EQ(host->Width(), 50);
  EXPECT_EQ(host->Height(), 100);
}

TEST_F(DbGridPopupEditorTest, AGridThatFailsHalfBuiltIsFreed) {
  // A nested record that cannot be posted (its code is required): settling
  // it raises.
  lines->Append();
  lines->FieldByName("Qty")->SetAsInteger(5);
  const Integer before = grid->ComponentCount();
  EXPECT_THROW(grid->ShowPopupEditor(LinesColumn(), kAbsent, kAbsent), EDatabaseError);
  Process();
  EXPECT_EQ(grid->ComponentCount(), before);
  EXPECT_TRUE(FloatingGrids().empty());
  EXPECT_EQ(lines->State(), TDataSetState::dsInsert);
}

TEST_F(DbGridPopupEditorTest, OtherColumnsOpenNothing) {
  grid->ShowPopupEditor(grid->Columns()->GetColumn(0), kAbsent, kAbsent);
  grid->ShowPopupEditor(nullptr, kAbsent, kAbsent);
  EXPECT_TRUE(FloatingGrids().empty());
}

}  // namespace
