// The export's journal: invoices whose file is written, or about to be,
// and whose bills are not all marked in the host yet.
//
// The export writes the files of all its invoices into temporaries beside
// their names and syncs them, enters every invoice at once (its file and
// temporary, bills with their numbers, marks and the host's database),
// puts the files under their names, and takes the entries out when every
// mark is sent. A crash, a power cut or a mark the host failed leaves
// entries; the next opening of the export form, and the next "导出数据",
// finish them: a temporary still there is put under its name, and an
// invoice whose file was written has all its marks sent again (marking
// twice changes nothing), so that its bills are never offered for a
// second invoice. An entry's file may be gone by then: the invoicing
// client moves the files it imported.
//
// Entries are finished only in the database that made them: an entry
// naming another database is left as it is, and its rows are refused
// where a bill of the same id has the same number. When the form opens
// in a database that holds every bill of such an entry under its
// recorded number, the user is asked once, for all of them, whether this
// is that database moved or restored (the entries are then finished
// here) or another one (they are left, and not asked about there again;
// finished later in their own database, they are kept as done so that
// their rows stay refused in the copies the user named);
// entries whose bills this database does not hold are named once, or,
// when the file of the database they name is gone from its place, asked
// about the same way (this may be that database moved, with bills deleted
// since: "是" finishes what can be finished and sets the rest aside). An
// invoice not yet placed is placed only by the database file that issued
// it; when that file is found nowhere the journal looks (under its name,
// or moved within its folder or this database's) and this database holds
// its bills, the user is asked at each opening whether that database is
// lost for good and this one put back from its backup: "是" takes the
// entry over here (the lost file, should it come back, only gets the
// marks). One
// that names
// none (the host gave no name, or a journal of before entries named
// their database) belongs here only when each of its bills' numbers
// names a bill of that id in the host (z_queryBill), else it is set
// aside. A mark the host can never make (its bill or line is gone) is
// reported once and its entry set aside. A file whose folder cannot be
// reached (a share that is away, a disk taken out) is neither placed nor
// taken as placed: its entry waits, unmarked, for the folder.
//
// The journal is one text file in the plug-in's data folder (GBK, one
// field a line), rewritten whole through a synced temporary and a rename,
// never edited in place; no entries: no file. A journal cut short keeps
// the entries that read whole; what does not is set aside into a file
// beside it ("kpjournal.bad-<time>"), as a single entry is.
#pragma once

#include <sys/types.h>

#include <vector>

#include "platform/rtl/SysUtils.h"
#include "taxexport/uPtypeDzExport.h"

KELO_EXCEPTION(EDzJournalError, Exception);

struct TDzJournalEntry {
  String File;      // full name (GBK) of the invoice file
  String Temp;      // its written temporary while not yet under File (empty: placed)
  // The folder the temporary was staged in, as "<device>:<inode>[ <birth>]"
  // (DzStagingFolderIdentity): a folder deleted and made again under its
  // name has another, and a temporary missing there tells nothing of its
  // placing. Empty in journals of before.
  String TempIn;
  String Bills;     // the invoice's bill numbers (its Djh), for messages
  String Database;  // the host's name of its database; empty: none given
  // The file of the database that issued the invoice, as
  // "<device>:<inode>[ <birth>]" (DzDatabaseFileIdentity): it keeps this
  // through a move, a copy or a backup put under a name has another.
  // Empty when the name is no file's, and in journals of before.
  String DatabaseFile;
  bool Written = false;
  // Each bill id of the marks with its bill number (none in journals of before).
  std::vector<std::pair<Integer, String>> Numbers;
  std::vector<TDzMark> Marks;
  // The databases where the user said the entry is not theirs.
  std::vector<String> LeftIn;
  // The user said of a database holding all its bills under their numbers
  // that it is another one (a copy): the bills are unmarked there.
  bool Copied = false;
  // Finished in its database, kept because of such a copy: there its rows
  // stay refused.
  bool Done = false;
  // Kept as done because the file under its database's name held none of
  // its bills (a database made under a moved one's name): that file, as
  // "<device>:<inode>[ <birth>]". Another file under the name that holds
  // them all (the database that issued it, put back) makes its marks.
  String AsideIn;
  // Not placed, waiting for the file that issued it: the file under its
  // database's name whose opening found none of its bills there (a
  // database made under a moved one's name), as "<device>:<inode>[ <birth>]".
  // Only while that file stands under the name does the issuer, moved,
  // take the entry without a question; any other file there (a copy of
  // the issuer put back) may hold the bills unmarked.
  String HeldNoneIn;
  // That file's size and times of change when it was seen ("<size>
  // <mtime> <ctime>"): a backup written over it in place keeps its device,
  // inode and birth, not these. Empty in journals of before.
  String HeldNoneAs;
  // Taken over from the file that issued it, as "<device>:<inode>[ <birth>]":
  // that file could be found nowhere and the user said it is lost for good,
  // the database here put back from its backup. Should it come back, it
  // finishes the entry's marks and places nothing. Empty otherwise.
  String TakenFrom;
  // The export's claim on the marks at the host (Vq_ClaimExport): its file
  // is placed only while the claim holds; empty in journals of before.
  String Claim;
  bool operator==(const TDzJournalEntry&) const = default;
};

// One writer of a journal at a time: a lock on a file beside it
// ("<journal>.lock"), held from the journal's reading to its last write,
// across processes (two hosts on one plug-in folder). The lock file also
// keeps the journal's own id, which its temporaries carry: only this
// journal's sweep removes them. The id is bound to the folder it was made
// in: a lock file copied with its folder gives the copy an id of its own.
class TDzJournalLock {
 public:
  TDzJournalLock() = default;
  ~TDzJournalLock();
  TDzJournalLock(const TDzJournalLock&) = delete;
  TDzJournalLock& operator=(const TDzJournalLock&) = delete;
  // Takes the lock, trying again a while (kDzJournalLockAttempts, pausing
  // through DzJournalLockPause) while another holds it; false with the
  // refusal (naming the holder when it can tell) in AWhy.
  bool Take(const TDzJournal& AJournal, String& AWhy);
  bool Held() const { return FFd >= 0; }
  // The journal's id: 16 lower-case hex digits.
  const std::string& Id() const { return FId; }
  // A name for a claim at the host: where this export runs, and an id no
  // other export has.
  String NewClaim() const;

 private:
  int FFd = -1;
  std::string FId;
  off_t FHead = 0;  // the id's line, which stays when the lock goes
};

// How many times the lock is tried, and the pause between two tries (ms).
constexpr int kDzJournalLockAttempts = 30;
constexpr unsigned kDzJournalLockPauseMs = 100;
// The pause between two tries; null: the system's sleep. Tests and the
// simulation set their own (no test waits on the clock).
using TDzJournalLockPause = void (*)(unsigned AMilliseconds);
extern TDzJournalLockPause DzJournalLockPause;

// What the recovery did with an entry, for a simulation that counts the
// ways out it reached: called once per transition taken, with its name
// (see DzJournalTransitions). Null in production.
using TDzJournalTransitionHook = void (*)(const char* ATransition);
extern TDzJournalTransitionHook DzJournalTransitionHook;
// Every transition's name, ended by a null.
extern const char* const DzJournalTransitions[];

class TDzJournal {
 public:
  explicit TDzJournal(String AFileName) : FFileName(std::move(AFileName)) {}
  const String& FileName() const { return FFileName; }
  // Every entry that reads whole; raises EDzJournalError (in the form's
  // language, naming the file) for a journal that cannot be read at all.
  // Entries that do not read whole are set aside; ANotice (when given)
  // then receives the sentence that says so, else stays as it was.
  std::vector<TDzJournalEntry> Load(String* ANotice = nullptr) const;
  // Writes the entries whole and synced (none: the file goes); raises
  // EDzJournalError naming the file and the system's reason.
  void Save(const std::vector<TDzJournalEntry>& AEntries) const;
  // The journal's text for the entries (what Save writes), for a caller
  // that writes it together with other files.
  static String Text(const std::vector<TDzJournalEntry>& AEntries);
  // Writes the entry alone into a new file beside the journal
  // ("<journal>.bad-<time>"), synced; answers its name. Raises
  // EDzJournalError.
  String SetAside(const TDzJournalEntry& AEntry) const;

 private:
  String FFileName;
};

// Each entry ends in one of these states, counted once.
struct TDzJournalFinish {
  Integer Finished = 0;  // invoices whose marks were sent now
  Integer Dropped = 0;   // entries of files never written
  Integer Left = 0;      // kept, not all marked (marks failed, folder away, ...)
  Integer Foreign = 0;   // entries of another database, left as they are
  Integer SetAside = 0;  // entries set aside: never to be finished here
  Integer Marked = 0;    // entries whose bills were all marked already: taken out
  Integer Lost = 0;      // entries whose bills another export claimed: not placed, taken out
  // Every mark of this database's written invoices found (finished or
  // left), with its file: rows a stale grid may still offer.
  std::vector<std::pair<TDzMark, String>> Exported;
  // The marks of entries of another database, with the number their bill
  // had there: a row here is theirs when its bill has that id and number.
  struct TElsewhere {
    TDzMark Mark;
    String Number, File;
  };
  std::vector<TElsewhere> Elsewhere;
};

// Finishes what the journal holds and says so through ui: one box for the
// invoices finished, one for those that could not be (kept or set aside,
// each with its reason), each naming the first few and, when there are
// more, the file beside the journal that lists them all ("kpjournal.list-
// <time>.txt"); an unreadable journal has a box of its own. Entries of
// another database are asked about or named only with ANameForeign (the
// form opening). ATail ends every message (the caller's word on what
// happens next; may be empty). Raises nothing.
// AHeld: the journal's lock, when the caller holds it already; else it is
// taken here (refused: one box, nothing finished).
TDzJournalFinish DzFinishJournal(const TDzJournal& AJournal, IDzExportHost& AHost, IDzExportUI& AUI,
                                 const String& ATail, bool ANameForeign = true,
                                 const TDzJournalLock* AHeld = nullptr);

// The way the export or the recovery names another export's claim in a
// message: what it says of where it runs, or "另一次导出".
String DzClaimWhere(const String& AHolder);

// What identifies the plug-in folder that holds AJournal, as
// "<device>:<inode>[ <birth>]": a copy of the folder has another. A claim
// this folder asks again for alone is named at the host by it
// (IDzExportHost::Claim). Empty when the folder cannot be looked at.
String DzJournalFolderIdentity(const TDzJournal& AJournal);

// What identifies the file of a database the host names by its full file
// name (TDzJournalEntry::DatabaseFile); empty for a name that is no file's
// or a file that cannot be looked at.
String DzDatabaseFileIdentity(const String& ADatabase);

// What identifies the folder a temporary ATemp (a full name) is staged in
// (TDzJournalEntry::TempIn); empty when the folder cannot be looked at.
String DzStagingFolderIdentity(const String& ATemp);

// Before the claims of a staged invoice of this journal go back, its
// temporary ATemp is taken out of the reach of a copy of this plug-in
// folder (its journal copied along) that may be placing it under the same
// claim: moved under a name of its own (DurableTakenAwayName), where no
// placing looks, and which tells an opening after a stop that it was never
// placed. True when it was moved and nothing stands under the invoice's
// name AFile: surely unplaced, to be removed once no journal names it.
// Otherwise AWhere says what stands in the way (it may be out).
bool DzTakeStagedAway(const String& ATemp, const String& AFile, String& AWhere);

// An entry that only gives the claims of AEntry's export on AMarks back to
// the host (its file never placed, not written): the host failed when the
// export or the recovery gave them back; the next finishing does.
TDzJournalEntry DzReleaseEntry(const TDzJournalEntry& AEntry, const std::vector<TDzMark>& AMarks);
// Whether AEntry is such an entry (its DatabaseFile, when recorded, is the
// file that holds the claims).
bool DzIsReleaseEntry(const TDzJournalEntry& AEntry);

// The distinct marks in the order first met: a whole bill is marked once,
// however many of its lines an invoice holds (marking it again changes
// nothing), and each bill is in one state in a message.
std::vector<TDzMark> DzDistinctMarks(const std::vector<TDzMark>& AMarks);
