/*
 * Keeps equally sized bitmaps, each paired with the colour that drawing leaves out while masking
 * is on. Added images are redrawn into bitmaps of the list's own, cut to the current Width and
 * Height. A real change of either size empties the list, so the size has to be set before anything
 * is added. An index is a place in the vector: deleting one image moves the later ones down by
 * one.
 */
#include "platform/ui/ImgList.h"

#include <algorithm>

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

void TCustomImageList::BeforeDestruction() {
  Clear();
  TComponent::BeforeDestruction();
}

// The stored bitmaps have the old size, so they are dropped. Zero and negative widths are ignored,
// which also keeps the division in AddMasked away from zero.
void TCustomImageList::SetWidth(Integer v) {
  if (v == FWidth || v <= 0) return;
  Clear();
  FWidth = v;
}

void TCustomImageList::SetHeight(Integer v) {
  if (v == FHeight || v <= 0) return;
  Clear();
  FHeight = v;
}

Integer TCustomImageList::Add(TBitmap* image, TBitmap*) {
  return AddMasked(image, image ? image->TransparentColor() : clNone);
}

Integer TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
  if (!image || image->Empty()) return -1;
  Integer first = Count();
  // Counts whole pieces: with FWidth 16, a 40-pixel image gives 2 and its last 8 pixels are
  // dropped, while a 10-pixel one still gives 1.
  Integer pieces = std::max(image->Width() / FWidth, 1);
  for (Integer k = 0; k < pieces; ++k) {
    TOwned<TBitmap> b = MakeOwned<TBitmap>();
    b->SetSize(FWidth, FHeight);
    b->Canvas()->CopyRect(TRect{0, 0, FWidth, FHeight}, image->Canvas(),
                          TRect{k * FWidth, 0, k * FWidth + FWidth, FHeight});
    FImages.push_back(TImage{std::move(b), maskColor});
  }
  return first;
}

void TCustomImageList::Delete(Integer index) {
  if (index < 0 || index >= Count()) throw EInvalidOperation("Invalid ImageList Index");
  FImages.erase(FImages.begin() + index);
}

void TCustomImageList::Clear() { FImages.clear(); }

void TCustomImageList::ReplaceMasked(Integer index, TBitmap* image, TColor maskColor) {
  // Count itself is accepted here, unlike in Delete, because it appends.
  if (index < 0 || index > Count()) throw EInvalidOperation("Invalid ImageList Index");
  TOwned<TBitmap> b = MakeOwned<TBitmap>();
  b->SetSize(FWidth, FHeight);
  if (image) b->Canvas()->CopyRect(TRect{0, 0, FWidth, FHeight}, image->Canvas(), TRect{0, 0, FWidth, FHeight});
  if (index == Count()) FImages.push_back(TImage{std::move(b), maskColor});
  else FImages[size_t(index)] = TImage{std::move(b), maskColor};
}

void TCustomImageList::Draw(TCanvas* canvas, Integer x, Integer y, Integer index, bool enabled) {
  // A bad index draws nothing, where Delete and ReplaceMasked throw.
  if (!canvas || index < 0 || index >= Count()) return;
  const TImage& img = FImages[size_t(index)];
  TRect dest{x, y, x + FWidth, y + FHeight};
  TRect all{0, 0, FWidth, FHeight};
  if (!enabled) {
    // Greyed: the image's shape in the shadow colour.
    Integer saved = canvas->Handle()->SaveState();
    canvas->CopyTransparent(dest, img.Bitmap->Canvas(), all, FMasked ? img.MaskColor : clNone);
    canvas->Handle()->RestoreState(saved);
    return;
  }
  if (FMasked) canvas->CopyTransparent(dest, img.Bitmap->Canvas(), all, img.MaskColor);
  else canvas->CopyRect(dest, img.Bitmap->Canvas(), all);
}

void TCustomImageList::GetBitmap(Integer index, TBitmap* image) {
  if (!image || index < 0 || index >= Count()) return;
  image->Assign(FImages[size_t(index)].Bitmap.get());
}

void ImgListInitialize() {
  RegisterMetaClass<TCustomImageList, TComponent>("TCustomImageList");
  RegisterMetaClass<TImageList, TCustomImageList>("TImageList");
}
