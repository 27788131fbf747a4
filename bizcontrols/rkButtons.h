// rkButtons: the owner-drawn push button with a glyph that every button of
// the framework derives from (Trk0BitBtn), its glyph with the per-state
// images (TrkButtonGlyph), the image lists those images live in, shared by
// every glyph of one size (TrkGlyphList), the one cache of those lists per
// process (TrkGlyphCache) and the standard glyphs of the button kinds
// (library bitmaps "BBOK" .. "BBALL", loaded once).
//
// Drawing: the button's window is owner-drawn (BS_OWNERDRAW); its parent
// reflects each draw request back as CN_DRAWITEM, where the button paints
// its frame, its background picture (hovered or normal), glyph and caption
// on the request's device. Themes are off on this platform, so the classic
// frame is always drawn. Double buffering is on: a paint reaches the screen
// in one copy.
#pragma once

#include <vector>

#include "platform/ui/CommCtrl.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"

enum class TButtonStyle : uint8_t { bsAutoDetect, bsWin31, bsNew };
enum class TBitBtnKind : uint8_t { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
enum class TButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum class TButtonState : uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };
enum class TrkBtnState : uint8_t { xbsNormal, xbsMouseOver };

// The modal result each kind sets.
TModalResult BitBtnModalResult(TBitBtnKind kind);
// The kind's standard glyph (nullptr for bkCustom), loaded on first use
// and kept until the unit is finalised.
TBitmap* GetBitBtnGlyph(TBitBtnKind kind);

// An image list whose slots are handed out and given back: a freed slot is
// taken by the next image added.
class TrkGlyphList : public TImageList {
 public:
  TrkGlyphList(Integer AWidth, Integer AHeight);
  // The lowest free slot, appending an empty image when none is free.
  Integer AllocateIndex();
  // A slot holding the image masked by the colour.
  Integer AddMasked(TBitmap* image, TColor maskColor);
  // Frees a used slot (its image stays until the slot is reused).
  void Delete(Integer index);
  // Slots in use.
  Integer Count() const { return FCount; }
  // Slots made (used or free).
  Integer Capacity() const { return TImageList::Count(); }

 private:
  std::vector<bool> FUsed;
  Integer FCount = 0;
};

class TrkGlyphCache : public TObject {
 public:
  void BeforeDestruction() override;
  // The list of that image size, searched from the last made; made and
  // appended when there is none.
  TrkGlyphList* GetList(Integer AWidth, Integer AHeight);
  // Frees and removes the list when no image of it is in use.
  void ReturnList(TrkGlyphList* AList);
  bool Empty() const { return FGlyphLists.empty(); }
  Integer ListCount() const { return Integer(FGlyphLists.size()); }

 private:
  std::vector<TrkGlyphList*> FGlyphLists;  // owned
};

// The process's cache (nullptr while no glyph object exists).
TrkGlyphCache* rkGlyphCache();

class TrkButtonGlyph : public TObject {
 public:
  TrkButtonGlyph();
  void BeforeDestruction() override;

  TBitmap* Glyph() const { return FOriginal.get(); }
  // Copies the bitmap; its transparent colour and (when its width is a
  // multiple of its height) its image count follow.
  void SetGlyph(TBitmap* AValue);
  Integer NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(Integer AValue);
  TColor TransparentColor() const { return FTransparentColor; }
  // The image index built for a state (-1: not built).
  Integer StateIndex(TButtonState AState) const { return FIndexs[size_t(AState)]; }
  TrkGlyphList* GlyphList() const { return FGlyphList; }
  // The state's image in the shared list, built when missing; -1 without a
  // glyph.
  Integer CreateButtonGlyph(TButtonState AState);
  // Lays out, draws glyph and caption; answers the caption's rectangle.
  TRect Draw(TCanvas* ACanvas, const TRect& AClient, TPoint AOffset, const String& ACaption, TButtonLayout ALayout,
             Integer AMargin, Integer ASpacing, TButtonState AState, bool ATransparent, uint32_t ABiDiFlags);
  // The layout alone: where the glyph and the caption go.
  void CalcButtonLayout(TCanvas* ACanvas, const TRect& AClient, TPoint AOffset, const String& ACaption,
                        TButtonLayout ALayout, Integer AMargin, Integer ASpacing, TPoint& AGlyphPos,
                        TRect& ATextBounds, uint32_t ABiDiFlags);

  TNotifyEvent OnChange;

 private:
  void GlyphChanged();
  void Invalidate();
  void DrawButtonGlyph(TCanvas* ACanvas, TPoint AGlyphPos, TButtonState AState, bool ATransparent);
  void DrawButtonText(TCanvas* ACanvas, const String& ACaption, TRect ATextBounds, TButtonState AState,
                      uint32_t ABiDiFlags);

  TOwned<TBitmap> FOriginal;
  TrkGlyphList* FGlyphList = nullptr;
  Integer FIndexs[4] = {-1, -1, -1, -1};
  TColor FTransparentColor = 0x008080;
  Integer FNumGlyphs = 1;
};

class Trk0BitBtn;

// The button's background pictures by state; not owned: whoever sets them
// keeps them.
class TrkBackGroundBmpList : public TObject {
 public:
  explicit TrkBackGroundBmpList(Trk0BitBtn* AControl) : FControl(AControl) {}
  TGraphic* Items(TrkBtnState AState) const { return FGraphics[size_t(AState)]; }
  void SetItems(TrkBtnState AState, TGraphic* AValue);

 private:
  Trk0BitBtn* FControl;
  TGraphic* FGraphics[2] = {nullptr, nullptr};
};

class Trk0BitBtn : public TButton {
 public:
  explicit Trk0BitBtn(TComponent* AOwner);
  void BeforeDestruction() override;

  TrkBackGroundBmpList* BackGroundBmps() const { return FBackGroundBmps.get(); }
  TBitmap* Glyph() const { return FGlyph->Glyph(); }
  void SetGlyph(TBitmap* AValue);
  Integer NumGlyphs() const { return FGlyph->NumGlyphs(); }
  void SetNumGlyphs(Integer AValue);
  TBitBtnKind Kind();
  void SetKind(TBitBtnKind AValue);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout AValue);
  Integer Margin() const { return FMargin; }
  void SetMargin(Integer AValue);
  Integer Spacing() const { return FSpacing; }
  void SetSpacing(Integer AValue);
  TButtonStyle Style() const { return FStyle; }
  void SetStyle(TButtonStyle AValue);
  // Whether Cancel, Default and ModalResult go into a form file (only while
  // the kind reads custom).
  bool IsCustom() { return Kind() == TBitBtnKind::bkCustom; }
  bool MouseInControl() const { return FMouseInControl; }
  bool IsFocusedStyle() const { return IsFocused; }
  TrkButtonGlyph* ButtonGlyph() const { return FGlyph.get(); }

  void Click() override;
  void Dispatch(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void SetButtonStyle(bool ADefault) override;
  void DrawItem(const TDrawItemStruct& ADrawItemStruct);

 private:
  void GlyphChanged(TObject* Sender);

  TOwned<TrkBackGroundBmpList> FBackGroundBmps;
  TOwned<TCanvas> FCanvas;
  TOwned<TrkButtonGlyph> FGlyph;
  TButtonStyle FStyle = TButtonStyle::bsAutoDetect;
  TBitBtnKind FKind = TBitBtnKind::bkCustom;
  TButtonLayout FLayout = TButtonLayout::blGlyphLeft;
  Integer FSpacing = 4;
  Integer FMargin = -1;
  bool IsFocused = false;
  bool FModifiedGlyph = false;
  bool FMouseInControl = false;
};

void rkButtonsInitialize();
void rkButtonsFinalize();
