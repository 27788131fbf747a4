// The host's sales bills and invoice records, the dosage-form tax codes, and
// the stored procedures the tax-invoice export calls on them.
//
// Tables (created by ApplyBillsSchema; all texts UTF-8 inside SQLite):
//   mtype            stores: the master-data columns plus Posid, the store's
//                    point of sale.
//   SaleBillType     billtype, billname, TypeIndex (the export form's bill
//                    type choice: 1 sales, 2 retail summaries, 3 deliveries),
//                    IsAdjust (1 for adjustment bills).
//   BillIndex        one row per bill: Source 0 for a sales bill, 1 for an
//                    invoice record; the bill's type, number (BillCode),
//                    invoice number, date "YYYY-MM-DD", buyer, handler and
//                    store (typeids), point of sale, Summary, Comment and the
//                    whole-bill export mark Exported. Sales bills and invoice
//                    records share one id space, because the marking
//                    procedures name a bill by its id alone.
//   BillDetail       the lines of a bill (billid, ord): product, batch,
//                    quantity, prices and amounts with and without tax, tax
//                    rate as a fraction (0.13), and the line export mark
//                    InvoiceTag.
//   TypeCompareTax   dosage form (Type) to tax classification code.
// BillIndex and BillDetail carry ExportClaim: the export that claimed the
// bill or line for its invoice (Vq_ClaimExport), empty when none has; a
// mark moves it into ExportedBy. ExportClaimBy: the first plug-in folder that
// took a claim for the folders that place nothing (see Vq_ClaimExport),
// empty when shared or none.
// ApplyBillsSchema also gives ptype the dosage form (Type) and btype the
// buyer's invoice fields (TaxNumber, Address, Tel, Bank, BankAccount); it
// adds only what is missing, so it runs over any earlier layout of those
// two tables.
//
// A bill counts as exported when it is marked as a whole or when every one
// of its lines is marked; a line when it or its bill is marked.
//
// The procedures refuse what they do not understand: an unknown or repeated
// parameter name, a value of the wrong kind, a bill that does not exist.
// Each raises EHostDatabaseError and changes nothing.
#pragma once

#include <optional>

#include "host/HostDatabase.h"

// Creates the tables above and the added columns; adds nothing twice. Runs
// inside the caller's transaction.
void ApplyBillsSchema(THostDatabase& db);
// Stores, buyers, handlers, dosage-form codes, sales bills and invoice
// records covering every path of the export form; bill dates fall in the
// current month of the platform's clock, the form's default period.
void CreateBillsDemoData(THostDatabase& db);
// z_queryBill, Vq_UpdateInvoceTag, Vq_UpdateFlag, Vq_ClaimExport,
// Vq_UpdateBillIndexInfo, vq_QueryTypeCompareTax.
void RegisterBillsProcs(THostDatabase& db);
// The schema step that gives bills and lines the claim of the export
// writing their invoice (ExportClaim, empty when none; Vq_ClaimExport).
void HostSchemaStepExportClaims(THostDatabase& db);
// The step that adds ExportClaimBy (rows of before: empty, a claim shared).
void HostSchemaStepExportClaimsBy(THostDatabase& db);

// The statement pair the tax-code editor sends for one dosage form:
//   delete TypeCompareTax where Type = '<type>'
//   insert into TypeCompareTax (Type,TaxCode) values ( '<type>' , '<code>' )
// (keywords and names in any letter case, any white space between tokens,
// quotes inside a literal doubled).
struct TTypeCompareTaxSQL {
  String Type;
  String TaxCode;
};
// Nothing for a text that does not begin with "delete TypeCompareTax";
// raises EHostDatabaseError for one that does but is not exactly the pair
// with one non-empty dosage form.
std::optional<TTypeCompareTaxSQL> ParseTypeCompareTaxSQL(const String& sql);
// Runs the pair as one transaction with the values bound, answering true;
// false (nothing run) for any other text.
bool ExecuteTypeCompareTaxSQL(THostDatabase& db, const String& sql);
