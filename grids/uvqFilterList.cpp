// TvqFilterListImpl: one group of a filter criteria tree as IgaFilterList.
//
// A first cut: the counting and the group answers; adding, removing and
// streaming conditions are still to come.
#include "grids/uvqFilterList.h"

TvqFilterListImpl::TvqFilterListImpl(TvqFilterCriteriaItemList* AFilterList) : FFilterList(AFilterList) {}
bool TvqFilterListImpl::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IgaFilterList>(this, iid, obj) || TvqIntfWrapper::GetInterface(iid, obj);
}
bool TvqFilterListImpl::GetActive() { return false; }
void TvqFilterListImpl::SetActive(bool) {}
ComPtr<IgaFilterItem> TvqFilterListImpl::AddItem(TObject*, TvqFilterOperatorKind, const Variant&, const String&) {
  return nullptr;
}
void TvqFilterListImpl::BeginUpdate() {}
void TvqFilterListImpl::Clear() {}
void TvqFilterListImpl::EndUpdate() {}
Integer TvqFilterListImpl::GetCount() { return 0; }
TvqFilterBoolOperatorKind TvqFilterListImpl::GetBoolOperatorKind() { return TvqFilterBoolOperatorKind::fboAnd; }
ComPtr<IgaFilterList> TvqFilterListImpl::AddItemList(TvqFilterBoolOperatorKind) { return nullptr; }
void TvqFilterListImpl::Delete(Integer) {}
ComPtr<IgaFilterItem> TvqFilterListImpl::GetFilterItem() { return nullptr; }
ComPtr<IgaFilterItem> TvqFilterListImpl::GetItems(Integer) { return nullptr; }
void TvqFilterListImpl::LoadFromStream(TStream&) {}
void TvqFilterListImpl::ReadData(TStream&) {}
void TvqFilterListImpl::Refresh() {}
void TvqFilterListImpl::RegisterFilterEvent(TgaFilterEvent) {}
void TvqFilterListImpl::RemoveByItemLink(TObject*) {}
void TvqFilterListImpl::UnregisterFilterEvent(TgaFilterEvent) {}
void TvqFilterListImpl::SetBoolOperatorKind(TvqFilterBoolOperatorKind) {}
void TvqFilterListImpl::WriteData(TStream&) {}
