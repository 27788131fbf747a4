// TvqFilterListImpl: one group of a filter criteria tree as IgaFilterList.
//
// Conditions added through the interface name a grid column; the criteria
// stores the column's data field as the condition's item link. Every call
// but QueryInterface first checks that the group still lives (CheckOwner),
// so a holder of the interface gets a clear error instead of reaching a
// freed group.
#include "grids/uvqFilterList.h"

#include "grids/uvqDbGrids.h"
#include "grids/uvqFilterStream.h"

namespace {
constexpr Integer CMaxFilterItems = 1000;

// The data field of a column given as an item link, or the usage error.
TObject* ColumnDataField(TObject* AItemLink) {
  auto* column = dynamic_cast<TgaColumn*>(AItemLink);
  if (!column) throw Exception("接口使用错误");
  return column->DataField();
}
}  // namespace

TvqFilterListImpl::TvqFilterListImpl(TvqFilterCriteriaItemList* AFilterList) : FFilterList(AFilterList) {}

bool TvqFilterListImpl::GetInterface(const TGUID& iid, void** obj) {
  if (Offer<IgaFilterList>(this, iid, obj) || TvqIntfWrapper::GetInterface(iid, obj)) return true;
  // While the group lives, what it answers: its node interface above all.
  if (!HaveOwner()) return false;
  if (iid == IgaFilterItem::IID) {
    ComPtr<IgaFilterItem> item = FFilterList->GetFilterItem();
    if (!item) return false;
    *obj = item.Detach();
    return true;
  }
  return FFilterList->GetNodeInterface(iid, obj);
}

bool TvqFilterListImpl::GetActive() {
  CheckOwner();
  return FFilterList->GetCriteria()->Active();
}

void TvqFilterListImpl::SetActive(bool value) {
  CheckOwner();
  FFilterList->GetCriteria()->SetActive(value);
}

ComPtr<IgaFilterItem> TvqFilterListImpl::AddItem(TObject* itemLink, TvqFilterOperatorKind kind, const Variant& value,
                                                 const String& displayValue) {
  CheckOwner();
  if (FFilterList->Count() >= CMaxFilterItems) throw Exception("过滤条件不能超过1000条");
  TObject* field = ColumnDataField(itemLink);
  TvqFilterCriteriaItem* item = FFilterList->AddItem(field, kind, value, displayValue);
  return item ? item->GetFilterItem() : nullptr;
}

void TvqFilterListImpl::BeginUpdate() {
  CheckOwner();
  FFilterList->GetCriteria()->BeginUpdate();
}

void TvqFilterListImpl::Clear() {
  CheckOwner();
  FFilterList->Clear();
}

void TvqFilterListImpl::EndUpdate() {
  CheckOwner();
  FFilterList->GetCriteria()->EndUpdate();
}

Integer TvqFilterListImpl::GetCount() {
  CheckOwner();
  return FFilterList->Count();
}

TvqFilterBoolOperatorKind TvqFilterListImpl::GetBoolOperatorKind() {
  CheckOwner();
  return FFilterList->BoolOperatorKind();
}

ComPtr<IgaFilterList> TvqFilterListImpl::AddItemList(TvqFilterBoolOperatorKind kind) {
  CheckOwner();
  return FFilterList->AddItemList(kind)->GetFilterList();
}

void TvqFilterListImpl::Delete(Integer index) {
  CheckOwner();
  if (TvqCustomFilterCriteriaItem* item = FFilterList->Items(index)) item->Free();
}

ComPtr<IgaFilterItem> TvqFilterListImpl::GetFilterItem() {
  CheckOwner();
  return FFilterList->GetFilterItem();
}

ComPtr<IStream> TvqFilterListImpl::SaveToStream() {
  CheckOwner();
  TOwned<TMemoryStream> data(Create<TMemoryStream>());
  // A filter without members is saved as nothing at all, which reads back
  // as the empty filter.
  TvqFilterCriteria* criteria = FFilterList->GetCriteria();
  if (!criteria->IsEmpty()) criteria->WriteData(*data);
  data->SetPosition(0);
  return OwnedStreamAdapter(data.release());
}

ComPtr<IgaFilterItem> TvqFilterListImpl::GetItems(Integer index) {
  CheckOwner();
  TvqCustomFilterCriteriaItem* item = FFilterList->Items(index);
  return item ? item->GetFilterItem() : nullptr;
}

void TvqFilterListImpl::LoadFromStream(TStream& stream) {
  CheckOwner();
  TvqFilterCriteria* criteria = FFilterList->GetCriteria();
  criteria->BeginUpdate();
  try {
    ReadData(stream);
    SetActive(true);
  } catch (...) {
    criteria->EndUpdate();
    throw;
  }
  criteria->EndUpdate();
}

void TvqFilterListImpl::ReadData(TStream& stream) {
  CheckOwner();
  FFilterList->GetCriteria()->ReadItemList(stream, FFilterList);
}

void TvqFilterListImpl::ReadData2(IStream* stream) {
  CheckOwner();
  TOwned<TvqStreamOverIStream> data(Create<TvqStreamOverIStream>(ComPtr<IStream>(stream)));
  ReadData(*data);
}

void TvqFilterListImpl::Refresh() {
  CheckOwner();
  FFilterList->GetCriteria()->Changed();
}

void TvqFilterListImpl::RegisterFilterEvent(TgaFilterEvent handler) {
  CheckOwner();
  FFilterList->GetCriteria()->RegisterFilterEvent(handler);
}

void TvqFilterListImpl::RemoveByItemLink(TObject* itemLink) {
  CheckOwner();
  FFilterList->GetCriteria()->RemoveItemByItemLink(ColumnDataField(itemLink));
}

void TvqFilterListImpl::UnregisterFilterEvent(TgaFilterEvent handler) {
  CheckOwner();
  FFilterList->GetCriteria()->UnregisterFilterEvent(handler);
}

void TvqFilterListImpl::SetBoolOperatorKind(TvqFilterBoolOperatorKind kind) {
  CheckOwner();
  FFilterList->SetBoolOperatorKind(kind);
}

void TvqFilterListImpl::WriteData(TStream& stream) {
  CheckOwner();
  FFilterList->GetCriteria()->WriteItemList(stream, FFilterList);
}

void TvqFilterListImpl::WriteData2(IStream* stream) {
  CheckOwner();
  TOwned<TvqStreamOverIStream> data(Create<TvqStreamOverIStream>(ComPtr<IStream>(stream)));
  WriteData(*data);
}
