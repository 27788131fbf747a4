// RkClasss: the containers declared in RkClasss.h.
#include "foundation/RkClasss.h"

#include <algorithm>

#include "platform/rtl/Format.h"
#include "platform/rtl/VariantOps.h"

namespace {
// Being noreturn, it lets callers use the index straight after their check. A missing key arrives
// here as -1 and gives "List index out of bounds (-1)".
[[noreturn]] void ListIndexError(Integer index) {
  throw EListError(Format("List index out of bounds (%d)", {index}));
}
}  // namespace

void TRkString::Replace(const String& AFrom, const String& ATo) {
  // An empty search text matches at every position without moving on, so the loop below would not
  // end.
  if (AFrom.empty()) return;
  String out;
  size_t at = 0;
  // Searching resumes after the match and reads only the old value, so inserted text is not
  // matched again. Replacing "aa" by "b" in "aaa" finds position 0, goes on at 2 and gives "ba".
  for (size_t hit = FValue.find(AFrom); hit != String::npos; hit = FValue.find(AFrom, at)) {
    out.append(FValue, at, hit - at);
    out += ATo;
    at = hit + AFrom.size();
  }
  out.append(FValue, at, String::npos);
  FValue = std::move(out);
}

void TRkString::Replace(TReplacerList& AList) {
  // This reorders the caller's list. Longest first matters for overlapping texts: were "ab"
  // replaced before "abc", the longer one would no longer be found.
  AList.Sort();
  for (const TReplacer& r : AList.list()) Replace(r.sFrom, r.sTo);
}

void TReplacerList::Sort() {
  std::stable_sort(FList.begin(), FList.end(),
                   [](const TReplacer& a, const TReplacer& b) { return a.sFrom.size() > b.sFrom.size(); });
}

// ---- TChaiStrings -------------------------------------------------------------

TChaiStrings::TChaiStrings(TComponent* owner) : TComponent(owner), FStrings(MakeOwned<TStringList>()) {}

TChaiStrings::~TChaiStrings() = default;

// The chain and the item list are two views of the same items, so both are extended together.
void TChaiStrings::Add(const String& s) {
  FChaiStrings = FChaiStrings.empty() ? s : FChaiStrings + FDevideStr + s;
  FStrings->Add(s);
}

void TChaiStrings::SetChaiStrings(const String& value) {
  FChaiStrings = value;
  FStrings->Clear();
  // An empty separator would be found at every position without moving on, so the whole value
  // becomes one item.
  if (FDevideStr.empty()) {
    if (!value.empty()) FStrings->Add(value);
    return;
  }
  size_t at = 0;
  for (size_t sep = value.find(FDevideStr); sep != String::npos; sep = value.find(FDevideStr, at)) {
    FStrings->Add(value.substr(at, sep - at));
    at = sep + FDevideStr.size();
  }
  // Text after the last separator is the final item. "a,,b" gives three items with an empty one in
  // the middle, while "a,b," gives two.
  if (at < value.size()) FStrings->Add(value.substr(at));
}

bool TChaiStrings::Find(const String& s) const {
  // The comparison is exact, so letter case counts here, unlike the key lookups of THashtable.
  for (Integer i = 0; i < FStrings->Count(); ++i)
    if (FStrings->Get(i) == s) return true;
  return false;
}

void TChaiStrings::Delete(const String& s) {
  if (!Find(s)) return;
  for (Integer i = 0; i < FStrings->Count(); ++i) {
    if (FStrings->Get(i) != s) continue;
    FStrings->Delete(i);
    break;
  }
  // Cutting the text out of the chain in place can leave a separator at its
  // start (first item) or match inside a longer item; joining the items
  // keeps the chain and the items in step.
  String chain;
  for (Integer i = 0; i < FStrings->Count(); ++i) chain += (i ? FDevideStr : String()) + FStrings->Get(i);
  FChaiStrings = chain;
}

// ---- TRkHashList, TEnumClass, THashtable ----------------------------------------

TRkHashList::~TRkHashList() {
  // The list stores bare pointers, so the list type decides the cast: THashValue is no TObject and
  // needs a plain delete.
  for (Integer i = Count() - 1; i >= 0; --i) {
    void* item = Get(i);
    if (!item) continue;
    if (FListType == TListType::ltVariant) {
      delete static_cast<THashValue*>(item);
    } else {
      try {
        static_cast<TObject*>(item)->Free();
      } catch (...) {
        // A failing destructor of one item must not keep the others alive.
      }
    }
    Put(i, nullptr);
  }
}

bool TEnumClass::Add(const Variant& value) {
  FValues->Add(new THashValue{value});
  return true;
}

bool TEnumClass::Contain(const Variant& value) const {
  for (Integer i = 0; i < FValues->Count(); ++i) {
    try {
      // Values that cannot be compared raise an error; catching it per item lets the search go on
      // to the next one.
      if (VarSameValue(static_cast<THashValue*>(FValues->Get(i))->Data, value)) return true;
    } catch (const EVariantError&) {
    }
  }
  return false;
}

THashtable::THashtable() : FKeys(MakeOwned<TStringList>()), FValues(MakeOwned<TRkHashList>(TListType::ltVariant)) {}

THashtable::~THashtable() = default;

bool THashtable::Add(const String& key, const Variant& value) {
  // Removing first keeps keys unique, and both lists grow together so that an index means the same
  // entry in each.
  Remove(key);
  FKeys->Add(key);
  FValues->Add(new THashValue{value});
  return true;
}

bool THashtable::Remove(const String& key) {
  Integer i = FKeys->IndexOf(key);
  if (i < 0) return false;
  // Taking out a slot does not free its record, so the record is deleted first. Both lists then
  // drop the same index.
  delete static_cast<THashValue*>(FValues->Get(i));
  FValues->Delete(i);
  FKeys->Delete(i);
  return true;
}

Variant THashtable::GetItems(const String& key) const {
  Integer i = FKeys->IndexOf(key);
  if (i < 0) ListIndexError(i);
  return static_cast<THashValue*>(FValues->Get(i))->Data;
}

Variant THashtable::Value(Integer index) const { return static_cast<THashValue*>(FValues->Get(index))->Data; }

// ---- TIntSectionData ----------------------------------------------------------------

void TIntSectionData::Add(const String& caption) {
  // Storage grows ten slots at a time, and FCount marks how many are in use.
  if (FCount >= Integer(FData.size())) FData.resize(FData.size() + 10);
  TIntSectionRecord& r = FData[size_t(FCount++)];
  r = TIntSectionRecord{};
  r.Caption = caption;
}

void TIntSectionData::Add(Integer section, Integer key) {
  // An unknown section is ignored without an error. A key is kept once per section but may stand
  // in several, and IndexOf then returns the first.
  if (section < 0 || section >= FCount) return;
  TIntSectionRecord& r = FData[size_t(section)];
  for (Integer i = 0; i < r.Length; ++i)
    if (r.Values[size_t(i)] == key) return;
  r.Values.push_back(key);
  r.Length = Integer(r.Values.size());
}

void TIntSectionData::Clear() {
  FData.assign(10, TIntSectionRecord{});
  FCount = 0;
}

Integer TIntSectionData::IndexOf(Integer key) const {
  for (Integer s = 0; s < FCount; ++s) {
    const TIntSectionRecord& r = FData[size_t(s)];
    for (Integer i = 0; i < r.Length; ++i)
      if (r.Values[size_t(i)] == key) return s;
  }
  return -1;
}

String TIntSectionData::CaptionOf(Integer key) const {
  Integer s = IndexOf(key);
  return s < 0 ? String() : FData[size_t(s)].Caption;
}

const TIntSectionRecord& TIntSectionData::Section(Integer index) const {
  // The check is against the used count, not the storage: with 3 sections, index 3 raises an error
  // although a spare slot exists.
  if (index < 0 || index >= FCount) ListIndexError(index);
  return FData[size_t(index)];
}

String TIntSectionData::SectionCaption(Integer index) const { return Section(index).Caption; }

TIntSectionRecord TIntSectionData::Data(Integer index) const { return Section(index); }

void CloneIntSectionData(const TIntSectionData& source, TIntSectionData& target) {
  // Clearing the target would otherwise empty the source before it is read.
  if (&source == &target) return;
  target.Clear();
  for (Integer s = 0; s < source.Count(); ++s) {
    TIntSectionRecord r = source.Data(s);
    // The target starts empty, so the section added here gets index s, which the keys below rely
    // on.
    target.Add(r.Caption);
    for (Integer i = 0; i < r.Length; ++i) target.Add(s, r.Values[size_t(i)]);
  }
}
