// The bevel a windowed control may carry in its non-client area (the
// original's BevelKind): a raised inner and a lowered outer edge of
// BevelWidth each, inside the control's border and outside its client
// area, so the client area shrinks by twice the width on every side;
// bkFlat draws the edges flat, bkSoft soft, bkTile as they are. Every
// windowed control has one (bkNone unless set); it is kept beside the
// control and forgotten when the control goes.
#pragma once

#include "platform/ui/Controls.h"

enum class TBevelKind : uint8_t { bkNone, bkTile, bkSoft, bkFlat };

TBevelKind BevelKindOf(const TWinControl* AControl);
void SetBevelKindOf(TWinControl* AControl, TBevelKind AKind);
Integer BevelWidthOf(const TWinControl* AControl);
void SetBevelWidthOf(TWinControl* AControl, Integer AWidth);
// The width of the bevel on each side (0 without one).
Integer BevelEdgeSize(const TWinControl* AControl);
// The control goes (TWinControl's destruction).
void ForgetBevel(const TWinControl* AControl);
void BevelFinalize();
