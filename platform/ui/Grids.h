// TStringGrid: a grid of text cells, as the master-data cache and the
// dataset viewer use it.
//
// Reproduced: Cells[ACol, ARow] readable and writable at any position
// (a cell never written reads ""), Rows[ARow] as a TStrings of ColCount
// lines that reads and writes the row's cells, ColCount and RowCount with
// the original's defaults (5 and 5, one fixed column and row), ScrollBars.
// Storage is sparse: a row exists only once it is written or asked for by
// Rows, and it keeps only its non-empty cells, so a wide grid of few filled
// cells per row costs what the filled cells cost. Shrinking RowCount drops
// the rows beyond it. Painting is plain: fixed cells in the button face,
// the others in the grid's colour, grid lines, each cell's text at 2, 2
// inside it; only the visible cells are drawn.
// Left out: editing, selection, scrolling, column and row sizing.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/StringList.h"
#include "platform/ui/Controls.h"

KELO_EXCEPTION(EInvalidGridOperation, Exception);

class TStringGrid;

// One row of a string grid; its lines are the row's cells 0..ColCount-1.
class TStringGridStrings : public TStrings {
 public:
  TStringGridStrings(TStringGrid* grid, Integer row) : FGrid(grid), FRow(row) {}

  Integer Count() const override;
  String Get(Integer index) const override;
  void Put(Integer index, const String& s) override;
  TObject* GetObject(Integer index) const override;
  void PutObject(Integer index, TObject* obj) override;
  // Fills the first empty cell; -1 when the row has none.
  Integer Add(const String& s) override;
  // A row has as many cells as the grid has columns: lines cannot be
  // inserted or deleted ("Grid index out of range").
  void Insert(Integer index, const String& s) override;
  void Delete(Integer index) override;
  // Empties every cell of the row.
  void Clear() override;

  // The cells that hold text (or an object).
  Integer FilledCount() const { return Integer(FCells.size()); }

 private:
  friend class TStringGrid;
  struct TCell {
    Integer Col;
    String Text;
    TObject* Object;
  };
  const TCell* Find(Integer col) const;
  TCell* Find(Integer col);
  void Store(Integer col, const String* text, TObject* const* obj);

  TStringGrid* FGrid;
  Integer FRow;
  std::vector<TCell> FCells;  // ascending Col
};

class TStringGrid : public TCustomControl {
 public:
  explicit TStringGrid(TComponent* owner);
  ~TStringGrid() override;

  Integer ColCount() const { return FColCount; }
  void SetColCount(Integer v);
  Integer RowCount() const { return FRowCount; }
  // Rows at RowCount and beyond are dropped.
  void SetRowCount(Integer v);
  Integer FixedCols() const { return FFixedCols; }
  void SetFixedCols(Integer v);
  Integer FixedRows() const { return FFixedRows; }
  void SetFixedRows(Integer v);
  Integer DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(Integer v);
  Integer DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(Integer v);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle v) { FScrollBars = v; }

  String Cells(Integer ACol, Integer ARow) const;
  void SetCells(Integer ACol, Integer ARow, const String& AText);
  TObject* Objects(Integer ACol, Integer ARow) const;
  void SetObjects(Integer ACol, Integer ARow, TObject* AObject);
  // The row's cells as lines; made on first use ("Grid index out of range"
  // for a negative row).
  TStrings* Rows(Integer ARow);
  // The row when it exists, else null; makes nothing.
  TStringGridStrings* ExistingRow(Integer ARow) const;

 protected:
  void Paint() override;

 private:
  friend class TStringGridStrings;
  TStringGridStrings* EnsureRow(Integer ARow);

  Integer FColCount = 5;
  Integer FRowCount = 5;
  Integer FFixedCols = 1;
  Integer FFixedRows = 1;
  Integer FDefaultColWidth = 64;
  Integer FDefaultRowHeight = 24;
  TScrollStyle FScrollBars = TScrollStyle::ssBoth;
  std::vector<std::unique_ptr<TStringGridStrings>> FRows;  // by row; null until made
};

void PlatformGridsInitialize();
