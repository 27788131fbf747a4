// uvqGridFilter: the criteria a filter builder edits for a data-bound grid.
// Its conditions test the data controller's fields: a condition's item link
// is a data field, and saved criteria name a field by the controller's
// field identifier, so a filter saved from one grid opens in another grid
// over the same fields, and a field the grid no longer has drops its
// condition when the filter is read.
#pragma once

#include "foundation/uvqFilter.h"
#include "griddata/uvqDbHelper.h"

class TvqGridFilterCriteria : public TvqFilterCriteria {
 public:
  TvqGridFilterCriteria() = default;

  ComPtr<IgaFilterList> CreateFilterListIntf(TvqFilterCriteriaItemList* AGroup) override;
  String GetIDByItemLink(TObject* ALink) override;
  TObject* GetItemLinkByID(const String& AID) override;
  TvqFilterCriteriaItemClass GetItemClass() override;

  TvqCustomDataController* DataController() const { return FDataController; }
  void SetDataController(TvqCustomDataController* AValue) { FDataController = AValue; }

 private:
  TvqCustomDataController* FDataController = nullptr;
};

class TvqGridFilterCriteriaItem : public TvqFilterCriteriaItem {
 public:
  using TvqFilterCriteriaItem::TvqFilterCriteriaItem;

  Variant GetDataValue(Integer AData) override;
  String GetFieldCaption() override;
  String GetFieldName() override;
  TObject* GetItemLink() override;

  // The owning criteria's data controller; the criteria must be a grid
  // filter criteria (EInvalidCast otherwise).
  TvqCustomDataController* GetDataController();
  // The item link as a data field; nil without a link, EInvalidCast for a
  // link that is no data field.
  TvqCustomDataField* GetField();
};
