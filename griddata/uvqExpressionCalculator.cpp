/*
 * Builds expression trees over data fields and evaluates them for a record of a data controller.
 * Parsing picks a node for each known function name, and the nodes keep the calculator to ask it
 * for data. CalcAsFloat makes a record current, evaluates the tree and restores the previous
 * record, so field nodes depend on that shared index. GetCellValue nodes read other rows by
 * position and can re-enter themselves through calculated columns; a chain that gets too deep is
 * unwound by an exception and then worked off from a list of positions.
 */
#include "griddata/uvqExpressionCalculator.h"

#include <cstdint>

#include "foundation/ugdClasses.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/Numbers.h"

// Index i here and in SummaryKinds must mean the same function, as ParseSummaryFunction uses one
// index for both.
const char* const CSummaryFuns[5] = {"Sum", "Min", "Max", "Count", "Average"};

namespace {

const TvqSummaryKind SummaryKinds[5] = {TvqSummaryKind::skSum, TvqSummaryKind::skMin, TvqSummaryKind::skMax,
                                        TvqSummaryKind::skCount, TvqSummaryKind::skAverage};

// Bytes outside A to Z stay as they are, so non-ASCII names match only when identical.
String AsciiLower(String s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The index is carried in the pointer's bits and serves only as a list key; it must not be
// dereferenced.
void* RecordKey(Integer ARecordIndex) { return reinterpret_cast<void*>(intptr_t(ARecordIndex)); }

[[noreturn]] void RaiseNotImplemented() { throw EExpression("not implemented"); }

// Null as the neutral value of the expression type: calculated columns
// treat an empty cell as nothing rather than failing on it.
Variant Neutral(const Variant& v, TExprType t) {
  if (!v.IsNull() && !v.IsEmpty()) return v;
  switch (t) {
    case TExprType::ttString: return Variant(String());
    case TExprType::ttBoolean: return Variant(false);
    case TExprType::ttInteger: return Variant(Integer(0));
    default: return Variant(0.0);
  }
}

}  // namespace

// Types without a case, such as ftAutoInc, ftLargeint and date-time, become ttFloat, so Neutral
// gives 0.0 for their empty cells.
TExprType FieldTypeToExprType(TFieldType AFieldType) {
  switch (AFieldType) {
    case TFieldType::ftString:
    case TFieldType::ftWideString: return TExprType::ttString;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord: return TExprType::ttInteger;
    case TFieldType::ftBoolean: return TExprType::ttBoolean;
    default: return TExprType::ttFloat;
  }
}

// ---- the calculator ---------------------------------------------------------------------------

TvqExpressionPtr TvqExprCalculator::Parse(const String& AText) {
  try {
    // Only EExpression becomes a null result; other exceptions reach the caller.
    return CreateExpression(AText, OnParseIdentifier);
  } catch (const EExpression&) {
    return nullptr;
  }
}

TvqExpression* TvqExprCalculator::ParseFunction(const String& AName, TvqParameterList* AParams) {
  const String name = AsciiLower(AName);
  const Integer count = AParams ? AParams->Count() : 0;
  if (name == "getcellvalue") {
    // TvqGetCellValueFunc::DbField casts parameter 0 without a check, so its type has to be
    // established here.
    if (count != 2 || !dynamic_cast<TvqDbFieldExpr*>(AParams->Param(0))) throw EExpression("GetCellValue用法错误！");
    TExprType t = AParams->Param(1)->ExprType();
    if (t != TExprType::ttFloat && t != TExprType::ttInteger) throw EExpression("GetCellValue用法错误！");
    return Create<TvqGetCellValueFunc>(this, AParams);
  }
  if (name == "currowindex") {
    if (count != 0) throw EExpression("CurRowIndex用法错误！");
    return Create<TvqCurRowIndexFunc>(this, AParams);
  }
  if (name == "rowcount") {
    if (count != 0) throw EExpression("RowCount用法错误！");
    return Create<TvqRowCountFunc>(this, AParams);
  }
  // Names not matched above may still be summaries; null means that no function fits.
  return ParseSummaryFunction(AName, AParams);
}

TvqExpression* TvqExprCalculator::ParseSummaryFunction(const String& AName, TvqParameterList* AParams) {
  if (!AParams || AParams->Count() != 1) return nullptr;
  const String name = AsciiLower(AName);
  for (size_t i = 0; i < 5; ++i) {
    if (name != AsciiLower(CSummaryFuns[i])) continue;
    TvqExpression* param = AParams->Param(0);
    if (auto* fieldExpr = dynamic_cast<TvqDbFieldExpr*>(param))
      return Create<TvqSummaryFunc>(this, AParams, SummaryKinds[i], fieldExpr->DbField());
    if (!OnParseField) return nullptr;
    // A parameter that is not a field node is evaluated right here, while parsing, and its text is
    // given to OnParseField as the field's name.
    TvqCustomDataField* field = OnParseField(this, param->AsString());
    return field ? Create<TvqSummaryFunc>(this, AParams, SummaryKinds[i], field) : nullptr;
  }
  return nullptr;
}

void TvqExprCalculator::PushRecord(Integer ARecordIndex, TvqExpression* AExpression) {
  // The data list refuses a record already under evaluation; nothing is
  // pushed then, so the caller must not pop.
  if (auto* list = static_cast<TgdList*>(AExpression ? AExpression->Data() : nullptr)) list->Add(RecordKey(ARecordIndex));
  FRecordIndexList.push_back(FRecordIndex);
  FRecordIndex = ARecordIndex;
}

void TvqExprCalculator::PopRecord(TvqExpression* AExpression) {
  // FRecordIndex still holds the record being left, so its key must go before the index is
  // restored. With record 2 current, pushing 5 saves 2; popping removes key 5 and then returns to
  // 2.
  if (auto* list = static_cast<TgdList*>(AExpression ? AExpression->Data() : nullptr)) list->Remove(RecordKey(FRecordIndex));
  if (FRecordIndexList.empty()) return;
  FRecordIndex = FRecordIndexList.back();
  FRecordIndexList.pop_back();
}

double TvqExprCalculator::CalcAsFloat(Integer ARecordIndex, TvqExpression* AExpression) {
  // This stays outside the try: if the list refuses the record, a pop would remove the key of the
  // evaluation already running.
  PushRecord(ARecordIndex, AExpression);
  double result;
  try {
    result = AExpression->AsFloat();
  } catch (...) {
    PopRecord(AExpression);
    throw;
  }
  PopRecord(AExpression);
  return result;
}

Variant TvqExprCalculator::GetValue(TvqCustomDataField* AField) {
  const Integer r = FRecordIndex;
  if (r < -1) throw Exception("not surported expression!");
  if (r == -1) return FDataController->GetCellValue(AField, -1);
  // An assigned handler replaces the controller's value entirely for records from 0 up; index -1
  // never reaches it.
  if (OnGetExprValueEvent) {
    Variant v;
    OnGetExprValueEvent(this, AField, v, r);
    return v;
  }
  return FDataController->GetValue(r, AField->Index());
}

Integer TvqExprCalculator::GetRecordListIndex() {
  return FRecordIndex < 0 ? -1 : FDataController->GetFilteredIndexByRecordIndex(FRecordIndex);
}

// ---- base node ---------------------------------------------------------------------------------

String TvqDbFunctionExpr::GetAsString() { RaiseNotImplemented(); }
// A node type that leaves an accessor unoverridden still parses and raises only when that accessor
// is read.
double TvqDbFunctionExpr::GetAsFloat() { RaiseNotImplemented(); }
Integer TvqDbFunctionExpr::GetAsInteger() { RaiseNotImplemented(); }
bool TvqDbFunctionExpr::GetAsBoolean() { RaiseNotImplemented(); }

// ---- field reference ---------------------------------------------------------------------------

Variant TvqDbFieldExpr::GetValue() {
  if (OnGetValue) OnGetValue(this);
  return Neutral(FCalculator->GetValue(DbField()), GetExprType());
}

TExprType TvqDbFieldExpr::GetExprType() {
  if (FFieldExprType == TvqFieldExprType::fetFieldIndex) return TExprType::ttInteger;
  return FieldTypeToExprType(DbField()->ExprValueType());
}

String TvqDbFieldExpr::GetAsString() { return VarToStr(GetValue()); }
// GetValue has already replaced null by the neutral value, so the conversions here never receive a
// null cell.
double TvqDbFieldExpr::GetAsFloat() { return GetValue().AsDouble(); }
Integer TvqDbFieldExpr::GetAsInteger() { return GetValue().AsInteger(); }
bool TvqDbFieldExpr::GetAsBoolean() { return GetValue().AsBoolean(); }

// ---- row functions -----------------------------------------------------------------------------

Integer TvqCurRowIndexFunc::GetAsInteger() { return FCalculator->GetRecordListIndex(); }
String TvqCurRowIndexFunc::GetAsString() { return IntToStr(GetAsInteger()); }

Integer TvqRowCountFunc::GetAsInteger() { return FCalculator->DataController()->GetRecordListCount(); }
String TvqRowCountFunc::GetAsString() { return IntToStr(GetAsInteger()); }

// ---- GetCellValue ------------------------------------------------------------------------------

TvqCustomDataField* TvqGetCellValueFunc::DbField() const { return static_cast<TvqDbFieldExpr*>(Param(0))->DbField(); }

TExprType TvqGetCellValueFunc::GetExprType() { return FieldTypeToExprType(DbField()->FieldType()); }

String TvqGetCellValueFunc::GetAsString() { return VarToStr(GetValue()); }
double TvqGetCellValueFunc::GetAsFloat() { return GetValue().AsDouble(); }
Integer TvqGetCellValueFunc::GetAsInteger() { return GetValue().AsInteger(); }
bool TvqGetCellValueFunc::GetAsBoolean() { return GetValue().AsBoolean(); }

Variant TvqGetCellValueFunc::GetValue() {
  TvqCustomDataController* c = FCalculator->DataController();
  // "-1" parses as a float; a float row is rounded as the language rounds.
  TvqExpression* row = Param(1);
  // Int64 holds the rounded row until both range checks have passed; narrowing to Integer earlier
  // could turn a huge row into a valid one.
  const Int64 at = row->ExprType() == TExprType::ttFloat ? Round(Extended(row->AsFloat())) : row->AsInteger();
  if (at < -1) throw Exception("unsupported expression!");
  if (at == -1) return Neutral(c->GetCellValue(DbField(), -1), GetExprType());
  // A row past the end would address no record of the storage.
  if (at >= c->GetRecordListCount()) throw Exception("unsupported expression!");
  const Integer position = Integer(at);
  // A nested call of this node lets its own overflow pass, so that only the outermost call, with
  // the native stack unwound, catches it and recalculates.
  if (FStackLevel > 0) return Neutral(CalcValue(position), GetExprType());
  Variant v;
  try {
    v = CalcValue(position);
  } catch (const EvqExprStackOverflow& e) {
    // The overflow belongs to another node further out, so this chain is dropped and the exception
    // travels on to its owner.
    if (e.Context() != this) {
      ResetChain();
      throw;
    }
    FStackLevel = 0;
    v = Recalc();
  }
  return Neutral(v, GetExprType());
}

// FStepRec records whether the chain moves evenly: 0 means no step known yet, MaxInt means uneven
// steps. Positions 10, 9, 8 give -1, while 10, 9, 7 give MaxInt. FLastRec is the position pushed
// last, even if it has been popped since.
void TvqGetCellValueFunc::PushRecord(Integer APosition) {
  if (FCalcRecords.empty()) {
    FStepRec = 0;
  } else {
    const Integer step = APosition - FLastRec;
    if (FStepRec == 0) FStepRec = step;
    else if (FStepRec != step) FStepRec = MaxInt;
  }
  FLastRec = APosition;
  FCalcRecords.push_back(APosition);
}

Variant TvqGetCellValueFunc::CalcValue(Integer APosition) {
  ++FStackLevel;
  PushRecord(APosition);
  // The position stays stacked: Recalc evaluates it once the chain below
  // it is known.
  if (FStackLevel > CMaxStackLevel) throw EvqExprStackOverflow("stack overflow", this);
  TvqCustomDataController* c = FCalculator->DataController();
  Variant v;
  try {
    // Reading the cell may evaluate a calculated column that calls this node again, which is how
    // the chain grows.
    v = c->GetInternalValue(c->GetInternalRecordIndex(APosition), DbField());
  } catch (const EvqExprStackOverflow& e) {
    // On its own overflow each frame leaves its position stacked and the level raised; Recalc
    // needs those positions, and its callers reset the level. Other exceptions undo both.
    if (e.Context() == this) throw;
    FCalcRecords.pop_back();
    --FStackLevel;
    throw;
  } catch (...) {
    FCalcRecords.pop_back();
    --FStackLevel;
    throw;
  }
  FCalcRecords.pop_back();
  --FStackLevel;
  return v;
}

void TvqGetCellValueFunc::CheckCalcRecords() {
  // A zero step would keep the loop below from ending, and MaxInt marks a chain whose next rows
  // cannot be predicted.
  if (FStepRec == 0 || FStepRec == MaxInt || FCalcRecords.empty()) return;
  const Integer count = FCalculator->DataController()->GetRecordListCount();
  Integer p = FCalcRecords.back();
  FCalcRecords.pop_back();
  // Continues the chain to the edge of the rows. With step -1 and 20 on top, 20 is popped and 20,
  // 19, down to 0 are pushed, leaving row 0 to be evaluated first.
  while (FStepRec < 0 ? p >= 0 : p < count) {
    FCalcRecords.push_back(p);
    p += FStepRec;
  }
  FStepRec = 0;
}

// Works from the top of the stack down, so the deepest rows come before those that read them. The
// bottom entry is the row GetValue was asked for; it is evaluated last, and its value is the one
// returned.
Variant TvqGetCellValueFunc::Recalc() {
  Variant result = Variant::Null();
  try {
    CheckCalcRecords();
    while (!FCalcRecords.empty()) {
      const Integer p = FCalcRecords.back();
      FCalcRecords.pop_back();
      try {
        result = CalcValue(p);
      } catch (const EvqExprStackOverflow& e) {
        if (e.Context() != this) throw;
        // CalcValue has put p back with the deeper positions above it, so the loop takes those
        // first and returns to p later. The level restarts because the unwound frames did not
        // lower it.
        FStackLevel = 0;
      }
    }
  } catch (...) {
    ResetChain();
    throw;
  }
  FStepRec = 0;
  return result;
}

// Leftover positions or a raised level would make the next outermost call look nested and leave
// its overflow uncaught.
void TvqGetCellValueFunc::ResetChain() {
  FCalcRecords.clear();
  FStackLevel = 0;
  FStepRec = 0;
}

// ---- summaries ---------------------------------------------------------------------------------

Variant TvqSummaryFunc::GetValue() { return FDbField->GetFooterSummaryValue(FSummaryKink); }

// The value comes from the field's footer summary, so the calculator's current record plays no
// part in it.
String TvqSummaryFunc::GetAsString() { return VarToStr(GetValue()); }
double TvqSummaryFunc::GetAsFloat() {
  Variant v = GetValue();
  // A summary without a value counts as 0 in float arithmetic.
  return v.IsNull() || v.IsEmpty() ? 0 : v.AsDouble();
}
Integer TvqSummaryFunc::GetAsInteger() { return GetValue().AsInteger(); }
// A summary used as a condition parses normally and raises on evaluation.
bool TvqSummaryFunc::GetAsBoolean() { throw Exception("暂不支持这种类型！"); }
