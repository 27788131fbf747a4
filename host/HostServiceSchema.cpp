// Schema step 2: the tables behind the host's service objects, and their
// demo rows (DemoData).
//
// Master tables (ptype, btype, etype, ktype) share their first columns:
// typeid (the id of five characters per level, "00000" the root), rec (the
// record number, 1 and up, that names the record's row in the master-data
// cache), sonnum (the number of children), parid (the parent's typeid),
// usercode, FullName and Name. A row inserted without rec gets the next
// free one, and the parent's son count follows inserts and deletes, so
// later steps and tests can add rows with plain inserts.
#include "host/DemoData.h"
#include "host/HostDatabase.h"
#include "host/HostSchema.h"

namespace {

// The indexes and triggers that keep rec and sonnum of a master table.
String MasterTableTriggers(const String& t) {
  // A row inserted without rec sits in the table with a null rec until its trigger runs; the
  // unique index allows that because SQLite counts nulls as distinct. max(rec) skips the null, so
  // after recs 1 to 4 the new row gets 5, and the first row of an empty table gets 1. The son
  // triggers touch the direct parent only. A parent that does not exist matches no row, so
  // children inserted before their parent are not counted. The test sonnum > 0 keeps a count from
  // going negative. An UPDATE of parid fires none of these triggers.
  return "CREATE UNIQUE INDEX " + t + "_rec ON " + t + "(rec);\n" +                      //
         "CREATE INDEX " + t + "_usercode ON " + t + "(usercode);\n" +                   //
         "CREATE INDEX " + t + "_parid ON " + t + "(parid);\n" +                         //
         "CREATE TRIGGER " + t + "_newrec AFTER INSERT ON " + t + " WHEN new.rec IS NULL BEGIN\n" +
         "  UPDATE " + t + " SET rec = (SELECT ifnull(max(rec), 0) + 1 FROM " + t + ") WHERE typeid = new.typeid;\n" +
         "END;\n" +                                                                      //
         "CREATE TRIGGER " + t + "_addson AFTER INSERT ON " + t + " BEGIN\n" +
         "  UPDATE " + t + " SET sonnum = sonnum + 1 WHERE typeid = new.parid;\n" +     //
         "END;\n" +                                                                      //
         "CREATE TRIGGER " + t + "_delson AFTER DELETE ON " + t + " BEGIN\n" +
         "  UPDATE " + t + " SET sonnum = sonnum - 1 WHERE typeid = old.parid AND sonnum > 0;\n" +
         "END;\n";
}

// Builds the script for a whole master table: the shared columns, the caller's own, then the
// indexes and triggers, which can only be created once the table exists. ptype does not go through
// here, since it exists already and is altered instead.
String MasterTable(const String& t, const String& extraColumns) {
  // extraColumns is pasted straight after the last shared column, so it must start with a comma,
  // as ", Memo TEXT" does. Both arguments become SQL text unquoted and must be plain identifiers
  // and column definitions.
  return "CREATE TABLE " + t +
         "(\n"
         "  typeid TEXT PRIMARY KEY, rec INTEGER, sonnum INTEGER NOT NULL DEFAULT 0,\n"
         "  parid TEXT NOT NULL DEFAULT '00000', usercode TEXT, FullName TEXT, Name TEXT" +
         extraColumns + ");\n" + MasterTableTriggers(t);
}

// The primary keys here are part of how the service events save. Their "insert or replace",
// "insert or ignore" and "on conflict" statements find an existing row by exactly these columns,
// so a changed key would leave duplicates or overwrite other rows. The defaults matter as well:
// GridLayout and Layout rows are first inserted with their key alone and filled by an update.
// Layout.NumberType defaults to -1 for no field because 0 is a usable offset. A FuncLimit row
// denies a function to an employee rather than granting it.
const char* const ServiceTables = R"(
CREATE TABLE BasicFieldInfo(
  FieldID INTEGER PRIMARY KEY, Caption TEXT NOT NULL DEFAULT '', DisplayCaption TEXT NOT NULL DEFAULT '',
  DatabaseName TEXT NOT NULL DEFAULT '', ValueType INTEGER NOT NULL DEFAULT 0, Digital INTEGER NOT NULL DEFAULT 0,
  MaxValue REAL NOT NULL DEFAULT 0, MinValue REAL NOT NULL DEFAULT 0, Length INTEGER NOT NULL DEFAULT 0,
  Positive INTEGER NOT NULL DEFAULT 0, Alignment INTEGER NOT NULL DEFAULT 0,
  DisplayFormat INTEGER NOT NULL DEFAULT 0, DisplayColWidth INTEGER NOT NULL DEFAULT 80,
  UserVisible INTEGER NOT NULL DEFAULT 1, GridVisible INTEGER NOT NULL DEFAULT 0,
  DisplayOrder INTEGER NOT NULL DEFAULT 0, SelectData TEXT NOT NULL DEFAULT '',
  BasicTypeOther INTEGER NOT NULL DEFAULT 0, ExpressVisible INTEGER NOT NULL DEFAULT 0,
  FixedField INTEGER NOT NULL DEFAULT 0);
CREATE TABLE FieldConfig(
  FieldID INTEGER PRIMARY KEY, Caption TEXT, BasicOrd INTEGER, OffSet INTEGER, DisplayCaption TEXT,
  ColWidth INTEGER, Digital INTEGER, Length INTEGER, Alignment INTEGER, DisplayFormat INTEGER,
  ValueType INTEGER, NumberType INTEGER, ExpressVisible INTEGER, BasicTypeOther INTEGER,
  UserVisible INTEGER, Layout INTEGER, Config INTEGER);
CREATE TABLE VsfFieldCaption(
  FieldID INTEGER, VchType INTEGER, ControlName TEXT, Caption TEXT,
  PRIMARY KEY(FieldID, VchType, ControlName));
CREATE TABLE GridLayout(
  Module INTEGER, BasicType INTEGER, Title TEXT, ConfigStr TEXT NOT NULL DEFAULT '',
  DesignStr TEXT NOT NULL DEFAULT '', CaptionStr TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(Module, BasicType, Title));
CREATE TABLE GridLocalLayout(
  AssisTag TEXT, Module INTEGER, ConfigStr TEXT NOT NULL DEFAULT '', PRIMARY KEY(AssisTag, Module));
CREATE TABLE Layout(
  GroupID INTEGER, ControlName TEXT, FieldDataType INTEGER NOT NULL DEFAULT 0, Length INTEGER NOT NULL DEFAULT 0,
  Digit INTEGER NOT NULL DEFAULT 0, NumberType INTEGER NOT NULL DEFAULT -1, BasicType INTEGER NOT NULL DEFAULT 0,
  FieldsList INTEGER NOT NULL DEFAULT 0, BasicTypeOther INTEGER NOT NULL DEFAULT 0,
  DisplayCaption TEXT NOT NULL DEFAULT '', Visible INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY(GroupID, ControlName));
CREATE TABLE BusinessParam(
  ID INTEGER PRIMARY KEY, GroupID INTEGER, ParamName TEXT, ParamCaption TEXT, ParamComment TEXT,
  BasicType INTEGER NOT NULL DEFAULT 0, IsNumeric INTEGER NOT NULL DEFAULT 0, DateType INTEGER NOT NULL DEFAULT 0,
  IsOutputPara INTEGER NOT NULL DEFAULT 0, IsGrid INTEGER NOT NULL DEFAULT 0, MatchControl TEXT, ControlName TEXT,
  Value TEXT);
CREATE TABLE SelfBasicType(
  SelfBtID INTEGER PRIMARY KEY, Name TEXT, ClassID INTEGER NOT NULL DEFAULT 0, Stop INTEGER NOT NULL DEFAULT 0,
  deleted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE SelfBasicData(
  rec INTEGER PRIMARY KEY, SelfBtID INTEGER, sTypeid TEXT, Parid TEXT NOT NULL DEFAULT '00000', FullName TEXT,
  UserCode TEXT, PyCode TEXT, Field1 TEXT, Field2 TEXT, Field3 TEXT, Field4 TEXT,
  deleted INTEGER NOT NULL DEFAULT 0, ClassID INTEGER NOT NULL DEFAULT 0, sSonnum INTEGER NOT NULL DEFAULT 0,
  UNIQUE(SelfBtID, sTypeid));
CREATE TABLE BasicLimit(
  EtypeID TEXT, BasicOrd INTEGER, Offset INTEGER, HasLimit INTEGER, PRIMARY KEY(EtypeID, BasicOrd, Offset));
CREATE TABLE GridLimit(EtypeID TEXT, Module INTEGER, Captions TEXT, PRIMARY KEY(EtypeID, Module));
CREATE TABLE Functions(
  FID INTEGER PRIMARY KEY, FuncNo INTEGER NOT NULL DEFAULT 0, Caption TEXT, DispCaption TEXT, ClassName TEXT,
  ParamList TEXT NOT NULL DEFAULT '', DefParams TEXT NOT NULL DEFAULT '', ImageOrder INTEGER NOT NULL DEFAULT 0,
  Version TEXT NOT NULL DEFAULT '', InVersion INTEGER NOT NULL DEFAULT 1, InRelate INTEGER NOT NULL DEFAULT 1,
  InMenu INTEGER NOT NULL DEFAULT 1, ActionName TEXT NOT NULL DEFAULT '');
CREATE TABLE FuncLimit(EtypeID TEXT, FID INTEGER, PRIMARY KEY(EtypeID, FID));
CREATE TABLE Menus(
  MID INTEGER PRIMARY KEY, ParID INTEGER NOT NULL DEFAULT 0, SMID INTEGER NOT NULL DEFAULT 0,
  FID INTEGER NOT NULL DEFAULT 0, EID TEXT NOT NULL DEFAULT '', IsSysMenu INTEGER NOT NULL DEFAULT 1,
  ClassName TEXT NOT NULL DEFAULT '', DispCaption TEXT, SysCaption TEXT, Ord INTEGER NOT NULL DEFAULT 0);
CREATE TABLE ControlRelateFuncs(
  EtypeID TEXT NOT NULL DEFAULT '', ControlNo INTEGER, FID INTEGER, Ord INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(EtypeID, ControlNo, FID));
CREATE TABLE VchType(VchType INTEGER PRIMARY KEY, Name TEXT);
)";

}  // namespace

// Can run only once on a database, after the step that created ptype, as the added columns and
// tables must not exist yet. The parent id is the typeid without its last five characters:
// "0000100002" gets parid "00001", while a five-character id keeps the default "00000" and stands
// at the root.
void HostSchemaStep2(THostDatabase& db) {
  // The first host's products become a master table; their rows keep their
  // data and get recs in typeid order.
  db.Execute(R"(
ALTER TABLE ptype ADD COLUMN rec INTEGER;
ALTER TABLE ptype ADD COLUMN sonnum INTEGER NOT NULL DEFAULT 0;
ALTER TABLE ptype ADD COLUMN parid TEXT NOT NULL DEFAULT '00000';
UPDATE ptype SET rec = x.r FROM (SELECT typeid, row_number() OVER (ORDER BY typeid) AS r FROM ptype) AS x
  WHERE x.typeid = ptype.typeid;
UPDATE ptype SET parid = substr(typeid, 1, length(typeid) - 5) WHERE length(typeid) > 5;
)");
  // The existing rows already have distinct recs, so the unique index can be built, and numbering
  // goes on from there: with eight products the next plain insert gets rec 9.
  db.Execute(MasterTableTriggers("ptype"));
  // The products were inserted before the son triggers existed, so their children are counted once
  // here, from the parid values just filled in. With "0000100001" and "0000100002" in the table,
  // "00001" gets 2 and both children get 0. From then on the triggers only add or subtract one.
  db.Execute("UPDATE ptype SET sonnum = (SELECT count(*) FROM ptype c WHERE c.parid = ptype.typeid)");
  db.Execute(MasterTable("btype", ", Address TEXT, Phone TEXT, Person TEXT"));
  db.Execute(MasterTable("etype", ", Department TEXT, Tel TEXT"));
  db.Execute(MasterTable("ktype", ", Memo TEXT"));
  db.Execute(ServiceTables);
  // Comes last because the demo rows need the tables above, and because rows added to the master
  // tables from here on are numbered and counted by the triggers.
  AddDemoServiceData(db);
}
