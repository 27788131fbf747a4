// uvqDbDefines: the filter vocabulary shared by the criteria, the data
// controller and the filter builder. The ordinals are stored in saved
// filters (one byte each) and index the operator class table: never reorder.
#pragma once

#include <cstdint>

#include "platform/rtl/Set.h"

enum class TvqFilterOperatorKind : uint8_t {
  foEqual, foNotEqual, foLess, foLessEqual, foGreater, foGreaterEqual, foLike, foNotLike,
  foBetween, foNotBetween, foInList, foNotInList, foYesterday, foToday, foTomorrow,
  foLastWeek, foLastMonth, foLastYear, foThisWeek, foThisMonth, foThisYear,
  foNextWeek, foNextMonth, foNextYear
};
constexpr int vqFilterOperatorKindCount = 24;

enum class TvqFilterBoolOperatorKind : uint8_t { fboAnd = 0, fboOr = 1, fboNotAnd = 2, fboNotOr = 3 };

enum class TgaFilterFieldType : uint8_t { fdDefault = 0, fdText = 1, fdNumeric = 2, fdDatetime = 3 };

// The reading of a LIKE pattern (LikeOperatorByPattern, uvqVariant). Its
// name is also that of the LIKE operator class of uvqFilter; as the
// original told the two apart by their unit, the enumeration is reached as
// uvqDbDefines::TvqFilterLikeOperator.
namespace uvqDbDefines {
enum class TvqFilterLikeOperator : uint8_t { floLike = 0, floBeginsWith = 1, floEndsWith = 2, floContains = 3 };
}  // namespace uvqDbDefines

// What the user may do with a filter node; one byte in saved filters
// (bits 1, 2, 4, 8).
enum class TvqFilterItemOption : uint8_t { fioCanExpand = 0, fioCanAppend = 1, fioCanDelete = 2, fioCanModify = 3 };
using TvqFilterItemOptions = Set<TvqFilterItemOption, 8>;
