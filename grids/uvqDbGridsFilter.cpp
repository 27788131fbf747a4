// The grid's filter dialog: opened on the filter hot key, it starts from the
// grid's current filter and, confirmed, replaces it.
#include "grids/fuFilterControlDlg.h"
#include "grids/uvqDbGridController.h"
#include "grids/uvqDbGrids.h"
#include "grids/uvqFilterControl.h"
#include "grids/uvqFilterStream.h"
#include "grids/uvqGridFilter.h"
#include "platform/rtl/Finally.h"

// ShowFilterForm without arguments wraps the grid in a filter stream, passes it to the overload
// that runs the dialog, and loads the returned criteria into the grid's filter; a null result
// leaves that filter alone. The overload gets its dialog from CreateFilterForm, which asks the
// lazily created Controller for the criteria control.
ComPtr<IvqDbGridController> TgaCustomDBGrid::Controller() {
  if (!FController) FController = CreateDbGridController(this);
  return FController;
}

bool TgaCustomDBGrid::ShowFilterForm() {
  if (Options().Contains(TgaDBGridOption::dgDisFilter)) return false;
  ComPtr<IgaFilterStream> gridStream(Create<TvqDbGridFilterStream>(this));
  ComPtr<IStream> result = ShowFilterForm(gridStream.Get());
  if (!result) return false;
  CheckBrowseMode();
  if (result->Seek(0, STREAM_SEEK_SET, nullptr) < 0) throw EReadError("Stream read error");
  ComPtr<IgaFilterList> filter = GetFilter();
  filter->BeginUpdate();
  {
    // Pairs with BeginUpdate even when ReadData2 throws, so the filter does not stay locked.
    auto end = Finally([&] { filter->EndUpdate(); });
    filter->ReadData2(result.Get());
    filter->SetActive(true);
  }
  // With multi-select on, rows present and none selected after filtering, this selects the focused
  // row.
  CheckSelectFocusRow();
  return true;
}

ComPtr<IStream> TgaCustomDBGrid::ShowFilterForm(IgaFilterStream* AStream) {
  TOwned<TfmFilterControlDlg> dialog(CreateFilterForm(nullptr));
  dialog->SetFilterStream(AStream);
  if (dialog->ShowModal() != mrOk) return nullptr;
  TOwned<TMemoryStream> data = MakeOwned<TMemoryStream>();
  dialog->FilterControl()->Criteria()->WriteData(*data);
  data->SetPosition(0);
  // The adapter takes over the memory stream, so the criteria outlive the dialog.
  return OwnedStreamAdapter(data.release());
}

TfmFilterControlDlg* TgaCustomDBGrid::CreateFilterForm(IStream* AStream) {
  TOwned<TfmFilterControlDlg> dialog(Create<TfmFilterControlDlg>(nullptr));
  dialog->SetDialogEvents(DialogEvents());
  dialog->SetGrid(this);
  TWinControl* made = Controller()->CreateFilterControl(ComPtr<IStream>(AStream), dialog.get(), dialog.get());
  auto* builder = dynamic_cast<TvqFilterControl*>(made);
  // A null or differently typed control ends here, and the owned dialog is freed during unwinding.
  if (!builder) throw EInvalidCast("Invalid class typecast");
  dialog->SetFilterControl(builder);
  return dialog.release();
}
