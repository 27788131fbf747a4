// kelohost render selepanel and selfbasicselect: the panel's seven command
// buttons stand in one row from the left edge's 5 pixels, 60 wide with 5
// between; the selector's picture is written.
#include "host/tests/RenderedPicture.h"

namespace {

TEST(SelfKindRender, TheSevenButtonsStandFromLeftFiveSixtyWideFiveApart) {
  TRenderFolder dir("selepanel");
  ASSERT_TRUE(dir.Ok());
  EXPECT_TRUE(TRenderedPicture(dir.Render("selfbasicselect")).Ok());
  // A sizeable demo form: its client area starts 4 right and 23 down.
  TRenderedPicture png(dir.Render("selepanel"), 4, 23);
  ASSERT_TRUE(png.Ok());
  const int clientHeight = png.Height() - 23 - 4;
  // The middle of the button row: the bottom bar is 26 high, the buttons
  // 22 high from its top 2.
  const int y = clientHeight - 26 + 2 + 11;
  const TColor face = png.At(2, y);
  std::vector<int> edges;
  // From 2: the bar's own light bevel runs down its first column.
  for (int x = 2; x < 480; ++x)
    if (png.At(x, y) == clWhite && png.At(x - 1, y) != clWhite) edges.push_back(x);
  ASSERT_EQ(edges.size(), 7u);
  // Each button's light left edge lies on its first or second column.
  EXPECT_GE(edges[0], 5);
  EXPECT_LE(edges[0], 6);
  for (size_t i = 1; i < edges.size(); ++i) EXPECT_EQ(edges[i] - edges[i - 1], 65) << i;
  for (int x = 2; x < 5; ++x) EXPECT_EQ(png.At(x, y), face) << x;
  // Between two buttons only the bar's face shows.
  for (int x = edges[0] + 60; x < edges[1] - 1; ++x) EXPECT_EQ(png.At(x, y), face) << x;
}

}  // namespace
