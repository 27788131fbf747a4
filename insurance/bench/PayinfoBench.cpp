// A settlement list of 10,000 and 100,000 lines ("46": twelve values a
// line, tab-separated, the time quoted) read into the list's dataset, as
// "查询" reads it. Beside it, as the reference, a raw split of the same
// text into lines and values (string views, nothing stored). Printed: the
// times, the load against the raw split (at most 3x) and the time per line
// at 100,000 against 10,000 (linear: at most 1.3). Best of five runs each.
// Also printed, to show where the time goes: the list's own split into
// field values without the dataset, and appending as many empty records;
// and the heap the loaded list holds, in bytes a record. The last line is
// "targets met", or "targets missed:" and their names.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bizcontrols/Units.h"
#include "griddata/bench/BenchTargets.h"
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

std::vector<std::string> Missed;

// A fresh page costs a fault on this kind of machine, often more than the
// work measured: the heap is grown once, untimed, and kept (blocks up to
// 32 MB from the heap, nothing given back), so that both sides run on
// pages already touched.
void GrowHeapOnce() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::vector<void*> blocks;
  for (int i = 0; i < 16; ++i) {
    void* p = std::malloc(size_t(16) << 20);
    if (!p) break;
    std::memset(p, 1, size_t(16) << 20);
    blocks.push_back(p);
  }
  for (void* p : blocks) std::free(p);
}

void Target(const char* name, double ratio, double target) {
  if (!(ratio <= target)) Missed.push_back(name);
}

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
  volatile size_t sink = 0;
  s.Raw = BestMs([&] { sink = sink + RawSplit(text); });
  s.Load = BestMs([&] {
    TOwned<TClientDataSet> ds(NewPayinfoDataSet(PayinfoCaptions("46")));
    LoadPayinfoText(ds.get(), text);
    if (ds->RecordCount() != lines) std::fprintf(stderr, "wrong record count %d\n", ds->RecordCount());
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
  std::printf("%7d lines: load %9.2f ms, raw split %8.2f ms, load/raw %5.2fx (at most 3x); %.0f bytes a record\n",
              lines, s.Load, s.Raw, s.Load / s.Raw, s.BytesPerRecord);
  std::printf("               of which: split into field values %8.2f ms (%.2fx raw), empty appends %9.2f ms\n",
              s.Split, s.Split / s.Raw, s.Append);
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
  GrowHeapOnce();
  const TListTimes small = Measure(10000);
  const TListTimes large = Measure(100000);
  const double perLine = (large.Load / 100000) / (small.Load / 10000);
  std::printf("per line, 100,000 against 10,000: load %.2f (at most 1.3), raw split %.2f\n", perLine,
              (large.Raw / 100000) / (small.Raw / 10000));
  Target("load/raw 10,000", small.Load / small.Raw, 3.0);
  Target("load/raw 100,000", large.Load / large.Raw, 3.0);
  Target("per line 100,000/10,000", perLine, 1.3);
  PrintTargetsLine(Missed);
  InsuranceFinalize();
  TaxexportFinalize();
  PluginFinalize();
  BizcontrolsFinalize();
  GridsFinalize();
  return 0;
}
