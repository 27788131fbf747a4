// TStringGrid: a grid of text cells, as the master-data cache and the
// dataset viewer use it.
//
// Reproduced: Cells[ACol, ARow] readable and writable at any position
// (a cell never written reads ""), Rows[ARow] as a TStrings of ColCount
// lines that reads and writes the row's cells, ColCount and RowCount with
// the original's defaults (5 and 5, one fixed column and row), ScrollBars.
// Storage is sparse: a row exists only once it is written or asked for by
// Rows, and it keeps only its non-empty cells, packed into one block of
// its own, so a wide grid of few filled cells per row costs what the
// filled cells' texts cost (a grid of a hundred thousand cached records
// holds a few hundred bytes a row). Shrinking RowCount drops
// the rows beyond it. Painting is plain: fixed cells in the button face,
// the others in the grid's colour, grid lines, each cell's text at 2, 2
// inside it; only the visible cells are drawn.
// Selection and editing as the business dialogs use them: one current
// cell (Col, Row) that a click or the arrow keys move, each move asked of
// OnSelectCell first; per-column widths (ColWidths); FixedColor for the
// fixed cells; vertical scrolling that keeps the current row in view and
// reports a new TopRow through OnTopLeftChanged; and, while editing is on,
// an in-place edit over the current cell, opened by a typed character, F2
// or a click on the current cell. Characters go through OnKeyPress first
// (also those typed into the in-place edit), which may drop them. What the
// edit holds is the cell's text at once; moving to another cell, Enter or
// Escape close it.
// Left out: range selection, horizontal scrolling, column and row sizing.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/classes/StringList.h"
#include "platform/ui/Controls.h"

KELO_EXCEPTION(EInvalidGridOperation, Exception);

class TStringGrid;
class TEdit;

using TSelectCellEvent = Delegate<void(TObject* Sender, Integer ACol, Integer ARow, bool& CanSelect)>;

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
  Integer FilledCount() const;
  // A cell's text without a copy; valid until the row changes.
  std::string_view CellView(Integer index) const;
  // Room for that many more cells and text bytes, so that a row filled
  // cell by cell in column order is allocated once.
  void Reserve(size_t cells, size_t textBytes);

 private:
  friend class TStringGrid;
  // Packed cells, ascending by column: column (4 bytes), text length (4
  // bytes), the text.
  static constexpr size_t kCellHead = 8;
  bool FindCell(Integer col, size_t& at, bool& found) const;
  void SetText(Integer col, std::string_view text);
  void SetObject(Integer col, TObject* obj);

  TStringGrid* FGrid;
  Integer FRow;
  uint32_t FUsed = 0;
  uint32_t FCap = 0;
  Integer FLastCol = -1;  // column of the last cell (while there is one)
  std::unique_ptr<char[]> FPacked;
  // Objects by column, for the few grids that attach them.
  std::unique_ptr<std::vector<std::pair<Integer, TObject*>>> FObjects;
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

  TColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(TColor v);
  Integer ColWidths(Integer ACol) const;
  void SetColWidths(Integer ACol, Integer AWidth);
  // The in-place editing option.
  bool Editing() const { return FEditing; }
  void SetEditing(bool v);
  Integer Col() const { return FCol; }
  void SetCol(Integer v) { FocusCell(v, FRow); }
  Integer Row() const { return FRow; }
  void SetRow(Integer v) { FocusCell(FCol, v); }
  Integer TopRow() const { return FTopRow; }
  void SetTopRow(Integer v);
  // Data rows that fit wholly below the fixed rows (at least 1).
  Integer VisibleRowCount() const;
  // The cell's client rectangle; empty when the cell is scrolled away.
  TRect CellRect(Integer ACol, Integer ARow) const;
  // The cell at a client point: false when the point is on no cell.
  bool MouseToCell(Integer X, Integer Y, Integer& ACol, Integer& ARow) const;
  bool EditorMode() const;
  void SetEditorMode(bool v);
  TEdit* InplaceEditor() const { return FEditor; }

  TSelectCellEvent OnSelectCell;
  TNotifyEvent OnTopLeftChanged;

  bool TakesFocusOnClick() const override { return true; }
  void Dispatch(TMessage& message) override;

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
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;

 private:
  friend class TStringGridStrings;
  TStringGridStrings* EnsureRow(Integer ARow);
  // Moves the current cell when OnSelectCell allows it; false otherwise.
  bool FocusCell(Integer ACol, Integer ARow);
  void ShowEditor(const String* AFirstChar);
  void HideEditor();
  void EditorChange(TObject* Sender);
  void EditorKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void EditorKeyPress(TObject* Sender, char& Key);
  Integer ColLeft(Integer ACol) const;

  Integer FColCount = 5;
  Integer FRowCount = 5;
  Integer FFixedCols = 1;
  Integer FFixedRows = 1;
  Integer FDefaultColWidth = 64;
  Integer FDefaultRowHeight = 24;
  TScrollStyle FScrollBars = TScrollStyle::ssBoth;
  TColor FFixedColor = clBtnFace;
  std::vector<Integer> FColWidths;  // by column; missing: the default width
  bool FEditing = false;
  Integer FCol = 1;
  Integer FRow = 1;
  Integer FTopRow = 1;
  TEdit* FEditor = nullptr;  // owned by the grid, made on first use
  Integer FEditCol = -1, FEditRow = -1;
  std::vector<std::unique_ptr<TStringGridStrings>> FRows;  // by row; null until made
};

void PlatformGridsInitialize();
