// The retail form's query over the retail bills of the demo data
// (host/HostRetailExport.cpp): its nine parameters, the member card, the
// member's name on the bill rows, and that the full edition's query never
// shows a retail bill.
#include <gtest/gtest.h>

#include "host/HostDatabase.h"
#include "host/HostIntf.h"
#include "platform/rtl/Numbers.h"

namespace {

class HostRetailQuery : public testing::Test {
 protected:
  void SetUp() override {
    Db.Open(":memory:");
    RegisterHostProcs(Db);
  }

  // The retail form's nine parameters in its order, over every demo day.
  TDataPacket Retail(const String& card, int isBill = 1, int isAll = 0) {
    TProcCall call;
    call.ParamNames = {"@BeginDate", "@EndDate", "@billcode", "@isall", "@IsBill",
                       "@IsFP",      "@Chk_TB",  "@CardNo",   "@PosId"};
    call.ParamValues = {Variant("2000-01-01"), Variant("2999-12-31"), Variant(""),       Variant(isAll),
                        Variant(isBill),       Variant(0),            Variant(0),        Variant(card),
                        Variant(1)};
    EXPECT_EQ(Db.RunProc("z_queryBill", call), 0);
    return call.Result;
  }

  static size_t RetailCol(const TDataPacket& p, const char* name) {
    for (size_t i = 0; i < p.Fields.size(); ++i)
      if (p.Fields[i].Name == name) return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
  }

  // "billid" (and ".ord" on line rows) of every row, then ":" and the
  // column asked for.
  static String RetailIds(const TDataPacket& p, const char* also = nullptr) {
    const bool lines = std::any_of(p.Fields.begin(), p.Fields.end(), [](const auto& f) { return f.Name == "ord"; });
    String s;
    for (const auto& r : p.Records) {
      s += (s.empty() ? "" : " ") + VarToStr(r[RetailCol(p, "billid")]);
      if (lines) s += "." + VarToStr(r[RetailCol(p, "ord")]);
      if (also) s += ":" + VarToStr(r[RetailCol(p, also)]);
    }
    return s;
  }

  THostDatabase Db;
};

}  // namespace

TEST_F(HostRetailQuery, CardSelectsTheMembersBillsAndRowsNameTheMember) {
  EXPECT_EQ(RetailIds(Retail(""), "vipname"), "101:张丽 102:张丽 103:王强 104:");
  EXPECT_EQ(RetailIds(Retail("", 1, 1)), "101 102 103 104 105");
  EXPECT_EQ(RetailIds(Retail("V1001"), "vipname"), "101:张丽 102:张丽");
  EXPECT_EQ(RetailIds(Retail("V1002", 0, 1), "Spbm"), "103.1:YP002 103.2:YP002 105.1:YP001");
  // The line rows are the full edition's; only bill rows gain the name.
  const TDataPacket lines = Retail("", 0);
  EXPECT_FALSE(std::any_of(lines.Fields.begin(), lines.Fields.end(), [](const auto& f) { return f.Name == "vipname"; }));
  const TDataPacket bills = Retail("");
  EXPECT_EQ(bills.Fields.back().Name, "vipname");
  EXPECT_EQ(bills.Fields[RetailCol(bills, "vipname")].DataType, TFieldType::ftString);
}

TEST_F(HostRetailQuery, CardNumbersAreBoundValues) {
  // The member whose card holds a quote and "%" is found by exactly that
  // card; texts that would change a spliced statement find nothing.
  Db.Execute("insert into RetailExportBill (billid, VipCard) values (106, ?1)", {Variant("V'1003%")});
  Db.Execute("insert into BillIndex (billid, Source, billtype, BillCode, BillDate, btypeid, PosId) values"
             " (106, 0, 151, 'LS-6', '2020-01-02', '90001', 1)");
  Db.Execute("insert into BillDetail (billid, ord, ptypeid, Qty, Price, Total, TaxPrice, TaxTotal, TaxRate)"
             " values (106, 1, '00001', 1, 1, 1, 1.13, 1.13, 0.13)");
  EXPECT_EQ(RetailIds(Retail("V'1003%"), "vipname"), "106:李卡");
  for (const String& card : {String("V%"), String("V1001' or '1'='1"), String("'"), String(60, '9'),
                             String("V1001 "), String("v1001")})
    EXPECT_EQ(RetailIds(Retail(card)), "") << card;
  EXPECT_EQ(Db.Query("select count(*) from RetailExportBill").Records[0][0].AsInteger(), 6);
}

TEST_F(HostRetailQuery, FullEditionNeverSeesRetailBillsAndUnknownNamesStayErrors) {
  TProcCall full;
  full.ParamNames = {"@BeginDate", "@EndDate", "@isall", "@IsBill"};
  full.ParamValues = {Variant("2000-01-01"), Variant("2999-12-31"), Variant(1), Variant(1)};
  Db.RunProc("z_queryBill", full);
  const size_t id = RetailCol(full.Result, "billid");
  for (const auto& r : full.Result.Records) EXPECT_LT(r[id].AsInteger(), 101);
  TProcCall bad;
  bad.ParamNames = {"@CardNo", "@VipName"};
  bad.ParamValues = {Variant("V1001"), Variant("x")};
  try {
    Db.RunProc("z_queryBill", bad);
    ADD_FAILURE() << "an unknown parameter passed";
  } catch (const EHostDatabaseError& e) {
    EXPECT_NE(e.Message().find("unknown parameter \"@VipName\""), String::npos) << e.Message();
  }
}
