/*
 * Implements a string grid control whose rows are created on first write and keep their texts
 * packed in one buffer each. Cells and SetCells go through ExistingRow or EnsureRow to a row
 * object, which finds the column in its buffer. Painting, hit testing and editor placement share
 * one geometry: each cell is followed by a one-pixel line, fixed rows come first and FTopRow picks
 * the first scrolling row below them. Keys and clicks move the selection through FocusCell, and
 * one in-place editor, opened by ShowEditor, writes each change back through EditorChange while
 * FEditCol is not negative.
 */
#include "platform/ui/Grids.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/Graphics.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Windows.h"

namespace {

constexpr const char* SGridIndexOutOfRange = "Grid index out of range";

[[noreturn]] void GridIndexError() { throw EInvalidGridOperation(SGridIndexOutOfRange); }

}  // namespace

// ---- TStringGridStrings ---------------------------------------------------

Integer TStringGridStrings::Count() const { return FGrid->ColCount(); }

namespace {

// Entries follow texts of any length, so their numbers can lie at unaligned offsets; memcpy reads
// them without an unaligned access.
uint32_t GridsLoad32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// The place of a column's cell (found) or where it would go.
bool TStringGridStrings::FindCell(Integer col, size_t& at, bool& found) const {
  // FPacked holds entries in ascending column order: the column in the first 4 bytes, the text
  // length in the next 4, the text from kCellHead on. Entries can only be walked forward, as each
  // length gives the start of the next. When the column is missing, at is the place where its
  // entry must go to keep the order.
  at = 0;
  found = false;
  // A row filled in column order appends.
  if (FUsed > 0 && col > FLastCol) {
    at = FUsed;
    return false;
  }
  const char* p = FPacked.get();
  while (at < FUsed) {
    const Integer c = Integer(GridsLoad32(p + at));
    if (c >= col) {
      found = c == col;
      return found;
    }
    at += kCellHead + GridsLoad32(p + at + 4);
  }
  return false;
}

// The view points into the row's buffer, so it holds only until the next write to the row; Get
// copies it into a String.
std::string_view TStringGridStrings::CellView(Integer index) const {
  size_t at;
  bool found;
  if (!FindCell(index, at, found)) return std::string_view();
  return std::string_view(FPacked.get() + at + kCellHead, GridsLoad32(FPacked.get() + at + 4));
}

// A cell counts once whether it has a text, an object or both: entries are counted first, then the
// objects whose cell has no text.
Integer TStringGridStrings::FilledCount() const {
  Integer n = 0;
  for (size_t at = 0; at < FUsed; at += kCellHead + GridsLoad32(FPacked.get() + at + 4)) ++n;
  if (FObjects)
    for (const auto& [col, obj] : *FObjects)
      if (CellView(col).empty()) ++n;
  return n;
}

// Makes room for this much on top of what is already used. Sizes and offsets are kept in 32 bits,
// hence the upper limit.
void TStringGridStrings::Reserve(size_t cells, size_t textBytes) {
  const size_t need = size_t(FUsed) + cells * kCellHead + textBytes;
  if (need <= FCap) return;
  if (need > 0xFFFFFFFFu) throw EInvalidGridOperation("Grid row too large");
  std::unique_ptr<char[]> grown(new char[need]);
  if (FUsed) std::memcpy(grown.get(), FPacked.get(), FUsed);
  FPacked = std::move(grown);
  FCap = uint32_t(need);
}

// Writes a cell's text; an empty text drops the cell's text.
void TStringGridStrings::SetText(Integer col, std::string_view text) {
  size_t at;
  bool found;
  FindCell(col, at, found);
  const size_t old = found ? kCellHead + GridsLoad32(FPacked.get() + at + 4) : 0;
  const size_t now = text.empty() ? 0 : kCellHead + text.size();
  // Clearing a cell that has no text ends here, so the code below never touches a buffer that may
  // not exist yet.
  if (old == 0 && now == 0) return;
  if (now > old) {
    // With 100 bytes used of 100, a new 12-byte entry needs 112; Reserve is asked for max(112,
    // 150) - 100 = 50 more, and the capacity becomes 150.
    const size_t need = size_t(FUsed) + now - old;
    // Grown by half again, so that a row filled cell by cell without a
    // reservation reallocates a few times, not once per cell.
    if (need > FCap) Reserve(0, std::max(need, size_t(FCap) + FCap / 2) - FUsed);
  }
  // Taken only now, because Reserve may have replaced the buffer.
  char* p = FPacked.get();
  // Shifts the entries behind this one to open, widen or close the gap. It must run before FUsed
  // changes, as the count of bytes to move comes from the old length.
  if (now != old) std::memmove(p + at + now, p + at + old, FUsed - at - old);
  FUsed = uint32_t(FUsed + now - old);
  // FLastCol must be the column of the last entry, or the append shortcut in FindCell would break
  // the column order. It is left stale when the row becomes empty, which FindCell allows for by
  // testing FUsed first.
  if (now && at + now == FUsed) FLastCol = col;
  if (!now && at == FUsed && FUsed > 0) {
    // The last cell went: the one before it is last now.
    size_t last = 0;
    for (size_t q = 0; q < FUsed; q += kCellHead + GridsLoad32(p + q + 4)) last = q;
    FLastCol = Integer(GridsLoad32(p + last));
  }
  if (now) {
    const uint32_t c = uint32_t(col), n = uint32_t(text.size());
    std::memcpy(p + at, &c, 4);
    std::memcpy(p + at + 4, &n, 4);
    std::memcpy(p + at + kCellHead, text.data(), text.size());
  }
}

// Objects sit in a list sorted by column that exists only while it has entries. They are plain
// pointers: replacing or removing one does not delete it.
void TStringGridStrings::SetObject(Integer col, TObject* obj) {
  if (!FObjects) {
    if (!obj) return;
    FObjects = std::make_unique<std::vector<std::pair<Integer, TObject*>>>();
  }
  auto& list = *FObjects;
  auto it = std::lower_bound(list.begin(), list.end(), col, [](const auto& e, Integer v) { return e.first < v; });
  if (it != list.end() && it->first == col) {
    if (obj) it->second = obj;
    else list.erase(it);
  } else if (obj) {
    list.insert(it, {col, obj});
  }
  if (list.empty()) FObjects.reset();
}

String TStringGridStrings::Get(Integer index) const { return String(CellView(index)); }

// Negative columns throw, but a column past the grid's count is stored all the same.
void TStringGridStrings::Put(Integer index, const String& s) {
  if (index < 0) GridIndexError();
  SetText(index, s);
  if (FGrid->HandleAllocated()) FGrid->Invalidate();
}

TObject* TStringGridStrings::GetObject(Integer index) const {
  if (!FObjects) return nullptr;
  for (const auto& [col, obj] : *FObjects)
    if (col == index) return obj;
  return nullptr;
}

// Asks for no repaint, since Paint shows only texts.
void TStringGridStrings::PutObject(Integer index, TObject* obj) {
  if (index < 0) GridIndexError();
  SetObject(index, obj);
}

// Puts the text into the first column without one, fixed columns included, and answers that
// column, or -1 when the row is full. A cell that has only an object counts as free.
Integer TStringGridStrings::Add(const String& s) {
  for (Integer i = 0; i < Count(); ++i)
    if (Get(i).empty()) {
      Put(i, s);
      return i;
    }
  return -1;
}

// A row has as many strings as the grid has columns, so single strings can be neither inserted nor
// deleted.
void TStringGridStrings::Insert(Integer, const String&) { GridIndexError(); }

void TStringGridStrings::Delete(Integer) { GridIndexError(); }

void TStringGridStrings::Clear() {
  FUsed = 0;
  FLastCol = -1;
  // Must go to 0 together with the buffer; otherwise the next SetText would skip Reserve and write
  // through a null pointer.
  FCap = 0;
  FPacked.reset();
  FObjects.reset();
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

// Keeps at least one column that is not fixed. With 5 columns, 2 of them fixed and column 4
// selected, a count of 2 leaves 1 fixed column and selects column 1. Texts in the removed columns
// stay in their rows and show again if the count grows.
void TStringGrid::SetColCount(Integer v) {
  if (v < 1) v = 1;
  FColCount = v;
  if (FFixedCols >= v) FFixedCols = v - 1;
  if (FCol >= v) FCol = std::max(v - 1, FFixedCols);
  Invalidate();
}

void TStringGrid::SetRowCount(Integer v) {
  if (v < 1) v = 1;
  FRowCount = v;
  if (FFixedRows >= v) FFixedRows = v - 1;
  // Destroys the rows past the new count with their texts, so pointers got from Rows for them
  // become invalid. Growing needs nothing here, as EnsureRow extends the list on demand.
  if (Integer(FRows.size()) > v) FRows.resize(size_t(v));
  if (FRow >= v) FRow = std::max(v - 1, FFixedRows);
  if (FTopRow >= v) FTopRow = std::max(v - 1, FFixedRows);
  Invalidate();
}

void TStringGrid::SetFixedCols(Integer v) {
  if (v < 0 || v >= FColCount) throw EInvalidGridOperation("Fixed column count must be less than column count");
  FFixedCols = v;
  // The selection goes to the first column that is not fixed, without asking OnSelectCell.
  FCol = v;
  Invalidate();
}

void TStringGrid::SetFixedRows(Integer v) {
  if (v < 0 || v >= FRowCount) throw EInvalidGridOperation("Fixed row count must be less than row count");
  FFixedRows = v;
  FRow = FTopRow = v;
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

// Null for a row never written, so reading blank cells allocates nothing.
TStringGridStrings* TStringGrid::ExistingRow(Integer ARow) const {
  return ARow >= 0 && ARow < Integer(FRows.size()) ? FRows[size_t(ARow)].get() : nullptr;
}

// The list holds pointers to the rows, so a row keeps its address when the list grows.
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
  // Clearing a cell of a row that was never written must not create the row.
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
  Integer rh = std::max<Integer>(FDefaultRowHeight, 1);
  c->Brush()->SetColor(Color());
  c->FillRect(client);
  c->Pen()->SetColor(clSilver);
  // Only the cells that fit the client area are visited, whatever the row count.
  auto paintRow = [&](Integer r, Integer top) {
    for (Integer col = 0; col < FColCount; ++col) {
      Integer left = ColLeft(col);
      if (left >= client.Right) break;
      TRect cell{left, top, left + ColWidths(col), top + rh};
      bool fixed = r < FFixedRows || col < FFixedCols;
      c->Brush()->SetColor(fixed ? FFixedColor : Color());
      c->TextRect(cell, cell.Left + 2, cell.Top + 2, Cells(col, r));
      // The two lines lie in the one-pixel gaps right of and below the cell, which ColLeft and the
      // row step leave free.
      c->MoveTo(cell.Right, cell.Top);
      c->LineTo(cell.Right, cell.Bottom + 1);
      c->MoveTo(cell.Left, cell.Bottom);
      c->LineTo(cell.Right + 1, cell.Bottom);
    }
  };
  // With 20-pixel rows, one fixed row and FTopRow 5, row 0 is painted at 0, row 5 at 21 and row 6
  // at 42. CellRect must give the same places. A last row that fits only partly is painted too,
  // though CellRect treats it as out of view.
  Integer top = 0;
  for (Integer r = 0; r < FFixedRows && top < client.Bottom; ++r, top += rh + 1) paintRow(r, top);
  for (Integer r = std::max(FTopRow, FFixedRows); r < FRowCount && top < client.Bottom; ++r, top += rh + 1)
    paintRow(r, top);
}

void TStringGrid::SetFixedColor(TColor v) {
  FFixedColor = v;
  Invalidate();
}

Integer TStringGrid::ColWidths(Integer ACol) const {
  return ACol >= 0 && ACol < Integer(FColWidths.size()) && FColWidths[size_t(ACol)] >= 0 ? FColWidths[size_t(ACol)]
                                                                                          : FDefaultColWidth;
}

void TStringGrid::SetColWidths(Integer ACol, Integer AWidth) {
  if (ACol < 0) GridIndexError();
  // -1 marks a column without a width of its own, which keeps following the default. Setting
  // column 2 to 50 first gives -1, -1, 50.
  if (ACol >= Integer(FColWidths.size())) FColWidths.resize(size_t(ACol) + 1, -1);
  FColWidths[size_t(ACol)] = std::max<Integer>(AWidth, 0);
  Invalidate();
}

Integer TStringGrid::ColLeft(Integer ACol) const {
  Integer x = 0;
  for (Integer i = 0; i < ACol; ++i) x += ColWidths(i) + 1;
  return x;
}

void TStringGrid::SetEditing(bool v) {
  FEditing = v;
  if (!v) HideEditor();
}

// Counts whole scrolling rows: a client height of 120 with 20-pixel rows and one fixed row gives
// (120 - 21) / 21 = 4. The minimum of 1 lets FocusCell scroll to the selected row even in a tiny
// window.
Integer TStringGrid::VisibleRowCount() const {
  Integer rh = std::max<Integer>(FDefaultRowHeight, 1) + 1;
  return std::max<Integer>((ClientHeight() - FFixedRows * rh) / rh, 1);
}

void TStringGrid::SetTopRow(Integer v) {
  v = std::max(std::min(v, FRowCount - 1), FFixedRows);
  if (v == FTopRow) return;
  FTopRow = v;
  // The editor stands at the old place of its row, so it cannot stay open while the rows move.
  if (FEditor && FEditor->Visible()) HideEditor();
  Invalidate();
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// Answers an empty rectangle for cells outside the grid or scrolled out of view; MouseToCell and
// ShowEditor rely on that.
TRect TStringGrid::CellRect(Integer ACol, Integer ARow) const {
  if (ACol < 0 || ACol >= FColCount || ARow < 0 || ARow >= FRowCount) return TRect{0, 0, 0, 0};
  Integer rh = std::max<Integer>(FDefaultRowHeight, 1);
  Integer top = 0;
  if (ARow < FFixedRows) {
    top = ARow * (rh + 1);
  } else {
    if (ARow < FTopRow || ARow >= FTopRow + VisibleRowCount()) return TRect{0, 0, 0, 0};
    top = (FFixedRows + ARow - FTopRow) * (rh + 1);
  }
  Integer left = ColLeft(ACol);
  return TRect{left, top, left + ColWidths(ACol), top + rh};
}

bool TStringGrid::MouseToCell(Integer X, Integer Y, Integer& ACol, Integer& ARow) const {
  for (Integer r = 0; r < FRowCount; ++r) {
    // Skips the rows scrolled away between the fixed rows and FTopRow.
    if (r >= FFixedRows && r < FTopRow) continue;
    TRect rr = CellRect(0, r);
    // A visible row has a bottom of at least 1, so 0 means the first row below the view, and no
    // later row can match.
    if (rr.Bottom == 0) break;
    if (Y < rr.Top || Y > rr.Bottom) continue;
    for (Integer col = 0; col < FColCount; ++col) {
      TRect cr = CellRect(col, r);
      // Both ends are included, so the grid line counts as part of the cell to its left, as it
      // does for the row above.
      if (X >= cr.Left && X <= cr.Right) {
        ACol = col;
        ARow = r;
        return true;
      }
    }
    return false;
  }
  return false;
}

bool TStringGrid::FocusCell(Integer ACol, Integer ARow) {
  if (ACol < FFixedCols || ACol >= FColCount || ARow < FFixedRows || ARow >= FRowCount) return false;
  if (ACol == FCol && ARow == FRow) return true;
  // Closed before OnSelectCell is asked, so the editor stays closed even when the handler refuses
  // the move.
  HideEditor();
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, ACol, ARow, can);
  if (!can) return false;
  FCol = ACol;
  FRow = ARow;
  // Scrolls just far enough: with FTopRow 1 and 4 visible rows, selecting row 6 makes row 3 the
  // top, showing rows 3 to 6.
  if (FRow < FTopRow)
    SetTopRow(FRow);
  else if (FRow >= FTopRow + VisibleRowCount())
    SetTopRow(FRow - VisibleRowCount() + 1);
  Invalidate();
  return true;
}

bool TStringGrid::EditorMode() const { return FEditor && FEditor->Visible(); }

void TStringGrid::SetEditorMode(bool v) {
  if (v)
    ShowEditor(nullptr);
  else
    HideEditor();
}

void TStringGrid::ShowEditor(const String* AFirstChar) {
  if (!FEditing || FCol < FFixedCols || FRow < FFixedRows) return;
  if (!FEditor) {
    FEditor = Create<TEdit>(this);
    FEditor->SetBorderStyle(TBorderStyle::bsNone);
    FEditor->SetVisible(false);
    FEditor->SetParent(this);
    FEditor->OnChange = TNotifyEvent(this, &TStringGrid::EditorChange);
    FEditor->OnKeyDown = TKeyEvent(this, &TStringGrid::EditorKeyDown);
    FEditor->OnKeyPress = TKeyPressEvent(this, &TStringGrid::EditorKeyPress);
  }
  TRect r = CellRect(FCol, FRow);
  // Also leaves when the cell is scrolled out of view or its column has no width.
  if (r.Right <= r.Left) return;
  FEditCol = -1;  // no write-back while the text is loaded
  FEditor->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  FEditor->SetText(Cells(FCol, FRow));
  FEditCol = FCol;
  FEditRow = FRow;
  FEditor->SetVisible(true);
  if (CanFocus()) FEditor->SetFocus();
  if (AFirstChar) {
    // FEditCol is set by now, so this change is written to the cell, replacing its old text. The
    // caret goes behind the character so that typing continues after it.
    FEditor->SetText(*AFirstChar);
    FEditor->SetSelStart(Integer(AFirstChar->size()));
  } else {
    FEditor->SelectAll();
  }
}

void TStringGrid::HideEditor() {
  if (!FEditor || !FEditor->Visible()) return;
  // Read before hiding, so that the focus returns to the grid only if the editor had it.
  bool hadFocus = FEditor->Focused();
  FEditCol = FEditRow = -1;
  FEditor->SetVisible(false);
  if (hadFocus && CanFocus()) SetFocus();
}

void TStringGrid::EditorChange(TObject*) {
  if (FEditCol >= 0) SetCells(FEditCol, FEditRow, FEditor->Text());
}

void TStringGrid::EditorKeyDown(TObject*, Word& Key, TShiftState Shift) {
  // These keys close the editor and then act on the grid, so the arrows move the selection. Escape
  // keeps the typed text, because EditorChange has already stored it. Key is zeroed to mark it as
  // used.
  switch (Key) {
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_UP:
    case VK_DOWN:
    case VK_TAB:
      HideEditor();
      KeyDown(Key, Shift);
      Key = 0;
      return;
    default:
      return;
  }
}

void TStringGrid::EditorKeyPress(TObject*, char& Key) {
  // The key is passed by reference, so the grid's handler can change or cancel what is typed in
  // the editor.
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TStringGrid::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != TMouseButton::mbLeft) return;
  Integer col = 0, row = 0;
  if (!MouseToCell(x, y, col, row)) return;
  // A first click selects a cell and a click on the selected cell opens the editor. Clicks on
  // fixed cells are turned down by FocusCell.
  if (col == FCol && row == FRow)
    ShowEditor(nullptr);
  else
    FocusCell(col, row);
}

void TStringGrid::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  switch (key) {
    case VK_UP: FocusCell(FCol, FRow - 1); break;
    case VK_DOWN: FocusCell(FCol, FRow + 1); break;
    case VK_LEFT: FocusCell(FCol - 1, FRow); break;
    case VK_RIGHT: FocusCell(FCol + 1, FRow); break;
    case VK_F2: ShowEditor(nullptr); break;
    default: return;
  }
  // The listed keys count as used even when the move was refused, for instance at the grid's edge.
  key = 0;
}

void TStringGrid::KeyPress(char& key) {
  TCustomControl::KeyPress(key);
  // The cast keeps bytes from 128 up, such as those of double-byte characters, from looking
  // negative where char is signed.
  if (uint8_t(key) >= 32 && FEditing) {
    String first(1, key);
    key = 0;
    ShowEditor(&first);
  }
}

void TStringGrid::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Asks for arrow keys and characters, which a dialog would otherwise take for its own
    // navigation.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_VSCROLL:
      switch (uint32_t(LoWord(m.WParam))) {
        // SetTopRow clamps the row, so scrolling past either end does nothing. Other scroll
        // requests are ignored and do not reach the base class.
        case SB_LINEUP: SetTopRow(FTopRow - 1); return;
        case SB_LINEDOWN: SetTopRow(FTopRow + 1); return;
        default: return;
      }
    default: TCustomControl::Dispatch(m);
  }
}

void PlatformGridsInitialize() { RegisterMetaClass<TStringGrid, TCustomControl>("TStringGrid"); }
