// kelohost render at sizes other than a form's design, checked at the
// pixels: a fixed border refuses the size, a sizeable form is painted whole
// with its controls where their anchors put them.
#include "host/tests/RenderedPicture.h"
#include "platform/os/Files.h"

namespace {

constexpr TColor kTrack = TColor(0xE0E0E0);  // a scroll bar's track

bool IsTrack(TColor c) { return c == kTrack; }
bool IsInk(TColor c) { return (c & 0xFF) < 90 && ((c >> 8) & 0xFF) < 90 && ((c >> 16) & 0xFF) < 90; }

class FormSizes : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.Ok()); }
  // The picture of a name at a size ("" for its own); a refusal fails.
  std::string Render(const std::string& AName, const std::string& ASize) {
    const std::string file = dir.Path() + "/" + AName + "-" + (ASize.empty() ? "own" : ASize) + ".png";
    std::vector<std::string> args{"render", AName, file};
    if (!ASize.empty()) args.insert(args.end(), {"--size", ASize});
    EXPECT_EQ(Host(args), ExitOk) << AName << " " << ASize << ": " << err.str();
    return file;
  }
  int Host(const std::vector<std::string>& AArgs) {
    out.str("");
    err.str("");
    return KeloHostMain(AArgs, dir.Path() + "/kelohost", out, err);
  }
  TRenderFolder dir{"formsizes"};
  std::ostringstream out, err;
};

TEST_F(FormSizes, AFixedBorderRefusesAnyOtherSizeWithAMessage) {
  // Dialog and single borders: no user ever sees these at another size.
  for (const char* name : {"basicfilter", "favselector", "assistcol", "customcolumn", "dsfdesign", "formula", "goto",
                           "locate", "levelselect", "fenbu-level", "radiodlg", "memoshow", "selfbasicselect",
                           "filterdlg"}) {
    std::string named;
    for (const char* size : {"800x500", "1600x1000"}) {
      const std::string file = dir.Path() + "/refused.png";
      EXPECT_EQ(Host({"render", name, file, "--size", size}), ExitFailure) << name << " " << size;
      EXPECT_NE(err.str().find(std::string(name) + " has a fixed border"), std::string::npos) << err.str();
      EXPECT_FALSE(FileExists(file)) << name;
      // Whatever was asked, the message names one size: the form's own.
      const std::string marker = "its own size ";
      const size_t at = err.str().find(marker);
      ASSERT_NE(at, std::string::npos) << err.str();
      const std::string own = err.str().substr(at + marker.size(), err.str().find(';', at) - at - marker.size());
      if (!named.empty()) {
        EXPECT_EQ(own, named) << name;
      }
      named = own;
    }
    // The size named is the picture's without --size, and asked for, it is
    // no other size.
    TRenderedPicture pic(Render(name, ""));
    ASSERT_TRUE(pic.Ok()) << name;
    EXPECT_EQ(std::to_string(pic.Width()) + "x" + std::to_string(pic.Height()), named) << name;
    EXPECT_EQ(Host({"render", name, dir.Path() + "/same.png", "--size", named}), ExitOk) << name << ": " << err.str();
  }
  // Sizeable borders take the size (the date groups and the related
  // functions are sizeable, whatever their controls' design).
  for (const char* name : {"dategroup", "relatefunc", "gridgroup"}) {
    TRenderedPicture pic(Render(name, "800x500"));
    EXPECT_EQ(pic.Width(), 800) << name;
    EXPECT_EQ(pic.Height(), 500) << name;
  }
}

TEST_F(FormSizes, ADialogAtItsOwnSizeShowsNoScrollBars) {
  // The class filter's list is 3 pixels wider than the dialog's client.
  TRenderedPicture pic(Render("basicfilter", ""));
  ASSERT_TRUE(pic.Ok());
  // No bar's track along the right or the bottom of the client.
  const int w = pic.Width(), h = pic.Height();
  EXPECT_EQ(pic.Count(w - 3 - 17, w - 3, 30, h - 3, IsTrack), 0);
  EXPECT_EQ(pic.Count(3, w - 3, h - 3 - 17, h - 3, IsTrack), 0);
  // "取消(&C)" is whole: ink in the right quarter of the button row.
  const int buttonsTop = pic.Height() - 3 - 453 + 416;
  EXPECT_GT(pic.Count(pic.Width() * 3 / 4, pic.Width() - 8, buttonsTop, buttonsTop + 25, IsInk), 20);
}

struct TPaintedCase {
  const char* Name;
  const char* Size;
  int FromRight, FromBottom;  // a point of the client that no design control covered
  TColor Want;
};

TEST_F(FormSizes, ALargerFormIsPaintedWholeWithItsControlsFollowingTheirAnchors) {
  const TColor face = ColorToRGB(clBtnFace);
  const TPaintedCase cases[] = {
      // Beyond the old 626x555: the form's face, not the white of nothing.
      {"gridgroup-style", "1600x1000", 400, 400, face},
      {"gridgroup-style", "800x500", 100, 200, face},
      {"dategroup", "1600x1000", 300, 300, face},
      // The tree fills its page and the page the form.
      {"relatefunc", "1600x1000", 300, 300, clWhite},
      {"relatefunc", "800x500", 100, 200, clWhite},
  };
  for (const TPaintedCase& c : cases) {
    TRenderedPicture pic(Render(c.Name, c.Size));
    ASSERT_TRUE(pic.Ok()) << c.Name;
    const int w = pic.Width(), h = pic.Height();
    EXPECT_EQ(pic.At(w - c.FromRight, h - c.FromBottom), c.Want) << c.Name << " " << c.Size;
    // The frame is drawn at the new size: no white at its edges.
    for (auto [x, y] : {std::pair{w - 1, h / 2}, std::pair{w / 2, h - 1}, std::pair{w - 1, h - 1}})
      EXPECT_NE(pic.At(x, y), clWhite) << c.Name << " " << c.Size << " at " << x << "," << y;
  }
  // The related functions' buttons moved with their panel and show their
  // captions ("恢复系统配置", "保存", "退出").
  for (const char* size : {"800x500", "1600x1000"}) {
    TRenderedPicture pic(Render("relatefunc", size));
    const int panelTop = pic.Height() - 4 - 50;
    EXPECT_GT(pic.Count(12, 132, panelTop + 13, panelTop + 38, IsInk), 40) << size;
    EXPECT_GT(pic.Count(270, 350, panelTop + 13, panelTop + 38, IsInk), 20) << size;
  }
}

TEST_F(FormSizes, TheGroupSummarysCloseButtonSitsAtTheRightOfItsPanel) {
  for (const char* name : {"groupview", "groupview-avg"})
    for (const char* size : {"", "800x500", "1600x1000"}) {
      TRenderedPicture pic(Render(name, size));
      ASSERT_TRUE(pic.Ok());
      const int w = pic.Width(), h = pic.Height();
      // The panel's button row, 8 pixels under its top, inside the frame.
      const int rowTop = h - 4 - 41 + 8;
      EXPECT_GT(pic.Count(w - 4 - 89, w - 4 - 14, rowTop, rowTop + 25, IsInk), 20) << name << " " << size;
      // No form bar for it along the bottom.
      EXPECT_EQ(pic.Count(4, w - 4, h - 4 - 17, h - 4, IsTrack), 0) << name << " " << size;
    }
}

TEST_F(FormSizes, NoColumnLinesShowUnderAFooter) {
  for (const char* name : {"fenbu", "groupview", "dbgrid"})
    for (const char* size : {"", "800x500", "1600x1000"}) {
      TRenderedPicture pic(Render(name, size));
      ASSERT_TRUE(pic.Ok());
      // The footer's last white row: the lowest white pixel in the lower
      // half, between the columns' lines.
      int bottom = -1;
      for (int x : {pic.Width() / 3, pic.Width() / 3 + 7, pic.Width() / 3 + 13})
        for (int y = pic.Height() - 1; y > pic.Height() / 2; --y)
          if (pic.At(x, y) == clWhite) {
            bottom = std::max(bottom, y);
            break;
          }
      ASSERT_GT(bottom, 0) << name << " " << size;
      const int silver = pic.Count(60, pic.Width() - 40, bottom - 1, bottom + 1, [](TColor c) { return c == clSilver; });
      EXPECT_EQ(silver, 0) << name << " " << size;
    }
}

TEST_F(FormSizes, AboveTheDistributionsFooterAGapOfFiveOrMoreStaysEmptyAndASmallerOneJoinsTheFooter) {
  // The footer is one default row (18) high; a gap under the last row of
  // less than 5 pixels is added to it, a larger one stays in the grid's
  // colour with no lines.
  for (const char* size : {"", "800x500", "1600x1000"}) {
    TRenderedPicture pic(Render("fenbu", size));
    ASSERT_TRUE(pic.Ok());
    const int x = 200;
    auto isLine = [&](int y) { return pic.At(x, y) == clSilver; };
    // Up from the horizontal bar's track: the footer, its top line, and the
    // line under the last row.
    int y = pic.Height() / 2;
    while (y < pic.Height() && !IsTrack(pic.At(x, y))) ++y;
    ASSERT_LT(y, pic.Height()) << size;
    const int track = y;
    int footerLine = track - 1;
    while (footerLine > 0 && !isLine(footerLine)) --footerLine;
    int rowLine = footerLine - 1;
    while (rowLine > 0 && !isLine(rowLine)) --rowLine;
    const int footer = track - footerLine - 1, gap = footerLine - rowLine - 1;
    if (footer > 18) {
      // The small gap went into the footer, and above it lies a whole row.
      EXPECT_LT(footer, 18 + 5) << size;
      EXPECT_EQ(gap, 18) << size;
      continue;
    }
    EXPECT_EQ(footer, 18) << size;
    if (gap == 18) continue;  // the rows end on the footer
    EXPECT_GE(gap, 5) << size;
    // Every pixel of the gap, across the grid, is the grid's white.
    EXPECT_EQ(pic.Count(8, pic.Width() - 30, rowLine + 1, footerLine, [](TColor c) { return c != clWhite; }), 0)
        << size;
  }
}

}  // namespace
