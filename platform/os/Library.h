// Dynamic libraries: loading a library file by name, resolving an entry by
// name and unloading. The report library and the insurance centre's client
// library are found this way, beside the plug-in.
//
// Names are GBK like every file name of the system and converted at this
// edge; the system's reason for a failure (dlerror) comes back in GBK.
#pragma once

#include "platform/rtl/SysUtils.h"

using HMODULE = void*;

// Loads the library file (binding every symbol now, keeping its symbols to
// itself); null on failure, with the reason in why. A name without a path
// delimiter is taken in the current folder, never searched for.
HMODULE LoadLibraryFile(const String& fileName, String& why);
// The address of the exported entry of that name; null when absent.
void* GetProcAddress(HMODULE library, const String& procName);
// Unloads a library LoadLibraryFile answered; null does nothing.
void FreeLibraryFile(HMODULE library);
