// Four dataset helpers used by the data controller, the data-bound grid,
// its in-place editor and the standard grid.
#pragma once

#include "platform/db/DB.h"

// The platform's default field class for the type descends from
// TIntegerField (smallint, integer, word, auto-increment).
bool IsIntegerFieldType(TFieldType t);
// ... descends from TNumericField (the integer types, float, currency, BCD,
// large integer, FMTBcd).
bool IsNumericFieldType(TFieldType t);
// False for nil; true when the dataset cannot modify or any field is read-only.
bool DatasetIsReadonly(TDataSet* ds);
// A date-time field given a double takes it as a date-time number; every
// other case assigns AsVariant.
void SetFieldValue(TField* field, const Variant& value);

// The dataset position saved around a reload of a data controller.
struct TvqDBDataSavePosInfo {
  String Bookmark;
  bool Bof = false;
  bool Eof = false;
  Integer ActiveRecord = 0;
};
