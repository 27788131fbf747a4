/*
 * Exercises the filter criteria: conditions and nested groups are built on small test fields, then
 * evaluated per record, rendered as filter text or caption, and written to and read from streams.
 * The fixture holds one criteria whose conditions point straight at its field objects, and record
 * values are looked up in those fields by record index. The expected byte sequences pin the stream
 * layout, while the tests with damaged data require a refused read to leave the criteria as it
 * was. The last tests compare prepared evaluation with fresh evaluation and check that prepared
 * state follows later changes.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "foundation/uvqFilter.h"
#include "foundation/uvqVariant.h"
#include "platform/rtl/Numbers.h"

namespace {

// A field the test conditions read: its name, caption and the values of
// the records (record index -> value).
class TTestField : public TObject {
 public:
  TTestField(String name, String caption) : Name(std::move(name)), Caption(std::move(caption)) {}
  String Name, Caption;
  std::map<Integer, Variant> Values;
};

// The item link is cast to TTestField without a check, so only TTestField objects may be passed to
// AddItem of a criteria that creates these items.
class TTestItem : public TvqFilterCriteriaItem {
 public:
  using TvqFilterCriteriaItem::TvqFilterCriteriaItem;
  TTestField* Field() { return static_cast<TTestField*>(ItemLink()); }
  // A record with no entry reads as Null, so a test can leave out a value when it means "no data".
  Variant GetDataValue(Integer data) override {
    auto it = Field()->Values.find(data);
    return it == Field()->Values.end() ? Variant::Null() : it->second;
  }
  String GetFieldCaption() override { return Field()->Caption; }
  String GetFieldName() override { return Field()->Name; }
};

// The identifier written to a stream is the field's Name, and reading maps it back through Fields.
// Both directions must agree, or a condition would not find its field again.
class TTestCriteria : public TvqFilterCriteria {
 public:
  // Borrowed pointers. A criteria that is to read conditions needs this list filled first, since a
  // condition whose identifier is not found here is dropped.
  std::vector<TTestField*> Fields;
  ComPtr<IgaFilterList> CreateFilterListIntf(TvqFilterCriteriaItemList*) override { return nullptr; }
  String GetIDByItemLink(TObject* link) override { return static_cast<TTestField*>(link)->Name; }
  TObject* GetItemLinkByID(const String& id) override {
    for (TTestField* f : Fields)
      if (f->Name == id) return f;
    return nullptr;
  }
  TvqFilterCriteriaItemClass GetItemClass() override {
    return [](TvqFilterCriteriaItemList* p, TObject* l, TvqFilterOperatorKind k, const Variant& v,
              const String& d) -> TvqFilterCriteriaItem* { return Create<TTestItem>(p, l, k, v, d); };
  }
  // Decides through StoresCriteriaProperty whether the conditions are part of the component
  // container; plain WriteData and ReadData are used without touching it.
  bool Stores = false;

 protected:
  bool StoresCriteriaProperty() override { return Stores; }
};

struct TCounter {
  int Changes = 0;
  std::vector<std::pair<TgaFilterEventType, Integer>> Events;
  void OnChanged(TObject*) { ++Changes; }
  // Keeps the events in arrival order, so a test can check the index reported for each one and not
  // just how many there were.
  void OnFilter(TgaFilterEventArgs* a) { Events.emplace_back(a->EventType, a->FilterItemIndex); }
};

using K = TvqFilterOperatorKind;
using B = TvqFilterBoolOperatorKind;
using O = TvqFilterCriteriaOption;

class FilterTest : public ::testing::Test {
 protected:
  // Declared before C and therefore destroyed after it: the conditions in C keep raw pointers to
  // these fields.
  TTestField Amount{"Amount", "金额"}, Name{"Name", "名称"}, Price{"Price", "价格"}, X{"X", "X"}, Y{"Y", "Y"};
  TOwned<TTestCriteria> C = MakeOwned<TTestCriteria>();
  void SetUp() override { C->Fields = {&Amount, &Name, &Price, &X, &Y}; }
  std::vector<uint8_t> Data() {
    TMemoryStream ms;
    C->WriteData(ms);
    return ms.Data();
  }
  // Passes the value through one condition.
  bool Passes(K kind, const Variant& cond, const Variant& value) {
    // Clear removes earlier conditions but the options stay, so the tests set options once and
    // then call Passes several times under them.
    C->Clear();
    // Record 0 of X is overwritten by each call.
    X.Values[0] = value;
    C->AddItem(nullptr, &X, kind, cond, "");
    C->Changed();
    return C->DoFilterData(0);
  }
};

}  // namespace

TEST_F(FilterTest, EmptyCriteriaBytes) {
  // Nine bytes: the marker -1 in four bytes, one byte for the combination (0 is AND) and a
  // four-byte member count of 0.
  EXPECT_EQ(Data(), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}));
  TMemoryStream empty;
  C->AddItem(nullptr, &X, K::foEqual, 1, "1");
  // A stream with no bytes at all is accepted and means "no conditions": the one added just before
  // must be gone afterwards, and an empty criteria lets the record through.
  C->ReadData(empty);
  EXPECT_TRUE(C->IsEmpty());
  EXPECT_TRUE(C->DoFilterData(0));
}

TEST_F(FilterTest, OneConditionBytes) {
  C->AddItem(nullptr, &Amount, K::foGreater, 5, "5");
  // Integers and string lengths take four bytes, low byte first. After the nine-byte header the
  // member begins with a flag byte and two empty strings, which is 1 + 4 + 4 bytes, so the link
  // object number starts at byte 18. The link object test below patches that very place.
  std::vector<uint8_t> expect = {0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0,  // marker, AND, one member
                                 0, 0, 0, 0, 0, 0, 0, 0, 0,               // condition, no name, no description
                                 0, 0, 0, 0, 0x0F, 4,                     // no link object, all options, foGreater
                                 1, 0, 0, 0, '5',                         // display value
                                 6, 0, 0, 0, 'A', 'm', 'o', 'u', 'n', 't', // identifier
                                 2, 5};                                   // the value, a tagged Int8
  EXPECT_EQ(Data(), expect);
}

TEST_F(FilterTest, TextAndCaption) {
  C->AddItem(nullptr, &Amount, K::foGreater, 5, "5");
  TvqFilterCriteriaItemList* g = C->Root()->AddItemList(B::fboOr);
  g->AddItem(&Name, K::foLike, "%a%", "a");
  g->AddItem(&Name, K::foEqual, "b", "b");
  // The filter text uses the field name, the stored value and quotes around strings; the caption
  // uses the field's caption and the display value without quotes. That is why LIKE shows '%a%' in
  // one and plain a in the other.
  EXPECT_EQ(C->GetFilterText(), "(Amount > 5) AND ((Name LIKE '%a%') OR (Name = 'b'))");
  EXPECT_EQ(C->GetFilterCaption(), "(金额 > 5) 与 ((名称 LIKE a) 或 (名称 = b))");
  // Negation wraps the whole group in one more pair of brackets; the members and their own
  // brackets do not change.
  g->SetBoolOperatorKind(B::fboNotOr);
  EXPECT_EQ(C->GetFilterText(), "(Amount > 5) AND (NOT ((Name LIKE '%a%') OR (Name = 'b')))");
  EXPECT_EQ(C->GetFilterCaption(), "(金额 > 5) 与 (非 ((名称 LIKE a) 或 (名称 = b)))");
}

TEST_F(FilterTest, OperatorTextsAndDisplayWords) {
  // Indexed by the numeric operator kind, so the order of both tables must follow the enumeration.
  const char* tokens[] = {"=", "<>", "<", "<=", ">", ">=", "LIKE", "NOT LIKE", "BETWEEN", "NOT BETWEEN", "IN", "NOT IN",
                          "昨天", "今天", "明天", "前一周", "前一月", "前一年", "本周", "本月", "本年", "下一周", "下一月", "下一年"};
  const char* words[] = {"等于", "不等于", "小于", "小于等于", "大于", "大于等于", "相似", "不相似", "在...之间", "不在...之间",
                         "在...之中", "不在...之中"};
  for (int k = 0; k < vqFilterOperatorKindCount; ++k) {
    C->Clear();
    // Kinds 8 to 11 are the BETWEEN and IN operators and their negations, which need an array; the
    // others get a plain text.
    Variant v = k >= 8 && k <= 11 ? VarArrayOf({1, 2}) : Variant("xy");
    TvqFilterCriteriaItem* it = C->AddItem(nullptr, &X, K(k), v, "");
    EXPECT_EQ(it->Operator()->FilterText(), tokens[k]) << k;
    if (k < 12) {
      EXPECT_EQ(it->Operator()->DisplayText(), words[k]) << k;
    }
  }
  C->Clear();
  // The display word of LIKE depends on the pattern: a wildcard on both sides reads as "contains",
  // one only at the end as "begins with". Comparing with Null changes the word too, into "is
  // empty" or "is not empty".
  EXPECT_EQ(C->AddItem(nullptr, &X, K::foLike, "%abc%", "")->Operator()->DisplayText(), "包含");
  EXPECT_EQ(C->AddItem(nullptr, &X, K::foNotLike, "abc%", "")->Operator()->DisplayText(), "不起始于");
  EXPECT_EQ(C->AddItem(nullptr, &X, K::foEqual, Variant::Null(), "")->Operator()->DisplayText(), "为空");
  EXPECT_EQ(C->AddItem(nullptr, &X, K::foNotLike, Variant::Null(), "")->Operator()->DisplayText(), "不为空");
}

TEST_F(FilterTest, ExpressionsOfBetweenAndLists) {
  C->AddItem(nullptr, &Price, K::foBetween, VarArrayOf({1, 5}), "1;5");
  EXPECT_EQ(C->GetFilterText(), "(Price BETWEEN 1 AND 5)");
  // The display value was given as "1;5"; the caption puts the word for "and" in place of the
  // semicolon.
  EXPECT_EQ(C->GetFilterCaption(), "(价格 在...之间 1 与 5)");
  C->SetTranslateBetween(true);
  EXPECT_EQ(C->GetFilterText(), "((Price >= 1) AND (Price <= 5))");
  C->Clear();
  C->AddItem(nullptr, &Name, K::foNotInList, VarArrayOf({"a", "b"}), "a;b");
  EXPECT_EQ(C->GetFilterText(), "(Name NOT IN ('a', 'b'))");
  EXPECT_EQ(C->GetFilterCaption(), "(名称 不在...之中 (a, b))");
  C->SetTranslateIn(true);
  // Translated, the list becomes one equality per element joined by OR, and NOT IN negates that
  // group as a whole. Negating each element under OR would pass every name, since none equals both
  // 'a' and 'b'.
  EXPECT_EQ(C->GetFilterText(), "(NOT ((Name = 'a') OR (Name = 'b')))");
  C->Clear();
  C->SetOptions({O::fcoShowOperatorDescription});
  C->AddItem(nullptr, &Name, K::foLike, "abc%", "abc%");
  // Since the word already says "begins with", the wildcard is taken off the displayed value.
  EXPECT_EQ(C->GetFilterCaption(), "(名称 起始于 abc)");
}

TEST_F(FilterTest, Evaluation) {
  EXPECT_TRUE(Passes(K::foEqual, Variant::Null(), Variant::Null()));
  EXPECT_TRUE(Passes(K::foEqual, Variant::Null(), 0));  // soft null is on by default
  EXPECT_TRUE(Passes(K::foEqual, "", false));
  // From here on Null is no longer the same as 0 or an empty text. Passes keeps these options
  // until the next SetOptions, so the order of the checks in this test matters.
  C->SetOptions({});
  EXPECT_FALSE(Passes(K::foEqual, Variant::Null(), 0));
  EXPECT_FALSE(Passes(K::foEqual, "", Variant::Null()));
  // For ordering, a Null value still counts as 0: 0 <= 0 passes and 0 <= -1 does not, although the
  // equality check above tells the two apart.
  EXPECT_TRUE(Passes(K::foLessEqual, 0, Variant::Null()));
  EXPECT_FALSE(Passes(K::foLessEqual, -1, Variant::Null()));
  // Matching ignores case even without options. The underscore needs exactly one character: it
  // takes the c of "xxABc", while "xxAB" has nothing left for it.
  EXPECT_TRUE(Passes(K::foLike, "%ab_", "xxABc"));
  EXPECT_FALSE(Passes(K::foLike, "%ab_", "xxAB"));
  // Both bounds belong to the range.
  for (double v : {1.0, 3.0, 5.0}) EXPECT_TRUE(Passes(K::foBetween, VarArrayOf({1, 5}), v));
  for (double v : {0.5, 5.1}) EXPECT_FALSE(Passes(K::foBetween, VarArrayOf({1, 5}), v));
  EXPECT_TRUE(Passes(K::foInList, VarArrayOf({1, 2}), 2));
  EXPECT_FALSE(Passes(K::foInList, VarArrayOf({1, 2}), 3));
  EXPECT_TRUE(Passes(K::foEqual, "abc", "ABC"));
  // A value that cannot be compared: an error unless soft compare.
  EXPECT_THROW(Passes(K::foBetween, 5, 5), EVariantError);
  C->SetOptions({O::fcoSoftCompare});
  EXPECT_FALSE(Passes(K::foBetween, 5, 5));
  C->SetOptions({O::fcoIgnoreNull, O::fcoSoftNull});
  // Null ordered as 0 would pass "less than 5"; fcoIgnoreNull keeps such records out.
  EXPECT_FALSE(Passes(K::foLess, 5, Variant::Null()));
}

TEST_F(FilterTest, GroupsFold) {
  X.Values[0] = 1;
  Y.Values[0] = 2;
  C->Root()->SetBoolOperatorKind(B::fboNotAnd);
  C->AddItem(nullptr, &X, K::foEqual, 1, "");
  C->AddItem(nullptr, &Y, K::foEqual, 2, "");
  // X is 1 and Y is 2, so both members hold and the negated group fails. Once Y becomes 3 one
  // member fails and the group passes.
  EXPECT_FALSE(C->DoFilterData(0));  // not (A and B)
  Y.Values[0] = 3;
  EXPECT_TRUE(C->DoFilterData(0));
  C->Clear();
  C->Root()->AddItemList(B::fboNotOr);
  EXPECT_TRUE(C->DoFilterData(0));  // an empty NOT OR group passes
}

TEST_F(FilterTest, DateWindows) {
  static double today;
  // The lambda captures nothing, as its use as a plain function requires; it can read today only
  // because that variable is static.
  vqFilterTodayFunc = [] { return today; };
  // 2017-12-15 is day 43084; 2017-12-31 43100; 2018-01-01 43101; 2017-11-30 43069.
  today = 43084;
  // 23:00 on the last day still belongs to the month, while midnight of the first day of the next
  // month does not: the upper bound is exclusive.
  EXPECT_TRUE(Passes(K::foThisMonth, Variant::Null(), Variant::FromDate(43100 + 23.0 / 24)));
  EXPECT_FALSE(Passes(K::foThisMonth, Variant::Null(), Variant::FromDate(43101)));
  today = 43069;
  C->Clear();
  // The operator is kept in a variable so that its window can be read again after the clock has
  // moved.
  auto* op = static_cast<TvqFilterDateOperator*>(C->AddItem(nullptr, &X, K::foNextMonth, Variant::Null(), "")->Operator());
  C->Changed();
  // The window is a calendar month, not a span of days: from 30 November it runs from 1 December
  // up to, but not including, 1 January.
  EXPECT_EQ(op->Date1(), 43070);  // 2017-12-01
  EXPECT_EQ(op->Date2(), 43101);  // 2018-01-01
  today = 43100;
  // Moving the clock alone is not enough for this check; Changed is called so that the operator
  // works out its dates for the new day. From 31 December the window crosses into the next year.
  C->Changed();
  EXPECT_EQ(op->Date1(), 43101);  // 2018-01-01
  EXPECT_EQ(op->Date2(), 43132);  // 2018-02-01
  EXPECT_EQ(C->GetFilterText(), "((X >= '2018-01-01') AND (X < '2018-02-01'))");
  // The clock function is global, so it is put back for the tests that run later.
  vqFilterTodayFunc = nullptr;
}

TEST_F(FilterTest, ChangesAndEvents) {
  TCounter n;
  C->OnChanged = TNotifyEvent(&n, &TCounter::OnChanged);
  C->RegisterFilterEvent(TgaFilterEvent(&n, &TCounter::OnFilter));
  C->BeginUpdate();
  for (int i = 0; i < 3; ++i) C->AddItem(nullptr, &X, K::foEqual, i, "");
  C->EndUpdate();
  // The update bracket folds three additions into one OnChanged, but the filter events are still
  // delivered one per item, each with its own index.
  EXPECT_EQ(n.Changes, 1);
  ASSERT_EQ(n.Events.size(), 3u);
  EXPECT_EQ(n.Events[2], std::make_pair(TgaFilterEventType::feAdd, 2));
  n.Changes = 0;
  auto fresh = MakeOwned<TTestCriteria>();
  fresh->OnChanged = TNotifyEvent(&n, &TCounter::OnChanged);
  fresh->RestoreDefaults();
  // Even on a criteria without conditions, RestoreDefaults notifies once. It leaves the options
  // empty, which differs from a newly made criteria, where soft null is on.
  EXPECT_EQ(n.Changes, 1);
  EXPECT_TRUE(fresh->Options().Empty());
  // Freeing an item directly takes it out of its group, and the event still reports the position
  // it had.
  C->Root()->Items(1)->Free();
  EXPECT_EQ(n.Events.back(), std::make_pair(TgaFilterEventType::feRemove, 1));
}

TEST_F(FilterTest, RemoveByItemLinkDissolvesGroupsButKeepsNegation) {
  C->AddItem(nullptr, &X, K::foEqual, 1, "");
  TvqFilterCriteriaItemList* g = C->Root()->AddItemList(B::fboOr);
  g->AddItem(&X, K::foEqual, 2, "");
  g->AddItem(&Y, K::foEqual, 3, "");
  // Removes the condition on X at the root and the one inside the group. The OR group is then left
  // with Y alone, so it dissolves and Y moves up to the root as a plain condition.
  C->RemoveItemByItemLink(&X);
  ASSERT_EQ(C->Root()->Count(), 1);
  auto* y = dynamic_cast<TvqFilterCriteriaItem*>(C->Root()->Items(0));
  ASSERT_TRUE(y);
  EXPECT_EQ(y->ItemLink(), &Y);
  // A NOT group keeps its last member: removing X must not invert the filter.
  C->Clear();
  TvqFilterCriteriaItemList* n = C->Root()->AddItemList(B::fboNotAnd);
  n->AddItem(&X, K::foEqual, 1, "");
  n->AddItem(&Y, K::foEqual, 2, "");
  Y.Values[0] = 2;
  C->RemoveItemByItemLink(&X);
  // Y is 2, so NOT (Y = 2) fails. Had the group been dissolved like the OR group above, the bare
  // condition would pass instead.
  EXPECT_FALSE(C->DoFilterData(0));
  EXPECT_EQ(C->GetFilterText(), "(NOT ((Y = 2)))");
}

TEST_F(FilterTest, StreamsReadBack) {
  C->AddItem(nullptr, &Price, K::foBetween, VarArrayOf({1, 5}), "1;5");
  TvqFilterCriteriaItemList* g = C->Root()->AddItemList(B::fboNotOr);
  TvqFilterCriteriaItem* it = g->AddItem(&Name, K::foInList, VarArrayOf({"a", "b"}), "a;b");
  it->SetName("n");
  it->SetDescription("d");
  it->SetOptions({TvqFilterItemOption::fioCanDelete});
  auto other = MakeOwned<TTestCriteria>();
  other->Fields = C->Fields;
  other->Assign(C.get());
  EXPECT_EQ(other->GetFilterText(), C->GetFilterText());
  auto* g2 = static_cast<TvqFilterCriteriaItemList*>(other->Root()->Items(1));
  auto* it2 = static_cast<TvqFilterCriteriaItem*>(g2->Items(0));
  EXPECT_EQ(it2->StoredName(), "n");
  // Of the four option bits only fioCanDelete is set, which is stored as 4; a new condition has
  // all four, stored as 15.
  EXPECT_EQ(it2->Options().Byte(), 4);
  // The display value is stored in its prepared form.
  EXPECT_EQ(static_cast<TvqFilterCriteriaItem*>(other->Root()->Items(0))->DisplayValue(), "1 与 5");
}

TEST_F(FilterTest, OlderFormAndUnknownFields) {
  // Count 2 without the marker; the second condition names a field that
  // no longer exists and is dropped.
  TMemoryStream ms;
  // The newer form starts with -1 where this one has its count, and that is how a reader can tell
  // them apart.
  WriteIntegerProc(ms, 2);
  for (const char* id : {"X", "Gone"}) {
    WriteBooleanProc(ms, false);
    WriteStringProc(ms, "");
    WriteStringProc(ms, "");
    WriteIntegerProc(ms, 0);
    WriteByteProc(ms, 15);
    WriteByteProc(ms, 0);
    WriteStringProc(ms, "1");
    WriteStringProc(ms, id);
    WriteVariantProc(ms, 1);
  }
  // The older form holds no combination for the root, so reading it has to leave this setting
  // alone.
  C->Root()->SetBoolOperatorKind(B::fboOr);
  // Writing leaves the position at the end of the stream; without going back, the reader would
  // find no bytes.
  ms.SetPosition(0);
  C->ReadData(ms);
  EXPECT_EQ(C->Root()->Count(), 1);
  EXPECT_EQ(C->Root()->BoolOperatorKind(), B::fboOr);
}

TEST_F(FilterTest, LinkObjectsSurviveInProcessCopiesOnly) {
  // Stands for a caller's object. The stream carries only a four-byte number for it, which can be
  // turned back into the pointer only inside this process.
  TObject record;
  TvqFilterCriteriaItem* it = C->AddItem(nullptr, &X, K::foEqual, 1, "");
  it->SetLinkObject(&record);
  TMemoryStream ms;
  C->WriteData(ms);
  auto other = MakeOwned<TTestCriteria>();
  other->Fields = C->Fields;
  ms.SetPosition(0);
  other->ReadData(ms);
  EXPECT_EQ(other->Root()->Items(0)->LinkObject(), nullptr);  // LoadLinkObject is off
  // The same bytes are read twice: resolving link objects is a choice of the reader and not of the
  // data.
  other->SetLoadLinkObject(true);
  ms.SetPosition(0);
  other->ReadData(ms);
  EXPECT_EQ(other->Root()->Items(0)->LinkObject(), &record);
  // A number this process did not hand out resolves to nil.
  std::vector<uint8_t> bytes = ms.Data();
  for (uint32_t foreign : {1u, 2u, 0x12345678u, 0xFFFFFFFFu}) {
    // Nine header bytes, then nine of the member: its flag and the lengths of two empty strings.
    // The four bytes after them are the link object number.
    std::memcpy(bytes.data() + 9 + 9, &foreign, 4);
    TMemoryStream f;
    f.Data() = bytes;
    other->ReadData(f);
    EXPECT_EQ(other->Root()->Items(0)->LinkObject(), nullptr) << foreign;
  }
}

TEST_F(FilterTest, InterfaceWrapperBecomesDeadHandle) {
  TvqFilterCriteriaItem* it = C->AddItem(nullptr, &X, K::foEqual, 1, "");
  ComPtr<IgaFilterItem> w = it->GetFilterItem();
  w->SetName("abc");
  EXPECT_EQ(it->StoredName(), "abc");
  // The reference in w keeps the wrapper alive, but not the condition behind it. A call made
  // afterwards must raise an error instead of reaching the freed item.
  it->Free();
  try {
    w->GetName();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "内部错误，接口实现者已释放！");
  }
}

TEST_F(FilterTest, ComponentContainer) {
  TMemoryStream ms;
  C->SaveToStream(ms);
  // The layout of a Delphi component stream: the signature TPF0, the class name preceded by its
  // length (16), an empty component name, then one zero ending the properties and one ending the
  // children. No property appears because each still has its default.
  std::vector<uint8_t> expect = {'T', 'P', 'F', '0', 16};
  for (char ch : String("TvqFilterWrapper")) expect.push_back(uint8_t(ch));
  expect.insert(expect.end(), {0, 0, 0});
  EXPECT_EQ(ms.Data(), expect);
  // Needed on the writing and on the reading side, or the conditions would not travel with the
  // other properties and EqualItems at the end could not hold.
  C->Stores = true;
  C->SetActive(true);
  C->SetOptions({O::fcoCaseInsensitive});
  C->SetPercentWildcard('*');
  C->AddItem(nullptr, &X, K::foEqual, 1, "1");
  TMemoryStream full;
  C->SaveToStream(full);
  auto other = MakeOwned<TTestCriteria>();
  other->Fields = C->Fields;
  other->Stores = true;
  full.SetPosition(0);
  other->LoadFromStream(full);
  EXPECT_TRUE(other->Active());
  EXPECT_TRUE(other->Options() == TvqFilterCriteriaOptions{O::fcoCaseInsensitive});
  EXPECT_EQ(other->PercentWildcard(), '*');
  EXPECT_TRUE(other->EqualItems(C.get()));
}

TEST_F(FilterTest, ValueList) {
  TvqFilterValueList vl(C.get());
  vl.Add(TvqFilterValueItemKind::fviAll, Variant::Null(), "(全部显示)", false);
  for (int v : {5, 1, 3, 1}) vl.Add(TvqFilterValueItemKind::fviValue, v, IntToStr(v), false);
  vl.Add(TvqFilterValueItemKind::fviMRU, 9, "9", false);
  // Seven rows would be expected from six additions and a separator, but the second 1 is dropped.
  // The result is the recently used 9, its separator, the "all" entry, then 1, 3 and 5 in sorted
  // order, whatever the order of adding.
  ASSERT_EQ(vl.Count(), 6);
  EXPECT_EQ(vl.Items(0).Kind, TvqFilterValueItemKind::fviMRU);
  EXPECT_EQ(vl.Items(1).Kind, TvqFilterValueItemKind::fviMRUSeparator);
  EXPECT_EQ(vl.Items(2).Kind, TvqFilterValueItemKind::fviAll);
  EXPECT_EQ(vl.Items(3).Value.AsInteger(), 1);
  EXPECT_EQ(vl.Items(5).Value.AsInteger(), 5);
  TvqFilterCriteriaItem* it = C->AddItem(nullptr, &X, K::foEqual, 3, "3");
  // The condition X = 3 is found by its value, which sits between 1 at index 3 and 5 at index 5.
  EXPECT_EQ(vl.GetIndexByCriteriaItem(it), 4);
}

namespace {
// Link objects travel outside the stream: the field takes no bytes.
class TSilentReadWriter : public TInterfacedObject, public IgaFilterReadWriter {
 public:
  TObject* ReadLinkObject(TStream&) override { return nullptr; }
  void WriteLinkObject(TStream&, TObject*) override {}

 protected:
  // Answers for the extra interface first and leaves other requests to the base class; without
  // this override a query for IgaFilterReadWriter would not find it.
  bool GetInterface(const TGUID& iid, void** obj) override {
    return Offer<IgaFilterReadWriter>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
  }
};
}  // namespace

TEST_F(FilterTest, CountsAllowForAReadWriterThatDecidesTheLinkBytes) {
  ComPtr<IgaFilterReadWriter> rw(Create<TSilentReadWriter>());
  C->SetFilterReadWriter(rw);
  // Empty groups are about the shortest members there are, and here they lack the link bytes too.
  // A plausibility check of the count that reckoned with four link bytes per member could reject
  // this stream although it is complete.
  for (int i = 0; i < 4; ++i) C->Root()->AddItemList(B::fboOr);
  TMemoryStream ms;
  C->WriteData(ms);
  auto other = MakeOwned<TTestCriteria>();
  other->SetFilterReadWriter(rw);
  ms.SetPosition(0);
  other->ReadData(ms);
  EXPECT_EQ(other->Root()->Count(), 4);
}

TEST_F(FilterTest, ContainerSetsOnlyThePropertiesItHolds) {
  TMemoryStream ms;
  C->SaveToStream(ms);  // a new criteria: every property at its default
  auto other = MakeOwned<TTestCriteria>();
  // Gives the target settings that differ from those of a new criteria: no options, and active.
  // The container holds neither property, so loading it must not reset them.
  other->RestoreDefaults();
  other->SetActive(true);
  ms.SetPosition(0);
  other->LoadFromStream(ms);
  EXPECT_TRUE(other->Options().Empty());
  EXPECT_TRUE(other->Active());
}

namespace {
// Criteria data of one condition on X with the given kind and value.
std::vector<uint8_t> OneConditionData(K kind, const Variant& value) {
  TMemoryStream ms;
  WriteIntegerProc(ms, -1);
  WriteByteProc(ms, 0);
  WriteIntegerProc(ms, 1);
  WriteBooleanProc(ms, false);
  WriteStringProc(ms, "");
  WriteStringProc(ms, "");
  WriteIntegerProc(ms, 0);
  WriteByteProc(ms, 15);
  WriteByteProc(ms, Byte(kind));
  WriteStringProc(ms, "v");
  WriteStringProc(ms, "X");
  WriteVariantProc(ms, value);
  return ms.Data();
}
}  // namespace

TEST_F(FilterTest, DataThatDoesNotReadLeavesTheGroupAsItWas) {
  C->Root()->SetBoolOperatorKind(B::fboOr);
  C->AddItem(nullptr, &Amount, K::foGreater, 5, "5");
  TvqFilterCriteriaItemList* sub = C->Root()->AddItemList(B::fboNotAnd);
  sub->AddItem(&Name, K::foLike, "a%", "a%");
  // Taken before the extra condition is added; each failed read below has to leave exactly these
  // bytes.
  const std::vector<uint8_t> before = Data();
  // Good data followed by a cut: the reader sees the first member whole.
  C->AddItem(nullptr, &X, K::foEqual, 1, "1");
  std::vector<uint8_t> cut = Data();
  // Brings the criteria back to the state of the snapshot; the extra condition was needed only for
  // its bytes.
  C->Root()->Items(2)->Free();
  ASSERT_GT(cut.size(), 2u);
  // The last two bytes are the tag and the number of the final value. Everything before them reads
  // well, so the failure comes only after two members are complete.
  cut.erase(cut.end() - 2, cut.end());
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  };
  const Case cases[] = {
      {"cut inside the last member", cut, "Stream read error"},
      {"LIKE holding an array", OneConditionData(K::foLike, VarArrayOf({"a", "b"})), "输入流错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCounter counter;
    C->OnChanged = TNotifyEvent(&counter, &TCounter::OnChanged);
    TMemoryStream ms;
    ms.Data() = c.Bytes;
    try {
      C->ReadData(ms);
      ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(Data(), before);
    // A read that fails must not notify either, since nothing has changed for the listener.
    EXPECT_EQ(counter.Changes, 0);
    // The counter ends with this pass of the loop, so the criteria must not keep a handler
    // pointing at it.
    C->OnChanged = TNotifyEvent();
  }
}

TEST_F(FilterTest, AValueTheOperatorCannotHoldRefusesTheData) {
  // Arrays where the operator reads one value, scalars where it reads a
  // range or a list, and arrays inside arrays: each would raise a variant
  // error later, when the condition is shown or evaluated.
  const Variant pair = VarArrayOf({1, 5});
  const Variant nested = VarArrayOf({1, VarArrayOf({2, 3})});
  struct Case {
    K Kind;
    Variant Value;
    bool Reads;
  };
  // Equality accepts a flat array but not a nested one, BETWEEN needs two bounds, and a list may
  // have one element or none. The kind for today accepts even a pair.
  const Case cases[] = {
      {K::foLike, "a%", true},          {K::foLike, pair, false},
      {K::foNotLike, pair, false},      {K::foLess, pair, false},
      {K::foGreaterEqual, pair, false}, {K::foGreater, 3, true},
      {K::foEqual, pair, true},         {K::foNotEqual, nested, false},
      {K::foBetween, pair, true},       {K::foBetween, 3, false},
      {K::foNotBetween, VarArrayOf({1}), false},
      {K::foInList, VarArrayOf({1}), true},
      {K::foInList, VarArrayOf({}), true},
      {K::foNotInList, "a", false},     {K::foInList, nested, false},
      {K::foToday, pair, true},         {K::foEqual, Variant::Null(), true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << i << " kind " << int(c.Kind));
    C->Clear();
    TMemoryStream ms;
    ms.Data() = OneConditionData(c.Kind, c.Value);
    if (c.Reads) {
      C->ReadData(ms);
      ASSERT_EQ(C->Root()->Count(), 1);
      // Reading without an error is not enough: an accepted value must also survive the refresh
      // and the building of its caption.
      C->Changed();
      EXPECT_NO_THROW(C->GetFilterCaption());
    } else {
      EXPECT_THROW(C->ReadData(ms), EReadError);
      EXPECT_TRUE(C->IsEmpty());
    }
  }
  // A condition whose field is gone is checked all the same.
  C->Fields = {&Amount};
  TMemoryStream ms;
  ms.Data() = OneConditionData(K::foLike, pair);
  EXPECT_THROW(C->ReadData(ms), EReadError);
}

namespace {

// A criteria whose PrepareValue is its own (here the base's, unchanged):
// it evaluates every condition afresh for each record, the route prepared
// conditions must agree with.
class TAfreshCriteria : public TTestCriteria {
 public:
  Variant PrepareValue(const Variant& V) override { return TvqFilterCriteria::PrepareValue(V); }
};

// What one evaluation gives: the answer, or which exception it raised.
String Outcome(TvqFilterCriteria* c, Integer row) {
  try {
    return c->DoFilterData(row) ? "pass" : "fail";
  } catch (const EVariantError&) {
    return "variant error";
  } catch (const Exception& e) {
    return "error " + e.Message();
  }
}

}  // namespace

// Conditions prepared once answer, record by record, what the evaluation of
// each condition afresh answers: numbers of every kind near each other,
// beyond 64 bits and NaN, texts in either case and with double-byte
// characters, LIKE patterns of each form, ranges of numbers and texts,
// nulls, and values that cannot be compared, under each option.
TEST_F(FilterTest, PreparedConditionsAnswerAsEvaluationAfresh) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Values sit close to a boundary on purpose: 10 with tiny differences, currency 10.0000 against
  // 10.0001 (raw units of a ten-thousandth), and INT64_MAX, which a double cannot hold exactly.
  // The bytes 81 61 form one double-byte character whose trail byte equals the letter "a", so
  // upper-casing or matching byte by byte would give a wrong answer.
  const std::vector<Variant> values = {
      Variant::Null(), Variant(), Variant(0), Variant(10), Variant(10.0), Variant(10 + 1e-11), Variant(10 + 1e-9),
      Variant(9.9999999999), Variant(int64_t(INT64_MAX)), Variant(int64_t(INT64_MIN)), Variant(uint32_t(0xFFFFFFFFu)),
      Variant(uint8_t(10)), Variant(true), Variant(false), Variant(int16_t(-3)), Variant(2.5f), Variant(nan),
      Variant::FromCurrencyRaw(100000), Variant::FromCurrencyRaw(100001), Variant::FromDate(10),
      Variant(""), Variant("abc"), Variant("ABC"), Variant("aspirin"), Variant("ASPIRIN C"), Variant("10"),
      Variant("x_y"), Variant("中a"), Variant("\x81\x61"), Variant("b"), Variant("m"), Variant("zz"),
      Variant(u"Abc"), VarArrayOf({1, 2})};
  const Variant range = VarArrayOf({1, 10}), texts = VarArrayOf({"B", "m"}), mixed = VarArrayOf({1, "m"});
  const std::vector<std::pair<K, Variant>> conditions = {
      {K::foEqual, 10},        {K::foEqual, 10.0},    {K::foNotEqual, 10},     {K::foLess, 10},
      {K::foLessEqual, 10.0},  {K::foGreater, 10},    {K::foGreaterEqual, 10}, {K::foGreater, int64_t(INT64_MIN)},
      {K::foLess, int64_t(INT64_MAX)}, {K::foEqual, uint32_t(0xFFFFFFFFu)}, {K::foGreater, Variant::FromCurrencyRaw(99999)},
      {K::foEqual, "abc"},     {K::foLess, "b"},      {K::foGreaterEqual, "ABC"}, {K::foNotEqual, u"abc"},
      {K::foEqual, "10"},      {K::foEqual, ""},      {K::foNotEqual, Variant::Null()},
      {K::foLike, "%rin%"},    {K::foLike, "%RIN"},   {K::foLike, "asp%"},     {K::foNotLike, "%c"},
      {K::foLike, "%%"},       {K::foLike, "%"},      {K::foLike, "_"},        {K::foLike, "%a%"},
      {K::foLike, "x\\_y"},    {K::foLike, "中_"},    {K::foNotLike, "%1%"},   {K::foLike, 1},
      {K::foBetween, range},   {K::foNotBetween, range}, {K::foBetween, texts}, {K::foNotBetween, texts},
      {K::foBetween, mixed},   {K::foBetween, 5},     {K::foInList, VarArrayOf({10, "abc"})},
  };
  const TvqFilterCriteriaOptions optionSets[] = {
      {}, {O::fcoSoftNull}, {O::fcoCaseInsensitive}, {O::fcoSoftCompare},
      {O::fcoIgnoreNull, O::fcoSoftNull}, {O::fcoIgnoreNull, O::fcoCaseInsensitive, O::fcoSoftCompare}};
  auto afresh = MakeOwned<TAfreshCriteria>();
  // Both criteria point at the same field objects, so the values put into X below serve both.
  afresh->Fields = C->Fields;
  // The record index equals the position in the value list, so the record number in a failure
  // message leads straight to the value.
  for (size_t i = 0; i < values.size(); ++i) X.Values[Integer(i)] = values[i];
  for (const TvqFilterCriteriaOptions& options : optionSets) {
    // With "*" as the wildcard, the percent signs in the patterns become ordinary characters, so
    // the same conditions also cover patterns without a leading or trailing wildcard.
    for (char percent : {'%', '*'}) {
      for (TvqFilterCriteria* c : {static_cast<TvqFilterCriteria*>(C.get()), static_cast<TvqFilterCriteria*>(afresh.get())}) {
        c->SetOptions(options);
        c->SetPercentWildcard(percent);
      }
      for (const auto& [kind, value] : conditions) {
        for (TvqFilterCriteria* c : {static_cast<TvqFilterCriteria*>(C.get()), static_cast<TvqFilterCriteria*>(afresh.get())}) {
          c->Clear();
          c->AddItem(nullptr, &X, kind, value, "");
        }
        // The conditions stay in place while the records change, so state prepared for one record
        // is reused for the next and any leftover from it would show.
        for (size_t i = 0; i < values.size(); ++i)
          EXPECT_EQ(Outcome(C.get(), Integer(i)), Outcome(afresh.get(), Integer(i)))
              << "kind " << int(kind) << " value " << VarToStrDef(value, "(array)") << " record " << i
              << " options " << int(options.Byte()) << " percent " << percent;
      }
    }
  }
}

// A prepared criteria follows every change: options, wildcards, a member's
// combination, members added and removed (also by dissolving a group).
TEST_F(FilterTest, PreparedConditionsFollowEachChange) {
  X.Values[0] = "aspirin";
  Y.Values[0] = 7;
  C->SetOptions({});
  C->AddItem(nullptr, &X, K::foLike, "%rin", "");
  EXPECT_TRUE(C->DoFilterData(0));
  C->SetPercentWildcard('*');
  EXPECT_FALSE(C->DoFilterData(0));  // "%" is now a plain character
  C->SetPercentWildcard('%');
  EXPECT_TRUE(C->DoFilterData(0));
  C->AddItem(nullptr, &Y, K::foBetween, VarArrayOf({"A", "Z"}), "");
  Y.Values[0] = "a";
  EXPECT_FALSE(C->DoFilterData(0));  // "a" sorts before "A": ranges are not upper-cased
  C->SetOptions({O::fcoCaseInsensitive});
  // Upper-cased, "a" becomes "A" and lies between "A" and "Z"; the condition on X still holds as
  // well, so both members pass.
  EXPECT_TRUE(C->DoFilterData(0));
  C->Root()->SetBoolOperatorKind(B::fboNotAnd);
  EXPECT_FALSE(C->DoFilterData(0));
  // Takes out the condition on Y. The root keeps its negation, so the single remaining condition
  // is still inverted.
  C->Root()->Items(1)->Free();
  EXPECT_FALSE(C->DoFilterData(0));  // NOT (X LIKE '%rin')
  X.Values[0] = "vitamin";
  EXPECT_TRUE(C->DoFilterData(0));
  // A group of two dissolved by removing one of its conditions.
  C->Clear();
  TvqFilterCriteriaItemList* g = C->Root()->AddItemList(B::fboOr);
  g->AddItem(&X, K::foEqual, "aspirin", "");
  g->AddItem(&Y, K::foEqual, 7, "");
  Y.Values[0] = 7;
  // X is still "vitamin", so the group passes through Y = 7 alone. With Y removed, only X =
  // 'aspirin' is left and the record fails.
  EXPECT_TRUE(C->DoFilterData(0));
  C->RemoveItemByItemLink(&Y);
  EXPECT_FALSE(C->DoFilterData(0));
  // Passes because fcoCaseInsensitive is still set from above; the condition that moved up must be
  // evaluated under the current options.
  X.Values[0] = "ASPIRIN";
  EXPECT_TRUE(C->DoFilterData(0));
}
