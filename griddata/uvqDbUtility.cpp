// Dataset helpers; see uvqDbUtility.h.
#include "griddata/uvqDbUtility.h"

using enum TFieldType;

bool IsIntegerFieldType(TFieldType t) {
  // ftLargeint is left out here, so a large integer field counts as numeric but not as integer.
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc;
}

bool IsNumericFieldType(TFieldType t) {
  return IsIntegerFieldType(t) || t == ftFloat || t == ftCurrency || t == ftBCD || t == ftLargeint || t == ftFMTBcd;
}

bool DatasetIsReadonly(TDataSet* ds) {
  if (!ds) return false;
  if (!ds->CanModify()) return true;
  for (TField* f : ds->Fields().Items())
    if (f->ReadOnly()) return true;
  return false;
}

void SetFieldValue(TField* field, const Variant& value) {
  // Only an exact varDouble takes this path; an integer, text or null value for a date-time field
  // goes through SetAsVariant.
  if (field->DataType() == ftDateTime && VarType(value) == varDouble)
    field->SetAsDateTime(value.AsDouble());
  else
    field->SetAsVariant(value);
}
