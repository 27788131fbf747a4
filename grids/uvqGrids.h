// uvqGrids: TgaCustomGrid, the owner-drawn grid every grid of the system
// derives from. It lays out a matrix of cells of individual widths and
// heights, scrolls it, paints lines and backgrounds and asks its descendant
// to draw each cell (DrawCell), keeps a current cell and a rectangular
// selection, lets the user size and move columns and rows, and hosts one
// in-place editor that it reaches only through the grid-view adapter.
//
// Layout along each axis: fixed cells (titles, indicators), then locked
// cells (frozen data cells: painted as data, never scrolled), then the
// scrolling cells from LeftCol/TopRow on. A cell of zero extent takes no
// pixels and no grid line. With Footer on, a summary band sits at the
// bottom of the client area; it is row -1 in grid rectangles and row
// RowCount in hit tests.
//
// Extent arrays (widths, heights, tab stops) hold the count in element 0
// and the values from element 1; an empty array means every entry has the
// default.
//
// Deferred work: column-width changes are gathered in FGridChanges and
// carried out once when the posted CM_GridChange (1195) arrives; paints
// requested under LockPaint become one repaint at the outermost UnlockPaint.
//
// The keyboard, mouse, scrolling and editor handling live in
// uvqGridsInput.cpp, the painting in uvqGridsPaint.cpp.
//
// Left out: right-to-left alignment (the platform has no bidi) and design
// time (there is no designer: csDesigning never holds).
#pragma once

#include <vector>

#include "foundation/uvqConsts.h"
#include "grids/uvqEditer.h"
#include "platform/classes/ComponentStream.h"
#include "platform/ui/Controls.h"

// CM_GridChange (1195, $4AB) is one of the grid messages of uvqConsts.

// The range of a cell's width or height that a form stream may set; values
// beyond it are clamped. No screen holds a wider cell, and sums over many
// cells of this size (layout walks, scroll amounts) stay inside 32 bits.
// -1 already means a hidden cell; lower values mean nothing more.
constexpr Integer MinStreamedExtent = -1;
constexpr Integer MaxStreamedExtent = 0x7FFF;

struct TgaGridCoord {
  Integer X = 0, Y = 0;
  friend bool operator==(const TgaGridCoord&, const TgaGridCoord&) = default;
};

// Inclusive of both corner cells.
struct TgaGridRect {
  Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
  TgaGridCoord TopLeft() const { return {Left, Top}; }
  TgaGridCoord BottomRight() const { return {Right, Bottom}; }
  friend bool operator==(const TgaGridRect&, const TgaGridRect&) = default;
};
inline TgaGridRect GridRect(TgaGridCoord a, TgaGridCoord b) {
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

enum class TgaGridOption : uint8_t {
  goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected, goRowSizing,
  goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect, goAlwaysShowEditor, goThumbTracking
};
using TgaGridOptions = Set<TgaGridOption, 16>;
enum class TgaGridState : uint8_t { gdsNormal, gdsSelecting, gdsRowSizing, gdsColSizing, gdsRowMoving, gdsColMoving };
enum class TgaGridDrawStateItem : uint8_t { gddSelected, gddFocused, gddFixed, gddFooter };
using TgaGridDrawState = Set<TgaGridDrawStateItem, 8>;
enum class TgaGridScrollDirectionItem : uint8_t { sdtLeft, sdtRight, sdtUp, sdtDown };
using TgaGridScrollDirection = Set<TgaGridScrollDirectionItem, 8>;
enum class TgaGridChange : uint8_t { geColWidthChanged };
using TgaGridChanges = Set<TgaGridChange, 8>;

class TgaCustomGrid;

// The layout of one axis for the current client size.
struct TgaGridAxisDrawInfo {
  Integer EffectiveLineWidth = 0;
  Integer LockedBoundary = 0;      // end of all non-scrolling cells
  Integer FixedCellsBoundary = 0;  // end of the fixed cells only
  Integer GridBoundary = 0;        // end of the last painted cell
  Integer GridExtent = 0;          // pixels available
  Integer LastFullVisibleCell = 0;
  Integer FullVisBoundary = 0;
  Integer LockFixedCellCount = 0;
  Integer LockedFirstCell = 0;  // = number of fixed cells
  Integer FirstGridCell = 0;    // LeftCol or TopRow
  Integer GridCellCount = 0;
  // The width or height function of the axis.
  const TgaCustomGrid* Grid = nullptr;
  bool Horizontal = true;
  Integer GetExtent(Integer index) const;
};

struct TgaGridDrawInfo {
  TgaGridAxisDrawInfo Horz, Vert;
};

KELO_EXCEPTION(EgaInvalidGridOperation, Exception);

class TgaCustomGrid : public TCustomControl {
 public:
  explicit TgaCustomGrid(TComponent* owner);
  void AfterConstruction() override;
  void BeforeDestruction() override;
  ~TgaCustomGrid() override;

  // ---- model ----
  Integer ColCount() const { return FColCount; }
  void SetColCount(Integer value);
  Integer RowCount() const { return FRowCount; }
  void SetRowCount(Integer value);
  Integer LockFixedCols() const { return FLockFixedCols; }
  void SetLockFixedCols(Integer value);
  Integer LockFixedRows() const { return FLockFixedRows; }
  void SetLockFixedRows(Integer value);
  Integer LockedCols() const { return FLockedCols; }
  void SetLockedCols(Integer value);
  Integer LockedRows() const { return FLockedRows; }
  Integer DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(Integer value);
  Integer DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(Integer value);
  Integer GridLineWidth() const { return FGridLineWidth; }
  void SetGridLineWidth(Integer value);
  virtual Integer GetColWidths(Integer index) const;
  void SetColWidths(Integer index, Integer value);
  virtual Integer GetRowHeights(Integer index) const;
  void SetRowHeights(Integer index, Integer value);
  bool TabStops(Integer index) const;
  void SetTabStops(Integer index, bool value);
  const TgaGridOptions& Options() const { return FOptions; }
  virtual void SetOptions(TgaGridOptions value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle value);
  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool v) { FDefaultDrawing = v; }
  bool SaveCellExtents() const { return FSaveCellExtents; }
  void SetSaveCellExtents(bool v) { FSaveCellExtents = v; }

  TColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(TColor value);
  TColor FooterColor() const { return FFooterColor; }
  void SetFooterColor(TColor value);
  bool Footer() const { return FFooter; }
  void SetFooter(bool value);
  Integer FooterHeight() const { return FFooterHeight != 0 ? FFooterHeight : FDefaultRowHeight; }
  void SetFooterHeight(Integer value);
  Integer InternalFooterHeight();

  // ---- current cell, selection, scrolling ----
  Integer Col() const { return FCurrent.X; }
  void SetCol(Integer value);
  Integer Row() const { return FCurrent.Y; }
  void SetRow(Integer value);
  Integer LeftCol() const { return FTopLeft.X; }
  void SetLeftCol(Integer value);
  Integer TopRow() const { return FTopLeft.Y; }
  void SetTopRow(Integer value);
  TgaGridRect Selection() const;
  void SetSelection(TgaGridRect value);
  Integer VisibleColCount();
  Integer VisibleRowCount();
  Integer GridWidth();
  Integer GridHeight();
  TgaGridState GridState() const { return FGridState; }
  TPoint HitTest() const { return FHitTest; }
  Integer ColOffset() const { return FColOffset; }

  // ---- geometry ----
  void CalcDrawInfo(TgaGridDrawInfo& drawInfo);
  void CalcDrawInfoXY(TgaGridDrawInfo& drawInfo, Integer useWidth, Integer useHeight);
  void CalcFixedInfo(TgaGridDrawInfo& drawInfo);
  TgaGridCoord CalcCoordFromPoint(Integer x, Integer y, const TgaGridDrawInfo& drawInfo);
  TgaGridCoord MouseCoord(Integer x, Integer y);
  TRect CellRect(Integer aCol, Integer aRow);
  TRect BoxRect(Integer aLeft, Integer aTop, Integer aRight, Integer aBottom);
  void GridRectToScreenRect(TgaGridRect gridRect, TRect& screenRect, bool includeLine);
  TgaGridCoord CalcMaxTopLeft(TgaGridCoord coord, const TgaGridDrawInfo& drawInfo);
  Integer CalcMaxCell(const TgaGridAxisDrawInfo& axis, Integer start);

  // ---- painting and change notification ----
  void Invalidate() override;
  void InvalidateGrid() { Invalidate(); }
  virtual void InvalidateCell(Integer aCol, Integer aRow);
  virtual void InvalidateRect(TgaGridRect aRect);
  virtual void InvalidateRow(Integer aRow);
  void InvalidateCol(Integer aCol);
  void InvalidateFooter();
  void InvalidateEditor();
  void LockPaint() { ++FPaintLock; }
  void UnlockPaint();
  Integer PaintLock() const { return FPaintLock; }
  void PostGridChange(TgaGridChanges changes);
  bool VirtualView = false;
  TColor LineFixColor = clBlack;
  TColor LineCellsColor = clSilver;
  TColor LineBorderColor = clBlack;

  // ---- editing ----
  bool EditorMode() const { return FEditorMode; }
  void SetEditorMode(bool value);
  virtual void ShowEditor();
  virtual void HideEditor();
  void ShowEditorChar(char ch);
  void UpdateEdit();
  void UpdateText();
  void HideEdit();
  TgaInplaceEdit* InplaceEditor() const { return FInplaceEdit; }
  String EditorText() const;
  IgaGridView* GridView() const;
  TgaCustomGridView* GridViewObject() const { return FGridView; }

  // ---- navigation ----
  void FocusCell(Integer aCol, Integer aRow, bool moveAnchor);
  void MoveColRow(Integer aCol, Integer aRow, bool moveAnchor, bool show) { MoveCurrent(aCol, aRow, moveAnchor, show); }
  void MoveColumn(Integer fromIndex, Integer toIndex);
  void MoveRow(Integer fromIndex, Integer toIndex);
  void MoveTopLeft(Integer aLeft, Integer aTop);
  void ScrollData(Integer dx, Integer dy);
  virtual void DeleteColumn(Integer aCol);
  virtual void DeleteRow(Integer aRow);

  // ---- streaming ----
  // Adds "ColWidths" and "RowHeights" when extents are saved and differ
  // from the ancestor's (without one: when they exist). Each is binary: an
  // Int32 count, then that many Int32 extents.
  void DefineProperties(std::vector<TStreamProperty>& properties, const TgaCustomGrid* ancestor = nullptr) const;
  // Applies one of them through the setters; false for another name. A
  // value cut short or counting more than it holds raises EReadError and
  // leaves the extents as they were.
  bool ReadProperty(const String& name, const TStreamValue& value);

  // ---- what the grid view asks of the grid, and message handling ----
  void Dispatch(TMessage& message) override;
  void WndProc(TMessage& message) override;
  virtual bool CanEditAcceptKey(char key);
  virtual bool CanEditModify();
  virtual Integer GetEditLimit() { return 0; }
  virtual String GetEditMask(Integer /*aCol*/, Integer /*aRow*/) { return String(); }
  virtual TgaEditStyle GetEditStyle(Integer /*aCol*/, Integer /*aRow*/) { return TgaEditStyle::gesSimple; }
  virtual String GetEditText(Integer /*aCol*/, Integer /*aRow*/) { return String(); }
  virtual void SetEditText(Integer /*aCol*/, Integer /*aRow*/, const String& /*value*/) {}
  virtual void EditKeyDownEvent(Word& key, TShiftState shift);
  void DblClick() override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void KeyUp(Word& key, TShiftState shift) override;

 protected:
  // ---- hooks for descendants ----
  virtual bool AlwaysShowEditor(Integer aCol);
  virtual void CalcSizingState(Integer x, Integer y, TgaGridState& state, Integer& index, Integer& sizingPos,
                               Integer& sizingOfs, TgaGridDrawInfo& drawInfo);
  virtual bool CanEditShow();
  virtual bool CanGridAcceptKey(Word key, TShiftState shift);
  virtual void ColumnMoved(Integer fromIndex, Integer toIndex);
  virtual void ColWidthsChanged();
  virtual TgaInplaceEdit* CreateEditor() = 0;
  virtual void DrawCell(Integer aCol, Integer aRow, TRect aRect, TgaGridDrawState aState) = 0;
  virtual bool EndColumnDrag(Integer& origin, Integer& destination, TPoint mousePt);
  virtual bool EndRowDrag(Integer& origin, Integer& destination, TPoint mousePt);
  // The original's GetGridViewClass: the adapter the grid hands to its
  // editor. Called once, from AfterConstruction, so overrides take effect.
  virtual TgaCustomGridView* CreateGridView();
  virtual TColor GetSeparateLineColor() { return clBlack; }
  virtual bool IsActiveControl();
  virtual bool SelectCell(Integer aCol, Integer aRow);
  virtual void AdjustSize(Integer index, Integer amount, bool rows);
  virtual bool BeginColumnDrag(Integer& origin, Integer& destination, TPoint mousePt);
  virtual bool BeginRowDrag(Integer& origin, Integer& destination, TPoint mousePt);
  virtual bool CheckColumnDrag(Integer& origin, Integer& destination, TPoint mousePt);
  virtual bool CheckRowDrag(Integer& origin, Integer& destination, TPoint mousePt);
  virtual void RowHeightsChanged();
  virtual void RowMoved(Integer fromIndex, Integer toIndex);
  virtual void SizeChanged(Integer oldColCount, Integer oldRowCount);
  virtual void TimedScroll(TgaGridScrollDirection direction);
  virtual void TopLeftChanged();
  void DoExit() override;
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void MouseMove(TShiftState shift, Integer x, Integer y) override;
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;

  void Paint() override;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;

  // ---- helpers shared by the parts of the grid ----
  void Initialize();
  void ChangeSize(Integer newColCount, Integer newRowCount);
  void MoveCurrent(Integer aCol, Integer aRow, bool moveAnchor, bool show);
  void MoveAnchor(TgaGridCoord newAnchor);
  void ClampInView(TgaGridCoord coord);
  void TopLeftMoved(TgaGridCoord oldTopLeft);
  void ScrollDataInfo(Integer dx, Integer dy, TgaGridDrawInfo& drawInfo);
  void UpdateScrollPos();
  // Shown (positive-width) scrolling columns before column ABefore, and the
  // scrolling column after AN shown ones (at most ALast): the horizontal
  // thumb's units.
  Integer ShownScrollingCols(Integer ABefore);
  Integer NthShownScrollingCol(Integer AN, Integer ALast);
  void UpdateScrollRange();
  bool Sizing(Integer x, Integer y);
  void CancelMode();
  void ResizeCol(Integer index, Integer oldSize, Integer newSize);
  void ResizeRow(Integer index, Integer oldSize, Integer newSize);
  void InvalidateSelectionDiff(TgaGridRect oldSel);
  // Client-area invalidation of the window (nothing without a window).
  void InvalidateClient(const TRect& r, bool erase);
  void RecreateWindow();

  TgaGridCoord FAnchor;
  TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
  bool FCanEditModify = true;
  Integer FColCount = 5;
  Integer FColOffset = 0;
  std::vector<Integer> FColWidths;
  TgaGridCoord FCurrent;
  Integer FDefaultColWidth = 64;
  bool FDefaultDrawing = true;
  Integer FDefaultRowHeight = 18;
  bool FEditorMode = false;
  Integer FLockedCols = 0;
  Integer FLockedRows = 0;
  TColor FFixedColor = clBtnFace;
  Integer FLockFixedCols = 1;
  Integer FLockFixedRows = 1;
  TColor FFooterColor = clBlack;
  bool FFooter = false;
  Integer FFooterHeight = 0;
  TgaGridChanges FGridChanges;
  Integer FGridLineWidth = 1;
  TgaCustomGridView* FGridView = nullptr;
  TPoint FHitTest;
  Integer FInplaceCol = -1;
  TgaInplaceEdit* FInplaceEdit = nullptr;
  Integer FInplaceRow = -1;
  Integer FMoveIndex = 0, FMovePos = 0;
  TgaGridOptions FOptions;
  Integer FPaintLock = 0;
  bool FPaintPending = false;
  bool FGridChanging = false;
  Integer FRowCount = 5;
  std::vector<Integer> FRowHeights;
  TScrollStyle FScrollBars = TScrollStyle::ssBoth;
  Integer FSizingIndex = 0, FSizingOfs = 0, FSizingPos = 0;
  std::vector<Integer> FTabStops;
  TgaGridCoord FTopLeft;
  TgaGridOptions DesignOptionsBoost;
  TgaGridState FGridState = TgaGridState::gdsNormal;
  bool FSaveCellExtents = true;

 private:
  void CMGridChange(TMessage& message);
  void DoUpdateExtents();
  void DrawSizingLine(const TgaGridDrawInfo& drawInfo);
  void DrawMove();
  void MoveAndScroll(Integer mouse, Integer cellHit, TgaGridDrawInfo& drawInfo, TgaGridAxisDrawInfo& axis,
                     Integer scrollBar, TPoint mousePt);
  void ModifyScrollBar(Integer scrollBar, Integer scrollCode, Integer pos, bool useRightToLeft);
  void PaintLines(const TgaGridDrawInfo& drawInfo);
  void PaintCells(const TgaGridDrawInfo& drawInfo, TRect clip);
  void PaintBorder();
  void PaintOverlay(HDC dc);
  void WMPaint(TMessage& message);
  void WMEraseBkgnd(TMessage& message);
  void WMKillFocus(TMessage& message);
  void WMSetFocus(TMessage& message);
  void WMTimer(TMessage& message);
  void WMHScroll(TMessage& message);
  void WMVScroll(TMessage& message);
  void WMChar(TMessage& message);
  void WMGetDlgCode(TMessage& message);
  void WMCommand(TMessage& message);
  void WMSetCursor(TMessage& message);
  void WMNCHitTest(TMessage& message);
  void WMSize(TMessage& message);
  void WMCancelMode(TMessage& message);
  void WMLButtonDown(TMessage& message);

  // The XOR overlay: a sizing or move line the grid draws on top of every
  // paint until the drag ends, so a repaint or scroll under the drag never
  // leaves a stale line behind.
  struct TOverlayLine {
    bool Shown = false;
    TPoint A, B;
    Integer Width = 1;
  };
  TOverlayLine FOverlay;
  void SetOverlay(TPoint a, TPoint b, Integer width);
  void ClearOverlay();
  void InvalidateOverlay();
  bool FTimerRunning = false;
};

// The error texts of the grid (the platform's resource strings).
extern const char* const SGridIndexOutOfRange;
extern const char* const SFixedColTooBig;
extern const char* const SFixedRowTooBig;
extern const char* const STooManyDeleted;
extern const char* const SGridTooLarge;
