// rkdatasetplus: the pivot engine's runs.
//
// A run has three phases. Reading: every cell the mode needs is read once,
// row by row in source order (in dataset mode the current record is always
// row r), into column stores: a basic cell becomes the id of its text in
// that column's interner, a number cell a double. Computing: keys, level
// cuts and section captions are made per distinct value id and cached;
// sums are kept in memory. Writing: the result's fields are defined (string
// fields sized to the longest text the run writes into them), the dataset
// is created, and each record is written once. A grid-mode result is
// written straight into the in-memory dataset's value buffers; a
// dataset-mode result, whose field types are the source's, through its
// fields.
//
// The decisions taken where the literal rules lose data or fail:
// - row keys are tuples of value ids, not "*"-joined texts;
// - a name defined twice (case-insensitively, "rowtag" and "rowfontcolor"
//   among the basics included) gives one field, written from its last
//   entry, and its cell is read once;
// - bill types in no section form the empty category after the sections,
//   with its own columns; a repeated section caption is one category;
// - a date is looked up by its first ten characters;
// - the total band's index is its own: a category keyed "TOTAL" (a section
//   so captioned) is a category beside it;
// - a tree merge sums rows with an empty id into the node "", and a level
//   length of 0 or less makes every id its own node.
#include "bizcontrols/rkdatasetplus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "bizcontrols/rkDateClass.h"
#include "bizcontrols/rkGFunc.h"
#include "foundation/RkClasss.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "griddata/uvqMemDataset.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Numbers.h"

// The engine's private structures live in a named namespace: the engine's
// own nested types hold them as members.
namespace rkdatasetplus_detail {

constexpr const char* kTotal = "TOTAL";
constexpr const char* kRowTag = "rowtag";
constexpr const char* kRowFontColor = "rowfontcolor";

uint64_t HashBytes(const void* data, size_t n, uint64_t seed = 0x9E3779B97F4A7C15ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = seed ^ (n * 0xff51afd7ed558ccdull);
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0x9FB21C651E98DF25ull;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  uint64_t w = 0;
  if (n) std::memcpy(&w, p, n);
  h = (h ^ w) * 0x9FB21C651E98DF25ull;
  h ^= h >> 32;
  h *= 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  return h;
}

// Distinct texts of one column, numbered from 0 in order of first
// occurrence; equal bytes are one text. The last text asked is remembered,
// so a column sorted by its value costs one comparison a row.
class TInterner {
 public:
  TInterner() { FTable.assign(64, 0); }

  uint32_t Add(std::string_view s) {
    if (FLast != UINT32_MAX && Get(FLast) == s) return FLast;
    const uint64_t h = HashBytes(s.data(), s.size());
    size_t mask = FTable.size() - 1;
    size_t i = size_t(h) & mask;
    while (uint32_t slot = FTable[i]) {
      if (FHashes[slot - 1] == h && Get(slot - 1) == s) return FLast = slot - 1;
      i = (i + 1) & mask;
    }
    const uint32_t id = uint32_t(FOffsets.size() - 1);
    FArena.append(s);
    FOffsets.push_back(uint32_t(FArena.size()));
    FHashes.push_back(h);
    FMaxLen = std::max(FMaxLen, s.size());
    FTable[i] = id + 1;
    if (FOffsets.size() * 2 > FTable.size()) Grow();
    return FLast = id;
  }
  // -1 when the text was never added.
  int64_t Find(std::string_view s) const {
    const uint64_t h = HashBytes(s.data(), s.size());
    size_t mask = FTable.size() - 1;
    for (size_t i = size_t(h) & mask; uint32_t slot = FTable[i]; i = (i + 1) & mask)
      if (FHashes[slot - 1] == h && Get(slot - 1) == s) return slot - 1;
    return -1;
  }
  std::string_view Get(uint32_t id) const {
    return std::string_view(FArena).substr(FOffsets[id], FOffsets[id + 1] - FOffsets[id]);
  }
  size_t Count() const { return FOffsets.size() - 1; }
  size_t MaxLen() const { return FMaxLen; }

 private:
  void Grow() {
    std::vector<uint32_t> t(FTable.size() * 2, 0);
    size_t mask = t.size() - 1;
    for (uint32_t id = 0; id < Count(); ++id) {
      size_t i = size_t(FHashes[id]) & mask;
      while (t[i]) i = (i + 1) & mask;
      t[i] = id + 1;
    }
    FTable.swap(t);
  }
  std::string FArena;
  std::vector<uint32_t> FOffsets{0};
  std::vector<uint64_t> FHashes;
  std::vector<uint32_t> FTable;  // id + 1; 0 empty
  size_t FMaxLen = 0;
  uint32_t FLast = UINT32_MAX;
};

// Tuples of a fixed width of value ids, numbered in order of first
// occurrence: the row keys of a distribution.
class TTupleMap {
 public:
  explicit TTupleMap(size_t AWidth) : FWidth(AWidth) { FTable.assign(64, 0); }
  // The tuple's number and whether it is new.
  uint32_t Add(const uint32_t* t, bool& isNew) {
    const uint64_t h = HashBytes(t, FWidth * sizeof(uint32_t));
    size_t mask = FTable.size() - 1;
    size_t i = size_t(h) & mask;
    while (uint32_t slot = FTable[i]) {
      if (FHashes[slot - 1] == h && Equal(slot - 1, t)) {
        isNew = false;
        return slot - 1;
      }
      i = (i + 1) & mask;
    }
    const uint32_t id = uint32_t(FHashes.size());
    FKeys.insert(FKeys.end(), t, t + FWidth);
    FHashes.push_back(h);
    FTable[i] = id + 1;
    if (FHashes.size() * 2 > FTable.size()) Grow();
    isNew = true;
    return id;
  }
  size_t Count() const { return FHashes.size(); }

 private:
  bool Equal(uint32_t id, const uint32_t* t) const {
    return FWidth == 0 || std::memcmp(&FKeys[id * FWidth], t, FWidth * sizeof(uint32_t)) == 0;
  }
  void Grow() {
    std::vector<uint32_t> t(FTable.size() * 2, 0);
    size_t mask = t.size() - 1;
    for (uint32_t id = 0; id < FHashes.size(); ++id) {
      size_t i = size_t(FHashes[id]) & mask;
      while (t[i]) i = (i + 1) & mask;
      t[i] = id + 1;
    }
    FTable.swap(t);
  }
  size_t FWidth;
  std::vector<uint32_t> FKeys;
  std::vector<uint64_t> FHashes;
  std::vector<uint32_t> FTable;
};

// A number cell: its number; a text read strictly, 0 when it is no number
// or does not fit a double; Null 0.
double NumberOf(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return 0;
  if (v.IsNumeric() || v.VType() == varDate) {
    const double d = v.AsDouble();
    return std::isfinite(d) ? d : 0;
  }
  double d = 0;
  if (v.VType() == varString) {
    if (!TryStrToFloat(v.RawStr(), d)) return 0;
  } else if (!TryStrToFloat(VariantToStr(v), d)) {
    return 0;
  }
  return std::isfinite(d) ? d : 0;
}

double NumberOfField(TField* f) {
  if (f->IsNull()) return 0;
  switch (f->DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo: {
      double d = 0;
      if (!TryStrToFloat(f->AsString(), d) || !std::isfinite(d)) return 0;
      return d;
    }
    default: {
      const double d = f->AsFloat();
      return std::isfinite(d) ? d : 0;
    }
  }
}

// One field of the result as the run defines it.
struct TFieldPlan {
  String Name;
  TFieldType Type = TFieldType::ftString;
  size_t Size = 1;  // string fields: the longest text written
};

// The result's fields, one per name whatever its case.
class TFieldPlans {
 public:
  // The field's number; an existing name keeps its definition.
  size_t Add(const String& AName, TFieldType AType, size_t ASize = 1) {
    const String key = UpperCase(AName);
    auto it = FByName.find(key);
    if (it != FByName.end()) return it->second;
    FItems.push_back({AName, AType, std::max<size_t>(ASize, 1)});
    FByName.emplace(key, FItems.size() - 1);
    return FItems.size() - 1;
  }
  int64_t Find(const String& AName) const {
    auto it = FByName.find(UpperCase(AName));
    return it == FByName.end() ? -1 : int64_t(it->second);
  }
  // A string field holds at least ASize bytes.
  void Widen(size_t AField, size_t ASize) {
    if (FItems[AField].Type == TFieldType::ftString) FItems[AField].Size = std::max(FItems[AField].Size, ASize);
  }
  const std::vector<TFieldPlan>& Items() const { return FItems; }
  bool Empty() const { return FItems.empty(); }

 private:
  std::vector<TFieldPlan> FItems;
  std::unordered_map<String, size_t> FByName;
};

// Writes whole records into the result. The grid-mode writer fills the
// in-memory dataset's value buffers itself (its fields are strings, floats
// and Booleans only); the other goes through the fields, so any field type
// of a dataset-mode source converts as the platform converts.
class TResultWriter {
 public:
  TResultWriter(TvqMemDataset* ADest, const TFieldPlans& APlans, bool ADirect) : FDest(ADest), FDirect(ADirect) {
    ADest->Close();
    ADest->FieldDefs().Clear();
    for (const TFieldPlan& p : APlans.Items())
      ADest->FieldDefs().Add(p.Name, p.Type, p.Type == TFieldType::ftString ? Integer(p.Size) : 0);
    ADest->CreateDataset();
    ADest->DisableControls();
    for (const TFieldPlan& p : APlans.Items()) {
      TField* f = ADest->FieldByName(p.Name);
      FFields.push_back(f);
      FColumns.push_back(ADest->Data()->IndexOf(f));
    }
  }
  ~TResultWriter() {
    try {
      Finish();
    } catch (...) {
    }
  }

  void NewRecord() {
    if (FDirect) {
      FValues = FDest->Data()->NewRecord();
    } else {
      FDest->Append();
    }
  }
  void SetText(size_t f, std::string_view s) {
    if (!FDirect) {
      FFields[f]->SetAsString(String(s));
      return;
    }
    TvqMemField* c = FColumns[f];
    uint8_t* cell = FValues + c->OffSet();
    const size_t n = std::min<size_t>(strnlen(s.data(), s.size()), size_t(c->DataSize() - 1));
    std::memcpy(cell + 1, s.data(), n);
    cell[0] = 1;
  }
  void SetFloat(size_t f, double v) {
    if (!FDirect) {
      FFields[f]->SetAsFloat(v);
      return;
    }
    TvqMemField* c = FColumns[f];
    if (c->DataType() != TFieldType::ftFloat) {
      SetText(f, FloatToStr(v));
      return;
    }
    uint8_t* cell = FValues + c->OffSet();
    StoreNative<double>(cell + 1, v);
    cell[0] = 1;
  }
  void SetTrue(size_t f) {
    TField* fld = FFields[f];
    if (!FDirect) {
      if (fld->DataType() == TFieldType::ftBoolean)
        fld->SetAsBoolean(true);
      else
        fld->SetAsString("True");
      return;
    }
    TvqMemField* c = FColumns[f];
    if (c->DataType() != TFieldType::ftBoolean) {
      SetText(f, "True");
      return;
    }
    uint8_t* cell = FValues + c->OffSet();
    StoreNative<int16_t>(cell + 1, 1);
    cell[0] = 1;
  }
  void Post() {
    if (FDirect) {
      FDest->Data()->Values().push_back(FValues);
      FValues = nullptr;
    } else {
      FDest->Post();
    }
  }
  void Finish() {
    if (FFinished) return;
    FFinished = true;
    if (FValues) FDest->Data()->FreeRecord(FValues);
    FValues = nullptr;
    if (FDirect) {
      // What the dataset's own bulk load does after its records are in.
      FDest->FillBookMarks();
      FDest->Indexes()->SetIsDirty();
      FDest->MakeSort();
      if (FDest->Filtered()) FDest->UpdateFilters();
      FDest->First();
    }
    FDest->EnableControls();
  }

 private:
  TvqMemDataset* FDest;
  bool FDirect;
  bool FFinished = false;
  std::vector<TField*> FFields;
  std::vector<TvqMemField*> FColumns;
  uint8_t* FValues = nullptr;
};

// Disables a dataset's controls for a scope.
class TControlsOff {
 public:
  explicit TControlsOff(TDataSet* ds) : FDs(ds) {
    if (FDs) FDs->DisableControls();
  }
  ~TControlsOff() {
    if (FDs) FDs->EnableControls();
  }
  TControlsOff(const TControlsOff&) = delete;
  TControlsOff& operator=(const TControlsOff&) = delete;

 private:
  TDataSet* FDs;
};

// A dataset-mode result copies the source's field definitions; an
// auto-increment field becomes an integer field.
void CopySourceFields(TDataSet* ASource, TFieldPlans& APlans) {
  for (Integer i = 0; i < ASource->FieldCount(); ++i) {
    TField* f = ASource->Fields(i);
    if (f->FieldKind() != TFieldKind::fkData) continue;
    const TFieldType t = f->DataType() == TFieldType::ftAutoInc ? TFieldType::ftInteger : f->DataType();
    APlans.Add(f->FieldName(), t, size_t(std::max(f->Size(), 1)));
  }
}

String SubtotalText(std::string_view key) { return String(key) + "小计"; }

}  // namespace rkdatasetplus_detail
using namespace rkdatasetplus_detail;

String GetFenLevelId(const String& AId, TFenLevel ALevel) {
  if (ALevel == TFenLevel::flAllYeZi) return AId;
  return AId.substr(0, std::min(AId.size(), size_t(5) * (size_t(ALevel) + 1)));
}

// ---- the engine's persistent look-ups ---------------------------------------

// TypeIDToRec by key (bytes), and the categories of the current page by
// TypeIDToRec index. The list is public for reading; the table follows it.
// The total band has an index of its own, held apart from the keys: a
// category whose key is the text "TOTAL" (a section so captioned) is a
// category like any other and must not share the total's fields.
struct TDataSetPlus::TIndexes {
  TInterner Keys;                   // category key -> interner id
  std::vector<int32_t> RecOfKey;    // by interner id: index in TypeIDToRec
  int32_t TotalRec = -1;            // index of the total band in TypeIDToRec
  std::vector<uint8_t> OnPage;      // by TypeIDToRec index
  std::vector<int32_t> PageColumn;  // by TypeIDToRec index: column group on the page, -1
};

TDataSetPlus::TDataSetPlus(TComponent* AOwner)
    : TComponent(AOwner),
      FieldsBasic(MakeOwned<TStringList>()),
      FieldsNumber(MakeOwned<TStringList>()),
      FieldsSum(MakeOwned<TStringList>()),
      ShowTypeIDList(MakeOwned<TStringList>()),
      FFenBuTypeidLists(MakeOwned<TStringList>()),
      FTypeIDToRec(MakeOwned<TStringList>()),
      FIndexes(std::make_unique<TIndexes>()) {
  iniBSType(FBS);
}

TDataSetPlus::~TDataSetPlus() = default;

Integer TDataSetPlus::CategoryIndex(Integer APosition) const {
  if (APosition < 0 || APosition >= FFenBuTypeidLists->Count()) return -1;
  if (APosition == FFenBuTypeidLists->Count() - 1) return FIndexes->TotalRec;
  const int64_t id = FIndexes->Keys.Find(FFenBuTypeidLists->Get(APosition));
  return id < 0 ? -1 : FIndexes->RecOfKey[size_t(id)];
}

// ---- row readers -------------------------------------------------------------

String TDataSetPlus::GetSourceBasicValue(Integer AIndex, Integer ARow, TStrings* AList, TDataSet* ADataSet,
                                         TDataSourceMode AMode) {
  if (AMode == TDataSourceMode::smDataSet) return ADataSet->FieldByName(AList->Get(AIndex))->AsString();
  Variant v = Variant::Null();
  if (OnLoadFBSource) OnLoadFBSource(this, AIndex, ARow, true, false, v);
  return VariantToStr(v);
}

Extended TDataSetPlus::GetSourceNumberValue(Integer AIndex, Integer ARow, TStrings* AList, TDataSet* ADataSet,
                                            TDataSourceMode AMode) {
  if (AMode == TDataSourceMode::smDataSet) return NumberOfField(ADataSet->FieldByName(AList->Get(AIndex)));
  Variant v = Variant::Null();
  if (OnLoadFBSource) OnLoadFBSource(this, AIndex, ARow, false, false, v);
  return NumberOf(v);
}

String TDataSetPlus::GetColorTagValue(Integer ARow, TDataSet* ADataSet, TDataSourceMode AMode) {
  if (AMode == TDataSourceMode::smDataSet) {
    TField* f = ADataSet->FindField(kRowFontColor);
    return f ? f->AsString() : String("F");
  }
  Variant v = Variant::Null();
  if (OnLoadFBSource) OnLoadFBSource(this, 0, ARow, false, true, v);
  return v.IsNull() || v.IsEmpty() ? String("F") : VariantToStr(v);
}

void TDataSetPlus::ReadyData(TStrings* AList) {
  FFenBuFieldIndex = -1;
  FFenZhuFieldIndex = -1;
  for (Integer i = 0; i < AList->Count(); ++i) {
    const String name = AList->Get(i);
    if (StringEmpty(name)) continue;
    if (SameText(name, FenBuField)) FFenBuFieldIndex = i;
    if (SameText(name, FenZhuField)) FFenZhuFieldIndex = i;
  }
  if (FBS.FieldList != TFieldsList::flNull) FBS.Index = FFenBuFieldIndex;
}

String TDataSetPlus::GetFenShowTypeID(const String& AId) const {
  if (ShowTypeIDList->Count() == 0) return AId;
  for (Integer i = 0; i < ShowTypeIDList->Count(); ++i) {
    const String p = ShowTypeIDList->Get(i);
    if (p.size() <= AId.size() && AId.compare(0, p.size(), p) == 0) return p;
  }
  return String();
}

// ---- one run -----------------------------------------------------------------

// What one run reads and keeps: the basic and number columns it needs, each
// read once per row, and the caches of keys per distinct value.
struct TDataSetPlus::TRun {
  struct TBasicCol {
    String Name;
    Integer Index = -1;  // in the basic list (the last entry of the name)
    TInterner Values;
    std::vector<uint32_t> Rows;
    TField* Field = nullptr;  // dataset mode
  };
  struct TNumberCol {
    String Name;
    Integer Index = -1;
    bool Sum = false;
    std::vector<double> Rows;
    TField* Field = nullptr;
  };

  TDataSetPlus& E;
  TDataSet* Source;
  TDataSourceMode Mode;
  Integer Rows = 0;
  std::vector<TBasicCol> Basics;    // distinct non-blank names, first-entry order
  std::vector<TNumberCol> Numbers;  // likewise
  TInterner Colors;
  std::vector<uint32_t> ColorRows;
  bool ReadColors = false;

  TRun(TDataSetPlus& AEngine, TDataSet* ASource, TDataSourceMode AMode) : E(AEngine), Source(ASource), Mode(AMode) {}

  // The distinct names of a list, each at its last entry; blanks dropped.
  static std::vector<std::pair<String, Integer>> DistinctNames(TStrings* AList) {
    std::vector<std::pair<String, Integer>> out;
    std::unordered_map<String, size_t> seen;
    for (Integer i = 0; AList && i < AList->Count(); ++i) {
      const String name = AList->Get(i);
      if (StringEmpty(name)) continue;
      auto [it, isNew] = seen.emplace(UpperCase(name), out.size());
      if (isNew)
        out.push_back({name, i});
      else
        out[it->second].second = i;
    }
    return out;
  }

  void AddBasic(const String& AName, Integer AIndex) {
    Basics.emplace_back();
    Basics.back().Name = AName;
    Basics.back().Index = AIndex;
  }
  void AddNumber(const String& AName, Integer AIndex, bool ASum) {
    Numbers.emplace_back();
    Numbers.back().Name = AName;
    Numbers.back().Index = AIndex;
    Numbers.back().Sum = ASum;
  }
  // Position of a basic column by name; -1.
  Integer BasicOf(const String& AName) const {
    for (size_t i = 0; i < Basics.size(); ++i)
      if (SameText(Basics[i].Name, AName)) return Integer(i);
    return -1;
  }

  // Reads every planned cell of every row once.
  void Read() {
    const bool grid = Mode == TDataSourceMode::smGrid;
    if (!grid) {
      Rows = Source->RecordCount();
      E.SourceDataCount = Rows;
      for (TBasicCol& c : Basics) c.Field = Source->FieldByName(c.Name);
      for (TNumberCol& c : Numbers) c.Field = Source->FieldByName(c.Name);
    } else {
      Rows = E.SourceDataCount;
    }
    for (TBasicCol& c : Basics) c.Rows.resize(size_t(Rows));
    for (TNumberCol& c : Numbers) c.Rows.resize(size_t(Rows));
    if (ReadColors) ColorRows.resize(size_t(Rows));
    TField* colorField = !grid && ReadColors ? Source->FindField(kRowFontColor) : nullptr;
    if (!grid) Source->First();
    Variant v;
    String text;
    for (Integer r = 1; r <= Rows; ++r) {
      const size_t at = size_t(r - 1);
      for (TBasicCol& c : Basics) {
        if (grid) {
          v = Variant::Null();
          E.OnLoadFBSource(&E, c.Index, r, true, false, v);
          if (v.VType() == varString) {
            c.Rows[at] = c.Values.Add(v.RawStr());
            continue;
          }
          text = VariantToStr(v);
        } else {
          text = c.Field->AsString();
        }
        c.Rows[at] = c.Values.Add(text);
      }
      for (TNumberCol& c : Numbers) {
        if (grid) {
          v = Variant::Null();
          E.OnLoadFBSource(&E, c.Index, r, false, false, v);
          c.Rows[at] = NumberOf(v);
        } else {
          c.Rows[at] = NumberOfField(c.Field);
        }
      }
      if (ReadColors) {
        if (grid) {
          v = Variant::Null();
          E.OnLoadFBSource(&E, 0, r, false, true, v);
          text = v.IsNull() || v.IsEmpty() ? String("F") : VariantToStr(v);
        } else {
          text = colorField ? colorField->AsString() : String("F");
        }
        ColorRows[at] = Colors.Add(text);
      }
      if (!grid) Source->Next();
    }
  }

  // The group or category key of a distinct value of the key column.
  String KeyOf(std::string_view AValue, bool ADistribution, Integer& AVchtype, bool& AInSection) const {
    AInSection = true;
    switch (E.FFenFieldType) {
      case TFenFieldType::ftDate: {
        const String day(AValue.substr(0, 10));
        if (!E.DateSectionData) {
          AInSection = false;
          return "不在日期段中";
        }
        AInSection = E.DateSectionData->IndexOf(day) >= 0;
        return E.DateSectionData->CaptionOf(day);
      }
      case TFenFieldType::ftVchtype: {
        AVchtype = StringToInt(AValue);
        if (!E.VchtypeSectionData || E.VchtypeSectionData->IndexOf(AVchtype) < 0) {
          AInSection = false;
          return String();
        }
        return E.VchtypeSectionData->CaptionOf(AVchtype);
      }
      case TFenFieldType::ftBasic:
        break;
    }
    const String id(AValue);
    if (ADistribution && Mode == TDataSourceMode::smDataSet) return E.GetFenShowTypeID(id);
    return E.FenLevel == TFenLevel::flAllYeZi ? id : GetFenLevelId(id, E.FenLevel);
  }
};

void TDataSetPlus::DoPlus() {
  if (!AssertDev(DataSourceMode != TDataSourceMode::smDataSet || DataSetSource, "未指定DataSetSource")) return;
  if (!AssertDev(DataSetDest != nullptr, "未指定DataSetDest")) return;
  switch (DataSetPlusMode) {
    case TFenBuZhuMode::dpFenBuBiao:
      DoFenBuBiao(DataSetSource, DataSetDest);
      break;
    case TFenBuZhuMode::dpFenZhuBiao:
      DoFenZhuBiao(DataSetSource, DataSetDest, FieldsNumber.get(), FieldsBasic.get(), FieldsSum.get(), DataSourceMode);
      break;
    case TFenBuZhuMode::dpFenBuZhuBiao:
      DoFenBuZhuBiao();
      break;
    case TFenBuZhuMode::dpHeBinBiao:
      if (UseTreeCoalition)
        DoCoalitionTreeBiao(DataSetSource, DataSetDest, FieldsNumber.get(), FieldsBasic.get(), FieldsSum.get(),
                            DataSourceMode);
      else
        DoFenZhuBiao(DataSetSource, DataSetDest, FieldsNumber.get(), FieldsBasic.get(), FieldsSum.get(),
                     DataSourceMode);
      break;
    case TFenBuZhuMode::dpCreateNodeValue:
      DoCreateNodeValue(DataSetSource);
      break;
  }
}

namespace {

// Common refusals of a run before it reads: false when nothing may run.
bool CanRead(const TDataSetPlus& E, TDataSet* ASource, TvqMemDataset* ADest, TDataSourceMode AMode) {
  if (!ADest) return false;
  if (AMode == TDataSourceMode::smDataSet) return ASource != nullptr;
  if (!E.OnLoadFBSource) return false;
  if (E.SourceDataCount < 0)
    throw EDataSetPlusError("数据行数" + IntToStr(E.SourceDataCount) + "无效，不能执行");
  return true;
}

bool InList(TStrings* AList, const String& AName) {
  for (Integer i = 0; AList && i < AList->Count(); ++i)
    if (SameText(AList->Get(i), AName)) return true;
  return false;
}

}  // namespace

// ---- distribution ------------------------------------------------------------

void TDataSetPlus::DoFenBuBiao(TDataSet* ASource, TvqMemDataset* ADest) {
  if (StringEmpty(FenBuField)) {
    AssertCust(false, "未指定分布字段");
    return;
  }
  if (!CanRead(*this, ASource, ADest, DataSourceMode)) return;
  if (FPageIndex < 0 || FPageIndex > FPageCount ||
      (FPageIndex > 0 && (FPageIndex - 1) * FPageRecords >= FFenBuTypeidLists->Count() - 1))
    throw EDataSetPlusError("分布表页号" + IntToStr(FPageIndex) + "超出范围（共" + IntToStr(FPageCount) + "页）");
  ReadyData(FieldsBasic.get());
  if (FFenBuFieldIndex < 0) {
    AssertCust(false, "未指定分布字段");
    return;
  }
  const bool dataset = DataSourceMode == TDataSourceMode::smDataSet;
  TControlsOff sourceOff(dataset ? ASource : nullptr);

  TRun run(*this, ASource, DataSourceMode);
  Integer fenbuCol = -1;
  for (auto& [name, index] : TRun::DistinctNames(FieldsBasic.get())) {
    if (SameText(name, FenBuField)) fenbuCol = Integer(run.Basics.size());
    run.AddBasic(name, index);
  }
  {
    TFieldPlans seen;
    for (auto& b : run.Basics) seen.Add(b.Name, TFieldType::ftString);
    for (auto& [name, index] : TRun::DistinctNames(FieldsNumber.get()))
      if (seen.Find(name) < 0) run.AddNumber(name, index, false);
  }
  run.Read();

  // Category of each distinct value of the distribution column, made once.
  TRun::TBasicCol& fenbu = run.Basics[size_t(fenbuCol)];
  std::vector<String> catKey(fenbu.Values.Count());
  std::vector<uint8_t> inSection(fenbu.Values.Count(), 1);
  for (uint32_t id = 0; id < fenbu.Values.Count(); ++id) {
    Integer vch = 0;
    bool in = true;
    catKey[id] = run.KeyOf(fenbu.Values.Get(id), true, vch, in);
    inSection[id] = in;
  }

  TIndexes& ix = *FIndexes;
  // TypeIDToRec may have been changed by a reader of the list: follow it.
  if (ix.RecOfKey.size() + (ix.TotalRec >= 0 ? 1 : 0) != size_t(FTypeIDToRec->Count())) {
    ix.Keys = TInterner();
    ix.RecOfKey.clear();
    if (ix.TotalRec >= FTypeIDToRec->Count()) ix.TotalRec = -1;
    for (Integer i = 0; i < FTypeIDToRec->Count(); ++i) {
      if (i == ix.TotalRec) continue;
      const size_t before = ix.Keys.Count();
      ix.Keys.Add(FTypeIDToRec->Get(i));
      if (ix.Keys.Count() > before) ix.RecOfKey.push_back(i);
    }
  }
  auto recIndex = [&](const String& key) -> uint32_t {
    const int64_t found = ix.Keys.Find(key);
    if (found >= 0) return uint32_t(ix.RecOfKey[size_t(found)]);
    ix.Keys.Add(key);
    ix.RecOfKey.push_back(FTypeIDToRec->Count());
    FTypeIDToRec->Add(key);
    return uint32_t(ix.RecOfKey.back());
  };
  auto totalIndex = [&]() -> uint32_t {
    if (ix.TotalRec < 0) {
      ix.TotalRec = FTypeIDToRec->Count();
      FTypeIDToRec->Add(kTotal);
    }
    return uint32_t(ix.TotalRec);
  };

  // Categories and page.
  if (FPageIndex == 0) {
    FFenBuTypeidLists->Clear();
    TInterner listed;
    auto list = [&](const String& key) {
      const size_t before = listed.Count();
      listed.Add(key);
      if (listed.Count() > before) FFenBuTypeidLists->Add(key);
    };
    if (FFenFieldType == TFenFieldType::ftDate) {
      for (Integer i = 0; DateSectionData && i < DateSectionData->Count(); ++i) list(DateSectionData->SectionCaption(i));
      for (uint32_t row : fenbu.Rows)
        if (!inSection[row]) {
          list(catKey[row]);
          break;
        }
    } else if (FFenFieldType == TFenFieldType::ftVchtype) {
      for (Integer i = 0; VchtypeSectionData && i < VchtypeSectionData->Count(); ++i)
        list(VchtypeSectionData->SectionCaption(i));
      for (uint32_t row : fenbu.Rows)
        if (!inSection[row]) {
          list(catKey[row]);
          break;
        }
    } else {
      std::vector<uint8_t> done(catKey.size(), 0);
      for (uint32_t row : fenbu.Rows) {
        if (done[row]) continue;
        done[row] = 1;
        list(catKey[row]);
      }
    }
    FFenBuTypeidLists->Add(kTotal);
    const Integer n = FFenBuTypeidLists->Count() - 1;
    if (n <= FPageRecords) {
      FPageBegin = 0;
      FPageEnd = n - 1;
      FPageIndex = 0;
    } else {
      FPageCount = (n + FPageRecords - 1) / FPageRecords;
      FPageIndex = 1;
      FPageBegin = 0;
      FPageEnd = FPageRecords - 1;
    }
  } else {
    FPageBegin = (FPageIndex - 1) * FPageRecords;
    FPageEnd = FPageIndex == FPageCount ? FFenBuTypeidLists->Count() - 2 : FPageIndex * FPageRecords - 1;
  }

  // The page's column groups: positions PageBegin..PageEnd, then TOTAL.
  std::vector<uint32_t> groups;
  for (Integer p = FPageBegin; p <= FPageEnd; ++p) groups.push_back(recIndex(FFenBuTypeidLists->Get(p)));
  groups.push_back(totalIndex());
  // Category of each distinct value, as a TypeIDToRec index, and its column
  // group on the page (-1 off the page; TOTAL is no category of a row).
  std::vector<int32_t> groupOf(catKey.size(), -1);
  {
    std::unordered_map<uint32_t, int32_t> groupByRec;
    for (size_t g = 0; g + 1 < groups.size(); ++g) groupByRec.emplace(groups[g], int32_t(g));
    for (uint32_t id = 0; id < catKey.size(); ++id) {
      const uint32_t rec = recIndex(catKey[id]);
      auto it = groupByRec.find(rec);
      if (it != groupByRec.end()) groupOf[id] = it->second;
    }
  }

  // Fields.
  TFieldPlans plans;
  std::vector<std::pair<size_t, size_t>> basicFields;  // (basic column, field)
  for (size_t b = 0; b < run.Basics.size(); ++b) {
    if (Integer(b) == fenbuCol) continue;
    basicFields.push_back({b, plans.Add(run.Basics[b].Name, TFieldType::ftString, run.Basics[b].Values.MaxLen())});
  }
  const size_t nNum = run.Numbers.size();
  std::vector<size_t> numFields;  // group * nNum + number
  for (uint32_t g : groups)
    for (auto& n : run.Numbers) numFields.push_back(plans.Add(n.Name + "a" + IntToStr(Integer(g)), TFieldType::ftFloat));
  if (plans.Empty()) {
    SelfMessage("没有可分布的字段,请显示部分数值字段后再执行分布操作", "错误", sError);
    return;
  }

  // Records: one per tuple of the other basic values, sums in memory.
  std::vector<uint32_t> keyCols;
  for (auto& [b, f] : basicFields) keyCols.push_back(uint32_t(b));
  TTupleMap records(keyCols.size());
  std::vector<uint32_t> firstRow;
  const size_t width = groups.size() * nNum;
  std::vector<double> sums;
  std::vector<uint8_t> touched;  // per record and page group
  std::vector<uint32_t> key(keyCols.size());
  for (Integer r = 0; r < run.Rows; ++r) {
    for (size_t k = 0; k < keyCols.size(); ++k) key[k] = run.Basics[keyCols[k]].Rows[size_t(r)];
    bool isNew = false;
    const uint32_t rec = records.Add(key.data(), isNew);
    if (isNew) {
      firstRow.push_back(uint32_t(r));
      sums.resize(sums.size() + width, 0.0);
      touched.resize(touched.size() + groups.size(), 0);
    }
    double* s = sums.data() + size_t(rec) * width;
    const int32_t g = groupOf[fenbu.Rows[size_t(r)]];
    if (g >= 0) touched[size_t(rec) * groups.size() + size_t(g)] = 1;
    double* total = s + (groups.size() - 1) * nNum;
    for (size_t n = 0; n < nNum; ++n) {
      const double v = run.Numbers[n].Rows[size_t(r)];
      if (g >= 0) s[size_t(g) * nNum + n] += v;
      total[n] += v;
    }
  }

  TResultWriter w(ADest, plans, !dataset);
  for (size_t rec = 0; rec < firstRow.size(); ++rec) {
    w.NewRecord();
    for (auto& [b, f] : basicFields) {
      const auto& col = run.Basics[b];
      w.SetText(f, col.Values.Get(col.Rows[firstRow[rec]]));
    }
    const double* s = sums.data() + rec * width;
    for (size_t g = 0; g < groups.size(); ++g) {
      if (g + 1 < groups.size() && !touched[rec * groups.size() + g]) continue;
      for (size_t n = 0; n < nNum; ++n) w.SetFloat(numFields[g * nNum + n], s[g * nNum + n]);
    }
    w.Post();
  }
  w.Finish();
}

// ---- grouping and merge --------------------------------------------------------

void TDataSetPlus::DoFenZhuBiao(TDataSet* ASource, TvqMemDataset* ADest, TStrings* ANumbers, TStrings* ABasics,
                                TStrings* /*ASums*/, TDataSourceMode AMode) {
  if (!CanRead(*this, ASource, ADest, AMode)) return;
  ReadyData(ABasics);
  if (FFenZhuFieldIndex < 0) return;
  const bool grouping = DataSetPlusMode == TFenBuZhuMode::dpFenZhuBiao;
  const bool dataset = AMode == TDataSourceMode::smDataSet;
  TControlsOff sourceOff(dataset ? ASource : nullptr);

  TRun run(*this, ASource, AMode);
  Integer keyCol = -1;
  for (auto& [name, index] : TRun::DistinctNames(ABasics)) {
    const bool isKey = SameText(name, FenZhuField);
    // A merge writes the key alone; a grouping's colour tag replaces the
    // cell of a basic named like it.
    if (!grouping && !isKey) continue;
    if (grouping && SameText(name, kRowFontColor)) continue;
    if (isKey) keyCol = Integer(run.Basics.size());
    run.AddBasic(name, index);
  }
  {
    std::unordered_map<String, int> basicNames;
    for (auto& [name, index] : TRun::DistinctNames(ABasics)) basicNames.emplace(UpperCase(name), 0);
    for (auto& [name, index] : TRun::DistinctNames(ANumbers)) {
      if (basicNames.count(UpperCase(name))) continue;
      const bool sum = InList(FieldsSum.get(), name);
      if (grouping || sum) run.AddNumber(name, index, sum);
    }
  }
  run.ReadColors = grouping;
  run.Read();

  // Group keys per distinct value.
  TRun::TBasicCol& keyc = run.Basics[size_t(keyCol)];
  TInterner groupKeys;
  std::vector<uint32_t> groupOf(keyc.Values.Count());
  std::vector<Integer> vchOf(keyc.Values.Count(), 0);
  for (uint32_t id = 0; id < keyc.Values.Count(); ++id) {
    bool in = true;
    groupOf[id] = groupKeys.Add(run.KeyOf(keyc.Values.Get(id), false, vchOf[id], in));
  }

  // Fields.
  TFieldPlans plans;
  std::vector<size_t> basicField(run.Basics.size());
  std::vector<size_t> numberField(run.Numbers.size());
  size_t keyWidth = 0;
  for (uint32_t g = 0; g < groupKeys.Count(); ++g)
    keyWidth = std::max(keyWidth, grouping ? SubtotalText(groupKeys.Get(g)).size() : groupKeys.Get(g).size());
  if (grouping) keyWidth = std::max(keyWidth, SubtotalText("").size());
  if (!grouping && FFenFieldType == TFenFieldType::ftVchtype)
    for (Integer v : vchOf) keyWidth = std::max(keyWidth, IntToStr(v).size());
  if (dataset) CopySourceFields(ASource, plans);
  // Grid mode: the basics in list order, then the numbers, every name once
  // (a merge defines the fields it leaves empty too).
  for (auto& [name, index] : TRun::DistinctNames(ABasics)) plans.Add(name, TFieldType::ftString);
  for (auto& [name, index] : TRun::DistinctNames(ANumbers)) plans.Add(name, TFieldType::ftFloat);
  for (size_t b = 0; b < run.Basics.size(); ++b) {
    basicField[b] = size_t(plans.Find(run.Basics[b].Name));
    plans.Widen(basicField[b], Integer(b) == keyCol ? std::max(run.Basics[b].Values.MaxLen(), keyWidth)
                                                     : run.Basics[b].Values.MaxLen());
  }
  for (size_t n = 0; n < run.Numbers.size(); ++n) numberField[n] = size_t(plans.Find(run.Numbers[n].Name));
  size_t colorField = 0, tagField = 0;
  if (grouping) {
    colorField = plans.Add(kRowFontColor, TFieldType::ftString, 2);
    plans.Widen(colorField, std::max<size_t>(run.Colors.MaxLen(), 2));
    tagField = plans.Add(kRowTag, TFieldType::ftBoolean);
    plans.Widen(tagField, 4);  // "True" when the basics define it as text
  }

  TResultWriter w(ADest, plans, !dataset);
  const size_t nNum = run.Numbers.size();
  std::vector<double> acc(nNum, 0.0);
  auto closeGroup = [&](uint32_t group, Integer vch) {
    w.NewRecord();
    const size_t kf = basicField[size_t(keyCol)];
    if (grouping) {
      w.SetText(kf, SubtotalText(groupKeys.Get(group)));
      w.SetTrue(tagField);
    } else if (FFenFieldType == TFenFieldType::ftVchtype) {
      w.SetText(kf, IntToStr(vch));
    } else {
      w.SetText(kf, groupKeys.Get(group));
    }
    for (size_t n = 0; n < nNum; ++n)
      if (run.Numbers[n].Sum) w.SetFloat(numberField[n], acc[n]);
    w.Post();
    std::fill(acc.begin(), acc.end(), 0.0);
  };

  // An empty source still closes one (empty) group.
  uint32_t prevGroup = groupKeys.Add("");
  Integer prevVch = 0;
  for (Integer r = 0; r < run.Rows; ++r) {
    const uint32_t value = keyc.Rows[size_t(r)];
    const uint32_t group = groupOf[value];
    if (r > 0 && group != prevGroup) closeGroup(prevGroup, prevVch);
    if (grouping) {
      w.NewRecord();
      for (size_t b = 0; b < run.Basics.size(); ++b) {
        const auto& col = run.Basics[b];
        w.SetText(basicField[b], col.Values.Get(col.Rows[size_t(r)]));
      }
      for (size_t n = 0; n < nNum; ++n) w.SetFloat(numberField[n], run.Numbers[n].Rows[size_t(r)]);
      w.SetText(colorField, run.Colors.Get(run.ColorRows[size_t(r)]));
      w.Post();
    }
    for (size_t n = 0; n < nNum; ++n) acc[n] += run.Numbers[n].Rows[size_t(r)];
    prevGroup = group;
    prevVch = vchOf[value];
  }
  closeGroup(prevGroup, prevVch);
  w.Finish();
}

// ---- tree merge ------------------------------------------------------------------

void TDataSetPlus::DoCoalitionTreeBiao(TDataSet* ASource, TvqMemDataset* ADest, TStrings* ANumbers,
                                       TStrings* ABasics, TStrings* /*ASums*/, TDataSourceMode AMode) {
  if (!CanRead(*this, ASource, ADest, AMode)) return;
  ReadyData(ABasics);
  if (FFenZhuFieldIndex < 0) return;
  const Integer L = GetBGFuncs().GetBLevelLen(BasicType);
  const Integer k = Integer(FenLevel);
  const bool dataset = AMode == TDataSourceMode::smDataSet;
  TControlsOff sourceOff(dataset ? ASource : nullptr);

  TRun run(*this, ASource, AMode);
  for (auto& [name, index] : TRun::DistinctNames(ABasics))
    if (SameText(name, FenZhuField)) run.AddBasic(name, index);
  std::unordered_map<String, int> basicNames;
  for (auto& [name, index] : TRun::DistinctNames(ABasics)) basicNames.emplace(UpperCase(name), 0);
  for (auto& [name, index] : TRun::DistinctNames(ANumbers))
    if (!basicNames.count(UpperCase(name)) && InList(FieldsSum.get(), name)) run.AddNumber(name, index, true);
  run.Read();

  // Nodes: each distinct id, or its prefixes at the kept levels.
  TRun::TBasicCol& ids = run.Basics[0];
  std::vector<std::vector<std::string_view>> prefixes(ids.Values.Count());
  std::vector<std::string_view> nodes;
  for (uint32_t id = 0; id < ids.Values.Count(); ++id) {
    const std::string_view v = ids.Values.Get(id);
    const Integer d = L > 0 ? Integer(v.size()) / L - k : 0;
    if (d <= 0) {
      prefixes[id].push_back(v);
    } else {
      for (Integer j = 1; j <= d; ++j) prefixes[id].push_back(v.substr(0, size_t(L) * size_t(k + j)));
    }
    nodes.insert(nodes.end(), prefixes[id].begin(), prefixes[id].end());
  }
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  std::vector<std::vector<uint32_t>> nodeOf(ids.Values.Count());
  for (uint32_t id = 0; id < ids.Values.Count(); ++id)
    for (std::string_view p : prefixes[id])
      nodeOf[id].push_back(uint32_t(std::lower_bound(nodes.begin(), nodes.end(), p) - nodes.begin()));

  // Fields are those of every list entry; the caller's numbers that get no
  // sum are blanked, and their columns stay empty.
  TFieldPlans plans;
  size_t keyField = 0;
  if (dataset) {
    CopySourceFields(ASource, plans);
    keyField = size_t(plans.Find(ids.Name));
  } else {
    for (auto& [name, index] : TRun::DistinctNames(ABasics)) {
      const size_t f = plans.Add(name, TFieldType::ftString);
      if (SameText(name, FenZhuField)) {
        keyField = f;
        plans.Widen(f, ids.Values.MaxLen());
      }
    }
    for (auto& [name, index] : TRun::DistinctNames(ANumbers)) plans.Add(name, TFieldType::ftFloat);
  }
  std::vector<size_t> numberField;
  for (auto& n : run.Numbers) numberField.push_back(size_t(plans.Find(n.Name)));
  for (Integer i = 0; ANumbers && i < ANumbers->Count(); ++i)
    if (!InList(FieldsSum.get(), ANumbers->Get(i))) ANumbers->Put(i, String());

  const size_t nNum = run.Numbers.size();
  std::vector<double> acc(nodes.size() * nNum, 0.0);
  for (Integer r = 0; r < run.Rows; ++r) {
    for (uint32_t node : nodeOf[ids.Rows[size_t(r)]])
      for (size_t n = 0; n < nNum; ++n) acc[node * nNum + n] += run.Numbers[n].Rows[size_t(r)];
  }

  TResultWriter w(ADest, plans, !dataset);
  for (size_t node = 0; node < nodes.size(); ++node) {
    w.NewRecord();
    w.SetText(keyField, nodes[node]);
    for (size_t n = 0; n < nNum; ++n) w.SetFloat(numberField[n], acc[node * nNum + n]);
    w.Post();
  }
  w.Finish();
}

// ---- the two modes no caller selects ---------------------------------------------

void TDataSetPlus::DoFenBuZhuBiao() {
  TvqMemDataset* dest = DataSetDest;
  if (!dest) return;
  TOwned<TvqMemDataset> table(MakeOwned<TvqMemDataset>());
  DoFenBuBiao(DataSetSource, table.get());
  if (!table->Active()) return;
  // The second step merges the distribution by FenZhuField; its numbers are
  // the distribution's own fields (name + "a" + category index).
  TOwned<TStringList> basics(MakeOwned<TStringList>());
  TOwned<TStringList> numbers(MakeOwned<TStringList>());
  TOwned<TStringList> sums(MakeOwned<TStringList>());
  for (Integer i = 0; i < FieldsBasic->Count(); ++i)
    if (!SameText(FieldsBasic->Get(i), FenBuField)) basics->Add(FieldsBasic->Get(i));
  for (Integer p = FPageBegin; p <= FPageEnd + 1; ++p) {
    const Integer at = p <= FPageEnd ? p : FFenBuTypeidLists->Count() - 1;
    const Integer rec = CategoryIndex(at);
    for (Integer n = 0; n < FieldsNumber->Count(); ++n) {
      const String name = FieldsNumber->Get(n);
      if (StringEmpty(name)) continue;
      const String real = name + "a" + IntToStr(rec);
      numbers->Add(real);
      if (InList(FieldsSum.get(), name)) sums->Add(real);
    }
  }
  // The run's own sum list and field type describe the first step.
  std::swap(FieldsSum, sums);
  const TFenFieldType type = FFenFieldType;
  const TFenBuZhuMode mode = DataSetPlusMode;
  Finally restore{[&] {
    std::swap(FieldsSum, sums);
    FFenFieldType = type;
    DataSetPlusMode = mode;
  }};
  FFenFieldType = TFenFieldType::ftBasic;
  DataSetPlusMode = TFenBuZhuMode::dpHeBinBiao;
  DoFenZhuBiao(table.get(), dest, numbers.get(), basics.get(), FieldsSum.get(), TDataSourceMode::smDataSet);
}

void TDataSetPlus::DoCreateNodeValue(TDataSet* ADataSet) {
  if (!ADataSet || !ADataSet->Active()) return;
  TField* idField = ADataSet->FindField(FenZhuField);
  if (!idField) return;
  std::vector<TField*> fields;
  for (auto& [name, index] : TRun::DistinctNames(FieldsNumber.get())) fields.push_back(ADataSet->FieldByName(name));
  TControlsOff off(ADataSet);
  const Integer count = ADataSet->RecordCount();
  const size_t nNum = fields.size();
  // What each record receives from its descendants, summed in memory; every
  // ancestor of a record is on the stack (ids that are proper prefixes).
  std::vector<double> add(size_t(count) * nNum, 0.0);
  std::vector<uint8_t> hasAdd(size_t(count), 0);
  std::vector<std::pair<String, Integer>> stack;
  ADataSet->First();
  for (Integer r = 0; r < count && !ADataSet->Eof(); ++r, ADataSet->Next()) {
    const String id = idField->AsString();
    while (!stack.empty() && !(stack.back().first.size() < id.size() &&
                               id.compare(0, stack.back().first.size(), stack.back().first) == 0))
      stack.pop_back();
    for (size_t n = 0; n < nNum; ++n) {
      const double v = NumberOfField(fields[n]);
      for (auto& [pid, prow] : stack) add[size_t(prow) * nNum + n] += v;
    }
    for (auto& [pid, prow] : stack) hasAdd[size_t(prow)] = 1;
    if (!id.empty()) stack.push_back({id, r});
  }
  ADataSet->First();
  for (Integer r = 0; r < count && !ADataSet->Eof(); ++r, ADataSet->Next()) {
    if (!hasAdd[size_t(r)]) continue;
    ADataSet->Edit();
    for (size_t n = 0; n < nNum; ++n) fields[n]->SetAsFloat(NumberOfField(fields[n]) + add[size_t(r) * nNum + n]);
    ADataSet->Post();
  }
  ADataSet->First();
}
