// The "selfbasicselect" and "selepanel" demo forms of kelohost render.
//
// selfbasicselect: the user-defined kind selector for kind 100000 over a
// database in memory with the demo kinds, with ticks, the class rows
// starred, 液体制剂 and 广东 ticked and the class path of 固体制剂 shown.
// selepanel: a bare selector panel with all seven command buttons.
#include <sstream>

#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizgrid/RkSelfBasicTypeSelector.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "bizgrid/rkTSele.h"
#include "host/HostIntf.h"
#include "host/HostProcCall.h"
#include "host/RenderForms.h"
#include "platform/ui/ModalDriver.h"

namespace {

// The demo's database and services. The form frees its components in
// order, so the selector's grid (made first) goes before the data it
// shows.
class TSelfKindDemoServices : public TComponent {
 public:
  explicit TSelfKindDemoServices(TComponent* owner) : TComponent(owner) {
    FDb.Open(":memory:");
    RegisterHostProcs(FDb);
    FExist = ComPtr<THostExistForm>(Create<THostExistForm>(FDb, FScreen, "00001"));
  }
  THostExistForm* Exist() const { return FExist.Get(); }

 private:
  THostDatabase FDb;
  std::ostringstream FOut;
  THostScreen FScreen{FOut};
  ComPtr<THostExistForm> FExist;
};

void DemoClick(TCustomForm* form, TControl* control, Integer x, Integer y) {
  TPoint p = form->ScreenToClient(control->ClientToScreen(TPoint{x, y}));
  form->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
  Application->ProcessMessages();
}

TCustomForm* MakeSelfBasicSelectDemo(Integer, Integer) {
  auto* services = Create<TSelfKindDemoServices>(nullptr);
  THostExistForm* exist = services->Exist();
  TSelectBasicParam param;
  TRkSelfBasicTypeSelectorfm* form = nullptr;
  try {
    form = PrepareSelfBasicSelector(nullptr, SELFBASICTYPEGROUPIDBEIGN,
                                    TSelectBasicOptions{TSelectBasicOption::opMultiSelect, TSelectBasicOption::opSearch},
                                    exist->GetGBasicDataLocalClass1(), TNotifyEvent(),
                                    exist->GetBasicRecordAll_C1(), exist->GetGGridFieldConfigClass1(),
                                    exist->GetRkSelfBasicTypeAccess1(), param);
  } catch (...) {
    services->Free();
    throw;
  }
  form->InsertComponent(services);
  form->SetLeft(0);
  form->SetTop(0);
  form->Show();
  Application->ProcessMessages();
  TSeleBandGrid* grid = form->SeleBasicClass1->Grid();
  TgaColumn* tick = grid->StdColumnNum("选择");
  TgaColumn* name = grid->ColumnOfFieldName("FullName");
  for (Integer r = 0; r < grid->GetDataRowCount(); ++r) {
    const String n = VarToStr(grid->GetCellValue(name, r));
    if (n == "液体制剂" || n == "广东") grid->SetCellValue(tick, r, Variant(Integer(1)));
  }
  grid->SetRowIndex(0);
  DemoClick(form, form->SeleBasicClass1->ClassPathButton(), 10, 8);
  return form;
}

TCustomForm* MakeSelePanelDemo(Integer w, Integer h) {
  TForm* form = NewDemoForm("选择面板", w, h, 520, 300);
  auto* panel = PlaceDemoControl<TSeleBasicClass>(form, form, 0, 0, form->ClientWidth(), form->ClientHeight());
  using O = TSelectBasicOption;
  panel->SetSelectOptions(TSelectBasicOptions{O::opInsert, O::opModify, O::opDelete, O::opSelectClass,
                                              O::opAllSelect, O::opInsertVisible, O::opModifyVisible,
                                              O::opDeleteVisible, O::opSelectClassVisible, O::opAllSelectVisible,
                                              O::opSearch, O::opReplacer});
  panel->Combox()->Items()->Add("快速查询");
  panel->Combox()->SetItemIndex(0);
  return form;
}

}  // namespace

void RegisterSelfKindSelectorDemos() {
  RegisterRenderForm("selfbasicselect", &MakeSelfBasicSelectDemo);
  RegisterRenderForm("selepanel", &MakeSelePanelDemo);
}
