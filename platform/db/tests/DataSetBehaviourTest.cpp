// TDataSet as the grids and the export form drive it, through a client
// dataset: the edit cycle and its events, the cursor after inserts, cancels
// and deletes, field texts and conversions, bookmarks, locate and lookup.
#include <gtest/gtest.h>

#include <functional>

#include "platform/db/ClientDataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"

using enum TFieldType;
using enum TDataSetState;

namespace {

// Bills: Code (required), Total, Qty, gx (the tick), Day.
TOwned<TClientDataSet> Bills(int rows = 3) {
  auto ds = MakeOwned<TClientDataSet>();
  ds->FieldDefs().Add("Code", ftString, 10, true);
  ds->FieldDefs().Add("Total", ftFloat);
  ds->FieldDefs().Add("Qty", ftInteger);
  ds->FieldDefs().Add("gx", ftBoolean);
  ds->FieldDefs().Add("Day", ftDate);
  // The definitions have to be complete before this call, because the dataset takes its fields
  // from them.
  ds->CreateDataSet();
  // Row i gets the code "B" followed by i, a Total of i * 10.5, a Qty of i and the i-th of March
  // 2024, so row 2 is B2 with 21.0 and 2. As i is also the day, rows cannot go past 31.
  for (int i = 1; i <= rows; ++i)
    ds->AppendRecord({Variant("B" + IntToStr(i)), Variant(i * 10.5), Variant(int32_t(i)), Variant(false),
                      Variant::FromDate(EncodeDate(2024, 3, uint16_t(i)))});
  // Appending leaves the cursor on the row just added. Going back to the first row gives the tests
  // a fixed start for their Next and MoveBy counts.
  ds->First();
  return ds;
}

String Code(TDataSet& ds) { return ds.FieldByName("Code")->AsString(); }

// The walk moves the dataset's own cursor and leaves it past the last row, so a test has to check
// Code and RecNo before calling this. With events attached, the walk is logged as well.
std::vector<String> RowCodes(TDataSet& ds) {
  std::vector<String> r;
  for (ds.First(); !ds.Eof(); ds.Next()) r.push_back(Code(ds));
  return r;
}

// Returns the message of the error that f raises. A call that wrongly succeeds yields "(no
// error)", which then shows up in the failed comparison. Only Exception and its descendants are
// caught; anything else goes on to the test framework.
template <class F>
String ErrorOf(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

using Strings = std::vector<String>;

// Writes down the dataset's events in the order they come.
struct TEventLog {
  // Grows until a test clears it, which lets a step drop the events of its own preparation and
  // keep those of the call under test.
  Strings Seen;
  void BeforeEdit(TDataSet*) { Seen.push_back("BeforeEdit"); }
  void AfterEdit(TDataSet*) { Seen.push_back("AfterEdit"); }
  void BeforePost(TDataSet*) { Seen.push_back("BeforePost"); }
  void AfterPost(TDataSet*) { Seen.push_back("AfterPost"); }
  void BeforeInsert(TDataSet*) { Seen.push_back("BeforeInsert"); }
  void AfterInsert(TDataSet*) { Seen.push_back("AfterInsert"); }
  void BeforeScroll(TDataSet*) { Seen.push_back("BeforeScroll"); }
  void AfterScroll(TDataSet*) { Seen.push_back("AfterScroll"); }
  void BeforeCancel(TDataSet*) { Seen.push_back("BeforeCancel"); }
  void AfterCancel(TDataSet*) { Seen.push_back("AfterCancel"); }
  void BeforeDelete(TDataSet*) { Seen.push_back("BeforeDelete"); }
  void AfterDelete(TDataSet*) { Seen.push_back("AfterDelete"); }
  void OnNewRecord(TDataSet*) { Seen.push_back("OnNewRecord"); }
  // Each handler is bound to this very object, so the log has to stay alive and in place for as
  // long as the dataset can fire these events.
  void Attach(TDataSet& ds) {
    ds.BeforeEdit = TDataSetNotifyEvent(this, &TEventLog::BeforeEdit);
    ds.AfterEdit = TDataSetNotifyEvent(this, &TEventLog::AfterEdit);
    ds.BeforePost = TDataSetNotifyEvent(this, &TEventLog::BeforePost);
    ds.AfterPost = TDataSetNotifyEvent(this, &TEventLog::AfterPost);
    ds.BeforeInsert = TDataSetNotifyEvent(this, &TEventLog::BeforeInsert);
    ds.AfterInsert = TDataSetNotifyEvent(this, &TEventLog::AfterInsert);
    ds.BeforeScroll = TDataSetNotifyEvent(this, &TEventLog::BeforeScroll);
    ds.AfterScroll = TDataSetNotifyEvent(this, &TEventLog::AfterScroll);
    ds.BeforeCancel = TDataSetNotifyEvent(this, &TEventLog::BeforeCancel);
    ds.AfterCancel = TDataSetNotifyEvent(this, &TEventLog::AfterCancel);
    ds.BeforeDelete = TDataSetNotifyEvent(this, &TEventLog::BeforeDelete);
    ds.AfterDelete = TDataSetNotifyEvent(this, &TEventLog::AfterDelete);
    ds.OnNewRecord = TDataSetNotifyEvent(this, &TEventLog::OnNewRecord);
  }
};

}  // namespace

// Brings the dataset to a post with a null Code in three ways: two new records and one edit that
// clears the field. Clearing a required field is allowed; the refusal comes at Post.
TEST(DataSetBehaviour, RequiredFieldRefusesThePost) {
  struct Case {
    const char* Name;
    std::function<void(TDataSet&)> Start;
    TDataSetState Editing;
  } cases[] = {
      {"insert", [](TDataSet& d) { d.Insert(); }, dsInsert},
      {"append", [](TDataSet& d) { d.Append(); }, dsInsert},
      {"edit clearing it", [](TDataSet& d) { d.Edit(); d.FieldByName("Code")->Clear(); }, dsEdit},
  };
  for (const Case& c : cases) {
    auto ds = Bills();
    ds->Next();
    c.Start(*ds);
    // This value is typed before the refused Post so that reading it back shows the record buffer
    // was kept.
    ds->FieldByName("Qty")->SetAsInteger(7);
    EXPECT_EQ(ErrorOf([&] { ds->Post(); }), "Field 'Code' must have a value") << c.Name;
    // Nothing is lost: still editing, the typed value still there.
    EXPECT_EQ(ds->State(), c.Editing) << c.Name;
    EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 7) << c.Name;
    ds->FieldByName("Code")->SetAsString("N1");
    ds->Post();
    EXPECT_EQ(ds->State(), dsBrowse) << c.Name;
    EXPECT_EQ(Code(*ds), "N1") << c.Name;
    // An insert or append adds a row to the three of Bills, giving 4; an edit keeps 3.
    EXPECT_EQ(ds->RecordCount(), c.Editing == dsInsert ? 4 : 3) << c.Name;
  }
  // The definition's flag reaches the field; other fields stay optional.
  auto ds = Bills();
  EXPECT_TRUE(ds->FieldByName("Code")->Required());
  EXPECT_FALSE(ds->FieldByName("Total")->Required());
  EXPECT_EQ(RowCodes(*ds), (Strings{"B1", "B2", "B3"}));
}


// The flag belongs to the field, not the dataset: the record can still be edited, inserted and
// posted, while each way of writing Total is turned down with the same message.
TEST(DataSetBehaviour, ReadOnlyFieldTakesNoValue) {
  auto ds = Bills();
  TField* total = ds->FieldByName("Total");
  total->SetReadOnly(true);
  EXPECT_FALSE(total->CanModify());
  struct Case {
    const char* Name;
    std::function<void()> Write;
  } writes[] = {
      {"AsFloat", [&] { total->SetAsFloat(1); }},
      {"AsString", [&] { total->SetAsString("2"); }},
      {"Text", [&] { total->SetText("3"); }},
      {"Value", [&] { total->SetValue(Variant(4.0)); }},
      {"Clear", [&] { total->Clear(); }},
  };
  // The first pass renames B1 to X, the second inserts another X in front of it. Afterwards the
  // new row comes first with a null Total, and the edited row second, still at 10.5.
  for (TDataSetState mode : {dsEdit, dsInsert}) {
    if (mode == dsEdit)
      ds->Edit();
    else
      ds->Insert();
    for (const Case& w : writes)
      EXPECT_EQ(ErrorOf(w.Write), "Field 'Total' cannot be modified") << w.Name;
    ds->FieldByName("Code")->SetAsString("X");  // other fields stay writable
    ds->Post();
  }
  // Neither the edited record nor the new one took a value.
  ds->First();
  EXPECT_EQ(Code(*ds), "X");
  EXPECT_TRUE(total->IsNull());
  ds->Next();
  EXPECT_EQ(Code(*ds), "X");
  EXPECT_EQ(total->AsFloat(), 10.5);
  // Writable again once the flag is off.
  total->SetReadOnly(false);
  ds->Edit();
  total->SetAsFloat(1);
  ds->Post();
  EXPECT_EQ(total->AsFloat(), 1.0);
}

TEST(DataSetBehaviour, ReadOnlyDataSetKeepsItsRecords) {
  auto ds = Bills();
  ds->SetReadOnly(true);
  // Starting from B2, between the other two rows, makes a refused call that still moved the cursor
  // to either end visible in the Code check.
  ds->Next();
  struct Case {
    const char* Name;
    std::function<void()> Change;
  } changes[] = {
      {"Delete", [&] { ds->Delete(); }},
      {"Edit", [&] { ds->Edit(); }},
      {"Insert", [&] { ds->Insert(); }},
      {"Append", [&] { ds->Append(); }},
      {"AppendRecord", [&] { ds->AppendRecord({Variant("Z")}); }},
  };
  for (const Case& c : changes) {
    EXPECT_EQ(ErrorOf(c.Change), "Cannot modify a read-only dataset") << c.Name;
    EXPECT_EQ(ds->State(), dsBrowse) << c.Name;
    EXPECT_EQ(ds->RecordCount(), 3) << c.Name;
    EXPECT_EQ(Code(*ds), "B2") << c.Name;
  }
  EXPECT_FALSE(ds->CanModify());
  ds->SetReadOnly(false);
  // The refused calls left the cursor on B2, so this is the row that goes.
  ds->Delete();
  EXPECT_EQ(RowCodes(*ds), (Strings{"B1", "B3"}));
}

TEST(DataSetBehaviour, InsertRecordGoesBeforeTheCurrentRecord) {
  struct Case {
    int Rows;
    int Before;  // moves from the first record before the call
    bool Append;
    Strings Codes;
    Integer RecNo;
  } cases[] = {
      {3, 1, false, {"B1", "N", "B2", "B3"}, 2},
      {3, 0, false, {"N", "B1", "B2", "B3"}, 1},
      {3, 2, false, {"B1", "B2", "N", "B3"}, 3},
      {0, 0, false, {"N"}, 1},
      {3, 1, true, {"B1", "B2", "B3", "N"}, 4},
      {0, 0, true, {"N"}, 1},
  };
  for (const Case& c : cases) {
    auto ds = Bills(c.Rows);
    ds->MoveBy(c.Before);
    // The values fill the fields in the order of their definitions, so two of them set Code and
    // Total.
    std::vector<Variant> values{Variant("N"), Variant(1.5)};
    if (c.Append)
      ds->AppendRecord(values);
    else
      ds->InsertRecord(values);
    // The cursor stands on the new record.
    EXPECT_EQ(Code(*ds), "N") << c.Rows << c.Before << c.Append;
    // RecNo counts from 1. With the cursor on B2 (one move), the new row takes place 2 and B2
    // shifts to 3. This check must come before RowCodes, which moves the cursor.
    EXPECT_EQ(ds->RecNo(), c.RecNo) << c.Rows << c.Before << c.Append;
    EXPECT_EQ(ds->FieldByName("Total")->AsFloat(), 1.5);
    EXPECT_EQ(RowCodes(*ds), c.Codes) << c.Rows << c.Before << c.Append;
  }
}

// The edit cycle as the grid binding drives it: the events in the
// platform's order and where the cursor ends after each step.
TEST(DataSetBehaviour, EditCycleEventsAndCursor) {
  auto ds = Bills(4);
  TEventLog events;
  events.Attach(*ds);
  ds->MoveBy(2);  // on B3
  // The steps form a chain: each begins with the rows and the cursor the one before it left
  // behind, so adding, dropping or reordering one changes what the later ones expect.
  struct Step {
    const char* Name;
    std::function<void()> Run;
    Strings Events;
    const char* CodeAfter;
    Integer RecNoAfter;
  } steps[] = {
      {"Insert", [&] { ds->Insert(); },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}, "", 3},
      {"Cancel of the insert", [&] { ds->Cancel(); }, {"BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"}, "B3", 3},
      {"Edit", [&] { ds->Edit(); }, {"BeforeEdit", "AfterEdit"}, "B3", 3},
      {"Post", [&] { ds->FieldByName("Qty")->SetAsInteger(5); ds->Post(); }, {"BeforePost", "AfterPost"}, "B3", 3},
      {"Next", [&] { ds->Next(); }, {"BeforeScroll", "AfterScroll"}, "B4", 4},
      {"Delete of the last", [&] { ds->Delete(); }, {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}, "B3", 3},
      {"Append and Cancel", [&] { ds->First(); ds->Append(); events.Seen.clear(); ds->Cancel(); },
       {"BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"}, "B3", 3},
      {"Insert on the first and Post", [&] {
         // Code is required and has to be filled before Post. Clearing the log just before it
         // leaves the events of the post alone. The rows are then N, B1, B2, B3, and the next step
         // deletes B1, which brings B2 up to place 2.
         ds->First(); ds->Insert(); ds->FieldByName("Code")->SetAsString("N"); events.Seen.clear(); ds->Post(); },
       {"BeforePost", "AfterPost"}, "N", 1},
      {"Delete in the middle", [&] { ds->Next(); ds->Delete(); }, {"BeforeScroll", "AfterScroll", "BeforeDelete",
       "BeforeScroll", "AfterDelete", "AfterScroll"}, "B2", 2},
  };
  for (const Step& s : steps) {
    events.Seen.clear();
    s.Run();
    // The whole list is compared, so a missing, extra or swapped event fails the step.
    EXPECT_EQ(events.Seen, s.Events) << s.Name;
    EXPECT_EQ(Code(*ds), s.CodeAfter) << s.Name;
    EXPECT_EQ(ds->RecNo(), s.RecNoAfter) << s.Name;
  }
  EXPECT_EQ(RowCodes(*ds), (Strings{"N", "B2", "B3"}));
  // RowCodes ended its walk on the last row, B3, whose Qty the "Post" step changed from 3 to 5.
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 5);

  // An empty dataset: Edit appends, Delete and Post refuse.
  auto empty = Bills(0);
  empty->Edit();
  EXPECT_EQ(empty->State(), dsInsert);
  // Cancel drops the pending record, so the dataset is empty again and RecNo is 0, meaning no
  // current row.
  empty->Cancel();
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_EQ(empty->RecNo(), 0);
  EXPECT_EQ(ErrorOf([&] { empty->Delete(); }), "Cannot perform this operation on an empty dataset");
  EXPECT_EQ(ErrorOf([&] { empty->Post(); }), "Dataset not in edit or insert mode");
}

// A bookmark follows its record, not a position. B3 is marked at place 3; inserting P in front
// moves it to 4, and deleting B4 behind it changes nothing. Once B3 itself is deleted, the
// bookmark is no longer valid.
TEST(DataSetBehaviour, BookmarksSurviveChangesElsewhere) {
  auto ds = Bills(4);
  ds->MoveBy(2);
  TBookmark b3 = ds->Bookmark();
  ds->First();
  ds->Insert();
  ds->FieldByName("Code")->SetAsString("P");
  ds->Post();
  ds->Last();
  ds->Delete();
  ASSERT_TRUE(ds->BookmarkValid(b3));
  ds->GotoBookmark(b3);
  EXPECT_EQ(Code(*ds), "B3");
  EXPECT_EQ(ds->RecNo(), 4);
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(b3));
  EXPECT_EQ(RowCodes(*ds), (Strings{"P", "B1", "B2"}));
}

TEST(DataSetBehaviour, FieldTextsAndConversions) {
  auto ds = Bills();
  // These casts are unchecked and rely on Bills defining Total as ftFloat and Day as ftDate;
  // changing those types there means changing the casts here.
  auto* total = static_cast<TFloatField*>(ds->FieldByName("Total"));
  auto* day = static_cast<TDateTimeField*>(ds->FieldByName("Day"));
  total->SetDisplayFormat("0.00");
  day->SetDisplayFormat("yyyy-mm-dd");
  EXPECT_EQ(total->DisplayText(), "10.50");
  EXPECT_EQ(total->Text(), "10.50");  // without EditFormat the display format serves
  // The first decimal is required and the next two are optional, so 10.5 stays "10.5" where "0.00"
  // pads it to "10.50".
  total->SetEditFormat("0.0##");
  EXPECT_EQ(total->Text(), "10.5");
  EXPECT_EQ(total->AsString(), "10.5");
  EXPECT_EQ(day->DisplayText(), "2024-03-01");

  // Writing a field needs edit mode; outside it, the state would be refused before the text was
  // judged.
  ds->Edit();
  struct Bad {
    const char* Field;
    const char* Text;
    const char* Error;
  } bad[] = {
      {"Qty", "abc", "'abc' is not a valid integer value for field 'Qty'"},
      {"Qty", "1.5", "'1.5' is not a valid integer value for field 'Qty'"},
      {"Total", "abc", "'abc' is not a valid floating point value for field 'Total'"},
      {"gx", "maybe", "'maybe' is not a valid boolean value for field 'gx'"},
  };
  // Both ways of setting a text must fail with the same message. A refused text does not end the
  // edit, so one Edit serves the whole loop.
  for (const Bad& b : bad) {
    EXPECT_EQ(ErrorOf([&] { ds->FieldByName(b.Field)->SetText(b.Text); }), b.Error) << b.Field << b.Text;
    EXPECT_EQ(ErrorOf([&] { ds->FieldByName(b.Field)->SetAsString(b.Text); }), b.Error) << b.Field << b.Text;
  }
  EXPECT_EQ(ErrorOf([&] { ds->FieldByName("Qty")->SetAsBoolean(true); }), "Cannot access field 'Qty' as type Boolean");
  // A shortened text will do: "t" is stored as true and reads back as "True".
  ds->FieldByName("gx")->SetText("t");
  ds->FieldByName("Qty")->SetText("12");
  ds->FieldByName("Total")->SetText("3.5");
  ds->Post();
  EXPECT_TRUE(ds->FieldByName("gx")->AsBoolean());
  EXPECT_EQ(ds->FieldByName("gx")->AsString(), "True");
  EXPECT_EQ(ds->FieldByName("Qty")->AsFloat(), 12.0);
  EXPECT_EQ(ds->FieldByName("Total")->AsInteger(), 4);  // rounds half to even
  EXPECT_EQ(ds->FieldByName("Qty")->AsVariant().AsInteger(), 12);
  EXPECT_EQ(total->DisplayText(), "3.50");
}

TEST(DataSetBehaviour, LocateLookupAndFilteredCount) {
  auto ds = Bills(3);
  using enum TLocateOption;
  struct Case {
    const char* Key;
    TLocateOptions Options;
    const char* Found;  // nullptr: not found, the cursor stays
  } cases[] = {
      {"B2", {}, "B2"},
      {"b2", {}, nullptr},
      {"b2", {loCaseInsensitive}, "B2"},
      {"b", {loCaseInsensitive}, nullptr},
      {"b", {loCaseInsensitive, loPartialKey}, "B1"},
      {"B3", {loPartialKey}, "B3"},
      {"B", {loPartialKey}, "B1"},
      {"B33", {loPartialKey}, nullptr},
  };
  for (const Case& c : cases) {
    // Each search starts with the cursor on the last row, so finding B1 or B2 shows that rows
    // before the cursor are searched too, and a miss must leave it on B3.
    ds->Last();
    EXPECT_EQ(ds->Locate("Code", c.Key, c.Options), c.Found != nullptr) << c.Key;
    EXPECT_EQ(Code(*ds), c.Found ? c.Found : "B3") << c.Key;
  }
  // Lookup hands back the Qty of the matching row, or Null when no row matches.
  EXPECT_EQ(ds->Lookup("Code", "B2", "Qty").AsInteger(), 2);
  EXPECT_TRUE(ds->Lookup("Code", "zz", "Qty").IsNull());
  ds->SetFilter("Qty >= 2");
  // Qty runs from 1 to 3, so the filter leaves B2 and B3 and the count is 2. Turning it off brings
  // B1 back, as rows are hidden and not removed.
  ds->SetFiltered(true);
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_FALSE(ds->Locate("Code", "B1", {}));  // hidden by the filter
  EXPECT_TRUE(ds->Lookup("Code", "B1", "Qty").IsNull());
  ds->SetFiltered(false);
  EXPECT_EQ(ds->RecordCount(), 3);
}

// ClearFields empties the whole record without regard to a field's read-only flag, unlike Clear on
// the field itself, but it still needs the dataset to be in edit or insert mode.
TEST(DataSetBehaviour, ClearFieldsEmptiesTheRecordReadOnlyFieldsToo) {
  auto ds = Bills();
  ds->FieldByName("Total")->SetReadOnly(true);
  ds->Next();
  EXPECT_EQ(ErrorOf([&] { ds->ClearFields(); }), "Dataset not in edit or insert mode");
  ds->Edit();
  ds->ClearFields();
  for (const char* name : {"Code", "Total", "Qty", "gx", "Day"}) EXPECT_TRUE(ds->FieldByName(name)->IsNull()) << name;
  EXPECT_EQ(ds->State(), dsEdit);
  // Code was emptied with the rest and is required, so it needs a value again before Post is
  // accepted.
  ds->FieldByName("Code")->SetAsString("C");
  ds->Post();
  EXPECT_EQ(Code(*ds), "C");
  EXPECT_TRUE(ds->FieldByName("Total")->IsNull());
  EXPECT_TRUE(ds->FieldByName("Qty")->IsNull());
  EXPECT_EQ(ds->RecNo(), 2);
}

// A nested-dataset field: no bytes of its own, reads as Null, shows its
// type, and forgets a nested dataset that is freed.
TEST(DataSetField, HoldsItsNestedDataSetUntilItGoes) {
  TOwned<TDataSetField> field(Create<TDataSetField>(nullptr));
  EXPECT_EQ(field->DataType(), TFieldType::ftDataSet);
  EXPECT_EQ(field->DataSize(), 0);
  EXPECT_TRUE(field->AsVariant().IsNull());
  EXPECT_EQ(field->DisplayText(), "(DataSet)");
  // Created without an owner and held by a plain pointer, so the test has to free it itself.
  auto* nested = Create<TClientDataSet>(nullptr);
  field->SetNestedDataSet(nested);
  EXPECT_EQ(field->NestedDataSet(), nested);
  // Freeing the nested dataset must reset the field's pointer; otherwise the field would go on
  // handing out an object that no longer exists.
  nested->Free();
  EXPECT_EQ(field->NestedDataSet(), nullptr);
}
