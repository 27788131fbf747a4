// The settled-bill look-up of a reversal, driven through input over the
// host stand-in's bills and stored settlements.
#include <gtest/gtest.h>

#include "insurance/USelrebackSettle.h"
#include "insurance/tests/InsuranceFixture.h"
#include "platform/ui/ModalDriver.h"
#include "plugin/PlugHooks.h"

using namespace instest;

namespace {

// Seeds bills, settlements and payments that cover the found and not-found cases, and wraps one
// modal look-up in Run, so that a test states just its input steps and the expected answer.
class SettledBillLookup : public InsuranceFormTest {
 protected:
  void SetUp() override {
    InsuranceFormTest::SetUp();
    // Sales 801 (paid twice from account 1 and once from 2), 802 (its
    // settlement deleted), 803 (a return), 804 (a quote in its number, no
    // payments).
    const struct {
      // SSID ties a bill to the settlement with the same ID below: 801 goes with 71, 804 with 74.
      Integer Bill;
      const char* Code;
      Integer Type;
      Integer SSID;
    } bills[] = {{801, "LS-801", 151, 71}, {802, "LS-802", 151, 72}, {803, "LS-803", 152, 73}, {804, "LS'804", 151, 74}};
    // The parameters are bound as bill, code, SSID, type, which is not the order of the struct.
    // Both last ones are integers, so a swap would insert without complaint and break the
    // look-ups.
    for (const auto& b : bills)
      Db.Execute("insert into RetailBillIndex (billid, BillCode, BillDate, PosCode, Cashier, VipCard, Total, SS_ID,"
                 " billtype) values (?1, ?2, '2017-06-28 11:00:00', '0001', '', '', 10, ?3, ?4)",
                 {Variant(b.Bill), Variant(b.Code), Variant(b.SSID), Variant(b.Type)});
    const struct {
      Integer ID;
      const char* Settle;
      const char* Log;
      Integer Deleted;
    } settles[] = {{71, "JS71", "JY71", 0}, {72, "JS72", "JY72", 1}, {73, "JS73", "JY73", 0}, {74, "JS'74", "JY74", 0}};
    // The settlements share their centre, person and payment kind; the settlement number, the log
    // number and the deleted flag tell them apart.
    for (const auto& s : settles)
      Db.Execute("insert into YB_RetailSSPayInfo (ID, yab139, aac001_out, aka130_out, SettleID, LogID, deleted)"
                 " values (?1, '330100', 'P0001', '11', ?2, ?3, ?4)",
                 {Variant(s.ID), Variant(s.Settle), Variant(s.Log), Variant(s.Deleted)});
    // Account 1 has two rows on purpose: 20 + 27.5 must come back as one entry of 47.5, beside 3
    // for account 2.
    Db.Execute("insert into RetailPayInfo values (801, 1, 20), (801, 2, 3), (801, 1, 27.5)");
  }

  // The defaults are values no look-up returns, so a test can tell an argument left alone (-1,
  // "-") from one written as 0 or empty.
  struct TResult {
    bool Ok = false;
    Integer Bill = -1, SSID = -1;
    String xflh = "-", centno = "-", zftype = "-", grcode = "-", settle = "-";
    std::vector<std::pair<String, double>> Pays;
  };
  // Runs one look-up from start to end. The steps are queued before the call because the form is
  // modal and control comes back only once it has closed.
  TResult Run(std::vector<TDriverStep> steps) {
    TModalDriver driver;
    driver.Expect("TSelrebackSettleFrm", std::move(steps));
    TResult r;
    TOwned<TPlugParams> pays(Create<TPlugParams>());
    // This entry shows what happens to the caller's list: a found bill must replace it, a
    // cancelled look-up must leave it.
    pays->Add("stale", Variant(1.0));
    EXPECT_TRUE(showSelrebackSettleFrm);
    r.Ok = showSelrebackSettleFrm(r.Bill, r.SSID, r.xflh, r.centno, r.zftype, r.grcode, r.settle, pays.get());
    // Copied out here because the parameter list is freed when Run returns.
    for (const TPParam& p : pays->Params()) r.Pays.emplace_back(p.ParamName, p.ParamValue.AsDouble());
    // Leftover steps mean that the form closed earlier than the test expected.
    EXPECT_EQ(driver.Pending(), 0u);
    return r;
  }
};

}  // namespace

TEST_F(SettledBillLookup, ABillNumberFindsTheSettlementAndSumsEachAccountsPayments) {
  const TResult r = Run({TDriverStep::Type("LS-801"), TDriverStep::Click("BitBtn1")});
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Bill, 801);
  EXPECT_EQ(r.SSID, 71);
  EXPECT_EQ(r.settle, "JS71");
  EXPECT_EQ(r.xflh, "JY71");
  EXPECT_EQ(r.centno, "330100");
  EXPECT_EQ(r.zftype, "11");
  EXPECT_EQ(r.grcode, "P0001");
  // The order is checked too: account 1 with its sum first, then account 2.
  EXPECT_EQ(r.Pays, (std::vector<std::pair<String, double>>{{"1", 47.5}, {"2", 3}}));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SettledBillLookup, TheSettlementRadioSwitchesTheEditsAndFindsByQuotedNumber) {
  // Each flag starts at the opposite of what is expected, so the checks fail if the Inspect step
  // is skipped.
  bool billEnabled = true, settleEnabled = false, settleFocused = false;
  String billText = "-";
  const TResult r = Run({TDriverStep::Type("LS-801"), TDriverStep::Click("rbCode"),
                         TDriverStep::Inspect([&](TCustomForm* f) {
                           // The cast relies on the driver handing over the form that Run named,
                           // TSelrebackSettleFrm.
                           auto* form = static_cast<TSelrebackSettleFrm*>(f);
                           billEnabled = form->reBill->Enabled();
                           billText = form->reBill->Text();
                           settleEnabled = form->reSettle->Enabled();
                           settleFocused = form->ActiveControl() == form->reSettle;
                         }),
                         TDriverStep::Type("JS'74"), TDriverStep::Click("BitBtn1")});
  EXPECT_FALSE(billEnabled);
  EXPECT_EQ(billText, "");
  EXPECT_TRUE(settleEnabled);
  EXPECT_TRUE(settleFocused);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Bill, 804);
  // A bill without payments hands an empty list.
  EXPECT_TRUE(r.Pays.empty());
  // The number is the last thing in the SQL, so the tail can be compared alone: JS'74 must appear
  // with its quote doubled, as 'JS''74'.
  EXPECT_EQ(SelrebackSettleSQL(false, "JS'74").substr(SelrebackSettleSQL(false, "").size() - 2),
            "'JS''74'");
}

TEST_F(SettledBillLookup, ReturnsDeletedSettlementsAndUnknownNumbersAreNotFound) {
  // LS-803 exists but is a return (type 152), LS-802 points at the deleted settlement 72, and
  // LS-999 is no bill at all.
  for (const char* number : {"LS-803", "LS-802", "LS-999", "LS'804' or '1'='1", ""}) {
    // A failed search keeps the form open, so the second button is needed to end the modal call.
    const TResult r = Run({TDriverStep::Type(number), TDriverStep::Click("BitBtn1"),
                           TDriverStep::Click("BitBtn2")});
    EXPECT_FALSE(r.Ok) << number;
    // Exactly one box is expected in each round, which relies on Boxes handing out just what was
    // shown since it was last asked.
    EXPECT_EQ(Boxes(), std::vector<String>{"[提示] 未找到此单据！"}) << number;
  }
  // The quote is searched literally.
  EXPECT_TRUE(Run({TDriverStep::Type("LS'804"), TDriverStep::Click("BitBtn1")}).Ok);
}

// A settlement whose sale was never saved (no bill links it) is found by
// its settlement number alone, with no bill and no payments, so that it
// can be cancelled; deleted, or looked for by a bill number, it is not.
TEST_F(SettledBillLookup, ASettlementWithoutASaleIsFoundByItsNumberOnly) {
  // No row of RetailBillIndex has SS_ID 75 or 76. The two settlements differ in the deleted flag,
  // so JS76 isolates that rule.
  Db.Execute("insert into YB_RetailSSPayInfo (ID, yab139, aac001_out, aka130_out, SettleID, LogID, deleted)"
             " values (75, '330100', 'P0002', '10', 'JS75', 'JY75', 0), (76, '330100', 'P0002', '10', 'JS76', 'JY76', 1)");
  const TResult r = Run({TDriverStep::Click("rbCode"), TDriverStep::Type("JS75"), TDriverStep::Click("BitBtn1")});
  ASSERT_TRUE(r.Ok);
  // 0 rather than the initial -1: the look-up did write the bill, as "none".
  EXPECT_EQ(r.Bill, 0);
  EXPECT_EQ(r.SSID, 75);
  EXPECT_EQ(r.xflh, "JY75");
  EXPECT_EQ(r.grcode, "P0002");
  EXPECT_EQ(r.settle, "JS75");
  EXPECT_TRUE(r.Pays.empty());
  // JS7 is the beginning of JS75 and other numbers, so it shows that a partial number does not
  // match.
  for (const char* number : {"JS76", "JS7"}) {
    EXPECT_FALSE(Run({TDriverStep::Click("rbCode"), TDriverStep::Type(number), TDriverStep::Click("BitBtn1"),
                      TDriverStep::Click("BitBtn2")})
                     .Ok)
        << number;
    EXPECT_EQ(Boxes(), std::vector<String>{"[提示] 未找到此单据！"}) << number;
  }
}

TEST_F(SettledBillLookup, CloseAnswersFalseAndChangesNothing) {
  const TResult r = Run({TDriverStep::Type("LS-801"), TDriverStep::Click("BitBtn2")});
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Bill, -1);
  EXPECT_EQ(r.settle, "-");
  // The "stale" entry survives, so the list is not cleared before a settlement is found.
  ASSERT_EQ(r.Pays.size(), 1u);
  EXPECT_EQ(r.Pays[0].first, "stale");
  EXPECT_TRUE(Boxes().empty());
}

// A look-up the host refuses is reported with its reason, not as "not
// found", and the form stays for another try.
TEST_F(SettledBillLookup, ARefusedQueryIsReportedAndTheFormStays) {
  // One failure is armed for the next OpenSql: the first click meets it, the second runs the same
  // query normally and closes the form.
  Main->Faults().FailNext("OpenSql", THostFaults::TWhen::Before, 1);
  const TResult r = Run({TDriverStep::Type("LS-801"), TDriverStep::Click("BitBtn1"), TDriverStep::Click("BitBtn1")});
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Bill, 801);
  // Kept in a variable because several checks below need the same boxes.
  const std::vector<String> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // rfind from position 0 is a "starts with" test; the reason that follows the prefix is left
  // open.
  EXPECT_EQ(boxes[0].rfind("[错误] 查询医保结算失败：", 0), 0u) << boxes[0];
}
