// uvqFilterControl, second part: the click handlers and the button menu,
// the value editor and its pop-up window, the surface and the scroll box.
//
// Every handler finds its row through the element that was clicked; a
// command that is refused ("条件太多了！", "找不到过滤项") raises before it
// changes a row. Handlers may free the clicked element (a deleted row), so
// nothing touches an element after its click returns.
#include <algorithm>

#include "grids/uvqFilterControl.h"
#include "foundation/uvqFilterConst.h"
#include "grids/uvqGridFilter.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Windows.h"

namespace {

// The limit is tested with >= before a row is made: at 499 rows a command still goes through, at
// 500 it raises.
constexpr Integer kMaxRenderedRows = 500;

// These two operators compare with no value, so ValueClick and ItemListClick use this test to keep
// the editor shut for them.
bool IsBlanks(TvqFilterControlOperator AOperator) {
  return AOperator == TvqFilterControlOperator::fcoBlanks || AOperator == TvqFilterControlOperator::fcoNonBlanks;
}

// ItemNameWidth measures with this same font, so a change here keeps the measured width and the
// drawn list in step.
void SetListFont(TFont* AFont) {
  AFont->SetName("新宋体");
  AFont->SetSize(9);
  AFont->SetCharset(GB2312_CHARSET);
}

}  // namespace

// ---- the pop-up list ----------------------------------------------------------------------

TvqItemListBox::TvqItemListBox(TComponent* AOwner) : TCustomListBox(AOwner) {
  SetListFont(Font());
  SetParentFont(false);
}

// The choice is made on release of the left button. ItemAtPos with true gives -1 below the last
// item, so a click in the empty part of the list picks nothing and leaves the pop-up open.
void TvqItemListBox::MouseUp(TMouseButton AButton, TShiftState AShift, Integer X, Integer Y) {
  TCustomListBox::MouseUp(AButton, AShift, X, Y);
  if (AButton != TMouseButton::mbLeft) return;
  const Integer i = ItemAtPos(TPoint{X, Y}, true);
  if (i < 0) return;
  // The index is set before the handler runs because ItemListClick reads the choice from
  // ItemIndex, not from its Sender.
  SetItemIndex(i);
  TNotifyEvent handler = OnSelect;
  if (handler) handler(this);
}

// ---- actions ------------------------------------------------------------------------------

TvqFilterActions::TvqFilterActions(TvqFilterView* AViewer)
    : FControl(AViewer->Container()), FItemNames(MakeOwned<TStringList>()), FViewer(AViewer) {}

TvqFilterActions::~TvqFilterActions() = default;

void TvqFilterActions::AfterConstruction() {
  TObject::AfterConstruction();
  FActionPopupMenu = Create<TPopupMenu>(FControl);
  // The menu opens only through the Popup call in ButtonClick, which fills it for the clicked row
  // first.
  FActionPopupMenu->SetAutoPopup(false);
}

// The menu is owned by FControl but freed here, because its items hold handlers bound to this
// object. The field is cleared before the Free so that nothing reaches a half-destroyed menu
// through it.
void TvqFilterActions::BeforeDestruction() {
  if (FActionPopupMenu) {
    TPopupMenu* menu = FActionPopupMenu;
    FActionPopupMenu = nullptr;
    menu->Free();
  }
  TObject::BeforeDestruction();
}

// Raises for a sender that is not a filter element. The click handlers call this first, which is
// what makes their later static_cast of the same Sender valid.
TvqFilterRow* TvqFilterActions::RowOf(TObject* Sender) {
  auto* element = dynamic_cast<TvqFilterElement*>(Sender);
  if (!element) throw Exception("不支持的类型");
  return element->Row();
}

// Measured once and cached; a negative FItemNameWidth means not yet measured. The width is the
// widest name plus a scroll bar and 14 pixels, held between 50 and 200: with a 17 pixel scroll
// bar, a widest name of 60 gives 91, one of 10 gives 50 and one of 300 gives 200.
Integer TvqFilterActions::ItemNameWidth() {
  if (FItemNameWidth >= 0) return FItemNameWidth;
  TCanvas* canvas = FControl->Canvas();
  TOwned<TFont> font = MakeOwned<TFont>();
  SetListFont(font.get());
  canvas->Font()->Assign(font.get());
  Integer widest = 0;
  for (Integer i = 0; i < FItemNames->Count(); ++i) widest = std::max(widest, canvas->TextWidth(FItemNames->Get(i)));
  FItemNameWidth = std::clamp<Integer>(widest + GetSystemMetrics(SM_CXVSCROLL) + 14, 50, 200);
  return FItemNameWidth;
}

// Picks the column for a new condition: the row's template column if it is visible, else the
// default column, else the first entry of the item names. It raises only when all three are
// lacking, and it remembers the result in FSampleColumn.
TvqFilterControlColumn* TvqFilterActions::SampleColumnFor(TvqFilterRow* ARow, TvqFilterGroup* /*AGroup*/) {
  TvqFilterControlColumn* column = ARow ? ARow->GetTemplateColumn() : nullptr;
  if (column && !column->GetVisible()) column = nullptr;
  if (!column) column = FDefaultColumn;
  if (!column) {
    if (FItemNames->Count() == 0) throw Exception("找不到过滤项");
    column = dynamic_cast<TvqFilterControlColumn*>(FItemNames->GetObject(0));
  }
  FSampleColumn = column;
  return column;
}

void TvqFilterActions::CheckRowLimit() {
  if (FViewer->RowCount() >= kMaxRenderedRows) throw Exception("条件太多了！");
}

// Rebuilds the menu for the clicked row on each click. Closing the editor first applies any text
// still being typed.
void TvqFilterActions::ButtonClick(TObject* Sender) {
  TvqFilterRow* row = RowOf(Sender);
  auto* button = static_cast<TvqFilterElement*>(Sender);
  FViewer->Editor()->Close();
  // The menu handlers receive a menu item as Sender, so they cannot use RowOf; the row is passed
  // to them through this field.
  FMenuRow = row;
  TMenuItem* items = FActionPopupMenu->Items();
  items->Clear();
  const TvqFilterItemOptions options = row->FilterItemOptions();
  if (options.Contains(TvqFilterItemOption::fioCanAppend)) {
    items->Add(NewItem(FActionPopupMenu, "添加条件(&C)", TNotifyEvent(this, &TvqFilterActions::AddConditionClick)));
    items->Add(NewItem(FActionPopupMenu, "添加组(&G)", TNotifyEvent(this, &TvqFilterActions::AddGroupClick)));
    items->Add(NewLine(FActionPopupMenu));
  }
  if (options.Contains(TvqFilterItemOption::fioCanDelete)) {
    // The root group cannot be deleted, so its delete command clears its rows instead.
    if (row == FViewer->RootGroup())
      items->Add(NewItem(FActionPopupMenu, "删除所有(&A)", TNotifyEvent(this, &TvqFilterActions::DeleteAllClick)));
    else
      items->Add(NewItem(FActionPopupMenu, "删除行(&R)", TNotifyEvent(this, &TvqFilterActions::DeleteRowClick)));
  }
  // A row that allows neither appending nor deleting shows no menu at all.
  if (items->Count() == 0) return;
  // Popup takes screen coordinates, so the lower left corner of the button is converted from the
  // surface's own.
  const TPoint at = FControl->ClientToScreen(TPoint{button->Left(), button->Top() + button->Height()});
  FActionPopupMenu->Popup(at.X, at.Y);
}

// Adds a blank condition: at the head of the group when a group was clicked, or straight after the
// clicked condition. With the clicked condition at index 2 the new one lands at 3.
void TvqFilterActions::AddConditionClick(TObject* /*Sender*/) {
  TvqFilterRow* row = FMenuRow;
  if (!row) return;
  CheckRowLimit();
  auto* group = row->IsNode() ? static_cast<TvqFilterGroup*>(row) : row->Parent();
  // Chosen before the condition is created, so a refusal here leaves no half-made row behind.
  TvqFilterControlColumn* column = SampleColumnFor(row, group);
  const Integer at = row->IsNode() ? 0 : group->IndexOf(row) + 1;
  auto* condition = Create<TvqFilterCondition>(FViewer, group);
  // Creating a row with a group already places it there, which AddGroupClick relies on for its
  // first condition. Taking it out and inserting it again moves it to the wanted index.
  group->RemoveRow(condition);
  group->InsertRow(condition, at);
  condition->SetColumn(column);
  // A blank test needs no value, so the new row is complete before the user has typed anything.
  condition->SetOperator(TvqFilterControlOperator::fcoBlanks);
  condition->ResetValue();
  // Rendering comes before scrolling because DoScrollViewRow works from the position and width of
  // the row.
  FViewer->Render();
  FViewer->ScrollViewRow(condition);
}

// Places a new AND group by the same rule as AddConditionClick and gives it one blank condition at
// once, so that it does not start out empty.
void TvqFilterActions::AddGroupClick(TObject* /*Sender*/) {
  TvqFilterRow* row = FMenuRow;
  if (!row) return;
  CheckRowLimit();
  SampleColumnFor(row, nullptr);  // refuses before anything is made
  auto* parent = row->IsNode() ? static_cast<TvqFilterGroup*>(row) : row->Parent();
  const Integer at = row->IsNode() ? 0 : parent->IndexOf(row) + 1;
  auto* group = Create<TvqFilterGroup>(FViewer, parent);
  parent->RemoveRow(group);
  parent->InsertRow(group, at);
  group->SetBoolOperatorKind(TvqFilterBoolOperatorKind::fboAnd);
  TvqFilterControlColumn* column = SampleColumnFor(group, group);
  auto* condition = Create<TvqFilterCondition>(FViewer, group);
  condition->SetColumn(column);
  condition->SetOperator(TvqFilterControlOperator::fcoBlanks);
  condition->ResetValue();
  FViewer->Render();
  FViewer->ScrollViewRow(condition);
}

// Frees the row and then each ancestor this leaves empty. With root > A > B > one condition,
// deleting the condition frees B, then A, and stops at the root, which stays even when empty.
void TvqFilterActions::DeleteRowClick(TObject* /*Sender*/) {
  TvqFilterRow* row = FMenuRow;
  // Cleared before the Free, so the field cannot keep pointing at a deleted row.
  FMenuRow = nullptr;
  if (!row || row == FViewer->RootGroup()) return;
  // The parent must be read while the row still exists; the loop below does the same with next
  // before it frees a group.
  TvqFilterGroup* parent = row->Parent();
  row->Free();
  // A group left empty goes too, up to the root.
  while (parent && parent != FViewer->RootGroup() && parent->ChildCount() == 0) {
    TvqFilterGroup* next = parent->Parent();
    parent->Free();
    parent = next;
  }
  FViewer->Render();
}

// The root group itself stays, so new rows can still be added to it afterwards.
void TvqFilterActions::DeleteAllClick(TObject* /*Sender*/) {
  FMenuRow = nullptr;
  if (TvqFilterGroup* root = FViewer->RootGroup()) root->ClearRows();
  FViewer->Render();
}

// Shows the list that OperatorClick or ItemNameClick has just filled. The row and the kind are
// stored for ItemListClick, which has no other way to know what the chosen index refers to.
void TvqFilterActions::ShowList(TvqFilterRow* ARow, TvqFilterElement* AElement, TListKind AKind, Integer AWidth,
                                Integer AHeight) {
  TvqPopWindow* popup = FViewer->PopupWindow();
  FViewer->Editor()->Close();
  popup->ClosePopup();
  FPopupWindow = popup;
  if (!FItemList) {
    FItemList = Create<TvqItemListBox>(popup);
    FItemList->OnSelect = TNotifyEvent(this, &TvqFilterActions::ItemListClick);
  }
  FListRow = ARow;
  FListKind = AKind;
  FItemList->SetBounds(0, 0, AWidth, AHeight);
  popup->ShowControl(FItemList, AElement, true);
}

// For a group the list offers the four boolean operators; for a condition it offers just the
// operators that condition supports.
void TvqFilterActions::OperatorClick(TObject* Sender) {
  TvqFilterRow* row = RowOf(Sender);
  auto* element = static_cast<TvqFilterElement*>(Sender);
  TvqPopWindow* popup = FViewer->PopupWindow();
  // The list is made on first use, owned by the pop-up window, and then shared by the operator and
  // item name lists.
  if (!FItemList) {
    FItemList = Create<TvqItemListBox>(popup);
    FItemList->OnSelect = TNotifyEvent(this, &TvqFilterActions::ItemListClick);
  }
  // Closing the editor applies its text to the condition, so this comes before the list is filled
  // from the condition's state.
  FViewer->Editor()->Close();
  popup->ClosePopup();
  TStrings* items = FItemList->Items();
  items->Clear();
  FListOperators.clear();
  if (auto* group = dynamic_cast<TvqFilterGroup*>(row)) {
    for (const char* word : {vqSFilterAndCaption, vqSFilterOrCaption, vqSFilterNotAndCaption, vqSFilterNotOrCaption})
      items->Add(vqSFilterString(word));
    // The enum value serves as list index here, and ItemListClick casts the index back. The order
    // of the captions above must therefore match the order of TvqFilterBoolOperatorKind.
    FItemList->SetItemIndex(Integer(group->BoolOperatorKind()));
    ShowList(row, element, TListKind::lkBoolOperator, 50, 80);
    return;
  }
  auto* condition = dynamic_cast<TvqFilterCondition*>(row);
  if (!condition) return;
  // Stays -1, which selects nothing, when the condition's present operator is not among those
  // offered.
  Integer current = -1;
  for (int i = 0; i < vqFilterControlOperatorCount; ++i) {
    const auto op = TvqFilterControlOperator(i);
    if (!condition->SurportOperators().Contains(op)) continue;
    if (op == condition->Operator()) current = Integer(FListOperators.size());
    // Unsupported operators are skipped, so a list index is not an enum value and this vector
    // translates it. If only operators 0, 2 and 5 are supported, the third entry has index 2 and
    // FListOperators[2] yields operator 5.
    FListOperators.push_back(op);
    items->Add(GetFilterControlOperatorText(op));
  }
  FItemList->SetItemIndex(current);
  ShowList(row, element, TListKind::lkOperator, 80, 150);
}

// Only conditions have a column to choose; a click on a group row is ignored.
void TvqFilterActions::ItemNameClick(TObject* Sender) {
  TvqFilterRow* row = RowOf(Sender);
  auto* condition = dynamic_cast<TvqFilterCondition*>(row);
  if (!condition) return;
  auto* element = static_cast<TvqFilterElement*>(Sender);
  TvqPopWindow* popup = FViewer->PopupWindow();
  if (!FItemList) {
    FItemList = Create<TvqItemListBox>(popup);
    FItemList->OnSelect = TNotifyEvent(this, &TvqFilterActions::ItemListClick);
  }
  FViewer->Editor()->Close();
  popup->ClosePopup();
  TStrings* items = FItemList->Items();
  items->Clear();
  FListOperators.clear();
  // The entries go in unfiltered and in the order of FItemNames, because ItemListClick uses the
  // chosen index directly on FItemNames.
  for (Integer i = 0; i < FItemNames->Count(); ++i) items->Add(FItemNames->Get(i));
  FItemList->SetItemIndex(FItemNames->IndexOfObject(condition->Column()));
  ShowList(row, element, TListKind::lkItemName, ItemNameWidth(), 200);
}

// Opens the editor on the clicked value, unless the operator takes no value.
void TvqFilterActions::ValueClick(TObject* Sender) {
  TvqFilterRow* row = RowOf(Sender);
  auto* condition = dynamic_cast<TvqFilterCondition*>(row);
  auto* link = dynamic_cast<TvqFilterValueLink*>(Sender);
  if (!condition || !link || IsBlanks(condition->Operator())) return;
  // The editor is already open on this value; opening it again would close it and apply the
  // unfinished text.
  if (FViewer->Editor()->AttachedControl() == link) return;
  FViewer->Editor()->Edit(condition, link);
}

// Applies the choice made in the shared list, according to the kind ShowList stored.
void TvqFilterActions::ItemListClick(TObject* /*Sender*/) {
  TvqFilterRow* row = FListRow;
  const TListKind kind = FListKind;
  const Integer index = FItemList ? FItemList->ItemIndex() : -1;
  // The pending choice is copied to locals and cleared before the pop-up closes, so one choice is
  // applied once and the row is not remembered beyond this call.
  FListRow = nullptr;
  FListKind = TListKind::lkNone;
  if (FPopupWindow) FPopupWindow->ClosePopup();
  if (!row || index < 0) return;
  switch (kind) {
    case TListKind::lkBoolOperator:
      if (auto* group = dynamic_cast<TvqFilterGroup*>(row)) group->SetBoolOperatorKind(TvqFilterBoolOperatorKind(index));
      FViewer->Render();
      return;
    case TListKind::lkOperator: {
      auto* condition = dynamic_cast<TvqFilterCondition*>(row);
      if (!condition || index >= Integer(FListOperators.size())) return;
      condition->SetOperator(FListOperators[size_t(index)]);
      FViewer->Render();
      // An operator that needs a value leads straight into editing it. The link is fetched after
      // Render, so it belongs to the row as it is now displayed.
      if (!IsBlanks(condition->Operator()))
        if (auto* link = dynamic_cast<TvqFilterValueLink*>(condition->DisplayTextLabel()))
          FViewer->Editor()->Edit(condition, link);
      return;
    }
    case TListKind::lkItemName: {
      auto* condition = dynamic_cast<TvqFilterCondition*>(row);
      if (!condition || index >= FItemNames->Count()) return;
      condition->SetColumn(dynamic_cast<TvqFilterControlColumn*>(FItemNames->GetObject(index)));
      // The old value was entered for the former column, so it is reset along with the change.
      condition->ResetValue();
      FViewer->Render();
      return;
    }
    case TListKind::lkNone:
      return;
  }
}

// ---- the editor ---------------------------------------------------------------------------

TvqFilterEditor::TvqFilterEditor(TvqFilterView* AViewer) : FViewer(AViewer) {}

TvqFilterEditor::~TvqFilterEditor() = default;

void TvqFilterEditor::BeforeDestruction() {
  // With condition and value cleared, the Close below still hides the pop-up but ApplyText returns
  // without touching a row.
  FCondition = nullptr;
  FValueInfo = nullptr;
  FAttachedControl = nullptr;
  Close();
  if (FEditor) {
    TWinControl* editor = FEditor;
    FEditor = nullptr;
    editor->Free();
  }
  TObject::BeforeDestruction();
}

// Opens a new editor over a value label: a date picker for date columns, a text box otherwise. The
// previous editor is closed, which applies its text, and then freed, since the next value may need
// the other kind.
void TvqFilterEditor::Edit(TvqFilterCondition* ACondition, TvqFilterValueLink* ALabel) {
  Close();
  TvqPopWindow* popup = FViewer->PopupWindow();
  FPopupWindow = popup;
  popup->ClosePopup();
  if (FEditor) {
    TWinControl* old = FEditor;
    FEditor = nullptr;
    old->Free();
  }
  const bool isDate =
      ACondition->Column() && ACondition->Column()->GetFilterFieldType() == TgaFilterFieldType::fdDatetime;
  // The first value of a condition is edited through the condition's own EditText; a further value
  // supplies its own text.
  const String text =
      ALabel->ValueInfo() == ACondition->Values(0) ? ACondition->EditText() : ALabel->ValueInfo()->ValueText();
  IvqPopupListener* listener = nullptr;
  if (isDate) {
    auto* editor = Create<TvqDatetimeEditor>(popup);
    editor->SetBounds(0, 0, 80, ALabel->Height());
    editor->SetText(text);
    listener = editor;
    FEditor = editor;
  } else {
    auto* editor = Create<TvqTextEditor>(popup);
    editor->SetMaxLength(CMaxConditionTextLength);
    // The box is as wide as the label, up to 300 pixels: a label of 120 gives 120, one of 420
    // gives 300.
    editor->SetBounds(0, 0, std::min<Integer>(ALabel->Width(), 300), ALabel->Height());
    editor->SetText(text);
    listener = editor;
    FEditor = editor;
  }
  // Set only after the earlier Close, because ApplyText clears these three fields when an editor
  // closes.
  FCondition = ACondition;
  FValueInfo = ALabel->ValueInfo();
  FAttachedControl = ALabel;
  listener->SetFilterEditor(this);
  popup->ShowControl(FEditor, ALabel, false);
  // Only the text editor is a TCustomEdit; for the date editor the cast gives null and nothing is
  // selected.
  if (auto* edit = dynamic_cast<TCustomEdit*>(FEditor)) edit->SelectAll();
  FViewer->ScrollViewRow(ACondition);
}

// Closing means applying: the pop-up calls DoHidePopup on the editor, which hands its text to
// ApplyText. The test on PopupControl leaves the window alone when it is showing the list instead.
void TvqFilterEditor::Close() {
  if (!FPopupWindow || !FEditor) return;
  if (FPopupWindow->PopupControl() == FEditor) FPopupWindow->ClosePopup();
}

// Drops the edit in progress when its label goes away; a label that is not the one being edited is
// ignored.
void TvqFilterEditor::Detach(TvqFilterValueLink* ALabel) {
  if (FAttachedControl != ALabel) return;
  // The row is going: nothing is applied to it.
  FCondition = nullptr;
  FValueInfo = nullptr;
  Close();
  FAttachedControl = nullptr;
}

// Receives the text when an editor closes. The fields are emptied before anything else happens, so
// a Close reached again through Render finds no condition and cannot apply the text twice.
void TvqFilterEditor::ApplyText(const String& AText) {
  TvqFilterCondition* condition = FCondition;
  TvqValueInfo* info = FValueInfo;
  FCondition = nullptr;
  FValueInfo = nullptr;
  FAttachedControl = nullptr;
  if (!condition || !info) return;
  condition->ApplyValueText(info, AText);
  // The value is kept, but a view that is being torn down must not lay out its rows again.
  if (FViewer->Destroying()) return;
  FViewer->Render();
  FViewer->ScrollViewRow(condition);
}

// ---- the pop-up window --------------------------------------------------------------------

TvqPopWindow::TvqPopWindow(TComponent* AOwner) : TToolWindow(AOwner) {
  FCreateNew = true;
  SetListFont(Font());
}

// With both pointers cleared, a DoHide during destruction finds no control and applies no text.
void TvqPopWindow::BeforeDestruction() {
  FPopupControl = nullptr;
  FRelateControl = nullptr;
  TToolWindow::BeforeDestruction();
}

// Partner of the FreeNotification calls in ShowControl: a control or element freed while the
// pop-up is open is forgotten here, so ClosePopupWindow does not touch it.
void TvqPopWindow::Notification(TComponent* AComponent, TOperation AOperation) {
  TToolWindow::Notification(AComponent, AOperation);
  if (AOperation != TOperation::opRemove) return;
  if (AComponent == FPopupControl) FPopupControl = nullptr;
  if (AComponent == FRelateControl) FRelateControl = nullptr;
  if (AComponent == FRelateForm) FRelateForm = nullptr;
}

// Places the control below the element (the lists) or centred over it with the element hidden (the
// value editors). For an element at top 40 with height 20 and a control 16 high, y is 60 below or
// 42 over it.
void TvqPopWindow::ShowControl(TWinControl* AControl, TvqFilterElement* AElement, bool ABelow) {
  ClosePopup();
  TvqFilterContainer* container = AElement->Container();
  FRelateControl = AElement;
  AElement->FreeNotification(this);
  FRelateForm = container ? GetParentForm(container) : nullptr;
  SetRelateForm(FRelateForm);
  if (FRelateForm) FPrevActiveWindow = FRelateForm->Handle();
  const Integer y = ABelow ? AElement->Top() + AElement->Height()
                           : AElement->Top() + (AElement->Height() - AControl->Height()) / 2;
  // The pop-up is placed in screen coordinates, while elements are positioned relative to their
  // container.
  const TPoint at = container ? container->ClientToScreen(TPoint{AElement->Left(), y}) : TPoint{AElement->Left(), y};
  SetBounds(at.X, at.Y, AControl->Width() + 2, AControl->Height() + 2);
  FPopupControl = AControl;
  AControl->FreeNotification(this);
  AControl->SetParent(this);
  // From here on the control follows the window's client area, so its own size has to be read
  // before this, as SetBounds above does.
  AControl->SetAlign(TAlign::alClient);
  AControl->SetVisible(true);
  if (!ABelow) AElement->Hide();
  if (auto* listener = dynamic_cast<IvqPopupListener*>(AControl)) listener->DoShowPopup(this);
  Show();
  // A control can take the focus only once its window is visible, so this follows Show.
  if (AControl->CanFocus()) AControl->SetFocus();
}

void TvqPopWindow::ClosePopup() { ClosePopupWindow(true); }

// The single way out for both lists and editors. FClosing stops re-entry, which comes from Hide
// through DoHide and can come from a listener whose applied text renders the view. Finally resets
// the flag even when the listener raises.
void TvqPopWindow::ClosePopupWindow(bool AHide) {
  if (FClosing) return;
  FClosing = true;
  auto done = Finally([this] { FClosing = false; });
  TWinControl* control = FPopupControl;
  TvqFilterElement* element = FRelateControl;
  // Both fields are cleared before the listener runs, so code it calls sees a pop-up that is
  // already closed.
  FPopupControl = nullptr;
  FRelateControl = nullptr;
  if (control) control->SetVisible(false);
  // The hidden label is shown again before the listener runs, because applying the text may change
  // the rows it belongs to.
  if (element) element->Show();
  if (control)
    if (auto* listener = dynamic_cast<IvqPopupListener*>(control)) listener->DoHidePopup(this);
  // DoHide passes false, as the window is already on its way to being hidden.
  if (AHide && Visible()) Hide();
}

// A Hide issued by ClosePopupWindow also ends up here, with FClosing still set, and is passed
// over.
void TvqPopWindow::DoHide() {
  TToolWindow::DoHide();
  // Closed from outside (deactivation): the control's text still applies.
  if (!FClosing && FPopupControl) ClosePopupWindow(false);
}

void TvqPopWindow::Dispatch(TMessage& AMessage) { TToolWindow::Dispatch(AMessage); }

// ---- value editors ------------------------------------------------------------------------

namespace {

// The value editors are components, not interfaced objects: they answer
// for the pop-up listener alone.
HRESULT OfferPopupListener(IvqPopupListener* AListener, const TGUID& iid, void** obj) {
  *obj = iid == IvqPopupListener::IID ? AListener : nullptr;
  // For any other interface the caller gets a null pointer together with E_NOINTERFACE.
  return *obj ? S_OK : E_NOINTERFACE;
}

}  // namespace

TvqTextEditor::TvqTextEditor(TComponent* AOwner) : TEdit(AOwner) {}

HRESULT TvqTextEditor::QueryInterface(const TGUID& iid, void** obj) {
  return OfferPopupListener(this, iid, obj);
}

void TvqTextEditor::DoShowPopup(TvqPopWindow* /*AWindow*/) {}

// The closing of the pop-up is the moment the text is applied; there is no separate confirm step.
void TvqTextEditor::DoHidePopup(TvqPopWindow* /*AWindow*/) {
  if (FFilterEditor) FFilterEditor->ApplyText(Text());
}

TvqDatetimeEditor::TvqDatetimeEditor(TComponent* AOwner) : TWinControl(AOwner) {
  FDatetimePicker = Create<TDateTimePicker>(this);
  FDatetimePicker->SetParent(this);
  FDatetimePicker->SetAlign(TAlign::alClient);
  FDatetimePicker->SetWidth(100);
  // Today is the starting date and remains so when SetText is given text that is not a date.
  FDatetimePicker->SetDate(Date());
}

HRESULT TvqDatetimeEditor::QueryInterface(const TGUID& iid, void** obj) {
  return OfferPopupListener(this, iid, obj);
}

void TvqDatetimeEditor::DoShowPopup(TvqPopWindow* /*AWindow*/) {}

void TvqDatetimeEditor::DoHidePopup(TvqPopWindow* /*AWindow*/) {
  if (FFilterEditor) FFilterEditor->ApplyText(GetText());
}

// Gives year, two-digit month and two-digit day joined by the locale's date separator; the time of
// day is left out.
String TvqDatetimeEditor::GetText() const {
  const String sep(1, DateSeparator);
  return FormatDateTime("yyyy" + sep + "mm" + sep + "dd", FDatetimePicker->Date());
}

// Empty or unreadable text is ignored and the picker keeps its date.
void TvqDatetimeEditor::SetText(const String& AText) {
  TDateTime date = 0;
  if (TryStrToDate(AText, date)) FDatetimePicker->SetDate(date);
}

// The inner picker is what handles the keys, so focus given to this wrapper is passed on to it.
void TvqDatetimeEditor::SetFocus() {
  if (FDatetimePicker->CanFocus()) FDatetimePicker->SetFocus();
  else TWinControl::SetFocus();
}

// ---- the surface --------------------------------------------------------------------------

void TvqFilterContainer::RemoveElement(TvqFilterElement* AElement) {
  // An element that goes away must not stay behind as focus or hover target, since the next mouse
  // move would call into it.
  if (FFocusElement == AElement) FFocusElement = nullptr;
  if (FMouseOverElement == AElement) FMouseOverElement = nullptr;
}

TvqFilterViewControl::TvqFilterViewControl(TComponent* AOwner) : TvqFilterContainer(AOwner) {
  SetListFont(Font());
  SetParentFont(false);
  SetColor(clWindow);
  SetDoubleBuffered(true);
  SetTabStop(true);
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csCaptureMouse);
  // Opaque tells the platform not to erase the background, which holds because Paint fills the
  // whole client area itself.
  style.Include(TControlStyleItem::csOpaque);
  style.Include(TControlStyleItem::csDoubleClicks);
  SetControlStyle(style);
}

// The view exists only between here and BeforeDestruction; members such as DefaultColumn and
// FilterItemNames use it without a check.
void TvqFilterViewControl::AfterConstruction() {
  TvqFilterContainer::AfterConstruction();
  FView.reset(Create<TvqFilterView>(this));
}

// The order matters: the change event is unhooked first so that teardown triggers no rebuild, the
// hovered element is left while it still exists, and the view goes before the criteria.
void TvqFilterViewControl::BeforeDestruction() {
  if (FCriteria) FCriteria->OnChanged = TNotifyEvent();
  SetMouseOverElement(nullptr);
  FView.reset();
  FCriteria.reset();
  TvqFilterContainer::BeforeDestruction();
}

void TvqFilterViewControl::CreateParams(TCreateParams& AParams) {
  TvqFilterContainer::CreateParams(AParams);
  AParams.Style |= WS_CLIPCHILDREN | WS_TABSTOP;
  // Windows sends double-click messages only to window classes with this style.
  AParams.WindowClass.style |= CS_DBLCLKS;
}

// Made on first use, with its change event hooked up at once, so later changes to the criteria
// rebuild the rows.
TvqGridFilterCriteria* TvqFilterViewControl::Criteria() {
  if (!FCriteria) {
    FCriteria.reset(Create<TvqGridFilterCriteria>());
    FCriteria->OnChanged = TNotifyEvent(this, &TvqFilterViewControl::CriteriaChanged);
  }
  return FCriteria.get();
}

void TvqFilterViewControl::CriteriaChanged(TObject* /*Sender*/) {
  if (!FView || FView->Destroying()) return;
  FView->BuildFromCriteria();
}

// Switching the controller discards the present criteria. They are cleared before the new
// reader-writer and controller are set; a null controller leaves an empty reader-writer.
void TvqFilterViewControl::SetDataController(TvqCustomDataController* AValue) {
  FDataController = AValue;
  TvqGridFilterCriteria* criteria = Criteria();
  {
    criteria->BeginUpdate();
    // The inner block ends the update before the rebuild below, also when one of the setters
    // raises.
    auto unlock = Finally([criteria] { criteria->EndUpdate(); });
    criteria->Clear();
    criteria->SetFilterReadWriter(AValue ? AValue->Filter()->FilterReadWriter() : ComPtr<IgaFilterReadWriter>());
    criteria->SetDataController(AValue);
  }
  FView->BuildFromCriteria();
}

TvqFilterControlColumn* TvqFilterViewControl::DefaultColumn() const { return FView->Actions()->DefaultColumn(); }

void TvqFilterViewControl::SetDefaultColumn(TvqFilterControlColumn* AValue) {
  FView->Actions()->SetDefaultColumn(AValue);
}

TStrings* TvqFilterViewControl::FilterItemNames() const { return FView->Actions()->ItemNames(); }

void TvqFilterViewControl::BuildFromRows() { FView->BuildFromRows(); }

void TvqFilterViewControl::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(TBrushStyle::bsSolid);
  canvas->FillRect(ClientRect());
  FView->Paint(canvas);
}

// Page Up and Page Down move by one visible height. With a client height of 300 and position 120,
// Page Down goes to 420; Page Up asks for -180, which the bar limits to 0.
void TvqFilterViewControl::KeyDown(Word& AKey, TShiftState AShift) {
  TvqFilterContainer::KeyDown(AKey, AShift);
  if (!FFilterControl || (AKey != VK_PRIOR && AKey != VK_NEXT)) return;
  TControlScrollBar* bar = FFilterControl->VertScrollBar();
  const Integer page = FFilterControl->ClientHeight();
  bar->SetPosition(bar->Position() + (AKey == VK_NEXT ? page : -page));
}

// Leaves the old element completely before entering the new one. The cursor in force is saved in
// the element on entry and restored on leaving, so the order ensures that the new element saves
// the original cursor and not its neighbour's.
void TvqFilterViewControl::SetMouseOverElement(TvqFilterElement* AElement) {
  if (AElement == FMouseOverElement) return;
  if (TvqFilterElement* old = FMouseOverElement) {
    FMouseOverElement = nullptr;
    if (Screen) Screen->SetCursor(old->FOldCursor);
    old->MouseLeave();
  }
  if (!AElement) return;
  FMouseOverElement = AElement;
  if (Screen) {
    AElement->FOldCursor = Screen->Cursor();
    Screen->SetCursor(AElement->Cursor());
  }
  AElement->MouseEnter();
}

void TvqFilterViewControl::MouseDown(TMouseButton AButton, TShiftState AShift, Integer X, Integer Y) {
  // Focus is taken before the hit test, so no element is held across whatever the focus change
  // sets off.
  if (CanFocus() && !Focused()) SetFocus();
  TvqtFilterControlHitTestInfo info;
  info.Button = AButton;
  info.Shift = AShift;
  info.Mouse = TPoint{X, Y};
  FView->GetHitTestInfo(info);
  if (info.Element && info.Element->Enabled()) info.Element->MouseDown();
  TvqFilterContainer::MouseDown(AButton, AShift, X, Y);
}

void TvqFilterViewControl::MouseMove(TShiftState AShift, Integer X, Integer Y) {
  TvqtFilterControlHitTestInfo info;
  info.Shift = AShift;
  info.Mouse = TPoint{X, Y};
  FView->GetHitTestInfo(info);
  SetMouseOverElement(info.Element);
  TvqFilterContainer::MouseMove(AShift, X, Y);
}

// Tests the position again, because the click may have rebuilt the rows and put another element
// under a mouse that has not moved.
void TvqFilterViewControl::MouseUp(TMouseButton AButton, TShiftState AShift, Integer X, Integer Y) {
  TvqtFilterControlHitTestInfo info;
  info.Button = AButton;
  info.Shift = AShift;
  info.Mouse = TPoint{X, Y};
  FView->GetHitTestInfo(info);
  SetMouseOverElement(info.Element);
  TvqFilterContainer::MouseUp(AButton, AShift, X, Y);
}

void TvqFilterViewControl::Dispatch(TMessage& AMessage) {
  // No MouseMove arrives once the pointer is outside, so the hover state and the cursor are reset
  // here.
  if (AMessage.Msg == CM_MOUSELEAVE) SetMouseOverElement(nullptr);
  TvqFilterContainer::Dispatch(AMessage);
}

// ---- the scroll box -----------------------------------------------------------------------

TvqFilterControl::TvqFilterControl(TComponent* AOwner) : TScrollBox(AOwner) {
  SetBevelInner(TBevelCut::bvNone);
  SetBevelOuter(TBevelCut::bvLowered);
  SetColor(clWindow);
  FFilterViewControl = Create<TvqFilterViewControl>(this);
  FFilterViewControl->SetParent(this);
  FFilterViewControl->SetBounds(0, 0, 400, 20);
  FFilterViewControl->SetFilterControl(this);
  // The view only reports which row should be visible; the scrolling is done here, where the
  // scroll bars are.
  FFilterViewControl->View()->OnScrollViewRow = TvqScrollViewRowEvent(this, &TvqFilterControl::DoScrollViewRow);
}

void TvqFilterControl::CreateParams(TCreateParams& AParams) {
  TScrollBox::CreateParams(AParams);
  AParams.Style |= WS_CLIPCHILDREN;
}

TvqGridFilterCriteria* TvqFilterControl::Criteria() { return FFilterViewControl->Criteria(); }

TvqCustomDataController* TvqFilterControl::DataController() const { return FFilterViewControl->DataController(); }

void TvqFilterControl::SetDataController(TvqCustomDataController* AValue) {
  FFilterViewControl->SetDataController(AValue);
}

TvqFilterControlColumn* TvqFilterControl::DefaultColumn() const { return FFilterViewControl->DefaultColumn(); }

void TvqFilterControl::SetDefaultColumn(TvqFilterControlColumn* AValue) {
  FFilterViewControl->SetDefaultColumn(AValue);
}

TStrings* TvqFilterControl::FilterItemNames() const { return FFilterViewControl->FilterItemNames(); }

void TvqFilterControl::BuildFromRows() { FFilterViewControl->BuildFromRows(); }

// Reads into a scratch object first, so a stream that raises halfway leaves the present criteria
// as they were. The scratch object gets the same controller, reader-writer and link object, so the
// items are read in the same setting.
void TvqFilterControl::LoadFromStream(TStream& AStream) {
  TvqGridFilterCriteria* criteria = Criteria();
  TOwned<TvqGridFilterCriteria> scratch = MakeOwned<TvqGridFilterCriteria>();
  scratch->SetDataController(criteria->DataController());
  scratch->SetFilterReadWriter(criteria->FilterReadWriter());
  scratch->SetLoadLinkObject(criteria->LoadLinkObject());
  scratch->ReadData(AStream);
  criteria->AssignItems(scratch.get());
}

// Copies the COM stream into memory and loads from there, so a read error raises before the
// criteria are involved. A null stream is ignored.
void TvqFilterControl::LoadFromStream(IStream* AStream) {
  if (!AStream) return;
  TOwned<TMemoryStream> data = MakeOwned<TMemoryStream>();
  uint8_t buffer[4096];
  for (;;) {
    uint32_t read = 0;
    const HRESULT hr = AStream->Read(buffer, sizeof buffer, &read);
    // S_FALSE is accepted as a short read; the loop ends only at a read of 0 bytes. A stream of
    // 10000 bytes comes as 4096, 4096 and 1808, followed by the empty read.
    if (hr != S_OK && hr != S_FALSE) throw EReadError("输入流错误");
    if (read == 0) break;
    data->WriteBuffer(buffer, read);
  }
  // Writing left the position at the end, where the load would find nothing to read.
  data->SetPosition(0);
  LoadFromStream(*data);
}

void TvqFilterControl::ScrollInView(const TRect& ARect) {
  TvqFilterViewControl* surface = FFilterViewControl;
  TControlScrollBar* horz = HorzScrollBar();
  TControlScrollBar* vert = VertScrollBar();
  // The rectangle comes in surface coordinates. Adding the surface's position, which turns
  // negative as the box is scrolled, makes it relative to the visible area, and the margins widen
  // it.
  TRect r{ARect.Left + surface->Left() - horz->Margin(), ARect.Top + surface->Top() - vert->Margin(),
          ARect.Right + surface->Left() + horz->Margin(), ARect.Bottom + surface->Top() + vert->Margin()};
  // Along one bar: back by the overhang at the start, or forward until the
  // end shows without losing the start.
  auto bring = [](TControlScrollBar* bar, Integer start, Integer end, Integer extent) {
    if (start < 0) {
      bar->SetPosition(bar->Position() + start);
    } else if (end > extent) {
      // With start 290, end 320 and extent 300 it moves forward by 20. With start 10, end 400 and
      // extent 300 the overhang is 100, but it moves only 10, so the start stays in view.
      bar->SetPosition(bar->Position() + std::min(end - extent, start));
    }
  };
  bring(horz, r.Left, r.Right, ClientWidth());
  bring(vert, r.Top, r.Bottom, ClientHeight());
}

void TvqFilterControl::DoScrollViewRow(TObject* /*Sender*/, TvqFilterRow* ARow) {
  if (!ARow) return;
  const TPoint p = ARow->TopLeft();
  // The height is that of a single row, so for a group only its own line is brought into view and
  // not its children.
  ScrollInView(TRect{p.X, p.Y, p.X + ARow->Width(), p.Y + ARow->View()->RowHeight()});
}

// The base class gets the first chance. With no visible scroll bar the result is false, which
// leaves the wheel message unhandled.
bool TvqFilterControl::DoMouseWheel(TShiftState AShift, Integer AWheelDelta, TPoint AMousePos) {
  if (TScrollBox::DoMouseWheel(AShift, AWheelDelta, AMousePos)) return true;
  TControlScrollBar* bar = VertScrollBar();
  if (!bar->IsScrollBarVisible()) return false;
  // One notch is a delta of 120 and moves the position by 5; turning the wheel away from the user
  // gives a positive delta and scrolls up. The division is done first and in whole numbers, so a
  // delta of -240 adds 10.
  bar->SetPosition(bar->Position() - AWheelDelta / WHEEL_DELTA * 5);
  return true;
}
