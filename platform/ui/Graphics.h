// Colours, fonts, pens, brushes and the canvas.
//
// TColor is the original's BGR integer ($00BBGGRR); system colours
// (clBtnFace ...) carry the high bit and resolve through one fixed palette
// (the classic Windows scheme), so colours are the same in tests and in
// pictures. TCanvas keeps the drawing state and hands every drawing call to
// a backend: the recording backend keeps a list of what was drawn, where and
// in which colours (tests read it); a raster backend can be plugged in.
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
class TPen : public TGraphicsObject {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  Integer Width() const { return FWidth; }
  void SetWidth(Integer v);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle v);
  void Assign(TPersistent* source) override;

 private:
  TColor FColor = clBlack;
  Integer FWidth = 1;
  TPenStyle FStyle = TPenStyle::psSolid;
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

// One drawing call as the recording backend keeps it.
struct TCanvasRecord {
  enum TKind { ckFillRect, ckRectangle, ckLine, ckText, ckFrameRect } Kind;
  TRect R;        // the rectangle, the line's ends (Left,Top)-(Right,Bottom), or the text's box
  String Text;
  TColor PenColor, BrushColor, FontColor;
  String FontName;
  Integer FontSize;
};

class TCanvas;
class TCanvasBackend {
 public:
  virtual ~TCanvasBackend() = default;
  virtual void Draw(const TCanvas& canvas, const TCanvasRecord& op) = 0;
};

class TRecordingBackend : public TCanvasBackend {
 public:
  void Draw(const TCanvas&, const TCanvasRecord& op) override { Records.push_back(op); }
  std::vector<TCanvasRecord> Records;
};

class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;

  TFont* Font() const { return FFont.get(); }
  TPen* Pen() const { return FPen.get(); }
  TBrush* Brush() const { return FBrush.get(); }
  TPoint PenPos() const { return FPenPos; }

  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void Rectangle(const TRect& r);
  void MoveTo(Integer x, Integer y);
  void LineTo(Integer x, Integer y);
  void TextOut(Integer x, Integer y, const String& text);
  void TextRect(const TRect& r, Integer x, Integer y, const String& text);
  Integer TextWidth(std::string_view text) const;
  Integer TextHeight(std::string_view text) const;
  TSize TextExtent(std::string_view text) const;

  // The backend draws; the canvas owns it. The default one records.
  void SetBackend(std::unique_ptr<TCanvasBackend> backend);
  TCanvasBackend* Backend() const { return FBackend.get(); }
  // The recording backend's list (empty when another backend is in use).
  const std::vector<TCanvasRecord>& Records() const;
  void ClearRecords();

 private:
  void Emit(TCanvasRecord::TKind kind, const TRect& r, const String& text = String());
  TOwned<TFont> FFont;
  TOwned<TPen> FPen;
  TOwned<TBrush> FBrush;
  TPoint FPenPos;
  std::unique_ptr<TCanvasBackend> FBackend;
};
