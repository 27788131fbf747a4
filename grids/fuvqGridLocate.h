// fuvqGridLocate: the data-bound grid's locate dialog TfmGridLocate. It
// asks for a column, a text, whole match and a search range, and either
// searches the grid through its own TgaDBGridSearch (find closes the dialog
// with mrFinded on success, find next keeps it open) or, in save mode, only
// records the settings in that search and closes with OK.
//
// The grid creates one dialog per use (CreateLocateForm), fills the column
// box and shows it modally; the dialog owns its search object. The search
// reports to the grid (DoLocateSearched), which shows "找不到记录" when
// nothing was found: the dialog itself never reports and stays open.
//
// The buttons are made at show time and sized from the caption's text
// metrics on the form's font, so their layout follows the font the
// framework gives the dialog.
#pragma once

#include "foundation/uvqUtility.h"
#include "platform/rtl/Set.h"

class TgaColumn;
class TgaCustomDBGrid;
class TgaDBGridSearch;
class TLabel;
class TComboBox;
class TEdit;
class TPanel;
class TCheckBox;
class TRadioGroup;
class TButton;

enum class TgaLocateDlgOption : uint8_t { floSaveBtn };
using TgaLocateDlgOptions = Set<TgaLocateDlgOption, 8>;

// The modal result of a search that found a row.
constexpr TModalResult mrFinded = 100;

class TfmGridLocate : public TgaDialog {
 public:
  explicit TfmGridLocate(TComponent* AOwner);

  // Gives the dialog its own search over the grid.
  void Init(TgaCustomDBGrid* AGrid);

  TgaLocateDlgOptions DlgOptions() const { return FDlgOptions; }
  void SetDlgOptions(TgaLocateDlgOptions AValue) { FDlgOptions = AValue; }
  TgaDBGridSearch* GridSearch() const { return FGridSearch.get(); }

  // Components, in the order the builder makes them.
  TLabel* Label1 = nullptr;
  TComboBox* cbbLocate = nullptr;
  TLabel* Label2 = nullptr;
  TEdit* edtLocate = nullptr;
  TPanel* pnlBtns = nullptr;
  TCheckBox* chkMatchAll = nullptr;
  // Made when the dialog is shown.
  TRadioGroup* rgRangeOption = nullptr;

  void FormDestroy(TObject* Sender);
  void FormShow(TObject* Sender);
  void cbbLocateChange(TObject* Sender);
  void btnFindClick(TObject* Sender);
  void btnAgainClick(TObject* Sender);
  void btnSaveClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);

  static void Build(TReader& AReader, TComponent* ARoot);

 protected:
  void CreateRangeOptions();
  TButton* AddButton(const String& ACaption, TNotifyEvent AOnClick);
  void DoSelectColChanged();
  void UpdateGridSearch();
  void DoSearch();

 private:
  // The column object of the selected entry (nullptr when none).
  TgaColumn* SelectedColumn() const;

  TgaLocateDlgOptions FDlgOptions;
  TOwned<TgaDBGridSearch> FGridSearch;
  // The running edges the next button is placed against (panel
  // coordinates): buttons stack upwards from FTop, or leftwards from FRight
  // in save mode.
  Integer FRight = 0;
  Integer FTop = 0;
};

void fuvqGridLocateInitialize();
