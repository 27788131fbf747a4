// "ptypedz" and "taxcode": the tax-invoice export form and the dosage-form
// tax-code editor over the host's demo bills in a database in memory. The
// export form shows the lines, some ticked ("√") and those without buyer
// tax number or tax code in red, with the tick sums. "retail-export": the
// retail edition's export form after a query, two bills ticked.
//
// The forms are the host copy's own, so they reach this demo's host
// through the host copy's plug-in globals. The demo's host lives as long as
// the application (the forms' grids hold its service objects until their
// very end) and is made once per process.
#include <sstream>

#include "host/HostIntf.h"
#include "host/HostSession.h"
#include "host/RenderForms.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "plugin/VmSSCOMM.h"
#include "retail/uPtypeDz.h"
#include "taxexport/uPtypeDz.h"
#include "taxexport/uTypeDzTaxCode.h"

namespace {

class TPtypeDzDemoHost : public TComponent {
 public:
  explicit TPtypeDzDemoHost(TComponent* owner) : TComponent(owner) {
    FDb.Open(":memory:");
    RegisterHostProcs(FDb);
    FMain = ComPtr<THostMainIntf>(Create<THostMainIntf>(FDb, FScreen));
    FExist = ComPtr<THostExistForm>(Create<THostExistForm>(FDb, FScreen, String("00001")));
    FMain->SetBasicDataLocal(FExist->BasicDataLocal());
  }
  ~TPtypeDzDemoHost() override {
    if (VmMainintf.Get() == FMain.Get()) VmMainintf = nullptr;
    if (VmExistForm.Get() == FExist.Get()) VmExistForm = nullptr;
    FMain->SetBasicDataLocal(nullptr);
    if (gHost == this) gHost = nullptr;
  }
  // Hands the demo's host to the forms of this copy.
  void Install() {
    VmMainintf = ComPtr<IVmMainintf>(FMain.Get());
    VmExistForm = ComPtr<IExistForm>(FExist.Get());
  }
  static TPtypeDzDemoHost* Get() {
    if (!gHost) gHost = Create<TPtypeDzDemoHost>(Application);
    gHost->Install();
    return gHost;
  }

 private:
  static inline constinit TPtypeDzDemoHost* gHost = nullptr;
  THostDatabase FDb;
  std::ostringstream FOut;
  THostScreen FScreen{FOut};
  ComPtr<THostMainIntf> FMain;
  ComPtr<THostExistForm> FExist;
};

TCustomForm* MakePtypeDzDemo(Integer w, Integer h) {
  TPtypeDzDemoHost::Get();
  TPtypeDz* f = Create<TPtypeDz>(nullptr);
  // The demo leaves the settings file alone.
  f->OnDestroy = TNotifyEvent();
  if (w > 0 && h > 0) f->SetBounds(0, 0, w, h);
  f->Rg_Create->SetItemIndex(1);
  f->Chk_HB->SetChecked(true);
  f->Chk_HBPRec->SetChecked(true);
  f->RadAuto->SetChecked(true);
  f->edtauto->SetText("D:\\开票\\导入");
  f->Edit1->SetText("D:\\开票\\回写");
  f->edtcode->SetText("33.0");
  // Opening loads no rows of this point of sale: they come on 查询, once
  // the form is shown.
  f->Show();
  f->btnquery->Click();
  TVmRkBandGrid* g = f->DetailGrid;
  for (Integer row : {0, 1, 3})
    if (row < g->GetDataRowCount()) g->SetCellValue("gx", row, Variant(1));
  f->DetailGridCellClick(nullptr);
  return f;
}

TCustomForm* MakeRetailPtypeDzDemo(Integer w, Integer h) {
  TPtypeDzDemoHost::Get();
  RegisterRetailPtypeDz();
  TRetailPtypeDz* f = Create<TRetailPtypeDz>(nullptr);
  f->OnDestroy = TNotifyEvent();
  if (w > 0 && h > 0) f->SetBounds(0, 0, w, h);
  f->Chk_HB->SetChecked(true);
  f->RadAuto->SetChecked(true);
  f->edtauto->SetText("D:\\开票\\导入");
  f->Edit1->SetText("D:\\开票\\回写");
  f->edtcode->SetText("33.0");
  f->LoadData();
  TVmRkBandGrid* g = f->MainGrid;
  for (Integer row : {0, 2})
    if (row < g->GetDataRowCount()) g->SetCellValue("gx", row, Variant(1));
  f->MainGridCellClick(nullptr);
  return f;
}

TCustomForm* MakeTaxCodeDemo(Integer w, Integer h) {
  TPtypeDzDemoHost::Get();
  TTypeDzTaxCode* f = Create<TTypeDzTaxCode>(nullptr);
  if (w > 0 && h > 0) f->SetBounds(0, 0, w, h);
  return f;
}

}  // namespace

void RegisterPtypeDzDemo() {
  RegisterRenderForm("ptypedz", &MakePtypeDzDemo);
  RegisterRenderForm("taxcode", &MakeTaxCodeDemo);
  RegisterRenderForm("retail-export", &MakeRetailPtypeDzDemo);
}
