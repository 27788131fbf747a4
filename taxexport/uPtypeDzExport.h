// The invoice export behind the export forms' "导出数据": ticked bill or line
// rows become one invoice import file per invoice (root Kp, GBK) in the
// target folder, and the exported bills or lines are marked in the host.
//
// The export runs in two halves. Planning reads every row it needs once,
// works out merges, buyer groups, bill-number lists, file names and the
// refused rows, and touches neither the host nor the disk. Then every
// document's file is written into a temporary beside its final name and
// the temporaries are synced together; the journal takes every invoice
// at once; the files take their final names (a taken name gets " (2)",
// " (3)") and their folder is synced once; only then are the marks sent,
// document by document in the order the rows were exported, each bill or
// line once. So a bill is never marked without its file:
//   - a file that cannot be written ends the export there: it and the
//     files after it are not saved and nothing of them is marked; the
//     message names the invoices saved before it;
//   - a mark that fails keeps the file: the host may have done the work
//     before the call failed, and the invoice exists. The message tells
//     which bills are marked, which one's mark is unknown and which were
//     not sent, and which later invoices wait with it; the journal
//     finishes them later.
// Either way the export ends with an error (in the form's language)
// naming folder, file and bills, and without the closing message; the
// form reloads its grids after every export, failed or not.
//
// Refusals (shown one message each, in row order, before anything is
// written): a line without tax classification code; a bill with such a
// line or without lines; a row holding a character GBK has no form for, or
// a value that XML 1.0 cannot carry (named by row and column).
//
// The engine knows no form: a form hands it its options, its grids
// through TDzGridReader, the host through IDzExportHost and its message
// boxes through IDzExportUI. TDzVmHost and TDzVmUI are those over the
// plug-in's host wrappers.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

// ---- what the form hands in -------------------------------------------------

// The selection mode, as the form's radio group numbers it.
enum class TDzExportMode : int8_t { None = -1, WholeBill = 0, Detail = 1 };
// Which target folder radio button is checked.
enum class TDzTarget : uint8_t { None, Manual, Auto };

struct TDzExportOptions {
  TDzExportMode Mode = TDzExportMode::None;
  bool MergeByBuyer = false;      // 按单位合并 (Chk_HB)
  bool TaxOption = false;         // 按业务单据含税单价及指定税率 (Chk_Tax)
  String TaxRate;                 // its rate in percent, as typed (Edt_Tax)
  bool MergeSameProduct = false;  // 商品及价格相同进行合并 (Chk_HBPRec)
  String Version;                 // tax code table version (edtcode)
  String Reviewer;                // 复核人 (btn1)
  String Payee;                   // 收款人 (btn2)
  TDzTarget Target = TDzTarget::None;
  String HandPath;  // manual folder (edtOut): files go into YYYY-MM/YYYY-MM-DD below it
  String AutoPath;  // automatic folder (edtauto): files go into it directly
};

// One grid as the export reads it: its rows in the grid's current order
// and filter, cells by field name. Rows are 0-based here; messages count
// from 1.
class TDzGridReader {
 public:
  virtual ~TDzGridReader() = default;
  virtual Integer RowCount() = 0;
  // Whether the grid's data has that column at all.
  virtual bool HasField(const String& field) = 0;
  // The cell's value as text (the grid's GetColStrValue).
  virtual String Str(Integer row, const String& field) = 0;
  // The cell as a whole number through the row-checking getter
  // (GetColIntValue): on merged rows or a sum row it raises, which ends
  // the export before anything is written.
  virtual Integer Int(Integer row, const String& field) = 0;
  // The cell as a number (GetColNumericValue).
  virtual double Num(Integer row, const String& field) = 0;
  // The cell's displayed text (GetColStrText).
  virtual String Shown(Integer row, const String& field) = 0;
  // The value the host delivered for the cell, unrounded (the grid reads
  // numbers rounded to the digits their column shows); prices, quantities,
  // amounts and rates of the file come from here. Null or empty: read the
  // cell through Str and Num. By default the cell's value as text.
  virtual Variant Value(Integer row, const String& field) { return Variant(Str(row, field)); }
  // Forgets what the reader kept from an earlier export; called before an
  // export reads the grid.
  virtual void Refresh() {}
};

// The form's grids.
class IDzExportSource {
 public:
  virtual ~IDzExportSource() = default;
  // The grid of the selection mode: the bill grid in whole-bill mode, the
  // line grid in detail mode.
  virtual TDzGridReader& Rows() = 0;
  // Called once, after the checks passed and something is ticked, before
  // any row is read for planning: the place for the form's re-queries.
  virtual void BeforePlanning() {}
  // Whole-bill mode only: the line rows of the bills, all of them (the
  // line grid with its filter cleared, or a re-query the form made in
  // BeforePlanning).
  virtual TDzGridReader& Lines() = 0;
};

// One mark call: Vq_UpdateInvoceTag(BillId, Ord) for a line, else
// Vq_UpdateFlag(BillId).
struct TDzMark {
  bool Line = false;
  Integer BillId = 0, Ord = 0;
  bool operator==(const TDzMark&) const = default;
};

// The host's answer for one mark an export claimed (Vq_ClaimExport).
struct TDzClaim {
  TDzMark Mark;
  bool Got = true;        // this export's to write: no other claimed or exported it
  bool Exported = false;  // marked exported already
  String Holder;          // the other export's claim, as it names itself (may be empty)
  bool Held = true;       // false: the host holds no such bill or line (deleted meanwhile)
  // Asked with a folder (by): the claim stands for folders that place
  // nothing; given back with one: it was given back. False from a host
  // that cannot tell.
  bool Alone = false;
};

// The host calls of the export and the write-back. Each raises when the
// host reports a failure.
class IDzExportHost {
 public:
  virtual ~IDzExportHost() = default;
  // Vq_UpdateInvoceTag: marks one exported line.
  virtual void UpdateInvoceTag(Integer billid, Integer ord) = 0;
  // Vq_UpdateFlag: marks an exported bill.
  virtual void UpdateFlag(Integer billid) = 0;
  // Vq_UpdateBillIndexInfo: the invoicing result into the bills' summary
  // (infoType 0) or comment (1).
  virtual void UpdateBillIndexInfo(const String& billcode, Integer infoType, const String& info) = 0;
  // Whether the host holds a bill of exactly that number (sales bill,
  // invoice record or retail bill), through z_queryBill; asked only after
  // an update failed, to tell a result that can never be written from a
  // host that fails for now.
  virtual bool BillKnown(const String& billcode) = 0;
  // The host's name of the database it works on (its account), empty when
  // it gives none: the journal's entries say which database they belong to.
  virtual String DatabaseName() = 0;
  // What the host holds under exactly that bill number (every kind of
  // bill, exported or not), through z_queryBill: the bills (Line false,
  // Ord 0) or their lines. Asked only for entries of the journal.
  virtual std::vector<TDzMark> HeldUnder(const String& billcode, bool lines) = 0;
  // Vq_ClaimExport: claims the marks for the export named claim, in one
  // step no other export can pass at the same time (release: gives this
  // export's claims on marks not yet exported back). One answer per mark,
  // in order. A host that cannot claim gives every mark.
  // by: the plug-in folder that asks again for a claim whose invoice it
  // will not place itself (DzJournalFolderIdentity), else empty. A claim
  // free when asked so stands for the folders that place nothing until an
  // asking without by; given back with by, only what stands so goes.
  virtual std::vector<TDzClaim> Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                                      const String& by = String()) {
    (void)claim, (void)release, (void)by;
    std::vector<TDzClaim> all;
    for (const TDzMark& m : marks) all.push_back({m, true, false, String()});
    return all;
  }
};

// The form's message boxes, in the order the export shows them.
class IDzExportUI {
 public:
  virtual ~IDzExportUI() = default;
  // Information box captioned "提示".
  virtual void ShowMsg(const String& text) = 0;
  // Error box captioned "错误".
  virtual void ShowError(const String& text) = 0;
  // How far the export is: once before the first file, after each file
  // written and after each mark sent (a form shows it while it waits).
  virtual void Progress(Integer filesWritten, Integer files, Integer marksSent, Integer marks) {
    (void)filesWritten, (void)files, (void)marksSent, (void)marks;
  }
  // Question box (是/否, 否 the default); true for 是. Without one, 否.
  virtual bool Ask(const String&) { return false; }
};

// Over the plug-in's host wrappers (VmSSCOMM); the procedures' failures
// raise EHostCallError with the host's last error.
class TDzVmHost : public IDzExportHost {
 public:
  void UpdateInvoceTag(Integer billid, Integer ord) override;
  void UpdateFlag(Integer billid) override;
  void UpdateBillIndexInfo(const String& billcode, Integer infoType, const String& info) override;
  bool BillKnown(const String& billcode) override;
  // The account name of the host's master-data cache.
  String DatabaseName() override;
  std::vector<TDzMark> HeldUnder(const String& billcode, bool lines) override;
  std::vector<TDzClaim> Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                              const String& by = String()) override;
};

class TDzVmUI : public IDzExportUI {
 public:
  void ShowMsg(const String& text) override;
  void ShowError(const String& text) override;
  bool Ask(const String& text) override;
};

// ---- the export ----------------------------------------------------------------

class TDzJournal;

struct TDzExportResult {
  // False when the export ended at a check (version, folder, nothing
  // ticked, no mode) before reading rows for planning.
  bool Ran = false;
  // Documents written and marked.
  Integer Saved = 0;
  // A folder, a write or a mark failed: the error was shown and the
  // closing message was not.
  bool Failed = false;
  // Full names (GBK) of the files saved, in order.
  std::vector<String> Files;
};

// The whole "导出数据" after the write-back import: checks (version, target
// folder, the manual folder's dated sub-folders, ticks), planning, writing
// and marking, and the closing "文件保存成功！" or "文件保存失败！". Raises only
// what the grids raise while they are read (the merged-row guard) and
// what the UI raises; every file and host failure is shown through ui.
// The caller reloads its grids afterwards.
//
// With a journal (uPtypeDzJournal), every invoice is entered before its
// file takes its name and taken out when its bills are marked: a crash or
// a mark that fails leaves it for the next export to finish. Rows of an
// invoice in the journal are refused, in either mode. A mark that fails
// keeps the file (the host may have done the work before it failed) and
// the message names the bills marked, the one whose mark is unknown and
// the ones not sent.
TDzExportResult DzExport(const TDzExportOptions& options, IDzExportSource& source, IDzExportHost& host,
                         IDzExportUI& ui, const TDzJournal* journal = nullptr);

// The text followed by as many ch as make it length bytes long; unchanged
// when it is that long already.
String FillString(const String& text, Integer length, char ch);

// ---- the parts, for the tests and the benchmark ------------------------------

// One row as read once from a grid (bill or line row).
struct TDzRow {
  Integer Row = 0;  // 1-based position in the grid
  bool Ticked = false;
  Integer BillId = 0, Ord = 0, BRec = 0, PRec = 0, HbFlag = 0;
  String Djh, Gfmc, Gfsh, Gfyhzh, Gfdzdh, Bz;
  String Spbm, Spmc, Ggxh, Jldw, Ssflbm, Dj, Sl, Je, Slv;
  double SlNum = 0, JeNum = 0, HsDj = 0;
};

struct TDzInput {
  std::vector<TDzRow> Rows;   // the selection grid's ticked rows, in grid order
  std::vector<TDzRow> Lines;  // whole-bill mode: the lines
};

// Reads the rows the export needs; raises EDzExportError naming a column
// the grid lacks.
TDzInput DzReadRows(TDzExportMode mode, TDzGridReader& rows, TDzGridReader* lines);

struct TDzSph {
  String Spmc, Ggxh, Jldw, Spbm, Qyspbm, Dj, Sl, Je, Slv;
  bool operator==(const TDzSph&) const = default;
};

struct TDzDocument {
  String Djh, Gfmc, Gfsh, Gfyhzh, Gfdzdh, Bz;
  std::vector<TDzSph> Lines;
  std::vector<TDzMark> Marks;
  // The file name's parts: "Gfmc" and "Djh" of the last row written.
  String NameBuyer, NameBill;
  // The 1-based grid rows exported into it (not the merged ones), for
  // reports.
  std::vector<Integer> Rows;
  bool operator==(const TDzDocument&) const = default;
};

struct TDzPlan {
  std::vector<TDzDocument> Documents;
  // The refusal messages, in the order they are shown.
  std::vector<String> Refusals;
};

// The refusal of a row holding a value XML cannot carry, naming row and
// column (head: the buyer and bill columns; line: the line columns);
// empty when the row is fine.
String DzXMLRefusal(const TDzRow& row, bool head, bool line, Integer rowNumber);
// The Sph elements of a line and of the lines merged into it (in grid
// order; none: the line alone). Merged, one Sph carries the sums of the
// quantities and amounts, added as the decimals they are, and the line's
// price when it gives the summed amount within the invoicing client's
// tolerance (a cent); else the price that does. When the quantities
// cancel out (zero at their precision), each line keeps its own Sph: a
// line of no quantity is no sale, with or without an amount.
std::vector<TDzSph> DzMergeSph(const TDzExportOptions& options, const TDzRow& line,
                               const std::vector<const TDzRow*>& merged);

// An amount in cents, halves away from zero: Je and Sl x Dj of a line
// agree when their cents do.
Int64 DzCents(Extended AValue);

// Plans the export of the ticked rows (no host, no disk).
TDzPlan DzPlan(const TDzExportOptions& options, const TDzInput& input);
// The document's XML text, declaration included, GBK.
String DzDocumentXML(const TDzExportOptions& options, const TDzDocument& doc);
// The file name: buyer without "*" and bill number (characters a file
// name may not hold turned into blanks, the buyer cut to keep the name
// within 255 UTF-8 bytes), "- ", the time, " (n)" for copy >= 2, ".xml".
String DzFileName(const String& buyer, const String& bill, const String& time, Integer copy);

// Whether the text is GBK through and through: every byte past ASCII is
// the euro sign 0x80 or part of a two-byte GBK code that maps to a
// character. The host hands a character GBK has no form for as a byte no
// GBK text holds (0xFF).
bool DzGBKCarries(const String& text);

// Whether XML 1.0 can carry the text (valid GBK that maps to Unicode, no
// control characters but tab, line feed and carriage return).
bool DzXMLCarries(const String& text);

KELO_EXCEPTION(EDzExportError, Exception);

// The system's reason for an errno in the form's language, no end mark
// ("磁盘空间不足"); an errno without a text of its own gives its number and
// the system's own words.
String DzSystemReason(int AError);
// What a failed host call or file operation says, in the form's language
// where the failure is the system's; the host's own text as it gave it.
String DzHostReason(const std::exception& AError);
// The same, saying in the form's language what the host's own (English)
// text of a failure means where it is known, that text kept as the detail.
String DzHostFailure(const std::exception& AError);
