/*
 * Checks that the foundation layer can be initialised again after being finalised.
 */
#include <gtest/gtest.h>

#include "foundation/Units.h"

TEST(FoundationUnits, InitializeTwiceIsHarmless) {
  FoundationInitialize();
  FoundationFinalize();
  FoundationInitialize();
  SUCCEED();
}
