#include "platform/ui/ExtCtrls.h"

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  FWidth = 185;
  FHeight = 41;
  FControlStyle = TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csSetCaption,
                                TControlStyleItem::csOpaque, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csReplicatable};
}

void TCustomPanel::SetBevelOuter(TBevelCut v) {
  FBevelOuter = v;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut v) {
  FBevelInner = v;
  Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment v) {
  FAlignment = v;
  Invalidate();
}

void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  // Each bevel is one pixel: highlight top-left and shadow bottom-right
  // when raised, the other way round when lowered.
  for (TBevelCut cut : {FBevelOuter, FBevelInner}) {
    if (cut == TBevelCut::bvRaised) c->DrawEdge(r, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
    else if (cut == TBevelCut::bvLowered) c->DrawEdge(r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  }
  r = ClientRect();
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  TSize s = c->TextExtent(Caption());
  Integer x = FAlignment == TAlignment::taLeftJustify   ? 0
              : FAlignment == TAlignment::taRightJustify ? r.Width() - s.cx
                                                         : (r.Width() - s.cx) / 2;
  c->TextOut(x, (r.Height() - s.cy) / 2, Caption());
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
}

void ExtCtrlsInitialize() {
  RegisterMetaClass<TCustomPanel, TCustomControl>("TCustomPanel");
  RegisterMetaClass<TPanel, TCustomPanel>("TPanel");
}
