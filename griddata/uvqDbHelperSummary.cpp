// uvqDbHelper, summary part: footer and group summaries (TvqDataSummary),
// their item collections, the summary groups and their column links.
//
// Values are read per record through the controller, rounded to what the
// field's display format shows (as FormatFloat would print the stored
// value, so the footer adds what the cells show), combined by fixed rules
// for Null and finished (count, average). The footer runs in passes: an
// item that needs another footer value leaves a pass and is retried in the
// next one, after the value it needs; a pass in which nothing can proceed
// is a cycle ("循环引用合计值错误！"). Every pass clears the in-calculation
// mark of every item it began, on every way out, so a later read never
// mistakes a finished or failed item for one still being calculated.
//
// With soSelectedRecords only selected records count; the selection is
// turned into a per-record lookup once per calculation instead of searched
// per record.
//
// A footer sum or average whose running value is a double is kept exactly
// (TvqExactSum) and rounded once when it is finished, so the total does
// not depend on the order the records are visited in.
//
// How the footer follows edits: a full footer calculation leaves, beside
// its results, what each record added to each item (TvqFooterFollow). The
// row engine and the controller note every record whose values are set,
// and drop that state whenever anything else the footer depends on
// changes: the rows are built again (load, filter), an item, a kind, a
// display format or the options change, or values are invalidated for
// another reason than a noted record. The next calculation then takes each
// noted record's old contribution back and adds its new one, which costs
// the noted records, not the rows. It is allowed only where that gives
// what a full pass gives, bit for bit: no OnSummary handler, no
// selected-records rule, no descendant of the summary, items whose values
// depend on their own record only (no footer value, row number, row count
// or other row read by an expression), sums of values that add as doubles
// and minimums and maximums of doubles or of integers. A minimum or
// maximum whose record leaves or worsens is found again from the kept
// contributions. Everything else, and every doubt (an exception while a
// value is read, a row count that does not add up), runs the full pass.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <typeinfo>

#include "foundation/uvqUtility.h"
#include "foundation/uvqVariant.h"
#include "griddata/uvqDbHelper.h"
#include "griddata/uvqDbUtility.h"
#include "griddata/uvqExactSum.h"
#include "griddata/uvqExpressionCalculator.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Overrides.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/VariantOps.h"

// What the last footer calculation left for the next one after edits:
// per item its running totals before they were finished and what each
// record added, per record whether it was in the footer. An item that
// does not follow the records (no field, no kind) keeps its value.
struct TvqFooterFollow {
  struct TItem {
    TvqDataSummaryItem* Item = nullptr;
    TvqSummaryKind Kind = TvqSummaryKind::skNone;
    TvqCustomDataField* Field = nullptr;
    String Format;
    TvqExpression* Expr = nullptr;
    bool Follows = true;       // false: some value cannot be taken back exactly
    bool Fixed = false;        // the value does not depend on the records
    bool ReadsValues = false;  // the records' values are read (all but a plain count)
    TVarType BestType = varEmpty;  // minimum or maximum: the type of every value
    TvqExactSum Sum;
    Integer Count = 0;
    bool HasBest = false;
    double Best = 0;
    Variant Value;               // a fixed item's finished value
    std::vector<double> Values;  // per record: what it added, NaN for Null
  };
  std::vector<TItem> Items;
  std::vector<uint8_t> Counted;  // per record: in the footer
  Integer RecordCount = 0;
  Integer ListCount = 0;
  TvqSummaryOptions Options;
};

namespace {

constexpr double kNullContribution = std::numeric_limits<double>::quiet_NaN();
// More noted records than this are summed again with the rows.
constexpr size_t kMaxFollowedRecords = 4096;

// Whether variant addition adds this value to a double running value as a
// double (x + value): numbers and Booleans do; a date makes the sum a
// date and a text is converted or refused.
bool AddsAsDouble(const Variant& AValue) {
  return !AValue.IsArray() && (AValue.IsNumeric() || AValue.VType() == varBoolean);
}

// One item's running sum while its running value is a double: the exact
// total, written back to the value when the item is finished.
struct TvqSummaryRunningSum {
  TvqExactSum Sum;
  bool Live = false;
};

void FlushRunningSum(TvqSummaryRunningSum& ARunning, Variant& AValue) {
  if (!ARunning.Live) return;
  AValue = Variant(ARunning.Sum.Value());
  ARunning.Live = false;
}

// The per-record rules of DoSummaryValue once the value is read: the Null
// rules, the first value, combining. A double running sum adds exactly.
void CombineSummaryValue(TvqSummaryKind AKind, bool ANullIgnore, const Variant& AValue, Variant& ASummary,
                         Integer& ACount, TvqSummaryRunningSum& ARunning) {
  using K = TvqSummaryKind;
  if (AKind == K::skNone || AKind == K::skSize) return;
  if (ANullIgnore && AValue.IsNull()) return;
  ++ACount;
  if (ARunning.Live) {
    if (AValue.IsNull()) return;
    if (AddsAsDouble(AValue)) {
      ARunning.Sum.Add(AValue.AsDouble());
      return;
    }
    FlushRunningSum(ARunning, ASummary);  // a date or a text: variant addition from here
  }
  const bool summing = AKind == K::skSum || AKind == K::skAverage;
  if (ASummary.IsEmpty()) {
    switch (AKind) {
      case K::skCount:
        break;
      case K::skMin:
      case K::skMax:
        if (!AValue.IsNull()) ASummary = AValue;
        break;
      default:
        ASummary = AValue;
        if (ASummary.IsNull()) ASummary = Variant(Integer(0));
        break;
    }
    return;
  }
  if (AValue.IsNull() || ASummary.IsNull()) return;
  try {
    switch (AKind) {
      case K::skSum:
      case K::skAverage:
        if (summing && ASummary.VType() == varDouble && AddsAsDouble(AValue) && !ARunning.Live) {
          ARunning.Sum.Clear();
          ARunning.Sum.Add(ASummary.AsDouble());
          ARunning.Sum.Add(AValue.AsDouble());
          ARunning.Live = true;
        } else {
          ASummary = VarAdd(ASummary, AValue);
        }
        break;
      case K::skMin:
        if (VarOrder(AValue, ASummary) < 0) ASummary = AValue;
        break;
      case K::skMax:
        if (VarOrder(AValue, ASummary) > 0) ASummary = AValue;
        break;
      default:
        break;
    }
  } catch (const EVariantError&) {
    // A value that cannot be combined leaves the result as it was.
  }
}

// What a record's value adds to a followed item: a number, or NaN for
// Null. False when the item cannot follow such a value exactly.
bool FollowedContribution(TvqFooterFollow::TItem& AItem, const Variant& AValue, double& AOut) {
  using K = TvqSummaryKind;
  AOut = kNullContribution;
  if (AValue.IsNull()) return true;
  switch (AItem.Kind) {
    case K::skSum:
    case K::skAverage:
      if (!AddsAsDouble(AValue)) return false;
      AOut = AValue.AsDouble();
      return std::isfinite(AOut);
    case K::skMin:
    case K::skMax: {
      const TVarType type = AValue.VType();
      if (type != varDouble && type != varInteger) return false;
      if (AItem.BestType == varEmpty) AItem.BestType = type;
      if (type != AItem.BestType) return false;
      AOut = AValue.AsDouble();
      return std::isfinite(AOut);
    }
    case K::skCount:
      AOut = 0;
      return true;
    default:
      return true;
  }
}

// One record into one item's running values by the rules of
// DoSummaryValue (no handler), noting what it added when followed.
void AccumulateSummaryRecord(TvqDataSummaryItem* AItem, bool ANullIgnore, Integer ARecord, Variant& AValue,
                             Integer& ACount, TvqSummaryRunningSum& ARunning, TvqFooterFollow::TItem* AFollow) {
  if (!AItem->IsDataBinded()) return;
  const TvqSummaryKind kind = AItem->Kind();
  if (kind == TvqSummaryKind::skCount && !ANullIgnore) {
    ++ACount;
    return;
  }
  const Variant value = AItem->DoGetRecordValue(ARecord);
  if (AFollow && AFollow->Follows && !AFollow->Values.empty()) {
    double added = 0;
    if (FollowedContribution(*AFollow, value, added))
      AFollow->Values[size_t(ARecord)] = added;
    else
      AFollow->Follows = false;
  }
  CombineSummaryValue(kind, ANullIgnore, value, AValue, ACount, ARunning);
}

// Whether an expression's value for a record depends on that record
// alone: no row number, row count, other row or footer value, directly or
// through another expression column.
bool ExpressionIsRecordLocal(TvqExpression* AExpr, Integer ADepth = 0) {
  if (!AExpr) return true;
  if (ADepth > 32) return false;
  if (dynamic_cast<TvqCurRowIndexFunc*>(AExpr) || dynamic_cast<TvqRowCountFunc*>(AExpr) ||
      dynamic_cast<TvqGetCellValueFunc*>(AExpr) || dynamic_cast<TvqSummaryFunc*>(AExpr))
    return false;
  if (auto* field = dynamic_cast<TvqDbFieldExpr*>(AExpr)) {
    TvqCustomDataField* f = field->DbField();
    if (!f) return true;
    if (f->ValueExpr()) return ExpressionIsRecordLocal(f->ValueExpr(), ADepth + 1);
    return f->Expression().empty();
  }
  if (auto* unary = dynamic_cast<TvqUnaryOp*>(AExpr)) return ExpressionIsRecordLocal(unary->Operand(), ADepth + 1);
  if (auto* binary = dynamic_cast<TvqBinaryOp*>(AExpr))
    return ExpressionIsRecordLocal(binary->Operand1(), ADepth + 1) &&
           ExpressionIsRecordLocal(binary->Operand2(), ADepth + 1);
  if (auto* relation = dynamic_cast<TvqRelationalOp*>(AExpr))
    return ExpressionIsRecordLocal(relation->Operand1(), ADepth + 1) &&
           ExpressionIsRecordLocal(relation->Operand2(), ADepth + 1);
  if (auto* function = dynamic_cast<TvqFunction*>(AExpr)) {
    for (Integer i = 0; i < function->ParameterCount(); ++i)
      if (!ExpressionIsRecordLocal(function->Param(i), ADepth + 1)) return false;
  }
  return true;  // literals, and the master data of the record's own ids
}

// Default footer and group formats by kind (skSum .. skAverage), for
// values of each type; the switch picks the short form. Currency entries
// take the default currency format for "%s".
constexpr const char* kCurrencyFormats[2][5] = {
    {"SUM=%s;SUM=-%s", "MIN=%s;MIN=-%s", "MAX=%s;MAX=-%s", "COUNT=0", "AVG=%s;AVG=-%s"},
    {"%s;-%s", "MIN=%s;MIN=-%s", "MAX=%s;MAX=-%s", "0", "AVG=%s;AVG=-%s"},
};
constexpr const char* kDateFormats[2][5] = {
    {"SUM=", "MIN=", "MAX=", "COUNT=0", "AVG="},
    {"", "MIN=", "MAX=", "0", "AVG="},
};
constexpr const char* kFloatFormats[2][5] = {
    {"SUM=0.00;SUM=-0.00", "MIN=0.00;MIN=-0.00", "MAX=0.00;MAX=-0.00", "COUNT=0", "AVG=0.00;AVG=-0.00"},
    {"0.00;-0.00", "MIN=0.00;MIN=-0.00", "MAX=0.00;MAX=-0.00", "0", "AVG=0.00;AVG=-0.00"},
};

Variant ValuesToArray(const TvqDataSummaryValues& AValues) {
  if (AValues.empty()) return Variant::Null();
  Variant result = VarArrayCreate(0, Integer(AValues.size()) - 1, varVariant);
  for (size_t i = 0; i < AValues.size(); ++i) result.ArrayPut(Integer(i), AValues[i]);
  return result;
}

// Records are read in row order, which is not the order they lie in
// memory: asking for a record some positions ahead lets its buffer arrive
// while the ones before it are summed.
constexpr Integer kPrefetchDistance = 16;

void PrefetchPosition(TvqCustomDataController* AController, Integer APosition) {
  const Integer record = AController->DataControllerInfo()->GetInternalRecordIndex(APosition);
  if (record < 0 || record >= AController->DataStorage()->RecordCount()) return;
  if (const uint8_t* buffer = AController->DataStorage()->RecordBuffers(record)) {
    __builtin_prefetch(buffer);
    __builtin_prefetch(buffer + 64);
  }
}


// One footer item summed straight from the storage's cells: a sum,
// average, count, minimum or maximum of a plain stored integer or float
// column of a numeric field, read as the controller reads it (no display
// format to round to, no default value for Null) and combined by the
// per-record rules of DoSummaryValue: the sum starts at 0.0 and adds each
// value as a double in the records' order, a Null adds nothing but is
// counted unless soNullIgnore, a minimum or maximum keeps the first of
// equal extremes. False when anything could answer otherwise (a
// descendant reading the values, a handler, a computed column); then the
// records are walked value by value.
bool SumFromCells(TvqDataSummaryItem* AItem, TvqSummaryOptions AOptions, const std::vector<Integer>& ARecords,
                  Variant& AValue, Integer& ACount, TvqSummaryRunningSum& ARunning, TvqFooterFollow::TItem* AFollow) {
  using K = TvqSummaryKind;
  const K kind = AItem->Kind();
  if (kind != K::skSum && kind != K::skAverage && kind != K::skCount && kind != K::skMin && kind != K::skMax)
    return false;
  TvqCustomDataField* field = AItem->DataField();
  TvqCustomDataController* controller = field ? field->DataController() : nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  if (!controller || Overrides<&TvqDataSummaryItem::DoGetRecordValue>(AItem) ||
      Overrides<&TvqCustomDataController::DoGetFieldSummaryValue>(controller) ||
      Overrides<&TvqCustomDataController::GetInternalValue>(controller) || !controller->UsesStorageValues())
    return false;
#pragma GCC diagnostic pop
  TvqValueDef* vd = field->ValueDef();
  TvqDataStorage* storage = controller->DataStorage();
  if (!vd || !vd->Stored() || vd->ValueSourceType() != TvqValueSourceType::vstNormal ||
      vd->ValueDefs() != storage->ValueDefs() || !field->DisplayFormat().empty() || !(field->DefaultValue().IsNull() || field->DefaultValue().IsEmpty()) ||
      !field->IsNumericField())
    return false;
  const bool isFloat = vd->ValueTypeClass() == TvqFloatValueType::ClassRef();
  if (!isFloat && vd->ValueTypeClass() != TvqIntegerValueType::ClassRef()) return false;
  const bool nullIgnore = AOptions.Contains(TvqSummaryOption::soNullIgnore);
  const Integer recordCount = storage->RecordCount();
  for (Integer r : ARecords)
    if (r < 0 || r >= recordCount) return false;

  auto read = [&](Integer ARecord, double& AFloat, int32_t& AInteger) {
    const uint8_t* cell = storage->NormalValueCell(ARecord, vd);
    if (!cell) return false;
    if (isFloat)
      std::memcpy(&AFloat, cell, 8);
    else
      std::memcpy(&AInteger, cell, 4);
    return true;
  };
  Integer count = 0;
  double f = 0;
  int32_t i = 0;
  std::vector<double>* follow = AFollow && AFollow->Follows && !AFollow->Values.empty() ? &AFollow->Values : nullptr;
  if (follow && (kind == K::skMin || kind == K::skMax)) AFollow->BestType = isFloat ? varDouble : varInteger;
  if (kind == K::skMin || kind == K::skMax) {
    bool found = false;
    double bestFloat = 0;
    int32_t bestInteger = 0;
    for (Integer r : ARecords) {
      if (!read(r, f, i)) {
        if (!nullIgnore) ++count;
        continue;
      }
      if (follow && std::isfinite(isFloat ? f : double(i))) (*follow)[size_t(r)] = isFloat ? f : double(i);
      else if (follow) AFollow->Follows = false;
      ++count;
      const bool better = !found || (isFloat ? (kind == K::skMin ? f < bestFloat : f > bestFloat)
                                             : (kind == K::skMin ? i < bestInteger : i > bestInteger));
      if (better) {
        bestFloat = f;
        bestInteger = i;
        found = true;
      }
    }
    if (found) AValue = isFloat ? Variant(bestFloat) : Variant(bestInteger);
    ACount = count;
    return true;
  }
  TvqExactSum sum;
  for (Integer r : ARecords) {
    if (read(r, f, i)) {
      const double v = isFloat ? f : double(i);
      if (kind != K::skCount) sum.Add(v);
      if (follow && std::isfinite(v)) (*follow)[size_t(r)] = kind == K::skCount ? 0.0 : v;
      else if (follow) AFollow->Follows = false;
    } else if (nullIgnore) {
      continue;
    }
    ++count;
  }
  if (kind != K::skCount) {
    ARunning.Sum = std::move(sum);
    ARunning.Live = true;
  }
  ACount = count;
  return true;
}

bool HasDatePart(double ADateTime) { return std::trunc(ADateTime) != 0; }
bool HasTimePart(double ADateTime) { return ADateTime - std::trunc(ADateTime) != 0; }

}  // namespace

// ---- items ---------------------------------------------------------------------

void TvqCustomDataSummaryItem::Assign(TPersistent* ASource) {
  auto* source = dynamic_cast<TvqCustomDataSummaryItem*>(ASource);
  if (!source) {
    TCollectionItem::Assign(ASource);
    return;
  }
  TvqCustomDataController* controller = GetDataController();
  TObject* link = source->GetItemLink();
  SetItemLink(controller && link ? controller->FindProperItemLink(link) : nullptr);
}

void TvqCustomDataSummaryItem::ItemLinkChanging(TvqCustomDataField* /*AField*/) {}

TObject* TvqCustomDataSummaryItem::GetItemLink() const { return FField ? FField->Item() : nullptr; }

void TvqCustomDataSummaryItem::SetItemLink(TObject* AItemLink) {
  if (AItemLink == GetItemLink()) return;
  TvqCustomDataController* controller = GetDataController();
  TvqCustomDataField* field = AItemLink && controller ? controller->Fields()->FieldByItem(AItemLink) : nullptr;
  TCollection* collection = Collection();
  if (collection) collection->BeginUpdate();
  Finally unlock{[collection] {
    if (collection) collection->EndUpdate();
  }};
  ItemLinkChanging(field);
  FField = field;
  Changed(false);
}

TvqDataSummaryItem::~TvqDataSummaryItem() = default;

// A field keeps the items it handed out; an item deleted on its own leaves
// it, and the controller stops sorting groups by it. While the summary or
// the controller goes, fields and items go together and nothing is undone.
void TvqDataSummaryItem::BeforeDestruction() {
  TvqDataSummaryItems* items = SummaryItems();  // nil while the collection itself is destroyed
  TvqCustomDataController* controller = items ? items->DataController() : nullptr;
  if (controller && !items->Summary()->Destroying() && !controller->IsDestroying()) {
    if (FField) {
      for (TvqDataSummaryItem*& item : FField->FSummary)
        if (item == this) item = nullptr;
      for (TvqSummaryItemArray& level : FField->FGroupSummary)
        for (TvqDataSummaryItem*& item : level)
          if (item == this) item = nullptr;
    }
    if (controller->FSortedSummaryItem == this) controller->FSortedSummaryItem = nullptr;
  }
  TvqCustomDataSummaryItem::BeforeDestruction();
}

void TvqDataSummaryItem::Assign(TPersistent* ASource) {
  auto* source = dynamic_cast<TvqDataSummaryItem*>(ASource);
  if (!source) {
    TvqCustomDataSummaryItem::Assign(ASource);
    return;
  }
  TCollection* collection = Collection();
  if (collection) collection->BeginUpdate();
  Finally unlock{[collection] {
    if (collection) collection->EndUpdate();
  }};
  TvqCustomDataSummaryItem::Assign(source);
  SetKind(source->Kind());
  SetPosition(source->FPosition);
  OnGetText = source->OnGetText;
}

TvqCustomDataController* TvqDataSummaryItem::GetDataController() {
  TvqDataSummaryItems* items = SummaryItems();
  return items ? items->DataController() : nullptr;
}

// The value as its cell shows it: numbers are rounded to the display
// format's digits before they are combined.
Variant TvqDataSummaryItem::DoGetRecordValue(Integer ARecordIndex) {
  if (!FField) return Variant::Null();
  TvqCustomDataController* controller = FField->DataController();
  if (!controller) return Variant::Null();
  return FormattedRecordValue(controller->DoGetFieldSummaryValue(ARecordIndex, FField));
}

Variant TvqDataSummaryItem::FormattedRecordValue(const Variant& AValue) {
  const Variant& value = AValue;
  if (!FField) return value;
  const String& format = FField->DisplayFormat();
  if (format.empty() || value.IsNull() || value.IsEmpty() || value.VType() == varDate || FKind == TvqSummaryKind::skCount)
    return value;
  try {
    if (value.IsNumeric()) return Variant(FField->RoundAsFormatted(value.AsDouble()));
    double number = 0;
    if (!TryStrToDouble(VarToStr(value), number)) return Variant::Null();
    return Variant(FField->RoundAsFormatted(number));
  } catch (const EVariantError&) {
    return Variant::Null();
  }
}

bool TvqDataSummaryItem::IsCurrency(TVarType AVarType) { return VarTypeIsCurrency(AVarType); }

bool TvqDataSummaryItem::IsDataBinded() {
  return FField != nullptr || (FKind == TvqSummaryKind::skCount && Position() == TvqSummaryPosition::spGroup);
}

bool TvqDataSummaryItem::IsPositionStored() {
  TvqDataSummaryItems* items = SummaryItems();
  return items ? items->IsPositionStored(this) : false;
}

TvqCustomDataField* TvqDataSummaryItem::DataField() { return FField; }

String TvqDataSummaryItem::FormatValue(const Variant& AValue, bool AIsFooter) {
  String text;
  if (AValue.IsNull() || AValue.IsEmpty()) {
    text = "";
  } else if (FKind == TvqSummaryKind::skNone) {
    text = VarToStr(AValue);
  } else {
    const String format = Format();
    if (AValue.VType() != varDate || FKind == TvqSummaryKind::skCount) {
      text = VarToStr(AValue);
      if (!format.empty()) {
        try {
          text = FormatFloat(format, AValue.AsExtended());
        } catch (const EVariantError&) {
          // A value with no number in it (a joined text) shows as it is.
        }
      }
    } else {
      const double d = AValue.AsDateTime();
      if (!HasTimePart(d))
        text = DateToLongStr(d);
      else if (HasDatePart(d))
        text = DateToLongStr(d) + " " + TimeToStr(d);
      else
        text = TimeToStr(d);
      text = format + text;
    }
  }
  if (OnGetText) OnGetText(this, AValue, AIsFooter, text);
  return text;
}

String TvqDataSummaryItem::Format() const { return FField ? FField->DisplayFormat() : String(); }

TvqDataSummaryItems* TvqDataSummaryItem::SummaryItems() const { return dynamic_cast<TvqDataSummaryItems*>(Collection()); }

void TvqDataSummaryItem::SetKind(TvqSummaryKind AKind) {
  if (AKind == FKind) return;
  FKind = AKind;
  Changed(false);
}

TvqSummaryPosition TvqDataSummaryItem::Position() const {
  TvqDataSummaryItems* items = SummaryItems();
  return items ? items->GetItemPosition(const_cast<TvqDataSummaryItem*>(this)) : FPosition;
}

void TvqDataSummaryItem::SetPosition(TvqSummaryPosition APosition) {
  if (APosition == FPosition) return;
  FPosition = APosition;
  Changed(false);
}

// ---- item collections --------------------------------------------------------------

TvqDataSummaryItems::TvqDataSummaryItems(TvqDataSummary* ASummary, TvqDataSummaryItemClass AItemClass)
    : TCollection(AItemClass), FSummary(ASummary) {}

void TvqDataSummaryItems::Assign(TPersistent* ASource) {
  TCollection::Assign(ASource);
  AssignEvents(ASource);
}

TvqSummaryPosition TvqDataSummaryItems::GetItemPosition(TvqDataSummaryItem* AItem) { return AItem->FPosition; }

bool TvqDataSummaryItems::IsPositionStored(TvqDataSummaryItem* AItem) {
  return GetItemPosition(AItem) != TvqSummaryPosition::spGroup;
}

TvqDataSummaryItem* TvqDataSummaryItems::GetDataItem(Integer AItemIndex, TvqSummaryPosition APosition) {
  TvqCustomDataController* controller = DataController();
  if (!controller) return nullptr;
  controller->CheckItemRange(AItemIndex);
  TvqCustomDataField* field = controller->Fields()->Items(AItemIndex);
  for (Integer i = 0; i < Count(); ++i)
    if (Items(i)->FField == field && GetItemPosition(Items(i)) == APosition) return Items(i);
  return nullptr;
}

bool TvqDataSummaryItems::IsPropertiesEmpty(TvqSummaryProperties AProperties, const String& AFormat,
                                            TvqSummaryKind AKind) {
  if (AProperties.Contains(TvqSummaryProperty::spFormat) && !AFormat.empty()) return false;
  if (AProperties.Contains(TvqSummaryProperty::spKind) && AKind != TvqSummaryKind::skNone) return false;
  return true;
}

void TvqDataSummaryItems::AssignEvents(TPersistent* ASource) {
  if (auto* source = dynamic_cast<TvqDataSummaryItems*>(ASource)) OnSummary = source->OnSummary;
}

String TvqDataSummaryItems::DefaultFormat(TvqSummaryValueType AValueType, TvqSummaryKind AKind, bool ASwitch) {
  if (AKind < TvqSummaryKind::skSum || AKind > TvqSummaryKind::skAverage) return "";
  const size_t kind = size_t(AKind) - size_t(TvqSummaryKind::skSum);
  const size_t form = ASwitch ? 1 : 0;
  switch (AValueType) {
    case TvqSummaryValueType::svtCurrency:
      return StringReplaceAll(kCurrencyFormats[form][kind], "%s", DefaultCurrencyDisplayFormat());
    case TvqSummaryValueType::svtDate:
      return kDateFormats[form][kind];
    case TvqSummaryValueType::svtFloat:
      break;
  }
  return kFloatFormats[form][kind];
}

String TvqDataSummaryItems::GetGroupText(TvqDataSummaryValues& /*AValues*/) { return ""; }

TvqDataSummaryItem* TvqDataSummaryItems::AddByField(TvqCustomDataField* AField, TvqSummaryKind AKind) {
  const Integer i = IndexOfFieldKind(AField, AKind);
  if (i >= 0) return Items(i);
  BeginUpdate();
  Finally unlock{[this] { EndUpdate(); }};
  auto* item = static_cast<TvqDataSummaryItem*>(Add());
  item->FField = AField;
  item->SetKind(AKind);
  return item;
}

Integer TvqDataSummaryItems::IndexOfField(TvqCustomDataField* AField) const {
  for (Integer i = 0; i < Count(); ++i)
    if (Items(i)->FField == AField) return i;
  return -1;
}

TvqDataSummaryItem* TvqDataSummaryItems::ItemOfField(TvqCustomDataField* AField) const {
  const Integer i = IndexOfField(AField);
  return i >= 0 ? Items(i) : nullptr;
}

Integer TvqDataSummaryItems::IndexOfFieldKind(TvqCustomDataField* AField, TvqSummaryKind AKind) const {
  for (Integer i = 0; i < Count(); ++i)
    if (Items(i)->FField == AField && Items(i)->FKind == AKind) return i;
  return -1;
}

void TvqDataSummaryItems::ChangedView() {
  if (Count() > 0) Update(Items(0));
}

TvqDataSummaryItem* TvqDataSummaryItems::Items(Integer AIndex) const {
  return static_cast<TvqDataSummaryItem*>(TCollection::Items(AIndex));
}

TvqCustomDataController* TvqDataSummaryItems::DataController() const {
  return FSummary ? FSummary->DataController() : nullptr;
}

// Every change is recalculated once, after the current call chain.
void TvqDataSummaryItems::Update(TCollectionItem* /*AItem*/) {
  if (FSummary) FSummary->PostChanged();
}

TvqDataGroupSummaryItems::TvqDataGroupSummaryItems(TvqDataSummary* ASummary, TvqDataSummaryItemClass AItemClass,
                                                   TPersistent* AOwner)
    : TvqDataSummaryItems(ASummary, AItemClass), FOwner(AOwner) {}

// "(12, 3.50)": the group-position items' texts joined by the separator
// and a blank, wrapped in the begin and end texts.
String TvqDataGroupSummaryItems::GetGroupText(TvqDataSummaryValues& AValues) {
  String text;
  for (Integer i = 0; i < Count(); ++i) {
    TvqDataSummaryItem* item = Items(i);
    if (GetItemPosition(item) != TvqSummaryPosition::spGroup) continue;
    const Variant value = size_t(i) < AValues.size() ? AValues[size_t(i)] : Variant::Null();
    if (!text.empty()) text += FSeparator + " ";
    text += item->FormatValue(value, false);
  }
  if (text.empty()) return text;
  return FBeginText + text + FEndText;
}

void TvqDataGroupSummaryItems::SetBeginText(const String& AValue) {
  if (AValue == FBeginText) return;
  FBeginText = AValue;
  ChangedView();
}

void TvqDataGroupSummaryItems::SetEndText(const String& AValue) {
  if (AValue == FEndText) return;
  FEndText = AValue;
  ChangedView();
}

void TvqDataGroupSummaryItems::SetSeparator(const String& AValue) {
  if (AValue == FSeparator) return;
  FSeparator = AValue;
  ChangedView();
}

TvqSummaryPosition TvqDataFooterSummaryItems::GetItemPosition(TvqDataSummaryItem* /*AItem*/) {
  return TvqSummaryPosition::spFooter;
}

bool TvqDataFooterSummaryItems::IsPositionStored(TvqDataSummaryItem* /*AItem*/) { return false; }

// ---- summary groups -------------------------------------------------------------------

TvqCustomDataController* TvqDataSummaryGroupItemLink::GetDataController() {
  auto* links = dynamic_cast<TvqDataSummaryGroupItemLinks*>(Collection());
  TvqDataSummaryGroup* group = links ? links->SummaryGroup() : nullptr;
  TvqDataSummaryGroups* groups = group ? group->SummaryGroups() : nullptr;
  return groups && groups->Summary() ? groups->Summary()->DataController() : nullptr;
}

// A column belongs to at most one summary group: linking it here unlinks
// it everywhere else first.
void TvqDataSummaryGroupItemLink::ItemLinkChanging(TvqCustomDataField* AField) {
  if (!AField) return;
  TvqCustomDataController* controller = GetDataController();
  if (!controller) return;
  TvqDataSummaryGroups* groups = controller->Summary()->SummaryGroups();
  for (Integer g = 0; g < groups->Count(); ++g) {
    TvqDataSummaryGroupItemLinks* links = groups->Items(g)->FItemLinks;
    for (Integer i = 0; links && i < links->Count(); ++i)
      if (links->Items(i) != this && links->Items(i)->FField == AField) links->Items(i)->FField = nullptr;
  }
}

TvqDataSummaryGroupItemLinks::TvqDataSummaryGroupItemLinks(TvqDataSummaryGroup* AGroup,
                                                           TvqDataSummaryGroupItemLinkClass AItemClass)
    : TCollection(AItemClass), FSummaryGroup(AGroup) {}

TvqDataSummaryGroupItemLink* TvqDataSummaryGroupItemLinks::Items(Integer AIndex) const {
  return static_cast<TvqDataSummaryGroupItemLink*>(TCollection::Items(AIndex));
}

void TvqDataSummaryGroupItemLinks::Update(TCollectionItem* /*AItem*/) {
  TvqDataSummaryGroups* groups = FSummaryGroup ? FSummaryGroup->SummaryGroups() : nullptr;
  if (groups && groups->Summary()) groups->Summary()->PostChanged();
}

TvqDataSummaryGroup::TvqDataSummaryGroup(TCollection* ACollection) : TCollectionItem(ACollection) {
  TvqDataSummaryGroups* groups = SummaryGroups();
  TvqDataSummary* summary = groups ? groups->Summary() : nullptr;
  FSummaryItems = Create<TvqDataGroupSummaryItems>(
      summary, summary ? summary->GetSummaryItemClass() : vqClassOf<TvqDataSummaryItemClass, TvqDataSummaryItem>(),
      this);
}

TvqDataSummaryGroup::~TvqDataSummaryGroup() {
  FreeAndNil(FItemLinks);
  FreeAndNil(FSummaryItems);
}

void TvqDataSummaryGroup::Assign(TPersistent* ASource) {
  auto* source = dynamic_cast<TvqDataSummaryGroup*>(ASource);
  if (!source) {
    TCollectionItem::Assign(ASource);
    return;
  }
  if (source->FItemLinks) Links()->Assign(source->FItemLinks);
  else if (FItemLinks) FItemLinks->Clear();
  FSummaryItems->Assign(source->FSummaryItems);
}

TvqDataSummaryGroupItemLinks* TvqDataSummaryGroup::Links() {
  if (!FItemLinks) {
    TvqDataSummaryGroups* groups = SummaryGroups();
    TvqDataSummary* summary = groups ? groups->Summary() : nullptr;
    FItemLinks = Create<TvqDataSummaryGroupItemLinks>(
        this, summary ? summary->GetSummaryGroupItemLinkClass()
                      : vqClassOf<TvqDataSummaryGroupItemLinkClass, TvqDataSummaryGroupItemLink>());
  }
  return FItemLinks;
}

TvqDataSummaryGroups* TvqDataSummaryGroup::SummaryGroups() const {
  return dynamic_cast<TvqDataSummaryGroups*>(Collection());
}

TvqDataSummaryGroups::TvqDataSummaryGroups(TvqDataSummary* ASummary)
    : TCollection([](TCollection* c) -> TCollectionItem* { return Create<TvqDataSummaryGroup>(c); }),
      FSummary(ASummary) {}

TvqDataSummaryGroup* TvqDataSummaryGroups::Items(Integer AIndex) const {
  return static_cast<TvqDataSummaryGroup*>(TCollection::Items(AIndex));
}

TvqDataSummaryGroup* TvqDataSummaryGroups::FindByItemLink(TObject* AItemLink) const {
  if (!AItemLink) return nullptr;
  for (Integer g = 0; g < Count(); ++g) {
    TvqDataSummaryGroupItemLinks* links = Items(g)->FItemLinks;
    for (Integer i = 0; links && i < links->Count(); ++i)
      if (links->Items(i)->GetItemLink() == AItemLink) return Items(g);
  }
  return nullptr;
}

void TvqDataSummaryGroups::Update(TCollectionItem* /*AItem*/) {
  if (FSummary) FSummary->PostChanged();
}

// ---- the summary ------------------------------------------------------------------------

TvqDataSummary::TvqDataSummary(TvqCustomDataController* ADataController) : FDataController(ADataController) {}

TvqDataSummary::~TvqDataSummary() = default;

void TvqDataSummary::AfterConstruction() {
  TPersistent::AfterConstruction();
  FDefaultGroupSummaryItems = Create<TvqDataGroupSummaryItems>(this, GetSummaryItemClass(), nullptr);
  FFooterSummaryItems = Create<TvqDataFooterSummaryItems>(this, GetSummaryItemClass());
  FSummaryGroups = Create<TvqDataSummaryGroups>(this);
}

void TvqDataSummary::BeforeDestruction() {
  FDestroying = true;
  DropFooterFollow();
  FreeAndNil(FSummaryGroups);
  FreeAndNil(FFooterSummaryItems);
  FreeAndNil(FDefaultGroupSummaryItems);
  TPersistent::BeforeDestruction();
}

void TvqDataSummary::Assign(TPersistent* ASource) {
  auto* source = dynamic_cast<TvqDataSummary*>(ASource);
  if (!source) {
    TPersistent::Assign(ASource);
    return;
  }
  BeginUpdate();
  Finally unlock{[this] { EndUpdate(); }};
  FDefaultGroupSummaryItems->Assign(source->FDefaultGroupSummaryItems);
  FFooterSummaryItems->Assign(source->FFooterSummaryItems);
  FSummaryGroups->Assign(source->FSummaryGroups);
  SetOptions(source->FOptions);
  AssignEvents(source);
}

void TvqDataSummary::AssignEvents(TPersistent* ASource) {
  if (auto* source = dynamic_cast<TvqDataSummary*>(ASource)) OnAfterSummary = source->OnAfterSummary;
}

void TvqDataSummary::PostChanged() {
  DropFooterFollow();
  if (FDestroying || !FDataController || FDataController->IsDestroying()) return;
  FDataController->PostDHDataChange({TvqDHDataChange::ddSummaryChanged});
}

void TvqDataSummary::BeginUpdate() {
  FDataController->BeginUpdate();
  ++FLockCount;
}

void TvqDataSummary::EndUpdate() {
  Finally unlock{[this] { FDataController->EndUpdate(); }};
  --FLockCount;
  Changed(false);
}

void TvqDataSummary::CancelUpdate() {
  Finally unlock{[this] { --FLockCount; }};
  FDataController->EndUpdate();
}

void TvqDataSummary::Changed(bool ARedrawOnly) {
  DropFooterFollow();
  if (FInAfterSummary || FLockCount > 0) return;
  Update(ARedrawOnly);
}

void TvqDataSummary::Update(bool ARedrawOnly) {
  if (FDestroying) return;
  FDataController->SummaryChanged(ARedrawOnly);
}

void TvqDataSummary::SetOptions(TvqSummaryOptions AValue) {
  if (AValue == FOptions) return;
  FOptions = AValue;
  Changed(false);
}

TPersistent* TvqDataSummary::GetOwner() { return FDataController; }

TvqDataSummaryGroupItemLinkClass TvqDataSummary::GetSummaryGroupItemLinkClass() {
  return FDataController->GetSummaryGroupItemLinkClass();
}

TvqDataSummaryItemClass TvqDataSummary::GetSummaryItemClass() { return FDataController->GetSummaryItemClass(); }

// ---- calculation ----

void TvqDataSummary::BeginCalculate() {
  if (!FSetCustomSummary) CalculateFooterSummary();
}

void TvqDataSummary::EndCalculate() {
  if (FSetCustomSummary) return;
  CalculateGroupSummary();
  DoAfterSummary();
}

void TvqDataSummary::Calculate() {
  BeginCalculate();
  EndCalculate();
}

// With soSelectedRecords the selected records are marked once per
// calculation, so a record is judged in constant time.
void TvqDataSummary::PrepareRecordLookup() {
  FSelectedRecords.clear();
  FSelectedLookupReady = false;
  if (!FOptions.Contains(TvqSummaryOption::soSelectedRecords) || FDataController->IsFocusedSelectedMode()) return;
  const Integer count = FDataController->GetRecordCount();
  FSelectedRecords.assign(size_t(std::max(count, Integer(0))), 0);
  TvqDataSelection* selection = FDataController->DataControllerInfo()->Selection();
  for (Integer i = 0; i < selection->Count(); ++i) {
    const TvqDataSelectionInfo* info = selection->Items(i);
    if (info->Level != -1 && info->RecordIndex >= 0 && info->RecordIndex < count)
      FSelectedRecords[size_t(info->RecordIndex)] = 1;
  }
  FSelectedLookupReady = true;
}

Integer TvqDataSummary::GetRecordIndex(Integer APosition) {
  const Integer record = FDataController->DataControllerInfo()->GetInternalRecordIndex(APosition);
  return IsRecordCounted(record) ? record : -1;
}

bool TvqDataSummary::IsRecordCounted(Integer ARecordIndex) {
  if (!FOptions.Contains(TvqSummaryOption::soSelectedRecords)) return true;
  if (FDataController->IsFocusedSelectedMode()) return ARecordIndex == FDataController->GetFocusedRecordIndex();
  if (FSelectedLookupReady)
    return ARecordIndex >= 0 && ARecordIndex < Integer(FSelectedRecords.size()) && FSelectedRecords[size_t(ARecordIndex)];
  return FDataController->DataControllerInfo()->Selection()->IsRecordSelected(ARecordIndex);
}

bool TvqDataSummary::CanSumInStorageOrder(TvqDataSummaryItems* AItems) const {
  return typeid(*this) == typeid(TvqDataSummary) && !(AItems && AItems->OnSummary);
}

// Row order visits the records all over memory; the order they lie in
// visits them one after the other. The results are the same up to the
// rounding of a float sum, which any order has (a total of many large
// values can differ in its last shown digit); storage order also keeps a
// total from changing when the rows are only re-sorted. It is taken
// whenever nothing can watch the order.
void TvqDataSummary::CollectRecords(TvqDataSummaryItems* AItems, Integer ABeginPosition, Integer AEndPosition,
                                    std::vector<Integer>& ARecords) {
  ARecords.clear();
  TvqCustomDataControllerInfo* info = FDataController->DataControllerInfo();
  ABeginPosition = std::max(ABeginPosition, Integer(0));
  AEndPosition = std::min(AEndPosition, info->GetInternalRecordCount() - 1);
  if (AEndPosition < ABeginPosition) return;
  ARecords.reserve(size_t(AEndPosition - ABeginPosition + 1));
  if (CanSumInStorageOrder(AItems)) {
    const Integer count = FDataController->GetRecordCount();
    for (Integer record = 0; record < count; ++record) {
      const Integer position = info->GetInternalRecordListIndex(record);
      if (position >= ABeginPosition && position <= AEndPosition && IsRecordCounted(record)) ARecords.push_back(record);
    }
    return;
  }
  for (Integer position = ABeginPosition; position <= AEndPosition; ++position) {
    if (position + kPrefetchDistance <= AEndPosition) PrefetchPosition(FDataController, position + kPrefetchDistance);
    const Integer record = GetRecordIndex(position);
    if (record != -1) ARecords.push_back(record);
  }
}

void TvqDataSummary::DoSummaryValue(TvqDataSummaryItem* AItem, Integer ARecordIndex, Variant& AValue,
                                    Integer& ACount) {
  using K = TvqSummaryKind;
  if (!AItem->IsDataBinded()) return;
  TvqDataSummaryItems* items = AItem->SummaryItems();
  // A count that neither skips Nulls nor is handled per record counts every
  // record: its value need not be read.
  if (AItem->Kind() == K::skCount && !FOptions.Contains(TvqSummaryOption::soNullIgnore) &&
      !(items && items->OnSummary)) {
    ++ACount;
    return;
  }
  Variant value = AItem->DoGetRecordValue(ARecordIndex);
  bool done = false;
  if (items && items->OnSummary) {
    TvqSummaryEventArguments arguments{ARecordIndex, AItem};
    TvqSummaryEventOutArguments out{value, AValue, ACount, false};
    items->OnSummary(items, arguments, out);
    AValue = out.SummaryValue;
    ACount = out.CountValue;
    value = out.Value;
    done = out.Done;
  }
  const K kind = AItem->Kind();
  // A size has no rule of its own: nothing is computed for it.
  if (done || kind == K::skNone || kind == K::skSize) return;
  if (FOptions.Contains(TvqSummaryOption::soNullIgnore) && value.IsNull()) return;
  if (AValue.IsEmpty()) {
    switch (kind) {
      case K::skCount:
        break;
      case K::skMin:
      case K::skMax:
        if (!value.IsNull()) AValue = value;
        break;
      default:
        AValue = value;
        if (AValue.IsNull()) AValue = Variant(Integer(0));
        break;
    }
  } else if (!value.IsNull() && !AValue.IsNull()) {
    try {
      switch (kind) {
        case K::skSum:
        case K::skAverage:
          AValue = VarAdd(AValue, value);
          break;
        case K::skMin:
          if (VarOrder(value, AValue) < 0) AValue = value;
          break;
        case K::skMax:
          if (VarOrder(value, AValue) > 0) AValue = value;
          break;
        default:
          break;
      }
    } catch (const EVariantError&) {
      // A value that cannot be combined leaves the result as it was.
    }
  }
  ++ACount;
}

void TvqDataSummary::DoFinishSummaryValue(TvqDataSummaryItem* AItem, Variant& AValue, Integer& ACount) {
  if (!AItem->IsDataBinded()) return;
  if (AValue.IsEmpty()) AValue = Variant::Null();
  switch (AItem->Kind()) {
    case TvqSummaryKind::skCount:
      AValue = Variant(ACount);
      break;
    case TvqSummaryKind::skAverage:
      if (ACount > 0 && !AValue.IsNull()) {
        const bool isDate = AValue.VType() == varDate;
        try {
          AValue = VarDiv(AValue, Variant(ACount));
          if (isDate) AValue = Variant::FromDate(AValue.AsDouble());
        } catch (const EVariantError&) {
          AValue = Variant::Null();  // no average of values that are no numbers
        }
      }
      break;
    default:
      break;
  }
}

void TvqDataSummary::CalculateFooterSummary() {
  FInCalculateFooterSummary = true;
  Finally done{[this] {
    FInCalculateFooterSummary = false;
    FSelectedLookupReady = false;
    FChangedRecords.clear();
    FChangedRecordsOverflow = false;
  }};
  if (ApplyChangedRecords()) return;
  PrepareRecordLookup();
  TvqDataSummaryCountValues counts;
  TvqDataSummaryValues values;
  const Integer count = FDataController->DataControllerInfo()->GetInternalRecordCount();
  InternalCalculateFooterSummary(FFooterSummaryItems, 0, count - 1, counts, values, FFooterSummaryValues);
}

// The footer passes. Each pass scans the records for the items listed in
// it; an item that needs a footer value not ready yet leaves the pass and
// waits for the next one (with the item it asked for, when that was just
// created). A record at which nothing can go on while items wait is a
// cycle. A footer done in one clean pass over the footer items, where
// following is allowed, keeps what each record added (TvqFooterFollow).
void TvqDataSummary::InternalCalculateFooterSummary(TvqDataSummaryItems* AItems, Integer ABeginPosition,
                                                    Integer AEndPosition, TvqDataSummaryCountValues& ACountValues,
                                                    TvqDataSummaryValues& AValues, Variant& ASummaryValues) {
  if (AItems == FFooterSummaryItems) DropFooterFollow();
  if (!AItems || AItems->Count() == 0) return;
  const size_t itemCount = size_t(AItems->Count());
  ACountValues.assign(itemCount, 0);
  AValues.assign(itemCount, Variant());
  std::vector<TvqDataSummaryItem*> current(itemCount);
  for (size_t i = 0; i < itemCount; ++i) current[i] = AItems->Items(Integer(i));
  std::vector<TvqDataSummaryItem*> next;
  auto anyListed = [](const std::vector<TvqDataSummaryItem*>& AList) {
    return std::any_of(AList.begin(), AList.end(), [](TvqDataSummaryItem* item) { return item != nullptr; });
  };

  std::vector<Integer> records;
  CollectRecords(AItems, ABeginPosition, AEndPosition, records);
  const bool storageOrder = CanSumInStorageOrder(AItems);
  const bool nullIgnore = FOptions.Contains(TvqSummaryOption::soNullIgnore);

  // What a follow needs, made before the first pass when it is allowed.
  std::unique_ptr<TvqFooterFollow> follow;
  const Integer recordCount = FDataController->DataStorage()->RecordCount();
  if (storageOrder && AItems == FFooterSummaryItems && typeid(*this) == typeid(TvqDataSummary) &&
      !FOptions.Contains(TvqSummaryOption::soSelectedRecords) && recordCount >= 0) {
    follow = std::make_unique<TvqFooterFollow>();
    follow->RecordCount = recordCount;
    follow->Options = FOptions;
    follow->Counted.assign(size_t(recordCount), 0);
    for (Integer r : records)
      if (r >= 0 && r < recordCount) follow->Counted[size_t(r)] = 1;
    follow->ListCount = Integer(records.size());
    follow->Items.resize(itemCount);
    for (size_t i = 0; i < itemCount && follow; ++i) {
      TvqFooterFollow::TItem& f = follow->Items[i];
      TvqDataSummaryItem* item = current[i];
      f.Item = item;
      f.Kind = item->Kind();
      f.Field = item->DataField();
      f.Format = f.Field ? f.Field->DisplayFormat() : String();
      f.Expr = f.Field ? f.Field->ValueExpr() : nullptr;
      const bool counted = f.Kind == TvqSummaryKind::skSum || f.Kind == TvqSummaryKind::skAverage ||
                           f.Kind == TvqSummaryKind::skMin || f.Kind == TvqSummaryKind::skMax ||
                           f.Kind == TvqSummaryKind::skCount;
      f.Fixed = !item->IsDataBinded() || !counted;
      if (f.Fixed) continue;
      if (f.Field && ((!f.Field->Expression().empty() && !f.Expr) || !ExpressionIsRecordLocal(f.Expr))) {
        follow.reset();
        break;
      }
      // A sum or average follows from the number 0 it starts at.
      const bool summing = f.Kind == TvqSummaryKind::skSum || f.Kind == TvqSummaryKind::skAverage;
      if (summing && !(f.Field && f.Field->IsNumericField())) {
        follow.reset();
        break;
      }
      f.ReadsValues = !(f.Kind == TvqSummaryKind::skCount && !nullIgnore);
      if (f.ReadsValues) f.Values.assign(size_t(recordCount), kNullContribution);
    }
  }
  const Integer readsBefore = FFooterReads;
  bool firstPass = true;

  while (anyListed(current)) {
    next.assign(current.size(), nullptr);
    std::vector<TvqDataSummaryItem*> begun;  // every item this pass marked
    std::vector<TvqSummaryRunningSum> running(current.size());
    for (size_t i = 0; i < current.size(); ++i) {
      TvqDataSummaryItem* item = current[i];
      if (!item) continue;
      ACountValues[i] = 0;
      TvqCustomDataField* field = item->DataField();
      const bool minMax = item->Kind() == TvqSummaryKind::skMin || item->Kind() == TvqSummaryKind::skMax;
      // A minimum or maximum starts empty and takes the first counted value.
      AValues[i] = !field || (field->IsNumericField() && !minMax) ? Variant(0.0) : Variant();
      item->FInCalc = true;
      begun.push_back(item);
    }
    if (!firstPass) follow.reset();  // an item waited for another: the items depend on each other
    auto followed = [&](size_t i) -> TvqFooterFollow::TItem* {
      return follow && i < follow->Items.size() ? &follow->Items[i] : nullptr;
    };
    // Items summed from the cells at once; the others walk the records.
    std::vector<char> fromCells(current.size(), 0);
    bool anyWalked = false;
    for (size_t i = 0; i < current.size(); ++i) {
      if (!current[i]) continue;
      if (storageOrder &&
          SumFromCells(current[i], FOptions, records, AValues[i], ACountValues[i], running[i], followed(i)))
        fromCells[i] = 1;
      else
        anyWalked = true;
    }
    const bool anyFromCells = std::find(fromCells.begin(), fromCells.end(), 1) != fromCells.end();
    bool completed = false;
    {
      Finally endOfPass{[&] {
        for (TvqDataSummaryItem* item : begun) item->FInCalc = false;
        for (size_t i = 0; i < running.size() && i < AValues.size(); ++i) FlushRunningSum(running[i], AValues[i]);
        const bool keep = follow && completed && !anyListed(next) && FFooterReads == readsBefore;
        if (keep) {
          // The running values before they are finished.
          for (size_t i = 0; i < current.size() && follow; ++i) {
            TvqFooterFollow::TItem& f = follow->Items[i];
            if (!current[i] || !f.Follows) {
              follow.reset();
              break;
            }
            if (f.Fixed) continue;
            f.Count = ACountValues[i];
            if (f.Kind == TvqSummaryKind::skSum || f.Kind == TvqSummaryKind::skAverage) {
              if (AValues[i].VType() != varDouble) {
                follow.reset();
                break;
              }
              // A sum that stayed at its starting 0 has nothing to hold.
              if (running[i].Sum.Exact()) f.Sum = running[i].Sum;
              else follow.reset();
              if (follow && f.Sum.Value() != AValues[i].AsDouble()) follow.reset();
            } else if (f.Kind == TvqSummaryKind::skMin || f.Kind == TvqSummaryKind::skMax) {
              f.HasBest = !AValues[i].IsEmpty() && !AValues[i].IsNull();
              if (f.HasBest) f.Best = AValues[i].AsDouble();
            }
          }
        }
        for (size_t i = 0; i < current.size(); ++i)
          if (current[i]) DoFinishSummaryValue(current[i], AValues[i], ACountValues[i]);
        if (keep && follow) {
          for (size_t i = 0; i < follow->Items.size(); ++i)
            if (follow->Items[i].Fixed) follow->Items[i].Value = AValues[i];
          FFollow = std::move(follow);
        }
        ASummaryValues = ValuesToArray(AValues);
        if (next.size() > AValues.size()) {
          AValues.resize(next.size());
          ACountValues.resize(next.size(), 0);
        }
        current.swap(next);
      }};
      const std::vector<Integer> none;
      for (const Integer record : anyWalked ? records : none) {
        bool accumulated = anyFromCells;
        bool newItemAsked = false;
        for (size_t i = 0; i < current.size(); ++i) {
          TvqDataSummaryItem* item = current[i];
          if (!item || (i < fromCells.size() && fromCells[i])) continue;
          try {
            if (storageOrder)
              AccumulateSummaryRecord(item, nullIgnore, record, AValues[i], ACountValues[i], running[i], followed(i));
            else
              DoSummaryValue(item, record, AValues[i], ACountValues[i]);
            accumulated = true;
          } catch (const EvqNewSummary& e) {
            FlushRunningSum(running[i], AValues[i]);
            current[i] = nullptr;
            next[i] = item;
            TvqDataSummaryItem* asked = e.SummaryItem();
            const Integer index = asked ? asked->Index() : -1;
            if (index >= 0) {
              if (size_t(index) >= next.size()) next.resize(size_t(index) + 1, nullptr);
              next[size_t(index)] = asked;
            }
            newItemAsked = true;
          } catch (const EvqSummaryRecursive&) {
            FlushRunningSum(running[i], AValues[i]);
            current[i] = nullptr;
            next[i] = item;
          } catch (const EVariantError&) {
            running[i].Live = false;
            current[i] = nullptr;
            AValues[i] = Variant(0.0);
          } catch (const EOverflow&) {
            running[i].Live = false;
            current[i] = nullptr;
            AValues[i] = Variant(0.0);
          }
        }
        if (accumulated || !anyListed(next)) {
          if (!anyListed(current)) break;
          continue;
        }
        if (newItemAsked) break;
        throw EvqSummaryRecursive("循环引用合计值错误！");
      }
      completed = true;
    }
    firstPass = false;
  }
}

void TvqDataSummary::BeginCalculateSummary(TvqDataSummaryItems* AItems, TvqDataSummaryCountValues& ACountValues,
                                           TvqDataSummaryValues& AValues) {
  const size_t count = AItems ? size_t(AItems->Count()) : 0;
  ACountValues.assign(count, 0);
  AValues.assign(count, Variant());
}

void TvqDataSummary::CalculateSummary(TvqDataSummaryItems* AItems, Integer ABeginPosition, Integer AEndPosition,
                                      TvqDataSummaryCountValues& ACountValues, TvqDataSummaryValues& AValues,
                                      Variant& /*ASummaryValues*/) {
  if (!AItems) return;
  const size_t count = std::min({size_t(AItems->Count()), AValues.size(), ACountValues.size()});
  for (Integer position = ABeginPosition; position <= AEndPosition; ++position) {
    if (position + kPrefetchDistance <= AEndPosition) PrefetchPosition(FDataController, position + kPrefetchDistance);
    const Integer record = GetRecordIndex(position);
    if (record == -1) continue;
    for (size_t i = 0; i < count; ++i) DoSummaryValue(AItems->Items(Integer(i)), record, AValues[i], ACountValues[i]);
  }
}

void TvqDataSummary::EndCalculateSummary(TvqDataSummaryItems* AItems, TvqDataSummaryCountValues& ACountValues,
                                         TvqDataSummaryValues& AValues, Variant& ASummaryValues) {
  if (!AItems || AItems->Count() == 0) {
    ASummaryValues = Variant::Null();
    return;
  }
  const size_t count = std::min({size_t(AItems->Count()), AValues.size(), ACountValues.size()});
  for (size_t i = 0; i < count; ++i) DoFinishSummaryValue(AItems->Items(Integer(i)), AValues[i], ACountValues[i]);
  ASummaryValues = ValuesToArray(AValues);
}

// Level by level: the groups of a level collect the records of the
// last-level groups below them. No passes: a group item that depends on
// another value sees whatever that value holds.
void TvqDataSummary::CalculateGroupSummary() {
  TvqCustomDataControllerInfo* info = FDataController->DataControllerInfo();
  TvqDataGroups* groups = info->DataGroups();
  if (groups->GetItemCount() == 0) return;
  Finally done{[this] { FSelectedLookupReady = false; }};
  PrepareRecordLookup();
  const Integer levels = groups->GetFieldCount();
  for (Integer level = 0; level < levels; ++level) {
    TvqDataSummaryItems* items = GetGroupSummaryItems(level);
    if (CalculateLevelInStorageOrder(level, items)) continue;
    TvqDataSummaryCountValues counts;
    TvqDataSummaryValues values;
    TvqDataGroupInfo* open = nullptr;
    for (Integer i = 0; i < groups->GetItemCount(); ++i) {
      TvqDataGroupInfo* group = groups->GetItem(i);
      if (group->Level == level) {
        if (open) EndCalculateSummary(items, counts, values, open->SummaryValues);
        BeginCalculateSummary(items, counts, values);
        open = group;
      }
      if (open && group->Level == levels - 1)
        CalculateSummary(items, group->BeginRecordListIndex, group->EndRecordListIndex, counts, values,
                         open->SummaryValues);
    }
    if (open) EndCalculateSummary(items, counts, values, open->SummaryValues);
  }
}

// Each group of the level gets its own accumulators; every record of the
// list adds to the group holding its position. Worth it only when groups
// hold several records each: otherwise the accumulators outweigh the rows.
bool TvqDataSummary::CalculateLevelInStorageOrder(Integer ALevel, TvqDataSummaryItems* AItems) {
  if (!AItems || AItems->Count() == 0 || !CanSumInStorageOrder(AItems)) return false;
  TvqCustomDataControllerInfo* info = FDataController->DataControllerInfo();
  TvqDataGroups* groups = info->DataGroups();
  const Integer listCount = info->GetInternalRecordCount();
  std::vector<Integer> slotOfItem(size_t(groups->GetItemCount()), -1);
  std::vector<TvqDataGroupInfo*> slotGroups;
  for (Integer i = 0; i < groups->GetItemCount(); ++i) {
    if (groups->GetItem(i)->Level != ALevel) continue;
    slotOfItem[size_t(i)] = Integer(slotGroups.size());
    slotGroups.push_back(groups->GetItem(i));
  }
  if (Integer(slotGroups.size()) * 8 > listCount) return false;

  const Integer last = groups->GetFieldCount() - 1;
  std::vector<Integer> slotOfPosition(size_t(std::max(listCount, Integer(0))), -1);
  for (Integer i = 0; i < groups->GetItemCount(); ++i) {
    const TvqDataGroupInfo* leaf = groups->GetItem(i);
    if (leaf->Level != last) continue;
    Integer owner = i;
    while (owner >= 0 && groups->GetLevel(owner) > ALevel) owner = groups->GetParentIndex(owner);
    if (owner < 0 || slotOfItem[size_t(owner)] < 0) continue;
    const Integer begin = std::max(leaf->BeginRecordListIndex, Integer(0));
    const Integer end = std::min(leaf->EndRecordListIndex, listCount - 1);
    for (Integer p = begin; p <= end; ++p) slotOfPosition[size_t(p)] = slotOfItem[size_t(owner)];
  }

  const size_t k = size_t(AItems->Count());
  std::vector<TvqDataSummaryItem*> items(k);
  for (size_t j = 0; j < k; ++j) items[j] = AItems->Items(Integer(j));
  TvqDataSummaryValues values(slotGroups.size() * k);
  TvqDataSummaryCountValues counts(slotGroups.size() * k, 0);
  const Integer count = FDataController->GetRecordCount();
  for (Integer record = 0; record < count; ++record) {
    const Integer position = info->GetInternalRecordListIndex(record);
    if (position < 0 || position >= listCount) continue;
    const Integer slot = slotOfPosition[size_t(position)];
    if (slot < 0 || !IsRecordCounted(record)) continue;
    const size_t base = size_t(slot) * k;
    for (size_t j = 0; j < k; ++j) DoSummaryValue(items[j], record, values[base + j], counts[base + j]);
  }
  for (size_t slot = 0; slot < slotGroups.size(); ++slot) {
    TvqDataSummaryValues groupValues(values.begin() + std::ptrdiff_t(slot * k),
                                     values.begin() + std::ptrdiff_t((slot + 1) * k));
    TvqDataSummaryCountValues groupCounts(counts.begin() + std::ptrdiff_t(slot * k),
                                          counts.begin() + std::ptrdiff_t((slot + 1) * k));
    EndCalculateSummary(AItems, groupCounts, groupValues, slotGroups[slot]->SummaryValues);
  }
  return true;
}

void TvqDataSummary::DoAfterSummary() {
  if (!OnAfterSummary) return;
  if (FDataController->IsLoading()) {
    FDataController->FAfterSummaryFlag = true;
    return;
  }
  FDataController->FAfterSummaryFlag = false;
  FInAfterSummary = true;
  Finally done{[this] { FInAfterSummary = false; }};
  OnAfterSummary(this);
}

bool TvqDataSummary::IsValidSummaryValuesIndex(const Variant& AValues, Integer AIndex) {
  return AValues.IsArray() && AIndex >= AValues.ArrayLowBound() && AIndex <= AValues.ArrayHighBound();
}

Variant TvqDataSummary::GetFooterSummaryValue(Integer AIndex) {
  if (FInCalculateFooterSummary) ++FFooterReads;
  return IsValidSummaryValuesIndex(FFooterSummaryValues, AIndex) ? FFooterSummaryValues.ArrayGet(AIndex)
                                                                 : Variant::Null();
}

void TvqDataSummary::SetFooterSummaryValue(Integer AIndex, const Variant& AValue) {
  if (IsValidSummaryValuesIndex(FFooterSummaryValues, AIndex)) FFooterSummaryValues.ArrayPut(AIndex, AValue);
}

String TvqDataSummary::GetFooterSummaryText(Integer AIndex) {
  if (AIndex < 0 || AIndex >= FFooterSummaryItems->Count()) return "";
  return FFooterSummaryItems->Items(AIndex)->FormatValue(GetFooterSummaryValue(AIndex), true);
}

TvqDataSummaryItems* TvqDataSummary::GetGroupSummaryItems(Integer ALevel) {
  TvqGroupingFieldList* grouping = FDataController->DataControllerInfo()->GroupingFieldList();
  if (ALevel < 0 || ALevel >= grouping->Count()) return nullptr;
  TvqCustomDataField* field = grouping->Items(ALevel)->Field;
  if (TvqDataSummaryGroup* group = FSummaryGroups->FindByItemLink(field ? field->Item() : nullptr))
    return group->SummaryItems();
  return FDefaultGroupSummaryItems;
}

Variant TvqDataSummary::GetGroupSummaryValues(Integer AGroupIndex) {
  const TvqDataGroupInfo* group = FDataController->DataControllerInfo()->DataGroups()->GetItem(AGroupIndex);
  return group ? group->SummaryValues : Variant::Null();
}

Variant TvqDataSummary::GetGroupSummaryValue(Integer AGroupIndex, Integer AIndex) {
  const Variant values = GetGroupSummaryValues(AGroupIndex);
  return IsValidSummaryValuesIndex(values, AIndex) ? values.ArrayGet(AIndex) : Variant::Null();
}

// A field going away leaves its items in their collections, bound to
// nothing.
void TvqDataSummary::RemoveItemByField(TvqCustomDataField* AField) {
  if (!AField) return;
  bool changed = false;
  auto unbind = [&](TCollection* ACollection) {
    for (Integer i = 0; ACollection && i < ACollection->Count(); ++i) {
      auto* item = static_cast<TvqCustomDataSummaryItem*>(ACollection->Items(i));
      if (item->FField != AField) continue;
      item->FField = nullptr;
      changed = true;
    }
  };
  BeginUpdate();
  try {
    unbind(FFooterSummaryItems);
    unbind(FDefaultGroupSummaryItems);
    for (Integer g = 0; g < FSummaryGroups->Count(); ++g) {
      unbind(FSummaryGroups->Items(g)->SummaryItems());
      unbind(FSummaryGroups->Items(g)->FItemLinks);
    }
  } catch (...) {
    CancelUpdate();
    throw;
  }
  if (changed)
    EndUpdate();
  else
    CancelUpdate();
}

// ---- the footer after edits ---------------------------------------------------------------------

void TvqDataSummary::NoteRowsRebuilt() {
  DropFooterFollow();
  ++FRowsSerial;
  FNotedRecords.clear();
  FNotedItems.clear();
}

bool TvqDataSummary::RecordsChangedSince(uint64_t& AStamp, std::vector<Integer>& ARecords) {
  std::vector<Integer> items;
  return RecordsChangedSince(AStamp, ARecords, items);
}

bool TvqDataSummary::RecordsChangedSince(uint64_t& AStamp, std::vector<Integer>& ARecords, std::vector<Integer>& AItems) {
  ARecords.clear();
  AItems.clear();
  const uint64_t stamp = AStamp;
  AStamp = (uint64_t(FRowsSerial) << 32) | uint64_t(FNotedRecords.size());
  if (stamp >> 32 != FRowsSerial || (stamp & 0xFFFFFFFFu) > FNotedRecords.size()) return false;
  const auto from = std::ptrdiff_t(stamp & 0xFFFFFFFFu);
  ARecords.assign(FNotedRecords.begin() + from, FNotedRecords.end());
  AItems.assign(FNotedItems.begin() + from, FNotedItems.end());
  return true;
}

size_t TvqDataSummary::NotedRecordsLimit() {
  // The log holds a set of every record twice over, so ticking and
  // unticking all rows is followed.
  return std::max(kMaxFollowedRecords, 2 * size_t(std::max<Integer>(FDataController->GetRecordCount(), 0)));
}

void TvqDataSummary::LogNotedRecord(Integer ARecordIndex, Integer AItemIndex, size_t ALimit) {
  if (ARecordIndex < 0) return;
  // A full log starts a new series: its readers read the rows once.
  if (FNotedRecords.size() >= ALimit) {
    ++FRowsSerial;
    FNotedRecords.clear();
    FNotedItems.clear();
  }
  FNotedRecords.push_back(ARecordIndex);
  FNotedItems.push_back(AItemIndex);
}

// A set of many records (tick all) is logged a block at a time: the log
// grows once a block, not once a record, and never past its limit.
void TvqDataSummary::NoteItemRecordsChanged(TvqCustomDataField* AField, std::span<const Integer> ARecords) {
  const Integer item = AField ? AField->Index() : -1;
  const size_t limit = NotedRecordsLimit();
  for (size_t k = 0; k < ARecords.size();) {
    if (FNotedRecords.size() >= limit) {
      ++FRowsSerial;
      FNotedRecords.clear();
      FNotedItems.clear();
    }
    const std::span<const Integer> block = ARecords.subspan(k, std::min(ARecords.size() - k, limit - FNotedRecords.size()));
    k += block.size();
    const size_t need = FNotedRecords.size() + block.size();
    if (FNotedRecords.capacity() < need) {
      const size_t grown = std::min(limit, std::max(need, 2 * FNotedRecords.capacity()));
      FNotedRecords.reserve(grown);
      FNotedItems.reserve(grown);
    }
    // Records not in the external list (internal ones) are not logged.
    std::copy_if(block.begin(), block.end(), std::back_inserter(FNotedRecords), [](Integer r) { return r >= 0; });
    FNotedItems.resize(FNotedRecords.size(), item);
  }
  if (!FFollow || FChangedRecordsOverflow) return;
  std::vector<size_t> reading;
  if (!FollowedItemsReading(AField, reading)) {
    for (Integer r : ARecords) FollowChangedRecord(r);
    return;
  }
  if (!reading.empty() && !FollowItemRecords(reading, ARecords)) DropFooterFollow();
}

// Which values a followed footer item reads is known where each value is
// its field's own value or an expression over such values; anything else
// reads everything.
bool TvqDataSummary::FollowedItemsReading(TvqCustomDataField* AField, std::vector<size_t>& AItems) {
  AItems.clear();
  if (!AField || !FollowsFooter()) return false;
  for (size_t k = 0; k < FFollow->Items.size(); ++k) {
    const TvqFooterFollow::TItem& item = FFollow->Items[k];
    if (item.Fixed) continue;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    if (Overrides<&TvqDataSummaryItem::DoGetRecordValue>(item.Item)) return false;
#pragma GCC diagnostic pop
    if (FieldReads(item.Field, AField, true, 0)) AItems.push_back(k);
  }
  return true;
}

// The rows stand, so the records in the footer are the ones it counted.
// An item whose value is its field's own value reads it from the
// controller without the way round through the grid.
bool TvqDataSummary::FollowItemRecords(const std::vector<size_t>& AItems, std::span<const Integer> ARecords) {
  using K = TvqSummaryKind;
  TvqFooterFollow& f = *FFollow;
  const bool nullIgnore = FOptions.Contains(TvqSummaryOption::soNullIgnore);
  const Integer readsBefore = FFooterReads;
  for (TvqFooterFollow::TItem& item : f.Items) item.Item->FInCalc = true;
  Finally unmark{[&f] {
    for (TvqFooterFollow::TItem& item : f.Items) item.Item->FInCalc = false;
  }};
  try {
    for (size_t k : AItems) {
      TvqFooterFollow::TItem& item = f.Items[k];
      if (!item.ReadsValues) continue;  // a count of every record
      TvqCustomDataField* field = item.Field;
      TvqCustomDataController* c = field ? field->DataController() : nullptr;
      const bool own = c && !field->ValueExpr() && c->ReadsOwnValue(field, true);
      const bool minMax = item.Kind == K::skMin || item.Kind == K::skMax;
      // A sum of a plain number column's own values reads its cells, as
      // the controller's value reader does.
      TvqValueDef* vd = own ? field->ValueDef() : nullptr;
      TvqDataStorage* storage = c ? c->DataStorage() : nullptr;
      const bool cells = vd && !minMax && vd->Stored() && vd->ValueSourceType() == TvqValueSourceType::vstNormal &&
                         vd->ValueDefs() == storage->ValueDefs() && field->DisplayFormat().empty() &&
                         (field->DefaultValue().IsNull() || field->DefaultValue().IsEmpty()) && field->IsNumericField() &&
                         (vd->ValueTypeClass() == TvqFloatValueType::ClassRef() ||
                          vd->ValueTypeClass() == TvqIntegerValueType::ClassRef()) &&
                         f.RecordCount <= storage->RecordCount();
      const bool isFloat = cells && vd->ValueTypeClass() == TvqFloatValueType::ClassRef();
      // Whole numbers of moderate size add up exactly in an integer and
      // go into the exact sum once.
      Int64 wholeDelta = 0;
      auto addExact = [&](double AValue, int ASign) {
        if (AValue == std::trunc(AValue) && std::fabs(AValue) < 1048576.0) wholeDelta += ASign * Int64(AValue);
        else if (ASign > 0) item.Sum.Add(AValue);
        else item.Sum.Subtract(AValue);
      };
      bool findBest = false;
      for (Integer r : ARecords) {
        if (r < 0 || r >= f.RecordCount || !f.Counted[size_t(r)]) continue;
        const double old = item.Values[size_t(r)];
        double added = kNullContribution;
        if (cells) {
          if (const uint8_t* cell = storage->NormalValueCell(r, vd)) {
            if (isFloat) {
              std::memcpy(&added, cell, 8);
            } else {
              int32_t i;
              std::memcpy(&i, cell, 4);
              added = double(i);
            }
            if (!std::isfinite(added)) return false;
          }
        } else {
          const Variant value =
              own ? item.Item->FormattedRecordValue(c->GetInternalValue(r, field)) : item.Item->DoGetRecordValue(r);
          if (!FollowedContribution(item, value, added)) return false;
        }
        item.Values[size_t(r)] = added;
        const bool wasNull = std::isnan(old), isNull = std::isnan(added);
        if (nullIgnore) item.Count += Integer(!isNull) - Integer(!wasNull);
        if (item.Kind == K::skSum || item.Kind == K::skAverage) {
          if (!wasNull) addExact(old, -1);
          if (!isNull) addExact(added, 1);
        } else if (minMax) {
          if (!wasNull && item.HasBest && old == item.Best) findBest = true;
          if (!isNull && (!item.HasBest || (item.Kind == K::skMin ? added < item.Best : added > item.Best))) {
            item.Best = added;
            item.HasBest = true;
          }
        }
      }
      if (wholeDelta != 0) item.Sum.Add(double(wholeDelta));
      if (!item.Sum.Exact()) return false;
      if (!findBest) continue;
      item.HasBest = false;
      for (Integer r = 0; r < f.RecordCount; ++r) {
        const double v = item.Values[size_t(r)];
        if (!f.Counted[size_t(r)] || std::isnan(v)) continue;
        if (!item.HasBest || (item.Kind == K::skMin ? v < item.Best : v > item.Best)) {
          item.Best = v;
          item.HasBest = true;
        }
      }
    }
  } catch (...) {
    return false;  // the rows tell what the values are
  }
  return FFooterReads == readsBefore;
}

bool TvqDataSummary::FieldReads(TvqCustomDataField* AField, TvqCustomDataField* ARead, bool ASummary, Integer ADepth) {
  if (!AField) return false;
  if (AField == ARead || ADepth > 32) return true;
  TvqCustomDataController* c = AField->DataController();
  if (!c || !c->ReadsOwnValue(AField, ASummary)) return true;
  if (TvqExpression* e = AField->ValueExpr()) return ExpressionReads(e, ARead, ADepth + 1);
  return !AField->Expression().empty() || AField->ValueSourceType() != TvqValueSourceType::vstNormal;
}

bool TvqDataSummary::ExpressionReads(TvqExpression* AExpr, TvqCustomDataField* ARead, Integer ADepth) {
  if (!AExpr) return false;
  if (ADepth > 32) return true;
  if (auto* field = dynamic_cast<TvqDbFieldExpr*>(AExpr)) return FieldReads(field->DbField(), ARead, false, ADepth + 1);
  // Row numbers, other rows' cells, footer values.
  if (dynamic_cast<TvqDbFunctionExpr*>(AExpr)) return true;
  if (auto* unary = dynamic_cast<TvqUnaryOp*>(AExpr)) return ExpressionReads(unary->Operand(), ARead, ADepth + 1);
  if (auto* binary = dynamic_cast<TvqBinaryOp*>(AExpr))
    return ExpressionReads(binary->Operand1(), ARead, ADepth + 1) || ExpressionReads(binary->Operand2(), ARead, ADepth + 1);
  if (auto* relation = dynamic_cast<TvqRelationalOp*>(AExpr))
    return ExpressionReads(relation->Operand1(), ARead, ADepth + 1) ||
           ExpressionReads(relation->Operand2(), ARead, ADepth + 1);
  if (auto* function = dynamic_cast<TvqFunction*>(AExpr)) {
    for (Integer i = 0; i < function->ParameterCount(); ++i)
      if (ExpressionReads(function->Param(i), ARead, ADepth + 1)) return true;
  }
  return false;  // literals, and the master data of the record's own ids
}

void TvqDataSummary::NoteChangedRecord(Integer ARecordIndex) {
  LogNotedRecord(ARecordIndex, -1, NotedRecordsLimit());
  FollowChangedRecord(ARecordIndex);
}

void TvqDataSummary::FollowChangedRecord(Integer ARecordIndex) {
  if (!FFollow || FChangedRecordsOverflow || ARecordIndex < 0) return;
  if (FChangedRecords.size() >= kMaxFollowedRecords) {
    FChangedRecordsOverflow = true;
    FChangedRecords.clear();
    return;
  }
  FChangedRecords.push_back(ARecordIndex);
}

void TvqDataSummary::DropFooterFollow() {
  FFollow.reset();
  FChangedRecords.clear();
  FChangedRecordsOverflow = false;
}

bool TvqDataSummary::FollowsFooter() const {
  const TvqFooterFollow* f = FFollow.get();
  if (!f || typeid(*this) != typeid(TvqDataSummary) || FOptions != f->Options ||
      FOptions.Contains(TvqSummaryOption::soSelectedRecords) || FFooterSummaryItems->OnSummary ||
      size_t(FFooterSummaryItems->Count()) != f->Items.size() ||
      FDataController->DataStorage()->RecordCount() != f->RecordCount || !FFooterSummaryValues.IsArray())
    return false;
  for (size_t i = 0; i < f->Items.size(); ++i) {
    const TvqFooterFollow::TItem& item = f->Items[i];
    TvqDataSummaryItem* now = FFooterSummaryItems->Items(Integer(i));
    if (item.Item != now || item.Kind != now->Kind() || item.Field != now->DataField()) return false;
    if (item.Field && (item.Format != item.Field->DisplayFormat() || item.Expr != item.Field->ValueExpr())) return false;
  }
  return true;
}

// The noted records take back what they added and add what they hold
// now. False when the footer has to be calculated with the rows (the
// follow is then dropped and the footer values are left alone).
bool TvqDataSummary::ApplyChangedRecords() {
  using K = TvqSummaryKind;
  if (FChangedRecordsOverflow || !FollowsFooter()) return false;
  TvqFooterFollow& f = *FFollow;
  TvqCustomDataControllerInfo* info = FDataController->DataControllerInfo();
  std::vector<Integer> records = FChangedRecords;
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  const bool nullIgnore = FOptions.Contains(TvqSummaryOption::soNullIgnore);
  const Integer readsBefore = FFooterReads;
  std::vector<char> findBest(f.Items.size(), 0);
  Integer listDelta = 0;
  bool ok = true;
  {
    for (TvqFooterFollow::TItem& item : f.Items) item.Item->FInCalc = true;
    Finally unmark{[&f] {
      for (TvqFooterFollow::TItem& item : f.Items) item.Item->FInCalc = false;
    }};
    try {
      for (Integer r : records) {
        if (r >= f.RecordCount) continue;
        const bool was = f.Counted[size_t(r)] != 0;
        const bool now = info->GetInternalRecordListIndex(r) >= 0;
        listDelta += Integer(now) - Integer(was);
        for (size_t k = 0; k < f.Items.size() && ok; ++k) {
          TvqFooterFollow::TItem& item = f.Items[k];
          if (item.Fixed) continue;
          const bool minMax = item.Kind == K::skMin || item.Kind == K::skMax;
          if (was) {
            const double old = item.ReadsValues ? item.Values[size_t(r)] : 0.0;
            const bool isNull = std::isnan(old);
            if (!(isNull && nullIgnore)) --item.Count;
            if (!isNull && (item.Kind == K::skSum || item.Kind == K::skAverage)) item.Sum.Subtract(old);
            if (!isNull && minMax && item.HasBest && old == item.Best) findBest[k] = 1;
          }
          if (!now) continue;
          double added = 0.0;
          if (item.ReadsValues) {
            if (!FollowedContribution(item, item.Item->DoGetRecordValue(r), added)) {
              ok = false;
              break;
            }
            item.Values[size_t(r)] = added;
          }
          const bool isNull = std::isnan(added);
          if (!(isNull && nullIgnore)) ++item.Count;
          if (isNull) continue;
          if (item.Kind == K::skSum || item.Kind == K::skAverage) {
            item.Sum.Add(added);
          } else if (minMax && (!item.HasBest || (item.Kind == K::skMin ? added < item.Best : added > item.Best))) {
            item.Best = added;
            item.HasBest = true;
          }
        }
        if (!ok) break;
        f.Counted[size_t(r)] = now ? 1 : 0;
      }
    } catch (...) {
      ok = false;  // the rows tell what the values are
    }
  }
  // A value read from another footer value, or rows that came or went
  // without being noted: the footer depends on more than the noted records.
  if (!ok || FFooterReads != readsBefore || f.ListCount + listDelta != info->GetInternalRecordCount()) {
    DropFooterFollow();
    return false;
  }
  f.ListCount += listDelta;
  // A minimum or maximum whose record left or worsened: the best of what
  // the records in the footer added.
  for (size_t k = 0; k < f.Items.size(); ++k) {
    if (!findBest[k]) continue;
    TvqFooterFollow::TItem& item = f.Items[k];
    item.HasBest = false;
    for (Integer r = 0; r < f.RecordCount; ++r) {
      const double v = item.Values[size_t(r)];
      if (!f.Counted[size_t(r)] || std::isnan(v)) continue;
      if (!item.HasBest || (item.Kind == K::skMin ? v < item.Best : v > item.Best)) {
        item.Best = v;
        item.HasBest = true;
      }
    }
  }
  TvqDataSummaryValues values(f.Items.size());
  for (size_t k = 0; k < f.Items.size(); ++k) {
    TvqFooterFollow::TItem& item = f.Items[k];
    if (item.Fixed) {
      values[k] = item.Value;
      continue;
    }
    if (!item.Sum.Exact()) {
      DropFooterFollow();
      return false;
    }
    Integer count = item.Count;
    switch (item.Kind) {
      case K::skSum:
      case K::skAverage:
        values[k] = Variant(item.Sum.Value());
        break;
      case K::skMin:
      case K::skMax:
        if (item.HasBest)
          values[k] = item.BestType == varInteger ? Variant(Integer(item.Best)) : Variant(item.Best);
        break;
      default:
        values[k] = item.Field && item.Field->IsNumericField() ? Variant(0.0) : Variant();
        break;
    }
    DoFinishSummaryValue(item.Item, values[k], count);
  }
  FFooterSummaryValues = ValuesToArray(values);
  return true;
}
