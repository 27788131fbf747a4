// rkFunctions: the host's list of functions (modules) that a related-
// function menu may offer. The host makes and fills the list; the plug-in
// looks items up by id and clones an item when it opens the function.
#pragma once

#include "bizcontrols/rkParamObjectUnit.h"
#include "platform/classes/Component.h"
#include "platform/classes/StringList.h"

class TDataSet;

class TrkFunctionItem : public TComponent {
 public:
  explicit TrkFunctionItem(TComponent* owner = nullptr);
  ~TrkFunctionItem() override;

  // Copies the item's identity, captions, parameters text, image, rights,
  // version and edition flags (not ActionName, not InMenu), then replaces
  // its own parameters by the source's, in order.
  void CloneFrom(const TrkFunctionItem* ASource);

  Integer ID() const { return FID; }
  void SetID(Integer v) { FID = v; }
  Integer FunctionNo() const { return FFuncNo; }
  void SetFunctionNo(Integer v) { FFuncNo = v; }
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& v) { FCaption = v; }
  const String& DisplayCaption() const { return FDispCaption; }
  void SetDisplayCaption(const String& v) { FDispCaption = v; }
  const String& FuncClassName() const { return FClassName; }
  void SetFuncClassName(const String& v) { FClassName = v; }
  const String& ParamList() const { return FParamList; }
  void SetParamList(const String& v) { FParamList = v; }
  const String& DefaultParams() const { return FDefParams; }
  void SetDefaultParams(const String& v) { FDefParams = v; }
  Integer ImageOrder() const { return FImageOrder; }
  void SetImageOrder(Integer v) { FImageOrder = v; }
  // The user may open the function.
  bool HaveRight() const { return bHaveRight; }
  void SetHaveRight(bool v) { bHaveRight = v; }
  TGParamObject* Params() const { return FParams; }
  const String& ActionName() const { return FAction; }
  void SetActionName(const String& v) { FAction = v; }
  bool InMenu() const { return FInMenu; }
  void SetInMenu(bool v) { FInMenu = v; }
  const String& Version() const { return FVersion; }
  void SetVersion(const String& v) { FVersion = v; }
  // The function belongs to the running edition.
  bool InVersion() const { return FInVersion; }
  void SetInVersion(bool v) { FInVersion = v; }
  // The function may be offered as a related function.
  bool InRelate() const { return FInRelate; }
  void SetInRelate(bool v) { FInRelate = v; }

 private:
  Integer FID = 0;
  Integer FFuncNo = 0;
  String FCaption;
  String FDispCaption;
  String FClassName;
  String FParamList;
  String FDefParams;
  Integer FImageOrder = 0;
  bool bHaveRight = false;
  TGParamObject* FParams;  // owned
  String FAction;
  bool FInMenu = false;
  String FVersion;
  bool FInVersion = true;
  bool FInRelate = false;
};

using TOnGetLimit = Delegate<void(TObject* Sender, TrkFunctionItem* AItem, bool& AResult)>;
using TOnLoadFunctionData = Delegate<void(TObject* Sender, TDataSet* ADataSet)>;

class TrkFuncHandler : public TComponent {
 public:
  explicit TrkFuncHandler(TComponent* owner = nullptr);
  // Frees the list only: the items belong to the host.
  ~TrkFuncHandler() override;

  // The item whose line is the id in decimal; null when none.
  TrkFunctionItem* GetFuncByID(Integer AID) const;

  TDataSet* ClientDataSet() const { return FClientDataSet; }
  void SetClientDataSet(TDataSet* v) { FClientDataSet = v; }
  // Each line the function id in decimal, its object the item.
  TStringList* FuncList() const { return FList; }
  TOnGetLimit OnGetLimit() const { return FOnGetLimit; }
  void SetOnGetLimit(const TOnGetLimit& v) { FOnGetLimit = v; }
  TOnGetLimit OnGetInRelate() const { return FOnGetInRelate; }
  void SetOnGetInRelate(const TOnGetLimit& v) { FOnGetInRelate = v; }
  TOnLoadFunctionData OnLoadData() const { return FOnLoadData; }
  void SetOnLoadData(const TOnLoadFunctionData& v) { FOnLoadData = v; }
  const String& Version() const { return FVersion; }
  void SetVersion(const String& v) { FVersion = v; }

 private:
  TDataSet* FClientDataSet = nullptr;
  TStringList* FList;
  TOnGetLimit FOnGetLimit;
  TOnGetLimit FOnGetInRelate;
  TOnLoadFunctionData FOnLoadData;
  String FVersion;
};
