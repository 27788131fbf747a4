// uDownPayinfo: the settlement-list form TDownPayinfo, "结算信息查询": the
// list the insurance centre wrote for one insured person ("46") or a
// centre's summary ("Q99A") over a period, shown in a grid and printed
// through the host's print manager.
//
// "查询" asks for the conditions (uDownPayinfoCondition), then reads the
// file the conditions name: one settlement a line (CR LF, LF or CR), its
// values in column order, tabs read as commas and split by the platform's
// delimited-text rule (commas and blanks separate, a value in double
// quotes stays whole). The columns are text fields of 200 bytes.
//
// Where the form does more than a plain reading:
// - the list's empty dataset exists from the form's show, so "打印" before
//   any "查询" prints an empty list;
// - a file is read and split whole before it replaces the list, so a file
//   that cannot be read leaves the list as it was (the error names it);
// - a value longer than 200 bytes is cut on a character boundary, and a
//   byte that is no GBK character (a NUL, a lone lead or 0x80/0xFF) reads
//   as "?", so no value is lost silently at the field's end;
// - an unbalanced quote ends with its line, so it never swallows the
//   following settlements.
//
// Cost: one pass over the file's bytes for the lines and one per line for
// its values; the records are posted with the dataset's controls held
// back, so a list of n lines costs n appends and one refresh of the grid.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "bizcontrols/RkDlvBasicCom.h"
#include "bizgrid/rkgridsclass.h"
#include "platform/db/ClientDataSet.h"
#include "taxexport/UYbParentForm.h"

class TPanel;

// The titles (and field names) of a business code's columns: 12 for "46",
// 8 for any other code ("Q99A").
std::span<const char* const> PayinfoCaptions(const String& ABillType);

// Splits one line of a list file into its values, as the form does: every
// tab becomes a comma, then the delimited-text rule splits.
void SplitPayinfoLine(std::string_view ALine, std::vector<String>& AValues);
// A value as a field of the list keeps it: bytes that are no GBK character
// become "?", then the text is cut to 200 bytes on a character boundary.
String PayinfoFieldValue(std::string_view ARaw);
// A new, open client dataset of the titles as 200-byte text fields,
// without records (the caller owns it).
TClientDataSet* NewPayinfoDataSet(std::span<const char* const> ATitles);
// Appends one record per line of the text (value i into field i; missing
// values leave fields empty, extra values are ignored).
void LoadPayinfoText(TClientDataSet* ADataSet, std::string_view AText);
// Reads the file whole into a new dataset of the titles (the caller owns
// it); raises with the file's name when it cannot be read.
TClientDataSet* LoadPayinfoFile(const String& AFileName, std::span<const char* const> ATitles);

class TDownPayinfo : public TParentForm {
 public:
  explicit TDownPayinfo(TComponent* AOwner);

  TPanel* Panel1 = nullptr;
  TVmGRkLabelLabel* lblNameCode = nullptr;
  TVmGRkLabelLabel* lblCenterCode = nullptr;
  TVmGRkLabelLabel* lblBgnDate = nullptr;
  TVmGRkLabelLabel* lblEndDate = nullptr;
  TVmRkBandGrid* MainxwGrid = nullptr;
  TVmGRkBitbtn* VmGRkBitbtn1 = nullptr;  // "查询"
  TVmGRkBitbtn* VmGRkBitbtn2 = nullptr;  // "打印"
  TVmGRkBitbtn* VmGRkBitbtn3 = nullptr;  // "关闭(&C)"

  String FFieldPath;
  String FBillType;
  Integer FColCount = 0;
  TClientDataSet* FGridDataSet() const { return FData.get(); }

  void FormShow(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void VmGRkBitbtn1Click(TObject* Sender);
  void VmGRkBitbtn2Click(TObject* Sender);
  void VmGRkBitbtn3Click(TObject* Sender);
  // Replaces the list by the file at FFieldPath (nothing when it is no file).
  void LoadList();

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  void BindDataSet(TClientDataSet* ADataSet);
  TOwned<TClientDataSet> FData;
};

// The shell's ShowDownPayinfo: creates the form for the business code, shows it modally and frees it.
void ShowDownPayinfoForm(const String& BillType);

void uDownPayinfoInitialize();
