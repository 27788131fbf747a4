// The host's insurance side: the schema step over an older database, the
// settlement procedures, planned failures, the one-statement query, the
// retail document and the print manager's page.
#include <gtest/gtest.h>

#include <sstream>

#include "bizcontrols/rkGTypeDefine.h"
#include "host/HostInsurance.h"
#include "host/HostSchema.h"
#include "platform/db/ClientDataSet.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "plugin/uPrintItem.h"

namespace {

// Exercises the host's insurance procedures, retail documents and print output through
// THostMainIntf over an in-memory database. SetUp opens Db, registers the procedures on it and
// only then creates Main, so each fixture test starts from freshly made tables. Tests change data
// through Main and mostly check it with a direct query on Db, which catches a wrong return code
// and a wrong row separately. Text the host prints goes through Screen into Out. Main is declared
// last and so released first, before the database and screen it was created with.
class HostInsurance : public testing::Test {
 protected:
  void SetUp() override {
    Db.Open(":memory:");
    RegisterHostProcs(Db);
    Main = ComPtr<THostMainIntf>(Create<THostMainIntf>(Db, Screen));
  }
  // Gives the first column of the first row. No row and a NULL both give 0, so the callers ask for
  // count(*), which returns one row even when nothing matches.
  Integer InsScalar(const String& sql) {
    TDataPacket p = Db.Query(sql);
    return p.Records.empty() || p.Records[0][0].IsNull() ? 0 : p.Records[0][0].AsInteger();
  }
  std::ostringstream Out;
  THostScreen Screen{Out};
  THostDatabase Db;
  ComPtr<THostMainIntf> Main;
};

TEST(HostInsuranceSchema, AnOlderDatabaseKeepsItsBillsWhichBecomeRetailSales) {
  String file = GetTempDir() + "/kelohost_insurance_schema.db";
  // A file left by an earlier run would already have all steps, and the upgrade below would not be
  // exercised.
  DeleteFile(file);
  const auto steps = HostSchemaSteps();
  {
    // The inner scope closes this connection before the file is opened again below.
    THostDatabase db;
    db.OpenUnstepped(GBKToUTF8(file));
    db.InTransaction([&] {
      // Stops one short: with n steps, indexes 0 to n-2 run and the last is left for Open. Writing
      // i + 1 < size() also avoids the unsigned wrap of size() - 1 on an empty list.
      for (size_t i = 0; i + 1 < steps.size(); ++i) steps[i](db);
    });
    // Records how many steps have run, so that Open finds just the last one outstanding.
    db.Execute("PRAGMA user_version = " + IntToStr(Integer(steps.size() - 1)));
    // Marks a row with a value of the test's own; finding 99 after the upgrade shows the row was
    // kept and not made anew.
    db.Execute("update RetailBillIndex set Total = 99 where billid = 2");
  }
  THostDatabase db;
  db.Open(GBKToUTF8(file));
  EXPECT_EQ(db.SchemaVersion(), Integer(steps.size()));
  EXPECT_EQ(db.Query("select Total from RetailBillIndex where billid = 2").Records[0][0].AsInteger(), 99);
  EXPECT_EQ(db.Query("select count(*) from RetailBillIndex where billtype = 151").Records[0][0].AsInteger(), 2);
  EXPECT_TRUE(db.HasTable("YB_RetailSSPayInfo"));
  // ID, the 58 values (DELETED among them), the sale's number, till and
  // bill.
  EXPECT_EQ(db.Query("select count(*) from pragma_table_info('YB_RetailSSPayInfo')").Records[0][0].AsInteger(), 62);
  EXPECT_EQ(db.Query("select count(*) from CenterCode").Records[0][0].AsInteger(), 2);
  db.Execute("select 1");  // still usable
  DeleteFile(file);
}

TEST_F(HostInsurance, CentreCodesAreListedAddedAndRemoved) {
  OleVariant data, out;
  // Starts from two codes, one of them 330200. Adding 330300 and deleting 330200 leaves 330100 and
  // 330300, so the count is 2 again and the codes themselves have to be compared.
  EXPECT_EQ(Main->ExecuteProcByName("VQ_InsCenterCode", {"@Code", "@Name"}, {Variant("330300"), Variant("温州")}, out), 0);
  EXPECT_EQ(Main->ExecuteProcByName("VQ_DelCenterCode", {"@Code"}, {Variant("330200")}, out), 0);
  EXPECT_EQ(Main->OpenProcByName("VQ_GetCenterCode", data), 0);
  TDataPacket p = DecodeDataPacket(data);
  ASSERT_EQ(p.Records.size(), 2u);
  EXPECT_EQ(VarToStr(p.Records[0][0]), "330100");
  EXPECT_EQ(VarToStr(p.Records[1][0]), "330300");
  EXPECT_EQ(p.Fields[0].Name, "Code");
}

TEST_F(HostInsurance, AQueryIsOneStatement) {
  OleVariant data;
  // A closing semicolon followed by blanks does not count as a second statement.
  EXPECT_TRUE(Main->OpenSql(u"select count(*) from ptype;  ", data));
  EXPECT_FALSE(Main->OpenSql(u"select 1; delete from ptype", data));
  EXPECT_FALSE(Main->OpenSql(u"select * from ptype where typeid='x'; update ptype set Name='x'", data));
  EXPECT_GT(InsScalar("select count(*) from ptype"), 0);
  // The refused update has no where clause, so had it run, every row of ptype would now be named
  // x.
  EXPECT_EQ(InsScalar("select count(*) from ptype where Name = 'x'"), 0);
}

TEST_F(HostInsurance, PlannedFailuresComeBeforeOrAfterTheWork) {
  OleVariant out, data;
  struct {
    const char* Name;
    THostFaults::TWhen When;
    bool Done;
  } cases[] = {{"ExecuteSQL", THostFaults::TWhen::Before, false}, {"ExecuteSQL", THostFaults::TWhen::After, true}};
  Integer n = 0;
  for (const auto& c : cases) {
    // Before fails the call without doing its work; After does the work and still reports failure,
    // as when a reply is lost.
    Main->Faults().FailNext(c.Name, c.When, 1);
    EXPECT_FALSE(Main->ExecuteSQL(GBKToWide("insert into CenterCode values ('9" + IntToStr(++n) + "', 'x')")));
    // Each case inserts a code of its own, 91 and then 92, so the row looked for can only come
    // from the call just made.
    EXPECT_EQ(InsScalar("select count(*) from CenterCode where Code = '9" + IntToStr(n) + "'"), c.Done ? 1 : 0);
  }
  EXPECT_TRUE(Main->ExecuteSQL(u"select 1"));
  // A count of 2 fails A1 and A2, and A3 succeeds. Because the failure comes after the work, all
  // three rows are there.
  Main->Faults().FailNext("VQ_InsCenterCode", THostFaults::TWhen::After, 2);
  EXPECT_EQ(Main->ExecuteProcByName("VQ_InsCenterCode", {"@Code", "@Name"}, {Variant("A1"), Variant("a")}, out), -1);
  EXPECT_EQ(Main->ExecuteProcByName("VQ_InsCenterCode", {"@Code", "@Name"}, {Variant("A2"), Variant("a")}, out), -1);
  EXPECT_EQ(Main->ExecuteProcByName("VQ_InsCenterCode", {"@Code", "@Name"}, {Variant("A3"), Variant("a")}, out), 0);
  EXPECT_EQ(InsScalar("select count(*) from CenterCode where Code like 'A%'"), 3);
  Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, 1);
  EXPECT_FALSE(Main->OpenSql(u"select 1", data));
  // A failed query leaves the result null, so a caller cannot mistake it for an empty packet.
  EXPECT_TRUE(data.IsNull());
  EXPECT_TRUE(Main->OpenSql(u"select 1", data));
}

TEST_F(HostInsurance, TheRetailDocumentOfABillOrANewSale) {
  CreateInsuranceDemoData(Db);
  CreateInsuranceDemoData(Db);  // once only
  auto bill = ComPtr<THostRetailDocument>(Create<THostRetailDocument>(Db, Screen, String("LS-2017-06-28-0904")));
  EXPECT_EQ(bill->BillType(), 152);
  EXPECT_EQ(bill->GetBillID(), 904);
  TDataPacket rows = DecodeDataPacket(bill->GetDetailData());
  ASSERT_EQ(rows.Fields.size(), 4u);
  EXPECT_EQ(rows.Fields[0].Name, "typeid");
  EXPECT_EQ(rows.Fields[3].Name, "Total");
  ASSERT_EQ(rows.Records.size(), 1u);
  // The existing bill has type 152 and a negative line total, while the new sale below has type
  // 151.
  EXPECT_EQ(rows.Records[0][3].AsDouble(), -10.5);
  EXPECT_THROW(Create<THostRetailDocument>(Db, Screen, String("LS-404")), EHostDatabaseError);

  auto sale = ComPtr<THostRetailDocument>(Create<THostRetailDocument>(
      Db, Screen, std::vector<THostRetailDocument::TLine>{{"00009'A", 1, 8, 8}}));
  // A sale built from lines has no bill behind it, so its id is 0.
  EXPECT_EQ(sale->GetBillID(), 0);
  EXPECT_EQ(sale->BillType(), 151);
  std::vector<TPacketParam> pay = {{"1", TFieldType::ftFloat, TParamType::ptInput, Variant(47.5)}};
  EXPECT_TRUE(sale->ShowAcctount(EncodeParamPacket(pay)));
  // The account question is answered yes until this call; the same parameters then give the other
  // result.
  sale->SetAccountAnswer(false);
  EXPECT_FALSE(sale->ShowAcctount(EncodeParamPacket(pay)));
  EXPECT_NE(Out.str().find("Account 1=47.5 -> Yes"), std::string::npos);
  EXPECT_NE(Out.str().find("Account 1=47.5 -> No"), std::string::npos);
  // The type id contains a quote, so the look-up must find the record with that character intact.
  EXPECT_EQ(WideToGBK(Main->GetBasicLocalValue(TFieldsList::flPUserCode, "00009'A")), "YP009");
}

TEST_F(HostInsurance, ThePrintManagerShowsItsItemsAndRowCount) {
  auto items = MakeOwned<TPrintItemList>();
  items->Add("姓名", Variant("张三").ToOleVariant(), TValueType::vtString);
  items->Add("总费用", Variant(47.5).ToOleVariant(), TValueType::vtDouble);
  TDataPacket p;
  p.Fields = {{"a", TFieldType::ftInteger, 0}};
  p.Records = {{Variant(1)}, {Variant(2)}, {Variant(3)}};
  // The list is lent as a raw pointer; items keeps ownership and outlives the call.
  Main->RunPrintManage("医保结算单", items.get(), EncodeDataPacket(p), false);
  // The screen writes UTF-8 while the literals here are GBK, so the output is converted before
  // searching.
  String shown = UTF8ToGBK(Out.str());
  EXPECT_NE(shown.find("PrintManage 医保结算单"), String::npos);
  EXPECT_NE(shown.find("  姓名=张三"), String::npos);
  EXPECT_NE(shown.find("  总费用=47.5"), String::npos);
  EXPECT_NE(shown.find("  rows=3"), String::npos);
}

}  // namespace
