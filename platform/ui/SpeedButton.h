// TSpeedButton: a graphic button (no window, never takes the focus) that
// shows a glyph, or its caption when it has none, and clicks when the left
// button goes up over it after going down on it. It is drawn pressed while
// the button is held over it; a disabled one takes no input and draws its
// caption grey.
#pragma once

#include "platform/ui/Controls.h"

class TSpeedButton : public TGraphicControl {
 public:
  explicit TSpeedButton(TComponent* owner);
  // The picture shown centred on the button (owned; empty: the caption).
  TBitmap* Glyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* v);
  bool Flat() const { return FFlat; }
  void SetFlat(bool v);
  // Drawn pressed now.
  bool Pressed() const { return FPressed; }
  void Paint() override;
  void Dispatch(TMessage& message) override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;

 private:
  TOwned<TBitmap> FGlyph;
  bool FFlat = false;
  bool FPressed = false;
};

void SpeedButtonInitialize();
