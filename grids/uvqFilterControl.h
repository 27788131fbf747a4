// uvqFilterControl: the visual filter builder.
//
// A scrollable, owner-painted surface shows one row per group and per
// condition of a grid filter criteria, indented by depth; each row is made
// of clickable words (elements). The row's button opens a menu to add or
// delete rows, a word opens a small list to choose another field, operator
// or combination, and pointing at a value opens an editor in a pop-up
// window. The builder edits its own TvqGridFilterCriteria: the rows are
// rebuilt whenever the criteria changes, and BuildFromRows writes the rows
// back (the criteria's change then rebuilds them, so the builder always
// shows the normalised tree).
//
// Pieces, from the bottom up: the elements (labels, links, the value link,
// buttons) that a row places and the surface paints; the rows (groups and
// conditions) with their values; the view (the row model of one surface,
// its layout numbers and the rendered list); the actions (click handlers,
// the button menu and the pop-up lists); the editor of a value and the
// pop-up window it lives in; the surface (TvqFilterViewControl) and the
// scroll box users place (TvqFilterControl).
//
// Guarantees beyond the original:
// - An element keeps a typed reference to its row; a click handler given a
//   sender that is no element raises "不支持的类型".
// - A typed number is stored as the number rounded to what the column's
//   display format shows (the grid's own filter-value rounding), never as
//   its formatted text parsed again, so "1234.5" under "#,##0.00" stores
//   1234.5, not 0.
// - Between and in-list conditions read from a criteria keep their loaded
//   values and display text and are written back unchanged unless the
//   user changes their row.
#pragma once

#include <memory>
#include <vector>

#include "foundation/uvqDbDefines.h"
#include "grids/uvqDbGrids.h"
#include "platform/classes/Classes.h"
#include "platform/classes/StreamAdapter.h"
#include "platform/rtl/Variant.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

class TvqCustomDataController;
class TvqGridFilterCriteria;
class TvqFilterRow;
class TvqFilterGroup;
class TvqFilterCondition;
class TvqFilterView;
class TvqFilterActions;
class TvqFilterEditor;
class TvqFilterContainer;
class TvqFilterViewControl;
class TvqFilterControl;
class TvqPopWindow;
class TvqItemListBox;

// ---- operators ----------------------------------------------------------------------------

enum class TvqFilterControlOperator : uint8_t {
  fcoNone, fcoEqual, fcoNotEqual, fcoLess, fcoLessEqual, fcoGreater, fcoGreaterEqual, fcoLike, fcoNotLike,
  fcoBlanks, fcoNonBlanks, fcoBetween, fcoNotBetween, fcoInList, fcoNotInList, fcoYesterday, fcoToday,
  fcoTomorrow, fcoLastWeek, fcoLastMonth, fcoLastYear, fcoThisWeek, fcoThisMonth, fcoThisYear, fcoNextWeek,
  fcoNextMonth, fcoNextYear
};
constexpr int vqFilterControlOperatorCount = 27;
using TvqFilterControlOperators = Set<TvqFilterControlOperator, 32>;

// The column a condition tests.
using TvqFilterControlColumn = TgaColumn;

// The word shown for an operator (through the filter translation hook);
// fcoNone shows nothing.
String GetFilterControlOperatorText(TvqFilterControlOperator AOperator);
// The builder's operator to the criteria's operator kind.
TvqFilterOperatorKind OperatorMap(TvqFilterControlOperator AOperator);
// The criteria's operator kind to the builder's operator of the same name.
TvqFilterControlOperator OperatorKindMap(TvqFilterOperatorKind AKind);
// A null value under foEqual (true) or foNotEqual (false).
TvqFilterControlOperator ExtOperatorKindMap(bool ABlanks);
// The operators offered for a column: fcoEqual .. fcoNonBlanks, without the
// two LIKE operators for numeric and date columns.
TvqFilterControlOperators GetSupportedFilterOperators(TvqFilterControlColumn* AColumn);
// A typed text as a LIKE pattern: "[...]" (longer than two characters)
// gives its inside unchanged; any other text is searched as a substring,
// its wildcards and backslashes escaped.
String ConvertLikeFilterText(const String& AText);
// Each "%", "_" and "\" of a text preceded by "\" (double-byte aware).
String ConvertLikeContent(const String& AText);

constexpr Integer CMaxConditionTextLength = 255;
constexpr uint32_t CM_HIDEPOPUPWINDOW = 1225;

enum class TvqFilterControlHitTest : uint8_t {
  fhtNone, fhtButton, fhtBoolOperator, fhtItem, fhtOperator, fhtValue, fhtAddCondition, fhtAddValue
};

// Declared for scrollers of the view; nothing implements it.
class IvqFilterScroll : public virtual IInterface {
 public:
  virtual void ScrollViewElement(TObject* AElement) = 0;
  virtual void ScrollViewRow(TvqFilterRow* ARow) = 0;

 protected:
  ~IvqFilterScroll() = default;
};

// A control shown in the pop-up window that wants to hear it open and close.
class IvqPopupListener : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{5CD544AD-9337-404B-A699-C68CE418A39B}");
  virtual void DoShowPopup(TvqPopWindow* AWindow) = 0;
  virtual void DoHidePopup(TvqPopWindow* AWindow) = 0;
  virtual void SetFilterEditor(TvqFilterEditor* AEditor) = 0;

 protected:
  ~IvqPopupListener() = default;
};

// ---- values -------------------------------------------------------------------------------

class TvqValueInfo : public TObject {
 public:
  const String& ValueText() const { return FValueText; }
  void SetValueText(const String& AValue) { FValueText = AValue; }
  const Variant& Value() const { return FValue; }
  void SetValue(const Variant& AValue) { FValue = AValue; }

 private:
  String FValueText;
  Variant FValue = Variant::Null();
};

// ---- elements -----------------------------------------------------------------------------

// A clickable part of a row. Its row is a typed reference (the original
// kept it in Tag).
class TvqFilterElement : public TComponent {
 public:
  explicit TvqFilterElement(TComponent* AOwner);
  void BeforeDestruction() override;

  virtual void DoClick();
  virtual bool CanFocused() { return false; }
  virtual void MouseDown();
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void MouseOver();
  virtual void Paint(TCanvas* ACanvas);

  void Draw(TCanvas* ACanvas);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  TColor Color() const { return FColor; }
  void SetColor(TColor AValue) { FColor = AValue; }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor AValue) { FCursor = AValue; }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool AValue);
  bool Focused() const { return FFocused; }
  TFont* Font() const { return FFont.get(); }
  Integer Height() const { return FHeight; }
  void SetHeight(Integer AValue) { FHeight = AValue; }
  Integer Left() const { return FLeft; }
  void SetLeft(Integer AValue) { FLeft = AValue; }
  Integer Top() const { return FTop; }
  void SetTop(Integer AValue) { FTop = AValue; }
  Integer Width() const { return FWidth; }
  void SetWidth(Integer AValue) { FWidth = AValue; }
  TRect BoundsRect() const { return TRect{FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  const String& Text() const { return FText; }
  void SetText(const String& AValue) { FText = AValue; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue);
  TvqFilterContainer* Container() const { return FContainer; }
  void SetContainer(TvqFilterContainer* AValue) { FContainer = AValue; }
  TvqFilterRow* Row() const { return FRow; }
  void SetRow(TvqFilterRow* AValue) { FRow = AValue; }
  TNotifyEvent OnClick;

 protected:
  TColor FColor = clBtnFace;
  TCursor FCursor = crDefault;
  bool FEnabled = true;
  bool FFocused = false;
  TOwned<TFont> FFont;
  Integer FHeight = 0;
  Integer FLeft = 0;
  TvqFilterContainer* FContainer = nullptr;
  TCursor FOldCursor = crDefault;
  String FText;
  Integer FTop = 0;
  bool FVisible = true;
  Integer FWidth = 0;
  TvqFilterRow* FRow = nullptr;

  friend class TvqFilterViewControl;  // keeps the saved cursor
};

class TvqFilterLabel : public TvqFilterElement {
 public:
  explicit TvqFilterLabel(TComponent* AOwner);
  void Paint(TCanvas* ACanvas) override;
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool AValue) { FAutoSize = AValue; }
  bool UnderLine() const { return FUnderLine; }
  void SetUnderLine(bool AValue) { FUnderLine = AValue; }

 protected:
  bool FAutoSize = true;
  TCanvas* FCanvas = nullptr;
  bool FUnderLine = false;
};

class TvqFilterLink : public TvqFilterLabel {
 public:
  explicit TvqFilterLink(TComponent* AOwner);
  TColor LinkColor() const { return FLinkColor; }
  void SetLinkColor(TColor AValue);

 private:
  TColor FLinkColor = clRed;
};

class TvqFilterValueLink : public TvqFilterLabel {
 public:
  explicit TvqFilterValueLink(TComponent* AOwner);
  void BeforeDestruction() override;
  void MouseEnter() override;
  TvqFilterCondition* Condition() const { return FCondition; }
  void SetCondition(TvqFilterCondition* AValue) { FCondition = AValue; }
  TvqValueInfo* ValueInfo() const { return FValueInfo; }
  void SetValueInfo(TvqValueInfo* AValue) { FValueInfo = AValue; }

 private:
  TvqFilterCondition* FCondition = nullptr;
  TvqValueInfo* FValueInfo = nullptr;
};

enum class TvqButtonState : uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };

class TvqFilterButton : public TvqFilterElement {
 public:
  explicit TvqFilterButton(TComponent* AOwner);
  void MouseEnter() override;
  void MouseLeave() override;
  void Paint(TCanvas* ACanvas) override;
  void SetEnabled(bool AValue) override;
  bool MouseInControl() const { return FMouseInControl; }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool AValue) { FTransparent = AValue; }
  TvqButtonState State() const { return FState; }
  void SetState(TvqButtonState AValue) { FState = AValue; }

 private:
  bool FMouseInControl = false;
  bool FTransparent = false;
  TvqButtonState FState = TvqButtonState::bsUp;
};

class TvqFilterHitArea : public TObject {
 public:
  TvqFilterHitArea(const TRect& AClient, TvqFilterElement* AElement, TvqFilterRow* ARow)
      : FClient(AClient), FElement(AElement), FRow(ARow) {}
  const TRect& Client() const { return FClient; }
  TvqFilterElement* Element() const { return FElement; }
  TvqFilterControlHitTest HitTest() const { return FHitTest; }
  TvqFilterRow* Row() const { return FRow; }

 private:
  TRect FClient;
  TvqFilterElement* FElement;
  TvqFilterControlHitTest FHitTest = TvqFilterControlHitTest::fhtNone;
  TvqFilterRow* FRow;
};

// The argument of a hit test: the point asked about and what was found.
struct TvqtFilterControlHitTestInfo {
  TvqFilterControlHitTest HitTest = TvqFilterControlHitTest::fhtNone;
  TMouseButton Button = TMouseButton::mbLeft;
  TPoint Mouse{0, 0};
  TShiftState Shift;
  TvqFilterRow* Row = nullptr;
  TvqFilterElement* Element = nullptr;
};

// ---- rows ---------------------------------------------------------------------------------

class TvqFilterRow : public TObject {
 public:
  TvqFilterRow(TvqFilterView* AView, TvqFilterGroup* AParentGroup);
  ~TvqFilterRow() override;
  // Joins the parent group and makes the elements (virtual work).
  void AfterConstruction() override;
  void BeforeDestruction() override;

  virtual TvqFilterLabel* CreateDisplayValuerLabel();
  virtual String GetDisplayText() { return FDisplayText; }
  virtual void GetHitTestInfo(TvqtFilterControlHitTestInfo& AInfo);
  virtual bool GetIsNode() = 0;
  virtual TvqFilterControlColumn* GetTemplateColumn() = 0;
  virtual void Paint(TCanvas* ACanvas);
  virtual void SetLevel(Integer ALevel) { FLevel = ALevel; }
  virtual void InitByCriteriaItem(TvqCustomFilterCriteriaItem* ANode);
  virtual void RenderControl();

  // Places an element at the row's right edge and widens the row.
  void AddElement(TvqFilterElement* AElement);
  void AddHitArea(TvqFilterElement* AElement);
  void ClearHitAreas();
  bool IsNode() { return GetIsNode(); }
  TRect BoundsRect() const;

  const String& Action() const { return FAction; }
  TvqFilterButton* Button() const { return FButton; }
  const String& ConditionText() const { return FConditionText; }
  TvqFilterLink* ConditionLabel() const { return FConditionLabel; }
  TvqFilterViewControl* Container() const { return FContainer; }
  const String& DisplayText() const { return FDisplayText; }
  void SetDisplayText(const String& AValue) { FDisplayText = AValue; }
  TvqFilterLabel* DisplayTextLabel() const { return FDisplayTextLabel; }
  const String& FilterDesc() const { return FFilterDesc; }
  void SetFilterDesc(const String& AValue) { FFilterDesc = AValue; }
  TvqFilterItemOptions FilterItemOptions() const { return FFilterItemOptions; }
  void SetFilterItemOptions(TvqFilterItemOptions AValue) { FFilterItemOptions = AValue; }
  const String& FilterName() const { return FFilterName; }
  void SetFilterName(const String& AValue) { FFilterName = AValue; }
  Integer HitAreaCount() const { return Integer(FHitAreas.size()); }
  TvqFilterHitArea* HitAreas(Integer AIndex) const { return FHitAreas.at(size_t(AIndex)).get(); }
  Integer Index() const { return FIndex; }
  void SetIndex(Integer AValue) { FIndex = AValue; }
  TvqFilterLink* ItemNameLabel() const { return FItemNameLabel; }
  TPoint TopLeft() const { return FTopLeft; }
  void SetTopLeft(TPoint AValue) { FTopLeft = AValue; }
  Integer Level() const { return FLevel; }
  TvqFilterGroup* Parent() const { return FParent; }
  TvqFilterView* View() const { return FView; }
  Integer Width() const { return FWidth; }

 protected:
  String FAction;
  TvqFilterButton* FButton = nullptr;
  String FConditionText;
  TvqFilterLink* FConditionLabel = nullptr;
  TvqFilterViewControl* FContainer = nullptr;
  String FDisplayText;
  TvqFilterLabel* FDisplayTextLabel = nullptr;
  String FFilterDesc;
  TvqFilterItemOptions FFilterItemOptions{TvqFilterItemOption::fioCanExpand, TvqFilterItemOption::fioCanAppend,
                                          TvqFilterItemOption::fioCanDelete, TvqFilterItemOption::fioCanModify};
  String FFilterName;
  std::vector<TOwned<TvqFilterHitArea>> FHitAreas;
  Integer FIndex = -1;
  TvqFilterLink* FItemNameLabel = nullptr;
  TPoint FTopLeft{0, 0};
  Integer FLevel = 0;
  TvqFilterGroup* FParent;
  TvqFilterView* FView;
  Integer FWidth = 0;
  std::vector<TOwned<TvqFilterElement>> FElements;  // every element of the row

  // Makes an element owned by the surface, bound to this row, its click
  // going to the view's actions.
  template <class T>
  T* MakeElement(TNotifyEvent AOnClick);

  friend class TvqFilterGroup;
  friend class TvqFilterView;
};

class TvqFilterGroup : public TvqFilterRow {
 public:
  TvqFilterGroup(TvqFilterView* AView, TvqFilterGroup* AParentGroup);
  ~TvqFilterGroup() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  bool GetIsNode() override { return true; }
  TvqFilterControlColumn* GetTemplateColumn() override;
  void Paint(TCanvas* ACanvas) override;
  void SetLevel(Integer ALevel) override;
  void InitByCriteriaItem(TvqCustomFilterCriteriaItem* ANode) override;
  void RenderControl() override;

  TvqFilterBoolOperatorKind BoolOperatorKind() const { return FBoolOperatorKind; }
  void SetBoolOperatorKind(TvqFilterBoolOperatorKind AValue);
  bool CanExpand() const { return FFilterItemOptions.Contains(TvqFilterItemOption::fioCanExpand); }
  Integer ChildCount() const { return Integer(FChildRows.size()); }
  TvqFilterRow* ChildRows(Integer AIndex) const { return FChildRows.at(size_t(AIndex)); }
  Integer IndexOf(const TvqFilterRow* ARow) const;
  // Takes a row in at a position (-1: appended).
  void InsertRow(TvqFilterRow* ARow, Integer AIndex);
  // Lets a row go without freeing it.
  void RemoveRow(TvqFilterRow* ARow);
  // Frees every child row.
  void ClearRows();

 private:
  TvqFilterBoolOperatorKind FBoolOperatorKind = TvqFilterBoolOperatorKind::fboAnd;
  std::vector<TvqFilterRow*> FChildRows;  // owned
  TObject* FCriteriaItemList = nullptr;   // never set
};

class TvqFilterCondition : public TvqFilterRow {
 public:
  TvqFilterCondition(TvqFilterView* AView, TvqFilterGroup* AParentGroup);
  ~TvqFilterCondition() override;
  void AfterConstruction() override;

  TvqFilterLabel* CreateDisplayValuerLabel() override;
  String GetDisplayText() override;
  bool GetIsNode() override { return false; }
  TvqFilterControlColumn* GetTemplateColumn() override { return FColumn; }
  void Paint(TCanvas* ACanvas) override;
  void InitByCriteriaItem(TvqCustomFilterCriteriaItem* ANode) override;
  void RenderControl() override;

  TvqFilterControlColumn* Column() const { return FColumn; }
  // Takes the column's field name and offered operators; an operator it
  // does not offer becomes fcoEqual.
  void SetColumn(TvqFilterControlColumn* AValue);
  const String& ItemName() const { return FItemName; }
  TvqFilterControlOperator Operator() const { return FOperator; }
  void SetOperator(TvqFilterControlOperator AValue);
  TvqFilterOperatorKind OperatorKind() const { return FOperatorKind; }
  TvqFilterControlOperators SurportOperators() const { return FSurportOperators; }
  Integer ValueCount() const { return Integer(FValues.size()); }
  // Grown on demand; a negative index raises "索引号不能小于0".
  TvqValueInfo* Values(Integer AIndex);
  // Value 0 back to empty: Null, or "%" under the LIKE operators.
  void ResetValue();
  // The editor's text applied to a value (the rules of the column's filter
  // field type); false when the text changed nothing.
  bool ApplyValueText(TvqValueInfo* AValueInfo, const String& AText);
  // What the value editor starts with: value 0's text, or for between and
  // in-list every value's text joined by ";".
  String EditText();
  // A between or in-list condition read from a criteria: its loaded value
  // and display text are written back as they were.
  bool KeepsLoadedValue() const { return FLoadedValue; }
  // The display value such a condition was read with, as stored.
  const String& LoadedDisplayValue() const { return FLoadedDisplayValue; }

 private:
  // Every value's text, joined by ";".
  String JoinedValueTexts();

  TvqFilterControlColumn* FColumn = nullptr;
  String FItemName;
  TvqFilterControlOperator FOperator = TvqFilterControlOperator::fcoEqual;
  TvqFilterOperatorKind FOperatorKind = TvqFilterOperatorKind::foEqual;
  TvqFilterControlOperators FSurportOperators;
  std::vector<TOwned<TvqValueInfo>> FValues;
  bool FLoadedValue = false;
  String FLoadedDisplayValue;
};

// ---- view, actions, editor ---------------------------------------------------------------

using TvqScrollViewElementEvent = Delegate<void(TObject* Sender, TvqFilterElement* AElement)>;
using TvqScrollViewRowEvent = Delegate<void(TObject* Sender, TvqFilterRow* ARow)>;

// The row model of one surface: the rows from the criteria and back, the
// rendered list and the layout numbers.
class TvqFilterView : public TObject {
 public:
  explicit TvqFilterView(TvqFilterViewControl* AContainer);
  ~TvqFilterView() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  // The rows from the criteria (the old ones freed), then rendered.
  void BuildFromCriteria();
  // The rows into the criteria.
  void BuildFromRows();
  // The rendered list from the root row, the layout and the surface size.
  void Render();
  void Paint(TCanvas* ACanvas);
  // The first hit area containing Info.Mouse.
  void GetHitTestInfo(TvqtFilterControlHitTestInfo& AInfo);
  void ScrollViewRow(TvqFilterRow* ARow);

  TvqFilterActions* Actions() const { return FActions.get(); }
  TvqFilterViewControl* Container() const { return FContainer; }
  TvqGridFilterCriteria* Criteria() const;
  TvqFilterEditor* Editor() const { return FEditor.get(); }
  Integer Indent() const { return FIndent; }
  Integer LeftPadding() const { return FLeftPadding; }
  // Made on first use.
  TvqPopWindow* PopupWindow();
  TvqFilterGroup* RootGroup() const { return FRootGroup.get(); }
  Integer RowHeight() const { return FRowHeight; }
  Integer RowCount() const { return Integer(FRows.size()); }
  TvqFilterRow* Rows(Integer AIndex) const { return FRows.at(size_t(AIndex)); }
  Integer TopPadding() const { return FTopPadding; }
  Integer Width() const { return FWidth; }
  bool Destroying() const { return FDestroying; }

  TvqScrollViewElementEvent OnScrollViewElement;
  TvqScrollViewRowEvent OnScrollViewRow;

  // A row being freed leaves the rendered list.
  void ForgetRow(TvqFilterRow* ARow);

 private:
  void AddRenderedRow(TvqFilterRow* ARow);
  void HideRow(TvqFilterRow* ARow);
  void WriteGroup(TvqFilterGroup* ARow, TvqFilterCriteriaItemList* ANode);
  void WriteCondition(TvqFilterCondition* ARow, TvqFilterCriteriaItemList* ANode);

  TOwned<TvqFilterActions> FActions;
  TvqFilterViewControl* FContainer;
  TvqGridFilterCriteria* FCriteria = nullptr;
  TOwned<TvqFilterEditor> FEditor;
  Integer FIndent = 20;
  Integer FLeftPadding = 5;
  TvqPopWindow* FPopupWindow = nullptr;  // a form owned by the surface
  TOwned<TvqFilterGroup> FRootGroup;
  Integer FRowHeight = 25;
  std::vector<TvqFilterRow*> FRows;
  Integer FTopPadding = 5;
  Integer FWidth = 0;
  bool FDestroying = false;
};

// The list shown in the pop-up window for a word of a row.
class TvqItemListBox : public TCustomListBox {
 public:
  explicit TvqItemListBox(TComponent* AOwner);
  // A release over an entry chooses it (the current entry included).
  TNotifyEvent OnSelect;

 protected:
  void MouseUp(TMouseButton AButton, TShiftState AShift, Integer X, Integer Y) override;
};

// The click handlers of the elements and the menu of the row button.
class TvqFilterActions : public TObject {
 public:
  explicit TvqFilterActions(TvqFilterView* AViewer);
  ~TvqFilterActions() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  // Element handlers (sender: the element).
  void ButtonClick(TObject* Sender);
  void BoolOperatorClick(TObject* Sender);
  void OperatorClick(TObject* Sender);
  void ItemNameClick(TObject* Sender);
  void ValueClick(TObject* Sender);
  // Menu commands (on the row the menu was opened for).
  void AddConditionClick(TObject* Sender);
  void AddGroupClick(TObject* Sender);
  void DeleteRowClick(TObject* Sender);
  void DeleteAllClick(TObject* Sender);
  // A click in the pop-up list.
  void ItemListClick(TObject* Sender);

  // The row of an element ("不支持的类型" when Sender is none).
  TvqFilterRow* RowOf(TObject* Sender);
  // The column for a new condition placed after ARow in AGroup.
  TvqFilterControlColumn* SampleColumnFor(TvqFilterRow* ARow, TvqFilterGroup* AGroup);

  TPopupMenu* ActionPopupMenu() const { return FActionPopupMenu; }
  TvqFilterViewControl* Control() const { return FControl; }
  TvqFilterControlColumn* DefaultColumn() const { return FDefaultColumn; }
  void SetDefaultColumn(TvqFilterControlColumn* AValue) { FDefaultColumn = AValue; }
  TvqItemListBox* ItemList() const { return FItemList; }
  TStrings* ItemNames() const { return FItemNames.get(); }
  Integer ItemNameWidth();
  TvqFilterView* Viewer() const { return FViewer; }

 private:
  enum class TListKind : uint8_t { lkNone, lkBoolOperator, lkOperator, lkItemName };
  void ShowList(TvqFilterRow* ARow, TvqFilterElement* AElement, TListKind AKind, Integer AWidth, Integer AHeight);
  void CheckRowLimit();

  TPopupMenu* FActionPopupMenu = nullptr;  // owned by the surface
  void* FCallWndProcHook = nullptr;
  void* FGetMsgHook = nullptr;
  TvqFilterViewControl* FControl;
  TvqFilterControlColumn* FDefaultColumn = nullptr;
  TvqItemListBox* FItemList = nullptr;  // lives in the pop-up window
  TOwned<TStringList> FItemNames;
  Integer FItemNameWidth = -1;
  TvqPopWindow* FPopupWindow = nullptr;
  TvqFilterControlColumn* FSampleColumn = nullptr;
  TvqFilterView* FViewer;
  // What the menu and the pop-up list were opened for.
  TvqFilterRow* FMenuRow = nullptr;
  TvqFilterRow* FListRow = nullptr;
  TListKind FListKind = TListKind::lkNone;
  std::vector<TvqFilterControlOperator> FListOperators;
};

// Edits one value of a condition in the pop-up window over its label.
class TvqFilterEditor : public TObject {
 public:
  explicit TvqFilterEditor(TvqFilterView* AViewer);
  ~TvqFilterEditor() override;
  void BeforeDestruction() override;

  // Opens the editor over the condition's value label.
  void Edit(TvqFilterCondition* ACondition, TvqFilterValueLink* ALabel);
  // Closes the pop-up (the text is applied on closing).
  void Close();
  // The label goes: the editor lets go of it and closes.
  void Detach(TvqFilterValueLink* ALabel);
  // The editor's text into the value (called when the pop-up hides).
  void ApplyText(const String& AText);

  TvqFilterValueLink* AttachedControl() const { return FAttachedControl; }
  TWinControl* EditorControl() const { return FEditor; }
  TvqFilterCondition* Condition() const { return FCondition; }
  TvqValueInfo* ValueInfo() const { return FValueInfo; }
  TvqFilterView* Viewer() const { return FViewer; }

 private:
  TvqFilterValueLink* FAttachedControl = nullptr;
  TWinControl* FEditor = nullptr;  // owned by the pop-up window
  TvqFilterCondition* FCondition = nullptr;
  TvqPopWindow* FPopupWindow = nullptr;
  TvqValueInfo* FValueInfo = nullptr;
  TvqFilterView* FViewer;
};

// ---- the pop-up window and the value editors ---------------------------------------------

// A borderless stay-on-top tool window showing one control for an element
// of a surface; it closes when deactivated and passes dialog keys to the
// surface's form.
class TvqPopWindow : public TToolWindow {
 public:
  explicit TvqPopWindow(TComponent* AOwner);
  void BeforeDestruction() override;

  // Shows AControl for AElement: below it, or vertically centred on it.
  void ShowControl(TWinControl* AControl, TvqFilterElement* AElement, bool ABelow);
  // Hides the control, shows the element again, tells a listener, hides.
  void ClosePopup();
  TWinControl* PopupControl() const { return FPopupControl; }
  TvqFilterElement* RelateControl() const { return FRelateControl; }
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void Dispatch(TMessage& AMessage) override;

 protected:
  void DoHide() override;

 private:
  TWinControl* FPopupControl = nullptr;
  HWND FPrevActiveWindow = 0;
  TvqFilterElement* FRelateControl = nullptr;
  TCustomForm* FRelateForm = nullptr;
  bool FClosing = false;

  // AHide false: the window is hiding already.
  void ClosePopupWindow(bool AHide);
};

class TvqTextEditor : public TEdit, public IvqPopupListener {
 public:
  explicit TvqTextEditor(TComponent* AOwner);
  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }
  void DoShowPopup(TvqPopWindow* AWindow) override;
  void DoHidePopup(TvqPopWindow* AWindow) override;
  void SetFilterEditor(TvqFilterEditor* AEditor) override { FFilterEditor = AEditor; }

 private:
  TvqFilterEditor* FFilterEditor = nullptr;
};

class TvqDatetimeEditor : public TWinControl, public IvqPopupListener {
 public:
  explicit TvqDatetimeEditor(TComponent* AOwner);
  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }
  void DoShowPopup(TvqPopWindow* AWindow) override;
  void DoHidePopup(TvqPopWindow* AWindow) override;
  void SetFilterEditor(TvqFilterEditor* AEditor) override { FFilterEditor = AEditor; }
  // The picker's date as year-month-day; setting a text that parses as a
  // date sets the picker.
  String GetText() const;
  void SetText(const String& AText);
  TDateTimePicker* DatetimePicker() const { return FDatetimePicker; }
  void SetFocus() override;

 private:
  TvqFilterEditor* FFilterEditor = nullptr;
  TDateTimePicker* FDatetimePicker;
};

// ---- the surface --------------------------------------------------------------------------

class TvqFilterContainer : public TCustomControl {
 public:
  explicit TvqFilterContainer(TComponent* AOwner) : TCustomControl(AOwner) {}
  // Forgets an element that is being freed.
  virtual void RemoveElement(TvqFilterElement* AElement);
  TvqFilterElement* FocusElement() const { return FFocusElement; }
  TvqFilterElement* MouseOverElement() const { return FMouseOverElement; }

 protected:
  TvqFilterElement* FFocusElement = nullptr;
  TvqFilterElement* FMouseOverElement = nullptr;
};

class TvqFilterViewControl : public TvqFilterContainer {
 public:
  explicit TvqFilterViewControl(TComponent* AOwner);
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TvqGridFilterCriteria* Criteria();
  TvqCustomDataController* DataController() const { return FDataController; }
  void SetDataController(TvqCustomDataController* AValue);
  TvqFilterControlColumn* DefaultColumn() const;
  void SetDefaultColumn(TvqFilterControlColumn* AValue);
  TStrings* FilterItemNames() const;
  TvqFilterControl* FilterControl() const { return FFilterControl; }
  void SetFilterControl(TvqFilterControl* AValue) { FFilterControl = AValue; }
  TvqFilterView* View() const { return FView.get(); }
  void BuildFromRows();
  void Dispatch(TMessage& AMessage) override;
  // The element under the mouse changes: the old one is left (its saved
  // cursor restored), the new one entered.
  void SetMouseOverElement(TvqFilterElement* AElement);

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void Paint() override;
  void KeyDown(Word& AKey, TShiftState AShift) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, Integer X, Integer Y) override;
  void MouseMove(TShiftState AShift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, Integer X, Integer Y) override;

 private:
  void CriteriaChanged(TObject* Sender);

  TOwned<TvqGridFilterCriteria> FCriteria;
  TvqCustomDataController* FDataController = nullptr;
  TvqFilterControl* FFilterControl = nullptr;
  TOwned<TvqFilterView> FView;
};

// The component users place: a scroll box holding the surface.
class TvqFilterControl : public TScrollBox {
 public:
  explicit TvqFilterControl(TComponent* AOwner);

  TvqGridFilterCriteria* Criteria();
  TvqCustomDataController* DataController() const;
  void SetDataController(TvqCustomDataController* AValue);
  TvqFilterControlColumn* DefaultColumn() const;
  void SetDefaultColumn(TvqFilterControlColumn* AValue);
  TStrings* FilterItemNames() const;
  TvqFilterViewControl* FilterViewControl() const { return FFilterViewControl; }
  void BuildFromRows();
  // Reads criteria data into the builder through a scratch criteria, so a
  // stream that cannot be read raises its error and the builder keeps
  // what it showed.
  void LoadFromStream(TStream& AStream);
  void LoadFromStream(IStream* AStream);
  // Brings a rectangle of the surface into view.
  void ScrollInView(const TRect& ARect);
  void DoScrollViewRow(TObject* Sender, TvqFilterRow* ARow);

 protected:
  void CreateParams(TCreateParams& AParams) override;
  bool DoMouseWheel(TShiftState AShift, Integer AWheelDelta, TPoint AMousePos) override;

 private:
  TvqFilterViewControl* FFilterViewControl;  // a child of the box
};

