// The journal's recovery against worlds its own tests do not make: plug-in
// folders installed by copying another, a host that names its database at
// one opening and not at the next. Each test states an invariant that must
// hold whatever the recovery decides: no bill marked without its invoice,
// no invoice left for a second one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/HostDatabase.h"
#include "platform/os/DurableFiles.h"
#include "taxexport/tests/DzTestSupport.h"
#include "taxexport/uPtypeDzJournal.h"

using namespace dztest;

namespace {

// A pid no process has now.
pid_t DzAttackDeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

class DzJournalAttack : public TDzFolderTest {
 protected:
  // The scratch folder emptied, with these folders made in it.
  bool Afresh(const std::vector<const char*>& folders) {
    std::system(("rm -rf '" + GBKToUTF8(Base) + "'/*").c_str());
    for (const char* f : folders)
      if (!ForceDirectories(Base + "/" + f)) return false;
    return true;
  }
  // A scratch folder made afresh with plug, db, out and the folders named,
  // and the first bill of db/host.db staged in out and claimed by an
  // export of the journal in plug (Marks: its mark; none when that failed).
  struct TStagedBill {
    TDzJournal Journal;
    String Path;
    std::vector<TDzMark> Marks;
    TDzJournalEntry E;
  };
  TStagedBill StageTheFirstBill(const std::vector<const char*>& more);
  // The whole-bill export of the bill of marks (number bill) from the
  // database at file, after the openings; its boxes. dropProbe: the claim
  // OpenThenClaimAgain took to probe is given back first.
  String ExportTheBill(const String& file, const TDzJournal& journal, const std::vector<TDzMark>& marks,
                       const String& bill, bool dropProbe = false);

  // Two bills exported while a copy of the plug-in folder places them
  // (as the export gives its claims back, atTheGiveBack).
  void ExportWhileAFolderCopyPlaces(bool answerLost, bool atTheGiveBack = false);

  TDzExportResult ExportTwoBills(IDzExportHost& host, IDzExportUI& ui, const TDzJournal& journal) {
    std::vector<TBill> b(2);
    b[1].billid = "2", b[1].Djh = "XS-2";
    std::vector<TLine> l(2);
    l[1].billid = "2", l[1].Djh = "XS-2";
    TFakeGrid bills = BillGrid(b), lines = LineGrid(l);
    TFakeSource source;
    source.RowsGrid = &bills;
    source.LinesGrid = &lines;
    return ::DzExport(Options(TDzExportMode::WholeBill), source, host, ui, &journal);
  }

  // An invoice of XS-1 and XS-2 of db/host.db waits for its marks; the
  // database is archived under another name and a new one made under its
  // name, holding none of the bills, opens first. The entry.
  TDzJournalEntry NewDatabaseUnderItsNameOpensFirst(const TDzJournal& journal) {
    TDzJournalEntry e;
    e.File = Base + "/XS-1.xml", e.Bills = "XS-1,XS-2", e.Written = true;
    e.Database = Base + "/db/host.db", e.Numbers = {{1, "XS-1"}, {2, "XS-2"}}, e.Marks = {{false, 1, 0}, {false, 2, 0}};
    EXPECT_TRUE(WriteNewFileText(e.File, "<Kp>1,2</Kp>"));
    journal.Save({e});
    EXPECT_TRUE(WriteNewFileText(Base + "/db/host.db", "the new year"));
    TFakeHost fresh;
    fresh.Database = e.Database;
    fresh.Gone = {1, 2};
    TFakeUI ui;
    DzFinishJournal(journal, fresh, ui, String());
    EXPECT_TRUE(fresh.Calls.empty()) << "the new database marked bills it does not hold";
    return e;
  }

  // An invoice of XS-1 and XS-2 of db/host.db staged and not yet placed,
  // its entry naming the database file that issued it.
  void StageFromTheIssuingFile(const TDzJournal& journal, TDzJournalEntry& e) {
    ASSERT_TRUE(WriteNewFileText(Base + "/db/host.db", "original"));
    e = StagedUnderLock(journal, Base + "/out/XS-1.xml", "<Kp>1,2</Kp>");
    e.Bills = "XS-1,XS-2", e.Database = Base + "/db/host.db", e.Written = true;
    e.DatabaseFile = DzDatabaseFileIdentity(e.Database);
    ASSERT_FALSE(e.DatabaseFile.empty());
    e.Numbers = {{1, "XS-1"}, {2, "XS-2"}}, e.Marks = {{false, 1, 0}, {false, 2, 0}};
    journal.Save({e});
  }

  // Bills b (lines l) ticked and exported whole through host into the
  // journal's export; what the boxes said.
  String ExportWhole(IDzExportHost& host, const std::vector<TBill>& b, const std::vector<TLine>& l,
                     const TDzJournal& journal) {
    TFakeGrid bills = BillGrid(b), lines = LineGrid(l);
    TFakeSource source;
    source.RowsGrid = &bills;
    source.LinesGrid = &lines;
    TFakeUI ui;
    ::DzExport(Options(TDzExportMode::WholeBill), source, host, ui, &journal);
    String said;
    for (const String& box : ui.Boxes) said += box + "\n";
    return said;
  }

  // The user exports bill b again from the original folder (through a
  // fresh host); it must stand in one invoice at most.
  void ExpectTheBillInOneInvoiceAfterExportingItAgain(IDzExportHost& again, const TBill& b, const TLine& l,
                                                      const TDzJournal& journal, String said) {
    said += ExportWhole(again, {b}, {l}, journal);
    Integer holding = 0;
    for (const String& name : ListFiles(Base, "*.xml"))
      if (ReadFileText(Base + "/" + name).find(b.Djh) != String::npos) ++holding;
    EXPECT_LE(holding, 1) << b.Djh << " invoiced " << holding << " times: " << GBKToUTF8(said);
  }

  static bool Called(const TFakeHost& host, const String& call) {
    return std::find(host.Calls.begin(), host.Calls.end(), call) != host.Calls.end();
  }

  // Copy 1's export killed after its journal (id1) named XS-9's temporary
  // (this machine's tag, its writer gone), before the rename; copy 2
  // exports into the same folder; copy 1 reopens. XS-9 is never marked
  // without its invoice placed.
  void ExpectTheOtherCopysExportLeavesTheTemporary(const TDzJournal& journal1, const TDzJournal& journal2,
                                                   const String& id1, const String& tag) {
    const String temp = Base + "/.kelo-" + IntToStr(Integer(DzAttackDeadPid())) + "-1-" + tag + "-j" + id1 + ".tmp";
    ASSERT_TRUE(WriteNewFileText(temp, "<Kp>9</Kp>"));
    TDzJournalEntry e;
    e.File = Base + "/XS-9.xml", e.Temp = temp, e.Bills = "XS-9", e.Written = true;
    TFakeHost host1;
    e.Database = host1.Database, e.Numbers = {{9, "XS-9"}}, e.Marks = {{false, 9, 0}};
    journal1.Save({e});

    TFakeHost host2;
    TFakeUI ui2;
    ASSERT_EQ(ExportTwoBills(host2, ui2, journal2).Saved, 2);

    TFakeUI ui1;
    DzFinishJournal(journal1, host1, ui1, String());
    const bool marked = Called(host1, "Vq_UpdateFlag 9");
    const bool placed = FileExists(e.File) && ReadFileText(e.File) == "<Kp>9</Kp>";
    EXPECT_FALSE(marked && !placed) << "XS-9 marked, its invoice never placed";
  }
};

// A host that cannot name its database (raising), or whose every bill
// (or one bill) another export holds at the host, or that fails to take
// claims back; the claims it took back are recorded ("B 2").
class TDzAttackHost : public TFakeHost {
 public:
  bool NameRaises = false, ClaimsLost = false, ReleaseFails = false;
  Integer LostBill = 0;
  // A bill deleted since its claim: the host holds it no more (Gone too).
  Integer DeletedBill = 0;
  std::vector<String> Released;
  String DatabaseName() override {
    if (NameRaises) throw EHostCallError("no master data yet");
    return TFakeHost::DatabaseName();
  }
  std::vector<TDzClaim> Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                              const String& by = String()) override {
    if (release) {
      if (ReleaseFails) throw EHostCallError("database is locked");
      for (const TDzMark& m : marks) Released.push_back("B " + IntToStr(m.BillId));
    }
    if ((LostBill || DeletedBill) && !release) {
      std::vector<TDzClaim> answers = TFakeHost::Claim(claim, marks, release, by);
      for (TDzClaim& a : answers) {
        if (a.Mark.BillId == LostBill) a.Got = false, a.Holder = "计算机“甲”上的进程7，2026-12-13 10:00:00 #00";
        if (a.Mark.BillId == DeletedBill) a.Got = false, a.Held = false;
      }
      return answers;
    }
    if (!ClaimsLost) return TFakeHost::Claim(claim, marks, release, by);
    std::vector<TDzClaim> all;
    for (const TDzMark& m : marks) all.push_back({m, false, false, "计算机“甲”上的进程7，2026-12-13 10:00:00 #00"});
    return all;
  }
};

}  // namespace

// A second copy of the plug-in installed by copying the first one's folder
// takes the folder's lock file with it, and with it the journal's id that
// tags the temporaries. Copy 1 is killed after its journal named a
// temporary and before the rename; copy 2 exports into the same folder, its
// sweep takes the temporary for its own journal's (same id, same machine,
// writer gone, its own journal does not name it) and removes it; copy 1
// reopens, finds its temporary gone under its own id, takes it as placed and
// marks XS-9: a bill marked with no invoice ever placed.
// The id is bound to the folder it was made in, so the copy takes one of
// its own.
TEST_F(DzJournalAttack, APluginFolderCopiedWithItsLockKeepsEachCopysTemporaries) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug1") && ForceDirectories(Base + "/plug2"));
  const TDzJournal journal1(Base + "/plug1/kpjournal"), journal2(Base + "/plug2/kpjournal");
  String id, tag;
  {
    TDzJournalLock lock;
    String why;
    ASSERT_TRUE(lock.Take(journal1, why)) << GBKToUTF8(why);
    id = lock.Id();
    TDurableBatch probe;
    probe.Stage(Base + "/plug1/probe", "");
    const String n = ExtractFileName(probe.StagedName(0));
    tag = n.substr(n.size() - 12, 8);
  }
  // The folder copied as it stands (the lock file is there between exports).
  ASSERT_TRUE(WriteNewFileText(journal2.FileName() + ".lock", ReadFileText(journal1.FileName() + ".lock")));

  ExpectTheOtherCopysExportLeavesTheTemporary(journal1, journal2, id, tag);
}

// An export in a host that gives no name for its database journals its
// invoices under no database; the mark fails, so the entries wait. The
// plug-in folder is then opened in a copy of that database (same bills,
// same numbers) before the original: the copy cannot tell the entries are
// not its own, yet it finishes them by bill numbers alone. The original then
// finds nothing left: its bills stay unmarked and are offered for a second
// invoice. Whatever the export and the recovery decide, every invoice
// written must end marked in the database it came from and the copy must
// mark nothing of it.
// The export does not run without a name for its database (an entry of
// none would read as one of before, which any database holding the numbers
// may finish), and says why.
TEST_F(DzJournalAttack, AnExportWithoutADatabaseNameIsNotFinishedInACopy) {
  struct TCase {
    const char* Name;
    bool Raises;      // the original's host raises instead of naming nothing
    String CopyName;  // what the copy's host says of its database
  };
  const TCase cases[] = {
      {"the copy names itself", false, "/test/copy.db"},
      {"the copy names nothing either", false, ""},
      {"the original's host raised", true, "/test/copy.db"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    ASSERT_TRUE(ForceDirectories(Base + "/plug"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    TDzAttackHost original;
    original.Database = "";
    original.NameRaises = c.Raises;
    original.FailAt = 1;
    TFakeUI ui;
    const TDzExportResult r = ExportTwoBills(original, ui, journal);
    const size_t written = ListFiles(Base, "*.xml").size();
    EXPECT_EQ(written, r.Files.size());
    if (written == 0) {
      ASSERT_FALSE(ui.Boxes.empty());
      EXPECT_NE(ui.Boxes[0].find("无法得知现在的账套是哪一个"), String::npos) << GBKToUTF8(ui.Boxes[0]);
    }

    TFakeHost copy;
    copy.Database = c.CopyName;
    TFakeUI copyUi;
    DzFinishJournal(journal, copy, copyUi, String());
    EXPECT_TRUE(copy.Calls.empty()) << "the copy marked " << GBKToUTF8(copy.Calls.empty() ? String() : copy.Calls[0]);

    TFakeHost back;
    back.Database = "/live/host.db";
    TFakeUI backUi;
    DzFinishJournal(journal, back, backUi, String());
    if (written > 0) {
      EXPECT_TRUE(Called(back, "Vq_UpdateFlag 1")) << "XS-1 written, never marked in its database";
      EXPECT_TRUE(Called(back, "Vq_UpdateFlag 2")) << "XS-2 written, never marked in its database";
    }
  }
}

// A database copied while an invoice of XS-1 waited for its claim; the copy
// is told its rows stay refused ("否" taken, or its original still in
// place). The original then opens and finds that another export (another
// copy of the plug-in) got XS-1 at the host meanwhile: its own file is never
// placed and the entry goes. XS-1 has an invoice (the other export's), the
// copy still holds it unmarked, and the copy's refusal went with the entry:
// the copy exports XS-1 again, though its box promised it would not.
// An entry whose claim was lost is kept as done for the copies.
TEST_F(DzJournalAttack, AnEntryWhoseClaimWasLostKeepsTheCopysRefusal) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/out"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  const String original = Base + "/host.db";
  ASSERT_TRUE(WriteNewFileText(original, "SQLite"));
  TDzJournalEntry e = StagedUnderLock(journal, Base + "/out/XS-1.xml", "<Kp>1</Kp>");
  e.Bills = "XS-1", e.Database = original, e.Written = true;
  e.Numbers = {{1, "XS-1"}}, e.Marks = {{false, 1, 0}};
  journal.Save({e});

  TDzAttackHost copy;
  copy.Database = "/test/copy.db";
  TFakeUI ui;
  DzFinishJournal(journal, copy, ui, String());
  ASSERT_FALSE(ui.Boxes.empty());
  ASSERT_NE(ui.Boxes[0].find("这些单据在这里不能导出"), String::npos) << GBKToUTF8(ui.Boxes[0]);

  TDzAttackHost host;
  host.Database = original;
  host.ClaimsLost = true;
  ui.Boxes.clear();
  DzFinishJournal(journal, host, ui, String());
  EXPECT_FALSE(FileExists(e.File));

  copy.Calls.clear();
  ui.Boxes.clear();
  ExportTwoBills(copy, ui, journal);
  EXPECT_FALSE(Called(copy, "Vq_UpdateFlag 1")) << "XS-1 exported again in the copy";
}

// Every way an invoice ends without its file placed gives its bills'
// claims back (a file that may have been placed keeps them: see
// DzHost.AnInvoiceThatMayHaveBeenTakenKeepsItsBillsClaim). When the host fails to take them back, the journal keeps
// an entry that only gives them back, the message says they wait for the
// next opening, and that opening gives them back and drops the entry:
// a claim nothing names any more would keep the bills from every export.
TEST_F(DzJournalAttack, ClaimsTheHostFailedToTakeBackAreGivenBackByTheNextOpening) {
  struct TCase {
    const char* Name;
    bool Export;      // an export's invoice lost a bill; else the recovery's entry
    Integer LostBill;  // the bill another export holds (0: none)
    bool TempThere;    // the entry's temporary is there, else gone with its file
    std::vector<String> Released;
  };
  const TCase cases[] = {
      {"an export's merged invoice lost XS-1", true, 1, false, {"B 2"}},
      {"a recovered entry lost XS-1", false, 1, true, {"B 2"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    ASSERT_TRUE(ForceDirectories(Base + "/plug"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    TDzAttackHost host;
    host.LostBill = c.LostBill;
    host.ReleaseFails = true;
    TFakeUI ui;
    if (c.Export) {
      std::vector<TBill> b(2);
      b[1].billid = "2", b[1].Djh = "XS-2";
      std::vector<TLine> l(2);
      l[1].billid = "2", l[1].Djh = "XS-2";
      TFakeGrid bills = BillGrid(b), lines = LineGrid(l);
      TFakeSource source;
      source.RowsGrid = &bills;
      source.LinesGrid = &lines;
      TDzExportOptions o = Options(TDzExportMode::WholeBill);
      o.MergeByBuyer = true;
      EXPECT_EQ(::DzExport(o, source, host, ui, &journal).Saved, 0);
    } else {
      // Staged by this journal: a copied folder's opening gives back no
      // claim the folder that staged the invoice may be placing under.
      TDzJournalEntry e;
      if (c.TempThere)
        e = StagedUnderLock(journal, Base + "/XS-1.xml", "<Kp/>");
      else
        e.File = Base + "/XS-1.xml", e.Temp = Base + "/.kelo-1-1-tag-j0000000000000000.tmp";
      e.Bills = "XS-1,XS-2", e.Written = true, e.Claim = "claim-1";
      e.Database = host.Database, e.Numbers = {{1, "XS-1"}, {2, "XS-2"}}, e.Marks = {{false, 1, 0}, {false, 2, 0}};
      journal.Save({e});
      DzFinishJournal(journal, host, ui, String());
    }
    EXPECT_TRUE(ListFiles(Base, "*.xml").empty());
    EXPECT_TRUE(host.Calls.empty());
    bool told = false;
    for (const String& box : ui.Boxes) told = told || box.find("下次打开本窗口或导出数据时会再交还") != String::npos;
    EXPECT_TRUE(told) << "no box says the bills wait to be given back";
    std::vector<TDzJournalEntry> left = journal.Load();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(left[0].Written);
    EXPECT_TRUE(left[0].Temp.empty());
    EXPECT_FALSE(left[0].Claim.empty());

    TDzAttackHost back;
    TFakeUI backUi;
    DzFinishJournal(journal, back, backUi, String());
    EXPECT_EQ(back.Released, c.Released);
    EXPECT_TRUE(back.Calls.empty());
    EXPECT_FALSE(FileExists(journal.FileName())) << "the entry stayed after its claims were given back";
  }
}

// A bill deleted while its invoice waited in the journal, then the
// database moved: the entry's database file is gone from its place and
// this database no longer holds the bill. Named once as another
// database's, the entry would wait for good for a name no database has
// any more. The user is asked whether this is that database moved: "是"
// ends the entry (what can never be marked is set aside, with a box);
// "否" leaves it, and the next opening asks again while the recorded file
// is still gone.
TEST_F(DzJournalAttack, AnEntryOfAMovedDatabaseWhoseBillWasDeletedEnds) {
  for (bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "是" : "否");
    TearDown();
    SetUp();
    ASSERT_TRUE(ForceDirectories(Base + "/plug"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    TDzJournalEntry e;
    e.File = Base + "/XS-1.xml", e.Bills = "XS-1", e.Written = true;
    e.Database = Base + "/host.db", e.Numbers = {{1, "XS-1"}}, e.Marks = {{false, 1, 0}};
    ASSERT_TRUE(WriteNewFileText(e.File, "<Kp>1</Kp>"));
    journal.Save({e});

    TFakeHost host;
    host.Database = Base + "/moved.db";
    host.Gone = {1};
    TFakeUI ui;
    ui.Answers = {moved};
    DzFinishJournal(journal, host, ui, String());
    ASSERT_FALSE(ui.Boxes.empty());
    EXPECT_EQ(ui.Boxes[0].rfind("问:", 0), 0u) << GBKToUTF8(ui.Boxes[0]);
    EXPECT_TRUE(host.Calls.empty());
    if (moved) {
      // Kept only as done, for a database holding XS-1 still to refuse it.
      for (const TDzJournalEntry& left : journal.Load()) EXPECT_TRUE(left.Done) << "the entry waits for good";
      EXPECT_EQ(ListFiles(Base + "/plug", "kpjournal.bad-*").size(), 1u);
      bool told = false;
      for (const String& box : ui.Boxes) told = told || box.find("永远无法补做") != String::npos;
      EXPECT_TRUE(told) << "no box says the mark can never be made";
    } else {
      EXPECT_EQ(journal.Load().size(), 1u);
      ui.Boxes.clear();
      DzFinishJournal(journal, host, ui, String());
      ASSERT_FALSE(ui.Boxes.empty());
      EXPECT_EQ(ui.Boxes[0].rfind("问:", 0), 0u) << GBKToUTF8(ui.Boxes[0]);
      const std::vector<TDzJournalEntry> left = journal.Load();
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(left[0].LeftIn, std::vector<String>{host.Database}) << "each \"否\" noted again";
    }
  }
}

// A database copied with entries of its own waiting, then both moved: the
// entries name two databases whose files are gone, and this one holds
// every bill of both. It is one of them moved, the other's copy: one answer
// for both would mark the other's bills here ("是") or keep this one's for
// good ("否"). Each database gets its own question.
TEST_F(DzJournalAttack, EntriesOfTwoMovedDatabasesAreAskedAboutOneDatabaseAtATime) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  std::vector<TDzJournalEntry> entries(2);
  for (int k = 0; k < 2; ++k) {
    TDzJournalEntry& e = entries[size_t(k)];
    const String bill = "XS-" + IntToStr(k + 1);
    e.File = Base + "/" + bill + ".xml", e.Bills = bill, e.Written = true;
    e.Database = Base + "/db" + IntToStr(k) + ".db", e.Numbers = {{k + 1, bill}}, e.Marks = {{false, k + 1, 0}};
    ASSERT_TRUE(WriteNewFileText(e.File, "<Kp/>"));
  }
  journal.Save(entries);

  TFakeHost host;
  host.Database = Base + "/moved.db";
  TFakeUI ui;
  ui.Answers = {false, true};  // db0: another one; db1: this one moved
  DzFinishJournal(journal, host, ui, String());
  std::vector<String> questions;
  for (const String& box : ui.Boxes)
    if (box.rfind("问:", 0) == 0) questions.push_back(box);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_NE(questions[0].find("db0.db"), String::npos) << GBKToUTF8(questions[0]);
  EXPECT_EQ(questions[0].find("db1.db"), String::npos) << GBKToUTF8(questions[0]);
  EXPECT_NE(questions[1].find("db1.db"), String::npos) << GBKToUTF8(questions[1]);
  EXPECT_FALSE(Called(host, "Vq_UpdateFlag 1")) << "db0's bill marked in the copy";
  EXPECT_TRUE(Called(host, "Vq_UpdateFlag 2")) << "db1's bill left unmarked in db1 moved";
  const std::vector<TDzJournalEntry> left = journal.Load();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Bills, "XS-1");
}

// A plug-in folder copied while its lock file still had the form of before
// (the id alone on its first line: a copy made before the update, both
// copies updated since). Each copy keeps the id it finds, since a lock file
// of before names no folder: the two journals share one id, tag their
// temporaries alike and sweep each other's, as with a folder copied with
// its lock. Copy 1 is killed after its journal named a temporary and before
// the rename; copy 2's export into the same folder must not remove it, or
// copy 1 reopens and marks XS-9 with no invoice ever placed. Two folders
// never end up with one id: a lock file of before gets a new one.
TEST_F(DzJournalAttack, APluginFolderCopiedWithALockOfBeforeKeepsEachCopysTemporaries) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug1") && ForceDirectories(Base + "/plug2"));
  const TDzJournal journal1(Base + "/plug1/kpjournal"), journal2(Base + "/plug2/kpjournal");
  const String before = "KpLock 0123456789abcdef\n";
  ASSERT_TRUE(WriteNewFileText(journal1.FileName() + ".lock", before));
  ASSERT_TRUE(WriteNewFileText(journal2.FileName() + ".lock", before));
  String id1, id2, tag;
  for (const TDzJournal* j : {&journal1, &journal2}) {
    TDzJournalLock lock;
    String why;
    ASSERT_TRUE(lock.Take(*j, why)) << GBKToUTF8(why);
    (j == &journal1 ? id1 : id2) = lock.Id();
    TDurableBatch probe;
    probe.Stage(Base + "/probe", "");
    const String n = ExtractFileName(probe.StagedName(0));
    tag = n.substr(n.size() - 12, 8);
  }
  EXPECT_NE(id1, id2) << "two plug-in folders share one journal id";

  ExpectTheOtherCopysExportLeavesTheTemporary(journal1, journal2, id1, tag);
}

// Two sessions of a terminal server are two users on one plug-in folder.
// The first export of user A leaves the journal's lock file behind,
// created under A's umask (readable by others, writable by A alone). User
// B can read and rewrite the journal (the folder is writable by both):
// whoever may write the journal may take its lock once no one holds it,
// or every export of B is refused for good.
TEST_F(DzJournalAttack, AnotherUserOnTheSamePluginFolderTakesTheFreeLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to act as a second user";
  ASSERT_TRUE(ForceDirectories(Base + "/plug"));
  ASSERT_EQ(chmod(Base.c_str(), 0755), 0);
  ASSERT_EQ(chmod((Base + "/plug").c_str(), 0777), 0);
  const TDzJournal journal(Base + "/plug/kpjournal");
  const mode_t mask = umask(022);
  {
    TDzJournalLock lock;
    String why;
    EXPECT_TRUE(lock.Take(journal, why)) << GBKToUTF8(why);
    journal.Save({});
  }
  umask(mask);
  // The second user: 0 when it took the lock, 1 when refused, 2 when it
  // could not rewrite the journal either.
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    TDzJournalEntry e;
    e.File = Base + "/XS-1.xml", e.Bills = "XS-1";
    try {
      journal.Save({e});
    } catch (...) {
      _exit(2);
    }
    TDzJournalLock lock;
    String why;
    _exit(lock.Take(journal, why) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "could not act as a second user";
  ASSERT_NE(WEXITSTATUS(status), 2) << "the second user cannot write the journal at all";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the second user's exports are refused for a lock no one holds";
}

// The database moved (its recorded file gone from its place) and the
// question taken with its default "否" at the first opening. Whether the
// moved database still holds every bill or one was deleted since, a later
// opening asks again as long as the recorded file is gone, and "是" ends
// the entry with XS-2 marked. Asked never again, the entry would wait for
// good for a name no database has, XS-2's row refused at every export,
// and the advice to mark it in the old database could not be followed.
TEST_F(DzJournalAttack, AMovedDatabaseAnsweredNoIsAskedAgainWhateverBillsItStillHolds) {
  for (bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "XS-1 deleted since" : "every bill still held");
    TearDown();
    SetUp();
    ASSERT_TRUE(ForceDirectories(Base + "/plug"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    TDzJournalEntry e;
    e.File = Base + "/XS-1.xml", e.Bills = "XS-1,XS-2", e.Written = true;
    e.Database = Base + "/host.db", e.Numbers = {{1, "XS-1"}, {2, "XS-2"}}, e.Marks = {{false, 1, 0}, {false, 2, 0}};
    ASSERT_TRUE(WriteNewFileText(e.File, "<Kp>1,2</Kp>"));
    journal.Save({e});

    TFakeHost host;
    host.Database = Base + "/moved.db";
    if (deleted) host.Gone = {1};
    TFakeUI ui;
    DzFinishJournal(journal, host, ui, String());
    ASSERT_FALSE(ui.Boxes.empty());
    ASSERT_EQ(ui.Boxes[0].rfind("问:", 0), 0u) << GBKToUTF8(ui.Boxes[0]);
    EXPECT_TRUE(host.Calls.empty());

    TFakeUI again;
    again.Answers = {true};
    DzFinishJournal(journal, host, again, String());
    EXPECT_TRUE(Called(host, "Vq_UpdateFlag 2")) << "XS-2 never marked in the moved database";
  }
}

// Where the folder has no exclusive rename (a network share), a staged
// invoice is placed by a hard link under its name, then the temporary is
// unlinked. An export killed between the two leaves the invoice under its
// name, readable by the invoicing client, with its temporary still there.
// XS-1 is deleted in the host before the next opening: the opening takes
// the temporary still there for an invoice never placed, voids it (the
// file under its name stays, a second name of the same file), gives
// XS-2's claim back and says XS-2 can be exported again: XS-2 is then in
// two invoices. A temporary whose file is already under the entry's name
// was placed: XS-2 is marked, as for any placed invoice whose other bill
// was deleted.
TEST_F(DzJournalAttack, AnInvoiceLinkedUnderItsNameBeforeTheKillIsNotVoidedForADeletedBill) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/out"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  TDzJournalEntry e = StagedUnderLock(journal, Base + "/out/XS-1.xml", "<Kp>1,2</Kp>");
  TDzAttackHost host;
  e.Bills = "XS-1,XS-2", e.Database = host.Database, e.Written = true;
  e.Numbers = {{1, "XS-1"}, {2, "XS-2"}}, e.Marks = {{false, 1, 0}, {false, 2, 0}};
  journal.Save({e});
  // The kill between the link and the unlink.
  ASSERT_EQ(link(OsFileName(e.Temp).c_str(), OsFileName(e.File).c_str()), 0);
  host.DeletedBill = 1;
  host.Gone = {1};

  TFakeUI ui;
  DzFinishJournal(journal, host, ui, String());
  String said;
  for (const String& b : ui.Boxes) said += b + "\n";
  ASSERT_TRUE(FileExists(e.File)) << "the invoice was under its name already";
  EXPECT_EQ(ReadFileText(e.File), "<Kp>1,2</Kp>");
  const bool givenBack = std::find(host.Released.begin(), host.Released.end(), "B 2") != host.Released.end();
  EXPECT_FALSE(givenBack) << "XS-2's claim given back while its invoice is under its name";
  EXPECT_TRUE(Called(host, "Vq_UpdateFlag 2")) << "XS-2 left unmarked, its invoice placed: " << GBKToUTF8(said);
  EXPECT_TRUE(said.find("可以重新导出") == String::npos) << GBKToUTF8(said);
}

// A folder on a network share or a removable disk gets its device number
// when it is mounted: two terminal servers sharing the plug-in folder see
// it under two numbers, and one machine may see another after a restart
// (a power cut, the very time the journal is needed, or the disk plugged
// in elsewhere): same folder, same inode, another device. The export was
// killed after its rename and before its mark; the
// invoicing client took XS-9's file since. The opening reads a lock naming
// another device, takes the folder for a copy and gives the journal a new
// id: the entry's temporary, gone under the old id, no longer counts as
// placed, and XS-9, whose invoice was issued, is set aside unmarked, to be
// exported again. A folder mounted again is the same folder: its journal
// keeps its id, and XS-9 is marked. A folder whose birth time differs is
// another one, whatever inode number it has (a copy on another disk): its
// journal gets an id of its own, and the gone temporary is not taken for
// placed.
TEST_F(DzJournalAttack, APluginFolderMountedAgainKeepsItsJournalsId) {
  struct TCase {
    const char* Name;
    Int64 DevBy, BornBy;  // how the lock's line differs from the folder as it is now
    bool Before;          // a line of before, naming no birth time
    bool SameId;
  };
  const TCase cases[] = {
      {"mounted again: another device", 1, 0, false, true},
      {"a copy on another disk with the same inode number", 1, 1, false, false},
      {"a lock file of before, the same mount", 0, 0, true, true},
      {"a lock file of before, another device: a copy cannot be told apart", 1, 0, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    ASSERT_TRUE(ForceDirectories(Base + "/plug"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    String id, tag;
    {
      TDzJournalLock lock;
      String why;
      ASSERT_TRUE(lock.Take(journal, why)) << GBKToUTF8(why);
      id = lock.Id();
      TDurableBatch probe;
      probe.Stage(Base + "/probe", "");
      const String n = ExtractFileName(probe.StagedName(0));
      tag = n.substr(n.size() - 12, 8);
    }
    // The lock as written before the restart: the folder's inode and birth
    // time, the device number of that mount.
    const String lockName = journal.FileName() + ".lock";
    const String text = ReadFileText(lockName);
    struct statx st;
    ASSERT_EQ(statx(AT_FDCWD, OsFileName(Base + "/plug").c_str(), 0, STATX_INO | STATX_BTIME, &st), 0);
    if (!(st.stx_mask & STATX_BTIME) || st.stx_btime.tv_sec == 0)
      GTEST_SKIP() << "the file system keeps no birth time";
    const Int64 dev = Int64(makedev(st.stx_dev_major, st.stx_dev_minor));
    const String ino = IntToStr(Int64(st.stx_ino));
    const String here = IntToStr(dev) + ":" + ino + " " + IntToStr(Int64(st.stx_btime.tv_sec)) + ".";
    const size_t at = text.find(" " + here);
    ASSERT_NE(at, String::npos) << GBKToUTF8(text);
    const size_t end = text.find('\n', at);
    ASSERT_TRUE(DeleteFile(lockName));
    const String born = c.Before ? String("\n")
                                 : " " + IntToStr(Int64(st.stx_btime.tv_sec) + c.BornBy) + "." +
                                       text.substr(at + 1 + here.size(), end + 1 - at - 1 - here.size());
    ASSERT_TRUE(WriteNewFileText(lockName, text.substr(0, at) + " " + IntToStr(dev + c.DevBy) + ":" + ino + born));

    TDzJournalEntry e;
    e.File = Base + "/XS-9.xml", e.Bills = "XS-9", e.Written = true;
    e.Temp = Base + "/.kelo-" + IntToStr(Integer(DzAttackDeadPid())) + "-1-" + tag + "-j" + id + ".tmp";
    TFakeHost host;
    e.Database = host.Database, e.Numbers = {{9, "XS-9"}}, e.Marks = {{false, 9, 0}};
    journal.Save({e});

    TFakeUI ui;
    DzFinishJournal(journal, host, ui, String());
    String said;
    for (const String& b : ui.Boxes) said += b + "\n";
    EXPECT_EQ(Called(host, "Vq_UpdateFlag 9"), c.SameId) << GBKToUTF8(said);
    TDzJournalLock lock;
    String why;
    ASSERT_TRUE(lock.Take(journal, why)) << GBKToUTF8(why);
    EXPECT_EQ(lock.Id() == id, c.SameId);
  }
}

// An invoice of XS-1 and XS-2 from host.db waits for its marks. The
// database was copied meanwhile, and XS-1 deleted in the copy since (a bill
// entered twice, a correction). The copy opens first: the entry is not all
// held there, so it is left as another database's ("不在这里标记", or "否"
// to the question while the original is away), and the copy refuses XS-2
// while the entry waits. The original then finishes the entry, and the
// copy's refusal goes with it: the copy exports XS-2 a second time. Had
// the copy still held XS-1, it would have been noted as a copy and kept
// refusing. Every way a copy is told its bills stay with the original
// keeps its refusal once the original ends the entry.
TEST_F(DzJournalAttack, ACopyMissingABillKeepsRefusingTheOthersOnceTheOriginalFinishes) {
  struct TCase {
    const char* Name;
    bool Moved;  // the original moved away (its recorded file gone) before either opened
  };
  const TCase cases[] = {
      {"the original still in place", false},
      {"the original moved", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    TDzJournalEntry e;
    e.File = Base + "/XS-1.xml", e.Bills = "XS-1,XS-2", e.Written = true;
    e.Database = Base + "/db/host.db", e.Numbers = {{1, "XS-1"}, {2, "XS-2"}}, e.Marks = {{false, 1, 0}, {false, 2, 0}};
    ASSERT_TRUE(WriteNewFileText(e.File, "<Kp>1,2</Kp>"));
    journal.Save({e});
    ASSERT_TRUE(WriteNewFileText(Base + "/db/copy.db", "copy"));
    TFakeHost original;
    original.Database = e.Database;
    if (c.Moved)
      original.Database = Base + "/db/moved.db";
    ASSERT_TRUE(WriteNewFileText(original.Database, "original"));

    TFakeHost copy;
    copy.Database = Base + "/db/copy.db";
    copy.Gone = {1};
    TFakeUI copyUi;  // "否" to any question: it is a copy
    DzFinishJournal(journal, copy, copyUi, String());
    EXPECT_TRUE(copy.Calls.empty());

    TFakeUI ui;
    ui.Answers = {true};  // the moved original is the same database
    DzFinishJournal(journal, original, ui, String());
    ASSERT_TRUE(Called(original, "Vq_UpdateFlag 2")) << "the original did not finish its entry";

    // The copy exports XS-2.
    std::vector<TBill> b(1);
    b[0].billid = "2", b[0].Djh = "XS-2";
    std::vector<TLine> l(1);
    l[0].billid = "2", l[0].Djh = "XS-2";
    TFakeGrid bills = BillGrid(b), lines = LineGrid(l);
    TFakeSource source;
    source.RowsGrid = &bills;
    source.LinesGrid = &lines;
    TFakeUI exportUi;
    const TDzExportResult r = ::DzExport(Options(TDzExportMode::WholeBill), source, copy, exportUi, &journal);
    EXPECT_EQ(r.Saved, 0) << "XS-2 exported again in the copy, its invoice issued from the original";
    EXPECT_FALSE(Called(copy, "Vq_UpdateFlag 2"));
  }
}

// The opening voids a staged invoice of XS-1 and XS-2 because XS-1 was
// deleted, gives XS-2's claim back and writes the journal without the
// entry. That write fails (a full disk; a kill at that moment, or a power
// cut losing the journal's unsynced removal, leaves the same): the entry
// stays as it was. Had its temporary gone already, the next opening would
// find none under this journal's id, take it for an invoice placed and
// mark XS-2, whose invoice was never placed. The temporary goes only once
// the journal no longer names it. The export simulation found it: seed
// 7300002853 (a kill at the journal's sync).
TEST_F(DzJournalAttack, AnInvoiceVoidedForADeletedBillIsNotMarkedWhenTheJournalWriteFailed) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/out"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  TDzJournalEntry e = StagedUnderLock(journal, Base + "/out/XS-1.xml", "<Kp>1,2</Kp>");
  TDzAttackHost host;
  e.Bills = "XS-1,XS-2", e.Database = host.Database, e.Written = true;
  e.Numbers = {{1, "XS-1"}, {2, "XS-2"}}, e.Marks = {{false, 1, 0}, {false, 2, 0}};
  // Another database's entry keeps the journal from being removed: it is
  // written again.
  TDzJournalEntry other;
  other.File = Base + "/out/XS-7.xml", other.Bills = "XS-7", other.Written = true;
  other.Database = "另一个账套", other.Numbers = {{7, "XS-7"}}, other.Marks = {{false, 7, 0}};
  journal.Save({e, other});
  host.DeletedBill = 1;
  host.Gone = {1};
  {
    TFileFaults full({{TFileStep::Create, ENOSPC, "kpjournal", 0, 0}});
    TFakeUI ui;
    DzFinishJournal(journal, host, ui, String());
  }
  ASSERT_EQ(journal.Load().size(), 2u) << "the journal write went through";
  // Taken away under a name of its own, where no placing finds it.
  EXPECT_TRUE(FileExists(e.Temp) || FileExists(DurableTakenAwayName(e.Temp)))
      << "the temporary went while the journal still named it";

  TFakeUI ui;
  DzFinishJournal(journal, host, ui, String());
  String said;
  for (const String& b : ui.Boxes) said += b + "\n";
  EXPECT_FALSE(FileExists(e.File));
  EXPECT_FALSE(FileExists(e.Temp) || FileExists(DurableTakenAwayName(e.Temp)))
      << "the voided invoice's temporary outlived its entry";
  EXPECT_FALSE(Called(host, "Vq_UpdateFlag 2")) << "XS-2 marked, its invoice voided: " << GBKToUTF8(said);
}

// The opening voids a staged invoice of XS-1 and XS-2 because XS-1 was
// deleted. A copy of the plug-in folder shares the claim and may be placing
// that temporary at the same moment: a file under the invoice's name (its
// claim on the name before its rename) or under the temporary's placing
// name (its link) says so. Giving XS-2 back then lets it be exported again
// while that invoice is placed. The claim stays and so does the entry.
TEST_F(DzJournalAttack, AVoidingThatMeetsAPlacingUnderWayKeepsTheClaim) {
  struct TCase {
    const char* Name;
    bool UnderPlacingName;  // else under the invoice's name
  };
  for (const TCase& c : {TCase{"a link under the placing name", true}, TCase{"a claim on the invoice's name", false}}) {
    SCOPED_TRACE(c.Name);
    const String plug = Base + "/plug-" + IntToStr(c.UnderPlacingName);
    ASSERT_TRUE(ForceDirectories(plug) && ForceDirectories(Base + "/out"));
    const TDzJournal journal(plug + "/kpjournal");
    TDzJournalEntry e = StagedUnderLock(journal, Base + "/out/XS-1.xml", "<Kp>1,2</Kp>");
    TDzAttackHost host;
    e.Bills = "XS-1,XS-2", e.Database = host.Database, e.Written = true;
    e.Numbers = {{1, "XS-1"}, {2, "XS-2"}}, e.Marks = {{false, 1, 0}, {false, 2, 0}};
    journal.Save({e});
    host.DeletedBill = 1;
    host.Gone = {1};
    const String other = c.UnderPlacingName ? DurablePlacingName(e.Temp) : e.File;
    ASSERT_TRUE(WriteNewFileText(other, "<Kp>1,2</Kp>"));
    TFakeUI ui;
    DzFinishJournal(journal, host, ui, String());
    String said;
    for (const String& b : ui.Boxes) said += b + "\n";
    EXPECT_TRUE(host.Released.empty()) << "XS-2 given back while its invoice may be placed: " << GBKToUTF8(said);
    EXPECT_FALSE(Called(host, "Vq_UpdateFlag 2")) << GBKToUTF8(said);
    EXPECT_EQ(journal.Load().size(), 1u) << GBKToUTF8(said);
    EXPECT_NE(said.find("不会再次导出"), String::npos) << GBKToUTF8(said);
    EXPECT_TRUE(DeleteFile(other));
    for (const String& f : ListFiles(ExtractFilePath(e.Temp), "*")) DeleteFile(ExtractFilePath(e.Temp) + f);
  }
}

// A plug-in folder copied while an export's invoice was staged: both
// journals name the temporary, which carries the original's id. The copy
// opens first, finds XS-1 deleted and voids the invoice, removing the
// temporary. The original then finds its own temporary gone, which only
// its own placing or sweep does, takes the invoice for placed and marks
// XS-2: a bill marked with no invoice. The export simulation found it
// (seed 11003557). A journal voids only a temporary of its own; the
// original voids its own when it opens.
TEST_F(DzJournalAttack, AnInvoiceVoidedInACopiedPluginFolderIsNotMarkedByTheOriginal) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug0") && ForceDirectories(Base + "/plug1") &&
              ForceDirectories(Base + "/out"));
  const TDzJournal original(Base + "/plug0/kpjournal"), copy(Base + "/plug1/kpjournal");
  TDzJournalEntry e = StagedUnderLock(original, Base + "/out/XS-1.xml", "<Kp>1,2</Kp>");
  TDzAttackHost host;
  e.Bills = "XS-1,XS-2", e.Database = host.Database, e.Written = true;
  e.Numbers = {{1, "XS-1"}, {2, "XS-2"}}, e.Marks = {{false, 1, 0}, {false, 2, 0}};
  original.Save({e});
  for (const String& name : {String("/kpjournal"), String("/kpjournal.lock")})
    ASSERT_TRUE(WriteNewFileText(Base + "/plug1" + name, ReadFileText(Base + "/plug0" + name)));
  host.DeletedBill = 1;
  host.Gone = {1};

  TFakeUI ui;
  DzFinishJournal(copy, host, ui, String());
  EXPECT_TRUE(FileExists(e.Temp)) << "the copy removed the original's temporary";
  DzFinishJournal(original, host, ui, String());
  String said;
  for (const String& b : ui.Boxes) said += b + "\n";
  EXPECT_FALSE(Called(host, "Vq_UpdateFlag 2")) << "XS-2 marked, its invoice voided: " << GBKToUTF8(said);
  EXPECT_FALSE(FileExists(e.File));
  EXPECT_FALSE(FileExists(e.Temp)) << "the voided invoice's temporary outlived its entry";
}

// A plug-in folder this user may not write (installed by an administrator)
// and no lock file in it yet: the lock file cannot be made. The read-only
// take of a lock file another user left finds none, tries again, and the
// refusal says another export holds the journal ("正在被另一次导出使用"),
// after the whole wait: the user waits for an export that does not exist.
// The refusal names what stands in the way: the folder cannot be written.
TEST_F(DzJournalAttack, ALockFileThatCannotBeMadeIsNotTakenForOneAnotherExportHolds) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to act as a second user";
  ASSERT_TRUE(ForceDirectories(Base + "/plug"));
  ASSERT_EQ(chmod(Base.c_str(), 0755), 0);
  ASSERT_EQ(chmod((Base + "/plug").c_str(), 0555), 0);
  const TDzJournal journal(Base + "/plug/kpjournal");
  // The second user: 0 took the lock, 1 refused as held by another
  // export, 2 refused for what the folder allows, 3 could not switch.
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    DzJournalLockPause = [](unsigned) {};
    TDzJournalLock lock;
    String why;
    if (lock.Take(journal, why)) _exit(0);
    _exit(why.find("正在被另一次导出使用") != String::npos ? 1 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "could not act as a second user";
  EXPECT_EQ(WEXITSTATUS(status), 2) << "told another export holds a lock that no one holds or can make";
}

// The year's database archived under another name (host.db moved to
// host-2025.db) and a new one made under the old name, while an invoice of
// XS-1 and XS-2 waited for its marks. The new database, in daily use, opens
// first: the entry names it, none of its bills is there, so its marks "can
// never be made" and the entry is set aside. The archived database, the
// one that issued the invoice, then holds XS-1 and XS-2 unmarked with
// nothing refusing them: they are exported a second time. A database that
// holds none of an entry's bills does not end the entry for the one that
// does: the archived database still marks them (when asked, "是": it is
// that database, moved) or at least refuses them.
TEST_F(DzJournalAttack, ADatabaseMadeUnderAMovedOnesNameDoesNotEndItsEntries) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  ASSERT_TRUE(WriteNewFileText(Base + "/db/host-2025.db", "archived"));
  const TDzJournalEntry e = NewDatabaseUnderItsNameOpensFirst(journal);

  TFakeHost archived;
  archived.Database = Base + "/db/host-2025.db";
  TFakeUI ui;
  ui.Answers = {true, true};  // it is the database that issued them, moved
  DzFinishJournal(journal, archived, ui, String());
  if (Called(archived, "Vq_UpdateFlag 1") && Called(archived, "Vq_UpdateFlag 2")) return;
  TFakeUI exportUi;
  const TDzExportResult r = ExportTwoBills(archived, exportUi, journal);
  EXPECT_EQ(r.Saved, 0) << "XS-1 and XS-2, issued from the archived database, exported there again";
}

// The take of a lock file another user left never takes a lock someone
// holds, whichever side holds it: user A holds the lock file A made
// (0644); user B, who may not write it, is refused as busy. Once B has
// replaced the file with one of its own and holds it, A, who may not
// write B's file either, is refused as busy too; once B lets go, A takes
// it. Each side's answer comes through a pipe, so the order is fixed.
TEST_F(DzJournalAttack, ALockFileTakenFromAnotherUserIsNeverTakenWhileHeld) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to act as a second user";
  ASSERT_TRUE(ForceDirectories(Base + "/plug"));
  ASSERT_EQ(chmod(Base.c_str(), 0755), 0);
  ASSERT_EQ(chmod((Base + "/plug").c_str(), 0777), 0);
  const TDzJournal journal(Base + "/plug/kpjournal");
  DzJournalLockPause = [](unsigned) {};
  const mode_t mask = umask(022);
  // User B in a child: 'b' busy, 't' took it (and holds it until told),
  // 'r' refused otherwise, 'x' could not switch.
  auto asB = [&](int report, int release) {
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      (void)!write(report, "x", 1);
      _exit(0);
    }
    TDzJournalLock lock;
    String why;
    const bool took = lock.Take(journal, why);
    (void)!write(report, took ? "t" : why.find("正在被另一次导出使用") != String::npos ? "b" : "r", 1);
    char c;
    if (took) (void)!read(release, &c, 1);
    _exit(0);
  };
  auto runB = [&](bool hold, char& answer, int& release, pid_t& pid) {
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    pid = fork();
    if (pid == 0) {
      close(up[0]);
      close(down[1]);
      asB(up[1], down[0]);
    }
    close(up[1]);
    close(down[0]);
    ASSERT_EQ(read(up[0], &answer, 1), 1);
    close(up[0]);
    release = down[1];
    if (!hold) close(release);
  };
  char answer = 0;
  int release = -1;
  pid_t b = 0;
  {
    TDzJournalLock lock;
    String why;
    ASSERT_TRUE(lock.Take(journal, why)) << GBKToUTF8(why);
    runB(false, answer, release, b);
    ASSERT_EQ(waitpid(b, nullptr, 0), b);
    ASSERT_NE(answer, 'x') << "could not act as a second user";
    EXPECT_EQ(answer, 'b') << "user B took a lock user A holds";
  }
  umask(mask);
  runB(true, answer, release, b);
  EXPECT_EQ(answer, 't') << "user B was refused a lock no one holds";
  {
    // A as another user still: root may write anything, so A acts as a
    // third user who may not write B's file.
    const pid_t a = fork();
    if (a == 0) {
      if (setgid(65533) != 0 || setuid(65533) != 0) _exit(3);
      TDzJournalLock lock;
      String why;
      _exit(lock.Take(journal, why) ? 0 : why.find("正在被另一次导出使用") != String::npos ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(a, &status, 0), a);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a third user took the lock user B holds";
  }
  close(release);
  ASSERT_EQ(waitpid(b, nullptr, 0), b);
  TDzJournalLock lock;
  String why;
  EXPECT_TRUE(lock.Take(journal, why)) << GBKToUTF8(why);
  DzJournalLockPause = nullptr;
}

// The plug-in folder is backed up file by file (a nightly copy of the
// settings and the journal) while an export's invoice of XS-1 and XS-2 is
// staged. XS-1 is deleted; the next opening voids the invoice, removes its
// temporary, gives XS-2's claim back and drops the entry. The folder's
// files are then restored from the backup into the folder itself (a bad
// disk, settings lost): same folder, same inode and birth time, so the
// restored lock keeps the journal's id. The restored entry names a
// temporary of this journal's own id that is gone, the claim gets XS-2
// again, and the opening takes the invoice for placed and marks XS-2: a
// bill marked exported whose invoice was voided, never issued, and never
// offered again. A temporary gone while a bill of its entry is gone too
// cannot be told from one voided for that bill: XS-2 must not be marked
// unless something shows its invoice was placed (the claim given back, or
// the file under its name); at most the entry is set aside with a box
// telling the user to check.
TEST_F(DzJournalAttack, DISABLED_AJournalRestoredFromABackupDoesNotMarkAVoidedInvoicesBills) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/out"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  TDzJournalEntry e = StagedUnderLock(journal, Base + "/out/XS-1.xml", "<Kp>1,2</Kp>");
  TDzAttackHost host;
  e.Bills = "XS-1,XS-2", e.Database = host.Database, e.Written = true;
  e.Numbers = {{1, "XS-1"}, {2, "XS-2"}}, e.Marks = {{false, 1, 0}, {false, 2, 0}};
  journal.Save({e});
  const String backupJournal = ReadFileText(journal.FileName());
  const String backupLock = ReadFileText(journal.FileName() + ".lock");
  host.DeletedBill = 1;
  host.Gone = {1};
  {
    TFakeUI ui;
    DzFinishJournal(journal, host, ui, String());
  }
  ASSERT_FALSE(FileExists(e.Temp)) << "the opening did not void the invoice";
  ASSERT_TRUE(journal.Load().empty());
  ASSERT_FALSE(Called(host, "Vq_UpdateFlag 2"));

  for (const String& name : {journal.FileName(), journal.FileName() + ".lock"}) {
    if (FileExists(name)) {
      ASSERT_TRUE(DeleteFile(name));
    }
    ASSERT_TRUE(WriteNewFileText(name, name == journal.FileName() ? backupJournal : backupLock));
  }
  TFakeUI ui;
  DzFinishJournal(journal, host, ui, String());
  String said;
  for (const String& b : ui.Boxes) said += b + "\n";
  EXPECT_FALSE(FileExists(e.File));
  EXPECT_FALSE(Called(host, "Vq_UpdateFlag 2")) << "XS-2 marked, its invoice voided: " << GBKToUTF8(said);
}

// As above, but the backup is restored into the folder made anew (the old
// one removed first, as a restore program or a reinstall does). The file
// system may hand the new folder the inode number the removed one had
// (ext4 often does at once; made certain here by naming the new inode in
// the restored lock), and the device number is the same: the restored lock
// must still be taken for another folder's, or the restored entry's gone
// temporary counts as placed and XS-2 is marked with its invoice voided.
// The birth time tells; where the file system keeps none and the inode
// number came back, nothing the lock names can. lineOfBefore: the backup's
// lock names no birth time (written by a version that named none).
static void ExpectAFolderMadeAnewGetsAJournalIdOfItsOwn(const String& base, bool lineOfBefore) {
  ASSERT_TRUE(ForceDirectories(base + "/plug") && ForceDirectories(base + "/out"));
  const TDzJournal journal(base + "/plug/kpjournal");
  TDzJournalEntry e = StagedUnderLock(journal, base + "/out/XS-1.xml", "<Kp>1,2</Kp>");
  TDzAttackHost host;
  e.Bills = "XS-1,XS-2", e.Database = host.Database, e.Written = true;
  e.Numbers = {{1, "XS-1"}, {2, "XS-2"}}, e.Marks = {{false, 1, 0}, {false, 2, 0}};
  journal.Save({e});
  const String backupJournal = ReadFileText(journal.FileName());
  String backupLock = ReadFileText(journal.FileName() + ".lock");
  const String id = backupLock.substr(backupLock.find(' ') + 1, 16);
  host.DeletedBill = 1;
  host.Gone = {1};
  {
    TFakeUI ui;
    DzFinishJournal(journal, host, ui, String());
  }
  ASSERT_FALSE(FileExists(e.Temp)) << "the opening did not void the invoice";

  const std::string folder = OsFileName(base + "/plug");
  ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  struct statx st;
  ASSERT_EQ(statx(AT_FDCWD, folder.c_str(), 0, STATX_INO | STATX_BTIME, &st), 0);
  if (!(st.stx_mask & STATX_BTIME) || st.stx_btime.tv_sec == 0)
    GTEST_SKIP() << "the file system keeps no birth time: a folder made anew on the old one's inode cannot be told";
  // "KpLock <id> <device>:<inode> <birth>": the inode number comes back.
  const size_t nl = backupLock.find('\n');
  const size_t from = backupLock.find(' ', backupLock.find(' ') + 1) + 1, to = backupLock.find(' ', from);
  ASSERT_LT(to, nl) << GBKToUTF8(backupLock);
  backupLock = backupLock.substr(0, from) + IntToStr(Int64(makedev(st.stx_dev_major, st.stx_dev_minor))) + ":" +
               IntToStr(Int64(st.stx_ino)) + backupLock.substr(lineOfBefore ? nl : to);
  ASSERT_TRUE(WriteNewFileText(journal.FileName(), backupJournal));
  ASSERT_TRUE(WriteNewFileText(journal.FileName() + ".lock", backupLock));

  TFakeUI ui;
  DzFinishJournal(journal, host, ui, String());
  String said;
  for (const String& b : ui.Boxes) said += b + "\n";
  EXPECT_FALSE(std::count(host.Calls.begin(), host.Calls.end(), String("Vq_UpdateFlag 2")) > 0) << "XS-2 marked, its invoice voided: " << GBKToUTF8(said);
  TDzJournalLock lock;
  String why;
  ASSERT_TRUE(lock.Take(journal, why)) << GBKToUTF8(why);
  EXPECT_NE(lock.Id(), id) << "the folder made anew kept the removed one's journal id";
}

TEST_F(DzJournalAttack, APluginFolderMadeAnewUnderItsNameGetsAJournalIdOfItsOwn) {
  ExpectAFolderMadeAnewGetsAJournalIdOfItsOwn(Base, false);
}

// The same with a backup taken before the lock named the folder's birth
// time: its line ("<device>:<inode>") matches the folder made anew on the
// old inode, and the lock keeps the id as for the same folder named anew
// (the upgrade), so XS-2 is marked with its invoice voided. On a file
// system that keeps birth times a line of before cannot tell the folder
// from one made anew on its inode; the safe reading is another folder's (a
// new id: a placed invoice then waits in a box for the user, never a bill
// marked without its invoice). Reading it so changes the "a lock file of
// before, the same mount" case of APluginFolderMountedAgainKeepsItsJournalsId;
// a sound ending of the restored entry (as in
// AJournalRestoredFromABackupDoesNotMarkAVoidedInvoicesBills) mends the mark
// here whatever the id.
TEST_F(DzJournalAttack, DISABLED_APluginFolderMadeAnewFromABackupOfBeforeGetsAJournalIdOfItsOwn) {
  ExpectAFolderMadeAnewGetsAJournalIdOfItsOwn(Base, true);
}

// As ADatabaseMadeUnderAMovedOnesNameDoesNotEndItsEntries: the new year's
// database, made under the archived one's name, opens first and holds none
// of the entry's bills; the entry is set aside and kept as done so that the
// archived database refuses them. The new database then turns out a
// mistake and the archive is put back under its old name (the new one
// removed, or renamed away): the database under the entry's name is again
// the one that issued the invoice and holds XS-1 and XS-2 unmarked. A done
// entry refuses its bills only in databases other than its own, so they
// are exported there a second time. The bills of an invoice whose
// database is back under its name are marked there, or at least refused.
// The new database itself, still under the name, marks nothing even once
// it holds bills of those numbers (the new year numbers from 1 again).
TEST_F(DzJournalAttack, AnArchivedDatabasePutBackUnderItsNameDoesNotExportItsBillsAgain) {
  struct TCase {
    const char* Name;
    int PutBack;  // 0 the new one stays, 1 renamed away and the archive renamed back, 2 removed and the
                  // archive copied
  };
  const TCase cases[] = {
      {"the archive renamed back", 1},
      {"the new one removed, the archive copied back", 2},
      {"the new database stays under the name", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db"));
    ASSERT_TRUE(WriteNewFileText(Base + "/db/host-2025.db", "archived"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    const TDzJournalEntry e = NewDatabaseUnderItsNameOpensFirst(journal);
    if (c.PutBack == 1) {
      ASSERT_TRUE(RenameFile(e.Database, Base + "/db/host-new.db"));
      ASSERT_TRUE(RenameFile(Base + "/db/host-2025.db", e.Database));
    } else if (c.PutBack == 2) {
      ASSERT_TRUE(WriteNewFileText(Base + "/db/restored.db", ReadFileText(Base + "/db/host-2025.db")));
      ASSERT_TRUE(DeleteFile(e.Database));
      ASSERT_TRUE(RenameFile(Base + "/db/restored.db", e.Database));
    }

    TFakeHost underName;
    underName.Database = e.Database;
    TFakeUI ui;
    ui.Answers = {true, true};
    DzFinishJournal(journal, underName, ui, String());
    if (c.PutBack == 0) {
      EXPECT_TRUE(underName.Calls.empty()) << "the new database marked bills of the archive's invoice";
      continue;
    }
    if (Called(underName, "Vq_UpdateFlag 1") && Called(underName, "Vq_UpdateFlag 2")) continue;
    TFakeUI exportUi;
    const TDzExportResult r = ExportTwoBills(underName, exportUi, journal);
    EXPECT_EQ(r.Saved, 0) << "XS-1 and XS-2, issued from this database, exported again";
  }
}

// The entry set aside where a new database stood under its database's name
// recorded that file; a later file under the name holding every bill under
// its number is taken for the archive put back and the entry is finished
// there. The new database itself, once it has bills of those numbers and
// ids of its own (a database of a new year numbers its bills again from 1),
// and rewritten under its name (restored from its own backup, saved by a
// tool that writes a new file and renames it over), is another file under
// the name holding every bill: its XS-1 and XS-2, never invoiced, are
// marked as exported with the archive's invoice and never offered. Numbers
// and ids cannot tell the archive from the new database's own file: sound
// is to finish the entry only in a file known to be the archive (or after
// the user says so), and to leave the new database's bills unmarked.
// The new database left in place, or a copy of it still holding none of
// the bills, is left alone today.
TEST_F(DzJournalAttack, DISABLED_TheNewDatabaseRewrittenUnderItsNameIsNotTakenForTheArchivePutBack) {
  struct TCase {
    const char* Name;
    bool Rewritten;  // a new file of the new database's under the name
    bool HoldsThem;  // the new database has bills XS-1 and XS-2 (ids 1, 2) of its own
  };
  const TCase cases[] = {
      {"rewritten, holding bills of those numbers and ids", true, true},
      {"the same file, holding bills of those numbers and ids", false, true},
      {"rewritten, holding none of them", true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    const TDzJournalEntry e = NewDatabaseUnderItsNameOpensFirst(journal);
    if (c.Rewritten) {
      ASSERT_TRUE(WriteNewFileText(Base + "/db/host.db.new", ReadFileText(e.Database)));
      ASSERT_TRUE(DeleteFile(e.Database));
      ASSERT_TRUE(RenameFile(Base + "/db/host.db.new", e.Database));
    }
    TFakeHost newYear;
    newYear.Database = e.Database;
    if (!c.HoldsThem) newYear.Gone = {1, 2};
    TFakeUI ui;
    DzFinishJournal(journal, newYear, ui, String());
    String said;
    for (const String& b : ui.Boxes) said += b + "\n";
    EXPECT_FALSE(Called(newYear, "Vq_UpdateFlag 1") || Called(newYear, "Vq_UpdateFlag 2"))
        << "the new database's own bills marked with the archive's invoice: " << GBKToUTF8(said);
  }
}

// On a folder with no exclusive rename (a network share) an invoice is
// placed by a hard link under its name and an unlink of its temporary. A
// kill between the two leaves both names on one file until the next
// opening; the invoicing client, watching the folder, takes the file
// meanwhile (reads it, issues the invoice, removes it). The opening finds
// the temporary and no file under the name, just as after a kill before
// the link: it places the invoice again, and the client issues XS-1 and
// XS-2 a second time; with XS-1 deleted since, it voids the invoice and
// gives XS-2 back to be exported again. An invoice that may have been
// under its name already is neither placed again nor voided: at most the
// entry is set aside with a box telling the user to check the client. A
// kill before the placing began still places the invoice, and one between
// the link and the unlink whose file is still there takes it as placed.
// The first opening's placing is the one killed (the folder answers the
// exclusive rename with EINVAL).
TEST_F(DzJournalAttack, AnInvoiceLinkedUnderItsNameAndTakenBeforeTheOpeningIsNotPlacedAgain) {
  struct TCase {
    const char* Name;
    TFileStep KillAt;  // in the placing
    bool Taken;        // the client takes the file before the next opening
    bool Deleted;      // XS-1 deleted before the next opening
    bool Placed;       // the invoice ends placed once and marked; else set aside
  };
  const TCase cases[] = {
      {"between the link and the unlink, the file taken", TFileStep::Remove, true, false, false},
      {"between the link and the unlink, the file taken, XS-1 deleted since", TFileStep::Remove, true, true,
       false},
      {"between the link and the unlink, the file still there", TFileStep::Remove, false, false, true},
      // Renamed for its link and not linked: cannot be told from linked
      // and taken.
      {"at the link", TFileStep::Link, false, false, false},
      {"before the placing began", TFileStep::Rename, false, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/out"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    TDzJournalEntry e = StagedUnderLock(journal, Base + "/out/XS-1.xml", "<Kp>1,2</Kp>");
    TDzAttackHost host;
    e.Bills = "XS-1,XS-2", e.Database = host.Database, e.Written = true;
    e.Numbers = {{1, "XS-1"}, {2, "XS-2"}}, e.Marks = {{false, 1, 0}, {false, 2, 0}};
    journal.Save({e});
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::vector<TFileFault> faults;
      if (c.KillAt != TFileStep::Rename) faults.push_back({TFileStep::Rename, EINVAL, "XS-1", 0, 0});
      faults.push_back({c.KillAt, -SIGKILL, "XS-1"});
      TFileFaults injected(faults);
      TDzAttackHost first;
      TFakeUI ui;
      DzFinishJournal(journal, first, ui, String());
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the placing was not killed";
    if (c.Taken) {
      ASSERT_TRUE(DeleteFile(e.File)) << "the invoice was not under its name";
    }
    if (c.Deleted) {
      host.DeletedBill = 1;
      host.Gone = {1};
    }

    TFakeUI ui;
    DzFinishJournal(journal, host, ui, String());
    String said;
    for (const String& b : ui.Boxes) said += b + "\n";
    EXPECT_TRUE(ListFiles(Base + "/out", ".kelo-*").empty()) << "a temporary left";
    const bool givenBack = std::find(host.Released.begin(), host.Released.end(), "B 2") != host.Released.end();
    EXPECT_FALSE(givenBack) << "XS-2 given back, its invoice issued: " << GBKToUTF8(said);
    EXPECT_TRUE(said.find("可以重新导出") == String::npos) << GBKToUTF8(said);
    if (c.Placed) {
      ASSERT_TRUE(FileExists(e.File)) << GBKToUTF8(said);
      EXPECT_EQ(ReadFileText(e.File), "<Kp>1,2</Kp>");
      EXPECT_EQ(Entries(Base + "/out").size(), 1u);
      EXPECT_TRUE(Called(host, "Vq_UpdateFlag 1") && Called(host, "Vq_UpdateFlag 2")) << GBKToUTF8(said);
      continue;
    }
    for (const String& name : Entries(Base + "/out"))
      EXPECT_TRUE(name.rfind("XS-1", 0) != 0) << GBKToUTF8(name) << ": the taken invoice placed again";
    EXPECT_TRUE(host.Calls.empty()) << "marked, its invoice maybe never placed: " << GBKToUTF8(said);
    EXPECT_NE(said.find("请在开票软件中核对"), String::npos) << GBKToUTF8(said);
    EXPECT_TRUE(journal.Load().empty());
  }
}

// The reverse of ACopyMissingABillKeepsRefusingTheOthersOnceTheOriginalFinishes:
// the copy, made while the invoice of XS-1 and XS-2 waited for its marks,
// holds both bills; the original lost XS-1 since (deleted) and was moved
// away. The copy opens first and is told, truthfully, "否"; the original
// then takes the entry ("是"), marks XS-2 and sets the entry aside for
// XS-1, which can never be marked. The copy still holds both bills
// unmarked, both in the issued invoice: it refuses both.
TEST_F(DzJournalAttack, ACopyHoldingEveryBillKeepsRefusingThemOnceTheMovedOriginalSetsTheEntryAside) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  TDzJournalEntry e;
  e.File = Base + "/XS-1.xml", e.Bills = "XS-1,XS-2", e.Written = true;
  e.Database = Base + "/db/host.db", e.Numbers = {{1, "XS-1"}, {2, "XS-2"}}, e.Marks = {{false, 1, 0}, {false, 2, 0}};
  ASSERT_TRUE(WriteNewFileText(e.File, "<Kp>1,2</Kp>"));
  journal.Save({e});
  ASSERT_TRUE(WriteNewFileText(Base + "/db/copy.db", "copy"));
  ASSERT_TRUE(WriteNewFileText(Base + "/db/moved.db", "original"));

  TFakeHost copy;
  copy.Database = Base + "/db/copy.db";
  TFakeUI copyUi;  // "否": it is a copy
  DzFinishJournal(journal, copy, copyUi, String());
  ASSERT_TRUE(copy.Calls.empty());

  TFakeHost original;
  original.Database = Base + "/db/moved.db";
  original.Gone = {1};
  TFakeUI ui;
  ui.Answers = {true, true};
  DzFinishJournal(journal, original, ui, String());
  ASSERT_TRUE(Called(original, "Vq_UpdateFlag 2")) << "the original did not take its entry";

  TFakeUI exportUi;
  const TDzExportResult r = ExportTwoBills(copy, exportUi, journal);
  EXPECT_EQ(r.Saved, 0) << "bills of the issued invoice exported again in the copy";
  EXPECT_TRUE(copy.Calls.empty() || (!Called(copy, "Vq_UpdateFlag 1") && !Called(copy, "Vq_UpdateFlag 2")));
}

// The database that issued an invoice whose marks failed is moved away (a
// rename: the same file, its inode kept); a copy of it is made under
// another name. The copy opens first and its user, wrongly, takes it for
// the moved database ("是"): XS-1 and XS-2 are marked in the copy and
// the entries end. The answer is wrong, but the export can see it: the
// file that issued the invoice kept its identity through the move (device,
// inode, birth time) and the copy has another. The entry finished in the
// copy is kept as done for the issuing file: when the moved original
// opens, its bills get their marks there (or, at least, stay refused) and
// are not exported a second time. A copy made while the original still
// stood under its name is already refused ("still there").
TEST_F(DzJournalAttack, TheMovedOriginalRefusesItsBillsAfterACopyWasTakenForIt) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  ASSERT_TRUE(WriteNewFileText(Base + "/db/host.db", "original"));
  TFakeHost exporting;
  exporting.Database = Base + "/db/host.db";
  exporting.FailAt = 1;
  TFakeUI exportUi;
  ASSERT_EQ(ExportTwoBills(exporting, exportUi, journal).Files.size(), 2u);
  ASSERT_FALSE(Called(exporting, "Vq_UpdateFlag 1"));
  ASSERT_FALSE(journal.Load().empty()) << "XS-1's failed mark left no entry";
  ASSERT_TRUE(RenameFile(Base + "/db/host.db", Base + "/db/moved.db"));
  ASSERT_TRUE(WriteNewFileText(Base + "/db/copy.db", ReadFileText(Base + "/db/moved.db")));

  TFakeHost copy;
  copy.Database = Base + "/db/copy.db";
  TFakeUI copyUi;
  copyUi.Answers = {true, true};  // wrongly: "the same database, moved"
  DzFinishJournal(journal, copy, copyUi, String());

  TFakeHost original;
  original.Database = Base + "/db/moved.db";
  TFakeUI ui;
  ui.Answers = {true, true};  // truly
  DzFinishJournal(journal, original, ui, String());
  const bool marked = Called(original, "Vq_UpdateFlag 1");
  EXPECT_TRUE(marked) << "the file that issued the invoice did not get XS-1's mark";
  TFakeUI againUi;
  const TDzExportResult r = ExportTwoBills(original, againUi, journal);
  if (marked) return;
  for (const String& f : r.Files)
    EXPECT_EQ(ExtractFileName(f).find("XS-1-"), String::npos)
        << GBKToUTF8(f) << ": XS-1 exported a second time from the database that issued it";
}

// The same with an invoice not placed yet: the export staged it and was
// stopped before its rename. Placed from the copy (under a claim taken in
// the copy, which says nothing of the original's) while the moved original
// exports XS-1 and XS-2 again from another plug-in folder, both invoices
// would be issued. The copy is not the file that issued it: it is not
// asked, places nothing, marks nothing and keeps refusing the bills; the
// moved original, taken for itself, places the invoice and marks them.
TEST_F(DzJournalAttack, ACopyTakenForTheMovedOriginalLeavesItsUnplacedInvoiceToIt) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db") && ForceDirectories(Base + "/out"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  TDzJournalEntry e;
  ASSERT_NO_FATAL_FAILURE(StageFromTheIssuingFile(journal, e));
  ASSERT_TRUE(RenameFile(Base + "/db/host.db", Base + "/db/moved.db"));
  ASSERT_TRUE(WriteNewFileText(Base + "/db/copy.db", ReadFileText(Base + "/db/moved.db")));

  TFakeHost copy;
  copy.Database = Base + "/db/copy.db";
  TFakeUI copyUi;
  copyUi.Answers = {true, true};  // wrongly: "the same database, moved"
  DzFinishJournal(journal, copy, copyUi, String());
  String said;
  for (const String& b : copyUi.Boxes) said += b + "\n";
  EXPECT_FALSE(FileExists(e.File)) << "the copy placed the moved original's invoice: " << GBKToUTF8(said);
  EXPECT_TRUE(copy.Calls.empty()) << GBKToUTF8(said);
  TFakeUI copyExportUi;
  EXPECT_EQ(ExportTwoBills(copy, copyExportUi, journal).Saved, 0) << "the copy exports the bills of the staged invoice";

  TFakeHost original;
  original.Database = Base + "/db/moved.db";
  TFakeUI ui;
  ui.Answers = {true, true};  // truly
  DzFinishJournal(journal, original, ui, String());
  EXPECT_EQ(FileExists(e.File) ? ReadFileText(e.File) : String(), "<Kp>1,2</Kp>");
  EXPECT_TRUE(Called(original, "Vq_UpdateFlag 1") && Called(original, "Vq_UpdateFlag 2"));
}

// The same invoice staged, then the database's file is lost (its disk
// failed, or it was copied to another disk and deleted): the pharmacy
// restores last night's backup, taken after the export, under another
// name. The restored file is the only database left and holds XS-1 and
// XS-2 unmarked, yet it is not the file that issued the invoice, which
// is nowhere to be found. Its user is asked, at every opening while the
// file stays lost, whether that database is lost for good and this one its
// backup: "否" (or a question that cannot be asked) leaves the entry
// waiting, nothing placed, nothing marked, the bills refused; "是" takes
// the entry over here: the invoice is placed and its marks made, once. The
// same when a new database was made under the lost one's name since.
TEST_F(DzJournalAttack, ABackupRestoredForALostDatabaseTakesOverItsStagedInvoiceOnlyOnItsUsersWord) {
  struct TCase {
    const char* Name;
    std::vector<bool> Openings;  // each opening's answer
    bool NewUnderTheName;
  };
  const TCase cases[] = {
      {"是 at once", {true, false}, false},
      {"否, then no answer, then 是", {false, false, true, false}, false},
      {"a new database under the lost one's name, 否, then 是", {false, true}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Afresh({"plug", "db", "out"}));
    const TDzJournal journal(Base + "/plug/kpjournal");
    TDzJournalEntry e;
    ASSERT_NO_FATAL_FAILURE(StageFromTheIssuingFile(journal, e));
    ASSERT_TRUE(WriteNewFileText(Base + "/db/restored.db", ReadFileText(Base + "/db/host.db")));
    ASSERT_TRUE(DeleteFile(Base + "/db/host.db"));
    if (c.NewUnderTheName) {
      ASSERT_TRUE(WriteNewFileText(Base + "/db/host.db", "the new year"));
    }

    TFakeHost restored;
    restored.Database = Base + "/db/restored.db";
    bool takenOver = false;
    for (size_t opening = 0; opening < c.Openings.size(); ++opening) {
      SCOPED_TRACE("opening " + std::to_string(opening + 1));
      TFakeUI ui;
      ui.Answers = {c.Openings[opening]};
      DzFinishJournal(journal, restored, ui, String());
      String said;
      for (const String& b : ui.Boxes) said += b + "\n";
      const size_t questions = size_t(std::count_if(ui.Boxes.begin(), ui.Boxes.end(),
                                                    [](const String& b) { return b.rfind("问:", 0) == 0; }));
      if (takenOver) {
        EXPECT_EQ(questions, 0u) << GBKToUTF8(said);
        EXPECT_EQ(restored.Calls.size(), 2u) << "marked twice: " << GBKToUTF8(said);
        continue;
      }
      ASSERT_EQ(questions, 1u) << GBKToUTF8(said);
      EXPECT_NE(said.find("账套“" + Base + "/db/host.db”中导出的"), String::npos) << GBKToUTF8(said);
      EXPECT_NE(said.find("原来的文件夹“" + Base + "/db”"), String::npos) << GBKToUTF8(said);
      EXPECT_NE(said.find("永久丢失"), String::npos) << GBKToUTF8(said);
      if (!c.Openings[opening]) {
        EXPECT_FALSE(FileExists(e.File)) << "placed without the user's word";
        EXPECT_TRUE(FileExists(e.Temp)) << "the staged invoice was thrown away";
        EXPECT_TRUE(restored.Calls.empty()) << GBKToUTF8(said);
        const std::vector<TDzJournalEntry> kept = journal.Load();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_FALSE(kept[0].Done);
        EXPECT_EQ(kept[0].Temp, e.Temp);
        TFakeUI exportUi;
        EXPECT_EQ(ExportTwoBills(restored, exportUi, journal).Saved, 0) << "the bills of the waiting invoice exported";
        restored.Calls.clear();
        continue;
      }
      takenOver = true;
      EXPECT_EQ(FileExists(e.File) ? ReadFileText(e.File) : String(), "<Kp>1,2</Kp>") << GBKToUTF8(said);
      EXPECT_EQ(restored.Calls, (std::vector<String>{"Vq_UpdateFlag 1", "Vq_UpdateFlag 2"})) << GBKToUTF8(said);
      EXPECT_TRUE(ListFiles(Base + "/out", ".kelo-*").empty()) << "a temporary left";
      // Kept only to know the lost file, should it come back.
      const std::vector<TDzJournalEntry> kept = journal.Load();
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_TRUE(kept[0].Done);
      EXPECT_TRUE(kept[0].Temp.empty());
      EXPECT_EQ(kept[0].DatabaseFile, e.DatabaseFile);
    }
    EXPECT_TRUE(takenOver);
    EXPECT_EQ(Entries(Base + "/out"), std::vector<String>{"XS-1.xml"});
  }
}

// The same invoice staged, then XS-1 and XS-2 deleted (or never in the
// backup: entered after it was taken) and the database's file lost; its
// backup, put back under another name, holds none of the bills. Until now
// it was never asked: only the lost file could end the entry, so the
// entry and its temporary stayed for good and every opening said so.
// Asked now whether the file is lost for good, its user's "是" ends the
// entry here as the lost file would end one whose bills were all deleted:
// an invoice surely not out is voided (nothing placed, nothing marked, the
// temporary gone, the claims given back, the journal empty); one that may
// be out (stopped while under its placing name, or linked under its own)
// is set aside for the user to check the invoicing client, nothing marked
// and no claim given back. "否" leaves the entry waiting, asked at the next
// opening.
TEST_F(DzJournalAttack, ABackupHoldingNoneOfALostDatabasesBillsEndsItsStagedInvoiceOnlyOnItsUsersWord) {
  enum class TOut : uint8_t { No, UnderPlacingName, LinkedUnderItsName };
  struct TCase {
    const char* Name;
    std::vector<bool> Openings;  // each opening's answer
    TOut MaybeOut;
  };
  const TCase cases[] = {
      {"是 at once", {true, true}, TOut::No},
      {"否, then 是", {false, true, true}, TOut::No},
      {"stopped under its placing name, 是", {true, true}, TOut::UnderPlacingName},
      {"linked under its name, 否, then 是", {false, true, true}, TOut::LinkedUnderItsName},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Afresh({"plug", "db", "out"}));
    const TDzJournal journal(Base + "/plug/kpjournal");
    TDzJournalEntry e;
    ASSERT_NO_FATAL_FAILURE(StageFromTheIssuingFile(journal, e));
    ASSERT_TRUE(WriteNewFileText(Base + "/db/restored.db", ReadFileText(Base + "/db/host.db")));
    ASSERT_TRUE(DeleteFile(Base + "/db/host.db"));
    if (c.MaybeOut == TOut::UnderPlacingName) {
      ASSERT_TRUE(RenameFile(e.Temp, DurablePlacingName(e.Temp)));
    }
    if (c.MaybeOut == TOut::LinkedUnderItsName) {
      ASSERT_EQ(link(OsFileName(e.Temp).c_str(), OsFileName(e.File).c_str()), 0);
    }
    const bool fileBefore = FileExists(e.File);

    TDzAttackHost restored;
    restored.Database = Base + "/db/restored.db";
    restored.Gone = {1, 2};
    bool ended = false;
    for (size_t opening = 0; opening < c.Openings.size(); ++opening) {
      SCOPED_TRACE("opening " + std::to_string(opening + 1));
      TFakeUI ui;
      ui.Answers = {c.Openings[opening]};
      DzFinishJournal(journal, restored, ui, String());
      String said;
      for (const String& b : ui.Boxes) said += b + "\n";
      const size_t questions = size_t(std::count_if(ui.Boxes.begin(), ui.Boxes.end(),
                                                    [](const String& b) { return b.rfind("问:", 0) == 0; }));
      EXPECT_TRUE(restored.Calls.empty()) << "marked bills the database does not hold: " << GBKToUTF8(said);
      EXPECT_EQ(FileExists(e.File), fileBefore) << "an invoice of bills the database does not hold placed";
      if (ended) {
        EXPECT_TRUE(ui.Boxes.empty()) << GBKToUTF8(said);
        continue;
      }
      ASSERT_EQ(questions, 1u) << GBKToUTF8(said);
      EXPECT_NE(said.find("账套“" + Base + "/db/host.db”中导出的"), String::npos) << GBKToUTF8(said);
      EXPECT_NE(said.find("永久丢失"), String::npos) << GBKToUTF8(said);
      EXPECT_NE(said.find("现在的账套“" + Base + "/db/restored.db”中没有这些发票的单据"), String::npos)
          << GBKToUTF8(said);
      EXPECT_EQ(said.find("无法得知它们是否已经放出") != String::npos, c.MaybeOut != TOut::No) << GBKToUTF8(said);
      if (!c.Openings[opening]) {
        EXPECT_TRUE(FileExists(c.MaybeOut == TOut::UnderPlacingName ? DurablePlacingName(e.Temp) : e.Temp))
            << "the staged invoice was thrown away on 否";
        EXPECT_TRUE(restored.Released.empty());
        const std::vector<TDzJournalEntry> kept = journal.Load();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_FALSE(kept[0].Done);
        EXPECT_EQ(kept[0].Temp, e.Temp);
        EXPECT_EQ(kept[0].Database, e.Database);
        continue;
      }
      ended = true;
      const std::vector<TDzJournalEntry> kept = journal.Load();
      // Besides entries kept for copies, the claims of a voided invoice
      // wait for the lost file, should it come back holding them.
      auto forTheLostFile = [&](const TDzJournalEntry& k) {
        return !k.Done && !k.Written && k.Temp.empty() && k.DatabaseFile == e.DatabaseFile;
      };
      EXPECT_TRUE(std::none_of(kept.begin(), kept.end(),
                               [&](const TDzJournalEntry& k) { return !k.Done && !forTheLostFile(k); }));
      if (c.MaybeOut == TOut::No) {
        EXPECT_NE(said.find("这张发票作废"), String::npos) << GBKToUTF8(said);
        EXPECT_TRUE(ListFiles(Base + "/out", ".kelo-*").empty()) << "a temporary left";
        EXPECT_EQ(restored.Released, (std::vector<String>{"B 1", "B 2"}));
        EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), forTheLostFile));
      } else {
        EXPECT_NE(said.find("开票软件中核对"), String::npos) << GBKToUTF8(said);
        EXPECT_TRUE(restored.Released.empty()) << "claims given back for an invoice that may be out";
        EXPECT_FALSE(ListFiles(Base + "/plug", "kpjournal.bad-*").empty()) << "not set aside: " << GBKToUTF8(said);
      }
    }
    EXPECT_TRUE(ended);
    if (c.MaybeOut == TOut::No) {
      EXPECT_TRUE(Entries(Base + "/out").empty());
    }
  }
}

// The database's file was not lost after all: it lay on a disk away (or
// where the journal does not look) while its backup, restored under
// another name, took its staged invoice over on its user's "是"; then it
// is put back under its name and opened, its user answering "是" to any
// question. Its bills are in an invoice already: it places nothing, no
// second invoice is written, and its bills are marked there too.
TEST_F(DzJournalAttack, TheLostDatabaseComingBackAfterItsBackupTookOverWritesNoSecondInvoice) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db") && ForceDirectories(Base + "/out") &&
              ForceDirectories(Base + "/away"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  TDzJournalEntry e;
  ASSERT_NO_FATAL_FAILURE(StageFromTheIssuingFile(journal, e));
  ASSERT_TRUE(WriteNewFileText(Base + "/db/restored.db", ReadFileText(Base + "/db/host.db")));
  ASSERT_TRUE(RenameFile(Base + "/db/host.db", Base + "/away/host.db"));

  TFakeHost restored;
  restored.Database = Base + "/db/restored.db";
  TFakeUI restoredUi;
  restoredUi.Answers = {true};
  DzFinishJournal(journal, restored, restoredUi, String());
  ASSERT_EQ(FileExists(e.File) ? ReadFileText(e.File) : String(), "<Kp>1,2</Kp>");
  ASSERT_TRUE(Called(restored, "Vq_UpdateFlag 1") && Called(restored, "Vq_UpdateFlag 2"));

  ASSERT_TRUE(RenameFile(Base + "/away/host.db", Base + "/db/host.db"));
  TFakeHost original;
  original.Database = Base + "/db/host.db";
  String said;
  for (int opening = 0; opening < 2; ++opening) {
    TFakeUI ui;
    ui.Answers = {true, true, true};
    DzFinishJournal(journal, original, ui, String());
    for (const String& b : ui.Boxes) said += b + "\n";
  }
  EXPECT_EQ(Entries(Base + "/out"), std::vector<String>{"XS-1.xml"}) << GBKToUTF8(said);
  EXPECT_EQ(ReadFileText(e.File), "<Kp>1,2</Kp>");
  EXPECT_EQ(original.Calls, (std::vector<String>{"Vq_UpdateFlag 1", "Vq_UpdateFlag 2"})) << GBKToUTF8(said);
  EXPECT_TRUE(journal.Load().empty()) << GBKToUTF8(said);
}

// An export of host.db staged the invoice of XS-1 and XS-2 (its entry
// naming the file that issued it) and was stopped before it claimed them.
// The database is moved to moved.db and a copy of it put back under
// host.db to work on; XS-2 is deleted in the copy. The copy opens first:
// the entry names it, but it is not the issuing file and does not hold
// every bill, so the entry waits for the issuer and records the copy as
// the file that "held none" of its bills, though it holds XS-1 unclaimed
// and unmarked. The moved file then takes the entry without a question,
// places the invoice and marks both bills in itself, and nothing is kept
// for the copy: its XS-1 is offered again and its export writes a second
// invoice of it. Sound: a file that holds some of the bills is not taken
// for one that holds none (the issuer is asked as for any other copy, or
// the copy keeps refusing XS-1 as a copy missing a bill does).
TEST_F(DzJournalAttack, ACopyUnderTheMovedIssuersNameMissingABillKeepsRefusingTheOther) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db") && ForceDirectories(Base + "/out"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  TDzJournalEntry e;
  ASSERT_NO_FATAL_FAILURE(StageFromTheIssuingFile(journal, e));
  ASSERT_TRUE(RenameFile(Base + "/db/host.db", Base + "/db/moved.db"));
  ASSERT_TRUE(WriteNewFileText(Base + "/db/host.db", ReadFileText(Base + "/db/moved.db")));

  String said;
  TFakeHost copy;
  copy.Database = Base + "/db/host.db";
  copy.Gone = {2};
  {
    TFakeUI ui;
    DzFinishJournal(journal, copy, ui, String());
    for (const String& b : ui.Boxes) said += b + "\n";
  }
  ASSERT_TRUE(copy.Calls.empty()) << GBKToUTF8(said);

  TFakeHost original;
  original.Database = Base + "/db/moved.db";
  {
    TFakeUI ui;
    ui.Answers = {true, true};  // truly: host.db, moved
    DzFinishJournal(journal, original, ui, String());
    for (const String& b : ui.Boxes) said += b + "\n";
  }
  const bool issued = FileExists(e.File);

  // The copy's user ticks XS-1 and exports it.
  TFakeGrid bills = BillGrid({TBill()}), lines = LineGrid({TLine()});
  TFakeSource source;
  source.RowsGrid = &bills;
  source.LinesGrid = &lines;
  TFakeUI exportUi;
  const TDzExportResult r = ::DzExport(Options(TDzExportMode::WholeBill), source, copy, exportUi, &journal);
  for (const String& b : exportUi.Boxes) said += b + "\n";
  EXPECT_TRUE(issued) << "the moved issuer, answered \"是\", places its invoice: " << GBKToUTF8(said);
  EXPECT_FALSE(issued && r.Saved > 0) << "XS-1 invoiced twice: " << GBKToUTF8(said);
}

namespace {

// The host stand-in's own database (the demo bills of a fresh :memory:
// database) behind the export's host calls, claims and marks by its
// procedures; HeldUnder by the bills' numbers.
class TDzDatabaseHost : public TFakeHost {
 public:
  explicit TDzDatabaseHost(THostDatabase& db) : Db(db) {}
  void UpdateFlag(Integer billid) override {
    Run("Vq_UpdateFlag", {{"@billid", Variant(billid)}});
    Calls.push_back("Vq_UpdateFlag " + IntToStr(billid));
  }
  void UpdateInvoceTag(Integer billid, Integer ord) override {
    Run("Vq_UpdateInvoceTag", {{"@billid", Variant(billid)}, {"@ord", Variant(ord)}});
    Calls.push_back("Vq_UpdateInvoceTag " + IntToStr(billid) + "." + IntToStr(ord));
  }
  std::vector<TDzMark> HeldUnder(const String& billcode, bool lines) override {
    std::vector<TDzMark> held;
    const TDataPacket p =
        lines ? Db.Query("select l.billid, l.ord from BillDetail l join BillIndex b on b.billid = l.billid"
                         " where b.BillCode = ?1",
                         {Variant(billcode)})
              : Db.Query("select billid, 0 from BillIndex where BillCode = ?1", {Variant(billcode)});
    for (const auto& r : p.Records) held.push_back({lines, r.at(0).AsInteger(), r.at(1).AsInteger()});
    return held;
  }
  std::vector<TDzClaim> Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                              const String& by = String()) override {
    String list;
    for (const TDzMark& m : marks)
      list += (list.empty() ? "" : ";") +
              (m.Line ? "L " + IntToStr(m.BillId) + " " + IntToStr(m.Ord) : "B " + IntToStr(m.BillId));
    std::vector<std::pair<const char*, Variant>> args = {
        {"@claim", Variant(claim)}, {"@marks", Variant(list)}, {"@release", Variant(release ? 1 : 0)}};
    if (!by.empty()) args.push_back({"@by", Variant(by)});
    const TDataPacket p = Run("Vq_ClaimExport", args);
    std::vector<TDzClaim> answers;
    for (size_t k = 0; k < p.Records.size() && k < marks.size(); ++k) {
      const auto& r = p.Records[k];
      answers.push_back({marks[k], r.at(3).AsInteger() != 0, r.at(4).AsInteger() != 0, VarToStr(r.at(5)),
                         r.at(6).AsInteger() != 0, r.at(7).AsInteger() != 0});
    }
    return answers;
  }

 private:
  TDataPacket Run(const char* proc, const std::vector<std::pair<const char*, Variant>>& args) {
    TProcCall call;
    for (const auto& [n, v] : args) {
      call.ParamNames.push_back(n);
      call.ParamValues.push_back(v);
    }
    try {
      Db.RunProc(proc, call);
    } catch (const Exception& e) {
      throw EHostCallError(e.Message());
    }
    return call.Result;
  }
  THostDatabase& Db;
};

// Opens journal with the database at file, the user answering "是" to what
// is asked (the boxes go into said); then whether another export could
// claim marks there.
bool OpenThenClaimAgain(const TDzJournal& journal, const String& file, const std::vector<TDzMark>& marks,
                        String& said) {
  THostDatabase db;
  db.Open(GBKToUTF8(file));
  RegisterHostProcs(db);
  TDzDatabaseHost host(db);
  host.Database = file;
  TFakeUI ui;
  ui.Answers = {true, true};
  DzFinishJournal(journal, host, ui, String());
  for (const String& b : ui.Boxes) said += b + "\n";
  const std::vector<TDzClaim> again = host.Claim("another export", marks, false);
  return !again.empty() && again[0].Got;
}

}  // namespace

// An export staged the invoice of two bills in out/, claimed both and was
// stopped before its rename. The plug-in folder is then made anew under its
// name, its files with it (moved to another disk and back, or restored
// with the program): its journal takes an id of its own, and the staged
// temporary, tagged with the old id, reads as another plug-in folder's.
// One of the two bills is deleted. The opening voids the invoice, but
// takes it for a copied folder's that may be placing it: it gives back
// only what stands for this folder alone, which is nothing (the export
// took the claim), and tells the user to open the form in "the other
// plug-in folder, this one's original", which does not exist. The other
// bill, never invoiced, is refused by every export for good. Sound: the
// bill the voided invoice held is exported again (its claim given back),
// or the user is told of a way to free it.
TEST_F(DzJournalAttack, DISABLED_AVoidedInvoiceOfAPluginFolderMadeAnewLeavesItsOtherBillExportable) {
  THostDatabase db;
  db.Open(":memory:");
  RegisterHostProcs(db);
  const TDataPacket bills = db.Query("select billid, BillCode from BillIndex order by billid limit 2");
  ASSERT_EQ(bills.Records.size(), 2u);
  const Integer gone = bills.Records[0].at(0).AsInteger(), kept = bills.Records[1].at(0).AsInteger();
  const String goneDjh = VarToStr(bills.Records[0].at(1)), keptDjh = VarToStr(bills.Records[1].at(1));

  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/out"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  TDzDatabaseHost host(db);
  TDzJournalEntry e = StagedUnderLock(journal, Base + "/out/" + goneDjh + ".xml", "<Kp/>");
  e.Bills = goneDjh + "," + keptDjh, e.Database = host.DatabaseName(), e.Written = true;
  e.Numbers = {{gone, goneDjh}, {kept, keptDjh}}, e.Marks = {{false, gone, 0}, {false, kept, 0}};
  for (const TDzClaim& c : host.Claim(e.Claim, e.Marks, false)) {
    ASSERT_TRUE(c.Got);
  }
  journal.Save({e});

  const String before = DzJournalFolderIdentity(journal);
  ASSERT_TRUE(RenameFile(Base + "/plug", Base + "/plug.old") && ForceDirectories(Base + "/plug"));
  for (const String& name : Entries(Base + "/plug.old"))
    ASSERT_TRUE(WriteNewFileText(Base + "/plug/" + name, ReadFileText(Base + "/plug.old/" + name)));
  ASSERT_NE(DzJournalFolderIdentity(journal), before);

  db.Execute("delete from BillDetail where billid = ?1", {Variant(gone)});
  ASSERT_EQ(db.Execute("delete from BillIndex where billid = ?1", {Variant(gone)}), 1);
  String said;
  for (int opening = 0; opening < 2; ++opening) {
    TFakeUI ui;
    DzFinishJournal(journal, host, ui, String());
    for (const String& b : ui.Boxes) said += b + "\n";
  }
  EXPECT_TRUE(ListFiles(Base + "/out", "*.xml").empty()) << GBKToUTF8(said);

  // The user ticks the other bill and exports it.
  TBill b;
  b.billid = IntToStr(kept), b.Djh = keptDjh;
  TLine l;
  l.billid = IntToStr(kept), l.Djh = keptDjh;
  TFakeGrid rows = BillGrid({b}), lines = LineGrid({l});
  TFakeSource source;
  source.RowsGrid = &rows;
  source.LinesGrid = &lines;
  TFakeUI exportUi;
  const TDzExportResult r = ::DzExport(Options(TDzExportMode::WholeBill), source, host, exportUi, &journal);
  for (const String& box : exportUi.Boxes) said += box + "\n";
  EXPECT_EQ(r.Saved, 1) << keptDjh << ", never invoiced, refused for good: " << GBKToUTF8(said);
}

// An export of host.db staged the invoice of XS-1 and XS-2 and was stopped
// before placing it. The disk of host.db fails; last night's backup, taken
// before XS-2 was made, is put back under host.db's own name. The backup
// is another file than the one that issued the invoice and holds XS-1 but
// not XS-2: it is taken for a copy with a bill deleted, told to open the
// form in the issuing database (which is gone for good) and never asked
// whether that one is lost. XS-1, never invoiced, is refused by every
// export for good; answering "是" to anything changes nothing. Sound: the
// user is asked, as for a backup put back under another name, and on "是"
// the backup takes the invoice over (placed, XS-1 marked); or XS-1 is left
// exportable.
TEST_F(DzJournalAttack, ABackupMissingABillPutBackUnderTheLostDatabasesNameLeavesAWayOut) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db") && ForceDirectories(Base + "/out"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  TDzJournalEntry e;
  ASSERT_NO_FATAL_FAILURE(StageFromTheIssuingFile(journal, e));
  const String backup = ReadFileText(Base + "/db/host.db");
  ASSERT_TRUE(DeleteFile(Base + "/db/host.db"));
  ASSERT_TRUE(WriteNewFileText(Base + "/db/host.db", backup));
  ASSERT_NE(DzDatabaseFileIdentity(Base + "/db/host.db"), e.DatabaseFile);

  TFakeHost restored;
  restored.Database = Base + "/db/host.db";
  restored.Gone = {2};  // made after the backup was taken
  String said;
  for (int opening = 0; opening < 2; ++opening) {
    TFakeUI ui;
    ui.Answers = {true, true, true};
    DzFinishJournal(journal, restored, ui, String());
    for (const String& b : ui.Boxes) said += b + "\n";
  }
  const bool issued = FileExists(e.File) && ReadFileText(e.File) == "<Kp>1,2</Kp>";
  EXPECT_EQ(issued, Called(restored, "Vq_UpdateFlag 1")) << GBKToUTF8(said);
  // Marked, XS-1 is no longer offered by the host's query.
  if (issued) return;

  // The user ticks XS-1 and exports it.
  TFakeGrid bills = BillGrid({TBill()}), lines = LineGrid({TLine()});
  TFakeSource source;
  source.RowsGrid = &bills;
  source.LinesGrid = &lines;
  TFakeUI exportUi;
  const TDzExportResult r = ::DzExport(Options(TDzExportMode::WholeBill), source, restored, exportUi, &journal);
  for (const String& b : exportUi.Boxes) said += b + "\n";
  EXPECT_TRUE(issued || r.Saved == 1) << "XS-1, never invoiced, refused for good: " << GBKToUTF8(said);
  EXPECT_FALSE(issued && r.Saved > 0) << "XS-1 invoiced twice: " << GBKToUTF8(said);
}

namespace {

// The host of an export during which the plug-in folder is copied: once
// the export has claimed its bills (its journal naming its staged
// invoices), or as it gives its claims back (the claim made, its answer
// lost), or right after it gave them back; the copy's opening runs against
// the same database, and its mark of MarkFails fails (or the copy is
// stopped before it).
enum class TDzCopiedWhen : uint8_t { AtTheClaim, AtTheGiveBack, AfterTheGiveBack };
class TDzHostCopiedAtTheClaim : public TDzDatabaseHost {
 public:
  TDzHostCopiedAtTheClaim(THostDatabase& db, const TDzJournal& from, const TDzJournal& to,
                          TDzCopiedWhen when = TDzCopiedWhen::AtTheClaim)
      : TDzDatabaseHost(db), Db(db), From(from), To(to), When(when) {}
  Integer MarkFails = 0;
  bool ClaimAnswerLost = false;  // the export's claim made, its answer lost
  String Said;
  std::vector<TDzClaim> Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                              const String& by = String()) override {
    if (When == TDzCopiedWhen::AtTheGiveBack && release) CopyAndOpen();
    std::vector<TDzClaim> answers = TDzDatabaseHost::Claim(claim, marks, release, by);
    if (When == TDzCopiedWhen::AfterTheGiveBack && release) CopyAndOpen();
    if (!release && !Claimed) {
      Claimed = true;
      if (When == TDzCopiedWhen::AtTheClaim) CopyAndOpen();
      if (ClaimAnswerLost || When != TDzCopiedWhen::AtTheClaim) throw EHostCallError("connection reset");
    }
    return answers;
  }

 private:
  void CopyAndOpen() {
    if (Copied) return;
    Copied = true;
    EXPECT_TRUE(WriteNewFileText(To.FileName(), ReadFileText(From.FileName())));
    TCopyHost copy(Db, MarkFails);
    TFakeUI ui;
    DzFinishJournal(To, copy, ui, String());
    for (const String& b : ui.Boxes) Said += b + "\n";
  }
  class TCopyHost : public TDzDatabaseHost {
   public:
    TCopyHost(THostDatabase& db, Integer fails) : TDzDatabaseHost(db), Fails(fails) {}
    void UpdateFlag(Integer billid) override {
      if (billid == Fails) throw EHostCallError("database is locked");
      TDzDatabaseHost::UpdateFlag(billid);
    }
    Integer Fails;
  };
  THostDatabase& Db;
  const TDzJournal &From, &To;
  TDzCopiedWhen When;
  bool Copied = false, Claimed = false;
};

}  // namespace

// An export of two bills, one invoice each, has staged both invoices,
// entered them in its journal and claimed both bills; the plug-in folder
// is copied right then (its journal with it), and the copy's opening
// places both invoices from the copied entries; its mark of the second
// bill fails (or it is stopped before it). The export then finds its first
// temporary gone from under its placing: it keeps that invoice as one that
// may be out, but gives the second bill's claim back, though the copy
// placed its invoice too, from the same journal. The second bill, free
// and unmarked, is exported again by the user's next export: two invoices
// of it. Sound: a later invoice that a copy may be placing as well keeps
// its claim like the first (or its bill is refused otherwise); each bill
// is in one invoice. The same when the export's claim was made but its
// answer lost: the export gave back every claim, the copy's invoices out.
TEST_F(DzJournalAttack, AnExportWhoseInvoiceACopiedFolderPlacedKeepsTheLaterInvoicesClaims) {
  for (const bool answerLost : {false, true}) {
    SCOPED_TRACE(answerLost ? "the claim's answer lost" : "the claim answered");
    TearDown();
    SetUp();
    ExportWhileAFolderCopyPlaces(answerLost);
  }
}

void DzJournalAttack::ExportWhileAFolderCopyPlaces(bool answerLost, bool atTheGiveBack) {
  THostDatabase db;
  db.Open(":memory:");
  RegisterHostProcs(db);
  const TDataPacket rows = db.Query("select billid, BillCode from BillIndex order by billid limit 2");
  ASSERT_EQ(rows.Records.size(), 2u);
  std::vector<TBill> b(2);
  std::vector<TLine> l(2);
  for (size_t k = 0; k < 2; ++k) {
    b[k].billid = l[k].billid = IntToStr(rows.Records[k].at(0).AsInteger());
    b[k].Djh = l[k].Djh = VarToStr(rows.Records[k].at(1));
    b[k].BRec = l[k].BRec = IntToStr(Integer(k) + 1);
  }
  const Integer second = rows.Records[1].at(0).AsInteger();

  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/plug2"));
  const TDzJournal journal(Base + "/plug/kpjournal"), copied(Base + "/plug2/kpjournal");
  TDzHostCopiedAtTheClaim host(db, journal, copied,
                               atTheGiveBack ? TDzCopiedWhen::AtTheGiveBack : TDzCopiedWhen::AtTheClaim);
  host.MarkFails = second;
  host.ClaimAnswerLost = answerLost;
  const String said = ExportWhole(host, b, l, journal);
  TDzDatabaseHost again(db);
  ExpectTheBillInOneInvoiceAfterExportingItAgain(again, b[1], l[1], journal, host.Said + said);
}


// An export of two bills, one invoice each, has staged both invoices and
// entered them in its journal; its claim reaches the host, but the answer
// is lost. Both temporaries are still there, so the export takes the
// invoices for unplaced and gives every claim back. While it does, a copy
// of the plug-in folder (its journal copied with the entries) opens: it
// asks the same claim, gets it, places both invoices from the temporaries
// the export is about to discard, and its mark of the second bill fails.
// The export's give-back then frees that bill (claimed, not yet marked)
// and drops the entries. The second bill, its invoice out, is free and
// unmarked in the original: the user's next export writes it a second
// time. Sound: a claim the export shares with a folder that may place its
// invoices is not given back while that folder can still place them (the
// temporaries taken away first, as the opening does, or the claim kept);
// each bill is in one invoice.
TEST_F(DzJournalAttack, AnExportWhoseClaimAnswerWasLostGivesNoClaimBackACopiedFolderIsPlacingUnder) {
  ExportWhileAFolderCopyPlaces(true, true);
}

// An export of host.db could not give back its claim on a bill (the host
// failing): its journal keeps an entry that only gives it back, naming the
// file that holds the claim. Then the database is moved, and another file
// stands under its old name when the form opens there: a copy of it (the
// claim copied too), or, the original moved to another disk, a new
// database holding none of the bill. The opening gives the claim back in
// that file and drops the entry (the moved file taken for a copy of
// itself holding every bill, or for lost because the journal looks for it
// only beside its old name). The moved file, which holds the claim, opens
// next: nothing names the claim any more, and its bill, never invoiced,
// is refused by every export for good, with no question asked and nothing
// said. Sound: the entry waits for the file that holds the claim (or is
// kept for it), and the moved file's opening gives its claim back.
TEST_F(DzJournalAttack, AClaimLeftToGiveBackIsGivenBackInTheMovedFileThatHoldsIt) {
  struct TCase {
    const char* Name;
    const char* MovedTo;  // below Base
    bool CopyUnderTheName;
  };
  const TCase cases[] = {
      {"a copy under the old name", "/db/moved.db", true},
      {"moved to another disk, a new database under the old name", "/disk2/host.db", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Afresh({"plug", "db", "disk2"}));
    const TDzJournal journal(Base + "/plug/kpjournal");
    const String path = Base + "/db/host.db", moved = Base + c.MovedTo;
    Integer billid = 0;
    std::vector<TDzMark> marks;
    {
      THostDatabase original;
      original.Open(GBKToUTF8(path));
      RegisterHostProcs(original);
      const TDataPacket bill = original.Query("select billid, BillCode from BillIndex order by billid limit 1");
      ASSERT_EQ(bill.Records.size(), 1u);
      billid = bill.Records[0].at(0).AsInteger();
      marks = {{false, billid, 0}};
      TDzDatabaseHost host(original);
      host.Database = path;
      TDzJournalLock lock;
      String why;
      ASSERT_TRUE(lock.Take(journal, why));
      TDzJournalEntry e;
      e.File = Base + "/out/" + VarToStr(bill.Records[0].at(1)) + ".xml";
      e.Bills = VarToStr(bill.Records[0].at(1)), e.Database = path, e.Written = true;
      e.DatabaseFile = DzDatabaseFileIdentity(path);
      e.Numbers = {{billid, e.Bills}}, e.Marks = marks, e.Claim = lock.NewClaim();
      ASSERT_TRUE(host.Claim(e.Claim, marks, false).at(0).Got);
      journal.Save({DzReleaseEntry(e, marks)});
    }
    ASSERT_TRUE(RenameFile(path, moved));
    if (c.CopyUnderTheName) {
      ASSERT_TRUE(WriteNewFileText(path, ReadFileText(moved)));
    } else {
      THostDatabase made;
      made.Open(GBKToUTF8(path));
      RegisterHostProcs(made);
      made.Execute("delete from BillDetail");
      made.Execute("delete from BillIndex");
    }
    String said;
    auto open = [&](const String& file) { return OpenThenClaimAgain(journal, file, marks, said); };
    open(path);
    const bool dropped = journal.Load().empty();
    EXPECT_TRUE(open(moved)) << (dropped ? "the entry went at the first opening; " : "") << "the bill, never invoiced, stays claimed in the file that holds the claim: "
                             << GBKToUTF8(said);
  }
}

namespace {

// The first bill of the database at path, its invoice staged in out and
// entered in the journal, and claimed by the export (marks: its mark;
// none when something failed).
TDzJournalEntry StagedAndClaimed(const TDzJournal& journal, const String& path, const String& out,
                                 std::vector<TDzMark>& marks) {
  THostDatabase db;
  db.Open(GBKToUTF8(path));
  RegisterHostProcs(db);
  const TDataPacket bill = db.Query("select billid, BillCode from BillIndex order by billid limit 1");
  marks.clear();
  if (bill.Records.size() != 1u) return TDzJournalEntry();
  const Integer billid = bill.Records[0].at(0).AsInteger();
  const String djh = VarToStr(bill.Records[0].at(1));
  TDzJournalEntry e = StagedUnderLock(journal, out + "/" + djh + ".xml", "<Kp/>");
  e.Bills = djh, e.Database = path, e.Written = true;
  e.DatabaseFile = DzDatabaseFileIdentity(path);
  e.Numbers = {{billid, djh}}, e.Marks = {{false, billid, 0}};
  TDzDatabaseHost host(db);
  host.Database = path;
  if (!host.Claim(e.Claim, e.Marks, false).at(0).Got) return TDzJournalEntry();
  journal.Save({e});
  marks = e.Marks;
  return e;
}

}  // namespace

DzJournalAttack::TStagedBill DzJournalAttack::StageTheFirstBill(const std::vector<const char*>& more) {
  TStagedBill s{TDzJournal(Base + "/plug/kpjournal"), Base + "/db/host.db", {}, {}};
  std::vector<const char*> folders{"plug", "db", "out"};
  folders.insert(folders.end(), more.begin(), more.end());
  if (Afresh(folders)) s.E = StagedAndClaimed(s.Journal, s.Path, Base + "/out", s.Marks);
  return s;
}

// An export of host.db staged the invoice of a bill, claimed it and was
// stopped before placing it. host.db's disk goes away; its user restores
// last week's backup as restored.db, which holds none of the bill (made
// after the backup), and answers "是" to the question whether host.db is
// lost for good: the invoice, surely not out, is voided (its temporary
// removed), as the question said. The disk then comes back, repaired, and
// host.db is opened again: nothing of the voided invoice is left, but its
// claim still stands in host.db, kept by an export no journal names any
// more. The bill, never invoiced, is refused by every export for good,
// though the question only said the lost file would not place the
// invoice. Sound: the lost file, should it come back, gives back the
// claims of the invoice voided for it (as it finishes the marks of one
// taken over and placed), and its bill can be exported.
TEST_F(DzJournalAttack, TheLostDatabaseComingBackAfterItsInvoiceWasVoidedCanExportTheBill) {
  auto [journal, path, marks, e] = StageTheFirstBill({"away"});
  ASSERT_EQ(marks.size(), 1u);
  const String restored = Base + "/db/restored.db";
  const Integer billid = marks[0].BillId;
  {
    THostDatabase backup;
    backup.Open(GBKToUTF8(restored));
    RegisterHostProcs(backup);
    backup.Execute("delete from BillDetail where billid = ?1", {Variant(billid)});
    ASSERT_EQ(backup.Execute("delete from BillIndex where billid = ?1", {Variant(billid)}), 1);
  }
  ASSERT_TRUE(RenameFile(path, Base + "/away/host.db"));

  String said;
  auto open = [&](const String& file) { return OpenThenClaimAgain(journal, file, marks, said); };
  open(restored);
  ASSERT_NE(said.find("这张发票作废"), String::npos) << GBKToUTF8(said);
  ASSERT_FALSE(FileExists(e.Temp));
  ASSERT_TRUE(RenameFile(Base + "/away/host.db", path));
  EXPECT_TRUE(open(path)) << "the bill of the voided invoice stays claimed in the file come back: " << GBKToUTF8(said);
  EXPECT_TRUE(ListFiles(Base + "/out", "*.xml").empty());
}

// An export of a bill has staged its invoice and entered it in its
// journal; its claim reaches the host, but the answer is lost. The export
// takes the temporary away and gives the claim back. Right then, before
// the export's journal drops the entry, the plug-in folder is copied (its
// journal with it) and the copy opens: it asks the claim again (free, so
// got) and finds the temporary gone from its own name. Taken away under
// its placing name, it read as one that may have been linked under the
// invoice's name and taken: the entry was set aside with the claim held,
// and the bill, never invoiced anywhere, was refused by every export for
// good. Sound: the bill can be exported again (one invoice of it).
TEST_F(DzJournalAttack, ACopiedFolderOpeningAfterTheGiveBackLeavesTheBillExportable) {
  THostDatabase db;
  db.Open(":memory:");
  RegisterHostProcs(db);
  const TDataPacket rows = db.Query("select billid, BillCode from BillIndex order by billid limit 1");
  ASSERT_EQ(rows.Records.size(), 1u);
  TBill b;
  TLine l;
  b.billid = l.billid = IntToStr(rows.Records[0].at(0).AsInteger());
  b.Djh = l.Djh = VarToStr(rows.Records[0].at(1));

  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/plug2"));
  const TDzJournal journal(Base + "/plug/kpjournal"), copied(Base + "/plug2/kpjournal");
  TDzHostCopiedAtTheClaim host(db, journal, copied, TDzCopiedWhen::AfterTheGiveBack);
  String said = ExportWhole(host, {b}, {l}, journal);
  said += host.Said;
  ASSERT_FALSE(host.Said.empty()) << "the copy did not open: " << GBKToUTF8(said);
  ASSERT_TRUE(ListFiles(Base, "*.xml").empty()) << GBKToUTF8(said);

  TDzDatabaseHost again(db);
  said += ExportWhole(again, {b}, {l}, journal);
  Integer holding = 0;
  for (const String& name : ListFiles(Base, "*.xml"))
    if (ReadFileText(Base + "/" + name).find(b.Djh) != String::npos) ++holding;
  EXPECT_EQ(holding, 1) << b.Djh << ", never invoiced, refused for good: " << GBKToUTF8(said);
}

// An export (or an opening) took its staged, never placed invoice away
// before giving back its claim, and was stopped before its journal dropped
// the entry: with the claim given back already, or still held. The next
// opening finds the temporary neither under its own name nor under its
// placing name. Sound: nothing was ever placed from it, so the invoice is
// voided, its bill freed for the next export, nothing marked, and the
// taken-away temporary goes with the entry.
TEST_F(DzJournalAttack, AnInvoiceTakenAwayBeforeAStopIsVoidedAtTheNextOpening) {
  for (const bool givenBack : {true, false}) {
    SCOPED_TRACE(givenBack ? "the claim given back before the stop" : "the claim still held");
    auto [journal, path, marks, e] = StageTheFirstBill({});
    ASSERT_EQ(marks.size(), 1u);
    String where;
    ASSERT_TRUE(DzTakeStagedAway(e.Temp, e.File, where)) << GBKToUTF8(where);
    if (givenBack) {
      THostDatabase db;
      db.Open(GBKToUTF8(path));
      RegisterHostProcs(db);
      TDzDatabaseHost host(db);
      host.Claim(e.Claim, marks, true);
    }
    String said;
    EXPECT_TRUE(OpenThenClaimAgain(journal, path, marks, said))
        << "the bill, never invoiced, stays refused: " << GBKToUTF8(said);
    EXPECT_TRUE(journal.Load().empty()) << GBKToUTF8(said);
    EXPECT_TRUE(ListFiles(Base + "/out", "*").empty()) << "a temporary or a file left beside the voided invoice";
    EXPECT_EQ(said.find("已补做标记"), String::npos) << GBKToUTF8(said);
  }
}

namespace {

// A host on which, as the copy of the plug-in folder first asks a claim,
// the original's export (its own claim's answer lost) takes its staged
// invoice away and gives the claim back.
class TDzHostGivenBackAtTheAsking : public TDzDatabaseHost {
 public:
  TDzHostGivenBackAtTheAsking(THostDatabase& db, const TDzJournalEntry& e, bool atTheAsking)
      : TDzDatabaseHost(db), E(e), AtTheAsking(atTheAsking) {}
  std::vector<TDzClaim> Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                              const String& by = String()) override {
    if (AtTheAsking && !release && !GivenBack) {
      GivenBack = true;
      String where;
      EXPECT_TRUE(DzTakeStagedAway(E.Temp, E.File, where)) << GBKToUTF8(where);
      TDzDatabaseHost::Claim(E.Claim, E.Marks, true);
    }
    return TDzDatabaseHost::Claim(claim, marks, release, by);
  }

 private:
  const TDzJournalEntry& E;
  bool AtTheAsking, GivenBack = false;
};

}  // namespace

// An export of a bill in the original plug-in folder has staged its
// invoice and entered it in its journal; its claim reaches the host, the
// answer is lost. A copy of the plug-in folder (the journal copied with the
// entry) opens and asks the claim again, without saying it will not place
// the invoice: it saw the temporary under its own name as its asking left
// (the original took it away and gave the claim back just before the
// asking reached the host), or it could not look at the invoices' folder
// at all (a share away for a moment, after the original gave the claim
// back; it opens again once the folder is back). Either way the copy's
// asking takes the claim anew, for no folder alone; the copy then finds
// the temporary taken away (or gone) and voids the invoice, or sets it
// aside, giving back only what stands for its folder alone: nothing. The
// original's export drops its entry and removes its taken-away temporary.
// The bill, never invoiced anywhere, stays claimed by an export no journal
// names: every export refuses it for good, and the copy's box sends the
// user to the original folder, where nothing is left to do. Sound: the
// bill can be claimed by the next export (one invoice of it at most).
TEST_F(DzJournalAttack, ACopiedFolderAskingTheClaimAfterTheOriginalGaveItBackLeavesTheBillExportable) {
  struct TCase {
    const char* Name;
    bool AtTheAsking;  // else: the copy opens with the invoices' folder away
  };
  const TCase cases[] = {
      {"the claim given back as the copy's asking leaves", true},
      {"the copy opening with the invoices' folder away", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto [journal, path, marks, e] = StageTheFirstBill({"plug2"});
    ASSERT_EQ(marks.size(), 1u);
    const TDzJournal copied(Base + "/plug2/kpjournal");
    ASSERT_TRUE(WriteNewFileText(copied.FileName(), ReadFileText(journal.FileName())));
    String said;
    {
      THostDatabase db;
      db.Open(GBKToUTF8(path));
      RegisterHostProcs(db);
      if (!c.AtTheAsking) {
        String where;
        ASSERT_TRUE(DzTakeStagedAway(e.Temp, e.File, where)) << GBKToUTF8(where);
        TDzDatabaseHost(db).Claim(e.Claim, marks, true);
      }
      TDzHostGivenBackAtTheAsking copyHost(db, e, c.AtTheAsking);
      copyHost.Database = path;
      TFakeUI ui;
      {
        std::unique_ptr<TFileFaults> away;
        if (!c.AtTheAsking) away = std::make_unique<TFileFaults>(std::vector<TFileFault>{
                                {TFileStep::LookUp, EIO, Base + "/out/", 0, 0}});
        DzFinishJournal(copied, copyHost, ui, String());
      }
      for (const String& b : ui.Boxes) said += b + "\n";
    }
    // The original's export drops its entry and its taken-away temporary.
    journal.Save({});
    DeleteFile(DurableTakenAwayName(e.Temp));

    OpenThenClaimAgain(copied, path, marks, said);
    EXPECT_TRUE(OpenThenClaimAgain(journal, path, marks, said))
        << "the bill, never invoiced, refused for good: " << GBKToUTF8(said);
    EXPECT_TRUE(ListFiles(Base + "/out", "*.xml").empty()) << GBKToUTF8(said);
  }
}

// A bill's invoice was placed, but its marks were made in another file put
// under its database's name (a new database there, holding none of the
// bill), so the entry stays in the journal, finished, for the file that
// issued it. That file is then lost, and its backup is put back under
// another name, holding the bill unmarked. Every export there refused the
// bill for good as invoiced already, and it was never marked: no
// question, nothing the user could do. Sound: the backup is asked, as for
// an entry not yet placed, whether the lost file is gone for good; "是"
// makes the marks there, "否" leaves the bill refused.
TEST_F(DzJournalAttack, APlacedInvoiceWhoseIssuerWasLostIsMarkedInTheBackupTheUserNames) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "answered 是" : "answered 否");
    auto [journal, path, marks, e] = StageTheFirstBill({});
    ASSERT_EQ(marks.size(), 1u);
    const String restored = Base + "/db/restored.db";
    // Placed and taken by the invoicing client; its marks left for the
    // file that issued it.
    ASSERT_TRUE(DeleteFile(e.Temp));
    e.Temp.clear(), e.TempIn.clear(), e.Done = true;
    journal.Save({e});
    ASSERT_TRUE(WriteNewFileText(restored, ReadFileText(path)));
    ASSERT_TRUE(DeleteFile(path));

    THostDatabase db;
    db.Open(GBKToUTF8(restored));
    RegisterHostProcs(db);
    TDzDatabaseHost host(db);
    host.Database = restored;
    TFakeUI ui;
    ui.Answers = {yes};
    DzFinishJournal(journal, host, ui, String());
    String said;
    for (const String& b : ui.Boxes) said += b + "\n";
    const bool marked =
        db.Query("select Exported from BillIndex where billid = ?1", {Variant(marks[0].BillId)}).Records.at(0).at(0).AsInteger() != 0;
    EXPECT_EQ(marked, yes) << GBKToUTF8(said);
    EXPECT_FALSE(host.Claim("another export", marks, false).at(0).Got) << "the bill, invoiced, may be exported again";
  }
}

// An export of host.db staged an invoice, never placed, and was stopped
// before giving back the bill's claim: its temporary taken away, or the
// export folder deleted with what it held and made again. The database is
// copied, and the original moved within its folder; the user takes the
// copy for the moved database and answers "是" there. The invoice no
// longer read as staged, so the copy was asked: it voided the invoice (or
// set it aside), gave back the claim it holds, and kept the entry to refuse
// the bill in copies, so the moved original refused the bill for good,
// told it was exported in a file that never was. Sound: the copy is not
// asked (the file that issued it is there, moved) and the entry stays the
// original's: a taken-away invoice is voided there and its bill exported
// again; one whose folder was made anew is set aside there, as any.
TEST_F(DzJournalAttack, AnUnplacedInvoiceIsEndedOnlyByTheFileThatIssuedIt) {
  for (const bool takenAway : {true, false}) {
    SCOPED_TRACE(takenAway ? "its temporary taken away" : "the export folder made anew");
    auto [journal, path, marks, e] = StageTheFirstBill({});
    ASSERT_EQ(marks.size(), 1u);
    const String copy = Base + "/db/copy.db", moved = Base + "/db/moved.db";
    if (takenAway) {
      String where;
      ASSERT_TRUE(DzTakeStagedAway(e.Temp, e.File, where)) << GBKToUTF8(where);
    } else {
      std::system(("rm -rf '" + GBKToUTF8(Base) + "/out'").c_str());
      ASSERT_TRUE(ForceDirectories(Base + "/out"));
    }
    ASSERT_TRUE(WriteNewFileText(copy, ReadFileText(path)));
    ASSERT_TRUE(RenameFile(path, moved));

    String said;
    OpenThenClaimAgain(journal, copy, marks, said);
    const std::vector<TDzJournalEntry> left = journal.Load();
    ASSERT_EQ(left.size(), 1u) << GBKToUTF8(said);
    EXPECT_FALSE(left[0].Done) << "ended in the copy: " << GBKToUTF8(said);
    EXPECT_EQ(said.find("问:"), String::npos) << "the copy was asked: " << GBKToUTF8(said);
    const bool exportable = OpenThenClaimAgain(journal, moved, marks, said);
    if (takenAway) {
      EXPECT_TRUE(exportable) << "the bill, never invoiced, stays refused in the moved original: " << GBKToUTF8(said);
    }
    EXPECT_TRUE(ListFiles(Base + "/out", "*").empty()) << GBKToUTF8(said);
  }
}

// An invoice of two bills of host.db was placed (and taken by the
// invoicing client) before their marks. host.db was moved away and a new
// database made under its name, whose opening held none of the bills:
// the entry was kept, finished, for host.db. host.db is then lost, and
// its backup, taken before the export and lacking the second bill
// (entered since), is put back under its name. The opening asks whether
// host.db is lost for good; the user answers "否", told that the bills
// stay refused here. But the entry names this very database, so nothing
// refuses them: the next export invoices the first bill a second time.
// Sound: whatever the answer, a bill of the placed invoice is not
// exported again ("是" marks it; "否" leaves it refused).
TEST_F(DzJournalAttack, ABackupPutBackUnderItsNameWithSomeBillsOfAPlacedInvoiceNeverExportsThemAgain) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "answered 是" : "answered 否");
    ASSERT_TRUE(Afresh({"plug", "db", "out", "away"}));
    const TDzJournal journal(Base + "/plug/kpjournal");
    const String path = Base + "/db/host.db", backup = Base + "/backup.db";
    std::vector<TBill> b(2);
    std::vector<TLine> l(2);
    {
      THostDatabase db;
      db.Open(GBKToUTF8(path));
      const TDataPacket rows = db.Query("select billid, BillCode from BillIndex order by billid limit 2");
      ASSERT_EQ(rows.Records.size(), 2u);
      for (size_t k = 0; k < 2; ++k) {
        b[k].billid = l[k].billid = IntToStr(rows.Records[k].at(0).AsInteger());
        b[k].Djh = l[k].Djh = VarToStr(rows.Records[k].at(1));
      }
    }
    ASSERT_TRUE(WriteNewFileText(backup, ReadFileText(path)));
    {
      THostDatabase db;
      db.Open(GBKToUTF8(backup));
      db.Execute("delete from BillDetail where billid = ?1", {Variant(StrToInt(b[1].billid))});
      ASSERT_EQ(db.Execute("delete from BillIndex where billid = ?1", {Variant(StrToInt(b[1].billid))}), 1);
    }
    // Claimed and placed in host.db; the invoicing client took the file.
    {
      THostDatabase db;
      db.Open(GBKToUTF8(path));
      RegisterHostProcs(db);
      TDzDatabaseHost host(db);
      TDzJournalEntry e = StagedUnderLock(journal, Base + "/out/" + b[0].Djh + ".xml", "<Kp/>");
      e.Bills = b[0].Djh + "," + b[1].Djh, e.Database = path, e.Written = true;
      e.DatabaseFile = DzDatabaseFileIdentity(path);
      for (const TBill& x : b) {
        e.Numbers.push_back({StrToInt(x.billid), x.Djh});
        e.Marks.push_back({false, StrToInt(x.billid), 0});
      }
      const std::vector<TDzClaim> got = host.Claim(e.Claim, e.Marks, false);
      ASSERT_TRUE(got.at(0).Got && got.at(1).Got);
      ASSERT_TRUE(DeleteFile(e.Temp));
      e.Temp.clear(), e.TempIn.clear();
      journal.Save({e});
    }
    ASSERT_TRUE(RenameFile(path, Base + "/away/host.db"));
    String said;
    {
      THostDatabase made;
      made.Open(GBKToUTF8(path));
      RegisterHostProcs(made);
      made.Execute("delete from BillDetail");
      made.Execute("delete from BillIndex");
      TDzDatabaseHost host(made);
      host.Database = path;
      TFakeUI ui;
      DzFinishJournal(journal, host, ui, String());
      for (const String& box : ui.Boxes) said += box + "\n";
    }
    ASSERT_TRUE(journal.Load().size() == 1u && journal.Load()[0].Done) << GBKToUTF8(said);
    // host.db lost; its backup put back under its name.
    ASSERT_TRUE(DeleteFile(Base + "/away/host.db") && DeleteFile(path) && RenameFile(backup, path));

    THostDatabase db;
    db.Open(GBKToUTF8(path));
    RegisterHostProcs(db);
    TDzDatabaseHost host(db);
    host.Database = path;
    TFakeUI ui;
    ui.Answers = {yes};
    DzFinishJournal(journal, host, ui, String());
    for (const String& box : ui.Boxes) said += box + "\n";
    said += ExportWhole(host, {b[0]}, {l[0]}, journal);
    EXPECT_TRUE(ListFiles(Base, "*.xml").empty()) << b[0].Djh << " invoiced a second time: " << GBKToUTF8(said);
  }
}

// A bill's invoice was placed (and taken by the invoicing client) before
// its marks, and the marks were then made in a database file other than
// host.db, the one that issued it; host.db is lost. Two ways there:
// host.db's backup, put back under another name, answered "是" to the
// lost-file question and made the marks; or host.db, moved away, left a
// copy of itself under its name, which made them (and host.db, in the
// archive, was lost later). The entry stays, finished, for host.db. Every
// later opening of the file that made the marks asks again whether
// host.db is lost for good, saying the invoice is not finished yet; "是"
// and "否" alike leave the entry as it was, so the question comes back at
// every opening, for good. Sound: the file whose marks are made is not
// asked about an invoice finished there.
TEST_F(DzJournalAttack, TheFileThatMadeAPlacedInvoicesMarksIsNotAskedAboutItsLostIssuerAgain) {
  for (const bool backup : {true, false}) {
    SCOPED_TRACE(backup ? "the backup answered 是" : "a copy under the name made the marks");
    auto [journal, path, marks, e] = StageTheFirstBill({"away"});
    ASSERT_EQ(marks.size(), 1u);
    const String marking = backup ? Base + "/db/restored.db" : path;
    // Placed and taken by the invoicing client; the marks not made.
    ASSERT_TRUE(DeleteFile(e.Temp));
    e.Temp.clear(), e.TempIn.clear();
    journal.Save({e});
    if (backup) {
      ASSERT_TRUE(WriteNewFileText(marking, ReadFileText(path)));
      ASSERT_TRUE(DeleteFile(path));
    } else {
      ASSERT_TRUE(RenameFile(path, Base + "/away/host.db"));
      ASSERT_TRUE(WriteNewFileText(path, ReadFileText(Base + "/away/host.db")));
    }
    String said;
    for (int opening = 1; opening <= 3; ++opening) {
      if (!backup && opening == 2) {
        ASSERT_TRUE(DeleteFile(Base + "/away/host.db"));
      }
      THostDatabase db;
      db.Open(GBKToUTF8(marking));
      RegisterHostProcs(db);
      TDzDatabaseHost host(db);
      host.Database = marking;
      TFakeUI ui;
      ui.Answers = {true};
      DzFinishJournal(journal, host, ui, String());
      Integer asked = 0;
      for (const String& b : ui.Boxes) {
        said += IntToStr(opening) + ". " + b + "\n";
        if (b.compare(0, 3, "问:") == 0) ++asked;
      }
      const bool marked = db.Query("select Exported from BillIndex where billid = ?1", {Variant(marks[0].BillId)})
                              .Records.at(0)
                              .at(0)
                              .AsInteger() != 0;
      ASSERT_TRUE(marked) << GBKToUTF8(said);
      if (opening > 1) {
        EXPECT_EQ(asked, 0) << "asked again at opening " << opening << ": " << GBKToUTF8(said);
      }
    }
  }
}

namespace {

// Whether the bill is marked exported in the database at file.
bool MarkedIn(const String& file, Integer billid) {
  THostDatabase db;
  db.Open(GBKToUTF8(file));
  return db.Query("select Exported from BillIndex where billid = ?1", {Variant(billid)}).Records.at(0).at(0).AsInteger() !=
         0;
}

}  // namespace

String DzJournalAttack::ExportTheBill(const String& file, const TDzJournal& journal, const std::vector<TDzMark>& marks,
                                      const String& bill, bool dropProbe) {
  TBill b;
  TLine l;
  b.billid = l.billid = IntToStr(marks.at(0).BillId);
  b.Djh = l.Djh = bill;
  THostDatabase db;
  db.Open(GBKToUTF8(file));
  RegisterHostProcs(db);
  TDzDatabaseHost host(db);
  host.Database = file;
  if (dropProbe) host.Claim("another export", marks, true);
  return ExportWhole(host, {b}, {l}, journal);
}

// An export of host.db staged the invoice of a bill, claimed it and was
// stopped before placing it. host.db is moved aside and a copy of it put
// under its name for a while; the copy's opening places the invoice and
// makes the mark there, keeping the entry, finished, for host.db. Then the
// copy is removed and host.db put back under its own name. Its opening
// takes the finished entry for one under this very name: it neither
// refuses the bill nor makes its mark, at this opening or any later one.
// The bill stays claimed for good by the export, unmarked while its
// invoice is out, and nothing the user does ends the entry. Sound: the
// file that issued the invoice, back under its name, makes the mark.
TEST_F(DzJournalAttack, TheIssuerPutBackUnderItsNameMakesTheMarksOfAnInvoicePlacedFromACopyThere) {
  auto [journal, path, marks, e] = StageTheFirstBill({"away"});
  ASSERT_EQ(marks.size(), 1u);
  const String aside = Base + "/away/host.db";
  ASSERT_TRUE(RenameFile(path, aside));
  ASSERT_TRUE(WriteNewFileText(path, ReadFileText(aside)));

  String said;
  OpenThenClaimAgain(journal, path, marks, said);
  ASSERT_TRUE(FileExists(e.File)) << "the copy under the name did not place the invoice: " << GBKToUTF8(said);
  ASSERT_TRUE(MarkedIn(path, marks[0].BillId)) << GBKToUTF8(said);

  ASSERT_TRUE(DeleteFile(path) && RenameFile(aside, path));
  for (int opening = 1; opening <= 2; ++opening) OpenThenClaimAgain(journal, path, marks, said);
  EXPECT_TRUE(MarkedIn(path, marks[0].BillId))
      << "the invoice is out, its bill never marked in the file that issued it: " << GBKToUTF8(said);
}

// An export of host.db took its never placed invoice away and was stopped
// before giving back the bill's claim. host.db is moved within its folder
// and a copy of it put under its old name. The copy, holding the bill
// under its number, takes the entry for its own: it voids the invoice,
// gives back the claim it holds, and drops the entry. The moved original
// still holds the claim, and no journal names it any more: the bill, never
// invoiced, is refused there by every export for good. Sound: the moved
// original gives its claim back (the entry, or a claim left to give back,
// waits for it, as for a copy under another name) and the bill is
// exported again.
TEST_F(DzJournalAttack, DISABLED_AnInvoiceTakenAwayIsNotVoidedByACopyUnderItsDatabasesName) {
  auto [journal, path, marks, e] = StageTheFirstBill({});
  ASSERT_EQ(marks.size(), 1u);
  const String moved = Base + "/db/moved.db";
  String where;
  ASSERT_TRUE(DzTakeStagedAway(e.Temp, e.File, where)) << GBKToUTF8(where);
  ASSERT_TRUE(RenameFile(path, moved));
  ASSERT_TRUE(WriteNewFileText(path, ReadFileText(moved)));

  String said;
  OpenThenClaimAgain(journal, path, marks, said);
  EXPECT_TRUE(OpenThenClaimAgain(journal, moved, marks, said))
      << "the bill, never invoiced, stays refused in the moved original: " << GBKToUTF8(said);
  EXPECT_TRUE(ListFiles(Base + "/out", "*.xml").empty()) << GBKToUTF8(said);
}

// An export of host.db took its never placed invoice away and was stopped
// before giving back the bill's claim. host.db's disk goes away; its user
// restores a backup as restored.db, which holds the bill, and answers "是"
// to the question whether host.db is lost for good: restored.db takes the
// invoice over and voids it, giving back the claim it holds. The disk
// then comes back, repaired, and host.db is opened again: no journal
// entry names the voided invoice, but its claim still stands in host.db.
// The bill, never invoiced, is refused there by every export for good.
// Sound: as for an invoice voided while the backup holds none of its
// bills, the lost file come back gives back the claims of the invoice
// voided for it, and its bill can be exported.
TEST_F(DzJournalAttack, DISABLED_TheLostDatabaseComingBackAfterItsInvoiceTakenAwayWasVoidedCanExportTheBill) {
  auto [journal, path, marks, e] = StageTheFirstBill({"away"});
  ASSERT_EQ(marks.size(), 1u);
  const String restored = Base + "/db/restored.db";
  String where;
  ASSERT_TRUE(DzTakeStagedAway(e.Temp, e.File, where)) << GBKToUTF8(where);
  ASSERT_TRUE(WriteNewFileText(restored, ReadFileText(path)));
  ASSERT_TRUE(RenameFile(path, Base + "/away/host.db"));

  String said;
  ASSERT_TRUE(OpenThenClaimAgain(journal, restored, marks, said)) << GBKToUTF8(said);
  ASSERT_NE(said.find("这张发票作废"), String::npos) << GBKToUTF8(said);
  ASSERT_TRUE(RenameFile(Base + "/away/host.db", path));
  EXPECT_TRUE(OpenThenClaimAgain(journal, path, marks, said))
      << "the bill of the voided invoice stays claimed in the file come back: " << GBKToUTF8(said);
  EXPECT_TRUE(ListFiles(Base + "/out", "*.xml").empty());
}

// An export of host.db staged the invoice of a bill, claimed it and was
// stopped before placing it; a backup of host.db was taken before. host.db
// is moved aside and a copy of it put under its name; the copy's opening
// places the invoice and makes the mark there, keeping the entry, finished,
// for host.db. Then host.db and the copy are both lost, and the backup is
// put back under the name, holding the bill unmarked. Its opening refuses
// the bill, as a file under the name that did not issue the invoice, but
// does not ask whether host.db is lost for good: the question is left to
// databases of another name, the file under this one being taken for the
// one that made the marks. The bill, invoiced, is never marked in the
// database in use, at this opening or any later one, and nothing the user
// does changes it. Sound: as for the backup put back under another name,
// the user is asked; "是" makes the mark here.
TEST_F(DzJournalAttack, DISABLED_ABackupPutBackUnderItsNameAfterACopyThereMadeTheMarksIsAskedAndMarksTheBill) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/db") && ForceDirectories(Base + "/out") &&
              ForceDirectories(Base + "/away"));
  const TDzJournal journal(Base + "/plug/kpjournal");
  const String path = Base + "/db/host.db", aside = Base + "/away/host.db", backup = Base + "/backup.db";
  std::vector<TDzMark> marks;
  {
    THostDatabase db;
    db.Open(GBKToUTF8(path));
  }
  ASSERT_TRUE(WriteNewFileText(backup, ReadFileText(path)));
  const TDzJournalEntry e = StagedAndClaimed(journal, path, Base + "/out", marks);
  ASSERT_EQ(marks.size(), 1u);
  ASSERT_TRUE(RenameFile(path, aside));
  ASSERT_TRUE(WriteNewFileText(path, ReadFileText(aside)));
  String said;
  OpenThenClaimAgain(journal, path, marks, said);
  ASSERT_TRUE(FileExists(e.File)) << "the copy under the name did not place the invoice: " << GBKToUTF8(said);

  ASSERT_TRUE(DeleteFile(aside) && DeleteFile(path) && RenameFile(backup, path));
  ASSERT_FALSE(MarkedIn(path, marks[0].BillId));
  for (int opening = 1; opening <= 2; ++opening) OpenThenClaimAgain(journal, path, marks, said);
  EXPECT_TRUE(MarkedIn(path, marks[0].BillId))
      << "the invoice is out, its bill never marked in the database in use: " << GBKToUTF8(said);
  said += ExportTheBill(path, journal, marks, e.Bills);
  EXPECT_TRUE(ListFiles(Base, "*.xml").empty()) << e.Bills << " invoiced a second time: " << GBKToUTF8(said);
}

// An export of host.db took its never placed invoice away and was stopped
// before giving back the bill's claim. host.db is copied and moved within
// its folder; the copy opens first and is told the bill stays refused
// there; the moved original then voids the invoice, gives its claim back,
// and keeps the entry, finished, to go on refusing the bill in the copy.
// host.db is then renamed back to its old name: the finished entry names
// the moved name, and no file to tell the original by, so the original
// refuses the bill, never invoiced, as exported in the voided invoice, at
// every export, for good, with no question. Sound: the bill can be
// exported from the original, whatever its name (one invoice of it).
TEST_F(DzJournalAttack, DISABLED_AnInvoiceVoidedInTheMovedOriginalLeavesItsBillExportableOnceMovedBack) {
  auto [journal, path, marks, e] = StageTheFirstBill({});
  ASSERT_EQ(marks.size(), 1u);
  const String copy = Base + "/db/copy.db", moved = Base + "/db/moved.db";
  String where;
  ASSERT_TRUE(DzTakeStagedAway(e.Temp, e.File, where)) << GBKToUTF8(where);
  ASSERT_TRUE(WriteNewFileText(copy, ReadFileText(path)));
  ASSERT_TRUE(RenameFile(path, moved));

  String said;
  OpenThenClaimAgain(journal, copy, marks, said);
  ASSERT_TRUE(OpenThenClaimAgain(journal, moved, marks, said)) << GBKToUTF8(said);
  ASSERT_TRUE(RenameFile(moved, path));

  said += ExportTheBill(path, journal, marks, e.Bills);
  EXPECT_EQ(ListFiles(Base, "*.xml").size(), 1u)
      << e.Bills << ", never invoiced, refused for good in the original: " << GBKToUTF8(said);
}

namespace {

// A host on which, as the copy of the plug-in folder asks a claim plainly
// (after asking it for its own folder alone), the original's export (its
// own claim's answer lost) takes its staged invoice away and gives the
// claim back.
class TDzHostGivenBackAtThePlainAsking : public TDzDatabaseHost {
 public:
  TDzHostGivenBackAtThePlainAsking(THostDatabase& db, const TDzJournalEntry& e) : TDzDatabaseHost(db), E(e) {}
  bool AskedByFolder = false;
  std::vector<TDzClaim> Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                              const String& by = String()) override {
    if (!release && !by.empty()) AskedByFolder = true;
    if (!release && by.empty() && AskedByFolder && !GivenBack) {
      GivenBack = true;
      String where;
      EXPECT_TRUE(DzTakeStagedAway(E.Temp, E.File, where)) << GBKToUTF8(where);
      TDzDatabaseHost::Claim(E.Claim, E.Marks, true);
    }
    return TDzDatabaseHost::Claim(claim, marks, release, by);
  }

 private:
  const TDzJournalEntry& E;
  bool GivenBack = false;
};

}  // namespace

// An export of a bill in the original plug-in folder has staged its
// invoice, entered it in its journal and claimed the bill; the answer is
// lost. A copy of the plug-in folder (the journal copied with the entry)
// opens: it asks the claim for its own folder alone (held by the export,
// so shared), finds the temporary staged and goes on to ask it plainly to
// place it. Just before that plain asking reaches the host, the original
// takes its temporary away and gives the claim back. The plain asking
// takes the claim anew, shared; the copy then finds the temporary taken
// away and voids the invoice, giving back only what stands for its folder
// alone: nothing. The original drops its entry and its taken-away
// temporary. The bill, never invoiced anywhere, stays claimed by an export
// no journal names: refused for good, the copy's box sending the user to
// the original folder, where nothing is left. Sound: the bill can be
// claimed by the next export (one invoice of it at most).
TEST_F(DzJournalAttack, DISABLED_ACopiedFolderWhosePlainAskingFollowsTheOriginalsGiveBackLeavesTheBillExportable) {
  ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/plug2") && ForceDirectories(Base + "/db") &&
              ForceDirectories(Base + "/out"));
  const TDzJournal journal(Base + "/plug/kpjournal"), copied(Base + "/plug2/kpjournal");
  const String path = Base + "/db/host.db";
  std::vector<TDzMark> marks;
  TDzJournalEntry e;
  String said;
  {
    THostDatabase db;
    db.Open(GBKToUTF8(path));
    RegisterHostProcs(db);
    const TDataPacket bill = db.Query("select billid, BillCode from BillIndex order by billid limit 1");
    ASSERT_EQ(bill.Records.size(), 1u);
    const Integer billid = bill.Records[0].at(0).AsInteger();
    marks = {{false, billid, 0}};
    const String djh = VarToStr(bill.Records[0].at(1));
    e = StagedUnderLock(journal, Base + "/out/" + djh + ".xml", "<Kp/>");
    e.Bills = djh, e.Database = path, e.Written = true;
    e.DatabaseFile = DzDatabaseFileIdentity(path);
    e.Numbers = {{billid, djh}}, e.Marks = marks;
    TDzDatabaseHost host(db);
    host.Database = path;
    ASSERT_TRUE(host.Claim(e.Claim, marks, false).at(0).Got);
    journal.Save({e});
    ASSERT_TRUE(WriteNewFileText(copied.FileName(), ReadFileText(journal.FileName())));
    TDzHostGivenBackAtThePlainAsking copyHost(db, e);
    copyHost.Database = path;
    TFakeUI ui;
    DzFinishJournal(copied, copyHost, ui, String());
    for (const String& b : ui.Boxes) said += b + "\n";
    ASSERT_TRUE(copyHost.AskedByFolder) << GBKToUTF8(said);
  }
  // The original's export drops its entry and its taken-away temporary.
  journal.Save({});
  DeleteFile(DurableTakenAwayName(e.Temp));

  OpenThenClaimAgain(copied, path, marks, said);
  EXPECT_TRUE(OpenThenClaimAgain(journal, path, marks, said))
      << "the bill, never invoiced, refused for good: " << GBKToUTF8(said);
  EXPECT_TRUE(ListFiles(Base + "/out", "*.xml").empty()) << GBKToUTF8(said);
}

namespace {

// A database host whose giving back of claims fails while ReleaseFails.
class TDzHostFailingTheGiveBack : public TDzDatabaseHost {
 public:
  using TDzDatabaseHost::TDzDatabaseHost;
  bool ReleaseFails = false;
  std::vector<TDzClaim> Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                              const String& by = String()) override {
    if (release && ReleaseFails) throw EHostCallError("database is locked");
    return TDzDatabaseHost::Claim(claim, marks, release, by);
  }
};

}  // namespace

// An export of a bill in the original plug-in folder staged its invoice,
// entered it in its journal and claimed the bill; the plug-in folder was
// copied twice meanwhile (each copy with the journal). The original then
// took its temporary away, gave the claim back and dropped the entry:
// nothing of the invoice is left. The first copy opens and asks the claim
// for its own folder alone (free, so its alone), but goes no further: the
// invoices' folder cannot be looked at (it keeps the entry), or the host
// fails as it gives the claim back. The second copy opens next: its asking
// makes the claim shared, so it gives nothing back and sets the invoice
// aside with the claim held; the first copy, opened again, finds the claim
// no longer its alone and does the same. The bill, never invoiced
// anywhere, stays claimed by an export no journal names: every export
// refuses it for good. Sound: once every folder opened in turn, the bill
// can be claimed by the next export (one invoice of it at most).
TEST_F(DzJournalAttack, TwoCopiedFoldersOpeningInTurnLeaveTheBillOfAVanishedInvoiceExportable) {
  struct TCase {
    const char* Name;
    bool FolderAway;  // else: the host fails the first copy's give-back
  };
  const TCase cases[] = {
      {"the first copy opening with the invoices' folder away", true},
      {"the host failing the first copy's give-back", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::system(("rm -rf '" + GBKToUTF8(Base) + "'/*").c_str());
    ASSERT_TRUE(ForceDirectories(Base + "/plug") && ForceDirectories(Base + "/plug2") &&
                ForceDirectories(Base + "/plug3") && ForceDirectories(Base + "/db") && ForceDirectories(Base + "/out"));
    const TDzJournal journal(Base + "/plug/kpjournal"), first(Base + "/plug2/kpjournal"),
        second(Base + "/plug3/kpjournal");
    const String path = Base + "/db/host.db";
    std::vector<TDzMark> marks;
    String said;
    {
      THostDatabase db;
      db.Open(GBKToUTF8(path));
      RegisterHostProcs(db);
      const TDataPacket bill = db.Query("select billid, BillCode from BillIndex order by billid limit 1");
      ASSERT_EQ(bill.Records.size(), 1u);
      const Integer billid = bill.Records[0].at(0).AsInteger();
      marks = {{false, billid, 0}};
      const String djh = VarToStr(bill.Records[0].at(1));
      TDzJournalEntry e = StagedUnderLock(journal, Base + "/out/" + djh + ".xml", "<Kp/>");
      e.Bills = djh, e.Database = path, e.Written = true;
      e.DatabaseFile = DzDatabaseFileIdentity(path);
      e.Numbers = {{billid, djh}}, e.Marks = marks;
      TDzHostFailingTheGiveBack host(db);
      host.Database = path;
      ASSERT_TRUE(host.Claim(e.Claim, marks, false).at(0).Got);
      journal.Save({e});
      ASSERT_TRUE(WriteNewFileText(first.FileName(), ReadFileText(journal.FileName())));
      ASSERT_TRUE(WriteNewFileText(second.FileName(), ReadFileText(journal.FileName())));
      // The original voids its invoice and gives the claim back.
      String where;
      ASSERT_TRUE(DzTakeStagedAway(e.Temp, e.File, where)) << GBKToUTF8(where);
      host.Claim(e.Claim, marks, true);
      journal.Save({});
      DeleteFile(DurableTakenAwayName(e.Temp));

      auto open = [&](const TDzJournal& j) {
        TFakeUI ui;
        DzFinishJournal(j, host, ui, String());
        for (const String& b : ui.Boxes) said += b + "\n";
      };
      {
        std::unique_ptr<TFileFaults> away;
        if (c.FolderAway)
          away = std::make_unique<TFileFaults>(std::vector<TFileFault>{{TFileStep::LookUp, EIO, Base + "/out/", 0, 0}});
        host.ReleaseFails = !c.FolderAway;
        open(first);
        host.ReleaseFails = false;
      }
      ASSERT_FALSE(first.Load().empty()) << "the first copy kept nothing: " << GBKToUTF8(said);
      open(second);
      open(first);
    }
    EXPECT_TRUE(OpenThenClaimAgain(journal, path, marks, said))
        << "the bill, never invoiced, refused for good: " << GBKToUTF8(said);
    EXPECT_TRUE(ListFiles(Base + "/out", "*.xml").empty()) << GBKToUTF8(said);
  }
}

// An invoice of host.db's first bill was placed (and taken by the
// invoicing client) before its mark. The database is copied, and the
// original moved within its folder; the user takes the copy for the moved
// database and answers "是" there: the copy makes the mark. The moved
// original, the file that issued the invoice and holds its claim, then
// opens (twice). Sound: the invoice is out, so the bill ends marked in the
// file that issued it, and no export from it writes a second invoice.
TEST_F(DzJournalAttack, APlacedInvoiceMarkedInACopyTakenForTheMovedOriginalIsMarkedInTheOriginal) {
  auto [journal, path, marks, e] = StageTheFirstBill({});
  ASSERT_EQ(marks.size(), 1u);
  ASSERT_TRUE(DeleteFile(e.Temp));
  e.Temp.clear(), e.TempIn.clear();
  journal.Save({e});
  const String copy = Base + "/db/copy.db", moved = Base + "/db/moved.db";
  ASSERT_TRUE(WriteNewFileText(copy, ReadFileText(path)));
  ASSERT_TRUE(RenameFile(path, moved));

  String said;
  OpenThenClaimAgain(journal, copy, marks, said);
  for (int opening = 1; opening <= 2; ++opening) OpenThenClaimAgain(journal, moved, marks, said);
  EXPECT_TRUE(MarkedIn(moved, marks[0].BillId))
      << "the invoice is out, its bill never marked in the file that issued it: " << GBKToUTF8(said);
  said += ExportTheBill(moved, journal, marks, e.Bills);
  EXPECT_TRUE(ListFiles(Base, "*.xml").empty()) << e.Bills << " invoiced a second time: " << GBKToUTF8(said);
}

// An export of host.db staged the invoice of a bill, claimed it and was
// stopped before placing it. host.db is moved within its folder and a copy
// of it put under its old name; the copy's opening places the invoice and
// makes the mark there. The moved original, the file that issued it, then
// opens (twice). Sound: the invoice is out, so the bill ends marked in the
// moved original, and no export from it writes a second invoice.
TEST_F(DzJournalAttack, AnInvoicePlacedFromACopyUnderTheOldNameIsMarkedInTheMovedOriginal) {
  auto [journal, path, marks, e] = StageTheFirstBill({});
  ASSERT_EQ(marks.size(), 1u);
  const String moved = Base + "/db/moved.db";
  ASSERT_TRUE(RenameFile(path, moved));
  ASSERT_TRUE(WriteNewFileText(path, ReadFileText(moved)));

  String said;
  OpenThenClaimAgain(journal, path, marks, said);
  const bool placed = FileExists(e.File);
  for (int opening = 1; opening <= 2; ++opening) OpenThenClaimAgain(journal, moved, marks, said);
  if (placed) {
    EXPECT_TRUE(MarkedIn(moved, marks[0].BillId))
        << "the invoice is out, its bill never marked in the file that issued it: " << GBKToUTF8(said);
  }
  said += ExportTheBill(moved, journal, marks, e.Bills, true);
  EXPECT_EQ(ListFiles(Base, "*.xml").size() + ListFiles(Base + "/out", "*.xml").size(), 1u) << "placed from the copy: " << placed << "; "
                                                          << GBKToUTF8(said);
}

// An export of host.db took its never placed invoice away and was stopped
// before giving back the bill's claim. The database is copied and the
// original moved within its folder; the copy opens first and is told the
// bill stays refused there; the moved original then voids the invoice and
// gives its claim back. Sound: the bill, never invoiced, is exported from
// the moved original (one invoice of it), at once and after another
// opening of the copy.
TEST_F(DzJournalAttack, AnInvoiceVoidedInTheMovedOriginalLeavesItsBillExportableThere) {
  auto [journal, path, marks, e] = StageTheFirstBill({});
  ASSERT_EQ(marks.size(), 1u);
  const String copy = Base + "/db/copy.db", moved = Base + "/db/moved.db";
  String where;
  ASSERT_TRUE(DzTakeStagedAway(e.Temp, e.File, where)) << GBKToUTF8(where);
  ASSERT_TRUE(WriteNewFileText(copy, ReadFileText(path)));
  ASSERT_TRUE(RenameFile(path, moved));

  String said;
  OpenThenClaimAgain(journal, copy, marks, said);
  ASSERT_TRUE(OpenThenClaimAgain(journal, moved, marks, said)) << GBKToUTF8(said);
  OpenThenClaimAgain(journal, copy, marks, said);
  said += ExportTheBill(moved, journal, marks, e.Bills, true);
  EXPECT_EQ(ListFiles(Base, "*.xml").size() + ListFiles(Base + "/out", "*.xml").size(), 1u)
      << e.Bills << ", never invoiced, refused in the moved original: " << GBKToUTF8(said);
}

// An export of host.db staged an invoice, never placed, and was stopped
// before giving back the bill's claim: its temporary taken away, or the
// export folder deleted with what it held and made again. The database is
// copied beside it, and the original moved into another folder; the user
// takes the copy for the moved database and answers "是" to what it is
// asked; the moved original opens next. Sound: nothing is marked without
// its invoice placed, and no second invoice of the bill is written.
TEST_F(DzJournalAttack, AnUnplacedInvoiceOfADatabaseMovedToAnotherFolderIsNeverMarkedWithoutItsInvoice) {
  for (const bool takenAway : {true, false}) {
    SCOPED_TRACE(takenAway ? "its temporary taken away" : "the export folder made anew");
    auto [journal, path, marks, e] = StageTheFirstBill({"db2"});
    ASSERT_EQ(marks.size(), 1u);
    const String copy = Base + "/db/copy.db", moved = Base + "/db2/host.db";
    if (takenAway) {
      String where;
      ASSERT_TRUE(DzTakeStagedAway(e.Temp, e.File, where)) << GBKToUTF8(where);
    } else {
      std::system(("rm -rf '" + GBKToUTF8(Base) + "/out'").c_str());
      ASSERT_TRUE(ForceDirectories(Base + "/out"));
    }
    ASSERT_TRUE(WriteNewFileText(copy, ReadFileText(path)));
    ASSERT_TRUE(RenameFile(path, moved));

    String said;
    OpenThenClaimAgain(journal, copy, marks, said);
    said += "--- moved\n";
    for (int opening = 1; opening <= 2; ++opening) OpenThenClaimAgain(journal, moved, marks, said);
    const bool placed = !ListFiles(Base + "/out", "*.xml").empty();
    EXPECT_FALSE(MarkedIn(moved, marks[0].BillId) && !placed) << "marked, no invoice placed: " << GBKToUTF8(said);
    EXPECT_FALSE(MarkedIn(copy, marks[0].BillId) && !placed) << "marked, no invoice placed: " << GBKToUTF8(said);
    EXPECT_FALSE(placed) << GBKToUTF8(said);
  }
}
