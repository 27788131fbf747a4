#include "platform/Units.h"

void PlatformInitialize() {}

void PlatformFinalize() {}
