// The journal's recovery against worlds its own tests do not make: plug-in
// folders installed by copying another, a host that names its database at
// one opening and not at the next. Each test states an invariant that must
// hold whatever the recovery decides: no bill marked without its invoice,
// no invoice left for a second one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/DurableFiles.h"
#include "taxexport/tests/DzTestSupport.h"
#include "taxexport/uPtypeDzJournal.h"

using namespace dztest;

namespace {

class DzJournalAttack : public TDzFolderTest {
 protected:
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

  static bool Called(const TFakeHost& host, const String& call) {
    return std::find(host.Calls.begin(), host.Calls.end(), call) != host.Calls.end();
  }
};

// A pid no process has now.
pid_t DzAttackDeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

}  // namespace

// A second copy of the plug-in installed by copying the first one's folder
// takes the folder's lock file with it, and with it the journal's id that
// tags the temporaries. Copy 1 is killed after its journal named a
// temporary and before the rename; copy 2 exports into the same folder, its
// sweep takes the temporary for its own journal's (same id, same machine,
// writer gone, its own journal does not name it) and removes it; copy 1
// reopens, finds its temporary gone under its own id, takes it as placed and
// marks XS-9: a bill marked with no invoice ever placed.
// Fails today: the id lives in a file a copied folder duplicates.
TEST_F(DzJournalAttack, DISABLED_APluginFolderCopiedWithItsLockKeepsEachCopysTemporaries) {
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

  const String temp = Base + "/.kelo-" + IntToStr(Integer(DzAttackDeadPid())) + "-1-" + tag + "-j" + id + ".tmp";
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

// An export in a host that gives no name for its database journals its
// invoices under no database; the mark fails, so the entries wait. The
// plug-in folder is then opened in a copy of that database (same bills,
// same numbers) before the original: the copy cannot tell the entries are
// not its own, yet it finishes them by bill numbers alone. The original then
// finds nothing left: its bills stay unmarked and are offered for a second
// invoice. Whatever the export and the recovery decide, every invoice
// written must end marked in the database it came from and the copy must
// mark nothing of it.
// Fails today: an entry the export wrote without a name reads as one of
// before, which any database holding the numbers may finish.
TEST_F(DzJournalAttack, DISABLED_AnExportWithoutADatabaseNameIsNotFinishedInACopy) {
  struct TCase {
    const char* Name;
    String CopyName;  // what the copy's host says of its database
  };
  const TCase cases[] = {
      {"the copy names itself", "/test/copy.db"},
      {"the copy names nothing either", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    ASSERT_TRUE(ForceDirectories(Base + "/plug"));
    const TDzJournal journal(Base + "/plug/kpjournal");
    TFakeHost original;
    original.Database = "";
    original.FailAt = 1;
    TFakeUI ui;
    const TDzExportResult r = ExportTwoBills(original, ui, journal);
    const size_t written = ListFiles(Base, "*.xml").size();
    EXPECT_EQ(written, r.Files.size());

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
