// uvqDbHelper, fields part: the data fields (TvqCustomDataField) with
// their value definitions, filter types and summary items, the field list
// (item fields first, internal fields after them), the reader that copies
// one record into another, and the unit routines that map dataset fields
// to value types.
//
// Guarantee beyond the original: copying a record (the saved copy of an
// edited record, the posted new-item row) copies the stored values, not
// the values as read through a display format, so a cancelled edit gives
// back every digit it had.
#include "griddata/uvqDbHelper.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "foundation/ugdClasses.h"
#include "griddata/uvqDbUtility.h"
#include "platform/rtl/Numbers.h"

// ---- data field ------------------------------------------------------------------

TvqCustomDataField::TvqCustomDataField(TComponent* AOwner, TvqCustomDataFieldList* AFieldList, TObject* AItem,
                                       bool AIsInternal)
    : TComponent(AOwner), FDefaultValue(Variant::Null()), FFieldList(AFieldList), FIsInternal(AIsInternal),
      FItem(AItem) {}

TvqCustomDataField::~TvqCustomDataField() = default;

void TvqCustomDataField::AfterConstruction() {
  TComponent::AfterConstruction();
  if (FFieldList) FFieldList->Add(this);
}

void TvqCustomDataField::BeforeDestruction() {
  TvqCustomDataController* c = DataController();
  if (FFieldList) FFieldList->RemoveField(this);
  ClearData();
  CheckFreeValueExpr();
  if (c) c->PostDHDataChange({TvqDHDataChange::ddUpdateFields});
  TComponent::BeforeDestruction();
}

TvqCustomDataController* TvqCustomDataField::DataController() const {
  return FFieldList ? FFieldList->DataController() : nullptr;
}

TvqValueSourceType TvqCustomDataField::CalcValueSourceType() {
  return FExpression.empty() && !FValueExpr ? TvqValueSourceType::vstNormal : TvqValueSourceType::vstCustom;
}

TFieldType TvqCustomDataField::GetFieldType() {
  if (FFieldType == TFieldType::ftUnknown) FFieldType = TFieldType::ftString;
  return FFieldType;
}

void TvqCustomDataField::SetFieldType(TFieldType AValue) {
  if (AValue != FFieldType) FFieldType = AValue;
}

bool TvqCustomDataField::IsTextStoredField(TField* AField) {
  if (!FDisplayFormat.empty()) return true;
  TvqCustomDataController* c = DataController();
  if (c && c->TextStoredField(this)) return true;
  return IsFieldFormatted(AField, !FIsInternal);
}

void TvqCustomDataField::Reassign(TvqCustomDataField* ASource) {
  if (!ASource || ASource == this) return;
  ClearData();
  FValueDef = ASource->FValueDef;
  ASource->FValueDef = nullptr;
  if (FValueDef) FValueDef->SetLinkObject(this);
  FValueTypeClass = ASource->FValueTypeClass;
  ASource->FValueTypeClass = nullptr;
}

void TvqCustomDataField::RemoveNotification(TComponent* /*AComponent*/) {}
bool TvqCustomDataField::CanModify(TvqDataEditValueSource /*AEditValueSource*/) { return true; }
bool TvqCustomDataField::IsUnbound() { return false; }
bool TvqCustomDataField::IsValueDefInternal() { return FIsInternal; }

void TvqCustomDataField::SetExpression(const String& AValue) {
  FExpression = AValue;
  if (TvqCustomDataController* c = DataController()) c->PostDHDataChange({TvqDHDataChange::ddUpdateFields});
}

TFieldType TvqCustomDataField::ExprValueType() {
  return FExprValueType != TFieldType::ftUnknown ? FExprValueType : GetFieldType();
}

void TvqCustomDataField::SetOnGetDisplayTextEvent(TvqGetDisplayTextEvent AValue) {
  FOnGetDisplayTextEvent = AValue;
  if (FValueDef) FValueDef->OnGetDisplayTextEvent = AValue;
}

void TvqCustomDataField::SetOnGetValueEvent(TvqGetValueEvent AValue) {
  FOnGetValueEvent = AValue;
  if (FValueDef) FValueDef->OnGetValueEvent = AValue;
}

void TvqCustomDataField::SetOnFreeTagEvent(TvqFreeTagEvent AValue) {
  FOnFreeTagEvent = AValue;
  if (FValueDef) FValueDef->OnFreeTagEvent = AValue;
}

// ---- value definition -------------------------------------------------------------

void TvqCustomDataField::SetValueTypeClass(TvqValueTypeClass AClass) {
  if (AClass == FValueTypeClass) return;
  BeginRecreateData();
  FValueTypeClass = AClass;
  EndRecreateData();
}

void TvqCustomDataField::BeginRecreateData() {
  if (FLockRecreateData++ == 0) ClearData();
}

void TvqCustomDataField::EndRecreateData() {
  if (--FLockRecreateData == 0) CreateData();
}

void TvqCustomDataField::CreateData() {
  if (!FValueTypeClass) return;
  TvqCustomDataController* c = DataController();
  if (!c || !c->DataStorage()) return;
  ClearData();
  FValueDef = c->DataStorage()->ValueDefs()->Add(FValueTypeClass, FIsInternal, FTextStored, this);
  FValueDef->SetValueSourceType(FValueSourceType);
  FValueDef->OnGetValueEvent = FOnGetValueEvent;
  FValueDef->OnGetDisplayTextEvent = FOnGetDisplayTextEvent;
  FValueDef->OnFreeTagEvent = FOnFreeTagEvent;
  FValueDef->InvalidateValue();
  FValueDef->InvalidateDisplayText();
  UpdateValueSourceType();
}

void TvqCustomDataField::SetDisplayFormat(const String& AValue) {
  if (AValue == FDisplayFormat) return;
  FDisplayFormat = AValue;
  FDisplayDecimals = PlainPictureDecimals(FDisplayFormat);
  if (!FDisplayFormat.empty() && FValueDef && FValueDef->Stored() && !FValueDef->TextStored() &&
      FValueDef->ValueSourceType() == TvqValueSourceType::vstNormal)
    StoreTextsWithValues();
  // Summaries add the values as the format rounds them: whatever the
  // footer followed was rounded the old way, so it is summed again.
  TvqCustomDataController* c = DataController();
  // Values read through the format are rounded the new way.
  if (c) c->NoteChange();
  if (!c || !c->Summary()) return;
  c->Summary()->DropFooterFollow();
  if (c->GetActive()) c->PostDHDataChange({TvqDHDataChange::ddSummaryChanged});
}

// The storage lays out a column once: a column that gains its texts is
// made again, and each record's value, text and tag move into it. The
// texts are the ones shown so far; the owner's display hook formats them.
void TvqCustomDataField::StoreTextsWithValues() {
  TvqCustomDataController* c = DataController();
  TvqDataStorage* s = c ? c->DataStorage() : nullptr;
  if (!s) return;
  struct TCell {
    Variant Value;
    String Text;
    void* Tag;
  };
  TvqValueDef* old = FValueDef;
  const Integer records = s->RecordCount(), internals = s->InternalRecordCount();
  std::vector<TCell> cells;
  cells.reserve(size_t(records + internals));
  auto indexOf = [records](size_t i) { return i < size_t(records) ? Integer(i) : -Integer(i - size_t(records)) - 1; };
  for (size_t i = 0; i < size_t(records + internals); ++i) {
    const Integer r = indexOf(i);
    cells.push_back({s->GetStoredValue(r, old), s->GetDisplayText(r, old), r >= 0 ? s->GetTag(r, old) : nullptr});
  }
  // The tags go to the new column: the old one must not free them.
  old->OnFreeTagEvent = TvqFreeTagEvent();
  FTextStored = true;
  CreateData();
  for (size_t i = 0; i < cells.size(); ++i) {
    const Integer r = indexOf(i);
    const TCell& cell = cells[i];
    if (cell.Value.IsNull() && cell.Text.empty() && !cell.Tag) continue;
    s->SetValue(r, FValueDef, cell.Value);
    s->SetDisplayText(r, FValueDef, cell.Text);
    if (cell.Tag) s->SetTag(r, FValueDef, cell.Tag);
  }
  if (c->GetActive()) c->PostDHDataChange({TvqDHDataChange::ddSummaryChanged});
}

void TvqCustomDataField::ClearData() {
  if (!FValueDef) return;
  // The column's values go with it: the row engine's last sort is void.
  TvqCustomDataController* c = DataController();
  if (c && c->DataControllerInfo()) c->DataControllerInfo()->FSortSignatureValid = false;
  TvqValueDef* vd = FValueDef;
  FValueDef = nullptr;
  FreeObject(vd);
}

namespace {
int ComparePointers(void* a, void* b) { return a < b ? -1 : (a > b ? 1 : 0); }
}  // namespace

void TvqCustomDataField::SetValueExpr(TvqExpression* AExpr) {
  if (AExpr == FValueExpr) return;
  CheckFreeValueExpr();
  FValueExpr = AExpr;
  if (FValueExpr && !FValueExpr->Data()) {
    auto* list = Create<TgdList>();
    list->SetAllowDuplicate(false);
    list->Sort(&ComparePointers);
    FValueExpr->SetData(list);
  }
  UpdateValueSourceType();
  UpdateProperties(static_cast<TField*>(nullptr));
}

void TvqCustomDataField::CheckFreeValueExpr() {
  if (!FValueExpr) return;
  TvqExpression* e = FValueExpr;
  FValueExpr = nullptr;
  if (auto* list = static_cast<TgdList*>(e->Data())) {
    e->SetData(nullptr);
    list->Free();
  }
  e->Free();
}

void TvqCustomDataField::UpdateProperties(TField* AField) {
  if (FValueExpr) UpdateProperties(FValueExpr->DbFieldType());
  else if (AField) InternalUpdateProperties(AField);
  else UpdateProperties(GetFieldType());
}

void TvqCustomDataField::UpdateProperties(TFieldType ADataType) {
  TField* f = TField::CreateForType(nullptr, ADataType);
  if (!f) return;
  TOwned<TField> owned(f);
  InternalUpdateProperties(f);
}

void TvqCustomDataField::InternalUpdateProperties(TField* AField) {
  if (!DataController()) return;
  FFieldType = AField ? AField->DataType() : TFieldType::ftUnknown;
  bool textStored = IsTextStoredField(AField);
  TvqValueTypeClass valueType = GetValueTypeClassByField(AField);
  bool currency = IsSimpleCurrencyField(AField);
  if (textStored == FTextStored && valueType == FValueTypeClass && currency == FIsCurrency && FValueDef) return;
  FTextStored = textStored;
  FValueTypeClass = valueType;
  FIsCurrency = currency;
  CreateData();
}

void TvqCustomDataField::UpdateValueSourceType() {
  TvqValueSourceType t = CalcValueSourceType();
  FValueSourceType = t;
  if (FValueDef && FValueDef->ValueSourceType() != t) {
    FValueDef->SetValueSourceType(t);
    InvalidateValues();
  }
}

void TvqCustomDataField::InvalidateValues() {
  if (FValueDef) {
    FValueDef->InvalidateValue();
    FValueDef->InvalidateDisplayText();
  }
  TvqCustomDataController* c = DataController();
  if (c) c->NoteChange();
  // Values that changed for another reason than a noted record: the
  // footer is summed again.
  if (c && c->Summary() && c->Summary()->FNotingRecords == 0) c->Summary()->DropFooterFollow();
  if (c && c->GetActive()) c->PostDHDataChange({TvqDHDataChange::ddSummaryChanged});
}

// ---- filter type and comparison -----------------------------------------------------

bool TvqCustomDataField::IsDatetimeField() {
  TFieldType t = GetFieldType();
  return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime;
}

bool TvqCustomDataField::IsNumericField() { return IsNumericFieldType(GetFieldType()); }

TClass TvqCustomDataField::GetFieldClass() {
  TOwned<TField> f(TField::CreateForType(nullptr, GetFieldType()));
  TClass cls = f ? ClassOf(f.get()) : nullptr;
  return cls ? cls : ClassOf<TField>();
}

namespace {
TgaFilterFieldType DerivedFilterFieldType(TvqCustomDataField* f) {
  if (f->IsDatetimeField()) return TgaFilterFieldType::fdDatetime;
  if (f->IsNumericField()) return TgaFilterFieldType::fdNumeric;
  if (TvqExpression* e = f->ValueExpr()) {
    TExprType t = TExprType::ttString;
    try {
      t = e->ExprType();
    } catch (const Exception&) {
    }
    if (t == TExprType::ttFloat || t == TExprType::ttInteger) return TgaFilterFieldType::fdNumeric;
  }
  return TgaFilterFieldType::fdText;
}
}  // namespace

TgaFilterFieldType TvqCustomDataField::GetFilterFieldType() {
  return FFilterFieldType != TgaFilterFieldType::fdDefault ? FFilterFieldType : DerivedFilterFieldType(this);
}

bool TvqCustomDataField::GetNeedConversion() {
  if (FNeedConversion) return true;
  return FFilterFieldType != TgaFilterFieldType::fdDefault && FFilterFieldType != DerivedFilterFieldType(this);
}

TvqDataSortOrder TvqCustomDataField::GetSortOrder() {
  TvqCustomDataController* c = DataController();
  if (!c || !c->DataControllerInfo()) return TvqDataSortOrder::soNone;
  return c->DataControllerInfo()->GetSortingFieldList()->SortOrderByField(this);
}

// ---- summaries ---------------------------------------------------------------------------

TvqDataSummaryItem* TvqCustomDataField::InnerAddSummaryKind(TvqSummaryKind AKind) {
  TvqDataSummary* s = DataController()->Summary();
  TvqDataSummaryItem* item = s->FooterSummaryItems()->AddByField(this, AKind);
  FSummary[size_t(AKind)] = item;
  s->DefaultGroupSummaryItems()->AddByField(this, AKind);
  return item;
}

TvqDataSummaryItem* TvqCustomDataField::GetFooterSummary(TvqSummaryKind AKind) {
  TvqDataSummaryItem* item = FSummary[size_t(AKind)];
  if (item) return item;
  if (AKind == TvqSummaryKind::skNone) throw Exception("不能获取空总计！");
  return InnerAddSummaryKind(AKind);
}

Variant TvqCustomDataField::GetFooterSummaryValue(TvqSummaryKind AKind) {
  bool existed = FSummary[size_t(AKind)] != nullptr;
  TvqDataSummaryItem* item = GetFooterSummary(AKind);
  if (item->InCalc()) throw EvqSummaryRecursive("");
  TvqCustomDataController* c = DataController();
  TvqDataSummary* s = c->Summary();
  if (!s->InCalculateFooterSummary())
    c->ProcessDHChange({TvqDHDataChange::ddSummaryChanged, TvqDHDataChange::ddFieldDataChanged,
                        TvqDHDataChange::ddTotalDataChanged});
  else if (!existed)
    throw EvqNewSummary(item);
  return s->GetFooterSummaryValue(item->Index());
}

String TvqCustomDataField::GetFootSummaryText(TvqSummaryKind AKind) {
  TvqDataSummaryItem* item = GetFooterSummary(AKind);
  return DataController()->Summary()->GetFooterSummaryText(item->Index());
}

TvqDataSummaryItem* TvqCustomDataField::GetGroupSummary(Integer ALevel, TvqSummaryKind AKind) {
  TvqCustomDataController* c = DataController();
  Integer levels = c->DataControllerInfo()->GroupingFieldList()->Count();
  if (ALevel < 0) return nullptr;
  if (Integer(FGroupSummary.size()) < std::max(levels, ALevel + 1))
    FGroupSummary.resize(size_t(std::max(levels, ALevel + 1)), TvqSummaryItemArray{});
  TvqDataSummaryItem*& entry = FGroupSummary[size_t(ALevel)][size_t(AKind)];
  if (!entry) {
    TvqDataSummaryItems* items = c->Summary()->DefaultGroupSummaryItems();
    Integer i = items->IndexOfFieldKind(this, AKind);
    entry = i >= 0 ? items->Items(i) : items->AddByField(this, AKind);
  }
  return entry;
}

Variant TvqCustomDataField::GetGroupSummaryValue(Integer ARowIndex, TvqSummaryKind AKind) {
  TvqCustomDataController* c = DataController();
  TvqDataGroups* groups = c->DataControllerInfo()->DataGroups();
  Integer g = groups->GetIndexByRowIndex(ARowIndex);
  if (g < 0) return Variant::Null();
  TvqDataSummaryItem* item = GetGroupSummary(groups->GetLevel(g), AKind);
  return item ? c->Summary()->GetGroupSummaryValue(g, item->Index()) : Variant::Null();
}

String TvqCustomDataField::GetGroupSummaryText(Integer ARowIndex, TvqSummaryKind AKind) {
  TvqCustomDataController* c = DataController();
  TvqDataGroups* groups = c->DataControllerInfo()->DataGroups();
  Integer g = groups->GetIndexByRowIndex(ARowIndex);
  if (g < 0) return String();
  TvqDataSummaryItem* item = GetGroupSummary(groups->GetLevel(g), AKind);
  return item ? item->FormatValue(c->Summary()->GetGroupSummaryValue(g, item->Index()), false) : String();
}

TvqDataSummaryItems* TvqCustomDataField::GetGroupSummaryItems() {
  return DataController()->Summary()->DefaultGroupSummaryItems();
}

void TvqCustomDataField::SetSummaryKind(TvqSummaryKind AKind) {
  FSummaryKind = AKind;
  TvqCustomDataController* c = DataController();
  if (AKind == TvqSummaryKind::skNone) {
    if (c) c->Summary()->RemoveItemByField(this);
    FSummary.fill(nullptr);
    FGroupSummary.clear();
    if (c) FGroupSummary.resize(size_t(c->DataControllerInfo()->GroupingFieldList()->Count()), TvqSummaryItemArray{});
    return;
  }
  if (!FSummary[size_t(AKind)]) InnerAddSummaryKind(AKind);
}

// ---- record reader ------------------------------------------------------------------------

namespace {
TvqCustomDataField* FieldOfValueDef(TvqValueDef* AValueDef) {
  auto* f = dynamic_cast<TvqCustomDataField*>(AValueDef->LinkObject());
  if (!f) throw EInvalidCast("Invalid class typecast");
  return f;
}
}  // namespace

String TvqValueDefRecordReader::GetDisplayText(TvqValueDef* AValueDef) {
  TvqCustomDataField* f = FieldOfValueDef(AValueDef);
  if (f->IsInternal()) return String();
  return FDataController->GetInternalDisplayText(FRecordIndex, f);
}

Variant TvqValueDefRecordReader::GetValue(TvqValueDef* AValueDef) {
  TvqCustomDataField* f = FieldOfValueDef(AValueDef);
  // The value as stored: the display format's rounding is for reading, a
  // copy must keep every digit.
  if (!f->ValueDef()) return FDataController->GetInternalValue(FRecordIndex, f);
  return FDataController->DataStorage()->GetValue(FRecordIndex, f->ValueDef());
}

// ---- field list ---------------------------------------------------------------------------

TvqCustomDataFieldList::~TvqCustomDataFieldList() { Clear(); }

void TvqCustomDataFieldList::Add(TvqCustomDataField* AField) {
  if (AField->IsInternal()) FItems.push_back(AField);
  else FItems.insert(FItems.begin() + ItemCount(), AField);
  Update();
}

void TvqCustomDataFieldList::Update() {
  FInternalCount = 0;
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i]->IsInternal()) ++FInternalCount;
    FItems[i]->FIndex = Integer(i);
  }
}

void TvqCustomDataFieldList::RemoveField(TvqCustomDataField* AField) {
  FFieldDestroyed = true;
  if (FDataController) FDataController->RemoveField(AField);
  auto it = std::find(FItems.begin(), FItems.end(), AField);
  if (it != FItems.end()) FItems.erase(it);
  AField->FFieldList = nullptr;
  Update();
}

void TvqCustomDataFieldList::Clear() {
  while (!FItems.empty()) {
    TvqCustomDataField* f = FItems.back();
    // A field made without its list in place (never the case here) would
    // not remove itself; take it out first so the loop always advances.
    if (f->FFieldList != this) FItems.pop_back();
    f->Free();
  }
}

void TvqCustomDataFieldList::RemoveNotification(TComponent* AComponent) {
  for (TvqCustomDataField* f : FItems) f->RemoveNotification(AComponent);
}

TvqCustomDataField* TvqCustomDataFieldList::FieldByItem(TObject* AItem) const {
  for (TvqCustomDataField* f : FItems)
    if (f->Item() == AItem) return f;
  return nullptr;
}

TvqCustomDataField* TvqCustomDataFieldList::Items(Integer AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) InvalidOperation(SvqItemIndexOutOfRange);
  return FItems[size_t(AIndex)];
}

// ---- unit routines --------------------------------------------------------------------------

Variant GetFieldValue(TField* AField) {
  if (AField->IsNull()) return Variant::Null();
  if (AField->DataType() == TFieldType::ftWideString) return Variant(AField->AsVariant().AsWideString());
  return AField->AsVariant();
}

TvqValueTypeClass GetValueTypeClassByFieldType(TFieldType ADataType) {
  switch (ADataType) {
    case TFieldType::ftString: return TvqStringValueType::ClassRef();
    case TFieldType::ftSmallint: return TvqSmallintValueType::ClassRef();
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: return TvqIntegerValueType::ClassRef();
    case TFieldType::ftWord: return TvqWordValueType::ClassRef();
    case TFieldType::ftBoolean: return TvqBooleanValueType::ClassRef();
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD: return TvqFloatValueType::ClassRef();
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return TvqDateTimeValueType::ClassRef();
    case TFieldType::ftWideString: return TvqWideStringValueType::ClassRef();
    case TFieldType::ftLargeint: return TvqLargeIntValueType::ClassRef();
    case TFieldType::ftFMTBcd: return TvqFMTBcdValueType::ClassRef();
    default: return TvqVariantValueType::ClassRef();
  }
}

TvqValueTypeClass GetValueTypeClassByField(TField* AField) {
  return AField ? GetValueTypeClassByFieldType(AField->DataType()) : TvqStringValueType::ClassRef();
}

bool IsFieldFormatted(TField* AField, bool ADefault) {
  if (!AField || AField->OnGetText || !AField->EditMask().empty()) return true;
  TFieldType t = AField->DataType();
  using enum TFieldType;
  if (t == ftBytes || t == ftVarBytes || (t >= ftBlob && t <= ftCursor) || (t >= ftADT && t <= ftDataSet) ||
      t == ftBoolean)
    return ADefault;
  if (auto* n = dynamic_cast<TNumericField*>(AField)) {
    if (!n->DisplayFormat().empty() || !n->EditFormat().empty()) return true;
    if (auto* fl = dynamic_cast<TFloatField*>(AField)) return fl->Currency();
    if (auto* b = dynamic_cast<TBCDField*>(AField)) return b->Currency();
    return false;
  }
  if (auto* d = dynamic_cast<TDateTimeField*>(AField)) return !d->DisplayFormat().empty();
  return false;
}

bool IsFieldTextOfValue(TField* AField, TvqValueTypeClass AValueType) {
  if (!AField || IsFieldFormatted(AField, true)) return false;
  // Only classes whose text is known to be the one the storage makes of
  // the value: a subclass may show its value in its own way.
  const std::type_info& c = typeid(*AField);
  if (c == typeid(TStringField)) return AValueType == TvqStringValueType::ClassRef();
  if (c == typeid(TIntegerField) || c == typeid(TAutoIncField))
    return AValueType == TvqIntegerValueType::ClassRef();
  if (c == typeid(TFloatField))
    return AValueType == TvqFloatValueType::ClassRef() && static_cast<TFloatField*>(AField)->Precision() == 15;
  return false;
}

bool IsSimpleCurrencyField(TField* AField) {
  if (!AField || AField->OnGetText) return false;
  if (auto* fl = dynamic_cast<TFloatField*>(AField)) return fl->Currency() && fl->DisplayFormat().empty();
  if (auto* b = dynamic_cast<TBCDField*>(AField)) return b->Currency() && b->DisplayFormat().empty();
  return false;
}

bool IsValueDefInternal(TvqValueDef* AValueDef) {
  auto* f = AValueDef ? dynamic_cast<TvqCustomDataField*>(AValueDef->LinkObject()) : nullptr;
  return f && f->IsValueDefInternal();
}

Integer PlainPictureDecimals(const String& AFormat) {
  Integer places = 0, decimals = -1;
  for (char c : AFormat) {
    if (c == '0' || c == '#') {
      ++places;
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else if (c != ',') {
      return -1;
    }
  }
  return places == 0 ? -1 : std::max<Integer>(decimals, 0);
}

// Summaries and sorts round every cell of a column: under a plain picture
// the rounding is done on the scaled binary value whenever the cell is
// clearly off a half (where the decimal expansion cannot change which way
// it goes), which gives FormatFloatValue's number without printing it.
Extended FormatFloatValueOf(const String& AFormat, Extended AValue, Integer AExpansionDigits) {
  return FormatFloatValueOf(AFormat, PlainPictureDecimals(AFormat), AValue, AExpansionDigits);
}

namespace {

constexpr long double kFieldPowers[] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L};
constexpr double kFieldDoublePowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The places a value is rounded to without printing it, -1 where it must
// be printed (no plain picture, too few digits of expansion, a value not
// finite).
Integer QuickRoundingPlaces(Integer APictureDecimals, Integer AExpansionDigits, bool AFinite) {
  const Integer decimals = AExpansionDigits >= 15 ? APictureDecimals : -1;
  return decimals >= 0 && decimals <= 9 && AFinite ? decimals : -1;
}

// Which way the value goes is decided in double arithmetic (a value's
// conversion and the product move a scaled value below 1e9 by less than
// 2e-7) and on an integer part taken without the long double floor: every
// cell of a summed column comes this way, several times. The decimal
// expansion of 15 or more digits moves a value below 1e9 by less than
// 5e-7 of the last place, so a value within 1e-6 of a half is left to the
// printing. False there; else the rounded magnitude in units of the last
// place.
bool QuickRoundedUnits(double AMagnitude, Integer ADecimals, int64_t& AUnits) {
  const double scaled = AMagnitude * kFieldDoublePowers[ADecimals];
  if (!(scaled < 1e9)) return false;
  const int64_t whole = int64_t(scaled);
  const double rest = scaled - double(whole);
  if (std::fabs(rest - 0.5) <= 1e-6) return false;
  AUnits = rest > 0.5 ? whole + 1 : whole;
  return true;
}

}  // namespace

Extended FormatFloatValueOf(const String& AFormat, Integer APictureDecimals, Extended AValue, Integer AExpansionDigits) {
  const Integer decimals = QuickRoundingPlaces(APictureDecimals, AExpansionDigits, std::isfinite(AValue));
  int64_t k = 0;
  if (decimals >= 0 && QuickRoundedUnits(std::fabs(double(AValue)), decimals, k)) {
    if (k == 0) return 0;
    const long double v = (long double)k / kFieldPowers[decimals];
    return AValue < 0 ? -v : v;
  }
  return FormatFloatValue(AFormat, AValue, AExpansionDigits);
}

// FormatFloatValueOf for a double wanted as a double: the same decision,
// taken without going through long double, which costs every summed cell
// an x87 round trip. The quotient is divided in double where that gives
// the double of the long double quotient: with at most 3 places the long
// double quotient can never fall on a midpoint between two doubles that
// the exact one is not on (it is within 2^-64 of the exact quotient, which
// is at least 2^-54/10^places away from any such midpoint).
static double FormatDoubleValueOf(const String& AFormat, Integer APictureDecimals, double AValue,
                                  Integer AExpansionDigits) {
  const Integer decimals = QuickRoundingPlaces(APictureDecimals, AExpansionDigits, std::isfinite(AValue));
  int64_t k = 0;
  if (decimals >= 0 && QuickRoundedUnits(std::fabs(AValue), decimals, k)) {
    if (k == 0) return 0;
    const double v = decimals <= 3 ? double(k) / kFieldDoublePowers[decimals]
                                   : double((long double)k / kFieldPowers[decimals]);
    return AValue < 0 ? -v : v;
  }
  return double(FormatFloatValue(AFormat, AValue, AExpansionDigits));
}

double RoundToDisplayFormat(double AValue, const String& ADisplayFormat) {
  return double(FormatFloatValueOf(ADisplayFormat, AValue, 15));
}

double TvqCustomDataField::RoundToDisplayFormat(double AValue) const {
  return FormatDoubleValueOf(FDisplayFormat, FDisplayDecimals, AValue, 15);
}

double TvqCustomDataField::RoundAsFormatted(double AValue) const {
  return FormatDoubleValueOf(FDisplayFormat, FDisplayDecimals, AValue, 18);
}

double RoundAsFormatted(double AValue, const String& ADisplayFormat) {
  return double(FormatFloatValueOf(ADisplayFormat, AValue, 18));
}

Integer CompareIntegers(Integer A, Integer B) { return A < B ? -1 : (A > B ? 1 : 0); }

double TimeOf(double ADateTime) { return ADateTime - std::trunc(ADateTime); }

void uvqDbHelperInitialize() {}
void uvqDbHelperFinalize() {}
