// uvqEditer: the grid's adapter, which forwards every view question to its
// grid, and the in-place editors.
#include "grids/uvqEditer.h"

#include "grids/PlatformPending.h"
#include "grids/uvqGrids.h"

// ---- TgaCustomGridView ---------------------------------------------------------

HRESULT TgaCustomGridView::QueryInterface(const TGUID& iid, void** obj) {
  if (iid == IgaGridView::IID) {
    *obj = static_cast<IgaGridView*>(this);
    return S_OK;
  }
  if (iid == IgaGuiView::IID) {
    *obj = static_cast<IgaGuiView*>(this);
    return S_OK;
  }
  if (iid == IInterface::IID) {
    *obj = static_cast<IInterface*>(this);
    return S_OK;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

void TgaCustomGridView::DblClick() { FGrid->DblClick(); }
bool TgaCustomGridView::Focused() { return FGrid->Focused(); }
HWND TgaCustomGridView::GetHwnd() { return FGrid->Handle(); }
void TgaCustomGridView::KeyDown(Word& key, TShiftState shift) { FGrid->KeyDown(key, shift); }
void TgaCustomGridView::KeyPress(char& key) { FGrid->KeyPress(key); }
void TgaCustomGridView::KeyUp(Word& key, TShiftState shift) { FGrid->KeyUp(key, shift); }
bool TgaCustomGridView::UseRightToLeftAlignment() { return FGrid->UseRightToLeftAlignment(); }
void TgaCustomGridView::WndProc(TMessage& message) { FGrid->WindowProc(message); }
bool TgaCustomGridView::CanEditAcceptKey(char key) { return FGrid->CanEditAcceptKey(key); }
bool TgaCustomGridView::CanEditModify() { return FGrid->CanEditModify(); }
bool TgaCustomGridView::ForwardMovement() { return FGrid->Options().Contains(TgaGridOption::goAlwaysShowEditor); }
Integer TgaCustomGridView::GetCol() { return FGrid->Col(); }
Integer TgaCustomGridView::GetEditLimit() { return FGrid->GetEditLimit(); }
String TgaCustomGridView::GetEditMask(Integer aCol, Integer aRow) { return FGrid->GetEditMask(aCol, aRow); }
TgaEditStyle TgaCustomGridView::GetEditStyle(Integer aCol, Integer aRow) { return FGrid->GetEditStyle(aCol, aRow); }
String TgaCustomGridView::GetEditText(Integer aCol, Integer aRow) { return FGrid->GetEditText(aCol, aRow); }
Integer TgaCustomGridView::GetRow() { return FGrid->Row(); }
void TgaCustomGridView::KeyEvent(Word& key, TShiftState shift) { FGrid->EditKeyDownEvent(key, shift); }
void TgaCustomGridView::SetEditText(Integer aCol, Integer aRow, const String& value) {
  FGrid->SetEditText(aCol, aRow, value);
}
void TgaCustomGridView::UpdateText() { FGrid->UpdateText(); }

// ---- TgaInplaceEdit -------------------------------------------------------------

TgaInplaceEdit::TgaInplaceEdit(TComponent* owner) : TCustomEdit(owner) {}

void TgaInplaceEdit::BeforeDestruction() {
  FGridView = nullptr;
  TCustomEdit::BeforeDestruction();
}

ComPtr<IgaGridView> TgaInplaceEdit::CreateEmptyGridView() {
  return ComPtr<IgaGridView>::Attach(static_cast<IgaGridView*>(Create<TgaEmptyGridView>()));
}

IgaGridView* TgaInplaceEdit::GridView() {
  if (!FGridView) FGridView = CreateEmptyGridView();
  return FGridView.Get();
}

void TgaInplaceEdit::SetGridView(IgaGridView* value) {
  if (FGridView.Get() == value) return;
  FGridView = value;
  SetTabStop(!HaveView());
}

bool TgaInplaceEdit::HaveView() { return FGridView && FGridView->ControlEditor(); }

void TgaInplaceEdit::UpdateContents() {
  IgaGridView* view = GridView();
  SetText(String());
  Integer col = view->GetCol(), row = view->GetRow();
  SetText(view->GetEditText(col, row));
  FEditLimit = view->GetEditLimit();
  SetMaxLength(FEditLimit);
}

void TgaInplaceEdit::BoundsChanged() {}

void TgaInplaceEdit::Deselect() {
  SetSelStart(Integer(Text().size()));
  SetSelLength(0);
}

void TgaInplaceEdit::Hide() {
  if (!HandleAllocated() || !Visible()) return;
  Invalidate();
  bool hadFocus = Focused();
  SetVisible(false);
  if (HaveView() && hadFocus) {
    if (TWinControl* host = FindControl(GridView()->GetHwnd())) host->SetFocus();
  }
}

void TgaInplaceEdit::Invalidate() { TCustomEdit::Invalidate(); }

void TgaInplaceEdit::InternalMove(const TRect& loc, bool redraw) {
  if (loc.Right <= loc.Left || loc.Bottom <= loc.Top) {
    Hide();
    return;
  }
  HandleNeeded();
  Invalidate();
  SetBounds(loc.Left, loc.Top, loc.Right - loc.Left, loc.Bottom - loc.Top);
  SetVisible(true);
  BoundsChanged();
  if (redraw) Invalidate();
  if (HaveView() && GridView()->Focused()) SetFocus();
}

void TgaInplaceEdit::Move(const TRect& loc) { InternalMove(loc, true); }
void TgaInplaceEdit::UpdateLoc(const TRect& loc) { InternalMove(loc, !Visible()); }

bool TgaInplaceEdit::EditorVisible() { return Visible() && Width() > 0; }

void TgaInplaceEdit::SetFocus() {
  if (EditorVisible()) TCustomEdit::SetFocus();
}
