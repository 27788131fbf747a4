// A deterministic simulation of the export's world, driven by a seed.
//
// One run builds a world in a scratch folder: the host stand-in's
// databases (an original, copies made at any moment, a file moved), hosts
// (each a forked process with its own plug-in folder, or two sharing
// one), one or two copies of the plug-in exporting into one import
// folder, an invoicing client that takes files at random moments, and
// users who tick bills, export and reopen the form. Every host process
// stops at each step another process could see (each durable file step,
// each host call, each wait; platform/os/StepHook.h) and goes on only when
// the scheduler (this process, from the seed) says so; the scheduler may
// instead kill it there (SIGKILL), fail the step (a full or read-only
// folder, a failed mark, a failed query), or change the world between two
// steps (a copy of a plug-in folder with its journal and lock among them;
// a new database under the name another moved away from; a host may give
// an empty database name or fail to give one). Only one
// host runs at a time, so a seed replays exactly. Hosts are forked from a
// pool process, one per worker, started before any world.
//
// At the end every host reopens with every folder present and the client
// takes every file; then: no bill issued twice (whatever database issued
// it); every issued bill marked in the database it came from (or, when a
// new database under that one's old name held none of its entry's bills,
// refused there by the entry kept as done); no bill
// marked without an issued invoice; no temporary left that the next
// export's sweep would not remove; no journal entry left that no opening
// finishes. Then the user exports, from a fresh host, each bill never
// issued (of those an export of the untouched world writes): each is
// written, and no claim at the host that no journal names holds one back,
// except a bill a box sent the user to the invoicing client about while
// the host still keeps its claim (see CheckLeftExportable).
//
// Seeds from kLossSeedsFrom also delete the export folder with all it
// holds and lose a database file, its backup put back.
//
// Cases the simulation does not make, because no design can see them: a
// copy and its original both exporting a bill neither had exported when
// the copy was made (each user keeps to the bills given to their
// database); a "是" for a database that is not the recorded one, except
// the copy taken for the moved database (whose original stays in use); a
// database restored from a backup older than its marks (its marks undone,
// nothing left to tell the bills were invoiced). Not made yet: exports in
// line mode (an issued invoice does not say which lines it holds, so the
// check cannot count a line twice), write-back, a power cut, an import
// folder without exclusive rename (placing by a hard link, then an unlink).
//
//   DzExportSim                    the fixed seeds (CTest)
//   DzExportSim SEED...            those seeds, with their steps
//   DzExportSim --random N [--jobs J] [--from S]   N seeds from S
//   DzExportSim --digest ...       the same, each seed with its run's digest
//   DzExportSim [--digest] --refusals-pass ...   a bill refused for good at
//                                  the end is logged, not a failure
//   SIMDUMP=1 DzExportSim SEED     the steps also list the journals'
//                                  entries whenever they changed, and
//                                  each journal transition
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostBills.h"
#include "host/HostDatabase.h"
#include "host/HostIntf.h"
#include "host/invoicer/InvoiceCheck.h"
#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/os/StepHook.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "plugin/VmSSCOMM.h"
#include "taxexport/tests/DzHostQuery.h"
#include "taxexport/uPtypeDzExport.h"
#include "taxexport/uPtypeDzJournal.h"

namespace {

// ---- the seeds CI runs -------------------------------------------------------------

struct TSimCase {
  uint64_t Seed;
  bool ExpectFail;  // a known fault not fixed yet: the run must fail
  const char* Found;
};

// Each seed that once found a fault, with what it found (each failed on
// the export before the host's claims and the journal's lock). A seed pins the
// world's choices only up to the first step a change of the export
// alters: a fix may send it down another path, so each stays here as a
// regression seed and is kept passing.
const TSimCase kSimCases[] = {
    {2079, false, "two exports at once over the same bills, one plug-in folder: PS-1 in two files, both issued"},
    {2003, false, "two plug-in copies export the same bills at once: LSHZ-1 and XTB-1 in two files each"},
    {3025, false, "two plug-in copies export the same bills at once: a bill in two files"},
    {3039, false, "two plug-in copies export the same bills at once: a bill in two files"},
    {2097, false,
     "an export writes the journal from the copy it read at its start: another host's entry (killed after its "
     "renames) is dropped, XTB-1 issued and never marked"},
    {3013, false, "two hosts of one plug-in copy, each with its folder, export the same bill at once"},
    {3010, false, "two exports at once on other bills (two plug-in copies): a bill in two files"},
    {2062, false,
     "the other plug-in copy's sweep removes a temporary the killed copy's journal names; its reopening marks "
     "PS-1 and XS-11 without any file"},
    {3051, false, "another copy's sweep removes a named temporary: a bill marked without an invoice"},
    {2159, false,
     "an entry without a database name (the host gave none) is finished by bill numbers in a copy: XS-10 marked "
     "in db1, unmarked in db0; the copy's export also placed the running export's temporary"},
    {4099, false,
     "a moved database whose entry holds a bill deleted since: the entry is named once as another database's and "
     "kept for good, XS-10 never marked"},
    {900370, false,
     "an export in a host that gives no database name journals its invoice under none; its folder's sync fails, so "
     "the entry waits; a copy of the database opened in the same plug-in folder finishes it by bill numbers: "
     "LSHZ-1 marked in db1, issued from db0 and never marked there"},
    {900532, false,
     "the same with two plug-in copies: a nameless host's export killed before its claim, the database copied, "
     "that host reopened on the copy claims and places XT-1 there while the other copy's XT-1 is marked in db0: "
     "XT-1 issued twice, XS-11 never marked in db0"},
    {901260, false,
     "a nameless host on a copy (db2) journals XS-11 under no database; the entry is finished by bill numbers "
     "in its original, db0, by another host of the same plug-in folder: XS-11 issued from db2, marked in db0 only"},
    {900513, false,
     "a bill deleted, then its database moved: the entry whose only bill it was is named once as another "
     "database's (its bill is not held) and kept for good, XS-11's entry never finished"},
    {7053, false,
     "a bill deleted while two exports over it run: its claim goes with it, the host answers a bill it does not "
     "hold as got, so the second export claims it too: XT-1 in two files, both issued"},
    {100017, false,
     "with the host's claim taken out: PS-1, XS-10 and XS-2 each in two files; with the journal's lock taken "
     "out: PS-1 and XS-10 issued, their entries dropped by another export's write, never marked"},
    {100011, false,
     "with the sweep judging a temporary by machine and process only: LSHZ-1 and PS-1 marked without any "
     "invoice (another plug-in copy swept the named temporary)"},
    {100255, false,
     "the bill deleted amid two exports again, with two plug-in copies: LSHZ-1 in two files, both issued"},
    {3100658, false,
     "the recorded database file cannot be looked up (an I/O error) while it is still there: the question is "
     "asked in a copy, whose user takes it for the moved database and answers 是: XTB-1 marked in db1, never "
     "in db0, where it was issued from"},
    {3101517, false,
     "the journal's folder sync fails (ENOSPC) after the journal took its name: the export says no invoice was "
     "exported and removes its temporaries, but the entry stays; the next opening takes the absent temporary "
     "as placed and marks XS-10 without any file"},
    {2000105, false,
     "the bill deleted amid two exports a third time: LSHZ-1 in two files, both issued"},
    {2000012, false,
     "a plug-in folder copied with its journal's lock (one journal id in two folders); a host of the copy "
     "exports while an export of the original, killed, has its invoice staged: the copy's sweep takes the "
     "temporary as its own, the original's opening marks XTB-1 without any file placed"},
    {5000281, false,
     "the journal's folder sync fails (EIO) after the journal took its name: XT-1 marked at the next opening "
     "without an issued invoice"},
    {5000713, false,
     "the same with two bills: XS-10 and XS-2 marked without an issued invoice"},
    {6002353, false,
     "a killed export's staged LSHZ-1, lost to another export, then the bill deleted: its opening took the "
     "deleted bill's vanished claim as its own and placed the invoice: LSHZ-1 issued twice"},
    {6002434, false,
     "a database copied while a killed export's entry for XS-11 waited for its opening (the copy's user was "
     "given XS-11, which only the original may export): XS-11 issued from db0 and from db1"},
    {7300002853, false,
     "an opening voids a staged invoice whose bill was deleted, then is killed at its journal's sync: the "
     "temporary was gone, the entry still named it, and the next opening marked PS-1 and XS-11 without an "
     "invoice"},
    {9005277, false,
     "db0 copied to db1 with entries pending, then both moved: the opening asks one question for the entries "
     "of both, and neither answer is right for both (yes marks the original's bills in the copy, no "
     "keeps every entry for good)"},
    {10000292, false,
     "db0 moved away and a new database without bills made under its old name; that one opened first, held none "
     "of the pending entry's bills and set it aside: PS-1, LSHZ-1 and XS-11, issued from db0, neither marked nor "
     "refused there any more"},
    {11003557, false,
     "a plug-in folder copied while an invoice of XT-1 and XTB-1 was staged; XT-1 deleted; the copy voided the "
     "invoice and removed the original's temporary, and the original, finding its own temporary gone, took it "
     "for placed: XTB-1 marked without an issued invoice"},
    {13015375, false,
     "a new database made under a moved one's name, then moved itself: its user took the old database's entries "
     "for its own and answered yes (the simulation's user, not the export, was wrong)"},
    {13015759, false, "the same, with a copy of the old database beside it"},
    {13104078, false,
     "a copy taken for the moved database after the original had moved too: its user's yes let a killed "
     "export's entry place LSHZ-1 from the copy while the original had exported it again (first taken for the "
     "simulation's user's fault; the export can tell the copy from the file that issued the entry, and the "
     "user answers so again since)"},
    {13021374, false,
     "a plug-in folder copied while an entry waited for XS-10's mark, its invoice placed and taken; the "
     "original's journal cut; the copy, finding the original journal's temporary and the file gone, set the "
     "entry aside and gave XS-10's claim back: XS-10 exported again and issued twice"},
    {14210689, false,
     "an export killed before its claim, its invoice of XS-10 staged; another export claimed XS-10 and placed "
     "its own; XS-10 deleted; at the opening one look-up of the temporary failed (EACCES), was taken for "
     "\"placed already\", and the staged invoice was placed: XS-10 issued twice"},
    {70003535, false,
     "the export folder away, an export staged XS-2 and PS-1 in a new one made under its name, placed them and "
     "the client took them; the old folder renamed back over the emptied new one: the opening cannot tell "
     "whether they were placed, sets the entry aside with its claims kept and sends the user to the client "
     "(first taken for a fault: the simulation's check did not know that refusal)"},
    // Found by the end check's export and the losses.
    {81001548, false,
     "an export killed after its claim of LSHZ-1 and XS-11, its invoice staged; db0 moved away and a new, empty "
     "database made under its name; opened there, the entry's bills were taken for deleted and the invoice voided: "
     "the claims stayed in the moved db0 with no journal naming them, LSHZ-1 and XS-11, never issued, refused "
     "for good"},
    {86000002857, false,
     "a plug-in folder copied while an export of XS-11 was placing its invoice; the copy's opening placed it from "
     "the original's placing name; the original's link found that name gone, took the invoice for unplaced and "
     "gave XS-11's claim back: the client issued it, and XS-11 was neither marked nor refused"},
    {87000000967, false,
     "the export folder away while an export placed XS-2: its entry kept, as one that may be out, but the export's "
     "end removed its temporary; the folder back, the next opening took the temporary gone for placed and marked "
     "XS-2 without an invoice (the first version of the fix above)"},
    {82001432, false,
     "db1 lost with the invoice of PS-1 staged and not placed, its backup put back under another name and moved: "
     "only the lost file might place it, so its entry was kept for good, its temporary left and PS-1, never "
     "issued, refused (now the user is asked whether db1 is lost for good, and the backup takes the entry over)"},
    {84000143, false,
     "db0, holding a killed export's staged invoice of XS-10, moved away and a new database made under its name; "
     "the moved file lost, its backup put back under the moved name: the file under db0's name being another "
     "one, the backup was told to leave the entry to db0 and XS-10, never issued, was refused for good"},
    {90000377, false,
     "XT-1 deleted in db0, whose export had staged its invoice; db0 lost and its backup, without XT-1, put back "
     "under another name: holding none of the bills, the backup was never asked, the entry was kept for the lost "
     "file for good, its temporary left, and every opening was told only that file could place it (now asked, "
     "and on 是 the backup voids the invoice)"},
    {91000176, false,
     "the export folder deleted with XTB-1's staged invoice in it and made again, db0 lost and its backup put "
     "back under its name, XTB-1 deleted there: the entry, of the lost file and perhaps out, was kept for that "
     "file for good (now the backup is asked, and on 是 sets it aside for the user to check the client)"},
    {93000891, false,
     "the export folder away for a moment while an export staged XS-10's invoice: the journal named its "
     "temporary without the folder's identity; the folder deleted with it and made again, the next opening took "
     "the temporary gone for placed and marked XS-10 without an invoice (now such an export writes nothing)"},
    {93001039, false,
     "XTB-1's claim left to give back (the host failing), db0 moved away and a new database made under its "
     "name: the claim given back there freed nothing and its entry went, XTB-1 claimed in the moved file for "
     "good (the entry now waits for that file)"},
    {93000712, false,
     "LSHZ-1's invoice set aside as one that may be out, its claim kept, but the box named only three of four "
     "invoices and counted it among the \"similar\" ones, its whole list unwritable: the user never heard of "
     "it, and LSHZ-1 stayed claimed, in db0 and in a copy of it (now a box without its list names each invoice "
     "set aside)"},
    {94000557, false,
     "XS-2 and XS-10's invoice placed and issued, its marks cut short; db0 moved and lost, a copy of its backup "
     "(XS-2 deleted since) answered yes as the original put back: left to the lost file, the entry waited for "
     "good and XS-10 was never marked (now that answer takes the entry over)"},
    {94001653, false,
     "LSHZ-1 and PS-1's invoice placed and issued, its marks cut short; db0 lost and its backup put back under "
     "its name, PS-1 deleted there: taken for a copy, never asked whether db0 was lost, LSHZ-1 was never marked "
     "(now asked, and on yes the backup takes the entry over)"},
    {95020756, false,
     "an opening found XS-10's staged temporary and went to place it; the export folder was deleted with it in "
     "between, and the placing, finding no temporary, took it for placed: XS-10 marked without an invoice (now "
     "a temporary gone from under its placing tells nothing, and the entry is set aside unmarked)"},
    {94043504, false,
     "a copy of db0 the user took for the moved database, db0 lost and its backup put back: the copy, answered "
     "yes as the moved original, voided the never-placed invoice of XS-11 and PS-1 and kept it for copies, and "
     "db0's backup refused XS-11, never issued, for good (the simulation's user's fault: neither file has the "
     "lost one's identity, so no export can tell which is the original; the users, who put the backup back, "
     "no longer take the copy for it)"},
    {96000019, false, "the same with XS-2, db0 moved before it was lost"},
    {98000463, false,
     "XT-1 and XTB-1's invoice placed, the export folder deleted with it; db0 moved away and a new database made "
     "under its name, where the opening could not mark them and kept the finished entry for db0; db0 lost and its "
     "backup put back: never asked, the backup refused XT-1 and XTB-1 for good, never marked (now asked whether "
     "db0 is lost for good, and on yes the marks are made there)"},
    {99000186, false,
     "XS-11's invoice taken away by an export whose placing failed, killed before giving back its claim; a copy "
     "of db0 taken for the moved database, db0 moved: the copy, answered yes, voided the invoice and kept it "
     "for copies, and the moved db0 refused XS-11, never issued, for good (now only the file that issued an "
     "invoice taken away voids it)"},
    {99207836, false,
     "XS-2 and XTB-1's invoice staged by a killed export, XTB-1 exported by another; the plug-in folder copied "
     "with the entry; the original voided it and gave XS-2 back while the export folder stood away, then the "
     "copy asked the claim anew, could not give it back and dropped its entry: XS-2, never issued, claimed for "
     "good (now a copy asks a claim on another journal's temporary for its own folder first)"},
    {101001777, false,
     "three invoices of db0 staged by a killed export, the export folder deleted with them and made again; db0 "
     "copied to db2, taken for the moved database, and db0 moved: db2, answered yes, ended the invoices and kept "
     "them for copies, and the moved db0 refused LSHZ-1 and PS-1, never issued, for good (now a copy is not asked "
     "while the file that issued an unplaced invoice is found under another name)"},
};

// Worlds of seeds below this never copy a plug-in folder, fail a query
// or have a host fail to name its database: the seeds kept from before
// those were made keep their paths.
constexpr uint64_t kWideSeedsFrom = 1000000;

// Worlds of seeds from this on, below the seeds run from 1,000,000,000
// before (7300002853 is kept), may make a new, empty database under the
// name a database moved away from (the year's database archived, the new
// one in its place), drawn from a stream of their own.
constexpr uint64_t kRenewSeedsFrom = 10000000, kRenewSeedsTo = 1000000000;

// Worlds of seeds from this on (below kRenewSeedsTo) may also lose what a
// user deletes: the export folder with all it holds (made again later by
// an export or by the user), or a database file, whose backup is put back
// under its name or another; drawn from a stream of their own.
constexpr uint64_t kLossSeedsFrom = 80000000;

// Seeds of the plain CI run beyond the cases above: each must pass.
// (3020 among them fails at the end check when an export whose claim's
// answer was lost keeps the claims it made.)
constexpr uint64_t kCiSeedFrom = 3000;
// And as many of the wider worlds.
constexpr uint64_t kCiWideSeedFrom = kWideSeedsFrom;
uint64_t kCiWideSeeds = 12;
// And a few that delete the export folder and lose database files.
constexpr uint64_t kCiLossSeedFrom = kLossSeedsFrom;
uint64_t kCiLossSeeds = 3;
// The sanitizer build runs fewer of them ("--ci N"): it is several times slower.
uint64_t kCiSeeds = 40;

// ---- small helpers ---------------------------------------------------------------------

// A long run stopped by hand: 1 asked, 2 passed on to the workers.
volatile sig_atomic_t gSimStop = 0;

// A bill refused for good at the end does not fail the run.
bool gSimRefusalsPass = false;

using Rng = std::mt19937_64;

uint64_t Pick(Rng& r, uint64_t n) { return n ? r() % n : 0; }
bool Chance(Rng& r, unsigned percent) { return Pick(r, 100) < percent; }

std::string Slurp(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::string();
  std::string s;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& n : Names(path)) RemoveTree(path + "/" + n);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

bool WriteAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = write(fd, s.data() + off, s.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += size_t(n);
  }
  return true;
}

// Messages carry no line ends of their own.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return s;
}

// ---- the host process ------------------------------------------------------------------

// The simulated clock: the scheduler hands it with every go-ahead, so file
// names made of the time replay too.
double gSimClockSimNow = 0;
TDateTime SimClockNow() { return gSimClockSimNow; }

struct TSimChild {
  int In = -1, Out = -1;  // commands and go-aheads in, reports out
  THostMainIntf* Main = nullptr;
  std::string Line;
};
TSimChild* gSimChild = nullptr;

void ChildSend(const std::string& s) {
  if (!WriteAll(gSimChild->Out, s + "\n")) _exit(3);
}

std::string ChildRead() {
  std::string& buf = gSimChild->Line;
  for (;;) {
    const size_t nl = buf.find('\n');
    if (nl != std::string::npos) {
      std::string line = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      return line;
    }
    char chunk[512];
    const ssize_t n = read(gSimChild->In, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(4);
    buf.append(chunk, size_t(n));
  }
}

// Applies a go-ahead: "g T" runs the step at time T; "e T ERRNO" fails a
// file step; "b T"/"a T"/"k T" fail the host call before or after its work,
// or end the process right after its work.
// The form's own query (not the plug-in's calls) fails at its next step.
constexpr std::string_view kSimFormQuery = "z_queryBill (the form)";
bool gSimFormQueryFails = false;

int ChildApply(const std::string& reply, std::string_view what) {
  std::istringstream in(reply);
  char kind = 0;
  double t = 0;
  in >> kind >> t;
  gSimClockSimNow = t;
  if (kind == 'e') {
    int e = 0;
    in >> e;
    return e;
  }
  if (kind == 'b' && what == kSimFormQuery)
    gSimFormQueryFails = true;
  else if (kind == 'b' || kind == 'a' || kind == 'k')
    gSimChild->Main->Faults().FailNext(String(what), kind == 'b'   ? THostFaults::TWhen::Before
                                                     : kind == 'a' ? THostFaults::TWhen::After
                                                                   : THostFaults::TWhen::Kill,
                                       1);
  return 0;
}

int ChildHook(std::string_view kind, std::string_view what) {
  if (kind == "state") {
    ChildSend("S\t" + OneLine(std::string(what)));
    return 0;
  }
  ChildSend("Y\t" + std::string(kind) + "\t" + OneLine(std::string(what)));
  return ChildApply(ChildRead(), what);
}

// How a host answers for its database's name.
enum class TSimNaming { Names, Empty, Raises };

// The host as the export sees it.
class TSimVmHost : public TDzVmHost {
 public:
  TSimVmHost(THostDatabase& db, TSimNaming naming) : FDb(db), FNaming(naming) {}
  String DatabaseName() override {
    if (FNaming == TSimNaming::Raises) throw Exception("DatabaseName: the host cannot name its database now");
    return FNaming == TSimNaming::Empty ? String() : FDb.AccountName();
  }

 private:
  THostDatabase& FDb;
  TSimNaming FNaming;
};

// The user before the boxes: reports each box; answers a question about
// other databases "是" only when each of them is this database under a
// name it had (moved), or one the database it was copied from had when the
// user took the copy for the moved database. Asked whether a database is
// lost for good and this one put back from its backup, "是" only when each
// named is a name this database had when its file was lost.
class TSimUI : public IDzExportUI {
 public:
  std::set<std::string> Same;  // names the user takes for this database
  std::set<std::string> Lost;  // names its lost files had
  std::string Here;
  void ShowMsg(const String& text) override { ChildSend("B\tmsg\t" + OneLine(GBKToUTF8(text))); }
  void ShowError(const String& text) override { ChildSend("B\terr\t" + OneLine(GBKToUTF8(text))); }
  bool Ask(const String& text) override {
    const bool lostForGood = text.find(String("永久丢失")) != String::npos;
    // The databases the question names, in quotes (the texts are GBK). A
    // lost file may have had this database's very name: the one the
    // invoices were exported in counts, whatever its name.
    const size_t issuedFrom = text.find(String("是在账套")), issuedTo = text.find(String("中导出的"));
    std::set<std::string> named;
    const String open = "“", close = "”";
    for (size_t p = text.find(open); p != String::npos; p = text.find(open, p)) {
      p += open.size();
      const size_t q = text.find(close, p);
      if (q == String::npos) break;
      const std::string name = GBKToUTF8(text.substr(p, q - p));
      const bool issuer = lostForGood && issuedFrom != String::npos && issuedTo != String::npos && p > issuedFrom &&
                          q < issuedTo;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0 && (name != Here || issuer))
        named.insert(name);
      p = q;
    }
    bool yes = !named.empty();
    for (const std::string& n : named) yes = yes && (lostForGood ? Lost : Same).count(n);
    ChildSend(std::string("B\task-") + (yes ? "yes" : "no") + "\t" + OneLine(GBKToUTF8(text)));
    return yes;
  }
};

struct TSimForm {
  dztest::TPacketGrid Bills, Lines;
};

TDataPacket SimQuery(THostDatabase& db, int isBill) {
  StepPoint("host", kSimFormQuery);
  if (gSimFormQueryFails) {
    gSimFormQueryFails = false;
    throw Exception("z_queryBill: the host's query fails");
  }
  return dztest::DzQueryBills(db, isBill);
}

// Where the pool's heap starts (null: not known).
char* gSimHeapFrom = nullptr;

// One host process: opens its database, then runs the scheduler's
// commands ("open", "export [hb] BILL...", "quit"), stopping at every step.
[[noreturn]] void SimChildMain(int in, int out, const std::string& dbPath, const std::string& plugDir,
                               const std::string& importDir, TSimNaming naming, bool syncs,
                               const std::set<std::string>& same) {
  // The heap it shares with the pool and the room the pool left at its
  // top, mapped as its own in one call rather than a fault at a time.
  if (gSimHeapFrom) {
    char* to = static_cast<char*>(sbrk(0));
    madvise(gSimHeapFrom, size_t(to - gSimHeapFrom), MADV_POPULATE_WRITE);
  }
  TSimChild child;
  child.In = in;
  child.Out = out;
  gSimChild = &child;
  GetNowHook = SimClockNow;
  // The first go-ahead carries the time.
  ChildApply(ChildRead(), "");
  GStepHook = ChildHook;
  // The journal lock's pauses are steps too: the scheduler decides what
  // runs while an export waits for the lock.
  DzJournalLockPause = [](unsigned ms) { StepWait(ms); };
  DzJournalTransitionHook = [](const char* transition) { ChildSend(std::string("S\t") + transition); };
  // Syncs reopen each staged file by its name, so a folder deleted under
  // an export ends it there, as on any disk; off, a batch never looks
  // again. Worlds that delete folders sync (cheap in the scratch folder's
  // memory); the others keep the paths their seeds had.
  std::optional<TFileSyncsOff> syncsOff;
  if (!syncs) syncsOff.emplace();
  std::ostringstream screenOut;
  THostScreen screen(screenOut);
  THostDatabase db;
  try {
    db.Open(dbPath);
  } catch (const std::exception& e) {
    ChildSend(std::string("X\tdatabase does not open: ") + OneLine(e.what()));
    _exit(0);
  }
  RegisterHostProcs(db);
  ComPtr<THostMainIntf> mainIntf(Create<THostMainIntf>(db, screen));
  child.Main = mainIntf.Get();
  VmMainintf = mainIntf;
  TSimVmHost host(db, naming);
  TSimUI ui;
  // Names of lost files come as "lost:<name>".
  for (const std::string& n : same)
    if (n.compare(0, 5, "lost:") == 0)
      ui.Lost.insert(n.substr(5));
    else
      ui.Same.insert(n);
  ui.Here = dbPath;
  const TDzJournal journal(String(plugDir + "/kpjournal"));
  TSimForm form;
  // A query that fails leaves the grids as they were (rows read before).
  auto load = [&] {
    try {
      TDataPacket bills = SimQuery(db, 1);
      TDataPacket lines = SimQuery(db, 0);
      form.Bills.P = std::move(bills);
      form.Lines.P = std::move(lines);
    } catch (const std::exception& e) {
      ChildSend("B\terr\t" + OneLine(GBKToUTF8(e.what())));
    }
  };
  for (;;) {
    ChildSend("D");
    std::istringstream cmd(ChildRead());
    std::string verb;
    cmd >> verb;
    if (verb == "quit") {
      ChildSend("Q");
      _exit(0);
    }
    if (verb == "open") {
      const TDzJournalFinish f = DzFinishJournal(journal, host, ui, String());
      ChildSend("R\t" + std::to_string(f.Finished) + " " + std::to_string(f.Dropped) + " " +
                std::to_string(f.Left) + " " + std::to_string(f.Foreign) + " " + std::to_string(f.SetAside) + " " +
                std::to_string(f.Marked) + " " + std::to_string(f.Lost));
      load();
    } else if (verb == "export") {
      std::string opts;
      cmd >> opts;
      std::set<std::string> want;
      for (std::string b; cmd >> b;) want.insert(b);
      for (Integer r = 0; r < form.Bills.RowCount(); ++r) form.Bills.Tick(r, want.count(form.Bills.Str(r, "Djh")) > 0);
      struct TSource : IDzExportSource {
        dztest::TPacketGrid* B;
        dztest::TPacketGrid* L;
        TDzGridReader& Rows() override { return *B; }
        TDzGridReader& Lines() override { return *L; }
      } src;
      src.B = &form.Bills;
      src.L = &form.Lines;
      TDzExportOptions o;
      o.Mode = TDzExportMode::WholeBill;
      o.Version = "33.0";
      o.Target = TDzTarget::Auto;
      o.AutoPath = String(importDir);
      o.MergeByBuyer = opts.find('b') != std::string::npos;
      o.MergeSameProduct = opts.find('p') != std::string::npos;
      const TDzExportResult r = DzExport(o, src, host, ui, &journal);
      ChildSend("E\t" + std::to_string(r.Saved) + " " + std::to_string(r.Files.size()) + (r.Failed ? " failed" : ""));
      load();
    }
  }
}


// ---- the host pool ---------------------------------------------------------------------

// Hosts are forked from a small process started before any world runs
// (the pool), not from the scheduler: a host forked from the scheduler
// shares its grown heap, and its first allocations fault on every page of
// it; from the pool a host starts with SQLite and the text conversions
// already loaded and a heap of its own to grow.
class TSimPool {
 public:
  ~TSimPool() {
    if (FSock < 0) return;
    close(FSock);
    waitpid(FPid, nullptr, 0);
  }

  bool Started() const { return FSock >= 0; }

  void Begin(const std::string& warmDb) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("no socket pair");
    std::fflush(nullptr);
    FPid = fork();
    if (FPid == 0) {
      // The pool runs this program afresh (ServeAfresh), so hosts fork
      // from a process that holds nothing of the scheduler's heap: each
      // page a host writes that its parent also holds is copied at a
      // fault. Every symbol is bound in the pool, once, rather than on
      // first use in every host.
      close(sv[0]);
      fcntl(sv[1], F_SETFD, 0);
      setenv("LD_BIND_NOW", "1", 1);
      const std::string fd = std::to_string(sv[1]);
      execl("/proc/self/exe", "DzExportSim", kPoolArg, fd.c_str(), warmDb.c_str(), static_cast<char*>(nullptr));
      Serve(sv[1], warmDb);
    }
    close(sv[1]);
    FSock = sv[0];
  }

  // Starts a host process; answers its pid (0: none) and the ends of its pipes.
  pid_t Start(const std::string& dbPath, const std::string& plugDir, const std::string& importDir, TSimNaming naming,
              bool syncs,
              const std::set<std::string>& same, int& toChild, int& fromChild) {
    std::string req = "S\t" + dbPath + "\t" + plugDir + "\t" + importDir + "\t" + std::to_string(int(naming)) + "\t" +
                      (syncs ? "1" : "0");
    for (const std::string& n : same) req += "\t" + n;
    if (!WriteAll(FSock, req + "\n")) return 0;
    int fds[2] = {-1, -1};
    const std::string reply = ReadReply(fds);
    toChild = fds[0];
    fromChild = fds[1];
    return pid_t(std::atol(reply.c_str()));
  }

  static constexpr const char* kPoolArg = "--host-pool";

  // The pool's own start: argv[1] is kPoolArg, then the socket and the
  // database to warm up with. Returns only when argv names no pool.
  static void ServeAfresh(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kPoolArg) == 0) Serve(std::atoi(argv[2]), argv[3]);
  }

  // Waits for a host to end; answers its wait status.
  int Wait(pid_t pid) {
    if (!WriteAll(FSock, "W\t" + std::to_string(pid) + "\n")) return -1;
    return std::atoi(ReadReply(nullptr).c_str());
  }

 private:
  std::string ReadReply(int* fds) {
    char buf[64] = {};
    iovec io{buf, sizeof buf - 1};
    alignas(cmsghdr) char ctl[CMSG_SPACE(2 * sizeof(int))];
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = ctl;
    m.msg_controllen = sizeof ctl;
    ssize_t n;
    do n = recvmsg(FSock, &m, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return "0";
    if (fds)
      for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) std::memcpy(fds, CMSG_DATA(c), 2 * sizeof(int));
    return std::string(buf, size_t(n));
  }

  // Maps every page of the program and its libraries here, in the pool,
  // and makes fork hand the mappings down: a fork copies the page table
  // of a mapping only when it holds a page of its own (else the child
  // faults each page in again, and on this kind of machine a fault costs
  // more than the work of a host start). Writing one byte back through
  // /proc/self/mem gives each mapping such a page without changing what
  // it holds.
  static void MapCodeForHosts() {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return;
    const int mem = open("/proc/self/mem", O_RDWR | O_CLOEXEC);
    char line[1024];
    while (std::fgets(line, sizeof line, maps)) {
      unsigned long lo = 0, hi = 0, offset = 0, inode = 0;
      char perms[8] = {}, dev[32] = {}, path[768] = {};
      if (std::sscanf(line, "%lx-%lx %7s %lx %31s %lu %767s", &lo, &hi, perms, &offset, dev, &inode, path) < 7) continue;
      const std::string file = path;
      // The libraries a host runs in (not the window system's, nor the
      // large data of the text libraries, which a host never touches).
      bool library = false;
      for (const char* used : {"/libc.so", "/libm.so", "/libstdc++.so", "/libgcc_s.so", "/libsqlite3.so", "/ld-linux",
                               "/GBK.so", "/libGBK.so"})
        library = library || file.find(used) != std::string::npos;
      static const std::string self = [] {
        char exe[768] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        return n > 0 ? std::string(exe, size_t(n)) : std::string();
      }();
      if (!inode || perms[3] != 'p' || (!library && file != self)) continue;
      char b;
      if (mem >= 0 && pread(mem, &b, 1, off_t(lo)) == 1) (void)!pwrite(mem, &b, 1, off_t(lo));
      madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_READ);
    }
    if (mem >= 0) close(mem);
    std::fclose(maps);
  }

  static char* HeapStart() {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return nullptr;
    char line[1024];
    unsigned long lo = 0, hi = 0;
    while (std::fgets(line, sizeof line, maps))
      if (std::strstr(line, "[heap]")) {
        std::sscanf(line, "%lx-%lx", &lo, &hi);
        break;
      }
    std::fclose(maps);
    return reinterpret_cast<char*>(lo);
  }

  [[noreturn]] static void Serve(int sock, const std::string& warmDb) {
    // Loaded once here, not in every host.
    (void)GBKToUTF8(UTF8ToGBK("导出"));
    // The platform layer's binding looks a symbol up in every library
    // loaded: once here, not in each host's start.
    (void)Sys();
    try {
      THostDatabase d;
      d.Open(warmDb);
      d.Query("select count(*) from BillIndex");
    } catch (const std::exception&) {
    }
    malloc_trim(0);
    MapCodeForHosts();
    // Room at the top of the heap that stays (the host grows into it; it
    // maps all of it at its start, SimChildMain), and large blocks from
    // the heap too.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    free(malloc(512 << 10));
    gSimHeapFrom = HeapStart();
    std::string line;
    for (;;) {
      char c;
      const ssize_t n = read(sock, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(0);
      if (c != '\n') {
        line += c;
        continue;
      }
      std::vector<std::string> f;
      for (size_t p = 0;;) {
        const size_t q = line.find('\t', p);
        f.push_back(line.substr(p, q == std::string::npos ? std::string::npos : q - p));
        if (q == std::string::npos) break;
        p = q + 1;
      }
      line.clear();
      if (f[0] == "W" && f.size() == 2) {
        int status = 0;
        if (waitpid(pid_t(std::atol(f[1].c_str())), &status, 0) < 0) status = -1;
        WriteAll(sock, std::to_string(status));
        continue;
      }
      if (f[0] != "S" || f.size() < 6) _exit(5);
      int toChild[2], fromChild[2];
      if (pipe2(toChild, O_CLOEXEC) || pipe2(fromChild, O_CLOEXEC)) _exit(6);
      const pid_t pid = fork();
      if (pid == 0) {
        close(sock);
        close(toChild[1]);
        close(fromChild[0]);
        SimChildMain(toChild[0], fromChild[1], f[1], f[2], f[3], TSimNaming(std::atoi(f[4].c_str())), f[5] == "1",
                     std::set<std::string>(f.begin() + 6, f.end()));
      }
      close(toChild[0]);
      close(fromChild[1]);
      const std::string text = std::to_string(pid < 0 ? 0 : pid);
      iovec io{const_cast<char*>(text.data()), text.size()};
      alignas(cmsghdr) char ctl[CMSG_SPACE(2 * sizeof(int))] = {};
      msghdr m{};
      m.msg_iov = &io;
      m.msg_iovlen = 1;
      m.msg_control = ctl;
      m.msg_controllen = sizeof ctl;
      cmsghdr* cm = CMSG_FIRSTHDR(&m);
      cm->cmsg_level = SOL_SOCKET;
      cm->cmsg_type = SCM_RIGHTS;
      cm->cmsg_len = CMSG_LEN(2 * sizeof(int));
      const int fds[2] = {toChild[1], fromChild[0]};
      std::memcpy(CMSG_DATA(cm), fds, sizeof fds);
      while (sendmsg(sock, &m, 0) < 0 && errno == EINTR) {
      }
      close(toChild[1]);
      close(fromChild[0]);
    }
  }

  int FSock = -1;
  pid_t FPid = 0;
};

// ---- the world ---------------------------------------------------------------------------

struct TSimDb {
  std::string Path;
  int Parent = -1;
  std::set<std::string> Names;  // every name it had (moves)
  // The names its files had when they were lost: every one before its
  // backup was put back.
  std::set<std::string> LostNames;
  // The bills its users tick: a copy and its original split the bills
  // between them when the copy is made.
  std::set<std::string> Owned;
  // The user took this copy for the moved original (which stays in use).
  bool TakenForMoved = false;
  // Its original was lost and put back from a backup since: its users no
  // longer take this copy for the moved original.
  bool OriginalLostSince = false;
};

struct TSimHost {
  int Db = 0;
  int Plug = 0;
  pid_t Pid = 0;
  int ToChild = -1, FromChild = -1;
  enum TState { Off, Idle, AtStep } State = Off;
  std::string Kind, What;  // where it stands
  std::string Buffer;
  bool Nameless = false;
  TSimNaming Naming = TSimNaming::Names;
  bool Quit = false;  // told to close, and closing
  std::set<std::string> Ticked;  // the bills of its export while it runs
};

struct TIssued {
  std::vector<std::string> Bills;
  int Db = -1;
  std::string File;
};

class TSimWorld {
 public:
  TSimWorld(uint64_t seed, std::string root, const std::string& templateDb, TSimPool& pool, bool verbose)
      : FSeed(seed), FRng(seed), FRoot(std::move(root)), FVerbose(verbose), FPool(pool),
        FReachRng(seed ^ 0x9E3779B97F4A7C15ull), FRenewRng(seed ^ 0xC2B2AE3D27D4EB4Full), FTemplateDb(templateDb),
        FLossRng(seed ^ 0x165667B19E3779F9ull) {
    FWide = seed >= kWideSeedsFrom && Chance(FReachRng, 50);
    FLoss = seed >= kLossSeedsFrom && seed < kRenewSeedsTo;
    RemoveTree(FRoot);
    mkdir(FRoot.c_str(), 0755);
    FImport = FRoot + "/import";
    mkdir(FImport.c_str(), 0755);
    const int copies = 1 + int(Pick(FRng, 2));
    FDisjoint = Chance(FRng, 50);
    const int hosts = 1 + int(Pick(FRng, 3));
    int plugs = 0;
    for (int h = 0; h < hosts; ++h) {
      TSimHost host;
      // Two hosts of one copy share its folder (a terminal server) or not.
      const int copy = h % copies;
      bool share = h >= copies && Chance(FRng, 70);
      if (share) {
        host.Plug = FHosts[size_t(copy)].Plug;
      } else {
        host.Plug = plugs++;
        FPlugs.push_back(FRoot + "/plug" + std::to_string(host.Plug));
        mkdir(FPlugs.back().c_str(), 0755);
      }
      FHosts.push_back(host);
    }
    TSimDb db;
    db.Path = FRoot + "/db0.db";
    db.Names.insert(db.Path);
    CopyFile(templateDb, db.Path);
    {
      THostDatabase d;
      d.Open(db.Path);
      Mark(d, 0);
      for (const auto& rec : d.Query("select BillCode, Exported from BillIndex where Source = 0").Records) {
        db.Owned.insert(VarToStr(rec[0]));
        FAllBills.insert(VarToStr(rec[0]));
        if (VarToStr(rec[1]) != "0") FMarkedAtStart.insert(VarToStr(rec[0]));
      }
    }
    FDbs.push_back(db);
    Log(std::string(FWide ? "wide " : "") + "world: " + std::to_string(hosts) + " host(s), " + std::to_string(copies) + " plug-in cop" +
        (copies > 1 ? "ies" : "y") + ", " + std::to_string(plugs) + " plug-in folder(s)" +
        (FDisjoint ? ", exports at once tick other bills" : ""));
    for (size_t h = 0; h < FHosts.size(); ++h)
      Log("  host" + std::to_string(h) + ": plug" + std::to_string(FHosts[h].Plug) + ", db0");
  }

  ~TSimWorld() {
    for (TSimHost& h : FHosts) Kill(h);
    RemoveTree(FRoot);
  }

  // Runs the world; answers the failures of its invariants (none: passed).
  std::vector<std::string> Run() {
    const int decisions = 40 + int(Pick(FRng, 80));
    for (int i = 0; i < decisions && FProblems.empty(); ++i) Decide();
    if (FProblems.empty()) Finish();
    if (FProblems.empty()) Check();
    if (FProblems.empty()) CheckLeftExportable();
    return FProblems;
  }

  // The bills an export from the untouched world writes (the others are
  // refused by the export itself, for their lines or tax codes).
  std::set<std::string> ReferenceExport() {
    std::string bills;
    for (const std::string& b : FDbs[0].Owned)
      if (!FMarkedAtStart.count(b)) bills += " " + b;
    OpenExportAndQuit(FHosts[0], bills);
    std::set<std::string> written;
    for (const TIssued& inv : FIssued) written.insert(inv.Bills.begin(), inv.Bills.end());
    return written;
  }

  // Bills the end check asks to be exportable (none asked: no check).
  std::set<std::string> Exportable;

  const std::vector<std::string>& Steps() const { return FSteps; }
  const std::map<std::string, uint64_t>& Coverage() const { return FCoverage; }

 private:
  void Log(const std::string& s) {
    Digest("L" + s);
    FSteps.push_back("t" + std::to_string(FTime) + " " + s);
    if (FVerbose) std::fprintf(stderr, "%s\n", FSteps.back().c_str());
    if (getenv("SIMDUMP") && s.compare(0, 3, "  J") != 0) {
      std::string now;
      for (const TDzJournalEntry& e : EntriesOfEveryJournal())
        now += "  J " + GBKToUTF8(e.Bills) + " db=" + GBKToUTF8(e.Database) + " dbf=" + GBKToUTF8(e.DatabaseFile) +
               " temp=" + GBKToUTF8(e.Temp) + " w=" + std::to_string(e.Written) + " done=" + std::to_string(e.Done) +
               " copied=" + std::to_string(e.Copied) + " from=" + GBKToUTF8(e.TakenFrom) +
               " claim=" + GBKToUTF8(e.Claim) + "\n";
      if (now != FDumped) FSteps.push_back(now), FDumped = now;
    }
  }
  std::string FDumped;
  void Problem(const std::string& s) {
    Digest("P" + s);
    FProblems.push_back(s);
  }

  // Folds a line into the run's digest: what the run did, step by step,
  // with what differs between two runs of one seed (the scratch folder,
  // process ids, journal ids drawn from the system) replaced by the order
  // in which each first showed, so one seed gives one digest on any run.
  void Digest(const std::string& line) {
    std::string s = line;
    for (size_t p = 0; (p = s.find(FRoot, p)) != std::string::npos;) s.replace(p, FRoot.size(), "@");
    std::string out;
    for (size_t i = 0; i < s.size();) {
      size_t j = i;
      while (j < s.size() && std::isxdigit(uint8_t(s[j]))) ++j;
      if (j == i) {
        out += s[i++];
        continue;
      }
      const std::string run = s.substr(i, j - i);
      const bool digits = run.find_first_not_of("0123456789") == std::string::npos;
      if ((digits && FPidSeen.count(run)) || (run.size() == 16 && !digits)) {
        auto [it, fresh] = FTokens.emplace(run, FTokens.size());
        out += "<" + std::to_string(it->second) + ">";
      } else {
        out += run;
      }
      i = j;
    }
    for (const char c : out + "\n") FDigest = (FDigest ^ uint8_t(c)) * 0x100000001B3ull;
  }

 public:
  uint64_t DigestValue() const { return FDigest; }

 private:
  std::string HostName(const TSimHost& h) const { return "host" + std::to_string(&h - FHosts.data()); }

  static void CopyFile(const std::string& from, const std::string& to) {
    const std::string s = Slurp(from);
    FILE* f = std::fopen(to.c_str(), "wb");
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
  }
  // Every buyer's telephone names the database, so an invoice tells where
  // it came from (the buyer's address and telephone go into the file).
  static void Mark(THostDatabase& d, size_t db) { d.Execute("update btype set Tel = ?1", {Variant("SIMDB" + std::to_string(db) + "#")}); }

  // ---- talking to hosts

  // Reads the host's reports up to its next stop: a step, or idle.
  void Advance(TSimHost& h) {
    for (;;) {
      std::string line;
      if (!ReadLine(h, line)) {
        const int status = FPool.Wait(h.Pid);
        if (h.Quit && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
          // closed as told
        } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && FPlannedKill) {
          Log(HostName(h) + " killed after the call's work");
        } else {
          Problem(HostName(h) + " ended by itself (" +
                  (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                       : "exit " + std::to_string(WEXITSTATUS(status))) +
                  ") at " + h.Kind + " " + h.What);
        }
        Closed(h);
        return;
      }
      Digest(line);
      const size_t tab = line.find('\t');
      const std::string tag = line.substr(0, tab == std::string::npos ? line.size() : tab);
      const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
      if (tag == "Y") {
        const size_t t2 = rest.find('\t');
        h.Kind = rest.substr(0, t2);
        h.What = t2 == std::string::npos ? std::string() : rest.substr(t2 + 1);
        h.State = TSimHost::AtStep;
        // File steps by kind; others (host calls, waits, locks) by name too.
        ++FCoverage["step " + h.Kind + (h.Kind.compare(0, 5, "file.") == 0 ? std::string() : " " + h.What)];
        return;
      }
      if (tag == "D") {
        h.State = TSimHost::Idle;
        h.Ticked.clear();
        h.Kind.clear();
        h.What.clear();
        return;
      }
      if (tag == "Q") {
        h.Quit = true;
        continue;
      }
      if (tag == "S") {
        ++FCoverage["transition " + rest];
        if (getenv("SIMDUMP")) FSteps.push_back("t" + std::to_string(FTime) + "   " + rest);
        continue;
      }
      if (tag == "B") {
        const size_t t2 = rest.find('\t');
        const std::string kind = rest.substr(0, t2);
        const std::string text = rest.substr(t2 + 1);
        ++FCoverage["box " + kind + " " + BoxKey(text)];
        Log(HostName(h) + " box " + kind + ": " + text);
        FBoxes.push_back(text);
        NoteToldToCheck(text);
        continue;
      }
      if (tag == "R") {
        std::istringstream in(rest);
        const char* names[] = {"finished", "dropped", "left", "foreign", "set-aside", "marked", "lost"};
        for (const char* n : names) {
          int v = 0;
          in >> v;
          if (v) ++FCoverage[std::string("opening ") + n];
        }
        Log(HostName(h) + " opened: finished/dropped/left/foreign/set-aside/marked/lost " + rest);

        continue;
      }
      if (tag == "E") {
        Log(HostName(h) + " export ended: saved/files " + rest);
        continue;
      }
      if (tag == "X") {
        Problem(HostName(h) + " " + rest);
        continue;
      }
    }
  }

  // A box by its first words (enough to tell its kind): names, numbers
  // and paths (runs of ASCII, between quotes) read as one mark each.
  // The bills of invoices an opening set aside because nothing the export
  // can see tells whether they were placed and taken (the folder their
  // temporary was staged in is another one now, or the temporary and the
  // file are both gone): the box says so and sends the user to the
  // invoicing client. Unmarked then is sound while the bills stay claimed
  // (see Check), and so is their refusal at the end (CheckLeftExportable).
  void NoteToldToCheck(const std::string& text) {
    static const std::string renewed = GBKToUTF8(String("请在开票软件中核对这些单据是否已开票"));
    static const std::string open = GBKToUTF8(String("（单据")), close = GBKToUTF8(String("）"));
    for (size_t at = text.find(renewed); at != std::string::npos; at = text.find(renewed, at + 1)) {
      const size_t b = text.rfind(open, at);
      const size_t e = b == std::string::npos ? b : text.find(close, b);
      if (e == std::string::npos || e > at) continue;
      std::istringstream bills(text.substr(b + open.size(), e - b - open.size()));
      for (std::string bill; std::getline(bills, bill, ',');) FToldToCheck.insert(bill);
    }
    // A box that names only the first few points to the whole list, which
    // the user reads too.
    static const std::string listAt = GBKToUTF8(String("完整清单已写入“")), listEnd = GBKToUTF8(String("”"));
    const size_t l = text.find(listAt);
    const size_t le = l == std::string::npos ? l : text.find(listEnd, l + listAt.size());
    if (le != std::string::npos) {
      const std::string list = GBKToUTF8(String(Slurp(text.substr(l + listAt.size(), le - l - listAt.size()))));
      for (size_t p = 0, q; p < list.size(); p = q + 1) {
        q = list.find('\n', p);
        if (q == std::string::npos) q = list.size();
        if (list.find(listAt, p) < q) continue;  // never a list within a list
        NoteToldToCheck(list.substr(p, q - p));
      }
    }
  }

  static std::string BoxKey(const std::string& text) {
    std::string k;
    size_t chars = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size() && chars < 12;) {
      const uint8_t c = uint8_t(text[i]);
      const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      const std::string ch = text.substr(i, len);
      i += len;
      // The texts are UTF-8 here; the quotes spelt out (literals are GBK).
      const bool open = ch == "\xE2\x80\x9C", close = ch == "\xE2\x80\x9D";
      if (open) quoted = true;
      if (close) quoted = false;
      if (quoted && !open) continue;
      if (len == 1 && c != '!') {
        if (k.empty() || k.back() != '#') k += '#', ++chars;
        continue;
      }
      k += ch;
      ++chars;
    }
    return k;
  }

  bool ReadLine(TSimHost& h, std::string& line) {
    for (;;) {
      size_t nl = h.Buffer.find('\n');
      if (nl != std::string::npos) {
        line = h.Buffer.substr(0, nl);
        h.Buffer.erase(0, nl + 1);
        return true;
      }
      pollfd p{h.FromChild, POLLIN, 0};
      // A host that never stops again is stuck (a wait outside the
      // scheduler's hands): named instead of hanging the run.
      int r = poll(&p, 1, 120000);
      if (r == 0) {
        Problem(HostName(h) + " stuck after " + h.Kind + " " + h.What);
        kill(h.Pid, SIGKILL);
      }
      char buf[4096];
      ssize_t n = read(h.FromChild, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      h.Buffer.append(buf, size_t(n));
    }
  }

  void Tell(TSimHost& h, const std::string& s) { WriteAll(h.ToChild, s + "\n"); }
  std::string Now() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9f", double(FTime) / 86400.0 + 46000.0);
    return buf;
  }

  void Start(TSimHost& h, bool mayBeNameless = true) {
    const TSimDb& db = FDbs[size_t(h.Db)];
    std::set<std::string> same = db.Names;
    // The user who takes a copy for the moved original answers "是" about
    // every name the original had. The export can see the answer is wrong:
    // while the original's file is still under the name asked about, it
    // does not ask; once the original moved too, its entries name the file
    // that issued them, which kept its identity through the move and which
    // the copy does not have. Once the original was lost and its backup put
    // back, nothing can tell the copy from the moved original (neither has
    // the lost file's identity), and the users, who put the backup back,
    // know which is the copy: the wrong answer is no longer given.
    if (db.TakenForMoved && !db.OriginalLostSince) {
      const std::set<std::string>& had = FDbs[size_t(db.Parent)].Names;
      same.insert(had.begin(), had.end());
    }
    // Whether a file of its own was lost its users know (a copy's users
    // know theirs is a copy, whatever they took it for).
    for (const std::string& n : db.LostNames) same.insert("lost:" + n);
    h.Nameless = mayBeNameless && Chance(FRng, 10);
    h.Naming = !h.Nameless ? TSimNaming::Names
               : FWide && Chance(FReachRng, 50) ? TSimNaming::Raises
                                                 : TSimNaming::Empty;
    if (h.Naming != TSimNaming::Names)
      ++FCoverage[h.Naming == TSimNaming::Empty ? "world: a host gives an empty database name"
                                                : "world: a host fails to name its database"];
    const pid_t pid =
        FPool.Start(db.Path, FPlugs[size_t(h.Plug)], FImport, h.Naming, FLoss, same, h.ToChild, h.FromChild);
    if (pid <= 0) {
      Problem("no host process");
      return;
    }
    h.Pid = pid;
    FPidSeen.insert(std::to_string(pid));
    h.Buffer.clear();
    Log("start " + HostName(h) + " on " + Short(db.Path) + (h.Naming == TSimNaming::Empty    ? " (gives an empty database name)"
                                  : h.Naming == TSimNaming::Raises ? " (fails to name its database)"
                                                                   : "") +
        ", opens the form");
    Tell(h, "g " + Now());
    Advance(h);  // idle after opening the database
    if (h.State == TSimHost::Idle) {
      Tell(h, "open");
      Advance(h);
    }
  }

  void Closed(TSimHost& h) {
    if (h.ToChild >= 0) close(h.ToChild);
    if (h.FromChild >= 0) close(h.FromChild);
    h.ToChild = h.FromChild = -1;
    h.Pid = 0;
    h.Quit = false;
    h.Ticked.clear();
    h.State = TSimHost::Off;
    h.Kind.clear();
    h.What.clear();
    FPlannedKill = false;
  }

  void Kill(TSimHost& h) {
    if (!h.Pid) return;
    kill(h.Pid, SIGKILL);
    FPool.Wait(h.Pid);
    Closed(h);
  }

  std::string Short(const std::string& path) const {
    return path.compare(0, FRoot.size(), FRoot) == 0 ? path.substr(FRoot.size() + 1) : path;
  }

  // ---- one decision

  void Decide() {
    ++FTime;
    if (FWide && Chance(FReachRng, 2)) {
      CopyPlug();
      return;
    }
    if (FLoss && Chance(FLossRng, 2)) {
      DeleteFolder();
      return;
    }
    if (FLoss && Chance(FLossRng, 2)) {
      LoseDb();
      return;
    }
    // The host's query fails: the form's own, or one the plug-in makes
    // while it finishes the journal.
    for (TSimHost& h : FHosts)
      if (FWide && h.State == TSimHost::AtStep && h.Kind == "host" && h.What.compare(0, 11, "z_queryBill") == 0 &&
          Chance(FReachRng, 8)) {
        ++FCoverage["world: a query of the host fails"];
        Go(h, 'b');
        return;
      }
    struct TChoice {
      unsigned Weight;
      std::function<void()> Do;
    };
    std::vector<TChoice> choices;
    for (TSimHost& h : FHosts) {
      TSimHost* p = &h;
      switch (h.State) {
        case TSimHost::Off:
          choices.push_back({10, [this, p] { Start(*p); }});
          break;
        case TSimHost::Idle:
          choices.push_back({20, [this, p] { Export(*p); }});
          choices.push_back({6, [this, p] { Reopen(*p); }});
          choices.push_back({3, [this, p] {
                               Log(HostName(*p) + " closes");
                               Tell(*p, "quit");
                               Advance(*p);
                             }});
          break;
        case TSimHost::AtStep:
          choices.push_back({60, [this, p] { Go(*p, 'g'); }});
          choices.push_back({4, [this, p] {
                               Log("kill " + HostName(*p) + " at " + p->Kind + " " + Short(p->What));
                               Kill(*p);
                             }});
          if (p->Kind.compare(0, 5, "file.") == 0 && p->Kind != "file.Sweep")
            choices.push_back({2, [this, p] { Go(*p, 'e'); }});
          if (p->Kind == "host" && p->What.compare(0, 3, "Vq_") == 0)
            choices.push_back({3, [this, p] { Go(*p, "bak"[Pick(FRng, 3)]); }});
          break;
      }
    }
    choices.push_back({3, [this] { ClientTakes(false); }});
    choices.push_back({1, [this] { FolderChange(); }});
    if (FDbs.size() < 3) choices.push_back({1, [this] { CopyDb(); }});
    choices.push_back({1, [this] { MoveDb(); }});
    choices.push_back({1, [this] { DeleteBill(); }});
    choices.push_back({1, [this] { CutJournal(); }});
    unsigned total = 0;
    for (const TChoice& c : choices) total += c.Weight;
    uint64_t x = Pick(FRng, total);
    for (const TChoice& c : choices) {
      if (x < c.Weight) {
        c.Do();
        return;
      }
      x -= c.Weight;
    }
  }

  void Go(TSimHost& h, char how) {
    std::string reply = std::string(1, how) + " " + Now();
    if (how == 'e') {
      static const int errors[] = {ENOSPC, EROFS, EACCES, EIO};
      const int e = errors[Pick(FRng, 4)];
      reply += " " + std::to_string(e);
      Log(HostName(h) + " " + h.Kind + " " + Short(h.What) + " fails: " + std::strerror(e));
    } else if (how != 'g') {
      Log(HostName(h) + " host call " + h.What +
          (how == 'b' ? " fails before its work" : how == 'a' ? " fails after its work" : " is killed after its work"));
      if (how == 'k') FPlannedKill = true;
    } else if (FVerbose) {
      Log(HostName(h) + " " + h.Kind + " " + Short(h.What));
    }
    Tell(h, reply);
    Advance(h);
  }

  void Export(TSimHost& h) {
    const TSimDb& db = FDbs[size_t(h.Db)];
    std::vector<std::string> owned(db.Owned.begin(), db.Owned.end());
    std::string bills;
    int n = 0;
    // In some worlds the users of exports running at once tick other bills.
    if (FDisjoint)
      for (const TSimHost& o : FHosts)
        if (&o != &h)
          for (const std::string& b : o.Ticked) owned.erase(std::remove(owned.begin(), owned.end(), b), owned.end());
    h.Ticked.clear();
    for (const std::string& b : owned)
      if (Chance(FRng, 40)) bills += " " + b, ++n, h.Ticked.insert(b);
    if (!n && !owned.empty()) {
      const std::string& b = owned[Pick(FRng, owned.size())];
      bills = " " + b;
      h.Ticked.insert(b);
    }
    std::string opts = "-";
    if (Chance(FRng, 30)) opts += "b";
    if (Chance(FRng, 30)) opts += "p";
    Log(HostName(h) + " ticks" + bills + " and exports (" + opts + ")");
    Tell(h, "export " + opts + bills);
    Advance(h);
  }

  // ---- the world's own moves

  // The invoicing client takes files of the import folder (all of them at
  // the end): each is one invoice issued.
  void ClientTakes(bool all) {
    std::vector<std::string> files;
    for (const std::string& n : Names(FImport))
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".xml") == 0 && n[0] != '.') files.push_back(n);
    int taken = 0;
    for (const std::string& n : files) {
      if (!all && !Chance(FRng, 50)) continue;
      const std::string path = FImport + "/" + n;
      const std::string bytes = Slurp(path);
      TIssued inv;
      inv.File = n;
      const TInvoiceCheck check = CheckInvoice(bytes);
      std::string list = check.Bills;
      for (size_t p = 0;;) {
        size_t q = list.find(',', p);
        std::string b = list.substr(p, q == std::string::npos ? std::string::npos : q - p);
        if (!b.empty()) inv.Bills.push_back(b);
        if (q == std::string::npos) break;
        p = q + 1;
      }
      size_t m = bytes.find("SIMDB");
      if (m != std::string::npos) inv.Db = std::atoi(bytes.c_str() + m + 5);
      if (!check.Valid) Log("client refuses " + n + ": " + OneLine(GBKToUTF8(check.Error)));
      unlink(path.c_str());
      FIssued.push_back(inv);
      ++taken;
      Log("client issues " + n + " (db" + std::to_string(inv.Db) + ", bills " + list + ")");
    }
    if (!taken && !all) Log("client looks, takes nothing");
  }

  // The export folder goes away, is replaced by a file, or comes back.
  void FolderChange() {
    const std::string away = FRoot + "/import-away";
    if (FFolderState == 0) {
      rename(FImport.c_str(), away.c_str());
      FFolderState = 1;
      if (Chance(FRng, 40)) {
        FILE* f = std::fopen(FImport.c_str(), "wb");
        if (f) std::fclose(f);
        FFolderState = 2;
      }
      Log(FFolderState == 2 ? "the export folder is replaced by a file" : "the export folder goes away");
    } else {
      RestoreFolder();
    }
  }
  void RestoreFolder() {
    if (FFolderState == 0) return;
    if (FFolderState == 3) {
      // Deleted: an export may have made it again meanwhile.
      const bool made = mkdir(FImport.c_str(), 0755) == 0;
      FFolderState = 0;
      Log(made ? "the user makes the export folder again" : "the export folder stands again (an export made it)");
      return;
    }
    if (FFolderState == 2) unlink(FImport.c_str());
    rename((FRoot + "/import-away").c_str(), FImport.c_str());
    FFolderState = 0;
    Log("the export folder is back");
  }

  // The export folder is deleted with everything in it. An invoice placed
  // there and not yet taken is lost with it: its bills stay marked, though
  // never issued (the user threw the invoice away; nothing can tell).
  void DeleteFolder() {
    if (FFolderState != 0) return;
    for (const std::string& n : Names(FImport)) {
      if (n.size() <= 4 || n.compare(n.size() - 4, 4, ".xml") != 0 || n[0] == '.') continue;
      const std::string bytes = Slurp(FImport + "/" + n);
      const size_t m = bytes.find("SIMDB");
      const int db = m == std::string::npos ? -1 : std::atoi(bytes.c_str() + m + 5);
      std::istringstream bills(CheckInvoice(bytes).Bills);
      for (std::string b; std::getline(bills, b, ',');)
        if (!b.empty()) FThrownAway.insert({db, b});
    }
    RemoveTree(FImport);
    FFolderState = 3;
    ++FCoverage["world: the export folder deleted with what it holds"];
    Log("the export folder is deleted with what it holds");
  }

  // A database file no host has open is lost, and a backup of it (taken
  // after its last change: an older one undoes marks, and nothing can tell
  // those bills were invoiced) is put back under its name or another.
  void LoseDb() {
    const int db = int(Pick(FLossRng, FDbs.size()));
    if (InUse(db)) return;
    TSimDb& d = FDbs[size_t(db)];
    const std::string backup = FRoot + "/backup" + std::to_string(FTime) + ".db";
    try {
      THostDatabase h;
      h.Open(d.Path);
      h.Execute("VACUUM INTO ?1", {Variant(backup)});
    } catch (const std::exception& e) {
      Log(std::string("backup fails: ") + e.what());
      return;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) unlink((d.Path + suffix).c_str());
    const bool elsewhere = Chance(FLossRng, 50);
    const std::string to = elsewhere ? FRoot + "/restored" + std::to_string(FTime) + ".db" : d.Path;
    rename(backup.c_str(), to.c_str());
    ++FCoverage[elsewhere ? "world: a database lost, its backup put back under another name"
                          : "world: a database lost, its backup put back under its name"];
    Log("lose " + Short(d.Path) + ", put its backup back as " + Short(to));
    d.LostNames.insert(d.Names.begin(), d.Names.end());
    for (TSimDb& c : FDbs)
      if (c.Parent == db) c.OriginalLostSince = true;
    d.Path = to;
    d.Names.insert(to);
  }

  bool InUse(int db) const {
    for (const TSimHost& h : FHosts)
      if (h.Pid && h.Db == db) return true;
    return false;
  }

  // A copy of a database, made at any moment (while its hosts run, too).
  // The copy's users and the original's split the bills between them;
  // sometimes the user takes the copy for the moved database.
  void CopyDb() {
    const int from = int(Pick(FRng, FDbs.size()));
    TSimDb copy;
    copy.Parent = from;
    copy.Path = FRoot + "/db" + std::to_string(FDbs.size()) + ".db";
    copy.Names.insert(copy.Path);
    copy.TakenForMoved = Chance(FRng, 30);
    try {
      THostDatabase d;
      d.Open(FDbs[size_t(from)].Path);
      d.Execute("VACUUM INTO ?1", {Variant(copy.Path)});
    } catch (const std::exception& e) {
      Log(std::string("copy fails: ") + e.what());
      return;
    }
    {
      THostDatabase d;
      d.Open(copy.Path);
      Mark(d, FDbs.size());
    }
    // Bills an export of the original is writing stay with it: nothing in
    // the copy can tell that their invoice is on its way.
    std::set<std::string> inFlight;
    for (const TSimHost& h : FHosts)
      if (h.Db == from && h.State == TSimHost::AtStep) inFlight.insert(h.Ticked.begin(), h.Ticked.end());
    // So do the bills of a killed export's entries, which its next opening
    // finishes there: a copy made before their claim holds nothing of them,
    // and another plug-in folder's journal knows nothing of them either.
    for (const TDzJournalEntry& e : EntriesOfEveryJournal()) {
      const std::string named = GBKToUTF8(e.Database);
      if (e.Done || (!named.empty() && !FDbs[size_t(from)].Names.count(named))) continue;
      for (const auto& [id, number] : e.Numbers) inFlight.insert(GBKToUTF8(number));
    }
    std::set<std::string>& owned = FDbs[size_t(from)].Owned;
    for (auto it = owned.begin(); it != owned.end();) {
      if (Chance(FRng, 50) && !inFlight.count(*it)) {
        copy.Owned.insert(*it);
        it = owned.erase(it);
      } else {
        ++it;
      }
    }
    FDbs.push_back(copy);
    std::string moved;
    // A host not running now starts on the copy from now on.
    std::vector<TSimHost*> off;
    for (TSimHost& h : FHosts)
      if (!h.Pid) off.push_back(&h);
    if (!off.empty() && Chance(FRng, 70)) {
      TSimHost* h = off[Pick(FRng, off.size())];
      h->Db = int(FDbs.size() - 1);
      moved = ", " + HostName(*h) + " works on it from now";
    }
    ++FCoverage["world: a database copied"];
    Log("copy " + Short(FDbs[size_t(from)].Path) + " to " + Short(copy.Path) +
        (copy.TakenForMoved ? " (the user takes it for the moved database)" : "") + moved);
  }

  // A plug-in folder is copied with all it holds (its journal and the
  // journal's lock file too), as a user copies an installation to another
  // workstation; a host not running now starts from the copy.
  void CopyPlug() {
    if (FPlugs.size() >= 3) return;
    const int from = int(Pick(FReachRng, FPlugs.size()));
    const std::string to = FRoot + "/plug" + std::to_string(FPlugs.size());
    mkdir(to.c_str(), 0755);
    for (const std::string& n : Names(FPlugs[size_t(from)])) {
      struct stat st;
      const std::string src = FPlugs[size_t(from)] + "/" + n;
      if (stat(src.c_str(), &st) == 0 && S_ISREG(st.st_mode)) CopyFile(src, to + "/" + n);
    }
    FPlugs.push_back(to);
    std::string moved;
    std::vector<TSimHost*> off;
    for (TSimHost& h : FHosts)
      if (!h.Pid) off.push_back(&h);
    if (!off.empty() && Chance(FReachRng, 70)) {
      TSimHost* h = off[Pick(FReachRng, off.size())];
      h->Plug = int(FPlugs.size() - 1);
      moved = ", " + HostName(*h) + " runs from it from now";
    }
    ++FCoverage["world: a plug-in folder copied"];
    Log("copy the plug-in folder plug" + std::to_string(from) + " to " + Short(to) + moved);
  }

  // A database no host has open moves to another name.
  void MoveDb() {
    const int db = int(Pick(FRng, FDbs.size()));
    if (InUse(db)) return;
    TSimDb& d = FDbs[size_t(db)];
    const std::string to = FRoot + "/moved" + std::to_string(FTime) + ".db";
    for (const char* suffix : {"", "-wal", "-shm"}) rename((d.Path + suffix).c_str(), (to + suffix).c_str());
    ++FCoverage["world: a database moved"];
    Log("move " + Short(d.Path) + " to " + Short(to));
    const std::string from = d.Path;
    d.Path = to;
    d.Names.insert(to);
    if (FSeed >= kRenewSeedsFrom && FSeed < kRenewSeedsTo && FDbs.size() < 3 && Chance(FRenewRng, 40)) MakeDbUnder(from);
  }

  // A new database, holding no bill, made under the name another one moved
  // away from; a host not running now works on it from then on.
  void MakeDbUnder(const std::string& name) {
    // Its users know it is not the database that stood under the name
    // before: asked about that one's entries, they answer "否". The name
    // joins Names only by a move of its own.
    TSimDb fresh;
    fresh.Path = name;
    CopyFile(FTemplateDb, name);
    {
      THostDatabase d;
      d.Open(name);
      Mark(d, FDbs.size());
      d.Execute("delete from BillDetail");
      d.Execute("delete from BillIndex");
    }
    FDbs.push_back(fresh);
    FRenewed.insert(name);
    std::string moved;
    std::vector<TSimHost*> off;
    for (TSimHost& h : FHosts)
      if (!h.Pid) off.push_back(&h);
    if (!off.empty() && Chance(FRenewRng, 70)) {
      TSimHost* h = off[Pick(FRenewRng, off.size())];
      h->Db = int(FDbs.size() - 1);
      moved = ", " + HostName(*h) + " works on it from now";
    }
    ++FCoverage["world: a new database under a moved one's name"];
    Log("make a new database db" + std::to_string(FDbs.size() - 1) + " under the name " + Short(name) + moved);
  }

  // A user deletes a bill (its invoice, if any, stays issued).
  void DeleteBill() {
    const int db = int(Pick(FRng, FDbs.size()));
    TSimDb& d = FDbs[size_t(db)];
    try {
      THostDatabase h;
      h.Open(d.Path);
      TDataPacket p = h.Query("select billid, BillCode from BillIndex where Source = 0 order by billid");
      if (p.Records.empty()) return;
      const auto& rec = p.Records[Pick(FRng, p.Records.size())];
      h.Execute("delete from BillDetail where billid = ?1", {rec[0]});
      h.Execute("delete from BillIndex where billid = ?1", {rec[0]});
      d.Owned.erase(VarToStr(rec[1]));
 ++FCoverage["world: a bill deleted"];
      Log("delete bill " + VarToStr(rec[1]) + " in " + Short(d.Path));
    } catch (const std::exception& e) {
      Log(std::string("delete fails: ") + e.what());
    }
  }

  // A journal is cut short (a disk that lost its last blocks).
  void CutJournal() {
    const int plug = int(Pick(FRng, FPlugs.size()));
    for (const TSimHost& h : FHosts)
      if (h.Pid && h.Plug == plug) return;
    const std::string path = FPlugs[size_t(plug)] + "/kpjournal";
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || st.st_size < 2) return;
    // Read as words, not through the journal (whose reading sets damage aside).
    const std::string text = Slurp(path);
    std::string word;
    for (char c : text + "\n") {
      if (std::strchr("\t\r\n ,=:;", c)) {
        if (FAllBills.count(word)) FCutAway.insert(word);
        word.clear();
      } else {
        word += c;
      }
    }
    const off_t len = off_t(Pick(FRng, uint64_t(st.st_size)));
    if (truncate(path.c_str(), len) != 0) return;
    ++FCoverage["world: a journal cut"];
    Log("the journal of plug" + std::to_string(plug) + " is cut to " + std::to_string(len) + " bytes");
  }

  // ---- the end

  // Lets a host run without faults until it waits for a command.
  void RunToIdle(TSimHost& h) {
    while (h.State == TSimHost::AtStep && FProblems.empty()) {
      ++FTime;
      Tell(h, "g " + Now());
      Advance(h);
    }
  }
  void Reopen(TSimHost& h) {
    Log(HostName(h) + " reopens the form");
    Tell(h, "open");
    Advance(h);
  }
  void Quit(TSimHost& h) {
    if (h.State != TSimHost::Idle) return;
    Tell(h, "quit");
    Advance(h);
  }

  void Finish() {
    // Running exports and openings end without faults.
    for (TSimHost& h : FHosts) {
      RunToIdle(h);
      Quit(h);
    }
    RestoreFolder();
    // The users follow the boxes' advice: each database is opened in each
    // plug-in folder (a host for each pair none stands for).
    for (size_t db = 0; db < FDbs.size(); ++db)
      for (size_t plug = 0; plug < FPlugs.size(); ++plug) {
        bool covered = false;
        for (const TSimHost& h : FHosts) covered = covered || (h.Db == int(db) && h.Plug == int(plug));
        if (covered) continue;
        TSimHost extra;
        extra.Db = int(db);
        extra.Plug = int(plug);
        FHosts.push_back(extra);
        Log("  host" + std::to_string(FHosts.size() - 1) + ": plug" + std::to_string(plug) + ", db" + std::to_string(db));
      }
    // The second round reopens the form in the same host process (a
    // process costs more than an opening).
    Log("the end: every host reopens, twice round");
    for (int round = 0; round < 2 && FProblems.empty(); ++round) {
      for (TSimHost& h : FHosts) {
        if (h.State == TSimHost::Idle) {
          Reopen(h);
        } else {
          Start(h, false);
        }
        RunToIdle(h);
      }
    }
    for (TSimHost& h : FHosts) Quit(h);
    ClientTakes(true);
  }

  void Check() {
    // No bill issued twice.
    std::map<std::string, std::vector<std::string>> issuedIn;
    for (const TIssued& inv : FIssued)
      for (const std::string& b : inv.Bills) issuedIn[b].push_back(inv.File + " (db" + std::to_string(inv.Db) + ")");
    for (const auto& [bill, files] : issuedIn)
      if (files.size() > 1) {
        std::string s = "bill " + bill + " issued " + std::to_string(files.size()) + " times:";
        for (const std::string& f : files) s += " " + f;
        Problem(s);
      }
    // Bills whose entry a new database under its database's old name ended
    // (none of them there): kept as done, they are refused where they were
    // issued, and stay unmarked there.
    std::set<std::string> endedUnderTheName;
    for (const TDzJournalEntry& e : EntriesOfEveryJournal())
      if (e.Done && FRenewed.count(GBKToUTF8(e.Database)))
        for (const auto& [id, number] : e.Numbers) endedUnderTheName.insert(GBKToUTF8(number));
    // Each database's marks against what was issued from it (or from the
    // one it was copied from).
    std::vector<std::map<std::string, bool>> marked(FDbs.size());
    std::vector<std::set<std::string>> claimed(FDbs.size());
    for (size_t i = 0; i < FDbs.size(); ++i) {
      THostDatabase d;
      d.Open(FDbs[i].Path);
      for (const auto& rec : d.Query("select b.BillCode, b.Exported, b.ExportClaim <> '' or exists(select 1 from"
                                     " BillDetail l where l.billid = b.billid and l.ExportClaim <> '') from"
                                     " BillIndex b where b.Source = 0")
                                .Records) {
        marked[i][VarToStr(rec[0])] = VarToStr(rec[1]) != "0";
        if (VarToStr(rec[2]) != "0") claimed[i].insert(VarToStr(rec[0]));
      }
    }
    for (const TIssued& inv : FIssued) {
      if (inv.Db < 0 || size_t(inv.Db) >= FDbs.size()) {
        Problem("invoice " + inv.File + " names no database");
        continue;
      }
      for (const std::string& b : inv.Bills) {
        auto it = marked[size_t(inv.Db)].find(b);
        if (it == marked[size_t(inv.Db)].end() || it->second || FCutAway.count(b) || endedUnderTheName.count(b))
          continue;
        // Told to check the client, and kept from any export meanwhile.
        if (FToldToCheck.count(b) && claimed[size_t(inv.Db)].count(b)) continue;
        // Once the database moved away from the name its entries recorded,
        // a copy the user took for it finishes them there: the mark in that
        // copy is the one the user asked for. While the recorded file is
        // still there, no copy may take its entries.
        bool inTaken = false;
        for (size_t i = 0; i < FDbs.size(); ++i)
          if (FDbs[i].TakenForMoved && FDbs[i].Parent == inv.Db && FDbs[size_t(inv.Db)].Names.size() > 1 &&
              marked[i].count(b) && marked[i][b])
            inTaken = true;
        if (!inTaken) Problem("bill " + b + " issued (" + inv.File + ") but not marked in db" + std::to_string(inv.Db));
      }
    }
    for (size_t i = 0; i < FDbs.size(); ++i)
      for (const auto& [bill, on] : marked[i]) {
        if (!on || FMarkedAtStart.count(bill)) continue;
        bool issued = false;
        for (const TIssued& inv : FIssued) {
          bool lineage = false;
          for (int k = int(i); k >= 0 && !lineage; k = FDbs[size_t(k)].Parent) lineage = inv.Db == k;
          if (lineage && std::find(inv.Bills.begin(), inv.Bills.end(), bill) != inv.Bills.end()) issued = true;
        }
        // Or its placed invoice was deleted with the export folder.
        for (int k = int(i); k >= 0 && !issued; k = FDbs[size_t(k)].Parent) issued = FThrownAway.count({k, bill}) > 0;
        if (!issued) Problem("bill " + bill + " marked in db" + std::to_string(i) + " without an issued invoice");
      }
    // Journals: nothing left but the entries kept for copies.
    std::set<std::string> named;
    for (size_t p = 0; p < FPlugs.size(); ++p) {
      std::vector<TDzJournalEntry> entries;
      try {
        entries = TDzJournal(String(FPlugs[p] + "/kpjournal")).Load();
      } catch (const std::exception& e) {
        Problem("plug" + std::to_string(p) + "'s journal does not read: " + e.what());
      }
      for (const TDzJournalEntry& e : entries) {
        if (!e.Temp.empty()) named.insert(ExtractFileName(e.Temp));
        // Claims left to give back wait for their file while it is lost:
        // should it come back, it gives them back.
        if (DzIsReleaseEntry(e) && !e.DatabaseFile.empty() &&
            std::none_of(FDbs.begin(), FDbs.end(),
                         [&](const TSimDb& d) { return DzDatabaseFileIdentity(String(d.Path)) == e.DatabaseFile; }))
          continue;
        if (!e.Done)
          Problem("plug" + std::to_string(p) + "'s journal keeps " + GBKToUTF8(ExtractFileName(e.File)) + " (bills " +
                  GBKToUTF8(e.Bills) + ", database " + Short(GBKToUTF8(e.Database)) + ")");
      }
    }
    // Temporaries: each left is one the next export's sweep removes.
    for (const std::string& dir : [&] {
           std::vector<std::string> d = FPlugs;
           d.push_back(FImport);
           return d;
         }()) {
      TStaleTemporaries stale;
      stale.Staged = true;
      stale.Keep = [&](const String& name) { return named.count(name) > 0; };
      RemoveStaleTemporaries(String(dir), stale);
      for (const std::string& n : Names(dir))
        if (n.compare(0, 6, ".kelo-") == 0) Problem("temporary left: " + Short(dir + "/" + n));
    }
  }

  // After the end, the user exports what was never issued: each database
  // its own bills that are unmarked there and in no invoice issued from
  // anywhere, and that a claim holds or a journal names, from a fresh host. Each must be written now, and none may be
  // held by a claim at the host that no journal names. A bill is excused
  // only while both hold: a box sent the user to the invoicing client about
  // it (its invoice may have been placed and taken; nothing can tell), and
  // the host still keeps its claim, so that no export writes it meanwhile.
  // The same for a bill whose entry a cut journal lost, while claimed.
  void CheckLeftExportable() {
    std::set<std::string> journaled, named;
    for (const TDzJournalEntry& e : EntriesOfEveryJournal()) {
      if (!e.Claim.empty()) journaled.insert(e.Claim);
      for (const auto& [id, number] : e.Numbers) named.insert(GBKToUTF8(number));
      std::istringstream bills(GBKToUTF8(e.Bills));
      for (std::string b; std::getline(bills, b, ',');) named.insert(b);
    }
    std::set<std::string> issued;
    for (const TIssued& inv : FIssued) issued.insert(inv.Bills.begin(), inv.Bills.end());
    std::vector<std::set<std::string>> want(FDbs.size());
    for (size_t i = 0; i < FDbs.size(); ++i) {
      THostDatabase d;
      d.Open(FDbs[i].Path);
      for (const auto& rec :
           d.Query("select b.BillCode, b.Exported, b.ExportClaim, coalesce((select"
                   " group_concat(l.ExportClaim, char(10)) from BillDetail l where l.billid = b.billid and"
                   " l.ExportClaim <> ''), '') from BillIndex b where b.Source = 0")
               .Records) {
        const std::string bill = VarToStr(rec[0]);
        if (VarToStr(rec[1]) != "0" || !FDbs[i].Owned.count(bill) || issued.count(bill) ||
            FMarkedAtStart.count(bill) || !Exportable.count(bill))
          continue;
        std::set<std::string> claims;
        std::istringstream words(VarToStr(rec[2]) + "\n" + VarToStr(rec[3]));
        for (std::string c; std::getline(words, c);)
          if (!c.empty()) claims.insert(c);
        if (!claims.empty() && (FToldToCheck.count(bill) || FCutAway.count(bill))) continue;
        for (const std::string& c : claims)
          if (!journaled.count(c))
            Refused("bill " + bill + " of db" + std::to_string(i) + ", never issued, keeps a claim no journal names (" +
                    OneLine(GBKToUTF8(String(c))) + ")");
        // A bill no claim holds and no journal names is written by any
        // export, as every export of the run showed: only the others are
        // exported again (a host for each database costs as much as half
        // a run).
        if (!claims.empty() || named.count(bill)) want[i].insert(bill);
      }
    }
    for (size_t i = 0; i < FDbs.size() && FProblems.empty(); ++i) {
      if (want[i].empty()) continue;
      std::string bills;
      for (const std::string& b : want[i]) bills += " " + b;
      TSimHost fresh;
      fresh.Db = int(i);
      FHosts.push_back(fresh);
      TSimHost& h = FHosts.back();
      Log("the end check: a fresh " + HostName(h) + " on db" + std::to_string(i) +
          ", plug0, exports what was never issued:" + bills);
      const size_t boxesFrom = FBoxes.size(), issuedFrom = FIssued.size();
      OpenExportAndQuit(h, bills);
      std::set<std::string> written;
      for (size_t k = issuedFrom; k < FIssued.size(); ++k)
        for (const std::string& b : FIssued[k].Bills) {
          if (FIssued[k].Db == int(i) && want[i].count(b) && written.insert(b).second) continue;
          Problem("the end check's export wrote " + b + " (db" + std::to_string(FIssued[k].Db) +
                  "), not asked for or twice");
        }
      std::string told;
      for (size_t k = boxesFrom; k < FBoxes.size(); ++k) told += " [" + FBoxes[k] + "]";
      for (const std::string& b : want[i])
        if (!written.count(b))
          Refused("bill " + b + " of db" + std::to_string(i) + ", never issued, is refused for good; the export said:" +
                  (told.empty() ? std::string(" nothing") : told));
    }
  }

  // The entries of every plug-in folder's journal; one that does not read
  // names none (the end's checks say so where it matters).
  std::vector<TDzJournalEntry> EntriesOfEveryJournal() const {
    std::vector<TDzJournalEntry> all;
    for (const std::string& plug : FPlugs) {
      try {
        std::vector<TDzJournalEntry> entries = TDzJournal(String(plug + "/kpjournal")).Load();
        all.insert(all.end(), entries.begin(), entries.end());
      } catch (const std::exception&) {
      }
    }
    return all;
  }

  // A host opens the form, exports the bills (when the opening left it
  // idle) and quits; the client then takes every file.
  void OpenExportAndQuit(TSimHost& h, const std::string& bills) {
    Start(h, false);
    RunToIdle(h);
    if (h.State == TSimHost::Idle) {
      Tell(h, "export -" + bills);
      Advance(h);
      RunToIdle(h);
    }
    Quit(h);
    ClientTakes(true);
  }

  // A bill refused for good (no double, no loss of a mark): a failure of
  // the run unless such failures are let pass (--refusals-pass).
  void Refused(const std::string& s) {
    ++FCoverage["end: a bill refused for good"];
    if (gSimRefusalsPass) {
      Log("refused for good (let pass): " + s);
      return;
    }
    Problem(s);
  }

  uint64_t FSeed;
  Rng FRng;
  std::string FRoot, FImport;
  bool FVerbose;
  TSimPool& FPool;
  // What the simulation learnt to make later (copied plug-in folders, a
  // host that cannot name its database, failed queries) draws from a
  // stream of its own, in half the worlds of seeds from kWideSeedsFrom
  // (wide ones): the seeds kept from before keep their paths.
  Rng FReachRng;
  // The same for worlds of seeds from kRenewSeedsFrom.
  Rng FRenewRng;
  std::string FTemplateDb;
  std::set<std::string> FRenewed;  // names a new database was made under
  bool FWide = false;
  uint64_t FTime = 0;
  int FFolderState = 0;  // 0 there, 1 away, 2 a file in its place, 3 deleted
  // Losses a user makes (kLossSeedsFrom), from a stream of their own.
  Rng FLossRng;
  bool FLoss = false;
  // Bills of placed invoices deleted with the export folder before the
  // client took them, with the database named in each.
  std::set<std::pair<int, std::string>> FThrownAway;
  bool FPlannedKill = false;
  bool FDisjoint = false;
  // Bills whose journal entry a cut destroyed: nothing can tell that
  // their invoice was written, so they may stay unmarked.
  std::set<std::string> FCutAway, FAllBills, FToldToCheck;
  std::vector<std::string> FBoxes;  // every box shown, in order
  std::vector<std::string> FPlugs;
  std::vector<TSimHost> FHosts;
  std::vector<TSimDb> FDbs;
  std::set<std::string> FMarkedAtStart;
  std::vector<TIssued> FIssued;
  std::vector<std::string> FSteps, FProblems;
  std::map<std::string, uint64_t> FCoverage;
  uint64_t FDigest = 0xCBF29CE484222325ull;
  std::set<std::string> FPidSeen;
  std::map<std::string, size_t> FTokens;
};

// ---- running seeds --------------------------------------------------------------------------

struct TSimRunner {
  std::string Scratch;
  std::string TemplateDb;
  std::map<std::string, uint64_t> Coverage;
  TSimPool Pool;
  bool PrintDigest = false;
  std::set<std::string> Exportable;

  // Runs one seed; answers true when every invariant held.
  bool RunSeed(uint64_t seed, bool verbose, bool printFailure) {
    if (!Pool.Started()) Pool.Begin(TemplateDb);
    if (Exportable.empty()) {
      TSimWorld reference(0, Scratch + "/reference-" + std::to_string(getpid()), TemplateDb, Pool, false);
      Exportable = reference.ReferenceExport();
      std::string list;
      for (const std::string& b : Exportable) list += " " + b;
      if (verbose || PrintDigest) std::printf("bills an export writes:%s\n", list.c_str());
    }
    TSimWorld world(seed, Scratch + "/w" + std::to_string(seed) + "-" + std::to_string(getpid()), TemplateDb, Pool,
                    verbose);
    world.Exportable = Exportable;
    std::vector<std::string> problems;
    try {
      problems = world.Run();
    } catch (const std::exception& e) {
      problems.push_back(std::string("the simulation itself failed: ") + OneLine(GBKToUTF8(e.what())));
    }
    for (const auto& [k, v] : world.Coverage()) Coverage[k] += v;
    if (PrintDigest)
      std::printf("seed %" PRIu64 " digest %016" PRIx64 " %s\n", seed, world.DigestValue(),
                  problems.empty() ? "passed" : "failed");
    if (!problems.empty() && printFailure) {
      std::printf("seed %" PRIu64 " FAILED:\n", seed);
      for (const std::string& p : problems) std::printf("  %s\n", p.c_str());
      std::printf("steps of seed %" PRIu64 ":\n", seed);
      for (const std::string& s : world.Steps()) std::printf("  %s\n", s.c_str());
      std::printf("(replay: DzExportSim %" PRIu64 ")\n", seed);
    }
    return problems.empty();
  }
};

std::string MakeScratch() {
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
  std::string dir = base + "/dzsim-" + std::to_string(getpid());
  RemoveTree(dir);
  mkdir(dir.c_str(), 0755);
  return dir;
}

void MakeTemplate(TSimRunner& r) {
  r.TemplateDb = r.Scratch + "/template.db";
  THostDatabase d;
  d.Open(r.TemplateDb);
  d.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The monotonic clock, for the runs a second of a long run (never a test's outcome).
double Seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void PrintCoverage(const std::map<std::string, uint64_t>& c) {
  std::printf("coverage (what the seeds reached):\n");
  for (const auto& [k, v] : c) std::printf("  %-60s %" PRIu64 "\n", k.c_str(), v);
  // The recovery's ways out that no seed took.
  for (const char* const* t = DzJournalTransitions; *t; ++t)
    if (!c.count(std::string("transition ") + *t)) std::printf("  %-60s 0 (not reached)\n", (std::string("transition ") + *t).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  TSimPool::ServeAfresh(argc, argv);
  TFileSyncsOff syncsOff;
  TSimRunner runner;
  runner.Scratch = MakeScratch();
  MakeTemplate(runner);
  std::vector<std::string> args(argv + 1, argv + argc);
  // "--digest" first: each seed also prints its run's digest (a change
  // that must not alter what the simulation does keeps every digest).
  if (!args.empty() && args[0] == "--digest") {
    runner.PrintDigest = true;
    args.erase(args.begin());
  }
  // "--refusals-pass" next: a bill refused for good at the end is logged,
  // not a failure.
  if (!args.empty() && args[0] == "--refusals-pass") {
    gSimRefusalsPass = true;
    args.erase(args.begin());
  }
  int status = 0;
  if (!args.empty() && args[0] == "--random") {
    const uint64_t n = args.size() > 1 ? std::strtoull(args[1].c_str(), nullptr, 10) : 1000;
    unsigned jobs = 1;
    uint64_t from = uint64_t(time(nullptr)) % 1000000ull * 1000000ull;
    for (size_t i = 2; i + 1 < args.size(); i += 2) {
      if (args[i] == "--jobs") jobs = unsigned(std::max(1, std::atoi(args[i + 1].c_str())));
      if (args[i] == "--from") from = std::strtoull(args[i + 1].c_str(), nullptr, 10);
    }
    std::printf("seeds %" PRIu64 "..%" PRIu64 " on %u job(s)\n", from, from + n - 1, jobs);
    // Ctrl-C (or SIGTERM) ends a long run with its summary and coverage.
    struct sigaction stop {};
    stop.sa_handler = [](int) {
      if (!gSimStop) gSimStop = 1;
    };
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    std::fflush(stdout);
    // Each worker takes every jobs-th seed and reports a line per seed.
    std::vector<int> reads;
    std::vector<pid_t> workers;
    for (unsigned w = 0; w < jobs; ++w) {
      int fd[2];
      if (pipe(fd)) return 2;
      pid_t pid = fork();
      if (pid == 0) {
        close(fd[0]);
        signal(SIGINT, SIG_IGN);
        signal(SIGUSR1, [](int) { gSimStop = 1; });
        for (uint64_t s = from + w; s < from + n && !gSimStop; s += jobs) {
          std::fflush(stdout);
          const bool ok = runner.RunSeed(s, false, true);
          std::fflush(stdout);
          WriteAll(fd[1], std::string(ok ? "ok " : "FAIL ") + std::to_string(s) + "\n");
        }
        for (const auto& [k, v] : runner.Coverage) WriteAll(fd[1], "C " + std::to_string(v) + " " + k + "\n");
        _exit(0);
      }
      close(fd[1]);
      reads.push_back(fd[0]);
      workers.push_back(pid);
    }
    const double start = Seconds();
    uint64_t done = 0;
    std::vector<uint64_t> failed;
    std::vector<std::string> buffers(jobs);
    size_t open = jobs;
    while (open) {
      std::vector<pollfd> fds;
      for (int fd : reads) fds.push_back({fd, POLLIN, 0});
      if (gSimStop == 1) {
        // Stopped by hand: each worker ends after its seed and reports.
        gSimStop = 2;
        for (pid_t w : workers) kill(w, SIGUSR1);
      }
      // Waits a second at most, to see a stop (never a run's outcome).
      if (poll(fds.data(), fds.size(), 1000) <= 0) continue;
      for (size_t i = 0; i < fds.size(); ++i) {
        if (reads[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        ssize_t k = read(reads[i], buf, sizeof buf);
        if (k <= 0) {
          close(reads[i]);
          reads[i] = -1;
          --open;
          continue;
        }
        buffers[i].append(buf, size_t(k));
        for (size_t nl; (nl = buffers[i].find('\n')) != std::string::npos;) {
          std::string line = buffers[i].substr(0, nl);
          buffers[i].erase(0, nl + 1);
          if (line.compare(0, 2, "C ") == 0) {
            size_t sp = line.find(' ', 2);
            runner.Coverage[line.substr(sp + 1)] += std::strtoull(line.c_str() + 2, nullptr, 10);
            continue;
          }
          ++done;
          if (line.compare(0, 4, "FAIL") == 0) failed.push_back(std::strtoull(line.c_str() + 5, nullptr, 10));
          if (done % 100 == 0 || done == n) {
            const double secs =
                Seconds() - start;
            std::fprintf(stderr, "\r%" PRIu64 "/%" PRIu64 " seeds, %zu failed, %.1f runs/s   ", done, n, failed.size(),
                         secs > 0 ? double(done) / secs : 0.0);
          }
        }
      }
    }
    for (pid_t w : workers) waitpid(w, nullptr, 0);
    const double secs = Seconds() - start;
    std::fprintf(stderr, "\n");
    std::printf("%" PRIu64 " seeds in %.0f s (%.1f runs/s), %zu failed", done, secs, secs > 0 ? double(done) / secs : 0.0,
                failed.size());
    for (size_t i = 0; i < failed.size() && i < 50; ++i) std::printf("%s%" PRIu64, i ? " " : ": ", failed[i]);
    std::printf("\n");
    PrintCoverage(runner.Coverage);
    status = failed.empty() ? 0 : 1;
  } else if (!args.empty() && args[0] != "--ci") {
    for (const std::string& a : args) {
      const uint64_t seed = std::strtoull(a.c_str(), nullptr, 10);
      const bool ok = runner.RunSeed(seed, false, true);
      std::printf("seed %" PRIu64 ": %s\n", seed, ok ? "passed" : "FAILED");
      if (!ok) status = 1;
    }
  } else {
    // The fixed cases: each must pass, or fail while its fault is known.
    if (args.size() > 1) {
      kCiSeeds = std::strtoull(args[1].c_str(), nullptr, 10);
      kCiWideSeeds = std::min(kCiWideSeeds, (kCiSeeds + 1) / 2);
      kCiLossSeeds = std::min(kCiLossSeeds, (kCiSeeds + 1) / 2);
    }
    for (const TSimCase& c : kSimCases) {
      const bool ok = runner.RunSeed(c.Seed, false, !c.ExpectFail);
      if (ok == c.ExpectFail) {
        std::printf("seed %" PRIu64 " (%s): %s\n", c.Seed, c.Found,
                    ok ? "passes now: its fault is fixed, mark it expected to pass" : "FAILED");
        status = 1;
      } else {
        std::printf("seed %" PRIu64 " (%s): %s\n", c.Seed, c.Found, ok ? "passed" : "failed as expected");
      }
    }
    uint64_t failed = 0;
    for (const auto& [from, count] : {std::pair{kCiSeedFrom, kCiSeeds}, std::pair{kCiWideSeedFrom, kCiWideSeeds},
                                      std::pair{kCiLossSeedFrom, kCiLossSeeds}}) {
      uint64_t failedHere = 0;
      for (uint64_t s = from; s < from + count; ++s) {
        bool listed = false;
        for (const TSimCase& c : kSimCases) listed = listed || c.Seed == s;
        if (!listed && !runner.RunSeed(s, false, failed == 0)) ++failed, ++failedHere;
      }
      std::printf("%" PRIu64 " seeds from %" PRIu64 ": %" PRIu64 " failed\n", count, from, failedHere);
    }
    PrintCoverage(runner.Coverage);
    if (failed) status = 1;
  }
  RemoveTree(runner.Scratch);
  return status;
}
