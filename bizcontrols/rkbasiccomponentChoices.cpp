// The labelled combo box, the check box, the check-box tree and the
// factories.
#include "bizcontrols/rkbasiccomponent.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Encoding.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Windows.h"

namespace {

// The byte length of the longest start of text that holds whole
// characters and at most limit bytes.
Integer WholeCharsWithin(const String& text, Integer limit) {
  // With limit 3 and two double-byte characters, keep goes from 0 to 2; the next step would reach
  // 4, so the result is 2 and the second character is left out whole.
  Integer keep = 0;
  while (keep < Integer(text.size())) {
    Integer step = IsGBKLeadByte(static_cast<unsigned char>(text[size_t(keep)])) ? 2 : 1;
    if (keep + step > limit) break;
    keep += step;
  }
  return keep;
}

}  // namespace

// ---- TRKLabelComBox ---------------------------------------------------------------

TRKLabelComBox::TRKLabelComBox(TComponent* owner) : TCustomComboBox(owner) {
  FReturnNextCom = true;
  FMaxLength = 0;
  FLabelPosition = TLabelPosition::lpLeft;
  if (FLabelSpacing == 0) FLabelSpacing = 3;
  SetFont(Font());
  FEditLabel = Create<TRKBoundLabel>(this);
  // The label stays hidden until SetParent gives it a parent and applies FLabelVisible.
  FEditLabel->SetVisible(false);
  FEditLabel->OnClick = TNotifyEvent(this, &TRKLabelComBox::DoLabelClick);
  if (FEditLabel->Caption().empty()) FEditLabel->SetCaption(Name());
  // If the label is freed on its own, Notification sets FEditLabel to null; this is why the
  // methods below test it before use.
  FEditLabel->FreeNotification(this);
  FEditLabel->SetFocusControl(this);
  FLabelVisible = true;
  // The class qualifier matters: a plain OnKeyDown would name the event this class redeclares for
  // the host. The inner handlers run first and pass on the keys the host should see.
  TWinControl::OnKeyDown = TKeyEvent(this, &TRKLabelComBox::DoInnerKeyDown);
  TWinControl::OnKeyPress = TKeyPressEvent(this, &TRKLabelComBox::DoInnerKeyPress);
  FFocusColor = clWhite;
}

// There is no early return for an unchanged value, because the other setters call this with the
// current position just to place the label again. The last argument of LabelPlace is 0 as this box
// has no required mark to leave room for.
void TRKLabelComBox::SetLabelPosition(TLabelPosition value) {
  if (!FEditLabel) return;
  FLabelPosition = value;
  TPoint p = LabelPlace(value, BoundsRect(), FEditLabel->Width(), FEditLabel->Height(), FLabelSpacing, 0);
  FEditLabel->SetBounds(p.X, p.Y, FEditLabel->Width(), FEditLabel->Height());
}

void TRKLabelComBox::SetLabelSpacing(Integer value) {
  FLabelSpacing = value;
  SetLabelPosition(FLabelPosition);
}

void TRKLabelComBox::SetLabelVisible(bool value) {
  FLabelVisible = value;
  if (FEditLabel) FEditLabel->SetVisible(value);
}

String TRKLabelComBox::Caption() const { return FEditLabel ? FEditLabel->Caption() : String(); }

void TRKLabelComBox::SetCaption(const String& value) {
  if (!FEditLabel) return;
  // Autosize and font are set before the text, so the new caption is measured in its final font.
  // Charset, face and size set earlier through EditLabel are overwritten here; the font colour
  // stays.
  FEditLabel->SetAutoSize(true);
  FEditLabel->Font()->SetCharset(DEFAULT_CHARSET);
  FEditLabel->Font()->SetName("新宋体");
  FEditLabel->Font()->SetSize(9);
  FEditLabel->SetCaption(value);
}

TCursor TRKLabelComBox::LabelCursor() const { return FEditLabel ? FEditLabel->Cursor() : crDefault; }
void TRKLabelComBox::SetLabelCursor(TCursor value) {
  if (FEditLabel) FEditLabel->SetCursor(value);
}
TColor TRKLabelComBox::LabelFontColor() const { return FEditLabel ? FEditLabel->Font()->Color() : clBlack; }
void TRKLabelComBox::SetLabelFontColor(TColor value) {
  if (FEditLabel) FEditLabel->Font()->SetColor(value);
}

void TRKLabelComBox::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  // The base call comes first, since the label is placed from BoundsRect, which must already hold
  // the new bounds.
  TCustomComboBox::SetBounds(left, top, width, height);
  SetLabelPosition(FLabelPosition);
}

void TRKLabelComBox::SetParent(TWinControl* parent) {
  TCustomComboBox::SetParent(parent);
  if (!FEditLabel) return;
  // The label shares the box's parent, so both use the same coordinates and the box's bounds can
  // be used directly to place it.
  FEditLabel->SetParent(parent);
  FEditLabel->SetVisible(FLabelVisible);
  SetLabelPosition(FLabelPosition);
}

void TRKLabelComBox::Loaded() {
  TCustomComboBox::Loaded();
  EndPartLoading(FEditLabel);
  SetLabelPosition(FLabelPosition);
}

void TRKLabelComBox::SetName(const String& name) {
  // The old name is kept before the base replaces it, because the caption follows a rename at
  // design time only while it is empty or still equals that name. Renaming Box1 to Box2 turns the
  // caption "Box1" into "Box2", but leaves "City" alone.
  String old = Name();
  TCustomComboBox::SetName(name);
  if (!IsDesigning() || !FEditLabel) return;
  if (FEditLabel->Caption().empty() || AnsiSameText(FEditLabel->Caption(), old)) SetCaption(name);
  SetText(String());
}

void TRKLabelComBox::Notification(TComponent* component, TOperation operation) {
  TCustomComboBox::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == FEditLabel) FEditLabel = nullptr;
  // The table belongs to someone else and may go first. Its pointer is dropped and the items that
  // came from it are cleared, after which Value returns the plain item index.
  if (component == FSelectData) {
    FSelectData = nullptr;
    Clear();
  }
}

void TRKLabelComBox::SetSelectData(TSelectDataClass* value) {
  // The pointer can't be stale here, as Notification nulls it when the table is freed. Setting the
  // same table again is the way to refill the items after its rows changed.
  if (FSelectData) FSelectData->RemoveFreeNotification(this);
  FSelectData = value;
  if (value) value->FreeNotification(this);
  ReadyData();
}

// Item i shows the caption of table row i. Value and SetValue rely on these matching indices, so
// the items must keep the table's order.
void TRKLabelComBox::ReadyData() {
  Items()->Clear();
  if (!FSelectData) return;
  for (Integer i = 0; i < FSelectData->Count(); ++i) Items()->Add(FSelectData->GetCaption(i));
}

Integer TRKLabelComBox::Value() const {
  Integer index = ItemIndex();
  if (!FSelectData) return index;
  // Nothing selected (or an item the table no longer has): no row to read.
  if (index < 0 || index >= FSelectData->Count()) return -1;
  return VariantToInt(FSelectData->GetValue(index));
}

void TRKLabelComBox::SetValue(Integer value) {
  if (!FSelectData) {
    SetItemIndex(value);
    return;
  }
  // A value the table doesn't have leaves the current selection as it was; it does not clear it.
  Integer index = FSelectData->GetIndexByValue(value);
  if (index >= 0) SetItemIndex(index);
}

// FReadOnlyDisabled records that this method did the disabling. If the host had already disabled
// the box, True leaves the flag unset and a later False keeps the box disabled; a second True
// changes nothing either.
void TRKLabelComBox::SetReadOnly(bool value) {
  FReadOnly = value;
  if (value && Enabled()) {
    SetEnabled(false);
    FReadOnlyDisabled = true;
    // Disabling the box also disables the label through CM_ENABLEDCHANGED in Dispatch, so the
    // label is enabled again afterwards.
    if (FEditLabel) FEditLabel->SetEnabled(true);
  } else if (!value && FReadOnlyDisabled) {
    // False undoes what True did; a box disabled otherwise stays so.
    FReadOnlyDisabled = false;
    SetEnabled(true);
  }
}

void TRKLabelComBox::Change() {
  // This catches text that did not pass the key filter, such as a paste. With MaxLength 5, three
  // double-byte characters (6 bytes) are cut to two (4 bytes), and the caret goes to the end. The
  // cut text is within the limit, so a change raised by SetText does not cut again.
  if (!ListStyle() && FMaxLength > 0 && Length(Text()) > FMaxLength) {
    String cut = Text().substr(0, size_t(WholeCharsWithin(Text(), FMaxLength)));
    SetText(cut);
    SetSelStart(Length(cut));
  }
  TCustomComboBox::Change();
}

void TRKLabelComBox::WndProc(TMessage& m) {
  TCustomComboBox::WndProc(m);
  if (m.Msg == WM_MOUSEACTIVATE && OnHintEvent) OnHintEvent(this);
}

void TRKLabelComBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_ENTER:
      // The colour is saved on each entry and put back on exit, so a colour set while the box has
      // the focus lasts only until it is left. Both changes are made before the base handles the
      // message.
      FbakColor = Color();
      SetColor(FFocusColor);
      TCustomComboBox::Dispatch(m);
      return;
    case CM_EXIT:
      SetColor(FbakColor);
      TCustomComboBox::Dispatch(m);
      return;
    case CM_VISIBLECHANGED:
      TCustomComboBox::Dispatch(m);
      if (FEditLabel) FEditLabel->SetVisible(Visible());
      return;
    case CM_ENABLEDCHANGED:
      TCustomComboBox::Dispatch(m);
      if (FEditLabel) FEditLabel->SetEnabled(Enabled());
      return;
    default:
      TCustomComboBox::Dispatch(m);
  }
}

void TRKLabelComBox::DoLabelClick(TObject*) {
  // The sender is the label, not the box.
  if (OnLabelClick) OnLabelClick(FEditLabel);
}

void TRKLabelComBox::DoInnerKeyDown(TObject*, Word& key, TShiftState shift) {
  // In the list styles the host's OnKeyDown is not raised: Enter may raise OnReturnNextCom, Up and
  // Down go through to move the selection, and other keys are zeroed. In the editable styles Enter
  // is likewise kept from OnKeyDown.
  if (ListStyle()) {
    if (key == VK_RETURN) {
      if (FReturnNextCom && OnReturnNextCom) OnReturnNextCom(this);
    } else if (key != VK_UP && key != VK_DOWN) {
      key = 0;
    }
    return;
  }
  if (key == VK_RETURN) {
    if (FReturnNextCom && OnReturnNextCom) OnReturnNextCom(this);
    return;
  }
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TRKLabelComBox::DoInnerKeyPress(TObject*, char& key) {
  auto c = static_cast<unsigned char>(key);
  // Characters arrive one byte at a time, and FTrail carries the decision made on a lead byte to
  // the next call. This test must come first: a trail byte can have the value of a lead byte, and
  // would otherwise be taken for the start of a new character.
  if (FTrail != TTrail::None) {
    // The second byte of a double-byte character shares its lead's fate.
    bool drop = FTrail == TTrail::Drop;
    FTrail = TTrail::None;
    if (drop) {
      key = 0;
      return;
    }
    if (OnCmbKeyPress) OnCmbKeyPress(this, key);
    return;
  }
  // FTrail is not needed here, since both bytes of a double-byte character are dropped by this
  // same test.
  if (ListStyle() && c != 13) {
    key = 0;
    return;
  }
  bool lead = IsGBKLeadByte(c);
  // A double-byte character needs room for both of its bytes.
  if (FMaxLength > 0 && c != 8 && Length(Text()) + (lead ? 1 : 0) >= FMaxLength) {
    key = 0;
    if (lead) FTrail = TTrail::Drop;
    return;
  }
  if (lead) FTrail = TTrail::Pass;
  if (OnCmbKeyPress) OnCmbKeyPress(this, key);
}

// ---- TrkCheckBoxTreeView ------------------------------------------------------------

TrkCheckBoxTreeView::TrkCheckBoxTreeView(TComponent* owner) : TTreeView(owner) {
  // The order of the names below fixes the image indices: 0 for a parent, 1 for unticked, 2 for
  // ticked. The node methods use these numbers directly, so a new picture belongs at the end.
  FImageList = Create<TImageList>(this);
  // A node with children, an unticked and a ticked box, on black.
  for (const char* name : {"PAR_ICON", "EMPTY_BOX_ICON", "CHECK_BOX_ICON"}) {
    TOwned<TBitmap> picture = MakeOwned<TBitmap>();
    LoadBitmapFromResourceName(picture.get(), name);
    FImageList->AddMasked(picture.get(), clBlack);
  }
  SetImages(FImageList);
}

TTreeNode* TrkCheckBoxTreeView::GetNodeByData(Integer data) const {
  for (Integer i = 0; i < Items()->Count(); ++i) {
    TTreeNode* n = Items()->Item(i);
    // The node's data pointer is read as a plain integer, not followed. The first match wins, and
    // searching for 0 finds a node whose data is null.
    if (reinterpret_cast<intptr_t>(n->Data()) == intptr_t(data)) return n;
  }
  return nullptr;
}

// The image index is the only store of the tick, so a node marked by SetNodePar (index 0) reads as
// unticked.
bool TrkCheckBoxTreeView::GetNodeChecked(TTreeNode* node) const { return node && node->ImageIndex() == 2; }

void TrkCheckBoxTreeView::SetNodeChecked(TTreeNode* node, bool checked) {
  if (!node) return;
  // Both indices are set, so the tick looks the same whether or not the node is selected. No event
  // is raised here; OnCheckedEvent comes from a click in Dispatch.
  node->SetImageIndex(checked ? 2 : 1);
  node->SetSelectedIndex(checked ? 2 : 1);
}

void TrkCheckBoxTreeView::SetNodePar(TTreeNode* node) {
  if (!node) return;
  node->SetImageIndex(0);
  node->SetSelectedIndex(0);
}

void TrkCheckBoxTreeView::Dispatch(TMessage& m) {
  // The base handles the click first, and the node is looked up afterwards, in the tree as it then
  // stands.
  TTreeView::Dispatch(m);
  if (m.Msg != WM_LBUTTONDOWN) return;
  TPoint p = LParamToPoint(m.LParam);
  TTreeNode* node = GetNodeAt(p.X, p.Y);
  if (!node || node->HasChildren()) return;
  bool checked = !GetNodeChecked(node);
  SetNodeChecked(node, checked);
  // Raised after the new state is stored, so a handler that calls GetNodeChecked gets the same
  // answer as the argument.
  if (OnCheckedEvent) OnCheckedEvent(this, node, checked);
}

// ---- factories ----------------------------------------------------------------------------

void CreateLabelEdit(TRKLabelBtnEdit*& AEdit, TComponent* AOwner, TWinControl* AParent, Integer ALeft,
                     Integer ATop, Integer AWidth, const String& ACaption, bool AVisible) {
  AEdit = Create<TRKLabelBtnEdit>(AOwner);
  // The parent is set before the caption and position, so the label already has its place beside
  // the control when these change.
  AEdit->SetParent(AParent);
  AEdit->SetCaption(ACaption);
  AEdit->SetLeft(ALeft);
  AEdit->SetTop(ATop);
  AEdit->SetVisible(AVisible);
  if (AWidth > 0) AEdit->SetWidth(AWidth);
}

void CreateLabelComb(TRKLabelComBox*& ACombo, TComponent* AOwner, TWinControl* AParent, Integer ALeft,
                     Integer ATop, Integer AWidth, const String& ACaption, bool AVisible) {
  ACombo = Create<TRKLabelComBox>(AOwner);
  ACombo->SetParent(AParent);
  ACombo->SetCaption(ACaption);
  ACombo->SetLeft(ALeft);
  ACombo->SetTop(ATop);
  ACombo->SetVisible(AVisible);
  // A width of 0 or less keeps the width the control was created with.
  if (AWidth > 0) ACombo->SetWidth(AWidth);
}

void CreateListBox(TListBox*& AListBox, TComponent* AOwner, TWinControl* AParent, Integer ALeft, Integer ATop,
                   Integer AHeight, Integer AWidth, TAlign AAlign) {
  AListBox = Create<TListBox>(AOwner);
  AListBox->SetParent(AParent);
  // The parameters take height before width, while SetBounds wants width first; the swap is
  // intended.
  AListBox->SetBounds(ALeft, ATop, AWidth, AHeight);
  AListBox->SetAlign(AAlign);
}

void CreateGroupBox(TGroupBox*& AGroupBox, TComponent* AOwner, TWinControl* AParent, Integer ALeft, Integer ATop,
                    Integer AHeight, Integer AWidth, const String& ACaption, TAlign AAlign) {
  AGroupBox = Create<TGroupBox>(AOwner);
  AGroupBox->SetParent(AParent);
  AGroupBox->SetCaption(ACaption);
  AGroupBox->SetBounds(ALeft, ATop, AWidth, AHeight);
  // The alignment comes last, so the parent arranges a control that already has its given size.
  AGroupBox->SetAlign(AAlign);
}

// Gives the runtime registry each class's name and parent. Where the parent is registered here
// too, as for TRKLabelBtnEdit and TRKLabelLabel, it comes first.
void rkbasiccomponentInitialize() {
  RegisterMetaClass<TRKDatatypeEdit, TEdit>("TRKDatatypeEdit");
  RegisterMetaClass<TRKDataBtnEdit, TWinControl>("TRKDataBtnEdit");
  RegisterMetaClass<TRKBoundLabel, TCustomLabel>("TRKBoundLabel");
  RegisterMetaClass<TRKLabelBtnEdit, TRKDataBtnEdit>("TRKLabelBtnEdit");
  RegisterMetaClass<TRKLabel, TLabel>("TRKLabel");
  RegisterMetaClass<TRKLabelLabel, TRKLabel>("TRKLabelLabel");
  RegisterMetaClass<TRKLabelComBox, TCustomComboBox>("TRKLabelComBox");
  RegisterMetaClass<TRKCheckBox, TCheckBox>("TRKCheckBox");
  RegisterMetaClass<TrkCheckBoxTreeView, TTreeView>("TrkCheckBoxTreeView");
  RegisterMetaClass<TRkSelectPage, TWinControl>("TRkSelectPage");
}
