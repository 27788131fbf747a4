// uvqExpressionCalculator: evaluates formula trees against the records of
// a data controller.
//
// The calculator keeps a current record (with a stack of the records it
// interrupted), resolves field references to that record's values and adds
// the grid functions GetCellValue(field, row), CurRowIndex, RowCount and
// the footer summaries Sum, Min, Max, Count and Average. Rows are
// positions in the controller's record list (filtered and sorted), counted
// from 0; -1 is the footer row.
//
// A value that depends on another row's value of the same column (a
// running total) is evaluated recursively up to CMaxStackLevel nested
// GetCellValue calls of one node; deeper chains are finished bottom-up in a
// loop, so the machine stack does not grow with the number of rows. The
// chain is walked in record-list positions, so a filtered or sorted list
// is evaluated along what the grid shows.
//
// Guarantees: a GetCellValue row past the last row raises "unsupported
// expression!" as a row below -1 does (it would address no record);
// CalcAsFloat leaves the current-record stack as it found it on every path; a GetCellValue node leaves its depth and record stack clean
// after every evaluation, failed ones included; a record already under
// evaluation for the same expression is refused by the expression's data
// list ("插入错误") instead of recursing without end.
#pragma once

#include <vector>

#include "foundation/uvqExpressions.h"
#include "griddata/uvqDbHelper.h"

class TvqExprCalculator;

// The expression type of a dataset field type.
TExprType FieldTypeToExprType(TFieldType AFieldType);

using TvqGetExprValueEvent =
    Delegate<void(TObject* Sender, TvqCustomDataField* AField, Variant& AValue, Integer ARecordIndex)>;
using TvqParseFieldEvent = Delegate<TvqCustomDataField*(TObject* Sender, const String& AName)>;

// Raised by a GetCellValue node nested deeper than CMaxStackLevel; Context
// is the node, which catches its own overflow and finishes the chain.
class EvqExprStackOverflow : public Exception {
 public:
  EvqExprStackOverflow(const String& AMessage, void* AContext) : Exception(AMessage), FContext(AContext) {}
  const char* ClassName() const override { return "EvqExprStackOverflow"; }
  void* Context() const { return FContext; }

 private:
  void* FContext;
};

inline constexpr Integer CMaxStackLevel = 230;
// The function names of skSum .. skAverage.
extern const char* const CSummaryFuns[5];

class TvqExprCalculator : public TObject {
 public:
  explicit TvqExprCalculator(TvqCustomDataController* ADataController) : FDataController(ADataController) {}

  // The tree for the text, or nil when it does not parse (syntax and usage
  // errors). The caller owns the tree.
  TvqExpressionPtr Parse(const String& AText);
  // A grid function node for the name (any case), taking AParams; nil when
  // the name is none of them. Usage errors raise EExpression.
  virtual TvqExpression* ParseFunction(const String& AName, TvqParameterList* AParams);
  TvqExpression* ParseSummaryFunction(const String& AName, TvqParameterList* AParams);

  // Makes ARecordIndex current for AExpression's evaluation; raises (with
  // nothing changed) when the expression is already being evaluated for
  // that record.
  void PushRecord(Integer ARecordIndex, TvqExpression* AExpression);
  void PopRecord(TvqExpression* AExpression);
  double CalcAsFloat(Integer ARecordIndex, TvqExpression* AExpression);

  // The field's value for the current record.
  Variant GetValue(TvqCustomDataField* AField);
  // The current record's position in the record list (-1 when it has none).
  Integer GetRecordListIndex();

  Integer RecordIndex() const { return FRecordIndex; }
  Integer RecordListIndex() { return GetRecordListIndex(); }
  TvqCustomDataController* DataController() const { return FDataController; }
  void SetDataController(TvqCustomDataController* AValue) { FDataController = AValue; }

  TvqGetExprValueEvent OnGetExprValueEvent;
  TvqParseFieldEvent OnParseField;
  TIdentifierFunction OnParseIdentifier;

 private:
  TvqCustomDataController* FDataController;
  Integer FRecordIndex = 0;
  std::vector<Integer> FRecordIndexList;
};

// A node of the calculator's own functions; the value getters it does not
// override raise "not implemented".
class TvqDbFunctionExpr : public TvqFunction {
 public:
  TvqDbFunctionExpr(TvqExprCalculator* ACalculator, TvqParameterList* AParams, void* AParameter)
      : TvqFunction(AParams), FParameter(AParameter), FCalculator(ACalculator) {}
  String GetAsString() override;
  double GetAsFloat() override;
  Integer GetAsInteger() override;
  bool GetAsBoolean() override;

  void* Parameter() const { return FParameter; }
  TvqExprCalculator* Calculator() const { return FCalculator; }

 protected:
  void* FParameter;
  TvqExprCalculator* FCalculator;
};

enum class TvqFieldExprType : uint8_t { fetFieldValue, fetFieldIndex };

// A reference to a data field: its value for the calculator's current record.
class TvqDbFieldExpr : public TvqDbFunctionExpr {
 public:
  TvqDbFieldExpr(TvqExprCalculator* ACalculator, TvqCustomDataField* AField)
      : TvqDbFunctionExpr(ACalculator, nullptr, AField) {}
  String GetAsString() override;
  double GetAsFloat() override;
  Integer GetAsInteger() override;
  bool GetAsBoolean() override;
  TExprType GetExprType() override;

  TvqCustomDataField* DbField() const { return static_cast<TvqCustomDataField*>(FParameter); }
  TvqFieldExprType FieldExprType() const { return FFieldExprType; }
  TNotifyEvent OnGetValue;

 private:
  // The value with Null replaced by the type's neutral value.
  Variant GetValue();
  TvqFieldExprType FFieldExprType = TvqFieldExprType::fetFieldValue;
};

class TvqCurRowIndexFunc : public TvqDbFunctionExpr {
 public:
  TvqCurRowIndexFunc(TvqExprCalculator* ACalculator, TvqParameterList* AParams)
      : TvqDbFunctionExpr(ACalculator, AParams, nullptr) {}
  String GetAsString() override;
  double GetAsFloat() override { return GetAsInteger(); }
  Integer GetAsInteger() override;
  TExprType GetExprType() override { return TExprType::ttInteger; }
};

class TvqRowCountFunc : public TvqDbFunctionExpr {
 public:
  TvqRowCountFunc(TvqExprCalculator* ACalculator, TvqParameterList* AParams)
      : TvqDbFunctionExpr(ACalculator, AParams, nullptr) {}
  String GetAsString() override;
  double GetAsFloat() override { return GetAsInteger(); }
  Integer GetAsInteger() override;
  TExprType GetExprType() override { return TExprType::ttInteger; }
};

// GetCellValue(field, row): the field's value at a record-list position.
class TvqGetCellValueFunc : public TvqDbFunctionExpr {
 public:
  TvqGetCellValueFunc(TvqExprCalculator* ACalculator, TvqParameterList* AParams)
      : TvqDbFunctionExpr(ACalculator, AParams, nullptr) {}
  String GetAsString() override;
  double GetAsFloat() override;
  Integer GetAsInteger() override;
  bool GetAsBoolean() override;
  TExprType GetExprType() override;

  TvqCustomDataField* DbField() const;

 private:
  Variant GetValue();
  // The value at a position under evaluation: nested calls go straight on,
  // the outermost one catches this node's overflow and finishes in Recalc.
  Variant CalcValue(Integer APosition);
  Variant Recalc();
  void CheckCalcRecords();
  void PushRecord(Integer APosition);
  // Forgets a chain that failed, so the next evaluation starts clean.
  void ResetChain();

  // The record-list positions being evaluated, outermost first.
  std::vector<Integer> FCalcRecords;
  Integer FLastRec = 0;
  Integer FStackLevel = 0;
  // The constant distance between successive stacked positions; 0 while
  // unknown, MaxInt when they differ.
  Integer FStepRec = 0;
};

// Sum, Min, Max, Count or Average of a field: its footer summary value.
class TvqSummaryFunc : public TvqFunction {
 public:
  TvqSummaryFunc(TvqExprCalculator* ACalculator, TvqParameterList* AParams, TvqSummaryKind AKind,
                 TvqCustomDataField* AField)
      : TvqFunction(AParams), FCalculator(ACalculator), FDbField(AField), FSummaryKink(AKind) {}
  String GetAsString() override;
  double GetAsFloat() override;
  Integer GetAsInteger() override;
  bool GetAsBoolean() override;
  TExprType GetExprType() override { return TExprType::ttFloat; }

  TvqCustomDataField* DbField() const { return FDbField; }
  TvqSummaryKind SummaryKind() const { return FSummaryKink; }

 private:
  Variant GetValue();
  TvqExprCalculator* FCalculator;
  TvqCustomDataField* FDbField;
  TvqSummaryKind FSummaryKink;
};
