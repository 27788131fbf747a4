#include "platform/os/Library.h"

#include <dlfcn.h>

#include "platform/os/Files.h"

HMODULE LoadLibraryFile(const String& fileName, String& why) {
  why.clear();
  String os = OsFileName(fileName);
  // dlopen searches the library path for a bare name: keep it to the file.
  if (os.find('/') == String::npos) os = "./" + os;
  dlerror();
  void* h = dlopen(os.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* reason = dlerror();
    why = FromOsFileName(reason ? reason : "the library cannot be loaded");
  }
  return h;
}

void* GetProcAddress(HMODULE library, const String& procName) {
  if (!library) return nullptr;
  dlerror();
  return dlsym(library, procName.c_str());
}

void FreeLibraryFile(HMODULE library) {
  if (library) dlclose(library);
}
