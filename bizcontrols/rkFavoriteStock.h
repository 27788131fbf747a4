// rkFavoriteStock: a saved grid analysis (a favourite) with its operation
// stack and the stack's text form, the favourites of one grid module, and
// the host's handler object that loads, stores and deletes them.
//
// The stack text holds four integers per operation: kind, the field's
// master-data kind, the field's offset inside that kind's block, level.
// A text that cannot be read back whole (an item that is no integer, a
// kind outside 0..3, a master-data kind outside 0..14, an offset the kind
// does not have, an item count not a multiple of four) rebuilds an empty
// stack: a damaged row still lists its favourite and never stops the
// loading of the others.
//
// Loaded favourites are made without an owner and belong to the module
// list alone: the handler lives in the host's copy of the framework, and a
// component owned across the two copies would be freed twice.
#pragma once

#include "bizcontrols/rkGTypeDefine.h"
#include "foundation/rkTypeDefine.h"
#include "platform/classes/StringList.h"

class TDataSet;

enum class TFavoriteOps : uint8_t { opGroup = 0, opSummary = 1, opDistribut = 2, opTreeSummary = 3 };

class TFavoriteRecord : public TObject {
 public:
  TFavoriteOps OperType = TFavoriteOps::opGroup;
  TFieldsList Field = TFieldsList::flNull;
  Integer Level = 0;
};

class TOneFavorite : public TComponent {
 public:
  explicit TOneFavorite(TComponent* AOwner = nullptr);
  ~TOneFavorite() override;

  void Push(TFavoriteOps AOperType, TFieldsList AField, Integer ALevel);
  void Push(TFenBuZhuMode AMode, TFieldsList AField, Integer ALevel, Integer ATree);
  void Pop(TFavoriteOps AOperType);
  void Clear();
  String GetStackStr() const;
  // Appends the operations of a stack text; adds nothing (and raises
  // nothing) for a text that does not read back whole.
  void MakeFromStackStr(const String& AText);
  String GetBasicFieldDisplayName(TFieldsList AField) const;
  // True when a whole quadruple of CaptionStr names the field's kind and
  // offset (and, in the overload, has ADisplay as its display name).
  bool isBasicColShow(TFieldsList AField) const;
  bool isBasicColShow(TFieldsList AField, const String& ADisplay) const;

  Integer ID() const { return FID; }
  void SetID(Integer v) { FID = v; }
  const String& Name() const { return FName; }
  void SetName(const String& v) { FName = v; }
  Integer ModuleNo() const { return FModuleNo; }
  void SetModuleNo(Integer v) { FModuleNo = v; }
  Integer ModuleNoTwo() const { return FModuleNoTwo; }
  void SetModuleNoTwo(Integer v) { FModuleNoTwo = v; }
  const String& CaptionStr() const { return FCaptionStr; }
  void SetCaptionStr(const String& v) { FCaptionStr = v; }
  const String& NumberStr() const { return FNumberStr; }
  void SetNumberStr(const String& v) { FNumberStr = v; }
  const String& LocalStr() const { return FLocalStr; }
  void SetLocalStr(const String& v) { FLocalStr = v; }

  TFavoriteRecord* Records(Integer i) const { return static_cast<TFavoriteRecord*>(OperList->GetObject(i)); }

  TStringList* OperList = nullptr;  // owned

 private:
  // The index of the whole quadruple naming AField, -1 when none.
  Integer FindQuadruple(TFieldsList AField, const String* ADisplay, String* AName) const;

  Integer FID = 0;
  String FName;
  Integer FModuleNo = 0;
  Integer FModuleNoTwo = 0;
  String FCaptionStr;
  String FNumberStr;
  String FLocalStr;
};

class TModuleFavorites : public TObject {
 public:
  TModuleFavorites();
  ~TModuleFavorites() override;

  void Clear();
  TOneFavorite* GetOneFavorite(Integer AID) const;

  Integer ModuleNo() const { return FModuleNo; }
  void SetModuleNo(Integer v) { FModuleNo = v; }
  Integer ModuleNoTwo() const { return FModuleNoTwo; }
  void SetModuleNoTwo(Integer v) { FModuleNoTwo = v; }
  TStringList* Favorites() const { return FList.get(); }
  TOneFavorite* Favorite(Integer i) const { return static_cast<TOneFavorite*>(FList->GetObject(i)); }

 private:
  Integer FModuleNo = 0;
  Integer FModuleNoTwo = 0;
  TOwned<TStringList> FList;
};

struct TFavDBRecord {
  Integer FID = 0;
  String FName;
  String FStack;
  String FCaptionStr;
  String FNumberStr;
  String FLocalStr;
  Integer FModuleNo = 0;
  Integer FModuleNoTwo = 0;
};

using TLoadFavoriteEvent = Delegate<void(TObject* Sender, Integer AModuleNo, Integer AModuleNoTwo)>;
using TDeleteFavoriteEvent = Delegate<void(TObject* Sender, Integer AID)>;
using TAddFavoriteEvent = Delegate<void(TObject* Sender, const TFavDBRecord& ARecord, Integer& ACode)>;

class TFavoriteStockHandler : public TComponent {
 public:
  explicit TFavoriteStockHandler(TComponent* AOwner = nullptr);

  // False (the list unchanged) when the load handler raises; otherwise the
  // list holds one favourite per row of the dataset, read from its first
  // row.
  bool LoadFromDB(TModuleFavorites* AFavorites);
  // True when the add handler stored it (code 0); False without one.
  bool SaveOneFavoriteToDB(TOneFavorite* AFavorite);
  // False without a delete handler or when it raises.
  bool DeleteOneFavorite(Integer AID);

  TDataSet* ClientDataSet() const { return FClientDataSet; }
  void SetClientDataSet(TDataSet* v) { FClientDataSet = v; }
  TLoadFavoriteEvent OnLoad() const { return FLoad; }
  void SetOnLoad(const TLoadFavoriteEvent& v) { FLoad = v; }
  TDeleteFavoriteEvent OnDelete() const { return FDelete; }
  void SetOnDelete(const TDeleteFavoriteEvent& v) { FDelete = v; }
  TAddFavoriteEvent OnAdd() const { return FAdd; }
  void SetOnAdd(const TAddFavoriteEvent& v) { FAdd = v; }

 private:
  TDataSet* FClientDataSet = nullptr;
  TLoadFavoriteEvent FLoad;
  TDeleteFavoriteEvent FDelete;
  TAddFavoriteEvent FAdd;
};
