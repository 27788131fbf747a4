// The export form's line grid as the form declares it: 32 columns by
// catalogue number, the field name as caption and database name, the title
// the user sees as display caption; "gx" is the tick column.
#pragma once

#include <vector>

#include "bizgrid/rkgridsclass.h"
#include "taxexport/uPtypeDz.h"

using TLineColumn = TPtypeDzColumn;

inline std::span<const TLineColumn> LineGridColumns() { return PtypeDzLineColumns(); }

// Declares the line grid's columns and makes "gx" an editable check box.
inline TvqCustomStdColumn* DeclareLineGrid(TRkBandGrid* AGrid) {
  AGrid->ClearAllField();
  for (const TLineColumn& c : LineGridColumns())
    AGrid->AddField(c.Field, c.Name, c.Name, c.Width, c.Visible, c.Title, false);
  auto* gx = static_cast<TvqCustomStdColumn*>(AGrid->FindColumnByFieldName("gx"));
  if (gx) {
    gx->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
    gx->SetSelectCheckVisible(true);
    gx->SetReadOnly(false);
  }
  return gx;
}

#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Numbers.h"

// Line rows for the line grid: row i (from 0) has billid i + 1, product
// "商品<i>", quantity i + 1, price 10.5, tax-inclusive amount
// 10.5 * (i + 1); rows in ATicked have gx 1; row 3 lacks "Gfsh" and row 4
// "ssflbm".
inline TOwned<TClientDataSet> MakeLineData(Integer ARows, std::vector<Integer> ATicked = {}) {
  auto ds = MakeOwned<TClientDataSet>(nullptr);
  for (const TLineColumn& c : LineGridColumns()) {
    switch (c.Field) {
      case TFieldsList::flNInt:
        ds->FieldDefs().Add(c.Name, TFieldType::ftInteger, 0);
        break;
      case TFieldsList::flNMemo:
        ds->FieldDefs().Add(c.Name, TFieldType::ftString, 40);
        break;
      default:
        ds->FieldDefs().Add(c.Name, TFieldType::ftFloat, 0);
        break;
    }
  }
  ds->CreateDataSet();
  for (Integer i = 0; i < ARows; ++i) {
    ds->Append();
    const bool ticked = std::find(ATicked.begin(), ATicked.end(), i) != ATicked.end();
    ds->FieldByName("gx")->SetAsInteger(ticked ? 1 : 0);
    ds->FieldByName("billid")->SetAsInteger(i + 1);
    ds->FieldByName("billtype")->SetAsInteger(11);
    ds->FieldByName("Djh")->SetAsString("XS-" + IntToStr(1000 + i));
    ds->FieldByName("Spmc")->SetAsString("商品" + IntToStr(i));
    ds->FieldByName("Spbm")->SetAsString("P" + IntToStr(i));
    if (i != 3) ds->FieldByName("Gfsh")->SetAsString("91330100" + IntToStr(i));
    if (i != 4) ds->FieldByName("ssflbm")->SetAsString("10301");
    ds->FieldByName("Sl")->SetAsFloat(i + 1);
    ds->FieldByName("hsDj")->SetAsFloat(10.5);
    ds->FieldByName("hsJe")->SetAsFloat(10.5 * (i + 1));
    ds->FieldByName("totalmoney")->SetAsFloat(10.5 * (i + 1));
    ds->FieldByName("Slv")->SetAsFloat(13);
    ds->FieldByName("isout")->SetAsString(i % 2 ? "是" : "否");
    ds->Post();
  }
  ds->First();
  return ds;
}
