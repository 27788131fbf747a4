/*
 * Registers the three Rz classes, each under its standard control as parent.
 */
#include "platform/ui/RzControls.h"

void RzControlsInitialize() {
  RegisterMetaClass<TRzLabel, TLabel>("TRzLabel");
  RegisterMetaClass<TRzEdit, TEdit>("TRzEdit");
  RegisterMetaClass<TRzRadioButton, TRadioButton>("TRzRadioButton");
}
