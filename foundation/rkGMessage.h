// rkGMessage: developer tips and assertions, and the one-line input dialog
// built in code (RKInputQuery) with the checking loop over it
// (GetInputStr).
//
// KaiFaTip and AssertDev are silent (the developer switch is off);
// AssertCust shows an information box "提示" when its condition fails. Both
// assertions return the condition and never stop the caller.
// GetInputStr keeps asking (caption "请输入") until the text passes its
// checks or the user cancels; each refusal is an error box "错误" naming the
// field.
#pragma once

#include "platform/ui/Graphics.h"

void KaiFaTip(const String& text);
bool AssertDev(bool condition, const String& text);
bool AssertCust(bool condition, const String& text);

// The input dialog: True and the typed text in value when the user
// confirms; False and value untouched when the user cancels. A maximum
// length below 1 allows 255 bytes.
bool RKInputQuery(const String& ACaption, const String& APrompt, String& AValue, Integer AMaxLength);
// Asks until the text is acceptable: not blank unless AAllowEmpty, free of
// % ( ) ' ; when ACheckSpecial, at most AMaxLength bytes when AMaxLength > 0.
bool GetInputStr(const String& APrompt, const String& AFieldName, String& AValue, Integer AMaxLength,
                 bool ACheckSpecial, bool AAllowEmpty);
// Average width of the 52 Latin letters (integer) and their height.
void GetAveCharSize(TCanvas* canvas, TPoint& size);
