/*
 * Turns a data controller's cells into values that callers read through reference-counted value
 * fields. A field asks its reader for the value or text at a position, and the reader checks the
 * item's class and passes the request to its controller. The current position lives in the reader,
 * so the fields that follow it move together when it moves. Each PushPosition needs a matching
 * PopPosition, or the outer position is not restored.
 */
#include "griddata/uvqDbGridsView.h"

namespace {

// The default factory, used when a reader is constructed without a field class.
TgaValueField* MakeValueField(const ComPtr<IgaValueReader>& AReader, TObject* AItem) {
  return Create<TgaValueField>(AReader, AItem);
}

template <class F>
F* AsField(TObject* AItem) {
  // A null item also yields null here, so it raises the same exception as an item of the wrong
  // class.
  auto* field = dynamic_cast<F*>(AItem);
  if (!field) throw EInvalidCast("Invalid class typecast");
  return field;
}
TvqCustomDataField* AsDataField(TObject* AItem) { return AsField<TvqCustomDataField>(AItem); }

ComPtr<IgaValueField> NewValueField(TgaValueFieldClass AFieldClass, IgaValueReader* AReader, TObject* AItem) {
  // The field is handed a counted reference to the reader, which keeps the reader alive while the
  // field exists.
  return ComPtr<IgaValueField>(AFieldClass(ComPtr<IgaValueReader>(AReader), AItem));
}

}  // namespace

// ---- position stack ----------------------------------------------------------------------------

void TgaPositionStack::Push(Integer APosition) {
  // Saves the old position before overwriting it: at 2, Push(5) stores 2 and moves to 5.
  FPositionList.push_back(Position);
  Position = APosition;
}

Integer TgaPositionStack::Pop() {
  if (FPositionList.empty()) throw Exception("不正确的PopPosition调用");
  // Returns the position being left, not the one restored: after that Push(5), Pop returns 5 and
  // Position is 2 again.
  const Integer result = Position;
  Position = FPositionList.back();
  FPositionList.pop_back();
  return result;
}

// ---- row reader --------------------------------------------------------------------------------

TgaDataRowValueReader::TgaDataRowValueReader(TvqDbDataController* ADataController, TgaValueFieldClass AFieldClass)
    : FDataController(ADataController), FFieldClass(AFieldClass ? AFieldClass : &MakeValueField) {}

bool TgaDataRowValueReader::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IgaValueReader>(this, iid, obj) || Offer<IgaDataValueReader>(this, iid, obj) ||
         TInterfacedObject::GetInterface(iid, obj);
}

String TgaDataRowValueReader::GetText(Integer APosition, TObject* AItem) {
  return FDataController->GetCellText(AsDataField(AItem), APosition);
}

Variant TgaDataRowValueReader::GetValue(Integer APosition, TObject* AItem) {
  // The grid's controller reads a dataset-bound field's cell.
  return FDataController->GetCellValue(AsField<TvqDbDataField>(AItem), APosition);
}

ComPtr<IgaValueField> TgaDataRowValueReader::GetValueField(TObject* AItem) {
  return NewValueField(FFieldClass, this, AItem);
}

bool TgaDataRowValueReader::Bof() { return FDataController->GetRowCount() == 0 || FPosition.Position == 0; }

bool TgaDataRowValueReader::Eof() {
  const Integer count = FDataController->GetRowCount();
  // The end lies one past the last row: with 3 rows, position 2 is still a row and Next to 3 ends
  // the walk.
  return count == 0 || FPosition.Position >= count;
}

// With no rows this sets -1; Bof and Eof still both answer true because they test the row count.
void TgaDataRowValueReader::Last() { FPosition.Position = FDataController->GetRowCount() - 1; }

// ---- record reader -----------------------------------------------------------------------------

TgaDataRecordValueReader::TgaDataRecordValueReader(TvqCustomDataController* ADataController,
                                                   TgaValueFieldClass AFieldClass)
    : FDataController(ADataController), FFieldClass(AFieldClass ? AFieldClass : &MakeValueField) {}

bool TgaDataRecordValueReader::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IgaValueReader>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

void TgaDataRecordValueReader::CheckPosition(Integer APosition) {
  // The values are read unchecked below, where a position outside the
  // records would address no buffer.
  if (APosition < 0 || APosition >= FDataController->GetRecordCount()) InvalidOperation(SvqRecordIndexOutOfRange);
}

String TgaDataRecordValueReader::GetText(Integer APosition, TObject* AItem) {
  TvqCustomDataField* field = AsDataField(AItem);
  // The footer is answered before the range check, using the summary kind currently set on the
  // field.
  if (APosition == -1) return field->GetFootSummaryText(field->SummaryKind());
  CheckPosition(APosition);
  return FDataController->GetInternalDisplayText(APosition, field);
}

Variant TgaDataRecordValueReader::GetValue(Integer APosition, TObject* AItem) {
  TvqCustomDataField* field = AsDataField(AItem);
  if (APosition == -1) return field->GetFooterSummaryValue(field->SummaryKind());
  CheckPosition(APosition);
  return FDataController->GetInternalValue(APosition, field);
}

ComPtr<IgaValueField> TgaDataRecordValueReader::GetValueField(TObject* AItem) {
  return NewValueField(FFieldClass, this, AItem);
}

// ---- value field -------------------------------------------------------------------------------

bool TgaValueField::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IgaValueField>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

// Resolved again on every read, so a following field sees each move of the reader. After
// SetPosition(7) it stays on 7 wherever the reader goes; setting MaxInt makes it follow again.
Integer TgaValueField::GetPosition() { return FPos == CFollowReader ? FReader->GetPosition() : FPos; }

Variant TgaValueField::GetValue() { return FReader->GetValue(GetPosition(), FItem); }
String TgaValueField::GetDisplayText() { return FReader->GetText(GetPosition(), FItem); }

bool TgaValueField::AsBoolean() {
  const Variant v = GetValue();
  // Null counts as false instead of being converted.
  return v.IsNull() ? false : v.AsBoolean();
}
double TgaValueField::AsDatetime() { return GetValue().AsDateTime(); }
double TgaValueField::AsFloat() { return GetValue().AsDouble(); }
String TgaValueField::AsString() { return VarToStr(GetValue()); }

Integer TgaValueField::AsInteger() {
  // Read outside the try, so a bad position or item class still raises; only a failed conversion
  // becomes 0.
  const Variant v = GetValue();
  try {
    return v.AsInteger();
  } catch (const Exception&) {
    return 0;
  }
}
