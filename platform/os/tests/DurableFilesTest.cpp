#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/testsupport/Unprivileged.h"

namespace {

// A fresh folder per test, removed with everything in it.
class DurableFiles : public testing::Test {
 protected:
  void SetUp() override {
    static int run = 0;
    Base = GetTempDir() + "kelo-durable-" + std::to_string(getpid()) + "-" + std::to_string(++run);
    ASSERT_TRUE(ForceDirectories(Base));
  }
  void TearDown() override { std::system(("chmod -R u+w '" + Base + "' 2>/dev/null; rm -rf '" + Base + "'").c_str()); }
  String Path(const String& name) const { return Base + "/" + name; }

  // Every entry of a folder (native names), sorted.
  static std::vector<std::string> Entries(const String& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(GBKToUTF8(dir).c_str());
    if (!d) return out;
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
  }

  String Base;
};

using Names = std::vector<std::string>;

TEST_F(DurableFiles, ANewNameIsWrittenWholeAndATakenOneIsLeftAlone) {
  EXPECT_TRUE(WriteNewFileText(Path("购方XS-1- 20261213.xml"), "<Kp/>"));
  EXPECT_EQ(ReadFileText(Path("购方XS-1- 20261213.xml")), "<Kp/>");
  // The name on the disk is the system's UTF-8 spelling.
  EXPECT_EQ(Entries(Base), Names{GBKToUTF8("购方XS-1- 20261213.xml")});
  struct stat st{};
  ASSERT_EQ(stat(GBKToUTF8(Path("购方XS-1- 20261213.xml")).c_str(), &st), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  // Taken by a file, a folder, a dangling link: false, nothing changed.
  EXPECT_FALSE(WriteNewFileText(Path("购方XS-1- 20261213.xml"), "other"));
  EXPECT_EQ(ReadFileText(Path("购方XS-1- 20261213.xml")), "<Kp/>");
  ASSERT_TRUE(CreateDir(Path("dir.xml")));
  EXPECT_FALSE(WriteNewFileText(Path("dir.xml"), "x"));
  ASSERT_EQ(symlink("nowhere", GBKToUTF8(Path("link.xml")).c_str()), 0);
  EXPECT_FALSE(WriteNewFileText(Path("link.xml"), "x"));
  EXPECT_EQ(Entries(Base), (Names{"dir.xml", "link.xml", GBKToUTF8("购方XS-1- 20261213.xml")}));

  // An empty file is a file too.
  EXPECT_TRUE(WriteNewFile(Path("empty"), "", 0));
  EXPECT_EQ(FileSize(Path("empty")), 0);
}

// The rename that fails on a taken name also settles a race: the name taken
// between the check and the rename is not replaced.
TEST_F(DurableFiles, ANameTakenWhileWritingIsNotReplaced) {
  // The check before writing passes; the rename then meets a taken name as
  // if another writer had been quicker (three ways of placing the file).
  struct Case {
    const char* what;
    std::vector<TFileFault> faults;
  } cases[] = {
      {"exclusive rename", {{TFileStep::Rename, EEXIST}}},
      {"link", {{TFileStep::Rename, EINVAL}, {TFileStep::Link, EEXIST}}},
      {"claim", {{TFileStep::Rename, ENOSYS}, {TFileStep::Link, EPERM}, {TFileStep::Create, EEXIST, "", 1}}},
  };
  for (Case& c : cases) {
    TFileFaults faults(c.faults);
    EXPECT_FALSE(WriteNewFileText(Path("a.xml"), "x")) << c.what;
    EXPECT_EQ(Entries(Base), Names{}) << c.what;
  }
}

TEST_F(DurableFiles, FileSystemsWithoutExclusiveRenameOrLinksStillGetTheFile) {
  {
    TFileFaults faults({{TFileStep::Rename, EINVAL}});
    EXPECT_TRUE(WriteNewFileText(Path("linked.xml"), "one"));
    EXPECT_EQ(faults.Hits(), 1u);
  }
  {
    TFileFaults faults({{TFileStep::Rename, EINVAL}, {TFileStep::Link, EPERM}});
    EXPECT_TRUE(WriteNewFileText(Path("claimed.xml"), "two"));
    EXPECT_EQ(faults.Hits(), 2u);
    // And a taken name still refuses by the claim.
    EXPECT_FALSE(WriteNewFileText(Path("linked.xml"), "three"));
  }
  EXPECT_EQ(ReadFileText(Path("linked.xml")), "one");
  EXPECT_EQ(ReadFileText(Path("claimed.xml")), "two");
  EXPECT_EQ(Entries(Base), (Names{"claimed.xml", "linked.xml"}));
}

// Every step that can fail: an error naming folder, file and reason, the
// name not taken, no temporary left.
TEST_F(DurableFiles, AFailedWriteLeavesNothingAndSaysWhereAndWhy) {
  struct Case {
    const char* what;
    std::vector<TFileFault> faults;
    int error;
  } cases[] = {
      {"disk full while writing", {{TFileStep::Write, ENOSPC}}, ENOSPC},
      {"no room for the temporary", {{TFileStep::Create, ENOSPC}}, ENOSPC},
      {"sync", {{TFileStep::Sync, EIO}}, EIO},
      {"rename", {{TFileStep::Rename, EIO}}, EIO},
      {"link fallback", {{TFileStep::Rename, EINVAL}, {TFileStep::Link, ENOSPC}}, ENOSPC},
      {"claim fallback", {{TFileStep::Rename, EINVAL}, {TFileStep::Link, EPERM}, {TFileStep::Create, EDQUOT, "", 1}},
       EDQUOT},
      {"rename over the claim",
       {{TFileStep::Rename, EINVAL}, {TFileStep::Link, EPERM}, {TFileStep::Rename, EIO, "", 1}},
       EIO},
      {"folder sync", {{TFileStep::SyncFolder, EIO}}, EIO},
  };
  for (Case& c : cases) {
    TFileFaults faults(c.faults);
    try {
      WriteNewFileText(Path("购方.xml"), std::string(100000, 'x'));
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EFileOperationError& e) {
      EXPECT_EQ(e.ErrorCode(), c.error) << c.what;
      EXPECT_EQ(e.Folder(), Base) << c.what;
      EXPECT_EQ(e.FileName(), "购方.xml") << c.what;
      EXPECT_NE(e.Message().find("\"购方.xml\""), String::npos) << e.Message();
      EXPECT_NE(e.Message().find("\"" + Base + "\""), String::npos) << e.Message();
      EXPECT_NE(e.Message().find(SysErrorMessage(c.error)), String::npos) << e.Message();
    }
    EXPECT_EQ(Entries(Base), Names{}) << c.what;
  }
  // Only the matching path fails.
  TFileFaults faults({{TFileStep::Write, ENOSPC, "b.xml"}});
  EXPECT_TRUE(WriteNewFileText(Path("a.xml"), "a"));
  EXPECT_THROW(WriteNewFileText(Path("b.xml"), "b"), EFileOperationError);
  EXPECT_EQ(Entries(Base), Names{"a.xml"});
}

TEST_F(DurableFiles, MissingAndReadOnlyFoldersAreRefusedCleanly) {
  try {
    WriteNewFileText(Path("gone/a.xml"), "x");
    ADD_FAILURE();
  } catch (const EFileOperationError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
    EXPECT_EQ(e.Folder(), Path("gone"));
  }
  ASSERT_TRUE(CreateDir(Path("ro")));
  ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);
  EXPECT_EXIT(
      {
        testsupport::DropRootPrivileges();
        try {
          WriteNewFileText(Path("ro/a.xml"), "x");
        } catch (const EFileOperationError& e) {
          _exit(e.ErrorCode() == EACCES && e.Folder() == Path("ro") ? 0 : 1);
        }
        _exit(2);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(Entries(Path("ro")), Names{});
}

TEST_F(DurableFiles, AMoveReplacesAFileOfTheSameNameInTheFolder) {
  ASSERT_TRUE(CreateDir(Path("Done")));
  WriteFileText(Path("结果.TXT"), "new");
  WriteFileText(Path("Done/结果.TXT"), "old");
  EXPECT_EQ(MoveFileReplacing(Path("结果.TXT"), Path("Done/")), Path("Done/结果.TXT"));
  EXPECT_EQ(ReadFileText(Path("Done/结果.TXT")), "new");
  EXPECT_EQ(Entries(Base), Names{"Done"});
  EXPECT_EQ(Entries(Path("Done")), Names{GBKToUTF8("结果.TXT")});
}

// Across file systems the move copies, syncs, compares and only then
// deletes; a failure on the way keeps the source and the old target.
TEST_F(DurableFiles, AMoveAcrossFileSystemsCopiesComparesAndOnlyThenDeletes) {
  ASSERT_TRUE(CreateDir(Path("Done")));
  std::string big(3 * 65536 + 17, 'r');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = char(i);
  {
    WriteFileBytes(Path("a.TXT"), big.data(), big.size());
    WriteFileText(Path("Done/a.TXT"), "old");
    TFileFaults faults({{TFileStep::Rename, EXDEV}});
    EXPECT_EQ(MoveFileReplacing(Path("a.TXT"), Path("Done")), Path("Done/a.TXT"));
    EXPECT_EQ(faults.Hits(), 1u);
    std::vector<uint8_t> moved = ReadFileBytes(Path("Done/a.TXT"));
    EXPECT_TRUE(std::string(moved.begin(), moved.end()) == big);
    EXPECT_EQ(Entries(Base), Names{"Done"});
    EXPECT_EQ(Entries(Path("Done")), Names{"a.TXT"});
  }
  struct Case {
    const char* what;
    std::vector<TFileFault> faults;
    int error;
    bool oldTargetKept;
  } cases[] = {
      {"read", {{TFileStep::Rename, EXDEV}, {TFileStep::Read, EIO}}, EIO, true},
      {"temporary", {{TFileStep::Rename, EXDEV}, {TFileStep::Create, ENOSPC}}, ENOSPC, true},
      {"disk full", {{TFileStep::Rename, EXDEV}, {TFileStep::Write, ENOSPC}}, ENOSPC, true},
      {"sync", {{TFileStep::Rename, EXDEV}, {TFileStep::Sync, EIO}}, EIO, true},
      {"copy differs", {{TFileStep::Rename, EXDEV}, {TFileStep::Compare, EIO}}, EIO, true},
      {"rename of the copy", {{TFileStep::Rename, EXDEV}, {TFileStep::Rename, EIO, "", 1}}, EIO, true},
      {"folder sync", {{TFileStep::Rename, EXDEV}, {TFileStep::SyncFolder, EIO}}, EIO, false},
      {"delete", {{TFileStep::Rename, EXDEV}, {TFileStep::Remove, EACCES}}, EACCES, false},
  };
  for (Case& c : cases) {
    WriteFileBytes(Path("b.TXT"), big.data(), big.size());
    WriteFileText(Path("Done/b.TXT"), "old");
    TFileFaults faults(c.faults);
    try {
      MoveFileReplacing(Path("b.TXT"), Path("Done"));
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EFileOperationError& e) {
      EXPECT_EQ(e.ErrorCode(), c.error) << c.what << ": " << e.Message();
    }
    std::vector<uint8_t> kept = ReadFileBytes(Path("b.TXT"));
    EXPECT_TRUE(std::string(kept.begin(), kept.end()) == big) << c.what;
    if (c.oldTargetKept) {
      EXPECT_EQ(ReadFileText(Path("Done/b.TXT")), "old") << c.what;
    }
    EXPECT_FALSE(FileExists(Path("Done/b.TXT")) && ReadFileText(Path("Done/b.TXT")) != "old") << c.what;
    Names done = Entries(Path("Done"));
    for (const std::string& n : done) EXPECT_EQ(n.find(".kelo-"), std::string::npos) << c.what << " left " << n;
    EXPECT_EQ(Entries(Base), (Names{"Done", "b.TXT"})) << c.what;
  }
}

// A real second file system, when the machine has one at hand.
TEST_F(DurableFiles, AMoveToAnotherFileSystem) {
  struct statfs here{}, shm{};
  if (statfs(Base.c_str(), &here) != 0 || statfs("/dev/shm", &shm) != 0 || access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no /dev/shm";
  struct stat a{}, b{};
  stat(Base.c_str(), &a);
  stat("/dev/shm", &b);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "one file system";
  String other = "/dev/shm/kelo-durable-" + std::to_string(getpid());
  ASSERT_TRUE(ForceDirectories(other));
  WriteFileText(Path("x.TXT"), "across");
  EXPECT_EQ(MoveFileReplacing(Path("x.TXT"), other), other + "/x.TXT");
  EXPECT_EQ(ReadFileText(other + "/x.TXT"), "across");
  EXPECT_FALSE(FileExists(Path("x.TXT")));
  std::system(("rm -rf '" + other + "'").c_str());
}

TEST_F(DurableFiles, MovesThatCannotBeDoneKeepTheSource) {
  ASSERT_TRUE(CreateDir(Path("Done")));
  // A folder of the file's name in the target.
  WriteFileText(Path("x.TXT"), "kept");
  ASSERT_TRUE(CreateDir(Path("Done/x.TXT")));
  EXPECT_THROW(MoveFileReplacing(Path("x.TXT"), Path("Done")), EFileOperationError);
  EXPECT_EQ(ReadFileText(Path("x.TXT")), "kept");
  // A folder is not moved as a file; a missing target folder is an error.
  ASSERT_TRUE(CreateDir(Path("y.TXT")));
  EXPECT_THROW(MoveFileReplacing(Path("y.TXT"), Path("Done")), EFileOperationError);
  EXPECT_TRUE(DirectoryExists(Path("y.TXT")));
  WriteFileText(Path("z.TXT"), "kept");
  try {
    MoveFileReplacing(Path("z.TXT"), Path("Missing"));
    ADD_FAILURE();
  } catch (const EFileOperationError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
    EXPECT_NE(e.Message().find("Missing"), String::npos) << e.Message();
  }
  EXPECT_EQ(ReadFileText(Path("z.TXT")), "kept");

  // Read-only target folder, read-only source folder.
  ASSERT_TRUE(ForceDirectories(Path("ro/Done")));
  WriteFileText(Path("ro/r.TXT"), "kept");
  WriteFileText(Path("w.TXT"), "kept");
  ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);
  ASSERT_EQ(chmod(Path("Done").c_str(), 0555), 0);
  EXPECT_EXIT(
      {
        testsupport::DropRootPrivileges();
        int ok = 0;
        for (auto [file, dir] : {std::pair{Path("ro/r.TXT"), Path("ro/Done")}, std::pair{Path("w.TXT"), Path("Done")}}) {
          try {
            MoveFileReplacing(file, dir);
          } catch (const EFileOperationError& e) {
            ok += e.ErrorCode() == EACCES;
          }
        }
        _exit(ok == 2 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFileText(Path("ro/r.TXT")), "kept");
  EXPECT_EQ(ReadFileText(Path("w.TXT")), "kept");
  EXPECT_EQ(Entries(Path("ro/Done")), Names{});
}

}  // namespace

// A batch: files staged into temporaries, synced together (each counted
// once), placed without replacing, their folder synced once; what is not
// placed goes with the batch unless it is kept.
TEST_F(DurableFiles, ABatchStagesSyncsTogetherAndPlacesWithoutReplacing) {
  ASSERT_TRUE(WriteNewFileText(Path("taken.xml"), "old"));
  const uint64_t syncs = DurableSyncCount();
  {
    TDurableBatch batch;
    const size_t a = batch.Stage(Path("a.xml"), "A"), b = batch.Stage(Path("taken.xml"), "B"),
                 c = batch.Stage(Path("c.xml"), "C");
    EXPECT_EQ(batch.Count(), 3u);
    // Nothing the system's masks see before the files are placed.
    EXPECT_EQ(ListFiles(Base, "*.xml"), std::vector<String>{"taken.xml"});
    batch.Sync();
    EXPECT_EQ(DurableSyncCount() - syncs, 3u);
    EXPECT_TRUE(batch.Place(a, Path("a.xml")));
    EXPECT_FALSE(batch.Place(b, Path("taken.xml")));
    EXPECT_TRUE(batch.Place(b, Path("b.xml")));
    batch.SyncFolders();
    EXPECT_EQ(DurableSyncCount() - syncs, 4u);
    batch.SyncFolders();  // nothing placed since
    EXPECT_EQ(DurableSyncCount() - syncs, 4u);
    (void)c;
  }
  EXPECT_EQ(Entries(Base), (Names{"a.xml", "b.xml", "taken.xml"}));
  EXPECT_EQ(ReadFileText(Path("taken.xml")), "old");
  EXPECT_EQ(ReadFileText(Path("b.xml")), "B");

  // Kept temporaries are placed later by name; one placed already (the
  // link fallback cut off between its link and its unlink) is not placed
  // twice; a missing one says so.
  String kept;
  {
    TDurableBatch batch;
    batch.Stage(Path("d.xml"), "D");
    batch.Sync();
    kept = batch.StagedName(0);
    batch.KeepStaged();
  }
  EXPECT_EQ(PlaceStagedFile(kept, Path("a.xml")), TStagedPlace::Taken);
  ASSERT_EQ(link(GBKToUTF8(kept).c_str(), GBKToUTF8(Path("d.xml")).c_str()), 0);
  EXPECT_EQ(PlaceStagedFile(kept, Path("d.xml")), TStagedPlace::Placed);
  EXPECT_EQ(PlaceStagedFile(kept, Path("d.xml")), TStagedPlace::Missing);
  EXPECT_EQ(Entries(Base), (Names{"a.xml", "b.xml", "d.xml", "taken.xml"}));

  // A sync that fails names the file; the batch then removes what it
  // staged. Turned off for a benchmark, syncs are neither made nor counted.
  {
    TFileFaults faults({{TFileStep::Sync, EIO, "f.xml"}});
    TDurableBatch batch;
    batch.Stage(Path("e.xml"), "E");
    batch.Stage(Path("f.xml"), "F");
    try {
      batch.Sync();
      ADD_FAILURE() << "no error";
    } catch (const EFileOperationError& e) {
      EXPECT_EQ(e.FileName(), "f.xml");
      EXPECT_EQ(e.ErrorCode(), EIO);
    }
  }
  const uint64_t before = DurableSyncCount();
  {
    TFileSyncsOff off;
    EXPECT_TRUE(WriteNewFileText(Path("g.xml"), "G"));
  }
  EXPECT_EQ(DurableSyncCount(), before);
  EXPECT_EQ(Entries(Base), (Names{"a.xml", "b.xml", "d.xml", "g.xml", "taken.xml"}));
}

// Where the folder has no exclusive rename, a batch's file is linked under
// its name from a placing name (which a stop between the link and the
// unlink leaves behind): placed, neither name stays; a name taken leaves
// the temporary staged under its own name, to be placed under another.
TEST_F(DurableFiles, ABatchLinkedUnderItsNameLeavesNoPlacingName) {
  ASSERT_TRUE(WriteNewFileText(Path("taken.xml"), "old"));
  TFileFaults faults({{TFileStep::Rename, EINVAL, "", 0, 0}});
  TDurableBatch batch;
  batch.SetOwner("0123456789abcdef");
  const size_t a = batch.Stage(Path("a.xml"), "A"), b = batch.Stage(Path("taken.xml"), "B");
  const String placing = DurablePlacingName(batch.StagedName(b));
  EXPECT_TRUE(IsDurableTemporaryName(std::string(ExtractFileName(placing))));
  EXPECT_EQ(DurableTemporaryOwner(std::string(ExtractFileName(placing))), "0123456789abcdef");
  batch.Sync();
  EXPECT_TRUE(batch.Place(a, Path("a.xml")));
  EXPECT_FALSE(batch.Place(b, Path("taken.xml")));
  EXPECT_TRUE(FileExists(batch.StagedName(b)));
  EXPECT_FALSE(FileExists(placing));
  EXPECT_TRUE(batch.Place(b, Path("b.xml")));
  batch.SyncFolders();
  EXPECT_EQ(Entries(Base), (Names{"a.xml", "b.xml", "taken.xml"}));
  EXPECT_EQ(ReadFileText(Path("b.xml")), "B");
  EXPECT_EQ(ReadFileText(Path("taken.xml")), "old");
}

// A name is absent only when its folder answers that it does not hold it;
// a folder that is gone, a file where the folder should be, or any other
// failure is unknown, naming the folder: a share that is away must not
// read as "the file is gone".
TEST_F(DurableFiles, ANameIsAbsentOnlyWhenItsFolderAnswers) {
  ASSERT_TRUE(WriteNewFileText(Path("a.xml"), "A"));
  ASSERT_TRUE(WriteNewFileText(Path("plain"), "not a folder"));
  struct TCase {
    const char* Name;
    String File;
    std::vector<TFileFault> Faults;
    TFilePresence Presence;
    int Error;
    String Folder;
  };
  const TCase cases[] = {
      {"present", Path("a.xml"), {}, TFilePresence::Present, 0, ""},
      {"not in its folder", Path("b.xml"), {}, TFilePresence::Absent, 0, ""},
      {"its folder gone", Path("gone/b.xml"), {}, TFilePresence::Unknown, ENOENT, Path("gone")},
      {"a folder gone further up", Path("gone/2026-12/b.xml"), {}, TFilePresence::Unknown, ENOENT,
       Path("gone/2026-12")},
      {"a file in place of its folder", Path("plain/b.xml"), {}, TFilePresence::Unknown, ENOTDIR, Path("plain")},
      {"the system fails", Path("a.xml"), {{TFileStep::LookUp, EIO, "a.xml"}}, TFilePresence::Unknown, EIO, Base},
      {"the folder cannot be searched", Path("b.xml"), {{TFileStep::LookUp, EACCES}}, TFilePresence::Unknown, EACCES,
       Base},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFileFaults faults(c.Faults);
    const TFileLookup l = LookUpFile(c.File);
    EXPECT_EQ(l.Presence, c.Presence);
    EXPECT_EQ(l.Error, c.Error);
    EXPECT_EQ(l.Folder, c.Folder);
  }

  // A kept temporary whose folder is away is not "missing" (which reads
  // as placed long ago): placing it fails, naming the folder; back, it
  // is placed.
  ASSERT_TRUE(CreateDir(Path("out")));
  String kept;
  {
    TDurableBatch batch;
    batch.Stage(Path("out/c.xml"), "C");
    batch.Sync();
    kept = batch.StagedName(0);
    batch.KeepStaged();
  }
  ASSERT_EQ(rename(Path("out").c_str(), Path("away").c_str()), 0);
  try {
    PlaceStagedFile(kept, Path("out/c.xml"));
    ADD_FAILURE() << "a temporary in a folder that is away read as missing";
  } catch (const EFileOperationError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
    EXPECT_EQ(e.Folder(), Path("out"));
  }
  ASSERT_EQ(rename(Path("away").c_str(), Path("out").c_str()), 0);
  EXPECT_EQ(PlaceStagedFile(kept, Path("out/c.xml")), TStagedPlace::Placed);
  EXPECT_EQ(ReadFileText(Path("out/c.xml")), "C");
  EXPECT_EQ(PlaceStagedFile(kept, Path("out/c.xml")), TStagedPlace::Missing);
}

// Whole-file saves (WriteFileText, the journals' ReplaceFileSynced) each
// take a temporary no other writer can hold: a file under the fixed names
// the saves used before ("NAME.~tmp", "NAME.~new") may be another
// process's save under way and is neither truncated nor renamed away. The
// file and its folder are synced.
TEST_F(DurableFiles, WholeFileSavesUseATemporaryOfTheirOwnAndSync) {
  for (const char* fixed : {"filter.flt.~tmp", "kpjournal.~new"}) WriteNewFileText(Path(fixed), "theirs");
  const uint64_t syncs = DurableSyncCount();
  WriteFileText(Path("filter.flt"), "mine");
  EXPECT_EQ(DurableSyncCount() - syncs, 2u);
  EXPECT_EQ(ReplaceFileSynced(Path("kpjournal"), "entries"), 0);
  EXPECT_EQ(DurableSyncCount() - syncs, 4u);
  EXPECT_EQ(ReadFileText(Path("filter.flt")), "mine");
  EXPECT_EQ(ReadFileText(Path("kpjournal")), "entries");
  EXPECT_EQ(ReadFileText(Path("filter.flt.~tmp")), "theirs");
  EXPECT_EQ(ReadFileText(Path("kpjournal.~new")), "theirs");
  EXPECT_EQ(Entries(Base), (Names{"filter.flt", "filter.flt.~tmp", "kpjournal", "kpjournal.~new"}));

  // A failure at any step keeps the old text and leaves no temporary; the
  // errno comes back from the step that failed.
  for (TFileStep step : {TFileStep::Create, TFileStep::Write, TFileStep::Sync, TFileStep::Rename}) {
    TFileFaults faults({{step, EROFS, "filter.flt", 0, 0}});
    TFileStep failed = TFileStep::Remove;
    EXPECT_EQ(NativeSaveFile(GBKToUTF8(Path("filter.flt")), "new", 3, &failed), EROFS);
    EXPECT_EQ(failed, step);
    EXPECT_THROW(WriteFileText(Path("filter.flt"), "new"), EStreamError);
    try {
      SaveFileDurablyText(Path("filter.flt"), "new");
      ADD_FAILURE() << "no error";
    } catch (const EFileOperationError& e) {
      EXPECT_EQ(e.ErrorCode(), EROFS);
      EXPECT_EQ(e.FileName(), "filter.flt");
    }
  }
  EXPECT_EQ(ReadFileText(Path("filter.flt")), "mine");
  EXPECT_EQ(Entries(Base), (Names{"filter.flt", "filter.flt.~tmp", "kpjournal", "kpjournal.~new"}));
  // A folder where the file should be is refused, the folder kept.
  ASSERT_TRUE(CreateDir(Path("dir.flt")));
  EXPECT_THROW(SaveFileDurablyText(Path("dir.flt"), "x"), EFileOperationError);
  EXPECT_TRUE(DirectoryExists(Path("dir.flt")));
}

namespace {

// A process id that ran and no longer runs.
long DeadPid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return long(child);
}

}  // namespace

// Stale temporaries: only those whose writer is known gone (this machine's
// tag, its process not running) are removed; a save removes those of saves
// by itself, batches' go only when asked (a journal may name them) and
// never the ones the caller keeps.
TEST_F(DurableFiles, StaleTemporariesAreThoseOfWritersKnownGone) {
  String tag;
  {
    TDurableBatch batch;
    batch.Stage(Path("probe"), "");
    const String name = ExtractFileName(batch.StagedName(0));
    ASSERT_TRUE(IsDurableTemporaryName(name)) << name;
    tag = name.substr(name.size() - 12, 8);  // "-<tag>.tmp"
  }
  const std::string dead = std::to_string(DeadPid()), alive = std::to_string(getppid());
  const String other = tag == "00000000" ? "11111111" : "00000000";
  const std::vector<String> names = {
      ".kelo-" + dead + "-1-" + tag + ".save.tmp",    // 0 a save's, writer gone
      ".kelo-" + alive + "-2-" + tag + ".save.tmp",   // 1 a save's, writer running
      ".kelo-" + dead + "-3-" + other + ".save.tmp",  // 2 another machine's
      ".kelo-" + dead + "-4-" + tag + ".tmp",         // 3 a batch's, writer gone
      ".kelo-" + dead + "-5-" + tag + ".tmp",         // 4 the same, kept by the caller
      ".kelo-" + dead + "-6.tmp",                     // 5 of before the tag
      ".kelo-x-7.tmp",                                // 6 nobody's temporary
  };
  for (const String& n : names) ASSERT_TRUE(WriteNewFileText(Path(n), "x"));
  ASSERT_TRUE(CreateDir(Path(".kelo-" + dead + "-8-" + tag + ".save.tmp")));
  auto present = [&] {
    std::vector<bool> p;
    for (const String& n : names) p.push_back(FileExists(Path(n)));
    return p;
  };

  WriteFileText(Path("settings"), "s");
  EXPECT_EQ(present(), (std::vector<bool>{false, true, true, true, true, true, true}));
  TStaleTemporaries staged;
  staged.Staged = true;
  staged.Keep = [&](const String& n) { return n == names[4]; };
  EXPECT_EQ(RemoveStaleTemporaries(Base, staged), 1u);
  EXPECT_EQ(present(), (std::vector<bool>{false, true, true, false, true, true, true}));
  staged.Untagged = true;
  EXPECT_EQ(RemoveStaleTemporaries(Base, staged), 1u);
  EXPECT_EQ(present(), (std::vector<bool>{false, true, true, false, true, false, true}));
  EXPECT_TRUE(DirectoryExists(Path(".kelo-" + dead + "-8-" + tag + ".save.tmp")));
  EXPECT_EQ(RemoveStaleTemporaries(Path("missing"), staged), 0u);
}

namespace {

struct TStaleCase {
  const char* What;
  String Name;
  bool Removed;
};

// Runs one sweep over the cases (batches' temporaries allowed, untagged
// ones only when asked) and checks which of them remain.
void CheckStaleSweep(const String& dir, const std::vector<TStaleCase>& cases, bool untagged) {
  for (const TStaleCase& c : cases) ASSERT_TRUE(WriteNewFileText(dir + "/" + c.Name, "x")) << c.What;
  TStaleTemporaries what;
  what.Staged = true;
  what.Untagged = untagged;
  size_t expected = 0;
  for (const TStaleCase& c : cases) expected += c.Removed;
  EXPECT_EQ(RemoveStaleTemporaries(dir, what), expected);
  for (const TStaleCase& c : cases) EXPECT_EQ(!FileExists(dir + "/" + c.Name), c.Removed) << c.What << ": " << c.Name;
}

String ProbeMachineTag(const String& dir) {
  TDurableBatch batch;
  batch.Stage(dir + "/probe", "");
  const String name = ExtractFileName(batch.StagedName(0));
  return name.substr(name.size() - 12, 8);  // "-<tag>.tmp"
}

}  // namespace

// Names that look like temporaries but name no writer known gone stay;
// only well-formed names of this machine's dead writers go.
TEST_F(DurableFiles, StaleSweepKeepsEverythingButDeadWritersOwnTemporaries) {
  const String tag = ProbeMachineTag(Base);
  const std::string dead = std::to_string(DeadPid()), self = std::to_string(getpid());
  const String other = tag == "00000000" ? "11111111" : "00000000";
  String upper = tag;
  for (char& c : upper) c = char(std::toupper(uint8_t(c)));
  const std::vector<TStaleCase> cases = {
      {"own pid, running", ".kelo-" + self + "-1-" + tag + ".tmp", false},
      {"own pid, a save's", ".kelo-" + self + "-2-" + tag + ".save.tmp", false},
      {"pid 0", ".kelo-0-3-" + tag + ".tmp", false},
      {"negative pid", ".kelo--" + dead + "-4-" + tag + ".tmp", false},
      {"pid past 12 digits", ".kelo-9999999999999-5-" + tag + ".tmp", false},
      {"own pid wrapped past 32 bits", ".kelo-" + std::to_string(4294967296L + getpid()) + "-6-" + tag + ".tmp", false},
      {"pid with '+'", ".kelo-+" + dead + "-7-" + tag + ".tmp", false},
      {"user file with the prefix", ".kelo-notes.tmp", false},
      {"user file, prefix only", ".kelo-", false},
      {"another machine's tag", ".kelo-" + dead + "-8-" + other + ".tmp", false},
      {"tag in other case", ".kelo-" + dead + "-9-" + upper + ".tmp", upper == tag},
      {"short tag", ".kelo-" + dead + "-10-" + tag.substr(0, 7) + ".tmp", false},
      {"suffix after .tmp", ".kelo-" + dead + "-11-" + tag + ".tmp.bak", false},
      {"suffix after .save.tmp", ".kelo-" + dead + "-12-" + tag + ".save.tmp~", false},
      {"untagged save", ".kelo-" + dead + "-13.save.tmp", false},
      {"untagged, not allowed", ".kelo-" + dead + "-14.tmp", false},
      {"no sequence number", ".kelo-" + dead + "--" + tag + ".tmp", false},
      {"dead writer, a batch's", ".kelo-" + dead + "-15-" + tag + ".tmp", true},
      {"dead writer, a save's", ".kelo-" + dead + "-16-" + tag + ".save.tmp", true},
  };
  CheckStaleSweep(Base, cases, false);
  // Malformed names are no temporaries at all.
  for (size_t i : {2, 3, 4, 6, 7, 8, 11, 12, 13, 14, 16}) EXPECT_FALSE(IsDurableTemporaryName(cases[i].Name)) << cases[i].What;
  for (size_t i : {0, 1, 9, 15, 17, 18}) EXPECT_TRUE(IsDurableTemporaryName(cases[i].Name)) << cases[i].What;

  // Untagged names go only when the caller allows them.
  const std::string untagged = ".kelo-" + dead + "-14.tmp";
  TStaleTemporaries what;
  what.Staged = true;
  what.Untagged = true;
  EXPECT_EQ(RemoveStaleTemporaries(Base, what), 1u);
  EXPECT_FALSE(FileExists(Path(untagged)));
}

// A folder or a symlink under a stale temporary's name is nobody's
// temporary: neither it nor a symlink's target goes.
TEST_F(DurableFiles, StaleSweepLeavesFoldersAndSymlinks) {
  const String tag = ProbeMachineTag(Base);
  const std::string dead = std::to_string(DeadPid());
  const String folder = ".kelo-" + dead + "-1-" + tag + ".tmp", link = ".kelo-" + dead + "-2-" + tag + ".save.tmp",
               dangling = ".kelo-" + dead + "-3-" + tag + ".tmp";
  ASSERT_TRUE(CreateDir(Path(folder)));
  ASSERT_TRUE(WriteNewFileText(Path("target"), "t"));
  ASSERT_EQ(symlink("target", GBKToUTF8(Path(link)).c_str()), 0);
  ASSERT_EQ(symlink("nowhere", GBKToUTF8(Path(dangling)).c_str()), 0);
  TStaleTemporaries what;
  what.Staged = true;
  what.Untagged = true;
  EXPECT_EQ(RemoveStaleTemporaries(Base, what), 0u);
  struct stat st;
  EXPECT_TRUE(DirectoryExists(Path(folder)));
  EXPECT_EQ(lstat(GBKToUTF8(Path(link)).c_str(), &st), 0);
  EXPECT_EQ(lstat(GBKToUTF8(Path(dangling)).c_str(), &st), 0);
  EXPECT_TRUE(FileExists(Path("target")));
}

// Names whose pid field is not what a writer prints (a leading zero, a
// number no process can have) name no writer, so nothing decides they are
// gone: they are kept.
static long DurableFilesTestPidMax() {
  long v = 0;
  if (FILE* f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
    if (std::fscanf(f, "%ld", &v) != 1) v = 0;
    std::fclose(f);
  }
  return v > 0 ? v : 4194304;
}

TEST_F(DurableFiles, StaleSweepKeepsMalformedPidFields) {
  const String tag = ProbeMachineTag(Base);
  const std::string dead = std::to_string(DeadPid());
  const std::vector<TStaleCase> cases = {
      {"pid with a leading zero", ".kelo-0" + dead + "-1-" + tag + ".tmp", false},
      {"dead pid wrapped past 32 bits", ".kelo-" + std::to_string(4294967296L + std::stol(dead)) + "-2-" + tag + ".tmp",
       false},
      {"pid beyond the system's pid_max", ".kelo-" + std::to_string(DurableFilesTestPidMax() + 1) + "-3-" + tag + ".save.tmp",
       false},
  };
  CheckStaleSweep(Base, cases, false);
}

// A sweep on behalf of one journal takes only the batch temporaries that
// carry its tag: another journal's (another copy of the program exporting
// into the same folder) and those that carry none may still be placed.
// Whole-file saves' temporaries are nobody's journal's and go as before.
TEST_F(DurableFiles, StaleSweepForAJournalTakesOnlyItsOwnBatchTemporaries) {
  const String tag = ProbeMachineTag(Base);
  const std::string dead = std::to_string(DeadPid());
  const std::string mine = "0123456789abcdef", other = "fedcba9876543210";
  const std::vector<TStaleCase> cases = {
      {"this journal's", ".kelo-" + dead + "-1-" + tag + "-j" + mine + ".tmp", true},
      {"another journal's", ".kelo-" + dead + "-2-" + tag + "-j" + other + ".tmp", false},
      {"no journal's", ".kelo-" + dead + "-3-" + tag + ".tmp", false},
      {"a save's", ".kelo-" + dead + "-4-" + tag + ".save.tmp", true},
      {"a tag too short", ".kelo-" + dead + "-5-" + tag + "-j0123.tmp", false},
      {"this journal's, linked from its placing name",
       ".kelo-" + dead + "-6-" + tag + "-j" + mine + ".placing.tmp", true},
      {"another journal's, linked from its placing name",
       ".kelo-" + dead + "-7-" + tag + "-j" + other + ".placing.tmp", false},
  };
  for (const TStaleCase& c : cases) ASSERT_TRUE(WriteNewFileText(Base + "/" + c.Name, "x")) << c.What;
  TStaleTemporaries what;
  what.Staged = true;
  what.Owner = mine;
  EXPECT_EQ(RemoveStaleTemporaries(Base, what), 3u);
  for (const TStaleCase& c : cases) EXPECT_EQ(!FileExists(Base + "/" + c.Name), c.Removed) << c.What;
  EXPECT_EQ(DurableTemporaryOwner(std::string(cases[1].Name)), other);
  EXPECT_EQ(DurableTemporaryOwner(std::string(cases[2].Name)), "");
  TDurableBatch batch;
  batch.SetOwner(mine);
  const size_t i = batch.Stage(Base + "/a.xml", "x");
  EXPECT_EQ(DurableTemporaryOwner(OsFileName(ExtractFileName(batch.StagedName(i)))), mine);
}
