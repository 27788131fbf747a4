/*
 * Checks what the client log writes and when, that the developer log writes no file, and how the
 * helpers join strings, fill and reset descriptors and show a dataset in a grid. The file cases
 * each work in a temporary folder and compare whole file texts, line ends included. A log holds
 * back SQL lines until its buffer overflows or it is destroyed, so these cases either count past
 * the buffer or reset the log before they look at the folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "bizcontrols/rkClientLog.h"
#include "bizcontrols/rkHelper.h"
#include "bizcontrols/rkLog.h"
#include "bizcontrols/tests/TableFixture.h"
#include "bizcontrols/tests/TempFolder.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/Grids.h"

namespace {

// Both file names are moved into the folder before the log is switched on, because the shared
// Logger() has its names in the program's folder.
TOwned<TrkClientLog> LogIn(const TempFolder& dir, bool use) {
  TOwned<TrkClientLog> log(Create<TrkClientLog>());
  log->SetLogEventFileName(dir.Path() + "logClient.txt");
  log->SetLogSQLFileName(dir.Path() + "logSQL.txt");
  log->SetIsUse(use);
  return log;
}

// The marker keeps a missing file apart from an empty one in a failed comparison.
String Read(const String& file) { return FileExists(file) ? ReadFileText(file) : String("<none>"); }

}  // namespace

TEST(ClientLog, LivesInTheProgramsFolderAndStaysOff) {
  TrkClientLog* log = Logger();
  EXPECT_EQ(Logger(), log);
  EXPECT_FALSE(log->IsUse());
  EXPECT_EQ(log->BufferSize(), 0);
  EXPECT_FALSE(log->Datesplit());
  String folder = ExtractFilePath(GetExeFileName());
  EXPECT_EQ(log->LogEventFileName(), folder + "logClient.txt");
  EXPECT_EQ(log->LogSQLFileName(), folder + "logSQL.txt");
}

TEST(ClientLog, SwitchedOffWritesNothing) {
  TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto log = LogIn(dir, false);
  TGUID g{};
  log->LogEvent(g, Now(), Now(), "form", "button", "Click", 5);
  log->AddLog("select 1", log->SQLList());
  // Destroying a log writes out what it still holds, so the folder is counted only after that.
  log.reset();
  EXPECT_EQ(dir.FileCount(), 0u);
}

TEST(ClientLog, OneClickIsANineLineBlock) {
  TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto log = LogIn(dir, true);
  TGUID g = TGUID::FromString("{3D3F5DAD-09B9-4CB1-972A-66611AC949EE}");
  // The end is 1.5 seconds on: 09:08:07.006 becomes 09:08:08.506. The duration is passed
  // separately, as 1500, and gets its own line.
  TDateTime start = EncodeDate(2024, 5, 1) + EncodeTime(9, 8, 7, 6);
  log->LogEvent(g, start, start + EncodeTime(0, 0, 1, 500), "销售单", "保存", "Click", 1500);
  String line(64, '_');
  EXPECT_EQ(Read(dir.Path() + "logClient.txt"),
            line + "\r\n{3D3F5DAD-09B9-4CB1-972A-66611AC949EE}\r\n1500\r\n2024-05-01 09:08:07:006\r\n"
                   "2024-05-01 09:08:08:506\r\n销售单\r\n保存\r\nClick\r\n" +
                line + "\r\n");
  EXPECT_FALSE(FileExists(dir.Path() + "logSQL.txt"));
}

TEST(ClientLog, ABufferOfThreeWritesFourLines) {
  TempFolder dir;
  ASSERT_TRUE(dir.Made());
  auto log = LogIn(dir, true);
  log->SetBufferSize(3);
  const String sql = dir.Path() + "logSQL.txt";
  // Three entries fill the buffer without a write. The fourth exceeds it, so all four go out in
  // order and the list is emptied.
  for (const char* s : {"a", "b", "c"}) log->AddLog(s, log->SQLList());
  EXPECT_FALSE(FileExists(sql));
  log->AddLog("d", log->SQLList());
  EXPECT_EQ(Read(sql), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(log->SQLList()->Count(), 0);
  log->AddLog("e", log->SQLList());
  log.reset();  // the rest goes out with the log
  EXPECT_EQ(Read(sql), "a\r\nb\r\nc\r\nd\r\ne\r\n");
}

TEST(ClientLog, DateSplitNamesTheFileNotTheFolder) {
  TempFolder dir;
  ASSERT_TRUE(dir.Made());
  // The folder's name has a dot of its own. The date must go before the extension of the file
  // name, so a search for the first dot in the whole path would fail here.
  String sub = dir.Path() + "v1.2/";
  ASSERT_TRUE(ForceDirectories(sub));
  auto log = LogIn(dir, true);
  log->SetDatesplit(true);
  log->WriteTextToFile("x", sub + "logClient.txt");
  EXPECT_EQ(Read(sub + "logClient" + FormatDateTime("_yyyy_mm_dd", Date()) + ".txt"), "x\r\n");
}

// The developer log has no file in this build, wherever the host runs.
TEST(DeveloperLog, PerformLogWritesNothing) {
  TempFolder dir;
  ASSERT_TRUE(dir.Made());
  char old[4096];
  // A log with a relative name would land in the current directory, so the test moves into the
  // empty folder first. The count is taken there but checked after moving back, so that a failure
  // does not leave later tests in another directory.
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  PerformLog("fenbu", Now(), Now() + 0.001);
  size_t files = dir.FileCount();
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(files, 0u);
}

TEST(Helper, JoinAndDescriptors) {
  struct Case {
    const char* Source;
    const char* Addition;
    const char* Result;
  };
  // The separator depends on the source alone: an empty source gets none, while an empty addition
  // still leaves "12,".
  for (Case c : {Case{"", "12", "12"}, Case{"12", "15", "12,15"}, Case{"12", "", "12,"}}) {
    String s = c.Source;
    MakeStrSpeByChar(s, c.Addition, ',');
    EXPECT_EQ(s, c.Result);
  }
  TBSRecord r;
  r.Index = 5;
  iniBSType(r);
  EXPECT_EQ(r.Index, -1);
  EXPECT_EQ(r.FieldList, TFieldsList::flNull);
  // The kinds and fields passed here all differ, so a copy that swapped two of them would show
  // below.
  SetBSType(r, 2, TFieldsList::flPTypeid, TBasicType::btPtype, TBasicType::btBtype, TFieldsList::flBtypeid, true,
            TFieldsList::flPFullName, true);
  TBSRecord copy;
  CopyBSType(copy, r);
  EXPECT_EQ(copy.Index, 2);
  EXPECT_EQ(copy.ShowField, TFieldsList::flPFullName);
  EXPECT_EQ(copy.BasicOtherType, TBasicType::btBtype);
  EXPECT_EQ(copy.OtherIDField, TFieldsList::flBtypeid);
  EXPECT_TRUE(copy.UseRec && copy.UseRecOrig);
}

TEST(Helper, ResetsOfAColumnDefinition) {
  TGridFieldType f;
  f.FieldsList = TFieldsList::flNQty;
  f.ACol = 3;
  f.Caption = "数量";
  f.ExpressVisible = true;
  f.CanSetPassiveExpr = true;
  f.PassiveCalcExpr = "a+b";
  f.ForBasicSelect = TBasicType::btPtype;
  // Each reset gets its own filled definition. The keeping one clears position and caption but
  // leaves the expression settings and ForBasicSelect, which the full reset returns to btNo.
  TGridFieldType keep = f;
  iniVchFieldListKeeping(keep);
  EXPECT_EQ(keep.ACol, -1);
  EXPECT_EQ(keep.Caption, "");
  EXPECT_EQ(keep.DisplayColWidth, 100);
  EXPECT_TRUE(keep.ExpressVisible);
  EXPECT_TRUE(keep.CanSetPassiveExpr);
  EXPECT_EQ(keep.PassiveCalcExpr, "a+b");
  EXPECT_EQ(keep.ForBasicSelect, TBasicType::btPtype);
  iniVchFieldList(f);
  EXPECT_EQ(f.FieldsList, TFieldsList::flNull);
  EXPECT_EQ(f.nCostumeTag, TCostumeColTag::ctOther);
  EXPECT_TRUE(f.ExpressVisible);
  EXPECT_FALSE(f.CanSetPassiveExpr);
  EXPECT_EQ(f.ForBasicSelect, TBasicType::btNo);
  EXPECT_FALSE(isChildCol(f));
  EXPECT_FALSE(isParentCol(f));
}

TEST(Helper, DatasetViewer) {
  TOwned<TClientDataSet> ds = MakeOwned<TClientDataSet>(nullptr);
  FillTable(ds.get(), {{"Name", TFieldType::ftString, 20}, {"Qty", TFieldType::ftInteger}},
            {{Variant(String("阿司匹林")), Variant(3)}, {Variant::Null(), Variant(4)}});
  TOwned<TStringGrid> grid(Create<TStringGrid>(nullptr));
  ShowDataToGrid(ds.get(), grid.get());
  // Two fields and two records give 3 by 3: column 0 numbers the records from 1 and row 0 holds
  // the field names. Cells takes the column first, and a null shows as empty text.
  EXPECT_EQ(grid->ColCount(), 3);
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->ScrollBars(), TScrollStyle::ssBoth);
  EXPECT_EQ(grid->Cells(1, 0), "Name");
  EXPECT_EQ(grid->Cells(2, 0), "Qty");
  EXPECT_EQ(grid->Cells(0, 1), "1");
  EXPECT_EQ(grid->Cells(1, 1), "阿司匹林");
  EXPECT_EQ(grid->Cells(0, 2), "2");
  EXPECT_EQ(grid->Cells(1, 2), "");
  EXPECT_EQ(grid->Cells(2, 2), "4");
}
