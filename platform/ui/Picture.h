// TPicture: holds one graphic (a copy of what it is given, owned) and tells
// its owner when it changes. Only bitmaps are held here.
#pragma once

#include "platform/ui/Graphics.h"

class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;
  // nullptr while empty.
  TGraphic* Graphic() const { return FGraphic.get(); }
  // Copies the graphic (nullptr empties the picture).
  void SetGraphic(TGraphic* graphic);
  // The held bitmap, made empty on first use when the picture holds none.
  TBitmap* Bitmap();
  Integer Width() const { return FGraphic ? FGraphic->Width() : 0; }
  Integer Height() const { return FGraphic ? FGraphic->Height() : 0; }
  void Assign(TPersistent* source) override;

  TNotifyEvent OnChange;

 private:
  void Changed();
  TOwned<TBitmap> FGraphic;
};

// Visual styles (themes) of the platform: switched off here, with one fixed
// answer, so every control paints its classic look.
class TThemeServices {
 public:
  bool ThemesEnabled() const { return false; }
  bool ThemesAvailable() const { return false; }
};
inline TThemeServices* ThemeServices() {
  static constinit TThemeServices services;
  return &services;
}
