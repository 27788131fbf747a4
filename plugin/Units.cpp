/*
 * Runs each unit's start-up hook in a fixed sequence and the shutdown hooks in reverse, so a unit
 * finalises before those initialised ahead of it; vlReportIntf has only a shutdown hook.
 */
#include "plugin/Units.h"

#include "plugin/UCardInfo.h"
#include "plugin/UConfigSet.h"
#include "plugin/UPlugParams.h"
#include "plugin/VmSSCOMM.h"
#include "plugin/uPlugInfo.h"
#include "plugin/uPlugTrans.h"
#include "plugin/vlReportIntf.h"

void PluginInitialize() {
  UPlugParamsInitialize();
  VmSSCOMMInitialize();
  UConfigSetInitialize();
  uPlugInfoInitialize();
  UCardInfoInitialize();
  uPlugTransInitialize();
}

void PluginFinalize() {
  vlReportIntfFinalize();
  uPlugTransFinalize();
  UCardInfoFinalize();
  uPlugInfoFinalize();
  UConfigSetFinalize();
  VmSSCOMMFinalize();
  UPlugParamsFinalize();
}
