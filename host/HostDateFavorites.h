// The host's storage of the user's date groups (DateSubsection) and of
// the grids' favourites (Favorite), with the schema step that makes the
// two tables, and the handlers the host wires into the two service
// objects it hands to the plug-in.
//
// Date groups: saving key -1 inserts; any other key updates that row and
// raises when no row has it (the dialog then keeps its state). Favourites:
// a name is unique per module pair; adding answers code 0 (stored), 1 (the
// name is taken) or -1 (the database refused it).
#pragma once

#include "bizcontrols/rkFavoriteStock.h"

class THostDatabase;
class TDataSet;
class TRKDateSubsecDBHelper;

// The schema step: the two tables, a stored user group and two favourites
// of module pair (1, 0).
void HostSchemaStepDateFavorites(THostDatabase& db);

class THostDateFavorites : public TObject {
 public:
  explicit THostDateFavorites(THostDatabase& db) : FDb(db) {}

  void LoadDateGroups(TDataSet* ADataSet);
  void SaveDateGroup(Integer nRec, const String& ACaption, const String& ASubsection);
  void DeleteDateGroup(Integer nRec);

  void LoadFavorites(TObject* Sender, Integer AModuleNo, Integer AModuleNoTwo);
  void AddFavorite(TObject* Sender, const TFavDBRecord& ARecord, Integer& ACode);
  void DeleteFavorite(TObject* Sender, Integer AID);

  // Makes the two service objects, owned by AOwner, wired to this object.
  TRKDateSubsecDBHelper* MakeDateHelper(TComponent* AOwner);
  TFavoriteStockHandler* MakeFavoriteHandler(TComponent* AOwner);

 private:
  THostDatabase& FDb;
};
