#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>

#include "host/HostDatabase.h"
#include "host/HostIntf.h"
#include "platform/db/ClientDataSet.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"

TEST(HostDatabase, DemoDataAndPrintInfoProcedure) {
  THostDatabase db;
  db.Open(":memory:");
  RegisterHostProcs(db);
  TProcCall call;
  call.ParamNames = {"@BillCode"};
  call.ParamValues = {Variant(u"LS-2017-06-28-0001")};  // an OleStr, as the plug-in passes it
  EXPECT_EQ(db.RunProc("vq_ssretailprintinfo", call), 0);
  ASSERT_EQ(call.Result.Records.size(), 1u);
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(EncodeDataPacket(call.Result));
  EXPECT_EQ(ds->Fields(0)->FieldName(), "BillCode");
  EXPECT_EQ(ds->FieldByName("Cashier")->AsString(), "张三");  // GBK out of a UTF-8 database
  EXPECT_EQ(ds->FieldByName("Total")->AsFloat(), 47.5);
  EXPECT_EQ(ds->FieldByName("ItemCount")->AsInteger(), 2);
  EXPECT_EQ(ds->FieldByName("Total")->DataType(), TFieldType::ftFloat);

  call.ParamValues = {Variant("LS-404")};
  db.RunProc("VQ_SSRetailPrintInfo", call);
  EXPECT_TRUE(call.Result.Records.empty());
  EXPECT_EQ(call.Result.Fields.size(), 7u);  // an empty result still has its fields

  EXPECT_THROW(db.RunProc("NoSuchProc", call), EHostDatabaseError);
  call.ParamNames = {"@A", "@B"};
  EXPECT_THROW(db.RunProc("VQ_SSRetailPrintInfo", call), EHostDatabaseError);
  EXPECT_THROW(db.Query("select * from nowhere"), EHostDatabaseError);
}

TEST(HostDatabase, FileIsCreatedOnceAndKeepsItsData) {
  String file = GetTempDir() + "/kelohost_db_test.db";
  DeleteFile(file);
  Integer products;
  {
    THostDatabase db;
    db.Open(GBKToUTF8(file));
    db.Execute("update ptype set Name = ?1 where typeid = '00003'", {Variant("口罩")});
    products = db.Query("select count(*) from ptype").Records[0][0].AsInteger();
  }
  THostDatabase db;
  db.Open(GBKToUTF8(file));
  TDataPacket p = db.Query("select count(*), max(case when typeid='00003' then Name end) from ptype");
  EXPECT_EQ(p.Records[0][0].AsInteger(), products);  // demo data not added twice
  EXPECT_EQ(p.Records[0][1].AsString(), "口罩");
  DeleteFile(file);
  EXPECT_THROW(db.Open("/nonexistent-folder/x/y.db"), EHostDatabaseError);
}

TEST(HostDatabase, MainInterfaceAnswersWithPacketsAndReportsItsErrors) {
  THostDatabase db;
  db.Open(":memory:");
  RegisterHostProcs(db);
  std::ostringstream out;
  THostScreen screen(out);
  auto main = ComPtr<THostMainIntf>(Create<THostMainIntf>(db, screen));
  OleVariant data;
  EXPECT_TRUE(main->OpenSql(u"select typeid, Name from ptype where length(typeid) = 5 and typeid < '00004'"
                            u" order by typeid", data));
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(data);
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "阿莫西林胶囊");

  EXPECT_FALSE(main->OpenSql(u"select nonsense", data));
  EXPECT_TRUE(data.IsNull());
  EXPECT_EQ(main->OpenProcByName("NoSuchProc", data), -1);
  EXPECT_NE(WideToUTF8(main->LastError()).find("Unknown stored procedure NoSuchProc"), std::string::npos);
  EXPECT_TRUE(main->ExecuteSQL(u"update RetailBillIndex set SS_ID = 5 where billid = 1"));
  EXPECT_GT(main->AppHandle(), 0u);

  main->ViewBill(151, 1, 0, true);
  auto lines = out.str();
  EXPECT_NE(lines.find("HostError: SQL error: no such column: nonsense"), std::string::npos) << lines;
  EXPECT_NE(lines.find("ViewBill BillType=151 BillID=1 BillERec=0 Modal=True"), std::string::npos) << lines;
}

// A stored text with characters GBK has no form for reaches the plug-in
// with one mark for each of them: the byte 0xFF, which no GBK text holds,
// so that it is not taken for a real "?" (which stays one).
TEST(HostDatabase, ATextOutsideGbkReachesThePluginWithOneMarkPerCharacter) {
  THostDatabase db;
  db.Open(":memory:");
  RegisterHostProcs(db);
  std::ostringstream out;
  THostScreen screen(out);
  auto main = ComPtr<THostMainIntf>(Create<THostMainIntf>(db, screen));
  // As the host holds it (UTF-8): four Hangul syllables and an emoji
  // between two Chinese characters.
  ASSERT_EQ(sqlite3_exec(db.Handle(),
                         "update ptype set Name = '\xE9\x98\xBF\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\xEA\xB8\x80"
                         "\xF0\x9F\x98\x80?\xE6\x9E\x97' where typeid = '00001'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  OleVariant data;
  ASSERT_TRUE(main->OpenSql(u"select Name from ptype where typeid = '00001'", data));
  auto ds = MakeOwned<TClientDataSet>();
  ds->SetData(data);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "阿\xFF\xFF\xFF\xFF\xFF?林");
  // Shown, each mark reads "?".
  EXPECT_EQ(GBKToUTF8(ds->FieldByName("Name")->AsString()), GBKToUTF8("阿??????林"));
}
