// The plug-in's data file tobr.DAT in the data folder: plain name=value
// lines (GBK), read again on every call and never written by the plug-in.
// Keys read: YBLog (log switch) and PosCode (point-of-sale code).
#pragma once

#include "platform/rtl/System.h"

// The value of the first line whose name (the text before the first "=")
// equals ConfigName ignoring ASCII case, with leading and trailing blanks
// and control characters removed. Empty when the file or the key is
// missing; lines without "=" and blank lines are skipped; CR LF and LF
// endings both read. An unreadable file raises the platform's file error.
String GetConfigValue(const String& ConfigName);

void UConfigSetInitialize();
void UConfigSetFinalize();
