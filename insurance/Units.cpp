/*
 * Initializes the form units first and only then points the shell's four global hooks at their
 * show functions, so a set hook implies that its form's unit has been started; finalizing sets the
 * same four hooks back to null.
 */
#include "insurance/Units.h"

#include "insurance/UCardShow.h"
#include "insurance/URetailBillPrint.h"
#include "insurance/USelrebackSettle.h"
#include "insurance/uDownPayinfo.h"
#include "insurance/uDownPayinfoCondition.h"
#include "plugin/PlugHooks.h"

void InsuranceInitialize() {
  UCardShowInitialize();
  USelrebackSettleInitialize();
  uDownPayinfoConditionInitialize();
  uDownPayinfoInitialize();
  URetailBillPrintInitialize();
  ::CardShow = &CardShowForm;
  ::showSelrebackSettleFrm = &ShowSelrebackSettleForm;
  ::ShowDownPayinfo = &ShowDownPayinfoForm;
  ::ShowRetailBillPrint = &ShowRetailBillPrintForm;
}

void InsuranceFinalize() {
  ::CardShow = nullptr;
  ::showSelrebackSettleFrm = nullptr;
  ::ShowDownPayinfo = nullptr;
  ::ShowRetailBillPrint = nullptr;
}
