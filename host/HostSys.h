// The host stand-in owns the process's one system layer and publishes it
// through KeloSysAccessor, exported from its executable (kelohost.dynlist),
// so that every plug-in it loads binds to it instead of making its own.
#pragma once

#include "platform/sys/SysLayer.h"

// Creates the owned layer; call first thing in main.
const KeloSysTable* HostOwnSystemLayer();
