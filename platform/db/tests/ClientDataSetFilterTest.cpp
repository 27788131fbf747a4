// TClientDataSet as a TDataSet: filter expressions, editing, locate,
// lookup, blobs and packets written back.
#include <gtest/gtest.h>

#include <functional>

#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Numbers.h"

using enum TFieldType;

namespace {

// The shared records for the filter tests. B2 has no Qty and D4 has no Price, so null handling
// shows in the expected codes; the names mix upper and lower case, and one contains a quote.
// Changing a value here changes expected lists in many tests.
TOwned<TClientDataSet> Goods() {
  TDataPacket p;
  p.Fields = {{"Code", ftString, 6}, {"Name", ftString, 20}, {"Price", ftFloat, 0}, {"Qty", ftInteger, 0}};
  p.Records = {{Variant("A1"), Variant("Aspirin"), Variant(12.5), Variant(int32_t(3))},
               {Variant("B2"), Variant("bandage"), Variant(3.0), Variant::Null()},
               {Variant("C3"), Variant("Cotton"), Variant(7.25), Variant(int32_t(10))},
               {Variant("D4"), Variant("it's"), Variant::Null(), Variant(int32_t(1))}};
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(p));
  return ds;
}

// Collects the codes in walking order. It sees just what the filter lets through and leaves the
// cursor at the end, so a test that goes on to edit has to position first.
std::vector<String> Codes(TDataSet& ds) {
  std::vector<String> r;
  for (ds.First(); !ds.Eof(); ds.Next()) r.push_back(ds.FieldByName("Code")->AsString());
  return r;
}

using Strings = std::vector<String>;

}  // namespace

TEST(ClientDataSetFilter, SmallExpressions) {
  auto ds = Goods();
  struct Case {
    const char* Filter;
    bool CaseInsensitive;
    Strings Codes;
  } cases[] = {
      {"Price > 5", false, {"A1", "C3"}},
      {"price>5 and QTY<5", false, {"A1"}},
      {"Qty = 1 OR Code = 'B2'", false, {"B2", "D4"}},
      {"Qty <> 3", false, {"C3", "D4"}},  // null satisfies no comparison
      {"Name = 'BANDAGE'", false, {}},
      {"Name = 'BANDAGE'", true, {"B2"}},
      {"Name = 'it''s'", false, {"D4"}},
      {"(Qty >= 3) AND NOT (Price < 10)", false, {"A1"}},
      {"[Code] <= 'B2'", false, {"A1", "B2"}},
      {"", false, {"A1", "B2", "C3", "D4"}},
  };
  // Filtering is switched on before there is a text, so each SetFilter below has to take effect at
  // once.
  ds->SetFiltered(true);
  for (const Case& c : cases) {
    // The options are set in each case, the plain ones too, or case-insensitivity would carry over
    // into the next case.
    ds->SetFilterOptions(c.CaseInsensitive ? TFilterOptions{TFilterOption::foCaseInsensitive} : TFilterOptions{});
    ds->SetFilter(c.Filter);
    // For example, "(Qty >= 3) AND NOT (Price < 10)" keeps A1 with 3 and 12.5. C3 has Qty 10 but
    // costs 7.25, D4 has Qty 1, and the null Qty of B2 fails the first comparison.
    EXPECT_EQ(Codes(*ds), c.Codes) << c.Filter;
    EXPECT_EQ(ds->RecordCount(), Integer(c.Codes.size())) << c.Filter;
  }
  ds->SetFilter("Price > 5");
  // Switching filtering off brings back all four records although the text stays set.
  ds->SetFiltered(false);
  EXPECT_EQ(ds->RecordCount(), 4);
  // A malformed text is refused and keeps the previous one.
  ds->SetFiltered(true);
  // In turn: a missing operand, an unknown field, an unclosed quote, an unclosed bracket and an
  // unknown operator.
  for (const char* bad : {"Price >", "Nope = 1", "Code = 'x", "(Qty = 1", "Qty ! 2"})
    EXPECT_THROW(ds->SetFilter(bad), EDatabaseError) << bad;
  // The refused texts must leave both the stored text and the filtering by it in place.
  EXPECT_EQ(ds->Filter(), "Price > 5");
  EXPECT_EQ(Codes(*ds), (Strings{"A1", "C3"}));
}

// The forms a filter criteria writes as filter text.
TEST(ClientDataSetFilter, LikeNullBetweenAndInLists) {
  auto ds = Goods();
  // A null fails the negated forms as well: B2 is absent from "Qty NOT IN (1, 10)" and "Qty NOT
  // LIKE '1%'". A NOT around a whole comparison simply inverts its result, so "NOT ((Qty >= 3) AND
  // (Qty <= 10))" does let B2 in. Equality with NULL tests for null, like IS NULL. LIKE on a
  // number matches its text, so '1%' covers both 1 and 10.
  struct Case {
    const char* Filter;
    bool CaseInsensitive;
    Strings Codes;
  } cases[] = {
      {"Name LIKE 'C%'", false, {"C3"}},
      {"Name LIKE '%a%'", false, {"B2"}},
      {"Name LIKE '%a%'", true, {"A1", "B2"}},
      {"Name NOT LIKE '%a%'", false, {"A1", "C3", "D4"}},
      {"Code LIKE '_2'", false, {"B2"}},
      {"Name LIKE 'it''s'", false, {"D4"}},
      {"Name LIKE 'Aspirin\\%'", false, {}},
      {"Qty NOT LIKE '1%'", false, {"A1"}},  // null takes part in no comparison
      {"Price = NULL", false, {"D4"}},
      {"Price <> NULL", false, {"A1", "B2", "C3"}},
      {"Qty IS NULL", false, {"B2"}},
      {"Qty IS NOT NULL", false, {"A1", "C3", "D4"}},
      {"Price BETWEEN 3 AND 7.25", false, {"B2", "C3"}},
      {"Price NOT BETWEEN 3 AND 7.25", false, {"A1"}},
      {"Qty IN (1, 10)", false, {"C3", "D4"}},
      {"Qty NOT IN (1, 10)", false, {"A1"}},
      {"Code IN ('A1')", false, {"A1"}},
      {"NOT ((Qty >= 3) AND (Qty <= 10))", false, {"B2", "D4"}},
      {"(Price >= 3) AND ((Name LIKE '%o%') OR (Qty = NULL))", false, {"B2", "C3"}},
  };
  ds->SetFiltered(true);
  for (const Case& c : cases) {
    ds->SetFilterOptions(c.CaseInsensitive ? TFilterOptions{TFilterOption::foCaseInsensitive} : TFilterOptions{});
    ds->SetFilter(c.Filter);
    EXPECT_EQ(Codes(*ds), c.Codes) << c.Filter;
  }
  // A good text goes in first, so that the check after the loop can tell whether a refused one
  // replaced it.
  ds->SetFilter("Price > 5");
  // BETWEEN needs its AND, IN needs a closed bracketed list, NOT cannot stand before a plain "=",
  // and IS accepts NULL or NOT NULL but no number.
  for (const char* bad : {"Name LIKE", "Qty BETWEEN 1", "Qty BETWEEN 1 OR 2", "Qty IN 1, 2", "Qty IN (1, 2",
                          "Qty NOT = 1", "Qty IS 1", "Qty IS NOT 1"})
    EXPECT_THROW(ds->SetFilter(bad), EDatabaseError) << bad;
  EXPECT_EQ(ds->Filter(), "Price > 5");
}

TEST(ClientDataSetFilter, LikeCountsADoubleByteCharacterAsOne) {
  TDataPacket p;
  p.Fields = {{"Name", ftString, 10}};
  p.Records = {{Variant("中文")}, {Variant("中x")}, {Variant("中文x")}};
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(p));
  ds->SetFiltered(true);
  auto names = [&] {
    Strings r;
    for (ds->First(); !ds->Eof(); ds->Next()) r.push_back(ds->FieldByName("Name")->AsString());
    return r;
  };
  // Counted in bytes, '_' would cover part of 文 and the pattern would find "中x" alone. "中文x" stays
  // out because one character is left over.
  ds->SetFilter("Name LIKE '中_'");
  EXPECT_EQ(names(), (Strings{"中文", "中x"}));
  // Here '_' has to step over the whole of 中, or 文 would not be found right behind it.
  ds->SetFilter("Name LIKE '_文%'");
  EXPECT_EQ(names(), (Strings{"中文", "中文x"}));
}

TEST(ClientDataSetFilter, EditingLocateAndLookup) {
  auto ds = Goods();
  // A successful Locate moves the cursor to the record found; RecNo counts from 1, so C3 is record
  // 3.
  ASSERT_TRUE(ds->Locate("Code", "C3", {}));
  EXPECT_EQ(ds->RecNo(), 3);
  // The partial key lets "ban" find "bandage"; without it the whole value would have to match.
  EXPECT_TRUE(ds->Locate("Name", "ban", {TLocateOption::loPartialKey, TLocateOption::loCaseInsensitive}));
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "B2");
  // Null works as a search key, and B2 is the one record without a Qty.
  EXPECT_TRUE(ds->Locate("Qty", Variant::Null(), {}));
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "B2");
  EXPECT_FALSE(ds->Locate("Code", "Z9", {}));
  // Several result fields come back as an array in the order they are named, here Name and then
  // Qty.
  Variant two = ds->Lookup("Code", "A1", "Name;Qty");
  ASSERT_TRUE(two.IsArray());
  EXPECT_EQ(two.ArrayGet(0).AsString(), "Aspirin");
  EXPECT_EQ(two.ArrayGet(1).AsInteger(), 3);

  // Neither the failed Locate nor the Lookup moved the cursor, so this edits B2; the 99 read from
  // the copy further down depends on it.
  ds->Edit();
  ds->FieldByName("Qty")->SetAsInteger(99);
  ds->Post();
  ds->Append();
  ds->FieldByName("Code")->SetAsString("E5");
  ds->FieldByName("Price")->SetAsFloat(1);
  ds->Post();
  // Append left the cursor on E5. First moves it to A1, which is the record the Delete takes out.
  ds->First();
  ds->Delete();
  EXPECT_EQ(Codes(*ds), (Strings{"B2", "C3", "D4", "E5"}));

  // The packet carries the edited records.
  auto copy = MakeOwned<TClientDataSet>();
  copy->SetData(ds->Data());
  EXPECT_EQ(Codes(*copy), (Strings{"B2", "C3", "D4", "E5"}));
  ASSERT_TRUE(copy->Locate("Code", "B2", {}));
  EXPECT_EQ(copy->FieldByName("Qty")->AsInteger(), 99);

  // Filtered editing: a record leaving the filter leaves the view.
  ds->SetFilter("Qty > 5");
  ds->SetFiltered(true);
  EXPECT_EQ(Codes(*ds), (Strings{"B2", "C3"}));
  ds->First();
  ds->Edit();
  ds->FieldByName("Qty")->SetAsInteger(0);
  // Post tests the record against the filter again, so B2, now 0, drops out of the view while it
  // stays in the dataset.
  ds->Post();
  EXPECT_EQ(Codes(*ds), (Strings{"C3"}));
}

TEST(ClientDataSetFilter, CreateDataSetBlobsAndLargeIntegers) {
  auto ds = MakeOwned<TClientDataSet>();
  ds->FieldDefs().Add("ID", ftInteger);
  ds->FieldDefs().Add("Note", ftMemo);
  ds->FieldDefs().Add("Day", ftDate);
  ds->CreateDataSet();
  // AppendRecord takes the values in field order and posts them in one step. Day number 42409 is
  // 2016-02-09, the date the filter below looks for.
  ds->AppendRecord({Variant(int32_t(1)), Variant("first note"), Variant::FromDate(42409)});
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(2);
  ds->Post();
  // The quoted text is compared as a date with the date field. The second record has no Day, so it
  // does not match.
  ds->SetFilter("Day = '2016-02-09'");
  ds->SetFiltered(true);
  EXPECT_EQ(ds->RecordCount(), 1);
  ds->SetFiltered(false);
  TDataPacket back = DecodeDataPacket(ds->Data());
  ASSERT_EQ(back.Records.size(), 2u);
  // A memo decodes from the packet as a byte array, not as a string, so the text is rebuilt from
  // its bytes.
  ASSERT_TRUE(back.Records[0][1].IsByteArray());
  EXPECT_EQ(String(back.Records[0][1].Bytes().begin(), back.Records[0][1].Bytes().end()), "first note");
  // A memo that was not set comes back as null rather than as empty bytes.
  EXPECT_TRUE(back.Records[1][1].IsNull());

  TDataPacket big;
  big.Fields = {{"N", ftInteger, 0}, {"S", ftString, 0}};
  // Both values go beyond their declarations: 1 << 40 does not fit a 32-bit Integer and the text
  // sits in a column of size 0. The dataset has to widen the columns rather than cut the values.
  big.Records = {{Variant(Int64(1) << 40), Variant("longer than its size")}};
  auto ds2 = MakeOwned<TClientDataSet>();
  ds2->SetData(EncodeDataPacket(big));
  EXPECT_EQ(ds2->FieldByName("N")->AsLargeInt(), Int64(1) << 40);
  EXPECT_EQ(ds2->FieldByName("S")->AsString(), "longer than its size");
  ds2->Close();
  // Closing must release what the open dataset held in its handle table.
  EXPECT_EQ(ds2->Handles().LiveCount(), 0u);
}

TEST(ClientDataSetFilter, ADataLinkSeesTheWindow) {
  auto ds = Goods();
  auto src = MakeOwned<TDataSource>();
  // Counts the change notices, to show that moving in the dataset reaches the link.
  struct Link : TDataLink {
    int Changes = 0;
    void DataSetChanged() override { ++Changes; }
  } link;
  src->SetDataSet(ds.get());
  link.SetDataSource(src.get());
  // A window of three over four records, so that Last has to scroll: it then shows records 2 to 4,
  // and the active one is at index 2, counted from 0.
  link.SetBufferCount(3);
  EXPECT_EQ(link.RecordCount(), 3);
  ds->Last();
  EXPECT_EQ(link.ActiveRecord(), 2);
  EXPECT_GT(link.Changes, 0);
  // Null data closes the dataset, and the link has to turn inactive with it.
  ds->SetData(Variant::Null());
  EXPECT_FALSE(link.Active());
  // Detached while the link and the source both still exist, ahead of their destruction at the end
  // of the test.
  link.SetDataSource(nullptr);
}

TEST(ClientDataSetFilter, DeepNestingIsRefusedAndLongRunsFilter) {
  auto repeat = [](const String& s, int n) {
    String r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  auto ds = Goods();
  // 20,000 nested brackets and 50,000 stacked NOTs: a parser that went one call deeper for each of
  // them without a limit could run out of stack, so an ordinary exception is required.
  for (const String& deep : {repeat("(", 20000) + "Qty = 1" + repeat(")", 20000), repeat("NOT ", 50000) + "Qty = 1"}) {
    try {
      ds->SetFilter(deep);
      ds->SetFiltered(true);
      ADD_FAILURE() << deep.substr(0, 8);
    } catch (const EDatabaseError& e) {
      // Looking for the text at position 0 only makes this a "starts with" check, which leaves the
      // rest of the message free. The output is cut short because the filter text is huge.
      EXPECT_EQ(e.Message().rfind("Invalid filter expression (nesting too deep", 0), 0u) << e.Message().substr(0, 60);
    }
    // Filtering is switched off again so that the next text starts from the same state.
    ds->SetFiltered(false);
  }
  // 50,000 terms joined by OR or by AND: parsed, evaluated and freed in loops.
  ds->SetFilter(repeat("Qty = 99 OR ", 50000) + "Code = 'C3'");
  ds->SetFiltered(true);
  EXPECT_EQ(Codes(*ds), (Strings{"C3"}));
  // "Price > 5" keeps A1 and C3, and the last term, Qty < 5, drops C3 with its 10.
  ds->SetFilter(repeat("Price > 5 AND ", 50000) + "Qty < 5");
  EXPECT_EQ(Codes(*ds), (Strings{"A1"}));
  // Brackets side by side add no depth, so 20,000 of them are allowed. They accept A1 and D4, and
  // the NOT removes D4.
  ds->SetFilter(repeat("(Qty = 3 OR Qty = 1) AND ", 20000) + "NOT (Qty = 1)");
  EXPECT_EQ(Codes(*ds), (Strings{"A1"}));
  // An empty text accepts every record even though filtering is still on.
  ds->SetFilter("");
  EXPECT_EQ(Codes(*ds).size(), 4u);
}

// A memo compares as its text, with every operator; filtering it raises
// nothing, so the dataset stays usable.
TEST(ClientDataSetFilter, MemoValuesCompareAsTheirText) {
  auto ds = MakeOwned<TClientDataSet>();
  ds->FieldDefs().Add("ID", ftInteger);
  ds->FieldDefs().Add("Note", ftMemo);
  ds->CreateDataSet();
  ds->AppendRecord({Variant(int32_t(1)), Variant("含中文的备注")});
  ds->AppendRecord({Variant(int32_t(2)), Variant("plain")});
  ds->AppendRecord({Variant(int32_t(3)), Variant::Null()});
  ds->AppendRecord({Variant(int32_t(4)), Variant("Plain text")});
  auto ids = [&] {
    Strings r;
    for (ds->First(); !ds->Eof(); ds->Next()) r.push_back(ds->FieldByName("ID")->AsString());
    return r;
  };
  // The order is not that of the raw bytes: "Plain text" counts as greater than 'plain', although
  // a capital P comes before a small p in ASCII. Equality and LIKE still tell the cases apart, so
  // 'plain%' finds record 2 but not 4. The null memo of record 3 is found by IS NULL alone.
  struct Case {
    const char* Filter;
    Strings Ids;
  } cases[] = {
      {"Note LIKE '%中文%'", {"1"}},
      {"Note LIKE 'plain%'", {"2"}},
      {"Note NOT LIKE '%中文%'", {"2", "4"}},
      {"Note = 'plain'", {"2"}},
      {"Note <> 'plain'", {"1", "4"}},
      {"Note > 'plain'", {"1", "4"}},
      {"Note IS NULL", {"3"}},
      {"Note IN ('plain', 'Plain text')", {"2", "4"}},
  };
  ds->SetFiltered(true);
  for (const Case& c : cases) {
    ds->SetFilter(c.Filter);
    EXPECT_EQ(ids(), c.Ids) << c.Filter;
  }
  // Still editable under the filter.
  ds->SetFilter("Note LIKE '%中文%'");
  ds->First();
  ds->Edit();
  // The new text still contains 中文, so the record stays in view after Post, which evaluates the
  // memo filter again.
  ds->FieldByName("Note")->SetAsString("改过的中文");
  EXPECT_NO_THROW(ds->Post());
  EXPECT_EQ(ids(), (Strings{"1"}));
}

// Numbers as FloatToStr writes them: exponents, INF and NAN.
TEST(ClientDataSetFilter, NumbersReadAsFloatToStrWritesThem) {
  // The ID of each value is its index here, which is what the expected lists below refer to.
  const double values[] = {1e-5, 1.5e20, -2.5e-7, 0.1, 123456.789};
  TDataPacket p;
  p.Fields = {{"ID", ftInteger, 0}, {"Price", ftFloat, 0}};
  for (int i = 0; i < int(std::size(values)); ++i) p.Records.push_back({Variant(int32_t(i)), Variant(values[i])});
  // Record 9 has no price and appears in no expected list, not even for "Price <> NAN".
  p.Records.push_back({Variant(int32_t(9)), Variant::Null()});
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(p));
  ds->SetFiltered(true);
  auto ids = [&] {
    Strings r;
    for (ds->First(); !ds->Eof(); ds->Next()) r.push_back(ds->FieldByName("ID")->AsString());
    return r;
  };
  // Each value found again through its own text.
  for (int i = 0; i < int(std::size(values)); ++i) {
    // The number parsed from the text has to equal the stored double, since the filter tests for
    // equality.
    String text = "Price = " + FloatToStr(values[i]);
    ds->SetFilter(text);
    EXPECT_EQ(ids(), (Strings{std::to_string(i)})) << text;
  }
  // "Price < 1e1 AND Price > -1E-6" keeps 0.00001, -0.00000025 and 0.1, which are IDs 0, 2 and 3.
  // Against NAN, equality and both orderings fail for each value, while "<>" holds for all that
  // are not null.
  struct Case {
    const char* Filter;
    Strings Ids;
  } cases[] = {
      {"Price > 1E-5", {"1", "3", "4"}},
      {"Price >= 1E-5", {"0", "1", "3", "4"}},
      {"Price < 1e1 AND Price > -1E-6", {"0", "2", "3"}},
      {"Price BETWEEN -1E-6 AND 1.5E-5", {"0", "2"}},
      {"Price < INF", {"0", "1", "2", "3", "4"}},
      {"Price > -INF", {"0", "1", "2", "3", "4"}},
      {"Price > INF", {}},
      {"Price = NAN", {}},
      {"Price < NAN OR Price > NAN", {}},
      {"Price <> NAN", {"0", "1", "2", "3", "4"}},
  };
  for (const Case& c : cases) {
    ds->SetFilter(c.Filter);
    EXPECT_EQ(ids(), c.Ids) << c.Filter;
  }
  // An exponent needs digits before and after its E. A minus sign is accepted before INF but not
  // before NAN.
  for (const char* bad : {"Price > 1E", "Price > 1E-", "Price > E5", "Price > -NAN"})
    EXPECT_THROW(ds->SetFilter(bad), EDatabaseError) << bad;
}

namespace {

// Accepts records whose name does not start with the letter, reading the
// record through its fields as a filter handler does.
struct NameNotStarting {
  char Letter;
  // Counts the records offered to the handler, which shows whether the filter text was applied
  // before it.
  Integer Calls = 0;
  void Filter(TDataSet* ds, bool& accept) {
    ++Calls;
    const String name = ds->FieldByName("Name")->AsString();
    accept = name.empty() || name[0] != Letter;
  }
};

}  // namespace

// A handler set while a filter text filters keeps only what both accept,
// whatever the order they were set in, a pending edit posted first.
TEST(ClientDataSetFilter, HandlerBesideFilterText) {
  // The handlers are bound by address, so they are declared here to outlive the datasets made in
  // the loop below.
  NameNotStarting notC{'C'}, notA{'A'};
  struct Case {
    const char* Name;
    std::function<void(TClientDataSet&)> Set;
    Strings Codes;
  } cases[] = {
      {"text, then handler",
       [&](TClientDataSet& ds) {
         // The text leaves A1 and C3, and the handler then drops "Cotton".
         ds.SetFilter("Price > 5");
         ds.SetFiltered(true);
         ds.SetOnFilterRecordEvent(TFilterRecordEvent(&notC, &NameNotStarting::Filter));
       },
       {"A1"}},
      {"handler, then text",
       [&](TClientDataSet& ds) {
         // The handler is set while nothing filters yet, and has to be taken up once filtering
         // starts.
         ds.SetOnFilterRecordEvent(TFilterRecordEvent(&notC, &NameNotStarting::Filter));
         ds.SetFilter("Price > 5");
         ds.SetFiltered(true);
       },
       {"A1"}},
      {"a handler replacing another",
       [&](TClientDataSet& ds) {
         ds.SetFilter("Price > 5");
         ds.SetFiltered(true);
         ds.SetOnFilterRecordEvent(TFilterRecordEvent(&notC, &NameNotStarting::Filter));
         // If both handlers stayed in force, "Aspirin" and "Cotton" would both be dropped. C3 in
         // the result shows that the second took the place of the first.
         ds.SetOnFilterRecordEvent(TFilterRecordEvent(&notA, &NameNotStarting::Filter));
       },
       {"C3"}},
      {"an edit leaving the text's range posted first",
       [&](TClientDataSet& ds) {
         ds.SetFilter("Price > 5");
         ds.SetFiltered(true);
         ds.First();
         ds.Edit();
         ds.FieldByName("Price")->SetAsFloat(1);
         // Setting the handler posts the open edit. A1 then costs 1 and fails the text, and the
         // handler refuses C3, so nothing is left.
         ds.SetOnFilterRecordEvent(TFilterRecordEvent(&notC, &NameNotStarting::Filter));
       },
       {}},
      {"an edit entering the text's range posted first",
       [&](TClientDataSet& ds) {
         ds.SetFilter("Price > 2");
         ds.SetFiltered(true);
         // At 3.0, B2 is in view under "Price > 2", so Locate can reach it. A failing ASSERT_TRUE
         // leaves this lambda only; the checks in the loop still run.
         ASSERT_TRUE(ds.Locate("Code", Variant("B2"), TLocateOptions()));
         ds.Edit();
         ds.FieldByName("Name")->SetAsString("Bandage");
         // The renamed "Bandage" is posted first and passes the handler, so of the three records
         // the text accepts, only "Cotton" goes.
         ds.SetOnFilterRecordEvent(TFilterRecordEvent(&notC, &NameNotStarting::Filter));
       },
       {"A1", "B2"}},
      {"the handler taken away",
       [&](TClientDataSet& ds) {
         ds.SetFilter("Price > 5");
         ds.SetFiltered(true);
         ds.SetOnFilterRecordEvent(TFilterRecordEvent(&notC, &NameNotStarting::Filter));
         // An empty event removes the handler but not the filter text, so C3 returns and the
         // records below 5 stay hidden.
         ds.SetOnFilterRecordEvent(TFilterRecordEvent());
       },
       {"A1", "C3"}},
  };
  for (const Case& c : cases) {
    auto ds = Goods();
    c.Set(*ds);
    EXPECT_EQ(Codes(*ds), c.Codes) << c.Name;
    EXPECT_EQ(ds->RecordCount(), Integer(c.Codes.size())) << c.Name;
  }
  // Set beside a text, the handler sees only what the text let through.
  auto ds = Goods();
  ds->SetFilter("Price > 5");
  ds->SetFiltered(true);
  NameNotStarting counted{'C'};
  ds->SetOnFilterRecordEvent(TFilterRecordEvent(&counted, &NameNotStarting::Filter));
  // "Price > 5" accepts A1 and C3, hence 2 calls; asked about every record, the handler would have
  // counted 4. The check stands before the walk so that calls made during it cannot blur the
  // number.
  EXPECT_EQ(counted.Calls, 2);
  EXPECT_EQ(Codes(*ds), Strings{"A1"});
}
