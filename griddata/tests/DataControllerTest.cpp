// The data controller through its public operations: load, values and
// display formats, filtering, sorting, focus, search, editing, deferred
// changes and notifications, and the incremental passes against full ones.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "foundation/uvqUtility.h"
#include "foundation/uvqVariant.h"
#include "griddata/tests/ControllerTestUtil.h"
#include "platform/classes/Classes.h"
#include "platform/sys/SysLayer.h"

namespace {

using Strings = std::vector<String>;
using Ints = std::vector<Integer>;
using K = TvqFilterOperatorKind;

// ID, Name, Amount over five records.
struct People : ControllerFixture {
  // The rows carry the cases later tests count on: "apple" twice (records 1 and 4), Amount 5.0
  // twice (records 0 and 2), a null Amount in record 3, and "Plum" with a capital among lower-case
  // names. Each ID is the record index plus one. Changing a value here shifts expected lists in
  // many tests.
  People() {
    AddField("ID", TFieldType::ftInteger);
    AddField("Name", TFieldType::ftString);
    AddField("Amount", TFieldType::ftFloat);
    Open({{1, "pear", 5.0}, {2, "apple", 7.5}, {3, "fig", 5.0}, {4, "Plum", Variant::Null()}, {5, "apple", 1.0}});
  }
  // Replaces the whole filter with the given conditions, each naming its field by position (0 ID,
  // 1 Name, 2 Amount). For example {2, foGreaterEqual, 5.0} keeps records 0, 1 and 2, whose
  // amounts are 5.0, 7.5 and 5.0.
  void Criteria(std::initializer_list<std::tuple<Integer, K, Variant>> conds) {
    TvqDataFilterCriteria* f = C->Filter();
    // Clearing, adding and activating stand inside one update bracket, so the conditions are meant
    // to take effect together at EndUpdate and not one by one.
    f->BeginUpdate();
    f->Clear();
    for (auto& [item, kind, value] : conds) f->AddItem(nullptr, Field(item), kind, value, "");
    f->SetActive(true);
    f->EndUpdate();
  }
};

// The messages posted to the controller's window, then dispatched.
Integer PendingDHMessages(TvqCustomDataController* c) {
  // Counting has a side effect: each message found is removed and dispatched, so the deferred
  // change behind it is carried out. A message that a dispatch posts in turn is taken by the same
  // loop and counted too.
  Integer n = 0;
  KeloMsg m{};
  // Both ends of the message range are CM_DHDataChange, so other messages for this window stay in
  // the queue.
  while (Sys().PeekMessage(&m, c->DelayWnd(), CM_DHDataChange, CM_DHDataChange, PM_REMOVE)) {
    ++n;
    Sys().DispatchMessage(&m);
  }
  return n;
}

// Catches only EvqInvalidDataControllerOperation. An exception of another class passes through and
// fails the test, so comparing the returned text checks the class of the error as well as its
// wording.
template <class F>
String RaisedText(F f) {
  try {
    f();
  } catch (const EvqInvalidDataControllerOperation& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

TEST(DataController, NewControllerDefaults) {
  ControllerFixture fx;
  using O = TvqDataControllerOption;
  EXPECT_TRUE(fx.C->Options() ==
              (TvqDataControllerOptions{O::dcoAnsiSort, O::dcoAssignGroupingValues, O::dcoAssignMasterDetailKeys,
                                        O::dcoSaveExpanding}));
  EXPECT_EQ(fx.C->KeyField(), nullptr);
  EXPECT_EQ(fx.C->GetKeyFieldName(), "");
  EXPECT_FALSE(fx.C->IsBookmarkAvailable());
  EXPECT_TRUE(fx.C->FocusedSelected());
  EXPECT_FALSE(fx.C->MultiSelect());
  EXPECT_EQ(fx.C->GetRecordCount(), 0);
  EXPECT_EQ(fx.C->GetRowCount(), 0);
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), -1);
  // With nothing being edited, the provider holds this marker in place of a record index.
  EXPECT_EQ(fx.C->Provider()->EditingRecordIndex(), vqNullEditingRecordIndex);
  EXPECT_NE(fx.C->DelayWnd(), 0u);
}

TEST(DataController, LoadReadsTheSourceAndFocusesTheFirstRow) {
  People fx;
  EXPECT_EQ(fx.C->GetRecordCount(), 5);
  EXPECT_EQ(fx.RowTexts(1), (Strings{"pear", "apple", "fig", "Plum", "apple"}));
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 0);
  // Amount has neither a display format nor a default value in this fixture, so the null of record
  // 3 comes back as null.
  EXPECT_TRUE(fx.C->GetValue(3, 2).IsNull());
  EXPECT_EQ(fx.C->TestProvider()->LockCount(), 0);

  // A reload of open data keeps the focus on its record.
  fx.C->ChangeFocusedRowIndex(2);
  // The new rows change the Amount of record 3 and add a sixth record at the end. Record 2 is
  // still "fig", so keeping the focus on index 2 is also keeping it on the same data.
  fx.Reload({{1, "pear", 5.0}, {2, "apple", 7.5}, {3, "fig", 5.0}, {4, "Plum", 2.0}, {5, "apple", 1.0}, {6, "kiwi", 3.0}});
  EXPECT_EQ(fx.C->GetRecordCount(), 6);
  EXPECT_EQ(fx.C->GetFocusedRecordIndex(), 2);
}

TEST(DataController, LoadThatRaisesKeepsWhatWasReadAndUnfreezes) {
  ControllerFixture fx;
  fx.AddField("ID", TFieldType::ftInteger);
  // Rows count from 0, so the rows with 1 and 2 are read and the one with 3 raises.
  fx.C->TestProvider()->ReadFailsAt = 2;
  EXPECT_THROW(fx.Open({{1}, {2}, {3}, {4}}), EConvertError);
  TvqTestDataProvider* p = fx.C->TestProvider();
  // One freeze was taken for the load, as FreezeCalls shows, and a lock count of 0 means it was
  // undone although the read raised. A lock left behind would show here as a nonzero count.
  EXPECT_EQ(p->LockCount(), 0);
  EXPECT_EQ(p->FreezeCalls, 1);
  // The records read before the failure stay (the third was appended
  // before its read raised).
  EXPECT_EQ(fx.C->GetRecordCount(), 3);
  EXPECT_EQ(fx.C->GetValue(1, 0).AsInteger(), 2);
  // The controller is usable afterwards.
  p->ReadFailsAt = -1;
  fx.Reload({{7}, {8}});
  EXPECT_EQ(fx.RowTexts(0), (Strings{"7", "8"}));
}

TEST(DataController, ReadsRoundToTheDisplayFormat) {
  struct Case {
    String Format;
    double Stored;
    double Read;
  };
  // Halves round away from zero, in both signs, and by the decimal digits: 2.675 gives 2.68
  // although its binary value lies just below the half. 12.25 gives 12.3 where rounding to even
  // would give 12.2. For "0.00%" the digits count on the stored value, so 0.125 reads 0.13.
  // "0.0E+00" keeps two significant digits, so 12345 reads 12000.
  const Case cases[] = {
      {"0.00", 2.675, 2.68},          {"0.00", -2.675, -2.68},     {"0.00", 1024.135, 1024.14},
      {"0.00", 0, 0},                 {"", 2.675, 2.675},          {",0.00", 1234567.125, 1234567.13},
      {"0.00%", 0.125, 0.13},         {"#,##0.0 'kg'", 12.25, 12.3}, {"0.00;(0.00)", -3.005, -3.01},
      {"0.0E+00", 12345.0, 12000.0},
  };
  for (const Case& k : cases) {
    ControllerFixture fx;
    fx.AddField("X", TFieldType::ftFloat, k.Format);
    fx.Open({{k.Stored}});
    Variant v = fx.C->GetValue(0, 0);
    EXPECT_DOUBLE_EQ(v.AsDouble(), k.Read) << "format '" << k.Format << "' value " << k.Stored;
  }
  // The currency format the controller builds reads without error too.
  ControllerFixture fx;
  // The format comes from the global currency settings, and the expected 12.35 needs two decimals
  // in them. Tests that change those globals therefore have to put them back.
  fx.AddField("X", TFieldType::ftFloat, DefaultCurrencyDisplayFormat());
  fx.Open({{12.345}, {Variant::Null()}});
  EXPECT_DOUBLE_EQ(fx.C->GetValue(0, 0).AsDouble(), 12.35);
  EXPECT_TRUE(fx.C->GetValue(1, 0).IsNull());
  // A null reads the field's default value.
  fx.Field(0)->SetDefaultValue(Variant(9.5));
  // The record still stores null. The default stands in when the value is read, and 9.5 is
  // unchanged by rounding to two decimals.
  EXPECT_DOUBLE_EQ(fx.C->GetValue(1, 0).AsDouble(), 9.5);
}

TEST(DataController, DefaultCurrencyDisplayFormat) {
  // These settings are shared by the whole process, so they are saved here and restored at the
  // end. The checks between are EXPECT, which carry on after a mismatch, so a failed comparison
  // still reaches the restoring lines.
  Byte decimals = GCurrencyDecimals, format = GCurrencyFormat;
  String text = GCurrencyString;
  GCurrencyString = "$.";
  GCurrencyDecimals = 0;
  GCurrencyFormat = 3;
  // Format 3 sets the currency text after the number with a space between. Its "." is quoted,
  // because a bare one would read as a decimal point in the format. With zero decimals the number
  // part still ends in a point, ",0.".
  EXPECT_EQ(DefaultCurrencyDisplayFormat(), ",0. $'.'");
  GCurrencyDecimals = 2;
  GCurrencyFormat = 0;
  // Format 0 sets the currency text directly before the number, and two decimals give "0.00".
  EXPECT_EQ(DefaultCurrencyDisplayFormat(), "$'.',0.00");
  GCurrencyDecimals = decimals;
  GCurrencyFormat = format;
  GCurrencyString = text;
}

TEST(DataController, RangeErrorsChangeNothing) {
  People fx;
  // The fixture has items 0 to 2, so 3 is the first index outside.
  EXPECT_EQ(RaisedText([&] { fx.C->GetValue(0, 3); }), "项目索引超出范围");
  EXPECT_EQ(RaisedText([&] { fx.C->GetValue(5, 0); }), "记录索引超出范围");
  // With five records, 6 is past even the position behind the last one. Index 5, the count itself,
  // is not tried here.
  EXPECT_EQ(RaisedText([&] { fx.C->InsertRecord(6); }), "记录索引超出范围");
  EXPECT_EQ(RaisedText([&] { fx.C->InsertRecord(-1); }), "记录索引超出范围");
  EXPECT_EQ(RaisedText([&] { fx.C->GetRowInfo(5); }), "行索引超出范围");
  EXPECT_EQ(RaisedText([&] { fx.C->Search()->SetItemIndex(7); }), "项目索引超出范围");
  // Each refused call must leave the data alone. The counts would show a record that InsertRecord
  // had added before its check raised.
  EXPECT_EQ(fx.C->GetRecordCount(), 5);
  EXPECT_EQ(fx.C->GetRowCount(), 5);

  // The record check makes the new-item record first: on a controller
  // without internal records, -1 is that record and passes.
  ControllerFixture empty;
  empty.AddField("ID", TFieldType::ftInteger);
  empty.Open({});
  EXPECT_TRUE(empty.C->GetValue(-1, 0).IsNull());
  EXPECT_EQ(RaisedText([&] { empty.C->GetRowInfo(0); }), "行索引超出范围");
  EXPECT_EQ(empty.C->GetFocusedRowIndex(), -1);
}

TEST(DataController, VariantAsFilterType) {
  using T = TgaFilterFieldType;
  // Shortens the calls below. The conversion never raises in these cases: what cannot be read as
  // the wanted type becomes 0 for numbers and null for dates.
  auto as = [](const Variant& v, T t) { return TvqCustomDataController::VariantAsFilterType(v, t); };
  // The type is checked as well as the value, since a null turned into a number must be a real
  // integer 0 and no longer a null.
  EXPECT_EQ(as(Variant::Null(), T::fdNumeric).VType(), varInteger);
  EXPECT_EQ(as(Variant::Null(), T::fdNumeric).AsInteger(), 0);
  EXPECT_EQ(as(Variant::Null(), T::fdText).AsString(), "");
  EXPECT_TRUE(as(Variant::Null(), T::fdDatetime).IsNull());
  EXPECT_TRUE(as(Variant::Null(), T::fdDefault).IsNull());
  EXPECT_DOUBLE_EQ(as(Variant("12.5"), T::fdNumeric).AsDouble(), 12.5);
  EXPECT_EQ(as(Variant("twelve"), T::fdNumeric).AsInteger(), 0);
  // A boolean does not count as a number here: true gives 0, not 1 or -1.
  EXPECT_EQ(as(Variant(true), T::fdNumeric).AsInteger(), 0);
  EXPECT_EQ(as(Variant(Integer(7)), T::fdNumeric).AsInteger(), 7);
  // Zero means no date, so it becomes null instead of the first day of the date scale, while
  // 45000.0 below becomes a date.
  EXPECT_TRUE(as(Variant(Integer(0)), T::fdDatetime).IsNull());
  EXPECT_EQ(as(Variant(45000.0), T::fdDatetime).VType(), varDate);
  EXPECT_TRUE(as(Variant("no date"), T::fdDatetime).IsNull());
  EXPECT_EQ(as(Variant("2026-12-12"), T::fdDatetime).VType(), varDate);
  EXPECT_EQ(as(Variant(3.5), T::fdText).AsString(), "3.5");
}

TEST(DataController, StringComparisonFollowsTheOptions) {
  ControllerFixture fx;
  using O = TvqDataControllerOption;
  fx.C->SetOptions({O::dcoAnsiSort, O::dcoCaseInsensitive});
  EXPECT_EQ(fx.C->StringCompare(Variant("abc"), Variant("ABC")), 0);
  fx.C->SetOptions({O::dcoAnsiSort});
  // Only a difference is asked for, because which of the two comes first is up to the locale's
  // ordering.
  EXPECT_NE(fx.C->StringCompare(Variant("abc"), Variant("ABC")), 0);
  fx.C->SetOptions({});
  // With no option set, the comparison has to answer exactly what VarCompare does, sign included.
  EXPECT_EQ(fx.C->StringCompare(Variant("abc"), Variant("ABC")), VarCompare(Variant("abc"), Variant("ABC")));
  fx.C->SetOptions({O::dcoCaseInsensitive});
  EXPECT_EQ(fx.C->StringCompare(Variant("abc"), Variant("ABC")), 0);
}

TEST(DataController, ItemsAndLocating) {
  People fx;
  EXPECT_EQ(fx.C->FindItemByInternalID("Name"), fx.Field(1));
  // The lookup is case-sensitive: "Name" is found and "name" is not.
  EXPECT_EQ(fx.C->FindItemByInternalID("name"), nullptr);
  // An empty field list matches no record and does not fall back to the record passed in.
  EXPECT_EQ(fx.C->FindRecordByFields(1, {}), -1);
  // Records 1 and 4 are both "apple": the lower storage index is found.
  EXPECT_EQ(fx.C->FindRecordByFields(4, {fx.Field(1)}), 1);
  EXPECT_EQ(fx.C->FindRecordByFields(2, {fx.Field(1), fx.Field(2)}), 2);

  // The key field locates the source's current record.
  fx.C->UpdateInternalKeyFields("ID");
  ASSERT_NE(fx.C->KeyField(), nullptr);
  EXPECT_TRUE(fx.C->IsKeyNavigation());
  // The key field has to be in place before the reload below, since its values enter the storage
  // only when rows are read. The test reader finds the column for this internal field by its name,
  // "ID".
  fx.C->InternalUpdateFields();
  fx.Reload(fx.C->TestProvider()->Rows);
  TvqTestDataProvider* p = fx.C->TestProvider();
  // Puts the source on its fourth row without loading anything. That row's ID is 4, which the
  // storage holds in record 3.
  p->Pos = 3;
  EXPECT_EQ(fx.C->LocateRecordIndex(), 3);
  p->Rows[3][0] = Variant(Integer(42));  // a key no record holds
  EXPECT_EQ(fx.C->LocateRecordIndex(), -1);
  // Each locate gives its internal record back.
  Integer internal = fx.C->DataStorage()->InternalRecordCount();
  // A locate works through a temporary internal record. Five of them must leave the internal
  // record count where it was, or each call would let the storage grow.
  for (int i = 0; i < 5; ++i) fx.C->LocateRecordIndex();
  EXPECT_EQ(fx.C->DataStorage()->InternalRecordCount(), internal);
  fx.C->UpdateInternalKeyFields("");
  EXPECT_EQ(fx.C->KeyField(), nullptr);
}

// ---- filtering ------------------------------------------------------------------------

TEST(DataController, FilterByCriteriaAndEvent) {
  People fx;
  // The amounts are 5.0, 7.5, 5.0, null and 1.0, so records 0 to 2 pass. The null does not count
  // as reaching 5.0.
  fx.Criteria({{2, K::foGreaterEqual, Variant(5.0)}});
  EXPECT_EQ(fx.RowTexts(0), (Strings{"1", "2", "3"}));
  // The reverse index maps filtered-out records to -1.
  EXPECT_EQ(fx.C->GetFilteredIndexByRecordIndex(3), -1);
  EXPECT_EQ(fx.C->GetFilteredIndexByRecordIndex(2), 2);

  // The event is asked first; the criteria only for what it accepts.
  std::vector<Integer> asked;
  struct Handler {
    std::vector<Integer>* Asked;
    void OnFilter(TvqCustomDataController*, Integer r, bool& accept) {
      Asked->push_back(r);
      accept = r != 0;
    }
  } h{&asked};
  fx.C->SetOnFilterRecord(TvqDataFilterRecordEvent(&h, &Handler::OnFilter));
  EXPECT_EQ(fx.RowTexts(0), (Strings{"2", "3"}));
  // One question for each of the five records, the rejected ones included. Reading the rows
  // afterwards does not ask again.
  EXPECT_EQ(asked.size(), 5u);

  // dcoDisFilter keeps every record.
  TvqDataControllerOptions o = fx.C->Options();
  o.Include(TvqDataControllerOption::dcoDisFilter);
  fx.C->SetOptions(o);
  EXPECT_EQ(fx.C->GetRowCount(), 5);
  o.Exclude(TvqDataControllerOption::dcoDisFilter);
  fx.C->SetOptions(o);
  EXPECT_EQ(fx.C->GetRowCount(), 2);
  // Taking the handler away brings record 0 back, while the criteria still hides records 3 and 4,
  // hence three rows and not five.
  fx.C->SetOnFilterRecord(nullptr);
  EXPECT_EQ(fx.C->GetRowCount(), 3);
}

TEST(DataController, FilterValueListOfAColumn) {
  People fx;
  TOwned<TvqDataFilterValueList> list(fx.C->Filter()->CreateValueList());
  list->Load(1);
  // All, custom, then the distinct names; no blanks among texts.
  ASSERT_GE(list->Count(), 2);
  EXPECT_EQ(list->Items(0).Kind, TvqFilterValueItemKind::fviAll);
  EXPECT_EQ(list->Items(1).Kind, TvqFilterValueItemKind::fviCustom);
  Integer values = 0;
  for (Integer i = 0; i < list->Count(); ++i) values += list->Items(i).Kind == TvqFilterValueItemKind::fviValue;
  // Five records give four names, because "apple" is listed once for records 1 and 4.
  EXPECT_EQ(values, 4);
  list->Load(2);
  // The Amount column holds a null, so its list has an entry for blanks. The result is that
  // entry's position, and a negative one would mean it is not there.
  EXPECT_GE(list->FindItemByKind(TvqFilterValueItemKind::fviBlanks), 0);
}

// The compiled filter pass answers what the criteria model answers, for
// every condition kind it reads natively and for those it leaves to the
// model, over texts with double-byte characters, nulls and the options.
TEST(DataController, CompiledFilterAgreesWithTheCriteriaModel) {
  ControllerFixture fx;
  fx.AddField("I", TFieldType::ftInteger);
  fx.AddField("S", TFieldType::ftString);
  fx.AddField("F", TFieldType::ftFloat);
  // G repeats the values of F behind a one-decimal format, so its reads are rounded: a stored
  // 1.125 reads 1.1. A filter on G has to judge such reads like the model does.
  fx.AddField("G", TFieldType::ftFloat, "0.0");
  // The words cover an empty text, mixed case, multi-byte characters on either side of "rin", and
  // the characters "_" and "%", which are wildcards in a pattern but plain text in a value.
  const char* words[] = {"", "rin", "Karin", "string", "中文rin", "RIN中", "a_b", "x%y", "黄河", "ring"};
  std::mt19937 rng(7);
  std::vector<TestRow> rows;
  for (Integer i = 0; i < 300; ++i) {
    Variant s = rng() % 9 == 0 ? Variant::Null() : Variant(String(words[rng() % 10]));
    // The cast comes before the subtraction because the generator's result is unsigned: without
    // it, 3 - 10 would wrap to a huge number. The integers run from -10 to 29, and the fractions
    // below, in steps of an eighth, from -12.5 to 37.375.
    Variant n = rng() % 11 == 0 ? Variant::Null() : Variant(Integer(rng() % 40) - 10);
    Variant f = rng() % 13 == 0 ? Variant::Null() : Variant(double(Integer(rng() % 400) - 100) / 8.0);
    rows.push_back({n, s, f, f});
  }
  fx.Open(rows);
  Variant between;
  VarBetweenArrayCreate(Variant(Integer(-2)), Variant(Integer(12)), between);
  Variant fbetween;
  VarBetweenArrayCreate(Variant(-1.25), Variant(3.5), fbetween);
  struct Cond {
    Integer Item;
    K Kind;
    Variant Value;
  };
  // Besides the plain comparisons there are two with mixed types, a text field against the integer
  // 1 and an integer field against the text "4". The last entry joins conditions on three fields,
  // so the And, Or and NotAnd forms give clearly different results for it.
  const std::vector<std::vector<Cond>> criteria = {
      {{0, K::foGreater, Variant(Integer(5))}},
      {{0, K::foEqual, Variant(Integer(0))}},
      {{0, K::foNotEqual, Variant(Integer(3))}, {0, K::foLessEqual, Variant(Integer(20))}},
      {{0, K::foBetween, between}},
      {{0, K::foNotBetween, between}},
      {{2, K::foLess, Variant(0.5)}},
      {{2, K::foBetween, fbetween}},
      {{3, K::foGreaterEqual, Variant(2.0)}},
      {{1, K::foLike, Variant("%rin%")}},
      {{1, K::foLike, Variant("rin%")}},
      {{1, K::foLike, Variant("%rin")}},
      {{1, K::foNotLike, Variant("%中%")}},
      {{1, K::foLike, Variant("_in%")}},
      {{1, K::foLike, Variant("%%")}},  // every text but the empty one
      {{1, K::foNotLike, Variant("%")}},
      {{1, K::foEqual, Variant("RIN")}},
      {{1, K::foGreater, Variant("m")}},
      {{1, K::foEqual, Variant(Integer(1))}},
      {{0, K::foGreater, Variant("4")}},
      {{0, K::foGreater, Variant(Integer(5))}, {2, K::foBetween, fbetween}, {1, K::foLike, Variant("%rin%")}},
  };
  using CO = TvqFilterCriteriaOption;
  const TvqFilterCriteriaOptions optionSets[] = {
      {CO::fcoSoftNull}, {}, {CO::fcoIgnoreNull}, {CO::fcoIgnoreNull, CO::fcoSoftNull}, {CO::fcoCaseInsensitive},
      {CO::fcoSoftCompare, CO::fcoSoftNull}};
  // Six option sets, twenty criteria and three ways of joining make 360 filters, all built on the
  // same controller. Options and joining operator are set anew in each round so that nothing
  // carries over from the one before.
  for (const TvqFilterCriteriaOptions& options : optionSets)
    for (size_t c = 0; c < criteria.size(); ++c)
      for (auto bool_kind : {TvqFilterBoolOperatorKind::fboAnd, TvqFilterBoolOperatorKind::fboOr,
                             TvqFilterBoolOperatorKind::fboNotAnd}) {
        TvqDataFilterCriteria* f = fx.C->Filter();
        f->BeginUpdate();
        f->Clear();
        f->SetOptions(options);
        f->Root()->SetBoolOperatorKind(bool_kind);
        for (const Cond& k : criteria[c]) f->AddItem(nullptr, fx.Field(k.Item), k.Kind, k.Value, "");
        f->SetActive(true);
        f->EndUpdate();
        Ints expected;
        bool raised = false;
        try {
          // The expected list comes from asking the criteria model about each record directly. The
          // list it is compared with comes from the rows, which the filter pass produced at
          // EndUpdate.
          for (Integer r = 0; r < fx.C->GetRecordCount(); ++r)
            if (f->DoFilterRecord(r)) expected.push_back(r);
        } catch (const EVariantError&) {
          // Only a failed variant operation counts as a refusal by the model. It leaves no
          // complete expected list, so the combination is skipped, while any other exception fails
          // the test.
          raised = true;
        }
        if (raised) continue;  // the model itself refuses this one
        Ints got;
        for (Integer i = 0; i < fx.C->GetRowCount(); ++i) got.push_back(fx.C->GetRowInfo(i).RecordIndex);
        EXPECT_EQ(got, expected) << "criteria " << c << " options " << options.Bits() << " bool "
                                 << int(bool_kind);
      }
}

// ---- sorting -----------------------------------------------------------------------------

// Whatever changes the rows shown or their values moves the change count
// on, even where the row count stays; reads, focus moves and a filter
// that is set again as it was do not.
TEST(DataController, ChangeCountMovesWithTheRowsAndValuesOnly) {
  People fx;
  // The steps run in order on one fixture, each starting from what the previous one left. The two
  // filters show records 0 and 1, then 3 and 4: the row count stays 2 and only the change count
  // can tell them apart. Record 4 is still visible when its value is set.
  struct TStep {
    const char* what;
    std::function<void(People&)> act;
    bool changes;
  } steps[] = {
      {"reads", [](People& p) { p.RowTexts(1), p.RowRecords(), p.C->GetRowCount(); }, false},
      {"a focus move", [](People& p) { p.C->ChangeFocusedRowIndex(3); }, false},
      {"a filter", [](People& p) { p.Criteria({{0, K::foLessEqual, Variant(2)}}); }, true},
      {"another filter of as many rows", [](People& p) { p.Criteria({{0, K::foGreaterEqual, Variant(4)}}); }, true},
      {"a sort", [](People& p) { p.C->ChangeSorting(p.Field(0), TvqDataSortOrder::soDescending); }, true},
      {"a value set", [](People& p) {
         Variant v(9.5);
         p.C->SetValue(4, 2, v);
       }, true},
      {"the same value set", [](People& p) {
         Variant v(9.5);
         p.C->SetValue(4, 2, v);
       }, false},
      {"a display format", [](People& p) { p.Field(2)->SetDisplayFormat("0.0"); }, true},
      {"a reload of the same rows", [](People& p) { p.Reload(p.C->TestProvider()->Rows); }, true},
      {"reads again", [](People& p) { p.RowTexts(2); }, false},
  };
  for (TStep& s : steps) {
    // The row count is read before each sample of the change count, so that work such a read may
    // set off is not charged to the wrong step.
    fx.C->GetRowCount();
    const uint64_t before = fx.C->ChangeCount();
    s.act(fx);
    fx.C->GetRowCount();
    if (s.changes) {
      EXPECT_GT(fx.C->ChangeCount(), before) << s.what;
    } else {
      EXPECT_EQ(fx.C->ChangeCount(), before) << s.what;
    }
  }
}

TEST(DataController, SortBothWaysKeepsTiesInStorageOrder) {
  People fx;
  fx.C->ChangeSorting(fx.Field(2), TvqDataSortOrder::soAscending);
  // Null first; records 0 and 2 tie at 5.0 and keep their storage order.
  EXPECT_EQ(fx.RowRecords(), (Ints{3, 4, 0, 2, 1}));
  fx.C->ChangeSorting(fx.Field(2), TvqDataSortOrder::soDescending);
  // Not the ascending list turned round: records 0 and 2 tie at 5.0 and stand in storage order
  // both times, so descending reverses the comparison and not the tie-break. The null moves from
  // first to last.
  EXPECT_EQ(fx.RowRecords(), (Ints{1, 0, 2, 4, 3}));
  // By name (the locale order, case-sensitive under dcoAnsiSort), then amount.
  fx.C->ChangeSorting(fx.Field(2), TvqDataSortOrder::soNone);
  // A newly sorted field is added behind those already sorted by. Name therefore leads, and Amount
  // decides only between equal names.
  fx.C->ChangeSorting(fx.Field(1), TvqDataSortOrder::soAscending);
  fx.C->ChangeSorting(fx.Field(2), TvqDataSortOrder::soDescending);
  // "Plum" comes after "pear" because the locale order looks at the letters before their case. By
  // character codes the capital P would put it first.
  EXPECT_EQ(fx.RowTexts(1), (Strings{"apple", "apple", "fig", "pear", "Plum"}));
  // The two apples are records 1 and 4 with amounts 7.5 and 1.0, so the descending second field
  // puts record 1 first.
  EXPECT_EQ(fx.RowRecords(), (Ints{1, 4, 2, 0, 3}));
  fx.C->ClearSorting();
  EXPECT_EQ(fx.RowRecords(), (Ints{0, 1, 2, 3, 4}));
}

TEST(DataController, ChangeSortingWithTheSameOrderDoesNothing) {
  People fx;
  Integer events = 0;
  struct H {
    Integer* N;
    void On(TObject*) { ++*N; }
  } h{&events};
  fx.C->OnSortingChanged = TNotifyEvent(&h, &H::On);
  fx.C->ChangeSorting(fx.Field(0), TvqDataSortOrder::soDescending);
  EXPECT_EQ(events, 1);
  fx.C->ChangeSorting(fx.Field(0), TvqDataSortOrder::soDescending);
  EXPECT_EQ(events, 1);
}

// The keyed sort and the comparison-by-comparison sort give one order.
TEST(DataController, KeyedSortAgreesWithRecordComparison) {
  struct Plain : TvqTestDataController {
    using TvqTestDataController::TvqTestDataController;
    // Turns off the keyed sort for this controller, which then has to compare record by record.
    bool UsesStorageValues() override { return false; }
  };
  const char* words[] = {"", "b", "B", "a", "ab", "中", "中文", "Ab", "z"};
  std::mt19937 rng(3);
  std::vector<TestRow> rows;
  // Nine words, six numbers and three integers over 400 rows make for many equal keys and nulls.
  // The tie-break and the place of nulls are thus tested as much as the values.
  for (Integer i = 0; i < 400; ++i)
    rows.push_back({rng() % 7 == 0 ? Variant::Null() : Variant(String(words[rng() % 9])),
                    rng() % 5 == 0 ? Variant::Null() : Variant(double(rng() % 6)), Variant(Integer(rng() % 3)),
                    Variant(Integer(rng() % 4))});
  using O = TvqDataControllerOption;
  for (TvqDataControllerOptions options :
       {TvqDataControllerOptions{O::dcoAnsiSort}, TvqDataControllerOptions{O::dcoAnsiSort, O::dcoCaseInsensitive},
        TvqDataControllerOptions{}, TvqDataControllerOptions{O::dcoCaseInsensitive}}) {
    Ints orders[2], grouped[2], numbers[2];
    for (int plain = 0; plain < 2; ++plain) {
      ControllerFixture fx;
      // The controller is exchanged before the fields are added, since fields belong to the
      // controller that AddColumn was called on.
      if (plain) fx.C.reset(Create<Plain>(nullptr));
      fx.AddField("S", TFieldType::ftString);
      fx.AddField("F", TFieldType::ftFloat);
      fx.AddField("I", TFieldType::ftInteger);
      fx.AddField("G", TFieldType::ftInteger);
      fx.C->SetOptions(options);
      fx.Open(rows);
      fx.C->ChangeSorting(fx.Field(2), TvqDataSortOrder::soDescending);
      fx.C->ChangeSorting(fx.Field(0), TvqDataSortOrder::soAscending);
      fx.C->ChangeSorting(fx.Field(1), TvqDataSortOrder::soDescending);
      orders[plain] = fx.RowRecords();
      // Grouping puts its field in front of the sort fields.
      fx.C->ChangeGrouping(fx.Field(3), 0);
      // Read from the filtered list and not from the rows: collapsed groups show one row each,
      // which would hide the order of the records inside them.
      for (Integer i = 0; i < fx.C->GetFilteredRecordCount(); ++i) grouped[plain].push_back(fx.C->GetFilteredRecordIndex(i));
      // A number column with nulls alone, both ways.
      fx.C->ChangeGrouping(fx.Field(3), -1);
      fx.C->ClearSorting();
      fx.C->ChangeSorting(fx.Field(1), TvqDataSortOrder::soDescending);
      numbers[plain] = fx.RowRecords();
      fx.C->ChangeSorting(fx.Field(1), TvqDataSortOrder::soAscending);
      Ints up = fx.RowRecords();
      // The ascending order is appended to the descending one, so a single comparison at the end
      // covers both directions.
      numbers[plain].insert(numbers[plain].end(), up.begin(), up.end());
    }
    EXPECT_EQ(orders[0], orders[1]) << "options " << options.Bits();
    EXPECT_EQ(grouped[0], grouped[1]) << "options " << options.Bits();
    EXPECT_EQ(numbers[0], numbers[1]) << "options " << options.Bits();
  }
}

// Records the controller sorts last (a grid's blank rows) come after all
// others in both orders, in record order, keyed or compared, and the
// question is put at most once per record and sort.
TEST(DataController, RecordsSortedLastComeLastInEitherOrder) {
  struct TLast : TvqTestDataController {
    using TvqTestDataController::TvqTestDataController;
    bool Keyed = true;
    Integer Asked = 0;
    bool UsesStorageValues() override { return Keyed; }
    bool HasRecordsSortedLast() override { return true; }
    bool IsRecordSortedLast(Integer ARecordIndex) override {
      ++Asked;
      // Picks records 1, 5, 9, 13, 17 and 21, six of the 24, whatever values they hold.
      return ARecordIndex % 4 == 1;
    }
  };
  std::vector<TestRow> rows;
  for (Integer i = 0; i < 24; ++i)
    rows.push_back({Variant(String(1, char('a' + (i * 7) % 5))), Variant(double((i * 5) % 7)), Variant(i), Variant(0)});
  for (TvqDataSortOrder order : {TvqDataSortOrder::soAscending, TvqDataSortOrder::soDescending}) {
    Ints found[2];
    for (int keyed = 0; keyed < 2; ++keyed) {
      ControllerFixture fx;
      fx.C.reset(Create<TLast>(nullptr));
      auto* c = static_cast<TLast*>(fx.C.get());
      c->Keyed = keyed;
      fx.AddField("S", TFieldType::ftString);
      fx.AddField("F", TFieldType::ftFloat);
      fx.AddField("I", TFieldType::ftInteger);
      fx.AddField("G", TFieldType::ftInteger);
      fx.Open(rows);
      // Cleared after loading, so that only questions put by the sort itself are counted. The
      // limit of 24 is one per record.
      c->Asked = 0;
      fx.C->ChangeSorting(fx.Field(0), order);
      EXPECT_LE(c->Asked, 24);
      found[keyed] = fx.RowRecords();
    }
    EXPECT_EQ(found[0], found[1]);
    const Ints tail(found[1].end() - 6, found[1].end());
    // The six are in record order in both directions, although their letters differ: neither the
    // sort value nor the descending order reaches them.
    EXPECT_EQ(tail, (Ints{1, 5, 9, 13, 17, 21}));
    for (size_t i = 0; i + 6 < found[1].size(); ++i) EXPECT_NE(found[1][i] % 4, 1);
  }
}

TEST(DataController, InconsistentCompareHandlerGivesSomeOrder) {
  People fx;
  struct H {
    std::mt19937 Rng{11};
    void On(TvqCustomDataController*, Integer, Integer, Integer, const Variant&, const Variant&, Integer& c) {
      // Answers -1, 0 or 1 at random, so that A may come before B at one call and after it at the
      // next. A sort that relies on a consistent ordering could run out of its range with such
      // answers.
      c = Integer(Rng() % 3) - 1;
    }
  } h;
  fx.C->OnCompare = TvqDataControllerCompareEvent(&h, &H::On);
  fx.C->ChangeSorting(fx.Field(1), TvqDataSortOrder::soAscending);
  Ints rows = fx.RowRecords();
  // Which order comes out is left open. Sorting the records afterwards only checks that none was
  // lost or repeated.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (Ints{0, 1, 2, 3, 4}));
}

TEST(DataController, EditedRecordKeepsItsPlaceUntilPosted) {
  People fx;
  fx.C->ChangeSorting(fx.Field(0), TvqDataSortOrder::soAscending);
  fx.C->ChangeFocusedRowIndex(1);  // record 1 (ID 2)
  fx.C->Edit();
  Variant v(Integer(99));
  fx.C->SetValue(1, 0, v);
  // Dispatching the deferred change makes the rows refresh while the edit is still open, which is
  // the moment when the record could wrongly jump to the end.
  PendingDHMessages(fx.C.get());
  // Still in row 1 while edited, although 99 sorts last.
  EXPECT_EQ(fx.RowRecords(), (Ints{0, 1, 2, 3, 4}));
  EXPECT_EQ(fx.C->GetFocusedRecordIndex(), 1);
  fx.C->Post();
  // The IDs are now 1, 99, 3, 4 and 5, so record 1 goes last once the post ends its hold on the
  // place.
  EXPECT_EQ(fx.RowRecords(), (Ints{0, 2, 3, 4, 1}));
  // The focus follows its record.
  EXPECT_EQ(fx.C->GetFocusedRecordIndex(), 1);
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 4);
}

TEST(DataController, FocusAfterFilterChanges) {
  People fx;
  fx.C->ChangeFocusedRowIndex(2);  // record 2, Amount 5.0
  fx.Criteria({{2, K::foGreaterEqual, Variant(5.0)}});
  EXPECT_EQ(fx.C->GetFocusedRecordIndex(), 2);
  // Records 0 to 2 pass this filter, so record 2 keeps its row number as well as the focus.
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 2);
  // A filter that hides the focused record focuses the first row.
  fx.Criteria({{2, K::foGreater, Variant(6.0)}});
  EXPECT_EQ(fx.RowRecords(), (Ints{1}));
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 0);
  EXPECT_EQ(fx.C->GetFocusedRecordIndex(), 1);
}

TEST(DataController, EditedRecordSurvivesAFilterThatRejectsIt) {
  People fx;
  fx.C->ChangeFocusedRowIndex(3);  // Plum, Amount null
  fx.C->Edit();
  // The criteria posts the edit first: the record is judged like the others.
  fx.Criteria({{2, K::foGreater, Variant(6.0)}});
  EXPECT_EQ(fx.RowRecords(), (Ints{1}));
  // While a record is being edited, a refresh keeps it in the rows.
  fx.C->ChangeFocusedRowIndex(0);
  fx.C->Edit();
  Variant v(1.0);
  // An Amount of 1.0 fails the active "greater than 6.0". The record stays only because it is
  // being edited, and the post further down leaves no rows at all.
  fx.C->SetValue(1, 2, v);
  PendingDHMessages(fx.C.get());
  EXPECT_EQ(fx.RowRecords(), (Ints{1}));
  fx.C->Post();
  EXPECT_EQ(fx.RowRecords(), (Ints{}));
}

// ---- search ---------------------------------------------------------------------------------

TEST(DataController, IncrementalSearchWrapRules) {
  ControllerFixture fx;
  fx.AddField("S", TFieldType::ftString);
  fx.Open({{"xAbc"}, {"ab1"}, {"zz"}, {"ab2"}, {"q"}});
  TvqDataControllerSearch* s = fx.C->Search();
  // Substring, ASCII case folded.
  EXPECT_TRUE(s->Locate(0, "ab", true));
  // With the last argument true, the search starts at the top and includes the first row: "xAbc"
  // contains "ab" once case is ignored.
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 0);
  EXPECT_TRUE(s->Searching());
  EXPECT_EQ(s->SearchText(), "ab");
  // From the focused row: the row after it first.
  EXPECT_TRUE(s->Locate(0, "ab", false));
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 1);
  // LocateNext goes on and does not wrap.
  EXPECT_TRUE(s->LocateNext(true));
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 3);
  // Only row 4, "q", lies after row 3 and it does not match. The failed search leaves the focus
  // where it was.
  EXPECT_FALSE(s->LocateNext(true));
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 3);
  // Locate wraps from the end to the top.
  EXPECT_TRUE(s->Locate(0, "xab", false));
  // From row 3 the search passes "q", goes on at the top and finds "xAbc" in row 0.
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 0);
  // Whole match.
  s->SetWholeMatch(true);
  // No row is exactly "ab", although three contain it. The next search shows that blanks around
  // the text and its case are still ignored in this mode.
  EXPECT_FALSE(s->Locate(0, "ab", true));
  EXPECT_TRUE(s->Locate(0, " AB2 ", true));
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 3);
  s->SetWholeMatch(false);
  // LocateForward from the second row: the first row, then from the last up.
  fx.C->ChangeFocusedRowIndex(1);
  EXPECT_TRUE(s->LocateForward(0, "q"));
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 4);
  fx.C->ChangeFocusedRowIndex(1);
  EXPECT_TRUE(s->LocateForward(0, "ab"));
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 0);
  // An empty text matches the first row searched.
  fx.C->ChangeFocusedRowIndex(2);
  EXPECT_TRUE(s->Locate(0, "", false));
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 3);
  // A focus change from outside cancels the search.
  EXPECT_TRUE(s->Searching());
  fx.C->ChangeFocusedRowIndex(0);
  EXPECT_FALSE(s->Searching());
  EXPECT_FALSE(s->LocateNext(true));
}

// ---- editing ------------------------------------------------------------------------------

TEST(DataController, AppendInsertEditPostCancel) {
  People fx;
  // Append a record, type into it, post.
  fx.C->Append();
  ASSERT_EQ(fx.C->GetRecordCount(), 6);
  EXPECT_EQ(fx.C->GetFocusedRecordIndex(), 5);
  // While a record is inserted, the provider also knows its neighbours: here the record before it,
  // index 4 for the new record 5. The insert further down checks the one after it, the former
  // record 2 that moved to 3.
  EXPECT_EQ(fx.C->Provider()->EditingRecordIndex1(), 4);
  EXPECT_TRUE(fx.C->SetEditValue(1, Variant("kiwi"), TvqDataEditValueSource::evsText));
  fx.C->Post();
  EXPECT_FALSE(fx.C->Provider()->IsEditing());
  EXPECT_EQ(fx.C->GetValue(5, 1).AsString(), "kiwi");

  // Insert with the focus on row 2: the new record takes index 2.
  fx.C->ChangeFocusedRowIndex(2);
  fx.C->Insert();
  EXPECT_EQ(fx.C->GetRecordCount(), 7);
  EXPECT_EQ(fx.C->GetFocusedRecordIndex(), 2);
  EXPECT_EQ(fx.C->Provider()->EditingRecordIndex2(), 3);
  // Posting it untouched removes it again; after the earlier edit nothing
  // is left marked modified.
  fx.C->Post();
  EXPECT_EQ(fx.C->GetRecordCount(), 6);

  // Cancel of an edit restores every value, display-format digits included.
  fx.AddField("Price", TFieldType::ftFloat, "0.00");
  // The column is added to data already open, so the fields have to be brought up to date before
  // values can be stored in it.
  fx.C->InternalUpdateFields();
  Variant price(2.675);
  fx.C->SetValue(0, 3, price);
  fx.C->ChangeFocusedRecordIndex(0);
  fx.C->Edit();
  EXPECT_TRUE(fx.C->SetEditValue(1, Variant("quince"), TvqDataEditValueSource::evsText));
  EXPECT_TRUE(fx.C->SetEditValue(3, Variant(""), TvqDataEditValueSource::evsText));
  // An empty text typed into a number field stores null, not 0.
  EXPECT_TRUE(fx.C->GetValue(0, 3).IsNull());
  fx.C->Cancel();
  EXPECT_EQ(fx.C->GetValue(0, 1).AsString(), "pear");
  EXPECT_DOUBLE_EQ(fx.C->GetStoredValue(0, fx.Field(3)).AsDouble(), 2.68);
  // The read through the controller gives 2.68 because of the "0.00" format, but the storage must
  // hold 2.675 again. Had the edit kept the displayed value for its restore, the third digit would
  // be lost.
  EXPECT_DOUBLE_EQ(fx.C->DataStorage()->GetValue(0, fx.Field(3)->ValueDef()).AsDouble(), 2.675);

  // Cancelling an insert of the last record focuses the new last record.
  fx.C->ChangeFocusedRowIndex(fx.C->GetRowCount() - 1);
  fx.C->Append();
  // The new record is modified first, so this cancel has typed data to throw away, unlike the
  // untouched insert posted above.
  EXPECT_TRUE(fx.C->SetEditValue(0, Variant(Integer(77)), TvqDataEditValueSource::evsValue));
  fx.C->Cancel();
  EXPECT_EQ(fx.C->GetRecordCount(), 6);
  EXPECT_EQ(fx.C->GetFocusedRecordIndex(), 5);
}

TEST(DataController, InsertWithoutFocusAndAppendOnEmpty) {
  ControllerFixture fx;
  fx.AddField("ID", TFieldType::ftInteger);
  fx.Open({});
  fx.C->Append();
  EXPECT_EQ(fx.C->GetRecordCount(), 1);
  EXPECT_EQ(fx.C->Provider()->EditingRecordIndex(), 0);
  // The first record has none before it, which is given as -1.
  EXPECT_EQ(fx.C->Provider()->EditingRecordIndex1(), -1);
  fx.C->Cancel();
  EXPECT_EQ(fx.C->GetRecordCount(), 0);
  fx.C->Insert();
  // With no focused row to insert before, the new record goes to index 0.
  EXPECT_EQ(fx.C->Provider()->EditingRecordIndex(), 0);
  fx.C->Cancel();
}

TEST(DataController, ImmediatePostAndPostedRecordReport) {
  People fx;
  TvqDataControllerOptions o = fx.C->Options();
  o.Include(TvqDataControllerOption::dcoImmediatePost);
  fx.C->SetOptions(o);
  Integer posted = 0;
  struct H {
    Integer* N;
    void On(TvqCustomDataController*) { ++*N; }
  } h{&posted};
  fx.C->OnAfterPost = TvqDataControllerNotifyEvent(&h, &H::On);
  // No Edit or Post is called: setting the value starts the edit, and dcoImmediatePost posts it
  // within the same call.
  EXPECT_TRUE(fx.C->SetEditValue(1, Variant("date"), TvqDataEditValueSource::evsText));
  EXPECT_FALSE(fx.C->Provider()->IsEditing());
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(fx.C->GetValue(0, 1).AsString(), "date");
  // A new record never modified is cancelled by its post: no after-post.
  o.Exclude(TvqDataControllerOption::dcoImmediatePost);
  fx.C->SetOptions(o);
  fx.C->Append();
  fx.C->Post();
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(fx.C->GetRecordCount(), 5);
}

TEST(DataController, NewItemRowPostsACopyAndStays) {
  People fx;
  fx.C->SetUseNewItemRowForEditing(true);
  fx.C->Append();
  Integer item = fx.C->GetNewItemRecordIndex();
  // The new-item record lives outside the normal records and has a negative index, so it does not
  // add to the record count while it is being typed into.
  EXPECT_LT(item, 0);
  EXPECT_TRUE(fx.C->GetNewItemRowFocused());
  EXPECT_EQ(fx.C->GetEditingRecordIndex(), item);
  EXPECT_TRUE(fx.C->SetEditValue(1, Variant("lime"), TvqDataEditValueSource::evsText));
  EXPECT_EQ(fx.C->GetValue(item, 1).AsString(), "lime");
  EXPECT_EQ(fx.C->GetRecordCount(), 5);
  fx.C->Post();
  ASSERT_EQ(fx.C->GetRecordCount(), 6);
  EXPECT_EQ(fx.C->GetValue(5, 1).AsString(), "lime");
  EXPECT_EQ(fx.C->Provider()->InsertedRecordIndex(), 5);
  // The post copied the values into record 5. The new-item record itself keeps its index, ready
  // for the next entry.
  EXPECT_EQ(fx.C->GetNewItemRecordIndex(), item);
}

TEST(DataController, DeleteFocusedAndTheOnlyRow) {
  People fx;
  fx.C->ChangeFocusedRowIndex(1);
  fx.C->DeleteFocused();
  EXPECT_EQ(fx.RowTexts(0), (Strings{"1", "3", "4", "5"}));
  // The row nearest to the deleted one is focused.
  EXPECT_EQ(fx.C->GetValue(fx.C->GetFocusedRecordIndex(), 0).AsInteger(), 3);
  fx.C->ChangeFocusedRowIndex(3);
  fx.C->DeleteFocused();
  // This time the last row was deleted, so nothing moves up and the focus goes to the row before
  // it.
  EXPECT_EQ(fx.C->GetValue(fx.C->GetFocusedRecordIndex(), 0).AsInteger(), 4);

  ControllerFixture one;
  one.AddField("ID", TFieldType::ftInteger);
  one.Open({{1}});
  one.C->DeleteFocused();
  EXPECT_EQ(one.C->GetRecordCount(), 0);
  EXPECT_EQ(one.C->GetFocusedRowIndex(), -1);
  EXPECT_EQ(one.C->NearestRecordIndex(), -1);
}

TEST(DataController, DeletingAGroupRowDeletesItsRecords) {
  People fx;
  fx.C->ChangeGrouping(fx.Field(1), 0);  // apple (1, 4), fig, pear, Plum
  ASSERT_TRUE(fx.C->DataControllerInfo()->IsGrouped());
  fx.C->ChangeFocusedRowIndex(0);
  ASSERT_LT(fx.C->GetRowInfo(0).Level, 1);  // the apple group row, collapsed
  fx.C->DeleteFocused();
  // A collapsed group row stands for all its records: deleting it takes both apples, records 1 and
  // 4, leaving three of five.
  EXPECT_EQ(fx.C->GetRecordCount(), 3);
  for (Integer r = 0; r < fx.C->GetRecordCount(); ++r) EXPECT_NE(fx.C->GetValue(r, 1).AsString(), "apple");
  // The row next to the deleted group is focused: fig's.
  ASSERT_NE(fx.C->GetFocusedRecordIndex(), -1);
  EXPECT_EQ(fx.C->GetValue(fx.C->GetFocusedRecordIndex(), 1).AsString(), "fig");
}

TEST(DataController, OpeningNewDataClearsTheSelection) {
  People fx;
  fx.C->SetMultiSelect(true);  // selects the focused row 0
  fx.C->SelectRows(1, 3);
  // Rows 1 to 3 are added to row 0, which was selected by turning on multi-selection, so four are
  // selected and not three.
  EXPECT_EQ(fx.C->GetSelectedCount(), 4);
  fx.C->ChangeFocusedRowIndex(2);
  // A refresh of open data keeps both.
  fx.Reload(fx.C->TestProvider()->Rows);
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 2);
  EXPECT_EQ(fx.C->GetSelectedCount(), 4);
  // Newly opened data starts at the first row with nothing selected.
  fx.C->TestProvider()->ActiveChanged(false);
  fx.Open({{7, "kiwi", 1.0}, {8, "lime", 2.0}, {9, "date", 3.0}});
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 0);
  EXPECT_EQ(fx.C->GetSelectedCount(), 0);
  EXPECT_FALSE(fx.C->LoadedStorage());
}

TEST(DataController, RecordCount) {
  People fx;
  // A negative count is taken as 0 and empties the controller, focus included.
  fx.C->SetRecordCount(-5);
  EXPECT_EQ(fx.C->GetRecordCount(), 0);
  EXPECT_EQ(fx.C->GetRowCount(), 0);
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), -1);
  fx.C->SetRecordCount(2);
  EXPECT_EQ(fx.C->GetRowCount(), 2);
  // Appending no records gives -1 instead of an index.
  EXPECT_EQ(fx.C->AppendRecord(0), -1);
  // The result is the index of the last record added: three records behind the existing two take
  // 2, 3 and 4.
  EXPECT_EQ(fx.C->AppendRecord(3), 4);
  EXPECT_EQ(fx.C->GetRowCount(), 5);
}

// ---- deferred changes and notifications -------------------------------------------------------

TEST(DataController, TwoSetValuesPostOneMessageAndRefreshOnce) {
  People fx;
  NotificationLog log;
  log.Attach(fx.C.get());
  Integer passes = 0;
  struct H {
    Integer* N;
    void On(TObject*, TvqDataControllerChanges ch) {
      if (ch.Contains(TvqDataControllerChange::dccData)) ++*N;
    }
  } h{&passes};
  fx.C->OnDataChangedEvent = TvqDataChangedEvent(&h, &H::On);
  Variant a("grape"), b(Integer(42));
  fx.C->SetValue(0, 1, a);
  fx.C->SetValue(2, 0, b);
  Variant same("grape");
  // The value is already "grape" although the refresh is still pending, so new values are stored
  // at once and only the row pass is deferred.
  fx.C->SetValue(0, 1, same);  // equal: nothing
  EXPECT_TRUE(fx.C->DHDataChanging());
  EXPECT_EQ(passes, 0);
  // Two changes share one message. The call also dispatches it, which is why the pass count goes
  // from 0 to 1 only after this line.
  EXPECT_EQ(PendingDHMessages(fx.C.get()), 1);
  EXPECT_EQ(passes, 1);
  EXPECT_FALSE(fx.C->DHDataChanging());
  EXPECT_EQ(PendingDHMessages(fx.C.get()), 0);
  EXPECT_EQ(fx.C->GetValue(0, 1).AsString(), "grape");
  // Same display text: nothing posted.
  fx.C->SetDisplayText(0, 1, fx.C->GetStoredDisplayText(0, fx.Field(1)).AsString());
  EXPECT_FALSE(fx.C->DHDataChanging());
}

TEST(DataController, NotificationsComeInTheirOrder) {
  People fx;
  NotificationLog log;
  log.Attach(fx.C.get());
  fx.C->BeginUpdate();
  fx.C->Change({TvqDataControllerChange::dccFocus});
  fx.C->BeginUpdate();
  fx.C->Change({TvqDataControllerChange::dccLayout, TvqDataControllerChange::dccData,
                TvqDataControllerChange::dccSummary});
  fx.C->EndUpdate();
  // The inner EndUpdate only lowers the nesting. What both levels changed is collected and handed
  // out when the outer one ends.
  EXPECT_TRUE(log.Items.empty());
  fx.C->EndUpdate();
  // Data (and no layout with it), summary, focus; the focus did not move.
  EXPECT_EQ(log.Items, (Strings{"data", "summary", "focusrecord 0>0"}));
  log.Items.clear();
  fx.C->ChangeFocusedRowIndex(3);
  EXPECT_EQ(log.Items, (Strings{"focusrow 0>3", "focusrecord 0>3"}));
  // In single-select mode, moving the focus and syncing the selection
  // names the two rows to repaint.
  log.Items.clear();
  fx.C->SyncSelected(false);
  EXPECT_EQ(log.Items, (Strings{"selection 3"}));
  EXPECT_EQ(fx.C->GetSelectedCount(), 0);
  fx.C->SyncSelected(true);
  EXPECT_EQ(fx.C->GetSelectedCount(), 1);
}

TEST(DataController, FailingHandlersStillCloseThePass) {
  People fx;
  struct Boom {
    bool Armed = false;
    // Unarmed, the handler leaves its accept argument alone. The five rows after the later refresh
    // show that the argument arrives as true.
    void Filter(TvqCustomDataController*, Integer, bool&) {
      if (Armed) throw Exception("boom");
    }
    void Update(TvqUpdateControlInfo*) {
      if (Armed) throw Exception("bang");
    }
  } boom;
  fx.C->SetOnFilterRecord(TvqDataFilterRecordEvent(&boom, &Boom::Filter));
  boom.Armed = true;
  EXPECT_THROW(fx.C->Refresh(), Exception);
  // The lock count, the pending changes and the sorting flag must all be back at rest although the
  // pass broke off. Otherwise later changes would wait for an end that does not come.
  EXPECT_EQ(fx.C->GetLockCount(), 0);
  EXPECT_TRUE(fx.C->DataControllerInfo()->Changes().Empty());
  EXPECT_FALSE(fx.C->DataControllerInfo()->Sorting());
  boom.Armed = false;
  fx.C->Refresh();
  EXPECT_EQ(fx.C->GetRowCount(), 5);

  // A comparison that raises leaves the sort state as it was.
  struct Cmp {
    void On(TvqCustomDataController*, Integer, Integer, Integer, const Variant&, const Variant&, Integer&) {
      throw Exception("bad compare");
    }
  } cmp;
  fx.C->OnCompare = TvqDataControllerCompareEvent(&cmp, &Cmp::On);
  EXPECT_THROW(fx.C->ChangeSorting(fx.Field(1), TvqDataSortOrder::soAscending), Exception);
  EXPECT_FALSE(fx.C->DataControllerInfo()->Sorting());
  EXPECT_EQ(fx.Field(1)->NeedConversionFlag(), 0);
  EXPECT_EQ(fx.C->GetLockCount(), 0);
  fx.C->OnCompare = nullptr;
  fx.C->Refresh();
  // The failed sort was kept as a request: with the handler gone, a plain refresh delivers the
  // order asked for.
  EXPECT_EQ(fx.RowTexts(1), (Strings{"apple", "apple", "fig", "pear", "Plum"}));
  fx.C->ClearSorting();

  fx.C->OnUpdateControl = TvqUpdateControlEvent(&boom, &Boom::Update);
  boom.Armed = true;
  EXPECT_THROW(fx.C->ChangeFocusedRowIndex(2), Exception);
  boom.Armed = false;
  fx.C->ChangeFocusedRowIndex(3);
  EXPECT_EQ(fx.C->GetFocusedRowIndex(), 3);
}

TEST(DataController, FreedWithAMessagePending) {
  // Held by pointer so that the controller can be destroyed in the middle of the test, while its
  // message is still queued.
  auto fx = std::make_unique<People>();
  Variant v(Integer(5));
  fx->C->SetValue(0, 0, v);
  // Kept in a local because the controller that could name its window no longer exists after the
  // reset.
  HWND wnd = fx->C->DelayWnd();
  EXPECT_TRUE(fx->C->DHDataChanging());
  fx.reset();
  // The queued message of the released window is dropped.
  KeloMsg m{};
  EXPECT_FALSE(Sys().PeekMessage(&m, wnd, 0, 0, PM_NOREMOVE));
  // Runs whatever is left in the queue. Nothing in it may still reach the destroyed controller.
  ProcessPostedMessages();
}

// ---- incremental passes ------------------------------------------------------------------------

// Random edits and criteria changes applied to two controllers: one takes
// the incremental passes, the other is made to take full ones. Their rows
// must be the same after every step.
TEST(DataController, IncrementalPassesMatchFullPasses) {
  struct Full : TvqTestDataController {
    using TvqTestDataController::TvqTestDataController;
    bool UsesStorageValues() override { return false; }
  };
  std::mt19937 rng(5);
  const char* words[] = {"rin", "Karin", "ring", "fig", "中文", "apple", "RINg"};
  std::vector<TestRow> rows;
  for (Integer i = 0; i < 200; ++i)
    rows.push_back({Variant(Integer(rng() % 50)), Variant(String(words[rng() % 7])), Variant(double(rng() % 20) / 4)});
  ControllerFixture inc, full;
  // As the second controller does not use storage values, it has to take the full passes. It is
  // exchanged before fields and rows are added, and everything after that is done to both alike.
  full.C.reset(Create<Full>(nullptr));
  for (ControllerFixture* fx : {&inc, &full}) {
    fx->AddField("N", TFieldType::ftInteger);
    fx->AddField("S", TFieldType::ftString);
    fx->AddField("F", TFieldType::ftFloat);
    fx->Open(rows);
    fx->C->ChangeSorting(fx->Field(1), TvqDataSortOrder::soAscending);
    fx->C->ChangeSorting(fx->Field(2), TvqDataSortOrder::soDescending);
  }
  for (Integer step = 0; step < 60; ++step) {
    // Half way, the rows are grouped by N: regrouping follows every pass.
    if (step == 30)
      for (ControllerFixture* fx : {&inc, &full}) fx->C->ChangeGrouping(fx->Field(0), 0);
    // Every tenth step, 3, 13 and so on up to 53, sets a new filter; the other steps change
    // values. Each filter is thus followed by nine rounds of edits in which records may enter or
    // leave the rows.
    if (step % 10 == 3) {
      Integer limit = Integer(rng() % 50);
      String pattern = rng() % 2 ? "%rin%" : "%i%";
      for (ControllerFixture* fx : {&inc, &full}) {
        TvqDataFilterCriteria* f = fx->C->Filter();
        f->BeginUpdate();
        f->Clear();
        f->AddItem(nullptr, fx->Field(0), K::foGreater, Variant(limit), "");
        f->AddItem(nullptr, fx->Field(1), K::foLike, Variant(pattern), "");
        f->SetActive(true);
        f->EndUpdate();
      }
    } else {
      Integer edits = Integer(rng() % 3) + 1;
      // One to three edits are made before any message is dispatched, so a pass has to handle
      // several changed records together, perhaps the same one twice.
      for (Integer e = 0; e < edits; ++e) {
        Integer r = Integer(rng() % 200), item = Integer(rng() % 3);
        Variant v = item == 0 ? Variant(Integer(rng() % 50))
                    : item == 1 ? Variant(String(words[rng() % 7]))
                                : Variant(double(rng() % 20) / 4);
        for (ControllerFixture* fx : {&inc, &full}) fx->C->SetValue(r, item, v);
      }
      for (ControllerFixture* fx : {&inc, &full}) PendingDHMessages(fx->C.get());
    }
    ASSERT_EQ(inc.RowRecords(), full.RowRecords()) << "step " << step;
    // From step 30 on, collapsed groups show only group rows, and equal rows could hide a
    // different order within a group. The filtered list is therefore compared record by record
    // too.
    for (Integer i = 0; i < inc.C->GetFilteredRecordCount(); ++i)
      ASSERT_EQ(inc.C->GetFilteredRecordIndex(i), full.C->GetFilteredRecordIndex(i)) << "step " << step;
    ASSERT_EQ(inc.C->GetFocusedRecordIndex(), full.C->GetFocusedRecordIndex()) << "step " << step;
    // The reverse index is compared for all 200 records, including the hidden ones, which must be
    // -1 on both sides. A stale entry would not show in the row comparisons above.
    for (Integer r = 0; r < 200; ++r)
      ASSERT_EQ(inc.C->GetFilteredIndexByRecordIndex(r), full.C->GetFilteredIndexByRecordIndex(r));
  }
}

}  // namespace
