#include "bizcontrols/Units.h"

#include "bizcontrols/RkLimitFunction.h"
#include "bizcontrols/rkClientLog.h"
#include "bizcontrols/rkbasiccomponent.h"

void BizcontrolsInitialize() {
  RkLimitFunctionInitialize();
  rkbasiccomponentInitialize();
}

void BizcontrolsFinalize() {
  rkClientLogFinalize();
  RkLimitFunctionFinalize();
}
