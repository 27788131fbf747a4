/*
 * Delegates the edition's start-up and shutdown to its one form unit.
 */
#include "retail/Units.h"

#include "retail/uPtypeDz.h"

void RetailInitialize() { uRetailPtypeDzInitialize(); }

void RetailFinalize() { uRetailPtypeDzFinalize(); }
