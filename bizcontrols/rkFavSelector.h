// rkFavSelector: the dialog that lists a grid module's favourites and
// answers the chosen one's ID (-1 when none was chosen). Without a
// handler there is nothing to list or delete through: the answer is -1
// and no dialog opens.
#pragma once

#include "platform/ui/Forms.h"

class TModuleFavorites;
class TFavoriteStockHandler;
class TListBox;
class TRkPanel;
class TRKBitbtn;

class TfrmFavSelector : public TForm {
 public:
  explicit TfrmFavSelector(TComponent* AOwner);

  TListBox* lstFavorites = nullptr;
  TRkPanel* RkPanel1 = nullptr;
  TRKBitbtn* btnSelect = nullptr;
  TRKBitbtn* btnDelete = nullptr;
  TRKBitbtn* RKBitbtn1 = nullptr;

  Integer FSelectedID = -1;
  TModuleFavorites* FFavorites = nullptr;
  TFavoriteStockHandler* FFavoriteHander = nullptr;

  // Reloads the favourites and lists them.
  void RefreshList();

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  void btnSelectClick(TObject* Sender);
  void btnDeleteClick(TObject* Sender);
  void lstFavoritesDblClick(TObject* Sender);
  // The selected line's ID; false (and the box) when no line is selected.
  bool SelectedID(Integer& AID);
};

Integer ShowFavSelector(TModuleFavorites* AFavorites, TFavoriteStockHandler* AHandler, TNotifyEvent AOnShow);

void rkFavSelectorInitialize();
