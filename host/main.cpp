// kelohost: the host stand-in's executable. It owns the process's one
// system layer and publishes it through KeloSysAccessor, the only symbol it
// exports (kelohost.dynlist), so that every plug-in it loads binds to it.
#include <iostream>

#include "host/HostApp.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "host/HostSys.h"
#include "host/HostUnits.h"
#include "host/invoicer/Invoicer.h"

int main(int argc, char** argv) {
  HostOwnSystemLayer();
  HostProgramInitialize();
  std::string exePath = GBKToUTF8(GetModuleFileNameOf(reinterpret_cast<const void*>(&HostOwnSystemLayer)));
  std::vector<std::string> args(argv + 1, argv + argc);
  int rc = !args.empty() && args[0] == "invoicer"
               ? InvoicerMain(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr)
               : KeloHostMain(args, exePath, std::cout, std::cerr);
  HostProgramFinalize();
  return rc;
}
