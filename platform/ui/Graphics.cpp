/*
 * Implements the drawing layer: fonts, pens and brushes, text measuring, a canvas and an in-memory
 * bitmap. A canvas call is turned into a record that carries copies of the current pen, brush and
 * font settings. Emit drops records outside the visible region and passes the others to the
 * canvas's backend and, if the device has a surface, to the rasteriser. Callers use logical
 * coordinates, while the clip list is kept in device coordinates, so the device's origin is added
 * on the way in and taken off on the way out. Text layout rests on fixed per-byte widths, not on a
 * system font.
 */
#include "platform/ui/Graphics.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Encoding.h"
#include "platform/ui/Raster.h"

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
    3, 2, 3, 6, 5, 7, 6, 2, 3, 3, 4, 5, 2, 3, 2, 3,   // ' ' .. '/'
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5,                     // '0' .. '9'
    2, 2, 5, 5, 5, 5, 9,                              // ':' .. '@'
    6, 5, 6, 6, 5, 5, 6, 6, 2, 4, 5, 5, 8, 6, 6, 5,   // 'A' .. 'P'
    6, 6, 5, 6, 6, 6, 10, 6, 6, 5,                    // 'Q' .. 'Z'
    3, 3, 3, 5, 5, 3,                                 // '[' .. '`'
    5, 5, 4, 5, 5, 2, 5, 5, 2, 2, 4, 2, 7, 5, 5, 5,   // 'a' .. 'p'
    5, 3, 4, 3, 5, 5, 7, 5, 5, 4,                     // 'q' .. 'z'
    3, 2, 3, 6,                                       // '{' .. '~'
};

// Converts at 96 pixels and 72 points to the inch, rounding to nearest: 8 points is 10.67, so 11
// pixels.
Integer PixelHeight(Integer points) { return Integer(std::lround(points * 96.0 / 72.0)); }

}  // namespace

// A negative value is a system colour whose low byte indexes the palette: 0x8000000F gives entry
// 15, the button face. An index of 25 or more yields black, and a non-negative value is returned
// as it is.
TColor ColorToRGB(TColor color) {
  if (color < 0) {
    unsigned idx = unsigned(color) & 0xFF;
    return idx < 25 ? kSystemPalette[idx] : clBlack;
  }
  return color;
}

// ---- font, pen, brush ----------------------------------------------------

void TFont::SetName(const String& v) {
  // Changed() runs only for a real difference, so setting the same value again costs nothing. The
  // other property setters of fonts, pens and brushes follow this pattern.
  if (FName == v) return;
  FName = v;
  Changed();
}
void TFont::SetSize(Integer v) {
  if (FSize == v) return;
  FSize = v;
  Changed();
}
// Negative by the Windows convention, in which a negative font height means character height
// rather than cell height.
Integer TFont::Height() const { return -PixelHeight(FSize); }
// The sign is dropped, so 11 and -11 both give 8.25, rounded to size 8. That matches Height(),
// which reports -11 for size 8.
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
  // The cast also yields null for a null source; both that and a foreign type are left to the base
  // class.
  auto* f = dynamic_cast<TFont*>(source);
  if (!f) return TGraphicsObject::Assign(source);
  // The fields are written directly, not through the setters, so that one Changed() covers the
  // whole copy.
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
void TPen::SetMode(TPenMode v) {
  if (FMode == v) return;
  FMode = v;
  Changed();
}
void TPen::Assign(TPersistent* source) {
  auto* p = dynamic_cast<TPen*>(source);
  if (!p) return TGraphicsObject::Assign(source);
  FColor = p->FColor;
  FWidth = p->FWidth;
  FStyle = p->FStyle;
  FMode = p->FMode;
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
  // The table starts at the blank, hence the offset of 0x20. Other bytes, including both halves of
  // a double-byte character, take the default width, so such a character is twice DefaultByteWidth
  // wide.
  if (AsciiWidths && c >= 0x20 && c <= 0x7E) return AsciiWidths[c - 0x20];
  return DefaultByteWidth;
}

// A plain sum over bytes, without kerning: "AB" in MS Sans Serif is 6 + 5 = 11 pixels.
Integer TTextMetrics::TextWidth(std::string_view text) const {
  Integer w = 0;
  for (unsigned char c : text) w += ByteWidth(c);
  return w;
}

TTextMetrics TextMetricsOf(const String& faceName, Integer size) {
  TTextMetrics m;
  // A size of zero or less is measured as 8 points.
  m.Height = PixelHeight(size > 0 ? size : 8);
  if (SameText(faceName, "MS Sans Serif")) {
    m.AsciiWidths = kSansSerif8;
    m.DefaultByteWidth = 6;
    // The 8-point face has a line height of 13, where the conversion alone would give 11.
    if (size == 8) m.Height = 13;
    return m;
  }
  // Other faces are treated as fixed pitch, half as wide as high: 12 points is 16 pixels high and
  // 8 wide per byte. The lower bound of 1 matters for tiny sizes, where the division gives 0.
  m.DefaultByteWidth = std::max<Integer>(1, m.Height / 2);
  return m;
}

// ---- canvas --------------------------------------------------------------

namespace {

TRect Offset(const TRect& r, TPoint o) { return TRect{r.Left + o.X, r.Top + o.Y, r.Right + o.X, r.Bottom + o.Y}; }
// If the two do not overlap, the result has crossed edges, so callers test IsEmpty() before using
// it.
TRect Intersection(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}
// a minus b as up to four disjoint pieces.
void Subtract(const TRect& a, const TRect& b, std::vector<TRect>& out) {
  TRect i = Intersection(a, b);
  if (i.IsEmpty()) {
    out.push_back(a);
    return;
  }
  // The top and bottom bands take the full width of a; the side pieces span only the height of the
  // overlap, which keeps the four disjoint. Taking (2,3,5,6) from (0,0,10,10) leaves (0,0,10,3),
  // (0,6,10,10), (0,3,2,6) and (5,3,10,6).
  TRect pieces[4] = {{a.Left, a.Top, a.Right, i.Top},
                     {a.Left, i.Bottom, a.Right, a.Bottom},
                     {a.Left, i.Top, i.Left, i.Bottom},
                     {i.Right, i.Top, a.Right, i.Bottom}};
  for (const TRect& p : pieces)
    if (!p.IsEmpty()) out.push_back(p);
}

// The pixels a drawing call can touch, in logical coordinates.
TRect Extent(const TCanvasRecord& op) {
  const TRect& r = op.R;
  if (op.Kind == TCanvasRecord::ckLine) {
    // For a line, R holds the two end points, which may run in either direction, so they are
    // sorted and then widened. Without the margin a horizontal or vertical line would have an
    // empty box and be culled. A line of width 1 from (10,5) to (2,5) gives (1,4,11,6).
    Integer half = std::max<Integer>(op.PenWidth, 1) / 2 + 1;
    return TRect{std::min(r.Left, r.Right) - half, std::min(r.Top, r.Bottom) - half, std::max(r.Left, r.Right) + half,
                 std::max(r.Top, r.Bottom) + half};
  }
  if (op.Kind == TCanvasRecord::ckPixel) return TRect{r.Left, r.Top, r.Left + 1, r.Top + 1};
  return r;
}

// Removes the "&" accelerator marks: "&&" is one "&".
String StripPrefix(const String& text) {
  String out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // Skipping the first of a pair lets the second be copied below; a lone mark is dropped, even
      // at the end of the text. "&File" becomes "File" and "A && B" becomes "A & B".
      if (i + 1 < text.size() && text[i + 1] == '&') ++i;
      else continue;
    }
    out += text[i];
  }
  return out;
}

// Splits one paragraph into lines no wider than width: breaks after blanks
// and before or after a double-byte character; a word wider than the line
// stays whole. Blanks at a break are dropped.
void WrapParagraph(const String& text, const TTextMetrics& m, Integer width, std::vector<String>& lines) {
  size_t start = 0;
  // Each pass yields one line. With MS Sans Serif widths and a limit of 20, "aa bb" reaches 18
  // after the first "b"; the second would make 23, so the line ends at the blank as "aa" and the
  // next starts at "bb".
  while (start < text.size()) {
    Integer w = 0;
    size_t i = start, lastBreak = String::npos;
    bool prevDouble = false;
    while (i < text.size()) {
      auto c = static_cast<unsigned char>(text[i]);
      // A lead byte at the very end of the text has no partner and counts as a single byte.
      size_t len = IsGBKLeadByte(c) && i + 1 < text.size() ? 2 : 1;
      bool isDouble = len == 2;
      if (i > start && (isDouble || prevDouble)) lastBreak = i;  // between characters of a DBCS run
      Integer cw = m.TextWidth(std::string_view(text).substr(i, len));
      // A blank never triggers a break itself, so blanks may hang over the right edge; they are
      // trimmed if the line is cut there.
      if (c == ' ') {
        lastBreak = i;
      } else if (w + cw > width && lastBreak != String::npos && lastBreak > start) {
        break;
      }
      w += cw;
      prevDouble = isDouble;
      i += len;
    }
    if (i >= text.size()) {
      lines.push_back(text.substr(start));
      return;
    }
    size_t end = lastBreak;
    String line = text.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    // Blanks after the break are skipped, so a continuation line does not begin with them.
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
}

}  // namespace

// One entry of the SaveState stack. The clip rectangles are in device coordinates, so they stay
// valid whatever the origin is when they are restored. The pen position and the font's charset are
// not part of it.
struct TCanvas::TSavedState {
  TPoint Origin;
  bool Clipped;
  std::vector<TRect> Clip;
  TColor PenColor;
  Integer PenWidth;
  TPenStyle PenStyle;
  TPenMode PenMode;
  TColor BrushColor;
  TBrushStyle BrushStyle;
  String FontName;
  Integer FontSize;
  TColor FontColor;
  TFontStyles FontStyle;
};

void TRecordingBackend::Draw(const TCanvas&, const TCanvasRecord& op) {
  // A Limit of 0 means unbounded. At the limit the oldest records go in one block, leaving Limit /
  // 2, so the costly erase at the front is rare: with a limit of 100, the 101st record drops 50
  // and leaves 51.
  if (Limit > 0 && Records.size() >= Limit)
    Records.erase(Records.begin(), Records.begin() + std::ptrdiff_t(Records.size() - Limit / 2));
  Records.push_back(op);
}

TCanvas::TCanvas()
    : FFont(MakeOwned<TFont>()),
      FPen(MakeOwned<TPen>()),
      FBrush(MakeOwned<TBrush>()),
      FBackend(std::make_unique<TRecordingBackend>()) {}

// Defined here because destroying FSaved needs the complete TSavedState, which the header only
// declares.
TCanvas::~TCanvas() = default;

TCanvasRecord TCanvas::MakeRecord(TCanvasRecord::TKind kind, const TRect& r, const String& text) const {
  // The settings are copied, so later changes to the pen, brush or font do not alter a record
  // already made. Callers fill in Flags, Source, SourceRect and Key themselves where the kind
  // needs them.
  TCanvasRecord op{};
  op.Kind = kind;
  op.R = r;
  op.Text = text;
  op.PenColor = FPen->Color();
  op.BrushColor = FBrush->Color();
  op.FontColor = FFont->Color();
  op.FontName = FFont->Name();
  op.FontSize = FFont->Size();
  op.PenMode = FPen->Mode();
  op.PenStyle = FPen->Style();
  op.PenWidth = FPen->Width();
  op.BrushStyle = FBrush->Style();
  return op;
}

void TCanvas::Emit(TCanvasRecord op) {
  const TCanvas& dev = Device();
  // Visibility, origin, clip and surface come from the device canvas, whereas the backend and the
  // drawing settings are this canvas's own. A culled call leaves no record either.
  if (!dev.RectVisible(Extent(op))) return;
  if (FBackend) FBackend->Draw(*this, op);
  if (dev.FSurface) RasterDraw(dev.FSurface, *this, op, dev.FOrigin, dev.FClipped ? &dev.FClip : nullptr);
}

void TCanvas::FillRect(const TRect& r) { Emit(MakeRecord(TCanvasRecord::ckFillRect, r)); }
void TCanvas::FrameRect(const TRect& r) { Emit(MakeRecord(TCanvasRecord::ckFrameRect, r)); }
void TCanvas::Rectangle(const TRect& r) { Emit(MakeRecord(TCanvasRecord::ckRectangle, r)); }
void TCanvas::MoveTo(Integer x, Integer y) { FPenPos = TPoint{x, y}; }
void TCanvas::LineTo(Integer x, Integer y) {
  Emit(MakeRecord(TCanvasRecord::ckLine, TRect{FPenPos.X, FPenPos.Y, x, y}));
  // The pen moves even if the line was clipped away, so a chain of LineTo calls keeps its shape.
  FPenPos = TPoint{x, y};
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  if (points.empty()) return;
  MoveTo(points[0].X, points[0].Y);
  for (size_t i = 1; i < points.size(); ++i) LineTo(points[i].X, points[i].Y);
}

// The strokes lie back to back in points: counts of {3, 2} mean points 0 to 2 and then 3 to 4. The
// array must hold at least the sum of the counts. A stroke of one point only moves the pen.
void TCanvas::PolyPolyline(const TPoint* points, const uint32_t* counts, Integer strokes) {
  for (Integer s = 0; s < strokes; ++s) {
    uint32_t n = counts[s];
    if (n > 0) MoveTo(points[0].X, points[0].Y);
    for (uint32_t i = 1; i < n; ++i) LineTo(points[i].X, points[i].Y);
    points += n;
  }
}

void TCanvas::TextOut(Integer x, Integer y, const String& text) {
  TSize s = TextExtent(text);
  Emit(MakeRecord(TCanvasRecord::ckText, TRect{x, y, x + s.cx, y + s.cy}, text));
  // The pen ends at the right edge of the text, on the same top line, so further text can follow
  // on.
  FPenPos = TPoint{x + s.cx, y};
}

void TCanvas::TextRect(const TRect& r, Integer x, Integer y, const String& text) {
  // The text is clipped to r: both the record's box and the pixels.
  TSize s = TextExtent(text);
  // Only the right and bottom edges are limited here; the left and top are left to the clip. Text
  // 11 wide at x = 12 in an r ending at 20 gets a box ending at 20, not 23.
  TRect box{x, y, std::min(r.Right, x + s.cx), std::min(r.Bottom, y + s.cy)};
  TCanvas& dev = Device();
  // Narrowing the clip is temporary, so the device's state is saved first and restored after both
  // the fill and the text.
  Integer saved = dev.SaveState();
  dev.IntersectClipRect(r);
  // The fill behind the text (an opaque brush fills r, as the platform's
  // TextRect does).
  if (FBrush->Style() != TBrushStyle::bsClear) {
    // The fill goes straight to the rasteriser instead of through Emit, so the backend receives
    // only the text record. It must come before the text, which it would otherwise cover.
    TCanvasRecord fill = MakeRecord(TCanvasRecord::ckFillRect, r);
    if (dev.FSurface && dev.RectVisible(r))
      RasterDraw(dev.FSurface, *this, fill, dev.FOrigin, dev.FClipped ? &dev.FClip : nullptr);
  }
  Emit(MakeRecord(TCanvasRecord::ckText, box, text));
  dev.RestoreState(saved);
}

Integer TCanvas::TextWidth(std::string_view text) const { return TextExtent(text).cx; }
Integer TCanvas::TextHeight(std::string_view text) const { return TextExtent(text).cy; }
TSize TCanvas::TextExtent(std::string_view text) const {
  TTextMetrics m = TextMetricsOf(FFont->Name(), FFont->Size());
  return TSize{m.TextWidth(text), m.Height};
}

// Works in two phases: the text is first split into lines, then the lines are measured or drawn.
// Returns the line count times the line height in both cases. With DT_CALCRECT nothing is drawn; r
// is resized to fit, and with DT_WORDBREAK its incoming width still sets the wrapping limit.
Integer TCanvas::DrawText(const String& text, TRect& r, uint32_t flags) {
  TTextMetrics m = TextMetricsOf(FFont->Name(), FFont->Size());
  String shown = flags & DT_NOPREFIX ? text : StripPrefix(text);
  std::vector<String> lines;
  if (flags & DT_SINGLELINE) {
    String one;
    // Line breaks are removed, not replaced by blanks, so the words around them join up.
    for (char c : shown)
      if (c != '\r' && c != '\n') one += c;
    lines.push_back(one);
  } else {
    size_t start = 0;
    for (;;) {
      size_t nl = shown.find_first_of("\r\n", start);
      String para = shown.substr(start, nl == String::npos ? String::npos : nl - start);
      if (flags & DT_WORDBREAK) {
        // An empty paragraph is added by hand because WrapParagraph yields no line for it, and the
        // blank line has to count in the height.
        if (para.empty()) lines.push_back(para);
        else WrapParagraph(para, m, r.Width(), lines);
      } else {
        lines.push_back(para);
      }
      if (nl == String::npos) break;
      // CR LF counts as one break, a lone CR or LF as one each: in "a\r\nb" the break is at 1 and
      // the next paragraph starts at 3.
      start = nl + (shown[nl] == '\r' && nl + 1 < shown.size() && shown[nl + 1] == '\n' ? 2 : 1);
    }
  }
  Integer height = Integer(lines.size()) * m.Height;
  if (flags & DT_CALCRECT) {
    Integer widest = 0;
    for (const String& l : lines) widest = std::max(widest, m.TextWidth(l));
    r.Right = r.Left + widest;
    r.Bottom = r.Top + height;
    return height;
  }
  Integer y = r.Top;
  if (flags & DT_SINGLELINE) {
    // Vertical alignment applies to single-line text only. A 13-pixel line in a 21-pixel box
    // starts 4 below the top.
    if (flags & DT_VCENTER) y = r.Top + (r.Height() - m.Height) / 2;
    else if (flags & DT_BOTTOM) y = r.Bottom - m.Height;
  }
  TCanvas& dev = Device();
  Integer saved = dev.SaveState();
  if (!(flags & DT_NOCLIP)) dev.IntersectClipRect(r);
  // Taken by copy because the ellipsis step may shorten it.
  for (String line : lines) {
    Integer w = m.TextWidth(line);
    if ((flags & DT_END_ELLIPSIS) && w > r.Width()) {
      // Room is what remains after the dots. "ABCD" is 23 wide in MS Sans Serif; in a width of 20,
      // room is 14, A and B use 11 and C would make 17, so "AB..." results. If room is negative,
      // only the dots remain.
      Integer room = r.Width() - m.TextWidth("...");
      size_t i = 0;
      Integer used = 0;
      while (i < line.size()) {
        // Stepping by whole characters keeps a double-byte character from being cut in half.
        size_t len = IsGBKLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
        Integer cw = m.TextWidth(std::string_view(line).substr(i, len));
        if (used + cw > room) break;
        used += cw;
        i += len;
      }
      line = line.substr(0, i) + "...";
      w = m.TextWidth(line);
    }
    Integer x = flags & DT_CENTER ? r.Left + (r.Width() - w) / 2 : flags & DT_RIGHT ? r.Right - w : r.Left;
    // Empty lines emit nothing but still advance y below.
    if (!line.empty()) Emit(MakeRecord(TCanvasRecord::ckText, TRect{x, y, x + w, y + m.Height}, line));
    y += m.Height;
  }
  dev.RestoreState(saved);
  return height;
}

void TCanvas::DrawEdge(TRect& r, uint32_t edge, uint32_t flags) {
  TCanvasRecord op = MakeRecord(TCanvasRecord::ckEdge, r);
  // Packs both arguments into one field: edge in the low 16 bits, flags in the high 16.
  // DrawFrameControl packs type and state the same way.
  op.Flags = (edge & 0xFFFF) | (flags << 16);
  Emit(op);
  if (flags & BF_ADJUST) {
    // The record above keeps the outer rectangle; r is then shrunk for the caller, one pixel for
    // an outer border and one for an inner, on the sides named in flags. With both borders on all
    // four sides, (0,0,100,50) becomes (2,2,98,48).
    Integer w = ((edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) ? 1 : 0) +
                ((edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) ? 1 : 0);
    if (flags & BF_FLAT) w = (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) && (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) ? 2 : w;
    if (flags & BF_LEFT) r.Left += w;
    if (flags & BF_TOP) r.Top += w;
    if (flags & BF_RIGHT) r.Right -= w;
    if (flags & BF_BOTTOM) r.Bottom -= w;
  }
}

void TCanvas::DrawFocusRect(const TRect& r) {
  TCanvasRecord op = MakeRecord(TCanvasRecord::ckFocusRect, r);
  // The XOR mode and dotted style are set on the record alone, so the canvas's own pen is
  // unchanged.
  op.PenMode = TPenMode::pmXor;
  op.PenStyle = TPenStyle::psDot;
  Emit(op);
}

void TCanvas::DrawFrameControl(const TRect& r, uint32_t type, uint32_t state) {
  TCanvasRecord op = MakeRecord(TCanvasRecord::ckFrameControl, r);
  op.Flags = (type & 0xFFFF) | (state << 16);
  Emit(op);
}

void TCanvas::Draw(Integer x, Integer y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  // The target rectangle has the graphic's own size, so nothing is scaled here.
  graphic->DrawOn(this, TRect{x, y, x + graphic->Width(), y + graphic->Height()});
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
  TCanvasRecord op = MakeRecord(TCanvasRecord::ckCopy, dest);
  // The record points at the source's device and does not keep that canvas alive.
  op.Source = source ? &source->Device() : nullptr;
  op.SourceRect = sourceRect;
  op.Flags = SRCCOPY;
  Emit(op);
}

void TCanvas::CopyTransparent(const TRect& dest, TCanvas* source, const TRect& sourceRect, TColor key) {
  TCanvasRecord op = MakeRecord(TCanvasRecord::ckCopy, dest);
  op.Source = source ? &source->Device() : nullptr;
  op.SourceRect = sourceRect;
  op.Flags = SRCCOPY;
  // The key colour is the only difference from CopyRect: it marks the source pixels to leave out.
  op.Key = key;
  Emit(op);
}

TColor TCanvas::Pixel(Integer x, Integer y) const {
  const TCanvas& dev = Device();
  // Without a surface there are no pixels to read, and clNone tells the caller so.
  // TBitmap::TransparentColor relies on this.
  if (!dev.FSurface) return clNone;
  return RasterPixel(dev.FSurface, x + dev.FOrigin.X, y + dev.FOrigin.Y);
}

void TCanvas::SetPixel(Integer x, Integer y, TColor color) {
  TCanvasRecord op = MakeRecord(TCanvasRecord::ckPixel, TRect{x, y, x + 1, y + 1});
  // A pixel record carries its colour in BrushColor; the canvas's brush is not touched.
  op.BrushColor = color;
  Emit(op);
}

// Returns the bounding box of the clip pieces in logical coordinates, which may cover areas that
// ExcludeClipRect removed. An unclipped 100 by 50 device with origin (10,20) gives
// (-10,-20,90,30).
TRect TCanvas::ClipRect() const {
  const TCanvas& dev = Device();
  TRect b{0, 0, dev.FDeviceSize.cx, dev.FDeviceSize.cy};
  if (dev.FClipped) {
    if (dev.FClip.empty()) return TRect{};
    b = dev.FClip[0];
    for (const TRect& r : dev.FClip)
      b = TRect{std::min(b.Left, r.Left), std::min(b.Top, r.Top), std::max(b.Right, r.Right),
                std::max(b.Bottom, r.Bottom)};
  }
  return Offset(b, TPoint{-dev.FOrigin.X, -dev.FOrigin.Y});
}

void TCanvas::IntersectClipRect(const TRect& r) {
  TCanvas& dev = Device();
  TRect s = Offset(r, dev.FOrigin);
  // FClipped separates two cases of an empty list: when false there is no clip, when true nothing
  // is visible. The first clip is bounded by the device, and it sets the flag even if no area is
  // left.
  if (!dev.FClipped) {
    dev.FClipped = true;
    dev.FClip.clear();
    TRect i = Intersection(s, TRect{0, 0, dev.FDeviceSize.cx, dev.FDeviceSize.cy});
    if (!i.IsEmpty()) dev.FClip.push_back(i);
    return;
  }
  std::vector<TRect> out;
  for (const TRect& c : dev.FClip) {
    TRect i = Intersection(c, s);
    if (!i.IsEmpty()) out.push_back(i);
  }
  dev.FClip = std::move(out);
}

void TCanvas::ExcludeClipRect(const TRect& r) {
  TCanvas& dev = Device();
  TRect s = Offset(r, dev.FOrigin);
  if (!dev.FClipped) {
    dev.FClipped = true;
    // Subtraction needs something to cut from, so an unclipped device first gets its full area as
    // the one piece.
    dev.FClip = {TRect{0, 0, dev.FDeviceSize.cx, dev.FDeviceSize.cy}};
  }
  std::vector<TRect> out;
  for (const TRect& c : dev.FClip) Subtract(c, s, out);
  dev.FClip = std::move(out);
}

void TCanvas::SelectClipRect(const TRect* r) {
  TCanvas& dev = Device();
  // Dropping the old clip first makes this a replacement, where IntersectClipRect alone could only
  // narrow it. A null r leaves the device unclipped.
  dev.FClipped = false;
  dev.FClip.clear();
  if (r) dev.IntersectClipRect(*r);
}

bool TCanvas::RectVisible(const TRect& r) const {
  const TCanvas& dev = Device();
  TRect s = Offset(r, dev.FOrigin);
  if (s.IsEmpty()) return false;
  if (!dev.FClipped) return !Intersection(s, TRect{0, 0, dev.FDeviceSize.cx, dev.FDeviceSize.cy}).IsEmpty();
  for (const TRect& c : dev.FClip)
    if (!Intersection(c, s).IsEmpty()) return true;
  return false;
}

// The result is the new stack depth, a 1-based number to hand to RestoreState.
Integer TCanvas::SaveState() {
  FSaved.push_back(TSavedState{FOrigin, FClipped, FClip, FPen->Color(), FPen->Width(), FPen->Style(), FPen->Mode(),
                               FBrush->Color(), FBrush->Style(), FFont->Name(), FFont->Size(), FFont->Color(),
                               FFont->Style()});
  return Integer(FSaved.size());
}

void TCanvas::RestoreState(Integer saved) {
  if (FSaved.empty()) return;
  // A negative number means the latest state. Restoring an older one also discards those saved
  // after it: with three saved, 1 empties the stack. Zero or a number beyond the depth is ignored.
  size_t n = saved < 0 ? FSaved.size() : size_t(saved);
  if (n == 0 || n > FSaved.size()) return;
  // Moved out before the resize, which destroys the entry.
  TSavedState st = std::move(FSaved[n - 1]);
  FSaved.resize(n - 1);
  FOrigin = st.Origin;
  FClipped = st.Clipped;
  FClip = std::move(st.Clip);
  FPen->SetColor(st.PenColor);
  FPen->SetWidth(st.PenWidth);
  FPen->SetStyle(st.PenStyle);
  FPen->SetMode(st.PenMode);
  FBrush->SetColor(st.BrushColor);
  FBrush->SetStyle(st.BrushStyle);
  FFont->SetName(st.FontName);
  FFont->SetSize(st.FontSize);
  FFont->SetColor(st.FontColor);
  FFont->SetStyle(st.FontStyle);
}

void TCanvas::SetBackend(std::unique_ptr<TCanvasBackend> backend) { FBackend = std::move(backend); }

const std::vector<TCanvasRecord>& TCanvas::Records() const {
  // Allocated once and not freed, so the returned reference stays valid even during program
  // shutdown. It serves canvases whose backend does not record.
  static const std::vector<TCanvasRecord>* const kEmpty = new std::vector<TCanvasRecord>;
  auto* rec = dynamic_cast<TRecordingBackend*>(FBackend.get());
  return rec ? rec->Records : *kEmpty;
}

void TCanvas::ClearRecords() {
  if (auto* rec = dynamic_cast<TRecordingBackend*>(FBackend.get())) rec->Records.clear();
}

bool BitBlt(HDC dest, Integer x, Integer y, Integer width, Integer height, HDC source, Integer sx, Integer sy,
            uint32_t rop) {
  if (!dest) return false;
  // Only the plain copy is supported; other raster operations report failure and draw nothing.
  // Both rectangles share width and height, so there is no scaling.
  if (rop != SRCCOPY) return false;
  dest->CopyRect(TRect{x, y, x + width, y + height}, source, TRect{sx, sy, sx + width, sy + height});
  return true;
}

// ---- bitmaps ---------------------------------------------------------------

TBitmap::TBitmap() : FCanvas(MakeOwned<TCanvas>()), FPixels(nullptr, &RasterFree) {
  FCanvas->SetDeviceSize(TSize{0, 0});
}

TBitmap::~TBitmap() = default;

void TBitmap::SetSize(Integer width, Integer height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Asking for the current size keeps the pixels; a real change discards them. Negative sizes have
  // become 0 by now.
  if (width == FWidth && height == FHeight) return;
  FWidth = width;
  FHeight = height;
  FCanvas->SetDeviceSize(TSize{width, height});
  FCanvas->SelectClipRect(nullptr);
  // The canvas holds a bare pointer to the pixels, so it is detached before they are freed. The
  // clip is reset as well, since it was bounded by the old size.
  FCanvas->SetSurface(nullptr);
  FPixels.reset();
  // With raster painting off, or with an empty size, the bitmap has no surface and its canvas only
  // feeds its backend.
  if (RasterPainting() && width > 0 && height > 0) {
    FPixels.reset(RasterCreate(width, height));
    FCanvas->SetSurface(FPixels.get());
  }
}

TColor TBitmap::TransparentColor() const {
  // clDefault means no explicit choice: the bottom-left pixel then decides, or white if there is
  // no pixel to read.
  if (FTransparentColor != clDefault) return FTransparentColor;
  TColor c = FHeight > 0 ? FCanvas->Pixel(0, FHeight - 1) : clNone;
  return c == clNone ? clWhite : c;
}

void TBitmap::DrawOn(TCanvas* canvas, const TRect& r) {
  if (!canvas) return;
  TRect all{0, 0, FWidth, FHeight};
  if (FTransparent) canvas->CopyTransparent(r, FCanvas.get(), all, TransparentColor());
  else canvas->CopyRect(r, FCanvas.get(), all);
}

void TBitmap::Assign(TPersistent* source) {
  auto* b = dynamic_cast<TBitmap*>(source);
  if (!b) return TGraphic::Assign(source);
  // Going through zero forces the next SetSize to build a fresh surface; with equal sizes it would
  // return early and keep the old pixels and clip.
  SetSize(0, 0);
  SetSize(b->FWidth, b->FHeight);
  FTransparent = b->FTransparent;
  FTransparentColor = b->FTransparentColor;
  // An opaque copy even for a transparent bitmap, so that pixels in the key colour are carried
  // over too.
  if (FWidth > 0 && FHeight > 0) FCanvas->CopyRect(TRect{0, 0, FWidth, FHeight}, b->FCanvas.get(), TRect{0, 0, FWidth, FHeight});
}
