// rkHelper: the descriptor of a grouping, merge or distribution field
// (TBSRecord) with its three routines, two tests on grid column
// definitions, the list-joining routine, the dataset viewer of the test
// panel and the two resets of a column definition.
#pragma once

#include "bizcontrols/rkGTypeDefine.h"

class TDataSet;
class TStringGrid;

struct TBSRecord {
  Integer Index = -1;  // -1: none
  TFieldsList FieldList = TFieldsList::flNull;
  TFieldsList ShowField = TFieldsList::flNull;
  TBasicType BasicType = TBasicType::btNo;
  TBasicType BasicOtherType = TBasicType::btNo;
  TFieldsList OtherIDField = TFieldsList::flNull;
  bool UseRec = false;
  bool UseRecOrig = false;
};

void SetBSType(TBSRecord& ABSRecord, Integer AIndex, TFieldsList AFieldList, TBasicType ABasicType,
               TBasicType ABasicOtherType, TFieldsList AOtherIDField, bool AUseRec, TFieldsList AShowField,
               bool AUseRecOrig);
void CopyBSType(TBSRecord& ADest, const TBSRecord& ASource);
// Index -1, every field flNull, both kinds btNo, both flags false.
void iniBSType(TBSRecord& ABSRecord);

// The definition's grid column belongs to a band.
bool isChildCol(const TGridFieldType& AField);
// The definition's grid column is a band (it has child columns).
bool isParentCol(const TGridFieldType& AField);

// An empty source becomes the addition; otherwise the separator and the
// addition are appended (also an empty addition).
void MakeStrSpeByChar(String& ASource, const String& AAddition, char ASeparator = ',');

// The dataset into the grid: row 0 the field names from column 1 on, then
// one row per record with its number (from 1) in column 0 and each field's
// text (Null as "").
void ShowDataToGrid(TDataSet* ADataSet, TStringGrid* AGrid);

// Resets every member of a column definition but ExpressVisible (width
// 100, no column, tag ctOther).
void iniVchFieldList(TGridFieldType& AField);
// The same, keeping the passive-expression and rights members
// (CanSetPassiveExpr, NotInPassiveCol, PassiveCalcExpr, HaveNoRightOf,
// ForBasicSelect): the column model reads a column back with it.
void iniVchFieldListKeeping(TGridFieldType& AField);
