#include "bizcontrols/Units.h"

void BizcontrolsInitialize() {}

void BizcontrolsFinalize() {}
