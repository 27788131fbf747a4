// Demo data of the host stand-in: the small in-memory data the render
// demos show, and the rows the schema steps put into a new database.
#pragma once

#include <vector>

#include "griddata/uvqMemDataset.h"

class THostDatabase;

// ID (1..ACount), Name (fruit names, repeating after ten) and Amount
// (0, 1.5, 3, ...), positioned on the first record.
TvqMemDataset* MakeFruitData(TComponent* AOwner, Integer ACount);

// One entry of the demo field table (BasicFieldInfo): every catalogue
// field 1..414 with a caption (unique in the table), the column name a
// master table or bill keeps it under ("" for the separators of the
// blocks), its value type and digits (TValueType, TDataTypes), width and
// alignment, and the default grid columns of each kind (display orders
// from 1).
struct TDemoField {
  Integer FieldID = 0;
  String Caption;
  String DatabaseName;
  Integer ValueType = 0;
  Integer Digital = 0;
  Integer Width = 80;
  Integer Alignment = 0;
  bool UserVisible = true;
  bool GridVisible = false;
  Integer DisplayOrder = 0;
  // "caption=value;..." of a choice field.
  String SelectData;
  Integer BasicTypeOther = 0;
  bool ExpressVisible = false;
  bool FixedField = true;
};
std::vector<TDemoField> DemoFieldTable();

// The login user of the demo: employee "00001".
constexpr const char* DemoLoginEtypeID = "00001";

// The demo rows of schema step 2: products in two class levels, units,
// employees, stores, the field table, layouts, user-defined kinds, rights,
// functions, menus, related functions and bill types.
void AddDemoServiceData(THostDatabase& db);
