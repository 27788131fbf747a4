// uvqHotKeys: key texts parsed with the string list's delimited-text rules;
// the registry keeps each stroke with one command only.
#include "grids/uvqHotKeys.h"

TvqHotKey::~TvqHotKey() { Clear(); }

// The new key belongs to this object, which frees it in Clear or ClearKey. Duplicates aren't
// checked here; Register removes them first.
TvqKey* TvqHotKey::AddKey(const String& text, Word key, TShiftState shift) {
  TvqKey* k = Create<TvqKey>();
  k->FKeyStr = text;
  k->FKey = key;
  k->SetShift(shift);
  FKeys.Add(k);
  return k;
}

void TvqHotKey::Clear() {
  for (Integer i = FKeys.Count() - 1; i >= 0; --i) {
    FreeObject(Items(i));
    FKeys.Delete(i);
  }
}

// Runs backwards so that a deletion doesn't shift entries still to be visited. The shift state
// must match exactly: clearing Ctrl+A leaves Ctrl+Shift+A.
void TvqHotKey::ClearKey(Word key, TShiftState shift) {
  for (Integer i = FKeys.Count() - 1; i >= 0; --i) {
    TvqKey* k = Items(i);
    if (k->Key() != key || !(k->Shift() == shift)) continue;
    FKeys.Delete(i);
    FreeObject(k);
  }
}

bool TvqHotKey::IsBindKey(Word key, TShiftState shift) const {
  for (Integer i = 0; i < FKeys.Count(); ++i)
    if (Items(i)->Key() == key && Items(i)->Shift() == shift) return true;
  return false;
}

TvqHotKeys::~TvqHotKeys() { Clear(); }

// Freeing a command also frees its strokes through its destructor.
void TvqHotKeys::Clear() {
  for (Integer i = FHotKeys.Count() - 1; i >= 0; --i) {
    FreeObject(GetItems(i));
    FHotKeys.Delete(i);
  }
}

// Takes the modifier words out of parts, in any letter case, and leaves the rest for ParseKey.
TShiftState TvqHotKeys::ParseShift(TStrings& parts) {
  TShiftState shift;
  for (Integer i = parts.Count() - 1; i >= 0; --i) {
    String part = Trim(parts[i]);
    if (SameText(part, "ctrl"))
      shift.Include(TShiftStateItem::ssCtrl);
    else if (SameText(part, "alt"))
      shift.Include(TShiftStateItem::ssAlt);
    else if (SameText(part, "shift"))
      shift.Include(TShiftStateItem::ssShift);
    else
      continue;
    parts.Delete(i);
  }
  return shift;
}

// "Ctrl+Shift+a" gives key 65 ('A') with ssCtrl and ssShift. "Ctrl+F5" fails because "F5" has two
// characters, and "Ctrl" alone because no part is left. On failure key is unchanged, but shift has
// already been set.
bool TvqHotKeys::ParseKey(const String& text, Word& key, TShiftState& shift) {
  TOwned<TStringList> parts = MakeOwned<TStringList>();
  parts->Delimiter = '+';
  parts->SetDelimitedText(text);
  shift = ParseShift(*parts);
  if (parts->Count() != 1) return false;
  String k = UpperCase(Trim(parts->Get(0)));
  if (k.size() != 1) return false;
  key = Word(uint8_t(k[0]));
  return true;
}

Integer TvqHotKeys::Indexof(Integer keyId) const {
  for (Integer i = FHotKeys.Count() - 1; i >= 0; --i)
    if (GetItems(i)->KeyId() == keyId) return i;
  return -1;
}

// A command left without strokes is removed altogether.
void TvqHotKeys::ClearKey(Word key, TShiftState shift) {
  for (Integer i = FHotKeys.Count() - 1; i >= 0; --i) {
    TvqHotKey* hk = GetItems(i);
    hk->ClearKey(key, shift);
    if (hk->Count() > 0) continue;
    FHotKeys.Delete(i);
    FreeObject(hk);
  }
}

void TvqHotKeys::Register(Integer keyId, const String& text) {
  Word key = 0;
  TShiftState shift;
  if (!ParseKey(text, key, shift)) return;
  // Must come before Indexof, since it can delete commands and shift indexes. If Ctrl+C was
  // command 1's only stroke, registering it for command 2 removes command 1. Text that doesn't
  // parse changes nothing.
  ClearKey(key, shift);
  Integer i = Indexof(keyId);
  TvqHotKey* hk;
  if (i >= 0) {
    hk = GetItems(i);
  } else {
    hk = Create<TvqHotKey>(keyId);
    FHotKeys.Add(hk);
  }
  hk->AddKey(text, key, shift);
}

// Returns -1 when no command has the stroke. Letters must come as upper-case codes, as ParseKey
// stores them.
Integer TvqHotKeys::ParseHotKey(Word key, TShiftState shift) const {
  for (Integer i = FHotKeys.Count() - 1; i >= 0; --i)
    if (GetItems(i)->IsBindKey(key, shift)) return GetItems(i)->KeyId();
  return -1;
}
