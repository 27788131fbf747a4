// The Raize label, edit and radio button that the insurance forms place.
//
// Reproduced: what those forms rely on, which is the standard control's
// behaviour under the Raize class name (so a form names and builds them as
// its designer did) and a font given by its pixel height, as the Raize
// form files store it (Font.Height negative: character height without
// leading). Left out: the Raize frame styles, text styles, hot tracking
// and custom framing; nothing in this system turns them on.
#pragma once

#include "platform/ui/StdCtrls.h"

class TRzLabel : public TLabel {
 public:
  using TLabel::TLabel;
};

class TRzEdit : public TEdit {
 public:
  using TEdit::TEdit;
};

class TRzRadioButton : public TRadioButton {
 public:
  using TRadioButton::TRadioButton;
};

void RzControlsInitialize();
