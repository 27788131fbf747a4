// The host's service objects as kelohost makes them, over a temporary
// database with the demo rows, for the login user "00001".
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "bizcontrols/rkGFunc.h"
#include "foundation/RkClasss.h"
#include "host/DemoData.h"
#include "host/HostBasicDataLocal.h"
#include "host/HostIntf.h"
#include "host/HostProcCall.h"
#include "host/HostServices.h"
#include "platform/classes/StringList.h"
#include "platform/db/ClientDataSet.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Grids.h"

using enum TFieldsList;

namespace {

// Gives each test a fresh database file, registers the host procedures on it, and builds one
// THostExistForm through which the services are reached. Calling MakeServices again over the same
// database plays the part of a new session, so a test can tell what was stored from what was only
// held in memory. Host errors go through screen into out, where tests look for them or check that
// nothing was written. Member order matters: screen is built on out, and exist, built from db and
// screen, is declared last so that it is destroyed first.
class HostServices : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time on separate files.
    file = GetTempDir() + "/kelohost_services_" + IntToStr(Integer(::getpid())) + ".db";
    // Process ids come round again, so a file left by an aborted run could otherwise bring its
    // rows into this test.
    DeleteFile(file);
    db.Open(GBKToUTF8(file));
    RegisterHostProcs(db);
    MakeServices();
  }
  void TearDown() override {
    // The form works on db and screen, so it is let go while both still exist and before the file
    // is removed.
    exist = nullptr;
    DeleteFile(file);
  }
  // The new form is created before the assignment drops the old one. What fields() and cache()
  // returned earlier belongs to the old form, so fetch it again after this call.
  void MakeServices() { exist = ComPtr<THostExistForm>(Create<THostExistForm>(db, screen, "00001")); }
  // Reads the first cell of the first row. A query without rows makes at(0) throw, which fails the
  // test instead of passing off a default value as a result.
  Integer Scalar(const String& sql, const std::vector<Variant>& args = {}) {
    return db.Query(sql, args).Records.at(0).at(0).AsInteger();
  }
  String Text(const String& sql, const std::vector<Variant>& args = {}) {
    return db.Query(sql, args).Records.at(0).at(0).AsString();
  }
  THostBasicDataLocal& cache() { return *exist->BasicDataLocal(); }
  TBasicRecordAll_C& fields() { return *exist->GetBasicRecordAll_C1(); }

  String file;
  THostDatabase db;
  std::ostringstream out;
  THostScreen screen{out};
  ComPtr<THostExistForm> exist;
};

// Collects the renaming events.
struct TCaptionLog {
  // Kept in order of arrival, so tests can check the count, the last event or the whole sequence.
  std::vector<std::pair<TFieldsList, String>> Events;
  void Changed(TFieldsList AField, const String& ACaption) { Events.emplace_back(AField, ACaption); }
};

}  // namespace

// ---- the field table --------------------------------------------------------------

TEST_F(HostServices, TheFieldTableHoldsEveryFieldWithItsTypes) {
  TBasicRecordAll_C& t = fields();
  std::vector<String> captions;
  for (Integer id = 1; id <= 414; ++id) {
    TBasicFieldType* e = t.FieldsArray(TFieldsList(id));
    // An assertion rather than an expectation, because the next line dereferences the entry.
    ASSERT_NE(e, nullptr) << id;
    captions.push_back(e->Caption);
  }
  // Sorting brings equal captions next to each other, which is what adjacent_find needs to see a
  // duplicate anywhere in the table.
  std::sort(captions.begin(), captions.end());
  EXPECT_EQ(std::adjacent_find(captions.begin(), captions.end()), captions.end()) << "captions are unique";
  struct TCase {
    TFieldsList Field;
    TValueType Type;
    Integer Digits;
    const char* DbName;
  };
  // The first entry spells out TCase so that the list gets its element type; the bare braces after
  // it convert to that type.
  for (const TCase& c : {TCase{flNQty, TValueType::vtDouble, 2, "Qty"}, {flNPrice, TValueType::vtDouble, 4, "Price"},
                         {flNHanTaxPrice, TValueType::vtDouble, 4, "HanTaxPrice"},
                         {flNTotal, TValueType::vtDouble, 2, "Total"}, {flNDiscount, TValueType::vtDouble, 2, "Discount"},
                         {flNTaxRate, TValueType::vtDouble, 2, "TaxRate"}, {flNMemo, TValueType::vtString, 0, "Memo"},
                         {flNInt, TValueType::vtInteger, 0, "IntValue"}, {flNDate, TValueType::vtDate, 0, "Date"},
                         {flNVchtype, TValueType::vtInteger, 0, "Vchtype"},
                         {flPFullName, TValueType::vtString, 0, "FullName"},
                         {flPUnit1, TValueType::vtString, 0, "Unit"},
                         {flPRetailPrice, TValueType::vtDouble, 4, "RetailPrice"},
                         {flPRec, TValueType::vtInteger, 0, "Rec"}}) {
    TBasicFieldType* e = t.FieldsArray(c.Field);
    EXPECT_EQ(e->DataTypes->ValueType(), c.Type) << int(c.Field);
    EXPECT_EQ(e->DataTypes->Digital(), c.Digits) << int(c.Field);
    EXPECT_EQ(e->DatabaseName, c.DbName) << int(c.Field);
    EXPECT_FALSE(e->Caption.empty());
  }
  EXPECT_EQ(t.FieldsArray(flPFullName)->Caption, "商品全名");
  EXPECT_EQ(t.FieldsArray(flNQty)->Caption, "数量");
  EXPECT_EQ(t.FieldsArray(flNPrice)->AlignMent, TAlignment::taRightJustify);
  // The stored name is "HanTaxPrice", so the look-up by database name ignores case.
  EXPECT_EQ(t.GetFieldsListByDatabaseName("hantaxprice"), flNHanTaxPrice);
  TSelectDataClass* sex = t.FieldsArray(flESex)->SelectData;
  ASSERT_NE(sex, nullptr);
  EXPECT_EQ(sex->GetCaptionByValue(Variant(2)), "女");
}

TEST_F(HostServices, RenamingAFieldIsStoredAndSurvivesTheSession) {
  TCaptionLog log;
  fields().SetOnChangeDisplayCaption(TChangeDisplayCapEvent(&log, &TCaptionLog::Changed));
  EXPECT_TRUE(fields().SaveOneFieldDisplayCaption(flPFullName, "品名"));
  EXPECT_EQ(log.Events, (std::vector<std::pair<TFieldsList, String>>{{flPFullName, "品名"}}));
  // Field 21 is flPFullName. The row holds the new name in DisplayCaption beside the system name
  // in Caption, so a rename does not lose the original.
  TDataPacket p = db.Query("select BasicOrd, OffSet, DisplayCaption, Caption, ColWidth, Config from FieldConfig"
                           " where FieldID = 21");
  ASSERT_EQ(p.Records.size(), 1u);
  EXPECT_EQ(p.Records[0][0].AsInteger(), 2);
  EXPECT_EQ(p.Records[0][1].AsInteger(), 5);
  EXPECT_EQ(p.Records[0][2].AsString(), "品名");
  EXPECT_EQ(p.Records[0][3].AsString(), "商品全名");
  EXPECT_EQ(p.Records[0][4].AsInteger(), 160);
  EXPECT_EQ(p.Records[0][5].AsInteger(), 1);

  // A new session reads the renamed caption back, system caption unchanged.
  MakeServices();
  // fields() is called anew here because MakeServices has replaced the form. The caption therefore
  // comes from the database and not from the object that was renamed.
  EXPECT_EQ(fields().FieldsArray(flPFullName)->DisplayCaption, "品名");
  EXPECT_EQ(fields().FieldsArray(flPFullName)->Caption, "商品全名");
  EXPECT_TRUE(exist->GetBasicFieldConfigClass1()->FieldConfig(flPFullName)->cConfig);

  // Per bill type: stored beside, the entry keeps its caption.
  log.Events.clear();
  // The new form has its own field table, so the handler set on the old one has to be attached
  // again.
  fields().SetOnChangeDisplayCaption(TChangeDisplayCapEvent(&log, &TCaptionLog::Changed));
  // This caption is keyed by field, bill type and control name together. The same field can thus
  // carry another name on another bill, which is why the shared entry still reads "单据自定义1" below.
  EXPECT_TRUE(fields().SaveOneVsfFieldDisplayCaption(flVSF1, 151, "批号", "edVSF1"));
  EXPECT_EQ(Text("select Caption from VsfFieldCaption where FieldID = ?1 and VchType = 151 and ControlName = 'edVSF1'",
                 {Variant(Integer(flVSF1))}),
            "批号");
  EXPECT_EQ(fields().FieldsArray(flVSF1)->DisplayCaption, "单据自定义1");
  EXPECT_EQ(log.Events.size(), 1u);

  // Without a configuration object the entry and the event still change.
  fields().SetBasicFieldConfigClass(nullptr);
  EXPECT_TRUE(fields().SaveOneFieldDisplayCaption(flPUserCode, "货号"));
  EXPECT_EQ(fields().FieldsArray(flPUserCode)->DisplayCaption, "货号");
  EXPECT_EQ(log.Events.back(), (std::pair<TFieldsList, String>{flPUserCode, "货号"}));
  // True from SaveOneFieldDisplayCaption does not prove that a row was written: without the
  // configuration object the new name lives in memory alone, and field 22 has no row.
  EXPECT_EQ(Scalar("select count(*) from FieldConfig where FieldID = 22"), 0);

  // Ids outside the table: nothing stored, no event.
  size_t events = log.Events.size();
  EXPECT_FALSE(fields().SaveOneFieldDisplayCaption(flNull, "x"));
  EXPECT_FALSE(fields().SaveOneVsfFieldDisplayCaption(TFieldsList(415), 1, "x", "y"));
  EXPECT_EQ(log.Events.size(), events);
  // The one row is the "批号" caption saved above, so the refused call for field 415 added nothing.
  EXPECT_EQ(Scalar("select count(*) from VsfFieldCaption"), 1);
}

// ---- grid layouts ---------------------------------------------------------------------

TEST_F(HostServices, GridLayoutsRoundTripPerModuleKindAndTitle) {
  TGGridFieldConfigClass& g = *exist->GetGGridFieldConfigClass1();
  // The three strings are by-value parameters that the call changes in place, and the lambda
  // returns what it left in them. Reads that pass "x" therefore show that old content is
  // overwritten, even by an empty result.
  auto load = [&](Integer module, char mode, String config, String design, String caption, const char* title = "T") {
    g.DoLoadGridFieldConfig(nullptr, TBasicType::btPtype, module, mode, title, "1", config, design, caption);
    return std::vector<String>{config, design, caption};
  };
  load(1, 'W', "c1", "d1", "k1");
  load(2, 'W', "c2", "d2", "k2");
  // Module 2 was written after module 1 with the same title and kind, so this read shows that the
  // second write did not replace the first.
  EXPECT_EQ(load(1, 'R', "x", "x", "x"), (std::vector<String>{"c1", "d1", "k1"}));
  EXPECT_EQ(load(2, 'R', "", "", ""), (std::vector<String>{"c2", "d2", "k2"}));
  // G replaces the layout alone and C the caption alone. Starting from c1, d1, k1, the two calls
  // give c1b, d1, k1b, and the "ignored" strings must not turn up anywhere.
  load(1, 'G', "c1b", "ignored", "ignored");
  load(1, 'C', "ignored", "ignored", "k1b");
  EXPECT_EQ(load(1, 'R', "", "", ""), (std::vector<String>{"c1b", "d1", "k1b"}));
  // Another title, kind or module has nothing stored: empty strings.
  EXPECT_EQ(load(1, 'R', "x", "x", "x", "T-2"), (std::vector<String>{"", "", ""}));
  EXPECT_EQ(load(3, 'R', "x", "x", "x"), (std::vector<String>{"", "", ""}));
  // G on a grid never written stores the layout alone.
  load(4, 'G', "c4", "", "");
  EXPECT_EQ(load(4, 'R', "", "", ""), (std::vector<String>{"c4", "", ""}));
  // An unknown mode is the host's error; the strings stay as passed.
  EXPECT_EQ(load(1, 'X', "a", "b", "c"), (std::vector<String>{"a", "b", "c"}));
  EXPECT_NE(out.str().find("HostError: GridLayout: unknown mode 'X'"), std::string::npos) << out.str();

  String local = "L1";
  g.DoRWLocalGridFieldConfig(nullptr, "", 7, 'W', local);
  local = "L2";
  g.DoRWLocalGridFieldConfig(nullptr, "", 8, 'W', local);
  String read = "x";
  g.DoRWLocalGridFieldConfig(nullptr, "", 7, 'R', read);
  EXPECT_EQ(read, "L1");
  // The string still holds "L1" from the read before, so the empty result shows that a module with
  // nothing stored clears it.
  g.DoRWLocalGridFieldConfig(nullptr, "", 9, 'R', read);
  EXPECT_EQ(read, "");
}

TEST_F(HostServices, DefaultColumnsComeInDisplayOrderAndTiesAreRenumberedForGood) {
  TGGridFieldConfigClass& g = *exist->GetGGridFieldConfigClass1();
  std::vector<TFieldsList> list;
  // The return value is the number of columns in the list. With the field table as loaded, six
  // product columns are visible.
  EXPECT_EQ(g.GetGridFieldConfigList(TBasicType::btPtype, 0, list), 6);
  EXPECT_EQ(list[0], flPUserCode);
  EXPECT_EQ(list[1], flPFullName);

  // Hides the product fields first, so that only the fields switched on below can enter the list.
  for (Integer id = 16; id <= 130; ++id) {
    fields().FieldsArray(TFieldsList(id))->GridVisible = false;
    fields().FieldsArray(TFieldsList(id))->DisplayOrder = 0;
  }
  // A, B, C in ascending ids, all at order 1.
  for (TFieldsList f : {flPFullName, flPUserCode, flPName}) {
    fields().FieldsArray(f)->GridVisible = true;
    fields().FieldsArray(f)->DisplayOrder = 1;
  }
  list.clear();
  EXPECT_EQ(g.GetGridFieldConfigList(TBasicType::btPtype, 0, list), 3);
  // With A, B, C all at order 1 the result is A, C, B: the tie is not settled by ascending id. A
  // keeps order 1, C gets 2 and B gets 3.
  EXPECT_EQ(list, (std::vector<TFieldsList>{flPFullName, flPName, flPUserCode}));
  EXPECT_EQ(fields().FieldsArray(flPFullName)->DisplayOrder, 1);
  EXPECT_EQ(fields().FieldsArray(flPName)->DisplayOrder, 2);
  EXPECT_EQ(fields().FieldsArray(flPUserCode)->DisplayOrder, 3);
  // The list is emptied before each call, so the test does not depend on the call doing so. The
  // new orders were written back to the field entries, which is why the second call finds no tie
  // and repeats the result.
  list.clear();
  EXPECT_EQ(g.GetGridFieldConfigList(TBasicType::btPtype, 0, list), 3);
  EXPECT_EQ(list, (std::vector<TFieldsList>{flPFullName, flPName, flPUserCode}));

  // Twenty-five visible fields: only orders 1 to 20 make the list.
  for (Integer i = 0; i < 25; ++i) {
    // Fields 30 to 54 get orders 4 to 28, following the three fields already at 1 to 3.
    fields().FieldsArray(TFieldsList(30 + i))->GridVisible = true;
    fields().FieldsArray(TFieldsList(30 + i))->DisplayOrder = i + 4;
  }
  list.clear();
  EXPECT_EQ(g.GetGridFieldConfigList(TBasicType::btPtype, 0, list), 20);
  // Order 20 belongs to i = 16, since 16 + 4 = 20, so field 46 is the last one listed.
  EXPECT_EQ(list.back(), TFieldsList(30 + 16));
}

// ---- the master-data cache --------------------------------------------------------------

TEST_F(HostServices, TheCacheAnswersByTypeidRecAndUserCode) {
  // The argument type picks the overload: a String is looked up as a typeid, an Integer as a rec.
  // That is why literals are wrapped in these tests.
  TBasicLocalValue* v = cache().GetLocalValueClass(TBasicType::btPtype, String("000040000100001"));
  ASSERT_NE(v->ValueStrings(), nullptr);
  EXPECT_EQ(v->Value(flPFullName), "头孢克肟胶囊 0.1g*6粒");
  EXPECT_EQ(v->Value(flPUserCode), "YP101");
  EXPECT_EQ(v->Value(flPUnit1), "盒");
  // A typeid grows by five characters per level, so the parent of 000040000100001 is the same id
  // without its last five, 0000400001.
  EXPECT_EQ(v->Value(flPParid), "0000400001");
  EXPECT_EQ(v->Value(flPStandard), "0.1g*6粒");
  EXPECT_EQ(v->Value(flPArea), "");
  Integer rec = cache().GetBasicRec(TBasicType::btPtype, "000040000100001");
  EXPECT_EQ(v->Value(flPRec), IntToStr(rec));
  EXPECT_EQ(cache().GetRecByUserCode(TBasicType::btPtype, "YP101"), rec);
  // Unlike database field names, user codes are matched with case, and a miss gives -1.
  EXPECT_EQ(cache().GetRecByUserCode(TBasicType::btPtype, "yp101"), -1);
  EXPECT_EQ(cache().GetLocalValueClass(TBasicType::btPtype, 1)->Value(flPFullName), "阿莫西林胶囊 0.25g*24粒");
  // Without a kind argument the field itself decides which table is read: flEFullName leads to the
  // employees. The next call names the kind explicitly.
  EXPECT_EQ(cache().GetBasicLocalValue(flEFullName, String("00002")), "张三");
  EXPECT_EQ(cache().GetBasicLocalValue(TBasicType::btBtype, flBPhone, String("0000100001")), "010-65001234");
  EXPECT_EQ(cache().GetBasicLocalValue(flKUserCode, Integer(2)), "CK02");
  // A row keeps only its filled cells.
  auto* row = cache().Grid(TBasicType::btPtype)->ExistingRow(rec);
  ASSERT_NE(row, nullptr);
  EXPECT_LE(row->FilledCount(), 10);

  // The host's main interface answers from the same cache.
  auto main = ComPtr<THostMainIntf>(Create<THostMainIntf>(db, screen));
  // Until SetBasicDataLocal hands it a cache, the main interface answers with an empty string
  // rather than failing.
  EXPECT_EQ(WideToGBK(main->GetBasicLocalValue(flBFullName, "0000100001")), "");
  main->SetBasicDataLocal(exist->BasicDataLocal());
  EXPECT_EQ(WideToGBK(main->GetBasicLocalValue(flBFullName, "0000100001")), "华润医药有限公司");
}

TEST_F(HostServices, UnknownTypeidsAndRecsReadEmptyAndAMissReloads) {
  THostBasicDataLocal& c = cache();
  // An unknown id still yields an object, only with null ValueStrings, so callers may ask it for a
  // Value without testing the pointer first.
  EXPECT_EQ(c.GetLocalValueClass(TBasicType::btPtype, String("99999"))->ValueStrings(), nullptr);
  EXPECT_EQ(c.GetLocalValueClass(TBasicType::btPtype, String("99999"))->Value(flPFullName), "");
  for (Integer rec : {-1, 0, 1000000000, INT32_MAX}) {
    TBasicLocalValue* v = c.GetLocalValueClass(TBasicType::btPtype, rec);
    EXPECT_EQ(v->ValueStrings(), nullptr) << rec;
    EXPECT_EQ(v->Value(flPFullName), "") << rec;
    EXPECT_EQ(c.GetBasicLocalValue(flPFullName, rec), "") << rec;
  }
  // Quotes and blanks are plain text here: such an id matches no record and, as the check on out
  // shows, raises no host error.
  for (const char* bad : {"00'01", "'", "", "       ", "0000' OR '1'='1"})
    EXPECT_EQ(c.GetLocalValueClass(TBasicType::btPtype, String(bad))->Value(flPFullName), "") << bad;
  // Kinds without a table, and a field outside the kind, read empty.
  EXPECT_EQ(c.GetLocalValueClass(TBasicType::btAtype, String("00001"))->Value(flAFullName), "");
  // The typeid may well exist, but flBFullName belongs to another kind, so there is no such cell
  // to read.
  EXPECT_EQ(c.GetBasicLocalValue(TBasicType::btPtype, flBFullName, String("00001")), "");
  EXPECT_EQ(out.str(), "");

  // A product added after the load is found: the miss reads the table again.
  db.Execute("insert into ptype(typeid, usercode, FullName, parid) values ('0000400003', 'FL0103', ?1, '00004')",
             {Variant("维生素")});
  EXPECT_EQ(c.GetLocalValueClass(TBasicType::btPtype, String("0000400003"))->Value(flPFullName), "维生素");
  // The insert gave the parent no son count, yet after the reload it reads 3: 0000400001,
  // 0000400002 and the new 0000400003.
  EXPECT_EQ(c.GetLocalValueClass(TBasicType::btPtype, String("00004"))->Value(flPSonnum), "3");
  // A record whose rec cannot name a row is left out.
  db.Execute("insert into ptype(typeid, rec, FullName) values ('00008', 0, 'zero'), ('00009', 1000000000, 'big')");
  c.LoadData(TBasicType::btPtype);
  EXPECT_EQ(c.GetBasicRec(TBasicType::btPtype, "00008"), -1);
  EXPECT_EQ(c.GetBasicRec(TBasicType::btPtype, "00009"), -1);
  // Had rec 1000000000 been taken as a row number, the grid would have had to grow to that size.
  // The small row count shows that the record was dropped before any row was made for it.
  EXPECT_LT(c.Grid(TBasicType::btPtype)->RowCount(), 100);
}

TEST_F(HostServices, ClassPathsRunFromTheTopClassDown) {
  THostBasicDataLocal& c = cache();
  // The id is cut at 5, 10 and 15 characters, giving 00004, 0000400001 and 000040000100001, and
  // the names of these three records are joined by backslashes.
  EXPECT_EQ(c.GetFenClassPath(flPFullName, String("000040000100001")), "中西成药\\抗感染药\\头孢克肟胶囊 0.1g*6粒");
  // The field selects the kind, not the text of the path: with flPTypeid the path still consists
  // of names.
  EXPECT_EQ(c.GetFenClassPath(flPTypeid, String("0000400002")), "中西成药\\感冒用药");
  Integer rec = c.GetBasicRec(TBasicType::btPtype, "000040000200001");
  EXPECT_EQ(c.GetFenClassPath(flPFullName, rec), "中西成药\\感冒用药\\复方氨酚烷胺片");
  // Seven characters do not divide into levels of five, and the other ids name no record, so no
  // partial path comes back.
  for (const char* bad : {"0000400", "       ", "", "00000", "12'45"})
    EXPECT_EQ(c.GetFenClassPath(flPFullName, String(bad)), "") << bad;
  EXPECT_EQ(c.GetFenClassPath(flPFullName, Integer(-1)), "");
  EXPECT_EQ(c.GetFenClassPath(flBFullName, String("0000100002")), "医药公司\\九州通医药集团");
  auto sons = MakeOwned<TStringList>();
  c.GetAllSonIDList(TBasicType::btPtype, "00004", sons.get());
  // The list goes below the direct sons: it holds the records of every deeper level under 00004,
  // but not 00004 itself.
  EXPECT_EQ(sons->Count(), 5);
  EXPECT_EQ(sons->Get(0), "0000400001");
}

// ---- layouts and user-defined kinds -----------------------------------------------------

TEST_F(HostServices, LayoutLookUpsReadTheLayoutTable) {
  TRkLayoutAccess& l = *exist->GetRkLayoutAccess1();
  EXPECT_EQ(l.GetBasicTypeOther(1, "Ptype"), 2);
  EXPECT_EQ(l.GetBasicTypeOther(2, "Etype"), 4);
  // 0 means that there is no matching entry; 2, 3 and 4 in this test are the kinds found for
  // products, the flB fields and employees.
  EXPECT_EQ(l.GetBasicTypeOther(2, "Ptype"), 0);
  EXPECT_EQ(l.GetBasicTypeOther(1, "P'type"), 0);
  EXPECT_EQ(l.GetBasicTypeOther(1, flPFullName), 2);
  EXPECT_EQ(l.GetBasicTypeOther(0, flBFullName), 3);
  EXPECT_EQ(l.GetBasicTypeOther(2, flBFullName), 0);
  // The caller owns the returned object, hence the TOwned.
  TOwned<TDSFFieldClass> dsf(l.GetDsfFieldClass(1));
  ASSERT_EQ(dsf->Count(), 4);
  TDSFField f = dsf->GetDSFFieldByDataBaseName("DSF1");
  EXPECT_EQ(f.GroupID, 1);
  EXPECT_EQ(f.FieldsList, Integer(flDSF1));
  EXPECT_EQ(f.NumberType, Integer(flNQty));
  EXPECT_EQ(f.Digit, 2);
  EXPECT_EQ(dsf->GetDSFFieldByDataBaseName("DSF2").NumberType, 0);
  // An unknown number gives an empty object, not null, so Count can be called on it directly.
  EXPECT_EQ(TOwned<TDSFFieldClass>(l.GetDsfFieldClass(77))->Count(), 0);
  l.RefreshData();
  // The refresh replaces the records; reading them in a second time on top would give 4.
  EXPECT_EQ(l.BusinessDataSet()->RecordCount(), 2);
}

TEST_F(HostServices, UserDefinedKindsListTheirRecordsAndPaths) {
  TRkSelfBasicTypeAccess& s = *exist->GetRkSelfBasicTypeAccess1();
  TStringList* ids = nullptr;
  TStringList* names = nullptr;
  // The call creates both lists and the caller must free them. They are freed before the pointers
  // are passed in again, or the first pair would be lost.
  EXPECT_EQ(s.GetSelfBasicType(false, ids, names, -1), 3);
  EXPECT_EQ(names->CommaText(), "剂型,产地,包装");
  FreeObject(ids);
  FreeObject(names);
  // Here -1 sets no limit on the class, while 0 selects one. With the deleted kind counted in,
  // class 0 has three, so only two of the three kinds listed above belong to it.
  EXPECT_EQ(s.GetSelfBasicType(true, ids, names, 0), 3);  // class 0, the deleted one too
  FreeObject(ids);
  FreeObject(names);
  EXPECT_EQ(s.GetSelfBTName(100002), "产地");
  EXPECT_EQ(s.GetSelfBTName(100009), "");
  EXPECT_EQ(s.GetFenClassPath(100001, "000010000100001"), "固体制剂\\片剂\\薄膜衣片");
  EXPECT_EQ(s.GetFenClassPath(100001, "0000100"), "");
  TSelfData d = s.GetSelfData(100002, "00002");
  EXPECT_EQ(d.FullName, "浙江");
  EXPECT_EQ(d.UserCode, "ZJ");
  // A record that is not found comes back as a TSelfData with rec 0, so test rec before using the
  // other members.
  EXPECT_EQ(s.GetSelfData(100002, "0'0002").rec, 0);
  TClientDataSet* leaves = s.LoadSelfBasicData(100001, "", false);
  EXPECT_EQ(leaves->RecordCount(), 3);  // 薄膜衣片, 胶囊剂, 液体制剂
  // Kind 100000 is not a single kind like 100001: its records include those of kind 100002 as
  // well.
  TClientDataSet* all = s.LoadSelfBasicData(100000, "", false);
  EXPECT_EQ(all->RecordCount(), 7);  // 圓形 of 产地 too; the deleted record never
  TOwned<THashtable> captions(s.GetSelfFieldsCaption(1));
  EXPECT_EQ(VarToStr(captions->Items("ed_Ptype")), "商品");
  EXPECT_EQ(captions->Count(), 3);
}

// ---- rights -----------------------------------------------------------------------------

TEST_F(HostServices, TheLoginUsersRightsAreLoaded) {
  TLimitData& l = *exist->GetLimitData1();
  EXPECT_EQ(l.EtypeId(), "00001");
  EXPECT_FALSE(l.GetBasicLimit(flPRecPrice));
  // A right that is not recorded against the user counts as granted, so a true here means no more
  // than that no refusal was loaded.
  EXPECT_TRUE(l.GetBasicLimit(flPRetailPrice));
  EXPECT_TRUE(l.GetBasicLimit(flPFullName));
  EXPECT_TRUE(l.GetBasicLimit(flBFullName));
  EXPECT_FALSE(l.GetGridLimit(1, "成本"));
  EXPECT_FALSE(l.GetGridLimit(1, "商品参考进价"));
  EXPECT_TRUE(l.GetGridLimit(1, "单价"));  // another employee's right
  EXPECT_FALSE(l.GetGridLimit(3000, "金额"));
  EXPECT_TRUE(l.GetGridLimit(2, "成本"));
  // Bill numbers outside the usable range are answered with true instead of being used as an
  // index.
  EXPECT_TRUE(l.GetGridLimit(-1, "成本"));
  EXPECT_TRUE(l.GetGridLimit(INT32_MAX, "成本"));
  // A refusal for such a number is not kept, as the next line shows, and setting it must not fail
  // either.
  l.SetGridLimit(INT32_MAX, "成本", false);
  EXPECT_TRUE(l.GetGridLimit(INT32_MAX, "成本"));
}

// ---- functions, menus, bill types ------------------------------------------------------------

TEST_F(HostServices, FunctionsMenusAndBillTypesAreTheLoginUsers) {
  TrkFuncHandler& f = *exist->GetrkFuncHandler1();
  // All seven are loaded, including those the user cannot use. Right, version and relation are
  // separate answers on each function, so callers have to ask for them.
  EXPECT_EQ(f.FuncList()->Count(), 7);
  EXPECT_TRUE(f.GetFuncByID(1)->HaveRight());
  EXPECT_FALSE(f.GetFuncByID(5)->HaveRight());
  EXPECT_FALSE(f.GetFuncByID(6)->InVersion());
  EXPECT_FALSE(f.GetFuncByID(7)->InRelate());
  EXPECT_EQ(f.GetFuncByID(3)->Caption(), "零售单");
  EXPECT_EQ(f.GetFuncByID(8), nullptr);

  TrkMenuDBHelpher& m = *exist->GetrkMenuDBHelpher1();
  ASSERT_EQ(m.SysMenus()->Count(), 3);
  // The list hands out its objects without their real type and static_cast does not check it. The
  // count is asserted first so that index 0 exists.
  auto* basic = static_cast<TrkMenuItemData*>(m.SysMenus()->GetObject(0));
  EXPECT_EQ(basic->Caption(), "基本信息");
  EXPECT_EQ(basic->SubMenus()->Count(), 2);
  EXPECT_EQ(static_cast<TrkMenuItemData*>(basic->SubMenus()->GetObject(1))->FID(), 2);
  EXPECT_EQ(m.SysLeaveMenus()->Count(), 6);
  ASSERT_EQ(m.SelfMenus()->Count(), 1);
  EXPECT_EQ(m.SelfLeaveMenus()->Count(), 2);
  EXPECT_EQ(static_cast<TrkMenuItemData*>(m.SelfLeaveMenus()->GetObject(0))->MenuDetail()->ParID(), 101);

  TSelectVchtypeClass& v = *exist->GetSelectVchtypeClass1();
  EXPECT_EQ(v.Count(), 4);
  EXPECT_EQ(v.GetCaptionByValue(Variant(151)), "零售单");
}

// ---- related functions -------------------------------------------------------------------

TEST_F(HostServices, RelatedFunctionsAreStoredPerOperatorAndRestoredToTheDefault) {
  TrkFuncRelateHandler& r = *exist->GetrkFuncRelateHandler1();
  // The default lists 1, 3, 5, 6: the user may not open 5, 6 is of another edition.
  EXPECT_EQ(r.GetRelates(12), "1,3");
  EXPECT_EQ(r.GetRelates(20), "2");
  EXPECT_EQ(r.GetRelates(21), "");

  // The arguments after the mode are an empty text, the control number, the chosen functions and
  // the employee.
  EXPECT_TRUE(r.ExecuteSQL("Execute rk_ControlRelateFuncs 'W', '', 12, '4,2,5', '00001'"));
  EXPECT_EQ(r.GetRelates(12), "1,3");  // cached
  // The chosen order 4, 2 is kept rather than sorted, and 5 is dropped because the user has no
  // right to it. Without a refresh the earlier answer stays in use.
  EXPECT_EQ(r.GetRelatesWithRefresh(12), "4,2");
  // Other operators keep the default.
  TProcCall call;
  call.ParamNames = {"@cMode", "@ControlNo", "@EtypeID"};
  call.ParamValues = {Variant("C"), Variant(12), Variant("00002")};
  db.RunProc("rk_ControlRelateFuncs", call);
  // Called directly, the procedure returns all four default entries. Leaving out functions by
  // right and edition is thus the handler's work, not the procedure's.
  EXPECT_EQ(call.Result.Records.size(), 4u);

  // An empty choice stays empty: it is not the default.
  EXPECT_TRUE(r.ExecuteSQL("Execute rk_ControlRelateFuncs 'W', '', 12, '', '00001'"));
  EXPECT_EQ(r.GetRelatesWithRefresh(12), "");
  // B removes the operator's own rows, as the count of 0 below shows, so the default applies
  // again. It does not copy the default into new rows.
  EXPECT_TRUE(r.ExecuteSQL("Execute rk_ControlRelateFuncs 'B', '', 12, '', '00001'"));
  EXPECT_EQ(r.GetRelatesWithRefresh(12), "1,3");
  EXPECT_EQ(Scalar("select count(*) from ControlRelateFuncs where EtypeID = '00001'"), 0);
  EXPECT_EQ(out.str(), "");
}

TEST_F(HostServices, StatementsThatAreNoProcedureCallAreRefusedAndNothingRuns) {
  TrkFuncRelateHandler& r = *exist->GetrkFuncRelateHandler1();
  // Stores one valid choice first, so that a refused statement which ran after all would change
  // the row count or the "4" read at the end.
  EXPECT_TRUE(r.ExecuteSQL("Execute rk_ControlRelateFuncs 'W', '', 12, '4', '00001'"));
  Integer rows = Scalar("select count(*) from ControlRelateFuncs");
  // Besides text that is no call at all, the list holds well-formed calls with unusable values: a
  // sixth argument, a fraction, a number beyond 32 bits, a list item that is no number, mode Q, an
  // empty employee for B and control number 0.
  const char* refused[] = {
      "delete from ControlRelateFuncs",
      "Execute rk_ControlRelateFuncs 'W', '', 12, '1', '00001'; delete from ControlRelateFuncs",
      "Execute rk_ControlRelateFuncs 'W', '', 12, '1', '00001' delete",
      "Execute rk_ControlRelateFuncs 'W', '', 12, '1', '00001', 'x'",
      "Execute rk_ControlRelateFuncs 'W', '', 12, '1', '00001",
      "Execute rk_ControlRelateFuncs 'W', '', 12.5, '1', '00001'",
      "Execute rk_ControlRelateFuncs 'W', '', 99999999999, '1', '00001'",
      "Execute rk_ControlRelateFuncs 'W', '', 12, 'x,1', '00001'",
      "Execute rk_ControlRelateFuncs 'Q', '', 12, '1', '00001'",
      "Execute rk_ControlRelateFuncs 'B', '', 12, '', ''",
      "Execute rk_ControlRelateFuncs 'W', '', 0, '1', '00001'",
      "Execute sqlite_master",
      "Execute",
      "Executerk_ControlRelateFuncs 'W'",
      "",
  };
  for (const char* sql : refused) {
    // Emptied for each statement, so that an earlier message cannot satisfy the check below.
    out.str("");
    EXPECT_FALSE(r.ExecuteSQL(sql)) << sql;
    // rfind with start position 0 can match only at the beginning, so the error has to be the
    // first thing written.
    EXPECT_EQ(out.str().rfind("HostError: ", 0), 0u) << sql << ": " << out.str();
  }
  EXPECT_EQ(Scalar("select count(*) from ControlRelateFuncs"), rows);
  EXPECT_EQ(r.GetRelatesWithRefresh(12), "4");
}

TEST(HostProcCall, ExecuteTextsParseIntoNameAndArguments) {
  struct TCase {
    const char* Sql;
    const char* Name;
    std::vector<Variant> Args;
  };
  // The keyword may be short and in any case, and one closing semicolon is allowed. Inside quotes
  // a doubled quote stands for one, so the six quotes in the fourth case are two delimiters around
  // two pairs and yield two quotes.
  const TCase cases[] = {
      {"Execute name 'a', '', 12, '1,2', '00001'", "name",
       {Variant("a"), Variant(""), Variant(12), Variant("1,2"), Variant("00001")}},
      {"  exec  p_1  ", "p_1", {}},
      {"EXECUTE p 'it''s', -3,+4;", "p", {Variant("it's"), Variant(-3), Variant(4)}},
      {"Execute p '''',''''''", "p", {Variant("'"), Variant("''")}},
      {"Execute p '商品''表'", "p", {Variant("商品'表")}},
      {"Execute p -2147483648", "p", {Variant(INT32_MIN)}},
  };
  for (const TCase& c : cases) {
    TExecuteStatement st = ParseExecuteStatement(c.Sql);
    EXPECT_EQ(st.ProcName, c.Name) << c.Sql;
    ASSERT_EQ(st.Args.size(), c.Args.size()) << c.Sql;
    for (size_t i = 0; i < c.Args.size(); ++i) {
      // The type is compared as well as the text, since the string "12" and the number 12 read the
      // same through AsString.
      EXPECT_EQ(st.Args[i].VType(), c.Args[i].VType()) << c.Sql << " #" << i;
      EXPECT_EQ(st.Args[i].AsString(), c.Args[i].AsString()) << c.Sql << " #" << i;
    }
  }
  // 2147483648 is refused while -2147483648 is accepted above, so the sign has to be taken into
  // account before the range is checked. Here the failure is an exception; ExecuteSQL in the test
  // before reports it as false plus a HostError line.
  for (const char* bad : {"Execute p 1,", "Execute p ,1", "Execute p 'a' 'b'", "Execute p x", "Execute p 1 2",
                          "Execute p 2147483648", "Execute p NULL", "Execute p (1)", "select 1", "Execute 1p",
                          "Execute p;;", "Execute p 'a';select 1"})
    EXPECT_THROW(ParseExecuteStatement(bad), EHostDatabaseError) << bad;
}
