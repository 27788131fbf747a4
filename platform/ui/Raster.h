// The raster backend: pixels on cairo, text through pango with a CJK font
// (WenQuanYi Micro Hei from Debian's fonts-wqy-microhei; its monospaced cut
// for the fixed-width faces, whose Latin glyphs are made for half cells).
//
// The metrics table (TextMetricsOf) stays the layout truth: every
// character is drawn at the table's advance and its glyph is fitted into
// the table's cell height, so a width a test measures is the width in the
// picture. Shapes are drawn without antialiasing, pixel-exact as the
// original's device contexts drew them: a line from (x0, y) to (x1, y)
// covers x0 .. x1 - 1; a pen wider than one pixel is centred on the line
// with flat ends; XOR pens and focus rectangles invert bitwise, so drawing
// them twice restores the pixels.
//
// Raster mode is off by default (tests record). When it is on, each shown
// form keeps a retained image of its window (the screen: frame, caption,
// the client area and its child windows); paints draw into it and
// ScrollWindowEx moves its pixels. Pop-up windows keep their own image and
// are composed on top when a form is rendered. Bitmaps get pixels too.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/Graphics.h"

class TControl;
class TCustomForm;
class TWinControl;

void SetRasterPainting(bool on);
bool RasterPainting();

// A copy of pixels, for tests and files: 0x00RRGGBB per pixel, row by row.
struct TRasterImage {
  Integer Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  // The pixel as a TColor (BGR); clNone outside the image.
  TColor Pixel(Integer x, Integer y) const;
  friend bool operator==(const TRasterImage&, const TRasterImage&) = default;
};

// ---- surfaces (the backend's own use and the canvas's) ----
// Sides are cut to 8192 pixels; a surface that cannot be had is empty and
// draws nothing.
TRasterSurface* RasterCreate(Integer width, Integer height);
void RasterFree(TRasterSurface* surface);
TSize RasterSize(const TRasterSurface* surface);
TColor RasterPixel(const TRasterSurface* surface, Integer x, Integer y);
// Draws one call of canvas onto the surface: op is in the canvas's logical
// coordinates, origin maps them to the surface, clip (surface coordinates,
// nullptr: none) limits what changes.
void RasterDraw(TRasterSurface* surface, const TCanvas& canvas, const TCanvasRecord& op, TPoint origin,
                const std::vector<TRect>* clip);
// Moves the pixels of area (surface coordinates) by (dx, dy) within area.
void RasterScroll(TRasterSurface* surface, const TRect& area, Integer dx, Integer dy);
TRasterImage RasterCopy(const TRasterSurface* surface, const TRect* area = nullptr);
// Writes the surface as a PNG file (GBK name); false when it cannot.
bool RasterWritePng(const TRasterSurface* surface, const String& fileName);

// ---- windows (the controls' own use) ----
// The top-level window whose image a control's window draws into (its
// form or pop-up), and where its window's top-left lies in that image.
TWinControl* TopLevelWindow(TControl* control);
TPoint WindowOriginInSurface(TWinControl* control);
// Makes or resizes the retained image of a shown top-level window; forgets
// it when the window goes.
void RasterWindowShown(TWinControl* topLevel);
void RasterForgetWindow(HWND hwnd);
// Draws the window's non-client area (frame, caption, border, client edge,
// scroll bars) into its top-level image.
void RasterPaintNonClient(TWinControl* control);
void RasterFinalize();

// ---- forms ----
// The retained image of a top-level window (form or pop-up); nullptr when
// raster mode is off or the window was never shown.
TRasterSurface* RetainedSurface(TWinControl* topLevel);
// Paints what is pending, then copies the form's window as the screen
// shows it, its pop-ups composed on top (whole window, frame included;
// clientOnly: the client area only).
TRasterImage CaptureForm(TCustomForm* form, bool clientOnly = false);
// The same picture made afresh: every window of the form repainted into a
// new image (what the retained image must equal after any paint sequence).
TRasterImage PaintFormAfresh(TCustomForm* form, bool clientOnly = false);
// CaptureForm written as a PNG; raises EInOutError when the file cannot be
// written. Switches raster mode on for the form when it was off.
void RenderFormToPng(TCustomForm* form, const String& fileName);
