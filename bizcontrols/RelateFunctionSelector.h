// RelateFunctionSelector: the dialog in which the user chooses, for one
// control number, the host functions offered in its related-function menu.
//
// It shows every function the user may use (right, edition and relating
// all granted) once as a check list and once as a tree after the user's
// own menus, with the functions outside them under "其它功能模块"; list and
// tree keep their ticks in step. Saving hands the ticked ids, in list
// order, to the host through the handler's rk_ControlRelateFuncs statement
// for the current operator; restoring hands it the statement that takes the
// operator's choice back to the system's default.
//
// Sound behaviour where the plain reading would mislead: a function placed
// in the tree is never repeated under "其它功能模块", whichever place it took;
// the operator id is quoted with its quotes doubled, so the statement says
// what it means.
#pragma once

#include "bizcontrols/rkFuncRelate.h"
#include "platform/ui/Forms.h"

class TRkPanel;
class TRKLabelBtnEdit;
class TPageControl;
class TTabSheet;
class TCheckListBox;
class TrkCheckBoxTreeView;
class TRKBitbtn;
class TTreeNode;

class TfrmRelateFunction : public TForm {
 public:
  explicit TfrmRelateFunction(TComponent* AOwner);
  void BeforeDestruction() override;

  TRkPanel* RkPanel3 = nullptr;
  TRKLabelBtnEdit* btnLocate = nullptr;
  TPageControl* PageControl1 = nullptr;
  TTabSheet* TabSheet1 = nullptr;
  TCheckListBox* ckFuncList = nullptr;
  TTabSheet* TabSheet2 = nullptr;
  TrkCheckBoxTreeView* tvFunctions = nullptr;
  TRkPanel* RkPanel1 = nullptr;
  TRKBitbtn* btnRestore = nullptr;
  TRKBitbtn* btnSave = nullptr;
  TRKBitbtn* RKBitbtn2 = nullptr;

  // The choice as loaded (a comma list of function ids).
  String FPreSet;
  Integer ControlNO = 0;
  // A changed choice was stored, or the default restored.
  bool Changed = false;
  TrkFuncRelateHandler* RHandler = nullptr;  // the host's

  // The usable functions into the check list, in list order.
  void AddAllFunc();
  // The menu tree with the usable functions outside it.
  void LoadFuncTree();
  // Reads the current choice anew and ticks it in list and tree.
  void ShowFuncSetted();
  // Moves to the next list item holding the search text, wrapping once.
  void LocateFunc();
  // The ticked ids in list order, joined by ",".
  String CheckedIDs() const;

  void FormCreate(TObject* Sender);
  void ckFuncListClickCheck(TObject* Sender);
  void tvFunctionsCheckedEvent(TObject* Sender, TTreeNode* Node, bool Checked);
  void btnLocateBtnClick(TObject* Sender);
  void btnLocateKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void btnSaveClick(TObject* Sender);
  void btnRestoreClick(TObject* Sender);
  void RKBitbtn2Click(TObject* Sender);

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  bool Usable(Integer AID) const;
  // Hands a statement to the host: false when it refused or raised.
  bool RunStatement(const String& ASQL);

  TStringList* FNodesList = nullptr;  // menu id text -> tree node; owned
};

// The dialog filled for the handler and control number, not shown yet
// (the caller frees it).
TfrmRelateFunction* CreateFunctionSelectForm(TrkFuncRelateHandler* ARHandler, Integer AControlNo);
// Shows the dialog for the handler and control number; AOnRefresh, when
// assigned, sees the filled form before it shows. True when a changed
// choice was stored or the default restored.
bool ShowFunctionSelect(TrkFuncRelateHandler* ARHandler, Integer AControlNo, TNotifyEvent AOnRefresh);

// The statements the dialog hands to the host.
String RelateFuncStoreSQL(Integer AControlNo, const String& AIDs, const String& AETypeID);
String RelateFuncRestoreSQL(Integer AControlNo, const String& AETypeID);

void RelateFunctionSelectorInitialize();
