#include "platform/ui/Units.h"

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

void UiInitialize() {
  ControlsInitialize();
  FormsInitialize();
  StdCtrlsInitialize();
  ExtCtrlsInitialize();
}

void UiFinalize() { FormsFinalize(); }
