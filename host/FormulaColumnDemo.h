// The business grid's user columns over the host's services: the grouping
// demo's product lines (module 9101) with formula columns added through
// the grid's command and the formula dialog's input. The render demo
// "bizgrid-formula" and the host's formula-column tests share them.
#pragma once

#include "host/BizGridGroupDemo.h"

class TModalDriver;

// A shown-ready form with the grid of module 9101 for the login AEtypeID,
// bound to ARows demo lines; the host and the rows live with the form.
TForm* MakeFormulaGridForm(const String& ACaption, Integer AWidth, Integer AHeight, TVmRkBandGrid*& AGrid,
                           const String& AEtypeID = "00001", Integer ARows = 60);
// "增加显示字段(&A)" on AColumn, the formula item, the name and the formula
// typed into the dialog, then "确定".
void AddDemoFormula(TVmRkBandGrid* AGrid, TgaColumn* AColumn, const String& AName, const String& AFormula);

// The "bizgrid-formula" demo form.
TCustomForm* MakeFormulaColumnDemo(Integer AWidth, Integer AHeight);
void RegisterFormulaColumnDemo();
