// The list of schema steps and the first step.
#include "host/HostSchema.h"

#include "host/HostBills.h"
#include "host/HostBizControls.h"
#include "host/HostDatabase.h"
#include "host/HostAssist.h"
#include "host/HostDateFavorites.h"
#include "host/EditorsDemo.h"
#include "host/HostInsurance.h"
#include "host/HostSelfKinds.h"
#include "host/HostRetailExport.h"

namespace {

// A step's place in this array is the version it leads to: HostSchemaStepRetailExport is ninth, so
// it takes a database from version 8 to 9. Moving or removing an entry would renumber those behind
// it, and existing databases would skip or repeat steps.
constexpr THostSchemaStep Steps[] = {
    &HostSchemaStep1,
    &HostSchemaStep2,
    &HostSchemaStep3,
    &HostSchemaStep4,
    &HostSchemaStepDateFavorites,
    &HostSchemaStepInsurance,
    &HostSchemaStepAssist,
    &HostSchemaStepSelfKinds,
    &HostSchemaStepRetailExport,
    &HostSchemaStepEditors,
    &HostSchemaStepExportClaims,
    &HostSchemaStepExportClaimsBy,
    &HostSchemaStepSettlementSale,
    &HostSchemaStepSettlementBill,
};

}  // namespace

// The span only points at the constant array, which lives as long as the program, so callers may
// keep it.
std::span<const THostSchemaStep> HostSchemaSteps() { return Steps; }

void HostSchemaStep1(THostDatabase& db) {
  // The tables are created without IF NOT EXISTS, so running this step again on the same database
  // fails instead of adding the rows twice.
  db.Execute(R"(
CREATE TABLE ptype(
  typeid TEXT PRIMARY KEY, usercode TEXT, FullName TEXT, Name TEXT,
  Standard TEXT, Unit TEXT, ss_dm TEXT);
CREATE TABLE RetailBillIndex(
  billid INTEGER PRIMARY KEY, BillCode TEXT UNIQUE, BillDate TEXT, PosCode TEXT,
  Cashier TEXT, VipCard TEXT, Total REAL, SS_ID INTEGER DEFAULT 0);
CREATE TABLE RetailBill(
  billid INTEGER, RowNo INTEGER, typeid TEXT, Qty REAL, Price REAL, Total REAL);
)");
  const char* ptypes[][7] = {
      {"00001", "YP001", "阿莫西林胶囊 0.25g*24粒", "阿莫西林胶囊", "0.25g*24粒", "盒", "X-J01CA04-A039-E001"},
      {"00002", "YP002", "板蓝根颗粒 10g*20袋", "板蓝根颗粒", "10g*20袋", "包", "Z-A01AA-B0040"},
      {"00003", "YP003", "医用口罩", "医用口罩", "10只", "包", ""},
  };
  // No columns are named, so the seven values must match the table exactly as created above.
  // Columns that a later step adds to ptype do no harm, since this insert has already run by then.
  for (auto& p : ptypes)
    db.Execute("insert into ptype values (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
               {Variant(p[0]), Variant(p[1]), Variant(p[2]), Variant(p[3]), Variant(p[4]), Variant(p[5]),
                Variant(p[6])});
  db.Execute("insert into RetailBillIndex values (1, 'LS-2017-06-28-0001', '2017-06-28 09:05:07', '0001', ?1, '', 47.5, 0)",
             {Variant("张三")});
  db.Execute("insert into RetailBillIndex values (2, 'LS-2017-06-28-0002', '2017-06-28 10:12:00', '0001', ?1, 'V0009', 12, 0)",
             {Variant("李四")});
  // The lines add up to the totals in the index: bill 1 has 2 x 18.5 = 37 plus 10.5, which gives
  // 47.5, and bill 2 has 12. Keep both sides in step when changing a row.
  db.Execute("insert into RetailBill values (1, 1, '00001', 2, 18.5, 37), (1, 2, '00003', 1, 10.5, 10.5),"
             " (2, 1, '00002', 1, 12, 12)");
}

// The schema call goes first so that the demo rows find their tables and columns in place.
void HostSchemaStep3(THostDatabase& db) {
  ApplyBillsSchema(db);
  CreateBillsDemoData(db);
}
