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

// "]" as the trail byte of the last character (乚 81 5D, 誡 D5 5D) does not
// close a section header: such a line is no section.
TEST(IniFiles, ATrailByteBracketDoesNotMakeASection) {
  String name = IncludeTrailingPathDelimiter(GetTempDir()) + "kelo_ini_trail_test.ini";
  WriteFileText(name, "[Debug]\r\nA=1\r\n[备注乚\r\nB=2\r\n[名]=告誡\r\nC=3\r\n[中文]\r\nD=4\r\n");
  TOwned<TIniFile> ini = MakeOwned<TIniFile>(name);
  DeleteFile(name);
  EXPECT_EQ(ini->ReadString("Debug", "A", ""), "1");
  EXPECT_EQ(ini->ReadString("Debug", "B", ""), "2");
  EXPECT_EQ(ini->ReadString("Debug", "[名]", ""), "告誡");
  EXPECT_EQ(ini->ReadString("Debug", "C", ""), "3");
  EXPECT_EQ(ini->ReadString("中文", "D", ""), "4");
  EXPECT_FALSE(ini->SectionExists("备注\x81"));
  EXPECT_FALSE(ini->SectionExists("名]=告\xD5"));
}
