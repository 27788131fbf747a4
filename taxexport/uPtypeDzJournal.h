// The export's journal: invoices whose file is written, or about to be,
// and whose bills are not all marked in the host yet.
//
// The export enters an invoice before it writes the file (file name,
// bills, marks), enters it as written once the file is saved, and takes it
// out when every mark is sent. A crash, a power cut or a mark the host
// failed leaves the entry; the next opening of the export form, and the
// next "导出数据", finish it: an invoice whose file was written (or whose
// file exists) has all its marks sent again (marking twice changes
// nothing), so that its bills are never offered for a second invoice; an
// invoice entered but never written is dropped.
//
// The journal is one text file in the plug-in's data folder (GBK, one
// field a line), rewritten whole through a synced temporary and a rename,
// never edited in place; no entries: no file.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"
#include "taxexport/uPtypeDzExport.h"

KELO_EXCEPTION(EDzJournalError, Exception);

struct TDzJournalEntry {
  String File;   // full name (GBK) of the invoice file
  String Bills;  // the invoice's bill numbers (its Djh), for messages
  bool Written = false;
  std::vector<TDzMark> Marks;
  bool operator==(const TDzJournalEntry&) const = default;
};

class TDzJournal {
 public:
  explicit TDzJournal(String AFileName) : FFileName(std::move(AFileName)) {}
  const String& FileName() const { return FFileName; }
  // Every entry; raises EDzJournalError (in the form's language, naming the
  // file) for a journal that cannot be read.
  std::vector<TDzJournalEntry> Load() const;
  // Writes the entries whole and synced (none: the file goes); raises
  // EDzJournalError naming the file and the system's reason.
  void Save(const std::vector<TDzJournalEntry>& AEntries) const;

 private:
  String FFileName;
};

struct TDzJournalFinish {
  Integer Finished = 0;  // invoices whose marks were sent now
  Integer Dropped = 0;   // entries of files never written
  Integer Left = 0;      // invoices still not marked (their marks failed again)
  // Every mark of the written invoices found (finished or left), with its
  // file: rows a stale grid may still offer.
  std::vector<std::pair<TDzMark, String>> Exported;
};

// Finishes what the journal holds, reporting each invoice it finished or
// could not finish through ui (a finished one as information, one still
// unmarked or an unreadable journal as an error). ATail ends every message
// (the caller's word on what happens next; may be empty). Raises nothing.
TDzJournalFinish DzFinishJournal(const TDzJournal& AJournal, IDzExportHost& AHost, IDzExportUI& AUI,
                                 const String& ATail);
