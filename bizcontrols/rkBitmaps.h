// rkBitmaps: the library's own pictures, drawn in code and registered as
// bitmap resources by name when the unit is initialised (names match
// without regard to case):
//   "BTNEDIT"                    the button edit's browse glyph, 16 x 16
//   "BBOK" .. "BBALL"            the bit-button kinds, 36 x 18: the normal
//                                and the disabled image side by side
//   "KZPRINT" .. "KZABOTTOM",    the product buttons' kinds, 32 x 16: the
//   "KZNONE"                     normal and the disabled image
//   "PAR_ICON", "EMPTY_BOX_ICON", the check-box tree's node pictures,
//   "CHECK_BOX_ICON"             16 x 16 on black (their transparent colour)
// The glyphs stand on olive (0x008080), which is also their transparent
// colour, so they are drawn without background wherever they go.
#pragma once

#include "platform/rtl/System.h"

// The names registered, in registration order.
const char* const* rkBitmapNames(Integer& count);

void rkBitmapsInitialize();
