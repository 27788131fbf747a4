// RkSelectLevelUnit: the level dialog TRkSelectLevelForm ("层次选择") that
// grouping, merging and distributing by a master-data column ask before
// they cut ids at a tree level, and its two GetFenLevel entries. The
// merge's entry also offers the tree merge ("使用树形合并") for kinds that
// allow it.
//
// The dialog has only "确定": closing it any other way is a cancel, and
// the caller's level (and tree choice) stay as they were.
#pragma once

#include "bizcontrols/rkGTypeDefine.h"
#include "platform/ui/Forms.h"

class TGSelectLevel;
class TRkPanel;
class TGRkBitbtn;
class TRKCheckBox;

class TRkSelectLevelForm : public TForm {
 public:
  explicit TRkSelectLevelForm(TComponent* AOwner);

  TGSelectLevel* GSelectLevel1 = nullptr;
  TRkPanel* RkPanel1 = nullptr;
  TGRkBitbtn* GRkBitbtn1 = nullptr;
  TRKCheckBox* ckbTreeCoalition = nullptr;

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  void GRkBitbtn1Click(TObject* Sender);
};

bool GetFenLevel(TFenLevel& ALevel, TBasicType ABasicType, TNotifyEvent AOnFormShow);
bool GetFenLevel(TFenLevel& ALevel, bool& ATreeCoalition, TBasicType ABasicType, TNotifyEvent AOnFormShow);

void RkSelectLevelUnitInitialize();
