// The retail edition's bills for its export form: retail bills (bill type
// 151 "零售单") kept among the sales bills, so that marks and write-back name
// them by id and number like any other bill, each tied to the member card
// it was sold on.
//
// Tables:
//   Vip               member cards: CardNo, the member's name VipName.
//   RetailExportBill  the retail bills among BillIndex (billid) with the
//                     card they were sold on (VipCard, empty: no member).
// z_queryBill serves these bills when its call names @CardNo (the retail
// form's query), and only then; the full edition never sees them.
#pragma once

class THostDatabase;

// The schema step: both tables, the bill type, members (one card holding a
// quote and "%") and retail bills of two members and of none, one of them
// already exported, dated in the current month.
void HostSchemaStepRetailExport(THostDatabase& db);
