#include "plugin/Units.h"

#include "plugin/vlReportIntf.h"

void PluginInitialize() {}

void PluginFinalize() { vlReportIntfFinalize(); }
