// The business grid's computed views over the host's services: module
// 9101, sales lines of the demo products (three class levels) over three
// months, with buyer, date, bill type, quantity, price and amount. The
// render demos "bizgrid-group", "bizgrid-merge", "bizgrid-tree",
// "bizgrid-month" and "levelselect" and the host's tests of grouping and
// merging share these builders.
#pragma once

#include <functional>

#include "host/BizGridDemo.h"

constexpr Integer DemoGroupModule = 9101;
// The demo's user without the grid right on "金额" in module 9101.
constexpr const char* DemoGroupLimitedEtypeID = "00003";

// The product typeids of the demo lines: three level-one products and
// three of class 00004 (two in 0000400001, one in 0000400002).
inline constexpr const char* DemoGroupProducts[] = {"00001",           "00002",           "00003",
                                                    "000040000100001", "000040000100002", "000040000200001"};

// Declares the columns of module 9101: hidden product typeid, full name,
// code, buyer, date, bill type, quantity, price, amount.
void DeclareDemoGroupGrid(TRkBandGrid* AGrid);
// ARows lines: line i sells product i mod 6 to one of four buyers, dated
// 2026-10-01 + 1.5 i days (three months for 60 lines), bill types 11, 45
// and 151 in turn, quantity 1 + i mod 4, price 2.5 + product index.
TOwned<TClientDataSet> MakeDemoGroupRows(Integer ARows = 60);
// Hands the host's objects to the grid, the bill-type names, date groups
// and favourites included.
void WireDemoGroupGrid(TBizGridHost& AHost, TRkBandGrid* AGrid);
// A shown form of 1200 x 700 holding, borderless at its top left, a
// TVmRkBandGrid of module 9101 wired to AHost, footer on, declared by
// ADeclare (by DeclareDemoGroupGrid without one) and bound to ARows. The
// caller owns the form; ARows must outlive its binding.
TForm* ShowDemoGroupGrid(TBizGridHost& AHost, TVmRkBandGrid*& AGrid,
                         const std::function<void(TVmRkBandGrid*)>& ADeclare, TClientDataSet* ARows);

// ---- input as a user gives it ----

// A click in the middle of a control of a shown form.
void ClickControl(TCustomForm* AForm, TControl* AControl);
// A right click inside AColumn's cell in the top row of AGrid on a shown
// form: the grid's menu for that column.
void RightClickTopCell(TCustomForm* AForm, TRkBandGrid* AGrid, TgaColumn* AColumn);

// ---- the sales analysis ----

// Declares the sales-analysis columns of module 9101 over MakeDemoSalesRows:
// hidden typeids of product, unit, employee and store with their full
// names, the product code, date, bill type, then the numbers 数量, 金额,
// 件数 and the withheld "成本".
void DeclareDemoSalesGrid(TRkBandGrid* AGrid);

// The demo form "销售分析": a TVmRkBandGrid of module 9101 over the sales
// lines, wired to its own host (the sales data added to the host's
// database; the services of IExistForm: rights, catalogue, master-data
// cache, bill types, date groups, favourites), menu options moFenBu,
// moFenZhu and moHeBing (no moExcel), the group summary on, the footer
// on, and print handlers for the distribution and the summary. The form
// owns everything; freeing it frees the host.
struct TDemoSalesForm {
  TForm* Form = nullptr;
  TVmRkBandGrid* Grid = nullptr;
  TBizGridHost* Host = nullptr;
  TClientDataSet* Rows = nullptr;
  // One line per print job the handlers printed: "<caption> <title>: <n> 行",
  // with " 打印失败" behind it when the printer failed the job.
  const std::vector<String>* PrintLog = nullptr;
};
TDemoSalesForm MakeDemoSalesForm(Integer AWidth = 0, Integer AHeight = 0, Integer ARows = 600);
