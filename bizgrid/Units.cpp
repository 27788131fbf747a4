#include "bizgrid/Units.h"

void BizgridInitialize() {}

void BizgridFinalize() {}
