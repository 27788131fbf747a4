// "fenbu-chart": the chart of the distribution window over the sales
// analysis: quantity and amount of the four product classes of level one
// sold to the unit "O'Neil", as 3D bars with marks of label and value.
#include <map>

#include "bizgrid/RkChart.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "host/DemoData.h"
#include "host/RenderForms.h"
#include "platform/rtl/Format.h"

namespace {

// The chart's data: per class of level one, in the order of the classes.
class TFenBuChartDemoData : public TComponent {
 public:
  using TComponent::TComponent;
  void Load(TObject* Sender) {
    auto* chart = static_cast<RkChartClass*>(Sender);
    const char* classes[] = {"抗生素类", "解热镇痛类", "维生素矿物质", "中成药"};
    std::map<String, std::pair<Extended, Extended>> sums;
    auto rows = MakeDemoSalesRows();
    for (rows->First(); !rows->Eof(); rows->Next()) {
      if (rows->FieldByName("Btypeid")->AsString() != DemoSalesUnitID(0)) continue;
      auto& s = sums[rows->FieldByName("Typeid")->AsString().substr(0, 5)];
      s.first += rows->FieldByName("Qty")->AsFloat();
      s.second += rows->FieldByName("Total")->AsFloat();
    }
    chart->SetSeriesCount(2);
    chart->SetSeriesTitle(0, "数量");
    chart->SetSeriesTitle(1, "金额");
    chart->Series(0)->SetValueFormat("#,##0.##");
    chart->Series(1)->SetValueFormat("#,##0.00");
    for (Integer c = 0; c < 4; ++c) {
      const auto& s = sums[Format("%.5d", {5 + c})];
      chart->Add(0, s.first, classes[c]);
      chart->Add(1, s.second, classes[c]);
    }
    chart->SetShowStyle();
  }
};

TCustomForm* MakeFenBuChartDemo(Integer AWidth, Integer AHeight) {
  TForm* form = NewDemoForm("图形对比", AWidth, AHeight, 592, 416);
  auto* data = Create<TFenBuChartDemoData>(form);
  auto* panel = PlaceDemoControl<TRkPanel>(form, form, 0, 0, form->ClientWidth(), form->ClientHeight());
  panel->SetCaption(String());
  panel->SetAlign(TAlign::alClient);
  auto* chart = Create<RkChartClass>(form);
  chart->SetParent(panel);
  chart->SetAlign(TAlign::alClient);
  chart->OnLoadData = TNotifyEvent(data, &TFenBuChartDemoData::Load);
  chart->LoadData();
  return form;
}

}  // namespace

void RegisterFenBuChartDemo() { RegisterRenderForm("fenbu-chart", &MakeFenBuChartDemo); }
