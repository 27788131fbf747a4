// uPtypeDz: the plug-in's main window TPtypeDz, "澄星开票导出接口": the
// query of sales bills or invoice records (as bills or as lines), the
// ticks and their sums, the invoice settings kept in the data folder's
// file "kpinfo", the export "导出数据" and the import of the invoicing
// client's results that runs before it.
//
// The export itself is the engine's (uPtypeDzExport): the form hands it
// its options, its grids (read through TPtypeDzGridReader) and the host's
// procedures and message boxes. The import is uPtypeDzWriteBack's.
//
// Where the form does more than a plain reading of its description:
// - The point of sale and both grids' columns are set up before the saved
//   settings are applied, and the bill-type choice starts at "全部": the
//   queries that restoring the radio groups runs during creation already
//   ask for this point of sale and all bill types, and their rows land in
//   built columns.
// - A settings value that is no whole number counts as absent; a query
//   that fails while a setting is applied is reported and the remaining
//   settings still apply.
// - A query fills new datasets and binds them only when both calls
//   succeeded and their rows carry every column the export reads (else an
//   error names the column): the grids keep what they held.
// - A cancelled folder browser keeps the folder field as it was.
// - A reload that fails after an export has its own error, naming the
//   reload; files and marks of the export stay as they are.
// - The settings file is written through a temporary and a rename; a
//   data folder that cannot be written is reported and the form closes.
// - The export reads prices, quantities, amounts and rates from the
//   grids' datasets (the grids read numbers rounded to what they show),
//   and the form finishes the export journal (kpjournal) when it is
//   created, before its first query.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "bizgrid/rkgridsclass.h"
#include "platform/db/ClientDataSet.h"
#include "taxexport/UYbParentForm.h"
#include "taxexport/uPtypeDzExport.h"

// One column of the export form's grids as IniGrid declares it: the field
// name (caption and database name), its catalogue field, the title the user
// sees (empty: none), shown, width.
struct TPtypeDzColumn {
  const char* Name;
  TFieldsList Field;
  const char* Title;
  bool Visible;
  Integer Width;
};
// The bill grid's 19 and the line grid's 32 columns, in declaration order.
std::span<const TPtypeDzColumn> PtypeDzBillColumns();
std::span<const TPtypeDzColumn> PtypeDzLineColumns();

class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TPanel;
class TRadioButton;
class TRadioGroup;

// One of the form's grids as the export reads it: its rows as shown, cells
// by field name through the grid's getters.
class TPtypeDzGridReader : public TDzGridReader {
 public:
  explicit TPtypeDzGridReader(TVmRkBandGrid* AGrid) : FGrid(AGrid) {}
  Integer RowCount() override;
  bool HasField(const String& field) override;
  String Str(Integer row, const String& field) override;
  Integer Int(Integer row, const String& field) override;
  double Num(Integer row, const String& field) override;
  String Shown(Integer row, const String& field) override;
  Variant Value(Integer row, const String& field) override;

 private:
  TVmRkBandGrid* FGrid;
};

// What the export forms of both editions share: every component and
// handler of the full edition's form, the settings file, the query, the
// ticks and the export. An edition's form class builds the components it
// has (TPtypeDz: all of them) and fills the seams below; the retail
// edition's leaves the full edition's query components unbuilt (null) and
// fills every seam that reads them, so none of them is touched.
struct TPtypeDzTickSums;
struct TPtypeDzBillLineSums;

class TPtypeDzForm : public TParentForm, public IDzExportSource {
 public:
  explicit TPtypeDzForm(TComponent* AOwner);
  ~TPtypeDzForm() override;

  // ---- upper panel ----
  TPanel* Panel1 = nullptr;
  TRadioGroup* Rg_Create = nullptr;
  TRadioGroup* Rg_Source = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TVmGLabelEmptyDate* dtbegin = nullptr;
  TVmGLabelEmptyDate* dtend = nullptr;
  TVmGLabelBtnEdit* btnBtype = nullptr;
  TVmGLabelBtnEdit* btnEtype = nullptr;
  TVmGLabelBtnEdit* edtbillcode = nullptr;
  TVmGLabelComBox* cmoType = nullptr;
  TVmGLabelBtnEdit* btnMtype = nullptr;
  TVmGLabelBtnEdit* edtComments = nullptr;
  TLabel* Label2 = nullptr;  // "税率"
  TVmGLabelBtnEdit* edtTax = nullptr;
  TLabel* Label3 = nullptr;  // "%"
  TVmGRkBitbtn* btnquery = nullptr;
  TCheckBox* chk1 = nullptr;
  TGroupBox* Rg_FpMxSet = nullptr;
  TCheckBox* Chk_HB = nullptr;
  TCheckBox* Chk_Tax = nullptr;
  TVmGLabelBtnEdit* Edt_Tax = nullptr;
  TLabel* Label4 = nullptr;  // "%"
  TCheckBox* Chk_HBPRec = nullptr;
  TCheckBox* Chk_TB = nullptr;
  // ---- grids ----
  TVmRkBandGrid* MainGrid = nullptr;
  TVmRkBandGrid* DetailGrid = nullptr;
  // ---- bottom panel (RkPanel1) ----
  TLabel* Label5 = nullptr;  // "勾选行数："
  TLabel* Lb_Rows = nullptr;
  TLabel* Label6 = nullptr;  // "勾选金额："
  TLabel* Lb_Totals = nullptr;
  TLabel* Label7 = nullptr;  // the red note
  TLabel* Lb_Progress = nullptr;  // the export's files written and marks sent
  TGroupBox* GroupBox2 = nullptr;
  TRadioButton* RadHand = nullptr;
  TEdit* edtOut = nullptr;
  TVmGRkBitbtn* btnOut = nullptr;
  TRadioButton* RadAuto = nullptr;
  TEdit* edtauto = nullptr;
  TVmGRkBitbtn* btnauto = nullptr;
  TLabel* Label8 = nullptr;  // "澄星系统回写文件路径设置"
  TEdit* Edit1 = nullptr;
  TVmGRkBitbtn* Button2 = nullptr;
  TLabel* Label9 = nullptr;  // "税收分类编码版本号(必填)"
  TEdit* edtcode = nullptr;
  TVmGLabelBtnEdit* btn1 = nullptr;
  TVmGLabelBtnEdit* btn2 = nullptr;
  TVmGRkBitbtn* TypeSet = nullptr;
  TGroupBox* GroupBox3 = nullptr;
  TLabel* Label10 = nullptr;  // "发票信息回写到云杏单据"
  TRadioButton* RadioButton1 = nullptr;
  TRadioButton* RadioButton2 = nullptr;
  TVmGRkBitbtn* btnView = nullptr;
  TVmGRkBitbtn* btnhelp = nullptr;
  TVmGRkBitbtn* btnSave = nullptr;
  TVmGRkBitbtn* Button1 = nullptr;
  TComboBox* cbbhsbz = nullptr;

  // ---- fields ----
  TClientDataSet* FDataSet() const { return FBills.get(); }
  TClientDataSet* DDataSet() const { return FLines.get(); }
  TClientDataSet* Data_Tmp() const { return FTmp.get(); }
  TgaColumn* gxcol = nullptr;
  Integer FPosId = 0;

  // ---- handlers ----
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void btnqueryClick(TObject* Sender);
  void chk1Click(TObject* Sender);
  // The click of Rg_Source.
  void _s(TObject* Sender);
  void Rg_CreateClick(TObject* Sender);
  void MainGridCellClick(TgaColumn* Column);
  void DetailGridCellClick(TgaColumn* Column);
  void MainGridAfterDrawCell(TObject* Sender, TgaDrawColumnCellArgs* Args);
  void DetailGridAfterDrawCell(TObject* Sender, TgaDrawColumnCellArgs* Args);
  void btnViewClick(TObject* Sender);
  void btnhelpClick(TObject* Sender);
  void btnOutClick(TObject* Sender);
  void btnautoClick(TObject* Sender);
  void Button2Click(TObject* Sender);
  void TypeSetClick(TObject* Sender);
  void btnSaveClick(TObject* Sender);
  void Button1Click(TObject* Sender);

  // ---- work ----
  void GetConfigInfo();
  void SetConfigInfo();
  void IniGrid();
  void LoadData();
  // The result import; false (reported) when the export must not run.
  bool HuiXieJS();
  // Finishes the export journal (kpjournal in the data folder); true when
  // it held nothing to finish. ATail ends its messages.
  bool FinishJournal(const String& ATail);
  static String JournalFileName();
  // The folder browser; empty when cancelled, else the folder without one
  // trailing delimiter.
  String SelectFilePath(HWND AOwner);
  // The settings file's full name.
  static String ConfigFileName();
  // The export's options as the form's controls hold them.
  TDzExportOptions ExportOptions();

  // ---- IDzExportSource ----
  TDzGridReader& Rows() override;
  void BeforePlanning() override;
  TDzGridReader& Lines() override;

  // ---- seams of the editions (the full edition's answers) ----
  // The selection mode the export works in (Rg_Create).
  virtual TDzExportMode SelectionMode();
  // The names and values of z_queryBill for the bill rows (1) or the line
  // rows (0).
  virtual std::vector<String> QueryNames();
  virtual std::vector<OleVariant> QueryValues(Integer AIsBill);
  // The columns the bill rows must carry to be shown.
  virtual std::vector<const char*> BillFieldsNeeded();
  // The settings of the selection (rgsource, rgcreate): applied where the
  // file lists them, and the pairs written in their place.
  virtual void ApplySelectionSettings(TStrings* AList);
  virtual std::vector<std::pair<const char*, String>> SelectionSettings();
  // After the settings: which grid shows.
  virtual void AfterSettings();
  // Whether the bill grid's tick sums add the lines of the ticked bills
  // (sales bills) or the bills' own totals (invoice records).
  virtual bool SumsByLines();
  // The grid whose current row the bill viewer opens; null: none.
  virtual TVmRkBandGrid* ViewedGrid();
  // The help file the shell opens.
  virtual String HelpFileName();

 protected:
  // The part of FormCreate both editions run after TParentForm's: the
  // datasets, the grid readers, the period, the read-only folder fields.
  void CreateShared();
  // The log's start line of FormShow.
  static void LogStart();
  // Declares a grid's columns (tick column included) and returns the tick
  // column.
  static TgaColumn* DeclareGridColumns(TVmRkBandGrid* AGrid, std::span<const TPtypeDzColumn> ADefs);
  // Builds the grids and the bottom panel, the same on both editions' forms
  // but for the red note on missing buyer tax numbers (ANote).
  static void BuildBody(TReader& AReader, TPtypeDzForm* AForm, bool ANote);

 private:
  // Re-queries of the export into Data_Tmp, bound to AGrid.
  void ReQuery(TVmRkBandGrid* AGrid, const std::vector<String>& ANames, const std::vector<OleVariant>& AValues);
  void ShowSums(Integer ACount, Extended ASum);
  // Each bill's sum of its rows in the line grid, for the bill grid's tick
  // sums of sales bills; kept from the load while the line grid shows the
  // same rows (ACanRaise: the grid's row-checking getters may be used).
  bool CountBillLines(bool ACanRaise);
  // The settings file's keys onto the controls (GetConfigInfo's first half).
  void ApplyConfigFile();
  // A settings file that did not read whole: kept beside it
  // ("kpinfo.bad-<time>") and the user told which settings the file held
  // but could not be read (ALost, keys; back to their defaults), and
  // whether it held lines that name no setting (AUnnamed).
  void SetDamagedSettingsAside(const String& AFile, const String& AText, const std::vector<String>& ALost,
                               bool AUnnamed);
  // Runs one settings step whose click may query; a failure is reported
  // and the next step still runs.
  template <class F>
  void ApplySetting(F&& AStep);

  TOwned<TClientDataSet> FBills, FLines, FTmp;
  // While the settings are applied, loads wait for their end (FLoadPending).
  bool FApplyingSettings = false;
  bool FLoadPending = false;
  // The grids' reload that ends an export (the progress line says so, and
  // shows the export's counts again once it is done).
  bool FReloadingAfterExport = false;
  // The progress line's text, painted at once (a query or an export does
  // not return to the message loop before it ends).
  void ShowProgressLine(const String& AText);
  // A damaged settings file that could not be set aside: never overwritten.
  bool FKeepSettingsFile = false;
  TPtypeDzGridReader FMainReader{nullptr}, FDetailReader{nullptr};
  // The tick sums kept between clicks (uPtypeDz.cpp): the line grid's,
  // the bill grid's for invoice records, and for sales bills (over the
  // bills' line sums).
  std::unique_ptr<TPtypeDzTickSums> FDetailTicks, FMainTicks, FMainLineTicks;
  std::unique_ptr<TPtypeDzBillLineSums> FBillLines;
};

// The full edition's export form, "澄星开票导出接口".
class TPtypeDz : public TPtypeDzForm {
 public:
  explicit TPtypeDz(TComponent* AOwner) : TPtypeDzForm(AOwner) {}
  static void Build(TReader& AReader, TComponent* ARoot);
};

// What the builders of both editions place: labels, check boxes, labelled
// edits (plain without a kind), bit buttons, plain edits.
namespace PtypeDzParts {
void Place(TControl* AControl, TWinControl* AParent, Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight);
TLabel* Label(TReader& AReader, const char* AName, TWinControl* AParent, Integer ALeft, Integer ATop,
              const char* ACaption);
TCheckBox* Check(TReader& AReader, const char* AName, TWinControl* AParent, Integer ALeft, Integer ATop,
                 Integer AWidth, const char* ACaption);
TVmGLabelBtnEdit* Edit(TReader& AReader, const char* AName, TWinControl* AParent, Integer ALeft, Integer ATop,
                       Integer AWidth, const char* ACaption, TBasicType AKind, TFieldsList AField);
TVmGRkBitbtn* Button(TReader& AReader, const char* AName, TWinControl* AParent, Integer ALeft, Integer ATop,
                     Integer AWidth, const char* ACaption);
// The settings of both grids of the form and of the tax-code editor's.
void SetUpGrid(TVmRkBandGrid* AGrid);
}  // namespace PtypeDzParts

// Opens the form modally and frees it (the entry of SSYBRetailPtypeDZ).
void ShowPtypeDZForm();

void uPtypeDzInitialize();
void uPtypeDzFinalize();
