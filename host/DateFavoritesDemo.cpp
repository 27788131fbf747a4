// The "dategroup" and "favselector" demo forms of kelohost render, each
// over a private in-memory host database that the form owns: the date
// group dialog on the stored user group with the picker laid over the
// first row's last day, and the favourites dialog with its first line
// chosen.
#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkDateSelectUnitNew.h"
#include "bizcontrols/rkFavSelector.h"
#include "bizcontrols/rkFavoriteStock.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "host/HostDatabase.h"
#include "host/HostDateFavorites.h"
#include "host/RenderForms.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/Grids.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

namespace {

// The database and its handlers, freed with the form that owns this.
class TDateFavDemoStore : public TComponent {
 public:
  explicit TDateFavDemoStore(TComponent* AOwner) : TComponent(AOwner), Handlers(Db) { Db.Open(":memory:"); }
  THostDatabase Db;
  THostDateFavorites Handlers;
  TDateSectionData* Sections = nullptr;
  TModuleFavorites Favorites;
};

// A click on a control of a shown form, through the input.
void DemoClickOn(TCustomForm* form, TControl* control, Integer x, Integer y) {
  TPoint p = form->ScreenToClient(control->ClientToScreen(TPoint{x, y}));
  form->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
}

TCustomForm* MakeDateGroupDemo(Integer, Integer) {
  auto* form = Create<TfrmDateSelector>(nullptr);
  try {
    auto* store = Create<TDateFavDemoStore>(form);
    form->dbHelper = store->Handlers.MakeDateHelper(store);
    store->Sections = Create<TDateSectionData>(store);
    form->PrepareDialog(TColor(0xE0C8A0), "2024-01-15", "2024-12-20", store->Sections);
    form->SetLeft(0);
    form->SetTop(0);
    form->Show();
    Application->ProcessMessages();
    TRect item = form->listGroupName->ItemRect(3);
    DemoClickOn(form, form->listGroupName, item.Left + 4, item.Top + 2);
    TRect cell = form->grid->CellRect(2, 1);
    DemoClickOn(form, form->grid, cell.Left + 4, cell.Top + 4);
    Application->ProcessMessages();
  } catch (...) {
    form->Free();
    throw;
  }
  return form;
}

TCustomForm* MakeFavSelectorDemo(Integer, Integer) {
  auto* form = Create<TfrmFavSelector>(nullptr);
  try {
    auto* store = Create<TDateFavDemoStore>(form);
    store->Favorites.SetModuleNo(1);
    form->FFavorites = &store->Favorites;
    form->FFavoriteHander = store->Handlers.MakeFavoriteHandler(store);
    form->RefreshList();
    form->SetLeft(0);
    form->SetTop(0);
    form->Show();
    Application->ProcessMessages();
    TRect item = form->lstFavorites->ItemRect(0);
    DemoClickOn(form, form->lstFavorites, item.Left + 4, item.Top + 2);
  } catch (...) {
    form->Free();
    throw;
  }
  return form;
}

}  // namespace

void RegisterDateFavoritesDemos() {
  RegisterRenderForm("dategroup", &MakeDateGroupDemo);
  RegisterRenderForm("favselector", &MakeFavSelectorDemo);
}
