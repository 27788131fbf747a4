// The record storage under the data controllers: value types, lazily
// allocated records, internal records, custom values, display texts with
// generation counters, record IDs, columns added and removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/uvqVariant.h"
#include "griddata/uvqDataManager.h"
#include "platform/rtl/SysUtils.h"

namespace {

struct Store {
  TOwned<TvqDataStorage> S = MakeOwned<TvqDataStorage>();
  TvqValueDef* Add(TvqValueTypeClass t, bool textStored = false) {
    return S->ValueDefs()->Add(t, true, textStored, nullptr);
  }
};

class Hooks : public TObject {
 public:
  int Calls = 0;
  void Value(TvqValueDef*, Integer index, Variant& v) {
    ++Calls;
    v = index * 10;
  }
  void Text(TvqValueDef*, Integer, String& t) {
    ++Calls;
    t = "[" + t + "]";
  }
  int Cleared = 0;
  void ClearedInternal(TObject*) { ++Cleared; }
};

}  // namespace

TEST(ValueTypes, CaptionsAndComparisons) {
  EXPECT_EQ(TvqStringValueType::ClassRef()->Caption(), "String");
  EXPECT_EQ(TvqFMTBcdValueType::ClassRef()->Caption(), "FMTBcd");
  EXPECT_EQ(TvqValueType::ClassRef()->Caption(), "");
  int32_t a = INT32_MIN, b = 1;
  EXPECT_LT(TvqIntegerValueType::ClassRef()->CompareValues(&a, &b), 0);
  double x = 0.1 + 0.2, y = 0.3, z = x;
  EXPECT_EQ(TvqFloatValueType::ClassRef()->CompareValues(&x, &z), 0);
  EXPECT_NE(TvqFloatValueType::ClassRef()->CompareValues(&x, &y), 0);
  String s1 = "abc", s2 = "ABC";
  EXPECT_EQ(TvqStringValueType::ClassRef()->CompareValues(&s1, &s2), 0);
  WideString w1 = u"abc", w2 = u"ABC";
  EXPECT_GT(TvqWideStringValueType::ClassRef()->CompareValues(&w1, &w2), 0);
  EXPECT_LT(TvqStringValueType::ClassRef()->CompareValues(nullptr, &s1), 0);
  int64_t big = 4294967296, one = 1;
  EXPECT_GT(TvqLargeIntValueType::ClassRef()->CompareValues(&big, &one), 0);
  Variant v = "12";
  EXPECT_TRUE(TvqIntegerValueType::ClassRef()->IsValueValid(v));
  EXPECT_EQ(v.VType(), varInteger);
  Variant bad = "x";
  EXPECT_FALSE(TvqIntegerValueType::ClassRef()->IsValueValid(bad));
}

TEST(DataStorage, UnwrittenRecordsReadNullAndSortFirst) {
  Store st;
  TvqValueDef* d = st.Add(TvqIntegerValueType::ClassRef());
  st.S->SetRecordCount(2);
  EXPECT_EQ(st.S->RecordBuffers(0), nullptr);
  st.S->SetValue(1, d, 5);
  EXPECT_TRUE(st.S->GetValue(0, d).IsNull());
  EXPECT_EQ(st.S->GetDisplayText(0, d), "");
  EXPECT_EQ(st.S->GetDisplayText(1, d), "5");
  EXPECT_LT(st.S->CompareRecords(0, 1, d), 0);
  EXPECT_EQ(st.S->GetTag(1, d), nullptr);
}

TEST(DataStorage, StringsNullsAndEmptyTexts) {
  Store st;
  TvqValueDef* d = st.Add(TvqStringValueType::ClassRef());
  st.S->AppendRecord();
  st.S->SetValue(0, d, "abc");
  EXPECT_EQ(st.S->GetValue(0, d).AsString(), "abc");
  st.S->SetValue(0, d, Variant::Null());
  EXPECT_TRUE(st.S->GetValue(0, d).IsNull());
  st.S->SetValue(0, d, "");
  EXPECT_FALSE(st.S->GetValue(0, d).IsNull());
  st.S->SetValue(0, d, Variant());  // unassigned is not null
  EXPECT_EQ(st.S->GetValue(0, d).AsString(), "");
}

// A value that cannot be converted leaves the cell as it was and holds
// nothing behind the null flag (the sanitizer build reports a leak).
TEST(DataStorage, AFailedConversionLeavesTheCellNull) {
  Store st;
  TvqValueDef* w = st.Add(TvqWideStringValueType::ClassRef());
  TvqValueDef* s = st.Add(TvqStringValueType::ClassRef());
  st.S->AppendRecord();
  Variant bad = VarArrayOf({1, 2});
  EXPECT_THROW(st.S->SetValue(0, w, bad), Exception);
  EXPECT_THROW(st.S->SetValue(0, s, bad), Exception);
  EXPECT_TRUE(st.S->GetValue(0, w).IsNull());
  EXPECT_TRUE(st.S->GetValue(0, s).IsNull());
}

TEST(DataStorage, AddingAndRemovingColumnsKeepsValues) {
  Store st;
  TvqValueDef* a = st.Add(TvqIntegerValueType::ClassRef());
  for (int i = 0; i < 3; ++i) st.S->SetValue(st.S->AppendRecord(), a, i + 1);
  TvqValueDef* b = st.Add(TvqStringValueType::ClassRef(), true);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(st.S->GetValue(i, a).AsInteger(), i + 1);
    EXPECT_TRUE(st.S->GetValue(i, b).IsNull());
  }
  st.S->SetValue(1, b, "x");
  a->Free();
  EXPECT_EQ(st.S->GetValue(1, b).AsString(), "x");
  EXPECT_NE(st.S->RecordBuffers(1), nullptr);
  b->Free();  // the only stored column: every record buffer goes
  EXPECT_EQ(st.S->RecordBuffers(1), nullptr);
  EXPECT_EQ(st.S->RecordCount(), 3);
}

TEST(DataStorage, CustomValuesAreFetchedOncePerInvalidation) {
  Store st;
  Hooks h;
  TvqValueDef* d = st.Add(TvqIntegerValueType::ClassRef());
  d->SetValueSourceType(TvqValueSourceType::vstCustom);
  d->OnGetValueEvent = TvqGetValueEvent(&h, &Hooks::Value);
  d->InvalidateValue();
  st.S->SetRecordCount(3);
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(st.S->GetValue(i, d).AsInteger(), i * 10);
  EXPECT_EQ(h.Calls, 3);
  d->InvalidateValue();
  EXPECT_EQ(st.S->CompareRecords(2, 1, d), 1);
  EXPECT_EQ(h.Calls, 5);
}

// A computed cell's stored text is the text of the value its event gave,
// whether it is kept or made from the stored value when asked for: a text
// that is not what the value type would show of the stored value (a
// number given as text, a date given as a number) stays as given.
TEST(DataStorage, ComputedCellsKeepTheTextOfTheValueGiven) {
  struct Case {
    TvqValueTypeClass Type;
    Variant Value;
  };
  const Case cases[] = {
      {TvqFloatValueType::ClassRef(), Variant(2.5)},
      {TvqFloatValueType::ClassRef(), Variant(0.1 + 0.2)},
      {TvqFloatValueType::ClassRef(), Variant("1.50")},
      {TvqFloatValueType::ClassRef(), Variant::FromCurrencyRaw(15000)},
      {TvqFloatValueType::ClassRef(), Variant(int32_t(7))},
      {TvqFloatValueType::ClassRef(), Variant::Null()},
      {TvqIntegerValueType::ClassRef(), Variant(int32_t(-7))},
      {TvqIntegerValueType::ClassRef(), Variant(7.0)},
      {TvqIntegerValueType::ClassRef(), Variant("007")},
      {TvqStringValueType::ClassRef(), Variant("ab")},
      {TvqStringValueType::ClassRef(), Variant(12)},
      {TvqDateTimeValueType::ClassRef(), Variant(45000.5)},
      {TvqDateTimeValueType::ClassRef(), Variant::FromDate(45000.5)},
  };
  struct Given : TObject {
    Variant Value;
    void Get(TvqValueDef*, Integer, Variant& v) { v = Value; }
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Store st;
    Given g;
    g.Value = cases[i].Value;
    TvqValueDef* d = st.Add(cases[i].Type, true);
    d->SetValueSourceType(TvqValueSourceType::vstCustom);
    d->OnGetValueEvent = TvqGetValueEvent(&g, &Given::Get);
    d->InvalidateValue();
    st.S->SetRecordCount(1);
    st.S->GetValue(0, d);
    const String text = VarToStr(cases[i].Value);
    EXPECT_EQ(st.S->GetStoredDisplayText(0, d), text);
    EXPECT_EQ(st.S->GetDisplayText(0, d), text);
    EXPECT_FALSE(st.S->SetValueAndText(0, d, st.S->GetStoredValue(0, d), text));
    // Computed again after a text was set: the value's text again.
    st.S->SetDisplayText(0, d, "x");
    EXPECT_EQ(st.S->GetStoredDisplayText(0, d), "x");
    d->InvalidateValue();
    st.S->GetValue(0, d);
    EXPECT_EQ(st.S->GetStoredDisplayText(0, d), text);
  }
}

TEST(DataStorage, FormattedTextsAreCachedPerGeneration) {
  Store st;
  Hooks h;
  TvqValueDef* d = st.Add(TvqStringValueType::ClassRef(), true);
  d->OnGetDisplayTextEvent = TvqGetDisplayTextEvent(&h, &Hooks::Text);
  d->InvalidateDisplayText();
  st.S->AppendRecord();
  st.S->SetDisplayText(0, d, "t");
  EXPECT_EQ(st.S->GetStoredDisplayText(0, d), "t");
  EXPECT_EQ(st.S->GetDisplayText(0, d), "[t]");
  EXPECT_EQ(st.S->GetDisplayText(0, d), "[t]");
  EXPECT_EQ(h.Calls, 1);
  EXPECT_EQ(st.S->GetStoredDisplayText(0, d), "[t]");
  d->InvalidateDisplayText();
  EXPECT_EQ(st.S->GetDisplayText(0, d), "[t]");
  EXPECT_EQ(h.Calls, 2);
  st.S->SetDisplayText(0, d, "u");  // a new stored text is formatted again
  EXPECT_EQ(st.S->GetDisplayText(0, d), "[u]");
  EXPECT_EQ(h.Calls, 3);
}

TEST(DataStorage, RecordIDsRestartWhenEmpty) {
  Store st;
  st.Add(TvqIntegerValueType::ClassRef());
  st.S->SetUseRecordID(true);
  for (int i = 0; i < 3; ++i) st.S->AppendRecord();
  EXPECT_EQ(st.S->GetRecordID(0), 1);
  EXPECT_EQ(st.S->GetRecordID(2), 3);
  st.S->SetRecordCount(0);
  st.S->AppendRecord();
  EXPECT_EQ(st.S->GetRecordID(0), 1);
}

// Switching record IDs on or off empties the records and lays their
// areas out again: afterwards they read Null in every column (no ID byte
// reads as a value) and carry IDs only while IDs are on. The internal
// records keep their values and their layout through the switches, also
// when a column comes or goes afterwards.
TEST(DataStorage, SwitchingRecordIDsKeepsEveryRecordsLayout) {
  Store st;
  TvqValueDef* num = st.Add(TvqIntegerValueType::ClassRef());
  TvqValueDef* text = st.Add(TvqStringValueType::ClassRef());
  const Integer internal = st.S->AddInternalRecord();
  st.S->SetValue(internal, num, 42);
  st.S->SetValue(internal, text, "new row");
  auto fill = [&] {
    for (Integer r = 0; r < st.S->RecordCount(); ++r) {
      st.S->SetValue(r, num, r + 7);
      st.S->SetValue(r, text, "r" + std::to_string(r));
    }
  };
  auto expectEmptied = [&](const char* AStep) {
    SCOPED_TRACE(AStep);
    for (Integer r = 0; r < st.S->RecordCount(); ++r) {
      EXPECT_TRUE(st.S->GetValue(r, num).IsNull()) << "record " << r;
      EXPECT_TRUE(st.S->GetValue(r, text).IsNull()) << "record " << r;
      EXPECT_EQ(st.S->GetDisplayText(r, text), "");
    }
    EXPECT_EQ(st.S->GetValue(internal, num).AsInteger(), 42);
    EXPECT_EQ(st.S->GetValue(internal, text).AsString(), "new row");
  };
  for (int i = 0; i < 3; ++i) st.S->AppendRecord();
  fill();
  st.S->SetUseRecordID(true);
  expectEmptied("IDs on");
  for (Integer r = 0; r < 3; ++r) EXPECT_EQ(st.S->GetRecordID(r), r + 1);
  fill();
  TvqValueDef* added = st.Add(TvqStringValueType::ClassRef(), true);
  EXPECT_EQ(st.S->GetValue(internal, num).AsInteger(), 42);
  EXPECT_EQ(st.S->GetValue(internal, text).AsString(), "new row");
  EXPECT_TRUE(st.S->GetValue(internal, added).IsNull());
  EXPECT_EQ(st.S->GetDisplayText(internal, added), "");
  st.S->SetValue(internal, added, "added");
  st.S->SetDisplayText(internal, added, "shown");
  EXPECT_EQ(st.S->GetDisplayText(internal, added), "shown");
  for (Integer r = 0; r < 3; ++r) {
    EXPECT_EQ(st.S->GetValue(r, num).AsInteger(), r + 7);
    EXPECT_EQ(st.S->GetRecordID(r), r + 1);
  }
  st.S->SetUseRecordID(false);
  expectEmptied("IDs off");
  EXPECT_EQ(st.S->GetValue(internal, added).AsString(), "added");
  fill();
  st.S->SetUseRecordID(true);
  expectEmptied("IDs on again");
  for (Integer r = 0; r < 3; ++r) EXPECT_GT(st.S->GetRecordID(r), 0);
  EXPECT_NE(st.S->GetRecordID(0), st.S->GetRecordID(1));
  added->Free();
  EXPECT_EQ(st.S->GetValue(internal, text).AsString(), "new row");
  // A record appended now takes the next ID and keeps its values.
  const Integer r = st.S->AppendRecord();
  st.S->SetValue(r, num, 5);
  EXPECT_EQ(st.S->GetValue(r, num).AsInteger(), 5);
  EXPECT_GT(st.S->GetRecordID(r), st.S->GetRecordID(2));
}

TEST(DataStorage, InternalRecordsUseTheirSlotsAgain) {
  Store st;
  Hooks h;
  st.S->OnClearInternalRecords = TNotifyEvent(&h, &Hooks::ClearedInternal);
  TvqValueDef* d = st.Add(TvqStringValueType::ClassRef());
  EXPECT_EQ(st.S->AddInternalRecord(), -1);
  EXPECT_EQ(st.S->AddInternalRecord(), -2);
  st.S->SetValue(-1, d, "new row");
  EXPECT_EQ(st.S->GetValue(-1, d).AsString(), "new row");
  st.S->DeleteRecord(-1);
  EXPECT_EQ(st.S->AddInternalRecord(), -1);
  EXPECT_TRUE(st.S->GetValue(-1, d).IsNull());
  st.S->ClearInternalRecords();
  EXPECT_EQ(h.Cleared, 1);
}

TEST(DataStorage, ValuesRoundTripThroughTheTaggedStream) {
  struct Case {
    TvqValueTypeClass Type;
    Variant Value;
  } cases[] = {
      {TvqStringValueType::ClassRef(), "中文"},
      {TvqWideStringValueType::ClassRef(), WideString(u"\uD55C\uAE00 \u4E2D \u00E9")},  // beyond GBK
      {TvqSmallintValueType::ClassRef(), int16_t(-7)},
      {TvqIntegerValueType::ClassRef(), 123456},
      {TvqWordValueType::ClassRef(), uint16_t(65535)},
      {TvqBooleanValueType::ClassRef(), true},
      {TvqFloatValueType::ClassRef(), 1.0 / 3},
      {TvqDateTimeValueType::ClassRef(), Variant::FromDate(42409.25)},
      {TvqLargeIntValueType::ClassRef(), Int64(1) << 40},
      {TvqFMTBcdValueType::ClassRef(), Variant::FromFMTBcd("-12.5")},
      {TvqVariantValueType::ClassRef(), 3.5},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> a(64, 0), b(64, 0);
    c.Type->SetDataValue(a.data(), c.Value);
    TMemoryStream s;
    c.Type->WriteDataValue(a.data(), s);
    s.SetPosition(0);
    c.Type->ReadDataValue(b.data(), s);
    // GetValue and CompareValues take the prepared pointer (the held
    // value for the pointer-held types).
    const void* pa = a.data();
    const void* pb = b.data();
    c.Type->PrepareValueBuffer(pa);
    c.Type->PrepareValueBuffer(pb);
    EXPECT_EQ(VarCompare(c.Type->GetValue(pb), c.Type->GetValue(pa)), 0) << c.Type->Caption();
    EXPECT_EQ(c.Type->CompareValues(pa, pb), 0) << c.Type->Caption();
    c.Type->FreeBuffer(a.data());
    c.Type->FreeBuffer(b.data());
  }
}

TEST(DataStorage, WideStringStreamImageIsTheUtf16Text) {
  // Count of UTF-16 units, then the units: "\uD55C\uAE00 \u4E2D \u00E9", of which GBK
  // holds only the space and the middle character.
  const std::vector<uint8_t> image = {6, 0, 0, 0, 0x5C, 0xD5, 0x00, 0xAE, 0x20, 0x00,
                                      0x2D, 0x4E, 0x20, 0x00, 0xE9, 0x00};
  const WideString text = u"\uD55C\uAE00 \u4E2D \u00E9";
  TvqValueTypeClass type = TvqWideStringValueType::ClassRef();
  std::vector<uint8_t> cell(16, 0);
  type->SetDataValue(cell.data(), Variant(text));
  TMemoryStream written;
  type->WriteDataValue(cell.data(), written);
  const uint8_t* p = static_cast<const uint8_t*>(written.Memory());
  EXPECT_EQ(std::vector<uint8_t>(p, p + written.Size()), image);

  // A stream written earlier reads back the same.
  TMemoryStream earlier;
  earlier.WriteBuffer(image.data(), Int64(image.size()));
  earlier.SetPosition(0);
  std::vector<uint8_t> read(16, 0);
  type->ReadDataValue(read.data(), earlier);
  const void* held = read.data();
  type->PrepareValueBuffer(held);
  EXPECT_EQ(type->GetValue(held).AsWideString(), text);
  type->FreeBuffer(cell.data());
  type->FreeBuffer(read.data());
}

namespace {

// Counts the tags the storage releases; the tags are heap integers.
struct TagOwner {
  std::vector<int> Freed;
  void Free(TvqValueDef*, void* ATag) {
    Freed.push_back(*static_cast<int*>(ATag));
    delete static_cast<int*>(ATag);
  }
};

}  // namespace

TEST(DataStorage, ATagIsOwnedAndReleasedWhenReplacedOrItsRecordGoes) {
  TagOwner owner;
  {
    Store st;
    TvqValueDef* a = st.Add(TvqIntegerValueType::ClassRef());
    TvqValueDef* b = st.Add(TvqStringValueType::ClassRef(), true);
    a->OnFreeTagEvent = TvqFreeTagEvent(&owner, &TagOwner::Free);
    b->OnFreeTagEvent = TvqFreeTagEvent(&owner, &TagOwner::Free);
    st.S->SetRecordCount(4);
    st.S->SetTag(1, a, new int(1));
    EXPECT_EQ(*static_cast<int*>(st.S->GetTag(1, a)), 1);
    EXPECT_EQ(st.S->GetTag(1, b), nullptr);
    st.S->SetTag(1, a, new int(2));  // replaces: 1 goes
    EXPECT_EQ(owner.Freed, std::vector<int>({1}));
    st.S->SetTag(1, a, st.S->GetTag(1, a));  // the same tag again stays
    EXPECT_EQ(owner.Freed.size(), 1u);
    st.S->SetValue(1, a, 5);  // values leave the tag alone
    EXPECT_EQ(*static_cast<int*>(st.S->GetTag(1, a)), 2);
    st.S->SetTag(2, b, new int(3));
    st.S->SetTag(3, a, new int(4));
    st.S->DeleteRecord(1);  // 2 goes; record 2 becomes 1
    EXPECT_EQ(owner.Freed, std::vector<int>({1, 2}));
    EXPECT_EQ(*static_cast<int*>(st.S->GetTag(1, b)), 3);
    st.S->SetTag(1, b, nullptr);  // cleared: 3 goes
    EXPECT_EQ(owner.Freed, std::vector<int>({1, 2, 3}));
    // Refused: the caller keeps the object.
    int kept = 9;
    EXPECT_THROW(st.S->SetTag(7, a, &kept), EInvalidOperation);
    EXPECT_THROW(st.S->SetTag(-1, a, &kept), EInvalidOperation);
    TvqValueDef* c = st.Add(TvqIntegerValueType::ClassRef());  // no release hook
    EXPECT_THROW(st.S->SetTag(0, c, &kept), EInvalidOperation);
    EXPECT_EQ(st.S->GetTag(0, c), nullptr);
  }  // the storage goes: 4 with it
  EXPECT_EQ(owner.Freed, std::vector<int>({1, 2, 3, 4}));
}

// A column that first takes custom values once records hold values opens
// the bytes of its stamp in every record: whichever column it is, every
// other cell keeps its value, its text and its tag, in the records of the
// data and in the internal ones, and the computed values are fetched once
// per invalidation.
TEST(DataStorage, AColumnTurnedCustomAfterALoadKeepsEveryOtherCell) {
  const TvqValueTypeClass types[3] = {TvqStringValueType::ClassRef(), TvqIntegerValueType::ClassRef(),
                                      TvqFloatValueType::ClassRef()};
  const auto valueOf = [](Integer c, Integer r) {
    return c == 0 ? Variant("t" + IntToStr(r)) : c == 1 ? Variant(int32_t(r - 7)) : Variant(r + 0.25);
  };
  for (Integer turned = 0; turned < 3; ++turned) {
    SCOPED_TRACE(turned);
    TagOwner owner;
    Store st;
    Hooks h;
    TvqValueDef* defs[3];
    for (Integer c = 0; c < 3; ++c) {
      defs[c] = st.Add(types[c], c != 1);
      defs[c]->OnFreeTagEvent = TvqFreeTagEvent(&owner, &TagOwner::Free);
    }
    st.S->SetRecordCount(3);
    const Integer internal = st.S->AddInternalRecord();
    for (Integer r : {Integer(0), Integer(1), Integer(2), internal})
      for (Integer c = 0; c < 3; ++c) {
        st.S->SetValue(r, defs[c], valueOf(c, r));
        st.S->SetDisplayText(r, defs[c], "d" + IntToStr(c) + IntToStr(r));
      }
    for (Integer c = 0; c < 3; ++c) st.S->SetTag(1, defs[c], new int(int(c)));
    defs[turned]->SetValueSourceType(TvqValueSourceType::vstCustom);
    defs[turned]->OnGetValueEvent = TvqGetValueEvent(&h, &Hooks::Value);
    defs[turned]->InvalidateValue();
    for (int round = 0; round < 2; ++round)
      for (Integer r = 0; r < 3; ++r) EXPECT_EQ(VarToStr(st.S->GetValue(r, defs[turned])), IntToStr(r * 10)) << r;
    EXPECT_EQ(h.Calls, 3);
    for (Integer r : {Integer(0), Integer(1), Integer(2), internal})
      for (Integer c = 0; c < 3; ++c) {
        SCOPED_TRACE(testing::Message() << "record " << r << ", column " << c);
        if (c != turned || r < 0) {
          EXPECT_EQ(VarCompare(st.S->GetValue(r, defs[c]), valueOf(c, r)), 0);
        }
        if (c != 1 && (c != turned || r < 0)) {
          EXPECT_EQ(st.S->GetStoredDisplayText(r, defs[c]), "d" + IntToStr(c) + IntToStr(r));
        }
      }
    for (Integer c = 0; c < 3; ++c) EXPECT_EQ(*static_cast<int*>(st.S->GetTag(1, defs[c])), c);
    EXPECT_TRUE(owner.Freed.empty());
  }
}

// Records share blocks of slots: many records, holes left by deleted and
// never-written records, a column added (every record moves to wider
// slots) and removed again, freed slots
// used again, a reload after everything went. Every value, held strings
// included, stays with its record throughout.
TEST(DataStorage, RecordsInSharedBlocksKeepTheirValuesThroughEveryChange) {
  Store st;
  TvqValueDef* num = st.Add(TvqIntegerValueType::ClassRef());
  TvqValueDef* text = st.Add(TvqStringValueType::ClassRef(), true);
  const Integer n = 10000;
  std::vector<Integer> expected;
  for (Integer i = 0; i < n; ++i) {
    Integer r = st.S->AppendRecord();
    if (i % 9 == 4) continue;  // never written: no buffer
    st.S->SetValue(r, num, i);
    st.S->SetValue(r, text, "t" + std::to_string(i));
    st.S->SetDisplayText(r, text, "d" + std::to_string(i));
  }
  for (Integer i = 0; i < n; ++i) expected.push_back(i);
  auto check = [&](const char* AStep) {
    SCOPED_TRACE(AStep);
    ASSERT_EQ(st.S->RecordCount(), Integer(expected.size()));
    for (Integer r = 0; r < st.S->RecordCount(); ++r) {
      const Integer i = expected[size_t(r)];
      if (i % 9 == 4) {
        ASSERT_EQ(st.S->RecordBuffers(r), nullptr);
        continue;
      }
      ASSERT_EQ(st.S->GetValue(r, num).AsInteger(), i);
      ASSERT_EQ(st.S->GetValue(r, text).AsString(), "t" + std::to_string(i));
      ASSERT_EQ(st.S->GetDisplayText(r, text), "d" + std::to_string(i));
    }
  };
  check("loaded");
  for (Integer r = n - 1; r >= 0; r -= 3) {
    st.S->DeleteRecord(r);
    expected.erase(expected.begin() + r);
  }
  check("deleted");
  TvqValueDef* front = st.S->ValueDefs()->Add(TvqFloatValueType::ClassRef(), true, false, nullptr);
  check("column added");
  for (Integer r = 0; r < st.S->RecordCount(); r += 2)
    if (st.S->RecordBuffers(r)) st.S->SetValue(r, front, r * 0.5);
  // Freed slots come back zeroed.
  for (Integer k = 0; k < 500; ++k) {
    Integer r = st.S->AppendRecord();
    expected.push_back(n + k);
    if ((n + k) % 9 == 4) continue;
    EXPECT_TRUE(st.S->GetValue(r, front).IsNull());
    st.S->SetValue(r, num, n + k);
    st.S->SetValue(r, text, "t" + std::to_string(n + k));
    st.S->SetDisplayText(r, text, "d" + std::to_string(n + k));
  }
  check("appended into freed slots");
  for (Integer r = 0; r < n / 2; r += 2) {
    if (st.S->RecordBuffers(r)) {
      EXPECT_EQ(st.S->GetValue(r, front).AsDouble(), r * 0.5);
    }
  }
  front->Free();
  check("column removed");
  st.S->ClearRecords(true);
  EXPECT_EQ(st.S->RecordCount(), 0);
  st.S->SetValue(st.S->AppendRecord(), text, "again");
  EXPECT_EQ(st.S->GetValue(0, text).AsString(), "again");
  EXPECT_TRUE(st.S->GetValue(0, num).IsNull());
}

// Texts of every length live in the storage: short and long ones, the
// empty text beside null, texts rewritten with other lengths; what a
// round frees the next one takes again, so the storage does not grow
// while the number of texts stays.
TEST(DataStorage, TextsOfEveryLengthAreKeptAndTheirRoomIsUsedAgain) {
  Store st;
  TvqValueDef* value = st.Add(TvqStringValueType::ClassRef());
  TvqValueDef* shown = st.Add(TvqIntegerValueType::ClassRef(), true);
  const Integer n = 2000;
  st.S->SetRecordCount(n);
  auto text = [](Integer r, Integer round) { return String(size_t((r * 7 + round * 13) % 700), char('a' + r % 26)); };
  size_t reserved = 0;
  for (Integer round = 0; round < 6; ++round) {
    for (Integer r = 0; r < n; ++r) {
      st.S->SetValue(r, value, text(r, round));
      st.S->SetValue(r, shown, r);
      st.S->SetDisplayText(r, shown, text(r, round + 1));
    }
    for (Integer r = 0; r < n; ++r) {
      ASSERT_EQ(st.S->GetValue(r, value).AsString(), text(r, round)) << r;
      ASSERT_FALSE(st.S->GetValue(r, value).IsNull());
      ASSERT_EQ(st.S->GetDisplayText(r, shown), text(r, round + 1)) << r;
    }
    // The lengths of a round are those of any other, on other records.
    if (round == 1) reserved = st.S->BytesReserved();
    if (round > 1) {
      EXPECT_LE(st.S->BytesReserved(), reserved + reserved / 10) << round;
    }
  }
  st.S->SetValue(3, value, Variant::Null());
  EXPECT_TRUE(st.S->GetValue(3, value).IsNull());
  EXPECT_EQ(st.S->CompareRecords(3, 4, value), -1);
  st.S->SetValue(4, value, String("ABC"));
  st.S->SetValue(5, value, String("abc"));
  EXPECT_EQ(st.S->CompareRecords(4, 5, value), 0);
  st.S->ClearRecords(true);
  EXPECT_EQ(st.S->BytesReserved(), 0u);
}

// Tags stay with their records when a column added or removed moves
// every record.
TEST(DataStorage, TagsFollowTheirRecordsWhenColumnsComeAndGo) {
  TagOwner owner;
  {
    Store st;
    TvqValueDef* a = st.Add(TvqIntegerValueType::ClassRef());
    a->OnFreeTagEvent = TvqFreeTagEvent(&owner, &TagOwner::Free);
    for (Integer r = 0; r < 100; ++r) st.S->SetValue(st.S->AppendRecord(), a, r);
    st.S->SetTag(10, a, new int(10));
    st.S->SetTag(90, a, new int(90));
    TvqValueDef* b = st.Add(TvqStringValueType::ClassRef(), true);
    EXPECT_EQ(*static_cast<int*>(st.S->GetTag(10, a)), 10);
    EXPECT_EQ(*static_cast<int*>(st.S->GetTag(90, a)), 90);
    b->Free();
    EXPECT_EQ(*static_cast<int*>(st.S->GetTag(90, a)), 90);
    EXPECT_TRUE(owner.Freed.empty());
    st.S->DeleteRecord(10);
    EXPECT_EQ(owner.Freed, std::vector<int>({10}));
  }
  EXPECT_EQ(owner.Freed, std::vector<int>({10, 90}));
}

// A column's numbers read in one pass, without variants, as the values
// read one by one would give them.
TEST(DataStorage, ColumnNumbersAreReadStraightFromTheCells) {
  Store st;
  struct Case {
    TvqValueTypeClass Type;
    Variant Value;
    double Number;
  } cases[] = {
      {TvqSmallintValueType::ClassRef(), int16_t(-7), -7},
      {TvqIntegerValueType::ClassRef(), 123456, 123456},
      {TvqWordValueType::ClassRef(), uint16_t(65535), 65535},
      {TvqLargeIntValueType::ClassRef(), Int64(1) << 40, double(Int64(1) << 40)},
      {TvqBooleanValueType::ClassRef(), true, -1},  // as a variant converts it
      {TvqFloatValueType::ClassRef(), 2.5, 2.5},
      {TvqDateTimeValueType::ClassRef(), Variant::FromDate(42409.25), 42409.25},
  };
  std::vector<TvqValueDef*> defs;
  for (const Case& c : cases) defs.push_back(st.Add(c.Type));
  st.S->SetRecordCount(4);  // record 1 never written, record 2 null
  for (size_t k = 0; k < defs.size(); ++k) {
    st.S->SetValue(0, defs[k], cases[k].Value);
    st.S->SetValue(3, defs[k], cases[k].Value);
    st.S->SetValue(2, defs[k], Variant::Null());
  }
  const Integer order[] = {3, 2, 1, 0};
  for (size_t k = 0; k < defs.size(); ++k) {
    SCOPED_TRACE(cases[k].Type->Caption());
    EXPECT_NE(st.S->CellNumberKind(defs[k]), TvqCellNumberKind::cnNone);
    double values[4] = {-1, -1, -1, -1};
    uint8_t nulls[4] = {9, 9, 9, 9};
    EXPECT_EQ(st.S->ReadNumbers(defs[k], order, 4, values, nulls), 2);
    EXPECT_EQ(std::vector<double>(values, values + 4), std::vector<double>({cases[k].Number, 0, 0, cases[k].Number}));
    EXPECT_EQ(std::vector<uint8_t>(nulls, nulls + 4), std::vector<uint8_t>({0, 1, 1, 0}));
    EXPECT_EQ(st.S->ReadNumbers(defs[k], nullptr, 2, values, nullptr), 1);  // records 0 and 1
    EXPECT_EQ(values[0], cases[k].Number);
    int64_t integers[4];
    const bool integral = cases[k].Type != TvqFloatValueType::ClassRef() && cases[k].Type != TvqDateTimeValueType::ClassRef();
    EXPECT_EQ(st.S->ReadIntegers(defs[k], order, 4, integers, nullptr), integral ? 2 : -1);
    if (integral) {
      EXPECT_EQ(integers[0], cases[k].Value.AsInt64());
    }
    double one = 0;
    EXPECT_TRUE(st.S->ReadNumber(3, defs[k], st.S->CellNumberKind(defs[k]), one));
    EXPECT_EQ(one, cases[k].Number);
    EXPECT_FALSE(st.S->ReadNumber(1, defs[k], st.S->CellNumberKind(defs[k]), one));
  }
  // Values that are not numbers in cells are read one by one.
  Hooks h;
  TvqValueDef* custom = st.Add(TvqIntegerValueType::ClassRef());
  custom->SetValueSourceType(TvqValueSourceType::vstCustom);
  custom->OnGetValueEvent = TvqGetValueEvent(&h, &Hooks::Value);
  TvqValueDef* text = st.Add(TvqStringValueType::ClassRef());
  TvqValueDef* bcd = st.Add(TvqFMTBcdValueType::ClassRef());
  double values[4];
  for (TvqValueDef* d : {custom, text, bcd}) {
    EXPECT_EQ(st.S->CellNumberKind(d), TvqCellNumberKind::cnNone);
    EXPECT_EQ(st.S->ReadNumbers(d, order, 4, values, nullptr), -1);
  }
}

// The only text of a storage replaced by one of another length: the new
// text must survive the old one's release.
TEST(DataStorage, TheOnlyTextReplacedByAnotherLengthIsKept) {
  Store st;
  TvqValueDef* d = st.Add(TvqStringValueType::ClassRef());
  st.S->AppendRecord();
  for (const size_t length : {1, 40, 3, 900, 2, 1200, 5}) {
    const String text(length, 'x');
    st.S->SetValue(0, d, text);
    ASSERT_EQ(st.S->GetValue(0, d).AsString(), text) << length;
  }
}

// The records of the data go at once on a reload; the internal records
// (the new-item row, saved records) keep their texts, and wide strings go
// with their records.
TEST(DataStorage, ClearingTheRecordsKeepsTheInternalRecordsTexts) {
  Store st;
  TvqValueDef* text = st.Add(TvqStringValueType::ClassRef(), true);
  TvqValueDef* wide = st.Add(TvqWideStringValueType::ClassRef());
  for (Integer r = 0; r < 100; ++r) {
    st.S->SetValue(st.S->AppendRecord(), text, "record " + std::to_string(r));
    st.S->SetDisplayText(r, text, "shown " + std::to_string(r));
  }
  const Integer internal = st.S->AddInternalRecord();
  st.S->SetValue(internal, text, "new row");
  st.S->SetDisplayText(internal, text, "new row shown");
  st.S->ClearRecords(true);
  EXPECT_EQ(st.S->RecordCount(), 0);
  EXPECT_EQ(st.S->GetValue(internal, text).AsString(), "new row");
  EXPECT_EQ(st.S->GetDisplayText(internal, text), "new row shown");
  st.S->SetValue(st.S->AppendRecord(), text, "again");
  st.S->SetValue(0, wide, WideString(u"\u4E2D"));
  st.S->ClearRecords(true);  // the wide string is released with its record
  st.S->SetValue(st.S->AppendRecord(), text, "third");
  EXPECT_EQ(st.S->GetValue(0, text).AsString(), "third");
  EXPECT_EQ(st.S->GetValue(internal, text).AsString(), "new row");
}

namespace {

// A record read with its text made from its value, or with a text of its own.
class DataStorageTestReader : public TvqValueDefReader {
 public:
  Variant Value;
  String Text;
  bool OfValue = false;
  Variant GetValue(TvqValueDef*) override { return Value; }
  String GetDisplayText(TvqValueDef*) override { return Text; }
  bool IsTextOfValue(TvqValueDef*) override { return OfValue; }
  bool IsInternal(TvqValueDef*) override { return false; }
};

}  // namespace

// The value and text set in one step leave every record as the value set
// and then the text set where it differs did, whatever text the record
// held: one made from its value, one of its own, none; for records of
// text-stored and plain integer and string columns, and the same answer
// whether anything changed.
TEST(DataStorage, AValueAndTextSetInOneStepIsTheTwoSets) {
  struct TRecordState {
    Variant Value;
    const char* Text;
    bool OfValue;
  };
  const TRecordState states[] = {{Variant(0), "", true},         {Variant(1), "", true},
                                 {Variant(1), "True", false},    {Variant(1), "Yes", false},
                                 {Variant::Null(), "", true},    {Variant::Null(), "True", false},
                                 {Variant(7), "7", false},       {Variant(0), "False", false}};
  const Variant sets[] = {Variant(1), Variant(0), Variant("1"), Variant::Null()};
  const char* texts[] = {"True", "False", "1", ""};
  const TvqValueTypeClass types[] = {TvqIntegerValueType::ClassRef(), TvqStringValueType::ClassRef()};
  for (TvqValueTypeClass type : types)
    for (bool textStored : {true, false})
      for (size_t v = 0; v < std::size(sets); ++v)
        for (const char* text : texts) {
          Store one, two;
          TvqValueDef* d1 = one.Add(type, textStored);
          TvqValueDef* d2 = two.Add(type, textStored);
          DataStorageTestReader reader;
          for (const TRecordState& s : states) {
            reader.Value = s.Value;
            reader.Text = s.Text;
            reader.OfValue = s.OfValue;
            one.S->ReadRecord(one.S->AppendRecord(), &reader);
            two.S->ReadRecord(two.S->AppendRecord(), &reader);
          }
          TvqDataStorage::TIntTextMemo memo;
          for (Integer r = 0; r < Integer(std::size(states)); ++r) {
            SCOPED_TRACE(testing::Message() << "set " << v << " text " << text << " record " << r << " text stored "
                                            << textStored << " type " << type->Caption());
            bool changed = false;
            if (VarCompare(two.S->GetValue(r, d2), sets[v]) != 0) {
              two.S->SetValue(r, d2, sets[v]);
              changed = true;
            }
            if (two.S->GetStoredDisplayText(r, d2) != text) {
              two.S->SetDisplayText(r, d2, text);
              changed = true;
            }
            EXPECT_EQ(one.S->SetValueAndText(r, d1, sets[v], text, &memo), changed);
            EXPECT_EQ(VarToStr(one.S->GetValue(r, d1)), VarToStr(two.S->GetValue(r, d2)));
            EXPECT_EQ(one.S->GetValue(r, d1).IsNull(), two.S->GetValue(r, d2).IsNull());
            EXPECT_EQ(one.S->GetStoredDisplayText(r, d1), two.S->GetStoredDisplayText(r, d2));
            EXPECT_EQ(one.S->GetDisplayText(r, d1), two.S->GetDisplayText(r, d2));
          }
          // A later value set keeps the text the record holds now.
          for (Integer r = 0; r < Integer(std::size(states)); ++r) {
            one.S->SetValue(r, d1, Variant(5));
            two.S->SetValue(r, d2, Variant(5));
            EXPECT_EQ(one.S->GetStoredDisplayText(r, d1), two.S->GetStoredDisplayText(r, d2));
          }
        }
}

namespace {

// A plain model of the storage's records for the seeded walk below: per
// record, per column, the value (Null or one of the column's kind) and,
// for a text-stored column, the display text set last.
struct TStorageModelColumn {
  TvqValueDef* Def = nullptr;
  int Kind = 0;  // 0 integer, 1 float, 2 string
  bool TextStored = false;
};
struct TStorageModelCell {
  Variant Value = Variant::Null();
  String Text;
};
using TStorageModelRecord = std::vector<TStorageModelCell>;  // one cell per column

}  // namespace

// Seeded random operations on a storage beside the model: records
// appended, inserted and deleted, values and texts set, columns added and
// removed, record IDs switched, the records emptied, internal records
// added, written and freed. After every step each record (external and
// internal) reads what the model holds, and record IDs are distinct and
// present exactly while they are on.
TEST(DataStorage, RandomOperationsAgreeWithAPlainModel) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    uint32_t state = seed * 2654435761u;
    auto next = [&state](uint32_t ABound) {
      state = state * 1103515245u + 12345u;
      return (state >> 8) % ABound;
    };
    Store st;
    std::vector<TStorageModelColumn> columns;
    std::vector<TStorageModelRecord> records;
    std::vector<std::pair<Integer, TStorageModelRecord>> internals;  // index, cells
    const TvqValueTypeClass kinds[] = {TvqIntegerValueType::ClassRef(), TvqFloatValueType::ClassRef(),
                                       TvqStringValueType::ClassRef()};
    auto addColumn = [&] {
      TStorageModelColumn c;
      c.Kind = int(next(3));
      c.TextStored = next(2) == 0;
      c.Def = st.Add(kinds[c.Kind], c.TextStored);
      columns.push_back(c);
      for (TStorageModelRecord& r : records) r.emplace_back();
      for (auto& [index, cells] : internals) cells.emplace_back();
    };
    auto valueOf = [&](int AKind) {
      if (next(5) == 0) return Variant::Null();
      switch (AKind) {
        case 0: return Variant(Integer(next(2000)) - 1000);
        case 1: return Variant(double(next(100000)) / 64);
        default: return Variant(String(next(40), char('a' + next(26))));
      }
    };
    auto emptyRecord = [&] { return TStorageModelRecord(columns.size()); };
    auto check = [&](Integer AIndex, const TStorageModelRecord& AModel) {
      for (size_t k = 0; k < columns.size(); ++k) {
        const Variant v = st.S->GetValue(AIndex, columns[k].Def);
        const Variant& m = AModel[k].Value;
        ASSERT_EQ(v.IsNull(), m.IsNull()) << "record " << AIndex << " column " << k;
        if (!m.IsNull()) {
          ASSERT_EQ(VarToStr(v), VarToStr(m)) << "record " << AIndex << " column " << k;
        }
        if (columns[k].TextStored) {
          ASSERT_EQ(st.S->GetDisplayText(AIndex, columns[k].Def), AModel[k].Text)
              << "record " << AIndex << " column " << k;
        }
      }
    };
    addColumn();
    addColumn();
    for (int step = 0; step < 600; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const uint32_t op = next(100);
      const Integer n = Integer(records.size());
      if (op < 20) {
        st.S->AppendRecord();
        records.push_back(emptyRecord());
      } else if (op < 28) {
        const Integer at = Integer(next(uint32_t(n) + 1));
        st.S->InsertRecord(at);
        records.insert(records.begin() + at, emptyRecord());
      } else if (op < 36 && n > 0) {
        const Integer at = Integer(next(uint32_t(n)));
        st.S->DeleteRecord(at);
        records.erase(records.begin() + at);
      } else if (op < 66 && n > 0) {
        const Integer at = Integer(next(uint32_t(n)));
        const size_t k = next(uint32_t(columns.size()));
        if (columns[k].TextStored && next(2) == 0) {
          const String text = "t" + std::to_string(next(1000));
          st.S->SetDisplayText(at, columns[k].Def, text);
          records[size_t(at)][k].Text = text;
        } else {
          const Variant v = valueOf(columns[k].Kind);
          st.S->SetValue(at, columns[k].Def, v);
          records[size_t(at)][k].Value = v;
        }
      } else if (op < 71 && columns.size() < 6) {
        addColumn();
      } else if (op < 75 && columns.size() > 1) {
        const size_t k = next(uint32_t(columns.size()));
        columns[k].Def->Free();
        columns.erase(columns.begin() + ptrdiff_t(k));
        for (TStorageModelRecord& r : records) r.erase(r.begin() + ptrdiff_t(k));
        for (auto& [index, cells] : internals) cells.erase(cells.begin() + ptrdiff_t(k));
      } else if (op < 80) {
        st.S->SetUseRecordID(!st.S->UseRecordID());
        for (TStorageModelRecord& r : records) r = emptyRecord();
      } else if (op < 82) {
        st.S->ClearRecords(false);
        for (TStorageModelRecord& r : records) r = emptyRecord();
      } else if (op < 86 && internals.size() < 3) {
        const Integer index = st.S->AddInternalRecord();
        internals.emplace_back(index, emptyRecord());
      } else if (op < 95 && !internals.empty()) {
        auto& [index, cells] = internals[next(uint32_t(internals.size()))];
        const size_t k = next(uint32_t(columns.size()));
        if (columns[k].TextStored && next(2) == 0) {
          const String text = "i" + std::to_string(next(1000));
          st.S->SetDisplayText(index, columns[k].Def, text);
          cells[k].Text = text;
        } else {
          const Variant v = valueOf(columns[k].Kind);
          st.S->SetValue(index, columns[k].Def, v);
          cells[k].Value = v;
        }
      } else if (!internals.empty()) {
        const size_t i = next(uint32_t(internals.size()));
        st.S->DeleteRecord(internals[i].first);
        internals.erase(internals.begin() + ptrdiff_t(i));
      }
      ASSERT_EQ(st.S->RecordCount(), Integer(records.size()));
      for (Integer r = 0; r < Integer(records.size()); ++r) ASSERT_NO_FATAL_FAILURE(check(r, records[size_t(r)]));
      for (auto& [index, cells] : internals) ASSERT_NO_FATAL_FAILURE(check(index, cells));
      std::vector<Integer> ids;
      for (Integer r = 0; r < Integer(records.size()); ++r) ids.push_back(st.S->GetRecordID(r));
      std::sort(ids.begin(), ids.end());
      if (st.S->UseRecordID()) {
        ASSERT_TRUE(ids.empty() || ids.front() > 0);
        ASSERT_TRUE(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
      } else {
        ASSERT_TRUE(std::all_of(ids.begin(), ids.end(), [](Integer id) { return id == 0; }));
      }
    }
  }
}

namespace {

// A record of the display test: its name is "n<id>", its quantity the id;
// a text of its own where one is given, else the text of its value.
class DisplayTestReader : public TvqValueDefReader {
 public:
  TvqValueDef* Name = nullptr;
  Integer Id = 0;
  String OwnName;  // empty: the name's text is its value's
  Variant GetValue(TvqValueDef* d) override { return d == Name ? Variant("n" + std::to_string(Id)) : Variant(Id); }
  String GetDisplayText(TvqValueDef*) override { return OwnName; }
  bool IsTextOfValue(TvqValueDef* d) override { return d != Name || OwnName.empty(); }
  bool IsInternal(TvqValueDef*) override { return false; }
};

}  // namespace

// Most cells of a text-stored column show their value's text; the few
// with a text of their own, and those whose formatted text is cached,
// keep it with their record through deletes, inserts, a column added and
// removed, a new display generation, value changes and a reload, over more
// records than one block of kept texts holds.
TEST(DataStorage, TheDisplayTextsOfAFewCellsFollowTheirRecords) {
  Store st;
  TvqValueDef* name = st.Add(TvqStringValueType::ClassRef(), true);
  TvqValueDef* qty = st.Add(TvqIntegerValueType::ClassRef(), true);
  Hooks hooks;
  struct Row {
    Integer Id;
    String Value;      // of the name
    String Name, Qty;  // the stored display texts
  };
  std::vector<Row> rows;
  DisplayTestReader reader;
  reader.Name = name;
  auto load = [&](Integer r, Integer id, bool own) {
    reader.Id = id;
    reader.OwnName = own ? "own " + std::to_string(id) : String();
    st.S->ReadRecord(r, &reader);
    const String value = "n" + std::to_string(id);
    return Row{id, value, own ? reader.OwnName : value, std::to_string(id)};
  };
  const Integer n = 12000;
  for (Integer i = 0; i < n; ++i) rows.push_back(load(st.S->AppendRecord(), i, i % 97 == 3));
  for (Integer r = 0; r < n; r += 131) {
    st.S->SetDisplayText(r, qty, "q" + std::to_string(r));
    rows[size_t(r)].Qty = "q" + std::to_string(r);
  }
  bool bracketed = false;  // the name column's display event is on
  auto check = [&](const char* AStep) {
    SCOPED_TRACE(AStep);
    ASSERT_EQ(st.S->RecordCount(), Integer(rows.size()));
    for (Integer r = 0; r < st.S->RecordCount(); ++r) {
      const Row& row = rows[size_t(r)];
      const String shown = bracketed ? "[" + row.Name + "]" : row.Name;
      ASSERT_EQ(st.S->GetValue(r, name).AsString(), row.Value) << r;
      ASSERT_EQ(st.S->GetValue(r, qty).AsInteger(), row.Id) << r;
      ASSERT_EQ(st.S->GetDisplayText(r, name), shown) << r;
      ASSERT_EQ(st.S->GetStoredDisplayText(r, name), shown) << r;  // now cached
      if (r % 7 == 0) {
        ASSERT_EQ(st.S->GetDisplayText(r, qty), row.Qty) << r;
      }
    }
  };
  check("loaded");
  name->OnGetDisplayTextEvent = TvqGetDisplayTextEvent(&hooks, &Hooks::Text);
  name->InvalidateDisplayText();
  bracketed = true;
  check("formatted by the event");
  for (Integer r = Integer(rows.size()) - 1; r >= 0; r -= 5) {
    st.S->DeleteRecord(r);
    rows.erase(rows.begin() + r);
  }
  check("deleted");
  for (Integer k = 0; k < 300; ++k) {
    const Integer r = k * 17;
    st.S->InsertRecord(r);
    rows.insert(rows.begin() + r, load(r, n + k, k % 2 == 0));
  }
  check("inserted");
  TvqValueDef* added = st.S->ValueDefs()->Add(TvqFloatValueType::ClassRef(), true, true, nullptr);
  for (Integer r = 0; r < Integer(rows.size()); r += 3) st.S->SetDisplayText(r, added, "f");
  check("column added");
  added->Free();
  check("column removed");
  name->OnGetDisplayTextEvent = TvqGetDisplayTextEvent();
  name->InvalidateDisplayText();
  bracketed = false;
  // A value set keeps the text the record was loaded with.
  for (Integer r = 1; r < Integer(rows.size()); r += 11) st.S->SetValue(r, name, "changed");
  for (Integer r = 1; r < Integer(rows.size()); r += 11) {
    ASSERT_EQ(st.S->GetDisplayText(r, name), rows[size_t(r)].Name);
    rows[size_t(r)].Value = "changed";
    rows[size_t(r)].Name = "changed";
    st.S->SetDisplayText(r, name, "changed");
  }
  check("values changed");
  for (Integer r = 0; r < Integer(rows.size()); ++r) rows[size_t(r)] = load(r, rows[size_t(r)].Id + 1, r % 50 == 1);
  check("reloaded");
  st.S->ClearRecords(true);
  rows.clear();
  for (Integer i = 0; i < 5000; ++i) rows.push_back(load(st.S->AppendRecord(), i, i % 3 == 0));
  check("cleared and loaded again");
}
