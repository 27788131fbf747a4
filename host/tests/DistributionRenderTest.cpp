// The distribution window's picture: the current page's button is drawn
// disabled (grey caption), the other page's enabled (black caption).
#include <gtest/gtest.h>

#include "host/tests/RenderedPicture.h"

namespace {

bool IsBlackInk(TColor c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 200; }

TEST(DistributionRender, TheCurrentPagesButtonIsDisabled) {
  TRenderFolder dir("fenbu");
  ASSERT_TRUE(dir.Ok());
  // A sizeable form: frame 4, caption 23; client 787 x 501; the page
  // buttons 30 x 25 at left 102 + 20 + 35 n, top 501 - 41 + 5 + 5.
  TRenderedPicture pic(dir.Render("fenbu"), 4, 23);
  ASSERT_TRUE(pic.Ok());
  const int top = 501 - 41 + 10;
  auto ink = [&](int n) {
    const int left = 102 + 20 + 35 * n;
    return pic.Count(left + 4, left + 26, top + 4, top + 21, IsBlackInk);
  };
  EXPECT_EQ(ink(0), 0);
  EXPECT_GT(ink(1), 5);
  TRenderedPicture level(dir.Render("fenbu-level"));
  EXPECT_TRUE(level.Ok());
}

}  // namespace
