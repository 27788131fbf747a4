// uvqDbEditer: the data-bound grid's in-place editor and its null view.
#include "grids/uvqDbEditer.h"

#include "griddata/uvqDbUtility.h"
#include "platform/rtl/VariantOps.h"
#include "platform/ui/Windows.h"

// ---- TgaEmptyDbGridView ------------------------------------------------------------------------

TgaEmptyDbGridView::~TgaEmptyDbGridView() { delete FPickList; }

TStrings* TgaEmptyDbGridView::GetPickList() {
  if (!FPickList) FPickList = new TStringList();
  return FPickList;
}

bool TgaEmptyDbGridView::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IgaCustomDbGridView>(this, iid, obj) || Offer<IgaGridView>(this, iid, obj) ||
         Offer<IgaGuiView>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

// ---- field characters ----------------------------------------------------------------------------

namespace {

// The characters the default field class of a type takes: numbers take
// signs and digits, floats also the decimal point and the exponent, BCD
// the decimal point; every other class takes any character.
bool FieldClassAcceptsChar(TFieldType ADataType, char AKey) {
  const bool digitOrSign = (AKey >= '0' && AKey <= '9') || AKey == '+' || AKey == '-';
  switch (ADataType) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint: return digitOrSign;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: return digitOrSign || AKey == '.' || AKey == 'E' || AKey == 'e';
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: return digitOrSign || AKey == '.';
    default: return true;
  }
}

bool HasFieldClass(TFieldType ADataType) {
  switch (ADataType) {
    case TFieldType::ftUnknown:
    case TFieldType::ftCursor: return false;
    default: return true;
  }
}

}  // namespace

// ---- TgaDBGridInplaceEdit ----------------------------------------------------------------------

TgaDBGridInplaceEdit::TgaDBGridInplaceEdit(TComponent* AOwner) : TgaInplaceListEdit(AOwner) {
  if (auto* grid = dynamic_cast<TgaCustomDBGrid*>(AOwner))
    SetGridView(static_cast<IgaGridView*>(static_cast<IgaCustomDbGridView*>(grid->DbGridView())));
}

ComPtr<IgaGridView> TgaDBGridInplaceEdit::CreateEmptyGridView() {
  return ComPtr<IgaGridView>(static_cast<IgaGridView*>(
      static_cast<IgaCustomDbGridView*>(Create<TgaEmptyDbGridView>())));
}

IgaCustomDbGridView* TgaDBGridInplaceEdit::GridView() {
  // The base grid hands its view in through the base interface: the data
  // views implement both.
  return dynamic_cast<IgaCustomDbGridView*>(TgaInplaceListEdit::GridView());
}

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

bool TgaDBGridInplaceEdit::IsNumericCharInput(char AKey, TFieldType ADataType) {
  const String text = Text();
  const Integer selStart = SelStart();
  const Integer selLength = SelLength();
  switch (AKey) {
    case 'E':
    case 'e': return false;
    case '+':
    case '-':
      if (text.empty()) return true;
      if (selStart > 0) return false;
      if (selLength == 0) return text[0] != '+' && text[0] != '-';
      return true;
    case '.': {
      if (IsIntegerFieldType(ADataType)) return false;
      // The selection is replaced by the key: only a point outside it counts.
      const size_t from = size_t(std::clamp<Integer>(selStart, 0, Integer(text.size())));
      const size_t to = size_t(std::clamp<Integer>(selStart + selLength, Integer(from), Integer(text.size())));
      return text.find('.') == String::npos ||
             (text.substr(0, from).find('.') == String::npos && text.substr(to).find('.') == String::npos);
    }
    default: return true;
  }
}

bool TgaDBGridInplaceEdit::IsValidChar(TFieldType ADataType, char AKey) {
  if (AKey == '\0' || !HasFieldClass(ADataType)) return true;
  if (!IsNumericFieldType(ADataType)) return FieldClassAcceptsChar(ADataType, AKey);
  if (FCanInputExpr) return IsExprCharInput(AKey);
  return FieldClassAcceptsChar(ADataType, AKey) && IsNumericCharInput(AKey, ADataType);
}

bool TgaDBGridInplaceEdit::CanModify() { return HaveView() && GridView()->CanModify(); }

void TgaDBGridInplaceEdit::SetKeyValue(const Variant& AValue) {
  if (!VarSameValue(FKeyValue, AValue)) {
    FKeyValue = AValue;
    FDisplayValue.clear();
  }
  UpdateDisplayText();
}

void TgaDBGridInplaceEdit::UpdateContents() {
  TgaInplaceListEdit::UpdateContents();
  if (HaveView()) GridView()->UpdateEditorContents();
}

void TgaDBGridInplaceEdit::DropDown() {
  if (!CanModify() || ReadOnly()) return;
  if (!FListVisible && HaveView() && FActiveList && FActiveList == FPickList) {
    IgaCustomDbGridView* view = GridView();
    FPickList->Items()->Clear();
    if (TStrings* items = view->GetPickList()) FPickList->Items()->Assign(items);
    FPickListLoaded = true;
    FDropDownRows = view->GetDropDownRows();
  }
  if (!FListVisible) FDropDownKeyValue = FKeyValue;
  TgaInplaceListEdit::DropDown();
}

void TgaDBGridInplaceEdit::CloseUp(bool AAccept) {
  if (!FListVisible) return;
  FListVisible = false;
  if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
  const bool picked = FActiveList == FPickList && FPickList && FPickList->ItemIndex() >= 0;
  if (picked) FKeyValue = Variant(FPickList->Items()->Get(FPickList->ItemIndex()));
  // A cancelled choice must not reach the cell through a later display
  // update: the key goes back to what it was before the drop-down.
  if (!AAccept) FKeyValue = FDropDownKeyValue;
  UpdateDisplayValue();
  if (FActiveList) {
    SetWindowPos(FActiveList->Handle(), 0, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    FActiveList->SetVisible(false);
  }
  Invalidate();
  if (AAccept && picked) UpdateDisplayText();
}

void TgaDBGridInplaceEdit::UpdateDisplayValue() {
  FDisplayValue.clear();
  if (FPickList && FPickList->ItemIndex() >= 0) FDisplayValue = FPickList->Items()->Get(FPickList->ItemIndex());
}

void TgaDBGridInplaceEdit::UpdateDisplayText() {
  const String before = Text();
  if (!HaveView()) {
    SendMessage(Handle(), WM_SETTEXT, 0, reinterpret_cast<intptr_t>(FDisplayValue.c_str()));
    SetModified(true);
  } else if (!FKeyValue.IsNull() && CanModify()) {
    GridView()->SetEditKeyValue(FKeyValue);
    UpdateContents();
  }
  if (OnChange && Text() != before) OnChange(this);
}

void TgaDBGridInplaceEdit::DblClick() {
  if (FEditStyle == TgaEditStyle::gesPickList && FActiveList && FActiveList == FPickList) {
    if (FPickList->Count() > 0) SelectAll();
    return;
  }
  TgaInplaceListEdit::DblClick();
}

void TgaDBGridInplaceEdit::UpdatePickListHeight() {
  if (FActiveList && FActiveList == FPickList) TgaInplaceListEdit::UpdatePickListHeight();
}

void TgaDBGridInplaceEdit::Dispatch(TMessage& message) {
  if ((message.Msg == WM_RBUTTONDOWN || message.Msg == WM_RBUTTONUP) && HaveView()) {
    // A right click on the editor is one on the grid at the same point.
    const TPoint p = LParamToPoint(message.LParam);
    message.Result =
        SendMessage(GridView()->GetHwnd(), message.Msg, message.WParam, PointToLParam(p.X + Left(), p.Y + Top()));
    return;
  }
  TgaInplaceListEdit::Dispatch(message);
}
