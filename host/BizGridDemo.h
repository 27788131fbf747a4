// The business grid over the host's own services: the export form's line
// grid declared on a TVmRkBandGrid, demo line rows, and an in-memory host
// database with its service objects for the login user. The render demos
// "bizgrid" and "bizgrid-menu" and the host's grid tests share them.
#pragma once

#include <memory>
#include <span>
#include <sstream>
#include <vector>

#include "bizgrid/rkgridsclass.h"
#include "host/HostDatabase.h"
#include "host/HostIntf.h"
#include "platform/db/ClientDataSet.h"
#include "taxexport/uPtypeDz.h"

// A host database with the demo rows and the service objects a plug-in
// form takes from the host, for one logged-in employee.
class TBizGridHost {
 public:
  // AFileUtf8 ":memory:" keeps the database in memory.
  explicit TBizGridHost(const std::string& AFileUtf8 = ":memory:", const String& ALoginEtypeID = "00001");
  ~TBizGridHost();
  // Logs in again (the services read the rights at creation).
  void Login(const String& AEtypeID);
  // Hands the host's objects to a grid.
  void Wire(TRkBandGrid* AGrid);
  THostDatabase& Db() { return FDb; }
  THostExistForm* Exist() const { return FExist.Get(); }

 private:
  THostDatabase FDb;
  std::ostringstream FOut;
  THostScreen FScreen{FOut};
  ComPtr<THostExistForm> FExist;
};

// One declared column of the line grid: the export form's own declaration.
using TDemoLineColumn = TPtypeDzColumn;
inline std::span<const TDemoLineColumn> DemoLineGridColumns() { return PtypeDzLineColumns(); }
// Declares the 32 columns on the grid and makes "gx" an editable check box.
void DeclareDemoLineGrid(TRkBandGrid* AGrid);
// ARows line rows: row i has billid i + 1, product "商品<i>", quantity
// i + 1, tax-inclusive price 10.5; rows in ATicked have gx 1; row 3 lacks
// "Gfsh" and row 4 "ssflbm".
TOwned<TClientDataSet> MakeDemoLineRows(Integer ARows, const std::vector<Integer>& ATicked = {});
// The export form's red: a line without buyer tax number or without tax
// classification code draws its text red.
// (the grid's OnAfterDrawCell).
TgaDrawColumnCellEvent DemoLineRedEvent();
// The module of the demo line grid; its layout puts "Spmc" first at 160.
constexpr Integer DemoLineModule = 9001;
// The control number of the demo line grid's related functions.
constexpr Integer DemoLineControlNo = 12;
// Stores that layout as the login user's, through a grid as a user would
// drag the column and its border.
void StoreDemoLineLayout(TBizGridHost& AHost);
