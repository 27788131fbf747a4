// TShape: a graphic control that draws one figure with its pen and brush
// (the business edits' one-pixel frame lines are rectangles one pixel
// high).
#pragma once

#include "platform/ui/Controls.h"

enum class TShapeType : uint8_t { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TGraphicControl {
 public:
  explicit TShape(TComponent* owner);
  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType v);
  TPen* Pen() const { return FPen.get(); }
  TBrush* Brush() const { return FBrush.get(); }
  void Paint() override;

 private:
  void StyleChanged(TObject* sender);

  TShapeType FShape = TShapeType::stRectangle;
  TOwned<TPen> FPen;
  TOwned<TBrush> FBrush;
};

void ShapeInitialize();
