#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/Files.h"
#include "platform/testsupport/Unprivileged.h"

TEST(Files, MasksMatchCaseInsensitively) {
  struct Case { const char* name; const char* mask; bool match; } cases[] = {
      {"a.txt", "*.TXT", true}, {"a.txt.bak", "*.TXT", false}, {"abc", "a?c", true},
      {"abc", "a*", true},      {"", "*", true},               {"x", "", false},
      {"ab", "*b*", true},      {"发票.TXT", "*.txt", true},
      // "癆" is B0 41 and "癮" B0 61: a character is one unit, never folded.
      {"癮.flt", "癆.FLT", false}, {"癆.flt", "?.FLT", true}, {"x癆.flt", "*A.flt", false},
      {"x癆.flt", "x*.FLT", true},
  };
  for (auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(Files, ForceDirectoriesAndWholeFileWrites) {
  // A fresh folder on every run, also when the test is repeated.
  static int run = 0;
  String base = GetTempDir() + "kelo-files-" + std::to_string(getpid()) + "-" + std::to_string(++run);
  String deep = base + "/a/b/c";
  EXPECT_FALSE(DirectoryExists(deep));
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  WriteFileText(deep + "/f", "one");
  WriteFileText(deep + "/f", "two");  // replaced whole
  EXPECT_EQ(ReadFileText(deep + "/f"), "two");
  EXPECT_FALSE(FileExists(deep + "/f.~tmp"));
  EXPECT_TRUE(RenameFile(deep + "/f", deep + "/g"));
  EXPECT_FALSE(FileExists(deep + "/f"));
  WriteFileText(deep + "/f", "x");
  EXPECT_FALSE(RenameFile(deep + "/f", deep + "/g"));  // the target exists
  // A file where a folder is wanted: the folder cannot be made.
  EXPECT_FALSE(ForceDirectories(deep + "/f/sub"));
  std::system(("rm -rf '" + base + "'").c_str());
}

TEST(Files, ForceDirectoriesSaysWhyItCannot) {
  static int run = 0;
  String base = GetTempDir() + "kelo-why-" + std::to_string(getpid()) + "-" + std::to_string(++run);
  ASSERT_TRUE(ForceDirectories(base));
  WriteFileText(base + "/file", "x");
  errno = 0;
  EXPECT_FALSE(ForceDirectories(base + "/file/sub"));
  EXPECT_EQ(errno, ENOTDIR);
  // A folder the user may not write: the reason is the permission, not a
  // missing file (checked as a user that permissions apply to).
  ASSERT_EQ(chmod(base.c_str(), 0555), 0);
  EXPECT_EXIT(
      {
        testsupport::DropRootPrivileges();
        errno = 0;
        bool made = ForceDirectories(base + "/a/b");
        _exit(!made && errno == EACCES ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  std::system(("rm -rf '" + base + "'").c_str());
}

// The refusal checks run as a process that write permissions apply to but
// that still reaches a folder only its owner may enter, as a checkout under
// a home folder is.
TEST(Files, DroppedPrivilegesStillReachAPrivateFolder) {
  static int run = 0;
  String base = GetTempDir() + "kelo-private-" + std::to_string(getpid()) + "-" + std::to_string(++run);
  ASSERT_TRUE(ForceDirectories(base + "/inner/locked"));
  WriteFileText(base + "/inner/f", "kept");
  ASSERT_EQ(chmod((base + "/inner/f").c_str(), 0444), 0);
  ASSERT_EQ(chmod((base + "/inner/locked").c_str(), 0555), 0);
  ASSERT_EQ(chmod(base.c_str(), 0700), 0);
  EXPECT_EXIT(
      {
        testsupport::DropRootPrivileges();
        if (ReadFileText(base + "/inner/f") != "kept") _exit(1);
        errno = 0;
        if (ForceDirectories(base + "/inner/locked/sub") || errno != EACCES) _exit(2);
        try {
          AppendFileText(base + "/inner/f", "x");
        } catch (const Exception&) {
          _exit(0);
        }
        _exit(3);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFileText(base + "/inner/f"), "kept");
  std::system(("rm -rf '" + base + "'").c_str());
}

TEST(Files, ModuleFileNameNamesThisBinary) {
  String name = GetModuleFileNameOf(reinterpret_cast<const void*>(&GetModuleFileNameOf));
  EXPECT_NE(name.find("platform_tests"), String::npos) << name;
}

// The running program, not the module asking: a test binary is its own
// program, and its file exists.
TEST(Files, TheProgramsFileName) {
  String exe = GetExeFileName();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(FileExists(exe));
  EXPECT_EQ(ExtractFileName(exe), "platform_tests");
}
