// "relatefunc": the related-function selector as the bound controls open
// it, over a database in memory with the demo rows, for the login user and
// control 12 - the user's menu tree with the other functions below it, the
// current choice ticked, one more function ticked by a click.
#include <sstream>

#include "bizcontrols/RelateFunctionSelector.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "host/HostIntf.h"
#include "host/HostProcCall.h"
#include "host/RenderForms.h"
#include "platform/ui/ModalDriver.h"

namespace {

// The demo's database and services, freed with the form.
class TRelateFuncDemoServices : public TComponent {
 public:
  explicit TRelateFuncDemoServices(TComponent* owner) : TComponent(owner) {
    FDb.Open(":memory:");
    RegisterHostProcs(FDb);
    FExist = ComPtr<THostExistForm>(Create<THostExistForm>(FDb, FScreen, "00001"));
  }
  void BeforeDestruction() override {
    FExist->ReleasePluginObjects();
    TComponent::BeforeDestruction();
  }
  TrkFuncRelateHandler* Handler() const { return FExist->GetrkFuncRelateHandler1(); }

 private:
  THostDatabase FDb;
  std::ostringstream FOut;
  THostScreen FScreen{FOut};
  ComPtr<THostExistForm> FExist;
};

TCustomForm* MakeRelateFuncDemo(Integer w, Integer h) {
  auto* services = Create<TRelateFuncDemoServices>(nullptr);
  TfrmRelateFunction* form = nullptr;
  try {
    form = CreateFunctionSelectForm(services->Handler(), 12);
  } catch (...) {
    services->Free();
    throw;
  }
  form->InsertComponent(services);
  if (w > 0) form->SetClientWidth(w);
  if (h > 0) form->SetClientHeight(h);
  // The tick comes from input on the shown form.
  form->SetLeft(0);
  form->SetTop(0);
  form->Show();
  TrkCheckBoxTreeView* tree = form->tvFunctions;
  for (TTreeNode* n : tree->ShownNodes())
    if (n->Text() == "库存查询") {
      TRect r = tree->NodeRect(n);
      TPoint p = form->ScreenToClient(tree->ClientToScreen(TPoint{(n->Level() + 1) * tree->Indent() + 4, r.Top + 4}));
      form->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
    }
  return form;
}

}  // namespace

void RegisterRelateFuncDemo() { RegisterRenderForm("relatefunc", &MakeRelateFuncDemo); }
