// TStrings and TStringList: lines with attached objects, name=value access,
// Text with CR LF breaks, files, sorting.
//
// Reproduced: the original's rules for Text (every line followed by CR LF;
// reading splits on CR LF, LF or CR and a final break adds no empty line),
// Names/Values (the name is the text before the first "="; lookups ignore
// case), CommaText/DelimitedText quoting, Sorted lists with Duplicates,
// Find, OnChange under BeginUpdate/EndUpdate. Comparisons go through the
// one collation module (case-insensitive unless CaseSensitive).
#pragma once

#include <vector>

#include "platform/classes/Classes.h"

enum class TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
 public:
  virtual Integer Count() const = 0;
  virtual String Get(Integer index) const = 0;
  virtual void Put(Integer index, const String& s) = 0;
  virtual TObject* GetObject(Integer index) const = 0;
  virtual void PutObject(Integer index, TObject* obj) = 0;
  virtual void Insert(Integer index, const String& s) = 0;
  virtual void Delete(Integer index) = 0;
  virtual void Clear() = 0;
  virtual Integer Add(const String& s);
  Integer AddObject(const String& s, TObject* obj);
  virtual Integer IndexOf(const String& s) const;
  Integer IndexOfObject(const TObject* obj) const;
  void Move(Integer from, Integer to);
  virtual void Exchange(Integer a, Integer b);
  void AddStrings(const TStrings& other);
  void Assign(TPersistent* source) override;

  String operator[](Integer index) const { return Get(index); }
  String Strings(Integer index) const { return Get(index); }
  void SetStrings(Integer index, const String& s) { Put(index, s); }

  virtual String Text() const;
  virtual void SetText(std::string_view text);
  String CommaText() const;
  void SetCommaText(std::string_view text);
  String DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  char Delimiter = ',';
  char QuoteChar = '"';

  // name=value lines
  String Names(Integer index) const;
  String ValueFromIndex(Integer index) const;
  Integer IndexOfName(std::string_view name) const;
  String Values(std::string_view name) const;
  // Sets the value of name; an empty value deletes the line.
  void SetValues(std::string_view name, const String& value);

  void LoadFromFile(std::string_view fileName);
  void SaveToFile(std::string_view fileName) const;

  void BeginUpdate();
  void EndUpdate();
  Integer UpdateCount() const { return FUpdateCount; }

 protected:
  virtual void SetUpdateState(bool /*updating*/) {}
  virtual int CompareStrings(const String& a, const String& b) const;

 private:
  Integer FUpdateCount = 0;
};

class TStringList : public TStrings {
 public:
  ~TStringList() override;

  Integer Count() const override { return Integer(FList.size()); }
  String Get(Integer index) const override;
  void Put(Integer index, const String& s) override;
  TObject* GetObject(Integer index) const override;
  void PutObject(Integer index, TObject* obj) override;
  Integer Add(const String& s) override;
  void Insert(Integer index, const String& s) override;
  void Delete(Integer index) override;
  void Clear() override;
  void Exchange(Integer a, Integer b) override;
  Integer IndexOf(const String& s) const override;
  void SetText(std::string_view text) override;

  // Binary search of a sorted list: true when found; index is the place.
  bool Find(const String& s, Integer& index) const;
  void Sort();
  void CustomSort(int (*compare)(TStringList* list, Integer a, Integer b));

  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  TDuplicates Duplicates = TDuplicates::dupIgnore;
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);
  // The list frees its objects when it is freed, cleared or a line deleted.
  bool OwnsObjects = false;

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool updating) override;
  int CompareStrings(const String& a, const String& b) const override;
  virtual void Changed();
  virtual void Changing();

 private:
  struct TStringItem {
    String FString;
    TObject* FObject = nullptr;
  };
  [[noreturn]] void Error(const char* fmt, Integer index) const;
  void InsertItem(Integer index, const String& s, TObject* obj);
  void CheckIndex(Integer index) const;

  std::vector<TStringItem> FList;
  bool FSorted = false;
  bool FCaseSensitive = false;
};
