/*
 * Draws small pictures in code and registers a builder for each under a resource name.
 * rkBitmapsInitialize walks kResources and hands over name and builder; a builder then gets a
 * bitmap, sizes it, fills its ground and draws on it. Most entries go through Pair to DrawPair,
 * which runs one shape function twice through a TPainter, first in colour and then disabled. The
 * shape functions place their strokes by integer fractions of the image size, so one function
 * serves both the 16 and the 18 pixel pictures.
 */
#include "bizcontrols/rkBitmaps.h"

#include "platform/ui/Graphics.h"
#include "platform/ui/Resources.h"

namespace {

constexpr TColor kGround = clOlive;  // the glyphs' transparent colour

// Pens and fills of one glyph image: the normal image in its colours, the
// disabled one in the shadow grey with a white relief offset by (1, 1).
struct TPainter {
  TCanvas* C;
  Integer X0, Y0;  // the image's top-left in the bitmap
  bool Disabled;
  // A shape may also use fixed colours of its own; Col turns those grey as well in the disabled
  // image.
  TColor Main;

  TColor Col(TColor c) const { return Disabled ? TColor(0x808080) : c; }
  // The relief belongs to the single stroke: white at (1, 1) first, then the grey over it. A later
  // stroke's white can therefore cover an earlier stroke's grey, so the order of strokes shows in
  // the disabled image.
  void Line(Integer x1, Integer y1, Integer x2, Integer y2, TColor c, Integer width = 2) {
    auto draw = [&](Integer dx, Integer dy, TColor colour) {
      C->Pen()->SetColor(colour);
      C->Pen()->SetWidth(width);
      C->MoveTo(X0 + x1 + dx, Y0 + y1 + dy);
      C->LineTo(X0 + x2 + dx, Y0 + y2 + dy);
      C->Pen()->SetWidth(1);
    };
    if (Disabled) draw(1, 1, clWhite);
    draw(0, 0, Col(c));
  }
  void Fill(Integer l, Integer t, Integer r, Integer b, TColor c) {
    auto draw = [&](Integer d, TColor colour) {
      C->Brush()->SetColor(colour);
      C->FillRect(TRect{X0 + l + d, Y0 + t + d, X0 + r + d, Y0 + b + d});
    };
    if (Disabled) draw(1, clWhite);
    draw(0, Col(c));
  }
  void Frame(Integer l, Integer t, Integer r, Integer b, TColor c) {
    // Each side starts where the one before it ended, which closes the corners.
    Line(l, t, r, t, c, 1);
    Line(r, t, r, b, c, 1);
    Line(r, b, l, b, c, 1);
    Line(l, b, l, t, c, 1);
  }
};

using TGlyph = void (*)(TPainter& p, Integer size);

// ---- the shapes ----
void Check(TPainter& p, Integer s) {
  // For s = 18 the tick runs from (3, 9) down to (7, 13) and up to (14, 3).
  p.Line(s / 5, s / 2, s * 2 / 5, s * 3 / 4, p.Main, 3);
  p.Line(s * 2 / 5, s * 3 / 4, s * 4 / 5, s / 5, p.Main, 3);
}
void Cross(TPainter& p, Integer s) {
  p.Line(s / 4, s / 4, s * 3 / 4, s * 3 / 4, p.Main, 3);
  p.Line(s * 3 / 4, s / 4, s / 4, s * 3 / 4, p.Main, 3);
}
void Question(TPainter& p, Integer s) {
  Integer m = s / 2;
  p.Line(m - 3, s / 4, m, s / 6, p.Main);
  p.Line(m, s / 6, m + 3, s / 4, p.Main);
  p.Line(m + 3, s / 4, m, s / 2, p.Main);
  p.Line(m, s / 2, m, s * 2 / 3, p.Main);
  // The dot, 2 x 2 pixels. For s = 16 the stem ends at y = 10 and the dot starts at y = 12, which
  // leaves the gap.
  p.Fill(m - 1, s * 3 / 4, m + 1, s * 3 / 4 + 2, p.Main);
}
void NoSign(TPainter& p, Integer s) {
  p.Frame(s / 5, s / 5, s * 4 / 5, s * 4 / 5, p.Main);
  p.Line(s / 5, s * 4 / 5, s * 4 / 5, s / 5, p.Main);
}
void Door(TPainter& p, Integer s) {
  p.Fill(s / 4, s / 6, s * 3 / 4, s * 5 / 6, clMaroon);
  // Inset by 2 on the left, top and right but not at the bottom, so the maroon shows as a frame
  // without a sill.
  p.Fill(s / 4 + 2, s / 6 + 2, s * 3 / 4 - 2, s * 5 / 6, clYellow);
  p.Fill(s / 2 + 1, s / 2, s / 2 + 3, s / 2 + 2, clBlack);
}
void Stop(TPainter& p, Integer s) {
  p.Fill(s / 5, s / 5, s * 4 / 5, s * 4 / 5, p.Main);
  // In the disabled image the square and the strokes are the same grey, so the cross can be told
  // only by its white relief.
  p.Line(s / 3, s / 3, s * 2 / 3, s * 2 / 3, clWhite);
  p.Line(s * 2 / 3, s / 3, s / 3, s * 2 / 3, clWhite);
}
void Retry(TPainter& p, Integer s) {
  p.Line(s / 4, s / 4, s * 3 / 4, s / 4, p.Main);
  p.Line(s * 3 / 4, s / 4, s * 3 / 4, s * 3 / 4, p.Main);
  p.Line(s * 3 / 4, s * 3 / 4, s / 4, s * 3 / 4, p.Main);
  // The last side stops at half height, and the next two strokes set a V on it as the arrow head.
  p.Line(s / 4, s * 3 / 4, s / 4, s / 2, p.Main);
  p.Line(s / 6, s / 2 - 2, s / 4, s / 2 + 2, p.Main);
  p.Line(s / 4, s / 2 + 2, s / 3 + 1, s / 2 - 2, p.Main);
}
void Ignore(TPainter& p, Integer s) {
  p.Line(s / 5, s / 2, s * 4 / 5, s / 2, p.Main, 3);
  p.Line(s * 3 / 5, s / 3, s * 4 / 5, s / 2, p.Main);
  p.Line(s * 3 / 5, s * 2 / 3, s * 4 / 5, s / 2, p.Main);
}
void All(TPainter& p, Integer s) {
  p.Line(s / 8, s / 2, s / 3, s * 3 / 4, p.Main);
  p.Line(s / 3, s * 3 / 4, s * 2 / 3, s / 5, p.Main);
  p.Line(s * 3 / 8, s / 2, s * 7 / 12, s * 3 / 4, p.Main);
  p.Line(s * 7 / 12, s * 3 / 4, s * 11 / 12, s / 5, p.Main);
}
void Printer(TPainter& p, Integer s) {
  p.Fill(s / 4, s / 8, s * 3 / 4, s / 2, clWhite);
  p.Frame(s / 4, s / 8, s * 3 / 4, s / 2, clBlack);
  p.Fill(s / 8, s / 2, s * 7 / 8, s * 5 / 6, clGray);
  p.Frame(s / 8, s / 2, s * 7 / 8, s * 5 / 6, clBlack);
  p.Fill(s * 2 / 3, s * 3 / 5, s * 3 / 4, s * 2 / 3 + 1, clLime);
}
void Plus(TPainter& p, Integer s) {
  p.Line(s / 2, s / 5, s / 2, s * 4 / 5, p.Main, 3);
  p.Line(s / 5, s / 2, s * 4 / 5, s / 2, p.Main, 3);
}
void Minus(TPainter& p, Integer s) { p.Line(s / 5, s / 2, s * 4 / 5, s / 2, p.Main, 3); }
void Pencil(TPainter& p, Integer s) {
  p.Line(s / 5, s * 4 / 5, s * 4 / 5, s / 5, p.Main, 3);
  // Drawn after the shaft, over its lower left end, or the shaft would hide it.
  p.Line(s / 5, s * 4 / 5, s / 5 + 2, s * 4 / 5 - 2, clBlack);
}
void Magnifier(TPainter& p, Integer s) {
  p.Frame(s / 6, s / 6, s * 3 / 5, s * 3 / 5, p.Main);
  p.Line(s * 3 / 5, s * 3 / 5, s * 5 / 6, s * 5 / 6, p.Main, 3);
}
void ListLines(TPainter& p, Integer s) {
  for (Integer k = 0; k < 4; ++k) {
    // Multiplied before it is divided, to spread the rounding: for s = 16 the rows start at 3, 5,
    // 8 and 11.
    Integer y = s / 5 + k * s / 6;
    p.Fill(s / 6, y, s / 6 + 2, y + 2, p.Main);
    p.Line(s / 3, y + 1, s * 5 / 6, y + 1, clBlack, 1);
  }
}
void Arrow(TPainter& p, Integer s, Integer dir) {  // 0 left, 1 right, 2 up, 3 down
  Integer m = s / 2, a = s / 5, b = s * 4 / 5;
  switch (dir) {
    case 0: p.Line(b, m, a, m, p.Main, 3); p.Line(a, m, m, a, p.Main); p.Line(a, m, m, b, p.Main); break;
    case 1: p.Line(a, m, b, m, p.Main, 3); p.Line(b, m, m, a, p.Main); p.Line(b, m, m, b, p.Main); break;
    case 2: p.Line(m, b, m, a, p.Main, 3); p.Line(m, a, a, m, p.Main); p.Line(m, a, b, m, p.Main); break;
    // Takes 3 and whatever else is not 0, 1 or 2. The two head strokes start at the shaft's far
    // end and run back to the middle.
    default: p.Line(m, a, m, b, p.Main, 3); p.Line(m, b, a, m, p.Main); p.Line(m, b, b, m, p.Main); break;
  }
}
// Leaves both images as plain ground, so the picture is wholly transparent but still has the size
// of a pair.
void Nothing(TPainter&, Integer) {}

// Two images side by side, normal and disabled, on the glyph ground.
void DrawPair(TBitmap* b, Integer size, TGlyph glyph, TColor main) {
  b->SetSize(size * 2, size);
  b->SetTransparentColor(kGround);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(kGround);
  c->FillRect(TRect{0, 0, size * 2, size});
  // With size 18 the bitmap is 36 x 18: k = 0 draws in colour from x = 0, k = 1 draws disabled
  // from x = 18.
  for (Integer k = 0; k < 2; ++k) {
    TPainter p{c, k * size, 0, k == 1, main};
    glyph(p, size);
  }
}

// A builder receives nothing but the bitmap, so shape, colour and size travel as template
// arguments and each combination becomes a function of its own.
template <TGlyph G, TColor Main, Integer Size>
void Pair(TBitmap* b) {
  DrawPair(b, Size, G, Main);
}
template <Integer Dir>
void ArrowGlyph(TPainter& p, Integer s) {
  Arrow(p, s, Dir);
}

void BtnEdit(TBitmap* b) {
  b->SetSize(16, 16);
  b->SetTransparentColor(kGround);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(kGround);
  c->FillRect(TRect{0, 0, 16, 16});
  c->Brush()->SetColor(clBlack);
  // Three dots of 2 x 2 pixels. The first starts at x = 3 and the last ends before x = 13, so 3
  // columns stay free on either side.
  for (Integer x : {3, 7, 11}) c->FillRect(TRect{x, 10, x + 2, 12});
}

// The tree's node pictures on black (their transparent colour).
void TreeIcon(TBitmap* b, Integer kind) {
  b->SetSize(16, 16);
  b->SetTransparentColor(clBlack);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clBlack);
  c->FillRect(TRect{0, 0, 16, 16});
  // Kind 0 is the folder, 1 the empty box and 2 the box with a tick; a box is drawn first for both
  // of the latter.
  if (kind == 0) {
    // A folder.
    c->Brush()->SetColor(clYellow);
    c->FillRect(TRect{1, 4, 15, 14});
    c->FillRect(TRect{1, 2, 7, 4});
    c->Brush()->SetColor(TColor(0x0080C0));
    // Framed after the fills, since the frame lies on the outermost pixels of the folder's body.
    c->FrameRect(TRect{1, 4, 15, 14});
    return;
  }
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect{2, 2, 15, 15});
  c->Brush()->SetColor(clGray);
  c->FrameRect(TRect{2, 2, 15, 15});
  if (kind == 2) {
    // Not black: black is the transparent colour, and a black tick would vanish.
    c->Pen()->SetColor(TColor(0x202020));
    c->Pen()->SetWidth(2);
    c->MoveTo(5, 8);
    c->LineTo(7, 11);
    c->LineTo(12, 5);
    c->Pen()->SetWidth(1);
  }
}
void ParIcon(TBitmap* b) { TreeIcon(b, 0); }
void EmptyBoxIcon(TBitmap* b) { TreeIcon(b, 1); }
void CheckBoxIcon(TBitmap* b) { TreeIcon(b, 2); }

struct TResource {
  const char* Name;
  TBitmapResourceBuilder Builder;
};

// TColor keeps red in the lowest byte and blue in the third, so 0x0000C0 is a red and 0x800000 a
// dark blue. kBlue and kNavy hold the same value.
constexpr TColor kGreen = 0x008000, kRed = 0x0000C0, kBlue = 0x800000, kNavy = 0x800000;

// The one place to add a picture: the count, the name list and the registration are all derived
// from this table.
constexpr TResource kResources[] = {
    {"BTNEDIT", &BtnEdit},
    {"BBOK", &Pair<Check, kGreen, 18>},
    {"BBCANCEL", &Pair<Cross, kRed, 18>},
    {"BBHELP", &Pair<Question, kBlue, 18>},
    {"BBYES", &Pair<Check, kGreen, 18>},
    {"BBNO", &Pair<NoSign, kRed, 18>},
    {"BBCLOSE", &Pair<Door, clMaroon, 18>},
    {"BBABORT", &Pair<Stop, kRed, 18>},
    {"BBRETRY", &Pair<Retry, kGreen, 18>},
    {"BBIGNORE", &Pair<Ignore, kNavy, 18>},
    {"BBALL", &Pair<All, kGreen, 18>},
    {"KZPRINT", &Pair<Printer, clBlack, 16>},
    {"KZClOSE", &Pair<Door, clMaroon, 16>},
    {"KZHELP", &Pair<Question, kBlue, 16>},
    {"KZADD", &Pair<Plus, kGreen, 16>},
    {"KZDELETE", &Pair<Minus, kRed, 16>},
    {"KZEDIT", &Pair<Pencil, kNavy, 16>},
    {"KZOK", &Pair<Check, kGreen, 16>},
    {"KZCANCEL", &Pair<Cross, kRed, 16>},
    {"KZQUERY", &Pair<Magnifier, kNavy, 16>},
    {"KZLIST", &Pair<ListLines, kNavy, 16>},
    {"KZABORT", &Pair<Stop, kRed, 16>},
    {"KZRETRY", &Pair<Retry, kGreen, 16>},
    {"KZALEFT", &Pair<ArrowGlyph<0>, kNavy, 16>},
    {"KZARIGHT", &Pair<ArrowGlyph<1>, kNavy, 16>},
    {"KZAUP", &Pair<ArrowGlyph<2>, kNavy, 16>},
    {"KZABOTTOM", &Pair<ArrowGlyph<3>, kNavy, 16>},
    {"KZNONE", &Pair<Nothing, clBlack, 16>},
    {"PAR_ICON", &ParIcon},
    {"EMPTY_BOX_ICON", &EmptyBoxIcon},
    {"CHECK_BOX_ICON", &CheckBoxIcon},
};

constexpr Integer kCount = Integer(sizeof(kResources) / sizeof(kResources[0]));

// Copies the names out of kResources at compile time, so that rkBitmapNames can return a plain
// array of pointers in the same order.
struct TNames {
  const char* Items[kCount];
  constexpr TNames() : Items{} {
    for (Integer i = 0; i < kCount; ++i) Items[i] = kResources[i].Name;
  }
};
constexpr TNames kNames;

}  // namespace

// The array is static and belongs to this unit; the caller must not free it. It has no null at its
// end, so count is the only bound.
const char* const* rkBitmapNames(Integer& count) {
  count = kCount;
  return kNames.Items;
}

void rkBitmapsInitialize() {
  for (const TResource& r : kResources) RegisterBitmapResource(r.Name, r.Builder);
}
