/*
 * Implements a value-type descriptor that announces its changes, a table of captions and values
 * for choices, and mappings from value types to dataset and filter field kinds. Add stores the
 * value, the caption cell and, in quick mode, an entry in an index keyed by the integer value.
 * GetCaptionByValue goes through that index, or through a linear scan outside quick mode, to the
 * row whose caption it reads. Quick mode must be on before the first Add, as rows added earlier
 * are not indexed.
 */
#include "foundation/rkTypeDefine.h"

#include <algorithm>

#include "platform/rtl/VariantOps.h"

namespace {

// The original's "=" on variants (the platform's VarSameValue: Null equals
// Null, texts exactly, numbers by value); values that cannot be compared
// are not equal.
bool ItemValueEquals(const Variant& a, const Variant& b) {
  // A comparison that raises EVariantError is caught here, so that one incomparable item does not
  // end a scan of the table.
  try {
    return VarSameValue(a, b);
  } catch (const EVariantError&) {
    return false;
  }
}

}  // namespace

// ---- TDataTypes --------------------------------------------------------------

void TDataTypes::SetValueType(TValueType v) {
  FValueType = v;
  Changed(TDatatypesField::dfValuetype);
}

void TDataTypes::SetDigital(Integer v) {
  FDigital = std::clamp(v, 0, 10);
  Changed(TDatatypesField::dfDigital);
}

void TDataTypes::SetMaxValue(Extended v) {
  FMaxValue = v;
  Changed(TDatatypesField::dfMaxValue);
}

void TDataTypes::SetMinValue(Extended v) {
  FMinValue = v;
  Changed(TDatatypesField::dfMinValue);
}

void TDataTypes::SetLength(Integer v) {
  FLength = v;
  Changed(TDatatypesField::dfLength);
}

void TDataTypes::SetPositive(bool v) {
  FPositive = v;
  Changed(TDatatypesField::dfValuetype);
}

// Each setter notifies the target's listener, so with one attached a copy raises six
// notifications, and the early ones see a target only partly copied.
void CopyDatatypes(TDataTypes* source, TDataTypes* target) {
  target->SetValueType(source->ValueType());
  target->SetDigital(source->Digital());
  target->SetMaxValue(source->MaxValue());
  target->SetMinValue(source->MinValue());
  target->SetLength(source->Length());
  target->SetPositive(source->Positive());
}

// ---- TSelectDataClass --------------------------------------------------------------

TSelectDataClass::TSelectDataClass(TComponent* owner) : TComponent(owner), FValue(10) {}

void TSelectDataClass::AfterConstruction() {
  TComponent::AfterConstruction();
  // InitData is virtual and so runs here, not in the constructor, where a descendant's override
  // would not be reached yet.
  InitData();
}

void TSelectDataClass::Add(const String& caption, const Variant& value) {
  Integer index = FItemCount++;
  // The eleventh item finds 10 slots and grows the table to 15.
  if (Integer(FValue.size()) < FItemCount) FValue.resize(FValue.size() + 5);
  FValue[size_t(index)] = value;
  SetCells(FCaptionCol, index, caption);
  if (!QuickMode()) return;
  Integer key = value.AsInteger();
  if (key < 0) throw ERangeError("Range check error");
  // Gaps are filled with FNotSetTag: a first key of 7 makes eight entries, with 0 to 6 marked
  // unset. A repeated key points to the newest row, whereas GetIndexByValue finds the oldest.
  if (Integer(FQuickInteger.size()) <= key) FQuickInteger.resize(size_t(key) + 1, FNotSetTag);
  FQuickInteger[size_t(key)] = index;
}

Integer TSelectDataClass::GetIndexByValue(const Variant& value) const {
  for (Integer i = 0; i < FItemCount; ++i)
    if (ItemValueEquals(FValue[size_t(i)], value)) return i;
  return -1;
}

Variant TSelectDataClass::GetValue(Integer index) const {
  if (index < 0 || index >= Integer(FValue.size())) throw ERangeError("Range check error");
  return FValue[size_t(index)];
}

String TSelectDataClass::GetCaption(Integer index) const { return Cells(FCaptionCol, index); }

String TSelectDataClass::GetCaptionByValue(const Variant& value) const {
  // Null gets an empty caption even if an item holds Null.
  if (value.IsNull()) return String();
  if (QuickMode()) {
    Integer key = 0;
    try {
      key = value.AsInteger();
    } catch (const Exception&) {
      // A value that does not convert to an integer counts as unknown.
      return String();
    }
    if (key < 0 || key >= Integer(FQuickInteger.size())) return String();
    Integer row = FQuickInteger[size_t(key)];
    return row == FNotSetTag ? String() : GetCaption(row);
  }
  Integer i = GetIndexByValue(value);
  return i < 0 ? String() : GetCaption(i);
}

String TSelectDataClass::Cells(Integer col, Integer row) const {
  if (col < 0 || row < 0 || row >= Integer(FGrid.size())) return String();
  const auto& r = FGrid[size_t(row)];
  return col < Integer(r.size()) ? r[size_t(col)] : String();
}

void TSelectDataClass::SetCells(Integer col, Integer row, const String& text) {
  // The grid has five columns; a cell outside it is not written (the
  // original swallowed that failure).
  if (col < 0 || col >= 5 || row < 0) return;
  // Rows appear on demand, so writing row 3 of an empty grid also creates blank rows 0 to 2.
  if (Integer(FGrid.size()) <= row) FGrid.resize(size_t(row) + 1, std::vector<String>(5));
  FGrid[size_t(row)][size_t(col)] = text;
}

void rkTypeDefineInitialize() { RegisterMetaClass<TSelectDataClass, TComponent>("TSelectDataClass"); }

TFieldType GetDbFieldType(TValueType valueType) {
  switch (valueType) {
    case TValueType::vtDouble: case TValueType::vtDoubleNoTotal: return TFieldType::ftFloat;
    case TValueType::vtInteger: return TFieldType::ftInteger;
    case TValueType::vtDate: return TFieldType::ftDate;
    case TValueType::vtTime: return TFieldType::ftTime;
    default: return TFieldType::ftString;
  }
}

TgaFilterFieldType GetDBFilterType(TValueType valueType) {
  switch (valueType) {
    case TValueType::vtDouble: case TValueType::vtInteger: case TValueType::vtDoubleNoTotal:
      return TgaFilterFieldType::fdNumeric;
    case TValueType::vtDate: case TValueType::vtTime: return TgaFilterFieldType::fdDatetime;
    default: return TgaFilterFieldType::fdText;
  }
}
