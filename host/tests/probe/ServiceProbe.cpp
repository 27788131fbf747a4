/*
 * Runs a fixed sequence of calls on the services handed out by AExist and turns each answer into
 * one "label = value" string, so that two runs can be compared as plain text. Nothing is judged
 * here: a failed or refused call is recorded like any other, and an exception leaves the function
 * without its lines. The order matters, because several calls write something that later ones read
 * back, and the date group and the favourite are found again only through a reload. The service
 * objects come from AExist and are not freed here, unlike the lists and tables that single calls
 * hand over.
 */
#include "host/tests/probe/ServiceProbe.h"

#include "bizcontrols/RkLayoutAccess.h"
#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizcontrols/rkAssitDataHelper.h"
#include "bizcontrols/rkBasicDataLocal.h"
#include "bizcontrols/rkBasicRecordAll.h"
#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkFavoriteStock.h"
#include "bizcontrols/rkFuncRelate.h"
#include "bizcontrols/rkGridAssistDataHandler.h"
#include "bizcontrols/rkGridFieldConfigClass.h"
#include "bizcontrols/rkLimit.h"
#include "foundation/RkClasss.h"
#include "platform/classes/StringList.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Numbers.h"
#include "plugin/uMainIntf.h"

using enum TFieldsList;

namespace {

String B(bool b) { return b ? "True" : "False"; }
String N(Integer n) { return IntToStr(n); }

}  // namespace

std::vector<String> RunServiceProbe(IExistForm* AExist) {
  std::vector<String> out;
  // Answers are turned into text at the moment of the call, so a later change to the same service
  // cannot alter a line already taken.
  auto put = [&](const char* what, const String& answer) { out.push_back(String(what) + " = " + answer); };

  TBasicRecordAll_C* fields = AExist->GetBasicRecordAll_C1();
  put("fields", B(fields != nullptr));
  put("caption 21", fields->FieldsArray(flPFullName)->Caption);
  put("dbname 383", fields->FieldsArray(flNTotal)->DatabaseName);
  put("by caption", N(Integer(fields->GetFieldsListByCaption("单价"))));
  put("by dbname", N(Integer(fields->GetFieldsListByDatabaseName("fullname"))));
  put("sys name", B(fields->isSysDBNameOrSysCaption("qty")));
  put("begin P", N(Integer(fields->BeginField(TBasicType::btPtype))));
  put("end P", N(Integer(fields->EndField(TBasicType::btPtype))));
  put("rename", B(fields->SaveOneFieldDisplayCaption(flPName, "通用名")));
  put("renamed", fields->FieldsArray(flPName)->DisplayCaption);
  put("rename 0", B(fields->SaveOneFieldDisplayCaption(flNull, "x")));
  TBasicFieldConfigClass* config = AExist->GetBasicFieldConfigClass1();
  // Read after flPName was renamed above, so the caption part also tells whether this object sees
  // the new caption.
  put("config", config->FieldConfig(flPName)->cDisplayCaption + "/" + N(config->FieldConfig(flPName)->cOffSet));

  TGGridFieldConfigClass* grid = AExist->GetGGridFieldConfigClass1();
  String c = "probe-c", d = "probe-d", k = "probe-k";
  grid->DoLoadGridFieldConfig(nullptr, TBasicType::btPtype, 77, 'W', "probe", "1", c, d, k);
  // The strings are emptied between the write ('W') and the read ('R'). Without that, a read that
  // filled in nothing would still show the probe values just written.
  c = d = k = "";
  grid->DoLoadGridFieldConfig(nullptr, TBasicType::btPtype, 77, 'R', "probe", "1", c, d, k);
  put("layout", c + "|" + d + "|" + k);
  std::vector<TFieldsList> cols;
  put("default columns", N(grid->GetGridFieldConfigList(TBasicType::btPtype, 0, cols)));
  String list;
  // Each field number is followed by a comma, the last one too: fields 3 and 7 give "3,7,".
  for (TFieldsList f : cols) list += N(Integer(f)) + ",";
  put("columns", list);

  TGBasicDataLocalClass* cache = AExist->GetGBasicDataLocalClass1();
  // The type of the second argument picks the lookup: a String is a typeid, an Integer a record
  // number. Hence the explicit String around the literals.
  put("by typeid", cache->GetLocalValueClass(TBasicType::btPtype, String("000040000100002"))->Value(flPFullName));
  Integer rec = cache->GetBasicRec(TBasicType::btPtype, "000040000100002");
  put("rec", N(rec));
  // Uses the record number just found for the same typeid, so "by typeid" and "by rec" read two
  // fields of one product by two routes.
  put("by rec", cache->GetLocalValueClass(TBasicType::btPtype, rec)->Value(flPUserCode));
  // A typeid the cache lacks reloads the kind; the rec after it has no
  // record (the tests delete its product).
  put("unknown", cache->GetLocalValueClass(TBasicType::btPtype, String("0'0"))->Value(flPFullName));
  put("rec 2", cache->GetLocalValueClass(TBasicType::btPtype, 2)->Value(flPFullName));
  // For a negative and a far too large record number the line tells whether ValueStrings is null,
  // instead of reading a field through it.
  put("rec -1", B(cache->GetLocalValueClass(TBasicType::btPtype, -1)->ValueStrings() == nullptr));
  put("rec 1e9", B(cache->GetLocalValueClass(TBasicType::btPtype, 1000000000)->ValueStrings() == nullptr));
  put("path", cache->GetFenClassPath(flPFullName, String("000040000200001")));
  // Seven characters, unlike the 10 and 15 of the typeids around it, to record the answer for an
  // odd length.
  put("path 7", cache->GetFenClassPath(flPFullName, String("0000400")));
  put("value", cache->GetBasicLocalValue(flBPerson, String("0000100002")));

  TRkLayoutAccess* layout = AExist->GetRkLayoutAccess1();
  put("other by control", N(layout->GetBasicTypeOther(1, "Btype")));
  put("other by field", N(layout->GetBasicTypeOther(0, flPFullName)));
  // This object belongs to the caller, so it is freed below once its three numbers are in the
  // line.
  TDSFFieldClass* dsf = layout->GetDsfFieldClass(1);
  put("dsf", N(dsf->Count()) + "/" + N(dsf->GetDSFFieldByDataBaseName("DSF1").FieldsList) + "/" +
                 N(dsf->GetDSFFieldByDataBaseName("DSF1").GroupID));
  FreeObject(dsf);

  TRkSelfBasicTypeAccess* self = AExist->GetRkSelfBasicTypeAccess1();
  // Both lists go in as null and are used right after the call, which has to supply them; they are
  // freed here after their texts are taken.
  TStringList* ids = nullptr;
  TStringList* names = nullptr;
  Integer kinds = self->GetSelfBasicType(false, ids, names, -1);
  put("kinds", N(kinds) + " " + names->CommaText() + " " + ids->CommaText());
  FreeObject(ids);
  FreeObject(names);
  put("kind name", self->GetSelfBTName(100001));
  put("self path", self->GetFenClassPath(100001, "000010000100001"));
  put("self data", self->GetSelfData(100002, "00001").FullName);
  // Two neighbouring numbers, to pin down where the range ends. The answers are joined without a
  // separator, so a range ending at the first reads "TrueFalse".
  put("self kind", B(self->IsSelfBasicType(189999)) + B(self->IsSelfBasicType(190000)));
  THashtable* captions = self->GetSelfFieldsCaption(1);
  put("captions", N(captions->Count()) + " " + VarToStr(captions->Items("DSF1")));
  FreeObject(captions);
  put("self leaves", N(self->LoadSelfBasicData(100001, "", false)->RecordCount()));

  TLimitData* limit = AExist->GetLimitData1();
  put("etype", limit->EtypeId());
  put("basic limit", B(limit->GetBasicLimit(flPRecPrice)) + B(limit->GetBasicLimit(flPRetailPrice)));
  // Four answers in one word: two captions for number 1, then the first caption again for -1 and
  // for the largest 32-bit integer, as out-of-range cases.
  put("grid limit", B(limit->GetGridLimit(1, "成本")) + B(limit->GetGridLimit(1, "数量")) +
                        B(limit->GetGridLimit(-1, "成本")) + B(limit->GetGridLimit(2147483647, "成本")));

  TrkFuncHandler* funcs = AExist->GetrkFuncHandler1();
  put("functions", N(funcs->FuncList()->Count()) + " " + B(funcs->GetFuncByID(5)->HaveRight()) + " " +
                       funcs->GetFuncByID(1)->Caption());
  TrkMenuDBHelpher* menus = AExist->GetrkMenuDBHelpher1();
  put("menus", N(menus->SysMenus()->Count()) + " " + N(menus->SysLeaveMenus()->Count()) + " " +
                   N(menus->SelfMenus()->Count()));

  TrkFuncRelateHandler* relate = AExist->GetrkFuncRelateHandler1();
  // The relations of 12 are read before the store, after it and after the second procedure call,
  // so the three lines show the change and what is left of it. Moving a read changes what its line
  // means.
  put("relates", relate->GetRelatesWithRefresh(12));
  put("store", B(relate->ExecuteSQL("Execute rk_ControlRelateFuncs 'W', '', 12, '3,1', '00001'")));
  put("stored", relate->GetRelatesWithRefresh(12));
  put("restore", B(relate->ExecuteSQL("Execute rk_ControlRelateFuncs 'B', '', 12, '', '00001'")));
  put("restored", relate->GetRelatesWithRefresh(12));
  // The value is the plain return of ExecuteSQL: "refused = False" says that the call returned
  // false, not that the statement got through.
  put("refused", B(relate->ExecuteSQL("delete from ControlRelateFuncs")));
  put("control 0", relate->GetRelates(0));

  TSelectVchtypeClass* vch = AExist->GetSelectVchtypeClass1();
  put("bill types", N(vch->Count()) + " " + vch->GetCaptionByValue(Variant(152)));

  // Date groups: a group saved as new is listed after the stored one and
  // deleted again by its key.
  TRKDateSubsecDBHelper* dates = AExist->GetFDateDBHelper();
  dates->SaveData(-1, "探针", "甲,2024-01-01,2024-01-31");
  // The key of the new group is not returned by SaveData; it is known only from the nRec of the
  // reloaded rows.
  dates->LoadData();
  TClientDataSet* groups = dates->FData;
  String listed;
  // Stays -1 if no row carries the probe's caption; if several do, the last one wins.
  Integer probeKey = -1;
  for (groups->First(); !groups->Eof(); groups->Next()) {
    listed += groups->FieldByName("caption")->AsString() + ";";
    if (groups->FieldByName("caption")->AsString() == "探针") probeKey = groups->FieldByName("nRec")->AsInteger();
  }
  put("date groups", listed);
  dates->DeleteOneRow(probeKey);
  dates->LoadData();
  // The data set pointer was taken before this second load, so the count relies on LoadData
  // refilling the same object.
  put("date groups after", N(groups->RecordCount()));

  // Favourites: the module pair's list, a taken name refused, a new one
  // stored and deleted by its ID; the list's favourites are this copy's.
  TFavoriteStockHandler* favHandler = AExist->GetFavoriteStockHandler1();
  TModuleFavorites favs;
  favs.SetModuleNo(1);
  const bool loaded = favHandler->LoadFromDB(&favs);
  put("favourites", B(loaded) + " " + favs.Favorites()->CommaText());
  TOwned<TOneFavorite> probeFav = MakeOwned<TOneFavorite>();
  // Borrows the name of the first loaded favourite to provoke a clash, so module 1 must have at
  // least one stored.
  probeFav->SetName(favs.Favorite(0)->Name());
  probeFav->SetModuleNo(1);
  put("taken", B(favHandler->SaveOneFavoriteToDB(probeFav.get())));
  probeFav->SetName("探针");
  put("added", B(favHandler->SaveOneFavoriteToDB(probeFav.get())));
  // Loaded again so that the list holds the new favourite with its stored ID. The delete below
  // takes the last entry (index 2 of 3), which relies on a new one being listed last.
  favHandler->LoadFromDB(&favs);
  put("deleted", B(favHandler->DeleteOneFavorite(favs.Favorite(favs.Favorites()->Count() - 1)->ID())));
  favHandler->LoadFromDB(&favs);
  put("favourites after", N(favs.Favorites()->Count()));

  // Assist data: the host's kinds read in this copy, and a column handler
  // of this copy that has the host run a procedure.
  TrkAssitDataHelper* assist = AExist->GetrkAssitDataHelper1();
  put("assist kinds", assist->NameList()->CommaText());
  put("assist proc 2", assist->GetStoreNameByID(2));
  put("assist shown", B(assist->CanShow(1)) + " " + B(assist->CanShow(3)));
  TBasicTypes gridKinds;
  gridKinds.Include(TBasicType::btPtype);
  TOwned<TStringList> formKinds = MakeOwned<TStringList>();
  formKinds->Add("5");
  // The first two calls differ only in the list of the form's kinds, given or null; the third
  // repeats the null case for kind 3.
  put("assist offered", B(assist->isNeedToShow(1, gridKinds, formKinds.get())) + " " +
                            B(assist->isNeedToShow(1, gridKinds, nullptr)) + " " +
                            B(assist->isNeedToShow(3, gridKinds, nullptr)));
  // Built on the host's field table and assist helper but owned here, so it is destroyed when the
  // function returns, while those two live on.
  TOwned<TrkGridAssistHandler> columns(Create<TrkGridAssistHandler>(nullptr, fields, assist, nullptr));
  columns->AddOneColumn("库存", "1$1$$2$@ptypeid$$0$0$$5$@ktypeid$00002$3");
  // The row's values have to be set before GetValue, which asks for the column by the caption it
  // was added under.
  columns->SetGridValues(" , ,00001, , , , , , , , , , , , ");
  put("assist value", VarToStr(columns->GetValue("库存")));

  // Negated: "True" means that AExist returned null for this helper.
  put("not offered", B(!AExist->GetrkGridToolsPanelHelper1()));
  return out;
}
