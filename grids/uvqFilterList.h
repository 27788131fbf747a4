// uvqFilterList: TvqFilterListImpl, the IgaFilterList of one group of a
// filter criteria tree. The data controller of a data-bound grid hands it
// out (CreateFilterListIntf); it lives as long as someone holds the
// interface. The group holds an owner handle on it, so once the group is
// freed every call except QueryInterface raises
// "内部错误，接口实现者已释放！" instead of reaching freed memory.
#pragma once

#include "foundation/uvqDbGridsIntf.h"
#include "foundation/uvqFilter.h"
#include "foundation/uvqIntfWrapper.h"

class TvqFilterListImpl : public TvqIntfWrapper, public IgaFilterList {
 public:
  explicit TvqFilterListImpl(TvqFilterCriteriaItemList* AFilterList);

  bool GetActive() override;
  void SetActive(bool value) override;
  ComPtr<IgaFilterItem> AddItem(TObject* itemLink, TvqFilterOperatorKind kind, const Variant& value,
                                const String& displayValue) override;
  void BeginUpdate() override;
  void Clear() override;
  void EndUpdate() override;
  Integer GetCount() override;
  TvqFilterBoolOperatorKind GetBoolOperatorKind() override;
  ComPtr<IgaFilterList> AddItemList(TvqFilterBoolOperatorKind kind) override;
  void Delete(Integer index) override;
  ComPtr<IgaFilterItem> GetFilterItem() override;
  ComPtr<IStream> SaveToStream() override;
  ComPtr<IgaFilterItem> GetItems(Integer index) override;
  void LoadFromStream(TStream& stream) override;
  void ReadData(TStream& stream) override;
  void ReadData2(IStream* stream) override;
  void Refresh() override;
  void RegisterFilterEvent(TgaFilterEvent handler) override;
  void RemoveByItemLink(TObject* itemLink) override;
  void UnregisterFilterEvent(TgaFilterEvent handler) override;
  void SetBoolOperatorKind(TvqFilterBoolOperatorKind kind) override;
  void WriteData(TStream& stream) override;
  void WriteData2(IStream* stream) override;

  // The group; nil once it is freed.
  TvqFilterCriteriaItemList* FilterList() { return HaveOwner() ? FFilterList : nullptr; }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

 private:
  TvqFilterCriteriaItemList* FFilterList;
};
