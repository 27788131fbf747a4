// RkClasss: the small containers of the business controls and the business
// grid: a string holder with replace operations, the comma-chained string
// list of column configuration strings, a list of variants, a name-to-variant
// table, captioned sections of integer keys and the owning pointer list
// under several of them.
//
// Relies on TStringList (case-insensitive look-ups of keys) and VariantOps
// (equality of variants). Index errors are the platform's list-index error.
#pragma once

#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/Variant.h"

class TReplacerList;

class TRkString : public TObject {
 public:
  const String& Value() const { return FValue; }
  void SetValue(const String& v) { FValue = v; }
  // Every occurrence of AFrom, left to right and without overlap, becomes
  // ATo; the replacement is not searched again. Byte-exact.
  void Replace(const String& AFrom, const String& ATo);
  // Sorts the list (longest search text first), then applies each pair in
  // turn to the result of the previous one.
  void Replace(TReplacerList& AList);

 private:
  String FValue;
};

struct TReplacer {
  String sFrom;
  String sTo;
};

class TReplacerList : public TObject {
 public:
  void Add(const String& AFrom, const String& ATo) { FList.push_back(TReplacer{AFrom, ATo}); }
  // Longest sFrom first; pairs of equal length in no defined order.
  void Sort();
  void Clear() { FList.clear(); }
  Integer Count() const { return Integer(FList.size()); }
  const std::vector<TReplacer>& list() const { return FList; }

 private:
  std::vector<TReplacer> FList;
};

class TChaiStrings : public TComponent {
 public:
  explicit TChaiStrings(TComponent* owner = nullptr);
  ~TChaiStrings() override;

  void Add(const String& s);
  bool Find(const String& s) const;
  // Removes the first item equal to s; the chain is rebuilt from the items
  // so that it keeps exactly one separator between neighbours.
  void Delete(const String& s);
  Integer Count() const { return FStrings->Count(); }
  String Strings(Integer index) const { return FStrings->Get(index); }
  String operator[](Integer index) const { return Strings(index); }
  const String& ChaiStrings() const { return FChaiStrings; }
  void SetChaiStrings(const String& value);
  const String& DevideStr() const { return FDevideStr; }
  void SetDevideStr(const String& value) { FDevideStr = value; }

 private:
  TOwned<TStringList> FStrings;
  String FChaiStrings;
  String FDevideStr = ",";
};

enum class TListType : uint8_t { ltObject = 0, ltVariant = 1, ltUnKnow = 2 };

struct THashValue {
  Variant Data;
};

// A pointer list that owns its items; how it releases them depends on the
// list type fixed at construction (THashValue records for ltVariant,
// framework objects for ltObject and ltUnKnow).
class TRkHashList : public TList {
 public:
  explicit TRkHashList(TListType listType) : FListType(listType) {}
  ~TRkHashList() override;
  TListType ListType() const { return FListType; }

 private:
  TListType FListType;
};

class TEnumClass : public TObject {
 public:
  TEnumClass() : FValues(MakeOwned<TRkHashList>(TListType::ltVariant)) {}
  bool Add(const Variant& value);
  // True when an item equals the value by variant equality (values that
  // cannot be compared with it count as different).
  bool Contain(const Variant& value) const;

 private:
  TOwned<TRkHashList> FValues;
};

class THashtable : public TObject {
 public:
  THashtable();
  ~THashtable() override;
  // An existing key is removed first, so a re-added key moves to the end.
  bool Add(const String& key, const Variant& value);
  bool Contain(const String& key) const { return FKeys->IndexOf(key) >= 0; }
  bool Remove(const String& key);
  // Raises the list-index error for a key that is not there.
  Variant GetItems(const String& key) const;
  Variant Items(const String& key) const { return GetItems(key); }
  Integer Count() const { return FKeys->Count(); }
  Integer GetCount() const { return Count(); }
  String Key(Integer index) const { return FKeys->Get(index); }
  String Keys(Integer index) const { return Key(index); }
  Variant Value(Integer index) const;
  Variant Values(Integer index) const { return Value(index); }

 private:
  TOwned<TStringList> FKeys;
  TOwned<TRkHashList> FValues;
};

struct TIntSectionRecord {
  String Caption;
  std::vector<Integer> Values;
  Integer Length = 0;  // the number of keys used
};

class TIntSectionData : public TObject {
 public:
  void Add(const String& caption);
  void Add(Integer section, Integer key);
  void Clear();
  Integer IndexOf(Integer key) const;
  String CaptionOf(Integer key) const;
  String GetCaptionOf(Integer key) const { return CaptionOf(key); }
  String SectionCaption(Integer index) const;
  String GetSectionCaption(Integer index) const { return SectionCaption(index); }
  TIntSectionRecord Data(Integer index) const;
  Integer Count() const { return FCount; }

 private:
  const TIntSectionRecord& Section(Integer index) const;
  std::vector<TIntSectionRecord> FData = std::vector<TIntSectionRecord>(10);
  Integer FCount = 0;
};

void CloneIntSectionData(const TIntSectionData& source, TIntSectionData& target);
