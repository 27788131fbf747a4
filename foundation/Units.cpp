/*
 * Runs the units' start-up routines in a fixed order and their finalizers in reverse; rkTypeDefine
 * has none here.
 */
#include "foundation/Units.h"

#include "foundation/rkTypeDefine.h"
#include "foundation/ugdSystem.h"
#include "foundation/uvqFilter.h"
#include "foundation/uvqUtility.h"

void FoundationInitialize() {
  ugdSystemInitialize();
  uvqUtilityInitialize();
  rkTypeDefineInitialize();
  uvqFilterInitialize();
}

void FoundationFinalize() {
  uvqFilterFinalize();
  uvqUtilityFinalize();
  ugdSystemFinalize();
}
