// "转成Excel(&E)" of 100,000 lines of 20 columns (12 numbers, 8 texts):
// the product grid's DoExcel beside a plain standard grid's print data
// (GetPrintData) handed to the same report library, which writes both as
// .xlsx workbooks.
//
// Target: the product grid at most 1.5 times the plain grid, each side
// having written its workbook; the run ends with the closing line.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bizgrid/RkExcel.h"
#include "bizgrid/bench/BizgridBenchSupport.h"
#include "bizgrid/rkgridsclass.h"
#include "bizgrid/tests/GridHostFakes.h"
#include "platform/bench/BenchTargets.h"
#include "host/bench/BenchSupport.h"
#include "platform/ui/Forms.h"
#include "plugin/vlReportIntf.h"

namespace {

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

using enum TFieldsList;

// Whether a side wrote a workbook: a side that failed would look fast.
bool HasWorkbook(const std::string& ADir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(ADir, ec))
    if (e.path().extension() == ".xlsx") return true;
  return false;
}

String Name(const char* APrefix, Integer i) { return String(APrefix) + IntToStr(i); }

TOwned<TClientDataSet> MakeRows(Integer ARows) {
  auto ds = MakeOwned<TClientDataSet>(nullptr);
  for (Integer c = 0; c < 12; ++c) ds->FieldDefs().Add(Name("n", c), TFieldType::ftFloat, 0);
  for (Integer c = 0; c < 8; ++c) ds->FieldDefs().Add(Name("t", c), TFieldType::ftString, 20);
  ds->CreateDataSet();
  std::vector<Variant> rec(20);
  for (Integer r = 0; r < ARows; ++r) {
    for (Integer c = 0; c < 12; ++c) rec[size_t(c)] = Variant(double(r % 1000) * 1.25 + c);
    for (Integer c = 0; c < 8; ++c) rec[size_t(12 + c)] = Variant("文本" + IntToStr((r * 7 + c) % 5000));
    ds->AppendRecord(rec);
  }
  ds->First();
  return ds;
}

void Run() {
  ScopedProductCatalogue catalogue;
  TOwned<TBasicRecordAll_C> table = MakeFieldTable(StandardFields());
  char tmpl[] = "/tmp/kelo_export_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return;
  const std::string dir = tmpl;
  setenv("KELO_EXPORT_DIR", dir.c_str(), 1);
  FDllPath = KELO_VELLUM_DIR;
  const Integer rows = 100000;
  TOwned<TClientDataSet> data = MakeRows(rows);
  auto clean = [&] { (void)system(("rm -f '" + dir + "'/*.xlsx").c_str()); };

  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 1200, 600);
  auto* band = Create<TVmRkBandGrid>(form.get());
  band->SetParent(form.get());
  band->SetBounds(0, 0, 1180, 280);
  band->SetBasicRecordAll_C(table.get());
  band->SetTitle("产品表格");
  for (Integer c = 0; c < 12; ++c) band->AddField(flNQty, Name("n", c), Name("n", c), 60, true);
  for (Integer c = 0; c < 8; ++c) band->AddField(flNMemo, Name("t", c), Name("t", c), 80, true);
  band->InitGridData();
  band->SetDataSet(data.get());
  auto* plain = Create<TvqCustomStdGrid>(form.get());
  plain->SetParent(form.get());
  plain->SetBounds(0, 300, 1180, 280);
  plain->Columns()->Clear();
  for (Integer c = 0; c < 12; ++c) plain->Columns()->Add(Name("n", c), Name("n", c), TFieldType::ftFloat, 60, true);
  for (Integer c = 0; c < 8; ++c) plain->Columns()->Add(Name("t", c), Name("t", c), TFieldType::ftString, 80, true);
  auto data2 = MakeRows(rows);
  plain->SetDataset(data2.get());
  form->Show();
  Application->ProcessMessages();

  bool bandWrote = true, plainWrote = true;
  const double b = kelobench::Best(2, [&] {
    clean();
    band->DoExcel();
    bandWrote = bandWrote && HasWorkbook(dir);
  });
  const double p = kelobench::Best(2, [&] {
    clean();
    TOwned<TClientDataSet> empty = MakeOwned<TClientDataSet>(nullptr);
    TOwned<TClientDataSet> print(GetPrintData(plain, true, false));
    const Integer code = ExportDataToExcel("普通表格", empty->Data(), print->Data());
    plainWrote = plainWrote && code == 0 && HasWorkbook(dir);
  });
  clean();
  (void)rmdir(dir.c_str());
  std::printf("export of %d lines x 20 columns to .xlsx; milliseconds (best of 2)\n", rows);
  std::printf("product grid DoExcel %10.1f\nplain grid print data + same library %10.1f\nratio %.2f\n", b, p, b / p);
  Targets.Holds("the product grid writes its workbook", bandWrote);
  Targets.Holds("the plain grid's print data is written", plainWrote);
  Targets.AtMost("product grid / plain grid", b / p, 1.5);
  form.reset();
}

}  // namespace

int main() {
  TBizgridBenchUnits units;
  Run();
  return Targets.Finish();
}
