// Footer and group summaries of the data controller, read the way a grid
// reads them: through the data fields (FooterSummaryValue and its text),
// which create the items on demand and bring the values up to date.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "griddata/tests/ControllerTestUtil.h"
#include "platform/rtl/Numbers.h"

namespace {

using SK = TvqSummaryKind;
using SO = TvqSummaryOption;

// A controller whose summary values can come from elsewhere, as an
// expression column's value does (here: from another footer value).
class TSummaryController : public TvqTestDataController {
 public:
  using TvqTestDataController::TvqTestDataController;
  Variant DoGetFieldSummaryValue(Integer ARecordIndex, TvqCustomDataField* AField) override {
    if (SummaryValue) {
      Variant v;
      if (SummaryValue(ARecordIndex, AField, v)) return v;
    }
    return TvqTestDataController::DoGetFieldSummaryValue(ARecordIndex, AField);
  }
  // Answers true when it supplied the value.
  std::function<bool(Integer, TvqCustomDataField*, Variant&)> SummaryValue;
};

struct SummaryFixture : ControllerFixture {
  SummaryFixture() { C.reset(Create<TSummaryController>(nullptr)); }
  TSummaryController* SC() const { return static_cast<TSummaryController*>(C.get()); }
  void SetOptions(TvqSummaryOptions AOptions) { C->Summary()->SetOptions(AOptions); }
  Variant Footer(Integer AField, SK AKind) { return Field(AField)->FooterSummaryValue(AKind); }
  String FooterText(Integer AField, SK AKind) { return Field(AField)->FootSummaryText(AKind); }
};

String Text(const Variant& V) { return V.IsNull() ? "Null" : VarToStr(V); }

void SetExpandedAll(ControllerFixture& F) {
  F.C->DataControllerInfo()->DataGroups()->FullExpanding(true);
  F.C->DataControllerInfo()->ExpandingChanged();
  F.C->DataControllerInfo()->CheckChanges();
}

}  // namespace

// All-Null numeric values: sum and average start at the number 0, minimum
// and maximum stay Null, the count counts the Nulls unless they are
// ignored. No records at all give the same answers.
TEST(DataSummary, NullsInANumericColumn) {
  struct Case {
    std::vector<TestRow> Rows;
    bool NullIgnore;
    const char *Sum, *Avg, *Min, *Max, *Count;
  };
  const Case cases[] = {
      {{{Variant::Null()}, {Variant::Null()}, {Variant::Null()}}, false, "0", "0", "Null", "Null", "3"},
      {{{Variant::Null()}, {Variant::Null()}, {Variant::Null()}}, true, "0", "0", "Null", "Null", "0"},
      {{}, false, "0", "0", "Null", "Null", "0"},
      {{{5}, {Variant::Null()}, {7}}, false, "12", "4", "5", "7", "3"},
      {{{5}, {Variant::Null()}, {7}}, true, "12", "6", "5", "7", "2"},
  };
  for (const Case& c : cases) {
    SummaryFixture f;
    f.AddField("Num", TFieldType::ftInteger);
    f.Open(c.Rows);
    if (c.NullIgnore) f.SetOptions({SO::soNullIgnore});
    SCOPED_TRACE(std::to_string(c.Rows.size()) + (c.NullIgnore ? " ignoring" : ""));
    EXPECT_EQ(Text(f.Footer(0, SK::skSum)), c.Sum);
    EXPECT_EQ(Text(f.Footer(0, SK::skAverage)), c.Avg);
    EXPECT_EQ(Text(f.Footer(0, SK::skMin)), c.Min);
    EXPECT_EQ(Text(f.Footer(0, SK::skMax)), c.Max);
    EXPECT_EQ(Text(f.Footer(0, SK::skCount)), c.Count);
    EXPECT_EQ(f.FooterText(0, SK::skMin), String(c.Min) == "Null" ? "" : c.Min);
  }
}

// A date column is not numeric: every item starts empty, and the first
// Null becomes 0 for sum and average unless Nulls are ignored.
TEST(DataSummary, NullsInADateColumn) {
  for (bool ignore : {false, true}) {
    SummaryFixture f;
    f.AddField("Day", TFieldType::ftDate);
    f.Open({{Variant::Null()}, {Variant::Null()}});
    if (ignore) f.SetOptions({SO::soNullIgnore});
    SCOPED_TRACE(ignore);
    EXPECT_EQ(Text(f.Footer(0, SK::skSum)), ignore ? "Null" : "0");
    EXPECT_EQ(Text(f.Footer(0, SK::skAverage)), ignore ? "Null" : "0");
    EXPECT_EQ(Text(f.Footer(0, SK::skMin)), "Null");
    EXPECT_EQ(Text(f.Footer(0, SK::skMax)), "Null");
  }
  SummaryFixture f;
  f.AddField("Day", TFieldType::ftDate);
  f.Open({{Variant::FromDate(45000)}, {Variant::FromDate(45002)}});
  EXPECT_EQ(f.Footer(0, SK::skAverage).AsDouble(), 45001);
  EXPECT_EQ(Text(f.Footer(0, SK::skMax)), "2023-03-17");
  EXPECT_EQ(f.FooterText(0, SK::skMax), "2023-03-17");
}

// Each value is rounded as its cell shows it before it is added, so the
// footer adds what the cells show; decorated formats read without error.
TEST(DataSummary, ValuesAreRoundedAsDisplayed) {
  struct Case {
    const char* Format;
    std::vector<double> Values;
    double Sum;
    const char* Text;
  };
  const Case cases[] = {
      {"0.00", {1.004, 2.004}, 3.0, "3.00"},
      {"0.00", {2.675, -2.675, 1024.135}, 1024.14, "1024.14"},
      {",0.00", {1234.565, 1000}, 2234.57, "2,234.57"},
      {"0.00%", {0.12345, 0.5}, 0.62, "0.62%"},  // "%" is a literal to FormatFloat
      {"￥,0.00;￥-,0.00", {10.005, -0.004}, 10.01, "￥10.01"},
      {"0", {0.5, 1.5, 2.4}, 5, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Format);
    SummaryFixture f;
    f.AddField("Amount", TFieldType::ftFloat, c.Format);
    std::vector<TestRow> rows;
    for (double v : c.Values) rows.push_back({v});
    f.Open(rows);
    EXPECT_NEAR(f.Footer(0, SK::skSum).AsDouble(), c.Sum, 1e-9);
    EXPECT_EQ(f.FooterText(0, SK::skSum), c.Text);
  }
}

TEST(DataSummary, SelectedRecordsOnly) {
  SummaryFixture f;
  f.AddField("Num", TFieldType::ftInteger);
  f.Open({{1}, {2}, {4}, {8}, {16}});
  f.SetOptions({SO::soSelectedRecords});
  // Single selection: only the focused record counts.
  f.C->ChangeFocusedRowIndex(2);
  EXPECT_EQ(Text(f.Footer(0, SK::skSum)), "4");

  f.C->SetMultiSelect(true);
  f.C->ClearSelection();
  f.C->ChangeRowSelection(0, true);
  EXPECT_EQ(Text(f.Footer(0, SK::skSum)), "1");
  f.C->ChangeRowSelection(4, true);
  EXPECT_EQ(Text(f.Footer(0, SK::skSum)), "17");
  EXPECT_EQ(Text(f.Footer(0, SK::skCount)), "2");
  f.C->ChangeSorting(f.Field(0), TvqDataSortOrder::soDescending);
  EXPECT_EQ(Text(f.Footer(0, SK::skSum)), "17");
  f.C->ClearSelection();
  EXPECT_EQ(Text(f.Footer(0, SK::skSum)), "0");
}

// Footer item A reads the footer sum of column B, whose item does not
// exist yet: the first pass creates B's item and A is computed after it.
TEST(DataSummary, ADependentFooterItemIsRetried) {
  SummaryFixture f;
  f.AddField("A", TFieldType::ftFloat);
  f.AddField("B", TFieldType::ftFloat);
  f.Open({{Variant::Null(), 1.5}, {Variant::Null(), 2.5}});
  TvqCustomDataField* b = f.Field(1);
  f.SC()->SummaryValue = [b](Integer, TvqCustomDataField* AField, Variant& AValue) {
    if (AField->Index() != 0) return false;
    AValue = b->FooterSummaryValue(SK::skSum);
    return true;
  };
  EXPECT_EQ(Text(f.Footer(0, SK::skSum)), "8");  // each record: 4
  EXPECT_EQ(Text(f.Footer(1, SK::skSum)), "4");
  EXPECT_NE(f.C->Summary()->FooterSummaryItems()->IndexOfFieldKind(b, SK::skSum), -1);
  // The next calculation runs with both items from the start.
  f.Reload({{Variant::Null(), 1.0}, {Variant::Null(), 1.0}, {Variant::Null(), 1.0}});
  EXPECT_EQ(Text(f.Footer(0, SK::skSum)), "9");
}

// A footer that reads itself is a cycle: reported once, and the items of
// the failed calculation are not left marked, so the next calculation and
// every read afterwards work.
TEST(DataSummary, ACycleIsReportedOnceAndLeavesNothingMarked) {
  SummaryFixture f;
  f.AddField("A", TFieldType::ftFloat);
  f.AddField("B", TFieldType::ftFloat);
  f.Open({{1.0, 10.0}, {2.0, 20.0}});
  EXPECT_EQ(Text(f.Footer(1, SK::skSum)), "30");  // an ordinary item beside it
  bool cycle = true;
  TvqCustomDataField* a = f.Field(0);
  f.SC()->SummaryValue = [a, &cycle](Integer, TvqCustomDataField* AField, Variant& AValue) {
    if (!cycle || AField != a) return false;
    AValue = a->FooterSummaryValue(SK::skSum);
    return true;
  };
  TvqDataSummaryItem* item = a->FooterSummary(SK::skSum);
  Integer reported = 0;
  try {
    f.C->Summary()->CalculateFooterSummary();
  } catch (const EvqSummaryRecursive& e) {
    ++reported;
    EXPECT_EQ(e.Message(), String("循环引用合计值错误！"));
  }
  EXPECT_EQ(reported, 1);
  EXPECT_FALSE(item->InCalc());
  EXPECT_FALSE(f.C->Summary()->InCalculateFooterSummary());

  cycle = false;
  f.C->Summary()->CalculateFooterSummary();
  EXPECT_EQ(Text(f.Footer(0, SK::skSum)), "3");
  EXPECT_EQ(Text(f.Footer(1, SK::skSum)), "30");
}

// A value that cannot be combined is skipped; an item whose reading fails
// with a conversion error is set to 0 and is not left marked either.
TEST(DataSummary, ValuesThatCannotBeCombined) {
  SummaryFixture f;
  f.AddField("V", TFieldType::ftVariant);
  f.AddField("N", TFieldType::ftFloat);
  f.Open({{Variant(5), 1.0}, {Variant("abc"), 2.0}, {Variant(3), 3.0}});
  EXPECT_EQ(Text(f.Footer(0, SK::skMax)), "5");
  EXPECT_EQ(Text(f.Footer(0, SK::skMin)), "3");

  TvqCustomDataField* n = f.Field(1);
  TvqDataSummaryItem* sum = n->FooterSummary(SK::skSum);
  TvqDataSummary* summary = f.C->Summary();
  f.SC()->SummaryValue = [n](Integer ARecordIndex, TvqCustomDataField* AField, Variant&) -> bool {
    if (AField == n && ARecordIndex == 1) Variant("x").RaiseCastError(varDouble);
    return false;
  };
  summary->CalculateFooterSummary();
  EXPECT_EQ(Text(summary->GetFooterSummaryValue(sum->Index())), "0");
  EXPECT_FALSE(sum->InCalc());
  f.SC()->SummaryValue = nullptr;
  summary->CalculateFooterSummary();
  EXPECT_EQ(Text(summary->GetFooterSummaryValue(sum->Index())), "6");
  EXPECT_EQ(Text(f.Footer(1, SK::skSum)), "6");
}

TEST(DataSummary, KindsWithoutARule) {
  SummaryFixture f;
  f.AddField("Num", TFieldType::ftInteger);
  f.Open({{1}, {2}});
  TvqDataSummaryItem* size = f.C->Summary()->FooterSummaryItems()->AddByField(f.Field(0), SK::skSize);
  f.C->Summary()->CalculateFooterSummary();
  // Nothing is computed for a size: it keeps its starting value.
  EXPECT_EQ(Text(f.C->Summary()->GetFooterSummaryValue(size->Index())), "0");
  try {
    f.Field(0)->FooterSummary(SK::skNone);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), String("不能获取空总计！"));
  }
  EXPECT_EQ(Text(f.C->Summary()->GetFooterSummaryValue(99)), "Null");
}

TEST(DataSummary, OnSummaryDecidesPerRecord) {
  SummaryFixture f;
  f.AddField("Num", TFieldType::ftInteger);
  f.Open({{1}, {2}, {3}});
  struct Handler {
    // Takes over record 1 (adds 100 itself); doubles the others.
    void OnSummary(TvqDataSummaryItems*, const TvqSummaryEventArguments& AArgs, TvqSummaryEventOutArguments& AOut) {
      if (AArgs.RecordIndex == 1) {
        AOut.SummaryValue = VarToStr(AOut.SummaryValue).empty() ? Variant(100) : Variant(AOut.SummaryValue.AsInteger() + 100);
        AOut.Done = true;
      } else {
        AOut.Value = AOut.Value.AsInteger() * 2;
      }
    }
  } handler;
  f.C->Summary()->FooterSummaryItems()->OnSummary =
      TvqSummaryEvent(&handler, &Handler::OnSummary);
  EXPECT_EQ(Text(f.Footer(0, SK::skSum)), "108");
  EXPECT_EQ(Text(f.Footer(0, SK::skCount)), "2");
}

TEST(DataSummary, GroupSummariesAndTheirText) {
  SummaryFixture f;
  f.AddField("Key", TFieldType::ftString);
  f.AddField("Num", TFieldType::ftInteger);
  f.AddField("Price", TFieldType::ftFloat, "0.00");
  f.Open({{"A", 5, 1.0}, {"B", 1, 1.25}, {"A", 7, 2.5}, {"B", Variant::Null(), 0.0}});
  f.C->ChangeGrouping(f.Field(0), 0);
  TvqDataSummary* summary = f.C->Summary();
  TvqDataGroupSummaryItems* items = summary->DefaultGroupSummaryItems();
  f.Field(1)->GroupSummary(0, SK::skSum);
  TvqDataSummaryItem* min = f.Field(1)->GroupSummary(0, SK::skMin);
  TvqDataSummaryItem* max = f.Field(1)->GroupSummary(0, SK::skMax);
  f.Field(2)->GroupSummary(0, SK::skSum);
  ProcessPostedMessages();
  // Rows: group A (row 0), group B (row 1).
  EXPECT_EQ(Text(f.Field(1)->GetGroupSummaryValue(0, SK::skSum)), "12");
  EXPECT_EQ(Text(f.Field(1)->GetGroupSummaryValue(0, SK::skMin)), "5");
  EXPECT_EQ(Text(f.Field(1)->GetGroupSummaryValue(0, SK::skMax)), "7");
  EXPECT_EQ(Text(f.Field(1)->GetGroupSummaryValue(1, SK::skSum)), "1");
  EXPECT_EQ(Text(f.Field(1)->GetGroupSummaryValue(1, SK::skMin)), "1");
  EXPECT_EQ(f.Field(2)->GetGroupSummaryText(0, SK::skSum), "3.50");

  // The group text joins the group-position items: here Num's sum and
  // Price's sum, with the default begin, end and separator texts.
  min->SetPosition(TvqSummaryPosition::spFooter);
  max->SetPosition(TvqSummaryPosition::spFooter);
  TvqDataSummaryValues values;
  for (Integer i = 0; i < items->Count(); ++i) values.push_back(summary->GetGroupSummaryValue(0, i));
  EXPECT_EQ(items->GetGroupText(values), "(12, 3.50)");
  EXPECT_TRUE(summary->GetGroupSummaryValue(-1, 0).IsNull());
  EXPECT_TRUE(summary->GetGroupSummaryValue(0, 99).IsNull());
}

TEST(DataSummary, DefaultFormats) {
  SummaryFixture f;
  TvqDataSummaryItems* items = f.C->Summary()->FooterSummaryItems();
  const String currency = DefaultCurrencyDisplayFormat();
  EXPECT_EQ(items->DefaultFormat(TvqSummaryValueType::svtFloat, SK::skSum, false), "SUM=0.00;SUM=-0.00");
  EXPECT_EQ(items->DefaultFormat(TvqSummaryValueType::svtFloat, SK::skSum, true), "0.00;-0.00");
  EXPECT_EQ(items->DefaultFormat(TvqSummaryValueType::svtDate, SK::skSum, true), "");
  EXPECT_EQ(items->DefaultFormat(TvqSummaryValueType::svtDate, SK::skMax, false), "MAX=");
  EXPECT_EQ(items->DefaultFormat(TvqSummaryValueType::svtCurrency, SK::skAverage, true),
            "AVG=" + currency + ";AVG=-" + currency);
  EXPECT_EQ(items->DefaultFormat(TvqSummaryValueType::svtCurrency, SK::skCount, false), "COUNT=0");
  EXPECT_EQ(items->DefaultFormat(TvqSummaryValueType::svtFloat, SK::skNone, false), "");
  EXPECT_EQ(items->DefaultFormat(TvqSummaryValueType::svtFloat, SK::skSize, false), "");
}

// A column that goes away leaves its items in their collections, unbound.
TEST(DataSummary, RemovingAColumnUnbindsItsItems) {
  SummaryFixture f;
  f.AddField("Num", TFieldType::ftInteger);
  f.AddField("Other", TFieldType::ftInteger);
  f.Open({{1, 2}});
  TvqDataSummaryItem* item = f.Field(0)->FooterSummary(SK::skSum);
  ASSERT_EQ(item->DataField(), f.Field(0));
  f.C->RemoveColumn(f.Columns[0].get());
  EXPECT_EQ(f.C->Summary()->FooterSummaryItems()->Count(), 1);
  EXPECT_EQ(item->DataField(), nullptr);
  f.C->Summary()->CalculateFooterSummary();
  EXPECT_EQ(Text(f.C->Summary()->GetFooterSummaryValue(item->Index())), "0");
}

// Summaries take the records in the order they lie in memory when nothing
// can tell; a per-record handler makes them walk the rows. Both give the
// same footer and group values, also with selected records only.
TEST(DataSummary, StorageOrderAndRowOrderAgree) {
  SummaryFixture f;
  f.AddField("Key", TFieldType::ftInteger);
  f.AddField("Num", TFieldType::ftInteger);
  std::vector<TestRow> rows;
  for (Integer i = 0; i < 48; ++i) rows.push_back({(i * 7) % 3, i % 5 == 0 ? Variant::Null() : Variant((i * 13) % 17)});
  f.Open(rows);
  f.C->ChangeGrouping(f.Field(0), 0);
  f.C->ChangeSorting(f.Field(1), TvqDataSortOrder::soDescending);
  TvqDataSummary* summary = f.C->Summary();
  const SK kinds[] = {SK::skSum, SK::skMin, SK::skMax, SK::skCount, SK::skAverage};
  for (SK kind : kinds) {
    f.Field(1)->FooterSummary(kind);
    f.Field(1)->GroupSummary(0, kind);
  }
  auto snapshot = [&] {
    summary->Calculate();
    std::vector<String> r;
    for (Integer i = 0; i < summary->FooterSummaryItems()->Count(); ++i) r.push_back(Text(summary->GetFooterSummaryValue(i)));
    for (Integer g = 0; g < f.C->DataControllerInfo()->DataGroups()->Count(); ++g)
      for (Integer i = 0; i < summary->DefaultGroupSummaryItems()->Count(); ++i)
        r.push_back(Text(summary->GetGroupSummaryValue(g, i)));
    return r;
  };
  struct Watcher {
    Integer Seen = 0;
    void OnSummary(TvqDataSummaryItems*, const TvqSummaryEventArguments&, TvqSummaryEventOutArguments&) { ++Seen; }
  } watcher;
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    if (selected) {
      f.C->SetMultiSelect(true);
      f.C->ClearSelection();
      for (Integer row : {0, 2}) f.C->ChangeRowSelection(row, true);  // two groups' rows: not records
      SetExpandedAll(f);
      f.C->SelectRows(5, 20);
      summary->SetOptions({SO::soSelectedRecords});
    }
    summary->FooterSummaryItems()->OnSummary = nullptr;
    summary->DefaultGroupSummaryItems()->OnSummary = nullptr;
    const std::vector<String> storageOrder = snapshot();
    summary->FooterSummaryItems()->OnSummary = TvqSummaryEvent(&watcher, &Watcher::OnSummary);
    summary->DefaultGroupSummaryItems()->OnSummary = TvqSummaryEvent(&watcher, &Watcher::OnSummary);
    EXPECT_EQ(snapshot(), storageOrder);
    EXPECT_GT(watcher.Seen, 0);
  }
}

// A summary group applies its items to the levels grouped by one of its
// linked columns; a column is linked to one summary group at most.
TEST(DataSummary, SummaryGroupsByGroupingColumn) {
  SummaryFixture f;
  f.AddField("Key", TFieldType::ftString);
  f.AddField("Sub", TFieldType::ftString);
  f.AddField("Num", TFieldType::ftInteger);
  f.Open({{"A", "x", 1}, {"A", "y", 2}, {"B", "x", 4}});
  f.C->ChangeGrouping(f.Field(0), 0);
  f.C->ChangeGrouping(f.Field(1), 1);
  TvqDataSummary* summary = f.C->Summary();
  auto* first = static_cast<TvqDataSummaryGroup*>(summary->SummaryGroups()->Add());
  auto* second = static_cast<TvqDataSummaryGroup*>(summary->SummaryGroups()->Add());
  static_cast<TvqDataSummaryGroupItemLink*>(first->Links()->Add())->SetItemLink(f.Columns[0].get());
  first->SummaryItems()->AddByField(f.Field(2), SK::skMax);
  EXPECT_EQ(summary->GetGroupSummaryItems(0), first->SummaryItems());
  EXPECT_EQ(summary->GetGroupSummaryItems(1), summary->DefaultGroupSummaryItems());
  EXPECT_EQ(summary->GetGroupSummaryItems(2), nullptr);
  summary->Calculate();
  EXPECT_EQ(Text(summary->GetGroupSummaryValue(0, 0)), "2");  // group A: max of 1, 2

  // Linking Key to the second group takes it from the first.
  static_cast<TvqDataSummaryGroupItemLink*>(second->Links()->Add())->SetItemLink(f.Columns[0].get());
  EXPECT_EQ(first->Links()->Items(0)->ItemLink(), nullptr);
  EXPECT_EQ(summary->GetGroupSummaryItems(0), second->SummaryItems());
}

// A plain controller sums its integer and float columns straight from the
// storage's cells; a controller that answers the summary values itself
// (here with the same values) walks them one by one. Both must give the
// same value of the same type, bit for bit, whatever reaches the footer:
// Nulls, filtered-out, sorted, grouped, selected and deleted records,
// currency columns and float sums whose result depends on their order.
TEST(DataSummary, FootersFromTheCellsEqualTheWalkedFooters) {
  const SK kinds[] = {SK::skSum, SK::skAverage, SK::skCount, SK::skMin, SK::skMax};
  std::vector<TestRow> rows;
  const double floats[] = {1e16, 1.0, -1e16, 0.1, 0.2, 0.3, 1.0 / 3, 2.5, -7.25, 1e-3};
  for (Integer i = 0; i < 40; ++i)
    rows.push_back({i % 7 == 3 ? Variant::Null() : Variant(Integer((i * 37) % 23 - 11)),
                    i % 5 == 2 ? Variant::Null() : Variant(floats[i % 10] * (i + 1)),
                    i % 6 == 1 ? Variant::Null() : Variant(double(i) * 1.1), Variant(Integer(i % 3))});
  struct Case {
    const char* Name;
    std::function<void(ControllerFixture&)> Setup;
  };
  const Case cases[] = {
      {"all records", [](ControllerFixture&) {}},
      {"ignoring Nulls", [](ControllerFixture& f) { f.C->Summary()->SetOptions({SO::soNullIgnore}); }},
      {"filtered",
       [](ControllerFixture& f) {
         TvqDataFilterCriteria* filter = f.C->Filter();
         filter->AddItem(nullptr, f.Field(0), TvqFilterOperatorKind::foGreater, Variant(Integer(-4)), "");
         filter->SetActive(true);
       }},
      {"sorted descending", [](ControllerFixture& f) { f.C->ChangeSorting(f.Field(1), TvqDataSortOrder::soDescending); }},
      {"grouped", [](ControllerFixture& f) { f.C->ChangeGrouping(f.Field(3), 0); }},
      {"selected records",
       [](ControllerFixture& f) {
         f.C->Summary()->SetOptions({SO::soSelectedRecords});
         f.C->SetMultiSelect(true);
         for (Integer row : {0, 3, 4, 9, 17, 30}) f.C->ChangeRowSelection(row, true);
       }},
      {"deleted records",
       [](ControllerFixture& f) {
         for (Integer record : {0, 7, 19, 35}) f.C->DeleteRecord(record);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ControllerFixture fromCells;
    SummaryFixture walked;
    for (ControllerFixture* f : {&fromCells, static_cast<ControllerFixture*>(&walked)}) {
      f->AddField("Int", TFieldType::ftInteger);
      f->AddField("Float", TFieldType::ftFloat);
      f->AddField("Money", TFieldType::ftCurrency);
      f->AddField("Group", TFieldType::ftInteger);
      f->Open(rows);
      c.Setup(*f);
      ProcessPostedMessages();
    }
    ASSERT_EQ(fromCells.RowRecords(), walked.RowRecords());
    for (Integer field = 0; field < 3; ++field)
      for (SK kind : kinds) {
        SCOPED_TRACE(std::to_string(field) + " kind " + std::to_string(int(kind)));
        const Variant a = fromCells.Field(field)->FooterSummaryValue(kind);
        const Variant b = walked.Field(field)->FooterSummaryValue(kind);
        ASSERT_EQ(a.VType(), b.VType());
        if (!a.IsNull()) {
          const double x = a.AsDouble(), y = b.AsDouble();
          EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x << " against " << y;
        }
      }
  }
}

// Summaries round every cell by a quick path for plain pictures: it must
// give FormatFloatValue's number bit for bit, halves, values a hair off a
// half, signs, zero and values past its range included.
TEST(DataSummary, QuickRoundingAgreesWithTheFormattedValue) {
  const char* formats[] = {"0", "0.#", "0.00", "#,##0.00", "0.##", ",0.000", "0.0000", "#.#########", "00.00",
                           "0.00%", "0.00;-0.00", "0.00E+00", "", "#"};
  std::vector<double> values = {0, -0.0, 0.5, 1.5, -2.5, 2.675, -2.675, 1.005, 1024.135, 0.125, 0.12499999999999999,
                                1e-12, -1e-12, 999999999.5, 123456789.125, 1e9, 1e15, -3.14159, 0.045, 1.0000005,
                                12.345000000000001, 8.325, 0.285, 1.115};
  uint64_t seed = 88172645463325252ull;
  auto next = [&] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  for (int i = 0; i < 4000; ++i) {
    const double base = double(next() % 100000000) / std::pow(10.0, double(next() % 9));
    values.push_back(next() % 2 ? -base : base);
    // Near halves at 2 and 3 decimals, where the expansion decides.
    values.push_back((double(next() % 1000000) + 0.5) / 100.0);
    values.push_back((double(next() % 1000000) + 0.5) / 1000.0 + (next() % 2 ? 1e-13 : -1e-13));
  }
  // A field rounds by the decimals it counted when its format was set: one
  // field is given every format in turn.
  SummaryFixture f;
  f.AddField("Amount", TFieldType::ftFloat, "0.00");
  TvqCustomDataField* field = f.Field(0);
  for (const char* format : formats) {
    field->SetDisplayFormat(format);
    for (double v : values)
      for (Integer digits : {15, 18}) {
        const double quick = double(FormatFloatValueOf(format, v, digits));
        const double slow = double(FormatFloatValue(format, v, digits));
        ASSERT_EQ(std::memcmp(&quick, &slow, sizeof quick), 0)
            << format << " " << v << " digits " << digits << ": " << quick << " against " << slow;
        const double byField = digits == 15 ? field->RoundToDisplayFormat(v) : field->RoundAsFormatted(v);
        ASSERT_EQ(std::memcmp(&byField, &slow, sizeof byField), 0)
            << "the field's, " << format << " " << v << " digits " << digits << ": " << byField << " against " << slow;
      }
  }
}

namespace {

// Two controllers over the same rows and the same edits: one keeps its
// footer by following the edits, the other is summed with the rows after
// every step (an update of the summary drops what it follows). Counts the
// values the follower reads, so a test sees whether it followed.
struct FollowPair {
  SummaryFixture Follower, Fresh;
  Integer Reads = 0;
  std::vector<std::pair<Integer, SK>> Items;  // field, kind

  FollowPair(const std::vector<TestRow>& ARows, TvqSummaryOptions AOptions) {
    for (SummaryFixture* f : {&Follower, &Fresh}) {
      f->AddField("Amount", TFieldType::ftFloat, "0.00");
      f->AddField("Qty", TFieldType::ftInteger);
      f->AddField("Price", TFieldType::ftFloat);
      f->Open(ARows);
      f->SetOptions(AOptions);
    }
    Follower.SC()->SummaryValue = [this](Integer, TvqCustomDataField*, Variant&) {
      ++Reads;
      return false;
    };
    for (Integer field : {0, 1, 2})
      for (SK kind : {SK::skSum, SK::skAverage, SK::skMin, SK::skMax, SK::skCount}) Items.push_back({field, kind});
    Settle();
  }
  // Both footers up to date; the fresh one summed with the rows.
  void Settle() {
    for (auto& [field, kind] : Items) {
      Follower.Field(field)->FooterSummary(kind);
      Fresh.Field(field)->FooterSummary(kind);
    }
    ProcessPostedMessages();
    Fresh.C->Summary()->BeginUpdate();
    Fresh.C->Summary()->EndUpdate();
    ProcessPostedMessages();
  }
  void Set(Integer ARecord, Integer AField, const Variant& AValue) {
    for (SummaryFixture* f : {&Follower, &Fresh}) {
      Variant v = AValue;
      f->C->SetValue(ARecord, AField, v);
    }
    Settle();
  }
  // Every footer value and text of the follower equals the fresh one's,
  // type and bits included.
  void ExpectSame(const std::string& AStep) {
    SCOPED_TRACE(AStep);
    for (auto& [field, kind] : Items) {
      SCOPED_TRACE(std::to_string(field) + " kind " + std::to_string(int(kind)));
      const Variant a = Follower.Field(field)->FooterSummaryValue(kind);
      const Variant b = Fresh.Field(field)->FooterSummaryValue(kind);
      ASSERT_EQ(a.VType(), b.VType());
      if (!a.IsNull()) {
        const double x = a.AsDouble(), y = b.AsDouble();
        ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x << " against " << y;
      }
      ASSERT_EQ(Follower.FooterText(field, kind), Fresh.FooterText(field, kind));
    }
  }
};

std::vector<TestRow> FollowRows(Integer ACount) {
  std::vector<TestRow> rows;
  for (Integer i = 0; i < ACount; ++i)
    rows.push_back({i % 9 == 4 ? Variant::Null() : Variant(double((i * 7919) % 100003) / 100 + 0.004 * (i % 3)),
                    i % 11 == 5 ? Variant::Null() : Variant(Integer((i * 37) % 23 - 11)),
                    Variant(i % 13 == 0 ? 1e16 : 0.1 * (i % 17))});
  return rows;
}

}  // namespace

// Ticks, unticks and edits of single records move the footer by those
// records' changes alone, and every step shows what a sum over the rows
// shows: sums of amounts that a double cannot hold, Nulls coming and
// going, the minimum's and the maximum's record changing or leaving.
TEST(DataSummary, FooterFollowsEditsOfSingleRecords) {
  for (bool nullIgnore : {false, true}) {
    SCOPED_TRACE(nullIgnore ? "ignoring Nulls" : "counting Nulls");
    FollowPair p(FollowRows(120), nullIgnore ? TvqSummaryOptions{SO::soNullIgnore} : TvqSummaryOptions{});
    p.ExpectSame("opened");
    ASSERT_TRUE(p.Follower.C->Summary()->FollowsFooter());
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) & 0xFFFF;
    };
    for (Integer step = 0; step < 150; ++step) {
      const Integer record = Integer(next() % 120);
      const Integer field = Integer(next() % 3);
      Variant value;
      switch (next() % 6) {
        case 0: value = Variant::Null(); break;
        case 1: value = field == 1 ? Variant(Integer(999)) : Variant(1e9 + 0.015); break;   // a new maximum
        case 2: value = field == 1 ? Variant(Integer(-999)) : Variant(-1e9 - 0.005); break; // a new minimum
        default:
          value = field == 1 ? Variant(Integer(next() % 50) - 25) : Variant(double(next()) / 100 + 0.005);
      }
      p.Reads = 0;
      p.Set(record, field, value);
      ASSERT_NO_FATAL_FAILURE(p.ExpectSame("step " + std::to_string(step)));
      ASSERT_TRUE(p.Follower.C->Summary()->FollowsFooter());
      // One record's values, not the rows' (a minimum or maximum found
      // again reads the kept contributions, not the values).
      EXPECT_LE(p.Reads, 15) << "step " << step;
    }
    // The minimum's and the maximum's records go back to ordinary values.
    for (Integer record = 0; record < 120; ++record) p.Set(record, 0, Variant(double(record)));
    ASSERT_NO_FATAL_FAILURE(p.ExpectSame("all set again"));
  }
}

// Rows that change as a whole are summed with the rows: a filter, a
// reload, an item added, a display format changed. Records filtered out
// and edited stay out of the footer; records coming back bring their new
// values.
TEST(DataSummary, FooterIsSummedAgainWhenTheRowsChange) {
  FollowPair p(FollowRows(60), {});
  p.Reads = 0;
  for (SummaryFixture* f : {&p.Follower, &p.Fresh}) {
    TvqDataFilterCriteria* filter = f->C->Filter();
    filter->AddItem(nullptr, f->Field(1), TvqFilterOperatorKind::foGreater, Variant(Integer(0)), "");
    filter->SetActive(true);
  }
  p.Settle();
  p.ExpectSame("filtered");
  EXPECT_GE(p.Reads, 20);  // the filter rebuilt the rows: summed again
  // Edits of records in and out of the filter, and across it.
  const struct {
    Integer Record, Field;
    Variant Value;
  } edits[] = {{2, 0, Variant(5.25)}, {1, 0, Variant(7.0)}, {3, 1, Variant(Integer(-3))}, {3, 1, Variant(Integer(4))},
               {5, 1, Variant::Null()}};
  for (const auto& e : edits) {
    p.Set(e.Record, e.Field, e.Value);
    p.ExpectSame("edit of record " + std::to_string(e.Record));
  }
  // A display format changed: the values round otherwise.
  for (SummaryFixture* f : {&p.Follower, &p.Fresh}) f->Field(2)->SetDisplayFormat("0.0");
  p.Reads = 0;
  p.Settle();
  p.ExpectSame("format changed");
  EXPECT_GE(p.Reads, 20);
}

// An expression that reads another footer value depends on every record:
// such a footer is summed with the rows after each edit, and stays right.
TEST(DataSummary, FooterThatReadsFooterValuesIsNotFollowed) {
  SummaryFixture f;
  f.AddField("A", TFieldType::ftFloat);
  f.AddField("Share", TFieldType::ftFloat);
  f.Open({{1.0, 0.0}, {3.0, 0.0}, {6.0, 0.0}});
  f.SC()->SummaryValue = [&f](Integer ARecord, TvqCustomDataField* AField, Variant& AValue) {
    if (AField != f.Field(1)) return false;
    const double total = f.Field(0)->GetFooterSummaryValue(SK::skSum).AsDouble();
    AValue = Variant(f.C->GetValue(ARecord, 0).AsDouble() / total);
    return true;
  };
  EXPECT_EQ(Text(f.Footer(1, SK::skMax)), "0.6");
  EXPECT_FALSE(f.C->Summary()->FollowsFooter());
  Variant v(10.0);
  f.C->SetValue(2, 0, v);
  ProcessPostedMessages();
  EXPECT_EQ(Text(f.Footer(0, SK::skSum)), "14");
  EXPECT_EQ(Text(f.Footer(1, SK::skMax)), FloatToStr(10.0 / 14));
}

// A display format changed on the data field itself sums the footer
// again with the new rounding, whatever the format was before or
// becomes (no format at all included).
TEST(DataSummary, AChangedDisplayFormatRoundsTheFooterAnew) {
  const struct {
    const char* From;
    const char* To;
    const char* Before;
    const char* After;
  } cases[] = {
      {"0.00", "0.000", "6.56", "6.568"},
      {"#,##0.0", "0.000", "6.5", "6.568"},
      {"0.00", "", "6.56", "6.5682"},
      {"", "0.0", "6.5682", "6.5"},
  };
  auto footer = [](SummaryFixture& AFixture) {
    AFixture.Field(0)->FooterSummary(SK::skSum);
    ProcessPostedMessages();
    return AFixture.FooterText(0, SK::skSum);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.From) + " to " + c.To);
    SummaryFixture f;
    f.AddField("Amount", TFieldType::ftFloat, c.From);
    f.Open({{1.2345}, {2.0004}, {3.3333}});
    EXPECT_EQ(footer(f), c.Before);
    f.Field(0)->SetDisplayFormat(c.To);
    EXPECT_EQ(footer(f), c.After);
    // Edits afterwards are followed with the new rounding.
    Variant v(1.0005);
    f.C->SetValue(0, 0, v);
    ProcessPostedMessages();
    SummaryFixture fresh;
    fresh.AddField("Amount", TFieldType::ftFloat, c.To);
    fresh.Open({{1.0005}, {2.0004}, {3.3333}});
    EXPECT_EQ(footer(f), footer(fresh));
  }
}

// An explicit recalculation sums the records, also values written
// straight into the storage where no record was noted; edits through the
// controller go on being followed afterwards.
TEST(DataSummary, AnExplicitRefreshSumsTheRecords) {
  SummaryFixture f;
  f.AddField("Qty", TFieldType::ftInteger);
  f.Open({{Variant(Integer(1))}, {Variant(Integer(2))}, {Variant(Integer(3))}});
  f.Field(0)->FooterSummary(SK::skSum);
  ProcessPostedMessages();
  EXPECT_EQ(Text(f.Footer(0, SK::skSum)), "6");
  ASSERT_TRUE(f.C->Summary()->FollowsFooter());
  f.C->DataStorage()->SetValue(2, f.Field(0)->ValueDef(), Variant(Integer(12)));
  f.C->DataControllerInfo()->RefreshSummary(false);
  ProcessPostedMessages();
  EXPECT_EQ(Text(f.Footer(0, SK::skSum)), "15");
  Variant v(Integer(5));
  f.C->SetValue(0, 0, v);
  ProcessPostedMessages();
  EXPECT_EQ(Text(f.Footer(0, SK::skSum)), "19");
  EXPECT_TRUE(f.C->Summary()->FollowsFooter());
}
