// uvqEditer: the grid's adapter, which forwards every view question to its
// grid, and the in-place editors.
#include "grids/uvqEditer.h"

#include "platform/ui/Windows.h"
#include "grids/uvqGrids.h"
#include "platform/ui/Forms.h"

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

TgaInplaceEdit::TgaInplaceEdit(TComponent* owner) : TCustomMaskEdit(owner) { SetDoubleBuffered(false); }

void TgaInplaceEdit::CreateParams(TCreateParams& params) {
  TCustomMaskEdit::CreateParams(params);
  params.Style |= ES_MULTILINE;
}

void TgaInplaceEdit::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  TCustomMaskEdit::SetBounds(left, top, width, height);
  if (HandleAllocated()) BoundsChanged();
}

void TgaInplaceEdit::BeforeDestruction() {
  FGridView = nullptr;
  TCustomMaskEdit::BeforeDestruction();
}

ComPtr<IgaGridView> TgaInplaceEdit::CreateEmptyGridView() {
  return ComPtr<IgaGridView>(static_cast<IgaGridView*>(Create<TgaEmptyGridView>()));
}

IgaGridView* TgaInplaceEdit::GridView() {
  if (!FGridView) FGridView = CreateEmptyGridView();
  return FGridView.Get();
}

void TgaInplaceEdit::SetGridView(IgaGridView* value) {
  if (FGridView.Get() == value) return;
  FGridView = value;
  // Hosted: flat, borderless and no tab stop; free: a bordered edit box.
  bool free = !HaveView();
  SetParentCtl3D(free);
  SetCtl3D(free);
  SetTabStop(free);
  SetBorderStyle(free ? TBorderStyle::bsSingle : TBorderStyle::bsNone);
}

bool TgaInplaceEdit::HaveView() { return FGridView && FGridView->ControlEditor(); }

void TgaInplaceEdit::UpdateContents() {
  IgaGridView* view = GridView();
  SetText(String());
  Integer col = view->GetCol(), row = view->GetRow();
  SetEditMask(view->GetEditMask(col, row));
  SetText(view->GetEditText(col, row));
  FEditLimit = view->GetEditLimit();
  SetMaxLength(FEditLimit);
}

void TgaInplaceEdit::BoundsChanged() {
  TRect r{2, 2, Width() - 2, Height()};
  SendMessage(Handle(), EM_SETRECTNP, 0, reinterpret_cast<intptr_t>(&r));
  SendMessage(Handle(), EM_SCROLLCARET, 0, 0);
}

void TgaInplaceEdit::Deselect() {
  SetSelStart(Integer(Text().size()));
  SetSelLength(0);
}

void TgaInplaceEdit::Hide() {
  if (!HandleAllocated() || !Visible()) return;
  Invalidate();
  bool hadFocus = Focused();
  SetWindowPos(Handle(), 0, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOREDRAW);
  if (HaveView() && hadFocus) {
    Sys().SetFocus(GridView()->GetHwnd());
  }
}

void TgaInplaceEdit::Invalidate() {
  if (!HandleAllocated()) return;
  ValidateRect(Handle(), nullptr);
  InvalidateRect(Handle(), nullptr, true);
  if (!HaveView()) return;
  // The host paints under the editor too: that part is repainted without
  // erasing, so nothing flickers through.
  HWND host = GridView()->GetHwnd();
  TRect r = ClientRect();
  TPoint tl = ClientToScreen(TPoint{r.Left, r.Top});
  TPoint br = ClientToScreen(TPoint{r.Right, r.Bottom});
  ::ScreenToClient(host, tl);
  ::ScreenToClient(host, br);
  TRect inHost{tl.X, tl.Y, br.X, br.Y};
  ValidateRect(host, &inHost);
  InvalidateRect(host, &inHost, false);
}

void TgaInplaceEdit::InternalMove(const TRect& loc, bool redraw) {
  if (loc.Right <= loc.Left || loc.Bottom <= loc.Top) {
    Hide();
    return;
  }
  HandleNeeded();
  Invalidate();
  SetWindowPos(Handle(), HWND_TOP, loc.Left, loc.Top, loc.Right - loc.Left, loc.Bottom - loc.Top,
               SWP_SHOWWINDOW | SWP_NOREDRAW);
  BoundsChanged();
  if (redraw) Invalidate();
  if (HaveView() && GridView()->Focused()) SetFocus();
}

void TgaInplaceEdit::Move(const TRect& loc) { InternalMove(loc, true); }
void TgaInplaceEdit::UpdateLoc(const TRect& loc) { InternalMove(loc, !Visible()); }

bool TgaInplaceEdit::EditorVisible() { return Visible() && Width() > 0; }

void TgaInplaceEdit::SetFocus() {
  if (EditorVisible()) TCustomMaskEdit::SetFocus();
}

bool TgaInplaceEdit::EditCanModify() { return HaveView() ? GridView()->CanEditModify() : true; }

bool TgaInplaceEdit::CaretAtLeftSide() const {
  Integer len = Integer(Text().size());
  Integer selStart = SelStart(), selEnd = SelStart() + SelLength();
  Integer caret = SelLength() > 0 ? selEnd : selStart;
  return caret == 0 && selStart == 0 && (selEnd == 0 || selEnd == len);
}

bool TgaInplaceEdit::CaretAtRightSide() const {
  Integer len = Integer(Text().size());
  Integer selStart = SelStart(), selEnd = SelStart() + SelLength();
  Integer caret = SelLength() > 0 ? selEnd : selStart;
  return caret == len && (selStart == 0 || selStart == selEnd) && selEnd == len;
}

void TgaInplaceEdit::KeyDown(Word& key, TShiftState shift) {
  if (!HaveView()) {
    TCustomMaskEdit::KeyDown(key, shift);
    return;
  }
  using SS = TShiftStateItem;
  IgaGridView* view = GridView();
  auto sendToGrid = [&] {
    view->KeyDown(key, shift);
    key = 0;
  };
  bool ctrl = shift.Contains(SS::ssCtrl), alt = shift.Contains(SS::ssAlt), sh = shift.Contains(SS::ssShift);
  switch (key) {
    case VK_ESCAPE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN: sendToGrid(); break;
    case VK_INSERT:
      if (!ctrl && !alt && !sh)
        sendToGrid();
      else if (sh && !ctrl && !alt && !view->CanEditModify())
        key = 0;
      break;
    case VK_LEFT:
    case VK_HOME:
      if (view->ForwardMovement() && (ctrl || CaretAtLeftSide())) sendToGrid();
      break;
    case VK_RIGHT:
    case VK_END:
      if (view->ForwardMovement() && (ctrl || CaretAtRightSide())) sendToGrid();
      break;
    case VK_TAB:
      if (!alt) sendToGrid();
      break;
    case VK_DELETE:
      if (ctrl)
        sendToGrid();
      else if (!view->CanEditModify())
        key = 0;
      break;
    default: break;
  }
  if (key == 0) return;
  view->KeyEvent(key, shift);
  if (key != 0) TCustomMaskEdit::KeyDown(key, shift);
}

void TgaInplaceEdit::KeyPress(char& key) {
  IgaGridView* view = GridView();
  view->KeyPress(key);
  auto ch = static_cast<unsigned char>(key);
  if (ch >= 32 && !view->CanEditAcceptKey(key)) {
    key = 0;
    MessageBeep(0);
  }
  ch = static_cast<unsigned char>(key);
  switch (ch) {
    case 0: break;
    case 9:
    case 27: key = 0; break;
    case 13:
      if (SelStart() == 0 && SelLength() == Integer(Text().size()))
        Deselect();
      else
        SelectAll();
      key = 0;
      break;
    case 8:
    case 22:
    case 24:
      if (!view->CanEditModify()) key = 0;
      break;
    default:
      if (ch >= 32 && !view->CanEditModify()) key = 0;
      break;
  }
  if (key != 0) TCustomMaskEdit::KeyPress(key);
}

void TgaInplaceEdit::KeyUp(Word& key, TShiftState shift) {
  if (HaveView())
    GridView()->KeyUp(key, shift);
  else
    TCustomMaskEdit::KeyUp(key, shift);
}

void TgaInplaceEdit::DblClick() {
  if (HaveView()) GridView()->DblClick();
}

void TgaInplaceEdit::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_SETFOCUS:
      if (HaveView()) {
        if (TCustomForm* form = GetParentForm(this)) {
          auto* host = dynamic_cast<TWinControl*>(FindControl(GridView()->GetHwnd()));
          if (host && !form->SetFocusedControl(host)) return;
        }
        Dispatch(m);
        return;
      }
      break;
    case WM_LBUTTONDOWN: {
      // A click time of 0 is no earlier press.
      uint32_t now = GetMessageTime();
      if (FClickTime != 0 && now - uint32_t(FClickTime) < GetDoubleClickTime()) m.Msg = WM_LBUTTONDBLCLK;
      FClickTime = 0;
      break;
    }
    case WM_MOUSEWHEEL:
      GridView()->WndProc(m);
      return;
    default: break;
  }
  TCustomMaskEdit::WndProc(m);
}

void TgaInplaceEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_CUT:
    case WM_CLEAR:
    case WM_PASTE:
      if (!EditCanModify()) return;
      TCustomMaskEdit::Dispatch(m);
      return;
    case WM_GETDLGCODE:
      TCustomMaskEdit::Dispatch(m);
      if (HaveView()) m.Result |= DLGC_WANTTAB;
      return;
    case WM_LBUTTONDBLCLK:
      DblClick();
      return;
    default: TCustomMaskEdit::Dispatch(m);
  }
}
