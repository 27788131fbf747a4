/*
 * Draws a push button straight onto its parent's surface and keeps the pressed state that the
 * drawing depends on. Mouse handlers change that state, ask for a repaint and then hand the event
 * to the base class. Paint shows either the glyph or the caption.
 */
#include "platform/ui/SpeedButton.h"

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), FGlyph(MakeOwned<TBitmap>()) {
  FWidth = 23;
  FHeight = 22;
  FControlStyle = TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csClickEvents,
                                TControlStyleItem::csDoubleClicks, TControlStyleItem::csOpaque};
}

void TSpeedButton::SetGlyph(TBitmap* v) {
  // A null glyph empties the owned bitmap, which brings the caption back.
  if (v) FGlyph->Assign(v);
  else FGlyph->SetSize(0, 0);
  Invalidate();
}

void TSpeedButton::SetFlat(bool v) {
  FFlat = v;
  Invalidate();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (button == TMouseButton::mbLeft && Enabled()) {
    FPressed = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  // Tests FPressed and not Enabled, so a button disabled while held down still comes up on
  // release.
  if (button == TMouseButton::mbLeft && FPressed) {
    FPressed = false;
    Invalidate();
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TSpeedButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
      Invalidate();
      TGraphicControl::Dispatch(m);
      return;
    default:
      TGraphicControl::Dispatch(m);
  }
}

void TSpeedButton::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(r);
  if (!FFlat) {
    TRect e = r;
    c->DrawEdge(e, FPressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  }
  // A pressed button moves its picture or caption one pixel right and down.
  Integer shift = FPressed ? 1 : 0;
  if (!FGlyph->Empty()) {
    // In a 23 by 22 button a 16 by 16 glyph lands at (3, 3), pressed at (4, 4).
    Integer x = (r.Width() - FGlyph->Width()) / 2 + shift, y = (r.Height() - FGlyph->Height()) / 2 + shift;
    // Glyphs stand on a background colour of their own, read from their
    // bottom-left pixel, that the button's face shows through.
    const Integer w = FGlyph->Width(), h = FGlyph->Height();
    c->CopyTransparent(TRect{x, y, x + w, y + h}, FGlyph->Canvas(), TRect{0, 0, w, h}, FGlyph->TransparentColor());
    return;
  }
  c->Font()->Assign(Font());
  if (!Enabled()) c->Font()->SetColor(clGrayText);
  // A clear brush keeps the text from painting a background over the face; it is set back to solid
  // afterwards for the next user of the canvas.
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  TRect t{r.Left + shift, r.Top + shift, r.Right + shift, r.Bottom + shift};
  c->DrawText(Caption(), t, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
}

void SpeedButtonInitialize() { RegisterMetaClass<TSpeedButton, TGraphicControl>("TSpeedButton"); }
