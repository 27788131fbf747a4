// What the grid and the filter builder do when the mouse leaves them: the
// grid forgets the cell under the mouse, the builder the element (a button
// drawn hot goes plain).
#include <gtest/gtest.h>

#include "grids/tests/DbGridTestUtil.h"
#include "grids/tests/GridTestUtil.h"
#include "grids/uvqDbGridController.h"
#include "grids/uvqFilterControl.h"

namespace {

class MouseLeaveTest : public DbGridTest {
 protected:
  void TearDown() override {
    FormInput(form.get(), kaMouseMove, -10, -10);
    DbGridTest::TearDown();
  }
  void MoveTo(Integer X, Integer Y) { FormInput(form.get(), kaMouseMove, X, Y); }
};

}  // namespace

TEST_F(MouseLeaveTest, TheGridForgetsTheCellWhenTheMouseGoes) {
  Open(3);
  MoveTo(100, kRowPitch + 5);
  ASSERT_TRUE(grid->CurMouseCoord());
  EXPECT_EQ(grid->CurMouseCoord()->GetRowIndex(), 0);
  MoveTo(500, 500);  // the form beside the grid
  EXPECT_FALSE(grid->CurMouseCoord());
  MoveTo(100, 2 * kRowPitch + 5);
  ASSERT_TRUE(grid->CurMouseCoord());
  EXPECT_EQ(grid->CurMouseCoord()->GetRowIndex(), 1);
  MoveTo(900, 100);  // out of the window
  EXPECT_FALSE(grid->CurMouseCoord());
}

TEST_F(MouseLeaveTest, TheFilterBuilderForgetsTheElementWhenTheMouseLeavesItsSurface) {
  Open(3);
  ComPtr<IvqDbGridController> controller = CreateDbGridController(grid);
  auto* builder = static_cast<TvqFilterControl*>(controller->CreateFilterControl(nullptr, form.get(), nullptr));
  builder->SetBounds(0, 420, 500, 150);
  Process();
  TvqFilterViewControl* surface = builder->FilterViewControl();
  TvqFilterButton* button = surface->View()->Rows(0)->Button();
  TPoint o = surface->ClientOriginInForm();
  TRect r = button->BoundsRect();
  MoveTo(o.X + (r.Left + r.Right) / 2, o.Y + (r.Top + r.Bottom) / 2);
  ASSERT_EQ(surface->MouseOverElement(), button);
  EXPECT_TRUE(button->MouseInControl());
  MoveTo(550, 300);  // the form, off the builder
  EXPECT_EQ(surface->MouseOverElement(), nullptr);
  EXPECT_FALSE(button->MouseInControl());
}
