// The host's set-up of the plug-in's business controls (IVmMainintf's
// InitGLabelBtnEdit, InitGLabelComBox, InitGBitbtn, InitrkPanel,
// InitLabelEdit) and the handlers it gives them: the master-data
// selection, the change log of fields edited on a posted bill, the
// button rights and the keyboard flow to the next and previous input.
//
// Tables (schema step 4): BtnLimit (EtypeID, FormName, BtnName: a button
// the employee may not use; FormName '' for every form), VsfChangeLog
// (one row per change-log record, with the time it was written).
//
// The selection answers without a dialog when the search text is exactly
// a record's user code or is contained in the full name of exactly one
// record; otherwise the host's modal form "选择" + the kind's caption lists
// code and full name (the records matching the text, or every record of
// the kind) and the driver chooses: one row, or with opMultiSelect every
// ticked row; cancelling chooses nothing. Classes (records with sons) are
// not offered.
#pragma once

#include <vector>

#include "bizcontrols/rkBasicinfoComponent.h"

class THostDatabase;
class THostExistForm;
class THostScreen;

void HostSchemaStep4(THostDatabase& db);

class THostBizControls : public TObject {
 public:
  THostBizControls(THostDatabase& db, THostScreen& screen, THostExistForm& exist);

  void InitGLabelBtnEdit(TComponent* AComponent);
  void InitGLabelComBox(TComponent* AComponent);
  void InitGBitbtn(TComponent* AComponent);
  void InitrkPanel(TComponent* AComponent);
  void InitLabelEdit(TComponent* AComponent);

  void SelectBasic(TObject* Sender, TBasicType ABasicType, TSelectBasicParam& ASelectParam,
                   TSelectBasicOptions ASelectOptions, std::vector<TSelectBasicData>& AReturnArray,
                   Integer& AReturnCount);
  // A VsfChangeLog row.
  void LogAdd(TObject* Sender, TrkChangeLog& ALog);
  // The next and previous tab stop of the sender's form.
  void NextCom(TObject* Sender);
  void PreviousCom(TObject* Sender);
  // True when BtnLimit withholds the button from the login user.
  bool ButtonWithheld(const String& AFormName, const String& ABtnName);

 private:
  struct TCandidate {
    Integer Rec = 0;
    String TypeId;
    String UserCode;
    String FullName;
  };
  std::vector<TCandidate> Candidates(TBasicType ABasicType);
  // The host's dialog; the chosen rows' indexes into ARows.
  std::vector<size_t> ShowSelectDialog(TBasicType ABasicType, const std::vector<TCandidate>& ARows, bool AMulti);
  void MoveFocus(TObject* Sender, bool AForward);

  THostDatabase& FDb;
  THostScreen& FScreen;
  THostExistForm& FExist;
};
