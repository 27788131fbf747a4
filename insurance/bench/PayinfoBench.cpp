// A settlement list of 10,000 and 100,000 lines ("46": twelve values a
// line, tab-separated, the time quoted) read into the list's dataset, as
// "查询" reads it. Beside it, as the reference, a raw split of the same
// text into lines and values (string views, nothing stored). Printed: the
// times, the load against the raw split (at most 3x) and the time per line
// at 100,000 against 10,000 (linear: at most 1.3). Best of five runs each.
// Also printed, to show where the time goes: the list's own split into
// field values without the dataset, and appending as many empty records;
// and the heap the loaded list holds, in bytes a record. Both ratios are
// judged as targets beside the check that every line became a record; the
// last line is "targets met", or "targets missed:" and their names.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bizcontrols/Units.h"
#include "platform/bench/BenchTargets.h"
#include "griddata/bench/BenchUtil.h"
#include "grids/Units.h"
#include "insurance/Units.h"
#include "insurance/uDownPayinfo.h"
#include "plugin/Units.h"
#include "taxexport/Units.h"

namespace {

std::string ListText(int lines) {
  std::string text;
  text.reserve(size_t(lines) * 110);
  TBenchRandom random;
  char line[256];
  for (int i = 1; i <= lines; ++i) {
    const unsigned cents = unsigned(random() % 100000);
    std::snprintf(line, sizeof line,
                  "C%07d\tP%07d\t张三%d\t11\tJZ%08d\t%u.%02u\t0\t%u.%02u\t0\t%u.%02u\t0\t\"2017-06-28 09:%02d:%02d\"\r\n",
                  i, i, i % 100, i, cents / 100, cents % 100, cents / 200, cents % 100, cents / 400, cents % 50,
                  i % 60, (i * 7) % 60);
    text += line;
  }
  return text;
}

// The reference: lines and their values found, nothing kept.
size_t RawSplit(std::string_view text) {
  size_t values = 0;
  std::vector<std::string_view> row;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    row.clear();
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i)
      if (i == line.size() || line[i] == '\t' || line[i] == ',') {
        row.push_back(line.substr(start, i - start));
        start = i + 1;
      }
    values += row.size();
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return values;
}

template <class F>
double BestMs(F&& f) {
  double best = 1e300;
  for (int run = 0; run < 5; ++run) {
    const double t0 = NowMs();
    f();
    best = std::min(best, NowMs() - t0);
  }
  return best;
}

struct TListTimes {
  double Load = 0, Raw = 0, Split = 0, Append = 0;
  double BytesPerRecord = 0;
};

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

// The list's split and field values alone.
size_t SplitValues(std::string_view text) {
  std::vector<String> values;
  size_t bytes = 0, pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    SplitPayinfoLine(text.substr(pos, end - pos), values);
    for (const String& v : values) bytes += PayinfoFieldValue(v).size();
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return bytes;
}

TListTimes Measure(int lines) {
  const std::string text = ListText(lines);
  TListTimes s;
  bool everyLine = true;
  volatile size_t sink = 0;
  s.Raw = BestMs([&] { sink = sink + RawSplit(text); });
  s.Load = BestMs([&] {
    TOwned<TClientDataSet> ds(NewPayinfoDataSet(PayinfoCaptions("46")));
    LoadPayinfoText(ds.get(), text);
    everyLine = everyLine && ds->RecordCount() == lines;
  });
  s.Split = BestMs([&] { sink = sink + SplitValues(text); });
  s.Append = BestMs([&] {
    TOwned<TClientDataSet> ds(NewPayinfoDataSet(PayinfoCaptions("46")));
    ds->DisableControls();
    for (int i = 0; i < lines; ++i) {
      ds->Append();
      ds->Post();
    }
    ds->EnableControls();
  });
  {
    // What the loaded list holds on the heap.
    const size_t before = mallinfo2().uordblks;
    TOwned<TClientDataSet> ds(NewPayinfoDataSet(PayinfoCaptions("46")));
    LoadPayinfoText(ds.get(), text);
    s.BytesPerRecord = double(mallinfo2().uordblks - before) / lines;
  }
  std::printf("%7d lines: load %9.2f ms, raw split %8.2f ms, load/raw %5.2fx; %.0f bytes a record\n",
              lines, s.Load, s.Raw, s.Load / s.Raw, s.BytesPerRecord);
  std::printf("               of which: split into field values %8.2f ms (%.2fx raw), empty appends %9.2f ms\n",
              s.Split, s.Split / s.Raw, s.Append);
  const std::string size = std::to_string(lines) + " lines";
  Targets.Holds("every line becomes a record, " + size, everyLine);
  Targets.AtMost("load / raw split, " + size, s.Load / s.Raw, 3.0);
  return s;
}

}  // namespace

int main() {
  TBenchUnits units;
  GridsInitialize();
  BizcontrolsInitialize();
  PluginInitialize();
  TaxexportInitialize();
  InsuranceInitialize();
  BenchGrowHeapOnce();
  const TListTimes small = Measure(10000);
  const TListTimes large = Measure(100000);
  const double perLine = (large.Load / 100000) / (small.Load / 10000);
  std::printf("per line, 100,000 against 10,000: raw split %.2f (reference)\n", (large.Raw / 100000) / (small.Raw / 10000));
  Targets.AtMost("load per line, 100,000 / 10,000 lines", perLine, 1.3);
  InsuranceFinalize();
  TaxexportFinalize();
  PluginFinalize();
  BizcontrolsFinalize();
  GridsFinalize();
  return Targets.Finish();
}
