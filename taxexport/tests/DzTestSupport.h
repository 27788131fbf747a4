// Stand-ins for the export's surroundings: grids as tables of texts, a host
// that records its calls and fails on request, message boxes that record,
// and a scratch folder per test.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>

#include "host/invoicer/InvoiceCheck.h"
#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "plugin/VmSSCOMM.h"
#include "taxexport/uPtypeDzExport.h"
#include "taxexport/uPtypeDzJournal.h"

namespace dztest {

// A grid: field names and rows of cell texts.
class TFakeGrid : public TDzGridReader {
 public:
  std::vector<String> Fields;
  std::vector<std::vector<String>> Cells;
  // Reads of Int on this row raise the grid's merged-row guard.
  Integer GuardRow = -1;

  Integer RowCount() override { return Integer(Cells.size()); }
  bool HasField(const String& f) override { return Col(f) >= 0; }
  String Str(Integer row, const String& f) override {
    Integer c = Col(f);
    return c < 0 ? String() : Cells.at(size_t(row)).at(size_t(c));
  }
  Integer Int(Integer row, const String& f) override {
    if (row == GuardRow) throw Exception("当前行是在合并情况下，不能执行您的操作");
    return StrToIntDef(Trim(Str(row, f)), 0);
  }
  double Num(Integer row, const String& f) override { return double(StrToFloatDef(Trim(Str(row, f)), 0)); }
  String Shown(Integer row, const String& f) override { return Str(row, f); }

  Integer Col(const String& f) const {
    for (size_t i = 0; i < Fields.size(); ++i)
      if (SameText(Fields[i], f)) return Integer(i);
    return -1;
  }
  void Set(Integer row, const String& f, const String& v) { Cells.at(size_t(row)).at(size_t(Col(f))) = v; }
};

// A line row with its defaults; tests change what they are about.
struct TLine {
  String gx = "1", billid = "1", ord = "1", BRec = "1", PRec = "1", HbFlag = "0";
  String Djh = "XS-1", Gfmc = "购方甲", Gfsh = "91110000", Gfyhzh = "6222", Gfdzdh = "北京", Bz = "备注";
  String Spbm = "SP01", Spmc = "阿莫西林胶囊", Ggxh = "0.25g*24", Jldw = "盒", ssflbm = "1090511000000000000";
  String Dj = "10", Sl = "2", Je = "20", hsDj = "11.3", Slv = "0.13";
};

// An export killed once it had staged FILE's invoice under the journal's
// lock and claimed its bills: its entry as far as the export wrote it.
inline TDzJournalEntry StagedUnderLock(const TDzJournal& journal, const String& file, const String& text) {
  TDzJournalEntry e;
  TDzJournalLock lock;
  String why;
  EXPECT_TRUE(lock.Take(journal, why)) << GBKToUTF8(why);
  TDurableBatch batch;
  batch.SetOwner(lock.Id());
  e.File = file;
  e.Temp = batch.StagedName(batch.Stage(file, text));
  e.TempIn = DzStagingFolderIdentity(e.Temp);
  batch.Sync();
  batch.KeepStaged();
  e.Claim = lock.NewClaim();
  return e;
}

inline TFakeGrid LineGrid(const std::vector<TLine>& lines) {
  TFakeGrid g;
  g.Fields = {"gx",   "billid", "ord",  "BRec", "PRec",   "HbFlag", "Djh", "Gfmc", "Gfsh", "Gfyhzh", "Gfdzdh",
              "Bz",   "Spbm",   "Spmc", "Ggxh", "Jldw",   "ssflbm", "Dj",  "Sl",   "Je",   "hsDj",   "Slv"};
  for (const TLine& l : lines)
    g.Cells.push_back({l.gx, l.billid, l.ord, l.BRec, l.PRec, l.HbFlag, l.Djh, l.Gfmc, l.Gfsh, l.Gfyhzh, l.Gfdzdh,
                       l.Bz, l.Spbm, l.Spmc, l.Ggxh, l.Jldw, l.ssflbm, l.Dj, l.Sl, l.Je, l.hsDj, l.Slv});
  return g;
}

struct TBill {
  String gx = "1", billid = "1", BRec = "1";
  String Djh = "XS-1", Gfmc = "购方甲", Gfsh = "91110000", Gfyhzh = "6222", Gfdzdh = "北京", Bz = "备注";
};

inline TFakeGrid BillGrid(const std::vector<TBill>& bills) {
  TFakeGrid g;
  g.Fields = {"gx", "billid", "BRec", "Djh", "Gfmc", "Gfsh", "Gfyhzh", "Gfdzdh", "Bz"};
  for (const TBill& b : bills) g.Cells.push_back({b.gx, b.billid, b.BRec, b.Djh, b.Gfmc, b.Gfsh, b.Gfyhzh, b.Gfdzdh, b.Bz});
  return g;
}

class TFakeSource : public IDzExportSource {
 public:
  TFakeGrid* RowsGrid = nullptr;
  TFakeGrid* LinesGrid = nullptr;
  Integer Prepared = 0;
  TDzGridReader& Rows() override { return *RowsGrid; }
  void BeforePlanning() override { ++Prepared; }
  TDzGridReader& Lines() override { return *LinesGrid; }
};

// Records every call; the call numbered FailAt (1-based) raises.
class TFakeHost : public IDzExportHost {
 public:
  std::vector<String> Calls;
  Integer FailAt = 0;
  void UpdateInvoceTag(Integer billid, Integer ord) override {
    if (Gone.count(billid)) throw EHostCallError("bill " + IntToStr(billid) + " has no line " + IntToStr(ord));
    Call("Vq_UpdateInvoceTag " + IntToStr(billid) + "." + IntToStr(ord));
  }
  void UpdateFlag(Integer billid) override {
    if (Gone.count(billid)) throw EHostCallError("there is no bill " + IntToStr(billid));
    Call("Vq_UpdateFlag " + IntToStr(billid));
  }
  void UpdateBillIndexInfo(const String& billcode, Integer infoType, const String& info) override {
    for (const String& b : Unknown)
      if (("," + billcode + ",").find("," + b + ",") != String::npos) throw EHostCallError("no bill numbered " + b);
    Call("Vq_UpdateBillIndexInfo " + billcode + " " + IntToStr(infoType) + " " + info);
  }
  // Bill numbers the host holds no bill of: their update is refused.
  std::vector<String> Unknown;
  // Any other number is a bill, unless it holds one of Unknown as an item.
  bool BillKnown(const String& billcode) override {
    for (const String& b : Unknown)
      if (("," + billcode + ",").find("," + b + ",") != String::npos) return false;
    return true;
  }
  // The host's database name.
  String Database = "测试账套";
  String DatabaseName() override { return Database; }
  // The host holds bill n as "XS-n" (Offset added to the id), with lines 1
  // to 9, but none of Gone; a call of HeldUnder is counted.
  std::set<Integer> Gone;
  Integer Offset = 0;
  Integer HeldAsked = 0;
  std::vector<TDzMark> HeldUnder(const String& billcode, bool lines) override {
    ++HeldAsked;
    std::vector<TDzMark> held;
    Integer n = 0;
    if (billcode.rfind("XS-", 0) != 0 || !TryStrToInt(billcode.substr(3), n) || Gone.count(n + Offset)) return held;
    for (Integer ord = 1; ord <= (lines ? 9 : 1); ++ord) held.push_back({lines, n + Offset, lines ? ord : 0});
    return held;
  }

 private:
  void Call(const String& c) {
    if (Integer(Calls.size()) + 1 == FailAt) throw EHostCallError("host down");
    Calls.push_back(c);
  }
};

class TFakeUI : public IDzExportUI {
 public:
  std::vector<String> Boxes;
  void ShowMsg(const String& text) override { Boxes.push_back("提示:" + text); }
  void ShowError(const String& text) override { Boxes.push_back("错误:" + text); }
  // Questions are recorded as "问:" and answered from Answers (then 否).
  std::vector<bool> Answers;
  bool Ask(const String& text) override {
    Boxes.push_back("问:" + text);
    if (Answers.empty()) return false;
    const bool yes = Answers.front();
    Answers.erase(Answers.begin());
    return yes;
  }
};

// A scratch folder, removed with its contents; the clock frozen.
class TDzFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    static int run = 0;
    Base = GetTempDir() + "kelo-dz-" + IntToStr(getpid()) + "-" + IntToStr(++run);
    ASSERT_TRUE(ForceDirectories(Base));
    // 2026-12-13 10:20:30
    SetClockForTests(EncodeDate(2026, 12, 13) + EncodeTime(10, 20, 30, 0));
  }
  void TearDown() override {
    ResetClockForTests();
    std::system(("chmod -R u+w '" + GBKToUTF8(Base) + "' 2>/dev/null; rm -rf '" + GBKToUTF8(Base) + "'").c_str());
  }

  // Every entry of a folder (GBK names), sorted; hidden ones too.
  static std::vector<String> Entries(const String& dir) {
    std::vector<String> out;
    DIR* d = opendir(GBKToUTF8(dir).c_str());
    if (!d) return out;
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(UTF8ToGBK(e->d_name));
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Every file of the folder passes the invoicing client's check.
  void ExpectAllValid(const String& dir) {
    for (const String& name : ListFiles(dir, "*.xml")) {
      std::vector<uint8_t> bytes = ReadFileBytes(dir + "/" + name);
      TInvoiceCheck c = CheckInvoice(std::string(bytes.begin(), bytes.end()));
      EXPECT_TRUE(c.Valid) << GBKToUTF8(name) << ": " << GBKToUTF8(c.Error);
    }
  }

  TDzExportOptions Options(TDzExportMode mode) const {
    TDzExportOptions o;
    o.Mode = mode;
    o.Version = "33.0";
    o.Reviewer = "张三";
    o.Payee = "李四";
    o.Target = TDzTarget::Auto;
    o.AutoPath = Base;
    return o;
  }

  String Base;
};

}  // namespace dztest
