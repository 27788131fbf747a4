// The raster backend. Shapes are drawn by a small software rasteriser
// straight into the cairo image's pixels (exact, XOR-capable, no
// antialiasing); text goes through pango, one glyph per character: its ink
// is cut out of what pango draws and put, on whole pixels, inside the
// character's cell of the metrics table (squeezed where the cell is
// narrower than the glyph), so a one-pixel 'i' still shows and never lands
// on its neighbour.
#include "platform/ui/Raster.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Windows.h"

// Width and Height are the limits that drawing goes by, not the size of the cairo image:
// RasterCreate makes an image of at least 1 x 1 even when they are 0.
struct TRasterSurface {
  cairo_surface_t* Surface = nullptr;
  Integer Width = 0, Height = 0;
};

namespace {

// While this is false RasterWindowShown makes no images. EnsureSurfaces switches it on for the
// first capture and leaves it on.
bool gRaster = false;
constexpr Integer kMaxSurfaceSide = 8192;
// Retained images of top-level windows by handle; allocated on first use,
// freed by RasterFinalize.
std::map<HWND, TRasterSurface*>* gRetained = nullptr;

// One character's ink in one font, as coverage: what pango draws, cut to
// the pixels that carry ink. Drawing places these pixels in the
// character's cell of the metrics table instead of letting pango place the
// glyph, so that no glyph reaches into its neighbour's cell.
struct TGlyphInk {
  Integer Left = 0, Top = 0;      // the ink's top-left, from the layout's origin
  Integer Width = 0, Height = 0;  // 0: no ink (a blank)
  Integer LogicalWidth = 0;       // the glyph's own advance
  std::vector<uint8_t> Alpha;     // Width * Height, row by row
};

// Glyph inks by face size key and character, made once.
struct TGlyphCache {
  PangoContext* Context = nullptr;
  // Entries are not evicted before RasterFinalize. A std::map keeps its elements in place when
  // others are added, which lets GlyphInk hand out references into it.
  std::map<std::pair<std::string, std::string>, TGlyphInk> Inks;
  std::map<std::string, double> Scale;  // font key -> pixel size per cell pixel
};
TGlyphCache* gGlyphs = nullptr;

// The proportional faces (MS Sans Serif's table) draw with the CJK font's
// own Latin glyphs. The fixed-width faces (宋体, 新宋体: every byte one
// half cell) draw with its monospaced cut, whose Latin glyphs are made for
// half cells: the proportional ones stood unevenly in equal cells ("bui ld",
// "2026 -12"). Both cuts come in the one Debian font file.
const char* const kFace = "WenQuanYi Micro Hei";
const char* const kFixedFace = "WenQuanYi Micro Hei Mono";

// Turns a TColor, which has red in its lowest byte, into the 0xRRGGBB order of the cairo pixels:
// pure red goes from 0x0000FF to 0xFF0000. ColorToRGB runs first because system colours such as
// clBtnFace are not channel values themselves.
uint32_t Rgb(TColor c) {
  c = ColorToRGB(c);
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// Direct pixel access with the clip region (surface coordinates).
class TPixels {
 public:
  // The flush lets cairo finish its own pending drawing before the pixels are touched directly,
  // and the destructor's mark tells cairo that they changed. Both the surface and the clip list
  // are borrowed and must outlive this object. A null clip means the whole surface, whereas an
  // empty list lets nothing through.
  TPixels(TRasterSurface* s, const std::vector<TRect>* clip) : FSurface(s), FClip(clip) {
    cairo_surface_flush(s->Surface);
    FData = cairo_image_surface_get_data(s->Surface);
    FStride = cairo_image_surface_get_stride(s->Surface);
  }
  ~TPixels() { cairo_surface_mark_dirty(FSurface->Surface); }
  TPixels(const TPixels&) = delete;
  TPixels& operator=(const TPixels&) = delete;

  bool Inside(Integer x, Integer y) const {
    if (x < 0 || y < 0 || x >= FSurface->Width || y >= FSurface->Height) return false;
    if (!FClip) return true;
    for (const TRect& r : *FClip)
      if (r.Contains(TPoint{x, y})) return true;
    return false;
  }
  // Does no bounds check: callers test Inside or clip their rectangle first. The stride counts
  // bytes and can exceed four times the width, so the row is found in bytes and only then indexed
  // as 32-bit pixels.
  uint32_t& At(Integer x, Integer y) { return reinterpret_cast<uint32_t*>(FData + size_t(y) * size_t(FStride))[x]; }
  // Combines one pixel with the pen colour. Masking keeps the unused top byte at zero after an
  // inversion. Drawing twice with pmXor restores the pixel: 0xFFFFFF with 0x0000FF gives 0xFFFF00,
  // and the second time 0xFFFFFF again. Because Inside only answers yes or no, a pixel under two
  // overlapping clip rectangles is still changed once per call. Modes without a case of their own
  // draw as a plain copy.
  void Plot(Integer x, Integer y, uint32_t rgb, TPenMode mode) {
    if (!Inside(x, y)) return;
    uint32_t& p = At(x, y);
    switch (mode) {
      case TPenMode::pmXor: p = (p ^ rgb) & 0xFFFFFF; break;
      case TPenMode::pmNot: p = ~p & 0xFFFFFF; break;
      case TPenMode::pmNotXor: p = ~(p ^ rgb) & 0xFFFFFF; break;
      case TPenMode::pmNop: break;
      case TPenMode::pmBlack: p = 0; break;
      case TPenMode::pmWhite: p = 0xFFFFFF; break;
      case TPenMode::pmNotCopy: p = ~rgb & 0xFFFFFF; break;
      default: p = rgb; break;
    }
  }
  // Overwrites without a pen mode, so overlapping clip rectangles do no harm: the shared pixels
  // just get the same colour twice. The rectangle is cut to the surface before a row pointer is
  // taken, which keeps the unchecked At within the image.
  void Fill(TRect r, uint32_t rgb) {
    r = TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, FSurface->Width),
              std::min(r.Bottom, FSurface->Height)};
    if (r.IsEmpty()) return;
    auto fillPart = [&](const TRect& part) {
      for (Integer y = part.Top; y < part.Bottom; ++y) {
        uint32_t* row = &At(0, y);
        std::fill(row + part.Left, row + part.Right, rgb);
      }
    };
    if (!FClip) return fillPart(r);
    for (const TRect& c : *FClip) {
      TRect i{std::max(r.Left, c.Left), std::max(r.Top, c.Top), std::min(r.Right, c.Right),
              std::min(r.Bottom, c.Bottom)};
      if (!i.IsEmpty()) fillPart(i);
    }
  }

 private:
  TRasterSurface* FSurface;
  const std::vector<TRect>* FClip;
  unsigned char* FData;
  int FStride;
};

// Whether pixel n of a styled line is drawn.
bool StyleOn(TPenStyle style, Integer n) {
  // n counts pixels from the start of the line, so a pattern starts anew with each line. A dash is
  // 6 on and 2 off. Dash-dot repeats every 11 pixels: 0 to 5 on, 6 and 7 off, 8 on, 9 and 10 off.
  // Dash-dot-dot adds one more dot at 11 and repeats every 14.
  switch (style) {
    case TPenStyle::psDot: return n % 2 == 0;
    case TPenStyle::psDash: return n % 8 < 6;
    case TPenStyle::psDashDot: {
      Integer k = n % 11;
      return k < 6 || k == 8;
    }
    case TPenStyle::psDashDotDot: {
      Integer k = n % 14;
      return k < 6 || k == 8 || k == 11;
    }
    case TPenStyle::psClear: return false;
    default: return true;
  }
}

// A line from (x0, y0) to (x1, y1) without its end point, as the
// platform's LineTo draws it; a wide pen is centred with flat ends.
void DrawLine(TPixels& px, Integer x0, Integer y0, Integer x1, Integer y1, uint32_t rgb, TPenMode mode,
              TPenStyle style, Integer width) {
  if (style == TPenStyle::psClear || mode == TPenMode::pmNop) return;
  width = std::max<Integer>(width, 1);
  // A width of 3 covers the offsets -1, 0 and 1; a width of 2 covers -1 and 0, so an even pen
  // leans up and to the left.
  Integer lo = -(width / 2), hi = lo + width;  // band across the line
  if (y0 == y1 || x0 == x1) {
    bool horz = y0 == y1;
    Integer a = horz ? x0 : y0, b = horz ? x1 : y1;
    Integer step = a <= b ? 1 : -1;
    Integer n = 0;
    // Stopping at b leaves out the end point in either direction, so a line whose ends coincide
    // draws nothing. The counter n runs on through the gaps, which keeps the style pattern in
    // step.
    for (Integer t = a; t != b; t += step, ++n) {
      if (!StyleOn(style, n)) continue;
      for (Integer k = lo; k < hi; ++k) {
        if (horz) px.Plot(t, y0 + k, rgb, mode);
        else px.Plot(x0 + k, t, rgb, mode);
      }
    }
    return;
  }
  // Bresenham's method: dy is kept negative, and err says which axis is due for a step. From (0,
  // 0) to (4, 2) err starts at 2, and the points drawn are (0, 0), (1, 1), (2, 1) and (3, 2); the
  // loop ends on reaching (4, 2) without drawing it. Both tests must use the same e2, since the
  // first one already changes err.
  Integer dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  Integer sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  Integer err = dx + dy, x = x0, y = y0, n = 0;
  while (x != x1 || y != y1) {
    if (StyleOn(style, n++))
      for (Integer k = lo; k < hi; ++k)
        for (Integer j = lo; j < hi; ++j) px.Plot(x + k, y + j, rgb, mode);
    Integer e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void FrameBox(TPixels& px, const TRect& r, uint32_t rgb) {
  if (r.IsEmpty()) return;
  px.Fill(TRect{r.Left, r.Top, r.Right, r.Top + 1}, rgb);
  px.Fill(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, rgb);
  px.Fill(TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, rgb);
  px.Fill(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, rgb);
}

// One ring of an edge: top-left in one colour, bottom-right in another.
void EdgeRing(TPixels& px, const TRect& r, uint32_t flags, uint32_t topLeft, uint32_t bottomRight) {
  // The bottom and right sides are drawn last, so where they meet the top or left side the shared
  // corner pixel takes the bottom-right colour.
  if (r.IsEmpty()) return;
  if (flags & BF_TOP) px.Fill(TRect{r.Left, r.Top, r.Right, r.Top + 1}, topLeft);
  if (flags & BF_LEFT) px.Fill(TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, topLeft);
  if (flags & BF_BOTTOM) px.Fill(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, bottomRight);
  if (flags & BF_RIGHT) px.Fill(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, bottomRight);
}

// Draws up to two one-pixel rings, the outer and then the inner one. After each ring r shrinks
// only on the sides named in flags, so an edge without a bottom keeps its full height there, and
// BF_MIDDLE fills exactly what is left. EDGE_RAISED carries both raised bits and so takes two
// pixels on each drawn side; a single bit such as BDR_SUNKENOUTER takes one. When both the raised
// and the sunken bit of a ring are set, raised wins.
void DrawEdgePixels(TPixels& px, TRect r, uint32_t edge, uint32_t flags) {
  uint32_t light = Rgb(cl3DLight), high = Rgb(clBtnHighlight), shadow = Rgb(clBtnShadow), dark = Rgb(cl3DDkShadow),
           face = Rgb(clBtnFace);
  bool outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER), inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
  if (flags & BF_FLAT) {
    // Flat: a shadow-coloured frame, then the face inside.
    if (outer || inner) {
      EdgeRing(px, r, flags, shadow, shadow);
      if (flags & BF_LEFT) ++r.Left;
      if (flags & BF_TOP) ++r.Top;
      if (flags & BF_RIGHT) --r.Right;
      if (flags & BF_BOTTOM) --r.Bottom;
    }
    if (outer && inner) {
      EdgeRing(px, r, flags, face, face);
      if (flags & BF_LEFT) ++r.Left;
      if (flags & BF_TOP) ++r.Top;
      if (flags & BF_RIGHT) --r.Right;
      if (flags & BF_BOTTOM) --r.Bottom;
    }
  } else {
    if (outer) {
      if (edge & BDR_RAISEDOUTER) EdgeRing(px, r, flags, light, dark);
      else EdgeRing(px, r, flags, shadow, high);
      if (flags & BF_LEFT) ++r.Left;
      if (flags & BF_TOP) ++r.Top;
      if (flags & BF_RIGHT) --r.Right;
      if (flags & BF_BOTTOM) --r.Bottom;
    }
    if (inner) {
      if (edge & BDR_RAISEDINNER) EdgeRing(px, r, flags, high, shadow);
      else EdgeRing(px, r, flags, dark, light);
      if (flags & BF_LEFT) ++r.Left;
      if (flags & BF_TOP) ++r.Top;
      if (flags & BF_RIGHT) --r.Right;
      if (flags & BF_BOTTOM) --r.Bottom;
    }
  }
  if (flags & BF_MIDDLE) px.Fill(r, face);
}

// A small arrow pointing down (or up, left, right) centred in r: four
// rows (columns) from the seven-pixel base, row i half-width 3 - i, to the
// one-pixel point on the side the arrow points to.
void Arrow(TPixels& px, const TRect& r, uint32_t dir, uint32_t rgb) {
  // In a 16 x 16 box at the origin the centre is (8, 8). The down arrow starts with columns 5 to
  // 11 in row 7 and ends with column 8 in row 10; the up arrow starts in row 9 and ends in row 6.
  // The box does not limit the arrow's size, only px's clip does.
  Integer cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  for (Integer i = 0; i < 4; ++i) {
    Integer half = 3 - i;
    switch (dir) {
      case DFCS_SCROLLUP: px.Fill(TRect{cx - half, cy + 1 - i, cx + half + 1, cy + 2 - i}, rgb); break;
      case DFCS_SCROLLLEFT: px.Fill(TRect{cx + 1 - i, cy - half, cx + 2 - i, cy + half + 1}, rgb); break;
      case DFCS_SCROLLRIGHT: px.Fill(TRect{cx - 2 + i, cy - half, cx - 1 + i, cy + half + 1}, rgb); break;
      default: px.Fill(TRect{cx - half, cy - 1 + i, cx + half + 1, cy + i}, rgb); break;
    }
  }
}

void DrawFrameControlPixels(TPixels& px, const TRect& r, uint32_t type, uint32_t state) {
  px.Fill(r, Rgb(clBtnFace));
  // A pushed button gets a plain shadow frame, a flat one that is not pushed gets no border, and
  // the rest get the raised edge.
  if (state & (DFCS_FLAT | DFCS_PUSHED)) {
    if (state & DFCS_PUSHED) FrameBox(px, r, Rgb(clBtnShadow));
  } else {
    DrawEdgePixels(px, r, EDGE_RAISED, BF_RECT);
  }
  if (type != DFC_SCROLL) return;
  // The low byte holds the direction; the pushed, inactive and flat bits lie above it and have to
  // be masked off before the comparison.
  uint32_t dir = state & 0xFF;
  if (dir == DFCS_SCROLLCOMBOBOX) dir = DFCS_SCROLLDOWN;
  TRect a = r;
  if (state & DFCS_PUSHED) OffsetRect(a, 1, 1);
  if (state & DFCS_INACTIVE) {
    // The disabled look is engraved: a highlight copy one pixel down and to the right first, then
    // the shadow-coloured arrow in its proper place. The other order would let the highlight cover
    // part of the arrow.
    OffsetRect(a, 1, 1);
    Arrow(px, a, dir, Rgb(clBtnHighlight));
    OffsetRect(a, -1, -1);
    Arrow(px, a, dir, Rgb(clBtnShadow));
  } else {
    Arrow(px, a, dir, Rgb(clBtnText));
  }
}

void FocusRectPixels(TPixels& px, const TRect& r) {
  if (r.IsEmpty()) return;
  // One counter runs clockwise round the border, so the dots go on evenly past the corners.
  // Inverting means that drawing the same rectangle again removes it, provided each border pixel
  // is visited once; the shifted loop starts see to the corners, and the extra conditions to
  // rectangles one pixel high or wide. A 4 x 3 rectangle visits 4 + 2 + 3 + 1 = 10 pixels and
  // inverts 5.
  Integer n = 0;
  auto inv = [&](Integer x, Integer y) {
    if (n++ % 2 == 0) px.Plot(x, y, 0, TPenMode::pmNot);
  };
  for (Integer x = r.Left; x < r.Right; ++x) inv(x, r.Top);
  for (Integer y = r.Top + 1; y < r.Bottom; ++y) inv(r.Right - 1, y);
  for (Integer x = r.Right - 2; x >= r.Left && r.Bottom - 1 > r.Top; --x) inv(x, r.Bottom - 1);
  for (Integer y = r.Bottom - 2; y > r.Top && r.Right - 1 > r.Left; --y) inv(r.Left, y);
}

// Makes the cache and its pango context on first use; RasterFinalize frees both. The font options
// are fixed here, so that glyphs do not follow the desktop's settings: grey antialiasing gives the
// single coverage value per pixel that TGlyphInk stores, and metric hinting rounds font metrics to
// whole pixels.
TGlyphCache& Glyphs() {
  if (!gGlyphs) {
    gGlyphs = new TGlyphCache;
    gGlyphs->Context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(gGlyphs->Context, opts);
    cairo_font_options_destroy(opts);
  }
  return *gGlyphs;
}

// The pango font description whose line height fits a cell of the table's
// height.
std::string FontKey(Integer cellHeight, bool bold, bool fixedPitch) {
  // A bold fixed-width face in a 13-pixel cell has the key "13bm". The key serves both the Scale
  // and the Inks map, so whatever else changes a glyph's look has to become part of it.
  return std::to_string(cellHeight) + (bold ? "b" : "") + (fixedPitch ? "m" : "");
}

// Returns a new layout that the caller must release with g_object_unref. The font size is chosen
// so that the face's whole line height, not its em size, fills the cell: a line height of 125 at
// 100 pixels gives a factor of 0.8, and a 15-pixel cell is then drawn at 12 pixels.
PangoLayout* NewGlyphLayout(const std::string& utf8, Integer cellHeight, bool bold, bool fixedPitch) {
  TGlyphCache& g = Glyphs();
  const char* face = fixedPitch ? kFixedFace : kFace;
  std::string key = FontKey(cellHeight, bold, fixedPitch);
  auto scaleIt = g.Scale.find(key);
  if (scaleIt == g.Scale.end()) {
    // Measure the face's line height at 100 px once per key.
    PangoLayout* probe = pango_layout_new(g.Context);
    PangoFontDescription* d = pango_font_description_from_string(face);
    pango_font_description_set_absolute_size(d, 100 * PANGO_SCALE);
    pango_layout_set_font_description(probe, d);
    // The probe mixes a non-Latin character with Latin letters, one of them with a descender, so
    // the measured line height allows for both kinds.
    pango_layout_set_text(probe, "\xE4\xB8\xAD" "Ag", -1);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(probe, &ink, &logical);
    pango_font_description_free(d);
    g_object_unref(probe);
    double per = logical.height > 0 ? 100.0 / logical.height : 0.8;
    scaleIt = g.Scale.emplace(key, per).first;
  }
  PangoLayout* layout = pango_layout_new(g.Context);
  PangoFontDescription* d = pango_font_description_from_string(face);
  // Absolute sizes are given in pango units, PANGO_SCALE to a pixel. The lower limit keeps a tiny
  // or zero cell height from asking for an empty font.
  pango_font_description_set_absolute_size(d, std::max(1.0, cellHeight * scaleIt->second) * PANGO_SCALE);
  if (bold) pango_font_description_set_weight(d, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  pango_layout_set_text(layout, utf8.c_str(), -1);
  return layout;
}

// Coverage below this is antialiasing fringe, not ink: it does not widen a
// glyph's box (a fringe column would push a narrow letter's stroke aside).
constexpr uint8_t kInkFloor = 48;

// Renders a character once and afterwards answers from the cache. A blank, a glyph too large for
// the mask or a failed mask is cached as well, with a Width of 0, which DrawGlyph takes as nothing
// to draw. The reference stays valid until RasterFinalize.
const TGlyphInk& GlyphInk(const std::string& utf8, Integer cellHeight, bool bold, bool fixedPitch) {
  TGlyphCache& g = Glyphs();
  auto key = std::make_pair(FontKey(cellHeight, bold, fixedPitch), utf8);
  auto it = g.Inks.find(key);
  if (it != g.Inks.end()) return it->second;
  TGlyphInk glyph;
  PangoLayout* layout = NewGlyphLayout(utf8, cellHeight, bold, fixedPitch);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  glyph.LogicalWidth = std::max(1, logical.width);
  // Rendered with a margin, since pixel extents can be a pixel short.
  constexpr Integer kPad = 2;
  Integer w = std::max(ink.width, 0) + 2 * kPad, h = std::max(ink.height, 0) + 2 * kPad;
  if (ink.width > 0 && ink.height > 0 && w <= kMaxSurfaceSide && h <= kMaxSurfaceSide) {
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
      cairo_t* cr = cairo_create(mask);
      cairo_set_source_rgba(cr, 0, 0, 0, 1);
      // Moves the ink's corner to (kPad, kPad), so that ink reaching a little past the reported
      // extents still lands on the mask.
      cairo_translate(cr, kPad - ink.x, kPad - ink.y);
      pango_cairo_show_layout(cr, layout);
      cairo_destroy(cr);
      cairo_surface_flush(mask);
      const unsigned char* data = cairo_image_surface_get_data(mask);
      int stride = cairo_image_surface_get_stride(mask);
      auto at = [&](Integer x, Integer y) { return data[size_t(y) * size_t(stride) + size_t(x)]; };
      // The box starts inside out and grows with each pixel that reaches kInkFloor. If none does,
      // r and b stay -1 and the glyph counts as blank.
      Integer l = w, t = h, r = -1, b = -1;
      for (Integer y = 0; y < h; ++y)
        for (Integer x = 0; x < w; ++x)
          if (at(x, y) >= kInkFloor) {
            l = std::min(l, x);
            r = std::max(r, x);
            t = std::min(t, y);
            b = std::max(b, y);
          }
      if (r >= l && b >= t) {
        glyph.Width = r - l + 1;
        glyph.Height = b - t + 1;
        // Undoes the shift of the rendering to get back to the layout's origin: with ink.x 1 and
        // the first real ink in mask column 3, Left is 1 - 2 + 3 = 2.
        glyph.Left = ink.x - kPad + l;
        glyph.Top = ink.y - kPad + t;
        // Inside the box the faint coverage is kept as well, so the edges of the strokes stay
        // smooth; the floor only decides where the box ends.
        glyph.Alpha.resize(size_t(glyph.Width) * size_t(glyph.Height));
        for (Integer y = 0; y < glyph.Height; ++y)
          for (Integer x = 0; x < glyph.Width; ++x)
            glyph.Alpha[size_t(y) * size_t(glyph.Width) + size_t(x)] = at(l + x, t + y);
      }
    }
    cairo_surface_destroy(mask);
  }
  g_object_unref(layout);
  return g.Inks.emplace(std::move(key), std::move(glyph)).first->second;
}

// Coverage of a glyph resampled to w x h. Each target pixel sums the ink of
// the source area it covers (clamped to opaque), so a stroke squeezed into
// fewer pixels stays dark instead of fading into grey.
std::vector<uint8_t> ResampleInk(const TGlyphInk& glyph, Integer w, Integer h) {
  // The sum is deliberately not divided by the covered area. Squeezing 3 columns into 2 makes each
  // target pixel cover 1.5 source columns; a stroke of coverage 200 in the middle column gives 100
  // to each target, where an average would give 67. Both w and h must be above zero, which
  // DrawGlyph checks before it calls.
  std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
  double fx = double(glyph.Width) / w, fy = double(glyph.Height) / h;
  for (Integer ty = 0; ty < h; ++ty) {
    double y0 = ty * fy, y1 = (ty + 1) * fy;
    for (Integer tx = 0; tx < w; ++tx) {
      double x0 = tx * fx, x1 = (tx + 1) * fx, sum = 0;
      for (Integer sy = Integer(y0); sy < glyph.Height && sy < y1; ++sy) {
        double oy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (Integer sx = Integer(x0); sx < glyph.Width && sx < x1; ++sx) {
          double ox = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
          sum += glyph.Alpha[size_t(sy) * size_t(glyph.Width) + size_t(sx)] * ox * oy;
        }
      }
      out[size_t(ty) * size_t(w) + size_t(tx)] = uint8_t(std::min(255.0, std::round(sum)));
    }
  }
  return out;
}

// Where a character's ink may go: whole pixels inside its cell, with a
// blank column between its ink and the previous character's wherever the
// two cells leave room for one (the gap a font keeps between letters; the
// metrics table gives 'i' and 'l' a single column, so the letter after
// one gives up its first column rather than touching it). A row of
// leading stays clear above every glyph and below a double-byte one,
// whose glyphs fill the em box, so a focus rectangle around a line of
// text runs clear of its strokes; Latin descenders keep the bottom row,
// as the platform's faces draw them.
struct TInkBand {
  Integer Left, Right, Top, Bottom;
};
TInkBand InkBand(Integer x, Integer y, Integer advance, Integer cellHeight, Integer previousInk, bool wide,
                 Integer inkWidth) {
  // Right and Bottom are exclusive. With x 10, an advance of 7 and the previous ink in column 9,
  // the band runs from column 11 to 15: column 10 stays blank after the neighbour and column 16
  // before the next cell. Cells lower than 10 pixels have no row to spare for leading.
  Integer lead = cellHeight >= 10 ? 1 : 0;
  TInkBand band{std::max(x, previousInk + 2), x + advance - 1, y + lead, y + cellHeight - (wide ? lead : 0)};
  // The blank last column is given up when the cell has only one column, or when the band would be
  // narrower than 2 columns or than the ink itself.
  if (advance < 2 || band.Right - band.Left < std::min(inkWidth, 2)) band.Right = x + advance;
  // At least one column remains, even if it touches the previous glyph: a one-column cell at x
  // whose neighbour has ink in x - 1 still gets column x.
  if (band.Right - band.Left < 1) band.Left = band.Right - 1;
  return band;
}

// Places one glyph: at pango's own position where the ink fits its band,
// moved into the band where it does not, and squeezed where it is wider or
// taller than the band. Answers the last column inked (previousInk when
// the glyph has no ink).
Integer DrawGlyph(TPixels& px, const TGlyphInk& glyph, Integer x, Integer y, Integer advance, Integer cellHeight,
                  Integer previousInk, bool wide, uint32_t rgb) {
  if (glyph.Width <= 0 || advance <= 0) return previousInk;
  TInkBand band = InkBand(x, y, advance, cellHeight, previousInk, wide, glyph.Width);
  Integer w = std::min(glyph.Width, band.Right - band.Left), h = std::min(glyph.Height, band.Bottom - band.Top);
  if (w <= 0 || h <= 0) return previousInk;
  // Centres the glyph's own advance in the cell of the metrics table: an advance of 5 in a cell of
  // 7 moves it one column to the right. A glyph wider than its cell gets a negative shift.
  Integer left = x + Integer(std::lround((advance - glyph.LogicalWidth) / 2.0)) + glyph.Left;
  // std::clamp needs its lower limit not to exceed the upper one. That holds here and for top,
  // because w and h were already cut to the size of the band.
  left = std::clamp(left, band.Left, band.Right - w);
  Integer top = std::clamp(y + glyph.Top, band.Top, band.Bottom - h);
  std::vector<uint8_t> squeezed;
  const std::vector<uint8_t>* alpha = &glyph.Alpha;
  if (w != glyph.Width || h != glyph.Height) {
    squeezed = ResampleInk(glyph, w, h);
    alpha = &squeezed;
  }
  const uint32_t cr = (rgb >> 16) & 0xFF, cg = (rgb >> 8) & 0xFF, cb = rgb & 0xFF;
  for (Integer j = 0; j < h; ++j)
    for (Integer i = 0; i < w; ++i) {
      uint32_t a = (*alpha)[size_t(j) * size_t(w) + size_t(i)];
      if (a == 0 || !px.Inside(left + i, top + j)) continue;
      uint32_t& p = px.At(left + i, top + j);
      // Blends one channel by coverage, with 127 added to round to the nearest value: black at
      // coverage 128 over white gives 32512 / 255 = 127. Full coverage gives exactly the text
      // colour.
      auto mix = [a](uint32_t d, uint32_t c) { return (d * (255 - a) + c * a + 127) / 255; };
      p = (mix((p >> 16) & 0xFF, cr) << 16) | (mix((p >> 8) & 0xFF, cg) << 8) | mix(p & 0xFF, cb);
    }
  return left + w - 1;
}

// Name, size and colour of the font come from the record, but bold and underline from the canvas.
// This is why RasterPaintNonClient passes a canvas of its own with a bold font when it draws a
// caption.
void DrawTextGlyphs(TRasterSurface* s, const TCanvas& canvas, const TCanvasRecord& op, TPoint origin,
                    const std::vector<TRect>* clip) {
  TTextMetrics m = TextMetricsOf(op.FontName, op.FontSize);
  bool bold = canvas.Font()->Style().Contains(TFontStyle::fsBold);
  uint32_t rgb = Rgb(op.FontColor);
  Integer x = op.R.Left + origin.X, y = op.R.Top + origin.Y;
  const String& text = op.Text;
  TPixels px(s, clip);
  // InkBand keeps ink at least two columns past the previous ink, so this start value lets the
  // first character use its cell from the first column.
  Integer previousInk = x - 2;
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    // A GBK lead byte takes the next byte with it. One at the very end of the text has no partner
    // and is handled as a single byte, so the loop does not read past the end.
    size_t len = IsGBKLeadByte(c) && i + 1 < text.size() ? 2 : 1;
    std::string_view ch = std::string_view(text).substr(i, len);
    Integer advance = m.TextWidth(ch);
    // Blanks and control characters only move x on. The previous ink stays as it was, so the
    // letter after a blank normally has its whole cell free.
    if (c > ' ')
      previousInk = DrawGlyph(px, GlyphInk(GBKToUTF8(ch), m.Height, bold, m.AsciiWidths == nullptr), x, y, advance,
                              m.Height, previousInk, len == 2, rgb);
    x += advance;
    i += len;
  }
  if (canvas.Font()->Style().Contains(TFontStyle::fsUnderline))
    px.Fill(TRect{op.R.Left + origin.X, op.R.Bottom + origin.Y - 1, x, op.R.Bottom + origin.Y}, rgb);
}

// Copies from another canvas's surface, leaving out pixels of the transparent colour op.Key and
// those that lie outside the source. A source without a surface copies nothing. The source is read
// into an image of its own before any pixel is written, in the stretched case as well, so source
// and destination may be the same surface.
void CopyPixels(TRasterSurface* dest, const TCanvasRecord& op, TPoint origin, const std::vector<TRect>* clip) {
  const TCanvas* src = op.Source;
  if (!src || !src->Surface()) return;
  TRasterSurface* from = src->Surface();
  TPoint so = src->Origin();
  if (op.R.Width() > 0 && op.R.Height() > 0 && op.SourceRect.Width() > 0 && op.SourceRect.Height() > 0 &&
      (op.R.Width() != op.SourceRect.Width() || op.R.Height() != op.SourceRect.Height())) {
    // Sizes differ: the source is stretched over the destination (nearest
    // pixel), as the platform's CopyRect does.
    TRect area{op.SourceRect.Left + so.X, op.SourceRect.Top + so.Y, op.SourceRect.Right + so.X,
               op.SourceRect.Bottom + so.Y};
    TRasterImage part = RasterCopy(from, &area);
    if (part.Width <= 0 || part.Height <= 0) return;
    // Pixels read from the surface have a zero top byte, so 0xFFFFFFFF matches none of them and
    // stands for no transparent colour.
    uint32_t key = op.Key == clNone ? 0xFFFFFFFFu : Rgb(op.Key);
    TPixels px(dest, clip);
    for (Integer y = 0; y < op.R.Height(); ++y)
      for (Integer x = 0; x < op.R.Width(); ++x) {
        // Nearest source pixel, rounded down: 2 source columns over 4 target columns give 0, 0, 1,
        // 1. The product is formed in 64 bits so that large sizes do not overflow.
        Integer sx = Integer(int64_t(x) * op.SourceRect.Width() / op.R.Width());
        Integer sy = Integer(int64_t(y) * op.SourceRect.Height() / op.R.Height());
        if (sx >= part.Width || sy >= part.Height) continue;
        uint32_t p = part.Pixels[size_t(sy) * size_t(part.Width) + size_t(sx)];
        if (p == 0xFF000000u || p == key) continue;
        px.Plot(op.R.Left + origin.X + x, op.R.Top + origin.Y + y, p, TPenMode::pmCopy);
      }
    return;
  }
  // Positive sizes that differ were handled above, so here the sizes are equal or one of them is
  // zero or negative; the latter copies nothing.
  Integer w = std::min(op.R.Width(), op.SourceRect.Width()), h = std::min(op.R.Height(), op.SourceRect.Height());
  if (w <= 0 || h <= 0) return;
  // Read first: the source may be the destination.
  TRasterImage part;
  TRect area{op.SourceRect.Left + so.X, op.SourceRect.Top + so.Y, op.SourceRect.Left + so.X + w,
             op.SourceRect.Top + so.Y + h};
  part = RasterCopy(from, &area);
  uint32_t key = op.Key == clNone ? 0xFFFFFFFFu : Rgb(op.Key);
  TPixels px(dest, clip);
  for (Integer y = 0; y < part.Height; ++y)
    for (Integer x = 0; x < part.Width; ++x) {
      uint32_t p = part.Pixels[size_t(y) * size_t(part.Width) + size_t(x)];
      if (p == 0xFF000000u || p == key) continue;  // outside the source, or transparent
      px.Plot(op.R.Left + origin.X + x, op.R.Top + origin.Y + y, p, TPenMode::pmCopy);
    }
}

// Creates a null entry for a window that has none, so only RasterWindowShown, which fills it,
// should use this; RetainedSurface looks up without adding. The reference stays valid while other
// windows come and go.
TRasterSurface*& RetainedSlot(HWND h) {
  if (!gRetained) gRetained = new std::map<HWND, TRasterSurface*>;
  return (*gRetained)[h];
}

}  // namespace

// ---- the image copy ----------------------------------------------------------

TColor TRasterImage::Pixel(Integer x, Integer y) const {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return clNone;
  uint32_t p = Pixels[size_t(y) * size_t(Width) + size_t(x)];
  return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
}

void SetRasterPainting(bool on) { gRaster = on; }
bool RasterPainting() { return gRaster; }

// Returns a new surface, white all over, that the caller releases with RasterFree. The result is
// never null.
TRasterSurface* RasterCreate(Integer width, Integer height) {
  auto* s = new TRasterSurface;
  // No screen is larger: pixels beyond are not kept.
  s->Width = std::clamp(width, 0, kMaxSurfaceSide);
  s->Height = std::clamp(height, 0, kMaxSurfaceSide);
  s->Surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(s->Width, 1), std::max(s->Height, 1));
  if (cairo_surface_status(s->Surface) != CAIRO_STATUS_SUCCESS) {
    // Out of memory: an empty image that draws nothing.
    cairo_surface_destroy(s->Surface);
    s->Surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    // With both sides 0 the clip tests of TPixels reject every pixel, so callers need no check of
    // their own for a failed allocation.
    s->Width = s->Height = 0;
  }
  TPixels px(s, nullptr);
  px.Fill(TRect{0, 0, s->Width, s->Height}, 0xFFFFFF);
  return s;
}

void RasterFree(TRasterSurface* s) {
  if (!s) return;
  cairo_surface_destroy(s->Surface);
  delete s;
}

TSize RasterSize(const TRasterSurface* s) { return s ? TSize{s->Width, s->Height} : TSize{}; }

TColor RasterPixel(const TRasterSurface* s, Integer x, Integer y) {
  if (!s || x < 0 || y < 0 || x >= s->Width || y >= s->Height) return clNone;
  cairo_surface_flush(s->Surface);
  const unsigned char* data = cairo_image_surface_get_data(s->Surface);
  int stride = cairo_image_surface_get_stride(s->Surface);
  uint32_t p = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride))[x] & 0xFFFFFF;
  return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
}

// Replays one canvas record on the surface. The record has canvas coordinates; origin moves them
// to the surface, whose coordinates the clip already uses. The records that cover text and copies
// pass op and origin on, because their helpers do the shift themselves.
void RasterDraw(TRasterSurface* s, const TCanvas& canvas, const TCanvasRecord& op, TPoint origin,
                const std::vector<TRect>* clip) {
  if (!s) return;
  TRect r{op.R.Left + origin.X, op.R.Top + origin.Y, op.R.Right + origin.X, op.R.Bottom + origin.Y};
  // A clear brush only matters for rectangles and text, which then leave the background as it is.
  // FillRect and FrameRect records paint with the brush colour regardless.
  bool brush = op.BrushStyle != TBrushStyle::bsClear;
  switch (op.Kind) {
    case TCanvasRecord::ckFillRect: {
      TPixels px(s, clip);
      px.Fill(r, Rgb(op.BrushColor));
      return;
    }
    case TCanvasRecord::ckFrameRect: {
      TPixels px(s, clip);
      FrameBox(px, r, Rgb(op.BrushColor));
      return;
    }
    case TCanvasRecord::ckRectangle: {
      TPixels px(s, clip);
      if (brush) px.Fill(r, Rgb(op.BrushColor));
      if (op.PenStyle != TPenStyle::psClear) {
        uint32_t pen = Rgb(op.PenColor);
        // Each side leaves out its end point, which is where the next side begins, so every corner
        // is drawn once; with pmXor a corner drawn twice would vanish. A 4 x 3 rectangle gets 3 +
        // 2 + 3 + 2 = 10 pixels.
        DrawLine(px, r.Left, r.Top, r.Right - 1, r.Top, pen, op.PenMode, op.PenStyle, 1);
        DrawLine(px, r.Right - 1, r.Top, r.Right - 1, r.Bottom - 1, pen, op.PenMode, op.PenStyle, 1);
        DrawLine(px, r.Right - 1, r.Bottom - 1, r.Left, r.Bottom - 1, pen, op.PenMode, op.PenStyle, 1);
        DrawLine(px, r.Left, r.Bottom - 1, r.Left, r.Top, pen, op.PenMode, op.PenStyle, 1);
      }
      return;
    }
    case TCanvasRecord::ckLine: {
      TPixels px(s, clip);
      DrawLine(px, r.Left, r.Top, r.Right, r.Bottom, Rgb(op.PenColor), op.PenMode, op.PenStyle, op.PenWidth);
      return;
    }
    case TCanvasRecord::ckText:
      if (brush) {
        TPixels px(s, clip);
        px.Fill(r, Rgb(op.BrushColor));
      }
      DrawTextGlyphs(s, canvas, op, origin, clip);
      return;
    case TCanvasRecord::ckFocusRect: {
      TPixels px(s, clip);
      FocusRectPixels(px, r);
      return;
    }
    case TCanvasRecord::ckEdge: {
      TPixels px(s, clip);
      // The record packs two values into Flags: the edge type in the low 16 bits and the BF_ flags
      // in the high 16. 0x000F0005 unpacks to edge 5 with flags 15. Frame controls use the same
      // layout for type and state.
      DrawEdgePixels(px, r, op.Flags & 0xFFFF, op.Flags >> 16);
      return;
    }
    case TCanvasRecord::ckFrameControl: {
      TPixels px(s, clip);
      DrawFrameControlPixels(px, r, op.Flags & 0xFFFF, op.Flags >> 16);
      return;
    }
    case TCanvasRecord::ckCopy: CopyPixels(s, op, origin, clip); return;
    case TCanvasRecord::ckPixel: {
      TPixels px(s, clip);
      px.Plot(r.Left, r.Top, Rgb(op.BrushColor), TPenMode::pmCopy);
      return;
    }
  }
}

// Moves the pixels of an area within that area; what would leave it is dropped. The strip that is
// uncovered keeps its old pixels, so the caller has to repaint it: moving rows 0 to 99 by -10 puts
// row 10 in row 0 and leaves rows 90 to 99 as they were.
void RasterScroll(TRasterSurface* s, const TRect& area, Integer dx, Integer dy) {
  if (!s) return;
  TRect a{std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, s->Width),
          std::min(area.Bottom, s->Height)};
  if (a.IsEmpty() || (dx == 0 && dy == 0)) return;
  // Works from a copy, since the old and the new place overlap and moving in place could overwrite
  // pixels not yet read.
  TRasterImage copy = RasterCopy(s, &a);
  TPixels px(s, nullptr);
  for (Integer y = 0; y < copy.Height; ++y) {
    Integer ty = a.Top + y + dy;
    if (ty < a.Top || ty >= a.Bottom) continue;
    for (Integer x = 0; x < copy.Width; ++x) {
      Integer tx = a.Left + x + dx;
      if (tx < a.Left || tx >= a.Right) continue;
      px.At(tx, ty) = copy.Pixels[size_t(y) * size_t(copy.Width) + size_t(x)];
    }
  }
}

// The image has the size of the requested area even where that reaches beyond the surface. Those
// pixels keep the mark 0xFF000000, which no real pixel can equal because their top byte is masked
// to zero; CopyPixels relies on this to skip them. An area starting at column -2 therefore has two
// marked columns on its left. A null surface gives an image of 0 x 0.
TRasterImage RasterCopy(const TRasterSurface* s, const TRect* area) {
  TRasterImage img;
  if (!s) return img;
  TRect a = area ? *area : TRect{0, 0, s->Width, s->Height};
  img.Width = std::max(a.Width(), 0);
  img.Height = std::max(a.Height(), 0);
  img.Pixels.assign(size_t(img.Width) * size_t(img.Height), 0xFF000000u);
  cairo_surface_flush(s->Surface);
  const unsigned char* data = cairo_image_surface_get_data(s->Surface);
  int stride = cairo_image_surface_get_stride(s->Surface);
  for (Integer y = 0; y < img.Height; ++y) {
    Integer sy = a.Top + y;
    if (sy < 0 || sy >= s->Height) continue;
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(sy) * size_t(stride));
    for (Integer x = 0; x < img.Width; ++x) {
      Integer sx = a.Left + x;
      if (sx < 0 || sx >= s->Width) continue;
      img.Pixels[size_t(y) * size_t(img.Width) + size_t(x)] = row[sx] & 0xFFFFFF;
    }
  }
  return img;
}

namespace {
// Cairo delivers the PNG in pieces, which are appended in order to the vector behind closure.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

// The whole picture is encoded in memory before the file is touched, so an encoding failure leaves
// an existing file alone. A write error that arrives as an Exception is turned into false.
bool RasterWritePng(const TRasterSurface* s, const String& fileName) {
  if (!s) return false;
  std::vector<uint8_t> bytes;
  cairo_surface_flush(s->Surface);
  if (cairo_surface_write_to_png_stream(s->Surface, &AppendPng, &bytes) != CAIRO_STATUS_SUCCESS) return false;
  try {
    WriteFileBytes(fileName, bytes.data(), bytes.size());
  } catch (const Exception&) {
    return false;
  }
  return true;
}

// ---- windows -------------------------------------------------------------------

TWinControl* TopLevelWindow(TControl* control) {
  TControl* c = control;
  while (c) {
    auto* w = dynamic_cast<TWinControl*>(c);
    if (w && (w->IsPopup() || !w->Parent())) return w;
    c = c->Parent();
  }
  return nullptr;
}

// Adds up positions on the way to the top-level window. Left and Top count from the parent's
// client area, so each parent's frame is added as well: a control at (10, 5) in a form with insets
// of 4 at the left and 23 at the top lies at (14, 28). The result is the control's outer corner,
// not that of its client area.
TPoint WindowOriginInSurface(TWinControl* control) {
  TPoint p;
  TControl* c = control;
  while (c) {
    auto* w = dynamic_cast<TWinControl*>(c);
    if (w && (w->IsPopup() || !w->Parent())) break;
    p.X += c->Left();
    p.Y += c->Top();
    if (TWinControl* parent = c->Parent()) {
      TRect in = parent->NonClientInsets();
      p.X += in.Left;
      p.Y += in.Top;
    }
    c = c->Parent();
  }
  return p;
}

// Only looks: it answers null for a window without a handle or an image and makes neither.
TRasterSurface* RetainedSurface(TWinControl* topLevel) {
  if (!topLevel || !topLevel->HandleAllocated() || !gRetained) return nullptr;
  auto it = gRetained->find(topLevel->Handle());
  return it == gRetained->end() ? nullptr : it->second;
}

// Makes sure that a top-level window has an image of its current size. An image that already fits
// is kept with its contents. After a change of size the part common to both sizes is copied over
// and any new part is white until the window paints it.
void RasterWindowShown(TWinControl* topLevel) {
  if (!gRaster || !topLevel) return;
  TRasterSurface*& slot = RetainedSlot(topLevel->Handle());
  TSize want{std::max(topLevel->Width(), 1), std::max(topLevel->Height(), 1)};
  TSize have = RasterSize(slot);
  if (slot && have.cx == want.cx && have.cy == want.cy) return;
  TRasterSurface* fresh = RasterCreate(want.cx, want.cy);
  if (slot) {
    // Keep what the screen showed in the part that stays.
    TCanvasRecord op{};
    op.Kind = TCanvasRecord::ckCopy;
    op.R = TRect{0, 0, have.cx, have.cy};
    TCanvas tmp;
    tmp.SetSurface(slot);
    op.Source = &tmp;
    op.SourceRect = TRect{0, 0, have.cx, have.cy};
    CopyPixels(fresh, op, TPoint{}, nullptr);
    RasterFree(slot);
  }
  slot = fresh;
}

void RasterForgetWindow(HWND hwnd) {
  if (!gRetained) return;
  auto it = gRetained->find(hwnd);
  if (it == gRetained->end()) return;
  RasterFree(it->second);
  gRetained->erase(it);
}

void RasterPaintNonClient(TWinControl* control) {
  TWinControl* top = TopLevelWindow(control);
  TRasterSurface* s = RetainedSurface(top);
  if (!s || !control->HandleAllocated()) return;
  TPoint o = WindowOriginInSurface(control);
  TRect win{o.X, o.Y, o.X + control->Width(), o.Y + control->Height()};
  TRect in = control->NonClientInsets();
  std::vector<TRect> clip;
  // A child's frame is clipped by its parents' client areas.
  TRect limit = win;
  // Narrows the clip by the client area of each parent up to and including the top-level window.
  // For the top-level window itself the loop does not run, and limit stays its full rectangle.
  for (TWinControl* p = control->Parent(); p && control != top && p != nullptr; p = p->Parent()) {
    TPoint po = WindowOriginInSurface(p);
    TRect pin = p->NonClientInsets();
    TRect pc{po.X + pin.Left, po.Y + pin.Top, po.X + p->Width() - pin.Right, po.Y + p->Height() - pin.Bottom};
    limit = TRect{std::max(limit.Left, pc.Left), std::max(limit.Top, pc.Top), std::min(limit.Right, pc.Right),
                  std::min(limit.Bottom, pc.Bottom)};
    if (p == top) break;
  }
  if (limit.IsEmpty()) return;
  clip.push_back(limit);
  TPixels px(s, &clip);
  TRect r = win;
  uint32_t style = control->WindowStyle(), ex = control->WindowExStyle();
  if (auto* form = dynamic_cast<TCustomForm*>(control)) {
    // Frame and caption.
    if (form->BorderStyle() != TFormBorderStyle::bsNone) {
      DrawEdgePixels(px, r, EDGE_RAISED, BF_RECT);
      Integer frame = in.Left;
      TRect inner{r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2};
      // The raised edge takes the two outermost pixels, so the face-coloured rings start at 2: a
      // frame of 4 gets two of them.
      for (Integer i = 2; i < frame; ++i) {
        FrameBox(px, inner, Rgb(clBtnFace));
        inner = TRect{inner.Left + 1, inner.Top + 1, inner.Right - 1, inner.Bottom - 1};
      }
      Integer captionH = in.Top - frame;
      // The caption bar leaves the last row above the client area for a face-coloured line. With
      // insets of 4 at the left and 23 at the top, captionH is 19, the bar fills rows 4 to 21 and
      // the line is row 22.
      TRect cap{r.Left + frame, r.Top + frame, r.Right - frame, r.Top + frame + captionH - 1};
      px.Fill(cap, Rgb(clActiveCaption));
      px.Fill(TRect{cap.Left, cap.Bottom, cap.Right, cap.Bottom + 1}, Rgb(clBtnFace));
      if (!form->Caption().empty()) {
        // The caption in the form's face, bold, as the title bar shows it.
        TCanvas title;
        title.Font()->SetStyle(TFontStyles{TFontStyle::fsBold});
        TCanvasRecord op{};
        op.Kind = TCanvasRecord::ckText;
        op.Text = form->Caption();
        op.FontName = form->Font()->Name();
        op.FontSize = form->Font()->Size();
        op.FontColor = clCaptionText;
        TTextMetrics m = TextMetricsOf(op.FontName, op.FontSize);
        // Centres the text in the bar; a text taller than the bar starts at its top instead of
        // above it.
        Integer top = cap.Top + std::max<Integer>(0, (cap.Height() - m.Height) / 2);
        op.R = TRect{cap.Left + 4, top, cap.Right - 4, top + m.Height};
        std::vector<TRect> capClip{TRect{std::max(cap.Left, limit.Left), std::max(cap.Top, limit.Top),
                                         std::min(cap.Right - 4, limit.Right), std::min(cap.Bottom, limit.Bottom)}};
        if (!capClip[0].IsEmpty()) DrawTextGlyphs(s, title, op, TPoint{0, 0}, &capClip);
      }
    }
  } else {
    if (ex & WS_EX_CLIENTEDGE) {
      DrawEdgePixels(px, r, EDGE_SUNKEN, BF_RECT);
      r = TRect{r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2};
    } else if (style & WS_BORDER) {
      FrameBox(px, r, Rgb(clWindowFrame));
      r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    // The bevel lies inside whatever border was drawn, since r was shrunk by it. Each ring is one
    // pixel, as only one half of an edge is asked for: BevelWidth sunken rings and then as many
    // raised ones, so a BevelWidth of 2 takes 4 pixels on each side.
    if (control->BevelKind() != TBevelKind::bkNone) {
      uint32_t kind = control->BevelKind() == TBevelKind::bkFlat   ? BF_FLAT
                      : control->BevelKind() == TBevelKind::bkSoft ? BF_SOFT
                                                                   : 0;
      for (Integer i = 0; i < control->BevelWidth(); ++i) {
        TRect ring{r.Left + i, r.Top + i, r.Right - i, r.Bottom - i};
        DrawEdgePixels(px, ring, BDR_SUNKENOUTER, BF_RECT | kind);
      }
      Integer w = control->BevelWidth();
      r = TRect{r.Left + w, r.Top + w, r.Right - w, r.Bottom - w};
      for (Integer i = 0; i < w; ++i) {
        TRect ring{r.Left + i, r.Top + i, r.Right - i, r.Bottom - i};
        DrawEdgePixels(px, ring, BDR_RAISEDINNER, BF_RECT | kind);
      }
    }
  }
  // Scroll bars: inside the frame, right of and below the client area.
  TPoint c{o.X + in.Left, o.Y + in.Top};
  // The parts of a scroll bar are counted from the corner of the client area, and this moves them
  // to surface coordinates.
  auto shift = [&](TRect r) { return TRect{r.Left + c.X, r.Top + c.Y, r.Right + c.X, r.Bottom + c.Y}; };
  bool shown[2] = {false, false};
  for (int which : {SB_VERT, SB_HORZ}) {
    TScrollBarParts p;
    if (!GetScrollBarParts(control, which, p)) continue;
    // SB_HORZ is 0 and SB_VERT is 1, so the bar's own constant serves as the index.
    shown[which] = true;
    bool vert = which == SB_VERT;
    px.Fill(shift(p.Track), 0xE0E0E0);
    DrawFrameControlPixels(px, shift(p.LineUp), DFC_SCROLL, vert ? DFCS_SCROLLUP : DFCS_SCROLLLEFT);
    DrawFrameControlPixels(px, shift(p.LineDown), DFC_SCROLL, vert ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT);
    if (!p.Thumb.IsEmpty()) {
      px.Fill(shift(p.Thumb), Rgb(clBtnFace));
      DrawEdgePixels(px, shift(p.Thumb), EDGE_RAISED, BF_RECT);
    }
  }
  // With both bars shown neither covers the square where they would meet, so it is filled here.
  if (shown[SB_VERT] && shown[SB_HORZ]) {
    Integer cw = control->ClientWidth(), ch = control->ClientHeight();
    px.Fill(shift(TRect{cw, ch, cw + GetSystemMetrics(SM_CXVSCROLL), ch + GetSystemMetrics(SM_CYHSCROLL)}),
            Rgb(clBtnFace));
  }
}

// Frees the images and the glyph cache. The pointers are reset, so a later use would build both
// anew; references obtained from GlyphInk end here.
void RasterFinalize() {
  if (gRetained) {
    for (auto& [h, s] : *gRetained) RasterFree(s);
    delete gRetained;
    gRetained = nullptr;
  }
  if (gGlyphs) {
    g_object_unref(gGlyphs->Context);
    delete gGlyphs;
    gGlyphs = nullptr;
  }
}

// ---- forms ---------------------------------------------------------------------

namespace {

// Every visible pop-up whose control tree lies below the form.
void CollectPopups(TWinControl* w, std::vector<TWinControl*>& out) {
  // Goes on below every windowed child, hidden ones included, and adds a pop-up before those
  // nested in it. Compose lays them over the form in this order, so an inner pop-up comes out on
  // top of its owner.
  for (Integer i = 0; i < w->ControlCount(); ++i) {
    auto* c = dynamic_cast<TWinControl*>(w->Controls(i));
    if (!c) continue;
    if (c->IsPopup() && c->Visible() && c->HandleAllocated()) out.push_back(c);
    CollectPopups(c, out);
  }
}

// Each window is invalidated by itself. One without a handle is passed over, but its children are
// still visited.
void InvalidateAll(TWinControl* w) {
  if (w->HandleAllocated()) Sys().InvalidateRect(w->Handle(), nullptr, 1);
  for (Integer i = 0; i < w->ControlCount(); ++i)
    if (auto* c = dynamic_cast<TWinControl*>(w->Controls(i))) InvalidateAll(c);
}

// Paints every window whose top-level image is missing its non-client
// parts, then what is pending.
void PaintNonClientAll(TWinControl* w) {
  // The parent comes before its children, so their frames are drawn over its own.
  if (w->HandleAllocated() && w->Showing()) RasterPaintNonClient(w);
  for (Integer i = 0; i < w->ControlCount(); ++i)
    if (auto* c = dynamic_cast<TWinControl*>(w->Controls(i))) PaintNonClientAll(c);
}

// Builds the picture from the retained images without painting anything, so the caller must have
// brought them up to date. Pop-ups are laid over the form, and only then is the client area cut
// out.
TRasterImage Compose(TCustomForm* form, bool clientOnly) {
  TRasterSurface* s = RetainedSurface(form);
  TRasterImage img = RasterCopy(s);
  std::vector<TWinControl*> popups;
  CollectPopups(form, popups);
  for (TWinControl* p : popups) {
    TRasterImage pi = RasterCopy(RetainedSurface(p));
    // A form at (100, 50) with a pop-up at (120, 90) gets the pop-up's image at (20, 40). Whatever
    // sticks out beyond the form's window is cut off, since the picture keeps the form's size.
    Integer ox = p->Left() - form->Left(), oy = p->Top() - form->Top();
    for (Integer y = 0; y < pi.Height; ++y)
      for (Integer x = 0; x < pi.Width; ++x) {
        Integer tx = ox + x, ty = oy + y;
        if (tx < 0 || ty < 0 || tx >= img.Width || ty >= img.Height) continue;
        img.Pixels[size_t(ty) * size_t(img.Width) + size_t(tx)] = pi.Pixels[size_t(y) * size_t(pi.Width) + size_t(x)];
      }
  }
  if (!clientOnly) return img;
  TRect in = form->NonClientInsets();
  TRasterImage c;
  c.Width = form->ClientWidth();
  c.Height = form->ClientHeight();
  c.Pixels.resize(size_t(std::max(c.Width, 0)) * size_t(std::max(c.Height, 0)));
  for (Integer y = 0; y < c.Height; ++y)
    for (Integer x = 0; x < c.Width; ++x) c.Pixels[size_t(y) * size_t(c.Width) + size_t(x)] =
        img.Pixels[size_t(y + in.Top) * size_t(img.Width) + size_t(x + in.Left)];
  return c;
}

// Gives the form and its visible pop-ups an image before a capture. The order matters:
// RasterWindowShown does nothing until gRaster is set, and images are kept by handle, so the
// handle must exist before one is looked up. A new image is white, which is why its whole window
// tree is invalidated to be painted again.
void EnsureSurfaces(TCustomForm* form) {
  if (!gRaster) {
    gRaster = true;
    InvalidateAll(form);
  }
  if (!form->HandleAllocated()) form->HandleNeeded();
  if (!RetainedSurface(form)) {
    RasterWindowShown(form);
    InvalidateAll(form);
  }
  std::vector<TWinControl*> popups;
  CollectPopups(form, popups);
  for (TWinControl* p : popups)
    if (!RetainedSurface(p)) {
      RasterWindowShown(p);
      InvalidateAll(p);
    }
}

}  // namespace

// Shows what the windows hold on screen: only the areas already invalid are painted, when
// ProcessMessages delivers the pending messages. Other waiting messages are handled as well, so
// the form's own code may run during a capture.
TRasterImage CaptureForm(TCustomForm* form, bool clientOnly) {
  if (!form) return TRasterImage{};
  EnsureSurfaces(form);
  Application->ProcessMessages();
  return Compose(form, clientOnly);
}

// Unlike CaptureForm this repaints everything, so comparing the two can show areas that a control
// failed to invalidate.
TRasterImage PaintFormAfresh(TCustomForm* form, bool clientOnly) {
  if (!form) return TRasterImage{};
  EnsureSurfaces(form);
  std::vector<TWinControl*> tops{form};
  CollectPopups(form, tops);
  for (TWinControl* t : tops) {
    // Forgetting the image first makes RasterWindowShown start from a white one; otherwise it
    // would keep the old pixels.
    RasterForgetWindow(t->Handle());
    RasterWindowShown(t);
    InvalidateAll(t);
  }
  Application->ProcessMessages();
  // Frames, captions and scroll bars are drawn directly once the pending messages are handled, so
  // the new images have them too.
  PaintNonClientAll(form);
  return Compose(form, clientOnly);
}

void RenderFormToPng(TCustomForm* form, const String& fileName) {
  TRasterImage img = CaptureForm(form);
  TRasterSurface* s = RasterCreate(img.Width, img.Height);
  {
    // The inner block ends the direct access before the picture is written, so that cairo has been
    // told about the changed pixels.
    TPixels px(s, nullptr);
    for (Integer y = 0; y < img.Height; ++y)
      for (Integer x = 0; x < img.Width; ++x) px.At(x, y) = img.Pixels[size_t(y) * size_t(img.Width) + size_t(x)];
  }
  bool ok = RasterWritePng(s, fileName);
  // The surface is freed before the result is checked, so a failed write does not leak it.
  RasterFree(s);
  if (!ok) throw EInOutError("Cannot write the picture " + fileName);
}
