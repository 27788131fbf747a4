// The host's bills and the export's procedures, over the demo data of a
// fresh database (see host/HostBillsDemo.cpp for what each bill is for).
#include <gtest/gtest.h>

#include <sstream>

#include "host/HostBills.h"
#include "host/HostIntf.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"

namespace {

using TArgs = std::vector<std::pair<String, Variant>>;

// A result read by column name.
struct TRows {
  // The packet exactly as the procedure handed it back. The readers below look columns up by name,
  // so a test that reads one value doesn't depend on the column order, which has its own check
  // through Names().
  TDataPacket P;
  // Compares names with exact letter case and takes the first match. A missing column records a
  // failure without stopping the test and yields index 0, so the caller goes on with the value of
  // the first column; read the "no column" message first when later comparisons fail as well.
  size_t Col(const String& name) const {
    for (size_t i = 0; i < P.Fields.size(); ++i)
      if (P.Fields[i].Name == name) return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
  }
  // Goes through at() for both the row and the column, so asking for a row that a query did not
  // return raises an error instead of reading past the end.
  const Variant& At(size_t row, const String& name) const { return P.Records.at(row).at(Col(name)); }
  String Str(size_t row, const String& name) const { return VarToStr(At(row, name)); }
  size_t Size() const { return P.Records.size(); }
  std::vector<String> Names() const {
    std::vector<String> n;
    for (const auto& f : P.Fields) n.push_back(f.Name);
    return n;
  }
  // "billid" of every row, or "billid.ord" for line rows.
  String Ids() const {
    // Keeps the rows in the order of the result, so comparing with the returned text checks which
    // rows came, their order and the absence of repeats in one go. Two line rows of bill 1 read
    // "1.1 1.2"; an empty result gives "".
    String s;
    bool lines = false;
    // The kind of row is told from the columns, not from what was asked for. A query that returns
    // bills where lines were expected therefore shows up as "20 21" against "20.1 20.2 21.1".
    for (const auto& f : P.Fields) lines = lines || f.Name == "ord";
    for (size_t r = 0; r < Size(); ++r) {
      s += (s.empty() ? "" : " ") + Str(r, "billid");
      if (lines) s += "." + Str(r, "ord");
    }
    return s;
  }
};

// GoogleTest builds a new fixture object for each test, and with it a new database. Marks, claims
// and inserted rows of one test are never seen by another, so tests may change the demo data
// freely without putting it back.
class HostBills : public testing::Test {
 protected:
  // ":memory:" gives a private SQLite database that ends with its connection. The procedures have
  // to be registered before the first Run or Error, since both call them by name.
  void SetUp() override {
    Db.Open(":memory:");
    RegisterHostProcs(Db);
  }

  // Calls a procedure that is expected to succeed: a return value other than 0 is recorded as a
  // failure, while an exception is not caught here and ends the test. Calls that should be refused
  // go through Error instead.
  TRows Run(const char* proc, const TArgs& args) {
    TProcCall call;
    for (const auto& [n, v] : args) {
      call.ParamNames.push_back(n);
      call.ParamValues.push_back(v);
    }
    EXPECT_EQ(Db.RunProc(proc, call), 0);
    return TRows{call.Result};
  }

  // The export form's fourteen parameters over a period holding every demo
  // bill, with some replaced or added.
  TRows Query(const TArgs& changes = {}, int isBill = 1) {
    // With these defaults 0 stands for "no condition" in @brec, @erec, @Tax, @TypeIndex and
    // @pzPosId, and so does an empty @billcode or @Comments. @PosId is different: 1 is a real
    // restriction, and so is @isall 0, which hides exported bills.
    TArgs args = {{"@BeginDate", Variant("2000-01-01")}, {"@EndDate", Variant("2999-12-31")},
                  {"@billcode", Variant("")},           {"@brec", Variant(0)},
                  {"@erec", Variant(0)},                {"@isall", Variant(0)},
                  {"@IsBill", Variant(isBill)},         {"@IsFP", Variant(0)},
                  {"@Chk_TB", Variant(1)},              {"@Tax", Variant(0.0)},
                  {"@Comments", Variant("")},           {"@PosId", Variant(1)},
                  {"@TypeIndex", Variant(0)},           {"@pzPosId", Variant(0)}};
    // A change whose name matches a default exactly takes its place; another name is appended.
    // {"@Tax", 9} overwrites the 0.0, while {"@ZdFlag", 1} becomes a fifteenth parameter. The
    // match is by letter case, so "@tax" would be appended and then refused by the procedure as
    // given twice.
    for (const auto& c : changes) {
      bool replaced = false;
      for (auto& a : args)
        if (a.first == c.first) a.second = c.second, replaced = true;
      if (!replaced) args.push_back(c);
    }
    return Run("z_queryBill", args);
  }

  // Looks the number up by typeid so that the tests don't depend on the rec values the demo data
  // was given. The table name is joined into the text because SQL cannot bind an identifier; pass
  // literals here. An unknown id fails at at(0).
  Integer Rec(const char* table, const char* id) {
    return Db.Query(String("select rec from ") + table + " where typeid = ?1", {Variant(id)})
        .Records.at(0)
        .at(0)
        .AsInteger();
  }

  // Takes the year and month from bill 1 and puts the day behind them, so the tests hold whatever
  // month the demo bills fall in. If bill 1 were dated 2024-05-17, the first eight characters
  // would be "2024-05-" and Day(3) would give "2024-05-03"; without the added "0" the text would
  // not be a YYYY-MM-DD date.
  String Day(int day) {
    return Db.Query("select substr(BillDate, 1, 8) from BillIndex where billid = 1").Records[0][0].AsString() +
           (day < 10 ? "0" : "") + IntToStr(day);
  }

  // The counterpart of Run for calls that should be refused. Only EHostDatabaseError is caught, so
  // another kind of exception still fails the test. A call that goes through gives "(no error)",
  // which contains none of the expected messages and so makes the search for them fail readably.
  String Error(const char* proc, const TArgs& args) {
    TProcCall call;
    for (const auto& [n, v] : args) {
      call.ParamNames.push_back(n);
      call.ParamValues.push_back(v);
    }
    try {
      Db.RunProc(proc, call);
    } catch (const EHostDatabaseError& e) {
      return e.Message();
    }
    return "(no error)";
  }

  // Shared by the helpers and the test bodies, which also query it directly to look at what a
  // procedure left in the tables.
  THostDatabase Db;
};

// The comparison is between whole vectors, so the order counts as well as the names: a column
// added, dropped or moved in the procedure has to be changed here too.
const std::vector<String> BillColumnNames = {
    "billid", "billtype", "BRec", "bille",  "gx",      "Djh",    "fph",        "billdate", "billname", "eFullName",
    "Gfmc",   "Gfsh",     "Gfdzdh", "Gfyhkhh", "Gfyhzh", "totalmoney", "Bz",   "totalqty", "isout"};
// Line rows are not bill rows with columns added at the end. They start with gx, carry ord and
// PRec and have no totalqty, so the two lists are kept apart.
const std::vector<String> LineColumnNames = {
    "gx",     "billid",  "ord",    "billtype", "bille",      "BRec",   "PRec",   "Djh",  "fph",      "billdate",
    "billname", "eFullName", "Gfmc", "Gfsh",   "Gfdzdh",     "Gfyhkhh", "Gfyhzh", "totalmoney", "Spbm", "Spmc",
    "Ggxh",   "Jldw",    "ssflbm", "jobnumber", "Sl",        "Dj",     "Je",     "hsDj", "hsJe",     "Slv",
    "HbFlag", "isout"};

// Inherits the fallback of Col: for a missing name it reports the failure and then returns the
// type of the first column.
TFieldType TypeOf(const TRows& r, const String& name) { return r.P.Fields[r.Col(name)].DataType; }

}  // namespace

TEST_F(HostBills, RowsCarryExactlyTheFormsColumnsWithStableTypes) {
  // SQLite gives types to values rather than to result columns, so a column type guessed from the
  // first row would be lost when there is no row. Running the same checks on an empty result shows
  // that the types don't come from the data.
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "no rows" : "rows");
    // A number that no demo bill contains empties both results while the rest of the parameters
    // stay as they are.
    TArgs cut = empty ? TArgs{{"@billcode", Variant("nothing like it")}} : TArgs{};
    TRows bills = Query(cut, 1), lines = Query(cut, 0);
    EXPECT_EQ(bills.Names(), BillColumnNames);
    EXPECT_EQ(lines.Names(), LineColumnNames);
    EXPECT_EQ(empty, bills.Size() == 0);
    // The export reads these as whole numbers and sums these as floats,
    // whether or not the period holds any bill.
    for (const char* n : {"billid", "billtype", "BRec", "bille", "gx"})
      EXPECT_EQ(TypeOf(bills, n), TFieldType::ftInteger) << n;
    for (const char* n : {"gx", "billid", "ord", "BRec", "PRec", "HbFlag"})
      EXPECT_EQ(TypeOf(lines, n), TFieldType::ftInteger) << n;
    for (const char* n : {"totalmoney", "totalqty"}) EXPECT_EQ(TypeOf(bills, n), TFieldType::ftFloat) << n;
    for (const char* n : {"Sl", "Dj", "Je", "hsDj", "hsJe", "Slv", "totalmoney"})
      EXPECT_EQ(TypeOf(lines, n), TFieldType::ftFloat) << n;
    // isout is empty for bills that are not exported, and an empty result has no texts at all, so
    // a width measured from the data could come out as 0. The check demands at least 1 in both
    // rounds.
    for (const char* n : {"Djh", "billdate", "Gfsh", "ssflbm", "isout"}) {
      EXPECT_EQ(TypeOf(lines, n), TFieldType::ftString) << n;
      EXPECT_GE(lines.P.Fields[lines.Col(n)].Size, 1u) << n;
    }
    // The packet crosses to the plug-in.
    EXPECT_NO_THROW(DecodeDataPacket(EncodeDataPacket(lines.P)));
  }
}

TEST_F(HostBills, LineRowsShowTheBillBuyerProductAndCode) {
  // The number is searched as a part of the bill numbers, but "XS-2" occurs in just one of them,
  // that of bill 1. Its three lines are the rows 0 to 2 that the checks below read.
  TRows l = Query({{"@billcode", Variant("XS-2")}}, 0);
  ASSERT_EQ(l.Ids(), "1.1 1.2 1.3");
  EXPECT_EQ(l.Str(0, "Djh"), "XS-2");
  EXPECT_EQ(l.Str(0, "billname"), "销售出库单");
  EXPECT_EQ(l.At(0, "billtype").AsInteger(), 11);
  EXPECT_EQ(l.Str(0, "billdate"), Day(3));
  EXPECT_EQ(l.Str(0, "eFullName"), "王经理");
  EXPECT_EQ(l.Str(0, "Gfmc"), "华康大药房*连锁/一店");
  EXPECT_EQ(l.Str(0, "Gfsh"), "91440101MA59ABCD1X");
  EXPECT_EQ(l.Str(0, "Gfdzdh"), "广州市天河区体育西路1号 020-12345678");
  EXPECT_EQ(l.Str(0, "Gfyhkhh"), "工商银行天河支行");
  EXPECT_EQ(l.Str(0, "Gfyhzh"), "3602000109000123456");
  EXPECT_EQ(l.At(0, "BRec").AsInteger(), Rec("btype", "90001"));
  EXPECT_EQ(l.At(0, "PRec").AsInteger(), Rec("ptype", "00001"));
  EXPECT_EQ(l.At(1, "PRec").AsInteger(), l.At(0, "PRec").AsInteger());
  EXPECT_NE(l.At(2, "PRec").AsInteger(), l.At(0, "PRec").AsInteger());
  EXPECT_EQ(l.Str(0, "Spbm"), "YP001");
  EXPECT_EQ(l.Str(0, "Spmc"), "阿莫西林胶囊 0.25g*24粒");
  EXPECT_EQ(l.Str(0, "Ggxh"), "0.25g*24粒");
  EXPECT_EQ(l.Str(0, "Jldw"), "盒");
  EXPECT_EQ(l.Str(0, "jobnumber"), "B2401");
  EXPECT_EQ(l.Str(0, "ssflbm"), "1070301");  // seven digits: the export pads it
  EXPECT_EQ(l.Str(2, "ssflbm"), "1070302000000000000");
  EXPECT_EQ(l.At(0, "Sl").AsDouble(), 2);
  EXPECT_EQ(l.Str(0, "Dj"), l.Str(1, "Dj"));  // one product at one price twice in the bill
  // The amounts hang together: 2 pieces at 10 make 20 without tax; with 13 percent the price is 10
  // * 1.13 = 11.3 and the amount 2 * 11.3 = 22.6. Slv holds the rate as the fraction 0.13,
  // although the @Tax condition takes it as the percentage 13.
  EXPECT_EQ(l.At(0, "Dj").AsDouble(), 10);
  EXPECT_EQ(l.At(0, "Je").AsDouble(), 20);
  // 11.3, 22.6 and 0.13 have no exact binary form, so these use the comparison that allows for
  // rounding in the last places. The whole numbers above can be compared exactly.
  EXPECT_DOUBLE_EQ(l.At(0, "hsDj").AsDouble(), 11.3);
  EXPECT_DOUBLE_EQ(l.At(0, "hsJe").AsDouble(), 22.6);
  EXPECT_DOUBLE_EQ(l.At(0, "Slv").AsDouble(), 0.13);
  // This is the total of the bill, repeated in the line row; the amount of the line itself is the
  // 22.6 above.
  EXPECT_DOUBLE_EQ(l.At(0, "totalmoney").AsDouble(), 67.4);
  EXPECT_EQ(l.At(0, "gx").AsInteger(), 0);
  EXPECT_EQ(l.At(0, "HbFlag").AsInteger(), 0);
  EXPECT_EQ(l.Str(0, "isout"), "");

  // A buyer with gaps in its data: the missing parts must come out as empty text, and the joined
  // address and telephone must not keep the blank between them when there is no telephone.
  TRows b = Query({{"@billcode", Variant("XS-11")}});
  ASSERT_EQ(b.Ids(), "13");
  EXPECT_EQ(b.Str(0, "Gfmc"), "仁和诊所");
  EXPECT_EQ(b.Str(0, "Gfsh"), "");                    // no tax number: a red row
  EXPECT_EQ(b.Str(0, "Gfdzdh"), "广州市越秀区中山路8号");  // no telephone, no trailing blank
  EXPECT_DOUBLE_EQ(b.At(0, "totalmoney").AsDouble(), 45.2);
  EXPECT_EQ(b.At(0, "totalqty").AsDouble(), 4);
}

TEST_F(HostBills, TheCodeIsThatOfTheProductsDosageFormAndEmptyWithoutOne) {
  // One product has Null as its dosage form and the other an empty text. Both mean "no form", but
  // SQL compares them differently: Null equals nothing in a join, while '' would match a row whose
  // Type is ''.
  Db.Execute("insert into ptype (typeid, rec, usercode, FullName, Name, Type) values"
             " ('T0004', null, 'YPT004', '棉签', '棉签', null), ('T0005', null, 'YPT005', '纱布', '纱布', '')");
  // The date lies within the default period of Query and the point of sale is its default 1, so
  // the new bill is found with nothing but its number changed.
  Db.Execute("insert into BillIndex (billid, Source, billtype, BillCode, BillDate, btypeid, PosId)"
             " values (30, 0, 11, 'XS-30', '2020-01-01', '90001', 1)");
  Db.Execute("insert into BillDetail (billid, ord, ptypeid, Qty, Price, Total, TaxPrice, TaxTotal, TaxRate) values"
             " (30, 1, '00001', 1, 1, 1, 1, 1, 0.13), (30, 2, '00003', 1, 1, 1, 1, 1, 0.13),"
             " (30, 3, 'T0004', 1, 1, 1, 1, 1, 0.13), (30, 4, 'T0005', 1, 1, 1, 1, 1, 0.13),"
             " (30, 5, 'gone', 1, 1, 1, 1, 1, 0.13)");
  // An empty code in the table is no code either.
  Db.Execute("insert into TypeCompareTax (Type, TaxCode) values ('', '9999999')");
  TRows l = Query({{"@billcode", Variant("XS-30")}}, 0);
  // Stops here if a line is missing, since the loop below reads rows 0 to 4.
  ASSERT_EQ(l.Size(), 5u);
  const char* expected[] = {"1070301", "", "", "", ""};  // form with code; form without; none; empty; no product
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(l.Str(i, "ssflbm"), expected[i]) << i;
  EXPECT_EQ(l.At(4, "PRec").AsInteger(), 0);
  EXPECT_EQ(l.Str(4, "Spmc"), "");
}

TEST_F(HostBills, QueryConditionsPickTheirBills) {
  // Turned into text on purpose: the buyer, handler and store conditions below thereby also show
  // that a whole number may arrive as a string.
  const String b1 = IntToStr(Rec("btype", "90001")), b2 = IntToStr(Rec("btype", "90002"));
  const String e2 = IntToStr(Rec("etype", "90002"));
  const String m1 = IntToStr(Rec("mtype", "00001")), m2 = IntToStr(Rec("mtype", "00002"));
  struct TCase {
    const char* What;
    TArgs Changes;
    const char* Bills;
  };
  // The expected lists fix the order too, which is not that of the ids: bills 12 and 13, dated day
  // 6, stand before bill 3, dated day 7 or 8. Both ends of the period belong to it, as the one-day
  // case shows. The three @TypeIndex cases split the default result between them without overlap:
  // 7 + 1 + 1 = 9 bills.
  const TCase cases[] = {
      {"point of sale 1, exported bills hidden", {}, "1 2 12 13 3 4 5 6 10"},
      {"exported too", {{"@isall", Variant(1)}}, "8 1 2 12 13 3 4 5 6 10"},
      {"without adjustment bills", {{"@Chk_TB", Variant(0)}}, "1 2 12 13 3 5 6 10"},
      {"the other point of sale", {{"@PosId", Variant(2)}}, "7 9"},
      {"point of sale 0 is a point of sale, not all", {{"@PosId", Variant(0)}}, ""},
      {"a buyer by rec", {{"@brec", Variant(b2)}}, "13 5 6 10"},
      {"the other buyer", {{"@brec", Variant(b1)}, {"@PosId", Variant(2)}}, "7 9"},
      {"a handler by rec", {{"@erec", Variant(e2)}}, "12 13 5"},
      {"a number is searched inside the bill numbers", {{"@billcode", Variant("XS-1")}}, "2 12 13"},
      {"a longer number", {{"@billcode", Variant("XS-10")}}, "12"},
      {"sales bills, returns and adjustments", {{"@TypeIndex", Variant(1)}}, "1 2 12 13 3 4 10"},
      {"retail summaries", {{"@TypeIndex", Variant(2)}}, "5"},
      {"deliveries", {{"@TypeIndex", Variant(3)}}, "6"},
      {"a store by rec", {{"@pzPosId", Variant(m1)}}, "6"},
      {"the other store", {{"@pzPosId", Variant(m2)}, {"@PosId", Variant(2)}}, "7"},
      {"a comment", {{"@Comments", Variant("急")}}, "12"},
      {"bills with a line at 9 percent", {{"@Tax", Variant(9)}}, "1 12 4 5"},
      {"a rate as text", {{"@Tax", Variant(" 13 ")}}, "1 2 13 3 6"},
      {"a rate no line has", {{"@Tax", Variant(6.5)}}, ""},
      {"a period", {{"@BeginDate", Variant(Day(6))}, {"@EndDate", Variant(Day(8))}}, "12 13 3"},
      {"a period of one day", {{"@BeginDate", Variant(Day(6))}, {"@EndDate", Variant(Day(6))}}, "12 13"},
      {"no period", {{"@BeginDate", Variant::Null()}, {"@EndDate", Variant("")}}, "1 2 12 13 3 4 5 6 10"},
      {"invoice records", {{"@IsFP", Variant(1)}}, "20 21"},
      {"invoice records, exported too", {{"@IsFP", Variant(1)}, {"@isall", Variant(1)}}, "20 21 22"},
      {"conditions combine", {{"@brec", Variant(b1)}, {"@TypeIndex", Variant(1)}, {"@Chk_TB", Variant(0)}},
       "1 2 12 3"},
      {"values as the plug-in sends texts", {{"@brec", Variant(u"0")}, {"@billcode", Variant(u"XS-1")}}, "2 12 13"},
  };
  // Non-fatal checks, so one run reports all the cases that fail, each under its description.
  for (const auto& c : cases) EXPECT_EQ(Query(c.Changes).Ids(), c.Bills) << c.What;
}

TEST_F(HostBills, LineConditionsPickTheirLines) {
  struct TCase {
    const char* What;
    TArgs Changes;
    int IsBill;
    const char* Lines;
  };
  const TCase cases[] = {
      {"lines of the bills not exported", {}, 0, "1.1 1.2 1.3 2.1 2.2 12.1 13.1 3.1 3.2 4.1 5.1 6.1"},
      {"lines at 13 percent", {{"@Tax", Variant(13)}}, 0, "1.1 1.2 2.1 2.2 13.1 3.1 3.2 6.1"},
      {"lines at 9 percent", {{"@Tax", Variant("9")}}, 0, "1.3 12.1 4.1 5.1"},
      {"the whole-bill export's re-query gives lines", {{"@ZdFlag", Variant(1)}, {"@IsFP", Variant(1)}}, 1,
       "20.1 20.2 21.1"},
      {"...with exported ones", {{"@ZdFlag", Variant(1)}, {"@IsFP", Variant(1)}, {"@isall", Variant(1)}}, 1,
       "20.1 20.2 21.1 22.1"},
      {"the detail export's re-query gives bills", {{"@MxFlag", Variant(1)}, {"@IsFP", Variant(1)}}, 1, "20 21"},
      {"a return's lines", {{"@billcode", Variant("XT-")}}, 0, "3.1 3.2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Query(c.Changes, c.IsBill).Ids(), c.Lines) << c.What;
  // A return carries negative quantities and amounts in its own lines, so a reader can add it to
  // sales without looking at the bill type.
  TRows r = Query({{"@billcode", Variant("XT-")}}, 0);
  EXPECT_EQ(r.At(0, "Sl").AsDouble(), -1);
  EXPECT_DOUBLE_EQ(r.At(1, "hsJe").AsDouble(), -22.6);
}

TEST_F(HostBills, TheExportsEightAndNineParameterFormsReadEverything) {
  // Without @PosId and @Chk_TB: no condition on either.
  TArgs eight = {{"@BeginDate", Variant(u"2000-01-01")}, {"@EndDate", Variant(u"2999-12-31")},
                 {"@billcode", Variant(u"")},           {"@brec", Variant(0)},
                 {"@isall", Variant(1)},                {"@IsBill", Variant(1)},
                 {"@IsFP", Variant(0)},                 {"@erec", Variant(0)}};
  EXPECT_EQ(Run("z_queryBill", eight).Ids(), "8 1 2 12 13 3 4 5 6 7 9 10");
  eight.push_back({"@MxFlag", Variant(1)});
  EXPECT_EQ(Run("z_queryBill", eight).Ids(), "8 1 2 12 13 3 4 5 6 7 9 10");
  // Every parameter Null: no condition at all, bill rows of sales bills.
  TArgs nulls;
  // Null lifts a condition where 0 might set one: @isall 0 hides exported bills, but with Null
  // bill 8 is in the result. For @IsBill and @IsFP, Null falls back to bill rows and sales bills.
  for (const char* n : {"@BeginDate", "@EndDate", "@billcode", "@brec", "@erec", "@isall", "@IsBill", "@IsFP",
                        "@Chk_TB", "@Tax", "@Comments", "@PosId", "@TypeIndex", "@pzPosId", "@MxFlag", "@ZdFlag"})
    nulls.push_back({n, Variant::Null()});
  EXPECT_EQ(Run("z_queryBill", nulls).Ids(), "8 1 2 12 13 3 4 5 6 7 9 10");
  // Names in any letter case.
  EXPECT_EQ(Run("Z_QUERYBILL", {{"@BILLCODE", Variant("XS-10")}, {"@isALL", Variant(0)}}).Ids(), "12");
}

TEST_F(HostBills, BadParametersAreRefusedByName) {
  struct TCase {
    TArgs Args;
    const char* Says;
  };
  // 1 << 20 makes 1048576 characters, the size the expected message names. The message may quote
  // just the beginning of such a value.
  const String huge(1 << 20, 'x');
  // Names are matched without regard to letter case, which is why @brec and @BREC count as one
  // parameter given twice, but the leading @ is required. Dates are checked against the calendar,
  // not just for their shape: 30 February is refused, and so is a number such as 20240101.
  const TCase cases[] = {
      {{{"@Nonsense", Variant(1)}}, "unknown parameter \"@Nonsense\""},
      {{{"BeginDate", Variant("2020-01-01")}}, "unknown parameter \"BeginDate\""},
      {{{"@brec", Variant(1)}, {"@BREC", Variant(2)}}, "parameter @brec is given twice"},
      {{{"@IsFP", Variant(2)}}, "@IsFP must be 0 (sales bills) or 1 (invoice records), not 2"},
      {{{"@IsBill", Variant(-1)}}, "@IsBill must be 0 or 1, not -1"},
      {{{"@ZdFlag", Variant(2)}}, "@ZdFlag must be 0 or 1"},
      {{{"@brec", Variant("abc")}}, "@brec is not a whole number: \"abc\""},
      {{{"@erec", Variant(1.5)}}, "@erec is not a whole number"},
      {{{"@Tax", Variant("13%")}}, "@Tax is not a number: \"13%\""},
      {{{"@BeginDate", Variant("2024-02-30")}}, "@BeginDate is not a date YYYY-MM-DD: \"2024-02-30\""},
      {{{"@EndDate", Variant("31/12/2024")}}, "@EndDate is not a date"},
      {{{"@EndDate", Variant(20240101)}}, "@EndDate is not a date"},
      {{{"@billcode", Variant::FromBytes({1, 2})}}, "@billcode is not a text"},
      {{{"@pzPosId", Variant(huge)}}, "@pzPosId is not a whole number: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" "
                                      "(1048576 bytes)"},
  };
  // The procedure's name has to come first in the message, so that a caller who gets nothing but
  // the text knows which call failed. The limit of 200 bytes holds for all cases, the one with the
  // megabyte value included.
  for (const auto& c : cases) {
    String e = Error("z_queryBill", c.Args);
    EXPECT_NE(e.find(String("z_queryBill: ") + c.Says), String::npos) << e;
    EXPECT_LT(e.size(), 200u);
  }
  // This procedure takes no parameters at all, so whatever name is sent is unknown to it.
  EXPECT_NE(Error("vq_QueryTypeCompareTax", {{"@Type", Variant("x")}}).find("unknown parameter"), String::npos);
}

TEST_F(HostBills, ValuesAreBoundNotSplicedIntoTheQuery) {
  // "%" and "_" are the wildcards of SQL's LIKE. Taken as patterns they would match practically
  // any bill number, so finding 0 rows shows that they are searched for as plain characters. The
  // quotes would end the text early if the value were put into the statement.
  for (const String& text : {String("XS'1"), String("'; drop table BillIndex; --"), String("%"), String("_"),
                             String(1 << 20, '\'')}) {
    EXPECT_EQ(Query({{"@billcode", Variant(text)}}).Size(), 0u) << text.substr(0, 30);
    EXPECT_EQ(Query({{"@Comments", Variant(text)}}, 0).Size(), 0u) << text.substr(0, 30);
  }
  // The doubled quote is SQL's way of writing one, so the stored number is XS'9%. The same
  // characters sent as a parameter must find it, which shows that such values are matched and not
  // merely turned away.
  Db.Execute("update BillIndex set BillCode = 'XS''9%' where billid = 10");
  EXPECT_EQ(Query({{"@billcode", Variant("XS'9%")}}).Ids(), "10");
  // The table is still there with all its demo bills, so the text with "drop table" was never run
  // as a statement.
  EXPECT_EQ(Db.Query("select count(*) from BillIndex where billtype <> 151").Records[0][0].AsInteger(), 15);
}

TEST_F(HostBills, MarkedLinesAndBillsLeaveTheDefaultQuery) {
  // Tagging every line of a bill counts as exporting the bill.
  Run("Vq_UpdateInvoceTag", {{"@billid", Variant(2)}, {"@ord", Variant(1)}});
  EXPECT_EQ(Query({}, 0).Ids(), "1.1 1.2 1.3 2.2 12.1 13.1 3.1 3.2 4.1 5.1 6.1");
  EXPECT_EQ(Query({{"@billcode", Variant("XS-1")}}).Ids(), "2 12 13");
  // The number may come as wide text or as a float without a fraction; 2.0 is a whole number,
  // whereas the 1.5 sent elsewhere for @erec is refused. This tags the last open line, so from
  // here on bill 2 counts as exported although Vq_UpdateFlag was never called for it.
  Run("Vq_UpdateInvoceTag", {{"@billid", Variant(u"2")}, {"@ord", Variant(2.0)}});
  Run("Vq_UpdateInvoceTag", {{"@billid", Variant(2)}, {"@ord", Variant(2)}});  // twice is harmless
  EXPECT_EQ(Query({{"@billcode", Variant("XS-1")}}).Ids(), "12 13");
  TRows all = Query({{"@billcode", Variant("XS-1")}, {"@isall", Variant(1)}});
  ASSERT_EQ(all.Ids(), "2 12 13");
  EXPECT_EQ(all.Str(0, "isout"), "是");
  EXPECT_EQ(all.Str(1, "isout"), "");

  // A whole-bill mark hides the bill and all its lines.
  Run("Vq_UpdateFlag", {{"@billid", Variant(12)}});
  EXPECT_EQ(Query({{"@billcode", Variant("XS-1")}}).Ids(), "13");
  TRows lines = Query({{"@billcode", Variant("XS-1")}, {"@isall", Variant(1)}}, 0);
  ASSERT_EQ(lines.Ids(), "2.1 2.2 12.1 13.1");
  // Rows 0 to 2 are 2.1, 2.2 and 12.1, the exported ones; row 3 is 13.1, which is still open.
  for (size_t r = 0; r < 3; ++r) EXPECT_EQ(lines.Str(r, "isout"), "是") << r;
  EXPECT_EQ(lines.Str(3, "isout"), "");

  // Invoice records share the ids and the marks.
  Run("Vq_UpdateFlag", {{"@billid", Variant(20)}});
  EXPECT_EQ(Query({{"@IsFP", Variant(1)}}).Ids(), "21");
}

TEST_F(HostBills, MarksRefuseWhatDoesNotExist) {
  struct TCase {
    const char* Proc;
    TArgs Args;
    const char* Says;
  };
  // Several of these calls name a bill or line that exists and are wrong in just one other point,
  // such as the extra @x. They must be refused before anything is written, which the two counts at
  // the end confirm.
  const TCase cases[] = {
      {"Vq_UpdateInvoceTag", {{"@billid", Variant(2)}, {"@ord", Variant(9)}}, "bill 2 has no line 9"},
      {"Vq_UpdateInvoceTag", {{"@billid", Variant(99)}, {"@ord", Variant(1)}}, "bill 99 has no line 1"},
      {"Vq_UpdateInvoceTag", {{"@billid", Variant(2)}}, "@ord is missing"},
      {"Vq_UpdateInvoceTag", {{"@billid", Variant::Null()}, {"@ord", Variant(1)}}, "@billid is missing"},
      {"Vq_UpdateInvoceTag", {{"@billid", Variant(2)}, {"@ord", Variant(1)}, {"@x", Variant(1)}},
       "unknown parameter \"@x\""},
      {"Vq_UpdateFlag", {{"@billid", Variant(99)}}, "there is no bill 99"},
      {"Vq_UpdateFlag", {}, "@billid is missing"},
      {"Vq_UpdateFlag", {{"@billid", Variant("2 or 1=1")}}, "@billid is not a whole number"},
  };
  for (const auto& c : cases) {
    String e = Error(c.Proc, c.Args);
    EXPECT_NE(e.find(String(c.Proc) + ": " + c.Says), String::npos) << e;
  }
  // No line is tagged in the demo data either, so a single tag left by a refused call would show.
  EXPECT_EQ(Db.Query("select count(*) from BillDetail where InvoiceTag <> 0").Records[0][0].AsInteger(), 0);
  // The 2 are bills 8 and 22, which the demo data holds as exported from the start; they are the
  // ones that appear in the queries only with @isall 1.
  EXPECT_EQ(Db.Query("select count(*) from BillIndex where Exported <> 0 and billtype <> 151").Records[0][0].AsInteger(), 2);
}

TEST_F(HostBills, WriteBackNamesWholeBillNumbers) {
  // Lists "number=text" for the bills whose given column starts with R, in order of billid.
  // Besides the bills that should have been written it also shows any written by mistake.
  auto texts = [&](const char* column) {
    String s;
    TDataPacket p = Db.Query(String("select BillCode, ") + column +
                             " from BillIndex where " + column + " like 'R%' order by billid");
    for (const auto& r : p.Records) s += (s.empty() ? "" : " ") + r[0].AsString() + "=" + r[1].AsString();
    return s;
  };
  struct TCase {
    const char* Codes;
    int InfoType;
    const char* Summaries;
    const char* Comments;
  };
  // Here a number must equal the whole bill number, unlike @billcode in z_queryBill, where "XS-1"
  // also finds XS-10 and XS-11. @InfoType chooses the column: 0 writes Summary, 1 writes Comment,
  // and the other must stay empty. A number given twice is accepted.
  const TCase cases[] = {
      {"XS-1", 0, "XS-1=R", ""},  // not XS-10 nor XS-11
      {"XS-10,XS-11", 1, "", "XS-10=R XS-11=R"},
      {",XS-1, XS-10 ,,", 0, "XS-1=R XS-10=R", ""},  // blanks and empty items are no bills
      {"XS-1,XS-1", 1, "", "XS-1=R"},
      {"FP-1", 0, "FP-1=R", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Codes);
    // Clears both columns before each case, demo texts included; otherwise the result of the
    // previous case would still be listed.
    Db.Execute("update BillIndex set Summary = '', Comment = ''");
    Run("Vq_UpdateBillIndexInfo", {{"@billcode", Variant(c.Codes)}, {"@InfoType", Variant(c.InfoType)},
                                   {"@Info", Variant("R")}});
    EXPECT_EQ(texts("Summary"), c.Summaries);
    EXPECT_EQ(texts("Comment"), c.Comments);
  }
  // The text arrives whole: quotes, GBK, any length.
  String info = "[发票]开具结果:成功 发票号码:0440'0001 " + String(100000, 'z');
  Run("Vq_UpdateBillIndexInfo", {{"@billcode", Variant(u"XS-2")}, {"@InfoType", Variant(0)},
                                 {"@Info", Variant(GBKToWide(info))}});
  EXPECT_EQ(Db.Query("select Summary from BillIndex where billid = 1").Records[0][0].AsString(), info);
}

TEST_F(HostBills, WriteBackRefusalsChangeNothing) {
  struct TCase {
    TArgs Args;
    const char* Says;
  };
  // In the first case XS-1 exists and XS-404 does not, and neither may be written: the numbers are
  // checked as a whole before the first update counts. In the second, 2 and 12 are valid billids
  // but not bill numbers, and the message lists all the unknown ones together.
  const TCase cases[] = {
      {{{"@billcode", Variant("XS-1,XS-404")}, {"@InfoType", Variant(0)}, {"@Info", Variant("R")}},
       "no bill numbered \"XS-404\""},
      {{{"@billcode", Variant("2,12")}, {"@InfoType", Variant(0)}, {"@Info", Variant("R")}},
       "no bill numbered \"2\", \"12\""},
      {{{"@billcode", Variant(",, ,")}, {"@InfoType", Variant(1)}, {"@Info", Variant("R")}},
       "@billcode names no bill"},
      {{{"@billcode", Variant("XS-1")}, {"@InfoType", Variant(2)}, {"@Info", Variant("R")}},
       "@InfoType must be 0 (summary) or 1 (comment), not 2"},
      {{{"@billcode", Variant("XS-1")}, {"@InfoType", Variant::Null()}, {"@Info", Variant("R")}},
       "@InfoType is missing"},
      {{{"@billcode", Variant("XS-1")}, {"@InfoType", Variant(0)}}, "@Info is missing"},
      {{{"@InfoType", Variant(0)}, {"@Info", Variant("R")}}, "@billcode is missing"},
      {{{"@billcode", Variant("XS-1")}, {"@InfoType", Variant(0)}, {"@Info", Variant("R")}, {"@Mode", Variant(0)}},
       "unknown parameter"},
  };
  for (const auto& c : cases) {
    String e = Error("Vq_UpdateBillIndexInfo", c.Args);
    EXPECT_NE(e.find(String("Vq_UpdateBillIndexInfo: ") + c.Says), String::npos) << e;
  }
  // Counted once after all the cases, so it covers any of them that wrote its "R" before failing.
  EXPECT_EQ(Db.Query("select count(*) from BillIndex where Summary = 'R' or Comment = 'R'").Records[0][0].AsInteger(),
            0);
}

TEST_F(HostBills, DosageFormsAreListedOnceEachWithTheirCodes) {
  TRows r = Run("vq_QueryTypeCompareTax", {});
  EXPECT_EQ(r.Names(), (std::vector<String>{"BillID", "Type", "TaxCode"}));
  EXPECT_EQ(TypeOf(r, "BillID"), TFieldType::ftInteger);
  // BillID is a running number starting at 1 that follows the order of the rows, not a stored key.
  // Joining the rows into one text checks numbering, order and codes together; a form listed twice
  // would shift what follows it.
  String s;
  for (size_t i = 0; i < r.Size(); ++i)
    s += r.Str(i, "BillID") + ":" + r.Str(i, "Type") + "=" + r.Str(i, "TaxCode") + " ";
  // Products' forms without code and mapped forms without products both count.
  EXPECT_EQ(s, "1:医用耗材= 2:片剂=1070303000000000000 3:胶囊剂=1070301 4:颗粒剂=1070302000000000000 ");
}

// Needs no fixture because the parser works on the text alone. It has three outcomes: the two
// values for the editor's statement, an empty optional for a text that doesn't begin like it, and
// an exception for one that begins like it but then departs from it.
TEST(HostBillsSQL, TheTaxCodeStatementIsParsedStrictly) {
  struct TAccepted {
    const char* Sql;
    const char* Type;
    const char* Code;
  };
  // Keywords and names may be in any letter case, and blanks, tabs and line breaks are
  // interchangeable. Inside quotes everything is data: a doubled quote comes back as one, so
  // 'O''Neil''s' yields O'Neil's, and a semicolon or "--" has no meaning there.
  const TAccepted accepted[] = {
      {" delete TypeCompareTax where Type = '胶囊剂' insert into TypeCompareTax (Type,TaxCode) values ( '胶囊剂' , "
       "'1070399' ) ",
       "胶囊剂", "1070399"},
      {" delete TypeCompareTax where Type = 'O''Neil''s' insert into TypeCompareTax (Type,TaxCode) values ( "
       "'O''Neil''s' , 'a''b' ) ",
       "O'Neil's", "a'b"},
      {"DELETE typecomparetax\r\nWHERE type='x'\tINSERT INTO TYPECOMPARETAX(TYPE,TAXCODE)VALUES('x','')", "x", ""},
      {"delete TypeCompareTax where Type = ' ; drop table ptype' insert into TypeCompareTax (Type,TaxCode) values "
       "(' ; drop table ptype','--')",
       " ; drop table ptype", "--"},
  };
  for (const auto& a : accepted) {
    auto r = ParseTypeCompareTaxSQL(a.Sql);
    // Has to be the stopping kind of check, because the lines below read through the optional.
    ASSERT_TRUE(r.has_value()) << a.Sql;
    EXPECT_EQ(r->Type, a.Type);
    EXPECT_EQ(r->TaxCode, a.Code);
  }
  // Not the editor's text: runs as any other.
  for (const char* sql : {"", "   ", "update ptype set Type = 'x'", "delete from TypeCompareTax where Type = 'x'",
                          "insert into TypeCompareTax (Type,TaxCode) values ('a','b')", "deleteTypeCompareTax",
                          "delete TypeCompareTaxes where Type = 'x'", "'delete TypeCompareTax"})
    EXPECT_FALSE(ParseTypeCompareTaxSQL(sql).has_value()) << sql;

  // The well-formed second half, with a blank at either end, so that most refused texts differ
  // from an accepted one in a single place.
  const String ins = " insert into TypeCompareTax (Type,TaxCode) values ( 'x' , 'c' ) ";
  struct TRefused {
    String Sql;
    const char* Says;
  };
  // Byte positions count from 1. The delete part is 38 bytes long and ins is 64, so a semicolon
  // right after them is byte 103. In the last case the 1 follows 38 + 58 = 96 bytes and is byte
  // 97. Deleting one form and inserting another is refused as well, since the pair is meant to
  // replace the code of a single form.
  const TRefused refused[] = {
      {"delete TypeCompareTax where Type = 'x'", "expected insert"},
      {"delete TypeCompareTax where Type = 'x'" + ins + "; drop table ptype", "byte 103: unexpected character"},
      {"delete TypeCompareTax where Type = 'x'" + ins + "delete ptype", "expected the end of the text"},
      {"delete TypeCompareTax where Type = 'x' or 1=1" + ins, "expected insert"},
      {"delete TypeCompareTax where Type = 'x';" + ins, "unexpected character"},
      {"delete TypeCompareTax where Type = x" + ins, "expected a text in quotes"},
      {"delete TypeCompareTax where Type = 'x", "a text in quotes is not closed"},
      {"delete TypeCompareTax where TaxCode = 'x'" + ins, "expected Type"},
      {"delete TypeCompareTax where Type = 'x' insert into TypeCompareTax (TaxCode,Type) values ('c','x')",
       "expected Type"},
      {"delete TypeCompareTax where Type = 'x' insert into TypeCompareTax (Type,TaxCode) values ('x','c',"
       "'d')",
       "expected \")\""},
      {"delete TypeCompareTax where Type = 'x' -- comment" + ins, "unexpected character"},
      {"delete TypeCompareTax where Type = 'y'" + ins, "deletes \"y\" but inserts \"x\""},
      {"delete TypeCompareTax where Type = '' insert into TypeCompareTax (Type,TaxCode) values ('','c')",
       "names no dosage form"},
      {"delete TypeCompareTax where Type = 'x' insert into TypeCompareTax (Type,TaxCode) values ( 'x' , 1 )",
       "byte 97: unexpected character"},
  };
  for (const auto& r : refused) {
    // A text that is accepted throws nothing and would slip through unnoticed without the
    // ADD_FAILURE behind the call.
    try {
      ParseTypeCompareTaxSQL(r.Sql);
      ADD_FAILURE() << "accepted: " << r.Sql;
    } catch (const EHostDatabaseError& e) {
      EXPECT_NE(e.Message().find(r.Says), String::npos) << r.Sql << "\n" << e.Message();
    }
  }
}

TEST_F(HostBills, TheEditorsStatementsRunAsOneTransaction) {
  std::ostringstream out;
  THostScreen screen(out);
  auto main = ComPtr<THostMainIntf>(Create<THostMainIntf>(Db, screen));
  // Tells a form that has no row, "(none)", from one whose row holds an empty code, "". A delete
  // that ran without its insert would show as "(none)".
  auto code = [&](const char* type) {
    TDataPacket p = Db.Query("select TaxCode from TypeCompareTax where Type = ?1", {Variant(type)});
    return p.Records.empty() ? String("(none)") : p.Records[0][0].AsString();
  };
  // Builds the statement as the editor sends it, with quotes doubled and in wide characters.
  // Doubling is what lets a form named 丸'剂 go through; a single quote would close the text early.
  auto pair = [](const String& type, const String& c) {
    auto q = [](const String& s) { return "'" + StringReplaceAll(s, "'", "''") + "'"; };
    return GBKToWide(" delete TypeCompareTax where Type = " + q(type) + " insert into TypeCompareTax (Type,TaxCode) "
                     "values ( " + q(type) + " , " + q(c) + " ) ");
  };
  EXPECT_TRUE(main->ExecuteSQL(pair("胶囊剂", "1070399")));
  EXPECT_EQ(code("胶囊剂"), "1070399");
  EXPECT_TRUE(main->ExecuteSQL(pair("丸'剂", "")));  // a new form, a quote, an empty code
  EXPECT_EQ(code("丸'剂"), "");
  const String longCode(1 << 20, '7');
  EXPECT_TRUE(main->ExecuteSQL(pair("颗粒剂", longCode)));
  EXPECT_EQ(code("颗粒剂"), longCode);

  // The insert fails after the delete ran: the delete is undone too.
  Db.Execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON TypeCompareTax WHEN new.TaxCode = 'boom'"
             " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  EXPECT_FALSE(main->ExecuteSQL(pair("胶囊剂", "boom")));
  EXPECT_EQ(code("胶囊剂"), "1070399");
  EXPECT_NE(WideToUTF8(main->LastError()).find("refused by the test"), std::string::npos);
  // Inside a transaction of the caller the pair is still all or nothing.
  Db.Execute("BEGIN");
  EXPECT_THROW(ExecuteTypeCompareTaxSQL(Db, WideToGBK(pair("胶囊剂", "boom"))), EHostDatabaseError);
  EXPECT_EQ(code("胶囊剂"), "1070399");
  Db.Execute("COMMIT");

  // A refused text runs nothing.
  const int before = Db.Query("select count(*) from TypeCompareTax").Records[0][0].AsInteger();
  const int products = Db.Query("select count(*) from ptype").Records[0][0].AsInteger();
  EXPECT_FALSE(main->ExecuteSQL(u"delete TypeCompareTax where Type = '胶囊剂' ; delete from ptype"));
  EXPECT_NE(WideToUTF8(main->LastError()).find("not the tax-code statement"), std::string::npos);
  EXPECT_EQ(Db.Query("select count(*) from TypeCompareTax").Records[0][0].AsInteger(), before);
  EXPECT_EQ(Db.Query("select count(*) from ptype").Records[0][0].AsInteger(), products);
  // Other texts run as before.
  EXPECT_TRUE(main->ExecuteSQL(u"delete from TypeCompareTax where Type = '片剂'"));
  EXPECT_EQ(code("片剂"), "(none)");
  // Not recognised as the editor's statement, so it goes to SQLite as it stands, and there a
  // DELETE without FROM is a syntax error.
  EXPECT_FALSE(main->ExecuteSQL(u"delete TypeCompareTaxes where Type = 'x'"));
}

TEST_F(HostBills, AFailedCallAnswersMinusOneAndNullDataWithItsError) {
  std::ostringstream out;
  THostScreen screen(out);
  auto main = ComPtr<THostMainIntf>(Create<THostMainIntf>(Db, screen));
  // Starts as 1 so that the check for Null shows the failed call really cleared it; a variant that
  // was Null from the beginning would prove nothing.
  OleVariant data = Variant(1), outParams;
  EXPECT_EQ(main->OpenProcByName("z_queryBill", {"@BeginDate", "@Whatever"}, {Variant(u"2020-01-01"), Variant(1)},
                                 data),
            -1);
  EXPECT_TRUE(data.IsNull());
  EXPECT_NE(WideToUTF8(main->LastError()).find("z_queryBill: unknown parameter \"@Whatever\""), std::string::npos);
  EXPECT_EQ(main->ExecuteProcByName("Vq_UpdateFlag", {"@billid"}, {Variant(404)}, outParams), -1);
  EXPECT_NE(WideToUTF8(main->LastError()).find("Vq_UpdateFlag: there is no bill 404"), std::string::npos);

  // The same object is used after two failures, and the same variant now receives the encoded
  // packet: an error doesn't carry over into the next call.
  EXPECT_EQ(main->OpenProcByName("z_queryBill", {"@billcode"}, {Variant(u"XS-10")}, data), 0);
  EXPECT_EQ(DecodeDataPacket(data).Records.size(), 1u);
  EXPECT_EQ(main->ExecuteProcByName("Vq_UpdateFlag", {"@billid"}, {Variant(12)}, outParams), 0);
}

TEST_F(HostBills, TheSchemaStepAddsOnlyWhatIsMissing) {
  // The tables already have what the step adds, so this run must leave columns and rows as they
  // are.
  ApplyBillsSchema(Db);  // again, over its own tables
  for (const char* table : {"ptype", "btype"}) {
    TDataPacket info = Db.Query(String("PRAGMA table_info(") + table + ")");
    std::map<String, int> seen;
    // Field 1 of a table_info row is the column name. SQLite treats column names without regard to
    // letter case, so they are counted in upper case; "Type" and "TYPE" would otherwise pass as
    // two columns.
    for (const auto& r : info.Records) ++seen[UpperCase(r[1].AsString())];
    for (const auto& [name, n] : seen) EXPECT_EQ(n, 1) << table << "." << name;
    EXPECT_EQ(seen.count(String(table) == "ptype" ? "TYPE" : "TAXNUMBER"), 1u);
  }
  EXPECT_EQ(Db.Query("select count(*) from SaleBillType where billtype <> 151").Records[0][0].AsInteger(), 6);
  // The demo bills are 1 to 10, 12, 13 and the invoice records 20 to 22, which makes 10 + 2 + 3 =
  // 15. A second run that inserted them again would raise the count.
  EXPECT_EQ(Db.Query("select count(*) from BillIndex where billtype <> 151").Records[0][0].AsInteger(), 15);
}

// The claim of an export on bills and lines: checked and taken in one
// step, so the second of two exports gets none of what the first holds;
// a bill against its lines' claims and a line against its bill's; what is
// exported is got by nobody, and names the export that wrote it; a release
// frees what was not exported, and a mark taken back frees the bill; what
// the host does not hold is got by nobody.
TEST_F(HostBills, AnExportsClaimIsTakenOnceAndNamesItsHolder) {
  // "got exported holder" of each mark, in order.
  auto claim = [&](const char* who, const char* marks, int release = 0) {
    TRows r = Run("Vq_ClaimExport", {{"@claim", Variant(who)}, {"@marks", Variant(marks)},
                                     {"@release", Variant(release)}});
    String s;
    for (size_t i = 0; i < r.Size(); ++i)
      s += (s.empty() ? "" : "; ") + r.Str(i, "got") + " " + r.Str(i, "exported") + " " + r.Str(i, "holder") +
           (r.Str(i, "held") == "0" ? "unheld" : "");
    return s;
  };
  struct TStep {
    const char* Who;
    const char* Marks;
    int Release;
    const char* Expected;
  };
  const TStep steps[] = {
      {"A", "B 12;L 2 1", 0, "1 0 ; 1 0 "},
      {"A", "B 12;L 2 1", 0, "1 0 ; 1 0 "},          // again: the same claim gets them again
      {"B", "L 12 1;B 2;L 2 2;B 13", 0, "0 0 A; 0 0 A; 1 0 ; 1 0 "},
      {"A", "B 13", 0, "0 0 B"},
      {"B", "B 13", 1, "1 0 "},                      // given back
      {"A", "B 13", 0, "1 0 "},
      // Not held (a bill deleted takes its claim along): got by nobody.
      {"B", "L 404 1;B 404;L 12 99", 0, "0 0 unheld; 0 0 unheld; 0 0 unheld"},
      {"A", "B 404", 0, "0 0 unheld"},
  };
  for (const TStep& s : steps) EXPECT_EQ(claim(s.Who, s.Marks, s.Release), s.Expected) << s.Who << " " << s.Marks;
  Run("Vq_UpdateFlag", {{"@billid", Variant(12)}});
  // Marking a bill as exported doesn't shut out the claim that held it: A still gets it, now with
  // exported 1, while B is refused both the bill and its line and is told A's name.
  EXPECT_EQ(claim("A", "B 12"), "1 1 ");  // its own, finishing what it began
  EXPECT_EQ(claim("B", "B 12;L 12 1"), "0 1 A; 0 1 A");
  // The mark taken back in the host: the bill is free again.
  Db.Execute("update BillIndex set Exported = 0 where billid = 12");
  EXPECT_EQ(claim("B", "B 12"), "1 0 ");
  EXPECT_EQ(Error("Vq_ClaimExport", {{"@claim", Variant("A")}, {"@marks", Variant("X 1")}}).find("no mark") !=
                String::npos,
            true);
  EXPECT_NE(Error("Vq_ClaimExport", {{"@marks", Variant("B 1")}}).find("@claim is missing"), String::npos);
}

// A claim asked again by a plug-in folder (@by) that will not place its
// invoice: taken from free, it stands for that folder alone until anyone
// else asks under it (the folder it was copied from, another copy, an
// export, a host of before naming no folder); given back with @by, only
// what still stands for the folder alone goes. A claim made without a
// folder is never alone, and a mark ends it.
TEST_F(HostBills, AClaimStandsForTheFoldersThatPlaceNothingUntilAnotherAsksUnderIt) {
  // "got alone" of each mark, in order.
  auto claim = [&](const char* who, const char* marks, int release, const char* by) {
    TArgs args = {{"@claim", Variant(who)}, {"@marks", Variant(marks)}, {"@release", Variant(release)}};
    // An empty folder leaves @by out altogether instead of sending an empty text, which is how a
    // caller that knows no folders looks to the procedure.
    if (*by) args.push_back({"@by", Variant(by)});
    TRows r = Run("Vq_ClaimExport", args);
    String s;
    for (size_t i = 0; i < r.Size(); ++i) s += (s.empty() ? "" : "; ") + r.Str(i, "got") + " " + r.Str(i, "alone");
    return s;
  };
  struct TStep {
    const char* Who;
    const char* Marks;
    int Release;
    const char* By;
    const char* Expected;
  };
  const TStep steps[] = {
      {"A", "B 12;L 2 1", 0, "f1", "1 1; 1 1"},
      {"A", "B 12;L 2 1", 0, "f1", "1 1; 1 1"},  // its own asking again (an answer lost)
      {"A", "B 12;L 2 1", 0, "f2", "1 1; 1 1"},  // another copy that places nothing: still so
      {"C", "B 12;L 2 1", 0, "", "0 0; 0 0"},    // still held
      {"A", "B 12", 1, "f2", "1 1"},             // given back, by either copy
      {"C", "B 12", 0, "", "1 0"},               // free again
      {"A", "L 2 1", 0, "", "1 0"},              // the copied-from folder's opening: shared
      {"A", "L 2 1", 0, "f1", "1 0"},
      {"A", "L 2 1", 1, "f1", "1 0"},
      {"D", "L 2 1", 0, "", "0 0"},              // kept for the one that may be placing
      {"A", "B 13", 0, "f1", "1 1"},
      {"A", "B 13", 0, "", "1 0"},               // a folder that may place asks: shared
      {"A", "B 13", 1, "f2", "1 0"},
      {"A", "B 13", 1, "f1", "1 0"},
      {"D", "B 13", 0, "", "0 0"},
      {"E", "L 2 2", 0, "", "1 0"},              // an export's claim (or a row of before)
      {"E", "L 2 2", 0, "f1", "1 0"},
      {"E", "L 2 2", 1, "f1", "1 0"},
      {"D", "L 2 2", 0, "", "0 0"},
      {"F", "B 3", 0, "f1", "1 1"},
  };
  for (const TStep& s : steps)
    EXPECT_EQ(claim(s.Who, s.Marks, s.Release, s.By), s.Expected) << s.Who << " " << s.Marks << " " << s.By;
  // Bill 3 was claimed by F for folder f1 and stood for it alone, so the two calls below show what
  // the mark changes: F still gets the bill, but alone drops to 0.
  Run("Vq_UpdateFlag", {{"@billid", Variant(3)}});
  EXPECT_EQ(claim("F", "B 3", 0, "f1"), "1 0");  // marked: the claim is over
  EXPECT_EQ(claim("F", "B 3", 1, "f1"), "1 0");
  // In SQLite joining with Null gives Null, so "1//" shows that both claim columns hold empty
  // texts and not Null, and that the release just before did not take back the exported mark.
  EXPECT_EQ(VarToStr(Db.Query("select Exported || '/' || ExportClaim || '/' || ExportClaimBy from BillIndex where"
                              " billid = 3").Records.at(0).at(0)),
            "1//");
}
