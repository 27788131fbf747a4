// The export's journal against what it meets after a crash or a failed
// mark: rows of a journalled invoice in either export mode, entries of
// another database, journals cut short or written before entries named
// their database, marks the host can never make, files written but not
// yet under their names, and how many syncs an export costs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/DurableFiles.h"
#include "platform/os/StepHook.h"
#include "taxexport/tests/DzTestSupport.h"
#include "taxexport/uPtypeDzJournal.h"

using namespace dztest;

namespace {

class DzJournalFlow : public TDzFolderTest {
 protected:
  void SetUp() override {
    TDzFolderTest::SetUp();
    Journal = std::make_unique<TDzJournal>(Base + "/data/kpjournal");
    ASSERT_TRUE(ForceDirectories(Base + "/data"));
  }
  TDzExportResult Run(TDzExportMode mode, TFakeGrid& rows, TFakeGrid* lines = nullptr) {
    Source.RowsGrid = &rows;
    Source.LinesGrid = lines;
    return ::DzExport(Options(mode), Source, Host, UI, Journal.get());
  }
  TDzJournalFinish Finish(bool nameForeign = true) { return DzFinishJournal(*Journal, Host, UI, String(), nameForeign); }

  // An invoice of bill 1 (XS-1) whose file was written and whose marks
  // were not all sent.
  TDzJournalEntry Written(std::vector<TDzMark> marks, const String& file = "XS-1.xml") {
    TDzJournalEntry e;
    e.File = Base + "/" + file;
    EXPECT_TRUE(WriteNewFileText(e.File, "<Kp/>"));
    e.Bills = "XS-1";
    e.Database = Host.Database;
    e.Written = true;
    e.Marks = std::move(marks);
    for (const TDzMark& m : e.Marks)
      if (std::none_of(e.Numbers.begin(), e.Numbers.end(), [&](const auto& n) { return n.first == m.BillId; }))
        e.Numbers.emplace_back(m.BillId, "XS-" + IntToStr(m.BillId));
    return e;
  }

  // Bills 1 and 2 of one buyer, two lines each; and their lines.
  static TFakeGrid TwoBills() {
    std::vector<TBill> b(2);
    b[1].billid = "2", b[1].Djh = "XS-2";
    return BillGrid(b);
  }
  static TFakeGrid TwoBillsLines() {
    std::vector<TLine> l(4);
    l[1].ord = "2", l[1].PRec = "2";
    l[2].billid = "2", l[2].Djh = "XS-2";
    l[3].billid = "2", l[3].Djh = "XS-2", l[3].ord = "2", l[3].PRec = "2";
    return LineGrid(l);
  }

  size_t Count(const String& part) const {
    return size_t(std::count_if(UI.Boxes.begin(), UI.Boxes.end(),
                                [&](const String& b) { return b.find(part) != String::npos; }));
  }

  std::unique_ptr<TDzJournal> Journal;
  TFakeSource Source;
  TFakeHost Host;
  TFakeUI UI;
};

}  // namespace

// A bill exported line by line is refused as a whole bill, and a bill
// exported whole is refused line by line, while its invoice is in the
// journal: switching the mode issued a second invoice.
TEST_F(DzJournalFlow, RowsOfAJournalledInvoiceAreRefusedInBothModes) {
  struct TCase {
    TDzMark Journalled;
    TDzExportMode Mode;
    std::vector<String> Calls;  // the journal's marks first, then the export's
  };
  const TCase cases[] = {
      {{true, 1, 2}, TDzExportMode::WholeBill, {"Vq_UpdateInvoceTag 1.2", "Vq_UpdateFlag 2"}},
      {{false, 1, 0}, TDzExportMode::Detail,
       {"Vq_UpdateFlag 1", "Vq_UpdateInvoceTag 2.1", "Vq_UpdateInvoceTag 2.2"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode == TDzExportMode::Detail ? "detail" : "whole bill");
    Host = TFakeHost();
    UI.Boxes.clear();
    DeleteFile(Base + "/XS-1.xml");
    Journal->Save({Written({c.Journalled})});
    TFakeGrid bills = TwoBills(), lines = TwoBillsLines();
    TDzExportResult r = c.Mode == TDzExportMode::Detail ? Run(c.Mode, lines) : Run(c.Mode, bills, &lines);
    EXPECT_EQ(r.Saved, 1);
    EXPECT_EQ(Host.Calls, c.Calls);
    const String refusal = "已在发票文件“" + Base + "/XS-1.xml”中导出，不能再次导出！";
    EXPECT_EQ(Count(refusal), c.Mode == TDzExportMode::Detail ? 2u : 1u);
    EXPECT_EQ(r.Files.size(), 1u);
    EXPECT_FALSE(FileExists(Journal->FileName()));
  }
}

// An entry of another database is not finished here, but the rows of
// its bills are refused where a bill has the same id and the same number
// (the same database moved, restored, or copied); a bill of the same id
// under another number is another bill. In its own database it is
// finished.
TEST_F(DzJournalFlow, AnEntryOfAnotherDatabaseRefusesItsBillsUnderTheirNumbers) {
  TDzJournalEntry other = Written({{true, 1, 1}, {true, 1, 2}});
  other.Database = "另一账套";
  Journal->Save({other});

  TDzJournalFinish f = Finish(false);
  EXPECT_EQ(f.Foreign, 1);
  EXPECT_EQ(f.Finished, 0);
  EXPECT_EQ(f.Left, 0);
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_TRUE(UI.Boxes.empty());
  EXPECT_EQ(Journal->Load(), std::vector<TDzJournalEntry>{other});

  struct TCase {
    const char* Name;
    TDzExportMode Mode;
    String Number;  // this database's number of bill 1
    Integer Saved;
    size_t Refused;
  };
  const TCase cases[] = {
      {"lines, same number", TDzExportMode::Detail, "XS-1", 1, 2},
      {"whole bills, same number", TDzExportMode::WholeBill, "XS-1", 1, 1},
      {"lines, another number", TDzExportMode::Detail, "XS-9", 2, 0},
      {"whole bills, another number", TDzExportMode::WholeBill, "XS-9", 2, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Host = TFakeHost();
    UI.Boxes.clear();
    TFakeGrid bills = TwoBills(), lines = TwoBillsLines();
    bills.Set(0, "Djh", c.Number);
    lines.Set(0, "Djh", c.Number);
    lines.Set(1, "Djh", c.Number);
    TDzExportResult r = c.Mode == TDzExportMode::Detail ? Run(c.Mode, lines) : Run(c.Mode, bills, &lines);
    EXPECT_EQ(r.Saved, c.Saved);
    EXPECT_EQ(Count("已在发票文件“" + other.File + "”中导出，不能再次导出！"), c.Refused);
    EXPECT_EQ(Count("XS-1.xml"), c.Refused);
    EXPECT_EQ(Journal->Load(), std::vector<TDzJournalEntry>{other});
    for (const String& file : ListFiles(Base, "*.xml"))
      if (Base + "/" + file != other.File) DeleteFile(Base + "/" + file);
  }

  // Opened on its own database, the entry is finished.
  Host = TFakeHost();
  Host.Database = "另一账套";
  UI.Boxes.clear();
  f = Finish();
  EXPECT_EQ(f.Finished, 1);
  EXPECT_EQ(Host.Calls, (std::vector<String>{"Vq_UpdateInvoceTag 1.1", "Vq_UpdateInvoceTag 1.2"}));
  EXPECT_FALSE(FileExists(Journal->FileName()));
}

// The form opening in a database that holds every bill of another
// database's entries under their numbers asks once, for all of them,
// whether it is that database moved or restored. "Another one" leaves
// them and is not asked again there; "the same" finishes them. Entries
// whose bills are not held here are named once, in one box.
TEST_F(DzJournalFlow, EntriesOfAMovedDatabaseAreAskedAboutOnce) {
  std::vector<TDzJournalEntry> entries;
  for (Integer bill : {1, 2, 3}) {
    TDzJournalEntry e = Written({{true, bill, 1}}, "XS-" + IntToStr(bill) + ".xml");
    e.Bills = "XS-" + IntToStr(bill);
    e.Database = "/old/host.db";
    entries.push_back(e);
  }
  // Bill 3 is another bill here.
  entries[2].Numbers = {{3, "XT-3"}};
  Journal->Save(entries);

  // A copy of that database: the user says it is another one.
  Host.Database = "/copy/test.db";
  UI.Answers = {false};
  TDzJournalFinish f = Finish();
  EXPECT_EQ(f.Foreign, 3);
  EXPECT_TRUE(Host.Calls.empty());
  ASSERT_EQ(UI.Boxes.size(), 2u);
  EXPECT_EQ(UI.Boxes[0].rfind("问:导出记录中有2张发票（“" + entries[0].File + "”（单据XS-1）、“" + entries[1].File +
                                  "”（单据XS-2））是在账套“/old/host.db”中导出的，不是现在的账套“/copy/test.db”",
                              0),
            0u)
      << GBKToUTF8(UI.Boxes[0]);
  EXPECT_EQ(UI.Boxes[1].rfind("提示:导出记录中有1张发票（“" + entries[2].File + "”（单据XS-3））是在账套“/old/host.db”中导出的", 0),
            0u)
      << GBKToUTF8(UI.Boxes[1]);
  EXPECT_EQ(Journal->Load().size(), 3u);
  // Not asked again there, at any opening; the refusal of their rows stays.
  for (int opening = 0; opening < 2; ++opening) {
    UI.Boxes.clear();
    f = Finish();
    EXPECT_TRUE(UI.Boxes.empty()) << GBKToUTF8(UI.Boxes[0]);
    EXPECT_EQ(f.Foreign, 3);
    EXPECT_EQ(f.Elsewhere.size(), 3u);
  }

  // The database itself, moved: the user says it is the same one.
  Host = TFakeHost();
  Host.Database = "/new/host.db";
  UI.Boxes.clear();
  UI.Answers = {true};
  f = Finish();
  EXPECT_EQ(f.Finished, 2);
  EXPECT_EQ(f.Foreign, 1);
  EXPECT_EQ(Host.Calls, (std::vector<String>{"Vq_UpdateInvoceTag 1.1", "Vq_UpdateInvoceTag 2.1"}));
  ASSERT_EQ(UI.Boxes.size(), 3u);
  EXPECT_EQ(UI.Boxes[0].rfind("问:导出记录中有2张发票", 0), 0u);
  EXPECT_EQ(UI.Boxes[1].rfind("提示:导出记录中有1张发票", 0), 0u);
  EXPECT_EQ(UI.Boxes[2].rfind("提示:上次导出时，有2张发票的文件已经保存", 0), 0u) << GBKToUTF8(UI.Boxes[2]);
  // The two finished stay, done, for the copy the user named.
  std::vector<TDzJournalEntry> rest = Journal->Load();
  ASSERT_EQ(rest.size(), 3u);
  EXPECT_TRUE(rest[0].Done && rest[1].Done);
  EXPECT_FALSE(rest[2].Done);
  EXPECT_EQ(rest[2].File, entries[2].File);
  EXPECT_EQ(rest[2].LeftIn, (std::vector<String>{"/copy/test.db", "/new/host.db"}));
  // The moved database says nothing more of them; the copy refuses their rows.
  UI.Boxes.clear();
  Host.Calls.clear();
  f = Finish();
  EXPECT_TRUE(UI.Boxes.empty());
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_EQ(f.Elsewhere.size(), 1u);  // the entry whose bills are others here
  Host.Database = "/copy/test.db";
  f = Finish();
  EXPECT_TRUE(UI.Boxes.empty());
  EXPECT_EQ(f.Elsewhere.size(), 3u);
}

// An entry that names no database (the host gave none, or the journal was
// written before entries named one) is finished only when its bills'
// numbers name bills of its ids; else it is set aside, named, once.
TEST_F(DzJournalFlow, AnEntryNamingNoDatabaseIsCheckedByItsBillNumbers) {
  const String before = "KpJournal 1\nentry\nfile=" + Base + "/XS-1.xml\nbills=XS-1\nwritten=1\nmark=L 1 1\nend\n";
  struct TCase {
    const char* Name;
    String Text;        // the journal as found
    Integer Offset;     // the host's ids are the bills' numbers plus this
    bool Finished;
  };
  TDzJournalEntry unnamed = Written({{true, 1, 1}});
  unnamed.Database.clear();
  DeleteFile(unnamed.File);
  const String unnamedText = "KpJournal 2\nentry\nfile=" + unnamed.File + "\nbills=XS-1\nwritten=1\nbill=1 XS-1\nmark=L 1 1\nend\n";
  const TCase cases[] = {
      {"a journal of before, same bills", before, 0, true},
      {"a journal of before, other ids", before, 100, false},
      {"no database named, same bills", unnamedText, 0, true},
      {"no database named, other ids", unnamedText, 100, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Host = TFakeHost();
    Host.Database.clear();
    Host.Offset = c.Offset;
    UI.Boxes.clear();
    for (const String& f : ListFiles(Base + "/data", "kpjournal.bad-*")) DeleteFile(Base + "/data/" + f);
    DeleteFile(Journal->FileName());
    ASSERT_TRUE(WriteNewFileText(Journal->FileName(), c.Text));
    TDzJournalFinish f = Finish();
    EXPECT_FALSE(FileExists(Journal->FileName()));
    ASSERT_EQ(UI.Boxes.size(), 1u);
    if (c.Finished) {
      EXPECT_EQ(f.Finished, 1);
      EXPECT_EQ(Host.Calls, std::vector<String>{"Vq_UpdateInvoceTag 1.1"});
      continue;
    }
    EXPECT_EQ(f.SetAside, 1);
    EXPECT_TRUE(Host.Calls.empty());
    std::vector<String> aside = ListFiles(Base + "/data", "kpjournal.bad-*");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(UI.Boxes[0].find("现在的账套中核对不上"), String::npos) << GBKToUTF8(UI.Boxes[0]);
    EXPECT_NE(UI.Boxes[0].find("单据ID 1"), String::npos) << GBKToUTF8(UI.Boxes[0]);
    EXPECT_NE(UI.Boxes[0].find(aside[0]), String::npos);
    // Said once.
    UI.Boxes.clear();
    Finish();
    EXPECT_TRUE(UI.Boxes.empty());
  }
}

// A journal cut short: the entries that read whole are finished, only the
// rest is set aside.
TEST_F(DzJournalFlow, AJournalCutShortFinishesItsWholeEntries) {
  const TDzJournalEntry first = Written({{true, 1, 1}});
  TDzJournalEntry second = Written({{true, 2, 1}}, "XS-2.xml");
  second.Bills = "XS-2";
  Journal->Save({first, second});
  const String text = ReadFileText(Journal->FileName());
  for (size_t cut : {size_t(1), size_t(4), size_t(9)}) {
    SCOPED_TRACE(cut);
    Host = TFakeHost();
    UI.Boxes.clear();
    DeleteFile(Journal->FileName());
    ASSERT_TRUE(WriteNewFileText(Journal->FileName(), text.substr(0, text.size() - cut)));
    TDzJournalFinish f = Finish();
    EXPECT_EQ(f.Finished, 1);
    EXPECT_EQ(Host.Calls, std::vector<String>{"Vq_UpdateInvoceTag 1.1"});
    ASSERT_EQ(UI.Boxes.size(), 2u);
    EXPECT_NE(UI.Boxes[0].find("有1条记录已损坏或不完整"), String::npos) << GBKToUTF8(UI.Boxes[0]);
    EXPECT_NE(UI.Boxes[1].find("现已补做标记"), String::npos);
    EXPECT_FALSE(FileExists(Journal->FileName()));
    // The whole text is kept aside.
    std::vector<String> aside = ListFiles(Base + "/data", "kpjournal.bad-*");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFileText(Base + "/data/" + aside[0]), text.substr(0, text.size() - cut));
    DeleteFile(Base + "/data/" + aside[0]);
  }
}

// A mark the host can never make (the bill or line is gone) is said once;
// the entry's other marks are made and the entry is set aside.
TEST_F(DzJournalFlow, AMarkThatCanNeverBeMadeIsSaidOnceAndItsEntrySetAside) {
  TDzJournalEntry e = Written({{true, 999, 1}, {true, 1, 1}});
  Journal->Save({e});
  Host.Gone = {999};
  TDzJournalFinish f = Finish();
  EXPECT_EQ(f.SetAside, 1);
  EXPECT_EQ(Host.Calls, std::vector<String>{"Vq_UpdateInvoceTag 1.1"});
  ASSERT_EQ(UI.Boxes.size(), 1u);
  std::vector<String> aside = ListFiles(Base + "/data", "kpjournal.bad-*");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_NE(UI.Boxes[0].find("主程序中已经没有单据XS-999（单据ID 999）第1行，这些标记永远无法补做"), String::npos)
      << GBKToUTF8(UI.Boxes[0]);
  EXPECT_NE(UI.Boxes[0].find(aside[0]), String::npos);
  EXPECT_EQ(UI.Boxes[0].find("has no line"), String::npos);
  EXPECT_FALSE(FileExists(Journal->FileName()));
  // The form works again: nothing more to say.
  UI.Boxes.clear();
  Host.Calls.clear();
  f = Finish();
  EXPECT_TRUE(UI.Boxes.empty());
  EXPECT_TRUE(Host.Calls.empty());

  // A host that fails for now keeps the entry.
  Journal->Save({e});
  Host = TFakeHost();
  Host.FailAt = 1;
  f = Finish();
  EXPECT_EQ(f.Left, 1);
  EXPECT_EQ(Journal->Load().size(), 1u);
}

// A box naming only the first few of many invoices it could not finish
// sends the user to the whole list. When that list cannot be written, an
// invoice set aside (said once, never again) must be named in the box
// itself: counted among the "similar" ones, its bill stayed claimed with no
// word to the user.
TEST_F(DzJournalFlow, AnInvoiceSetAsideIsNamedWhenTheWholeListCannotBeWritten) {
  std::vector<TDzJournalEntry> entries;
  for (Integer bill = 1; bill <= 4; ++bill) {
    TDzJournalEntry e = Written({{true, bill, 1}}, "XS-" + IntToStr(bill) + ".xml");
    e.Bills = "XS-" + IntToStr(bill);
    // The first three wait for a folder that cannot be reached.
    if (bill < 4) e.Temp = Base + "/away/.kelo-1-" + IntToStr(bill) + ".tmp";
    entries.push_back(e);
  }
  Journal->Save(entries);
  Host.Gone = {4};
  TFileFaults injected({{TFileStep::Create, EACCES, ".list-"}});
  const TDzJournalFinish f = Finish();
  ASSERT_EQ(f.SetAside, 1);
  ASSERT_EQ(UI.Boxes.size(), 1u);
  const String& box = UI.Boxes[0];
  EXPECT_NE(box.find("单据XS-4（单据ID 4）"), String::npos) << GBKToUTF8(box);
  EXPECT_EQ(box.find("情况相似"), String::npos) << GBKToUTF8(box);
}

// A bill whose mark failed is named in one state only, whatever number of
// its lines the invoice holds.
TEST_F(DzJournalFlow, AWholeBillMarkFailureNamesEachBillOnce) {
  std::vector<TBill> b(3);
  b[1].billid = "2", b[1].Djh = "XS-2";
  b[2].billid = "3", b[2].Djh = "XS-3";
  TFakeGrid bills = BillGrid(b);
  std::vector<TLine> l(5);
  l[1].ord = "2", l[1].PRec = "2";
  l[2].billid = "2", l[2].Djh = "XS-2";
  l[3].billid = "2", l[3].Djh = "XS-2", l[3].ord = "2", l[3].PRec = "2";
  l[4].billid = "3", l[4].Djh = "XS-3";
  TFakeGrid lines = LineGrid(l);
  Source.RowsGrid = &bills;
  Source.LinesGrid = &lines;
  TDzExportOptions o = Options(TDzExportMode::WholeBill);
  o.MergeByBuyer = true;
  Host.FailAt = 2;
  TDzExportResult r = ::DzExport(o, Source, Host, UI, Journal.get());
  EXPECT_TRUE(r.Failed);
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_NE(UI.Boxes[0].find("已标记：XS-1。标记结果不明：XS-2。尚未标记：XS-3。"), String::npos)
      << GBKToUTF8(UI.Boxes[0]);
  ASSERT_EQ(Journal->Load().size(), 1u);
  EXPECT_EQ(Journal->Load()[0].Marks, (std::vector<TDzMark>{{false, 1, 0}, {false, 2, 0}, {false, 3, 0}}));
}

// Files written but not yet under their names when the export stopped
// (their temporaries named in the journal) are put under their names and
// marked; a file the invoicing client took away is still marked.
TEST_F(DzJournalFlow, FilesWrittenBeforeACrashAreFinishedWhereverTheyAre) {
  String id;
  {
    TDzJournalLock lock;
    String why;
    ASSERT_TRUE(lock.Take(*Journal, why));
    id = lock.Id();
  }
  TDurableBatch batch;
  batch.SetOwner(id);
  const String placed = Base + "/XS-1.xml", moved = Base + "/XS-2.xml";
  const size_t a = batch.Stage(placed, "<Kp>1</Kp>"), b = batch.Stage(moved, "<Kp>2</Kp>");
  batch.Sync();
  batch.KeepStaged();
  TDzJournalEntry one, two;
  one.File = placed, one.Temp = batch.StagedName(a), one.Bills = "XS-1", one.Written = true;
  one.Database = Host.Database, one.Numbers = {{1, "XS-1"}}, one.Marks = {{true, 1, 1}};
  two = one;
  two.File = moved, two.Temp = batch.StagedName(b), two.Bills = "XS-2", two.Numbers = {{2, "XS-2"}};
  two.Marks = {{true, 2, 1}};
  Journal->Save({one, two});
  // The second was placed and imported by the client before the crash.
  ASSERT_TRUE(RenameFile(two.Temp, moved));
  ASSERT_TRUE(DeleteFile(moved));
  TDzJournalFinish f = Finish();
  EXPECT_EQ(f.Finished, 2);
  EXPECT_EQ(Host.Calls, (std::vector<String>{"Vq_UpdateInvoceTag 1.1", "Vq_UpdateInvoceTag 2.1"}));
  EXPECT_EQ(ReadFileText(placed), "<Kp>1</Kp>");
  EXPECT_EQ(ListFiles(Base, "*"), std::vector<String>{"XS-1.xml"});
  EXPECT_FALSE(FileExists(Journal->FileName()));
}

// One sync of each file and a handful for the export, not a handful per
// invoice.
TEST_F(DzJournalFlow, AnExportSyncsEachFileOnceAndTheRestOncePerExport) {
  std::vector<TLine> l(6);
  for (size_t i = 0; i < l.size(); ++i) l[i].billid = IntToStr(Integer(i) + 1), l[i].Djh = "XS-" + l[i].billid;
  TFakeGrid lines = LineGrid(l);
  const uint64_t before = DurableSyncCount();
  TDzExportResult r = Run(TDzExportMode::Detail, lines);
  EXPECT_EQ(r.Saved, 6);
  EXPECT_LE(DurableSyncCount() - before, 6u + 3u);
  EXPECT_FALSE(FileExists(Journal->FileName()));
}

namespace {

// A host whose marks go into a file as they are made, so that they
// outlive a killed process; it kills its own process at mark KillAt.
class TMarksFileHost : public TFakeHost {
 public:
  String File;
  Integer KillAt = 0;
  void UpdateInvoceTag(Integer billid, Integer ord) override {
    if (++FMarks == KillAt) kill(getpid(), SIGKILL);
    const std::string line = std::to_string(billid) + "." + std::to_string(ord) + "\n";
    const int fd = open(GBKToUTF8(File).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      if (write(fd, line.data(), line.size()) < 0) _exit(3);
      close(fd);
    }
  }

 private:
  Integer FMarks = 0;
};

}  // namespace

// The export killed at every step of its files, its journal and its
// marks; the invoicing client takes every file it can see; the journal is
// finished. Then each invoice the client took has all its lines marked,
// and no line is marked whose invoice the client did not get.
TEST_F(DzJournalFlow, AnExportKilledAnywhereLosesNothingAndInvoicesNothingTwice) {
  struct TKill {
    TFileStep Step;
    uint32_t Skip;
  };
  std::vector<TKill> kills;
  for (TFileStep step : {TFileStep::Create, TFileStep::Write, TFileStep::Sync, TFileStep::Rename, TFileStep::SyncFolder})
    for (uint32_t skip = 0; skip < 4; ++skip) kills.push_back({step, skip});
  const Integer markKills = 5;  // four marks, and none
  // A kill keeps what the system holds for the files: their syncs change
  // nothing here, and cost time.
  TFileSyncsOff syncsOff;
  // Bills 1 (lines 1, 2), 2 and 3: three invoices.
  const std::map<String, std::vector<String>> linesOf = {
      {"XS-1", {"1.1", "1.2"}}, {"XS-2", {"2.1"}}, {"XS-3", {"3.1"}}};
  for (size_t k = 0; k < kills.size() + size_t(markKills); ++k) {
    SCOPED_TRACE(k);
    const String out = Base + "/out" + IntToStr(Integer(k)), taken = Base + "/taken" + IntToStr(Integer(k));
    const String marks = Base + "/marks" + IntToStr(Integer(k));
    ASSERT_TRUE(ForceDirectories(out) && ForceDirectories(taken));
    DeleteFile(Journal->FileName());
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::vector<TLine> l(4);
      l[1].ord = "2", l[1].PRec = "2";
      l[2].billid = "2", l[2].Djh = "XS-2";
      l[3].billid = "3", l[3].Djh = "XS-3", l[3].BRec = "2";
      TFakeGrid lines = LineGrid(l);
      TMarksFileHost host;
      host.File = marks;
      std::vector<TFileFault> faults;
      if (k < kills.size())
        faults.push_back({kills[k].Step, -SIGKILL, String(), kills[k].Skip});
      else
        host.KillAt = Integer(k - kills.size()) + 1;
      TFileFaults injected(faults);
      TFakeSource source;
      source.RowsGrid = &lines;
      TFakeUI ui;
      TDzExportOptions o = Options(TDzExportMode::Detail);
      o.AutoPath = out;
      ::DzExport(o, source, host, ui, Journal.get());
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The client takes every invoice file it sees, before the form opens
    // and after.
    std::vector<String> got;
    auto take = [&] {
      for (const String& f : ListFiles(out, "*.xml")) {
        const String xml = ReadFileText(out + "/" + f);
        ASSERT_TRUE(RenameFile(out + "/" + f, taken + "/" + f));
        for (const auto& [bill, lines] : linesOf)
          if (xml.find("<Djh>" + bill + "</Djh>") != String::npos) got.push_back(bill);
      }
    };
    take();
    TMarksFileHost host;
    host.File = marks;
    TFakeUI ui;
    DzFinishJournal(*Journal, host, ui, String());
    EXPECT_FALSE(FileExists(Journal->FileName()));
    take();
    std::set<String> marked, expected;
    if (FileExists(marks)) {
      const String text = ReadFileText(marks);
      for (size_t from = 0; from < text.size();) {
        const size_t nl = text.find('\n', from);
        marked.insert(text.substr(from, nl - from));
        from = nl + 1;
      }
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "an invoice written twice";
    for (const String& bill : got)
      for (const String& line : linesOf.at(bill)) expected.insert(line);
    EXPECT_EQ(marked, expected);
    // What no journal names any more is no file the client could see.
    for (const String& f : ListFiles(out, "*")) EXPECT_EQ(f.rfind(".kelo-", 0), 0u) << GBKToUTF8(f);
  }
}

// Files written into a folder that is away when the form opens (a share,
// a removable disk; here removed, or a file in its place): nothing can
// tell whether they were placed, so nothing is marked and the entry
// waits, naming the folder; back, the files are placed and marked. An
// entry of before whose file's folder is away is not dropped either.
TEST_F(DzJournalFlow, AFolderThatCannotBeReachedDecidesNothing) {
  struct TCase {
    const char* Name;
    bool FileInPlace;  // a file where the folder was, else nothing
  };
  for (const TCase& c : {TCase{"removed", false}, TCase{"a file in its place", true}}) {
    SCOPED_TRACE(c.Name);
    Host = TFakeHost();
    UI.Boxes.clear();
    const String out = Base + "/out", away = Base + "/away";
    ASSERT_TRUE(ForceDirectories(out));
    TDurableBatch batch;
    const size_t a = batch.Stage(out + "/XS-1.xml", "<Kp>1</Kp>");
    batch.Sync();
    batch.KeepStaged();
    TDzJournalEntry e;
    e.File = out + "/XS-1.xml", e.Temp = batch.StagedName(a), e.Bills = "XS-1", e.Written = true;
    e.Database = Host.Database, e.Numbers = {{1, "XS-1"}}, e.Marks = {{true, 1, 1}};
    TDzJournalEntry before;  // a journal of before: entered, file maybe written
    before.File = out + "/XS-2.xml", before.Bills = "XS-2", before.Database = Host.Database;
    before.Numbers = {{2, "XS-2"}}, before.Marks = {{true, 2, 1}};
    ASSERT_TRUE(WriteNewFileText(before.File, "<Kp>2</Kp>"));
    Journal->Save({e, before});
    ASSERT_TRUE(RenameFile(out, away));
    if (c.FileInPlace) {
      ASSERT_TRUE(WriteNewFileText(out, "not a folder"));
    }

    TDzJournalFinish f = Finish();
    EXPECT_TRUE(Host.Calls.empty());
    EXPECT_EQ(f.Left, 2);
    EXPECT_EQ(f.Finished + f.Dropped + f.SetAside, 0);
    EXPECT_EQ(Journal->Load(), (std::vector<TDzJournalEntry>{e, before}));
    ASSERT_EQ(UI.Boxes.size(), 1u);
    EXPECT_EQ(UI.Boxes[0].rfind("错误:", 0), 0u);
    EXPECT_NE(UI.Boxes[0].find("所在的文件夹“" + out + "”现在无法访问（" +
                               String(c.FileInPlace ? "路径中有一段不是文件夹" : "文件或文件夹不存在") + "）"),
              String::npos)
        << GBKToUTF8(UI.Boxes[0]);
    EXPECT_EQ(UI.Boxes[0].find("现已补做标记"), String::npos);
    // Its rows stay refused meanwhile.
    EXPECT_EQ(f.Exported.size(), 2u);

    if (c.FileInPlace) {
      ASSERT_TRUE(DeleteFile(out));
    }
    ASSERT_TRUE(RenameFile(away, out));
    UI.Boxes.clear();
    f = Finish();
    EXPECT_EQ(f.Finished, 2);
    EXPECT_EQ(Host.Calls, (std::vector<String>{"Vq_UpdateInvoceTag 1.1", "Vq_UpdateInvoceTag 2.1"}));
    EXPECT_EQ(ReadFileText(out + "/XS-1.xml"), "<Kp>1</Kp>");
    EXPECT_FALSE(FileExists(Journal->FileName()));
    std::system(("rm -rf '" + GBKToUTF8(out) + "'").c_str());
  }
}

// An entry with a mark the host can never make and a later mark that
// fails for now ends in one state: kept, to be finished; not also set
// aside with "以后不再提示".
TEST_F(DzJournalFlow, AnEntryEndsInOneStateAndTheMessageSaysWhichOne) {
  TDzJournalEntry e = Written({{true, 999, 1}, {true, 1, 1}});
  e.Numbers = {{999, "XS-999"}, {1, "XS-1"}};
  Journal->Save({e});
  Host.Gone = {999};
  Host.FailAt = 1;
  TDzJournalFinish f = Finish();
  EXPECT_EQ(f.Left, 1);
  EXPECT_EQ(f.SetAside, 0);
  EXPECT_EQ(f.Finished, 0);
  EXPECT_TRUE(ListFiles(Base + "/data", "kpjournal.bad-*").empty());
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_EQ(UI.Boxes[0].find("以后不再提示"), String::npos) << GBKToUTF8(UI.Boxes[0]);
  EXPECT_NE(UI.Boxes[0].find("主程序中已经没有单据XS-999（单据ID 999）第1行，这些标记永远无法补做"), String::npos)
      << GBKToUTF8(UI.Boxes[0]);
  EXPECT_NE(UI.Boxes[0].find("这条记录也保留"), String::npos) << GBKToUTF8(UI.Boxes[0]);
  ASSERT_EQ(Journal->Load().size(), 1u);
  EXPECT_EQ(Journal->Load()[0].Marks, e.Marks);

  // The host back: the mark that can be made is made, and only now the
  // entry is set aside for the one that never can.
  Host = TFakeHost();
  Host.Gone = {999};
  UI.Boxes.clear();
  f = Finish();
  EXPECT_EQ(f.SetAside, 1);
  EXPECT_EQ(f.Left, 0);
  EXPECT_EQ(Host.Calls, std::vector<String>{"Vq_UpdateInvoceTag 1.1"});
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_NE(UI.Boxes[0].find("以后不再提示"), String::npos);
  EXPECT_EQ(ListFiles(Base + "/data", "kpjournal.bad-*").size(), 1u);
  EXPECT_FALSE(FileExists(Journal->FileName()));
}

// A kill amid the marks of many invoices: the next opening says in one
// box what it finished (how many, the first few files, where the whole
// list is), and in one box what it could not.
TEST_F(DzJournalFlow, AKillAmidManyMarksIsReportedInTwoBoxes) {
  constexpr Integer kInvoices = 150;
  TFileSyncsOff syncsOff;
  const String marks = Base + "/marks";
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<TLine> l(static_cast<size_t>(kInvoices));
    for (size_t i = 0; i < l.size(); ++i) l[i].billid = IntToStr(Integer(i) + 1), l[i].Djh = "XS-" + l[i].billid;
    TFakeGrid lines = LineGrid(l);
    TMarksFileHost host;
    host.File = marks;
    host.KillAt = 11;
    TFakeSource source;
    source.RowsGrid = &lines;
    TFakeUI ui;
    ::DzExport(Options(TDzExportMode::Detail), source, host, ui, Journal.get());
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(Journal->Load().size(), size_t(kInvoices));

  // Two of the bills went from the host meanwhile.
  Host.Gone = {20, 30};
  TDzJournalFinish f = Finish();
  EXPECT_EQ(f.Finished, kInvoices - 2);
  EXPECT_EQ(f.SetAside, 2);
  ASSERT_EQ(UI.Boxes.size(), 2u) << GBKToUTF8(UI.Boxes[0]);
  std::vector<String> lists = ListFiles(Base + "/data", "kpjournal.list-*.txt");
  ASSERT_EQ(lists.size(), 1u);
  const String list = Base + "/data/" + lists[0];
  EXPECT_EQ(UI.Boxes[0].rfind("提示:上次导出时，有148张发票的文件已经保存", 0), 0u) << GBKToUTF8(UI.Boxes[0]);
  EXPECT_NE(UI.Boxes[0].find("购方甲XS-1- 20261213102030.xml”（单据XS-1）、"), String::npos) << GBKToUTF8(UI.Boxes[0]);
  EXPECT_NE(UI.Boxes[0].find("等。完整清单已写入“" + list + "”。"), String::npos) << GBKToUTF8(UI.Boxes[0]);
  EXPECT_EQ(UI.Boxes[0].find("XS-4-"), String::npos) << "names only the first few";
  EXPECT_EQ(UI.Boxes[1].rfind("错误:上次导出的发票中，有2张没能补做完：", 0), 0u) << GBKToUTF8(UI.Boxes[1]);
  EXPECT_NE(UI.Boxes[1].find("单据XS-20（单据ID 20）"), String::npos);
  EXPECT_NE(UI.Boxes[1].find("单据XS-30（单据ID 30）"), String::npos);
  // The list holds every invoice.
  const String text = ReadFileText(list);
  for (Integer bill = 1; bill <= kInvoices; ++bill)
    EXPECT_NE(text.find("\tXS-" + IntToStr(bill) + "\t"), String::npos) << bill;
  // Nothing waits: the two gone bills are kept only as done, refused in a
  // database that still holds them.
  std::vector<Integer> done;
  for (const TDzJournalEntry& e : Journal->Load()) {
    EXPECT_TRUE(e.Done) << GBKToUTF8(e.Bills);
    for (const TDzMark& m : e.Marks) done.push_back(m.BillId);
  }
  EXPECT_EQ(done, (std::vector<Integer>{20, 30}));
}

// An export the journal refuses (its folder read-only or full) leaves no
// dated folder it made; one that wrote keeps its folder.
TEST_F(DzJournalFlow, ARefusedExportLeavesNoFolderItMade) {
  TFakeGrid rows = TwoBills(), lines = TwoBillsLines();
  TDzExportOptions o = Options(TDzExportMode::WholeBill);
  o.Target = TDzTarget::Manual;
  o.HandPath = Base + "/hand";
  Source.RowsGrid = &rows;
  Source.LinesGrid = &lines;
  {
    TFileFaults faults({{TFileStep::Create, EROFS, "kpjournal", 0, 0}});
    ::DzExport(o, Source, Host, UI, Journal.get());
  }
  EXPECT_FALSE(DirectoryExists(o.HandPath));
  EXPECT_EQ(Count("文件系统是只读的"), 1u);
  EXPECT_TRUE(Host.Calls.empty());
}

// Temporaries a kill left before the journal named them go at the next
// export into their folder: those of this journal and machine whose
// process is gone and no entry names. One an unfinished entry names (here
// another database's), one of a running process, one of another machine,
// one of another journal and one that names no journal stay.
TEST_F(DzJournalFlow, TemporariesNoEntryNamesGoAtTheNextExport) {
  String tag, id;
  {
    TDurableBatch probe;
    probe.Stage(Base + "/probe", "");
    const String n = ExtractFileName(probe.StagedName(0));
    tag = n.substr(n.size() - 12, 8);
    TDzJournalLock lock;
    String why;
    ASSERT_TRUE(lock.Take(*Journal, why));
    id = lock.Id();
  }
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const String dead = IntToStr(Integer(child)), alive = IntToStr(Integer(getppid()));
  const String other = tag == "00000000" ? "11111111" : "00000000";
  const String mine = "-j" + id, others = id == "0123456789abcdef" ? "-jfedcba9876543210" : "-j0123456789abcdef";
  const String orphan = ".kelo-" + dead + "-1-" + tag + mine + ".tmp",
               named = ".kelo-" + dead + "-2-" + tag + mine + ".tmp",
               running = ".kelo-" + alive + "-3-" + tag + mine + ".tmp",
               foreign = ".kelo-" + dead + "-4-" + other + mine + ".tmp",
               anotherJournal = ".kelo-" + dead + "-5-" + tag + others + ".tmp",
               noJournal = ".kelo-" + dead + "-6-" + tag + ".tmp";
  for (const String& n : {orphan, named, running, foreign, anotherJournal, noJournal})
    ASSERT_TRUE(WriteNewFileText(Base + "/" + n, "<Kp/>"));
  // An entry of another database: left as it is, its temporary unplaced.
  TDzJournalEntry e;
  e.File = Base + "/XS-9.xml", e.Temp = Base + "/" + named, e.Bills = "XS-9", e.Written = true;
  e.Database = "another.db", e.Numbers = {{9, "XS-9"}}, e.Marks = {{true, 9, 1}};
  Journal->Save({e});
  TFakeGrid rows = TwoBills(), lines = TwoBillsLines();
  Run(TDzExportMode::WholeBill, rows, &lines);
  EXPECT_FALSE(FileExists(Base + "/" + orphan));
  for (const String& n : {named, running, foreign, anotherJournal, noJournal})
    EXPECT_TRUE(FileExists(Base + "/" + n)) << n;
}

namespace {

// A host whose bills of some ids now carry other numbers (a backup
// restored under the same name, ids handed out again): the marks of such
// an id go through, on another bill.
class TRenumberedHost : public TFakeHost {
 public:
  std::set<Integer> Renumbered;
  std::vector<TDzMark> HeldUnder(const String& billcode, bool lines) override {
    std::vector<TDzMark> held = TFakeHost::HeldUnder(billcode, lines);
    std::erase_if(held, [&](const TDzMark& m) { return Renumbered.count(m.BillId) > 0; });
    return held;
  }
};

// A host that cannot tell its database's name for now.
class TNamelessHost : public TFakeHost {
 public:
  String DatabaseName() override { throw EHostCallError("no master data yet"); }
};

}  // namespace

// The database's name alone does not make an entry this database's: a
// backup restored under the same name holds other bills under the
// entry's ids. A mark goes only to a bill held under the number the entry
// recorded for it; the others are said to be gone and the entry is set
// aside, the bills that check still being marked.
TEST_F(DzJournalFlow, TheSameNameMarksOnlyBillsHeldUnderTheirNumbers) {
  struct TCase {
    const char* Name;
    std::set<Integer> Renumbered;
    std::vector<String> Calls;
  };
  const TCase cases[] = {
      {"every bill another one", {1, 2}, {}},
      {"one of the two", {2}, {"Vq_UpdateInvoceTag 1.1"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const String& f : ListFiles(Base + "/data", "kpjournal.bad-*")) DeleteFile(Base + "/data/" + f);
    DeleteFile(Base + "/XS-1.xml");
    UI.Boxes.clear();
    Journal->Save({Written({{true, 1, 1}, {true, 2, 1}})});
    TRenumberedHost host;
    host.Renumbered = c.Renumbered;
    TDzJournalFinish f = DzFinishJournal(*Journal, host, UI, String());
    EXPECT_EQ(host.Calls, c.Calls);
    EXPECT_EQ(f.SetAside, 1);
    EXPECT_EQ(f.Finished, 0);
    ASSERT_EQ(UI.Boxes.size(), 1u);
    EXPECT_NE(UI.Boxes[0].find("单据XS-2（单据ID 2）第1行，这些标记永远无法补做"), String::npos) << GBKToUTF8(UI.Boxes[0]);
    EXPECT_EQ(ListFiles(Base + "/data", "kpjournal.bad-*").size(), 1u);
    // Nothing waits; with no bill here, the entry is kept as done for the
    // database that holds its bills to refuse them.
    for (const TDzJournalEntry& e : Journal->Load()) EXPECT_TRUE(e.Done && c.Calls.empty()) << "the entry waits";
  }
}

// A host that cannot name its database for now decides nothing about an
// entry that names one: the entry may be a copy's, whose bills this
// database holds under the same numbers. It waits, and its rows stay
// refused.
TEST_F(DzJournalFlow, AnEntryNamingADatabaseWaitsWhileTheHostCannotNameItsOwn) {
  TDzJournalEntry e = Written({{true, 1, 1}});
  e.Database = "/live/host.db";
  Journal->Save({e});
  TNamelessHost host;
  TDzJournalFinish f = DzFinishJournal(*Journal, host, UI, String());
  EXPECT_TRUE(host.Calls.empty());
  EXPECT_EQ(f.Finished, 0);
  EXPECT_EQ(f.Left, 1);
  EXPECT_EQ(f.Exported.size(), 1u);
  EXPECT_EQ(Journal->Load(), std::vector<TDzJournalEntry>{e});
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_NE(UI.Boxes[0].find("/live/host.db"), String::npos) << GBKToUTF8(UI.Boxes[0]);
}

// The answer "another database" written more than once, or beside an
// empty one, still keeps the question away; the rows stay refused.
TEST_F(DzJournalFlow, ARepeatedAnswerLineKeepsTheQuestionAway) {
  TDzJournalEntry e = Written({{true, 1, 1}});
  e.Database = "/live/host.db";
  e.LeftIn = {"", Host.Database, Host.Database};
  Journal->Save({e});
  TDzJournalFinish f = Finish();
  EXPECT_TRUE(UI.Boxes.empty()) << GBKToUTF8(UI.Boxes[0]);
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_EQ(f.Foreign, 1);
  EXPECT_EQ(f.Elsewhere.size(), 1u);
  EXPECT_EQ(Journal->Load(), std::vector<TDzJournalEntry>{e});
}

// Folders that answer nothing sensible: a link that loops, a link to a
// file. The staged file's fate is unknown: nothing is marked, the entry
// waits and names the folder.
TEST_F(DzJournalFlow, AFolderThatLoopsOrIsAFileLinkDecidesNothing) {
  for (const char* how : {"loop", "file"}) {
    SCOPED_TRACE(how);
    Host = TFakeHost();
    UI.Boxes.clear();
    const String out = Base + "/out", away = Base + "/away";
    ASSERT_TRUE(ForceDirectories(out));
    TDurableBatch batch;
    const size_t a = batch.Stage(out + "/XS-1.xml", "<Kp>1</Kp>");
    batch.Sync();
    batch.KeepStaged();
    TDzJournalEntry e;
    e.File = out + "/XS-1.xml", e.Temp = batch.StagedName(a), e.Bills = "XS-1", e.Written = true;
    e.Database = Host.Database, e.Numbers = {{1, "XS-1"}}, e.Marks = {{true, 1, 1}};
    Journal->Save({e});
    ASSERT_TRUE(RenameFile(out, away));
    const std::string target = std::string(how) == "loop" ? GBKToUTF8(out) : GBKToUTF8(Base + "/data/kpjournal");
    ASSERT_EQ(symlink(target.c_str(), GBKToUTF8(out).c_str()), 0);
    TDzJournalFinish f = Finish();
    EXPECT_TRUE(Host.Calls.empty());
    EXPECT_EQ(f.Left, 1);
    EXPECT_EQ(Journal->Load(), std::vector<TDzJournalEntry>{e});
    ASSERT_EQ(UI.Boxes.size(), 1u);
    EXPECT_NE(UI.Boxes[0].find("所在的文件夹“" + out + "”现在无法访问"), String::npos) << GBKToUTF8(UI.Boxes[0]);
    ASSERT_TRUE(DeleteFile(out));
    ASSERT_TRUE(RenameFile(away, out));
    UI.Boxes.clear();
    f = Finish();
    EXPECT_EQ(f.Finished, 1);
    EXPECT_EQ(ReadFileText(out + "/XS-1.xml"), "<Kp>1</Kp>");
    std::system(("rm -rf '" + GBKToUTF8(out) + "'").c_str());
  }
}

// A database copied with an invoice pending; the user says in the copy it
// is another database, and the original finishes the entry. The copy
// still holds the bills unmarked under the same ids and numbers: they
// stay refused there, as the answer's box said, whether the copy is
// opened before the original or after it.
TEST_F(DzJournalFlow, AnEntryFinishedInItsDatabaseStaysRefusedInTheCopyTheUserNamed) {
  TDzJournalEntry e = Written({{true, 1, 1}, {true, 1, 2}});
  e.Database = "/live/host.db";
  Journal->Save({e});

  Host.Database = "/test/copy.db";
  UI.Answers = {false};
  Finish();
  ASSERT_EQ(Count("问:"), 1u);

  Host = TFakeHost();
  Host.Database = "/live/host.db";
  UI.Boxes.clear();
  TDzJournalFinish f = Finish();
  EXPECT_EQ(f.Finished, 1);
  EXPECT_EQ(Host.Calls, (std::vector<String>{"Vq_UpdateInvoceTag 1.1", "Vq_UpdateInvoceTag 1.2"}));
  // Finished there: nothing more to say or mark there.
  for (int opening = 0; opening < 2; ++opening) {
    Host.Calls.clear();
    UI.Boxes.clear();
    f = Finish();
    EXPECT_TRUE(UI.Boxes.empty()) << GBKToUTF8(UI.Boxes[0]);
    EXPECT_TRUE(Host.Calls.empty());
    EXPECT_EQ(f.Finished + f.Left + f.SetAside, 0);
  }

  // The copy again: no question, and its rows of bill 1 are refused.
  for (TDzExportMode mode : {TDzExportMode::Detail, TDzExportMode::WholeBill}) {
    SCOPED_TRACE(mode == TDzExportMode::Detail ? "detail" : "whole bill");
    Host = TFakeHost();
    Host.Database = "/test/copy.db";
    UI.Boxes.clear();
    TFakeGrid bills = TwoBills(), lines = TwoBillsLines();
    TDzExportResult r = mode == TDzExportMode::Detail ? Run(mode, lines) : Run(mode, bills, &lines);
    EXPECT_EQ(r.Saved, 1);
    EXPECT_EQ(Count("问:"), 0u);
    EXPECT_EQ(Count("已在发票文件“" + e.File + "”中导出，不能再次导出！"), mode == TDzExportMode::Detail ? 2u : 1u);
    for (const String& c : Host.Calls) EXPECT_EQ(c.find(" 1."), String::npos) << GBKToUTF8(c);
    for (const String& file : ListFiles(Base, "*.xml"))
      if (Base + "/" + file != e.File) DeleteFile(Base + "/" + file);
  }
}

// The journal's folder refusing new files (read-only, full) while many
// entries are finished and one fails again: the marks are made, one box
// says the whole list could not be written, one names what failed; the
// failed entry stays and is finished at the next opening, marking nothing
// else again.
TEST_F(DzJournalFlow, AJournalFolderThatTakesNoFileStillFinishesAndSaysSo) {
  std::vector<TDzJournalEntry> entries;
  for (Integer bill = 1; bill <= 5; ++bill) {
    TDzJournalEntry e = Written({{true, bill, 1}}, "XS-" + IntToStr(bill) + ".xml");
    e.Bills = "XS-" + IntToStr(bill);
    entries.push_back(e);
  }
  Journal->Save(entries);
  std::vector<String> marks;
  for (Integer bill = 1; bill <= 4; ++bill) marks.push_back("Vq_UpdateInvoceTag " + IntToStr(bill) + ".1");
  Host.FailAt = 5;
  {
    TFileFaults faults({{TFileStep::Create, EROFS, "kpjournal.list-", 0, 0}});
    TDzJournalFinish f = Finish();
    EXPECT_EQ(f.Finished, 4);
    EXPECT_EQ(f.Left, 1);
  }
  EXPECT_EQ(Host.Calls, marks);
  ASSERT_EQ(UI.Boxes.size(), 2u);
  EXPECT_NE(UI.Boxes[0].find("有4张发票的文件已经保存"), String::npos) << GBKToUTF8(UI.Boxes[0]);
  EXPECT_NE(UI.Boxes[0].find("等。完整清单未能写出（文件系统是只读的）。"), String::npos) << GBKToUTF8(UI.Boxes[0]);
  EXPECT_EQ(UI.Boxes[1].rfind("错误:", 0), 0u);
  EXPECT_NE(UI.Boxes[1].find("XS-5.xml"), String::npos) << GBKToUTF8(UI.Boxes[1]);
  EXPECT_EQ(Journal->Load(), std::vector<TDzJournalEntry>{entries[4]});
  EXPECT_TRUE(ListFiles(Base + "/data", "kpjournal.list-*").empty());

  Host = TFakeHost();
  UI.Boxes.clear();
  TDzJournalFinish f = Finish();
  EXPECT_EQ(f.Finished, 1);
  EXPECT_EQ(Host.Calls, std::vector<String>{"Vq_UpdateInvoceTag 5.1"});
  EXPECT_FALSE(FileExists(Journal->FileName()));
}

// The export killed at every step of its files, its journal and its
// marks; the form then opens first in a copy of the database taken at that
// moment (the user says it is another one), then in the database itself,
// the invoicing client taking every file it sees in between. No invoice
// reaches the client twice, the copy marks nothing, the database marks
// exactly the lines of the invoices the client got, and the copy still
// refuses those lines afterwards.
TEST_F(DzJournalFlow, AKilledExportReopenedInACopyFirstEndsInItsOwnDatabase) {
  std::vector<TFileFault> kills;
  for (TFileStep step : {TFileStep::Create, TFileStep::Sync, TFileStep::Rename, TFileStep::SyncFolder})
    for (uint32_t skip = 0; skip < 3; ++skip) kills.push_back({step, -SIGKILL, String(), skip});
  const Integer markKills = 3;
  TFileSyncsOff syncsOff;
  const std::map<String, std::vector<String>> linesOf = {{"XS-1", {"1.1"}}, {"XS-2", {"2.1"}}, {"XS-3", {"3.1"}}};
  auto grid = [] {
    std::vector<TLine> l(3);
    l[1].billid = "2", l[1].Djh = "XS-2", l[1].BRec = "2";
    l[2].billid = "3", l[2].Djh = "XS-3", l[2].BRec = "3";
    return LineGrid(l);
  };
  auto read = [](const String& file) {
    std::set<String> out;
    if (!FileExists(file)) return out;
    const String text = ReadFileText(file);
    for (size_t from = 0; from < text.size();) {
      const size_t nl = text.find('\n', from);
      out.insert(text.substr(from, nl - from));
      from = nl + 1;
    }
    return out;
  };
  for (size_t k = 0; k < kills.size() + size_t(markKills); ++k) {
    SCOPED_TRACE(k);
    const String out = Base + "/out" + IntToStr(Integer(k)), taken = Base + "/taken" + IntToStr(Integer(k));
    const String live = Base + "/live" + IntToStr(Integer(k)), copy = Base + "/copy" + IntToStr(Integer(k));
    ASSERT_TRUE(ForceDirectories(out) && ForceDirectories(taken));
    DeleteFile(Journal->FileName());
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TFakeGrid lines = grid();
      TMarksFileHost host;
      host.Database = "/live/host.db";
      host.File = live;
      std::vector<TFileFault> faults;
      if (k < kills.size())
        faults.push_back(kills[k]);
      else
        host.KillAt = Integer(k - kills.size()) + 1;
      TFileFaults injected(faults);
      TFakeSource source;
      source.RowsGrid = &lines;
      TFakeUI ui;
      TDzExportOptions o = Options(TDzExportMode::Detail);
      o.AutoPath = out;
      ::DzExport(o, source, host, ui, Journal.get());
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The copy holds what the database held at the kill.
    if (FileExists(live)) {
      ASSERT_TRUE(WriteNewFileText(copy, ReadFileText(live)));
    }
    std::vector<String> got;
    auto take = [&] {
      for (const String& f : ListFiles(out, "*.xml")) {
        const String xml = ReadFileText(out + "/" + f);
        ASSERT_TRUE(RenameFile(out + "/" + f, taken + "/" + f));
        for (const auto& [bill, lines] : linesOf)
          if (xml.find("<Djh>" + bill + "</Djh>") != String::npos) got.push_back(bill);
      }
    };
    take();
    const std::set<String> copyBefore = read(copy);
    {
      TMarksFileHost host;
      host.Database = "/test/copy.db";
      host.File = copy;
      TFakeUI ui;
      ui.Answers = {false};
      DzFinishJournal(*Journal, host, ui, String());
      EXPECT_EQ(read(copy), copyBefore) << "the copy was marked";
    }
    take();
    {
      TMarksFileHost host;
      host.Database = "/live/host.db";
      host.File = live;
      TFakeUI ui;
      DzFinishJournal(*Journal, host, ui, String());
    }
    take();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "an invoice written twice";
    std::set<String> expected;
    for (const String& bill : got)
      for (const String& line : linesOf.at(bill)) expected.insert(line);
    EXPECT_EQ(read(live), expected);
    // The copy offers its unmarked lines again: those the client got are refused.
    {
      TFakeGrid lines = grid();
      for (Integer row = 0; row < lines.RowCount(); ++row)
        if (copyBefore.count(lines.Str(row, "billid") + ".1")) lines.Set(row, "gx", "0");
      TMarksFileHost host;
      host.Database = "/test/copy.db";
      host.File = copy;
      TFakeUI ui;
      TFakeSource source;
      source.RowsGrid = &lines;
      TDzExportOptions o = Options(TDzExportMode::Detail);
      o.AutoPath = Base + "/again" + IntToStr(Integer(k));
      ASSERT_TRUE(ForceDirectories(o.AutoPath));
      const TDzExportResult r = ::DzExport(o, source, host, ui, Journal.get());
      Integer offered = 0, refused = 0;
      for (const auto& [bill, lines] : linesOf)
        if (!copyBefore.count(lines[0])) ++offered, refused += Integer(expected.count(lines[0]));
      EXPECT_EQ(r.Saved, offered - refused);
      std::set<String> again;
      for (const String& m : read(copy))
        if (!copyBefore.count(m)) again.insert(m);
      for (const String& m : again) EXPECT_EQ(expected.count(m), 0u) << m << " invoiced again from the copy";
    }
  }
}

// A host that cannot say which bills it holds marks nothing: the entry
// waits for an answer, its rows refused.
TEST_F(DzJournalFlow, AHostThatCannotSayWhatItHoldsMarksNothing) {
  struct TSilentHost : TFakeHost {
    std::vector<TDzMark> HeldUnder(const String&, bool) override { throw EHostCallError("z_queryBill failed"); }
  } host;
  const TDzJournalEntry e = Written({{true, 1, 1}});
  Journal->Save({e});
  TDzJournalFinish f = DzFinishJournal(*Journal, host, UI, String());
  EXPECT_TRUE(host.Calls.empty());
  EXPECT_EQ(f.Left, 1);
  EXPECT_EQ(f.Exported.size(), 1u);
  EXPECT_EQ(Journal->Load(), std::vector<TDzJournalEntry>{e});
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_NE(UI.Boxes[0].find("z_queryBill failed"), String::npos) << GBKToUTF8(UI.Boxes[0]);
}

namespace {

// The pause of the journal's lock, counted instead of slept.
Integer DzJournalTestPauses = 0;
void DzJournalTestPause(unsigned) { ++DzJournalTestPauses; }

// The transitions the recovery took, in order.
std::vector<std::string> DzJournalTestTransitions;
void DzJournalTestHear(const char* name) { DzJournalTestTransitions.push_back(name); }

}  // namespace

// One export at a time on a journal: while another holds it (a second
// host on the same plug-in folder), an export tries a while, pausing
// between tries, then is refused before any file and names the holder;
// the opening's finishing is refused the same way and leaves the entries
// as they are. Once free, the same export goes through.
TEST_F(DzJournalFlow, ASecondExportOnTheJournalWaitsThenIsRefusedNamingTheHolder) {
  Journal->Save({Written({{true, 1, 1}})});
  const std::vector<TDzJournalEntry> before = Journal->Load();
  DzJournalTestPauses = 0;
  DzJournalLockPause = &DzJournalTestPause;
  {
    TDzJournalLock other;
    String why;
    ASSERT_TRUE(other.Take(*Journal, why)) << GBKToUTF8(why);
    TFakeGrid lines = LineGrid({TLine{}});
    lines.Set(0, "billid", "2"), lines.Set(0, "Djh", "XS-2");
    TDzExportResult r = Run(TDzExportMode::Detail, lines);
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Saved, 0);
    EXPECT_EQ(DzJournalTestPauses, kDzJournalLockAttempts - 1);
    EXPECT_TRUE(ListFiles(Base, "*.xml").size() == 1u);  // the entry's own
    EXPECT_TRUE(Host.Calls.empty());
    ASSERT_EQ(UI.Boxes.size(), 1u);
    EXPECT_NE(UI.Boxes[0].find("正在被另一次导出使用（计算机“"), String::npos) << GBKToUTF8(UI.Boxes[0]);
    EXPECT_NE(UI.Boxes[0].find("上的进程" + IntToStr(Integer(getpid()))), String::npos) << GBKToUTF8(UI.Boxes[0]);
    UI.Boxes.clear();
    TDzJournalFinish f = Finish();
    EXPECT_EQ(f.Finished, 0);
    EXPECT_TRUE(Host.Calls.empty());
    EXPECT_EQ(Journal->Load(), before);
  }
  DzJournalLockPause = nullptr;
  UI.Boxes.clear();
  TFakeGrid lines = LineGrid({TLine{}});
  lines.Set(0, "billid", "2"), lines.Set(0, "Djh", "XS-2");
  TDzExportResult r = Run(TDzExportMode::Detail, lines);
  EXPECT_EQ(r.Saved, 1);
  EXPECT_EQ(Host.Calls, (std::vector<String>{"Vq_UpdateInvoceTag 1.1", "Vq_UpdateInvoceTag 2.1"}));
}

// Two copies of the plug-in (journals of their own) export into one
// folder. Copy 1 is killed after its journal names its temporary and
// before the rename; copy 2's export into the folder keeps that temporary
// (it is copy 1's journal's); copy 1 reopens, places the file and marks.
// A temporary of another journal, or of none, found gone with its file
// gone too, is never taken as placed: nothing is marked and the entry is
// set aside with a word to check.
TEST_F(DzJournalFlow, AnotherCopysTemporaryIsLeftForItsOwnJournal) {
  TFileSyncsOff syncsOff;
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TFileFaults injected({{TFileStep::Rename, -SIGKILL, ".xml"}});
    TFakeGrid lines = LineGrid({TLine{}});
    Run(TDzExportMode::Detail, lines);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<String> temps = ListFiles(Base, ".kelo-*");
  ASSERT_EQ(temps.size(), 1u);
  ASSERT_TRUE(ListFiles(Base, "*.xml").empty());

  ASSERT_TRUE(ForceDirectories(Base + "/data2"));
  const TDzJournal copy2(Base + "/data2/kpjournal");
  TFakeHost host2;
  TFakeUI ui2;
  TFakeGrid lines2 = LineGrid({TLine{}});
  lines2.Set(0, "billid", "2"), lines2.Set(0, "Djh", "XS-2");
  TFakeSource source2;
  source2.RowsGrid = &lines2;
  EXPECT_EQ(::DzExport(Options(TDzExportMode::Detail), source2, host2, ui2, &copy2).Saved, 1);
  EXPECT_TRUE(FileExists(Base + "/" + temps[0]));

  TDzJournalFinish f = Finish();
  EXPECT_EQ(f.Finished, 1);
  EXPECT_EQ(Host.Calls, std::vector<String>{"Vq_UpdateInvoceTag 1.1"});
  EXPECT_EQ(ListFiles(Base, "*.xml").size(), 2u);
  EXPECT_TRUE(ListFiles(Base, ".kelo-*").empty());

  // Gone, of no journal known here, its file gone too.
  Host.Calls.clear();
  UI.Boxes.clear();
  TDzJournalEntry e = Written({{true, 3, 1}}, "XS-3.xml");
  DeleteFile(e.File);
  e.Temp = Base + "/.kelo-1-1-00000000.tmp";
  Journal->Save({e});
  f = Finish();
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_EQ(f.SetAside, 1);
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_NE(UI.Boxes[0].find("无法得知它是否已被开票软件取走"), String::npos) << GBKToUTF8(UI.Boxes[0]);
}

// An export is killed at its rename, its invoice staged in its folder; the
// staged temporary is then gone. Gone from the folder it was staged in, the
// file was placed (only this journal removes its temporaries) and the
// marks are made. Gone with the folder, deleted and made again empty, it
// tells nothing: nothing is marked, the entry is set aside with a word to
// check the invoicing client.
TEST_F(DzJournalFlow, ATemporaryGoneWithItsFolderIsNotTakenAsPlaced) {
  for (bool madeAgain : {false, true}) {
    SCOPED_TRACE(madeAgain ? "the folder made again" : "the same folder");
    const String out = Base + (madeAgain ? "/out1" : "/out0");
    ASSERT_TRUE(ForceDirectories(out));
    TFileSyncsOff syncsOff;
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TFileFaults injected({{TFileStep::Rename, -SIGKILL, ".xml"}});
      TFakeGrid lines = LineGrid({TLine{}});
      Source.RowsGrid = &lines;
      TDzExportOptions o = Options(TDzExportMode::Detail);
      o.AutoPath = out;
      ::DzExport(o, Source, Host, UI, Journal.get());
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<String> temps = ListFiles(out, ".kelo-*");
    ASSERT_EQ(temps.size(), 1u);
    ASSERT_TRUE(DeleteFile(out + "/" + temps[0]));
    if (madeAgain) {
      ASSERT_EQ(::rmdir(OsFileName(out).c_str()), 0);
      ASSERT_TRUE(ForceDirectories(out));
    }
    Host.Calls.clear();
    UI.Boxes.clear();
    const TDzJournalFinish f = Finish();
    String said;
    for (const String& b : UI.Boxes) said += b + "\n";
    if (!madeAgain) {
      EXPECT_EQ(f.Finished, 1) << GBKToUTF8(said);
      EXPECT_EQ(Host.Calls, std::vector<String>{"Vq_UpdateInvoceTag 1.1"});
      continue;
    }
    EXPECT_TRUE(Host.Calls.empty()) << "marked, no invoice of it known to be placed: " << GBKToUTF8(said);
    EXPECT_EQ(f.SetAside, 1);
    EXPECT_NE(said.find("换成了另一个同名文件夹"), String::npos) << GBKToUTF8(said);
    EXPECT_TRUE(Journal->Load().empty());
  }
}

// The export folder away for a moment while the export wrote its invoice
// (a share that dropped, a folder renamed and back): the journal could not
// have told that folder from one made anew under its name, and once it
// was deleted with the temporary, the next opening marked the bill of an
// invoice no one had placed.
namespace {
String GAwayFolder;
bool GFolderAway = false;
int MoveFolderAwayWhileStaging(std::string_view kind, std::string_view what) {
  const std::string away = OsFileName(GAwayFolder + ".away");
  if (!GFolderAway && kind == "file.Write" && what.find(OsFileName(GAwayFolder) + "/") == 0) {
    GFolderAway = ::rename(OsFileName(GAwayFolder).c_str(), away.c_str()) == 0;
  } else if (GFolderAway && kind.substr(0, 5) == "file." && what.find("kpjournal") != std::string_view::npos) {
    GFolderAway = ::rename(away.c_str(), OsFileName(GAwayFolder).c_str()) != 0;
  }
  return 0;
}
}  // namespace

TEST_F(DzJournalFlow, AnExportFolderAwayWhileTheInvoiceWasWrittenMarksNothingOnceItIsMadeAnew) {
  const String out = Base + "/out";
  ASSERT_TRUE(ForceDirectories(out));
  TFileSyncsOff syncsOff;
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    GAwayFolder = out;
    GStepHook = MoveFolderAwayWhileStaging;
    TFileFaults injected({{TFileStep::Rename, -SIGKILL, ".xml"}});
    TFakeGrid lines = LineGrid({TLine{}});
    Source.RowsGrid = &lines;
    TDzExportOptions o = Options(TDzExportMode::Detail);
    o.AutoPath = out;
    ::DzExport(o, Source, Host, UI, Journal.get());
    String said;
    for (const String& b : UI.Boxes) said += b + "\n";
    // Refused before the journal named the invoice, or killed placing it.
    _exit(said.find("文件或文件夹不存在") != String::npos ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const bool refused = WIFEXITED(status) && WEXITSTATUS(status) == 3;
  ASSERT_TRUE(refused || WIFSIGNALED(status)) << status;
  // The folder comes back; the user deletes it with what it holds and
  // makes it again.
  ::rename(OsFileName(out + ".away").c_str(), OsFileName(out).c_str());
  for (const String& f : ListFiles(out, "*")) ASSERT_TRUE(DeleteFile(out + "/" + f));
  ASSERT_EQ(::rmdir(OsFileName(out).c_str()), 0);
  ASSERT_TRUE(ForceDirectories(out));
  Host.Calls.clear();
  UI.Boxes.clear();
  Finish();
  String said;
  for (const String& b : UI.Boxes) said += b + "\n";
  EXPECT_TRUE(Host.Calls.empty()) << "marked, no invoice of it known to be placed: " << GBKToUTF8(said);
  EXPECT_TRUE(refused) << "the export went on without knowing its folder";
}

// A host that answers its database's name with an empty text cannot tell
// one database from another: an entry naming a database waits (its rows
// stay refused) and the box says why; nothing is marked.
TEST_F(DzJournalFlow, AnEmptyDatabaseNameDecidesNothing) {
  TDzJournalEntry e = Written({{true, 1, 1}});
  e.Database = "门店账套";
  Journal->Save({e});
  Host.Database = "";
  TDzJournalFinish f = Finish();
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_EQ(f.Finished, 0);
  EXPECT_EQ(f.Left, 1);
  EXPECT_EQ(f.Exported.size(), 1u);
  EXPECT_EQ(Journal->Load(), std::vector<TDzJournalEntry>{e});
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_NE(UI.Boxes[0].find("主程序给出的账套名称是空的"), String::npos) << GBKToUTF8(UI.Boxes[0]);
}

// "否" in a copy, then the original ends the entry some other way than a
// full finish (a bill deleted there: set aside): the copy still refuses the
// rows, as its box promised.
TEST_F(DzJournalFlow, EveryEndInTheOriginalKeepsTheCopysRefusal) {
  TDzJournalEntry e = Written({{true, 1, 1}, {true, 2, 1}});
  e.Bills = "XS-1,XS-2";
  e.Database = "/live/host.db";
  Journal->Save({e});
  Host.Database = "/test/copy.db";
  UI.Answers = {false};
  Finish();
  ASSERT_EQ(Count("问:"), 1u);

  Host = TFakeHost();
  Host.Database = "/live/host.db";
  Host.Gone = {2};
  TDzJournalFinish f = Finish();
  EXPECT_EQ(f.SetAside, 1);
  EXPECT_EQ(Host.Calls, std::vector<String>{"Vq_UpdateInvoceTag 1.1"});

  Host = TFakeHost();
  Host.Database = "/test/copy.db";
  UI.Boxes.clear();
  TFakeGrid lines = LineGrid({TLine{}});
  TDzExportResult r = Run(TDzExportMode::Detail, lines);
  EXPECT_EQ(r.Saved, 0);
  EXPECT_EQ(Count("已在发票文件“" + e.File + "”中导出，不能再次导出！"), 1u);
  EXPECT_TRUE(Host.Calls.empty());
}

// The answer about a database whose recorded file is still there (another
// file) is not asked: that database is a copy, and nothing is marked in
// it. One the entry names that has gone from its place (moved here, it may
// be) is asked about again after "否", and "是" then finishes it.
TEST_F(DzJournalFlow, TheAnswerAboutACopyFollowsTheDatabaseFiles) {
  const String original = Base + "/host.db", copy = Base + "/copy.db";
  ASSERT_TRUE(WriteNewFileText(original, "db") && WriteNewFileText(copy, "db"));
  TDzJournalEntry e = Written({{true, 1, 1}});
  e.Database = original;
  Journal->Save({e});
  Host.Database = copy;
  UI.Answers = {true};
  TDzJournalFinish f = Finish();
  EXPECT_EQ(Count("问:"), 0u);
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_EQ(f.Finished, 0);
  EXPECT_EQ(Count("它的数据库文件仍在原处"), 1u);
  // Asked once: not again.
  UI.Boxes.clear();
  Finish();
  EXPECT_TRUE(UI.Boxes.empty());

  // The original moves away: the question comes back, and "是" finishes.
  ASSERT_TRUE(DeleteFile(original));
  UI.Boxes.clear();
  UI.Answers = {false, true};
  Finish();
  EXPECT_EQ(Count("问:"), 1u);
  EXPECT_TRUE(Host.Calls.empty());
  UI.Boxes.clear();
  f = Finish();
  EXPECT_EQ(Count("问:"), 1u);
  EXPECT_EQ(f.Finished, 1);
  EXPECT_EQ(Host.Calls, std::vector<String>{"Vq_UpdateInvoceTag 1.1"});
}

// The recovery names each way out it takes; each entry takes exactly one.
TEST_F(DzJournalFlow, EachEntryTakesOneNamedTransition) {
  TDzJournalEntry gone = Written({{true, 2, 1}}, "XS-2.xml"), foreign = Written({{true, 3, 1}}, "XS-3.xml");
  // Answered "否" for a database still in its place: not asked again.
  foreign.Database = Base + "/elsewhere.db";
  ASSERT_TRUE(WriteNewFileText(foreign.Database, "db"));
  foreign.LeftIn = {Host.Database};
  Host.Gone = {2};
  Journal->Save({Written({{true, 1, 1}}), gone, foreign});
  DzJournalTestTransitions.clear();
  DzJournalTransitionHook = &DzJournalTestHear;
  Finish();
  DzJournalTransitionHook = nullptr;
  EXPECT_EQ(DzJournalTestTransitions,
            (std::vector<std::string>{"mark:finished", "mark:never-set-aside", "owner:foreign"}));
  std::set<std::string> names;
  for (const char* const* t = DzJournalTransitions; *t; ++t) EXPECT_TRUE(names.insert(*t).second) << *t;
  for (const std::string& t : DzJournalTestTransitions) EXPECT_TRUE(names.count(t)) << t;
}

namespace {

// A host whose claims live in a table shared by the exports that use it.
class TClaimingHost : public TFakeHost {
 public:
  std::map<std::pair<Integer, Integer>, String> Claims;  // (bill, ord) -> claim
  std::vector<TDzClaim> Claim(const String& claim, const std::vector<TDzMark>& marks, bool release,
                              const String& by = String()) override {
    (void)by;  // never alone: the rule for a host that cannot tell
    std::vector<TDzClaim> out;
    for (const TDzMark& m : marks) {
      const auto key = std::make_pair(m.BillId, m.Ord);
      auto it = Claims.find(key);
      if (release) {
        if (it != Claims.end() && it->second == claim) Claims.erase(it);
        out.push_back({m, true, false, String()});
      } else if (it == Claims.end()) {
        Claims[key] = claim;
        out.push_back({m, true, false, String()});
      } else {
        out.push_back({m, it->second == claim, false, it->second == claim ? String() : it->second});
      }
    }
    return out;
  }
};

}  // namespace

// An export killed after its journal named its files and before it
// claimed their bills, while another export claimed one of them: its next
// finishing claims again, never places the file whose bill the other got
// (its temporary goes, the box says where the bill went, its other claims
// are given back), and places and marks the one still its own.
TEST_F(DzJournalFlow, AFileWhoseBillAnotherExportClaimedIsNeverPlaced) {
  String id;
  {
    TDzJournalLock lock;
    String why;
    ASSERT_TRUE(lock.Take(*Journal, why));
    id = lock.Id();
  }
  TDurableBatch batch;
  batch.SetOwner(id);
  const size_t a = batch.Stage(Base + "/XS-1.xml", "<Kp>1</Kp>"), b = batch.Stage(Base + "/XS-2.xml", "<Kp>2</Kp>");
  batch.Sync();
  batch.KeepStaged();
  TDzJournalEntry one, two;
  one.File = Base + "/XS-1.xml", one.Temp = batch.StagedName(a), one.Bills = "XS-1", one.Written = true;
  one.Database = Host.Database, one.Numbers = {{1, "XS-1"}, {3, "XS-3"}}, one.Marks = {{true, 1, 1}, {true, 3, 1}};
  one.Claim = "这里 #1";
  two = one;
  two.File = Base + "/XS-2.xml", two.Temp = batch.StagedName(b), two.Bills = "XS-2", two.Numbers = {{2, "XS-2"}};
  two.Marks = {{true, 2, 1}};
  Journal->Save({one, two});
  TClaimingHost host;
  host.Claims[{1, 1}] = "计算机“另一台”上的进程7 #2";
  DzJournalTestTransitions.clear();
  DzJournalTransitionHook = &DzJournalTestHear;
  TDzJournalFinish f = DzFinishJournal(*Journal, host, UI, String());
  DzJournalTransitionHook = nullptr;
  EXPECT_EQ(DzJournalTestTransitions, (std::vector<std::string>{"claim:lost-dropped", "mark:finished"}));
  EXPECT_EQ(f.Lost, 1);
  EXPECT_EQ(f.Finished, 1);
  EXPECT_EQ(host.Calls, std::vector<String>{"Vq_UpdateInvoceTag 2.1"});
  EXPECT_EQ(ListFiles(Base, "*"), std::vector<String>{"XS-2.xml"});
  EXPECT_EQ(host.Claims.count({3, 1}), 0u);  // given back
  EXPECT_EQ(Count("已由另一次导出（计算机“另一台”上的进程7）导出"), 1u);
  EXPECT_FALSE(FileExists(Journal->FileName()));
}

// The journal's write fails at any of its steps after an invoice that did
// reach the disk was written (the next one's sync failed): even when the
// new journal took its name before its folder's sync failed, an export
// that says nothing was exported leaves no temporary and a journal that
// names none of its files, so the next opening marks nothing.
TEST_F(DzJournalFlow, AJournalWriteThatFailsAfterItsRenameNamesNothingOfTheExport) {
  for (TFileStep step : {TFileStep::Create, TFileStep::Rename, TFileStep::SyncFolder}) {
    SCOPED_TRACE(int(step));
    DeleteFile(Journal->FileName());
    Host = TFakeHost();
    UI.Boxes.clear();
    std::vector<TLine> l(3);
    l[1].billid = "2", l[1].Djh = "XS-2", l[1].BRec = "2";
    l[2].billid = "3", l[2].Djh = "XS-3", l[2].BRec = "3";
    TFakeGrid lines = LineGrid(l);
    TDzExportResult r;
    {
      TFileFaults faults({{TFileStep::Sync, ENOSPC, "XS-2"}, {step, ENOSPC, "/data"}});
      r = Run(TDzExportMode::Detail, lines);
    }
    EXPECT_EQ(r.Saved, 0);
    EXPECT_TRUE(r.Failed);
    ASSERT_FALSE(UI.Boxes.empty());
    EXPECT_NE(UI.Boxes.back().find("都没有导出"), String::npos) << GBKToUTF8(UI.Boxes.back());
    EXPECT_TRUE(ListFiles(Base, "*.xml").empty());
    EXPECT_TRUE(ListFiles(Base, ".kelo-*").empty());
    EXPECT_TRUE(ListFiles(Base + "/data", ".kelo-*").empty());
    EXPECT_TRUE(Journal->Load().empty());
    Host = TFakeHost();
    UI.Boxes.clear();
    const TDzJournalFinish f = Finish();
    EXPECT_EQ(f.Finished, 0);
    EXPECT_TRUE(Host.Calls.empty()) << GBKToUTF8(Host.Calls.front());
    EXPECT_TRUE(UI.Boxes.empty());
  }
}

// The recorded database file cannot be looked up (its disk answers with an
// error), whether or not it is still there: this may be a copy, so no
// question is asked, nothing is marked and the entry waits, the box saying
// why. Once the look-up answers, the entry goes its usual way.
TEST_F(DzJournalFlow, ARecordedDatabaseThatCannotBeLookedUpAsksNothing) {
  for (bool stillThere : {true, false}) {
    SCOPED_TRACE(stillThere);
    const String original = Base + "/host.db", copy = Base + "/copy.db";
    for (const String& f : {original, copy, Base + "/XS-1.xml"}) DeleteFile(f);
    ASSERT_TRUE(WriteNewFileText(copy, "db"));
    if (stillThere) {
      ASSERT_TRUE(WriteNewFileText(original, "db"));
    }
    TDzJournalEntry e = Written({{true, 1, 1}});
    e.Database = original;
    Journal->Save({e});
    Host = TFakeHost();
    Host.Database = copy;
    UI.Boxes.clear();
    UI.Answers = {true};
    {
      TFileFaults faults({{TFileStep::LookUp, EIO, "host.db", 0, 0}});
      const TDzJournalFinish f = Finish();
      EXPECT_EQ(f.Finished, 0);
    }
    EXPECT_EQ(Count("问:"), 0u);
    EXPECT_TRUE(Host.Calls.empty());
    ASSERT_EQ(UI.Boxes.size(), 1u);
    EXPECT_NE(UI.Boxes[0].find("无法查看"), String::npos) << GBKToUTF8(UI.Boxes[0]);
    const std::vector<TDzJournalEntry> left = Journal->Load();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Database, original);
    EXPECT_TRUE(left[0].LeftIn.empty());
    // The look-up answers again: the copy is told so, the moved one asked.
    UI.Boxes.clear();
    UI.Answers = {true};
    const TDzJournalFinish f = Finish();
    EXPECT_EQ(Count("问:"), stillThere ? 0u : 1u);
    EXPECT_EQ(f.Finished, stillThere ? 0 : 1);
    DeleteFile(Journal->FileName());
  }
}
