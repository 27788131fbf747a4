// The report library's export: a detail data packet becomes a real .xlsx
// workbook in the export folder, read back here with another reader.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "host/tests/XlsxReader.h"
#include "platform/db/ClientDataSet.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "plugin/vlReportIntf.h"

namespace {

// Runs the report library's export into a temporary folder and checks the files it leaves, the
// cells read back by ReadXlsx and the error code with its message. The folder reaches the library
// through the environment variable KELO_EXPORT_DIR, which SetUp sets and TearDown puts back. A
// String holds GBK, while file names on disk and cell values read back are UTF-8, so this
// conversion stands wherever the two are compared.
std::string Utf8Of(const String& gbk) { return GBKToUTF8(gbk); }

// A set makes the result independent of the order readdir gives. A folder that cannot be opened
// yields the empty set, just like an empty one.
std::set<std::string> FilesIn(const std::string& ADir) {
  std::set<std::string> out;
  if (DIR* d = opendir(ADir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    closedir(d);
  }
  return out;
}

class VellumExport : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kelo_export_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    const char* old = getenv("KELO_EXPORT_DIR");
    hadOld = old != nullptr;
    // Copied at once, because the setenv below may invalidate the pointer getenv returned. hadOld
    // keeps a variable that was set but empty apart from one that was not set.
    if (old) oldDir = old;
    setenv("KELO_EXPORT_DIR", dir.c_str(), 1);
    FDllPath = IncludeTrailingPathDelimiter(ExtractFilePath(UTF8ToGBK(KELO_VELLUM_LIBRARY)));
  }
  // Also undoes what a test itself did to the variable, so tests may change or unset it freely.
  void TearDown() override {
    if (hadOld) setenv("KELO_EXPORT_DIR", oldDir.c_str(), 1);
    else unsetenv("KELO_EXPORT_DIR");
    FDllPath.clear();
    (void)system(("rm -rf '" + dir + "'").c_str());
  }

  // One export as the business grid runs it; the library's error code.
  Integer Export(String ATemplate, const Variant& ADetail, String* AMessage = nullptr) {
    // Each call has its own report object, so no error or data carries over. Code and message are
    // read after ExportData and before the object is released.
    ComPtr<IvlReport> report;
    CreateReport(report);
    report->SetOwnerAppHandle(0);
    report->SetTemplateName(ATemplate);
    report->SetMasterData(Variant::Null());
    report->SetDetailData(ADetail);
    report->ExportData();
    if (AMessage) *AMessage = report->GetLastErrorMessage();
    return report->GetLastErrorCode();
  }

  // Four records, which become sheet rows 2 to 5 under the titles. The text columns hold values
  // that look like numbers or dates next to some that only nearly do, to test where the conversion
  // stops.
  static Variant SalesLines() {
    TOwned<TClientDataSet> ds = MakeOwned<TClientDataSet>(nullptr);
    ds->FieldDefs().Add("商品", TFieldType::ftString, 40);
    ds->FieldDefs().Add("金额", TFieldType::ftString, 40);
    ds->FieldDefs().Add("数量", TFieldType::ftFloat, 0);
    ds->FieldDefs().Add("件数", TFieldType::ftInteger, 0);
    ds->FieldDefs().Add("日期", TFieldType::ftString, 20);
    ds->FieldDefs().Add("开票日", TFieldType::ftDate, 0);
    ds->CreateDataSet();
    ds->AppendRecord({Variant("阿莫西林"), Variant("1,234.50"), Variant(2.5), Variant(7), Variant("2024-03-01"),
                      Variant::FromDate(EncodeDate(2024, 3, 2))});
    ds->AppendRecord({Variant("00012"), Variant("-0.5"), Variant::Null(), Variant::Null(), Variant("2024-02-30"),
                      Variant::Null()});
    ds->AppendRecord({Variant("91330100123456789012"), Variant("12"), Variant(0.125), Variant(-3), Variant(""),
                      Variant::Null()});
    ds->AppendRecord({Variant("壹佰元整"), Variant("1,23"), Variant(1e6), Variant(0), Variant("2024-03-01 08:30:00"),
                      Variant::Null()});
    return ds->Data();
  }

  std::string dir, oldDir;
  bool hadOld = false;
};

TEST_F(VellumExport, TheDetailBecomesASheetOfNumbersDatesAndTextsUnderAFrozenTitleRow) {
  ASSERT_EQ(Export("销售明细", SalesLines()), 0);
  EXPECT_EQ(FilesIn(dir), std::set<std::string>{Utf8Of("销售明细.xlsx")});
  TXlsxSheet sheet = ReadXlsx(dir + "/" + Utf8Of("销售明细.xlsx"));
  ASSERT_TRUE(sheet.Read) << sheet.Error;
  EXPECT_EQ(sheet.Frozen, "A2");
  struct TCase {
    int Row, Col;
    const char* Kind;
    String Value;
    const char* Format;
  };
  // A text becomes a number or date only if nothing is lost by it, and its decimals and commas
  // choose the format: "1,234.50" gives #,##0.00, "-0.5" gives 0.0, "12" gives 0. Numbers are read
  // back as floats, hence "7.0" for the integer 7.
  const TCase cases[] = {
      {1, 1, "s", "商品", "General"},
      {1, 6, "s", "开票日", "General"},
      {2, 1, "s", "阿莫西林", "General"},
      {2, 2, "n", "1234.5", "#,##0.00"},  // the grid's accounting text
      {2, 3, "n", "2.5", "General"},
      {2, 4, "n", "7.0", "0"},
      {2, 5, "d", "2024-03-01 00:00:00", "yyyy-mm-dd"},
      {2, 6, "d", "2024-03-02 00:00:00", "yyyy-mm-dd"},
      {3, 1, "s", "00012", "General"},  // a code keeps its zeros
      {3, 2, "n", "-0.5", "0.0"},
      {3, 5, "s", "2024-02-30", "General"},  // no such day: stays a text
      {4, 1, "s", "91330100123456789012", "General"},  // more digits than a number keeps
      {4, 2, "n", "12.0", "0"},
      {4, 4, "n", "-3.0", "0"},
      {5, 1, "s", "壹佰元整", "General"},
      {5, 2, "s", "1,23", "General"},  // no group of three
      {5, 3, "n", "1000000.0", "General"},
      {5, 5, "d", "2024-03-01 08:30:00", "yyyy-mm-dd hh:mm:ss"},
  };
  for (const TCase& c : cases) {
    const TXlsxCell* cell = sheet.At(c.Row, c.Col);
    // Must stop the test, since the cell is dereferenced next.
    ASSERT_NE(cell, nullptr) << c.Row << "," << c.Col;
    EXPECT_EQ(cell->Kind, c.Kind) << c.Row << "," << c.Col;
    EXPECT_EQ(cell->Value, Utf8Of(c.Value)) << c.Row << "," << c.Col;
    EXPECT_EQ(cell->Format, c.Format) << c.Row << "," << c.Col;
  }
  // Null values and empty texts leave the cell empty.
  EXPECT_EQ(sheet.At(3, 3), nullptr);
  EXPECT_EQ(sheet.At(4, 5), nullptr);
  // One title row and four records.
  EXPECT_EQ(sheet.Rows(), 5);
}

TEST_F(VellumExport, TemplateNamesBecomeSafeFileNamesInTheFolder) {
  String wide;
  for (int i = 0; i < 150; ++i) wide += "长";  // 300 GBK bytes, 450 in UTF-8
  std::string wideFile;
  // Three bytes a character: 83 make 249, and 84 would make 252. With ".xlsx" the name has 254
  // bytes, within the 255 checked below, and no character is cut in half.
  for (int i = 0; i < 83; ++i) wideFile += Utf8Of("长");  // 249 bytes: the most below 250
  struct TCase {
    String Template;
    std::string File;
  };
  // Leading dots, the slash and control characters each become an underscore, while later dots and
  // the backslash stay; a blank name gets a default. The order counts: the three equal names share
  // one folder, and each must find the files of those before it.
  const TCase cases[] = {
      {"../..", "___...xlsx"},
      {"..\\..", "__\\...xlsx"},
      {"a\x01" "b\tc\x7f", "a_b_c_.xlsx"},
      {"   ", Utf8Of("表格") + ".xlsx"},
      {wide, wideFile + ".xlsx"},
      {"月报", Utf8Of("月报") + ".xlsx"},
      {"月报", Utf8Of("月报 (2)") + ".xlsx"},  // taken: a new name, the first file kept
      {"月报", Utf8Of("月报 (3)") + ".xlsx"},
  };
  for (const TCase& c : cases) {
    // Comparing the folder before and after shows exactly which file this export added.
    const auto before = FilesIn(dir);
    String message;
    ASSERT_EQ(Export(c.Template, SalesLines(), &message), 0) << Utf8Of(message);
    auto after = FilesIn(dir);
    for (const auto& f : before) after.erase(f);
    EXPECT_EQ(after, std::set<std::string>{c.File}) << Utf8Of(c.Template);
    EXPECT_LE(c.File.size(), 255u);
  }
  // Nothing but the workbooks is left: no temporary files.
  EXPECT_EQ(FilesIn(dir).size(), std::size(cases));
}

TEST_F(VellumExport, AFolderThatCannotBeWrittenGivesCodeTwoAndNamesTheFile) {
  struct TCase {
    std::string Folder;
  };
  // The first folder does not exist and must not be created, which the empty listing below
  // confirms. The second exists, but the kernel's process file system lets no one create files in
  // it.
  const TCase cases[] = {{dir + "/missing"}, {"/proc/self"}};
  for (const TCase& c : cases) {
    setenv("KELO_EXPORT_DIR", c.Folder.c_str(), 1);
    String message;
    EXPECT_EQ(Export("销售明细", SalesLines(), &message), 2) << c.Folder;
    EXPECT_NE(message.find(UTF8ToGBK(c.Folder) + "/销售明细.xlsx"), String::npos) << Utf8Of(message);
  }
  EXPECT_TRUE(FilesIn(dir).empty());
  // Without the variable there is no folder to name, so the message has to name the variable
  // instead.
  unsetenv("KELO_EXPORT_DIR");
  String message;
  EXPECT_EQ(Export("销售明细", SalesLines(), &message), 2);
  EXPECT_NE(message.find("KELO_EXPORT_DIR"), String::npos);
}

TEST_F(VellumExport, AnUnreadableDetailGivesCodeTwo) {
  String message;
  // Three bytes are no data packet, so the export fails on its input, not on the folder. The
  // message still names the intended workbook, and no partial file may remain.
  EXPECT_EQ(Export("坏数据", Variant::FromBytes(std::vector<uint8_t>{1, 2, 3}), &message), 2);
  EXPECT_NE(message.find("坏数据.xlsx"), String::npos) << Utf8Of(message);
  EXPECT_TRUE(FilesIn(dir).empty());
}

}  // namespace
