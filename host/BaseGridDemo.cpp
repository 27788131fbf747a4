// The "basegrid" demo form of kelohost render: a small TgaCustomGrid
// descendant that writes each cell's coordinates, with a fixed column, two
// locked columns (and their separator), a hidden column, the footer band
// and the in-place editor shown, so a person can see what the grid tests
// check. The grid is silver, so its data lines are gray.
#include "grids/uvqGrids.h"
#include "host/RenderForms.h"
#include "platform/rtl/Format.h"

namespace {

class TBaseGridDemo : public TgaCustomGrid {
 public:
  using TgaCustomGrid::TgaCustomGrid;

  String GetEditText(Integer c, Integer r) override { return Format("编辑 %d,%d", {c, r}); }

 protected:
  TgaInplaceEdit* CreateEditor() override { return Create<TgaInplaceEdit>(this); }
  void DrawCell(Integer c, Integer r, TRect rect, TgaGridDrawState state) override {
    String text = r < 0 ? Format("合计%d", {c}) : Format("%d,%d", {c, r});
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetStyle(TBrushStyle::bsClear);
    Integer inset = state.Contains(TgaGridDrawStateItem::gddFooter) ? 7 : 2;
    canvas->TextRect(rect, rect.Left + inset, rect.Top + inset, text);
    canvas->Brush()->SetStyle(TBrushStyle::bsSolid);
  }
};

TCustomForm* MakeBaseGridDemo(Integer clientWidth, Integer clientHeight) {
  TForm* form = NewDemoForm("基础表格 TgaCustomGrid", clientWidth, clientHeight, 480, 260);
  auto* grid = Create<TBaseGridDemo>(form);
  grid->SetName("Grid");
  grid->SetParent(form);
  grid->SetAlign(TAlign::alClient);
  grid->SetColor(clSilver);
  grid->SetColCount(9);
  grid->SetRowCount(16);
  grid->SetDefaultRowHeight(20);
  grid->SetColWidths(0, 40);
  grid->SetColWidths(1, 60);
  grid->SetColWidths(2, 60);
  grid->SetColWidths(4, 0);
  grid->SetLockFixedCols(3);
  grid->SetLockedCols(2);
  grid->SetFooter(true);
  grid->SetFooterColor(clInfoBk);
  grid->SetOptions(grid->Options() + TgaGridOptions{TgaGridOption::goEditing, TgaGridOption::goAlwaysShowEditor});
  grid->SetCol(5);
  grid->SetRow(3);
  return form;
}

}  // namespace

void RegisterBaseGridDemo() { RegisterRenderForm("basegrid", &MakeBaseGridDemo); }
