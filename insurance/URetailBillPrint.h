// URetailBillPrint: the prompt TRetailBillPrint, "零售小票打印", that asks
// for the number of the retail bill whose receipt is printed next.
//
// ShowRetailBillPrintForm answers the number typed, however the prompt was
// closed ("查询", "退出", Escape or the close box): the receipt report is
// opened with it all the same. "查询" closes only with a number typed.
#pragma once

#include "bizcontrols/RkDlvBasicCom.h"
#include "taxexport/UYbParentForm.h"

class TRetailBillPrint : public TParentForm {
 public:
  explicit TRetailBillPrint(TComponent* AOwner);

  TVmGRkBitbtn* VmGRkBitbtn1 = nullptr;  // "查询"
  TVmGRkBitbtn* VmGRkBitbtn3 = nullptr;  // "退出"
  TVmGLabelEdit* edtBillCode = nullptr;

  void VmGRkBitbtn1Click(TObject* Sender);
  void VmGRkBitbtn3Click(TObject* Sender);

  static void Build(TReader& AReader, TComponent* ARoot);
};

// The shell's ShowRetailBillPrint: shows the prompt modally; BillCode becomes the number typed.
void ShowRetailBillPrintForm(String& BillCode);

void URetailBillPrintInitialize();
