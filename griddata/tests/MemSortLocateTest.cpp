// Sorting, per-field indexes, Locate and Lookup of the in-memory dataset.
#include <algorithm>
#include <functional>
#include <optional>
#include <random>

#include "griddata/tests/MemTestUtil.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Encoding.h"

using enum TFieldType;
using TvqSO = TvqSortOption;

namespace {

// Each test fills a small in-memory dataset through Append and Post, sets a sort field, an index
// or both, then compares the visible order, cursor position or looked-up values with hand-written
// results. The last test instead checks 400 generated rows against a quicksort written out here,
// which serves as the model for the order of ties as well as of values. Reading a column or the
// IDs walks the dataset to its end, so a test that needs a position afterwards sets it again.
// Record numbers count from 1 in visible order, which changes with the sort.
TOwned<TvqMemDataset> IntRows(std::initializer_list<Variant> ids) {
  auto ds = MakeMem();
  int n = 0;
  // A braced list is evaluated left to right, so n is raised for the name before the amount uses
  // it: the third row gets "r3" and 4.5.
  for (const Variant& v : ids) AddRow(*ds, {v, "r" + std::to_string(++n), n * 1.5});
  return ds;
}

// One record's ID and its value of the field under test (nullopt: null).
template <class T>
using Keyed = std::vector<std::pair<Integer, std::optional<T>>>;

// The plain quicksort on the plain comparison: pivot by value from the
// middle, nulls first in both directions. The dataset must produce this
// very order, ties included.
template <class T>
void ReferenceSort(Keyed<T>& v, Integer L, Integer R, const std::function<int(const T&, const T&)>& cmp, bool desc) {
  // The null cases return before the sign is flipped, which is why nulls lead in descending order
  // too. Two nulls compare equal and tie like any other pair.
  auto order = [&](const std::optional<T>& a, const std::optional<T>& b) {
    if (!a || !b) return a ? 1 : b ? -1 : 0;
    int c = cmp(*a, *b);
    return desc ? -c : c;
  };
  Integer i = L, j = R;
  // The pivot is a copy because the swaps below may move the record it came from; a reference
  // would then see another value halfway through the partition. The element is read
  // unconditionally, so the range must hold at least one record.
  std::optional<T> pivot = v[size_t(L + (R - L) / 2)].second;
  while (i <= j) {
    while (i < R && order(v[size_t(i)].second, pivot) < 0) ++i;
    while (j > L && order(v[size_t(j)].second, pivot) > 0) --j;
    // Both scans stop at values equal to the pivot, so equal records are swapped as well and the
    // sort is not stable. Three equal keys with IDs 1, 2, 3 come out as 3, 2, 1: the ends change
    // places, then the middle swaps with itself so that i and j pass each other and the loop ends.
    if (i <= j) std::swap(v[size_t(i++)], v[size_t(j--)]);
  }
  if (L < j) ReferenceSort(v, L, j, cmp, desc);
  if (i < R) ReferenceSort(v, i, R, cmp, desc);
}

// IDs identify records where their sort keys are equal, so comparing them also checks the order of
// ties, which a list of key values would not show.
std::vector<Integer> Ids(TDataSet& ds) {
  std::vector<Integer> r;
  for (ds.First(); !ds.Eof(); ds.Next()) r.push_back(ds.FieldByName("ID")->AsInteger());
  return r;
}

}  // namespace

TEST(MemSort, NullsFirstInBothDirections) {
  auto ds = IntRows({3, Variant::Null(), -5, 3});
  ds->SetSortedField("ID");
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"", "-5", "3", "3"}));
  // Changing the options reorders a dataset that is already sorted, without naming the field
  // again. Only the values turn round; the null keeps its place.
  ds->SetSortOptions({TvqSO::soDesc});
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"", "3", "3", "-5"}));
}

TEST(MemSort, LargeIntegersCompareOverAll64Bits) {
  auto ds = MakeMem({{"L", ftLargeint}});
  // 4294967296 is 2 to the 32nd, so its low 32 bits are zero. A comparison of those bits alone
  // would put it below 1 and make it equal to its own negative.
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
  // Case decides only between forms of the same letter, lower case first. Plain byte order would
  // give "A", "B", "a", "b".
  EXPECT_EQ(Column(*ds, "Name"), (Strings{"a", "A", "b", "B"}));
  const TvqMemField* col = ds->Data()->IndexOf(ds->FieldByName("Name"));
  // The comparison takes raw value bytes and the column that describes them. Its last argument is
  // the case rule: with false "b" and "B" differ, with true they are equal.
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
  // The bookmark was taken while the record was first with ID 1. It must still lead to that record
  // after the post has moved it to fourth place, so it cannot stand for a position.
  ds->GotoBookmark(first);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 10);
  EXPECT_EQ(ds->RecNo(), 4);
  // New records go in order too; a key set to null goes to the front.
  AddRow(*ds, {0, "z", 0});
  AddRow(*ds, {5, "y", 0});
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"0", "2", "3", "4", "5", "10"}));
  ds->Last();
  ds->Edit();
  // The last record is the one with ID 10. Clearing its key takes it from the end to the front,
  // and 10 disappears from the list.
  ds->FieldByName("ID")->Clear();
  ds->Post();
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"", "0", "2", "3", "4", "5"}));
  ds->SetSortOptions({TvqSO::soDesc});
  // With the order now descending, the new 1 belongs between 2 and 0, while the null stays ahead
  // of them all.
  AddRow(*ds, {1, "w", 0});
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"", "5", "4", "3", "2", "1", "0"}));
}

// Where one posted record lands among the others: sort keys in visible
// order, "*" marking the posted record ("" is null).
TEST(MemSort, PostedRecordPlacementAmongEqualKeysAndNulls) {
  const Variant N = Variant::Null();
  // RecNo is the position in the sorted view of the record to edit, or of the one to insert
  // before. Keys are listed in visible order, so RecNo can be read straight off the list.
  struct Case {
    const char* What;
    bool Desc;
    std::vector<Variant> Keys;
    bool Insert;  // else edit
    Integer RecNo;
    Variant Key;
    Strings Expected;
  };
  // Where a record lands among equal keys depends on where it comes from. Changing 1 to 3 in 1, 2,
  // 3, 4 moves it down past the 3 already there, giving 2, 3, 3*, 4; changing 4 to 2 moves it up
  // to before the existing 2, giving 1, 2*, 2, 3. An insert inside a run goes to the start of the
  // run.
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
    // Field and direction are set before the record number, since the number selects a record in
    // the final order.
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
    // Key and mark are joined, so "3*" is the posted record and "3" an untouched one. A null key
    // adds no text, which leaves "*" for a posted null and "" for the others.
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
  // The order is numeric. As texts, "10.5" and "100" would both come before "3.25".
  EXPECT_EQ(Column(*ds, "N"), (Strings{"-2", "3.25", "10.5", "100"}));
  // 10.50 and 10.5 are the same number with a different scale, and Locate has to treat them as
  // equal.
  EXPECT_TRUE(ds->Locate("N", Variant::FromFMTBcd("10.50"), {}));
  EXPECT_EQ(ds->RecNo(), 3);
  // An integer key matches the decimal 100, and the answer keeps the field's own decimal type. The
  // lookup leaves the cursor on 10.5, which the last check reads.
  Variant v = ds->Lookup("N", 100, "N");
  EXPECT_EQ(v.VType(), varFMTBcd);
  EXPECT_EQ(v.AsString(), "100");
  EXPECT_EQ(ds->FieldByName("N")->AsFloat(), 10.5);
}

// BCD values beyond the currency range (a host may send them) are read,
// sorted and found exactly: a read answers the decimal itself where a
// currency cannot hold it.
TEST(MemSort, BcdValuesBeyondTheCurrencyRangeReadSortAndLocateExactly) {
  auto ds = MakeMem({{"ID", ftInteger}, {"P", ftBCD}});
  // The first and fourth values differ only in their last digit, too fine for a double to tell
  // apart. The last two are the highest and lowest a currency can hold: a 64-bit integer counting
  // ten-thousandths.
  const char* const values[] = {"10000000000000000000000001", "-2.5", "-10000000000000000000000000",
                                "10000000000000000000000000", "922337203685477.5807", "-922337203685477.5808"};
  Integer id = 0;
  for (const char* s : values) {
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(++id);
    ds->FieldByName("P")->SetAsString(s);
    ds->Post();
  }
  for (bool desc : {false, true}) {
    SCOPED_TRACE(desc ? "descending" : "ascending");
    // Clearing the field first means that both passes name it anew with the direction already set,
    // inside the check that nothing is thrown.
    ds->SetSortedField("");
    ds->SetSortOptions(desc ? TvqSortOptions{TvqSO::soDesc} : TvqSortOptions{});
    ASSERT_NO_THROW(ds->SetSortedField("P"));
    Strings expected{"3", "6", "2", "5", "4", "1"};
    // No two values are equal and none is null, so the descending order is the exact reverse. With
    // ties or nulls this shortcut would not hold.
    if (desc) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Column(*ds, "ID"), expected);
  }
  // Read back: Lookup and the old value while editing answer the decimal.
  Variant v;
  ASSERT_NO_THROW(v = ds->Lookup("ID", 1, "P"));
  EXPECT_EQ(v.AsString(), "10000000000000000000000001");
  ASSERT_NO_THROW(v = ds->Lookup("ID", 5, "P"));
  // A value within the range still comes back as a currency, right up to its limits; only larger
  // magnitudes are answered as decimals.
  EXPECT_EQ(v.VType(), varCurrency);
  EXPECT_EQ(v.AsString(), "922337203685477.5807");
  ASSERT_NO_THROW(v = ds->Lookup("ID", 6, "P"));  // the currency's own lowest value
  EXPECT_EQ(v.VType(), varCurrency);
  EXPECT_EQ(v.AsString(), "-922337203685477.5808");
  ASSERT_TRUE(ds->Locate("ID", 3, {}));
  ds->Edit();
  ds->FieldByName("P")->SetAsString("1");
  // The field already holds 1 in the edit buffer, so the old value has to come from the stored
  // record, and it is beyond the currency range. The Cancel below drops the 1 again.
  ASSERT_NO_THROW(v = ds->FieldByName("P")->OldValue());
  EXPECT_EQ(v.AsString(), "-10000000000000000000000000");
  ds->Cancel();
  // The loop leaves the dataset in descending order, where record 1, larger by one, stands just
  // before record 4. A search that rounded the values would stop at record 1.
  EXPECT_TRUE(ds->Locate("P", Variant::FromFMTBcd("10000000000000000000000000"), {}));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
}

TEST(MemLocate, SortedFieldFindsTheFirstOfEqualValues) {
  auto ds = IntRows({5, 3, 3, 3, 1});
  ds->SetSortedField("ID");
  // The visible order is 1, 3, 3, 3, 5. A binary search may hit any of the three 3s, and the
  // answer must be the first, record 2.
  ASSERT_TRUE(ds->Locate("ID", 3, {}));
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_FALSE(ds->Locate("ID", 4, {}));
  EXPECT_EQ(ds->GetRecNoByFieldValue(5, "ID"), 5);
  EXPECT_EQ(ds->GetRecNoByFieldValue(7, "ID"), -1);
  // Descending, including equal values at the end of the order.
  AddRow(*ds, {1, "", 0});
  ds->SetSortOptions({TvqSO::soDesc});
  // The order is now 5, 3, 3, 3, 1, 1. The keys 0 and 7 below lie beyond either end of it and must
  // give -1.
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
  // An empty partial key is not a wildcard: it finds neither a text nor the null. Only a null key
  // finds the null record.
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
    // The expected hits are records 2 and 3, so starting at record 1 exposes a Locate that reports
    // success without moving.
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
  // Sorting puts the null first, then "Abc", then "Xyz", so the record is recognised by its ID
  // rather than by its old number.
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  EXPECT_FALSE(ds->Locate("Name", "Ab", {}));
}

// A partial key on a descending sort: the records that start with it sort
// above it. Found as the scan finds them: the first in the dataset's order
// (descending by the field, or storage order beside a descending index).
TEST(MemLocate, PartialKeyOnADescendingSortFindsTheFirstThatStartsWithIt) {
  auto ds = MakeMem();
  const char* names[] = {"李四", "张三丰", "王五", "张三", "赵六", "张"};
  Integer id = 0;
  for (const char* n : names) AddRow(*ds, {++id, n, 0});
  ds->SetSortedField("Name");
  // Both passes share one table of answers. Three names start with "张", and "张三丰" comes first
  // among them in descending order, where the longer text precedes its own prefix, as well as in
  // the order of insertion.
  for (bool index : {false, true}) {
    SCOPED_TRACE(index ? "through an index" : "through the sorted field");
    if (index) {
      ds->SetSortedField("");
      TvqMemIndex* idx = ds->Indexes()->Add();
      idx->SetFieldName("Name");
      idx->SetSortOptions({TvqSO::soDesc});
    }
    ds->SetSortOptions({TvqSO::soDesc});
    struct Case {
      const char* Key;
      const char* Found;  // nullptr: not found
    } cases[] = {{"张三", "张三丰"}, {"张", "张三丰"}, {"王", "王五"}, {"赵六", "赵六"}, {"孙", nullptr}, {"李四", "李四"}};
    for (const Case& c : cases) {
      // From the last record, a search that began at the cursor would miss the matches before it.
      ds->Last();
      bool found = ds->Locate("Name", c.Key, {TLocateOption::loPartialKey});
      String expected = c.Found ? c.Found : "";
      EXPECT_EQ(found, c.Found != nullptr) << c.Key;
      if (found) {
        EXPECT_EQ(ds->FieldByName("Name")->AsString(), expected) << c.Key;
      }
    }
  }
}

TEST(MemLocate, SeveralFieldsAndUnknownNames) {
  auto ds = IntRows({1, 2, 2});
  // Record 2 also has the ID 2 but the name "r2", so both values must match within one record.
  EXPECT_TRUE(ds->Locate("ID;Name", VarArrayOf({2, "r3"}), {}));
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_FALSE(ds->Locate("ID;Name", 2, {}));  // several fields need an array
  // The message quotes the whole field list as it was passed, not just the name that is missing.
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
  // Several result fields give a zero-based array in the order of the names; 3.0 is the second
  // row's amount, 2 * 1.5.
  Variant two = ds->Lookup("ID", 7, "Name;Amount");
  ASSERT_TRUE(two.IsArray());
  EXPECT_EQ(two.ArrayLowBound(), 0);
  EXPECT_EQ(two.ArrayCount(), 2);
  EXPECT_EQ(two.ArrayGet(0).AsString(), "r2");
  EXPECT_EQ(two.ArrayGet(1).AsDouble(), 3.0);
  // A key without a match and an unknown result field both answer null. Locate, by contrast,
  // raises an error for an unknown key field.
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
  // The first search builds the index and clears the dirty flag. By value its order is 1, 4, 6, 8,
  // that is records 3, 1, 4, 2.
  ASSERT_TRUE(ds->Locate("ID", 6, {}));
  EXPECT_EQ(ds->RecNo(), 4);
  EXPECT_FALSE(idx->IsDirty());
  // An edit that keeps the order keeps the index clean.
  ds->SetRecNo(1);
  ds->Edit();
  // 5 still fits between 1 and 6, so the entry can stay where it is. The searches below must see
  // the new value and no longer the old one.
  ds->FieldByName("ID")->SetAsInteger(5);
  ds->Post();
  EXPECT_FALSE(idx->IsDirty());
  EXPECT_FALSE(ds->Locate("ID", 4, {}));
  ASSERT_TRUE(ds->Locate("ID", 5, {}));
  EXPECT_EQ(ds->RecNo(), 1);
  // One that breaks it makes the index dirty.
  ds->Edit();
  // The entry sits between 1 and 6, where 9 does not fit. The next Locate has to put the index in
  // order before it can answer.
  ds->FieldByName("ID")->SetAsInteger(9);
  ds->Post();
  EXPECT_TRUE(idx->IsDirty());
  ASSERT_TRUE(ds->Locate("ID", 9, {}));
  EXPECT_EQ(ds->RecNo(), 1);
  // Deleting keeps it clean and renumbers the store positions.
  ds->SetRecNo(2);
  // Removing the 8 leaves 9, 1, 6 in the dataset. The 6 moves from fourth to third place, and an
  // index that kept the old position would point past the end.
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
  // A failed change leaves the index on its former field.
  EXPECT_THROW(byName->SetFieldName("Nope"), EDatabaseError);
  EXPECT_EQ(byName->FieldName(), "Name");
}

TEST(MemIndex, CleanIndexFollowsValuesToAndFromNull) {
  auto ds = IntRows({Variant::Null(), 1, 4, 6});
  TvqMemIndex* idx = ds->Indexes()->Add();
  idx->SetFieldName("ID");
  ASSERT_TRUE(ds->Locate("ID", 4, {}));
  ds->First();
  // Nulls lead the index order, so removing the only one shifts the start of the real values. The
  // search for 1 must then find it at the very front.
  ds->Delete();  // the only null
  ASSERT_TRUE(ds->Locate("ID", 1, {}));
  EXPECT_EQ(ds->RecNo(), 1);
  ASSERT_TRUE(ds->Locate("ID", 6, {}));
  EXPECT_EQ(ds->RecNo(), 3);
  // This changes the first record only. Both values it is given, null and then 2, sort before the
  // 4 that follows, so neither change breaks the index order.
  auto setFirst = [&](const Variant& v) {
    ds->First();
    ds->Edit();
    ds->FieldByName("ID")->SetAsVariant(v);
    ds->Post();
  };
  setFirst(Variant::Null());  // still first in the index's order
  EXPECT_FALSE(ds->Locate("ID", 1, {}));
  ASSERT_TRUE(ds->Locate("ID", Variant::Null(), {}));
  EXPECT_EQ(ds->RecNo(), 1);
  setFirst(2);
  ASSERT_TRUE(ds->Locate("ID", 2, {}));
  EXPECT_EQ(ds->RecNo(), 1);
  EXPECT_FALSE(ds->Locate("ID", Variant::Null(), {}));
  ds->SetRecNo(2);
  // This deletes the 4 and leaves 2 and 6, so the 6 becomes record 2.
  ds->Delete();
  EXPECT_FALSE(idx->IsDirty());
  ASSERT_TRUE(ds->Locate("ID", 6, {}));
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_FALSE(ds->Locate("ID", 4, {}));
}

// Random texts full of ties and case variants, GBK and ASCII, in a string and
// a wide-string field, and floats with -0 beside 0: every sort order and
// index order is the plain collation quicksort's, and Locate finds the
// first of equal values in it.
TEST(MemSort, OrderAndFirstMatchAreThoseOfThePlainComparison) {
  const char* pieces[] = {"a", "A", "b", "B", "0", "1", " ", "中", "啊", "僵"};
  const double floats[] = {-1.5, -0.0, 0.0, 2.0, 1e300};
  // The fixed seed gives the same rows on every run, so a failure can be repeated.
  std::mt19937 rng(6);
  struct Row {
    std::optional<String> Text;
    std::optional<double> Float;
  };
  std::vector<Row> rows(400);
  for (Row& r : rows) {
    if (rng() % 10 != 0) {
      // A shared long start makes ties go past the first bytes.
      r.Text.emplace(rng() % 3 == 0 ? "中中aB" : "");
      // A text has at most seven characters, 12 bytes in GBK, and so fits the field size of 20
      // without being cut.
      for (size_t n = 1 + rng() % 3; n > 0; --n) *r.Text += pieces[rng() % std::size(pieces)];
    }
    if (rng() % 10 != 0) r.Float = floats[rng() % std::size(floats)];
  }
  // Every check starts from a fresh copy. The quicksort is not stable, so its ties depend on the
  // order it starts from, and the reference starts from insertion order. Null values are simply
  // left unset.
  auto makeRows = [&] {
    auto ds = MakeOwned<TvqMemDataset>(nullptr);
    ds->FieldDefs().Add("ID", ftInteger);
    ds->FieldDefs().Add("Name", ftString, 20);
    ds->FieldDefs().Add("W", ftWideString, 20);
    ds->FieldDefs().Add("F", ftFloat);
    ds->CreateDataset();
    Integer id = 0;
    for (const Row& r : rows) {
      ds->Append();
      ds->FieldByName("ID")->SetAsInteger(++id);
      if (r.Text) ds->FieldByName("Name")->SetAsString(*r.Text);
      if (r.Text) ds->FieldByName("W")->SetAsWideString(GBKToWide(*r.Text));
      if (r.Float) ds->FieldByName("F")->SetAsFloat(*r.Float);
      ds->Post();
    }
    return ds;
  };
  auto textCmp = [](bool ci) {
    return std::function<int(const String&, const String&)>(
        [ci](const String& a, const String& b) { return ci ? AnsiCompareText(a, b) : AnsiCompareStr(a, b); });
  };
  // Neither of -0.0 and 0.0 is less than the other, so they tie, although their bits differ.
  std::function<int(const double&, const double&)> floatCmp = [](const double& a, const double& b) {
    return a < b ? -1 : b < a ? 1 : 0;
  };
  for (bool desc : {false, true})
    for (bool ci : {false, true}) {
      SCOPED_TRACE(std::string(desc ? "desc" : "asc") + (ci ? " case-insensitive" : ""));
      TvqSortOptions options;
      if (desc) options.Include(TvqSO::soDesc);
      if (ci) options.Include(TvqSO::soCaseInsensitive);
      Keyed<String> texts;
      Keyed<double> nums;
      for (size_t i = 0; i < rows.size(); ++i) {
        texts.push_back({Integer(i) + 1, rows[i].Text});
        nums.push_back({Integer(i) + 1, rows[i].Float});
      }
      ReferenceSort<String>(texts, 0, Integer(texts.size()) - 1, textCmp(ci), desc);
      ReferenceSort<double>(nums, 0, Integer(nums.size()) - 1, floatCmp, desc);
      std::vector<Integer> textOrder, numOrder;
      for (auto& [id, v] : texts) textOrder.push_back(id);
      for (auto& [id, v] : nums) numOrder.push_back(id);

      for (const char* field : {"Name", "W", "F"}) {
        SCOPED_TRACE(field);
        // The string and the wide-string field hold the same texts and must give the same order,
        // so they share one expectation.
        const std::vector<Integer>& expected = field[0] == 'F' ? numOrder : textOrder;
        // The sorted store, from insertion order.
        auto sorted = makeRows();
        // The options come before the field so that the rows are sorted once, straight from
        // insertion order. Naming the field first would sort them in ascending order, and the
        // second sort would start from there and could leave ties in other places.
        sorted->SetSortOptions(options);
        sorted->SetSortedField(field);
        EXPECT_EQ(Ids(*sorted), expected);
        // An index on the same field with the same options.
        auto indexed = makeRows();
        TvqMemIndex* idx = indexed->Indexes()->Add();
        idx->SetFieldName(field);
        idx->SetSortOptions(options);
        ASSERT_TRUE(idx->Prepare());
        std::vector<Integer> indexOrder;
        // The index lists zero-based store positions. This copy is not sorted, so position 0 holds
        // ID 1, and adding one gives the ID.
        for (Integer storeNo : idx->IndexList()) indexOrder.push_back(storeNo + 1);
        EXPECT_EQ(indexOrder, expected);
      }

      // Locate finds the first equal value in visible order, through the
      // sorted field (the fast path when the case rules agree) and through
      // an index on the unsorted copy.
      auto sorted = makeRows();
      sorted->SetSortOptions(options);
      sorted->SetSortedField("Name");
      auto indexed = makeRows();
      TvqMemIndex* idx = indexed->Indexes()->Add();
      idx->SetFieldName("Name");
      idx->SetSortOptions(options);
      TvqMemIndex* byFloat = indexed->Indexes()->Add();
      byFloat->SetFieldName("F");
      byFloat->SetSortOptions(options);
      TLocateOptions lo;
      if (ci) lo.Include(TLocateOption::loCaseInsensitive);
      for (const Row& r : rows) {
        if (r.Float) {
          // Equality also joins -0.0 and 0.0, so a search for one may rightly end at the other. A
          // match is certain to exist, since the row's own value is in the list, and so the
          // iterator can be read without a check.
          auto first = std::find_if(nums.begin(), nums.end(), [&](auto& e) { return e.second && *e.second == *r.Float; });
          ASSERT_TRUE(indexed->Locate("F", *r.Float, lo)) << *r.Float;
          EXPECT_EQ(indexed->FieldByName("ID")->AsInteger(), first->first) << *r.Float;
        }
        if (!r.Text) continue;
        auto sameText = [&](const std::optional<String>& v) { return v && textCmp(ci)(*v, *r.Text) == 0; };
        // When case is ignored, the first match may be spelled differently from the key. That is
        // why the checks below compare IDs and not texts.
        auto first = std::find_if(texts.begin(), texts.end(), [&](auto& e) { return sameText(e.second); });
        ASSERT_TRUE(sorted->Locate("Name", Variant(*r.Text), lo)) << *r.Text;
        EXPECT_EQ(sorted->FieldByName("ID")->AsInteger(), first->first) << *r.Text;
        // The index answers the first equal value in its own order.
        ASSERT_TRUE(indexed->Locate("Name", Variant(*r.Text), lo)) << *r.Text;
        EXPECT_EQ(indexed->FieldByName("ID")->AsInteger(), first->first) << *r.Text;
      }
    }
}
