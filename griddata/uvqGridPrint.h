// uvqGridPrint: flattens what data-bound grids show into a client dataset
// of string fields, the input of report printing and spreadsheet export.
//
// Each appended grid contributes a field list: one entry per printed
// column (caption, print field name, the column that fills it, a starting
// size). InitFieldNames merges the lists by field name into the dataset's
// fields, whose names are made unique and short enough for the dataset
// (under 32 bytes, never cutting a double-byte character);
// UpdateFieldColumns points every merged field at one grid's column before
// that grid's cells are filled. Cells are kept sparse, addressed by (field,
// record); every field that receives a cell is at least 255 bytes wide.
// SaveToCds creates the dataset once, with final sizes, and appends the
// records, each posted on its own so that a record without cells (a
// printed blank row) is kept.
//
// Guarantees: the three lists (names, field names, sizes) stay aligned
// entry by entry: an entry that yields no field records nothing.
//
// The grid side (walking a grid's rows, the print texts of its columns,
// building a grid's field list from its columns) lives with the grid.
#pragma once

#include <unordered_map>

#include <vector>

#include "foundation/ugdClasses.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Set.h"

class TgaPrintGrid;
class TgaPrintData;

enum class TgaPrintOption : uint8_t { poPrintRowNo, poPrintSummary, poPrintBlankRecord };
using TgaPrintOptions = Set<TgaPrintOption>;

// Splits a text at a one-byte delimiter, stepping over double-byte
// characters; quotes have no meaning. "a,,b" gives "a", "", "b"; a
// trailing delimiter gives no empty last token; an empty text no token.
class TgaStringSpliter : public TObject {
 public:
  TgaStringSpliter() = default;
  void SetText(const String& AText);
  bool NextToken(String& AToken);

 private:
  char FDelimeter = ',';
  char FQuoteChar = '"';
  size_t P = 0;
  size_t P1 = 0;
  String FText;
};

// Adds AName to AList as a name not yet in it (case-insensitive): AName
// itself for ANumber < 1, else AName followed by ANumber, counting up until
// free; cut so that name and number stay under 32 bytes. An empty AName
// becomes "列" followed by the column's collection index. False (nothing
// added) when AName is empty and there is no column.
bool AddFieldDef(TStrings* AList, const String& AName, TObject* AColumn, Integer ANumber);

// Per base name (compared case-insensitively), a run of numbers whose
// names are known to be taken in one list, so that the k-th twin of a name
// does not try its k - 1 predecessors again (2,000 columns on one field
// made the search cubic). Valid while the list only grows: a name once
// taken stays taken; clear it with the list.
class TgaTakenNumbers {
 public:
  // The first number worth trying for AName from ANumber on.
  Integer FirstToTry(const String& AName, Integer ANumber) const;
  // Every number from ANumber to AFound - 1 was taken and AFound is now.
  void Took(const String& AName, Integer ANumber, Integer AFound);
  void Clear() { FRuns.clear(); }

 private:
  struct TRun {
    Integer Start, Next;
  };
  std::unordered_map<String, TRun> FRuns;
};

// AddFieldDef over a list whose taken numbers are remembered in ATaken.
bool AddFieldDef(TStrings* AList, const String& AName, TObject* AColumn, Integer ANumber, TgaTakenNumbers& ATaken);

// The printed fields of one grid, entry by entry: caption (objects: the
// columns), print field name (unique within the grid; objects: the
// columns) and starting size.
class TgaGridPrintFieldList : public TObject {
 public:
  TgaGridPrintFieldList(TgaPrintData* APrintData, TgaPrintGrid* AGrid);
  ~TgaGridPrintFieldList() override;

  // One entry; the field name is made unique within this grid.
  void AddField(const String& ACaption, const String& AFieldName, TObject* AColumn, Integer ASize);
  // AName, or AName followed by ANumber, ANumber + 1, ..., whichever is
  // first not yet among the field names.
  void AddFieldName(const String& AName, TObject* AColumn, Integer ANumber);
  void Clear();

  TStrings* FieldDefs() const { return FFieldDefs; }
  TStrings* FieldNames() const { return FFieldNames; }
  Integer FieldDefsSize(Integer AIndex) const { return FFieldDefsSize.at(size_t(AIndex)); }
  TgaPrintGrid* Grid() const { return FGrid; }
  TgaPrintData* PrintData() const { return FPrintData; }

 private:
  TStrings* FFieldDefs;
  std::vector<Integer> FFieldDefsSize;
  TStrings* FFieldNames;
  TgaTakenNumbers FTakenNames;  // of FFieldNames
  TgaPrintGrid* FGrid;
  TgaPrintData* FPrintData;
};

class TgaPrintData : public TObject {
 public:
  // Appends AGrid's field list (also when AGrid is nil: its entries are
  // then added by hand).
  explicit TgaPrintData(TgaPrintGrid* AGrid);
  ~TgaPrintData() override;

  TgaGridPrintFieldList* AppendGrid(TgaPrintGrid* AGrid);

  // Merges the grid lists into the dataset's fields, by field name.
  void InitFieldNames();
  // Every merged field's column becomes AList's column of the same field
  // name, or nil.
  void UpdateFieldColumns(TgaGridPrintFieldList* AList);

  // Stores a copy of a non-empty text at (field, record) and widens the
  // field to hold it (at least 255 bytes); an empty text stores nothing.
  void SetCellsPrintText(Integer AFieldIndex, Integer ARecordNo, const String& AText);
  // The stored text, '' for an empty cell.
  String GetCellsPrintText(Integer AFieldIndex, Integer ARecordNo);
  void ClearCells();

  // Writes the fields and records into a dataset that has no fields yet.
  void SaveToCds(TClientDataSet* ADataSet);

  TStrings* FieldDefs() const { return FFieldDefs; }
  TStrings* FieldNames() const { return FFieldNames; }
  Integer FieldDefsSize(Integer AIndex) const { return FFieldDefsSize.at(size_t(AIndex)); }
  Integer GridCount() const { return Integer(FGridPrintFieldLists.size()); }
  TgaGridPrintFieldList* GridPrintFieldList(Integer AIndex) const { return FGridPrintFieldLists.at(size_t(AIndex)); }
  TgaPrintOptions PrintOptions() const { return FPrintOptions; }
  void SetPrintOptions(TgaPrintOptions AValue) { FPrintOptions = AValue; }
  // The records produced; SaveToCds writes this many.
  Integer RecordCount() const { return FRecordCount; }
  void SetRecordCount(Integer AValue) { FRecordCount = AValue; }

 private:
  TStrings* FFieldDefs;
  std::vector<Integer> FFieldDefsSize;
  TStrings* FFieldNames;
  std::vector<TgaGridPrintFieldList*> FGridPrintFieldLists;  // owned
  // The cell texts, per field the stored (record number, text) pairs in
  // record order. Records are written in order, so a cell is appended and
  // the export reads each field front to back; empty cells take no room.
  using TCellColumn = std::vector<std::pair<Integer, String>>;
  std::vector<TCellColumn> FPrintData;
  TgaPrintOptions FPrintOptions;
  Integer FRecordCount = 0;
};
