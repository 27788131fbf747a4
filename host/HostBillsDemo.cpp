// Demo bills for the tax-invoice export: every path of the export form has
// a bill to take it. Buyers, handlers and stores get typeids of their own
// and the next free rec, so they sit beside whatever master data the
// database already holds; the products are the demo products of the
// retail tables, given a dosage form.
//
// What the data covers: a buyer without tax number (red rows) and one whose
// name holds "*" and "/"; a dosage form without code and the codes of 7 and
// 19 digits; one product at one price twice in a bill and in two bills of
// a buyer; a return and an adjustment bill; the numbers "XS-1" and "XS-10"
// of one buyer as bills 2 and 12 (and "XS-11" as 13); a bill without lines;
// an exported bill and an exported invoice record; each bill type; two
// stores at two points of sale.
#include "host/HostBills.h"

#include <cmath>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"

namespace {

struct TDemoLine {
  const char* Ptype;
  const char* Job;
  double Qty;
  double Price;  // without tax
  double Rate;   // as a fraction
};

struct TDemoBill {
  int Id;
  int Source;
  int BillType;
  const char* Code;
  const char* Btype;
  const char* Etype;
  const char* Mtype;
  int PosId;
  int Day;
  const char* Summary;
  const char* Comment;
  int Exported;
  const char* InvoiceNo;
  std::vector<TDemoLine> Lines;
};

double Round(double v, int digits) {
  double f = std::pow(10.0, digits);
  return std::round(v * f) / f;
}

}  // namespace

void CreateBillsDemoData(THostDatabase& db) {
  db.Execute(
      "insert into mtype (typeid, rec, sonnum, parid, usercode, FullName, Name, Posid) values"
      " ('00001', (select coalesce(max(rec), 0) + 1 from mtype), 0, '00000', 'MD01', '城东门店', '城东门店', 1)");
  db.Execute(
      "insert into mtype (typeid, rec, sonnum, parid, usercode, FullName, Name, Posid) values"
      " ('00002', (select coalesce(max(rec), 0) + 1 from mtype), 0, '00000', 'MD02', '城西门店', '城西门店', 2)");

  const char* buyers[][7] = {
      {"90001", "KH01", "华康大药房*连锁/一店", "91440101MA59ABCD1X", "广州市天河区体育西路1号", "020-12345678",
       "工商银行天河支行"},
      {"90002", "KH02", "仁和诊所", "", "广州市越秀区中山路8号", "", ""},
  };
  const char* accounts[] = {"3602000109000123456", ""};
  for (size_t i = 0; i < 2; ++i) {
    const auto& b = buyers[i];
    db.Execute(
        "insert into btype (typeid, rec, sonnum, parid, usercode, FullName, Name, TaxNumber, Address, Tel, Bank,"
        " BankAccount) values (?1, (select coalesce(max(rec), 0) + 1 from btype), 0, '00000', ?2, ?3, ?3, ?4, ?5,"
        " ?6, ?7, ?8)",
        {Variant(b[0]), Variant(b[1]), Variant(b[2]), Variant(b[3]), Variant(b[4]), Variant(b[5]), Variant(b[6]),
         Variant(accounts[i])});
  }
  const char* employees[][3] = {{"90001", "ZY01", "王经理"}, {"90002", "ZY02", "赵会计"}};
  for (const auto& e : employees)
    db.Execute(
        "insert into etype (typeid, rec, sonnum, parid, usercode, FullName, Name) values"
        " (?1, (select coalesce(max(rec), 0) + 1 from etype), 0, '00000', ?2, ?3, ?3)",
        {Variant(e[0]), Variant(e[1]), Variant(e[2])});

  // The retail demo's products, each with a dosage form; the third's has no
  // code. Recs only where the products have none yet.
  db.Execute("update ptype set rec = (select coalesce(max(rec), 0) from ptype) + rowid where rec is null");
  const char* forms[][2] = {{"00001", "胶囊剂"}, {"00002", "颗粒剂"}, {"00003", "医用耗材"}};
  for (const auto& f : forms) db.Execute("update ptype set Type = ?2 where typeid = ?1", {Variant(f[0]), Variant(f[1])});
  const char* codes[][2] = {{"胶囊剂", "1070301"}, {"颗粒剂", "1070302000000000000"}, {"片剂", "1070303000000000000"}};
  for (const auto& c : codes)
    db.Execute("insert into TypeCompareTax (Type, TaxCode) values (?1, ?2)", {Variant(c[0]), Variant(c[1])});

  const std::vector<TDemoBill> bills = {
      {1, 0, 11, "XS-2", "90001", "90001", "", 1, 3, "", "周末送货", 0, "",
       {{"00001", "B2401", 2, 10, 0.13}, {"00001", "B2401", 3, 10, 0.13}, {"00002", "K118", 1, 10, 0.09}}},
      {2, 0, 11, "XS-1", "90001", "90001", "", 1, 5, "", "", 0, "",
       {{"00001", "B2402", 1, 10, 0.13}, {"00003", "", 5, 2, 0.13}}},
      {12, 0, 11, "XS-10", "90001", "90002", "", 1, 6, "", "急单", 0, "", {{"00002", "K120", 2, 10, 0.09}}},
      {13, 0, 11, "XS-11", "90002", "90002", "", 1, 6, "", "", 0, "", {{"00001", "B2403", 4, 10, 0.13}}},
      {3, 0, 45, "XT-1", "90001", "90001", "", 1, 8, "", "", 0, "",
       {{"00001", "B2401", -1, 10, 0.13}, {"00001", "B2401", -2, 10, 0.13}}},
      {4, 0, 46, "XTB-1", "90001", "90001", "", 1, 9, "", "", 0, "", {{"00002", "K118", 1, 0.5, 0.09}}},
      {5, 0, 12, "LSHZ-1", "90002", "90002", "", 1, 10, "", "", 0, "", {{"00002", "K119", 3, 10, 0.09}}},
      {6, 0, 13, "PS-1", "90002", "90001", "00001", 1, 11, "", "", 0, "", {{"00001", "B2403", 6, 10, 0.13}}},
      {7, 0, 13, "PS-2", "90001", "90001", "00002", 2, 11, "", "", 0, "", {{"00002", "K120", 2, 10, 0.09}}},
      {8, 0, 11, "XS-3", "90002", "90002", "", 1, 2, "[开票]开具结果:成功 发票号码:04400000001", "", 1,
       "04400000001", {{"00001", "B2400", 1, 10, 0.13}}},
      {9, 0, 11, "XS-4", "90001", "90001", "", 2, 12, "", "", 0, "", {{"00001", "B2403", 2, 10, 0.13}}},
      {10, 0, 11, "XS-5", "90002", "90001", "", 1, 15, "", "", 0, "", {}},
      {20, 1, 201, "FP-1", "90001", "90001", "", 1, 13, "", "", 0, "",
       {{"00001", "B2401", 2, 10, 0.13}, {"00002", "K118", 1, 10, 0.09}}},
      {21, 1, 201, "FP-2", "90002", "90002", "", 1, 14, "", "", 0, "", {{"00003", "", 10, 2, 0.13}}},
      {22, 1, 201, "FP-3", "90001", "90001", "", 1, 14, "", "", 1, "04400000002", {{"00002", "K118", 1, 10, 0.09}}},
  };
  // In the current month, the export form's default period.
  Word year, month, day;
  DecodeDate(Date(), year, month, day);
  for (const auto& b : bills) {
    String date = Format("%.4d-%.2d-%.2d", {int(year), int(month), b.Day});
    db.Execute(
        "insert into BillIndex (billid, Source, billtype, bille, BillCode, InvoiceNo, BillDate, btypeid, etypeid,"
        " mtypeid, PosId, Summary, Comment, Exported) values (?1, ?2, ?3, 0, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12,"
        " ?13)",
        {Variant(int32_t(b.Id)), Variant(int32_t(b.Source)), Variant(int32_t(b.BillType)), Variant(b.Code),
         Variant(b.InvoiceNo), Variant(date), Variant(b.Btype), Variant(b.Etype), Variant(b.Mtype),
         Variant(int32_t(b.PosId)), Variant(b.Summary), Variant(b.Comment), Variant(int32_t(b.Exported))});
    int ord = 0;
    for (const auto& l : b.Lines) {
      double taxPrice = Round(l.Price * (1 + l.Rate), 4);
      db.Execute(
          "insert into BillDetail (billid, ord, ptypeid, jobnumber, Qty, Price, Total, TaxPrice, TaxTotal, TaxRate,"
          " InvoiceTag) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 0)",
          {Variant(int32_t(b.Id)), Variant(int32_t(++ord)), Variant(l.Ptype), Variant(l.Job), Variant(l.Qty),
           Variant(l.Price), Variant(Round(l.Qty * l.Price, 2)), Variant(taxPrice), Variant(Round(l.Qty * taxPrice, 2)),
           Variant(l.Rate)});
    }
  }
}
