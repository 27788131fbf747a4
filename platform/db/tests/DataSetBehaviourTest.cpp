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
  ds->CreateDataSet();
  for (int i = 1; i <= rows; ++i)
    ds->AppendRecord({Variant("B" + IntToStr(i)), Variant(i * 10.5), Variant(int32_t(i)), Variant(false),
                      Variant::FromDate(EncodeDate(2024, 3, uint16_t(i)))});
  ds->First();
  return ds;
}

String Code(TDataSet& ds) { return ds.FieldByName("Code")->AsString(); }

std::vector<String> Codes(TDataSet& ds) {
  std::vector<String> r;
  for (ds.First(); !ds.Eof(); ds.Next()) r.push_back(Code(ds));
  return r;
}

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
    ds->FieldByName("Qty")->SetAsInteger(7);
    EXPECT_EQ(ErrorOf([&] { ds->Post(); }), "Field 'Code' must have a value") << c.Name;
    // Nothing is lost: still editing, the typed value still there.
    EXPECT_EQ(ds->State(), c.Editing) << c.Name;
    EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 7) << c.Name;
    ds->FieldByName("Code")->SetAsString("N1");
    ds->Post();
    EXPECT_EQ(ds->State(), dsBrowse) << c.Name;
    EXPECT_EQ(Code(*ds), "N1") << c.Name;
    EXPECT_EQ(ds->RecordCount(), c.Editing == dsInsert ? 4 : 3) << c.Name;
  }
  // The definition's flag reaches the field; other fields stay optional.
  auto ds = Bills();
  EXPECT_TRUE(ds->FieldByName("Code")->Required());
  EXPECT_FALSE(ds->FieldByName("Total")->Required());
  EXPECT_EQ(Codes(*ds), (Strings{"B1", "B2", "B3"}));
}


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
  ds->Delete();
  EXPECT_EQ(Codes(*ds), (Strings{"B1", "B3"}));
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
    std::vector<Variant> values{Variant("N"), Variant(1.5)};
    if (c.Append)
      ds->AppendRecord(values);
    else
      ds->InsertRecord(values);
    // The cursor stands on the new record.
    EXPECT_EQ(Code(*ds), "N") << c.Rows << c.Before << c.Append;
    EXPECT_EQ(ds->RecNo(), c.RecNo) << c.Rows << c.Before << c.Append;
    EXPECT_EQ(ds->FieldByName("Total")->AsFloat(), 1.5);
    EXPECT_EQ(Codes(*ds), c.Codes) << c.Rows << c.Before << c.Append;
  }
}
