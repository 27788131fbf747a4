// rkMenuList: the host's system and user menus as trees of items, which
// the related-function selection dialog shows. The holder owns its
// top-level items and each item owns its children; the leaf lists only
// point into the trees. The host fills the trees (LoadFromDB and the other
// loaders are its own).
#pragma once

#include "bizcontrols/rkFunctions.h"
#include "platform/classes/Component.h"
#include "platform/classes/StringList.h"

class TDataSet;

class TrkMenuDetial : public TObject {
 public:
  Integer nID = 0;
  Integer MID = 0;
  Integer nSMID = 0;
  Integer FParID = 0;
  Integer nSonNum = 0;
  Integer nFID = 0;
  String sEID;
  bool IsSysMenu = false;
  String sClassName;
  String sDispCaption;
  String sSysCaption;

  Integer FunctionNo() const { return nFID; }
  Integer FID() const { return nFID; }
  const String& FuncClassName() const { return sClassName; }
  const String& Caption() const { return sDispCaption; }
  const String& SysCaption() const { return sSysCaption; }
  Integer ParID() const { return FParID; }
  Integer SMID() const { return nSMID; }
};

class TrkMenuItemData : public TComponent {
 public:
  explicit TrkMenuItemData(TComponent* owner = nullptr);
  ~TrkMenuItemData() override;

  // Clears and frees every child (depth first), then empties SubMenus.
  void Clear();

  // Lines of child items, each line's object the owned child.
  TStringList* SubMenus() const { return FSubMenus; }
  // The item's detail; the item owns it once set.
  TrkMenuDetial* MenuDetail() const { return FMenuDetail; }
  void SetMenuDetail(TrkMenuDetial* v);
  bool IsPar() const { return FSubMenus->Count() > 0; }
  // The detail's display caption; the item's own caption without a detail.
  String Caption() const;
  void SetCaption(const String& v) { FCaption = v; }
  String sID() const;
  Integer MID() const { return FMenuDetail ? FMenuDetail->MID : 0; }
  String sSMID() const;
  Integer SMID() const { return FMenuDetail ? FMenuDetail->nSMID : 0; }
  String sFID() const;
  Integer FID() const { return FMenuDetail ? FMenuDetail->FID() : 0; }
  const String& ShortCut() const { return FShortCut; }
  void SetShortCut(const String& v) { FShortCut = v; }
  const String& SettedShortCut() const { return FSetShortCut; }
  void SetSettedShortCut(const String& v) { FSetShortCut = v; }
  Integer SaveIndex() const { return FIndex; }
  void SetSaveIndex(Integer v) { FIndex = v; }

 private:
  TStringList* FSubMenus;
  String FCaption;
  TrkMenuDetial* FMenuDetail = nullptr;
  String FShortCut;
  String FSetShortCut;
  Integer FIndex = 0;
};

using TOnGetMenus = Delegate<void(TObject* Sender, TDataSet* ADataSet)>;
using TOnExecuteMenuSQL = Delegate<void(TObject* Sender, const String& ASQL)>;

class TrkMenuDBHelpher : public TComponent {
 public:
  explicit TrkMenuDBHelpher(TComponent* owner = nullptr);
  ~TrkMenuDBHelpher() override;

  // Top-level items of the system menus (owned) and their leaves (not owned).
  TStringList* SysMenus() const { return FSysMenus; }
  TStringList* SysLeaveMenus() const { return FSysMenuList; }
  // Top-level items of the user's menus (owned) and their leaves (not owned).
  TStringList* SelfMenus() const { return FSelfMenus; }
  TStringList* SelfLeaveMenus() const { return FSelfMenuList; }
  TDataSet* ClientDataSet() const { return FData; }
  void SetClientDataSet(TDataSet* v) { FData = v; }
  TrkFuncHandler* FunctionHandler() const { return FFuncHandler; }
  void SetFunctionHandler(TrkFuncHandler* v) { FFuncHandler = v; }
  TOnGetMenus OnLoadFromDB() const { return FOnGetMenus; }
  void SetOnLoadFromDB(const TOnGetMenus& v) { FOnGetMenus = v; }
  TOnExecuteMenuSQL OnExecuteMenuSQL() const { return FOnExecuteMenuSQL; }
  void SetOnExecuteMenuSQL(const TOnExecuteMenuSQL& v) { FOnExecuteMenuSQL = v; }

 private:
  static void FreeItems(TStringList* AList);

  TStringList* FSysMenus;
  TStringList* FSysMenuList;
  TStringList* FSelfMenus;
  TStringList* FSelfMenuList;
  TDataSet* FData = nullptr;
  TrkFuncHandler* FFuncHandler = nullptr;
  TOnGetMenus FOnGetMenus;
  TOnExecuteMenuSQL FOnExecuteMenuSQL;
};
