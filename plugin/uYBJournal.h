// The settlement journal: what the plug-in has done with the centre that
// the host does not hold yet. A settlement is entered (with the values to
// store and the bill) before the centre is asked to confirm it; a reversal
// is entered before the centre is asked to cancel; each records the
// stages it reached. An entry goes when both sides agree; what stays is
// finished by the next ssInit or pre-settlement, or the next reversal of
// that settlement, which ask the centre what it holds when an answer was
// lost.
//
// The journal is PlugData/YBJournal.xml, rewritten whole and synced on
// every change, never edited in place. A journal that cannot be read is
// moved aside (YBJournal.xml.bad-<time>[-n]) and named in the error raised.
//
// Numbers are written in the shortest form that reads back to the same
// double, and read only when a double holds them (finite, correctly
// rounded): whatever loads saves and loads again to the same entries. A
// number a double cannot hold (1e400, "INF", a hand-edited value) does not
// set the journal aside, which would lose entries whose outcome at the
// centre is unknown: it stays in its entry word for word, the entry says
// so (Damaged), and nothing is stored from that entry until the number is
// corrected. A number that cannot be written is refused by Save.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

KELO_EXCEPTION(EYBJournalError, Exception);

struct TYBJournalValue {
  String Name;
  Variant Value;  // text or number
  // A number the journal held that a double cannot: Value stays empty and
  // RefusedText keeps the text as read, written back as it was.
  bool Refused = false;
  String RefusedText{};
};

struct TYBJournalEntry {
  // "settle" or "reback".
  String Kind;
  String SettleID;
  Integer BillID = 0;
  // The sale's bill number as the host gave it (a sale not yet saved has
  // its number but no id); empty in journals of earlier versions.
  String BillCode;
  // The stored settlement's id; 0 until stored.
  Integer SSID = 0;
  // Reached stages, each once: "confirming", "confirmed", "confirm
  // unknown", "cancelling", "cancel unknown", "centre cancelled", "stored",
  // "linked", "store failed", "bill reversed".
  std::vector<String> Stages;
  // A settlement: the 58 values to store. A reversal: xflh, centno,
  // zftype, grcode.
  std::vector<TYBJournalValue> Values;

  bool HasStage(const String& stage) const;
  void AddStage(const String& stage);
  void DropStage(const String& stage);
  String Value(const String& name) const;
  // Whether a value holds a number that could not be read, and which
  // ("@ykb001=1e400", joined with "、").
  bool Damaged() const;
  String DamagedValues() const;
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
