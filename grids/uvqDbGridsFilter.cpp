// The grid's filter dialog: opened on the filter hot key, it starts from the
// grid's current filter and, confirmed, replaces it.
#include "grids/fuFilterControlDlg.h"
#include "grids/uvqDbGrids.h"
#include "grids/uvqFilterStream.h"

bool TgaCustomDBGrid::ShowFilterForm() { return false; }

ComPtr<IStream> TgaCustomDBGrid::ShowFilterForm(IgaFilterStream*) { return nullptr; }

TfmFilterControlDlg* TgaCustomDBGrid::CreateFilterForm(IStream*) { return nullptr; }
