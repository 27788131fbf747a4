// rkInputDialogs: two modal dialogs built in code, a read-only text viewer
// and a choice among radio buttons.
#pragma once

#include "platform/ui/Forms.h"
#include "platform/ui/Memo.h"

// Shows AText, followed by AMemo's lines when AMemo is given, read-only in
// a dialog captioned ACaption with one button "确定" (Enter and Esc close
// it too). AOnShow, when assigned, runs as the form's show handler.
void rkMemoShow(const String& ACaption, const String& AText, TMemo* AMemo, TNotifyEvent AOnShow);

// Lets the user pick one of AItems (comma text: commas or blanks separate,
// double quotes keep an item with blanks whole). AIndex selects the item at
// the start (an index outside the items selects none) and, after OK with an
// item selected, receives the chosen one: the answer is True then. Cancel,
// closing the window, or OK with nothing selected answer False and leave
// AIndex as it was.
bool RkRadioBtnSelect(Integer& AIndex, const String& ACaption, const String& AItems, TNotifyEvent AOnShow);

// The two dialogs as built before they are shown (the caller owns the
// form): for pictures of them.
TForm* rkMemoShowForm(const String& ACaption, const String& AText, TMemo* AMemo, TNotifyEvent AOnShow);
TForm* RkRadioBtnSelectForm(Integer AIndex, const String& ACaption, const String& AItems, TNotifyEvent AOnShow);
