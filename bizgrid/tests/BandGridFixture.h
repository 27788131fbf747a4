// A shown form with the export form's line grid, wired to in-test host
// services, and input through the form as a user gives it.
#pragma once

#include <gtest/gtest.h>

#include <map>

#include "bizgrid/rkgridsclass.h"
#include "bizgrid/tests/GridHostFakes.h"
#include "bizgrid/tests/LineGrid.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ModalDriver.h"

class BandGridTest : public testing::Test {
 protected:
  void SetUp() override {
    table = MakeFieldTable(StandardFields());
    cache = MakeOwned<TFakeBasicDataLocal>(nullptr);
    store.Service()->SetBasicRecordAll_C(table.get());
    form.reset(NewGridForm(grid));
  }
  void TearDown() override {
    form2.reset();
    form.reset();
    data.reset();
    ClearRecordedMessageBoxes();
  }

  // A form holding a line grid with the host's services, not yet shown.
  TForm* NewGridForm(TRkBandGrid*& AGrid, bool AProductGrid = false) {
    TForm* f = CreateNewForm<TForm>(Application);
    f->SetBounds(0, 0, 1800, 500);
    AGrid = AProductGrid ? Create<TVmRkBandGrid>(f) : Create<TRkBandGrid>(f);
    AGrid->SetParent(f);
    AGrid->SetBorderStyle(TBorderStyle::bsNone);
    AGrid->SetBounds(0, 0, 1780, 420);
    AGrid->SetOptions(AGrid->Options() + TgaDBGridOptions{TgaDBGridOption::dgColumnResize});
    AGrid->SetBasicRecordAll_C(table.get());
    AGrid->SetGridFieldConfigClass(store.Service());
    AGrid->SetBasicDataLocal(cache.get());
    AGrid->Setbasictype(TBasicType::btPtype);
    return f;
  }
  // Declares the line grid, initialises it and binds ARows rows.
  void Open(Integer AModule, Integer ARows, std::vector<Integer> ATicked = {}) {
    grid->SetMoudleno(AModule);
    DeclareLineGrid(grid);
    grid->InitGridData();
    data = MakeLineData(ARows, std::move(ATicked));
    grid->SetDataSet(data.get());
    form->Show();
    Process();
  }
  static void Process() { Application->ProcessMessages(); }

  void Input(uint32_t AKind, TPoint APoint, uint32_t AKey = 0) {
    KeloInputAction a{};
    a.Kind = AKind;
    a.X = APoint.X;
    a.Y = APoint.Y;
    a.Key = AKey;
    form->PerformInput(a);
    Process();
  }
  void Drag(TPoint AFrom, TPoint ATo) {
    Input(kaMouseDown, AFrom);
    Input(kaMouseMove, ATo);
    Input(kaMouseUp, ATo);
    SysAdvanceClock(1000);
  }
  void Key(uint32_t AVk, uint32_t AShift = 0) {
    KeloInputAction a{};
    a.Kind = kaKeyPress;
    a.Key = AVk;
    a.Shift = AShift;
    form->PerformInput(a);
    Process();
  }
  // The title cell of a grid column.
  TRect TitleRect(TgaColumn* AColumn) {
    return grid->CellRect(grid->DataToRawColumn(AColumn->Index()), 0);
  }
  TRect CellRectOf(TgaColumn* AColumn, Integer ARow) {
    return grid->CellRect(grid->DataToRawColumn(AColumn->Index()), ARow - grid->GetTopRowIndex() + grid->TitleOffset());
  }
  TgaColumn* Column(const char* AFieldName) { return grid->FindColumnByFieldName(AFieldName); }
  // Declares the product typeid alone over a cache where product 00001
  // (made by manufacturer 00009, "厂甲") is known and 00002 is not, and
  // returns a row of each.
  TOwned<TClientDataSet> DeclareManufacturerRows() {
    cache->Add(TBasicType::btPtype, 7, "00001", {{TFieldsList::flPArea, "3"}});
    cache->Add(TBasicType::btCSType, 3, "00009", {{TFieldsList::flCSFullName, "厂甲"}});
    grid->AddField(TFieldsList::flPTypeid, "", "", 0, true);
    grid->InitGridData();
    auto ds = MakeOwned<TClientDataSet>(nullptr);
    ds->FieldDefs().Add("PTypeId", TFieldType::ftString, 20);
    ds->CreateDataSet();
    ds->AppendRecord({Variant("00001")});
    ds->AppendRecord({Variant("00002")});
    return ds;
  }
  // Declares a product name and the row-colour mark "rowfontcolor" and
  // returns four rows marked "T", "F", "" and "t".
  TOwned<TClientDataSet> DeclareRowColourMarks() {
    grid->AddField(TFieldsList::flNMemo, "Spmc", "Spmc", 60, true, "商品名称");
    grid->AddField(TFieldsList::flNMemo, "rowfontcolor", "rowfontcolor", 10, false, "");
    grid->InitGridData();
    auto ds = MakeOwned<TClientDataSet>(nullptr);
    ds->FieldDefs().Add("Spmc", TFieldType::ftString, 20);
    ds->FieldDefs().Add("rowfontcolor", TFieldType::ftString, 2);
    ds->CreateDataSet();
    for (const char* mark : {"T", "F", "", "t"}) ds->AppendRecord({Variant("a"), Variant(mark)});
    return ds;
  }
  // The font colour of each data row's "Spmc" cell when the form shows and
  // the grid paints.
  std::map<Integer, TColor> ShownSpmcFontColours() {
    std::map<Integer, TColor> fonts;
    struct Sink {
      std::map<Integer, TColor>* fonts;
      void Drawn(TObject*, TgaDrawColumnCellArgs* a) {
        if (a->Column() && a->Column()->GetFieldName() == "Spmc") (*fonts)[a->DataRow()] = a->Canvas()->Font()->Color();
      }
    } sink{&fonts};
    grid->OnAfterDrawCell = TgaDrawColumnCellEvent(&sink, &Sink::Drawn);
    form->Show();
    Process();
    grid->Repaint();
    grid->OnAfterDrawCell = TgaDrawColumnCellEvent();
    return fonts;
  }
  // The names of the visible grid columns in order.
  std::vector<String> VisibleFieldNames(TRkBandGrid* AGrid) {
    std::vector<String> out;
    for (Integer i = 0; i < AGrid->Columns()->Count(); ++i)
      if (AGrid->Columns()->GetColumn(i)->GetVisible()) out.push_back(AGrid->Columns()->GetColumn(i)->GetFieldName());
    return out;
  }

  ScopedProductCatalogue catalogue;
  TOwned<TBasicRecordAll_C> table;
  TOwned<TFakeBasicDataLocal> cache;
  TFakeLayoutStore store;
  TOwned<TForm> form;
  TOwned<TForm> form2;
  TRkBandGrid* grid = nullptr;
  TOwned<TClientDataSet> data;
};

// The same form with the plug-in's product grid.
class VmGridTest : public BandGridTest {
 protected:
  void SetUp() override {
    BandGridTest::SetUp();
    form.reset(NewGridForm(grid, true));
    vm = static_cast<TVmRkBandGrid*>(grid);
  }
  TVmRkBandGrid* vm = nullptr;
};
