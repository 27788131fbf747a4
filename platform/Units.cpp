/*
 * Binds the system layer before the component and UI layers start, and unbinds it after they end.
 */
#include "platform/Units.h"

#include "platform/classes/Component.h"
#include "platform/rtl/Encoding.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Units.h"

void PlatformInitialize() {
  SysBind();
  ComponentInitialize();
  UiInitialize();
}

void PlatformFinalize() {
  UiFinalize();
  ComponentFinalize();
  EncodingFinalize();
  SysUnbind();
}
