// kelohost render NAME OUT.png [--size WxH]: named demo forms built in the
// host stand-in, rendered to a PNG through the raster backend.
//
// Each demo registers a factory under its name (RenderFormsInitialize
// calls the registration function of every demo unit). A size given to
// render is the form's outer size, as its Width and Height are, for every
// form: the factory may use it while it builds (a demo that pictures a
// menu it had up), and render sets it on the form it returns; a demo whose
// picture is not its form's (another window it opened) takes no size and
// render says so. Render shows the form, processes what is pending and
// writes the form's window as the screen shows it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"
#include "platform/ui/Raster.h"

// Builds the demo form with the given outer size (0: the demo's own).
using TRenderFormFactory = TCustomForm* (*)(Integer width, Integer height);

// takesSize false: the picture is of another window than the form, and a
// size is refused.
void RegisterRenderForm(const std::string& name, TRenderFormFactory factory, bool takesSize = true);
// The picture of a shown demo form when the demo takes it itself (a menu
// or dialog it had up while it was built); the form's own otherwise.
using TRenderCapture = TRasterImage (*)(TCustomForm* form);
void RegisterRenderCapture(const std::string& name, TRenderCapture capture);
std::vector<std::string> RenderFormNames();
// Renders the named form to the file (UTF-8 path); raises EHostError for an
// unknown name or a bad size text, EInOutError when the file cannot be
// written.
void RenderNamedForm(const std::string& name, const std::string& fileName, const std::string& sizeText);

// The start of a demo form: an empty form with the caption and the
// requested outer size (0: the demo's own default client size).
TForm* NewDemoForm(const String& caption, Integer width, Integer height, Integer defaultClientWidth,
                   Integer defaultClientHeight);
// A control of the demo form AOwner, placed on AParent.
template <class T>
T* PlaceDemoControl(TComponent* AOwner, TWinControl* AParent, Integer ALeft, Integer ATop, Integer AWidth,
                    Integer AHeight) {
  T* control = Create<T>(AOwner);
  control->SetParent(AParent);
  control->SetBounds(ALeft, ATop, AWidth, AHeight);
  return control;
}

// Registers every demo form of the host (called once from the host's
// initialisation).
void RenderFormsInitialize();
// The platform's own demo: "controls" (an edit, a mask edit, a list box,
// a panel with buttons).
void RegisterControlsDemo();
// "dsfdesign", "customcolumn", "assistcol": the custom field editor, the
// add-custom-field dialog and the assist column editor (host/EditorsDemo.cpp).
void RegisterEditorsDemos();
// "basegrid": the base grid with fixed, locked, hidden and footer cells and
// its editor (host/BaseGridDemo.cpp).
void RegisterBaseGridDemo();
// "dbgrid": the data-bound grid over 5,000 rows with a two-level header,
// two fixed columns and the footer band (host/DbGridDemo.cpp).
void RegisterDbGridDemo();
// "dbgrid-colors": the data-bound grid's colour cases (host/DbGridPaintDemo.cpp).
void RegisterDbGridPaintDemos();
// "dbgrid-groups": two group levels, merged cells, group footers (host/DbGridGroupsDemo.cpp).
void RegisterDbGridGroupsDemo();
// "dbgrid-edit": an editor with its pick list dropped down (host/DbGridEditDemo.cpp).
void RegisterDbGridEditDemo();
// "stdgrid": the standard grid in bill mode (host/StdGridDemo.cpp).
void RegisterStdGridDemo();
// "locate" and "goto": the data-bound grid's locate and go-to-row dialogs
// (host/GridDialogsDemo.cpp).
void RegisterGridDialogsDemo();
// "filterdlg": the grid's filter dialog with nested groups and every kind
// of row element (host/FilterDlgDemo.cpp).
void RegisterFilterDlgDemo();
// "bizcontrols-buttons", "radiodlg" and "memoshow": bit buttons, date
// pickers and the input dialogs (host/BizButtonsDemo.cpp).
void RegisterBizButtonsDemo();
// "bizcontrols-edits": the business inputs, normal, focused, disabled, flat
// and starred (host/BizEditsDemo.cpp).
void RegisterBizEditsDemo();
// "bizcontrols": the master-data bound controls set up by the host over a
// database in memory (host/BizBoundDemo.cpp).
void RegisterBizBoundDemo();
// "ptypedz" and "taxcode": the tax-invoice export form with ticked and red
// lines, and the dosage-form tax-code editor, over the demo bills; and
// "retail-export", the retail edition's export form (host/PtypeDzDemo.cpp).
void RegisterPtypeDzDemo();
// "relatefunc": the related-function selector over the demo rows
// (host/RelateFuncDemo.cpp).
void RegisterRelateFuncDemo();
// "bizgrid" and "bizgrid-menu": the export form's line grid on the product
// grid over an in-memory host database, the second with its command menu
// up (host/BizGridDemo.cpp).
void RegisterBizGridDemos();
// "dategroup" and "favselector": the date-group dialog with its picker over
// a date cell and the favourites dialog (host/DateFavoritesDemo.cpp).
void RegisterDateFavoritesDemos();
// "bizgrid-group", "bizgrid-merge", "bizgrid-tree", "bizgrid-month" and
// "levelselect": the product grid of module 9101 grouped, merged, as a
// class tree and grouped by month, and the level dialog
// (host/BizGridGroupDemo.cpp).
void RegisterBizGridGroupDemos();
// "fenbu" and "fenbu-level": the distribution window of the sales analysis
// by product at 所有末级 (two pages) and the level dialog of the five-level
// product kind with the tree box (host/DistributionDemo.cpp).
void RegisterDistributionDemos();
// "fenbu-chart": the distribution window's chart, 3D bars with marks
// (host/FenBuChartDemo.cpp).
void RegisterFenBuChartDemo();
// "basicfilter" (host/BizGridFilterDemo.cpp).
void RegisterBizGridFilterDemos();
// "formula": the formula column dialog of a new column (host/FormulaDemo.cpp).
void RegisterFormulaDemo();
void RegisterFormulaColumnDemo();
// "selfbasicselect" and "selepanel": the user-defined kind selector of the
// pseudo-kind with ticks and a class path, and a selector panel with its
// seven buttons (host/SelfKindSelectorDemo.cpp).
void RegisterSelfKindSelectorDemos();
// "gridgroup", "gridgroup-style", "groupview" and "groupview-avg": the group
// summary's dialog, its style page and two results (host/GroupSummaryDemo.cpp).
void RegisterGroupSummaryDemos();
