/*
 * Runs the set-up and clean-up of the business control units from one place, in a fixed order. The
 * limit function object is made first and freed last, so it exists while the other calls here run.
 * The bench programs initialise the grids before this and finalise them after it.
 */
#include "bizcontrols/Units.h"

#include "bizcontrols/RKCBasicCom.h"
#include "bizcontrols/RkDlvBasicCom.h"
#include "bizcontrols/RkExpress.h"
#include "bizcontrols/RkExpressSetUnitNew.h"
#include "bizcontrols/RelateFunctionSelector.h"
#include "bizcontrols/RkLimitFunction.h"
#include "bizcontrols/rkBitmaps.h"
#include "bizcontrols/rkBasicinfoComponent.h"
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
  rkBasicinfoComponentInitialize();
  RelateFunctionSelectorInitialize();
  RKCBasicComInitialize();
  RkDlvBasicComInitialize();
  rkDateSelectUnitNewInitialize();
  rkFavSelectorInitialize();
  RkExpressInitialize();
  RkExpressSetUnitNewInitialize();
}

void BizcontrolsFinalize() {
  // Only these three units have a clean-up call here, and the client log has no matching call in
  // BizcontrolsInitialize.
  rkButtonsFinalize();
  rkClientLogFinalize();
  RkLimitFunctionFinalize();
}
