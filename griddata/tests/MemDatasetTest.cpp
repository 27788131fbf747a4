// The in-memory dataset as a dataset user drives it: open, append, post,
// edit, cancel, delete, navigate, bookmarks, filtering, calculated fields.
#include "griddata/tests/MemTestUtil.h"
#include "griddata/uvqDbUtility.h"

using enum TFieldType;
using enum TDataSetState;

TEST(MemDataset, CreateDatasetLaysOutOneColumnPerField) {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  ds->FieldDefs().Add("Name", ftString, 100);
  ds->FieldDefs().Add("Price", ftFloat);
  ds->CreateDataset();
  ASSERT_TRUE(ds->Active());
  ASSERT_EQ(ds->Data()->Count(), 2);
  // A string of 100 takes 101 bytes, and one further byte follows each column's data. So Price
  // starts at 101 + 1 = 102, and the values end at 102 + 8 + 1 = 111.
  EXPECT_EQ(ds->Data()->Items(0)->DataSize(), 101);
  EXPECT_EQ(ds->Data()->Items(0)->OffSet(), 0);
  EXPECT_EQ(ds->Data()->Items(1)->DataSize(), 8);
  EXPECT_EQ(ds->Data()->Items(1)->OffSet(), 102);
  EXPECT_EQ(ds->Data()->ValuesSize(), 111);
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_TRUE(ds->Eof());
  EXPECT_TRUE(ds->Bof());
}

TEST(MemDataset, UnsupportedFieldTypeFailsTheOpen) {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  ds->FieldDefs().Add("ID", ftInteger);
  // The bad field comes second, after a valid one: the open must fail as a whole and not go on
  // with ID alone.
  ds->FieldDefs().Add("Raw", ftBytes, 8);
  try {
    ds->CreateDataset();
    FAIL() << "opened";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Unsupported field type: Raw");
  }
  EXPECT_FALSE(ds->Active());
}

TEST(MemDataset, AppendPostNavigate) {
  auto ds = MakeMem();
  AddRow(*ds, {1, "a", 1.5});
  AddRow(*ds, {2, "b", 2.5});
  AddRow(*ds, {3, "c", Variant::Null()});
  EXPECT_EQ(ds->RecordCount(), 3);
  // Record numbers count from 1, and a posted append leaves the cursor on the new record.
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_EQ(Column(*ds, "Name"), (Strings{"a", "b", "c"}));
  ds->First();
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
  ds->Next();
  EXPECT_FALSE(ds->Bof());
  EXPECT_EQ(ds->RecNo(), 2);
  // MoveBy returns the steps really taken. From record 2 of 3 one step is possible, and running
  // into the end sets Eof.
  EXPECT_EQ(ds->MoveBy(5), 1);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
  EXPECT_TRUE(ds->FieldByName("Amount")->IsNull());
  EXPECT_EQ(ds->FieldByName("Amount")->DisplayText(), "");
  // Eof is set while the cursor stands on the last record, not behind it, so one Prior leads to
  // record 2 with its 2.5.
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("Amount")->AsFloat(), 2.5);
  ds->SetRecNo(1);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "a");
  ds->SetRecNo(9);  // outside: ignored
  EXPECT_EQ(ds->RecNo(), 1);
}

// Closing frees the records with the store (a closed dataset holds no
// data); the fields stay, so the dataset opens again empty and usable.
TEST(MemDataset, CloseDropsTheRecordsAndKeepsTheFields) {
  auto ds = MakeMem();
  AddRow(*ds, {1, "a", 1.5});
  AddRow(*ds, {2, "b", 2.5});
  // The pointer is kept across Close and compared after Open: the field must be the same object,
  // not a new one with the same name.
  TField* name = ds->FieldByName("Name");
  ds->Close();
  EXPECT_FALSE(ds->Active());
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("Name"), name);
  AddRow(*ds, {3, "c", 3.5});
  EXPECT_EQ(Column(*ds, "Name"), (Strings{"c"}));
}

TEST(MemDataset, BookmarksFollowTheirRecords) {
  auto ds = MakeMem();
  AddRow(*ds, {1, "a", 0});
  AddRow(*ds, {2, "b", 0});
  AddRow(*ds, {3, "c", 0});
  // Bookmark numbers are given in the order of posting. They name the record and not its place, as
  // the insert below shows.
  EXPECT_EQ(ds->BookMarks(), (std::vector<int32_t>{1, 2, 3}));
  ds->SetRecNo(2);
  TBookmark second = ds->Bookmark();
  // Insert puts the new record before the current one, "b". It takes the next number, 4, at
  // position 2, and the old records keep theirs.
  ds->Insert();
  ds->FieldByName("Name")->SetAsString("new");
  ds->Post();
  EXPECT_EQ(Column(*ds, "Name"), (Strings{"a", "new", "b", "c"}));
  EXPECT_EQ(ds->BookMarks(), (std::vector<int32_t>{1, 4, 2, 3}));
  // Moves off the record first, so that GotoBookmark has a real move to make.
  ds->Last();
  ds->GotoBookmark(second);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "b");
  EXPECT_TRUE(ds->BookmarkValid(second));
  // The cursor is on "b" after the jump, so this deletes the very record the bookmark names. From
  // then on the bookmark is invalid, and going to it throws.
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(second));
  EXPECT_THROW(ds->GotoBookmark(second), EDatabaseError);
  EXPECT_EQ(ds->CompareBookmarks("", ""), 0);
  // Two empty bookmarks are equal, while an empty one compares as greater than a set one. The
  // bookmark may be stale here, since its record is already deleted.
  EXPECT_EQ(ds->CompareBookmarks("", second), 1);
}

TEST(MemDataset, EditCancelAndPost) {
  auto ds = MakeMem();
  AddRow(*ds, {1, "a", 1.0});
  ds->Edit();
  EXPECT_EQ(ds->State(), dsEdit);
  ds->FieldByName("Name")->SetAsString("changed");
  EXPECT_TRUE(ds->Modified());
  // During an edit OldValue still gives the posted value, while the field itself holds the new
  // one.
  EXPECT_EQ(ds->FieldByName("Name")->OldValue().AsString(), "a");
  ds->Cancel();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "a");
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("changed");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "changed");
  EXPECT_THROW(ds->FieldByName("Name")->SetAsString("x"), EDatabaseError);  // not editing
  // Leaving edit through navigation posts the change.
  ds->Edit();
  ds->FieldByName("ID")->SetAsInteger(7);
  // First posts the pending edit before it moves. With a single record the cursor ends on the same
  // row, so the 7 must come from the store.
  ds->First();
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 7);
}

TEST(MemDataset, InsertCancelLeavesNothingBehind) {
  auto ds = MakeMem();
  AddRow(*ds, {1, "a", 1.0});
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(9);
  // Cancel drops the unposted record and puts the cursor back on the record that was current
  // before Insert.
  ds->Cancel();
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
}

TEST(MemDataset, DeleteTheLastRecordLeavesTheCursorOnTheNewLast) {
  auto ds = MakeMem();
  for (int i = 1; i <= 3; ++i) AddRow(*ds, {i, "x", 0});
  ds->Last();
  // No record follows the deleted one, so the cursor falls back to the one before it: IDs 1 and 2
  // remain, and it stands on 2.
  ds->Delete();
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(ds->RecNo(), 2);
  ds->First();
  // Here a record does follow, so it moves up into the place of the deleted one and becomes
  // current.
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_THROW(ds->Delete(), EDatabaseError);
}

TEST(MemDataset, RequiredFieldsAndReadOnly) {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  // The last argument marks the field as required, which is checked by Post and not by Append.
  ds->FieldDefs().Add("ID", ftInteger, 0, true);
  ds->CreateDataset();
  ds->Append();
  try {
    ds->Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'ID' must have a value");
  }
  // Drops the refused record. The final count of 1 shows that nothing of it reached the store.
  ds->Cancel();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(7);
  ds->Post();
  ds->SetReadOnly(true);
  // Every change is refused with the same text, and the record stays.
  for (auto change : {&TDataSet::Append, &TDataSet::Insert, &TDataSet::Edit, &TDataSet::Delete}) {
    try {
      (ds.get()->*change)();
      FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), "Cannot modify a read-only dataset");
    }
    EXPECT_EQ(ds->State(), dsBrowse);
  }
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 7);
  EXPECT_TRUE(DatasetIsReadonly(ds.get()));
}

// Event handlers shared by several tests. Filter accepts odd IDs, so of 1 to 6 it keeps 1, 3 and
// 5. Calc derives two fields from ID: 4 gives Twice = 8 and Label = "#4".
class EveryOther : public TObject {
 public:
  void Filter(TDataSet* ds, bool& accept) { accept = ds->FieldByName("ID")->AsInteger() % 2 == 1; }
  void Calc(TDataSet* ds) {
    ds->FieldByName("Twice")->SetAsInteger(ds->FieldByName("ID")->AsInteger() * 2);
    ds->FieldByName("Label")->SetAsString("#" + ds->FieldByName("ID")->AsString());
  }
};

TEST(MemDataset, FilterRecordHandlerShowsOnlyAcceptedRecords) {
  auto ds = MakeMem();
  for (int i = 1; i <= 6; ++i) AddRow(*ds, {i, "x", 0});
  EveryOther h;
  ds->SetOnFilterRecordEvent(TFilterRecordEvent(&h, &EveryOther::Filter));
  ds->SetFiltered(true);
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"1", "3", "5"}));
  ds->First();
  // With a filter on, RecNo counts the visible records: ID 3 is number 2 here, though it is third
  // in the store.
  EXPECT_EQ(ds->RecNo(), 1);
  ds->Next();
  EXPECT_EQ(ds->RecNo(), 2);
  ds->SetRecNo(3);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
  // The store has six records, but the range check goes by the three visible ones, so 4 is outside
  // and the cursor stays.
  ds->SetRecNo(4);
  EXPECT_EQ(ds->RecNo(), 3);
  // A posted record that the filter rejects leaves the view, not the store.
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(8);
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 3);
  // Six rows plus the hidden 8 make 7 in the store. RecordCount of the dataset counts the view,
  // and that of Data() the store.
  EXPECT_EQ(ds->Data()->RecordCount(), 7);
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(9);
  ds->Post();
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"1", "3", "5", "9"}));
  ds->SetFiltered(false);
  // The six first rows and the posted 8 and 9 are all there again once the filter is off.
  EXPECT_EQ(ds->RecordCount(), 8);
}

// The limit is inclusive, so an amount of 50 would pass. Of 60, 10 and 70 the test sees the first
// and the last.
class AtLeastFifty : public TObject {
 public:
  void Filter(TDataSet* ds, bool& accept) { accept = ds->FieldByName("Amount")->AsFloat() >= 50; }
};

// A filter left on through Close and Open filters the records posted
// after the new open, the first one the handler accepts included.
TEST(MemDataset, AFilterLeftOnThroughCloseAndOpenShowsEveryAcceptedRecord) {
  auto ds = MakeMem();
  AtLeastFifty h;
  ds->SetOnFilterRecordEvent(TFilterRecordEvent(&h, &AtLeastFifty::Filter));
  ds->SetFiltered(true);
  // Gives the filtered view a record before Close, so that a list left over from the first open
  // would show up in the counts after the second.
  AddRow(*ds, {1, "a", 80});
  ds->Close();
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 0);
  // The view is empty when this record is posted, the case where a first accepted record could be
  // missed.
  AddRow(*ds, {1, "a", 60});
  AddRow(*ds, {2, "b", 10});
  AddRow(*ds, {3, "c", 70});
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(Column(*ds, "Amount"), (Strings{"60", "70"}));
  EXPECT_EQ(ds->Data()->RecordCount(), 3);
  ds->SetFiltered(false);
  EXPECT_EQ(Column(*ds, "Amount"), (Strings{"60", "10", "70"}));
}

TEST(MemDataset, DeleteWhileFilteredRenumbersTheList) {
  auto ds = MakeMem();
  for (int i = 1; i <= 6; ++i) AddRow(*ds, {i, "x", 0});
  EveryOther h;
  ds->SetOnFilterRecordEvent(TFilterRecordEvent(&h, &EveryOther::Filter));
  ds->SetFiltered(true);
  ds->SetRecNo(2);  // ID 3
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
  // The list holds record numbers in the store, counted from 1. It was {1, 3, 5}; deleting record
  // 3 drops its entry, and record 5 becomes 4. Without that shift the last entry would point past
  // the row with ID 5.
  EXPECT_EQ(ds->FilterList(), (std::vector<Integer>{1, 4}));
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"1", "5"}));
}

TEST(MemDataset, ProgrammedFilterShowsTheOwnersList) {
  auto ds = MakeMem();
  for (int i = 1; i <= 5; ++i) AddRow(*ds, {i, "x", 0});
  ds->SetProgrammedFilter(true);
  // No handler is set in this mode: the owner writes store record numbers into the list and then
  // calls UpdateFilters to bring the view in line with it.
  ds->FilterList() = {2, 5};
  ds->UpdateFilters();
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"2", "5"}));
  EXPECT_EQ(ds->Lookup("ID", 5, "Name").AsString(), "x");
  // Lookup searches the visible records, so ID 3 gives null although its row is in the store.
  EXPECT_TRUE(ds->Lookup("ID", 3, "Name").IsNull());
}

TEST(MemDataset, RefreshStoresCalculatedValuesAndClearCalcFieldsClearsThemAll) {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  // The fields are built by hand, with name and kind set before SetDataSet, and no FieldDefs are
  // given. The open derives them from the fields.
  auto* id = Create<TIntegerField>(ds.get());
  id->SetFieldName("ID");
  id->SetDataSet(ds.get());
  auto* twice = Create<TIntegerField>(ds.get());
  twice->SetFieldName("Twice");
  twice->SetFieldKind(TFieldKind::fkCalculated);
  twice->SetDataSet(ds.get());
  auto* label = Create<TStringField>(ds.get());
  label->SetFieldName("Label");
  label->SetFieldKind(TFieldKind::fkCalculated);
  label->SetDataSet(ds.get());
  ds->Open();
  // Calculated fields get no field definition but do get a column in the store, hence 1 definition
  // and 3 columns.
  EXPECT_EQ(ds->FieldDefs().Count(), 1);
  EXPECT_EQ(ds->Data()->Count(), 3);
  EveryOther h;
  ds->OnCalcFields = TDataSetNotifyEvent(&h, &EveryOther::Calc);
  AddRow(*ds, {4});
  AddRow(*ds, {5});
  // Runs the calculation over the rows posted above and stores the results, so the later reads
  // find them in the columns.
  ds->Refresh();
  ds->First();
  EXPECT_EQ(twice->AsInteger(), 8);
  EXPECT_EQ(label->AsString(), "#4");
  ds->Next();
  EXPECT_EQ(twice->AsInteger(), 10);
  // A new record starts with every calculated field cleared, the first too.
  ds->Append();
  EXPECT_TRUE(twice->IsNull());
  EXPECT_TRUE(label->IsNull());
  ds->Cancel();
}

TEST(MemDataset, LookupFieldsTakeTheirValuesFromTheLookupDataset) {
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
  // The value is found in steps: Key of this row is matched against ID in the other dataset, and
  // Name of the match is the result. Key 2 gives "two".
  name->SetLookupDataSet(names.get());
  name->SetKeyFields("Key");
  name->SetLookupKeyFields("ID");
  name->SetLookupResultField("Name");
  name->SetDataSet(ds.get());
  ds->Open();
  // Rows carry the key alone. Posting in the order 2, 1 differs from the order of the lookup
  // dataset, so a match by position would fail.
  AddRow(*ds, {2});
  AddRow(*ds, {1});
  ds->Refresh();
  EXPECT_EQ(Column(*ds, "KeyName"), (Strings{"two", "one"}));
}

TEST(MemDataset, FieldNamesFoldLatinLettersOnly) {
  // "癆" (B0 41) and "癮" (B0 61) differ only in a trail byte that looks
  // like "A" and "a": two fields, each found by its own name.
  auto ds = MakeMem({{"癆", ftInteger}, {"癮", ftInteger}, {"Code", ftInteger}});
  AddRow(*ds, {1, 2, 3});
  EXPECT_EQ(ds->FieldByName("癆")->AsInteger(), 1);
  EXPECT_EQ(ds->FieldByName("癮")->AsInteger(), 2);
  // Latin letters do fold, so "CODE" finds "Code".
  EXPECT_EQ(ds->FieldByName("CODE")->AsInteger(), 3);
}

TEST(MemDataset, WideStringsAreOwnedPerRecord) {
  auto ds = MakeMem({{"W", ftWideString}, {"ID", ftInteger}});
  TField* w = ds->FieldByName("W");
  AddRow(*ds, {Variant(u"\u4e2d\u6587"), 1});
  AddRow(*ds, {Variant(u"abc"), 2});
  ds->First();
  EXPECT_EQ(w->AsWideString(), u"\u4e2d\u6587");
  EXPECT_EQ(w->AsString(), "中文");
  // The variant keeps the wide type, so reading through it needs no conversion to the narrow
  // encoding.
  EXPECT_EQ(w->AsVariant().VType(), varOleStr);
  ds->Edit();
  // The new text replaces the current one in the edit buffer only; the stored text must outlive it
  // for Cancel to bring it back.
  w->SetAsWideString(u"x");
  ds->Cancel();
  EXPECT_EQ(w->AsWideString(), u"\u4e2d\u6587");
  ds->Edit();
  w->Clear();
  ds->Post();
  EXPECT_TRUE(w->IsNull());
  ds->Close();
  // The second record still held "abc" at Close, so closing has to release the texts of the
  // remaining records too.
  EXPECT_EQ(ds->Handles().LiveCount(), 0u);
}

TEST(MemDataset, FieldTextsFollowFormats) {
  auto ds = MakeMem({{"I", ftInteger}, {"F", ftFloat}, {"D", ftDate}, {"T", ftDateTime}, {"B", ftBoolean},
                     {"C", ftCurrency}});
  ds->Append();
  ds->FieldByName("I")->SetAsString("1234");
  ds->FieldByName("F")->SetAsFloat(1234.5);
  ds->FieldByName("D")->SetAsString("2016-02-09");
  // Whole days plus a fraction: 42409 is 2016-02-09, and .5 is noon.
  ds->FieldByName("T")->SetAsDateTime(42409.5);
  ds->FieldByName("B")->SetAsBoolean(true);
  ds->FieldByName("C")->SetAsFloat(1234.5);
  ds->Post();
  auto* f = static_cast<TFloatField*>(ds->FieldByName("F"));
  EXPECT_EQ(f->DisplayText(), "1234.5");
  f->SetDisplayFormat("#,##0.00");
  EXPECT_EQ(f->DisplayText(), "1,234.50");
  // As long as no edit format is set, Text uses the display format too. Setting "0.0" below
  // separates the two.
  EXPECT_EQ(f->Text(), "1,234.50");
  f->SetEditFormat("0.0");
  EXPECT_EQ(f->Text(), "1234.5");
  EXPECT_EQ(ds->FieldByName("D")->DisplayText(), "2016-02-09");
  EXPECT_EQ(ds->FieldByName("T")->DisplayText(), "2016-02-09 12:00:00");
  EXPECT_EQ(ds->FieldByName("B")->DisplayText(), "True");
  // The literal is split because a hex escape takes in every hex digit that follows it: joined,
  // the "1" would become part of the second escape.
  EXPECT_EQ(ds->FieldByName("C")->DisplayText(), "\xA3\xA4" "1,234.50");
  EXPECT_EQ(ds->FieldByName("C")->Text(), "1234.50");
  ds->Edit();
  EXPECT_THROW(ds->FieldByName("I")->SetAsString("12a"), EDatabaseError);
  // A bad number and a bad date raise different exception types, so a caller that catches one of
  // them does not get the other for granted.
  EXPECT_THROW(ds->FieldByName("D")->SetAsString("2016-13-01"), EConvertError);
  ds->Cancel();
}

// Get adds angle brackets for display only, so the edit text stays plain. Set stores through
// SetAsString, not SetText, which would raise OnSetText again.
class TextHooks : public TObject {
 public:
  void Get(TField* f, String& text, bool display) { text = display ? "<" + f->AsString() + ">" : f->AsString(); }
  void Set(TField* f, const String& text) { f->SetAsString(text + "!"); }
};

TEST(MemDataset, OnGetTextAndOnSetText) {
  auto ds = MakeMem();
  TextHooks h;
  TField* name = ds->FieldByName("Name");
  name->OnGetText = TFieldGetTextEvent(&h, &TextHooks::Get);
  name->OnSetText = TFieldSetTextEvent(&h, &TextHooks::Set);
  ds->Append();
  name->SetText("a");
  ds->Post();
  // "a" was stored as "a!" by the Set hook, and the Get hook adds the brackets when the text is
  // read for display.
  EXPECT_EQ(name->DisplayText(), "<a!>");
  EXPECT_EQ(name->Text(), "a!");
}

TEST(DbUtility, FieldTypeClassesAndSetFieldValue) {
  EXPECT_TRUE(IsNumericFieldType(ftLargeint));
  EXPECT_FALSE(IsNumericFieldType(ftString));
  // A large integer counts as numeric but not as an integer type, so code that needs both must ask
  // both questions.
  EXPECT_FALSE(IsIntegerFieldType(ftLargeint));
  EXPECT_TRUE(IsIntegerFieldType(ftAutoInc));
  EXPECT_TRUE(IsNumericFieldType(ftFMTBcd));
  EXPECT_FALSE(DatasetIsReadonly(nullptr));
  auto ds = MakeMem({{"T", ftDateTime}, {"ID", ftInteger}});
  ds->Append();
  SetFieldValue(ds->FieldByName("T"), 45000.5);
  SetFieldValue(ds->FieldByName("ID"), "12");
  ds->Post();
  EXPECT_DOUBLE_EQ(ds->FieldByName("T")->AsDateTime(), 45000.5);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 12);
  ds->FieldByName("ID")->SetReadOnly(true);
  // T is still writable: one read-only field is enough for the whole dataset to count as
  // read-only.
  EXPECT_TRUE(DatasetIsReadonly(ds.get()));
}
