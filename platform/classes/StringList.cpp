/*
 * Holds lines with attached objects and turns them into plain text, quoted delimited text,
 * name=value pairs and files, and back. The base class does all this through virtual calls such as
 * Get, Put, Insert and Delete, while TStringList stores the lines in a vector. Each TStringList
 * edit ends in Changed, which raises OnChange only while no update is open, so a batch reports
 * once at its outermost EndUpdate. A sorted list is searched by halving, which works only while
 * its order agrees with CompareStrings.
 */
#include "platform/classes/StringList.h"

#include "platform/os/Files.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Format.h"

// ---- TStrings ---------------------------------------------------------------

Integer TStrings::Add(const String& s) {
  Integer i = Count();
  Insert(i, s);
  return i;
}

// The object goes to the index Add returns, as a sorted list picks the place itself. When Add
// ignores a duplicate, that is the existing line, and its object is replaced.
Integer TStrings::AddObject(const String& s, TObject* obj) {
  Integer i = Add(s);
  PutObject(i, obj);
  return i;
}

int TStrings::CompareStrings(const String& a, const String& b) const { return AnsiCompareText(a, b); }

Integer TStrings::IndexOf(const String& s) const {
  for (Integer i = 0; i < Count(); ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

Integer TStrings::IndexOfObject(const TObject* obj) const {
  for (Integer i = 0; i < Count(); ++i)
    if (GetObject(i) == obj) return i;
  return -1;
}

// The target index counts after the removal, so it is the line's final place: moving 0 to 2 in A,
// B, C, D gives B, C, A, D.
void TStrings::Move(Integer from, Integer to) {
  if (from == to) return;
  BeginUpdate();
  String s = Get(from);
  TObject* o = GetObject(from);
  Delete(from);
  Insert(to, s);
  PutObject(to, o);
  EndUpdate();
}

void TStrings::Exchange(Integer a, Integer b) {
  BeginUpdate();
  String sa = Get(a);
  TObject* oa = GetObject(a);
  Put(a, Get(b));
  PutObject(a, GetObject(b));
  Put(b, sa);
  PutObject(b, oa);
  EndUpdate();
}

void TStrings::AddStrings(const TStrings& other) {
  BeginUpdate();
  for (Integer i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.GetObject(i));
  EndUpdate();
}

void TStrings::Assign(TPersistent* source) {
  if (auto* src = dynamic_cast<TStrings*>(source)) {
    BeginUpdate();
    Clear();
    AddStrings(*src);
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

String TStrings::Text() const {
  String r;
  for (Integer i = 0; i < Count(); ++i) r += Get(i) + "\r\n";
  return r;
}

// CR is tested before LF, so a CR LF pair passes both tests as one break. "a\r\n\nb" gives "a", an
// empty line and "b".
void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  Clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    Add(String(text.substr(i, j - i)));
    if (j < text.size() && text[j] == '\r') ++j;
    if (j < text.size() && text[j] == '\n') ++j;
    i = j;
  }
  EndUpdate();
}

String TStrings::DelimitedText() const {
  String r;
  for (Integer i = 0; i < Count(); ++i) {
    String s = Get(i);
    // A lone empty line must be quoted, or its text would be empty, just like that of a list with
    // no lines.
    bool quote = s.empty() && Count() == 1;
    for (char c : s)
      if (static_cast<unsigned char>(c) <= ' ' || c == QuoteChar || c == Delimiter) quote = true;
    if (quote) {
      String q(1, QuoteChar);
      for (char c : s) {
        q += c;
        // Doubling the quote inside an item lets SetDelimitedText tell it from the closing one:
        // a"b is written as "a""b".
        if (c == QuoteChar) q += c;
      }
      q += QuoteChar;
      s = q;
    }
    if (i) r += Delimiter;
    r += s;
  }
  return r;
}

// Blanks outside quotes separate items just as the delimiter does, so "a b" gives two items. Each
// turn starts on a non-blank character, which is a quote, part of an item or the delimiter, so the
// scan moves on every time. A quote that is never closed takes the rest of the text.
void TStrings::SetDelimitedText(std::string_view text) {
  BeginUpdate();
  Clear();
  size_t i = 0, n = text.size();
  auto skipBlanks = [&] {
    while (i < n && static_cast<unsigned char>(text[i]) > 0 && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  };
  skipBlanks();
  while (i < n) {
    String item;
    if (text[i] == QuoteChar) {
      ++i;
      while (i < n) {
        if (text[i] == QuoteChar) {
          if (i + 1 < n && text[i + 1] == QuoteChar) {
            item += QuoteChar;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      // A NUL is neither a blank nor a delimiter: it belongs to the item,
      // or the scan would stand still on it.
      auto itemChar = [&](char c) { return (c == '\0' || static_cast<unsigned char>(c) > ' ') && c != Delimiter; };
      while (i < n && itemChar(text[i])) item += text[i++];
    }
    Add(item);
    skipBlanks();
    if (i < n && text[i] == Delimiter) {
      ++i;
      skipBlanks();
      if (i >= n) Add(String());  // a trailing delimiter ends with an empty item
    }
  }
  EndUpdate();
}

// DelimitedText reads its characters from the members, so they are swapped for the call and then
// put back. The list is thus written to for a moment although the method is const.
String TStrings::CommaText() const {
  TStrings* self = const_cast<TStrings*>(this);
  char d = self->Delimiter, q = self->QuoteChar;
  self->Delimiter = ',';
  self->QuoteChar = '"';
  String r = DelimitedText();
  self->Delimiter = d;
  self->QuoteChar = q;
  return r;
}

void TStrings::SetCommaText(std::string_view text) {
  char d = Delimiter, q = QuoteChar;
  Delimiter = ',';
  QuoteChar = '"';
  SetDelimitedText(text);
  Delimiter = d;
  QuoteChar = q;
}

String TStrings::Names(Integer index) const {
  String s = Get(index);
  size_t p = s.find('=');
  return p == String::npos ? String() : s.substr(0, p);
}

String TStrings::ValueFromIndex(Integer index) const {
  // Values passes the result of IndexOfName straight in, so -1 for an unknown name must give an
  // empty value here instead of an index error.
  if (index < 0) return String();
  String s = Get(index);
  size_t p = s.find('=');
  return p == String::npos ? String() : s.substr(p + 1);
}

Integer TStrings::IndexOfName(std::string_view name) const {
  for (Integer i = 0; i < Count(); ++i) {
    String s = Get(i);
    size_t p = s.find('=');
    if (p != String::npos && CompareStrings(s.substr(0, p), String(name)) == 0) return i;
  }
  return -1;
}

String TStrings::Values(std::string_view name) const { return ValueFromIndex(IndexOfName(name)); }

void TStrings::SetValues(std::string_view name, const String& value) {
  Integer i = IndexOfName(name);
  if (!value.empty()) {
    if (i < 0) i = Add(String());
    Put(i, String(name) + "=" + value);
  } else if (i >= 0) {
    Delete(i);
  }
}

void TStrings::LoadFromFile(std::string_view fileName) { SetText(ReadFileText(fileName)); }

void TStrings::SaveToFile(std::string_view fileName) const { WriteFileText(fileName, Text()); }

void TStrings::BeginUpdate() {
  if (FUpdateCount++ == 0) SetUpdateState(true);
}

// The count is lowered before SetUpdateState runs, because Changed raises OnChange only at zero.
// Inner calls of a nested update just count down.
void TStrings::EndUpdate() {
  if (--FUpdateCount == 0) SetUpdateState(false);
}

// ---- TStringList --------------------------------------------------------------

TStringList::~TStringList() {
  if (OwnsObjects)
    for (auto& it : FList) FreeObject(it.FObject);
}

void TStringList::Error(const char* fmt, Integer index) const { throw EStringListError(Format(fmt, {index})); }

void TStringList::CheckIndex(Integer index) const {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
}

String TStringList::Get(Integer index) const {
  CheckIndex(index);
  return FList[size_t(index)].FString;
}

void TStringList::Put(Integer index, const String& s) {
  // Text placed at a chosen index could break the order that Find relies on, so a sorted list
  // takes new lines only through Add.
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
  CheckIndex(index);
  Changing();
  FList[size_t(index)].FString = s;
  Changed();
}

TObject* TStringList::GetObject(Integer index) const {
  CheckIndex(index);
  return FList[size_t(index)].FObject;
}

void TStringList::PutObject(Integer index, TObject* obj) {
  CheckIndex(index);
  Changing();
  FList[size_t(index)].FObject = obj;
  Changed();
}

// On a sorted list Find sets index whether or not it finds the text, so a new line goes straight
// to its place, and an accepted duplicate lands before its equals. Duplicates has no effect on an
// unsorted list.
Integer TStringList::Add(const String& s) {
  Integer index = Count();
  if (FSorted) {
    if (Find(s, index)) {
      switch (Duplicates) {
        case TDuplicates::dupIgnore: return index;
        case TDuplicates::dupError: throw EStringListError("String list does not allow duplicates");
        case TDuplicates::dupAccept: break;
      }
    }
  }
  InsertItem(index, s, nullptr);
  return index;
}

void TStringList::Insert(Integer index, const String& s) {
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
  // An index equal to Count is allowed and appends.
  if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
  InsertItem(index, s, nullptr);
}

// Does no checks of its own: Add and Insert make sure that index lies between 0 and Count.
void TStringList::InsertItem(Integer index, const String& s, TObject* obj) {
  Changing();
  FList.insert(FList.begin() + index, TStringItem{s, obj});
  Changed();
}

void TStringList::Delete(Integer index) {
  CheckIndex(index);
  Changing();
  TObject* obj = FList[size_t(index)].FObject;
  FList.erase(FList.begin() + index);
  // The line is already out of the list here, so code run by the object's destructor can't reach
  // the dying object through it.
  if (OwnsObjects) FreeObject(obj);
  Changed();
}

void TStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  // Swapping the lines out first means the list is already empty while its objects are being
  // freed.
  std::vector<TStringItem> old;
  old.swap(FList);
  if (OwnsObjects)
    for (auto& it : old) FreeObject(it.FObject);
  Changed();
}

void TStringList::Exchange(Integer a, Integer b) {
  CheckIndex(a);
  CheckIndex(b);
  Changing();
  std::swap(FList[size_t(a)], FList[size_t(b)]);
  Changed();
}

int TStringList::CompareStrings(const String& a, const String& b) const {
  return FCaseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

Integer TStringList::IndexOf(const String& s) const {
  if (!FSorted) return TStrings::IndexOf(s);
  Integer i;
  return Find(s, i) ? i : -1;
}

// When the text is absent, index is where it belongs: "b" in "a", "c" gives 1. With dupAccept the
// search goes on to the first equal line, so "b" in "b", "b", "b", "c" gives 0; otherwise it stops
// at the first hit, here 1.
bool TStringList::Find(const String& s, Integer& index) const {
  Integer lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    Integer mid = lo + (hi - lo) / 2;
    int c = CompareStrings(FList[size_t(mid)].FString, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (Duplicates != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::SetText(std::string_view text) { TStrings::SetText(text); }

void TStringList::Sort() {
  CustomSort([](TStringList* list, Integer a, Integer b) {
    return list->CompareStrings(list->FList[size_t(a)].FString, list->FList[size_t(b)].FString);
  });
}

// Merges runs of 1, 2, 4 and so on positions, and FList keeps its old order until the end. For c,
// a, b the order goes from 0, 1, 2 to 1, 0, 2 and then 1, 2, 0. On a tie the left run goes first,
// so equal lines keep their order.
void TStringList::CustomSort(int (*compare)(TStringList* list, Integer a, Integer b)) {
  if (FList.size() < 2) return;
  Changing();
  // Merge sort on positions: the comparison sees the list as it stands, so
  // it reads items by index from a stable snapshot.
  std::vector<TStringItem> snapshot = FList;
  std::vector<Integer> order(FList.size()), tmp(FList.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = Integer(i);
  size_t n = order.size();
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t a = lo, b = mid, o = lo;
      while (a < mid && b < hi) tmp[o++] = compare(this, order[a], order[b]) <= 0 ? order[a++] : order[b++];
      while (a < mid) tmp[o++] = order[a++];
      while (b < hi) tmp[o++] = order[b++];
    }
    order.swap(tmp);
  }
  // Copying from the snapshot is needed because writing FList[i] may overwrite a line that a later
  // position still has to take.
  for (size_t i = 0; i < n; ++i) FList[i] = snapshot[size_t(order[i])];
  Changed();
}

void TStringList::SetSorted(bool value) {
  if (FSorted == value) return;
  // The flag is set only after sorting, so Find never halves an unsorted list; an OnChange handler
  // called by Sort still sees Sorted as false.
  if (value) Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (FCaseSensitive == value) return;
  FCaseSensitive = value;
  // The old order may not suit the new comparison, and Find needs it to. Sorting removes nothing,
  // so lines that have become equal all stay.
  if (FSorted) Sort();
}

void TStringList::SetUpdateState(bool updating) {
  if (updating) Changing();
  else Changed();
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}
