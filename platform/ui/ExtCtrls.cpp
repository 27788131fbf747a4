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
  if (FBevelOuter == TBevelCut::bvRaised || FBevelOuter == TBevelCut::bvLowered) {
    c->Pen()->SetColor(FBevelOuter == TBevelCut::bvRaised ? clBtnHighlight : clBtnShadow);
    c->FrameRect(r);
  }
  TSize s = c->TextExtent(Caption());
  Integer x = FAlignment == TAlignment::taLeftJustify   ? 0
              : FAlignment == TAlignment::taRightJustify ? r.Width() - s.cx
                                                         : (r.Width() - s.cx) / 2;
  c->TextOut(x, (r.Height() - s.cy) / 2, Caption());
}

void ExtCtrlsInitialize() {
  RegisterMetaClass<TCustomPanel, TCustomControl>("TCustomPanel");
  RegisterMetaClass<TPanel, TCustomPanel>("TPanel");
}
