// uPtypeDz of the retail edition: TRetailPtypeDz, "澄星开票导出接口（零售）",
// the export form of KeloLSPlug. It serves retail bills only: no choice of
// data source or selection mode, a member card number in place of the
// full edition's unit, handler, bill type, store, comment and tax-rate
// conditions, and the export always works on whole bills of the bills the
// last query loaded (with their lines, which the hidden line grid holds).
//
// Everything else is the full edition's, shared through TPtypeDzForm:
// the settings file (without "rgsource"; "rgcreate" written as "0" and
// never read), the ticks, the write-back import, the export engine and
// the tax-code editor. The full edition's query components stay unbuilt;
// the form fills every seam of TPtypeDzForm that would read them.
#pragma once

#include <span>

#include "taxexport/uPtypeDz.h"

class TRetailPtypeDz : public TPtypeDzForm {
 public:
  explicit TRetailPtypeDz(TComponent* AOwner) : TPtypeDzForm(AOwner) {}

  // "会员卡号": the member card the query asks for (empty: every member).
  TVmGLabelBtnEdit* edtVipCard = nullptr;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);

  TDzExportMode SelectionMode() override { return TDzExportMode::WholeBill; }
  std::vector<String> QueryNames() override;
  std::vector<OleVariant> QueryValues(Integer AIsBill) override;
  std::vector<const char*> BillFieldsNeeded() override;
  void ApplySelectionSettings(TStrings*) override {}
  std::vector<std::pair<const char*, String>> SelectionSettings() override;
  void AfterSettings() override;
  bool SumsByLines() override { return true; }
  TVmRkBandGrid* ViewedGrid() override { return MainGrid; }
  String HelpFileName() override;
  // The lines of the ticked bills are those the query loaded: no re-query.
  void BeforePlanning() override {}

  static void Build(TReader& AReader, TComponent* ARoot);
};

// The bill grid's columns: the full edition's with the buyer columns, the
// invoice number and the summary hidden, and "vipname" "会员姓名" after
// "Gfyhzh".
std::span<const TPtypeDzColumn> RetailPtypeDzBillColumns();

// Opens the retail form modally and frees it (the retail library's
// SSYBRetailPtypeDZ).
void ShowRetailPtypeDZForm();

// The form's class and builder, without taking the export entry (the
// host stand-in draws the form in its own copy).
void RegisterRetailPtypeDz();

void uRetailPtypeDzInitialize();
void uRetailPtypeDzFinalize();
