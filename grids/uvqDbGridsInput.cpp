// The data-bound grid's keyboard, mouse and selection: the hit test that
// classifies every press, cell and title clicks, sorting by double click,
// dragging and sizing of multi-level columns, expand and cell buttons, the
// multi-row selection with its drag-scroll timer, the scroll bar, the keys
// and hot keys, leaving the grid, copying a cell and the tip control.
//
// It relies on the base grid for the mechanics of sizing and column moves
// (it only narrows them here) and on the grid data controller for rows,
// focus and selection. It guarantees that leaving the grid never throws
// away a value the user typed: only an inserted record nobody touched is
// cancelled on exit.
#include <algorithm>

#include "grids/uvqDbGrids.h"
#include "foundation/ugdSystem.h"
#include "platform/os/Clipboard.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Overrides.h"
#include "platform/ui/Windows.h"

namespace {

using O = TgaDBGridOption;
using SS = TShiftStateItem;
using HT = TgaCellHitTestValue;

// The drag-selection timer; the base grid's own selection timer is id 1.
constexpr uint32_t kSelectTimerId = 2;
constexpr uint32_t kSelectTimerPeriod = 60;

bool SameCoord(const ComPtr<IgaDbGridCoord>& A, const ComPtr<IgaDbGridCoord>& B) {
  if (!A || !B) return !A && !B;
  return A->GetRowIndex() == B->GetRowIndex() && A->GetColumn() == B->GetColumn();
}

}  // namespace

// ---- multi-selection -----------------------------------------------------------------------------

TgaSelectedRows::TgaSelectedRows(TgaCustomDBGrid* AGrid) : FDataController(AGrid->DataController()), FGrid(AGrid) {}
TgaSelectedRows::~TgaSelectedRows() = default;
void TgaSelectedRows::Clear() { FDataController->ClearSelection(); }
Integer TgaSelectedRows::Count() { return FDataController->GetSelectedCount(); }

bool TgaSelectedRows::CurrentRowSelected() {
  const Integer row = FDataController->GetFocusedRowIndex();
  return row >= 0 && FDataController->IsRowSelected(row);
}

void TgaSelectedRows::SetCurrentRowSelected(bool AValue) {
  const Integer row = FDataController->GetFocusedRowIndex();
  if (row < 0) return;
  FLastRangAdded.clear();
  FRangeLow = FRangeHigh = -1;
  FBaseRangeRowIndex = row;
  FSelectCursorRowIndex = row;
  FDataController->ChangeRowSelection(row, AValue);
}

void TgaSelectedRows::SelectRange(Integer ARowIndex) {
  if (FBaseRangeRowIndex < 0) FBaseRangeRowIndex = FDataController->GetFocusedRowIndex();
  const Integer low = std::min(FBaseRangeRowIndex, ARowIndex);
  const Integer high = std::max(FBaseRangeRowIndex, ARowIndex);
  const Integer rows = FDataController->GetRowCount();
  if (low < 0 || high < 0 || high >= rows) return;
  FSelectCursorRowIndex = ARowIndex;
  // Only what the previous range added goes: rows chosen before the range
  // began (with Ctrl) stay selected. The result is always those rows plus
  // low .. high; FLastRangAdded stays sorted.
  const bool incremental = FRangeLow >= 0 && FRangeHigh < rows && FRangeLow <= high && FRangeHigh >= low &&
                           FRangeSelectedCount == FDataController->GetSelectedCount();
  if (!incremental) {
    for (Integer row : FLastRangAdded)
      if (row < rows) FDataController->ChangeRowSelection(row, false);
    FLastRangAdded.clear();
    for (Integer row = low; row <= high; ++row) {
      if (FDataController->IsRowSelected(row)) continue;
      FDataController->ChangeRowSelection(row, true);
      FLastRangAdded.push_back(row);
    }
  } else {
    // Every row of the old span is selected already (the count did not
    // change behind our back): drop what left the span, add what entered.
    auto firstKept = std::lower_bound(FLastRangAdded.begin(), FLastRangAdded.end(), low);
    for (auto it = FLastRangAdded.begin(); it != firstKept; ++it) FDataController->ChangeRowSelection(*it, false);
    FLastRangAdded.erase(FLastRangAdded.begin(), firstKept);
    auto lastKept = std::upper_bound(FLastRangAdded.begin(), FLastRangAdded.end(), high);
    for (auto it = lastKept; it != FLastRangAdded.end(); ++it) FDataController->ChangeRowSelection(*it, false);
    FLastRangAdded.erase(lastKept, FLastRangAdded.end());
    std::vector<Integer> below;
    for (Integer row = low; row < FRangeLow; ++row) {
      if (FDataController->IsRowSelected(row)) continue;
      FDataController->ChangeRowSelection(row, true);
      below.push_back(row);
    }
    FLastRangAdded.insert(FLastRangAdded.begin(), below.begin(), below.end());
    for (Integer row = FRangeHigh + 1; row <= high; ++row) {
      if (FDataController->IsRowSelected(row)) continue;
      FDataController->ChangeRowSelection(row, true);
      FLastRangAdded.push_back(row);
    }
  }
  FRangeLow = low;
  FRangeHigh = high;
  FDataController->SetFocusedRowIndex(FSelectCursorRowIndex);
  FRangeSelectedCount = FDataController->GetSelectedCount();
  FGrid->Invalidate();
}

void TgaSelectedRows::DBTimedScroll(TgaDBGridScrollDirection ADirection) {
  if (!FDataController->Active()) return;
  Integer target = std::max(FSelectCursorRowIndex, 0);
  if (ADirection.Contains(TgaDBGridScrollDirectionItem::dstUp)) --target;
  if (ADirection.Contains(TgaDBGridScrollDirectionItem::dstDown)) ++target;
  if (target >= 0 && target < FDataController->GetRowCount()) SelectRange(target);
}

// ---- selection front end of the grid -------------------------------------------------------------

void TgaCustomDBGrid::ClearSelection() { FDataController->ClearSelection(); }

void TgaCustomDBGrid::CheckSelectFocusRow() {
  if (!FOptions.Contains(O::dgMultiSelect)) return;
  if (FSelectedRows->Count() == 0 && GetDataRowCount() > 0) FSelectedRows->SetCurrentRowSelected(true);
}

void TgaCustomDBGrid::CheckMultiSelect(TShiftState AShift) {
  if (!FDataController->Active() || !FOptions.Contains(O::dgMultiSelect)) return;
  if (AShift.Contains(SS::ssCtrl)) {
    FSelectedRows->SetCurrentRowSelected(!FSelectedRows->CurrentRowSelected());
  } else if (AShift.Contains(SS::ssShift)) {
    FSelectedRows->SelectRange(GetFocusedRowIndex());
  } else {
    ClearSelection();
    FSelectedRows->SetCurrentRowSelected(true);
  }
}

void TgaCustomDBGrid::DoCopyCell() {
  if (!FDataController->Active() || GetDataRowCount() == 0) return;
  const Integer row = GetFocusedRowIndex();
  TgaColumn* column = GetSelectedColumn();
  if (row < 0 || !column) return;
  Clipboard().SetAsText(GetCellText(column, row));
}

// ---- rows and columns ----------------------------------------------------------------------------

void TgaCustomDBGrid::Tab(bool AForward, TShiftState AShift) {
  BeginUpdate();
  auto end = Finally([this] { EndUpdate(); });
  const Integer start = Col();
  Integer c = start;
  for (;;) {
    c += AForward ? 1 : -1;
    if (c >= ColCount()) {
      DbGridView()->NextRow(false, AShift);
      c = FIndicatorOffset;
    } else if (c < FIndicatorOffset) {
      DbGridView()->PriorRow(false, AShift);
      // The last column, with or without the indicator.
      c = ColCount() - 1;
    }
    if (c == start) return;
    if (TabStops(c)) {
      MoveCol(c, 0);
      return;
    }
  }
}

void TgaCustomDBGrid::ColEnter() {
  TgaColumn* c = GetSelectedColumn();
  if (c && c->CanEditAlwaysShow()) ShowEditor();
  UpdateIme();
  if (OnColEnter) OnColEnter(this);
}

// ---- hit test ------------------------------------------------------------------------------------

bool TgaCustomDBGrid::PtInExpandButton(Integer X, Integer Y, TgaColumn*& AMasterCol) {
  AMasterCol = nullptr;
  const TgaGridCoord cell = MouseCoord(X, Y);
  if (cell.Y < 0 || cell.Y >= FTitleOffset || !FDataController->Active()) return false;
  const Integer c = cell.X - FIndicatorOffset;
  if (cell.X < 0 || c < 0 || c >= FColumns->Count()) return false;
  TgaColumn* master = nullptr;
  const TRect r = CalcTitleRect(FColumns->GetColumn(c), cell.Y, master);
  if (!master || !master->GetExpandable()) return false;
  AMasterCol = master;
  const Integer w = GetSystemMetrics(SM_CXHSCROLL);
  if (UseRightToLeftAlignment()) return X >= r.Left && X < r.Left + w && Y >= r.Top && Y < r.Bottom;
  return X >= r.Right - w && X < r.Right && Y >= r.Top && Y < r.Bottom;
}

std::unique_ptr<TgaCellHitTest> TgaCustomDBGrid::DoGetCellHitTest(TMouseButton AButton, TShiftState AShift,
                                                                   Integer X, Integer Y) {
  auto hit = std::make_unique<TgaCellHitTest>();
  hit->FCell = MouseCoord(X, Y);
  hit->FButton = AButton;
  const TgaGridCoord cell = hit->FCell;
  auto dataColumn = [&]() -> TgaColumn* {
    const Integer c = cell.X - FIndicatorOffset;
    return cell.X >= 0 && c >= 0 && c < FColumns->Count() ? FColumns->GetColumn(c) : nullptr;
  };

  if (AShift.Contains(SS::ssDouble) && AButton == TMouseButton::mbLeft) {
    hit->FValue = HT::ghtDblClick;
    if (FDataController->Active()) hit->FColumn = dataColumn();
    // A double click on an always-shown ellipsis button is a press on
    // that button.
    const bool onButton = hit->FColumn && cell.Y >= FTitleOffset &&
                          hit->FColumn->ButtonStyle() == TgaColumnButtonStyle::gcbsEllipsis &&
                          hit->FColumn->ColumnOptions().Contains(TgaColumnOption::gcoAlwaysShowEditBtn);
    if (!onButton) return hit;
  }
  if (Sizing(X, Y)) {
    hit->FValue = HT::ghtSizing;
    return hit;
  }
  if (cell.X == -1 && cell.Y == -1) return hit;
  TgaColumn* master = nullptr;
  if (PtInExpandButton(X, Y, master)) {
    hit->FColumn = master;
    hit->FValue = HT::ghtExpandColumn;
    return hit;
  }
  if (cell.Y >= 0 && cell.Y < FTitleOffset &&
      (ComponentState().Contains(TComponentStateItem::csDesigning) || FOptions.Contains(O::dgColumnResize))) {
    hit->FValue = HT::ghtTitleClick;
    return hit;
  }
  if (!FDataController->Active()) {
    hit->FValue = HT::ghtIgnore;
    return hit;
  }
  hit->FColumn = dataColumn();
  // The footer band (row RowCount) holds no check box, node or button.
  if (AButton != TMouseButton::mbLeft || !hit->FColumn || cell.Y >= RowCount()) {
    hit->FValue = HT::ghtCellClick;
    return hit;
  }
  if (hit->FColumn->ButtonStyle() == TgaColumnButtonStyle::gcbsCheckBox) {
    hit->FValue = HT::ghtCheckClick;
    return hit;
  }
  hit->FValue = HT::ghtCellClick;
  // The node icon where the last paint of this cell put one: only the
  // drawing handlers know which rows are tree nodes.
  if (cell.Y >= FTitleOffset && cell.Y < RowCount()) {
    const std::vector<Integer> path{cell.Y, cell.X};
    auto* args = static_cast<TgaDrawColumnCellArgs*>(static_cast<TObject*>(FPaintCells->GetListData(path)));
    if (args && args->FColumn == hit->FColumn && args->FDataRow == GetTopRowIndex() + cell.Y - FTitleOffset &&
        args->FNodeIcon != TgaNodeIcon::eiNone && args->NodeIconRect().Contains(TPoint{X, Y})) {
      hit->FValue = HT::ghtNodeClick;
      return hit;
    }
  }
  // The ellipsis button: a square of the row height (at most the cell's)
  // at the right end of the cell, shown always for these columns.
  if (cell.Y >= FTitleOffset && cell.Y < RowCount() &&
      hit->FColumn->ButtonStyle() == TgaColumnButtonStyle::gcbsEllipsis &&
      hit->FColumn->ColumnOptions().Contains(TgaColumnOption::gcoAlwaysShowEditBtn)) {
    const TRect r = CellRect(cell.X, cell.Y);
    const Integer side = std::min(DefaultRowHeight(), Integer(r.Bottom - r.Top));
    const Integer left = std::max(Integer(r.Left), Integer(r.Right - side));
    if (X >= left && X < r.Right && Y >= r.Top && Y < r.Top + side) hit->FValue = HT::ghtButtonClick;
  }
  return hit;
}

// ---- mouse ---------------------------------------------------------------------------------------

void TgaCustomDBGrid::DoDblClickCell(TgaGridCoord ACell, TShiftState AShift) {
  const bool title = ACell.Y >= 0 && ACell.Y < FTitleOffset && ACell.X >= FIndicatorOffset;
  if (!title) {
    DblClick();
    return;
  }
  const Integer c = ACell.X - FIndicatorOffset;
  if (c >= FColumns->Count() || !FDataController->Active()) return;
  TgaColumn* column = FColumns->GetColumn(c);
  if (!column->GetSortable()) return;
  DbGridView()->SortByColumn(column, !AShift.Contains(SS::ssCtrl));
}

void TgaCustomDBGrid::DoClickExpandButton(TgaColumn* AColumn) {
  if (FDataController->GetIsEditing()) CheckBrowseMode();
  AColumn->SetExpanded(!AColumn->GetExpanded());
  UpdateScrollBar();
  UpdateActive();
  InvalidateEditor();
  Invalidate();
  SetMouseCapture(false);
}

void TgaCustomDBGrid::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (!AcquireFocusNow()) return;
  UpdateTipControl();
  FCancelMouseDown = false;
  PostDbGridChange(TgaDbGridChanges{TgaDbGridChange::gcCancelMouseDown});
  std::unique_ptr<TgaCellHitTest> hit = DoGetCellHitTest(button, shift, x, y);
  const TgaGridCoord cell = hit->Cell();
  switch (hit->Value()) {
    case HT::ghtNone:
      TgaCustomGrid::MouseDown(button, shift, x, y);
      return;
    case HT::ghtDblClick:
      DoDblClickCell(cell, shift);
      return;
    case HT::ghtSizing:
      CheckBrowseMode();
      if (!FCancelMouseDown) TgaCustomGrid::MouseDown(button, shift, x, y);
      return;
    case HT::ghtBeginDrag:
      return;
    case HT::ghtExpandColumn:
      DoClickExpandButton(hit->Column());
      return;
    case HT::ghtTitleClick:
      TitlePress(hit.get(), shift, x, y);
      return;
    case HT::ghtIgnore:
      return;
    default:
      break;
  }

  // The cell click.
  {
    BeginUpdate();
    auto end = Finally([this] { EndUpdate(); });
    UpdateData();
    HideEditor();
    const TgaGridCoord before{Col(), Row()};
    const bool dataRow = cell.Y >= FTitleOffset && cell.Y < RowCount();
    if (button == TMouseButton::mbLeft && dataRow && cell.Y != Row())
      DbGridView()->MoveBy(cell.Y - Row());
    if (cell.X >= FIndicatorOffset) MoveCol(cell.X, 0);
    if (button == TMouseButton::mbLeft && FOptions.Contains(O::dgMultiSelect)) {
      CheckMultiSelect(shift);
      if (!shift.Contains(SS::ssShift)) {
        FDbGridState = TgaDbGridState::dbsSelecting;
        SetTimer(Handle(), kSelectTimerId, kSelectTimerPeriod);
      }
    }
    switch (hit->Value()) {
      case HT::ghtButtonClick:
        FBtnPressedCell = ComPtr<IgaDbGridCoord>(Create<TgaDbGridCoord>(GetSelectedColumn(), GetFocusedRowIndex()));
        InvalidateCell(Col(), Row());
        break;
      case HT::ghtCheckClick:
        DoClickCheckBoxCell(GetSelectedColumn());
        break;
      case HT::ghtNodeClick:
        DoNodeClick(GetSelectedColumn(), GetFocusedRowIndex());
        break;
      default: {
        const bool sameCell = cell.X == before.X && cell.Y == before.Y;
        if ((button != TMouseButton::mbLeft || !sameCell) && !AlwaysShowEditor(cell.X)) InvalidateEditor();
        else if (NeedShowEditor()) ShowEditor();
        else InvalidateEditor();
      }
    }
  }
  TControl::MouseDown(button, shift, x, y);
  if (button == TMouseButton::mbLeft && hit->Column() && cell.Y >= FTitleOffset && cell.Y < RowCount())
    CellClick(hit->Column());
}

// A press on a title cell: the column becomes current, a hyperlink caption
// runs its handler, the header check box sets every row, and the base grid
// starts a column move or size.
void TgaCustomDBGrid::TitlePress(TgaCellHitTest* AHit, TShiftState AShift, Integer X, Integer Y) {
  UpdateData();
  const TgaGridCoord cell = AHit->Cell();
  const Integer c = cell.X - FIndicatorOffset;
  TgaColumn* column = cell.X >= 0 && c >= 0 && c < FColumns->Count() ? FColumns->GetColumn(c) : nullptr;
  if (column) {
    MoveCol(cell.X, 0);
    const TRect caption = column->Title()->CaptionRect();
    if (column->OnCaptionClick && X >= caption.Left && X < caption.Right && Y >= caption.Top && Y < caption.Bottom)
      column->OnCaptionClick(column);
    if (column->ButtonStyle() == TgaColumnButtonStyle::gcbsCheckBox && column->SelectCheckVisible() &&
        AHit->Button() == TMouseButton::mbLeft)
      CheckAllRows(column);
  }
  if (!FCancelMouseDown) TgaCustomGrid::MouseDown(AHit->Button(), AShift, X, Y);
}

// Every row the column can modify takes the header check box's new state,
// in one pass under one controller lock: the values are set together (the
// summaries follow them once) and the rows repaint once.
//
// Whether the column can modify a row depends on the row only through
// CanModifyGrid (a data row, not a group row) unless the grid asks its
// own question per row (DoCanEditModify): the column is asked once, of
// the first data row, and no row is focused. A grid that asks per row
// focuses each row while it is asked, as before, and the focused row is
// restored.
void TgaCustomDBGrid::CheckAllRows(TgaColumn* AColumn) {
  AColumn->SetSelectd(!AColumn->Selectd());
  const bool on = AColumn->Selectd();
  const Integer item = AColumn->DataField() ? AColumn->DataField()->Index() : -1;
  const Integer saved = GetFocusedRowIndex();
  FDataController->BeginUpdate();
  {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    const bool perRow = Overrides<&TgaCustomDBGrid::DoCanEditModify>(this);
#pragma GCC diagnostic pop
    bool focused = false;
    auto end = Finally([this, saved, &focused] {
      if (focused) FDataController->SetFocusedRowIndex(saved);
      FDataController->EndUpdate();
    });
    std::vector<Integer> records;
    const Integer rows = item >= 0 ? GetDataRowCount() : 0;
    if (perRow) {
      for (Integer i = 0; i < rows; ++i) {
        FDataController->SetFocusedRowIndex(i);
        focused = true;
        if (AColumn->CanModify()) records.push_back(FDataController->GetFocusedRecordIndex());
      }
    } else {
      TvqCustomDataControllerInfo* info = FDataController->DataControllerInfo();
      const Integer levels = info->GroupingFieldList()->Count();
      records.reserve(size_t(std::max<Integer>(rows, 0)));
      Integer first = -1;
      if (levels == 0 && !info->IsGrouped()) {
        // Ungrouped rows are the positions of the record list.
        for (Integer i = 0; i < rows; ++i) records.push_back(info->GetInternalRecordIndex(i));
        if (rows > 0) first = 0;
      } else {
        TvqGroupingFieldList* grouping = info->GroupingFieldList();
        for (Integer i = 0; i < rows; ++i) {
          const TvqRowInfo row = FDataController->GetRowInfo(i);
          // A group's title or footer row: CanModifyGrid says no. An
          // expanded group without a title row shows its first record in
          // the group's own row, a data row (as TvqDataRow tells them).
          if (row.GroupFooter) continue;
          if (row.Level < levels && !(row.Expanded && !grouping->Items(row.Level)->Field->ShowGroupTitle())) continue;
          if (first < 0) first = i;
          records.push_back(row.RecordIndex);
        }
      }
      bool can = false;
      if (first >= 0) {
        FModifyRowIndex = first;
        auto reset = Finally([this] { FModifyRowIndex = -1; });
        can = AColumn->CanModify();
      }
      if (!can) records.clear();
    }
    FDataController->SetItemValues(records, item, Variant(Integer(on ? 1 : 0)), on ? "True" : "False");
  }
  Invalidate();
}

void TgaCustomDBGrid::MouseMove(TShiftState shift, Integer x, Integer y) {
  FCursorPos = TPoint{x, y};
  ComPtr<IgaDbGridCoord> coord = MouseDbCoord(x, y);
  MouseOverCell(coord);
  if (FDbGridState == TgaDbGridState::dbsSelecting && FOptions.Contains(O::dgMultiSelect) && coord &&
      coord->GetRowIndex() >= 0) {
    const Integer row = coord->GetRowIndex();
    if (!(shift.Contains(SS::ssCtrl) && row == FSelectedRows->FBaseRangeRowIndex)) FSelectedRows->SelectRange(row);
    return;
  }
  TgaCustomGrid::MouseMove(shift, x, y);
}

void TgaCustomDBGrid::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  auto done = Finally([this] { FDbGridState = TgaDbGridState::dbsNone; });
  const TgaGridState baseState = GridState();
  TgaCustomGrid::MouseUp(button, shift, x, y);
  if (FDbGridState == TgaDbGridState::dbsSelecting) {
    MouseMove(shift, x, y);
    KillTimer(Handle(), kSelectTimerId);
    FDbGridState = TgaDbGridState::dbsNone;
  }
  if (baseState == TgaGridState::gdsRowSizing || baseState == TgaGridState::gdsColSizing) return;
  if (TgaInplaceEdit* editor = InplaceEditor(); editor && editor->Visible()) {
    const TRect r = editor->BoundsRect();
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return;
  }
  const TgaGridCoord cell = MouseCoord(x, y);
  const Integer c = cell.X - FIndicatorOffset;
  if (button == TMouseButton::mbLeft && cell.X >= FIndicatorOffset && c < FColumns->Count() && cell.Y >= 0 &&
      cell.Y < FTitleOffset)
    TitleClick(FColumns->GetColumn(c), button);
  if (FBtnPressedCell) {
    TgaColumn* column = FBtnPressedCell->GetColumn();
    ComPtr<IgaDbGridCoord> released = MouseDbCoord(x, y);
    const bool same = SameCoord(released, FBtnPressedCell);
    FBtnPressedCell = nullptr;
    if (same && column) column->DoButonClick(column);
    if (column) InvalidateColumn(column);
  }
}

void TgaCustomDBGrid::MouseOverCell(const ComPtr<IgaDbGridCoord>& ACoord) {
  auto isHyperLink = [](const ComPtr<IgaDbGridCoord>& c) {
    return c && c->GetColumn() && c->GetRowIndex() < -1 && c->GetColumn()->OnCaptionClick;
  };
  if (isHyperLink(ACoord)) Invalidate();
  if (SameCoord(ACoord, FCurMouseCoord)) return;
  if (isHyperLink(FCurMouseCoord)) Invalidate();
  FCurMouseCoord = ACoord;
}

bool TgaCustomDBGrid::DoMouseWheelDown(TShiftState, TPoint) {
  DbGridView()->NextRow(true, TShiftState{});
  return true;
}

bool TgaCustomDBGrid::DoMouseWheelUp(TShiftState, TPoint) {
  DbGridView()->PriorRow(true, TShiftState{});
  return true;
}

// ---- column dragging and sizing ------------------------------------------------------------------

bool TgaCustomDBGrid::BeginColumnDrag(Integer& origin, Integer& destination, TPoint mousePt) {
  if (!TgaCustomGrid::BeginColumnDrag(origin, destination, mousePt) || FColumns->Count() == 0) return false;
  FDragRow = MouseCoord(mousePt.X, mousePt.Y).Y;
  const Integer c = origin - FIndicatorOffset;
  if (c < 0 || c >= FColumns->Count()) return false;
  // A press on a group header drags the whole group.
  FDragCol = ColumnAtDepth(FColumns->GetColumn(c), FDragRow);
  if (!FDragCol || FDragCol->ColumnOptions().Contains(TgaColumnOption::gcoDisDrag)) {
    FDragCol = nullptr;
    return false;
  }
  if (FDragCol->ParentColumn()) FDragCol->ParentColumn()->FChildrenSorted = false;
  destination = origin;
  return true;
}

// The sibling range: from the origin towards the destination, the last
// column whose ancestor at the drag depth shares the drag column's parent.
Integer TgaCustomDBGrid::CalcOrgAndDestCol(Integer AOrigin, Integer ADestination, Integer ADepth) {
  const Integer step = ADestination > AOrigin ? 1 : -1;
  Integer result = AOrigin;
  for (Integer raw = AOrigin; raw != ADestination + step; raw += step) {
    const Integer c = raw - FIndicatorOffset;
    if (c < 0 || c >= FColumns->Count()) break;
    TgaColumn* a = ColumnAtDepth(FColumns->GetColumn(c), ADepth);
    if (!a || a->ParentColumn() != FDragCol->ParentColumn()) break;
    result = raw;
  }
  return result;
}

bool TgaCustomDBGrid::CheckColumnDrag(Integer& origin, Integer& destination, TPoint mousePt) {
  if (!TgaCustomGrid::CheckColumnDrag(origin, destination, mousePt) || !FDragCol) return false;
  if (FDragCol->ParentColumn()) FDragCol->ParentColumn()->FChildrenSorted = false;
  const Integer depth = FDragCol->Depth();
  if (destination == origin) return true;
  auto columnAt = [this](Integer raw) -> TgaColumn* {
    const Integer c = raw - FIndicatorOffset;
    return c >= 0 && c < FColumns->Count() ? FColumns->GetColumn(c) : nullptr;
  };
  TgaColumn* target = ColumnAtDepth(columnAt(destination), depth);
  if (!target) {
    destination = origin;
    return true;
  }
  if (target->ParentColumn() != FDragCol->ParentColumn()) {
    destination = CalcOrgAndDestCol(origin, destination, depth);
    target = ColumnAtDepth(columnAt(destination), depth);
  }
  if (target == FDragCol) {
    destination = origin;
    return true;
  }
  // Snap to the edge of the target's run of columns at this depth.
  const Integer step = destination > origin ? 1 : -1;
  Integer edge = destination;
  for (Integer raw = destination + step; raw >= FIndicatorOffset && raw < ColCount(); raw += step) {
    TgaColumn* c = columnAt(raw);
    if (!c || ColumnAtDepth(c, depth) != target) break;
    if (c->GetShowing()) edge = raw;
  }
  destination = std::max(edge, LockFixedCols());
  return true;
}

bool TgaCustomDBGrid::EndColumnDrag(Integer& origin, Integer& destination, TPoint mousePt) {
  const bool result = TgaCustomGrid::EndColumnDrag(origin, destination, mousePt);
  if (FDragCol) {
    if (origin != destination) origin = DataToRawColumn(FDragCol->Index());
    if (FDragCol->ParentColumn()) FDragCol->ParentColumn()->FChildrenSorted = false;
  }
  FDragCol = nullptr;
  return result;
}

void TgaCustomDBGrid::CalcSizingState(Integer x, Integer y, TgaGridState& state, Integer& index, Integer& sizingPos,
                                      Integer& sizingOfs, TgaGridDrawInfo& drawInfo) {
  TgaCustomGrid::CalcSizingState(x, y, state, index, sizingPos, sizingOfs, drawInfo);
  if (state != TgaGridState::gdsColSizing || !FDataController->Active()) return;
  // Only a column's own title cells size it: a group header spans several.
  const TgaGridCoord cell = MouseCoord(x, y);
  if (cell.Y < 0 || cell.Y >= FTitleOffset) return;
  const Integer c = index - FIndicatorOffset;
  if (c < 0 || c >= FColumns->Count()) return;
  if (cell.Y < FColumns->GetColumn(c)->Depth()) state = TgaGridState::gdsNormal;
}

// ---- scrolling and the drag-scroll timer -----------------------------------------------------------

void TgaCustomDBGrid::TimedScroll(TgaGridScrollDirection direction) {
  using D = TgaGridScrollDirectionItem;
  if (FDataController->Active()) {
    TgaCustomDbGridView* view = DbGridView();
    if (direction.Contains(D::sdtUp)) {
      view->MoveBy(-view->GetActiveRowIndex() - 1);
      direction.Exclude(D::sdtUp);
    }
    if (direction.Contains(D::sdtDown)) {
      view->MoveBy(view->GetRecordCount() - view->GetActiveRowIndex());
      direction.Exclude(D::sdtDown);
    }
  }
  TgaCustomGrid::TimedScroll(direction);
}

void TgaCustomDBGrid::WMVScroll(TMessage& message) {
  if (!AcquireFocusNow() || !FDataController->Active()) return;
  UpdateTipControl();
  TgaCustomDbGridView* view = DbGridView();
  const Integer code = Integer(uint16_t(message.WParam));
  const Integer pos = Integer(int16_t(uint16_t(uint32_t(message.WParam) >> 16)));
  switch (code) {
    case SB_LINEUP: view->MoveBy(-view->GetActiveRowIndex() - 1); break;
    case SB_LINEDOWN: view->MoveBy(view->GetBufferCount() - view->GetActiveRowIndex()); break;
    case SB_PAGEUP: PageUp(); break;
    case SB_PAGEDOWN: PageDown(); break;
    case SB_THUMBPOSITION:
      if (FDataController->IsSequenced()) {
        // A row number over all rows: the bar's track position holds it
        // whole, the message only its low 16 bits.
        Integer track = Integer(uint16_t(pos));
        TScrollInfo si;
        si.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(Handle(), SB_VERT, si) && uint16_t(si.nTrackPos) == uint16_t(pos)) track = si.nTrackPos;
        if (track <= 1) view->First();
        else if (track < FDataController->GetRowCount()) view->SetRowNo(track);
        else view->Last();
      } else {
        const Integer visible = DataRowsVisible();
        switch (pos) {
          case 0: view->First(); break;
          case 1: view->MoveBy(-visible); break;
          case 3: view->MoveBy(visible); break;
          case 4: view->Last(); break;
          default: break;
        }
      }
      break;
    case SB_TOP: view->First(); break;
    case SB_BOTTOM: view->Last(); break;
    default: break;
  }
}

Integer TgaCustomDBGrid::DataRowsVisible() { return std::max(RowCount() - FTitleOffset, 0); }

void TgaCustomDBGrid::WMTimer(TMessage& message) {
  TgaCustomGrid::WndProc(message);
  if (message.WParam != intptr_t(kSelectTimerId) || FDbGridState != TgaDbGridState::dbsSelecting) return;
  TPoint p;
  if (!GetCursorPos(p)) return;
  p = ScreenToClient(p);
  TgaGridDrawInfo di;
  CalcDrawInfo(di);
  TgaDBGridScrollDirection direction;
  if (p.Y < di.Vert.LockedBoundary) direction.Include(TgaDBGridScrollDirectionItem::dstUp);
  else if (p.Y > di.Vert.FullVisBoundary) direction.Include(TgaDBGridScrollDirectionItem::dstDown);
  if (!direction.Empty()) DBTimedScroll(direction);
}

void TgaCustomDBGrid::DbCancelMode() {
  if (FDbGridState == TgaDbGridState::dbsSelecting && HandleAllocated()) KillTimer(Handle(), kSelectTimerId);
  FDbGridState = TgaDbGridState::dbsNone;
}

// ---- keyboard ------------------------------------------------------------------------------------

bool TgaCustomDBGrid::ParseHotKey(Word AKey, TShiftState AShift) {
  switch (FHotKeys->ParseHotKey(AKey, AShift)) {
    case ghDelete: FDataController->DeleteFocused(); return true;
    case ghGoto: ShowGotoForm(); return true;
    case ghLocate: ShowLocateForm(); return true;
    case ghFilter: ShowFilterForm(); return true;
    default: return false;
  }
}

void TgaCustomDBGrid::KeyDown(Word& key, TShiftState shift) {
  UpdateTipControl();
  if (OnKeyDown) OnKeyDown(this, key, shift);
  if (!FDataController->Active() || !CanGridAcceptKey(key, shift) || ParseHotKey(key, shift)) return;
  if (UseRightToLeftAlignment()) {
    if (key == VK_LEFT) key = VK_RIGHT;
    else if (key == VK_RIGHT) key = VK_LEFT;
  }
  TgaCustomDbGridView* view = DbGridView();
  // Text typed into the editor is committed before the row moves, also
  // when the record has not entered its edit yet: the controller settles
  // only an edit in progress.
  if (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT ||
      ((key == VK_HOME || key == VK_END) && (shift.Contains(SS::ssCtrl) || ColCount() - FIndicatorOffset == 1 ||
                                             FOptions.Contains(O::dgRowSelect))))
    UpdateData();
  if (shift.Contains(SS::ssCtrl)) {
    const bool moves = key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_UP ||
                       key == VK_DOWN;
    if (moves && !shift.Contains(SS::ssShift)) ClearSelection();
    switch (key) {
      case VK_PRIOR:
      case VK_UP: PageUp(); CheckMultiSelect(shift); break;
      case VK_NEXT:
      case VK_DOWN: PageDown(); CheckMultiSelect(shift); break;
      case VK_END: view->Last(); CheckMultiSelect(shift); break;
      case VK_HOME: view->First(); CheckMultiSelect(shift); break;
      case VK_LEFT: MoveCol(FIndicatorOffset, 1); break;
      case VK_RIGHT: MoveCol(ColCount() - 1, -1); break;
      case 'C': DoCopyCell(); break;
      default: break;
    }
    return;
  }
  if (shift.Contains(SS::ssAlt)) return;
  const bool oneColumnOrRows = ColCount() - FIndicatorOffset == 1 || FOptions.Contains(O::dgRowSelect);
  switch (key) {
    case VK_TAB: Tab(!shift.Contains(SS::ssShift), shift); break;
    case VK_ESCAPE:
      if (FOptions.Contains(O::dgEscCancelEdit)) CancelEdit();
      break;
    case VK_SPACE:
      if (TgaColumn* column = GetSelectedColumn();
          column && column->ButtonStyle() == TgaColumnButtonStyle::gcbsCheckBox)
        DoClickCheckBoxCell(column);
      break;
    case VK_PRIOR: PageUp(); CheckMultiSelect(shift); break;
    case VK_NEXT: PageDown(); CheckMultiSelect(shift); break;
    case VK_END:
      if (oneColumnOrRows) {
        ClearSelection();
        view->Last();
      } else {
        MoveCol(ColCount() - 1, -1);
      }
      break;
    case VK_HOME:
      if (oneColumnOrRows) {
        ClearSelection();
        view->First();
      } else {
        MoveCol(FIndicatorOffset, 1);
      }
      break;
    case VK_LEFT: MoveCol(Col() - 1, -1); break;
    case VK_RIGHT: MoveCol(Col() + 1, 1); break;
    case VK_UP: view->PriorRow(true, shift); CheckMultiSelect(shift); break;
    case VK_DOWN: view->NextRow(true, shift); CheckMultiSelect(shift); break;
    case VK_INSERT:
      if (!FReadOnly && FOptions.Contains(O::dgEditing) && !FOptions.Contains(O::dgModifyOnly)) {
        ClearSelection();
        FDataController->Insert();
      }
      break;
    default: break;
  }
}

void TgaCustomDBGrid::KeyPress(char& key) {
  FIsESCKey = false;
  if (key != '\r') {
    TgaCustomGrid::KeyPress(key);
    return;
  }
  if (!FOptions.Contains(O::dgAlwaysShowEditor)) UpdateData();
  if (EditorMode()) {
    TgaCustomGrid::KeyPress(key);
    // The key is spent when the Enter moved to another column.
    const Integer before = Col();
    auto spent = Finally([this, before, &key] {
      if (Col() != before) key = '\0';
    });
    PressReturnKey();
    return;
  }
  PressReturnKey();
  if (NeedShowEditor()) TgaCustomGrid::KeyPress(key);
}

// ---- leaving the grid and focus --------------------------------------------------------------------

bool TgaCustomDBGrid::AcquireFocusNow() {
  if (!FAcquireFocus || !CanFocus() || ComponentState().Contains(TComponentStateItem::csDesigning)) return true;
  SetFocus();
  TgaInplaceEdit* editor = InplaceEditor();
  return Focused() || (editor && editor->Focused());
}

// Leaving the grid settles the edit. Only an inserted record the user never
// touched is cancelled: every commit of a cell clears the modified flag, so
// testing that flag alone would throw away a row whose cells were typed.
void TgaCustomDBGrid::CMExit(TMessage& message) {
  try {
    if (FDataController->Active() && FDataController->GetIsEditing()) {
      // Text still in the editor is committed first: a new record with a
      // typed value is no longer untouched.
      UpdateData();
      TvqCustomDataProvider* provider = FDataController->Provider();
      const bool untouchedInsert = provider->IsInserting() && !provider->IsChanging() && !provider->IsModified();
      if (FOptions.Contains(O::dgCancelOnExit) && untouchedInsert) FDataController->Cancel();
    }
    if (FDataController->Active()) HideEditor();
  } catch (...) {
    SetFocus();
    throw;
  }
  TgaCustomGrid::WndProc(message);
}

void TgaCustomDBGrid::WMSetFocus(TMessage& message) {
  TgaInplaceEdit* editor = InplaceEditor();
  const bool fromEditor = editor && editor->HandleAllocated() && HWND(message.WParam) == editor->Handle();
  if (!fromEditor) {
    CheckIsActive();
    SetIme();
    TgaColumn* column = GetSelectedColumn();
    if (!column || !column->GetShowing()) SetSelectedColIndex(0);
  }
  Invalidate();
  TgaCustomGrid::WndProc(message);
}

// The fixed locale is Far-East: each column may carry its own input
// method, which the grid and its editor take while the column is current.
void TgaCustomDBGrid::SetIme() {
  if (FColumns->Count() == 0) return;
  TImeName name = FOriginalImeName;
  TImeMode mode = FOriginalImeMode;
  if (TgaColumn* column = GetSelectedColumn()) {
    if (column->IsImeNameStored()) name = column->ImeName();
    if (column->IsImeModeStored()) mode = column->ImeMode();
  }
  SetImeName(name);
  SetImeMode(mode);
  if (TgaInplaceEdit* editor = InplaceEditor()) {
    editor->SetImeName(name);
    editor->SetImeMode(mode);
  }
}

// No input method is driven: the settings recorded on the window are the
// switch.
void TgaCustomDBGrid::UpdateIme() { SetIme(); }

void TgaCustomDBGrid::WMKillFocus(TMessage& message) {
  SetImeName(Screen->DefaultIme());
  SetImeMode(TImeMode::imDontCare);
  TgaCustomGrid::WndProc(message);
  // The fixed locale is Far-East: the focus colours change as it leaves.
  Invalidate();
}

void TgaCustomDBGrid::WMChar(TMessage& message) {
  TgaColumn* column = GetSelectedColumn();
  if ((!column || column->CanModify()) && NeedShowEditor()) {
    TgaCustomGrid::WndProc(message);
    return;
  }
  // A character the cell cannot take is dropped here; Enter still moves on.
  if (message.WParam == 13) PressReturnKey();
  message.Result = 0;
}

// ---- tip control ---------------------------------------------------------------------------------

void TgaCustomDBGrid::UpdateTipControl() {
  if (!FTipControl.Column || !FTipControl.Control || FTipControl.RowIndex < 0 ||
      FTipControl.RowIndex >= GetDataRowCount())
    return;
  const TRect r = CellBoxRect(FTipControl.Column, FTipControl.RowIndex);
  TControl* tip = FTipControl.Control;
  if (r.Right <= r.Left || r.Bottom <= r.Top) {
    tip->SetVisible(false);
    return;
  }
  const Integer x = ClientWidth() - r.Right < r.Left ? r.Left - tip->Width() : r.Right;
  const Integer y = ClientHeight() - r.Bottom < r.Top ? r.Top - tip->Height() : r.Bottom;
  tip->SetBounds(x, y, tip->Width(), tip->Height());
  tip->SetVisible(true);
}

void TgaCustomDBGrid::HideTipControl() {
  if (FTipControl.Control) FTipControl.Control->SetVisible(false);
}

void TgaCustomDBGrid::ClearTipControl() {
  HideTipControl();
  FTipControl = TgaTipControl();
}

// ---- the column's menu ---------------------------------------------------------------------------

// A right click on a column's title or cell pops the column's own menu;
// the indicator column has none.
void TgaCustomDBGrid::PopupColumnMenu(TMessage& message) {
  const TPoint p{Integer(int16_t(uint16_t(message.LParam))), Integer(int16_t(uint16_t(uint32_t(message.LParam) >> 16)))};
  const TgaGridCoord cell = MouseCoord(p.X, p.Y);
  const Integer c = cell.X - FIndicatorOffset;
  if (cell.X < FIndicatorOffset || c >= FColumns->Count() || cell.Y < 0) return;
  auto* menu = dynamic_cast<TPopupMenu*>(FColumns->GetColumn(c)->PopupMenu());
  if (!menu || !menu->AutoPopup()) return;
  SetMouseCapture(false);
  CancelMode();
  menu->SetPopupComponent(this);
  const TPoint screen = ClientToScreen(p);
  menu->Popup(screen.X, screen.Y);
  message.Result = 1;
}

// ---- message routing -----------------------------------------------------------------------------

void TgaCustomDBGrid::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_VSCROLL: WMVScroll(message); return;
    case WM_HSCROLL:
      UpdateTipControl();
      break;
    case WM_TIMER: WMTimer(message); return;
    case WM_CANCELMODE:
    case CM_CANCELMODE:
      TgaCustomGrid::WndProc(message);
      DbCancelMode();
      return;
    case CM_EXIT: CMExit(message); return;
    case CM_MOUSELEAVE:
      // The mouse is over no cell: a hot title link is drawn plain again.
      FCursorPos = TPoint{-1, -1};
      MouseOverCell(nullptr);
      break;
    case WM_SETFOCUS: WMSetFocus(message); return;
    case WM_KILLFOCUS: WMKillFocus(message); return;
    case WM_CHAR: WMChar(message); return;
    case WM_IME_STARTCOMPOSITION:
      TgaCustomGrid::WndProc(message);
      ShowEditor();
      return;
    case WM_RBUTTONUP:
      TgaCustomGrid::WndProc(message);
      PopupColumnMenu(message);
      return;
    default: break;
  }
  TgaCustomGrid::WndProc(message);
}
