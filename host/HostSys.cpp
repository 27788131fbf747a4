/*
 * Publishes the owned system layer under an unmangled, visible symbol that plug-ins can bind to.
 */
#include "host/HostSys.h"

extern "C" __attribute__((visibility("default"))) const KeloSysTable* KeloSysAccessor(void) {
  return SysCreateOwned();
}

const KeloSysTable* HostOwnSystemLayer() { return KeloSysAccessor(); }
