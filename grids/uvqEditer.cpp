// uvqEditer: the grid's adapter, which forwards every view question to its
// grid, and the in-place editors.
#include "grids/uvqEditer.h"

#include "platform/ui/Windows.h"
#include "grids/uvqGrids.h"
#include "platform/rtl/Encoding.h"
#include "platform/ui/Forms.h"

// ---- TgaCustomGridView ---------------------------------------------------------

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
// Despite its name this only reports the always-show-editor option. TgaInplaceEdit::KeyDown reads
// it to decide whether Left, Right, Home and End may leave the cell or stay in the text.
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
  // EM_SETRECTNP, which BoundsChanged relies on to inset the text, is ignored by single-line edit
  // controls, so the multiline style must stay even though a cell holds one line.
  params.Style |= ES_MULTILINE;
}

void TgaInplaceEdit::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  TCustomMaskEdit::SetBounds(left, top, width, height);
  if (HandleAllocated()) BoundsChanged();
}

void TgaInplaceEdit::BeforeDestruction() {
  // The view goes first, so a message that arrives while the base class tears down finds HaveView
  // false and is not forwarded to a grid.
  FGridView = nullptr;
  TCustomMaskEdit::BeforeDestruction();
}

ComPtr<IgaGridView> TgaInplaceEdit::CreateEmptyGridView() {
  return ComPtr<IgaGridView>(static_cast<IgaGridView*>(Create<TgaEmptyGridView>()));
}

// The view is made on first use, so callers use the result without a null test. A view created
// here is the empty one, which keeps a free editor working through the same calls.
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

// Two conditions count as hosted: a view is set and it says that it controls the editor. Having a
// view alone is not enough, since GridView creates an empty one on demand.
bool TgaInplaceEdit::HaveView() { return FGridView && FGridView->ControlEditor(); }

void TgaInplaceEdit::UpdateContents() {
  IgaGridView* view = GridView();
  // The old text is emptied before the mask changes, so the new cell's mask is not applied to the
  // previous cell's text. Mask, text and limit then follow for the view's current column and row.
  SetText(String());
  Integer col = view->GetCol(), row = view->GetRow();
  SetEditMask(view->GetEditMask(col, row));
  SetText(view->GetEditText(col, row));
  FEditLimit = view->GetEditLimit();
  SetMaxLength(FEditLimit);
}

void TgaInplaceEdit::BoundsChanged() {
  // The text is inset by 2 pixels at the left, top and right, so a 100 by 20 editor gets {2, 2,
  // 98, 20}. The message does not repaint, which is why callers invalidate separately.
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
  // Focus is read before the window is hidden, because hiding can take it away. If the editor had
  // it, the host grid gets it back, so that typing continues there.
  bool hadFocus = Focused();
  // Without the no-move and no-size flags this also shrinks the window to nothing at 0,0.
  // EditorVisible therefore tests the width as well as Visible.
  SetWindowPos(Handle(), 0, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOREDRAW);
  if (HaveView() && hadFocus) {
    Sys().SetFocus(GridView()->GetHwnd());
  }
}

void TgaInplaceEdit::Invalidate() {
  if (!HandleAllocated()) return;
  // Validating first discards whatever update region was pending, then the entire client area is
  // marked again with erasing.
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
  // An empty or inverted rectangle means the cell has no visible place: left 50 with right 50
  // hides the editor instead of giving it zero width.
  if (loc.Right <= loc.Left || loc.Bottom <= loc.Top) {
    Hide();
    return;
  }
  HandleNeeded();
  // The move itself draws nothing, so this call marks the host area at the old place before the
  // editor leaves it. The later call under redraw marks the new place.
  Invalidate();
  SetWindowPos(Handle(), HWND_TOP, loc.Left, loc.Top, loc.Right - loc.Left, loc.Bottom - loc.Top,
               SWP_SHOWWINDOW | SWP_NOREDRAW);
  BoundsChanged();
  if (redraw) Invalidate();
  // The editor takes focus only when the grid already has it, so moving the editor never pulls
  // focus from another control.
  if (HaveView() && GridView()->Focused()) SetFocus();
}

void TgaInplaceEdit::Move(const TRect& loc) { InternalMove(loc, true); }
// Visible is evaluated before the move, so a hidden editor gets a full redraw when it appears,
// while one already showing skips that second invalidation.
void TgaInplaceEdit::UpdateLoc(const TRect& loc) { InternalMove(loc, !Visible()); }

bool TgaInplaceEdit::EditorVisible() { return Visible() && Width() > 0; }

void TgaInplaceEdit::SetFocus() {
  if (EditorVisible()) TCustomMaskEdit::SetFocus();
}

bool TgaInplaceEdit::EditCanModify() { return HaveView() ? GridView()->CanEditModify() : true; }

// With a selection the caret is taken to be at its end, so this is true only for an empty
// selection before the first character. Empty text satisfies both this and CaretAtRightSide.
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
  // For "abc", a caret after the c or a selection of the whole text counts as the right side.
  // Selecting just "bc" does not, because the selection starts at 1, neither at 0 nor at its own
  // end.
  return caret == len && (selStart == 0 || selStart == selEnd) && selEnd == len;
}

void TgaInplaceEdit::KeyDown(Word& key, TShiftState shift) {
  if (!HaveView()) {
    TCustomMaskEdit::KeyDown(key, shift);
    return;
  }
  using SS = TShiftStateItem;
  IgaGridView* view = GridView();
  // Zeroing the key marks it as consumed: the test after the switch then keeps it from both the
  // view's KeyEvent and the base edit, so the grid alone acts on it.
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
      // Plain Insert belongs to the grid. Shift+Insert is the edit control's paste, so it is
      // swallowed when the view refuses changes, and Ctrl+Insert, the copy, passes through.
      if (!ctrl && !alt && !sh)
        sendToGrid();
      else if (sh && !ctrl && !alt && !view->CanEditModify())
        key = 0;
      break;
    case VK_LEFT:
    case VK_HOME:
      // Ctrl skips the caret test, so it leaves the cell from anywhere in the text. Without
      // forward movement these keys stay in the editor.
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
  // Keys that stayed with the editor are still offered to the view, which may zero them by
  // reference. Only what is left reaches the edit control.
  view->KeyEvent(key, shift);
  if (key != 0) TCustomMaskEdit::KeyDown(key, shift);
}

void TgaInplaceEdit::KeyPress(char& key) {
  IgaGridView* view = GridView();
  // The view sees the character first and may replace or clear it, so the code is read from key
  // only afterwards. It is read again below because a refused character becomes 0.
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
    // Enter toggles the selection: with everything selected the caret goes to the end, otherwise
    // all is selected. Empty text takes the first branch, since both start and length are 0.
    case 13:
      if (SelStart() == 0 && SelLength() == Integer(Text().size()))
        Deselect();
      else
        SelectAll();
      key = 0;
      break;
    // Backspace, Ctrl+V and Ctrl+X lie below 32 but change the text, so they need the view's
    // permission too. Other control characters, such as Ctrl+C, pass without it.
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
        // In a hosted editor the form is told that the grid is its focused control, not the
        // editor. If the form refuses, the message is dropped; otherwise it goes to Dispatch,
        // bypassing the base WndProc.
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
      // A press soon after the recorded one is turned into a double click, even if the earlier
      // press did not reach this window as a message. With 1000 recorded and a limit of 500, a
      // press at 1300 qualifies. The unsigned difference survives a wrap of the clock, and the
      // time is cleared so that it serves once.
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
      // Cut and clear can arrive as messages without a key press, for example from the context
      // menu, so the permission check in KeyPress does not cover them.
      if (!EditCanModify()) return;
      TCustomMaskEdit::Dispatch(m);
      return;
    case WM_PASTE:
      if (!EditCanModify()) return;
      TCustomMaskEdit::Dispatch(m);
      // A masked paste may reshape the text: the host takes it over.
      if (Enabled() && IsMasked() && HaveView()) GridView()->UpdateText();
      return;

    case WM_GETDLGCODE:
      TCustomMaskEdit::Dispatch(m);
      // The flag is added to the base result, so that Tab arrives in KeyDown and moves within the
      // grid instead of being used for dialog navigation.
      if (HaveView()) m.Result |= DLGC_WANTTAB;
      return;
    case CN_KEYDOWN:
      TCustomMaskEdit::Dispatch(m);
      // The editor wants every key, so an Escape that neither a shortcut nor
      // a parent (the child-key query above) took is handed to the form
      // here: its cancel button still reacts while a cell is edited. The key
      // goes on to the editor, which cancels the edit.
      if (m.Result == 0 && Word(m.WParam) == VK_ESCAPE && !ComponentState().Contains(TComponentStateItem::csDesigning))
        if (TCustomForm* form = GetParentForm(this)) form->Perform(CM_DIALOGKEY, m.WParam, m.LParam);
      return;
    case WM_LBUTTONDBLCLK:
      DblClick();
      return;
    default: TCustomMaskEdit::Dispatch(m);
  }
}

// ---- TgaPopupListbox ------------------------------------------------------------

void TgaPopupListbox::CreateParams(TCreateParams& params) {
  TCustomListBox::CreateParams(params);
  // A top-level pop-up over everything, placed in screen coordinates.
  params.Style = (params.Style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  params.WindowClass.style = CS_SAVEBITS;
}

void TgaPopupListbox::KeyPress(char& key) {
  auto ch = static_cast<unsigned char>(key);
  // Backspace and Escape drop the whole search text, not just its last character, along with any
  // half-received double-byte character.
  if (ch == 8 || ch == 27) {
    FSearchText.clear();
    FExpectTrail = FDropTrail = false;
    TCustomListBox::KeyPress(key);
    return;
  }
  if (ch < 32) {
    TCustomListBox::KeyPress(key);
    return;
  }
  // A pause of more than two seconds starts a new search; the tick count
  // wraps, so the difference is taken unsigned.
  uint32_t now = GetTickCount();
  if (now - FSearchTickCount > 2000) {
    FSearchText.clear();
    FExpectTrail = FDropTrail = false;
  }
  FSearchTickCount = now;
  // The text keeps to 32 bytes and never ends in half a double-byte
  // character: a lead byte goes in only with room for its trail byte.
  if (FExpectTrail) {
    if (!FDropTrail) FSearchText += char(ch);
    FExpectTrail = FDropTrail = false;
  } else if (IsGBKLeadByte(ch)) {
    FExpectTrail = true;
    // At 30 bytes a double-byte character still fits, as 30 + 2 is 32. At 31 it does not, so the
    // lead byte is dropped and this flag makes the next call drop its trail byte as well.
    FDropTrail = FSearchText.size() + 2 > 32;
    if (!FDropTrail) FSearchText += char(ch);
    key = 0;
    return;  // the search waits for the whole character
  } else if (FSearchText.size() < 32) {
    FSearchText += char(ch);
  }
  // Starting at -1 searches the whole list for an item that begins with the text. The key is then
  // cleared so that the list box does not run its own single-letter search on it.
  SendMessage(Handle(), LB_SELECTSTRING, intptr_t(-1), reinterpret_cast<intptr_t>(FSearchText.c_str()));
  key = 0;
}

void TgaPopupListbox::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // When the base call fires OnMouseUp, ListMouseUp may already have closed the list. The CloseUp
  // below then returns at once, because FListVisible is false.
  TCustomListBox::MouseUp(button, shift, x, y);
  if (auto* owner = dynamic_cast<TgaInplaceListEdit*>(Owner()))
    owner->CloseUp(x >= 0 && y >= 0 && x < Width() && y < Height());
}

// ---- TgaInplaceListEdit ------------------------------------------------------------

void KillMessage(HWND wnd, uint32_t msg) {
  TMsg m;
  // A message filter does not hold back WM_QUIT, so the peek may remove it in place of the wanted
  // message. It is posted again, or the application's request to end would be lost.
  if (PeekMessage(m, wnd, msg, msg, PM_REMOVE) && m.message == WM_QUIT)
    PostMessage(m.hwnd, WM_QUIT, m.wParam, m.lParam);
}

TgaInplaceListEdit::TgaInplaceListEdit(TComponent* owner)
    : TgaInplaceEdit(owner), FButtonWidth(GetSystemMetrics(SM_CXVSCROLL)) {}

TCustomListBox* TgaInplaceListEdit::PickList() {
  if (!FPickList) {
    // The list is created once and reused. The editor must be its owner, because
    // TgaPopupListbox::MouseUp finds the editor through Owner.
    FPickList = Create<TgaPopupListbox>(this);
    FPickList->SetVisible(false);
    FPickList->SetParent(this);
    FPickList->SetIntegralHeight(true);
    FPickList->SetWidth(0);
    FPickList->SetColor(clWindow);
    FPickList->OnMouseUp = TMouseEvent(this, &TgaInplaceListEdit::ListMouseUp);
  }
  return FPickList;
}

TRect TgaInplaceListEdit::ButtonRect() {
  // The empty rectangle makes the hit tests fail, so a cell that cannot be changed has no working
  // button.
  if (!EditCanModify()) return TRect{};
  if (GridView()->UseRightToLeftAlignment()) return TRect{0, 0, FButtonWidth, Height()};
  Integer w = Width(), h = Height();
  if (BorderStyle() == TBorderStyle::bsSingle) {
    w -= 4;
    h -= 4;
  }
  // An ellipsis button is as wide as the editor is high; a drop-down button uses the scroll bar
  // width. At 100 by 20 the ellipsis is {80, 0, 100, 20}, and with a single border, which takes 4
  // off each dimension, {76, 0, 96, 16}.
  if (FEditStyle == TgaEditStyle::gesEllipsis) return TRect{w - Height(), 0, w, h};
  return TRect{w - FButtonWidth, 0, w, h};
}

void TgaInplaceListEdit::ChangeTextLength() {
  FNeedChangeEditRect = false;
  if (!HandleAllocated()) return;
  TRect r{2, 2, Width() - 2, Height()};
  // Room for the button is taken only while focused, as PaintWindow draws it only then. At 100 by
  // 20 with a button width of 17, the right edge moves from 98 to 78 for an ellipsis or 81 for a
  // list; right-to-left moves the left edge to 17.
  if (Focused() && FEditStyle != TgaEditStyle::gesSimple) {
    if (GridView()->UseRightToLeftAlignment())
      r.Left += FButtonWidth - 2;
    else if (FEditStyle == TgaEditStyle::gesEllipsis)
      r.Right -= Height();
    else
      r.Right -= FButtonWidth;
  }
  SendMessage(Handle(), EM_SETRECTNP, 0, reinterpret_cast<intptr_t>(&r));
  SendMessage(Handle(), EM_SCROLLCARET, 0, 0);
}

void TgaInplaceListEdit::BoundsChanged() { ChangeTextLength(); }

void TgaInplaceListEdit::PaintWindow(HDC dc) {
  if (FNeedChangeEditRect) ChangeTextLength();
  if (EditCanModify() && FEditStyle != TgaEditStyle::gesSimple && Focused()) {
    TRect r = ButtonRect();
    if (FEditStyle == TgaEditStyle::gesEllipsis) {
      uint32_t flags = BF_RECT | BF_MIDDLE | (FPressed ? BF_FLAT : 0);
      TRect edge = r;
      dc->DrawEdge(edge, EDGE_RAISED, flags);
      // The dots scale with the button: a width of 17 gives dots of 2 pixels, drawn at offsets -4,
      // 0 and 4. Up to 7 the size is fixed at 1, where the division would give 0.
      Integer side = FButtonWidth <= 7 ? 1 : FButtonWidth / 8;
      Integer x = r.Left + r.Width() / 2 - 1 + (FPressed ? 1 : 0);
      Integer y = r.Top + r.Height() / 2 - side / 2;
      dc->Brush()->SetColor(clBlack);
      for (Integer dx : {-2 * side, 0, 2 * side}) dc->FillRect(TRect{x + dx, y, x + dx + side, y + side});
    } else {
      uint32_t state = DFCS_SCROLLCOMBOBOX;
      if (!FActiveList) state |= DFCS_INACTIVE;
      if (FPressed) state |= DFCS_FLAT | DFCS_PUSHED;
      dc->DrawFrameControl(r, DFC_SCROLL, state);
    }
    // The button's area is clipped out before the base class paints, or the edit's background
    // would cover it.
    dc->ExcludeClipRect(r);
  }
  TgaInplaceEdit::PaintWindow(dc);
}

void TgaInplaceListEdit::UpdateContents() {
  // Each cell starts without an active list and with its items unloaded, so the next drop-down
  // asks for that cell's own values. A free editor keeps the style it was given.
  FActiveList = nullptr;
  FPickListLoaded = false;
  if (HaveView()) {
    IgaGridView* view = GridView();
    FEditStyle = view->GetEditStyle(view->GetCol(), view->GetRow());
  }
  if (FEditStyle == TgaEditStyle::gesPickList) FActiveList = PickList();
  TgaInplaceEdit::UpdateContents();
}

void TgaInplaceListEdit::DoGetPickListItems() {
  if (FPickListLoaded) return;
  PickList()->Items()->Clear();
  IgaGridView* view = GridView();
  if (OnGetPickListitems) OnGetPickListitems(view->GetCol(), view->GetRow(), PickList()->Items());
  // An empty result does not count as loaded, so the handler is asked again next time.
  FPickListLoaded = PickList()->Count() > 0;
}

void TgaInplaceListEdit::UpdatePickListHeight() {
  auto* list = dynamic_cast<TCustomListBox*>(FActiveList);
  if (!list) return;
  // With a limit of 8, 20 items show 8 rows and 3 items show 3; a limit of 0 shows all of them.
  // The 4 added pixels leave room for the border.
  Integer rows = FDropDownRows > 0 && list->Count() >= FDropDownRows ? FDropDownRows : list->Count();
  list->SetHeight(rows * list->ItemHeight() + 4);
}

void TgaInplaceListEdit::DropDown() {
  if (FListVisible || !FActiveList) return;
  FActiveList->SetWidth(Width());
  if (FActiveList == FPickList) {
    DoGetPickListItems();
    FPickList->SetColor(clWindow);
    FPickList->Font()->Assign(Font());
    UpdatePickListHeight();
    // Nothing is selected on opening, so accepting without a choice leaves the text alone: CloseUp
    // treats index -1 as no value.
    FPickList->SetItemIndex(-1);
    // Wide enough for the widest item.
    TTextMetrics metrics = TextMetricsOf(FPickList->Font()->Name(), FPickList->Font()->Size());
    Integer widest = 0;
    for (Integer i = 0; i < FPickList->Count(); ++i)
      widest = std::max(widest, metrics.TextWidth(FPickList->Items()->Get(i)) + 4);
    // The missing client width is added to the outer width: outer 100, client 98 and a widest item
    // of 150 give 152.
    if (widest > FPickList->ClientWidth())
      FPickList->SetWidth(FPickList->Width() + widest - FPickList->ClientWidth());
  } else {
    UpdatePickListHeight();
  }
  // Below the editor, or above it when the screen ends first.
  TPoint p = Parent() ? Parent()->ClientToScreen(TPoint{Left(), Top()}) : ClientToScreen(TPoint{0, 0});
  Integer y = p.Y + Height();
  // For an editor at 700 and 20 high on a screen of 800, a list of 132 would end at 852, so it
  // opens at 568 instead.
  if (Screen && y + FActiveList->Height() > Screen->Height()) y = p.Y - FActiveList->Height();
  if (FActiveList->Parent() != this) FActiveList->SetParent(this);
  FActiveList->SetBounds(p.X, y, FActiveList->Width(), FActiveList->Height());
  FActiveList->SetVisible(true);
  // The list appears without being activated and focus is set on the editor afterwards. Keys must
  // keep arriving here, and losing focus would close the list through WM_KILLFOCUS.
  SetWindowPos(FActiveList->Handle(), HWND_TOP, p.X, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  FListVisible = true;
  Invalidate();
  ::SetFocus(Handle());
}

void TgaInplaceListEdit::CloseUp(bool accept) {
  if (!FListVisible || FActiveList != FPickList || !FPickList) return;
  // Hidden first: a cancel-mode handler reached from here cannot close the
  // list a second time.
  FListVisible = false;
  if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
  bool hasValue = FPickList->ItemIndex() >= 0;
  String value = hasValue ? FPickList->Items()->Get(FPickList->ItemIndex()) : String();
  SetWindowPos(FPickList->Handle(), 0, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  FPickList->SetVisible(false);
  Invalidate();
  // A choice is a change of the text as typing is: the host is asked first,
  // so that it puts the record into editing and writes the value.
  if (!accept || !hasValue || value == Text() || !EditCanModify()) return;
  // Setting the text this way resets the edit control's modified flag, so the flag is set
  // afterwards. The view is then given the value explicitly for its current cell.
  SendMessage(Handle(), WM_SETTEXT, 0, reinterpret_cast<intptr_t>(value.c_str()));
  SetModified(true);
  IgaGridView* view = GridView();
  view->SetEditText(view->GetCol(), view->GetRow(), value);
}

// A key set to 0 was consumed, and WndProc then drops the message. Alt with an arrow toggles the
// list, and Enter or Tab accepts while Escape discards, but only when the list is open.
void TgaInplaceListEdit::DoDropDownKeys(TMessage&, Word& key, TShiftState shift) {
  bool alt = shift.Contains(TShiftStateItem::ssAlt);
  switch (key) {
    case VK_UP:
    case VK_DOWN:
      if (alt) {
        if (FListVisible)
          CloseUp(true);
        else
          DropDown();
        key = 0;
      } else if (FListVisible) {
        key = 0;
      }
      return;
    case VK_RETURN:
    case VK_ESCAPE:
      if (FListVisible && !alt) {
        CloseUp(key == VK_RETURN);
        key = 0;
      }
      return;
    case VK_TAB:
      if (FListVisible) {
        CloseUp(true);
        key = 0;
      }
      return;
    default:
      if (!FListVisible) DropDown();
      return;
  }
}

void TgaInplaceListEdit::WndProc(TMessage& m) {
  if ((m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN || m.Msg == WM_CHAR) && FEditStyle == TgaEditStyle::gesPickList) {
    Word key = Word(m.WParam);
    bool arrow = m.Msg != WM_CHAR && (key == VK_UP || key == VK_DOWN);
    bool alt = KeyboardShiftState().Contains(TShiftStateItem::ssAlt);
    // Up and Down go on to the open list, as they came.
    if (arrow && !alt && FListVisible && FActiveList) SendMessage(FActiveList->Handle(), m.Msg, m.WParam, m.LParam);
    // This runs before the base class sees the message, so an open list takes its keys ahead of
    // KeyDown, which would send arrows, Escape and Tab to the grid.
    DoDropDownKeys(m, key, KeyboardShiftState());
    if (key == 0) return;
    m.WParam = key;
  }
  if (m.Msg == WM_KEYDOWN && Word(m.WParam) == VK_RETURN && !HaveView() && FEditStyle == TgaEditStyle::gesEllipsis &&
      OnPressReturnKeyEvent)
    OnPressReturnKeyEvent(this);
  TgaInplaceEdit::WndProc(m);
}

void TgaInplaceListEdit::KeyDown(Word& key, TShiftState shift) {
  if (FEditStyle == TgaEditStyle::gesEllipsis && key == VK_RETURN && shift.Contains(TShiftStateItem::ssCtrl)) {
    DoEditButtonClick();
    // The key press has already queued a character message, which is removed so that it does not
    // reach KeyPress after the button's handler returns.
    KillMessage(Handle(), WM_CHAR);
    return;
  }
  TgaInplaceEdit::KeyDown(key, shift);
}

void TgaInplaceListEdit::DoEditButtonClick() {
  if (OnEditButtonClick) OnEditButtonClick(this);
}

void TgaInplaceListEdit::DblClick() {
  switch (FEditStyle) {
    case TgaEditStyle::gesSimple: TgaInplaceEdit::DblClick(); return;
    case TgaEditStyle::gesEllipsis: DoEditButtonClick(); return;
    case TgaEditStyle::gesPickList: {
      if (FActiveList != FPickList || !FPickList) return;
      DoGetPickListItems();
      Integer n = FPickList->Count();
      if (n == 0) return;
      // Permission is asked only once there is a value to write, so a double click on a cell with
      // no items does not trouble the host.
      if (!EditCanModify()) return;
      Integer i = FPickList->Items()->IndexOf(Text());
      // With three items, index 2 wraps to 0, and text that is not in the list gives -1 and so
      // also 0.
      i = (i + 1) % n;  // past the last (or from none) to the first
      FPickList->SetItemIndex(i);
      String value = FPickList->Items()->Get(i);
      SendMessage(Handle(), WM_SETTEXT, 0, reinterpret_cast<intptr_t>(value.c_str()));
      SetModified(true);
      IgaGridView* view = GridView();
      view->SetEditText(view->GetCol(), view->GetRow(), value);
      SelectAll();
      return;
    }
    default: return;
  }
}

void TgaInplaceListEdit::TrackButton(Integer x, Integer y) {
  bool pressed = ButtonRect().Contains(TPoint{x, y});
  // Repainting happens only when the pointer crosses the button's edge, not on every mouse move.
  if (pressed == FPressed) return;
  FPressed = pressed;
  Invalidate();
}

void TgaInplaceListEdit::StopTracking() {
  if (!FTracking) return;
  // The point -1,-1 lies outside the button, so this releases its pressed look before tracking and
  // the mouse capture end.
  TrackButton(-1, -1);
  FTracking = false;
  SetMouseCapture(false);
}

void TgaInplaceListEdit::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (button == TMouseButton::mbLeft && FEditStyle != TgaEditStyle::gesSimple && ButtonRect().Contains(TPoint{x, y})) {
    if (FListVisible) {
      CloseUp(false);
    } else {
      // Capture keeps the mouse moves coming after the pointer leaves the editor, which both the
      // pressed look and the drag into the list depend on.
      SetMouseCapture(true);
      FTracking = true;
      TrackButton(x, y);
      if (FActiveList && FEditStyle == TgaEditStyle::gesPickList) DropDown();
    }
  }
  TgaInplaceEdit::MouseDown(button, shift, x, y);
}

void TgaInplaceListEdit::MouseMove(TShiftState shift, Integer x, Integer y) {
  if (FTracking) {
    TrackButton(x, y);
    if (FListVisible && FActiveList) {
      TPoint p = FActiveList->ScreenToClient(ClientToScreen(TPoint{x, y}));
      if (FActiveList->ClientRect().Contains(p)) {
        // Dragging from the button into the open list hands the mouse over: the editor gives up
        // its capture first, then the list receives a press at the converted point and tracks the
        // selection itself.
        StopTracking();
        SendMessage(FActiveList->Handle(), WM_LBUTTONDOWN, 0, PointToLParam(p.X, p.Y));
        return;
      }
    }
  }
  TgaInplaceEdit::MouseMove(shift, x, y);
}

void TgaInplaceListEdit::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // The state is saved because StopTracking clears it. The click counts only if the button was
  // still pressed at release, so dragging off it cancels.
  bool wasPressed = FPressed;
  StopTracking();
  if (button == TMouseButton::mbLeft && FEditStyle == TgaEditStyle::gesEllipsis && wasPressed) DoEditButtonClick();
  TgaInplaceEdit::MouseUp(button, shift, x, y);
}

void TgaInplaceListEdit::ListMouseUp(TObject*, TMouseButton button, TShiftState, Integer x, Integer y) {
  if (button != TMouseButton::mbLeft || !FActiveList) return;
  CloseUp(FActiveList->ClientRect().Contains(TPoint{x, y}));
}

void TgaInplaceListEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDBLCLK:
      // A double click on the button is no double click on the text.
      if (FEditStyle != TgaEditStyle::gesSimple && ButtonRect().Contains(LParamToPoint(m.LParam))) return;
      break;
    case WM_SETCURSOR: {
      TPoint p = ScreenToClient(TPoint{});
      GetCursorPos(p);
      p = ScreenToClient(p);
      if (FEditStyle != TgaEditStyle::gesSimple && ButtonRect().Contains(p)) {
        ::SetCursor(HCURSOR(crArrow));
        // A nonzero result tells Windows that the cursor is set, so the text cursor does not
        // replace the arrow over the button.
        m.Result = 1;
        return;
      }
      break;
    }
    case WM_SETFOCUS:
      // The base handles the focus change first, because ChangeTextLength depends on Focused to
      // decide whether to make room for the button.
      TgaInplaceEdit::Dispatch(m);
      ChangeTextLength();
      Invalidate();
      return;
    case WM_KILLFOCUS: {
      TgaInplaceEdit::Dispatch(m);
      ChangeTextLength();
      CloseUp(false);
      Invalidate();
      if (HaveView()) InvalidateRect(GridView()->GetHwnd(), nullptr, true);
      return;
    }
    case CM_CANCELMODE: {
      auto* from = reinterpret_cast<TControl*>(m.LParam);
      // A press on the editor or on its own list leaves the list open; one from another control
      // closes it without taking a value.
      if (from != this && from != FActiveList) CloseUp(false);
      break;
    }
    case WM_CANCELMODE:
      // The system is ending mouse capture, so the button must be released here; no mouse-up may
      // follow.
      StopTracking();
      break;
    default: break;
  }
  TgaInplaceEdit::Dispatch(m);
}
