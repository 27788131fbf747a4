#include "foundation/Units.h"

void FoundationInitialize() {}

void FoundationFinalize() {}
