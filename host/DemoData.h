// Demo data of the host stand-in: the small in-memory data the render
// demos show, and the rows the schema steps put into a new database.
#pragma once

#include <vector>

#include "griddata/uvqMemDataset.h"
#include "platform/db/ClientDataSet.h"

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

// ---- the sales-analysis set ----------------------------------------------------

// The sales analysis of module 9101: 60 products in 12 classes of two
// levels (four classes "00005".."00008", each with two classes, the
// products under them), 8 units (level one, "O'Neil" among them), a
// fourth employee and three stores (北京, 上海, "50%"). The login user may
// not see the column "成本" of the module. The typeid fields of units,
// employees and stores are named "Btypeid", "Etypeid" and "Ktypeid" in that
// database's field table, so that one grid can show all four kinds.
constexpr Integer DemoSalesProductCount = 60;
constexpr Integer DemoSalesUnitCount = 8;
constexpr Integer DemoSalesEmployeeCount = 4;
constexpr Integer DemoSalesStoreCount = 3;
constexpr const char* DemoSalesWithheldCaption = "成本";
// The ids, in the order the rows use them.
String DemoSalesProductID(Integer AIndex);  // 0..59
String DemoSalesUnitID(Integer AIndex);     // 0..7
String DemoSalesEmployeeID(Integer AIndex); // 0..3
String DemoSalesStoreID(Integer AIndex);    // 0..2
// The master rows and the right above, into a database that has the
// service tables (adding them twice is an error of the database).
void AddDemoSalesData(THostDatabase& db);
// ARows sales lines (600 for the demo): Typeid (product), Btypeid, Etypeid, Ktypeid,
// BillDate ("yyyy-mm-dd", 2026-10-01 to 2026-12-31 in order), Vchtype (11
// or 45), Qty, Total, Cnt (an integer) and Cost. Every product, unit,
// employee and store has lines; the numbers are fixed by the line number.
TOwned<TClientDataSet> MakeDemoSalesRows(Integer ARows = 600);
