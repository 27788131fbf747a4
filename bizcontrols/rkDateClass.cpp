/*
 * Keeps date sections as three parallel string lists and finds the section that holds a given day.
 * The first look-up after a change runs Ordered, which tests the sections and, when they are
 * ascending and disjoint, builds flat copies and integer keys for a binary search; Add and Clear
 * mark that result as unknown again. The storage helper only forwards its calls to the host's
 * handlers, and the two day-text functions convert between texts and whole-day numbers.
 */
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
  FFirstKeys = {};
  FFirstDays = {};
  FLastDays = {};
  FCaptions = {};
}

void TDateSectionData::Add(const String& ACaption, const String& AStartDate, const String& AEndDate) {
  FStartList->Add(AStartDate);
  FEndList->Add(AEndDate);
  FCaption->Add(ACaption);
  FOrderedState = -1;
}

namespace {

// Bytes past the end count as zero: "2024-01-05" gives one word of "2024-01-" and one of "05" with
// six zero bytes.
uint64_t BigEndianWord(const String& s, size_t from) {
  uint64_t w = 0;
  for (size_t i = from; i < from + 8; ++i) w = (w << 8) | (i < s.size() ? uint8_t(s[i]) : 0u);
  return w;
}

}  // namespace

bool TDateSectionData::Ordered() const {
  if (FOrderedState < 0) {
    FFirstKeys.clear();
    FFirstDays.clear();
    FLastDays.clear();
    FCaptions.clear();
    for (Integer i = 0; i < Count(); ++i) {
      FFirstDays.push_back(FStartList->Get(i));
      FLastDays.push_back(FEndList->Get(i));
    }
    FOrderedState = 1;
    for (size_t i = 0; i < FFirstDays.size() && FOrderedState; ++i) {
      if (FFirstDays[i] > FLastDays[i]) FOrderedState = 0;
      // Neighbours may not share a day: a section ending 2024-01-31 must be followed by one
      // starting 2024-02-01 or later.
      if (i > 0 && !(FLastDays[i - 1] < FFirstDays[i])) FOrderedState = 0;
    }
    if (FOrderedState) {
      FFirstKeys.reserve(FFirstDays.size());
      for (const String& d : FFirstDays) FFirstKeys.push_back({BigEndianWord(d, 0), BigEndianWord(d, 8)});
      for (Integer i = 0; i < Count(); ++i) FCaptions.push_back(FCaption->Get(i));
    } else {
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
  // one that can hold it. Zero padding keeps the words' order the texts'
  // byte order; equal words leave the decision to the texts.
  const TDayKey key{BigEndianWord(ADate, 0), BigEndianWord(ADate, 8)};
  size_t lo = 0, n = FFirstKeys.size();
  while (n > 0) {
    const size_t half = n / 2, mid = lo + half;
    const TDayKey& k = FFirstKeys[mid];
    const bool notAfter = k.Hi != key.Hi   ? k.Hi < key.Hi
                          : k.Lo != key.Lo ? k.Lo < key.Lo
                                           : FFirstDays[mid] <= ADate;
    if (notAfter) {
      lo = mid + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  // lo is now the number of sections that start on or before the date. With starts 01-01, 02-01
  // and 03-01 the date 02-15 gives 2, so index 1 is tested against its last day; 0 means the date
  // lies before the first section or the list is empty.
  if (lo == 0) return -1;
  return ADate <= FLastDays[lo - 1] ? Integer(lo - 1) : -1;
}

String TDateSectionData::CaptionOf(const String& ADate) const {
  Integer i = IndexOf(ADate);
  if (i < 0) return String("不在日期段中");
  // IndexOf has already settled FOrderedState; FCaptions is filled only in the ordered case.
  return FOrderedState == 1 ? FCaptions[size_t(i)] : FCaption->Get(i);
}

void CloneDateSectionData(TDateSectionData* ASource, TDateSectionData* ADest) {
  if (!ADest) return;
  // ADest is emptied before ASource is read, so the two must be different objects.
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
  // Drops the time of day, so that results compare as whole days; on failure ADate keeps its old
  // value.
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
