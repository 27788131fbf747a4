/*
 * Brings the user-interface units up and takes them down. UiInitialize settles the painting mode
 * and then calls the units' initialisers one after another in a fixed order; UiFinalize calls a
 * shorter list of finalisers, as only some units have one to run here.
 */
#include "platform/ui/Units.h"

#include <cstdlib>

#include "platform/ui/Chart.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Mask.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Printers.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Raster.h"
#include "platform/ui/Resources.h"
#include "platform/ui/RzControls.h"
#include "platform/ui/Shape.h"
#include "platform/ui/SpeedButton.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/Windows.h"

// Only a KELO_RASTER value starting with '1' turns raster painting on; unset, empty or other
// values leave the mode alone. The mode is set before the first initialiser runs.
void UiInitialize() {
  // A host that pictures a plug-in's forms asks every framework copy it
  // loads for pixels.
  if (const char* raster = std::getenv("KELO_RASTER"); raster && raster[0] == '1') SetRasterPainting(true);
  ControlsInitialize();
  FormsInitialize();
  StdCtrlsInitialize();
  ExtCtrlsInitialize();
  MaskInitialize();
  MemoInitialize();
  ImgListInitialize();
  MenusInitialize();
  DialogsInitialize();
  ComCtrlsInitialize();
  DBCtrlsInitialize();
  PlatformGridsInitialize();
  ShapeInitialize();
  SpeedButtonInitialize();
  TreeViewInitialize();
  CheckLstInitialize();
  PageControlInitialize();
  RzControlsInitialize();
  ChartInitialize();
}

// Not a mirror of UiInitialize: forms go first, then printers, the raster state, resources and the
// window layer.
void UiFinalize() {
  FormsFinalize();
  PrintersFinalize();
  RasterFinalize();
  ResourcesFinalize();
  WindowsInputFinalize();
}
