// Two hosts on one database file: the second waits for the first instead
// of failing, names what holds the file when the wait runs out, and the
// file alone holds every commit once the hosts have closed it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/HostDatabase.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"

namespace {

class HostDatabaseSharing : public testing::Test {
 protected:
  void SetUp() override {
    file = GetTempDir() + "/kelohost_sharing_" + IntToStr(Integer(::getpid())) + ".db";
    Remove();
    THostDatabase db;
    db.Open(GBKToUTF8(file));
    db.Execute("create table Mark(n integer)");
  }
  void TearDown() override {
    if (holder > 0) {
      ::kill(holder, SIGKILL);
      ::waitpid(holder, nullptr, 0);
    }
    Remove();
  }
  void Remove() {
    for (const char* tail : {"", "-wal", "-shm", "-journal"}) DeleteFile(file + tail);
  }

  // A second process takes the write lock, tells through a pipe that it
  // holds it, keeps it for holdMs and commits one mark.
  void HoldInAnotherProcess(int holdMs) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      ::close(fds[0]);
      THostDatabase other;
      other.OpenUnstepped(GBKToUTF8(file));
      other.Execute("BEGIN IMMEDIATE");
      other.Execute("insert into Mark values (1)");
      (void)!::write(fds[1], "x", 1);
      ::usleep(useconds_t(holdMs) * 1000);
      other.Execute("COMMIT");
      ::_exit(0);
    }
    ::close(fds[1]);
    char c;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ::close(fds[0]);
  }
  int HolderExit() {
    int status = 0;
    ::waitpid(holder, &status, 0);
    holder = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  String file;
  pid_t holder = 0;
};

}  // namespace

TEST_F(HostDatabaseSharing, AWriterWaitsForTheOtherHostAndBothMarksStay) {
  THostDatabase db;
  db.Open(GBKToUTF8(file));
  HoldInAnotherProcess(300);
  db.Execute("insert into Mark values (2)");  // waits for the holder's commit
  EXPECT_EQ(HolderExit(), 0);
  EXPECT_EQ(db.QueryValue("select group_concat(n) from (select n from Mark order by n)").AsString(), "1,2");
}

TEST_F(HostDatabaseSharing, AWaitThatRunsOutNamesTheHoldingProcess) {
  THostDatabase db;
  db.Open(GBKToUTF8(file));
  db.SetBusyTimeout(100);
  HoldInAnotherProcess(5000);
  try {
    db.Execute("insert into Mark values (2)");
    FAIL() << "the write did not wait for the holder";
  } catch (const EHostDatabaseError& e) {
    const String text = e.Message();
    EXPECT_NE(text.find("database is locked"), String::npos) << text;
    EXPECT_NE(text.find("process " + IntToStr(Integer(holder))), String::npos) << text;
    EXPECT_NE(text.find("host_tests"), String::npos) << text;  // its command line
  }
}

// Tests and users copy a closed database file alone: nothing of it may
// still sit in a log beside it.
TEST_F(HostDatabaseSharing, AClosedDatabaseFileHoldsEveryCommit) {
  {
    THostDatabase db;
    db.Open(GBKToUTF8(file));
    for (int i = 0; i < 5; ++i) db.Execute("insert into Mark values (?1)", {Variant(int32_t(i))});
    EXPECT_EQ(db.QueryValue("PRAGMA journal_mode").AsString(), "wal");
    EXPECT_EQ(db.QueryValue("PRAGMA synchronous").AsInteger(), 2);  // FULL: each commit synced
  }
  EXPECT_FALSE(FileExists(file + "-wal"));
  const String copy = file + ".copy";
  DeleteFile(copy);
  ASSERT_EQ(::system(("cp '" + GBKToUTF8(file) + "' '" + GBKToUTF8(copy) + "'").c_str()), 0);
  THostDatabase db;
  db.OpenUnstepped(GBKToUTF8(copy));
  EXPECT_EQ(db.QueryValue("select count(*) from Mark").AsInteger(), 5);
  db.OpenUnstepped(":memory:");
  for (const char* tail : {"", "-wal", "-shm"}) DeleteFile(copy + tail);
}
