// The business grid's computed views over the host's services: module
// 9101, sales lines of the demo products (three class levels) over three
// months, with buyer, date, bill type, quantity, price and amount. The
// render demos "bizgrid-group", "bizgrid-merge", "bizgrid-tree",
// "bizgrid-month" and "levelselect" and the host's tests of grouping and
// merging share these builders.
#pragma once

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
