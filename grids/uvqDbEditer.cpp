// uvqDbEditer: the data-bound grid's in-place editor, its null view and
// the lookup data link.
#include "grids/uvqDbEditer.h"

#include <memory>

#include "griddata/uvqDbUtility.h"
#include "platform/rtl/VariantOps.h"
#include "platform/ui/Windows.h"

// ---- TgaLookupSourceLink -----------------------------------------------------------------------

TgaLookupSourceLink::TgaLookupSourceLink() { FVisualControl = true; }

// The fields handler must run first: it resolves the field pointers that the dataset handler then
// reads to fetch the new value.
void TgaLookupSourceLink::ActiveChanged() {
  if (OnFieldsChanged) OnFieldsChanged(this);
  if (OnDatasetChanged) OnDatasetChanged(this);
}
// New data leaves the fields as they are, so only the value is read again.
void TgaLookupSourceLink::DataSetChanged() {
  if (OnDatasetChanged) OnDatasetChanged(this);
}
void TgaLookupSourceLink::LayoutChanged() {
  if (OnFieldsChanged) OnFieldsChanged(this);
}
// Ignores which field changed; the editor reads its value again in any case.
void TgaLookupSourceLink::RecordChanged(TField*) {
  if (OnDatasetChanged) OnDatasetChanged(this);
}

// ---- TgaEmptyDbGridView ------------------------------------------------------------------------

TgaEmptyDbGridView::~TgaEmptyDbGridView() { delete FPickList; }

// Created on the first request and deleted by the view's destructor, so callers may fill the list
// but must not free it.
TStrings* TgaEmptyDbGridView::GetPickList() {
  if (!FPickList) FPickList = new TStringList();
  return FPickList;
}

bool TgaEmptyDbGridView::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IgaCustomDbGridView>(this, iid, obj) || Offer<IgaGridView>(this, iid, obj) ||
         Offer<IgaGuiView>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

// ---- TgaDBGridInplaceEdit ----------------------------------------------------------------------

TgaDBGridInplaceEdit::TgaDBGridInplaceEdit(TComponent* AOwner)
    : TgaInplaceListEdit(AOwner), FKeyValue(Variant::Null()) {
  // The cast goes by way of IgaCustomDbGridView, so the pointer handed in is that interface's own
  // IgaGridView part, the one GridView() casts back from. With another kind of owner no view is
  // set here.
  if (auto* grid = dynamic_cast<TgaCustomDBGrid*>(AOwner))
    SetGridView(static_cast<IgaGridView*>(static_cast<IgaCustomDbGridView*>(grid->DbGridView())));
}

void TgaDBGridInplaceEdit::BeforeDestruction() {
  for (TgaLookupSourceLink** link : {&FDataLink, &FListDataLink}) {
    // Each source is detached while its link is still complete. The exchange then clears the
    // member before the delete runs, so later code that tests the pointer, such as Notification,
    // finds null.
    if (!*link) continue;
    (*link)->SetDataSource(nullptr);
    delete std::exchange(*link, nullptr);
  }
  TgaInplaceListEdit::BeforeDestruction();
}

ComPtr<IgaGridView> TgaDBGridInplaceEdit::CreateEmptyGridView() {
  return ComPtr<IgaGridView>(static_cast<IgaGridView*>(
      static_cast<IgaCustomDbGridView*>(Create<TgaEmptyDbGridView>())));
}

// Answers null when the view lacks the data interface, so callers ask HaveView() before using the
// result.
IgaCustomDbGridView* TgaDBGridInplaceEdit::GridView() {
  // The base grid hands its view in through the base interface: the data
  // views implement both.
  return dynamic_cast<IgaCustomDbGridView*>(TgaInplaceListEdit::GridView());
}

// Checks single characters only, not whether the expression makes sense: "(1+2)*3.5" can be typed
// and so can "))", but a space or the e of "1e3" cannot.
bool TgaDBGridInplaceEdit::IsExprCharInput(char AKey) {
  switch (AKey) {
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '.':
    case '/': return true;
    default: return AKey >= '0' && AKey <= '9';
  }
}

// Judges a sign or a point by where it would land in the current text. Other characters pass,
// because IsValidChar has already asked the field about them.
bool TgaDBGridInplaceEdit::IsNumericCharInput(char AKey, TFieldType ADataType) {
  const String text = Text();
  const Integer selStart = SelStart();
  const Integer selLength = SelLength();
  switch (AKey) {
    // Exponents are refused even where the field class would accept the letter.
    case 'E':
    case 'e': return false;
    case '+':
    case '-':
      if (text.empty()) return true;
      // A sign may only stand first, so with "12" and the caret behind the 1 it is refused.
      if (selStart > 0) return false;
      // With nothing selected, "-5" takes no second sign in front. A selection from position 0
      // replaces the old first character, so a sign is then fine.
      if (selLength == 0) return text[0] != '+' && text[0] != '-';
      return true;
    case '.': {
      if (IsIntegerFieldType(ADataType)) return false;
      // The selection is replaced by the key: only a point outside it counts.
      const size_t from = size_t(std::clamp<Integer>(selStart, 0, Integer(text.size())));
      // Both ends are kept within the text, since substr raises for a start past the end. With
      // "1.5" and the point selected, from is 1 and to is 2; the rest, "1" and "5", has no point,
      // so a new one is accepted.
      const size_t to = size_t(std::clamp<Integer>(selStart + selLength, Integer(from), Integer(text.size())));
      return text.find('.') == String::npos ||
             (text.substr(0, from).find('.') == String::npos && text.substr(to).find('.') == String::npos);
    }
    default: return true;
  }
}

bool TgaDBGridInplaceEdit::IsValidChar(TFieldType ADataType, char AKey) {
  // A zero key was already swallowed, and a type without a field class has no rules to ask, so
  // both pass.
  if (AKey == '\0' || !TField::HasDefaultFieldClass(ADataType)) return true;
  // The field class of the type knows its characters; the temporary field
  // goes when the check ends, also when it raises.
  std::unique_ptr<TField, void (*)(TField*)> field(TField::CreateForType(nullptr, ADataType),
                                                   [](TField* f) { f->Free(); });
  if (!field) return true;
  if (!IsNumericFieldType(ADataType)) return field->IsValidChar(AKey);
  // In expression mode neither the field nor the position check is asked, so even an integer
  // column takes a point or a bracket.
  if (FCanInputExpr) return IsExprCharInput(AKey);
  return field->IsValidChar(AKey) && IsNumericCharInput(AKey, ADataType);
}

// With a view, the view alone decides. On its own the editor needs a writable link and a resolved
// field; while the field is unresolved, nothing can be changed.
bool TgaDBGridInplaceEdit::CanModify() {
  if (HaveView()) return GridView()->CanModify();
  return FDataLink && !FDataLink->ReadOnly() && FDataDbField && FDataDbField->CanModify();
}

// An equal value skips the search but still refreshes the text. When the key is not found, the
// display value stays empty and does not keep the previous key's text.
void TgaDBGridInplaceEdit::SetKeyValue(const Variant& AValue) {
  if (!VarSameValue(FKeyValue, AValue)) {
    FKeyValue = AValue;
    FDisplayValue.clear();
    if (FListDbField && LocateKey(FKeyValue)) FDisplayValue = FListDbField->DisplayText();
  }
  UpdateDisplayText();
}

// Leaves the list dataset on the record it finds, so callers must read the list field right after
// a true result. A null or empty key or a closed dataset answers false without moving anything.
bool TgaDBGridInplaceEdit::LocateKey(Variant& AKeyValue) {
  TDataSet* ds = FListDataLink ? FListDataLink->DataSet() : nullptr;
  if (AKeyValue.IsNull() || AKeyValue.IsEmpty() || !ds || !ds->Active()) return false;
  // Keeps controls bound to the list from following the search. The catch below lets a failed
  // search still reach EnableControls, which must match this call.
  ds->DisableControls();
  bool found = false;
  try {
    found = ds->Locate(FKeyField, AKeyValue, TLocateOptions());
  } catch (...) {
    // A search that fails finds nothing.
    found = false;
  }
  ds->EnableControls();
  return found;
}

// Builds the list once and keeps it hidden until it is dropped down. The editor is its owner, and
// Notification clears the pointers when the list is removed.
void TgaDBGridInplaceEdit::CreatePopupList() {
  if (FDataList) return;
  FDataList = Create<TPopupDataList>(this);
  FDataList->SetVisible(false);
  FDataList->OnMouseUp = TMouseEvent(static_cast<TgaInplaceListEdit*>(this), &TgaInplaceListEdit::ListMouseUp);
}

void TgaDBGridInplaceEdit::ActivateDataList() {
  CreatePopupList();
  FActiveList = FDataList;
}

void TgaDBGridInplaceEdit::UpdateContents() {
  TgaInplaceListEdit::UpdateContents();
  // Comes after the base call, so the data list replaces whatever active list the base has set.
  if (FUseDataList) ActivateDataList();
  if (HaveView()) GridView()->UpdateEditorContents();
}

// Prepares the active list and then lets the base show it. The lists are filled only while closed,
// so a repeated call does not reload an open list.
void TgaDBGridInplaceEdit::DropDown() {
  if (!CanModify() || ReadOnly()) return;
  if (!FListVisible && FActiveList) {
    if (HaveView() && FActiveList == FPickList) {
      IgaCustomDbGridView* view = GridView();
      // Emptied first, so a view without a pick list leaves no items from the cell edited before.
      FPickList->Items()->Clear();
      if (TStrings* items = view->GetPickList()) FPickList->Items()->Assign(items);
      FPickListLoaded = true;
      FDropDownRows = view->GetDropDownRows();
    } else if (FActiveList == FDataList) {
      if (HaveView()) {
        GridView()->InitDataList();
      } else {
        // The key value is set last, once the source and the key field it belongs to are in place.
        FDataList->SetListSource(ListSource());
        FDataList->SetKeyField(FKeyField);
        FDataList->SetListField(FListField);
        FDataList->SetKeyValue(FKeyValue);
      }
    }
  }
  // Remembers the key that CloseUp restores on cancel. It is taken only while the list is closed,
  // as a call with the list open would overwrite it.
  if (!FListVisible) FDropDownKeyValue = FKeyValue;
  TgaInplaceListEdit::DropDown();
}

void TgaDBGridInplaceEdit::CloseUp(bool AAccept) {
  if (!FListVisible) return;
  // Cleared before any message is sent, so a nested CloseUp caused by the cancel message returns
  // at once.
  FListVisible = false;
  if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
  const bool lookup = FActiveList && FActiveList == FDataList;
  // An item index of -1 means that nothing was chosen, and the key then stays as it is.
  const bool picked = !lookup && FActiveList == FPickList && FPickList && FPickList->ItemIndex() >= 0;
  if (lookup) {
    // The chosen key is read before the view takes its data list setup down.
    FKeyValue = FDataList->KeyValue();
    if (HaveView()) GridView()->UninitDataList();
  } else if (picked) {
    // A pick list has no separate key: the item's text is the value.
    FKeyValue = Variant(FPickList->Items()->Get(FPickList->ItemIndex()));
  }
  // A cancelled choice must not reach the cell through a later display
  // update: the key goes back to what it was before the drop-down.
  if (!AAccept) FKeyValue = FDropDownKeyValue;
  UpdateDisplayValue();
  if (FActiveList) {
    // The flags make the zero position and size ignored, so the window is hidden where it stands
    // without being activated.
    SetWindowPos(FActiveList->Handle(), 0, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    FActiveList->SetVisible(false);
  }
  Invalidate();
  // Only an accepted choice goes on to the cell. Closing by cancel, or with nothing picked, writes
  // nothing.
  if (AAccept && (lookup || picked)) UpdateDisplayText();
}

void TgaDBGridInplaceEdit::UpdateDisplayValue() {
  FDisplayValue.clear();
  if (FUseDataList)
    UpdateDataFromListSource();
  else if (FPickList && FPickList->ItemIndex() >= 0)
    FDisplayValue = FPickList->Items()->Get(FPickList->ItemIndex());
}

// Changes the display value only when the key is found; UpdateDisplayValue has emptied it before,
// so an unknown key shows as empty text.
void TgaDBGridInplaceEdit::UpdateDataFromListSource() {
  if (FKeyDbField && FListDbField && LocateKey(FKeyValue)) FDisplayValue = FListDbField->DisplayText();
}

// On its own the editor writes the display text into its window and marks itself modified. With a
// view it hands over the key and reads the contents back. A null key is not passed on, so this
// path cannot empty a cell.
void TgaDBGridInplaceEdit::UpdateDisplayText() {
  const String before = Text();
  if (!HaveView()) {
    SendMessage(Handle(), WM_SETTEXT, 0, reinterpret_cast<intptr_t>(FDisplayValue.c_str()));
    SetModified(true);
  } else if (!FKeyValue.IsNull() && !FKeyValue.IsEmpty() && EditCanModify()) {
    // Asked as for a typed change: a value chosen without typing first
    // puts the record into editing, or it would not be written.
    GridView()->SetEditKeyValue(FKeyValue);
    UpdateContents();
  }
  // The text is compared with what it was on entry, so rewriting the same text raises no change
  // event.
  if (OnChange && Text() != before) OnChange(this);
}

// ---- standalone binding ------------------------------------------------------------------------

TgaLookupSourceLink* TgaDBGridInplaceEdit::Link(TgaLookupSourceLink*& ALink) {
  // Created on first use and wired before it is returned, so the first source assigned already
  // reaches the handlers. Taking the pointer by reference lets one routine serve both links.
  if (!ALink) {
    ALink = new TgaLookupSourceLink();
    ALink->OnFieldsChanged = TNotifyEvent(this, &TgaDBGridInplaceEdit::UpdateDataFields);
    ALink->OnDatasetChanged = TNotifyEvent(this, &TgaDBGridInplaceEdit::DataChanged);
  }
  return ALink;
}

TgaLookupSourceLink* TgaDBGridInplaceEdit::DataLink() { return Link(FDataLink); }

TgaLookupSourceLink* TgaDBGridInplaceEdit::ListDataLink() { return Link(FListDataLink); }

void TgaDBGridInplaceEdit::SetLinkSource(TgaLookupSourceLink*& ALink, TDataSource* AValue) {
  // The old source is released from notification before the new one is registered. That
  // registration lets Notification drop a source that is destroyed before the editor.
  if (TDataSource* old = ALink ? ALink->DataSource() : nullptr) old->RemoveFreeNotification(this);
  Link(ALink)->SetDataSource(AValue);
  if (AValue) AValue->FreeNotification(this);
}

void TgaDBGridInplaceEdit::SetDataSource(TDataSource* AValue) {
  SetLinkSource(FDataLink, AValue);
  UpdateDatasourceDataField();
}

// The name may be set before the source: the field stays null until the link is active and is
// resolved then through UpdateDataFields.
void TgaDBGridInplaceEdit::SetDataField(const String& AValue) {
  FDataField = AValue;
  UpdateDatasourceDataField();
}

void TgaDBGridInplaceEdit::SetListSource(TDataSource* AValue) {
  SetLinkSource(FListDataLink, AValue);
  UpdateKeyListDbField();
}

void TgaDBGridInplaceEdit::SetKeyField(const String& AValue) {
  FKeyField = AValue;
  UpdateKeyListDbField();
}

void TgaDBGridInplaceEdit::SetListField(const String& AValue) {
  FListField = AValue;
  UpdateKeyListDbField();
}

void TgaDBGridInplaceEdit::UpdateDataFields(TObject* Sender) {
  // The test for a null sender matters because a link not yet created is null too and would
  // otherwise match it.
  if (Sender && Sender == FDataLink) UpdateDatasourceDataField();
  if (Sender && Sender == FListDataLink) UpdateKeyListDbField();
}

void TgaDBGridInplaceEdit::UpdateDatasourceDataField() {
  // Cleared before the early return, so a closed dataset or an empty name leaves no pointer to an
  // old field.
  FDataDbField = nullptr;
  FMasterField = nullptr;
  if (!FDataLink || !FDataLink->Active() || FDataField.empty()) return;
  TDataSet* ds = FDataLink->DataSet();
  FDataDbField = ds->FieldByName(FDataField);
  // A lookup field carries its key in its key field of the same dataset.
  if (FDataDbField->FieldKind() == TFieldKind::fkLookup)
    FMasterField = ds->FieldByName(FDataDbField->KeyFields());
  else
    FMasterField = FDataDbField;
}

void TgaDBGridInplaceEdit::UpdateKeyListDbField() {
  FKeyDbField = nullptr;
  FListDbField = nullptr;
  if (!FListDataLink || !FListDataLink->Active()) return;
  TDataSet* ds = FListDataLink->DataSet();
  // Each name is resolved on its own, so one of the two fields may be set while the other stays
  // null.
  if (!FKeyField.empty()) FKeyDbField = ds->FieldByName(FKeyField);
  if (!FListField.empty()) FListDbField = ds->FieldByName(FListField);
}

void TgaDBGridInplaceEdit::DataChanged(TObject* Sender) {
  // Events of the list link are ignored. LocateKey moves the list dataset itself, and answering
  // that movement would start the same search again.
  if (!FUseDataList || !Sender || Sender != FDataLink) return;
  FDisplayValue.clear();
  // For a lookup field this is the key, not the shown text; the text comes from the list record
  // that the key locates.
  if (FMasterField) FKeyValue = FMasterField->AsVariant();
  if (FListDbField && LocateKey(FKeyValue)) FDisplayValue = FListDbField->DisplayText();
  UpdateDisplayText();
}

void TgaDBGridInplaceEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TgaInplaceListEdit::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  // Both links may use the same source, so each is checked and the loop does not stop at the first
  // match.
  for (TgaLookupSourceLink* link : {FDataLink, FListDataLink})
    if (link && AComponent == link->DataSource()) link->SetDataSource(nullptr);
  if (AComponent == FDataList) {
    // The active list may be the one being removed, so that pointer is cleared together with
    // FDataList.
    if (FActiveList == FDataList) FActiveList = nullptr;
    FDataList = nullptr;
  }
}

void TgaDBGridInplaceEdit::KeyPress(char& Key) {
  // The base editor consumes Escape; a bound editor still answers it.
  const bool escape = Key == 27;
  TgaInplaceListEdit::KeyPress(Key);
  if (HaveView() || !CanModify()) return;
  // Converted to unsigned because char can be signed: the bytes of double-byte characters would be
  // negative and fail the comparison with 32.
  const auto byte = static_cast<unsigned char>(Key);
  if (byte >= 32) {
    TField* field = FListDbField ? FListDbField : FDataDbField;
    if (field && (!field->IsValidChar(Key) || !IsValidChar(field->DataType(), Key))) {
      MessageBeep(0);
      Key = '\0';
    }
  }
  if (!FDataLink || !FDataLink->Active()) return;
  // Read again because a refused key has just become zero, and such a key must not put the record
  // into editing.
  const auto k = static_cast<unsigned char>(Key);
  // Backspace (8), paste (22), cut (24) and printable characters change the text, so the record
  // goes into editing. Copy (3) is not among them.
  if (k == 8 || k == 22 || k == 24 || k >= 32) {
    FDataLink->Edit();
  } else if (escape) {
    FDataLink->Reset();
    SelectAll();
    Key = '\0';
  }
}

void TgaDBGridInplaceEdit::SetFocused(bool AValue) {
  if (FFocused == AValue) return;
  FFocused = AValue;
  if (FAlignment != TAlignment::taLeftJustify && EditMask().empty()) Invalidate();
  if (Text().empty()) return;
  // Takes the value from the record again. Without an active data link, setting the key once more
  // refreshes the text from the list.
  if (FDataLink && FDataLink->Active())
    FDataLink->Reset();
  else if (FListDataLink && FListDataLink->Active())
    SetKeyValue(Variant(FKeyValue));
}

void TgaDBGridInplaceEdit::CMEnter(TMessage& message) {
  SetFocused(true);
  // Calls the base version by name; going through the overridden Dispatch would lead back here.
  TgaInplaceListEdit::Dispatch(message);
  // The locale is Far-East: the editor takes input exactly when the field
  // can be changed.
  SetReadOnly(!CanModify());
}

void TgaDBGridInplaceEdit::CMExit(TMessage& message) {
  try {
    // Must run before SetFocused(false), which resets the link and would replace the typed text
    // with the record's value.
    if (FDataLink && FDataLink->Active()) FDataLink->UpdateRecord();
  } catch (...) {
    // When the write fails the editor keeps the focus with its text selected. The exception goes
    // on, so neither the focus flag nor the base sees an exit.
    SelectAll();
    SetFocus();
    throw;
  }
  SetFocused(false);
  TgaInplaceListEdit::Dispatch(message);
}

void TgaDBGridInplaceEdit::DblClick() {
  // With a pick list a double click only selects the text, and does nothing while the list is
  // empty; the base handling is left to the other cases.
  if (FEditStyle == TgaEditStyle::gesPickList && FActiveList && FActiveList == FPickList) {
    if (FPickList->Count() > 0) SelectAll();
    return;
  }
  TgaInplaceListEdit::DblClick();
}

void TgaDBGridInplaceEdit::UpdatePickListHeight() {
  // Only the pick list is sized here; an active data list keeps its own height.
  if (FActiveList && FActiveList == FPickList) TgaInplaceListEdit::UpdatePickListHeight();
}

// Enter and exit are handled here only without a view; inside a grid they take the base path, and
// no link is reset or written.
void TgaDBGridInplaceEdit::Dispatch(TMessage& message) {
  if (message.Msg == CM_ENTER && !HaveView()) {
    CMEnter(message);
    return;
  }
  if (message.Msg == CM_EXIT && !HaveView()) {
    CMExit(message);
    return;
  }
  if ((message.Msg == WM_RBUTTONDOWN || message.Msg == WM_RBUTTONUP) && HaveView()) {
    // A right click on the editor is one on the grid at the same point.
    const TPoint p = LParamToPoint(message.LParam);
    message.Result =
        SendMessage(GridView()->GetHwnd(), message.Msg, message.WParam, PointToLParam(p.X + Left(), p.Y + Top()));
    return;
  }
  TgaInplaceListEdit::Dispatch(message);
}

bool TgaDBGridInplaceEdit::EditCanModify() {
  // Painting must only ask, while the base check can put the record into editing. During a paint
  // the view's answer is used, or true when there is no view.
  if (FPainting) return HaveView() ? CanModify() : true;
  return TgaInplaceListEdit::EditCanModify();
}

void TgaDBGridInplaceEdit::PaintWindow(HDC dc) {
  FPainting = true;
  try {
    TgaInplaceListEdit::PaintWindow(dc);
  } catch (...) {
    // The flag is cleared on this path too; if it stayed set, later typing would get the answer
    // meant for painting.
    FPainting = false;
    throw;
  }
  FPainting = false;
}
