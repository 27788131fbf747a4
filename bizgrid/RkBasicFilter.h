// RkBasicFilter: the class filter's check list TBasicFilterClass and its
// dialog TRkBasicFilterForm ("基本信息过滤选择").
//
// The list offers the first-level classes (the first five characters of
// each typeid it is given, each once) captioned by their full names from
// the master-data cache, ticked as the given list marks them (object 1).
// FilterCount walks the listed classes, marks the given list's entries the
// user ticked and fills one LIKE condition "<prefix>%" per ticked class on
// the kind's typeid field. A class whose name the cache does not know is
// listed under its id, so that it can still be told apart.
#pragma once

#include <vector>

#include "bizcontrols/rkGTypeDefine.h"
#include "foundation/uvqFilter.h"
#include "platform/ui/Forms.h"

class TCheckListBox;
class TGBasicDataLocalClass;
class TRKBitbtn;
class TStringList;

struct TBasicFilterData {
  TFieldsList FieldsList = TFieldsList::flNull;
  TvqFilterOperatorKind OperatorKind = TvqFilterOperatorKind::foLike;
  String FilterString;
};
using TBasicFilterDataArry = std::vector<TBasicFilterData>;

class TBasicFilterClass : public TWinControl {
 public:
  explicit TBasicFilterClass(TComponent* AOwner);
  ~TBasicFilterClass() override;

  // Lists the classes of TypeidListAll anew.
  void ReadyData();
  // The listed class prefixes; object 1 marks a ticked one.
  TStringList* GetTypeidList() const { return FTypeidList; }
  void SelectAll();
  void DisSelectAll();
  // Recomputed on every read: the ticked classes, their marks in the
  // listed prefixes and their conditions.
  Integer FilterCount();
  TBasicFilterData FilterData(Integer AIndex) const;
  String GetLocalValue(TFieldsList AField, const String& AID) const;

  TBasicType BasicType() const { return FBasicType; }
  void SetBasicType(TBasicType v) { FBasicType = v; }
  TGBasicDataLocalClass* BasicDataLocal() const { return FBasicDataLocal; }
  void SetBasicDataLocal(TGBasicDataLocalClass* v) { FBasicDataLocal = v; }
  TStringList* TypeidListAll() const { return FTypeidListAll; }
  void SetTypeidListAll(TStringList* v) { FTypeidListAll = v; }
  TCheckListBox* CheckListBox() const { return FCheckListBox; }

 private:
  TCheckListBox* FCheckListBox;  // owned (component)
  TBasicType FBasicType = TBasicType::btNo;
  Integer FFilterCount = 0;
  TBasicFilterDataArry FFilterData;
  TStringList* FTypeidList;  // owned
  TGBasicDataLocalClass* FBasicDataLocal = nullptr;
  TStringList* FTypeidListAll = nullptr;
};

class TRkBasicFilterForm : public TForm {
 public:
  explicit TRkBasicFilterForm(TComponent* AOwner);

  TBasicFilterClass* BasicFilterClass1 = nullptr;
  TRKBitbtn* btnOK = nullptr;
  TRKBitbtn* btnAll = nullptr;
  TRKBitbtn* btnDisSel = nullptr;
  TRKBitbtn* btnCancel = nullptr;

  TNotifyEvent OnRKShow() const { return FONRKShow; }
  void SetOnRKShow(TNotifyEvent v) { FONRKShow = v; }
  bool FisOK = false;

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  void FormShow(TObject* Sender);
  void btnOKClick(TObject* Sender);
  void btnAllClick(TObject* Sender);
  void btnDisSelClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);

  TNotifyEvent FONRKShow;
};

void RkBasicFilterInitialize();
