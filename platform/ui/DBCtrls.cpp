/*
 * Fills a pop-up list box from a lookup dataset and keeps its selected row and a key value in
 * step. Dataset events and changes of source or field names lead to ReadList, which rebuilds the
 * items and a parallel list of keys, sizes the window and reselects through SelectKey. In the
 * other direction, DefaultHandler lets the list box handle user input first, then TakeSelection
 * copies the selected row's key into FKeyValue.
 */
#include "platform/ui/DBCtrls.h"

#include <algorithm>

#include "platform/rtl/VariantOps.h"
#include "platform/sys/SysLayer.h"

void TPopupDataListLink::ActiveChanged() { FList->ReadList(); }
void TPopupDataListLink::DataSetChanged() { FList->ReadList(); }
void TPopupDataListLink::LayoutChanged() { FList->ReadList(); }

TPopupDataList::TPopupDataList(TComponent* owner) : TCustomListBox(owner), FLink(new TPopupDataListLink(this)) {
  SetVisible(false);
}

void TPopupDataList::BeforeDestruction() {
  FLink->SetDataSource(nullptr);
  TCustomListBox::BeforeDestruction();
  // FLink becomes null before the link is deleted, so a Notification or ReadList that arrives
  // during the deletion finds no link to use.
  delete std::exchange(FLink, nullptr);
}

void TPopupDataList::CreateParams(TCreateParams& params) {
  TCustomListBox::CreateParams(params);
  params.Style = (params.Style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
  params.ExStyle = (params.ExStyle & ~WS_EX_CLIENTEDGE) | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
}

TDataSource* TPopupDataList::ListSource() const { return FLink->DataSource(); }

void TPopupDataList::SetListSource(TDataSource* v) {
  if (TDataSource* old = FLink->DataSource()) old->RemoveFreeNotification(this);
  FLink->SetDataSource(v);
  if (v) v->FreeNotification(this);
  ReadList();
}

void TPopupDataList::SetKeyField(const String& v) {
  FKeyField = v;
  ReadList();
}

void TPopupDataList::SetListField(const String& v) {
  FListField = v;
  ReadList();
}

void TPopupDataList::Notification(TComponent* component, TOperation operation) {
  TCustomListBox::Notification(component, operation);
  if (operation == TOperation::opRemove && FLink && component == FLink->DataSource()) {
    FLink->SetDataSource(nullptr);
    ReadList();
  }
}

void TPopupDataList::ReadList() {
  // Walking the dataset can report changes back through the link; such a nested call ends here
  // instead of restarting the read.
  if (FReading) return;
  // A record being edited cannot be left to read the others: the list is
  // read again when the edit ends (the dataset reports the change).
  if (FLink && FLink->Active()) {
    TDataSetState state = FLink->DataSet()->State();
    if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) return;
  }
  FReading = true;
  // The old field pointers and keys go first, so a closed dataset or an unknown field name leaves
  // an empty list.
  FKeyFieldObj = FListFieldObj = nullptr;
  FKeys.clear();
  Items()->BeginUpdate();
  try {
    Items()->Clear();
    TDataSet* ds = FLink && FLink->Active() ? FLink->DataSet() : nullptr;

    if (ds) {
      FKeyFieldObj = FKeyField.empty() ? nullptr : ds->FindField(FKeyField);
      FListFieldObj = FListField.empty() ? nullptr : ds->FindField(FListField);
    }
    if (ds && FKeyFieldObj && FListFieldObj) {
      ds->DisableControls();
      TBookmark mark = ds->GetBookmark();
      try {
        for (ds->First(); !ds->Eof(); ds->Next()) {
          // One item and one key are added per record, so an item's index is also its key's index
          // in FKeys.
          Items()->Add(FListFieldObj->DisplayText());
          FKeys.push_back(FKeyFieldObj->AsVariant());
        }
        if (!mark.empty()) ds->GotoBookmark(mark);
      } catch (...) {
        ds->EnableControls();
        throw;
      }
      ds->EnableControls();
    }
  } catch (...) {
    Items()->EndUpdate();
    FReading = false;
    throw;
  }
  Items()->EndUpdate();
  FReading = false;
  // The list is as high as its records, at most RowCount of them.
  // Its window has a one-pixel border (CreateParams), also before the
  // window exists.
  const Integer rows = std::clamp<Integer>(Count(), 1, FRowCount);
  SetHeight(rows * ItemHeight() + 2);
  SelectKey();
}

void TPopupDataList::SelectKey() {
  // Stays -1, meaning no selection, for a null or unmatched key; among duplicate keys the first
  // record wins.
  Integer found = -1;
  if (!FKeyValue.IsNull() && !FKeyValue.IsEmpty())
    for (size_t i = 0; i < FKeys.size() && found < 0; ++i) {
      try {
        if (VarSameValue(FKeys[i], FKeyValue)) found = Integer(i);
      } catch (const Exception&) {
        // A key of another kind (a text against a number) is no match.
      }
    }
  SetItemIndex(found);
}

void TPopupDataList::SetKeyValue(const Variant& v) {
  // Kept even when no record matches, so a later ReadList can still select it.
  FKeyValue = v;
  SelectKey();
}

void TPopupDataList::TakeSelection() {
  Integer i = ItemIndex();
  // With no item selected the previous key value stays.
  if (i >= 0 && i < Integer(FKeys.size())) FKeyValue = FKeys[size_t(i)];
}

void TPopupDataList::DefaultHandler(TMessage& m) {
  bool userMove = m.Msg == WM_LBUTTONDOWN || m.Msg == WM_KEYDOWN || m.Msg == WM_MOUSEMOVE;
  if (userMove && FReadOnly) {
    // A read-only list shows the selection and lets nobody move it.
    if (m.Msg == WM_LBUTTONDOWN) TWinControl::DefaultHandler(m);
    return;
  }
  TCustomListBox::DefaultHandler(m);
  if (userMove) TakeSelection();
}

void DBCtrlsInitialize() { RegisterMetaClass<TPopupDataList, TCustomListBox>("TPopupDataList"); }
