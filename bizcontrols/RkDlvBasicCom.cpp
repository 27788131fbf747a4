/*
 * Adds layout together with a label, change tracking and a flat look to bound edit, date and combo
 * controls. The three labelled controls share the helpers at the top, which build a short-lived
 * TDlvLabelLayout from the control's present label, position and spacing for each call. Focus and
 * mouse messages arrive in Dispatch, where the edit keeps its remembered text and font colour and
 * the combo keeps the FInFocus state that PaintWindow draws from.
 */
#include "bizcontrols/RkDlvBasicCom.h"

#include "platform/ui/Windows.h"

namespace {

// The layout of a control and its caption label, the same for the three
// labelled controls.
struct TDlvLabelLayout {
  TControl* Control;
  TControl* Label;
  TLabelPosition Position;
  Integer Spacing;

  bool Beside() const { return Position == TLabelPosition::lpLeft || Position == TLabelPosition::lpRight; }
  Integer LabelWidth() const { return Label ? Label->Width() : 0; }
  // With a label of 60, a control of 120 and a spacing of 3, a label beside the control gives 183.
  // Above or below, the wider of the two counts, here 120.
  Integer WidthWithLabel() const {
    if (Beside()) return LabelWidth() + Control->Width() + Spacing;
    return std::max(Control->Width(), LabelWidth());
  }
  // X is the left edge of label and control together: with the label on the left, X 10, label 60
  // and spacing 3 put the control at 73. In other positions the control itself starts at X.
  void SetLabelLeft(Integer X) const {
    Control->SetLeft(Position == TLabelPosition::lpLeft ? X + LabelWidth() + Spacing : X);
  }
  // Takes the label width from the caller, not from the label, so controls with the same spacing
  // that get the same arguments come out equally wide. W 200 with a label width of 60 and spacing
  // 3 leaves 137.
  void SetWidthWithLabel(Integer W, Integer ALabelWidth) const {
    Control->SetWidth(Beside() ? W - ALabelWidth - Spacing : W);
  }
};

template <class C>
TDlvLabelLayout DlvLayoutOf(C* c) {
  return TDlvLabelLayout{c, c->EditLabel(), c->LabelPosition(), c->LabelSpacing()};
}

// Answers two interfaces and sets the result to null for others. It takes no reference, which fits
// the controls' AddRef and Release: they count nothing, and the pointer is valid only as long as
// the control lives.
template <class C>
HRESULT DlvQueryInterface(C* c, const TGUID& iid, void** obj) {
  if (iid == ILabelCompIntf::IID) {
    *obj = static_cast<ILabelCompIntf*>(c);
    return S_OK;
  }
  if (iid == IInterface::IID) {
    *obj = static_cast<IInterface*>(static_cast<ILabelCompIntf*>(c));
    return S_OK;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

// Lets the caption methods work without a label; GetLabelLeft and GetLabelWidth need one to exist.
String DlvLabelText(TControl* ALabel) { return ALabel ? ALabel->Caption() : String(); }

}  // namespace

// ---- TVmGLabelBtnEdit --------------------------------------------------------------

TVmGLabelBtnEdit::TVmGLabelBtnEdit(TComponent* AOwner) : TGLabelBtnEdit(AOwner) {
  FCheckBlank = true;
  FAutoFreeLinkObject = true;
}

void TVmGLabelBtnEdit::BeforeDestruction() {
  // The linked object goes while the edit is still whole: it may look at
  // the edit as it goes.
  FreeLinkObject();
  TGLabelBtnEdit::BeforeDestruction();
}

// The pointer is cleared before the object is freed, so an object that looks at the edit while it
// goes finds no link, and a nested call does not free it twice. SetLinkObject only overwrites the
// pointer, so call this first when replacing an object the edit should free.
void TVmGLabelBtnEdit::FreeLinkObject() {
  if (FAutoFreeLinkObject && FLinkObject) {
    TObject* linked = FLinkObject;
    FLinkObject = nullptr;
    FreeObject(linked);
  }
}

String TVmGLabelBtnEdit::CheckValue(const String& AText) {
  // Must come before the next line overwrites the remembered text. After entering with "abc",
  // checking "abd" sets Modified; checking "abd" again clears it, since each check compares with
  // the one before.
  FModified = AText != FFieldValue;
  FFieldValue = AText;
  return AText;
}

void TVmGLabelBtnEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_ENTER:
      // The new baseline is taken before the base class handles the message, so code it runs on
      // entry already sees the state of this visit.
      FModified = false;
      FFieldValue = Text();
      FOldFontColor = EditFont()->Color();
      EditFont()->SetColor(clBlack);
      TGLabelBtnEdit::Dispatch(m);
      return;
    case CM_EXIT:
      EditFont()->SetColor(FOldFontColor);
      // An allowed blank is not checked, so Modified and the remembered text stay as they were.
      // Otherwise the check runs before the base class handles the exit, and Modified is up to
      // date by then.
      if (!(AllowBlank() && Text().empty())) CheckValue(Text());
      TGLabelBtnEdit::Dispatch(m);
      return;
    default: TGLabelBtnEdit::Dispatch(m);
  }
}

HRESULT TVmGLabelBtnEdit::QueryInterface(const TGUID& iid, void** obj) { return DlvQueryInterface(this, iid, obj); }
String TVmGLabelBtnEdit::GetLabelCaption() { return GetCaptionNoHotKey(DlvLabelText(EditLabel())); }
Integer TVmGLabelBtnEdit::GetLabelLeft() { return EditLabel()->Left(); }
Integer TVmGLabelBtnEdit::GetLabelWidth() { return EditLabel()->Width(); }
Integer TVmGLabelBtnEdit::GetWidthWithLabel() { return DlvLayoutOf(this).WidthWithLabel(); }
bool TVmGLabelBtnEdit::GetCaptionHasHotKey() { return CheckCaptionHasHotKey(DlvLabelText(EditLabel())); }
void TVmGLabelBtnEdit::SetWidthWithLabel(Integer W, Integer ALabelWidth) {
  DlvLayoutOf(this).SetWidthWithLabel(W, ALabelWidth);
}
void TVmGLabelBtnEdit::SetLabelLeft(Integer X) { DlvLayoutOf(this).SetLabelLeft(X); }

TVmGLabelEdit::TVmGLabelEdit(TComponent* AOwner) : TVmGLabelBtnEdit(AOwner) {
  SetBtnEnabled(false);
  SetBtnVisibel(false);
}

// ---- TVmGLabelEmptyDate -------------------------------------------------------------

TVmGLabelEmptyDate::TVmGLabelEmptyDate(TComponent* AOwner) : TGLabelEmptyDate(AOwner) {
  SetEnabled(true);
  FIniEnable = true;
}

HRESULT TVmGLabelEmptyDate::QueryInterface(const TGUID& iid, void** obj) { return DlvQueryInterface(this, iid, obj); }
String TVmGLabelEmptyDate::GetLabelCaption() { return GetCaptionNoHotKey(DlvLabelText(EditLabel())); }
Integer TVmGLabelEmptyDate::GetLabelLeft() { return EditLabel()->Left(); }
Integer TVmGLabelEmptyDate::GetLabelWidth() { return EditLabel()->Width(); }
Integer TVmGLabelEmptyDate::GetWidthWithLabel() { return DlvLayoutOf(this).WidthWithLabel(); }
bool TVmGLabelEmptyDate::GetCaptionHasHotKey() { return CheckCaptionHasHotKey(DlvLabelText(EditLabel())); }
void TVmGLabelEmptyDate::SetWidthWithLabel(Integer W, Integer ALabelWidth) {
  DlvLayoutOf(this).SetWidthWithLabel(W, ALabelWidth);
}
void TVmGLabelEmptyDate::SetLabelLeft(Integer X) { DlvLayoutOf(this).SetLabelLeft(X); }

// ---- TVmGLabelComBox ------------------------------------------------------------------

TVmGLabelComBox::TVmGLabelComBox(TComponent* AOwner) : TGLabelComBox(AOwner) {}

void TVmGLabelComBox::SetFlat(bool AValue) {
  FFlat = AValue;
  Invalidate();
}

TRect TVmGLabelComBox::FlatButtonRect() const {
  // Keeps two pixels free on the outer sides, the room of the two frames in PaintWindow. A client
  // area of 120 by 21 with a scroll bar width of 17 gives 101, 2, 118, 19.
  Integer w = GetSystemMetrics(SM_CXVSCROLL), right = ClientWidth() - 2;
  if (UseRightToLeftAlignment()) return TRect{2, 2, 2 + w, ClientHeight() - 2};
  return TRect{right - w, 2, right, ClientHeight() - 2};
}

void TVmGLabelComBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_ENTER:
      SetColor(FocusColor());
      FInFocus = true;
      TGLabelComBox::Dispatch(m);
      return;
    case CM_EXIT:
      TGLabelComBox::Dispatch(m);
      FInFocus = false;
      // Goes back to clWindow, not to a remembered colour, so a colour of its own does not outlast
      // the combo's first visit.
      SetColor(clWindow);
      return;
    case CM_MOUSEENTER:
      TGLabelComBox::Dispatch(m);
      FInFocus = true;
      Invalidate();
      return;
    case CM_MOUSELEAVE:
      TGLabelComBox::Dispatch(m);
      // The mouse and the focus share this flag, so leaving with the mouse must ask for the focus;
      // a plain false would unlight a combo that is still focused.
      FInFocus = Focused();
      Invalidate();
      return;
    default: TGLabelComBox::Dispatch(m);
  }
}

void TVmGLabelComBox::PaintWindow(HDC dc) {
  TGLabelComBox::PaintWindow(dc);
  // The base class has painted by now, so what follows lies on top of its drawing. Other bevels
  // keep the base look, and Flat has no effect on them.
  if (BevelKind() != TBevelKind::bkFlat) return;
  TOwned<TCanvas> c = MakeOwned<TCanvas>();
  c->SetHandle(dc);
  TRect button = FlatButtonRect();
  if (FFlat) {
    c->Brush()->SetColor(Color());
    // Two one-pixel frames in the control's own colour, one inside the other, cover the border.
    c->FrameRect(ClientRect());
    c->FrameRect(TRect{1, 1, ClientWidth() - 1, ClientHeight() - 1});
  }
  // A read-only combo gets background in place of the button and shows no arrow.
  if (ReadOnly()) {
    c->Brush()->SetColor(Color());
    c->FillRect(button);
  } else {
    bool lit = FInFocus || Focused();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(button);
    TRect edge = button;
    if (lit) c->DrawEdge(edge, DroppedDown() ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    // The arrow: a small triangle pointing down, moved a pixel while
    // pressed.
    Integer shift = lit && DroppedDown() ? 1 : 0;
    Integer cx = (button.Left + button.Right) / 2 + shift, cy = (button.Top + button.Bottom) / 2 + shift;
    c->Pen()->SetColor(Enabled() ? clBlack : clGrayText);
    // LineTo leaves out its end pixel, so the four rows are 7, 5, 3 and 1 pixels wide: row 0 runs
    // from cx - 3 to cx + 3, row 3 is cx alone.
    for (Integer i = 0; i < 4; ++i) {
      c->MoveTo(cx - 3 + i, cy - 1 + i);
      c->LineTo(cx + 4 - i, cy - 1 + i);
    }
  }
  // The device context belongs to the caller, so it is taken off the canvas before the canvas is
  // freed.
  c->SetHandle(nullptr);
}

HRESULT TVmGLabelComBox::QueryInterface(const TGUID& iid, void** obj) { return DlvQueryInterface(this, iid, obj); }
String TVmGLabelComBox::GetLabelCaption() { return GetCaptionNoHotKey(DlvLabelText(EditLabel())); }
Integer TVmGLabelComBox::GetLabelLeft() { return EditLabel()->Left(); }
Integer TVmGLabelComBox::GetLabelWidth() { return EditLabel()->Width(); }
Integer TVmGLabelComBox::GetWidthWithLabel() { return DlvLayoutOf(this).WidthWithLabel(); }
bool TVmGLabelComBox::GetCaptionHasHotKey() { return CheckCaptionHasHotKey(DlvLabelText(EditLabel())); }
void TVmGLabelComBox::SetWidthWithLabel(Integer W, Integer ALabelWidth) {
  DlvLayoutOf(this).SetWidthWithLabel(W, ALabelWidth);
}
void TVmGLabelComBox::SetLabelLeft(Integer X) { DlvLayoutOf(this).SetLabelLeft(X); }

void RkDlvBasicComInitialize() {
  RegisterMetaClass<TVmGLabelBtnEdit, TGLabelBtnEdit>("TVmGLabelBtnEdit");
  RegisterMetaClass<TVmGLabelEdit, TVmGLabelBtnEdit>("TVmGLabelEdit");
  RegisterMetaClass<TVmGLabelEmptyDate, TGLabelEmptyDate>("TVmGLabelEmptyDate");
  RegisterMetaClass<TVmGLabelComBox, TGLabelComBox>("TVmGLabelComBox");
  RegisterMetaClass<TVmGRkBitbtn, TGRkBitbtn>("TVmGRkBitbtn");
  RegisterMetaClass<TVmGRkLabelLabel, TRKLabelLabel>("TVmGRkLabelLabel");
}
