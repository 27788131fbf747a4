/*
 * Keeps a private bitmap copy of the graphic it is given: Assign routes a null source, another
 * picture or a graphic to SetGraphic, which copies and then raises OnChange.
 */
#include "platform/ui/Picture.h"

#include "platform/rtl/SysUtils.h"

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(TGraphic* graphic) {
  if (!graphic) {
    FGraphic.reset();
  } else {
    auto* bitmap = dynamic_cast<TBitmap*>(graphic);
    if (!bitmap) throw EConvertError("Unsupported graphic format");
    // Given its own bitmap, the picture skips the copy but still reports a change.
    if (bitmap != FGraphic.get()) {
      TOwned<TBitmap> copy = MakeOwned<TBitmap>();
      copy->Assign(bitmap);
      FGraphic = std::move(copy);
    }
  }
  Changed();
}

TBitmap* TPicture::Bitmap() {
  if (!FGraphic) FGraphic = MakeOwned<TBitmap>();
  return FGraphic.get();
}

void TPicture::Assign(TPersistent* source) {
  if (!source) return SetGraphic(nullptr);
  if (auto* p = dynamic_cast<TPicture*>(source)) return SetGraphic(p->Graphic());
  if (auto* g = dynamic_cast<TGraphic*>(source)) return SetGraphic(g);
  TPersistent::Assign(source);
}

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}
