// The fixture of the data-bound grid tests: a shown form holding a grid
// bound to an in-memory dataset through a data source. The grid has no
// border and no horizontal bar, so its client area is its bounds and a
// page holds a known number of rows (DefaultRowHeight 18 plus a 1-pixel
// line: 19 pixels a row).
#pragma once

#include <gtest/gtest.h>

#include "griddata/uvqMemDataset.h"
#include "grids/uvqDbGrids.h"
#include "platform/ui/Forms.h"

// A grid that opens its protected parts to the tests.
class TTestDbGrid : public TgaCustomDBGrid {
 public:
  using TgaCustomDBGrid::TgaCustomDBGrid;
  using TgaCustomDBGrid::InternalLayout;
  using TgaCustomDBGrid::FFixedCols;
  using TgaCustomDBGrid::SetEditText;

  Integer LayoutCount = 0;
  Integer ProcessCount = 0;
  TgaDbGridChanges LastProcessed;
  // Rows whose height differs from the default (by data row index).
  std::map<Integer, Integer> RowHeights;

  void LayoutChanged() override { TgaCustomDBGrid::LayoutChanged(); }
  Integer GetRowsHeight(Integer ARowIndex) override {
    auto it = RowHeights.find(ARowIndex);
    return it == RowHeights.end() ? TgaCustomDBGrid::GetRowsHeight(ARowIndex) : it->second;
  }
  Integer CellsDrawn = 0;
  void DrawCell(Integer aCol, Integer aRow, TRect aRect, TgaGridDrawState aState) override {
    ++CellsDrawn;
    TgaCustomDBGrid::DrawCell(aCol, aRow, aRect, aState);
  }
  void SetColumnAttributes() override {
    ++LayoutCount;
    TgaCustomDBGrid::SetColumnAttributes();
  }
};

// The rows of the demo dataset: ID (integer), Name (string 20), Amount
// (float), Day (date).
inline TOwned<TvqMemDataset> MakeDbGridDataset(Integer ARows) {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  ds->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Name", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Day", TFieldType::ftDate, 0);
  ds->CreateDataset();
  for (Integer i = 0; i < ARows; ++i) {
    ds->Append();
    ds->Fields().Fields(0)->SetAsInteger(i + 1);
    ds->Fields().Fields(1)->SetAsString("N" + std::to_string(i + 1));
    ds->Fields().Fields(2)->SetAsFloat(i * 1.5);
    ds->Fields().Fields(3)->SetAsFloat(46000 + i);
    ds->Post();
  }
  ds->First();
  return ds;
}

class DbGridTest : public testing::Test {
 protected:
  // A grid 400 x (titles + 20 rows) pixels: a page of 20 data rows below
  // one title row.
  static constexpr Integer kRowPitch = 19;

  void SetUp() override {
    form.reset(CreateNewForm<TForm>(Application));
    form->SetBounds(0, 0, 600, 600);
    grid = Create<TTestDbGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(TBorderStyle::bsNone);
    grid->SetBounds(0, 0, 400, kRowPitch * 21);
    source = MakeOwned<TDataSource>(nullptr);
  }
  void TearDown() override {
    form.reset();
    source.reset();
    data.reset();
  }
  // Binds a dataset of ARows rows (open) and shows the form.
  void Open(Integer ARows) {
    data = MakeDbGridDataset(ARows);
    source->SetDataSet(data.get());
    grid->SetDataSource(source.get());
    Show();
  }
  void Show() {
    form->Show();
    Process();
  }
  static void Process() { Application->ProcessMessages(); }
  Integer DataRowsShown() const { return grid->RowCount() - grid->TitleOffset(); }

  TOwned<TForm> form;
  TTestDbGrid* grid = nullptr;
  TOwned<TDataSource> source;
  TOwned<TvqMemDataset> data;
};
