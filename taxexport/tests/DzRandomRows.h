// Random bill and line grids for comparing the planners and for the
// benchmark: buyers with several bills, bills with lines of a few products
// at a few price texts (so that lines merge), returns, lines without tax
// code or with a value XML cannot carry, rows merged before, unticked
// rows, and grids sorted or filtered so that a bill's lines are parted.
#pragma once

#include <algorithm>
#include <random>

#include "taxexport/tests/DzTestSupport.h"

namespace dztest {

struct TRandomShape {
  Integer Bills = 300;
  Integer Lines = 3000;
  Integer Buyers = 40;
  Integer Products = 6;
  // Per thousand.
  Integer Unticked = 150, NoCode = 30, BadValue = 10, MergedBefore = 10, Filtered = 80, NoLines = 20;
  bool Sorted = true;
};

struct TRandomGrids {
  TFakeGrid Bills;
  TFakeGrid Lines;
};

inline TRandomGrids RandomGrids(uint32_t seed, const TRandomShape& s) {
  std::mt19937 rnd(seed);
  auto chance = [&](Integer perMille) { return Integer(rnd() % 1000) < perMille; };
  const char* prices[] = {"10", "10.0", "12.5", "3", "0.7"};
  std::vector<TBill> bills;
  std::vector<TLine> lines;
  Integer linesLeft = s.Lines;
  for (Integer b = 1; b <= s.Bills; ++b) {
    TBill bill;
    Integer buyer = 1 + Integer(rnd() % uint32_t(s.Buyers));
    bill.billid = IntToStr(b);
    bill.BRec = IntToStr(buyer);
    bill.Djh = "XS-" + IntToStr(b);
    bill.Gfmc = (buyer % 7 == 0 ? "购*方/" : "购方") + IntToStr(buyer);
    bill.Gfsh = buyer % 5 == 0 ? String() : "9111" + IntToStr(buyer);
    bill.Bz = "备注" + IntToStr(b);
    bill.gx = chance(s.Unticked) ? "0" : "1";
    bool isReturn = chance(100);
    Integer count = b == s.Bills ? linesLeft : std::min<Integer>(linesLeft, Integer(rnd() % uint32_t(2 * s.Lines / s.Bills)) + 1);
    if (chance(s.NoLines)) count = 0;
    for (Integer o = 1; o <= count; ++o) {
      TLine l;
      l.billid = bill.billid;
      l.ord = IntToStr(o);
      l.BRec = bill.BRec;
      l.Djh = bill.Djh;
      l.Gfmc = bill.Gfmc;
      l.Gfsh = bill.Gfsh;
      l.Bz = bill.Bz;
      l.gx = chance(s.Unticked) ? "0" : "1";
      l.PRec = IntToStr(1 + Integer(rnd() % uint32_t(s.Products)));
      l.Spbm = "SP" + l.PRec;
      l.Spmc = "药品" + l.PRec;
      if (chance(s.BadValue)) l.Spmc += "\x01";
      l.ssflbm = chance(s.NoCode) ? String() : (rnd() % 10 == 0 ? String("1090511") : "10905110000000000" + l.PRec.substr(0, 2));
      l.Dj = prices[rnd() % 5];
      Integer qty = Integer(rnd() % 5) + 1;
      if (isReturn) qty = -qty;
      Extended dj = StrToFloat(l.Dj);
      l.Sl = IntToStr(qty);
      l.Je = FloatToStr(qty * dj);
      l.hsDj = FloatToStr(dj * Extended(1.13L));
      l.HbFlag = chance(s.MergedBefore) ? "8" : "0";
      lines.push_back(l);
    }
    linesLeft -= count;
    bills.push_back(bill);
  }
  if (s.Sorted) {
    // Sorted by product: a bill's lines are parted.
    std::stable_sort(lines.begin(), lines.end(), [](const TLine& a, const TLine& b) { return a.PRec < b.PRec; });
    std::shuffle(bills.begin(), bills.end(), rnd);
  }
  std::vector<TLine> shownLines;
  for (auto& l : lines)
    if (!chance(s.Filtered)) shownLines.push_back(l);
  std::vector<TBill> shownBills;
  for (auto& b : bills)
    if (!chance(s.Filtered)) shownBills.push_back(b);
  return {BillGrid(shownBills), LineGrid(shownLines)};
}

}  // namespace dztest
