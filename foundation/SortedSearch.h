// SortedSearch: the one binary search under the framework's sorted lists
// (TgdList, TvqSortClass, TvqFilterValueList).
//
// FindLeftmost looks in the positions lo..hi for the leftmost one at which
// a target belongs, given compare(i): the sign of item i against the
// target. It answers whether an equal item was met and leaves the position
// in index (hi + 1 when the target belongs after every item). It ends
// within log2 steps whatever the comparison answers, so it is safe with
// comparisons that are no strict weak order (VarCompare).
#pragma once

#include "platform/rtl/System.h"

template <class Compare>
bool FindLeftmost(Integer lo, Integer hi, Compare compare, Integer& index) {
  bool found = false;
  while (lo <= hi) {
    Integer mid = lo + (hi - lo) / 2;
    Integer c = compare(mid);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}
