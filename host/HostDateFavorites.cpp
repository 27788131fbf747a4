/*
 * Keeps date groups and grid favourites in two SQL tables and serves them to service objects
 * through event handlers. The two Make methods create a service object and bind its load, store
 * and delete events to one THostDateFavorites, so later calls arrive here and become parameterised
 * SQL on the shared database reference. Loads run through one helper that fills the service's
 * client dataset from a query. The schema step has to come before any handler call, since the
 * handlers expect both tables. The bound THostDateFavorites must outlive the service objects,
 * whose events point back at it.
 */
#include "host/HostDateFavorites.h"

#include "bizcontrols/rkDateClass.h"
#include "host/HostDatabase.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Packets.h"
#include "platform/rtl/Numbers.h"

namespace {

// A null ADataSet fails the cast just as another dataset type does, so both raise before the query
// runs.
void HostDateFavFill(TDataSet* ADataSet, THostDatabase& db, const String& sql, const std::vector<Variant>& args) {
  auto* ds = dynamic_cast<TClientDataSet*>(ADataSet);
  if (!ds) throw EHostDatabaseError("The service's dataset is no client dataset");
  ds->Fill([&](TRowFill& rows) { db.QueryInto(sql, args, rows); });
}

}  // namespace

void HostSchemaStepDateFavorites(THostDatabase& db) {
  // There is no "if not exists", so this step can run once per database. AUTOINCREMENT never hands
  // out a deleted key again, so a stale key cannot hit a newer row.
  db.Execute(R"(
CREATE TABLE DateSubsection(
  nRec INTEGER PRIMARY KEY AUTOINCREMENT, caption TEXT NOT NULL, subsection TEXT NOT NULL DEFAULT '');
CREATE TABLE Favorite(
  FID INTEGER PRIMARY KEY AUTOINCREMENT, FName TEXT NOT NULL, FStack TEXT NOT NULL DEFAULT '',
  FCaptionStr TEXT NOT NULL DEFAULT '', FNumberStr TEXT NOT NULL DEFAULT '', FLocalStr TEXT NOT NULL DEFAULT '',
  FModuleNo INTEGER NOT NULL, FModuleNoTwo INTEGER NOT NULL,
  UNIQUE(FModuleNo, FModuleNoTwo, FName));
)");
  // The subsection text is a flat comma list of triples: name, first day, last day. Here 上半年
  // covers 2024-01-01 to 2024-06-30, and the next triple starts at 下半年.
  db.Execute("insert into DateSubsection(caption, subsection) values (?1, ?2)",
             {Variant("上下半年"), Variant("上半年,2024-01-01,2024-06-30,下半年,2024-07-01,2024-12-31")});
  db.Execute("insert into Favorite(FName, FStack, FModuleNo, FModuleNoTwo) values (?1, '', 1, 0), (?2, '', 1, 0)",
             {Variant("按商品分组"), Variant("按日期分布")});
}

void THostDateFavorites::LoadDateGroups(TDataSet* ADataSet) {
  HostDateFavFill(ADataSet, FDb, "select caption, nRec, subsection from DateSubsection order by nRec", {});
}

void THostDateFavorites::SaveDateGroup(Integer nRec, const String& ACaption, const String& ASubsection) {
  if (nRec == -1) {
    FDb.Execute("insert into DateSubsection(caption, subsection) values (?1, ?2)",
                {Variant(ACaption), Variant(ASubsection)});
    return;
  }
  // SQLite counts a matched row as changed even when its values stay the same, so 0 means that the
  // key is missing, not that nothing was edited.
  if (FDb.Execute("update DateSubsection set caption = ?1, subsection = ?2 where nRec = ?3",
                  {Variant(ACaption), Variant(ASubsection), Variant(nRec)}) == 0)
    throw EHostDatabaseError("DateSubsection: no date group " + IntToStr(nRec));
}

void THostDateFavorites::DeleteDateGroup(Integer nRec) {
  // An unknown key deletes nothing and raises nothing, unlike an update in SaveDateGroup.
  FDb.Execute("delete from DateSubsection where nRec = ?1", {Variant(nRec)});
}

void THostDateFavorites::LoadFavorites(TObject* Sender, Integer AModuleNo, Integer AModuleNoTwo) {
  auto* handler = dynamic_cast<TFavoriteStockHandler*>(Sender);
  if (!handler) return;
  HostDateFavFill(handler->ClientDataSet(), FDb,
                  "select FID, FName, FStack, FCaptionStr, FNumberStr, FLocalStr, FModuleNo, FModuleNoTwo"
                  " from Favorite where FModuleNo = ?1 and FModuleNoTwo = ?2 order by FID",
                  {Variant(AModuleNo), Variant(AModuleNoTwo)});
}

void THostDateFavorites::AddFavorite(TObject*, const TFavDBRecord& ARecord, Integer& ACode) {
  try {
    // Asking first is what separates code 1 from -1: the table's UNIQUE rule alone would turn a
    // taken name into an exception.
    TDataPacket taken = FDb.Query("select count(*) from Favorite where FModuleNo = ?1 and FModuleNoTwo = ?2 and FName = ?3",
                                  {Variant(ARecord.FModuleNo), Variant(ARecord.FModuleNoTwo), Variant(ARecord.FName)});
    if (taken.Records.at(0).at(0).AsInteger() > 0) {
      ACode = 1;
      return;
    }
    FDb.Execute(
        "insert into Favorite(FName, FStack, FCaptionStr, FNumberStr, FLocalStr, FModuleNo, FModuleNoTwo)"
        " values (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {Variant(ARecord.FName), Variant(ARecord.FStack), Variant(ARecord.FCaptionStr), Variant(ARecord.FNumberStr),
         Variant(ARecord.FLocalStr), Variant(ARecord.FModuleNo), Variant(ARecord.FModuleNoTwo)});
    ACode = 0;
  } catch (const std::exception&) {
    ACode = -1;
  }
}

void THostDateFavorites::DeleteFavorite(TObject*, Integer AID) {
  FDb.Execute("delete from Favorite where FID = ?1", {Variant(AID)});
}

TRKDateSubsecDBHelper* THostDateFavorites::MakeDateHelper(TComponent* AOwner) {
  auto* helper = Create<TRKDateSubsecDBHelper>(AOwner);
  helper->SetOnDataLoader(TLoadDateSubsecEvent(this, &THostDateFavorites::LoadDateGroups));
  helper->SetOnSaveData(TSaveSubsectionEvent(this, &THostDateFavorites::SaveDateGroup));
  helper->SetOnDelete(TOnDeleteDateSubsecEvent(this, &THostDateFavorites::DeleteDateGroup));
  return helper;
}

TFavoriteStockHandler* THostDateFavorites::MakeFavoriteHandler(TComponent* AOwner) {
  auto* handler = Create<TFavoriteStockHandler>(AOwner);
  // The handler owns its dataset. It has to be a TClientDataSet, because LoadFavorites passes it
  // to HostDateFavFill, which raises on other kinds.
  handler->SetClientDataSet(Create<TClientDataSet>(handler));
  handler->SetOnLoad(TLoadFavoriteEvent(this, &THostDateFavorites::LoadFavorites));
  handler->SetOnAdd(TAddFavoriteEvent(this, &THostDateFavorites::AddFavorite));
  handler->SetOnDelete(TDeleteFavoriteEvent(this, &THostDateFavorites::DeleteFavorite));
  return handler;
}
