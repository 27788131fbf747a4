/*
 * Pins down the behaviour of the foundation layer's containers and of its text replacement:
 * separated strings, hashed lookups, sectioned integers, nested lists and sorted lists. Each test
 * builds its own objects, so none depends on another. Inside a test the order matters, because
 * later expectations rest on earlier adds, deletes and sorts.
 */
#include <gtest/gtest.h>

#include "foundation/RkClasss.h"
#include "foundation/ugdClasses.h"
#include "foundation/uvqDataSorter.h"

TEST(ChaiStringsTest, ParseAddAndDelete) {
  auto c = MakeOwned<TChaiStrings>();
  c->SetChaiStrings(",a,,b,");
  // Leading and inner empty items count, but the final comma does not open a fifth one.
  ASSERT_EQ(c->Count(), 4);
  EXPECT_EQ(c->Strings(0), "");
  EXPECT_EQ(c->Strings(1), "a");
  EXPECT_EQ(c->Strings(2), "");
  EXPECT_EQ(c->Strings(3), "b");
  c->SetChaiStrings("x,yy,z");
  c->Delete("yy");
  EXPECT_EQ(c->ChaiStrings(), "x,z");
  EXPECT_EQ(c->Count(), 2);
  c->Delete("x");
  EXPECT_EQ(c->ChaiStrings(), "z");
  c->Add("w");
  EXPECT_EQ(c->ChaiStrings(), "z,w");
  EXPECT_TRUE(c->Find("w"));
  EXPECT_FALSE(c->Find("W"));
}

TEST(RkStringTest, ReplaceLongestFirst) {
  TRkString s;
  s.SetValue("aaa ab");
  s.Replace("a", "aa");
  // Inserted text is not scanned again: four "a" become eight and the replacement ends.
  EXPECT_EQ(s.Value(), "aaaaaa aab");
  TReplacerList l;
  l.Add("a", "1");
  l.Add("ab", "2");
  s.SetValue("ab a");
  s.Replace(l);
  // "a" was added first, yet "ab" gives "2", so length wins over the order of adding.
  EXPECT_EQ(s.Value(), "2 1");
}

TEST(HashtableTest, KeysIgnoreCaseAndReaddMovesToEnd) {
  THashtable h;
  h.Add("a", 1);
  h.Add("b", 2);
  h.Add("A", 3);
  EXPECT_EQ(h.Count(), 2);
  // Adding "A" replaced the entry "a", spelling included, and put it after "b".
  EXPECT_EQ(h.Key(1), "A");
  EXPECT_EQ(h.GetItems("a").AsInteger(), 3);
  EXPECT_THROW(h.GetItems("zz"), EListError);
  TEnumClass e;
  e.Add("x");
  e.Add(1);
  EXPECT_TRUE(e.Contain(1.0));
  EXPECT_FALSE(e.Contain(2));
}

TEST(IntSectionDataTest, SectionsAndClone) {
  TIntSectionData d;
  d.Add("s0");
  d.Add(0, 7);
  d.Add(0, 7);
  d.Add(5, 8);  // no such section
  EXPECT_EQ(d.IndexOf(7), 0);
  EXPECT_EQ(d.CaptionOf(7), "s0");
  TIntSectionData t;
  CloneIntSectionData(d, t);
  // The repeated 7 is stored once.
  EXPECT_EQ(t.Data(0).Length, 1);
  d.Clear();
  d.Add("s1");
  EXPECT_EQ(d.IndexOf(7), -1);
}

TEST(MultiListTest, PathsPadAndRefuseDataAsList) {
  TgdMultiList m;
  EXPECT_EQ(m.GetListData({2, 5}), nullptr);
  TObject* o = Create<TObject>();
  EXPECT_EQ(m.ReplaceListObjectValue(o, {2, 5}), nullptr);
  EXPECT_EQ(m.GetListData({2, 5}), o);
  // {2} is a list because {2, 5} lies below it, and {2, 5} holds data, so neither can be used as
  // the other kind.
  EXPECT_THROW(m.ReplaceListObjectValue(nullptr, {2}), EInvalidOperation);
  EXPECT_THROW(m.GetListData({2, 5, 1}), EInvalidOperation);
  try {
    m.GetListData({});
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "数组位置为空！");
  }
  // A deep path is released without recursion (and o with the tree).
  std::vector<Integer> deep(5000, 0);
  m.GetListData(deep);
  m.Clear();
}

TEST(D7StringListTest, HashedLookups) {
  auto l = MakeOwned<TgdD7StringList>();
  l->Add("apple");
  l->Add("pear");
  EXPECT_EQ(l->IndexOf("APPLE"), 0);
  l->Insert(0, "fig");
  // Positions found before the insert must not go stale.
  EXPECT_EQ(l->IndexOf("apple"), 1);
  EXPECT_EQ(l->IndexOf("pear"), 2);
  EXPECT_EQ(l->IndexOf("FIG"), 0);
  l->Delete(0);
  EXPECT_EQ(l->IndexOf("pear"), 1);
  EXPECT_EQ(l->IndexOf("none"), -1);
}

TEST(GdListTest, SortedWithoutDuplicates) {
  TgdList l;
  int a, b;
  l.Add(&b);
  l.Add(&a);
  l.SetAllowDuplicate(false);
  l.Sort(nullptr);
  // With no comparison function the pointers themselves are ordered.
  EXPECT_TRUE(l.Items(0) < l.Items(1));
  try {
    l.Add(&a);
    ADD_FAILURE();
  } catch (const EInvalidInsert& e) {
    EXPECT_EQ(e.Message(), "插入错误");
  }
  l.Remove(&a);
  EXPECT_EQ(l.Count(), 1);
}

TEST(SortClassTest, SortsAndFindsPositions) {
  TvqSortClass s;
  s.Add(30, 0);
  s.Add("x", 1);  // cannot be compared with numbers: still sorts without harm
  s.Add(10, 2);
  s.Add(20, 3);
  std::vector<Integer> pos = {100, 101, 102, 103};
  s.Sort(&pos);
  // The answer is the number given to Add with the value, not its sorted place.
  EXPECT_EQ(s.IndexOf(20), 3);
  EXPECT_EQ(s.IndexOf(99), -1);
  Integer i;
  EXPECT_TRUE(s.FindPos(2, i));
  EXPECT_EQ(i, 2);
  s.Add(15, 4);  // sorted in real time
  EXPECT_EQ(s.IndexOf(15), 4);
}
