// Formula columns over the host's services (module 9101): added through the
// grid's command and the formula dialog's input, summed on subtotal rows
// when they read only summable columns and empty there (and in merged
// views) when they read a price; refused for a user who may not see an
// operand; and the "bizgrid-formula" picture.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "platform/classes/StringList.h"
#include "bizcontrols/RkExpress.h"
#include "bizcontrols/RkExpressSetUnitNew.h"
#include "host/FormulaColumnDemo.h"
#include "host/HostApp.h"
#include "host/RenderForms.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/ModalDriver.h"

using enum TFieldsList;

namespace {

// Holds one demo form at a time. The form is made by Open, not by SetUp, because the tests differ
// in the user they open it for.
class FormulaColumnHost : public testing::Test {
 protected:
  void SetUp() override { ClearRecordedMessageBoxes(); }
  void TearDown() override {
    // The form goes first, so a box shown while it closes is cleared as well and does not reach
    // the next test.
    form.reset();
    ClearRecordedMessageBoxes();
  }
  void Open(const String& AEtypeID = "00001") {
    form.reset(MakeFormulaGridForm("公式字段", 1200, 640, grid, AEtypeID));
    form->Show();
    Application->ProcessMessages();
  }
  TgaColumn* Column(const char* AName) { return grid->FindColumnByFieldName(AName); }
  std::vector<String> Texts(const char* AName) {
    std::vector<String> out;
    for (Integer r = 0; r < grid->GetDataRowCount(); ++r) out.push_back(grid->GetCellText(Column(AName), r));
    return out;
  }
  // The subtotal rows of the grouped view, as indices into the data rows from top to bottom.
  std::vector<Integer> SumRows() {
    std::vector<Integer> out;
    for (Integer r = 0; r < grid->GetDataRowCount(); ++r)
      if (grid->isFenZhuSumRow(r)) out.push_back(r);
    return out;
  }
  // Switches the grid to grouping or merging by product, depending on ATag, at the given level.
  // The level dialog is modal inside DoFenBuZhuBiao, so its clicks are registered first: level 1
  // clicks "第1层" and then the button that closes it.
  void View(Integer ATag, Integer ALevel) {
    TModalDriver driver;
    driver.Expect("TRkSelectLevelForm",
                  {TDriverStep::Click("第" + IntToStr(ALevel) + "层"), TDriverStep::Click("GRkBitbtn1")});
    grid->DoFenBuZhuBiao(
        grid->ColumnConfig()->GridFieldType(grid->ColumnConfig()->GetItemIndexByField(flPFullName)), ATag, -1, 0);
  }

  TMessageBoxAnswers answers{{}};
  TOwned<TForm> form;
  TVmRkBandGrid* grid = nullptr;
};

}  // namespace

TEST_F(FormulaColumnHost, GroupedAndMergedViewsComputeOnlyWhatAddsUp) {
  Open();
  AddDemoFormula(grid, Column("Total"), "双倍数量", "【数量】*2");
  // The second formula column is added with the first as its anchor, so the first has to exist by
  // now.
  AddDemoFormula(grid, Column("双倍数量"), "双倍单价", "【单价】*2");
  ASSERT_NE(Column("双倍数量"), nullptr);
  ASSERT_NE(Column("双倍单价"), nullptr);
  EXPECT_TRUE(RecordedMessageBoxes().empty());
  // Row 1 has a quantity of 2 and a price of 3.5, which gives 4 and 7.
  EXPECT_EQ(grid->GetCellText(Column("双倍数量"), 1), "4");
  EXPECT_EQ(grid->GetCellText(Column("双倍单价"), 1), "7");

  View(grid->FTag_FenZhu, 1);
  ASSERT_EQ(grid->FenZhuBasicType(), TBasicType::btPtype);
  const std::vector<Integer> sums = SumRows();
  ASSERT_EQ(sums.size(), 4u);
  for (Integer r : sums) {
    SCOPED_TRACE(r);
    const double qty = StrToFloat(grid->GetCellText(Column("Qty"), r));
    // Doubling can be done before or after adding, 2a + 2b = 2(a + b), so the expected value is
    // taken from the subtotal of Qty in the same row.
    EXPECT_EQ(grid->GetCellText(Column("双倍数量"), r), FloatToStr(2 * qty)) << "a sum of doubled quantities";
    EXPECT_EQ(grid->GetCellText(Column("双倍单价"), r), "") << "a doubled price does not add up";
  }
  // The row just above the first subtotal is a detail row, and there the doubled price is still
  // shown.
  EXPECT_EQ(grid->GetCellText(Column("双倍单价"), sums[0] - 1), grid->GetCellText(Column("双倍单价"), 0));
  // The grouping is taken off before the merged view is opened, so each view is built from the
  // plain rows.
  grid->cancelFenZhu();

  View(grid->FTag_HeBing, 2);
  ASSERT_EQ(grid->HeBingBasicType(), TBasicType::btPtype);
  for (Integer r = 0; r < grid->GetDataRowCount(); ++r) {
    SCOPED_TRACE(r);
    const double qty = StrToFloat(grid->GetCellText(Column("Qty"), r));
    EXPECT_EQ(grid->GetCellText(Column("双倍数量"), r), FloatToStr(2 * qty));
    // In the merged view the price is empty on every row, not just on subtotals, since any row may
    // stand for several lines.
    EXPECT_EQ(grid->GetCellText(Column("双倍单价"), r), "");
  }
  grid->cancelHeBing();
  // The price formula itself has survived both views: the plain row shows its value again.
  EXPECT_EQ(grid->GetCellText(Column("双倍单价"), 1), "7");
  EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(FormulaColumnHost, AnOperandTheUserMayNotSeeIsNotOffered) {
  Open(DemoGroupLimitedEtypeID);
  auto* total = static_cast<TvqCustomStdColumn*>(Column("Total"));
  // Makes sure the amount is really hidden from this user; otherwise the missing button below
  // would prove nothing.
  ASSERT_TRUE(total->ColumnOptions().Contains(TgaColumnOption::gcoHideContent));
  TModalDriver driver;
  // A plain form comes up before the formula dialog and is closed with Return. The two
  // expectations are listed in the order the dialogs appear.
  driver.Expect("TForm", {TDriverStep::Key(VK_RETURN)});
  driver.Expect("TRkExpreeeSetFormNew", {TDriverStep::Inspect([](TCustomForm* form) {
                  auto* f = static_cast<TRkExpreeeSetFormNew*>(form);
                  for (TRKBitbtn* b : f->RkExpressSet1->VarButtons()) EXPECT_NE(b->Caption(), "【金额】");
                }),
                TDriverStep::Click("btnCancel")});
  grid->SetSelectedColumn(total);
  grid->NewPopupMenu()->MenuItem(grid->FTag_AddExpressField)->Click();
  // Shows that both dialogs did come up. Without this the test would pass even if the check on the
  // buttons had never run.
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(FormulaColumnHost, ThePictureShowsTheFormulaValuesAndTheHiddenAmount) {
  // mkdtemp writes the folder's name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/kelohost_formula_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string file = std::string(tmpl) + "/bizgrid-formula.png";
  std::ostringstream out, err;
  ASSERT_EQ(KeloHostMain({"render", "bizgrid-formula", file}, std::string(tmpl) + "/kelohost", out, err), ExitOk)
      << err.str();
  // The same form in this process gives the cells' places.
  TOwned<TCustomForm> demo(MakeFormulaColumnDemo(0, 0));
  demo->Show();
  Application->ProcessMessages();
  TVmRkBandGrid* g = nullptr;
  for (Integer i = 0; i < demo->ComponentCount() && !g; ++i) g = dynamic_cast<TVmRkBandGrid*>(demo->Components(i));
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->IsADODataSet()) << "the rows come through the recordset";
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  // On failure cairo returns a surface in an error state, not a null pointer, so the status has to
  // be asked.
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(png);
  const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
  // The picture includes the window's frame. The side borders share the extra width equally, the
  // bottom is taken to be as thick as a side, and the rest of the height lies above the client
  // area. A client of 800 x 600 in a picture of 808 x 630 gives bx = 4 and by = 26.
  const int bx = (w - demo->ClientWidth()) / 2, by = h - demo->ClientHeight() - bx;
  const unsigned char* data = cairo_image_surface_get_data(png);
  const int stride = cairo_image_surface_get_stride(png);
  // Dark text pixels inside a cell of the grid.
  auto darkIn = [&](TgaColumn* AColumn, Integer ARow) {
    const TRect r = g->CellRect(g->DataToRawColumn(AColumn->Index()), ARow);
    const TPoint o = demo->ScreenToClient(g->ClientToScreen(TPoint{r.Left, r.Top}));
    int dark = 0;
    // Two pixels are left out on each side so that the cell's lines are not counted as text.
    for (int y = o.Y + by + 2; y < o.Y + by + r.Height() - 2; ++y)
      for (int x = o.X + bx + 2; x < o.X + bx + r.Width() - 2; ++x) {
        // The stride is in bytes, so the row is found on the byte pointer before the cast to
        // 32-bit pixels. A pixel is dark when all three colour channels are below 0xA0.
        const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
        if (((p >> 16) & 0xFF) < 0xA0 && ((p >> 8) & 0xFF) < 0xA0 && (p & 0xFF) < 0xA0) ++dark;
      }
    return dark;
  };
  const Integer row2 = 2 + g->TitleOffset();
  EXPECT_GT(darkIn(g->FindColumnByFieldName("双倍数量"), row2), 10) << "the formula's value";
  EXPECT_GT(darkIn(g->FindColumnByFieldName("含税额"), row2), 10);
  // Three small stars cover fewer pixels than digits do, hence the lower limit.
  EXPECT_GT(darkIn(g->FindColumnByFieldName("Total"), row2), 4) << "the amount's stars";
  EXPECT_GT(darkIn(g->FindColumnByFieldName("Rebate"), row2), 4) << "the custom column's field";
  cairo_surface_destroy(png);
  std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
}
