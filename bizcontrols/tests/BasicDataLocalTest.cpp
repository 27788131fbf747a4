/*
 * Checks the client-side caches for basic data records, form layouts and user-defined kinds
 * against hosts that fill small grids and tables by hand. A cache is asked first; on a miss it
 * calls its host's load routine, and the tests compare both the answer and the number of loads.
 * The catalogue fixture has to be in place before a cache look-up, since it maps a kind and an
 * offset to a field. Misses, foreign groups, quotes in names and absent load events must read as
 * empty answers. The expected values depend on the literal rows of the hosts.
 */
#include <gtest/gtest.h>

#include <map>

#include "bizcontrols/RkLayoutAccess.h"
#include "bizcontrols/RkSelfBasicTypeAccess.h"
#include "bizcontrols/rkBasicDataLocal.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/tests/CatalogueFixture.h"
#include "platform/rtl/Numbers.h"
#include "bizcontrols/tests/TableFixture.h"
#include "foundation/RkClasss.h"
#include "platform/classes/StringList.h"
#include "platform/ui/Grids.h"

namespace {

// The fixture catalogue, with the field at an offset of a kind's block.
class LayoutCatalogue : public TFixtureCatalogue {
 public:
  using TFixtureCatalogue::GetOffSetOrFieldsList;
  // Adds the offset to the first field ordinal of the kind's block. For btPtype offset 0 is
  // flPTypeid, 5 is flPFullName and 7 is flPPYZJM; the layout rows below store such offsets, not
  // ordinals.
  TFieldsList GetOffSetOrFieldsList(Integer ABasicType, Integer AOffSet) override {
    return TFieldsList(GetBeginFieldsListOrd(TBasicType(ABasicType)) + AOffSet);
  }
};

// The host's side of the cache: products loaded on demand, recs by typeid.
class FixtureCache : public TGBasicDataLocalClass {
 public:
  using TGBasicDataLocalClass::TGBasicDataLocalClass;
  // Counts the call before looking at the kind, so a request for a kind without records counts as
  // a load too. Row 0 stays unfilled: recs are grid rows from 1.
  void LoadData(TBasicType ABasicType) override {
    ++Loads;
    if (ABasicType != TBasicType::btPtype) return;
    TStringGrid* g = Grid(ABasicType);
    g->SetColCount(9);  // columns 1..8: flPTypeid..flPPYZJM
    g->SetRowCount(3);
    g->SetCells(1, 1, "00001");
    // A grid column is the field's offset plus 1, so flPFullName at offset 5 sits in column 6.
    g->SetCells(6, 1, "阿司匹林");
    g->SetCells(1, 2, "00002");
    g->SetCells(6, 2, "当归");
    // The recs must match the grid rows filled above. The map is replaced as a whole, so loading
    // again leaves the same two entries.
    Recs = {{"00001", 1}, {"00002", 2}};
  }
  // Answers -1 for an unknown typeid. Before the first load the map is empty, so every typeid
  // misses, and that miss is what makes the cache load the kind.
  Integer GetBasicRec(TBasicType, const String& ATypeID) override {
    auto it = Recs.find(ATypeID);
    return it == Recs.end() ? -1 : it->second;
  }
  // Notes the question and answers empty text, so a test can see what the cache asked without the
  // host supplying a value.
  String GetBasicLocalValue(TBasicType ABasicType, TFieldsList AField, Integer ARec) override {
    Asked.push_back({ABasicType, AField, ARec});
    return String();
  }
  struct Ask {
    TBasicType Kind;
    TFieldsList Field;
    Integer Rec;
  };
  std::map<String, Integer> Recs;
  std::vector<Ask> Asked;
  Integer Loads = 0;
};

}  // namespace

TEST(BasicDataLocal, ARowByTypeidLoadsTheKindOnceWhenMissing) {
  ScopedCatalogue cat(Create<LayoutCatalogue>());
  TOwned<FixtureCache> cache(Create<FixtureCache>(nullptr));
  // "00002" is not in Recs yet: the miss loads the kind, the second try finds rec 2, and the row
  // is read from grid row 2.
  TBasicLocalValue* v = cache->GetLocalValueClass(TBasicType::btPtype, String("00002"));
  EXPECT_EQ(cache->Loads, 1);
  EXPECT_EQ(v->BeginIndex(), 15);
  EXPECT_EQ(v->Value(TFieldsList::flPTypeid), "00002");
  EXPECT_EQ(v->Value(TFieldsList::flPFullName), "当归");
  EXPECT_EQ(v->Value(TFieldsList::flPUserCode), "");
  // Positions outside the row read as empty text.
  EXPECT_EQ(v->Value(TFieldsList::flNull), "");
  EXPECT_EQ(v->Value(TFieldsList::flEnd), "");
  // A row keeps only its filled cells.
  EXPECT_EQ(cache->Grid(TBasicType::btPtype)->ExistingRow(2)->FilledCount(), 2);

  // The typeid is known since the first load, so the count stays at 1.
  v = cache->GetLocalValueClass(TBasicType::btPtype, String("00001"));
  EXPECT_EQ(cache->Loads, 1);
  EXPECT_EQ(v->Value(TFieldsList::flPFullName), "阿司匹林");

  // A typeid that is still missing after a load gives a value object without a row, not a null
  // pointer, so callers may read fields from it.
  for (const char* missing : {"99999", "", "0'1"}) {
    v = cache->GetLocalValueClass(TBasicType::btPtype, String(missing));
    EXPECT_EQ(v->ValueStrings(), nullptr) << missing;
    EXPECT_EQ(v->Value(TFieldsList::flPFullName), "") << missing;
  }
  // One load from the first look-up plus one for each of the three missing typeids: a miss by
  // typeid loads again even when the kind is already loaded.
  EXPECT_EQ(cache->Loads, 4);
}

TEST(BasicDataLocal, ARecOutsideTheGridIsNoRecord) {
  ScopedCatalogue cat(Create<LayoutCatalogue>());
  TOwned<FixtureCache> cache(Create<FixtureCache>(nullptr));
  cache->LoadData(TBasicType::btPtype);
  EXPECT_EQ(cache->GetLocalValueClass(TBasicType::btPtype, 1)->Value(TFieldsList::flPFullName), "阿司匹林");
  // The grid has 3 rows, so recs 1 and 2 are records. 0 is the heading row, -1 lies before the
  // grid, 3 is the first row past its end and 1000000000 is far beyond it.
  for (Integer rec : {0, -1, 3, 1000000000}) {
    TBasicLocalValue* v = cache->GetLocalValueClass(TBasicType::btPtype, rec);
    EXPECT_EQ(v->ValueStrings(), nullptr) << rec;
    EXPECT_EQ(v->Value(TFieldsList::flPTypeid), "") << rec;
  }
  EXPECT_EQ(cache->GetLocalValueClass(TBasicType::btBtype, 1)->ValueStrings(), nullptr);
  // The look-up of rec 0 must not have created the heading row.
  EXPECT_EQ(cache->Grid(TBasicType::btPtype)->ExistingRow(0), nullptr);
}

// A kind that nothing has loaded yet is loaded by the first look-up by rec,
// as by typeid; a loaded kind is not loaded again for a rec it lacks.
TEST(BasicDataLocal, ARowByRecLoadsAKindNotLoadedYet) {
  ScopedCatalogue cat(Create<LayoutCatalogue>());
  TOwned<FixtureCache> cache(Create<FixtureCache>(nullptr));
  // Recs below 1 can't name a record, so they are answered without a load, even though the kind is
  // not loaded yet.
  for (Integer rec : {0, -1})
    EXPECT_EQ(cache->GetLocalValueClass(TBasicType::btPtype, rec)->ValueStrings(), nullptr) << rec;
  EXPECT_EQ(cache->Loads, 0);
  EXPECT_EQ(cache->GetLocalValueClass(TBasicType::btPtype, 2)->Value(TFieldsList::flPFullName), "当归");
  EXPECT_EQ(cache->Loads, 1);
  EXPECT_EQ(cache->GetLocalValueClass(TBasicType::btPtype, 1)->Value(TFieldsList::flPTypeid), "00001");
  // Rec 3 is past the last row, but the kind is loaded by now. Unlike a missing typeid, a missing
  // rec does not trigger another load.
  EXPECT_EQ(cache->GetLocalValueClass(TBasicType::btPtype, 3)->ValueStrings(), nullptr);
  EXPECT_EQ(cache->Loads, 1);
  // A kind the host has no records of stays empty.
  EXPECT_EQ(cache->GetLocalValueClass(TBasicType::btBtype, 1)->ValueStrings(), nullptr);
}

// The bound edit set by rec before anything looked up the kind shows the
// record, and answers its rec as its value.
TEST(BasicDataLocal, ABoundEditSetByRecFirstShowsTheRecord) {
  // The edit needs to know which fields hold the typeid and the full name of its kind; these two
  // answers let it show row 2 as its text and typeid.
  struct Catalogue : LayoutCatalogue {
    TFieldsList GetTypeidField(TBasicType) override { return TFieldsList::flPTypeid; }
    TFieldsList GetFullNameField(TBasicType) override { return TFieldsList::flPFullName; }
  };
  ScopedCatalogue cat(Create<Catalogue>());
  for (bool byValue : {false, true}) {
    SCOPED_TRACE(byValue ? "Value" : "SetRec");
    // A fresh cache for each pass keeps the kind unloaded when the rec is set. It is declared
    // before the edit, so the edit, which holds a bare pointer to it, is destroyed first.
    TOwned<FixtureCache> cache(Create<FixtureCache>(nullptr));
    TOwned<TGLabelBtnEdit> edit(Create<TGLabelBtnEdit>(nullptr));
    edit->SetBasicType(TBasicType::btPtype);
    // With biRec the edit's Value is the rec as an integer, both when set and when read.
    edit->SetBaseInfoValueType(TBaseInfoValueType::biRec);
    edit->SetBasicDataLocalClass(cache.get());
    if (byValue)
      edit->SetValue(Variant(Integer(2)));
    else
      edit->SetRec(2);
    EXPECT_EQ(edit->Text(), "当归");
    EXPECT_EQ(edit->Typeid(), "00002");
    EXPECT_EQ(edit->Value().AsInteger(), 2);
  }
}

// A rec inside the grid without a record reads as no record, and reading
// it makes no row: a row made there would be an object of the reader's
// framework copy inside the host's grid.
TEST(BasicDataLocal, ARecWithoutARowMakesNone) {
  ScopedCatalogue cat(Create<LayoutCatalogue>());
  TOwned<FixtureCache> cache(Create<FixtureCache>(nullptr));
  cache->LoadData(TBasicType::btPtype);
  // Growing the grid from 3 to 5 rows puts recs 3 and 4 inside its range while no row object
  // exists for them, so a range check alone would not catch rec 4.
  cache->Grid(TBasicType::btPtype)->SetRowCount(5);
  TBasicLocalValue* v = cache->GetLocalValueClass(TBasicType::btPtype, 4);
  EXPECT_EQ(v->ValueStrings(), nullptr);
  EXPECT_EQ(v->Value(TFieldsList::flPFullName), "");
  EXPECT_EQ(cache->Grid(TBasicType::btPtype)->ExistingRow(4), nullptr);
}

TEST(BasicDataLocal, FastLoadAsksTheHostForTheRecordFirst) {
  // Names the field the cache is expected to ask the host for, checked in Asked below.
  struct Catalogue : LayoutCatalogue {
    TFieldsList GetTypeidField(TBasicType) override { return TFieldsList::flPTypeid; }
  };
  ScopedCatalogue cat(Create<Catalogue>());
  TOwned<FixtureCache> cache(Create<FixtureCache>(nullptr));
  cache->LoadData(TBasicType::btPtype);
  cache->SetFastLoad(true);
  cache->GetLocalValueClass(TBasicType::btPtype, 2);
  // Stops the test here on a wrong count, because the next lines index the first entry.
  ASSERT_EQ(cache->Asked.size(), 1u);
  EXPECT_EQ(cache->Asked[0].Field, TFieldsList::flPTypeid);
  EXPECT_EQ(cache->Asked[0].Rec, 2);
  // A negative rec is refused before the host is asked, so the list keeps its single entry.
  cache->GetLocalValueClass(TBasicType::btPtype, -1);
  EXPECT_EQ(cache->Asked.size(), 1u);
}

// ---- layouts --------------------------------------------------------------

namespace {

// The order matters: rows are given as plain value lists in this order, and a later test removes
// BasicTypeOther by its index, 8.
const std::vector<TColumnSpec> kLayoutColumns{
    {"GroupID", TFieldType::ftInteger},       {"ControlName", TFieldType::ftString, 40},
    {"FieldDataType", TFieldType::ftInteger}, {"Length", TFieldType::ftInteger},
    {"Digit", TFieldType::ftInteger},         {"NumberType", TFieldType::ftInteger},
    {"BasicType", TFieldType::ftInteger},     {"FieldsList", TFieldType::ftInteger},
    {"BasicTypeOther", TFieldType::ftInteger}, {"DisplayCaption", TFieldType::ftString, 40},
    {"Visible", TFieldType::ftInteger}};

class LayoutHost : public TObject {
 public:
  // Fills two rows for group 7 and one for group 8. FieldsList holds offsets in the btPtype block
  // (5, 6, 7), and the empty caption of "dsf2" is there for the captions test.
  void Load(TObject* Sender, TClientDataSet* ADataSet) {
    ++Loads;
    LastSender = Sender;
    Integer p = Integer(TBasicType::btPtype);
    FillTable(ADataSet, Columns,
              {{7, "ed_o'k", 1, 20, 2, -1, p, 5, 3, "剂型", 1},
               {7, "dsf2", 2, 10, 4, 3, p, 6, 0, "", 0},
               {8, "ed_x", 0, 0, 0, 0, p, 7, 4, "产地", 1}});
  }
  std::vector<TColumnSpec> Columns = kLayoutColumns;
  Integer Loads = 0;
  TObject* LastSender = nullptr;
};

}  // namespace

TEST(LayoutAccess, AnUnassignedLoadEventReadsAsAnEmptyTable) {
  ScopedCatalogue cat(Create<LayoutCatalogue>());
  TOwned<TRkLayoutAccess> layout(Create<TRkLayoutAccess>(nullptr));
  EXPECT_EQ(layout->GetBasicTypeOther(7, String("o'k")), 0);
  EXPECT_EQ(layout->GetBasicTypeOther(0, TFieldsList::flPFullName), 0);
  // The field list belongs to the caller, who gets an object even when there are no rows.
  TOwned<TDSFFieldClass> dsf(layout->GetDsfFieldClass(7));
  EXPECT_EQ(dsf->Count(), 0);
  EXPECT_TRUE(layout->LayoutDataSet().IsNull());
  // Must return quietly when there is no event to call.
  layout->RefreshData();
}

TEST(LayoutAccess, LookUpsByControlFieldAndGroup) {
  ScopedCatalogue cat(Create<LayoutCatalogue>());
  LayoutHost host;
  TOwned<TRkLayoutAccess> layout(Create<TRkLayoutAccess>(nullptr));
  layout->SetOnLoadLayout(TOnLoadLayOut(&host, &LayoutHost::Load));
  // A quote in the control name stays inside the literal.
  EXPECT_EQ(layout->GetBasicTypeOther(7, String("o'k")), 3);
  // The first look-up loads the table; the look-ups after it share that load.
  EXPECT_EQ(host.Loads, 1);
  EXPECT_EQ(host.LastSender, layout.get());
  EXPECT_EQ(layout->GetBasicTypeOther(8, String("o'k")), 0);
  // If the quote ended the literal, the rest would be read as a condition and could match a row.
  // The answer 0 shows that the whole text is compared as a name.
  EXPECT_EQ(layout->GetBasicTypeOther(7, String("o' OR ''='")), 0);
  EXPECT_EQ(layout->GetBasicTypeOther(0, TFieldsList::flPFullName), 3);  // offset 5, any group
  EXPECT_EQ(layout->GetBasicTypeOther(8, TFieldsList::flPPYZJM), 4);  // offset 7, of group 8 only
  EXPECT_EQ(layout->GetBasicTypeOther(7, TFieldsList::flPPYZJM), 0);
  // Look-ups must leave no filter behind, or the next reader of the shared dataset would see just
  // part of the rows.
  EXPECT_FALSE(layout->DataSet()->Filtered());
  EXPECT_EQ(layout->DataSet()->Filter(), "");

  TOwned<TDSFFieldClass> dsf(layout->GetDsfFieldClass(7));
  ASSERT_EQ(dsf->Count(), 2);
  TDSFField first = dsf->Item(0), second = dsf->GetDSFFieldByDataBaseName("dsf2");
  EXPECT_EQ(first.GroupID, 7);
  EXPECT_EQ(first.NumberType, 0);  // -1 stored: none
  // The stored offset 5 comes out as the field's ordinal, not as 5 itself.
  EXPECT_EQ(first.FieldsList, Integer(TFieldsList::flPFullName));
  EXPECT_EQ(first.Length, 20);
  EXPECT_EQ(second.GroupID, 7);
  EXPECT_EQ(second.NumberType, 3);  // btNType's block starts at 0 in the fixture
  EXPECT_EQ(second.Digit, 4);
  // Column names compare with case. A name that isn't found gives a field with group 0, and an
  // index past the end, as below, one with an empty name.
  EXPECT_EQ(dsf->GetDSFFieldByDataBaseName("DSF2").GroupID, 0);
  EXPECT_EQ(dsf->Item(5).ColumnName, "");
  TOwned<TDSFFieldClass> none(layout->GetDsfFieldClass(9));
  EXPECT_EQ(none->Count(), 0);
  EXPECT_EQ(host.Loads, 1);
  layout->RefreshData();
  // A refresh loads at once, without waiting for the next look-up.
  EXPECT_EQ(host.Loads, 2);
}

TEST(LayoutAccess, ATableWithoutAColumnAnswersNoRow) {
  ScopedCatalogue cat(Create<LayoutCatalogue>());
  LayoutHost host;
  host.Columns.erase(host.Columns.begin() + 8);  // no BasicTypeOther
  // With index 8 gone, the two pops drop Visible and DisplayCaption. Eight columns remain, GroupID
  // to FieldsList, matching the eight values of the row below.
  host.Columns.pop_back();
  host.Columns.pop_back();
  std::vector<TColumnSpec> cols = host.Columns;
  // Has its own loader because the rows of LayoutHost carry eleven values and would not fit the
  // shortened column list.
  struct Short : TObject {
    std::vector<TColumnSpec> Cols;
    void Load(TObject*, TClientDataSet* ADataSet) { FillTable(ADataSet, Cols, {{7, "ed_a", 1, 2, 3, 4, 2, 5}}); }
  } shorter;
  shorter.Cols = cols;
  TOwned<TRkLayoutAccess> layout(Create<TRkLayoutAccess>(nullptr));
  layout->SetOnLoadLayout(TOnLoadLayOut(&shorter, &Short::Load));
  // The row for "ed_a" in group 7 does exist; the answer is 0 because the column to read is
  // absent. The field list below is empty for the same group.
  EXPECT_EQ(layout->GetBasicTypeOther(7, String("a")), 0);
  TOwned<TDSFFieldClass> dsf(layout->GetDsfFieldClass(7));
  EXPECT_EQ(dsf->Count(), 0);
}

// ---- user-defined kinds ---------------------------------------------------

namespace {

class SelfHost : public TObject {
 public:
  // One kind for each case the listing tells apart: plain, of class 1, stopped and deleted.
  void LoadTypes(TObject*, TClientDataSet* ADataSet) {
    ++TypeLoads;
    FillTable(ADataSet,
              {{"SelfBtID", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 20},
               {"ClassID", TFieldType::ftInteger}, {"Stop", TFieldType::ftInteger}, {"deleted", TFieldType::ftInteger}},
              {{100001, "剂型", 0, 0, 0}, {100002, "产地", 1, 0, 0}, {100003, "停用", 0, 1, 0},
               {100004, "删除", 0, 0, 1}});
  }
  // Typeids grow by five characters a level, from "00001" to "000010000100001", with "00000" as
  // the root. "00001" occurs under both kinds, so a look-up by typeid has to take the kind into
  // account too.
  void LoadData(TObject*, TClientDataSet* ADataSet) {
    // Gives the fourteen values in column order. The user code is built from the rec, so rec 3 has
    // "U3".
    auto row = [](Integer kind, Integer rec, const char* id, const char* par, const char* name, Integer sons) {
      return std::vector<Variant>{kind, rec, id, par, name, "U" + IntToStr(rec), "py", "f1", "f2", "f3", "f4", 0, 0,
                                  sons};
    };
    FillTable(ADataSet,
              {{"SelfBtID", TFieldType::ftInteger}, {"rec", TFieldType::ftInteger}, {"sTypeid", TFieldType::ftString, 30},
               {"Parid", TFieldType::ftString, 30}, {"FullName", TFieldType::ftString, 30},
               {"UserCode", TFieldType::ftString, 20}, {"PyCode", TFieldType::ftString, 20},
               {"Field1", TFieldType::ftString, 20}, {"Field2", TFieldType::ftString, 20},
               {"Field3", TFieldType::ftString, 20}, {"Field4", TFieldType::ftString, 20},
               {"deleted", TFieldType::ftInteger}, {"ClassID", TFieldType::ftInteger},
               {"sSonnum", TFieldType::ftInteger}},
              {row(100001, 1, "00000", "", "全部", 1), row(100001, 2, "00001", "00000", "中药", 1),
               row(100001, 3, "0000100001", "00001", "饮片", 1),
               row(100001, 4, "000010000100001", "0000100001", "当归", 0),
               row(100002, 5, "00001", "00000", "其他", 0), row(100002, 6, "ab'cd", "00000", "引号", 0)});
  }
  Integer TypeLoads = 0;
};

}  // namespace

TEST(SelfBasicType, KindIdRange) {
  // Both ends belong to the range: 100000 and 189999 are in, their outer neighbours are out.
  for (auto [id, is] : {std::pair{100000, true}, {189999, true}, {99999, false}, {190000, false}})
    EXPECT_EQ(TRkSelfBasicTypeAccess::IsSelfBasicType(id), is) << id;
}

TEST(SelfBasicType, UnassignedLoadEventsReadAsEmptyTables) {
  TOwned<TRkSelfBasicTypeAccess> self(Create<TRkSelfBasicTypeAccess>(nullptr));
  EXPECT_EQ(self->GetSelfBTName(100001), "");
  TStringList *ids = nullptr, *names = nullptr;
  // Creates both lists even when there is no kind to list; the caller owns them and frees them.
  EXPECT_EQ(self->GetSelfBasicType(true, ids, names, -1), 0);
  EXPECT_EQ(ids->Count(), 0);
  FreeObject(ids);
  FreeObject(names);
  EXPECT_EQ(self->GetSelfData(100001, "00001").rec, 0);
  // Asked by rec, the answer carries that rec back even without a record, so a nonzero rec here
  // does not prove a hit. Asked by typeid, a miss gives 0.
  EXPECT_EQ(self->GetSelfData(5).rec, 5);
  EXPECT_EQ(self->GetFenClassPath(100001, "00001"), "");
  TClientDataSet* ds = self->LoadSelfBasicData(100001, "", true);
  EXPECT_TRUE(ds->IsEmpty() || !ds->Active());
  TOwned<THashtable> captions(self->GetSelfFieldsCaption(7));
  EXPECT_EQ(captions->Count(), 0);
}

TEST(SelfBasicType, KindsRecordsAndClassPaths) {
  SelfHost host;
  TOwned<TRkSelfBasicTypeAccess> self(Create<TRkSelfBasicTypeAccess>(nullptr));
  self->SetOnLoadSelfBasicType(TOnLoadSelfBasicType(&host, &SelfHost::LoadTypes));
  self->SetOnLoadSelfBasicData(TOnLoadSelfBasicData(&host, &SelfHost::LoadData));
  EXPECT_EQ(self->GetSelfBTName(100002), "产地");
  EXPECT_EQ(self->GetSelfBTName(100009), "");

  struct Case {
    bool IncludeDeleted;
    Integer ClassID;
    Integer Count;
  };
  // A ClassID of -1 takes every class. That gives 100001 and 100002; including deleted kinds adds
  // one more, so one of the four stays out even then. Class 0 without deleted kinds leaves just
  // 100001.
  for (Case c : {Case{false, -1, 2}, Case{true, -1, 3}, Case{false, 0, 1}}) {
    TStringList *ids = nullptr, *names = nullptr;
    EXPECT_EQ(self->GetSelfBasicType(c.IncludeDeleted, ids, names, c.ClassID), c.Count);
    EXPECT_EQ(ids->Count(), c.Count);
    EXPECT_EQ(ids->Get(0), "100001");
    EXPECT_EQ(names->Get(0), "剂型");
    FreeObject(ids);
    FreeObject(names);
  }

  TSelfData d = self->GetSelfData(100001, "0000100001");
  EXPECT_EQ(d.rec, 3);
  EXPECT_EQ(d.FullName, "饮片");
  EXPECT_EQ(d.TypeID, "0000100001");
  EXPECT_EQ(d.UserCode, "U3");
  EXPECT_EQ(d.Parid, "");
  EXPECT_EQ(self->GetSelfData(100002, "ab'cd").FullName, "引号");
  EXPECT_EQ(self->GetSelfData(0).rec, 0);
  EXPECT_EQ(self->GetSelfData(1).FullName, "");  // the root row never answers by rec

  // The path takes one name per five characters: "00001", "0000100001", then the full id. The
  // root's name is not part of it.
  EXPECT_EQ(self->GetFenClassPath(100001, "000010000100001"), "中药\\饮片\\当归");
  // Blanks around the typeid are dropped before the look-up.
  EXPECT_EQ(self->GetFenClassPath(100001, " 00001 "), "中药");
  // Seven characters are no whole number of levels, blanks trim to nothing, and "ab'c'" has the
  // right length but no record.
  for (const char* bad : {"0000100", "     ", "", "ab'c'"})
    EXPECT_EQ(self->GetFenClassPath(100001, bad), "") << bad;

  // The id 100000 stands for all kinds here. With an empty parent the rows without sons are
  // listed: recs 4, 5 and 6.
  TClientDataSet* all = self->LoadSelfBasicData(100000, "", false);
  EXPECT_EQ(all->RecordCount(), 3);  // leaves of every kind
  TClientDataSet* one = self->LoadSelfBasicData(100001, "", false);
  EXPECT_EQ(one->RecordCount(), 1);
  // With a parent given, its direct children are listed whether or not they have sons: rec 3 has
  // one, and rec 4, a level deeper, is left out.
  TClientDataSet* under = self->LoadSelfBasicData(100001, "00001", false);
  EXPECT_EQ(under->RecordCount(), 1);
  EXPECT_EQ(under->FieldByName("FullName")->AsString(), "饮片");
  TClientDataSet* quoted = self->LoadSelfBasicData(100002, "0'", false);
  EXPECT_EQ(quoted->RecordCount(), 0);
}

TEST(SelfBasicType, LayoutCaptionsAndVisibility) {
  ScopedCatalogue cat(Create<LayoutCatalogue>());
  LayoutHost host;
  TOwned<TRkLayoutAccess> layout(Create<TRkLayoutAccess>(nullptr));
  layout->SetOnLoadLayout(TOnLoadLayOut(&host, &LayoutHost::Load));
  TOwned<TRkSelfBasicTypeAccess> self(Create<TRkSelfBasicTypeAccess>(nullptr));
  // The access object uses the layout by pointer; the layout is declared first and so outlives it.
  self->SetLayoutAccess(layout.get());
  TOwned<THashtable> captions(self->GetSelfFieldsCaption(7));
  // Group 7 has two rows, but "dsf2" has an empty caption and is left out. The visibility table
  // below keeps both, as 0 is a valid answer there.
  ASSERT_EQ(captions->Count(), 1);
  EXPECT_EQ(captions->Keys(0), "ed_o'k");
  EXPECT_EQ(captions->Values(0).AsString(), "剂型");
  TOwned<THashtable> visible(self->GetSelfFieldsVisible(7));
  ASSERT_EQ(visible->Count(), 2);
  EXPECT_EQ(visible->GetItems("dsf2").AsInteger(), 0);
  self->RefreshData();
  // The captions look-up made the first load. Refreshing the kinds also refreshes the attached
  // layout, which makes the second.
  EXPECT_EQ(host.Loads, 2);
}
