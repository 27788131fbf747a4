#include "plugin/Units.h"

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
  uPlugTransInitialize();
}

void PluginFinalize() {
  vlReportIntfFinalize();
  uPlugTransFinalize();
  uPlugInfoFinalize();
  UConfigSetFinalize();
  VmSSCOMMFinalize();
  UPlugParamsFinalize();
}
