/*
 * Builds the common base form and passes its controls to the host when the form is created. Build
 * attaches the handlers and the bottom panel; the create event then runs InitialAllComponent,
 * which sends each recognised control to the matching host method and grids through InitBandGrid.
 * The host's interfaces are read from the globals VmMainintf and VmExistForm at each use, so they
 * must be set before a form is created for its controls to receive them.
 */
#include "taxexport/UYbParentForm.h"

#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizgrid/rkgridsclass.h"
#include "plugin/VmSSCOMM.h"

TParentForm::TParentForm(TComponent* AOwner) : TForm(AOwner) {}

void TParentForm::Build(TReader& AReader, TComponent* ARoot) {
  // The cast is unchecked: the root must be a TParentForm or a class derived from it.
  auto* f = static_cast<TParentForm*>(ARoot);
  // Without key preview the focused control would take Enter and FormKeyDown would not see it.
  f->SetKeyPreview(true);
  f->SetPosition(TPosition::poScreenCenter);
  f->Font()->SetName("MS Sans Serif");
  f->Font()->SetSize(8);
  f->OnCreate = TNotifyEvent(f, &TParentForm::FormCreate);
  f->OnKeyDown = TKeyEvent(f, &TParentForm::FormKeyDown);

  f->RkPanel1 = AReader.Read<TRkPanel>("RkPanel1");
  f->RkPanel1->SetParent(f);
  f->RkPanel1->SetHeight(41);
  f->RkPanel1->SetAlign(TAlign::alBottom);
  f->RkPanel1->SetBevelOuter(TBevelCut::bvNone);
  f->RkPanel1->SetCaption("");
}

void TParentForm::FormCreate(TObject*) { InitialAllComponent(); }

void TParentForm::InitialAllComponent() {
  IVmMainintf* host = VmMainintf.Get();
  // Before InitPlugin the controls keep the framework's own set-up (the
  // retail receipt's prompt is shown that early).
  if (!host) return;
  // A snapshot: the host may create components of its own on the form.
  std::vector<TComponent*> components;
  // Covers the components the form owns, whichever panel they sit on. The list holds plain
  // pointers, so a component must still exist when its turn comes.
  for (Integer i = 0; i < ComponentCount(); ++i) components.push_back(Components(i));
  for (TComponent* c : components) {
    if (dynamic_cast<TGLabelBtnEdit*>(c)) {
      host->InitGLabelBtnEdit(c);
    } else if (dynamic_cast<TGLabelComBox*>(c)) {
      host->InitGLabelComBox(c);
    } else if (auto* grid = dynamic_cast<TRkBandGrid*>(c)) {
      InitBandGrid(grid);
    } else if (dynamic_cast<TGRkBitbtn*>(c)) {
      host->InitGBitbtn(c);
    } else if (dynamic_cast<TRkPanel*>(c)) {
      host->InitrkPanel(c);
    }
  }
}

// InitialAllComponent does not call this, so a form that needs this set-up asks for it itself.
void TParentForm::InitVchGridClass(TComponent* AComponent) {
  if (VmMainintf) VmMainintf->InitVchGridClass(AComponent);
}

void TParentForm::InitBandGrid(TRkBandGrid* AGrid) {
  if (VmMainintf) VmMainintf->InitBandGrid(AGrid);
  IExistForm* e = VmExistForm.Get();
  // Without InitExistInterFace the grid works without the shared services.
  if (!e) return;
  // These assignments follow the host's own set-up, so they have the last word on the properties
  // they set.
  AGrid->SetBasicDataLocal(e->GetGBasicDataLocalClass1());
  AGrid->SetBasicRecordAll_C(e->GetBasicRecordAll_C1());
  AGrid->SetGridFieldConfigClass(e->GetGGridFieldConfigClass1());
  AGrid->SetLimitData(e->GetLimitData1());
  AGrid->SetVchtypeSelectData(e->GetSelectVchtypeClass1());
  AGrid->SetDateDBHelper(e->GetFDateDBHelper());
  AGrid->SetFavoriteHandler(e->GetFavoriteStockHandler1());
  AGrid->SetFuncRelateHandler(e->GetrkFuncRelateHandler1());
  AGrid->SetSelfBasicTypeAccess(e->GetRkSelfBasicTypeAccess1());
  AGrid->SetToolsPanelHelper(e->GetrkGridToolsPanelHelper1());
  AGrid->SetAssistDataHelper(e->GetrkAssitDataHelper1());
}

void TParentForm::FormKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  // The two flags mean forward and tab stops only. The shift state is not looked at, so
  // Shift+Enter moves forward too.
  SelectNext(ActiveControl(), true, true);
}

void UYbParentFormInitialize() {
  RegisterMetaClass<TParentForm, TForm>("TParentForm");
  RegisterFormBuilder(ClassOf<TParentForm>(), &TParentForm::Build);
}
