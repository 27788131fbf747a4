// uvqHotKeys: the registry that maps key strokes to command numbers. The
// data-bound grid registers its commands with readable key texts such as
// "ctrl + alt + G" and asks, on every key press, which command the key and
// shift state stand for.
//
// A key text is split by the string list's delimited-text rules with "+"
// as the delimiter (blanks around the parts separate too, a part may be
// quoted). "ctrl", "alt" and "shift" (any case) make the shift state;
// exactly one other part must remain, one character long, whose upper-case
// code is the key. A text that breaks these rules is ignored.
//
// Guarantees: one stroke belongs to at most one command (registering it
// again moves it), a command left without strokes is dropped, and matching
// compares the whole shift state.
#pragma once

#include "foundation/ugdClasses.h"
#include "platform/ui/Controls.h"

// The data-bound grid's command numbers.
enum TgaGridHotKey : Integer { ghDelete = 0, ghGoto = 1, ghLocate = 2, ghFilter = 3 };

class TvqKey : public TObject {
 public:
  Word Key() const { return FKey; }
  void SetKey(Word v) { FKey = v; }
  const String& KeyStr() const { return FKeyStr; }
  TShiftState Shift() const { return FShift; }
  void SetShift(TShiftState v) { FShift = v; }

 private:
  Word FKey = 0;
  String FKeyStr;
  TShiftState FShift;
  friend class TvqHotKey;
};

class TvqHotKey : public TObject {
 public:
  explicit TvqHotKey(Integer keyId) : FKeyId(keyId) {}
  ~TvqHotKey() override;

  Integer KeyId() const { return FKeyId; }
  TvqKey* AddKey(const String& text, Word key, TShiftState shift);
  void Clear();
  // Frees every stroke with exactly this key and shift state.
  void ClearKey(Word key, TShiftState shift);
  bool IsBindKey(Word key, TShiftState shift) const;
  Integer Count() const { return FKeys.Count(); }
  TvqKey* Items(Integer index) const { return static_cast<TvqKey*>(FKeys.Items(index)); }

 private:
  Integer FKeyId;
  TgdList FKeys;  // of TvqKey, owned
};

class TvqHotKeys : public TObject {
 public:
  TvqHotKeys() = default;
  ~TvqHotKeys() override;

  void Clear();
  void Register(Integer keyId, const String& text);
  // The command of the stroke, searching from the last registered; -1 when
  // none has it.
  Integer ParseHotKey(Word key, TShiftState shift) const;
  Integer Count() const { return FHotKeys.Count(); }
  TvqHotKey* Items(Integer index) const { return GetItems(index); }

 protected:
  // The shift state is set even when the text is not valid.
  static bool ParseKey(const String& text, Word& key, TShiftState& shift);
  // Removes the modifier parts, last to first, and answers their state.
  static TShiftState ParseShift(TStrings& parts);
  Integer Indexof(Integer keyId) const;
  void ClearKey(Word key, TShiftState shift);
  TvqHotKey* GetItems(Integer index) const { return static_cast<TvqHotKey*>(FHotKeys.Items(index)); }

 private:
  TgdList FHotKeys;  // of TvqHotKey, owned
};
