// THostExistForm: the session's service objects, wired to their tables.
#include "host/HostAssist.h"
#include "host/HostBasicDataLocal.h"
#include "host/HostBizControls.h"
#include "host/HostDateFavorites.h"
#include "host/HostIntf.h"
#include "host/HostServices.h"
#include "platform/db/ClientDataSet.h"

// Builds and wires the services in order of dependence: an object handed to another has been made
// above it. Most belong to FOwner and are freed with it, while their events point at FEvents,
// FDateFav and FAssist, which are held separately.
THostExistForm::THostExistForm(THostDatabase& db, THostScreen& screen, const String& loginEtypeID)
    : FLoginEtypeID(loginEtypeID),
      FEvents(MakeOwned<THostServiceEvents>(db, screen)),
      FDateFav(MakeOwned<THostDateFavorites>(db)),
      FAssist(MakeOwned<THostAssist>(db)),
      FOwner(MakeOwned<TComponent>(nullptr)) {
  TComponent* owner = FOwner.get();
  THostServiceEvents* ev = FEvents.get();

  FFieldConfig = Create<TBasicFieldConfigClass>(owner);
  FFieldConfig->SetOnSaveFieldConfig(TSaveFieldConfigEvent(ev, &THostServiceEvents::SaveFieldConfig));
  FFieldConfig->SetOnSaveVsfFieldConfig(TSaveVsfFieldConfig(ev, &THostServiceEvents::SaveVsfFieldConfig));
  FFields = Create<THostBasicRecordAll>(owner, db);
  FFields->SetBasicFieldConfigClass(FFieldConfig);
  // The field configuration and the record set refer to each other, and both links are made before
  // InitFieldData runs.
  FFieldConfig->SetParent(FFields);
  FFields->InitFieldData();

  FGridConfig = Create<TGGridFieldConfigClass>(owner);
  FGridConfig->SetBasicRecordAll_C(FFields);
  FGridConfig->SetOnLoadGridFieldConfig(TLoadGridFieldConfigEvent(ev, &THostServiceEvents::LoadGridFieldConfig));
  FGridConfig->SetOnRWLocalGridFieldConfig(
      TRWLocalGridFieldConfigEvent(ev, &THostServiceEvents::RWLocalGridFieldConfig));

  FCache = Create<THostBasicDataLocal>(owner, db);
  FCache->SetBasicRecordAll_C(FFields);
  FCache->SetEtypeID(loginEtypeID);

  FLayout = Create<TRkLayoutAccess>(owner);
  FLayout->SetOnLoadLayout(TOnLoadLayOut(ev, &THostServiceEvents::LoadLayout));
  FLayout->SetLoadBusinessData(TLoadBusinessParam(ev, &THostServiceEvents::LoadBusinessParam));
  FLayout->SetOnSaveDsf(TSaveDSFEvent(ev, &THostServiceEvents::SaveDsf));
  FSelfTypes = Create<TRkSelfBasicTypeAccess>(owner);
  FSelfTypes->SetOnLoadSelfBasicType(TOnLoadSelfBasicType(ev, &THostServiceEvents::LoadSelfBasicType));
  FSelfTypes->SetOnLoadSelfBasicData(TOnLoadSelfBasicData(ev, &THostServiceEvents::LoadSelfBasicData));
  FSelfTypes->SetLayoutAccess(FLayout);

  FLimit = Create<TLimitData>(owner);
  FLimit->SetEtypeId(loginEtypeID);
  FLimit->SetOnLoadData(TNotifyEvent(ev, &THostServiceEvents::LoadLimit));
  // The event serves later loads; this direct call fills the limits once now, after the employee
  // ID is set.
  FEvents->LoadLimit(FLimit);

  FFunctions = Create<THostFuncHandler>(owner, db);
  // Functions are loaded before the menus, which receive this handler and load for the same
  // employee.
  FFunctions->LoadFromDB(loginEtypeID);
  FMenus = Create<THostMenuDBHelpher>(owner, db);
  FMenus->SetFunctionHandler(FFunctions);
  FMenus->LoadFromDB(loginEtypeID);

  FRelate = Create<TrkFuncRelateHandler>(owner);
  FRelate->SetETypeID(loginEtypeID);
  // The dataset is owned by FRelate and goes with it.
  FRelate->SetClientDataSet(Create<TClientDataSet>(FRelate));
  FRelate->SetFuncHandler(FFunctions);
  FRelate->SetMenuHandler(FMenus);
  FRelate->SetOnLoadFromDB(TOnGetRelateFuncsEvent(ev, &THostServiceEvents::LoadRelateFuncs));
  FRelate->SetOnExecuteSQL(TOnExecuteRelateFuncSQL(ev, &THostServiceEvents::ExecuteRelateSQL));

  FVchType = Create<THostSelectVchtypeClass>(owner, db);
  // This receives *this while the constructor is still running: FDateGroups, FFavorites and
  // FAssistHelper are not assigned yet, so the THostBizControls constructor must not use them.
  FBizControls = MakeOwned<THostBizControls>(db, screen, *this);

  FDateGroups = FDateFav->MakeDateHelper(owner);
  FFavorites = FDateFav->MakeFavoriteHandler(owner);
  FAssistHelper = FAssist->MakeHelper(owner, FFields);
}

// The returned event points into FBizControls, so it must not be called after this object is
// destroyed.
TOnLogAdd THostExistForm::GetRkLogAdd() { return TOnLogAdd(FBizControls.get(), &THostBizControls::LogAdd); }

// The objects go before the event handlers they call.
THostExistForm::~THostExistForm() {
  // Freeing the owner first lets its components still reach their handlers while they are torn
  // down. FEvents, FDateFav and FAssist are released after this body, with the other members.
  FOwner.reset();
  FBizControls.reset();
}

TGBasicDataLocalClass* THostExistForm::GetGBasicDataLocalClass1() { return FCache; }

TBasicRecordAll_C* THostExistForm::GetBasicRecordAll_C1() { return FFields; }

TSelectVchtypeClass* THostExistForm::GetSelectVchtypeClass1() { return FVchType; }

TrkMenuDBHelpher* THostExistForm::GetrkMenuDBHelpher1() { return FMenus; }

TrkFuncHandler* THostExistForm::GetrkFuncHandler1() { return FFunctions; }

// Drops what calls have left behind in the long-lived services, while the services themselves stay
// usable.
void THostExistForm::ReleasePluginObjects() {
  // Cached related-function lists are made by whichever copy called
  // LoadFromDB; the host saw every control number it loaded.
  for (Integer control : FEvents->LoadedControls()) FRelate->DeleteFromRalates(control);
  // Forgetting the numbers keeps a second call from deleting the same lists again.
  FEvents->ForgetLoadedControls();
  // LoadSelfBasicData's datasets belong to the service but are the
  // caller's objects.
  for (Integer i = FSelfTypes->ComponentCount() - 1; i >= 0; --i) {
    // The loop runs backwards because freeing a component takes it out of its owner's list and
    // shifts those after it. The service's own two datasets are spared, as it goes on using them.
    TComponent* c = FSelfTypes->Components(i);
    if (c != FSelfTypes->SelfDataDataSet() && c != FSelfTypes->SelfTypeData()) FreeObject(c);
  }
}
