// Painting: update regions and clipping, the non-client area, the retained
// image under ScrollWindowEx, text layout, pens, and a PNG read back.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/os/Files.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Raster.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Windows.h"

namespace {

// Rows of 10 x 10 cells whose colour follows the row's number plus the
// first row shown, so that scrolling by rows is checkable.
class TCellPainter : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  Integer FirstRow = 0;
  std::vector<TRect> PaintClips;
  std::vector<std::pair<intptr_t, intptr_t>> Erases;
  uint32_t ExtraStyle = 0, ExtraExStyle = 0;
  std::vector<TSize> Sizes;

  static TColor RowColor(Integer row) {
    static const TColor kColors[] = {clRed, clLime, clBlue, clYellow, clAqua, clFuchsia, clNavy};
    return kColors[row % 7];
  }
  // Scrolls the rows by n, moving the pixels as a grid does.
  void ScrollRows(Integer n) {
    FirstRow += n;
    ScrollWindowEx(Handle(), 0, -10 * n, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    Update();
  }

 protected:
  void CreateParams(TCreateParams& params) override {
    TCustomControl::CreateParams(params);
    params.Style |= ExtraStyle;
    params.ExStyle |= ExtraExStyle;
  }
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_ERASEBKGND) Erases.emplace_back(m.WParam, m.LParam);
    if (m.Msg == WM_SIZE) Sizes.push_back(TSize{LoWord(m.LParam), HiWord(m.LParam)});
    TCustomControl::Dispatch(m);
  }
  void Paint() override {
    TCanvas* c = Canvas();
    PaintClips.push_back(c->ClipRect());
    for (Integer row = 0; row * 10 < ClientHeight(); ++row)
      for (Integer col = 0; col * 10 < ClientWidth(); ++col) {
        c->Brush()->SetColor(RowColor(row + FirstRow));
        c->FillRect(TRect{col * 10, row * 10, col * 10 + 10, row * 10 + 10});
      }
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    c->Font()->SetColor(clBlack);
    for (Integer row = 0; row * 10 < ClientHeight(); ++row) c->TextOut(2, row * 10, IntToStr(row + FirstRow) + "行");
    c->Brush()->SetStyle(TBrushStyle::bsSolid);
  }
};

class PaintingTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterMetaClass<TCellPainter, TCustomControl>("TCellPainter");
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(100, 50, 200, 150);
    Cells = Create<TCellPainter>(Form.get());
    Cells->SetParent(Form.get());
    Cells->SetBounds(0, 0, 100, 100);
  }
  void TearDown() override {
    Form.reset();
    SetRasterPainting(false);
    Application->ProcessMessages();
  }
  // FillRect records of the cells painted by the last paints.
  std::vector<TRect> FilledCells() const {
    std::vector<TRect> r;
    for (const TCanvasRecord& op : Cells->Canvas()->Records())
      if (op.Kind == TCanvasRecord::ckFillRect) r.push_back(op.R);
    return r;
  }
  TOwned<TForm> Form;
  TCellPainter* Cells = nullptr;
};

}  // namespace

TEST_F(PaintingTest, APaintIsClippedToTheUpdateRectangleAndErasesOnlyWhenAsked) {
  Form->Show();
  Application->ProcessMessages();
  EXPECT_EQ(FilledCells().size(), 100u);
  Cells->Canvas()->ClearRecords();
  Cells->PaintClips.clear();
  Cells->Erases.clear();

  TRect r{25, 25, 35, 35};
  InvalidateRect(Cells->Handle(), &r, false);
  Application->ProcessMessages();
  ASSERT_EQ(Cells->PaintClips.size(), 1u);
  EXPECT_EQ(Cells->PaintClips[0], r);
  // Only the four cells under the rectangle draw anything.
  EXPECT_EQ(FilledCells(), (std::vector<TRect>{{20, 20, 30, 30}, {30, 20, 40, 30}, {20, 30, 30, 40}, {30, 30, 40, 40}}));
  EXPECT_TRUE(Cells->Erases.empty());

  // With erase, BeginPaint sends WM_ERASEBKGND with the device and 0.
  InvalidateRect(Cells->Handle(), &r, true);
  Application->ProcessMessages();
  ASSERT_EQ(Cells->Erases.size(), 1u);
  EXPECT_NE(Cells->Erases[0].first, 0);
  EXPECT_EQ(Cells->Erases[0].second, 0);
  // A hidden form's windows get no paint.
  Form->Hide();
  Cells->Canvas()->ClearRecords();
  Cells->Invalidate();
  Application->ProcessMessages();
  EXPECT_TRUE(FilledCells().empty());
}

TEST_F(PaintingTest, TheNonClientAreaIsTakenOffTheClientAndScrollBarsResizeIt) {
  Cells->ExtraStyle = WS_VSCROLL | WS_HSCROLL;
  Cells->ExtraExStyle = WS_EX_CLIENTEDGE;
  Form->Show();
  // 2 px client edge on each side, 16 px bars.
  EXPECT_EQ(Cells->ClientWidth(), 100 - 4 - 16);
  EXPECT_EQ(Cells->ClientHeight(), 100 - 4 - 16);
  TPoint p{0, 0};
  ClientToScreen(Cells->Handle(), p);
  // Form at (100, 50) with a 4 px frame and a 19 px caption.
  EXPECT_EQ(p, (TPoint{100 + 4 + 2, 50 + 4 + 19 + 2}));
  TPoint back = p;
  ScreenToClient(Cells->Handle(), back);
  EXPECT_EQ(back, (TPoint{0, 0}));

  // An empty range hides the bar: the client grows and the window hears it.
  Cells->Sizes.clear();
  SetScrollRange(Cells->Handle(), SB_HORZ, 0, 0, true);
  EXPECT_EQ(Cells->ClientHeight(), 96);
  ASSERT_EQ(Cells->Sizes.size(), 1u);
  EXPECT_EQ(Cells->Sizes[0].cx, 80);
  EXPECT_EQ(Cells->Sizes[0].cy, 96);

  // The bar's parts: arrows as thick as the bar, a thumb on the track.
  TScrollInfo si;
  si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
  si.nMin = 0;
  si.nMax = 127;
  si.nPos = 0;
  SetScrollInfo(Cells->Handle(), SB_VERT, si, true);
  TScrollBarParts parts;
  ASSERT_TRUE(GetScrollBarParts(Cells, SB_VERT, parts));
  EXPECT_EQ(parts.Bar, (TRect{80, 0, 96, 96}));
  EXPECT_EQ(parts.LineUp, (TRect{80, 0, 96, 16}));
  EXPECT_EQ(parts.LineDown, (TRect{80, 80, 96, 96}));
  EXPECT_EQ(parts.Thumb, (TRect{80, 16, 96, 32}));
  EXPECT_FALSE(GetScrollBarParts(Cells, SB_HORZ, parts));
}

TEST_F(PaintingTest, AfterScrollingTheRetainedImageEqualsAFreshPaint) {
  SetRasterPainting(true);
  Form->Show();
  CaptureForm(Form.get());

  Cells->Canvas()->ClearRecords();
  Cells->ScrollRows(1);
  // Only the uncovered bottom row was painted again.
  std::vector<TRect> filled = FilledCells();
  ASSERT_FALSE(filled.empty());
  for (const TRect& r : filled) EXPECT_EQ(r.Top, 90) << r.Left;

  // A child window over the scrolled area must come out right too.
  auto* edit = Create<TEdit>(Form.get());
  edit->SetParent(Cells);
  edit->SetBounds(40, 30, 50, 21);
  edit->SetText("编辑");
  CaptureForm(Form.get());
  Cells->ScrollRows(2);
  Cells->ScrollRows(-1);
  // A child window that moves or hides leaves its parent's pixels behind
  // it to be repainted.
  edit->SetBounds(10, 60, 50, 21);
  CaptureForm(Form.get());
  auto* edit2 = Create<TEdit>(Form.get());
  edit2->SetParent(Cells);
  edit2->SetBounds(50, 5, 40, 21);
  CaptureForm(Form.get());
  edit2->SetVisible(false);

  TRasterImage retained = CaptureForm(Form.get(), true);
  TRasterImage fresh = PaintFormAfresh(Form.get(), true);
  ASSERT_EQ(retained.Width, fresh.Width);
  ASSERT_EQ(retained.Height, fresh.Height);
  size_t differing = 0;
  for (size_t i = 0; i < fresh.Pixels.size(); ++i) differing += retained.Pixels[i] != fresh.Pixels[i];
  EXPECT_EQ(differing, 0u);
  // And the rows show what they should: row 0 is now row 2.
  EXPECT_EQ(fresh.Pixel(95, 5), TCellPainter::RowColor(2));
}

TEST_F(PaintingTest, RenderedPngReadsBackWithTheColoursPainted) {
  char dir[] = "/tmp/kelo-png-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  String file = String(dir) + "/form.png";
  Form->Show();
  RenderFormToPng(Form.get(), file);

  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 200);
  EXPECT_EQ(cairo_image_surface_get_height(png), 150);
  auto pixel = [&](int x, int y) {
    cairo_surface_flush(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    uint32_t p = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(png))[x] & 0xFFFFFF;
    return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
  };
  // Client origin (4, 23): row 1 of the cells is lime, row 2 blue.
  EXPECT_EQ(pixel(4 + 95, 23 + 15), clLime);
  EXPECT_EQ(pixel(4 + 95, 23 + 25), clBlue);
  // The caption bar and the form's face right of the cells.
  EXPECT_EQ(pixel(100, 10), ColorToRGB(clActiveCaption));
  EXPECT_EQ(pixel(4 + 150, 23 + 50), ColorToRGB(clBtnFace));
  // The row texts are drawn in black somewhere in row 0's label.
  bool dark = false;
  for (int x = 4 + 2; x < 4 + 30; ++x)
    for (int y = 23; y < 23 + 10; ++y) dark = dark || pixel(x, y) == clBlack || GetRValue(pixel(x, y)) < 0x60;
  EXPECT_TRUE(dark);
  cairo_surface_destroy(png);

  // A file that cannot be written raises and leaves nothing.
  EXPECT_THROW(RenderFormToPng(Form.get(), String(dir) + "/missing/form.png"), EInOutError);
  DeleteFile(file);
  rmdir(dir);
}

TEST(DrawText, BreaksAtBlanksAndBetweenDoubleByteCharactersAndMeasures) {
  TOwned<TCanvas> c = MakeOwned<TCanvas>();
  c->Font()->SetName("宋体");
  c->Font()->SetSize(9);  // 12 px high, 6 px a byte
  struct Case {
    const char* Text;
    uint32_t Flags;
    std::vector<String> Lines;
    Integer CalcWidth;
  } cases[] = {
      {"ab cd ef", DT_WORDBREAK, {"ab cd", "ef"}, 30},
      {"中文字符", DT_WORDBREAK, {"中文", "字符"}, 24},
      {"ab中文", DT_WORDBREAK, {"ab中", "文"}, 24},
      {"abcdefgh", DT_WORDBREAK, {"abcdefgh"}, 48},  // a word wider than the line stays whole
      {"a\r\nb", 0, {"a", "b"}, 6},
      {"&File", DT_SINGLELINE, {"File"}, 24},
      {"&&File", DT_SINGLELINE, {"&File"}, 30},
      {"&File", DT_SINGLELINE | DT_NOPREFIX, {"&File"}, 30},
  };
  for (const Case& k : cases) {
    TRect calc{0, 0, 30, 0};
    Integer h = c->DrawText(k.Text, calc, k.Flags | DT_CALCRECT);
    EXPECT_EQ(h, Integer(k.Lines.size()) * 12) << k.Text;
    EXPECT_EQ(calc, (TRect{0, 0, k.CalcWidth, h})) << k.Text;
    EXPECT_TRUE(c->Records().empty()) << "DT_CALCRECT draws nothing";

    TRect r{0, 0, 30, 100};
    c->DrawText(k.Text, r, k.Flags);
    std::vector<String> drawn;
    for (const TCanvasRecord& op : c->Records()) drawn.push_back(op.Text);
    EXPECT_EQ(drawn, k.Lines) << k.Text;
    c->ClearRecords();
  }
  // Alignment: centred vertically on one line, right-aligned.
  TRect r{10, 0, 70, 30};
  c->DrawText("ab", r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  ASSERT_EQ(c->Records().size(), 1u);
  EXPECT_EQ(c->Records()[0].R, (TRect{58, 9, 70, 21}));
}

TEST(RasterPens, XorLinesAndFocusRectanglesUndoThemselvesAndWidePensHaveFlatEnds) {
  SetRasterPainting(true);
  TOwned<TBitmap> b = MakeOwned<TBitmap>();
  b->SetSize(20, 20);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect{0, 0, 20, 20});

  c->Pen()->SetMode(TPenMode::pmXor);
  c->Pen()->SetStyle(TPenStyle::psDot);
  c->Pen()->SetColor(clWhite);
  c->MoveTo(0, 5);
  c->LineTo(10, 5);
  EXPECT_EQ(c->Pixel(0, 5), clBlack);
  EXPECT_EQ(c->Pixel(1, 5), clWhite);  // dotted: every other pixel
  EXPECT_EQ(c->Pixel(8, 5), clBlack);
  EXPECT_EQ(c->Pixel(10, 5), clWhite);  // the end point is not drawn
  c->MoveTo(0, 5);
  c->LineTo(10, 5);
  EXPECT_EQ(c->Pixel(0, 5), clWhite);
  EXPECT_EQ(c->Pixel(8, 5), clWhite);

  c->DrawFocusRect(TRect{2, 8, 12, 14});
  EXPECT_NE(c->Pixel(2, 8), clWhite);
  c->DrawFocusRect(TRect{2, 8, 12, 14});
  EXPECT_EQ(c->Pixel(2, 8), clWhite);

  c->Pen()->SetMode(TPenMode::pmCopy);
  c->Pen()->SetStyle(TPenStyle::psSolid);
  c->Pen()->SetColor(clRed);
  c->Pen()->SetWidth(3);
  c->MoveTo(2, 16);
  c->LineTo(8, 16);
  for (Integer y : {15, 16, 17}) {
    EXPECT_EQ(c->Pixel(2, y), clRed) << y;
    EXPECT_EQ(c->Pixel(7, y), clRed) << y;
    EXPECT_EQ(c->Pixel(8, y), clWhite) << y;
    EXPECT_EQ(c->Pixel(1, y), clWhite) << y;
  }
  EXPECT_EQ(c->Pixel(4, 14), clWhite);
  EXPECT_EQ(c->Pixel(4, 18), clWhite);

  // A bitmap drawn transparently leaves its key colour's pixels alone.
  TOwned<TBitmap> dest = MakeOwned<TBitmap>();
  dest->SetSize(20, 20);
  dest->Canvas()->Brush()->SetColor(clBlue);
  dest->Canvas()->FillRect(TRect{0, 0, 20, 20});
  b->SetTransparent(true);
  b->SetTransparentColor(clWhite);
  dest->Canvas()->Draw(0, 0, b.get());
  EXPECT_EQ(dest->Canvas()->Pixel(4, 16), clRed);
  EXPECT_EQ(dest->Canvas()->Pixel(15, 2), clBlue);

  // A bitmap larger than any screen keeps what fits and draws safely.
  TOwned<TBitmap> huge = MakeOwned<TBitmap>();
  huge->SetSize(100000, 3);
  huge->Canvas()->Brush()->SetColor(clRed);
  huge->Canvas()->FillRect(TRect{0, 0, 100000, 3});
  EXPECT_EQ(huge->Width(), 100000);
  EXPECT_EQ(huge->Canvas()->Pixel(8191, 1), clRed);
  EXPECT_EQ(huge->Canvas()->Pixel(9000, 1), clNone);
  SetRasterPainting(false);
}

TEST(RasterImages, AnImageListSplitsAStripAndDrawsWithoutItsTransparentColour) {
  SetRasterPainting(true);
  TOwned<TBitmap> strip = MakeOwned<TBitmap>();
  strip->SetSize(32, 16);
  TCanvas* c = strip->Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect{0, 0, 32, 16});
  c->Brush()->SetColor(clRed);
  c->FillRect(TRect{4, 4, 12, 12});  // image 0: a red square
  c->Brush()->SetColor(clLime);
  c->FillRect(TRect{20, 4, 28, 12});  // image 1: a green one

  TOwned<TImageList> images(Create<TImageList>(nullptr));
  EXPECT_EQ(images->AddMasked(strip.get(), clWhite), 0);
  EXPECT_EQ(images->Count(), 2);

  TOwned<TBitmap> dest = MakeOwned<TBitmap>();
  dest->SetSize(16, 16);
  dest->Canvas()->Brush()->SetColor(clBlue);
  dest->Canvas()->FillRect(TRect{0, 0, 16, 16});
  images->Draw(dest->Canvas(), 0, 0, 1);
  EXPECT_EQ(dest->Canvas()->Pixel(8, 8), clLime);
  EXPECT_EQ(dest->Canvas()->Pixel(1, 1), clBlue);  // the white around it stays out
  // The recording shows one copy from the image's canvas.
  ASSERT_FALSE(dest->Canvas()->Records().empty());
  const TCanvasRecord& op = dest->Canvas()->Records().back();
  EXPECT_EQ(op.Kind, TCanvasRecord::ckCopy);
  EXPECT_EQ(op.Key, clWhite);
  EXPECT_THROW(images->Delete(2), EInvalidOperation);
  SetRasterPainting(false);
}

namespace {

// The dark pixels of a drawn bitmap, as a predicate on the raster.
bool IsInk(const TCanvas* c, Integer x, Integer y) {
  TColor p = c->Pixel(x, y);
  return p != clNone && GetRValue(p) < 0x80 && GetGValue(p) < 0x80 && GetBValue(p) < 0x80;
}

}  // namespace

TEST(RasterArrows, ScrollButtonsPointWhereTheyScroll) {
  SetRasterPainting(true);
  // Width of the arrow's ink on each row (vertical) or column (horizontal)
  // of a 16 x 16 button, from the top or from the left.
  struct Case {
    uint32_t Dir;
    bool Vertical;
    bool GrowsAlong;  // the ink widens from top to bottom (left to right)
  } cases[] = {
      {DFCS_SCROLLUP, true, true},
      {DFCS_SCROLLDOWN, true, false},
      {DFCS_SCROLLCOMBOBOX, true, false},
      {DFCS_SCROLLLEFT, false, true},
      {DFCS_SCROLLRIGHT, false, false},
  };
  for (const Case& k : cases) {
    TOwned<TBitmap> b = MakeOwned<TBitmap>();
    b->SetSize(16, 16);
    b->Canvas()->DrawFrameControl(TRect{0, 0, 16, 16}, DFC_SCROLL, k.Dir);
    std::vector<Integer> widths;
    for (Integer i = 2; i < 14; ++i) {
      Integer n = 0;
      for (Integer j = 2; j < 14; ++j) n += k.Vertical ? IsInk(b->Canvas(), j, i) : IsInk(b->Canvas(), i, j);
      if (n > 0) widths.push_back(n);
    }
    ASSERT_EQ(widths.size(), 4u) << k.Dir;
    // The point is one pixel, the base seven.
    EXPECT_EQ(k.GrowsAlong ? widths.front() : widths.back(), 1) << k.Dir;
    EXPECT_EQ(k.GrowsAlong ? widths.back() : widths.front(), 7) << k.Dir;
  }
  SetRasterPainting(false);
}

TEST(RasterText, FixedWidthFacesSpaceTheirCharactersEvenly) {
  SetRasterPainting(true);
  // In a face whose every byte is 6 pixels wide, each character's ink
  // stands in its own cell, in the middle of it, and the blank between two
  // characters is about the same along the text ("2026-12-01", not
  // "2026 -12 -01"); the cells are the table's, as the recording measures.
  for (const char* text : {"2026-12-01", "XS-2", "build", "host.txt", "il1-"}) {
    const std::string_view s(text);
    TOwned<TBitmap> b = MakeOwned<TBitmap>();
    b->SetSize(120, 16);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, 120, 16});
    c->Font()->SetName("宋体");
    c->Font()->SetSize(9);
    c->Font()->SetColor(clBlack);
    c->TextOut(6, 2, text);
    ASSERT_EQ(c->TextWidth(text), 6 * Integer(s.size()));
    std::vector<std::pair<Integer, Integer>> ink;  // first and last inked column of each cell
    for (size_t i = 0; i < s.size(); ++i) {
      Integer cell = 6 + 6 * Integer(i), first = -1, last = -1;
      for (Integer x = cell; x < cell + 6; ++x)
        for (Integer y = 0; y < 16; ++y)
          if (IsInk(c, x, y)) {
            if (first < 0) first = x;
            last = x;
          }
      ASSERT_GE(first, 0) << text << " @" << i;
      // Twice the ink's centre against twice the cell's centre.
      EXPECT_LE(std::abs((first + last + 1) - (2 * cell + 6)), 2) << text << " @" << i << ": " << s[i];
      ink.emplace_back(first, last);
    }
    Integer narrowest = 99, widest = -1;
    for (size_t i = 1; i < ink.size(); ++i) {
      const Integer blank = ink[i].first - ink[i - 1].second - 1;
      narrowest = std::min(narrowest, blank);
      widest = std::max(widest, blank);
    }
    EXPECT_LE(widest - narrowest, 2) << text;
    // Nothing of the text spills over its cells.
    for (Integer y = 0; y < 16; ++y) {
      EXPECT_FALSE(IsInk(c, 5, y)) << text;
      EXPECT_FALSE(IsInk(c, 6 + c->TextWidth(text), y)) << text;
    }
  }
  SetRasterPainting(false);
}

TEST(RasterText, EveryLetterOfTheFormsFaceInksItsOwnCell) {
  SetRasterPainting(true);
  // MS Sans Serif 8, the forms' face, gives 'i' and 'l' one or two pixels:
  // each letter still shows, dark, inside its own cell, and nothing of it
  // reaches into a neighbour's ("O'Neil", not "O'Nei").
  const std::string_view text = "O'Neil Retail Alpha Scroll";
  auto canvasOf = [](TBitmap* b) {
    TCanvas* c = b->Canvas();
    b->SetSize(200, 20);
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, 200, 20});
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    c->Font()->SetName("MS Sans Serif");
    c->Font()->SetSize(8);
    c->Font()->SetColor(clBlack);
    return c;
  };
  TOwned<TBitmap> whole = MakeOwned<TBitmap>();
  TCanvas* all = canvasOf(whole.get());
  all->TextOut(4, 2, String(text));
  Integer cell = 4;
  for (size_t i = 0; i < text.size(); ++i) {
    const Integer advance = all->TextWidth(text.substr(i, 1));
    if (text[i] != ' ') {
      // The letter alone, where the text puts it: all its ink in its cell.
      TOwned<TBitmap> one = MakeOwned<TBitmap>();
      TCanvas* c = canvasOf(one.get());
      c->TextOut(cell, 2, String(text.substr(i, 1)));
      bool inked = false;
      for (Integer x = 0; x < 200; ++x)
        for (Integer y = 0; y < 20; ++y) {
          if (!IsInk(c, x, y)) continue;
          EXPECT_TRUE(x >= cell && x < cell + advance) << text[i] << " @" << i << " ink at " << x;
          inked = true;
        }
      EXPECT_TRUE(inked) << text[i] << " @" << i;
      // In the whole text, the cell shows ink too.
      bool shown = false;
      for (Integer x = cell; x < cell + advance; ++x)
        for (Integer y = 0; y < 20; ++y) shown = shown || IsInk(all, x, y);
      EXPECT_TRUE(shown) << text[i] << " @" << i;
    }
    cell += advance;
  }
  SetRasterPainting(false);
}

TEST(RasterText, AFocusRectangleRunsAroundTheSelectedTextNotThroughIt) {
  SetRasterPainting(true);
  // The focused list box's selected item and the focused drop-down list's
  // text, in both faces the forms use: every pixel of the dotted frame is
  // the highlight or its inverse, never a glyph's stroke crossed.
  struct Case {
    const char* Face;
    Integer Size;
    bool List;
  } cases[] = {{"宋体", 9, true}, {"MS Sans Serif", 8, true}, {"宋体", 9, false}, {"MS Sans Serif", 8, false}};
  const TColor high = ColorToRGB(clHighlight);
  for (const Case& k : cases) {
    TOwned<TForm> form(CreateNewForm<TForm>(Application));
    form->SetBounds(0, 0, 300, 200);
    TWinControl* control;
    if (k.List) {
      auto* l = Create<TListBox>(form.get());
      for (const char* s : {"按月", "按周", "上下半年"}) l->Items()->Add(s);
      control = l;
    } else {
      auto* c = Create<TComboBox>(form.get());
      c->SetStyle(TComboBoxStyle::csDropDownList);
      c->Items()->Add("上下半年");
      control = c;
    }
    control->SetParent(form.get());
    control->Font()->SetName(k.Face);
    control->Font()->SetSize(k.Size);
    if (k.List) {
      static_cast<TListBox*>(control)->SetItemHeight(TextMetricsOf(k.Face, k.Size).Height);
      static_cast<TListBox*>(control)->SetItemIndex(2);
    } else {
      static_cast<TComboBox*>(control)->SetItemIndex(0);
    }
    control->SetBounds(10, 10, 120, k.List ? 80 : 21);
    form->Show();
    control->SetFocus();
    ASSERT_TRUE(control->Focused());
    TOwned<TBitmap> b = MakeOwned<TBitmap>();
    b->SetSize(control->ClientWidth(), control->ClientHeight());
    control->Perform(WM_PAINT, reinterpret_cast<intptr_t>(b->Canvas()), 0);
    auto clear = [&](Integer x, Integer y) {
      TColor p = b->Canvas()->Pixel(x, y);
      return p == high || p == (~high & 0xFFFFFF);
    };
    // The highlighted box, whose border the focus rectangle runs along.
    TRect focus{b->Width(), b->Height(), -1, -1};
    for (Integer y = 0; y < b->Height(); ++y)
      for (Integer x = 0; x < b->Width(); ++x)
        if (clear(x, y)) focus = TRect{std::min(focus.Left, x), std::min(focus.Top, y),
                                       std::max(focus.Right, x + 1), std::max(focus.Bottom, y + 1)};
    ASSERT_FALSE(focus.IsEmpty()) << k.Face << " list " << k.List;
    ASSERT_EQ(b->Canvas()->Pixel(focus.Left, focus.Top), ~high & 0xFFFFFF) << "no focus rectangle";
    for (Integer x = focus.Left; x < focus.Right; ++x) {
      EXPECT_TRUE(clear(x, focus.Top)) << k.Face << " list " << k.List << " top at " << x;
      EXPECT_TRUE(clear(x, focus.Bottom - 1)) << k.Face << " list " << k.List << " bottom at " << x;
    }
    for (Integer y = focus.Top; y < focus.Bottom; ++y) {
      EXPECT_TRUE(clear(focus.Left, y)) << k.Face << " list " << k.List << " left at " << y;
      EXPECT_TRUE(clear(focus.Right - 1, y)) << k.Face << " list " << k.List << " right at " << y;
    }
  }
  SetRasterPainting(false);
}

TEST(RasterClipping, ChildWindowsPaintOnlyInsideTheirParentsClientAreas) {
  SetRasterPainting(true);
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 320, 240);
  form->SetAutoScroll(false);
  form->SetColor(clYellow);
  auto* outer = Create<TPanel>(form.get());
  outer->SetParent(form.get());
  outer->SetBounds(10, 10, 150, 100);
  outer->SetColor(clLime);
  auto* inner = Create<TPanel>(form.get());
  inner->SetParent(outer);
  inner->SetBounds(90, 50, 120, 120);  // overhangs its parent right and bottom
  inner->SetColor(clAqua);
  auto* edit = Create<TEdit>(form.get());
  edit->SetParent(inner);
  edit->SetBounds(20, 20, 200, 200);  // overhangs both parents
  auto* button = Create<TButton>(form.get());
  button->SetParent(outer);
  button->SetBounds(100, -10, 100, 30);  // over the top and right edges
  auto* list = Create<TListBox>(form.get());
  list->SetParent(outer);
  list->SetBounds(-20, 60, 60, 80);
  form->Show();
  TRasterImage img = PaintFormAfresh(form.get(), true);
  // Outside the outer panel only the form's face shows.
  int stray = 0;
  for (Integer y = 0; y < img.Height; ++y)
    for (Integer x = 0; x < img.Width; ++x) {
      const bool inOuter = x >= 10 && x < 160 && y >= 10 && y < 110;
      if (!inOuter && img.Pixel(x, y) != ColorToRGB(clYellow) && stray++ < 5)
        ADD_FAILURE() << "stray pixel at " << x << "," << y;
    }
  EXPECT_EQ(stray, 0);
  TRasterImage retained = CaptureForm(form.get(), true);
  EXPECT_EQ(retained, img);
  SetRasterPainting(false);
}
