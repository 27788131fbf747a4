// kelohost render bizgrid-group and bizgrid-tree, checked at the pixels:
// the subtotal row of a grouping has the light blue background, and the
// open classes of the tree show a minus icon, the closed one a plus.
#include "host/tests/RenderedPicture.h"

namespace {

constexpr TColor kGroupLine = TColor(0xC0C0C0);
// RGB(192, 224, 255) as a colour number.
constexpr TColor kSubtotal = TColor(0xFFE0C0);

bool IsDarkPixel(TColor c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 200; }

// The y of every grid line crossing the column at x.
std::vector<int> GridLines(const TRenderedPicture& APic, int x) {
  std::vector<int> lines;
  for (int y = 0; y < APic.Height(); ++y)
    if (APic.At(x, y) == kGroupLine) lines.push_back(y);
  return lines;
}

TEST(BizGridGroupRender, SubtotalRowsAreLightBlueAndOpenClassesShowAMinus) {
  TRenderFolder dir("bizgrid_group");
  ASSERT_TRUE(dir.Ok());
  TRenderedPicture group(dir.Render("bizgrid-group"));
  ASSERT_TRUE(group.Ok());
  // Row bands along the price column, right of the middle.
  const int probeX = group.Width() * 3 / 4;
  const std::vector<int> lines = GridLines(group, probeX);
  ASSERT_GE(lines.size(), 12u);
  // Band b lies under row b + 1 (the selected first row has no line
  // above it). The first product's ten lines, then its subtotal row (row
  // 11): light blue.
  for (size_t band = 1; band < 12; ++band) {
    const int blue = group.Count(probeX - 20, probeX + 20, lines[band - 1] + 1, lines[band],
                                 [](TColor c) { return c == kSubtotal; });
    EXPECT_EQ(blue > 200, band == 10) << band;
  }

  TRenderedPicture tree(dir.Render("bizgrid-tree"));
  ASSERT_TRUE(tree.Ok());
  const std::vector<int> rows = GridLines(tree, probeX);
  ASSERT_GE(rows.size(), 8u);
  // The full-name column starts after the row numbers' black edge (row 2,
  // which is not selected).
  const int midRow2 = (rows[0] + rows[1]) / 2;
  int nameLeft = -1;
  for (int x = 12; x < tree.Width() / 2 && nameLeft < 0; ++x)
    if (tree.At(x, midRow2) == clBlack) nameLeft = x + 1;
  ASSERT_GT(nameLeft, 0);
  // The icon closes the row's indentation (20 pixels a level below the
  // first); its middle column is dark only at the frame and the bar for a
  // minus, all along for a plus.
  auto strokes = [&](size_t ARow, int AIndent) {
    const size_t band = ARow - 1;
    const int right = nameLeft + std::max(20 * AIndent, 11) - 1;
    int most = 0;
    for (int x = right - 6; x <= right - 3; ++x)
      most = std::max(most, tree.Count(x, x + 1, rows[band - 1] + 1, rows[band], IsDarkPixel));
    return most;
  };
  // Rows 4 (00004) and 5 (0000400001) are open, row 8 (0000400002) closed.
  EXPECT_LE(strokes(4, 0), 4);
  EXPECT_LE(strokes(5, 1), 4);
  EXPECT_GE(strokes(8, 1), 6);
}

}  // namespace
