// A shown form with a product grid of sales rows (unit, employee, store,
// quantity, amount) over in-test host services, for the group summary.
#pragma once

#include <gtest/gtest.h>

#include <map>

#include "bizgrid/rkGridGroup.h"
#include "bizgrid/rkGroupView.h"
#include "bizgrid/rkgridsclass.h"
#include "bizgrid/tests/GridHostFakes.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ModalDriver.h"

struct TSaleRow {
  String Unit;
  String Emp;
  String Store;
  String Qty;  // as the cell holds it: a number, or a text
  double Amount = 0;
  String RowTag = String();  // "True" on a grouping's subtotal row
};

// A source column: field, caption (the title), field name.
struct TSaleColumn {
  TFieldsList Field;
  String Caption;
  String Name;
  String Title = String();  // the caption when empty
};

inline std::vector<TSaleColumn> SaleColumns() {
  using enum TFieldsList;
  return {{flNMemo, "单位", "unit"}, {flNMemo, "职员", "emp"}, {flNMemo, "门店", "store"},
          {flNQty, "数量", "qty"},   {flNTotal, "金额", "amount"}};
}

class GroupSummaryTest : public testing::Test {
 protected:
  void SetUp() override {
    table = MakeFieldTable(StandardFields());
    cache = MakeOwned<TFakeBasicDataLocal>(nullptr);
    store.Service()->SetBasicRecordAll_C(table.get());
    form.reset(CreateNewForm<TForm>(Application));
    form->SetBounds(0, 0, 900, 400);
    grid = Create<TVmRkBandGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 880, 380);
    grid->SetBasicRecordAll_C(table.get());
    grid->SetGridFieldConfigClass(store.Service());
    grid->SetBasicDataLocal(cache.get());
  }
  void TearDown() override {
    if (grid) grid->SetDataSet(nullptr);
    form.reset();
    data.reset();
    ClearRecordedMessageBoxes();
  }

  // Declares the columns, binds the rows and shows the form.
  void Open(const std::vector<TSaleRow>& ARows, std::vector<TSaleColumn> AColumns = SaleColumns(),
            bool AQtyAsText = false) {
    grid->ClearAllField();
    for (const TSaleColumn& c : AColumns) grid->AddField(c.Field, c.Caption, c.Name, 80, true, c.Title.empty() ? c.Caption : c.Title);
    grid->InitGridData();
    data = MakeOwned<TClientDataSet>(nullptr);
    for (const TSaleColumn& c : AColumns) {
      if (c.Field == TFieldsList::flNMemo || (AQtyAsText && c.Name == "qty"))
        data->FieldDefs().Add(c.Name, TFieldType::ftString, 400);
      else
        data->FieldDefs().Add(c.Name, TFieldType::ftFloat);
    }
    data->CreateDataSet();
    // A column renamed in place takes the values of the column it replaces.
    std::map<String, String> alias;
    const std::vector<TSaleColumn> defaults = SaleColumns();
    for (size_t i = 0; i < AColumns.size() && i < defaults.size(); ++i) {
      bool known = false;
      for (const TSaleColumn& d : defaults) known = known || d.Name == AColumns[i].Name;
      if (!known) alias[defaults[i].Name] = AColumns[i].Name;
    }
    for (const TSaleRow& r : ARows) {
      data->Append();
      auto set = [&](const String& AName, const String& AText) {
        auto it = alias.find(AName);
        if (TField* f = data->FindField(it == alias.end() ? AName : it->second)) f->SetAsString(AText);
      };
      set("unit", r.Unit);
      set("emp", r.Emp);
      set("store", r.Store);
      set("rowtag", r.RowTag);
      if (TField* f = data->FindField("qty")) {
        if (r.Qty.empty()) f->Clear();
        else f->SetAsString(r.Qty);
      }
      auto amount = alias.find("amount");
      if (TField* f = data->FindField(amount == alias.end() ? String("amount") : amount->second)) f->SetAsFloat(r.Amount);
      data->Post();
    }
    data->First();
    grid->SetDataSet(data.get());
    form->Show();
    Application->ProcessMessages();
  }

  static TGroupColumnList Cols(std::initializer_list<const char*> ANames) {
    TGroupColumnList out;
    for (const char* n : ANames)
      for (const TSaleColumn& c : SaleColumns())
        if (c.Name == n) out.push_back({c.Name, c.Caption, c.Field});
    return out;
  }

  // The summary computed as the result window computes it (not shown).
  TOwned<TfrmrkGroupView> Summary(const TGroupColumnList& AGroupBy, const TGroupColumnList& ASums, bool AAverage,
                                  const String& ACross = String()) {
    String caption;
    for (const TGroupColumnItem& c : AGroupBy)
      if (c.FieldName == ACross) caption = c.Caption;
    return TOwned<TfrmrkGroupView>(
        PrepareGroupView(grid, data.get(), AGroupBy, ASums, TNotifyEvent(), true, AAverage, ACross, caption));
  }

  // Every record of a dataset: the fields' texts ("<null>" for null),
  // joined by "," in field order.
  static std::vector<String> Records(TDataSet* ADataSet, const std::vector<String>& ANames) {
    std::vector<String> out;
    ADataSet->First();
    while (!ADataSet->Eof()) {
      String line;
      for (size_t i = 0; i < ANames.size(); ++i) {
        TField* f = ADataSet->FindField(ANames[i]);
        if (i) line += ",";
        line += !f ? String("<nofield>") : f->IsNull() ? String("<null>") : f->AsString();
      }
      out.push_back(line);
      ADataSet->Next();
    }
    return out;
  }

  ScopedProductCatalogue catalogue;
  TOwned<TBasicRecordAll_C> table;
  TOwned<TFakeBasicDataLocal> cache;
  TFakeLayoutStore store;
  TOwned<TForm> form;
  TVmRkBandGrid* grid = nullptr;
  TOwned<TClientDataSet> data;
};
