// A shown product grid of sales lines (product, unit, date, bill type,
// quantity, amount) over the in-test host services, and the distribution
// window it opens, driven as a user drives it.
#pragma once

#include <functional>

#include "bizgrid/RkFenBuUnit.h"
#include "bizgrid/tests/BandGridFixture.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "griddata/uvqMemDataset.h"

// One sales line.
struct TDistLine {
  String Product;
  String Unit;
  String Date;
  Integer Vchtype;
  double Qty;
  double Total;
};

class DistributionTest : public VmGridTest {
 protected:
  void SetUp() override {
    std::vector<TFakeField> fields = StandardFields();
    fields.push_back({TFieldsList::flBtypeid, "单位ID", "BTypeId", 0, TValueType::vtString, 0, true});
    fields.push_back({TFieldsList::flBFullName, "单位全名", "BFullName", 120, TValueType::vtString, 0, true, true, 1});
    fields.push_back({TFieldsList::flDTypeid, "部门ID", "DTypeId", 0, TValueType::vtString, 0, true});
    fields.push_back({TFieldsList::flDFullName, "部门全名", "DFullName", 120, TValueType::vtString, 0, true, true, 1});
    VmGridTest::SetUp();
    table = MakeFieldTable(fields);
    store.Service()->SetBasicRecordAll_C(table.get());
    vm->SetBasicRecordAll_C(table.get());
  }
  void TearDown() override {
    VmGridTest::TearDown();
    lines.reset();
  }
  // Declares the sales-line columns (AKinds: the product typeid and unit
  // typeid columns) and binds the lines.
  void OpenLines(const std::vector<TDistLine>& ALines, bool AWithProductTypeid = true) {
    vm->SetUseConnectPtypeAndCsType(false);
    vm->SetMoudleno(9101);
    vm->ClearAllField();
    if (AWithProductTypeid) vm->AddField(TFieldsList::flPTypeid, String(), String(), 0, false);
    vm->AddField(TFieldsList::flPFullName, String(), String(), 150, true);
    vm->AddField(TFieldsList::flBtypeid, String(), String(), 0, false);
    vm->AddField(TFieldsList::flBFullName, String(), String(), 120, true);
    vm->AddField(TFieldsList::flNDate, "日期", "Date", 80, true);
    vm->AddField(TFieldsList::flNVchtype, "单据类型", "VchType", 60, true);
    vm->AddField(TFieldsList::flNQty, "数量", "Qty", 80, true);
    vm->AddField(TFieldsList::flNTotal, "金额", "Total", 80, true);
    vm->InitGridData();
    lines = MakeOwned<TClientDataSet>(nullptr);
    lines->FieldDefs().Add("PTypeId", TFieldType::ftString, 50);
    lines->FieldDefs().Add("BTypeId", TFieldType::ftString, 50);
    lines->FieldDefs().Add("Date", TFieldType::ftString, 10);
    lines->FieldDefs().Add("VchType", TFieldType::ftInteger, 0);
    lines->FieldDefs().Add("Qty", TFieldType::ftFloat, 0);
    lines->FieldDefs().Add("Total", TFieldType::ftFloat, 0);
    lines->CreateDataSet();
    for (const TDistLine& l : ALines)
      lines->AppendRecord({Variant(l.Product), Variant(l.Unit), Variant(l.Date), Variant(l.Vchtype), Variant(l.Qty),
                           Variant(l.Total)});
    lines->First();
    vm->SetDataSet(lines.get());
    form->Show();
    Process();
  }
  TGridFieldType Entry(TFieldsList AField) {
    return vm->ColumnConfig()->GridFieldType(vm->ColumnConfig()->GetItemIndexByField(AField));
  }
  // Opens the distribution by AField: the level dialog answered with
  // ALevel (none when empty), then AInspect on the shown window, which is
  // closed afterwards.
  void Distribute(TFieldsList AField, const String& ALevel, const std::function<void(TRkfenbuform*)>& AInspect) {
    TModalDriver driver;
    if (!ALevel.empty())
      driver.Expect("TRkSelectLevelForm", {TDriverStep::Click(ALevel), TDriverStep::Click("GRkBitbtn1")});
    driver.Expect("TRkfenbuform", {TDriverStep::Inspect([&](TCustomForm* f) { AInspect(static_cast<TRkfenbuform*>(f)); }),
                                   TDriverStep::Close()});
    vm->DoFenBuZhuBiao(Entry(AField), vm->FTag_FenBu, -1, 0);
    EXPECT_EQ(driver.Pending(), 0u);
  }
  // The band titles of a table, in column order.
  static std::vector<String> Bands(TRkBandGrid* AGrid) {
    std::vector<String> out;
    for (Integer i = 0; i < AGrid->Columns()->Count(); ++i) {
      TgaColumn* c = AGrid->Columns()->GetColumn(i);
      if (c->GetChildColumnsCount() > 0) out.push_back(c->Title()->Caption());
    }
    return out;
  }
  // The records of a dataset as "field=value" items of their non-null
  // fields.
  static std::vector<String> Records(TDataSet* ADataSet) {
    std::vector<String> out;
    if (!ADataSet || !ADataSet->Active()) return out;
    for (ADataSet->First(); !ADataSet->Eof(); ADataSet->Next()) {
      String row;
      for (Integer i = 0; i < ADataSet->FieldCount(); ++i) {
        TField* f = ADataSet->Fields(i);
        if (f->IsNull()) continue;
        row += (row.empty() ? "" : " ") + f->FieldName() + "=" + f->AsString();
      }
      out.push_back(row);
    }
    return out;
  }
  void AddProduct(const String& AId, const String& AName) {
    cache->Add(TBasicType::btPtype, Integer(cache->Records.size()) + 1, AId, {{TFieldsList::flPFullName, AName}});
  }

  TOwned<TClientDataSet> lines;
};
