#include "bizcontrols/Units.h"

#include "bizcontrols/RkLimitFunction.h"
#include "bizcontrols/rkBitmaps.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkButtons.h"
#include "bizcontrols/rkClientLog.h"
#include "bizcontrols/rkbasiccomponent.h"

void BizcontrolsInitialize() {
  RkLimitFunctionInitialize();
  rkBitmapsInitialize();
  rkButtonsInitialize();
  rkbasiccomponentPickersInitialize();
  rkbasiccomponentInitialize();
  rkBasicinfoComponentInitialize();
}

void BizcontrolsFinalize() {
  rkButtonsFinalize();
  rkClientLogFinalize();
  RkLimitFunctionFinalize();
}
