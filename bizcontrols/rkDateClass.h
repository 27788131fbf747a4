// rkDateClass: named date sections (caption, first day, last day as
// "yyyy-mm-dd" texts) and the host's storage object of the user's date
// groups.
//
// Look-up by a date text compares bytes, which orders "yyyy-mm-dd" texts
// as dates. While the sections are in order and do not overlap (every
// built-in group, every saved user group) the look-up halves the list;
// otherwise it scans for the first section that holds the date. Both give
// the same answer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classes/StringList.h"
#include "platform/ui/Controls.h"

class TClientDataSet;
class TDataSet;

class TDateSectionData : public TComponent {
 public:
  explicit TDateSectionData(TComponent* AOwner = nullptr);

  void Clear();
  void Add(const String& ACaption, const String& AStartDate, const String& AEndDate);

  Integer Count() const { return FStartList->Count(); }
  String SectionStartDate(Integer i) const { return FStartList->Get(i); }
  String SectionEndDate(Integer i) const { return FEndList->Get(i); }
  String SectionCaption(Integer i) const { return FCaption->Get(i); }
  // The first section whose first day <= ADate <= its last day; -1.
  Integer IndexOf(const String& ADate) const;
  // That section's caption, or "不在日期段中".
  String CaptionOf(const String& ADate) const;
  // The linear look-up alone (what IndexOf answers for any list).
  Integer IndexOfByScan(const String& ADate) const;

  Integer ItemIndex = 0;

 private:
  bool Ordered() const;

  TOwned<TStringList> FStartList;
  TOwned<TStringList> FEndList;
  TOwned<TStringList> FCaption;
  mutable Integer FOrderedState = -1;  // -1 unknown, 0 no, 1 ordered and disjoint
  // While ordered: the first days' leading 16 bytes as two big-endian
  // words (a day text fits whole), so the halving compares integers and
  // reads a text only on a tie; and flat copies of the texts it may read.
  struct TDayKey {
    uint64_t Hi = 0, Lo = 0;
  };
  mutable std::vector<TDayKey> FFirstKeys;
  mutable std::vector<String> FFirstDays;
  mutable std::vector<String> FLastDays;
  mutable std::vector<String> FCaptions;
};

// ADest gets ASource's sections in order; a missing source empties ADest.
void CloneDateSectionData(TDateSectionData* ASource, TDateSectionData* ADest);

using TLoadDateSubsecEvent = Delegate<void(TDataSet* ADataSet)>;
using TSaveSubsectionEvent = Delegate<void(Integer nRec, const String& ACaption, const String& ASubsection)>;
using TOnDeleteDateSubsecEvent = Delegate<void(Integer nRec)>;

// The host's storage of user date groups: rows "caption", "nRec",
// "subsection" in FData. An unassigned handler makes its call do nothing;
// a handler's exception goes to the caller.
class TRKDateSubsecDBHelper : public TWinControl {
 public:
  explicit TRKDateSubsecDBHelper(TComponent* AOwner = nullptr);

  void LoadData();
  void SaveData(Integer nRec, const String& ACaption, const String& ASubsection);
  void DeleteOneRow(Integer nRec);

  TLoadDateSubsecEvent OnDataLoader() const { return FOnDataLoad; }
  void SetOnDataLoader(const TLoadDateSubsecEvent& v) { FOnDataLoad = v; }
  TSaveSubsectionEvent OnSaveData() const { return FOnDataSave; }
  void SetOnSaveData(const TSaveSubsectionEvent& v) { FOnDataSave = v; }
  TOnDeleteDateSubsecEvent OnDelete() const { return FOnDelete; }
  void SetOnDelete(const TOnDeleteDateSubsecEvent& v) { FOnDelete = v; }

  TClientDataSet* FData = nullptr;  // owned through the component list

 private:
  TLoadDateSubsecEvent FOnDataLoad;
  TSaveSubsectionEvent FOnDataSave;
  TOnDeleteDateSubsecEvent FOnDelete;
};

// Reads a day text in the short date order ("2024-1-5" too); False for a
// text that is no date.
bool TryDayText(const String& AText, Double& ADate);
// A day text of a date: "yyyy-mm-dd" whatever the process's formats.
String DayText(Double ADate);
