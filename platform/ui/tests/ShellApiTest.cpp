/*
 * Checks SHBrowseForFolder and ShellExecute through the logs they keep of their calls. Each test
 * empties its log, makes calls with and without a scoped object that supplies the answers, then
 * compares the entries in call order. The log outlives the answer objects, so it is read after
 * they have gone out of scope, and it is emptied again at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/ui/ShellApi.h"

TEST(ShellApi, TheFolderBrowserIsRecordedAndAnsweredInOrder) {
  ClearRecordedFolderDialogs();
  String path = "kept";
  // No answerer: cancelled, the path untouched.
  TBrowseInfo info;
  info.hwndOwner = 7;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  EXPECT_FALSE(SHBrowseForFolder(info, path));
  EXPECT_EQ(path, "kept");
  {
    TFolderDialogAnswers answers({"/导出/手工", "", "/second"});
    EXPECT_TRUE(SHBrowseForFolder(info, path));
    EXPECT_EQ(path, "/导出/手工");
    {
      // An inner answerer takes over and hands back on its end.
      TFolderDialogAnswers inner({"/inner"});
      EXPECT_TRUE(SHBrowseForFolder(info, path));
      EXPECT_EQ(path, "/inner");
    }
    EXPECT_FALSE(SHBrowseForFolder(info, path));  // "" cancels
    // A cancelled dialog leaves the variable alone, so it still holds the inner answerer's folder.
    EXPECT_EQ(path, "/inner");
    info.lpszTitle = "选择";
    info.Root = "/";
    EXPECT_TRUE(SHBrowseForFolder(info, path));
    EXPECT_EQ(path, "/second");
    EXPECT_FALSE(SHBrowseForFolder(info, path));  // used up
  }
  EXPECT_FALSE(SHBrowseForFolder(info, path));
  std::vector<TRecordedFolderDialog> shown = RecordedFolderDialogs();
  ASSERT_EQ(shown.size(), 7u);
  // One entry per call, cancelled ones included as "". Title and Root were set just before the
  // fifth call, so index 4 is the first to carry them.
  const char* answers[] = {"", "/导出/手工", "/inner", "", "/second", "", ""};
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].Owner, 7u);
    EXPECT_EQ(shown[i].Flags, BIF_RETURNONLYFSDIRS);
    EXPECT_EQ(shown[i].Answer, answers[i]) << i;
  }
  EXPECT_EQ(shown[0].Title, "");
  EXPECT_EQ(shown[4].Title, "选择");
  EXPECT_EQ(shown[4].Root, "/");
  ClearRecordedFolderDialogs();
  EXPECT_TRUE(RecordedFolderDialogs().empty());
}

TEST(ShellApi, OpeningAFileIsRecordedAndStartsNothing) {
  ClearRecordedShellExecutes();
  static int run = 0;
  // The process id keeps parallel runs apart, and the counter keeps repeats within one process
  // apart.
  String dir = GetTempDir() + "kelo-shell-" + std::to_string(getpid()) + "-" + std::to_string(++run);
  ASSERT_TRUE(ForceDirectories(dir));
  WriteFileText(dir + "/帮助.chm", "help");
  char cwd[PATH_MAX];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // A relative name is the current folder's, or the given directory's.
  EXPECT_EQ(ShellExecute(3, "open", "帮助.chm", "", "", SW_SHOWNORMAL), SE_ERR_FNF);
  ASSERT_EQ(chdir(GBKToUTF8(dir).c_str()), 0);
  // By the ShellExecute convention, a result above 32 means success.
  EXPECT_GT(ShellExecute(3, "open", "帮助.chm", "", "", SW_SHOWNORMAL), 32);
  // The working directory belongs to the whole process, so it is put back before anything else
  // depends on it.
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_GT(ShellExecute(0, "open", "帮助.chm", "", dir, SW_SHOWNORMAL), 32);
  EXPECT_GT(ShellExecute(0, "open", dir + "/帮助.chm", "", "", SW_SHOWNORMAL), 32);
  {
    // The first answer overrides a file that does exist; the 0 lets the second call work out its
    // own result.
    TShellExecuteAnswers answers({SE_ERR_NOASSOC, 0});
    EXPECT_EQ(ShellExecute(0, "open", dir + "/帮助.chm", "", "", SW_SHOWNORMAL), SE_ERR_NOASSOC);
    EXPECT_EQ(ShellExecute(0, "open", "missing.chm", "", "", SW_SHOWNORMAL), SE_ERR_FNF);  // 0: its own answer
  }
  std::vector<TRecordedShellExecute> asked = RecordedShellExecutes();
  ASSERT_EQ(asked.size(), 6u);
  EXPECT_EQ(asked[0].Owner, 3u);
  EXPECT_EQ(asked[0].Verb, "open");
  EXPECT_EQ(asked[0].File, "帮助.chm");
  EXPECT_EQ(asked[0].ShowCmd, SW_SHOWNORMAL);
  EXPECT_EQ(asked[0].Result, SE_ERR_FNF);
  EXPECT_EQ(asked[2].Directory, dir);
  EXPECT_EQ(asked[4].Result, SE_ERR_NOASSOC);
  ClearRecordedShellExecutes();
  EXPECT_TRUE(RecordedShellExecutes().empty());
  std::system(("rm -rf '" + dir + "'").c_str());
}
