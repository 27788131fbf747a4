/*
 * Renders the insurance forms to PNG files by driving a plug-in through host scripts. A picture's
 * name selects both the script text and the plug-in entry it runs under, so a new name has to be
 * added to the list, the script builder and, where it needs an entry, RenderInsuranceForm. Each
 * render works on an in-memory host database and on scratch files named after the process, which
 * are removed when it returns.
 */
#include "host/InsuranceRenders.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "host/HostDemo.h"
#include "host/HostScript.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"

namespace {

// A "46" list as the centre writes it: GBK, tab-separated, CR LF.
std::string DemoListText() {
  return "3301000001\t10000001\t张三\t11\tJZ20170628001\t37.00\t0.00\t22.20\t0.00\t14.80\t0.00\t"
         "\"2017-06-28 11:00:00\"\r\n"
         "3301000001\t10000001\t张三\t11\tJZ20170628002\t12.00\t0.00\t7.20\t0.00\t4.80\t0.00\t"
         "\"2017-06-28 11:20:00\"\r\n"
         "3301000002\t10000002\t李四\t11\tJZ20170629001\t58.50\t10.50\t28.80\t0.00\t0.00\t19.20\t"
         "\"2017-06-29 09:05:07\"\r\n";
}

// Removes a scratch file when the picture is done.
struct TScratch {
  std::string Path;
  ~TScratch() {
    // Unlinking a file that was never written simply fails, so the list's path can be held for
    // every picture.
    if (!Path.empty()) ::unlink(Path.c_str());
  }
};

}  // namespace

const std::vector<std::string>& InsuranceRenderNames() {
  static const std::vector<std::string> names{"ybcard",  "ybreback", "payinfo-cond", "payinfo-cond-q99a",
                                              "payinfo", "retailbillprint"};
  return names;
}

bool IsInsuranceRender(const std::string& name) {
  for (const std::string& n : InsuranceRenderNames())
    if (n == name) return true;
  return false;
}

// Each script renders before its closing clicks, while the form is still open. An unknown name
// gives an empty script.
std::string InsuranceRenderScript(const std::string& name, const std::string& outPng, const std::string& listFile) {
  if (name == "ybcard")
    return "centre reset\ncentre card 10000001\nplug GetSBCard\nplug ShowSBCard\nrender " + outPng +
           "\nclick BitBtn1\nplug ClearCardInfo\n";
  if (name == "ybreback")
    return "sale LS-2017-06-28-0901\nplug CanelBalance\ntype LS-2017-06-28-0901\nrender " + outPng +
           "\nclick BitBtn2\n";
  // The two names share one script, except that only payinfo-cond fills in edtcode.
  if (name == "payinfo-cond" || name == "payinfo-cond-q99a")
    return "click VmGRkBitbtn1\n" + std::string(name == "payinfo-cond" ? "click edtcode\ntype 10000001\n" : "") +
           "click edtCenter\ntype 330100\nrender " + outPng + "\nclick VmGRkBitbtn2\nclick VmGRkBitbtn3\n";
  if (name == "payinfo") {
    std::string s = "click VmGRkBitbtn1\nclick edtcode\ntype 10000001\nclick edtCenter\ntype 330100\nclick edtpath\n"
                    "key Home\n";
    // From Home, each Delete removes one character, clearing up to 120 characters of a preset path
    // before the list's own is typed.
    for (int i = 0; i < 120; ++i) s += "key Delete\n";
    return s + "type " + listFile + "\nclick VmGRkBitbtn4\nrender " + outPng + "\nclick VmGRkBitbtn3\n";
  }
  if (name == "retailbillprint") return "type LS-2017-06-28-0001\nrender " + outPng + "\nclick VmGRkBitbtn1\n";
  return std::string();
}

bool RenderInsuranceForm(const std::string& name, const std::string& outPng, const std::string& library,
                         std::ostream& out, std::ostream& err) {
  const std::string tmp = GBKToUTF8(GetTempDir());
  // The process number keeps renders running at the same time from sharing files.
  const std::string stamp = std::to_string(::getpid());
  TScratch centre{tmp + "kelo-render-centre-" + stamp + ".db"};
  TScratch list{tmp + "kelo-render-" + stamp + "-46.txt"};
  ::setenv("KELO_YBCENTRE_DB", centre.Path.c_str(), 1);
  std::string entry = "-";
  // The prefix test matches all three payinfo names, of which only payinfo-cond-q99a uses
  // SSDownPayinfoPrint; ybcard and ybreback keep "-".
  if (name.rfind("payinfo", 0) == 0) entry = name == "payinfo-cond-q99a" ? "SSDownPayinfoPrint" : "SSDownPayinfoCondition";
  if (name == "retailbillprint") entry = "SSRetailPrint";
  if (name == "payinfo") {
    // The stream closes at the end of this block, so the list is complete on disk before the
    // script reads it.
    std::ofstream f(list.Path, std::ios::binary);
    f << DemoListText();
    if (!f) {
      err << "kelohost: cannot write the demo list " << list.Path << '\n';
      return false;
    }
  }
  const std::string script = InsuranceRenderScript(name, outPng, list.Path);
  return RunScript(library, entry, ParseHostScript(script), ":memory:", out, err, "render " + name);
}
