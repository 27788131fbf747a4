/*
 * Implements a push button that paints itself with a glyph, a caption and an optional background.
 * Trk0BitBtn takes the draw message in Dispatch, and DrawItem paints the frame and passes the rest
 * to TrkButtonGlyph::Draw, which computes the layout and draws glyph and text. The glyph's image
 * for a button state is made on first use and kept in a TrkGlyphList, shared by glyphs of equal
 * image size through one global cache. A change of glyph gives these images back and, through
 * OnChange, repaints the button. rkButtonsFinalize frees the shared bitmaps at the end.
 */
#include "bizcontrols/rkButtons.h"

#include <algorithm>

#include "platform/ui/Forms.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Windows.h"

namespace {

// DrawFrameControl's flag that shrinks the rectangle to the face.
constexpr uint32_t DFCS_ADJUSTRECT = 0x2000;

// Indexed by the kind's ordinal, like kKindModalResult and gBitBtnGlyphs. A new kind needs an
// entry in both tables, and the size 11 changed here, there and in GetBitBtnGlyph.
constexpr const char* kKindResource[11] = {nullptr,   "BBOK",     "BBCANCEL", "BBHELP",   "BBYES", "BBNO",
                                           "BBCLOSE", "BBABORT",  "BBRETRY",  "BBIGNORE", "BBALL"};
// The entries beside BBHELP and BBCLOSE are mrNone because Click carries out those two kinds
// itself.
constexpr TModalResult kKindModalResult[11] = {mrNone,  mrOk,    mrCancel, mrNone,   mrYes, mrNo,
                                               mrNone,  mrAbort, mrRetry,  mrIgnore, mrAll};

// Filled on first request by GetBitBtnGlyph and owned here until rkButtonsFinalize, so callers
// must not free what they get.
constinit TBitmap* gBitBtnGlyphs[11] = {};
constinit TrkGlyphCache* gGlyphCache = nullptr;
// Counts the living TrkButtonGlyph objects; the global cache is freed only once this is 0.
constinit Integer gGlyphObjects = 0;

// Probes one pixel: clNone is taken to mean that the canvas has no readable pixels, and the
// per-pixel recolouring is then skipped. The height is tested first so that an empty bitmap is not
// probed.
bool IsRaster(TBitmap* b) { return b->Height() > 0 && b->Canvas()->Pixel(0, 0) != clNone; }

}  // namespace

// There is no range check: the kind must be one of the table's 11 entries.
TModalResult BitBtnModalResult(TBitBtnKind kind) { return kKindModalResult[size_t(kind)]; }

TBitmap* GetBitBtnGlyph(TBitBtnKind kind) {
  size_t k = size_t(kind);
  if (k == 0 || k >= 11) return nullptr;
  if (!gBitBtnGlyphs[k]) {
    // Held by TOwned until the load is done. If loading throws, the bitmap is freed and the slot
    // stays null, so the next call tries again.
    TOwned<TBitmap> b = MakeOwned<TBitmap>();
    LoadBitmapFromResourceName(b.get(), kKindResource[k]);
    gBitBtnGlyphs[k] = b.release();
  }
  return gBitBtnGlyphs[k];
}

TrkGlyphCache* rkGlyphCache() { return gGlyphCache; }

// ---- TrkGlyphList ------------------------------------------------------------

TrkGlyphList::TrkGlyphList(Integer AWidth, Integer AHeight) : TImageList(nullptr) {
  SetWidth(AWidth);
  SetHeight(AHeight);
}

Integer TrkGlyphList::AllocateIndex() {
  auto free = std::find(FUsed.begin(), FUsed.end(), false);
  // Taken before push_back, which may invalidate the iterator. When no slot is free, this equals
  // the old size and so is the index of the element about to be added.
  Integer index = Integer(free - FUsed.begin());
  if (free == FUsed.end()) FUsed.push_back(true);
  else *free = true;
  // The image list itself grows only when the index lies past its end. With slots used, free,
  // used, index 1 is taken again and nothing is added.
  if (index >= TImageList::Count()) ReplaceMasked(TImageList::Count(), nullptr, clNone);
  return index;
}

Integer TrkGlyphList::AddMasked(TBitmap* image, TColor maskColor) {
  Integer index = AllocateIndex();
  ReplaceMasked(index, image, maskColor);
  ++FCount;
  return index;
}

// Only marks the slot as free; the picture stays until AddMasked overwrites it, and the other
// indexes keep their meaning for the glyphs that hold them. An index that is out of range or
// already free is ignored, so FCount cannot drop twice for one image.
void TrkGlyphList::Delete(Integer index) {
  if (index < 0 || index >= Integer(FUsed.size()) || !FUsed[size_t(index)]) return;
  FUsed[size_t(index)] = false;
  --FCount;
}

// ---- TrkGlyphCache -----------------------------------------------------------

void TrkGlyphCache::BeforeDestruction() {
  // Frees the lists whether or not images are in use. Both places that free the cache therefore
  // first check that no TrkButtonGlyph is left.
  for (TrkGlyphList* l : FGlyphLists) l->Free();
  FGlyphLists.clear();
  TObject::BeforeDestruction();
}

// Returns the newest list of exactly this image size, or a new one that the cache owns. Nothing
// records the borrower: what keeps the list alive is an image added to it, which CreateButtonGlyph
// does right afterwards.
TrkGlyphList* TrkGlyphCache::GetList(Integer AWidth, Integer AHeight) {
  for (auto it = FGlyphLists.rbegin(); it != FGlyphLists.rend(); ++it)
    if ((*it)->Width() == AWidth && (*it)->Height() == AHeight) return *it;
  TrkGlyphList* list = Create<TrkGlyphList>(AWidth, AHeight);
  FGlyphLists.push_back(list);
  return list;
}

void TrkGlyphCache::ReturnList(TrkGlyphList* AList) {
  // A list with images left is still used by another glyph of the same size and stays. Otherwise
  // it is freed below, and the caller's pointer must not be used again.
  if (!AList || AList->Count() != 0) return;
  auto it = std::find(FGlyphLists.begin(), FGlyphLists.end(), AList);
  if (it != FGlyphLists.end()) FGlyphLists.erase(it);
  AList->Free();
}

// ---- TrkButtonGlyph ----------------------------------------------------------

TrkButtonGlyph::TrkButtonGlyph() : FOriginal(MakeOwned<TBitmap>()) {
  if (!gGlyphCache) gGlyphCache = Create<TrkGlyphCache>();
  ++gGlyphObjects;
}

void TrkButtonGlyph::BeforeDestruction() {
  // Must come before the test below: it gives back this glyph's images and perhaps its list, which
  // is what can make the cache empty.
  Invalidate();
  if (--gGlyphObjects == 0 && gGlyphCache && gGlyphCache->Empty()) {
    gGlyphCache->Free();
    gGlyphCache = nullptr;
  }
  TObject::BeforeDestruction();
}

// Forgets the images made so far; CreateButtonGlyph builds them again when they are next needed.
// The indexes are released before the list is returned, because ReturnList keeps a list that still
// counts images. The list pointer is cleared even if the list lives on, since the next images may
// have another size.
void TrkButtonGlyph::Invalidate() {
  for (Integer& index : FIndexs) {
    if (index != -1 && FGlyphList) FGlyphList->Delete(index);
    index = -1;
  }
  if (FGlyphList && gGlyphCache) gGlyphCache->ReturnList(FGlyphList);
  FGlyphList = nullptr;
}

// Runs after the bitmap or the image count has changed: rereads the transparent colour, drops the
// images made from the old state, then tells the owner.
void TrkButtonGlyph::GlyphChanged() {
  if (FOriginal->Height() > 0) FTransparentColor = FOriginal->TransparentColor();
  Invalidate();
  if (OnChange) OnChange(this);
}

void TrkButtonGlyph::SetGlyph(TBitmap* AValue) {
  Invalidate();
  if (AValue) FOriginal->Assign(AValue);
  else FOriginal->SetSize(0, 0);
  if (FOriginal->Height() > 0) {
    FTransparentColor = FOriginal->TransparentColor();
    // Guesses the number of square images: 36 x 18 gives 2 and 16 x 16 gives 1, while 80 x 16
    // would give 5 and is taken as a single wide image. If the width is no multiple of the height,
    // the count stays as it was.
    if (FOriginal->Width() % FOriginal->Height() == 0) {
      Integer glyphs = FOriginal->Width() / FOriginal->Height();
      if (glyphs > 4) glyphs = 1;
      // Calls GlyphChanged itself if the count differs, so OnChange can fire twice in one
      // SetGlyph.
      SetNumGlyphs(glyphs);
    }
  }
  GlyphChanged();
}

void TrkButtonGlyph::SetNumGlyphs(Integer AValue) {
  // 7 becomes 4, while -2 becomes 0 and is then ignored. Zero must not be stored, because the
  // bitmap's width is divided by FNumGlyphs.
  AValue = std::clamp(AValue, 0, 4);
  if (AValue != FNumGlyphs && AValue > 0) {
    Invalidate();
    FNumGlyphs = AValue;
    GlyphChanged();
  }
}

// Returns the list index of the state's image, making it on the first call, or -1 for an empty
// glyph.
Integer TrkButtonGlyph::CreateButtonGlyph(TButtonState AState) {
  // With fewer than three images there is none for the pressed state, so it shares the slot and
  // the picture of bsUp.
  if (AState == TButtonState::bsDown && FNumGlyphs < 3) AState = TButtonState::bsUp;
  // A reference into FIndexs: assigning result below is what remembers the image for later calls
  // and for Invalidate.
  Integer& result = FIndexs[size_t(AState)];
  if (result != -1) return result;
  if (FOriginal->Width() == 0 || FOriginal->Height() == 0) return -1;
  Integer w = FOriginal->Width() / FNumGlyphs, h = FOriginal->Height();
  if (!FGlyphList) {
    if (!gGlyphCache) gGlyphCache = Create<TrkGlyphCache>();
    FGlyphList = gGlyphCache->GetList(w, h);
  }
  TOwned<TBitmap> tmp = MakeOwned<TBitmap>();
  tmp->SetSize(w, h);
  TRect image{0, 0, w, h};
  TColor face = ColorToRGB(clBtnFace), shadow = ColorToRGB(clBtnShadow), highlight = ColorToRGB(clBtnHighlight);
  switch (AState) {
    case TButtonState::bsUp:
    case TButtonState::bsDown:
    case TButtonState::bsExclusive: {
      Integer i = Integer(AState);
      // The state's ordinal chooses the image; a bitmap without one for this state shows its
      // first.
      if (i >= FNumGlyphs) i = 0;
      tmp->Canvas()->CopyRect(image, FOriginal->Canvas(), TRect{i * w, 0, i * w + w, h});
      result = FGlyphList->AddMasked(tmp.get(), FTransparentColor);
      break;
    }
    case TButtonState::bsDisabled: {
      TCanvas* c = tmp->Canvas();
      if (FNumGlyphs > 1) {
        // The second image, its white, grey and ground in the button's
        // colours.
        c->CopyRect(image, FOriginal->Canvas(), TRect{w, 0, 2 * w, h});
        if (IsRaster(tmp.get()))
          for (Integer y = 0; y < h; ++y)
            for (Integer x = 0; x < w; ++x) {
              // Read once before it is compared, so a pixel just recoloured is not matched again
              // by a later test. White and 0x808080 are the exact colours TPainter uses for a
              // disabled image.
              TColor p = c->Pixel(x, y);
              if (p == clWhite) c->SetPixel(x, y, highlight);
              else if (p == TColor(0x808080)) c->SetPixel(x, y, shadow);
              else if (p == ColorToRGB(FTransparentColor)) c->SetPixel(x, y, face);
            }
      } else {
        // The glyph's shape, once in the highlight offset by (1, 1), once
        // in the shadow, on the button face.
        c->Brush()->SetColor(face);
        c->FillRect(image);
        if (IsRaster(FOriginal.get())) {
          TColor ground = ColorToRGB(FTransparentColor);
          // The highlight goes first, so that the shadow copy at (0, 0) covers it where they
          // overlap. d.X tells the two passes apart, and the bounds test drops what the offset
          // pushes past the right or bottom edge.
          for (TPoint d : {TPoint{1, 1}, TPoint{0, 0}})
            for (Integer y = 0; y < h; ++y)
              for (Integer x = 0; x < w; ++x)
                if (FOriginal->Canvas()->Pixel(x, y) != ground && x + d.X < w && y + d.Y < h)
                  c->SetPixel(x + d.X, y + d.Y, d.X ? highlight : shadow);
        }
      }
      // Masked by the face colour and not by FTransparentColor, because the ground has been turned
      // into the face colour above.
      result = FGlyphList->AddMasked(tmp.get(), face);
      break;
    }
  }
  return result;
}

void TrkButtonGlyph::DrawButtonGlyph(TCanvas* ACanvas, TPoint AGlyphPos, TButtonState AState, bool ATransparent) {
  if (FOriginal->Width() == 0 || FOriginal->Height() == 0) return;
  Integer index = CreateButtonGlyph(AState);
  if (index < 0 || !FGlyphList) return;
  // Lays the button face under the image so that its transparent parts show it. The exclusive
  // state keeps what is already on the canvas.
  if (!ATransparent && AState != TButtonState::bsExclusive) {
    ACanvas->Brush()->SetStyle(TBrushStyle::bsSolid);
    ACanvas->Brush()->SetColor(clBtnFace);
    ACanvas->FillRect(TRect{AGlyphPos.X, AGlyphPos.Y, AGlyphPos.X + FGlyphList->Width(),
                            AGlyphPos.Y + FGlyphList->Height()});
  }
  FGlyphList->Draw(ACanvas, AGlyphPos.X, AGlyphPos.Y, index);
}

// The bounds come by value, so the shifts for the disabled look do not reach the caller. That look
// is the caption in the highlight one pixel down and right, then in the shadow over it. The font
// colour is left changed; DrawItem assigns the button's font anew for each paint.
void TrkButtonGlyph::DrawButtonText(TCanvas* ACanvas, const String& ACaption, TRect ATextBounds, TButtonState AState,
                                    uint32_t ABiDiFlags) {
  ACanvas->Brush()->SetStyle(TBrushStyle::bsClear);
  uint32_t flags = DT_CENTER | DT_VCENTER | ABiDiFlags;
  if (AState == TButtonState::bsDisabled) {
    OffsetRect(ATextBounds, 1, 1);
    ACanvas->Font()->SetColor(clBtnHighlight);
    ACanvas->DrawText(ACaption, ATextBounds, flags);
    OffsetRect(ATextBounds, -1, -1);
    ACanvas->Font()->SetColor(clBtnShadow);
    ACanvas->DrawText(ACaption, ATextBounds, flags);
  } else {
    ACanvas->DrawText(ACaption, ATextBounds, flags);
  }
}

// Places glyph and caption first relative to a client area starting at (0, 0) and moves both to
// canvas coordinates at the end. Across the layout direction both are centred; along it, margin
// and spacing decide, with -1 in either meaning that it is computed here.
void TrkButtonGlyph::CalcButtonLayout(TCanvas* ACanvas, const TRect& AClient, TPoint AOffset,
                                      const String& ACaption, TButtonLayout ALayout, Integer AMargin,
                                      Integer ASpacing, TPoint& AGlyphPos, TRect& ATextBounds,
                                      uint32_t ABiDiFlags) {
  // Right-to-left text mirrors the horizontal layouts; top and bottom are unaffected.
  if (ABiDiFlags & DT_RIGHT) {
    if (ALayout == TButtonLayout::blGlyphLeft) ALayout = TButtonLayout::blGlyphRight;
    else if (ALayout == TButtonLayout::blGlyphRight) ALayout = TButtonLayout::blGlyphLeft;
  }
  TPoint client{AClient.Right - AClient.Left, AClient.Bottom - AClient.Top};
  TPoint glyph = FOriginal->Width() > 0 ? TPoint{FOriginal->Width() / FNumGlyphs, FOriginal->Height()} : TPoint{0, 0};
  TPoint text{0, 0};
  if (!ACaption.empty()) {
    TRect r{0, 0, client.X, 0};
    // DT_CALCRECT draws nothing and sets r to the size the caption needs, so the canvas must
    // already have the right font.
    ACanvas->DrawText(ACaption, r, DT_CALCRECT | ABiDiFlags);
    text = TPoint{r.Right - r.Left, r.Bottom - r.Top};
  }
  ATextBounds = TRect{0, 0, text.X, text.Y};
  bool horizontal = ALayout == TButtonLayout::blGlyphLeft || ALayout == TButtonLayout::blGlyphRight;
  if (horizontal) {
    // The added 1 puts an odd leftover pixel above: a glyph 18 high in a client 25 high gets 4
    // pixels above and 3 below.
    AGlyphPos.Y = (client.Y - glyph.Y + 1) / 2;
    ATextBounds.Top = (client.Y - text.Y + 1) / 2;
  } else {
    AGlyphPos.X = (client.X - glyph.X + 1) / 2;
    ATextBounds.Left = (client.X - text.X + 1) / 2;
  }
  // With only a glyph or only a caption there is nothing to space. This also replaces a spacing of
  // -1, so that a lone item is centred below and not set at a third of the free room.
  if (text.X == 0 || glyph.X == 0) ASpacing = 0;
  Integer clientExtent = horizontal ? client.X : client.Y;
  Integer glyphExtent = horizontal ? glyph.X : glyph.Y;
  Integer textExtent = horizontal ? text.X : text.Y;
  // Take a client 75 wide, a glyph of 18 and a text of 30. With both values -1, the 27 free pixels
  // are split in three: margin 9, spacing 9 and 9 left over. With spacing 4, the total is 52 and
  // the margin (75 - 52 + 1) / 2 = 12.
  if (AMargin == -1) {
    if (ASpacing == -1) {
      Integer total = glyphExtent + textExtent;
      AMargin = (clientExtent - total) / 3;
      ASpacing = AMargin;
    } else {
      Integer total = glyphExtent + ASpacing + textExtent;
      AMargin = (clientExtent - total + 1) / 2;
    }
  } else if (ASpacing == -1) {
    // A fixed margin with free spacing centres the caption in the room behind the glyph: with
    // margin 5, glyph 18 and text 30 in 75, the spacing is 11 and 11 pixels remain after the text.
    ASpacing = (clientExtent - AMargin - glyphExtent - textExtent) / 2;
  }
  switch (ALayout) {
    case TButtonLayout::blGlyphLeft:
      AGlyphPos.X = AMargin;
      ATextBounds.Left = AGlyphPos.X + glyph.X + ASpacing;
      break;
    case TButtonLayout::blGlyphRight:
      // Measured from the far edge, with the caption placed back from the glyph. With client 75,
      // margin 12, glyph 18, spacing 4 and text 30, the glyph starts at 45 and the text at 11.
      AGlyphPos.X = client.X - AMargin - glyph.X;
      ATextBounds.Left = AGlyphPos.X - ASpacing - text.X;
      break;
    case TButtonLayout::blGlyphTop:
      AGlyphPos.Y = AMargin;
      ATextBounds.Top = AGlyphPos.Y + glyph.Y + ASpacing;
      break;
    case TButtonLayout::blGlyphBottom:
      AGlyphPos.Y = client.Y - AMargin - glyph.Y;
      ATextBounds.Top = AGlyphPos.Y - ASpacing - text.Y;
      break;
  }
  AGlyphPos = TPoint{AGlyphPos.X + AClient.Left + AOffset.X, AGlyphPos.Y + AClient.Top + AOffset.Y};
  // Themes are off here: the caption moves with the offset too.
  ATextBounds = TRect{ATextBounds.Left + AClient.Left + AOffset.X, ATextBounds.Top + AClient.Top + AOffset.Y,
                      ATextBounds.Left + text.X + AClient.Left + AOffset.X,
                      ATextBounds.Top + text.Y + AClient.Top + AOffset.Y};
}

// Draws the glyph before the caption, so the text stays on top if a narrow button makes them
// overlap. The returned rectangle is where the caption was placed, in canvas coordinates.
TRect TrkButtonGlyph::Draw(TCanvas* ACanvas, const TRect& AClient, TPoint AOffset, const String& ACaption,
                           TButtonLayout ALayout, Integer AMargin, Integer ASpacing, TButtonState AState,
                           bool ATransparent, uint32_t ABiDiFlags) {
  TPoint glyphPos;
  TRect textBounds;
  CalcButtonLayout(ACanvas, AClient, AOffset, ACaption, ALayout, AMargin, ASpacing, glyphPos, textBounds,
                   ABiDiFlags);
  DrawButtonGlyph(ACanvas, glyphPos, AState, ATransparent);
  DrawButtonText(ACanvas, ACaption, textBounds, AState, ABiDiFlags);
  return textBounds;
}

// ---- TrkBackGroundBmpList ----------------------------------------------------

void TrkBackGroundBmpList::SetItems(TrkBtnState AState, TGraphic* AValue) {
  FGraphics[size_t(AState)] = AValue;
  if (FControl) FControl->Invalidate();
}

// ---- Trk0BitBtn --------------------------------------------------------------

Trk0BitBtn::Trk0BitBtn(TComponent* AOwner) : TButton(AOwner) {
  FGlyph = MakeOwned<TrkButtonGlyph>();
  // Lets a change made directly on the glyph object repaint the button too.
  FGlyph->OnChange = TNotifyEvent(this, &Trk0BitBtn::GlyphChanged);
  FBackGroundBmps = MakeOwned<TrkBackGroundBmpList>(this);
  FCanvas = MakeOwned<TCanvas>();
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csReflector);
  SetControlStyle(style);
  SetDoubleBuffered(true);
}

void Trk0BitBtn::BeforeDestruction() {
  // Unhooked before the base class tears the button down, so that a late glyph change cannot call
  // back into it.
  FGlyph->OnChange = TNotifyEvent();
  TButton::BeforeDestruction();
}

void Trk0BitBtn::GlyphChanged(TObject*) { Invalidate(); }

void Trk0BitBtn::CreateParams(TCreateParams& params) {
  TButton::CreateParams(params);
  // Makes the system ask for the painting and not draw the button itself; the request arrives in
  // Dispatch as CN_DRAWITEM.
  params.Style |= BS_OWNERDRAW;
}

void Trk0BitBtn::CreateWnd() {
  TButton::CreateWnd();
  // Prepares the image for the current state ahead of the first paint. Other states are made when
  // they are first drawn.
  FGlyph->CreateButtonGlyph(Enabled() ? TButtonState::bsUp : TButtonState::bsDisabled);
}

// IsFocused holds the default mark passed in here, not the keyboard focus, which DrawItem reads
// from ODS_FOCUS.
void Trk0BitBtn::SetButtonStyle(bool ADefault) {
  if (ADefault == IsFocused) return;
  IsFocused = ADefault;
  Invalidate();
}

void Trk0BitBtn::SetGlyph(TBitmap* AValue) {
  FGlyph->SetGlyph(AValue);
  // Makes Kind() report bkCustom from now on. SetKind avoids this by setting the picture on FGlyph
  // directly.
  FModifiedGlyph = true;
  Invalidate();
}

void Trk0BitBtn::SetNumGlyphs(Integer AValue) {
  if (AValue > 4) AValue = 4;
  if (AValue != FGlyph->NumGlyphs()) {
    FGlyph->SetNumGlyphs(AValue);
    Invalidate();
  }
}

// Reading the kind can change it: if the default, cancel or modal result settings or the glyph no
// longer match the stored kind, it becomes bkCustom and stays so until SetKind. An OK button whose
// modal result was set to mrNone, for example, reads as bkCustom.
TBitBtnKind Trk0BitBtn::Kind() {
  if (FKind != TBitBtnKind::bkCustom) {
    bool isDefault = FKind == TBitBtnKind::bkOK || FKind == TBitBtnKind::bkYes;
    bool isCancel = FKind == TBitBtnKind::bkCancel || FKind == TBitBtnKind::bkNo;
    if (isDefault != Default() || isCancel != Cancel() || ModalResult() != BitBtnModalResult(FKind) ||
        FModifiedGlyph)
      FKind = TBitBtnKind::bkCustom;
  }
  return FKind;
}

void Trk0BitBtn::SetKind(TBitBtnKind AValue) {
  if (AValue == FKind) return;
  // Choosing bkCustom changes only the kind and keeps the glyph, modal result and flags the button
  // has.
  if (AValue != TBitBtnKind::bkCustom) {
    SetDefault(AValue == TBitBtnKind::bkOK || AValue == TBitBtnKind::bkYes);
    SetCancel(AValue == TBitBtnKind::bkCancel || AValue == TBitBtnKind::bkNo);
    SetModalResult(BitBtnModalResult(AValue));
    FGlyph->SetGlyph(GetBitBtnGlyph(AValue));
    FGlyph->SetNumGlyphs(2);
    FModifiedGlyph = false;
  }
  FKind = AValue;
  Invalidate();
}

void Trk0BitBtn::SetLayout(TButtonLayout AValue) {
  if (AValue == FLayout) return;
  FLayout = AValue;
  Invalidate();
}

void Trk0BitBtn::SetMargin(Integer AValue) {
  // -1 is the lowest value let in, since CalcButtonLayout takes it as the request for an automatic
  // margin.
  if (AValue == FMargin || AValue < -1) return;
  FMargin = AValue;
  Invalidate();
}

void Trk0BitBtn::SetSpacing(Integer AValue) {
  if (AValue == FSpacing) return;
  FSpacing = AValue;
  Invalidate();
}

void Trk0BitBtn::SetStyle(TButtonStyle AValue) {
  if (AValue == FStyle) return;
  FStyle = AValue;
  Invalidate();
}

void Trk0BitBtn::Click() {
  // Uses Kind() and not FKind, so a close button that was given another glyph counts as custom and
  // gets the ordinary click.
  TBitBtnKind kind = Kind();
  if (kind == TBitBtnKind::bkHelp) {
    // Looks for a help context from the button outwards through its parents and uses the first
    // that is not 0. If none has one, the click goes on to TButton::Click.
    for (TControl* c = this; c; c = c->Parent())
      if (c->HelpContext() != 0) {
        ApplicationHelpContext(c->HelpContext());
        return;
      }
  } else if (kind == TBitBtnKind::bkClose) {
    if (TCustomForm* form = GetParentForm(this)) {
      // Returns without TButton::Click; that is reached only when there is no parent form to
      // close.
      form->Close();
      return;
    }
  }
  TButton::Click();
}

// Drawing and measuring are answered here alone, with Result 1. The other messages go to TButton
// first, so that a repaint started here sees the state it has already updated.
void Trk0BitBtn::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_DRAWITEM:
      if (m.LParam) DrawItem(*reinterpret_cast<const TDrawItemStruct*>(m.LParam));
      m.Result = 1;
      return;
    case CN_MEASUREITEM:
      if (auto* mi = reinterpret_cast<TMeasureItemStruct*>(m.LParam)) {
        mi->itemWidth = uint32_t(Width());
        mi->itemHeight = uint32_t(Height());
      }
      m.Result = 1;
      return;
    case CM_MOUSEENTER:
      TButton::Dispatch(m);
      // The flag limits the repaint to the first enter message and tells DrawItem which background
      // to use. At design time the mouse has no effect.
      if (!IsDesigning() && !FMouseInControl) {
        FMouseInControl = true;
        Repaint();
      }
      return;
    case CM_MOUSELEAVE:
      TButton::Dispatch(m);
      if (!IsDesigning() && FMouseInControl) {
        FMouseInControl = false;
        Invalidate();
      }
      return;
    case CM_ENABLEDCHANGED:
    case CM_FONTCHANGED:
      TButton::Dispatch(m);
      Invalidate();
      return;
    default:
      TButton::Dispatch(m);
  }
}

void Trk0BitBtn::DrawItem(const TDrawItemStruct& item) {
  try {
    // The device context is only borrowed from the message for the length of this paint.
    FCanvas->SetHandle(item.hDC);
    FCanvas->Font()->Assign(Font());
    bool pressed = (item.itemState & ODS_SELECTED) != 0;
    bool focused = IsFocused && (item.itemState & ODS_FOCUS) != 0;
    // Disabled wins over pressed, so a button disabled while held down is drawn as disabled.
    TButtonState state = !Enabled() ? TButtonState::bsDisabled : pressed ? TButtonState::bsDown : TButtonState::bsUp;
    TRect client = ClientRect();
    TRect r = client;
    // Themes are off on this platform: the classic frame.
    uint32_t flags = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT;
    if (pressed) flags |= DFCS_PUSHED;
    if (item.itemState & ODS_DISABLED) flags |= DFCS_INACTIVE;
    // The default button gets a one pixel outer frame, and the face moves in by the same pixel to
    // leave it visible.
    if (IsFocused || focused) {
      FCanvas->Pen()->SetColor(clWindowFrame);
      FCanvas->Pen()->SetWidth(1);
      FCanvas->Brush()->SetStyle(TBrushStyle::bsClear);
      FCanvas->Rectangle(r);
      InflateRect(r, -1, -1);
    }
    if (!pressed) {
      // DFCS_ADJUSTRECT makes this call shrink r to the face inside the drawn edges, and r is the
      // area the glyph is laid out in below.
      FCanvas->DrawFrameControl(r, DFC_BUTTON, flags);
    } else {
      FCanvas->Pen()->SetColor(clBtnShadow);
      FCanvas->Pen()->SetWidth(1);
      FCanvas->Brush()->SetStyle(TBrushStyle::bsSolid);
      FCanvas->Brush()->SetColor(clBtnFace);
      FCanvas->Rectangle(r);
      InflateRect(r, -1, -1);
    }
    // For the default button, drops the shrinking done above, so that the contents are laid out in
    // the same area whether it is raised or pressed and move only by the one pixel below.
    if (IsFocused) {
      r = client;
      InflateRect(r, -1, -1);
    }
    FCanvas->Font()->Assign(Font());
    if (pressed) OffsetRect(r, 1, 1);
    TGraphic* background =
        FBackGroundBmps->Items(FMouseInControl ? TrkBtnState::xbsMouseOver : TrkBtnState::xbsNormal);
    // Covers the whole client area, so a background picture goes over the frame just drawn and
    // under glyph and caption.
    if (background && !background->Empty()) background->DrawOn(FCanvas.get(), client);
    // The false asks for a face-coloured ground under the glyph, also on top of a background
    // picture.
    FGlyph->Draw(FCanvas.get(), r, TPoint{0, 0}, Caption(), FLayout, FMargin, FSpacing, state, false, 0);
    if (IsFocused && focused) {
      TRect f = client;
      InflateRect(f, -4, -4);
      FCanvas->Pen()->SetColor(clWindowFrame);
      FCanvas->Brush()->SetStyle(TBrushStyle::bsSolid);
      FCanvas->Brush()->SetColor(clBtnFace);
      FCanvas->DrawFocusRect(f);
    }
  } catch (...) {
    // A failed paint leaves the button as it was drawn so far.
  }
  // Reached after a failed paint too, since the handler above does not rethrow. Without it the
  // canvas would keep a device context that is no longer its to use.
  FCanvas->SetHandle(nullptr);
}

void rkButtonsInitialize() {
  RegisterMetaClass<Trk0BitBtn, TButton>("Trk0BitBtn");
}

void rkButtonsFinalize() {
  // By reference, so that the slot itself becomes null and a later GetBitBtnGlyph would load the
  // picture again and not return a freed one.
  for (TBitmap*& b : gBitBtnGlyphs) {
    if (b) b->Free();
    b = nullptr;
  }
  // While glyph objects remain they may still hold lists of this cache. It is then left alone, and
  // the last TrkButtonGlyph to go frees it.
  if (gGlyphCache && gGlyphObjects == 0) {
    gGlyphCache->Free();
    gGlyphCache = nullptr;
  }
}
