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

// ---- data-bound grid ----------------------------------------------------------------------

// The options of a data-bound grid, stored in 32 bits (ordinal n is bit n).
enum class TgaDBGridOption : uint8_t {
  dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
  dgRowSelect, dgTwoColor, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect,
  dgEscCancelEdit, dgDisplayZero, dgHilightFocusCell, dgHilightFocusRow, dgFooter, dgWordWrap, dgModifyOnly,
  dgDisSort, dgDisFilter, dgDisColMove, dgPrintRowNo, dgMergeGroup, dgCanInputExpr, dgDisCalcBlankRecord,
  dgPrintBlankRecord
};
using TgaDBGridOptions = Set<TgaDBGridOption, 32>;
// Editing, titles, indicator, sizing, both lines, tabs, two colours,
// confirm delete, cancel on exit, merged groups. The fixed locale is
// Chinese, never Korean, so dgAlwaysShowEditor is never added to it.
constexpr uint32_t vqDefaultDBGridOptions = 0x02001AFD;

// What a column may do and how it shows (ColumnOptions; default [gcoVisible]).
enum class TgaColumnOption : uint8_t {
  gcoShowSortIcon, gcoSortable, gcoFixed, gcoReadOnly, gcoCustomText, gcoExpanded, gcoVisible,
  gcoConfigNoVisible, gcoTotalColumn, gcoNoCalc, gcoAlwaysShowEditor, gcoHideContent, gcoCustomSort,
  gcoCanEditExprCell, gcoAlwaysShowEditBtn, gcoForcePrint, gcoDisDrag
};
using TgaColumnOptions = Set<TgaColumnOption, 32>;

// Which presentation values of a column were set explicitly (16 bits).
// cvFixed, cvTotalColumn and cvPrintCaption are never set.
enum class TgaColumnValue : uint8_t {
  cvColor, cvWidth, cvFont, cvAlignment, cvReadOnly, cvTitleColor, cvTitleCaption, cvTitleAlignment,
  cvTitleFont, cvImeMode, cvImeName, cvFixed, cvVisible, cvExpanded, cvTotalColumn, cvPrintCaption
};
using TgaColumnValues = Set<TgaColumnValue, 16>;
// The title's four values (a function: unit globals are never built at load time).
inline TgaColumnValues ColumnTitleValues() {
  return {TgaColumnValue::cvTitleColor, TgaColumnValue::cvTitleCaption, TgaColumnValue::cvTitleAlignment,
          TgaColumnValue::cvTitleFont};
}

enum class TgaColumnButtonStyle : uint8_t { gcbsNone, gcbsEllipsis, gcbsLookupList, gcbsCheckBox };
enum class TgaColumnChangeState : uint8_t { gcFieldNameChanged };
using TgaColumnChangeStates = Set<TgaColumnChangeState, 8>;
enum class TgaDBGridColumnsState : uint8_t { csDefault, csCustomized };
