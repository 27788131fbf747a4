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
// A file that cannot be read or decoded, a host call that fails, or a
// move that fails ends the import with EDzWriteBackError naming the file:
// that file and the ones after it stay in the folder, to be read again
// next time; the files before it are done. The export does not run then.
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

struct TDzWriteBackResult {
  Integer Files = 0;    // result files moved into Done
  Integer Updates = 0;  // host updates made
};

// HuiXieJS: folder empty does nothing; infoType 0 summary, 1 comment.
TDzWriteBackResult DzWriteBack(const String& folder, Integer infoType, IDzExportHost& host);

KELO_EXCEPTION(EDzWriteBackError, Exception);
