// Sales of 100 and 1,000 insured lines over the host stand-in (an in-memory
// database with one product per line) and the centre's stand-in. Printed:
// - the pre-settlement document (GetInputXML) beside libxml2 building and
//   serialising the same tree to GBK (at most 2x);
// - the answer's 110 reads of SpliBalanceRetvalue and the stored
//   settlement's values on a 1,000-row answer beside one libxml2 parse of
//   it (at most 1.5x);
// - a whole pre-settlement (ssEvaluateBalance) per line at 1,000 against
//   100 lines (at most 1.3). Both sales are of one kind: each settles, and
//   each costs more than the card's account covers (500), so the centre
//   splits both into fund, account and cash.
// Every ratio is judged as a target, beside the checks that each size's
// pre-settlements succeeded and paid a cash part; the run ends with the
// closing line.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "bizcontrols/Units.h"
#include "bizgrid/Units.h"
#include "griddata/Units.h"
#include "grids/Units.h"
#include "host/HostBasicDataLocal.h"
#include "host/bench/BenchSupport.h"
#include "taxexport/Units.h"
#include "foundation/Units.h"
#include "host/HostInsurance.h"
#include "platform/Units.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "plugin/UCardInfo.h"
#include "plugin/Units.h"
#include "plugin/VmSSCOMM.h"
#include "plugin/uPlugTrans.h"

using namespace kelobench;

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

// Lines of 10.00 to 15.60 a unit, one to three units: 100 lines come to
// about 2,600, whose account share (40%) is more than the account holds.
std::vector<THostRetailDocument::TLine> Lines(int n) {
  std::vector<THostRetailDocument::TLine> lines;
  for (int i = 0; i < n; ++i) {
    double price = 10 + (i % 17) * 0.35;
    lines.push_back({"B" + IntToStr(100000 + i), double(1 + i % 3), price, price * (1 + i % 3)});
  }
  return lines;
}

// libxml2 alone: the same document with the same values, serialised to GBK.
double LibxmlBuild(const std::vector<THostRetailDocument::TLine>& lines) {
  return Best(9, [&] {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "input", nullptr);
    xmlDocSetRootElement(doc, root);
    const char* head[] = {"ykc173", "akc190", "aac001", "aka130", "yka026", "hisfyze", "yka110", "aae013", "aae011",
                          "ykb065", "ykc141", "yka097", "yka098", "ykd102", "yka099", "yab003", "ykd007", "aae036"};
    for (const char* h : head) xmlNewTextChild(root, nullptr, BAD_CAST h, BAD_CAST "10");
    xmlNodePtr dataset = xmlNewTextChild(root, nullptr, BAD_CAST "dataset", nullptr);
    const char* row[] = {"yka105", "ykd125", "yke201", "yka295", "aka074", "aka070", "yae374", "ykd126",
                         "aae011", "yke009", "yke186", "yka002", "yka003", "akc226", "akc225", "yka315",
                         "yka097", "yka098", "ykd102", "yka099", "yka100", "yka101", "yka102", "ykd106",
                         "yke123", "ykc141", "aae036", "aae013", "ykd007", "yka266", "yka268"};
    int k = 0;
    for (const auto& l : lines) {
      xmlNodePtr r = xmlNewTextChild(dataset, nullptr, BAD_CAST "row", nullptr);
      std::string name = GBKToUTF8("药品" + l.TypeID);
      for (const char* e : row) xmlNewTextChild(r, nullptr, BAD_CAST e, BAD_CAST(k++ % 3 ? "" : name.c_str()));
    }
    for (size_t i = 0; i < lines.size(); ++i)
      for (const char* e : {"aaz210", "akc221", "AKA081", "AKE135", "AKA072", "AKA071", "AKC229", "AKC231"})
        xmlNewTextChild(root, nullptr, BAD_CAST e, BAD_CAST "");
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &mem, &size, "GBK", 0);
    xmlFree(mem);
    xmlFreeDoc(doc);
  });
}

String Answer(int rows, int variant) {
  std::ostringstream o;
  o << "<?xml version=\"1.0\" encoding=\"GBK\"?><output>";
  const char* names[] = {"yab139", "ykd007", "ykc114", "aac003", "akc021", "ykb000", "ykb001", "ykb002", "ykb701",
                         "ykb702", "ykb703", "ykb704", "ykb705", "ykb901", "ykb902", "ykb903", "ykb904", "akc087",
                         "ykr055", "ykr056", "grzh",   "aac001", "aac001_out", "aka130_out", "akc190", "ykr057",
                         "ykb120", "ykr029", "mxbpeye"};
  for (const char* n : names) o << '<' << n << '>' << (12.5 + variant) << "</" << n << '>';
  for (int i = 301; i <= 311; ++i) o << "<ykb" << i << ">1</ykb" << i << '>';
  for (int i = 101; i <= 114; ++i) o << "<ykb" << i << ">1</ykb" << i << '>';
  o << "<dataset>";
  for (int i = 0; i < rows; ++i)
    o << "<row><yka105>" << i + 1 << "</yka105><yka002>X-" << i << "</yka002><yka315>" << i * 1.5
      << "</yka315><ykb001>1</ykb001></row>";
  o << "</dataset></output>";
  return o.str();
}

}  // namespace

int main() {
  PlatformInitialize();
  FoundationInitialize();
  GriddataInitialize();
  GridsInitialize();
  BizcontrolsInitialize();
  PluginInitialize();
  BizgridInitialize();
  TaxexportInitialize();
  String centreDb = GetTempDir() + "/kelo-settlementbench-" + IntToStr(Integer(getpid())) + ".db";
  DeleteFile(centreDb);
  setenv("KELO_YBCENTRE_DB", centreDb.c_str(), 1);
  YbCentreLibrary = KELO_YBCENTRE_LIBRARY;
  {
    std::ostringstream out;
    THostScreen screen(out);
    THostDatabase db;
    db.Open(":memory:");
    RegisterHostProcs(db);
    std::vector<THostRetailDocument::TLine> big = Lines(1000);
    db.InTransaction([&] {
      for (const auto& l : big)
        db.Execute("insert into ptype (typeid, usercode, FullName, Name, ss_dm) values (?1, ?1, ?2, ?2, ?3)",
                   {Variant(l.TypeID), Variant("药品" + l.TypeID), Variant("X-" + l.TypeID)});
    });
    auto main = ComPtr<THostMainIntf>(Create<THostMainIntf>(db, screen));
    VmMainintf = main.Get();
    auto plug = ComPtr<TVmPlugTrans>(Create<TVmPlugTrans>());
    ShowLog = false;
    // The products come from the host's master-data cache, as in a session.
    auto cache = MakeOwned<THostBasicDataLocal>(nullptr, db);
    main->SetBasicDataLocal(cache.get());
    OleVariant card;
    if (!plug->GetSBCard(card)) {
      std::printf("no card: %s\n", out.str().c_str());
      Targets.Holds("the card is read", false);
      Targets.Finish();
      return 1;
    }

    std::printf("Settlement bench (ms, best of runs)\n");
    std::printf("  %-40s %10s %10s\n", "", "100 lines", "1,000 lines");
    double input[2], ref[2], whole[2], cash[2];
    bool settled[2] = {true, true};
    int sizes[2] = {100, 1000};
    for (int k = 0; k < 2; ++k) {
      auto lines = Lines(sizes[k]);
      auto doc = ComPtr<THostRetailDocument>(Create<THostRetailDocument>(db, screen, lines));
      VmMainTransinfo = static_cast<IVmMainTransinfo*>(doc.Get());
      OleVariant detail = doc->GetDetailData();
      input[k] = Best(9, [&] { plug->GetInputXML(detail); });
      ref[k] = LibxmlBuild(lines);
      whole[k] = Best(3, [&] {
        settled[k] = plug->ssEvaluateBalance() && settled[k];
      });
      cash[k] = plug->TotalCash();
      out.str("");
    }
    std::printf("  %-40s %10.2f %10.2f\n", "GetInputXML", input[0], input[1]);
    std::printf("  %-40s %10.2f %10.2f\n", "libxml2 build and serialise (reference)", ref[0], ref[1]);
    std::printf("  %-40s %9.2fx %9.2fx\n", "ratio", input[0] / ref[0], input[1] / ref[1]);
    std::printf("  %-40s %10.2f %10.2f\n", "ssEvaluateBalance", whole[0], whole[1]);
    std::printf("  %-40s %10s %10s\n", "pre-settlements succeeded", settled[0] ? "all" : "not all",
                settled[1] ? "all" : "not all");
    std::printf("  %-40s %10.2f %10.2f\n", "cash part of the last one", cash[0], cash[1]);
    double perLine = (whole[1] / 1000) / (whole[0] / 100);
    std::printf("  per line 1,000/100: %.2f\n", perLine);

    // 110 reads of one fresh 1,000-row answer against one libxml2 parse.
    String answers[2] = {Answer(1000, 0), Answer(1000, 1)};
    int turn = 0;
    double reads = Best(9, [&] {
      plug->SetBalanceRetvalue(answers[turn]);
      YBCard->Setdownmx(answers[turn]);
      turn ^= 1;
      plug->SpliBalanceRetvalue();
      plug->SettlelistValues();
    });
    double parse = Best(9, [&] {
      xmlDocPtr d = xmlReadMemory(answers[0].data(), int(answers[0].size()), nullptr, nullptr, XML_PARSE_NONET);
      xmlFreeDoc(d);
    });
    std::printf("  %-40s %10.2f\n", "answer reads, 1,000-row answer", reads);
    std::printf("  %-40s %10.2f\n", "libxml2 parse (reference)", parse);
    std::printf("  ratio: %.2fx\n", reads / parse);
    Targets.Holds("every pre-settlement of 100 lines succeeds", settled[0]);
    Targets.Holds("every pre-settlement of 1,000 lines succeeds", settled[1]);
    Targets.Holds("both sales pay fund, account and cash", cash[0] > 0 && cash[1] > 0);
    Targets.AtMost("GetInputXML / libxml2, 100 lines", input[0] / ref[0], 2.0);
    Targets.AtMost("GetInputXML / libxml2, 1,000 lines", input[1] / ref[1], 2.0);
    Targets.AtMost("ssEvaluateBalance per line, 1,000 / 100 lines", perLine, 1.3);
    Targets.AtMost("answer reads / libxml2 parse", reads / parse, 1.5);
    FreeYBCard();
    main->SetBasicDataLocal(nullptr);
    cache.reset();
    plug = nullptr;
    VmMainTransinfo = nullptr;
    VmMainintf = nullptr;
  }
  TaxexportFinalize();
  BizgridFinalize();
  PluginFinalize();
  BizcontrolsFinalize();
  GridsFinalize();
  GriddataFinalize();
  FoundationFinalize();
  PlatformFinalize();
  DeleteFile(centreDb);
  return Targets.Finish();
}
