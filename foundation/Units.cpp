#include "foundation/Units.h"

#include "foundation/rkTypeDefine.h"
#include "foundation/ugdSystem.h"
#include "foundation/uvqUtility.h"

void FoundationInitialize() {
  ugdSystemInitialize();
  uvqUtilityInitialize();
  rkTypeDefineInitialize();
}

void FoundationFinalize() {
  uvqUtilityFinalize();
  ugdSystemFinalize();
}
