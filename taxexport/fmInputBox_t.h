// fmInputBox_t: the plug-in's one-field input dialog TTfmInputBox and its
// entry InputBoxShow1.
//
// OK takes only a non-empty text: with an empty edit the focus goes back to
// the edit and the dialog stays. Cancel, Escape and closing the window end
// it with the cancel result, which InputBoxShow1 answers with "".
#pragma once

#include "taxexport/UYbParentForm.h"

class TLabel;

class TTfmInputBox : public TParentForm {
 public:
  explicit TTfmInputBox(TComponent* AOwner);

  TLabel* Label1 = nullptr;
  TVmGLabelBtnEdit* Edit1 = nullptr;
  TVmRkBitBtn* btnOK = nullptr;
  TVmRkBitBtn* btnCancel = nullptr;

  void btnOKClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);

  static void Build(TReader& AReader, TComponent* ARoot);
};

// Shows the dialog with the caption (followed by ":") before the edit and
// szEditValue in it; the edit's text after OK, else "".
String InputBoxShow1(const String& ACaption, const String& szEditValue);

void fmInputBox_tInitialize();
