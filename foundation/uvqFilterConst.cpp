// uvqFilterConst: the display words and the translation hook.
#include "foundation/uvqFilterConst.h"

// Filter captions are held as fixed text and turned into display text on request, by way of one
// replaceable function pointer. Both lookup overloads end at that pointer: the value-returning one
// calls the other, which hands the text to the hook or, when it is null, copies it unchanged. The
// captions themselves never change, so a translation appears only where a caller passes one
// through a lookup.
TvqFilterGetResourceStringFunc vqFilterGetResourceStringFunc = nullptr;

// The hook is tested on every call, so installing or clearing it affects later lookups only. Once
// set, it alone decides what goes into result; there is no fallback to text if it writes nothing.
void vqSFilterString(const String& text, String& result) {
  if (vqFilterGetResourceStringFunc) vqFilterGetResourceStringFunc(text, result);
  else result = text;
}

String vqSFilterString(const String& text) {
  // Starts from a fresh String, so a hook that leaves its output untouched yields this initial
  // value, not the source text.
  String r;
  vqSFilterString(text, r);
  return r;
}

// A namespace-scope const has internal linkage by default; the extern declarations in the included
// header make these definitions visible to other units. These source words are also what a hook
// receives, so rewording one changes the key that a text-matching hook must recognise.
const char* const vqSFilterOperatorEqual = "等于";
const char* const vqSFilterOperatorNotEqual = "不等于";
const char* const vqSFilterOperatorLess = "小于";
const char* const vqSFilterOperatorLessEqual = "小于等于";
const char* const vqSFilterOperatorGreater = "大于";
const char* const vqSFilterOperatorGreaterEqual = "大于等于";
const char* const vqSFilterOperatorLike = "相似";
const char* const vqSFilterOperatorNotLike = "不相似";
// The dots are literal characters; no operand is substituted here.
const char* const vqSFilterOperatorBetween = "在...之间";
const char* const vqSFilterOperatorNotBetween = "不在...之间";
const char* const vqSFilterOperatorInList = "在...之中";
const char* const vqSFilterOperatorNotInList = "不在...之中";
const char* const vqSFilterOperatorYesterday = "昨天";
const char* const vqSFilterOperatorToday = "今天";
const char* const vqSFilterOperatorTomorrow = "明天";
const char* const vqSFilterOperatorLastWeek = "前一周";
const char* const vqSFilterOperatorLastMonth = "前一月";
const char* const vqSFilterOperatorLastYear = "前一年";
const char* const vqSFilterOperatorThisWeek = "本周";
const char* const vqSFilterOperatorThisMonth = "本月";
const char* const vqSFilterOperatorThisYear = "本年";
const char* const vqSFilterOperatorNextWeek = "下一周";
const char* const vqSFilterOperatorNextMonth = "下一月";
const char* const vqSFilterOperatorNextYear = "下一年";
const char* const vqSFilterAndCaption = "与";
const char* const vqSFilterOrCaption = "或";
const char* const vqSFilterNotAndCaption = "非(与)";
const char* const vqSFilterNotOrCaption = "非(或)";
const char* const vqSFilterNotCaption = "非";
const char* const vqSFilterBlankCaption = "";
const char* const vqSFilterOperatorIsNull = "为空";
const char* const vqSFilterOperatorIsNotNull = "不为空";
const char* const vqSFilterOperatorBeginsWith = "起始于";
const char* const vqSFilterOperatorDoesNotBeginWith = "不起始于";
const char* const vqSFilterOperatorEndsWith = "结束于";
const char* const vqSFilterOperatorDoesNotEndWith = "不结束于";
const char* const vqSFilterOperatorContains = "包含";
const char* const vqSFilterOperatorDoesNotContain = "不包含";
const char* const vqSFilterBoxAllCaption = "(全部显示)";
const char* const vqSFilterBoxCustomCaption = "(定制过滤...)";
// The parentheses are part of the text: "(为空)" and the operator word "为空" reach a hook as
// different strings and need separate translations.
const char* const vqSFilterBoxBlanksCaption = "(为空)";
const char* const vqSFilterBoxNonBlanksCaption = "(不为空)";
