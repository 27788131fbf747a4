// kelohost render bizgrid, bizgrid-menu and bizgrid-menu-open: the line
// grid's pictures, checked at the pixels - the product name is the first
// data column at its stored width, the lines without tax number or code are
// red, the ticked lines show their tick, the menu is drawn over the product
// name, and the cascaded menu shows its three windows side by side.
#include "host/tests/RenderedPicture.h"

namespace {

constexpr TColor kGridLine = TColor(0xC0C0C0);

bool Dark(TColor c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 150; }

TEST(BizGridRender, ProductNameFirstRedLinesTicksAndTheMenu) {
  TRenderFolder dir("bizgrid");
  ASSERT_TRUE(dir.Ok());
  TRenderedPicture pic(dir.Render("bizgrid"));
  ASSERT_TRUE(pic.Ok());
  // Column borders along a line low in the grid, where no row is selected:
  // the row numbers end in a black edge, data columns in grid lines.
  const int probeY = pic.Height() - 60;
  int numbersEdge = -1;
  std::vector<int> borders;
  for (int x = 0; x < pic.Width() && borders.size() < 3; ++x) {
    if (numbersEdge < 0 && pic.At(x, probeY) == clBlack && x > 10) numbersEdge = x;
    else if (numbersEdge >= 0 && pic.At(x, probeY) == kGridLine) borders.push_back(x);
  }
  ASSERT_GT(numbersEdge, 0);
  ASSERT_EQ(borders.size(), 3u);
  // The first data column is 160 wide: only the stored layout's "Spmc" is;
  // the tick column (60) follows it.
  EXPECT_EQ(borders[0] - numbersEdge, 161);
  EXPECT_EQ(borders[1] - borders[0], 61);
  const int nameLeft = numbersEdge + 1, nameRight = borders[0], tickLeft = borders[0] + 1, tickRight = borders[1];
  // Row bands from the grid lines under the product names (row 0 is the
  // selected one and has none above its bottom line).
  std::vector<int> lines;
  for (int y = 0; y < pic.Height(); ++y)
    if (pic.At(nameLeft + 80, y) == kGridLine) lines.push_back(y);
  ASSERT_GE(lines.size(), 6u);
  auto band = [&](int ARow, int x0, int x1, const std::function<bool(TColor)>& AWhich) {
    return pic.Count(x0, x1, lines[size_t(ARow - 1)] + 1, lines[size_t(ARow)], AWhich);
  };
  // Lines 3 (no buyer tax number) and 4 (no tax code) are red.
  for (int row : {1, 2, 3, 4, 5}) {
    const bool red = row == 3 || row == 4;
    EXPECT_EQ(band(row, nameLeft, nameRight, IsReddish) > 0, red) << row;
  }
  // Lines 2 and 5 are ticked: a mark in the tick column's box.
  for (int row : {1, 2, 3, 4, 5}) {
    const bool ticked = row == 2 || row == 5;
    EXPECT_EQ(band(row, tickLeft + 40, tickRight, Dark) > 0, ticked) << row;
  }

  // The menu covers the product names of lines 2 and below with its face.
  TRenderedPicture menu(dir.Render("bizgrid-menu"));
  ASSERT_TRUE(menu.Ok());
  ASSERT_EQ(menu.Width(), pic.Width());
  auto face = [](TColor c) { return c == TColor(0xC8D0D4); };
  const int y0 = lines[2] + 1, y1 = lines[4];
  EXPECT_GT(menu.Count(nameLeft + 30, nameRight, y0, y1, face), 100);
  EXPECT_EQ(pic.Count(nameLeft + 30, nameRight, y0, y1, face), 0);
}

// Three windows side by side on one line: the highlighted "增加一列(&Z)",
// the highlighted group "其它" beside it, and the group's window (menu face)
// beside that, each starting where the one before ends.
TEST(BizGridRender, TheCascadedAddMenuShowsThreeWindowsSideBySide) {
  TRenderFolder dir("bizgrid-menu-open");
  ASSERT_TRUE(dir.Ok());
  TRenderedPicture pic(dir.Render("bizgrid-menu-open"));
  ASSERT_TRUE(pic.Ok());
  const TColor highlight = TColor(0x6A240A), face = TColor(0xC8D0D4);
  bool found = false;
  for (int y = 40; y < pic.Height() - 40 && !found; ++y) {
    // Runs of highlight on this line.
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < pic.Width(); ++x) {
      if (pic.At(x, y) != highlight) continue;
      if (runs.empty() || runs.back().second != x - 1) runs.push_back({x, x});
      else runs.back().second = x;
    }
    std::erase_if(runs, [](const auto& r) { return r.second - r.first < 40; });
    if (runs.size() != 2) continue;
    found = true;
    EXPECT_LT(runs[1].first - runs[0].second, 12);  // the submenu stands at its parent's edge
    const int third = pic.Count(runs[1].second + 1, runs[1].second + 60, y, y + 1, [&](TColor c) { return c == face; });
    EXPECT_GT(third, 30);
  }
  EXPECT_TRUE(found);
}

}  // namespace

