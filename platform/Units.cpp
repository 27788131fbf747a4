#include "platform/Units.h"

#include "platform/sys/SysLayer.h"

void PlatformInitialize() { SysBind(); }

void PlatformFinalize() {}
