// The grid expression calculator against a test controller: calculated
// columns evaluated through the storage's value cache (as the grid wires
// them), the row and summary functions, and parse-time usage errors.
#include <gtest/gtest.h>

#include <functional>

#include "griddata/tests/ControllerTestUtil.h"
#include "foundation/ugdClasses.h"
#include "griddata/uvqExpressionCalculator.h"
#include "platform/rtl/Numbers.h"

namespace {

// The grid's controller answers row -1 (the footer row) itself.
class TCalcController : public TvqTestDataController {
 public:
  using TvqTestDataController::TvqTestDataController;
  Variant GetCellValue(TvqCustomDataField* AField, Integer ARowIndex) override {
    if (ARowIndex == -1) return FooterCell;
    return TvqTestDataController::GetCellValue(AField, ARowIndex);
  }
  Variant FooterCell = Variant::Null();
};

struct CalcFixture : ControllerFixture {
  TOwned<TvqExprCalculator> Calc;
  // Field values for the calculator; a test may make one record fail.
  std::function<void(TvqCustomDataField*, Variant&, Integer)> ValueHook;

  CalcFixture() {
    C.reset(Create<TCalcController>(nullptr));
    Calc.reset(Create<TvqExprCalculator>(C.get()));
    Calc->OnParseIdentifier = TIdentifierFunction(this, &CalcFixture::ParseIdentifier);
  }
  TCalcController* CC() const { return static_cast<TCalcController*>(C.get()); }

  TvqExpression* ParseIdentifier(const String& AName, TvqParameterList* AParams) {
    if (!AParams)
      for (Integer i = 0; i < C->Fields()->ItemCount(); ++i)
        if (SameText(Field(i)->FieldName(), AName)) return Create<TvqDbFieldExpr>(Calc.get(), Field(i));
    return Calc->ParseFunction(AName, AParams);
  }

  // Makes the field a calculated column of the expression.
  void Calculated(TvqCustomDataField* AField, const String& AText) {
    TvqExpressionPtr e = Calc->Parse(AText);
    ASSERT_TRUE(e) << AText;
    AField->SetValueExpr(e.release());
    AField->SetOnGetValueEvent(TvqGetValueEvent(this, &CalcFixture::OnCalcValue));
  }
  void OnCalcValue(TvqValueDef* Sender, Integer ARecordIndex, Variant& AValue) {
    auto* field = static_cast<TvqCustomDataField*>(Sender->LinkObject());
    AValue = Calc->CalcAsFloat(ARecordIndex, field->ValueExpr());
  }
  void HookValues() { Calc->OnGetExprValueEvent = TvqGetExprValueEvent(this, &CalcFixture::OnExprValue); }
  void OnExprValue(TObject*, TvqCustomDataField* AField, Variant& AValue, Integer ARecordIndex) {
    ValueHook(AField, AValue, ARecordIndex);
  }

  // The value of an expression for a record, or the text of what it raised.
  String Eval(const String& AText, Integer ARecordIndex) {
    TvqExpressionPtr e = Calc->Parse(AText);
    if (!e) return "nil";
    try {
      return FloatToStr(Extended(Calc->CalcAsFloat(ARecordIndex, e.get())));
    } catch (const Exception& ex) {
      return ex.Message();
    }
  }
  double RowValue(TvqCustomDataField* AField, Integer ARow) { return C->GetCellValue(AField, ARow).AsDouble(); }
};

constexpr const char* RunningTotal = "GetCellValue(Total, CurRowIndex - 1) + Amount";

}  // namespace

// 10,000 rows: the last row is asked first, so the chain is far deeper
// than the recursion bound and is finished bottom-up.
TEST(ExpressionCalculator, RunningTotalOverTenThousandRows) {
  CalcFixture f;
  f.AddField("Amount", TFieldType::ftFloat);
  TvqCustomDataField* total = f.AddField("Total", TFieldType::ftFloat);
  std::vector<TestRow> rows;
  for (Integer i = 0; i < 10000; ++i) rows.push_back({double(i % 7 + 1), Variant::Null()});
  f.Open(rows);
  f.CC()->FooterCell = 1000.0;  // what row -1 holds starts the total
  f.Calculated(total, RunningTotal);

  double expected = 1000;
  std::vector<double> totals;
  for (Integer i = 0; i < 10000; ++i) totals.push_back(expected += i % 7 + 1);
  EXPECT_EQ(f.RowValue(total, 9999), totals[9999]);
  for (Integer row : {0, 1, 229, 230, 231, 5000, 9998}) EXPECT_EQ(f.RowValue(total, row), totals[size_t(row)]) << row;
  EXPECT_EQ(f.Calc->RecordIndex(), 0);

  // After the values are invalidated the node starts clean again.
  total->InvalidateValues();
  EXPECT_EQ(f.RowValue(total, 9999), totals[9999]);
}

// Filtered (and sorted): the chain follows the rows the grid shows, never
// a record the filter hides. With the first half hidden, record indexes
// below the first row would otherwise be walked into.
TEST(ExpressionCalculator, RunningTotalOverAFilteredSortedList) {
  struct Filter {
    bool OddOut;
    void Accept(TvqCustomDataController*, Integer r, bool& accept) { accept = OddOut ? r % 2 == 0 : r >= 5000; }
  };
  for (bool oddOutAndSorted : {true, false}) {
    SCOPED_TRACE(oddOutAndSorted ? "odd records out, sorted" : "first half out");
    CalcFixture f;
    f.AddField("Amount", TFieldType::ftFloat);
    TvqCustomDataField* total = f.AddField("Total", TFieldType::ftFloat);
    std::vector<TestRow> rows;
    for (Integer i = 0; i < 10000; ++i) rows.push_back({double((i * 37) % 1000), Variant::Null()});
    f.Open(rows);
    Filter filter{oddOutAndSorted};
    f.C->SetOnFilterRecord(TvqDataFilterRecordEvent(&filter, &Filter::Accept));
    if (oddOutAndSorted) f.C->ChangeSorting(f.Field(0), TvqDataSortOrder::soDescending);
    f.Calculated(total, RunningTotal);
    ASSERT_EQ(f.C->GetRowCount(), 5000);

    std::vector<double> totals;
    double sum = 0;
    for (Integer row = 0; row < 5000; ++row) totals.push_back(sum += f.C->GetCellValue(f.Field(0), row).AsDouble());
    EXPECT_EQ(f.RowValue(total, 4999), totals[4999]);
    for (Integer row : {0, 1, 2000, 4998}) EXPECT_EQ(f.RowValue(total, row), totals[size_t(row)]) << row;
  }
}

// A chain that fails part-way, in its recursive part or in the bottom-up
// loop, leaves the node and the calculator clean: the next evaluation is
// protected by the bound again and gets the value.
TEST(ExpressionCalculator, AFailedChainLeavesTheNextEvaluationProtected) {
  CalcFixture f;
  f.AddField("Amount", TFieldType::ftFloat);
  TvqCustomDataField* total = f.AddField("Total", TFieldType::ftFloat);
  std::vector<TestRow> rows(1000, TestRow{1.0, Variant::Null()});
  f.Open(rows);
  // The amount is read before the previous row's total.
  f.Calculated(total, "Amount + GetCellValue(Total, CurRowIndex - 1)");
  Integer broken = -1;
  f.ValueHook = [&](TvqCustomDataField* AField, Variant& AValue, Integer r) {
    if (r == broken) throw EConvertError("unreadable");
    AValue = f.C->GetValue(r, AField->Index());
  };
  f.HookValues();
  for (Integer at : {900, 500}) {  // 98 levels down; below the bound
    broken = at;
    EXPECT_THROW(f.RowValue(total, 999), EConvertError) << at;
    EXPECT_EQ(f.Calc->RecordIndex(), 0);
  }
  broken = -1;
  EXPECT_EQ(f.RowValue(total, 999), 1000);
  EXPECT_EQ(f.RowValue(total, 400), 401);
}

// A column that reads its own cell is refused by the expression's list of
// records under evaluation, with the current-record stack balanced.
TEST(ExpressionCalculator, ACellThatReadsItselfIsRefused) {
  CalcFixture f;
  f.AddField("Amount", TFieldType::ftFloat);
  TvqCustomDataField* total = f.AddField("Total", TFieldType::ftFloat);
  f.Open({{1.0, Variant::Null()}, {2.0, Variant::Null()}});
  f.Calculated(total, "GetCellValue(Total, CurRowIndex) + 1");
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      f.RowValue(total, 1);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidInsert& e) {
      EXPECT_EQ(e.Message(), String("插入错误"));
    }
    EXPECT_EQ(f.Calc->RecordIndex(), 0);
    EXPECT_EQ(static_cast<TgdList*>(total->ValueExpr()->Data())->Count(), 0);
  }
}

// Row functions and field values, over a filtered list: records 0..4 with
// record 1 filtered out, so record 3 is at position 2 of 4.
TEST(ExpressionCalculator, RowFunctionsAndFieldValues) {
  CalcFixture f;
  f.AddField("Amount", TFieldType::ftFloat);
  f.AddField("Name", TFieldType::ftString);
  f.AddField("Qty", TFieldType::ftInteger);
  f.Open({{10.0, "a", 1}, {20.0, "b", 2}, {30.0, Variant::Null(), 3}, {40.0, "d", Variant::Null()}, {50.0, "e", 5}});
  struct SkipOne {
    void Filter(TvqCustomDataController*, Integer r, bool& accept) { accept = r != 1; }
  } filter;
  f.C->SetOnFilterRecord(TvqDataFilterRecordEvent(&filter, &SkipOne::Filter));
  f.CC()->FooterCell = 7.0;
  struct Case {
    const char* Text;
    Integer Record;
    const char* Expected;
  };
  const Case cases[] = {
      {"RowCount", 0, "4"},
      {"CurRowIndex", 3, "2"},
      {"CurRowIndex", 4, "3"},
      {"GetCellValue(Amount, CurRowIndex + 1)", 0, "30"},
      {"GetCellValue(Amount, -1)", 2, "7"},
      {"GetCellValue(Amount, 0 - 2)", 2, "unsupported expression!"},
      {"GetCellValue(Amount, RowCount)", 2, "unsupported expression!"},
      {"Amount * 2", 3, "80"},
      {"Amount", -1, "7"},  // the footer row: the grid's answer
      {"Amount", -2, "not surported expression!"},
      {"Qty + 1", 3, "1"},  // Null is 0 in arithmetic
      {"Length(Name + 'xy')", 2, "2"},  // and '' in text
      {"Length(Name)", 0, "1"},
      {"Qty", 4, "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.Eval(c.Text, c.Record), c.Expected) << c.Text << " @" << c.Record;
  EXPECT_EQ(f.Calc->RecordIndex(), 0);
}

// Summary functions parse in any letter case, by field reference or by a
// field name the calculator resolves; anything else is no summary.
TEST(ExpressionCalculator, SummaryFunctions) {
  CalcFixture f;
  f.AddField("Amount", TFieldType::ftFloat);
  f.Open({{1.5}, {2.5}, {Variant::Null()}, {4.0}});
  struct Resolver {
    CalcFixture* F;
    TvqCustomDataField* Find(TObject*, const String& AName) { return SameText(AName, "amount") ? F->Field(0) : nullptr; }
  } resolver{&f};
  f.Calc->OnParseField = TvqParseFieldEvent(&resolver, &Resolver::Find);
  struct Case {
    const char* Text;
    const char* Expected;
  };
  const Case cases[] = {
      {"Sum(Amount)", "8"},       {"sum(Amount)", "8"},           {"SUM(amount)", "8"},
      {"mIn(Amount)", "1.5"},     {"MAX(Amount)", "4"},           {"Count(Amount)", "4"},
      {"average(Amount)", "2"},   {"Sum('Amount') * 2", "16"},    {"Sum('Price')", "nil"},
      {"Sum(Amount, Amount)", "nil"}, {"Sum()", "nil"},            {"Total(Amount)", "nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.Eval(c.Text, 0), c.Expected) << c.Text;

  TvqExpressionPtr e = f.Calc->Parse("Sum(Amount)");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ExprType(), TExprType::ttFloat);
  auto* node = dynamic_cast<TvqSummaryFunc*>(e.get());
  ASSERT_TRUE(node);
  EXPECT_EQ(node->SummaryKind(), TvqSummaryKind::skSum);
  try {
    e->AsBoolean();
    ADD_FAILURE() << "no error";
  } catch (const Exception& ex) {
    EXPECT_EQ(ex.Message(), String("暂不支持这种类型！"));
  }
}

// Usage and syntax errors make Parse answer nil; the usage errors are the
// calculator's own texts.
TEST(ExpressionCalculator, UsageErrors) {
  CalcFixture f;
  f.AddField("Amount", TFieldType::ftFloat);
  f.AddField("Name", TFieldType::ftString);
  f.Open({{1.0, "a"}});
  for (const char* text : {"GetCellValue(Amount)", "GetCellValue(Amount, 'x')", "GetCellValue(Amount, Name)",
                           "GetCellValue(1, 2)", "GetCellValue(Amount, 1, 2)", "CurRowIndex(1)", "RowCount(Amount)",
                           "Amount +", "Nothing"})
    EXPECT_FALSE(f.Calc->Parse(text)) << text;

  struct Case {
    const char* Name;
    Integer Params;
    const char* Message;
  };
  const Case cases[] = {
      {"GETCELLVALUE", 1, "GetCellValue用法错误！"},
      {"CurRowIndex", 1, "CurRowIndex用法错误！"},
      {"rowcount", 2, "RowCount用法错误！"},
  };
  for (const Case& c : cases) {
    TOwned<TvqParameterList> params = MakeOwned<TvqParameterList>();
    for (Integer i = 0; i < c.Params; ++i) params->AddParam(Create<TvqFloatLiteral>(1.0));
    try {
      f.Calc->ParseFunction(c.Name, params.get());
      ADD_FAILURE() << c.Name;
    } catch (const EExpression& e) {
      EXPECT_EQ(e.Message(), String(c.Message));
    }
  }
  EXPECT_EQ(f.Calc->ParseFunction("Unknown", nullptr), nullptr);

  TvqExpressionPtr e = f.Calc->Parse("GetCellValue(Name, 0)");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ExprType(), TExprType::ttString);
  EXPECT_EQ(FieldTypeToExprType(TFieldType::ftCurrency), TExprType::ttFloat);
  EXPECT_EQ(FieldTypeToExprType(TFieldType::ftWord), TExprType::ttInteger);
}
