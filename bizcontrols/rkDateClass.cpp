#include "bizcontrols/rkDateClass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/db/ClientDataSet.h"
#include "platform/rtl/DateUtils.h"

TDateSectionData::TDateSectionData(TComponent* AOwner)
    : TComponent(AOwner),
      FStartList(MakeOwned<TStringList>()),
      FEndList(MakeOwned<TStringList>()),
      FCaption(MakeOwned<TStringList>()) {}

void TDateSectionData::Clear() {
  FStartList->Clear();
  FEndList->Clear();
  FCaption->Clear();
  FOrderedState = -1;
  FFirstDays = {};
  FLastDays = {};
}

void TDateSectionData::Add(const String& ACaption, const String& AStartDate, const String& AEndDate) {
  FStartList->Add(AStartDate);
  FEndList->Add(AEndDate);
  FCaption->Add(ACaption);
  FOrderedState = -1;
}

bool TDateSectionData::Ordered() const {
  if (FOrderedState < 0) {
    FFirstDays.clear();
    FLastDays.clear();
    FFirstDays.reserve(size_t(Count()));
    FLastDays.reserve(size_t(Count()));
    for (Integer i = 0; i < Count(); ++i) {
      FFirstDays.push_back(FStartList->Get(i));
      FLastDays.push_back(FEndList->Get(i));
    }
    FOrderedState = 1;
    for (size_t i = 0; i < FFirstDays.size() && FOrderedState; ++i) {
      if (FFirstDays[i] > FLastDays[i]) FOrderedState = 0;
      if (i > 0 && !(FLastDays[i - 1] < FFirstDays[i])) FOrderedState = 0;
    }
    if (!FOrderedState) {
      FFirstDays = {};
      FLastDays = {};
    }
  }
  return FOrderedState == 1;
}

Integer TDateSectionData::IndexOfByScan(const String& ADate) const {
  for (Integer i = 0; i < Count(); ++i)
    if (FStartList->Get(i) <= ADate && ADate <= FEndList->Get(i)) return i;
  return -1;
}

Integer TDateSectionData::IndexOf(const String& ADate) const {
  if (!Ordered()) return IndexOfByScan(ADate);
  // The last section whose first day is not after the date is the only
  // one that can hold it.
  const auto after = std::upper_bound(FFirstDays.begin(), FFirstDays.end(), ADate,
                                      [](const String& d, const String& first) { return d < first; });
  if (after == FFirstDays.begin()) return -1;
  const size_t found = size_t(after - FFirstDays.begin()) - 1;
  return ADate <= FLastDays[found] ? Integer(found) : -1;
}

String TDateSectionData::CaptionOf(const String& ADate) const {
  Integer i = IndexOf(ADate);
  return i < 0 ? String("不在日期段中") : FCaption->Get(i);
}

void CloneDateSectionData(TDateSectionData* ASource, TDateSectionData* ADest) {
  if (!ADest) return;
  ADest->Clear();
  if (!ASource) return;
  for (Integer i = 0; i < ASource->Count(); ++i)
    ADest->Add(ASource->SectionCaption(i), ASource->SectionStartDate(i), ASource->SectionEndDate(i));
}

TRKDateSubsecDBHelper::TRKDateSubsecDBHelper(TComponent* AOwner)
    : TWinControl(AOwner), FData(Create<TClientDataSet>(this)) {}

void TRKDateSubsecDBHelper::LoadData() {
  if (FOnDataLoad) FOnDataLoad(FData);
}

void TRKDateSubsecDBHelper::SaveData(Integer nRec, const String& ACaption, const String& ASubsection) {
  if (FOnDataSave) FOnDataSave(nRec, ACaption, ASubsection);
}

void TRKDateSubsecDBHelper::DeleteOneRow(Integer nRec) {
  if (FOnDelete) FOnDelete(nRec);
}

bool TryDayText(const String& AText, Double& ADate) {
  TDateTime d = 0;
  if (!TryStrToDate(AText, d)) return false;
  ADate = std::floor(d);
  return true;
}

String DayText(Double ADate) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(ADate, y, m, d);
  char buf[32];
  snprintf(buf, sizeof buf, "%04u-%02u-%02u", unsigned(y), unsigned(m), unsigned(d));
  return buf;
}
