/*
 * Pins down how the string list splits and joins text, looks up name=value lines, keeps a sorted
 * order, quotes delimited text and stores files. Most tests load a list from one text form and
 * check both its items and what it writes back, since the two directions have to agree.
 */
#include <gtest/gtest.h>

#include "platform/classes/StringList.h"
#include "platform/os/Files.h"

TEST(StringList, TextUsesCrLfAndReadsAnyBreak) {
  TStringList l;
  l.SetText("a\r\nb\nc\rd");
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l[3], "d");
  EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
  l.SetText("x\r\n");
  EXPECT_EQ(l.Count(), 1);  // a final break adds no empty line
  // The break in the middle does make an empty item: "x", "" and "y".
  l.SetText("x\r\n\r\ny");
  EXPECT_EQ(l.Count(), 3);
}

TEST(StringList, NamesAndValuesIgnoreCase) {
  TStringList l;
  l.SetText("PosCode=0001 \r\nnovalue\r\nYBLog=0\r\nPosCode=dup");
  EXPECT_EQ(l.Values("poscode"), "0001 ");  // the first line wins; values are not trimmed here
  // The index counts lines, so "novalue" takes 1 although it has no name.
  EXPECT_EQ(l.IndexOfName("YBLOG"), 2);
  EXPECT_EQ(l.Values("novalue"), "");
  EXPECT_EQ(l.Names(1), "");
  // The whole line is rewritten, so the name takes the spelling given here.
  l.SetValues("ybLog", "1");
  EXPECT_EQ(l[2], "ybLog=1");
  l.SetValues("New", "v");
  EXPECT_EQ(l[l.Count() - 1], "New=v");
  // Setting an empty value removes the line instead of leaving "New=".
  l.SetValues("New", "");
  EXPECT_EQ(l.IndexOfName("New"), -1);
}

TEST(StringList, SortedListsFindAndHandleDuplicates) {
  TStringList l;
  l.SetSorted(true);
  l.Add("b");
  l.Add("A");
  l.Add("c");
  EXPECT_EQ(l.Add("B"), 1);  // dupIgnore: the index of the existing "b"
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.CommaText(), "A,b,c");
  l.Duplicates = TDuplicates::dupError;
  EXPECT_THROW(l.Add("C"), EStringListError);
  // An insert at a chosen position could break the order, so a sorted list refuses it whatever the
  // text.
  EXPECT_THROW(l.Insert(0, "x"), EStringListError);
  EXPECT_THROW(l.Get(5), EStringListError);
}

TEST(StringList, CommaTextQuotes) {
  TStringList l;
  // The trailing comma opens a fourth, empty item, and a doubled quote inside quotes stands for
  // one quote.
  l.SetCommaText("a, \"b c\",\"d\"\"e\",");
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l[1], "b c");
  EXPECT_EQ(l[2], "d\"e");
  EXPECT_EQ(l[3], "");
  EXPECT_EQ(l.CommaText(), "a,\"b c\",\"d\"\"e\",");  // an empty item is not quoted
}

TEST(StringList, DelimitedTextTakesNulAsItemCharacter) {
  TStringList l;
  // The length is given because a view made from the bare literal would end at the first NUL. The
  // blank before the second item is skipped, the NUL after it is kept.
  l.SetCommaText(std::string_view("a\0b, \0,\0", 8));
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l[0], String("a\0b", 3));
  EXPECT_EQ(l[1], String(1, '\0'));
  EXPECT_EQ(l[2], String(1, '\0'));
  l.Delimiter = ';';
  l.SetDelimitedText(std::string_view("\0", 1));
  EXPECT_EQ(l.Count(), 1);
  TStringList back;
  back.SetCommaText(l.CommaText());
  EXPECT_EQ(back[0], String(1, '\0'));
}

TEST(StringList, FilesRoundTripWithCrLf) {
  // The process id keeps test runs that go on at the same time out of each other's directory.
  String dir = GetTempDir() + "kelo-sl-" + std::to_string(getpid()) + "/目录";
  ASSERT_TRUE(ForceDirectories(dir));
  String f = dir + "/数据.DAT";
  TStringList l;
  l.Add("名称=值");
  l.Add("b");
  l.SaveToFile(f);
  EXPECT_EQ(ReadFileText(f), "名称=值\r\nb\r\n");
  TStringList r;
  r.LoadFromFile(f);
  EXPECT_EQ(r.Values("名称"), "值");
  EXPECT_THROW(r.LoadFromFile(dir + "/missing"), EFOpenError);
  EXPECT_EQ(ListFiles(dir, "*.dat"), std::vector<String>{"数据.DAT"});
}
