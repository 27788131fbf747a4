/*
 * Draws a rectangle with its own pen and brush, which Paint copies to the canvas.
 */
#include "platform/ui/Shape.h"

TShape::TShape(TComponent* owner) : TGraphicControl(owner), FPen(MakeOwned<TPen>()), FBrush(MakeOwned<TBrush>()) {
  FWidth = 65;
  FHeight = 65;
  FBrush->SetColor(clWhite);
  FControlStyle.Include(TControlStyleItem::csReplicatable);
  // Attached after the first colour is set; from here on a change made directly to the pen or
  // brush repaints the shape.
  FPen->OnChange = TNotifyEvent(this, &TShape::StyleChanged);
  FBrush->OnChange = TNotifyEvent(this, &TShape::StyleChanged);
}

void TShape::SetShape(TShapeType v) {
  if (FShape == v) return;
  FShape = v;
  Invalidate();
}

void TShape::StyleChanged(TObject*) { Invalidate(); }

void TShape::Paint() {
  TCanvas* c = Canvas();
  c->Pen()->Assign(FPen.get());
  c->Brush()->Assign(FBrush.get());
  // Rounded and elliptic figures are drawn as their bounding rectangle:
  // the system's forms use only rectangles.
  Integer w = FWidth, h = FHeight;
  // The square kinds use the shorter side: 65 by 20 draws 20 by 20 at the top left.
  if (FShape == TShapeType::stSquare || FShape == TShapeType::stRoundSquare || FShape == TShapeType::stCircle)
    w = h = std::min(w, h);
  c->Rectangle(TRect{0, 0, w, h});
}

void ShapeInitialize() { RegisterMetaClass<TShape, TGraphicControl>("TShape"); }
