// kelohost render groupview, checked at the pixels: the last band ("合计")
// is one title cell over two number columns - its title row has no edge
// where the title row below divides 数量 from 金额.
#include "host/tests/RenderedPicture.h"

namespace {

constexpr TColor kSelection = TColor(0x6A240A);  // RGB(10, 36, 106)

TEST(GroupSummaryRender, TheTotalBandSpansItsTwoColumns) {
  TRenderFolder dir("groupview");
  ASSERT_TRUE(dir.Ok());
  TRenderedPicture pic(dir.Render("groupview"));
  ASSERT_TRUE(pic.Ok());
  // The selected first row, and its right end: the total band's right edge.
  const int probeX = 200;
  int rowY = -1;
  for (int y = 40; y < pic.Height() && rowY < 0; ++y)
    if (pic.At(probeX, y) == kSelection) rowY = y;
  ASSERT_GT(rowY, 0);
  int right = -1;
  for (int x = probeX; x < pic.Width(); ++x)
    if (pic.At(x, rowY + 3) == kSelection) right = x;
  ASSERT_GT(right, 300);
  // The black line under the band titles.
  int midY = -1;
  for (int y = rowY - 2; y > rowY - 50 && midY < 0; --y)
    if (pic.Count(right - 180, right - 10, y, y + 1, [](TColor c) { return c == clBlack; }) > 150) midY = y;
  ASSERT_GT(midY, 0);
  // Black cell edges crossing a title row, over the last 250 pixels.
  auto edges = [&](int y) {
    std::vector<int> xs;
    for (int x = right - 250; x <= right + 3; ++x)
      if (pic.At(x, y) == clBlack) xs.push_back(x);
    return xs;
  };
  const std::vector<int> band = edges(midY - 3);
  const std::vector<int> columns = edges(midY + 4);
  ASSERT_EQ(band.size(), 2u);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns.front(), band.front());
  EXPECT_EQ(columns.back(), band.back());
  EXPECT_GT(columns[1], band.front() + 50);
  EXPECT_LT(columns[1], band.back() - 50);
}

}  // namespace
