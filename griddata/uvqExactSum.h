// uvqExactSum: a sum of doubles held exactly, for totals that follow edits.
//
// A running total that takes back a record's old value and adds its new
// one drifts in the last digits when it is kept in a double, and a total
// that drifted no longer shows what a fresh pass over the rows shows. This
// sum keeps the exact value of everything added as a short list of
// non-overlapping doubles (Shewchuk's partials), so adding and taking back
// values in any order leaves the same exact value, and Value() rounds that
// value once, to the nearest double (ties to even). A fresh pass and any
// sequence of edits that ends at the same values therefore give the same
// double, bit for bit; the order of the rows does not matter either.
//
// Infinities, NaNs and totals past the double range cannot be held
// exactly: the sum then counts as inexact (Exact() false) and Value() is
// the plain left-to-right double sum of what was added, as a loop of
// additions would give; a caller that follows edits starts again from the
// rows.
#pragma once

#include <cmath>
#include <vector>

class TvqExactSum {
 public:
  void Add(double AValue) {
    FPlain += AValue;
    if (!FExact) return;
    if (!std::isfinite(AValue)) {
      FExact = false;
      return;
    }
    double x = AValue;
    size_t kept = 0;
    for (size_t i = 0; i < FPartials.size(); ++i) {
      double y = FPartials[i];
      if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
      const double hi = x + y;
      if (!std::isfinite(hi)) {
        FExact = false;
        return;
      }
      const double lo = y - (hi - x);
      if (lo != 0.0) FPartials[kept++] = lo;
      x = hi;
    }
    FPartials.resize(kept);
    FPartials.push_back(x);
  }
  void Subtract(double AValue) { Add(-AValue); }

  // The exact total rounded once to the nearest double; +0 for a zero
  // total, whatever the signs of the zeros added.
  double Value() const {
    if (!FExact) return FPlain;
    size_t n = FPartials.size();
    if (n == 0) return 0.0;
    double hi = FPartials[--n];
    double lo = 0.0;
    while (n > 0) {
      const double x = hi;
      const double y = FPartials[--n];
      hi = x + y;
      lo = y - (hi - x);
      if (lo != 0.0) break;
    }
    // The partials below the break point decide a tie: when they lean the
    // same way as lo, the true value lies beyond the halfway point.
    if (n > 0 && ((lo < 0 && FPartials[n - 1] < 0) || (lo > 0 && FPartials[n - 1] > 0))) {
      const double y = lo * 2;
      const double x = hi + y;
      if (y == x - hi) hi = x;
    }
    return hi == 0.0 ? 0.0 : hi;
  }

  bool Exact() const { return FExact; }
  void Clear() {
    FPartials.clear();
    FPlain = 0.0;
    FExact = true;
  }

 private:
  std::vector<double> FPartials;  // increasing magnitude, non-overlapping
  double FPlain = 0.0;
  bool FExact = true;
};
