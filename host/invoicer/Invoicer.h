// The invoicing client's stand-in (澄星开票), as a kelohost subcommand:
//
//   kelohost invoicer IMPORT RESULTS [--result-encoding gbk|utf-8|utf-8-bom|utf-16]
//
// Takes every "*.xml" file below IMPORT (extension in any letter case;
// folders named 已导入 and symbolic links are passed over), in path order.
// Each is checked (InvoiceCheck.h); a valid one is issued the next invoice
// number. The result goes into RESULTS/<name>.TXT (ResultFile.h; " (2)",
// " (3)" before ".TXT" when the name is taken, never replacing a result the
// export has not read yet), written whole and synced; then the import file
// moves into the 已导入 folder beside it (replacing a file of its name
// there). A file whose result cannot be written, or that cannot be moved,
// stays where it is and its result is taken back, so that nothing is
// issued twice or reported without its file.
//
// Invoice numbers count on from the last one issued, kept in RESULTS/.fphm
// (decimal), so runs are repeatable.
//
// Prints one line per file (UTF-8): its path below IMPORT, the result and
// the result file's name. Exit codes: 0 every file issued (or none found),
// 1 any file failed or could not be handled, 2 usage, 3 IMPORT missing.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args: the words after "invoicer" (UTF-8 paths).
int InvoicerMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
