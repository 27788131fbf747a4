#include <gtest/gtest.h>

#include "platform/classes/IniFiles.h"
#include "platform/os/Files.h"

TEST(IniFiles, ReadsBooleansBySectionAndFallsBackToDefaults) {
  String name = IncludeTrailingPathDelimiter(GetTempDir()) + "kelo_ini_test.ini";
  WriteFileText(name, "; comment\r\n[Other]\r\nDebugToLog=1\r\n[debug]\r\n DebugToLog = 1 \r\nLogMessage=0\r\n"
                      "Bad=x\r\nName=新宋体\r\nDebugToLog=0\r\n");
  TOwned<TIniFile> ini = MakeOwned<TIniFile>(name);
  EXPECT_TRUE(ini->ReadBool("Debug", "DebugToLog", false));  // first key wins, names ignore case
  EXPECT_FALSE(ini->ReadBool("Debug", "LogMessage", true));
  EXPECT_TRUE(ini->ReadBool("Debug", "Bad", true));  // not a number: the default
  EXPECT_FALSE(ini->ReadBool("Debug", "Missing", false));
  EXPECT_EQ(ini->ReadString("DEBUG", "name", ""), "新宋体");
  EXPECT_TRUE(ini->SectionExists("other"));
  DeleteFile(name);

  TOwned<TIniFile> missing = MakeOwned<TIniFile>(name);
  EXPECT_TRUE(missing->ReadBool("Debug", "DebugToLog", true));
  EXPECT_FALSE(missing->ReadBool("Debug", "DebugToLog", false));
}
