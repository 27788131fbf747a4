// The settlement journal: what the plug-in has done with the centre that
// the host does not hold yet. A settlement confirmed at the centre is
// entered (with the values to store and the bill) before it is stored; a
// reversal is entered before the centre is asked to cancel, and records
// the stages it reached ("centre cancelled", "bill reversed"). An entry
// goes when both sides agree; what stays is finished by the next ssInit
// (everything that needs only the host) or the next reversal of that
// settlement.
//
// The journal is PlugData/YBJournal.xml, rewritten whole and synced on
// every change, never edited in place. A journal that cannot be read is
// moved aside (YBJournal.xml.bad-<time>) and named in the error raised.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

KELO_EXCEPTION(EYBJournalError, Exception);

struct TYBJournalValue {
  String Name;
  Variant Value;  // text or number
};

struct TYBJournalEntry {
  // "settle" or "reback".
  String Kind;
  String SettleID;
  Integer BillID = 0;
  // The stored settlement's id; 0 until stored.
  Integer SSID = 0;
  // Reached stages, each word once: "stored", "linked", "centre cancelled",
  // "bill reversed", "store failed".
  std::vector<String> Stages;
  // A settlement: the 58 values to store. A reversal: xflh, centno,
  // zftype, grcode.
  std::vector<TYBJournalValue> Values;

  bool HasStage(const String& stage) const;
  void AddStage(const String& stage);
  String Value(const String& name) const;
};

class TYBJournal {
 public:
  static String FileName();
  // Every entry; raises EYBJournalError (after moving the file aside) for a
  // journal that cannot be read.
  static std::vector<TYBJournalEntry> Load();
  // Writes the entries whole (none: the file goes).
  static void Save(const std::vector<TYBJournalEntry>& entries);
  // Replaces the entry of that kind and settlement, or appends it.
  static void Put(const TYBJournalEntry& entry);
  static void Remove(const String& kind, const String& settleID);
  static bool Find(const String& kind, const String& settleID, TYBJournalEntry& entry);
};
