// kelohost run and kelohost demo.
#include "host/HostDemo.h"

#include <ftw.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

#include "host/HostSession.h"
#include "host/invoicer/Invoicer.h"
#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"

// Loads the library, runs the start-up, then calls the entry inside the runner. A failure while
// loading or starting up leaves as an exception; a failed step gives false.
bool RunScript(const std::string& library, const std::string& entry, const std::vector<THostStep>& steps,
               const std::string& dbFile, std::ostream& out, std::ostream& err, const std::string& scriptName,
               bool* formShown, std::function<bool(const std::string& shown, THostStep& next)> more) {
  // A picture needs the plug-in's framework copy to paint pixels (its
  // off-screen bitmaps included): it reads this when it loads.
  const bool pictures =
      std::any_of(steps.begin(), steps.end(), [](const THostStep& s) { return s.Kind == THostStepKind::hsRender; });
  // The value is copied at once because setenv may invalidate the pointer getenv gave. The pointer
  // is afterwards tested only for null, which tells an unset variable from an empty one.
  const char* was = std::getenv("KELO_RASTER");
  const std::string before = was ? was : "";
  if (pictures) ::setenv("KELO_RASTER", "1", 1);
  std::unique_ptr<THostSession> loaded;
  try {
    loaded = std::make_unique<THostSession>(library, out);
  } catch (...) {
    // A failed load must put the environment back too, or a later run in this process would
    // inherit the raster setting.
    if (pictures && was) ::setenv("KELO_RASTER", before.c_str(), 1);
    else if (pictures) ::unsetenv("KELO_RASTER");
    throw;
  }
  // The library has read the variable by now, so the caller's value returns before start-up and
  // the script run.
  if (pictures && was) ::setenv("KELO_RASTER", before.c_str(), 1);
  else if (pictures) ::unsetenv("KELO_RASTER");
  THostSession& session = *loaded;
  THostStartUp options;
  options.DbFile = dbFile;
  session.StartUp(options);
  THostScriptRunner runner(steps);
  // The platform's own boxes print as the host's do; the script answers them.
  THostBoxPrinter boxes(session.Screen());
  THostSessionSteps hostSteps(session, out);
  runner.HostStep = [&](const THostStep& step) { hostSteps.Run(step); };
  // This copy must come before the move on the next line; the other way round hostSteps would get
  // an emptied function.
  hostSteps.More = more;
  runner.More = std::move(more);
  runner.Run([&] {
    // An entry of "-" calls nothing, so the steps run against the started session alone.
    if (entry != "-") session.Call(entry);
  });
  // Set for failed scripts as well, which lets RunDemo tell a plug-in without a form from a step
  // that went wrong.
  if (formShown) *formShown = runner.FormsShown() > 0;
  if (!runner.Failed()) return true;
  err << "kelohost: " << scriptName << ": " << runner.Failure() << '\n';
  return false;
}

namespace {

// The UTF-8 form of a text written in this source (narrow literals are GBK).
std::string U(const char* gbk) { return GBKToUTF8(gbk); }

// ---- folders (UTF-8 paths) ------------------------------------------------------

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// A missing folder counts as removed. FTW_DEPTH visits contents before their folder, so each
// folder is empty when its turn comes, and FTW_PHYS keeps the walk from following links out of the
// tree. A non-zero answer from RemoveEntry stops the walk and raises.
void RemoveTree(const std::string& dir) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return;
  if (nftw(dir.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) != 0)
    throw EHostError("Cannot empty the demo folder " + UTF8ToGBK(dir));
}

void MakeDir(const std::string& dir) {
  if (!ForceDirectories(UTF8ToGBK(dir))) throw EHostError("Cannot create the folder " + UTF8ToGBK(dir));
}

// nftw passes no user data to its callback, so FilesBelow hands over its list and prefix length
// through these two globals. Two listings must therefore not run at the same time.
std::vector<std::string>* gListing = nullptr;
// Length of the folder plus its slash: for "/d/demo" it is 8, which cuts "/d/demo/host.db" to
// "host.db". The folder is expected without a trailing slash.
size_t gListRoot = 0;

// Folders and symbolic links have other type codes and are left out; 0 tells nftw to go on.
int ListEntry(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_F) gListing->push_back(std::string(path).substr(gListRoot));
  return 0;
}

// The files below dir, as paths relative to it, in name order.
std::vector<std::string> FilesBelow(const std::string& dir) {
  std::vector<std::string> files;
  gListing = &files;
  gListRoot = dir.size() + 1;
  // If dir is missing, nftw fails without finding a file and the list stays empty.
  nftw(dir.c_str(), &ListEntry, 16, FTW_PHYS);
  gListing = nullptr;
  std::sort(files.begin(), files.end());
  return files;
}

// The stream is closed before it is tested, so that errors which show up when the buffer is
// flushed are caught along with a failed open.
void WriteText(const std::string& file, const std::string& text) {
  std::ofstream o(file, std::ios::binary | std::ios::trunc);
  o << text;
  o.close();
  if (!o) throw EHostError("Cannot write " + UTF8ToGBK(file));
}

// ---- what the first run ticks ----------------------------------------------------

struct TDemoPick {
  std::string Buyer;                 // UTF-8
  std::vector<std::string> Bills;    // bill numbers, UTF-8
  std::vector<Integer> Rows;         // 1-based rows of the line grid
};

// The line rows the export form shows after "查询" in detail mode over
// sales bills (its default conditions), read the way the form reads them;
// the first buyer with two bills whose lines carry tax codes, and those
// lines.
TDemoPick PickLines(const std::string& dbFile) {
  THostDatabase db;
  RegisterHostProcs(db);
  db.Open(dbFile);
  Word y, m, d;
  DecodeDate(Date(), y, m, d);
  // The period is the whole current month: in February 2024 it runs from 2024-02-01 to 2024-02-29.
  String first = FormatDateTime("yyyy-mm-dd", EncodeDate(y, m, 1));
  String last = FormatDateTime("yyyy-mm-dd", EncodeDate(y, m, DaysInAMonth(y, m)));
  TProcCall call;
  // Names and values pair up by position, fourteen of each, so an insertion in one list needs the
  // same place in the other.
  call.ParamNames = {"@BeginDate", "@EndDate", "@billcode", "@brec",     "@erec",     "@isall",    "@IsBill",
                     "@IsFP",      "@Chk_TB",  "@Tax",      "@Comments", "@PosId",    "@TypeIndex", "@pzPosId"};
  call.ParamValues = {Variant(first), Variant(last), Variant(String()), Variant(int32_t(0)), Variant(int32_t(0)),
                      Variant(int32_t(0)), Variant(int32_t(0)), Variant(int32_t(0)), Variant(int32_t(0)),
                      Variant(0.0), Variant(String()), Variant(int32_t(1)), Variant(int32_t(0)), Variant(int32_t(0))};
  db.RunProc("z_queryBill", call);
  const TDataPacket& p = call.Result;
  // Finds a column by name, ignoring case, and raises when it is absent instead of letting a wrong
  // index be read.
  auto col = [&](const char* name) -> size_t {
    for (size_t i = 0; i < p.Fields.size(); ++i)
      if (SameText(p.Fields[i].Name, name)) return i;
    throw EHostError(String("z_queryBill gives no column ") + name);
  };
  size_t buyer = col("Gfmc"), bill = col("Djh"), code = col("ssflbm");
  // Buyers are kept in order of first appearance, so "first buyer" below follows the row order of
  // the result.
  std::vector<std::string> buyers;
  for (const auto& r : p.Records) {
    std::string b = GBKToUTF8(VarToStr(r[buyer]));
    if (std::find(buyers.begin(), buyers.end(), b) == buyers.end()) buyers.push_back(b);
  }
  for (const std::string& b : buyers) {
    TDemoPick pick;
    pick.Buyer = b;
    for (const auto& r : p.Records) {
      std::string djh = GBKToUTF8(VarToStr(r[bill]));
      // Lines without a tax code are passed over, so a bill made up of such lines alone does not
      // count towards the two.
      if (GBKToUTF8(VarToStr(r[buyer])) != b || VarToStr(r[code]).empty()) continue;
      if (std::find(pick.Bills.begin(), pick.Bills.end(), djh) == pick.Bills.end()) pick.Bills.push_back(djh);
    }
    if (pick.Bills.size() < 2) continue;
    // Rows are gathered in a second pass because they depend on which two bills remain. If one
    // buyer's coded lines belong to bills A, B, A, C, B, the bills are cut to A and B and the rows
    // become 1, 2, 3, 5.
    pick.Bills.resize(2);
    for (size_t i = 0; i < p.Records.size(); ++i) {
      const auto& r = p.Records[i];
      std::string djh = GBKToUTF8(VarToStr(r[bill]));
      if (GBKToUTF8(VarToStr(r[buyer])) == b && !VarToStr(r[code]).empty() &&
          std::find(pick.Bills.begin(), pick.Bills.end(), djh) != pick.Bills.end())
        pick.Rows.push_back(Integer(i + 1));
    }
    return pick;
  }
  throw EHostError("The demo data has no buyer with two bills whose lines carry tax codes");
}

std::string Join(const std::vector<std::string>& items, const char* sep) {
  std::string s;
  for (const auto& i : items) s += (s.empty() ? "" : sep) + i;
  return s;
}

// The script is kept on disk for the user, but the run parses the same text from memory; the file
// name serves as the script name in error messages.
bool RunDemoScript(const std::string& library, const std::string& file, const std::string& text,
                   const std::string& dbFile, std::ostream& out, std::ostream& err, bool& formShown) {
  WriteText(file, text);
  return RunScript(library, "SSYBRetailPtypeDZ", ParseHostScript(text), dbFile, out, err, file, &formShown);
}

}  // namespace

int RunDemo(const std::string& library, const std::string& demoDir, const std::string& dbOption, std::ostream& out,
            std::ostream& err) {
  // This also removes a host.db left by an earlier demo, while a database named by dbOption
  // outside this folder stays.
  RemoveTree(demoDir);
  const std::string importDir = demoDir + U("/导入"), backDir = demoDir + U("/回写");
  MakeDir(importDir);
  MakeDir(backDir);
  const std::string dbFile = dbOption.empty() ? demoDir + "/host.db" : dbOption;
  // The export form starts from its own defaults, not from an earlier run.
  const String kpinfo = UTF8ToGBK(ExtractFileDir(library)) + "/PlugData/kpinfo";
  if (FileExists(kpinfo) && !DeleteFile(kpinfo)) throw EHostError("Cannot remove the old settings " + kpinfo);

  // The rows are picked before the script is written, since its cell steps name them by number.
  TDemoPick pick = PickLines(dbFile);
  std::vector<std::string> rows;
  for (Integer r : pick.Rows) rows.push_back(std::to_string(r));
  out << "== demo in " << demoDir << "\n"
      << "Export form: detail mode, lines " << Join(rows, ", ") << " (bills " << Join(pick.Bills, " and ")
      << " of " << pick.Buyer << U("), 按单位合并, 商品及价格相同进行合并\n");

  // U() wraps only the pieces that hold Chinese literals. The paths are UTF-8 already and would be
  // garbled by a second conversion.
  std::string script = "# The first run of kelohost demo: query, tick, options, folders, export.\n";
  script += U("click 选择明细导出【销售明细或发票按行开票数据】\n");
  script += "click btnquery\n";
  for (const std::string& r : rows) script += "cell DetailGrid " + r + " gx\n";
  script += "click Chk_HB\nclick Chk_HBPRec\nclick edtcode\ntype 33.0\n";
  script += "answer folder " + importDir + "\nclick btnOut\n";
  script += "answer folder " + backDir + "\nclick Button2\n";
  script += "render " + demoDir + "/ptypedz.png\n";
  script += "click btnSave\n" + U("expect box 文件保存成功！\n");
  script += "click Button1\nwait closed\n";
  std::vector<std::string> missed;
  out << "== first run: export (" << demoDir << "/export.script)\n";
  bool formShown = false;
  bool exported = RunDemoScript(library, demoDir + "/export.script", script, dbFile, out, err, formShown);
  // A missing form is reported apart from a failed step. Neither stops the demo: the later parts
  // still run, and what failed is gathered in missed.
  if (!formShown)
    missed.push_back("the export: SSYBRetailPtypeDZ showed no form (this plug-in has no export form yet), "
                     "so no invoice file was written");
  else if (!exported)
    missed.push_back("the export (the failed step above)");

  out << "== invoicer " << importDir << " " << backDir << "\n";
  int issued = InvoicerMain({importDir, backDir}, out, err);
  std::vector<std::string> results = FilesBelow(backDir);
  // The extension test is case-sensitive and needs a name before it: "a.TXT" counts, "a.txt" and
  // ".TXT" do not.
  bool haveResults = std::any_of(results.begin(), results.end(),
                                 [](const std::string& f) { return f.size() > 4 && f.substr(f.size() - 4) == ".TXT"; });
  if (issued != 0) missed.push_back("issuing every invoice file");
  if (!haveResults) missed.push_back("issuing invoices (no result files)");

  out << "== second run: write-back (" << demoDir << "/writeback.script)\n";
  std::string second = U("# The second run of kelohost demo: 导出数据 imports the invoicing results first.\n");
  second += "click btnSave\nclick Button1\nwait closed\n";
  // formShown is overwritten here, so the message below speaks of the second run.
  bool wroteBack = RunDemoScript(library, demoDir + "/writeback.script", second, dbFile, out, err, formShown);
  if (!wroteBack) missed.push_back(formShown ? "the write-back (the failed step above)" : "the write-back: no form");

  out << "== files\n";
  for (const std::string& f : FilesBelow(demoDir)) out << f << '\n';
  out << "== bills\n";
  {
    THostDatabase db;
    db.OpenUnstepped(dbFile);
    // PickLines returns exactly two bills, so the "in" list is never empty. The numbers go back to
    // GBK for the database.
    String list;
    for (const std::string& b : pick.Bills) list += String(list.empty() ? "" : ",") + "'" + UTF8ToGBK(b) + "'";
    TDataPacket p = db.Query("select BillCode, Summary from BillIndex where BillCode in (" + list + ") order by BillCode");
    bool summarised = false;
    for (const auto& r : p.Records) {
      out << GBKToUTF8(VarToStr(r[0])) << '\t' << GBKToUTF8(VarToStr(r[1])) << '\n';
      summarised = summarised || !VarToStr(r[1]).empty();
    }
    // One filled summary among the picked bills is enough; this part counts as missed only when
    // none has text.
    if (!summarised) missed.push_back("writing the results into the bills' summaries");
  }
  if (missed.empty()) {
    out << "Demo done: exported, issued, written back.\n";
    return 0;
  }
  err << "kelohost demo could not do: " << Join(missed, "; ") << '\n';
  return 1;
}
