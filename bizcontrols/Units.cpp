#include "bizcontrols/Units.h"

#include "bizcontrols/RkLimitFunction.h"
#include "bizcontrols/rkBitmaps.h"
#include "bizcontrols/rkButtons.h"
#include "bizcontrols/rkClientLog.h"
#include "bizcontrols/rkDateSelectUnitNew.h"
#include "bizcontrols/rkFavSelector.h"
#include "bizcontrols/rkbasiccomponent.h"

void BizcontrolsInitialize() {
  RkLimitFunctionInitialize();
  rkBitmapsInitialize();
  rkButtonsInitialize();
  rkbasiccomponentPickersInitialize();
  rkbasiccomponentInitialize();
  rkDateSelectUnitNewInitialize();
  rkFavSelectorInitialize();
}

void BizcontrolsFinalize() {
  rkButtonsFinalize();
  rkClientLogFinalize();
  RkLimitFunctionFinalize();
}
