// The import of the invoicing client's result files ("*.TXT" in the
// write-back folder) into the bills' summary or comment, run before every
// export.
//
// Files are taken in name order. Each is decoded whole (a UTF-8 or UTF-16
// byte-order mark, or valid UTF-8 holding a multi-byte sequence, decode
// so; anything else must be valid GBK), its lines joined without line
// ends, and the markers are looked for in that text: the head up to the
// first "]", the bill numbers between "单据号:" and ",开具结果", the result
// from "开具结果" on. A file with bill numbers and result updates the host
// (Vq_UpdateBillIndexInfo, all its bills in one call); then, and only
// then, it moves into the sub-folder "Done", replacing a file of its name
// there. A file without markers moves without update.
//
// A file that can never be imported moves into the sub-folder "Failed"
// (beside "Done"; a taken name gets " (2)" before its extension, and the
// message names it so) and the import goes on: bytes that are text in none
// of the encodings, or a result whose update the host refused while it
// holds no bill of one of the file's numbers (the host is asked after the
// refusal). The bills of such a file that the host does hold get their
// result first, in one call, and the message says which were written and
// which not. A failure
// that may pass (a file that cannot be read, a host that fails with every
// bill known, a move that fails, a "Done" or "Failed" that is a file) ends
// the import with EDzWriteBackError naming the file and what is wrong:
// that file and the ones after it stay in the folder, to be read again
// next time; the files before it are done. Every text is in the form's
// language.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"
#include "taxexport/uPtypeDzExport.h"

// The pieces of the text between occurrences of the separator's first
// character; the last piece (possibly empty) always counts.
std::vector<String> split(const String& text, const String& separator);

struct TDzResultContent {
  String Head;    // up to and including the first "]"
  String Bills;   // the bill numbers, rejoined with ","
  String Result;  // from "开具结果" to the end
};

// The cuts of one file's content (lines already joined). Bills or Result
// stay empty when the markers are missing.
TDzResultContent DzCutResult(const String& content);

// Decodes a result file's bytes to GBK text with its line ends removed;
// false when the bytes are valid in none of the encodings.
bool DzDecodeResult(const std::string& bytes, String& content);

// The bill numbers of a file's comma-joined list, each whole: a piece
// the host holds no bill of is joined with the pieces after it when
// together they number one of its bills ("MJ,2"); a host that cannot
// answer leaves the pieces as they are.
std::vector<String> DzBillNumbers(const String& bills, IDzExportHost& host);

// The sub-folders of the write-back folder: imported files, and files
// that can never be imported.
inline constexpr const char kDzDoneFolder[] = "Done";
inline constexpr const char kDzFailedFolder[] = "Failed";

// Whether a result is the client's refusal ("开具结果:失败：reason"), and
// its reason.
bool DzResultRefused(const String& result, String& reason);

// An invoice the client refused: the file, its bills (each number whole,
// a comma inside one kept) and the client's reason.
struct TDzRefusedInvoice {
  String File;
  std::vector<String> Bills;
  String Reason;
};

struct TDzWriteBackResult {
  Integer Files = 0;    // result files moved into Done
  Integer Updates = 0;  // host updates made
  // Results imported that say the client refused the invoice.
  std::vector<TDzRefusedInvoice> Refused;
  // Files moved into Failed (their names there), and for each the message
  // that names it and what is wrong with it.
  std::vector<String> SetAside;
  std::vector<String> Problems;
};

// HuiXieJS: folder empty does nothing; infoType 0 summary, 1 comment.
TDzWriteBackResult DzWriteBack(const String& folder, Integer infoType, IDzExportHost& host);
// The same, filling result as it goes (so that what was done before a
// failure is known when it raises).
void DzWriteBackInto(const String& folder, Integer infoType, IDzExportHost& host, TDzWriteBackResult& result);

// The import as the export runs it: every file set aside is reported (an
// error box each), and the invoices the client refused in one box that
// says how to export their bills again; a failure that stops the import is
// reported with "本次没有导出数据。" and answers false: the export does
// not run.
bool DzImportResults(const String& folder, Integer infoType, IDzExportHost& host, IDzExportUI& ui);

KELO_EXCEPTION(EDzWriteBackError, Exception);
