// Shared fixture pieces for the data controller tests.
//
// TvqTestDataController is the smallest complete controller: its cells are
// the stored values and display texts of the row's record (what the grid's
// controller does for plain columns). Its provider walks prepared rows
// (TvqTestDataProvider::Rows, one Variant per column) as a dataset would,
// and a reader hands the current row's values to the storage by column.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "griddata/uvqDbHelper.h"
#include "platform/classes/Classes.h"

using TestRow = std::vector<Variant>;

// A column object for AddColumn: the grid's column stands behind a field.
class TTestColumn : public TObject {};

// Walks Rows while the controller loads. ReadFailsAt makes the reader
// raise on that row (counted from 0) to test a load that breaks.
class TvqTestDataProvider : public TvqCustomDataProvider {
 public:
  using TvqCustomDataProvider::TvqCustomDataProvider;
  bool IsActive() override { return SourceActive; }
  void First() override {
    TvqCustomDataProvider::First();
    Pos = 0;
  }
  void Next() override { ++Pos; }
  bool IsEOF() override { return Pos >= Integer(Rows.size()); }
  void Freeze() override {
    TvqCustomDataProvider::Freeze();
    ++FreezeCalls;
  }

  std::vector<TestRow> Rows;
  Integer Pos = 0;
  bool SourceActive = true;
  Integer ReadFailsAt = -1;
  Integer FreezeCalls = 0;
};

// Reads the provider's current row: the value of the field's column.
class TvqTestRowReader : public TvqValueDefReader {
 public:
  explicit TvqTestRowReader(TvqCustomDataController* ADataController) : FDataController(ADataController) {}
  Variant GetValue(TvqValueDef* AValueDef) override {
    auto* p = static_cast<TvqTestDataProvider*>(FDataController->Provider());
    if (p->Pos == p->ReadFailsAt) throw EConvertError("test: the source cannot be read");
    auto* field = dynamic_cast<TvqCustomDataField*>(AValueDef->LinkObject());
    if (!field || p->Pos < 0 || p->Pos >= Integer(p->Rows.size())) return Variant::Null();
    // An internal field (the key field) reads the column of its name.
    Integer column = field->Index();
    if (field->IsInternal()) {
      column = -1;
      for (Integer i = 0; i < FDataController->Fields()->ItemCount(); ++i)
        if (SameText(FDataController->Fields()->Items(i)->FieldName(), field->FieldName())) column = i;
    }
    const TestRow& row = p->Rows[size_t(p->Pos)];
    return column >= 0 && column < Integer(row.size()) ? row[size_t(column)] : Variant::Null();
  }
  String GetDisplayText(TvqValueDef* AValueDef) override { return VarToStr(GetValue(AValueDef)); }

 private:
  TvqCustomDataController* FDataController;
};

class TvqTestDataController : public TvqCustomDataController {
 public:
  using TvqCustomDataController::TvqCustomDataController;
  String GetCellText(TvqCustomDataField* AField, Integer ARowIndex) override {
    return GetDisplayText(GetRowInfo(ARowIndex).RecordIndex, AField);
  }
  Variant GetCellValue(TvqCustomDataField* AField, Integer ARowIndex) override {
    return GetInternalValue(GetRowInfo(ARowIndex).RecordIndex, AField);
  }
  TvqCustomDataProviderClass GetProviderClass() override {
    return vqClassOf<TvqCustomDataProviderClass, TvqTestDataProvider>();
  }
  TvqValueDefReaderClass GetValueDefReaderClass() override {
    return [](TvqCustomDataController* c) -> TvqValueDefReader* { return Create<TvqTestRowReader>(c); };
  }
  TvqTestDataProvider* TestProvider() const { return static_cast<TvqTestDataProvider*>(Provider()); }
};

// A controller with its columns. Columns are declared first (name and
// type), then Open loads rows the way a dataset opening would.
struct ControllerFixture {
  TOwned<TvqTestDataController> C{Create<TvqTestDataController>(nullptr)};
  std::vector<TOwned<TTestColumn>> Columns;

  TvqCustomDataField* AddField(const String& AName, TFieldType AType, const String& ADisplayFormat = "") {
    Columns.push_back(MakeOwned<TTestColumn>());
    TvqCustomDataField* f = C->AddColumn(Columns.back().get());
    f->SetFieldName(AName);
    f->SetFieldType(AType);
    f->SetDisplayFormat(ADisplayFormat);
    return f;
  }
  TvqCustomDataField* Field(Integer AIndex) const { return C->Fields()->Items(AIndex); }

  // Opens the source with these rows: fields are built and the storage loaded.
  void Open(std::vector<TestRow> ARows) {
    TvqTestDataProvider* p = C->TestProvider();
    p->Rows = std::move(ARows);
    p->SourceActive = true;
    p->SetActiveChanging(true);
    p->ActiveChanged(true);
    p->SetActiveChanging(false);
  }
  // Reloads open data (a refresh of the source).
  void Reload(std::vector<TestRow> ARows) {
    C->TestProvider()->Rows = std::move(ARows);
    C->DataChanged(TvqDataChange::dcTotal, -1, -1);
  }

  // The column's values in row order, as texts ("" for null).
  std::vector<String> RowTexts(Integer AItemIndex) const {
    std::vector<String> r;
    for (Integer i = 0; i < C->GetRowCount(); ++i) r.push_back(VarToStr(C->GetValue(C->GetRowInfo(i).RecordIndex, AItemIndex)));
    return r;
  }
  // The records in row order.
  std::vector<Integer> RowRecords() const {
    std::vector<Integer> r;
    for (Integer i = 0; i < C->GetRowCount(); ++i) r.push_back(C->GetRowInfo(i).RecordIndex);
    return r;
  }
};

// Records what the controller hands its grid, in order, as short names:
// "data", "layout", "summary", "focusrow a>b", "focusrecord a>b",
// "selection r1,r2".
struct NotificationLog {
  std::vector<String> Items;
  void OnUpdateControl(TvqUpdateControlInfo* AInfo) {
    if (auto* d = dynamic_cast<TvqDataChangedInfo*>(AInfo)) {
      (void)d;
      Items.push_back("data");
    } else if (dynamic_cast<TvqLayoutChangedInfo*>(AInfo)) {
      Items.push_back("layout");
    } else if (dynamic_cast<TvqSummaryChangedInfo*>(AInfo)) {
      Items.push_back("summary");
    } else if (auto* r = dynamic_cast<TvqFocusedRowChangedInfo*>(AInfo)) {
      Items.push_back("focusrow " + std::to_string(r->PrevFocusedRowIndex()) + ">" +
                      std::to_string(r->FocusedRowIndex()));
    } else if (auto* fr = dynamic_cast<TvqFocusedRecordChangedInfo*>(AInfo)) {
      Items.push_back("focusrecord " + std::to_string(fr->PrevFocusedRecordIndex()) + ">" +
                      std::to_string(fr->FocusedRecordIndex()));
    } else if (auto* s = dynamic_cast<TvqSelectionChangedInfo*>(AInfo)) {
      String t = "selection";
      for (Integer i = 0; i < s->Count(); ++i) t += (i ? "," : " ") + std::to_string(s->RowIndexes(i));
      Items.push_back(t);
    }
  }
  void Attach(TvqCustomDataController* AController) {
    AController->OnUpdateControl = TvqUpdateControlEvent(this, &NotificationLog::OnUpdateControl);
  }
};
