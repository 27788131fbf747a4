#include "platform/ui/Graphics.h"

#include <algorithm>
#include <cmath>

namespace {

// The classic Windows scheme, in BGR, indexed by the system colour number.
constexpr TColor kSystemPalette[25] = {
    0xC8D0D4,  // scroll bar
    0xA56E3A,  // background
    0x6A240A,  // active caption
    0x808080,  // inactive caption
    0xC8D0D4,  // menu
    0xFFFFFF,  // window
    0x000000,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0xFFFFFF,  // caption text
    0xC8D0D4,  // active border
    0xC8D0D4,  // inactive border
    0x808080,  // application workspace
    0x6A240A,  // highlight
    0xFFFFFF,  // highlight text
    0xC8D0D4,  // button face
    0x808080,  // button shadow
    0x808080,  // grey text
    0x000000,  // button text
    0xC8D0D4,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x404040,  // 3-D dark shadow
    0xC8D0D4,  // 3-D light
    0x000000,  // info text
    0xE1FFFF,  // info background
};

// MS Sans Serif 8 pt, ' ' .. '~'.
constexpr uint8_t kSansSerif8[95] = {
    3, 2, 3, 6, 5, 7, 6, 1, 3, 3, 4, 5, 2, 3, 2, 3,   // ' ' .. '/'
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5,                     // '0' .. '9'
    2, 2, 5, 5, 5, 5, 9,                              // ':' .. '@'
    6, 5, 6, 6, 5, 5, 6, 6, 2, 4, 5, 5, 8, 6, 6, 5,   // 'A' .. 'P'
    6, 6, 5, 6, 6, 6, 10, 6, 6, 5,                    // 'Q' .. 'Z'
    3, 3, 3, 5, 5, 3,                                 // '[' .. '`'
    5, 5, 4, 5, 5, 2, 5, 5, 1, 2, 4, 1, 7, 5, 5, 5,   // 'a' .. 'p'
    5, 3, 4, 3, 5, 5, 7, 5, 5, 4,                     // 'q' .. 'z'
    3, 2, 3, 6,                                       // '{' .. '~'
};

Integer PixelHeight(Integer points) { return Integer(std::lround(points * 96.0 / 72.0)); }

}  // namespace

TColor ColorToRGB(TColor color) {
  if (color < 0) {
    unsigned idx = unsigned(color) & 0xFF;
    return idx < 25 ? kSystemPalette[idx] : clBlack;
  }
  return color;
}

// ---- font, pen, brush ----------------------------------------------------

void TFont::SetName(const String& v) {
  if (FName == v) return;
  FName = v;
  Changed();
}
void TFont::SetSize(Integer v) {
  if (FSize == v) return;
  FSize = v;
  Changed();
}
Integer TFont::Height() const { return -PixelHeight(FSize); }
void TFont::SetHeight(Integer v) { SetSize(Integer(std::lround(std::abs(v) * 72.0 / 96.0))); }
void TFont::SetCharset(TFontCharset v) {
  if (FCharset == v) return;
  FCharset = v;
  Changed();
}
void TFont::SetColor(TColor v) {
  if (FColor == v) return;
  FColor = v;
  Changed();
}
void TFont::SetStyle(const TFontStyles& v) {
  if (FStyle == v) return;
  FStyle = v;
  Changed();
}
void TFont::Assign(TPersistent* source) {
  auto* f = dynamic_cast<TFont*>(source);
  if (!f) return TGraphicsObject::Assign(source);
  FName = f->FName;
  FSize = f->FSize;
  FCharset = f->FCharset;
  FColor = f->FColor;
  FStyle = f->FStyle;
  Changed();
}

void TPen::SetColor(TColor v) {
  if (FColor == v) return;
  FColor = v;
  Changed();
}
void TPen::SetWidth(Integer v) {
  if (FWidth == v) return;
  FWidth = v;
  Changed();
}
void TPen::SetStyle(TPenStyle v) {
  if (FStyle == v) return;
  FStyle = v;
  Changed();
}
void TPen::Assign(TPersistent* source) {
  auto* p = dynamic_cast<TPen*>(source);
  if (!p) return TGraphicsObject::Assign(source);
  FColor = p->FColor;
  FWidth = p->FWidth;
  FStyle = p->FStyle;
  Changed();
}

void TBrush::SetColor(TColor v) {
  if (FColor == v) return;
  FColor = v;
  Changed();
}
void TBrush::SetStyle(TBrushStyle v) {
  if (FStyle == v) return;
  FStyle = v;
  Changed();
}
void TBrush::Assign(TPersistent* source) {
  auto* b = dynamic_cast<TBrush*>(source);
  if (!b) return TGraphicsObject::Assign(source);
  FColor = b->FColor;
  FStyle = b->FStyle;
  Changed();
}

// ---- metrics -------------------------------------------------------------

Integer TTextMetrics::ByteWidth(unsigned char c) const {
  if (AsciiWidths && c >= 0x20 && c <= 0x7E) return AsciiWidths[c - 0x20];
  return DefaultByteWidth;
}

Integer TTextMetrics::TextWidth(std::string_view text) const {
  Integer w = 0;
  for (unsigned char c : text) w += ByteWidth(c);
  return w;
}

TTextMetrics TextMetricsOf(const String& faceName, Integer size) {
  TTextMetrics m;
  m.Height = PixelHeight(size > 0 ? size : 8);
  if (SameText(faceName, "MS Sans Serif")) {
    m.AsciiWidths = kSansSerif8;
    m.DefaultByteWidth = 6;
    if (size == 8) m.Height = 13;
    return m;
  }
  m.DefaultByteWidth = std::max<Integer>(1, m.Height / 2);
  return m;
}

// ---- canvas --------------------------------------------------------------

TCanvas::TCanvas()
    : FFont(MakeOwned<TFont>()),
      FPen(MakeOwned<TPen>()),
      FBrush(MakeOwned<TBrush>()),
      FBackend(std::make_unique<TRecordingBackend>()) {}

TCanvas::~TCanvas() = default;

void TCanvas::Emit(TCanvasRecord::TKind kind, const TRect& r, const String& text) {
  if (!FBackend) return;
  TCanvasRecord op{kind, r, text, FPen->Color(), FBrush->Color(), FFont->Color(), FFont->Name(), FFont->Size()};
  FBackend->Draw(*this, op);
}

void TCanvas::FillRect(const TRect& r) { Emit(TCanvasRecord::ckFillRect, r); }
void TCanvas::FrameRect(const TRect& r) { Emit(TCanvasRecord::ckFrameRect, r); }
void TCanvas::Rectangle(const TRect& r) { Emit(TCanvasRecord::ckRectangle, r); }
void TCanvas::MoveTo(Integer x, Integer y) { FPenPos = TPoint{x, y}; }
void TCanvas::LineTo(Integer x, Integer y) {
  Emit(TCanvasRecord::ckLine, TRect{FPenPos.X, FPenPos.Y, x, y});
  FPenPos = TPoint{x, y};
}
void TCanvas::TextOut(Integer x, Integer y, const String& text) {
  TSize s = TextExtent(text);
  Emit(TCanvasRecord::ckText, TRect{x, y, x + s.cx, y + s.cy}, text);
  FPenPos = TPoint{x + s.cx, y};
}
void TCanvas::TextRect(const TRect& r, Integer x, Integer y, const String& text) {
  TSize s = TextExtent(text);
  TRect box{x, y, std::min(r.Right, x + s.cx), std::min(r.Bottom, y + s.cy)};
  Emit(TCanvasRecord::ckText, box, text);
}
Integer TCanvas::TextWidth(std::string_view text) const { return TextExtent(text).cx; }
Integer TCanvas::TextHeight(std::string_view text) const { return TextExtent(text).cy; }
TSize TCanvas::TextExtent(std::string_view text) const {
  TTextMetrics m = TextMetricsOf(FFont->Name(), FFont->Size());
  return TSize{m.TextWidth(text), m.Height};
}

void TCanvas::SetBackend(std::unique_ptr<TCanvasBackend> backend) { FBackend = std::move(backend); }

const std::vector<TCanvasRecord>& TCanvas::Records() const {
  static const std::vector<TCanvasRecord>* const kEmpty = new std::vector<TCanvasRecord>;
  auto* rec = dynamic_cast<TRecordingBackend*>(FBackend.get());
  return rec ? rec->Records : *kEmpty;
}

void TCanvas::ClearRecords() {
  if (auto* rec = dynamic_cast<TRecordingBackend*>(FBackend.get())) rec->Records.clear();
}
