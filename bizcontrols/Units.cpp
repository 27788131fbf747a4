#include "bizcontrols/Units.h"

#include "bizcontrols/RkLimitFunction.h"
#include "bizcontrols/rkClientLog.h"

void BizcontrolsInitialize() {
  RkLimitFunctionInitialize();
}

void BizcontrolsFinalize() {
  rkClientLogFinalize();
  RkLimitFunctionFinalize();
}
