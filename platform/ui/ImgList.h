// Image lists (the original's TImageList): equally sized images drawn by
// index, masked by a transparent colour.
#pragma once

#include <vector>

#include "platform/classes/Component.h"
#include "platform/ui/Graphics.h"

class TCustomImageList : public TComponent {
 public:
  explicit TCustomImageList(TComponent* owner);
  void BeforeDestruction() override;

  Integer Width() const { return FWidth; }
  void SetWidth(Integer v);
  Integer Height() const { return FHeight; }
  void SetHeight(Integer v);
  Integer Count() const { return Integer(FImages.size()); }
  // Pixels of this colour are not drawn when Masked is on.
  bool Masked() const { return FMasked; }
  void SetMasked(bool v) { FMasked = v; }
  TColor BkColor() const { return FBkColor; }
  void SetBkColor(TColor v) { FBkColor = v; }

  // Adds the image (a bitmap wider than Width adds one image per Width
  // pixels); mask is ignored (masks are made from the transparent colour).
  // Answers the index of the first image added.
  Integer Add(TBitmap* image, TBitmap* mask);
  Integer AddMasked(TBitmap* image, TColor maskColor);
  void Delete(Integer index);
  // Puts the first Width x Height pixels of image, masked by maskColor, in
  // place of the image at index (an index at Count appends).
  void ReplaceMasked(Integer index, TBitmap* image, TColor maskColor);
  void Clear();
  // Draws image index at (x, y); a disabled image is drawn greyed.
  void Draw(TCanvas* canvas, Integer x, Integer y, Integer index, bool enabled = true);
  void GetBitmap(Integer index, TBitmap* image);

 private:
  struct TImage {
    TOwned<TBitmap> Bitmap;
    TColor MaskColor;
  };
  Integer FWidth = 16, FHeight = 16;
  bool FMasked = true;
  TColor FBkColor = clNone;
  std::vector<TImage> FImages;
};

class TImageList : public TCustomImageList {
 public:
  using TCustomImageList::TCustomImageList;
};

void ImgListInitialize();
