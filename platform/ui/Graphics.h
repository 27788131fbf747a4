// Colours, fonts, pens, brushes, the canvas, bitmaps.
//
// TColor is the original's BGR integer ($00BBGGRR); system colours
// (clBtnFace ...) carry the high bit and resolve through one fixed palette
// (the classic Windows scheme), so colours are the same in tests and in
// pictures.
//
// TCanvas is both the original's canvas (pen, brush, font, drawing calls)
// and its device context (HDC is a TCanvas*): a device has an origin (the
// offset of its coordinates on its surface), a clip region and, in raster
// mode, a pixel surface. A canvas bound to a device with SetHandle draws
// there with its own pen, brush and font. Every canvas keeps a recording
// backend: the list of what was last drawn on it (the latest calls, not
// every frame since the start), where and in which colours, in its own
// coordinates (tests read it); calls wholly outside the clip region are not
// recorded, as they draw nothing. In raster mode (Raster.h) the
// device's surface gets the pixels.
// Text metrics come from one provider (TextMetricsOf), a small table per
// face and size:
//   - "宋体", "新宋体" and any unknown face: every byte is half the font's
//     pixel height wide (9 pt = 12 px high, 6 px per byte);
//   - "MS Sans Serif": a proportional table for printable ASCII, 6 px per
//     byte otherwise; 8 pt is 13 px high.
// Pixel heights are points * 96 / 72, rounded.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/rtl/Set.h"

using TColor = int32_t;

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clLtGray = 0xC0C0C0, clDkGray = 0x808080, clCream = 0xF0FBFF, clMoneyGreen = 0xC0DCC0,
                 clSkyBlue = 0xF0CAA6;
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clSystemColor = TColor(0x80000000u);
constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1,
                 clActiveCaption = clSystemColor | 2, clInactiveCaption = clSystemColor | 3,
                 clMenu = clSystemColor | 4, clWindow = clSystemColor | 5, clWindowFrame = clSystemColor | 6,
                 clMenuText = clSystemColor | 7, clWindowText = clSystemColor | 8,
                 clCaptionText = clSystemColor | 9, clActiveBorder = clSystemColor | 10,
                 clInactiveBorder = clSystemColor | 11, clAppWorkSpace = clSystemColor | 12,
                 clHighlight = clSystemColor | 13, clHighlightText = clSystemColor | 14,
                 clBtnFace = clSystemColor | 15, clBtnShadow = clSystemColor | 16, clGrayText = clSystemColor | 17,
                 clBtnText = clSystemColor | 18, clInactiveCaptionText = clSystemColor | 19,
                 clBtnHighlight = clSystemColor | 20, cl3DDkShadow = clSystemColor | 21,
                 cl3DLight = clSystemColor | 22, clInfoText = clSystemColor | 23, clInfoBk = clSystemColor | 24;

// A system colour through the fixed palette; other colours unchanged.
TColor ColorToRGB(TColor color);
inline TColor RGB(uint8_t r, uint8_t g, uint8_t b) { return TColor(r | (g << 8) | (b << 16)); }
inline uint8_t GetRValue(TColor c) { return uint8_t(c); }
inline uint8_t GetGValue(TColor c) { return uint8_t(c >> 8); }
inline uint8_t GetBValue(TColor c) { return uint8_t(c >> 16); }

struct TPoint {
  Integer X = 0, Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};
struct TRect {
  Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
  Integer Width() const { return Right - Left; }
  Integer Height() const { return Bottom - Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  TPoint TopLeft() const { return TPoint{Left, Top}; }
  TPoint BottomRight() const { return TPoint{Right, Bottom}; }
  friend bool operator==(const TRect&, const TRect&) = default;
};
inline TRect Rect(Integer l, Integer t, Integer r, Integer b) { return TRect{l, t, r, b}; }
inline TPoint Point(Integer x, Integer y) { return TPoint{x, y}; }
struct TSize {
  Integer cx = 0, cy = 0;
};

enum class TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle, 8>;
using TFontCharset = uint8_t;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset GB2312_CHARSET = 134;

// A change notification shared by fonts, pens and brushes.
class TGraphicsObject : public TPersistent {
 public:
  TNotifyEvent OnChange;

 protected:
  void Changed() {
    if (OnChange) OnChange(this);
  }
};

class TFont : public TGraphicsObject {
 public:
  const String& Name() const { return FName; }
  void SetName(const String& v);
  Integer Size() const { return FSize; }
  void SetSize(Integer v);
  // Pixel height (negative as the original stored character heights).
  Integer Height() const;
  void SetHeight(Integer v);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset v);
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  const TFontStyles& Style() const { return FStyle; }
  void SetStyle(const TFontStyles& v);
  void Assign(TPersistent* source) override;

 private:
  String FName = "MS Sans Serif";
  Integer FSize = 8;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TColor FColor = clWindowText;
  TFontStyles FStyle;
};

enum class TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// How the pen combines with the pixels: copy, and the XOR used for lines
// drawn twice to erase them (pmNot inverts, pmNotXor keeps white lines).
enum class TPenMode : uint8_t {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen, pmMaskNotPen,
  pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
class TPen : public TGraphicsObject {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  Integer Width() const { return FWidth; }
  void SetWidth(Integer v);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle v);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode v);
  void Assign(TPersistent* source) override;

 private:
  TColor FColor = clBlack;
  Integer FWidth = 1;
  TPenStyle FStyle = TPenStyle::psSolid;
  TPenMode FMode = TPenMode::pmCopy;
};

enum class TBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
class TBrush : public TGraphicsObject {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle v);
  void Assign(TPersistent* source) override;

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = TBrushStyle::bsSolid;
};

// The width of each byte of a text and the line height in one font.
struct TTextMetrics {
  Integer Height = 0;
  Integer ByteWidth(unsigned char c) const;
  Integer TextWidth(std::string_view text) const;
  const uint8_t* AsciiWidths = nullptr;  // 95 entries for ' '..'~', or null
  Integer DefaultByteWidth = 6;
};
TTextMetrics TextMetricsOf(const String& faceName, Integer size);

// ---- text drawing, edges and frame controls (flag values of the platform) --

constexpr uint32_t DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002, DT_VCENTER = 0x0004,
                   DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010, DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040,
                   DT_NOCLIP = 0x0100, DT_CALCRECT = 0x0400, DT_NOPREFIX = 0x0800, DT_END_ELLIPSIS = 0x8000,
                   DT_RTLREADING = 0x20000;

constexpr uint32_t BDR_RAISEDOUTER = 0x0001, BDR_SUNKENOUTER = 0x0002, BDR_RAISEDINNER = 0x0004,
                   BDR_SUNKENINNER = 0x0008, EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
                   EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER, EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
                   EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr uint32_t BF_LEFT = 0x0001, BF_TOP = 0x0002, BF_RIGHT = 0x0004, BF_BOTTOM = 0x0008,
                   BF_TOPLEFT = BF_TOP | BF_LEFT, BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT,
                   BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM, BF_MIDDLE = 0x0800, BF_SOFT = 0x1000,
                   BF_ADJUST = 0x2000, BF_FLAT = 0x4000, BF_MONO = 0x8000;

constexpr uint32_t DFC_CAPTION = 1, DFC_MENU = 2, DFC_SCROLL = 3, DFC_BUTTON = 4;
constexpr uint32_t DFCS_SCROLLUP = 0x0000, DFCS_SCROLLDOWN = 0x0001, DFCS_SCROLLLEFT = 0x0002,
                   DFCS_SCROLLRIGHT = 0x0003, DFCS_SCROLLCOMBOBOX = 0x0005, DFCS_BUTTONCHECK = 0x0000,
                   DFCS_BUTTONPUSH = 0x0010, DFCS_INACTIVE = 0x0100, DFCS_PUSHED = 0x0200, DFCS_CHECKED = 0x0400,
                   DFCS_FLAT = 0x4000, DFCS_MONO = 0x8000;

// Raster operations of BitBlt.
constexpr uint32_t SRCCOPY = 0x00CC0020, SRCINVERT = 0x00660046, DSTINVERT = 0x00550009, PATCOPY = 0x00F00021;

class TCanvas;
class TGraphic;
class TRasterSurface;  // the raster backend's pixels (Raster.h)
using HDC = TCanvas*;

// One drawing call as the recording backend keeps it.
struct TCanvasRecord {
  enum TKind {
    ckFillRect, ckRectangle, ckLine, ckText, ckFrameRect,
    ckFocusRect,     // R: the rectangle
    ckEdge,          // R; Flags: edge (low word) and BF_* (high word)
    ckFrameControl,  // R; Flags: DFC_* (low word) and DFCS_* (high word)
    ckCopy,          // R: the destination; Source/SourceRect: what was copied
    ckPixel,         // R.Left, R.Top; BrushColor: the colour
  } Kind;
  TRect R;        // the rectangle, the line's ends (Left,Top)-(Right,Bottom), or the text's box
  String Text;
  TColor PenColor, BrushColor, FontColor;
  String FontName;
  Integer FontSize;
  TPenMode PenMode = TPenMode::pmCopy;
  TPenStyle PenStyle = TPenStyle::psSolid;
  Integer PenWidth = 1;
  TBrushStyle BrushStyle = TBrushStyle::bsSolid;
  uint32_t Flags = 0;
  const TCanvas* Source = nullptr;
  TRect SourceRect;
  TColor Key = clNone;  // ckCopy: source pixels of this colour are not copied
};

class TCanvasBackend {
 public:
  virtual ~TCanvasBackend() = default;
  virtual void Draw(const TCanvas& canvas, const TCanvasRecord& op) = 0;
};

// Keeps the latest drawing calls. A test reads what the paints since its
// last ClearRecords drew, and a picture is made of pixels, not of this
// list: a window painted for hours (a scripted run of thousands of clicks)
// must not keep every frame it ever drew. When the list reaches Limit
// calls, the older half goes: at most Limit calls stay, and never fewer
// than the latest Limit / 2. A Limit of 0 keeps every call (a printer's
// document, whose text is read as a whole when it ends).
class TRecordingBackend : public TCanvasBackend {
 public:
  static constexpr size_t kDefaultLimit = size_t(1) << 14;
  explicit TRecordingBackend(size_t limit = kDefaultLimit) : Limit(limit) {}
  void Draw(const TCanvas&, const TCanvasRecord& op) override;
  std::vector<TCanvasRecord> Records;
  size_t Limit;
};

class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;

  TFont* Font() const { return FFont.get(); }
  TPen* Pen() const { return FPen.get(); }
  TBrush* Brush() const { return FBrush.get(); }
  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(TPoint p) { FPenPos = p; }

  // ---- drawing ----
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void Rectangle(const TRect& r);
  void MoveTo(Integer x, Integer y);
  void LineTo(Integer x, Integer y);
  void Polyline(const std::vector<TPoint>& points);
  // counts[i] points form stroke i; each stroke is recorded as its lines.
  void PolyPolyline(const TPoint* points, const uint32_t* counts, Integer strokes);
  // Text with an opaque brush fills its box first (pixels only: the record
  // is the text's).
  void TextOut(Integer x, Integer y, const String& text);
  // The text clipped to r; an opaque brush fills r.
  void TextRect(const TRect& r, Integer x, Integer y, const String& text);
  Integer TextWidth(std::string_view text) const;
  Integer TextHeight(std::string_view text) const;
  TSize TextExtent(std::string_view text) const;
  // Lines of text in r by the DT_* flags: word break at blanks and between
  // double-byte characters, "&" accelerators unless DT_NOPREFIX, alignment;
  // DT_CALCRECT measures (r's right and bottom move) and draws nothing.
  // Answers the height of the text.
  Integer DrawText(const String& text, TRect& r, uint32_t flags);
  // The classic 3-D edges: BDR_*/EDGE_* with BF_* (BF_ADJUST shrinks r).
  void DrawEdge(TRect& r, uint32_t edge, uint32_t flags);
  // A dotted rectangle drawn by XOR: drawing it twice erases it.
  void DrawFocusRect(const TRect& r);
  void DrawFrameControl(const TRect& r, uint32_t type, uint32_t state);
  void Draw(Integer x, Integer y, TGraphic* graphic);
  // A source of another size is stretched over the destination.
  void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);
  // CopyRect leaving the destination where the source has the colour key.
  void CopyTransparent(const TRect& dest, TCanvas* source, const TRect& sourceRect, TColor key);
  TColor Pixel(Integer x, Integer y) const;  // clNone without pixels
  void SetPixel(Integer x, Integer y, TColor color);

  // ---- the device: origin, clipping, state ----
  HDC Handle() { return FHandle ? FHandle : this; }
  // Binds the canvas to a device (nullptr: its own again).
  void SetHandle(HDC dc) { FHandle = dc == this ? nullptr : dc; }
  bool HandleAllocated() const { return FHandle != nullptr; }
  // The origin: logical (0, 0) lies at Origin() of the surface.
  TPoint Origin() const { return FOrigin; }
  void SetOrigin(TPoint p) { FOrigin = p; }
  void MoveOrigin(Integer dx, Integer dy) { FOrigin = TPoint{FOrigin.X + dx, FOrigin.Y + dy}; }
  // The bounding rectangle of the clip region in logical coordinates (the
  // whole device when unclipped).
  TRect ClipRect() const;
  void IntersectClipRect(const TRect& r);
  void ExcludeClipRect(const TRect& r);
  // Sets the clip to r (nullptr: unclipped).
  void SelectClipRect(const TRect* r);
  // Whether any part of r (logical) lies inside the clip region.
  bool RectVisible(const TRect& r) const;
  // The device size (a bitmap's, a window's); drawing outside is lost.
  TSize DeviceSize() const { return FDeviceSize; }
  void SetDeviceSize(TSize s) { FDeviceSize = s; }
  // SaveDC/RestoreDC: origin, clip, pen, brush and font; Restore(n) goes
  // back to what Save answered n (-1: the last save).
  Integer SaveState();
  void RestoreState(Integer saved = -1);
  // The raster pixels this device draws into (nullptr: none).
  TRasterSurface* Surface() const { return FSurface; }
  void SetSurface(TRasterSurface* s) { FSurface = s; }

  // The recording backend; the canvas owns it. The default one records.
  void SetBackend(std::unique_ptr<TCanvasBackend> backend);
  TCanvasBackend* Backend() const { return FBackend.get(); }
  // The recording backend's list (empty when another backend is in use).
  const std::vector<TCanvasRecord>& Records() const;
  void ClearRecords();

 private:
  struct TSavedState;
  void Emit(TCanvasRecord op);
  TCanvasRecord MakeRecord(TCanvasRecord::TKind kind, const TRect& r, const String& text = String()) const;
  const TCanvas& Device() const { return FHandle ? *FHandle : *this; }
  TCanvas& Device() { return FHandle ? *FHandle : *this; }
  TOwned<TFont> FFont;
  TOwned<TPen> FPen;
  TOwned<TBrush> FBrush;
  TPoint FPenPos;
  std::unique_ptr<TCanvasBackend> FBackend;
  HDC FHandle = nullptr;
  TPoint FOrigin;
  bool FClipped = false;
  std::vector<TRect> FClip;  // surface coordinates, disjoint
  TSize FDeviceSize{INT32_MAX / 4, INT32_MAX / 4};
  TRasterSurface* FSurface = nullptr;
  std::vector<TSavedState> FSaved;
};

// The original's free drawing functions over a device.
inline Integer DrawText(HDC dc, const String& text, Integer len, TRect& r, uint32_t flags) {
  return dc->DrawText(len < 0 ? text : text.substr(0, size_t(len)), r, flags);
}
inline bool DrawEdge(HDC dc, TRect& r, uint32_t edge, uint32_t flags) {
  dc->DrawEdge(r, edge, flags);
  return true;
}
inline bool DrawFocusRect(HDC dc, const TRect& r) {
  dc->DrawFocusRect(r);
  return true;
}
inline bool DrawFrameControl(HDC dc, const TRect& r, uint32_t type, uint32_t state) {
  dc->DrawFrameControl(r, type, state);
  return true;
}
inline bool PolyPolyline(HDC dc, const TPoint* points, const uint32_t* counts, Integer strokes) {
  dc->PolyPolyline(points, counts, strokes);
  return true;
}
bool BitBlt(HDC dest, Integer x, Integer y, Integer width, Integer height, HDC source, Integer sx, Integer sy,
            uint32_t rop);
inline Integer SaveDC(HDC dc) { return dc->SaveState(); }
inline bool RestoreDC(HDC dc, Integer saved) {
  dc->RestoreState(saved);
  return true;
}
inline Integer IntersectClipRect(HDC dc, Integer l, Integer t, Integer r, Integer b) {
  dc->IntersectClipRect(TRect{l, t, r, b});
  return 1;
}
inline Integer ExcludeClipRect(HDC dc, Integer l, Integer t, Integer r, Integer b) {
  dc->ExcludeClipRect(TRect{l, t, r, b});
  return 1;
}
inline Integer GetClipBox(HDC dc, TRect& r) {
  r = dc->ClipRect();
  return r.IsEmpty() ? 1 : 2;
}
// Moves the origin so that logical (x, y) lies where (0, 0) was.
inline bool OffsetWindowOrg(HDC dc, Integer x, Integer y) {
  dc->MoveOrigin(-x, -y);
  return true;
}

// ---- bitmaps and graphics ----

class TGraphic : public TPersistent {
 public:
  virtual Integer Width() const = 0;
  virtual Integer Height() const = 0;
  bool Empty() const { return Width() == 0 || Height() == 0; }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v) { FTransparent = v; }
  // Draws the graphic into r of the canvas.
  virtual void DrawOn(TCanvas* canvas, const TRect& r) = 0;

 protected:
  bool FTransparent = false;
};

// A bitmap: a canvas with a size, pixels in raster mode. Transparent
// bitmaps leave the pixels of TransparentColor (default: the bottom-left
// pixel's) unpainted when drawn.
class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;
  Integer Width() const override { return FWidth; }
  Integer Height() const override { return FHeight; }
  void SetWidth(Integer v) { SetSize(v, FHeight); }
  void SetHeight(Integer v) { SetSize(FWidth, v); }
  void SetSize(Integer width, Integer height);
  TCanvas* Canvas() const { return FCanvas.get(); }
  TColor TransparentColor() const;
  void SetTransparentColor(TColor v) { FTransparentColor = v; }
  void DrawOn(TCanvas* canvas, const TRect& r) override;
  void Assign(TPersistent* source) override;

 private:
  Integer FWidth = 0, FHeight = 0;
  TColor FTransparentColor = clDefault;
  TOwned<TCanvas> FCanvas;
  std::unique_ptr<TRasterSurface, void (*)(TRasterSurface*)> FPixels;
};
