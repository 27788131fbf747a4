// Sorting, per-field indexes, Locate and Lookup of the in-memory dataset.
#include "griddata/tests/MemTestUtil.h"

using enum TFieldType;
using TvqSO = TvqSortOption;

namespace {

TOwned<TvqMemDataset> IntRows(std::initializer_list<Variant> ids) {
  auto ds = MakeMem();
  int n = 0;
  for (const Variant& v : ids) AddRow(*ds, {v, "r" + std::to_string(++n), n * 1.5});
  return ds;
}

}  // namespace

TEST(MemSort, NullsFirstInBothDirections) {
  auto ds = IntRows({3, Variant::Null(), -5, 3});
  ds->SetSortedField("ID");
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"", "-5", "3", "3"}));
  ds->SetSortOptions({TvqSO::soDesc});
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"", "3", "3", "-5"}));
}

TEST(MemSort, LargeIntegersCompareOverAll64Bits) {
  auto ds = MakeMem({{"L", ftLargeint}});
  AddRow(*ds, {Int64(4294967296)});
  AddRow(*ds, {Int64(1)});
  AddRow(*ds, {Int64(-4294967296)});
  ds->SetSortedField("L");
  EXPECT_EQ(Column(*ds, "L"), (Strings{"-4294967296", "1", "4294967296"}));
}

TEST(MemSort, CaseRuleOfTheSortOptions) {
  auto ds = MakeMem();
  AddRow(*ds, {1, "b", 0});
  AddRow(*ds, {2, "B", 0});
  AddRow(*ds, {3, "a", 0});
  AddRow(*ds, {4, "A", 0});
  ds->SetSortedField("Name");
  EXPECT_EQ(Column(*ds, "Name"), (Strings{"a", "A", "b", "B"}));
  const TvqMemField* col = ds->Data()->IndexOf(ds->FieldByName("Name"));
  EXPECT_NE(ds->InternalCompareValues(reinterpret_cast<const uint8_t*>("b"), reinterpret_cast<const uint8_t*>("B"), col, false), 0);
  EXPECT_EQ(ds->InternalCompareValues(reinterpret_cast<const uint8_t*>("b"), reinterpret_cast<const uint8_t*>("B"), col, true), 0);
}

TEST(MemSort, PostedRecordsMoveToTheirPlaceWithTheirBookmarks) {
  auto ds = IntRows({1, 2, 3, 4});
  ds->SetSortedField("ID");
  ds->First();
  TBookmark first = ds->Bookmark();
  ds->Edit();
  ds->FieldByName("ID")->SetAsInteger(10);
  ds->Post();
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"2", "3", "4", "10"}));
  ds->GotoBookmark(first);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 10);
  EXPECT_EQ(ds->RecNo(), 4);
  // New records go in order too; a key set to null goes to the front.
  AddRow(*ds, {0, "z", 0});
  AddRow(*ds, {5, "y", 0});
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"0", "2", "3", "4", "5", "10"}));
  ds->Last();
  ds->Edit();
  ds->FieldByName("ID")->Clear();
  ds->Post();
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"", "0", "2", "3", "4", "5"}));
  ds->SetSortOptions({TvqSO::soDesc});
  AddRow(*ds, {1, "w", 0});
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"", "5", "4", "3", "2", "1", "0"}));
}

// Where one posted record lands among the others: sort keys in visible
// order, "*" marking the posted record ("" is null).
TEST(MemSort, PostedRecordPlacementAmongEqualKeysAndNulls) {
  const Variant N = Variant::Null();
  struct Case {
    const char* What;
    bool Desc;
    std::vector<Variant> Keys;
    bool Insert;  // else edit
    Integer RecNo;
    Variant Key;
    Strings Expected;
  };
  const Case cases[] = {
      {"moving down: behind the first equal key", false, {1, 2, 3, 4}, false, 1, 3, {"2", "3", "3*", "4"}},
      {"moving down, descending", true, {4, 3, 2, 1}, false, 1, 2, {"3", "2", "2*", "1"}},
      {"moving up: before every equal key", false, {1, 2, 3, 4}, false, 4, 2, {"1", "2*", "2", "3"}},
      {"moving up, descending", true, {4, 3, 2, 1}, false, 4, 3, {"4", "3*", "3", "2"}},
      {"inserted inside a run: to its start", false, {1, 3, 3, 3, 4}, true, 3, 3, {"1", "3*", "3", "3", "3", "4"}},
      {"inserted inside a run, descending", true, {4, 3, 3, 3, 1}, true, 3, 3, {"4", "3*", "3", "3", "3", "1"}},
      {"null among nulls, descending", true, {N, N, 2, 1}, true, 2, N, {"*", "", "", "2", "1"}},
      {"a key set to null leads, ascending", false, {N, 1, 2}, false, 3, N, {"*", "", "1"}},
      {"a key set to null leads, descending", true, {N, 3, 2, 1}, false, 4, N, {"*", "", "3", "2"}},
      {"largest value stays behind the nulls, descending", true, {N, 3, 2, 1}, false, 4, 5, {"", "5*", "3", "2"}},
      {"smallest value goes last, not before the nulls, descending", true, {N, 3, 2, 1}, false, 2, 0,
       {"", "2", "1", "0*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto ds = MakeMem();
    for (const Variant& k : c.Keys) AddRow(*ds, {k, "", 0});
    ds->SetSortedField("ID");
    if (c.Desc) ds->SetSortOptions({TvqSO::soDesc});
    ds->SetRecNo(c.RecNo);
    if (c.Insert)
      ds->Insert();
    else
      ds->Edit();
    ds->FieldByName("ID")->SetAsVariant(c.Key);
    ds->FieldByName("Name")->SetAsString("*");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "*");  // the cursor follows the record
    Strings keys;
    for (ds->First(); !ds->Eof(); ds->Next()) keys.push_back(ds->FieldByName("ID")->AsString() + ds->FieldByName("Name")->AsString());
    EXPECT_EQ(keys, c.Expected);
  }
}

TEST(MemSort, FMTBcdValuesSortLocateAndReadBackAsNumbers) {
  auto ds = MakeMem({{"N", ftFMTBcd}});
  for (const char* s : {"10.5", "-2", "3.25", "100"}) {
    ds->Append();
    ds->FieldByName("N")->SetAsString(s);
    ds->Post();
  }
  ds->SetSortedField("N");
  EXPECT_EQ(Column(*ds, "N"), (Strings{"-2", "3.25", "10.5", "100"}));
  EXPECT_TRUE(ds->Locate("N", Variant::FromFMTBcd("10.50"), {}));
  EXPECT_EQ(ds->RecNo(), 3);
  Variant v = ds->Lookup("N", 100, "N");
  EXPECT_EQ(v.VType(), varFMTBcd);
  EXPECT_EQ(v.AsString(), "100");
  EXPECT_EQ(ds->FieldByName("N")->AsFloat(), 10.5);
}

TEST(MemLocate, SortedFieldFindsTheFirstOfEqualValues) {
  auto ds = IntRows({5, 3, 3, 3, 1});
  ds->SetSortedField("ID");
  ASSERT_TRUE(ds->Locate("ID", 3, {}));
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_FALSE(ds->Locate("ID", 4, {}));
  EXPECT_EQ(ds->GetRecNoByFieldValue(5, "ID"), 5);
  EXPECT_EQ(ds->GetRecNoByFieldValue(7, "ID"), -1);
  // Descending, including equal values at the end of the order.
  AddRow(*ds, {1, "", 0});
  ds->SetSortOptions({TvqSO::soDesc});
  ASSERT_TRUE(ds->Locate("ID", 3, {}));
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_EQ(ds->GetRecNoByFieldValue(1, "ID"), 5);
  EXPECT_EQ(ds->GetRecNoByFieldValue(5, "ID"), 1);
  EXPECT_EQ(ds->GetRecNoByFieldValue(0, "ID"), -1);
  EXPECT_EQ(ds->GetRecNoByFieldValue(7, "ID"), -1);
}

TEST(MemLocate, PartialKeyCaseAndNullKeys) {
  auto ds = MakeMem();
  AddRow(*ds, {1, "Xyz", 0});
  AddRow(*ds, {2, "Abc", 0});
  AddRow(*ds, {3, Variant::Null(), 0});
  struct Case {
    Variant Key;
    TLocateOptions Options;
    Integer RecNo;  // 0: not found
  } cases[] = {
      {"Ab", {TLocateOption::loPartialKey}, 2},
      {"Ab", {}, 0},
      {"abc", {}, 0},
      {"abc", {TLocateOption::loCaseInsensitive}, 2},
      {"ab", {TLocateOption::loCaseInsensitive, TLocateOption::loPartialKey}, 2},
      {Variant::Null(), {}, 3},
      {"", {TLocateOption::loPartialKey}, 0},
  };
  for (const Case& c : cases) {
    ds->First();
    bool found = ds->Locate("Name", c.Key, c.Options);
    EXPECT_EQ(found, c.RecNo != 0) << VarToStr(c.Key);
    if (found) {
      EXPECT_EQ(ds->RecNo(), c.RecNo) << VarToStr(c.Key);
    }
  }
  // The same through the sorted field.
  ds->SetSortedField("Name");
  EXPECT_TRUE(ds->Locate("Name", "Ab", {TLocateOption::loPartialKey}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  EXPECT_FALSE(ds->Locate("Name", "Ab", {}));
}

TEST(MemLocate, SeveralFieldsAndUnknownNames) {
  auto ds = IntRows({1, 2, 2});
  EXPECT_TRUE(ds->Locate("ID;Name", VarArrayOf({2, "r3"}), {}));
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_FALSE(ds->Locate("ID;Name", 2, {}));  // several fields need an array
  try {
    ds->Locate("ID;Nope", VarArrayOf({1, 2}), {});
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'ID;Nope' not found");
  }
}

TEST(MemLocate, LookupAnswersOneValueOrAnArray) {
  auto ds = IntRows({5, 7, 9});
  ds->First();
  Variant one = ds->Lookup("ID", 7, "Name");
  EXPECT_EQ(one.AsString(), "r2");
  Variant two = ds->Lookup("ID", 7, "Name;Amount");
  ASSERT_TRUE(two.IsArray());
  EXPECT_EQ(two.ArrayLowBound(), 0);
  EXPECT_EQ(two.ArrayCount(), 2);
  EXPECT_EQ(two.ArrayGet(0).AsString(), "r2");
  EXPECT_EQ(two.ArrayGet(1).AsDouble(), 3.0);
  EXPECT_TRUE(ds->Lookup("ID", 8, "Name;Amount").IsNull());
  EXPECT_TRUE(ds->Lookup("ID", 7, "Missing").IsNull());
  EXPECT_EQ(ds->RecNo(), 1);  // lookup does not move
}

TEST(MemIndex, IndexedLocateStaysRightThroughEditsInsertsAndDeletes) {
  auto ds = IntRows({4, 8, 1, 6});
  TvqMemIndex* idx = ds->Indexes()->Add();
  idx->SetFieldName("id");
  EXPECT_EQ(idx->FieldName(), "ID");
  EXPECT_TRUE(idx->IsDirty());
  ASSERT_TRUE(ds->Locate("ID", 6, {}));
  EXPECT_EQ(ds->RecNo(), 4);
  EXPECT_FALSE(idx->IsDirty());
  // An edit that keeps the order keeps the index clean.
  ds->SetRecNo(1);
  ds->Edit();
  ds->FieldByName("ID")->SetAsInteger(5);
  ds->Post();
  EXPECT_FALSE(idx->IsDirty());
  // One that breaks it makes the index dirty.
  ds->Edit();
  ds->FieldByName("ID")->SetAsInteger(9);
  ds->Post();
  EXPECT_TRUE(idx->IsDirty());
  ASSERT_TRUE(ds->Locate("ID", 9, {}));
  EXPECT_EQ(ds->RecNo(), 1);
  // Deleting keeps it clean and renumbers the store positions.
  ds->SetRecNo(2);
  ds->Delete();
  EXPECT_FALSE(idx->IsDirty());
  ASSERT_TRUE(ds->Locate("ID", 6, {}));
  EXPECT_EQ(ds->RecNo(), 3);
  AddRow(*ds, {2, "n", 0});
  EXPECT_TRUE(idx->IsDirty());
  ASSERT_TRUE(ds->Locate("ID", 2, {}));
  EXPECT_EQ(ds->RecNo(), 4);
  // Partial keys find only exact matches through an index.
  TvqMemIndex* byName = ds->Indexes()->Add();
  byName->SetFieldName("Name");
  EXPECT_FALSE(ds->Locate("Name", "r", {TLocateOption::loPartialKey}));
  EXPECT_TRUE(ds->Locate("Name", "r4", {TLocateOption::loPartialKey}));
  EXPECT_THROW(byName->SetFieldName("Nope"), EDatabaseError);
  EXPECT_EQ(byName->FieldName(), "Name");
}
