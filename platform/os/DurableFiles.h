// Durable whole-file writes that never replace, and moves that do.
//
// WriteNewFile puts a file under a name that nobody holds yet, durably: the
// bytes go into a temporary in the target folder (".kelo-*.tmp", so no mask
// of the system's files matches it), the temporary is synced, it takes the
// final name by a rename that fails when the name exists, and the folder is
// synced. Where the file system has no such rename the temporary is linked
// under the name instead (a link, too, fails on an existing name); where it
// has no links either, the name is claimed by an exclusive create and the
// temporary renamed over the claim. A taken name answers false with
// nothing written; any other failure raises EFileOperationError naming the
// folder, the file and the system's reason. On every failure the name is
// left as it was and no temporary stays behind.
//
// MoveFileReplacing moves a file into a folder under its own name,
// replacing a file of that name there (unlike RenameFile, which refuses).
// A plain rename does it within one file system; across file systems the
// file is copied into a temporary in the target folder, synced, compared
// byte for byte with the source, renamed over the target name, the folder
// synced, and only then the source deleted. A failure raises
// EFileOperationError and keeps the source where it was; the target folder
// holds no temporary.
//
// The functions take GBK names like the rest of platform/os; the Native*
// twins take the operating system's own (UTF-8) names, for programs that
// must handle names GBK cannot spell.
//
// Tests inject failures with TFileFaults: the named step of the next
// matching operation fails with the given errno as the system would have
// failed it. TFileSyncsOff leaves the syncs out while it lives.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

class EFileOperationError : public EInOutError {
 public:
  EFileOperationError(String message, int errorCode, String folder, String fileName)
      : EInOutError(std::move(message)),
        FErrorCode(errorCode),
        FFolder(std::move(folder)),
        FFileName(std::move(fileName)) {}
  const char* ClassName() const override { return "EFileOperationError"; }
  // The system's errno (EIO for a copy that did not compare equal).
  int ErrorCode() const { return FErrorCode; }
  // The folder written into and the file's name in it (GBK).
  const String& Folder() const { return FFolder; }
  const String& FileName() const { return FFileName; }

 private:
  int FErrorCode;
  String FFolder, FFileName;
};

// True when the file was written under fileName; false when the name was
// already taken (by a file, a folder or a link), nothing written.
bool WriteNewFile(std::string_view fileName, const void* data, size_t size);
bool WriteNewFileText(std::string_view fileName, std::string_view text);
// Replaces fileName with text whole and synced through the whole-file save
// (below). Answers 0, or the errno of the failing step (the file then keeps
// what it held, unless only the folder's sync failed).
int ReplaceFileSynced(std::string_view fileName, std::string_view text);
// Moves the file into targetDir under its own name, replacing a file there;
// answers the new full name.
String MoveFileReplacing(std::string_view fileName, std::string_view targetDir);

// A batch of new files made durable together. Each file is staged: its
// bytes go into a temporary in its folder (".kelo-*.tmp"). Sync then syncs
// every staged temporary side by side, so that the file system commits
// them together instead of one commit per file; Place puts each under its
// name by a rename that never replaces; SyncFolders syncs each folder
// that received a file, once. A program that writes the staged names into
// a journal of its own before placing them can finish a batch a crash cut
// short: PlaceStagedFile places a temporary that is still there.
//
// The destructor removes every temporary still staged, unless KeepStaged
// was called (a journal names them). Failures raise EFileOperationError
// naming the file and the system's reason.
class TDurableBatch {
 public:
  TDurableBatch() = default;
  ~TDurableBatch();
  TDurableBatch(const TDurableBatch&) = delete;
  TDurableBatch& operator=(const TDurableBatch&) = delete;

  // Writes text into a new temporary beside fileName (GBK); answers its
  // index. A failure leaves no temporary of it.
  size_t Stage(std::string_view fileName, std::string_view text);
  size_t Count() const { return FFiles.size(); }
  // The temporary's full name (GBK).
  String StagedName(size_t i) const;
  // Syncs every staged temporary not synced yet; a failure names the first
  // file that failed (every temporary stays staged).
  void Sync();
  // Puts synced file i under fileName (GBK) without replacing; false, the
  // temporary still staged, when the name is taken.
  bool Place(size_t i, std::string_view fileName);
  // Puts synced file i under fileName (GBK), replacing what is there.
  void Replace(size_t i, std::string_view fileName);
  // Syncs, once each, the folders files were placed into since the last
  // call, in the order they were first placed into.
  void SyncFolders();
  // Removes the temporary of file i (one not placed).
  void Discard(size_t i);
  // The temporaries not placed stay where they are when the batch goes.
  void KeepStaged() { FKeep = true; }
  // The temporary of file i (one not placed) stays where it is when the
  // batch goes: a journal still names it.
  void Keep(size_t i);
  // The journal that names this batch's temporaries (16 lower-case hex
  // digits) goes into their names: only that journal's sweep removes them.
  void SetOwner(std::string_view owner);

 private:
  struct TStaged {
    std::string Temp, For;  // native names: the temporary, the name it was staged for
    bool Synced = false, Placed = false;
  };
  // Notes the folder of a placed file for SyncFolders.
  void NoteFolder(const std::string& path);

  std::vector<TStaged> FFiles;
  std::vector<std::string> FFoldersToSync;
  std::string FOwner;
  bool FKeep = false;
};

enum class TStagedPlace : uint8_t {
  Placed,   // the temporary is under fileName now (or already was)
  Taken,    // fileName is another file's: nothing changed
  Missing,  // no such temporary in its folder (which was reached)
};
// Places a staged (synced) temporary under fileName without replacing and
// syncs the folder; both names GBK. Raises EFileOperationError, also when
// the temporary's folder cannot be reached: a temporary is missing only
// when its folder says so.
TStagedPlace PlaceStagedFile(std::string_view tempName, std::string_view fileName);
// Whether fileName holds the very file of the staged temporary already:
// where the folder has no exclusive rename a file is placed by a hard link,
// then the temporary unlinked, and a stop between the two leaves both
// names. Such a file is placed. False when either name cannot be looked at.
bool StagedFileIsUnder(std::string_view tempName, std::string_view fileName);
// A batch's temporary linked under its name (where the folder has no
// exclusive rename) is renamed first to this placing name (GBK) and
// linked from it: a stop between the link and the unlink leaves the
// placing name, which tells that the file may have been under its name,
// even once the invoicing client took it away. A stop before leaves the
// temporary under its own name: never placed.
String DurablePlacingName(std::string_view tempName);
// A batch's temporary its journal takes out of every placing's reach (GBK)
// before it gives back what the invoice held: no placing looks under this
// name, so a temporary found there was never placed and never will be.
String DurableTakenAwayName(std::string_view tempName);

// Whether a name is there. Absent only when the name is not in its folder
// and the folder itself answered; a folder that is missing, is no folder,
// cannot be searched, or any other failure leaves it Unknown, with the
// system's errno and the folder: a share that is away or a disk taken out
// must not read as "the file is gone".
enum class TFilePresence : uint8_t { Present, Absent, Unknown };
struct TFileLookup {
  TFilePresence Presence = TFilePresence::Unknown;
  int Error = 0;   // Unknown: the errno
  String Folder;   // Unknown: the folder that could not be reached (GBK)
};
TFileLookup LookUpFile(std::string_view fileName);
TFileLookup NativeLookUpFile(const std::string& path);

enum class TFileStep : uint8_t;

// ---- whole-file saves ---------------------------------------------------------------
//
// The one path of every whole-file save (settings, filters, journals, the
// platform's SaveToFile): the bytes go into a temporary of a name no other
// save can hold (".kelo-<pid>-<n>-<machine>.save.tmp"), it is synced, renamed
// over the name and the folder synced. Afterwards the stale temporaries of
// earlier saves in that folder (their process no longer runs on this
// machine) are removed: no journal ever names a save's temporary, so none
// of them is needed.
//
// SaveFileDurably raises EFileOperationError naming the folder, the file and
// the system's reason; NativeSaveFile answers 0 or the errno (failedStep,
// when given, gets the step). On failure the file keeps what it held and no
// temporary of the save stays. A failed sync of the folder after the rename
// is a failure too: the new text is in place but not known to be on the disk.
void SaveFileDurably(std::string_view fileName, const void* data, size_t size);
void SaveFileDurablyText(std::string_view fileName, std::string_view text);
int NativeSaveFile(const std::string& path, const void* data, size_t size, TFileStep* failedStep = nullptr);

// Appends text to the file in place, creating it when missing; not synced
// (a log, which no crash needs whole). Answers 0 or the errno; faults of
// the steps Create (the opening) and Write apply.
int NativeAppendFile(const std::string& path, std::string_view text);

// ---- stale temporaries ------------------------------------------------------------
//
// Every temporary of this layer names its writer: ".kelo-<pid>-<n>-<machine>"
// then ".tmp" (a batch's or a new file's; ".placing.tmp" while a batch's is
// linked under its name, ".away.tmp" once its journal took it away) or
// ".save.tmp" (a whole-file
// save's); names of before the machine tag (".kelo-<pid>-<n>.tmp") name no
// machine. A temporary is stale when its writer is known gone: the name
// carries this machine's tag (or, where the caller allows, none) and its
// process is not running. A running process, one of another machine (a
// shared folder) or an unknown one keeps its temporary: a wrong removal
// loses an invoice a journal still places, a wrong keep costs a hidden file.
struct TStaleTemporaries {
  // Also the batches' temporaries; a journal may name them: Keep says which.
  bool Staged = false;
  // Untagged names (of before the tag) count as this machine's: only for a
  // folder no other machine writes into (the program's own data folder).
  bool Untagged = false;
  // A temporary (its name in the folder, GBK) to keep whatever its writer.
  std::function<bool(const String& name)> Keep;
  // The journal doing the sweep (a batch's owner tag): with it, a batch's
  // temporary goes only when it carries this tag; another journal's, or
  // one that names none, is kept.
  std::string Owner;
};
// Removes the stale temporaries of the folder (GBK); answers how many. A
// folder that cannot be listed removes nothing.
size_t RemoveStaleTemporaries(std::string_view dir, const TStaleTemporaries& what);
// Whether the name (no folder, GBK) is one of this layer's temporaries.
// A pid beyond the system's pid_max names no writer: not one of them.
bool IsDurableTemporaryName(std::string_view name);
// The owner tag a batch's temporary carries (empty: none, or no temporary).
std::string DurableTemporaryOwner(std::string_view name);

// Takes an exclusive lock on the file (created when missing) without
// waiting: 0 with fd open and locked, EWOULDBLOCK while another open file
// holds it, or the errno of the opening (fd then -1). The lock goes with
// UnlockFile or the process. Faults of the step Lock apply.
int TryLockFile(std::string_view fileName, int& fd);
void UnlockFile(int& fd);

// How many syncs (files and folders) the durable writes of this process made
// (none while a TFileSyncsOff lives).
uint64_t DurableSyncCount();

bool NativeWriteNewFile(const std::string& path, const void* data, size_t size);
std::string NativeMoveFileReplacing(const std::string& path, const std::string& targetDir);

// The steps a fault can be injected into.
enum class TFileStep : uint8_t {
  Create,      // creating the temporary (or the claim)
  Write,       // writing bytes into it
  Sync,        // syncing it
  Rename,      // the rename that puts it under its name, or the move's rename
  Link,        // the link fallback
  SyncFolder,  // syncing a folder after a name changed
  Read,        // reading the source of a copy
  Compare,     // the comparison of copy and source (fails as a difference)
  Remove,      // deleting the moved file's source, or a placing name once linked
  LookUp,      // looking a name up (LookUpFile, PlaceStagedFile)
  Lock,        // an attempt to take a file's lock (TryLockFile)
};

struct TFileFault {
  TFileStep Step;
  int Error;          // the errno the step fails with
  String PathPart = {};  // GBK; the fault applies only to paths containing it (empty: all)
  uint32_t Skip = 0;  // matching steps to let pass first
  uint32_t Times = 1; // how many times it fails then (0: every time)
};

// Injects the faults for its lifetime (tests only; one at a time).
class TFileFaults {
 public:
  explicit TFileFaults(std::vector<TFileFault> faults);
  ~TFileFaults();
  TFileFaults(const TFileFaults&) = delete;
  TFileFaults& operator=(const TFileFaults&) = delete;
  // How many injected failures happened.
  uint32_t Hits() const { return FHits; }

  // The errno to fail the step with, 0 to run it.
  int Check(TFileStep step, const std::string& nativePath);

 private:
  struct TState {
    TFileFault Fault;
    std::string NativePart;
    uint32_t Seen = 0, Failed = 0;
  };
  std::vector<TState> FFaults;
  uint32_t FHits = 0;
};

// Scratch files: while one of these lives, the durable writes of this
// process leave out their syncs (a file still takes its name whole, by a
// rename; only its reaching the disk is not waited for). For fuzz worlds
// that write a file per input which no crash will ever read back, crash
// tests whose kills keep the page cache, and a benchmark's reference run;
// the plug-in and the host never make one.
class TFileSyncsOff {
 public:
  TFileSyncsOff();
  ~TFileSyncsOff();
  TFileSyncsOff(const TFileSyncsOff&) = delete;
  TFileSyncsOff& operator=(const TFileSyncsOff&) = delete;
};
