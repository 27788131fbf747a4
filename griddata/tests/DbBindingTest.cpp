// The dataset binding: a controller following a dataset through a data
// source (load, position, smart refresh, edits, filters passed on).
#include <gtest/gtest.h>

#include <limits>

#include "griddata/tests/ControllerTestUtil.h"
#include "griddata/tests/DbControllerTestUtil.h"
#include "griddata/tests/MemTestUtil.h"
#include "foundation/uvqVariant.h"
#include "griddata/uvqDbGridsHelper.h"
#include "platform/classes/Classes.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Finally.h"

using enum TFieldType;

namespace {

// A second link on the data source, standing for the grid's rows: it
// gives the dataset a window of ten buffers.
class TWindowLink : public TDataLink {
 public:
  TWindowLink() { SetBufferCount(10); }
};

// Counts the dataset's scroll events and the changes the controller hands on.
class TEventLog : public TObject {
 public:
  void AfterScroll(TDataSet*) { ++AfterScrolls; }
  void BeforeScroll(TDataSet*) { ++BeforeScrolls; }
  void DatasetChanged(TObject*, TvqDatasetChange* AChange) {
    if (dynamic_cast<TvqLayoutChange*>(AChange)) ++Layouts;
    else if (dynamic_cast<TvqTotalDataChange*>(AChange)) ++Totals;
  }
  Integer AfterScrolls = 0, BeforeScrolls = 0, Layouts = 0, Totals = 0;
};

// A dataset bound to a controller through a data source. Columns are the
// dataset's fields named in Bind.
struct Binding {
  TOwned<TDataSet> DS;
  TOwned<TDataSource> Src{MakeOwned<TDataSource>(nullptr)};
  TOwned<TTestDbController> C{Create<TTestDbController>(nullptr)};
  std::vector<TOwned<TTestColumn>> Columns;
  TWindowLink Window;
  TEventLog Log;

  explicit Binding(TOwned<TDataSet> ADataSet) : DS(std::move(ADataSet)) {
    Src->SetDataSet(DS.get());
    Window.SetDataSource(Src.get());
    C->OnDatasetChangedEvent = TvqDatasetChangedEvent(&Log, &TEventLog::DatasetChanged);
  }
  ~Binding() {
    Window.SetDataSource(nullptr);
    C->SetDataSource(nullptr);
  }
  TvqCustomDataField* AddField(const String& AName) {
    Columns.push_back(MakeOwned<TTestColumn>());
    TvqCustomDataField* f = C->AddColumn(Columns.back().get());
    f->SetFieldName(AName);
    return f;
  }
  void Bind(std::initializer_list<String> ANames) {
    for (const String& n : ANames) AddField(n);
    C->SetDataSource(Src.get());
  }
  TgaDbGridDataProvider* P() const { return C->GetProvider(); }
  // The column's values in row order, as texts.
  std::vector<String> Rows(Integer AItemIndex = 0) const {
    std::vector<String> r;
    for (Integer i = 0; i < C->GetRowCount(); ++i)
      r.push_back(VarToStr(C->GetValue(C->GetRowInfo(i).RecordIndex, AItemIndex)));
    return r;
  }
  String Focused(Integer AItemIndex = 0) const {
    Integer r = C->GetFocusedRecordIndex();
    return r < 0 ? String("<none>") : VarToStr(C->GetValue(r, AItemIndex));
  }
  String Current(const String& AField = "ID") const { return DS->FieldByName(AField)->AsString(); }
};

// IDs 1..ACount with names "n1".. and amounts ID * 10.
TOwned<TDataSet> MemRows(Integer ACount) {
  TOwned<TvqMemDataset> ds = MakeMem();
  for (Integer i = 1; i <= ACount; ++i) AddRow(*ds, {i, "n" + std::to_string(i), i * 10});
  ds->First();
  return TOwned<TDataSet>(ds.release());
}

// Counts the filter texts it is handed.
class TCountingClientDataSet : public TClientDataSet {
 public:
  using TClientDataSet::TClientDataSet;
  void SetFilterText(const String& v) override {
    ++FilterSets;
    TClientDataSet::SetFilterText(v);
  }
  Integer FilterSets = 0;
};

TOwned<TDataSet> ClientRows(Integer ACount) {
  auto ds = MakeOwned<TCountingClientDataSet>(nullptr);
  ds->FieldDefs().Add("ID", ftInteger);
  ds->FieldDefs().Add("Name", ftString, 20);
  ds->FieldDefs().Add("Amount", ftFloat);
  ds->CreateDataSet();
  for (Integer i = 1; i <= ACount; ++i) AddRow(*ds, {i, "n" + std::to_string(i), i * 10});
  ds->First();
  return TOwned<TDataSet>(ds.release());
}

Strings Range(Integer AFrom, Integer ATo) {
  Strings r;
  for (Integer i = AFrom; i <= ATo; ++i) r.push_back(std::to_string(i));
  return r;
}

}  // namespace

TEST(DbBinding, OpenLoadsInDatasetOrderAndTheFocusFollowsTheDataset) {
  Binding b(MemRows(5));
  b.DS->MoveBy(2);
  b.Bind({"ID", "Name"});
  EXPECT_TRUE(b.C->Active());
  EXPECT_EQ(b.Rows(0), Range(1, 5));
  EXPECT_EQ(b.Rows(1), (Strings{"n1", "n2", "n3", "n4", "n5"}));
  EXPECT_EQ(b.Focused(), "3");
  EXPECT_EQ(b.Current(), "3");

  b.DS->Next();
  EXPECT_EQ(b.Focused(), "4");
  b.DS->MoveBy(-3);
  EXPECT_EQ(b.Focused(), "1");
  b.DS->Last();
  EXPECT_EQ(b.Focused(), "5");

  // Focusing a row in the controller moves the dataset.
  b.C->ChangeFocusedRowIndex(1);
  EXPECT_EQ(b.Current(), "2");
  EXPECT_EQ(b.Focused(), "2");
}

// Positions the dataset (thirty records, a window of ten) on a record shown
// at a window row, then reloads the storage.
struct ReloadCase {
  Integer RecordIndex, WindowRow;
};

class DbBindingReload : public testing::TestWithParam<ReloadCase> {};

TEST_P(DbBindingReload, KeepsTheRecordAtItsWindowRowWithoutScrollEvents) {
  const ReloadCase k = GetParam();
  Binding b(MemRows(30));
  b.Bind({"ID"});
  b.DS->First();
  b.DS->MoveBy(k.RecordIndex + 9 - k.WindowRow);
  b.DS->MoveBy(-(9 - k.WindowRow));
  ASSERT_EQ(b.DS->ActiveRecord(), k.WindowRow);
  String id = std::to_string(k.RecordIndex + 1);
  ASSERT_EQ(b.Current(), id);
  bool bof = b.DS->Bof(), eof = b.DS->Eof();

  b.DS->AfterScroll = TDataSetNotifyEvent(&b.Log, &TEventLog::AfterScroll);
  b.DS->BeforeScroll = TDataSetNotifyEvent(&b.Log, &TEventLog::BeforeScroll);
  Integer loads = b.C->Loads();
  b.P()->DataChanged(TvqDataChange::dcTotal, -1, -1);
  EXPECT_EQ(b.C->Loads(), loads + 1);
  EXPECT_EQ(b.Log.AfterScrolls, 0);
  EXPECT_EQ(b.Log.BeforeScrolls, 0);
  EXPECT_EQ(b.Current(), id);
  EXPECT_EQ(b.DS->ActiveRecord(), k.WindowRow);
  EXPECT_EQ(b.DS->Bof(), bof);
  EXPECT_EQ(b.DS->Eof(), eof);
  EXPECT_EQ(b.Focused(), id);

  // The handlers are back.
  b.DS->MoveBy(k.RecordIndex == 0 ? 1 : -1);
  EXPECT_EQ(b.Log.AfterScrolls, 1);
  EXPECT_EQ(b.Log.BeforeScrolls, 1);
}

INSTANTIATE_TEST_SUITE_P(Positions, DbBindingReload,
                         testing::Values(ReloadCase{14, 3}, ReloadCase{0, 0}, ReloadCase{29, 9}, ReloadCase{20, 8}));

TEST(DbBinding, AnEmptyDatasetLoadsAndKeepsItsScrollHandlers) {
  Binding b(MemRows(0));
  b.DS->AfterScroll = TDataSetNotifyEvent(&b.Log, &TEventLog::AfterScroll);
  b.DS->BeforeScroll = TDataSetNotifyEvent(&b.Log, &TEventLog::BeforeScroll);
  b.Bind({"ID"});
  EXPECT_EQ(b.C->GetRowCount(), 0);
  EXPECT_TRUE(b.DS->AfterScroll.Assigned());
  EXPECT_TRUE(b.DS->BeforeScroll.Assigned());
}

TEST(DbBinding, RestoringThePositionStaysOnTheSavedRecordWhenTheEndMoved) {
  // Record 20 shown at row 3; the last eight records go while the
  // position is saved, so the way to row 3 stops short at the new end.
  Binding b(MemRows(30));
  b.Bind({"ID"});
  b.DS->First();
  b.DS->MoveBy(19 + 6);
  b.DS->MoveBy(-6);
  ASSERT_EQ(b.DS->ActiveRecord(), 3);
  b.DS->DisableControls();
  b.P()->SavePos();
  b.DS->Last();
  for (Integer i = 0; i < 8; ++i) b.DS->Delete();
  b.P()->RestorePos();
  EXPECT_EQ(b.Current(), "20");
  b.DS->EnableControls();
  EXPECT_EQ(b.Rows(), Range(1, 22));
  EXPECT_EQ(b.Focused(), "20");
}

TEST(DbBinding, AnInvalidBookmarkLeavesThePositionAndPutsTheHandlersBack) {
  Binding b(MemRows(5));
  b.Bind({"ID"});
  b.DS->MoveBy(2);
  b.DS->AfterScroll = TDataSetNotifyEvent(&b.Log, &TEventLog::AfterScroll);
  b.DS->DisableControls();
  b.P()->SavePos();
  EXPECT_FALSE(b.DS->AfterScroll.Assigned());
  b.DS->Delete();  // the saved record
  String after = b.Current();
  EXPECT_NO_THROW(b.P()->RestorePos());
  EXPECT_EQ(b.Current(), after);
  EXPECT_TRUE(b.DS->AfterScroll.Assigned());
  b.DS->EnableControls();
  EXPECT_EQ(b.Rows(), (Strings{"1", "2", "4", "5"}));
}

TEST(DbBinding, AClientDatasetIsPositionedByRecordNumber) {
  Binding b(ClientRows(6));
  b.Bind({"ID"});
  EXPECT_TRUE(b.P()->GetUseRecnoChangeFocuse());
  b.C->ChangeFocusedRowIndex(4);
  EXPECT_EQ(b.Current(), "5");
  EXPECT_EQ(b.DS->RecNo(), 5);
  b.C->ChangeFocusedRowIndex(1);
  EXPECT_EQ(b.Current(), "2");
  EXPECT_EQ(b.Focused(), "2");
  b.DS->Next();
  EXPECT_EQ(b.Focused(), "3");

  Binding m(MemRows(3));
  m.Bind({"ID"});
  EXPECT_FALSE(m.P()->GetUseRecnoChangeFocuse());
}

// ---- editing through the controller -------------------------------------------------------------

TEST(DbBinding, EditPostAndCancelGoThroughTheDataset) {
  Binding b(MemRows(3));
  b.Bind({"ID", "Name", "Amount"});
  b.C->ChangeFocusedRowIndex(1);
  EXPECT_TRUE(b.C->SetEditValue(1, Variant("renamed"), TvqDataEditValueSource::evsText));
  EXPECT_EQ(b.DS->State(), TDataSetState::dsEdit);
  EXPECT_TRUE(b.C->SetEditValue(2, Variant(12.5), TvqDataEditValueSource::evsValue));
  b.C->Post();
  EXPECT_EQ(b.DS->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(b.Current("Name"), "renamed");
  EXPECT_EQ(b.Rows(1), (Strings{"n1", "renamed", "n3"}));
  EXPECT_EQ(b.Rows(2), (Strings{"10", "12.5", "30"}));
  EXPECT_EQ(b.Focused(), "2");

  b.C->SetEditValue(1, Variant("dropped"), TvqDataEditValueSource::evsText);
  b.C->Cancel();
  EXPECT_EQ(b.DS->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(b.Current("Name"), "renamed");
  EXPECT_EQ(b.Rows(1), (Strings{"n1", "renamed", "n3"}));
}

TEST(DbBinding, InsertAppendAndDeleteGoThroughTheDataset) {
  Binding b(MemRows(3));
  b.Bind({"ID", "Name"});
  b.C->Append();
  EXPECT_EQ(b.DS->State(), TDataSetState::dsInsert);
  EXPECT_EQ(b.C->GetRowCount(), 4);  // mirrored while inserting
  b.C->SetEditValue(0, Variant(Integer(9)), TvqDataEditValueSource::evsValue);
  b.C->SetEditValue(1, Variant("nine"), TvqDataEditValueSource::evsText);
  b.C->Post();
  EXPECT_EQ(Column(*b.DS, "ID"), (Strings{"1", "2", "3", "9"}));
  EXPECT_EQ(b.Rows(), (Strings{"1", "2", "3", "9"}));
  EXPECT_EQ(b.Rows(1), (Strings{"n1", "n2", "n3", "nine"}));

  b.C->ChangeFocusedRowIndex(1);
  b.C->Insert();
  EXPECT_EQ(b.DS->State(), TDataSetState::dsInsert);
  EXPECT_EQ(b.C->GetRowCount(), 5);
  b.C->SetEditValue(0, Variant(Integer(7)), TvqDataEditValueSource::evsValue);
  b.C->Post();
  EXPECT_EQ(Column(*b.DS, "ID"), (Strings{"1", "7", "2", "3", "9"}));
  EXPECT_EQ(b.Rows(), (Strings{"1", "7", "2", "3", "9"}));

  b.C->ChangeFocusedRowIndex(2);
  b.C->DeleteFocused();
  EXPECT_EQ(Column(*b.DS, "ID"), (Strings{"1", "7", "3", "9"}));
  EXPECT_EQ(b.Rows(), (Strings{"1", "7", "3", "9"}));
  EXPECT_FALSE(b.DS->ControlsDisabled());
}

TEST(DbBinding, AnInsertStartedInTheDatasetIsMirrored) {
  Binding b(MemRows(3));
  b.Bind({"ID"});
  b.DS->Append();
  EXPECT_EQ(b.C->GetRowCount(), 4);
  EXPECT_TRUE(b.C->Provider()->IsInserting());
  b.DS->FieldByName("ID")->SetAsInteger(8);
  b.DS->Post();
  EXPECT_EQ(b.Rows(), (Strings{"1", "2", "3", "8"}));
  b.DS->Insert();
  EXPECT_EQ(b.C->GetRowCount(), 5);
  b.DS->Cancel();
  EXPECT_EQ(b.Rows(), (Strings{"1", "2", "3", "8"}));
}

TEST(DbBinding, TypingTheKeyOfALookupColumnSetsTheDatasetsKeyField) {
  auto names = MakeMem();
  AddRow(*names, {1, "one", 0});
  AddRow(*names, {2, "two", 0});
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  auto* key = Create<TIntegerField>(ds.get());
  key->SetFieldName("Key");
  key->SetDataSet(ds.get());
  auto* name = Create<TStringField>(ds.get());
  name->SetFieldName("KeyName");
  name->SetFieldKind(TFieldKind::fkLookup);
  name->SetLookupDataSet(names.get());
  name->SetKeyFields("Key");
  name->SetLookupKeyFields("ID");
  name->SetLookupResultField("Name");
  name->SetDataSet(ds.get());
  ds->Open();
  AddRow(*ds, {1});
  ds->First();
  Binding b(TOwned<TDataSet>(ds.release()));
  b.Bind({"Key", "KeyName"});
  EXPECT_EQ(b.Rows(1), (Strings{"one"}));
  EXPECT_TRUE(b.C->SetEditValue(1, Variant(Integer(2)), TvqDataEditValueSource::evsKey));
  EXPECT_EQ(b.Current("Key"), "2");
  b.C->Post();
  EXPECT_EQ(b.Rows(0), (Strings{"2"}));
  EXPECT_EQ(b.Rows(1), (Strings{"two"}));
}

// ---- smart refresh and reloads -------------------------------------------------------------------

TEST(DbBinding, APostedEditReReadsOneRecordAndANewRecordReloadsWithoutAKeyField) {
  for (bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "key field" : "no key field");
    Binding b(MemRows(4));
    if (keyed) b.C->ChangeKeyFieldName("ID");
    b.Bind({"ID", "Name"});
    if (keyed) {
      ASSERT_TRUE(VarEquals(b.C->GetRecordId(3), Variant(Integer(4))));
    }
    b.DS->First();
    b.DS->MoveBy(2);
    Integer loads = b.C->Loads();
    b.DS->Edit();
    b.DS->FieldByName("Name")->SetAsString("third");
    b.DS->Post();
    EXPECT_EQ(b.C->Loads(), loads);
    EXPECT_EQ(b.Rows(1), (Strings{"n1", "n2", "third", "n4"}));
    EXPECT_EQ(b.Focused(), "3");

    // A new record posted in the dataset takes its key into the storage.
    b.DS->Append();
    b.DS->FieldByName("ID")->SetAsInteger(5);
    b.DS->FieldByName("Name")->SetAsString("fifth");
    b.DS->Post();
    EXPECT_EQ(b.Rows(0), Range(1, 5));
    EXPECT_EQ(b.Rows(1), (Strings{"n1", "n2", "third", "n4", "fifth"}));
    EXPECT_EQ(b.Focused(), "5");
    EXPECT_EQ(b.C->Loads(), keyed ? loads : loads + 1);

    // Scrolling with a key field finds the record by its key.
    b.DS->First();
    EXPECT_EQ(b.Focused(), "1");
  }
}

// An edit the dataset cancels leaves the storage as the dataset holds the
// record again, whatever was typed meanwhile: the key too, with or
// without a key field, over either kind of dataset.
TEST(DbBinding, ACancelledEditRestoresTheRecordWhateverItsKeyBecame) {
  for (bool client : {false, true})
    for (bool keyed : {false, true})
      for (bool keyTyped : {false, true}) {
        SCOPED_TRACE(std::string(client ? "client" : "in-memory") + (keyed ? ", key field" : ", no key field") +
                     (keyTyped ? ", key typed" : ", text only"));
        Binding b(client ? ClientRows(4) : MemRows(4));
        if (keyed) b.C->ChangeKeyFieldName("ID");
        b.Bind({"ID", "Name"});
        b.DS->First();
        b.DS->MoveBy(2);
        b.DS->Edit();
        if (keyTyped) b.DS->FieldByName("ID")->SetAsInteger(999999);
        b.DS->FieldByName("Name")->SetAsString("typed");
        b.DS->Cancel();
        EXPECT_EQ(b.Rows(0), Range(1, 4));
        EXPECT_EQ(b.Rows(1), (Strings{"n1", "n2", "n3", "n4"}));
        EXPECT_EQ(b.Focused(), "3");
        if (keyed) {
          EXPECT_TRUE(VarEquals(b.C->GetRecordId(2), Variant(Integer(3))));
          EXPECT_EQ(b.C->FindRecordIndexByKey(Variant(Integer(3))), 2);
          EXPECT_EQ(b.C->FindRecordIndexByKey(Variant(Integer(999999))), -1);
        }
        // The record edits and posts as before.
        b.DS->Edit();
        b.DS->FieldByName("Name")->SetAsString("third");
        b.DS->Post();
        EXPECT_EQ(b.Rows(1), (Strings{"n1", "n2", "third", "n4"}));
      }
}

TEST(DbBinding, AKeyFieldSetOnOpenDataIsLoadedAtTheDeferredPass) {
  Binding b(MemRows(4));
  b.Bind({"Name"});
  b.DS->MoveBy(2);
  b.C->ChangeKeyFieldName("ID");
  ProcessPostedMessages();
  EXPECT_TRUE(VarEquals(b.C->GetRecordId(3), Variant(Integer(4))));
  EXPECT_EQ(b.Focused(), "n3");
  EXPECT_EQ(b.Current(), "3");
  Integer loads = b.C->Loads();
  b.DS->Edit();
  b.DS->FieldByName("Name")->SetAsString("third");
  b.DS->Post();
  EXPECT_EQ(b.C->Loads(), loads);  // re-read by its key
  EXPECT_EQ(b.Rows(), (Strings{"n1", "n2", "third", "n4"}));
}

TEST(DbBinding, ALayoutChangeWhileInsertingWaitsAndRunsOnce) {
  Binding b(MemRows(3));
  b.Bind({"ID", "Name"});
  b.C->Append();
  b.DS->FieldByName("Name")->SetDisplayLabel("Label");  // a layout change
  b.DS->DisableControls();
  b.DS->EnableControls();  // controls back: a layout change is owed
  EXPECT_EQ(b.Log.Layouts, 0);
  EXPECT_EQ(b.DS->State(), TDataSetState::dsInsert);
  b.C->SetEditValue(0, Variant(Integer(4)), TvqDataEditValueSource::evsValue);
  b.C->Post();
  EXPECT_EQ(b.Log.Layouts, 1);
  EXPECT_EQ(b.Rows(), Range(1, 4));
  b.DS->First();
  b.DS->Next();
  EXPECT_EQ(b.Log.Layouts, 1);
  EXPECT_EQ(b.Focused(), "2");
}

TEST(DbBinding, AReloadPostsAModifiedEditAndCancelsAnUnmodifiedOne) {
  Binding b(MemRows(3));
  b.Bind({"ID", "Name"});
  b.DS->MoveBy(1);
  b.DS->Edit();
  b.DS->FieldByName("Name")->SetAsString("kept");
  b.P()->DataChanged(TvqDataChange::dcTotal, -1, -1);
  EXPECT_EQ(b.DS->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Column(*b.DS, "Name"), (Strings{"n1", "kept", "n3"}));
  EXPECT_EQ(b.Rows(1), (Strings{"n1", "kept", "n3"}));

  b.DS->First();
  b.DS->Edit();
  b.P()->DataChanged(TvqDataChange::dcTotal, -1, -1);
  EXPECT_EQ(b.DS->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(b.Rows(1), (Strings{"n1", "kept", "n3"}));
}

class TRefusingPost : public TObject {
 public:
  void BeforePost(TDataSet*) {
    ++Calls;
    throw EDatabaseError("refused");
  }
  Integer Calls = 0;
};

TEST(DbBinding, AReloadWhosePostFailsKeepsTheEditAndTheStorage) {
  Binding b(MemRows(3));
  b.Bind({"ID", "Name"});
  TRefusingPost refuse;
  b.DS->BeforePost = TDataSetNotifyEvent(&refuse, &TRefusingPost::BeforePost);
  b.DS->Edit();
  b.DS->FieldByName("Name")->SetAsString("pending");
  Integer loads = b.C->Loads();
  EXPECT_THROW(b.P()->DataChanged(TvqDataChange::dcTotal, -1, -1), EDatabaseError);
  EXPECT_EQ(b.C->Loads(), loads);
  EXPECT_EQ(b.DS->State(), TDataSetState::dsEdit);
  EXPECT_EQ(b.Current("Name"), "pending");
  EXPECT_FALSE(b.DS->ControlsDisabled());
  EXPECT_EQ(b.C->GetRecordCount(), 3);
  EXPECT_EQ(b.Rows(1), (Strings{"pending", "n2", "n3"}));  // the storage shows the edit
  b.DS->BeforePost = nullptr;
  b.DS->Post();
  EXPECT_EQ(b.Rows(1), (Strings{"pending", "n2", "n3"}));
}

TEST(DbBinding, ClosingEmptiesTheStorageAndUnbindsDefaultFields) {
  // The client dataset makes its fields when it opens (default fields);
  // the in-memory one keeps the fields it was created with.
  for (bool client : {true, false}) {
    SCOPED_TRACE(client ? "default fields" : "persistent fields");
    Binding b(client ? ClientRows(3) : MemRows(3));
    b.Bind({"ID", "Name"});
    auto* f = dynamic_cast<TvqDbDataField*>(b.C->Fields()->Items(1));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Field(), b.DS->FieldByName("Name"));
    Variant data = client ? static_cast<TClientDataSet*>(b.DS.get())->Data() : Variant();
    b.DS->Close();
    EXPECT_FALSE(b.C->Active());
    EXPECT_EQ(b.C->GetRowCount(), 0);
    EXPECT_EQ(b.C->GetRecordCount(), 0);
    EXPECT_EQ(f->Field() == nullptr, client);
    EXPECT_EQ(f->IsValueDefInternal(), client);
    // Reopened (the in-memory dataset opens empty), the fields bind again.
    if (client) static_cast<TClientDataSet*>(b.DS.get())->SetData(data);
    else b.DS->Open();
    if (!client) AddRow(*b.DS, {7, "seven", 0});
    EXPECT_EQ(b.Rows(1), (client ? Strings{"n1", "n2", "n3"} : Strings{"seven"}));
    EXPECT_EQ(f->Field(), b.DS->FieldByName("Name"));
  }
}

// ---- filters -------------------------------------------------------------------------------------

namespace {
void FilterIdAbove(TvqDbDataController* c, Integer AValue) {
  TvqDataFilterCriteria* f = c->Filter();
  f->BeginUpdate();
  f->Clear();
  f->AddItem(nullptr, c->Fields()->Items(0), TvqFilterOperatorKind::foGreater, Variant(AValue), "");
  f->SetActive(true);
  f->EndUpdate();
}
}  // namespace

TEST(DbBinding, AutoDataSetFilterFiltersAClientDatasetOnlyWhenSomethingChanged) {
  Binding b(ClientRows(5));
  auto* cds = static_cast<TCountingClientDataSet*>(b.DS.get());
  b.Bind({"ID"});
  auto* criteria = static_cast<TvqDBDataFilterCriteria*>(b.C->Filter());
  criteria->SetAutoDataSetFilter(true);
  EXPECT_TRUE(criteria->IsAutoDataSetFilter());
  FilterIdAbove(b.C.get(), 3);
  EXPECT_TRUE(cds->Filtered());
  EXPECT_EQ(cds->Filter(), criteria->GetFilterText());
  EXPECT_EQ(b.C->GetRecordCount(), 2);  // the dataset filtered
  EXPECT_EQ(b.Rows(), (Strings{"4", "5"}));
  EXPECT_FALSE(criteria->IsFiltering());

  Integer sets = cds->FilterSets;
  FilterIdAbove(b.C.get(), 3);
  EXPECT_EQ(cds->FilterSets, sets);
  FilterIdAbove(b.C.get(), 1);
  EXPECT_EQ(cds->FilterSets, sets + 1);
  EXPECT_EQ(b.Rows(), (Strings{"2", "3", "4", "5"}));

  criteria->SetActive(false);
  EXPECT_FALSE(cds->Filtered());
  EXPECT_EQ(b.Rows(), Range(1, 5));
}

// LIKE over a null value: the pattern is never matched and NOT LIKE is
// its negation, as "<>" is of "=" for a null; with fcoIgnoreNull a null
// matches neither. The condition may come from a ".flt" file on any field.
TEST(DbBinding, ControllerLikeOverANullMatchesNothingAndNotLikeIsItsNegation) {
  // A null date stays null for the filter (a null text reads empty, a
  // null number 0).
  auto mem = MakeMem({{"ID", ftInteger}, {"Day", ftDate}});
  AddRow(*mem, {1, Variant::FromDate(EncodeDate(2024, 1, 5))});
  AddRow(*mem, {2, Variant::Null()});
  AddRow(*mem, {3, Variant::FromDate(EncodeDate(2024, 2, 7))});
  mem->First();
  Binding b(TOwned<TDataSet>(mem.release()));
  b.Bind({"ID", "Day"});
  struct Case {
    TvqFilterOperatorKind Kind;
    bool IgnoreNull;
    Strings Ids;
  } cases[] = {
      {TvqFilterOperatorKind::foLike, false, {"1"}},
      {TvqFilterOperatorKind::foNotLike, false, {"2", "3"}},
      {TvqFilterOperatorKind::foLike, true, {"1"}},
      {TvqFilterOperatorKind::foNotLike, true, {"3"}},
  };
  for (bool softNull : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(Integer(c.Kind)) + (c.IgnoreNull ? " ignoring null" : "") + (softNull ? " soft" : ""));
      TvqDataFilterCriteria* f = b.C->Filter();
      f->BeginUpdate();
      f->Clear();
      TvqFilterCriteriaOptions options;
      if (softNull) options.Include(TvqFilterCriteriaOption::fcoSoftNull);
      if (c.IgnoreNull) options.Include(TvqFilterCriteriaOption::fcoIgnoreNull);
      f->SetOptions(options);
      f->AddItem(nullptr, b.C->Fields()->Items(1), c.Kind, Variant(String("%-01-%")), "");
      f->SetActive(true);
      EXPECT_NO_THROW(f->EndUpdate());
      EXPECT_EQ(b.Rows(), c.Ids);
    }
}

// Floats whose text has an exponent, and the infinities, go to the client
// dataset as FloatToStr writes them, and it filters by them.
TEST(DbBinding, AutoDataSetFilterHandsOverFloatsOfEveryForm) {
  Binding b(ClientRows(4));  // Amount 10, 20, 30, 40
  b.Bind({"ID", "Name", "Amount"});
  auto* criteria = static_cast<TvqDBDataFilterCriteria*>(b.C->Filter());
  criteria->SetAutoDataSetFilter(true);
  struct Case {
    double Value;
    TvqFilterOperatorKind Kind;
    Strings Ids;
  } cases[] = {
      {1e-5, TvqFilterOperatorKind::foGreater, {"1", "2", "3", "4"}},
      {2.5e1, TvqFilterOperatorKind::foLess, {"1", "2"}},
      {1.5e20, TvqFilterOperatorKind::foLess, {"1", "2", "3", "4"}},
      {std::numeric_limits<double>::infinity(), TvqFilterOperatorKind::foGreaterEqual, {}},
      {-std::numeric_limits<double>::infinity(), TvqFilterOperatorKind::foGreater, {"1", "2", "3", "4"}},
  };
  for (const Case& c : cases) {
    TvqDataFilterCriteria* f = b.C->Filter();
    f->BeginUpdate();
    f->Clear();
    f->AddItem(nullptr, b.C->Fields()->Items(2), c.Kind, Variant(c.Value), "");
    f->SetActive(true);
    EXPECT_NO_THROW(f->EndUpdate()) << criteria->GetFilterText();
    EXPECT_TRUE(b.DS->Filtered()) << criteria->GetFilterText();
    EXPECT_EQ(b.DS->Filter(), criteria->GetFilterText());
    EXPECT_EQ(b.Rows(), c.Ids) << criteria->GetFilterText();
  }
}

namespace {
// Counts the texts a before-change handler is handed.
class TBeforeChangeLog : public TObject {
 public:
  void BeforeChange(TObject*, TDataSet*, const String& AText) { Texts.push_back(AText); }
  void Changed(TObject*) { ++Changes; }
  Strings Texts;
  Integer Changes = 0;
};

// An open client dataset whose second field's name the filter text
// cannot carry.
TOwned<TDataSet> ClientRowsWithSpacedName(Integer ACount) {
  auto ds = MakeOwned<TClientDataSet>(nullptr);
  ds->FieldDefs().Add("ID", ftInteger);
  ds->FieldDefs().Add("Unit Price", ftFloat);
  ds->CreateDataSet();
  for (Integer i = 1; i <= ACount; ++i) AddRow(*ds, {i, i * 10});
  ds->First();
  return TOwned<TDataSet>(ds.release());
}
}  // namespace

// A condition that cannot become filter text (a blob value, a field name
// the dataset cannot read) refuses the whole change with an error naming
// the field: leaving one member out would widen an AND or narrow an OR.
// The criteria go back to the filter the dataset applies, so what the
// grid shows is what filters, and the handlers see no partial text.
TEST(DbBinding, AFilterTheDatasetCannotTakeIsRefusedWholeAndTheLastOneStays) {
  Variant blob = VarArrayCreate(0, 3, varByte);
  for (Integer i = 0; i <= 3; ++i) blob.ArrayPut(i, Variant(Integer(0x41 + i)));
  struct Case {
    const char* What;
    bool SpacedName;
    TvqFilterBoolOperatorKind Kind;
    const char* Named;  // what the error names
  } cases[] = {
      {"blob value in an OR", false, TvqFilterBoolOperatorKind::fboOr, "Name"},
      {"blob value in an AND", false, TvqFilterBoolOperatorKind::fboAnd, "Name"},
      {"unreadable field name in an OR", true, TvqFilterBoolOperatorKind::fboOr, "Unit Price"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Binding b(c.SpacedName ? ClientRowsWithSpacedName(5) : ClientRows(5));
    b.Bind({"ID", c.SpacedName ? "Unit Price" : "Name"});
    auto* criteria = static_cast<TvqDBDataFilterCriteria*>(b.C->Filter());
    TBeforeChangeLog log;
    criteria->SetAutoDataSetFilter(true);
    FilterIdAbove(b.C.get(), 3);
    criteria->OnBeforeChange = TvqDBDataFilterBeforeChangeEvent(&log, &TBeforeChangeLog::BeforeChange);
    const String applied = b.DS->Filter();
    ASSERT_EQ(b.Rows(), (Strings{"4", "5"}));
    ASSERT_EQ(criteria->GetFilterText(), applied);
    criteria->OnChanged = TNotifyEvent(&log, &TBeforeChangeLog::Changed);

    TvqDataFilterCriteria* f = b.C->Filter();
    String error;
    f->BeginUpdate();
    f->Root()->SetBoolOperatorKind(c.Kind);
    f->AddItem(nullptr, b.C->Fields()->Items(0), TvqFilterOperatorKind::foEqual, Variant(1), "1");
    if (c.SpacedName)
      f->AddItem(nullptr, b.C->Fields()->Items(1), TvqFilterOperatorKind::foGreater, Variant(5), "5");
    else
      f->AddItem(nullptr, b.C->Fields()->Items(1), TvqFilterOperatorKind::foGreater, blob, "");
    try {
      f->EndUpdate();
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_NE(error, "") << "the change was taken";
    EXPECT_NE(error.find(c.Named), String::npos) << error;
    // The dataset keeps its filter and the criteria describe it again.
    EXPECT_EQ(b.DS->Filter(), applied);
    EXPECT_TRUE(b.DS->Filtered());
    EXPECT_EQ(criteria->GetFilterText(), applied);
    EXPECT_EQ(f->Root()->Count(), 1);
    EXPECT_EQ(f->Root()->BoolOperatorKind(), TvqFilterBoolOperatorKind::fboAnd);
    EXPECT_TRUE(f->Active());
    EXPECT_EQ(b.Rows(), (Strings{"4", "5"}));
    // A text that cannot be written reaches no handler; a whole text that
    // only the dataset refuses was handed on first.
    EXPECT_EQ(log.Texts.size(), c.SpacedName ? 1u : 0u);
    EXPECT_GE(log.Changes, 1);  // the grid hears of the criteria it shows
    // A later change that renders goes through.
    FilterIdAbove(b.C.get(), 1);
    EXPECT_EQ(b.Rows(), (Strings{"2", "3", "4", "5"}));
    EXPECT_EQ(criteria->GetFilterText(), b.DS->Filter());
    criteria->OnChanged = nullptr;
  }
}

// Without a key field a posted edit is re-read alone only while the
// dataset still holds the same records with the cursor on the edited one;
// a record that the dataset's own order moves, or changes made with the
// controls disabled, reload the storage.
TEST(DbBinding, AnEditTheDatasetMovesOrHidesReloadsTheStorage) {
  auto mem = MakeMem();
  for (Integer i = 1; i <= 4; ++i) AddRow(*mem, {i, "n" + std::to_string(i), i * 10});
  mem->SetSortedField("Name");
  mem->First();
  TvqMemDataset* ds = mem.get();
  Binding b(TOwned<TDataSet>(mem.release()));
  b.Bind({"ID", "Name"});
  ASSERT_EQ(b.Rows(1), (Strings{"n1", "n2", "n3", "n4"}));
  // Stays in place: one record re-read.
  ds->SetRecNo(2);
  Integer loads = b.C->Loads();
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("n2b");
  ds->Post();
  EXPECT_EQ(b.C->Loads(), loads);
  EXPECT_EQ(b.Rows(1), (Strings{"n1", "n2b", "n3", "n4"}));
  // Moves to the end of the dataset's order: reloaded in that order.
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("z");
  ds->Post();
  EXPECT_EQ(b.C->Loads(), loads + 1);
  EXPECT_EQ(b.Rows(1), (Strings{"n1", "n3", "n4", "z"}));
  EXPECT_EQ(b.Focused(1), "z");
  // Edited with the controls disabled, then another record too.
  ds->First();
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("a");
  ds->DisableControls();
  ds->Post();
  ds->Next();
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("b");
  ds->Post();
  ds->First();
  ds->EnableControls();
  EXPECT_EQ(b.Rows(1), (Strings{"a", "b", "n4", "z"}));
}

TEST(DbBinding, TheControllerFiltersWhenTheDatasetCannotOrAKeyFieldIsSet) {
  for (bool client : {false, true}) {
    SCOPED_TRACE(client ? "client dataset with a key field" : "in-memory dataset");
    Binding b(client ? ClientRows(5) : MemRows(5));
    if (client) b.C->ChangeKeyFieldName("ID");
    b.Bind({"ID"});
    auto* criteria = static_cast<TvqDBDataFilterCriteria*>(b.C->Filter());
    criteria->SetAutoDataSetFilter(true);
    FilterIdAbove(b.C.get(), 3);
    EXPECT_FALSE(b.DS->Filtered());
    EXPECT_EQ(b.DS->Filter(), "");
    EXPECT_EQ(b.C->GetRecordCount(), 5);
    EXPECT_EQ(b.Rows(), (Strings{"4", "5"}));
  }
}

TEST(DbBinding, AFailedSettleBeforeFilteringDeactivatesTheCriteriaAndKeepsTheEdit) {
  Binding b(MemRows(3));
  b.Bind({"ID", "Name"});
  FilterIdAbove(b.C.get(), 1);
  EXPECT_EQ(b.Rows(), (Strings{"2", "3"}));
  TRefusingPost refuse;
  b.DS->Last();
  b.DS->Edit();
  b.DS->FieldByName("Name")->SetAsString("pending");
  b.DS->BeforePost = TDataSetNotifyEvent(&refuse, &TRefusingPost::BeforePost);
  EXPECT_THROW(FilterIdAbove(b.C.get(), 2), EDatabaseError);
  EXPECT_EQ(refuse.Calls, 1);
  EXPECT_FALSE(b.C->Filter()->Active());
  EXPECT_FALSE(b.DS->ControlsDisabled());
  // The edit is kept; once it is posted the rows are unfiltered.
  EXPECT_EQ(b.DS->State(), TDataSetState::dsEdit);
  EXPECT_EQ(b.Current("Name"), "pending");
  b.DS->BeforePost = nullptr;
  b.DS->Post();
  EXPECT_EQ(b.Rows(1), (Strings{"n1", "n2", "pending"}));
}

TEST(DbBinding, AFailedSettleShowsTheUnfilteredRowsAtOnceAndKeepsTheEditFocused) {
  Binding b(MemRows(4));
  b.Bind({"ID", "Name"});
  FilterIdAbove(b.C.get(), 2);
  ASSERT_EQ(b.Rows(), (Strings{"3", "4"}));
  TRefusingPost refuse;
  b.DS->Last();
  b.DS->Edit();
  b.DS->FieldByName("Name")->SetAsString("pending");
  b.DS->BeforePost = TDataSetNotifyEvent(&refuse, &TRefusingPost::BeforePost);
  EXPECT_THROW(FilterIdAbove(b.C.get(), 3), EDatabaseError);
  ASSERT_FALSE(b.C->Filter()->Active());
  // The inactive criteria filter nothing, now and not at the next change.
  EXPECT_EQ(b.Rows(), (Strings{"1", "2", "3", "4"}));
  EXPECT_EQ(b.C->GetRowCount(), 4);
  EXPECT_EQ(b.Focused(), "4");
  EXPECT_EQ(b.DS->State(), TDataSetState::dsEdit);
  EXPECT_EQ(b.Current("Name"), "pending");
  EXPECT_EQ(refuse.Calls, 1);
  b.DS->BeforePost = nullptr;
  b.DS->Post();
  EXPECT_EQ(b.Rows(1), (Strings{"n1", "n2", "n3", "pending"}));
}

// A host's decimal beyond the currency range: the load shows every row,
// the large value as the nearest float, and a value within the range stays
// exact.
TEST(DbBinding, ADecimalBeyondTheCurrencyRangeLoadsAsTheNearestFloat) {
  TDataPacket p;
  p.Fields = {{"ID", ftInteger, 0}, {"Price", ftBCD, 4}};
  p.Records = {{Variant(int32_t(1)), Variant::FromFMTBcd("12.3456")},
               {Variant(int32_t(2)), Variant::FromFMTBcd("10000000000000000000000000")},
               {Variant(int32_t(3)), Variant::FromFMTBcd("-922337203685477.5808")},
               {Variant(int32_t(4)), Variant::FromFMTBcd("-922337203685477.5809")}};
  auto cds = MakeOwned<TClientDataSet>(nullptr);
  cds->SetData(EncodeDataPacket(p));
  Binding b(TOwned<TDataSet>(cds.release()));
  b.Bind({"ID", "Price"});
  EXPECT_EQ(b.Rows(), (Strings{"1", "2", "3", "4"}));
  EXPECT_DOUBLE_EQ(b.C->GetValue(0, 1).AsDouble(), 12.3456);
  EXPECT_DOUBLE_EQ(b.C->GetValue(1, 1).AsDouble(), 1e25);
  EXPECT_DOUBLE_EQ(b.C->GetValue(2, 1).AsDouble(), -922337203685477.5808);
  EXPECT_DOUBLE_EQ(b.C->GetValue(3, 1).AsDouble(), -922337203685477.5809);
  // The field itself: a currency within the range, a float beyond it.
  TField* price = b.DS->FieldByName("Price");
  b.DS->First();
  EXPECT_EQ(price->AsVariant().VType(), varCurrency);
  b.DS->Next();
  EXPECT_EQ(price->AsVariant().VType(), varDouble);
  EXPECT_EQ(price->AsString(), "10000000000000000000000000");
}

// ---- rows, reader -------------------------------------------------------------------------------

TEST(DbBinding, DataRowsAreCachedFooterTitleAndInvalidRows) {
  Binding b(MemRows(3));
  b.Bind({"ID"});
  TvqDataRow* r1 = b.C->GetDataRows(1);
  EXPECT_EQ(r1->RowType(), TgaDataRowType::drNormalRow);
  EXPECT_EQ(r1->RecordIndex(), 1);
  EXPECT_EQ(b.C->GetDataRows(1), r1);
  TvqDataRow* footer = b.C->GetDataRows(-1);
  EXPECT_EQ(footer->RowType(), TgaDataRowType::drFooterRow);
  EXPECT_EQ(footer->RecordIndex(), -1);
  EXPECT_EQ(footer->GroupIndex(), 2147483647);
  TvqDataRow* title = b.C->GetDataRows(-3);
  EXPECT_EQ(title->RowType(), TgaDataRowType::drTitleRow);
  EXPECT_EQ(title->RecordIndex(), -3);
  EXPECT_EQ(title->RowIndex(), -3);
  TvqDataRow* invalid = b.C->GetDataRows(3);
  EXPECT_EQ(b.C->GetDataRows(99), invalid);
  EXPECT_EQ(invalid->RowType(), TgaDataRowType::drNormalRow);
  try {
    b.C->GetDataRows(-100000);
    FAIL();
  } catch (const EvqInvalidDataControllerOperation& e) {
    EXPECT_EQ(e.Message(), "行索引超出范围");
  }

  // Grouping by the column makes group title rows; a reload refreshes the cache.
  b.C->ChangeGrouping(b.C->Fields()->Items(0), 0);
  EXPECT_EQ(b.C->GetDataRows(0)->RowType(), TgaDataRowType::drGroupTitleRow);
  EXPECT_EQ(b.C->GetDataRows(0)->GroupIndex(), 0);
}

TEST(DbBinding, AControllerFreedWhileBoundLeavesTheDataSource) {
  TOwned<TDataSet> ds = MemRows(3);
  TOwned<TDataSource> src = MakeOwned<TDataSource>(nullptr);
  src->SetDataSet(ds.get());
  {
    TOwned<TTestDbController> c(Create<TTestDbController>(nullptr));
    TTestColumn column;
    c->AddColumn(&column)->SetFieldName("ID");
    c->SetDataSource(src.get());
    EXPECT_EQ(c->GetRecordCount(), 3);
  }
  ds->Next();
  ds->Edit();
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 2);
}

TEST(DbBinding, ADeferredTotalChangeReachesTheGridOnce) {
  Binding b(MemRows(2));
  b.Bind({"ID"});
  ProcessPostedMessages();
  b.C->PostDHDataChange({TvqDHDataChange::ddTotalDataChanged});
  b.C->PostDHDataChange({TvqDHDataChange::ddTotalDataChanged});
  EXPECT_EQ(b.Log.Totals, 0);
  ProcessPostedMessages();
  EXPECT_EQ(b.Log.Totals, 1);
}

TEST(DbBinding, TheLoadReaderNeedsADatasetBoundField) {
  Binding b(MemRows(1));
  b.Bind({"ID"});
  TvqValueDefDBReader reader(b.C.get());
  TvqValueDef* bound = b.C->Fields()->Items(0)->ValueDef();
  EXPECT_EQ(reader.GetValue(bound).AsInteger(), 1);
  EXPECT_EQ(reader.GetDisplayText(bound), "1");
  TOwned<TvqDataStorage> storage(Create<TvqDataStorage>());
  TvqValueDef* loose = storage->ValueDefs()->Add(TvqIntegerValueType::ClassRef(), false, true, nullptr);
  EXPECT_TRUE(reader.GetValue(loose).IsNull());
  EXPECT_THROW(reader.GetDisplayText(loose), EAssertionFailed);
}

TEST(DbBinding, InterfaceCollectionItemsAreNotCounted) {
  TCollection items([](TCollection* c) -> TCollectionItem* { return Create<TvqInterfaceCollectionItem>(c); });
  auto* item = static_cast<TvqInterfaceCollectionItem*>(items.Add());
  void* obj = nullptr;
  EXPECT_EQ(item->QueryInterface(IInterface::IID, &obj), S_OK);
  EXPECT_EQ(obj, static_cast<IInterface*>(item));
  EXPECT_EQ(item->AddRef(), -1);
  EXPECT_EQ(item->Release(), -1);
  EXPECT_EQ(items.Count(), 1);
  TGUID other = MakeGUID("{0975ADE2-1DCD-4D23-9422-72D4C321BEA5}");
  EXPECT_EQ(item->QueryInterface(other, &obj), HRESULT(0x80004002u));
}

// Every condition a criteria writes as filter text filters a client dataset
// to the records the controller's own filtering keeps. (Over null values
// the two differ by design: the controller filters a null number as 0 and
// a null text as '', a dataset's filter lets a null satisfy nothing.)
TEST(DbBinding, TheClientDatasetFiltersEveryConditionAsTheControllerDoes) {
  using K = TvqFilterOperatorKind;
  Variant between, list;
  VarBetweenArrayCreate(Variant(Integer(2)), Variant(Integer(4)), between);
  VarListArrayCreate(Variant(Integer(1)), list);
  VarListArrayAddValue(list, Variant(Integer(5)));
  struct Cond {
    Integer Item;
    K Kind;
    Variant Value;
  };
  const std::vector<std::vector<Cond>> conditions = {
      {{0, K::foEqual, Variant(Integer(3))}},       {{0, K::foNotEqual, Variant(Integer(3))}},
      {{0, K::foLess, Variant(Integer(3))}},        {{0, K::foLessEqual, Variant(Integer(3))}},
      {{0, K::foGreater, Variant(Integer(3))}},     {{0, K::foGreaterEqual, Variant(Integer(3))}},
      {{1, K::foLike, Variant("n%")}},              {{1, K::foNotLike, Variant("%2")}},
      {{1, K::foLike, Variant("_4")}},              {{0, K::foBetween, between}},
      {{0, K::foNotBetween, between}},              {{0, K::foInList, list}},
      {{0, K::foNotInList, list}},                  {{2, K::foEqual, Variant::Null()}},
      {{2, K::foNotEqual, Variant::Null()}},        {{1, K::foEqual, Variant("it's")}},
      {{0, K::foGreater, Variant(Integer(1))}, {2, K::foLess, Variant(45.5)}},
  };
  auto makeRows = [](bool client) {
    TOwned<TDataSet> ds = client ? ClientRows(5) : MemRows(5);
    ds->Last();
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("it's");
    ds->Post();
    return ds;
  };
  for (bool translate : {false, true})
    for (auto boolKind : {TvqFilterBoolOperatorKind::fboAnd, TvqFilterBoolOperatorKind::fboNotAnd})
      for (const std::vector<Cond>& cond : conditions) {
        std::vector<Strings> results;
        String text;
        for (bool client : {true, false}) {
          Binding b(makeRows(client));
          b.Bind({"ID", "Name", "Amount"});
          auto* f = static_cast<TvqDBDataFilterCriteria*>(b.C->Filter());
          f->BeginUpdate();
          f->SetOptions({});
          f->SetAutoDataSetFilter(client);
          f->SetTranslateBetween(translate);
          f->SetTranslateIn(translate);
          f->Root()->SetBoolOperatorKind(boolKind);
          for (const Cond& k : cond) f->AddItem(nullptr, b.C->Fields()->Items(k.Item), k.Kind, k.Value, "");
          f->SetActive(true);
          f->EndUpdate();
          if (client) {
            text = f->GetFilterText();
            EXPECT_TRUE(b.DS->Filtered()) << text;
          }
          results.push_back(b.Rows());
        }
        EXPECT_EQ(results[0], results[1]) << text;
      }
}

// Key lookups go through an index of the key's values: it must find what a
// search from the first record finds, duplicates and re-read keys included.
TEST(DbBinding, KeyLookupsFindWhatTheSearchFinds) {
  TOwned<TvqMemDataset> ds = MakeMem();
  for (Integer id : {5, 2, 2, 9, 5, 7}) AddRow(*ds, {id, "x", 0});
  Binding b(TOwned<TDataSet>(ds.release()));
  b.C->ChangeKeyFieldName("ID");
  b.Bind({"ID", "Name"});
  auto check = [&](const char* when) {
    for (b.DS->First(); !b.DS->Eof(); b.DS->Next())
      EXPECT_EQ(b.C->LocateRecordIndex(), b.C->TvqCustomDataController::LocateRecordIndex()) << when << " " << b.Current();
    for (Integer key : {2, 5, 7, 9, 4})
      EXPECT_EQ(b.C->FindRecordIndexByKey(Variant(key)), b.C->GetRecordCount() > 0 ? [&] {
        for (Integer r = 0; r < b.C->GetRecordCount(); ++r)
          if (VarEquals(b.C->GetRecordId(r), Variant(key))) return r;
        return Integer(-1);
      }() : -1) << when << " key " << key;
  };
  check("loaded");
  // A key changed in the dataset is re-read into the storage alone.
  b.DS->First();
  b.DS->Edit();
  b.DS->FieldByName("ID")->SetAsInteger(7);
  b.DS->Post();
  EXPECT_EQ(b.Rows(), (Strings{"7", "2", "2", "9", "5", "7"}));
  check("re-read");
  b.DS->Last();
  b.DS->Delete();
  check("deleted");
  AddRow(*b.DS, {4, "y", 0});
  check("appended");
}

class TRefusingDataset : public TObject {
 public:
  void Refuse(TDataSet*) { throw EDatabaseError("refused"); }
};

// A dataset refusing an insert or a delete leaves its controls enabled and
// the controller's rows as they were.
TEST(DbBinding, ControlsComeBackWhenTheDatasetRefuses) {
  for (bool keyed : {false, true})
    for (bool insert : {false, true}) {
      SCOPED_TRACE(std::string(keyed ? "key field, " : "") + (insert ? "insert while editing" : "delete"));
      Binding b(MemRows(3));
      if (keyed) b.C->ChangeKeyFieldName("ID");
      b.Bind({"ID", "Name"});
      TRefusingDataset refuse;
      b.C->ChangeFocusedRowIndex(1);
      if (insert) {
        b.C->SetEditValue(1, Variant("edited"), TvqDataEditValueSource::evsText);
        b.DS->BeforeInsert = TDataSetNotifyEvent(&refuse, &TRefusingDataset::Refuse);
        EXPECT_THROW(b.C->Append(), EDatabaseError);
      } else {
        b.DS->BeforeDelete = TDataSetNotifyEvent(&refuse, &TRefusingDataset::Refuse);
        EXPECT_THROW(b.C->DeleteFocused(), EDatabaseError);
      }
      EXPECT_FALSE(b.DS->ControlsDisabled());
      EXPECT_EQ(b.Rows(), Range(1, 3));
      EXPECT_EQ(Column(*b.DS, "ID"), Range(1, 3));
    }
}

class TFilterEvents : public TObject {
 public:
  void BeforeChange(TObject*, TDataSet* ADataSet, const String& AFilterText) {
    DataSet = ADataSet;
    Texts.push_back(AFilterText);
  }
  void FormatValue(TObject*, const Variant&, String& AValueText) { AValueText = "(" + AValueText + ")"; }
  TDataSet* DataSet = nullptr;
  Strings Texts;
};

// OnBeforeChange takes the filter over (the controller stops filtering);
// OnFormatFilterTextValue rewrites each value's text; Assign and
// RestoreDefaults carry the dataset options.
TEST(DbBinding, FilterEventsAndOptionsOfTheDatasetCriteria) {
  Binding b(MemRows(5));
  b.Bind({"ID"});
  auto* f = static_cast<TvqDBDataFilterCriteria*>(b.C->Filter());
  TFilterEvents events;
  f->OnBeforeChange = TvqDBDataFilterBeforeChangeEvent(&events, &TFilterEvents::BeforeChange);
  f->OnFormatFilterTextValue = TvqDBDataFilterFormatFilterTextValueEvent(&events, &TFilterEvents::FormatValue);
  FilterIdAbove(b.C.get(), 3);
  EXPECT_EQ(events.DataSet, b.DS.get());
  ASSERT_FALSE(events.Texts.empty());
  EXPECT_EQ(events.Texts.back(), "(ID > (3))");
  EXPECT_EQ(b.Rows(), Range(1, 5));

  TOwned<TTestDbController> other(Create<TTestDbController>(nullptr));
  auto* g = static_cast<TvqDBDataFilterCriteria*>(other->Filter());
  f->SetAutoDataSetFilter(true);
  f->SetIgnoreOrigin(false);
  g->Assign(f);
  EXPECT_TRUE(g->AutoDataSetFilter());
  EXPECT_FALSE(g->IgnoreOrigin());
  EXPECT_TRUE(g->OnBeforeChange.Assigned());
  g->RestoreDefaults();
  EXPECT_FALSE(g->AutoDataSetFilter());
  EXPECT_TRUE(g->IgnoreOrigin());
}

// A column the dataset has no field for loads no value, and its text is
// the empty one, before and after a value is set through the controller.
TEST(DbBinding, AColumnWithNoDatasetFieldLoadsNoValueAndAnEmptyText) {
  Binding b(MemRows(2));
  b.Bind({"ID", "Missing"});
  TvqCustomDataField* missing = b.C->Fields()->Items(1);
  for (Integer r = 0; r < 2; ++r) {
    EXPECT_TRUE(b.C->GetValue(r, 1).IsNull()) << r;
    EXPECT_EQ(b.C->GetDisplayText(r, missing), "") << r;
  }
  b.C->SetValue(0, 1, Variant(Integer(7)));
  EXPECT_EQ(b.C->GetValue(0, 1).AsInteger(), 7);
  EXPECT_EQ(b.C->GetDisplayText(1, missing), "");
  EXPECT_EQ(b.Rows(0), (std::vector<String>{"1", "2"}));
}
