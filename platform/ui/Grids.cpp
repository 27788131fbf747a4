#include "platform/ui/Grids.h"

#include <algorithm>

#include "platform/ui/Graphics.h"

namespace {

constexpr const char* SGridIndexOutOfRange = "Grid index out of range";

[[noreturn]] void GridIndexError() { throw EInvalidGridOperation(SGridIndexOutOfRange); }

}  // namespace

// ---- TStringGridStrings ---------------------------------------------------

Integer TStringGridStrings::Count() const { return FGrid->ColCount(); }

const TStringGridStrings::TCell* TStringGridStrings::Find(Integer col) const {
  auto it = std::lower_bound(FCells.begin(), FCells.end(), col, [](const TCell& c, Integer v) { return c.Col < v; });
  return it != FCells.end() && it->Col == col ? &*it : nullptr;
}

TStringGridStrings::TCell* TStringGridStrings::Find(Integer col) {
  return const_cast<TCell*>(static_cast<const TStringGridStrings*>(this)->Find(col));
}

// Writes the text or the object of a cell; a cell left with neither is
// dropped, so the row keeps only what was filled.
void TStringGridStrings::Store(Integer col, const String* text, TObject* const* obj) {
  auto it = std::lower_bound(FCells.begin(), FCells.end(), col, [](const TCell& c, Integer v) { return c.Col < v; });
  if (it == FCells.end() || it->Col != col) {
    if ((!text || text->empty()) && (!obj || !*obj)) return;
    it = FCells.insert(it, TCell{col, String(), nullptr});
  }
  if (text) it->Text = *text;
  if (obj) it->Object = *obj;
  if (it->Text.empty() && !it->Object) FCells.erase(it);
}

String TStringGridStrings::Get(Integer index) const {
  const TCell* c = Find(index);
  return c ? c->Text : String();
}

void TStringGridStrings::Put(Integer index, const String& s) {
  if (index < 0) GridIndexError();
  Store(index, &s, nullptr);
  if (FGrid->HandleAllocated()) FGrid->Invalidate();
}

TObject* TStringGridStrings::GetObject(Integer index) const {
  const TCell* c = Find(index);
  return c ? c->Object : nullptr;
}

void TStringGridStrings::PutObject(Integer index, TObject* obj) {
  if (index < 0) GridIndexError();
  Store(index, nullptr, &obj);
}

Integer TStringGridStrings::Add(const String& s) {
  for (Integer i = 0; i < Count(); ++i)
    if (Get(i).empty()) {
      Put(i, s);
      return i;
    }
  return -1;
}

void TStringGridStrings::Insert(Integer, const String&) { GridIndexError(); }

void TStringGridStrings::Delete(Integer) { GridIndexError(); }

void TStringGridStrings::Clear() {
  FCells.clear();
  if (FGrid->HandleAllocated()) FGrid->Invalidate();
}

// ---- TStringGrid ----------------------------------------------------------

TStringGrid::TStringGrid(TComponent* owner) : TCustomControl(owner) {
  FWidth = 320;
  FHeight = 120;
  FControlStyle = TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csOpaque,
                                TControlStyleItem::csDoubleClicks};
  SetColor(clWindow);
}

TStringGrid::~TStringGrid() = default;

void TStringGrid::SetColCount(Integer v) {
  if (v < 1) v = 1;
  FColCount = v;
  if (FFixedCols >= v) FFixedCols = v - 1;
  Invalidate();
}

void TStringGrid::SetRowCount(Integer v) {
  if (v < 1) v = 1;
  FRowCount = v;
  if (FFixedRows >= v) FFixedRows = v - 1;
  if (Integer(FRows.size()) > v) FRows.resize(size_t(v));
  Invalidate();
}

void TStringGrid::SetFixedCols(Integer v) {
  if (v < 0 || v >= FColCount) throw EInvalidGridOperation("Fixed column count must be less than column count");
  FFixedCols = v;
  Invalidate();
}

void TStringGrid::SetFixedRows(Integer v) {
  if (v < 0 || v >= FRowCount) throw EInvalidGridOperation("Fixed row count must be less than row count");
  FFixedRows = v;
  Invalidate();
}

void TStringGrid::SetDefaultColWidth(Integer v) {
  FDefaultColWidth = std::max<Integer>(v, 0);
  Invalidate();
}

void TStringGrid::SetDefaultRowHeight(Integer v) {
  FDefaultRowHeight = std::max<Integer>(v, 0);
  Invalidate();
}

TStringGridStrings* TStringGrid::ExistingRow(Integer ARow) const {
  return ARow >= 0 && ARow < Integer(FRows.size()) ? FRows[size_t(ARow)].get() : nullptr;
}

TStringGridStrings* TStringGrid::EnsureRow(Integer ARow) {
  if (ARow < 0) GridIndexError();
  if (ARow >= Integer(FRows.size())) FRows.resize(size_t(ARow) + 1);
  auto& row = FRows[size_t(ARow)];
  if (!row) row = std::make_unique<TStringGridStrings>(this, ARow);
  return row.get();
}

String TStringGrid::Cells(Integer ACol, Integer ARow) const {
  TStringGridStrings* row = ExistingRow(ARow);
  return row ? row->Get(ACol) : String();
}

void TStringGrid::SetCells(Integer ACol, Integer ARow, const String& AText) {
  if (ACol < 0) GridIndexError();
  if (AText.empty() && !ExistingRow(ARow)) return;
  EnsureRow(ARow)->Put(ACol, AText);
}

TObject* TStringGrid::Objects(Integer ACol, Integer ARow) const {
  TStringGridStrings* row = ExistingRow(ARow);
  return row ? row->GetObject(ACol) : nullptr;
}

void TStringGrid::SetObjects(Integer ACol, Integer ARow, TObject* AObject) {
  if (ACol < 0) GridIndexError();
  EnsureRow(ARow)->PutObject(ACol, AObject);
}

TStrings* TStringGrid::Rows(Integer ARow) { return EnsureRow(ARow); }

void TStringGrid::Paint() {
  TCanvas* c = Canvas();
  TRect client = ClientRect();
  Integer cw = std::max<Integer>(FDefaultColWidth, 1), rh = std::max<Integer>(FDefaultRowHeight, 1);
  // Only the cells that fit the client area are visited, whatever the row count.
  Integer lastCol = std::min<Integer>(FColCount, client.Right / (cw + 1) + 1);
  Integer lastRow = std::min<Integer>(FRowCount, client.Bottom / (rh + 1) + 1);
  c->Brush()->SetColor(Color());
  c->FillRect(client);
  c->Pen()->SetColor(clSilver);
  for (Integer r = 0; r < lastRow; ++r) {
    for (Integer col = 0; col < lastCol; ++col) {
      TRect cell{col * (cw + 1), r * (rh + 1), col * (cw + 1) + cw, r * (rh + 1) + rh};
      bool fixed = r < FFixedRows || col < FFixedCols;
      c->Brush()->SetColor(fixed ? clBtnFace : Color());
      c->TextRect(cell, cell.Left + 2, cell.Top + 2, Cells(col, r));
      c->MoveTo(cell.Right, cell.Top);
      c->LineTo(cell.Right, cell.Bottom + 1);
      c->MoveTo(cell.Left, cell.Bottom);
      c->LineTo(cell.Right + 1, cell.Bottom);
    }
  }
}

void PlatformGridsInitialize() { RegisterMetaClass<TStringGrid, TCustomControl>("TStringGrid"); }
