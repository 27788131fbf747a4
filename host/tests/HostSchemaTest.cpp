// The host database's schema steps: a new database gets every step, an
// older one the steps it lacks and keeps its rows, a newer or broken one
// is refused as it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include "host/HostDatabase.h"
#include "host/HostSchema.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"

namespace {

class HostSchema : public testing::Test {
 protected:
  void SetUp() override {
    file = GetTempDir() + "/kelohost_schema_" + IntToStr(Integer(::getpid())) + ".db";
    DeleteFile(file);
  }
  void TearDown() override { DeleteFile(file); }

  // A database as a host that knew `steps` steps left it, with the
  // user_version it wrote (the first host wrote none).
  void MakeOldDatabase(Integer steps, Integer userVersion) {
    THostDatabase db;
    OpenRaw(db);
    for (Integer i = 0; i < steps; ++i) HostSchemaSteps()[size_t(i)](db);
    db.Execute("PRAGMA user_version = " + IntToStr(userVersion));
  }
  // Executes on the file without stepping its schema.
  void OpenRaw(THostDatabase& db) { db.OpenUnstepped(GBKToUTF8(file)); }

  Integer Scalar(THostDatabase& db, const String& sql) { return db.Query(sql).Records.at(0).at(0).AsInteger(); }

  String file;
};

}  // namespace

TEST_F(HostSchema, ANewDatabaseGetsEveryStepAndTheMasterTables) {
  THostDatabase db;
  db.Open(GBKToUTF8(file));
  EXPECT_EQ(db.SchemaVersion(), Integer(HostSchemaSteps().size()));
  for (const char* table : {"ptype", "btype", "etype", "ktype"})
    for (const char* column : {"typeid", "rec", "sonnum", "parid", "usercode", "FullName", "Name"})
      EXPECT_TRUE(db.HasColumn(table, column)) << table << "." << column;
  for (const char* table : {"BasicFieldInfo", "FieldConfig", "VsfFieldCaption", "GridLayout", "GridLocalLayout",
                            "Layout", "SelfBasicType", "SelfBasicData", "BasicLimit", "GridLimit", "Functions",
                            "Menus", "ControlRelateFuncs", "VchType"})
    EXPECT_TRUE(db.HasTable(table)) << table;
  // Each class knows its children; every record has a rec.
  EXPECT_EQ(Scalar(db, "select sonnum from ptype where typeid = '0000400001'"), 2);
  EXPECT_EQ(Scalar(db, "select count(*) from ptype where rec is null"), 0);
  EXPECT_EQ(Scalar(db, "select count(*) from BasicFieldInfo"), 414);
  // Plain inserts get the next rec and count as a son of their parent.
  db.Execute("insert into btype(typeid, parid, usercode, FullName) values ('0000100003', '00001', 'X', 'X')");
  EXPECT_EQ(Scalar(db, "select rec from btype where typeid = '0000100003'"),
            Scalar(db, "select max(rec) from btype"));
  EXPECT_EQ(Scalar(db, "select sonnum from btype where typeid = '00001'"), 3);
}

TEST_F(HostSchema, TheFirstHostsDatabaseKeepsItsRowsAndGainsTheNewColumns) {
  // Version 0 with the retail tables is the first host's schema (version 1).
  MakeOldDatabase(1, 0);
  {
    THostDatabase db;
    OpenRaw(db);
    db.Execute("update ptype set Name = ?1 where typeid = '00002'", {Variant("板蓝根")});
    db.Execute("insert into ptype(typeid, usercode, FullName, Name) values ('0000300001', 'Z1', 'Z', 'Z')");
  }
  THostDatabase db;
  db.Open(GBKToUTF8(file));
  EXPECT_EQ(db.SchemaVersion(), Integer(HostSchemaSteps().size()));
  EXPECT_EQ(db.Query("select Name from ptype where typeid = '00002'").Records[0][0].AsString(), "板蓝根");
  EXPECT_EQ(Scalar(db, "select count(*) from RetailBill"), 3);
  // recs in typeid order, parents from the ids, son counts from the rows.
  TDataPacket p = db.Query("select typeid, rec, parid, sonnum from ptype where rec <= 4 order by rec");
  ASSERT_EQ(p.Records.size(), 4u);
  EXPECT_EQ(p.Records[0][0].AsString(), "00001");
  EXPECT_EQ(p.Records[3][0].AsString(), "0000300001");
  EXPECT_EQ(p.Records[3][2].AsString(), "00003");
  EXPECT_EQ(p.Records[2][3].AsInteger(), 1);  // 00003 has its son
  EXPECT_EQ(p.Records[0][2].AsString(), "00000");
}

TEST_F(HostSchema, AVersionOneDatabaseRunsOnlyTheLaterSteps) {
  MakeOldDatabase(1, 1);
  THostDatabase db;
  db.Open(GBKToUTF8(file));
  EXPECT_EQ(db.SchemaVersion(), Integer(HostSchemaSteps().size()));
  EXPECT_EQ(Scalar(db, "select count(*) from RetailBillIndex"), 2);  // not made twice
}

TEST_F(HostSchema, AFailingStepLeavesTheDatabaseAsItWas) {
  MakeOldDatabase(1, 1);
  {
    THostDatabase db;
    OpenRaw(db);
    db.Execute("create table btype(x)");  // in the way of step 2
  }
  THostDatabase db;
  try {
    db.Open(GBKToUTF8(file));
    FAIL() << "opened";
  } catch (const EHostDatabaseError& e) {
    EXPECT_NE(e.Message().find("schema step 2 failed"), String::npos) << e.Message();
  }
  EXPECT_FALSE(db.IsOpen());
  OpenRaw(db);
  EXPECT_EQ(db.SchemaVersion(), 1);
  EXPECT_FALSE(db.HasColumn("ptype", "rec"));
  EXPECT_FALSE(db.HasTable("BasicFieldInfo"));
}

TEST_F(HostSchema, ANewerOrForeignFileIsRefusedUntouched) {
  MakeOldDatabase(1, 99);
  THostDatabase db;
  try {
    db.Open(GBKToUTF8(file));
    FAIL() << "opened";
  } catch (const EHostDatabaseError& e) {
    EXPECT_NE(e.Message().find("schema version 99 is newer than this host knows"), String::npos) << e.Message();
  }
  OpenRaw(db);
  EXPECT_EQ(db.SchemaVersion(), 99);
  EXPECT_FALSE(db.HasTable("BasicFieldInfo"));

  WriteFileText(file, String(200, 'x'));
  EXPECT_THROW(db.Open(GBKToUTF8(file)), EHostDatabaseError);
  EXPECT_EQ(ReadFileText(file), String(200, 'x'));
}
