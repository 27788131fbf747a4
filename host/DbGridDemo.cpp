// The "dbgrid" demo form of kelohost render: a data-bound grid over an
// in-memory dataset of 5,000 sale lines, with a two-level header (a band
// over the money columns), two fixed columns, the indicator column and the
// footer band, so a person can see the row window and the bands the grid
// tests check. Cells are only filled: their texts come with the painting.
#include "griddata/uvqMemDataset.h"
#include "grids/uvqDbGrids.h"
#include "host/RenderForms.h"
#include "platform/rtl/Format.h"

namespace {

TvqMemDataset* MakeSaleLines(TComponent* owner, Integer rows) {
  auto* ds = Create<TvqMemDataset>(owner);
  ds->FieldDefs().Add("BillCode", TFieldType::ftString, 20);
  ds->FieldDefs().Add("PName", TFieldType::ftString, 40);
  ds->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Price", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("Total", TFieldType::ftFloat, 0);
  ds->FieldDefs().Add("BillDate", TFieldType::ftDate, 0);
  ds->CreateDataset();
  static const char* const names[] = {"阿莫西林胶囊", "板蓝根颗粒", "维生素C片", "布洛芬缓释胶囊", "复方甘草片"};
  for (Integer i = 0; i < rows; ++i) {
    ds->Append();
    ds->Fields().Fields(0)->SetAsString(Format("XS-%.5d", {i + 1}));
    ds->Fields().Fields(1)->SetAsString(names[i % 5]);
    ds->Fields().Fields(2)->SetAsFloat(1 + i % 7);
    ds->Fields().Fields(3)->SetAsFloat(2.5 + i % 11);
    ds->Fields().Fields(4)->SetAsFloat((1 + i % 7) * (2.5 + i % 11));
    ds->Fields().Fields(5)->SetAsFloat(46000 + i % 30);
    ds->Post();
  }
  ds->First();
  return ds;
}

TCustomForm* MakeDbGridDemo(Integer clientWidth, Integer clientHeight) {
  TForm* form = NewDemoForm("数据表格 TgaCustomDBGrid", clientWidth, clientHeight, 560, 320);
  TvqMemDataset* data = MakeSaleLines(form, 5000);
  auto* source = Create<TDataSource>(form);
  source->SetDataSet(data);

  auto* grid = Create<TgaCustomDBGrid>(form);
  grid->SetName("Grid");
  grid->SetParent(form);
  grid->SetAlign(TAlign::alClient);
  grid->SetFooter(true);
  grid->SetFooterColor(clInfoBk);
  auto* cols = grid->Columns();
  cols->Add("单号", "BillCode", 80, true);
  cols->Add("商品", "PName", 110, true);
  TgaColumn* money = cols->Add("金额", "", 64, true);
  money->SetExpanded(true);
  for (const char* f : {"Qty", "Price", "Total"}) {
    TgaColumn* c = cols->Add(f, f, 60, true);
    c->SetParentColumn(money);
  }
  cols->Add("日期", "BillDate", 80, true);
  grid->SetDataSource(source);
  grid->SetFixedCols(2);
  return form;
}

}  // namespace

void RegisterDbGridDemo() { RegisterRenderForm("dbgrid", &MakeDbGridDemo); }
