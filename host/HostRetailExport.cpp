/*
 * Adds the retail tables and their demo rows in one schema step. Each bill is spread over
 * BillIndex, RetailExportBill and BillDetail, joined by billid. BillIndex, BillDetail and
 * SaleBillType are not created here, so the steps that make them must come earlier in the list.
 */
#include "host/HostRetailExport.h"

#include <cmath>
#include <vector>

#include "host/HostDatabase.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"

namespace {

struct TRetailLine {
  const char* Ptype;
  double Qty;
  double Price;  // without tax
  double Rate;
};

struct TRetailBill {
  int Id;
  const char* Code;
  const char* Card;
  const char* Btype;
  int Day;
  int Exported;
  std::vector<TRetailLine> Lines;
};

// Scales, rounds halves away from zero and scales back: with 2 digits, 3.14159 becomes 314.159,
// then 314, then 3.14.
double RoundTo(double v, int digits) {
  const double f = std::pow(10.0, digits);
  return std::round(v * f) / f;
}

}  // namespace

void HostSchemaStepRetailExport(THostDatabase& db) {
  db.Execute(R"(
CREATE TABLE Vip(CardNo TEXT PRIMARY KEY, VipName TEXT NOT NULL);
CREATE TABLE RetailExportBill(
  billid INTEGER PRIMARY KEY REFERENCES BillIndex(billid), VipCard TEXT NOT NULL DEFAULT '');
INSERT OR IGNORE INTO SaleBillType (billtype, billname, TypeIndex, IsAdjust) values (151, '零售单', 4, 0);
)");
  // The values are bound as parameters, so the quote in the third card number needs no doubling.
  const char* members[][2] = {{"V1001", "张丽"}, {"V1002", "王强"}, {"V'1003%", "李卡"}};
  for (const auto& m : members)
    db.Execute("insert into Vip (CardNo, VipName) values (?1, ?2)", {Variant(m[0]), Variant(m[1])});

  // The ids must be free in BillIndex when the step runs. LS-3 holds the same product on two
  // lines, so a product does not identify a line within a bill.
  const std::vector<TRetailBill> bills = {
      {101, "LS-1", "V1001", "90001", 4, 0, {{"00001", 2, 10, 0.13}, {"00002", 1, 10, 0.09}}},
      {102, "LS-2", "V1001", "90001", 7, 0, {{"00001", 1, 10, 0.13}}},
      {103, "LS-3", "V1002", "90002", 8, 0, {{"00002", 3, 10, 0.09}, {"00002", 2, 10, 0.09}}},
      {104, "LS-4", "", "90002", 9, 0, {{"00001", 1, 12, 0.13}}},
      {105, "LS-5", "V1002", "90002", 10, 1, {{"00001", 1, 10, 0.13}}},
  };
  Word year, month, day;
  DecodeDate(Date(), year, month, day);
  for (const auto& b : bills) {
    // Days 4 to 10 exist in every month, so the text is a valid date whenever the step runs.
    const String date = Format("%.4d-%.2d-%.2d", {int(year), int(month), b.Day});
    db.Execute(
        "insert into BillIndex (billid, Source, billtype, bille, BillCode, BillDate, btypeid, PosId, Exported)"
        " values (?1, 0, 151, 0, ?2, ?3, ?4, 1, ?5)",
        {Variant(int32_t(b.Id)), Variant(b.Code), Variant(date), Variant(b.Btype), Variant(int32_t(b.Exported))});
    db.Execute("insert into RetailExportBill (billid, VipCard) values (?1, ?2)",
               {Variant(int32_t(b.Id)), Variant(b.Card)});
    int ord = 0;
    for (const auto& l : b.Lines) {
      // The tax total is built from this rounded price, so it agrees with the stored TaxPrice. For
      // 2 pieces at 10 and rate 0.13, the price with tax is 11.3, Total 20 and TaxTotal 22.6.
      const double taxPrice = RoundTo(l.Price * (1 + l.Rate), 4);
      db.Execute(
          "insert into BillDetail (billid, ord, ptypeid, Qty, Price, Total, TaxPrice, TaxTotal, TaxRate)"
          " values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
          {Variant(int32_t(b.Id)), Variant(int32_t(++ord)), Variant(l.Ptype), Variant(l.Qty), Variant(l.Price),
           Variant(RoundTo(l.Qty * l.Price, 2)), Variant(taxPrice), Variant(RoundTo(l.Qty * taxPrice, 2)),
           Variant(l.Rate)});
    }
  }
}
