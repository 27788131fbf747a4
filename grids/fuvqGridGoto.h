// fuvqGridGoto: the data-bound grid's go-to-row dialog TfmGridGoto. It
// takes a row number (counted from 1) in a digits-only edit and moves the
// grid's focus to that data row. A number that is missing, does not fit an
// Integer or names no data row gives its message and keeps the dialog open
// for a correction.
//
// The grid opens it with its go-to hot key (ShowGotoForm), one dialog per
// use.
#pragma once

#include "foundation/uvqUtility.h"

class TgaCustomDBGrid;
class TGroupBox;
class TLabel;
class TEdit;
class TButton;

// A message for the user about what they entered: shown as an information
// box, and the dialog goes on.
KELO_EXCEPTION(EvqMessage, Exception);

class TfmGridGoto : public TgaDialog {
 public:
  explicit TfmGridGoto(TComponent* AOwner);

  TgaCustomDBGrid* Grid() const { return FGrid; }
  void SetGrid(TgaCustomDBGrid* AValue) { FGrid = AValue; }

  TGroupBox* grp1 = nullptr;
  TLabel* lbl1 = nullptr;
  TEdit* edtRowNo = nullptr;
  TButton* btnOk = nullptr;
  TButton* btnCancel = nullptr;

  void FormCreate(TObject* Sender);
  void btnOkClick(TObject* Sender);
  // Moves the grid to the entered row; raises EvqMessage for an entry that
  // names no data row.
  void CheckGoto();

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  TgaCustomDBGrid* FGrid = nullptr;
};

void fuvqGridGotoInitialize();
