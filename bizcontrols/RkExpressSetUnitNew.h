// RkExpressSetUnitNew: the formula column dialog. It wraps the formula
// editor with the column's name and number kind, refuses what the grid
// cannot store (a taken or numeric name, quotes, "=", a formula naming
// itself, "()"), and checks a changed formula against the grid's own
// calculator. An unchanged formula is not parsed again.
#pragma once

#include <vector>

#include "platform/ui/Forms.h"

class TvqExprCalculator;
class TRkExpressSet;
class TRKLabelComBox;
class TRKBitbtn;
class TGroupBox;
class TLabel;
class TEdit;
class TMemo;
class TSelectNumberTypeClass;

class TRkExpreeeSetFormNew : public TForm {
 public:
  explicit TRkExpreeeSetFormNew(TComponent* AOwner);
  ~TRkExpreeeSetFormNew() override;

  TGroupBox* GroupBox2 = nullptr;
  TLabel* Label1 = nullptr;
  TEdit* edtFieldName = nullptr;
  TRKLabelComBox* cmbNumberType = nullptr;
  TRkExpressSet* RkExpressSet1 = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TRKBitbtn* btnHelpView = nullptr;
  TRKBitbtn* btnOK = nullptr;
  TRKBitbtn* btnCancel = nullptr;
  TMemo* Memo1 = nullptr;

  bool FisNew = false;
  TOwned<TStringList> FNameList;
  String FPreExpress;
  TNotifyEvent FONRKShow;
  bool SelectOk = false;

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  void btnOKClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);
  void btnHelpViewClick(TObject* Sender);
  void FormShow(TObject* Sender);
};

// Opens the dialog; true when the user confirmed. The out values are
// written in every case. A number kind the list does not hold comes back
// unchanged unless the user picked one.
bool GetExpress(TvqExprCalculator* ACalculator, TStrings* ANameList, TStrings* ACapList, TNotifyEvent AOnShow,
                TStrings* AVarList, TStrings* AVisibleList, TStrings* AIsNumberList, String& AExpress,
                String& AFieldName, Integer& ANumberType, bool AIsNew, bool ACanChangeType);

// The dialog as GetExpress shows it (the caller owns the form): for
// pictures of it.
TRkExpreeeSetFormNew* CreateExpressForm(TvqExprCalculator* ACalculator, TStrings* ANameList, TStrings* ACapList,
                                        TNotifyEvent AOnShow, TStrings* AVarList, TStrings* AVisibleList,
                                        TStrings* AIsNumberList, const String& AExpress, const String& AFieldName,
                                        Integer ANumberType, bool AIsNew, bool ACanChangeType);

// The help text of the dialog, one entry per line.
std::vector<String> ExpressHelpLines();

void RkExpressSetUnitNewInitialize();
