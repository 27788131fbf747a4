// The header check box of a tick column: a press on it gives every row the
// same result as ticking the rows one by one the way the grid once did
// (each row focused, asked whether the column can modify it, its value
// and display text set), for plain, sorted and grouped rows (with and
// without group title rows), rows a
// grid's own rule refuses, and a read-only column: the records' values
// and texts, the footer sums, the focused row and the header's state.
#include <vector>

#include "grids/tests/DbGridTestUtil.h"
#include "grids/tests/GridTestUtil.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/VariantOps.h"

namespace {

using O = TgaDBGridOption;

// A grid without a rule of its own: the header ticks the rows in one pass.
class TCheckAllGrid : public TTestDbGrid {
 public:
  using TTestDbGrid::TTestDbGrid;
};

// A grid that refuses the rows of even IDs by its own rule, asked with the
// row focused: the header asks row by row.
class TRefusingGrid : public TCheckAllGrid {
 public:
  using TCheckAllGrid::TCheckAllGrid;
  void DoCanEditModify(TgaColumn* AColumn, bool& ACanModify) override {
    TCheckAllGrid::DoCanEditModify(AColumn, ACanModify);
    const Integer record = DataController()->GetFocusedRecordIndex();
    if (record >= 0 && DataController()->GetValue(record, 0).AsInteger() % 2 == 0) ACanModify = false;
  }
};

enum class TCheckAllCase { Plain, Sorted, Grouped, GroupedNoTitle, Refused, ReadOnly };

struct TCheckAllSide {
  TOwned<TvqMemDataset> Data;
  TOwned<TDataSource> Source;
  TCheckAllGrid* Grid = nullptr;
  TgaColumn* Tick() const { return Grid->Columns()->GetColumn(2); }
};

class DbGridCheckAllTest : public testing::TestWithParam<TCheckAllCase> {
 protected:
  void SetUp() override {
    form.reset(CreateNewForm<TForm>(Application));
    form->SetBounds(0, 0, 900, 600);
    Make(clicked, 0);
    Make(reference, 450);
    form->Show();
    Process();
  }
  void TearDown() override {
    form.reset();
    for (TCheckAllSide* s : {&clicked, &reference}) {
      s->Source.reset();
      s->Data.reset();
    }
  }
  static void Process() { Application->ProcessMessages(); }

  // ID, Kind (three kinds), Tick (0, 1 or empty), Amount.
  void Make(TCheckAllSide& ASide, Integer ALeft) {
    ASide.Data = MakeOwned<TvqMemDataset>(nullptr);
    TvqMemDataset* d = ASide.Data.get();
    d->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
    d->FieldDefs().Add("Kind", TFieldType::ftString, 10);
    d->FieldDefs().Add("Tick", TFieldType::ftInteger, 0);
    d->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
    d->CreateDataset();
    for (Integer i = 0; i < 11; ++i) {
      d->Append();
      d->Fields().Fields(0)->SetAsInteger(i + 1);
      d->Fields().Fields(1)->SetAsString(i % 3 == 0 ? "A" : (i % 3 == 1 ? "B" : "C"));
      if (i % 4 != 3) d->Fields().Fields(2)->SetAsInteger(i % 2);
      d->Fields().Fields(3)->SetAsFloat(0.1 * (i + 1) + 1e6 * (i % 5));
      d->Post();
    }
    d->First();
    ASide.Source = MakeOwned<TDataSource>(nullptr);
    ASide.Source->SetDataSet(d);
    if (GetParam() == TCheckAllCase::Refused)
      ASide.Grid = Create<TRefusingGrid>(form.get());
    else
      ASide.Grid = Create<TCheckAllGrid>(form.get());
    TCheckAllGrid* g = ASide.Grid;
    g->SetParent(form.get());
    g->SetBorderStyle(TBorderStyle::bsNone);
    g->SetBounds(ALeft, 0, 420, 19 * 21);
    g->SetOptions(g->Options() + TgaDBGridOptions{O::dgEditing, O::dgFooter});
    g->SetDataSource(ASide.Source.get());
  }
  void Prepare(TCheckAllSide& ASide) {
    TCheckAllGrid* g = ASide.Grid;
    TgaDbGridDataController* c = g->DataController();
    ASide.Tick()->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
    ASide.Tick()->SetSelectCheckVisible(true);
    ASide.Tick()->DataField()->SetSummaryKind(TvqSummaryKind::skSum);
    g->Columns()->GetColumn(3)->DataField()->SetSummaryKind(TvqSummaryKind::skSum);
    g->Columns()->GetColumn(0)->DataField()->SetSummaryKind(TvqSummaryKind::skMax);
    switch (GetParam()) {
      case TCheckAllCase::Sorted:
        c->ChangeSorting(g->Columns()->GetColumn(3), TvqDataSortOrder::soDescending);
        break;
      case TCheckAllCase::Grouped:
      case TCheckAllCase::GroupedNoTitle: {
        // Without a title row, an expanded group's first record stands in
        // the group's own row.
        g->Columns()->GetColumn(1)->SetShowGroupTitle(GetParam() == TCheckAllCase::Grouped);
        g->Columns()->GetColumn(1)->SetShowGroupFooter(true);
        c->ChangeGrouping(g->Columns()->GetColumn(1)->DataField(), 0);
        Process();
        TvqCustomDataControllerInfo* info = c->DataControllerInfo();
        info->DataGroups()->FullExpanding(true);
        info->ExpandingChanged();
        info->CheckChanges();
        break;
      }
      case TCheckAllCase::Refused:
        break;
      case TCheckAllCase::ReadOnly:
        ASide.Tick()->SetReadOnly(true);
        break;
      case TCheckAllCase::Plain:
        break;
    }
    Process();
    c->SetFocusedRowIndex(std::min<Integer>(5, g->DataRowCount() - 1));
    Process();
  }

  // How the grid ticked every row before it did so in one pass.
  static void TickEachRow(TCheckAllSide& ASide) {
    TCheckAllGrid* g = ASide.Grid;
    TgaColumn* column = ASide.Tick();
    column->SetSelectd(!column->Selectd());
    const bool on = column->Selectd();
    TgaDbGridDataController* c = g->DataController();
    const Integer saved = g->FocusedRowIndex();
    const Integer item = column->DataField()->Index();
    c->BeginUpdate();
    for (Integer i = 0; i < g->DataRowCount(); ++i) {
      c->SetFocusedRowIndex(i);
      if (!column->CanModify()) continue;
      const Integer record = c->GetFocusedRecordIndex();
      c->SetValue(record, item, Variant(Integer(on ? 1 : 0)));
      c->SetDisplayText(record, item, on ? "True" : "False");
    }
    c->SetFocusedRowIndex(saved);
    c->EndUpdate();
    Process();
    FullFooter(ASide);
  }
  // The footer summed over the rows, whatever was followed before.
  static void FullFooter(TCheckAllSide& ASide) {
    TvqDataSummary* summary = ASide.Grid->DataController()->Summary();
    summary->DropFooterFollow();
    summary->Calculate();
  }
  void ClickHeader() {
    TCheckAllGrid* g = clicked.Grid;
    const TRect r = g->CellRect(g->DataToRawColumn(2), 0);
    SysAdvanceClock(1000);
    ClickAt(form.get(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    Process();
  }

  // Everything the press may change, as text.
  static std::vector<String> State(TCheckAllSide& ASide) {
    TCheckAllGrid* g = ASide.Grid;
    TgaDbGridDataController* c = g->DataController();
    TvqCustomDataField* tick = ASide.Tick()->DataField();
    std::vector<String> s;
    for (Integer r = 0; r < c->GetRecordCount(); ++r) {
      const Variant v = c->GetValue(r, tick->Index());
      s.push_back("record " + IntToStr(r) + ": " + (v.IsNull() ? String("null") : VarToStr(v)) + " / " +
                  VarToStr(c->GetStoredDisplayText(r, tick)) + " / " + c->GetDisplayText(r, tick));
    }
    TvqDataSummary* summary = c->Summary();
    for (Integer i = 0; i < summary->FooterSummaryItems()->Count(); ++i) {
      const Variant v = summary->FooterSummaryValues(i);
      s.push_back("footer " + IntToStr(i) + ": " + IntToStr(Integer(v.VType())) + " " +
                  (v.IsNull() || v.IsEmpty() ? String("-") : FormatFloat("0.##########", v.AsDouble())));
    }
    s.push_back("focused row " + IntToStr(g->FocusedRowIndex()) + ", header " + (ASide.Tick()->Selectd() ? "on" : "off"));
    return s;
  }

  TOwned<TForm> form;
  TCheckAllSide clicked, reference;
};

TEST_P(DbGridCheckAllTest, TheHeaderTicksAsTickingEachRowDid) {
  Prepare(clicked);
  Prepare(reference);
  ASSERT_EQ(State(clicked), State(reference));
  for (int press = 0; press < 3; ++press) {
    SCOPED_TRACE(press);
    ClickHeader();
    TickEachRow(reference);
    EXPECT_EQ(State(clicked), State(reference));
  }
  // A row ticked by itself afterwards moves the footer as it moves a walk's.
  for (TCheckAllSide* s : {&clicked, &reference}) {
    s->Grid->DataController()->SetValue(4, s->Tick()->DataField()->Index(), Variant(Integer(7)));
    Process();
  }
  FullFooter(reference);
  EXPECT_EQ(State(clicked), State(reference));
}

INSTANTIATE_TEST_SUITE_P(Rows, DbGridCheckAllTest,
                         testing::Values(TCheckAllCase::Plain, TCheckAllCase::Sorted, TCheckAllCase::Grouped,
                                         TCheckAllCase::GroupedNoTitle,
                                         TCheckAllCase::Refused, TCheckAllCase::ReadOnly));

}  // namespace
