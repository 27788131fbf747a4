#include "foundation/Units.h"

#include "foundation/uvqFilter.h"

void FoundationInitialize() { uvqFilterInitialize(); }

void FoundationFinalize() { uvqFilterFinalize(); }
