// "basicfilter": the class filter's dialog as "按[商品]类过滤(&J)" opens it
// on the product grid of module 9101 (sales lines over three product class
// levels): the first-level classes of the rows' products, "中西成药" ticked.
#include "bizcontrols/rkGFunc.h"
#include "bizgrid/RkBasicFilter.h"
#include "host/BizGridGroupDemo.h"
#include "host/RenderForms.h"
#include "platform/classes/StringList.h"
#include "platform/ui/CheckLst.h"

namespace {

// The dialog's data live as long as the dialog.
class TFilterDemoKeeper : public TComponent {
 public:
  using TComponent::TComponent;
  std::unique_ptr<TBizGridHost> Host;
  TOwned<TForm> GridForm;
  TOwned<TClientDataSet> Rows;
  TOwned<TStringList> Classes;
  void BeforeDestruction() override {
    GridForm.reset();
    Rows.reset();
    TComponent::BeforeDestruction();
  }
};

TCustomForm* MakeBasicFilterDemo(Integer, Integer) {
  auto* form = Create<TRkBasicFilterForm>(nullptr);
  auto* keeper = Create<TFilterDemoKeeper>(form);
  keeper->Host = std::make_unique<TBizGridHost>();
  keeper->GridForm.reset(CreateNewForm<TForm>(nullptr));
  auto* grid = Create<TVmRkBandGrid>(keeper->GridForm.get());
  grid->SetParent(keeper->GridForm.get());
  WireDemoGroupGrid(*keeper->Host, grid);
  grid->Setbasictype(TBasicType::btPtype);
  grid->SetMoudleno(DemoGroupModule);
  DeclareDemoGroupGrid(grid);
  grid->InitGridData();
  keeper->Rows = MakeDemoGroupRows(60);
  grid->SetDataSet(keeper->Rows.get());
  // The parents of the rows' products, as the grid collects them.
  keeper->Classes = MakeOwned<TStringList>();
  for (Integer r = 0; r < grid->GetDataRowCount(); ++r) {
    String id = grid->GetTypeId(TBasicType::btPtype, r);
    if (id.size() > 5) id = GetBGFuncs().GetParTypeID(TBasicType::btPtype, id);
    if (!id.empty() && keeper->Classes->IndexOf(id) < 0) keeper->Classes->Add(id);
  }
  form->SetCaption(grid->GetBasicFilterName(TBasicType::btPtype));
  TBasicFilterClass* list = form->BasicFilterClass1;
  list->SetBasicDataLocal(grid->BasicDataLocal());
  list->SetBasicType(TBasicType::btPtype);
  list->SetTypeidListAll(keeper->Classes.get());
  list->ReadyData();
  for (Integer i = 0; i < list->CheckListBox()->Count(); ++i)
    if (list->CheckListBox()->Items()->Strings(i) == "中西成药") list->CheckListBox()->SetChecked(i, true);
  return form;
}

}  // namespace

void RegisterBizGridFilterDemos() { RegisterRenderForm("basicfilter", &MakeBasicFilterDemo); }
