// The product grid against a plain standard grid over the same line rows
// (the export form's 32 columns), at 10,000 and 100,000 rows: binding to
// the first paint, a repaint, 1,000 page moves, typed reads of 8 columns
// over every row, and ticking every row by the title's check box.
//
// Targets, at 100,000 rows: binding to the first paint and the typed reads
// at most 1.3 times the plain grid's, ticking all at most 1.5 times (a
// column is looked up once per name, not per cell). Beside them: a repaint
// and a page move cost what the visible rows cost (100,000/10,000 at most
// 1.5), and the heap each grid's binding takes a row. The plain grid sums
// the same columns in its footer as the product grid. Each step is timed
// in several rounds, each on a fresh form, the two grids taking turns, and
// the best round counts: a step timed once swings 1.5-2x on a busy
// machine. The run ends with the closing line of the targets.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "bizgrid/bench/BizgridBenchSupport.h"
#include "bizgrid/tests/GridHostFakes.h"
#include "bizgrid/tests/LineGrid.h"
#include "platform/bench/BenchTargets.h"
#include "platform/rtl/Math.h"
#include "griddata/bench/BenchUtil.h"
#include "platform/sys/Messages.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"

namespace {

const char* const kRead[8] = {"billid", "gx", "Spmc", "Djh", "Gfsh", "ssflbm", "Sl", "hsJe"};

// The columns the product grid sums in its footer, and whether it shows
// the footer: the plain grid is given the same, so that both bindings sum
// the same totals.
struct TTotals {
  std::vector<String> Columns;
  bool Footer = false;
};
const TTotals& ProductTotals(TBasicRecordAll_C* ATable) {
  static const TTotals totals = [ATable] {
    TTotals t;
    TOwned<TForm> form(CreateNewForm<TForm>(Application));
    auto* band = Create<TVmRkBandGrid>(form.get());
    band->SetBasicRecordAll_C(ATable);
    DeclareLineGrid(band);
    band->InitGridData();
    for (Integer i = 0; i < band->Columns()->Count(); ++i)
      if (band->Columns()->GetColumn(i)->GetTotalColumn())
        t.Columns.push_back(band->Columns()->GetColumn(i)->GetFieldName());
    t.Footer = band->Footer();
    return t;
  }();
  return totals;
}

// A cell's value as an integer, by the product grid's rule for its
// integer read.
Integer IntegerOf(const Variant& AValue) {
  if (AValue.IsOrdinal()) return Integer(AValue.AsInt64());
  if (AValue.IsNumeric()) return Integer(Round(AValue.AsDouble()));
  const String text = AValue.IsNull() ? String() : VariantToStr(AValue);
  Integer i = 0;
  if (TryStrToInt(text, i)) return i;
  double d = 0;
  return TryStrToFloat(text, d) ? Integer(Round(d)) : 0;
}

// One shown grid on its form, bound to a copy of the rows.
struct TBenchForm {
  TOwned<TForm> Form;
  TvqCustomStdGrid* Grid = nullptr;
  TVmRkBandGrid* Band = nullptr;  // null for the plain grid
  TOwned<TClientDataSet> Rows;

  TBenchForm(bool ABand, TBasicRecordAll_C* ATable, Integer ARows) : Rows(MakeLineData(ARows, {})) {
    Form.reset(CreateNewForm<TForm>(Application));
    Form->SetBounds(0, 0, 1100, 700);
    if (ABand) {
      Band = Create<TVmRkBandGrid>(Form.get());
      Band->SetBasicRecordAll_C(ATable);
      Grid = Band;
    } else {
      Grid = Create<TvqCustomStdGrid>(Form.get());
    }
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 1000, 600);
    Grid->SetOptions(Grid->Options() + TgaDBGridOptions{TgaDBGridOption::dgEditing});
    if (Band) {
      DeclareLineGrid(Band);
      Band->InitGridData();
    } else {
      Grid->Columns()->Clear();
      const TTotals& totals = ProductTotals(ATable);
      Grid->SetFooter(totals.Footer);
      for (const TLineColumn& c : LineGridColumns()) {
        const TFieldType type = c.Field == TFieldsList::flNInt    ? TFieldType::ftInteger
                                : c.Field == TFieldsList::flNMemo ? TFieldType::ftString
                                                                  : TFieldType::ftFloat;
        TgaColumn* column = Grid->Columns()->Add(c.Title, c.Name, type, c.Width, c.Visible);
        if (String(c.Name) == "gx") {
          auto* gx = static_cast<TvqCustomStdColumn*>(column);
          gx->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
          gx->SetSelectCheckVisible(true);
          gx->SetReadOnly(false);
        }
        if (std::find(totals.Columns.begin(), totals.Columns.end(), String(c.Name)) != totals.Columns.end())
          static_cast<TvqCustomStdColumn*>(column)->SetTotalColumn(true);
      }
    }
    Form->Show();
    Application->ProcessMessages();
  }
  ~TBenchForm() {
    Form.reset();
    Rows.reset();
  }

  // Milliseconds from binding to the first paint.
  double Load() {
    const double t0 = NowMs();
    if (Band) Band->SetDataSet(Rows.get());
    else Grid->SetDataset(Rows.get());
    Grid->Repaint();
    return NowMs() - t0;
  }
  double Repaint(int ATimes) {
    const double t0 = NowMs();
    for (int i = 0; i < ATimes; ++i) {
      Grid->Canvas()->ClearRecords();
      Grid->Repaint();
    }
    return (NowMs() - t0) / ATimes;
  }
  void Key(uint32_t AKey) {
    KeloInputAction a{};
    a.Kind = kaKeyPress;
    a.Key = AKey;
    Form->PerformInput(a);
    Application->ProcessMessages();
  }
  // Milliseconds of 1,000 page moves: 500 down, then 500 up, painted.
  double PageMoves() {
    Grid->SetFocus();
    Grid->SetSelectedRowIndex(0);
    const double t0 = NowMs();
    for (int i = 0; i < 1000; ++i) {
      Grid->Canvas()->ClearRecords();
      Key(i < 500 ? VK_NEXT : VK_PRIOR);
    }
    return NowMs() - t0;
  }
  // Milliseconds of reading 8 columns of every row as text and integer.
  double Reads(long long& ACheck) {
    const Integer rows = Grid->GetDataRowCount();
    const double t0 = NowMs();
    if (Band) {
      for (Integer r = 0; r < rows; ++r)
        for (const char* name : kRead) {
          ACheck += Integer(Band->GetColStrValue(name, r).size());
          ACheck += Band->GetColIntValueNotCheck(name, r);
        }
    } else {
      TgaColumn* columns[8];
      for (int i = 0; i < 8; ++i) columns[i] = Grid->FindColumnByFieldName(kRead[i]);
      for (Integer r = 0; r < rows; ++r)
        for (TgaColumn* c : columns) {
          // As the two typed reads do: the value as text, then as an
          // integer (a number rounded, a text read as an integer or else
          // as a number rounded).
          const Variant v = Grid->GetCellValue(c, r);
          ACheck += Integer((v.IsNull() ? String() : VariantToStr(v)).size());
          const Variant n = Grid->GetCellValue(c, r);
          ACheck += IntegerOf(n);
        }
    }
    return NowMs() - t0;
  }
  // Milliseconds of one click on the tick column's title box.
  double TickAll() {
    TgaColumn* gx = Grid->FindColumnByFieldName("gx");
    const TRect title = Grid->CellRect(Grid->DataToRawColumn(gx->Index()), 0);
    KeloInputAction a{};
    a.Kind = kaClick;
    a.X = (title.Left + title.Right) / 2;
    a.Y = (title.Top + title.Bottom) / 2;
    SysAdvanceClock(1000);
    const double t0 = NowMs();
    Form->PerformInput(a);
    Application->ProcessMessages();
    return NowMs() - t0;
  }
};

struct TFigures {
  double Load, Repaint, Pages, Reads, Tick, Bytes;
  bool ValuesRead;
};

constexpr int kRounds = 3;

// Each figure's best of the rounds.
void KeepBest(TFigures& ABest, const TFigures& ARound, bool AFirst) {
  if (AFirst) {
    ABest = ARound;
    return;
  }
  ABest.Load = std::min(ABest.Load, ARound.Load);
  ABest.Repaint = std::min(ABest.Repaint, ARound.Repaint);
  ABest.Pages = std::min(ABest.Pages, ARound.Pages);
  ABest.Reads = std::min(ABest.Reads, ARound.Reads);
  ABest.Tick = std::min(ABest.Tick, ARound.Tick);
  ABest.Bytes = std::min(ABest.Bytes, ARound.Bytes);
  ABest.ValuesRead = ABest.ValuesRead && ARound.ValuesRead;
}

TFigures Measure(bool ABand, TBasicRecordAll_C* ATable, Integer ARows) {
  TBenchForm f(ABand, ATable, ARows);
  TFigures out{};
  TBenchHeap heap;
  out.Load = f.Load();
  out.Bytes = heap.PerRecord(size_t(ARows));
  f.Repaint(2);
  out.Repaint = f.Repaint(20);
  out.Pages = f.PageMoves();
  long long check = 0;
  out.Reads = f.Reads(check);
  out.Tick = f.TickAll();
  out.ValuesRead = check != 0;
  return out;
}

void Line(const char* what, double band10, double band100, double std10, double std100, bool perRow) {
  const double k10 = perRow ? 10000.0 : 1.0, k100 = perRow ? 100000.0 : 1.0;
  const double unit = perRow ? 1000.0 : 1.0;  // us per row, or ms
  std::printf("%-20s product %9.3f %9.3f  plain %9.3f %9.3f %s  100k/10k %.2f  product/plain 10k %.2f 100k %.2f\n",
              what, band10 / k10 * unit, band100 / k100 * unit, std10 / k10 * unit, std100 / k100 * unit,
              perRow ? "us/row" : "ms    ", (band100 / k100) / (band10 / k10), band10 / std10, band100 / std100);
}

void Run() {
  ScopedProductCatalogue catalogue;
  TOwned<TBasicRecordAll_C> table = MakeFieldTable(StandardFields());
  // Untimed first: the process's heap grows once, so neither grid pays
  // for the other's fresh pages.
  BenchGrowHeapOnce(512);
  Measure(true, table.get(), 100000);
  Measure(false, table.get(), 100000);
  TFigures b10{}, b100{}, s10{}, s100{};
  for (int round = 0; round < kRounds; ++round) {
    KeepBest(b10, Measure(true, table.get(), 10000), round == 0);
    KeepBest(s10, Measure(false, table.get(), 10000), round == 0);
    KeepBest(b100, Measure(true, table.get(), 100000), round == 0);
    KeepBest(s100, Measure(false, table.get(), 100000), round == 0);
  }
  std::printf("line grid, 32 columns; product grid (TVmRkBandGrid) beside the plain standard grid, best of %d rounds\n",
              kRounds);
  std::printf("%-22s product %9s %9s  plain %9s %9s\n", "", "10k", "100k", "10k", "100k");
  Line("bind to first paint", b10.Load, b100.Load, s10.Load, s100.Load, true);
  Line("repaint", b10.Repaint, b100.Repaint, s10.Repaint, s100.Repaint, false);
  Line("1,000 page moves", b10.Pages, b100.Pages, s10.Pages, s100.Pages, false);
  Line("8 columns read", b10.Reads, b100.Reads, s10.Reads, s100.Reads, true);
  Line("tick all by title", b10.Tick, b100.Tick, s10.Tick, s100.Tick, true);
  PrintBytesPerRecord("product grid, 100k rows", b100.Bytes);
  PrintBytesPerRecord("plain grid, 100k rows", s100.Bytes);
  TBenchTargets targets;
  targets.Holds("both grids read values", b100.ValuesRead && s100.ValuesRead && b10.ValuesRead && s10.ValuesRead);
  targets.AtMost("repaint, product 100k / 10k", b100.Repaint / b10.Repaint, 1.5);
  targets.AtMost("1,000 page moves, product 100k / 10k", b100.Pages / b10.Pages, 1.5);
  targets.AtMost("bind to first paint, product / plain (100k)", b100.Load / s100.Load, 1.3);
  targets.AtMost("typed reads, product / plain (100k)", b100.Reads / s100.Reads, 1.3);
  targets.AtMost("tick all, product / plain (100k)", b100.Tick / s100.Tick, 1.5);
  targets.Finish();
}

}  // namespace

int main() {
  TBizgridBenchUnits units;
  Run();
  return 0;
}
