// uvqFilterConst: the display words of filters and the one translation hook
// they pass through. Nothing in the system sets the hook, so the words
// appear as listed; a host of the library may set it to translate them.
#pragma once

#include "platform/rtl/System.h"

using TvqFilterGetResourceStringFunc = void (*)(const String& text, String& result);
// Plain pointer, zero-initialised: no dynamic initialisation.
extern TvqFilterGetResourceStringFunc vqFilterGetResourceStringFunc;

void vqSFilterString(const String& text, String& result);
String vqSFilterString(const String& text);

// The translatable vocabulary, in the original's order.
extern const char* const vqSFilterOperatorEqual;
extern const char* const vqSFilterOperatorNotEqual;
extern const char* const vqSFilterOperatorLess;
extern const char* const vqSFilterOperatorLessEqual;
extern const char* const vqSFilterOperatorGreater;
extern const char* const vqSFilterOperatorGreaterEqual;
extern const char* const vqSFilterOperatorLike;
extern const char* const vqSFilterOperatorNotLike;
extern const char* const vqSFilterOperatorBetween;
extern const char* const vqSFilterOperatorNotBetween;
extern const char* const vqSFilterOperatorInList;
extern const char* const vqSFilterOperatorNotInList;
extern const char* const vqSFilterOperatorYesterday;
extern const char* const vqSFilterOperatorToday;
extern const char* const vqSFilterOperatorTomorrow;
extern const char* const vqSFilterOperatorLastWeek;
extern const char* const vqSFilterOperatorLastMonth;
extern const char* const vqSFilterOperatorLastYear;
extern const char* const vqSFilterOperatorThisWeek;
extern const char* const vqSFilterOperatorThisMonth;
extern const char* const vqSFilterOperatorThisYear;
extern const char* const vqSFilterOperatorNextWeek;
extern const char* const vqSFilterOperatorNextMonth;
extern const char* const vqSFilterOperatorNextYear;
extern const char* const vqSFilterAndCaption;
extern const char* const vqSFilterOrCaption;
extern const char* const vqSFilterNotAndCaption;
extern const char* const vqSFilterNotOrCaption;
extern const char* const vqSFilterNotCaption;
extern const char* const vqSFilterBlankCaption;
extern const char* const vqSFilterOperatorIsNull;
extern const char* const vqSFilterOperatorIsNotNull;
extern const char* const vqSFilterOperatorBeginsWith;
extern const char* const vqSFilterOperatorDoesNotBeginWith;
extern const char* const vqSFilterOperatorEndsWith;
extern const char* const vqSFilterOperatorDoesNotEndWith;
extern const char* const vqSFilterOperatorContains;
extern const char* const vqSFilterOperatorDoesNotContain;
extern const char* const vqSFilterBoxAllCaption;
extern const char* const vqSFilterBoxCustomCaption;
extern const char* const vqSFilterBoxBlanksCaption;
extern const char* const vqSFilterBoxNonBlanksCaption;
